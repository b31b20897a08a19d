// Image filter controls: when they run and on which context, the standard,
// bump, shadow and noise filters' pixel rules (with their goldens), the
// gradient noise, and their properties in the GUI script.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "GoldenImage.h"
#include "OX_View/Controls/displays/OX_View_ImageFilter.h"
#include "OX_View/Controls/displays/OX_View_PNoise.h"
#include "OX_View/Controls/displays/OX_View_Shadow.h"
#include "PropertyRoundTrip.h"
#include "ViewTestKit.h"

// Named, not anonymous: the test program is built in unity batches.
namespace view_image_filter_test {

using namespace viewtest;

namespace {

// One object silences stderr for its lifetime. GoogleTest allows a single stderr capture at a
// time, so a test that wants to read the log must first end this capture and must start a new one
// before the scope closes, because the destructor ends whichever capture is then running.
struct Quiet {
    Quiet() { ::testing::internal::CaptureStderr(); }
    ~Quiet() { ::testing::internal::GetCapturedStderr(); }
};

// A parent whose content is an off-screen context, as a surface is.
class TestSurface : public TestControl {
public:
    // Passing w = 0 leaves the content context without a surface size, so it has no pixels.
    // TargetIsTheMatchingDrawingContextElseTheParentsContent uses this to reach the path that logs
    // and gives up.
    TestSurface(OX_ViewMan* vm, const OX_Rect& r, int32_t w, int32_t h) : TestControl(vm, r, true) {
        if (w > 0) {
            content.setSurfaceSize(w, h);
            content.clearSurface();
        }
    }
    // Returns the address of a member, so the context lives exactly as long as the surface, and a
    // filter that uses its parent's content works on the same pixels the test reads back.
    OX_Context* getContentContext() override { return &content; }
    OX_SoftwareContext content;
};

// Draws the test layer: a rounded shape of two colours on transparency.
class LayerControl : public TestControl {
public:
    using TestControl::TestControl;
    // The shapes are placed relative to bounds and overlap on purpose: the circle covers the right
    // end of the first rectangle, and the last bar, with alpha 0xa0, lies partly on the circle and
    // partly on nothing. Filters thus meet opaque, half transparent and empty pixels in one
    // picture.
    void draw(OX_Context* c) override {
        ++draws;
        c->setColourComponents(0x3a7bd5ff);
        c->fillRect(OX_Rect{bounds.x + 10, bounds.y + 10, 40, 30});
        c->setColourComponents(0xe8b04aff);
        c->fillCircle(vec2{bounds.x + 60, bounds.y + 34}, 18);
        c->setColourComponents(0x40c080a0);
        c->fillRect(OX_Rect{bounds.x + 30, bounds.y + 44, 50, 12});
    }
};

// Small enough for quick goldens, and with unequal sides, so swapping width and height shows up in
// the results.
constexpr int32_t kW = 96, kH = 64;

// Member order matters. quiet comes first, so the capture is already running when vm is
// constructed and still running when vm is destroyed; log lines from both stay out of the test
// output.
struct Scene {
    Quiet quiet;
    TestViewMan vm;
    TestSurface* surface;
    LayerControl* layer;

    // Edit mode is switched off on the surface and the layer explicitly, since a filter in edit
    // mode does nothing and the tests want the picture of a running editor.
    Scene() {
        surface = new TestSurface(&vm, OX_Rect{0, 0, kW, kH}, kW, kH);
        vm.addControl(surface, nullptr);
        surface->setEditMode(false);
        surface->setShown(true, OX_ViewControl::kAllLayers, false);
        layer = new LayerControl(&vm, OX_Rect{0, 0, kW, kH});
        surface->addSubControl(layer, OX_ViewControl::kAllLayers, false);
        layer->setEditMode(false);
    }
    // Filters go in after the layer, so they run on what it has painted. Their own rectangle is
    // just 20 by 10, which shows that the area they change comes from the parent and not from
    // themselves.
    template <class Filter>
    Filter* add() {
        auto* f = static_cast<Filter*>(Filter::create(&vm, OX_Rect{4, 4, 20, 10}));
        surface->addSubControl(f, OX_ViewControl::kAllLayers, false);
        f->setEditMode(false);
        return f;
    }
    // Draws the surface's children into its content, as a surface does.
    void draw() {
        // Without the clear, a second draw would filter the already filtered frame. The walk
        // starts at the layer and has to go on to the siblings added after it, because that is
        // where the filters sit; tests that draw one filter alone pass false as the last argument.
        surface->content.clearSurface();
        layer->drawTree(&surface->content, *surface->getRect(), true, false, true);
    }
    // Returns a copy, so a test can keep the picture from before a step. It reads kW * kH pixels
    // in one run and so relies on rows of exactly kW pixels, whereas at() steps by the context's
    // row length.
    std::vector<OX_PackedColour> pixels() {
        OX_PackedColour* p = surface->content.getPixels();
        return std::vector<OX_PackedColour>(p, p + kW * kH);
    }
    OX_PackedColour at(int x, int y) { return surface->content.getPixels()[y * surface->content.getRowLength() + x]; }
    ::testing::AssertionResult looksLike(const char* name) {
        OX_Context& c = surface->content;
        // The view borrows the pixels and copies nothing, so the comparison has to finish before
        // the surface is drawn again. The name "standard" becomes "view/filter_standard.png".
        return velorin::test::matchesGolden(velorin::test::SurfaceView{reinterpret_cast<const uint8_t*>(c.getPixels()),
                                                                       c.getWidth(), c.getHeight(), c.getRowLength()},
                                            std::string("view/filter_") + name + ".png");
    }
};

bool samePixels(const std::vector<OX_PackedColour>& a, const std::vector<OX_PackedColour>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].r != b[i].r || a[i].g != b[i].g || a[i].b != b[i].b || a[i].a != b[i].a) return false;
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared rules

TEST(OX_ImageFilter, NeutralFilterAndEditModeChangeNothingAndChildrenStillDraw) {
    Scene s;
    s.draw();
    // Taken before any filter exists; this is the reference for all three comparisons below.
    const auto plain = s.pixels();
    auto* filter = s.add<OX_View_StandardFilter>();
    auto* child = new TestControl(&s.vm, OX_Rect{0, 0, 10, 10});
    filter->addSubControl(child, OX_ViewControl::kAllLayers, false);
    child->setEditMode(false);
    s.draw();
    EXPECT_TRUE(samePixels(s.pixels(), plain)) << "initial values run no step";

    // The value is made non-neutral before edit mode goes on, so an unchanged picture can be put
    // down to edit mode alone. The last draw, with the same value, proves that it does have an
    // effect.
    filter->brightness = 0.5f;
    filter->setEditMode(true);
    const int32_t childDraws = child->draws;
    s.draw();
    EXPECT_TRUE(samePixels(s.pixels(), plain)) << "in edit mode the filter changes nothing";
    EXPECT_EQ(child->draws, childDraws + 1) << "its children are still drawn";
    filter->setEditMode(false);
    s.draw();
    EXPECT_FALSE(samePixels(s.pixels(), plain));
}

TEST(OX_ImageFilter, TargetIsTheMatchingDrawingContextElseTheParentsContent) {
    Scene s;
    auto* filter = s.add<OX_View_StandardFilter>();
    filter->value = -1;  // everything black
    // Bounds: the parent's rectangle.
    EXPECT_EQ(filter->getBounds(), s.surface->getRect());

    // A drawing context of another size: the parent's content is filtered.
    OX_SoftwareContext other;
    // 10 by 10 does not match the 96 by 64 parent, so this context cannot be the target. The
    // parent's content is painted white first, and the black pixel at (5, 5) shows which of the
    // two was filtered.
    other.setSurfaceSize(10, 10);
    other.clearSurface();
    s.surface->content.setColourComponents(0xffffffff);
    s.surface->content.fillRect(OX_Rect{0, 0, kW, kH});
    filter->drawTree(&other, *s.surface->getRect(), true, false, false);
    EXPECT_EQ(s.at(5, 5).r, 0);

    // A dirty rectangle that does not touch the parent: nothing runs.
    s.surface->content.fillRect(OX_Rect{0, 0, kW, kH});
    // The rectangle starts at (200, 200), well outside 96 by 64. The content was made white again
    // just before, so 255 means the filter did not run.
    filter->drawTree(&other, OX_Rect{200, 200, 5, 5}, true, false, false);
    EXPECT_EQ(s.at(5, 5).r, 255);
    // Shared edges touch.
    filter->drawTree(&other, OX_Rect{static_cast<float>(kW), 0, 5, 5}, true, false, false);
    // The dirty rectangle begins at x = 96, exactly the parent's right edge, with no common area.
    // The pixel was still white from the step before, so 0 proves that this call ran the filter.
    EXPECT_EQ(s.at(5, 5).r, 0);

    // A content context without pixels: logged, nothing changes.
    TestSurface empty(&s.vm, OX_Rect{0, 0, 30, 30}, 0, 0);
    auto* orphan = static_cast<OX_View_StandardFilter*>(OX_View_StandardFilter::create(&s.vm, OX_Rect{}));
    empty.addSubControl(orphan, OX_ViewControl::kAllLayers, false);
    empty.setShown(true, OX_ViewControl::kAllLayers, false);
    orphan->setEditMode(false);
    orphan->value = -1;
    ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    // The scene's capture was ended and a fresh one started just above, so the text searched below
    // comes from this call alone. Another capture is started afterwards because the scene's
    // destructor expects one to end.
    orphan->drawTree(&other, *empty.getRect(), true, false, false);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("Standard on NULL"), std::string::npos);
    ::testing::internal::CaptureStderr();
}

TEST(OX_ImageFilter, StandardFilterOverlayRestoresTheBlendMode) {
    Scene s;
    s.vm.addColour(new OX_Colour(&s.vm, "tint", 0x8080ffff));
    auto* filter = s.add<OX_View_StandardFilter>();
    filter->setColour(s.vm.findColour("tint"), 0);
    filter->blendMode = 2;  // "multiply"
    // The context starts with mode 1 and the filter uses 2, so a mode left behind by the filter
    // would be noticed.
    s.surface->content.setBlendMode(1);
    s.surface->content.setColourComponents(0xffffffff);
    s.surface->content.fillRect(OX_Rect{0, 0, kW, kH});
    filter->drawTree(&s.surface->content, *s.surface->getRect(), true, false, false);
    EXPECT_EQ(s.surface->content.getBlendMode(), 1);
    const OX_PackedColour p = s.at(50, 50);
    // Multiplying white by the tint gives the tint itself: 255 * 0x80 / 255 = 128 for red and
    // green, and 255 for blue. One step of tolerance allows for rounding in the blend.
    EXPECT_NEAR(p.r, 128, 1);
    EXPECT_NEAR(p.g, 128, 1);
    EXPECT_EQ(p.b, 255);
    EXPECT_EQ(p.a, 255);
}

TEST(OX_ImageFilter, StandardFilterGolden) {
    Scene s;
    s.vm.addColour(new OX_Colour(&s.vm, "warm", 0xff6a0060));
    auto* filter = s.add<OX_View_StandardFilter>();
    // Blur, hue, contrast and a colour overlay are all active at once, so the golden also fixes
    // the order in which the filter applies them.
    filter->gauss = 2.5f;
    filter->hue = 0.25f;
    filter->contrast = 0.3f;
    filter->setColour(s.vm.findColour("warm"), 0);
    filter->blendMode = 1;
    filter->alpha = 0.9f;
    s.draw();
    EXPECT_TRUE(s.looksLike("standard"));
}

// ---------------------------------------------------------------------------
// Bump

TEST(OX_ImageFilter, BumpLeavesFlatOpaqueAreasAndLightsEdgesFacingTheLight) {
    Scene s;
    auto* bump = s.add<OX_View_BumpFilter>();
    OX_Context& c = s.surface->content;
    c.clearSurface();
    c.setColourComponents(0x804020ff);
    c.fillRect(OX_Rect{0, 0, kW, kH});
    // Calls the pixel step directly, without drawTree, so the picture holds nothing but the filled
    // rectangle.
    bump->applyBump(&c);
    EXPECT_EQ(s.at(40, 30).r, 0x80) << "flat and opaque: d = 0, e = 0, bytes unchanged";
    EXPECT_EQ(s.at(40, 30).a, 255);

    // An opaque area touching the border: the outside counts as height 0,
    // so the edges facing the upper left light up and the others darken.
    bump->highLight = 10;
    // Runs on the result of the first call, since the surface is not filled again. The large
    // highLight drives lit edges to full white, which allows exact comparisons with 255.
    bump->applyBump(&c);
    const OX_PackedColour lit = s.at(0, 0);
    EXPECT_EQ(lit.r, 255) << "the corner facing the light turns white";
    EXPECT_EQ(lit.g, 255);
    EXPECT_EQ(lit.a, 255);
    EXPECT_EQ(s.at(40, 0).b, 255) << "the top edge too";
    EXPECT_EQ(s.at(40, 30).r, 0x80) << "the inside stays flat";
    const OX_PackedColour dark = s.at(kW - 1, kH - 1);
    // The amount of darkening is left open; the test asks just for less than the fill's 0x80 at
    // the lower right corner, and that alpha stays full.
    EXPECT_LT(dark.r, 0x80) << "the corner facing away is darkened";
    EXPECT_EQ(dark.a, 255);
}

TEST(OX_ImageFilter, BumpGolden) {
    Scene s;
    // No property is set, so this golden also pins the filter's initial values.
    s.add<OX_View_BumpFilter>();
    s.draw();
    EXPECT_TRUE(s.looksLike("bump"));
}

// ---------------------------------------------------------------------------
// Shadow

TEST(OX_ImageFilter, ShadowOffsets) {
    struct Case {
        float angle;
        int32_t dx, dy;
    };
    // The angles run clockwise from the top and the offset points towards the light: 0 gives
    // straight up, 90 straight left. At 45 degrees a distance of 3 yields 3 * 0.707 = 2.12 on each
    // axis, hence -2 and -2.
    for (const Case& c : {Case{0, 0, -3}, Case{90, -3, 0}, Case{45, -2, -2}, Case{180, 0, 3}}) {
        // 99 is no expected result, so an output that is not written fails the test; 0 would pass
        // unnoticed in several cases.
        int32_t dx = 99, dy = 99;
        OX_View_Shadow::shadowOffset(c.angle, 3, &dx, &dy);
        EXPECT_EQ(dx, c.dx) << c.angle;
        EXPECT_EQ(dy, c.dy) << c.angle;
    }
    int32_t dx = 0, dy = 0;
    OX_View_Shadow::shadowOffset(NAN, 3, &dx, &dy);
    EXPECT_EQ(dx, 0);
    // The offset is far beyond the int32_t range. The test asks that the conversion keeps the
    // sign, and leaves the magnitude open.
    OX_View_Shadow::shadowOffset(45, 1e30f, &dx, &dy);
    EXPECT_LT(dx, 0);
}

TEST(OX_ImageFilter, ShadowDropsBelowTheLayerAndBlurOneLeavesAlpha) {
    Scene s;
    auto* shadow = s.add<OX_View_Shadow>();
    OX_Context& c = s.surface->content;
    // Repaints the same 10 by 10 white square, covering rows and columns 20 to 29, because
    // paintShadow changes the surface in place and each part needs a fresh start.
    auto square = [&] {
        c.clearSurface();
        c.setColourComponents(0xffffffff);
        c.fillRect(OX_Rect{20, 20, 10, 10});
    };
    square();
    shadow->angle = 0;
    shadow->blur = 0;
    shadow->alpha = 1;
    shadow->paintShadow(&c);
    // With angle 0 each pixel takes its shadow from 3 rows above. Row 32 reads row 29, the last of
    // the square, while row 33 reads row 30, which is already empty.
    EXPECT_EQ(s.at(25, 32).a, 255) << "the shadow lies 3 pixels below";
    EXPECT_EQ(s.at(25, 32).r, 0) << "in black";
    EXPECT_EQ(s.at(25, 33).a, 0);
    EXPECT_EQ(s.at(25, 25).a, 255);
    EXPECT_EQ(s.at(25, 25).r, 255) << "the layer itself keeps its colour";

    square();
    const auto before = s.pixels();
    shadow->blur = 1;
    shadow->paintShadow(&c);
    EXPECT_TRUE(samePixels(s.pixels(), before)) << "blur 1: the smoothed mask is 0";

    // blur 0, alpha 0.8: the shifted alpha is scaled four times.
    square();
    shadow->blur = 0;
    shadow->alpha = 0.8f;
    shadow->paintShadow(&c);
    // 255 * 0.8^4 = 255 * 0.4096, about 104. Scaling the alpha just once would give 204, far
    // outside the tolerance of 2.
    EXPECT_NEAR(s.at(25, 32).a, 255 * 0.8 * 0.8 * 0.8 * 0.8, 2);
}

TEST(OX_ImageFilter, ShadowHighlightWithoutColourIsWhiteAndFullMaskIsUntouched) {
    Scene s;  // this editor has no colour named "white"
    ASSERT_EQ(s.vm.findColour("white"), nullptr);
    auto* shadow = s.add<OX_View_Shadow>();
    // Alpha 0 takes the drop shadow out, so any change to the black square must come from the
    // highlight.
    shadow->alpha = 0;
    shadow->highLight = 1;
    shadow->depth = 0.5f;
    OX_Context& c = s.surface->content;
    c.clearSurface();
    c.setColourComponents(0x000000ff);
    c.fillRect(OX_Rect{20, 20, 20, 20});
    shadow->paintShadow(&c);
    // The walk lags at the edge it enters first: that edge lights up white.
    const OX_PackedColour edge = s.at(20, 20);
    // The square was pure black, so red above 150 is highlight. Red equal to green shows that it
    // carries no tint.
    EXPECT_GT(edge.r, 150);
    EXPECT_EQ(edge.r, edge.g);
    EXPECT_EQ(edge.a, 255);
    const OX_PackedColour inner = s.at(35, 35);
    EXPECT_EQ(inner.r, 0) << "a light-mask value of 255 leaves the pixel";

    // Nothing at all to do: highLight, shade and alpha 0 change no byte.
    shadow->highLight = 0;
    // Fills the square black again, since the previous call left a white edge that would otherwise
    // be part of the reference.
    c.fillRect(OX_Rect{20, 20, 20, 20});
    const auto before = s.pixels();
    shadow->paintShadow(&c);
    EXPECT_TRUE(samePixels(s.pixels(), before));
    // The light mask has one entry per surface pixel, 96 * 64 = 6144, even when the filter had
    // nothing to change.
    EXPECT_EQ(shadow->getLightMask().size(), static_cast<size_t>(kW * kH));
}

TEST(OX_ImageFilter, ShadowGolden) {
    Scene s;
    s.vm.addColour(new OX_Colour(&s.vm, "glow", 0xfff2ccff));
    auto* shadow = s.add<OX_View_Shadow>();
    shadow->setColour(s.vm.findColour("glow"), 0);
    shadow->highLight = 2;
    shadow->shade = 1;
    shadow->depth = 0.6f;
    shadow->softness = 0.5f;
    s.draw();
    EXPECT_TRUE(s.looksLike("shadow"));
}

// ---------------------------------------------------------------------------
// Noise

TEST(OX_ImageFilter, GradientNoiseIsZeroAtIntegerPointsAndBounded) {
    initGradientNoiseTables();
    // At whole coordinates the distance to the lattice corner is zero, and so is its product with
    // the gradient. The list includes negative values and values from 255 up, where a lattice
    // index has to wrap.
    for (double x : {0.0, 1.0, 7.0, -3.0, 255.0, 4000.0})
        for (double y : {0.0, 2.0, -1.0}) EXPECT_EQ(gradientNoise2(x, y), 0.0) << x << "," << y;
    // The start values are swapped on purpose, so the first samples replace both. The steps of
    // 0.137 and 0.291 do not divide the lattice evenly, so the 2000 points fall at varied places
    // inside many cells.
    double lo = 1, hi = -1;
    for (int i = 0; i < 2000; ++i) {
        const double v = gradientNoise2(i * 0.137, i * 0.291);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_LT(lo, -0.1);
    EXPECT_GT(hi, 0.1);
    EXPECT_LE(hi, 1.0);
    EXPECT_TRUE(std::isfinite(gradientNoise2(1e300, -1e300)));
    EXPECT_EQ(fractalNoiseAt(0, 0, 50, 40, 8, 1, 1, 2, 2), 0.0) << "row 0, column 0";
    // With one octave the result must equal a single noise call. Both axes are divided by the
    // width 50, not by the height 40, which keeps the pattern undistorted: x = 7 / 50 * 3 = 0.42
    // and y = 3 / 50 * 2 = 0.12. The float division is repeated here because the comparison is
    // exact.
    EXPECT_EQ(fractalNoiseAt(7, 3, 50, 40, 1, 3, 2, 2, 2), gradientNoise2(7.0 * (1.0f / 50.0f) * 3, 3.0 * (1.0f / 50.0f) * 2));
    EXPECT_TRUE(std::isfinite(fractalNoiseAt(7, 3, 50, 40, 9, 1, 1, 0, 2))) << "Alpha 0 counts as 1";
}

TEST(OX_ImageFilter, NoiseKeepsTransparencyAndHandlesAFlatRange) {
    Scene s;
    OX_Context& c = s.surface->content;
    s.vm.addColour(new OX_Colour(&s.vm, "grad", 0xffffffff));
    // Pass 0 runs the grey variant and pass 1 the gradient variant on the same square, since both
    // have to keep the rules for alpha.
    for (int gradient = 0; gradient < 2; ++gradient) {
        SCOPED_TRACE(gradient);
        c.clearSurface();
        c.setColourComponents(0x000000ff);
        c.fillRect(OX_Rect{10, 10, 40, 40});
        if (gradient)
            fillNoiseGradient(&c, 8, s.vm.findColour("grad"), 1, 1, 2, 2);
        else
            fillNoiseGrey(&c, 8, 1, 1, 2, 2);
        // (70, 5) lies outside the square, which covers 10 to 49 on both axes.
        const OX_PackedColour outside = s.at(70, 5);
        EXPECT_EQ(outside.r + outside.g + outside.b + outside.a, 0) << "transparent pixels stay 0";
        EXPECT_EQ(s.at(30, 30).a, 255) << "an opaque shape stays opaque";
        EXPECT_LE(s.at(30, 30).r, s.at(30, 30).a);
    }
    // zoom 0: every value alike (hi = lo) → the low end, no division by zero.
    c.clearSurface();
    // Filled with white, so the expected 0 can come from nothing but the noise.
    c.setColourComponents(0xffffffff);
    c.fillRect(OX_Rect{0, 0, kW, kH});
    fillNoiseGrey(&c, 8, 0, 0, 2, 2);
    EXPECT_EQ(s.at(30, 30).r, 0);
    EXPECT_EQ(s.at(30, 30).a, 255);
}

TEST(OX_ImageFilter, NoiseGoldens) {
    Scene s;
    auto* gradient = new OX_Colour(&s.vm, "sea", 0x000000ff);
    s.vm.addColour(gradient);
    // Each element must be marked as one, given a place between 0 and 1 and added to the gradient.
    // They are not added to the manager's list, which holds just the gradient.
    auto element = [&](const char* name, uint32_t rgba, float at) {
        auto* e = new OX_Colour(&s.vm, name, rgba);
        e->setElement(true);
        e->setLocation(at);
        gradient->addChild(e);
    };
    element("sea0", 0x0b2545ff, 0);
    element("sea1", 0x13c4a3ff, 0.6f);
    element("sea2", 0xf4f1deff, 1);
    auto* noise = s.add<OX_View_PNoise>();
    noise->zoomX = 4;
    noise->zoomY = 4;
    s.draw();
    EXPECT_TRUE(s.looksLike("pnoise_grey"));
    // The same control paints both goldens; setting a colour is what switches it from grey to
    // gradient.
    noise->setColour(gradient, 0);
    s.draw();
    EXPECT_TRUE(s.looksLike("pnoise_gradient"));
}

// ---------------------------------------------------------------------------
// Properties and registry

TEST(OX_ImageFilter, PropertiesSurviveTheScript) {
    Scene s;
    // Compares a, with changed values, and b, still at its initial ones. b must write nothing at
    // first, and after reading a's script must write the same text. The check against an empty
    // text matters, as two empty scripts would be equal too.
    auto check = [&](OX_ViewControl* a, OX_ViewControl* b, int32_t count) {
        OX_PropertyDescriptor rows[OX_ViewControl::kMaxDescriptors];
        EXPECT_EQ(a->getPropertyDescriptors(rows), count);
        EXPECT_EQ(propertyLines(*b), "") << "initial values are not written";
        const auto [first, second] = roundTrip(*a, *b);
        EXPECT_EQ(first, second);
        EXPECT_NE(first, "");
        return first;
    };
    {
        auto* a = s.add<OX_View_StandardFilter>();
        auto* b = s.add<OX_View_StandardFilter>();
        a->blendMode = 0;  // "selected"
        // 3.35 has no exact binary form, yet b must hold the very same float, so the script has to
        // write enough digits.
        a->gauss = 3.35f;
        a->hue = -0.5f;
        a->alpha = 0.25f;
        const std::string text = check(a, b, 10);
        EXPECT_EQ(b->blendMode, 0) << text;
        EXPECT_EQ(b->gauss, 3.35f);
    }
    {
        auto* a = s.add<OX_View_BumpFilter>();
        auto* b = s.add<OX_View_BumpFilter>();
        a->highLight = 0.5f;
        a->shade = 0.5f;
        check(a, b, 2);
        EXPECT_EQ(b->highLight, 0.5f);
    }
    {
        auto* a = s.add<OX_View_Shadow>();
        auto* b = s.add<OX_View_Shadow>();
        a->inside = 1;
        a->depth = 0.5f;
        a->softness = 0.5f;
        a->parentBounds = 0;
        a->angle = 135;
        check(a, b, 10);
        EXPECT_EQ(b->inside, 1);
        EXPECT_EQ(b->depth, 0.5f);
        EXPECT_EQ(b->getBounds(), b->getRect()) << "ParentBounds off: its own rectangle";
    }
    {
        auto* a = s.add<OX_View_PNoise>();
        auto* b = s.add<OX_View_PNoise>();
        a->octaves = 3;
        a->alpha = 1.5f;
        a->zoomY = 12.5f;
        check(a, b, 6);
        EXPECT_EQ(b->octaves, 3);
    }
}

TEST(OX_ImageFilter, RegisteredTypes) {
    Quiet quiet;
    TestViewMan vm;
    // The types must be registered before findControlType and createControl can resolve their
    // names.
    vm.registerControls();
    for (const char* name : {"StandardFilter", "BumpFilter", "Shadow", "PNoise"}) {
        SCOPED_TRACE(name);
        OX_ControlTypeInfo* type = OX_View_ControlsRegistrar::instance()->findControlType(name);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->defaultWidth, 128.0f);
        EXPECT_EQ(type->defaultHeight, 32.0f);
        OX_ViewControl* made = vm.createControl(name, nullptr);
        ASSERT_NE(made, nullptr);
        EXPECT_STREQ(made->getTypeName(), name);
        EXPECT_TRUE(made->getFlags() & OX_ViewControl::kClassFilter);
        EXPECT_EQ(made->getBounds(), made->getRect()) << "without a parent: its own rectangle";
        // Created without a parent and never added to the manager, so the test has to delete it.
        delete made;
    }
}

}  // namespace view_image_filter_test
