// Pictures kept between paints and images kept at the size they are drawn
// at: a repaint that copies them gives the very pixels drawing them again
// gives, over the background as it is at that paint.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <vector>

#include "AllocationCounter.h"
#include "OX_View/Controls/displays/OX_View_Label.h"
#include "OX_View/Controls/grid/OX_View_Wires.h"
#include "OX_View/OX_Font.h"
#include "OX_View/graphics/OX_Colour.h"
#include "platform/cairo/OX_CairoContext.h"
#include "platform/cairo/WindowSurface.h"

namespace {

using Window = velorin::test::WindowSurface;

// Crossing see-through strokes: their overlaps blend twice, which a copy
// must keep exactly.
void strokes(OX_Context* c, void*, const OX_Rect& = OX_Rect{}) {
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

// Paints of part of the view (a clip that cuts the picture's tiles): where
// the pixels below are those of a whole paint, the copy gives what the
// whole paint gives there; where they changed, the picture is drawn
// through the clip, as a paint without kept pictures draws it; the next
// whole paint gives the whole paint's pixels again.
TEST(OX_CG_KeptPictures, APaintOfPartOfTheViewGivesThePixelsOfDrawingThere) {
    const auto clipped = [](Window& w, const OX_Rect& r, float shade, bool draw) {
        cairo_save(w.cr);
        cairo_rectangle(w.cr, r.x, r.y, r.w, r.h);
        cairo_clip(w.cr);
        background(w, shade);
        if (draw) strokes(&w.context, nullptr);
        else EXPECT_TRUE(w.context.drawKeptPicture(7, kBox, &strokes, nullptr));
        cairo_restore(w.cr);
    };
    for (const float backing : {1.0f, 2.0f}) {
        SCOPED_TRACE(backing);
        Window drawn(48, 40, backing), kept(48, 40, backing);
        background(kept, 0.3f);
        ASSERT_TRUE(kept.context.drawKeptPicture(7, kBox, &strokes, nullptr));
        for (const OX_Rect& part : {OX_Rect{0, 0, 20, 40}, OX_Rect{13, 5, 30, 21}}) {
            clipped(kept, part, 0.3f, false);
            background(drawn, 0.3f);
            strokes(&drawn.context, nullptr);
            EXPECT_TRUE(pixelsOf(kept) == pixelsOf(drawn)) << "copied into " << part.x;
        }
        // Another background below part of the picture.
        clipped(kept, OX_Rect{5, 3, 21, 17}, 0.8f, false);
        clipped(drawn, OX_Rect{5, 3, 21, 17}, 0.8f, true);
        EXPECT_TRUE(pixelsOf(kept) == pixelsOf(drawn)) << "drawn over a new background";
        background(kept, 0.3f);
        ASSERT_TRUE(kept.context.drawKeptPicture(7, kBox, &strokes, nullptr));
        background(drawn, 0.3f);
        strokes(&drawn.context, nullptr);
        EXPECT_TRUE(pixelsOf(kept) == pixelsOf(drawn)) << "whole again";
    }
}

// A background changed below part of a picture: only the tiles over the
// change are painted again (the painter is told their area), and the
// pixels are those of drawing the whole picture.
TEST(OX_CG_KeptPictures, ABackgroundChangedBelowPartOfThePicturePaintsOnlyThere) {
    struct Painted {
        int calls = 0;
        OX_Rect area{};
        static void paint(OX_Context* c, void* data, const OX_Rect& area) {
            auto* p = static_cast<Painted*>(data);
            ++p->calls;
            p->area = area;
            strokes(c, nullptr);
        }
    } painted;
    Window drawn(48, 40), kept(48, 40);
    const auto patch = [](Window& w) {
        w.context.setColourRGBA(0.9f, 0.9f, 0.1f, 1.0f);
        w.context.fillRect(OX_Rect{34, 22, 6, 6});
    };
    for (int paint = 0; paint < 3; ++paint) {
        background(kept, 0.3f);
        background(drawn, 0.3f);
        if (paint == 2) {
            patch(kept);
            patch(drawn);
        }
        ASSERT_TRUE(kept.context.drawKeptPicture(9, kBox, &Painted::paint, &painted));
        strokes(&drawn.context, nullptr);
        EXPECT_TRUE(pixelsOf(kept) == pixelsOf(drawn)) << "paint " << paint;
    }
    // Drawn whole, copied, then drawn again in the one tile below the patch.
    EXPECT_EQ(painted.calls, 2);
    EXPECT_EQ(painted.area.x, 32);
    EXPECT_EQ(painted.area.y, 16);
    EXPECT_EQ(painted.area.w, 16);
    EXPECT_EQ(painted.area.h, 16);
}

// A cord over two spots far apart that changed below it (two knobs a
// preset turned): its kept picture is stroked again only near each spot,
// each segment once, and the pixels are those of stroking the cord whole.
TEST(OX_CG_KeptPictures, ACordOverTwoChangedSpotsComesOutAsStrokedWhole) {
    constexpr int kW = 240, kH = 140;
    vec2 points[OX_Wires::kMaxCordPoints];
    const int32_t n = OX_Wires::makeCordPath(vec2{12, 20}, vec2{228, 70}, points);
    ASSERT_GT(n, 10);
    OX_Colour colour(OX_PackedColour{210, 90, 40, 255});
    const OX_Rect all{0, 0, float(kW), float(kH)};
    const auto ground = [&](Window& w, bool spots) {
        for (int x = 0; x < kW; x += 8) {
            w.context.setColourRGBA(0.3f, 0.1f + x / 480.0f, 0.2f, 1.0f);
            w.context.fillRect(OX_Rect{float(x), 0, 8, float(kH)});
        }
        if (!spots) return;
        w.context.setColourRGBA(0.9f, 0.9f, 0.1f, 1.0f);
        for (const vec2& p : {points[2], points[n - 3]}) w.context.fillRect(OX_Rect{p.x - 3, p.y - 3, 6, 6});
    };
    for (const int32_t transparency : {int32_t(OX_Wires::kSolid), int32_t(OX_Wires::kSeeThru)}) {
        SCOPED_TRACE(transparency);
        Window kept(kW, kH);
        for (const bool spots : {false, false, true, false}) {
            ground(kept, spots);
            OX_Wires::drawCord(&kept.context, all, points, n, &colour, OX_Wires::kSlim, transparency);
            // A new window keeps no picture yet: it strokes the cord whole.
            Window whole(kW, kH);
            ground(whole, spots);
            OX_Wires::drawCord(&whole.context, all, points, n, &colour, OX_Wires::kSlim, transparency);
            EXPECT_TRUE(pixelsOf(kept) == pixelsOf(whole)) << "spots " << spots;
        }
    }
}

// A repaint asks for hundreds of kept pictures. Once a picture is kept, a
// paint that copies it, or that paints a few of its tiles again over a
// changed background, allocates no more for a large picture, most of it
// empty tiles, than for a small one: the paint's working lists are kept.
TEST(OX_CG_KeptPictures, APaintAllocatesNoMoreForALargerPicture) {
    const auto patch = [](Window& w, float shade) {
        w.context.setColourRGBA(shade, 0.9f, 0.1f, 1.0f);
        w.context.fillRect(OX_Rect{34, 22, 6, 6});
    };
    for (const bool changed : {false, true}) {
        SCOPED_TRACE(changed ? "painted again below a change" : "copied");
        const auto allocationsOfAPaint = [&](const OX_Rect& box) {
            Window w(400, 300);
            long count = 0;
            for (int paint = 0; paint < 4; ++paint) {
                background(w, 0.3f);
                if (changed) patch(w, paint % 2 ? 0.9f : 0.2f);
                velorin::test::AllocationProbe probe;
                EXPECT_TRUE(w.context.drawKeptPicture(5, box, &strokes, nullptr));
                count = probe.count();
            }
            return count;
        };
        EXPECT_EQ(allocationsOfAPaint(OX_Rect{0, 0, 400, 300}), allocationsOfAPaint(kBox));
    }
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

// A label's line of text is kept between paints: repainted over the same
// background it is copied, and each change of its text, colour, size or
// background gives the pixels a label drawn afresh gives.
TEST(OX_CG_KeptPictures, ALabelKeptBetweenPaintsFollowsItsTextColourSizeAndBackground) {
    OX_Font sans("Sans", "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    OX_Colour orange(OX_PackedColour{240, 150, 50, 255}), blue(OX_PackedColour{90, 180, 250, 200});
    struct Step {
        const char* text;
        OX_Colour* colour;
        float size;
        float shade;
    };
    const Step steps[] = {
        {"Cutoff", &orange, 11, 0.2f},    {"Cutoff", &orange, 11, 0.2f}, {"Resonance", &orange, 11, 0.2f},
        {"Resonance", &blue, 11, 0.2f},   {"Resonance", &blue, 12, 0.2f}, {"Resonance", &blue, 12, 0.6f},
        {"Cutoff", &orange, 11, 0.2f},
    };
    for (const float backing : {1.0f, 2.0f}) {
        SCOPED_TRACE(backing);
        Window kept(48, 40, backing);
        OX_View_Label label(nullptr, OX_Rect{2, 6, 44, 14});
        label.setFont(&sans);
        for (const Step& s : steps) {
            SCOPED_TRACE(s.text);
            label.setText(s.text);
            label.setColour(s.colour, 1);
            label.setFontSize(s.size);
            background(kept, s.shade);
            label.draw(&kept.context);

            Window fresh(48, 40, backing);
            OX_View_Label drawn(nullptr, OX_Rect{2, 6, 44, 14});
            drawn.setFont(&sans);
            drawn.setText(s.text);
            drawn.setColour(s.colour, 1);
            drawn.setFontSize(s.size);
            background(fresh, s.shade);
            drawn.draw(&fresh.context);
            EXPECT_TRUE(pixelsOf(kept) == pixelsOf(fresh));
        }
        EXPECT_GT(kept.context.getKeptPictureBytes(), 0u) << "the label's text was not kept";
    }
}
