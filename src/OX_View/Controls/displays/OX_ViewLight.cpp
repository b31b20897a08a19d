/*
 * Computes how much of a light arrives at a point by sending a ray from the light's place towards
 * it and testing the other primitives of the context. Size 1 takes the yes-or-no path of
 * illuminatePoint; other sizes turn the distance by which the ray passes an occluder into a
 * partial strength. Colour and softness scale are resolved when the context takes the light, so
 * they must be prepared before shading reads them. The position is computed afresh for each query.
 */
#include "OX_View/Controls/displays/OX_ViewLight.h"

#include <cmath>

#include "OX_View/Controls/displays/OX_ViewPrimitive.h"
#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/graphics/OX_Colour.h"

namespace {

const OX_String32 kLightColours[] = {"Light"};

float dot(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace

OX_ViewLight::OX_ViewLight(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName("ViewLight");
    factory = &OX_ViewLight::create;
    initControl(kClassLight, 0, nullptr, 0, nullptr, 1, kLightColours, 0, nullptr, false);
}

OX_ViewControl* OX_ViewLight::create(OX_ViewMan* owner, const OX_Rect& rect) { return new OX_ViewLight(owner, rect); }

int32_t OX_ViewLight::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using namespace OX_PropertyRows;
    out[0] = floatRow("x", &x, -100, 100, 0, 1);
    out[1] = floatRow("y", &y, -100, 100, 0, 1);
    out[2] = floatRow("z", &z, -100, 100, 0, 1);
    out[3] = floatRow("brightness", &brightness, 0, 100, 1, 0.01f);
    out[4] = floatRow("fallOff", &fallOff, 0, 1, 1, 0.01f);
    out[5] = floatRow("specularity", &specularity, 0, 1, 1, 0.01f);
    out[6] = floatRow("softness", &softness, 0, 10, 1, 0.01f);
    out[7] = floatRow("size", &size, 1, 100, 1, 0.01f);
    return 8;
}

bool OX_ViewLight::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entryData) {
    // Index 0 counts as handled and never reaches the base class.
    if (index == 0) return true;
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    // The items of the light's own menu have no commands of their own.
    if (entry && (entry->id & 0xffff) == OX_EditMenuCmd_ControlSpecific &&
        (tag == kEditMenuTag || (tag == 0 && index >= 0x32)))
        return true;
    return OX_ViewControl::handleMenuItem(point, tag, index, entryData);
}

OX_Rect* OX_ViewLight::getBounds() {
    if (OX_ViewControl* p = getParentControl()) return p->getRect();
    return &bounds;
}

bool OX_ViewLight::performEditMenu(const vec2* point, bool begin) {
    // With begin set, the light opens the menu itself: it starts the menu, lets the base class run
    // with begin false, then pops it up.
    if (!begin || !viewMan) return OX_ViewControl::performEditMenu(point, false);
    beginEditMenu(point);
    OX_ViewControl::performEditMenu(point, false);
    return viewMan->popupItemMenu() != 0;
}

void OX_ViewLight::addedAsOverlay(OX_Context* context) {
    // The index assumes the light was just appended, which makes it the last overlay.
    prepareLight(context, context ? context->getOverlayCount() - 1 : 0);
}

void OX_ViewLight::prepareLight(OX_Context*, int32_t) {
    lightColour = getColour(0);
    if (!lightColour && viewMan) lightColour = viewMan->findColour("white");
    // Softness 0 gives 1, softness 1 gives 0.5 and softness 2 gives 0.25. Primitives multiply
    // their specular exponent by it, so a softer light has a wider highlight.
    softnessScale = 1.0f / std::exp2(softness);
}

vec3 OX_ViewLight::computePosition() {
    // Multiplying by the absolute value squares the setting but keeps its sign: with the bounds'
    // centre at 50, x = -3 puts the light at 41.
    position = vec3{bounds.x + bounds.w * 0.5f + x * std::fabs(x), bounds.y + bounds.h * 0.5f + y * std::fabs(y),
                    z * std::fabs(z)};
    return position;
}

bool OX_ViewLight::illuminate(OX_Context* context, OX_ViewPrimitive* lit, vec3* direction, float* intensity, vec3 p) {
    if (size == 1.0f) return illuminatePoint(context, lit, direction, intensity, p);
    const vec3 from = computePosition();
    vec3 d{p.x - from.x, p.y - from.y, p.z - from.z};
    const float d2 = dot(d, d);
    // A point at the light itself has no direction: straight down stands in.
    const float length = std::sqrt(d2);
    const vec3 dir = length > 0 ? vec3{d.x / length, d.y / length, d.z / length} : vec3{0, 0, -1};
    float best = d2, tMin = 1000.0f;
    const int32_t count = context ? context->getObserverCount() : 0;
    for (int32_t i = 0; i < count; ++i) {
        auto* other = dynamic_cast<OX_ViewPrimitive*>(context->getObserver(i));
        if (!other || other == lit) continue;
        vec3 h{0, 0, 0};
        float t = 0.0f;
        // The result is ignored on purpose of the penumbra: a near miss also dims the light,
        // through the distance left in t.
        other->intersect(nullptr, &h, &t, from, dir);
        const vec3 e{h.x - from.x, h.y - from.y, h.z - from.z};
        const float e2 = dot(e, e);
        // Only a point nearer to the light than p can shade it; among those the smallest t, the
        // deepest cover, decides.
        if (e2 < d2 && t < tMin) {
            best = e2;
            tMin = t;
        }
    }
    // An occluder touching the light (best 0) counts as the nearest possible.
    float f = best > 0 ? (d2 / best) * (tMin / (size * size)) : (tMin < 0 ? -1.0f : 1.0f);
    // Written as a negation so that a NaN also ends at -1, which means full shadow.
    if (!(f >= -1.0f)) f = -1.0f;
    if (f > 1.0f) f = 1.0f;
    // Maps -1..1 to 0..brightness. With d2 = 400, best = 100, tMin = 10 and size = 10, f is 4 *
    // 0.1 = 0.4 and the strength 0.7 * brightness.
    const float strength = (f + 1.0f) * brightness * 0.5f;
    if (intensity) *intensity = strength;
    if (direction) *direction = dir;
    return strength != 0.0f;
}

bool OX_ViewLight::illuminatePoint(OX_Context* context, OX_ViewPrimitive* lit, vec3* direction, float* intensity,
                                   vec3 p) {
    const vec3 from = computePosition();
    const vec3 d{p.x - from.x, p.y - from.y, p.z - from.z};
    const float d2 = dot(d, d);
    const float length = std::sqrt(d2);
    const vec3 dir = length > 0 ? vec3{d.x / length, d.y / length, d.z / length} : vec3{0, 0, -1};
    const int32_t count = context ? context->getObserverCount() : 0;
    for (int32_t i = 0; i < count; ++i) {
        auto* other = dynamic_cast<OX_ViewPrimitive*>(context->getObserver(i));
        if (!other || other == lit) continue;
        vec3 h{0, 0, 0};
        float t = 0.0f;
        if (!other->intersect(nullptr, &h, &t, from, dir)) continue;
        const vec3 e{h.x - from.x, h.y - from.y, h.z - from.z};
        // One nearer hit is enough, so the search stops here; direction and intensity then keep
        // the caller's values.
        if (dot(e, e) < d2) return false;
    }
    if (direction) *direction = dir;
    if (intensity) *intensity = brightness;
    return true;
}
