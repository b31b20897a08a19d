/*
 * Builds small SVG documents as strings, loads them into OX_View_SVG, and checks the layers,
 * colour slots and parameters that come out. Drawing is checked in two ways: pixels are read back
 * from a software context, or a recording subclass keeps the outlines, widths and colours passed
 * to fill and stroke. One test compares whole pictures with stored images at two scales, and
 * another counts calls to see when a costly picture is skipped. The draw calls pass bounds first,
 * then the morph position as the fifth argument and alpha as the last.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "GoldenImage.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewStatusInfo.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_SplineArray.h"
#include "OrvexFrame/std/LogCapture.h"
#include "TestEnv.h"
#include "skin/OX_View_SVG.h"

namespace {

// The default size equals the 100 by 50 bounds most tests draw into, so picture units and pixels
// coincide and expected coordinates can be read straight from the path data.
std::string svg(const std::string& body, const std::string& size = "width='100' height='50'") {
    return "<svg xmlns='http://www.w3.org/2000/svg' " + size + ">" + body + "</svg>";
}

// The points run right and then down-left. With y growing downwards this is clockwise, which the
// positiveSum check relies on.
const char* kTriangle = "d='M10 10 L40 10 L10 40 Z'";

// Records the outlines handed to the fill and the stroke, then draws them.
class OutlineRecorder : public OX_SoftwareContext {
public:
    // A fill is stored with width 0, so width means something only when fill is false.
    struct Call {
        bool fill;
        std::vector<BezierSegment> outline;
        float width;
        uint32_t rgba;
    };
    std::vector<Call> calls;

    // The copy is taken before the base class runs, because the vector arrives by non-const
    // reference and could be changed while drawing.
    void fillOutline(std::vector<BezierSegment>& splines) override {
        calls.push_back(Call{true, splines, 0.0f, currentRgba()});
        OX_SoftwareContext::fillOutline(splines);
    }
    void strokeOutline(std::vector<BezierSegment>& splines, bool closed, float width) override {
        calls.push_back(Call{false, splines, width, currentRgba()});
        OX_SoftwareContext::strokeOutline(splines, closed, width);
    }
    // Packs the colour as red, green, blue, alpha from the top byte down, so opaque mid grey reads
    // 0x808080FF. Without a current colour the result is 0, the same value as transparent black.
    uint32_t currentRgba() const {
        const OX_Colour* c = getCurrentColour();
        return c ? (uint32_t(colourChannelByte(c->red)) << 24) | (uint32_t(colourChannelByte(c->green)) << 16) |
                       (uint32_t(colourChannelByte(c->blue)) << 8) | colourChannelByte(c->alpha)
                 : 0;
    }
};

// Measures segment end points and ignores the control points, so the result is exact for
// straight-sided shapes but can be too small for curves that bulge. An outline without real
// segments gives a negative width and height, because the starting limits are never replaced.
OX_Rect extent(const std::vector<BezierSegment>& outline) {
    OX_Rect r{1e9f, 1e9f, 0, 0};
    float right = -1e9f, bottom = -1e9f;
    for (const BezierSegment& s : outline) {
        // A separator is not geometry; counting its points would distort the extent.
        if (isSeparatorRecord(s)) continue;
        for (const vec2& p : {s.p0, s.p3}) {
            r.x = std::min(r.x, p.x);
            r.y = std::min(r.y, p.y);
            right = std::max(right, p.x);
            bottom = std::max(bottom, p.y);
        }
    }
    // Sizes are worked out after the loop because r.x and r.y can still move left or up until the
    // last point is seen.
    r.w = right - r.x;
    r.h = bottom - r.y;
    return r;
}

}  // namespace

TEST(OX_View_SVG, LayersFromGroupsAndStyles) {
    // The three paths of the group share one layer named after the group's id, while the path
    // without an id gets a generated name. The last two share an id and a stroke colour and differ
    // in stroke width alone, which is enough to keep them apart.
    OX_View_SVG image(svg("<g id='g1' fill='red'><path " + std::string(kTriangle) + "/><path " + kTriangle +
                          "/><path " + kTriangle + "/></g><path " + kTriangle + "/>"
                          "<path id='same' stroke='blue' stroke-width='1' " + kTriangle + "/>"
                          "<path id='same' stroke='blue' stroke-width='2' " + kTriangle + "/>"));
    const auto& layers = image.getLayers();
    ASSERT_EQ(layers.size(), 4u);
    EXPECT_EQ(layers[0].name, "g1");
    EXPECT_EQ(layers[0].paths.size(), 3u);
    EXPECT_EQ(layers[1].name, "SVG Shape 1");
    EXPECT_EQ(layers[2].name, "same");
    EXPECT_EQ(layers[3].name, "same");  // another stroke width: a layer of its own
    EXPECT_STREQ(image.getName(), "tmp");
    EXPECT_STREQ(image.getTypeName(), "scalable vector graphic");
    EXPECT_EQ(image.getWidth(), 100.0f);
    EXPECT_EQ(image.getHeight(), 50.0f);
    // Each layer owns two slots, the stroke at 2 x layer and the fill at 2 x layer + 1, so four
    // layers give 8.
    EXPECT_EQ(image.colourCount(), 8);
    EXPECT_FALSE(layers[0].paths[0].positiveSum);  // clockwise on screen
    // The same three corners in the opposite order, so the sign of the outline's sum flips.
    OX_View_SVG reversed(svg("<path d='M10 10 L10 40 L40 10 Z'/>"));
    EXPECT_TRUE(reversed.getLayers()[0].paths[0].positiveSum);
}

TEST(OX_View_SVG, ColourSlotsAndNames) {
    std::string body;
    for (int i = 0; i < 60; ++i) body += "<path " + std::string(kTriangle) + "/>";
    // Sixty paths at two slots each would need 120 slots; the count stops at 96, which is 48
    // stroke and fill pairs.
    OX_View_SVG many(svg(body));
    EXPECT_EQ(many.colourCount(), 96);

    OX_View_SVG knob(svg("<path id='Knob' fill='#808080' " + std::string(kTriangle) + "/>"));
    char name[64];
    knob.colourName(1, name, sizeof name);
    // The asterisk marks a slot whose colour is given by the picture itself. The path sets a fill
    // but no stroke, so slot 0 has no mark and hasOwnColour agrees.
    EXPECT_STREQ(name, "Knob fill*");
    knob.colourName(0, name, sizeof name);
    EXPECT_STREQ(name, "Knob stroke");
    EXPECT_TRUE(knob.hasOwnColour(1));
    EXPECT_FALSE(knob.hasOwnColour(0));
}

TEST(OX_View_SVG, FillOpacityDrawsOpaqueAndOverridesReplaceLayers) {
    OX_ViewMan vm;
    OX_View_SVG image(svg("<rect width='100' height='50' fill='#ff0000' fill-opacity='0.5'/>"
                          "<rect x='50' width='50' height='50' fill='#00ff00'/>"));
    OX_SoftwareContext c;
    c.setSurfaceSize(100, 50);
    image.draw(&c, OX_Rect{0, 0, 100, 50}, 0, 0, 0, 0, 1.0f);
    // The index is y x 100 + x: the point (10, 10) lies in the left half, where the first
    // rectangle shows, and (70, 10) under the second. Alpha is 255 despite the fill-opacity of
    // 0.5.
    EXPECT_EQ(c.getPixels()[10 * 100 + 10], (OX_PackedColour{255, 0, 0, 255}));
    EXPECT_EQ(c.getPixels()[10 * 100 + 70], (OX_PackedColour{0, 255, 0, 255}));

    // Slot 3 replaces the fill of layer 1 only; drawing layer 1 alone.
    auto* blue = new OX_Colour(&vm, "blue", 0x0000FFFFu);
    vm.addColour(blue);
    image.setColour(3, blue);
    // Without clearing, the red left by the first draw would still be at (10, 10) and hide whether
    // layer 0 was skipped.
    c.clearSurface();
    image.setDrawOnePath(1);
    image.draw(&c, OX_Rect{0, 0, 100, 50}, 0, 0, 0, 0, 1.0f);
    EXPECT_EQ(c.getPixels()[10 * 100 + 10].a, 0);
    EXPECT_EQ(c.getPixels()[10 * 100 + 70], (OX_PackedColour{0, 0, 255, 255}));
    image.setColour(3, nullptr);
}

TEST(OX_View_SVG, MorphLayers) {
    // Key frames of 7, 7 and 4 points (2, 2 and 1 segments).
    const std::string body =
        "<g id='arrow_morph'><path d='M0 0 C 0 0 10 0 10 0 C 10 0 10 10 10 10'/>"
        "<path d='M0 20 C 0 20 30 20 30 20 C 30 20 30 40 30 40'/>"
        "<path d='M50 50 C 50 50 60 50 60 50'/></g>";
    // The capture must exist before the image is constructed, since the warning about uneven key
    // frames is written while the text is being read.
    velorin::test::StderrPieces log;
    OX_View_SVG image(svg(body, "width='100' height='100'"));
    const std::string text = log.text();
    size_t warnings = 0;
    // Each search starts one character after the previous hit, so repeated warnings are counted
    // separately.
    for (size_t at = text.find("has morph layer"); at != std::string::npos; at = text.find("has morph layer", at + 1))
        ++warnings;
    EXPECT_EQ(warnings, 1u);
    ASSERT_EQ(image.getLayers().size(), 1u);
    EXPECT_TRUE(image.getLayers()[0].morph);
    // The shortest key frame sets the count: of 7, 7 and 4 points, 4 are kept, so one segment of
    // each frame takes part in the morph.
    EXPECT_EQ(image.getLayers()[0].morphPointCount, 4);

    OutlineRecorder c;
    c.setSurfaceSize(100, 100);
    // Three frames span two intervals, so 0.25 x 2 = 0.5 lies halfway between frames 0 and 1. The
    // start is midway between (0, 0) and (0, 20), giving (0, 10); the end is midway between (10,
    // 0) and (30, 20), giving (20, 10).
    image.draw(&c, OX_Rect{0, 0, 100, 100}, 0, 0, 0.25f, 0, 1.0f);  // frames 0 and 1 at f = 0.5
    ASSERT_FALSE(c.calls.empty());
    EXPECT_EQ(c.calls[0].outline[0].p0, (vec2{0, 10}));
    EXPECT_EQ(c.calls[0].outline[0].p3, (vec2{20, 10}));
    c.calls.clear();
    image.draw(&c, OX_Rect{0, 0, 100, 100}, 0, 0, 1.0f, 0, 1.0f);  // frame 2 alone
    EXPECT_EQ(c.calls[0].outline[0].p0, (vec2{50, 50}));
    c.calls.clear();
    image.draw(&c, OX_Rect{0, 0, 100, 100}, 0, 0, 7.0f, 0, 1.0f);  // held within 0..1
    EXPECT_EQ(c.calls[0].outline[0].p0, (vec2{50, 50}));
}

TEST(OX_View_SVG, PlacementParameters) {
    OX_ViewMan vm;
    OX_View_SVG image(svg("<rect width='100' height='50'/>"));
    OutlineRecorder c;
    c.setSurfaceSize(400, 50);
    // Bounds twice as wide as the picture's aspect: centred.
    image.draw(&c, OX_Rect{0, 0, 200, 50}, 0, 0, 0, 0, 1.0f);
    // The height of 50 fixes the scale at 1, so the picture stays 100 wide and the spare 100 is
    // split evenly, which puts its left edge at 50.
    OX_Rect r = extent(c.calls.at(0).outline);
    EXPECT_FLOAT_EQ(r.x, 50);
    EXPECT_FLOAT_EQ(r.w, 100);
    // flexRatio 0.01: stretched.
    image.setProperty("flexRatio", 0, "0.01");
    c.calls.clear();
    image.draw(&c, OX_Rect{0, 0, 200, 50}, 0, 0, 0, 0, 1.0f);
    r = extent(c.calls.at(0).outline);
    EXPECT_FLOAT_EQ(r.x, 0);
    EXPECT_FLOAT_EQ(r.w, 200);
    image.setProperty("borderX", 0, "not a number");
    EXPECT_EQ(image.getParameter(OX_View_SVG::kBorderX), 0.0f);

    // Steps of 0.01 within 0..1.
    OX_View_SVG owned(&vm, 0, velorin::test::makeTempDir("svg") + "/missing.svg");
    EXPECT_STREQ(owned.getName(), "missing.svg");
    // 150 steps would be 1.5, so the value stops at 1. The edit also writes the parameter's name
    // and new value to status field 1.
    owned.editParameter(owned.findParameter("borderX"), 150);
    EXPECT_EQ(owned.getParameter(OX_View_SVG::kBorderX), 1.0f);
    EXPECT_EQ(vm.getStatusInfo(1)->getLabel(), "RRParam");
    EXPECT_EQ(vm.getStatusInfo(1)->getText(), "borderX: 1.00");
    owned.setProperty("borderY", 0, "0.02");
    // 0.02 less three steps would be -0.01, so the value is held at 0.
    owned.editParameter(OX_View_SVG::kBorderY, -3);
    EXPECT_EQ(owned.getParameter(OX_View_SVG::kBorderY), 0.0f);
    // The five parameters have indices 0 to 4, so 5 is the first one past the end.
    EXPECT_STREQ(owned.parameterName(5), "none");
    EXPECT_EQ(owned.findParameter("flexRatio"), 4);

    // The script block: the shape's lines, then all five parameters.
    FILE* f = std::tmpfile();
    {
        velorin::test::StderrFile quiet;
        owned.writeGraphic(f);
    }
    // The file was just written, so the position has to go back to the start before it can be
    // read.
    std::rewind(f);
    // The buffer is zeroed and one byte less than its size is read, so the text is terminated
    // whatever its length.
    char buf[4096] = {};
    std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    const std::string text = buf;
    EXPECT_NE(text.find("type='scalable vector graphic'"), std::string::npos);
    // borderX and borderY carry the values left by the edits above.
    for (const char* line : {"name='borderX' id='0' value='1.00'", "name='borderY' id='0' value='0.00'",
                             "name='shiftX' id='0' value='0.00'", "name='shiftY' id='0' value='0.00'",
                             "name='flexRatio' id='0' value='0.00'"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

TEST(OX_View_SVG, ClosingSegmentsAndReload) {
    OX_View_SVG image(svg("<path d='M0 0 C 10 0 10 10 0 0 Z'/><path d='M0 0 L 10 0 L 10 10 Z'/>"));
    OutlineRecorder c;
    c.setSurfaceSize(100, 50);
    image.draw(&c, OX_Rect{0, 0, 100, 50}, 0, 0, 0, 0, 1.0f);
    // A closed path that ends on its start gets no closing segment; the
    // other gets one.
    ASSERT_GE(c.calls.size(), 2u);
    EXPECT_EQ(c.calls[0].outline.size(), 2u);  // the segment and the separator
    EXPECT_EQ(c.calls[1].outline.size(), 2u + 1 + 1);  // two lines, the closing segment, the separator

    // The shift is set before the reload to show that replacing the picture leaves the view's own
    // parameters alone.
    image.setProperty("shiftX", 0, "0.5");
    image.reloadFromText(svg("<circle cx='5' cy='5' r='5'/>"));
    EXPECT_EQ(image.getLayers().size(), 1u);
    EXPECT_EQ(image.getParameter(OX_View_SVG::kShiftX), 0.5f);
    image.reloadFromText("<svg");  // bad text: no layers, no crash
    EXPECT_TRUE(image.getLayers().empty());
    image.draw(&c, OX_Rect{0, 0, 100, 50}, 0, 0, 0, 0, 1.0f);
}

TEST(OX_View_SVG, AdjustmentsActOnLayerColours) {
    OX_View_SVG image(svg("<rect width='100' height='50' fill='#404040'/>"));
    OutlineRecorder c;
    c.setSurfaceSize(100, 50);
    image.setAdjustment(OX_Graphic::kExposure, 3);  // doubles
    velorin::test::StderrPieces quiet;
    // The cached colours are dropped so that the draw below uses the new exposure: 0x40 doubled is
    // 0x80.
    image.purgeCached(false);
    image.draw(&c, OX_Rect{0, 0, 100, 50}, 0, 0, 0, 0, 1.0f);
    EXPECT_EQ(c.calls.at(0).rgba, 0x808080FFu);
    image.setAdjustment(OX_Graphic::kExposure, 0);
    c.calls.clear();
    // This time nothing is purged; the changed alpha alone makes the colours refresh, back to 0x40
    // per channel. Alpha is 0.5 x 255 = 127.5, cut to 0x7F.
    image.draw(&c, OX_Rect{0, 0, 100, 50}, 0, 0, 0, 0, 0.5f);  // a new alpha refreshes
    EXPECT_EQ(c.calls.at(0).rgba, 0x4040407Fu);
}

TEST(OX_View_SVG, GoldenPictureAtOneAndTwoAndAHalf) {
    const std::string text = velorin::test::readFile(velorin::test::fixturePath("fuzz/svg/shapes.svg"));
    ASSERT_FALSE(text.empty());
    OX_View_SVG image(text);
    for (const float scale : {1.0f, 2.5f}) {
        OX_SoftwareContext c;
        // The surface is sized in pixels, 160 by 120 at scale 2.5, while the clip, the background
        // and the picture below stay in 64 by 48 units.
        c.setSurfaceSize(static_cast<int32_t>(64 * scale), static_cast<int32_t>(48 * scale));
        c.setScale(scale);
        c.setClipRectRaw(OX_Rect{0, 0, 64, 48});
        // An opaque background is painted first, so the stored images do not depend on what the
        // surface held before.
        c.setColourComponents(0xF4F1EAFFu);
        c.fillRect(OX_Rect{0, 0, 64, 48});
        image.draw(&c, OX_Rect{0, 0, 64, 48}, 0, 0, 0.5f, 0, 1.0f);
        const velorin::test::SurfaceView view{reinterpret_cast<const uint8_t*>(c.getPixels()), c.getWidth(),
                                              c.getHeight(), c.getRowLength()};
        EXPECT_TRUE(velorin::test::matchesGolden(view, scale == 1.0f ? "gfx/svg_1x.png" : "gfx/svg_2_5x.png"));
    }
}

// Drawn at more than twice its size, a picture near the reader's drawing-cost
// bounds is left out (once logged) rather than holding the editor up; at its
// own size and at twice it, it is drawn.
TEST(OX_View_SVG, APictureNearTheCostBoundsIsNotDrawnFarLarger) {
    // Neither override calls the base class, so nothing is rasterised and the large sizes cost no
    // more than the small ones.
    struct Counter : OX_SoftwareContext {
        int calls = 0;
        void fillOutline(std::vector<BezierSegment>&) override { ++calls; }
        void strokeOutline(std::vector<BezierSegment>&, bool, float) override { ++calls; }
    };
    std::string d = "M0 0";
    // The line jumps between the left and right edges, so the strokes cross the whole picture. As
    // 7919 is odd, the heights do not repeat within 512 steps; i = 1, for example, goes to (0,
    // 239).
    for (int i = 0; i < 400; ++i) d += " L" + std::to_string(i & 1 ? 0 : 512) + " " + std::to_string((i * 7919) % 512);
    OX_View_SVG picture(svg("<path d='" + d + "' fill='#808080' stroke='#000000'/>", "width='512' height='512'"));
    // If the reader had refused the path, the sizes expected to draw nothing would pass for the
    // wrong reason.
    ASSERT_FALSE(picture.getLayers().empty()) << "accepted by the reader";
    velorin::test::StderrPieces log;
    // The sizes are 1, 2, 4 and 8 times the picture's own. Each gets a fresh counter, so a count
    // of 0 belongs to that size alone.
    for (const auto& [size, drawn] : {std::pair{512.0f, true}, {1024.0f, true}, {2048.0f, false}, {4096.0f, false}}) {
        Counter c;
        picture.draw(&c, OX_Rect{0, 0, size, size}, 0, 0, 0.0f, 0.0f, 1.0f);
        EXPECT_EQ(c.calls > 0, drawn) << size;
    }
    const std::string text = log.text();
    EXPECT_NE(text.find("not drawn: too much to draw at 4.0 times its size"), std::string::npos) << text;
    // The draw at 8 times is skipped as well, but the message at 4 times has already been written.
    EXPECT_EQ(text.find("8.0 times"), std::string::npos) << "logged once";
}
