// The rotary switch: pixel steps, the wheel in and outside a drag, the value
// menu, frame positions and its always-written script lines.
#include <gtest/gtest.h>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/value/OX_View_KnobInt.h"
#include "OX_View/OX_ViewStatusInfo.h"

using namespace controltest;

namespace {

// A switch at (20, 20), 28 x 28: its centre is (34, 34).
struct SwitchBench : Bench {
    OX_View_KnobInt* rotary(int32_t id, float engineValue) {
        vi.values[static_cast<size_t>(id)] = engineValue;
        auto* k = add<OX_View_KnobInt>(OX_Rect{20, 20, 28, 28}, "Switch");
        bind(k, 0, id);
        return k;
    }
    int32_t list(int32_t count) { return vi.lists[count]; }
};

}  // namespace

TEST(RotarySwitch, DragsInPixelSteps) {
    Quiet quiet;
    struct Case {
        const char* constSteps;
        float dy;
        int32_t expected;
    } cases[] = {
        // 40 px per value; the engine rounds the fraction; clamped at the end
        {"1", 19, 0}, {"1", 21, 1}, {"1", 59, 1}, {"1", 61, 2}, {"1", 400, 3},
        // 40 px over 0..3: 13.33 per value
        {"0", 6, 0}, {"0", 7, 1}, {"0", 20, 2}, {"0", 34, 3},
    };
    for (const Case& c : cases) {
        SwitchBench b;
        const int32_t id = b.list(4);
        OX_View_KnobInt* k = b.rotary(id, 0);
        k->setProperty("constSteps", 0, c.constSteps);
        k->setProperty("stepSize", 0, "40");
        b.press(34, 34);
        b.drag(34, 34 - c.dy);
        b.release(34, 34 - c.dy);
        EXPECT_EQ(k->getValue(), c.expected) << c.constSteps << " " << c.dy;
        EXPECT_FLOAT_EQ(b.value(id), static_cast<float>(c.expected));
    }
}

// Without a step size of its own a switch moves one value per twelve
// points of drag: a four-value switch turns through in a short stroke.
TEST(RotarySwitch, TheDefaultStepIsAShortStroke) {
    Quiet quiet;
    for (const auto& [dy, expected] : {std::pair{5.0f, 0}, {7.0f, 1}, {19.0f, 2}, {31.0f, 3}, {36.0f, 3}}) {
        SwitchBench b;
        const int32_t id = b.list(4);
        OX_View_KnobInt* k = b.rotary(id, 0);
        b.press(34, 34);
        b.drag(34, 34 - dy);
        b.release(34, 34 - dy);
        EXPECT_EQ(k->getValue(), expected) << dy;
    }
}

TEST(RotarySwitch, WheelStepsAndShiftsARunningDrag) {
    Quiet quiet;
    SwitchBench b;
    const int32_t id = b.list(4);
    OX_View_KnobInt* k = b.rotary(id, 2);
    k->setProperty("stepSize", 0, "40");
    b.wheel(34, 34, 1);
    EXPECT_EQ(k->getValue(), 3);
    b.wheel(34, 34, 1);
    EXPECT_EQ(k->getValue(), 3) << "stops at the end";
    b.wheel(34, 34, -1);
    EXPECT_EQ(k->getValue(), 2);

    b.vm.setWheelEditControl(nullptr);
    b.press(34, 34);
    b.drag(34, 30);
    k->mouseWheel(-1, 0);  // the whole drag moves down by one value
    EXPECT_EQ(k->getValue(), 1);
    b.drag(34, 34 - 40);
    EXPECT_EQ(k->getValue(), 2);
    b.release(34, -6);
}

TEST(RotarySwitch, ValueMenuSkipsHiddenAndLongLists) {
    Quiet quiet;
    {
        SwitchBench b;
        OX_View_KnobInt* k = b.rotary(b.vi.select, 1);
        b.menus.choose("LFO2");
        b.press(34, 34, 2);
        EXPECT_EQ(b.menus.lastMenuText().find("none\nLFO1 [x]\nLFO2\n-\n"), 0u) << b.menus.lastMenuText();
        EXPECT_EQ(k->getValue(), 2);
        EXPECT_FLOAT_EQ(b.value(b.vi.select), 2.0f);
    }
    for (int32_t count : {40, 41}) {
        SwitchBench b;
        b.rotary(b.list(count), 0);
        b.press(34, 34, 2);
        EXPECT_EQ(b.menus.lastMenuText().find("v39\n") != std::string::npos, count == 40) << count;
    }
}

TEST(RotarySwitch, FramePositionsAndStatusText) {
    Quiet quiet;
    SwitchBench b;
    OX_View_KnobInt* k = b.rotary(b.vi.select, 0);
    k->setProperty("angleValue1", 0, "20");
    k->setProperty("angleValueN", 0, "80");
    EXPECT_FLOAT_EQ(k->displayPosition(), 0.2f);
    b.wheel(34, 34, 1);
    b.wheel(34, 34, 1);
    b.wheel(34, 34, 1);
    EXPECT_FLOAT_EQ(k->displayPosition(), 0.8f);
    EXPECT_EQ(b.vm.getStatusInfo(0)->getText(), "#hidden");

    // A step size that does not parse does not divide by zero.
    k->setProperty("stepSize", 0, "x");
    b.press(34, 34);
    b.drag(34, 20);
    b.release(34, 20);
    EXPECT_GE(k->getValue(), 0);
}

TEST(RotarySwitch, ScriptAlwaysCarriesTheStepAndAngleLines) {
    Quiet quiet;
    SwitchBench b;
    b.rotary(b.vi.select, 0);
    const std::string text = b.writePanel();
    for (const char* line : {"name='constSteps' id='0' value='1'", "name='stepSize' id='0' value='12'",
                             "name='angleValue1' id='0' value='0.00'", "name='angleValueN' id='0' value='100.00'"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    Bench again;
    again.vm.readScriptText(text.c_str(), 1, nullptr);
    EXPECT_EQ(again.writePanel(), text);
}
