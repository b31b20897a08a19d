// MIDI controllers and MIDI learn: the engine events of a few controllers,
// learning assignments (duplicates, 14-bit pairs, several targets), every
// mode and controller type of the dispatch, controller pages, the
// modulation-source sweep, and the rule that the thread delivering MIDI
// allocates nothing and writes no file (the idle tick does).
#include <gtest/gtest.h>

#include <boost/filesystem.hpp>

#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "AllocationCounter.h"
#include "ControllerTestKit.h"
#include "ObjectLibrary/OX_MIDIAssign.h"
#include "OrvexFrame/files/OX_ProductFolders.h"
#include "OrvexFrame/object/OX_ValueLabelList.h"
#include "OrvexFrame/std/LogCapture.h"

using velorin::test::AllocationProbe;
using velorin::test::StderrFile;

namespace {

using controllertest::assignment;
using controllertest::LearnRig;

bool contains(const std::string& text, const std::string& needle) { return text.find(needle) != std::string::npos; }

}  // namespace

TEST(MidiControllers, EngineEventsAndTheBankSelect) {
    LearnRig rig;
    rig.set(rig.engine->index("PCore", "CtrlA"), 11.0f);
    rig.set(rig.engine->index("PCore", "CtrlB"), 12.0f);
    rig.add(assignment(0, 0, rig.big, 1, 2));  // never reached: controller 0 is the bank
    rig.takeEvents();

    struct Case {
        int32_t controller, value;
        std::vector<int32_t> types;
    };
    const Case cases[] = {
        {0, 3, {}},
        {64, 127, {OXET_Sustain}},
        {123, 0, {OXET_AllNotesOff}},
        {1, 64, {OXET_ModWheel, OXET_Controller}},
        {11, 127, {OXET_ControlA, OXET_Controller}},
        {12, 127, {OXET_ControlB, OXET_Controller}},
        {20, 5, {OXET_Controller}},
    };
    for (const Case& c : cases) {
        rig.cc(c.controller, c.value, 2);
        std::vector<int32_t> types;
        for (const OX_MidiEvent& e : rig.takeEvents()) {
            types.push_back(e.type);
            EXPECT_EQ(e.channel, 2);
        }
        EXPECT_EQ(types, c.types) << c.controller;
    }
    EXPECT_EQ(rig.engine->getMidiBankSelect(), 3);
    EXPECT_FLOAT_EQ(rig.value(rig.big), 0.0f);
    EXPECT_TRUE(contains(rig.drainLog(), "MidiBankSelect 3"));
}

TEST(MidiLearn, LearnDuplicatesAndSeveralTargets) {
    LearnRig rig;
    // Learn mode 0: the target is consumed, nothing stored.
    rig.learnMode(0, 2);
    rig.engine->setMidiLearnTarget(rig.big);
    rig.cc(20, 64);
    EXPECT_EQ(rig.engine->getMidiLearnTargetCount(), 0);
    EXPECT_TRUE(rig.rows().empty());
    EXPECT_TRUE(contains(rig.drainLog(), "mode 0"));

    rig.learnMode(1, 2);
    rig.engine->setMidiLearnTarget(rig.big);
    rig.cc(20, 64, 3);
    ASSERT_EQ(rig.rows().size(), 1u);
    const MidiAssignEntry row = rig.rows()[0];
    EXPECT_EQ(row.channel, 4);
    EXPECT_EQ(row.controller, 20);
    EXPECT_EQ(row.parameter, rig.big);
    EXPECT_EQ(row.mode, 1);
    EXPECT_EQ(row.type, 2);
    EXPECT_EQ(row.page, 0);
    EXPECT_EQ(row.pageOnly, 0);
    // The learning control change already drives the new assignment.
    EXPECT_NEAR(rig.value(rig.big), 127.0f * 64 * 128 / 16128, 1e-3f);
    std::string log = rig.drainLog();
    EXPECT_TRUE(contains(log, "ch 4, cc 20, page 0, mode 1, type 2, parameter")) << log;

    // The same controller for the same parameter again: refused.
    rig.learnMode(1, 0);
    rig.engine->setMidiLearnTarget(rig.big);
    rig.cc(20, 1, 3);
    EXPECT_EQ(rig.rows().size(), 1u);
    EXPECT_TRUE(contains(rig.drainLog(), "MIDI assign not added because controller is already used"));

    // Up to eight targets; negative ones are not added.
    rig.learnMode(1, 2);
    rig.engine->clearMidiLearnTargets();
    rig.engine->addMidiLearnTarget(-1);
    for (int32_t i = 0; i < 10; ++i) rig.engine->addMidiLearnTarget(i % 2 == 0 ? rig.wave : rig.tune);
    EXPECT_EQ(rig.engine->getMidiLearnTargetCount(), 8);
    rig.cc(21, 0);
    EXPECT_EQ(rig.engine->getMidiLearnTargetCount(), 0);
    EXPECT_EQ(rig.rows().size(), 3u);  // one per distinct parameter, the others duplicates

    // Removing a parameter's assignments keeps the others.
    rig.engine->removeMidiAssignments(rig.wave);
    ASSERT_EQ(rig.rows().size(), 2u);
    EXPECT_EQ(rig.rows()[1].parameter, rig.tune);
    rig.engine->clearMidiAssignments();
    EXPECT_TRUE(rig.rows().empty());
    rig.drainLog();
}

TEST(MidiLearn, FourteenBitPairsWithinTenMilliseconds) {
    struct Case {
        const char* name;
        int64_t chunksLater;  // 30 chunks are 10 ms at 48 kHz
        int32_t second;
        int32_t channel;
        bool fourteenBit;
    };
    const Case cases[] = {
        {"5 ms", 15, 39, 0, true},
        {"10 ms", 30, 39, 0, true},
        {"20 ms", 60, 39, 0, false},
        {"other channel", 1, 39, 1, false},
        {"unrelated controller", 1, 40, 0, false},
    };
    for (const Case& c : cases) {
        LearnRig rig;
        rig.learnMode(1, 2);
        rig.engine->setMidiLearnTarget(rig.big);
        rig.cc(7, 64);
        rig.advanceChunks(c.chunksLater);
        rig.cc(c.second, 127, c.channel);
        ASSERT_EQ(rig.rows().size(), 1u) << c.name;
        EXPECT_EQ(rig.rows()[0].type, c.fourteenBit ? 3 : 2) << c.name;
        const std::string log = rig.drainLog();
        EXPECT_EQ(contains(log, "14 bit midi cc detected!"), c.fourteenBit) << c.name << log;
        if (c.chunksLater == 60) {
            EXPECT_TRUE(contains(log, "stop waiting for 14 bit cc. time passed since last learn"));
        }
        if (c.fourteenBit) {
            // The high half set 64 x 128, the low half then its 7 bits.
            EXPECT_NEAR(rig.value(rig.big), 127.0 * (64 * 128 + 127) / 16128, 1e-3) << c.name;
            rig.cc(7, 32);
            EXPECT_NEAR(rig.value(rig.big), 127.0 * (32 * 128 + 127) / 16128, 1e-3) << c.name;
        }
    }
}

TEST(MidiControllers, EveryModeAndControllerType) {
    enum Param { Wave, Big, Tune };
    struct Case {
        const char* name;
        Param param;
        int32_t mode, type;
        float start;
        std::vector<int32_t> values;
        float expected;
    };
    const Case cases[] = {
        {"encoder64 0..3: 9 ticks", Wave, 1, 1, 0, std::vector<int32_t>(9, 65), 0.0f},
        {"encoder64 0..3: 10 ticks a step", Wave, 1, 1, 0, std::vector<int32_t>(10, 65), 1.0f},
        {"encoder64 0..3: 25 ticks", Wave, 1, 1, 0, std::vector<int32_t>(25, 65), 2.0f},
        {"encoder64 0..3: down", Wave, 1, 1, 3, std::vector<int32_t>(10, 63), 2.0f},
        {"encoder64 0..127: every tick", Big, 1, 1, 0, {65, 65, 65}, 3.0f},
        {"encoder127 down", Big, 1, 0, 10, {127, 127}, 8.0f},
        {"encoder127 up", Big, 1, 0, 10, {5}, 15.0f},
        {"encoder127 fine", Tune, 3, 0, 1, {10}, 1.1f},
        {"7 bit at 126", Big, 1, 2, 5, {126}, 127.0f},
        {"7 bit at 127", Big, 1, 2, 5, {127}, 127.0f},
        {"7 bit at 0", Tune, 1, 2, 5, {0}, -24.0f},
        {"7 bit integer", Big, 2, 2, 0, {64}, 65.0f},
        {"7 bit fine", Tune, 3, 2, 5.5f, {50}, 5.39f},
        {"7 bit fine top", Tune, 3, 2, 5, {127}, 6.0f},
        {"octaves up", Tune, 4, 1, 0, {65}, 12.0f},
        {"octaves to the edge", Tune, 4, 1, 0, {65, 65}, 24.0f},
        {"octaves keep the range", Tune, 4, 1, 0, {65, 65, 65}, 24.0f},
        {"octaves down", Tune, 4, 1, 0, {63, 63, 63}, -24.0f},
        {"semitone encoder127", Tune, 5, 0, 0, {3}, 0.3f},
        {"semitone 7 bit", Tune, 5, 2, 0, {127}, 5.9f},
        {"semitone 7 bit low", Tune, 5, 2, 0, {0}, -5.9f},
        {"14 bit high half", Big, 1, 3, 0, {64}, 127.0f * 64 * 128 / 16128},
        {"mode none", Big, 0, 2, 7, {127}, 7.0f},
        {"page mode without pages", Big, 9, 2, 7, {127}, 7.0f},
    };
    for (const Case& c : cases) {
        LearnRig rig;
        const int32_t parameter = c.param == Wave ? rig.wave : c.param == Big ? rig.big : rig.tune;
        rig.set(parameter, c.start);
        rig.add(assignment(0, 20, parameter, c.mode, c.type));
        for (int32_t v : c.values) rig.cc(20, v, 5);
        EXPECT_NEAR(rig.value(parameter), c.expected, 1e-3f) << c.name;
        rig.drainLog();
    }
}

TEST(MidiControllers, SelectedParameterModes) {
    LearnRig rig;
    rig.add(assignment(0, 20, -1, 6, 0));
    rig.add(assignment(0, 21, -1, 7, 0));
    rig.set(rig.tune, 1.0f);
    rig.set(rig.big, 10.0f);
    ASSERT_EQ(rig.engine->getLastSetParameter(), rig.big);
    rig.cc(20, 2);  // integer steps on the last set parameter
    EXPECT_FLOAT_EQ(rig.value(rig.big), 12.0f);
    rig.cc(21, 3);  // fine steps
    EXPECT_NEAR(rig.value(rig.big), 12.03f, 1e-4f);
    rig.set(rig.wave, 1.0f);
    rig.cc(21, 10);  // an integer parameter takes whole steps, ten ticks a step
    EXPECT_FLOAT_EQ(rig.value(rig.wave), 2.0f);
    EXPECT_FLOAT_EQ(rig.value(rig.tune), 1.0f);
    rig.drainLog();
}

TEST(MidiControllers, ControllerPages) {
    LearnRig rig;
    const std::string pages = "Page1:One, 0, 2, 0, 0\nPage2:Two, 1, 0, 3, 0\nPage3:Three, 0, 0, 0, 2\n";
    MidiAssignMap::parseText(pages.c_str(), pages.size(), &rig.map, rig.engine.get());
    ASSERT_EQ(rig.map.getNumberOfPages(), 3u);
    rig.add(assignment(0, 30, rig.big, 1, 2, 2, 1));  // acts only on page 2
    rig.add(assignment(0, 31, rig.tune, 1, 2, 3, 0));  // selects page 3 first
    rig.add(assignment(0, 40, -1, 12, 2));             // page left
    rig.add(assignment(0, 41, -1, 13, 2));             // page right
    rig.add(assignment(0, 42, -1, 14, 2));             // third neighbour
    rig.add(assignment(0, 43, -1, 15, 2));             // fourth neighbour
    rig.engine->setCurrentPage(1);

    rig.cc(30, 127);
    EXPECT_FLOAT_EQ(rig.value(rig.big), 0.0f);
    rig.engine->setCurrentPage(2);
    rig.cc(30, 127);
    EXPECT_FLOAT_EQ(rig.value(rig.big), 127.0f);

    rig.cc(31, 127);
    EXPECT_EQ(rig.engine->getCurrentPage(), 3);
    EXPECT_FLOAT_EQ(rig.value(rig.tune), 24.0f);

    struct Nav {
        int32_t from, controller, value, to;
    };
    const Nav moves[] = {
        {1, 40, 127, 1},  // no left neighbour: page 1
        {2, 40, 127, 1}, {1, 41, 127, 2}, {2, 41, 127, 1}, {2, 42, 127, 3}, {3, 43, 127, 2},
        {2, 40, 0, 2},    // value 0 does nothing
        {9, 41, 127, 1},  // an unknown page: page 1
    };
    for (const Nav& m : moves) {
        rig.engine->setCurrentPage(m.from);
        rig.cc(m.controller, m.value);
        EXPECT_EQ(rig.engine->getCurrentPage(), m.to) << m.from << " cc " << m.controller;
    }
    rig.engine->setCurrentPage(2);
    rig.cc(40, 127);
    const std::string log = rig.drainLog();
    EXPECT_TRUE(contains(log, "we are at page 'Two' going LEFT to 1")) << log;
    EXPECT_TRUE(contains(log, "can't find page 9")) << log;

    StderrFile quiet;
    EXPECT_NE(rig.engine->findControllerPage(3), nullptr);
    EXPECT_EQ(rig.engine->findControllerPage(4), nullptr);
    EXPECT_TRUE(contains(quiet.text(), "can't find page 4"));
}

TEST(MidiControllers, SelectorsSweepTheModulationMenu) {
    LearnRig rig("CtlSweepProduct");
    OX_ValueLabelList::registerList("CtlSweepProduct", "ModulationMenu",
                                    {{-1, "Sources"}, {0, "Off"}, {3, "LFO"}, {5, "Envelope"}, {-2, ""}, {7, "Velocity"}});
    rig.add(assignment(0, 20, rig.src, 1, 2));
    rig.add(assignment(0, 21, rig.zero, 1, 2));
    // Positions of the selector's range pick the menu's sources in order.
    const float top = rig.engine->getParamInfo(rig.src, false)->maxValue;
    ASSERT_GT(top, 0.0f);
    const std::pair<int32_t, float> sweep[] = {{127, 7.0f}, {0, 0.0f}, {90, 5.0f}, {35, 3.0f}};
    for (const auto& [value, source] : sweep) {
        rig.cc(20, value);
        EXPECT_FLOAT_EQ(rig.value(rig.src), source) << value;
    }
    // A selector of range 0 keeps its first source (the engine gives
    // selectors the range of its sources: narrowed here).
    ParamInfo* zeroInfo = rig.engine->getParamInfo(rig.zero, false);
    zeroInfo->minValue = zeroInfo->maxValue = 0.0f;
    rig.cc(21, 127);
    EXPECT_FLOAT_EQ(rig.value(rig.zero), 0.0f);
    rig.drainLog();
}

// The thread that delivers MIDI learns, detects a 14-bit pair and drives
// parameters without allocating and without writing a file: the assignment
// map's rows change at once, the files on the next idle tick.
TEST(MidiLearn, TheMidiThreadAllocatesNothingAndWritesNoFile) {
    LearnRig rig("CtlRealTimeProduct");
    const OX_ProductInfo info = rig.engine->getProductInfo();
    const std::string cache = SFindDirectoryForProduct(OX_FolderKind::ProductData, OX_FolderDomain::User, &info,
                                                       OX_FolderCreate::PathOnly)
                                  ->string() +
                              "/Midi.Bank.Cache.txt";
    boost::filesystem::remove(cache);
    rig.add(assignment(0, 50, rig.wave, 1, 1));
    rig.learnMode(1, 2);
    rig.engine->setMidiLearnTarget(rig.big);
    rig.engine->addMidiLearnTarget(rig.tune);
    rig.takeEvents();
    rig.engine->hostCalls.reserve(4096);  // the test host's own record

    long allocations = 0;
    {
        AllocationProbe probe;
        rig.cc(7, 100);
        rig.advanceChunks(3);
        rig.cc(39, 5);
        for (int32_t i = 0; i < 30; ++i) rig.cc(50, 65);
        rig.cc(0, 2);
        rig.cc(64, 127);
        allocations = probe.count();
    }
    EXPECT_EQ(allocations, 0);
    ASSERT_EQ(rig.rows().size(), 3u);
    EXPECT_EQ(rig.rows()[1].type, 2);  // only the assignment learned last pairs up
    EXPECT_EQ(rig.rows()[2].type, 3);
    EXPECT_FLOAT_EQ(rig.value(rig.wave), 3.0f);
    EXPECT_FALSE(boost::filesystem::exists(cache));
    rig.takeEvents();

    const std::string log = rig.drainLog();
    EXPECT_TRUE(contains(log, "14 bit midi cc detected!")) << log;
    EXPECT_TRUE(boost::filesystem::exists(cache));
}
