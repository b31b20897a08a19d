#pragma once
// OX_MPE_GlobalChannelProcessor "MPE: MPE": the channel side of MPE as a link
// of the MIDI event chain. Channel index 0 is the global channel, 1-15 are
// member channels (one fixed zone). With "Status" on, pitch bend, pressure
// and Control A of a member channel become per-note events of that channel
// (no key, no note id) and the member channel's other channel-wide controls
// are swallowed; channel-wide controls of the global channel are copied to
// all fifteen member channels. Pitch-bend-range events of member channels set
// the range in which member bends are scaled (48 semitones at first).
//
// Threads: events arrive on the audio thread during the event dispatch.
// "Status" may change on any thread that sets parameters; the switch (which
// sends neutral values down the chain and asks for an engine update) is
// carried out on the audio thread before the next event or at the module's
// next process call, so the chain is only ever entered from the render.
// Messages go to a lock-free log that drainLog() writes out.
#include <atomic>
#include <cstdint>

#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/std/OX_DeferredLog.h"

class OX_MPE_GlobalChannelProcessor : public OX_AudioObject {
public:
    static constexpr float kDefaultMemberBendRange = 48.0f;
    static constexpr int32_t kMemberChannels = 15;

    // [engaging thread] The product passes "MPE: MPE".
    OX_MPE_GlobalChannelProcessor(OX_EngineServices* engine, const char* name);
    ~OX_MPE_GlobalChannelProcessor() override;

    int32_t getStaticStateSize() override { return 0; }
    int32_t getInstanceStateSize() override { return 4; }
    void prepare() override {}
    const ParamInfo* getParameterInfo(int32_t index) override;
    int32_t getValueNames(int32_t index, const OX_String32** names) override;
    void* getParameterPointer(int32_t index) override;
    // "Status" switched: the member channels are reset before the new mode
    // takes effect. [any thread; the one setting parameters]
    void parameterChanged(int32_t* index, float* value, float* context) override;
    // Carries out a pending switch. [audio thread]
    void process(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* globals) override;
    // A call changes nothing while no status change or reset waits.
    RestKind restKind(OX_ModuleEntry* entry, OX_Globals* globals) override;
    // Resets the member channels again while MPE is on.
    void stateReady() override;

    // True when the event was consumed here. [audio thread]
    bool processEvent(OX_MidiEvent* event, int32_t time) override;
    // Sends neutral pressure, Control A/B, bend, sustain and mod wheel to
    // every member channel. [audio thread]
    virtual void resetMemberChannels();

    int32_t getStatus() const;
    bool isConverting() const { return converting != 0; }
    float getMemberBendRange() const { return memberBendRange; }
    int32_t drainLog() { return log.drain(); }

protected:
    // What a switch of "Status" asks of the engine: an update at the start of
    // the next block, which broadcasts object message 32 (the per-note
    // expression tables empty themselves on it). [audio thread]
    virtual void requestUpdate();

private:
    // Turns a member channel's bend, pressure or Control A into a per-note
    // event, or copies a global channel control to the member channels.
    bool convertMpeEvent(OX_MidiEvent* event, int32_t time);
    void passOn(OX_MidiEvent* event, int32_t time);
    // Runs a switch that "Status" or stateReady asked for. [audio thread]
    void applyPending();
    bool onRenderThread() const;

    float memberBendRange = kDefaultMemberBendRange;
    uint8_t converting = 0;
    // -1: nothing pending; 0 or 1: "Status" switched to that value.
    std::atomic<int32_t> pendingStatus{-1};
    std::atomic<bool> pendingReset{false};
    ParamInfo statusInfo;
    OX_DeferredLog log;
};
