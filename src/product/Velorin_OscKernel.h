#pragma once
// The oscillator block's per-step kernel: the part of one voice's render
// that runs once per oversampled step (noise and engine signals onto the
// bus, lags, the four oscillators, sample-and-hold, quantiser, inverters,
// rectifiers, multiples, the four ladder filters, the DC-blocked outputs
// and their decimation to the host rate). The voice procedure prepares a
// Plan once per call and runs the kernel once per 16-sample chunk. The
// decimation runs inside the step loop, so that its chain of allpass
// sections overlaps the ladder's instead of following it.
//
// The plan names only the work that sounds or is read: oscillator lanes and
// filters whose outputs no selector names are skipped, helpers whose inputs
// are all "none" are skipped (their outputs are constants), and engine
// signals nobody reads move to their chunk's end value at once. Everything
// else is computed as the reference steps do, in the same order on the bus.
//
// The kernel is compiled twice: for baseline x86-64 (SSE2) and for
// x86-64-v3 (AVX2 and FMA, which also brings SSE4.1 floors and blends and
// fused multiply-adds in the ladder); one binary picks the build once per
// process from the processor's features (Velorin_OscVoice::selectKernelPath).
//
// [audio thread or voice-renderer thread] allocation-free, lock-free.
#include <cstdint>

#include "OrvexFrame/dsp/OX_Vec4.h"
#include "product/Velorin_OscFilter.h"

struct Velorin_OscVoice;

namespace Velorin_OscKernel {

using F4 = OX_Vec4::F4;

// A control moving linearly over the call: advanced by `step` before each
// oversampled step.
struct Smoothed {
    F4 value, step;
};

enum Feature : uint32_t {
    kOscillators = 1u << 0,     // some oscillator lane is read
    kFrequencyMod = 1u << 1,    // some FM selector is set
    kPhaseMod = 1u << 2,        // some PM selector is set
    kPdMod = 1u << 3,           // some PD-modulation selector is set
    kVolumeMod = 1u << 4,       // some volume-modulation selector is set
    kFractal = 1u << 5,         // some fractal type is on
    kFractalMod = 1u << 6,      // ... with a modulation selector set
    kSampleHold = 1u << 7,      // the sample-and-hold trigger is set
    kQuantiser = 1u << 8,       // the quantiser source is set
    kFilters = 1u << 9,         // some filter output is read
    kFilterInputB = 1u << 10,   // some filter has a second input
    kFilterFm1 = 1u << 11,      // filters 1, 2 frequency modulation from the bus
    kFilterFm2 = 1u << 12,
    kFilterResMod = 1u << 13,   // filters 1, 2 resonance modulation
    kAudio = 1u << 14,          // the outputs are rendered (off for an idle voice)
    kWhiteOnBus = 1u << 15,     // "White" and "Pink" are read from the bus
    kTwoWaves = 1u << 16,       // some oscillator has a second PD wave
};

// The part of a plan that follows from the parameters (and the usage counts
// and rate they give) alone: the voice procedure keeps it from call to call
// while they hold. Fields after `staticFeatures` are the procedure's own.
struct Routing {
    // Engine signals read per step.
    int32_t lfoCount = 0, lfoBus[8] = {}, lfoSlot[8] = {};
    int32_t rampCount = 0, rampBus[14] = {};

    // Oscillators.
    int32_t laneMask = 0;  // lanes whose raw or scaled output is read
    int32_t fmSource[4] = {}, pmSource[4] = {}, pdSource[4] = {}, volumeSource[4] = {}, fractalSource[4] = {};

    // Helpers.
    int32_t shSource = 0, shTrigger = 0;
    int32_t quantiserSource = 0;
    float steps = 1.0f, stepsRecip = 1.0f;
    int32_t inverterCount = 0, inverterIndex[2] = {}, inverterSource[2] = {};
    int32_t rectifierCount = 0, rectifierIndex[2] = {}, rectifierSource[2] = {};
    int32_t multipleCount = 0, multipleIndex[4] = {};
    int32_t in1A[4] = {}, in1B[4] = {}, inRM[4] = {}, rmSelector[4] = {}, in2A[4] = {}, in2B[4] = {};
    // Multiples whose ring-modulation, selector and second-pair inputs
    // name signals that hold for the call.
    bool multipleHeld[4] = {};

    // Filters.
    float formulaScale = 0.0f;
    int32_t filterLink = 0;
    int32_t filterLanes = 0;  // filters (lanes) with an output read: only their inputs are gathered
    int32_t filterIn[4] = {}, filterInB[4] = {}, filterFm1[4] = {}, filterFm2[4] = {}, resSource[4] = {};
    // The filter outputs read from the bus: bus index, output (0 lp, 1 hp,
    // 2 bp, 3 lp6, 4 lp12, 5 lp18) and lane.
    int32_t filterOutCount = 0, filterOutBus[18] = {}, filterOutKind[18] = {}, filterOutLane[18] = {};

    // Outputs.
    int32_t out1 = 0, out1B = 0, out2 = 0, out2B = 0;
    // Filter 1's low-pass is read by the outputs alone, which read nothing
    // else: no part of a step before the filters reads what they write.
    bool lowPassToOutputsOnly = false;
    float R = 0.0f;  // DC-blocker coefficient

    // The features that follow from the parameters.
    uint32_t staticFeatures = 0;
    // Bus signals that are constants (helpers without a source).
    int32_t constantCount = 0, constantBus[10] = {};
    float constantValue[10] = {};
    // Lag channels with an input, one bit each.
    int32_t lagInputMask = 0;
    // Engine signals: the ramped ones read per step (their list position)
    // and the ramped and LFO signals moved per chunk.
    int32_t rampSlot[14] = {};
    int32_t heldRampCount = 0, heldRamp[14] = {};
    // The same as lanes (-1 where held) of the four vectors the ramps move
    // in, in their order.
    int32_t heldRampLanes[16] = {};
    int32_t heldLfoCount = 0, heldLfo[8] = {};
};

struct Plan {
    // The routing of the call (the voice procedure keeps it in the voice's
    // record, where the steps read it).
    const Routing* routing = nullptr;
    Velorin_OscVoice* V = nullptr;
    float* bus = nullptr;
    float* outL = nullptr;  // the host-rate outputs of the call (16 samples per chunk)
    float* outR = nullptr;
    uint32_t features = 0;
    int32_t F = 4, stepsPerChunk = 64, quarterShift = 4;
    // The voice renders nothing and keeps no helper's state (rendersPhasesOnly):
    // its chunks move phases, ramps and gains on and run their last step only.
    bool phasesOnly = false;
    // Set by a voice procedure that moves a phases-only chunk's phases and
    // ramps on itself, before the chunk, beside chains of its own (the lean
    // phase steps only, without a moving multiple's gains): it leaves the
    // phases the chunk's steps but its last would leave in `accumulator` and
    // the ramps on the bus, and the steps run the last step from there and
    // put the chunk's phases back in `accumulator`.
    bool phasesStepped = false;

    // Engine signals of the chunk: per chunk the four values of each LFO /
    // map signal read per step, and the steps of the ramped ones.
    float lfoValues[8][4] = {};
    float rampStep[14] = {};

    // Lags: channels to run (input set, or a value still decaying).
    int32_t lagCount = 0, lagChannel[4] = {}, lagInput[4] = {};
    float lagAttack[4] = {}, lagRelease[4] = {};

    // The vectors below are left unset by construction: the voice
    // procedure sets every one of them for each call before a step reads
    // it (a few hundred bytes less to clear per call).

    // Oscillators.
    const float* table[4] = {};
    F4 d, pmScale, linearFm, relativeFm, phaseOffset;
    F4 w0, w1, w2, fractalOn;
    F4 waveA[13], waveB[13];  // PD wave 1 and wave 2 coefficients
    F4 accumulator, pmIn;

    Smoothed pmDepth, fmDepth, pdDepth, fractalDepth, volumeDepth, volume, pdValue, fractal;
    Smoothed gain1, gain2, filterGain, cutoff, resonance, filterFm1Depth, filterFm2Depth;

    // Filters.
    bool calibrated = true;
    const Velorin_OscFilter::Segment* curve = nullptr;
    // What `curve` was built from (0: not known): plans with the same
    // non-zero key hold curves of the same values.
    uint64_t curveKey = 0;
    F4 H, resDepth;
    F4 lastCutoff, lastCoefficient;
};

// What the voice procedure does around each chunk of a group's call:
// `before` (context, chunk) sets the chunk's engine signals in the plans and
// on the buses, `after` (context, chunk) moves the signals nobody reads per
// step and runs whatever else the chunk holds (voices outside the group).
struct ChunkHooks {
    void (*before)(void* context, int32_t chunk) = nullptr;
    void (*after)(void* context, int32_t chunk) = nullptr;
    void* context = nullptr;
};

using ChunkFunction = void (*)(Plan& plan, int32_t chunk);
using GroupFunction = void (*)(Plan* const* plans, int32_t count, int32_t chunks, const ChunkHooks& hooks);
using PhasesOnlyFunction = void (*)(Plan& plan, int32_t chunks, const ChunkHooks& hooks);

// The most voices one group renders: one per lane of its filter vectors
// (on the v3 build two eight-lane ladders that step side by side).
constexpr int32_t kMaxGroup = 16;

// True when the plan's voice can join a group: its filters run and only
// filter 1, or only two of the four filters, are heard or read. Voices of
// one group share their oversampling and the filters they hear (groupsWith).
inline bool groupable(const Plan& plan) {
    const uint32_t heard = uint32_t(plan.routing->filterLanes);
    return (plan.features & kFilters) && (heard == 1 || __builtin_popcount(heard) == 2);
}
inline bool groupsWith(const Plan& plan, const Plan& other) {
    return plan.F == other.F && plan.routing->filterLanes == other.routing->filterLanes;
}

// One chunk (16 host samples, 16 F oversampled steps) of the plan, as the
// two builds compile it. runChunkV3 needs an x86-64-v3 processor.
void runChunkBaseline(Plan& plan, int32_t chunk);
void runChunkV3(Plan& plan, int32_t chunk);

// The `chunks` chunks of a call of `count` (1 to kMaxGroup) groupable plans
// that group with each other at once, their heard filters in the lanes of
// shared vectors: each voice gets the bits its own runChunk gives. What holds for
// the call is set up once; each chunk runs between hooks.before and
// hooks.after.
void runGroupBaseline(Plan* const* plans, int32_t count, int32_t chunks, const ChunkHooks& hooks);
void runGroupV3(Plan* const* plans, int32_t count, int32_t chunks, const ChunkHooks& hooks);

// The `chunks` chunks of a call of a plan whose chunks render phases only
// (phasesOnly set), each between hooks.before and hooks.after, with the
// bits runChunk gives chunk by chunk: what holds for the call is set up
// once, and only the lags and the sample-and-hold's last trigger, which
// the voice procedure may step between chunks, pass through the voice's
// record at each chunk's ends.
void runPhasesOnlyBaseline(Plan& plan, int32_t chunks, const ChunkHooks& hooks);
void runPhasesOnlyV3(Plan& plan, int32_t chunks, const ChunkHooks& hooks);

// True when a plan's chunks may advance its phases, ramps and a multiple's
// gains by their sums and run only their last step in full: the voice
// renders nothing (no oscillator, filter or output runs) and keeps no
// helper's state (no lag, sample-and-hold, inverter or rectifier, at most
// one multiple and two ramps, and no quantiser or multiple that reads a
// multiple's output, which holds the step before's value). Set in the plan
// once its features and lags are known.
bool rendersPhasesOnly(const Plan& plan);

// True when a phases-only plan's chunks run the lean phase steps (both
// builds take them for the same plans): those read of the plan only its
// routing, voice, bus, features, steps, lags, phases, increments, the one
// multiple's gains and the chunks' engine signals, nothing of its
// oscillators' shapes, smoothed controls or filters.
bool phaseStepsRun(const Plan& plan);

// True when the processor runs the x86-64-v3 build (AVX2, FMA, BMI1/2,
// F16C, LZCNT, MOVBE and the OS saving the AVX registers).
bool processorHasV3();

}  // namespace Velorin_OscKernel
