/*
 * Draws a polygon with optional rounded corners and bowed edges, and, as a second shape, a cell
 * texture that evolves as it is painted. For the polygon, kStarRows ties each editable field to
 * its names and range, and naming, editing, reading and writing go through that table. buildFor
 * turns the fields, bounds and value into arguments for buildStar, whose points serve both
 * getOutline and drawShape. The cell shape keeps its state in grid, which its drawShape reseeds or
 * advances before painting.
 */
#include "skin/OX_ShapeStar.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"

namespace {

constexpr float kStarPi = 3.1415927f;

// Whole value of v within lo..hi (NaN gives lo).
int32_t wholeWithin(float v, int32_t lo, int32_t hi) {
    // The negated test also catches NaN, and both limits are tested before the cast because
    // converting a float outside the range of int32_t is undefined. The fraction is cut: 5.9
    // within 3..23 gives 5.
    if (!(v >= static_cast<float>(lo))) return lo;
    if (v >= static_cast<float>(hi)) return hi;
    return static_cast<int32_t>(v);
}

float within(float v, float lo, float hi) { return !(v >= lo) ? lo : (v > hi ? hi : v); }

struct StarRow {
    const char* scriptName;
    const char* displayName;
    float OX_ShapeStar::*field;
    float min, max;
};
// A row's position is its parameter index. A new row also needs the literal 6 changed in
// parameterName, editParameter and the header's parameterCount.
constexpr StarRow kStarRows[] = {
    {"minAngle", "minAngle", &OX_ShapeStar::minAngle, -360, 360},
    {"maxAngle", "maxAngle", &OX_ShapeStar::maxAngle, -360, 360},
    {"numEdges", "numEdges", &OX_ShapeStar::numEdges, 3, 23},
    {"cornerRadius", "cornerRadius", &OX_ShapeStar::cornerRadius, 0, 50},
    {"edgeBow", "edgeBow", &OX_ShapeStar::edgeBow, 0, 100},
    {"outlineWidth", "outline", &OX_ShapeStar::outlineWidth, 0, 100},
};

}  // namespace

// ---- OX_ShapeStar -------------------------------------------------------------

OX_ShapeStar::OX_ShapeStar(OX_ViewMan* vm, int32_t scriptIndex) : OX_Shape(vm, scriptIndex) {
    makeDefaultName("Star Shape");
}

const char* OX_ShapeStar::parameterName(int32_t index) {
    return index >= 0 && index < 6 ? kStarRows[index].displayName : "huh?";
}

void OX_ShapeStar::editParameter(int32_t index, float delta) {
    const bool known = index >= 0 && index < 6;
    if (known) {
        const StarRow& r = kStarRows[index];
        // A step past an end stops there: numEdges 22.5 plus 1 gives 23. The field may hold a
        // fraction between steps, which edgeCount drops.
        this->*r.field = within(this->*r.field + delta, r.min, r.max);
    }
    // An unknown index still reports, with a null name and 0, and changes no field.
    reportOwnParameter(known ? parameterName(index) : nullptr, known ? this->*kStarRows[index].field : 0.0f);
}

void OX_ShapeStar::setProperty(const char* propertyName, int32_t id, const char* value) {
    OX_Shape::setProperty(propertyName, id, value);
    if (!propertyName) return;
    // Apart from numEdges, the fields keep the script's number as read, even outside the range
    // that editParameter applies.
    for (const StarRow& r : kStarRows)
        if (std::strcmp(propertyName, r.scriptName) == 0) this->*r.field = scriptFloat(value);
    // The polygon buffers hold at most 23 corners.
    numEdges = within(numEdges, kMinEdges, kMaxEdges);
}

void OX_ShapeStar::writeGraphic(FILE* file) {
    if (!file) return;
    OX_Shape::writeGraphic(file);
    // Uses the script names, since those are what setProperty compares with; values are rounded to
    // two decimals.
    for (const StarRow& r : kStarRows)
        std::fprintf(file, "\nGR_PROPERTY graphic='%s' name='%s' id='0' value='%.2f'", name, r.scriptName,
                     static_cast<double>(this->*r.field));
}

// Emits m points per corner on a small circle of radius d whose centre lies d inside the outer
// radius, then m more for a bowed edge. With 5 edges, radius 50, d 5 and e 1, m is 5, the arc is
// 72 degrees in steps of 18, the small centres lie 45 from the middle and 25 points result.
int32_t OX_ShapeStar::buildStar(vec2* points, int32_t n, float cx, float cy, float radius, float d, float e,
                                float r) {
    n = std::clamp(n, kMinEdges, kMaxEdges);
    const int32_t m = wholeWithin(d * e, 0, 10);
    // At e 1 the arc equals the polygon's turn at a corner, 2 pi / n, so straight edges leave it
    // as tangents and gap is 0. A larger e widens the arc and makes gap negative.
    const float arc = (kStarPi - static_cast<float>(n - 2) * kStarPi / static_cast<float>(n)) * e;
    const float cornerStep = m >= 2 ? arc / static_cast<float>(m - 1) : 0.0f;
    // Fewer than two points cannot form an arc, so the corner stays sharp and moves out to the
    // full radius. The loop then skips the bow too, so edgeBow shows only once d * e reaches 2.
    const float dUsed = m < 2 ? 0.0f : d;
    const float gap = 2.0f * kStarPi / static_cast<float>(n) - arc;
    int32_t count = 0;
    for (int32_t i = 0; i < n; ++i) {
        const float p = static_cast<float>(i) * 2.0f * kStarPi / static_cast<float>(n);
        const vec2 c{cx + (radius - dUsed) * std::cos(p + r), cy + (radius - dUsed) * std::sin(p + r)};
        if (m < 2) {
            points[count++] = c;
            continue;
        }
        float q = 0.0f;
        for (int32_t k = 0; k < m; ++k) {
            q = static_cast<float>(k) * cornerStep + p - arc / 2.0f + r;
            points[count++] = c + vec2{std::cos(q), std::sin(q)} * dUsed;
        }
        if (!(e > 1.0f)) continue;
        // The bowed edge: an arc around the point where the corner's last
        // radius meets the line from the centre through the edge's middle.
        const vec2 last = points[count - 1];
        const float t = p + kStarPi / static_cast<float>(n) + r;
        // The distance from last, along direction q, to the line at angle t. The denominator is
        // sin(q - t) with q - t = (e - 1) pi / n, which is zero for a straight edge; the e > 1
        // test above keeps that case out.
        const float s = ((last.x - cx) * std::sin(t) - (last.y - cy) * std::cos(t)) /
                        (std::cos(t) * std::sin(q) - std::sin(t) * std::cos(q));
        const vec2 centre = last + vec2{std::cos(q), std::sin(q)} * s;
        for (int32_t k = 0; k < m; ++k) {
            // With gap negative, u starts at q + pi, which is last again, and runs to the mirrored
            // point where the next corner begins, so the joints appear twice in the list.
            const float u = t + kStarPi + static_cast<float>(k) * gap / static_cast<float>(m - 1) - gap / 2.0f;
            points[count++] = centre + vec2{std::cos(u), std::sin(u)} * s;
        }
    }
    return count;
}

int32_t OX_ShapeStar::edgeCount() const { return wholeWithin(numEdges, kMinEdges, kMaxEdges); }

int32_t OX_ShapeStar::buildFor(vec2* points, const OX_Rect& bounds, float v) const {
    // Only the width sets the size; the height just places the centre.
    const float hw = bounds.w / 2.0f;
    const int32_t n = edgeCount();
    // The factor n cancels the division by n in buildStar: edgeBow 100 with 5 edges gives 2, and
    // each end of a corner's arc is widened by 36 degrees whatever the edge count.
    const float bow = edgeBow * 0.002f * static_cast<float>(n) + 1.0f;
    const float rotation = (minAngle + (maxAngle - minAngle) * v) * kStarPi / 180.0f;
    return buildStar(points, n, bounds.x + hw, bounds.y + bounds.h / 2.0f, hw, cornerRadius * hw * 0.01f, bow,
                     rotation);
}

int32_t OX_ShapeStar::getOutline(vec2* points, const OX_Rect& bounds, int32_t maxPoints, float v, float) {
    const int32_t n = edgeCount();
    if (!points || n > maxPoints) return 0;
    // A local buffer, because buildStar may write up to kMaxStarPoints however little room the
    // caller has.
    vec2 star[kMaxStarPoints];
    const int32_t count = buildFor(star, bounds, v);
    // The test is strict: a star of 25 points needs maxPoints 26, and at 25 the plain corners are
    // returned instead.
    if (count < maxPoints) {
        std::copy(star, star + count, points);
        return count;
    }
    const float hw = bounds.w / 2.0f;
    const float rotation = (minAngle + (maxAngle - minAngle) * v) * kStarPi / 180.0f;
    for (int32_t i = 0; i < n; ++i) {
        const float a = static_cast<float>(i) * 2.0f * kStarPi / static_cast<float>(n) + rotation;
        points[i] = vec2{bounds.x + hw + hw * std::cos(a), bounds.y + bounds.h / 2.0f + hw * std::sin(a)};
    }
    return n;
}

void OX_ShapeStar::drawShape(OX_Context* context, const OX_Rect& bounds, OX_Colour* colour0, OX_Colour*, float v,
                             float, float alpha) {
    if (!context) return;
    Paints paints(context, alpha);
    if (!paints.visible()) return;
    OX_Colour* fill = paints.use(colour0 ? colour0 : colours[0]);
    OX_Colour* outline = colours[1];  // the outline is not faded
    vec2 points[kMaxStarPoints];
    const int32_t n = buildFor(points, bounds, v);
    if (fill) {
        context->setColour(fill);
        context->fillPolygon(points, n, nullptr);
    }
    if (outline) {
        context->setColour(outline);
        context->strokePath(points, n, true, outlineWidth);
    }
}

// ---- OX_CellShape -------------------------------------------------------------

OX_CellShape::OX_CellShape(OX_ViewMan* vm, int32_t scriptIndex)
    : OX_Shape(vm, scriptIndex),
      grid(static_cast<size_t>(kSide * kSide)),
      previous(static_cast<size_t>(kSide * kSide)),
      totals(static_cast<size_t>(kSide * kSide)) {
    randomise();
}

int32_t OX_CellShape::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    int32_t n = 0;
    describeFloat(out[n++], "radius1", &radius1, 1, 50, 10, 1);
    // The default is the value a cell shape is made with, so that every
    // other value is written and read back.
    describeFloat(out[n++], "radius2", &radius2, 1, 50, 20, 1);
    describeFloat(out[n++], "weight1", &weight1, 1, 50, 1, 1);
    describeFloat(out[n++], "weight2", &weight2, 1, 50, 1, 1);
    describeFloat(out[n++], "offset", &offset, -10, 10, 0, 0.1f);
    describeFloat(out[n++], "restart", &restart, -10, 10, 0, 0.1f);
    return n;
}

void OX_CellShape::setProperty(const char* propertyName, int32_t id, const char* value) {
    OX_Shape::setProperty(propertyName, id, value);
    radius1 = within(radius1, 1.0f, 50.0f);
    radius2 = within(radius2, 1.0f, 50.0f);
}

// Puts 23 noise bits into the mantissa of a float with the exponent of 1.0, which gives a number
// from 1 to just under 2, and subtracts 1. The unsigned state wraps on overflow.
float OX_CellShape::nextNoise() {
    noiseA += 859219139u;
    noiseB = noiseA + (noiseB ^ 574767u);
    return std::bit_cast<float>(0x3F800000u | (noiseB & 0x7FFFFFu)) - 1.0f;
}

void OX_CellShape::randomise() {
    for (float& v : grid) v = nextNoise();
}

void OX_CellShape::step() {
    previous = grid;
    // Radii within 1..50 keep a step near a few hundred million visits at
    // most; the offsets are listed once and every cell's total computed once.
    const int32_t span = static_cast<int32_t>(within(radius1, 1.0f, 50.0f) + within(radius2, 1.0f, 50.0f));
    const float r1 = within(radius1, 1.0f, 50.0f);
    const int32_t inner = static_cast<int32_t>(r1 * r1);
    struct Tap {
        int32_t dx, dy;
        float weight;
    };
    std::vector<Tap> taps;
    for (int32_t k = -span; k < span; ++k)
        for (int32_t l = -span; l < span; ++l) {
            const int32_t d2 = k * k + l * l;
            if (d2 <= span * span) taps.push_back(Tap{k, l, d2 <= inner ? weight1 : -weight2});
        }
    double sum = 0.0;
    // Masking wraps neighbours round the grid's edges, -1 to 255 and 256 to 0. It works only while
    // kSide is a power of two.
    constexpr int32_t kMask = kSide - 1;
    for (int32_t i = 0; i < kSide; ++i)
        for (int32_t j = 0; j < kSide; ++j) {
            double total = 0.0;
            for (const Tap& t : taps)
                total += static_cast<double>(t.weight) *
                         static_cast<double>(previous[static_cast<size_t>(((i + t.dy) & kMask) * kSide + ((j + t.dx) & kMask))]);
            totals[static_cast<size_t>(i * kSide + j)] = total;
            sum += total;
        }
    // The mean total plus offset; 65536 is the number of cells and must follow any change of
    // kSide.
    const double threshold = static_cast<double>(offset) + sum * (1.0 / 65536.0);
    // A cell within 0..1 lands on exactly 0 or 1: 0.3 becomes 1 above the threshold, and 0 below
    // or at it.
    for (size_t c = 0; c < grid.size(); ++c)
        grid[c] = std::clamp(grid[c] + (totals[c] > threshold ? 1.0f : -1.0f), 0.0f, 1.0f);
}

void OX_CellShape::drawShape(OX_Context* context, const OX_Rect& bounds, OX_Colour*, OX_Colour*, float, float,
                             float) {
    if (!context) return;
    // restart begins at 1 and resetValue at 0, so the first draw reseeds the grid once more. The
    // noise state runs on, so a restart does not begin the sequence again.
    if (restart != resetValue) {
        randomise();
        restart = resetValue;
    }
    // The countdown begins at 0, so the first draw steps, the next five count 5 down to 1, and the
    // seventh steps again.
    if (countdown-- < 1) {
        step();
        countdown = 5;
    }
    const float cw = bounds.w / static_cast<float>(kSide), ch = bounds.h / static_cast<float>(kSide);
    for (int32_t i = 0; i < kSide; ++i)
        for (int32_t j = 0; j < kSide; ++j) {
            const float v = cell(i, j);
            context->setColourRGBA(v, v, v, 1.0f);
            context->fillRect(OX_Rect{bounds.x + static_cast<float>(j) * cw, bounds.y + static_cast<float>(i) * ch, cw, ch});
        }
}
