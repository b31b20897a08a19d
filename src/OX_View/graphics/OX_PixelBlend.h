#pragma once
// Per-pixel arithmetic of the software surface: the un-premultiply table, the
// blend operations of the thirteen blend modes, the rounded division by 255
// and the HSV conversions of the colour filters. Pixels are 4 bytes red,
// green, blue, alpha, colour premultiplied.
//
// Threads: the table is built once by constant initialisation and only read;
// the functions keep no state.
#include <cmath>
#include <cstdint>

// Rounded x / 255 for the products of bytes (negative sums round towards the
// nearer integer too): exact where a result must reach 0 or 255.
inline int32_t div255Rounded(int32_t x) { return x >= 0 ? (x + 127) / 255 : -((127 - x) / 255); }

// Turns a premultiplied colour byte and its alpha back into a straight byte:
// value[offset[a] + c] = floor((255 c + floor(c / 2)) / a), 255 for c = a.
struct OX_UnpremultiplyTable {
    int16_t offset[256];
    uint8_t value[32896];

    uint8_t lookup(uint8_t alpha, uint8_t channel) const { return value[offset[alpha] + channel]; }
    static const OX_UnpremultiplyTable& instance();
};

// The blend operations of overlay, colour dodge and colour burn: `dst` is
// changed in place; nothing happens for a transparent source.
void OX_BlendOverlay(uint8_t* dst, const uint8_t* src);
void OX_BlendColourDodge(uint8_t* dst, const uint8_t* src);
void OX_BlendColourBurn(uint8_t* dst, const uint8_t* src);

// Blends one source pixel into one destination pixel by a blend mode of
// blendModeNames (0 and 1 source-over); other modes leave it unchanged.
void blendPixel(uint8_t* dst, const uint8_t* src, int32_t mode);

// Hue (degrees, 0 up to 360), saturation and value (0 to 1) of a colour of
// unit channels. Inline: the filters call it once per pixel.
inline void rgbToHsv(float r, float g, float b, float& h, float& s, float& v) {
    const float mx = std::fmax(r, std::fmax(g, b)), mn = std::fmin(r, std::fmin(g, b));
    const float d = mx - mn;
    s = mx > 0.0f ? d / mx : 0.0f;
    v = mx;
    h = 0.0f;
    if (d != 0.0f) {
        if (r == mx)
            h = 60.0f * (g - b) / d;
        else if (g == mx)
            h = 60.0f * ((b - r) / d + 2.0f);
        else
            h = 60.0f * ((r - g) / d + 4.0f);
    }
    if (h < 0.0f) h += 360.0f;
}

// The channels of an HSV colour of value v in hue sector `sector` (0 to 5;
// any other sector counts as 5), given the sector's p, q and t levels. The
// callers wrap the hue and clamp the levels as their filter needs.
inline void hsvSectorToRgb(int32_t sector, float p, float q, float t, float v, float rgb[3]) {
    switch (sector) {
        case 0: rgb[0] = v; rgb[1] = t; rgb[2] = p; break;
        case 1: rgb[0] = q; rgb[1] = v; rgb[2] = p; break;
        case 2: rgb[0] = p; rgb[1] = v; rgb[2] = t; break;
        case 3: rgb[0] = p; rgb[1] = q; rgb[2] = v; break;
        case 4: rgb[0] = t; rgb[1] = p; rgb[2] = v; break;
        default: rgb[0] = v; rgb[1] = p; rgb[2] = q; break;
    }
}
