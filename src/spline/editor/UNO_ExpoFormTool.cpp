/*
 * Reshapes a run of curve points so that they lie on a power curve through the pointer. The press
 * settles the run in firstIndex and lastIndex and measures it into runRect. Press, drag and
 * release then go through form, which works in a unit square where the curve rises from (0, 0) to
 * (1, 1): it places the inner knots, has the fitter shape the segments between them and lets
 * transferResult map the outcome back onto the run. The indices must be set before the press, and
 * fitter.result is scratch space shared by these steps.
 */
#include "spline/editor/UNO_ExpoFormTool.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "OrvexFrame/files/OX_PathGeometry.h"
#include "OrvexFrame/std/OX_STD.h"

using UnoSpline::PF_SELECTED;

namespace {

float clampf(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

UnoSpline::Point knot(vec2 at) {
    UnoSpline::Point p = UnoSpline::Point::makeDefault();
    p.XY = at;
    return p;
}

// Where segment ab crosses segment cd; (0, 0) when they are parallel or do
// not cross, cd's midpoint when they are collinear.
vec2 crossing(vec2 a, vec2 b, vec2 c, vec2 d) {
    // Solves a + t*r = c + u*s with cross products; the segments meet when t and u both lie in
    // 0..1. For (0,0)-(2,2) and (0,2)-(2,0), denom is -8 and t and u are both 0.5, which gives
    // (1,1).
    const float rx = b.x - a.x, ry = b.y - a.y, sx = d.x - c.x, sy = d.y - c.y;
    const float denom = rx * sy - ry * sx;
    const float qpx = c.x - a.x, qpy = c.y - a.y;
    if (std::fabs(denom) < 0.00001f) {
        if (std::fabs(qpx * ry - qpy * rx) < 0.00001f) return {(c.x + d.x) / 2.0f, (c.y + d.y) / 2.0f};
        return {0.0f, 0.0f};
    }
    const float t = (qpx * sy - qpy * sx) / denom, u = (qpx * ry - qpy * rx) / denom;
    if (t < 0.0f || t > 1.0f || u < 0.0f || u > 1.0f) return {0.0f, 0.0f};
    return {a.x + t * rx, a.y + t * ry};
}

}  // namespace

const char* UNO_ExpoFormTool::getCursorAndHelp(int32_t region, std::string& cursorName) {
    return answerHelp(region, cursorName, (1u << kHelpPoint) | (1u << kHelpSegment), "UnoSplineWave.ExpoForm",
                      "Click & drag: Exponentially Form selection or segments.");
}

void UNO_ExpoFormTool::setPointIndex(int32_t index) {
    OX_STD::print("UNO_ExpoFormTool setDraggedPoint %d", index);
    // Equal indices mark a hit on a single point; mouseDown widens them to a run.
    firstIndex = lastIndex = index;
}

void UNO_ExpoFormTool::setSegment(int32_t start, int32_t end, float) {
    firstIndex = start;
    lastIndex = end;
}

// Both forms pass through (0, 0) and (1, 1) for a positive e; the mirrored one is the plain one
// turned half way round about (0.5, 0.5).
double UNO_ExpoFormTool::power(double e, double u) const {
    return mirrored ? 1.0 - std::pow(1.0 - u, e) : std::pow(u, e);
}

void UNO_ExpoFormTool::mouseDown(vec2 p) {
    OX_STD::print("UNO_ExpoFormTool MouseDown %d %d", firstIndex, lastIndex);
    const int32_t n = pointCount();
    if (n < 2) return;
    // An end point has a segment on one side only, so that segment becomes the run: of 5 points,
    // index 0 gives 0..1 and index 4 gives 3..4.
    if (firstIndex == 0) lastIndex = 1;
    if (lastIndex == n - 1) firstIndex = lastIndex - 1;
    if (!validIndex(firstIndex) || !validIndex(lastIndex)) return;
    // A press on an existing selection keeps it, and prepareRange then widens the run over it.
    // Otherwise the selection is replaced by the points of the new run.
    if (firstIndex == lastIndex || !(curve->points[firstIndex].flags & PF_SELECTED)) {
        deselectAll();
        selectWithTwin(firstIndex);
        if (firstIndex == lastIndex) {
            // An interior point: the two segments around it.
            --firstIndex;
            ++lastIndex;
        }
        selectWithTwin(firstIndex);
        selectWithTwin(lastIndex);
    }
    if (prepareRange()) form(false, p);
}

bool UNO_ExpoFormTool::prepareRange() {
    const int32_t n = pointCount();
    if (!validIndex(firstIndex) || !validIndex(lastIndex) || lastIndex <= firstIndex) return false;
    while (firstIndex > 0 && (curve->points[firstIndex - 1].flags & PF_SELECTED)) --firstIndex;
    while (lastIndex < n - 1 && (curve->points[lastIndex + 1].flags & PF_SELECTED)) ++lastIndex;
    runRect.fromPoints(curve->points[firstIndex].XY, curve->points[lastIndex].XY);
    // form divides by both sizes to bring the pointer into the unit square.
    if (runRect.w == 0.0f || runRect.h == 0.0f) {
        deselectAll();
        return false;
    }
    // A single segment is formed without an extra point.
    descending = curve->points[firstIndex].XY.y > curve->points[lastIndex].XY.y;
    return true;
}

vec2 UNO_ExpoFormTool::arcMidpoint(vec2 w) {
    const vec2 v = mirrored ? vec2{1.0f - w.x, 1.0f - w.y} : w;
    // Solves v.y = v.x^e for e. Both coordinates must lie strictly between 0 and 1, or a logarithm
    // becomes infinite or the divisor zero.
    const double e = std::log(double(v.y)) / std::log(double(v.x));
    fitter.clearResult();
    // The samples are evenly spaced in u, so a steep curve needs very many. Through (0.01, 0.99)
    // the mirrored form has e of about 458 and makes 99% of its rise in the first hundredth of u.
    constexpr int32_t kSamples = 1000000;
    std::vector<UnoSpline::Float2> samples(kSamples);
    for (int32_t i = 0; i < kSamples; ++i) {
        const double u = double(i) / double(kSamples - 1);
        samples[size_t(i)] = {float(u), float(power(e, u))};
    }
    fitter.simplifyPath(samples);
    fitter.resampleByArcLength = true;
    fitter.resampleEvenly(3, 0.000001f);
    return fitter.result.numPoints > 1 ? fitter.result.points[1].XY : vec2{0.5f, 0.5f};
}

void UNO_ExpoFormTool::form(bool finalPass, vec2 p) {
    const int32_t first = firstIndex, last = lastIndex, n = last - first;
    if (!validIndex(first) || !validIndex(last) || n <= 0) return;
    UnoSpline::Point* pts = curve->points;
    // Drag and release get here even when prepareRange has refused the run, so a level or upright
    // run is handled without any curve: its inner points are lined up with its ends.
    if (pts[first].XY.y == pts[last].XY.y) {
        for (int32_t i = first + 1; i < last; ++i) pts[i].XY.y = pts[first].XY.y;
        return;
    }
    if (pts[first].XY.x == pts[last].XY.x) {
        for (int32_t i = first + 1; i < last; ++i) pts[i].XY.x = pts[first].XY.x;
        return;
    }
    // The midpoints depend on neither the run nor the pointer, so the costly sampling is done
    // once. It has to come before the result is filled below, because arcMidpoint uses the same
    // fitter.
    if (!extremesReady) {
        extreme001 = arcMidpoint({0.01f, 0.99f});
        extreme099 = arcMidpoint({0.99f, 0.01f});
        OX_STD::print("Extreme001 %.5f %.5f", double(extreme001.x), double(extreme001.y));
        OX_STD::print("Extreme099 %.5f %.5f", double(extreme099.x), double(extreme099.y));
        extremesReady = true;
    }
    if (runRect.w == 0.0f || runRect.h == 0.0f) return;
    vec2 t = {(p.x - runRect.x) / runRect.w, (p.y - runRect.y) / runRect.h};
    // A falling run is formed as a rising one; transferResult turns it back.
    if (descending) t.y = 1.0f - t.y;
    // Keeps both logarithms finite and the divisor away from zero. Mirrored, t = (0.25, 0.75)
    // gives v = (0.75, 0.25) and e of about 4.82, and F(0.25) is 0.75 again.
    t = {clampf(t.x, 0.01f, 0.99f), clampf(t.y, 0.01f, 0.99f)};
    const vec2 v = mirrored ? vec2{1.0f - t.x, 1.0f - t.y} : t;
    const float e = std::log(v.y) / std::log(v.x);
    const auto F = [&](float u) { return float(power(e, u)); };

    UnoSpline::Array& result = fitter.result;
    result.numPoints = 0;
    result.insertPoint(knot({0, 0}), -1);
    if (n >= 2) {
        // The direction of the lines that cut the curve into n parts: from near the top left
        // corner to near the bottom right, doubled to reach well past the square. Line B passes
        // through (B/n, B/n), so for e = 1 and n = 4 the knots fall at 0.25, 0.5 and 0.75.
        const vec2 d = {2.0f * (extreme099.x - extreme001.x), 2.0f * (extreme099.y - extreme001.y)};
        for (int32_t B = 1; B <= n - 1; ++B) {
            const float cb = float(B) / float(n);
            const vec2 a = {cb - d.x, cb - d.y}, b = {cb + d.x, cb + d.y};
            float lo = 0.0f, hi = 1.0f, mid = 0.5f;
            // Bisects for the u where the curve crosses the line; 20 halvings narrow it to about a
            // millionth.
            for (int k = 0; k < 20; ++k) {
                mid = (lo + hi) / 2.0f;
                const vec2 o = pathPointSegmentOffset({mid, F(mid)}, a, b, nullptr);
                if (o.y > 0.0f)
                    hi = mid;
                else
                    lo = mid;
            }
            if (mid <= 0.999f) {
                result.insertPoint(knot({mid, F(mid)}), -1);
                continue;
            }
            // The curve has reached its end: the remaining knots crowd in
            // just before it.
            const int32_t remaining = n - B;
            float y = F(mid);
            for (int32_t k = 1; k <= remaining; ++k) {
                const float x = 0.999f + float(k - 1) * 0.001f / float(remaining);
                const float ck = float(B + k - 1) / float(n);
                const vec2 kn = crossing({ck - d.x, ck - d.y}, {ck + d.x, ck + d.y}, {x, y + 1.0f}, {x, y - 1.0f});
                result.insertPoint(knot(kn), -1);
                y = kn.y;
            }
            break;
        }
    }
    result.insertPoint(knot({1, 1}), -1);

    // The count includes the knot at the segment's end, which is not sampled: 10 gives 9 samples
    // between two knots. Drag steps stay coarse to keep up with the pointer.
    const int32_t perSegment = finalPass ? 256 : (n < 3 ? 10 : 5);
    std::vector<UnoSpline::Float2> samples;
    for (int32_t k = 0; k < n && k + 1 < result.numPoints; ++k) {
        const float x0 = result.points[k].XY.x, x1 = result.points[k + 1].XY.x;
        if (x0 >= 0.999f) break;
        for (int32_t i = 1; i < perSegment; ++i) {
            const float u = x0 + float(i) * (x1 - x0) / float(perSegment);
            samples.push_back({u, F(u)});
        }
    }
    fitter.simplifyPath(samples);
    for (int32_t k = 0; k < n && k + 1 < result.numPoints; ++k) fitter.runApproximate(k, finalPass ? 0.00001f : 0.001f);
    transferResult();
}

void UNO_ExpoFormTool::transferResult() {
    UnoSpline::Array& result = fitter.result;
    const int32_t m = result.numPoints, first = firstIndex, last = lastIndex, n = last - first;
    // Has to happen while the result still lies in the unit square, before it is fitted to
    // runRect.
    if (descending) result.invertY();
    result.fitToRect(runRect);
    if (m <= 0) return;
    UnoSpline::Point* pts = curve->points;
    // The first point keeps its own IV and the last its own OV, so the segments outside the run do
    // not change.
    pts[first].XY = result.points[0].XY;
    if (n > 0) pts[first].OV = result.points[0].OV;
    for (int32_t j = 1; j < m && j <= n; ++j) {
        pts[first + j].XY = result.points[j].XY;
        pts[first + j].IV = result.points[j].IV;
        if (j < n) pts[first + j].OV = result.points[j].OV;
    }
    // With fewer result points than run points, the surplus ones are stacked on the result's end,
    // so the run keeps its number of points. With n = 4 and m = 3, the last two points both land
    // on result point 2.
    if (m <= n) {
        UnoSpline::Point& end = result.points[m - 1];
        end.OV = pts[last].OV;
        for (int32_t i = first + m; i <= last; ++i) {
            const int32_t offset = i - first;
            pts[i].XY = end.XY;
            if (offset < n) pts[i].OV = end.OV;
            if (offset > 0) pts[i].IV = end.IV;
        }
    }
}
