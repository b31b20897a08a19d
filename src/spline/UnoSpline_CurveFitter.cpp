/*
 * Fits or resamples a cubic Bezier curve from the points in samples, which must be set before
 * either is called. fitSpline starts with two points and repeats one cycle: sampleError measures
 * each sample against the curve, the worst one becomes a curve point, and runApproximate tunes the
 * handles of the two segments that meet there. The tuning works on a thinned subset of the
 * samples, so its cost per segment stays bounded. The segment last looked up is kept between
 * sampleError calls and goes stale once a handle or point changes. The resampling functions bypass
 * that cycle and rebuild result from the samples directly.
 */
#include "spline/UnoSpline_CurveFitter.h"

#include <algorithm>
#include <cmath>

#include "OrvexFrame/files/OX_PathGeometry.h"
#include "OrvexFrame/std/OX_STD.h"

namespace UnoSpline {

void CurveFitter::simplifyPath(const std::vector<Float2>& points) {
    samples = points;
    OX_STD::print("simplifyPath %d -> %d", static_cast<int>(points.size()), static_cast<int>(samples.size()));
}

// Takes the first pair of points whose closed x range holds x, so an x exactly on a joint belongs
// to the segment on its left. Returns false with the cached segment untouched when there are fewer
// than two points or x lies outside the curve.
bool CurveFitter::findSegmentAt(float x) {
    const int32_t n = result.numPoints;
    if (n < 2) return false;
    int32_t i = -1;
    for (int32_t k = 0; k + 1 < n; ++k) {
        if (result.points[k].XY.x <= x && x <= result.points[k + 1].XY.x) {
            i = k;
            break;
        }
    }
    if (i < 0) return false;
    // Points stacked at x are skipped up to the last one. With points at x 0, 1, 1, 2 and x = 1
    // this gives i = 0 and j = 2, so segmentRight is not necessarily segmentLeft + 1.
    int32_t j = i + 1;
    while (j + 1 < n && result.points[j + 1].XY.x == x) ++j;
    segmentLeft = i;
    segmentRight = j;
    const Float2 p0 = result.points[i].XY;
    const Float2 p3 = result.points[j].XY;
    segment = {p0, handleToAbsolute(p0, p3, result.points[i].OV), handleToAbsolute(p0, p3, result.points[j].IV), p3};
    return true;
}

float CurveFitter::sampleError(Float2 s) {
    // The test is strict, so a sample on either end of the cached segment is looked up again and
    // gets the left segment of the joint. While the cache hits, segmentLeft still names the
    // segment measured, which fitSpline relies on.
    if (!(segment.P0.x < s.x && s.x < segment.P3.x)) {
        if (!findSegmentAt(s.x)) {
            OX_STD::print("Oi, no spline for this!");
            // Zero keeps a sample that no segment covers from being chosen as the worst, because
            // the scan in fitSpline accepts only errors above zero.
            return 0.0f;
        }
    }
    if (nearestMode) {
        float d = 0.0f;
        nearestPointOnSegment(segment, &d, s);
        return d;
    }
    // A vertical segment has no single y at its x, so the miss is how far the sample lies above or
    // below its y span, and zero within it.
    if (segment.P0.x == segment.P3.x) {
        const float lo = std::fmin(segment.P0.y, segment.P3.y);
        const float hi = std::fmax(segment.P0.y, segment.P3.y);
        if (s.y < lo) return lo - s.y;
        if (s.y > hi) return s.y - hi;
        return 0.0f;
    }
    return std::fabs(bezierValueAt(segment, s.x).y - s.y);
}

std::vector<Float2> CurveFitter::getSampleSubset(int32_t limit, float x0, float x1) const {
    const int32_t n = static_cast<int32_t>(samples.size());
    std::vector<Float2> subset;
    if (n == 0) return subset;
    int32_t start = 0;
    // start becomes the last sample at or left of x0, held to n - 2 so that one sample follows it.
    // For samples at x 0, 1, 2, 3, 4 and the range 1.5 to 3, start is 1 and end is 3, so the
    // subset can begin one sample before the range.
    if (n >= 2 && !(samples[0].x > x0)) {
        while (start + 1 <= n - 2 && samples[start + 1].x <= x0) ++start;
    }
    int32_t end = n - 1;
    for (int32_t j = start + 1; j < n; ++j) {
        if (samples[j].x > x1) {
            end = j - 1;
            break;
        }
    }
    OX_STD::print("getSampleSubset %d -> %d, %f - %f -> %d - %d", n, limit, double(x0), double(x1), start, end);
    if (end - start < limit) return std::vector<Float2>(samples.begin() + start, samples.begin() + end + 1);

    // Too many samples: begin with the two outer ones and add, pass by pass, the sample farthest
    // from the polyline through those already kept. The two ends count towards the limit, hence
    // pass + 2. A stop request returns the selection made so far.
    subset.push_back(samples[start]);
    subset.push_back(samples[end]);
    const auto byX = [](const Float2& a, const Float2& b) { return a.x < b.x; };
    for (int32_t pass = 0; pass + 2 < limit && !stopped(); ++pass) {
        float bestDistance = 0.0f;
        int32_t best = -1;
        for (int32_t k = start; k < end; ++k) {
            const Float2 s = samples[k];
            // The first pair whose right entry lies at or beyond the sample.
            auto right = std::lower_bound(subset.begin() + 1, subset.end(), s,
                                          [](const Float2& e, const Float2& v) { return e.x < v.x; });
            // The search begins at the second entry, so right - 1 exists whenever right is
            // dereferenced.
            if (right == subset.end()) continue;
            const float d = pathDistanceToSegment(s, *(right - 1), *right);
            if (d > bestDistance) {
                bestDistance = d;
                best = k;
            }
        }
        if (best < 0) continue;
        // Inserting by x keeps the subset sorted, which the lower_bound above needs in the next
        // pass.
        subset.insert(std::upper_bound(subset.begin(), subset.end(), samples[best], byX), samples[best]);
    }
    return subset;
}

namespace {

// Five candidates around a handle: the four diagonal steps (kept in 0..1)
// and the handle itself.
void knotCandidates(Float2 h, float s, Float2 out[5]) {
    // Handle x values within 0..1 keep the cubic from turning back in x, so it has one y for each
    // x. A handle (0.5, 0.5) with step 0.25 gives the corners (0.25, 0.25) to (0.75, 0.75); the
    // handle itself is passed on unclamped.
    const auto clamp01 = [](float v) { return std::fmin(1.0f, std::fmax(0.0f, v)); };
    out[0] = {clamp01(h.x - s), clamp01(h.y - s)};
    out[1] = {clamp01(h.x - s), clamp01(h.y + s)};
    out[2] = {clamp01(h.x + s), clamp01(h.y - s)};
    out[3] = {clamp01(h.x + s), clamp01(h.y + s)};
    out[4] = h;
}

// Root mean square of the vertical misses of the segment P0..P3 with the
// handle pair (a from the left point, b from the right point).
float pairError(Float2 p0, Float2 p3, Float2 a, Float2 b, const std::vector<Float2>& subset) {
    // Handles are fractions of the span between the end points, with b measured backwards from the
    // right one. From (0, 0) to (2, 4), a = b = (0.5, 0.25) puts the control points at (1, 1) and
    // (1, 3).
    const Float2 d = {p3.x - p0.x, p3.y - p0.y};
    const BezierSegment seg{p0, {p0.x + a.x * d.x, p0.y + a.y * d.y}, {p3.x - b.x * d.x, p3.y - b.y * d.y}, p3};
    double sum = 0.0;
    int32_t count = 0;
    for (const Float2& s : subset) {
        // The subset may start with a sample left of the segment, which must not count towards its
        // error.
        if (!(p0.x <= s.x && s.x <= p3.x)) continue;
        const double miss = static_cast<double>(s.y) - bezierValueAt(seg, s.x).y;
        sum += miss * miss;
        ++count;
    }
    return count == 0 ? 0.0f : static_cast<float>(std::sqrt(sum / count));
}

}  // namespace

// Tries all 25 pairs of left and right candidates and stores the best in the two points. A
// negative previousError means the current handles have not been measured yet. When no pair is
// strictly better, previousError comes back unchanged, and runApproximate reads that equality as
// the sign to shrink the step.
float CurveFitter::optimizeKnots(int32_t left, int32_t right, const std::vector<Float2>& subset, float step,
                                 float previousError) {
    Point& L = result.points[left];
    Point& R = result.points[right];
    const Float2 p0 = L.XY;
    const Float2 p3 = R.XY;
    float best = previousError;
    if (previousError < 0.0f) best = pairError(p0, p3, L.OV, {1.0f - R.IV.x, 1.0f - R.IV.y}, subset);
    // The candidates are fixed before the loops, so storing a better pair in L and R does not
    // shift the pairs still to be tried.
    Float2 A[5], B[5];
    knotCandidates(L.OV, step, A);
    knotCandidates({1.0f - R.IV.x, 1.0f - R.IV.y}, step, B);
    for (const Float2& a : A) {
        for (const Float2& b : B) {
            const float e = pairError(p0, p3, a, b, subset);
            if (e < best) {
                L.OV = a;
                R.IV = {1.0f - b.x, 1.0f - b.y};
                best = e;
            }
        }
    }
    return best;
}

// Sets handles without using samples: each control point is the neighbour beyond its end mirrored
// through that end, so a neighbour at (0, 0) and an end at (1, 1) give (2, 2). The neighbour index
// wraps around, so an outer segment takes a point from the other end of the curve.
void CurveFitter::initialHandles(int32_t i) {
    const int32_t n = result.numPoints;
    if (n < 2 || i < 0 || i + 1 >= n) return;
    Point& L = result.points[i];
    Point& R = result.points[i + 1];
    const Float2 lp = result.points[(n + i - 1) % n].XY;
    const Float2 rn = result.points[(n + i + 2) % n].XY;
    BezierSegment s{L.XY, {2.0f * L.XY.x - lp.x, 2.0f * L.XY.y - lp.y},
                    {2.0f * R.XY.x - rn.x, 2.0f * R.XY.y - rn.y}, R.XY};
    toRelativeHandles(s, true);
    const auto shorten = [](Float2 v) {
        const float l = std::sqrt(v.x * v.x + v.y * v.y);
        // Limits the handle to length 0.5 and keeps its direction: (0.6, 0.8) becomes (0.3, 0.4).
        // A zero handle passes unchanged, so nothing is divided by zero.
        return l > 0.5f ? Float2{v.x * 0.5f / l, v.y * 0.5f / l} : v;
    };
    L.OV = shorten(s.P1);
    const Float2 b = shorten({1.0f - s.P2.x, 1.0f - s.P2.y});
    R.IV = {1.0f - b.x, 1.0f - b.y};
}

float CurveFitter::runApproximate(int32_t i, float tolerance) {
    if (i < 0 || i + 1 >= result.numPoints) return 0.0f;
    const std::vector<Float2> subset =
        getSampleSubset(maxSubset, result.points[i].XY.x, result.points[i + 1].XY.x);
    // Two samples or fewer say too little about the shape between the end points to search on, so
    // the handles come from the neighbouring points instead.
    if (subset.size() < 3) {
        OX_STD::print("runApproximate %d has only %d subsamples", i, static_cast<int>(subset.size()));
        initialHandles(i);
        return 0.0f;
    }
    if (maxIterations <= 0) return -1.0f;
    float step = 0.25f;
    // No error is negative, so -1 makes optimizeKnots measure the starting handles and cannot
    // equal the first result.
    float previous = -1.0f;
    float e = 0.0f;
    for (int32_t k = 0; k < maxIterations && !stopped(); ++k) {
        e = optimizeKnots(i, i + 1, subset, step, previous);
        if (e == previous) {
            // The step shrinks only after a round without gain: 0.25, 0.1667, 0.1111 and so on. A
            // round that improved repeats with the same step.
            step = step * (2.0f / 3.0f);
            if (step < 1e-14f) return e;
        }
        if (tolerance > e) return e;
        previous = e;
    }
    return e;
}

// Smooths the handles at both ends of each segment that has at most threshold samples. The
// selection flags serve as its working marks, so any earlier selection is lost and no point is
// selected afterwards. On a closed shape the first and last points are marked together.
void CurveFitter::smoothSparseSegments(int32_t threshold) {
    const uint16_t selection = PF_SELECTED | PF_SEGMENT_SELECTED;
    const int32_t n = result.numPoints;
    for (int32_t i = 0; i < n; ++i) result.points[i].flags &= static_cast<uint16_t>(~selection);
    const bool closed = (result.options & (OPT_CLOSE_SHAPE_LEFT | OPT_CLOSE_SHAPE_RIGHT)) != 0;
    const auto select = [&](int32_t k) {
        result.points[k].flags |= PF_SELECTED;
        if (closed && k == 0) result.points[n - 1].flags |= PF_SELECTED;
        if (closed && k == n - 1) result.points[0].flags |= PF_SELECTED;
    };
    for (int32_t i = 0; i + 1 < n; ++i) {
        const auto subset = getSampleSubset(2048, result.points[i].XY.x, result.points[i + 1].XY.x);
        if (static_cast<int32_t>(subset.size()) <= threshold) {
            select(i);
            select(i + 1);
        }
    }
    result.smoothSelectedHandles(0.5f);
    for (int32_t i = 0; i < n; ++i) result.points[i].flags &= static_cast<uint16_t>(~selection);
}

void CurveFitter::fitSpline(int32_t targetPoints, float tolerance) {
    nearestMode = useNearestDistance;
    const int32_t n = static_cast<int32_t>(samples.size());
    if (n == 0) {
        result.numPoints = 0;
        return;
    }
    if (targetPoints == 0) targetPoints = std::max(2, n / 3);
    // The curve holds no more than its capacity.
    targetPoints = std::min(targetPoints, Array::kCapacity);
    // A result that already holds exactly two points is kept as the starting curve, handles
    // included; any other count restarts from the first and last sample.
    if (result.numPoints != 2) {
        for (int k = 0; k < 2; ++k) {
            Point& p = result.points[k];
            p.XY = k == 0 ? samples.front() : samples.back();
            p.IV = {0.5f, 0.5f};
            p.OV = {0.5f, 0.5f};
        }
        result.numPoints = 2;
    }
    runApproximate(0, tolerance);

    while (result.numPoints < targetPoints && !stopped()) {
        int32_t worst = -1;
        int32_t worstSegment = 0;
        float worstError = 0.0f;
        const auto scan = [&] {
            worst = -1;
            worstError = 0.0f;
            segment = BezierSegment{};  // the handles changed since the last scan
            for (int32_t k = 0; k < n; ++k) {
                const float e = sampleError(samples[k]);
                if (e > worstError) {
                    worstError = e;
                    worst = k;
                    worstSegment = segmentLeft;
                }
            }
        };
        scan();
        // On a slope the vertical miss can far exceed the distance to the curve. If the worst
        // sample lies between a lower and a higher neighbour, as in 0.2, 0.5, 0.9 (a * b = 0.12),
        // the scan is repeated by nearest distance, and that mode stays on for the rest of the
        // fit. At a peak the product is negative and nothing changes.
        if (worst >= 0 && worstError < 0.1f && !nearestMode && worst > 0 && worst + 1 < n) {
            const float a = samples[worst - 1].y - samples[worst].y;
            const float b = samples[worst].y - samples[worst + 1].y;
            if (a * b > 0.0f) {
                nearestMode = true;
                scan();
            }
        }
        // This exit keeps the handles as searched; the smoothing at the end runs only when the
        // loop ends by point count, stop request or a refused insertion.
        if (worst < 0 || tolerance >= worstError) return;
        Point p = Point::makeDefault();
        p.XY = samples[worst];
        p.MV = {0.0f, 0.0f};
        p.flags = 0;
        const int32_t placed = result.insertPoint(p, worstSegment);
        if (placed < 1) break;  // the curve is full
        // The new point sits at g + 1 and splits the old segment. Handles of 0.5 put both control
        // points at the middle of the chord, so each half starts as a straight line instead of
        // with handles tuned for the longer segment.
        const int32_t g = placed - 1;
        result.points[g].OV = {0.5f, 0.5f};
        result.points[g + 1].IV = {0.5f, 0.5f};
        result.points[g + 1].OV = {0.5f, 0.5f};
        if (g + 2 < result.numPoints) result.points[g + 2].IV = {0.5f, 0.5f};
        runApproximate(g, tolerance);
        runApproximate(g + 1, tolerance);
    }
    smoothSparseSegments(3);
}

namespace {

// A point of a resampled result: position only, everything else fixed.
Point resampledPoint(Float2 xy, Float2 in) {
    Point p = Point::makeDefault();
    p.XY = xy;
    p.IV = in;
    return p;
}

// Rounds of the growing tolerance: 1.5^200 passes any distance a finite
// sample list has, so only lists with non-finite samples get this far.
constexpr int kMaxToleranceRounds = 200;

}  // namespace

void CurveFitter::resampleEvenly(int32_t pointCount, float tolerance) {
    result.numPoints = 0;
    pointCount = std::max(pointCount, 2);
    const size_t n = samples.size();
    if (n == 0) return;
    if (!resampleByArcLength) {
        std::vector<Float2> kept = samples;
        if (kept.size() >= 3) {
            // Unbounded: a pass that stopped measuring would keep too many
            // points, and the growing tolerance would then jump past every
            // count between that and the two end points.
            float t = std::max(tolerance, 1e-7f);
            simplifyPolyline(kept, 0, t, false);
            for (int round = 0; kept.size() > size_t(pointCount); ++round) {
                if (round == kMaxToleranceRounds) {
                    OX_STD::print("resampleEvenly: %d points left after %d rounds", int(kept.size()), round);
                    break;
                }
                // Each round thins the survivors of the previous one with a larger tolerance, such
                // as 0.01, 0.015, 0.0225, until the count fits.
                t *= 1.5f;
                simplifyPolyline(kept, 0, t, false);
            }
        }
        for (const Float2& p : kept) result.insertPoint(resampledPoint(p, {twoThirds(), twoThirds()}), -1);
        return;
    }

    double length = 0.0;
    for (size_t i = 1; i < n; ++i) {
        const Float2 d = samples[i] - samples[i - 1];
        length += std::sqrt(d.x * d.x + d.y * d.y);
    }
    result.insertPoint(resampledPoint(samples.front(), {0.0f, 0.0f}), -1);
    if (n == 1) return;
    OX_STD::print("Length = %.5f", length);
    // The two ends are included in pointCount, so 3 points over a length of 3 are 1.5 apart.
    const double step = length / double(pointCount - 1);
    OX_STD::print("singleDist = %.5f", step);
    double run = 0.0;
    // The bound leaves one place for the last sample, which is added after the loop at its exact
    // position rather than reached through rounded sums.
    for (size_t i = 1; i < n && result.numPoints < pointCount - 1; ++i) {
        const Float2 a = samples[i - 1], b = samples[i];
        const Float2 d = b - a;
        const double dist = std::sqrt(d.x * d.x + d.y * d.y);
        if (run + dist > step) {
            OX_STD::print("point after %.5f", run);
            run = run + dist - step;
            const float f = float(1.0 - run / dist);
            result.insertPoint(resampledPoint(a + d * f, {0.0f, 0.0f}), -1);
        } else {
            run += dist;
        }
    }
    result.insertPoint(resampledPoint(samples.back(), {0.0f, 0.0f}), -1);
}

void CurveFitter::resampleAndSmooth(int32_t pointCount, float tolerance) {
    resampleEvenly(pointCount, tolerance);
    for (int32_t i = 0; i < result.numPoints; ++i) result.smoothPointHandles(i, 0.5f);
}

}  // namespace UnoSpline
