/*
 * Draws three shapes laid out around a circle: a ring segment that can also take a round-ended
 * capsule style, a ring of ticks, and a triangular pointer. Angles are in degrees, clockwise from
 * twelve o'clock, and are turned into points by polar() or by the same arithmetic inline. The
 * ring, the capsule and the pointer work out their geometry afresh from the value at each draw,
 * while the tick ring stays the same at every value. The ring shape's drawSpan repeats the
 * geometry of its drawShape for the part between two values, so the two have to be changed
 * together.
 */
#include "skin/OX_ShapeCirc.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr float kRadiansPerDegree = 0.017453292f;

// The point at `angle` degrees (twelve o'clock, clockwise) and distance r.
vec2 polar(vec2 centre, float angle, float r) {
    // Sine goes to x and minus cosine to y, because y grows downwards: angle 0 lands straight
    // above the centre, and angle 90 with r = 10 lands 10 to its right.
    const float a = angle * kRadiansPerDegree;
    return vec2{centre.x + r * std::sin(a), centre.y - r * std::cos(a)};
}

}  // namespace

// ---- OX_ShapeCirc -------------------------------------------------------------

OX_ShapeCirc::OX_ShapeCirc(OX_ViewMan* vm, int32_t scriptIndex) : OX_Shape(vm, scriptIndex) {
    makeDefaultName("Circ");
    if (!vm) return;
    // Slots 0 to 8 look up "defaultCirc1" to "defaultCirc9". The drawing code tests the slots it
    // uses for null, so an empty slot is allowed.
    for (int32_t i = 0; i < 9; ++i) {
        char colourName[32];
        std::snprintf(colourName, sizeof colourName, "defaultCirc%d", i + 1);
        colours[i] = vm->findColour(colourName);
    }
}

// Fills ten entries and returns their number; the caller's array needs room for them all.
int32_t OX_ShapeCirc::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    int32_t n = 0;
    describeFloat(out[n++], "Rotate Min", &rotateMin, -360, 360, -135, 1);
    describeFloat(out[n++], "Angle Min", &angleMin, -360, 360, 1, 1);
    describeFloat(out[n++], "Inner Min", &innerMin, 0, 1, 0.4f, 0.01f);
    describeFloat(out[n++], "Outer Min", &outerMin, 0, 1, 0.45f, 0.01f);
    describeFloat(out[n++], "Rotate Max", &rotateMax, -360, 360, -135, 1);
    describeFloat(out[n++], "Angle Max", &angleMax, -360, 360, 270, 1);
    describeFloat(out[n++], "Inner Max", &innerMax, 0, 1, 0.4f, 0.01f);
    describeFloat(out[n++], "Outer Max", &outerMax, 0, 1, 0.45f, 0.01f);
    describeFloat(out[n++], "OptionSize", &optionSize, 0, 100, 50, 1);
    // The option is an integer field, so it can't be passed as float storage. The entry is
    // described with a null pointer first, then given its type and address; n moves on only in the
    // last of these statements, so that all three touch the same entry.
    describeFloat(out[n], "Shape Option", nullptr, 0, 4, 0, 1);
    out[n].type = OX_PropertyDescriptor::kInteger;
    out[n++].value = &shapeOption;
    return n;
}

// Ring and capsule give the same four slots different meanings; other options fall back to the
// base class's names. An index outside 0 to 3 leaves the buffer untouched.
void OX_ShapeCirc::colourName(int32_t index, char* buffer, int32_t size) {
    if (!buffer || size <= 0 || index < 0 || index >= 4) return;
    static constexpr const char* kRingNames[] = {"Start", "Mid", "End", "Pip"};
    static constexpr const char* kCapsuleNames[] = {"Outer", "Inner", "none", "none"};
    if (shapeOption == kRing)
        std::snprintf(buffer, static_cast<size_t>(size), "%s", kRingNames[index]);
    else if (shapeOption == kCapsule)
        std::snprintf(buffer, static_cast<size_t>(size), "%s", kCapsuleNames[index]);
    else
        OX_Shape::colourName(index, buffer, size);
}

// The base class sees every property first. After that, "angles" and "radius" pick a field by id,
// so "angles" with id 2 sets rotateMax.
void OX_ShapeCirc::setProperty(const char* propertyName, int32_t id, const char* value) {
    OX_Shape::setProperty(propertyName, id, value);
    if (!propertyName || id < 0 || id > 3) return;
    float* angles[] = {&rotateMin, &angleMin, &rotateMax, &angleMax};
    float* radii[] = {&innerMin, &outerMin, &innerMax, &outerMax};
    if (std::strcmp(propertyName, "angles") == 0) *angles[id] = scriptFloat(value);
    if (std::strcmp(propertyName, "radius") == 0) *radii[id] = scriptFloat(value);
}

void OX_ShapeCirc::writeGraphic(FILE* file) {
    if (!file) return;
    OX_Shape::writeGraphic(file);
    // The order of both arrays is the id written to the script and must match the arrays in
    // setProperty, or saved values would come back in the wrong fields.
    const float angles[] = {rotateMin, angleMin, rotateMax, angleMax};
    const float radii[] = {innerMin, outerMin, innerMax, outerMax};
    for (int32_t i = 0; i < 4; ++i)
        std::fprintf(file, "\nGR_PROPERTY graphic='%s' name='angles' id='%d' value='%.2f'", name, i,
                     static_cast<double>(angles[i]));
    for (int32_t i = 0; i < 4; ++i)
        std::fprintf(file, "\nGR_PROPERTY graphic='%s' name='radius' id='%d' value='%.2f'", name, i,
                     static_cast<double>(radii[i]));
}

void OX_ShapeCirc::drawShape(OX_Context* context, const OX_Rect& bounds, OX_Colour*, OX_Colour*, float v, float,
                             float alpha) {
    if (!context) return;
    if (shapeOption == kCapsule) {
        drawCapsuleStyle(context, bounds, v);
        return;
    }
    if (alpha == 0.0f) return;
    // The ring's centre is placed by fractions of the bounds, while its radii are fractions of the
    // shorter side, so it stays round in oblong bounds.
    const vec2 c{bounds.x + centreX * bounds.w, bounds.y + centreY * bounds.h};
    const float m = std::min(bounds.w, bounds.h);
    const float ri = (innerMin + (innerMax - innerMin) * v) * m;
    const float ro = (outerMin + (outerMax - outerMin) * v) * m;

    setRingColour(context, v, alpha);
    const float s = rotateMin + (rotateMax - rotateMin) * v;
    // The end is the turned start plus a sweep that also follows the value. With both rotate
    // angles -135, angleMin 1 and angleMax 270, a value of 0.5 runs from -135 to 0.5.
    const float e = s + angleMin + (angleMax - angleMin) * v;
    // A negative sweep puts the end before the start, so the two are sorted here. The pip below
    // still uses e, the end that moves with the value.
    context->fillArc(c, ri, ro, std::min(s, e), std::max(s, e));

    if (OX_Colour* pip = colours[3]) {
        context->setColourRGBA(pip->red, pip->green, pip->blue, pip->alpha * alpha);
        context->drawLine(polar(c, e, ri), polar(c, e, ro), 1.0f);
    }
}

void OX_ShapeCirc::setRingColour(OX_Context* context, float v, float alpha) {
    // Along slot 0 -> 1 over the first half of the value, 1 -> 2 over the
    // second; an empty slot gives way to the other one.
    OX_Colour* first = v < 0.5f ? colours[0] : colours[1];
    OX_Colour* second = v < 0.5f ? colours[1] : colours[2];
    // Stretches each half of the value to 0..1: 0.75 gives t = 0.5, midway between slots 1 and 2.
    // At exactly 0.5 the second half starts with t = 0, which is slot 1, so the colour doesn't
    // jump.
    const float t = v < 0.5f ? 2.0f * v : 2.0f * (v - 0.5f);
    if (!first && !second) {
        context->setColourRGBA(0.0f, 0.0f, 0.0f, 1.0f);
        return;
    }
    // With one slot empty, a and b are the same colour and the blend below comes out constant.
    OX_Colour* a = first ? first : second;
    OX_Colour* b = second ? second : first;
    const float aAlpha = a->alpha * alpha, bAlpha = b->alpha * alpha;
    context->setColourRGBA(a->red + (b->red - a->red) * t, a->green + (b->green - a->green) * t,
                           a->blue + (b->blue - a->blue) * t, aAlpha + (bAlpha - aAlpha) * t);
}

// Draws only the part between two values, with colour and radii taken at `to`. True means the span
// was dealt with, even if there was nothing to draw; false means the shape can't be shown this
// way.
bool OX_ShapeCirc::drawSpan(OX_Context* context, OX_Rect bounds, float from, float to) {
    if (!context) return false;
    if (shapeOption == kCapsule) {
        // The capsule grows from its start angle: its end at a value.
        const auto end = [this](float v) { return rotateMin + (angleMin - rotateMin) * v; };
        // An arc of no length would still get its two round ends and show as a dot, so it is left
        // out here.
        if (end(from) == end(to)) return true;
        const float m = std::min(bounds.w, bounds.h);
        const vec2 c{bounds.x + bounds.w / 2.0f, bounds.y + bounds.h / 2.0f};
        const float r1 = innerMin * m, r2 = outerMin * m;
        const float mid = (r1 + r2) / 2.0f, d = std::fabs(r2 - r1);
        if (colours[0]) {
            context->setColourFromGradient(colours[0], to, 1.0f);
            fillCapsuleArc(context, c, end(from), end(to), mid, d);
        }
        if (colours[1]) {
            context->setColourFromGradient(colours[1], to, 1.0f);
            fillCapsuleArc(context, c, end(from), end(to), mid, d * optionSize * 0.01f);
        }
        return true;
    }
    // A segment whose start turns with the value has no fixed zero.
    if (rotateMin != rotateMax) return false;
    // Since the start is fixed at this point, this gives the same angle as e in drawShape.
    const auto end = [this](float v) { return rotateMin + angleMin + (angleMax - angleMin) * v; };
    const float a = end(from), b = end(to);
    if (a == b) return true;  // at the zero: nothing to show
    const vec2 c{bounds.x + centreX * bounds.w, bounds.y + centreY * bounds.h};
    const float m = std::min(bounds.w, bounds.h);
    const float ri = (innerMin + (innerMax - innerMin) * to) * m;
    const float ro = (outerMin + (outerMax - outerMin) * to) * m;
    setRingColour(context, to, 1.0f);
    context->fillArc(c, ri, ro, std::min(a, b), std::max(a, b));
    // The pip marks `to`, whichever side of `from` it lies on.
    if (OX_Colour* pip = colours[3]) {
        context->setColourRGBA(pip->red, pip->green, pip->blue, pip->alpha);
        context->drawLine(polar(c, b, ri), polar(c, b, ro), 1.0f);
    }
    return true;
}

// In this style angleMin is the angle reached at value 1, not a sweep added to the start: from
// rotateMin -135 to angleMin 135, a value of 0.5 ends at 0. The Max angles and radii play no part.
void OX_ShapeCirc::drawCapsuleStyle(OX_Context* context, const OX_Rect& bounds, float v) {
    const float m = std::min(bounds.w, bounds.h);
    const vec2 c{bounds.x + bounds.w / 2.0f, bounds.y + bounds.h / 2.0f};
    const float r1 = innerMin * m, r2 = outerMin * m;
    // The arc runs along the middle radius with the difference as its thickness: radii of 40 and
    // 45 give 42.5 and 5. The absolute value lets inner and outer be given in either order.
    const float mid = (r1 + r2) / 2.0f, d = std::fabs(r2 - r1);
    const float s = rotateMin;
    const float e = rotateMin + (angleMin - rotateMin) * v;
    if (colours[0]) {
        context->setColourFromGradient(colours[0], v, 1.0f);
        fillCapsuleArc(context, c, s, e, mid, d);
    }
    // Drawn second so that it lies on top of the outer capsule, along the same middle line;
    // optionSize is its thickness in percent of the outer one.
    if (colours[1]) {
        context->setColourFromGradient(colours[1], v, 1.0f);
        fillCapsuleArc(context, c, s, e, mid, d * optionSize * 0.01f);
    }
}

// Builds one closed outline: along the outer edge from s to e, round the end, back along the inner
// edge, and round the start. r is the middle radius and d the thickness.
void OX_ShapeCirc::fillCapsuleArc(OX_Context* context, vec2 centre, float s, float e, float r, float d) {
    const float span = e - s;
    // The caps turn the same way as the sweep, which makes them bulge outwards; with the wrong
    // sign they would cut into the arc.
    const float cap = span >= 0.0f ? 180.0f : -180.0f;
    // The outline is a member used again for each arc, so the previous one has to be emptied out
    // first.
    capsule.clear();
    appendArcSegments(capsule, centre, polar(centre, s, r + d / 2.0f), span);
    // A span of zero may add no segments, and back() on an empty list is undefined, so the
    // starting point is used instead.
    const vec2 afterSpan = capsule.empty() ? polar(centre, s, r + d / 2.0f) : capsule.back().p3;
    appendArcSegments(capsule, polar(centre, e, r), afterSpan, cap);
    appendArcSegments(capsule, centre, capsule.back().p3, -span);
    appendArcSegments(capsule, polar(centre, s, r), capsule.back().p3, cap);
    // Rounding in the four arcs can leave a tiny gap, so the last point is set exactly to the
    // first.
    capsule.back().p3 = capsule.front().p0;
    context->fillOutline(capsule);
}

// ---- OX_ShapeTickRing ---------------------------------------------------------

OX_ShapeTickRing::OX_ShapeTickRing(OX_ViewMan* vm, int32_t scriptIndex) : OX_Shape(vm, scriptIndex) {
    makeDefaultName("Tick Ring");
}

int32_t OX_ShapeTickRing::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    int32_t n = 0;
    describeFloat(out[n++], "minAngle", &minAngle, -360, 360, -150, 1);
    describeFloat(out[n++], "maxAngle", &maxAngle, -360, 360, 150, 1);
    describeFloat(out[n++], "numTicks", &numTicks, 2, 100, 5, 1);
    describeFloat(out[n++], "numDivs", &numDivs, 0, 10, 0, 1);
    describeFloat(out[n++], "innerRadius", &innerRadius, 0, 100, 50, 1);
    describeFloat(out[n++], "outerRadius", &outerRadius, 0, 100, 70, 1);
    describeFloat(out[n++], "tickWidth", &tickWidth, 0.1f, 10, 2, 0.1f);
    // The defaults are the values a tick ring is made with, so that every
    // other value is written and read back.
    describeFloat(out[n++], "divWidth", &divWidth, 1, 100, 1, 1);
    describeFloat(out[n++], "divLen", &divLen, 0, 100, 0, 1);
    describeFloat(out[n++], "shape", &shape, 0, 1, 0, 1);
    return n;
}

namespace {

// Within lo..hi; NaN gives lo.
float clampCount(float v, float lo, float hi) { return !(v >= lo) ? lo : (v > hi ? hi : v); }

}  // namespace

void OX_ShapeTickRing::setProperty(const char* propertyName, int32_t id, const char* value) {
    OX_Shape::setProperty(propertyName, id, value);
    // Runs after every property, as the base call may have changed either count: a numTicks of 1
    // becomes 2, and NaN becomes the lower bound.
    numTicks = clampCount(numTicks, 2.0f, 100.0f);
    numDivs = clampCount(numDivs, 0.0f, 10.0f);
}

// Writes the corners of one mark and returns their number, at most 30, which points must have room
// for. Kind 0 is a bar from radius b out to radius a; kind 1 is a dot centred at radius b, with a
// as the dot's own radius. Other kinds give 0 corners.
int32_t OX_ShapeTickRing::buildTick(vec2* points, int32_t kind, vec2 c, float angle, float a, float b, float width) {
    const vec2 base = polar(c, angle, b);
    if (kind == 0) {
        const vec2 tip = polar(c, angle, a);
        // Half the width, at right angles to the tick, so that the bar is centred on its angle.
        const vec2 o = polar(vec2{0, 0}, angle + 90.0f, width / 2.0f);
        points[0] = base + o;
        points[1] = base - o;
        points[2] = tip - o;
        points[3] = tip + o;
        return 4;
    }
    if (kind == 1) {
        const float twice = 2.0f * a;
        // The corner count grows with the dot, within 5 to 30: a radius of 10 gives 20. The
        // negated test also sends NaN to 5, before the cast.
        const int32_t n = !(twice >= 5.0f) ? 5 : (twice >= 30.0f ? 30 : static_cast<int32_t>(twice));
        for (int32_t k = 0; k < n; ++k) points[k] = polar(base, static_cast<float>(k) * 360.0f / static_cast<float>(n), a);
        return n;
    }
    return 0;
}

void OX_ShapeTickRing::drawShape(OX_Context* context, const OX_Rect& bounds, OX_Colour* colour0, OX_Colour*, float,
                                 float, float alpha) {
    if (!context) return;
    Paints paints(context, alpha);
    if (!paints.visible()) return;
    OX_Colour* colour = paints.use(colour0 ? colour0 : colours[0]);
    // A script may hold any number: keep the counts within their ranges so
    // the loop stays short and the modulo never sees 0.
    const int32_t ticks = static_cast<int32_t>(clampCount(numTicks, 2.0f, 100.0f));
    // One more than the marks between two ticks, so it is the distance from tick to tick: 5 ticks
    // with 3 divisions give 4, a count of 16 and 17 marks in all.
    const int32_t divisions = static_cast<int32_t>(clampCount(numDivs, 0.0f, 10.0f)) + 1;
    const int32_t count = (ticks - 1) * divisions;
    const vec2 c{bounds.x + bounds.w / 2.0f, bounds.y + bounds.h / 2.0f};
    const float hw = bounds.w / 2.0f;
    const float step = count > 0 ? (maxAngle - minAngle) / static_cast<float>(count) : 0.0f;
    // Casting NaN or a huge float to an integer is undefined, so such a shape becomes -1, for
    // which buildTick makes no corners and nothing is drawn.
    const int32_t kind = std::isfinite(shape) && std::fabs(shape) < 1e6f ? static_cast<int32_t>(shape) : -1;
    vec2 points[kMaxTickPoints];
    for (int32_t i = 0; i <= count; ++i) {
        const float angle = minAngle + static_cast<float>(i) * step;
        const float inner = innerRadius * hw / 100.0f;
        int32_t n;
        // Every divisions-th mark is a full tick. The marks between take divLen as a percentage of
        // outerRadius and divWidth as a percentage of tickWidth: outerRadius 70 with divLen 90
        // reaches 63 percent of the half width.
        if (i % divisions == 0)
            n = buildTick(points, kind, c, angle, outerRadius * hw / 100.0f, inner, tickWidth * hw / 100.0f);
        else
            n = buildTick(points, kind, c, angle, divLen / 100.0f * outerRadius * hw / 100.0f, inner,
                          divWidth / 100.0f * hw * tickWidth / 100.0f);
        if (!colour || n == 0) continue;
        // The gradient follows the mark's place in the ring, from 0 at the first to 1 at the last,
        // not the shape's value.
        context->setColourFromGradient(colour, count > 0 ? static_cast<float>(i) / static_cast<float>(count) : 0.0f,
                                       1.0f);
        context->fillPolygon(points, n, nullptr);
    }
}

// ---- OX_ShapeRotateTri --------------------------------------------------------

OX_ShapeRotateTri::OX_ShapeRotateTri(OX_ViewMan* vm, int32_t scriptIndex) : OX_Shape(vm, scriptIndex) {}

int32_t OX_ShapeRotateTri::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    int32_t n = 0;
    describeFloat(out[n++], "minAngle", &minAngle, -360, 360, -150, 1);
    describeFloat(out[n++], "maxAngle", &maxAngle, -360, 360, 150, 1);
    describeFloat(out[n++], "innerRadius", &innerRadius, 0, 100, 50, 1);
    describeFloat(out[n++], "outerRadius", &outerRadius, 0, 100, 70, 1);
    describeFloat(out[n++], "arrowAngle", &arrowAngle, 1, 120, 60, 1);
    return n;
}

// Writes three corners, with the tip at outerRadius in the direction of the value. Radii are
// percentages of half the width.
int32_t OX_ShapeRotateTri::getOutline(vec2* points, const OX_Rect& bounds, int32_t, float v, float) {
    // Cosine and sine count from three o'clock, so 90 degrees come off to make 0 point to twelve.
    const float t = (minAngle + (maxAngle - minAngle) * v - 90.0f) * kRadiansPerDegree;
    const float hw = bounds.w / 2.0f;
    const float r = outerRadius * hw * 0.01f;
    const vec2 tip{bounds.x + bounds.w / 2.0f + r * std::cos(t), bounds.y + bounds.h / 2.0f + r * std::sin(t)};
    // This is the length of the two sides that meet at the tip, not the triangle's height: with a
    // half width of 100, radii 50 and 70 and an arrowAngle of 60, it is equilateral with sides of
    // 20. An innerRadius above outerRadius makes it negative and turns the triangle to point
    // inwards.
    const float length = r - innerRadius * hw * 0.01f;
    const float half = arrowAngle / 2.0f * kRadiansPerDegree;
    points[0] = tip - vec2{std::cos(t - half), std::sin(t - half)} * length;
    points[1] = tip;
    points[2] = tip - vec2{std::cos(t + half), std::sin(t + half)} * length;
    return 3;
}

void OX_ShapeRotateTri::drawShape(OX_Context* context, const OX_Rect& bounds, OX_Colour* colour0, OX_Colour*,
                                  float v, float extra, float alpha) {
    if (!context) return;
    Paints paints(context, alpha);
    if (!paints.visible()) return;
    // A colour handed in by the caller goes before the shape's own slot 0; with neither, nothing
    // is drawn.
    OX_Colour* colour = paints.use(colour0 ? colour0 : colours[0]);
    vec2 points[4];
    const int32_t n = getOutline(points, bounds, 4, v, extra);
    if (!colour) return;
    context->setColour(colour);
    context->fillPolygon(points, n, nullptr);
}
