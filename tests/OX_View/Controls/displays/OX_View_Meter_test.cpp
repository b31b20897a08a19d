// The meter: which polled changes redraw, where bars, markers and cells go,
// the running light's window, the level records' polling and size check,
// the module-update trigger, and its script lines and clone.
#include <gtest/gtest.h>

#include <cstring>

#include "OX_View/Controls/displays/LevelTestKit.h"
#include "OX_View/Controls/displays/OX_View_Meter.h"

using namespace controltest;
using namespace leveltest;

namespace {

using Meter = Counting<OX_View_Meter>;

// Checks a meter control by writing values or level records straight into the fake parameter store
// and letting tick() deliver them. Nothing announces a write, so what the meter shows changes at a
// poll, and the redraw counter tells whether it found the change worth showing. Geometry is then
// read from a recording context that lists filled rectangles, or from a test graphic that lists
// its drawn frames. Setup has to bind the meter and rebuild the timer chain before ticking. Some
// tests skip the poll and hand the meter its value directly.
struct MeterBench : Bench {
    MeterBench() : Bench(240, 120) {}
    // An id below zero selects the bench's plain 0..1 meter. The chain is rebuilt after binding so
    // that the new meter is polled, and the counter is cleared last so that redraws caused by the
    // setup do not count.
    Meter* meter(OX_Rect r, int32_t port = OX_View_Meter::kPortValue, int32_t id = -1) {
        auto* m = add<Meter>(r);
        if (id < 0) id = vi.meter;
        bind(m, port, id);
        vm.requestTimerChainRebuild();
        m->redraws = 0;
        return m;
    }
    void publish(int32_t id, float v) { vi.values[static_cast<size_t>(id)] = v; }
    // Builds a block as long as the parameter's maxValue and puts one record at its front. Levels
    // not given stay 255, which the multi port draws no marker for. The caller must not pass more
    // levels than the record holds, and the block must be at least as long as the record.
    void record(int32_t id, std::initializer_list<uint8_t> levels, uint32_t divisor) {
        std::vector<uint8_t>& block = vi.blocks[id];
        block.assign(static_cast<size_t>(vi.param(id)->maxValue), 0);
        OX_MultiMeterRecord r{};
        std::memset(r.levels, 255, sizeof r.levels);
        std::copy(levels.begin(), levels.end(), r.levels);
        r.divisor = divisor;
        std::memcpy(block.data(), &r, sizeof r);
    }
};

}  // namespace

TEST(Meter, RedrawsOnlyWhenTheShownValueChanges) {
    struct Step {
        float published;
        bool redraws;
        float shown;
    };
    struct Case {
        const char* what;
        int32_t frames;  // 0: no "MeterValue" graphic
        float start;
        std::vector<Step> steps;
    } cases[] = {
        {"bar: moves of 0.01 or less are not shown", 0, 0.2f, {{0.205f, false, 0.2f}, {0.211f, true, 0.211f}}},
        {"11 frames: only a new frame is shown", 11, 0.44f, {{0.449f, false, 0.44f}, {0.45f, true, 0.45f}}},
    };
    for (const Case& c : cases) {
        MeterBench b;
        Meter* m = b.meter({10, 10, 103, 16});
        // With 11 frames the value spans ten steps: 0.44 and 0.449 both round to frame 4, while
        // 0.45 reaches 4.5 and goes to frame 5.
        if (c.frames) {
            auto* g = box(b, "Lvl", 103, 16, 0x00ff00ff);
            g->addFrames(&b.vm, c.frames);
            m->setGraphic(g, OX_View_Meter::kMeterValue);
        }
        b.publish(b.vi.meter, c.start);
        // The first tick makes the start value the shown one, against which the steps are
        // measured.
        b.tick();
        ASSERT_FLOAT_EQ(m->getValue(), c.start) << c.what;
        // A move is compared with the value last shown, not the one last polled. 0.211 is only
        // 0.006 above the skipped 0.205 but 0.011 above the shown 0.2, so it redraws. Small moves
        // therefore add up instead of being lost.
        for (const Step& s : c.steps) {
            m->redraws = 0;
            b.publish(b.vi.meter, s.published);
            b.tick();
            EXPECT_EQ(m->redraws > 0, s.redraws) << c.what << " at " << s.published;
            EXPECT_FLOAT_EQ(m->getValue(), s.shown) << c.what;
        }
    }
}

TEST(Meter, BarsStartAtTheRangesZero) {
    struct Case {
        // 0 picks the bipolar meter and anything else the plain one; the real ids are known only
        // once a bench exists.
        int32_t id;
        bool vertical;
        float value;
        OX_Rect bar;
    } cases[] = {
        // Bipolar -1..1, inner width 100: the zero point is 50 in.
        {0, false, -0.5f, {10 + 1 + 25, 11, 25, 14}},
        {0, false, 0.5f, {10 + 1 + 50, 11, 25, 14}},
        // 0..1 vertical, inner height 100: grows up from the bottom.
        {1, true, 0.25f, {11, 11 + 75, 14, 25}},
    };
    for (const Case& c : cases) {
        MeterBench b;
        const int32_t id = c.id == 0 ? b.vi.meterBipolar : b.vi.meter;
        // The outer size is 102 by 16, or turned for the vertical case. A border of 1 on each side
        // leaves 100 by 14, so a value maps to whole pixels: -0.5 lies 25 in, and its bar runs
        // from there to the zero point at 50.
        Meter* m = b.meter(c.vertical ? OX_Rect{10, 10, 16, 102} : OX_Rect{10, 10, 102, 16},
                           OX_View_Meter::kPortValue, id);
        if (c.vertical) m->setProperty("direction", 0, "vertical");
        // Only the value colour is set, so the bar is the one filled rectangle.
        m->setColour(b.vm.findColour("green"), OX_View_Meter::kValue);
        m->setParameterValue(0, &c.value);
        RectContext ctx;
        ctx.setSurfaceSize(240, 120);
        m->draw(&ctx);
        ASSERT_EQ(ctx.filled.size(), 1u);
        const OX_Rect& r = ctx.filled[0];
        EXPECT_FLOAT_EQ(r.x, c.bar.x) << c.value;
        EXPECT_FLOAT_EQ(r.y, c.bar.y) << c.value;
        EXPECT_FLOAT_EQ(r.w, c.bar.w) << c.value;
        EXPECT_FLOAT_EQ(r.h, c.bar.h) << c.value;
    }
}

TEST(Meter, RunningLightIsLitInsideItsWindow) {
    // With step 2 and range 1 the light is on from 2 up to but not including 3. The two redraw
    // columns differ only while the value moves inside that window.
    struct Step {
        float value;
        bool lit;
        bool redrawPlain, redrawDimming;
    } steps[] = {
        {1.9f, false, false, false},  // unlit before and after: nothing to show
        {2.0f, true, true, true},
        {2.5f, true, false, true},  // still lit: only a dimming light changes
        {3.0f, false, true, true},
    };
    for (bool dimming : {false, true}) {
        MeterBench b;
        // The kind is changed before the meter binds to the parameter, which gives the test a
        // polled value reaching beyond 0..1.
        b.vi.param(b.vi.wide)->kind = ParamInfo::kMeter;  // a 0..5000 position
        Meter* m = b.meter({10, 10, 20, 20}, OX_View_Meter::kPortValue, b.vi.wide);
        m->setColour(b.vm.findColour("red"), OX_View_Meter::kValue);
        m->setProperty("RunningLight", 0, "Yes");
        m->setProperty("runningStep", 0, "2");
        m->setProperty("runningRange", 0, "1");
        if (dimming) m->setProperty("Dimming", 0, "Yes");
        for (const Step& s : steps) {
            // Cleared in each step, since the property calls and the earlier steps may have
            // redrawn.
            m->redraws = 0;
            b.publish(b.vi.wide, s.value);
            b.tick();
            EXPECT_EQ(m->redraws > 0, dimming ? s.redrawDimming : s.redrawPlain) << s.value << " dim " << dimming;
            RectContext ctx;
            ctx.setSurfaceSize(240, 120);
            m->draw(&ctx);
            // Dimming changes how brightly the light is drawn, not whether it is, so both runs
            // expect the same count.
            EXPECT_EQ(ctx.filled.size(), s.lit ? 1u : 0u) << s.value;
        }
    }
}

TEST(Meter, DimmingFadesAcrossTheWindow) {
    MeterBench b;
    b.vi.param(b.vi.wide)->kind = ParamInfo::kMeter;
    Meter* m = b.meter({0, 0, 20, 20}, OX_View_Meter::kPortValue, b.vi.wide);
    m->setColour(b.vm.findColour("white"), OX_View_Meter::kValue);
    // The first entry spells out std::pair to give the list its element type, which the bare
    // braces after it take on.
    for (auto [n, v] : {std::pair{"RunningLight", "1"}, {"Dimming", "1"}, {"runningStep", "2"}, {"runningRange", "1"}})
        m->setProperty(n, 0, v);
    const float v = 2.5f;
    m->setParameterValue(0, &v);
    // Starting from a cleared surface, the alpha read below comes from the meter alone.
    b.vm.context.clearSurface();
    m->draw(&b.vm.context);
    // Half way through the window: white at half alpha over the cleared surface.
    const auto* px = reinterpret_cast<const uint8_t*>(b.vm.context.getPixels());
    // Byte offset of the pixel at (5, 5), well inside the light: full rows first, then the column,
    // at four bytes a pixel. The fourth byte is the alpha, expected near 255 / 2.
    const size_t at = (5 * static_cast<size_t>(b.vm.context.getRowLength()) + 5) * 4;
    EXPECT_NEAR(px[at + 3], 128, 2);
}

TEST(Meter, LevelRecordsPlaceMarkersAndPollLazily) {
    Quiet quiet;
    MeterBench b;
    // The width of 103 gives a marker 102 pixels of travel, one less than the width.
    Meter* m = b.meter({10, 10, 103, 16}, OX_View_Meter::kPortMulti, b.vi.block260);
    b.record(b.vi.block260, {127}, 0);
    b.tick();
    EXPECT_EQ(m->getLevels()[0], 127);
    EXPECT_EQ(m->getLevels()[1], 255);
    RectContext ctx;
    ctx.setSurfaceSize(240, 120);
    // Two draws give two rectangles in all, so one marker per draw: the remaining levels of 255
    // are skipped. The second draw also gives the divisor message a chance to repeat.
    m->draw(&ctx);
    m->draw(&ctx);
    // Divisor 0 stands for 254: 102 x 127 / 254 = 51 right of the left edge.
    ASSERT_EQ(ctx.filled.size(), 2u);
    EXPECT_FLOAT_EQ(ctx.filled[0].x, 10 + 51);
    EXPECT_FLOAT_EQ(ctx.filled[0].w, 1);
    const std::string log = Quiet::take();
    // Equal first and last positions allow one occurrence or none, and the check after this rules
    // out none.
    EXPECT_EQ(log.find("div not set - 0"), log.rfind("div not set - 0")) << "logged once per meter";
    EXPECT_NE(log.find("div not set - 0"), std::string::npos);

    // Unchanged: the next four ticks skip the record, the fifth reads it.
    b.tick();
    // The record changes only after a tick has found it unchanged. The skipped ticks must go on
    // showing 127, and then level and divisor arrive together.
    b.record(b.vi.block260, {100}, 200);
    for (int i = 0; i < 4; ++i) {
        b.tick();
        EXPECT_EQ(m->getLevels()[0], 127) << "tick " << i;
    }
    b.tick();
    EXPECT_EQ(m->getLevels()[0], 100);
    EXPECT_EQ(m->getDivisor(), 200u);
}

TEST(Meter, ShortRecordsAreNotRead) {
    Quiet quiet;
    {
        // An 8-byte block cannot hold a 12-byte record.
        MeterBench b;
        Meter* m = b.meter({10, 10, 103, 16}, OX_View_Meter::kPortMulti, b.vi.block8);
        // The block is filled with 7, so levels copied from it by mistake would show as 7 instead
        // of 0.
        b.vi.blocks[b.vi.block8].assign(8, 7);
        // Three ticks give the size message the chance to repeat; it may be logged once.
        b.tick(3);
        EXPECT_EQ(m->getLevels()[0], 0);
        const std::string log = Quiet::take();
        EXPECT_NE(log.find("a level record needs 12"), std::string::npos) << log;
        EXPECT_EQ(log.find("a level record needs 12"), log.rfind("a level record needs 12"));
    }
}

TEST(Meter, SurroundCellsAreTwoRowsOfEight) {
    MeterBench b;
    Meter* m = b.meter({10, 10, 103, 16}, OX_View_Meter::kPortSurround, b.vi.block260);
    auto* g = box(b, "Cell", 13, 8, 0x00ff00ff);
    m->setGraphic(g, OX_View_Meter::kMeterValue);
    // Each level byte feeds one column, the high four bits above and the low four below, each
    // divided by 15. 0xF0 gives 1 over 0, 0x0F gives 0 over 1, and 0x88 gives 8/15 twice. The
    // levels left at 255 are drawn here too, which is why 16 cells are expected.
    b.record(b.vi.block260, {0xF0, 0x0F, 0x88}, 0);
    b.tick();
    // Cleared after the tick so that only the cells of the draw below are counted.
    g->drawn.clear();
    RectContext ctx;
    ctx.setSurfaceSize(240, 120);
    m->draw(&ctx);
    ASSERT_EQ(g->drawn.size(), 16u);
    // 103 over eight columns is 12.875, and the cells come out 13 wide. Half the height of 16
    // gives rows of 8, so the lower one starts at 18.
    EXPECT_FLOAT_EQ(g->drawn[0].rect.w, 13);
    EXPECT_FLOAT_EQ(g->drawn[0].rect.h, 8);
    EXPECT_FLOAT_EQ(g->drawn[1].rect.y, 18);  // low nibble below
    EXPECT_FLOAT_EQ(g->drawn[2].rect.x, 23);  // next column
    EXPECT_FLOAT_EQ(g->drawn[0].position, 1.0f);
    EXPECT_FLOAT_EQ(g->drawn[1].position, 0.0f);
    EXPECT_FLOAT_EQ(g->drawn[3].position, 1.0f);
    EXPECT_NEAR(g->drawn[4].position, 8.0f / 15.0f, 1e-6);
}

TEST(Meter, ModuleUpdateResendsItsModule) {
    MeterBench b;
    b.vi.echo = false;
    // The module's first parameter is "Level"; the meter is far into it.
    const ParamInfo* meterInfo = b.vi.param(b.vi.meter);
    // The index is the distance from "Level", so going back by it from the meter's own id leads to
    // the start of the module.
    b.vi.param(b.vi.meter)->localIndex = meterInfo->ParamID - b.vi.level;
    Meter* m = b.meter({10, 10, 103, 16});
    m->setProperty("ModuleUpdate", 0, "No");  // any value switches it on
    ASSERT_TRUE(m->isModuleUpdate());
    b.publish(b.vi.meter, 0.5f);
    // Emptied just before the tick, so that the list holds only what the trigger sends.
    b.vi.externSets.clear();
    b.tick();
    EXPECT_EQ(m->redraws, 0) << "a trigger meter does not redraw itself";
    ASSERT_FALSE(b.vi.externSets.empty());
    // Sending starts at the module's first parameter rather than at the meter.
    EXPECT_EQ(b.vi.externSets.front(), b.vi.level);
    for (int32_t id : b.vi.externSets) {
        EXPECT_NE(id, b.vi.meter) << "meters are skipped";
        EXPECT_EQ(b.vi.param(id)->moduleId, 1);
    }
    b.vi.externSets.clear();
    b.tick();
    EXPECT_TRUE(b.vi.externSets.empty()) << "an unchanged value sends nothing";
}

TEST(Meter, ScriptLinesMenuAndClone) {
    MeterBench b;
    Meter* m = b.meter({10, 10, 103, 16});
    m->setName("M");
    // Values are normalised when written: "on" comes back as "Yes" and "2" as "2.00".
    for (auto [n, v] : {std::pair{"RunningLight", "on"}, {"runningStep", "2"}, {"runningRange", "1"}})
        m->setProperty(n, 0, v);
    const std::string text = b.writePanel();
    for (const char* line : {"name='direction' id='0' value='horizontal'", "name='RunningLight' id='0' value='Yes'",
                             "name='runningStep' id='0' value='2.00'", "name='runningRange' id='0' value='1.00'"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    // Switches that are off write no line, whereas the direction is written even though this test
    // never sets it.
    EXPECT_EQ(text.find("ModuleUpdate"), std::string::npos);
    EXPECT_EQ(text.find("Dimming"), std::string::npos);

    // A cloned running light is the light of the next window.
    auto* next = b.add<Meter>({10, 30, 103, 16});
    // This meter is added without the bench's meter(), so the chain has to be rebuilt by hand.
    b.vm.requestTimerChainRebuild();
    m->copyStyleTo(next);
    EXPECT_TRUE(next->isRunningLight());
    // The copy starts where the original ends: step 2 plus range 1 is 3. Copying repeatedly thus
    // builds a row of lights with adjoining windows. The range and the bound parameter are taken
    // over unchanged.
    EXPECT_FLOAT_EQ(next->getRunningStep(), 3.0f);
    EXPECT_FLOAT_EQ(next->getRunningRange(), 1.0f);
    EXPECT_EQ(next->getParamInfo(0), m->getParamInfo(0));

    // The edit menu's toggles.
    m->setEditMode(true);
    const vec2 at{20, 20};
    // Queued before the menu opens, because performEditMenu consumes the choice at once.
    b.menus.choose("Dimming");
    m->performEditMenu(&at, true);
    EXPECT_TRUE(m->isDimming());
    EXPECT_NE(b.menus.lastMenuText().find("RunningLight [x]"), std::string::npos) << b.menus.lastMenuText();
}

TEST(Meter, Golden) {
    MeterBench b;
    b.root->setColour(b.vm.findColour("grey40"), 0);
    auto colour = [&](Meter* m, const char* bg, const char* value) {
        m->setColour(b.vm.findColour(bg), OX_View_Meter::kBackground);
        m->setColour(b.vm.findColour("greyA0"), OX_View_Meter::kBorder);
        m->setColour(b.vm.findColour(value), OX_View_Meter::kValue);
    };
    Meter* bar = b.meter({10, 10, 103, 16});
    colour(bar, "grey20", "green");
    Meter* bipolar = b.meter({10, 34, 103, 16}, OX_View_Meter::kPortValue, b.vi.meterBipolar);
    colour(bipolar, "grey20", "orange");
    Meter* vertical = b.meter({130, 10, 16, 100});
    vertical->setProperty("direction", 0, "vertical");
    colour(vertical, "grey20", "yellow");
    Meter* multi = b.meter({10, 58, 103, 16}, OX_View_Meter::kPortMulti, b.vi.block260);
    colour(multi, "grey20", "red");
    // A further value colour for this meter, whose record below holds two levels.
    multi->setColour(b.vm.findColour("blue"), OX_View_Meter::kValue + 1);
    Meter* light = b.meter({160, 10, 20, 20});
    colour(light, "grey20", "green");
    // The light shares the plain meter's value. Its window runs from 0.5 to 1, so the published
    // 0.7 lights it.
    light->setProperty("RunningLight", 0, "1");
    light->setProperty("runningStep", 0, "0.5");
    light->setProperty("runningRange", 0, "0.5");
    b.publish(b.vi.meter, 0.7f);
    b.publish(b.vi.meterBipolar, -0.4f);
    b.record(b.vi.block260, {64, 200}, 255);
    // One tick after the writes brings the values and the record into the meters before the
    // picture is taken.
    b.tick();
    Quiet quiet;
    EXPECT_TRUE(b.golden("meters.png"));
}
