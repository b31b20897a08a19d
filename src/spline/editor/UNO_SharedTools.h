#pragma once
// The tools every controller shares: the point tool drags the selected
// points, the selection rectangle selects the points inside a rubber band,
// the point-to-point selector selects a run of points from the pressed one to
// the one nearest the pointer, and the region tool moves the loop start, the
// loop end or the whole loop region of an envelope, stretching or squeezing
// the points around them. The controller does the selection bookkeeping of a
// press itself; these tools only add to it.
#include "spline/editor/UNO_Edit.h"

class UNO_Point_Tool : public Abstract_UNO_Edit {
public:
    UNO_Point_Tool() : Abstract_UNO_Edit(UNO_ToolClass::Point) {}
    const char* getCursorAndHelp(int32_t region, std::string& cursorName) override;
    void setPointIndex(int32_t index) override { pointIndex = index; }
    void mouseDown(vec2 position) override;
    void mouseDrag(vec2 position) override;
    void mouseUp(vec2 position) override;

    vec2 startPosition{0, 0};
    int32_t pointIndex = -1;
    // Handed to moveSelectedPoints: 0 keep order, 1 keep shape, 2 squish, 3 envelope.
    int32_t dragMode = 1;

private:
    // Removes the unselected points that a moved selected run has passed over.
    void removeOverrunPoints();
};

class UNO_SelectionRectangle : public Abstract_UNO_Edit {
public:
    UNO_SelectionRectangle() : Abstract_UNO_Edit(UNO_ToolClass::SelectionRectangle) {}
    const char* getCursorAndHelp(int32_t region, std::string& cursorName) override;
    // With Option: inserts a point on the curve at the position instead.
    void mouseDown(vec2 position) override;
    void mouseDrag(vec2 position) override;
    void mouseUp(vec2 position) override;
    bool getSelectionRect(OX_Rect* out) override;

    vec2 startPosition{0, 0};
    OX_Rect selectionRect;
    // 0 rectangle, 1 horizontal band over the full height.
    int32_t selectionMode = 1;
};

class UNO_P2PSelector : public Abstract_UNO_Edit {
public:
    UNO_P2PSelector() : Abstract_UNO_Edit(UNO_ToolClass::P2PSelector) {}
    const char* getCursorAndHelp(int32_t region, std::string& cursorName) override;
    void setPointIndex(int32_t index) override { lastPointIndex = index; }
    void mouseDown(vec2 position) override;
    void mouseDrag(vec2 position) override;
    void mouseUp(vec2 position) override;
    bool getSelectionRect(OX_Rect* out) override;

    int32_t lastPointIndex = -1;
    OX_Rect selectionRect;
};

class UNO_Region_Tool : public Abstract_UNO_Edit {
public:
    // The loop region stays within x 0 .. kMaxX.
    static constexpr float kMaxX = 128.0f;

    UNO_Region_Tool() : Abstract_UNO_Edit(UNO_ToolClass::Region) {}
    const char* getCursorAndHelp(int32_t region, std::string& cursorName) override;
    void mouseDown(vec2 position) override;
    void mouseDrag(vec2 position) override;
    void mouseUp(vec2 position) override;

    vec2 startPosition{0, 0};
    // Set by the controller from the hit region before it hovers or presses.
    bool moveStart = false;
    bool moveEnd = false;
    // False: only the loop marks move.
    bool movePoints = true;
    int32_t loopStartPoint = -1;
    int32_t loopEndPoint = -1;

private:
    // a and b are the loop marks' x at the start of the step.
    void moveRegion(float dx, float a, float b);
    void dragLoopStart(float dx, float a, float b);
    void dragLoopEnd(float dx, float a, float b);
    void removeInside(float a, float b);
    void setOptionBits();
};
