/*
 * Checks the bevelled rectangle twice: as a path appended to a vector and as a shape that outlines
 * and fills itself. Both use slopes that move sideways by 0.57735 of their height. If the tips fit
 * inside the rectangle the result has six points, otherwise the sides cut the slopes and it has
 * eight.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_ShapeHexaRect.h"

namespace {

// The size is asserted first so that the loop cannot read past the shorter vector.
void expectHexaRectPoints(const std::vector<vec2>& got, const std::vector<vec2>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 0.01f) << i;
        EXPECT_NEAR(got[i].y, want[i].y, 0.01f) << i;
    }
}

}  // namespace

TEST(ShapeHexaRect, HexagonOctagonAndPlainRectangle) {
    std::vector<vec2> p;
    // The path lies 1 inside the rectangle, leaving 100 x 40. 20 % puts the corners at x = 21, and
    // the tip at 21 - 20 * 0.57735 = 9.45.
    EXPECT_EQ(OX_ShapeHexaRect::buildPath(p, OX_Rect{0, 0, 102, 42}, 20), 6);
    expectHexaRectPoints(p, {{21, 1}, {9.45f, 21}, {21, 41}, {81, 41}, {92.55f, 21}, {81, 1}});

    p.clear();
    // Here the tip would be at 6 - 11.55, left of the side at 1, so the slope ends on the side
    // after 5 / 0.57735 = 8.66.
    EXPECT_EQ(OX_ShapeHexaRect::buildPath(p, OX_Rect{0, 0, 102, 42}, 5), 8);
    expectHexaRectPoints(p, {{1, 9.66f}, {1, 32.34f}, {6, 41}, {96, 41}, {101, 32.34f}, {101, 9.66f}, {96, 1}, {6, 1}});

    // At 50 % the top and bottom shrink to points: a diamond of six points.
    p.clear();
    EXPECT_EQ(OX_ShapeHexaRect::buildPath(p, OX_Rect{0, 0, 102, 42}, 50), 6);
    EXPECT_EQ(p[0], p[5]);
    EXPECT_EQ(p[2], p[3]);

    p.assign(1, vec2{7, 7});
    for (float percentage : {0.0f, -5.0f, NAN}) EXPECT_EQ(OX_ShapeHexaRect::buildPath(p, OX_Rect{0, 0, 10, 10}, percentage), 0);
    EXPECT_EQ(p.size(), 1u);  // nothing appended, nothing touched

    appendRectPath(p, OX_Rect{10, 20, 30, 40});
    expectHexaRectPoints(p, {{7, 7}, {10, 60}, {40, 60}, {40, 20}, {10, 20}});
}

TEST(ShapeHexaRect, TheShapeFillsItsBevelledOutline) {
    OX_ShapeHexaRect shape(nullptr, 0);
    EXPECT_STREQ(shape.getTypeName(), "hexarect");
    EXPECT_EQ(shape.parameterCount(), 1);
    EXPECT_STREQ(shape.parameterName(0), "hexOut");
    vec2 p[10];
    // hexOut 0: the slopes leave through the sides, 8 points and the first
    // once more after them.
    ASSERT_EQ(shape.getOutline(p, OX_Rect{0, 0, 100, 20}, 10, 0, 0), 8);
    // The buffer needs room for this extra point beyond the returned count.
    EXPECT_EQ(p[8], p[0]);
    EXPECT_EQ(p[2].x, 100.0f);
    EXPECT_EQ(p[6].x, 0.0f);
    // hexOut 50 in 100 x 20: the tips lie inside, 6 points.
    shape.hexOut = 50;
    ASSERT_EQ(shape.getOutline(p, OX_Rect{0, 0, 100, 20}, 10, 0, 0), 6);
    EXPECT_NEAR(p[5].x, 50.0f - 10.0f * 0.57735f, 1e-3f);
    EXPECT_EQ(p[6], p[0]);
    EXPECT_EQ(shape.getOutline(p, OX_Rect{0, 0, 100, 20}, 7, 0, 0), 0);  // too little room

    OX_SoftwareContext c;
    c.setSurfaceSize(100, 20);
    shape.drawScaled(&c, OX_Rect{0, 0, 100, 20}, 0);
    EXPECT_EQ(c.getPixels()[10 * 100 + 50].a, 0);  // no colour: nothing
    OX_Colour red(nullptr, "red", 0xFF0000FFu);
    shape.drawShape(&c, OX_Rect{0, 0, 100, 20}, &red, nullptr, 0, 0, 1.0f);
    // hexOut is still 50, so the filled part spans about x = 44 to 56 at row 10.
    EXPECT_EQ(c.getPixels()[10 * 100 + 50].r, 255);
    EXPECT_EQ(c.getPixels()[1 * 100 + 2].a, 0);  // outside the bevel
}
