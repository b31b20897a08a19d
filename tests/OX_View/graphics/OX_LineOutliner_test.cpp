#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "OX_View/graphics/OX_LineOutliner.h"
#include "OrvexFrame/files/OX_PathGeometry.h"
#include "OrvexFrame/std/LogCapture.h"

namespace {

const vec2 kOutlineBreak = kPathSeparator;

std::vector<vec2> outline(const std::vector<vec2>& path, bool closed, float width, int cap = 0, int join = 0,
                          float limit = 3.0f) {
    OX_LineOutliner o(cap, join, limit);
    std::vector<vec2> out;
    o.outlinePath(path.data(), static_cast<int32_t>(path.size()), out, closed, width);
    return out;
}

void expectPoints(const std::vector<vec2>& got, const std::vector<vec2>& want, float tolerance = 1e-5f) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, tolerance) << i;
        EXPECT_NEAR(got[i].y, want[i].y, tolerance) << i;
    }
}

int separators(const std::vector<vec2>& path) {
    int n = 0;
    for (const vec2& p : path) n += isPathSeparator(p);
    return n;
}

}  // namespace

TEST(LineOutliner, ButtCapsOfATwoPointLine) {
    expectPoints(outline({{0, 0}, {10, 0}}, false, 2), {{0, -1}, {0, 1}, {10, 1}, {10, -1}});
    // Square caps reach half the width beyond both ends.
    expectPoints(outline({{0, 0}, {10, 0}}, false, 2, 1), {{-1, -1}, {-1, 1}, {11, 1}, {11, -1}});
    // Round caps are half circles.
    const std::vector<vec2> round = outline({{0, 0}, {10, 0}}, false, 8, 2);
    EXPECT_EQ(round.size(), 2u * (2 + 6));  // k = 2 * 4 - 1 = 7 steps: a, 6 points, b at each end
    for (const vec2& p : round) {
        const float dx = p.x < 0 ? p.x : (p.x > 10 ? p.x - 10 : 0);
        EXPECT_LE(std::sqrt(dx * dx + p.y * p.y), 4.0001f);
    }
}

TEST(LineOutliner, SubPathsAndSeparators) {
    const std::vector<vec2> out =
        outline({kOutlineBreak, {0, 0}, {10, 0}, kOutlineBreak, kOutlineBreak, {0, 5}, {10, 5}, kOutlineBreak}, false, 2);
    EXPECT_EQ(out.size(), 9u);
    EXPECT_EQ(separators(out), 1);
    EXPECT_TRUE(isPathSeparator(out[4]));
    EXPECT_FALSE(isPathSeparator(out.front()));
    EXPECT_FALSE(isPathSeparator(out.back()));

    velorin::test::StderrPieces log;
    EXPECT_TRUE(outline({{1, 1}}, false, 2).empty());
    EXPECT_TRUE(outline({{1, 1}, {1, 1}, {1, 1}}, false, 2).empty());
    const std::string text = log.text();
    EXPECT_NE(text.find("inNumPoints < 2"), std::string::npos);
    EXPECT_NE(text.find("empty line not being outlined"), std::string::npos);
}

TEST(LineOutliner, LeadingDuplicatePointsStillOutlineTheRest) {
    // Every segment is searched for the first with a length: the last one here.
    expectPoints(outline({{0, 0}, {0, 0}, {10, 0}}, false, 2), {{0, -1}, {0, 1}, {10, 1}, {10, -1}});
}

TEST(LineOutliner, ClosedSquareGivesTwoLoops) {
    const std::vector<vec2> square = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    const std::vector<vec2> out = outline(square, true, 2);
    ASSERT_EQ(out.size(), 9u);
    EXPECT_TRUE(isPathSeparator(out[4]));
    // The left loop lies inside (normal (-d.y, d.x) points into the square
    // for this direction), the right one outside.
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(std::fabs(out[i].x - 5), 4, 1e-5) << i;
        EXPECT_NEAR(std::fabs(out[5 + i].x - 5), 6, 1e-5) << i;
    }
    std::vector<vec2> repeated = square;
    repeated.push_back(square[0]);
    expectPoints(outline(repeated, true, 2), out);
}

TEST(LineOutliner, MiterLimitAndReversals) {
    // A right angle keeps its miter point (1.41 half widths, below 1.5).
    const std::vector<vec2> corner = outline({{0, 0}, {10, 0}, {10, 10}}, false, 2);
    EXPECT_EQ(corner.size(), 6u);  // cap 2 + miter 1 on each side
    // A 30 degree corner is cut: two points on each side.
    const float c = std::cos(0.5235988f * 5), s = std::sin(0.5235988f * 5);  // turn by 150 degrees
    const std::vector<vec2> sharp = outline({{0, 0}, {10, 0}, {10 + 10 * c, 10 * s}}, false, 2);
    EXPECT_EQ(sharp.size(), 8u);
    // left: start cap, X1, X2; right reversed: end cap, then the mirrored cut
    // points. All cut points lie near the corner, within the miter distance.
    for (size_t i : {2u, 3u, 6u, 7u}) {
        const float d = std::sqrt((sharp[i].x - 10) * (sharp[i].x - 10) + sharp[i].y * sharp[i].y);
        EXPECT_LT(d, 3.0f) << i;
    }
    // Running forward and straight back: square extensions of miterLimit / 2
    // half widths at the turning point on both sides.
    const std::vector<vec2> back = outline({{0, 0}, {10, 0}, {0, 0}}, false, 2);
    ASSERT_EQ(back.size(), 8u);
    float far = 0;
    for (const vec2& p : back) far = std::max(far, p.x);
    EXPECT_FLOAT_EQ(far, 11.5f);
    // Bevel and round joins.
    EXPECT_EQ(outline({{0, 0}, {10, 0}, {10, 10}}, false, 2, 0, 1).size(), 7u);
    EXPECT_GT(outline({{0, 0}, {20, 0}, {20, 20}}, false, 8, 0, 2).size(), 7u);
}
