#pragma once
// KAV_Ramp: a four-stage looping ramp ("Ramp1: Ramp1", "Ramp2: Ramp2"), a
// pure modulation source with one output that per voice rises from 0 to 1
// ("Up"), stays at 1 ("Hold"), falls to 0 ("Down"), stays at 0 ("Rest") and
// starts over, each stage timed in seconds or in note values of the host
// tempo. "Rest" at its maximum stops the loop after the fall: the ramp falls
// silent until the next note.
//
// Threads: procedures and the gate handler run per voice on the audio
// thread or a voice renderer, each on its own voice record.
#include <cstdint>

#include "OrvexFrame/engine/OX_AudioObject.h"

class KAV_Ramp : public OX_AudioObject {
public:
    enum Parameter : int32_t { kUp = 0, kHold, kDown, kRest, kClock, kParameterCount };
    enum Stage : int32_t { kUpStage = 0, kHoldStage, kDownStage, kRestStage };
    enum ClockMode : int32_t { kSeconds = 0, kQuarterSync, kWholeSync, kFourWholeSync };

    struct Parameters {
        float up, hold, down, rest;
        int32_t clock;
        int32_t outputIndex;
    };
    static_assert(sizeof(Parameters) == 24, "the ramp's parameter block is 24 bytes");

    struct Voice {
        float value;      // the last value written
        float reserved;
        double position;  // 0..1 within the stage
        int32_t stage;
        int32_t reserved2;
        double clock;  // synced modes: the position in the loop, in parameter units
    };
    static_assert(sizeof(Voice) == 32, "the ramp's voice record is 32 bytes");

    // [engaging thread]
    KAV_Ramp(OX_EngineServices* engine, const char* name);
    ~KAV_Ramp() override;

    int32_t getStaticStateSize() override { return int32_t(sizeof(Voice)); }
    int32_t getInstanceStateSize() override { return int32_t(sizeof(Parameters)); }
    const ParamInfo* getParameterInfo(int32_t index) override;
    int32_t getValueNames(int32_t index, const OX_String32** names) override;
    void* getParameterPointer(int32_t index) override;
    OX_ProcessFunction getProcessFunction(OX_Globals* globals) override;
    bool hasModSources() override { return true; }
    // Every voice starts at rest, silent until its next note.
    void stateReady() override;
    void getModSourceName(int32_t output, OX_ModSourceName* record) override;
    void initState(OX_Globals* globals) override;
    void receiveGateFields(int32_t* voice, int32_t* gateType, float* velocity, float* pitch,
                           OX_Globals* globals) override;

    // A note (gate state 1) restarts the voice at its first non-empty stage.
    void handleGate(int32_t voice, int32_t gateState);

    // The per-value step of a stage of value `knob` in clock mode `mode`
    // (tempo: the block's swing-adjusted tempo).
    static double stageStep(float knob, int32_t mode, double samplePeriod, double tempo);

    static void processFree(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* g);
    static void processSynced(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* g);
    // A ramp resting until a note ("Rest" at its maximum), or a free one
    // past its stages, writes what it wrote and changes nothing; one that
    // loops through its stages runs on through a rest.
    RestKind restKind(OX_ModuleEntry* entry, OX_Globals* globals) override;
    void rest(int32_t firstChunk, int32_t chunkCount, OX_ModuleEntry* entry, OX_Globals* globals) override;

    Parameters* params() const { return static_cast<Parameters*>(instanceState); }
    const char* getLabel() const { return label; }

private:
    static void run(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* g, bool synced);
    OX_String32 label;

    // Per voice: the last stage step and what it was worked out from, so
    // that a call within a stage (a host block takes several) finds it
    // without its exponential. Touched only by the voice's renderer; one
    // cache line each, so that voices rendered on different threads share
    // none.
    static constexpr int32_t kMemoVoices = 32;
    struct alignas(64) StepMemo {
        float knob = -1.0f;
        int32_t mode = -1;
        double period = 0.0, tempo = 0.0, step = 0.0;
    };
    StepMemo memo[kMemoVoices];
};
