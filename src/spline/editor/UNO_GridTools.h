#pragma once
// The grid tools of shape mode. A drag covers whole grid cells: the place
// tool fits the chosen library shape into them, the column tool moves the
// curve inside the covered columns up or down, the step tool draws a level
// line at the grid row nearest the pointer across the covered columns. The
// controller restores the curve before every drag step, so each step
// applies the whole edit from the press to the current position.
//
// Cells are in curve units, clipped to the curve's x range and to y 0..1.
//
// Threads: the GUI thread.
#include "spline/editor/UNO_Edit.h"
#include "spline/editor/UNO_Grid.h"

class UNO_Grid_Based_Tool : public Abstract_UNO_Edit {
public:
    // Grids give their lines by index; a cell search stops after this many
    // lines, so a grid whose lines never pass a position (no extent, lines
    // at inf or NaN) cannot hold it.
    static constexpr int32_t kMaxGridLines = 4096;

    void mouseDown(vec2 position) override;
    void mouseDrag(vec2 position) override;
    void mouseUp(vec2 position) override;
    // The covered cells while a gesture runs.
    bool getSelectionRect(OX_Rect* out) override;
    void setGrid(Abstract_UNO_Grid* g) { grid = g; }

    // The cells spanned by two positions: a position on a vertical line
    // belongs to the cell left of it. Clipped to the clip rect and to y 0..1.
    OX_Rect findCell(vec2 a, vec2 b) const;

    const OX_Rect& getCell() const { return cell; }

protected:
    UNO_Grid_Based_Tool() : Abstract_UNO_Edit(UNO_ToolClass::GridBased) {}
    virtual void apply(vec2 position) = 0;

    Abstract_UNO_Grid* grid = nullptr;
    vec2 start{0, 0};
    OX_Rect cell;
    OX_Rect clip;
    bool dragDown = false;
    bool dragLeft = false;
};

class UNO_Place_A_Shape_Tool : public UNO_Grid_Based_Tool {
public:
    const char* getCursorAndHelp(int32_t region, std::string& cursorName) override;

    // The library shape to place (the controller owns it); null: none.
    const UnoSpline::Array* shape = nullptr;
    // Orients the shape by the drag: it starts where the drag started.
    bool autoFlip = true;

protected:
    void apply(vec2 position) override;
};

class UNO_Grid_Move_Y_Tool : public UNO_Grid_Based_Tool {
public:
    const char* getCursorAndHelp(int32_t region, std::string& cursorName) override;

protected:
    void apply(vec2 position) override;
};

class UNO_Grid_Step_Tool : public UNO_Grid_Based_Tool {
public:
    const char* getCursorAndHelp(int32_t region, std::string& cursorName) override;

protected:
    void apply(vec2 position) override;
};
