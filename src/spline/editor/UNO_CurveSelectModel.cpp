/*
 * Holds the calculations behind a curve selector: descriptor bytes and the names read from them,
 * curve positions on a scale of 0 to 100, thumbnails, default curves and the layout of previews.
 * The functions keep no state between calls and work on the arrays the caller passes. A slot is an
 * index into the record array, and moving a curve changes its position but not its slot, so
 * sortedPresent is what gives the order along the scale.
 */
#include "spline/editor/UNO_CurveSelectModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "OrvexFrame/files/OX_PathGeometry.h"

namespace UNO_CurveSelect {

namespace {

constexpr float kPreviewTolerance = 0.002f;
// The widest field a name pattern's conversion may ask for: a name has at
// most 31 characters.
constexpr int32_t kMaxNameWidth = 31;
constexpr int32_t kMaxRelaxPasses = 50;
constexpr float kMaxRelaxStep = 50.0f;

// Copied bytewise because a field in a byte array need not be aligned for a direct read. The value
// is in the machine's own byte order, as writeU32 stores it.
uint32_t readU32(const uint8_t* at) {
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}
void writeU32(uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); }

bool present(const CurvePosition& r) { return (r.flags & UnoSpline::CP_PRESENT) != 0; }

// How far a preview reaches: curve positions and handle fractions beyond
// these are drawn at them.
constexpr float kPreviewPositionReach = 1000.0f;
constexpr float kPreviewHandleReach = 100.0f;

// NaN needs its own case, as std::clamp would hand it through; infinities end at the reach.
float withinReach(float v, float reach) { return std::isnan(v) ? 0.0f : std::clamp(v, -reach, reach); }

}  // namespace

void initialDescriptor(uint8_t (&d)[kDescriptorSize]) {
    std::memset(d, 0, sizeof d);
    writeU32(d, kDescriptorTag);
    writeU32(d + 4, 1);
    writeU32(d + 8, 2);
    writeU32(d + 172, 4);
    writeU32(d + 176, 32);
    writeU32(d + 180, 16);
    writeU32(d + 184, 0);
}

// A name that fills the field needs no terminator; strnlen stops at the field's size.
std::string moduleName(const uint8_t (&d)[kDescriptorSize]) {
    const char* name = reinterpret_cast<const char*>(d + kModuleNameOffset);
    return std::string(name, strnlen(name, kModuleNameSize));
}

int32_t curveKind(const uint8_t (&d)[kDescriptorSize]) { return int32_t(readU32(d + kCurveKindOffset)); }

// Decides whether a pattern from the descriptor may go to snprintf with one int argument. "Crv%d"
// and "Env%02d" pass; "%s", "%%", "%-3d", a pattern without a conversion and one with two are
// refused.
bool isSafeNamePattern(const char* pattern, size_t size) {
    int32_t conversions = 0;
    const size_t n = strnlen(pattern, size);
    if (n == size) return false;  // no terminator inside the field
    for (size_t i = 0; i < n; ++i) {
        if (pattern[i] != '%') continue;
        size_t j = i + 1;
        // A width beyond the name's 31 characters would only make the
        // formatter pad (a width of 10^8 takes seconds).
        int32_t width = 0;
        for (; j < n && pattern[j] >= '0' && pattern[j] <= '9'; ++j) {
            width = width * 10 + (pattern[j] - '0');
            // Tested after each digit, so width stays below 320 and cannot overflow however many
            // digits follow.
            if (width > kMaxNameWidth) return false;
        }
        if (j >= n || (pattern[j] != 'd' && pattern[j] != 'i')) return false;
        ++conversions;
        i = j;
    }
    return conversions == 1;
}

// Slots count from 0 and names from 1, so slot 0 under the fallback pattern is "Crv1". Longer
// results are cut to 31 characters.
std::string curveParameterName(const uint8_t (&d)[kDescriptorSize], int32_t slot) {
    const char* pattern = reinterpret_cast<const char*>(d + kPatternOffset);
    if (!isSafeNamePattern(pattern, kPatternSize)) pattern = "Crv%d";
    char name[32];
    // The pattern holds exactly one integer conversion (checked above).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(name, sizeof name, pattern, slot + 1);
#pragma GCC diagnostic pop
    return name;
}

std::vector<int32_t> sortedPresent(const CurvePosition* records, int32_t count) {
    std::vector<int32_t> slots;
    for (int32_t i = 0; i < count; ++i)
        if (present(records[i])) slots.push_back(i);
    // A NaN position sorts as 0, so the order stays a strict weak one.
    const auto key = [records](int32_t s) { return std::isnan(records[s].position) ? 0.0f : records[s].position; };
    // Stable, so curves at the same position stay in slot order.
    std::stable_sort(slots.begin(), slots.end(), [&key](int32_t a, int32_t b) { return key(a) < key(b); });
    return slots;
}

int32_t countFlag(const CurvePosition* records, int32_t count, uint32_t flag) {
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) n += (records[i].flags & flag) ? 1 : 0;
    return n;
}

std::vector<vec2> buildPreviewPolyline(const UnoSpline::Array& c) {
    std::vector<vec2> out;
    const int32_t n = c.pointsInUse();
    if (n == 0) return out;
    // Blocks from the engine may hold any finite number. The thumbnail takes
    // them within reach, so that the differences and the Bezier sums below
    // stay finite; the curve itself is not changed.
    std::vector<UnoSpline::Point> points(c.points, c.points + n);
    for (UnoSpline::Point& p : points) {
        p.XY = {withinReach(p.XY.x, kPreviewPositionReach), withinReach(p.XY.y, kPreviewPositionReach)};
        p.IV = {withinReach(p.IV.x, kPreviewHandleReach), withinReach(p.IV.y, kPreviewHandleReach)};
        p.OV = {withinReach(p.OV.x, kPreviewHandleReach), withinReach(p.OV.y, kPreviewHandleReach)};
    }
    const float x0 = points[0].XY.x;
    float largest = x0;
    for (int32_t i = 1; i < n; ++i) largest = std::max(largest, points[size_t(i)].XY.x);
    const float span = largest - x0;
    // A curve whose points share one x has span 0 and keeps its x, which avoids a division by
    // zero. Otherwise, with points from 0 to 4, x 3 becomes 0.75.
    const auto scaled = [span](vec2 p) { return span > 0 ? vec2{p.x / span, p.y} : p; };
    out.push_back(points[0].XY);
    for (int32_t i = 0; i + 1 < n; ++i) {
        const UnoSpline::Point& P = points[size_t(i)];
        const UnoSpline::Point& Q = points[size_t(i) + 1];
        const float dx = Q.XY.x - P.XY.x, dy = Q.XY.y - P.XY.y;
        // Handles are fractions of dx and dy, so a segment without extent in one direction is a
        // line whatever its handles. Equal x and y fractions put both control points on the chord,
        // which gives a line too. Such segments need just their end point.
        const bool straight =
            P.XY.x == Q.XY.x || P.XY.y == Q.XY.y || (P.OV.x == P.OV.y && Q.IV.x == Q.IV.y);
        if (!straight) {
            // Wider segments get more steps: dx 0.25 gives 8, and from 0.5 on it stays at 16. The
            // loop adds the inner points only, seven for 8 steps, as the end point follows for
            // every segment.
            const int32_t steps = int32_t(std::clamp(dx * 32.0f, 6.0f, 16.0f));
            // Both control points are measured from P, the incoming handle of Q included: with P
            // at x 1, Q at x 3 and IV.x 0.9, the second one lies at 2.8.
            const vec2 a = P.XY, b{P.XY.x + P.OV.x * dx, P.XY.y + P.OV.y * dy},
                       cc{P.XY.x + Q.IV.x * dx, P.XY.y + Q.IV.y * dy}, d = Q.XY;
            for (int32_t k = 1; k < steps; ++k) {
                const float t = float(k) / float(steps), u = 1 - t;
                const vec2 s{u * u * u * a.x + 3 * u * u * t * b.x + 3 * u * t * t * cc.x + t * t * t * d.x,
                             u * u * u * a.y + 3 * u * u * t * b.y + 3 * u * t * t * cc.y + t * t * t * d.y};
                out.push_back(scaled(s));
            }
        }
        out.push_back(scaled(Q.XY));
    }
    simplifyPolyline(out, 0, kPreviewTolerance);
    return out;
}

// Kind 1 gives a four-point curve over x 0..4 with both loop marks on its third point; any other
// kind gives two points falling from 1 to 0. The first and last flags must stay on the end rows.
void makeDefaultCurve(UnoSpline::Array& out, int32_t kind) {
    out = UnoSpline::Array();
    struct Row {
        float x, y, ivx, ivy, ovx, ovy;
        uint16_t flags;
    };
    static const Row kFourPoints[] = {{0, 0, 0.5f, 0.5f, 0.15f, 0.47f, UnoSpline::PF_FIRST},
                                      {1, 1, 0.53f, 0.85f, 0.02f, 0.79f, 0},
                                      {3, 0.5f, 0.21f, 0.98f, 0.1f, 0.57f, 0},
                                      {4, 0, 0.43f, 0.9f, 0.33f, 0.33f, UnoSpline::PF_LAST}};
    static const Row kTwoPoints[] = {{0, 1, 0.1f, 0.7f, 0.5f, 0.5f, UnoSpline::PF_FIRST},
                                     {1, 0, 0.5f, 0.5f, 0.5f, 0.5f, UnoSpline::PF_LAST}};
    const Row* rows = kind == 1 ? kFourPoints : kTwoPoints;
    const int32_t n = kind == 1 ? 4 : 2;
    for (int32_t i = 0; i < n; ++i) {
        UnoSpline::Point& p = out.points[i];
        p.XY = {rows[i].x, rows[i].y};
        p.IV = {rows[i].ivx, rows[i].ivy};
        p.OV = {rows[i].ovx, rows[i].ovy};
        p.MV = {0, 0};
        p.flags = rows[i].flags;
        p.indexUnsorted = uint16_t(i);
    }
    out.numPoints = n;
    if (kind == 1) out.loopStartX = out.loopEndX = 3.0f;
}

namespace {

// Marking the slot before looking at neighbours lets each slot move at most once, which ends the
// recursion. With positions 40, 40.5 and 41.2, placing the first at 40 with offset 1 sends the
// second to 41, and that pushes the third to 42.
void pushAsideOnce(CurvePosition* r, int32_t count, int32_t slot, float value, float offset, std::vector<bool>& moved) {
    moved[size_t(slot)] = true;
    r[slot].position = std::clamp(value, 0.0f, 100.0f);
    // A curve stopped at either end pushes nobody further, so curves may gather there.
    if (value < 0.0f || value > 100.0f) return;
    for (int32_t i = 0; i < count; ++i) {
        if (i == slot || moved[size_t(i)] || !present(r[i])) continue;
        if (std::fabs(r[i].position - r[slot].position) < 1.0f)
            pushAsideOnce(r, count, i, r[slot].position + offset, offset, moved);
    }
}

}  // namespace

void pushAside(CurvePosition* records, int32_t count, int32_t slot, float value, float offset) {
    if (slot < 0 || slot >= count) return;
    std::vector<bool> moved(size_t(count), false);
    pushAsideOnce(records, count, slot, value, offset, moved);
}

// Moves a curve by delta and takes along those it comes within 1 of, each by the same delta. The
// queue works outwards from the given slot, and the result lists the moved slots in that order; a
// slot out of range gives an empty list.
std::vector<int32_t> nudge(CurvePosition* r, int32_t count, int32_t slot, float delta) {
    std::vector<int32_t> order;
    if (slot < 0 || slot >= count) return order;
    std::vector<bool> moved(size_t(count), false);
    std::vector<int32_t> pending{slot};
    while (!pending.empty()) {
        const int32_t s = pending.front();
        pending.erase(pending.begin());
        // A slot can be queued by several neighbours before its turn comes, so repeats are dropped
        // here.
        if (moved[size_t(s)]) continue;
        moved[size_t(s)] = true;
        order.push_back(s);
        const float p = r[s].position + delta;
        r[s].position = std::clamp(p, 0.0f, 100.0f);
        if (p < 0.0f || p > 100.0f) continue;
        for (int32_t i = 0; i < count; ++i)
            if (!moved[size_t(i)] && present(r[i]) && std::fabs(r[i].position - r[s].position) < 1.0f)
                pending.push_back(i);
    }
    return order;
}

void distributeEvenly(CurvePosition* r, int32_t count) {
    const std::vector<int32_t> slots = sortedPresent(r, count);
    // With one curve the step would divide by zero; it keeps its position. Three curves go to 0,
    // 50 and 100.
    if (slots.size() < 2) return;
    const float step = 100.0f / float(slots.size() - 1);
    float at = 0.0f;
    for (int32_t s : slots) {
        r[s].position = at;
        at += step;
    }
}

void reverseOrder(CurvePosition* r, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (present(r[i])) r[i].position = 100.0f - r[i].position;
}

// Finds a common preview width and a left edge for each dot. dotX must ascend, as overlaps are
// looked for between neighbours only. On false, width is left as it was.
bool layoutPreviewTargets(const std::vector<float>& dotX, float areaX, float areaW, float boundsX, float boundsW,
                          float minWidth, float maxWidth, float& width, std::vector<float>& targets) {
    const size_t n = dotX.size();
    targets.clear();
    // One preview or none: nothing to divide among.
    if (n < 2) return false;
    float step = areaW / float(n);
    width = maxWidth;
    if (step < width) {
        width = step;
        if (step < minWidth) {
            width = minWidth;
            // Even the smallest previews do not fit side by side, so they overlap evenly with the
            // last ending at the area's right edge. For a width of 400, ten previews and a minimum
            // of 50, the step is 350 / 9, about 38.9.
            step = (areaW - minWidth) / float(n - 1);
        }
    }
    targets.resize(n);
    if (step < width) {
        for (size_t k = 0; k < n; ++k) targets[k] = areaX + float(k) * step;
        return true;
    }
    const float lo = boundsX, hi = boundsX + boundsW - width;
    // Not std::clamp, which requires lo <= hi: bounds narrower than a preview put hi below lo, and
    // then lo wins.
    const auto clampX = [&](float v) { return std::max(lo, std::min(v, hi)); };
    for (size_t k = 0; k < n; ++k) targets[k] = clampX(dotX[k] - width / 2);
    const auto overlapping = [&] {
        for (size_t k = 0; k + 1 < n; ++k)
            if (targets[k + 1] - targets[k] < width) return true;
        return false;
    };
    // Splits an overlap between two neighbours. At width 60, edges 100 and 130 overlap by 30 and
    // move to 85 and 145. The left one stops at the bounds, and a single move is held to
    // kMaxRelaxStep.
    const auto relax = [&](size_t k) {
        const float gap = targets[k] - (targets[k - 1] + width);
        if (gap >= 0) return;
        const float d = std::min(std::fabs(gap) / 2, kMaxRelaxStep);
        targets[k - 1] = std::max(boundsX, targets[k - 1] - d);
        targets[k] += d;
    };
    // Resolving one pair can push into the next, so sweeps run both ways until nothing overlaps.
    // Crowded dots may never settle; the pass limit then ends the loop and the remaining overlap
    // is kept.
    for (int32_t pass = 0; pass < kMaxRelaxPasses && overlapping(); ++pass) {
        for (size_t k = 1; k < n; ++k) relax(k);
        for (size_t k = n - 1; k >= 1; --k) relax(k);
        for (float& t : targets) t = clampX(t);
    }
    return true;
}

}  // namespace UNO_CurveSelect
