/*
 * Tests an RGB encoder control: its wheel, its button, its polled light and its drawing. A test
 * interface records the values the control sends before passing them on to the kit's own
 * interface, and a bench wires one control to it, so that tests can simulate pointer, wheel and
 * timer events and compare the exact sequence sent. Values set from the engine's side must leave
 * that record untouched. Timer ticks drive both the delayed button release and the light, so a
 * test has to tick before it can see either.
 */
#include "OX_View/Controls/value/OX_View_EncoderRGB.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/graphics/OX_Graphic.h"

namespace {

using controltest::BenchOf;

// Three light meters and a record of every value sent to the engine.
class EncoderInterface : public controltest::ControlInterface {
public:
    EncoderInterface() {
        position = addParameter(1, "EPos", "Encoder Position", ParamInfo::kInteger, 0, 127, 0);
        button = addParameter(1, "EBtn", "Encoder Button", ParamInfo::kInteger, 0, 1, 0);
        for (int i = 0; i < 3; ++i)
            light[i] = addParameter(1, ("ELt" + std::to_string(i)).c_str(), "Light", ParamInfo::kMeter, 0, 1, 0);
    }
    std::vector<float> sentTo(int32_t id) const {
        std::vector<float> out;
        // Order is kept and repeats are not merged, so a test can tell 1, 0 from 1, 0, 0.
        for (const auto& [sent, v] : sends)
            if (sent == id) out.push_back(v);
        return out;
    }
    int32_t position, button, light[3];
    std::vector<std::pair<int32_t, float>> sends;

protected:
    void sendToEngine(int32_t id, const void* value) override {
        // A null value is left out of the record but is still forwarded below.
        if (value) sends.emplace_back(id, *static_cast<const float*>(value));
        ControlInterface::sendToEngine(id, value);
    }
};

// Binds the position and button ports only; a test that needs the lights binds them itself. The
// control covers 10 to 74 on both axes, so the point 40, 40 used by the tests lies inside it.
struct EncoderBench : BenchOf<EncoderInterface> {
    EncoderBench() {
        enc = add<OX_View_EncoderRGB>(OX_Rect{10, 10, 64, 64});
        bind(enc, OX_View_EncoderRGB::kPortPosition, vi.position);
        bind(enc, OX_View_EncoderRGB::kPortButton, vi.button);
        // Drops whatever the binding sent, so that tests compare against an empty record.
        vi.sends.clear();
    }
    // Enters as a value from the engine would, so it is not recorded as a send.
    void setPosition(float v) { enc->setParameterValue(OX_View_EncoderRGB::kPortPosition, &v); }
    std::vector<float> buttonSends() { return vi.sentTo(vi.button); }
    OX_View_EncoderRGB* enc = nullptr;
};

// The result is the sum modulo 24, brought into 0..23 even when negative: 100 + 1 = 101 leaves 5,
// and 5 - 30 = -25 becomes 23. An amount of 0 still wraps a starting value of -3 to 21.
TEST(EncoderRGB, WheelWrapsThroughTwentyFourDetents) {
    struct Case {
        float from;
        float amount;
        int32_t expected;
    } cases[] = {{23, 1, 0}, {0, -1, 23}, {0, 50, 2}, {5, -30, 23}, {100, 1, 5}, {-3, 0, 21}};
    for (const Case& c : cases) {
        EncoderBench b;
        b.setPosition(c.from);
        testing::internal::CaptureStderr();
        b.wheel(40, 40, c.amount);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(b.enc->getPosition(), c.expected) << c.from << " + " << c.amount;
        // Exactly one send per wheel event, also when the amount is 0.
        EXPECT_EQ(b.vi.sentTo(b.vi.position), std::vector<float>{static_cast<float>(c.expected)});
        // The full stop ends the number, so an expected 2 cannot match a logged 23.
        EXPECT_NE(log.find("OX_View_EncoderRGB::mouseWheel " + std::to_string(c.expected) + "."),
                  std::string::npos)
            << log;
    }
}

TEST(EncoderRGB, EnginePositionRoundsToNearest) {
    EncoderBench b;
    // Rounding halves away from zero would turn -0.5 into -1. The 30 stays 30: an engine value is
    // not wrapped to 24 detents, only a wheel turn does that.
    for (auto [in, out] : {std::pair{7.5f, 8}, {-0.5f, 0}, {7.49f, 7}, {30.0f, 30}}) {
        b.setPosition(in);
        EXPECT_EQ(b.enc->getPosition(), out) << in;
    }
    EXPECT_TRUE(b.vi.sends.empty());  // values from the engine are not echoed back
}

TEST(EncoderRGB, PlainClickIsAShortPress) {
    // A plain press reports not handled, so its mouse-up may never reach
    // the control: the third tick after the press releases it.
    {
        EncoderBench b;
        b.press(40, 40);
        b.release(40, 40);
        b.tick(2);
        EXPECT_EQ(b.buttonSends(), std::vector<float>{1});
        EXPECT_TRUE(b.enc->isPressed());
        b.tick();
        EXPECT_EQ(b.buttonSends(), (std::vector<float>{1, 0}));
        EXPECT_FALSE(b.enc->isPressed());
        // The countdown runs once per press; further ticks send no second 0.
        b.tick(5);
        EXPECT_EQ(b.buttonSends().size(), 2u);
    }
    // A mouse-up that does arrive releases it at once; the countdown then
    // sends 0 once more.
    {
        EncoderBench b;
        vec2 p{40, 40};
        // Calls the control directly to see its return value and to make sure that the mouse-up
        // reaches it.
        EXPECT_FALSE(b.enc->mouseDown(&p, 0));
        b.enc->mouseUp(&p);
        EXPECT_FALSE(b.enc->isPressed());
        EXPECT_EQ(b.buttonSends(), (std::vector<float>{1, 0}));
        b.tick(3);
        EXPECT_EQ(b.buttonSends(), (std::vector<float>{1, 0, 0}));
    }
}

TEST(EncoderRGB, ControlClickLatchesUntilTheNextRelease) {
    // The second value adds another modifier bit: control must be recognised among others, not by
    // equality.
    for (uint32_t modifiers : {OX_View_EncoderRGB::kModControl, OX_View_EncoderRGB::kModControl | 1u}) {
        EncoderBench b;
        b.press(40, 40, modifiers);
        b.release(40, 40);
        // Five ticks outlast the three-tick release of a plain click, so a latched button is shown
        // to have no countdown.
        b.tick(5);
        EXPECT_TRUE(b.enc->isLatched());
        EXPECT_TRUE(b.enc->isPressed());
        EXPECT_EQ(b.buttonSends(), std::vector<float>{1});
        // The next click sends nothing at its press and 0 at its release.
        b.press(40, 40);
        // The press only clears the latch; the button stays down until the release.
        EXPECT_FALSE(b.enc->isLatched());
        EXPECT_EQ(b.buttonSends(), std::vector<float>{1});
        b.release(40, 40);
        EXPECT_EQ(b.buttonSends(), (std::vector<float>{1, 0}));
        EXPECT_FALSE(b.enc->isPressed());
    }
}

TEST(EncoderRGB, DoubleClicksArriveAsTwoPresses) {
    EncoderBench b;
    vec2 p{40, 40};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(b.vm.acceptsDoubleClick(&p, 0));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("NO"), std::string::npos);
    // Refused, the platform delivers the second click as a mouse-down.
    b.press(40, 40);
    b.press(40, 40);
    EXPECT_EQ(b.buttonSends(), (std::vector<float>{1, 1}));
    // Both presses share one release: three ticks after the second, a single 0 follows.
    b.tick(3);
    EXPECT_EQ(b.buttonSends(), (std::vector<float>{1, 1, 0}));
}

TEST(EncoderRGB, LightPollsConnectedMetersOnly) {
    EncoderBench b;
    b.bind(b.enc, OX_View_EncoderRGB::kPortRed, b.vi.light[0]);
    b.bind(b.enc, OX_View_EncoderRGB::kPortBlue, b.vi.light[2]);
    b.vi.values[static_cast<size_t>(b.vi.light[0])] = 0.75f;
    b.vi.values[static_cast<size_t>(b.vi.light[1])] = 0.5f;  // not connected
    b.vi.values[static_cast<size_t>(b.vi.light[2])] = 0.25f;
    b.tick();
    EXPECT_FLOAT_EQ(b.enc->getRed(), 0.75f);
    // Green keeps 0 although its meter reads 0.5, because its port is not bound.
    EXPECT_FLOAT_EQ(b.enc->getGreen(), 0.0f);
    EXPECT_FLOAT_EQ(b.enc->getBlue(), 0.25f);
    EXPECT_TRUE(b.vi.sends.empty());
}

TEST(EncoderRGB, PadModeIsAProperty) {
    EncoderBench b;
    OX_PropertyDescriptor rows[4]{};
    // Must hold before rows[0] is read; the array has room for four rows.
    ASSERT_EQ(b.enc->getPropertyDescriptors(rows), 1);
    EXPECT_STREQ(rows[0].name, "Pad Mode");
    EXPECT_FALSE(b.enc->isPadMode());
    EXPECT_STREQ(b.enc->getTypeName(), "EncoderRGB");
    OX_ViewControl* made = b.vm.createControl("EncoderRGB", nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->getTypeName(), "EncoderRGB");
    // The control was created without being added to a panel here, so the test deletes it.
    delete made;
}

// Encoders and pads, pressed and not, in an orange light, over a grey
// background graphic.
TEST(EncoderRGB, DrawsRingDiscAndPad) {
    BenchOf<EncoderInterface> b(200, 100);
    auto* background = new controltest::DiscGraphic(&b.vm, "EncoderRGBBackground", 0x404040FFu);
    b.vm.addGraphic(background);
    OX_View_EncoderRGB* e[4];
    for (int i = 0; i < 4; ++i) {
        // Left edges fall at 10, 56, 102 and 148; the last control ends at 188, within the width
        // of 200.
        e[i] = b.add<OX_View_EncoderRGB>(OX_Rect{10.0f + 46.0f * static_cast<float>(i), 30, 40, 40});
        e[i]->setGraphic(background, 0);
        // Relies on the red, green and blue ports being numbered consecutively.
        for (int c = 0; c < 3; ++c) b.bind(e[i], OX_View_EncoderRGB::kPortRed + c, b.vi.light[c]);
        b.bind(e[i], OX_View_EncoderRGB::kPortButton, b.vi.button);
    }
    // With the presses below this gives the four combinations: encoder up, encoder down, pad up,
    // pad down.
    for (int i : {2, 3}) e[i]->setProperty("Pad Mode", 0, "YES");
    b.vi.values[static_cast<size_t>(b.vi.light[0])] = 1.0f;
    b.vi.values[static_cast<size_t>(b.vi.light[1])] = 0.5f;
    // Brings the meter values into the controls before anything is drawn.
    b.tick();
    // A control-click latches, so the button stays down for the picture without being held. The
    // point is the middle of the second control: 56 + 20 across, 30 + 20 down.
    b.press(10 + 46 + 20, 50, OX_View_EncoderRGB::kModControl);
    b.press(10 + 3 * 46 + 20, 50, OX_View_EncoderRGB::kModControl);
    ASSERT_TRUE(e[2]->isPadMode());
    ASSERT_TRUE(e[1]->isPressed() && e[3]->isPressed());
    EXPECT_TRUE(b.golden("encoder_rgb.png"));
}

}  // namespace
