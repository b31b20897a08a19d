// The record knob: drag scales by range, recording into the step after the
// reported one, the checks on the step parameter, the caption and the
// offset menu.
#include <gtest/gtest.h>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/displays/OX_View_Label.h"
#include "OX_View/Controls/value/OX_View_Rec_Knob.h"

using namespace controltest;

namespace {

// A knob at (20, 20) on a spare float; steps from the step row.
struct RecBench : Bench {
    // The range and flags are set before the bind, so the knob already finds them when it is
    // attached to the parameter.
    OX_View_Rec_Knob* knob(float maximum, uint32_t flags = 0) {
        ParamInfo* p = vi.param(vi.spare[0]);
        p->maxValue = maximum;
        p->flags = flags;
        knobControl = add<OX_View_Rec_Knob>(OX_Rect{20, 20, 28, 28}, "Rec");
        bind(knobControl, 0, vi.spare[0]);
        return knobControl;
    }
    // Leaves the button down, because recording runs on ticks during the drag; the caller has to
    // release. The knob's centre is (34, 34), and a smaller y means a larger value.
    void dragUp(float pixels, uint32_t modifiers = 0) {
        press(34, 34, modifiers);
        drag(34, 34 - pixels);
    }
    OX_View_Rec_Knob* knobControl = nullptr;
};

}  // namespace

TEST(RecKnob, DragScaleByRange) {
    Quiet quiet;
    struct Row {
        float maximum;
        uint32_t flags, modifiers;
        float pixels, change;
    } rows[] = {
        {100, 0, 0, 10, 5}, {200, 0, 0, 10, 20}, {1, 1, 0, 10, 0.2f}, {1, 0, 0, 1, 0.5f}, {100, 0, 1, 10, 0.1f},
    };
    for (const Row& row : rows) {
        RecBench b;
        b.knob(row.maximum, row.flags);
        b.dragUp(row.pixels, row.modifiers);
        b.release(34, 34 - row.pixels);
        EXPECT_NEAR(b.value(b.vi.spare[0]), row.change, 1e-5f) << row.maximum << " " << row.flags;
    }
}

TEST(RecKnob, RecordsIntoTheStepAfterTheReportedOne) {
    Quiet quiet;
    RecBench b;
    OX_View_Rec_Knob* k = b.knob(100);
    b.bind(k, 2, b.vi.steps[0]);
    ParamInfo* step = b.vi.param(b.vi.meter);
    step->maxValue = 15;
    b.vi.values[static_cast<size_t>(b.vi.meter)] = 3;
    b.bind(k, 3, b.vi.meter);
    k->setProperty("recParamOffset", 0, "2");
    // 40 pixels at 0.5 each give 20. Nothing is written to a step yet; that happens on the tick.
    b.dragUp(40, 8);  // Command arms; the value starts from 0
    EXPECT_EQ(k->getRecordState(), OX_View_Rec_Knob::kArmed);
    EXPECT_FLOAT_EQ(k->getRecordedValue(), 20.0f);
    b.tick();
    // The meter reports step 3, so recording goes to step 4. With two ids per step that is
    // steps[0] + 4 * 2.
    EXPECT_FLOAT_EQ(b.value(b.vi.steps[8]), 20.0f) << "step 4 at id + 8";
    b.vi.values[static_cast<size_t>(b.vi.meter)] = 15;
    // The last step is the parameter's maximum, 15. Without the wrap the target would be step 16,
    // at id + 32.
    b.tick();
    EXPECT_FLOAT_EQ(b.value(b.vi.steps[0]), 20.0f) << "after the last step comes the first";
    b.release(34, 14);
    EXPECT_EQ(k->getRecordState(), OX_View_Rec_Knob::kIdle);
    EXPECT_FLOAT_EQ(b.value(b.vi.spare[0]), 0.0f) << "the knob's own parameter is untouched";
    EXPECT_NE(b.writePanel().find("name='recParamOffset' id='0' value='2'"), std::string::npos);
}

TEST(RecKnob, StepsOutsideTheRowAreNotWritten) {
    Quiet quiet;
    RecBench b;
    OX_View_Rec_Knob* k = b.knob(100);
    b.bind(k, 2, b.vi.steps[0]);
    b.bind(k, 3, b.vi.meter);                   // at 0: recording goes to step 1
    k->setProperty("recParamOffset", 0, "16");  // past the row: the snap block
    // The whole value table is compared, so a stray write to any value would show. The target
    // would have been steps[0] + 1 * 16, the first id after the row.
    const std::vector<float> before = b.vi.values;
    b.dragUp(40, 8);
    b.tick();
    b.release(34, 14);
    EXPECT_EQ(b.vi.values, before);
    EXPECT_NE(Quiet::take().find("nothing recorded"), std::string::npos);
}

TEST(RecKnob, CaptionAndResets) {
    Quiet quiet;
    RecBench b;
    OX_View_Rec_Knob* k = b.knob(100);
    b.vi.values[static_cast<size_t>(b.vi.select)] = 0;
    b.bind(k, 1, b.vi.select);
    auto* caption = new OX_View_Label(&b.vm, OX_Rect{0, 30, 28, 10});
    // The knob finds the label among its children and writes the caption into it, already at this
    // point, without waiting for a new value.
    k->addSubControl(caption, OX_ViewControl::kAllLayers, true);
    EXPECT_STREQ(caption->getText(), "...") << "\"none\"";
    const float lfo = 2, outside = 9;
    k->setParameterValue(1, &lfo);
    EXPECT_STREQ(caption->getText(), "LFO2");
    k->setParameterValue(1, &outside);
    EXPECT_STREQ(caption->getText(), "...");
    b.vi.values[static_cast<size_t>(b.vi.spare[0])] = 70;
    // The value table was changed directly, which the knob does not hear of. Binding again makes
    // it read the 70, so the double click has something to reset.
    b.bind(k, 0, b.vi.spare[0]);
    b.doubleClick(34, 34);
    EXPECT_FLOAT_EQ(b.value(b.vi.spare[0]), 0.0f);
    EXPECT_EQ(b.undoNames().back(), "Change Parameter");
}
