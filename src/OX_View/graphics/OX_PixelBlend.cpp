/*
 * Blends premultiplied pixels with integer arithmetic, and builds at compile time the table that
 * turns premultiplied bytes back into straight ones. blendPixel picks the formula by mode and
 * hands the three longer ones to their own functions. Source and destination alpha are read before
 * any channel is written, because the formulas need the old values.
 */
#include "OX_View/graphics/OX_PixelBlend.h"

#include <algorithm>

namespace {

constexpr OX_UnpremultiplyTable buildUnpremultiplyTable() {
    OX_UnpremultiplyTable t{};
    t.offset[0] = 0;
    t.value[0] = 0;
    for (int a = 1; a < 256; ++a) {
        // Row a has a + 1 entries, for c from 0 to a, so the rows form a triangle. The last one
        // starts at 32640, which still fits int16_t, and ends at index 32895. For a = 128, c = 64
        // the value is 16352 / 128 = 127. A channel above its alpha would read from another row.
        t.offset[a] = static_cast<int16_t>(a * (a + 1) / 2);
        for (int c = 0; c <= a; ++c) t.value[t.offset[a] + c] = static_cast<uint8_t>((255 * c + c / 2) / a);
    }
    return t;
}

constinit const OX_UnpremultiplyTable kUnpremultiply = buildUnpremultiplyTable();

// Wraps instead of clamping: 256 becomes 0, so the formulas have to stay within 0 to 255.
inline uint8_t byteOf(int32_t v) { return static_cast<uint8_t>(v & 0xFF); }

// The destination alpha after the overlay, dodge, burn, darken, lighten and
// difference blends: the union of the two coverages.
inline uint8_t unitedAlpha(int32_t sa, int32_t da) {
    // The shift divides by 256, so two opaque pixels give 510 - 254 = 256; the min brings that
    // back to 255.
    return static_cast<uint8_t>(std::min(255, da + sa - ((sa * da + 127) >> 8)));
}

}  // namespace

const OX_UnpremultiplyTable& OX_UnpremultiplyTable::instance() { return kUnpremultiply; }

void OX_BlendOverlay(uint8_t* d, const uint8_t* s) {
    const int32_t sa = s[3], da = d[3];
    // Without this exit the shift by 8 would darken the destination: 200 * 255 >> 8 is 199.
    if (sa == 0) return;
    const int32_t nsa = 255 - sa, nda = 255 - da;
    for (int k = 0; k < 3; ++k) {
        const int32_t sc = s[k], dc = d[k];
        // Dark destinations are multiplied, light ones screened. With both pixels opaque and sc =
        // 200, dc = 100 gives 156 and dc = 200 gives 230.
        if (2 * dc < da)
            d[k] = byteOf((sc * (2 * dc + nda) + dc * nsa) >> 8);
        else
            d[k] = byteOf((dc * nsa + sa * da + 127 + sc * nda + 2 * (sc - sa) * (da - dc)) >> 8);
    }
    d[3] = unitedAlpha(sa, da);
}

void OX_BlendColourDodge(uint8_t* d, const uint8_t* s) {
    const int32_t sa = s[3], da = d[3];
    if (sa == 0) return;
    const int32_t nsa = 255 - sa, nda = 255 - da;
    for (int k = 0; k < 3; ++k) {
        const int32_t sc = s[k], dc = d[k];
        // Source colour over its alpha on a scale of 256; the test against 255 below keeps the
        // divisor 255 - kk above zero.
        const int32_t kk = (sc * 256) / sa;
        // Valid pixels keep kk below 255 in this branch; others take the second.
        if (dc * sa + sc * da < sa * da && kk < 255)
            d[k] = byteOf((dc * sa) / (255 - kk) + ((sc * nda + dc * nsa + 127) >> 8));
        else
            d[k] = byteOf((sa * da + 127 + sc * nda + dc * nsa) >> 8);
    }
    d[3] = unitedAlpha(sa, da);
}

void OX_BlendColourBurn(uint8_t* d, const uint8_t* s) {
    const int32_t sa = s[3], da = d[3];
    if (sa == 0) return;
    const int32_t nsa = 255 - sa, nda = 255 - da;
    for (int k = 0; k < 3; ++k) {
        const int32_t sc = s[k], dc = d[k];
        const int32_t f = sc * da + dc * sa;
        // Opaque sc = 128 over dc = 200: f - sa * da is 18615, and the result is 145. A smaller
        // sum burns to black, leaving just the uncovered shares.
        if (f > sa * da) {
            // A zero source byte (only with invalid pixels) keeps the destination.
            if (sc != 0) d[k] = byteOf((sc * nda + dc * nsa + ((f - sa * da) * sa) / sc + 127) >> 8);
        } else {
            d[k] = byteOf((sc * nda + dc * nsa) >> 8);
        }
    }
    d[3] = unitedAlpha(sa, da);
}

void blendPixel(uint8_t* d, const uint8_t* s, int32_t mode) {
    const int32_t s3 = s[3], d3 = d[3];
    switch (mode) {
        case 0:
        case 1:  // premultiplied source-over
            for (int k = 0; k < 4; ++k) d[k] = byteOf(div255Rounded(d[k] * (255 - s3)) + s[k]);
            break;
        case 2:  // multiply
            // For alpha the bracket is 255, so the destination's alpha stays as it was.
            for (int k = 0; k < 4; ++k) d[k] = byteOf(div255Rounded((s[k] + 255 - s3) * d[k]));
            break;
        case 3:  // screen
            for (int k = 0; k < 3; ++k)
                d[k] = byteOf(div255Rounded(d[k] * (255 - s3) + d3 * s3 + (s[k] - s3) * (d3 - d[k])));
            d[3] = byteOf(div255Rounded(d3 * s3 + (255 - s3) * d3));
            break;
        case 4: OX_BlendOverlay(d, s); break;
        case 5:  // darken
        case 6:  // lighten
            if (s3 == 0) break;
            for (int k = 0; k < 3; ++k) {
                // Compares the straight colours without dividing: s / s3 against d / d3, both
                // multiplied by s3 * d3.
                const int32_t a = s[k] * d3, b = d[k] * s3;
                const int32_t pick = mode == 5 ? std::min(a, b) : std::max(a, b);
                d[k] = byteOf(div255Rounded(pick + s[k] * (255 - d3) + d[k] * (255 - s3)));
            }
            d[3] = unitedAlpha(s3, d3);
            break;
        case 7: OX_BlendColourDodge(d, s); break;
        case 8: OX_BlendColourBurn(d, s); break;
        case 9:  // difference
            if (s3 == 0) break;
            for (int k = 0; k < 3; ++k)
                d[k] = byteOf(s[k] + d[k] - ((2 * std::min(s[k] * d3, d[k] * s3) + 127) >> 8));
            d[3] = unitedAlpha(s3, d3);
            break;
        case 10: {  // colour: the source colour at the destination's luminance
            if (s3 == 0) break;
            // Taken before the loop, which overwrites the channels it is made from. The
            // destination's alpha is left alone.
            const int32_t luminance = (d[0] + 2 * d[1] + d[2]) >> 2;
            for (int k = 0; k < 3; ++k) d[k] = byteOf((d[k] * (255 - s3) + s[k] * luminance) >> 8);
            break;
        }
        case 11:  // alpha: faded by the source's alpha
            for (int k = 0; k < 4; ++k) d[k] = byteOf(div255Rounded(d[k] * s3));
            break;
        case 12:  // erase where the source is opaque
            for (int k = 0; k < 4; ++k) d[k] = byteOf(div255Rounded(d[k] * (255 - s3)));
            break;
        default: break;
    }
}
