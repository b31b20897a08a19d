// The main loop circuit: its own parameters, the four MIDI-fed modulation
// sources with their smoothing, the reset message and the randomizer.
#include <gtest/gtest.h>

#include <vector>

#include "EngineTestKit.h"

using enginetest::mainEntry;
using enginetest::setSampleRate;
using enginetest::TestEngine;
using enginetest::TestModule;
using enginetest::TestParamCore;

namespace {

// Builds an engine with nothing but its root circuit and runs that circuit's process function
// directly, so that a test decides exactly how many chunks pass between an event and a check.
struct MainRig {
    TestEngine engine;
    TestParamCore* core = nullptr;
    OX_MainLoopCircuit* root = nullptr;
    OX_Globals* globals = nullptr;
    OX_ModuleEntry entry{};

    // The order matters to the steps that follow: the parameter core is set before the tree is
    // laid out and built after it, and the sample rate and renderOption are in place before
    // prepareTree. The tests pass renderOption 0, 1 or 2 to choose the smoothing.
    explicit MainRig(int32_t renderOption) {
        core = new TestParamCore(&engine);
        engine.setParameterCore(core);
        root = engine.getRootCircuit();
        engine.layoutObjectTree();
        core->build();
        globals = engine.getGlobals();
        setSampleRate(globals, 48000.0f);
        globals->renderOption = renderOption;
        root->prepareTree();
        entry = mainEntry(root, globals);
        root->buildRunList(&entry, 1);
    }
    void chunk() {
        int32_t first = 0, count = 1;
        entry.processFunction(&first, &count, &entry, globals);
    }
    // An output takes 16 floats in the shared buffer, so with a first output of 1 the source 2
    // starts at float 16 * (1 + 2) = 48. The tests look at the first four values, which hold the
    // chunk's ramp.
    const float* slot(int32_t controller) const {
        return globals->secondOutputBuffers + 16 * (root->getFirstSecondOutput() + controller);
    }
    // One value per source, without the factor of 16. After a chunk it matches the last of the
    // four ramp values in slot().
    float published(int32_t controller) const {
        return globals->modSourceValues[root->getFirstModSource() + controller];
    }
};

}  // namespace

TEST(MainLoop, LayoutAndOwnParameters) {
    MainRig rig(0);
    EXPECT_EQ(rig.root->getStaticStateSize(), 120);
    EXPECT_EQ(rig.root->getInstanceStateSize(), 320 + 32);  // a circuit of 1 entry + the extension
    EXPECT_EQ(rig.root->getNumOwnParameters(), 3);
    EXPECT_EQ(rig.root->countParameters(false), 3);
    struct Expected {
        const char* shortName;
        const char* longName;
        int32_t kind;
        float maximum, defaultValue;
        uint32_t flags;
    };
    const Expected expected[] = {{"CcOp", "Output", 1, 200, 100, 7},
                                 {"RnDm", "Random", 1, 100, 10, 0x403},
                                 {"RnDmB", "Randomize", 0, 1, 0, 0x2480}};
    for (int32_t i = 0; i < 3; ++i) {
        const ParamInfo* info = rig.root->getParameterInfo(i);
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->shortName, expected[i].shortName);
        EXPECT_STREQ(info->longName, expected[i].longName);
        EXPECT_EQ(info->baseKind(), expected[i].kind);
        EXPECT_EQ(info->maxValue, expected[i].maximum);
        EXPECT_EQ(info->defaultValue, expected[i].defaultValue);
        EXPECT_EQ(info->flags, expected[i].flags);
        EXPECT_NE(rig.root->getParameterPointer(i), nullptr);
    }
    // Index 0 is the circuit's own "CcOp". The value is taken in the parameter's own range, so 150
    // of at most 200 arrives as 150.
    rig.engine.setParameterValue(0, false, 150.0f);
    EXPECT_EQ(rig.root->getOutputLevel(), 150.0f);
    EXPECT_EQ(rig.root->getExtension()->firstController, rig.root->getFirstSecondOutput());
    // Both first indices are 1 rather than 0, so code that reads the buffers must add them, as
    // slot() and published() do.
    EXPECT_EQ(rig.root->getFirstSecondOutput(), 1);
    EXPECT_EQ(rig.root->getFirstModSource(), 1);
}

TEST(MainLoop, SourceNames) {
    MainRig rig(0);
    const char* names[] = {"ModWhl", "PitchW", "CtrlA", "CtrlB"};
    const int32_t descriptors[] = {0x00060002, 0x00050003, 0x00070006, 0x00070006};
    // One record serves all the calls, so a name or flag that a call failed to write would show up
    // as the previous source's.
    OX_ModSourceName record{};
    for (int32_t i = 0; i < 4; ++i) {
        rig.root->getModSourceName(i, &record);
        EXPECT_STREQ(record.name, names[i]);
        EXPECT_EQ(record.flags, descriptors[i]);
        EXPECT_EQ(record.outputCount, 1);
    }
    // An index past the four named sources is not an error: it gets a generated name containing
    // the index, and other flags.
    rig.root->getModSourceName(4, &record);
    EXPECT_STREQ(record.name, "Main Output 4");
    EXPECT_EQ(record.flags, 0x000A0000);
}

TEST(MainLoop, PlainSmoothingReachesTheTargetInOneChunk) {
    MainRig rig(0);
    rig.root->receiveEventFields(OXET_ModWheel, 0, 0, 1, 1.0f);
    rig.chunk();
    // From 0 to 1 in four steps of 0.25. Quarters are exact in binary, so the comparison can be
    // exact, and the last value is the target itself.
    const std::vector<float> values(rig.slot(0), rig.slot(0) + 4);
    EXPECT_EQ(values, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(rig.published(0), 1.0f);
    // With the target reached the ramp is flat: the first value is already 1, and nothing
    // overshoots.
    rig.chunk();
    EXPECT_EQ(rig.slot(0)[0], 1.0f);
    EXPECT_EQ(rig.slot(0)[3], 1.0f);
    // The other sources stay where they are.
    EXPECT_EQ(rig.published(1), 0.0f);
}

TEST(MainLoop, LightSmoothingMovesThreeTenthsPerChunk) {
    MainRig rig(1);
    rig.root->receiveEventFields(OXET_ControlA, 0, 0, 2, 1.0f);
    rig.chunk();
    // Three tenths of the distance of 1.0, spread over four values, is 0.075 a step: 0.075, 0.15,
    // 0.225, 0.3.
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(rig.slot(2)[i], 0.075f * static_cast<float>(i + 1));
    EXPECT_FLOAT_EQ(rig.published(2), 0.3f);
    float previous = rig.published(2);
    // A chunk leaves 0.7 of the distance, so after 41 chunks less than a millionth would remain.
    // The checks also demand that the value neither falls back nor passes the target.
    for (int i = 0; i < 40; ++i) {
        rig.chunk();
        EXPECT_GE(rig.published(2), previous);
        previous = rig.published(2);
    }
    EXPECT_NEAR(previous, 1.0f, 1e-3);
    EXPECT_LE(previous, 1.0f);
}

TEST(MainLoop, SmoothSettingEndsAtTheTarget) {
    MainRig rig(2);
    rig.root->receiveEventFields(OXET_PitchBend, 0, 0, 0, -1.0f);
    for (int i = 0; i < 200; ++i) rig.chunk();
    // The comparison is exact on purpose: a purely proportional approach could stop just short of
    // -1, so the smoothing has to land on the target in the end.
    EXPECT_EQ(rig.published(1), -1.0f);
    EXPECT_EQ(rig.slot(1)[3], -1.0f);
}

TEST(MainLoop, EqualAndTinyDifferencesSnap) {
    MainRig rig(0);
    // The target equals the present value, which must give a step of exactly 0 rather than a
    // leftover one.
    rig.root->receiveEventFields(OXET_ControlB, 0, 0, 0, 0.0f);
    rig.chunk();
    EXPECT_EQ(rig.published(3), 0.0f);
    EXPECT_EQ(rig.root->getControllerState()->controllerStep[3], 0.0f);
    rig.root->receiveEventFields(OXET_ControlB, 0, 0, 0, 3e-5f);
    rig.chunk();
    EXPECT_EQ(rig.published(3), 3e-5f);
    // The first ramp value already holds the whole 3e-5, not a quarter of it: a difference this
    // small is taken over at once instead of being ramped.
    EXPECT_EQ(rig.slot(3)[0], 3e-5f);
    // Other types leave the sources alone.
    rig.root->receiveEventFields(OXET_Sustain, 0, 0, 64, 127.0f);
    rig.root->receiveEventFields(OXET_Controller, 0, 0, 7, 1.0f);
    // The target is read without running a chunk, as an event that was taken would have changed it
    // straight away.
    EXPECT_EQ(rig.root->getControllerState()->controllerTarget[0], 0.0f);
}

TEST(MainLoop, ResetMessageClearsTheSources) {
    MainRig rig(0);
    rig.root->receiveEventFields(OXET_ModWheel, 0, 0, 1, 0.5f);
    rig.chunk();
    EXPECT_EQ(rig.published(0), 0.5f);
    // The reset works at once, before any chunk: the published value, the ramp and the target all
    // go to 0. If the target stayed at 0.5, the next chunk would climb back to it.
    rig.root->receive(nullptr, OX_AudioObject::kMsgReset, 0, nullptr);
    EXPECT_EQ(rig.published(0), 0.0f);
    EXPECT_EQ(rig.slot(0)[3], 0.0f);
    EXPECT_EQ(rig.root->getControllerState()->controllerTarget[0], 0.0f);
    rig.chunk();
    EXPECT_EQ(rig.published(0), 0.0f);
    rig.root->receiveEventFields(OXET_ModWheel, 0, 0, 1, 1.0f);
    rig.chunk();
    EXPECT_EQ(rig.published(0), 1.0f);
}

TEST(MainLoop, EventsArriveThroughTheChain) {
    MainRig rig(0);
    // A sub-block of one chunk, so that offset 0 lies inside it.
    rig.globals->chunksInStep = 1;
    OX_MidiEvent wheel;
    wheel.type = OXET_ModWheel;
    wheel.field1 = 1;
    wheel.field2 = 1.0f;
    rig.engine.dispatchMidiEvent(&wheel, 0);
    EXPECT_EQ(rig.root->getControllerState()->controllerTarget[0], 1.0f);
}

TEST(MainLoop, RandomizeOnceWhenTriggered) {
    TestEngine engine;
    auto* core = new TestParamCore(&engine);
    engine.setParameterCore(core);
    TestModule::Options o;
    o.parameters = 6;
    auto* module = new TestModule(&engine, "Mod: Module", o);
    engine.buildMainCircuit(module);
    engine.layoutObjectTree();
    core->build();
    OX_MainLoopCircuit* root = engine.getRootCircuit();
    // The circuit's own three parameters come first in the global numbering, so 1 and 2 below are
    // "RnDm" and "RnDmB", and the module's six start at base.
    const int32_t base = module->getParameterOffset();
    for (int32_t i = 0; i < 6; ++i) engine.setParameterValue(base + i, false, 5.0f);
    engine.setParameterValue(1, false, 10.0f);  // "RnDm"

    // Setting the trigger counts as one call itself, so a count above before + 1 shows that the
    // randomizer set parameters through the core as well.
    const int32_t before = core->setCalls;
    engine.setParameterValue(2, false, 1.0f);  // "RnDmB"
    int changed = 0;
    for (int32_t i = 0; i < 6; ++i) {
        const float v = engine.getParameterValue(base + i, false);
        // From 5 the farthest target is 5 away, at 0 or 10, and a tenth of that is 0.5, which
        // gives the limits 4.5 and 5.5.
        EXPECT_GE(v, 4.5f);  // 10 percent towards a value in 0..10
        EXPECT_LE(v, 5.5f);
        if (v != 5.0f) ++changed;
    }
    EXPECT_GT(changed, 0);
    EXPECT_GT(core->setCalls, before + 1);
    EXPECT_EQ(root->getExtension()->randomizeTrigger, 1);

    const int32_t after = core->setCalls;
    // Letting go of the trigger must not randomize again; the action belongs to the change from 0
    // to 1.
    engine.setParameterValue(2, false, 0.0f);
    EXPECT_EQ(core->setCalls, after + 1);  // only the trigger itself
}
