#pragma once
// Note-end bookkeeping: the engine counts note-ons and note-offs per channel
// and key in a note activity table as it dispatches events; at the end of
// every render pass the voice circuit reconciles those counts with the voices
// still sounding and tells the host (callback 9) when a released key's last
// voice has fallen silent.
//
// Threads: the audio thread only (the engine's dispatch writes the counters
// on the same thread). No lock.
#include <cstdint>

#include "OrvexFrame/engine/OX_MidiEvent.h"

class OX_EngineServices;
class OX_VoiceCircuit;

class iNoteCountOperator {
public:
    virtual ~iNoteCountOperator() = default;
    // Voices that still sound the key on the channel.
    virtual int32_t getVoiceCount(int32_t channel, int32_t key) = 0;
    // The key's last voice has ended.
    virtual void noteEnded(int32_t channel, int32_t key) = 0;
};

// The per-channel records the engine's dispatch counts into, with their
// owner and channel numbers.
class OX_MultiChannelMIDI_NoteCount : public iNoteCountOperator {
public:
    static constexpr int32_t kMaxChannels = OX_NoteActivityTable::kChannels;

    OX_MultiChannelMIDI_NoteCount();

    // The operator's answer, 0 without one.
    int32_t getVoiceCount(int32_t channel, int32_t key) override;
    // Passed to the operator; nothing without one.
    void noteEnded(int32_t channel, int32_t key) override;
    // Stores the operator and clears `count` channel records (at most 16):
    // counters 0, noteOffSeen, noteOnSeen and hold clear, allReleased set.
    void setup(iNoteCountOperator* noteOperator, int32_t count);
    // Decrements matched counter pairs and reports the keys no voice sounds.
    void reconcile(int32_t channel);
    void reconcileAll();

    OX_NoteActivityTable* getTable() { return &table; }
    int32_t getChannelCount() const { return channelCount; }

private:
    iNoteCountOperator* noteOperator = nullptr;
    OX_NoteActivityTable table{};
    int32_t channelCount = 0;
};

class VoiceCircuit_NoteCountOps : public iNoteCountOperator {
public:
    VoiceCircuit_NoteCountOps() = default;
    ~VoiceCircuit_NoteCountOps() override = default;

    // With grouped ends, 0 while any key is still held, then the number of
    // voices sounding after their release; else the owner's count of voices
    // of the key.
    int32_t getVoiceCount(int32_t channel, int32_t key) override;
    // Host callback 9 (channel x 65536 + key).
    void noteEnded(int32_t channel, int32_t key) override;
    // Reconciles every channel when the engine's table is this one.
    virtual void updateNoteActivity(OX_EngineServices* engine);
    // which 0: groupedEndsA, 1: groupedEndsB; others nothing.
    virtual void setGroupedEnds(int32_t which, bool value);

    void bind(OX_VoiceCircuit* circuit, OX_EngineServices* engineManager) {
        owner = circuit;
        engine = engineManager;
    }
    OX_MultiChannelMIDI_NoteCount& counts() { return noteCount; }

private:
    OX_MultiChannelMIDI_NoteCount noteCount;
    OX_VoiceCircuit* owner = nullptr;
    OX_EngineServices* engine = nullptr;
    uint8_t groupedEndsA = 0;
    uint8_t groupedEndsB = 0;
};
