#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_LineOutliner.h"
#include "OX_View/graphics/OX_PathClipping.h"
#include "OrvexFrame/files/OX_PathGeometry.h"
#include "OX_View/graphics/OX_ShapeHexaRect.h"
#include "OX_View/graphics/OX_SplineArray.h"
#include "OrvexFrame/std/LogCapture.h"
#include "RenderTestKit.h"

namespace {

// Records what the primitives hand on through the table of operations, and
// measures text with a fixed advance of 6 surface pixels per byte (per scale
// unit), drawing it as recorded lines.
class RecordingContext : public OX_SoftwareContext {
public:
    std::vector<int32_t> strokedCounts;
    std::vector<std::vector<vec2>> filledPolygons;
    int32_t strokeVectorCalls = 0;
    std::vector<std::string> lines;
    std::vector<OX_Rect> lineRects;

    void strokePath(const vec2* points, int32_t count, bool closed, float width) override {
        strokedCounts.push_back(count);
        OX_SoftwareContext::strokePath(points, count, closed, width);
    }
    void strokePathVector(std::vector<vec2>& path, bool closed, float width) override {
        ++strokeVectorCalls;
        OX_SoftwareContext::strokePathVector(path, closed, width);
    }
    void fillPolygon(const vec2* points, int32_t count, PathShader* shader) override {
        filledPolygons.emplace_back(points, points + count);
        OX_SoftwareContext::fillPolygon(points, count, shader);
    }
    float getTextWidth(const char* text) override { return 6.0f * getScale() * static_cast<float>(std::strlen(text)); }
    void drawText(const char* text, const OX_Rect& rect, int32_t, int32_t) override {
        lines.emplace_back(text);
        lineRects.push_back(rect);
    }
};

int32_t pointsSeen(OX_Context& c) { return c.getPointsKept() + c.getPointsDropped(); }

}  // namespace

TEST(ContextPrimitives, ThresholdsOfLinesAndRectangles) {
    RecordingContext c;
    c.setSurfaceSize(64, 64);
    c.drawLine({0, 0}, {0.19f, 0}, 1);
    EXPECT_EQ(c.strokeVectorCalls, 0);
    c.drawLine({0, 0}, {0.2f, 0}, 1);
    EXPECT_EQ(c.strokeVectorCalls, 1);

    c.fillRect(OX_Rect{0, 0, 0.05f, 10});
    c.fillRect(OX_Rect{0, 0, 10, 0.005f});
    c.fillRect(OX_Rect{0, 0, 10, 0.01f});  // the float 0.01 lies below 0.01
    EXPECT_TRUE(c.filledPolygons.empty());
    c.fillRect(OX_Rect{0, 0, 0.1f, 10});  // the float 0.1 lies above 0.1
    EXPECT_EQ(c.filledPolygons.size(), 1u);
    c.fillRect(OX_Rect{0, 0, 0.11f, 0.02f});
    EXPECT_EQ(c.filledPolygons.size(), 2u);

    // A width above a side fills the rectangle grown by half the width.
    c.filledPolygons.clear();
    c.strokeRect(OX_Rect{10, 10, 4, 10}, 5);
    ASSERT_EQ(c.filledPolygons.size(), 1u);
    const std::vector<vec2>& grown = c.filledPolygons[0];
    EXPECT_EQ(grown[0], (vec2{7.5f, 7.5f}));
    EXPECT_EQ(grown[2], (vec2{16.5f, 22.5f}));  // 9 x 15
    c.strokeRect(OX_Rect{10, 10, 4, 10}, 3);
    ASSERT_EQ(c.strokedCounts.size(), 1u);
    EXPECT_EQ(c.strokedCounts[0], 5);
}

TEST(ContextPrimitives, CirclesAndRingSegments) {
    RecordingContext c;
    c.setSurfaceSize(64, 64);
    for (auto [radius, points] : {std::pair{0.5f, 4}, {10.0f, 40}, {100.0f, 256}}) {
        c.strokedCounts.clear();
        c.strokeCircle({32, 32}, radius, 1);
        ASSERT_EQ(c.strokedCounts.size(), 1u);
        EXPECT_EQ(c.strokedCounts[0], points) << radius;
        c.fillCircle({32, 32}, radius);
        EXPECT_EQ(c.filledPolygons.back().size(), static_cast<size_t>(points)) << radius;
    }
    // The circle starts straight below the centre and passes the right point.
    const std::vector<vec2>& circle = c.filledPolygons.back();
    EXPECT_NEAR(circle[0].x, 32, 1e-3);
    EXPECT_NEAR(circle[0].y, 132, 1e-3);  // the polynomial's cos(0) is 0.9999965
    EXPECT_NEAR(circle[64].x, 132, 1e-3);
    EXPECT_NEAR(circle[64].y, 32, 1e-3);

    const int32_t before = pointsSeen(c);
    c.fillArc({32, 32}, 10, 20, 0, 90);
    EXPECT_EQ(pointsSeen(c) - before, 80 + 40);
    // A full circle without a hole goes through fillCircle.
    c.filledPolygons.clear();
    c.fillArc({32, 32}, 0, 20, 0, 360);
    EXPECT_EQ(c.filledPolygons.size(), 1u);
    // 0 points up: the quarter from 0 to 90 degrees lies up and right.
    OX_SoftwareContext s;
    s.setSurfaceSize(64, 64);
    s.setColourComponents(0xFFFFFFFFu);
    s.fillArc({32, 32}, 10, 20, 0, 90);
    EXPECT_EQ(velorin::test::pixelAt(s, 45, 20).a, 255);
    EXPECT_EQ(velorin::test::pixelAt(s, 20, 20).a, 0);
    EXPECT_EQ(velorin::test::pixelAt(s, 45, 45).a, 0);
}

TEST(ContextPrimitives, PointConversionCountsDroppedPoints) {
    OX_SoftwareContext c;
    c.setSurfaceSize(16, 16);
    c.setSimplifyTolerance(0.0f);  // only the 0.01 pixel rule
    const vec2 points[] = {{1, 1}, {1.005f, 1.005f}, {10, 5}};
    c.fillPolygon(points, 3, nullptr);
    EXPECT_EQ(c.getPointsKept(), 2);
    EXPECT_EQ(c.getPointsDropped(), 1);
}

TEST(ContextPrimitives, OutlinesSkipAnInvisiblePlainColour) {
    RecordingContext c;
    c.setSurfaceSize(64, 64);
    std::vector<BezierSegment> shape = {straightSegment({5, 5}, {50, 5}), straightSegment({50, 5}, {30, 50}),
                                        separatorRecord()};
    c.setColourComponents(0xFF000000u);
    c.strokeOutline(shape, true, 2);
    c.fillOutline(shape);
    EXPECT_EQ(c.strokeVectorCalls, 0);
    EXPECT_EQ(c.getRasterStat(), 0);

    OX_Colour transparentGradient(nullptr, "g", 0x00000000u);
    transparentGradient.addChild(new OX_Colour(nullptr, "e", 0x00000000u));
    c.strokePathWithColour(nullptr, 0, false, &transparentGradient, 1);  // keeps the current colour
    c.setColour(&transparentGradient);  // detached: painted as its plain colour...
    c.strokeOutline(shape, true, 2);    // ...but the outline test looks at the colour set
    EXPECT_EQ(c.strokeVectorCalls, 0);

    OX_ViewMan vm;
    auto* g = new OX_Colour(&vm, "g", 0x00000000u);
    g->addChild(new OX_Colour(&vm, "e", 0xFFFFFF00u));
    vm.addColour(g);
    c.setColour(g);
    c.strokeOutline(shape, true, 2);
    EXPECT_EQ(c.strokeVectorCalls, 1);
    // The outline was closed: a third side joins its end to its start.
    EXPECT_EQ(shape.size(), 4u);
}

TEST(ContextPrimitives, StrokeOutlineCullsPointsOutsideTheClip) {
    RecordingContext c;
    c.setSurfaceSize(100, 20);
    c.setColourComponents(0xFFFFFFFFu);
    c.setClipRect(OX_Rect{40, 0, 20, 20});
    std::vector<BezierSegment> line;
    for (int i = 0; i < 10; ++i) line.push_back(straightSegment({i * 10.0f, 10}, {i * 10.0f + 10.0f, 10.5f}));
    c.strokeOutline(line, false, 1);
    EXPECT_EQ(c.strokeVectorCalls, 1);
    // Drawn only inside the clip, and cheaper than the whole line.
    EXPECT_GT(velorin::test::pixelAt(c, 50, 10).a, 0);
    EXPECT_LT(c.getPointsKept(), 11 * 2);
}

TEST(ContextPrimitives, TextFitting) {
    RecordingContext c;
    // "abcdefghij" measures 60 pixels: minus 8, 52 units at scale 1.
    EXPECT_STREQ(c.fitTextToWidth("abcdefghij", 60), "abcdefghij");
    EXPECT_STREQ(c.fitTextToWidth("abcdefghij", 26), "abcde");  // 26 / 52 of 10: up to 7 just cuts
    const std::string middle = c.fitTextToWidth("abcdefghijklmnopqrst", 56);  // 56 / 112 of 20
    EXPECT_EQ(middle.size(), 10u);
    EXPECT_NE(middle.find("..."), std::string::npos);
    // The limits are in drawing units: at scale 2 the same text fits the same.
    c.setScale(2.0f);
    EXPECT_STREQ(c.fitTextToWidth("abcdefghij", 60), "abcdefghij");
    EXPECT_EQ(c.fitTextFromLeft("abcdefghij", 60), "abcdefghij");
    EXPECT_EQ(c.fitTextFromLeft("abcdefghij", 40), "...fghij");   // 8 bytes: 48 - 8 = 40
    EXPECT_EQ(c.fitTextFromLeft("abcdefghij", 5), "...");          // wider than the limit even as "..."
    EXPECT_EQ(c.fitTextFromLeft("\xc3\xa9\xc3\xa9\xc3\xa9", 25), "...\xc3\xa9");  // whole characters leave
}

TEST(ContextPrimitives, WrappedText) {
    RecordingContext c;
    c.setSurfaceSize(200, 200);
    const OX_Rect box{0, 0, 60, 200};  // 10 characters of 6
    EXPECT_FLOAT_EQ(c.drawTextWrapped("a\r\nb", box, 0, 10), 20);
    EXPECT_EQ(c.lines, (std::vector<std::string>{"a", "b"}));
    EXPECT_FLOAT_EQ(c.lineRects[1].y, 10);

    // A word wider than the line goes on over the next lines: a path breaks
    // after its last '/' that fits, anything else at its last character
    // that fits. Nothing of it is cut off at the edge, whatever the width.
    struct Case {
        const char* text;
        float width;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"one averyveryverylongword two", 60, {"one", "averyveryv", "erylongwor", "d two"}},
        {"kept as '/home/jo/.local/share/z-ka/Velorin/Presets.damaged-20240101' now", 120,
         {"kept as", "'/home/jo/.local/", "share/z-ka/Velorin/", "Presets.damaged-2024", "0101' now"}},
        {"/ab/cdefghijklmnop", 30, {"/ab/", "cdefg", "hijkl", "mnop"}},
        {"x", 1, {"x"}},
    };
    for (const Case& w : cases) {
        SCOPED_TRACE(w.text);
        c.lines.clear();
        c.drawTextWrapped(w.text, OX_Rect{0, 0, w.width, 200}, 0, 10);
        EXPECT_EQ(c.lines, w.lines);
        std::string joined;
        for (const std::string& line : c.lines) joined += line;
        std::string spaceless = w.text;
        spaceless.erase(std::remove(spaceless.begin(), spaceless.end(), ' '), spaceless.end());
        joined.erase(std::remove(joined.begin(), joined.end(), ' '), joined.end());
        EXPECT_EQ(joined, spaceless) << "every character drawn";
    }

    c.lines.clear();
    c.drawTextWrapped("\n\n", box, 0, 10);
    EXPECT_EQ(c.lines.size(), 2u);

    // Lines stop at the bottom of the rectangle: a line starting half a line
    // above it is made but not drawn.
    c.lines.clear();
    EXPECT_FLOAT_EQ(c.drawTextWrapped("a\nb\nc\nd\ne", OX_Rect{0, 0, 60, 25}, 1, 10), 30);
    EXPECT_EQ(c.lines.size(), 2u);
    EXPECT_EQ(c.getSaveDepth(), 0);

    // 127-byte line buffers end at character boundaries.
    RecordingContext wide;
    std::string text;
    for (int i = 0; i < 100; ++i) text += "\xc3\xa9";
    wide.drawTextWrapped(text.c_str(), OX_Rect{0, 0, 100000, 200}, 0, 10);
    ASSERT_EQ(wide.lines.size(), 2u);
    EXPECT_EQ(wide.lines[0].size(), 126u);
    EXPECT_EQ(wide.lines[0] + wide.lines[1], text);
}

namespace {

// One scene of the drawing primitives, drawn at the given scale.
void drawPrimitiveScene(OX_Context& c) {
    OX_ViewMan vm;
    c.setColourComponents(0x20242CFFu);
    c.fillRect(OX_Rect{0, 0, 200, 120});

    // Polylines at widths 1, 2 and 7 (butt caps, miter joins).
    const float widths[] = {1, 2, 7};
    for (int i = 0; i < 3; ++i) {
        const float y = 14.0f + 16.0f * static_cast<float>(i);
        const vec2 zigzag[] = {{8, y + 6}, {20, y - 4}, {32, y + 6}, {38, y - 2}, {56, y - 2}};
        c.setColourComponents(0xE8E4D8FFu);
        c.strokePath(zigzag, 5, false, widths[i]);
    }
    // Caps and joins of the outliner at width 7: square/bevel, round/round.
    OX_LineOutliner square(OX_LineOutliner::kSquareCap, OX_LineOutliner::kBevelJoin, 3.0f);
    OX_LineOutliner round(OX_LineOutliner::kRoundCap, OX_LineOutliner::kRoundJoin, 3.0f);
    std::vector<vec2> out;
    const vec2 bend[] = {{10, 72}, {24, 92}, {40, 70}};
    square.outlinePath(bend, 3, out, false, 7);
    c.setColourComponents(0x5FB0E8FFu);
    c.fillPath(out);
    const vec2 bend2[] = {{10, 102}, {24, 112}, {44, 98}};
    round.outlinePath(bend2, 3, out, false, 7);
    c.setColourComponents(0xF0A040FFu);
    c.fillPath(out);

    // Circles and ring segments.
    c.setColourComponents(0x90D080FFu);
    c.strokeCircle({80, 24}, 14, 2);
    c.fillCircle({80, 24}, 6);
    c.setColourComponents(0xD070B0C0u);
    c.fillArc({80, 70}, 10, 20, 30, 300);
    c.setColourComponents(0xF0F0F0FFu);
    c.fillArc({80, 70}, 0, 6, -45, 45);

    // A spline outline: two arcs and a curve, stroked, and a filled drop.
    std::vector<BezierSegment> blob;
    {
        velorin::test::StderrPieces quiet;  // arcs log their pieces
        appendArcSegments(blob, {130, 30}, {130, 12}, 270);  // from the top round to the left
    }
    blob.push_back(BezierSegment{{112, 30}, {122, 10}, {126, 44}, {130, 30}});
    blob.push_back(separatorRecord());
    c.setColourComponents(0xFFD060FFu);
    c.strokeOutline(blob, true, 2.5f);
    std::vector<BezierSegment> drop = {BezierSegment{{130, 62}, {150, 80}, {145, 100}, {130, 100}},
                                       BezierSegment{{130, 100}, {115, 100}, {110, 80}, {130, 62}}, separatorRecord()};
    auto* gradient = new OX_Colour(&vm, "drop", 0x3080F0FFu);
    velorin::test::addGradientElement(gradient, "dropEnd", 0x10205080u, 1.0f);
    vm.addColour(gradient);
    c.setColour(gradient);
    c.fillOutline(drop);

    // A star clipped to a hexagonal outline (counter-clockwise on screen as
    // built).
    std::vector<vec2> hexagon;
    OX_ShapeHexaRect::buildPath(hexagon, OX_Rect{158, 50, 40, 60}, 25);
    std::vector<vec2> star;
    for (int i = 0; i < 10; ++i) {
        const float a = static_cast<float>(i) * 0.6283185f;
        const float r = i % 2 ? 12.0f : 34.0f;
        star.push_back({178 + r * std::sin(a), 80 - r * std::cos(a)});
    }
    std::vector<vec2> clipped;
    clipPathToPolygon(star, hexagon, clipped);
    c.setColourComponents(0xC0E0FF60u);
    c.fillPath(hexagon);
    c.setColourComponents(0xFF6080FFu);
    c.fillPath(clipped);
    c.setColour(nullptr);
}

}  // namespace

TEST(ContextPrimitives, GoldenSceneAtScaleOneAndTwo) {
    for (const float scale : {1.0f, 2.0f}) {
        OX_SoftwareContext c;
        c.setSurfaceSize(static_cast<int32_t>(200 * scale), static_cast<int32_t>(120 * scale));
        c.setScale(scale);
        c.setClipRectRaw(OX_Rect{0, 0, 200, 120});
        drawPrimitiveScene(c);
        EXPECT_TRUE(velorin::test::looksLike(c, scale == 1.0f ? "primitives_1x" : "primitives_2x")) << scale;
    }
}
