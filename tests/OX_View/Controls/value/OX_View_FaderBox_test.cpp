// The fader box: column geometry and the gaps between faders, painting by
// sweeps (the faders between two pointer samples too), the highlighted step, drawing and its script line.
#include <gtest/gtest.h>

#include <vector>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/value/OX_View_FaderBox.h"

using namespace controltest;

namespace {

// A box of 161 x 103 at (10, 10); faders 1..3 on the spare floats 0..100.
struct FaderBench : Bench {
    FaderBench() : Bench(200, 130) {
        box = add<OX_View_FaderBox>(OX_Rect{10, 10, 161, 103}, "Box");
        for (int32_t i = 0; i < 3; ++i) bind(box, i + 1, vi.spare[i]);
    }
    // The middle of column i; the value 0..100 a pointer at height y paints.
    float column(int32_t i) { return 11.5f + 9.9375f * static_cast<float>(i) + 4; }
    static float valueAt(float y) { return 100 * (1 - (y - 11) / 101); }
    OX_View_FaderBox* box = nullptr;
};

}  // namespace

TEST(FaderBox, ColumnsAndTheGapsBetweenThem) {
    Quiet quiet;
    FaderBench b;
    float f = 0;
    EXPECT_EQ(b.box->faderAt(vec2{10 + 40.3f, 60}, &f), -1) << "between faders 4 and 5";
    EXPECT_EQ(b.box->faderAt(vec2{11.5f, 60}, &f), 0);
    EXPECT_EQ(b.box->faderAt(vec2{11.5f + 9.9375f * 15 + 8.9f, 60}, &f), 15);
    EXPECT_EQ(b.box->faderAt(vec2{11.5f + 9.9375f * 15 + 8.95f, 60}, &f), -1);
    b.box->setProperty("direction", 0, "horizontal");
    EXPECT_EQ(b.box->faderAt(vec2{60, 11.5f + (101.0f / 16) * 2 + 1}, &f), 2);
    EXPECT_NE(b.writePanel().find("name='direction' id='0' value='horizontal'"), std::string::npos);
}

TEST(FaderBox, SweepsPaintTheColumnsTheyTouch) {
    Quiet quiet;
    FaderBench b;
    b.press(b.column(0), 87);
    b.drag(b.column(2), 36);  // the pointer's samples skip the second fader
    b.release(b.column(2), 36);
    EXPECT_NEAR(b.value(b.vi.spare[0]), FaderBench::valueAt(87), 0.005f);
    // The skipped fader takes the height of the stroke's line at its middle.
    const float middle = 11.5f + 9.9375f * 1.5f;
    const float t = (middle - b.column(0)) / (b.column(2) - b.column(0));
    EXPECT_NEAR(b.value(b.vi.spare[1]), FaderBench::valueAt(87 + t * (36 - 87)), 0.06f);  // values step by 0.01
    EXPECT_NEAR(b.value(b.vi.spare[2]), FaderBench::valueAt(36), 0.005f);
    const float painted = b.value(b.vi.spare[1]);
    b.press(b.column(1), 80, 2);
    b.release(b.column(1), 80);
    EXPECT_FLOAT_EQ(b.value(b.vi.spare[1]), painted) << "a control-click does not paint";
    // Dragged out of the box: clamped to the ends.
    b.press(b.column(1), 60);
    b.drag(b.column(1), 2);
    b.release(b.column(1), 2);
    EXPECT_FLOAT_EQ(b.value(b.vi.spare[1]), 100.0f);
}

// A fast stroke whose samples land exactly on the edges between faders or in
// the gaps beside them: every fader it crosses takes a value, none is left.
TEST(FaderBox, AFastStrokeSetsEveryFaderItCrossesWhereverItsSamplesFall) {
    Quiet quiet;
    FaderBench b;
    for (int32_t i = 0; i < 16; ++i) b.bind(b.box, i + 1, b.vi.steps[i]);
    const float origin = 11.5f, cell = 159.0f / 16;
    const auto edge = [&](int32_t k) { return origin + cell * static_cast<float>(k); };
    const auto gap = [&](int32_t k) { return origin + cell * static_cast<float>(k + 1) - 0.5f; };
    struct Case {
        const char* what;
        float press;
        std::vector<float> samples;
    };
    for (const Case& c : {Case{"edges", b.column(0), {edge(3), edge(7), edge(10), edge(14), b.column(15)}},
                          Case{"gaps", b.column(0), {gap(2), gap(6), gap(9), gap(13), b.column(15)}},
                          Case{"backwards over edges", b.column(15), {edge(12), edge(8), edge(4), b.column(0)}}}) {
        SCOPED_TRACE(c.what);
        for (int32_t i = 0; i < 16; ++i) b.vi.values[static_cast<size_t>(b.vi.steps[i])] = 0;
        for (int32_t i = 0; i < 16; ++i) b.box->setParameterValue(i + 1, &b.vi.values[static_cast<size_t>(b.vi.steps[i])]);
        b.press(c.press, 40);
        for (float x : c.samples) b.drag(x, 40);
        b.release(c.samples.back(), 40);
        for (int32_t i = 0; i < 16; ++i)
            EXPECT_NEAR(b.value(b.vi.steps[i]), FaderBench::valueAt(40), 0.06f) << "fader " << i + 1;
    }
}

TEST(FaderBox, HighlightFollowsTheStepModuloTheCount) {
    Quiet quiet;
    FaderBench b;
    ParamInfo* m = b.vi.param(b.vi.meter);
    m->minValue = -1;
    m->maxValue = 40;
    b.bind(b.box, 0, b.vi.meter);
    for (auto [step, lit] : {std::pair{0.0f, 0}, {15.0f, 15}, {17.0f, 1}, {-1.0f, -1}}) {
        b.vi.values[static_cast<size_t>(b.vi.meter)] = step;
        b.tick();
        EXPECT_EQ(b.box->getHighlightIndex(), lit) << step;
    }
}

TEST(FaderBox, Drawing) {
    Quiet quiet;
    FaderBench b;
    b.root->setColour(b.vm.findColour("grey20"), 0);
    const uint32_t rgba[] = {0x30343aff, 0x808890ff, 0x4aa0e0ff, 0xf0c040ff};
    for (int32_t i = 0; i < 4; ++i) {
        auto* c = new OX_Colour(&b.vm, ("F" + std::to_string(i)).c_str(), rgba[i]);
        b.vm.addColour(c);
        b.box->setColour(c, i);
    }
    // A ramp over the 16 faders; fader 5 bipolar at 0 and highlighted.
    for (int32_t i = 0; i < 16; ++i) {
        const float v = static_cast<float>(i) / 15.0f * (i < 3 ? 100.0f : 1.0f);  // 1..3 run 0..100
        b.box->setParameterValue(i + 1, &v);
    }
    b.bind(b.box, 5, b.vi.bipolar);
    b.vi.values[static_cast<size_t>(b.vi.meter)] = 4;
    b.bind(b.box, 0, b.vi.meter);
    b.tick();
    EXPECT_EQ(b.box->getHighlightIndex(), 4);
    EXPECT_TRUE(b.golden("fader_box.png"));
}
