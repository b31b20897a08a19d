/*
 * Paints in two stages that share one stroke. The press starts it, and drags lengthen or shorten
 * it and put a thinned copy into the curve at once, so the user sees the result while moving. The
 * release replaces that copy with a fitted one. An empty stroke tells the drag and the release
 * that the press found no points to paint on, and a stroke without width in x becomes a single
 * point.
 */
#include "spline/editor/UNO_PaintTool.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "OrvexFrame/files/OX_PathGeometry.h"
#include "spline/UnoSpline_CurveFitter.h"

namespace {

// Points kept in the painted piece are at least this far apart in x.
constexpr float kPaintStep = 0.01f;
// A stroke starting or ending this close to the curve snaps onto it.
constexpr float kSnapToCurve = 0.1f;
constexpr int32_t kSimplifyChunk = 30;
constexpr float kSimplifyTolerance = 0.001f;

UnoSpline::Point strokePoint(vec2 q) {
    UnoSpline::Point p = UnoSpline::Point::makeDefault();
    p.XY = q;
    return p;
}

}  // namespace

const char* UNO_Paint_Tool::getCursorAndHelp(int32_t region, std::string& cursorName) {
    if (region == kHelpPoint)
        return answerHelp(region, cursorName, 1u << kHelpPoint, "UnoSplineWave.Arrow",
                          "click & drag: Move points (multiple if selected).");
    return answerHelp(region, cursorName, (1u << kHelpSegment) | (1u << kHelpBackground), "UnoSplineWave.Paint",
                      "click & drag: Paint freeform curve");
}

// Needs at least one point, since an empty curve would read points[-1]; the callers test
// pointCount() first. The points have to be in x order for the first and last to give the limits.
vec2 UNO_Paint_Tool::clampToCurve(vec2 p) const {
    const int32_t n = pointCount();
    p.x = std::max(p.x, curve->points[0].XY.x);
    p.x = std::min(p.x, curve->points[n - 1].XY.x);
    p.y = std::min(std::max(p.y, 0.0f), 1.0f);
    return p;
}

void UNO_Paint_Tool::mouseDown(vec2 p) {
    startPosition = p;
    stroke.clear();
    // A curve without points has no box to paint in.
    if (pointCount() == 0) return;
    p = clampToCurve(p);
    const float onCurve = curve->evaluate(true, p.x);
    if (std::fabs(onCurve - p.y) < kSnapToCurve) p.y = onCurve;
    stroke.push_back(p);
}

void UNO_Paint_Tool::mouseDrag(vec2 p) {
    if (pointCount() == 0 || stroke.empty()) return;
    p = clampToCurve(p);
    const float s0 = stroke.front().x;
    // Retraced parts go.
    if (p.x > s0)
        while (stroke.size() >= 2 && !(stroke.back().x < p.x)) stroke.pop_back();
    else if (p.x < s0)
        while (stroke.size() >= 2 && !(stroke.back().x > p.x)) stroke.pop_back();
    // Back at the pressed x no width is left, so the stroke starts again from this point and the
    // drag ends in singlePoint().
    if (p.x == startPosition.x) stroke.clear();
    stroke.push_back(p);
    const int32_t n = int32_t(stroke.size());
    // The mark outlives the gesture and retracing shortens the stroke, so it is pulled back to a
    // valid index: with 5 points left, a mark of 20 becomes 4.
    if (n < simplifiedUpTo) simplifiedUpTo = n - 1;
    if (n > simplifiedUpTo + kSimplifyChunk) {
        simplifyPolyline(stroke, simplifiedUpTo, kSimplifyTolerance);
        simplifiedUpTo = int32_t(stroke.size()) - 1;
    }
    if (stroke.size() >= 2)
        paintStrokeIntoCurve();
    else
        singlePoint(p);
}

void UNO_Paint_Tool::singlePoint(vec2 q) {
    if (q.x < 0.0f || q.x > curveSpan(*curve) || q.y < 0.0f || q.y > 1.0f) return;
    curve->insertPointAtX(q.x);
    int32_t best = -1;
    float bestDistance = 1000.0f;
    // Several points may share this x, as in a vertical step, so the one nearest in y is moved.
    for (int32_t i = 0; i < pointCount(); ++i) {
        if (curve->points[i].XY.x != q.x) continue;
        const float d = std::fabs(curve->points[i].XY.y - q.y);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    if (best >= 0) curve->points[best].XY.y = q.y;
}

void UNO_Paint_Tool::paintStrokeIntoCurve() {
    const float f = stroke.front().x, l = stroke.back().x;
    piece = UnoSpline::Array();
    if (l > f) {
        float threshold = f - 1.0f;
        for (const vec2 q : stroke) {
            if (q.x < threshold) continue;
            piece.insertPoint(strokePoint(q), -1);
            // The limit l lets the last point through: after a point at 0.495 the next step would
            // be 0.505, but with l = 0.5 the threshold is 0.5.
            threshold = std::min(l, q.x + kPaintStep);
        }
    } else {
        float threshold = f + 1.0f;
        for (const vec2 q : stroke) {
            if (q.x > threshold) continue;
            piece.insertPoint(strokePoint(q), -1);
            threshold = std::max(l, q.x - kPaintStep);
        }
        piece.sortByX(1);
    }
    curve->mergeCurve(piece, true);
    curve->sortByX(1);
}

void UNO_Paint_Tool::mouseUp(vec2) {
    if (stroke.empty() || pointCount() == 0) return;
    OX_Rect bounds;
    bounds.fromPoints(stroke.front(), stroke.front());
    for (const vec2 q : stroke) bounds.includePoint(q);
    if (bounds.w == 0.0f) {
        singlePoint(stroke.back());
        return;
    }
    if (bounds.x + bounds.w < 0.0f || bounds.x > curveSpan(*curve) || bounds.y > 1.0f || bounds.y + bounds.h < 0.0f)
        return;
    std::sort(stroke.begin(), stroke.end(), [](vec2 a, vec2 b) { return a.x < b.x; });
    vec2& end = stroke.back();
    const float onCurve = curve->evaluate(true, end.x);
    if (std::fabs(onCurve - end.y) < kSnapToCurve) end.y = onCurve;
    // The fitter holds a whole curve block and its samples: on the heap.
    auto fitter = std::make_unique<UnoSpline::CurveFitter>();
    fitter->simplifyPath(stroke);
    fitter->clearResult();
    const int32_t n = int32_t(stroke.size());
    // The first argument is n itself below 6 points and a third of it from there on: 5 gives 5, 30
    // gives 10.
    fitter->resampleAndSmooth(n < 6 ? n : n / 3, 0.0001f);
    curve->mergeCurve(fitter->result, true);
}
