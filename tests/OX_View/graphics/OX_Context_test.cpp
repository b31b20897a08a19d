/*
 * Drives a software drawing context and checks how its size, clip, colour, origin and scale end up
 * as pixels in memory. Most pixel tests follow one path: give the context a surface, choose a
 * colour, fill a shape, then read single pixels back, whose colour channels are already multiplied
 * by alpha. A context keeps its settings and its pixels from one statement to the next, so the
 * steps inside a test depend on their order. Refused or malformed input is checked through the
 * text written to stderr, and the last test compares a whole picture under the name "fills".
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_CoverageRasteriser.h"
#include "OrvexFrame/files/OX_PathGeometry.h"
#include "OrvexFrame/std/LogCapture.h"
#include "RenderTestKit.h"

using velorin::test::Pixel;
using velorin::test::pixelAt;

namespace {

// EXPECT_FLOAT_EQ allows a difference of a few units in the last place, so clip arithmetic may
// round without failing the test.
void expectRect(const OX_Rect& r, float x, float y, float w, float h) {
    EXPECT_FLOAT_EQ(r.x, x);
    EXPECT_FLOAT_EQ(r.y, y);
    EXPECT_FLOAT_EQ(r.w, w);
    EXPECT_FLOAT_EQ(r.h, h);
}

// Counts the callbacks, so a registration that was turned away can be told from one that was
// stored. The same object may be registered many times.
struct CountingClient : OX_ContextClient {
    int overlays = 0, observers = 0;
    void addedAsOverlay(OX_Context*) override { ++overlays; }
    void addedAsObserver(OX_Context*) override { ++observers; }
};

}  // namespace

TEST(OX_Context, ConstructionDefaults) {
    OX_SoftwareContext c;
    EXPECT_FALSE(c.isPlatformContext());
    EXPECT_EQ(c.getPixels(), nullptr);
    EXPECT_EQ(c.getScale(), 1.0f);
    EXPECT_EQ(c.getBlendMode(), 1);
    EXPECT_EQ(c.getFontSize(), 9.0f);
    EXPECT_EQ(c.getSimplifyTolerance(), 0.125f);
    EXPECT_EQ(c.getCurrentColour(), nullptr);
    // This is reserved room, not length: 4000 points must fit before the vector has to grow.
    EXPECT_GE(c.getPathVector().capacity(), 4000u);
    EXPECT_EQ(c.getRasterStat(), 0);
    c.resetRasterStat();
    expectRect(c.getClipRect(), 0, 0, 0, 0);
}

TEST(OX_Context, SurfaceOnlyGrows) {
    OX_SoftwareContext c;
    c.setSurfaceSize(100, 50);
    ASSERT_NE(c.getPixels(), nullptr);
    EXPECT_EQ(c.getPixels()[0], (OX_PackedColour{0, 0, 0, 0}));
    OX_PackedColour* buffer = c.getPixels();
    // Index 100 is 1 * 100 + 0 now and 2 * 50 + 0 after the shrink, so this one mark shows that
    // shrinking moves no pixels.
    buffer[100] = OX_PackedColour{1, 2, 3, 4};  // (0, 1) with rows of 100
    // 50 * 50 = 2500 pixels fit in the 5000 already held, so the pointer stays valid. Only the row
    // length and the clip follow the new size.
    c.setSurfaceSize(50, 50);
    EXPECT_EQ(c.getPixels(), buffer);
    EXPECT_EQ(c.getWidth(), 50);
    EXPECT_EQ(c.getRowLength(), 50);
    EXPECT_EQ(c.getPixelHeight(), 50);
    expectRect(c.getClipRect(), 0, 0, 50, 50);
    EXPECT_EQ(pixelAt(c, 0, 2), (Pixel{1, 2, 3, 4}));  // the old pixels read with rows of 50
    // 200 * 50 = 10000 pixels no longer fit, so the buffer is replaced. The pointer kept in buffer
    // must not be used from here on.
    c.setSurfaceSize(200, 50);
    EXPECT_EQ(c.getPixelWidth(), 200);
    EXPECT_EQ(pixelAt(c, 0, 2), (Pixel{0, 0, 0, 0}));  // a new, cleared buffer
    c.clearSurface();
    c.setSurfaceSize(0, 0);
    expectRect(c.getClipRect(), 0, 0, 0, 0);
}

TEST(OX_Context, ClipIntersectionAndStack) {
    OX_SoftwareContext c;
    c.setSurfaceSize(100, 100);
    // setClipRect can only narrow the current clip, while setClipRectRaw replaces it. That is why
    // the raw call comes before each new case below.
    c.setClipRect(OX_Rect{10, 10, 50, 50});
    expectRect(c.getClipRect(), 10, 10, 50, 50);
    // The old clip spans x 10 to 60 and the new one starts at 60, so the width is 60 - 60 = 0.
    // Vertically 20 to 30 lies inside, so the height stays 10.
    c.setClipRect(OX_Rect{60, 20, 10, 10});  // touches the right edge only
    expectRect(c.getClipRect(), 60, 20, 0, 10);
    c.setClipRectRaw(OX_Rect{10, 10, 50, 50});
    c.setClipRect(OX_Rect{80, 80, 5, 5});  // apart: empty at the old place
    expectRect(c.getClipRect(), 10, 10, 0, 0);
    c.setClipRectRaw(OX_Rect{10, 10, 50, 50});
    // A NaN edge overlaps nothing, so the result is the same as for rectangles that lie apart: the
    // old corner with no size.
    c.setClipRect(OX_Rect{NAN, 0, 5, 5});
    expectRect(c.getClipRect(), 10, 10, 0, 0);

    c.setClipRectRaw(OX_Rect{1, 2, 3, 4});
    // The first save holds {1, 2, 3, 4} and the next two both hold {5, 5, 5, 5}. restoreState
    // returns the depth that is left, so the third restore is the one that brings the first clip
    // back.
    c.saveState();
    c.setClipRectRaw(OX_Rect{5, 5, 5, 5});
    c.saveState();
    c.saveState();
    EXPECT_EQ(c.restoreState(), 2);
    EXPECT_EQ(c.restoreState(), 1);
    EXPECT_EQ(c.restoreState(), 0);
    expectRect(c.getClipRect(), 1, 2, 3, 4);
    EXPECT_EQ(c.restoreState(), 0);  // nothing saved: the clip empties
    expectRect(c.getClipRect(), 0, 0, 0, 0);
}

TEST(OX_Context, AnEighthSaveIsRefusedAndRestoresStayPaired) {
    OX_SoftwareContext c;
    velorin::test::StderrPieces log;
    // Passes 0 to 6 store clips whose x is 0 to 6. Passes 7 and 8 find the stack full and store
    // nothing, but they still raise the depth to 9 so that every save keeps its matching restore.
    for (int i = 0; i < 9; ++i) {
        c.setClipRectRaw(OX_Rect{float(i), 0, 10, 10});
        c.saveState();
    }
    c.setClipRectRaw(OX_Rect{99, 0, 10, 10});
    EXPECT_EQ(c.getSaveDepth(), 9);
    EXPECT_NE(log.text().find("saveState nested deeper than 7"), std::string::npos);
    EXPECT_EQ(c.restoreState(), 8);  // refused saves: the clip stays
    EXPECT_EQ(c.restoreState(), 7);
    EXPECT_FLOAT_EQ(c.getClipRect().x, 99);
    // From here the stored clips come back, last one first. The slot index equals the remaining
    // depth, and so does the x saved in it.
    for (int depth = 6; depth >= 0; --depth) {
        EXPECT_EQ(c.restoreState(), depth);
        EXPECT_FLOAT_EQ(c.getClipRect().x, float(depth)) << depth;
    }
}

TEST(OX_Context, SettingsAndRegistries) {
    OX_SoftwareContext c;
    c.setBlendMode(5);
    // Zero is not taken as a mode, so the earlier 5 stays.
    c.setBlendMode(0);
    EXPECT_EQ(c.getBlendMode(), 5);
    c.setFontSize(9);
    c.setScale(1.5f);
    // 9 * 1.5 = 13.5, and the fraction is dropped.
    EXPECT_EQ(c.getFontPixelSize(), 13.0f);
    // Without a text engine the base measures nothing.
    const OX_TextEngine* engine = OX_Context::getTextEngine();
    // The engine is set on the class, not on c, so the previous one is put back afterwards or
    // later tests would run without it.
    OX_Context::setTextEngine(nullptr);
    EXPECT_EQ(c.getTextWidth(std::string("abc")), 0.0f);
    OX_Context::setTextEngine(engine);

    CountingClient client;
    // One more than the limit of 32, and below one more than 256. The extra call neither stores
    // the client nor calls it back, and repeats of the same client each take a slot.
    for (int i = 0; i < 33; ++i) c.addOverlay(&client);
    for (int i = 0; i < 257; ++i) c.addObserver(&client);
    EXPECT_EQ(c.getOverlayCount(), 32);
    EXPECT_EQ(c.getObserverCount(), 256);
    EXPECT_EQ(client.overlays, 32);
    EXPECT_EQ(client.observers, 256);
    EXPECT_EQ(c.getOverlay(31), &client);
    c.clearOverlays();
    c.clearObservers();
    EXPECT_EQ(c.getOverlayCount(), 0);
    EXPECT_EQ(c.getObserverCount(), 0);
}

TEST(OX_Context, ColourChoice) {
    OX_SoftwareContext c;
    c.setSurfaceSize(8, 8);
    const OX_Rect all{0, 0, 8, 8};

    // A null colour means opaque black.
    c.setColour(nullptr);
    c.fillRect(all);
    EXPECT_EQ(pixelAt(c, 2, 2), (Pixel{0, 0, 0, 255}));

    c.clearSurface();
    // The hex value reads red, green, blue, alpha. Red 255 at alpha 128 is stored as 255 * 128 /
    // 255 = 128, over a surface cleared first so that no black shows through.
    c.setColourComponents(0xFF000080u);
    c.fillRect(all);
    EXPECT_EQ(pixelAt(c, 2, 2), (Pixel{128, 0, 0, 128}));

    // A view-manager colour is followed; a detached one is copied.
    OX_ViewMan vm;
    auto* named = new OX_Colour(&vm, "named", 0x00FF00FFu);
    vm.addColour(named);
    c.setColour(named);
    EXPECT_EQ(c.getCurrentColour(), named);
    named->setRGBAHex(0x0000FFFFu);
    c.fillRect(all);
    EXPECT_EQ(pixelAt(c, 2, 2), (Pixel{0, 0, 255, 255}));
    OX_Colour loose(nullptr, "loose", 0x00FF00FFu);
    c.setColour(&loose);
    EXPECT_NE(c.getCurrentColour(), &loose);
    // The copy was made in setColour, so this change comes too late and the fill is still green.
    loose.setRGBAHex(0xFF0000FFu);
    c.fillRect(all);
    EXPECT_EQ(pixelAt(c, 2, 2), (Pixel{0, 255, 0, 255}));

    // A detached gradient is logged and painted as its own plain colour.
    OX_Colour detachedGradient(nullptr, "dg", 0x102030FFu);
    auto* element = new OX_Colour(nullptr, "e", 0xFFFFFFFFu);
    // The child at position 1 is what turns the colour into a gradient.
    element->setLocation(1.0f);
    detachedGradient.addChild(element);
    {
        velorin::test::StderrFile log;
        c.setColour(&detachedGradient);
        EXPECT_NE(log.text().find("temporary colour is gradient, can't paint gradient..."), std::string::npos);
    }
    c.fillRect(all);
    EXPECT_EQ(pixelAt(c, 7, 7), (Pixel{0x10, 0x20, 0x30, 255}));

    // Position 1.0 falls on the white element, so red is 1, and the last argument shows up as the
    // alpha. With a null gradient the colour is black at the given alpha.
    c.setColourFromGradient(&detachedGradient, 1.0f, 0.5f);
    EXPECT_FLOAT_EQ(c.getCurrentColour()->alpha, 0.5f);
    EXPECT_FLOAT_EQ(c.getCurrentColour()->red, 1.0f);
    c.setColourFromGradient(nullptr, 0.0f, 0.25f);
    EXPECT_FLOAT_EQ(c.getCurrentColour()->alpha, 0.25f);
    EXPECT_FLOAT_EQ(c.getCurrentColour()->red, 0.0f);

    OX_Colour red(nullptr, "red", 0xFF0000FFu);
    OX_Colour grey(nullptr, "grey", 0x808080FFu);
    // With no tint set, the red channel comes back as it went in. A red tint then lifts it from
    // about 0.5 to above 0.8 and takes green to 0.
    EXPECT_FLOAT_EQ(c.getTintedColour(&grey)->red, grey.red);
    c.setTintColour(&red);
    OX_Colour* tinted = c.getTintedColour(&grey);
    EXPECT_GT(tinted->red, 0.8f);
    EXPECT_EQ(tinted->green, 0.0f);
    EXPECT_FLOAT_EQ(grey.green, 128.0f / 255.0f);  // the argument stays
}

TEST(OX_Context, SoftwareFillsNeedAPixelBuffer) {
    OX_SoftwareContext c;
    const std::vector<vec2> tri = {{0, 0}, {10, 0}, {0, 10}};
    c.fillPolygon(tri.data(), 3, nullptr);  // makes the rasteriser, paints nothing
    EXPECT_NE(c.getRasteriser(), nullptr);
    EXPECT_EQ(c.getRasterStat(), 0);
    velorin::test::StderrPieces log;
    // Without pixels this call ends in the base class's message, which is matched by its exact
    // text.
    c.fillPath(tri);
    EXPECT_NE(log.text().find("Context should override void OX_Context::fillPath( std::vector<vec2>&inPath )"),
              std::string::npos);
}

TEST(OX_Context, FillsMapPointsThroughOriginAndScale) {
    OX_SoftwareContext c;
    c.setSurfaceSize(40, 40);
    c.setScale(2.0f);
    c.setOrigin(3, 4);
    c.setColourComponents(0xFFFFFFFFu);
    // The far edges are (6 + 3) * 2 = 18 and (6 + 4) * 2 = 20. They are exclusive, so column 18
    // and row 20 stay empty.
    c.fillRect(OX_Rect{1, 1, 5, 5});  // p * 2 + origin * 2: pixels 8..17, 10..19
    EXPECT_EQ(pixelAt(c, 8, 10), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(pixelAt(c, 17, 19), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(pixelAt(c, 7, 10), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(pixelAt(c, 18, 19), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(pixelAt(c, 17, 20), (Pixel{0, 0, 0, 0}));
    // The clip is in drawing units, scaled to pixels.
    c.clearSurface();
    // The origin is not added to the clip: 5 * 2 and 6 * 2 leave columns 0 to 9 and rows 0 to 11.
    // The rectangle itself covers the whole surface, so only the clip can cut it.
    c.setClipRect(OX_Rect{0, 0, 5, 6});
    c.fillRect(OX_Rect{-3, -4, 20, 20});
    EXPECT_EQ(pixelAt(c, 9, 11), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(pixelAt(c, 10, 11), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(pixelAt(c, 9, 12), (Pixel{0, 0, 0, 0}));
}

TEST(OX_Context, MalformedPathsAreReportedAndFilled) {
    OX_SoftwareContext c;
    c.setSurfaceSize(40, 40);
    c.setColourComponents(0xFFFFFFFFu);
    const vec2 S = kPathSeparator;
    const std::vector<vec2> twoTriangles = {{1, 1}, {15, 1}, {1, 15}, S, {20, 20}, {38, 20}, {20, 38}};
    c.fillPath(twoTriangles);
    EXPECT_EQ(pixelAt(c, 3, 3), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(pixelAt(c, 22, 22), (Pixel{255, 255, 255, 255}));

    c.clearSurface();
    c.setSimplifyTolerance(0.0f);  // keep the two-point sub-path
    velorin::test::StderrFile log;
    // Two points enclose no area. The pair is reported along with its coordinates, and the
    // triangle before it must still be painted.
    const std::vector<vec2> withPair = {{1, 1}, {15, 1}, {1, 15}, S, {30, 30}, {35, 35}};
    c.fillPath(withPair);
    const std::string text = log.text();
    EXPECT_NE(text.find("fillPath 2 hasMalFormedSubPath"), std::string::npos) << text;
    EXPECT_NE(text.find("35.0000000 35.0000000"), std::string::npos) << text;
    EXPECT_EQ(pixelAt(c, 3, 3), (Pixel{255, 255, 255, 255}));
}

TEST(OX_Context, GoldenFills) {
    OX_ViewMan vm;
    auto* g = new OX_Colour(&vm, "sky", 0x0B1D4BFFu);
    velorin::test::addGradientElement(g, "mid", 0x4F8FD8FFu, 0.6f);
    velorin::test::addGradientElement(g, "light", 0xF2E6C8FFu, 1.0f);
    vm.addColour(g);

    OX_SoftwareContext c;
    c.setSurfaceSize(96, 64);
    c.setColour(g);
    c.fillRect(OX_Rect{4, 4, 40, 56});  // a vertical gradient
    // A pentagram: its centre is covered twice in one direction and stays filled.
    std::vector<vec2> star;
    // Each step turns 144 degrees, which skips a corner, so the five edges cross and go round the
    // centre twice.
    for (int i = 0; i < 5; ++i) {
        const float a = static_cast<float>(i) * 2.5132741f;
        star.push_back({70 + 20 * std::sin(a), 32 - 20 * std::cos(a)});
    }
    c.setColourComponents(0xE0A020FFu);
    c.fillPolygon(star.data(), 5, nullptr);
    // A translucent ring: the inner circle runs the other way.
    std::vector<vec2> ring;
    // 48 steps of 7.5 degrees make one full turn.
    for (int i = 0; i < 48; ++i) {
        const float a = static_cast<float>(i) * 0.1308997f;
        ring.push_back({70 + 16 * std::sin(a), 32 + 16 * std::cos(a)});
    }
    ring.push_back(kPathSeparator);
    for (int i = 0; i < 48; ++i) {
        // The negative angle reverses the direction, so inside radius 9 the two turns cancel and
        // leave a hole.
        const float a = -static_cast<float>(i) * 0.1308997f;
        ring.push_back({70 + 9 * std::sin(a), 32 + 9 * std::cos(a)});
    }
    // Alpha 128 lets the star show through the ring.
    c.setColourComponents(0x20C0A080u);
    c.fillPath(ring);
    EXPECT_TRUE(velorin::test::looksLike(c, "fills"));
}
