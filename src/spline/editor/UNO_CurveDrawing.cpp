#include "spline/editor/UNO_CurveDrawing.h"

#include <vector>

#include "OX_View/graphics/OX_Context.h"
#include "OrvexFrame/std/OX_STD.h"
#include "spline/editor/UNO_EditController.h"

namespace {
// Samples per segment of the stroked curve.
constexpr int32_t kStrokeSamples = 16;

// The screen mapping divides by the zoom width; a view without one, or a
// curve without x extent (stroke, grid and loop strip divide by it), has
// nothing to draw.
bool hasZoom(const UNO_CurveView& view) { return view.curve && view.zoomEnd != view.zoomStart && view.area.w > 0; }
bool hasWidth(const UNO_CurveView& view) { return hasZoom(view) && curveSpan(*view.curve) > 0.0f; }
}  // namespace

void drawLoopRegion(const UNO_CurveStyle& style, OX_Context* context, const UNO_CurveView& view) {
    if (!context || !hasWidth(view) || !(view.curve->options & UnoSpline::OPT_ENVELOPE)) return;
    if (!style.regionBackgroundColour) return;
    const float xs = UNO_Curve_BaseController::toScreen(view, {view.curve->loopStartX, 0}).x;
    const float xe = UNO_Curve_BaseController::toScreen(view, {view.curve->loopEndX, 0}).x;
    context->setColour(style.regionBackgroundColour);
    context->fillRect(OX_Rect{xs, view.area.y - view.regionOffset - view.regionSize, xe - xs, view.regionSize});
}

void drawCurveStroke(const UNO_CurveStyle& style, OX_Context* context, const UNO_CurveView& view,
                     int32_t highlightStart, int32_t highlightEnd) {
    if (!context || !hasWidth(view) || !style.lineColour) return;
    const UnoSpline::Array& c = *view.curve;
    const int32_t n = c.pointsInUse();
    if (n < 2) return;
    std::vector<vec2> path;
    path.reserve(size_t(n - 1) * kStrokeSamples + 1);
    path.push_back(UNO_Curve_BaseController::toScreen(view, c.points[0].XY));
    for (int32_t i = 0; i + 1 < n; ++i) {
        const UnoSpline::BezierSegment s = c.segment(i);
        for (int32_t k = 1; k <= kStrokeSamples; ++k) {
            const float t = float(k) / kStrokeSamples, u = 1.0f - t;
            const vec2 q = {u * u * u * s.P0.x + 3 * u * u * t * s.P1.x + 3 * u * t * t * s.P2.x + t * t * t * s.P3.x,
                            u * u * u * s.P0.y + 3 * u * u * t * s.P1.y + 3 * u * t * t * s.P2.y + t * t * t * s.P3.y};
            path.push_back(UNO_Curve_BaseController::toScreen(view, q));
        }
    }
    context->setColour(style.lineColour);
    context->strokePath(path.data(), int32_t(path.size()), false, style.lineWidth);
    if (highlightStart < 0 || !style.highlightedLineColour) return;
    for (int32_t i = 0; i + 1 < n; ++i) {
        if (c.points[i].indexUnsorted != highlightStart || c.points[i + 1].indexUnsorted != highlightEnd) continue;
        context->setColour(style.highlightedLineColour);
        context->strokePath(path.data() + size_t(i) * kStrokeSamples, kStrokeSamples + 1, false, style.lineWidth);
    }
}

void drawGrid(const UNO_CurveStyle& style, OX_Context* context, const UNO_CurveView& view, Abstract_UNO_Grid* grid) {
    if (!style.gridColour) {
        OX_STD::print("no Grid Colour set");
        return;
    }
    if (!context || !grid || !hasWidth(view)) return;
    const OX_Rect& a = view.area;
    const float span = curveSpan(*view.curve);
    for (int32_t i = 0, n = grid->getNumLinesX(span); i < n; ++i) {
        const float x = UNO_Curve_BaseController::toScreen(view, {grid->getLineX(i), 0}).x;
        if (x < a.x || x > a.x + a.w) continue;
        context->setColour(grid->isMajorLineX(i) && style.thickGridColour ? style.thickGridColour : style.gridColour);
        context->drawLine({x, a.y}, {x, a.y + a.h}, 1.0f);
    }
    context->setColour(style.gridColour);
    for (int32_t i = 0, n = grid->getNumLinesY(); i < n; ++i) {
        const float y = UNO_Curve_BaseController::toScreen(view, {0, grid->getLineY(i)}).y;
        context->drawLine({a.x, y}, {a.x + a.w, y}, 1.0f);
    }
}

void drawCurvePoints(const UNO_CurveStyle& style, OX_Context* context, const UNO_CurveView& view,
                     int32_t hoverIndex, int32_t hoverKind) {
    if (!context || !hasZoom(view) || !style.showPoints) return;
    const UnoSpline::Array& c = *view.curve;
    for (int32_t i = 0; i < c.pointsInUse(); ++i) {
        const bool selected = style.showSelection && (c.points[i].flags & UnoSpline::PF_SELECTED);
        OX_Colour* colour = selected ? style.selectedDotColour : style.dotColour;
        if (!colour) continue;
        context->setColour(colour);
        const float r = (i == hoverIndex && hoverKind == 1) ? style.dotRadius * 1.5f : style.dotRadius;
        context->fillCircle(UNO_Curve_BaseController::toScreen(view, c.points[i].XY), r);
    }
}
