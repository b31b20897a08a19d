// Note events and voice settings of the voice circuit: held-note
// bookkeeping, the sustain pedal in poly and mono modes, all notes off,
// wheels and pressure, the internal note, the queued voice settings and the
// checks at intake.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>
#include <limits>

#include "OrvexFrame/voice/note_scheduler.h"
#include "VoiceTestKit.h"

using voicetest::VoiceRig;

namespace {

int32_t playingVoices(const VoiceRig& rig) {
    int32_t n = 0;
    for (int32_t v = 0; v < 16; ++v) n += rig.voice(v).playing == 1 && rig.voice(v).triggered ? 1 : 0;
    return n;
}

}  // namespace

TEST(VoiceEvents, HeldNoteBookkeeping) {
    VoiceRig rig;
    rig.span();
    rig.noteOn(60);
    rig.span();
    rig.noteOn(60);
    rig.span();
    rig.noteOff(60);
    rig.span();
    EXPECT_EQ(rig.vcc->getKeysDown(0, 60), 1);
    const auto& newest = rig.vcc->getNoteHistory()[rig.vcc->getNoteHistoryHead()];
    EXPECT_EQ(newest.note, 60.0f);
    EXPECT_GT(newest.velocity, 0.0f);
    EXPECT_EQ(rig.vcc->getStateBlock()->heldKeyCount[60], 1);
    // The bitmap as the editor reads it: the published copy.
    int32_t keyPressed = -1;
    for (int32_t i = 0; i < rig.vcc->getNumParameters() && keyPressed < 0; ++i)
        if (const ParamInfo* info = rig.vcc->getParameterInfo(i); info && std::strcmp(info->shortName, "KeyP") == 0)
            keyPressed = i;
    ASSERT_GE(keyPressed, 0);
    EXPECT_EQ(rig.vcc->getParameterPointer(keyPressed), nullptr);
    auto pressed = [&] {
        uint32_t bits[4] = {9, 9, 9, 9};
        EXPECT_TRUE(rig.vcc->readPublishedData(keyPressed, bits, sizeof bits));
        EXPECT_EQ(std::memcmp(rig.vcc->getParameterData(keyPressed), bits, sizeof bits), 0);
        return std::vector<uint32_t>(bits, bits + 4);
    };
    EXPECT_EQ(pressed(), (std::vector<uint32_t>{0, 1u << (60 - 32), 0, 0}));
    rig.noteOff(60);
    rig.span();
    EXPECT_EQ(rig.vcc->getKeysDown(0, 60), 0);
    EXPECT_EQ(pressed(), (std::vector<uint32_t>{0, 0, 0, 0}));

    // The ring holds 256 notes; the 257th overwrites the oldest.
    const int32_t head = rig.vcc->getNoteHistoryHead();
    for (int32_t i = 0; i < 257; ++i) rig.vcc->pushHeldNote(static_cast<float>(1 + i % 100), 1.0f, 5);
    EXPECT_EQ(rig.vcc->getNoteHistoryHead(), (head + 257) & 255);
    EXPECT_EQ(rig.vcc->getNoteHistory()[(head + 1) & 255].note, static_cast<float>(1 + 256 % 100));
}

TEST(VoiceEvents, SustainHoldsNoteOffsBackInPoly) {
    VoiceRig rig;
    rig.span();
    rig.event(OXET_Sustain, 0, 0, 0.0f, 100.0f);
    rig.noteOn(60);
    rig.noteOn(64);
    rig.span();
    rig.noteOff(60);
    rig.noteOff(64);
    rig.span();
    EXPECT_TRUE(rig.vcc->isSustainOn(0));
    EXPECT_EQ(rig.vcc->getSustainedKeys(0, 60), 1);
    EXPECT_EQ(playingVoices(rig), 2);
    rig.event(OXET_Sustain, 0, 0, 0.0f, 10.0f);
    rig.span();
    EXPECT_FALSE(rig.vcc->isSustainOn(0));
    EXPECT_EQ(rig.vcc->getSustainedKeys(0, 60), 0);
    EXPECT_EQ(rig.voice(0).state, voiceData::releasing);
    EXPECT_EQ(rig.voice(1).state, voiceData::releasing);
}

TEST(VoiceEvents, SustainInMonoHoldsOnlyTheLastKey) {
    VoiceRig rig;
    rig.setSetting(OX_VoiceCircuit::kMode, 1);
    rig.span();
    rig.event(OXET_Sustain, 0, 0, 0.0f, 127.0f);
    rig.noteOn(60);
    rig.noteOn(64);
    rig.span();
    // Two keys down: the note-off goes on.
    rig.noteOff(64);
    rig.span();
    EXPECT_EQ(rig.vcc->getSustainedKeys(0, 64), 0);
    EXPECT_EQ(rig.vcc->getKeysDown(0, 64), 0);
    // The last key down is held back.
    rig.noteOff(60);
    rig.span();
    EXPECT_EQ(rig.vcc->getSustainedKeys(0, 60), 1);
    EXPECT_EQ(rig.vcc->getKeysDown(0, 60), 1);
    // A new note sends the held-back note-offs of the channel first.
    rig.noteOn(67);
    rig.span();
    EXPECT_EQ(rig.vcc->getSustainedKeys(0, 60), 0);
    EXPECT_EQ(rig.vcc->getKeysDown(0, 60), 0);
    EXPECT_EQ(rig.vcc->getKeysDown(0, 67), 1);
}

TEST(VoiceEvents, AllNotesOff) {
    VoiceRig rig;
    rig.span();
    rig.event(OXET_Sustain, 1, 0, 0.0f, 127.0f);
    rig.noteOn(60, 100, 0, 1);
    rig.noteOn(64, 100, 0, 1);
    rig.span();
    rig.noteOff(64, 0, 1);          // held by the pedal
    rig.noteOn(67, 100, 40, 1);     // still queued when all notes go off
    rig.noteOn(72, 100, 0, 2);      // another channel keeps playing
    rig.dispatch();
    rig.vcc->processEvent(OXET_AllNotesOff, 1, 0, 0.0f, 0.0f);
    for (int32_t v = 0; v < 16; ++v) {
        const voiceData& d = rig.voice(v);
        if (d.current().channel == 1 && d.state != voiceData::idle) {
            EXPECT_TRUE(d.state == voiceData::scheduleRelease || d.deferredRelease) << v;
        }
    }
    EXPECT_FALSE(rig.vcc->isSustainOn(1));
    for (int32_t key : {60, 64, 67, 72}) EXPECT_EQ(rig.vcc->getKeysDown(1, key), 0);
    EXPECT_EQ(rig.vcc->getKeysDown(2, 72), 0);  // every channel's key counts are cleared
    for (int32_t i = 0; i < 256; ++i) {
        if (rig.vcc->getNoteHistory()[i].channel == 1) {
            EXPECT_EQ(rig.vcc->getNoteHistory()[i].velocity, 0.0f);
        }
    }
    rig.render();
    rig.spans(2);
    // With every key count cleared, no voice is held by a key any more.
    for (int32_t v = 0; v < 16; ++v) EXPECT_NE(rig.voice(v).state, voiceData::active) << v;
}

TEST(VoiceEvents, WheelsPressureAndTheMpeRange) {
    VoiceRig rig;
    rig.span();
    rig.noteOn(60, 100, 0, 3);
    rig.span();
    rig.event(OXET_ModWheel, 3, 0, 0.0f, 0.5f);
    rig.event(OXET_PitchBend, 3, 0, 0.0f, -1.0f);
    rig.event(OXET_Pressure, 3, 0, -1.0f, 0.25f);
    rig.event(OXET_Pressure, 3, 0, 60.0f, 0.75f);
    rig.span();
    EXPECT_FLOAT_EQ(rig.vcc->getParameterValue(rig.vcc->getBaseParameterCount() + OX_VoiceCircuit::kModWheelMeter), 50.0f);
    EXPECT_FLOAT_EQ(rig.vcc->getParameterValue(rig.vcc->getBaseParameterCount() + OX_VoiceCircuit::kPitchWheelMeter),
                    -100.0f);
    EXPECT_EQ(rig.vcc->getStateBlock()->keyPressure[61], 0.25f);
    EXPECT_EQ(rig.vcc->getStateBlock()->keyPressure[60], 0.75f);
    EXPECT_EQ(rig.vcc->getStateBlock()->channelPressure, 0.75f);
    // The voice's controllers move toward the channel's values; pressure
    // moves at most 0.01 per value with the plain smoothing.
    rig.globals->renderOption = 0;
    rig.spans(40);
    EXPECT_FLOAT_EQ(rig.voice(0).channelValues[0], 0.5f);
    EXPECT_FLOAT_EQ(rig.voice(0).channelValues[1], -1.0f);
    EXPECT_NEAR(rig.voice(0).voiceKeyPressure, 0.75f, 1e-4f);
    // Only channel 0 sets the MPE pitch-bend range.
    rig.vcc->processEvent(OXET_PitchBendRange, 1, 0, 12.0f, 0.0f);
    EXPECT_EQ(rig.params()->mpePitchBendRange, 2.0f);
    rig.vcc->processEvent(OXET_PitchBendRange, 0, 0, 48.0f, 0.0f);
    EXPECT_EQ(rig.params()->mpePitchBendRange, 48.0f);
}

TEST(VoiceEvents, EventsOutsideTheTablesAreDropped) {
    VoiceRig rig;
    rig.span();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int32_t type, channel;
        float value1, value2;
    };
    const Case cases[] = {
        {OXET_Note, 16, 60, 100},  {OXET_Note, -1, 60, 100},   {OXET_Note, 0, 128, 100},
        {OXET_Note, 0, -3, 100},   {OXET_Note, 0, nan, 100},   {OXET_Note, 0, 60, nan},
        {OXET_Pressure, 99, 3, 1}, {OXET_Sustain, 1000, 0, 127}, {OXET_ModWheel, 0, 0, nan},
        {OXET_AllNotesOff, 77, 0, 0},
    };
    for (const Case& c : cases) rig.vcc->processEvent(c.type, c.channel, 0, c.value1, c.value2);
    rig.vcc->processEvent(OXET_Pressure, 0, 0, 500.0f, 0.5f);  // a key beyond 127 is clamped
    EXPECT_EQ(rig.vcc->getStateBlock()->keyPressure[127], 0.5f);
    rig.span();
    EXPECT_EQ(playingVoices(rig), 0);
    for (int32_t c = 0; c < 16; ++c) EXPECT_FALSE(rig.vcc->isSustainOn(c));
    EXPECT_EQ(rig.voice(0).channelValues[0], 0.0f);
    // Key 0 is ignored, as the product always did.
    rig.noteOn(0);
    rig.span();
    EXPECT_EQ(playingVoices(rig), 0);
}

TEST(VoiceEvents, VoiceSettingsApplyAtTheNextPass) {
    VoiceRig rig;
    rig.span();
    rig.noteOn(60);
    rig.noteOn(64);
    rig.span();
    ASSERT_EQ(playingVoices(rig), 2);
    // "Mode" set to "duo" from the parameter thread: nothing moves yet.
    rig.setSetting(OX_VoiceCircuit::kMode, 3);
    EXPECT_EQ(rig.params()->voiceMode, OX_VoiceCircuit::kPoly);
    EXPECT_EQ(rig.voice(0).playing, 1);
    rig.span();
    EXPECT_EQ(rig.params()->voiceMode, OX_VoiceCircuit::kDuo);
    EXPECT_TRUE(rig.vcc->isMonoMode());
    // The sounding voices were faded and the voices reset.
    for (int32_t v = 0; v < 16; ++v) {
        EXPECT_EQ(rig.voice(v).state, voiceData::idle);
        EXPECT_EQ(rig.voice(v).playing, 0);
    }
    EXPECT_EQ(rig.vcc->getKeysDown(0, 60), 0);

    rig.setSetting(OX_VoiceCircuit::kMode, 0);
    rig.setSetting(OX_VoiceCircuit::kVoices, 7);
    rig.setSetting(OX_VoiceCircuit::kVoicing, 3);
    rig.span();
    for (int32_t v = 0; v < 16; ++v) EXPECT_EQ(rig.voice(v).ordinal, v % 3);
}

TEST(VoiceEvents, CustomModeNamesAndTheArpeggiatorPath) {
    VoiceRig rig;
    static const OX_String32 names[4] = {"poly", "unison", "legato", "arpeggiator"};
    rig.vcc->setVoiceModeNames(names, 4);
    const OX_String32* list = nullptr;
    EXPECT_EQ(rig.vcc->getValueNames(rig.vcc->getBaseParameterCount() + OX_VoiceCircuit::kMode, &list), 4);
    EXPECT_EQ(list, names);
    rig.setSetting(OX_VoiceCircuit::kMode, 1);
    rig.span();
    EXPECT_EQ(rig.params()->voiceMode, OX_VoiceCircuit::kUnison);
    EXPECT_TRUE(rig.vcc->isPolyMode());
    rig.setSetting(OX_VoiceCircuit::kMode, 3);
    rig.span();
    EXPECT_EQ(rig.params()->voiceMode, OX_VoiceCircuit::kArpeggiator);
    EXPECT_FALSE(rig.vcc->isPolyMode());
    EXPECT_FALSE(rig.vcc->isMonoMode());
    EXPECT_EQ(rig.vcc->getNoteScheduler()->modeFlag, 1);
    rig.noteOn(60);
    rig.span();
    EXPECT_EQ(rig.vcc->getNoteScheduler()->keyOnCount[60], 1);
    EXPECT_EQ(playingVoices(rig), 0);
}

TEST(VoiceEvents, TheEditorsNoteAndWheels) {
    VoiceRig rig;
    rig.span();
    rig.setSetting(OX_VoiceCircuit::kInternalNote, 62);
    rig.setSetting(OX_VoiceCircuit::kInternalVelocity, 90);
    rig.span();
    EXPECT_EQ(rig.voice(0).key, 62);
    EXPECT_EQ(rig.voice(0).playing, 1);
    rig.setSetting(OX_VoiceCircuit::kInternalVelocity, 0);
    rig.span();
    EXPECT_EQ(rig.voice(0).state, voiceData::releasing);
    rig.setSetting(OX_VoiceCircuit::kInternalModWheel, 40);
    rig.setSetting(OX_VoiceCircuit::kInternalPitchWheel, -20);
    rig.span();
    EXPECT_FLOAT_EQ(rig.vcc->getParameterValue(rig.vcc->getBaseParameterCount() + OX_VoiceCircuit::kModWheelMeter), 40.0f);
    EXPECT_FLOAT_EQ(rig.vcc->getParameterValue(rig.vcc->getBaseParameterCount() + OX_VoiceCircuit::kPitchWheelMeter),
                    -20.0f);
}

// The first pass applies the voice settings a new circuit starts with, and a
// settings change applies at the next pass: either comes before the notes
// that follow it, so the reset it brings never wipes them.
TEST(VoiceEvents, SettingsApplyBeforeTheNotesThatFollowThem) {
    {
        VoiceRig rig;  // no pass yet
        rig.noteOn(60, 100, 0);
        rig.span();
        EXPECT_EQ(playingVoices(rig), 1);
        EXPECT_EQ(rig.voice(0).key, 60);
        EXPECT_EQ(rig.vcc->getKeysDown(0, 60), 1);
    }
    {
        VoiceRig rig;
        rig.span();
        rig.noteOn(60);
        rig.span();
        rig.setSetting(OX_VoiceCircuit::kMode, 1);  // mono
        rig.noteOn(64, 100, 32);
        rig.span();
        EXPECT_EQ(rig.params()->voiceMode, OX_VoiceCircuit::kMono);
        // The change faded the poly note out and reset the voices; the
        // note after it plays.
        EXPECT_EQ(playingVoices(rig), 1);
        EXPECT_EQ(rig.vcc->getKeysDown(0, 64), 1);
        EXPECT_EQ(rig.vcc->getKeysDown(0, 60), 0);
    }
}
