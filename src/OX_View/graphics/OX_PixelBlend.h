#pragma once
// Per-pixel arithmetic of the software surface: the un-premultiply table, the
// blend operations of the thirteen blend modes and the rounded division by
// 255. Pixels are 4 bytes red, green, blue, alpha, colour premultiplied.
//
// Threads: the table is built once by constant initialisation and only read;
// the functions keep no state.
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
