// The curve block's shape-keeping edits: neighbour search, insertion of a
// point on the curve, cropping, the tidy-up after edits, bounds and fitting.
// Everything works in place on one block and never holds more than 256
// points; stale range fields are read through activeRange, so no index here
// leaves the block.
#include <cmath>

#include "spline/UnoSpline_Array.h"

namespace UnoSpline {

namespace {

constexpr uint16_t kSelection = PF_SELECTED | PF_SEGMENT_SELECTED;

inline Float2 lerp(Float2 a, Float2 b, float t) {
    const float s = 1.0f - t;
    return {s * a.x + t * b.x, s * a.y + t * b.y};
}

}  // namespace

// Reads the stored range without changing it. A rangeLast that is negative or below rangeFirst
// means "to the last point", and both ends are cut to the points in use: with 5 points, 2..9 gives
// [2, 5), and a rangeFirst of 7 gives the empty range [5, 5).
void Array::activeRange(int32_t& first, int32_t& end) const {
    const int32_t n = pointsInUse();
    first = rangeFirst < 0 ? 0 : (rangeFirst > n ? n : rangeFirst);
    end = (rangeLast >= 0 && rangeLast >= rangeFirst) ? rangeLast + 1 : n;
    if (end > n) end = n;
    if (end < first) end = first;
}

// Scans the inner points only, with point 0 as the fallback answer, so the last point is never
// returned.
int32_t Array::findLeftNeighbourX(int32_t index) const {
    const int32_t n = pointsInUse();
    if (n < 3 || index < 0 || index >= n) return 0;
    const float a = points[index].XY.x;
    float best = points[0].XY.x;
    int32_t result = 0;
    for (int32_t i = 1; i <= n - 2; ++i) {
        if (i == index) continue;
        const float x = points[i].XY.x;
        if (x == a && i < index) {
            result = i;
            // With best raised to a, no smaller x can pass the test below, so a same-x point once
            // found can only give way to a later same-x point that still precedes index.
            best = a;
        } else if (x < a && x >= best) {
            result = i;
            best = x;
        }
    }
    return result;
}

// Mirror of the left search: it runs downwards with the last point as fallback, so among equal x
// the lowest index wins. An empty curve gives -1.
int32_t Array::findRightNeighbourX(int32_t index) const {
    const int32_t n = pointsInUse();
    if (n < 3 || index < 0 || index >= n) return n - 1;
    const float a = points[index].XY.x;
    float best = points[n - 1].XY.x;
    int32_t result = n - 1;
    for (int32_t i = n - 2; i >= 1; --i) {
        if (i == index) continue;
        const float x = points[i].XY.x;
        if (x == a && i > index) {
            result = i;
            best = a;
        } else if (a < x && x <= best) {
            result = i;
            best = x;
        }
    }
    return result;
}

bool Array::insertPointAtX(float x) {
    const int32_t n = pointsInUse();
    if (n < 2 || n >= kCapacity) return false;
    int32_t i = -1;
    // Relies on the points being sorted by x. The strict comparisons skip vertical segments, which
    // have no inside, and leave i at -1 for the last point's x.
    for (int32_t k = 0; k <= n - 2; ++k) {
        if (points[k].XY.x == x) return false;
        if (points[k].XY.x < x && x < points[k + 1].XY.x) {
            i = k;
            break;
        }
    }
    if (i < 0) return false;

    // De Casteljau at the parameter of x.
    const BezierSegment s = segment(i);
    const float t = static_cast<float>(solveBezierT(s, nullptr, nullptr, x, -1.0, 1e-10));
    // Q0, R0 and S are the remaining control points of the left half; R1, Q2 and P3 follow S in
    // the right half. For y controls 0, 1/3, 2/3, 1 and t = 0.5, Q0 is 1/6, R0 is 1/3 and S is
    // 1/2.
    const Float2 Q0 = lerp(s.P0, s.P1, t), Q1 = lerp(s.P1, s.P2, t), Q2 = lerp(s.P2, s.P3, t);
    const Float2 R0 = lerp(Q0, Q1, t), R1 = lerp(Q1, Q2, t);
    const Float2 S = lerp(R0, R1, t);

    Point p = Point::makeDefault();
    // Takes the requested x rather than the computed S.x, so later exact comparisons with x, such
    // as those in splitAtRange, match this point.
    p.XY = {x, S.y};
    if (points[i].XY.y == points[i + 1].XY.y) {
        // A level segment stays level with even handles.
        points[i].OV = {oneThird(), oneThird()};
        points[i + 1].IV = {twoThirds(), twoThirds()};
    } else {
        // Each handle is now a fraction of its own half's smaller box, so even the outer handles
        // of the old segment must be rewritten. In the example above, Q0 becomes (1/6) / (1/2) =
        // 1/3.
        points[i].OV = absoluteToHandle(s.P0, S, Q0);
        points[i + 1].IV = absoluteToHandle(S, s.P3, Q2);
        p.IV = absoluteToHandle(s.P0, S, R0);
        p.OV = absoluteToHandle(S, s.P3, R1);
    }
    // Comes last because the insertion shifts the right neighbour from i + 1 to i + 2.
    insertPoint(p, i);
    return true;
}

void Array::splitAtRange(float a, float b) {
    insertPointAtX(a);
    insertPointAtX(b);
    int32_t n = pointsInUse();
    for (int32_t i = 0; i < n; ++i) {
        Point& p = points[i];
        // Clears marks left by earlier operations; otherwise the loop below would delete points
        // inside the range.
        p.flags &= static_cast<uint16_t>(~PF_MARK);
        if (p.XY.x < a || p.XY.x > b) p.flags |= PF_MARK;
    }
    for (int32_t i = 0; i < pointsInUse();) {
        if (points[i].flags & PF_MARK) {
            // The next point slides into slot i, so i advances only when nothing was removed.
            removePoint(i);
        } else {
            ++i;
        }
    }
    n = pointsInUse();
    for (int32_t i = 0; i < n; ++i) {
        float& x = points[i].XY.x;
        if (x < a) x = a;
        if (x > b) x = b;
    }
    mergeCoincidentPoints();
}

void Array::mergeCoincidentPoints() {
    numPoints = pointsInUse();

    // Leading jump: of a run of equal x at the start only the last point stays.
    while (numPoints >= 3 && points[0].XY.x == points[1].XY.x) {
        // Copying point 1 down and then removing it keeps the later point: x values 0, 0, 0, 1
        // shrink to the third and fourth points. Two points at one x are left alone, so a curve
        // never drops below two points here.
        points[0] = points[1];
        removePoint(1);
        sortByX(1);
    }
    // Trailing jump: only the first point of a run of equal x at the end stays.
    if (numPoints >= 3 && points[numPoints - 1].XY.x == points[numPoints - 2].XY.x) {
        const float endX = points[numPoints - 1].XY.x;
        // k walks back to the first point of the run: for x values 0, 0.5, 1, 1, 1 it stops at 2
        // and three points remain. It cannot reach 0, because the leading pass has already
        // separated points 0 and 1.
        int32_t k = numPoints - 1;
        while (k > 0 && points[k - 1].XY.x == endX) --k;
        numPoints = k + 1;
        sortByX(1);
    }
    // Coincident neighbours, found from the end.
    for (bool merged = true; merged && numPoints >= 2;) {
        merged = false;
        for (int32_t j = numPoints - 2; j >= 0; --j) {
            if (points[j].XY.x == points[j + 1].XY.x && points[j].XY.y == points[j + 1].XY.y) {
                // The surviving point keeps its own IV for the segment before it and takes over
                // the OV of the segment after it, so both neighbouring segments keep their shape.
                points[j].OV = points[j + 1].OV;
                removePoint(j + 1);
                sortByX(1);
                merged = true;
                break;
            }
        }
    }
    // A vertical run keeps only its two ends.
    for (bool removed = true; removed;) {
        removed = false;
        for (int32_t j = numPoints - 3; j >= 0; --j) {
            // In sorted order, equal x at j and j + 2 means j + 1 shares it too. Points at x = 0.5
            // with y 0, 0.7, 1 become a plain jump from 0 to 1.
            if (points[j].XY.x == points[j + 2].XY.x) {
                removePoint(j + 1);
                sortByX(1);
                removed = true;
                break;
            }
        }
    }

    const int32_t n0 = numPoints;
    if ((options & OPT_CLOSE_SHAPE_LEFT) && n0 >= 1 && n0 < kCapacity &&
        points[0].XY.y != points[n0 - 1].XY.y) {
        const float firstX = points[0].XY.x;
        // Shifting from the end leaves the old last point in slot n0, from where it is copied to
        // the front at the first x. A curve running from y 0.2 to 0.8 then starts at 0.8 and jumps
        // to 0.2. Both ends now have equal y, so the right-hand closing below finds nothing to do.
        for (int32_t i = n0; i > 0; --i) points[i] = points[i - 1];
        points[0] = points[n0];
        points[0].XY.x = firstX;
        numPoints = n0 + 1;
        sortByX(1);
    }
    if ((options & OPT_CLOSE_SHAPE_RIGHT) && numPoints >= 1 && numPoints < kCapacity &&
        points[0].XY.y != points[numPoints - 1].XY.y) {
        const int32_t n = pointsInUse();
        Point twin = points[0];
        twin.XY.x = points[n - 1].XY.x;
        points[n] = twin;
        numPoints = n + 1;
        sortByX(1);
    }
    if ((options & OPT_ENVELOPE) && numPoints >= 1) {
        // A curve ending above or below zero gets a copy of its end at y = 0, which makes a
        // vertical drop there.
        if (numPoints < kCapacity && points[numPoints - 1].XY.y != 0.0f) {
            const int32_t n = pointsInUse();
            Point end = points[n - 1];
            points[n - 1].flags &= static_cast<uint16_t>(~PF_LAST);
            end.XY.y = 0.0f;
            end.flags |= PF_LAST;
            // The copy must not join the selection or duplicate a loop mark of the point it came
            // from.
            end.flags &= static_cast<uint16_t>(~(kSelection | PF_LOOP_START | PF_LOOP_END));
            points[n] = end;
            numPoints = n + 1;
            sortByX(1);
        }
        Point& last = points[numPoints - 1];
        // This can turn the drop into a slope: an end at (0.8, 0.5) gains (0.8, 0), which moves to
        // (1, 0).
        if (last.XY.x < 1.0f) last.XY.x = 1.0f;
        const float lastX = last.XY.x, firstX = points[0].XY.x;
        if (loopStartX > lastX) loopStartX = lastX;
        if (loopEndX > lastX) loopEndX = lastX;
        if (loopStartX < firstX) loopStartX = firstX;
        if (loopEndX < firstX) loopEndX = firstX;
    }

    const int32_t n = pointsInUse();
    // Without points, the write to points[n - 1] below would land before the array.
    if (n == 0) return;
    for (int32_t i = 0; i < n; ++i) {
        // The closing steps copy whole points, flags included, so the end flags are rebuilt from
        // position while all other bits stay.
        uint16_t f = points[i].flags & static_cast<uint16_t>(~(PF_FIRST | PF_LAST));
        if (i == 0) f |= PF_FIRST;
        if (i == n - 1) f |= PF_LAST;
        points[i].flags = f;
    }
    // No segment starts at the last point, so its out-handle goes back to the default.
    points[n - 1].OV = {oneThird(), oneThird()};
}

// Starting from slot 0 gives a defined rectangle even when the active range is empty. Only point
// positions count, not the handles.
void Array::getBoundsInto(OX_Rect& rect) const {
    rect.fromPoints(points[0].XY, points[0].XY);
    int32_t first, end;
    activeRange(first, end);
    for (int32_t i = first; i < end; ++i) rect.includePoint(points[i].XY);
}

void Array::fitToRect(const OX_Rect& target) {
    OX_Rect bounds;
    getBoundsInto(bounds);
    // A zero scale avoids dividing by a zero extent. Otherwise, bounds of x = 2, w = 2 and a
    // target of x = 10, w = 6 give sx = 3 and move x = 3 to 13.
    const float sx = bounds.w == 0.0f ? 0.0f : target.w / bounds.w;
    const float sy = bounds.h == 0.0f ? 0.0f : target.h / bounds.h;
    int32_t first, end;
    activeRange(first, end);
    // Handles need no update because they are fractions of their segment's box and scale with it.
    for (int32_t i = first; i < end; ++i) {
        Float2& p = points[i].XY;
        p = {(p.x - bounds.x) * sx + target.x, (p.y - bounds.y) * sy + target.y};
    }
}

// The blocks must lie in one contiguous array, since the pointer steps from one to the next. Each
// block adds one entry to both lists, an empty one through its slot 0, so index i refers to block
// i. A null first leaves both lists empty.
void collectYRanges(const Array* first, const Array* last, std::vector<float>& lows, std::vector<float>& highs) {
    lows.clear();
    highs.clear();
    for (const Array* a = first; a && a != last; ++a) {
        OX_Rect bounds;
        a->getBoundsInto(bounds);
        lows.push_back(bounds.y);
        highs.push_back(bounds.y + bounds.h);
    }
}

}  // namespace UnoSpline
