#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "OX_View/OX_ViewMan.h"
#include "ShapeTestKit.h"
#include "skin/OX_ShapeCirc.h"

namespace {


// The angle (degrees from twelve o'clock, clockwise) of p around c.
float angleOf(vec2 p, vec2 c) { return std::atan2(p.x - c.x, c.y - p.y) * 180.0f / 3.1415927f; }

}  // namespace

TEST(OX_ShapeCirc, SpanRadiiAndThreeColourBlend) {
    OX_ViewMan vm;
    const uint32_t rgba[] = {0xFF0000FFu, 0x00FF00FFu, 0x0000FFFFu, 0xFFFFFF80u};
    for (int i = 0; i < 4; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "defaultCirc%d", i + 1);
        vm.addColour(new OX_Colour(&vm, name, rgba[i]));
    }
    OX_ShapeCirc circ(&vm, 0);
    EXPECT_EQ(std::string(circ.getName()).rfind("Circ ", 0), 0u);
    ASSERT_NE(circ.getColour(3), nullptr);
    EXPECT_EQ(circ.parameterCount(), 10);
    EXPECT_EQ(circ.findParameter("Shape Option"), 9);

    struct Case {
        float value;
        float start, end;
        float inner;
        uint32_t colour;
    } cases[] = {
        {0.0f, -135, -134, 40, 0xFF0000FFu},
        {0.5f, -135, 0.5f, 42.5f, 0x00FF00FFu},  // exactly slot 1
        {1.0f, -135, 135, 45, 0x0000FFFFu},      // exactly slot 2
    };
    for (const Case& k : cases) {
        ShapeRecorder c;
        circ.drawScaled(&c, OX_Rect{0, 0, 100, 100}, k.value);
        const auto arcs = c.of("fillArc");
        ASSERT_EQ(arcs.size(), 1u) << k.value;
        EXPECT_FLOAT_EQ(arcs[0].a, k.start) << k.value;
        EXPECT_FLOAT_EQ(arcs[0].b, k.end) << k.value;
        EXPECT_FLOAT_EQ(arcs[0].rect.w, k.inner) << k.value;
        EXPECT_EQ(arcs[0].rgba, k.colour) << k.value;
        // The pip at the end angle, from the inner to the outer radius.
        const auto pip = c.of("drawLine");
        ASSERT_EQ(pip.size(), 1u);
        EXPECT_NEAR(angleOf(pip[0].points[1], vec2{50, 50}), k.end, 1e-3f);
        EXPECT_EQ(pip[0].rgba, 0xFFFFFF80u);
    }

    // A negative span is passed in ascending order.
    circ.angleMax = -100;
    ShapeRecorder c;
    circ.drawScaled(&c, OX_Rect{0, 0, 100, 100}, 1.0f);
    EXPECT_FLOAT_EQ(c.of("fillArc")[0].a, -235.0f);
    EXPECT_FLOAT_EQ(c.of("fillArc")[0].b, -135.0f);

    // Empty slots: the other one alone; both empty: opaque black.
    circ.setColour(1, nullptr);
    circ.setColour(2, nullptr);
    c.calls.clear();
    circ.drawShape(&c, OX_Rect{0, 0, 100, 100}, nullptr, nullptr, 0.75f, 0, 0.5f);
    EXPECT_EQ(c.of("fillArc")[0].rgba, 0x000000FFu);
    c.calls.clear();
    circ.drawShape(&c, OX_Rect{0, 0, 100, 100}, nullptr, nullptr, 0.25f, 0, 0.5f);
    EXPECT_EQ(c.of("fillArc")[0].rgba, 0xFF00007Fu);
    c.calls.clear();
    circ.drawShape(&c, OX_Rect{0, 0, 100, 100}, nullptr, nullptr, 0.25f, 0, 0.0f);
    EXPECT_TRUE(c.calls.empty());
}

TEST(OX_ShapeCirc, CapsuleStyleAndScriptLines) {
    OX_ViewMan vm;
    OX_ShapeCirc circ(&vm, 0);
    circ.setName("dial");
    OX_Colour outer(nullptr, "o", 0x3080FFFFu);
    circ.setColour(0, &outer);
    circ.shapeOption = OX_ShapeCirc::kCapsule;
    char name[32] = "unchanged";
    circ.colourName(1, name, sizeof name);
    EXPECT_STREQ(name, "Inner");
    circ.colourName(4, name, sizeof name);
    EXPECT_STREQ(name, "Inner");
    circ.shapeOption = 3;
    circ.colourName(2, name, sizeof name);
    EXPECT_STREQ(name, "Colour 2");
    circ.shapeOption = OX_ShapeCirc::kCapsule;

    // At value 0 the capsule is a round dot of diameter d at the start angle:
    // r1 0.3 x 100, r2 0.5 x 100 -> mid 40, d 20.
    circ.innerMin = 0.3f;
    circ.outerMin = 0.5f;
    ShapeRecorder c;
    circ.drawShape(&c, OX_Rect{0, 0, 100, 100}, nullptr, nullptr, 0.0f, 0, 0.0f);  // alpha is not used
    const auto outlines = c.of("fillOutline");
    ASSERT_EQ(outlines.size(), 1u);
    const vec2 dot{50.0f + 40.0f * std::sin(-135.0f * 0.017453292f), 50.0f - 40.0f * std::cos(-135.0f * 0.017453292f)};
    for (size_t i = 0; i < outlines[0].points.size(); i += 4)
        EXPECT_NEAR(std::hypot(outlines[0].points[i].x - dot.x, outlines[0].points[i].y - dot.y), 10.0f, 1e-3f);
    EXPECT_EQ(outlines[0].points.back(), outlines[0].points.front());  // closed exactly
    EXPECT_GT(c.getPixels()[static_cast<int>(dot.y) * 100 + static_cast<int>(dot.x)].a, 200);

    // The Max parameters go to the descriptor lines when they differ; the
    // eight angle and radius lines are always written and read back by id.
    circ.rotateMax = -90;
    const std::string text = writtenBlock(circ);
    EXPECT_NE(text.find("name='Rotate Max' id='0' value='-90.00'"), std::string::npos);
    EXPECT_NE(text.find("name='Shape Option' id='0' value='1'"), std::string::npos);
    EXPECT_NE(text.find("\nGR_PROPERTY graphic='dial' name='angles' id='2' value='-90.00'\nGR_PROPERTY graphic='dial' "
                        "name='angles' id='3' value='270.00'\nGR_PROPERTY graphic='dial' name='radius' id='0' "
                        "value='0.30'"),
              std::string::npos)
        << text;
    circ.setProperty("radius", 3, "0.9");
    circ.setProperty("radius", 4, "0.1");  // no such id
    circ.setProperty("angles", 1, "x");
    EXPECT_FLOAT_EQ(circ.outerMax, 0.9f);
    EXPECT_FLOAT_EQ(circ.innerMin, 0.3f);
    EXPECT_EQ(circ.angleMin, 0.0f);
}

// A segment that starts at a fixed angle draws a span of itself: the band
// between its ends at the two values, in the colour and radii of the second
// (a bipolar knob's arc from its zero). Equal values draw nothing; a
// segment whose start turns with the value has no span to draw.
TEST(OX_ShapeCirc, SpansOfAFixedStartSegment) {
    OX_ViewMan vm;
    OX_ShapeCirc circ(&vm, 0);
    OX_Colour low(nullptr, "l", 0xFF0000FFu), mid(nullptr, "m", 0x00FF00FFu), high(nullptr, "h", 0x0000FFFFu);
    circ.setColour(0, &low);
    circ.setColour(1, &mid);
    circ.setColour(2, &high);
    circ.setColour(3, nullptr);
    // The product's value arc: from seven o'clock, 0.5 to 300 degrees long.
    circ.rotateMin = circ.rotateMax = -150;
    circ.angleMin = 0.5f;
    circ.angleMax = 300;
    const auto end = [](float v) { return -150 + 0.5f + 299.5f * v; };
    const struct {
        float from, to;
        uint32_t colour;
    } cases[] = {{0.5f, 0.75f, 0x007F7FFFu}, {0.5f, 0.0f, 0xFF0000FFu}, {0.5f, 1.0f, 0x0000FFFFu}};
    for (const auto& k : cases) {
        ShapeRecorder c;
        ASSERT_TRUE(circ.drawSpan(&c, OX_Rect{0, 0, 100, 100}, k.from, k.to));
        const auto arcs = c.of("fillArc");
        ASSERT_EQ(arcs.size(), 1u);
        EXPECT_FLOAT_EQ(arcs[0].a, std::min(end(k.from), end(k.to))) << k.to;
        EXPECT_FLOAT_EQ(arcs[0].b, std::max(end(k.from), end(k.to))) << k.to;
        EXPECT_EQ(arcs[0].rgba, k.colour) << k.to;
    }
    ShapeRecorder none;
    EXPECT_TRUE(circ.drawSpan(&none, OX_Rect{0, 0, 100, 100}, 0.5f, 0.5f));
    EXPECT_TRUE(none.calls.empty()) << "at the zero nothing is drawn";

    // The capsule style grows from its start angle too (its outer and its
    // inner band).
    circ.shapeOption = OX_ShapeCirc::kCapsule;
    ShapeRecorder capsule;
    EXPECT_TRUE(circ.drawSpan(&capsule, OX_Rect{0, 0, 100, 100}, 0.5f, 0.75f));
    EXPECT_EQ(capsule.of("fillOutline").size(), 2u);

    circ.shapeOption = OX_ShapeCirc::kRing;
    circ.rotateMax = -90;
    ShapeRecorder turning;
    EXPECT_FALSE(circ.drawSpan(&turning, OX_Rect{0, 0, 100, 100}, 0.5f, 0.75f));
    EXPECT_TRUE(turning.calls.empty());
}

TEST(OX_ShapeTickRing, TicksSubdivisionsAndHostileCounts) {
    OX_ViewMan vm;
    OX_ShapeTickRing ring(&vm, 0);
    OX_Colour grey(nullptr, "g", 0x808080FFu);
    ring.setColour(0, &grey);
    const vec2 centre{50, 50};

    ShapeRecorder c;
    ring.drawScaled(&c, OX_Rect{0, 0, 100, 100}, 0);
    auto bars = c.of("fillPolygon");
    ASSERT_EQ(bars.size(), 5u);
    const float expected[] = {-150, -75, 0, 75, 150};
    for (size_t i = 0; i < bars.size(); ++i) {
        ASSERT_EQ(bars[i].points.size(), 4u);
        const vec2 tip = (bars[i].points[2] + bars[i].points[3]) * 0.5f;
        EXPECT_NEAR(angleOf(tip, centre), expected[i], 1e-3f);
        EXPECT_NEAR(std::hypot(tip.x - 50, tip.y - 50), 35.0f, 1e-3f);
    }

    // One subdivision: 9 ticks, the odd ones shorter and thinner.
    ring.numDivs = 1;
    ring.divLen = 80;
    ring.divWidth = 50;
    c.calls.clear();
    ring.drawScaled(&c, OX_Rect{0, 0, 100, 100}, 0);
    bars = c.of("fillPolygon");
    ASSERT_EQ(bars.size(), 9u);
    const auto width = [](const ShapeRecorder::Call& k) {
        return std::hypot(k.points[0].x - k.points[1].x, k.points[0].y - k.points[1].y);
    };
    EXPECT_NEAR(width(bars[0]), 1.0f, 1e-4f);
    EXPECT_NEAR(width(bars[1]), 0.5f, 1e-4f);

    // Dots: radius = outer radius, 5 points at the least.
    ring.shape = 1;
    ring.outerRadius = 1;
    ring.numDivs = 0;
    c.calls.clear();
    ring.drawScaled(&c, OX_Rect{0, 0, 20, 20}, 0);
    bars = c.of("fillPolygon");
    ASSERT_EQ(bars.size(), 5u);
    EXPECT_EQ(bars[0].points.size(), 5u);
    ring.shape = 2;  // no such kind: computed, not drawn
    c.calls.clear();
    ring.drawScaled(&c, OX_Rect{0, 0, 20, 20}, 0);
    EXPECT_TRUE(c.of("fillPolygon").empty());

    // Counts from a script are kept within their ranges, at reading and when
    // drawing: a billion ticks or -1 subdivisions draw at most 100 / none.
    ring.shape = 0;
    ring.setProperty("numTicks", 0, "1000000000");
    ring.setProperty("numDivs", 0, "-1");
    EXPECT_EQ(ring.numTicks, 100.0f);
    EXPECT_EQ(ring.numDivs, 0.0f);
    ring.numTicks = 1e9f;
    ring.numDivs = -1;
    c.calls.clear();
    ring.drawScaled(&c, OX_Rect{0, 0, 100, 100}, 0);
    EXPECT_EQ(c.of("fillPolygon").size(), 100u);
    ring.numTicks = NAN;
    c.calls.clear();
    ring.drawScaled(&c, OX_Rect{0, 0, 100, 100}, 0);
    EXPECT_EQ(c.of("fillPolygon").size(), 2u);
}

TEST(OX_ShapeTickRing, DeclaredDefaultsMatchTheFreshRing) {
    OX_ViewMan vm;
    OX_ShapeTickRing ring(&vm, 0);
    ring.setName("ticks");
    EXPECT_EQ(writtenBlock(ring).find("name='div"), std::string::npos);
    ring.divWidth = 90;
    ring.divLen = 50;
    const std::string text = writtenBlock(ring);
    EXPECT_NE(text.find("name='divWidth' id='0' value='90.00'"), std::string::npos);
    EXPECT_NE(text.find("name='divLen' id='0' value='50.00'"), std::string::npos);
    OX_ShapeTickRing back(&vm, 0);
    back.setProperty("divWidth", 0, "90.00");
    back.setProperty("divLen", 0, "50.00");
    EXPECT_EQ(back.divWidth, 90.0f);
    EXPECT_EQ(back.divLen, 50.0f);
}

TEST(OX_ShapeRotateTri, PointsWithTheValue) {
    OX_ViewMan vm;
    OX_ShapeRotateTri tri(&vm, 0);
    EXPECT_EQ(std::string(tri.getName()).rfind("Shape ", 0), 0u);
    EXPECT_EQ(tri.parameterCount(), 5);
    vec2 p[4];
    ASSERT_EQ(tri.getOutline(p, OX_Rect{0, 0, 100, 80}, 4, 0.5f, 0), 3);
    // Straight up, the tip 70 % of half the width above the centre; the
    // pointer 20 % of half the width long with a 60 degree tip.
    EXPECT_NEAR(p[1].x, 50.0f, 1e-4f);
    EXPECT_NEAR(p[1].y, 40.0f - 35.0f, 1e-4f);
    EXPECT_NEAR(p[0].y, p[2].y, 1e-4f);
    EXPECT_NEAR(p[0].y - p[1].y, 10.0f * std::cos(0.5235988f), 1e-4f);
    EXPECT_NEAR(p[0].x + p[2].x, 100.0f, 1e-4f);
    tri.getOutline(p, OX_Rect{0, 0, 100, 80}, 4, 0.0f, 0);
    EXPECT_NEAR(angleOf(p[1], vec2{50, 40}), -150.0f, 1e-3f);

    ShapeRecorder c;
    tri.drawScaled(&c, OX_Rect{0, 0, 100, 80}, 0.5f);
    EXPECT_TRUE(c.of("fillPolygon").empty());  // no colour: nothing visible
    OX_Colour white(nullptr, "w", 0xFFFFFFFFu);
    tri.drawShape(&c, OX_Rect{0, 0, 100, 80}, &white, nullptr, 0.5f, 0, 1.0f);
    EXPECT_EQ(c.of("fillPolygon").size(), 1u);
}
