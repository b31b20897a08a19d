// Event intake: raw MIDI, stamping, the double buffer, sorting, the
// duplicate filter and dispatch down the MIDI chain.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

#include "EngineTestKit.h"

using enginetest::TestEngine;
using enginetest::TestModule;
using enginetest::TestParamCore;

namespace {

// An engine with a main circuit and one module that takes MIDI events, laid
// out so that events have a chain to go to.
struct EventRig {
    TestEngine engine{2, 0};
    TestModule* listener = nullptr;

    // The takesMidiEvents flag has to be in the options before the tree is laid out, as that is
    // when the listener gets its place in the chain. Without such a member, events are accepted
    // but not kept.
    EventRig() {
        TestModule::Options o;
        o.flags = OX_AudioObject::takesMidiEvents;
        listener = new TestModule(&engine, "Lst: Listener", o);
        engine.buildMainCircuit(listener);
        engine.layoutObjectTree();
    }

    // Swaps the buffers as the render does and copies the block's events.
    std::vector<OX_MidiEvent> takeBlock() {
        // The events are copied before finishBlockEvents ends the block, so a test can go on
        // queueing and still compare what it took.
        engine.prepareBlockEvents();
        std::vector<OX_MidiEvent> block(engine.getEventBuffers().begin(), engine.getEventBuffers().end());
        engine.finishBlockEvents();
        return block;
    }
};

}  // namespace

TEST(EventIntake, MidiByteTable) {
    struct Case {
        std::vector<uint8_t> bytes;
        int32_t consumed;
        bool queued;
        int32_t type, id;
        float field1, field2;
    };
    // The low four bits of the status byte become id and channel. Note velocities stay in 0..127,
    // while pressure is divided by 127. Pitch bend joins two 7-bit values, low one first, around a
    // centre of 8192: 0x7F, 0x7F is 16383, which gives (16383 - 8192) / 8192 = 8191/8192.
    const Case cases[] = {
        {{0x90, 60, 100}, 3, true, OXET_Note, 0, 60.0f, 100.0f},
        {{0x93, 61, 1}, 3, true, OXET_Note, 3, 61.0f, 1.0f},
        {{0x80, 60, 64}, 3, true, OXET_Note, 0, 60.0f, 0.0f},  // note off = note on with velocity 0
        {{0x90, 60, 0}, 3, true, OXET_Note, 0, 60.0f, 0.0f},
        {{0xA5, 64, 127}, 3, true, OXET_Pressure, 5, 64.0f, 1.0f},
        {{0xD2, 127}, 2, true, OXET_Pressure, 2, -1.0f, 1.0f},  // channel pressure
        {{0xE0, 0x00, 0x40}, 3, true, OXET_PitchBend, 0, 0.0f, 0.0f},
        {{0xE1, 0x00, 0x00}, 3, true, OXET_PitchBend, 1, 0.0f, -1.0f},
        {{0xEF, 0x7F, 0x7F}, 3, true, OXET_PitchBend, 15, 0.0f, 8191.0f / 8192.0f},
        {{0xB0, 0, 1}, 3, false, 0, 0, 0, 0},  // controllers go to processController; bank select queues nothing
        {{0xC0, 5}, 2, false, 0, 0, 0, 0},
        {{0x7F, 1, 1}, 0, false, 0, 0, 0, 0},
        {{0x00}, 0, false, 0, 0, 0, 0},
        {{0xF0, 1, 2}, 0, false, 0, 0, 0, 0},
        {{0xFF}, 0, false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // A new rig for every case, so that the block holds this message's event and nothing else.
        EventRig rig;
        std::vector<uint8_t> bytes = c.bytes;
        // This overload takes no length and may read three bytes, so shorter messages are padded
        // with zeros.
        bytes.resize(3, 0);
        // The result is the length of the message, not a sign that something was queued: a program
        // change returns 2 and queues nothing. It is 0 for a data byte or a system status, so a
        // caller that steps by the result must handle 0 itself.
        EXPECT_EQ(rig.engine.processMidiBytes(bytes.data(), 4), c.consumed) << int(c.bytes[0]);
        const std::vector<OX_MidiEvent> block = rig.takeBlock();
        ASSERT_EQ(block.size(), c.queued ? 1u : 0u) << int(c.bytes[0]);
        if (!c.queued) continue;
        EXPECT_EQ(block[0].type, c.type);
        EXPECT_EQ(block[0].id, c.id);
        EXPECT_EQ(block[0].channel, c.id);
        EXPECT_FLOAT_EQ(block[0].field1, c.field1);
        EXPECT_FLOAT_EQ(block[0].field2, c.field2);
        EXPECT_EQ(block[0].timestamp, 4 + 7);  // the default event time offset
    }
}

TEST(EventIntake, BoundedBytesNeedTheWholeMessage) {
    EventRig rig;
    const uint8_t noteOn[3] = {0x90, 60, 100};
    // Here the second argument is the number of bytes available and the third the time. A message
    // cut short consumes nothing and queues nothing.
    EXPECT_EQ(rig.engine.processMidiBytes(noteOn, 2, 0), 0);
    EXPECT_EQ(rig.engine.processMidiBytes(noteOn, 3, 0), 3);
    const uint8_t pressure[2] = {0xD0, 10};
    EXPECT_EQ(rig.engine.processMidiBytes(pressure, 2, 0), 2);
    EXPECT_EQ(rig.engine.processMidiBytes(nullptr, 3, 0), 0);
    // The complete note and the two-byte pressure message; the cut one and the null pointer left
    // no event behind.
    EXPECT_EQ(rig.takeBlock().size(), 2u);
}

TEST(EventIntake, QueueEventFillsTheRecord) {
    EventRig rig;
    ASSERT_TRUE(rig.engine.queueEvent(OXET_Note, 2, 0, 59.6f, 90.0f));
    ASSERT_TRUE(rig.engine.queueEvent(OXET_Controller, 3, 0, 74.9f, 0.5f));
    ASSERT_TRUE(rig.engine.queueEvent(OXET_NoteExpression_Pan, 4, 0, 60.0f, 0.25f));
    const std::vector<OX_MidiEvent> block = rig.takeBlock();
    ASSERT_EQ(block.size(), 3u);
    // The note number is rounded, 59.6 to 60, whereas the controller number below is cut off, 74.9
    // to 74.
    EXPECT_EQ(block[0].note, 60);
    EXPECT_EQ(block[0].channel, 2);
    EXPECT_EQ(block[0].preciseValue, 90.0);
    // queueEvent has no argument for a note id, so the record holds -1 for "none".
    EXPECT_EQ(block[0].noteId, -1);
    EXPECT_EQ(block[1].controller, 74);
    EXPECT_EQ(block[1].note, -1);
    EXPECT_EQ(block[2].type, OXET_NoteExpression_Pan);
}

TEST(EventIntake, RefusedTypesAndOutOfRangeEvents) {
    EventRig rig;
    EXPECT_FALSE(rig.engine.queueEvent(OXET_NoteChoke, 0, 0, 60, 0));
    EXPECT_FALSE(rig.engine.queueEvent(OXET_NoteExpression_Vibrato, 0, 0, 60, 0));
    EXPECT_FALSE(rig.engine.queueEvent(31, 0, 0, 60, 0));
    EXPECT_FALSE(rig.engine.queueEvent(7, 0, 0, 60, 0));
    // A refused type returns false without being counted. The counter is for events of an accepted
    // type whose channel or note is out of range.
    EXPECT_EQ(rig.engine.getRejectedEventCount(), 0);

    // Channel and note out of the tables: dropped and counted.
    EXPECT_FALSE(rig.engine.queueEvent(OXET_Note, 16, 0, 60, 100));
    EXPECT_FALSE(rig.engine.queueEvent(OXET_Note, -1, 0, 60, 100));
    EXPECT_FALSE(rig.engine.queueEvent(OXET_Note, 0, 0, 128, 100));
    EXPECT_FALSE(rig.engine.queueEvent(OXET_NoteOff, 0, 0, -1, 0));
    EXPECT_FALSE(rig.engine.queueEvent(OXET_Note, 0, 0, std::numeric_limits<float>::quiet_NaN(), 100));
    EXPECT_FALSE(rig.engine.queueEvent(OXET_Pressure, 0, 0, 200, 0.5f));
    const uint8_t badNote[3] = {0x90, 200, 100};
    // The bytes are consumed even though the event is dropped, so the stream stays in step. This
    // is the seventh rejection, after the six calls above.
    EXPECT_EQ(rig.engine.processMidiBytes(badNote, 0), 3);
    EXPECT_EQ(rig.engine.getRejectedEventCount(), 7);

    // The edges stay in.
    EXPECT_TRUE(rig.engine.queueEvent(OXET_Note, 15, 0, 127, 100));
    EXPECT_TRUE(rig.engine.queueEvent(OXET_Note, 0, 0, 0, 100));
    // For pressure, -1 is a valid note and stands for the whole channel, as the channel pressure
    // message in the byte table produces it. For a note off the same -1 is rejected above.
    EXPECT_TRUE(rig.engine.queueEvent(OXET_Pressure, 0, 0, -1, 0.5f));
    EXPECT_EQ(rig.takeBlock().size(), 3u);
}

TEST(EventIntake, WithoutAChainMemberEventsAreAcceptedAndDropped) {
    TestEngine engine;
    // True means that the event was accepted, not that it was stored: the block stays empty, yet
    // the activity display is still set.
    EXPECT_TRUE(engine.queueEvent(OXET_Note, 0, 0, 60, 100));
    engine.prepareBlockEvents();
    EXPECT_EQ(engine.getEventBuffers().blockCount(), 0);
    EXPECT_EQ(engine.getDisplayValues().midiActivity, 1.0f);
}

TEST(EventIntake, ParameterChangeIsAppliedAtOnce) {
    TestEngine engine;
    auto* core = new TestParamCore(&engine);
    engine.setParameterCore(core);
    engine.layoutObjectTree();
    engine.getGlobals()->sampleRate = 48000.0f;
    OX_MidiEvent event;
    event.type = OXET_ParameterChange;
    event.id = 2;
    event.field1 = 0.75f;
    const int32_t time = 0;
    // For this type id is the parameter's index and field1 its value. The core is called before
    // this returns, with no block prepared, and the event does not enter the buffer.
    EXPECT_TRUE(engine.processMidiEvent(&event, &time));
    EXPECT_EQ(core->setCalls, 1);
    EXPECT_EQ(core->lastIndex, 2);
    EXPECT_EQ(core->lastValue, 0.75f);
    engine.prepareBlockEvents();
    EXPECT_EQ(engine.getEventBuffers().blockCount(), 0);
}

TEST(EventIntake, TheEventAfterAFullBufferIsDropped) {
    EventRig rig;
    for (int32_t i = 0; i < OX_MidiEventBuffers::kCapacity; ++i)
        ASSERT_TRUE(rig.engine.queueEvent(OXET_Note, 0, i, 60, 100)) << i;
    // A full buffer refuses the new event rather than overwriting an old one, and counts it as an
    // overflow.
    EXPECT_FALSE(rig.engine.queueEvent(OXET_Note, 0, 0, 61, 100));
    EXPECT_EQ(rig.engine.getEventBuffers().getOverflowCount(), 1);
    const std::vector<OX_MidiEvent> block = rig.takeBlock();
    ASSERT_EQ(block.size(), static_cast<size_t>(OX_MidiEventBuffers::kCapacity));
    // The last accepted event had time kCapacity - 1, to which the default offset of 7 is added.
    // Finding it at the end shows that the refused event replaced nothing.
    EXPECT_EQ(block.back().timestamp, OX_MidiEventBuffers::kCapacity - 1 + 7);
    // The next block has room again.
    EXPECT_TRUE(rig.engine.queueEvent(OXET_Note, 0, 0, 61, 100));
    EXPECT_EQ(rig.takeBlock().size(), 1u);
}

TEST(EventIntake, SortIsStableOnUnsignedStamps) {
    OX_MidiEventBuffers buffers;
    // Compared as unsigned, -1 is the largest stamp. Entry 5 with stamp 0 comes first, then 1 and
    // 4 with stamp 3, then 0 and 2 with stamp 5, equal stamps in the order they were appended.
    const int32_t stamps[] = {5, 3, 5, -1, 3, 0};
    for (int32_t i = 0; i < 6; ++i) {
        OX_MidiEvent e;
        e.field2 = static_cast<float>(i);
        ASSERT_TRUE(buffers.append(e, stamps[i]));
    }
    // Appending fills the intake side, while sort, begin and end work on the block side, so the
    // swap has to come first.
    buffers.swap();
    buffers.sort();
    std::vector<int> order;
    for (const OX_MidiEvent* e = buffers.begin(); e < buffers.end(); ++e) order.push_back(static_cast<int>(e->field2));
    EXPECT_EQ(order, (std::vector<int>{5, 1, 4, 0, 2, 3}));  // 0xFFFFFFFF last
}

TEST(EventIntake, SortMatchesAStableSortOnAFullBlock) {
    OX_MidiEventBuffers buffers;
    std::mt19937 random(7);
    std::vector<std::pair<uint32_t, int>> expected;
    for (int i = 0; i < OX_MidiEventBuffers::kCapacity; ++i) {
        OX_MidiEvent e;
        e.noteId = i;
        // Stamps stay within 0..96 to make ties likely, since only ties can show whether a sort is
        // stable. The fixed seed makes the run repeatable.
        const int32_t stamp = static_cast<int32_t>(random() % 97);
        ASSERT_TRUE(buffers.append(e, stamp));
        // The second value is the order of arrival. The comparison below leaves it out, so it
        // tests the stability instead of helping it.
        expected.emplace_back(static_cast<uint32_t>(stamp), i);
    }
    std::stable_sort(expected.begin(), expected.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    buffers.swap();
    buffers.sort();
    ASSERT_EQ(buffers.blockCount(), OX_MidiEventBuffers::kCapacity);
    for (int i = 0; i < OX_MidiEventBuffers::kCapacity; ++i) EXPECT_EQ(buffers.begin()[i].noteId, expected[i].second);
}

TEST(EventIntake, DuplicateNotesAreMarked) {
    struct Note {
        int32_t stamp;
        float velocity;
        float key;
    };
    // types holds the expected type of each note after the filter. A removed note is marked in
    // place, so the block keeps its length, and later code has to skip the mark.
    struct Case {
        std::vector<Note> notes;
        std::vector<int32_t> types;
    };
    // In the first case the on at 10 and the off at 20 go, which leaves one note from 0 to 30: the
    // earliest start and the latest end.
    const Case cases[] = {
        // on, on, off, off of C4 within 128 samples: one on and one off go.
        {{{0, 100, 60}, {10, 90, 60}, {20, 0, 60}, {30, 0, 60}},
         {OXET_Note, OXET_Removed, OXET_Removed, OXET_Note}},
        // a single pair is left alone
        {{{0, 100, 60}, {10, 0, 60}}, {OXET_Note, OXET_Note}},
        // another key does not count
        {{{0, 100, 60}, {10, 90, 62}, {20, 0, 60}, {30, 0, 60}}, {OXET_Note, OXET_Note, OXET_Note, OXET_Note}},
        // the first event past the window still counts
        {{{0, 100, 60}, {129, 90, 60}, {200, 0, 60}, {300, 0, 60}},
         {OXET_Note, OXET_Note, OXET_Note, OXET_Note}},
        {{{0, 100, 60}, {20, 0, 60}, {129, 90, 60}, {300, 0, 60}},
         {OXET_Note, OXET_Note, OXET_Note, OXET_Note}},
    };
    for (const Case& c : cases) {
        OX_MidiEventBuffers buffers;
        for (const Note& n : c.notes) {
            OX_MidiEvent e;
            e.type = OXET_Note;
            e.field1 = n.key;
            e.field2 = n.velocity;
            buffers.append(e, n.stamp);
        }
        buffers.swap();
        buffers.sort();
        buffers.removeDuplicateNotes();
        std::vector<int32_t> types;
        for (const OX_MidiEvent* e = buffers.begin(); e < buffers.end(); ++e) types.push_back(e->type);
        EXPECT_EQ(types, c.types);
    }
}

TEST(EventIntake, TimeOffsets) {
    EventRig rig;
    EXPECT_EQ(rig.engine.getEventTimeOffset(), 7);
    rig.engine.setPreference(1, 1);
    rig.engine.setPendingOutput(5);
    EXPECT_EQ(rig.engine.getEventTimeOffset(), 18);
    rig.engine.queueEvent(OXET_Note, 0, 10, 60, 100);
    // The offset is added as the event is queued: 10 + 18 = 28.
    EXPECT_EQ(rig.takeBlock()[0].timestamp, 28);
    // This preference wins over the others: preference 1 and the pending output are still set, and
    // the offset is 0 all the same.
    rig.engine.setPreference(6, 1);
    EXPECT_EQ(rig.engine.getEventTimeOffset(), 0);
}

TEST(EventDispatch, ChainAndNoteActivity) {
    EventRig rig;
    OX_NoteActivityTable table{};
    rig.engine.setNoteActivityTable(&table);
    EXPECT_EQ(rig.engine.getNoteActivityTable(), &table);
    // Four chunks make a sub-block of 64 samples, so the offsets 10, 20 and 30 below lie inside
    // it, and 64 is the first one outside.
    rig.engine.getGlobals()->chunksInStep = 4;

    OX_MidiEvent on;
    on.type = OXET_Note;
    on.id = 3;
    on.field1 = 64.2f;
    on.field2 = 100;
    rig.engine.dispatchMidiEvent(&on, 10);
    OX_MidiEvent off = on;
    off.field2 = 0;
    rig.engine.dispatchMidiEvent(&off, 20);
    // If it counted, noteOffCount would be 2 and activeNotes would fall below 0. The table ignores
    // it, but the listener still receives it.
    rig.engine.dispatchMidiEvent(&off, 30);  // a second off of the same note does not count

    const OX_NoteActivityRecord& record = table.channels[3];
    EXPECT_EQ(record.noteOnCount[64], 1);
    EXPECT_EQ(record.noteOffCount[64], 1);
    EXPECT_EQ(record.activeNotes, 0);
    EXPECT_EQ(record.noteOnSeen, 1);
    EXPECT_EQ(record.noteOffSeen, 1);
    EXPECT_EQ(record.allReleased, 1);

    // Nobody used the record, so the fields pass follows.
    ASSERT_EQ(rig.listener->received.size(), 3u);
    // Times arrive as offsets within the sub-block, unchanged while they are in range.
    EXPECT_EQ(rig.listener->receivedTimes, (std::vector<int32_t>{10, 20, 30}));
    EXPECT_EQ(rig.listener->fieldTypes.size(), 3u);

    // A member that uses the record stops the fields pass; offsets outside
    // the sub-block become 0.
    rig.listener->consumeEvents = true;
    rig.engine.dispatchMidiEvent(&on, 64);
    rig.engine.dispatchMidiEvent(&on, -3);
    EXPECT_EQ(rig.listener->receivedTimes.back(), 0);
    EXPECT_EQ(rig.listener->receivedTimes[3], 0);
    EXPECT_EQ(rig.listener->fieldTypes.size(), 3u);
    // The engine holds a pointer to a table on this function's stack, which is destroyed before
    // the rig, so it is detached first.
    rig.engine.setNoteActivityTable(nullptr);
}

TEST(EventDispatch, RangesAndCarryOver) {
    EventRig rig;
    rig.engine.setPreference(6, 1);  // no time offset
    for (int32_t stamp : {0, 20, 70, 100}) rig.engine.queueEvent(OXET_Note, 0, stamp, 60, 100);
    rig.engine.prepareBlockEvents();
    rig.engine.getGlobals()->chunksInStep = 4;
    // The range includes its start and excludes its end, so consecutive ranges neither repeat nor
    // lose an event. Of the four stamps 0 and 20 fall in here, 70 in the next range, and 100 in
    // neither.
    rig.engine.dispatchEventsInRange(0, 64);
    EXPECT_EQ(rig.listener->receivedTimes, (std::vector<int32_t>{0, 20}));
    rig.engine.dispatchEventsInRange(64, 96);
    EXPECT_EQ(rig.listener->receivedTimes.back(), 6);  // stamp 70 at offset 6
    // What lies past the 96 rendered samples moves to the next block with its stamp made relative
    // to that block: 100 - 96 = 4. The call also ends the render's step, so the chunk count
    // returns to 0.
    rig.engine.carryOverEvents(96);
    EXPECT_EQ(rig.engine.getGlobals()->chunksInStep, 0);
    EXPECT_FALSE(rig.engine.isRenderThread());
    const std::vector<OX_MidiEvent> next = rig.takeBlock();
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0].timestamp, 4);
}

TEST(EventDispatch, ExternalQueueOnTheRenderThread) {
    struct Queue : iOX_ExternalEventQueue {
        OX_AudioMan* engine = nullptr;
        std::vector<std::pair<int32_t, int32_t>> ranges;
        // Called from within the dispatch, so these two events are queued while the engine is
        // already working through a sub-block.
        void deliverEvents(int32_t start, int32_t end) override {
            ranges.emplace_back(start, end);
            engine->queueEvent(OXET_Note, 0, 10, 60, 100);  // inside the sub-block
            engine->queueEvent(OXET_Note, 0, 80, 62, 100);  // beyond it
        }
    } queue;
    EventRig rig;
    queue.engine = &rig.engine;
    rig.engine.setExternalEventQueue(&queue);
    rig.engine.prepareBlockEvents();
    rig.engine.getGlobals()->chunksInStep = 4;
    rig.engine.dispatchEventsInRange(0, 64);
    ASSERT_EQ(queue.ranges.size(), 1u);
    // The event at 10 is dispatched in the same sub-block that asked for it. The one at 80 lies
    // beyond sample 64 and has to wait.
    ASSERT_EQ(rig.listener->received.size(), 1u);
    EXPECT_EQ(rig.listener->received[0].field1, 60.0f);
    EXPECT_EQ(rig.listener->receivedTimes[0], 10);
    rig.engine.carryOverEvents(64);
    rig.engine.setExternalEventQueue(nullptr);
    const std::vector<OX_MidiEvent> next = rig.takeBlock();
    // 80 - 64 from the sub-block, and the two delivered at the end with
    // the chunk count at 0.
    ASSERT_EQ(next.size(), 3u);
    // The carried event is sorted in between the two newer ones. None of the stamps has the
    // default offset of 7 added, although this rig leaves that preference alone.
    EXPECT_EQ(next[0].timestamp, 10);
    EXPECT_EQ(next[1].timestamp, 16);
    EXPECT_EQ(next[2].timestamp, 80);
}

TEST(EventRecord, SerialisesTenValues) {
    OX_MidiEvent e;
    e.type = OXET_Controller;
    e.id = 4;
    e.field1 = 74;
    e.field2 = 0.5f;
    e.timestamp = 33;
    e.note = -1;
    e.channel = 4;
    e.noteId = 9;
    e.controller = 74;
    e.preciseValue = 0.5;
    // Ten values of four bytes. The double preciseValue is not among them, so a copy keeps its
    // default there.
    EXPECT_EQ(e.getSerializedSize(), 40);
    std::stringstream stream;
    e.write(stream);
    OX_MidiEvent copy;
    copy.read(stream);
    EXPECT_EQ(copy.type, e.type);
    EXPECT_EQ(copy.id, 4);
    EXPECT_EQ(copy.field2, 0.5f);
    EXPECT_EQ(copy.timestamp, 33);
    EXPECT_EQ(copy.noteId, 9);
    EXPECT_EQ(copy.controller, 74);
    EXPECT_EQ(copy.preciseValue, 0.0);  // not serialised

    std::string bytes = stream.str();
    // The record starts with a tag, and read checks it before taking anything over: on a mismatch
    // the target keeps its defaults.
    bytes[0] = 1;  // a wrong tag
    std::stringstream bad(bytes);
    OX_MidiEvent untouched;
    untouched.read(bad);
    EXPECT_EQ(untouched.type, OXET_Note);
    EXPECT_EQ(untouched.id, 0);
    // Half of the 40 bytes. A stream that ends early must not leave the id of a partly read record
    // in the target.
    std::stringstream shortStream(stream.str().substr(0, 20));
    OX_MidiEvent partial;
    partial.read(shortStream);
    EXPECT_EQ(partial.id, 0);
}

TEST(EventChains, GateFieldsGetCopies) {
    struct Member : OX_GateEventChain {
        bool use = false;
        int32_t seenVoice = -1;
        bool receiveGate(OX_GateEvent*, OX_Globals*) override { return use; }
        // Writes through its pointers on purpose: if members shared the values, the next one would
        // see voice 99 and the caller's gate would change.
        void receiveGateFields(int32_t* voice, int32_t* type, float*, float*, OX_Globals*) override {
            seenVoice = *voice;
            *voice = 99;
            *type = 7;
        }
    } first, second;
    first.setNextGateMember(&second);
    OX_GateEvent gate;
    gate.voice = 3;
    gate.gateType = OX_GateEvent::kNoteOn;
    // Neither member uses the record, so the fields pass runs through both, and the second still
    // sees voice 3.
    first.processGate(&gate, nullptr);
    EXPECT_EQ(first.seenVoice, 3);
    EXPECT_EQ(second.seenVoice, 3);
    EXPECT_EQ(gate.voice, 3);
    EXPECT_EQ(gate.gateType, OX_GateEvent::kNoteOn);
    second.seenVoice = -1;
    second.use = true;
    // The record is offered to the whole chain first. The second member uses it, so the call
    // returns true and the fields pass does not run, which leaves seenVoice at -1.
    EXPECT_TRUE(first.processGate(&gate, nullptr));
    EXPECT_EQ(second.seenVoice, -1);
}
