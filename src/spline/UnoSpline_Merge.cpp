// Putting one curve into another over an x range: the paint tool, pasting
// into a selection, guide combination and the transform tools build on it.
#include "spline/UnoSpline_Array.h"

namespace UnoSpline {

namespace {

inline void deselect(Point& p) { p.flags &= static_cast<uint16_t>(~(PF_SELECTED | PF_SEGMENT_SELECTED)); }

void removeMarked(Array& a) {
    for (int32_t i = 0; i < a.pointsInUse();) {
        if (a.points[i].flags & PF_MARK) {
            a.removePoint(i);
        } else {
            ++i;
        }
    }
}

}  // namespace

void Array::cutOutRange(float a, float b) {
    const int32_t n = pointsInUse();
    if (n == 0) return;  // nothing to cut, nothing to insert on
    bool foundA = false, foundB = false;
    for (int32_t i = 0; i < n; ++i) {
        Point& p = points[i];
        p.flags &= static_cast<uint16_t>(~PF_MARK);
        const float x = p.XY.x;
        if (x == a && !foundA) {
            foundA = true;
        } else if (x == b) {
            // Of several points at b only the last stays.
            if (foundB && i > 0) points[i - 1].flags |= PF_MARK;
            foundB = true;
        } else if (a <= x && x <= b) {
            p.flags |= PF_MARK;
        }
    }
    if (!foundA) insertPointAtX(a);
    if (!foundB) insertPointAtX(b);
    removeMarked(*this);
}

void Array::mergeCurve(Array& source, bool removeInside) {
    const int32_t ns = source.pointsInUse();
    for (int32_t i = 0; i < ns; ++i) source.points[i].flags |= PF_SELECTED;
    if (ns == 0) return;
    if (pointsInUse() == 0) {
        // Nothing to merge into: the target becomes the source's points,
        // keeping its own settings.
        for (int32_t i = 0; i < ns; ++i) points[i] = source.points[i];
        numPoints = ns;
        sortByX(1);
        return;
    }
    const Float2 t0 = points[0].XY;
    const Float2 tN = points[pointsInUse() - 1].XY;
    const Float2 s0 = source.points[0].XY;
    const Float2 sN = source.points[ns - 1].XY;
    if (tN.x < s0.x || sN.x < t0.x) return;

    if (t0.x > s0.x) {
        // The target starts where the source starts; a full target has no
        // slot to grow into, so its first point moves instead.
        const int32_t n = pointsInUse();
        if (n < kCapacity) {
            for (int32_t i = n; i > 0; --i) points[i] = points[i - 1];
            numPoints = n + 1;
        }
        points[0].XY.x = s0.x;
    }

    int32_t g;
    if (removeInside) {
        cutOutRange(s0.x, sN.x);
        const int32_t n = pointsInUse();
        g = n - 1;
        for (int32_t i = 0; i < n; ++i) {
            if (points[i].XY.x > s0.x) {
                g = i - 1;
                break;
            }
        }
    } else {
        int32_t n = pointsInUse();
        for (int32_t i = 0; i < n; ++i) {
            Point& p = points[i];
            p.flags &= static_cast<uint16_t>(~PF_MARK);
            if (s0.x <= p.XY.x && p.XY.x <= sN.x) p.flags |= PF_MARK;
        }
        removeMarked(*this);
        n = pointsInUse();
        g = -1;
        for (int32_t i = 0; i < n; ++i)
            if (points[i].XY.x < s0.x) g = i;
    }

    const int32_t n = pointsInUse();
    const bool closed = (options & (OPT_CLOSE_SHAPE_LEFT | OPT_CLOSE_SHAPE_RIGHT)) != 0;
    const auto deselectWithTwin = [&](int32_t i) {
        if (i < 0 || i >= n) return;
        deselect(points[i]);
        if (closed && i == 0) deselect(points[n - 1]);
        if (closed && i == n - 1) deselect(points[0]);
    };
    deselectWithTwin(g);
    deselectWithTwin(g + 1);

    for (int32_t i = 0; i < ns; ++i) insertPoint(source.points[i], g + i);
    splitAtRange(t0.x, tN.x);
}

}  // namespace UnoSpline
