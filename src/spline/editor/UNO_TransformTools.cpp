/*
 * Reshapes a range of curve points from one pressed point and the drag since the press. A press
 * first fixes the range and which end of it is held, mouseDown then records the pressed point's
 * own position, and mouseDrag hands the pointer to processSelection, which relies on both. Scale,
 * clone and rotate work between grabbedFirst and grabbedLast, the three warps between leftIndex
 * and rightIndex. Steps that may reach past the range build their result in a scratch copy and
 * merge it back. Pinch and point split work from the drag's travel instead of a position.
 */
#include "spline/editor/UNO_TransformTools.h"

#include <algorithm>
#include <cmath>

#include "OrvexFrame/std/OX_STD.h"

using UnoSpline::PF_FIRST;
using UnoSpline::PF_LAST;
using UnoSpline::PF_SELECTED;

namespace {

constexpr uint32_t kPointRegion = 1u << kHelpPoint;
constexpr const char* kEndsNotSelected = "!workSpline->isSelected( leftPoint ) || !workSpline->isSelected( rightPoint )";

float clampTransform(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

void deselectEvery(UnoSpline::Array& a) {
    for (int32_t i = 0; i < a.pointsInUse(); ++i) deselectPoint(a.points[i]);
}

}  // namespace

// --- range of a press ---

void UNO_SelectionProcessorTool::setPointIndex(int32_t i) {
    grabsLeftEnd = grabsRightEnd = grabsInside = false;
    pointIndex = i;
    // The curve's two end points cannot be grabbed: active goes false, mouseDrag then ignores the
    // drag, and leftIndex and rightIndex keep their old values.
    if (!validIndex(i) || (curve->points[i].flags & (PF_FIRST | PF_LAST))) {
        active = false;
        return;
    }
    const bool pressedSelected = isSelectedIndex(i);
    rightIndex = curve->findRightNeighbourX(i);
    const bool rightSelected = isSelectedIndex(rightIndex);
    // An unselected pressed point skips both walks, so its range is just its two neighbours.
    if (pressedSelected) {
        OX_STD::print(rightSelected ? "right side within Selection" : "right side not Selection");
        rightIndex = walkRange(rightIndex, true, rightSelected);
    }
    leftIndex = curve->findLeftNeighbourX(i);
    const bool leftSelected = isSelectedIndex(leftIndex);
    if (pressedSelected) {
        OX_STD::print(leftSelected ? "left side within Selection" : "left side not Selection");
        leftIndex = walkRange(leftIndex, false, leftSelected);
    }
    active = true;
    // Neighbours that are alike mean a press inside a run or on a lone point. Otherwise the held
    // end lies opposite the selected side: with points 2, 3 and 4 of seven selected, a press on 2
    // finds 3 selected and 1 not, so grabsLeftEnd is set, leftIndex walks to 0, rightIndex to 4,
    // and the grabbed range is 2 to 4.
    if (rightSelected == leftSelected) {
        grabsInside = true;
    } else {
        grabsLeftEnd = rightSelected;
        grabsRightEnd = leftSelected;
    }
}

int32_t UNO_SelectionProcessorTool::walkRange(int32_t index, bool rightward, bool withinSelection) const {
    const int32_t n = pointCount();
    // Each step moves one point outwards, so the walk ends within n steps.
    for (int32_t guard = 0; validIndex(index) && guard < n; ++guard) {
        const bool atEnd =
            rightward ? (index >= n - 1 || (curve->points[index].flags & PF_LAST)) : index == 0;
        if (atEnd) break;
        OX_STD::print(rightward ? "RightBoundaryIndex %d" : "LeftBoundaryIndex %d", index);
        const int32_t next = rightward ? curve->findRightNeighbourX(index) : curve->findLeftNeighbourX(index);
        // Within a selection the walk stops before the first unselected point; outside one it
        // steps onto the next selected point and stops there, so that point belongs to the range.
        if (withinSelection) {
            if (!isSelectedIndex(next)) break;
            index = next;
        } else {
            index = next;
            if (isSelectedIndex(next)) break;
        }
    }
    return index;
}

bool UNO_SelectionProcessorTool::rangeValid() const {
    return validIndex(pointIndex) && validIndex(leftIndex) && validIndex(rightIndex);
}

// Offsets are later measured from the point itself, not from where the pointer hit it, so
// setPointIndex has to run first.
void UNO_SelectionProcessorTool::mouseDown(vec2) {
    if (validIndex(pointIndex)) startPosition = curve->points[pointIndex].XY;
}

void UNO_SelectionProcessorTool::mouseDrag(vec2 p) {
    if (active && rangeValid()) processSelection(p);
}

// The range of a lone pressed point reaches out to the unselected curve ends, so the tools that
// insist on this check do nothing for it.
bool UNO_SelectionProcessorTool::grabbedEndsSelected() const {
    if (isSelectedIndex(grabbedFirst()) && isSelectedIndex(grabbedLast())) return true;
    OX_STD::print("%s", kEndsNotSelected);
    return false;
}

// The result refers to the one scratch curve, so the next call overwrites what an earlier call
// returned.
UnoSpline::Array& UNO_SelectionProcessorTool::copyRange(int32_t first, int32_t last) {
    scratch = UnoSpline::Array();
    for (int32_t i = first; i <= last && validIndex(i); ++i) scratch.insertPoint(curve->points[i], -1);
    return scratch;
}

// --- scale ---

const char* UNO_ScaleTool::getCursorAndHelp(int32_t region, std::string& cursorName) {
    return answerHelp(region, cursorName, kPointRegion, "UnoSplineWave.Scale",
                      "Click & drag: Scale selected Segments using leftmost, rightmost, highest and lowest points.");
}

void UNO_ScaleTool::processSelection(vec2 p) {
    if (!grabbedEndsSelected()) return;
    const int32_t first = grabbedFirst(), last = grabbedLast();
    // Starting from 0 and 1 finds the true extremes as long as y stays within 0..1.
    float top = 0.0f, bottom = 1.0f;
    for (int32_t i = first; i <= last; ++i) {
        top = std::max(top, curve->points[i].XY.y);
        bottom = std::min(bottom, curve->points[i].XY.y);
    }
    if (top != bottom) {
        const float yp = curve->points[pointIndex].XY.y;
        // Only a point at the very top or bottom stretches the heights, while the opposite extreme
        // stays fixed. Exact comparison works because top and bottom are copies of the points' own
        // values. With bottom 0.2, top 0.8 and a drag to 0.5, a point at 0.5 goes to 0.3 * 0.3 /
        // 0.6 + 0.2 = 0.35.
        if (yp == top) {
            // Held between bottom and 1, so a drag below the bottom flattens the range and does
            // not turn it over.
            const float newTop = p.y > bottom ? std::min(p.y, 1.0f) : bottom;
            for (int32_t i = first; i <= last; ++i) {
                float& y = curve->points[i].XY.y;
                y = (y - bottom) * (newTop - bottom) / (top - bottom) + bottom;
            }
        } else if (yp == bottom) {
            const float newBottom = p.y > 0.0f ? std::min(p.y, top) : 0.0f;
            for (int32_t i = first; i <= last; ++i) {
                float& y = curve->points[i].XY.y;
                y = top - (top - y) * (top - newBottom) / (top - bottom);
            }
        }
    }
    if (!grabsLeftEnd && !grabsRightEnd) return;
    const float xL = curve->points[first].XY.x, xR = curve->points[last].XY.x, w = xR - xL;
    if (w == 0.0f) return;
    const float px = clampTransform(p.x, curve->points[0].XY.x, curve->points[pointCount() - 1].XY.x);
    const float d = px - startPosition.x;
    float start = 0.0f, width = 0.0f;
    if (grabsLeftEnd) {
        // Pulling an end inwards shrinks the range in place, at most to zero width at the other
        // end.
        if (d >= 0.0f) {
            curve->rescaleRangeX(first, last, xL + std::min(d, w), xR);
            return;
        }
        // Pulling outwards can run over points beyond the range, so the wider range is built in
        // the copy and merged. With xL 0.4, xR 0.6 and d -0.1, start is 0.3 and width 0.3. The
        // copy is taken after the height step and so carries the new y values.
        start = xL + d;
        width = w - d;
        OX_STD::print("newXWidth %f newXStart %f", double(width), double(start));
    } else {
        if (d <= 0.0f) {
            curve->rescaleRangeX(first, last, xL, xR + std::max(d, -w));
            return;
        }
        start = xL;
        width = w + d;
    }
    UnoSpline::Array& copy = copyRange(first, last);
    copy.rescaleRangeX(0, copy.numPoints - 1, start, start + width);
    curve->mergeCurve(copy, false);
}

// --- linear warp ---

const char* UNO_LinWarpTool::getCursorAndHelp(int32_t region, std::string& cursorName) {
    return answerHelp(region, cursorName, kPointRegion, "UnoSplineWave.WarpLinear",
                      "Click & drag: Warp (linear) selection (all if unselected).");
}

void UNO_LinWarpTool::warpY(vec2 p) {
    const float ty = clampTransform(p.y, 0.0f, 1.0f), yp = startPosition.y;
    // The two factors stretch 0..yp onto 0..ty and yp..1 onto ty..1, leaving 0 and 1 fixed. With
    // yp 0.5 and ty 0.75 they are 1.5 and 0.5, so 0.2 goes to 0.3 and 0.8 to 0.9.
    const float gLow = yp == 0.0f ? 0.0f : ty / yp;
    const float gHigh = yp == 1.0f ? 0.0f : (1.0f - ty) / (1.0f - yp);
    const int32_t n = pointCount();
    int32_t selected = 0;
    for (int32_t i = 0; i < n; ++i) selected += isSelectedIndex(i) ? 1 : 0;
    const bool all = selected < 2 || selected == n;
    const auto selectedOrMissing = [&](int32_t k) { return k < 0 || k >= n || isSelectedIndex(k); };
    for (int32_t k = leftIndex; k <= rightIndex; ++k) {
        // The outermost points of a partial selection keep their height unless pressed: with 2 to
        // 5 selected and 3 pressed, only 3 and 4 move. A missing neighbour counts as selected, so
        // a selected end point of the curve can still move.
        const bool warped = all || k == pointIndex ||
                            (isSelectedIndex(k) && selectedOrMissing(k - 1) && selectedOrMissing(k + 1));
        if (!warped) continue;
        float& y = curve->points[k].XY.y;
        y = y <= yp ? y * gLow : 1.0f - (1.0f - y) * gHigh;
    }
}

void UNO_LinWarpTool::processSelection(vec2 p) {
    warpY(p);
    const vec2 A = curve->points[leftIndex].XY, B = curve->points[rightIndex].XY;
    const float xp = startPosition.x;
    // A pressed point at a range end's x gives no finite factor: no x step.
    if (xp - A.x == 0.0f || B.x - xp == 0.0f) return;
    const float tx = clampTransform(p.x, A.x, B.x);
    // The same two-sided stretch in x, with A and B fixed and the order of points kept. For A 0, B
    // 1, xp 0.5 and tx 0.25 the factors are 0.5 and 1.5, so 0.4 goes to 0.2 and 0.8 to 0.7.
    const float fLeft = (tx - A.x) / (xp - A.x), fRight = (B.x - tx) / (B.x - xp);
    for (int32_t k = leftIndex; k <= rightIndex; ++k) {
        float& x = curve->points[k].XY.x;
        x = x <= xp ? (x - A.x) * fLeft + A.x : B.x - (B.x - x) * fRight;
    }
}

// --- bias warp ---

const char* UNO_WarpTool::getCursorAndHelp(int32_t region, std::string& cursorName) {
    return answerHelp(region, cursorName, kPointRegion, "UnoSplineWave.WarpCubic",
                      "Click & drag: Warp (cubic) selection (all if unselected).");
}

// 0 and 1 map to themselves, J = 0.5 changes nothing, and u = 0.5 maps to J itself. A larger J
// lifts the inner values.
double UNO_WarpTool::bias(double J, double u) { return J * u / ((2.0 * u - 1.0) * J + 1.0 - u); }

// Lowering s needs a J below 0.5 and raising it one above, so the search starts in the matching
// half, with mid at its middle.
double UNO_WarpTool::searchBias(double s, double t) {
    double lo, hi, mid;
    if (s > t) {
        lo = 0.00001;
        hi = 0.5;
        mid = 0.250005;
    } else {
        lo = 0.5;
        hi = 0.9999;
        mid = 0.74995;
    }
    const double fLo = bias(lo, s), fHi = bias(hi, s);
    // A target out of reach gets the nearer limit: for s 0.00001 and t 0.99999 even J 0.9999
    // yields only about 0.09, so 0.9999 is returned.
    if (t > fLo && t > fHi) return fHi < fLo ? lo : hi;
    if (t < fLo && t < fHi) return fLo < fHi ? lo : hi;
    double rLo = fLo - t;
    for (int k = 0; k < 50; ++k) {
        const double r = bias(mid, s) - t;
        // Equal signs mean the crossing lies between mid and hi, so lo moves up; otherwise hi
        // comes down.
        if (r * rLo > 0.0) {
            lo = mid;
            rLo = r;
        } else {
            hi = mid;
        }
        mid = (lo + hi) / 2.0;
    }
    return mid;
}

void UNO_WarpTool::processSelection(vec2 p) {
    // s and t are kept off 0 and 1 because the bias curve fixes those values for every J, which
    // leaves nothing to solve.
    double t = clampTransform(clampTransform(p.y, 0.0f, 1.0f), 0.00001f, 0.99999f);
    double s = clampTransform(startPosition.y, 0.00001f, 0.99999f);
    if (s != t) {
        const double J = searchBias(s, t);
        OX_STD::print("Sy %f", J);
        if (J != 0.5)
            for (int32_t k = leftIndex; k <= rightIndex; ++k)
                curve->points[k].XY.y = float(bias(J, curve->points[k].XY.y));
    }
    if (!active) return;
    const float A = curve->points[leftIndex].XY.x, B = curve->points[rightIndex].XY.x, w = B - A;
    if (w == 0.0f) return;
    // x is mapped as a fraction of the range width, so the points at A and B stay where they are.
    s = clampTransform((startPosition.x - A) / w, 0.0001f, 0.9999f);
    t = clampTransform((clampTransform(p.x, A, B) - A) / w, 0.0001f, 0.9999f);
    if (s == t) return;
    const double J = searchBias(s, t);
    OX_STD::print("warpvalue %f", J);
    if (J == 0.5) return;
    for (int32_t k = leftIndex; k <= rightIndex; ++k) {
        float& x = curve->points[k].XY.x;
        x = A + w * float(bias(J, (x - A) / w));
    }
}

// --- power warp ---

const char* UNO_ExpLogWarpTool::getCursorAndHelp(int32_t region, std::string& cursorName) {
    return answerHelp(region, cursorName, kPointRegion, "UnoSplineWave.WarpExpo",
                      "Click & drag: Warp (exponential) selection (all if unselected).");
}

namespace {

// a is chosen so that s^a = t and c so that (1 - s)^c = 1 - t; the mean of both curves therefore
// also sends s to t. For s 0.5 and t 0.25, a is 2 and c about 0.415, giving (0.25 + 1 - 0.75) / 2
// = 0.25. Both s and t must lie strictly between 0 and 1, or the logarithms break down.
struct PowerMap {
    double a = 0.0, c = 0.0;
    PowerMap(float s, float t) : a(std::log(double(t)) / std::log(double(s))), c(std::log(1.0 - t) / std::log(1.0 - s)) {}
    double operator()(double u) const { return (std::pow(u, a) + 1.0 - std::pow(1.0 - u, c)) / 2.0; }
};

}  // namespace

void UNO_ExpLogWarpTool::processSelection(vec2 p) {
    float t = clampTransform(clampTransform(p.y, 0.0f, 1.0f), 0.0001f, 0.9999f);
    float s = clampTransform(startPosition.y, 0.0001f, 0.9999f);
    if (s != t) {
        const PowerMap m(s, t);
        OX_STD::print("warpvalue %f", m.a);
        if (m.a != 0.0)
            for (int32_t k = leftIndex; k <= rightIndex; ++k) {
                float& y = curve->points[k].XY.y;
                // A negative base with a fractional exponent gives NaN, so values below 0 are
                // mapped as 0.
                y = float(m(std::max(0.0f, y)));
            }
    }
    if (!active) return;
    const float A = curve->points[leftIndex].XY.x, B = curve->points[rightIndex].XY.x, w = B - A;
    if (w == 0.0f) return;
    s = clampTransform((startPosition.x - A) / w, 0.0001f, 0.9999f);
    t = clampTransform((clampTransform(p.x, A, B) - A) / w, 0.0001f, 0.9999f);
    if (s == t) return;
    const PowerMap m(s, t);
    OX_STD::print("warpvalue %f", m.a);
    if (m.a == 0.0) return;
    for (int32_t k = leftIndex; k <= rightIndex; ++k) {
        float& x = curve->points[k].XY.x;
        x = A + w * float(m(std::max(0.0f, (x - A) / w)));
    }
}

// --- clone ---

const char* UNO_MultiplyTool::getCursorAndHelp(int32_t region, std::string& cursorName) {
    return answerHelp(region, cursorName, kPointRegion, "UnoSplineWave.Multiply",
                      "Click & drag horizontally: Clone selection. With Option: Clone & Place");
}

void UNO_MultiplyTool::processSelection(vec2 p) {
    if (optionDown) {
        cloneAndPlace(p);
        return;
    }
    if (!grabbedEndsSelected()) return;
    const int32_t first = grabbedFirst(), last = grabbedLast();
    OX_STD::print("leftPoint %d rightPoint %d", first, last);
    const float d = p.x - startPosition.x;
    const float w = curve->points[last].XY.x - curve->points[first].XY.x;
    // A drag shorter than the range's width makes no copy, and a range starting at the curve's
    // first point is not cloned to the left.
    if ((first == 0 && d < 0.0f) || w == 0.0f || std::fabs(d) < w) return;
    UnoSpline::Array& copy = copyRange(first, last);
    deselectEvery(copy);
    // Copies beyond the curve's capacity could not go in anyway.
    const int32_t perCopy = std::max(copy.numPoints, 1);
    // The fraction is cut off: width 0.2 and a drag of 0.5 give 2 copies. The limit is applied in
    // double before the cast, since a tiny width could give a quotient too large for int32_t.
    const int32_t repeats = int32_t(std::min(double(std::fabs(d) / w), double(UnoSpline::Array::kCapacity / perCopy)));
    OX_STD::print("numRepeats %d", repeats);
    const float step = d < 0.0f ? -w : w;
    for (int32_t k = 1; k <= repeats; ++k) {
        // The shift adds up in the same copy, so round k places it k widths from the original.
        for (int32_t i = 0; i < copy.numPoints; ++i) copy.points[i].XY.x += step;
        // Only the last copy ends up selected. The curve has to be deselected before that merge,
        // or the new selection would be lost with the old one.
        if (k == repeats) {
            deselectEvery(*curve);
            for (int32_t i = 0; i < copy.numPoints; ++i) copy.points[i].flags |= PF_SELECTED;
        }
        curve->mergeCurve(copy, true);
    }
    curve->sortByX(1);
}

// Places a single copy at the exact drag distance, with no minimum, so it may overlap the
// original; the copy becomes the selection.
void UNO_MultiplyTool::cloneAndPlace(vec2 p) {
    if (!grabbedEndsSelected()) return;
    const float d = p.x - startPosition.x;
    if (d == 0.0f) return;
    UnoSpline::Array& copy = copyRange(grabbedFirst(), grabbedLast());
    deselectEvery(copy);
    for (int32_t i = 0; i < copy.numPoints; ++i) copy.points[i].XY.x += d;
    deselectEvery(*curve);
    for (int32_t i = 0; i < copy.numPoints; ++i) copy.points[i].flags |= PF_SELECTED;
    curve->mergeCurve(copy, true);
    curve->sortByX(1);
}

// --- rotate ---

const char* UNO_RotateTool::getCursorAndHelp(int32_t region, std::string& cursorName) {
    return answerHelp(region, cursorName, kPointRegion, "UnoSplineWave.Rotate",
                      "Click & drag horizontally: Rotate selection (all if unselected).");
}

void UNO_RotateTool::processSelection(vec2 p) {
    grabbedEndsSelected();  // logged; the rotation goes on all the same
    const int32_t first = grabbedFirst(), last = grabbedLast();
    const float xL = curve->points[first].XY.x, xR = curve->points[last].XY.x, w = xR - xL;
    // A range of no width has nothing to rotate (and the wrap could not end).
    if (w <= 0.0f) return;
    float d = p.x - startPosition.x;
    // d ends up between -w and 0, so the shift is to the left: with w 0.4 a drag of 0.5 becomes
    // 0.1 and then -0.3.
    d = std::fmod(d, w);  // the same as subtracting or adding whole widths
    if (d > 0.0f) d -= w;
    // Whole turns change nothing. -w can still appear when a tiny positive d is lost in rounding.
    if (d == 0.0f || d == -w) return;
    UnoSpline::Array& copy = copyRange(first, last);
    for (int32_t i = 0; i < copy.numPoints; ++i) copy.points[i].XY.x += d;
    float largest = copy.numPoints > 0 ? copy.points[0].XY.x : 0.0f;
    for (int32_t i = 0; i < copy.numPoints; ++i) largest = std::max(largest, copy.points[i].XY.x);
    const float span = copy.numPoints > 0 ? largest - copy.points[0].XY.x : 0.0f;
    // Taken before the loop because each twin makes numPoints grow. The twins form a second period
    // to the right, so a range 0.2..0.6 shifted by -0.3 covers -0.1..0.7 and fills the original
    // range completely.
    const int32_t count = copy.numPoints;
    int32_t after = count - 1;
    for (int32_t i = 0; i < count; ++i) {
        UnoSpline::Point twin = copy.points[i];
        twin.XY.x += span;
        // The twins drop the end flags so that these are not duplicated.
        twin.flags &= static_cast<uint16_t>(~(PF_FIRST | PF_LAST));
        const int32_t at = copy.insertPoint(twin, after);
        if (at < 0) break;
        after = at;
    }
    copy.sortByX(1);
    copy.splitAtRange(xL, xR);
    for (int32_t i = 0; i < copy.numPoints; ++i) copy.points[i].flags |= PF_SELECTED;
    curve->mergeCurve(copy, true);
    curve->sortByX(1);
}

// --- pinch ---

void UNO_PinchTool::dragTravel(float, float ty) {
    if (!active || !rangeValid()) return;
    const int32_t first = grabbedFirst(), last = grabbedLast();
    if (last < first) return;
    const vec2 P = curve->points[pointIndex].XY;
    // Measured in a pass of its own, before any height changes, so the weights do not depend on
    // the order of the points.
    float maxLeft = 0, maxRight = 0, maxBelow = 0, maxAbove = 0;
    for (int32_t i = first; i <= last; ++i) {
        const vec2 q = curve->points[i].XY;
        maxLeft = std::max(maxLeft, P.x - q.x);
        maxRight = std::max(maxRight, q.x - P.x);
        maxBelow = std::max(maxBelow, P.y - q.y);
        maxAbove = std::max(maxAbove, q.y - P.y);
    }
    for (int32_t i = first; i <= last; ++i) {
        vec2& q = curve->points[i].XY;
        const float dy = q.y - P.y;
        if (dy == 0.0f) continue;
        // v cannot be 0 here, as this point's own distance went into the maximum on its side.
        const float v = dy < 0.0f ? maxBelow : maxAbove;
        const float wv = std::fabs(dy) / v;
        if (wv == 0.0f) continue;
        const float dx = q.x - P.x;
        const float wh = dx < 0.0f ? std::fabs(dx) / maxLeft : (dx > 0.0f ? std::fabs(dx) / maxRight : 0.0f);
        // Points far from P in height but near it in x move most, and the farthest in x stay put.
        // With P (0.5, 0.5), a point (0.6, 0.9), maxAbove and maxRight 0.4 and ty 0.5, y becomes
        // 0.9 - 0.4 * 1 * 0.75 * 0.5 = 0.75. A negative ty pushes points away.
        q.y = q.y + (P.y - q.y) * wv * (1.0f - wh) * ty;
    }
}

// --- point split ---

const char* UNO_pointSplitTool::getCursorAndHelp(int32_t region, std::string& cursorName) {
    return answerHelp(region, cursorName, kPointRegion, "UnoSplineWave.SplitPoints",
                      "Click & drag up: Split point in two and then move them apart horizontally");
}

void UNO_pointSplitTool::dragTravel(float, float ty) {
    if (!curve || ty < 0.0f) return;
    const float b = 0.1f * ty;
    const auto selectedAt = [this](int32_t k) {
        return k >= 0 && k < pointCount() && (curve->points[k].flags & PF_SELECTED);
    };
    for (int32_t i = 0; i < pointCount(); ++i) {
        if (!selectedAt(i)) continue;
        // j and k become the nearest selected points on either side, or the curve's end points
        // when there is none.
        int32_t j = 0;
        for (int32_t k = i - 1; k >= 1; --k)
            if (selectedAt(k)) {
                j = k;
                break;
            }
        int32_t k = pointCount() - 1;
        for (int32_t m = i + 1; m < pointCount(); ++m)
            if (selectedAt(m)) {
                k = m;
                break;
            }
        const float xi = curve->points[i].XY.x;
        float gapLeft = xi - curve->points[j].XY.x, gapRight = curve->points[k].XY.x - xi;
        // Two selected neighbours share the gap between them, so points at 0.2 and 0.6 leave the
        // first at most 0.2 to its right and they cannot cross.
        if (selectedAt(j)) gapLeft /= 2.0f;
        if (selectedAt(k)) gapRight /= 2.0f;
        if (gapLeft == 0.0f && gapRight == 0.0f) continue;
        const float mL = std::min(b, gapLeft), mR = std::min(b, gapRight);
        curve->scaleFromPivot(j, i, 0.0f, -mL);
        curve->scaleFromPivot(i + 1, k - 1, mR, 0.0f);
        UnoSpline::Point twin = curve->points[i];
        // The point has already gone left by mL, so adding both distances puts the twin at xi +
        // mR: from 0.5 with 0.1 each way, the pair lands on 0.4 and 0.6. The twin stays selected
        // and serves as the left neighbour of the next split.
        twin.XY.x = curve->points[i].XY.x + mL + mR;
        twin.flags &= static_cast<uint16_t>(~(PF_FIRST | PF_LAST));
        if (curve->insertPoint(twin, i) < 0) return;
        ++i;  // on after the copy
    }
}
