// Pictures kept between paints and images kept at the size they are drawn
// at: a repaint that copies them gives the very pixels drawing them again
// gives, over the background as it is at that paint.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <vector>

#include "OX_View/graphics/OX_Colour.h"
#include "platform/cairo/OX_CairoContext.h"
#include "platform/cairo/WindowSurface.h"

namespace {

using Window = velorin::test::WindowSurface;

// Crossing see-through strokes: their overlaps blend twice, which a copy
// must keep exactly.
void strokes(OX_Context* c, void*) {
    c->setColourRGBA(0.9f, 0.5f, 0.2f, 0.5f);
    for (int i = 0; i < 6; ++i) c->drawLine(vec2{4.0f + i * 3, 4}, vec2{40.0f - i * 5, 36}, 1.5f);
    c->setColourRGBA(0.3f, 0.7f, 0.9f, 0.6f);
    for (int i = 0; i < 4; ++i) c->drawLine(vec2{2, 10.0f + i * 6}, vec2{44, 30.0f - i * 4}, 2.0f);
}

const OX_Rect kBox{0, 0, 48, 40};

// A background with a colour ramp, as a paint draws the controls below.
void background(Window& w, float shade) {
    for (int x = 0; x < 48; x += 4) {
        w.context.setColourRGBA(shade, 0.1f + x / 96.0f, 0.2f, 1.0f);
        w.context.fillRect(OX_Rect{static_cast<float>(x), 0, 4, 40});
    }
}

std::vector<OX_PackedColour> pixelsOf(Window& w) {
    cairo_surface_flush(w.surface);
    return w.pixels;
}

TEST(OX_CG_KeptPictures, ACopiedPictureHasTheDrawnPixelsAndFollowsTheBackgroundBelowIt) {
    for (const float backing : {1.0f, 1.5f, 2.0f}) {
        SCOPED_TRACE(backing);
        Window drawn(48, 40, backing), kept(48, 40, backing);
        for (const float shade : {0.2f, 0.2f, 0.7f, 0.7f, 0.2f}) {
            background(drawn, shade);
            strokes(&drawn.context, nullptr);
            background(kept, shade);
            ASSERT_TRUE(kept.context.drawKeptPicture(42, kBox, &strokes, nullptr));
            EXPECT_TRUE(pixelsOf(kept) == pixelsOf(drawn)) << "shade " << shade;
        }
        EXPECT_GT(kept.context.getKeptPictureBytes(), 0u);
    }
}

TEST(OX_CG_KeptPictures, AClipThatCutsThePictureLeavesItToTheCallerAndKeepsWhatWasKept) {
    Window drawn(48, 40), kept(48, 40);
    background(kept, 0.3f);
    ASSERT_TRUE(kept.context.drawKeptPicture(7, kBox, &strokes, nullptr));
    // A paint of the left half only: the caller draws it there itself.
    cairo_save(kept.cr);
    cairo_rectangle(kept.cr, 0, 0, 20, 40);
    cairo_clip(kept.cr);
    background(kept, 0.3f);
    EXPECT_FALSE(kept.context.drawKeptPicture(7, kBox, &strokes, nullptr));
    strokes(&kept.context, nullptr);
    cairo_restore(kept.cr);
    // The next whole paint copies again what drawing gives.
    background(kept, 0.3f);
    ASSERT_TRUE(kept.context.drawKeptPicture(7, kBox, &strokes, nullptr));
    background(drawn, 0.3f);
    strokes(&drawn.context, nullptr);
    EXPECT_TRUE(pixelsOf(kept) == pixelsOf(drawn));
}

TEST(OX_CG_KeptPictures, ContextsWithPixelBuffersKeepNone) {
    OX_CairoContext offscreen(48, 40);
    EXPECT_FALSE(offscreen.drawKeptPicture(1, kBox, &strokes, nullptr));
}

// An image drawn scaled at every paint, and through the copy kept at its
// drawn size: the same pixels where the copy is used (whole ratios in the
// rasteriser's fixed point) and where it is not.
TEST(OX_CG_KeptPictures, AnImageScaledThroughItsKeptCopyMatchesScalingItAtTheDraw) {
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 72, 72);
    cairo_t* cr = cairo_create(image);
    cairo_set_source_rgba(cr, 0.8, 0.4, 0.1, 0.7);
    cairo_arc(cr, 36, 36, 30, 0, 6.283);
    cairo_fill(cr);
    cairo_set_source_rgba(cr, 0.1, 0.6, 0.9, 1.0);
    cairo_rectangle(cr, 20, 10, 9, 50);
    cairo_fill(cr);
    cairo_destroy(cr);
    struct Case {
        float backing;
        OX_Rect rect;
    };
    for (const Case& c : {Case{1, {5, 3, 24, 24}}, Case{2, {5, 3, 24, 24}}, Case{1.5f, {4, 2, 24, 24}},
                          Case{1, {5, 3, 26, 26}}}) {
        SCOPED_TRACE(c.backing);
        Window scaled(40, 32, c.backing), copied(40, 32, c.backing);
        for (int paint = 0; paint < 2; ++paint) {
            background(scaled, 0.4f);
            background(copied, 0.4f);
            scaled.context.drawCGImageRotated(image, c.rect, 0.0f, 1.0f);
            copied.context.drawImmutableCGImage(image, c.rect, 0.0f, 1.0f);
            EXPECT_TRUE(pixelsOf(scaled) == pixelsOf(copied)) << "paint " << paint << " at " << c.rect.w;
        }
    }
    cairo_surface_destroy(image);
}

}  // namespace
