#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "OX_View/graphics/OX_ShapeHexaRect.h"

namespace {

void expectPoints(const std::vector<vec2>& got, const std::vector<vec2>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 0.01f) << i;
        EXPECT_NEAR(got[i].y, want[i].y, 0.01f) << i;
    }
}

}  // namespace

TEST(ShapeHexaRect, HexagonOctagonAndPlainRectangle) {
    std::vector<vec2> p;
    EXPECT_EQ(OX_ShapeHexaRect::buildPath(p, OX_Rect{0, 0, 102, 42}, 20), 6);
    expectPoints(p, {{21, 1}, {9.45f, 21}, {21, 41}, {81, 41}, {92.55f, 21}, {81, 1}});

    p.clear();
    EXPECT_EQ(OX_ShapeHexaRect::buildPath(p, OX_Rect{0, 0, 102, 42}, 5), 8);
    expectPoints(p, {{1, 9.66f}, {1, 32.34f}, {6, 41}, {96, 41}, {101, 32.34f}, {101, 9.66f}, {96, 1}, {6, 1}});

    // At 50 % the top and bottom shrink to points: a diamond of six points.
    p.clear();
    EXPECT_EQ(OX_ShapeHexaRect::buildPath(p, OX_Rect{0, 0, 102, 42}, 50), 6);
    EXPECT_EQ(p[0], p[5]);
    EXPECT_EQ(p[2], p[3]);

    p.assign(1, vec2{7, 7});
    for (float percentage : {0.0f, -5.0f, NAN}) EXPECT_EQ(OX_ShapeHexaRect::buildPath(p, OX_Rect{0, 0, 10, 10}, percentage), 0);
    EXPECT_EQ(p.size(), 1u);  // nothing appended, nothing touched

    appendRectPath(p, OX_Rect{10, 20, 30, 40});
    expectPoints(p, {{7, 7}, {10, 60}, {40, 60}, {40, 20}, {10, 20}});
}
