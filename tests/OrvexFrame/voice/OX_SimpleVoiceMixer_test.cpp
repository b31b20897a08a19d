// The expression table and the voice mixer on their own: entries and their
// ageing, the parameters, the equal-power pan, the linked finish report and
// the fast-release fade.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "../engine/EngineTestKit.h"
#include "OrvexFrame/voice/ExpressionHandler.h"
#include "OrvexFrame/voice/OX_SimpleVoiceMixer.h"

TEST(ExpressionHandler, MatchingAndReplacing) {
    ExpressionHandler table;
    table.setDefault(0.5);
    EXPECT_EQ(table.getValue(60, 0, -1, 0), 0.5);
    table.setValue(60, 0, -1, 0, 0.1);
    table.setValue(-1, 1, -1, 0, 0.2);   // any key of channel 1
    table.setValue(62, 0, 77, 0, 0.3);   // note id 77
    EXPECT_EQ(table.getValue(60, 0, -1, 1), 0.1);
    EXPECT_EQ(table.getValue(60, 0, 5, 1), 0.1);   // a key entry matches any note id
    EXPECT_EQ(table.getValue(99, 1, -1, 1), 0.2);
    EXPECT_EQ(table.getValue(62, 0, -1, 1), 0.5);  // the note id entry needs the id
    EXPECT_EQ(table.getValue(1, 9, 77, 1), 0.3);
    // The same note id replaces its entry even at another key.
    table.setValue(63, 2, 77, 1, 0.4);
    EXPECT_EQ(table.getCount(), 3);
    EXPECT_EQ(table.getValue(0, 0, 77, 1), 0.4);
    // Everything at once replaces the table.
    table.setValue(-1, -1, -1, 2, 0.9);
    EXPECT_EQ(table.getCount(), 1);
    EXPECT_EQ(table.getValue(60, 0, 77, 2), 0.9);
    table.clear();
    EXPECT_EQ(table.getCount(), 0);
    EXPECT_EQ(table.getDefault(), 0.5);
}

TEST(ExpressionHandler, AgeingAndCapacity) {
    ExpressionHandler table;
    table.setValue(60, 0, -1, 0, 0.1);
    table.setValue(-1, 3, -1, 0, 0.2);  // key and note id -1: never ages
    table.setValue(61, 0, -1, 0, 0.3);
    EXPECT_EQ(table.getValue(61, 0, -1, 12), 0.3);  // used at chunk 12
    table.setValue(70, 0, -1, 15, 0.4);
    EXPECT_EQ(table.getCount(), 4);  // 15 chunks unused is not yet too long
    table.setValue(71, 0, -1, 26, 0.5);
    EXPECT_EQ(table.getValue(60, 0, -1, 26), 0.0);
    EXPECT_EQ(table.getValue(99, 3, -1, 26), 0.2);
    EXPECT_EQ(table.getValue(61, 0, -1, 26), 0.3);
    // A 65th entry pushes out only the oldest.
    ExpressionHandler full;
    for (int32_t i = 0; i < 65; ++i) full.setValue(i, 0, -1, 0, i);
    EXPECT_EQ(full.getCount(), 64);
    EXPECT_EQ(full.getEntry(0).key, 1);
    EXPECT_EQ(full.getEntry(63).key, 64);
}

namespace {

// One mixer in an engine of its own, run on one voice record.
struct MixerRig {
    enginetest::TestEngine engine{4, 0};
    OX_SimpleVoiceMixer* mixer;
    OX_SimpleVoiceMixer* linked;
    OX_Globals* globals = nullptr;
    OX_ModuleEntry entry{};
    OX_ModuleEntry linkedEntry{};
    int32_t envelope = 0;

    MixerRig() {
        mixer = new OX_SimpleVoiceMixer(&engine, "VCA1: VoiceMix1", 1, 0);
        linked = new OX_SimpleVoiceMixer(&engine, "VCA2: VoiceMix2", 1, 0);
        linked->linkTo(1, mixer);
        engine.buildMainCircuit(mixer);
        engine.buildMainCircuit(linked);
        engine.layoutObjectTree();
        globals = engine.getGlobals();
        enginetest::setSampleRate(globals, 48000.0f);
        engine.getRootCircuit()->prepareTree();
        engine.getRootCircuit()->resetTree();
        entry = *engine.getRootCircuit()->findEntry(mixer);
        entry.inputChannel = 2;
        linkedEntry = *engine.getRootCircuit()->findEntry(linked);
        linkedEntry.inputChannel = 2;
        envelope = 1;  // lane 1 serves as the amplitude source
        mixer->getParameters()->vca = envelope;
        linked->getParameters()->vca = envelope;
        setEnvelope(1.0f, 1);
    }
    void setEnvelope(float value, int32_t active) {
        for (int32_t i = 0; i < 16; ++i) globals->secondOutputBuffers[16 * envelope + i] = value;
        globals->secondOutputValues[envelope] = active;
    }
    float* row(int32_t r) { return globals->channelWorkBuffers + 64 * r; }
    void run(OX_ModuleEntry& e, OX_SimpleVoiceMixer* m, float input) {
        for (int32_t i = 0; i < 64; ++i) row(e.inputChannel + m->getParameters()->inputRowOffset)[i] = input;
        int32_t first = 0;
        int32_t count = 4;
        e.processFunction(&first, &count, &e, globals);
    }
    void clearOutputs() { std::memset(globals->channelWorkBuffers, 0, sizeof(float) * 128); }
};

}  // namespace

TEST(VoiceMixer, Parameters) {
    MixerRig rig;
    struct Row {
        const char* shortName;
        int32_t kind;
        float minimum, maximum, defaultValue;
        uint32_t flags;
    };
    const Row rows[9] = {{"Pan", 1, -100, 100, 0, 0x0F},  {"Vol", 1, 0, 100, 30, 0x0F},
                         {"Gate", 0, 0, 0, 0, 0x10110},   {"VCA", 0, 0, 0, 0, 0x500010},
                         {"ModSrc", 0, 0, 0, 0, 0x10},    {"ModDpt", 1, -100, 100, 0, 0x0F},
                         {"PanSrc", 0, 0, 0, 0, 0x10},    {"PanDpt", 1, -100, 100, 0, 0x0F},
                         {"AttS", 0, 0, 1, 1, 0}};
    for (int32_t i = 0; i < 9; ++i) {
        const ParamInfo* info = rig.mixer->getParameterInfo(i);
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->shortName, rows[i].shortName);
        EXPECT_EQ(info->kind, rows[i].kind);
        EXPECT_EQ(info->maxValue, rows[i].maximum);
        EXPECT_EQ(info->defaultValue, rows[i].defaultValue);
        EXPECT_EQ(info->flags, rows[i].flags);
    }
    EXPECT_EQ(rig.mixer->getParameterInfo(9), nullptr);
    EXPECT_EQ(rig.mixer->getParameterPointer(9), nullptr);
    EXPECT_EQ(rig.mixer->getStaticStateSize(), 96);
    EXPECT_EQ(rig.mixer->getInstanceStateSize(), 52);
    const OX_String32* names = nullptr;
    EXPECT_EQ(rig.mixer->getValueNames(8, &names), 2);
    EXPECT_STREQ(names[1], "on");
    int32_t index = 3;
    float value = 2.5f;
    rig.mixer->parameterChanged(&index, &value, nullptr);
    EXPECT_EQ(rig.mixer->getParameters()->vca, 3);
    value = -2.5f;
    rig.mixer->parameterChanged(&index, &value, nullptr);
    EXPECT_EQ(rig.mixer->getParameters()->vca, -3);
    EXPECT_EQ(rig.linked->getParameters()->inputRowOffset, 1);
    EXPECT_EQ(rig.linked->getLinkedParameters(), rig.mixer->getParameters());
    EXPECT_TRUE(rig.mixer->isUnlinked());
    // The second mixer follows the first one's attack smoothing.
    rig.mixer->getParameters()->attackSmooth = 0;
    rig.linked->getParameters()->attackSmooth = 1;
    EXPECT_FALSE(rig.linked->isAttackSmoothingOn());
}

TEST(VoiceMixer, EqualPowerPan) {
    struct Case {
        float pan;
        float left, right;
    };
    const Case cases[] = {{0.0f, std::sqrt(0.5f), std::sqrt(0.5f)}, {-100.0f, 1.0f, 0.0f}, {100.0f, 0.0f, 1.0f},
                          {50.0f, 0.5f, std::sqrt(0.75f)}};
    for (const Case& c : cases) {
        MixerRig rig;
        rig.mixer->getParameters()->attackSmooth = 0;
        rig.mixer->getParameters()->pan = c.pan;
        rig.mixer->getParameters()->volume = 100.0f;
        rig.run(rig.entry, rig.mixer, 1.0f);
        EXPECT_NEAR(rig.row(0)[63], c.left, 1e-6f) << c.pan;
        EXPECT_NEAR(rig.row(1)[63], c.right, 1e-6f) << c.pan;
        EXPECT_EQ(rig.row(2)[10], 0.0f);  // the input is consumed
    }
}

TEST(VoiceMixer, FinishReportsAndTheFastReleaseFade) {
    MixerRig rig;
    rig.mixer->getParameters()->attackSmooth = 0;
    rig.run(rig.entry, rig.mixer, 1.0f);
    EXPECT_EQ(rig.entry.state & OX_ModuleEntry::kEndOfSound, 0);
    // The amplitude source goes quiet: the first mixer reports at once...
    rig.setEnvelope(0.0f, 0);
    rig.run(rig.entry, rig.mixer, 1.0f);
    EXPECT_NE(rig.entry.state & OX_ModuleEntry::kEndOfSound, 0);
    // ...the linked one only with the first one's report.
    rig.linkedEntry.state &= ~OX_ModuleEntry::kEndOfSound;
    rig.run(rig.linkedEntry, rig.linked, 1.0f);
    EXPECT_EQ(rig.linkedEntry.state & OX_ModuleEntry::kEndOfSound, 0);
    rig.linkedEntry.state |= OX_ModuleEntry::kEndOfSound;
    rig.run(rig.linkedEntry, rig.linked, 1.0f);
    EXPECT_NE(rig.linkedEntry.state & OX_ModuleEntry::kEndOfSound, 0);

    // A fast release fades the level over 28 chunks, then reports.
    rig.setEnvelope(1.0f, 1);
    int32_t voice = 0;
    int32_t type = OX_GateEvent::kNoteOn;
    rig.mixer->receiveGateFields(&voice, &type, nullptr, nullptr, rig.globals);
    rig.run(rig.entry, rig.mixer, 1.0f);
    type = OX_GateEvent::kFastRelease;
    rig.mixer->receiveGateFields(&voice, &type, nullptr, nullptr, rig.globals);
    float previous = 2.0f;
    for (int32_t span = 0; span < 7; ++span) {
        rig.entry.state &= ~OX_ModuleEntry::kEndOfSound;
        rig.clearOutputs();
        rig.run(rig.entry, rig.mixer, 1.0f);
        EXPECT_LT(rig.row(0)[63], previous);
        previous = rig.row(0)[63];
        EXPECT_EQ((rig.entry.state & OX_ModuleEntry::kEndOfSound) != 0, span == 6) << span;
    }
    EXPECT_NEAR(previous, 0.0f, 1e-6f);
}
