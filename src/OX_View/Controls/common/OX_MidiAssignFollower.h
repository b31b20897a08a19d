#pragma once
// Keeps an editor's copy of the MIDI assign map current: the controls that
// show assignments reload it when the engine side announces a new revision
// ("MIDI_ASSIGN_MAP_CHANGED") or when their own poll, every 25th timer tick
// while shown, sees the shared revision move. The revision is an atomic, so
// a poll never waits for the MIDI thread.
//
// Threads: [main thread] only.
#include <cstdint>

class OX_ViewMan;

class OX_MidiAssignFollower {
public:
    static constexpr int32_t kPollTicks = 25;

    // `phase` spreads the polls of several followers over the ticks.
    explicit OX_MidiAssignFollower(int32_t phase = 0) : counter(phase) {}
    // One timer tick; true when it reloaded the map.
    bool poll(bool shown, OX_ViewMan* viewMan);
    // The announcement's text; true when it reloaded the map. Text without a
    // leading number is logged and ignored.
    bool announce(const char* text, OX_ViewMan* viewMan);
    int32_t getLastRevision() const { return lastRevision; }

private:
    int32_t counter;
    int32_t lastRevision = -1;
};
