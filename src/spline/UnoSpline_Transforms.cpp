// Whole-curve and range transforms of the curve block: rescaling, scaling
// about a pivot, pasting into the selection, guide combination, span matching, inversion and mirroring; and the
// helper pair between handle fractions and absolute control points.
#include <cmath>

#include "OrvexFrame/std/OX_STD.h"
#include "spline/UnoSpline_Array.h"

namespace UnoSpline {

namespace {

inline float firstX(const Array& a) { return a.points[0].XY.x; }
// The count test keeps an empty curve from indexing slot -1: it reads points[0], as firstX does,
// so the two then give a span of 0.
inline float lastX(const Array& a) { return a.points[a.pointsInUse() > 0 ? a.pointsInUse() - 1 : 0].XY.x; }

}  // namespace

Float2 handleToAbsolute(Float2 from, Float2 to, Float2 fraction) {
    return {from.x + fraction.x * (to.x - from.x), from.y + fraction.y * (to.y - from.y)};
}

// Inverse of handleToAbsolute, axis by axis: from (0, 0) to (4, 2), the control (1, 2) gives
// (0.25, 1). On an axis without extent every fraction maps back to the same coordinate, so 0.5 is
// returned instead of dividing by zero.
Float2 absoluteToHandle(Float2 from, Float2 to, Float2 control) {
    const float bx = to.x - from.x, by = to.y - from.y;
    return {bx == 0.0f ? 0.5f : (control.x - from.x) / bx, by == 0.0f ? 0.5f : (control.y - from.y) / by};
}

// Start and span are read before anything is written, because the first and last points are
// themselves overwritten. Points at 2, 3 and 6 sent to 10..18 land on 10, 12 and 18. An invalid
// range, a single point or a zero span changes nothing.
void Array::rescaleRangeX(int32_t first, int32_t last, float newStartX, float newEndX) {
    const int32_t n = pointsInUse();
    if (first < 0 || last >= n || last < first) return;
    const float start = points[first].XY.x;
    const float span = points[last].XY.x - start;
    if (span == 0.0f) return;
    points[first].XY.x = newStartX;
    for (int32_t i = first + 1; i <= last; ++i) {
        float& x = points[i].XY.x;
        x = newStartX + (x - start) * (newEndX - newStartX) / span;
        OX_STD::print("%f", double(x));
    }
}

void Array::scaleFromPivot(int32_t first, int32_t last, float offset, float growth) {
    const int32_t n = pointsInUse();
    if (first < 0 || first >= n || last < 0 || last >= n) return;
    const float span = points[last].XY.x - points[first].XY.x;
    if (span == 0.0f) return;
    const float pivot = points[first].XY.x + offset;
    OX_STD::print("pivot: %f", double(pivot));
    if (last < first) return;
    // With offset 0 the first point stays and the last moves by growth: points at 2 and 6 with
    // growth 2 give 6 / 4 = 1.5 and end at 2 and 8.
    const float factor = (span - offset + growth) / span;
    for (int32_t i = first; i <= last; ++i) {
        float& x = points[i].XY.x;
        x = pivot + (x - pivot) * factor;
        OX_STD::print("%f", double(x));
    }
}

void Array::pasteIntoSelection(const Array& source, bool removeInside) {
    std::vector<int32_t> runs;
    const bool whole = getSelectedRanges(runs) || runs.empty();
    const int32_t ns = source.pointsInUse();
    if (whole) {
        const int32_t n = pointsInUse();
        // Both ends must be read before the assignment below, which overwrites the target's
        // points.
        const float startX = firstX(*this), endX = lastX(*this);
        const float newStartX = firstX(source), newEndX = lastX(source);
        OX_STD::print("startX %f endX %f newStartX %f newEndX %f", double(startX), double(endX), double(newStartX),
                      double(newEndX));
        *this = source;
        // A target of fewer than two points has no span to keep.
        if (n >= 2 && ns >= 1 && (startX != newStartX || endX != newEndX) && newEndX != newStartX) {
            for (int32_t i = 0; i < ns; ++i) {
                float& x = points[i].XY.x;
                x = startX + (x - newStartX) * (endX - startX) / (newEndX - newStartX);
                OX_STD::print("%f", double(x));
            }
            OX_STD::print("-> startX %f endX %f newStartX %f newEndX %f", double(firstX(*this)),
                          double(lastX(*this)), double(newStartX), double(newEndX));
        }
    } else {
        const int32_t n = pointsInUse();
        for (int32_t i = 0; i < n; ++i) points[i].flags &= static_cast<uint16_t>(~PF_MARK);
        // The runs' x ranges, taken before the first merge renumbers anything.
        std::vector<Float2> spans;
        // Runs are pairs of unsorted indices, so each end is looked up through indexUnsorted. A
        // pair with an end that is not found is dropped.
        for (size_t r = 0; r + 1 < runs.size(); r += 2) {
            int32_t a = -1, b = -1;
            for (int32_t i = 0; i < n; ++i) {
                if (points[i].indexUnsorted == runs[r]) a = i;
                if (points[i].indexUnsorted == runs[r + 1]) b = i;
            }
            if (a >= 0 && b >= 0) spans.push_back({points[a].XY.x, points[b].XY.x});
        }
        const float srcStart = firstX(source), srcSpan = lastX(source) - firstX(source);
        // Each run fits a fresh copy, since the fit rewrites x. A source over 0..1 pasted into
        // 0.2..0.6 puts its point at 0.25 on 0.3; a source without width lands entirely on the
        // run's start.
        for (const Float2 span : spans) {
            Array copy = source;
            for (int32_t i = 0; i < ns; ++i) {
                float& x = copy.points[i].XY.x;
                x = srcSpan == 0.0f ? span.x : span.x + (x - srcStart) * (span.y - span.x) / srcSpan;
                OX_STD::print("%f", double(x));
            }
            mergeCurve(copy, removeInside);
        }
    }
    mergeCoincidentPoints();
    sortByX(1);
}

// Mode 0 takes the lower of the two curves and any other mode the higher, one interval between
// crossings at a time. The guide is copied and matched to this curve's x span first, so the
// caller's guide stays as it is.
void Array::combineWithGuide(const Array& guide, int32_t mode) {
    if (pointsInUse() < 1 || guide.pointsInUse() < 1) return;
    Array g = guide;
    g.matchSpanX(*this);
    const bool upper = mode == 0;
    const std::vector<float> crossings = findCrossings(*this, g, upper);
    if (crossings.empty()) return;
    OX_STD::print("target x %f w %f", double(firstX(*this)), double(lastX(*this)));
    OX_STD::print("tmp_source x %f w %f", double(firstX(g)), double(lastX(g)));
    std::vector<float> bounds;
    for (float c : crossings) {
        OX_STD::print("crossing at %.7f", double(c));
        bounds.push_back(c);
    }
    if (lastX(*this) > bounds.back()) bounds.push_back(lastX(*this));
    float prev = firstX(*this);
    for (float c : bounds) {
        // The curves are expected to keep their order between neighbouring crossings, so one
        // sample in the middle decides the whole interval.
        const float mid = (prev + c) * 0.5f;
        // prev does not move here, so a repeated crossing, or one at the curve's start, adds no
        // empty interval.
        if (!(c > prev)) continue;
        const float mine = evaluate(upper, mid), theirs = g.evaluate(upper, mid);
        // On a tie mode 0 keeps this curve, while the other modes take the guide.
        const bool takeGuide = mode == 0 ? mine > theirs : mine <= theirs;
        if (takeGuide) {
            // The split is done on a copy because g is still needed whole for the later intervals.
            Array piece = g;
            piece.splitAtRange(prev, c);
            mergeCurve(piece, true);
            sortByX(1);
        }
        prev = c;
    }
}

void Array::matchSpanX(const Array& reference) {
    if (pointsInUse() < 1 || reference.pointsInUse() < 1) return;
    const float refFirst = firstX(reference), refSpan = lastX(reference) - refFirst;
    if (firstX(*this) == refFirst && lastX(*this) - firstX(*this) == refSpan) return;
    OX_Rect bounds;
    getBoundsInto(bounds);
    // Only x and width are replaced; y and height remain the curve's own bounds, so the target
    // rectangle differs horizontally only.
    bounds.x = refFirst;
    bounds.w = refSpan;
    fitToRect(bounds);
}

// Reflects about y = 0.5, so 0.2 becomes 0.8. IV and OV need no change: they are fractions of the
// box between two points, and inverting both points carries the controls along.
void Array::invertY() {
    int32_t first, end;
    activeRange(first, end);
    for (int32_t i = first; i < end; ++i) points[i].XY.y = 1.0f - points[i].XY.y;
}

void Array::mirrorX() {
    int32_t first, end;
    activeRange(first, end);
    const int32_t m = end - first;
    if (m < 1) return;
    Point copy[kCapacity];
    for (int32_t k = 0; k < m; ++k) copy[k] = points[first + k];
    const Float2 firstIV = copy[0].IV, lastOV = copy[m - 1].OV;
    // The loop below swaps and complements every handle. Complementing the two outer ones here
    // cancels that, so the range's first point keeps its own IV and its last point its own OV, and
    // the segments outside keep those handles.
    copy[0].IV = {1.0f - lastOV.x, 1.0f - lastOV.y};
    copy[m - 1].OV = {1.0f - firstIV.x, 1.0f - firstIV.y};
    // Mapping x to S - x keeps the range in place: points at 2, 3 and 6 give S = 8 and become 2, 5
    // and 6.
    const float S = copy[0].XY.x + copy[m - 1].XY.x;
    for (int32_t k = 0; k < m; ++k) {
        const Point& from = copy[m - 1 - k];
        Point& to = points[first + k];
        to.XY = {S - from.XY.x, from.XY.y};
        // Incoming and outgoing swap because the direction reverses, and a fraction f measured
        // from one end is 1 - f from the other.
        to.IV = {1.0f - from.OV.x, 1.0f - from.OV.y};
        to.OV = {1.0f - from.IV.x, 1.0f - from.IV.y};
        to.MV = from.MV;
        // Only the morph vector bit travels with the mirrored point; the other flags, selection
        // included, stay with the slot.
        to.flags = static_cast<uint16_t>((to.flags & ~PF_MORPH_VECTOR) | (from.flags & PF_MORPH_VECTOR));
    }
}

}  // namespace UnoSpline
