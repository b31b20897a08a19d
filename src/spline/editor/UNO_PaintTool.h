#pragma once
// Freehand painting into a curve. While the pointer moves, the stroke is
// painted into the curve as points at least 0.01 apart in x, replacing the
// curve's points under the stroke's x range; the stroke is a function of x,
// so moving back takes back what the pointer retraces. At release the stroke
// is fitted with a few smooth points, which replace the painted ones. A
// click adds (or moves) one point.
#include <vector>

#include "spline/editor/UNO_Edit.h"

class UNO_Paint_Tool : public Abstract_UNO_Edit {
public:
    UNO_Paint_Tool() : Abstract_UNO_Edit(UNO_ToolClass::Paint) {}
    const char* getCursorAndHelp(int32_t region, std::string& cursorName) override;
    void mouseDown(vec2 position) override;
    void mouseDrag(vec2 position) override;
    void mouseUp(vec2 position) override;

    vec2 startPosition{0, 0};
    // The stroke index up to which the stroke is simplified; kept between gestures.
    int32_t simplifiedUpTo = 0;
    // The stroke in curve units, in the order drawn; keeps its storage.
    std::vector<vec2> stroke;

private:
    vec2 clampToCurve(vec2 p) const;
    void singlePoint(vec2 q);
    void paintStrokeIntoCurve();
    // The painted piece, kept off the stack.
    UnoSpline::Array piece;
};
