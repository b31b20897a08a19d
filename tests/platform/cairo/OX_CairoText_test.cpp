// Text of the platform context: the alignment formulas (y-down baselines),
// the pixel size, faces loaded from font files with the fallback face for a
// font that has none, the glyph table refill, the antialias switch and a
// drawn line compared with its golden image.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <string>
#include <vector>

#include "GoldenImage.h"
#include "OX_View/OX_Font.h"
#include "OrvexFrame/std/LogCapture.h"
#include "platform/cairo/OX_CairoContext.h"
#include "platform/cairo/WindowSurface.h"

namespace {

const std::string kDejaVu = "/usr/share/fonts/truetype/dejavu/";

using Window = velorin::test::WindowSurface;
using velorin::test::SurfaceView;

TEST(OX_CG_Text, StartPointFollowsTheAlignmentRules) {
    struct Case {
        OX_Rect box;
        float width, descent, size;
        int32_t h, v;
        float x, y;
    };
    const Case cases[] = {
        {{0, 0, 20, 10}, 10.5f, 2, 8, 1, 0, 5, 8},         // 4.75 goes to 5
        {{0, 0, 20, 10}, 11.0f, 2, 8, 1, 0, 5, 8},         // 4.5 goes to 5 (halves away from zero)
        {{0, 0, 20, 10}, 25.0f, 2, 8, 1, 0, -3, 8},        // -2.5 goes to -3
        {{100, 10, 50, 20}, 30.7f, 3, 12, 2, 0, 120, 22},  // right: 100 + 50 - 30
        {{100, 10, 50, 20}, 30.7f, 3, 12, 0, 1, 100, 26},  // middle: 10 + (20 + 12) / 2
        {{100, 10, 50, 20}, 30.7f, 3, 12, 7, 2, 100, 27},  // bottom: 10 + 20 - 3; unknown h is left
    };
    for (const Case& c : cases) {
        const vec2 at = OX_CairoContext::textOrigin(c.box, c.width, c.descent, c.size, c.h, c.v);
        EXPECT_FLOAT_EQ(at.x, c.x) << c.width << " " << c.h;
        EXPECT_FLOAT_EQ(at.y, c.y) << c.width << " " << c.v;
    }
}

TEST(OX_CG_Text, PixelSizeIsTheScaledSizeRoundedDown) {
    OX_CairoContext context(8, 8);
    context.setScale(2.0f);
    context.setFontSize(11.3f);
    EXPECT_FLOAT_EQ(context.getFontPixelSize(), 22.0f);
}

TEST(OX_CG_Text, FacesComeFromTheFontFileAndMissingFilesFallBack) {
    OX_CairoContext context(8, 8);
    context.setFontSize(12.0f);
    OX_Font mono("Mono", (kDejaVu + "DejaVuSansMono.ttf").c_str());
    OX_Font missing("Gone", "/nonexistent/Gone.ttf");

    // Without a font: the fallback face.
    const float fallbackWidth = context.measureText("iiii");
    EXPECT_GT(fallbackWidth, 0.0f);
    EXPECT_EQ(context.measureText(""), 0.0f);
    EXPECT_EQ(context.measureText(nullptr), 0.0f);

    context.setFont(&mono);
    ASSERT_NE(mono.peekPlatformFont(), nullptr);
    // A monospaced face: thin and wide letters advance alike, unlike the
    // proportional fallback.
    EXPECT_FLOAT_EQ(context.measureText("iiii"), context.measureText("MMMM"));
    EXPECT_NE(context.measureText("iiii"), fallbackWidth);
    // The glyph table is the face's character map now.
    EXPECT_NE(mono.getGlyph('A'), 0);
    EXPECT_EQ(mono.getGlyph(1), 0);

    velorin::test::StderrPieces log;
    context.setFont(&missing);
    const float missingWidth = context.measureText("iiii");
    const std::string text = log.text();
    EXPECT_EQ(missing.peekPlatformFont(), nullptr);
    EXPECT_FLOAT_EQ(missingWidth, fallbackWidth);
    EXPECT_NE(text.find("failed to create CT front 'Gone'"), std::string::npos) << text;
    // The file is tried once per process, not on every call.
    velorin::test::StderrPieces again;
    context.measureText("x");
    EXPECT_EQ(again.text().find("could not load font"), std::string::npos);
}

TEST(OX_CG_Text, WidthsFollowScaleAndSize) {
    OX_CairoContext context(8, 8);
    context.setFontSize(10.0f);
    const float at10 = context.measureText("Velorin");
    context.setScale(2.0f);
    EXPECT_NEAR(context.measureText("Velorin"), 2.0f * at10, 0.01f);
    // The base's string form answers in drawing units.
    EXPECT_NEAR(context.getTextWidth(std::string("Velorin")), at10, 0.01f);
}

TEST(OX_CG_Text, AntialiasSwitchAndOffscreenContexts) {
    for (bool antialias : {true, false}) {
        Window window(60, 20);
        window.context.setTextAntialias(antialias);
        window.context.setColourRGBA(1, 1, 1, 1);
        window.context.setFontSize(12.0f);
        window.context.drawText("Wave", OX_Rect{0, 0, 60, 20}, 0, 1);
        cairo_surface_flush(window.surface);
        bool partial = false;
        for (const OX_PackedColour& p : window.pixels) partial = partial || (p.a != 0 && p.a != 255);
        EXPECT_EQ(partial, antialias);
        EXPECT_GT(window.inkedColumns(), 10);
    }
    // The base entry point hands text only to contexts without pixels.
    OX_CairoContext offscreen(60, 20);
    offscreen.setColourRGBA(1, 1, 1, 1);
    offscreen.drawTextUnlessSurface("Wave", OX_Rect{0, 0, 60, 20}, 0, 1);
    for (int i = 0; i < 60 * 20; ++i) ASSERT_EQ(offscreen.getPixels()[i].a, 0);
}

// Offscreen surfaces (the software contexts of controls and goldens) draw
// text through the same engine: the same pixels as a window for the same
// line, placed through the origin, inside the clip, in the current colour.
TEST(OX_CG_Text, SoftwareSurfacesDrawTheWindowsText) {
    ASSERT_NE(OX_Context::getTextEngine(), nullptr);
    Window window(60, 20);
    window.context.setColourRGBA(0.9f, 0.5f, 0.1f, 1);
    window.context.setFontSize(12.0f);
    window.context.drawText("Wave", OX_Rect{2, 0, 56, 20}, 1, 1);
    const SurfaceView expected = window.view();

    OX_SoftwareContext surface;
    surface.setSurfaceSize(60, 20);
    surface.setOrigin(10, 5);
    surface.setColourRGBA(0.9f, 0.5f, 0.1f, 1);
    surface.setFontSize(12.0f);
    EXPECT_FLOAT_EQ(surface.getTextWidth("Wave"), window.context.getTextWidth("Wave"));
    surface.drawText("Wave", OX_Rect{-8, -5, 56, 20}, 1, 1);
    int inked = 0;
    for (int i = 0; i < 60 * 20; ++i) {
        const OX_PackedColour a = surface.getPixels()[i];
        const OX_PackedColour b = reinterpret_cast<const OX_PackedColour*>(expected.pixels)[i];
        ASSERT_EQ(a, b) << "pixel " << i % 60 << ", " << i / 60;
        inked += a.a != 0;
    }
    EXPECT_GT(inked, 20);
    // The red channel leads: the colour reaches the pixels unswapped.
    bool orange = false;
    for (int i = 0; i < 60 * 20; ++i) {
        const OX_PackedColour p = surface.getPixels()[i];
        orange = orange || (p.a == 255 && p.r > p.b + 100);
    }
    EXPECT_TRUE(orange);

    // Clipped at x 30 (GUI units from the surface's corner): nothing beyond.
    surface.clearSurface();
    surface.setClipRect(OX_Rect{0, 0, 30, 20});
    surface.drawText("Wave", OX_Rect{-8, -5, 56, 20}, 1, 1);
    int left = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x) {
            const uint8_t a = surface.getPixels()[y * 60 + x].a;
            if (x >= 30) {
                ASSERT_EQ(a, 0) << x << ", " << y;
            }
            left += a != 0;
        }
    EXPECT_GT(left, 0);
}

TEST(OX_CG_Text, AlignedLinesMatchTheirGolden) {
    Window window(120, 60);
    window.context.setColourRGBA(0.1f, 0.1f, 0.12f, 1);
    window.context.fillRect(OX_Rect{0, 0, 120, 60});
    OX_Font sans("Sans", (kDejaVu + "DejaVuSans.ttf").c_str());
    window.context.setFont(&sans);
    window.context.setFontSize(11.0f);
    window.context.setColourRGBA(0.95f, 0.6f, 0.2f, 1);
    window.context.drawText("Cutoff", OX_Rect{4, 2, 112, 16}, 0, 0);
    window.context.setColourRGBA(0.9f, 0.9f, 0.9f, 1);
    window.context.drawText("440 Hz", OX_Rect{4, 22, 112, 16}, 1, 1);
    window.context.setColourRGBA(0.4f, 0.8f, 1.0f, 1);
    window.context.drawText("-12.5 dB", OX_Rect{4, 42, 112, 16}, 2, 2);
    EXPECT_TRUE(velorin::test::matchesGolden(window.view(), "gfx/text_aligned.png", 8));
}

}  // namespace
