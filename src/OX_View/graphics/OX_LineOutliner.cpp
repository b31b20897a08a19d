/*
 * Collects the two offset sides of a polyline in the lists left and right, then writes left
 * forwards and right backwards so that they join into a fillable ring. outlinePath cuts the input
 * at separators and passes the pieces to outlineSubPath, which first sets the half widths and
 * miter distance that the cap and corner code reads. Real corners go through addCorner, open ends
 * and full reversals through addCap. The lists are members reused from piece to piece, so the code
 * that fills them clears them first.
 */
#include "OX_View/graphics/OX_LineOutliner.h"

#include <algorithm>
#include <cmath>

#include "OrvexFrame/files/OX_PathGeometry.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

constexpr float kParallel = 0.00001f;

float length(vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

// The left normal (-d.y, d.x) of the unit direction from a to b.
vec2 leftNormal(vec2 a, vec2 b) {
    const vec2 d = (b - a) / length(b - a);
    return vec2{-d.y, d.x};
}

// Turns v by an angle when first holds (cos, cos) and second holds (-sin, sin).
vec2 rotated(vec2 v, vec2 first, vec2 second) {
    return vec2{first.x * v.x + second.x * v.y, first.y * v.y + second.y * v.x};
}

// Where the line a0 -> a1 meets the line b0 -> b1 (both extended). Lines on
// one line give the middle of a0 and a1; parallel lines give `fallback`.
// `inside` tells whether the point lies on both segments.
vec2 meetingPoint(vec2 a0, vec2 a1, vec2 b0, vec2 b1, vec2 fallback, bool* inside, bool* found) {
    const vec2 r = a1 - a0, s = b1 - b0;
    // Solves a0 + r * t = b0 + s * u by cross products. For (0,0)-(4,0) and (2,-1)-(2,1), den is 8
    // and tn and un are 4, so t = u = 0.5 and the point is (2,0).
    const float den = r.x * s.y - s.x * r.y;
    const float tn = s.x * (a0.y - b0.y) - (a0.x - b0.x) * s.y;
    const float un = r.x * (a0.y - b0.y) - (a0.x - b0.x) * r.y;
    if (inside) *inside = false;
    if (found) *found = false;
    if (std::fabs(tn) < kParallel && std::fabs(un) < kParallel && std::fabs(den) < kParallel) return (a0 + a1) * 0.5f;
    if (std::fabs(den) < kParallel) return fallback;
    const float t = tn / den, u = un / den;
    if (found) *found = true;
    if (inside) *inside = t >= 0.0f && t <= 1.0f && u >= 0.0f && u <= 1.0f;
    return a0 + r * t;
}

}  // namespace

void OX_LineOutliner::findSubPathEnds(const vec2* p, int32_t n, std::vector<int32_t>& result) {
    result.clear();
    for (int32_t i = 0; i < n; ++i)
        if (isPathSeparator(p[i])) result.push_back(i);
    // Without this entry the points behind the last separator would not be outlined.
    if (n > 0 && !isPathSeparator(p[n - 1])) result.push_back(n);
}

void OX_LineOutliner::outlinePath(const vec2* p, int32_t n, std::vector<vec2>& out, bool closed, float width) {
    // Emptied before p is read, so p must not point into out.
    out.clear();
    if (!p || n < 2) {
        OX_STD::print("inNumPoints < 2");
        return;
    }
    findSubPathEnds(p, n, ends);
    int32_t start = 0;
    int32_t produced = 0;
    for (const int32_t end : ends) {
        if (end - start >= 2) {
            const size_t before = out.size();
            // Goes in ahead of the piece, because whether the piece adds anything is known only
            // afterwards; the resize below takes it back.
            if (produced >= 1) out.push_back(kPathSeparator);
            outlineSubPath(p + start, end - start, out, closed, width);
            // A sub-path that adds nothing leaves no separator behind either.
            if (out.size() > before + (produced >= 1 ? 1u : 0u))
                ++produced;
            else
                out.resize(before);
        }
        start = end + 1;
    }
    while (!out.empty() && isPathSeparator(out.back())) out.pop_back();
}

// Pushes the right-hand point a first and the left-hand point b last. outlineSubPath relies on
// this order when it reverses the list holding the end cap.
void OX_LineOutliner::addCap(std::vector<vec2>& list, bool extend, bool endSide, vec2 p, vec2 n) {
    const vec2 a = p - offset(n);
    const vec2 b = p + offset(n);
    if (cap == kButtCap && !extend) {
        list.push_back(a);
        list.push_back(b);
    } else if (cap == kSquareCap || extend) {
        // A square cap moves out by half the width, a reversal by half the miter distance: for
        // width 4 and limit 3 that is 2 and 3.
        vec2 e{halfWidthX, halfWidthY};
        if (extend) e = e * (miterLimit * 0.5f);
        if (endSide) e = -e;
        const vec2 move{-n.y * e.x, n.x * e.y};  // away from the line at either end
        list.push_back(a + move);
        list.push_back(b + move);
    } else {
        list.push_back(a);
        // About one step per unit of width: width 10 gives k = 9, steps of 20 degrees and 8 points
        // between a and b.
        const int32_t k = std::max(2, static_cast<int32_t>(2.0f * halfWidthX) - 1);
        vec2 first, second;
        rotationVectors(&first, &second, (endSide ? 180.0f : -180.0f) / static_cast<float>(k));
        vec2 v = a - p;
        for (int32_t i = 1; i < k; ++i) {
            v = rotated(v, first, second);
            list.push_back(p + v);
        }
        list.push_back(b);
    }
}

void OX_LineOutliner::addRoundJoin(std::vector<vec2>& list, bool flip, vec2 p, vec2 a, vec2 b) {
    const vec2 v = a - p, w = b - p;
    // Rounding can push the cosine just past 1, where acos would give NaN, hence the clamp.
    const float cosine = (v.x * w.x + v.y * w.y) / (length(v) * length(w));
    const float theta = std::acos(std::clamp(cosine, -1.0f, 1.0f)) * 180.0f / 3.1415927f;
    const float chord = length(a - b);
    // The comparison also fails for NaN, so neither NaN nor a huge chord reaches the integer cast.
    const int32_t k = std::max(2, chord < 1.0e6f ? static_cast<int32_t>(chord) : 2);
    const float step = (flip ? theta : -theta) / static_cast<float>(k);
    list.push_back(a);
    for (int32_t i = 1; i < k; ++i) {
        vec2 first, second;
        // Turned from v by the whole angle each time, so rounding does not build up along the arc.
        rotationVectors(&first, &second, step * static_cast<float>(i));
        list.push_back(p + rotated(v, first, second));
    }
    list.push_back(b);
}

// The offset lines of both segments meet at m on the left; reflecting m through p1 gives the right
// side's point. If the offset segments really cross, left is the inner side and the bevel or round
// goes to the right, otherwise to the left.
void OX_LineOutliner::addCorner(vec2 p0, vec2 p1, vec2 v, vec2 nIn, vec2 nOut) {
    const vec2 a0 = p0 + offset(nIn), a1 = p1 + offset(nIn);
    const vec2 b0 = p1 + offset(nOut), b1 = v + offset(nOut);
    bool leftInner = false;
    // Parallel offset lines have no meeting point; the corner's own offset
    // point stands in for it.
    const vec2 m = meetingPoint(a0, a1, b0, b1, a1, &leftInner, nullptr);

    bool leftDue = true;   // the left side receives the meeting point (or the cut)
    bool rightDue = true;  // the right side receives its mirror (or the cut's)
    if (leftInner) {
        if (join == kBevelJoin) {
            right.push_back(p1 - offset(nIn));
            right.push_back(p1 - offset(nOut));
            rightDue = false;
        } else if (join == kRoundJoin) {
            addRoundJoin(right, true, p1, p1 - offset(nIn), p1 - offset(nOut));
            rightDue = false;
        }
    } else if (join == kBevelJoin) {
        left.push_back(a1);
        left.push_back(b0);
        leftDue = false;
    } else if (join == kRoundJoin) {
        addRoundJoin(left, false, p1, a1, b0);
        leftDue = false;
    }

    const vec2 mirror = p1 * 2.0f - m;
    // Compares the full length from m to its mirror. For width 4, limit 3 and a right angle that
    // is about 5.66 against 6, so the miter stays whole.
    if (miterDistance > length(m - mirror)) {
        if (leftDue) left.push_back(m);
        if (rightDue) right.push_back(mirror);
        return;
    }
    // Cut the miter across at half the miter distance from the corner.
    const vec2 toM = m - p1;
    const vec2 u = toM / length(toM);
    const vec2 c = p1 + u * (miterDistance * 0.5f);
    // For unit normals, nIn - nOut is perpendicular to nIn + nOut, so the cut runs square across
    // the miter.
    const vec2 cutEnd = c + (nIn - nOut);
    const vec2 x1 = meetingPoint(a0, a1, c, cutEnd, a1, nullptr, nullptr);
    const vec2 x2 = meetingPoint(b0, b1, c, cutEnd, b0, nullptr, nullptr);
    if (leftDue) {
        left.push_back(x1);
        left.push_back(x2);
    }
    if (rightDue) {
        right.push_back(p1 * 2.0f - x1);
        right.push_back(p1 * 2.0f - x2);
    }
}

void OX_LineOutliner::outlineSubPath(const vec2* p, int32_t n, std::vector<vec2>& out, bool closed, float width) {
    halfWidthX = halfWidthY = width * 0.5f;
    miterDistance = width * 0.5f * miterLimit;
    // The first segment with a length; every segment is searched, so a line
    // whose first points coincide still outlines the rest.
    int32_t k = 1;
    while (k < n && p[k] == p[k - 1]) ++k;
    if (k >= n) {
        OX_STD::print("empty line not being outlined");
        return;
    }
    vec2 prev = p[k - 1];
    vec2 corner = p[k];
    vec2 nIn = leftNormal(prev, corner);

    // One segment has no corners and gives a single ring even when closed is set. From (0,0) to
    // (10,0) with width 2 and butt caps: (0,-1), (0,1), (10,1), (10,-1).
    if (n == 2) {
        addCap(out, false, false, prev, nIn);
        left.clear();
        addCap(left, false, true, corner, nIn);
        out.insert(out.end(), left.rbegin(), left.rend());
        return;
    }
    left.clear();
    right.clear();
    if (!closed) addCap(left, false, false, prev, nIn);
    // A closed line runs two indices past the end, so p[n - 1] and p[0] get their corners too: n =
    // 4 handles p[1], p[2], p[3], p[0].
    const int32_t last = closed ? n + 1 : n - 1;
    for (int32_t i = k + 1; i <= last; ++i) {
        const vec2 v = p[closed ? i % n : i];
        // Skipping keeps corner and nIn as they are; a normal taken from so short a segment would
        // be unreliable or divide by zero.
        if ((std::fabs(v.x - corner.x) < 0.001f && std::fabs(v.y - corner.y) < 0.001f) || v == corner) continue;
        const vec2 nOut = leftNormal(corner, v);
        const vec2 sum = nIn + nOut;
        // The squared sum of two unit normals is 2 + 2 cos(turn), so this passes turns below about
        // 0.57 degrees.
        if (sum.x * sum.x + sum.y * sum.y > 3.9999f) {
            // Straight on: no corner.
        } else if (std::fabs(sum.x) < 0.001f && std::fabs(sum.y) < 0.001f) {
            // The line turns back on itself.
            addCap(left, true, false, corner, nOut);
            addCap(right, true, true, corner, nIn);
        } else {
            addCorner(prev, corner, v, nIn, nOut);
        }
        nIn = nOut;
        prev = corner;
        corner = v;
    }
    if (!closed) addCap(right, false, true, p[n - 1], nIn);
    out.insert(out.end(), left.begin(), left.end());
    if (closed) out.push_back(kPathSeparator);
    out.insert(out.end(), right.rbegin(), right.rend());
}
