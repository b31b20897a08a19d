// The radius dial: where the ball sits for an angle, the double-click snaps,
// the angle turn and its sensitivity, the ball drag with its radius limit and
// angle wrap, dials whose ranges leave nothing to wrap into, the meter
// thresholds, and the drawing.
#include <gtest/gtest.h>

#include <cmath>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/value/OX_View_RadiusDial.h"

using namespace controltest;

namespace {

class DialInterface : public ControlInterface {
public:
    DialInterface() {
        degrees = addParameter(1, "Deg", "Degrees", ParamInfo::kContinuous, 0, 360, 0);
        small = addParameter(1, "Sm", "Small", ParamInfo::kContinuous, 0, 10, 0);
        flat = addParameter(1, "Flat", "Flat", ParamInfo::kContinuous, -10, 0, 0);
        bigMeter = addParameter(1, "BigM", "Big Meter", ParamInfo::kMeter, 0, 100, 0);
    }
    int32_t degrees, small, flat, bigMeter;
};

// A 64 x 64 dial at (20, 20) with a 16 x 16 ball: full radius 24 around (52, 52).
struct DialBench : BenchOf<DialInterface> {
    DialBench() : BenchOf<DialInterface>(104, 104) {
        dial = add<OX_View_RadiusDial>(OX_Rect{20, 20, 64, 64});
        ball = new DiscGraphic(&vm, "Ball", 0xf0c040ffu);
        ball->setWidth(16);
        ball->setHeight(16);
        vm.addGraphic(ball);
        dial->setGraphic(ball, OX_View_RadiusDial::kBall);
    }
    void bindBoth(int32_t angle, int32_t radius) {
        bind(dial, 0, angle);
        bind(dial, 1, radius);
    }
    vec2 ballCentre() {
        const OX_Rect r = dial->graphicRect(16, 16, dial->getAngle(), dial->getRadius());
        return {r.x + 8, r.y + 8};
    }
    OX_View_RadiusDial* dial;
    DiscGraphic* ball;
};

}  // namespace

TEST(RadiusDial, AngleZeroPointsUpperLeftAndTurnsClockwise) {
    Quiet quiet;
    DialBench b;
    const float d = 24 * std::sqrt(0.5f);
    const struct {
        float angle, x, y;
    } rows[] = {{0, 52 - d, 52 - d}, {12.5f, 52, 28}, {37.5f, 76, 52}, {62.5f, 52, 76}};
    for (const auto& row : rows) {
        const OX_Rect r = b.dial->graphicRect(16, 16, row.angle, 100);
        EXPECT_NEAR(r.x + 8, row.x, 1e-3) << row.angle;
        EXPECT_NEAR(r.y + 8, row.y, 1e-3) << row.angle;
    }
    // Half the radius, half the distance.
    EXPECT_NEAR(b.dial->graphicRect(16, 16, 37.5f, 50).x + 8, 64, 1e-3);
}

TEST(RadiusDial, DoubleClickSnapsToCornersAndCentre) {
    Quiet quiet;
    const struct {
        float x, y, angle, radius;
    } rows[] = {{24, 24, 0, 100}, {52, 54, 0, 0}, {80, 24, 25, 100}, {80, 80, 50, 100}, {24, 80, 75, 100}};
    for (const auto& row : rows) {
        DialBench b;
        b.bindBoth(b.vi.spare[0], b.vi.spare[1]);
        b.doubleClick(row.x, row.y);
        EXPECT_FLOAT_EQ(b.value(b.vi.spare[0]), row.angle) << row.x << "," << row.y;
        EXPECT_FLOAT_EQ(b.value(b.vi.spare[1]), row.radius) << row.x << "," << row.y;
        // A snap that changes nothing leaves no undo step.
        EXPECT_EQ(b.undoNames().size(), row.radius > 0 ? 1u : 0u);
    }
}

TEST(RadiusDial, SensitivityFollowsTheAngleRange) {
    const struct {
        float range, factor;
    } rows[] = {{360, 4}, {200, 3}, {131, 2}, {130, 1}, {75, 1}, {74, 0.4f}, {15, 0.2f}, {7, 0.04f}};
    for (const auto& row : rows) EXPECT_FLOAT_EQ(OX_View_RadiusDial::sensitivityForRange(row.range), row.factor);
}

TEST(RadiusDial, TurningMovesByHalfTheSensitivityPerPixel) {
    Quiet quiet;
    const struct {
        bool degrees;
        float expected;
    } rows[] = {{true, 20}, {false, 1}};
    for (const auto& row : rows) {
        DialBench b;
        const int32_t angle = row.degrees ? b.vi.degrees : b.vi.small;
        b.bindBoth(angle, b.vi.spare[1]);
        b.vi.values[static_cast<size_t>(b.vi.spare[1])] = 0;
        b.dial->setParameterValue(1, &b.vi.values[static_cast<size_t>(b.vi.spare[1])]);
        // Far from the ball (which sits at the centre with radius 0).
        b.press(30, 78);
        EXPECT_EQ(b.dial->getDragKind(), 0);
        b.drag(30, 68);
        b.release(30, 68);
        EXPECT_NEAR(b.value(angle), row.expected, 1e-4);
        // Turning below 0 wraps to the top of the range.
        b.press(30, 78);
        b.drag(30, 98);
        EXPECT_GT(b.value(angle), row.degrees ? 300.0f : 8.0f);
        b.release(30, 98);
    }
}

TEST(RadiusDial, BallDragKeepsTheRadiusAndWrapsTheAngle) {
    Quiet quiet;
    DialBench b;
    b.bindBoth(b.vi.spare[0], b.vi.spare[1]);
    float angle = 1, radius = 50;
    b.dial->setParameterValue(0, &angle);
    b.dial->setParameterValue(1, &radius);
    const vec2 c = b.ballCentre();
    b.press(c.x, c.y);
    EXPECT_EQ(b.dial->getDragKind(), 1);
    // Out along the same direction, far beyond the rim.
    b.drag(c.x - 40, c.y - 40 * std::tan(0.0628f));
    EXPECT_FLOAT_EQ(b.value(b.vi.spare[1]), 100);
    // Left and a little up from the centre: counter-clockwise past the
    // upper-left direction, so the angle wraps to just below the top.
    b.drag(38, 45);
    b.release(38, 45);
    // The engine keeps two decimals; the press need not hit the centre exactly.
    EXPECT_NEAR(b.value(b.vi.spare[0]), 100 - 100 * (std::atan2(14.0f, 7.0f) / 6.2831853f - 0.125f), 0.3);
    EXPECT_NEAR(b.value(b.vi.spare[1]), std::sqrt(245.0f) / 24 * 100, 0.3);
}

TEST(RadiusDial, RangesWithNothingToWrapIntoIgnoreDrags) {
    Quiet quiet;
    {
        // An angle maximum of 0: turning and ball drags change nothing and end.
        DialBench b;
        b.bindBoth(b.vi.flat, b.vi.spare[1]);
        b.press(30, 78);
        b.drag(30, 20);
        b.release(30, 20);
        EXPECT_FLOAT_EQ(b.value(b.vi.flat), 0);
        const vec2 c = b.ballCentre();
        b.press(c.x, c.y);
        b.drag(c.x + 5, c.y + 9);
        b.release(c.x + 5, c.y + 9);
        EXPECT_FLOAT_EQ(b.value(b.vi.flat), 0);
    }
    {
        // A ball wider than the dial leaves no radius to move in.
        DialBench b;
        b.bindBoth(b.vi.spare[0], b.vi.spare[1]);
        b.ball->setWidth(80);
        b.ball->setHeight(80);
        b.press(52, 52);
        ASSERT_EQ(b.dial->getDragKind(), 1);
        b.drag(70, 60);
        b.release(70, 60);
        EXPECT_FLOAT_EQ(b.value(b.vi.spare[1]), 0);
        EXPECT_FLOAT_EQ(b.value(b.vi.spare[0]), 0);
    }
}

TEST(RadiusDial, MetersRedrawOnlyBeyondTheirThresholds) {
    Quiet quiet;
    DialBench b;
    b.bind(b.dial, 2, b.vi.meter);
    b.bind(b.dial, 3, b.vi.bigMeter);
    const struct {
        float angle, radius, shownAngle, shownRadius;
    } rows[] = {{0.005f, 0.5f, 0, 0}, {0.02f, 1.5f, 0.02f, 1.5f}, {0.025f, 2.4f, 0.02f, 1.5f}};
    for (const auto& row : rows) {
        b.vi.values[static_cast<size_t>(b.vi.meter)] = row.angle;
        b.vi.values[static_cast<size_t>(b.vi.bigMeter)] = row.radius;
        b.tick();
        EXPECT_FLOAT_EQ(b.dial->getAngleMeter(), row.shownAngle);
        EXPECT_FLOAT_EQ(b.dial->getRadiusMeter(), row.shownRadius);
    }
}

TEST(RadiusDial, DrawsBackgroundMeterAndBall) {
    Quiet quiet;
    DialBench b;
    b.root->setColour(b.vm.findColour("grey20"), 0);
    auto* face = new DiscGraphic(&b.vm, "Face", 0x404858ffu);
    auto* meter = new DiscGraphic(&b.vm, "MeterDot", 0x40c0f0ffu);
    meter->setWidth(10);
    meter->setHeight(10);
    b.vm.addGraphic(face);
    b.vm.addGraphic(meter);
    b.dial->setGraphic(face, OX_View_RadiusDial::kBackground);
    b.dial->setGraphic(meter, OX_View_RadiusDial::kMeter);
    const float values[] = {37.5f, 100, 12.5f, 60};
    for (int32_t port = 0; port < 4; ++port) b.dial->setParameterValue(port, &values[port]);
    EXPECT_TRUE(b.golden("radius_dial.png"));
}
