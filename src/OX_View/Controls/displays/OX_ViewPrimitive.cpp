/*
 * Renders a sphere, cylinder or box into a context's pixels by casting one ray straight down per
 * pixel. preparePrimitive must run first, since it resolves the colours and derives the geometry
 * the rays are tested against. For each pixel render calls intersect for the hit and its normal,
 * and shade then adds up the context's lights. Those lights call intersect on the other primitives
 * for their shadows, so it must serve slanted rays too and report a signed distance.
 */
#include "OX_View/Controls/displays/OX_ViewPrimitive.h"

#include <algorithm>
#include <cmath>

#include "OX_View/Controls/displays/OX_ViewLight.h"
#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/graphics/OX_Colour.h"

namespace {

const int32_t kValueKinds[] = {1};
const OX_PortType kPrimitivePorts[] = {{0, "Value", 1, kValueKinds}};
// The order is fixed by preparePrimitive, which reads these colours by index 0 to 3.
const OX_String32 kPrimitiveColours[] = {"Diffuse", "Specular", "Ambient", "Reflection"};
const OX_String32 kPrimitiveGraphics[] = {"Shape", "ReflectionMap"};
constexpr float kRayHeight = 1000.0f;

vec3 add(vec3 a, vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
vec3 sub(vec3 a, vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
vec3 mul(vec3 a, float k) { return {a.x * k, a.y * k, a.z * k}; }
float dot3(vec3 a, vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
float length(vec3 a) { return std::sqrt(dot3(a, a)); }
vec3 normalise(vec3 a) {
    const float l = length(a);
    // A zero vector is returned as it is, which avoids a division by zero.
    return l > 0 ? mul(a, 1.0f / l) : a;
}

// The distance from q to the line through l0 and l1, and the line's point
// closest to q.
float lineDistanceToPoint3D(vec3 q, vec3 l0, vec3 l1, vec3* closest) {
    return pointLineDistance3D(q, closest, vec2{l0.x, l0.y}, l0.z, vec2{l1.x, l1.y}, l1.z);
}

// The segment p0 -> p1 against the box; faces tried z, x, y.
bool segmentHitsBox(vec3 p0, vec3 p1, vec3 lo, vec3 hi, vec3* hit, vec3* normal, bool* hasNormal) {
    const float a0[3] = {p0.x, p0.y, p0.z}, a1[3] = {p1.x, p1.y, p1.z};
    const float mn[3] = {lo.x, lo.y, lo.z}, mx[3] = {hi.x, hi.y, hi.z};
    // When both ends lie beyond the same side on one axis, the segment cannot touch the box.
    for (int k = 0; k < 3; ++k)
        if ((a0[k] < mn[k] && a1[k] < mn[k]) || (a0[k] > mx[k] && a1[k] > mx[k])) return false;
    // A start strictly inside counts as a hit at p0. No face was crossed, so there is no normal.
    if (a0[0] > mn[0] && a0[0] < mx[0] && a0[1] > mn[1] && a0[1] < mx[1] && a0[2] > mn[2] && a0[2] < mx[2]) {
        *hit = p0;
        *hasNormal = false;
        return true;
    }
    const float e[3] = {a1[0] - a0[0], a1[1] - a0[1], a1[2] - a0[2]};
    for (int k : {2, 0, 1}) {
        // Only the face turned towards the start is tried on each axis: a segment moving to larger
        // x can enter through the smallest x only.
        const bool minFace = e[k] >= 0;
        const float plane = minFace ? mn[k] : mx[k];
        const float a = a0[k] - plane, c = a1[k] - plane;
        // A negative product means the ends lie on opposite sides of the plane. An end exactly on
        // it does not count, and a == c would divide by zero below.
        if (a == c || !(a * c < 0)) continue;
        // The share of the segment up to the plane: a = -5 and c = 15 give 5 / 20 = 0.25.
        const float s = -a / (c - a);
        const float q[3] = {a0[0] + e[0] * s, a0[1] + e[1] * s, a0[2] + e[2] * s};
        // The two other axes, so for k = 2 the crossing is checked in x and y.
        const int u = (k + 1) % 3, v = (k + 2) % 3;
        if (!(q[u] > mn[u] && q[u] < mx[u] && q[v] > mn[v] && q[v] < mx[v])) continue;
        *hit = vec3{q[0], q[1], q[2]};
        float n[3] = {0, 0, 0};
        n[k] = minFace ? -1.0f : 1.0f;
        *normal = vec3{n[0], n[1], n[2]};
        *hasNormal = true;
        return true;
    }
    return false;
}

}  // namespace

OX_ViewPrimitive::OX_ViewPrimitive(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName("ViewPrimitive");
    factory = &OX_ViewPrimitive::create;
    initControl(kClassLight, 1, kPrimitivePorts, 0, nullptr, 4, kPrimitiveColours, 2, kPrimitiveGraphics, false);
}

OX_ViewControl* OX_ViewPrimitive::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_ViewPrimitive(owner, rect);
}

int32_t OX_ViewPrimitive::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using namespace OX_PropertyRows;
    // Defaults are the construction values: a property set back to its
    // starting value is left out of the script and reads back unchanged.
    out[0] = floatRow("specular", &specular, 0, 100, 5, 1);
    out[1] = floatRow("specDepth", &specDepth, 0, 1, 0.3f, 0.01f);
    out[2] = floatRow("ambient", &ambient, 0, 1, 0.1f, 0.01f);
    out[3] = floatRow("diffuse", &diffuse, 0, 1, 0.6f, 0.01f);
    out[4] = floatRow("reflection", &reflection, 0, 1, 0.1f, 0.01f);
    out[5] = intRow("baseShape", &baseShape, nullptr, 0, 3, kCylinder, 1);
    out[6] = intRow("capStyle", &capStyle, nullptr, 0, 2, kFlat, 1);
    out[7] = floatRow("radius", &radius, 0.2f, 10, 0.5f, 0.1f);
    out[8] = floatRow("bevel", &bevel, 0, 1, 0, 0.01f);
    out[9] = floatRow("extrusion", &extrusion, 0, 100, 10, 1);
    out[10] = floatRow("extent1", &extent1, 0.1f, 1, 0.5f, 0.01f);
    out[11] = floatRow("extent2", &extent2, 0.1f, 1, 0.4f, 0.01f);
    out[12] = boolRow("parent bounds", &parentBounds, false);
    out[13] = floatRow("anisotropy_density", &anisotropyDensity, 0.1f, 4, 0.01f, 0.01f);
    out[14] = floatRow("anisotropy_height", &anisotropyHeight, 0, 2, 2, 0.01f);
    return 15;
}

bool OX_ViewPrimitive::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entryData) {
    // Index 0 counts as handled and is not passed to the base class.
    if (index == 0) return true;
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    if (entry && (entry->id & 0xffff) == OX_EditMenuCmd_ControlSpecific &&
        (tag == kEditMenuTag || (tag == 0 && index >= 0x32)))
        return true;
    return OX_ViewControl::handleMenuItem(point, tag, index, entryData);
}

OX_Rect* OX_ViewPrimitive::getBounds() {
    if (OX_ViewControl* p = getParentControl()) return p->getRect();
    return &bounds;
}

bool OX_ViewPrimitive::performEditMenu(const vec2* point, bool begin) {
    if (!begin || !viewMan) return OX_ViewControl::performEditMenu(point, false);
    beginEditMenu(point);
    OX_ViewControl::performEditMenu(point, false);
    return viewMan->popupItemMenu() != 0;
}

void OX_ViewPrimitive::addedAsObserver(OX_Context* context) {
    // The index assumes the primitive was just appended and is therefore the last observer.
    preparePrimitive(context, context ? context->getObserverCount() - 1 : 0);
}

void OX_ViewPrimitive::preparePrimitive(OX_Context*, int32_t) {
    diffuseColour = getColour(0);
    if (!diffuseColour && viewMan) diffuseColour = viewMan->findColour("white");
    // A missing specular, ambient or reflection colour falls back to the diffuse one, so diffuse
    // has to be resolved first.
    specularColour = getColour(1) ? getColour(1) : diffuseColour;
    ambientColour = getColour(2) ? getColour(2) : diffuseColour;
    reflectionColour = getColour(3) ? getColour(3) : diffuseColour;
    // The setting acts by its square: specular 5 gives 2 * 2 = 4.
    specularExponent = (specular * 0.4f) * (specular * 0.4f);
    // The shape is measured from the primitive's own bounds, not from getBounds(), which returns
    // the parent's rectangle. The values derived here stay as they are until the primitive is
    // prepared again.
    const float bx = bounds.x, by = bounds.y, bw = bounds.w, bh = bounds.h;
    // The centre lies at the extrusion height, so it is the middle of a sphere but the middle of
    // the top face for a cylinder or box.
    centre = vec3{bx + bw * 0.5f, by + bh * 0.5f, extrusion};
    // Extents count from the centre: extent1 = 0.5 with a width of 100 reaches 50 to each side and
    // fills the bounds.
    boxMin = vec3{centre.x - extent1 * bw, centre.y - extent2 * bh, 0};
    boxMax = vec3{centre.x + extent1 * bw, centre.y + extent2 * bh, extrusion};
    bevelSize = bw * 0.2f * bevel;
}

// ---------------------------------------------------------------------------
// Geometry

vec3 OX_ViewPrimitive::capNormal(vec3 a, vec3 b) {
    // The callers pass the centre and a point at cap height, so v lies in the cap's plane and its
    // length is the distance from the axis.
    const vec3 v = sub(a, b);
    if (capStyle == kRipples) {
        const float l = length(v);
        const float k = anisotropyDensity, h = anisotropyHeight;
        // The phase grows with the distance from the axis, which makes the ripples concentric; a
        // density of 0.5 repeats about every 12.6 units.
        const float s = std::sin(k * l), c = std::cos(k * l);
        const vec3 n = l > 0 ? vec3{s * v.x / l, s * v.y / l, c * h + h} : vec3{0, 0, c * h + h};
        // Where the ripple's normal vanishes the cap counts as flat.
        if (n.x == 0 && n.y == 0 && n.z == 0) return vec3{0, 0, 1};
        return normalise(n);
    }
    if (capStyle == kDome) {
        const float r = bounds.w * radius;
        // The height of a sphere of radius r above this point, squared: r = 50 at distance 30
        // leaves 1600, so z is 40 before scaling. Beyond r no height exists and the cap is flat.
        const float q = r * r - dot3(v, v);
        if (q < 0) return vec3{0, 0, 1};
        return normalise(vec3{v.x, v.y, std::sqrt(q)});
    }
    return vec3{0, 0, 1};
}

bool OX_ViewPrimitive::intersectSphere(vec3* normal, vec3* hit, float* distance, vec3 o, vec3 d) {
    const float r = bounds.w * radius;
    vec3 k{0, 0, 0};
    const float dist = lineDistanceToPoint3D(centre, o, add(o, d), &k);
    // Signed: negative by how deep the ray passes inside the sphere, positive by how far it
    // misses. The lights' penumbra relies on it, so it is set on a miss too.
    if (distance) *distance = dist - r;
    if (dist > r) {
        // A miss still reports the closest point, which lets a light judge whether the near miss
        // lies in front of the lit point.
        if (hit) *hit = k;
        return false;
    }
    // Steps back from the point nearest the centre by half the chord: r = 5 and dist = 3 give 4.
    // The step is right only for a direction of unit length.
    const vec3 h = sub(k, mul(d, std::sqrt(r * r - dist * dist)));
    if (hit) *hit = h;
    if (normal) *normal = normalise(sub(h, centre));
    return true;
}

bool OX_ViewPrimitive::intersectCylinder(vec3* normal, vec3* hit, float* distance, vec3 o, vec3 d) {
    const vec3 c = centre;
    // The cylinder stands between z = 0 and this height.
    const float cz = c.z;
    const float r = bounds.w * extent2;
    auto radial2 = [&](vec3 p, float z) {
        const vec3 e{c.x - p.x, c.y - p.y, z - p.z};
        return dot3(e, e);
    };
    float sTop = 0.0f;
    vec3 p = o;
    if (std::fabs(d.z) >= 0.001f) {
        // The ray parameter at the top plane: from z = 1000 straight down to a top at 10 it is
        // 990. For a nearly level ray the division is skipped and p stays the origin.
        sTop = -(o.z - cz) / d.z;
        p = add(o, mul(d, sTop));
    }
    float t = distance ? *distance : 0.0f;
    if (d.x == 0 && d.y == 0 && d.z == -1.0f && radial2(p, cz) < r * r) {
        // This branch serves the rays of render and is the only one that writes a normal. The
        // lights pass null for it.
        if (normal) *normal = capNormal(c, p);
        if (distance) *distance = std::sqrt(radial2(p, cz)) - r;
        if (hit) *hit = p;
        return true;
    }
    const float a2 = dot3(d, d);
    const float b = dot3(sub(o, c), d);
    // The squared horizontal length of d. It becomes the divisor for the closest approach of ray
    // and axis: s runs along the ray, u is the height relative to the top.
    const float g = a2 - d.z * d.z;
    float s = 0.0f, u = 0.0f;
    // A nearly vertical ray would divide by almost zero, so s stays 0 and the origin serves as the
    // closest point.
    if (g >= 0.001f) {
        s = (d.z * (o.z - cz) - b) / g;
        u = (a2 * (o.z - cz) - b * d.z) / g;
    } else {
        u = d.z > 1 ? b / d.z : o.z - cz;
    }
    const vec3 closest = add(o, mul(d, s));
    const float dist = length(sub(closest, vec3{c.x, c.y, cz + u}));
    // Negative while the ray passes within the radius, as for the sphere; the branches below
    // replace it where an end plane decides.
    t = dist - r;
    auto result = [&](bool hitNow) {
        if (distance) *distance = t;
        return hitNow;
    };
    if (std::fabs(d.z) < 0.001f) {
        // Parallel to the end planes.
        if (u > 0) {
            // The ray runs above the top, so it misses however near the axis it passes, and the
            // distance must not be negative.
            t = dist;
            return result(false);
        }
        const float q = std::fabs(cz) + u;
        if (q < 0) {
            // Below the bottom the larger gap counts: cz = 10 and u = -12 give q = -2, so the
            // distance is at least 2.
            t = std::max(-q, dist);
            return result(false);
        }
        if (t < 0) {
            if (hit) *hit = sub(closest, mul(d, std::sqrt(r * r - dist * dist)));
            return result(true);
        }
        return result(false);
    }
    float sBot = 0.0f;
    vec3 q = o;
    if (std::fabs(d.z) >= 0.001f) {
        sBot = -o.z / d.z;
        q = add(o, mul(d, sBot));
    }
    if (d.z < 0 && radial2(p, cz) < r * r) {
        // When the ray is nearest the axis before it reaches the top, that point is outside the
        // solid, so the distance is taken on the cap, from p to the rim.
        if (s < sTop && t != 0) t = std::sqrt(radial2(p, cz)) - r;
        if (hit) *hit = p;
        return result(true);
    }
    // The same test for a rising ray, which enters through the bottom disc at z = 0.
    if (d.z > 0 && radial2(q, 0) < r * r) {
        if (t != 0 && s < sBot) t = std::sqrt(radial2(q, 0)) - r;
        if (hit) *hit = q;
        return result(true);
    }
    if (s > std::min(sTop, sBot) && s < std::max(sTop, sBot) && t < 0) {
        // A side hit: the ray's point nearest the axis stands for the hit, so
        // the lights can compare its distance.
        if (hit) *hit = closest;
        return result(true);
    }
    // Far above the 1000 at which a light starts its search for the smallest distance, so such a
    // miss never dims it.
    t = 10000.0f;
    return result(false);
}

bool OX_ViewPrimitive::intersectBox(vec3* normal, vec3* hit, float* distance, vec3 o, vec3 d) {
    if (d.z == -1.0f) {
        // The strict test keeps each edge distance e below above zero. With bevel 0 no bevel
        // branch is then entered and nothing divides by b = 0.
        if (!(o.x > boxMin.x && o.x < boxMax.x && o.y > boxMin.y && o.y < boxMax.y)) return false;
        const vec3 h{o.x, o.y, extrusion};
        if (hit) *hit = h;
        if (!normal) return true;
        vec3 n = capNormal(centre, h);
        const float b = bevelSize;
        float e = o.x - boxMin.x;
        // Tilts the normal outwards within the bevel: b = 10 and e = 4 give x = -0.6 and z = 0.4,
        // and at the very edge it would point sideways.
        if (e < b) {
            n.x = e / b - 1;
            n.z = e / b;
        }
        e = boxMax.x - o.x;
        if (e < b) {
            n.x = 1 - e / b;
            n.z = e / b;
        }
        e = o.y - boxMin.y;
        if (e < b) {
            // Multiplies z instead of setting it, so that at a corner the tilt from the x edge is
            // kept: factors 0.4 and 0.5 give 0.2.
            n.z = n.z * e / b;
            n.y = e / b - 1;
        }
        e = boxMax.y - o.y;
        if (e < b) {
            n.z = n.z * e / b;
            n.y = 1 - e / b;
        }
        if (n.z != 1) n = normalise(n);
        *normal = n;
        return true;
    }
    vec3 h{0, 0, 0}, n{0, 0, 0};
    bool hasNormal = false;
    // The box test needs a finite segment, so a ray of unit direction reaches 4000 units.
    const bool hits = segmentHitsBox(o, add(o, mul(d, 4000.0f)), boxMin, boxMax, &h, &n, &hasNormal);
    if (hits) {
        if (hit) *hit = h;
        // For a start inside the box there is no face normal and the caller's value stays.
        if (normal && hasNormal) *normal = n;
    }
    // Fixed values instead of a measured gap: a miss by a hair counts the same as a wide one.
    if (distance) *distance = hits ? -100.0f : 100.0f;
    return hits;
}

// Hit and distance can be written on a miss as well, so callers have to go by the result to know
// whether the shape was struck. Shapes other than box and cylinder are treated as spheres.
bool OX_ViewPrimitive::intersect(vec3* normal, vec3* hit, float* distance, vec3 origin, vec3 direction) {
    if (baseShape == kBox) return intersectBox(normal, hit, distance, origin, direction);
    if (baseShape == kCylinder) return intersectCylinder(normal, hit, distance, origin, direction);
    return intersectSphere(normal, hit, distance, origin, direction);
}

// ---------------------------------------------------------------------------
// Shading and rendering

OX_ViewPrimitive::RGB OX_ViewPrimitive::shade(OX_Context* context, vec3 v, vec3 h, vec3 n) {
    auto rgb = [](OX_Colour* c) { return c ? RGB{c->red, c->green, c->blue} : RGB{1, 1, 1}; };
    const RGB am = rgb(ambientColour), di = rgb(diffuseColour), sp = rgb(specularColour);
    const float diffuseAlpha = diffuseColour ? diffuseColour->alpha : 1.0f;
    const float specularAlpha = specularColour ? specularColour->alpha : 1.0f;
    // Ambient is the starting value, so a point that no light reaches still shows it.
    RGB acc{ambient * am.r, ambient * am.g, ambient * am.b};
    const int32_t count = context ? context->getOverlayCount() : 0;
    for (int32_t i = 0; i < count; ++i) {
        auto* light = dynamic_cast<OX_ViewLight*>(context->getOverlay(i));
        if (!light) continue;
        vec3 l{0, 0, 0};
        float intensity = 0;
        if (!light->illuminate(context, this, &l, &intensity, h)) continue;
        // l runs from the light to the point, against the normal on a lit side, hence the minus: l
        // = (0, 0, -1) on n = (0, 0, 1) gives +1. A face turned away goes negative and is skipped
        // below.
        const float d = diffuse * diffuseAlpha * -dot3(l, n);
        OX_Colour* lc = light->getLightColour();
        const RGB lrgb = rgb(lc);
        intensity *= lc ? lc->alpha : 1.0f;
        if (d > 0) {
            const float k = intensity * d * diffuse;
            acc.r += k * lrgb.r * di.r;
            acc.g += k * lrgb.g * di.g;
            acc.b += k * lrgb.b * di.b;
        }
        // Both l and v run towards the surface, so their half vector does too and its product with
        // n is negated as well.
        const vec3 half = normalise(add(l, v));
        const float s = -dot3(half, n);
        if (s > 0) {
            // The exponent sets the width of the highlight: 4 with a softness scale of 0.5 becomes
            // 2, so s = 0.5 still contributes 0.25.
            const float k = std::pow(s, specularExponent * light->getSoftnessScale()) * intensity *
                            light->getSpecularity() * specularAlpha;
            acc.r += k * lrgb.r * sp.r;
            acc.g += k * lrgb.g * sp.g;
            acc.b += k * lrgb.b * sp.b;
        }
    }
    return acc;
}

void OX_ViewPrimitive::renderArea(OX_Context* context, int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1) {
    x0 = y0 = 0;
    x1 = context->getWidth();
    y1 = context->getHeight();
    const float s = context->getScale();
    const OX_Rect& clip = context->getClipRect();
    // Rounded outwards so that partly covered pixels stay in: at scale 1, x = 10.5 with width 5
    // covers pixels 10 up to, but not including, 16.
    x0 = std::max(x0, static_cast<int32_t>(std::floor(clip.x * s)));
    y0 = std::max(y0, static_cast<int32_t>(std::floor(clip.y * s)));
    x1 = std::min(x1, static_cast<int32_t>(std::ceil((clip.x + clip.w) * s)));
    y1 = std::min(y1, static_cast<int32_t>(std::ceil((clip.y + clip.h) * s)));
    // A straight-down ray can only hit within the shape's footprint.
    float half = bounds.w * radius, halfH = half;
    if (baseShape == kCylinder) half = halfH = bounds.w * extent2;
    if (baseShape == kBox) {
        half = bounds.w * extent1;
        halfH = bounds.h * extent2;
    }
    const vec2 origin = context->getOrigin();
    // Truncated exactly as in render; otherwise the area and the rays would be shifted against
    // each other.
    const float ox = std::trunc(origin.x), oy = std::trunc(origin.y);
    // One unit of slack before and two after absorb rounding: centre 50, half 20 and origin 0 give
    // 29 to 72.
    const float fx0 = centre.x - half + ox - 1, fx1 = centre.x + half + ox + 2;
    const float fy0 = centre.y - halfH + oy - 1, fy1 = centre.y + halfH + oy + 2;
    // Converting a float outside the range of int is undefined, so huge bounds are limited first.
    auto clampToInt = [](float v) { return static_cast<int32_t>(std::clamp(v, -1.0e9f, 1.0e9f)); };
    x0 = std::max(x0, clampToInt(std::floor(fx0)));
    y0 = std::max(y0, clampToInt(std::floor(fy0)));
    // The ends may fall before the starts when clip and shape do not meet; the loops of render
    // then do nothing.
    x1 = std::min(x1, clampToInt(std::ceil(fx1)));
    y1 = std::min(y1, clampToInt(std::ceil(fy1)));
}

void OX_ViewPrimitive::render(OX_Context* context) {
    if (!context) return;
    OX_PackedColour* pixels = context->getPixels();
    // The pixels are written directly, so a context without pixel memory gets a message and no
    // drawing.
    if (!pixels) {
        OX_STD::print("but not offscreen...");
        return;
    }
    const int32_t row = context->getRowLength();
    const vec2 origin = context->getOrigin();
    const float ox = std::trunc(origin.x), oy = std::trunc(origin.y);
    int32_t x0, y0, x1, y1;
    renderArea(context, x0, y0, x1, y1);
    const vec3 down{0, 0, -1};
    for (int32_t j = y0; j < y1; ++j) {
        for (int32_t i = x0; i < x1; ++i) {
            const vec3 from{static_cast<float>(i) - ox, static_cast<float>(j) - oy, kRayHeight};
            // The upright normal stands in for hits that leave the normal unwritten.
            vec3 h{0, 0, 0}, n{0, 0, 1};
            float t = 0;
            // Pixels the shape does not cover keep what was drawn before.
            if (!intersect(&n, &h, &t, from, down)) continue;
            const RGB c = shade(context, down, h, n);
            // Coverage 1: source-over with full alpha replaces the pixel.
            constexpr int32_t a = 255;
            auto byte = [&](uint8_t old, float v) {
                const float clamped = std::clamp(v, 0.0f, 1.0f);
                // With a = 255 the old part is 127 >> 8 = 0, so only the new colour remains: 0.5
                // becomes 128. The clamp is needed because several lights can add up to more than
                // 1.
                return static_cast<uint8_t>(((old * (255 - a) + 127) >> 8) +
                                            static_cast<int32_t>(clamped * static_cast<float>(a) + 0.5f));
            };
            // Rows are stepped by the row length, which need not equal the width; the casts come
            // before the product so that it is not formed in 32 bits on 64-bit systems.
            OX_PackedColour& p = pixels[static_cast<size_t>(j) * static_cast<size_t>(row) + static_cast<size_t>(i)];
            p.r = byte(p.r, c.r);
            p.g = byte(p.g, c.g);
            p.b = byte(p.b, c.b);
            p.a = static_cast<uint8_t>(((p.a * (255 - a) + 127) >> 8) + a);
        }
    }
}
