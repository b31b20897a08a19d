/*
 * Cubic Bezier outlines are built, joined, cut and sampled here, all on arrays that callers own.
 * Straight and arc segments go into an array, the closing functions fill its gaps, the clipper
 * keeps the parts inside a convex polygon, and flattenSplineArray turns the rest into points.
 * Separator records pass through joining, clipping and flattening in their places and keep the
 * sub-paths apart. Clipping can leave gaps where pieces were dropped, so an outline that must stay
 * continuous has to be closed after it is clipped.
 */
#include "OX_View/graphics/OX_SplineArray.h"

#include <algorithm>
#include <cmath>

#include "OrvexFrame/std/OX_STD.h"

namespace {

float splineArrayLength(vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

float cross(vec2 u, vec2 v) { return u.x * v.y - u.y * v.x; }

// Signed distance from the polygon edge a -> b; positive outside.
float edgeDistance(vec2 q, vec2 a, vec2 b) {
    // The edge must have a length, as it is the divisor. For the edge (0,0) to (10,0) and q =
    // (3,2) the cross product is 20 and the distance 2, so q lies outside.
    const vec2 e = b - a;
    return cross(e, q - a) / splineArrayLength(e);
}

}  // namespace

BezierSegment straightSegment(vec2 a, vec2 b) {
    const vec2 third = (b - a) / 3.0f;
    return BezierSegment{a, a + third, b - third, b};
}

vec2 bezierPoint(const BezierSegment& s, float t) {
    const float u = 1.0f - t;
    const float b0 = u * u * u, b1 = 3.0f * u * u * t, b2 = 3.0f * u * t * t, b3 = t * t * t;
    return vec2{s.p0.x * b0 + s.c1.x * b1 + s.c2.x * b2 + s.p3.x * b3,
                s.p0.y * b0 + s.c1.y * b1 + s.c2.y * b2 + s.p3.y * b3};
}

void appendBezierPoints(std::vector<vec2>& path, const BezierSegment& s) {
    if (s.p0 == s.p3) return;
    if (path.empty() || splineArrayLength(s.p0 - path.back()) > 0.1f) path.push_back(s.p0);
    // Controls at the same fractions of the chord in x and y: a straight line.
    // An axis-parallel chord makes the ratios infinite or NaN and is sampled.
    const float dx = s.p3.x - s.p0.x, dy = s.p3.y - s.p0.y;
    // The segment (0,0), (3,1), (6,2), (9,3) gives 1/3 on both axes, then 2/3 on both, so only its
    // end is added.
    const float rx1 = (s.c1.x - s.p0.x) / dx, rx2 = (s.c2.x - s.p0.x) / dx;
    const float ry1 = (s.c1.y - s.p0.y) / dy, ry2 = (s.c2.y - s.p0.y) / dy;
    if (rx1 == ry1 && rx2 == ry2) {
        path.push_back(s.p3);
        return;
    }
    // A chord of 100 gives 30 steps, which add 29 points; a chord of 10 gives 3, raised to 5,
    // which add 4 points.
    const float chord = splineArrayLength(s.p3 - s.p0) * 0.3f;
    int32_t steps = chord < 256.0f ? static_cast<int32_t>(chord) : 256;  // NaN gives the least
    steps = std::clamp(steps, 5, 256);
    // The last t comes from repeated addition, so the final point can miss p3 by rounding. The 0.1
    // tolerance above absorbs this when the next segment starts there.
    const float dt = 1.0f / static_cast<float>(steps - 1);
    float t = 0.0f;
    for (int32_t i = 1; i < steps; ++i) {
        t += dt;
        path.push_back(bezierPoint(s, t));
    }
}

void flattenSplineArray(std::vector<vec2>& path, const std::vector<BezierSegment>& splines, bool) {
    for (const BezierSegment& s : splines) {
        if (isSeparatorRecord(s))
            path.push_back(kPathSeparator);
        else
            appendBezierPoints(path, s);
    }
}

// Both below rebuild the array in one pass: inserting each bridge or
// closing segment in place moved the rest of the array every time, which a
// path of tens of thousands of sub-paths made take seconds.
void closeHolesInSplineArray(std::vector<BezierSegment>& a) {
    if (a.size() < 2) return;
    const auto needsBridge = [&a](size_t i) {
        return !isSeparatorRecord(a[i]) && !isSeparatorRecord(a[i - 1]) && !(a[i].p0 == a[i - 1].p3);
    };
    // Counting first leaves a continuous array untouched and lets the new one be reserved at its
    // exact size.
    size_t bridges = 0;
    for (size_t i = 1; i < a.size(); ++i) bridges += needsBridge(i) ? 1 : 0;
    if (bridges == 0) return;
    std::vector<BezierSegment> out;
    out.reserve(a.size() + bridges);
    out.push_back(a[0]);
    for (size_t i = 1; i < a.size(); ++i) {
        if (needsBridge(i)) out.push_back(straightSegment(a[i - 1].p3, a[i].p0));
        out.push_back(a[i]);
    }
    a.swap(out);
}

void closeSplineSubPaths(std::vector<BezierSegment>& a, bool closed) {
    if (a.size() < 2) return;
    // With the holes filled, only the first start and the last end of a sub-path matter below.
    closeHolesInSplineArray(a);
    if (!closed) return;
    std::vector<BezierSegment> out;
    // A closed sub-path takes at least one segment and its separator, the last one perhaps no
    // separator, so at most half the size plus one segments are added.
    out.reserve(a.size() + a.size() / 2 + 1);
    bool open = false;  // a sub-path has begun
    bool added = false;
    vec2 start{}, end{};
    for (size_t i = 0; i < a.size(); ++i) {
        if (isSeparatorRecord(a[i])) {
            // Leading or doubled separators find no open sub-path and add nothing. The closing
            // segment goes in before the separator, so it belongs to the sub-path it closes.
            if (open && end != start) {
                out.push_back(straightSegment(end, start));
                added = true;
            }
            open = false;
            out.push_back(a[i]);
            continue;
        }
        if (!open) {
            start = a[i].p0;
            open = true;
        }
        end = a[i].p3;
        out.push_back(a[i]);
    }
    // An array without a closing separator record is closed after its last
    // segment.
    if (open && end != start) {
        out.push_back(straightSegment(end, start));
        added = true;
    }
    if (added) a.swap(out);
}

void appendArcSegments(std::vector<BezierSegment>& a, vec2 centre, vec2 start, float sweep) {
    if (sweep == 0.0f) return;
    // A sweep of 200 becomes 90, 90 and 20. The comparison is strict, so the inner call with
    // exactly 90 does not split again.
    while (sweep > 90.0f) {
        appendArcSegments(a, centre, start, 90.0f);
        start = a.back().p3;
        sweep -= 90.0f;
    }
    while (sweep < -90.0f) {
        appendArcSegments(a, centre, start, -90.0f);
        start = a.back().p3;
        sweep += 90.0f;
    }
    const double alpha = static_cast<double>(sweep * 3.1415927f) / 180.0;
    const double r = splineArrayLength(start - centre);
    // This control length makes the cubic follow the arc closely. For 90 degrees k is about
    // 0.5523, so with r = 100 the controls are (100, 55.23) and (55.23, 100) and the end is (0,
    // 100).
    const double k = 1.3333333333333333 * std::tan(alpha / 4.0);
    const double ca = std::cos(alpha), sa = std::sin(alpha);
    const vec2 c1{static_cast<float>(r), static_cast<float>(r * k)};
    const vec2 c2{static_cast<float>(r * ca + r * k * sa), static_cast<float>(r * sa - r * k * ca)};
    const vec2 p3{static_cast<float>(r * ca), static_cast<float>(r * sa)};
    // The piece is worked out as if it started on the +x axis; theta turns it to where the start
    // really lies.
    const float theta = static_cast<float>(std::atan2(static_cast<double>(start.y - centre.y),
                                                      static_cast<double>(start.x - centre.x)) *
                                           180.0 / 3.1415927410125732);
    vec2 first, second;
    rotationVectors(&first, &second, theta);
    const auto place = [&](vec2 v) {
        return vec2{centre.x + first.x * v.x + second.x * v.y, centre.y + first.y * v.y + second.y * v.x};
    };
    a.push_back(BezierSegment{start, place(c1), place(c2), place(p3)});
    OX_STD::print("end %f %f %f %f", static_cast<double>(p3.x), static_cast<double>(p3.y), static_cast<double>(p3.x),
                  static_cast<double>(p3.y));
    OX_STD::print("%f rotate %f", static_cast<double>(sweep), static_cast<double>(theta));
}

int32_t solveCubic(float roots[3], float a, float b, float c, float d) {
    if (std::fabs(a) < 0.001f) {
        if (std::fabs(b) < 0.001f) {
            if (std::fabs(c) < 0.001f) return 0;
            roots[0] = -d / c;
            return 1;
        }
        // The roots come in no fixed order: 1, -3, 2 for b, c, d gives 2, then 1. A zero
        // discriminant gives the same root twice.
        const float disc = c * c - 4.0f * b * d;
        if (disc < 0.0f) return 0;
        const float s = std::sqrt(disc);
        roots[0] = (s - c) / (2.0f * b);
        roots[1] = (-c - s) / (2.0f * b);
        return 2;
    }
    const float B = b / a, C = c / a, D = d / a;
    const float p = (3.0f * C - B * B) / 3.0f;
    const float q = (2.0f * B * B * B - 9.0f * B * C + 27.0f * D) / 27.0f;
    const float p3 = p / 3.0f, q2 = q / 2.0f;
    const float disc = p3 * p3 * p3 + q2 * q2;
    const float shift = B / 3.0f;
    if (disc < 0.0f) {
        // A negative disc means p3 is negative, so the square root is real. For the roots 1, 2, 3
        // the values are p = -1, q = 0, shift = -2 and phi = 90 degrees, giving 3, 1, 2 in that
        // order.
        const float r = std::sqrt(-p3 * -p3 * -p3);
        const float phi = std::acos(std::clamp(-q / (2.0f * r), -1.0f, 1.0f));
        const float m = 2.0f * std::cbrt(r);
        roots[0] = m * std::cos(phi / 3.0f) - shift;
        roots[1] = m * std::cos((phi + 6.2831855f) / 3.0f) - shift;
        roots[2] = m * std::cos((phi + 12.566371f) / 3.0f) - shift;
        return 3;
    }
    if (disc == 0.0f) {
        const float v = std::cbrt(-q2);
        roots[0] = 2.0f * v - shift;
        roots[1] = -v - shift;
        return 2;
    }
    const float s = std::sqrt(disc);
    roots[0] = std::cbrt(s - q2) - std::cbrt(q2 + s) - shift;
    return 1;
}

namespace {

// The result of one segment against one edge.
enum class Cut { Keep, Remove, Again };

Cut clipSegment(std::vector<BezierSegment>& a, size_t j, vec2 edgeStart, vec2 edgeEnd) {
    BezierSegment& s = a[j];
    const float d0 = edgeDistance(s.p0, edgeStart, edgeEnd), d1 = edgeDistance(s.c1, edgeStart, edgeEnd);
    const float d2 = edgeDistance(s.c2, edgeStart, edgeEnd), d3 = edgeDistance(s.p3, edgeStart, edgeEnd);
    // The distances of the four control points are the Bezier coefficients of the curve's distance
    // from the edge; A to D are the same cubic in powers of t. Distances -10, -10, 10, 10 give
    // -0.4, 0.6, 0, -0.1, with a root at t = 0.5. The factor 0.01 moves no root but sets the scale
    // for the fixed thresholds.
    const float A = (3.0f * d1 - d0 - 3.0f * d2 + d3) * 0.01f;
    const float B = (3.0f * d0 - 6.0f * d1 + 3.0f * d2) * 0.01f;
    const float C = (3.0f * d1 - 3.0f * d0) * 0.01f;
    const float D = d0 * 0.01f;
    float found[3];
    const int32_t n = solveCubic(found, A, B, C, D);
    float roots[3];
    int32_t count = 0;
    // Roots just after the start are dropped, so a piece that begins on the edge after an earlier
    // cut is not cut there again.
    for (int32_t i = 0; i < n; ++i)
        if (found[i] >= 0.01f && found[i] <= 1.0f) roots[count++] = found[i];
    // At most three: sorted by hand (GCC takes std::sort's unrolled insertion
    // sort for a read past the three floats).
    for (int32_t i = 1; i < count; ++i)
        for (int32_t k = i; k > 0 && roots[k] < roots[k - 1]; --k) std::swap(roots[k], roots[k - 1]);
    // Without a crossing the end decides, since the start may lie on the edge itself.
    if (count == 0) return d3 > 0.0f ? Cut::Remove : Cut::Keep;
    // Here the end lies about on the edge, so the start decides.
    if (count == 1 && roots[0] > 0.99f) return d0 > 0.0f ? Cut::Remove : Cut::Keep;
    for (int32_t i = 0; i < count; ++i) {
        const float t = roots[i];
        const float slope = 3.0f * A * t * t + 2.0f * B * t + C;
        if (std::fabs(slope) < 0.01f) continue;  // a touch, not a crossing
        const float u = 1.0f - t;
        // De Casteljau's construction splits the curve at t into two cubics that share the point
        // m.
        const vec2 q0 = s.p0 * u + s.c1 * t, q1 = s.c1 * u + s.c2 * t, q2 = s.c2 * u + s.p3 * t;
        const vec2 r0 = q0 * u + q1 * t, r1 = q1 * u + q2 * t;
        const vec2 m = r0 * u + r1 * t;
        const BezierSegment firstPart{s.p0, q0, r0, m}, secondPart{m, r1, q2, s.p3};
        const bool more = i + 1 < count;
        if (slope >= 0.0f) {  // leaves the inside
            // Both parts are copies, and s is written before the insert, which may move the array
            // and leave the reference dangling. The inserted rest is the caller's next record.
            s = firstPart;
            if (more) a.insert(a.begin() + static_cast<std::ptrdiff_t>(j) + 1, secondPart);
            return Cut::Keep;
        }
        s = secondPart;  // enters
        return more ? Cut::Again : Cut::Keep;
    }
    return Cut::Keep;
}

}  // namespace

void clipSplineArrayToPolygon(std::vector<BezierSegment>& a, const std::vector<vec2>& polygon) {
    const size_t n = polygon.size();
    for (size_t k = 0; k < n && !a.empty(); ++k) {
        const vec2 edgeStart = polygon[k], edgeEnd = polygon[(k + 1) % n];
        // A repeated vertex has no direction and would make edgeDistance divide by zero.
        if (edgeStart == edgeEnd) continue;
        size_t j = 0;
        int32_t again = 0;
        while (j < a.size()) {
            if (isSeparatorRecord(a[j])) {
                ++j;
                continue;
            }
            const Cut cut = clipSegment(a, j, edgeStart, edgeEnd);
            if (cut == Cut::Remove) {
                // The next record moves into slot j, so j stays.
                a.erase(a.begin() + static_cast<std::ptrdiff_t>(j));
                again = 0;
            } else if (cut == Cut::Again && ++again < 4) {
                // The fourth repeat in a row moves on instead, which bounds the work on one slot.
                continue;  // the entering part may leave again
            } else {
                ++j;
                again = 0;
            }
        }
    }
}
