// Per-note expressions: the product's eight expressions reach the voice that
// plays the note through its modulation sources; per-note MPE bends reach
// every voice of their channel; held expressions keep their last value after
// note-off; entries of a restarted note that aged 16 chunks are purged; a
// host note id reaches only its voice; switching MPE empties the tables.
#include "OrvexFrame/voice/ModExpressionHelper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ChainRecorder.h"
#include "ExpressionTestKit.h"
#include "OrvexFrame/std/LogCapture.h"

using voicetest::ExpressionRig;

namespace {

// Lane values are compared as differences of floats, so a small slack is allowed. It stays far
// below the smallest step expected from a voice here, 3/64 = 0.046875.
constexpr float kTolerance = 1e-6f;

// One voice's reading of the modulation sources the expressions feed. The field order matters: the
// tables below fill this struct by position, so {0, 0, 0.3f, 0, 0} means CtrlA alone, and {} is
// all zeros, meaning no change.
struct Sources {
    float keyFollow, keyFollow2, ctrlA, ctrlB, pressure;
};

// The lanes are looked up by name in the order of the struct's fields; both have to change
// together.
Sources sourcesOf(const ExpressionRig& rig, int32_t voice) {
    return {rig.lane(voice, "KeyFollow"), rig.lane(voice, "KeyFollow2"), rig.lane(voice, "CtrlA"),
            rig.lane(voice, "CtrlB"), rig.lane(voice, "Pressure")};
}

// What `after` adds to `before`, source by source.
Sources difference(const Sources& after, const Sources& before) {
    // Subtracting an earlier reading removes whatever already sits in a source, so a test states
    // just what its own events add and need not know the starting level.
    return {after.keyFollow - before.keyFollow, after.keyFollow2 - before.keyFollow2, after.ctrlA - before.ctrlA,
            after.ctrlB - before.ctrlB, after.pressure - before.pressure};
}

void expectSources(const Sources& got, const Sources& want) {
    EXPECT_NEAR(got.keyFollow, want.keyFollow, kTolerance);
    EXPECT_NEAR(got.keyFollow2, want.keyFollow2, kTolerance);
    EXPECT_NEAR(got.ctrlA, want.ctrlA, kTolerance);
    EXPECT_NEAR(got.ctrlB, want.ctrlB, kTolerance);
    EXPECT_NEAR(got.pressure, want.pressure, kTolerance);
}

}  // namespace

TEST(ModExpressionHelper, TheProductsEightExpressions) {
    ModExpressionHelper modx(nullptr, "ModX: ModX");
    modx.addStandardExpressions();
    struct Row {
        const char* source;
        int32_t type;
        // 1 marks an expression whose last value stays with the voice after note-off, 0 one that
        // goes on following its table.
        int32_t hold;
        double scale;
    };
    // The rows are in index order, and other tests here rely on index 0 being the tuning table. A
    // scale of 0.015625 is 1/64, so a tuning of 3 semitones adds 3/64 to key follow. Per-note
    // bends have scale 1 because the MPE link has already divided them by 64.
    const Row rows[] = {
        {"KeyFollow", OXET_NoteExpression_Tuning, 0, 0.015625},  {"KeyFollow2", OXET_NoteExpression_Tuning, 0, 0.015625},
        {"CtrlA", OXET_NoteExpression_Brightness, 0, 1.0},        {"CtrlB", OXET_NoteExpression_Expression, 0, 1.0},
        {"KeyFollow", OXET_NotePitchBend, 1, 1.0},                {"KeyFollow2", OXET_NotePitchBend, 1, 1.0},
        {"CtrlA", OXET_NoteControlA, 1, 1.0},                     {"Pressure", OXET_NotePressure, 1, 1.0},
    };
    // An assertion rather than an expectation, since the loop below dereferences the pointer
    // returned for each index.
    ASSERT_EQ(modx.getExpressionCount(), 8);
    for (int32_t i = 0; i < 8; ++i) {
        const ModExpressionHelper::ModExpression* x = modx.getExpression(i);
        EXPECT_STREQ(x->sourceName, rows[i].source);
        EXPECT_EQ(x->eventType, rows[i].type);
        EXPECT_EQ(x->hold, rows[i].hold);
        EXPECT_EQ(x->scale, rows[i].scale);
    }
    EXPECT_TRUE(modx.hasFlag(OX_AudioObject::takesMidiEvents));
    EXPECT_TRUE(modx.hasFlag(OX_AudioObject::takesGateEvents));
    // A voice that has had no gate yet reads -1, which keeps it apart from the 0 that a note-off
    // leaves.
    EXPECT_EQ(modx.getVoiceNote(0).gateType, -1);
}

TEST(ModExpressionHelper, EveryExpressionReachesTheVoicePlayingTheNote) {
    ExpressionRig rig;
    rig.setMpe(true);
    // The MPE switch is carried out during a render and empties the tables, so one span runs
    // before the notes and values arrive.
    rig.span();
    for (const char* name : {"KeyFollow", "KeyFollow2", "CtrlA", "CtrlB", "Pressure"})
        EXPECT_GT(rig.sourceOf(name), 0) << name;
    // Both notes share channel 2. An event that names key 60 must therefore leave the second voice
    // alone, while a channel-wide one must move both.
    rig.noteOn(60, 2);
    rig.noteOn(67, 2);
    rig.spans(2);
    const int32_t voice = rig.voiceOf(60, 2);
    const int32_t other = rig.voiceOf(67, 2);
    ASSERT_GE(voice, 0);
    ASSERT_GE(other, 0);

    struct Case {
        const char* name;
        int32_t type;
        float field1;  // key of a note expression
        float value;
        Sources voiceGets;
        Sources otherGets;
    };
    // Tuning of 3 semitones gives 3/64 on both key-follow sources. The member bend of 0.5 covers
    // half of the default 48 semitones, so it gives 0.5 * 48 / 64 = 0.375. Brightness, expression,
    // Control A and pressure arrive unscaled. Pressure is sent with -1 in place of a key, which
    // makes it the channel's pressure.
    const Case cases[] = {
        {"tuning", OXET_NoteExpression_Tuning, 60, 3.0f, {3 / 64.f, 3 / 64.f, 0, 0, 0}, {}},
        {"brightness", OXET_NoteExpression_Brightness, 60, 0.3f, {0, 0, 0.3f, 0, 0}, {}},
        {"expression", OXET_NoteExpression_Expression, 60, 0.4f, {0, 0, 0, 0.4f, 0}, {}},
        // Member-channel controls become per-note values of every voice of the channel.
        {"member bend", OXET_PitchBend, 0, 0.5f, {0.375f, 0.375f, 0, 0, 0}, {0.375f, 0.375f, 0, 0, 0}},
        {"member control a", OXET_ControlA, 0, 0.25f, {0, 0, 0.25f, 0, 0}, {0, 0, 0.25f, 0, 0}},
        {"member pressure", OXET_Pressure, -1, 0.5f, {0, 0, 0, 0, 0.5f}, {0, 0, 0, 0, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The readings are taken afresh for each case, so every row is judged against the state
        // just before its own event.
        const Sources before = sourcesOf(rig, voice);
        const Sources otherBefore = sourcesOf(rig, other);
        rig.event(c.type, 2, c.field1, c.value);
        rig.spans(2);
        expectSources(difference(sourcesOf(rig, voice), before), c.voiceGets);
        expectSources(difference(sourcesOf(rig, other), otherBefore), c.otherGets);
        // Back to neutral for the next case.
        rig.event(c.type, 2, c.field1, 0.0f);
        rig.spans(2);
        // A return to the earlier reading shows that a new value replaces the old one for the same
        // note; if values piled up, the first one would still be there.
        expectSources(difference(sourcesOf(rig, voice), before), {});
    }
}

TEST(ModExpressionHelper, MpeBendReachesEveryVoiceOfItsChannelOnly) {
    // The same expectations hold whether the voices render on one thread or on the renderer
    // workers.
    for (bool multiCore : {false, true}) {
        SCOPED_TRACE(multiCore);
        ExpressionRig rig(multiCore);
        rig.setMpe(true);
        rig.noteOn(60, 3);
        rig.noteOn(64, 3);
        rig.noteOn(67, 4);
        rig.spans(2);
        const int32_t voices[3] = {rig.voiceOf(60, 3), rig.voiceOf(64, 3), rig.voiceOf(67, 4)};
        Sources before[3];
        for (int32_t i = 0; i < 3; ++i) {
            ASSERT_GE(voices[i], 0);
            before[i] = sourcesOf(rig, voices[i]);
        }
        rig.event(OXET_PitchBend, 3, 0, 1.0f);
        rig.spans(2);
        for (int32_t i = 0; i < 3; ++i) {
            const Sources added = difference(sourcesOf(rig, voices[i]), before[i]);
            // The first two voices play on channel 3 and get the full bend, 1.0 * 48 / 64 = 0.75.
            // The third plays on channel 4 and gets nothing.
            const float want = i < 2 ? 0.75f : 0.0f;
            EXPECT_NEAR(added.keyFollow, want, kTolerance) << i;
            EXPECT_NEAR(added.keyFollow2, want, kTolerance) << i;
        }
        // The channel's own pitch wheel did not move: the bend was consumed.
        EXPECT_EQ(rig.vcc->getVoiceData(voices[0])->channelValues[1], 0.0f);
    }
}

TEST(ModExpressionHelper, RpnRangeScalesMemberBends) {
    ExpressionRig rig;
    rig.setMpe(true);
    // RPN 0 = 24 semitones on member channel 5.
    rig.event(OXET_Controller, 5, 101, 0.0f);
    // Controllers 101 and 100 select the RPN and controller 6 carries its value, so the selection
    // has to come first. Controller values travel as fractions of 127, which is why the range is
    // written as 24/127.
    rig.event(OXET_Controller, 5, 100, 0.0f);
    rig.event(OXET_Controller, 5, 6, 24.0f / 127.0f);
    rig.noteOn(60, 5);
    rig.spans(2);
    EXPECT_EQ(rig.mpe->getMemberBendRange(), 24.0f);
    const int32_t voice = rig.voiceOf(60, 5);
    ASSERT_GE(voice, 0);
    const float before = rig.lane(voice, "KeyFollow");
    rig.event(OXET_PitchBend, 5, 0, 1.0f);
    rig.spans(2);
    // With the range at 24 a full bend adds 24/64 = 0.375, half of the 0.75 that the default of 48
    // semitones would give.
    EXPECT_NEAR(rig.lane(voice, "KeyFollow") - before, 24.0f / 64.0f, kTolerance);
}

TEST(ModExpressionHelper, HeldExpressionsKeepTheLastValueAfterNoteOff) {
    ExpressionRig rig;
    rig.setMpe(true);
    rig.noteOn(60, 3);
    rig.spans(2);
    const int32_t voice = rig.voiceOf(60, 3);
    ASSERT_GE(voice, 0);
    const Sources base = sourcesOf(rig, voice);
    rig.event(OXET_PitchBend, 3, 0, 0.5f);                    // held
    rig.event(OXET_NoteExpression_Tuning, 3, 60, 6.0f);       // not held
    rig.spans(2);
    // Two expressions feed the same source and their values add up: the bend gives 0.5 * 48 / 64 =
    // 0.375 and the tuning 6/64 = 0.09375, together 0.46875.
    expectSources(difference(sourcesOf(rig, voice), base), {0.375f + 6 / 64.f, 0.375f + 6 / 64.f, 0, 0, 0});

    rig.noteOff(60, 3);
    rig.span();
    // The voice has to be in its release for the rest to mean anything, because holding concerns a
    // voice that still renders after its note-off.
    ASSERT_NE(rig.vcc->getVoiceData(voice)->playing, 0) << "the voice still sounds its release";
    // New values after the note-off: the held bend stays, the tuning follows.
    rig.event(OXET_PitchBend, 3, 0, 0.0f);
    rig.event(OXET_NoteExpression_Tuning, 3, 60, 12.0f);
    rig.spans(2);
    ASSERT_NE(rig.vcc->getVoiceData(voice)->playing, 0);
    // The bend sent after the note-off was 0, yet 0.375 remains. The tuning moved from 6/64 to
    // 12/64, so the sum is now 0.375 + 0.1875 = 0.5625.
    expectSources(difference(sourcesOf(rig, voice), base), {0.375f + 12 / 64.f, 0.375f + 12 / 64.f, 0, 0, 0});
}

TEST(ModExpressionHelper, AHostNoteIdReachesOnlyItsVoice) {
    ExpressionRig rig;
    rig.noteOn(60, 0, 42);
    rig.noteOn(62, 0, 43);
    // Started without an id, so the module records -1 for it. This voice shows that an event
    // carrying an id does not fall back to notes that have none.
    rig.noteOn(64, 0);
    rig.spans(2);
    const int32_t v42 = rig.voiceOf(60);
    const int32_t v43 = rig.voiceOf(62);
    const int32_t plain = rig.voiceOf(64);
    ASSERT_GE(v42, 0);
    EXPECT_EQ(rig.modx->getVoiceNote(v42).noteId, 42);
    EXPECT_EQ(rig.modx->getVoiceNote(v43).noteId, 43);
    EXPECT_EQ(rig.modx->getVoiceNote(plain).noteId, -1);
    const Sources before[3] = {sourcesOf(rig, v42), sourcesOf(rig, v43), sourcesOf(rig, plain)};
    // Named by its id, on the wrong key even: only the voice with that id.
    rig.event(OXET_NoteExpression_Tuning, 0, 61, 12.0f, 42);
    rig.event(OXET_NoteExpression_Brightness, 0, 61, 0.5f, 42);
    rig.spans(2);
    expectSources(difference(sourcesOf(rig, v42), before[0]), {12 / 64.f, 12 / 64.f, 0.5f, 0, 0});
    expectSources(difference(sourcesOf(rig, v43), before[1]), {});
    expectSources(difference(sourcesOf(rig, plain), before[2]), {});
}

TEST(ModExpressionHelper, SwitchingMpeEmptiesTheTablesAtTheNextBlock) {
    ExpressionRig rig;
    rig.noteOn(60, 2);
    rig.spans(2);
    const int32_t voice = rig.voiceOf(60, 2);
    ASSERT_GE(voice, 0);
    // Read before any expression is sent, so it is also the level the lane must return to once the
    // tables are empty.
    const float base = rig.lane(voice, "KeyFollow");
    rig.event(OXET_NoteExpression_Tuning, 2, 60, 6.0f);
    rig.span();
    EXPECT_NEAR(rig.lane(voice, "KeyFollow") - base, 6 / 64.f, kTolerance);
    rig.setMpe(true);  // from this (non-render) thread
    // The one entry is the tuning sent for key 60. The tables are read by the rendering voices, so
    // the switch leaves them alone until the render itself carries it out.
    EXPECT_EQ(rig.modx->getExpression(0)->values.getCount(), 1) << "nothing changes before the render";
    rig.span();
    EXPECT_EQ(rig.modx->getExpression(0)->values.getCount(), 0);
    // With no entry left the voice falls back to the table's default, here 0, and the 6/64
    // disappears at once.
    EXPECT_NEAR(rig.lane(voice, "KeyFollow"), base, kTolerance);
}

// --- the module alone ---------------------------------------------------------------------

namespace {

// Takes the key before the channel, unlike chainEvent, which wants channel, value, key. A noteId
// of -1 stands for an event without a host id.
OX_MidiEvent noteEvent(int32_t type, int32_t key, int32_t channel, int32_t noteId, double value) {
    OX_MidiEvent e = voicetest::chainEvent(type, channel, value, key);
    e.noteId = noteId;
    return e;
}

// Hands one gate to the module at a chosen time: `now` becomes the chunk counter, so a test sets
// the age of the table entries without an engine. The call is expected to return true for each
// gate, even one whose voice index is out of range.
void gate(ModExpressionHelper& modx, int32_t voice, int32_t type, int32_t key, int32_t channel, int64_t now,
          int32_t noteId = -1) {
    OX_GateEvent g;
    g.voice = voice;
    g.gateType = type;
    g.key = key;
    g.channel = channel;
    g.noteId = noteId;
    OX_Globals globals{};
    globals.chunkCounter = now;
    EXPECT_TRUE(modx.receiveGate(&g, &globals));
}

}  // namespace

TEST(ModExpressionHelper, ARestartedNotePurgesEntriesSet16ChunksBefore) {
    struct Case {
        const char* name;
        // Chunk at which voice 1 starts the note. The entries are set at chunk 0, so this is also
        // their age.
        int64_t startAt;
        bool otherVoicePlays;
        int32_t left;  // entries of the tuning table afterwards
    };
    // Two tuning entries exist, for keys 60 and 61, and voice 1 restarts key 60. At age 15 both
    // stay. At age 16 the entry for key 60 goes, while key 61 stays although it is just as old,
    // because it is not the note being started. In the last row the age is 40, but voice 5 still
    // plays key 60 and keeps its entry alive.
    const Case cases[] = {
        {"15 chunks: kept", 15, false, 2},
        {"16 chunks: purged", 16, false, 1},
        {"another voice plays the note: kept", 40, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModExpressionHelper modx(nullptr, "ModX: ModX");
        modx.addStandardExpressions();
        OX_MidiEvent tuning = noteEvent(OXET_NoteExpression_Tuning, 60, 0, -1, 2.0);
        EXPECT_TRUE(modx.receiveEvent(&tuning, 0));  // set at chunk 0 (no engine)
        OX_MidiEvent other = noteEvent(OXET_NoteExpression_Tuning, 61, 0, -1, 2.0);
        modx.receiveEvent(&other, 0);
        // This start comes at chunk 1, when the entry is one chunk old, so it purges nothing
        // itself.
        if (c.otherVoicePlays) gate(modx, 5, OX_GateEvent::kNoteOn, 60, 0, 1);
        gate(modx, 1, OX_GateEvent::kNoteOn, 60, 0, c.startAt);
        EXPECT_EQ(modx.getExpression(0)->values.getCount(), c.left);
        EXPECT_EQ(modx.getVoiceNote(1).key, 60);
        EXPECT_EQ(modx.getVoiceNote(1).gateType, OX_GateEvent::kNoteOn);
        if (c.left == 1) {
            // The module keeps its messages until drainLog, so the capture has to exist before
            // that call. The text searched for must match the module's wording letter for letter.
            velorin::test::StderrPieces log;
            modx.drainLog();
            EXPECT_NE(log.text().find("purging 0 event because it wasn't set ina while"), std::string::npos);
            EXPECT_EQ(modx.getExpression(0)->values.getEntry(0).key, 61) << "the others keep their order";
        }
    }
}

TEST(ModExpressionHelper, GatesAndValuesAtTheEdges) {
    ModExpressionHelper modx(nullptr, "ModX: ModX");
    modx.addStandardExpressions();
    // Note-off keeps the note; fast release changes nothing; bad voices are ignored.
    gate(modx, 2, OX_GateEvent::kNoteOn, 64, 1, 0, 7);
    // The note-off carries key 0, channel 0 and no id, yet the voice keeps key 64 and id 7. The
    // note's identity comes from its note-on, so expressions can still find the voice during its
    // release.
    gate(modx, 2, OX_GateEvent::kNoteOff, 0, 0, 1);
    EXPECT_EQ(modx.getVoiceNote(2).key, 64);
    EXPECT_EQ(modx.getVoiceNote(2).noteId, 7);
    EXPECT_EQ(modx.getVoiceNote(2).gateType, 0);
    gate(modx, 2, OX_GateEvent::kFastRelease, 10, 10, 2);
    EXPECT_EQ(modx.getVoiceNote(2).gateType, 0);
    gate(modx, -1, OX_GateEvent::kNoteOn, 1, 1, 2);
    gate(modx, 32, OX_GateEvent::kNoteOn, 1, 1, 2);

    // Values that are not numbers are refused; other types are left alone.
    OX_MidiEvent nan = noteEvent(OXET_NotePressure, -1, 1, -1, std::nan(""));
    EXPECT_FALSE(modx.receiveEvent(&nan, 0));
    // None of the eight expressions listens to volume, so the module answers false, which tells
    // the caller that the event was not taken.
    OX_MidiEvent volume = noteEvent(OXET_NoteExpression_Volume, 64, 1, -1, 0.5);
    EXPECT_FALSE(modx.receiveEvent(&volume, 0));

    // A value of exactly 0 leaves the source untouched (a -0 stays -0).
    OX_Globals globals{};
    // Eight sources of 16 floats each, one after the other: source s starts at float 16 * s.
    alignas(16) float buffers[16 * 8];
    // Adding +0 to -0 gives +0, so a sign bit that survives proves that nothing was added, not
    // even a zero.
    for (float& b : buffers) b = -0.0f;
    globals.secondOutputBuffers = buffers;
    globals.numSecondOutputs = 8;
    // All expressions are pointed at source 3, so whatever any of them writes ends up in the same
    // 16 floats.
    for (int32_t i = 0; i < modx.getExpressionCount(); ++i) modx.getExpression(i)->sourceIndex = 3;
    OX_MidiEvent zero = noteEvent(OXET_NotePressure, -1, 1, -1, 0.0);
    EXPECT_TRUE(modx.receiveEvent(&zero, 0));
    OX_ModuleEntry entry{};
    // The tag carries the index of the voice to render, here the voice 2 that received the gates
    // above.
    entry.modulationTag = 2;
    // Chunks are four samples long, so first 1 and count 2 cover samples 4 to 11 of each 16-sample
    // buffer.
    int32_t first = 1;
    int32_t count = 2;
    modx.process(&first, &count, &entry, &globals);
    for (float b : buffers) EXPECT_TRUE(std::signbit(b));

    // Held after note-off: the voice's last value, into the call's span only.
    OX_MidiEvent bend = noteEvent(OXET_NotePressure, -1, 1, -1, 0.25);
    modx.receiveEvent(&bend, 0);
    gate(modx, 2, OX_GateEvent::kNoteOn, 64, 1, 3, 7);
    modx.process(&first, &count, &entry, &globals);  // lastValue 0.25
    // The new value enters the table, but no process call comes before the note-off. The voice
    // therefore holds 0.25, the last value it rendered, and not 0.75, the last one received.
    bend.preciseValue = 0.75;
    modx.receiveEvent(&bend, 0);
    gate(modx, 2, OX_GateEvent::kNoteOff, 64, 1, 4);
    for (float& b : buffers) b = 0.0f;
    modx.process(&first, &count, &entry, &globals);
    for (int32_t i = 0; i < 16; ++i) EXPECT_EQ(buffers[16 * 3 + i], i >= 4 && i < 12 ? 0.25f : 0.0f) << i;

    // A source outside the buffers is skipped, as is a span outside the chunk range.
    for (int32_t i = 0; i < modx.getExpressionCount(); ++i) modx.getExpression(i)->sourceIndex = 8;
    for (float& b : buffers) b = 0.0f;
    modx.process(&first, &count, &entry, &globals);
    first = 3;
    count = 2;
    modx.process(&first, &count, &entry, &globals);
    for (float b : buffers) EXPECT_EQ(b, 0.0f);

    // stateReady empties every table and forgets the held values.
    modx.stateReady();
    for (int32_t i = 0; i < modx.getExpressionCount(); ++i) {
        EXPECT_EQ(modx.getExpression(i)->values.getCount(), 0);
        // Voice 2 was holding a pressure of 0.25 until this point, so a value left behind would
        // show up here.
        EXPECT_EQ(modx.getExpression(i)->lastValue[2], 0.0);
    }
}

// An expression's table holds only the notes that sent it a value: a voice
// whose note sent none adds the table's default (here set apart from 0), an
// empty table's included, and a note that sent one adds its value instead.
TEST(ModExpressionHelper, ANoteWithoutItsOwnValueAddsTheTablesDefault) {
    // Two rigs get the same notes and events and differ only in the CtrlB default. Subtracting one
    // from the other leaves just what that default contributes.
    ExpressionRig plain, withDefault;
    for (int32_t i = 0; i < withDefault.modx->getExpressionCount(); ++i)
        if (std::strcmp(withDefault.modx->getExpression(i)->sourceName, "CtrlB") == 0)
            withDefault.modx->getExpression(i)->values.setDefault(0.25);
    for (ExpressionRig* rig : {&plain, &withDefault}) {
        // The switch empties the tables after the default was set, and the expected 0.25 below
        // shows that emptying removes entries but not the default.
        rig->setMpe(true);
        rig->noteOn(60, 3);
        rig->noteOn(64, 4);
        rig->spans(2);
    }
    const int32_t quiet = withDefault.voiceOf(60, 3), sent = withDefault.voiceOf(64, 4);
    ASSERT_GE(quiet, 0);
    ASSERT_GE(sent, 0);
    // The lanes are compared by voice number, which makes sense only if both rigs gave each note
    // the same voice.
    ASSERT_EQ(plain.voiceOf(60, 3), quiet);
    ASSERT_EQ(plain.voiceOf(64, 4), sent);
    EXPECT_NEAR(withDefault.lane(quiet, "CtrlB") - plain.lane(quiet, "CtrlB"), 0.25f, kTolerance);
    EXPECT_NEAR(withDefault.lane(sent, "CtrlB") - plain.lane(sent, "CtrlB"), 0.25f, kTolerance);

    // Once the second note sends its own value, its table entry replaces the default.
    for (ExpressionRig* rig : {&plain, &withDefault}) {
        rig->event(OXET_NoteExpression_Expression, 4, 64, 0.5f);
        rig->spans(2);
    }
    EXPECT_NEAR(withDefault.lane(quiet, "CtrlB") - plain.lane(quiet, "CtrlB"), 0.25f, kTolerance);
    // Both rigs now add the same 0.5 for this note, so the difference is 0. A default added on top
    // of the entry would leave 0.25.
    EXPECT_NEAR(withDefault.lane(sent, "CtrlB") - plain.lane(sent, "CtrlB"), 0.0f, kTolerance);
}
