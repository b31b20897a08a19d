#pragma once
// OX_Distortion: the distortion of the effect grid ("Dist1: Distortion"). Per
// channel a fixed chain: DC blocker, pre tilt, input gain, one of six shapers
// (three tube models, hard clip, rectifier, foldback), post tilt, a post
// filter (two-band shelf or a 4x12 cabinet voicing), output gain and a cubic
// soft clipper. The chain runs at four times the host rate below 64 kHz,
// twice up to 128 kHz and at the host rate from there on. All coefficients
// are recomputed from the parameter block at every call; nothing is smoothed
// here (the parameter manager glides the continuous values). Once its input
// has been silent and its output has held still (within -120 dBFS) for half
// a second, the distortion rests: it writes silence and its chain holds
// still until sound comes in again (an idle engine pays next to nothing for
// it, and can rest itself). The output it leaves is 0 or, for the tube
// types, the constant their DC blockers settle at (below -80 dBFS, some
// -100 dBFS after the factory patches' output gains); the rest drops it.
#include <cstdint>

#include "OrvexFrame/dsp/OX_FilterSections.h"
#include "OrvexFrame/dsp/OX_Polyphase.h"
#include "OrvexFrame/engine/OX_SimpleAudioObject.h"

class OX_Distortion : public OX_SimpleAudioObject {
public:
    enum Parameter : int32_t {
        kType = 0,
        kInput,
        kOutput,
        kPreTilt,
        kPostTilt,
        kCenterFreq,
        kLow,
        kHigh,
        kPostFilter,
        kParameterCount
    };
    enum ShaperType : int32_t { kTubeClassA = 0, kTubeClassAB, kTubeTwoStages, kHardClip, kRectify, kFoldback };
    enum PostFilterMode : int32_t { kDualBandShelf = 0, kGuitarCab = 1 };

    // The parameter block: Type and PostFlt (integers) first, then the seven
    // floats in table order.
    struct Parameters {
        int32_t type;
        int32_t postFilter;
        float input, output, preTilt, postTilt, centerFreq, low, high;
    };
    static_assert(sizeof(Parameters) == 36, "the distortion's parameter block is 36 bytes");

    static constexpr int32_t kVoiceBytes = 3216;

    // The rest: silent input for this long with every output sample within
    // the rest level (-120 dBFS) of the value the output holds.
    static constexpr float kRestLevel = 1e-6f;
    static constexpr float kRestSeconds = 0.5f;

    // One tube stage: a biased, filtered asymmetric transfer with its own DC
    // removal.
    struct TubeStage {
        float bias;
        OnePoleLowpass input, biasFilter, dc;
        void setSampleRate(float rate);
        float step(float u);
    };

    struct DistortionCore {
        float rate;
        float inputGain, outputGain;
        float feedback[2];
        int32_t type, postMode;
        TubeStage tube[4];
        SvfSection preLow[2], preHigh[2], postLow[2], postHigh[2];
        SvfSection post[6][2];
        OnePoleLowpass dcFilter[2], highPass[2], feedbackFilter[2];

        void init();
        void reset();
        void setSampleRate(float oversampledRate);
        void setTilt(SvfSection (&low)[2], SvfSection (&high)[2], float g0, float tiltDb);
        void setPostFilter(int32_t mode, float lowDb, float highDb);
        // One oversampled stereo frame, in place.
        void processFrame(float* frame);
        // `count` interleaved oversampled stereo frames, in place: the same
        // bits as processFrame on each in turn.
        void processFrames(float* frames, int32_t count);
    };

    class DistortionVoice : public Voice {
    public:
        void process(int32_t firstChunk, int32_t chunkCount) override;
        void reset() override;
        // Resting (silent input, the output held for kRestSeconds), a call
        // writes silence and changes nothing.
        RestKind restKind() override;

        OX_Polyphase::StageState up1, up2, down1, down2;
        DistortionCore core;
        // Host samples of silent input whose output held still (within the
        // rest level of heldOutput, the value last written awake), up to the
        // rest length; the distortion rests once the count is reached.
        int32_t quietSamples = 0;
        float heldOutput[2] = {0.0f, 0.0f};
        // The parameter block and host rate the core's coefficients and
        // gains were last worked out from: a call with the same ones (every
        // call while nothing moves) keeps them instead of working them out
        // again to the same bits.
        Parameters designedFor{};
        float designedRate = 0.0f;
        bool designed = false;
    };

    // [engaging thread]
    OX_Distortion(OX_EngineServices* engine, const char* name);

    int32_t getInstanceStateSize() override;
    const ParamInfo* getParameterInfo(int32_t index) override;
    int32_t getValueNames(int32_t index, const OX_String32** names) override;
    void* getParameterPointer(int32_t index) override;
    Voice* createVoice(void* place) override;
    int32_t getVoiceSize() override;

    // --- the pieces of the chain, for tests and the benchmark ---------------

    // 4 below 64 kHz, 2 below 128 kHz, else 1.
    static int32_t oversamplingFactor(float sampleRate);
    // The core's stretches run a build of their code for AVX where the
    // processor has it (the same bits as the baseline build). For tests:
    // whether that build runs here, and a switch that keeps every call on
    // the baseline build (off again with false).
    static bool hasWidePath();
    static void useBaselineOnly(bool baselineOnly);
    static float hardClip(float s);
    static float foldback(float s);
    // The rectifier's curve before its high-pass.
    static float rectify(float s);
    // The final cubic clipper: 1.5 (v - v^3 / 3) of v = 0.6942 s, held at +-1.
    static float softClip(float s);
};
