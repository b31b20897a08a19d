// The voice circuit's structure: layouts, the voice settings with their
// value names and storage, tuned pitches, messages, modulation source names,
// voice activity and note-end reports.
#include <gtest/gtest.h>

#include <cstring>

#include "OrvexFrame/voice/OX_FastRandom.h"
#include "OrvexFrame/voice/note_scheduler.h"
#include "VoiceTestKit.h"

using voicetest::MessageListener;
using voicetest::RigOptions;
using voicetest::VoiceRig;

// Checks each listed setting's description field by field, then that values set from outside reach
// the parameter record in the right type and slot.
TEST(VoiceCircuit, VoiceSettingsTable) {
    VoiceRig rig;
    // k is the setting's offset behind the inherited parameters, not its absolute index.
    struct Row {
        int32_t k;
        const char* shortName;
        const char* longName;
        int32_t kind;
        float minimum, maximum, defaultValue;
        uint32_t flags;
        uint32_t flags2;
    };
    // Offsets 16 to 21 are left out; they lie between the rows for Voice1 and Voice8. Flags are
    // compared whole, so an additional bit fails the row as surely as a lost one.
    const Row rows[] = {
        {0, "Voices", "Voices", 0, 0, 7, 5, 0x84, 0},  // from the table, as the product sets it
        {1, "Voicing", "Voice Stack", 0, 1, 8, 1, 0x84, 0},
        {2, "Mode", "Mode", 0, 0, 3, 0, 0x84, 0},
        {3, "PortaM", "GlideMode", 0, 0, 1, 0, 0xa4, 0},
        {4, "Porta", "Glide", 1, 0, 100, 0, 0x0f, 0},
        {5, "Porta2", "Glide2", 1, -100, 100, 0, 0x0f, 0},
        {6, "PRange", "GlideRange", 1, 0, 100, 100, 0x0f, 0},
        {7, "PB", "PitchBend Up", 0, 0, 27, 2, 0x84, 0},
        {8, "PBD", "PitchBend Down", 0, 0, 27, 2, 0x84, 0},
        {9, "Drft", "Drift", 0, 0, 1, 1, 0, 0},
        {10, "MTunS", "TuningMode", 0, 0, 1, 0, 0, 0},
        {11, "MTunN", "Tuning", 0x604, 0, 64, 0, 0x8000080, 0},
        {12, "MTunT", "TuningTable", 0x104, 0, 512, 1, 0x80, 0},
        {13, "Trsp", "Transpose", 0, -24, 24, -12, 0x04, 0},
        {14, "FTun", "FineTuneCents", 1, -100, 100, 0, 0x04, 0},
        {15, "Vc1", "Voice1", 1, -24, 24, 0, 0, 0},
        {22, "Vc8", "Voice8", 1, -24, 24, 0, 0, 0},
        {23, "Prior", "Note Priority", 0, 0, 2, 0, 0x80, 0},
        {24, "MuCore", "MultiCore", 0, 0, 1, 0, 0x8080, 0},
        {25, "ContEn", "ContinuousEnv", 0, 0, 1, 0, 0, 0},
        {26, "RNote", "InternalNote", 0, 0, 127, 0, 0x100, 0x100},
        {27, "RVel", "InternalVel", 0, 0, 127, 0, 0x180, 0x100},
        {28, "KeyP", "KeyPressed", 0x104, 0, 16, 1, 0x400, 0},
        {29, "rMW", "Internal ModWheel", 1, 0, 100, 0, 0x180, 0},
        {30, "mMW", "ModWheel Meter", 3, 0, 100, 0, 0, 0},
        {31, "rPW", "Internal PitchWheel", 1, -100, 100, 0, 0x180, 0},
        {32, "mPW", "PitchWheel Meter", 3, -100, 100, 0, 0, 0},
        {33, "QtzKeys", "Quantize Key Bits", 0, 0, 4095, 0, 0x04, 0},
    };
    // The inherited parameters come first, so setting k sits at base + k. With 34 settings the
    // last valid index is base + 33, and base + 34 must give null for both the description and the
    // pointer.
    const int32_t base = rig.vcc->getBaseParameterCount();
    EXPECT_EQ(rig.vcc->getNumParameters(), base + 34);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.shortName);
        const ParamInfo* info = rig.vcc->getParameterInfo(base + row.k);
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->shortName, row.shortName);
        EXPECT_STREQ(info->longName, row.longName);
        EXPECT_EQ(info->kind, row.kind);
        EXPECT_EQ(info->minValue, row.minimum);
        EXPECT_EQ(info->maxValue, row.maximum);
        EXPECT_EQ(info->defaultValue, row.defaultValue);
        EXPECT_EQ(info->flags, row.flags);
        EXPECT_EQ(info->flags2, row.flags2);
        // The pressed-key bitmap is published by the render, never read in place.
        if (row.k == OX_VoiceCircuit::kKeyPressed)
            EXPECT_EQ(rig.vcc->getParameterPointer(base + row.k), nullptr);
        else
            EXPECT_NE(rig.vcc->getParameterPointer(base + row.k), nullptr);
    }
    EXPECT_EQ(rig.vcc->getParameterInfo(base + 34), nullptr);
    EXPECT_EQ(rig.vcc->getParameterPointer(base + 34), nullptr);
    // Set values land in the record.
    rig.setSetting(OX_VoiceCircuit::kGlide, 25.0f);
    // The setting arrives as a float but is held in the record as the whole number 3.
    rig.setSetting(OX_VoiceCircuit::kTranspose, 3.0f);
    // Detune settings are consecutive: offset 15 + 7 = 22 is Voice8, which lands in
    // voiceDetune[7].
    rig.setSetting(OX_VoiceCircuit::kVoiceDetune1 + 7, -2.5f);
    EXPECT_EQ(rig.params()->glide, 25.0f);
    EXPECT_EQ(rig.params()->transpose, 3);
    EXPECT_EQ(rig.params()->voiceDetune[7], -2.5f);
}

// Switches one circuit through its layouts in turn, so the order of calls matters: each block of
// checks describes the state left by the calls before it.
TEST(VoiceCircuit, OtherLayoutsAndDescriptions) {
    enginetest::TestEngine engine;
    // Although 20 is passed here, the circuit reports 16 voices.
    auto* circuit = new OX_VoiceCircuit(&engine, "VCC: VoiceCircuit", 20, 0, 2, 2);
    EXPECT_EQ(circuit->getMaxVoices(), 16);
    EXPECT_EQ(circuit->getChannelRecordCount(), 1);
    // The mask looks at three bits and leaves the other flags open.
    EXPECT_EQ(circuit->getFlags() & 0x60004u, 0x60004u);
    EXPECT_EQ(circuit->getNumModOutputs(), 9);
    const int32_t base = circuit->getBaseParameterCount();
    // The three choices are numbered from 0, so the maximum is 2; with the voice table used by the
    // rig above it is 7.
    EXPECT_EQ(circuit->getParameterInfo(base)->maxValue, 2.0f);  // few, medium, many
    const OX_String32* names = nullptr;
    ASSERT_EQ(circuit->getValueNames(base, &names), 3);
    EXPECT_STREQ(names[1], "medium");
    // This changes more than the default: the setting's flags go from 0 in the ordinary layout to
    // 0x80.
    circuit->setContinuousEnvelopeDefault(1);
    EXPECT_EQ(circuit->getParameterInfo(base + 25)->defaultValue, 1.0f);
    EXPECT_EQ(circuit->getParameterInfo(base + 25)->flags, 0x80u);
    // The minimal layout keeps offsets 0 to 14, ending with the fine tune, and drops the
    // modulation outputs from 9 to 4. Mode loses its last choice, "duo", so its maximum falls from
    // 3 to 2 and its name list must shrink with it.
    circuit->setMinimalLayout();
    EXPECT_EQ(circuit->getNumParameters(), base + 15);
    EXPECT_EQ(circuit->getNumModOutputs(), 4);
    EXPECT_EQ(circuit->getParameterInfo(base + 2)->maxValue, 2.0f);
    ASSERT_EQ(circuit->getValueNames(base + 2, &names), 3);
    EXPECT_STREQ(names[2], "legato");
    // Applied on top of the minimal layout, this gives 5 outputs, and source 7 is called
    // "Constant" where the full layout has "StackVoice".
    circuit->setReducedLayout(true);
    EXPECT_EQ(circuit->getNumModOutputs(), 5);
    OX_ModSourceName record{};
    circuit->getModSourceName(7, &record);
    EXPECT_STREQ(record.name, "Constant");
    EXPECT_EQ(record.flags, 0xA0000);
    delete circuit;
}

TEST(VoiceCircuit, ValueNamesAndSourceNames) {
    VoiceRig rig;
    const int32_t base = rig.vcc->getBaseParameterCount();
    struct Case {
        int32_t k;
        int32_t count;
        int32_t index;
        const char* text;
    };
    // Index and text are different things: choice 6 of Voices reads "12", and choice 25 of the
    // bend range reads "36". A setting with a plain numeric range reports 0 names, and its null
    // text skips the comparison below.
    const Case cases[] = {
        {0, 8, 6, "12"}, {2, 4, 3, "duo"}, {3, 2, 1, "rate"}, {7, 28, 25, "36"}, {8, 28, 27, "MPE"},
        {23, 3, 2, "highest"}, {24, 2, 1, "On"}, {4, 0, 0, nullptr}, {13, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        const OX_String32* names = nullptr;
        EXPECT_EQ(rig.vcc->getValueNames(base + c.k, &names), c.count) << c.k;
        if (c.text) {
            EXPECT_STREQ(names[c.index], c.text) << c.k;
        }
    }
    // Names and descriptors are parallel arrays indexed by source number, so a new source needs an
    // entry at the same place in both.
    const char* expected[8] = {"Gate", "Velocity", "Pressure", "KeyFollow", "KeyFollow2", "Alternate", "Random", "StackVoice"};
    const int32_t descriptors[8] = {0x410002, 0x30000, 0x40006, 0x20005, 0x5, 0x1, 0xA0002, 0x1};
    for (int32_t i = 0; i < 8; ++i) {
        OX_ModSourceName record{};
        rig.vcc->getModSourceName(i, &record);
        EXPECT_STREQ(record.name, expected[i]);
        EXPECT_EQ(record.flags, descriptors[i]);
        EXPECT_EQ(record.outputCount, 1);
    }
    OX_ModSourceName record{};
    // Source 8 has no name of its own and falls back to the circuit's name followed by the index.
    rig.vcc->getModSourceName(8, &record);
    EXPECT_STREQ(record.name, "VCC: VoiceCircuit 8");
}

// An interval is the tuned pitch of the voice's key plus the offset, minus the tuned pitch of the
// key itself. The cases build on each other through the shared parameter record, so the order of
// the assignments matters.
TEST(VoiceCircuit, TunedPitches) {
    VoiceRig rig;
    OX_VoiceParameters* p = rig.params();
    voiceData& v = rig.voice(0);
    v.key = 60;
    // With no quantizing and no table, the interval is the offset itself.
    EXPECT_EQ(rig.vcc->getTunedInterval(7, 0, false), 7.0f);
    // Only C allowed: every key of the octave sounds as C.
    p->quantizeKeyBits = 1;
    // Key 60 is a C. Keys 60 to 71 all fall back to 60, giving 0, and an offset of 12 reaches the
    // next C at 72.
    for (int32_t s = 0; s < 12; ++s) EXPECT_EQ(rig.vcc->getTunedInterval(s, 0, false), 0.0f) << s;
    EXPECT_EQ(rig.vcc->getTunedInterval(12, 0, false), 12.0f);
    // Only D: key 61 falls to key 50.
    p->transpose = 0;
    // Bit 2 is D, and key 50 is 4 * 12 + 2. Offset 11 gives key 61, which falls to 50, while
    // offset 12 gives 62, a D itself.
    p->quantizeKeyBits = 1 << 2;
    v.key = 50;
    EXPECT_EQ(rig.vcc->getTunedInterval(11, 0, false), 0.0f);
    EXPECT_EQ(rig.vcc->getTunedInterval(12, 0, false), 12.0f);
    // Bits above the twelve pitch classes allow everything.
    p->quantizeKeyBits = 1 << 12;
    // None of the low twelve bits is set, so key 61 is kept and not pulled to another pitch.
    EXPECT_EQ(rig.vcc->getTunedInterval(1, 0, false), 1.0f);
    p->quantizeKeyBits = 0;
    // The tuning table, with keys beyond it clamped, and pitches clamped to
    // -32 .. 160 semitones.
    p->tuningMode = 1;
    p->tuningTable[0] = -50.0f;
    p->tuningTable[64] = 70.0f;
    p->tuningTable[127] = 200.0f;
    v.key = 64;
    v.key2 = 0;
    // Key 64 + 100 is held at 127, whose entry of 200 is cut to 160. The voice's own key 64 is
    // tuned to 70, which is subtracted.
    EXPECT_EQ(rig.vcc->getTunedInterval(100, 0, false), 160.0f - 70.0f);
    // 64 - 80 is below the table, so key 0 is used and its -50 is raised to -32.
    EXPECT_EQ(rig.vcc->getTunedInterval(-80, 0, false), -32.0f - 70.0f);
    // With true the interval starts from key2: 0 + 64 reads 70, and key 0 itself counts as -32, so
    // the result is 102.
    EXPECT_EQ(rig.vcc->getTunedInterval(64, 0, true), 70.0f + 32.0f);
    p->tuningTable[65] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(rig.vcc->getTunedInterval(1, 0, false), 65.0f - 70.0f);  // a broken entry counts as its key
}

// Reading a patch of revision 2405 doubles the fine tune from 10 to 20; from 2406 on it stays.
// Voices must keep its default of 5 in all these cases.
TEST(VoiceCircuit, PatchRevisionAdjustments) {
    struct Case {
        int32_t revision;
        bool locked;
        float expected;
    };
    const Case cases[] = {{2405, false, 20.0f}, {2406, false, 10.0f}, {2405, true, 10.0f}, {16518, false, 10.0f}};
    for (const Case& c : cases) {
        VoiceRig rig;
        rig.setSetting(OX_VoiceCircuit::kFineTune, 10.0f);
        // Flag 0x800 in the core's table protects the setting, so even the old revision leaves it
        // at 10.
        if (c.locked) rig.core->table[static_cast<size_t>(rig.settingIndex(OX_VoiceCircuit::kFineTune))].flags |= 0x800;
        rig.core->send(0, OX_AudioObject::kMsgPatchRead, c.revision, nullptr);
        EXPECT_EQ(rig.params()->fineTuneCents, c.expected) << c.revision << " " << c.locked;
        EXPECT_EQ(rig.params()->voices, 5);
    }
    // With four voice records, "few" (one voice) and a stack of two, "Voices"
    // is raised to medium.
    RigOptions options;
    options.maxVoices = 4;
    // Without the table, Voices chooses among few, medium and many, so the 1 expected below means
    // medium.
    options.voiceTable = false;
    VoiceRig rig(options);
    rig.setSetting(OX_VoiceCircuit::kVoices, 0);
    rig.setSetting(OX_VoiceCircuit::kVoicing, 2);
    // Revision 3000 is past the fine tune change, which shows that raising Voices does not depend
    // on that old revision.
    rig.core->send(0, OX_AudioObject::kMsgPatchRead, 3000, nullptr);
    EXPECT_EQ(rig.params()->voices, 1);
    // The correction has to reach the core's stored value as well as the record, or the two would
    // disagree about the setting.
    EXPECT_EQ(rig.core->values[static_cast<size_t>(rig.settingIndex(OX_VoiceCircuit::kVoices))], 1.0f);
}

TEST(VoiceCircuit, VoiceActivityAndTheNoVoiceMessage) {
    MessageListener* listener = nullptr;
    RigOptions options;
    // The listener must exist before the rig finishes engaging, or it would miss the reset counted
    // below. The lambda captures the pointer by reference, so it is filled in while the rig is
    // being constructed.
    options.beforeLayout = [&listener](enginetest::TestEngine& engine) {
        listener = new MessageListener(&engine);
        engine.buildMainCircuit(listener);
    };
    VoiceRig rig(options);
    EXPECT_EQ(listener->counts[OX_VoiceCircuit::kMsgVoicesReset], 1);  // the reset at engagement
    rig.span();
    rig.noteOn(60);
    rig.noteOn(64);
    rig.span();
    // Two notes starting in the same span give one message, since activity is announced for the
    // circuit and not per voice. The gate mask does keep them apart: voices 0 and 1 give 0x3, and
    // releasing the first leaves 0x2.
    EXPECT_EQ(listener->counts[OX_VoiceCircuit::kMsgVoiceActivityOn], 1);
    EXPECT_EQ(*rig.vcc->getGateChannelMask(), 0x3u);
    rig.noteOff(60);
    rig.span();
    EXPECT_EQ(*rig.vcc->getGateChannelMask(), 0x2u);
    EXPECT_EQ(listener->counts[OX_VoiceCircuit::kMsgVoiceActivityOff], 0);
    rig.noteOff(64);
    rig.span();
    EXPECT_EQ(listener->counts[OX_VoiceCircuit::kMsgVoiceActivityOff], 1);
    // The last key is up, but its release still sounds. The activity message follows the gates,
    // while this one waits until the voices have faded, which the 40 spans allow for.
    EXPECT_EQ(listener->counts[OX_VoiceCircuit::kMsgNoVoiceSounds], 0);
    rig.spans(40);
    EXPECT_EQ(listener->counts[OX_VoiceCircuit::kMsgNoVoiceSounds], 1);
    // Another object's announcement silences the circuit's own.
    rig.core->send(0, OX_VoiceCircuit::kMsgVoiceActivityOn, 0, nullptr);
    // The count was 1 before the core's message made it 2; an announcement by the circuit for this
    // note would make it 3.
    rig.noteOn(67);
    rig.span();
    EXPECT_EQ(listener->counts[OX_VoiceCircuit::kMsgVoiceActivityOn], 2);  // the core's only
}

// Covers two resets: the message, after which the wheel value is 0 and the pressure is still
// gliding down, and stateReady, which clears the voices outright.
TEST(VoiceCircuit, ResetsClearTheVoicesAndControllers) {
    VoiceRig rig;
    rig.span();
    rig.event(OXET_ModWheel, 0, 0, 0.0f, 1.0f);
    rig.event(OXET_Pressure, 0, 0, -1.0f, 0.5f);
    rig.noteOn(60);
    rig.span();
    rig.core->send(0, OX_AudioObject::kMsgReset, 0, nullptr);
    rig.spans(8);
    EXPECT_EQ(rig.voice(0).channelValues[0], 0.0f);
    EXPECT_LT(rig.voice(0).voiceKeyPressure, 0.5f);  // on its way to 0

    // The record ends up holding this array's own address, not a copy, so the array must outlive
    // its use; static storage sees to that. The setter takes the address of the pointer.
    static const float values[3] = {0.5f, 0.0f, 1.0f};
    static const float* table = values;
    rig.vcc->setExternalValue(&table, 3);
    rig.vcc->stateReady();
    EXPECT_EQ(rig.params()->externalValue, values);
    EXPECT_EQ(rig.params()->externalValueCount, 3);
    // Every voice is checked, including those that never played, because stateReady must leave
    // them all in the same starting state.
    for (int32_t v = 0; v < 16; ++v) {
        EXPECT_EQ(rig.voice(v).state, voiceData::idle);
        EXPECT_EQ(rig.voice(v).playing, 0);
        EXPECT_EQ(rig.voice(v).chunksTillNextEvent, voiceData::kAfterReset);
    }
    EXPECT_EQ(rig.vcc->getStateBlock()->alternate, 1.0f);
    EXPECT_EQ(rig.params()->mpePitchBendRange, 2.0f);
}

// With grouped ends, a voice that has finished does not report its note while another key is still
// held. Key 60 fades out completely without a callback, and when 64 ends too, both notes are
// reported, hence 2.
TEST(VoiceCircuit, GroupedNoteEndsWaitForEveryKey) {
    VoiceRig rig;
    rig.vcc->getNoteCountOps().setGroupedEnds(0, true);
    rig.span();
    rig.noteOn(60);
    rig.noteOn(64);
    rig.span();
    rig.noteOff(60);
    rig.spans(40);
    // Proves that the voice really has ended, so the missing callback below is due to the grouping
    // and not to a release still running.
    EXPECT_EQ(rig.voice(0).playing, 0);
    EXPECT_EQ(rig.countCallbacks(OX_VoiceCircuit::kHostNoteEnded), 0);
    rig.noteOff(64);
    rig.spans(40);
    EXPECT_EQ(rig.countCallbacks(OX_VoiceCircuit::kHostNoteEnded), 2);
}

TEST(VoiceCircuit, RenderersAndTheHostPool) {
    {
        VoiceRig rig;
        EXPECT_TRUE(rig.vcc->hasRendererThreads());
        // Both the spacing and an actual buffer address must be multiples of 256; a suitable
        // stride alone says nothing about where the buffers begin.
        EXPECT_EQ(rig.vcc->getVoiceBufferStride() % 256, 0);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(rig.vcc->getVoiceBuffer(3)) % 256, 0u);
    }
    RigOptions options;
    // When the host supplies the pool, the circuit keeps no renderer threads of its own.
    options.hostPool = true;
    VoiceRig rig(options);
    EXPECT_FALSE(rig.vcc->hasRendererThreads());
}

// Predicts each draw from the current state and then makes it. The state must be read before the
// draw, and nothing else may draw in between, or value and state would no longer match.
TEST(VoiceCircuit, FastRandomFollowsItsSequence) {
    for (int32_t i = 0; i < 1000; ++i) {
        const uint64_t state = fastRandomState();
        uint64_t next = 0;
        // Works on the copy of the state and leaves the generator alone; otherwise the draw below
        // would be one step further on.
        const float expected = fastRandomValueAfter(state, &next);
        const float value = fastRandom();
        EXPECT_EQ(value, expected);
        EXPECT_EQ(fastRandomState(), next);
        EXPECT_GE(value, 0.0f);
        EXPECT_LT(value, 1.0f);
    }
    uint64_t next = 0;
    // From the seeds at load: a = 0 + (0 ^ 0x8c52f) + 0x3336a4c3.
    const uint32_t a = 0x8c52fu + 0x3336a4c3u;
    // Here a is 0x333F69F2. Its low 23 bits are 4155890, and divided by 2^23 they give about
    // 0.4954. The largest possible numerator is 8388607, which keeps results below 1. The new
    // state holds a in its lower half and the other word in its upper half.
    const float first = fastRandomValueAfter(0, &next);
    EXPECT_EQ(static_cast<uint32_t>(next), a);
    EXPECT_EQ(static_cast<uint32_t>(next >> 32), 0x3336a4c3u);
    EXPECT_FLOAT_EQ(first, static_cast<float>(a & 0x7FFFFF) / 8388608.0f);
}
