#pragma once
// note_scheduler: the voice circuit's time-stamped record of the note events
// it receives in the arpeggiator mode, with the sustain pedal state of that
// path. 193 nodes: 0-127 form the note list, 128-191 the event queue, 192 is a
// spare that stays blank. Nothing in the system takes events out of the queue
// or fills the note list; queue nodes are freed when something marks them
// consumed (status 0).
//
// Threads: construction and destruction on the thread that builds the voice
// circuit; everything else on the render thread. No lock, no allocation
// after construction.
#include <cstdint>

class OX_DeferredLog;

struct noteNode {
    int32_t key = -1;       // -1: free node
    int32_t velocity = 0;   // 0: note-off
    int32_t time = -1;      // event time + the scheduler's timeOffset
    int32_t status = -1;    // -1 pending, 0 consumed
    int32_t info1 = -1;
    int32_t info2 = -1;
    int32_t info3 = -1;
    noteNode* next = nullptr;
    noteNode* prev = nullptr;

    void blank();
};

class note_scheduler {
public:
    static constexpr int32_t kListNodes = 128;
    static constexpr int32_t kQueueNodes = 64;
    static constexpr int32_t kNodes = 193;
    static constexpr int32_t kSpareNode = 192;
    static constexpr int32_t kMinimumNoteLength = 128;  // samples between a note-on and its note-off

    // Allocates and links the nodes, blanks them and checks both lists.
    note_scheduler();
    // Frees every node (destroyNodeChain over both lists and the spare).
    ~note_scheduler();
    note_scheduler(const note_scheduler&) = delete;
    note_scheduler& operator=(const note_scheduler&) = delete;

    // Blanks every node of both lists, clears timeOffset, the per-key tables
    // and pedalMode, and checks both lists. Links, voiceLimit, modeFlag and
    // lastTimeSlice stay.
    void reset();
    // pedalMode 1 when down, 2 when up.
    void setPedal(bool down);
    // Records a note-on (velocity above 0) or a note-off (velocity 0).
    void putEvent(int32_t key, int32_t velocity, int32_t inTimeStamp, int32_t info1, int32_t info2, int32_t info3);
    // The voice circuit's voice limit and mode flag (not read here).
    void setVoiceLimit(int32_t limit, int32_t mode) {
        voiceLimit = limit;
        modeFlag = mode;
    }
    // Messages go here when set (the render path must not write the log).
    void setLog(OX_DeferredLog* target) { log = target; }

    // Deletes every node after `node` along `next`, the last first.
    static void destroyNodeChain(noteNode* node);

    noteNode* getNode(int32_t number) const { return number >= 0 && number < kNodes ? nodes[number] : nullptr; }
    noteNode* getNoteListHead() const { return noteListHead; }
    noteNode* getQueueHead() const { return queueHead; }

    int32_t voiceLimit = 24;
    int32_t modeFlag = 0;
    int32_t busy = 0;
    int32_t timeOffset = 0;
    int32_t pedalMode = 0;
    uint8_t listedCount[128] = {};
    uint8_t keyOnCount[128] = {};
    uint32_t lastTimeSlice = 0;

private:
    void checkLists();
    void logText(const char* text, int32_t a = 0, int32_t b = 0);
    static void linkRange(noteNode* const* nodes, int32_t first, int32_t count, noteNode** head, noteNode** tail);

    noteNode* noteListHead = nullptr;
    noteNode* noteListTail = nullptr;
    noteNode* queueHead = nullptr;
    noteNode* queueTail = nullptr;
    noteNode* nodes[kNodes] = {};
    OX_DeferredLog* log = nullptr;
};
