// The natural cubic spline and its unit-step resampling: the values at the
// knots and between them, extrapolation at both ends, repeated x values and
// the short inputs that give nothing.
#include <gtest/gtest.h>

#include <cmath>

#include "OX_View/Controls/eq/CubicSpline.h"

namespace {

using Points = std::vector<vecT<float>>;

void expectPoints(const Points& actual, const Points& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_FLOAT_EQ(actual[i].x, expected[i].x) << "point " << i;
        EXPECT_FLOAT_EQ(actual[i].y, expected[i].y) << "point " << i;
    }
}

TEST(CubicSpline, ResamplesAHumpAtWholeUnits) {
    CubicSpline spline;
    Points out{{9, 9}};
    CubicSpline::resampleUnitSteps(spline, {{0, 0}, {2, 2}, {4, 0}}, out);
    expectPoints(out, {{0, 0}, {0, 0}, {1, 1.375f}, {2, 2}, {3, 1.375f}, {4, 0}});
    // Natural ends: no curvature at the first knot or past the last piece.
    ASSERT_EQ(spline.pieces().size(), 2u);
    EXPECT_FLOAT_EQ(spline.pieces()[0].c, 0);
    EXPECT_FLOAT_EQ(spline.pieces()[0].b, 1.5f);
    EXPECT_FLOAT_EQ(spline.pieces()[1].c, -0.75f);
}

TEST(CubicSpline, FractionalStartSamplesLeftOfTheFirstKnot) {
    CubicSpline spline;
    Points out;
    const Points in{{0.5f, 1}, {2, 3}, {3.5f, 0}, {6, 2}};
    CubicSpline::resampleUnitSteps(spline, in, out);
    ASSERT_EQ(out.size(), 8u);  // first, 0..5, last
    expectPoints({out.front()}, {in.front()});
    EXPECT_FLOAT_EQ(out[1].x, 0);
    // Left of x0 the first piece is extended.
    const CubicSpline::Piece& p = spline.pieces()[0];
    const float u = -0.5f;
    EXPECT_FLOAT_EQ(out[1].y, p.a + p.b * u + p.c * u * u + p.d * u * u * u);
    // A whole-number last x: the last sample is one unit before it.
    EXPECT_FLOAT_EQ(out[out.size() - 2].x, 5);
    expectPoints({out.back()}, {in.back()});
    // Right of the last knot the last piece goes on.
    const CubicSpline::Piece& q = spline.pieces().back();
    EXPECT_FLOAT_EQ(spline.evaluate(7), q.a + q.b * 3.5f + q.c * 12.25f + q.d * 42.875f);
    for (const auto& point : in) EXPECT_NEAR(spline.evaluate(point.x), point.y, 1e-5f);
}

TEST(CubicSpline, ShortInputsAndRepeatedKnots) {
    CubicSpline spline;
    Points out{{1, 1}};
    CubicSpline::resampleUnitSteps(spline, {{0, 0}, {4, 4}}, out);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(spline.pieces().empty());
    EXPECT_EQ(spline.evaluate(3), 0);

    // Two knots at the same x: the zero-length guards keep every value finite.
    CubicSpline repeated;
    CubicSpline::resampleUnitSteps(repeated, {{0, 0}, {2, 1}, {2, 3}, {4, 0}}, out);
    ASSERT_EQ(out.size(), 6u);
    for (const auto& point : out) EXPECT_TRUE(std::isfinite(point.y));
}

}  // namespace
