/*
 * Turns, drags and lines up Bezier handles and adds points by mouse. Handles are stored relative
 * to the box of their segment, so the rotate tool makes them all absolute, works on their angles
 * and lengths, clamps them to the neighbouring points' x and converts them back, in that order.
 * The point handle tool builds just the one segment it drags. The add tool pulls the pointer
 * position into the curve's area and inserts a point there.
 */
#include "spline/editor/UNO_HandleTools.h"

#include <algorithm>
#include <cmath>

#include "OrvexFrame/std/OX_STD.h"

using UnoSpline::PF_SELECTED;

namespace {

// Multiplying by this turns radians into degrees, dividing turns degrees into radians.
constexpr double kDegrees = 180.0 / M_PI;

// 0 points down, 90 right, 180 up.
float angleOf(vec2 v) { return float(std::atan2(double(v.x), double(-v.y)) * kDegrees); }

// The inverse of angleOf: 90 degrees with length 2 gives (2, 0), and 0 degrees gives (0, -2).
vec2 direction(float degrees, float length) {
    const double a = double(degrees) / kDegrees;
    return {float(length * std::sin(a)), float(-length * std::cos(a))};
}

float lengthOf(vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// Within 0..180 the sine is not negative, so a turned out-handle cannot point back to the left.
// The form of the comparison also sends NaN to 0.
float clampAngle(float a) { return a > 0.0f ? std::min(a, 180.0f) : 0.0f; }

}  // namespace

// Each pass converts the two handles of one segment. The first point's IV and the last point's OV
// belong to no segment and stay as they are. A second call without handlesToRelative in between
// would take absolute positions for relative ones.
void handlesToAbsolute(UnoSpline::Array& curve) {
    for (int32_t i = 1; i < curve.pointsInUse(); ++i) {
        UnoSpline::Point& l = curve.points[i - 1];
        UnoSpline::Point& r = curve.points[i];
        l.OV = UnoSpline::handleToAbsolute(l.XY, r.XY, l.OV);
        r.IV = UnoSpline::handleToAbsolute(l.XY, r.XY, r.IV);
    }
}

void handlesToRelative(UnoSpline::Array& curve) {
    for (int32_t i = 1; i < curve.pointsInUse(); ++i) {
        UnoSpline::Point& l = curve.points[i - 1];
        UnoSpline::Point& r = curve.points[i];
        l.OV = UnoSpline::absoluteToHandle(l.XY, r.XY, l.OV);
        r.IV = UnoSpline::absoluteToHandle(l.XY, r.XY, r.IV);
    }
}

// --- point handle tool ---

const char* UNO_PointHandle_Tool::getCursorAndHelp(int32_t region, std::string& cursorName) {
    return answerHelp(region, cursorName, 1u << kHelpPoint, "System.PointingHand",
                      "Click & drag: Move bezier handle to change curvature.");
}

void UNO_PointHandle_Tool::setHandle(int32_t index, int32_t side) {
    pointIndex = index;
    handleSide = side;
}

void UNO_PointHandle_Tool::mouseDrag(vec2 p) {
    // The index was stored by an earlier setHandle and is checked again on each drag, as the curve
    // may have changed since.
    if (!validIndex(pointIndex)) return;
    UnoSpline::Point& point = curve->points[pointIndex];
    // The out-handle lies in the segment to the right neighbour, whose position is needed for the
    // box. At the right end there is no neighbour and the drag does nothing.
    if (handleSide == 3) {
        const int32_t n = curve->findRightNeighbourX(pointIndex);
        if (!validIndex(n)) return;
        const UnoSpline::Point& right = curve->points[n];
        const vec2 P0 = point.XY, P3 = right.XY;
        // The pointer stands in for the dragged handle, and the neighbour's handle only completes
        // the segment. Its converted value is dropped, so just the dragged handle is written back.
        UnoSpline::BezierSegment s{P0, p, UnoSpline::handleToAbsolute(P0, P3, right.IV), P3};
        UnoSpline::toRelativeHandles(s, true);
        point.OV = s.P1;
    } else {
        const int32_t l = curve->findLeftNeighbourX(pointIndex);
        if (!validIndex(l)) return;
        const UnoSpline::Point& left = curve->points[l];
        const vec2 P0 = left.XY, P3 = point.XY;
        UnoSpline::BezierSegment s{P0, UnoSpline::handleToAbsolute(P0, P3, left.OV), p, P3};
        UnoSpline::toRelativeHandles(s, true);
        point.IV = s.P2;
    }
}

// --- handle rotate tool ---

const char* UNO_HandleRotate_Tool::getCursorAndHelp(int32_t region, std::string& cursorName) {
    return answerHelp(region, cursorName, 1u << kHelpPoint, "UnoSplineWave.HandleRotate",
                      "Click & drag: Rotate point handles (multiple if selected).");
}

void UNO_HandleRotate_Tool::dragTravel(float, float travelY) {
    if (!curve) return;
    const int32_t n = pointCount();
    if (optionDown) {
        // No travel gives the middle tension 0.5, a travel of 0.3 gives 0.8, and from 0.5 on it
        // stays at 1.
        const float tension = std::min(std::max(travelY + 0.5f, 0.0f), 1.0f);
        for (int32_t i = 0; i < n; ++i)
            if (curve->points[i].flags & PF_SELECTED) curve->smoothPointHandles(i, tension);
        return;
    }
    handlesToAbsolute(*curve);
    // A travel of 0.5 turns the handles by 15 degrees.
    const float delta = 30.0f * travelY;
    int32_t first = 0, end = 0;
    curve->activeRange(first, end);
    for (int32_t i = first; i < end; ++i) {
        UnoSpline::Point& q = curve->points[i];
        if (!(q.flags & PF_SELECTED)) continue;
        const vec2 P = q.XY;
        if (i + 1 < n) {
            const vec2 v = {q.OV.x - P.x, q.OV.y - P.y};
            const float len = lengthOf(v);
            // A handle of length 0 has no direction, so there is nothing to turn.
            if (len != 0.0f) {
                const vec2 d = direction(clampAngle(angleOf(v) + delta), len);
                q.OV = {P.x + d.x, P.y + d.y};
            }
        }
        if (i > 0) {
            // The vector runs from the handle to the point, opposite to the one for OV. Two
            // handles in one line thus have the same angle, and the same delta keeps them in line.
            const vec2 v = {P.x - q.IV.x, P.y - q.IV.y};
            const float len = lengthOf(v);
            if (len != 0.0f) {
                const vec2 d = direction(clampAngle(angleOf(v) + delta), len);
                q.IV = {P.x - d.x, P.y - d.y};
            }
        }
    }
    // Turning can carry a handle past the neighbour's x. The clamp reads absolute positions, so it
    // has to run before the conversion back.
    clampHandlesToSegments();
    handlesToRelative(*curve);
}

// Gives both handles of each selected inner point one common angle while each keeps its length.
// The end points are left out, as only one of their handles belongs to a segment.
bool UNO_HandleRotate_Tool::click() {
    if (optionDown || !curve) return false;
    handlesToAbsolute(*curve);
    const int32_t n = pointCount();
    for (int32_t i = 1; i + 1 < n; ++i) {
        UnoSpline::Point& q = curve->points[i];
        if (!(q.flags & PF_SELECTED)) continue;
        const vec2 P = q.XY;
        const vec2 out = {q.OV.x - P.x, q.OV.y - P.y};
        const vec2 in = {P.x - q.IV.x, P.y - q.IV.y};
        const float lenOut = lengthOf(out), lenIn = lengthOf(in);
        if (lenOut == 0.0f || lenIn == 0.0f) continue;
        float aOut = angleOf(out), aIn = angleOf(in);
        const float yl = curve->points[i - 1].XY.y, yr = curve->points[i + 1].XY.y;
        const bool minimum = yl > P.y && yr > P.y, maximum = yl < P.y && yr < P.y;
        // At a local peak or dip, or level with a neighbour, the handles go horizontal whatever
        // their angles were: neighbours at 0.2 and 0.3 around a point at 0.8 make it a maximum.
        if (minimum || maximum || P.y == yl || P.y == yr) aOut = aIn = 90.0f;
        // Angles of 60 and 100 both become 80.
        const float m = (aOut + aIn) / 2.0f;
        const vec2 dOut = direction(m, lenOut), dIn = direction(m, lenIn);
        q.OV = {P.x + dOut.x, P.y + dOut.y};
        q.IV = {P.x - dIn.x, P.y - dIn.y};
    }
    clampHandlesToSegments();
    handlesToRelative(*curve);
    return true;
}

void UNO_HandleRotate_Tool::clampHandlesToSegments() {
    const int32_t n = pointCount();
    for (int32_t i = 1; i < n; ++i) {
        const vec2 L = curve->points[i - 1].XY, R = curve->points[i].XY;
        // Points out of order are only logged; the handles are still looked at.
        if (L.x > R.x) OX_STD::print("order issue");
        vec2& out = curve->points[i - 1].OV;
        if (out.x > R.x) {
            const double dx = double(out.x) - L.x, dy = double(out.y) - L.y;
            if (std::fabs(dx) >= 1e-7) {
                // t is the share of the handle that reaches the neighbour's x. From (0, 0) with
                // the neighbour at x 2, a handle ending at (4, 1) gives t = 0.5 and ends at (2,
                // 0.5), in the same direction. A t outside 0..1 arises only when the points are
                // out of order, and then the handle stays.
                const double t = (double(R.x) - L.x) / dx;
                if (t >= 0.0 && t <= 1.0) out = {float(L.x + t * dx), float(L.y + t * dy)};
            }
        }
        vec2& in = curve->points[i].IV;
        if (in.x < L.x) {
            const double dx = double(in.x) - R.x, dy = double(in.y) - R.y;
            if (std::fabs(dx) >= 1e-7) {
                const double t = (double(L.x) - R.x) / dx;
                if (t >= 0.0 && t <= 1.0) in = {float(R.x + t * dx), float(R.y + t * dy)};
            }
        }
    }
}

// --- point add tool ---

const char* UNO_PointAdd_Tool::getCursorAndHelp(int32_t region, std::string& cursorName) {
    return answerHelp(region, cursorName, 1u << kHelpBackground, "UnoSplineWave.AddPoints",
                      "Click & drag: Add new points.");
}

void UNO_PointAdd_Tool::addPointAt(vec2 p) {
    if (!curve) return;
    const float span = curveSpan(*curve);
    // Positions up to 0.5 outside the area are taken and pulled to its edge, others are ignored:
    // with a span of 2, x 2.3 becomes 2 and x 2.6 adds nothing.
    if (p.x < -0.5f || p.y < -0.5f || p.y > 1.5f || p.x > span + 0.5f) return;
    UnoSpline::Point added = UnoSpline::Point::makeDefault();
    added.XY = {std::min(std::max(p.x, 0.0f), span), std::min(std::max(p.y, 0.0f), 1.0f)};
    added.IV = added.OV = {0.5f, 0.5f};
    OX_STD::print("Width: %.5f (%.5f)", double(span), double(added.XY.x));
    const int32_t n = pointCount();
    if (n > 0 && p.x >= span && n <= kMaxPointsForEndRule) {
        // Right of the curve: the new point goes in just before the last one.
        curve->points[n] = curve->points[n - 1];
        // The last point has been copied one place up by now, so its old slot can be overwritten.
        curve->points[n - 1] = added;
        curve->numPoints = n + 1;
        curve->sortByX(1);
        return;
    }
    // An empty curve takes the point by x as its first point.
    const int32_t i = curve->insertPoint(added, -1);
    // A negative index means no point went in, so the selection is kept.
    if (i < 0) return;
    deselectAll();
    selectWithTwin(i);
}
