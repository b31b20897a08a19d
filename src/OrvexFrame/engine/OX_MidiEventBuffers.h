#pragma once
// The double event buffer between the host threads that append events and
// the render thread that takes one block's worth at a time.
//
// Host threads append to the write half under a 64-bit compare-and-swap spin
// flag; the render thread swaps the halves under the same flag and then sorts
// and filters its read half alone. Both halves and the sort's work area are
// allocated once, with the buffers.
#include <atomic>
#include <cstdint>

#include "OrvexFrame/engine/OX_MidiEvent.h"

class iOX_ExternalEventQueue;
struct OX_NoteActivityTable;

class OX_MidiEventBuffers {
public:
    static constexpr int32_t kCapacity = 3072;  // events per half

    OX_MidiEventBuffers();
    ~OX_MidiEventBuffers();
    OX_MidiEventBuffers(const OX_MidiEventBuffers&) = delete;
    OX_MidiEventBuffers& operator=(const OX_MidiEventBuffers&) = delete;

    // Appends a copy of `event` with `stamp` as its time stamp. A full write
    // half drops the event, logs the two overflow lines and answers false.
    // [any thread; spin flag]
    bool append(const OX_MidiEvent& event, int32_t stamp);

    // Exchanges the halves: the events appended since the last swap become
    // the block's events [readBegin, readEnd). [audio thread; spin flag]
    void swap();

    // Stable sort of the block's events by time stamp read as unsigned;
    // allocates nothing. [audio thread]
    void sort();

    // Marks duplicated note-on/note-off pairs of the sorted block as
    // OXET_Removed; answers how many events it marked. [audio thread]
    int32_t removeDuplicateNotes();

    OX_MidiEvent* begin() const { return readBegin; }
    OX_MidiEvent* end() const { return readEnd; }
    int32_t blockCount() const { return static_cast<int32_t>(readEnd - readBegin); }

    // Events dropped because the write half was full, since construction.
    int64_t getOverflowCount() const { return overflowCount.load(std::memory_order_relaxed); }

    // Set and read on the render thread only.
    iOX_ExternalEventQueue* externalQueue = nullptr;
    OX_NoteActivityTable* noteActivityTable = nullptr;

private:
    void lock();
    void unlock();

    OX_MidiEvent* bufferA = nullptr;
    OX_MidiEvent* bufferB = nullptr;
    OX_MidiEvent* readBase = nullptr;
    OX_MidiEvent* writeBase = nullptr;
    OX_MidiEvent* readBegin = nullptr;
    OX_MidiEvent* readEnd = nullptr;
    // Slots handed out in the write half; grows past kCapacity while full,
    // until the next swap clamps it.
    std::atomic<int64_t> writePos{0};
    int64_t writeEnd = kCapacity;
    std::atomic<uint64_t> lockFlag{0};
    std::atomic<int64_t> overflowCount{0};
    OX_MidiEvent* sortScratch = nullptr;
};
