/*
 * Reshapes the selected segments of a curve into sine-like arcs. applySinOMatic sorts the curve,
 * refreshes the segment marks and walks from left to right, handing each rising or falling run to
 * Shaper. That class finds where the run ends, fits one cubic over it and cuts the cubic into
 * pieces, one per original segment, so the number of points stays the same. A fully selected curve
 * whose ends meet at the same nonzero height is first doubled, so that runs can pass over the
 * seam, and one period is cut out afterwards.
 */
#include "spline/editor/UNO_SinOMatic.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <memory>

#include "OrvexFrame/std/OX_STD.h"
#include "spline/editor/UNO_CurveCommands.h"
#include "spline/editor/UNO_EditController.h"

namespace UNO_CurveCommands {

using UnoSpline::Array;
using UnoSpline::Float2;
using UnoSpline::PF_SEGMENT_SELECTED;
using UnoSpline::PF_SELECTED;

// Handles are relative to the segment: (0, 0) is its start and (1, 1) its end. The y values 0 and
// 1 make the arc level at both ends. The x values are given as bit patterns to fix the floats
// exactly.
const Float2 kSineFirstControl{std::bit_cast<float>(uint32_t{0x3EBA0CFA}), 0.0f};
const Float2 kSineSecondControl{std::bit_cast<float>(uint32_t{0x3F22F983}), 1.0f};

namespace {

// Reflects p through a point, which carries a tangent straight on: (1, 0) through (2, 1) gives (3,
// 2).
Float2 mirror(Float2 through, Float2 p) { return {2.0f * through.x - p.x, 2.0f * through.y - p.y}; }
float length(Float2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }
Float2 lerp(Float2 a, Float2 b, float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

// Splits the cubic c at t into left and right (de Casteljau).
void split(const Float2 c[4], float t, Float2 left[4], Float2 right[4]) {
    // left and right must not overlap c, because c[3] is read after left has been filled.
    const Float2 a = lerp(c[0], c[1], t), b = lerp(c[1], c[2], t), d = lerp(c[2], c[3], t);
    const Float2 ab = lerp(a, b, t), bd = lerp(b, d, t);
    const Float2 m = lerp(ab, bd, t);
    left[0] = c[0];
    left[1] = a;
    left[2] = ab;
    left[3] = m;
    right[0] = m;
    right[1] = bd;
    right[2] = d;
    right[3] = c[3];
}

// Works in place on a curve it does not own, which must outlive it. The points must be sorted by
// x.
class Shaper {
public:
    explicit Shaper(Array& curve) : c_(curve) {}

    // Shapes the stretch that starts at i; returns its last point.
    int32_t stretch(int32_t i, int32_t originalCount) {
        const int32_t n = count();
        // Indexes wrap, so the first point has the last one as its predecessor.
        const int32_t prev = wrap(i - 1);
        const float yi = y(i), yPrev = y(prev), yNext = y(i + 1);
        const bool up = yNext > yi;
        // The run starts at a turn if the direction changes at i or the curve arrives level.
        // Heights 0.2, 0.5, 0.8 give false; 0.2, 0.5, 0.3 give true. The caller has ruled out
        // yNext == yi.
        const bool startTurn = ((yi > yPrev) != (yi < yNext)) || yi == yPrev;
        OX_STD::print("up %d downz1 %d steadyz1 %d", int(yi < yNext), int(yi > yPrev), int(yi == yPrev));

        // The stretch ends at a turn, before an unselected point, or at the
        // curve's last point (as at a turn: nothing lies beyond it).
        int32_t j = i + 1;
        bool endedAtTurn = true;
        int32_t a = j;
        // Heights 0, 0.3, 0.7, 0.5, all selected, starting at the first: j advances to the 0.7 and
        // stops there, since 0.5 turns back. Equal heights end the run as well.
        while (j < n - 1) {
            a = j + 1;
            const bool continues = up ? y(a) > y(j) : y(j) > y(a);
            if (!continues) break;
            if (!(c_.points[a].flags & PF_SELECTED)) {
                endedAtTurn = false;
                break;
            }
            j = a;
            OX_STD::print("checking %d/%d", j, originalCount);
        }
        if (endedAtTurn)
            OX_STD::print("dir != up: %d", int(c_.points[a].indexUnsorted));
        else
            OX_STD::print("not selected: %d", int(c_.points[a].indexUnsorted));
        OX_STD::print("Smooth: %d %d", int(startTurn), int(endedAtTurn));
        shape(i, j, startTurn, endedAtTurn);
        return j;
    }

private:
    int32_t count() const { return c_.pointsInUse(); }
    // The second modulo brings negative indexes into range: -1 with 5 points gives 4.
    int32_t wrap(int32_t k) const { return ((k % count()) + count()) % count(); }
    float y(int32_t k) const { return c_.points[wrap(k)].XY.y; }

    void shape(int32_t i, int32_t j, bool startTurn, bool endedAtTurn) {
        const int32_t prev = wrap(i - 1), next = wrap(j + 1);
        Float2 p0 = c_.points[i].XY, p3 = c_.points[j].XY;
        float prevX = c_.points[prev].XY.x, nextX = c_.points[next].XY.x;
        // Working x for stretches across the seam; a curve without extent
        // (all points at one x) has nothing to unwrap.
        const float extent = largestX() - c_.points[0].XY.x;
        // Example: with extent 1, a first point at 0 and its predecessor, the last point, at 1,
        // prevX becomes 0.
        if (extent > 0.0f) {
            while (p3.x < p0.x) p3.x += extent;
            while (nextX < p3.x) nextX += extent;
            while (prevX > p0.x) prevX -= extent;
        }

        Float2 first = kSineFirstControl, second = kSineSecondControl;
        // Where the curve already runs in the same direction, the arriving handle is mirrored
        // through p0, so the arc leaves along the same tangent without a kink.
        if (!startTurn) {
            const Float2 from{prevX, c_.points[prev].XY.y};
            const Float2 arriving = UnoSpline::handleToAbsolute(from, p0, c_.points[i].IV);
            UnoSpline::BezierSegment s{p0, mirror(p0, arriving), {p0.x + kSineSecondControl.x * (p3.x - p0.x), p3.y}, p3};
            UnoSpline::toRelativeHandles(s, false);
            first = s.P1;
            second = s.P2;
            const float l = length(first);
            // Caps the handle's length at 1 but keeps its direction: (1.2, 1.6) becomes (0.6,
            // 0.8).
            if (l > 1.0f) first = {first.x / l, first.y / l};
        }
        if (!endedAtTurn) {
            const Float2 to{nextX, c_.points[next].XY.y};
            const Float2 leaving = UnoSpline::handleToAbsolute(p3, to, c_.points[j].OV);
            UnoSpline::BezierSegment s{p0, UnoSpline::handleToAbsolute(p0, p3, first), mirror(p3, leaving), p3};
            UnoSpline::toRelativeHandles(s, false);
            first = s.P1;
            second = s.P2;
            // The end handle is measured from its own corner (1, 1), so the cap shortens it
            // towards the end point.
            const Float2 fromCorner{second.x - 1.0f, second.y - 1.0f};
            const float l = length(fromCorner);
            if (l > 1.0f) second = {1.0f + fromCorner.x / l, 1.0f + fromCorner.y / l};
        }

        const int32_t k = j - i;
        OX_STD::print("numSegments: %d", k);
        // A single segment needs new handles only; both points stay where they are.
        if (k == 1) {
            c_.points[i].OV = first;
            c_.points[j].IV = second;
            return;
        }
        Float2 arc[4] = {p0, UnoSpline::handleToAbsolute(p0, p3, first), UnoSpline::handleToAbsolute(p0, p3, second),
                         p3};
        // Inner points are spread evenly in x: from 0 to 0.9 with three segments they land at 0.3
        // and 0.6, taking their heights from the arc.
        const float step = (p3.x - p0.x) / float(k);
        for (int32_t b = 1; b < k; ++b) {
            const float target = p0.x + float(b) * step;
            // arc holds the part not yet cut off, so the guess is relative to that remainder.
            const float span = arc[3].x - arc[0].x;
            const float guess = span != 0.0f ? (target - arc[0].x) / span : 0.5f;
            // Keeping t off 0 and 1 leaves both pieces with some length.
            const float t = std::clamp(UNO_Curve_BaseController::solveSegmentT(arc, target, guess, 0.001f, 20), 0.001f,
                                       0.999f);
            Float2 left[4], right[4];
            split(arc, t, left, right);
            c_.points[i + b - 1].OV = UnoSpline::absoluteToHandle(left[0], left[3], left[1]);
            c_.points[i + b].XY = left[3];
            c_.points[i + b].IV = UnoSpline::absoluteToHandle(left[0], left[3], left[2]);
            // The right piece is the input for the next cut; what is left after the loop supplies
            // the last segment's handles.
            std::copy(right, right + 4, arc);
        }
        c_.points[j - 1].OV = UnoSpline::absoluteToHandle(arc[0], arc[3], arc[1]);
        c_.points[j].IV = UnoSpline::absoluteToHandle(arc[0], arc[3], arc[2]);
        OX_STD::print("current %d sinEnd %d", j, j);
        OX_STD::print("current p %f/%f sinEnd p %f/%f", double(c_.points[j].XY.x), double(c_.points[j].XY.y),
                      double(arc[3].x), double(arc[3].y));
        c_.points[j].XY = arc[3];
    }

    float largestX() const {
        float largest = c_.points[0].XY.x;
        for (int32_t k = 1; k < count(); ++k) largest = std::max(largest, c_.points[k].XY.x);
        return largest;
    }

    Array& c_;
};

}  // namespace

void applySinOMatic(Array& curve) {
    // A block from a patch may come unsorted; every step below walks in x order.
    curve.sortByX(1);
    recomputeSegmentMarks(curve);
    const int32_t n = curve.pointsInUse();
    if (n < 2) return;
    int32_t marked = 0;
    // The last point starts no segment and is not counted.
    for (int32_t i = 0; i + 1 < n; ++i)
        if (curve.points[i].flags & PF_SEGMENT_SELECTED) ++marked;
    if (marked == 0) return;

    float largest = curve.points[0].XY.x;
    for (int32_t i = 1; i < n; ++i) largest = std::max(largest, curve.points[i].XY.x);
    const float width = largest - curve.points[0].XY.x;
    const float y0 = curve.points[0].XY.y;
    const bool loop = y0 != 0.0f && marked == n - 1 && n < 128 && y0 == curve.points[n - 1].XY.y && width > 0.0f;
    if (loop) {
        // Starts at 1 because the first point's copy would fall on the last point: 5 points become
        // 9.
        for (int32_t i = 1; i < n; ++i) {
            UnoSpline::Point copy = curve.points[i];
            copy.XY.x += width;
            curve.insertPoint(copy, -1);
        }
        recomputeSegmentMarks(curve);
    }

    Shaper shaper(curve);
    const int32_t count = curve.pointsInUse();
    int32_t firstEnd = -1;
    // Unselected and level segments are stepped over one at a time and keep their handles.
    // firstEnd remembers where the first selected run ends, for the cut below.
    for (int32_t i = 0;;) {
        int32_t j = i + 1;
        if (curve.points[i].flags & PF_SEGMENT_SELECTED) {
            if (curve.points[i + 1].XY.y != curve.points[i].XY.y) j = shaper.stretch(i, n);
            if (firstEnd == -1) firstEnd = j;
        }
        if (j >= count - 1) break;
        i = j;
    }
    if (!loop) return;

    // Cut one period out of the two.
    const int32_t inserted = curve.insertPointAtX(width) ? 1 : 0;
    const int32_t total = curve.pointsInUse();
    int32_t t = total - 1;
    for (int32_t i = 0; i < total; ++i) {
        if (curve.points[i].XY.x >= width) {
            t = i;
            break;
        }
    }
    auto period = std::make_unique<Array>();
    // The copy of point k lies at k + n - 1, one further if a point was inserted: with n = 5 and
    // firstEnd = 2 that is 6, or 7. The opening run is taken from the second period, where it was
    // shaped with its real predecessor across the seam; the rest comes from the first.
    const int32_t last = std::min(firstEnd + n + inserted - 1, total - 1);
    for (int32_t i = t; i <= last; ++i) {
        UnoSpline::Point p = curve.points[i];
        p.XY.x -= width;
        period->insertPoint(p, -1);
    }
    // The second period's copy of the first stretch's end point is already
    // in: the first period's own starts after it (taking both would leave
    // two points on top of each other at the seam).
    if (firstEnd >= 0 && firstEnd <= t)
        for (int32_t i = firstEnd + 1; i <= t; ++i) period->insertPoint(curve.points[i], -1);
    curve = *period;
}

}  // namespace UNO_CurveCommands
