// The whole-surface pixel filters of the base context. Every filter covers
// the whole surface (clip and origin do not apply) and does nothing without a
// pixel buffer. Colour bytes never end above their alpha.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_PixelBlend.h"

namespace {

// A float as a byte count or factor in 0..255 (NaN as 0), truncated.
int32_t clampedTrunc(float v, int32_t low, int32_t high) {
    // The comparison is negated so that NaN fails it and comes back as low. The cast below then
    // sees just values strictly between the limits, because converting a float outside the integer
    // range is undefined. With limits 0 and 255, 254.9 gives 254 and 300 gives 255.
    if (!(v > static_cast<float>(low))) return low;
    if (v >= static_cast<float>(high)) return high;
    return static_cast<int32_t>(v);
}

// The upper limit is the pixel's own alpha instead of 255, which keeps premultiplied colour valid:
// a result of 300 on a pixel with alpha 128 is stored as 128.
uint8_t clampToAlpha(float v, uint8_t alpha) { return static_cast<uint8_t>(clampedTrunc(v, 0, alpha)); }

// The noise generator of the noise filters.
struct NoiseState {
    // d is a counter that moves by a fixed odd step and wraps at 32 bits, so it passes through all
    // 2^32 values before it repeats. e scrambles that counter into the bits that next() returns.
    uint32_t d = 0;
    uint32_t e = 0;

    // The next number in [1, 2).
    float next() {
        // This line must run before d is advanced: it adds the step itself, so e takes in the new
        // value of d. In the other order the step would count twice and every seeded pattern would
        // change.
        e = (e ^ 574767u) + d + 859219139u;
        d = d + 859219139u;
        // The low 23 bits of e become the mantissa of a float whose exponent is that of 1.0.
        // Mantissa bits 0 give 1.0 and 0x400000 gives 1.5; 2.0 is out of reach.
        return std::bit_cast<float>(0x3F800000u | (e & 0x7FFFFFu));
    }
};

// Each thread keeps its own state (a worker may filter its own surface), so
// every call still gives new noise.
thread_local NoiseState randomNoise;

// One recursive pass along a line of pixels: `step` bytes apart, `count`
// pixels, the weight of the new byte given per pixel by `weightAt`.
template <class Weight>
void smoothLine(uint8_t* first, int32_t count, ptrdiff_t step, Weight&& weightAt) {
    // The running value starts at zero, as if transparent pixels came before the line, so the
    // first pixels of a pass fade in. With weight 0.5, two bytes of 200 become 100 and 150. The
    // fraction is carried on in value; only the stored byte is truncated.
    float value[4] = {0, 0, 0, 0};
    uint8_t* p = first;
    for (int32_t i = 0; i < count; ++i, p += step) {
        const float w = weightAt(i);
        for (int c = 0; c < 4; ++c) {
            value[c] += w * (static_cast<float>(p[c]) - value[c]);
            p[c] = static_cast<uint8_t>(clampedTrunc(value[c], 0, 255));
        }
    }
}

}  // namespace

// Visits every pixel of the surface as 4 bytes.
template <class Visit>
static void forEachPixel(OX_PackedColour* pixels, int32_t width, int32_t height, int32_t rowLength, Visit&& visit) {
    for (int32_t y = 0; y < height; ++y) {
        // rowLength counts pixels, not bytes, and may differ from width, so the row start is
        // computed afresh for each y. Widening y first keeps the product out of 32-bit overflow.
        uint8_t* p = reinterpret_cast<uint8_t*>(pixels + static_cast<ptrdiff_t>(y) * rowLength);
        for (int32_t x = 0; x < width; ++x, p += 4) visit(p);
    }
}

void OX_Context::fadeSurface(float amount) {
    if (!pixels || width <= 0 || height <= 0) return;
    // An amount of 0.5 gives 127, so a byte of 200 becomes 200 * 127 >> 8 = 99. NaN, negative
    // amounts and amounts below 1/255 give 0 and take the clearing path.
    const int32_t f = clampedTrunc(amount * 255.0f, 0, 255);
    if (f <= 0) {
        clearSurface();
        return;
    }
    // Full strength has to leave early: the shift divides by 256, so a factor of 255 would still
    // turn a byte of 255 into 254.
    if (f > 254) return;
    forEachPixel(pixels, width, height, rowLength, [f](uint8_t* p) {
        for (int c = 0; c < 4; ++c) p[c] = static_cast<uint8_t>((p[c] * f) >> 8);
    });
}

// amount scales the share that is kept, not the blend between masked and unmasked. An amount of 0
// therefore makes the covered pixels 0 in both modes. Pixels beyond the smaller of the two sizes
// stay as they are.
void OX_Context::applyMask(OX_Context* mask, bool invert, float amount) {
    if (!pixels || !mask || !mask->getPixels()) return;
    const int32_t m = clampedTrunc(amount * 255.0f, 0, 255);
    const int32_t w = std::min(width, mask->getWidth());
    const int32_t h = std::min(height, mask->getHeight());
    const OX_PackedColour* maskPixels = mask->getPixels();
    const int32_t maskRow = mask->getRowLength();
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* p = reinterpret_cast<uint8_t*>(pixels + static_cast<ptrdiff_t>(y) * rowLength);
        const OX_PackedColour* q = maskPixels + static_cast<ptrdiff_t>(y) * maskRow;
        for (int32_t x = 0; x < w; ++x, p += 4) {
            // The mask's colour is ignored. Its alpha is read before the pixel is written, so a
            // context can serve as its own mask.
            const int32_t s = q[x].a;
            if (invert) {
                // k runs from 255 to 65280 and stands for a 16-bit fraction. Under mask alpha 255
                // it is 255, and even a byte of 255 gives 65280 >> 16 = 0; under mask alpha 0 at
                // full amount the same byte gives 254.
                const int32_t k = (255 - s) * m + 255;
                for (int c = 0; c < 4; ++c) p[c] = static_cast<uint8_t>(((p[c] * k + 255) >> 16) & 0xFF);
            } else if (m == 255) {
                // At full amount this form is exact at both ends: mask alpha 255 gives every byte
                // back, as in (255 * 255 + 255) >> 8 = 255, and mask alpha 0 gives 0. The 16-bit
                // form below would turn that 255 into 254.
                for (int c = 0; c < 4; ++c) p[c] = static_cast<uint8_t>((p[c] * s + 255) >> 8);
            } else {
                // For amount 0.5 (m = 127) and mask alpha 255, k is 32640, and a byte of 200
                // becomes 99.
                const int32_t k = s * m + 255;
                for (int c = 0; c < 4; ++c) p[c] = static_cast<uint8_t>(((p[c] * k + 255) >> 16) & 0xFF);
            }
        }
    }
}

void OX_Context::takeAlphaFrom(OX_Context* source) {
    if (!pixels || !source || !source->getPixels()) return;
    const int32_t w = std::min(width, source->getWidth());
    const int32_t h = std::min(height, source->getHeight());
    for (int32_t y = 0; y < h; ++y) {
        OX_PackedColour* p = pixels + static_cast<ptrdiff_t>(y) * rowLength;
        const OX_PackedColour* q = source->getPixels() + static_cast<ptrdiff_t>(y) * source->getRowLength();
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t a = q[x].a;
            // Four equal bytes are white premultiplied by that alpha. The old colour is lost, and
            // pixels outside the common area are not touched.
            p[x] = OX_PackedColour{a, a, a, a};
        }
    }
}

void OX_Context::nullFilter() {}

void OX_Context::colourMagnitudeToGrey() {
    if (!pixels) return;
    forEachPixel(pixels, width, height, rowLength, [](uint8_t* p) {
        if (p[3] == 0) return;
        const float r = p[0], g = p[1], b = p[2];
        // The length of the colour vector can pass 255: opaque white gives about 441 and is cut to
        // its alpha. A grey of 100 becomes 173.
        const uint8_t grey = clampToAlpha(std::sqrt(r * r + g * g + b * b), p[3]);
        p[0] = p[1] = p[2] = grey;
    });
}

void OX_Context::redToAlpha() {
    if (!pixels) return;
    forEachPixel(pixels, width, height, rowLength, [](uint8_t* p) {
        if (p[3] != 0) p[3] = p[0];
    });
}

void OX_Context::smoothExponential(float amount, float direction) {
    if (!pixels || width <= 0 || height <= 0) return;
    // amount is the share of the running value that is kept. At 0 the weight is 1 and the bytes
    // come back unchanged; at 1 the weight is 0 and the surface becomes zero.
    const float w = 1.0f - amount;
    // direction is split into thirds: mode 0 smooths both ways, 1 only the columns and 2 only the
    // rows. A direction of exactly 1.0 would give 3, so it is folded into 2.
    int32_t mode = clampedTrunc(direction * 3.0f, 0, 3);
    if (mode == 3) mode = 2;
    const auto constant = [w](int32_t) { return w; };
    uint8_t* base = reinterpret_cast<uint8_t*>(pixels);
    const ptrdiff_t row = static_cast<ptrdiff_t>(rowLength) * 4;
    if (mode % 2 == 0) {
        for (int32_t y = 0; y < height; ++y) {
            smoothLine(base + y * row, width, 4, constant);
            // The second pass runs backwards over the output of the first. A single pass drags the
            // image along its own direction, and the return pass balances that shift.
            smoothLine(base + y * row + (width - 1) * 4, width, -4, constant);
        }
    }
    if ((mode & 2) == 0) {
        for (int32_t x = 0; x < width; ++x) {
            smoothLine(base + x * 4, height, row, constant);
            smoothLine(base + (height - 1) * row + x * 4, height, -row, constant);
        }
    }
}

void OX_Context::smearRamped(float startLeft, float startRight, float startTop, float startBottom, float endLeft,
                             float endRight, float endTop, float endBottom) {
    if (!pixels || width <= 0 || height <= 0) return;
    uint8_t* base = reinterpret_cast<uint8_t*>(pixels);
    const ptrdiff_t row = static_cast<ptrdiff_t>(rowLength) * 4;
    // The weight runs from 1 - start to 1 - end across the pass.
    const auto ramp = [](float start, float end, int32_t n) {
        const float first = 1.0f - start;
        // The division is by n, so the last pixel stops one step before 1 - end. With start 0, end
        // 1 and n 4 the weights are 1, 0.75, 0.5 and 0.25.
        const float step = ((1.0f - end) - first) / static_cast<float>(n);
        return [first, step](int32_t i) { return first + step * static_cast<float>(i); };
    };
    // The index counts along the pass, so start belongs to the named edge and end to the opposite
    // one. The four passes work in place, each on the result of the ones before, so their order
    // affects the picture.
    if (startLeft > 0.0f || endLeft > 0.0f)
        for (int32_t y = 0; y < height; ++y) smoothLine(base + y * row, width, 4, ramp(startLeft, endLeft, width));
    if (startRight > 0.0f || endRight > 0.0f)
        for (int32_t y = 0; y < height; ++y)
            smoothLine(base + y * row + (width - 1) * 4, width, -4, ramp(startRight, endRight, width));
    if (startTop > 0.0f || endTop > 0.0f)
        for (int32_t x = 0; x < width; ++x) smoothLine(base + x * 4, height, row, ramp(startTop, endTop, height));
    if (startBottom > 0.0f || endBottom > 0.0f)
        for (int32_t x = 0; x < width; ++x)
            smoothLine(base + (height - 1) * row + x * 4, height, -row, ramp(startBottom, endBottom, height));
}

void OX_Context::smear(float left, float right, float top, float bottom) {
    if (!pixels || width <= 0 || height <= 0) return;
    uint8_t* base = reinterpret_cast<uint8_t*>(pixels);
    const ptrdiff_t row = static_cast<ptrdiff_t>(rowLength) * 4;
    // The inner lambda stores the weight by value, because parameter is gone once the outer one
    // returns.
    const auto constant = [](float parameter) { return [w = 1.0f - parameter](int32_t) { return w; }; };
    // A side names the edge where its pass begins, so left drags colour to the right. A parameter
    // of 0 would mean weight 1, which changes nothing, and its pass is skipped.
    if (left > 0.0f)
        for (int32_t y = 0; y < height; ++y) smoothLine(base + y * row, width, 4, constant(left));
    if (right > 0.0f)
        for (int32_t y = 0; y < height; ++y) smoothLine(base + y * row + (width - 1) * 4, width, -4, constant(right));
    if (top > 0.0f)
        for (int32_t x = 0; x < width; ++x) smoothLine(base + x * 4, height, row, constant(top));
    if (bottom > 0.0f)
        for (int32_t x = 0; x < width; ++x)
            smoothLine(base + (height - 1) * row + x * 4, height, -row, constant(bottom));
}

void OX_Context::brightnessContrast(float brightness, float contrast) {
    if (!pixels) return;
    // Contrast scales the distance from mid grey and brightness shifts the result. With contrast 1
    // and brightness 0, a straight value of 0.75 becomes 1 and 0.25 becomes 0, while 0.5 stays.
    const float factor = 1.0f + contrast;
    const float offset = 0.5f + brightness;
    forEachPixel(pixels, width, height, rowLength, [=](uint8_t* p) {
        // Alpha 0 would divide by zero below, so such a pixel is set to zero as a whole.
        if (p[3] == 0) {
            std::memset(p, 0, 4);
            return;
        }
        const float a = static_cast<float>(p[3]) / 255.0f;
        // The colours are multiplied by the same m that is stored as the new alpha, so they cannot
        // end above it.
        const int32_t m = clampedTrunc(a * 255.0f, 0, 255);
        for (int c = 0; c < 3; ++c) {
            const float straight = static_cast<float>(p[c]) / 255.0f / a;
            float x = (straight - 0.5f) * factor + offset;
            if (!(x > 0.0f)) x = 0.0f;
            if (x > 1.0f) x = 1.0f;
            p[c] = static_cast<uint8_t>(clampedTrunc(x * static_cast<float>(m), 0, m));
        }
        p[3] = static_cast<uint8_t>(m);
    });
}

void OX_Context::applyGamma(float gamma) {
    if (!pixels) return;
    uint8_t table[256];
    for (int v = 0; v < 256; ++v) {
        const double e = std::pow(v / 255.0, 1.0 / static_cast<double>(gamma)) * 255.0 + 0.5;
        // This keeps the cast in range for any gamma: NaN becomes 0, and the infinity that a
        // negative gamma gives at v = 0 becomes 255. With gamma 2, v = 64 gives 128.
        table[v] = !(e > 0.0) ? 0 : (e >= 255.0 ? 255 : static_cast<uint8_t>(e));
    }
    // An identity curve changes nothing (the un-premultiply table rounds down,
    // so a pass through it would not give every byte back).
    bool identity = true;
    for (int v = 0; v < 256 && identity; ++v) identity = table[v] == v;
    if (identity) return;
    const OX_UnpremultiplyTable& un = OX_UnpremultiplyTable::instance();
    forEachPixel(pixels, width, height, rowLength, [&](uint8_t* p) {
        const uint8_t a = p[3];
        // The curve applies to straight colour, so each byte is un-premultiplied, mapped and
        // multiplied by alpha again. Alpha itself does not change.
        for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(div255Rounded(table[un.lookup(a, p[c])] * a));
    });
}

void OX_Context::gaussianBlur(float radius) {
    if (!pixels || width <= 0 || height <= 0) return;
    constexpr int32_t kMaxHalfTaps = 15;
    // A radius below 1, or NaN, counts as 1, so even radius 0 blurs a little: the weights are then
    // about 0.011, 0.978 and 0.011.
    const float r = std::fmax(1.0f, radius);
    // The cap keeps the kernel within the 31 entries of weights. sigma still follows the uncapped
    // radius, so large radii flatten the weights instead of widening the reach.
    const int32_t h = clampedTrunc(r + 0.5f, 1, kMaxHalfTaps);
    const float sigma = r / 3.0f;
    float weights[2 * kMaxHalfTaps + 1];
    float sum = 0.0f;
    for (int32_t i = -h; i <= h; ++i) {
        weights[i + h] = std::exp(-static_cast<float>(i * i) / (2.0f * sigma * sigma));
        sum += weights[i + h];
    }
    for (int32_t i = 0; i < 2 * h + 1; ++i) weights[i] /= sum;

    // One line of the result, sized for this surface.
    blurWork.resize(static_cast<size_t>(std::max(width, height)));
    OX_PackedColour* line = blurWork.data();
    const auto blurLine = [&](OX_PackedColour* first, int32_t count, ptrdiff_t step) {
        for (int32_t i = 0; i < count; ++i) {
            float acc[4] = {0, 0, 0, 0};
            for (int32_t t = -h; t <= h; ++t) {
                const int32_t j = i + t;
                // The weights are not rescaled for missing taps, so borders fade: with radius 1,
                // the edge pixel of an opaque row drops from 255 to 252 in the row pass.
                if (j < 0 || j >= count) continue;  // outside the line: nothing
                const OX_PackedColour& q = first[j * step];
                const float w = weights[t + h];
                acc[0] += w * q.r;
                acc[1] += w * q.g;
                acc[2] += w * q.b;
                acc[3] += w * q.a;
            }
            // Rounding in the weights may push the sum just past 255. The colours are capped at
            // this alpha before truncation, so their bytes stay at or below the stored one.
            const float alpha = std::fmin(255.0f, acc[3]);
            line[i] = OX_PackedColour{static_cast<uint8_t>(clampedTrunc(std::fmin(alpha, acc[0]), 0, 255)),
                                      static_cast<uint8_t>(clampedTrunc(std::fmin(alpha, acc[1]), 0, 255)),
                                      static_cast<uint8_t>(clampedTrunc(std::fmin(alpha, acc[2]), 0, 255)),
                                      static_cast<uint8_t>(clampedTrunc(alpha, 0, 255))};
        }
        // The line is copied back only when complete, since each result reads neighbours that must
        // still hold their old values.
        for (int32_t i = 0; i < count; ++i) first[i * step] = line[i];
    };
    // A Gaussian splits into a row and a column pass, which costs at most 62 taps a pixel instead
    // of 961. The step counts pixels here, not bytes as in smoothLine.
    for (int32_t y = 0; y < height; ++y) blurLine(pixels + static_cast<ptrdiff_t>(y) * rowLength, width, 1);
    for (int32_t x = 0; x < width; ++x) blurLine(pixels + x, height, rowLength);
}

void OX_Context::highPassRecursive(float amount) {
    if (!pixels || width <= 0 || height <= 0) return;
    const float a = amount, w = 1.0f - amount;
    const auto pass = [&](uint8_t* first, int32_t count, ptrdiff_t step) {
        float value[3] = {0, 0, 0};
        uint8_t* p = first;
        for (int32_t i = 0; i < count; ++i, p += step) {
            for (int c = 0; c < 3; ++c) {
                // The previous result is subtracted, so flat areas are damped and the first values
                // swing. With amount 0.5, a run of 90s gives 45, 22 and 33 and settles near 30.
                // The running value goes on even when its byte is not written.
                value[c] = w * static_cast<float>(p[c]) - a * value[c];
                // Results outside 0..255 leave the byte; none exceeds the alpha.
                if (value[c] >= 0.0f && value[c] < 256.0f)
                    p[c] = std::min(static_cast<uint8_t>(value[c]), p[3]);
            }
        }
    };
    uint8_t* base = reinterpret_cast<uint8_t*>(pixels);
    const ptrdiff_t row = static_cast<ptrdiff_t>(rowLength) * 4;
    for (int32_t y = 0; y < height; ++y) {
        pass(base + y * row, width, 4);
        pass(base + y * row + (width - 1) * 4, width, -4);
    }
    for (int32_t x = 0; x < width; ++x) {
        pass(base + x * 4, height, row);
        pass(base + (height - 1) * row + x * 4, height, -row);
    }
}

void OX_Context::addNoise(float amount, float seed) {
    if (!pixels) return;
    // The same seed always gives the same pattern.
    const double truncated = std::trunc(static_cast<double>(seed));
    // The bounds keep the cast inside 64 bits; NaN and huge seeds count as 0. The fraction is
    // dropped, so seeds 3.2 and 3.9 give the same pattern.
    const int64_t whole = truncated > -9.2e18 && truncated < 9.2e18 ? static_cast<int64_t>(truncated) : 0;
    NoiseState state{static_cast<uint32_t>(whole) * 286734u, 0u};
    // The strength grows with the square of amount, so its sign has no effect. Amount 1 gives k =
    // 0.36, which moves an opaque pixel by up to about 46 either way.
    const float k = (0.6f * amount) * (0.6f * amount);
    forEachPixel(pixels, width, height, rowLength, [&](uint8_t* p) {
        // One number serves all three colours, so the noise shifts them alike. Transparent pixels
        // draw a number too; the pattern depends on the count of pixels visited before, and so on
        // the surface width.
        const float n = (state.next() - 1.5f) * k * static_cast<float>(p[3]);
        for (int c = 0; c < 3; ++c) p[c] = clampToAlpha(static_cast<float>(p[c]) + n, p[3]);
    });
}

void OX_Context::addRandomNoise(float amount) {
    if (!pixels) return;
    forEachPixel(pixels, width, height, rowLength, [&](uint8_t* p) {
        // The number is spread over -amount to amount, so the strength is linear here, unlike in
        // addNoise. Amount 0.1 moves an opaque pixel by up to 25.5.
        const float n = ((randomNoise.next() - 1.0f) * 2.0f * amount - amount) * static_cast<float>(p[3]);
        for (int c = 0; c < 3; ++c) p[c] = clampToAlpha(static_cast<float>(p[c]) + n, p[3]);
    });
}

void OX_Context::colourize(float hue, float saturation) {
    if (!pixels) return;
    const float s = std::fmax(0.0f, saturation);
    const float x = hue >= 360.0f ? 0.0f : hue / 60.0f;
    // Hue 90 gives x = 1.5, so sector 1 and f = 0.5. A NaN hue ends in sector -1.
    const int32_t sector = clampedTrunc(x, -1, 6);
    const float f = x - static_cast<float>(sector);
    // Hue and saturation are the same for all pixels, so these factors are worked out once and
    // later multiplied by each pixel's own v.
    const float P = 1.0f - s, Q = 1.0f - s * f, T = 1.0f - (1.0f - f) * s;
    forEachPixel(pixels, width, height, rowLength, [&](uint8_t* p) {
        if (p[3] == 0) {
            std::memset(p, 0, 4);
            return;
        }
        const float a = static_cast<float>(p[3]) / 255.0f;
        // v is the largest straight channel, the value of HSV. It is all that survives of the old
        // colour; hue and saturation are replaced.
        const float v = std::fmax(std::fmax(p[0] / 255.0f / a, p[1] / 255.0f / a), p[2] / 255.0f / a);
        float rgb[3];
        hsvSectorToRgb(sector, P * v, Q * v, T * v, v, rgb);
        const int32_t m = clampedTrunc(a * 255.0f, 0, 255);
        for (int c = 0; c < 3; ++c) p[c] = clampToAlpha(rgb[c] * static_cast<float>(m), static_cast<uint8_t>(m));
        p[3] = static_cast<uint8_t>(m);
    });
}

void OX_Context::shiftHsv(float hueShift, float saturationDelta, float valueDelta) {
    if (!pixels) return;
    const auto clamp01 = [](float v) { return !(v > 0.0f) ? 0.0f : (v > 1.0f ? 1.0f : v); };
    forEachPixel(pixels, width, height, rowLength, [&](uint8_t* p) {
        if (p[3] == 0) {
            std::memset(p, 0, 4);
            return;
        }
        const float a = static_cast<float>(p[3]) / 255.0f;
        const float r = p[0] / 255.0f / a, g = p[1] / 255.0f / a, b = p[2] / 255.0f / a;
        float h, s, mx;
        rgbToHsv(r, g, b, h, s, mx);
        float h2 = h + hueShift;
        // One turn is added or taken off, which suits shifts of up to a full turn: 350 + 20 gives
        // 10. A hue still at 360 or more after that is treated as 0 below.
        if (h2 < 0.0f) h2 += 360.0f;
        if (h2 >= 360.0f) h2 -= 360.0f;
        // The deltas are added, not multiplied, and the sums are held in 0..1; NaN becomes 0.
        const float s2 = clamp01(s + saturationDelta);
        const float v2 = clamp01(mx + valueDelta);
        const float x = h2 >= 360.0f ? 0.0f : h2 / 60.0f;
        const int32_t sector = clampedTrunc(x, -1, 6);
        const float f = x - static_cast<float>(sector);
        float rgb[3];
        hsvSectorToRgb(sector, (1.0f - s2) * v2, (1.0f - s2 * f) * v2, (1.0f - s2 * (1.0f - f)) * v2, v2, rgb);
        const int32_t m = clampedTrunc(a * 255.0f, 0, 255);
        for (int c = 0; c < 3; ++c) p[c] = clampToAlpha(rgb[c] * static_cast<float>(m), static_cast<uint8_t>(m));
        p[3] = static_cast<uint8_t>(m);
    });
}
