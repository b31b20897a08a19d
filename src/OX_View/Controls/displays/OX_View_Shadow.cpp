/*
 * Applies a bevel highlight, a bevel shade and a drop shadow to pixels that are already drawn.
 * drawTree hands the parent's rectangle and a callback to the image filter step, and the callback
 * runs paintShadow on the target context. The three effects run one after another and share a
 * single mask, which each of them refills before reading it. Highlight and shade change colour
 * bytes only, so the alpha that the next effect derives its mask from is still that of the layer.
 * The shadow comes last because it changes alpha.
 */
#include "OX_View/Controls/displays/OX_View_Shadow.h"

#include <cmath>

#include "OX_View/Controls/displays/OX_View_ImageFilter.h"
#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_PixelBlend.h"

namespace {
const OX_String32 kHighlightColour[] = {"Highlight"};
constexpr float kTwoPi = 6.28318530717958647692f;

// The strength byte of a bevel: 255 times the integer part of the amount,
// kept in 16 bits (0 for NaN or below 1).
int32_t bevelFactor(float amount) {
    // The negated comparison also catches NaN. An amount of 2.9 gives 2 * 255 = 510 and 4 gives
    // 1020; the cap at 256 gives 65280, which still fits in 16 bits.
    if (!(amount >= 1.0f)) return 0;
    const float whole = std::fmin(std::trunc(amount), 256.0f);
    return (255 * static_cast<int32_t>(whole)) & 0xffff;
}

// The bevel strength of a pixel from its mask value and alpha.
int32_t bevelStrength(int32_t m, int32_t a, int32_t f) {
    // A low mask value on an opaque pixel means a strong bevel. With m = 155, a = 255 and f = 510,
    // t is 25500 >> 8 = 99, u is 50490 and the strength 197. With f = 1020, u passes 65535 and the
    // result saturates at 255.
    const int32_t t = ((255 - m) * a) >> 8;
    const int32_t u = t * f;
    return u > 65535 ? 255 : u >> 8;
}

// One lagging walk of the light mask: `count` values `step` apart.
void lagLine(uint8_t* first, int32_t count, ptrdiff_t step, float rise, float fall) {
    // The running value starts at 0 and climbs toward the alpha, so the mask is darkest where the
    // walk enters a shape. With rise 0.5 an opaque run stores 127, then 191, and so on. A zero
    // byte resets it, so every separate shape on the line gets its own edge.
    float r = 0;
    uint8_t* v = first;
    for (int32_t i = 0; i < count; ++i, v += step) {
        const float x = *v;
        if (*v == 0)
            r = 0;
        else
            r += (x - r) * (r > x ? fall : rise);
        *v = r > 0.0f ? static_cast<uint8_t>(std::fmin(r, 255.0f)) : 0;
    }
}

// One smoothing pass: the running value goes on unscaled, the stored one is scaled.
void smoothLine(uint8_t* first, int32_t count, ptrdiff_t step, float k, float scale) {
    // With k = 0.5 and scale 0.8, a 0 followed by 200 gives a running value of 100 and a stored
    // 80. Keeping the running value unscaled applies the scale once per pass instead of
    // compounding it from pixel to pixel.
    float r = 0;
    uint8_t* v = first;
    for (int32_t i = 0; i < count; ++i, v += step) {
        r += (static_cast<float>(*v) - r) * k;
        const float stored = r * scale;
        *v = stored > 0.0f ? static_cast<uint8_t>(std::fmin(stored, 255.0f)) : 0;
    }
}

}  // namespace

const char OX_View_Shadow::kTypeName[] = "Shadow";

OX_View_Shadow::OX_View_Shadow(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    makeDefaultName(kTypeName);
    factory = &OX_View_Shadow::create;
    // The single colour name registered here is slot 0, the one paintShadow reads with
    // getColour(0).
    initControl(kClassFilter, 0, nullptr, 0, nullptr, 1, kHighlightColour, 0, nullptr, false);
}

OX_View_Shadow::~OX_View_Shadow() = default;

OX_ViewControl* OX_View_Shadow::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_View_Shadow(owner, rect);
}

int32_t OX_View_Shadow::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    using namespace OX_PropertyRows;
    // "inside", "depth" and "softness" default to their initial values, so a
    // saved "inside" on or a depth of 0.5 reads back.
    out[0] = floatRow("angle", &angle, 0, 360, 45, 5);
    out[1] = floatRow("distance", &distance, 0, 20, 3, 1);
    out[2] = floatRow("blur", &blur, 0, 1, 0.5f, 0.01f);
    out[3] = floatRow("alpha", &alpha, 0, 1, 0.8f, 0.01f);
    out[4] = boolRow("inside", &inside, false);
    out[5] = boolRow("ParentBounds", &parentBounds, true);
    out[6] = floatRow("highLight", &highLight, 0, 4, 0, 0.01f);
    out[7] = floatRow("shade", &shade, 0, 4, 0, 0.01f);
    out[8] = floatRow("depth", &depth, 0, 1, 0, 0.01f);
    out[9] = floatRow("softness", &softness, 0, 1, 0, 0.01f);
    // Must equal the number of rows filled above, and the caller's array needs room for that many.
    return 10;
}

OX_Rect* OX_View_Shadow::getBounds() { return OX_ImageFilter::boundsOf(this, parentBounds != 0); }

// The filter step runs before the base class draws. Without a parent there is no layer to filter,
// and only the base class call remains.
void OX_View_Shadow::drawTree(OX_Context* context, const OX_Rect& dirty, bool drawSelf, bool drawOverlay,
                              bool withSiblings) {
    // The shadow's area is its parent's, whatever ParentBounds says.
    // paintShadow logs a target without pixels itself.
    if (OX_ViewControl* parent = getParentControl())
        OX_ImageFilter::filterStep(this, *parent->getRect(), dirty, context, true, nullptr,
                                   [this](OX_Context* target) { paintShadow(target); });
    OX_ViewControl::drawTree(context, dirty, drawSelf, drawOverlay, withSiblings);
}

void OX_View_Shadow::shadowOffset(float angleDegrees, float dist, int32_t* dx, int32_t* dy) {
    const float theta = kTwoPi * angleDegrees / 360.0f;
    // The signs are negative because the result points from a pixel back to its source. At 45
    // degrees and distance 3 both parts are -2.12, cut to -2, so pixel (10, 10) takes its shadow
    // from (8, 8). A result that is not finite becomes 0.
    const float ox = -dist * std::sin(theta), oy = -dist * std::cos(theta);
    // Offsets far outside any surface only need to miss it.
    auto toInt = [](float v) { return std::isfinite(v) ? static_cast<int32_t>(std::fmax(-1e6f, std::fmin(1e6f, v))) : 0; };
    *dx = toInt(ox);
    *dy = toInt(oy);
}

// Needs maskWidth, maskHeight and the mask's storage to match the context already, which
// paintShadow sees to before it calls. Mask rows are packed at w bytes, while pixel rows advance
// by the context's own row length.
void OX_View_Shadow::buildLightMask(OX_Context* context, float turn) {
    const OX_PackedColour* pixels = context->getPixels();
    const int32_t w = maskWidth, h = maskHeight, row = context->getPixelRowLength();
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) lightMask[static_cast<size_t>(y * w + x)] = pixels[y * row + x].a;
    const float theta = kTwoPi * turn;
    // Doubling and then capping at 1 gives both axes full effect over a wide range of angles: at
    // 45 degrees both are 1.41 and count as 1, while at 15 degrees the horizontal one counts as
    // 0.52. The sign picks the end each walk starts from, and that end is where the bevel appears.
    const float hx = 2.0f * std::sin(theta), vy = 2.0f * std::cos(theta);
    uint8_t* mask = lightMask.data();
    if (hx != 0) {
        const float k = std::fmin(1.0f, std::fabs(hx));
        const float rise = 1.0f - depth * k, fall = softness * rise;
        for (int32_t y = 0; y < h; ++y) {
            if (hx > 0)
                lagLine(mask + y * w, w, 1, rise, fall);
            else
                lagLine(mask + y * w + (w - 1), w, -1, rise, fall);
        }
    }
    // The columns work on what the row walks left in the mask, so the two lags add up at corners
    // facing the light.
    if (vy != 0) {
        const float k = std::fmin(1.0f, std::fabs(vy));
        const float rise = 1.0f - depth * k, fall = softness * rise;
        for (int32_t x = 0; x < w; ++x) {
            if (vy > 0)
                lagLine(mask + x, h, w, rise, fall);
            else
                lagLine(mask + (h - 1) * w + x, h, -w, rise, fall);
        }
    }
}

// Each pass smears only in the direction it walks, so the opposite pass balances it. The passes
// read each other's scaled bytes, which makes the scale act four times: at 0.8 a wide opaque area
// goes from 255 through 204, 163 and 130 to about 104.
void OX_View_Shadow::smoothMask(float k, float scale) {
    const int32_t w = maskWidth, h = maskHeight;
    uint8_t* mask = lightMask.data();
    if (!mask || w <= 0 || h <= 0) return;
    for (int32_t y = 0; y < h; ++y) {
        smoothLine(mask + y * w, w, 1, k, scale);
        smoothLine(mask + y * w + (w - 1), w, -1, k, scale);
    }
    for (int32_t x = 0; x < w; ++x) {
        smoothLine(mask + x, h, w, k, scale);
        smoothLine(mask + (h - 1) * w + x, h, -w, k, scale);
    }
}

void OX_View_Shadow::paintShadow(OX_Context* context) {
    OX_PackedColour* pixels = context ? context->getPixels() : nullptr;
    if (!pixels) {
        OX_STD::print("OX_View_Shadow::paintShadow without OffScreenContext");
        return;
    }
    const int32_t w = context->getPixelWidth(), h = context->getPixelHeight(), row = context->getPixelRowLength();
    if (w <= 0 || h <= 0) return;
    // The masks are reallocated only when the surface size changes. Old contents do no harm, since
    // each effect overwrites the whole light mask.
    if (maskWidth != w || maskHeight != h || lightMask.empty()) {
        maskWidth = w;
        maskHeight = h;
        const size_t size = static_cast<size_t>(w) * static_cast<size_t>(h);
        lightMask.assign(size, 0);
        secondMask.assign(size, 0);
    }
    auto maskAt = [&](int32_t x, int32_t y) { return lightMask[static_cast<size_t>(y * w + x)]; };

    // Products of bytes are divided exactly by 255 below, so a pixel that
    // no effect touches keeps its bytes (an opaque 255 stays 255).
    if (highLight > 0) {
        buildLightMask(context, angle / 360.0f);
        // Without a "Highlight" colour and without the editor's "white": opaque white.
        OX_Colour* colour = getColour(0);
        if (!colour && viewMan) colour = viewMan->findColour("white");
        OX_PackedColour scaled[256];
        // One entry per strength, so the colour is sampled 256 times and not once per pixel. The
        // strength is both the position in the colour and the factor its bytes are multiplied by.
        for (int32_t s = 0; s < 256; ++s) {
            const OX_PackedColour k = colour ? colour->getPackedAt(static_cast<float>(s) / 255.0f)
                                             : OX_PackedColour{255, 255, 255, 255};
            scaled[s] = OX_PackedColour{static_cast<uint8_t>(div255Rounded(k.r * s)),
                                        static_cast<uint8_t>(div255Rounded(k.g * s)),
                                        static_cast<uint8_t>(div255Rounded(k.b * s)),
                                        static_cast<uint8_t>(div255Rounded(k.a * s))};
        }
        const int32_t f = bevelFactor(highLight);
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const int32_t m = maskAt(x, y);
                // A full mask value means strength 0, which would leave the pixel as it is.
                if (m == 255) continue;
                OX_PackedColour& p = pixels[y * row + x];
                const int32_t a = p.a;
                const OX_PackedColour& k = scaled[bevelStrength(m, a, f)];
                // Moves each channel toward the pixel's alpha, not toward 255, so a premultiplied
                // colour never exceeds its alpha. With p.r = 100, a = 200 and k.r = 128 the result
                // is 38300 / 255, rounded to 150.
                p.r = static_cast<uint8_t>(div255Rounded(255 * p.r + k.r * (a - p.r)));
                p.g = static_cast<uint8_t>(div255Rounded(255 * p.g + k.g * (a - p.g)));
                p.b = static_cast<uint8_t>(div255Rounded(255 * p.b + k.b * (a - p.b)));
            }
        }
    }
    if (shade > 0) {
        // Half a turn more starts the walks at the opposite edges, so the shade falls across from
        // the highlight.
        buildLightMask(context, angle / 360.0f + 0.5f);
        const int32_t f = bevelFactor(shade);
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const int32_t m = maskAt(x, y);
                if (m == 255) continue;
                OX_PackedColour& p = pixels[y * row + x];
                // Strength 197 keeps 58 of 255, turning a channel of 200 into 45. Alpha stays, so
                // the shape keeps its outline.
                const int32_t keep = 255 - bevelStrength(m, p.a, f);
                p.r = static_cast<uint8_t>(div255Rounded(p.r * keep));
                p.g = static_cast<uint8_t>(div255Rounded(p.g * keep));
                p.b = static_cast<uint8_t>(div255Rounded(p.b * keep));
            }
        }
    }
    if (alpha > 0) {
        int32_t dx = 0, dy = 0;
        shadowOffset(angle, distance, &dx, &dy);
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                const int32_t sx = x + dx, sy = y + dy;
                const bool inside = sx >= 0 && sx < w && sy >= 0 && sy < h;
                // The whole mask is taken before any alpha is written below, otherwise the shadow
                // would feed on itself. Sources beyond the surface count as transparent.
                lightMask[static_cast<size_t>(y * w + x)] = inside ? pixels[sy * row + sx].a : 0;
            }
        }
        // A blur of 0 gives coefficient 1 and no smear; a blur of 1 gives 0, and the mask, and
        // with it the shadow, vanishes.
        smoothMask(1.0f - blur, alpha);
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                OX_PackedColour& p = pixels[y * row + x];
                // Fills only the transparency that is left: alpha 100 under a mask of 104 becomes
                // 163, and an opaque pixel stays 255. The colour bytes are not raised, so in
                // premultiplied terms the shadow is black and lies beneath the layer.
                p.a = static_cast<uint8_t>(p.a + div255Rounded((255 - p.a) * maskAt(x, y)));
            }
        }
    }
}
