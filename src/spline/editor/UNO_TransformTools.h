#pragma once
// Tools that transform a range of points as a whole while the user drags:
// scale, linear, bias and power warps, clone, rotate and pinch; and the
// point split tool. The selection-processing base works out the range from
// the pressed point: within a selected run, the run; at a run's end, the
// unselected points up to the next selected one; a lone pressed point (the
// controller has just made it the only selected one) gives the whole curve.
// Every step starts again from the press-time curve (the controller restores
// it) and applies the whole movement since the press.
#include "spline/editor/UNO_Edit.h"

class UNO_SelectionProcessorTool : public Abstract_UNO_Edit {
public:
    void setPointIndex(int32_t index) override;
    void mouseDown(vec2 position) override;
    void mouseDrag(vec2 position) override;
    // The tool's transform for one (snapped) drag position.
    virtual void processSelection(vec2 position) = 0;

    vec2 startPosition{0, 0};
    int32_t pointIndex = 0;
    int32_t leftIndex = 0;
    int32_t rightIndex = 0;
    bool active = false;
    bool grabsLeftEnd = false;
    bool grabsRightEnd = false;
    bool grabsInside = false;

protected:
    explicit UNO_SelectionProcessorTool(UNO_ToolClass c) : Abstract_UNO_Edit(c) {}

    // The stored range still names points of the curve (a segment press
    // reuses the range of the last point press).
    bool rangeValid() const;
    // From a neighbour of the pressed point outwards: through the selected
    // run (withinSelection), or over unselected points up to the next
    // selected one; stops at the curve's end.
    int32_t walkRange(int32_t index, bool rightward, bool withinSelection) const;
    int32_t grabbedFirst() const { return grabsLeftEnd ? pointIndex : leftIndex; }
    int32_t grabbedLast() const { return grabsRightEnd ? pointIndex : rightIndex; }
    bool isSelectedIndex(int32_t i) const { return validIndex(i) && (curve->points[i].flags & UnoSpline::PF_SELECTED); }
    // Both ends of the grabbed range selected; logs the refusal otherwise.
    bool grabbedEndsSelected() const;
    // Copies of the points first..last into the scratch curve, by x.
    UnoSpline::Array& copyRange(int32_t first, int32_t last);

    // A temporary curve, kept off the stack.
    UnoSpline::Array scratch;
};

class UNO_ScaleTool : public UNO_SelectionProcessorTool {
public:
    UNO_ScaleTool() : UNO_SelectionProcessorTool(UNO_ToolClass::ScaleWarp) {}
    const char* getCursorAndHelp(int32_t region, std::string& cursorName) override;
    void processSelection(vec2 p) override;
};

class UNO_LinWarpTool : public UNO_SelectionProcessorTool {
public:
    UNO_LinWarpTool() : UNO_SelectionProcessorTool(UNO_ToolClass::ScaleWarp) {}
    const char* getCursorAndHelp(int32_t region, std::string& cursorName) override;
    void processSelection(vec2 p) override;

private:
    void warpY(vec2 p);
};

// Warps with the rational bias curve b(u) = J u / ((2u - 1) J + 1 - u).
class UNO_WarpTool : public UNO_SelectionProcessorTool {
public:
    UNO_WarpTool() : UNO_SelectionProcessorTool(UNO_ToolClass::ScaleWarp) {}
    const char* getCursorAndHelp(int32_t region, std::string& cursorName) override;
    void processSelection(vec2 p) override;

    static double bias(double J, double u);
    // The J whose bias curve sends s to t (50 halvings).
    static double searchBias(double s, double t);
};

// Warps with m(u) = (u^a + 1 - (1 - u)^c) / 2, which sends s to t.
class UNO_ExpLogWarpTool : public UNO_SelectionProcessorTool {
public:
    UNO_ExpLogWarpTool() : UNO_SelectionProcessorTool(UNO_ToolClass::ScaleWarp) {}
    const char* getCursorAndHelp(int32_t region, std::string& cursorName) override;
    void processSelection(vec2 p) override;
};

class UNO_MultiplyTool : public UNO_SelectionProcessorTool {
public:
    UNO_MultiplyTool() : UNO_SelectionProcessorTool(UNO_ToolClass::CloneRotate) {}
    const char* getCursorAndHelp(int32_t region, std::string& cursorName) override;
    void processSelection(vec2 p) override;

private:
    void cloneAndPlace(vec2 p);
};

class UNO_RotateTool : public UNO_SelectionProcessorTool {
public:
    UNO_RotateTool() : UNO_SelectionProcessorTool(UNO_ToolClass::CloneRotate) {}
    const char* getCursorAndHelp(int32_t region, std::string& cursorName) override;
    void processSelection(vec2 p) override;
};

class UNO_PinchTool : public UNO_SelectionProcessorTool {
public:
    UNO_PinchTool() : UNO_SelectionProcessorTool(UNO_ToolClass::CloneRotate) {}
    void processSelection(vec2) override {}
    void dragTravel(float travelX, float travelY) override;
};

// Splits every selected point into two that move apart horizontally as the
// pointer moves up (0.1 of the travel on each side, up to the neighbours).
class UNO_pointSplitTool : public Abstract_UNO_Edit {
public:
    UNO_pointSplitTool() : Abstract_UNO_Edit(UNO_ToolClass::PointSplit) {}
    const char* getCursorAndHelp(int32_t region, std::string& cursorName) override;
    void dragTravel(float travelX, float travelY) override;
};
