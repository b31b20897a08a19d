// The note scheduler of the arpeggiator path: its queue of pending note
// events, the minimum note length, the per-key counts and the pedal state.
#include <gtest/gtest.h>

#include "OrvexFrame/voice/note_scheduler.h"

namespace {

// Queue nodes holding `key` with `velocity` (-1: any velocity).
int32_t queued(const note_scheduler& s, int32_t key, int32_t velocity = -1) {
    int32_t n = 0;
    for (const noteNode* node = s.getQueueHead(); node; node = node->next)
        if (node->key == key && (velocity < 0 || node->velocity == velocity)) ++n;
    return n;
}

const noteNode* find(const note_scheduler& s, int32_t key, int32_t velocity) {
    for (const noteNode* node = s.getQueueHead(); node; node = node->next)
        if (node->key == key && node->velocity == velocity) return node;
    return nullptr;
}

}  // namespace

TEST(NoteScheduler, ConstructionAndReset) {
    note_scheduler s;
    int32_t listNodes = 0;
    for (const noteNode* node = s.getNoteListHead(); node; node = node->next) ++listNodes;
    int32_t queueNodes = 0;
    for (const noteNode* node = s.getQueueHead(); node; node = node->next) {
        ++queueNodes;
        EXPECT_EQ(node->key, -1);
        EXPECT_EQ(node->status, -1);
    }
    EXPECT_EQ(listNodes, 128);
    EXPECT_EQ(queueNodes, 64);
    EXPECT_EQ(s.voiceLimit, 24);
    s.putEvent(60, 100, 0, 1, 2, 3);
    s.setPedal(true);
    s.setVoiceLimit(8, 1);
    s.reset();
    EXPECT_EQ(queued(s, 60), 0);
    EXPECT_EQ(s.keyOnCount[60], 0);
    EXPECT_EQ(s.pedalMode, 0);
    EXPECT_EQ(s.voiceLimit, 8);
    EXPECT_EQ(s.modeFlag, 1);
    EXPECT_EQ(s.lastTimeSlice, 0u);
}

TEST(NoteScheduler, NoteOnsFillTheQueueAndTheSixtyFifthIsDropped) {
    note_scheduler s;
    for (int32_t k = 0; k < 64; ++k) s.putEvent(k, 100, k, -1, -1, -1);
    for (int32_t k = 0; k < 64; ++k) EXPECT_EQ(queued(s, k, 100), 1) << k;
    s.putEvent(100, 90, 64, -1, -1, -1);
    EXPECT_EQ(queued(s, 100), 0);
    EXPECT_EQ(s.keyOnCount[100], 1);
    // A consumed node is freed by the next event and takes it.
    const_cast<noteNode*>(find(s, 7, 100))->status = 0;
    s.putEvent(101, 90, 65, -1, -1, -1);
    EXPECT_EQ(queued(s, 7), 0);
    EXPECT_EQ(queued(s, 101, 90), 1);
    EXPECT_EQ(s.busy, 0);
}

TEST(NoteScheduler, NoteOffs) {
    {
        // At least 128 samples of note.
        note_scheduler s;
        s.putEvent(60, 100, 0, 4, 5, 6);
        s.putEvent(60, 0, 10, 7, 8, 9);
        const noteNode* off = find(s, 60, 0);
        ASSERT_NE(off, nullptr);
        EXPECT_EQ(off->time, 128);
        EXPECT_EQ(off->info1, 7);
        EXPECT_EQ(s.keyOnCount[60], 0);
        // A later note-off keeps its own time.
        s.putEvent(61, 100, 200, -1, -1, -1);
        s.putEvent(61, 0, 500, -1, -1, -1);
        EXPECT_EQ(find(s, 61, 0)->time, 500);
    }
    {
        // Nothing of the key anywhere: nothing is queued; counts stay at 0.
        note_scheduler s;
        s.putEvent(62, 0, 0, -1, -1, -1);
        s.putEvent(62, 0, 1, -1, -1, -1);
        EXPECT_EQ(queued(s, 62), 0);
        EXPECT_EQ(s.keyOnCount[62], 0);
    }
    {
        // A full queue: the note-off cancels its own latest note-on.
        note_scheduler s;
        for (int32_t k = 0; k < 64; ++k) s.putEvent(k, 100, k, -1, -1, -1);
        s.putEvent(5, 0, 300, -1, -1, -1);
        EXPECT_EQ(queued(s, 5), 0);
        EXPECT_EQ(queued(s, 6, 100), 1);
    }
}

TEST(NoteScheduler, PedalAndTime) {
    note_scheduler s;
    s.setPedal(true);
    EXPECT_EQ(s.pedalMode, 1);
    s.setPedal(false);
    EXPECT_EQ(s.pedalMode, 2);
    // Time going backwards is accepted.
    s.putEvent(60, 100, 1000, -1, -1, -1);
    s.putEvent(61, 100, 10, -1, -1, -1);
    EXPECT_EQ(s.lastTimeSlice, 10u);
    EXPECT_EQ(find(s, 61, 100)->time, 10);
}
