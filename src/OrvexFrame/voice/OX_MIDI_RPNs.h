#pragma once
// OX_MIDI_RPNs "RPNs: RPNs": a link of the MIDI event chain that follows
// registered parameter number sequences sent as controllers (101 RPN MSB,
// 100 RPN LSB, 6 data entry MSB, 38 data entry LSB) and turns a pitch-bend
// sensitivity setting (RPN 0) into a pitch-bend-range event for the links
// after it: the MPE module takes member-channel ranges from it, the voice
// circuit the global channel's. NRPNs (controllers 98 and 99) are not
// followed. Every event passes on unchanged.
//
// Threads: events arrive on the audio thread during the event dispatch; the
// module keeps its messages in a lock-free log that drainLog() writes out on
// a non-real-time thread. No lock.
#include <cstdint>

#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/std/OX_DeferredLog.h"

class OX_MIDI_RPNs : public OX_AudioObject {
public:
    static constexpr int32_t kNull = 127;  // MSB and LSB 127: no RPN selected
    static constexpr int32_t kUnset = -1;
    enum : int32_t { kRpnMsb = 101, kRpnLsb = 100, kDataMsb = 6, kDataLsb = 38 };

    // [engaging thread] The product passes "RPNs: RPNs".
    OX_MIDI_RPNs(OX_EngineServices* engine, const char* name);
    ~OX_MIDI_RPNs() override;

    int32_t getStaticStateSize() override { return 0; }
    int32_t getInstanceStateSize() override { return 0; }
    void prepare() override {}
    void process(int32_t*, int32_t*, OX_ModuleEntry*, OX_Globals*) override {}
    // Its work is done by events: a call changes nothing.
    RestKind restKind(OX_ModuleEntry*, OX_Globals*) override { return kStill; }
    void stateReady() override {}

    // Follows controllers 101, 100, 6 and 38; answers false so that every
    // event goes on. [audio thread]
    bool receiveEvent(OX_MidiEvent* event, int32_t time) override;
    // After data entry: an OXET_PitchBendRange event when RPN 0 is selected
    // and a value was received. [audio thread]
    virtual void sendPitchBendRange();

    int32_t getRpnChannel() const { return rpnChannel; }
    int32_t getRpnMsb() const { return rpnMsb; }
    int32_t getRpnLsb() const { return rpnLsb; }
    int32_t getValueMsb() const { return valueMsb; }
    int32_t getValueLsb() const { return valueLsb; }
    // Writes the queued messages to the log. [any thread except audio]
    int32_t drainLog() { return log.drain(); }

private:
    // Starts following `channel` when the sequence was on another one.
    void checkChannel(int32_t channel);

    int32_t rpnChannel = 0;
    int32_t rpnLsb = kNull;
    int32_t rpnMsb = kNull;
    int32_t valueLsb = kUnset;
    int32_t valueMsb = kUnset;
    OX_DeferredLog log;
};
