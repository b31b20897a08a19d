// Voice allocation and stealing: the voice budget, which cluster a note-on
// takes, the fast release of clusters over the budget, note-offs, and the
// mono modes' note priority.
#include <gtest/gtest.h>

#include "VoiceTestKit.h"

using voicetest::RigOptions;
using voicetest::VoiceRig;

namespace {

RigOptions voices(int32_t count) {
    RigOptions options;
    options.maxVoices = count;
    return options;
}

}  // namespace

TEST(VoiceAllocation, BudgetFromTheVoiceSettings) {
    struct Case {
        bool table;
        int32_t voices;
        int32_t stack;
        int32_t limit, perCluster, active, cycled;
    };
    const Case cases[] = {
        {true, 5, 1, 8, 1, 8, 16},   // the product's defaults
        {true, 5, 2, 8, 2, 4, 8},
        {true, 0, 3, 2, 2, 1, 5},    // a stack wider than the budget
        {true, 7, 8, 16, 8, 2, 2},
        {false, 1, 2, 8, 2, 4, 8},   // "medium" of 16 records, stack 2
        {false, 0, 1, 4, 1, 4, 16},
        {false, 2, 1, 16, 1, 16, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.table << " " << c.voices << " " << c.stack);
        RigOptions options;
        options.voiceTable = c.table;
        VoiceRig rig(options);
        rig.setSetting(OX_VoiceCircuit::kVoices, static_cast<float>(c.voices));
        rig.setSetting(OX_VoiceCircuit::kVoicing, static_cast<float>(c.stack));
        rig.span();
        EXPECT_EQ(rig.vcc->getVoiceLimit(), c.limit);
        EXPECT_EQ(rig.vcc->getVoicesPerCluster(), c.perCluster);
        EXPECT_EQ(rig.vcc->getActiveVoiceClusters(), c.active);
        EXPECT_EQ(rig.vcc->getMaxVoiceClusters(), c.cycled);
    }
}

TEST(VoiceAllocation, IdleClustersFirstThenReleasingBeforeActive) {
    VoiceRig rig(voices(4));
    rig.setSetting(OX_VoiceCircuit::kVoices, 2);  // four voices
    rig.span();
    for (int32_t key : {60, 62, 64, 65}) {
        rig.noteOn(key);
        rig.span();
    }
    for (int32_t v = 0; v < 4; ++v) EXPECT_EQ(rig.voice(v).state, voiceData::active) << v;
    rig.noteOff(62);
    rig.span();
    EXPECT_EQ(rig.voice(1).state, voiceData::releasing);
    // No voice is idle: the releasing one is taken, not an active one.
    rig.noteOn(70);
    rig.dispatch();
    EXPECT_EQ(rig.voice(1).state, voiceData::scheduleNoteOn);
    EXPECT_EQ(rig.voice(1).current().key, 70);
    for (int32_t v : {0, 2, 3}) EXPECT_EQ(rig.voice(v).state, voiceData::active);
}

TEST(VoiceAllocation, NearestPitchIsStolenAndTiesGoToTheFirstCluster) {
    struct Case {
        int32_t held[3];
        int32_t expectedVoice;
    };
    const Case cases[] = {
        {{60, 64, 67}, 1},  // 64 is one semitone from 65
        {{63, 40, 67}, 0},  // 63 and 67 are both two away: the first cluster
        {{67, 40, 63}, 0},
    };
    for (const Case& c : cases) {
        VoiceRig rig(voices(3));
        rig.span();
        for (int32_t key : c.held) {
            rig.noteOn(key);
            rig.span();
        }
        rig.noteOn(65);
        rig.dispatch();
        EXPECT_EQ(rig.voice(c.expectedVoice).current().key, 65) << c.held[0];
        EXPECT_EQ(rig.voice(c.expectedVoice).state, voiceData::scheduleNoteOn);
        // The stolen voice fades out for 28 chunks before its new note.
        rig.render();
        EXPECT_EQ(rig.voice(c.expectedVoice).playing, 2);
        EXPECT_EQ(rig.voice(c.expectedVoice).restartPosition, 0 + static_cast<int32_t>(rig.globals->chunkCounter) - 4);
        rig.spans(7);
        EXPECT_EQ(rig.voice(c.expectedVoice).key, 65);
        EXPECT_EQ(rig.voice(c.expectedVoice).playing, 1);
    }
}

TEST(VoiceAllocation, HoldingCandidates) {
    // Two clusters on key 60 and one on 72: the older 60 goes first.
    {
        VoiceRig rig(voices(3));
        rig.span();
        for (int32_t key : {60, 72, 60}) {
            rig.noteOn(key);
            rig.span();
        }
        EXPECT_EQ(rig.vcc->getKeysDown(0, 60), 2);
        rig.noteOn(71);
        rig.dispatch();
        EXPECT_EQ(rig.vcc->getStealCandidates().held.index, 0);
        EXPECT_EQ(rig.voice(0).current().key, 71);
        EXPECT_EQ(rig.voice(1).key, 72);
        EXPECT_EQ(rig.voice(1).state, voiceData::active);
    }
    // A key that only the sustain pedal holds.
    {
        VoiceRig rig(voices(3));
        rig.span();
        rig.event(OXET_Sustain, 0, 0, 0.0f, 127.0f);
        for (int32_t key : {64, 60, 67}) {
            rig.noteOn(key);
            rig.span();
        }
        rig.noteOff(60);
        rig.span();
        EXPECT_EQ(rig.vcc->getSustainedKeys(0, 60), 1);
        EXPECT_EQ(rig.voice(1).state, voiceData::active);
        rig.noteOn(66);
        rig.dispatch();
        EXPECT_EQ(rig.voice(1).current().key, 66);
    }
}

TEST(VoiceAllocation, OverTheBudgetTheNearestClusterFadesOut) {
    VoiceRig rig;
    rig.setSetting(OX_VoiceCircuit::kVoices, 2);  // four voices of 16 records
    rig.span();
    for (int32_t key : {48, 60, 72, 84}) rig.noteOn(key);
    rig.span();
    rig.noteOn(71);
    rig.dispatch();
    EXPECT_EQ(rig.voice(4).state, voiceData::scheduleNoteOn);
    EXPECT_EQ(rig.voice(2).state, voiceData::scheduleFastRelease);
    rig.render();
    EXPECT_EQ(rig.voice(2).state, voiceData::fastReleasing);
    // Once it fades out, releasing clusters go before active ones.
    rig.noteOff(84);
    rig.span();
    rig.noteOn(50);
    rig.dispatch();
    EXPECT_EQ(rig.voice(3).state, voiceData::scheduleFastRelease);
    for (int32_t v : {0, 1, 4}) EXPECT_EQ(rig.voice(v).state, voiceData::active);
}

TEST(VoiceAllocation, ContinuousEnvelopesNeverFastRelease) {
    VoiceRig rig;
    rig.setSetting(OX_VoiceCircuit::kVoices, 0);  // two voices
    rig.setSetting(OX_VoiceCircuit::kContinuousEnv, 1);
    rig.span();
    for (int32_t key : {48, 60, 72, 84, 86}) {
        rig.noteOn(key);
        rig.dispatch();
        for (int32_t v = 0; v < 16; ++v) EXPECT_NE(rig.voice(v).state, voiceData::scheduleFastRelease);
        rig.render();
    }
}

TEST(VoiceAllocation, NoteOffs) {
    VoiceRig rig;
    rig.span();
    // A key held twice keeps its single voice through one note-off.
    rig.noteOn(60);
    rig.span();
    rig.vcc->pushHeldNote(60.0f, 100.0f, 0);
    rig.noteOff(60);
    rig.span();
    EXPECT_EQ(rig.vcc->getKeysDown(0, 60), 1);
    EXPECT_EQ(rig.voice(0).state, voiceData::active);
    rig.noteOff(60);
    rig.span();
    EXPECT_EQ(rig.voice(0).state, voiceData::releasing);

    // A note-off before its note started: at least 4 chunks of note.
    rig.noteOn(64, 100, 48);
    rig.noteOff(64, 50);
    rig.dispatch();
    const int32_t v = 1;
    EXPECT_EQ(rig.voice(v).state, voiceData::scheduleNoteOn);
    EXPECT_EQ(rig.voice(v).deferredRelease, 1);
    EXPECT_EQ(rig.voice(v).deferredReleaseChunks, 4);
    rig.render();  // the note starts at chunk 3
    EXPECT_EQ(rig.voice(v).playing, 1);
    EXPECT_EQ(rig.voice(v).state, voiceData::scheduleRelease);
    EXPECT_EQ(rig.voice(v).age, 0u);
    rig.span();
    EXPECT_EQ(rig.voice(v).state, voiceData::scheduleRelease);
    EXPECT_EQ(rig.voice(v).triggered, 1);
    rig.span();  // chunk 8: four chunks after the span that followed the start
    EXPECT_EQ(rig.voice(v).state, voiceData::releasing);
    EXPECT_EQ(rig.voice(v).triggered, 0);
}

TEST(VoiceAllocation, MonoLowestPriority) {
    VoiceRig rig;
    rig.setSetting(OX_VoiceCircuit::kMode, 1);
    rig.setSetting(OX_VoiceCircuit::kPriority, 1);
    rig.span();
    auto sounding = [&rig] {
        int32_t key = -1;
        for (int32_t v = 0; v < 16; ++v)
            if (rig.voice(v).playing == 1 && rig.voice(v).state == voiceData::active) key = rig.voice(v).key;
        return key;
    };
    rig.noteOn(64);
    rig.spans(2);
    EXPECT_EQ(sounding(), 64);
    rig.noteOn(60);
    rig.spans(9);
    EXPECT_EQ(sounding(), 60);
    rig.noteOn(67);  // above a held lower note: ignored
    rig.spans(9);
    EXPECT_EQ(sounding(), 60);
    rig.noteOff(60);  // the next lowest held note comes back
    rig.spans(9);
    EXPECT_EQ(sounding(), 64);
    rig.noteOff(64);
    rig.spans(9);
    EXPECT_EQ(sounding(), 67);
}

TEST(VoiceAllocation, QueriesAboutVoices) {
    VoiceRig rig;
    rig.span();
    rig.noteOn(60, 100, 0, 2);
    rig.span();
    EXPECT_EQ(rig.vcc->countVoicesOfKey(2, 60), 1);
    EXPECT_TRUE(rig.vcc->isKeyPlaying(2, 60));
    EXPECT_FALSE(rig.vcc->isKeyPlaying(1, 60));
    int32_t channel = 0, key = 0, triggered = 0;
    EXPECT_TRUE(rig.vcc->getVoiceInfo(0, &channel, &key, &triggered));
    EXPECT_EQ(channel, 2);
    EXPECT_EQ(key, 60);
    EXPECT_EQ(triggered, 1);
    EXPECT_FALSE(rig.vcc->getVoiceInfo(-1, &channel, &key, &triggered));
    EXPECT_EQ(channel, -1);
    EXPECT_EQ(key, -1);
    rig.noteOff(60, 0, 2);
    rig.span();
    EXPECT_EQ(rig.vcc->countVoicesOfKey(-1, -1), 1);  // sounding after its release
    EXPECT_EQ(rig.vcc->countVoicesOfKey(2, -1), 1);
    EXPECT_EQ(rig.vcc->countVoicesOfKey(3, -1), 0);
}
