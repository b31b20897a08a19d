/*
 * Simplifies, outlines and measures paths of vec2 points, where a path may hold several sub-paths
 * divided by separator points. simplifyPolyline and simplifyPolygons look for the point farthest
 * from a chord, split there and repeat on both parts, writing the kept points over the front of
 * the same array and shrinking it at the end. simplifyPolygons also drops close points and
 * sub-paths that are too small, before that step and, when needed, after it. A work budget shared
 * by the whole recursion bounds the time.
 */
#include "OrvexFrame/files/OX_PathGeometry.h"

#include <cfloat>
#include <cmath>

#include "OrvexFrame/std/OX_STD.h"

namespace {

vec2 nearestOnSegment(vec2 p, vec2 a, vec2 b) {
    const vec2 d = b - a;
    const float t = dot(p - a, d) / dot(d, d);
    // In this order, so a degenerate segment (t not a number) ends at a.
    if (t < 0.0f) return a;
    if (a == b) return a;
    if (t > 1.0f) return b;
    return a + d * t;
}

float length(vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

float distanceSquared(vec2 a, vec2 b) {
    const vec2 d = a - b;
    return d.x * d.x + d.y * d.y;
}

void removeLeadingSeparators(std::vector<vec2>& path) {
    size_t n = 0;
    while (n < path.size() && isPathSeparator(path[n])) ++n;
    if (n) path.erase(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(n));
}

// The largest measure of the points strictly between first and last (the
// earlier point on equal values) and its index in `split`; -1 when no point
// measures a number (split then stays as the caller set it).
template <class Measure>
float farthestInnerPoint(const vec2* P, int32_t first, int32_t last, int32_t& split, Measure&& measure) {
    float largest = -1.0f;
    for (int32_t i = first + 1; i < last; ++i) {
        const float v = measure(P[i]);
        if (v > largest) {
            largest = v;
            split = i;
        }
    }
    return largest;
}

// The points one simplification may measure: far more than it takes for
// any drawing (about the count times its logarithm), and a bound on what
// a path of sub-paths all alike or of points placed against the method
// takes (the count squared: seconds for a few thousand points). Past it,
// the points not yet measured are all kept, as they came.
int64_t workBudget(int32_t count) { return 24 * static_cast<int64_t>(count) + 4096; }

// Keeps the points from first up to last, as the simplification writes
// what it keeps: last goes to `write` without counting it.
void keepAll(vec2* P, int32_t first, int32_t last, int32_t& write) {
    for (int32_t i = first; i < last; ++i) P[write++] = P[i];
    P[write] = P[last];
}

void logPath(const std::vector<vec2>& path) {
    for (const vec2& p : path) OX_STD::print("%.7f %.7f", static_cast<double>(p.x), static_cast<double>(p.y));
}

}  // namespace

vec2 pathPointSegmentOffset(vec2 p, vec2 a, vec2 b, vec2* out) {
    const vec2 offset = p - nearestOnSegment(p, a, b);
    if (out) *out = offset;
    return offset;
}

float pathDistanceToSegment(vec2 p, vec2 a, vec2 b) { return length(p - nearestOnSegment(p, a, b)); }

// Measures to the infinite line: t is not clamped, so foot can lie beyond either end. The two ends
// must differ, as their squared distance is the divisor.
float pointLineDistance3D(const vec3& p, vec3* foot, vec2 a, float za, vec2 b, float zb) {
    const float dx = b.x - a.x, dy = b.y - a.y, dz = zb - za;
    const float t = ((p.x - a.x) * dx + (p.y - a.y) * dy + (p.z - za) * dz) / (dx * dx + dy * dy + dz * dz);
    const vec3 f{a.x + t * dx, a.y + t * dy, za + t * dz};
    if (foot) *foot = f;
    const float ex = p.x - f.x, ey = p.y - f.y, ez = p.z - f.z;
    return std::sqrt(ex * ex + ey * ey + ez * ez);
}

// A point p is turned by p * first + p.yx * second, component by component, which is (x c - y s, y
// c + x s). At 90 degrees the vectors are about (0, 0) and (-1, 1), taking (1, 0) to (0, 1).
void rotationVectors(vec2* first, vec2* second, float degrees) {
    const double radians = static_cast<double>(degrees) * 3.1415927410125732 / 180.0;
    const float s = static_cast<float>(std::sin(radians));
    const float c = static_cast<float>(std::cos(radians));
    if (first) *first = vec2{c, c};
    if (second) *second = vec2{-s, s};
}

// Recurses into the left part and loops on the right one. On return P[write] holds the last point
// without being counted, since the next range starts with that same point and writes it again;
// write stays at or below split, so the points still to be read are intact.
void simplifyPolylineRecursive(std::vector<vec2>& path, int32_t first, int32_t last, int32_t& write,
                               float tolerance, int64_t* budget) {
    if (path.empty()) return;
    vec2* P = path.data();
    for (;;) {
        // Tested before a range is measured, so the last one measured may overdraw the budget;
        // from then on each open range is copied unchanged.
        if (budget && *budget < 0) {
            keepAll(P, first, last, write);
            return;
        }
        if (budget) *budget -= last - first;
        int32_t split = first + 1;
        float distance = -1.0f;
        if (first + 1 < last) {
            const vec2 A = P[first], B = P[last];
            // For A (0, 0) and B (4, 0) this is a = 0, b = 4, c = 0; the point (1, 2) measures 8,
            // and dividing by the chord length 4 gives 2.
            const float a = A.y - B.y, b = B.x - A.x, c = A.x * B.y - B.x * A.y;
            // The distance to the infinite chord line.
            distance = farthestInnerPoint(P, first, last, split, [&](vec2 p) {
                return std::fabs(a * p.x + b * p.y + c);
            }) / length(B - A);
        }
        // Neighbouring points have a negative distance and end here. When the chord's ends
        // coincide the division gives NaN, the comparison fails and the range is split at its
        // first inner point.
        if (tolerance > distance) {
            P[write] = P[first];
            P[write + 1] = P[last];
            ++write;
            return;
        }
        simplifyPolylineRecursive(path, first, split, write, tolerance, budget);
        first = split;
    }
}

void simplifyPolyline(std::vector<vec2>& path, int32_t start, float tolerance, bool bounded) {
    // A tolerance of 0 or less would split forever.
    if (!(tolerance > 0.0f)) return;
    const int32_t n = static_cast<int32_t>(path.size());
    if (start < 0 || start >= n - 1) return;
    int32_t write = start;
    int64_t budget = workBudget(n - start);
    simplifyPolylineRecursive(path, start, n - 1, write, tolerance, bounded ? &budget : nullptr);
    path.resize(static_cast<size_t>(write) + 1);
}

void simplifyPolygonsRecursive(std::vector<vec2>& path, int32_t first, int32_t last, int32_t& write,
                               float tolerance, int64_t* budget) {
    if (path.empty()) return;
    vec2* P = path.data();
    for (;;) {
        if (budget && *budget < 0) {
            keepAll(P, first, last, write);
            return;
        }
        if (budget) *budget -= last - first;
        int32_t split = first + 1;
        float distance = -1.0f;
        if (first + 1 < last) {
            const vec2 A = P[first], B = P[last];
            // Ends that coincide measure the squared distance from them.
            distance = farthestInnerPoint(P, first, last, split, [&](vec2 p) {
                return A == B ? distanceSquared(p, A) : pathDistanceToSegment(p, A, B);
            });
        }
        if (tolerance > distance) {
            P[write] = P[first];
            ++write;
            if (first != last) P[write] = P[last];
            return;
        }
        simplifyPolygonsRecursive(path, first, split, write, tolerance, budget);
        first = split;
    }
}

// Rewrites the path in place; s is where the current sub-path starts in the output. If s is 5 and
// w is 7 at a separator and minPoints is 3, w returns to 5 and the sub-path is gone.
void removeClosePoints(std::vector<vec2>& path, int32_t start, int32_t minPoints, float minDistance) {
    const int32_t n = static_cast<int32_t>(path.size());
    if (n < 2 || start < 0 || start >= n) return;
    vec2* P = path.data();
    const float r2 = minDistance * minDistance;
    vec2 last = P[start];
    int32_t w = start + 1;
    int32_t s = 0;
    for (int32_t i = start + 1; i < n; ++i) {
        const vec2 q = P[i];
        const bool separator = isPathSeparator(q);
        if (separator && w - s < minPoints) w = s;
        // Compares with the last kept point, not the previous input, so many tiny steps still
        // yield a point once they add up to minDistance. Coordinates that are NaN fail the
        // comparison and are kept.
        if (!(q == last) && !(distanceSquared(q, last) < r2)) {
            P[w++] = q;
            last = q;
        }
        // The next sub-path begins behind the separator (or where it would
        // have stood when it was dropped as a duplicate).
        if (separator) s = w;
    }
    // The final sub-path has no separator behind it to trigger the check in the loop.
    if (w - s < minPoints) w = s;
    path.resize(static_cast<size_t>(w));
}

bool hasMalformedSubPath(const std::vector<vec2>& path) {
    int32_t run = 0;
    for (const vec2& p : path) {
        if (isPathSeparator(p)) {
            if (run == 1 || run == 2) return true;
            run = 0;
        } else {
            ++run;
        }
    }
    return run == 1 || run == 2;
}

void simplifyPolygons(std::vector<vec2>& path, int32_t start, float tolerance) {
    if (!(tolerance > 0.0f) || path.empty()) return;
    removeLeadingSeparators(path);
    removeClosePoints(path, start, 3, tolerance);
    removeLeadingSeparators(path);
    const int32_t n = static_cast<int32_t>(path.size());
    if (n >= 2 && start >= 0 && start < n - 1) {
        int32_t write = start;
        int64_t budget = workBudget(n - start);
        simplifyPolygonsRecursive(path, start, n - 1, write, tolerance, &budget);
        path.resize(static_cast<size_t>(write) + 1);
    }
    // Simplification can thin a sub-path to one or two points, which the second cleaning then
    // removes.
    if (path.empty() || !hasMalformedSubPath(path)) return;
    removeLeadingSeparators(path);
    removeClosePoints(path, start, 3, tolerance);
    removeLeadingSeparators(path);
    if (path.size() <= 2) {
        path.clear();
    } else if (hasMalformedSubPath(path)) {
        OX_STD::print("simplifyPolygons 2 hasMalFormedSubPath and kept it");
        logPath(path);
    }
}

// Thins the array in place and returns the new count; the caller has to cut the array to it.
// Points are judged against the last kept point, and the first and final points are not dropped
// for closeness.
int32_t optimizePath(vec2* P, int32_t n, float minSpacing, float chordTolerance) {
    if (!P || n < 2) return n;
    if (n == 2) return P[0] == P[1] ? 1 : 2;
    const float s2 = minSpacing * minSpacing;
    vec2 last = P[0];
    int32_t w = 1;
    int32_t i = 1;
    while (i < n) {
        if (std::isnan(P[i].x) || std::isnan(P[i].y)) OX_STD::print("optimizePath %d is NaN", i);
        if (i < n - 2 && P[i + 2] == last) {
            i += 3;  // a spike out and back
        } else if (i < n - 1 && P[i + 1] == last) {
            i += 2;
        } else if (i < n - 1 && distanceSquared(P[i], last) < s2) {
            ++i;
        } else if (i < n - 1 && pathDistanceToSegment(P[i], last, P[i + 1]) < chordTolerance) {
            ++i;
        } else {
            if (i < n - 1) {
                P[w++] = P[i];
                last = P[i];
            }
            ++i;
        }
    }
    // The loop does not write the end point, so it is added here unless it equals the last kept
    // one: (0, 0), (5, 0), (0, 0), (9, 0) becomes (0, 0), (9, 0).
    if (P[n - 1] != P[w - 1]) P[w++] = P[n - 1];
    return w;
}

// On entry k is the capacity of O, on return the count written, 0 on failure. The outline runs
// along one side and back along the other: for n = 3, O[0..2] and O[10..11] form the start, O[3]
// and O[9] the sides, O[4..8] the end, 12 points in all.
void outlinePolyline(const vec2* P, int32_t n, vec2* O, int32_t& k, float h) {
    if (!P || !O || n < 2 || 2 * n + 6 > k) {
        k = 0;
        OX_STD::print("too many points in outline path!");
        return;
    }
    const float invSqrt2 = 1.0f / std::sqrt(2.0f);
    // Divides by the length, so the points whose difference is passed in must not coincide,
    // including the two neighbours of an inner point.
    const auto unit = [](vec2 v) { return v / length(v); };
    {
        const vec2 c = unit(P[1] - P[0]);
        const vec2 m{-c.y, c.x};
        O[0] = P[0] - c * h;
        O[1] = P[0] + (m - c) * (h * invSqrt2);
        O[2] = P[0] + m * h;
        O[2 * n + 4] = P[0] - m * h;
        O[2 * n + 5] = P[0] - (m + c) * (h * invSqrt2);
    }
    for (int32_t i = 1; i <= n - 2; ++i) {
        const vec2 u = unit(P[i + 1] - P[i - 1]);
        const vec2 m{-u.y, u.x};
        O[i + 2] = P[i] + m * h;
        O[2 * n + 4 - i] = P[i] - m * h;
    }
    {
        const vec2 c = unit(P[n - 1] - P[n - 2]);
        const vec2 m{-c.y, c.x};
        O[n + 1] = P[n - 1] + m * h;
        O[n + 2] = P[n - 1] + (m + c) * (h * invSqrt2);
        O[n + 3] = P[n - 1] + c * h;
        O[n + 4] = P[n - 1] + (c - m) * (h * invSqrt2);
        O[n + 5] = P[n - 1] - m * h;
    }
    k = 2 * n + 6;
}

// Picks the nearest vertex, not the nearest segment, and returns the segments that meet there. At
// an end of the path the vertex comes first in its pair; at an inner one it comes second in both
// pairs.
void findNearestPathSegments(vec2 q, const vec2* P, int32_t n, vec2 S[4], int32_t& segmentCount) {
    segmentCount = 0;
    if (!P) {
        OX_STD::print("NULL? Why would you do that?!");
        return;
    }
    if (n == 0) OX_STD::print("numberOfPointsInPath = 0? Why would you do that?!");
    int32_t nearest = -1;
    float best = FLT_MAX;
    for (int32_t i = 0; i < n; ++i) {
        const float d = length(P[i] - q);
        if (d < best) {
            best = d;
            nearest = i;
        }
    }
    if (nearest < 0) {
        OX_STD::print("no points in path found!");
        return;
    }
    if (n < 2) return;
    if (nearest == 0) {
        S[0] = P[0];
        S[1] = P[1];
        segmentCount = 1;
    } else if (nearest == n - 1) {
        S[0] = P[n - 1];
        S[1] = P[n - 2];
        segmentCount = 1;
    } else {
        S[0] = P[nearest - 1];
        S[1] = P[nearest];
        S[2] = P[nearest + 1];
        S[3] = P[nearest];
        segmentCount = 2;
    }
}
