// The crossings of two curves: both are sampled a million times per unit of
// x, every change of side is refined by bisection.
//
// Sampling an envelope of span 128 that way is 256 million evaluations. Most
// of them cannot change anything: where both curves are single cubic pieces
// over a stretch of samples, the convex hulls of the two pieces bound their
// difference, and a stretch that lies clearly on one side is taken in one
// step. Only stretches near a crossing (or near a point of either curve)
// are sampled one by one, exactly as the plain loop would.
#include <algorithm>
#include <cmath>

#include "OrvexFrame/std/OX_STD.h"
#include "spline/UnoSpline_Array.h"

namespace UnoSpline {

namespace {

// One million samples per unit of x, over at most the widest span a curve
// has (an envelope's 128) with a little room.
constexpr double kMaxCrossingSteps = 129.0e6;
// Stretches this short are sampled one by one.
constexpr int64_t kDirectSamples = 64;

bool sortedByX(const Array& a) {
    for (int32_t i = 1; i < a.pointsInUse(); ++i)
        if (a.points[i].XY.x < a.points[i - 1].XY.x) return false;
    return true;
}

// Evaluates a curve at rising x with the answers of Array::evaluate,
// remembering the segment of the last call (on a curve sorted by x; any
// other curve goes through evaluate).
class RisingSampler {
public:
    RisingSampler(const Array& curve, bool upper) : a_(curve), upper_(upper), n_(curve.pointsInUse()) {
        sorted_ = sortedByX(curve);
    }

    float at(float x) {
        if (!sorted_ || n_ < 2 || std::isnan(x)) return a_.evaluate(upper_, x);
        if (x < lastX_) next_ = 0;
        lastX_ = x;
        while (next_ < n_ && a_.points[next_].XY.x < x) ++next_;  // the first point at or beyond x
        if (next_ == n_ || (next_ == 0 && a_.points[0].XY.x > x)) return upper_ ? 0.0f : 1.0f;
        if (a_.points[next_].XY.x == x) {
            float hi = 0.0f, lo = 1.0f;
            for (int32_t i = next_; i < n_ && a_.points[i].XY.x == x; ++i) {
                hi = std::fmax(hi, a_.points[i].XY.y);
                lo = std::fmin(lo, a_.points[i].XY.y);
            }
            return upper_ ? hi : lo;
        }
        return a_.segmentValueAt(next_ - 1, x);
    }

private:
    const Array& a_;
    bool upper_;
    int32_t n_;
    bool sorted_ = true;
    int32_t next_ = 0;
    float lastX_ = -INFINITY;
};

struct Range {
    bool known = false;
    double lo = 0, hi = 0;
};

// Bounds of what evaluate answers for every x in [x0, x1]: a constant
// outside the curve, the convex hull of one monotonic cubic piece inside a
// segment; unknown when the stretch touches a point or the piece may turn
// back in x.
Range valuesOver(const Array& a, bool sorted, bool upper, float x0, float x1) {
    const int32_t n = a.pointsInUse();
    Range r;
    if (!sorted || n < 2) return r;
    if (x0 > a.points[n - 1].XY.x || x1 < a.points[0].XY.x) {
        r.known = true;
        r.lo = r.hi = upper ? 0.0 : 1.0;
        return r;
    }
    const Point* right = std::upper_bound(a.points, a.points + n, x1,
                                          [](float x, const Point& p) { return x < p.XY.x; });
    const int32_t i = int32_t(right - a.points) - 1;  // the last point at or left of x1
    if (i < 0 || i + 1 >= n || !(a.points[i].XY.x < x0)) return r;
    const Point& L = a.points[i];
    const Point& R = a.points[i + 1];
    if (!(0.0f <= L.OV.x && L.OV.x <= R.IV.x && R.IV.x <= 1.0f)) return r;
    const BezierSegment s = a.segment(i);
    // Newton stops within 1e-10 in x; the widening covers that in t.
    const double t0 = std::max(0.0, solveBezierT(s, nullptr, nullptr, x0, -1.0, 1e-10) - 1e-4);
    const double t1 = std::min(1.0, solveBezierT(s, nullptr, nullptr, x1, -1.0, 1e-10) + 1e-4);
    // The y control values of the piece t0..t1 (two de Casteljau splits).
    double y[4] = {s.P0.y, s.P1.y, s.P2.y, s.P3.y};
    const auto splitRight = [&y](double t) {  // keeps the part from t to 1
        for (int level = 1; level < 4; ++level)
            for (int k = 0; k < 4 - level; ++k) y[k] = (1.0 - t) * y[k] + t * y[k + 1];
    };
    const auto splitLeft = [&y](double t) {  // keeps the part from 0 to t
        for (int level = 1; level < 4; ++level)
            for (int k = 3; k >= level; --k) y[k] = (1.0 - t) * y[k - 1] + t * y[k];
    };
    splitRight(t0);
    if (t0 < 1.0) splitLeft((t1 - t0) / (1.0 - t0));
    r.known = true;
    r.lo = std::min({y[0], y[1], y[2], y[3]});
    r.hi = std::max({y[0], y[1], y[2], y[3]});
    return r;
}

}  // namespace

std::vector<float> findCrossings(const Array& a, const Array& b, bool upper) {
    std::vector<float> crossings;
    if (a.pointsInUse() < 1 || b.pointsInUse() < 1) return crossings;
    const double start = std::fmax(a.points[0].XY.x, b.points[0].XY.x);
    const double end = std::fmax(a.points[a.pointsInUse() - 1].XY.x, b.points[b.pointsInUse() - 1].XY.x);
    const double steps = std::trunc((end - start) * 1000000.0);
    if (!(steps >= 2.0)) return crossings;  // NaN spans too
    if (steps > kMaxCrossingSteps) {
        OX_STD::print("ERROR: findCrossings: x span %f is wider than a curve's", end - start);
        return crossings;
    }
    const int64_t n = static_cast<int64_t>(steps);
    const double width = end - start;
    const auto sampleX = [&](int64_t k) { return start + double(k) * width / double(n); };

    const auto difference = [&](double x) { return a.evaluate(upper, float(x)) - b.evaluate(upper, float(x)); };
    // Halves the bracket around a change of side; `rising` crosses from below.
    const auto refine = [&](double lo, double hi, bool rising) {
        OX_STD::print("testing %.7f %.7f", lo, hi);
        double mid = lo;
        for (int k = 0; k < 100; ++k) {
            mid = (lo + hi) * 0.5;
            const float dm = difference(mid);
            OX_STD::print("center x %.12f y %.12f", mid, double(dm));
            if (dm == 0.0f || mid == lo || mid == hi) break;
            if ((dm < 0.0f) == rising) {
                lo = mid;
            } else {
                hi = mid;
            }
        }
        crossings.push_back(float(mid));
    };

    const bool aSorted = sortedByX(a), bSorted = sortedByX(b);
    RisingSampler sa(a, upper), sb(b, upper);
    const bool startsAbove = difference(start) > 0.0f;
    bool above = startsAbove;
    double lastAbove = start, lastBelow = start;
    const auto takeAbove = [&](double first, double last) {
        if (!above) {
            refine(lastBelow, first, true);
            above = true;
        }
        lastAbove = last;
    };
    const auto takeBelow = [&](double first, double last) {
        if (above) {
            refine(lastAbove, first, false);
            above = false;
        }
        lastBelow = last;
    };
    const auto sampleOneByOne = [&](int64_t k0, int64_t k1) {
        for (int64_t k = k0; k <= k1; ++k) {
            const double x = sampleX(k);
            const float d = sa.at(float(x)) - sb.at(float(x));
            if (d > 1e-10f) {
                takeAbove(x, x);
            } else if (d < -1e-9f) {
                takeBelow(x, x);
            }
        }
    };
    // Samples k0..k1 in order: a stretch both hulls put clearly on one side
    // is taken whole, any other is halved.
    const auto scan = [&](auto& self, int64_t k0, int64_t k1) -> void {
        if (k1 - k0 < kDirectSamples) {
            sampleOneByOne(k0, k1);
            return;
        }
        const float x0 = float(sampleX(k0)), x1 = float(sampleX(k1));
        const Range ra = valuesOver(a, aSorted, upper, x0, x1);
        const Range rb = valuesOver(b, bSorted, upper, x0, x1);
        if (ra.known && rb.known) {
            // Room for the single-precision rounding of evaluate.
            const double margin = 1e-5 * std::max({1.0, std::fabs(ra.lo), std::fabs(ra.hi), std::fabs(rb.lo),
                                                   std::fabs(rb.hi)});
            if (ra.lo - rb.hi > 1e-10 + margin) {
                takeAbove(sampleX(k0), sampleX(k1));
                return;
            }
            if (ra.hi - rb.lo < -1e-9 - margin) {
                takeBelow(sampleX(k0), sampleX(k1));
                return;
            }
        }
        const int64_t mid = k0 + (k1 - k0) / 2;
        self(self, k0, mid);
        self(self, mid + 1, k1);
    };
    scan(scan, 1, n - 1);

    OX_STD::print("number of crossings: %d, starts above? %d", int(crossings.size()), int(startsAbove));
    for (float c : crossings) OX_STD::print("%.7f", double(c));
    return crossings;
}

}  // namespace UnoSpline
