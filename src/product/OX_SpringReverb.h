#pragma once
// OX_SpringReverb: the spring reverb of the effect grid ("SpRev1: Spring
// Reverb"). The stereo input is tone-shaped, driven into a band-pass and a
// soft clipper, decimated to a half .. a sixteenth of the host rate (11025 or
// 12000 Hz at the common rates), sent through two spring models (one per
// channel: four delay lines, 16-stage all-pass dispersion chains and
// cross-coupled feedback), interpolated back, band-passed, clipped and
// tone-shaped again and mixed with the dry signal through smoothed gains. A
// "Shake" control excites the springs with noise bursts that follow its
// changes.
//
// With silent input, no shake moving and a tail that stayed below -120 dBFS
// for half a second, the reverb rests: the tank holds still (what it holds
// lies below that level) while the wobble oscillators and the shake noise's
// random draws keep their course, so an idle engine pays next to nothing
// for it and it wakes on the first sample of input or a shake change as if
// it had run, but for the resting remainder.
//
// All memory (the tank, eight rings of 32768 samples) is taken when a voice
// is made; the render allocates nothing. A patch load (message 90 with a
// non-zero value), a reset and a new voice all leave the next call starting
// from a silent tank.
#include <atomic>
#include <cmath>
#include <cstdint>

#include "OrvexFrame/dsp/OX_FilterSections.h"
#include "OrvexFrame/dsp/OX_Polyphase.h"
#include "OrvexFrame/engine/OX_SimpleAudioObject.h"
#include "product/BiquadSection.h"
#include "ObjectLibrary/OX_SampleDelay.h"

class OX_SpringReverb : public OX_SimpleAudioObject {
public:
    enum Parameter : int32_t { kDrive = 0, kTone, kTension, kDecay, kWidth, kDry, kWet, kShake, kParameterCount };

    struct Parameters {
        float drive, tone, tension, decay, width, dry, wet, shake;
    };

    // A sine table oscillator with linear interpolation.
    struct SineLfo {
        static constexpr int32_t kTableSize = 2048;
        static constexpr float kStartIncrement = 20.43356f;
        float table[kTableSize];
        float phase;      // 0 .. 2048
        float increment;  // table steps per sample
        uint8_t filled;
        void fill();
        // Inline: the resting tank steps it on every internal sample.
        float step() { return stepAt(table, phase, increment); }
        // The same on a copy of the phase (the springs' loops keep it in a
        // register).
        static float stepAt(const float* table, float& phase, float increment) {
            if (!(phase >= 0.0f && phase < float(kTableSize))) phase = 0.0f;
            const float old = phase;
            const int32_t i0 = int32_t(old);
            phase += increment;
            if (phase >= float(kTableSize)) phase -= float(kTableSize);
            // i0 lies in 0 .. kTableSize - 1: the next entry, wrapping to 0.
            const int32_t i1 = (i0 + 1) & (kTableSize - 1);
            return table[i0] + (table[i1] - table[i0]) * (old - float(i0));
        }
    };

    // One spring: four delay lines and four all-pass dispersion chains. The
    // chains run side by side in the four lanes of a vector (lane k is chain
    // A, B, C, D), each lane with the arithmetic of BiquadSection::step, so
    // the result is the same as stepping the sections one by one. Every stage
    // of a chain has the same coefficients.
    struct SpringLine {
        static constexpr int32_t kStages = 16;
        float rate;
        // Coefficients by lane; the feedback ones widened to double once.
        alignas(16) float b0[4], b1[4], b2[4];
        alignas(16) double a1[4], a2[4];
        // The chains' states, stage by stage.
        alignas(16) float s1[kStages][4];
        alignas(16) float s2[kStages][4];
        OnePoleLowpass mLowpass, feedbackLowpass, eLowpass;
        OX_SampleDelay delay[4];
        int32_t readDelay[4];
        float t, w, u;  // feedback gain, cross gain, mix
        float lastM, lastE, lastFeedback;
        int32_t index;

        bool create(int32_t lineIndex);
        void destroy();
        void clear();
        // Chains A, B and C at `frequency`, D at ratio * frequency, all with
        // Q `q` at the line's rate, as BiquadSection::set designs them.
        void setDispersion(float frequency, float q, float ratio);
        // Chain k's coefficients from a designed section.
        void setChain(int32_t k, const BiquadSection& design);
        // Both springs over n internal samples, in place: x0[i] and x1[i]
        // are each spring's input and become its output. Runs the widest
        // vector path the processor has; every path gives the same bits.
        static void processPair(SpringLine& first, SpringLine& second, float* x0, float* x1, int32_t n);
        // The paths by name, for tests and benchmarks: the lanes one by one,
        // SSE2 and AVX (x86-64). A path the processor lacks runs the first.
        enum class Path : int32_t { portable, sse2, avx };
        static bool hasPath(Path path);
        static void processPairWith(Path path, SpringLine& first, SpringLine& second, float* x0, float* x1, int32_t n);
    };

    struct Follower {
        float value, attack, release;
        float step(float v) {
            const float k = v > value ? attack : release;
            value = (value - v) * k + v;
            return value;
        }
    };

    struct SpringTank {
        float hostRate, internalRate;
        uint8_t initialised;
        OnePoleLowpass toneIn[2], toneOut[2], inject[2];
        BiquadSection inBand[2], outBand[2];
        SpringLine line[2];
        OnePoleLowpass shake2, shake10;
        float lastShake;
        BiquadSection wobble[2], noise[2];
        Follower follower[2];
        SineLfo lfo[2];
        float driveGain, inputMakeUp, outputMakeUp, toneGain;
        float crossFeedback[2];
        // The parameters the per-call set-up last designed from (bit
        // patterns: host rate, tone, drive, tension, decay); the set-up is
        // skipped while they stay the same. `designed` is 0 until the first.
        uint32_t designedFrom[5];
        uint8_t designed;

        SpringTank();
        // Creates both lines (their rings) and fills the LFO tables. False
        // when memory is short. [not the render path]
        bool initialize();
        void clear();
        void setRates(float hostRate, float internalRate);
        void setIoBands(float inputFrequency, float outputFrequency, float q);
    };

    class SpringReverbVoice : public Voice {
    public:
        ~SpringReverbVoice() override;
        void allocate() override;
        void release() override;
        void initialize(OX_Globals* globals) override;
        void process(int32_t firstChunk, int32_t chunkCount) override;
        void reset() override;
        // At rest (silent input, tail and shake below the rest level for
        // kRestSeconds) a call only moves the wobble and the shared noise on.
        RestKind restKind() override;
        void rest(int32_t firstChunk, int32_t chunkCount) override;
        // A run of resting calls (more than 4 chunks): the wobble and the
        // noise only count samples.
        bool restTakesRuns() const override { return true; }
        void restRun(int32_t chunkCount);
        void restCall(int32_t chunkCount);
        // restCall's ends: the one that steps a full batch, and the one for
        // a call that meets a new rate, tension or tank rates.
        void restCallStepping(int32_t N);
        void restCallChanging(int32_t chunkCount);
        // Steps the wobble through the internal samples the rests still owe
        // it (see wobbleOwed). A call that reads the wobble, or changes its
        // steps or band-passes, makes it first; so do tests that look at it.
        void stepOwedWobble();

        SpringTank* tank = nullptr;
        OX_Polyphase::StageState up[3], upExtra, down[3], downExtra;
        alignas(16) float work[128];
        alignas(16) float decimatedLeft[64];
        alignas(16) float decimatedRight[64];
        // Set by a reset, a new voice or the end of a patch load (another
        // thread); taken by the next call.
        std::atomic<uint8_t> pendingClear{0};
        float dry = 0.0f, wet = 0.0f, width = 0.0f;
        // Rest: host samples of silent input with a tail and shake below the
        // rest level, and the shake value they had.
        int32_t restingSamples = 0;
        float restingShake = 0.0f;
        // The internal rate and tension the wobble's steps were last made
        // for at rest (their bits).
        uint32_t wobbleMadeFor[2] = {0, 0};
        // Internal samples of wobble the resting calls passed without
        // stepping it, to be stepped with the tank's present steps and
        // band-passes. A resting call meets the wobble's code and state cold
        // (the host's other work ran since its last block): stepped a batch
        // of kWobbleBatch at a time it is met once a batch rather than every
        // block, through the same steps in the same order.
        int32_t wobbleOwed = 0;
        // The host rate the resting calls last met (its bits; at first a
        // NaN's, which no usable rate has), the internal samples a chunk
        // makes at it and the internal rate.
        uint32_t restRateBits = ~0u;
        int32_t restChunkSamples = 0;
        float restInternalRate = 0.0f;
        static constexpr int32_t kWobbleBatch = 2048;
    };

    // [engaging thread]
    OX_SpringReverb(OX_EngineServices* engine, const char* name);
    ~OX_SpringReverb() override;

    // Message 90: a non-zero value asks every voice for a clear before its
    // next call, 0 withdraws one not yet served; then the base handler.
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    int32_t getInstanceStateSize() override;
    const ParamInfo* getParameterInfo(int32_t index) override;
    int32_t getValueNames(int32_t index, const OX_String32** names) override;
    void* getParameterPointer(int32_t index) override;
    Voice* createVoice(void* place) override;
    int32_t getVoiceSize() override;

    // The voice made last (none before prepare).
    SpringReverbVoice* getLastVoice() const { return lastVoice; }

    // The springs, the shake, the host-rate stages and the resting wobble
    // run builds of their code for AVX where the processor has it (the same
    // bits as the baseline builds). For tests: whether those run here, and
    // a switch that keeps every call on the baseline builds (off again with
    // false).
    static bool hasWidePath();
    static void useBaselineOnly(bool baselineOnly);

    // Host rate / internal rate: 16 above 128 kHz, 8 above 64 kHz, 4 above
    // 32 kHz, else 2.
    static int32_t decimationFactor(float sampleRate);
    // Read delays of the four lines of spring `line` (0 left, 1 right) at an
    // internal rate and tension (percent).
    static void lineDelays(int32_t line, float internalRate, float tension, int32_t delays[4]);
    // The two wobble oscillators' table steps per internal sample.
    static void wobbleIncrements(float internalRate, float tension, float increments[2]);
    // Peak level of the tail below which, held for kRestSeconds with silent
    // input, the reverb rests (-120 dBFS).
    static constexpr float kRestLevel = 1e-6f;
    static constexpr float kRestSeconds = 0.5f;
    // 1 above 1, -1 below -1, else (2 - |x|) x; 0 for NaN. One test on the
    // common path (|x| <= 1, which no NaN passes), the rest behind it.
    static float soft(float x) {
        const float magnitude = std::fabs(x);
        if (magnitude <= 1.0f) [[likely]]
            return (2.0f - magnitude) * x;
        if (x > 1.0f) return 1.0f;
        if (x < -1.0f) return -1.0f;
        return 0.0f;
    }

private:
    SpringReverbVoice* lastVoice = nullptr;
};
