#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewStatusInfo.h"
#include "ShapeTestKit.h"
#include "OX_View/graphics/OX_RoundRect.h"

namespace {


struct Colours {
    OX_ViewMan vm;
    OX_Colour* add(const char* name, uint32_t rgba) {
        auto* c = new OX_Colour(&vm, name, rgba);
        vm.addColour(c);
        return c;
    }
};

}  // namespace

TEST(RoundRectPolygon, PointsPerCornerFollowTheRadius) {
    vec2 p[OX_RoundRect::kMaxPolygonPoints];
    const OX_Rect b{10, 20, 200, 100};
    struct Case {
        float radius;
        int32_t count;
    } cases[] = {{1.9f, 4}, {2.0f, 8}, {10.5f, 40}, {63.0f, 252}, {100.0f, 252}, {NAN, 4}};
    for (const Case& c : cases) EXPECT_EQ(roundRectPolygon(p, b, c.radius), c.count) << c.radius;
    // Plain corners: (x, y), (x, y + h), (x + w, y + h), (x + w, y).
    roundRectPolygon(p, b, 1.0f);
    EXPECT_EQ(p[1], (vec2{10, 120}));
    EXPECT_EQ(p[3], (vec2{210, 20}));
    // Radius 2: each corner runs from one edge to the next, clockwise.
    roundRectPolygon(p, b, 2.0f);
    EXPECT_EQ(p[0], (vec2{10, 22}));
    EXPECT_NEAR(p[1].x, 12.0f, 1e-5f);
    EXPECT_NEAR(p[1].y, 20.0f, 1e-5f);
    EXPECT_NEAR(p[2].x, 208.0f, 1e-5f);
    EXPECT_NEAR(p[7].x, 10.0f, 1e-5f);
    EXPECT_NEAR(p[7].y, 118.0f, 1e-5f);
}

TEST(OX_RoundRect, DrawingClampsSizesToTheBounds) {
    Colours k;
    OX_RoundRect r(&k.vm, 0);
    EXPECT_EQ(std::string(r.getName()).rfind("Rounded Rect ", 0), 0u);
    r.setColour(0, k.add("fill", 0x204080FFu));
    r.setColour(1, k.add("line", 0xFFFFFFFFu));

    // 20 px high, radius 0.3 (30 px): corners of 10 px; border 0 strokes
    // with width 0 around the full bounds.
    r.border = 0;
    r.radius = 0.3f;
    ShapeRecorder c;
    r.drawScaled(&c, OX_Rect{0, 0, 80, 20}, 0);
    auto fills = c.of("fillPolygon");
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_EQ(fills[0].points.size(), 40u);
    EXPECT_EQ(fills[0].points[0], (vec2{0, 10}));
    EXPECT_NEAR(fills[0].points[9].x, 10.0f, 1e-4f);
    EXPECT_NEAR(fills[0].points[9].y, 0.0f, 1e-4f);
    ASSERT_EQ(c.of("strokePath").size(), 1u);
    EXPECT_EQ(c.of("strokePath")[0].width, 0.0f);
    EXPECT_EQ(c.calls[0].kind, "fillPolygon");  // the fill first

    // A radius below 0.01 draws through the rectangle operations, the fill
    // inside the border and the outline centred on the half inset.
    r.border = 0.2f;  // 5 px
    r.radius = 0.005f;
    c.calls.clear();
    r.drawScaled(&c, OX_Rect{10, 10, 50, 30}, 0);
    ASSERT_EQ(c.of("fillRect").size(), 1u);
    const OX_Rect inner = c.of("fillRect")[0].rect;
    EXPECT_EQ(inner.x, 15.0f);
    EXPECT_EQ(inner.w, 40.0f);
    const auto strokes = c.of("strokeRect");
    ASSERT_EQ(strokes.size(), 1u);
    EXPECT_EQ(strokes[0].rect.x, 12.5f);
    EXPECT_EQ(strokes[0].rect.h, 25.0f);
    EXPECT_EQ(strokes[0].width, 5.0f);

    // Colour overrides replace the slots for the call; alpha 0 draws nothing.
    OX_Colour red(nullptr, "red", 0xFF0000FFu);
    c.calls.clear();
    r.drawShape(&c, OX_Rect{0, 0, 50, 30}, &red, nullptr, 0, 0, 1.0f);
    EXPECT_EQ(c.calls.at(0).rgba, 0xFF0000FFu);
    c.calls.clear();
    r.drawShape(&c, OX_Rect{0, 0, 50, 30}, &red, nullptr, 0, 0, 0.0f);
    EXPECT_TRUE(c.calls.empty());
}

TEST(OX_RoundRect, EditingScriptLinesAndHostileValues) {
    Colours k;
    OX_RoundRect r(&k.vm, 0);
    r.setName("rr");
    EXPECT_EQ(r.parameterCount(), 2);
    EXPECT_STREQ(r.parameterName(1), "radius");
    EXPECT_STREQ(r.parameterName(2), "huh?");
    EXPECT_EQ(r.findParameter("border"), 0);

    r.editParameter(0, 5);
    EXPECT_NEAR(r.border, 0.15f, 1e-6f);
    EXPECT_EQ(k.vm.getStatusInfo(1)->getLabel(), "RRParam");
    EXPECT_EQ(k.vm.getStatusInfo(1)->getText(), "border: 0.15");
    EXPECT_EQ(k.vm.getStatusInfo(1)->owner, &r);
    for (int i = 0; i < 30; ++i) r.editParameter(0, 5);
    EXPECT_EQ(r.border, 1.0f);
    r.editParameter(1, -50);
    EXPECT_EQ(r.radius, 0.0f);

    // Always written, after the colour lines; read back by name.
    k.add("bg", 0x101010FFu);
    r.setProperty("colour", 0, "bg");
    const std::string text = writtenBlock(r);
    const size_t colour = text.find("name='colour' id='0' value='bg'");
    const size_t border = text.find("\nGR_PROPERTY graphic='rr' name='border' id='0' value='1.00'");
    const size_t radius = text.find("\nGR_PROPERTY graphic='rr' name='radius' id='0' value='0.00'");
    ASSERT_NE(colour, std::string::npos);
    EXPECT_LT(colour, border);
    EXPECT_LT(border, radius);
    EXPECT_NE(radius, std::string::npos);

    // Not a number reads 0; non-finite is refused; out of range is clamped.
    struct Case {
        const char* text;
        float expected;
    } cases[] = {{"0.25", 0.25f}, {"abc", 0}, {"nan", 0}, {"inf", 0}, {"1e30", 1}, {"-3", 0}};
    for (const Case& c : cases) {
        r.setProperty("radius", 0, c.text);
        EXPECT_EQ(r.radius, c.expected) << c.text;
    }
}

TEST(OX_ColourSwatch, CheckerboardUnderTheColour) {
    OX_ColourSwatch s;
    EXPECT_STREQ(s.getTypeName(), "colour swatch");
    EXPECT_NEAR(s.border, 0.04f, 1e-7f);
    EXPECT_NEAR(s.radius, 0.02f, 1e-7f);
    OX_Colour outline(nullptr, "o", 0x808080FFu);
    s.setColour(1, &outline);
    // Without a colour in slot 0 only the outline is drawn.
    ShapeRecorder c;
    s.drawScaled(&c, OX_Rect{0, 0, 100, 50}, 0);
    EXPECT_TRUE(c.of("fillRect").empty());
    ASSERT_EQ(c.of("strokeRect").size(), 1u);
    // 70 % of the smaller side (the height), 5 % from the top, centred.
    EXPECT_EQ(c.of("strokeRect")[0].rect.x, 32.5f + 0.5f);

    OX_Colour translucent(nullptr, "t", 0xFF000080u);
    s.setColour(0, &translucent);
    c.calls.clear();
    s.drawScaled(&c, OX_Rect{0, 0, 100, 50}, 0);
    const auto fills = c.of("fillRect");
    ASSERT_EQ(fills.size(), 4u);
    EXPECT_EQ(fills[0].rgba, 0xFFFFFFFFu);
    EXPECT_EQ(fills[1].rgba, 0x000000FFu);
    EXPECT_EQ(fills[2].rgba, 0x000000FFu);
    EXPECT_EQ(fills[3].rgba, 0xFF000080u);
    EXPECT_EQ(fills[1].rect.w, fills[0].rect.w / 2);
}

TEST(OX_CaptionRect, BandBodyAndTwoColourOutline) {
    Colours k;
    OX_CaptionRect r(&k.vm, 0);
    EXPECT_EQ(std::string(r.getName()).rfind("Captioned Rect ", 0), 0u);
    OX_Colour* body = k.add("body", 0x202020FFu);
    OX_Colour* band = k.add("band", 0x4060A0FFu);
    OX_Colour* upper = k.add("upper", 0xFFFFFFFFu);
    OX_Colour* lower = k.add("lower", 0x000000FFu);
    r.setColour(0, body);
    r.setColour(1, band);
    r.setColour(3, lower);

    // Caption 100 in 40 px with square corners: the band covers all, no body;
    // slot 2 empty: no outline even with slot 3.
    r.radius = 0;
    r.caption = 100;
    ShapeRecorder c;
    r.drawScaled(&c, OX_Rect{0, 0, 80, 40}, 0);
    ASSERT_EQ(c.of("fillRect").size(), 1u);
    EXPECT_EQ(c.of("fillRect")[0].rgba, 0x4060A0FFu);
    EXPECT_TRUE(c.of("strokePath").empty());
    EXPECT_TRUE(c.of("strokeRect").empty());

    // Rounded: band polygon then body polygon, split limited to h - r'.
    r.setColour(2, upper);
    r.radius = 0.1f;  // 10 px
    r.border = 0.08f;  // 2 px: r' = 9
    c.calls.clear();
    r.drawScaled(&c, OX_Rect{0, 0, 80, 40}, 0);
    const auto fills = c.of("fillPolygon");
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0].rgba, 0x4060A0FFu);
    EXPECT_EQ(fills[1].rgba, 0x202020FFu);
    EXPECT_EQ(fills[0].points.size(), 20u);  // two arcs of 9 points and the split line
    EXPECT_FLOAT_EQ(fills[0].points.back().y, 1.0f + 9.0f + 31.0f);
    const auto strokes = c.of("strokePath");
    ASSERT_EQ(strokes.size(), 2u);
    EXPECT_EQ(strokes[0].rgba, 0xFFFFFFFFu);
    EXPECT_EQ(strokes[1].rgba, 0x000000FFu);
    EXPECT_EQ(strokes[0].points.size(), 19u);
    EXPECT_FALSE(strokes[0].closed);
    EXPECT_EQ(strokes[0].points.back(), strokes[1].points.front());
    EXPECT_EQ(strokes[1].points.back(), strokes[0].points.front());

    // A radius whose inset is below 2 px uses the square-corner drawing, not
    // the arc indices of a 4-point polygon.
    r.radius = 0.02f;  // rr 2, r' = 1
    r.caption = 12;
    c.calls.clear();
    r.drawScaled(&c, OX_Rect{0, 0, 80, 40}, 0);
    EXPECT_TRUE(c.of("fillPolygon").empty());
    EXPECT_EQ(c.of("fillRect").size(), 2u);
    ASSERT_EQ(c.of("strokePath").size(), 2u);
    EXPECT_EQ(c.of("strokePath")[0].points.size(), 3u);

    // Editing the caption: whole pixels within 5..100.
    r.caption = 12;
    r.editParameter(2, -20);
    EXPECT_EQ(r.caption, 5.0f);
    EXPECT_EQ(k.vm.getStatusInfo(1)->getText(), "caption: 5.00");
    r.setName("cr");
    EXPECT_NE(writtenBlock(r).find("\nGR_PROPERTY graphic='cr' name='caption' id='0' value='5.00'"), std::string::npos);
    r.setProperty("caption", 0, "x");
    EXPECT_EQ(r.caption, 0.0f);
}
