// Simplification of the selected part of a curve: close points merge, and a
// point goes when one cubic segment between its neighbours replaces its two
// segments within a tolerance. Only selected points are touched.
//
// The refit search is deterministic in the three points it looks at, and
// the passes ask for the same points again and again with growing
// tolerances; one simplification keeps the search results of unchanged
// point triples, so each triple is searched once.
//
// Nearly all the time goes into the distance of candidate curve points to
// the sampled segments (127 points for each of 1,620 candidates per search).
// The search below gives the same results as measuring every distance in
// full, bit for bit, but skips what cannot change them: candidates that
// repeat an earlier one, points measured before, and the chords and pieces
// that a nearby earlier measurement already rules out.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <unordered_set>

#include "OrvexFrame/std/OX_STD.h"
#include "spline/UnoSpline_Array.h"

namespace UnoSpline {

namespace {

inline bool isPointSelected(const Point& p) { return (p.flags & PF_SELECTED) != 0; }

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
// nearest window chord (below 1; the first of equals) picks the window,
// whose pieces then give the distance. The last window reaches the last
// sample, so the end of the polyline is measured like the rest.
//
// The result is that definition's bit for bit; what is skipped cannot
// change it. A search asks for the points of its candidates at 127 fixed
// curve parameters, and the candidates of one step lie close together, so
// each parameter keeps an anchor: the last point it measured in full, the
// window and the piece that were nearest there, and how far the nearest of
// the others was at least (by their boxes). A distance is 1-Lipschitz in
// the point, so while a new point lies closer to the anchor than the gap
// between the nearest and the others allows, the nearest stay the nearest
// and only they are measured. The slack far exceeds the rounding of these
// distances. The pieces are compared by their squared distances and only
// the smallest is rooted: the root is monotonic, so that is the smallest
// root.
class SampleWindows {
public:
    struct Anchor {
        bool chord = false;  // the chord fields hold a full measurement
        Float2 chordAt{0.0f, 0.0f};
        int32_t window = 0;
        float chordGap = 0.0f;  // the other chords are at least this far from chordAt
        bool piece = false;
        Float2 pieceAt{0.0f, 0.0f};
        int32_t pieceWindow = -1;
        int32_t nearestPiece = 0;
        float pieceGap = 0.0f;
    };

    explicit SampleWindows(const std::vector<Float2>& s) {
        const int32_t n = static_cast<int32_t>(s.size());
        if (n < 2) return;
        float scale = 1.0f;
        for (const Float2& v : s) scale = larger(scale, larger(std::fabs(v.x), std::fabs(v.y)));
        slack_ = 1e-5f * scale;
        // Squares of coordinates this large leave the float range: no anchors.
        anchors_ = scale < 1e6f;
        const int32_t w = std::max(4, n / 32);
        for (int32_t k = 0; k * w < n - 1; ++k) {
            const int32_t a = k * w, b = std::min((k + 1) * w + 1, n - 1);
            const Float2 A = s[size_t(a)], B = s[size_t(b)];
            windows_.push_back({a, b, A, B, boxOf(A, B)});
        }
        pieces_.reserve(size_t(n - 1));
        for (int32_t i = 0; i + 1 < n; ++i) {
            const Float2 a = s[size_t(i)], b = s[size_t(i + 1)];
            const Float2 d = b - a;
            pieces_.push_back({a, b, d, dot(d, d), a == b, boxOf(a, b)});
        }
    }

    float distance(Float2 p, Anchor& anchor) const {
        if (windows_.empty()) return 1.0f;
        float best = 1.0f;
        int32_t winner = -1;
        if (anchors_ && anchor.chord) {
            const float d = segmentDistance(p, windows_[size_t(anchor.window)].A, windows_[size_t(anchor.window)].B);
            if (d < 1.0f && anchor.chordGap - length(p - anchor.chordAt) - slack_ > d) {
                best = d;
                winner = anchor.window;
            }
        }
        if (winner < 0) {
            winner = nearestChord(p, anchor, best);
            if (winner < 0) return 1.0f;
        }
        const Window& w = windows_[size_t(winner)];
        if (anchors_ && anchor.piece && anchor.pieceWindow == winner) {
            // The nearest piece's neighbours share its ends, so they are
            // about as near: they are measured too, and only the pieces
            // beyond them are kept out by the gap.
            const int32_t lo = std::max(w.a, anchor.nearestPiece - kNeighbours);
            const int32_t hi = std::min(w.b - 1, anchor.nearestPiece + kNeighbours);
            float nearest = std::numeric_limits<float>::infinity();
            for (int32_t i = lo; i <= hi; ++i) {
                const float square = pieceSquare(p, pieces_[size_t(i)]);
                if (square < nearest) nearest = square;
            }
            const float d = std::sqrt(nearest);
            if (anchor.pieceGap - length(p - anchor.pieceAt) - slack_ > d) return d < best ? d : best;
        }
        const float piece = std::sqrt(nearestPiece(p, w, winner, anchor));
        return piece < best ? piece : best;
    }

private:
    struct Box {
        float minX, minY, maxX, maxY;
        float squareFrom(Float2 p) const {
            const float dx = larger(larger(minX - p.x, p.x - maxX), 0.0f);
            const float dy = larger(larger(minY - p.y, p.y - maxY), 0.0f);
            return dx * dx + dy * dy;
        }
    };
    struct Window {
        int32_t a, b;
        Float2 A, B;
        Box box;
    };
    struct Piece {
        Float2 a, b, d;
        float dd;
        bool point;  // a == b
        Box box;
    };
    // The two smallest squares seen and where the smallest was.
    struct TwoSmallest {
        float first = std::numeric_limits<float>::infinity(), second = std::numeric_limits<float>::infinity();
        int32_t at = -1;
        void add(float square, int32_t index) {
            if (square < first) {
                second = first;
                first = square;
                at = index;
            } else if (square < second) {
                second = square;
            }
        }
        // The smallest square of all but `index`, as a distance.
        float gapExcept(int32_t index) const { return std::sqrt(index == at ? second : first); }
    };

    static Box boxOf(Float2 a, Float2 b) { return {smaller(a.x, b.x), smaller(a.y, b.y), larger(a.x, b.x), larger(a.y, b.y)}; }
    static float length(Float2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }
    // The squared distance of the piece as segmentDistance measures it.
    static float pieceSquare(Float2 p, const Piece& c) {
        const float t = dot(p - c.a, c.d) / c.dd;
        const Float2 q = (t < 0.0f || c.point) ? c.a : (t > 1.0f ? c.b : c.a + c.d * t);
        const Float2 e = p - q;
        return e.x * e.x + e.y * e.y;
    }

    // The winning window (-1: none below 1) and its chord distance; renews
    // the anchor's chord fields.
    int32_t nearestChord(Float2 p, Anchor& anchor, float& best) const {
        const int32_t count = int32_t(windows_.size());
        const int32_t first = anchor.window < count ? anchor.window : 0;
        int32_t winner = -1;
        best = 1.0f;
        TwoSmallest boxes;
        // The last winner first: a near chord early keeps the others' boxes out.
        for (int32_t step = 0; step < count; ++step) {
            const int32_t k = step == 0 ? first : (step <= first ? step - 1 : step);
            const Window& w = windows_[size_t(k)];
            const float square = w.box.squareFrom(p);
            boxes.add(square, k);
            // A chord lies inside its box: one whose box is already farther
            // than the best cannot be nearer or equal.
            if (square > best * best * 1.000001f + 1e-24f) continue;
            const float d = segmentDistance(p, w.A, w.B);
            if (d < best || (d == best && k < winner)) {
                best = d;
                winner = k;
            }
        }
        anchor.chord = winner >= 0;
        if (winner >= 0) {
            anchor.chordAt = p;
            anchor.window = winner;
            anchor.chordGap = boxes.gapExcept(winner);
        }
        return winner;
    }

    // The smallest squared piece distance in window w; renews the anchor's
    // piece fields.
    float nearestPiece(Float2 p, const Window& w, int32_t window, Anchor& anchor) const {
        const int32_t start =
            anchor.pieceWindow == window && anchor.nearestPiece >= w.a && anchor.nearestPiece < w.b ? anchor.nearestPiece : w.a;
        float nearest = std::numeric_limits<float>::infinity();
        int32_t nearestAt = -1;
        float reach = nearest;
        boxSquares_.resize(size_t(w.b - w.a));
        for (int32_t step = 0; step < w.b - w.a; ++step) {
            const int32_t i = step == 0 ? start : (step <= start - w.a ? w.a + step - 1 : w.a + step);
            const Piece& c = pieces_[size_t(i)];
            const float box = c.box.squareFrom(p);
            boxSquares_[size_t(i - w.a)] = box;
            if (box > reach) continue;
            const float square = pieceSquare(p, c);
            if (square < nearest) {
                nearest = square;
                nearestAt = i;
                // No piece whose box lies beyond the nearest distance and the
                // slack can come out nearer.
                const float r = std::sqrt(nearest) + slack_;
                reach = r * r;
            }
        }
        anchor.piece = anchors_ && nearestAt >= 0;
        if (anchor.piece) {
            float gap = std::numeric_limits<float>::infinity();
            for (int32_t i = w.a; i < w.b; ++i)
                if (i < nearestAt - kNeighbours || i > nearestAt + kNeighbours) gap = smaller(gap, boxSquares_[size_t(i - w.a)]);
            anchor.pieceAt = p;
            anchor.pieceWindow = window;
            anchor.nearestPiece = nearestAt;
            anchor.pieceGap = std::sqrt(gap);
        }
        return nearest;
    }

    static constexpr int32_t kNeighbours = 2;
    float slack_ = 0.0f;
    bool anchors_ = false;
    mutable std::vector<float> boxSquares_;  // of the window being measured
    std::vector<Window> windows_;
    std::vector<Piece> pieces_;
};

struct Refit {
    float error;
    Float2 out;  // the left point's new OV
    Float2 in;   // the right point's new IV
};

// The bits of a candidate's two control points.
struct ControlKey {
    uint64_t first, second;
    static ControlKey of(Float2 P1, Float2 P2) {
        ControlKey k;
        std::memcpy(&k.first, &P1, sizeof k.first);
        std::memcpy(&k.second, &P2, sizeof k.second);
        return k;
    }
    bool operator==(const ControlKey& o) const { return first == o.first && second == o.second; }
};
struct ControlKeyHash {
    size_t operator()(const ControlKey& k) const { return size_t(k.first * 0x9E3779B97F4A7C15ull ^ k.second); }
};

// Distances already measured in one search, by the exact query point. The
// candidates of the late refinement steps differ by less than the curve's
// float resolution, so their points repeat: about half of all queries.
class DistanceMemo {
public:
    explicit DistanceMemo(const SampleWindows& windows) : windows_(windows) {}
    float distance(int j, Float2 p) {
        uint64_t key;
        std::memcpy(&key, &p, sizeof key);
        Slot& s = slots_[size_t(j) * kWays + size_t((key ^ (key >> 29) ^ (key >> 41)) & (kWays - 1))];
        if (s.used && s.key == key) return s.value;
        s.used = true;
        s.key = key;
        s.value = windows_.distance(p, anchors_[size_t(j)]);
        return s.value;
    }

private:
    static constexpr size_t kWays = 16;
    struct Slot {
        uint64_t key = 0;
        float value = 0.0f;
        bool used = false;
    };
    const SampleWindows& windows_;
    std::array<Slot, 128 * kWays> slots_;
    std::array<SampleWindows::Anchor, 128> anchors_;
};

// The best single segment from p to n over the samples: a pattern search of
// 81 candidates per step, 20 steps of halving width.
//
// A candidate whose control points equal those of one tried before in this
// search is skipped: its error was measured then and was at least the best
// error of that moment, which only falls, so it cannot be strictly better
// now. In the late steps most candidates repeat that way.
// Progress of one simplification under a watch: the searches done against
// the searches expected. Stopping unwinds the passes.
struct Stopped {};
class Steps {
public:
    Steps(Watch* watch, const Array& curve) : watch_(watch) {
        int32_t selected = 0;
        for (int32_t i = 1; i + 1 < curve.pointsInUse(); ++i)
            if (isPointSelected(curve.points[i])) ++selected;
        // Every selected inner point once, and the neighbours of those that
        // go once more, about.
        expected_ = 1.5f * float(selected) + 1.0f;
    }
    void searched() { ++searches_; }
    // Throws Stopped when the watch says so.
    void check() const {
        if (watch_ && !watch_->keepGoing(std::min(0.99f, float(searches_) / expected_))) throw Stopped{};
    }

private:
    Watch* watch_;
    float expected_ = 1.0f;
    int32_t searches_ = 0;
};

Refit searchReplacement(const std::vector<Float2>& samples, Float2 p, Float2 n, Steps* steps) {
    const SampleWindows windows(samples);
    auto memo = std::make_unique<DistanceMemo>(windows);
    std::unordered_set<ControlKey, ControlKeyHash> tried;
    tried.reserve(2048);
    float base[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    float step = 0.25f;
    float bestError = 1.0f;
    const Float2 d = n - p;
    for (int refinement = 0; refinement < 20; ++refinement) {
        if (steps) steps->check();
        float bestValues[4] = {base[0], base[1], base[2], base[3]};
        for (int k = 0; k < 81; ++k) {
            const int digits[4] = {k / 27, (k / 9) % 3, (k % 9) / 3, k % 3};
            float v[4];
            for (int c = 0; c < 4; ++c) v[c] = base[c] + float(digits[c] - 1) * step;
            const Float2 P1 = {p.x + v[0] * d.x, p.y + v[1] * d.y};
            const Float2 P2 = {p.x + v[2] * d.x, p.y + v[3] * d.y};
            if (!tried.insert(ControlKey::of(P1, P2)).second) continue;
            // The square sum only grows: a candidate whose partial error has
            // reached the best cannot end strictly below it.
            const double bound = 127.0 * double(bestError) * double(bestError) * (1.0 - 1e-6);
            double sum = 0.0;
            bool beaten = false;
            for (int j = 1; j <= 127; ++j) {
                const float D = memo->distance(j, bezierPoint(p, P1, P2, n, float(j) / 128.0f));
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
    if (steps) steps->searched();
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

int32_t removeByRefit(Array& a, int32_t mode, float tolerance, RefitCache* cache, Steps* steps = nullptr) {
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
            const bool leftSelected = isPointSelected(left), rightSelected = isPointSelected(right);
            const bool candidate =
                isPointSelected(mid) && (mode == 1 ? (!leftSelected && !rightSelected) : (leftSelected && rightSelected));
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
                fit = searchReplacement(samples, left.XY, right.XY, steps);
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
            const bool close = std::hypot(p.XY.x - A.x, p.XY.y - A.y) < tolerance && isPointSelected(p) &&
                               isPointSelected(points[anchor]) && !(last && anchor == 0);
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

void simplifyCurve(Array& curve) { simplifyCurve(curve, nullptr); }

bool simplifyCurve(Array& curve, Watch* watch) {
    OX_STD::print("simplifyCurve!");
    Steps steps(watch, curve);
    try {
        steps.check();
        const int32_t pass1 = curve.mergeClosePoints(0.01f);
        OX_STD::print("Pass 1 : %d points removed", pass1);
        RefitCache cache;
        int32_t pass2 = 0;
        for (float tolerance : {0.1f, 0.2f, 0.3f, 0.4f}) pass2 += removeByRefit(curve, 1, tolerance, &cache, &steps);
        OX_STD::print("Pass 2 : %d single points removed", pass2);
        int32_t pass3 = 0;
        for (int i = 1; i <= 49 && pass3 == 0; ++i) pass3 += removeByRefit(curve, 0, float(i * 0.01), &cache, &steps);
        OX_STD::print("Pass 3 : %d points removed from selected segments", pass3);
    } catch (const Stopped&) {
        OX_STD::print("simplifyCurve stopped");
        return false;
    }
    return true;
}

}  // namespace UnoSpline
