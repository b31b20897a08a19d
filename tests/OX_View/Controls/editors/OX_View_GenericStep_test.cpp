// The step editor: binding and the step count, received blocks (over- and
// undersized), the status text, the timer, the three styles and the wave
// trail as goldens, the mouse tools with their undo, and the context menu.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/common/OX_GuiRandom.h"
#include "OX_View/Controls/editors/OX_View_GenericStep.h"
#include "OX_View/OX_ViewStatusInfo.h"
#include "OX_View/graphics/OX_Colour.h"

using namespace controltest;

namespace {

// Modifier bits for the last argument of the bench's press; each is a separate bit, so they could
// be combined.
constexpr uint32_t kShift = 1, kControl = 2, kOption = 4, kCommand = 8;

// A step module "Seq" (module 1 "Osc1" of the bench): step blocks of several
// sizes, counts plain and as an index, the style, the play position and the
// wave read-outs.
class StepInterface : public ControlInterface {
public:
    StepInterface() {
        // In floats these sizes are 128, 16, 8, one and a half, and 256. The last two lie outside
        // what the editor can hold or fill, for the tests of clamped copies.
        for (int32_t bytes : {512, 64, 32, 6, 1024}) {
            const int32_t id = addParameter(1, ("S" + std::to_string(bytes)).c_str(), "Steps", 0x0904, 0,
                                            static_cast<float>(bytes), 0);
            blocks[id].assign(static_cast<size_t>(bytes), 0);
            stepBlocks[bytes] = id;
        }
        // The maximum decides how the editor reads the value: with 17 it is an index into the list
        // of step counts, with the other maxima it is the count itself.
        for (int32_t max : {16, 17, 32, 127})
            counts[max] = addParameter(1, ("N" + std::to_string(max)).c_str(), "Number", ParamInfo::kInteger, 0,
                                       static_cast<float>(max), 0);
        // The range goes up to 5 although the goldens draw only styles 0 to 2, so a test can
        // select a mode the editor does not know.
        style = addParameter(1, "Style", "Step Mode", ParamInfo::kInteger, 0, 5, 2);
        play = addParameter(1, "Run", "Running", ParamInfo::kMeter, 0, 127, 0);
        phase = addParameter(1, "Phs", "Phase", ParamInfo::kMeter, 0, 1, 0);
        waveMode = addParameter(1, "WMode", "Wave Mode", ParamInfo::kMeter, 0, 1, 1);
        waveValue = addParameter(1, "WVal", "Wave Value", ParamInfo::kMeter, -1, 1, 0);
    }
    // Floats of a step block as the engine holds it.
    float* floats(int32_t id) { return reinterpret_cast<float*>(blocks[id].data()); }
    std::map<int32_t, int32_t> stepBlocks;  // by size in bytes
    std::map<int32_t, int32_t> counts;      // "NumSteps" candidates by maximum
    int32_t style, play, phase, waveMode, waveValue;
};

// A 138 x 50 editor at (10, 10): the inner rectangle is (15, 15, 128, 40),
// so 16 steps are 8 wide and y = 35 - 20 v gives the value v.
struct StepBench : BenchOf<StepInterface> {
    StepBench() : BenchOf<StepInterface>(200, 100) {}
    // The size must be one that StepInterface made. For any other, the map's [] would insert an
    // entry with id 0 and the editor would be bound to the wrong parameter.
    OX_View_GenericStep* editor(int32_t blockBytes = 64, float w = 138) {
        auto* e = add<OX_View_GenericStep>(OX_Rect{10, 10, w, 50}, "Steps");
        bind(e, OX_View_GenericStep::kSteps, vi.stepBlocks[blockBytes]);
        return e;
    }
    // Writes to the 64-byte block whatever the editor is bound to, so it suits editors made with
    // that size and lists of at most 16 values. Steps beyond the list keep what the block held; an
    // empty list just publishes the block again.
    void setSteps(OX_View_GenericStep* e, std::initializer_list<float> v) {
        float* block = vi.floats(vi.stepBlocks[64]);
        int32_t i = 0;
        for (float f : v) block[i++] = f;
        const int32_t id = vi.stepBlocks[64];
        // Writing the block alone would not reach the editor; publishing it delivers the values to
        // the bound control.
        vi.extern_setParameter(id, vi.blocks[id].data(), 0);
        (void)e;
    }
    // The centre of a step, so a press cannot fall on the border between two: step 2 gives 15 + 16
    // + 4 = 35.
    static float x(int32_t step) { return 15.0f + 8.0f * static_cast<float>(step) + 4.0f; }
    // The inverse of the editor's mapping: 1 is the top at 15, 0 the middle at 35 and -1 the
    // bottom at 55. Values beyond 1 or -1 give points outside the inner rectangle.
    static float y(float v) { return 35.0f - 20.0f * v; }
    std::vector<float> row(OX_View_GenericStep* e, int32_t from, int32_t to) {
        std::vector<float> out;
        for (int32_t i = from; i <= to; ++i) out.push_back(e->getStep(i));
        return out;
    }
    // The colours the goldens draw with.
    void colour(OX_ViewControl* c, const char* slot, uint32_t rgba) {
        auto* colour = new OX_Colour(&vm, (std::string("step ") + slot).c_str(), rgba);
        vm.addColour(colour);  // the view manager owns it
        c->setColourByName(colour, slot);
    }
    // Without withFill the "Fill" slot stays unset, which is how the style 2 and wave trail
    // goldens are drawn.
    void paintColours(OX_ViewControl* c, bool withFill) {
        colour(c, "Background", 0x1c2026ffu);
        colour(c, "Border", 0x59606bffu);
        colour(c, "Dot", 0xe8ecf0ffu);
        colour(c, "Line", 0x4fa3e0ffu);
        colour(c, "Meter", 0xffb347ffu);
        colour(c, "SelectDot", 0x7be07bffu);
        if (withFill) colour(c, "Fill", 0x4fa3e040u);
    }
};

// Counts the redraws the timer asks for.
struct CountingStep : OX_View_GenericStep {
    using OX_View_GenericStep::OX_View_GenericStep;
    // The call still goes on to the base class, so the region is marked as usual and only the
    // count is added.
    void redraw() override {
        ++redraws;
        OX_View_GenericStep::redraw();
    }
    int32_t redraws = 0;
};

// The size check comes first because the loop indexes both vectors. A failed ASSERT leaves only
// this helper, so the calling test carries on with its next line.
void expectNear(const std::vector<float>& got, const std::vector<float>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << "step " << i;
}

}  // namespace

TEST(GenericStep, FreshEditorShowsSixteenRandomBarsAndNamesItsType) {
    Quiet quiet;
    StepBench b;
    auto* e = b.add<OX_View_GenericStep>(OX_Rect{10, 10, 132, 68});
    EXPECT_STREQ(e->getTypeName(), "GenericStep");
    EXPECT_EQ(e->getStepCount(), 16);
    EXPECT_EQ(e->getStepMode(), 2);
    bool spread = false;
    for (int32_t i = 0; i < OX_View_GenericStep::kMaxSteps; ++i) {
        EXPECT_GE(e->getStep(i), -1.0f);
        EXPECT_LE(e->getStep(i), 1.0f);
        // One value that differs from step 0 is enough: it rules out a row filled with a constant
        // without fixing the random numbers.
        spread = spread || e->getStep(i) != e->getStep(0);
    }
    EXPECT_TRUE(spread);
    // The registrar makes it by type name with its default size.
    const OX_Rect bounds{0, 0, 132, 68};
    // The control is created but not added to a panel, so the test has to delete it itself.
    OX_ViewControl* made = b.vm.createControl("GenericStep", &bounds);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->getTypeName(), "GenericStep");
    delete made;
}

TEST(GenericStep, GuiRandomFollowsItsRecurrence) {
    // The sequence is shared and static, so without the reset the first value would depend on
    // which editors were made before. From state 0 the sum is 0x333F69F2, its low 23 bits are
    // 0x3F69F2, and the first number is about 0.4954.
    OX_GuiRandom::reset();
    // A = 0x3336A4C3, B = 0x8C52F + A: the low 23 bits make the mantissa.
    const uint32_t b1 = (0u ^ 0x8C52Fu) + 0x3336A4C3u;
    EXPECT_FLOAT_EQ(OX_GuiRandom::next(), static_cast<float>(b1 & 0x7FFFFFu) / 8388608.0f);
    // The largest possible mantissa, 0x7FFFFF, divided by 8388608 is still below 1, so the upper
    // bound is strict.
    for (int i = 0; i < 1000; ++i) {
        const float f = OX_GuiRandom::next();
        ASSERT_GE(f, 0.0f);
        ASSERT_LT(f, 1.0f);
    }
}

// Binding order matters for a plain count: the port bound last wins, so 12 holds when "NumSteps"
// comes after the 512-byte block, but the block sets 128 when it comes second. An index count
// holds in either order: index 12 means 24 steps. Values out of range are clamped first, so index
// 40 becomes 17 and gives 128, and index -2 becomes 0 and gives 2.
TEST(GenericStep, StepCountFollowsTheBlockAndNumSteps) {
    Quiet quiet;
    struct Case {
        int32_t blockBytes;
        int32_t countMax;  // 0: "NumSteps" unbound
        float countValue;
        bool countFirst;
        int32_t expected;
    };
    const Case cases[] = {
        {512, 0, 0, false, 128},  {64, 0, 0, false, 16},   {64, 17, 12, false, 24}, {64, 17, 12, true, 24},
        {512, 127, 12, false, 12}, {512, 127, 12, true, 128}, {64, 16, 7, false, 7},   {64, 32, 7, false, 7},
        // Out of the data model: counts and indices are held in range.
        {1024, 0, 0, false, 128}, {6, 0, 0, false, 1},     {64, 127, 500, false, 128}, {64, 127, -3, false, 1},
        {64, 17, 40, false, 128},  {64, 17, -2, false, 2},
    };
    for (const Case& c : cases) {
        StepBench b;
        auto* e = b.add<OX_View_GenericStep>(OX_Rect{10, 10, 138, 50});
        // Here -1 stands for an unbound port, because 0 could be a real parameter id.
        const int32_t count = c.countMax ? b.vi.counts[c.countMax] : -1;
        // Set before either bind, so the editor reads this value when the port is connected.
        if (count >= 0) b.vi.values[static_cast<size_t>(count)] = c.countValue;
        if (c.countFirst && count >= 0) b.bind(e, OX_View_GenericStep::kNumSteps, count);
        b.bind(e, OX_View_GenericStep::kSteps, b.vi.stepBlocks[c.blockBytes]);
        if (!c.countFirst && count >= 0) b.bind(e, OX_View_GenericStep::kNumSteps, count);
        EXPECT_EQ(e->getStepCount(), c.expected) << c.blockBytes << " " << c.countMax << " " << c.countValue;
        EXPECT_EQ(e->isStepCountIndex(), c.countMax == 17);
    }
}

TEST(GenericStep, ReceivedBlocksAreClampedAndNeverReadOrWrittenPastTheirSize) {
    Quiet quiet;
    StepBench b;
    float* block = b.vi.floats(b.vi.stepBlocks[64]);
    // Both values lie outside -1..1 and are written before the bind, so the clamp is tested on the
    // first block the editor receives.
    block[0] = 1.7f;
    block[1] = -3.0f;
    block[15] = 0.25f;
    auto* e = b.editor(64);
    EXPECT_EQ(e->getStep(0), 1.0f);
    EXPECT_EQ(e->getStep(1), -1.0f);
    EXPECT_EQ(e->getStep(15), 0.25f);

    // An oversized block fills 128 steps and no more; an undersized one
    // (6 bytes) one and a half values: only its bytes are copied.
    StepBench big;
    float* large = big.vi.floats(big.vi.stepBlocks[1024]);
    // All 256 floats get the same value, so the last step the editor keeps, 127, can be checked
    // without caring about the surplus.
    for (int32_t i = 0; i < 256; ++i) large[i] = 0.5f;
    auto* wide = big.editor(1024);
    EXPECT_EQ(wide->getStepCount(), 128);
    EXPECT_EQ(wide->getStep(127), 0.5f);
    big.press(StepBench::x(0), StepBench::y(-1));  // sends 512 bytes: the engine copies the parameter's size
    big.release(StepBench::x(0), StepBench::y(-1));

    StepBench small;
    auto* tiny = small.editor(6);
    EXPECT_EQ(tiny->getStepCount(), 1);
    EXPECT_EQ(tiny->getStep(0), 0.0f);
    // With a single step the whole inner width of 128 belongs to it, so x = 20 hits step 0. The
    // send must also fit the 6-byte block.
    small.press(20, StepBench::y(0.5f));
    small.release(20, StepBench::y(0.5f));
    EXPECT_EQ(tiny->getStep(0), 0.5f);
}

TEST(GenericStep, StatusTextAfterASendAndWhileHovering) {
    Quiet quiet;
    StepBench b;
    auto* e = b.editor(64);
    b.setSteps(e, {0, 0, -0.45f});
    OX_ViewStatusInfo* status = b.vm.getStatusInfo(0);
    // The pointer's height stands for 0.25, yet the text must show the stored -0.45: hovering
    // reads the step and not the pointer.
    const vec2 from{0, 0}, over{StepBench::x(2), 30};
    e->mouseMoved(&from, &over);
    EXPECT_EQ(status->getLabel(), "Step Value");
    // The text counts steps from 1 and shows the value times 100 with two decimals, so step index
    // 2 with -0.45 reads #3=-45.00.
    EXPECT_EQ(status->getText(), "#3=-45.00");
    EXPECT_EQ(status->owner, b.vi.getModuleInfo(1));
    EXPECT_EQ(e->getHoverStep(), 2);
    // After a click the status shows the clicked step's new value.
    b.press(StepBench::x(5), StepBench::y(0.5f));
    b.release(StepBench::x(5), StepBench::y(0.5f));
    EXPECT_EQ(status->getText(), "#6=50.00");
    // Leaving the editor has to clear the hover step; -1 means none.
    e->mouseExited();
    EXPECT_EQ(e->getHoverStep(), -1);
}

TEST(GenericStep, TimerReadsThePlayStepAndTheWaveDisplay) {
    Quiet quiet;
    StepBench b;
    auto* e = b.editor(64);
    b.bind(e, OX_View_GenericStep::kMeter, b.vi.play);
    // The fraction is cut, not rounded: 3.9 is still step 3.
    b.vi.values[static_cast<size_t>(b.vi.play)] = 3.9f;
    b.tick();
    EXPECT_EQ(e->getPlayStep(), 3);
    b.vi.values[static_cast<size_t>(b.vi.play)] = 200;  // beyond the maximum: wraps to the start
    b.tick();
    EXPECT_EQ(e->getPlayStep(), 0);
    // A wave mode of 0 refuses presses (the wave display is shown).
    b.bind(e, OX_View_GenericStep::kWaveMode, b.vi.waveMode);
    b.vi.values[static_cast<size_t>(b.vi.waveMode)] = 0;
    b.tick();
    EXPECT_EQ(e->getWaveMode(), 0);
    // The handler is called directly because the test needs its return value, which says whether
    // the press was accepted.
    const vec2 p{StepBench::x(1), 20};
    EXPECT_FALSE(e->mouseDown(&p, 0));
}

TEST(GenericStep, UnknownStepModeLogsAndDrawsOnlyTheFrame) {
    Quiet quiet;
    StepBench b;
    auto* e = b.editor(64);
    // The value is kept as it is and not clamped to a known style; the draw is where the unknown
    // mode shows up.
    b.vi.values[static_cast<size_t>(b.vi.style)] = 5;
    b.bind(e, OX_View_GenericStep::kStepMode, b.vi.style);
    EXPECT_EQ(e->getStepMode(), 5);
    // Empties the captured log, so the message found below must come from the draw that follows.
    Quiet::take();
    b.vm.context.clearSurface();
    b.vm.drawRegion(b.root->getRect());
    EXPECT_NE(Quiet::take().find("unknown step mode in generic Step view"), std::string::npos);
}

TEST(GenericStep, StylesSelectionAndWaveTrailGoldens) {
    Quiet quiet;
    for (int32_t style : {0, 1, 2}) {
        StepBench b;
        auto* e = b.editor(64);
        b.paintColours(e, style != 2);
        b.setSteps(e, {0.9f, 0.5f, 0.1f, -0.3f, -0.7f, -1.0f, -0.4f, 0.2f, 0.6f, 1.0f, 0.3f, -0.2f, -0.6f, 0.0f,
                       0.45f, 0.8f});
        b.bind(e, OX_View_GenericStep::kMeter, b.vi.play);
        b.vi.values[static_cast<size_t>(b.vi.play)] = 4;
        b.tick();
        // The style goes straight to the port with setParameterValue, so no style parameter needs
        // to be bound.
        const float s = static_cast<float>(style);
        e->setParameterValue(OX_View_GenericStep::kStepMode, &s);
        e->setProperty("dot shape", 0, style == 1 ? "circle" : "square");
        EXPECT_TRUE(b.golden("generic_step_style" + std::to_string(style) + ".png")) << style;
        if (style == 2) {
            // Selected steps take the meter colour; the play step is not
            // marked while selecting.
            for (int32_t i : {2, 3, 9}) e->setSelected(i, true);
            // The selection flags and the selection mode are set separately; setting the flags as
            // above is followed by turning on the mode, so that the golden shows the selecting
            // state.
            e->setSelectionMode(true);
            EXPECT_TRUE(b.golden("generic_step_selection.png"));
        }
    }
}

TEST(GenericStep, WaveTrailFadesAndRedrawsStopSixtyTicksAfterThePhaseStops) {
    Quiet quiet;
    StepBench b;
    auto* e = b.add<CountingStep>(OX_Rect{10, 10, 138, 50});
    b.paintColours(e, false);
    b.bind(e, OX_View_GenericStep::kMeter, b.vi.phase);
    b.bind(e, OX_View_GenericStep::kWaveVal, b.vi.waveValue);
    // These references write straight into the engine's values. The editor sees each change only
    // at the next tick, so every phase and value pair below gives one reading.
    float& phase = b.vi.values[static_cast<size_t>(b.vi.phase)];
    float& value = b.vi.values[static_cast<size_t>(b.vi.waveValue)];
    for (int32_t k = 0; k < 8; ++k) {
        phase = 0.1f + 0.08f * static_cast<float>(k);
        value = std::sin(static_cast<float>(k) * 0.8f) * 0.9f;
        b.tick();  // the tick paints what it marked: one trail entry
    }
    EXPECT_TRUE(b.golden("generic_step_wave_trail.png"));
    // The phase stops: 60 more ticks redraw (the fade), the 61st does not.
    int32_t redraws = 0, lastRedraw = 0;
    for (int32_t t = 1; t <= 80; ++t) {
        // Comparing the count before and after a tick counts ticks that redraw, not calls, so a
        // tick that asks twice still adds one.
        const int32_t before = e->redraws;
        b.tick();
        if (e->redraws != before) ++redraws, lastRedraw = t;
    }
    // Taken together the two checks leave no gap: 59 redrawing ticks with the last at 59 means
    // ticks 1 to 59 each redrew and 60 to 80 did not.
    EXPECT_EQ(redraws, 59);
    EXPECT_EQ(lastRedraw, 59);
}

TEST(GenericStep, PlainDrawDragsFollowTheLineAndClampedValuesCarryOn) {
    Quiet quiet;
    StepBench b;
    auto* e = b.editor(64);
    b.setSteps(e, {});
    b.press(StepBench::x(2), StepBench::y(1));
    b.drag(StepBench::x(6), StepBench::y(-1));
    b.release(StepBench::x(6), StepBench::y(-1));
    // The drag jumps four steps in one move, and the steps between are filled from the line: from
    // 1 to -1 is -0.5 a step.
    expectNear(b.row(e, 2, 6), {1, 0.5f, 0, -0.5f, -1});
    // One group for the gesture, and undo restores the whole block.
    EXPECT_EQ(b.undoNames(), (std::vector<std::string>{"Change Parameter"}));
    b.vm.undo();
    expectNear(b.row(e, 0, 15), std::vector<float>(16, 0.0f));
    // The editor's row alone is not enough; the engine's block must be back at its old value too.
    expectNear({b.vi.floats(b.vi.stepBlocks[64])[4]}, {0});

    // The previous point above the steps: the clamped value walks on.
    const vec2 above{StepBench::x(3), StepBench::y(1.5f)}, below{StepBench::x(7), StepBench::y(-1.5f)};
    // These points lie above and below the control, at y = 5 and y = 65, so the handlers are
    // called directly instead of going through the bench's press.
    ASSERT_TRUE(e->mouseDown(&above, 0));
    e->mouseDrag(&below);
    e->mouseUp(&below);
    // The slope comes from the unclamped pointer values, (-1.5 - 1.5) / 4 = -0.75 a step, but the
    // walk starts at the clamped 1. That gives 1, 0.25, -0.5, then -1.25, which is held at -1.
    expectNear(b.row(e, 3, 7), {1, 0.25f, -0.5f, -1, -1});

    // Clicking again on an unchanged value sends nothing.
    const int32_t sets = b.vi.engineSets;
    b.press(StepBench::x(7), StepBench::y(-1));
    EXPECT_EQ(b.vi.engineSets, sets);
    b.release(StepBench::x(7), StepBench::y(-1));
}

TEST(GenericStep, OptionDragDrawsALineFromThePressAndRestoresWhatItLeaves) {
    Quiet quiet;
    StepBench b;
    auto* e = b.editor(64);
    b.setSteps(e, {0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f});
    // With Option the press point stays the fixed end of the line, while a plain drag goes on from
    // the previous pointer position.
    b.press(StepBench::x(0), StepBench::y(0), kOption);
    b.drag(StepBench::x(4), StepBench::y(1));
    expectNear(b.row(e, 0, 5), {0, 0.25f, 0.5f, 0.75f, 1, 0.5f});
    b.drag(StepBench::x(2), StepBench::y(1));
    b.release(StepBench::x(2), StepBench::y(1));
    // Pulling the end back from step 4 to step 2 makes the line steeper, 0.5 a step, and steps 3
    // and 4 get back the 0.3 and 0.4 they had before the press.
    expectNear(b.row(e, 0, 4), {0, 0.5f, 1, 0.3f, 0.4f});
}

TEST(GenericStep, ModifierDrawTools) {
    Quiet quiet;
    using G = OX_View_GenericStep;
    struct Case {
        int32_t tool;
        int32_t fromStep, toStep;
        float fromValue, toValue;
        std::vector<float> start, expected;
    };
    const std::vector<float> base{0.2f, 0.4f, 0.6f, 0.8f, -0.4f, 0.1f, 0.0f, 0.3f};
    // Scale multiplies the whole row: 0.5 up means a factor of 1.5, so 0.2 becomes 0.3 and 0.8 is
    // held at 1. Fine moves the row by 10 of 20 units, which is 0.005, and then cuts to
    // hundredths: 0.205 goes back to 0.2 while -0.395 becomes -0.39. Erase touches only the steps
    // the drag passes, 3 to 5.
    const Case cases[] = {
        {G::kErase, 3, 5, 0, 0, base, {0.2f, 0.4f, 0.6f, 0, 0, 0, 0.0f, 0.3f}},
        {G::kScale, 2, 2, 0, 0.5f, base, {0.3f, 0.6f, 0.9f, 1.0f, -0.6f, 0.15f, 0, 0.45f}},
        // Fine: half the inner height is 0.01; the truncation eats 0.005 of
        // positive values and moves negative ones toward zero.
        {G::kFine, 2, 2, 0, 0.5f, base, {0.2f, 0.4f, 0.6f, 0.8f, -0.39f, 0.1f, 0, 0.3f}},
        // Shift by two steps (16 steps rotate) and up by 0.5: 0.8 wraps to -0.7.
        {G::kShift, 2, 4, 0, 0.5f, base, {0.5f, 0.5f, 0.7f, 0.9f, -0.9f, -0.7f, 0.1f, 0.6f}},
    };
    for (const Case& c : cases) {
        StepBench b;
        auto* e = b.editor(64);
        std::vector<float> row(16, 0.0f);
        // The row is padded to 16 zeros because Shift rotates all 16 steps: steps 0 and 1 receive
        // the zeros from the end, raised to 0.5.
        std::copy(c.start.begin(), c.start.end(), row.begin());
        float* block = b.vi.floats(b.vi.stepBlocks[64]);
        std::copy(row.begin(), row.end(), block);
        b.vi.extern_setParameter(b.vi.stepBlocks[64], block, 0);
        // The tool is a static setting, not one of the editor, and has to be chosen before the
        // Command press that uses it.
        OX_View_GenericStep::setModifierDrawMode(c.tool);
        b.press(StepBench::x(c.fromStep), StepBench::y(c.fromValue), kCommand);
        b.drag(StepBench::x(c.toStep), StepBench::y(c.toValue));
        b.release(StepBench::x(c.toStep), StepBench::y(c.toValue));
        expectNear(b.row(e, 0, 7), c.expected);
        EXPECT_EQ(b.undoNames().size(), 1u) << c.tool;
    }
}

TEST(GenericStep, ShiftAndWarpDragsLogTheirWorkbenchOncePerGesture) {
    Quiet quiet;
    for (int32_t tool : {OX_View_GenericStep::kShift, OX_View_GenericStep::kWarp}) {
        StepBench b;
        auto* e = b.editor(64);
        b.setSteps(e, {-1, -0.5f, 0, 0.5f, 1});
        OX_View_GenericStep::setModifierDrawMode(tool);
        // Drops what the set-up logged, so the counts below cover this one gesture.
        Quiet::take();
        b.press(StepBench::x(4), StepBench::y(0.2f), kCommand);
        // Five moves in one gesture: a workbench prepared or committed for each move instead of
        // for the gesture would be counted more than once.
        for (int32_t k = 0; k < 5; ++k) b.drag(StepBench::x(4 + k), StepBench::y(0.2f + 0.1f * k));
        b.release(StepBench::x(9), StepBench::y(0.6f));
        const std::string log = Quiet::take();
        // Counts how often the text occurs, starting each search one character after the last hit.
        auto count = [&log](const std::string& what) {
            size_t n = 0;
            for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
            return n;
        };
        EXPECT_EQ(count("prepareWorkbench - 16 samples"), 1u) << tool;
        EXPECT_EQ(count("commitWorkbench - 16 samples"), 1u) << tool;
        // The phase warp is logged only by the Warp tool, so Shift must leave no trace of it.
        EXPECT_EQ(count("warpPhase"), tool == OX_View_GenericStep::kWarp ? 1u : 0u);
        for (int32_t i = 0; i < 16; ++i) {
            EXPECT_TRUE(std::isfinite(e->getStep(i)));
            EXPECT_LE(std::fabs(e->getStep(i)), 1.0f);
        }
    }
}

TEST(GenericStep, SelectionGesturesLimitEditsToSelectedSteps) {
    Quiet quiet;
    StepBench b;
    auto* e = b.editor(64);
    b.setSteps(e, {});
    // Shift on an unselected step selects it and also turns on selection mode; the same press on a
    // selected step takes it away again.
    b.press(StepBench::x(3), 30, kShift);
    b.release(StepBench::x(3), 30);
    EXPECT_TRUE(e->isSelectionMode());
    b.press(StepBench::x(3), 30, kShift);  // on a selected step: a deselect drag
    b.release(StepBench::x(3), 30);
    EXPECT_FALSE(e->isSelectionMode()) << "deselecting the last step ends selection mode";

    b.press(StepBench::x(3), 30, kShift);
    b.drag(StepBench::x(6), 30);
    b.release(StepBench::x(6), 30);
    for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(e->isSelected(i), i >= 3 && i <= 6) << i;
    // A plain drag across 0..10 changes 3..6 only.
    b.press(StepBench::x(4), StepBench::y(1));
    // The gesture started on step 4, which is selected, so it draws. The two moves go back to step
    // 0 and then across to step 10, passing unselected steps on both sides of 3..6.
    b.drag(StepBench::x(0), StepBench::y(1));
    b.drag(StepBench::x(10), StepBench::y(1));
    b.release(StepBench::x(10), StepBench::y(1));
    for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(e->getStep(i), i >= 3 && i <= 6 ? 1.0f : 0.0f) << i;
    // A click on an unselected step, released there, ends selection mode
    // and changes nothing.
    b.press(StepBench::x(12), StepBench::y(-1));
    b.release(StepBench::x(12), StepBench::y(-1));
    EXPECT_FALSE(e->isSelectionMode());
    // The press was at the value -1, so a 0 here shows that the click only ended the selection and
    // drew nothing.
    EXPECT_EQ(e->getStep(12), 0.0f);
    // A press beside the row never selects beyond it.
    b.press(12, 30, kShift);
    // The row covers x from 15 to 143, so this drag starts to its left and ends well to its right.
    // The steps from 16 on exist in the editor's arrays but are not shown, and must stay
    // unselected.
    b.drag(200, 30);
    b.release(200, 30);
    for (int32_t i = 16; i < OX_View_GenericStep::kMaxSteps; ++i) ASSERT_FALSE(e->isSelected(i)) << i;
}

TEST(GenericStep, BarStylePressGrabsThePlayStep) {
    Quiet quiet;
    StepBench b;
    auto* e = b.editor(64);
    b.setSteps(e, {});
    b.bind(e, OX_View_GenericStep::kMeter, b.vi.play);
    b.vi.values[static_cast<size_t>(b.vi.play)] = 5;
    // The editor learns the play step only from the timer, so without this tick the press on step
    // 5 would be an ordinary draw.
    b.tick();
    b.press(StepBench::x(5), StepBench::y(0.5f));
    // After grabbing the play step, the pointer's column no longer matters: the drag ends over
    // step 9, but its value of -0.5 goes to step 5 and the steps between stay at 0.
    b.drag(StepBench::x(9), StepBench::y(-0.5f));
    b.release(StepBench::x(9), StepBench::y(-0.5f));
    EXPECT_EQ(e->getStep(5), -0.5f);
    for (int32_t i : {6, 7, 8, 9}) EXPECT_EQ(e->getStep(i), 0.0f) << i;
}

// A long row in a narrow editor spreads over the whole width (a step may
// get less than a unit), and the pointer finds its steps there.
TEST(GenericStep, ManyStepsInANarrowEditorSpreadOverItsWidth) {
    Quiet quiet;
    StepBench b;
    // Each step gets 90 / 128, about 0.7 units, so one unit of pointer movement can cover more
    // than one step.
    auto* e = b.editor(512, 100);  // 90 units for 128 steps
    ASSERT_EQ(e->getStepCount(), 128);
    const OX_Rect in = e->getInnerRect();
    const float sw = e->currentStepWidth();
    EXPECT_FLOAT_EQ(sw, in.w / 128.0f);
    EXPECT_FALSE(e->hasRoomForDots());
    // The centre of a step at the real, fractional width; StepBench::x assumes steps 8 wide and
    // would miss here.
    const auto xOf = [&](int32_t i) { return in.x + (static_cast<float>(i) + 0.5f) * sw; };
    b.press(xOf(5), StepBench::y(1));
    // The line falls by 2 over 75 steps, about 0.027 a step, so the tolerance of 0.05 below allows
    // for an end that is off by a step.
    b.drag(xOf(80), StepBench::y(-1));
    b.release(xOf(80), StepBench::y(-1));
    EXPECT_EQ(e->getStep(5), 1.0f);
    // Pointer positions are whole units: the line ends within a step's width.
    EXPECT_NEAR(e->getStep(80), -1.0f, 0.05f);
    EXPECT_EQ(e->getStep(127), 0.0f) << "the last step lies at the right edge, untouched";
    const vec2 from{0, 0}, over{xOf(45), 30};
    e->mouseMoved(&from, &over);
    EXPECT_EQ(e->getHoverStep(), 45);
}

// ---------------------------------------------------------------------------
// The context menu

namespace {

std::string menuOf(StepBench& b) {
    // Removes any scripted choice, so the press only opens the menu for its text to be read and no
    // command runs.
    b.menus.dismiss();
    b.press(StepBench::x(1), 30, kControl);
    b.release(StepBench::x(1), 30);
    return b.menus.lastMenuText();
}

void choose(StepBench& b, const std::string& path) {
    // The choice must be scripted before the press, because the menu is answered while the press
    // is handled. A slash in the path leads into a submenu.
    b.menus.choose(path);
    b.press(StepBench::x(1), 30, kControl);
    b.release(StepBench::x(1), 30);
}

}  // namespace

TEST(GenericStep, ContextMenuFollowsClipboardSelectionAndIndexMode) {
    Quiet quiet;
    // The clipboard is shared by all editors of the process, so a copy made by an earlier test
    // would otherwise put "Paste" into the fresh menu.
    OX_View_GenericStep::clearStepClipboard();
    StepBench b;
    auto* e = b.editor(64);
    const std::string fresh = menuOf(b);
    EXPECT_EQ(fresh.find("Paste"), std::string::npos);
    EXPECT_EQ(fresh.find("Spectralize"), std::string::npos);
    EXPECT_EQ(fresh.find("Deselect"), std::string::npos);
    EXPECT_NE(fresh.find("  Erase [x]"), std::string::npos) << fresh;
    const std::string expectedStart =
        "Copy\n-\nShapes\n  Ramp\n  Triangle\n  Sine\n  Cosine\n  Root\n  Quadric\n-\nModifier-Draw\n  Erase [x]\n"
        "  Scale\n  Shift\n  Warp\n  Fine\nSelection\n  Select every 2nd\n  Select every 3rd\n  Select every 4th\n"
        "Reverse\nInvert\nRandomize\nSoften\nNormalize\nMake Unipolar\nStraighten\nReset\n-\nQuantise 4\n"
        "Quantise 6\nQuantise 8\nQuantise 12\nQuantise 16\nQuantise 24\n";
    // Only the beginning is compared, so entries after the quantise group do not affect this
    // check.
    EXPECT_EQ(fresh.substr(0, expectedStart.size()), expectedStart) << fresh;
    EXPECT_EQ(e->getStepCount(), 16);

    choose(b, "Copy");
    const std::string copied = menuOf(b);
    // A search backwards from position 0 can match only at the start, so this tests that the menu
    // begins with this text.
    EXPECT_EQ(copied.rfind("Copy\nPaste\n-\nShapes\n", 0), 0u) << copied;

    choose(b, "Selection/Select every 3rd");
    EXPECT_TRUE(e->isSelectionMode());
    // Counting starts at step 0, so steps 0, 3, 6, 9, 12 and 15 are selected.
    for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(e->isSelected(i), i % 3 == 0) << i;
    const std::string selecting = menuOf(b);
    EXPECT_NE(selecting.find("Selection\n  Deselect\n  Invert\n  Shift Left\n  Shift Right\n  Select every 2nd\n"),
              std::string::npos)
        << selecting;

    StepBench other;  // another editor of the process sees the choice
    other.editor(64);
    choose(b, "Modifier-Draw/Warp");
    EXPECT_EQ(OX_View_GenericStep::getModifierDrawMode(), OX_View_GenericStep::kWarp);
    EXPECT_NE(menuOf(other).find("  Warp [x]"), std::string::npos);

    StepBench indexed;
    auto* ie = indexed.editor(512);
    // A count with maximum 17 switches the editor to index mode, which adds "Spectralize" and the
    // list of counts. The list has 18 labels, one for each index from 0 to 17.
    indexed.bind(ie, OX_View_GenericStep::kNumSteps, indexed.vi.counts[17]);
    const std::string index = menuOf(indexed);
    EXPECT_NE(index.find("  Quadric\n  Spectralize\n"), std::string::npos) << index;
    EXPECT_NE(index.find("Quantise 24\n-\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n16\n24\n32\n48\n64\n96\n128\n"),
              std::string::npos)
        << index;
}

TEST(GenericStep, ShapesAndTransforms) {
    Quiet quiet;
    struct Case {
        const char* path;
        int32_t count;
        std::vector<float> start, expected;
    };
    // Soften leaves the end steps alone and mixes each inner one from the old values, 0.2, 0.6 and
    // 0.2: step 2 gets 0.2 from the old 1, not 0.12 from the new 0.6. Normalize spreads the row's
    // range over -1..1 and Make Unipolar over 0..1. Ramp reaches 1 at the fifth step and starts
    // again at -1 behind the count, while Reverse leaves the step behind its count of 4 as it was.
    const Case cases[] = {
        {"Shapes/Ramp", 5, {}, {-1, -0.5f, 0, 0.5f, 1, -1}},
        {"Shapes/Sine", 4, {}, {0, 1, 0, -1, 0}},
        {"Shapes/Cosine", 4, {}, {-1, 0, 1, 0}},
        {"Shapes/Triangle", 4, {}, {-1, 0, 1, 0}},
        {"Quantise 4", 4, {0.3f, -0.3f, 1, -1}, {0.25f, -0.25f, 1, -1}},
        {"Soften", 4, {0, 1, 0, 0}, {0, 0.6f, 0.2f, 0}},
        {"Normalize", 2, {0.2f, 0.4f}, {-1, 1}},
        {"Make Unipolar", 2, {0.2f, 0.4f}, {0, 1}},
        {"Invert", 3, {0.5f, -0.25f, 0}, {-0.5f, 0.25f, 0}},
        {"Reset", 3, {0.5f, -0.25f, 1}, {0, 0, 0}},
        {"Reverse", 4, {0.1f, 0.2f, 0.3f, 0.4f, 0.9f}, {0.4f, 0.3f, 0.2f, 0.1f, 0.9f}},
        {"Straighten", 5, {0, 0.9f, -0.9f, 0.2f, 1}, {0, 0.25f, 0.5f, 0.75f, 1}},
    };
    for (const Case& c : cases) {
        StepBench b;
        b.vi.values[static_cast<size_t>(b.vi.counts[127])] = static_cast<float>(c.count);
        auto* e = b.editor(64);
        // The count is bound after the block made by editor(); the other way round the block would
        // set the count back to 16.
        b.bind(e, OX_View_GenericStep::kNumSteps, b.vi.counts[127]);
        std::vector<float> row(16, 0.0f);
        std::copy(c.start.begin(), c.start.end(), row.begin());
        std::copy(row.begin(), row.end(), b.vi.floats(b.vi.stepBlocks[64]));
        b.vi.extern_setParameter(b.vi.stepBlocks[64], b.vi.blocks[b.vi.stepBlocks[64]].data(), 0);
        choose(b, c.path);
        expectNear(b.row(e, 0, static_cast<int32_t>(c.expected.size()) - 1), c.expected);
        // The engine has the new block, and one undo step brings the old one back.
        EXPECT_NEAR(b.vi.floats(b.vi.stepBlocks[64])[0], c.expected[0], 1e-5f) << c.path;
        // One undo is enough because the whole transform is a single step, even though it changes
        // many values.
        b.vm.undo();
        EXPECT_NEAR(e->getStep(0), row[0], 1e-6f) << c.path;
    }
}

TEST(GenericStep, StraightenNeedsTwoStepsToJoin) {
    Quiet quiet;
    StepBench b;
    auto* e = b.editor(64);
    b.setSteps(e, {0.5f, -0.5f, 0.25f});
    for (int32_t selectedCount : {0, 1}) {
        // The first round selects nothing and the second only step 0. Selection mode is turned on
        // by hand, since an empty selection would otherwise not limit the command.
        for (int32_t i = 0; i < 16; ++i) e->setSelected(i, i < selectedCount);
        e->setSelectionMode(true);
        const int32_t sets = b.vi.engineSets;
        const size_t undos = b.undoNames().size();
        choose(b, "Straighten");
        // A command with nothing to join must not send the unchanged block and must not leave an
        // empty undo step.
        EXPECT_EQ(b.vi.engineSets, sets) << selectedCount;
        EXPECT_EQ(b.undoNames().size(), undos) << selectedCount;
        expectNear(b.row(e, 0, 2), {0.5f, -0.5f, 0.25f});
    }
}

TEST(GenericStep, CopyInOneEditorPastesInAnother) {
    Quiet quiet;
    StepBench first;
    first.vi.values[static_cast<size_t>(first.vi.counts[127])] = 8;
    auto* a = first.editor(64);
    first.bind(a, OX_View_GenericStep::kNumSteps, first.vi.counts[127]);
    // Ten values are written but the count is 8, so 0.9 and 1.0 lie behind the row and must not be
    // copied.
    first.setSteps(a, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f});
    choose(first, "Copy");

    StepBench second;
    auto* b = second.editor(64);
    // The target starts with ones, so the zeros expected in steps 8 to 15 show that the paste
    // clears what the 8 copied steps do not cover.
    second.setSteps(b, std::initializer_list<float>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    choose(second, "Paste");
    expectNear(second.row(b, 0, 15), {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0, 0, 0, 0, 0, 0, 0, 0});
}

TEST(GenericStep, StepCountLabelSetsTheIndexWithAnUndoStep) {
    Quiet quiet;
    StepBench b;
    auto* e = b.editor(512);
    b.vi.values[static_cast<size_t>(b.vi.counts[17])] = 6;
    b.bind(e, OX_View_GenericStep::kNumSteps, b.vi.counts[17]);
    ASSERT_EQ(e->getStepCount(), 8);
    // The label names the count, but the parameter receives its place in the list: 24 is index 12,
    // just as the starting index 6 means 8 steps.
    choose(b, "24");
    EXPECT_EQ(b.value(b.vi.counts[17]), 12.0f);
    EXPECT_EQ(e->getStepCount(), 24);
    b.vm.undo();
    EXPECT_EQ(b.value(b.vi.counts[17]), 6.0f);
    EXPECT_EQ(e->getStepCount(), 8);
}

TEST(GenericStep, HarmonicResynthesisIsRepeatableWithAnInjectedSourceAndShowsAllSteps) {
    Quiet quiet;
    auto run = [](int (*source)()) {
        StepBench b;
        auto* e = b.editor(512);
        // Index 2 means 4 steps, so the change to 128 steps and index 17 after the command is
        // visible.
        b.vi.values[static_cast<size_t>(b.vi.counts[17])] = 2;
        b.bind(e, OX_View_GenericStep::kNumSteps, b.vi.counts[17]);
        float* block = b.vi.floats(b.vi.stepBlocks[512]);
        std::fill(block, block + 128, 0.0f);
        block[0] = 1;  // the fundamental only
        b.vi.extern_setParameter(b.vi.stepBlocks[512], block, 0);
        // The source is static and gives the phases; a fixed one makes the result exact. It has to
        // be set back to nullptr afterwards, or later tests would go on using it.
        OX_View_GenericStep::setResynthesisRandomSource(source);
        choose(b, "Shapes/Spectralize");
        OX_View_GenericStep::setResynthesisRandomSource(nullptr);
        EXPECT_EQ(e->getStepCount(), 128);
        EXPECT_EQ(b.value(b.vi.counts[17]), 17.0f);
        std::vector<float> out;
        for (int32_t i = 0; i < 128; ++i) out.push_back(e->getStep(i));
        return out;
    };
    const std::vector<float> zero = run([] { return 0; });
    // Phase 0: one sine cycle over 128 steps at full scale.
    for (int32_t j = 0; j < 128; ++j)
        EXPECT_NEAR(zero[static_cast<size_t>(j)], std::sin(j * 2.0 * 3.14159265358979 / 128), 1e-5) << j;
    // A quarter-cycle phase (32 of 128) turns it into a cosine.
    const std::vector<float> quarter = run([] { return 32; });
    // A cosine starts at 1 and reaches -1 half a cycle later, at step 64 of 128.
    EXPECT_NEAR(quarter[0], 1.0f, 1e-5f);
    EXPECT_NEAR(quarter[64], -1.0f, 1e-5f);
    // An exact comparison of all 128 floats: the same source must give the same row again, even on
    // a new bench and editor.
    EXPECT_EQ(run([] { return 32; }), quarter);
}
