/*
 * Changes pixels that are already drawn, through two controls that act on their parent's area.
 * Each drawTree passes its bounds and a callback to filterStep and then lets the base class
 * continue with the tree. The standard filter's callback runs a chain of colour, blur and noise
 * steps on the target context, while the bump filter's callback reads alpha as a height map and
 * lights it. The helpers at the top decide whether a filter applies, which context it works on and
 * which rectangle it covers.
 */
#include "OX_View/Controls/displays/OX_View_ImageFilter.h"

#include <cmath>

#include "OX_View/OX_PropertyRows.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_PixelBlend.h"

namespace OX_ImageFilter {

// Hidden filters and filters being edited don't run. The comparisons include the edges, so
// rectangles that merely touch count as overlapping: one from 0 to 10 and one starting at 10 give
// true. The filter must not be null.
bool shouldRun(OX_ViewControl* filter, const OX_Rect& a, const OX_Rect& b) {
    if (!filter->isShown(true) || filter->isInEditMode()) return false;
    return a.x <= b.x + b.w && b.x <= a.x + a.w && a.y <= b.y + b.h && b.y <= a.y + a.h;
}

// The drawing context is used only if its pixel size equals the parent's size exactly. For a
// parent of 200 by 100, a surface of 400 by 200 is turned down and the parent's content context is
// returned. Without a parent the result is null.
OX_Context* pickTarget(OX_ViewControl* filter, OX_Context* drawing, bool mayUseDrawing) {
    OX_ViewControl* parent = filter->getParentControl();
    if (!parent) return nullptr;
    const OX_Rect& p = *parent->getRect();
    if (mayUseDrawing && drawing && drawing->getPixels() &&
        static_cast<float>(drawing->getPixelWidth()) == p.w && static_cast<float>(drawing->getPixelHeight()) == p.h)
        return drawing;
    return parent->getContentContext();
}

bool hasPixels(OX_Context* context) { return context && context->getPixels(); }

// Returns the control's live rectangle, not a copy, so a write through the pointer moves the
// control. A filter without a parent falls back to its own rectangle.
OX_Rect* boundsOf(OX_ViewControl* filter, bool useParent) {
    OX_ViewControl* parent = filter->getParentControl();
    return useParent && parent ? parent->getRect() : filter->getRect();
}

}  // namespace OX_ImageFilter

namespace {
const OX_String32 kOverlayColour[] = {"Overlay"};

// The initial values are also the descriptors' defaults, so every saved
// value (a blend mode of "selected", a highlight of 0.5) reads back.
constexpr int32_t kInitialBlendMode = 4;
constexpr float kInitialBump = 1.0f;
}  // namespace

// ---------------------------------------------------------------------------
// Standard filter

const char OX_View_StandardFilter::kTypeName[] = "StandardFilter";

OX_View_StandardFilter::OX_View_StandardFilter(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_View_StandardFilter::create;
    initControl(kClassFilter, 0, nullptr, 0, nullptr, 1, kOverlayColour, 0, nullptr, false);
}

OX_ViewControl* OX_View_StandardFilter::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_StandardFilter(owner, rect);
}

int32_t OX_View_StandardFilter::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using namespace OX_PropertyRows;
    // The caller must provide room for ten rows. The numeric defaults are the neutral values that
    // applyFilter tests for, so a filter left at them skips those steps; changing one here means
    // changing its test there.
    out[0] = floatRow("alpha", &alpha, 0, 1, 1, 0.01f);
    out[1] = floatRow("brightness", &brightness, -1, 1, 0, 0.01f);
    out[2] = floatRow("contrast", &contrast, -1, 1, 0, 0.01f);
    out[3] = floatRow("gamma", &gamma, 0, 2, 1, 0.01f);
    out[4] = floatRow("noise", &noise, 0, 1, 0, 0.01f);
    out[5] = floatRow("gauss", &gauss, 1, 10, 1, 0.05f);
    out[6] = floatRow("hue", &hue, -1, 1, 0, 0.01f);
    out[7] = floatRow("saturation", &saturation, -1, 1, 0, 0.01f);
    out[8] = floatRow("value", &value, -1, 1, 0, 0.01f);
    out[9] = intRow("Colour BlendMode", &blendMode, blendModeNames, 0, 12, kInitialBlendMode, 1);
    return 10;
}

// The filter covers its whole parent, however small its own rectangle is.
OX_Rect* OX_View_StandardFilter::getBounds() { return OX_ImageFilter::boundsOf(this, true); }

void OX_View_StandardFilter::drawTree(OX_Context* context, const OX_Rect& dirty, bool drawSelf, bool drawOverlay,
                                      bool withSiblings) {
    // The pixels are filtered before the base draws this control's part of the tree, so what the
    // base draws afterwards is not altered by this pass.
    OX_ImageFilter::filterStep(this, *getBounds(), dirty, context, true, "Standard on NULL",
                               [this](OX_Context* target) { applyFilter(target); });
    OX_ViewControl::drawTree(context, dirty, drawSelf, drawOverlay, withSiblings);
}

void OX_View_StandardFilter::applyFilter(OX_Context* target) {
    // A NaN counts as "not equal", so it runs the step (which treats it as 0).
    if (brightness != 0 || contrast != 0) target->brightnessContrast(brightness, contrast);
    // The steps work on each other's results, so their order shapes the picture. A NaN gamma still
    // runs its step, whereas the greater-than and less-than tests for blur, noise and alpha are
    // false for NaN and skip theirs.
    if (gamma != 1) target->applyGamma(gamma);
    if (gauss > 1) target->gaussianBlur(gauss);
    // The second argument depends only on the filter's position, so it stays the same from one
    // redraw to the next: x 20 and y 3 give 3020.
    if (noise > 0) target->addNoise(noise, bounds.x + 1000.0f * bounds.y);
    // Hue is stored as a fraction of a full turn, so 0.25 becomes 90.
    if (hue != 0 || saturation != 0 || value != 0) target->shiftHsv(hue * 360.0f, saturation, value);
    OX_ViewControl* parent = getParentControl();
    if (OX_Colour* overlay = getColour(0); overlay && parent) {
        // The context outlives this call, so its blend mode is put back after the fill; otherwise
        // later drawing on it would blend with the overlay's mode.
        const int32_t before = target->getBlendMode();
        target->setBlendMode(blendMode);
        target->setColour(overlay);
        const OX_Rect& r = *parent->getRect();
        const vec2 corners[4] = {{r.x, r.y}, {r.x + r.w, r.y}, {r.x + r.w, r.y + r.h}, {r.x, r.y + r.h}};
        target->fillPolygon(corners, 4, nullptr);
        target->setBlendMode(before);
    }
    // Fading comes last so that it covers the overlay as well as the filtered picture.
    if (alpha < 1) target->fadeSurface(alpha);
}

// ---------------------------------------------------------------------------
// Bump filter

const char OX_View_BumpFilter::kTypeName[] = "BumpFilter";

OX_View_BumpFilter::OX_View_BumpFilter(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_View_BumpFilter::create;
    initControl(kClassFilter, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
}

OX_ViewControl* OX_View_BumpFilter::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_BumpFilter(owner, rect);
}

int32_t OX_View_BumpFilter::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    // Both strengths go up to 10. Values above 1 push gentle slopes towards full white or black,
    // and lightByte caps the result.
    out[0] = OX_PropertyRows::floatRow("highLight", &highLight, 0, 10, kInitialBump, 0.01f);
    out[1] = OX_PropertyRows::floatRow("shade", &shade, 0, 10, kInitialBump, 0.01f);
    return 2;
}

OX_Rect* OX_View_BumpFilter::getBounds() { return OX_ImageFilter::boundsOf(this, true); }

void OX_View_BumpFilter::drawTree(OX_Context* context, const OX_Rect& dirty, bool drawSelf, bool drawOverlay,
                                  bool withSiblings) {
    OX_ImageFilter::filterStep(this, *getBounds(), dirty, context, false, "Bump on NULL",
                               [this](OX_Context* target) { applyBump(target); });
    OX_ViewControl::drawTree(context, dirty, drawSelf, drawOverlay, withSiblings);
}

namespace {

struct Vec3 {
    float x, y, z;
};

Vec3 unit(Vec3 v) {
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    // A vector without length has no direction and would divide by zero, so it stays zero. The
    // negated test also catches a NaN length.
    if (!(length > 0.0f)) return Vec3{0, 0, 0};
    return Vec3{v.x / length, v.y / length, v.z / length};
}

// The byte of a light amount in 0..1 (NaN as 0), truncated.
int32_t lightByte(float amount) {
    // Amounts above 1 give 255 and negative ones 0, which keeps 255 - e from going below zero in
    // applyBump; 0.5 gives 127.
    const float v = 255.0f * std::fmin(1.0f, amount);
    return v > 0.0f ? static_cast<int32_t>(v) : 0;
}

}  // namespace

void OX_View_BumpFilter::applyBump(OX_Context* context) {
    OX_PackedColour* pixels = context ? context->getPixels() : nullptr;
    if (!pixels) return;
    const int32_t w = context->getPixelWidth(), h = context->getPixelHeight(), row = context->getPixelRowLength();
    // The eight triangles of the 3 x 3 neighbourhood, by point number
    // (0 upper left .. 8 lower right, row by row).
    static constexpr int kTriangles[8][3] = {{0, 3, 4}, {0, 4, 1}, {1, 4, 5}, {1, 5, 2},
                                             {3, 6, 7}, {3, 7, 4}, {4, 7, 8}, {4, 8, 5}};
    // One over the square root of two, used for both x and y, makes a light direction of length
    // one, so d stays within -1 to 1.
    constexpr float kLight = 0.70710677f;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            Vec3 p[9];
            for (int32_t dy = -1; dy <= 1; ++dy) {
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    const int32_t nx = x + dx, ny = y + dy;
                    const bool inside = nx >= 0 && nx < w && ny >= 0 && ny < h;
                    // Points outside the image have height 0, so an opaque picture gets a slope
                    // along its border. Rows are row entries apart, which need not equal the width
                    // w.
                    const float height = inside ? pixels[ny * row + nx].a / 255.0f : 0.0f;
                    p[(dy + 1) * 3 + (dx + 1)] = Vec3{static_cast<float>(dx), static_cast<float>(dy), height};
                }
            }
            Vec3 sum{0, 0, 0};
            for (const auto& t : kTriangles) {
                const Vec3 a = p[t[0]], b = p[t[1]], c = p[t[2]];
                const Vec3 u{b.x - c.x, b.y - c.y, b.z - c.z}, v{a.x - b.x, a.y - b.y, a.z - b.z};
                const Vec3 n = unit(Vec3{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x});
                sum = Vec3{sum.x + n.x, sum.y + n.y, sum.z + n.z};
            }
            const Vec3 n = unit(sum);
            // Upper and left edges of a raised area give a positive d and turn lighter, lower and
            // right ones darker. A flat area has a normal of 0, 0, 1, so d is zero and the pixel
            // keeps its value.
            const float d = -kLight * n.x - kLight * n.y;
            OX_PackedColour& px = pixels[y * row + x];
            // White (d >= 0) or black (d < 0) of opacity e laid over the
            // pixel, with exact division by 255 so e = 0 changes nothing.
            if (d >= 0.0f) {
                // Halfway down the left border of an opaque image d is about 0.27, so with
                // highLight 1 e is 69. A red of 100 then becomes 69 + 73 = 142.
                const int32_t e = lightByte(d * highLight);
                px.r = static_cast<uint8_t>(e + div255Rounded(px.r * (255 - e)));
                px.g = static_cast<uint8_t>(e + div255Rounded(px.g * (255 - e)));
                px.b = static_cast<uint8_t>(e + div255Rounded(px.b * (255 - e)));
                px.a = static_cast<uint8_t>(e + div255Rounded(px.a * (255 - e)));
            } else {
                // Black adds nothing to red, green and blue and only dims them, while alpha gains
                // e just as it does under white.
                const int32_t e = lightByte(-d * shade);
                px.r = static_cast<uint8_t>(div255Rounded(px.r * (255 - e)));
                px.g = static_cast<uint8_t>(div255Rounded(px.g * (255 - e)));
                px.b = static_cast<uint8_t>(div255Rounded(px.b * (255 - e)));
                px.a = static_cast<uint8_t>(e + div255Rounded(px.a * (255 - e)));
            }
        }
    }
}
