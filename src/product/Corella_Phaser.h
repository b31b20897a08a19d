#pragma once
// Corella_Phaser: the modulation effect of the effect grid ("Phase1:
// Phaser"), with two types: "Stoned", four saturating first-order all-pass
// stages per channel with feedback, and "Flanged", a stereo flanger with one
// short line per channel and low-passed, saturated negative feedback. Both
// run at four times the sample rate and share one triangle LFO (free in Hz or
// synced to the host tempo) with a stereo offset, a phase offset, a sweep
// depth and centre, and a gliding wet mix. After 21 calls of silent output,
// silent input passes straight through. One state record; no lock.
#include <cstdint>

#include "OrvexFrame/dsp/OX_Polyphase.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "ObjectLibrary/OX_ModuleKit.h"

class Corella_Phaser : public OX_AudioObject {
public:
    enum Parameter : int32_t { kType = 0, kRate, kFeedback, kStereo, kSync, kPhase, kWet, kDepth, kCenter, kParameterCount };
    enum Type : int32_t { kStoned = 0, kFlanged = 1 };

    // Type and Sync are integers, the others floats, in table order.
    struct Parameters {
        int32_t type;
        float rate, feedback, stereo;
        int32_t sync;
        float phase, wet, depth, center;
    };

    static constexpr int32_t kLineSize = 8192;
    static constexpr int32_t kLineMask = kLineSize - 1;
    // The longest tap that still reads two samples the line holds.
    static constexpr float kMaxTap = float(kLineSize - 2);
    static constexpr int32_t kDelayMemoryBytes = 65536;
    static constexpr int32_t kRecordBytes = 3968;
    static constexpr int32_t kSilentCalls = 21;

    // The flanger's lines over the module's shared memory.
    using LineDescriptor = OX_ModuleKit::LineDescriptor;

    struct AllPassStage {
        float coefficient, previousInput, state;
    };

    struct DcBlocker {
        float b0, pole, previousInput, previousOutput;
    };

    struct Record {
        alignas(16) float work[2 * 256];  // interleaved frames at four times the rate
        OX_Polyphase::StageState up[2], down[2];
        float lowPassState[2][2];  // per channel s1, s2
        float coefficientStep[5];
        float coefficient[5];  // b0, b1, b2, a1, a2
        void* delayMemory;
        LineDescriptor* line[2];
        AllPassStage stage[8];  // left 1, right 1, left 2, ...
        DcBlocker dc[2];
        float feedback[2];
        int32_t resetFlag;
        float lfoPhase;
        int32_t silentCalls;
        float wet;
    };

    // [engaging thread]
    Corella_Phaser(OX_EngineServices* engine, const char* name);

    int32_t getStaticStateSize() override;
    int32_t getInstanceStateSize() override;
    const ParamInfo* getParameterInfo(int32_t index) override;
    int32_t getValueNames(int32_t index, const OX_String32** names) override;
    void* getParameterPointer(int32_t index) override;
    void initState(OX_Globals* globals) override;
    void stateReady() override;
    // The flanger when "Type" is 1, else the phaser.
    OX_ProcessFunction getProcessFunction(OX_Globals* globals) override;
    bool clampsModulation() override;
    std::vector<std::string> getParameterNameList() override;
    std::map<std::string, std::string> getParameterNameMap() override;

    // The free-running LFO frequency in Hz for "Rate" (0..100).
    static float freeRate(float rate);
    // The phaser's sweep step: the all-pass coefficient k of a note number.
    static float stageCoefficient(float note, float sampleRate);
    // The phaser's stages run a build of their code for AVX where the
    // processor has it (the same bits as the baseline build). For tests:
    // whether that build runs here, and a switch that keeps every call on
    // the baseline build (off again with false).
    static bool hasWidePath();
    static void useBaselineOnly(bool baselineOnly);
    // [audio thread]
    static void processPhaser(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* globals);
    static void processFlanger(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* globals);
    // Silent for kSilentCalls calls, a call passes its silent input through
    // and changes nothing (the free sweep waits; a synced one finds its
    // place in the song when sound comes).
    RestKind restKind(OX_ModuleEntry* entry, OX_Globals* globals) override;

private:
    LineDescriptor descriptors[2]{};
    bool descriptorsMade = false;
};
