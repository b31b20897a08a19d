#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_PixelBlend.h"
#include "RenderTestKit.h"

using velorin::test::Pixel;
using velorin::test::pixelAt;

namespace {

void fill(OX_Context& c, OX_PackedColour p) {
    for (int32_t i = 0; i < c.getRowLength() * c.getHeight(); ++i) c.getPixels()[i] = p;
}

// Every pixel keeps its colour bytes at or below its alpha.
bool premultipliedValid(OX_Context& c) {
    for (int32_t i = 0; i < c.getRowLength() * c.getHeight(); ++i) {
        const OX_PackedColour p = c.getPixels()[i];
        if (p.r > p.a || p.g > p.a || p.b > p.a) return false;
    }
    return true;
}

// A surface of every valid premultiplied (colour, alpha) pair.
void fillAllPairs(OX_SoftwareContext& c) {
    c.setSurfaceSize(256, 256);
    for (int a = 0; a < 256; ++a)
        for (int v = 0; v < 256; ++v) {
            const uint8_t col = static_cast<uint8_t>(v <= a ? v : a);
            c.getPixels()[a * 256 + v] = OX_PackedColour{col, static_cast<uint8_t>(col / 2), 0, static_cast<uint8_t>(a)};
        }
}

}  // namespace

TEST(SurfaceFilters, UnpremultiplyTable) {
    const OX_UnpremultiplyTable& t = OX_UnpremultiplyTable::instance();
    EXPECT_EQ(t.lookup(128, 64), 127);
    EXPECT_EQ(t.lookup(255, 128), 128);
    EXPECT_EQ(t.lookup(0, 0), 0);
    for (int a = 1; a < 256; ++a) EXPECT_EQ(t.lookup(static_cast<uint8_t>(a), static_cast<uint8_t>(a)), 255) << a;
    // Invalid pairs (colour above alpha) still read inside the table.
    EXPECT_LE(t.offset[254] + 255, static_cast<int>(sizeof t.value) - 1);
}

TEST(SurfaceFilters, FadeMaskAndAlpha) {
    OX_SoftwareContext c;
    c.setSurfaceSize(4, 4);
    fill(c, OX_PackedColour{200, 100, 50, 200});
    c.fadeSurface(0.5f);  // f = 127: (b * f) >> 8
    EXPECT_EQ(pixelAt(c, 1, 1), (Pixel{99, 49, 24, 99}));
    c.fadeSurface(1.0f);
    EXPECT_EQ(pixelAt(c, 1, 1), (Pixel{99, 49, 24, 99}));
    c.fadeSurface(0.0f);
    EXPECT_EQ(pixelAt(c, 1, 1), (Pixel{0, 0, 0, 0}));
    fill(c, OX_PackedColour{10, 20, 30, 40});
    c.fadeSurface(1e9f);  // huge amounts change nothing
    c.fadeSurface(std::nanf(""));  // NaN counts as 0
    EXPECT_EQ(pixelAt(c, 0, 0), (Pixel{0, 0, 0, 0}));

    // A smaller mask touches only its own area; alpha 0 clears, 255 keeps.
    OX_SoftwareContext mask;
    mask.setSurfaceSize(2, 2);
    fill(mask, OX_PackedColour{0, 0, 0, 255});
    mask.getPixels()[0] = OX_PackedColour{0, 0, 0, 0};
    fill(c, OX_PackedColour{100, 100, 100, 200});
    c.applyMask(&mask, false, 1.0f);
    EXPECT_EQ(pixelAt(c, 0, 0), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(pixelAt(c, 1, 1), (Pixel{100, 100, 100, 200}));
    EXPECT_EQ(pixelAt(c, 3, 3), (Pixel{100, 100, 100, 200}));
    c.applyMask(&mask, true, 1.0f);  // the complement: alpha 255 now clears
    EXPECT_EQ(pixelAt(c, 1, 1), (Pixel{0, 0, 0, 0}));

    c.takeAlphaFrom(&mask);
    EXPECT_EQ(pixelAt(c, 1, 0), (Pixel{255, 255, 255, 255}));
    fill(c, OX_PackedColour{30, 10, 20, 40});
    c.redToAlpha();
    EXPECT_EQ(pixelAt(c, 2, 2).a, 30);
    fill(c, OX_PackedColour{200, 200, 200, 210});
    c.colourMagnitudeToGrey();  // the length 346 is limited to the alpha
    EXPECT_EQ(pixelAt(c, 2, 2), (Pixel{210, 210, 210, 210}));
}

TEST(SurfaceFilters, GammaIsExactAtOne) {
    OX_SoftwareContext c;
    c.setSurfaceSize(1, 1);
    c.getPixels()[0] = OX_PackedColour{64, 64, 64, 128};
    c.applyGamma(2.0f);
    EXPECT_EQ(pixelAt(c, 0, 0), (Pixel{90, 90, 90, 128}));

    // Gamma 1 leaves every valid premultiplied pixel as it is.
    OX_SoftwareContext all;
    fillAllPairs(all);
    std::vector<OX_PackedColour> before(all.getPixels(), all.getPixels() + 256 * 256);
    all.applyGamma(1.0f);
    EXPECT_EQ(0, std::memcmp(before.data(), all.getPixels(), before.size() * 4));
}

TEST(SurfaceFilters, BlurSmearAndSmoothing) {
    OX_SoftwareContext c;
    c.setSurfaceSize(9, 9);
    c.getPixels()[4 * 9 + 4] = OX_PackedColour{255, 0, 0, 255};
    c.gaussianBlur(0.2f);  // radius 1: three taps
    EXPECT_GT(pixelAt(c, 3, 4).a, 0);
    EXPECT_EQ(pixelAt(c, 2, 4).a, 0);
    EXPECT_LT(pixelAt(c, 4, 4).a, 255);
    EXPECT_TRUE(premultipliedValid(c));

    // A surface wider than 4096 pixels and a huge radius are handled.
    OX_SoftwareContext wide;
    wide.setSurfaceSize(5000, 40);
    fill(wide, OX_PackedColour{100, 50, 25, 200});
    wide.gaussianBlur(500.0f);  // at most 31 taps
    EXPECT_NEAR(pixelAt(wide, 2500, 20).a, 200, 1);  // the even middle keeps its value
    EXPECT_LT(pixelAt(wide, 0, 0).a, 100);           // the edges fade towards transparent
    EXPECT_TRUE(premultipliedValid(wide));

    OX_SoftwareContext s;
    s.setSurfaceSize(8, 1);
    s.getPixels()[0] = OX_PackedColour{200, 200, 200, 200};
    s.smear(0.5f, 0, 0, 0);
    EXPECT_EQ(pixelAt(s, 0, 0).a, 100);
    EXPECT_EQ(pixelAt(s, 1, 0).a, 50);
    EXPECT_TRUE(premultipliedValid(s));

    // Direction 1.0 behaves as 0.67: rows only.
    OX_SoftwareContext a, b;
    for (OX_SoftwareContext* x : {&a, &b}) {
        x->setSurfaceSize(6, 6);
        x->getPixels()[14] = OX_PackedColour{100, 100, 100, 100};
    }
    a.smoothExponential(0.5f, 1.0f);
    b.smoothExponential(0.5f, 0.67f);
    EXPECT_EQ(0, std::memcmp(a.getPixels(), b.getPixels(), 36 * 4));
    EXPECT_EQ(pixelAt(a, 2, 1).a, 0);   // nothing moved between rows
    EXPECT_GT(pixelAt(a, 3, 2).a, 0);
}

TEST(SurfaceFilters, NoiseAndColourFiltersKeepColourWithinAlpha) {
    OX_SoftwareContext a, b;
    for (OX_SoftwareContext* x : {&a, &b}) {
        x->setSurfaceSize(32, 32);
        fill(*x, OX_PackedColour{60, 60, 60, 128});
        x->addNoise(3.0f, 17.0f);
        EXPECT_TRUE(premultipliedValid(*x));
    }
    EXPECT_EQ(0, std::memcmp(a.getPixels(), b.getPixels(), 32 * 32 * 4));  // one seed, one pattern
    b.addNoise(3.0f, 18.0f);
    fill(a, OX_PackedColour{60, 60, 60, 128});
    a.addRandomNoise(2.0f);
    fill(b, OX_PackedColour{60, 60, 60, 128});
    b.addRandomNoise(2.0f);
    EXPECT_NE(0, std::memcmp(a.getPixels(), b.getPixels(), 32 * 32 * 4));  // new noise each call
    EXPECT_TRUE(premultipliedValid(a));

    fill(a, OX_PackedColour{60, 30, 10, 128});
    a.colourize(120.0f, 2.5f);  // a saturation above 1 would wrap
    EXPECT_TRUE(premultipliedValid(a));
    fill(a, OX_PackedColour{60, 30, 10, 128});
    a.colourize(0.0f, 1.0f);
    EXPECT_EQ(pixelAt(a, 0, 0), (Pixel{59, 0, 0, 128}));  // 0.46875 * 128 truncated in floats

    fill(a, OX_PackedColour{90, 40, 10, 255});
    a.shiftHsv(0, 0, 0);
    const Pixel p = pixelAt(a, 3, 3);
    EXPECT_LE(90 - p.r, 1);
    EXPECT_LE(40 - p.g, 1);
    EXPECT_LE(10 - p.b, 1);
    a.highPassRecursive(0.7f);
    EXPECT_TRUE(premultipliedValid(a));
    a.brightnessContrast(0.3f, 0.5f);
    EXPECT_TRUE(premultipliedValid(a));
    fill(a, OX_PackedColour{0, 0, 0, 0});
    a.brightnessContrast(0.3f, 0.5f);
    a.colourize(10, 1);
    EXPECT_EQ(pixelAt(a, 0, 0), (Pixel{0, 0, 0, 0}));
}

TEST(PixelBlend, ModesOnOpaqueGrey) {
    struct Case {
        int32_t mode;
        int value;
    } cases[] = {{1, 100}, {4, 187}, {5, 100}, {6, 200}, {8, 114}, {9, 101}, {2, 78}, {3, 222}, {11, 200}, {12, 0}};
    for (const Case& c : cases) {
        uint8_t d[4] = {200, 200, 200, 255};
        const uint8_t s[4] = {100, 100, 100, 255};
        blendPixel(d, s, c.mode);
        EXPECT_EQ(d[0], c.value) << c.mode;
        EXPECT_EQ(d[3], c.mode == 12 ? 0 : 255) << c.mode;  // opaque multiply and screen keep 255
    }
    // A transparent source leaves the destination byte-identical; a source
    // over a transparent destination is exactly the source.
    for (int v : {0, 1, 100, 199, 200, 254, 255}) {
        uint8_t d[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v / 2), 0, 255};
        const uint8_t none[4] = {0, 0, 0, 0};
        blendPixel(d, none, 1);
        EXPECT_EQ(d[0], v);
        EXPECT_EQ(d[3], 255);
    }
    uint8_t clear[4] = {0, 0, 0, 0};
    const uint8_t s[4] = {200, 100, 50, 200};
    blendPixel(clear, s, 1);
    EXPECT_EQ(0, std::memcmp(clear, s, 4));

    // Overlay, dodge and burn of two half-transparent pixels: alpha 192.
    for (int32_t mode : {4, 7, 8}) {
        uint8_t d[4] = {64, 64, 64, 128};
        const uint8_t src[4] = {32, 64, 96, 128};
        blendPixel(d, src, mode);
        EXPECT_EQ(d[3], 192) << mode;
    }
    // Burn with a zero source byte (an invalid destination reaches the
    // division) keeps the destination byte.
    uint8_t d[4] = {250, 10, 10, 100};
    const uint8_t zero[4] = {0, 200, 200, 200};
    OX_BlendColourBurn(d, zero);
    EXPECT_EQ(d[0], 250);
    // Alpha mode with a transparent source clears; colour keeps the alpha.
    uint8_t e[4] = {50, 60, 70, 80};
    blendPixel(e, zero + 0, 11);
    uint8_t f[4] = {100, 100, 100, 200};
    const uint8_t red[4] = {255, 0, 0, 255};
    blendPixel(f, red, 10);
    EXPECT_EQ(f[3], 200);
    EXPECT_EQ(f[0], 99);  // luminance 100 of full red, divided by 256
    EXPECT_EQ(f[1], 0);
}

TEST(SurfaceTransfer, CopyNearestAndBilinear) {
    OX_SoftwareContext src, dst;
    src.setSurfaceSize(10, 10);
    dst.setSurfaceSize(20, 20);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            src.getPixels()[y * 10 + x] = OX_PackedColour{static_cast<uint8_t>(x * 20), static_cast<uint8_t>(y * 20), 0, 255};
    src.getPixels()[0] = OX_PackedColour{0, 0, 0, 0};
    fill(dst, OX_PackedColour{100, 255, 200, 255});
    src.drawContext(&dst, OX_Rect{5, 5, 10, 10}, 1);
    EXPECT_EQ(pixelAt(dst, 5, 5), (Pixel{100, 255, 200, 255}));  // a transparent source pixel changes nothing
    EXPECT_EQ(pixelAt(dst, 14, 14), (Pixel{180, 180, 0, 255}));
    EXPECT_EQ(pixelAt(dst, 4, 4), (Pixel{100, 255, 200, 255}));
    EXPECT_EQ(pixelAt(dst, 15, 15), (Pixel{100, 255, 200, 255}));

    // Multiply takes nearest sampling; at scale 1 it selects the same pixels.
    OX_SoftwareContext white;
    white.setSurfaceSize(20, 20);
    fill(white, OX_PackedColour{255, 255, 255, 255});
    src.drawContext(&white, OX_Rect{5, 5, 10, 10}, 2);
    EXPECT_EQ(pixelAt(white, 14, 6), (Pixel{180, 20, 0, 255}));
    // Mode 0 takes the destination's mode.
    white.setBlendMode(12);
    src.drawContext(&white, OX_Rect{5, 5, 10.1f, 10}, 0);
    EXPECT_EQ(pixelAt(white, 8, 8), (Pixel{0, 0, 0, 0}));

    // Stretched: bilinear, and an even area keeps its bytes exactly.
    OX_SoftwareContext even, big;
    even.setSurfaceSize(4, 4);
    fill(even, OX_PackedColour{90, 60, 30, 200});
    big.setSurfaceSize(16, 16);
    even.drawContext(&big, OX_Rect{0, 0, 8.3f, 8.3f}, 1);
    EXPECT_EQ(pixelAt(big, 3, 3), (Pixel{90, 60, 30, 200}));
    EXPECT_EQ(pixelAt(big, 12, 12), (Pixel{0, 0, 0, 0}));

    // Placed partly outside the destination and the clip: bounded on every side.
    OX_SoftwareContext small;
    small.setSurfaceSize(6, 6);
    fill(small, OX_PackedColour{0, 0, 0, 0});
    src.drawContext(&small, OX_Rect{-5, -5, 10, 10}, 1);
    EXPECT_EQ(pixelAt(small, 0, 0), (Pixel{100, 100, 0, 255}));
    EXPECT_EQ(pixelAt(small, 5, 5), (Pixel{0, 0, 0, 0}));
    small.setClipRect(OX_Rect{0, 0, 2, 2});
    fill(small, OX_PackedColour{0, 0, 0, 0});
    src.drawContext(&small, OX_Rect{1, 1, 10, 10}, 2);
    EXPECT_EQ(pixelAt(small, 1, 1), (Pixel{0, 0, 0, 0}));  // multiply of a clear destination stays clear
    src.drawContext(&small, OX_Rect{1, 1, 10, 10}, 1);
    EXPECT_EQ(pixelAt(small, 2, 2), (Pixel{0, 0, 0, 0}));  // outside the clip
}
