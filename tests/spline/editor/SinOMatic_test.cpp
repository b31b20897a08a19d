// The sine shaper on small curves: the quarter-sine constants, stretches
// split at equal x steps, turning points, the loop case and blocks that
// must neither hang nor leave the point slots.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <vector>

#include "EditorKit.h"
#include "spline/editor/UNO_CurveCommands.h"
#include "spline/editor/UNO_SinOMatic.h"

namespace {

using editorkit::at;
using editorkit::curveOf;
using UnoSpline::Array;
using UnoSpline::PF_SELECTED;
namespace cmd = UNO_CurveCommands;

std::unique_ptr<Array> pointsAt(std::initializer_list<UnoSpline::Float2> xy) {
    auto a = std::make_unique<Array>();
    for (const auto& p : xy) a->insertPoint(at(p.x, p.y), -1);
    return a;
}

void selectAll(Array& a) {
    for (int32_t i = 0; i < a.numPoints; ++i) a.points[i].flags |= PF_SELECTED;
}

uint32_t floatBits(float f) { return std::bit_cast<uint32_t>(f); }

TEST(SinOMatic, StraightLineBecomesAQuarterSine) {
    auto a = pointsAt({{0, 0}, {1, 1}});
    selectAll(*a);
    cmd::applySinOMatic(*a);
    EXPECT_EQ(floatBits(a->points[0].OV.x), 0x3EBA0CFAu);
    EXPECT_EQ(a->points[0].OV.y, 0.0f);
    EXPECT_EQ(floatBits(a->points[1].IV.x), 0x3F22F983u);
    EXPECT_EQ(a->points[1].IV.y, 1.0f);
    EXPECT_EQ(a->points[0].XY, (UnoSpline::Float2{0, 0}));
    EXPECT_EQ(a->points[1].XY, (UnoSpline::Float2{1, 1}));
}

TEST(SinOMatic, InnerPointsMoveOntoTheArcAtEqualSteps) {
    auto a = pointsAt({{0, 0}, {0.3f, 0.9f}, {1, 1}});
    selectAll(*a);
    cmd::applySinOMatic(*a);
    ASSERT_EQ(a->numPoints, 3);
    EXPECT_NEAR(a->points[1].XY.x, 0.5f, 1e-3f);
    // The two segments together trace the single arc.
    const UnoSpline::BezierSegment arc{{0, 0}, cmd::kSineFirstControl, cmd::kSineSecondControl, {1, 1}};
    for (float x : {0.1f, 0.25f, 0.5f, 0.75f, 0.9f})
        EXPECT_NEAR(a->evaluate(false, x), UnoSpline::bezierValueAt(arc, x).y, 2e-3f) << x;
}

TEST(SinOMatic, ZigZagGivesOneArcPerSlope) {
    auto a = curveOf({0, 1, 0, 1});
    selectAll(*a);
    cmd::applySinOMatic(*a);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(a->points[i].OV, cmd::kSineFirstControl) << i;
        EXPECT_EQ(a->points[i + 1].IV, cmd::kSineSecondControl) << i;
    }
}

TEST(SinOMatic, AStretchBeforeAnUnselectedSlopeJoinsItSmoothly) {
    auto a = curveOf({0, 0.5f, 1});
    a->points[0].flags |= PF_SELECTED;
    a->points[1].flags |= PF_SELECTED;
    cmd::applySinOMatic(*a);
    // The arc arrives at point 1 along the line of the segment leaving it.
    const UnoSpline::Float2 arrive =
        UnoSpline::handleToAbsolute(a->points[0].XY, a->points[1].XY, a->points[1].IV);
    const UnoSpline::Float2 leave = UnoSpline::handleToAbsolute(a->points[1].XY, a->points[2].XY, a->points[1].OV);
    const UnoSpline::Float2 p = a->points[1].XY;
    const float cross = (p.x - arrive.x) * (leave.y - p.y) - (p.y - arrive.y) * (leave.x - p.x);
    EXPECT_NEAR(cross, 0.0f, 1e-5f);
    EXPECT_NE(a->points[1].IV, cmd::kSineSecondControl);
}

TEST(SinOMatic, LoopCaseAndItsLimits) {
    // Equal non-zero y at both ends, everything selected: shaped as a loop,
    // one period long again, with a new block's options.
    auto loop = curveOf({0.5f, 1, 0.5f, 0, 0.5f});
    loop->options |= UnoSpline::OPT_ENVELOPE;
    selectAll(*loop);
    cmd::applySinOMatic(*loop);
    const Array fresh;
    EXPECT_EQ(loop->options, fresh.options);
    EXPECT_EQ(loop->rangeLast, fresh.rangeLast);
    ASSERT_GE(loop->numPoints, 2);
    ASSERT_LE(loop->numPoints, 256);
    for (int32_t i = 0; i < loop->numPoints; ++i) {
        EXPECT_GE(loop->points[i].XY.x, -1e-6f) << i;
        EXPECT_LE(loop->points[i].XY.x, 1.0f + 1e-6f) << i;
        if (i > 0) {
            EXPECT_GT(loop->points[i].XY.x, loop->points[i - 1].XY.x) << i;  // no point twice at the seam
        }
    }
    ASSERT_EQ(loop->numPoints, 5);
    const float ys[] = {0.5f, 1, 0.5f, 0, 0.5f};
    for (int32_t i = 0; i < 5; ++i) EXPECT_NEAR(loop->points[i].XY.y, ys[i], 1e-4f) << i;
    // The rise across the seam (0 at x 0.75 up to 1 at x 1.25) is one arc:
    // it reaches its top horizontally, and the next arc leaves it so.
    const auto near = [](UnoSpline::Float2 a, UnoSpline::Float2 b) {
        return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f;
    };
    EXPECT_TRUE(near(loop->points[1].IV, cmd::kSineSecondControl));
    EXPECT_TRUE(near(loop->points[1].OV, cmd::kSineFirstControl));

    // Ends at y 0 never loop: the points stay where they are in x.
    auto ground = curveOf({0, 1, 0});
    selectAll(*ground);
    cmd::applySinOMatic(*ground);
    ASSERT_EQ(ground->numPoints, 3);
    EXPECT_EQ(ground->points[1].XY.x, 0.5f);
}

TEST(SinOMatic, UnsortedAndZeroWidthBlocksEnd) {
    // Points stored out of x order (as a patch may hold them).
    auto a = curveOf({0.5f, 1, 0.2f, 0.6f});
    std::swap(a->points[1], a->points[2]);
    selectAll(*a);
    cmd::applySinOMatic(*a);
    ASSERT_EQ(a->numPoints, 4);
    for (int32_t i = 1; i < 4; ++i) EXPECT_GE(a->points[i].XY.x, a->points[i - 1].XY.x);

    // Every point at one x: nothing to unwrap, and the walk still ends.
    auto flat = curveOf({0.5f, 1, 0.2f, 0.5f});
    for (int32_t i = 0; i < 4; ++i) flat->points[i].XY.x = 0.5f;
    selectAll(*flat);
    cmd::applySinOMatic(*flat);
    EXPECT_EQ(flat->numPoints, 4);

    // Nothing marked, or a single point: untouched.
    auto one = curveOf({0.2f, 0.8f});
    one->points[0].flags |= PF_SELECTED;
    const UnoSpline::Float2 ov = one->points[0].OV;
    cmd::applySinOMatic(*one);
    EXPECT_EQ(one->points[0].OV, ov);
}

}  // namespace
