#pragma once
// What an engine keeps for MIDI controllers and MIDI learn besides the
// shared assignment map: the learn targets, the bank select, the last learned
// assignment for 14-bit detection, and the dispatch's copy of the map's rows.
//
// Threads: the learn targets are written by the editor's thread and consumed
// by the thread that delivers MIDI (normally the audio thread), both without
// a lock. The copy of the rows, the last learned assignment and the pending
// queue's write side belong to the MIDI thread; the idle tick (main thread)
// reads the pending queue and writes the files. The MIDI thread never waits
// for the map's mutex: it tries it, and what it could not change waits in
// the pending queue for the idle tick.
#include <atomic>
#include <cstdint>

#include "ObjectLibrary/OX_MIDIAssign.h"

struct OX_MidiLearnState {
    static constexpr int32_t kMaxTargets = 8;
    static constexpr uint32_t kPendingSlots = 16;  // a power of two
    // How long after a learn the other half of a 14-bit pair may arrive.
    static constexpr double k14BitWindow = 0.01;
    // Core parameter indexes not looked up yet.
    static constexpr int32_t kUnknown = -2;

    OX_MidiLearnState() {
        for (auto& t : targets) t.store(-1, std::memory_order_relaxed);
    }

    // Internal parameter indexes to learn; entries below 0 are skipped.
    std::atomic<int32_t> targets[kMaxTargets];
    std::atomic<int32_t> targetCount{0};

    // The last value of controller 0.
    std::atomic<int32_t> bankSelect{0};

    // The map the engine dispatches from: the shared preferences' map, or one
    // a caller installed. Set off the audio thread.
    std::atomic<MidiAssignMap*> map{nullptr};
    std::atomic<MidiAssignMap*> installedMap{nullptr};

    // Indexes of "PCore" parameters, found off the audio thread (-1 absent).
    std::atomic<int32_t> learnModeIndex{kUnknown};
    std::atomic<int32_t> learnTypeIndex{kUnknown};
    std::atomic<int32_t> controlAIndex{kUnknown};
    std::atomic<int32_t> controlBIndex{kUnknown};

    // The last learned assignment and its time in seconds of the render's
    // sample clock; below 0 when there is none.
    double lastLearnTime = -1.0;
    MidiAssignEntry lastLearned{};

    // The dispatch's copy of the map, refreshed whenever the mutex was free.
    // Its accumulators are the live ones: changed ones are written back.
    MidiAssignEntry rows[MidiAssignMap::kTableSize] = {};
    int32_t rowCount = 0;
    MidiControllerPage pages[MidiAssignMap::kPageTableSize] = {};
    uint32_t pageCount = 0;
    uint8_t accumulatorsChanged = 0;

    // Table changes that found the mutex taken (single producer: the MIDI
    // thread; single consumer: the idle tick).
    struct Pending {
        MidiAssignEntry entry;
        uint8_t upgradeTo14Bit;  // 0: add the entry as learned; 1: make rows equal to it 14-bit
    };
    Pending pending[kPendingSlots] = {};
    std::atomic<uint32_t> pendingWrite{0};
    std::atomic<uint32_t> pendingRead{0};

    // Set when the map changed: the idle tick writes the assignment file and
    // the bank cache.
    std::atomic<uint8_t> filesDirty{0};
};
