// Simplification of the selected part of a curve: close points merge, and a
// point goes when one cubic segment between its neighbours replaces its two
// segments within a tolerance. Only selected points are touched.
//
// The refit search is deterministic in the three points it looks at, and
// the passes ask for the same points again and again with growing
// tolerances; one simplification keeps the search results of unchanged
// point triples, so each triple is searched once.
#include <array>
#include <cmath>
#include <cstring>
#include <map>

#include "OrvexFrame/std/OX_STD.h"
#include "spline/UnoSpline_Array.h"

namespace UnoSpline {

namespace {

inline bool isSelected(const Point& p) { return (p.flags & PF_SELECTED) != 0; }

Float2 bezierPoint(Float2 P0, Float2 P1, Float2 P2, Float2 P3, float t) {
    const float u = 1.0f - t;
    const float w0 = u * u * u, w1 = 3.0f * t * u * u, w2 = 3.0f * t * t * u, w3 = t * t * t;
    return {w0 * P0.x + w1 * P1.x + w2 * P2.x + w3 * P3.x, w0 * P0.y + w1 * P1.y + w2 * P2.y + w3 * P3.y};
}

// pathDistanceToSegment with the same arithmetic, inlined: the refit search
// below measures some hundred million distances per simplification.
inline float segmentDistance(Float2 p, Float2 a, Float2 b) {
    const Float2 d = b - a;
    const float t = dot(p - a, d) / dot(d, d);
    const Float2 q = (t < 0.0f || a == b) ? a : (t > 1.0f ? b : a + d * t);
    const Float2 e = p - q;
    return std::sqrt(e.x * e.x + e.y * e.y);
}

inline float larger(float a, float b) { return a > b ? a : b; }
inline float smaller(float a, float b) { return a < b ? a : b; }

// Distance from p to the sample polyline through windows of w samples: the
// nearest window chord (below 1) picks the window, whose pieces then give
// the distance. The last window reaches the last sample, so the end of the
// polyline is measured like the rest.
class SampleWindows {
public:
    explicit SampleWindows(const std::vector<Float2>& s) : s_(s) {
        const int32_t n = static_cast<int32_t>(s.size());
        if (n < 2) return;
        w_ = std::max(4, n / 32);
        for (int32_t k = 0; k * w_ < n - 1; ++k) {
            const int32_t a = k * w_, b = std::min((k + 1) * w_ + 1, n - 1);
            const Float2 A = s[size_t(a)], B = s[size_t(b)];
            windows_.push_back({a, b, smaller(A.x, B.x), smaller(A.y, B.y), larger(A.x, B.x), larger(A.y, B.y)});
        }
    }

    float distance(Float2 p) const {
        float best = 1.0f;
        const Window* winner = nullptr;
        for (const Window& w : windows_) {
            // A chord lies inside its box: one whose box is already farther
            // than the best cannot be strictly nearer.
            const float dx = larger(larger(w.minX - p.x, p.x - w.maxX), 0.0f);
            const float dy = larger(larger(w.minY - p.y, p.y - w.maxY), 0.0f);
            if (dx * dx + dy * dy > best * best * 1.000001f + 1e-24f) continue;
            const float d = segmentDistance(p, s_[size_t(w.a)], s_[size_t(w.b)]);
            if (d < best) {
                best = d;
                winner = &w;
            }
        }
        if (!winner) return 1.0f;
        for (int32_t i = winner->a; i < winner->b; ++i) {
            const float d = segmentDistance(p, s_[size_t(i)], s_[size_t(i + 1)]);
            if (d < best) best = d;
        }
        return best;
    }

private:
    struct Window {
        int32_t a, b;
        float minX, minY, maxX, maxY;
    };
    const std::vector<Float2>& s_;
    int32_t w_ = 0;
    std::vector<Window> windows_;
};

struct Refit {
    float error;
    Float2 out;  // the left point's new OV
    Float2 in;   // the right point's new IV
};

// The best single segment from p to n over the samples: a pattern search of
// 81 candidates per step, 20 steps of halving width.
Refit searchReplacement(const std::vector<Float2>& samples, Float2 p, Float2 n) {
    const SampleWindows windows(samples);
    float base[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    float step = 0.25f;
    float bestError = 1.0f;
    const Float2 d = n - p;
    for (int refinement = 0; refinement < 20; ++refinement) {
        float bestValues[4] = {base[0], base[1], base[2], base[3]};
        for (int k = 0; k < 81; ++k) {
            const int digits[4] = {k / 27, (k / 9) % 3, (k % 9) / 3, k % 3};
            float v[4];
            for (int c = 0; c < 4; ++c) v[c] = base[c] + float(digits[c] - 1) * step;
            const Float2 P1 = {p.x + v[0] * d.x, p.y + v[1] * d.y};
            const Float2 P2 = {p.x + v[2] * d.x, p.y + v[3] * d.y};
            // The square sum only grows: a candidate whose partial error has
            // reached the best cannot end strictly below it.
            const double bound = 127.0 * double(bestError) * double(bestError) * (1.0 - 1e-6);
            double sum = 0.0;
            bool beaten = false;
            for (int j = 1; j <= 127; ++j) {
                const float D = windows.distance(bezierPoint(p, P1, P2, n, float(j) / 128.0f));
                sum += double(D) * double(D);
                if (sum >= bound && float(std::sqrt(sum / 127.0)) >= bestError) {
                    beaten = true;
                    break;
                }
            }
            if (beaten) continue;
            const float error = float(std::sqrt(sum / 127.0));
            if (error < bestError) {
                bestError = error;
                std::memcpy(bestValues, v, sizeof v);
            }
        }
        std::memcpy(base, bestValues, sizeof base);
        step *= 0.5f;
    }
    return {bestError, {base[0], base[1]}, {base[2], base[3]}};
}

// Search results by the bits of everything the samples and the search read.
using RefitKey = std::array<uint32_t, 14>;
using RefitCache = std::map<RefitKey, Refit>;

RefitKey keyOf(const Point& p, const Point& b, const Point& n) {
    const Float2 fields[7] = {p.XY, p.OV, b.IV, b.XY, b.OV, n.IV, n.XY};
    RefitKey key;
    std::memcpy(key.data(), fields, sizeof fields);
    return key;
}

int32_t removeByRefit(Array& a, int32_t mode, float tolerance, RefitCache* cache) {
    int32_t removed = 0;
    std::vector<Float2> samples;
    samples.reserve(1021);
    for (;;) {
        const int32_t n = a.pointsInUse();
        for (int32_t i = 0; i < n; ++i) a.points[i].flags &= static_cast<uint16_t>(~PF_MARK);
        if (n < 3) break;
        bool marked = false;
        for (int32_t b = 1; b <= n - 2;) {
            Point& mid = a.points[b];
            Point& left = a.points[b - 1];
            Point& right = a.points[b + 1];
            const bool leftSelected = isSelected(left), rightSelected = isSelected(right);
            const bool candidate =
                isSelected(mid) && (mode == 1 ? (!leftSelected && !rightSelected) : (leftSelected && rightSelected));
            const float lo = std::fmin(left.XY.y, right.XY.y) - tolerance;
            const float hi = std::fmax(left.XY.y, right.XY.y) + tolerance;
            if (!candidate || !(lo <= mid.XY.y && mid.XY.y <= hi)) {
                ++b;
                continue;
            }
            Refit fit;
            const RefitKey key = keyOf(left, mid, right);
            const auto found = cache ? cache->find(key) : RefitCache::iterator();
            if (cache && found != cache->end()) {
                fit = found->second;
            } else {
                samples.clear();
                sampleSegment(samples, left, mid);
                sampleSegment(samples, mid, right);
                fit = searchReplacement(samples, left.XY, right.XY);
                if (cache) cache->emplace(key, fit);
            }
            if (fit.error <= tolerance) {
                mid.flags |= PF_MARK;
                left.OV = fit.out;
                right.IV = fit.in;
                marked = true;
                b += 2;
            } else {
                ++b;
            }
        }
        if (!marked) break;
        for (int32_t i = 0; i < a.pointsInUse();) {
            if (a.points[i].flags & PF_MARK) {
                a.removePoint(i);
                ++removed;
            } else {
                ++i;
            }
        }
        a.sortByX(1);
    }
    return removed;
}

}  // namespace

void sampleSegment(std::vector<Float2>& samples, const Point& left, const Point& right) {
    if (samples.empty()) samples.push_back(left.XY);
    const Float2 P1 = handleToAbsolute(left.XY, right.XY, left.OV);
    const Float2 P2 = handleToAbsolute(left.XY, right.XY, right.IV);
    for (int i = 1; i <= 509; ++i) samples.push_back(bezierPoint(left.XY, P1, P2, right.XY, float(i) / 512.0f));
    samples.push_back(right.XY);
}

int32_t Array::mergeClosePoints(float tolerance) {
    int32_t removed = 0;
    for (;;) {
        const int32_t n = pointsInUse();
        for (int32_t i = 0; i < n; ++i) points[i].flags &= static_cast<uint16_t>(~PF_MARK);
        if (n < 2) break;
        int32_t anchor = 0;
        Float2 A = points[0].XY;
        bool merged = false;
        for (int32_t k = 1; k < n; ++k) {
            Point& p = points[k];
            const bool last = k == n - 1;
            // Merging the last point into the first would cost the curve an
            // end: both ends always stay.
            const bool close = std::hypot(p.XY.x - A.x, p.XY.y - A.y) < tolerance && isSelected(p) &&
                               isSelected(points[anchor]) && !(last && anchor == 0);
            if (!close) {
                anchor = k;
                A = p.XY;
                continue;
            }
            Point& q = points[anchor];
            const float meanX = (A.x + p.XY.x) * 0.5f;
            q.XY.y = (A.y + p.XY.y) * 0.5f;
            if (anchor != 0) q.XY.x = meanX;
            if (last) {
                p.XY.x = meanX;
                q.flags |= PF_MARK;
                p.IV = q.IV;
            } else {
                p.flags |= PF_MARK;
                q.OV = p.OV;
            }
            merged = true;
        }
        if (!merged) break;
        for (int32_t i = 0; i < pointsInUse();) {
            if (points[i].flags & PF_MARK) {
                removePoint(i);
                ++removed;
            } else {
                ++i;
            }
        }
        sortByX(1);
    }
    return removed;
}

int32_t Array::removePointsByRefit(int32_t mode, float tolerance) { return removeByRefit(*this, mode, tolerance, nullptr); }

void simplifyCurve(Array& curve) {
    OX_STD::print("simplifyCurve!");
    const int32_t pass1 = curve.mergeClosePoints(0.01f);
    OX_STD::print("Pass 1 : %d points removed", pass1);
    RefitCache cache;
    int32_t pass2 = 0;
    for (float tolerance : {0.1f, 0.2f, 0.3f, 0.4f}) pass2 += removeByRefit(curve, 1, tolerance, &cache);
    OX_STD::print("Pass 2 : %d single points removed", pass2);
    int32_t pass3 = 0;
    for (int i = 1; i <= 49 && pass3 == 0; ++i) pass3 += removeByRefit(curve, 0, float(i * 0.01), &cache);
    OX_STD::print("Pass 3 : %d points removed from selected segments", pass3);
}

}  // namespace UnoSpline
