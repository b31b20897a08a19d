// The platform drawing context on Cairo: the pixel order at the Cairo
// boundary, the y-down device mapping, arcs, blend modes, gradients, clipping,
// shadows, images and composition, on offscreen contexts and on a window
// context bound to a surface the test owns.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <memory>
#include <vector>

#include "OX_View/graphics/OX_Colour.h"
#include "platform/cairo/OX_CairoContext.h"
#include "platform/cairo/WindowSurface.h"

namespace {

using Window = velorin::test::WindowSurface;


// The row length counts pixels, not bytes, because it indexes an OX_PackedColour pointer. There is
// no check of the bounds or of a null buffer, so this suits offscreen contexts only; a window
// context returns null from getPixels and is read through Window::at.
OX_PackedColour pixelOf(OX_CairoContext& c, int x, int y) { return c.getPixels()[y * c.getRowLength() + x]; }

constexpr OX_PackedColour kRed{255, 0, 0, 255};
constexpr OX_PackedColour kGreen{0, 255, 0, 255};
constexpr OX_PackedColour kBlue{0, 0, 255, 255};
constexpr OX_PackedColour kNone{0, 0, 0, 0};

TEST(OX_CG_Context, PureColoursReadBackInTheFrameworksOrder) {
    struct Case {
        float r, g, b;
        OX_PackedColour expected;
    };
    // Red and blue are the cases that tell: if those two channels were swapped they would trade
    // places, while green would still pass.
    for (const Case& c : {Case{1, 0, 0, kRed}, Case{0, 1, 0, kGreen}, Case{0, 0, 1, kBlue}}) {
        OX_CairoContext offscreen(4, 4);
        EXPECT_TRUE(offscreen.isPlatformContext());
        ASSERT_NE(offscreen.getPixels(), nullptr);
        offscreen.setColourRGBA(c.r, c.g, c.b, 1.0f);
        offscreen.fillRect(OX_Rect{0, 0, 4, 4});
        EXPECT_EQ(pixelOf(offscreen, 0, 0), c.expected);
        EXPECT_EQ(pixelOf(offscreen, 3, 3), c.expected);
    }
    // The window context writes the same order into the view's surface.
    Window window(4, 4);
    window.context.setColourRGBA(1, 0, 0, 1);
    window.context.fillRect(OX_Rect{0, 0, 4, 4});
    EXPECT_EQ(window.at(2, 2), kRed);
    EXPECT_EQ(window.context.getPixels(), nullptr) << "a window context reports no pixel buffer";
}

TEST(OX_CG_Context, DeviceMappingIsYDownAndSnappedOffTheUnitScale) {
    OX_CairoContext c(8, 8);
    const OX_Rect plain = c.toDeviceRect(OX_Rect{10.4f, 0, 5.3f, 5});
    EXPECT_EQ(plain.x, 10.4f) << "unrounded at 1.0";
    EXPECT_EQ(plain.w, 5.3f);
    c.setScale(2.0f);
    // At scale 2, x is 10.4 * 2 = 20.8, rounded to 21, and the width is 5.3 * 2 = 10.6, rounded to
    // 11. The size is rounded on its own: rounding the right edge, 31.4, to 31 and subtracting 21
    // would give 10.
    const OX_Rect snapped = c.toDeviceRect(OX_Rect{10.4f, 0, 5.3f, 5});
    EXPECT_EQ(snapped.x, 21.0f);
    EXPECT_EQ(snapped.w, 11.0f);
    EXPECT_EQ(snapped.h, 10.0f);
    c.setSecondaryOrigin(3, 4);
    // The secondary origin is added after scaling: x is 1 * 2 + 3 = 5 and y is 2 * 2 + 4 = 8.
    // Adding it before would give 8 and 12.
    const vec2 p = c.toDevicePoint(vec2{1, 2});
    EXPECT_EQ(p.x, 5.0f);
    EXPECT_EQ(p.y, 8.0f) << "y grows downwards";

    // A rectangle at the top is drawn at the top.
    Window w(8, 8);
    w.context.setColourRGBA(0, 0, 1, 1);
    w.context.fillRect(OX_Rect{0, 0, 8, 2});
    EXPECT_EQ(w.at(4, 0), kBlue);
    EXPECT_EQ(w.at(4, 5), kNone);
    // The main origin translates in device units.
    w.context.setOrigin(0, 4);
    w.context.setColourRGBA(1, 0, 0, 1);
    // The same rectangle as before now lands on rows 4 and 5, so the pixel that was empty above
    // turns red.
    w.context.fillRect(OX_Rect{0, 0, 8, 2});
    EXPECT_EQ(w.at(4, 5), kRed);
}

TEST(OX_CG_Context, ArcsCountClockwiseFromStraightUp) {
    // Each call draws on its own new window around (10, 10) with outer radius 8. The default inner
    // radius of 0 gives a filled wedge instead of a ring.
    auto draw = [](float start, float end, float inner = 0.0f) {
        auto w = std::make_unique<Window>(20, 20);
        w->context.setColourRGBA(1, 0, 0, 1);
        w->context.fillArc(vec2{10, 10}, inner, 8, start, end);
        return w;
    };
    auto quarter = draw(0, 90);
    EXPECT_EQ(quarter->at(14, 6), kRed) << "top right";
    EXPECT_EQ(quarter->at(6, 6), kNone) << "top left";
    EXPECT_EQ(quarter->at(14, 14), kNone) << "bottom right";
    auto negative = draw(-90, 0), positive = draw(270, 360);
    EXPECT_EQ(negative->pixels, positive->pixels) << "-90 is 270";
    EXPECT_EQ(negative->at(6, 6), kRed);
    // Equal angles must sweep nothing, while 0 to 360 below must sweep everything. Reducing the
    // end angle modulo 360 would make the two cases the same and lose the full disc.
    auto nothing = draw(45, 45);
    for (const OX_PackedColour& p : nothing->pixels) ASSERT_EQ(p, kNone);
    auto disc = draw(0, 360);
    EXPECT_EQ(disc->at(10, 10), kRed);
    EXPECT_EQ(disc->at(4, 14), kRed);
    auto ring = draw(0, 360, 5);
    EXPECT_EQ(ring->at(10, 10), kNone) << "the inner radius is left out";
    // This pixel's centre is about 6.5 from the arc's centre, between the inner radius 5 and the
    // outer radius 8.
    EXPECT_EQ(ring->at(10, 3), kRed);
}

TEST(OX_CG_Context, OnlyTheListedBlendModesChangeTheResult) {
    // The mode is set only after the blue base is down, so it affects just the red fill. A new
    // window for each call keeps one mode from carrying over into the next.
    auto over = [](int32_t mode) {
        Window w(4, 4);
        w.context.setColourRGBA(0, 0, 1, 1);
        w.context.fillRect(OX_Rect{0, 0, 4, 4});
        w.context.setBlendMode(mode);
        w.context.setColourRGBA(1, 0, 0, 1);
        w.context.fillRect(OX_Rect{0, 0, 4, 4});
        return w.at(1, 1);
    };
    // With these modes an opaque red simply replaces the blue, as in plain drawing.
    for (int32_t mode : {0, 1, 11, 12, 13}) EXPECT_EQ(over(mode), kRed) << mode;
    // Multiply works per channel: red is 255 * 0, blue is 0 * 255, so all colour goes and only the
    // alpha stays. Screen keeps the full red and the full blue.
    EXPECT_EQ(over(2), (OX_PackedColour{0, 0, 0, 255})) << "multiply of red over blue";
    EXPECT_EQ(over(3), (OX_PackedColour{255, 0, 255, 255})) << "screen";
}

TEST(OX_CG_Context, GradientsRunFromTheTopOfThePath) {
    OX_Colour gradient(nullptr, "g", 0xff0000ffu);
    gradient.setLocation(0.0f);
    auto* end = new OX_Colour(nullptr, "e", 0x0000ffffu);
    end->setElement(true);
    end->setLocation(1.0f);
    gradient.addChild(end);
    Window w(10, 20);
    // (A detached colour would be copied flat by setColour: fill the path directly.)
    cairo_rectangle(w.cr, 0, 0, 10, 20);
    // This fills the path already current on the window's cairo_t, so the rectangle has to be
    // added to that same cairo_t first.
    w.context.fillWithGradient(&gradient);
    // Pixel centres lie half a row inside the 20-row path, about 2.5% along the ramp, so the ends
    // read near 249 and 6 rather than 255 and 0. The limits of 230 and 25 leave room for that.
    const OX_PackedColour top = w.at(5, 0), bottom = w.at(5, 19);
    EXPECT_GT(top.r, 230);
    EXPECT_LT(top.b, 25);
    EXPECT_GT(bottom.b, 230);
    EXPECT_LT(bottom.r, 25);
}

TEST(OX_CG_Context, PointListsSeparateSubPaths) {
    const float s = OX_CairoContext::kSeparator;
    // A separator is a point with both coordinates at kSeparator. The count passed below includes
    // the separators: three triangles of 3 points plus 2 separators make 11.
    const vec2 triangles[] = {{0, 0}, {6, 0}, {0, 6}, {s, s}, {10, 0}, {16, 0}, {10, 6}, {s, s},
                              {0, 10}, {6, 10}, {0, 16}};
    Window w(20, 20);
    w.context.setColourRGBA(0, 1, 0, 1);
    w.context.fillPolygon(triangles, 11, nullptr);
    EXPECT_EQ(w.at(1, 1), kGreen);
    EXPECT_EQ(w.at(11, 1), kGreen);
    EXPECT_EQ(w.at(1, 11), kGreen);
    EXPECT_EQ(w.at(8, 8), kNone);
    // Not a separator: x alone at -10000 is an ordinary point.
    Window v(10, 10);
    v.context.setColourRGBA(0, 1, 0, 1);
    // Taken as a separator, the first point would leave only two points, which enclose no area,
    // and (7, 1) would stay empty.
    const vec2 wide[] = {{s, 0}, {8, 0}, {8, 8}};
    v.context.fillPolygon(wide, 3, nullptr);
    EXPECT_EQ(v.at(7, 1), kGreen);
    Window none(10, 10);
    none.context.setColourRGBA(0, 1, 0, 1);
    // Two points enclose no area, and a null list with a count of 0 must not be read; both leave
    // the window untouched.
    none.context.fillPath(std::vector<vec2>{{0, 0}, {9, 9}});
    none.context.fillPolygon(nullptr, 0, nullptr);
    for (const OX_PackedColour& p : none.pixels) ASSERT_EQ(p, kNone);
}

TEST(OX_CG_Context, ClippingStateAndUnboundContexts) {
    Window w(10, 10);
    // The state is saved before the clip is set, so that the restore takes the clip away again.
    w.context.saveState();
    w.context.setClipRect(OX_Rect{0, 0, 5, 5});
    w.context.setColourRGBA(1, 0, 0, 1);
    w.context.fillRect(OX_Rect{0, 0, 10, 10});
    w.context.restoreState();
    EXPECT_EQ(w.at(2, 2), kRed);
    EXPECT_EQ(w.at(7, 7), kNone);
    // No colour is set again here: the red chosen between save and restore is still in force after
    // the restore, and the check below relies on it.
    w.context.fillRect(OX_Rect{0, 0, 10, 10});
    EXPECT_EQ(w.at(7, 7), kRed) << "the clip went with the restore";

    // Unbound, it is still the platform's context (content is built on it
    // in the layout pass), but draws nothing and says so.
    OX_CairoContext unbound(nullptr, nullptr, nullptr);
    EXPECT_TRUE(unbound.isPlatformContext());
    testing::internal::CaptureStderr();
    unbound.fillRect(OX_Rect{0, 0, 1, 1});
    unbound.setClipRect(OX_Rect{0, 0, 1, 1});
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("NULL - fillRect"), std::string::npos);
    EXPECT_NE(log.find("NULL - setClipRect"), std::string::npos);
}

TEST(OX_CG_Context, ShadowsFallBelowAndRightOfWhatIsDrawn) {
    Window w(30, 30);
    // Switching on twice and off twice covers repeated calls. The fill has to come between them,
    // since a shadow is cast only by what is drawn while it is on.
    w.context.setShadow(true);
    w.context.setShadow(true);
    EXPECT_TRUE(w.context.isShadowOn());
    w.context.setColourRGBA(1, 1, 1, 1);
    w.context.fillRect(OX_Rect{5, 5, 10, 10});
    w.context.setShadow(false);
    w.context.setShadow(false);
    EXPECT_EQ(w.at(10, 10), (OX_PackedColour{255, 255, 255, 255}));
    // The square ends at pixel 14 in both directions, so (16, 16) lies outside it and can only
    // hold shadow.
    const OX_PackedColour shadow = w.at(16, 16);
    EXPECT_GT(shadow.a, 60) << "below right: shadow";
    EXPECT_LT(shadow.r, 10);
    EXPECT_EQ(w.at(3, 3).a, 0) << "above left: none";
}

TEST(OX_CG_Context, ImagesAndComposition) {
    // An image with a red top row and a blue rest.
    OX_CairoContext image(4, 4);
    image.setColourRGBA(0, 0, 1, 1);
    image.fillRect(OX_Rect{0, 0, 4, 4});
    image.setColourRGBA(1, 0, 0, 1);
    image.fillRect(OX_Rect{0, 0, 4, 1});
    // The surface is the test's to release. It serves both rotated draws below and is destroyed
    // after the second.
    cairo_surface_t* surface = OX_CairoContext::wrapPixels(image.getPixels(), 4, 4, image.getRowLength());
    Window turned(4, 4);
    turned.context.drawCGImageRotated(surface, OX_Rect{0, 0, 4, 4}, 90.0f, 1.0f);
    EXPECT_EQ(turned.at(0, 2), kRed) << "a positive angle turns counter-clockwise: the top goes left";
    EXPECT_EQ(turned.at(3, 2), kBlue);
    Window faded(4, 4);
    faded.context.drawCGImageRotated(surface, OX_Rect{0, 0, 4, 4}, 0.0f, 0.5f);
    // Half of 255 is 127.5, so the tolerance of 1 allows rounding either way.
    EXPECT_NEAR(faded.at(2, 2).a, 128, 1);
    cairo_surface_destroy(surface);

    // An offscreen context composes into a window context at a rectangle.
    Window target(8, 8);
    // The picture's row 0 lands on target row 4 and its rows 1 to 3 on rows 5 to 7, hence red at y
    // 4 and blue at y 6.
    image.drawContext(&target.context, OX_Rect{4, 4, 4, 4}, 0);
    EXPECT_EQ(target.at(5, 4), kRed);
    EXPECT_EQ(target.at(5, 6), kBlue);
    EXPECT_EQ(target.at(1, 1), kNone);
    // So does a software offscreen (a control's cached picture), in the
    // same pixel order.
    OX_SoftwareContext software;
    software.setSurfaceSize(4, 4);
    software.setColourRGBA(1, 0, 0, 1);
    software.fillRect(OX_Rect{0, 0, 4, 1});
    software.setColourRGBA(0, 0, 1, 1);
    software.fillRect(OX_Rect{0, 1, 4, 3});
    Window shown(8, 8);
    software.drawContext(&shown.context, OX_Rect{0, 4, 4, 4}, 0);
    EXPECT_EQ(shown.at(1, 4), kRed);
    EXPECT_EQ(shown.at(1, 6), kBlue);
    EXPECT_EQ(shown.at(5, 1), kNone);
    // A context without pixels composes nothing.
    Window source(4, 4);
    source.context.drawContext(&target.context, OX_Rect{0, 0, 4, 4}, 0);
    EXPECT_EQ(target.at(1, 1), kNone);
}

TEST(OX_CG_Context, BackingScaleIsOneCairoScale) {
    Window w(4, 4, 2.0f);
    w.context.setColourRGBA(1, 0, 0, 1);
    w.context.fillRect(OX_Rect{0, 0, 2, 2});
    // The fill covers device pixels 0 to 3. Were the scale applied twice, it would reach pixel 7
    // and (5, 5) would be red as well.
    EXPECT_EQ(w.at(3, 3), kRed) << "two GUI units are four device pixels";
    EXPECT_EQ(w.at(5, 5), kNone);
}

}  // namespace

namespace {
TEST(OX_CG_Context, StrokedRectanglesCoverTheirEdgePixels) {
    Window win(20, 20);
    win.context.setColourRGBA(0.5f, 0.5f, 0.5f, 1);
    win.context.fillRect(OX_Rect{0, 0, 20, 20});
    win.context.setColourRGBA(0, 0, 0, 1);
    // The left edge is centred on x = 0.5 and 1 wide, so it spans 0 to 1 and covers pixel column 0
    // completely. Centred on x = 0 it would cover half the column and leave a blend with the grey
    // below.
    win.context.strokeRect(OX_Rect{0.5f, 0.5f, 9, 9}, 1.0f);
    const OX_PackedColour edge = win.at(0, 5);
    EXPECT_EQ(edge.r, 0);
    EXPECT_EQ(edge.a, 255);
}
}  // namespace
