/*
 * Clips a closed path by walking its points and classifying them against the polygon, with
 * separate handling for entering, staying inside, leaving and staying outside. While the path is
 * outside, a list of edge indices records the way round the boundary; on re-entry appendCorners
 * turns that list into polygon vertices. The segment from the last path point back to the first is
 * dealt with before the walk, and its missing corners are added after it. Edge numbers pass from
 * one step to the next as the starting point of the following search, so the order of the calls
 * matters.
 */
#include "OX_View/graphics/OX_PathClipping.h"

#include <cmath>

#include "OrvexFrame/files/OX_PathGeometry.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

constexpr float kTiny = 0.00001f;
// A crossing record holds no more: more can only come from a polygon that
// is not convex.
constexpr int32_t kMaxCrossings = 8;

// The output of one clip; backtraces of suspicious points are logged once.
struct ClipOutput {
    std::vector<vec2>& points;
    bool backtraced = false;

    // The checks only log; the point is appended in every case. Each axis is compared on its own,
    // so a move of (1400, 1400) is not reported.
    void append(vec2 q) {
        if (!points.empty() && (std::fabs(q.x - points.back().x) > 1500.0f || std::fabs(q.y - points.back().y) > 1500.0f)) {
            OX_STD::print("Large Jump %f %f - %f %f", static_cast<double>(q.x), static_cast<double>(q.y),
                          static_cast<double>(points.back().x), static_cast<double>(points.back().y));
            backtrace();
        } else if (q.x == 0.0f && q.y == 0.0f) {
            OX_STD::print("ZeroVector");
            backtrace();
        }
        points.push_back(q);
    }
    void backtrace() {
        if (backtraced) return;
        backtraced = true;
        OX_STD::printBacktrace();
    }
};

int32_t previousVertex(int32_t edge, int32_t n) { return edge == 0 ? n - 1 : edge - 1; }

// The crossing of segment s -> e with the polygon edge a -> b.
bool segmentCrossing(vec2 s, vec2 e, vec2 a, vec2 b, vec2& crossing) {
    // ts measures along s -> e and te along the edge a -> b. Both ranges include their ends, so a
    // segment through a polygon vertex counts as crossing both edges that meet there.
    const vec2 d = e - s, f = b - a;
    const float denom = f.y * d.x - f.x * d.y;
    const float ns = f.x * (s.y - a.y) - f.y * (s.x - a.x);
    const float ne = (s.y - a.y) * d.x - (s.x - a.x) * d.y;
    // Everything vanishes when the two lie on one line; the middle of s and e then stands for the
    // crossing.
    if (std::fabs(ns) < kTiny && std::fabs(ne) < kTiny && std::fabs(denom) < kTiny) {
        crossing = (s + e) * 0.5f;
        return true;
    }
    if (std::fabs(denom) < kTiny) return false;
    const float te = ne / denom, ts = ns / denom;
    if (te < 0.0f || te > 1.0f || ts < 0.0f || ts > 1.0f) return false;
    crossing = s + d * ts;
    return true;
}

// Tries edge `edge`, then the following ones round the polygon; on a
// crossing `edge` names the crossed edge. False (edge unchanged) for none.
bool findCrossing(vec2 s, vec2 e, const std::vector<vec2>& poly, int32_t& edge, vec2& crossing) {
    const int32_t n = static_cast<int32_t>(poly.size());
    if (edge < 0 || edge >= n) edge = 0;
    for (int32_t step = 0; step < n; ++step) {
        const int32_t i = (edge + step) % n;
        if (segmentCrossing(s, e, poly[previousVertex(i, n)], poly[i], crossing)) {
            edge = i;
            return true;
        }
    }
    // Gives crossingOrNearest a defined point if the nearest-point search finds nothing either.
    crossing = vec2{0.0f, 0.0f};
    return false;
}

// The point of the boundary nearest to q (closer than 1000) and its edge.
bool nearestBoundaryPoint(vec2 q, const std::vector<vec2>& poly, int32_t& edge, vec2& point) {
    const int32_t n = static_cast<int32_t>(poly.size());
    // With no boundary point closer than this, point and edge keep the values they came in with.
    float best = 1000.0f;
    bool found = false;
    for (int32_t i = 0; i < n; ++i) {
        vec2 offset;
        pathPointSegmentOffset(q, poly[previousVertex(i, n)], poly[i], &offset);
        const float d = std::sqrt(offset.x * offset.x + offset.y * offset.y);
        if (d < best) {
            best = d;
            point = q - offset;
            edge = i;
            found = true;
        }
    }
    return found;
}

// A crossing, or when none is found the boundary point nearest to `to`.
vec2 crossingOrNearest(vec2 from, vec2 to, const std::vector<vec2>& poly, int32_t& edge) {
    vec2 x;
    if (findCrossing(from, to, poly, edge, x)) return x;
    nearestBoundaryPoint(to, poly, edge, x);
    return x;
}

// Tells whether the shorter way from edge u to edge v has rising indices, with wrap-around. For 8
// edges (half = 4), 1 to 3 and 7 to 1 go up, while 1 to 7 goes down.
bool stepsUp(int32_t u, int32_t v, int32_t half) { return (u < v && v - u < half) || (u > v && u - v >= half); }

// The polygon vertices the corner list passes, in walk order.
void appendCorners(const std::vector<int32_t>& corners, const std::vector<vec2>& poly, ClipOutput& out) {
    const size_t count = corners.size();
    if (count < 2) return;
    const int32_t n = static_cast<int32_t>(poly.size());
    const auto vertex = [&](int32_t edge) { return poly[static_cast<size_t>(edge >= 0 && edge < n ? edge : 0)]; };
    // Edge i ends at vertex i, so the direction decides which entry to drop. Going up through
    // edges 2, 3, 4 passes vertices 2 and 3; going down through 4, 3, 2 passes vertices 3 and 2.
    // The first two entries stand for the whole list, which must therefore run one way.
    if (stepsUp(corners[0], corners[1], n / 2)) {
        for (size_t i = 0; i + 1 < count; ++i) out.append(vertex(corners[i]));
    } else {
        for (size_t i = 1; i < count; ++i) out.append(vertex(corners[i]));
    }
}

bool shootThrough(vec2 s, vec2 e, const std::vector<vec2>& poly, ClipOutput& out, std::vector<int32_t>& corners,
                  int32_t& entry, int32_t& exit) {
    const int32_t n = static_cast<int32_t>(poly.size());
    if (n == 0) return false;
    vec2 points[kMaxCrossings];
    int32_t edges[kMaxCrossings];
    int32_t found = 0;
    for (int32_t i = 0; i < n; ++i) {
        vec2 x;
        if (!segmentCrossing(s, e, poly[previousVertex(i, n)], poly[i], x)) continue;
        if (found < kMaxCrossings) {
            points[found] = x;
            edges[found] = i;
        }
        // Counts on past the array's end, so that too many crossings are still recognised as not
        // being two.
        ++found;
    }
    if (found == 0) return false;
    if (found != 2) {
        OX_STD::print("ALERT resolveShootThrough numCrossingsFound != 0");
        return false;
    }
    const vec2 d0 = points[0] - s, d1 = points[1] - s;
    const int32_t first = d0.x * d0.x + d0.y * d0.y < d1.x * d1.x + d1.y * d1.y ? 0 : 1;
    entry = edges[first];
    exit = edges[1 - first];
    // Corners must come before the crossings in the output. The list is left ending at the entry
    // edge; the caller restarts it from the exit edge.
    walkPolygonIndices(corners, entry, n);
    appendCorners(corners, poly, out);
    out.append(points[first]);
    out.append(points[1 - first]);
    return true;
}

}  // namespace

void appendClipPoint(vec2 point, std::vector<vec2>& out) {
    ClipOutput o{out};
    o.append(point);
}

// The search starts at the given edge, so a neighbouring point tends to keep its edge. Without
// findBest the first edge with p on its outer side ends it; if none is found, n steps bring edge
// back to its start.
int32_t classifyPointInPolygon(vec2 p, const std::vector<vec2>& poly, int32_t& edge, bool findBest) {
    const int32_t n = static_cast<int32_t>(poly.size());
    if (edge < 0 || edge >= n) edge = 0;
    if (n == 0) return 1;
    int32_t result = 1;
    float bestCentre = 1000.0f;
    int32_t bestEdge = 0;
    for (int32_t step = 0; step < n; ++step, edge = (edge + 1) % n) {
        const vec2 a = poly[previousVertex(edge, n)], b = poly[edge];
        // A repeated vertex gives an edge of no length, which would divide by zero below.
        if (a == b) continue;
        if (p == b || p == a) return 0;
        const vec2 ab = b - a;
        const float len2 = ab.x * ab.x + ab.y * ab.y;
        const float t = ((p.x - a.x) * ab.x + (p.y - a.y) * ab.y) / len2;
        // r is the offset from the edge's line to p, m the outward normal. For the edge (0,0) to
        // (0,10) and p = (-2,5), r is (-2,0) and m is (-1,0), so side is 2: outside.
        const vec2 r = p - (a + ab * t);
        const bool onSegment = t >= 0.0f && t <= 1.0f;
        if (r.x == 0.0f && r.y == 0.0f) {
            if (onSegment) return 0;
            continue;
        }
        const float len = std::sqrt(len2);
        const vec2 m{-ab.y / len, ab.x / len};
        float side = 0.0f;
        // r is parallel to m, so one component that is not zero in both is enough for the sign.
        if (m.x != 0.0f && r.x != 0.0f)
            side = m.x * r.x;
        else if (m.y != 0.0f && r.y != 0.0f)
            side = m.y * r.y;
        if (side == 0.0f) {
            if (onSegment) return 0;
            continue;
        }
        if (side < 0.0f) continue;  // inside this edge
        if (!findBest) return -1;
        const float centre = std::fabs(t - 0.5f);
        if (centre < bestCentre) {
            bestCentre = centre;
            bestEdge = edge;
        }
        result = -1;
    }
    if (findBest) edge = result == -1 ? bestEdge : 0;
    return result;
}

// Keeps the list free of detours. With 8 edges and the list 2, 3, 4: target 3 drops the 4, target
// 2 unwinds to 2 alone, and target 1 unwinds to 2 and then steps down, giving 2, 1.
void walkPolygonIndices(std::vector<int32_t>& w, int32_t target, int32_t n) {
    if (w.empty()) {
        w.push_back(target);
        return;
    }
    if (w.back() == target || n <= 0) return;
    const int32_t half = n / 2;
    bool up = stepsUp(w.back(), target, half);
    if (w.size() >= 2) {
        const int32_t before = w[w.size() - 2];
        if (before == target) {
            w.pop_back();  // the path stepped back
            return;
        }
        if (stepsUp(before, w.back(), half) != up) {
            // The path turns back: unwind towards the target.
            while (w.size() > 1 && w.back() != target) w.pop_back();
            if (w.back() == target) return;
            up = stepsUp(w.back(), target, half);
        }
    }
    int32_t current = w.back();
    for (int32_t step = 0; step < n; ++step) {
        current = up ? (current + 1) % n : (current + n - 1) % n;
        w.push_back(current);
        if (current == target) break;
    }
}

bool resolveShootThrough(vec2 start, vec2 end, const std::vector<vec2>& polygon, std::vector<vec2>& out,
                         std::vector<int32_t>& corners, int32_t& entryEdge, int32_t& exitEdge) {
    ClipOutput o{out};
    return shootThrough(start, end, polygon, o, corners, entryEdge, exitEdge);
}

// With the square (0,0), (0,10), (10,10), (10,0) and the path (5,5), (15,5), (5,16), the closing
// segment first gives (5,10) with f = 2, then (5,5) follows. Leaving through edge 3 adds (10,5)
// and starts the list at 3; the next point extends it to 3, 2. The final step turns that into
// vertex 2, (10,10).
bool clipPathToPolygon(const std::vector<vec2>& path, const std::vector<vec2>& poly, std::vector<vec2>& outPoints) {
    if (path.size() < 2) {
        OX_STD::print("Path to small to clip");
        return false;
    }
    if (poly.size() < 2) {
        OX_STD::print("Path to small to be clipping path");
        return false;
    }
    const int32_t np = static_cast<int32_t>(poly.size());
    ClipOutput out{outPoints};
    std::vector<int32_t> corners;
    // e is the edge of the current search, k the edge up to which the outside stretch has been
    // followed, and f the edge where the output began, or -1 when no boundary stretch is left to
    // close.
    int32_t e = 0, k = -1, f = -1;
    const vec2 first = path.front(), last = path.back();
    const int32_t cFirst = classifyPointInPolygon(first, poly, e, true);
    int32_t lastEdge = -1;
    const int32_t cLast = classifyPointInPolygon(last, poly, lastEdge, true);

    if (cFirst == -1) {
        const int32_t firstBest = e;
        bool shot = false;
        if (cLast == -1 && lastEdge != e) {
            if (shootThrough(last, first, poly, out, corners, f, e)) {
                corners.clear();
                shot = true;
            }
        } else if (cLast == 1) {
            // Where the closing segment leaves the polygon.
            out.append(crossingOrNearest(last, first, poly, e));
        }
        walkPolygonIndices(corners, e, np);
        k = shot ? firstBest : e;
    } else {
        if (cLast == -1) {
            // Where the closing segment enters.
            f = 0;
            out.append(crossingOrNearest(last, first, poly, f));
        }
        out.append(first);
        k = -1;
    }

    vec2 prev = first;
    int32_t cPrev = cFirst;
    for (size_t i = 1; i < path.size(); ++i) {
        const vec2 l = path[i];
        const int32_t c = classifyPointInPolygon(l, poly, e, false);
        if (c >= 0 && cPrev < 0) {
            const vec2 x = crossingOrNearest(prev, l, poly, e);
            if (outPoints.empty()) {
                // Nothing has been written yet, so there is no exit to connect from; f keeps this
                // edge and the corners leading to it are added at the end.
                f = e;
            } else {
                if (e != k) walkPolygonIndices(corners, e, np);
                appendCorners(corners, poly, out);
            }
            out.append(x);
            k = e;
            corners.clear();
            out.append(l);
        } else if (c >= 0) {
            out.append(l);
        } else if (cPrev >= 0) {
            out.append(crossingOrNearest(prev, l, poly, e));
            corners.assign(1, e);
            // An unchanged edge needs no work: two points beyond the same edge of a convex polygon
            // cannot have the polygon between them.
            k = e;
        } else if (e != k) {
            int32_t scratch = 0;
            if (shootThrough(prev, l, poly, out, corners, scratch, e))
                corners.assign(1, e);
            else
                walkPolygonIndices(corners, e, np);
            k = e;
        }
        prev = l;
        cPrev = c;
    }
    // Follows the boundary from the last exit to the edge where the output began, which closes the
    // ring.
    if (f >= 0) {
        if (e != f) walkPolygonIndices(corners, f, np);
        appendCorners(corners, poly, out);
    }
    return true;
}
