/*
 * A stereo spring reverb that sends the drive-shaped input through two band-limited spring loops
 * at a fraction of the host rate. The voice's process() shapes and decimates the audio, adds a
 * shake signal built from oscillators and noise, steps one SpringLine per channel, then upsamples
 * and mixes with the dry input. Its recursive state lives in a heap-allocated SpringTank and in
 * the voice's own resampler states. Other threads never clear the tank themselves: they raise
 * pendingClear, and the next process() call that has a usable tank does the clearing. Filter
 * settings are worked out again on each full call, rates first because the other settings read
 * them. After long enough silence a short path keeps only the oscillators, their filters and the
 * random sequence moving.
 */
#pragma once
// The spring reverb as it was before its springs ran in vector lanes and its
// host-rate stages in channel pairs: every filter stepped one by one. The
// module must give the same bits; only the spring reverb's tests include it.
#include <atomic>
#include <cstdint>
#include "OrvexFrame/dsp/OX_FilterSections.h"
#include "OrvexFrame/dsp/OX_Polyphase.h"
#include "OrvexFrame/engine/OX_SimpleAudioObject.h"
#include "product/BiquadSection.h"
#include "ObjectLibrary/OX_SampleDelay.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include "OrvexFrame/dsp/OX_FastMath.h"
#include "OrvexFrame/engine/OX_Globals.h"
#include "OrvexFrame/std/OX_Memory.h"
#include "ObjectLibrary/OX_ModuleKit.h"

namespace springreference {


class ReferenceSpringReverb : public OX_SimpleAudioObject {
public:
    // The values index both kParameters and the parameter block, so their order must match the
    // fields of Parameters.
    enum Parameter : int32_t { kDrive = 0, kTone, kTension, kDecay, kWidth, kDry, kWet, kShake, kParameterCount };

    // Eight floats in the order of the enum above. getParameterPointer() hands only the block, an
    // index and the count to its helper, so a field moved here without its enum value would be
    // read under the wrong parameter.
    struct Parameters {
        float drive, tone, tension, decay, width, dry, wet, shake;
    };

    // A sine table oscillator with linear interpolation.
    struct SineLfo {
        static constexpr int32_t kTableSize = 2048;
        // Holds only until process() sets the increment from wobbleIncrements(), which it does
        // before it steps the oscillator.
        static constexpr float kStartIncrement = 20.43356f;
        float table[kTableSize];
        float phase;      // 0 .. 2048
        float increment;  // table steps per sample
        // Lets clear() skip the 2048 sine evaluations when the table is already there.
        uint8_t filled;
        void fill();
        // Inline: the resting tank steps it on every internal sample.
        float step() {
            // Written as a negated range test so that a NaN phase fails it too and restarts at 0;
            // otherwise the cast below would give an invalid table index.
            if (!(phase >= 0.0f && phase < float(kTableSize))) phase = 0.0f;
            const float old = phase;
            const int32_t i0 = int32_t(old);
            phase += increment;
            // One subtraction is enough while the increment stays below the table size;
            // wobbleIncrements() caps it at 1024.
            if (phase >= float(kTableSize)) phase -= float(kTableSize);
            // The last entry interpolates towards entry 0: a phase of 2047.25 gives three quarters
            // of table[2047] plus a quarter of table[0].
            const int32_t i1 = i0 > kTableSize - 2 ? 0 : i0 + 1;
            return table[i0] + (table[i1] - table[i0]) * (old - float(i0));
        }
    };

    // One spring: four delay lines and four all-pass dispersion chains,
    // stored interleaved stage by stage.
    struct SpringLine {
        static constexpr int32_t kStages = 16;
        // Internal rate in Hz. The filter settings of the line are computed from it, so it must be
        // current before setDispersion() is called.
        float rate;
        BiquadSection allPass[kStages][4];  // chains A, B, C, D
        OnePoleLowpass mLowpass, feedbackLowpass, eLowpass;
        OX_SampleDelay delay[4];
        // Read distances in samples, one for each delay line, filled by lineDelays() and at least
        // 1.
        int32_t readDelay[4];
        // process() sets t and w negative, with magnitudes below 1 over the Decay range, which
        // keeps the recirculating signal from growing through these gains.
        float t, w, u;  // feedback gain, cross gain, mix
        // Values carried from one process() call to the next: the high-passed outputs of delays 1
        // and 2, and the low-passed feedback for chain A.
        float lastM, lastE, lastFeedback;
        int32_t index;

        bool create(int32_t lineIndex);
        void destroy();
        void clear();
        void setDispersion(float frequency, float q, float ratio);
        float process(float x);
    };

    // Envelope follower whose attack and release are the fraction of the old distance kept per
    // step, not times.
    struct Follower {
        float value, attack, release;
        float step(float v) {
            // A rising input uses attack, a falling or equal one release. With value 0, input 1
            // and k 0.9 the new value is 0.1; a k of 0 jumps straight to the input.
            const float k = v > value ? attack : release;
            value = (value - v) * k + v;
            return value;
        }
    };

    // Everything that recirculates for one voice. The constructor leaves usable placeholder
    // settings, initialize() adds the delay memory, and setRates() has to run before setIoBands()
    // or the lines' filter settings.
    struct SpringTank {
        float hostRate, internalRate;
        // Set only when both lines got all their delay memory, and dropped again by release().
        // process() and clear() touch the lines only while it is set.
        uint8_t initialised;
        OnePoleLowpass toneIn[2], toneOut[2], inject[2];
        BiquadSection inBand[2], outBand[2];
        SpringLine line[2];
        OnePoleLowpass shake2, shake10;
        // Smoothed shake value of the latest internal sample, kept so that the rest test at the
        // end of the call can see whether a shake is still dying away.
        float lastShake;
        BiquadSection wobble[2], noise[2];
        Follower follower[2];
        SineLfo lfo[2];
        float driveGain, inputMakeUp, outputMakeUp, toneGain;
        // Shake signal from the previous internal sample, fed back into the next one. Each side is
        // built mainly from the other side's wobble, which couples the two channels.
        float crossFeedback[2];

        SpringTank();
        // Creates both lines (their rings) and fills the LFO tables. False
        // when memory is short. [not the render path]
        bool initialize();
        void clear();
        void setRates(float hostRate, float internalRate);
        void setIoBands(float inputFrequency, float outputFrequency, float q);
    };

    // Render state of one voice. It owns the tank, while the parameters come from the entry it is
    // called with.
    class SpringReverbVoice : public Voice {
    public:
        ~SpringReverbVoice() override;
        void allocate() override;
        void release() override;
        void initialize(OX_Globals* globals) override;
        void process(int32_t firstChunk, int32_t chunkCount) override;
        void reset() override;

        // Null until allocate() gets its block; freed by the destructor, not by release().
        SpringTank* tank = nullptr;
        // Resampler memory that must survive between calls to keep block edges seamless. The
        // number of array stages used grows with the factor, and the Extra pair serves only the
        // factor 16.
        OX_Polyphase::StageState up[3], upExtra, down[3], downExtra;
        // Interleaved left and right host-rate samples, so one call may cover at most 64 samples
        // per channel.
        alignas(16) float work[128];
        alignas(16) float decimatedLeft[64];
        alignas(16) float decimatedRight[64];
        // Set by a reset, a new voice or the end of a patch load (another
        // thread); taken by the next call.
        std::atomic<uint8_t> pendingClear{0};
        // Gains reached at the end of the last call, as fractions rather than percent; the next
        // call ramps from them.
        float dry = 0.0f, wet = 0.0f, width = 0.0f;
        // Rest: host samples of silent input with a tail and shake below the
        // rest level, and the shake value they had.
        int32_t restingSamples = 0;
        float restingShake = 0.0f;
    };

    // [engaging thread]
    ReferenceSpringReverb(OX_EngineServices* engine, const char* name);
    // Voices are destroyed here, while the derived object still exists.
    ~ReferenceSpringReverb() override;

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
    // 1 above 1, -1 below -1, else (2 - |x|) x; 0 for NaN.
    static float soft(float x) {
        // The curve has slope 2 at zero and reaches 1 with slope 0, so it meets the limits
        // smoothly: 0.5 gives 0.75. Callers often halve the argument first, which brings the gain
        // for small signals back to about 1.
        if (x > 1.0f) return 1.0f;
        if (x < -1.0f) return -1.0f;
        // NaN fails both comparisons above and would otherwise reach the recursive filters, where
        // it would stay.
        if (x != x) return 0.0f;
        return (2.0f - (x < 0.0f ? -x : x)) * x;
    }

private:
    // Only a borrowed pointer; the voice is destroyed through destroyVoices().
    SpringReverbVoice* lastVoice = nullptr;
};




using OX_FastMath::limitRange;

namespace {

constexpr float kDbToLog = 0.11512925464970228f;  // ln(10) / 20
constexpr float kTiny = 1e-10f;                     // keeps recursive states off zero and denormals

using namespace OX_ModuleKit;
// Built at compile time by index, so the order of these lines does not matter, and the assertion
// below stops the build if an entry is left out.
constexpr ParameterTable<ReferenceSpringReverb::kParameterCount> kParameters = [] {
    ParameterTable<ReferenceSpringReverb::kParameterCount> t{};
    t[ReferenceSpringReverb::kDrive] = floatParameter("Drive", "Drive", -12.0f, 24.0f, 0.0f);
    t[ReferenceSpringReverb::kTone] = floatParameter("Tone", "Tone", 0.0f, 24.0f, 12.0f);
    t[ReferenceSpringReverb::kTension] = floatParameter("Tension", "Tension", -25.0f, 25.0f, 0.0f);
    t[ReferenceSpringReverb::kDecay] = floatParameter("Decay", "Decay", 0.0f, 100.0f, 50.0f);
    t[ReferenceSpringReverb::kWidth] = floatParameter("Width", "Width", 0.0f, 100.0f, 0.0f);
    t[ReferenceSpringReverb::kDry] = floatParameter("Dry", "Dry", 0.0f, 100.0f, 100.0f);
    t[ReferenceSpringReverb::kWet] = floatParameter("Wet", "Wet", 0.0f, 100.0f, 50.0f);
    t[ReferenceSpringReverb::kShake] = floatParameter("Shake", "Shake", -0.5f, 0.5f, 0.0f);
    return t;
}();
static_assert(isCompleteTable(kParameters));

// Gives a filter valid coefficients before the real rates are known. process() replaces them
// before it steps the filter.
void placeholder(OnePoleLowpass& f) {
    f.setCorner(1000.0f, 44100.0f);
    f.y = kTiny;
}

void placeholder(BiquadSection& b) {
    b.type = BiquadSection::lowPass;
    b.frequency = 1000.0f;
    b.q = 1.0f;
    b.rate = 44100.0f;
    b.inverseRate = 1.0f / 44100.0f;
    // The fields were written directly, so the coefficients have to be derived from them before
    // the section can be stepped.
    b.design();
    b.clearState();
}

}  // namespace

// --- sine LFO ---------------------------------------------------------------------

inline void ReferenceSpringReverb::SineLfo::fill() {
    // The angle is accumulated, not computed as k times the step, so its rounding error is part of
    // the table; another formula would change low bits of the output. The 2048 steps add up to
    // about 6.28319, one full turn.
    float angle = 0.0f;
    for (int32_t k = 0; k < kTableSize; ++k) {
        table[k] = std::sin(angle);
        angle += 0.0030679617f;
    }
    filled = 1;
}

// --- spring line --------------------------------------------------------------

inline bool ReferenceSpringReverb::SpringLine::create(int32_t lineIndex) {
    index = lineIndex;
    bool ok = true;
    // create() stands before the && so that the remaining delays are still attempted after one
    // fails.
    for (OX_SampleDelay& d : delay) ok = d.create(OX_SampleDelay::kDefaultLength) && ok;
    return ok;
}

inline void ReferenceSpringReverb::SpringLine::destroy() {
    for (OX_SampleDelay& d : delay) d.destroy();
}

// Needs the delay memory to exist, which is why the tank calls it only when initialised.
// Coefficients and read distances stay as they are.
inline void ReferenceSpringReverb::SpringLine::clear() {
    for (OX_SampleDelay& d : delay) d.clear();
    for (auto& stage : allPass)
        for (BiquadSection& b : stage) b.clearState();
    mLowpass.y = feedbackLowpass.y = eLowpass.y = kTiny;
    lastM = lastE = lastFeedback = 0.0f;
}

// Chains A, B and C share one corner and D gets a scaled one: 4800 Hz with ratio 0.86 puts D at
// 4128 Hz. It reads rate, so setRates() must have run.
inline void ReferenceSpringReverb::SpringLine::setDispersion(float frequency, float q, float ratio) {
    for (auto& stage : allPass) {
        stage[0].set(BiquadSection::allPass, frequency, q, rate);
        stage[1].set(BiquadSection::allPass, frequency, q, rate);
        stage[2].set(BiquadSection::allPass, frequency, q, rate);
        stage[3].set(BiquadSection::allPass, ratio * frequency, q, rate);
    }
}

// One internal sample through the loop. Input and feedback pass chain A into delay 0; its output c
// goes through B into delay 2, whose output e is the result. A high-passed e returns through C and
// delay 3 as g. D carries a mix of c and g into delay 1, and its output m closes the loop to A.
inline float ReferenceSpringReverb::SpringLine::process(float x) {
    // All four reads come before the writes below, so the read distances count from the same write
    // position in each delay.
    const float c = delay[0].read(readDelay[0]);
    const float m = delay[1].read(readDelay[1]);
    const float e = delay[2].read(readDelay[2]);
    const float g = delay[3].read(readDelay[3]);
    // Taken before the updates below, so e comes back one call later. m takes two calls, because
    // lastFeedback is filtered from the previous lastM before that is replaced; swapping those
    // lines would shorten the loop by a sample.
    const float o = lastFeedback;
    const float p = lastE;
    lastFeedback = feedbackLowpass.step(lastM);
    // Input minus its low-pass is a high-pass; it keeps a constant offset from circulating.
    lastM = m - mLowpass.step(m);
    lastE = e - eLowpass.step(e);
    float A = o * t + x;
    // Crossing point of the two directions. With u = 0.09, c = 1 and g = 0, B gets 1.09 and D gets
    // 0.09; with u = 0, c would go only to B and g only to D.
    float B = (u + 1.0f) * c - u * g;
    float C = p * w;
    float D = u * c + (1.0f - u) * g;
    for (auto& stage : allPass) {
        A = stage[0].step(A);
        B = stage[1].step(B);
        C = stage[2].step(C);
        D = stage[3].step(D);
    }
    delay[0].write(A);
    delay[1].write(D);
    delay[2].write(B);
    delay[3].write(C);
    return e;
}

// --- tank -------------------------------------------------------------------

inline ReferenceSpringReverb::SpringTank::SpringTank() {
    hostRate = 44100.0f;
    internalRate = 11025.0f;
    initialised = 0;
    for (int32_t c = 0; c < 2; ++c) {
        placeholder(toneIn[c]);
        placeholder(toneOut[c]);
        placeholder(inject[c]);
        placeholder(inBand[c]);
        placeholder(outBand[c]);
        placeholder(wobble[c]);
        placeholder(noise[c]);
        follower[c] = {kTiny, 0.0f, 0.0f};
        crossFeedback[c] = kTiny;
        lfo[c].phase = 0.0f;
        lfo[c].increment = SineLfo::kStartIncrement;
        lfo[c].fill();
    }
    placeholder(shake2);
    placeholder(shake10);
    lastShake = 0.0f;
    for (SpringLine& l : line) {
        l.rate = 44100.0f;
        for (auto& stage : l.allPass)
            for (BiquadSection& b : stage) placeholder(b);
        placeholder(l.mLowpass);
        placeholder(l.feedbackLowpass);
        placeholder(l.eLowpass);
        for (int32_t& d : l.readDelay) d = 1;
        l.t = l.w = l.u = 0.0f;
        l.lastM = l.lastE = l.lastFeedback = 0.0f;
        l.index = 0;
    }
    driveGain = inputMakeUp = outputMakeUp = toneGain = 1.0f;
}

// Both lines are attempted even if the first fails. A partial failure leaves initialised at 0, and
// process() then passes the audio through.
inline bool ReferenceSpringReverb::SpringTank::initialize() {
    bool ok = line[0].create(0);
    lfo[0].phase = 0.0f;
    lfo[0].increment = SineLfo::kStartIncrement;
    lfo[0].fill();
    ok = line[1].create(1) && ok;
    lfo[1].phase = 0.0f;
    lfo[1].increment = SineLfo::kStartIncrement;
    lfo[1].fill();
    initialised = ok ? 1 : 0;
    return ok;
}

// Returns signals and oscillator phases to their start but keeps coefficients, gains and rates.
inline void ReferenceSpringReverb::SpringTank::clear() {
    for (int32_t c = 0; c < 2; ++c) {
        inBand[c].clearState();
        outBand[c].clearState();
        toneIn[c].y = toneOut[c].y = inject[c].y = kTiny;
        if (!lfo[c].filled) lfo[c].fill();
        lfo[c].phase = 0.0f;
        follower[c].value = kTiny;
        crossFeedback[c] = kTiny;
        wobble[c].clearState();
        noise[c].clearState();
    }
    shake2.y = shake10.y = kTiny;
    if (initialised) {
        line[0].clear();
        line[1].clear();
    }
    lastShake = 0.0f;
}

// Must precede setIoBands(), which reads hostRate, and the line settings, which read line.rate.
inline void ReferenceSpringReverb::SpringTank::setRates(float host, float internal) {
    hostRate = host;
    internalRate = internal;
    line[0].rate = line[1].rate = internal;
    noise[0].set(BiquadSection::bandPass, 4300.0f, 1.0f, internal);
    noise[1].set(BiquadSection::bandPass, 4900.0f, 1.0f, internal);
    wobble[0].set(BiquadSection::bandPass, 50.0f, 1.5f, internal);
    wobble[1].set(BiquadSection::bandPass, 50.0f, 1.5f, internal);
    inject[0].setCorner(300.0f, internal);
    inject[1].setCorner(300.0f, internal);
    shake2.setCorner(2.0f, internal);
    shake10.setCorner(10.0f, internal);
}

inline void ReferenceSpringReverb::SpringTank::setIoBands(float inputFrequency, float outputFrequency, float q) {
    for (int32_t c = 0; c < 2; ++c) {
        inBand[c].set(BiquadSection::bandPass, inputFrequency, q, hostRate);
        outBand[c].set(BiquadSection::bandPass, outputFrequency, q, hostRate);
    }
}

// --- voice ---------------------------------------------------------------------

inline ReferenceSpringReverb::SpringReverbVoice::~SpringReverbVoice() {
    if (tank) {
        // The tank was built by placement new in raw memory, so its destructor has to be called by
        // hand before the block is given back.
        tank->~SpringTank();
        OX_DEALLOCATE(tank);
        tank = nullptr;
    }
}

inline void ReferenceSpringReverb::SpringReverbVoice::allocate() {
    void* block = OX_ALLOCATE(sizeof(SpringTank));
    if (!block) {
        OX_STD::print("ERROR: ReferenceSpringReverb could not allocate its tank");
        return;
    }
    tank = new (block) SpringTank();
    // On failure the tank stays in place with initialised at 0, which process() checks.
    if (!tank->initialize()) OX_STD::print("ERROR: ReferenceSpringReverb could not allocate its delay lines");
}

// Gives back the delay memory but keeps the tank block for the destructor. With initialised at 0,
// process() leaves the audio untouched from here on.
inline void ReferenceSpringReverb::SpringReverbVoice::release() {
    if (!tank) return;
    tank->line[0].destroy();
    tank->line[1].destroy();
    tank->initialised = 0;
}

inline void ReferenceSpringReverb::SpringReverbVoice::initialize(OX_Globals*) {
    OX_STD::print("void ReferenceSpringReverb::SpringReverbVoice::initialize");
    // The clear itself is left to process(), so the tank is not changed from here.
    pendingClear.store(1, std::memory_order_release);
}

// Zeroes the resampler states at once but leaves the tank to the next process() call. Shake goes
// back to 0 so that an old shake does not excite the cleared springs.
inline void ReferenceSpringReverb::SpringReverbVoice::reset() {
    for (OX_Polyphase::StageState* s : {&up[0], &up[1], &up[2], &upExtra, &down[0], &down[1], &down[2], &downExtra})
        std::memset(s, 0, sizeof *s);
    pendingClear.store(1, std::memory_order_release);
    // The parameter manager may store into the block at the same time.
    if (owner)
        if (auto* block = static_cast<Parameters*>(owner->getInstanceState()))
            std::atomic_ref<float>(block->shake).store(0.0f, std::memory_order_relaxed);
}

// Processes both channels in place. The steps are: take a clear request, try the resting shortcut,
// refresh the settings, shape and decimate, run the springs, upsample, mix, and update the rest
// counter.
inline void ReferenceSpringReverb::SpringReverbVoice::process(int32_t firstChunk, int32_t chunkCount) {
    SpringTank* k = tank;
    // Without its memory (allocation failed or released) the reverb leaves
    // the audio as it is: the render path never allocates.
    if (!k || !k->initialised || !OX_ModuleKit::usableSampleRate(globals->sampleRate)) return;
    const auto* p = static_cast<const Parameters*>(entry->parameters);
    const float sr = globals->sampleRate;
    const int32_t D = decimationFactor(sr);
    const int32_t n = chunkCount;
    const int32_t L = OX_ModuleKit::kChunkSamples * n;
    // Internal samples in this call. 64 host samples at 44.1 kHz use D = 4 and give N = 16 at
    // 11025 Hz. A block shorter than D gives 0, which the resampling steps guard against.
    const int32_t N = L / D;
    const float r = sr / float(D);
    const float targetWidth = p->width * 0.01f;
    const float targetDry = p->dry * 0.01f;
    const float targetWet = p->wet * 0.01f;
    // A negative or NaN decay becomes 0, so the square root below stays defined.
    const float decay = p->decay > 0.0f ? p->decay : 0.0f;
    // Runs from 0.7 at decay 0 through about 0.905 at 50 to 0.99 at 100, so the loop gains stay
    // below 1 over the parameter's range.
    const float dk = std::sqrt(decay * 0.01f) * 0.29f + 0.7f;

    // Reads and resets in one atomic step: a request arriving later in this call is kept for the
    // next one. The early return above leaves a request pending.
    const bool clearing = pendingClear.exchange(0, std::memory_order_acq_rel) != 0;
    float shakeInput = 2.0f * p->shake;
    if (clearing) {
        std::memset(work, 0, sizeof work);
        std::memset(decimatedLeft, 0, sizeof decimatedLeft);
        std::memset(decimatedRight, 0, sizeof decimatedRight);
        k->clear();
        // The shake filters start from rest in a clearing call, and a standing shake value would
        // hit them as a sudden jump.
        shakeInput = 0.0f;
    }
    float* left = OX_ModuleKit::audioChunk(globals, entry->outputChannel, firstChunk);
    // The right channel lies a fixed span after the left one in the same buffer.
    float* right = left + OX_ModuleKit::kSpanSamples;
    const bool silentLeft = OX_ModuleKit::screenSilent(left, L);
    const bool silentRight = OX_ModuleKit::screenSilent(right, L);

    // At rest the silent input is the output: the tank holds still, the wobble
    // (oscillators and their band-pass) and the random draws of the shake
    // noise go on, so that a shake after the rest sounds as without it.
    const bool silentInput = !clearing && silentLeft && silentRight;
    const int32_t restAfter = int32_t(kRestSeconds * sr);
    // Any change of the shake parameter ends the rest, even while the input stays silent. At 44.1
    // kHz the count must reach 22050 samples.
    if (silentInput && restingSamples >= restAfter && p->shake == restingShake) {
        float increments[2];
        wobbleIncrements(r, p->tension, increments);
        k->lfo[0].increment = increments[0];
        k->lfo[1].increment = increments[1];
        // The host rate may change during a rest, and the wobble filters stepped below need
        // coefficients for the current rate.
        if (k->internalRate != r || k->hostRate != sr) k->setRates(sr, r);
        for (int32_t i = 0; i < N; ++i) {
            // These steps must stay identical to the wobble lines of the spring loop below, or the
            // state after a rest would differ from that of an uninterrupted run.
            const float la = k->lfo[0].step();
            const float lb = k->lfo[1].step();
            const float g = (la - lb) * 0.5f;
            k->wobble[0].step(soft((la + g) * 2.5f));
            k->wobble[1].step(soft((lb - g) * 2.5f));
        }
        // The spring loop draws two random numbers per internal sample, so skipping 2 * N keeps
        // the sequence in step.
        OX_FastMath::skipQuickRandom(2 * N);
        // Nothing is audible at rest, so the gains can jump; the first call afterwards then does
        // not ramp from old values.
        dry = targetDry;
        wet = targetWet;
        width = targetWidth;
        return;
    }

    // Comes first: the band and line settings below read the rates it stores.
    k->setRates(sr, r);
    for (int32_t c = 0; c < 2; ++c) {
        k->toneIn[c].setCorner(5000.0f, sr);
        k->toneOut[c].setCorner(5000.0f, sr);
    }
    // Decibels to a linear factor: tone 12 gives about 3.98. The tone stages add T times the part
    // above 5 kHz to the signal, so even tone 0 doubles the highs.
    const float T = std::exp(p->tone * kDbToLog);
    k->toneGain = T;
    k->setIoBands(1000.0f, 40.0f, 1.0f);
    const float G = std::exp(p->drive * kDbToLog);
    // Takes back most of the drive. G is applied twice, before and after the springs, so at drive
    // 10 the stages give +10, -15, +10 and -3 dB, a net +2 dB.
    const float Mi = std::exp((-0.9f * p->drive - 6.0f) * kDbToLog);
    const float Mo = Mi * 3.9810717f;
    k->driveGain = G;
    k->inputMakeUp = Mi;
    k->outputMakeUp = Mo;
    for (int32_t s = 0; s < 2; ++s) lineDelays(s, r, p->tension, k->line[s].readDelay);
    float increments[2];
    wobbleIncrements(r, p->tension, increments);
    k->lfo[0].increment = increments[0];
    k->lfo[1].increment = increments[1];
    k->line[0].setDispersion(4800.0f, 0.76f, 0.86f);
    k->line[1].setDispersion(4300.0f, 0.67f, 0.77f);
    for (int32_t s = 0; s < 2; ++s) {
        SpringLine& line = k->line[s];
        line.t = -dk;
        line.w = -0.98f * dk;
        line.u = s == 0 ? 0.09f : 0.13f;
        line.mLowpass.setCorner(10.0f, line.rate);
        line.eLowpass.setCorner(10.0f, line.rate);
        // Longer decays also keep more treble: the corner moves from 4094 Hz at dk = 0.7 to about
        // 4388 Hz at 0.99.
        line.feedbackLowpass.setCorner(600.0f * dk * dk + 3800.0f, line.rate);
    }
    // -4.6051702 is the logarithm of 0.01, so the follower covers 99 percent of a step in 50 ms,
    // and in 1000 ms when falling. At r = 11025 the attack takes about 551 samples and the
    // coefficient is about 0.9917.
    const float attack = std::exp(-4.6051702f / (50.0f * r * 0.001f + 1e-10f));
    const float release = std::exp(-4.6051702f / (1000.0f * r * 0.001f + 1e-10f));
    for (Follower& f : k->follower) {
        f.attack = attack;
        f.release = release;
    }

    // Input stage at the host rate.
    for (int32_t j = 0; j < L; ++j) {
        float x = left[j];
        // The tone boost and drive come before the band-pass, and soft() then clips what the band
        // lets through.
        x = (x + (x - k->toneIn[0].step(x)) * T) * G;
        work[2 * j] = soft(k->inBand[0].step(x)) * Mi;
        x = right[j];
        x = (x + (x - k->toneIn[1].step(x)) * T) * G;
        work[2 * j + 1] = soft(k->inBand[1].step(x)) * Mi;
    }

    // Down to the internal rate.
    if (N > 0) {
        switch (D) {
            case 2:
                OX_Polyphase::downsample2x(decimatedLeft, decimatedRight, work, N, down[0]);
                break;
            case 4:
                OX_Polyphase::downsample4x(decimatedLeft, decimatedRight, work, N, down[0], down[1]);
                break;
            case 8:
                OX_Polyphase::downsample8x(decimatedLeft, decimatedRight, work, N, down[0], down[1], down[2]);
                break;
            default:
                // Factor 16 in two steps: by 8 to 2 * N samples per channel, then by 2. The second
                // step wants interleaved input, so the halfway result goes back into work, whose
                // contents are already used up.
                OX_Polyphase::downsample8x(decimatedLeft, decimatedRight, work, 2 * N, down[0], down[1], down[2]);
                for (int32_t i = 0; i < 2 * N; ++i) {
                    work[2 * i] = decimatedLeft[i];
                    work[2 * i + 1] = decimatedRight[i];
                }
                OX_Polyphase::downsample2x(decimatedLeft, decimatedRight, work, N, downExtra);
                break;
        }
    }

    // The springs.
    for (int32_t i = 0; i < N; ++i) {
        // The high-pass answers only to changes of shake: a held value fades out, so moving the
        // control excites the springs and resting it does not.
        const float h = shakeInput - k->shake2.step(shakeInput);
        const float q = k->shake10.step(soft(h));
        k->lastShake = q;
        // With q at 0 both a and b are 0, the followers fall, and the injection below fades with
        // them. The cross feedback read here is from the previous sample.
        const float a = soft((k->crossFeedback[0] * 0.25f * q + q) * 0.5f);
        const float b = soft((k->crossFeedback[1] * 0.25f * q + q) * 0.5f);
        const float la = k->lfo[0].step();
        const float lb = k->lfo[1].step();
        const float ea = k->follower[0].step(std::fabs(a));
        const float eb = k->follower[1].step(std::fabs(b));
        const float g = (la - lb) * 0.5f;
        const float ya = k->wobble[0].step(soft((la + g) * 2.5f));
        const float yb = k->wobble[1].step(soft((lb - g) * 2.5f));
        // The left draw comes before the right, and the resting branch relies on exactly two draws
        // per pass.
        const float na = OX_FastMath::quickRandom();
        const float nb = OX_FastMath::quickRandom();
        const float ya2 = ya * ya;
        const float yb2 = yb * yb;
        const float za = k->noise[0].step(soft(a * (2.0f * ya2 * na - ya2) * ya * 0.5f));
        const float zb = k->noise[1].step(soft(b * (2.0f * yb2 * nb - yb2) * yb * 0.5f));
        const float wa = soft((ya * 0.98f + za * ea - ya) * 0.5f);
        const float wb = soft((yb * 0.98f + zb * eb - yb) * 0.5f);
        // The left feedback takes the right wobble and the right one the left, both scaled by
        // their own follower, so the coupling vanishes when no shake is active.
        k->crossFeedback[0] = ea * (yb + wa * ea * 0.5f) * 5.0f;
        k->crossFeedback[1] = (ya + wb * eb * 0.5f) * eb * 5.0f;
        const float ka = soft(wa * ea * 7.5f);
        const float kb = soft(wb * eb * 7.5f);
        // Removes the low part below about 300 Hz so that the slow wobble itself does not push the
        // springs.
        const float injectLeft = ka - k->inject[0].step(ka);
        const float injectRight = kb - k->inject[1].step(kb);
        decimatedLeft[i] = k->line[0].process(decimatedLeft[i] + injectLeft);
        decimatedRight[i] = k->line[1].process(decimatedRight[i] + injectRight);
    }

    // Back to the host rate.
    if (N > 0) {
        switch (D) {
            case 2:
                OX_Polyphase::upsample2x(work, decimatedLeft, decimatedRight, N, up[0]);
                break;
            case 4:
                OX_Polyphase::upsample4x(work, decimatedLeft, decimatedRight, N, up[0], up[1]);
                break;
            case 8:
                OX_Polyphase::upsample8x(work, decimatedLeft, decimatedRight, N, up[0], up[1], up[2]);
                break;
            default:
                OX_Polyphase::upsample8x(work, decimatedLeft, decimatedRight, N, up[0], up[1], up[2]);
                // Completes the factor 16: work holds 8 * N samples per channel here and twice as
                // many afterwards.
                OX_Polyphase::upsample2xInPlace(work, 8 * N, upExtra);
                break;
        }
    }

    // Output stage and mix, with the gains ramped over the call.
    if (L <= 0) return;
    float dryStep = 0.0f, wetStep = 0.0f, widthStep = 0.0f;
    // After a clear there is no earlier sound to join, so the gains start at their targets without
    // a ramp.
    if (clearing) {
        dry = targetDry;
        wet = targetWet;
        width = targetWidth;
    } else {
        dryStep = (targetDry - dry) / float(L);
        wetStep = (targetWet - wet) / float(L);
        widthStep = (targetWidth - width) / float(L);
    }
    float tail = 0.0f;
    for (int32_t j = 0; j < L; ++j) {
        dry += dryStep;
        wet += wetStep;
        width += widthStep;
        float ol = soft(k->outBand[0].step(work[2 * j] * G) * Mo);
        ol = ol + (ol - k->toneOut[0].step(ol)) * T;
        float orr = soft(k->outBand[1].step(work[2 * j + 1] * G) * Mo);
        orr = orr + (orr - k->toneOut[1].step(orr)) * T;
        // Measured before the wet gain, so turning Wet down does not let the reverb rest while the
        // springs still ring.
        tail = std::max({tail, std::fabs(ol), std::fabs(orr)});
        // At width 0 both sides get the same sum ol + orr; at width 1 each gets only its own
        // spring. At 0.5 the left is ol + 0.5 * orr.
        const float common = (ol + orr) * (1.0f - width);
        left[j] = (ol * width + common) * wet + dry * left[j];
        right[j] = (orr * width + common) * wet + dry * right[j];
    }
    // Land exactly on the targets, whatever the rounding of the steps.
    dry = targetDry;
    wet = targetWet;
    width = targetWidth;

    // A clearing call never counts as quiet, because silentInput is false for it.
    const bool quiet = silentInput && tail < kRestLevel && std::fabs(k->lastShake) < kRestLevel;
    // Capped at restAfter so that the counter cannot overflow during long silence; a single call
    // that is not quiet starts it again from 0.
    restingSamples = quiet ? std::min(restingSamples + L, restAfter) : 0;
    restingShake = p->shake;
}

// --- module -----------------------------------------------------------------------

inline ReferenceSpringReverb::ReferenceSpringReverb(OX_EngineServices* owner, const char* text) : OX_SimpleAudioObject(owner, text) {
    setLayout(perChannelInstances | takesGateEvents | switchable, kParameterCount, 2, 0, 0);
}

inline ReferenceSpringReverb::~ReferenceSpringReverb() {
    destroyVoices();
    lastVoice = nullptr;
}

// The request is only flagged in each voice and served by that voice's next process() call. The
// message goes on to the base handler in either case.
inline intptr_t ReferenceSpringReverb::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == OX_ModuleKit::kMsgPatchLoad) {
        for (int32_t r = 0; r < createdVoices; ++r)
            if (auto* voice = static_cast<SpringReverbVoice*>(getVoice(r)))
                voice->pendingClear.store(argument != 0 ? 1 : 0, std::memory_order_release);
    }
    return OX_SimpleAudioObject::receive(sender, message, argument, data);
}

inline int32_t ReferenceSpringReverb::getInstanceStateSize() { return sizeof(Parameters); }

// Returns null outside 0 to 7; the entries are static, so the caller must not free them.
inline const ParamInfo* ReferenceSpringReverb::getParameterInfo(int32_t index) {
    if (index < 0 || index >= kParameterCount) return nullptr;
    return &kParameters[size_t(index)];
}

// No parameter has named values, so the count is 0 and the list null. The names pointer itself may
// be null.
inline int32_t ReferenceSpringReverb::getValueNames(int32_t, const OX_String32** names) {
    if (names) *names = nullptr;
    return 0;
}

inline void* ReferenceSpringReverb::getParameterPointer(int32_t index) {
    return OX_ModuleKit::parameterAddress(instanceState, index, kParameterCount);
}

inline OX_SimpleAudioObject::Voice* ReferenceSpringReverb::createVoice(void* place) {
    // The resampler states and buffers have no initialisers of their own and must start from zero;
    // place must hold at least getVoiceSize() bytes.
    std::memset(place, 0, sizeof(SpringReverbVoice));
    auto* voice = new (place) SpringReverbVoice();
    lastVoice = voice;
    return voice;
}

inline int32_t ReferenceSpringReverb::getVoiceSize() { return sizeof(SpringReverbVoice); }

// Keeps the internal rate in a narrow range at common rates: 44100 / 4 = 11025, 96000 / 8 = 12000
// and 192000 / 16 = 12000. The limits are exclusive, so exactly 32000 still uses 2.
inline int32_t ReferenceSpringReverb::decimationFactor(float sampleRate) {
    if (sampleRate > 128000.0f) return 16;
    if (sampleRate > 64000.0f) return 8;
    if (sampleRate > 32000.0f) return 4;
    return 2;
}

inline void ReferenceSpringReverb::wobbleIncrements(float r, float tension, float increments[2]) {
    const float m = tension * 0.01f + 1.0f;
    const float fa = limitRange(500.0f * m / 40.995903f, 1e-10f, r / 2.0f);
    const float fb = limitRange(500.0f * m / 33.996597f, 1e-10f, r / 2.0f);
    increments[0] = fa * 2048.0f / r;
    increments[1] = fb * 2048.0f / r;
}

inline void ReferenceSpringReverb::lineDelays(int32_t line, float r, float tension, int32_t delays[4]) {
    // Tension of -25 to 25 percent becomes 0.75 to 1.25. It shortens delays 0 and 2 only; delays 1
    // and 3 depend on the rate alone.
    const float m = tension * 0.01f + 1.0f;
    float x[4];
    if (line == 0) {
        // At r = 11025 and tension 0 this is 222.8, which the cast below cuts to 222 samples; at
        // tension 25 it is 178.2, cut to 178.
        x[0] = r * 0.001f * 20.2089f / m;
        x[1] = r * 0.013472602f;
        x[2] = r * 0.001f * 20.787f / m;
        x[3] = r * 0.006929f;
    } else {
        x[0] = r * 0.001f * 17.5236f / m;
        x[1] = r * 0.0116824f;
        x[2] = r * 0.001f * 16.473f / m;
        x[3] = r * 0.005491f;
    }
    // A plain clamp: the branch-free limit rounds to 32768 for huge values.
    for (int32_t i = 0; i < 4; ++i) {
        // NaN fails the comparison and becomes 1 like any value that is too small, so the cast to
        // an integer is always defined.
        const float limited = x[i] >= 1.0f ? std::fmin(x[i], 32767.0f) : 1.0f;
        delays[i] = int32_t(limited);
    }
}

}  // namespace springreference
