#pragma once
// OX_SimpleVoiceMixer: the module that ends every voice. Per voice it takes
// the voice's signal from its input row (two for a stereo mixer), shapes the
// level with an amplitude source ("VCA") and a modulation source with depth,
// pans it with an equal-power law, applies the host's per-note volume and pan
// expressions, fades a new voice in over 64 samples ("AttackSmooth"), fades a
// fast-released voice out over 28 chunks, adds the result into two output
// rows, clears its input and reports through the entry's end-of-sound bit
// when the voice has gone silent.
//
// Threads: construction and configuration on the engaging thread; events,
// gates and stateReady on the audio thread; the process functions on the
// audio thread or a voice renderer (one voice's record per render).
#include <cstdint>

#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/voice/ExpressionHandler.h"

class OX_SimpleVoiceMixer : public OX_AudioObject {
public:
    static constexpr int32_t kParameters = 9;
    static constexpr int32_t kMaxVoices = 32;
    static constexpr int32_t kFastReleaseChunks = 28;
    static constexpr int32_t kAttackSamples = 64;

    // The module's instance state: the parameters and four copied settings.
    struct Parameters {
        float pan;
        float volume;
        int32_t gate;
        int32_t vca;
        int32_t modSource;
        float modDepth;
        int32_t panSource;
        float panDepth;
        int32_t outputRow;
        int32_t numChannels;
        int32_t inputRowOffset;
        int32_t attackSmooth;
        int32_t panDepthIsPan;
    };
    static_assert(sizeof(Parameters) == 52, "the mixer's parameter record is 52 bytes");

    // The per-voice working record (the static state, one per voice).
    struct VoiceRecord {
        int32_t resetPending;
        float gainLeft;
        float gainRight;
        float level;
        int32_t fadeChunks;
        float fadeLevel;
        float attackRamp;
        float modDepthNow;
        float fadeBuffer[16];
    };
    static_assert(sizeof(VoiceRecord) == 96, "the mixer's voice record is 96 bytes");

    struct VoiceIdentity {
        int32_t key;
        int32_t channel;
        int32_t noteId;
    };

    // [main thread] 1 input channel (mono) or 2 (stereo); the outputs are
    // rows outputRow and outputRow + 1.
    OX_SimpleVoiceMixer(OX_EngineServices* engine, const char* name, int32_t numInputChannels, int32_t outputRow);
    ~OX_SimpleVoiceMixer() override;

    int32_t getStaticStateSize() override { return static_cast<int32_t>(sizeof(VoiceRecord)); }
    int32_t getInstanceStateSize() override { return static_cast<int32_t>(sizeof(Parameters)); }
    const ParamInfo* getParameterInfo(int32_t index) override;
    int32_t getValueNames(int32_t index, const OX_String32** names) override;
    void* getParameterPointer(int32_t index) override;
    // The source selectors keep their value rounded to a whole number.
    void parameterChanged(int32_t* index, float* value, float* context) override;
    OX_ProcessFunction getProcessFunction(OX_Globals* globals) override;
    // The mixers of several voices side by side: each voice gets the bits it
    // gets alone.
    OX_GroupProcessFunction getGroupProcessFunction(OX_ProcessFunction single) override;
    void stateReady() override;
    void initState(OX_Globals* globals) override;

    // Volume and pan expressions. [audio thread; event dispatch]
    bool receiveEvent(OX_MidiEvent* event, int32_t time) override;
    // Type 1 marks the voice for a fresh start, type 2 starts the fade.
    void receiveGateFields(int32_t* voice, int32_t* gateType, float* velocity, float* pitch,
                           OX_Globals* globals) override;
    // Types 1, 3 and 4 take the note's identity first.
    bool receiveGate(OX_GateEvent* gate, OX_Globals* globals) override;

    // [main thread]
    void linkTo(int32_t rowOffset, OX_SimpleVoiceMixer* mixer);
    bool isUnlinked() const { return linkedMixer == nullptr; }
    Parameters* getLinkedParameters() const;
    bool isAttackSmoothingOn() const;
    void setPanDepthIsPan(bool on) { panDepthIsPan = on ? 1 : 0; }

    Parameters* getParameters() const { return static_cast<Parameters*>(instanceState); }
    const VoiceIdentity& getVoiceIdentity(int32_t voice) const { return voiceIdentity[voice & (kMaxVoices - 1)]; }
    ExpressionHandler& getPanExpressions() { return panExpressions; }
    ExpressionHandler& getVolumeExpressions() { return volumeExpressions; }

private:
    struct Call;
    struct Layout;
    struct Shared;
    // The gains a voice's pan and volume ask for. [the rendering thread]
    static void targetGains(OX_SimpleVoiceMixer* mixer, const Parameters* p, const OX_ModuleEntry* entry,
                            const OX_Globals* g, int32_t i0, float& targetLeft, float& targetRight);
    // Where a call from chunk `c` reads and writes.
    template <int Channels>
    static Layout layoutOf(const Parameters* p, const OX_ModuleEntry* entry, const OX_Globals* g, int32_t c);
    // What every voice of a group running `entry`'s module and parameters
    // from chunk `c` shares.
    template <int Channels>
    static Shared sharedOf(const OX_ModuleEntry* entry, const OX_Globals* g, int32_t c);
    template <int Channels>
    static void process(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* globals);
    template <int Channels>
    static void processGroup(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* const* entries,
                             OX_Globals* const* globals, int32_t count);
    // One voice's call in steps: beginCall is false when the call is done
    // (no rows to mix); the level's points, then finishCall.
    template <int Channels>
    static bool beginCall(Call& k, int32_t firstChunk, int32_t chunkCount, OX_ModuleEntry* entry, OX_Globals* g,
                          const Shared* shared);
    static void levelPoint(Call& k, int32_t point);
    // The points of four calls' level chains, one chain per vector lane.
    static void levelPointsOfFour(Call* k, int32_t points);
    template <int Channels>
    static void finishCall(Call& k);

    int32_t numInputChannels = 1;
    int32_t outputRow = 0;
    int32_t inputRowOffset = 0;
    uint8_t panDepthIsPan = 0;
    OX_SimpleVoiceMixer* linkedMixer = nullptr;
    VoiceIdentity voiceIdentity[kMaxVoices];
    ExpressionHandler panExpressions;
    ExpressionHandler volumeExpressions;
};
