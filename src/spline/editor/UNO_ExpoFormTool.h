#pragma once
// Forms a run of points along a power curve through the pointer: the run
// keeps its first and last point and its number of points; the points
// between are redistributed along the curve F(u) = 1 - (1 - u)^e (mirrored
// form) and get fitted handles. Drag steps fit coarsely, the release finely.
#include "spline/UnoSpline_CurveFitter.h"
#include "spline/editor/UNO_Edit.h"

class UNO_ExpoFormTool : public Abstract_UNO_Edit {
public:
    UNO_ExpoFormTool() : Abstract_UNO_Edit(UNO_ToolClass::ExpoForm) {}
    const char* getCursorAndHelp(int32_t region, std::string& cursorName) override;
    void setPointIndex(int32_t index) override;
    void setSegment(int32_t start, int32_t end, float t) override;
    void mouseDown(vec2 position) override;
    void mouseDrag(vec2 position) override { form(false, position); }
    void mouseUp(vec2 position) override { form(true, position); }

    // Widens the run over selected neighbours and measures it; false (the
    // selection cleared) for a run without width or height.
    bool prepareRange();
    void form(bool finalPass, vec2 position);
    // The arc-length midpoint of the power curve through the point.
    vec2 arcMidpoint(vec2 through);

    bool mirrored = true;
    OX_Rect runRect;
    UnoSpline::CurveFitter fitter;
    bool extremesReady = false;
    vec2 extreme001{0, 0};
    vec2 extreme099{0, 0};
    bool descending = false;
    int32_t firstIndex = 0;
    int32_t lastIndex = 0;

private:
    double power(double e, double u) const;
    void transferResult();
};
