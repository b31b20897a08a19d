/*
 * Keeps a curve as a fixed array of points, where each neighbouring pair spans a cubic Bezier
 * segment with handles stored as fractions of the box between the two points. Evaluation turns a
 * pair into absolute control points, solves x(t) = x by Newton's method and reads y at that t.
 * evaluate and the smoothing methods rely on the points being in x order but do not sort;
 * insertPoint without a position and sortByX establish that order. The free functions at the end
 * work on a single segment and do not touch the array.
 */
#include "spline/UnoSpline_Array.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "OrvexFrame/std/OX_STD.h"

namespace UnoSpline {

float twoThirds() { return std::bit_cast<float>(kTwoThirdsBits); }
float oneThird() { return std::bit_cast<float>(kOneThirdBits); }

// Handles at one third and two thirds of the box on both axes lie on the straight line between the
// points, so a fresh segment is linear. From (0, 0) to (3, 6) the control points are (1, 2) and
// (2, 4).
Point Point::makeDefault() {
    Point p;
    p.XY = {0.0f, 0.0f};
    p.IV = {twoThirds(), twoThirds()};
    p.OV = {oneThird(), oneThird()};
    p.MV = {0.0f, 0.0f};
    p.flags = 0;
    p.indexUnsorted = 0;
    return p;
}

Array::Array() { reset(); }

void Array::reset() {
    // Clears the padding and the fields not set below as well, so two fresh arrays match byte for
    // byte. This works only while Array has no virtual methods and no members that manage memory.
    std::memset(static_cast<void*>(this), 0, sizeof(Array));
    tag = kTag;
    version = kVersion;
    byteSize = kByteSize;
    pointStride = kPointStride;
    numPoints = 0;
    capacity = kCapacity;
    const Point fresh = Point::makeDefault();
    // Has to follow the memset, since default handles are not zero. All slots are filled, not just
    // those in use.
    for (Point& p : points) p = fresh;
    morphType = 4;
    rangeFirst = 0;
    // A last index below the first stands for an empty range.
    rangeLast = -1;
}

namespace {

// Stable insertion sort of the first n points by x; at most 256 records, so
// it needs no buffer.
void stableSortByX(Point* points, int32_t n) {
    for (int32_t i = 1; i < n; ++i) {
        const Point moving = points[i];
        int32_t j = i;
        // The strict comparison leaves points with equal x in their old order. Two such points
        // form a vertical step, and swapping them would change the segments on both sides.
        while (j > 0 && moving.XY.x < points[j - 1].XY.x) {
            points[j] = points[j - 1];
            --j;
        }
        points[j] = moving;
    }
}

void renumber(Point* points, int32_t n) {
    for (int32_t i = 0; i < n; ++i) points[i].indexUnsorted = static_cast<uint16_t>(i);
}

}  // namespace

// Returns the index where the point ended up, or -1 when the array is full. With a usable `after`
// the point goes right behind it whatever its x; otherwise, or when that point is marked PF_LAST,
// its place is found by x.
int32_t Array::insertPoint(const Point& point, int32_t after) {
    const int32_t n = pointsInUse();
    if (n >= kCapacity) return -1;
    const bool byX = after < 0 || after >= n || (points[after].flags & PF_LAST) != 0;
    if (!byX) {
        // Runs from the end so that no point is overwritten before it is copied. With four points
        // and `after` 1, points 3 and 2 move to 4 and 3, and the new one takes slot 2.
        for (int32_t i = n; i > after + 1; --i) points[i] = points[i - 1];
        points[after + 1] = point;
        numPoints = n + 1;
        renumber(points, numPoints);
        return after + 1;
    }
    // Number the points first so the new one can be found again after the
    // sort even when a removal left stale numbers behind.
    renumber(points, n);
    int32_t given;
    if (n == 0) {
        points[0] = point;
        points[0].flags |= PF_FIRST;
        given = 0;
    } else if (!(point.XY.x < points[n - 1].XY.x)) {
        // A point at or beyond the last x becomes the new end and takes over the PF_LAST mark. An
        // equal x lands here too, so the newcomer follows the existing point.
        points[n - 1].flags &= static_cast<uint16_t>(~PF_LAST);
        points[n] = point;
        points[n].flags |= PF_LAST;
        given = n;
    } else {
        // The new point goes in before the last one, which keeps its mark and stays at the end.
        // Inserting x 3 into 0, 5, 10 gives 0, 5, 3, 10 with `given` 2; the sort makes it 0, 3, 5,
        // 10 and the search below returns 1.
        points[n] = points[n - 1];
        points[n].indexUnsorted = static_cast<uint16_t>(n);
        points[n - 1] = point;
        given = n - 1;
    }
    points[given].indexUnsorted = static_cast<uint16_t>(given);
    numPoints = n + 1;
    stableSortByX(points, numPoints);
    int32_t found = -1;
    for (int32_t i = 0; i < numPoints; ++i) {
        // The sort moves whole records, so the number still identifies the new point after its
        // position has changed. The numbers are set back to the positions only after this search.
        if (points[i].indexUnsorted == given) {
            found = i;
            break;
        }
    }
    renumber(points, numPoints);
    return found;
}

// An index out of range is ignored. The points moved down keep their numbers, so removing the
// second of four leaves 0, 2, 3 until they are numbered again.
void Array::removePoint(int32_t index) {
    const int32_t n = pointsInUse();
    if (index < 0 || index >= n) return;
    for (int32_t i = index; i + 1 < n; ++i) points[i] = points[i + 1];
    numPoints = n - 1;
}

// The modes differ in when points are numbered. Mode 0 numbers before sorting, so each point
// afterwards tells where it stood; mode 1 numbers afterwards, so numbers equal positions, and it
// alone returns the count. Mode 3 reports the first number that differs from its position and
// sorts anyway; other modes sort and keep the numbers.
int32_t Array::sortByX(int32_t mode) {
    const int32_t n = pointsInUse();
    switch (mode) {
        case 0:
            renumber(points, n);
            stableSortByX(points, n);
            return 0;
        case 1:
            stableSortByX(points, n);
            renumber(points, n);
            return n;
        case 3:
            for (int32_t i = 0; i < n; ++i) {
                if (points[i].indexUnsorted != i) {
                    OX_STD::print("UNO SPline Points[ i ].getIndexUnsorted() != i");
                    OX_STD::printBacktrace();
                    break;
                }
            }
            stableSortByX(points, n);
            return 0;
        default:
            stableSortByX(points, n);
            return 0;
    }
}

// Needs a point at i + 1, so i may be at most the number of points minus 2; nothing is checked
// here. Both handles are fractions of the same box, from a to b.
BezierSegment Array::segment(int32_t i) const {
    const Point& a = points[i];
    const Point& b = points[i + 1];
    return {a.XY, handleToAbsolute(a.XY, b.XY, a.OV), handleToAbsolute(a.XY, b.XY, b.IV), b.XY};
}

float Array::segmentValueAt(int32_t i, float x) const {
    // The negative start makes the solver choose its own first guess.
    const BezierSegment s = segment(i);
    const double t = solveBezierT(s, nullptr, nullptr, x, -1.0, 1e-10);
    const double u = 1.0 - t;
    return static_cast<float>(u * u * u * s.P0.y + 3.0 * t * u * u * s.P1.y + 3.0 * t * t * u * s.P2.y +
                              t * t * t * s.P3.y);
}

// `upper` matters only where x falls exactly on a point. With points (5, 0.2) and (5, 0.8), x 5
// gives 0.8 for upper and 0.2 for lower. Outside the curve, or with fewer than two points, the
// start values come back: 0 for upper, 1 for lower.
float Array::evaluate(bool upper, float x) const {
    float hi = 0.0f;
    float lo = 1.0f;
    const int32_t n = pointsInUse();
    for (int32_t i = n - 2; i >= 0; --i) {
        const float x0 = points[i].XY.x;
        const float x1 = points[i + 1].XY.x;
        // Strictly inside a segment the curve has one value, so the search ends here. Hits on an
        // end go on, since neighbouring segments may hold more points with this x.
        if (x0 < x && x < x1) return segmentValueAt(i, x);
        if (x0 == x) {
            hi = std::fmax(hi, points[i].XY.y);
            lo = std::fmin(lo, points[i].XY.y);
        }
        if (x1 == x) {
            hi = std::fmax(hi, points[i + 1].XY.y);
            lo = std::fmin(lo, points[i + 1].XY.y);
        } else if (x > x1) {
            // The walk goes from right to left, so in sorted points the remaining segments end
            // even further left of x.
            break;
        }
    }
    return upper ? hi : lo;
}

namespace {

// Fraction of a box side; a zero side gives 0.5.
inline float ratioOrHalf(float value, float side) { return side == 0.0f ? 0.5f : value / side; }

inline float length(Float2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

inline Float2 scaledTo(Float2 v, float len) {
    const float l = length(v);
    // A zero or NaN length returns the vector unchanged instead of dividing by it. Otherwise {3,
    // 4} scaled to 0.5 gives {0.3, 0.4}.
    if (!(l > 0.0f)) return v;
    return {v.x * len / l, v.y * len / l};
}

}  // namespace

// Sets both handles of a point along the line from its previous to its next neighbour; `t` is the
// handle length as a fraction of the box. Only this point's handles change.
void Array::smoothPointHandles(int32_t index, float t) {
    const int32_t n = pointsInUse();
    if (n < 2 || index < 0 || index >= n) return;
    Point& p = points[index];
    const bool isFirst = index == 0;
    const bool isLast = index == n - 1;
    // In an envelope the curve leaves the first point vertically and reaches the last one level,
    // whatever the neighbours are.
    if ((options & OPT_ENVELOPE) != 0) {
        if (isFirst) {
            p.OV = {0.0f, t};
            return;
        }
        if (isLast) {
            p.IV = {1.0f - t, 1.0f};
            return;
        }
    }
    int32_t prev = (index - 1 + n) % n;
    int32_t next = (index + 1) % n;
    const bool endTwins = points[0].XY.y == points[n - 1].XY.y;
    // Ends of equal height are treated as one point of a closed curve, so the neighbour across the
    // seam is the one beyond the twin. With five points the first looks back to index 3 and the
    // last looks ahead to index 1.
    if (endTwins && isFirst && n > 2) prev = n - 2;
    if (endTwins && isLast && n > 2) next = 1;
    const Float2 pp = points[prev].XY;
    const Float2 np = points[next].XY;
    const float dy1 = p.XY.y - pp.y;
    const float dy2 = np.y - p.XY.y;
    // At a peak, a valley or beside a neighbour of equal height both handles are level, which
    // keeps the curve from overshooting there. An in-handle y of 1 is the height of the point
    // itself, the far corner of its box.
    if (dy1 * dy2 <= 0.0f) {
        p.OV = {t, 0.0f};
        p.IV = {1.0f - t, 1.0f};
        return;
    }
    float xprev = pp.x;
    float xnext = np.x;
    // The neighbour taken across the seam lies at the other end of the x axis, so its distance is
    // mirrored from the real one: a first point at x 0 with the next at 2 gets a previous x of -2.
    if (isFirst) xprev = 2.0f * p.XY.x - np.x;
    if (isLast) xnext = 2.0f * p.XY.x - pp.x;
    const Float2 D = {xnext - xprev, np.y - pp.y};
    const Float2 Lb = {p.XY.x - xprev, p.XY.y - pp.y};
    const Float2 Rb = {xnext - p.XY.x, np.y - p.XY.y};
    // Dividing by the box sides turns the direction D into fractions of each box, so both handles
    // keep one slope although the boxes differ. For (0, 0), (1, 1), (3, 2), D is (3, 2) and the
    // right box (2, 1), giving b = (1.5, 2). With t 0.5 that becomes (0.3, 0.4), an offset of
    // (0.6, 0.4) with D's slope of 2/3.
    const Float2 a = {ratioOrHalf(D.x, Lb.x), ratioOrHalf(D.y, Lb.y)};
    const Float2 b = {ratioOrHalf(D.x, Rb.x), ratioOrHalf(D.y, Rb.y)};
    const Float2 an = scaledTo(a, t);
    const Float2 bn = scaledTo(b, t);
    // An in-handle is measured from the start of its box, so the vector pointing back from the
    // point is subtracted from 1.
    p.IV = {1.0f - an.x, 1.0f - an.y};
    p.OV = bn;
}

// Smooths selected points. When just one neighbour is selected, only the handle on that side
// moves, so the curve towards the unselected neighbour stays as it is. The loop reads positions
// and the point's own handles only, so points do not influence each other.
void Array::smoothSelectedHandles(float t) {
    const int32_t n = pointsInUse();
    if (n < 2) return;
    const bool endTwins = points[0].XY.y == points[n - 1].XY.y;
    for (int32_t i = 0; i < n; ++i) {
        if ((points[i].flags & PF_SELECTED) == 0) continue;
        int32_t prev = (i - 1 + n) % n;
        int32_t next = (i + 1) % n;
        if (endTwins && i == 0 && n > 2) prev = n - 2;
        if (endTwins && i == n - 1 && n > 2) next = 1;
        const bool leftSelected = (points[prev].flags & PF_SELECTED) != 0;
        const bool rightSelected = (points[next].flags & PF_SELECTED) != 0;
        // With two points both neighbours are the same one, so this branch is taken.
        if (leftSelected == rightSelected) {
            smoothPointHandles(i, t);
            continue;
        }
        Point& p = points[i];
        const Float2 pp = points[prev].XY;
        const Float2 np = points[next].XY;
        const bool extremum = (p.XY.y - pp.y) * (np.y - p.XY.y) <= 0.0f;
        const Float2 e = {np.x - p.XY.x, np.y - p.XY.y};
        const Float2 g = {p.XY.x - pp.x, p.XY.y - pp.y};
        if (leftSelected) {
            // Only the in-handle moves: opposite the existing out-handle.
            if (extremum) {
                p.IV = {1.0f - t, 1.0f};
                continue;
            }
            const Float2 h = p.OV;
            // h * e is the out-handle's offset in absolute units; taken back from the point and
            // divided by the left box, it gives the mirrored in-handle. With g (2, 1), e (1, 1)
            // and h (0.5, 0.5), q is (0.75, 0.5).
            const Float2 q = {ratioOrHalf(g.x - h.x * e.x, g.x), ratioOrHalf(g.y - h.y * e.y, g.y)};
            const Float2 o = scaledTo({1.0f - q.x, 1.0f - q.y}, t);
            p.IV = {1.0f - o.x, 1.0f - o.y};
        } else {
            // Only the out-handle moves: it continues the in-handle's direction.
            if (extremum) {
                p.OV = {t, 0.0f};
                continue;
            }
            const Float2 h = p.IV;
            // g - g * h is the way from the in-handle to the point, here converted into fractions
            // of the right box. With g (2, 1), h (0.5, 0.5) and e (4, 1) the direction is (0.25,
            // 0.5) before scaling.
            const Float2 o = {ratioOrHalf(g.x - g.x * h.x, e.x), ratioOrHalf(g.y - g.y * h.y, e.y)};
            p.OV = scaledTo(o, t);
        }
    }
}

namespace {

inline double cubicX(const BezierSegment& s, double t) {
    const double u = 1.0 - t;
    return u * u * u * s.P0.x + 3.0 * t * u * u * s.P1.x + 3.0 * t * t * u * s.P2.x + t * t * t * s.P3.x;
}

inline double cubicXDerivative(const BezierSegment& s, double t) {
    const double u = 1.0 - t;
    return -3.0 * s.P0.x * u * u + 3.0 * s.P1.x * (1.0 - 4.0 * t + 3.0 * t * t) +
           3.0 * s.P2.x * (2.0 * t - 3.0 * t * t) + 3.0 * s.P3.x * t * t;
}

}  // namespace

// Newton's method for the t at which the segment reaches x. At the exact ends it returns at once
// and leaves `derivative` and `steps` unwritten, so callers that read them should set them
// beforehand.
double solveBezierT(const BezierSegment& s, double* derivative, int32_t* steps, double x, double tStart,
                    double tolerance) {
    if (x == s.P0.x) return 0.0;
    if (x == s.P3.x) return 1.0;
    // Without a positive start the guess is x's share of the width: x 3 in a segment from 0 to 10
    // starts at 0.3.
    double t = tStart > 0.0 ? tStart : (x - s.P0.x) / (static_cast<double>(s.P3.x) - s.P0.x);
    if (!std::isfinite(t)) t = 0.5;  // a segment without x extent
    int32_t k = 1;
    double d = 0.0;
    for (;;) {
        const double r = cubicX(s, t) - x;
        d = cubicXDerivative(s, t);
        if (std::fabs(r) < tolerance) break;
        ++k;
        t = t - r / d;
        // A step out of 0..1 restarts near that end rather than on it. This also catches the
        // infinite step that a zero derivative produces.
        if (t < 0.0) t = static_cast<double>(0.1f);
        if (t > 1.0) t = static_cast<double>(0.9f);
        // Ends after at most 100 updates and returns the last t even if the tolerance was not met;
        // the derivative then belongs to the t before that update.
        if (k >= 101) break;
    }
    if (derivative) *derivative = d;
    if (steps) *steps = k;
    return t;
}

// Same iteration as solveBezierT, but it returns the point itself. The x it returns is computed
// from t, so it can differ from the requested one by rounding.
Float2 bezierValueAt(const BezierSegment& s, float x) {
    double t;
    if (x == s.P0.x) {
        t = 0.0;
    } else if (x == s.P3.x) {
        t = 1.0;
    } else if (s.P3.x == s.P0.x) {
        t = 0.5;  // no x extent: no parameter belongs to x
    } else {
        t = (static_cast<double>(x) - s.P0.x) / (static_cast<double>(s.P3.x) - s.P0.x);
        for (int i = 0; i < 100; ++i) {
            const double F = cubicX(s, t) - x;
            if (std::fabs(F) < 1e-10) break;
            t = t - F / cubicXDerivative(s, t);
            if (t < 0.0) t = static_cast<double>(0.1f);
            if (t > 1.0) t = static_cast<double>(0.9f);
        }
    }
    // t is solved in double, while the weights are narrowed to float before the sum, so results
    // can differ in the last bits from segmentValueAt, which sums in double.
    const float tf = static_cast<float>(t);
    const float uf = static_cast<float>(1.0 - t);
    const float t3 = static_cast<float>(t * t * t);
    const float t2 = static_cast<float>(t * t);
    const float u2 = static_cast<float>((1.0 - t) * (1.0 - t));
    const float u3 = static_cast<float>((1.0 - t) * (1.0 - t) * (1.0 - t));
    const float w1 = 3.0f * tf * u2;
    const float w2 = 3.0f * t2 * uf;
    return {u3 * s.P0.x + w1 * s.P1.x + w2 * s.P2.x + t3 * s.P3.x,
            u3 * s.P0.y + w1 * s.P1.y + w2 * s.P2.y + t3 * s.P3.y};
}

// Afterwards P1 and P2 hold box fractions instead of positions, so the segment no longer suits the
// functions here that expect absolute control points.
void toRelativeHandles(BezierSegment& s, bool clamp) {
    Float2 a = absoluteToHandle(s.P0, s.P3, s.P1);
    Float2 b = absoluteToHandle(s.P0, s.P3, s.P2);
    if (clamp) {
        // With x fractions inside 0..1 the segment cannot run backwards in x. fmax drops a NaN
        // operand, so a NaN fraction becomes 0.
        a = {std::fmin(1.0f, std::fmax(0.0f, a.x)), std::fmin(1.0f, std::fmax(0.0f, a.y))};
        b = {std::fmin(1.0f, std::fmax(0.0f, b.x)), std::fmin(1.0f, std::fmax(0.0f, b.y))};
    }
    s.P1 = a;
    s.P2 = b;
}

namespace {

Float2 pointAt(const BezierSegment& s, float t) {
    const float u = 1.0f - t;
    const float w0 = u * u * u, w1 = 3.0f * t * u * u, w2 = 3.0f * t * t * u, w3 = t * t * t;
    return {w0 * s.P0.x + w1 * s.P1.x + w2 * s.P2.x + w3 * s.P3.x,
            w0 * s.P0.y + w1 * s.P1.y + w2 * s.P2.y + w3 * s.P3.y};
}

inline float distance(Float2 a, Float2 b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

}  // namespace

float nearestPointOnSegment(const BezierSegment& s, float* distanceOut, Float2 point) {
    float best = 1000.0f;
    float t = 0.0f;
    // Coarse pass over the inner samples 1/99 to 98/99; the two ends are compared separately
    // below.
    for (int k = 1; k <= 98; ++k) {
        const float tk = static_cast<float>(k) / 99.0f;
        const float d = distance(pointAt(s, tk), point);
        if (d < best) {
            best = d;
            t = tk;
        }
    }
    // Refines the best sample by halving the step 20 times and moving to a side only if it is
    // closer. All steps together stay below 1/99, so t remains between the neighbouring samples.
    float h = 1.0f / 99.0f;
    for (int i = 0; i < 20; ++i) {
        h *= 0.5f;
        const float dl = distance(pointAt(s, t - h), point);
        if (dl < best) {
            best = dl;
            t -= h;
            continue;
        }
        const float dr = distance(pointAt(s, t + h), point);
        if (dr < best) {
            best = dr;
            t += h;
        }
    }
    const float d0 = distance(s.P0, point);
    if (d0 < best) t = 0.0f;
    const float d3 = distance(s.P3, point);
    // `best` does not include the start's distance, so the end point has to beat both. On a tie
    // between the two ends the start wins.
    if (d3 < std::fmin(best, d0)) t = 1.0f;
    if (distanceOut) *distanceOut = std::fmin(best, std::fmin(d0, d3));
    return t;
}

}  // namespace UnoSpline
