// The body of the oscillator block's per-step kernel, included by exactly
// two translation units: Velorin_OscKernel.cpp (baseline x86-64) and
// Velorin_OscKernelV3.cpp (x86-64-v3). Not a general header: the includer
// has already included <immintrin.h>, <cstdint>, "OrvexFrame/dsp/OX_Polyphase.h",
// "product/Velorin_OscKernel.h"
// and "product/Velorin_OscVoice.h", defined VELORIN_KERNEL_V3 (0 or 1) and,
// for the v3 build, switched the target; everything here has internal
// linkage so that no out-of-line copy of one build can stand in for the
// other's. It includes nothing itself for the same reason.
//
// Every step follows the reference order on the bus (see Velorin_OscVoice.h):
// a read sees what earlier parts of the same step wrote and the previous
// step's value of the rest.

#if !defined(VELORIN_KERNEL_V3)
#error "include Velorin_OscKernelSteps.h only from the two kernel builds"
#endif

namespace {

using Velorin_OscKernel::F4;
using Velorin_OscKernel::Plan;
using Velorin_OscKernel::Smoothed;
using I4 = int32_t __attribute__((vector_size(16)));
using U4 = uint32_t __attribute__((vector_size(16)));

constexpr bool kV3 = VELORIN_KERNEL_V3 != 0;

inline F4 splat(float x) { return F4{x, x, x, x}; }

inline F4 loadu(const float* p) {
    F4 v;
    __builtin_memcpy(&v, p, sizeof v);
    return v;
}

inline void storeu(float* p, F4 v) { __builtin_memcpy(p, &v, sizeof v); }

inline __m128 m(F4 v) { return reinterpret_cast<__m128>(v); }
inline F4 f4(__m128 v) { return reinterpret_cast<F4>(v); }

using OX_Vec4::abs;
using OX_Vec4::max;
using OX_Vec4::min;
inline F4 clamp(F4 v, F4 lo, F4 hi) { return max(min(v, hi), lo); }
inline F4 rsqrt4(F4 v) { return f4(_mm_rsqrt_ps(m(v))); }
inline F4 sqrt4(F4 v) { return f4(_mm_sqrt_ps(m(v))); }

// x - floor(x) in [0, 1); values beyond 2^23, NaN and infinities give 0.
// Both forms give the same values (up to the sign of a zero).
inline F4 frac4(F4 x) {
    if constexpr (kV3) {
        const F4 f = x - f4(_mm_floor_ps(m(x)));
        return f < 1.0f ? f : splat(0.0f);
    } else {
        return OX_Vec4::fraction(x);
    }
}

// The fast 2^x on four lanes, x limited to lo..hi first (NaN reads as lo).
inline F4 exp2Lanes(F4 x, float lo, float hi) {
    x = x > lo ? x : splat(lo);
    x = x < hi ? x : splat(hi);
    const F4 t = (x - 0.5f) + 12582912.0f;
    const I4 n = (reinterpret_cast<I4>(t) & 0x7FFFFF) - 0x400000;
    const F4 f = x - __builtin_convertvector(n, F4);
    const F4 p = ((0.079440236f * f + 0.22449434f) * f + 0.69606566f) * f + 1.0f;
    return reinterpret_cast<F4>(reinterpret_cast<U4>(p) + (reinterpret_cast<U4>(n) << 23));
}

inline F4 gather(const float* bus, const int32_t (&index)[4]) {
    return F4{bus[index[0]], bus[index[1]], bus[index[2]], bus[index[3]]};
}

// A modulation input of the four oscillators as the call reads it: mostly
// one source for the oscillators it modulates and "none" for the others.
// Then one load of that cell, masked into its lanes, and the value of
// "none" in the rest (bus cell 0, which no step writes: kept from the
// call's start) give the bits the four loads give. `cell` is null where
// the lanes read different cells: they are gathered.
struct LaneRead {
    const float* cell = nullptr;
    I4 mask{}, rest{};
};
inline LaneRead laneRead(const float* bus, const int32_t (&index)[4]) {
    LaneRead r;
    int32_t source = 0;
    for (int32_t l = 0; l < 4; ++l) {
        if (index[l] == 0 || index[l] == source) continue;
        if (source != 0) return r;
        source = index[l];
    }
    r.cell = bus + source;
    for (int32_t l = 0; l < 4; ++l) r.mask[l] = index[l] != 0 ? -1 : 0;
    r.rest = reinterpret_cast<I4>(splat(bus[0])) & ~r.mask;
    return r;
}
inline F4 readInput(const float* bus, const int32_t (&index)[4], const LaneRead& r) {
    if (r.cell) return reinterpret_cast<F4>((reinterpret_cast<I4>(splat(*r.cell)) & r.mask) | r.rest);
    return gather(bus, index);
}

// The PD break points of the coefficients `cf` at amount a:
// W = 1 - c12 + (1 - a)^2 c12, b0 = c0 W, b1 = c1 W + c2, b3 = c3 W + c4,
// slope divisor e = c6 W + c7.
inline void pdShape(const F4 (&cf)[13], F4 amount, F4& W, F4& b0, F4& b1, F4& b3, F4& e) {
    const F4 oneMinus = 1.0f - amount;
    W = 1.0f - cf[12] + oneMinus * oneMinus * cf[12];
    b0 = cf[0] * W;
    b1 = cf[1] * W + cf[2];
    b3 = cf[3] * W + cf[4];
    e = cf[6] * W + cf[7];
}

// The lanes of v that are not 0 (a NaN is not 0).
inline I4 nonZero(F4 v) { return v != 0.0f; }
inline bool noLane(I4 mask) { return _mm_movemask_ps(m(reinterpret_cast<F4>(mask))) == 0; }
inline bool allZero(F4 v) { return noLane(nonZero(v)); }
// True where every lane of a and b holds the same bits (-0 and +0 differ,
// as do NaNs of other bits).
inline bool sameBits(F4 a, F4 b) {
#if VELORIN_KERNEL_V3
    const __m128i d = _mm_xor_si128(reinterpret_cast<__m128i>(a), reinterpret_cast<__m128i>(b));
    return _mm_testz_si128(d, d);
#else
    return _mm_movemask_epi8(_mm_cmpeq_epi32(reinterpret_cast<__m128i>(a), reinterpret_cast<__m128i>(b))) == 0xFFFF;
#endif
}

// The lanes of `index` named by `mask` read from the bus, the others 0 (the
// value of "none") where only filter 1, or only filters 1 and 2, are heard:
// nothing reads an unheard filter's lane.
inline F4 gatherLanes(const float* bus, const int32_t (&index)[4], int32_t mask) {
    if (mask == 1) return F4{bus[index[0]], 0.0f, 0.0f, 0.0f};
    if (mask == 3) return F4{bus[index[0]], bus[index[1]], 0.0f, 0.0f};
    return gather(bus, index);
}

// The same for the filters' FM and resonance inputs, which filters 3 and
// 4 have none of (their lanes of the routing's lists are 0, "none"): only
// lanes 0 and 1 are read.
inline F4 gatherFirstTwo(const float* bus, const int32_t (&index)[4], int32_t mask) {
    if (mask == 1) return F4{bus[index[0]], 0.0f, 0.0f, 0.0f};
    return F4{bus[index[0]], bus[index[1]], 0.0f, 0.0f};
}

// --- one voice's steps -----------------------------------------------------------------

#define VELORIN_STEP_INLINE inline __attribute__((always_inline))
// The same for the lambdas of a step: their work must stay in the loop that
// interleaves it.
#define VELORIN_STEP_LAMBDA __attribute__((always_inline))

// One voice's chunk, split at its filter so that several voices may share
// one filter vector: front() runs a step up to the filters, the filter part
// follows (the voice's own four-lane step, or one lane of a group's), then
// back() writes the outputs. The voice's running values are members of an
// object that lives on the stack for one call (a group's) or one chunk and
// never escapes, so the compiler keeps what it can in registers, as it would
// locals. What holds for the call is set up once; beginChunk() takes what
// each chunk brings (its engine signals, noise and outputs, and what the
// bus holds at its start), endChunk() leaves on the bus what the procedure
// between chunks may read, and finish() ends the call.
struct VoiceSteps {
    Plan& p;
    Velorin_OscVoice* const V;
    float* const bus;
    const uint32_t features;
    const bool oscillators, fmOn, pmOn, pdOn, volumeOn, fractalOn, fractalModOn, filters, audio;
    const int32_t steps, quarterShift, hostShift;
    const float* white = nullptr;
    const float* pink = nullptr;
    float* outL = nullptr;
    float* outR = nullptr;

    int32_t lfoCount, rampCount, lagCount;
    // The steps of a quarter chunk less one: an LFO or map signal read per
    // step holds its value for a quarter, and is written at its first step.
    int32_t quarterMask;
    float *lfoOut[8], *rampOut[14], *lagOut[4];
    const float* lagIn[4];
    int32_t lagChannel[4];
    float lfoValues[8][4], rampStep[14], lagAttack[4], lagRelease[4], lag[4];
    float ramp0, ramp1;

    int32_t laneMask;
    const float *table0, *table1, *table2, *table3;
    F4 d, pmScale, linearFm, relativeFm, phaseOffset, w0, w1, w2, fractalLanes;
    F4 waveA[13], waveB[13];
    int32_t fmSource[4], pmSource[4], pdSource[4], volumeSource[4], fractalSource[4];
    // How a step reads them (set where the feature is on).
    LaneRead fmRead, pmRead, pdRead, volumeRead, fractalRead;
    bool oscillatorControlsMove, filterControlsMove, twoWaves, pdStatic;
    // Set while a group runs this voice's oscillators in an OscPair: the
    // voice itself only advances its phases.
    bool oscillatorsPaired = false;
    // ... in a pair or quad whose oscillators something modulates
    // (ModPair, ModQuad): the group runs the voice's advanceOscillators()
    // and then the pair's or quad's step between the voice's frontInputs(s)
    // and frontRest().
    bool modPaired = false;
    // Such a voice's phase modulation of the step, scaled (pm * pmScale),
    // which the pair or quad adds to its phases.
    F4 pmPhase{};
    F4 staticW{}, staticB0{}, staticB1{}, staticB3{}, staticE{};
    F4 accumulator, pmIn;
    Smoothed pmDepth, fmDepth, pdDepth, fractalDepth, volumeDepth, volume, pdValue, fractal;
    Smoothed filterGain, cutoff, resonance, filterFm1Depth, filterFm2Depth;

    int32_t shSource, shTrigger, quantiserSource;
    float quantiserSteps, quantiserRecip, shPrevious;
    int32_t inverterCount, rectifierCount;
    int32_t inverterIndex[2], inverterSource[2], rectifierIndex[2], rectifierSource[2];
    int32_t multipleCount;
    int32_t multipleIndex[4];
    const float* multipleIn[4][6];
    float* multipleOut[4];
    // Lane j: multiple j's gains (lanes past the count stay 0).
    F4 gain1Value{}, gain1Step{}, gain2Value{}, gain2Step{};
    const float* single[6];
    float* singleOut;
    float singleGain1 = 0.0f, singleGain1Step = 0.0f, singleGain2 = 0.0f, singleGain2Step = 0.0f;
    // Set where that multiple's gains hold and its ring-modulation,
    // selector and second-pair inputs hold for the call: then only its
    // first pair is read per step, and the rest of its formula is worked
    // out once (heldB + (a1 + a2) heldA, the same operations).
    bool singleHeld = false;
    float heldA = 0.0f, heldB = 0.0f;
    // Set where two to four multiples run, their gains hold and each one's
    // second pair and selector hold for the call or its selector is its
    // ring-modulation input (the same cell): then a step reads only the
    // first pairs and the ring modulation, and the parts of the formula
    // that hold are worked out once, with the operations a step runs.
    bool multiplesHeld = false;
    I4 ringSelects{};  // lanes whose selector is their ring modulation
    F4 heldSecond{}, heldSelector{}, heldGain2Less1{}, heldOneLessGain1{};

    bool calibrated;
    const Velorin_OscFilter::Segment* curve;
    float formulaScale;
    int32_t filterLink;
    bool inputBOn, fm1On, fm2On, resModOn;
    F4 H, resDepth;
    int32_t filterIn[4], filterInB[4], filterFm1[4], filterFm2[4], resSource[4];
    int32_t filterOutCount;
    int32_t filterOutKind[18], filterOutLane[18];
    float* filterOut[18];
    bool highPassRead = false;
    int32_t singleKind;
    F4 state[6];
    F4 lastCutoff, lastG;
    F4 limit;
    int32_t filterLanes;
    bool driveStatic;
    F4 compensation;

    int32_t out1, out1B, out2, out2B;
    float R;
    float dcIn0, dcIn1, dcOut0, dcOut1;

    // The decimation stages (lower: the one nearest the host rate).
    OX_Polyphase::StageState lowerState, upperState;
    bool quadruple;
    float pendingL = 0.0f, pendingR = 0.0f, halfL = 0.0f, halfR = 0.0f;
    OX_Polyphase::DownStage lower, upper;
    // Set while a group runs this voice's DC blockers and decimation
    // together with another's (DecimatorPair), in place of back().
    bool dcPaired = false;
    // Set where a group's pipelined step may run leanFront() and
    // leanControls() for this voice (see lean()).
    bool leanSteps = false;

    VELORIN_STEP_INLINE static OX_Polyphase::StageState& loaded(OX_Polyphase::StageState& s, const float (&from)[7][4]) {
        __builtin_memcpy(s.m, from, sizeof s.m);
        return s;
    }

    VELORIN_STEP_INLINE explicit VoiceSteps(Plan& plan)
        : p(plan),
          V(plan.V),
          bus(plan.bus),
          features(plan.features),
          oscillators(features & Velorin_OscKernel::kOscillators),
          fmOn(features & Velorin_OscKernel::kFrequencyMod),
          pmOn(features & Velorin_OscKernel::kPhaseMod),
          pdOn(features & Velorin_OscKernel::kPdMod),
          volumeOn(features & Velorin_OscKernel::kVolumeMod),
          fractalOn(features & Velorin_OscKernel::kFractal),
          fractalModOn(features & Velorin_OscKernel::kFractalMod),
          filters(features & Velorin_OscKernel::kFilters),
          audio(features & Velorin_OscKernel::kAudio),
          steps(plan.stepsPerChunk),
          quarterShift(plan.quarterShift),
          hostShift(plan.F == 4 ? 2 : 1),
          lower(loaded(lowerState, plan.V->downState[0]), OX_Polyphase::kD12),
          upper(loaded(upperState, plan.V->downState[1]), OX_Polyphase::kD12) {
        using namespace Velorin_OscKernel;
        Plan& p = plan;
        // The plan and the voice's running values in members of a local
        // object: the bus is written through a pointer, and an object whose
        // address never escapes is what the compiler knows it leaves alone.
        lfoCount = p.routing->lfoCount, rampCount = p.routing->rampCount, lagCount = p.lagCount;
        for (int32_t k = 0; k < lfoCount; ++k) lfoOut[k] = bus + p.routing->lfoBus[k];
        for (int32_t i = 0; i < rampCount; ++i) rampOut[i] = bus + p.routing->rampBus[i];
        quarterMask = (1 << quarterShift) - 1;
        for (int32_t l = 0; l < lagCount; ++l) {
            lagChannel[l] = p.lagChannel[l];
            lagIn[l] = bus + p.lagInput[l];
            lagOut[l] = bus + 24 + lagChannel[l];
            lagAttack[l] = p.lagAttack[l];
            lagRelease[l] = p.lagRelease[l];
            lag[l] = V->lag[lagChannel[l]];
        }

        laneMask = p.routing->laneMask;
        table0 = p.table[0];
        table1 = p.table[1];
        table2 = p.table[2];
        table3 = p.table[3];
        d = p.d, pmScale = p.pmScale, linearFm = p.linearFm, relativeFm = p.relativeFm;
        phaseOffset = p.phaseOffset, w0 = p.w0, w1 = p.w1, w2 = p.w2, fractalLanes = p.fractalOn;
        twoWaves = features & kTwoWaves;
        // One wave in both halves and an amount that does not move: the PD
        // break points hold for the whole chunk, and the steps read four of
        // the wave's coefficients; the second wave is read only where it
        // differs.
        pdStatic = !twoWaves && !pdOn && allZero(p.pdValue.step);
        if (pdStatic) {
            for (const int32_t c : {5, 8, 9, 10}) waveA[c] = p.waveA[c];
        } else {
            for (int32_t c = 0; c < 13; ++c) waveA[c] = p.waveA[c];
            if (twoWaves)
                for (int32_t c = 0; c < 13; ++c) waveB[c] = p.waveB[c];
        }
        for (int32_t i = 0; i < 4; ++i) {
            fmSource[i] = p.routing->fmSource[i];
            pmSource[i] = p.routing->pmSource[i];
            pdSource[i] = p.routing->pdSource[i];
            volumeSource[i] = p.routing->volumeSource[i];
            fractalSource[i] = p.routing->fractalSource[i];
        }
        if (fmOn) fmRead = laneRead(bus, fmSource);
        if (pmOn) pmRead = laneRead(bus, pmSource);
        if (pdOn) pdRead = laneRead(bus, pdSource);
        if (volumeOn) volumeRead = laneRead(bus, volumeSource);
        if (fractalModOn) fractalRead = laneRead(bus, fractalSource);
        // Controls that stay where they are need no step (adding 0 changes no bit).
        oscillatorControlsMove =
            !noLane(nonZero(p.pmDepth.step) | nonZero(p.fmDepth.step) | nonZero(p.pdDepth.step) |
                    nonZero(p.fractalDepth.step) | nonZero(p.volumeDepth.step) | nonZero(p.volume.step) |
                    nonZero(p.pdValue.step) | nonZero(p.fractal.step));
        filterControlsMove =
            !noLane(nonZero(p.filterGain.step) | nonZero(p.cutoff.step) | nonZero(p.resonance.step) |
                    nonZero(p.filterFm1Depth.step) | nonZero(p.filterFm2Depth.step));
        if (pdStatic) {
            const F4 amount = clamp(p.pdValue.value, splat(0.0f), splat(1.0f));
            pdShape(p.waveA, amount, staticW, staticB0, staticB1, staticB3, staticE);
        }
        accumulator = p.accumulator, pmIn = p.pmIn;
        pmDepth = p.pmDepth, fmDepth = p.fmDepth, pdDepth = p.pdDepth, fractalDepth = p.fractalDepth;
        volumeDepth = p.volumeDepth, volume = p.volume, pdValue = p.pdValue, fractal = p.fractal;
        filterGain = p.filterGain, cutoff = p.cutoff;
        resonance = p.resonance, filterFm1Depth = p.filterFm1Depth, filterFm2Depth = p.filterFm2Depth;

        shSource = p.routing->shSource, shTrigger = p.routing->shTrigger, quantiserSource = p.routing->quantiserSource;
        quantiserSteps = p.routing->steps, quantiserRecip = p.routing->stepsRecip;
        shPrevious = V->shPreviousTrigger;
        inverterCount = p.routing->inverterCount, rectifierCount = p.routing->rectifierCount;
        for (int32_t i = 0; i < 2; ++i) {
            inverterIndex[i] = p.routing->inverterIndex[i];
            inverterSource[i] = p.routing->inverterSource[i];
            rectifierIndex[i] = p.routing->rectifierIndex[i];
            rectifierSource[i] = p.routing->rectifierSource[i];
        }
        multipleCount = p.routing->multipleCount;
        // Whole lists (a few vector moves; only the first `count` are read).
        __builtin_memcpy(multipleIndex, p.routing->multipleIndex, sizeof multipleIndex);
        // The gains of the running multiples as scalars (the same sums the
        // vectors' lanes would give).
        for (int32_t j = 0; j < multipleCount; ++j) {
            const int32_t i = p.routing->multipleIndex[j];
            gain1Value[j] = p.gain1.value[i];
            gain1Step[j] = p.gain1.step[i];
            gain2Value[j] = p.gain2.value[i];
            gain2Step[j] = p.gain2.step[i];
        }
        for (int32_t j = 0; j < multipleCount; ++j) {
            const int32_t i = multipleIndex[j];
            const Velorin_OscKernel::Routing& r = *p.routing;
            const int32_t sources[6] = {r.in1A[i], r.in1B[i], r.inRM[i], r.rmSelector[i], r.in2A[i], r.in2B[i]};
            for (int32_t k = 0; k < 6; ++k) multipleIn[j][k] = bus + sources[k];
            multipleOut[j] = bus + 16 + i;
        }
        // The lanes past the count read "none" (and are never written).
        for (int32_t j = multipleCount; j < 4; ++j)
            for (int32_t k = 0; k < 6; ++k) multipleIn[j][k] = bus;
        // One multiple (the common case) with its inputs and gains in registers.
        for (int32_t k = 0; k < 6; ++k) single[k] = bus;
        singleOut = bus + 16;
        if (multipleCount == 1) {
            for (int32_t k = 0; k < 6; ++k) single[k] = multipleIn[0][k];
            singleOut = multipleOut[0];
            singleGain1 = gain1Value[0], singleGain1Step = gain1Step[0];
            singleGain2 = gain2Value[0], singleGain2Step = gain2Step[0];
            // A gain whose step is 0 keeps the value of its first step
            // (adding 0 turns only a -0 into +0, once).
            singleHeld = p.routing->multipleHeld[multipleIndex[0]] && singleGain1Step == 0.0f &&
                         singleGain2Step == 0.0f;
            // Held inputs hold for the call (adding a gain's step of 0 once
            // more per chunk would change no bit).
            if (singleHeld) {
                const float g1 = singleGain1 += singleGain1Step, g2 = singleGain2 += singleGain2Step;
                heldB = (*single[4] + *single[5]) * ((g2 - 1.0f) * *single[3] + 1.0f);
                heldA = (1.0f - g1) * *single[2] + g1;
            }
        }

        if (multipleCount >= 2) {
            const Velorin_OscKernel::Routing& r = *p.routing;
            bool held = true;
            for (int32_t j = 0; j < multipleCount; ++j) {
                const int32_t i = multipleIndex[j];
                ringSelects[j] = r.inRM[i] == r.rmSelector[i] ? -1 : 0;
                held = held && gain1Step[j] == 0.0f && gain2Step[j] == 0.0f &&
                       (r.multipleHeld[i] || (r.in2A[i] == 0 && r.in2B[i] == 0 && ringSelects[j]));
            }
            multiplesHeld = held;
            if (held) {
                // The gains' one step of 0 (as in singleHeld), then what
                // every step would work out of them and of the held cells.
                gain1Value += gain1Step;
                gain2Value += gain2Step;
                F4 b1, b2;
                for (int32_t j = 0; j < 4; ++j) {
                    heldSelector[j] = *multipleIn[j][3];
                    b1[j] = *multipleIn[j][4];
                    b2[j] = *multipleIn[j][5];
                }
                heldSecond = b1 + b2;
                heldGain2Less1 = gain2Value - 1.0f;
                heldOneLessGain1 = 1.0f - gain1Value;
            }
        }

        calibrated = p.calibrated;
        curve = p.curve;
        formulaScale = p.routing->formulaScale;
        filterLink = p.routing->filterLink;
        inputBOn = features & kFilterInputB, fm1On = features & kFilterFm1;
        fm2On = features & kFilterFm2, resModOn = features & kFilterResMod;
        H = p.H, resDepth = p.resDepth;
        for (int32_t i = 0; i < 4; ++i) {
            filterIn[i] = p.routing->filterIn[i];
            filterInB[i] = p.routing->filterInB[i];
            filterFm1[i] = p.routing->filterFm1[i];
            filterFm2[i] = p.routing->filterFm2[i];
            resSource[i] = p.routing->resSource[i];
        }
        filterOutCount = p.routing->filterOutCount;
        __builtin_memcpy(filterOutKind, p.routing->filterOutKind, sizeof filterOutKind);
        __builtin_memcpy(filterOutLane, p.routing->filterOutLane, sizeof filterOutLane);
        for (int32_t j = 0; j < filterOutCount; ++j) {
            filterOut[j] = bus + p.routing->filterOutBus[j];
            highPassRead = highPassRead || filterOutKind[j] == 1;
        }
        // One output (the common case: a low-pass): its vector and lane.
        singleKind = filterOutCount == 1 ? filterOutKind[0] : -1;
        for (int32_t r = 0; r < 6; ++r) state[r] = loadu(V->filter.s[r]);
        lastCutoff = p.lastCutoff, lastG = p.lastCoefficient;
        limit = Velorin_OscFilter::saturationLimit();
        filterLanes = p.routing->filterLanes;
        // A drive gain that does not move keeps its compensation for the chunk.
        driveStatic = allZero(p.filterGain.step);
        compensation = rsqrt4(sqrt4(p.filterGain.value));

        out1 = p.routing->out1, out1B = p.routing->out1B, out2 = p.routing->out2, out2B = p.routing->out2B;
        R = p.routing->R;
        dcIn0 = V->dcIn[0], dcIn1 = V->dcIn[1], dcOut0 = V->dcOut[0], dcOut1 = V->dcOut[1];
        quadruple = p.F == 4;
    }

    // The start of chunk `chunk` of the call, after the procedure set its
    // engine signals.
    VELORIN_STEP_INLINE void beginChunk(int32_t chunk) {
        white = V->white + 16 * chunk;
        pink = V->pink + 16 * chunk;
        outL = p.outL + 16 * chunk;
        outR = p.outR + 16 * chunk;
        for (int32_t k = 0; k < lfoCount; ++k)
            for (int32_t q = 0; q < 4; ++q) lfoValues[k][q] = p.lfoValues[p.routing->lfoSlot[k]][q];
        // Mostly at most two (the plan holds both, set or 0); else all in use.
        if (rampCount <= 2) {
            rampStep[0] = p.rampStep[0];
            rampStep[1] = p.rampStep[1];
        } else {
            for (int32_t i = 0; i < rampCount; ++i) rampStep[i] = p.rampStep[i];
        }
        ramp0 = rampCount > 0 ? *rampOut[0] : 0.0f, ramp1 = rampCount > 1 ? *rampOut[1] : 0.0f;
    }

    // The end of a chunk: signals kept per chunk at their end values on the
    // bus (the engine's noise: read per step, it is on the bus only then).
    VELORIN_STEP_INLINE void endChunk() {
        if (!(features & Velorin_OscKernel::kWhiteOnBus)) {
            bus[2] = pink[15];
            bus[3] = white[15];
        }
    }

    VoiceSteps(const VoiceSteps&) = delete;
    VoiceSteps& operator=(const VoiceSteps&) = delete;

    // A voice whose filter step can be one lane of a group's vector: its
    // filters run and only filter 1 is heard or read.
    VELORIN_STEP_INLINE bool filtersInOneLane() const { return filters && filterLanes == 1; }

    // A voice whose oscillators can share a vector with another voice's:
    // only oscillators 1 and 2 are read, nothing modulates them, their
    // controls and PD break points hold for the chunk, and no lag reads
    // them (a lag runs before the oscillators in a step and reads their
    // previous values; a pair writes the new ones first).
    VELORIN_STEP_INLINE bool oscillatorsPairable() const { return (laneMask & ~3) == 0 && oscillatorsStill(); }
    // The same for a voice that reads oscillator 3 or 4 as well: two such
    // voices share an eight-lane vector on the v3 build (OscQuad, four
    // lanes each).
    VELORIN_STEP_INLINE bool oscillatorsFourPairable() const { return (laneMask & ~3) != 0 && oscillatorsStill(); }
    // Oscillators that are read, that nothing modulates and whose controls
    // and PD break points hold, and that no lag reads.
    VELORIN_STEP_INLINE bool oscillatorsStill() const {
        if (!oscillators || fmOn || pmOn || pdOn || volumeOn || fractalOn || fractalModOn || !pdStatic ||
            oscillatorControlsMove)
            return false;
        for (int32_t l = 0; l < lagCount; ++l)
            if (lagIn[l] >= bus + 4 && lagIn[l] < bus + 12) return false;
        return true;
    }

    // A voice whose oscillators can share a vector with another's although
    // something modulates them per step (their phase, PD amount,
    // frequency, fractal or volume) or their controls move: only
    // oscillators 1 and 2 are read and they play one wave. The group steps
    // them after the voices' lags, where the voice's own step reads their
    // inputs, so a lag may read them too.
    VELORIN_STEP_INLINE bool oscillatorsModPairable() const {
        return oscillators && (laneMask & ~3) == 0 && !twoWaves && !oscillatorsPairable();
    }
    // The same for a voice that reads oscillator 3 or 4 as well: two such
    // voices of one key share an eight-lane vector on the v3 build
    // (ModQuad, four lanes each), where alone each steps four lanes.
    VELORIN_STEP_INLINE bool oscillatorsModFourPairable() const {
        return oscillators && (laneMask & ~3) != 0 && !twoWaves && !oscillatorsFourPairable();
    }
    // Voices of one ModPair or ModQuad take the same steps: the same key.
    VELORIN_STEP_INLINE int32_t modKey() const {
        return int32_t(fmOn) | int32_t(fractalOn) << 1 | int32_t(fractalModOn) << 2 | int32_t(volumeOn) << 3 |
               int32_t(pdStatic) << 4 | int32_t(pmOn) << 5;
    }

    // The oscillators' moving controls, one step on.
    VELORIN_STEP_INLINE void advanceOscillatorControls() {
        pmDepth.value += pmDepth.step;
        fmDepth.value += fmDepth.step;
        pdDepth.value += pdDepth.step;
        fractalDepth.value += fractalDepth.step;
        volumeDepth.value += volumeDepth.step;
        volume.value += volume.step;
        pdValue.value += pdValue.step;
        fractal.value += fractal.step;
    }

    // The part of a ModPair's or ModQuad's voice's oscillator step it runs
    // itself, before the pair's or quad's: its controls, and its phases
    // with their frequency and phase modulation, as its own step moves
    // them. The phase modulation's input of the next step is read here,
    // where the own step reads it: before the oscillators' outputs are
    // written.
    VELORIN_STEP_INLINE void advanceOscillators() {
        if (oscillatorControlsMove) advanceOscillatorControls();
        F4 increment = d;
        if (pmOn) {
            const F4 pm = pmIn * pmDepth.value;
            if (fmOn) increment = d * exp2Lanes(readInput(bus, fmSource, fmRead) * fmDepth.value, -32.0f, 32.0f);
            increment = increment * (1.0f + relativeFm * pm);
            accumulator = frac4(accumulator + increment + linearFm * pm);
            pmPhase = pm * pmScale;
            pmIn = readInput(bus, pmSource, pmRead);
            return;
        }
        if (fmOn) increment = d * exp2Lanes(readInput(bus, fmSource, fmRead) * fmDepth.value, -32.0f, 32.0f);
        accumulator = frac4(accumulator + increment);
    }

    // The lean and routed steps below restate front() and filterControls()
    // for the one routing they accept, so whatever those two read must be
    // either restated there or refused by lean(). Everything they read comes
    // from the plan and its routing (the voice procedure's one gather of the
    // parameters); the census after this struct counts their fields, and a
    // field added to either stops the build there until it is taken care of.
    // True when, in a group, front() and laneControls() come down to what
    // leanFront() and leanControls() do: the oscillators run in a shared
    // vector, no noise, LFO or map signal is read per step, no lag,
    // sample-and-hold, quantiser, inverter or rectifier runs, the one
    // multiple reads only its first pair per step, and filter 1's controls
    // hold but for its two FM inputs. The common patch's voice: the group
    // then runs its steps without testing for the rest.
    // With `cutoffMayMove`, filter 1's cutoff may move as well (see
    // onlyCutoffMoves()).
    VELORIN_STEP_INLINE bool lean(bool cutoffMayMove = false) const {
        using namespace Velorin_OscKernel;
        return oscillatorsPaired && !modPaired && !(features & (kWhiteOnBus | kSampleHold | kQuantiser)) &&
               lfoCount == 0 &&
               rampCount <= 2 && lagCount == 0 && inverterCount == 0 && rectifierCount == 0 && singleHeld &&
               filterLink != 2 && (!filterControlsMove || (cutoffMayMove && onlyCutoffMoves())) && driveStatic &&
               !inputBOn && !resModOn;
    }

    // Of the filter controls only the cutoffs move: the steps of the drive,
    // resonance and FM depths are 0, so the first step leaves them where
    // every later one does (adding 0 turns only a -0 into +0, once).
    VELORIN_STEP_INLINE bool onlyCutoffMoves() const {
        return filterControlsMove && allZero(p.filterGain.step) && allZero(p.resonance.step) &&
               allZero(p.filterFm1Depth.step) && allZero(p.filterFm2Depth.step);
    }
    // That first step of the still controls, taken before the call's steps
    // (which then change none of them); for onlyCutoffMoves() voices.
    VELORIN_STEP_INLINE void holdStillControls() {
        filterGain.value += filterGain.step;
        resonance.value += resonance.step;
        filterFm1Depth.value += filterFm1Depth.step;
        filterFm2Depth.value += filterFm2Depth.step;
    }

    // A lean() voice whose step the group may run in vectors across its
    // voices (routedControls): its multiple mixes oscillators 1 and 2
    // (their scaled outputs) into filter 1, whose two FM inputs are the
    // two ramped engine signals in their order.
    VELORIN_STEP_INLINE bool routed() const {
        return rampCount == 2 && fm1On && fm2On && bus + filterFm1[0] == rampOut[0] &&
               bus + filterFm2[0] == rampOut[1] && single[0] == bus + 8 && single[1] == bus + 9 &&
               bus + filterIn[0] == singleOut;
    }

    // True when a group may run this voice's multiples() after the filters
    // and outputs of the step before (each voice's front<false>(s) then
    // runs among those filters' stages): of a step's work before the
    // filters only the multiples read filter 1's low-pass (the one filter
    // output read, at `lowPass`), and the outputs read that low-pass, the
    // multiples' outputs or "none", which nothing else before the filters
    // writes. The multiples read what they read in the voice's own step:
    // everything else of the step before the filters is done, the
    // low-pass written.
    VELORIN_STEP_INLINE bool multiplesLast(const float* lowPass) const {
        using namespace Velorin_OscKernel;
        const int32_t lp = int32_t(lowPass - bus);
        auto reads = [lp](const int32_t (&cells)[4]) {
            return cells[0] == lp || cells[1] == lp || cells[2] == lp || cells[3] == lp;
        };
        for (int32_t l = 0; l < lagCount; ++l)
            if (lagIn[l] == lowPass) return false;
        if ((fmOn && reads(fmSource)) || (pmOn && reads(pmSource)) || (pdOn && reads(pdSource)) ||
            (volumeOn && reads(volumeSource)) || (fractalModOn && reads(fractalSource)))
            return false;
        if ((features & kSampleHold) && (shTrigger == lp || shSource == lp)) return false;
        if ((features & kQuantiser) && quantiserSource == lp) return false;
        for (int32_t i = 0; i < inverterCount; ++i)
            if (inverterSource[i] == lp) return false;
        for (int32_t i = 0; i < rectifierCount; ++i)
            if (rectifierSource[i] == lp) return false;
        for (const int32_t out : {out1, out1B, out2, out2B}) {
            bool heard = out == 0 || out == lp;
            for (int32_t j = 0; j < multipleCount; ++j) heard = heard || bus + out == multipleOut[j];
            if (!heard) return false;
        }
        return true;
    }

    // front(s) of a lean() voice: the same operations in the same order.
    VELORIN_STEP_INLINE void leanFront() {
        if (rampCount > 0) *rampOut[0] = ramp0 += rampStep[0];
        if (rampCount > 1) *rampOut[1] = ramp1 += rampStep[1];
        accumulator = frac4(accumulator + d);
        const float v = heldB + (*single[0] + *single[1]) * heldA;
        const float lo = v < 10.0f ? v : 10.0f;
        *singleOut = lo > -10.0f ? lo : -10.0f;
    }

    // laneControls() of a lean() voice (its drive, compensation and
    // resonance hold: the group keeps them in their lanes).
    VELORIN_STEP_INLINE void leanControls(float& input, float& note) {
        input = bus[filterIn[0]];
        note = cutoff.value[0];
        if (fm1On) note = bus[filterFm1[0]] * filterFm1Depth.value[0] + cutoff.value[0];
        if (fm2On) note = note + bus[filterFm2[0]] * filterFm2Depth.value[0];
        lastCutoff[0] = note;
    }

    // Step s up to the filters: noise, LFO and map signals, ramped engine
    // signals, lags, oscillators and helpers (without the multiples, the
    // last of them, where `kMultiples` is false: see multiplesLast()).
    template <bool kMultiples = true>
    VELORIN_STEP_INLINE void front(int32_t s) {
        frontInputs(s);
        frontRest<kMultiples>();
    }

    // front(s) up to the oscillators: noise, LFO and map signals, ramped
    // engine signals and lags.
    VELORIN_STEP_INLINE void frontInputs(int32_t s) {
        plainInputs(s, true);
        for (int32_t l = 0; l < lagCount; ++l) {
            const float x = *lagIn[l];
            float y = lag[l];
            y = x + (y - x) * (y < x ? lagAttack[l] : lagRelease[l]);
            lag[l] = y;
            *lagOut[l] = y;
        }
    }

    // A voice whose front(s), in a group, may be plainInputs(s) and
    // plainRest(): its oscillators step in a shared vector, and it runs no
    // lag, sample-and-hold, inverter or rectifier. The two then leave out
    // the tests for those.
    VELORIN_STEP_INLINE bool plainFront() const {
        return oscillatorsPaired && !(features & Velorin_OscKernel::kSampleHold) && lagCount == 0 &&
               inverterCount == 0 && rectifierCount == 0;
    }

    // frontInputs(s) but its lags: noise, LFO and map signals and ramped
    // engine signals (`noise` false where the caller knows the voice puts
    // no noise on the bus). All a plainFront() voice's frontInputs(s) runs.
    VELORIN_STEP_INLINE void plainInputs(int32_t s, bool noise) {
        const int32_t host = s >> hostShift;
        if (noise && (features & Velorin_OscKernel::kWhiteOnBus)) {
            bus[2] = pink[host];
            bus[3] = white[host];
        }
        // Nobody else writes an LFO's cell: its value of the quarter stays
        // there from the quarter's first step on (or from the one step a
        // phases-only chunk runs, its last).
        if (lfoCount > 0 && ((s & quarterMask) == 0 || s == steps - 1)) {
            const int32_t q = s >> quarterShift;
            for (int32_t k = 0; k < lfoCount; ++k) *lfoOut[k] = lfoValues[k][q];
        }
        if (rampCount <= 2) {
            // The common few in registers (no one else writes them).
            if (rampCount > 0) *rampOut[0] = ramp0 += rampStep[0];
            if (rampCount > 1) *rampOut[1] = ramp1 += rampStep[1];
        } else {
            for (int32_t i = 0; i < rampCount; ++i) *rampOut[i] += rampStep[i];
        }
    }

    // frontRest<kMultiples>() of a plainFront() voice: the same operations
    // (`phases` false where every voice of the group is modPaired,
    // `quantiser` false where none runs a quantiser).
    template <bool kMultiples>
    VELORIN_STEP_INLINE void plainRest(bool phases, bool quantiser) {
        if (phases && !modPaired) accumulator = frac4(accumulator + d);
        if (quantiser && (features & Velorin_OscKernel::kQuantiser))
            bus[54] = __builtin_floorf(bus[quantiserSource] * quantiserSteps + 0.5f) * quantiserRecip;
        if constexpr (kMultiples) multiples();
    }

    // The rest of front(s): oscillators and helpers (the multiples where
    // `kMultiples`).
    template <bool kMultiples = true>
    VELORIN_STEP_INLINE void frontRest() {
        using namespace Velorin_OscKernel;
        // The oscillators (controls advanced first).
        if (oscillators && !oscillatorsPaired) {
            if (oscillatorControlsMove) advanceOscillatorControls();
            const F4 fractalIn = fractalModOn ? readInput(bus, fractalSource, fractalRead) * fractalLanes : splat(0.0f);
            const F4 volumeIn = volumeOn ? readInput(bus, volumeSource, volumeRead) : splat(0.0f);
            const F4 fmIn = fmOn ? readInput(bus, fmSource, fmRead) : splat(0.0f);
            F4 increment = d;
            F4 phi;
            if (pmOn) {
                const F4 pm = pmIn * pmDepth.value;
                if (fmOn) increment = d * exp2Lanes(fmIn * fmDepth.value, -32.0f, 32.0f);
                increment = increment * (1.0f + relativeFm * pm);
                accumulator = frac4(accumulator + increment + linearFm * pm);
                phi = frac4(pm * pmScale + accumulator + phaseOffset);
            } else {
                if (fmOn) increment = d * exp2Lanes(fmIn * fmDepth.value, -32.0f, 32.0f);
                accumulator = frac4(accumulator + increment);
                phi = frac4(accumulator + phaseOffset);
            }
            F4 x2;
            if (fractalOn) {
                const F4 r = fractal.value + fractalIn * fractalDepth.value;
                x2 = 2.0f * frac4(phi * exp2Lanes(r, 0.0f, 24.0f));
            } else {
                x2 = 2.0f * phi;
            }
            const I4 upperHalf = x2 >= 1.0f;
            const F4 x = x2 - (upperHalf ? splat(1.0f) : splat(0.0f));
            const F4 pdIn = pdOn ? readInput(bus, pdSource, pdRead) : splat(0.0f);
            if (pmOn) pmIn = readInput(bus, pmSource, pmRead);
            F4 c5, c8, c9, c10, W, b0, b1, b3, e;
            if (pdStatic) {
                c5 = waveA[5], c8 = waveA[8], c9 = waveA[9], c10 = waveA[10];
                W = staticW, b0 = staticB0, b1 = staticB1, b3 = staticB3, e = staticE;
            } else {
                const F4 amount = clamp(pdValue.value + pdIn * pdDepth.value, splat(0.0f), splat(1.0f));
                if (twoWaves) {
                    F4 cf[13];
#pragma GCC unroll 13
                    for (int32_t c = 0; c < 13; ++c) cf[c] = c != 11 ? (upperHalf ? waveB[c] : waveA[c]) : waveA[c];
                    pdShape(cf, amount, W, b0, b1, b3, e);
                    c5 = cf[5], c8 = cf[8], c9 = cf[9], c10 = cf[10];
                } else {
                    // One wave: its coefficients as they are, with no copy
                    // per step (the copy was a loop the compiler kept).
                    pdShape(waveA, amount, W, b0, b1, b3, e);
                    c5 = waveA[5], c8 = waveA[8], c9 = waveA[9], c10 = waveA[10];
                }
            }
            F4 psi = x < b3 ? (x - b1) / e + 0.5f : splat(0.0f);
            psi = x < b1 ? splat(0.5f) : psi;
            psi = x < b0 ? c5 * x / W : psi;
            psi = frac4(psi);
            // Linear interpolation in each read lane's table.
            // psi is in [0, 1) (or -0), so the position is below 2048
            // (2048 (1 - 2^-24) is a float below it) and the index within
            // 0..2047, its neighbour within the table's guard point: it
            // needs no limits of its own.
            const F4 position = psi * 2048.0f;
            const I4 index = __builtin_convertvector(position, I4);
            const F4 fraction = position - __builtin_convertvector(index, F4);
            // (Unsigned, as the index is never below 0: a lane taken out
            // of the vector is then an offset as it is, with no widening.)
            const U4 at = reinterpret_cast<U4>(index);
            F4 a{}, b{};
            if (laneMask & 1) a[0] = table0[at[0]], b[0] = table0[at[0] + 1];
            if (laneMask & 2) a[1] = table1[at[1]], b[1] = table1[at[1] + 1];
            if (laneMask & 4) a[2] = table2[at[2]], b[2] = table2[at[2] + 1];
            if (laneMask & 8) a[3] = table3[at[3]], b[3] = table3[at[3] + 1];
            const F4 t = a + (b - a) * fraction;
            const F4 wf = min(abs(1.0f - phi * w1) * w2 + w0, splat(1.0f));
            const F4 wh = min(abs(1.0f - c8 * x) * c10 + c9, splat(1.0f));
            const F4 raw = wf * wh * (t + 1.0f) - 1.0f;
            const F4 level = max(volumeIn * volumeDepth.value + volume.value, splat(0.0f));
            storeu(bus + 4, raw);
            storeu(bus + 8, level * raw);
        } else if (!modPaired) {
            // (A ModPair's or ModQuad's voice moved its phases already.)
            accumulator = frac4(accumulator + d);
        }

        // Sample-and-hold on a rising crossing of 0, quantiser, inverters, rectifiers.
        if (features & kSampleHold) {
            const float trigger = bus[shTrigger];
            if (trigger > 0.0f && shPrevious <= 0.0f) bus[55] = bus[shSource];
            shPrevious = trigger;
        }
        if (features & kQuantiser)
            bus[54] = __builtin_floorf(bus[quantiserSource] * quantiserSteps + 0.5f) * quantiserRecip;
        for (int32_t i = 0; i < inverterCount; ++i) bus[20 + inverterIndex[i]] = -bus[inverterSource[i]];
        for (int32_t i = 0; i < rectifierCount; ++i)
            bus[22 + rectifierIndex[i]] = __builtin_fabsf(bus[rectifierSource[i]]);
        if constexpr (kMultiples) multiples();
    }

    // The end of front(s): the multiples. Every input read before any
    // output is written.
    VELORIN_STEP_INLINE void multiples() {
        if (singleHeld) {
            const float v = heldB + (*single[0] + *single[1]) * heldA;
            const float lo = v < 10.0f ? v : 10.0f;
            *singleOut = lo > -10.0f ? lo : -10.0f;
        } else if (multipleCount == 1) {
            const float a1 = *single[0], a2 = *single[1], rm = *single[2], rmSel = *single[3];
            const float b1 = *single[4], b2 = *single[5];
            const float g1 = singleGain1 += singleGain1Step, g2 = singleGain2 += singleGain2Step;
            const float v = (b1 + b2) * ((g2 - 1.0f) * rmSel + 1.0f) + (a1 + a2) * ((1.0f - g1) * rm + g1);
            const float lo = v < 10.0f ? v : 10.0f;
            *singleOut = lo > -10.0f ? lo : -10.0f;
        } else if (multipleCount == 2) {
            // Two multiples (several factory sounds): the four-lane form
            // below in lanes 0 and 1 only, which are all that is read; the
            // unread lanes hold 0 instead of two more loads per input.
            const float* const (*in)[6] = multipleIn;
            auto input = [&](int32_t k) VELORIN_STEP_LAMBDA { return F4{*in[0][k], *in[1][k], 0.0f, 0.0f}; };
            F4 v;
            if (multiplesHeld) {
                const F4 a1 = input(0), a2 = input(1), rm = input(2);
                const F4 rmSel = ringSelects ? rm : heldSelector;
                v = heldSecond * (heldGain2Less1 * rmSel + 1.0f) + (a1 + a2) * (heldOneLessGain1 * rm + gain1Value);
            } else {
                const F4 a1 = input(0), a2 = input(1), rm = input(2), rmSel = input(3), b1 = input(4), b2 = input(5);
                const F4 g1 = gain1Value += gain1Step, g2 = gain2Value += gain2Step;
                v = (b1 + b2) * ((g2 - 1.0f) * rmSel + 1.0f) + (a1 + a2) * ((1.0f - g1) * rm + g1);
            }
            const F4 lo = v < 10.0f ? v : splat(10.0f);
            const F4 mixed = lo > -10.0f ? lo : splat(-10.0f);
            *multipleOut[0] = mixed[0];
            *multipleOut[1] = mixed[1];
        } else if (multipleCount) {
            // The multiples side by side, multiple j in lane j, each lane
            // with the operations of the single multiple's form in their
            // order (the lanes past the count work on "none", unread).
            const float* const (*in)[6] = multipleIn;
            auto input = [&](int32_t k) VELORIN_STEP_LAMBDA { return F4{*in[0][k], *in[1][k], *in[2][k], *in[3][k]}; };
            F4 v;
            if (multiplesHeld) {
                const F4 a1 = input(0), a2 = input(1), rm = input(2);
                const F4 rmSel = ringSelects ? rm : heldSelector;
                v = heldSecond * (heldGain2Less1 * rmSel + 1.0f) + (a1 + a2) * (heldOneLessGain1 * rm + gain1Value);
            } else {
                const F4 a1 = input(0), a2 = input(1), rm = input(2), rmSel = input(3), b1 = input(4), b2 = input(5);
                const F4 g1 = gain1Value += gain1Step, g2 = gain2Value += gain2Step;
                v = (b1 + b2) * ((g2 - 1.0f) * rmSel + 1.0f) + (a1 + a2) * ((1.0f - g1) * rm + g1);
            }
            const F4 lo = v < 10.0f ? v : splat(10.0f);
            const F4 mixed = lo > -10.0f ? lo : splat(-10.0f);
            for (int32_t j = 0; j < multipleCount; ++j) *multipleOut[j] = mixed[j];
        }
    }

    // The controls of the filter step: input, coefficient, drive (its
    // compensation kept in `compensation`) and resonance, the four lanes of
    // the voice's filters.
    template <bool kGroupCurve = false>
    VELORIN_STEP_INLINE void filterControls(F4& input, F4& g, F4& drive, F4& k) {
        if (filterControlsMove) {
            filterGain.value += filterGain.step;
            cutoff.value += cutoff.step;
            resonance.value += resonance.step;
            filterFm1Depth.value += filterFm1Depth.step;
            filterFm2Depth.value += filterFm2Depth.step;
        }
        input = gatherLanes(bus, filterIn, filterLanes);
        if (inputBOn) input = input + gatherLanes(bus, filterInB, filterLanes);
        F4 note = cutoff.value;
        if (fm1On) note = gatherFirstTwo(bus, filterFm1, filterLanes) * filterFm1Depth.value + cutoff.value;
        if (fm2On) note = note + gatherFirstTwo(bus, filterFm2, filterLanes) * filterFm2Depth.value;
        if (filterLink == 1) {
            note[1] = note[0] + note[1];
        } else if (filterLink == 2) {
            const float c1 = note[0], c2 = note[1];
            note[0] = c1 - c2 * 0.5f;
            note[1] = c1 + c2 * 0.5f;
        }
        // A group works out its calibrated voices' coefficients together
        // (curveOfLanes): then g is left to it.
        if constexpr (!kGroupCurve)
            g = !calibrated        ? Velorin_OscFilter::formulaCoefficient(note, formulaScale)
                : filterLanes == 1 ? Velorin_OscFilter::curveCoefficientLane0(curve, note)
                                   : Velorin_OscFilter::curveCoefficient(curve, note);
        else
            g = note;
        drive = filterGain.value;
        if (!driveStatic) compensation = rsqrt4(sqrt4(drive));
        k = resModOn ? resonance.value + gatherFirstTwo(bus, resSource, filterLanes) * resDepth : resonance.value;
        lastCutoff = note;
        if constexpr (!kGroupCurve) lastG = g;
    }

    // The filter controls of a voice that is one lane of a group: lane 0 of
    // filterControls<true>, the single voice's own gather (only lane 0 of a
    // grouped voice's filter controls is read), so that whatever a control
    // reads alone it reads in a group.
    VELORIN_STEP_INLINE void laneControls(float& input, float& note, float& drive, float& k) {
        F4 input4, note4, drive4, k4;
        filterControls<true>(input4, note4, drive4, k4);
        input = input4[0], note = note4[0], drive = drive4[0], k = k4[0];
    }

    // The noise that drives the filters at step s (already scaled).
    VELORIN_STEP_INLINE float noiseDrive(int32_t s) const {
        return Velorin_OscFilter::kNoiseDrive * white[s >> hostShift];
    }

    // The filter outputs read from the bus, from the lanes of `o` shifted
    // by `laneOffset` (a voice's place in a group).
    VELORIN_STEP_INLINE void writeFilterOutputs(const Velorin_OscFilter::Outputs& o, int32_t laneOffset) {
        if (singleKind == 0 && filterOutLane[0] == 0) {
            *filterOut[0] = o.lp[laneOffset];
            return;
        }
        for (int32_t j = 0; j < filterOutCount; ++j) {
            F4 v;
            switch (filterOutKind[j]) {
                case 0: v = o.lp; break;
                case 1: v = o.hp; break;
                case 2: v = o.bp; break;
                case 3: v = o.lp6; break;
                case 4: v = o.lp12; break;
                default: v = o.lp18; break;
            }
            *filterOut[j] = v[filterOutLane[j] + laneOffset];
        }
    }

    // The voice's own four filters at step s.
    VELORIN_STEP_INLINE void ownFilters(int32_t s) {
        if (!filters) return;
        F4 input, g, drive, k;
        filterControls(input, g, drive, k);
        Velorin_OscFilter::Outputs o;
        Velorin_OscFilter::step(state, input, drive, compensation, g, k, H, splat(noiseDrive(s)), limit, highPassRead,
                                o);
        writeFilterOutputs(o, 0);
    }

    // Step s after the filters: the outputs through the DC blockers and the
    // decimation.
    VELORIN_STEP_INLINE void back(int32_t s) {
        if (!audio) return;
        const int32_t host = s >> hostShift;
        const float left = bus[out1] + bus[out1B], right = bus[out2] + bus[out2B];
        const float yl = left - dcIn0 + R * dcOut0;
        const float yr = right - dcIn1 + R * dcOut1;
        dcIn0 = left;
        dcIn1 = right;
        dcOut0 = yl;
        dcOut1 = yr;
        // Decimation: pairs of frames through the upper stage, pairs of
        // its results through the lower one at 4x.
        if ((s & 1) == 0) {
            pendingL = yl;
            pendingR = yr;
        } else {
            float l, r;
            if (quadruple) {
                upper.runDown(F4{pendingL, pendingR, yl, yr}, l, r);
                if ((s & 2) == 0) {
                    halfL = l;
                    halfR = r;
                } else {
                    float lo, ro;
                    lower.runDown(F4{halfL, halfR, l, r}, lo, ro);
                    outL[host] = 0.25f * lo;
                    outR[host] = 0.25f * ro;
                }
            } else {
                lower.runDown(F4{pendingL, pendingR, yl, yr}, l, r);
                outL[host] = 0.5f * l;
                outR[host] = 0.5f * r;
            }
        }
    }

    // The end of the call: the running values back into the plan and the
    // voice record (after the last chunk's endChunk()).
    VELORIN_STEP_INLINE void finish() {
        using namespace Velorin_OscKernel;
        // A decimation pair saves its voices' stages itself.
        if (audio && !dcPaired) {
            lower.save();
            upper.save();
            __builtin_memcpy(V->downState[0], lowerState.m, sizeof lowerState.m);
            __builtin_memcpy(V->downState[1], upperState.m, sizeof upperState.m);
        }

        p.accumulator = accumulator;
        p.pmIn = pmIn;
        // The controls' steps hold for the call: only their values moved.
        p.pmDepth.value = pmDepth.value;
        p.fmDepth.value = fmDepth.value;
        p.pdDepth.value = pdDepth.value;
        p.fractalDepth.value = fractalDepth.value;
        p.volumeDepth.value = volumeDepth.value;
        p.volume.value = volume.value;
        p.pdValue.value = pdValue.value;
        p.fractal.value = fractal.value;
        if (multipleCount == 1) {
            gain1Value[0] = singleGain1;
            gain2Value[0] = singleGain2;
        }
        for (int32_t j = 0; j < multipleCount; ++j) {
            const int32_t i = multipleIndex[j];
            p.gain1.value[i] = gain1Value[j];
            p.gain2.value[i] = gain2Value[j];
        }
        p.filterGain.value = filterGain.value;
        p.cutoff.value = cutoff.value;
        p.resonance.value = resonance.value;
        p.filterFm1Depth.value = filterFm1Depth.value;
        p.filterFm2Depth.value = filterFm2Depth.value;
        p.lastCutoff = lastCutoff;
        p.lastCoefficient = lastG;
        for (int32_t l = 0; l < lagCount; ++l) V->lag[lagChannel[l]] = lag[l];
        V->shPreviousTrigger = shPrevious;
        // Filters nobody hears keep their state: with only filter 1 heard
        // (or only two filters), only their lanes move, whether the voice
        // ran its own vector or lanes of a group's.
        if (filterLanes == 1) {
            for (int32_t r = 0; r < 6; ++r) V->filter.s[r][0] = state[r][0];
        } else if (__builtin_popcount(uint32_t(filterLanes)) == 2) {
            for (int32_t lane = 0; lane < 4; ++lane)
                if (filterLanes >> lane & 1)
                    for (int32_t r = 0; r < 6; ++r) V->filter.s[r][lane] = state[r][lane];
        } else {
            for (int32_t r = 0; r < 6; ++r) storeu(V->filter.s[r], state[r]);
        }
        V->dcIn[0] = dcIn0;
        V->dcIn[1] = dcIn1;
        V->dcOut[0] = dcOut0;
        V->dcOut[1] = dcOut1;
    }
};

// The census of the plan and its routing: the number of values an
// aggregate initialiser of each takes (an array counts its elements, a
// struct member one). A field added to either changes it. Then: read the new
// value in front() or filterControls() (the single voice's steps and the
// plain group steps share them), and either restate it in leanFront(),
// leanControls(), the routed form of runGroupOf and PlainFront, or make
// lean() and PlainFront::takes() refuse the voices whose value would change
// what those compute; then count anew.
namespace census {
struct AnyValue {
    template <typename T>
    operator T() const;
};
template <typename T, typename... Values>
constexpr int32_t initialisers(Values... values) {
    if constexpr (requires { T{values..., AnyValue{}}; })
        return initialisers<T>(values..., AnyValue{});
    else
        return int32_t(sizeof...(Values));
}
}  // namespace census
// (phasesOnly and phasesStepped, the last fields added, are read by the
// single voice's chunk alone: their voices run no filter and never join a
// group.)
static_assert(census::initialisers<Velorin_OscKernel::Plan>() == 137,
              "the plan has changed: the lean and routed group steps must take the change (see lean())");
static_assert(census::initialisers<Velorin_OscKernel::Routing>() == 262,
              "the routing has changed: the lean and routed group steps must take the change (see lean())");

// Where four notes fall on a filter curve: each lane's segment and the
// fraction into it.
struct CurvePlace4 {
    I4 j;
    F4 t;
};
VELORIN_STEP_INLINE CurvePlace4 curvePlace4(F4 note) {
    const F4 c = note > 0.0f ? min(note, splat(150.0f)) : splat(0.0f);
    const F4 h = c / 6.0f;
    I4 j = __builtin_convertvector(h, I4);
    j = j < Velorin_OscFilter::kCurvePoints - 1 ? j : I4{} + (Velorin_OscFilter::kCurvePoints - 1);
    return {j, h - __builtin_convertvector(j, F4)};
}
// A segment's cubic at t, held to the coefficient's range.
VELORIN_STEP_INLINE F4 curveValue4(F4 a, F4 b, F4 cc, F4 d, F4 t) {
    return clamp(((a * t - b) * t + cc) * t + d, splat(0.0f), splat(Velorin_OscFilter::kMaxCoefficient));
}

// The calibrated coefficients of four voices' filter 1 at once, lane i from
// `curves[i]` at note[i] (a lane without a curve gives 0): in each lane the
// value curveCoefficientLane0 gives, with one division for the four.
VELORIN_STEP_INLINE F4 curveOfLanes(const Velorin_OscFilter::Segment* const (&curves)[4], F4 note) {
    const auto [j, t] = curvePlace4(note);
    F4 a{}, b{}, cc{}, d{};
    for (int32_t lane = 0; lane < 4; ++lane)
        if (curves[lane]) {
            const Velorin_OscFilter::Segment& s = curves[lane][j[lane]];
            a[lane] = s.a, b[lane] = s.b, cc[lane] = s.c, d[lane] = s.d;
        }
    return curveValue4(a, b, cc, d, t);
}

// The same for four voices whose curves are equal (one rate and quality
// build the same curve): the four reads of each lane come from one table,
// gathered on the v3 build.
VELORIN_STEP_INLINE F4 curveOfLanes(const Velorin_OscFilter::Segment* curve, F4 note) {
    const auto [j, t] = curvePlace4(note);
#if VELORIN_KERNEL_V3
    const float* const base = &curve[0].a;
    const __m128i at = reinterpret_cast<__m128i>(j * 4);
    const F4 a = f4(_mm_i32gather_ps(base, at, 4)), b = f4(_mm_i32gather_ps(base + 1, at, 4));
    const F4 cc = f4(_mm_i32gather_ps(base + 2, at, 4)), d = f4(_mm_i32gather_ps(base + 3, at, 4));
#else
    F4 a, b, cc, d;
    for (int32_t lane = 0; lane < 4; ++lane) {
        const Velorin_OscFilter::Segment& s = curve[j[lane]];
        a[lane] = s.a, b[lane] = s.b, cc[lane] = s.c, d[lane] = s.d;
    }
#endif
    return curveValue4(a, b, cc, d, t);
}

// True when the G voices' curves hold the same values: then one of them
// serves every lane.
template <int32_t G>
bool curvesEqual(const Velorin_OscFilter::Segment* const (&curves)[(G + 3) / 4][4], Plan* const* plans) {
    const Velorin_OscFilter::Segment* first = curves[0][0];
    if (!first) return false;
    // Curves built from the same rate and quality hold the same values.
    const uint64_t key = plans[0]->curveKey;
    bool sameKeys = key != 0;
    for (int32_t i = 1; i < G; ++i) sameKeys = sameKeys && plans[i]->curveKey == key && curves[i / 4][i % 4];
    if (sameKeys) return true;
    for (int32_t i = 1; i < G; ++i) {
        const Velorin_OscFilter::Segment* other = curves[i / 4][i % 4];
        if (!other) return false;
        if (other != first &&
            __builtin_memcmp(other, first, sizeof(Velorin_OscFilter::Segment) * Velorin_OscFilter::kCurvePoints) != 0)
            return false;
    }
    return true;
}

// --- two voices' oscillators in one vector ------------------------------------------------

// Oscillators 1 and 2 of two pairable voices as the four lanes of one
// vector (voice 0 in lanes 0, 1; voice 1 in lanes 2, 3): the steps a voice
// computes for its four lanes, of which it reads two, once for both. Every
// lane computes what the voice's own lane computes, so a paired voice
// renders the same bits. Each voice still advances all four phases itself
// (the ones nobody hears are kept for the catch phases).
struct OscPair {
    VoiceSteps* v0;
    VoiceSteps* v1;
    F4 d, phaseOffset, w0, w1, w2, c5, c8, c9, c10, W, b0, b1, b3, e, volumeDepth, volume;
    const float* table[4];
    int32_t laneMask;

    VELORIN_STEP_INLINE static F4 pairOf(F4 a, F4 b) { return F4{a[0], a[1], b[0], b[1]}; }

    VELORIN_STEP_INLINE OscPair(VoiceSteps* first, VoiceSteps* second) : v0(first), v1(second) {
        d = pairOf(v0->d, v1->d);
        phaseOffset = pairOf(v0->phaseOffset, v1->phaseOffset);
        w0 = pairOf(v0->w0, v1->w0);
        w1 = pairOf(v0->w1, v1->w1);
        w2 = pairOf(v0->w2, v1->w2);
        c5 = pairOf(v0->waveA[5], v1->waveA[5]);
        c8 = pairOf(v0->waveA[8], v1->waveA[8]);
        c9 = pairOf(v0->waveA[9], v1->waveA[9]);
        c10 = pairOf(v0->waveA[10], v1->waveA[10]);
        W = pairOf(v0->staticW, v1->staticW);
        b0 = pairOf(v0->staticB0, v1->staticB0);
        b1 = pairOf(v0->staticB1, v1->staticB1);
        b3 = pairOf(v0->staticB3, v1->staticB3);
        e = pairOf(v0->staticE, v1->staticE);
        volumeDepth = pairOf(v0->volumeDepth.value, v1->volumeDepth.value);
        volume = pairOf(v0->volume.value, v1->volume.value);
        table[0] = v0->table0, table[1] = v0->table1, table[2] = v1->table0, table[3] = v1->table1;
        laneMask = v0->laneMask | v1->laneMask << 2;
        v0->oscillatorsPaired = v1->oscillatorsPaired = true;
    }

    // Step s of both voices' oscillators, before their own front(s): their
    // phases are still the previous step's.
    VELORIN_STEP_INLINE void step() const {
        F4 phi, x;
        phases(phi, x);
        render(phi, x, W, b0, b1, b3, e, max(splat(0.0f) * volumeDepth + volume, splat(0.0f)));
    }

    // The step's phase and its place in the wave's half.
    VELORIN_STEP_INLINE void phases(F4& phi, F4& x) const {
        const F4 accumulator = frac4(pairOf(v0->accumulator, v1->accumulator) + d);
        phi = frac4(accumulator + phaseOffset);
        const F4 x2 = 2.0f * phi;
        const I4 upperHalf = x2 >= 1.0f;
        x = x2 - (upperHalf ? splat(1.0f) : splat(0.0f));
    }

    // The rest of the step at the PD break points W, b0, b1, b3, e and the
    // level: the table reads, the windows, the outputs on the buses.
    VELORIN_STEP_INLINE void render(F4 phi, F4 x, F4 W, F4 b0, F4 b1, F4 b3, F4 e, F4 level) const {
        F4 psi = x < b3 ? (x - b1) / e + 0.5f : splat(0.0f);
        psi = x < b1 ? splat(0.5f) : psi;
        psi = x < b0 ? c5 * x / W : psi;
        psi = frac4(psi);
        const F4 position = psi * 2048.0f;
        const I4 index = __builtin_convertvector(position, I4);  // (within 0..2047, as the voice's step)
        const F4 fraction = position - __builtin_convertvector(index, F4);
        const U4 at = reinterpret_cast<U4>(index);
        F4 a{}, b{};
        if (laneMask & 1) a[0] = table[0][at[0]], b[0] = table[0][at[0] + 1];
        if (laneMask & 2) a[1] = table[1][at[1]], b[1] = table[1][at[1] + 1];
        if (laneMask & 4) a[2] = table[2][at[2]], b[2] = table[2][at[2] + 1];
        if (laneMask & 8) a[3] = table[3][at[3]], b[3] = table[3][at[3] + 1];
        const F4 t = a + (b - a) * fraction;
        const F4 wf = min(abs(1.0f - phi * w1) * w2 + w0, splat(1.0f));
        const F4 wh = min(abs(1.0f - c8 * x) * c10 + c9, splat(1.0f));
        const F4 raw = wf * wh * (t + 1.0f) - 1.0f;
        const F4 scaled = level * raw;
        float* const bus0 = v0->bus;
        float* const bus1 = v1->bus;
        bus0[4] = raw[0], bus0[5] = raw[1], bus1[4] = raw[2], bus1[5] = raw[3];
        bus0[8] = scaled[0], bus0[9] = scaled[1], bus1[8] = scaled[2], bus1[9] = scaled[3];
    }
};

// What a lane without a modulation source reads.
constexpr float kNoSignal = 0.0f;

// The controls and inputs of the oscillators of a ModPair or ModQuad in its
// lanes (voice i's oscillators 1 and 2 in lanes 2i, 2i + 1), and the wave
// coefficients their PD break points are worked out from. V: F4 or F8.
template <typename V>
struct ModLanes {
    using M = decltype(V{} < V{});
    static constexpr int32_t kLanes = sizeof(V) / sizeof(float);
    // What the voices' key says (the same for every voice of the lanes).
    bool fractalOn, fractalModOn, volumeOn, pdMoves, pmOn;
    // The wave's coefficients 0 to 4, 6, 7 and 12 (5, 8, 9, 10 are the
    // pair's or quad's own; so are the break points of an amount that holds).
    V c0, c1, c2, c3, c4, c6, c7, c12;
    V pdValue, pdValueStep, pdDepth, pdDepthStep, volume, volumeStep, volumeDepth, volumeDepthStep;
    V fractal, fractalStep, fractalDepth, fractalDepthStep, fractalLanes;
    // The lanes whose voice moves its controls: a voice whose controls
    // hold adds nothing, as its own step would not (adding 0 would turn a
    // -0 into +0). (Both set by the pair or quad: no initialiser here,
    // which gcc 12's unoptimised eight-lane build cannot compile.)
    M moving;
    bool controlsMove;
    // Where each lane reads its inputs: its voice's bus.
    const float* pdIn[kLanes];
    const float* volumeIn[kLanes];
    const float* fractalIn[kLanes];
    // The lanes of each input that read "none" (or have no such input):
    // their values hold for the call.
    int32_t pdHeld = 0, volumeHeld = 0, fractalHeld = 0;
    // An input whose lanes that move are every other one (one of each
    // voice's two oscillators modulated, the usual form), or none: per step
    // only those lanes are read, and the rest keep the values they read at
    // the call's start (each lane gets the bits of its own read).
    struct Sparse {
        int32_t parity = -1;  // the lanes read: 0 even, 1 odd, 2 none; -1 every lane
        const float* moving[kLanes / 2] = {};
        M mask, rest;  // set where parity >= 0 (no initialiser, as for ModLanes::moving)
    };
    Sparse pdSparse, volumeSparse, fractalSparse;

    // Voice `voice`'s oscillators 1 to `count` (2, or 4 where it reads
    // oscillator 3 or 4) into lanes `lane` to `lane` + `count` - 1.
    VELORIN_STEP_INLINE void take(VoiceSteps* voice, int32_t lane, int32_t count = 2) {
        fractalOn = voice->fractalOn, fractalModOn = voice->fractalModOn, volumeOn = voice->volumeOn;
        pdMoves = !voice->pdStatic, pmOn = voice->pmOn;
        const F4* const wave = voice->waveA;
        for (int32_t j = 0; j < count; ++j) {
            const int32_t l = lane + j;
            if (pdMoves) {
                c0[l] = wave[0][j], c1[l] = wave[1][j], c2[l] = wave[2][j], c3[l] = wave[3][j];
                c4[l] = wave[4][j], c6[l] = wave[6][j], c7[l] = wave[7][j], c12[l] = wave[12][j];
            }
            pdValue[l] = voice->pdValue.value[j], pdValueStep[l] = voice->pdValue.step[j];
            pdDepth[l] = voice->pdDepth.value[j], pdDepthStep[l] = voice->pdDepth.step[j];
            volume[l] = voice->volume.value[j], volumeStep[l] = voice->volume.step[j];
            volumeDepth[l] = voice->volumeDepth.value[j], volumeDepthStep[l] = voice->volumeDepth.step[j];
            fractal[l] = voice->fractal.value[j], fractalStep[l] = voice->fractal.step[j];
            fractalDepth[l] = voice->fractalDepth.value[j], fractalDepthStep[l] = voice->fractalDepth.step[j];
            fractalLanes[l] = voice->fractalLanes[j];
            moving[l] = voice->oscillatorControlsMove ? -1 : 0;
            pdIn[l] = voice->pdOn ? voice->bus + voice->pdSource[j] : &kNoSignal;
            volumeIn[l] = voice->volumeOn ? voice->bus + voice->volumeSource[j] : &kNoSignal;
            fractalIn[l] = voice->fractalModOn ? voice->bus + voice->fractalSource[j] : &kNoSignal;
            // Bus cell 0 ("none") holds for the call: no step writes it.
            if (!voice->pdOn || voice->pdSource[j] == 0) pdHeld |= 1 << l;
            if (!voice->volumeOn || voice->volumeSource[j] == 0) volumeHeld |= 1 << l;
            if (!voice->fractalModOn || voice->fractalSource[j] == 0) fractalHeld |= 1 << l;
        }
        controlsMove = controlsMove || voice->oscillatorControlsMove;
        voice->oscillatorsPaired = voice->modPaired = true;
    }

    // The inputs' sparse reads, once every lane is taken.
    VELORIN_STEP_INLINE void settle() {
        sparse(pdIn, pdHeld, pdSparse);
        sparse(volumeIn, volumeHeld, volumeSparse);
        sparse(fractalIn, fractalHeld, fractalSparse);
    }
    VELORIN_STEP_INLINE static void sparse(const float* const (&in)[kLanes], int32_t held, Sparse& to) {
        constexpr int32_t kAll = (1 << kLanes) - 1, kEven = kLanes == 4 ? 0x5 : 0x55;
        to.parity = held == kAll ? 2 : held == kEven ? 1 : held == (kAll & ~kEven) ? 0 : -1;
        if (to.parity < 0) return;
        for (int32_t l = 0; l < kLanes; ++l) {
            const bool holds = held >> l & 1;
            to.mask[l] = holds ? 0 : -1;
            int32_t bits = 0;
            if (holds) __builtin_memcpy(&bits, in[l], sizeof bits);
            to.rest[l] = bits;
            if (!holds) to.moving[l / 2] = in[l];
        }
    }
    // The lanes' values of an input at this step.
    VELORIN_STEP_INLINE static V readSparse(const float* const (&in)[kLanes], const Sparse& from) {
        V value;
        if (from.parity < 0) {
            for (int32_t l = 0; l < kLanes; ++l) value[l] = *in[l];
            return value;
        }
        if (from.parity == 2) return reinterpret_cast<V>(from.rest);
        const float* const* const p = from.moving;
        if constexpr (kLanes == 4) {
            value = V{*p[0], *p[0], *p[1], *p[1]};
        } else {
            const F4 half{*p[0], *p[1], *p[2], *p[3]};
            value = __builtin_shufflevector(half, half, 0, 0, 1, 1, 2, 2, 3, 3);
        }
        return reinterpret_cast<V>((reinterpret_cast<M>(value) & from.mask) | from.rest);
    }

    // minps, maxps, floor and exp2Lanes on the lanes (on eight lanes only
    // in the v3 build, which alone makes eight-lane ones).
    VELORIN_STEP_INLINE static V minOf(V a, V b) {
        if constexpr (kLanes == 4)
            return min(a, b);
        else
            return reinterpret_cast<V>(_mm256_min_ps(reinterpret_cast<__m256>(a), reinterpret_cast<__m256>(b)));
    }
    VELORIN_STEP_INLINE static V maxOf(V a, V b) {
        if constexpr (kLanes == 4)
            return max(a, b);
        else
            return reinterpret_cast<V>(_mm256_max_ps(reinterpret_cast<__m256>(a), reinterpret_cast<__m256>(b)));
    }
    VELORIN_STEP_INLINE static V fracOf(V x) {
        if constexpr (kLanes == 4) {
            return frac4(x);
        } else {
            const V f = x - reinterpret_cast<V>(_mm256_floor_ps(reinterpret_cast<__m256>(x)));
            return f < 1.0f ? f : V{};
        }
    }
    VELORIN_STEP_INLINE static V exp2Of(V x, float lo, float hi) {
        if constexpr (kLanes == 4) {
            return exp2Lanes(x, lo, hi);
        } else {
            // exp2Lanes' operations on eight lanes (the sum of the bits
            // stays positive: signed lanes give the same bits).
            x = x > lo ? x : V{} + lo;
            x = x < hi ? x : V{} + hi;
            const V t = (x - 0.5f) + 12582912.0f;
            const M n = (reinterpret_cast<M>(t) & 0x7FFFFF) - 0x400000;
            const V f = x - __builtin_convertvector(n, V);
            const V p = ((0.079440236f * f + 0.22449434f) * f + 0.69606566f) * f + 1.0f;
            return reinterpret_cast<V>(reinterpret_cast<M>(p) + (n << 23));
        }
    }

    // The step after the phases phi: the place x in the wave's half, and,
    // where the amount moves, the break points (advanced first, as front()
    // does), and the level.
    VELORIN_STEP_INLINE void shape(V phi, V& x, V& W, V& b0, V& b1, V& b3, V& e, V& level) {
        if (controlsMove) {
            pdDepth = moving ? pdDepth + pdDepthStep : pdDepth;
            fractalDepth = moving ? fractalDepth + fractalDepthStep : fractalDepth;
            volumeDepth = moving ? volumeDepth + volumeDepthStep : volumeDepth;
            volume = moving ? volume + volumeStep : volume;
            pdValue = moving ? pdValue + pdValueStep : pdValue;
            fractal = moving ? fractal + fractalStep : fractal;
        }
        const V zero{}, one = zero + 1.0f;
        V x2;
        if (fractalOn) {
            V in = zero;
            if (fractalModOn) {
                in = readSparse(fractalIn, fractalSparse) * fractalLanes;
            }
            const V r = fractal + in * fractalDepth;
            x2 = 2.0f * fracOf(phi * exp2Of(r, 0.0f, 24.0f));
        } else {
            x2 = 2.0f * phi;
        }
        const M upperHalf = x2 >= 1.0f;
        x = x2 - (upperHalf ? one : zero);
        if (pdMoves) {
            const V in = readSparse(pdIn, pdSparse);
            const V amount = maxOf(minOf(pdValue + in * pdDepth, one), zero);
            const V oneMinus = 1.0f - amount;
            W = 1.0f - c12 + oneMinus * oneMinus * c12;
            b0 = c0 * W;
            b1 = c1 * W + c2;
            b3 = c3 * W + c4;
            e = c6 * W + c7;
        }
        V volumeInput = zero;
        if (volumeOn) volumeInput = readSparse(volumeIn, volumeSparse);
        level = maxOf(volumeInput * volumeDepth + volume, zero);
    }
};

// Oscillators 1 and 2 of two voices that something modulates per step
// (oscillatorsModPairable, one key), as OscPair runs those of two that
// nothing modulates: each voice moves its own controls and phases
// (advanceOscillators), and each lane works out the rest as its voice's
// own step does, so each voice renders the same bits. It steps between the
// voices' advanceOscillators() and frontRest(), where their own step would
// run the oscillators.
struct ModPair : OscPair {
    ModLanes<F4> lanes;

    VELORIN_STEP_INLINE ModPair(VoiceSteps* first, VoiceSteps* second) : OscPair(first, second) {
        lanes.controlsMove = false;
        lanes.take(first, 0);
        lanes.take(second, 2);
        lanes.settle();
    }

    VELORIN_STEP_INLINE void step() {
        F4 x, Wv = W, b0v = b0, b1v = b1, b3v = b3, ev = e, level;
        // With phase modulation its shift comes first, as in the voice's
        // own step (pm * pmScale + accumulator + phaseOffset).
        F4 phase = pairOf(v0->accumulator, v1->accumulator);
        if (lanes.pmOn) phase = pairOf(v0->pmPhase, v1->pmPhase) + phase;
        const F4 phi = frac4(phase + phaseOffset);
        lanes.shape(phi, x, Wv, b0v, b1v, b3v, ev, level);
        render(phi, x, Wv, b0v, b1v, b3v, ev, level);
    }
};

#if VELORIN_KERNEL_V3
// --- the ladder on eight lanes (x86-64-v3) ------------------------------------------------

// Two four-lane chains of a group as the halves of one eight-lane vector:
// Velorin_OscFilter::step, operation for operation, on 256-bit registers
// (each lane gives the bits of the four-lane step), so the chain of
// dependent saturations runs once for eight voices in half the
// instructions.
using F8 = float __attribute__((vector_size(32)));
using I8 = int32_t __attribute__((vector_size(32)));
using U8 = uint32_t __attribute__((vector_size(32)));

VELORIN_STEP_INLINE F8 join8(F4 low, F4 high) { return reinterpret_cast<F8>(_mm256_set_m128(m(high), m(low))); }
VELORIN_STEP_INLINE F4 low4(F8 v) { return f4(_mm256_castps256_ps128(reinterpret_cast<__m256>(v))); }
VELORIN_STEP_INLINE F4 high4(F8 v) { return f4(_mm256_extractf128_ps(reinterpret_cast<__m256>(v), 1)); }
VELORIN_STEP_INLINE bool sameBits(F8 a, F8 b) {
    const __m256i d = reinterpret_cast<__m256i>(reinterpret_cast<I8>(a) ^ reinterpret_cast<I8>(b));
    return _mm256_testz_si256(d, d);
}
VELORIN_STEP_INLINE F8 min8(F8 a, F8 b) {
    return reinterpret_cast<F8>(_mm256_min_ps(reinterpret_cast<__m256>(a), reinterpret_cast<__m256>(b)));
}
VELORIN_STEP_INLINE F8 max8(F8 a, F8 b) {
    return reinterpret_cast<F8>(_mm256_max_ps(reinterpret_cast<__m256>(a), reinterpret_cast<__m256>(b)));
}
// The sign bit and the magnitude are masked with -0.0f as a float constant
// (the same bits as the integer masks): an integer splat is rebuilt from an
// immediate at every saturation of the chain, three instructions each.
VELORIN_STEP_INLINE F8 saturate8(F8 v, F8 limit) {
    const __m256 sign = _mm256_set1_ps(-0.0f), vm = reinterpret_cast<__m256>(v);
    const I8 inside = reinterpret_cast<F8>(_mm256_andnot_ps(sign, vm)) <= 64.0f;
    const F8 v2 = v * v;
    const F8 sh = v * (1.0f + v2 * (0.16489087f + 0.00985468f * v2));
    const F8 r = reinterpret_cast<F8>(_mm256_rsqrt_ps(reinterpret_cast<__m256>(1.0f + sh * sh)));
    const F8 signed_ = reinterpret_cast<F8>(_mm256_or_ps(_mm256_and_ps(vm, sign), reinterpret_cast<__m256>(limit)));
    return inside ? sh * r : signed_;
}

// Where eight notes fall on a filter curve: each lane's segment and the
// fraction into it.
struct CurvePlace8 {
    I8 j;
    F8 t;
};
VELORIN_STEP_INLINE CurvePlace8 curvePlace8(F8 note) {
    const F8 c = note > 0.0f ? min8(note, F8{} + 150.0f) : F8{};
    const F8 h = c / 6.0f;
    I8 j = __builtin_convertvector(h, I8);
    j = j < Velorin_OscFilter::kCurvePoints - 1 ? j : I8{} + (Velorin_OscFilter::kCurvePoints - 1);
    return {j, h - __builtin_convertvector(j, F8)};
}
// A segment's cubic at t, held to the coefficient's range.
VELORIN_STEP_INLINE F8 curveValue8(F8 a, F8 b, F8 cc, F8 d, F8 t) {
    return max8(min8(((a * t - b) * t + cc) * t + d, F8{} + Velorin_OscFilter::kMaxCoefficient), F8{});
}

// curveOfLanes with one curve on eight lanes.
VELORIN_STEP_INLINE F8 curveOf8(const Velorin_OscFilter::Segment* curve, F8 note) {
    const auto [j, t] = curvePlace8(note);
    const float* const base = &curve[0].a;
    const __m256i at = reinterpret_cast<__m256i>(j * 4);
    const F8 a = reinterpret_cast<F8>(_mm256_i32gather_ps(base, at, 4));
    const F8 b = reinterpret_cast<F8>(_mm256_i32gather_ps(base + 1, at, 4));
    const F8 cc = reinterpret_cast<F8>(_mm256_i32gather_ps(base + 2, at, 4));
    const F8 d = reinterpret_cast<F8>(_mm256_i32gather_ps(base + 3, at, 4));
    return curveValue8(a, b, cc, d, t);
}

// curveOf8 with each lane's segment read whole (one 16-byte load per lane)
// and the eight segments transposed into their a, b, c and d vectors, in
// place of four gathers of eight floats (slow on some processors): the same
// values, the same operations on them.
VELORIN_STEP_INLINE F8 curveOf8Loaded(const Velorin_OscFilter::Segment* curve, F8 note) {
    const auto [j, t] = curvePlace8(note);
    static_assert(sizeof(Velorin_OscFilter::Segment) == 4 * sizeof(float));
    // The segments' byte offsets, unsigned (j is never below 0): shifted
    // once for the eight, and each lane then an offset as it is, with no
    // widening or scaling of its own.
    const U8 at = reinterpret_cast<U8>(j) << 4;
    const char* const bytes = reinterpret_cast<const char*>(curve);
    auto segment = [bytes](uint32_t offset) VELORIN_STEP_LAMBDA {
        return _mm_loadu_ps(reinterpret_cast<const float*>(bytes + offset));
    };
    // Row l: lanes l and l + 4 (a b c d of each).
    const __m256 r0 = _mm256_insertf128_ps(_mm256_castps128_ps256(segment(at[0])), segment(at[4]), 1);
    const __m256 r1 = _mm256_insertf128_ps(_mm256_castps128_ps256(segment(at[1])), segment(at[5]), 1);
    const __m256 r2 = _mm256_insertf128_ps(_mm256_castps128_ps256(segment(at[2])), segment(at[6]), 1);
    const __m256 r3 = _mm256_insertf128_ps(_mm256_castps128_ps256(segment(at[3])), segment(at[7]), 1);
    const __m256 ab01 = _mm256_unpacklo_ps(r0, r1), ab23 = _mm256_unpacklo_ps(r2, r3);
    const __m256 cd01 = _mm256_unpackhi_ps(r0, r1), cd23 = _mm256_unpackhi_ps(r2, r3);
    const F8 a = reinterpret_cast<F8>(_mm256_shuffle_ps(ab01, ab23, 0x44));
    const F8 b = reinterpret_cast<F8>(_mm256_shuffle_ps(ab01, ab23, 0xEE));
    const F8 cc = reinterpret_cast<F8>(_mm256_shuffle_ps(cd01, cd23, 0x44));
    const F8 d = reinterpret_cast<F8>(_mm256_shuffle_ps(cd01, cd23, 0xEE));
    return curveValue8(a, b, cc, d, t);
}

// curveOfLanes with one curve on four lanes, each lane's segment read whole
// and the four transposed into their a, b, c and d vectors (as
// curveOf8Loaded) in place of four gathers: the same values, the same
// operations on them.
VELORIN_STEP_INLINE F4 curveOf4Loaded(const Velorin_OscFilter::Segment* curve, F4 note) {
    const auto [j, t] = curvePlace4(note);
    // (Byte offsets as curveOf8Loaded takes them.)
    const U4 at = reinterpret_cast<U4>(j) << 4;
    const char* const bytes = reinterpret_cast<const char*>(curve);
    auto segment = [bytes](uint32_t offset) VELORIN_STEP_LAMBDA {
        return _mm_loadu_ps(reinterpret_cast<const float*>(bytes + offset));
    };
    __m128 a = segment(at[0]), b = segment(at[1]), cc = segment(at[2]), d = segment(at[3]);
    _MM_TRANSPOSE4_PS(a, b, cc, d);
    return curveValue4(f4(a), f4(b), f4(cc), f4(d), t);
}

struct Outputs8 {
    F8 lp, hp, bp, lp6, lp12, lp18;
};


// Oscillators 1 and 2 of four pairable voices in the eight lanes of one
// vector (voice i in lanes 2i, 2i + 1), as OscPair does for two: the same
// operations lane by lane, so each voice renders the same bits. The phases
// of the eight lanes are kept here (each voice advances its own as well).
// Two voices that read oscillators 3 or 4 too share one the same way, all
// four oscillators of voice i in lanes 4i to 4i + 3 (`fourLanes`).
struct OscQuad {
    VoiceSteps* voice[4] = {};
    bool fourLanes = false;
    F8 accumulator, d, phaseOffset, w0, w1, w2, c5, c8, c9, c10, W, b0, b1, b3, e, volumeDepth, volume;
    // The level of step(), whose voices' volumes hold for the call: worked
    // out once with the operations of a step (no volume input reaches it).
    F8 heldLevel;
    const float* table[8];
    int32_t laneMask = 0;
    // Where every lane reads one table (the cosine, or one tap map), its
    // reads are two masked gathers; lanes nobody reads give 0 as they do
    // lane by lane.
    bool oneTable = true;
    I8 readLanes{};
    // Each lane's table, lanes nobody reads a read lane's (every index is
    // within a table and its guard points); set where some lane is read.
    const float* anyTable[8] = {};
    bool tablesSet = false;
    // The last step's scaled outputs (voice i's oscillators 1, 2 in lanes
    // 2i, 2i + 1).
    F8 scaled{};

    VELORIN_STEP_INLINE F8 joined(F4 VoiceSteps::*member) const {
        return join8(OscPair::pairOf(voice[0]->*member, voice[1]->*member),
                     OscPair::pairOf(voice[2]->*member, voice[3]->*member));
    }

    VELORIN_STEP_INLINE explicit OscQuad(VoiceSteps* const* voices) {
        for (int32_t i = 0; i < 4; ++i) voice[i] = voices[i];
        accumulator = joined(&VoiceSteps::accumulator);
        d = joined(&VoiceSteps::d);
        phaseOffset = joined(&VoiceSteps::phaseOffset);
        w0 = joined(&VoiceSteps::w0);
        w1 = joined(&VoiceSteps::w1);
        w2 = joined(&VoiceSteps::w2);
        W = joined(&VoiceSteps::staticW);
        b0 = joined(&VoiceSteps::staticB0);
        b1 = joined(&VoiceSteps::staticB1);
        b3 = joined(&VoiceSteps::staticB3);
        e = joined(&VoiceSteps::staticE);
        F4 lo[6], hi[6];
        const int32_t waves[4] = {5, 8, 9, 10};
        for (int32_t j = 0; j < 4; ++j) {
            lo[j] = OscPair::pairOf(voice[0]->waveA[waves[j]], voice[1]->waveA[waves[j]]);
            hi[j] = OscPair::pairOf(voice[2]->waveA[waves[j]], voice[3]->waveA[waves[j]]);
        }
        lo[4] = OscPair::pairOf(voice[0]->volumeDepth.value, voice[1]->volumeDepth.value);
        hi[4] = OscPair::pairOf(voice[2]->volumeDepth.value, voice[3]->volumeDepth.value);
        lo[5] = OscPair::pairOf(voice[0]->volume.value, voice[1]->volume.value);
        hi[5] = OscPair::pairOf(voice[2]->volume.value, voice[3]->volume.value);
        c5 = join8(lo[0], hi[0]), c8 = join8(lo[1], hi[1]), c9 = join8(lo[2], hi[2]), c10 = join8(lo[3], hi[3]);
        volumeDepth = join8(lo[4], hi[4]), volume = join8(lo[5], hi[5]);
        heldLevel = max8(F8{} * volumeDepth + volume, F8{});
        for (int32_t i = 0; i < 4; ++i) {
            table[2 * i] = voice[i]->table0;
            table[2 * i + 1] = voice[i]->table1;
            laneMask |= voice[i]->laneMask << 2 * i;
            voice[i]->oscillatorsPaired = true;
        }
        tablesRead();
    }

    // Oscillators 1 to 4 of two voices (oscillatorsFourPairable).
    VELORIN_STEP_INLINE OscQuad(VoiceSteps* first, VoiceSteps* second) : fourLanes(true) {
        voice[0] = first, voice[1] = second;
        auto both = [&](F4 VoiceSteps::*member) VELORIN_STEP_LAMBDA { return join8(first->*member, second->*member); };
        accumulator = both(&VoiceSteps::accumulator);
        d = both(&VoiceSteps::d);
        phaseOffset = both(&VoiceSteps::phaseOffset);
        w0 = both(&VoiceSteps::w0);
        w1 = both(&VoiceSteps::w1);
        w2 = both(&VoiceSteps::w2);
        W = both(&VoiceSteps::staticW);
        b0 = both(&VoiceSteps::staticB0);
        b1 = both(&VoiceSteps::staticB1);
        b3 = both(&VoiceSteps::staticB3);
        e = both(&VoiceSteps::staticE);
        c5 = join8(first->waveA[5], second->waveA[5]);
        c8 = join8(first->waveA[8], second->waveA[8]);
        c9 = join8(first->waveA[9], second->waveA[9]);
        c10 = join8(first->waveA[10], second->waveA[10]);
        volumeDepth = join8(first->volumeDepth.value, second->volumeDepth.value);
        volume = join8(first->volume.value, second->volume.value);
        heldLevel = max8(F8{} * volumeDepth + volume, F8{});
        for (int32_t i = 0; i < 2; ++i) {
            const VoiceSteps* const u = voice[i];
            table[4 * i] = u->table0, table[4 * i + 1] = u->table1;
            table[4 * i + 2] = u->table2, table[4 * i + 3] = u->table3;
            laneMask |= u->laneMask << 4 * i;
            voice[i]->oscillatorsPaired = true;
        }
        tablesRead();
    }

    VELORIN_STEP_INLINE void tablesRead() {
        int32_t first = -1;
        for (int32_t l = 0; l < 8; ++l) {
            readLanes[l] = laneMask & 1 << l ? -1 : 0;
            oneTable = oneTable && table[l] == table[0];
            if (first < 0 && (laneMask & 1 << l)) first = l;
        }
        tablesSet = first >= 0;
        for (int32_t l = 0; l < 8; ++l) anyTable[l] = tablesSet && !(laneMask & 1 << l) ? table[first] : table[l];
    }

    VELORIN_STEP_INLINE static F8 frac8(F8 x) {
        const F8 f = x - reinterpret_cast<F8>(_mm256_floor_ps(reinterpret_cast<__m256>(x)));
        return f < 1.0f ? f : F8{};
    }

    // The last step's raw outputs (lanes as `scaled`).
    F8 raw{};

    // Oscillators 1 and 2 of the voices' buses (raw and scaled outputs).
    VELORIN_STEP_INLINE void storeOutputs() const {
        if (fourLanes) {
            storeu(voice[0]->bus + 4, low4(raw)), storeu(voice[1]->bus + 4, high4(raw));
            storeu(voice[0]->bus + 8, low4(scaled)), storeu(voice[1]->bus + 8, high4(scaled));
            return;
        }
        const __m128 rawLo = m(low4(raw)), rawHi = m(high4(raw));
        const __m128 scaledLo = m(low4(scaled)), scaledHi = m(high4(scaled));
        _mm_storel_pi(reinterpret_cast<__m64*>(voice[0]->bus + 4), rawLo);
        _mm_storeh_pi(reinterpret_cast<__m64*>(voice[1]->bus + 4), rawLo);
        _mm_storel_pi(reinterpret_cast<__m64*>(voice[2]->bus + 4), rawHi);
        _mm_storeh_pi(reinterpret_cast<__m64*>(voice[3]->bus + 4), rawHi);
        _mm_storel_pi(reinterpret_cast<__m64*>(voice[0]->bus + 8), scaledLo);
        _mm_storeh_pi(reinterpret_cast<__m64*>(voice[1]->bus + 8), scaledLo);
        _mm_storel_pi(reinterpret_cast<__m64*>(voice[2]->bus + 8), scaledHi);
        _mm_storeh_pi(reinterpret_cast<__m64*>(voice[3]->bus + 8), scaledHi);
    }

    // Step s of the four voices' oscillators, before their own front(s).
    // Without kStore the outputs stay in `raw` and `scaled`, for a group
    // whose voices read them from there (storeOutputs() at the end).
    template <bool kStore = true>
    VELORIN_STEP_INLINE void step() {
        F8 phi, x;
        phases(phi, x);
        render<kStore>(phi, x, W, b0, b1, b3, e, heldLevel);
    }

    // The step's phases and their places in the wave's halves.
    VELORIN_STEP_INLINE void phases(F8& phi, F8& x) {
        const F8 one = F8{} + 1.0f, zero = F8{};
        accumulator = frac8(accumulator + d);
        phi = frac8(accumulator + phaseOffset);
        const F8 x2 = 2.0f * phi;
        const I8 upperHalf = x2 >= 1.0f;
        x = x2 - (upperHalf ? one : zero);
    }

    // The rest of the step at the PD break points and the level.
    template <bool kStore>
    VELORIN_STEP_INLINE void render(F8 phi, F8 x, F8 W, F8 b0, F8 b1, F8 b3, F8 e, F8 level) {
        const F8 one = F8{} + 1.0f, zero = F8{};
        F8 psi = x < b3 ? (x - b1) / e + 0.5f : zero;
        psi = x < b1 ? F8{} + 0.5f : psi;
        psi = x < b0 ? c5 * x / W : psi;
        psi = frac8(psi);
        const F8 position = psi * 2048.0f;
        const I8 index = __builtin_convertvector(position, I8);  // (within 0..2047, as the voice's step)
        const F8 fraction = position - __builtin_convertvector(index, F8);
        const U8 at = reinterpret_cast<U8>(index);
        F8 a, b;
        if (oneTable) {
            // Each lane's two neighbours in one 8-byte load (every index is
            // within the table and its guard points, read or not), split
            // into a and b; lanes nobody reads are cleared. The values the
            // two masked gathers read, without them (slow on some
            // processors).
            const float* const t0 = table[0];
            auto two = [t0](uint32_t i) VELORIN_STEP_LAMBDA {
                return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(t0 + i)));
            };
            auto four = [t0, &two](uint32_t first, uint32_t second) VELORIN_STEP_LAMBDA {
                return _mm_loadh_pi(two(first), reinterpret_cast<const __m64*>(t0 + second));
            };
            // Lanes 0, 1 | 4, 5 and 2, 3 | 6, 7, each as a b a b.
            const __m256 low =
                _mm256_insertf128_ps(_mm256_castps128_ps256(four(at[0], at[1])), four(at[4], at[5]), 1);
            const __m256 high =
                _mm256_insertf128_ps(_mm256_castps128_ps256(four(at[2], at[3])), four(at[6], at[7]), 1);
            const __m256 read = reinterpret_cast<__m256>(readLanes);
            a = reinterpret_cast<F8>(_mm256_and_ps(_mm256_shuffle_ps(low, high, 0x88), read));
            b = reinterpret_cast<F8>(_mm256_and_ps(_mm256_shuffle_ps(low, high, 0xDD), read));
        } else if (tablesSet) {
            // The same from each lane's own table.
            const float* const* const tables = anyTable;
            auto two = [tables, &at](int32_t l) VELORIN_STEP_LAMBDA {
                return _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(tables[l] + at[l])));
            };
            auto four = [tables, &at, &two](int32_t first, int32_t second) VELORIN_STEP_LAMBDA {
                return _mm_loadh_pi(two(first), reinterpret_cast<const __m64*>(tables[second] + at[second]));
            };
            const __m256 low = _mm256_insertf128_ps(_mm256_castps128_ps256(four(0, 1)), four(4, 5), 1);
            const __m256 high = _mm256_insertf128_ps(_mm256_castps128_ps256(four(2, 3)), four(6, 7), 1);
            const __m256 read = reinterpret_cast<__m256>(readLanes);
            a = reinterpret_cast<F8>(_mm256_and_ps(_mm256_shuffle_ps(low, high, 0x88), read));
            b = reinterpret_cast<F8>(_mm256_and_ps(_mm256_shuffle_ps(low, high, 0xDD), read));
        } else {
            // The table reads lane by lane into the two halves.
            F4 aLo{}, bLo{}, aHi{}, bHi{};
            for (int32_t l = 0; l < 4; ++l) {
                if (laneMask & 1 << l) aLo[l] = table[l][at[l]], bLo[l] = table[l][at[l] + 1];
                if (laneMask & 16 << l) aHi[l] = table[l + 4][at[l + 4]], bHi[l] = table[l + 4][at[l + 4] + 1];
            }
            a = join8(aLo, aHi), b = join8(bLo, bHi);
        }
        const F8 t = a + (b - a) * fraction;
        const I8 absMask = I8{} + 0x7FFFFFFF;
        const F8 wf = min8(reinterpret_cast<F8>(reinterpret_cast<I8>(1.0f - phi * w1) & absMask) * w2 + w0, one);
        const F8 wh = min8(reinterpret_cast<F8>(reinterpret_cast<I8>(1.0f - c8 * x) & absMask) * c10 + c9, one);
        raw = wf * wh * (t + 1.0f) - 1.0f;
        scaled = level * raw;
        if constexpr (kStore) storeOutputs();
    }
};

// Oscillators 1 and 2 of four voices as ModPair runs two (OscQuad's
// operations lane by lane, the phases its voices' own); or all four
// oscillators of two voices that read oscillator 3 or 4 too
// (oscillatorsModFourPairable: voice i in lanes 4i to 4i + 3, `fourLanes`).
struct ModQuad : OscQuad {
    ModLanes<F8> lanes;

    VELORIN_STEP_INLINE explicit ModQuad(VoiceSteps* const* voices) : OscQuad(voices) {
        lanes.controlsMove = false;
        for (int32_t i = 0; i < 4; ++i) lanes.take(voices[i], 2 * i);
        lanes.settle();
    }

    VELORIN_STEP_INLINE ModQuad(VoiceSteps* first, VoiceSteps* second) : OscQuad(first, second) {
        lanes.controlsMove = false;
        lanes.take(first, 0, 4);
        lanes.take(second, 4, 4);
        lanes.settle();
    }

    // The voices' values of `member` in their lanes (kFourLanes: the
    // quad's `fourLanes`, which its list in the group says).
    template <bool kFourLanes>
    VELORIN_STEP_INLINE F8 lanesOf(F4 VoiceSteps::*member) const {
        if constexpr (kFourLanes)
            return join8(voice[0]->*member, voice[1]->*member);
        else
            return joined(member);
    }

    template <bool kFourLanes = false>
    VELORIN_STEP_INLINE void step() {
        F8 phase = lanesOf<kFourLanes>(&VoiceSteps::accumulator);
        if (lanes.pmOn) phase = lanesOf<kFourLanes>(&VoiceSteps::pmPhase) + phase;
        stepAt(phase);
    }
    // The step from the phases its voices' advanceOscillators() left (their
    // phase modulation's shift added where it is on).
    VELORIN_STEP_INLINE void stepAt(F8 phase) {
        F8 x, Wv = W, b0v = b0, b1v = b1, b3v = b3, ev = e, level;
        const F8 phi = frac8(phase + phaseOffset);
        lanes.shape(phi, x, Wv, b0v, b1v, b3v, ev, level);
        render<true>(phi, x, Wv, b0v, b1v, b3v, ev, level);
    }
};

// The advanceOscillators() of the four voices of a group of four whose
// oscillators step in ModQuads (one of two lanes a voice, or two of four),
// eight lanes a vector: `voice[h]` are the voices in the halves of the
// vectors of half h, so that the quads take their lanes as they are (two
// four-lane quads: half h is quad h's) or after one shuffle (one two-lane
// quad: voices h and h + 2, whose first two lanes the shuffle lays out as
// the quad reads them, voice i's in lanes 2i, 2i + 1). Each lane runs the
// operations its voice's advanceOscillators() runs, in their order, so each
// voice keeps its bits; the phases and the phase modulation's input stay
// here for the call (back in the voices at its end), where the voices'
// records would load and store them each step.
struct PhaseLanes {
    VoiceSteps* voice[2][2] = {};
    ModQuad* quad[2] = {};
    bool fourLanes = false;
    bool pmOn = false, fmOn = false;
    F8 accumulator[2], d[2], pmIn[2], pmDepth[2], pmScale[2], relativeFm[2], linearFm[2], fmDepth[2];
    F8 pmPhase[2]{};
    // The frequency modulation's shift and its factor 2^shift: a shift that
    // keeps its bits from the step before (an input that holds, as a
    // sequencer's or a quantiser's output does between its steps) keeps
    // its factor.
    F8 heldShift[2]{}, heldFactor[2]{};

    // True when the group's quads hold its four voices in their order (one
    // of two lanes a voice) or two voices each (four lanes a voice), and no
    // voice's oscillator controls move.
    // Groups of other sizes never take this form. They compile the call all
    // the same: it sits in a lambda of the group's own template, where some
    // compilers check it before the size discards it.
    template <int32_t N>
        requires(N != 4)
    VELORIN_STEP_INLINE static bool fits(VoiceSteps* const (&)[N], ModQuad* const*, int32_t, int32_t) {
        return false;
    }
    VELORIN_STEP_INLINE static bool fits(VoiceSteps* const (&v)[4], ModQuad* const* quads, int32_t quadCount,
                                         int32_t fourQuadCount) {
        if (quadCount == 1 && fourQuadCount == 0) {
            if (quads[0]->fourLanes) return false;
            for (int32_t i = 0; i < 4; ++i)
                if (quads[0]->voice[i] != v[i]) return false;
        } else if (quadCount != 0 || fourQuadCount != 2) {
            return false;
        }
        for (int32_t i = 0; i < 4; ++i)
            if (v[i]->oscillatorControlsMove || v[i]->pmOn != v[0]->pmOn || v[i]->fmOn != v[0]->fmOn) return false;
        return true;
    }

    VELORIN_STEP_INLINE PhaseLanes(VoiceSteps* const (&v)[4], ModQuad* const* quads, ModQuad* const* fourQuads,
                                   int32_t fourQuadCount) {
        fourLanes = fourQuadCount == 2;
        pmOn = v[0]->pmOn, fmOn = v[0]->fmOn;
        for (int32_t h = 0; h < 2; ++h) {
            if (fourLanes) {
                quad[h] = fourQuads[h];
                voice[h][0] = quad[h]->voice[0], voice[h][1] = quad[h]->voice[1];
            } else {
                quad[h] = quads[0];
                voice[h][0] = v[h], voice[h][1] = v[h + 2];
            }
            const VoiceSteps& a = *voice[h][0];
            const VoiceSteps& b = *voice[h][1];
            accumulator[h] = join8(a.accumulator, b.accumulator), d[h] = join8(a.d, b.d);
            pmIn[h] = join8(a.pmIn, b.pmIn), pmScale[h] = join8(a.pmScale, b.pmScale);
            relativeFm[h] = join8(a.relativeFm, b.relativeFm), linearFm[h] = join8(a.linearFm, b.linearFm);
            pmDepth[h] = join8(a.pmDepth.value, b.pmDepth.value);
            fmDepth[h] = join8(a.fmDepth.value, b.fmDepth.value);
            heldFactor[h] = ModLanes<F8>::exp2Of(heldShift[h], -32.0f, 32.0f);
        }
    }

    // The voices' modulation inputs (VoiceSteps::readInput) in the lanes.
    VELORIN_STEP_INLINE F8 fmRead(int32_t h) const {
        const VoiceSteps& a = *voice[h][0];
        const VoiceSteps& b = *voice[h][1];
        return join8(readInput(a.bus, a.fmSource, a.fmRead), readInput(b.bus, b.fmSource, b.fmRead));
    }
    VELORIN_STEP_INLINE F8 pmRead(int32_t h) const {
        const VoiceSteps& a = *voice[h][0];
        const VoiceSteps& b = *voice[h][1];
        return join8(readInput(a.bus, a.pmSource, a.pmRead), readInput(b.bus, b.pmSource, b.pmRead));
    }

    // The four voices' advanceOscillators(), then their quads' steps.
    VELORIN_STEP_INLINE void step() {
#pragma GCC unroll 2
        for (int32_t h = 0; h < 2; ++h) {
            F8 increment = d[h];
            if (fmOn) {
                const F8 shift = fmRead(h) * fmDepth[h];
                if (!sameBits(shift, heldShift[h]))
                    heldShift[h] = shift, heldFactor[h] = ModLanes<F8>::exp2Of(shift, -32.0f, 32.0f);
                increment = d[h] * heldFactor[h];
            }
            if (pmOn) {
                const F8 pm = pmIn[h] * pmDepth[h];
                increment = increment * (1.0f + relativeFm[h] * pm);
                accumulator[h] = OscQuad::frac8(accumulator[h] + increment + linearFm[h] * pm);
                pmPhase[h] = pm * pmScale[h];
                pmIn[h] = pmRead(h);
            } else {
                accumulator[h] = OscQuad::frac8(accumulator[h] + increment);
            }
        }
        if (fourLanes) {
#pragma GCC unroll 2
            for (int32_t h = 0; h < 2; ++h) quad[h]->stepAt(pmOn ? pmPhase[h] + accumulator[h] : accumulator[h]);
            return;
        }
        const F8 phase = quadLanes(accumulator);
        quad[0]->stepAt(pmOn ? quadLanes(pmPhase) + phase : phase);
    }

    // The first two lanes of each voice of `of` as a two-lane quad takes them.
    VELORIN_STEP_INLINE static F8 quadLanes(const F8 (&of)[2]) {
        return reinterpret_cast<F8>(
            _mm256_shuffle_ps(reinterpret_cast<__m256>(of[0]), reinterpret_cast<__m256>(of[1]), 0x44));
    }

    // The end of the call: the phases and inputs back in the voices
    // (before their finish()).
    VELORIN_STEP_INLINE void finish() const {
        for (int32_t h = 0; h < 2; ++h)
            for (int32_t k = 0; k < 2; ++k) {
                VoiceSteps& u = *voice[h][k];
                u.accumulator = k == 0 ? low4(accumulator[h]) : high4(accumulator[h]);
                u.pmIn = k == 0 ? low4(pmIn[h]) : high4(pmIn[h]);
                u.pmPhase = k == 0 ? low4(pmPhase[h]) : high4(pmPhase[h]);
            }
    }
};

// PhaseLanes in groups of four, nothing in the others.
template <bool kOn, int32_t G>
struct PhaseLanesIf {
    VELORIN_STEP_INLINE PhaseLanesIf(VoiceSteps* const (&)[G], ModQuad* const*, ModQuad* const*, int32_t) {}
};
template <>
struct PhaseLanesIf<true, 4> : PhaseLanes {
    VELORIN_STEP_INLINE PhaseLanesIf(VoiceSteps* const (&v)[4], ModQuad* const* quads, ModQuad* const* fourQuads,
                                     int32_t fourQuadCount)
        : PhaseLanes(v, quads, fourQuads, fourQuadCount) {}
};

// The DC blockers and decimation of two voices (one oversampling): the
// blockers in the lanes of one vector (left and right of each voice), the
// decimation in one eight-lane vector. Each voice's stages are the halves of
// the pair's, run operation for operation as VoiceSteps::back and
// OX_Polyphase::DownStage run them, so each voice gets the same bits.
// step(s) runs in place of the two voices' back(s), where back(s) would;
// save() follows their finish().
struct DecimatorPair {
    VoiceSteps* v0;
    VoiceSteps* v1;
    F8 upperM[7], lowerM[7], c[6];
    F4 half0{}, half1{};
    // Lanes: voice 0's left and right, voice 1's left and right.
    F4 dcIn, dcOut, R, pending{};
    const float *l0, *l0B, *r0, *r0B, *l1, *l1B, *r1, *r1B;

    VELORIN_STEP_INLINE DecimatorPair(VoiceSteps* first, VoiceSteps* second)
        : v0(first),
          v1(second),
          dcIn{first->dcIn0, first->dcIn1, second->dcIn0, second->dcIn1},
          dcOut{first->dcOut0, first->dcOut1, second->dcOut0, second->dcOut1},
          R{first->R, first->R, second->R, second->R},
          l0(first->bus + first->out1),
          l0B(first->bus + first->out1B),
          r0(first->bus + first->out2),
          r0B(first->bus + first->out2B),
          l1(second->bus + second->out1),
          l1B(second->bus + second->out1B),
          r1(second->bus + second->out2),
          r1B(second->bus + second->out2B) {
        for (int32_t k = 0; k < 7; ++k) {
            lowerM[k] = join8(loadu(v0->V->downState[0][k]), loadu(v1->V->downState[0][k]));
            upperM[k] = join8(loadu(v0->V->downState[1][k]), loadu(v1->V->downState[1][k]));
        }
        for (int32_t k = 0; k < 6; ++k) {
            const float a = OX_Polyphase::kD12[0][k], b = OX_Polyphase::kD12[1][k];
            c[k] = F8{a, a, b, b, a, a, b, b};
        }
        v0->dcPaired = v1->dcPaired = true;
    }

    VELORIN_STEP_INLINE F8 run(F8 (&M)[7], F8 v) const {
        F8 y = v;
        F8 previous = M[0];
        M[0] = v;
#pragma GCC unroll 6
        for (int32_t k = 1; k <= 6; ++k) {
            const F8 mk = M[k];
            y = (y - mk) * c[k - 1] + previous;
            M[k] = y;
            previous = mk;
        }
        return y;
    }

    // Decimation: lanes 0, 1 (4, 5) of the result plus lanes 2, 3 (6, 7) of
    // the previous vector's last section: the two voices' left and right.
    VELORIN_STEP_INLINE F4 runDown(F8 (&M)[7], F8 v) const {
        const F8 lastB = M[6];
        const F8 y = run(M, v);
        return __builtin_shufflevector(y, y, 0, 1, 4, 5) + __builtin_shufflevector(lastB, lastB, 2, 3, 6, 7);
    }

    VELORIN_STEP_INLINE void step(int32_t s) { stepFrom(F4{*l0 + *l0B, *r0 + *r0B, *l1 + *l1B, *r1 + *r1B}, s); }

    // step(s) with the blockers' inputs given (the sums it would read).
    VELORIN_STEP_INLINE void stepFrom(F4 in, int32_t s) {
        const F4 y = in - dcIn + R * dcOut;
        dcIn = in;
        dcOut = y;
        if ((s & 1) == 0) {
            pending = y;
            return;
        }
        // Each voice's pending left and right, then this step's.
        const F8 input = __builtin_shufflevector(pending, y, 0, 1, 4, 5, 2, 3, 6, 7);
        const int32_t host = s >> v0->hostShift;
        if (v0->quadruple) {
            const F4 up = runDown(upperM, input);
            if ((s & 2) == 0) {
                half0 = up;
                return;
            }
            const F8 halves = join8(half0, up);
            const F4 down = runDown(lowerM, __builtin_shufflevector(halves, halves, 0, 1, 4, 5, 2, 3, 6, 7)) * 0.25f;
            v0->outL[host] = down[0];
            v0->outR[host] = down[1];
            v1->outL[host] = down[2];
            v1->outR[host] = down[3];
        } else {
            const F4 down = runDown(lowerM, input) * 0.5f;
            v0->outL[host] = down[0];
            v0->outR[host] = down[1];
            v1->outL[host] = down[2];
            v1->outR[host] = down[3];
        }
    }

    // The blockers and stages back into the voice records (after the
    // voices' finish()).
    VELORIN_STEP_INLINE void save() const {
        v0->V->dcIn[0] = dcIn[0], v0->V->dcIn[1] = dcIn[1], v1->V->dcIn[0] = dcIn[2], v1->V->dcIn[1] = dcIn[3];
        v0->V->dcOut[0] = dcOut[0], v0->V->dcOut[1] = dcOut[1], v1->V->dcOut[0] = dcOut[2],
        v1->V->dcOut[1] = dcOut[3];
        for (int32_t k = 0; k < 7; ++k) {
            storeu(v0->V->downState[0][k], low4(lowerM[k]));
            storeu(v1->V->downState[0][k], high4(lowerM[k]));
            storeu(v0->V->downState[1][k], low4(upperM[k]));
            storeu(v1->V->downState[1][k], high4(upperM[k]));
        }
    }
};

// Eight float lanes from the eight rows of a block: row r of `rows` becomes
// lane r of each result (result j holds element j of every row).
VELORIN_STEP_INLINE void transpose8(F8 (&rows)[8]) {
    __m256 r[8];
    for (int32_t i = 0; i < 8; ++i) r[i] = reinterpret_cast<__m256>(rows[i]);
    const __m256 t0 = _mm256_unpacklo_ps(r[0], r[1]), t1 = _mm256_unpackhi_ps(r[0], r[1]);
    const __m256 t2 = _mm256_unpacklo_ps(r[2], r[3]), t3 = _mm256_unpackhi_ps(r[2], r[3]);
    const __m256 t4 = _mm256_unpacklo_ps(r[4], r[5]), t5 = _mm256_unpackhi_ps(r[4], r[5]);
    const __m256 t6 = _mm256_unpacklo_ps(r[6], r[7]), t7 = _mm256_unpackhi_ps(r[6], r[7]);
    const __m256 u0 = _mm256_shuffle_ps(t0, t2, 0x44), u1 = _mm256_shuffle_ps(t0, t2, 0xEE);
    const __m256 u2 = _mm256_shuffle_ps(t1, t3, 0x44), u3 = _mm256_shuffle_ps(t1, t3, 0xEE);
    const __m256 u4 = _mm256_shuffle_ps(t4, t6, 0x44), u5 = _mm256_shuffle_ps(t4, t6, 0xEE);
    const __m256 u6 = _mm256_shuffle_ps(t5, t7, 0x44), u7 = _mm256_shuffle_ps(t5, t7, 0xEE);
    rows[0] = reinterpret_cast<F8>(_mm256_permute2f128_ps(u0, u4, 0x20));
    rows[1] = reinterpret_cast<F8>(_mm256_permute2f128_ps(u1, u5, 0x20));
    rows[2] = reinterpret_cast<F8>(_mm256_permute2f128_ps(u2, u6, 0x20));
    rows[3] = reinterpret_cast<F8>(_mm256_permute2f128_ps(u3, u7, 0x20));
    rows[4] = reinterpret_cast<F8>(_mm256_permute2f128_ps(u0, u4, 0x31));
    rows[5] = reinterpret_cast<F8>(_mm256_permute2f128_ps(u1, u5, 0x31));
    rows[6] = reinterpret_cast<F8>(_mm256_permute2f128_ps(u2, u6, 0x31));
    rows[7] = reinterpret_cast<F8>(_mm256_permute2f128_ps(u3, u7, 0x31));
}

// The DC blockers and decimation of the eight voices of one eight-lane
// ladder, lane l for its voice l: where DecimatorPair puts a voice's left
// and right, and the two paths of a stage, in the lanes of one vector, here
// each of the four (left path A, right A, left B, right B) is a chain of
// its own whose lanes are the voices. The filter's low-pass then feeds the
// blockers as it leaves the ladder, and each host sample leaves as one
// vector per channel, with no shuffles per step. Each lane runs the
// operations its voice's pair lane runs, in their order: the same bits.
struct LaneDecimator {
    // Which of a voice's two output terms per channel read the low-pass
    // (else "none", whose value is `none`).
    I8 firstL{}, secondL{}, firstR{}, secondR{};
    F8 none{}, R{}, dcInL{}, dcInR{}, dcOutL{}, dcOutR{}, pendingL{}, pendingR{}, halfL{}, halfR{};
    // Chains 0 to 3: left path A, right A, left B, right B. Set by
    // exchange() (the upper stage only where it runs) before any use.
    F8 lowerM[4][7], upperM[4][7];
    // A constructor of its own: GCC 12 without optimisation fails on the
    // implicit one of these vector members under the target switch.
    VELORIN_STEP_INLINE LaneDecimator() {}
    // The chunk's host samples, one vector per sample and channel.
    F8 outL[16], outR[16];

    // Set where every lane's left and right hold the same bits (their
    // blockers' inputs name the same signals and every state they keep is
    // equal, as in a patch that sends one signal to both): then the right
    // channel's chains would repeat the left's bit for bit, and only the
    // left's run.
    bool mono = false;

    // The chains of one stage: A on the frames of `a`, B on those of `b`;
    // path A's result plus path B's previous last section per channel (the
    // left's alone where kMono).
    template <bool kMono>
    VELORIN_STEP_INLINE static void runDown(F8 (&M)[4][7], F8 aL, F8 aR, F8 bL, F8 bR, F8& l, F8& r) {
        constexpr int32_t kChains = kMono ? 2 : 4;
        // Left A, left B, then right A, right B.
        constexpr int32_t kChain[4] = {0, 2, 1, 3};
        const F8 lastL = M[2][6], lastR = M[3][6];
        const F8 in[4] = {aL, bL, aR, bR};
        F8 y[4];
#pragma GCC unroll 4
        for (int32_t i = 0; i < kChains; ++i) {
            const int32_t c = kChain[i];
            const float* const coef = OX_Polyphase::kD12[c >> 1];
            F8 v = in[i];
            F8 previous = M[c][0];
            M[c][0] = v;
#pragma GCC unroll 6
            for (int32_t k = 1; k <= 6; ++k) {
                const F8 mk = M[c][k];
                v = (v - mk) * coef[k - 1] + previous;
                M[c][k] = v;
                previous = mk;
            }
            y[i] = v;
        }
        l = y[0] + lastL;
        if constexpr (!kMono) r = y[2] + lastR;
    }

    // Step s with the ladder's low-pass output `lp`.
    template <bool kMono>
    VELORIN_STEP_INLINE void step(F8 lp, int32_t s, bool quadruple) {
        const F8 inL = (firstL ? lp : none) + (secondL ? lp : none);
        const F8 yl = inL - dcInL + R * dcOutL;
        dcInL = inL, dcOutL = yl;
        F8 yr{};
        if constexpr (!kMono) {
            const F8 inR = (firstR ? lp : none) + (secondR ? lp : none);
            yr = inR - dcInR + R * dcOutR;
            dcInR = inR, dcOutR = yr;
        }
        if ((s & 1) == 0) {
            pendingL = yl, pendingR = yr;
            return;
        }
        F8 l, r{};
        if (quadruple) {
            runDown<kMono>(upperM, pendingL, pendingR, yl, yr, l, r);
            if ((s & 2) == 0) {
                halfL = l, halfR = r;
                return;
            }
            F8 lo, ro{};
            runDown<kMono>(lowerM, halfL, halfR, l, r, lo, ro);
            outL[s >> 2] = lo * 0.25f;
            if constexpr (!kMono) outR[s >> 2] = ro * 0.25f;
        } else {
            runDown<kMono>(lowerM, pendingL, pendingR, yl, yr, l, r);
            outL[s >> 1] = l * 0.5f;
            if constexpr (!kMono) outR[s >> 1] = r * 0.5f;
        }
    }

    VELORIN_STEP_INLINE static bool same(F8 a, F8 b) {
        const I8 differ = reinterpret_cast<I8>(a) ^ reinterpret_cast<I8>(b);
        return _mm256_testz_si256(reinterpret_cast<__m256i>(differ), reinterpret_cast<__m256i>(differ));
    }

    // Decides `mono` from the loaded state (the upper stage's only where
    // it runs).
    VELORIN_STEP_INLINE void checkMono(bool quadruple) {
        bool equal = same(reinterpret_cast<F8>(firstL), reinterpret_cast<F8>(firstR)) &&
                     same(reinterpret_cast<F8>(secondL), reinterpret_cast<F8>(secondR)) && same(dcInL, dcInR) &&
                     same(dcOutL, dcOutR);
        for (int32_t k = 0; k < 7; ++k) {
            equal = equal && same(lowerM[0][k], lowerM[1][k]) && same(lowerM[2][k], lowerM[3][k]);
            if (quadruple) equal = equal && same(upperM[0][k], upperM[1][k]) && same(upperM[2][k], upperM[3][k]);
        }
        mono = equal;
    }

    // The right channel as the left's where mono (after the call's steps).
    VELORIN_STEP_INLINE void rightFromLeft(bool quadruple) {
        if (!mono) return;
        dcInR = dcInL, dcOutR = dcOutL;
        for (int32_t k = 0; k < 7; ++k) {
            lowerM[1][k] = lowerM[0][k], lowerM[3][k] = lowerM[2][k];
            if (quadruple) upperM[1][k] = upperM[0][k], upperM[3][k] = upperM[2][k];
        }
    }

    // The chunk's host samples to the first `count` voices' outputs.
    VELORIN_STEP_INLINE void store(VoiceSteps* const* voices, int32_t count) {
        for (int32_t half = 0; half < 2; ++half) {
            F8 rows[8];
            for (int32_t h = 0; h < 8; ++h) rows[h] = outL[8 * half + h];
            transpose8(rows);
            for (int32_t l = 0; l < count; ++l) __builtin_memcpy(voices[l]->outL + 8 * half, &rows[l], sizeof(F8));
            if (!mono) {
                for (int32_t h = 0; h < 8; ++h) rows[h] = outR[8 * half + h];
                transpose8(rows);
            }
            for (int32_t l = 0; l < count; ++l) __builtin_memcpy(voices[l]->outR + 8 * half, &rows[l], sizeof(F8));
        }
    }

    // Stage state between the two layouts, section by section: `pairs`
    // holds four pair vectors (voices 2j, 2j + 1: chains 0 to 3 of each),
    // `chains` the four chains (voices in lanes).
    VELORIN_STEP_INLINE static void toChains(const F8 (&pairs)[4], F8 (&chains)[4]) {
        const __m256i spread = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
        __m256d q[4];
        for (int32_t j = 0; j < 4; ++j)
            q[j] = _mm256_castps_pd(_mm256_permutevar8x32_ps(reinterpret_cast<__m256>(pairs[j]), spread));
        // Chain c of voices 0-3 (4-7) in 64-bit halves: pairs 0, 1 (2, 3).
        const __m256 u0 = _mm256_castpd_ps(_mm256_unpacklo_pd(q[0], q[1]));
        const __m256 u1 = _mm256_castpd_ps(_mm256_unpacklo_pd(q[2], q[3]));
        const __m256 u2 = _mm256_castpd_ps(_mm256_unpackhi_pd(q[0], q[1]));
        const __m256 u3 = _mm256_castpd_ps(_mm256_unpackhi_pd(q[2], q[3]));
        chains[0] = reinterpret_cast<F8>(_mm256_permute2f128_ps(u0, u1, 0x20));
        chains[2] = reinterpret_cast<F8>(_mm256_permute2f128_ps(u0, u1, 0x31));
        chains[1] = reinterpret_cast<F8>(_mm256_permute2f128_ps(u2, u3, 0x20));
        chains[3] = reinterpret_cast<F8>(_mm256_permute2f128_ps(u2, u3, 0x31));
    }
    VELORIN_STEP_INLINE static void toPairs(const F8 (&chains)[4], F8 (&pairs)[4]) {
        const __m256 c0 = reinterpret_cast<__m256>(chains[0]), c1 = reinterpret_cast<__m256>(chains[1]);
        const __m256 c2 = reinterpret_cast<__m256>(chains[2]), c3 = reinterpret_cast<__m256>(chains[3]);
        const __m256d u0 = _mm256_castps_pd(_mm256_permute2f128_ps(c0, c2, 0x20));
        const __m256d u1 = _mm256_castps_pd(_mm256_permute2f128_ps(c0, c2, 0x31));
        const __m256d u2 = _mm256_castps_pd(_mm256_permute2f128_ps(c1, c3, 0x20));
        const __m256d u3 = _mm256_castps_pd(_mm256_permute2f128_ps(c1, c3, 0x31));
        const __m256d q[4] = {_mm256_unpacklo_pd(u0, u2), _mm256_unpackhi_pd(u0, u2), _mm256_unpacklo_pd(u1, u3),
                              _mm256_unpackhi_pd(u1, u3)};
        const __m256i gather = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
        for (int32_t j = 0; j < 4; ++j)
            pairs[j] = reinterpret_cast<F8>(_mm256_permutevar8x32_ps(_mm256_castpd_ps(q[j]), gather));
    }

    // The blockers' and stages' state of `count` (1 to 4) pairs' voices,
    // voice h of `pairs[j]` in lane 2j + h: taken from the pairs, or
    // (kToPairs) given back to them, whose save() then writes the voices'
    // records. The upper stage runs (and moves) only at 4x.
    template <bool kToPairs>
    VELORIN_STEP_INLINE void exchange(DecimatorPair* const* pairs, int32_t count, bool quadruple) {
        for (int32_t stage = 0; stage < (quadruple ? 2 : 1); ++stage) {
            F8(&M)[4][7] = stage == 0 ? lowerM : upperM;
            for (int32_t k = 0; k < 7; ++k) {
                F8 inPairs[4] = {}, inChains[4];
                if constexpr (kToPairs) {
                    for (int32_t c = 0; c < 4; ++c) inChains[c] = M[c][k];
                    toPairs(inChains, inPairs);
                    for (int32_t j = 0; j < count; ++j) (stage == 0 ? pairs[j]->lowerM : pairs[j]->upperM)[k] = inPairs[j];
                } else {
                    for (int32_t j = 0; j < count; ++j) inPairs[j] = (stage == 0 ? pairs[j]->lowerM : pairs[j]->upperM)[k];
                    toChains(inPairs, inChains);
                    for (int32_t c = 0; c < 4; ++c) M[c][k] = inChains[c];
                }
            }
        }
        for (int32_t j = 0; j < count; ++j) {
            DecimatorPair& d = *pairs[j];
            for (int32_t h = 0; h < 2; ++h) {
                const int32_t l = 2 * j + h;
                if constexpr (kToPairs) {
                    d.dcIn[2 * h] = dcInL[l], d.dcIn[2 * h + 1] = dcInR[l];
                    d.dcOut[2 * h] = dcOutL[l], d.dcOut[2 * h + 1] = dcOutR[l];
                } else {
                    dcInL[l] = d.dcIn[2 * h], dcInR[l] = d.dcIn[2 * h + 1];
                    dcOutL[l] = d.dcOut[2 * h], dcOutR[l] = d.dcOut[2 * h + 1];
                    R[l] = d.R[2 * h];
                }
            }
        }
    }
};
#endif

// The ladder's stages, this build's own copy: on four lanes with the
// block's saturation, on eight with the eight-lane one.
#include "product/Velorin_OscLadderStages.inc"

// The block's saturation on four lanes with its sign and magnitude masks
// as the float -0.0f (the same bits as the integer masks of
// Velorin_OscFilter::saturate, the same operations): an integer splat is
// rebuilt from an immediate at every saturation of the chain.
struct KernelFourLanes {
    VELORIN_STEP_INLINE static F4 saturate(F4 v, F4 limit) {
        const __m128 sign = _mm_set1_ps(-0.0f), vm = m(v);
        const I4 inside = f4(_mm_andnot_ps(sign, vm)) <= 64.0f;
        return inside ? Velorin_OscFilter::saturateInside(v) : f4(_mm_or_ps(_mm_and_ps(vm, sign), m(limit)));
    }
    VELORIN_STEP_INLINE static F4 clampFeedback(F4 k) { return Velorin_OscFilter::FourLanes::clampFeedback(k); }
};

template <typename V>
struct KernelLadder {
    using Type = LadderStages<V, KernelFourLanes>;
};
#if VELORIN_KERNEL_V3
struct EightLanes {
    VELORIN_STEP_INLINE static F8 saturate(F8 v, F8 limit) { return saturate8(v, limit); }
    VELORIN_STEP_INLINE static F8 clampFeedback(F8 k) {
        return max8(min8(k, F8{} + Velorin_OscFilter::kMaxFeedback), F8{});
    }
};
template <>
struct KernelLadder<F8> {
    using Type = LadderStages<F8, EightLanes>;
};
#endif
template <typename V>
using Ladder = typename KernelLadder<V>::Type;


#if VELORIN_KERNEL_V3
// The vector of a group's ladder: eight lanes where two chains run as one.
template <bool kWide>
struct WideLanes {
    using Type = F4;
};
template <>
struct WideLanes<true> {
    using Type = F8;
};
#endif

// --- a group's filter chains ---------------------------------------------------------

// The filter lanes of a group's voices as vectors of four (chains), and one
// step of their ladders, as both group forms run them: the lanes' inputs in
// x to n (g the cutoff notes where calibrated: they go through the voices'
// curves here, one gathered table where the curves are equal), on the v3
// build two chains as one eight-lane ladder whose state stays in `both`
// for the call, up to two such ladders stage by stage side by side so that
// each hides the other's wait on its saturations. Lanes without a voice
// stay at rest: no input, no coefficient, no feedback.
// The lanes are the group step's own arrays, passed in one by one.
template <int32_t kChains>
struct GroupChains {
    static constexpr bool kWide = kV3 && kChains >= 2;
    static constexpr int32_t kWides = (kChains + 1) / 2;
    // Four-lane vectors of the lanes, with the resting half of a last
    // eight-lane ladder.
    static constexpr int32_t kQuarters = kWide ? 2 * kWides : kChains;

    using Lanes = F4[kQuarters];
    using State = F4[kQuarters][6];
#if VELORIN_KERNEL_V3
    using WideState = F8[kWides][6];
#else
    using WideState = F4[1][6];  // (no eight-lane ladders on this build)
#endif

    // The state into the eight-lane ladders for the call, and back.
    VELORIN_STEP_INLINE static void joinState([[maybe_unused]] const State& state,
                                              [[maybe_unused]] WideState& both) {
#if VELORIN_KERNEL_V3
        if constexpr (kWide)
            for (int32_t w = 0; w < kWides; ++w)
                for (int32_t r = 0; r < 6; ++r) both[w][r] = join8(state[2 * w][r], state[2 * w + 1][r]);
#endif
    }
    VELORIN_STEP_INLINE static void splitState([[maybe_unused]] State& state,
                                               [[maybe_unused]] const WideState& both) {
#if VELORIN_KERNEL_V3
        if constexpr (kWide)
            for (int32_t w = 0; w < kWides; ++w)
                for (int32_t r = 0; r < 6; ++r)
                    state[2 * w][r] = low4(both[w][r]), state[2 * w + 1][r] = high4(both[w][r]);
#endif
    }

    // One step: each chain's outputs in o (only the low-pass where
    // `lowPassOnly`). Calibrated voices (a group's voices are all
    // calibrated or all not) work out their coefficients four at a time,
    // lane l of chain c from curves[c][l], or all from sharedCurve. At the
    // chunk's last step (`lastStep`) g is left holding the coefficients,
    // which the voices keep.
    VELORIN_STEP_INLINE static void step(State& state, [[maybe_unused]] WideState& both,
                                         const bool (&highPass)[kQuarters], const Lanes& x, const Lanes& a,
                                         const Lanes& m, Lanes& g, const Lanes& k, const Lanes& h, const Lanes& n,
                                         F4 limit, bool calibrated, const Velorin_OscFilter::Segment* sharedCurve,
                                         const Velorin_OscFilter::Segment* const (&curves)[kChains][4],
                                         [[maybe_unused]] bool lastStep, [[maybe_unused]] bool lowPassOnly,
                                         Velorin_OscFilter::Outputs (&o)[kQuarters]) {
#if VELORIN_KERNEL_V3
        F8 g8[kWides];
        if constexpr (kWide) {
            if (sharedCurve) {
#pragma GCC unroll 4
                for (int32_t w = 0; w < kWides; ++w) g8[w] = curveOf8(sharedCurve, join8(g[2 * w], g[2 * w + 1]));
            } else {
                if (calibrated)
                    for (int32_t c = 0; c < kChains; ++c) g[c] = curveOfLanes(curves[c], g[c]);
                for (int32_t w = 0; w < kWides; ++w) g8[w] = join8(g[2 * w], g[2 * w + 1]);
            }
        } else
#endif
        if (sharedCurve)
            for (int32_t c = 0; c < kChains; ++c) g[c] = curveOfLanes(sharedCurve, g[c]);
        else if (calibrated)
            for (int32_t c = 0; c < kChains; ++c) g[c] = curveOfLanes(curves[c], g[c]);
#if VELORIN_KERNEL_V3
        if constexpr (kWide) {
            Ladder<F8> l8[kWides];
#pragma GCC unroll 4
            for (int32_t w = 0; w < kWides; ++w) {
                const int32_t c = 2 * w;
                if (lastStep) g[c] = low4(g8[w]), g[c + 1] = high4(g8[w]);
                l8[w].first(both[w], join8(x[c], x[c + 1]), join8(a[c], a[c + 1]), join8(m[c], m[c + 1]), g8[w],
                            join8(k[c], k[c + 1]), join8(h[c], h[c + 1]), join8(n[c], n[c + 1]),
                            join8(limit, limit));
            }
#pragma GCC unroll 4
            for (auto& l : l8) l.second();
#pragma GCC unroll 4
            for (auto& l : l8) l.third();
#pragma GCC unroll 4
            for (auto& l : l8) l.fourth();
#pragma GCC unroll 4
            for (auto& l : l8) l.fifth();
#pragma GCC unroll 4
            for (int32_t w = 0; w < kWides; ++w) {
                const int32_t c = 2 * w;
                Outputs8 o8;
                l8[w].outputs(l8[w].last(both[w]), highPass[c] || highPass[c + 1], o8);
                if (lowPassOnly) {
                    o[c].lp = low4(o8.lp);
                    o[c + 1].lp = high4(o8.lp);
                } else {
                    o[c] = {low4(o8.lp), low4(o8.hp), low4(o8.bp), low4(o8.lp6), low4(o8.lp12), low4(o8.lp18)};
                    o[c + 1] = {high4(o8.lp), high4(o8.hp), high4(o8.bp), high4(o8.lp6), high4(o8.lp12),
                                high4(o8.lp18)};
                }
            }
        } else
#endif
        {
            // The chains one after the other in the program, so that the
            // processor has them all in flight at once.
            for (int32_t c = 0; c < kChains; ++c)
                Velorin_OscFilter::step(state[c], x[c], a[c], m[c], g[c], k[c], h[c], n[c], limit, highPass[c], o[c]);
        }
    }
};

// The filter outputs a group's voices read, in the order their own steps
// write them, each as the place of its value among the group step's
// outputs (bytes into the `Outputs` array of the step) and the bus cell it
// goes to: worked out once per call, so that a step copies each value with
// no test of its kind or lane. The same values reach the same cells in the
// same order as the voices' own writeFilterOutputs writes them.
template <int32_t G>
struct GroupOutputs {
    static constexpr int32_t kMax = G * 18;
    float* to[kMax];
    int32_t from[kMax];
    int32_t count = 0;
    // The fields of `Outputs` some voice reads, bit f for field f (lp 0,
    // hp 1, bp 2, lp6 3, lp12 4, lp18 5): a step may leave the others unset.
    int32_t fields = 0;

    // The field of output kind `kind` (lp, hp, bp, lp6, lp12, lp18; any
    // other kind reads lp18, as the voice's own step does).
    VELORIN_STEP_INLINE static int32_t fieldOf(int32_t kind) { return kind >= 0 && kind <= 4 ? kind : 5; }
    // The float of output kind `kind` in lane `lane` of chain `chain`.
    VELORIN_STEP_INLINE static int32_t place(int32_t chain, int32_t kind, int32_t lane) {
        constexpr int32_t kFields = int32_t(sizeof(Velorin_OscFilter::Outputs) / sizeof(F4));
        static_assert(kFields == 6 && sizeof(Velorin_OscFilter::Outputs) == 6 * sizeof(F4));
        return int32_t(sizeof(float)) * ((chain * kFields + fieldOf(kind)) * 4 + lane);
    }
    // Voice u, lanes laneOffset + its filter's lane of chain `chain`
    // (writeFilterOutputs).
    VELORIN_STEP_INLINE void addOne(const VoiceSteps& u, int32_t chain, int32_t laneOffset) {
        for (int32_t j = 0; j < u.filterOutCount; ++j) {
            to[count] = u.filterOut[j], from[count++] = place(chain, u.filterOutKind[j], u.filterOutLane[j] + laneOffset);
            fields |= 1 << fieldOf(u.filterOutKind[j]);
        }
    }
    // Voice u hearing two filters, the lower `low`, in lanes laneOffset and
    // laneOffset + 1 of chain `chain`.
    VELORIN_STEP_INLINE void addPair(const VoiceSteps& u, int32_t chain, int32_t laneOffset, int32_t low) {
        for (int32_t j = 0; j < u.filterOutCount; ++j) {
            to[count] = u.filterOut[j],
            from[count++] = place(chain, u.filterOutKind[j], laneOffset + (u.filterOutLane[j] == low ? 0 : 1));
            fields |= 1 << fieldOf(u.filterOutKind[j]);
        }
    }
    VELORIN_STEP_INLINE void write(const Velorin_OscFilter::Outputs* o) const {
        const unsigned char* const base = reinterpret_cast<const unsigned char*>(o);
        for (int32_t t = 0; t < count; ++t) __builtin_memcpy(to[t], base + from[t], sizeof(float));
    }
};

// The oscillators, DC blockers and decimation a group's voices share in
// vectors: oscillators four by four on the v3 build (OscQuad), then two by
// two (OscPair), among the voices whose oscillators can share one, and
// the same (ModQuad, ModPair) among those of one key that something
// modulates (oscillatorsModPairable); on the v3 build the voices whose outputs are rendered decimate two by two
// (DecimatorPair); the rest run their blockers and decimation alone (solo).
// The shared objects live in the group step's own storage (Room).
template <int32_t G>
struct GroupVectors {
    static constexpr int32_t kHalf = G / 2 > 0 ? G / 2 : 1;
    static constexpr int32_t kQuarter = G / 4 > 0 ? G / 4 : 1;
    struct Room {
#if VELORIN_KERNEL_V3
        // Both kinds of quad: four voices of two lanes take a slot as two
        // voices of four lanes do, so there are never more than G / 2.
        alignas(OscQuad) unsigned char quads[kHalf][sizeof(OscQuad)];
        // Both kinds of ModQuad the same way.
        alignas(ModQuad) unsigned char modQuads[kHalf][sizeof(ModQuad)];
        alignas(DecimatorPair) unsigned char decimators[kHalf][sizeof(DecimatorPair)];
#endif
        alignas(OscPair) unsigned char pairs[kHalf][sizeof(OscPair)];
        alignas(ModPair) unsigned char modPairs[kHalf][sizeof(ModPair)];
    };
#if VELORIN_KERNEL_V3
    OscQuad* quads[kQuarter] = {};
    int32_t quadCount = 0;
    // Quads of two voices that read oscillators 3 or 4 (OscQuad's fourLanes).
    OscQuad* fourQuads[kHalf] = {};
    int32_t fourQuadCount = 0;
    ModQuad* modQuads[kQuarter] = {};
    int32_t modQuadCount = 0;
    // ModQuads of two voices that read oscillators 3 or 4 (fourLanes).
    ModQuad* fourModQuads[kHalf] = {};
    int32_t fourModQuadCount = 0;
    DecimatorPair* decimators[kHalf] = {};
    int32_t decimatorCount = 0;
#endif
    OscPair* pairs[kHalf] = {};
    int32_t pairCount = 0;
    ModPair* modPairs[kHalf] = {};
    int32_t modPairCount = 0;
    VoiceSteps* solo[G];
    int32_t soloCount = 0;

    // True when some voices' oscillators step in a ModQuad or ModPair: the
    // group then runs each step's frontInputs(s), their voices'
    // advanceOscillators(), their steps, and frontRest().
    VELORIN_STEP_INLINE bool modStepped() const {
#if VELORIN_KERNEL_V3
        if (modQuadCount != 0 || fourModQuadCount != 0) return true;
#endif
        return modPairCount != 0;
    }

    // Step s up to the filters of the group's G voices v.
    VELORIN_STEP_INLINE void fronts(VoiceSteps* const (&v)[G], int32_t s) {
#if VELORIN_KERNEL_V3
        for (int32_t j = 0; j < quadCount; ++j) quads[j]->step();
        for (int32_t j = 0; j < fourQuadCount; ++j) fourQuads[j]->step();
#endif
        for (int32_t j = 0; j < pairCount; ++j) pairs[j]->step();
        if (!modStepped()) {
            for (int32_t i = 0; i < G; ++i) v[i]->front(s);
            return;
        }
        modFronts(v, s);
        for (int32_t i = 0; i < G; ++i) v[i]->frontRest();
    }

    // Where modStepped(): step s of every voice up to its oscillators, and
    // the ModQuads' and ModPairs' oscillators; each voice's frontRest()
    // then ends its step.
    VELORIN_STEP_INLINE void modFronts(VoiceSteps* const (&v)[G], int32_t s) {
        for (int32_t i = 0; i < G; ++i) v[i]->frontInputs(s);
        for (int32_t i = 0; i < G; ++i)
            if (v[i]->modPaired) v[i]->advanceOscillators();
#if VELORIN_KERNEL_V3
        for (int32_t j = 0; j < modQuadCount; ++j) modQuads[j]->step();
        for (int32_t j = 0; j < fourModQuadCount; ++j) fourModQuads[j]->template step<true>();
#endif
        for (int32_t j = 0; j < modPairCount; ++j) modPairs[j]->step();
    }

    VELORIN_STEP_INLINE GroupVectors(VoiceSteps* const (&v)[G], Room& room) {
        VoiceSteps* pairable[G];
        int32_t pairableCount = 0;
        for (int32_t i = 0; i < G; ++i)
            if (v[i]->oscillatorsPairable()) pairable[pairableCount++] = v[i];
        int32_t paired = 0;
#if VELORIN_KERNEL_V3
        for (; paired + 4 <= pairableCount; paired += 4)
            quads[quadCount] = ::new (static_cast<void*>(room.quads[quadCount])) OscQuad(pairable + paired),
            ++quadCount;
        VoiceSteps* waiting = nullptr;
        for (int32_t i = 0; i < G; ++i) {
            if (!v[i]->oscillatorsFourPairable()) continue;
            if (!waiting) {
                waiting = v[i];
                continue;
            }
            fourQuads[fourQuadCount] =
                ::new (static_cast<void*>(room.quads[quadCount + fourQuadCount])) OscQuad(waiting, v[i]);
            ++fourQuadCount;
            waiting = nullptr;
        }
#endif
        if constexpr (G >= 2)
            for (; paired + 2 <= pairableCount; paired += 2) {
                pairs[pairCount] =
                    ::new (static_cast<void*>(room.pairs[pairCount])) OscPair(pairable[paired], pairable[paired + 1]);
                ++pairCount;
            }
        if constexpr (G >= 2) {
            // The voices that can, key by key (mostly one key: the
            // voices of one patch).
            bool left[G];
            for (int32_t i = 0; i < G; ++i) left[i] = v[i]->oscillatorsModPairable();
            for (int32_t first = 0; first < G; ++first) {
                if (!left[first]) continue;
                VoiceSteps* moving[G];
                int32_t movingCount = 0;
                const int32_t key = v[first]->modKey();
                for (int32_t i = first; i < G; ++i)
                    if (left[i] && v[i]->modKey() == key) moving[movingCount++] = v[i], left[i] = false;
                int32_t taken = 0;
#if VELORIN_KERNEL_V3
                for (; taken + 4 <= movingCount; taken += 4)
                    modQuads[modQuadCount] =
                        ::new (static_cast<void*>(room.modQuads[modQuadCount])) ModQuad(moving + taken),
                    ++modQuadCount;
#endif
                for (; taken + 2 <= movingCount; taken += 2)
                    modPairs[modPairCount] = ::new (static_cast<void*>(room.modPairs[modPairCount]))
                        ModPair(moving[taken], moving[taken + 1]),
                    ++modPairCount;
            }
        }
#if VELORIN_KERNEL_V3
        if constexpr (G >= 2) {
            // Voices that read oscillator 3 or 4, two by two within a key
            // (a voice left over steps its four lanes alone).
            bool left[G];
            for (int32_t i = 0; i < G; ++i) left[i] = v[i]->oscillatorsModFourPairable();
            for (int32_t first = 0; first < G; ++first) {
                if (!left[first]) continue;
                left[first] = false;
                const int32_t key = v[first]->modKey();
                for (int32_t i = first + 1; i < G; ++i) {
                    if (!left[i] || v[i]->modKey() != key) continue;
                    left[i] = false;
                    fourModQuads[fourModQuadCount] = ::new (
                        static_cast<void*>(room.modQuads[modQuadCount + fourModQuadCount])) ModQuad(v[first], v[i]);
                    ++fourModQuadCount;
                    break;
                }
            }
        }
#endif
#if VELORIN_KERNEL_V3
        VoiceSteps* first = nullptr;
        for (int32_t i = 0; i < G; ++i) {
            if (!v[i]->audio) continue;
            if (!first) {
                first = v[i];
                continue;
            }
            decimators[decimatorCount] =
                ::new (static_cast<void*>(room.decimators[decimatorCount])) DecimatorPair(first, v[i]);
            ++decimatorCount;
            first = nullptr;
        }
#endif
        for (int32_t i = 0; i < G; ++i)
            if (!v[i]->dcPaired) solo[soloCount++] = v[i];
    }
};

// --- one chunk ------------------------------------------------------------------------

// The multiples and filter controls of a pipelined group whose multiples
// run last (multiplesLast()), worked out for four voices at once where
// every voice runs two multiples in their held form (multiplesHeld), reads
// filter 1's input from one cell, moves its cutoff by both FM inputs and
// holds the rest of its filter controls (the group's holdButCutoffs): lane
// l of chain c is voice 4c + l, and each lane runs the operations the
// voice's multiples() and laneControls() run, in their order, so each
// voice keeps its bits. Lanes without a voice read a cell of zeros and
// write nothing.
template <int32_t G>
struct LateLanes {
    static constexpr int32_t kChains = (G + 3) / 4;
    // Multiple j's first pair and ring modulation, lane by lane.
    const float* a1[kChains][2][4];
    const float* a2[kChains][2][4];
    const float* rm[kChains][2][4];
    float* out[kChains][2][4];
    F4 second[kChains][2], gain2Less1[kChains][2], oneLessGain1[kChains][2], gain1[kChains][2],
        selector[kChains][2];
    I4 ringSelects[kChains][2];
    // Filter 1's input and FM inputs, and the chunk's noise.
    const float* input[kChains][4];
    const float* fm1[kChains][4];
    const float* fm2[kChains][4];
    const float* white[kChains][4];
    F4 cutoff[kChains], cutoffStep[kChains], depth1[kChains], depth2[kChains], note[kChains];
    I4 cutoffMoving[kChains];
    bool cutoffsMove = false;
    // Where set, the FM inputs' values in their lanes (FrontLanes' ramps,
    // the values their cells hold), in place of reading the cells.
    const F4* fmLanes1 = nullptr;
    const F4* fmLanes2 = nullptr;
    // Where every voice's filter 1 reads the output of its multiple j
    // (inputFrom = j, else -1): the step's mix of it, the value the cell
    // holds when the controls read it.
    int32_t inputFrom = -1;
    F4 lastMixed[kChains][2];
    alignas(16) float zeros[16] = {};

    // True when every voice takes this form (the caller has checked
    // holdButCutoffs and run holdStillControls()).
    VELORIN_STEP_INLINE static bool fits(VoiceSteps* const (&v)[G]) {
        for (int32_t i = 0; i < G; ++i) {
            const VoiceSteps& u = *v[i];
            if (u.multipleCount != 2 || !u.multiplesHeld || u.filterLanes != 1 || u.inputBOn || !u.fm1On ||
                !u.fm2On || u.filterLink == 2)
                return false;
        }
        return true;
    }

    VELORIN_STEP_INLINE explicit LateLanes(VoiceSteps* const (&v)[G]) {
        bool fromMultiple[2] = {true, true};
        for (int32_t c = 0; c < kChains; ++c) {
            for (int32_t j = 0; j < 2; ++j) {
                second[c][j] = gain2Less1[c][j] = oneLessGain1[c][j] = gain1[c][j] = selector[c][j] = F4{};
                ringSelects[c][j] = I4{};
            }
            cutoff[c] = cutoffStep[c] = depth1[c] = depth2[c] = note[c] = F4{};
            cutoffMoving[c] = I4{};
            for (int32_t l = 0; l < 4; ++l) {
                const int32_t i = 4 * c + l;
                if (i >= G) {
                    for (int32_t j = 0; j < 2; ++j) a1[c][j][l] = a2[c][j][l] = rm[c][j][l] = zeros, out[c][j][l] = nullptr;
                    input[c][l] = fm1[c][l] = fm2[c][l] = white[c][l] = zeros;
                    continue;
                }
                const VoiceSteps& u = *v[i];
                for (int32_t j = 0; j < 2; ++j) {
                    a1[c][j][l] = u.multipleIn[j][0];
                    a2[c][j][l] = u.multipleIn[j][1];
                    rm[c][j][l] = u.multipleIn[j][2];
                    out[c][j][l] = u.multipleOut[j];
                    second[c][j][l] = u.heldSecond[j];
                    gain2Less1[c][j][l] = u.heldGain2Less1[j];
                    oneLessGain1[c][j][l] = u.heldOneLessGain1[j];
                    gain1[c][j][l] = u.gain1Value[j];
                    selector[c][j][l] = u.heldSelector[j];
                    ringSelects[c][j][l] = u.ringSelects[j];
                }
                input[c][l] = u.bus + u.filterIn[0];
                fm1[c][l] = u.bus + u.filterFm1[0];
                fm2[c][l] = u.bus + u.filterFm2[0];
                cutoff[c][l] = u.cutoff.value[0];
                cutoffStep[c][l] = u.cutoff.step[0];
                cutoffMoving[c][l] = u.filterControlsMove ? -1 : 0;
                cutoffsMove = cutoffsMove || u.filterControlsMove;
                for (int32_t j = 0; j < 2; ++j) fromMultiple[j] = fromMultiple[j] && input[c][l] == out[c][j][l];
                depth1[c][l] = u.filterFm1Depth.value[0];
                depth2[c][l] = u.filterFm2Depth.value[0];
            }
        }
        inputFrom = fromMultiple[0] ? 0 : fromMultiple[1] ? 1 : -1;
    }

    // After the voices' beginChunk().
    VELORIN_STEP_INLINE void beginChunk(VoiceSteps* const (&v)[G]) {
        for (int32_t i = 0; i < G; ++i) white[i / 4][i % 4] = v[i]->white;
    }

    VELORIN_STEP_INLINE static F4 read(const float* const (&from)[4]) {
        return F4{*from[0], *from[1], *from[2], *from[3]};
    }

    // Every voice's multiples(): all inputs read before any output is written.
    VELORIN_STEP_INLINE void multiples() {
        F4 mixed[kChains][2];
#pragma GCC unroll 4
        for (int32_t c = 0; c < kChains; ++c)
#pragma GCC unroll 2
            for (int32_t j = 0; j < 2; ++j) {
                const F4 x1 = read(a1[c][j]), x2 = read(a2[c][j]), r = read(rm[c][j]);
                const F4 rmSel = ringSelects[c][j] ? r : selector[c][j];
                const F4 value = second[c][j] * (gain2Less1[c][j] * rmSel + 1.0f) +
                                 (x1 + x2) * (oneLessGain1[c][j] * r + gain1[c][j]);
                const F4 lo = value < 10.0f ? value : splat(10.0f);
                mixed[c][j] = lo > -10.0f ? lo : splat(-10.0f);
                lastMixed[c][j] = mixed[c][j];
            }
#pragma GCC unroll 4
        for (int32_t c = 0; c < kChains; ++c)
#pragma GCC unroll 4
            for (int32_t l = 0; l < 4; ++l) {
                if (4 * c + l >= G) break;
                *out[c][0][l] = mixed[c][0][l];
                *out[c][1][l] = mixed[c][1][l];
            }
    }

    // Every voice's laneControls() at host sample `host`: filter 1's input,
    // cutoff note and noise drive in the lanes of x, g and n.
    VELORIN_STEP_INLINE void controls(int32_t host, F4* x, F4* g, F4* n) {
#pragma GCC unroll 4
        for (int32_t c = 0; c < kChains; ++c) {
            if (cutoffsMove) cutoff[c] = cutoffMoving[c] ? cutoff[c] + cutoffStep[c] : cutoff[c];
            // (multiples() ran just before: the cells hold lastMixed.)
            x[c] = inputFrom >= 0 ? lastMixed[c][inputFrom] : read(input[c]);
            const F4 first = (fmLanes1 ? fmLanes1[c] : read(fm1[c])) * depth1[c] + cutoff[c];
            note[c] = first + (fmLanes2 ? fmLanes2[c] : read(fm2[c])) * depth2[c];
            g[c] = note[c];
            n[c] = F4{white[c][0][host], white[c][1][host], white[c][2][host], white[c][3][host]} *
                   Velorin_OscFilter::kNoiseDrive;
        }
    }

    // The running values the voices' own steps leave.
    VELORIN_STEP_INLINE void finish(VoiceSteps* const (&v)[G]) const {
        for (int32_t i = 0; i < G; ++i) {
            v[i]->lastCutoff[0] = note[i / 4][i % 4];
            if (cutoffsMove) v[i]->cutoff.value[0] = cutoff[i / 4][i % 4];
        }
    }
};

// LateLanes<G> in the steps that run the multiples last, nothing in the others.
template <bool kOn, int32_t G>
struct LateLanesIf {
    VELORIN_STEP_INLINE explicit LateLanesIf(VoiceSteps* const (&)[G]) {}
};
template <int32_t G>
struct LateLanesIf<true, G> : LateLanes<G> {
    VELORIN_STEP_INLINE explicit LateLanesIf(VoiceSteps* const (&v)[G]) : LateLanes<G>(v) {}
};

// The filter controls of a group of four voices at once (each voice's
// laneControls() in its lane), where every voice hears filter 1 alone,
// moves its cutoff by both FM inputs and nothing else (the group's
// controlsHold: drive, compensation and resonance stay in their lanes),
// and either all voices add an input B or none does. Lane l runs the
// operations voice l's laneControls() runs in its lane 0, in their order,
// so each voice keeps its bits; per voice and step this saves the tests of
// what holds for the call and the loads of the voice's record.
struct ControlLanes {
    const float* input[4];
    const float* inputB[4];
    const float* fm1[4];
    const float* fm2[4];
    const float* white[4];
    F4 cutoff{}, depth1{}, depth2{}, note{};
    bool withInputB = false;
    // Where set, the lanes' values of filter 1's input and FM inputs (the
    // group's PlainLanes: the multiples' and ramps' values the cells hold
    // when the controls read them), in place of reading the cells.
    const F4* inputLanes = nullptr;
    const F4* fmLanes1 = nullptr;
    const F4* fmLanes2 = nullptr;
    // The chunk's noise drive per host sample (each voice's noiseDrive()
    // in its lane), worked out once per chunk.
    F4 noise[16];

    // (Any group size may ask: only four voices fit.)
    template <int32_t G>
    VELORIN_STEP_INLINE static bool fits(VoiceSteps* const (&v)[G]) {
        if constexpr (G != 4) return false;
        for (int32_t i = 0; i < G; ++i) {
            const VoiceSteps& u = *v[i];
            if (u.filterLanes != 1 || !u.fm1On || !u.fm2On || u.filterLink == 2 || u.filterControlsMove ||
                u.resModOn || !u.driveStatic || u.inputBOn != v[0]->inputBOn)
                return false;
        }
        return true;
    }

    VELORIN_STEP_INLINE explicit ControlLanes(VoiceSteps* const (&v)[4]) {
        withInputB = v[0]->inputBOn;
        for (int32_t l = 0; l < 4; ++l) {
            const VoiceSteps& u = *v[l];
            input[l] = u.bus + u.filterIn[0];
            inputB[l] = u.bus + u.filterInB[0];
            fm1[l] = u.bus + u.filterFm1[0];
            fm2[l] = u.bus + u.filterFm2[0];
            white[l] = u.white;
            cutoff[l] = u.cutoff.value[0];
            depth1[l] = u.filterFm1Depth.value[0];
            depth2[l] = u.filterFm2Depth.value[0];
        }
    }

    // After the voices' beginChunk() (the chunk's noise).
    VELORIN_STEP_INLINE void beginChunk(VoiceSteps* const (&v)[4]) {
        for (int32_t l = 0; l < 4; ++l) white[l] = v[l]->white;
        for (int32_t h = 0; h < 16; ++h)
            noise[h] = F4{white[0][h], white[1][h], white[2][h], white[3][h]} * Velorin_OscFilter::kNoiseDrive;
    }

    VELORIN_STEP_INLINE static F4 read(const float* const (&from)[4]) {
        return F4{*from[0], *from[1], *from[2], *from[3]};
    }

    // Every voice's laneControls() and noiseDrive() at host sample `host`.
    VELORIN_STEP_INLINE void controls(int32_t host, F4& x, F4& g, F4& n) {
        x = inputLanes ? *inputLanes : read(input);
        if (withInputB) x = x + read(inputB);
        note = (fmLanes1 ? *fmLanes1 : read(fm1)) * depth1 + cutoff;
        note = note + (fmLanes2 ? *fmLanes2 : read(fm2)) * depth2;
        g = note;
        n = noise[host];
    }

    // The cutoff note the voices' own controls leave.
    VELORIN_STEP_INLINE void finish(VoiceSteps* const (&v)[4]) const {
        for (int32_t l = 0; l < 4; ++l) v[l]->lastCutoff[0] = note[l];
    }
};

// ControlLanes in groups of four, nothing in the others.
template <bool kOn, int32_t G>
struct ControlLanesIf {
    VELORIN_STEP_INLINE explicit ControlLanesIf(VoiceSteps* const (&)[G]) {}
};
template <>
struct ControlLanesIf<true, 4> : ControlLanes {
    VELORIN_STEP_INLINE explicit ControlLanesIf(VoiceSteps* const (&v)[4]) : ControlLanes(v) {}
};

// The parts of a group of four plainFront() voices' steps that each voice
// runs alone on values of its own record, four voices at once: their LFO
// and map signals' tests, their ramped engine signals (up to four a voice)
// and, where every voice runs them in the same held form, their multiples.
// Lane l is voice l; each lane runs the operations its voice's
// plainInputs() and multiples() run, in their order, so each voice keeps
// its bits. Per voice and step this saves the loads and stores of the
// voice's record that a store to its bus forces (the bus is floats, as
// most of the record is), and the tests of what holds for the call. Lanes
// of a ramp a voice does not have add 0 to a cell nobody reads.
struct PlainLanes {
    static constexpr int32_t kMaxRamps = 4;
    VoiceSteps* const (&v)[4];
    int32_t quarterMask = 0, quarterShift = 0, steps = 0, ramps = 0;
    bool lfos = false;
    // 0: the voices run their own multiples; 1: every voice one multiple
    // in the held form (singleHeld); 2: every voice two (multiplesHeld).
    int32_t multiplesForm = 0;
    F4 ramp[kMaxRamps], rampStep[kMaxRamps];
    float* rampOut[kMaxRamps][4];
    // The multiples: first-pair and ring-modulation inputs and outputs of
    // multiple j (one form: j = 0 only), and what holds of its formula.
    const float* a1[2][4];
    const float* a2[2][4];
    const float* rm[2][4];
    float* out[2][4];
    F4 heldA{}, heldB{};
    F4 second[2]{}, gain2Less1[2]{}, oneLessGain1[2]{}, gain1[2]{}, selector[2]{};
    I4 ringSelects[2]{};
    // The step's mix of multiple j, the value its cells hold after multiples().
    F4 mixed[2]{};
    float sink[4] = {};
#if VELORIN_KERNEL_V3
    // Set by the group where every voice moves its own phases (none is
    // modPaired) and only quads, which keep phases of their own, read
    // them: then they move here, voices h and h + 2 in the halves of
    // `phase[h]`, and go back to the voices at the call's end.
    bool phasesHere = false;
    F8 phase[2]{}, increment[2]{};

    VELORIN_STEP_INLINE void takePhases() {
        phasesHere = true;
        for (int32_t h = 0; h < 2; ++h) {
            phase[h] = join8(v[h]->accumulator, v[h + 2]->accumulator);
            increment[h] = join8(v[h]->d, v[h + 2]->d);
        }
    }
    // The voices' phase steps (plainRest's).
    VELORIN_STEP_INLINE void phases() {
#pragma GCC unroll 2
        for (int32_t h = 0; h < 2; ++h) phase[h] = OscQuad::frac8(phase[h] + increment[h]);
    }
    VELORIN_STEP_INLINE void finish() const {
        if (!phasesHere) return;
        for (int32_t h = 0; h < 2; ++h) v[h]->accumulator = low4(phase[h]), v[h + 2]->accumulator = high4(phase[h]);
    }

    // Where every voice runs a quantiser: the four at once (plainRest's
    // operations lane by lane), where the first voice's would run. Each
    // reads and writes its own voice's bus, so the others' may run ahead.
    bool quantiserLanes = false;
    const float* quantiserIn[4] = {};
    float* quantiserOut[4] = {};
    F4 quantiserSteps{}, quantiserRecip{};
    VELORIN_STEP_INLINE bool takeQuantisers() {
        for (int32_t l = 0; l < 4; ++l)
            if (!(v[l]->features & Velorin_OscKernel::kQuantiser)) return false;
        for (int32_t l = 0; l < 4; ++l) {
            VoiceSteps& u = *v[l];
            quantiserIn[l] = u.bus + u.quantiserSource, quantiserOut[l] = u.bus + 54;
            quantiserSteps[l] = u.quantiserSteps, quantiserRecip[l] = u.quantiserRecip;
        }
        return quantiserLanes = true;
    }
    VELORIN_STEP_INLINE void quantise() {
        const F4 q = f4(_mm_floor_ps(m(read(quantiserIn) * quantiserSteps + 0.5f))) * quantiserRecip;
#pragma GCC unroll 4
        for (int32_t l = 0; l < 4; ++l) *quantiserOut[l] = q[l];
    }
#endif

    // True when the four voices take this form (every one plainFront(),
    // which the caller has checked).
    // Groups of other sizes never take this form (see PhaseLanes::fits).
    template <int32_t N>
        requires(N != 4)
    VELORIN_STEP_INLINE static bool fits(VoiceSteps* const (&)[N]) {
        return false;
    }
    VELORIN_STEP_INLINE static bool fits(VoiceSteps* const (&v)[4]) {
        for (int32_t i = 0; i < 4; ++i) {
            const VoiceSteps& u = *v[i];
            if (u.rampCount > kMaxRamps || u.steps != v[0]->steps || u.quarterShift != v[0]->quarterShift)
                return false;
            // Each ramp its own cell (the lanes add each step once).
            for (int32_t r = 0; r < u.rampCount; ++r)
                for (int32_t q = 0; q < r; ++q)
                    if (u.rampOut[r] == u.rampOut[q]) return false;
        }
        return true;
    }

    // The form of the voices' multiples.
    VELORIN_STEP_INLINE static int32_t formOf(VoiceSteps* const (&v)[4]) {
        bool single = true, two = true;
        for (int32_t i = 0; i < 4; ++i) {
            single = single && v[i]->multipleCount == 1 && v[i]->singleHeld;
            two = two && v[i]->multipleCount == 2 && v[i]->multiplesHeld;
        }
        return single ? 1 : two ? 2 : 0;
    }

    VELORIN_STEP_INLINE explicit PlainLanes(VoiceSteps* const (&voices)[4]) : v(voices) {
        quarterMask = v[0]->quarterMask, quarterShift = v[0]->quarterShift, steps = v[0]->steps;
        for (int32_t l = 0; l < 4; ++l) {
            const VoiceSteps& u = *v[l];
            lfos = lfos || u.lfoCount > 0;
            ramps = u.rampCount > ramps ? u.rampCount : ramps;
            for (int32_t r = 0; r < kMaxRamps; ++r) rampOut[r][l] = r < u.rampCount ? u.rampOut[r] : sink;
        }
        multiplesForm = formOf(v);
        for (int32_t l = 0; l < 4; ++l) {
            const VoiceSteps& u = *v[l];
            if (multiplesForm == 1) {
                a1[0][l] = u.single[0], a2[0][l] = u.single[1], out[0][l] = u.singleOut;
                heldA[l] = u.heldA, heldB[l] = u.heldB;
            } else if (multiplesForm == 2) {
                for (int32_t j = 0; j < 2; ++j) {
                    a1[j][l] = u.multipleIn[j][0], a2[j][l] = u.multipleIn[j][1], rm[j][l] = u.multipleIn[j][2];
                    out[j][l] = u.multipleOut[j];
                    second[j][l] = u.heldSecond[j];
                    gain2Less1[j][l] = u.heldGain2Less1[j];
                    oneLessGain1[j][l] = u.heldOneLessGain1[j];
                    gain1[j][l] = u.gain1Value[j];
                    selector[j][l] = u.heldSelector[j];
                    ringSelects[j][l] = u.ringSelects[j];
                }
            }
        }
    }

    // After the voices' beginChunk(): the ramps' values (where the voices'
    // own steps start from: the first two in the record, the others on
    // the bus) and steps.
    VELORIN_STEP_INLINE void beginChunk() {
        for (int32_t l = 0; l < 4; ++l) {
            const VoiceSteps& u = *v[l];
            const bool inRecord = u.rampCount <= 2;
            for (int32_t r = 0; r < ramps; ++r) {
                float value = 0.0f, step = 0.0f;
                if (r < u.rampCount) {
                    value = inRecord ? (r == 0 ? u.ramp0 : u.ramp1) : *u.rampOut[r];
                    step = u.rampStep[r];
                }
                ramp[r][l] = value, rampStep[r][l] = step;
            }
        }
    }

    // The voices' plainInputs(s, noise).
    VELORIN_STEP_INLINE void inputs(int32_t s, bool noise) {
        if (noise)
            for (int32_t l = 0; l < 4; ++l) {
                VoiceSteps& u = *v[l];
                if (u.features & Velorin_OscKernel::kWhiteOnBus) {
                    const int32_t host = s >> u.hostShift;
                    u.bus[2] = u.pink[host];
                    u.bus[3] = u.white[host];
                }
            }
        if (lfos && ((s & quarterMask) == 0 || s == steps - 1)) {
            const int32_t q = s >> quarterShift;
            for (int32_t l = 0; l < 4; ++l) {
                VoiceSteps& u = *v[l];
                for (int32_t k = 0; k < u.lfoCount; ++k) *u.lfoOut[k] = u.lfoValues[k][q];
            }
        }
#pragma GCC unroll 4
        for (int32_t r = 0; r < ramps; ++r) {
            ramp[r] = ramp[r] + rampStep[r];
            if (!rampsLate)
#pragma GCC unroll 4
                for (int32_t l = 0; l < 4; ++l) *rampOut[r][l] = ramp[r][l];
        }
    }

    VELORIN_STEP_INLINE static F4 read(const float* const (&from)[4]) {
        return F4{*from[0], *from[1], *from[2], *from[3]};
    }

    // The voices' multiples() (multiplesForm 1 or 2): all inputs read
    // before any output is written.
    VELORIN_STEP_INLINE void multiples() {
        if (multiplesForm == 1) {
            const F4 value = heldB + (read(a1[0]) + read(a2[0])) * heldA;
            const F4 lo = value < 10.0f ? value : splat(10.0f);
            mixed[0] = lo > -10.0f ? lo : splat(-10.0f);
            if (!mixedLate)
#pragma GCC unroll 4
                for (int32_t l = 0; l < 4; ++l) *out[0][l] = mixed[0][l];
            return;
        }
#pragma GCC unroll 2
        for (int32_t j = 0; j < 2; ++j) {
            const F4 x1 = read(a1[j]), x2 = read(a2[j]), r = read(rm[j]);
            const F4 rmSel = ringSelects[j] ? r : selector[j];
            const F4 value = second[j] * (gain2Less1[j] * rmSel + 1.0f) + (x1 + x2) * (oneLessGain1[j] * r + gain1[j]);
            const F4 lo = value < 10.0f ? value : splat(10.0f);
            mixed[j] = lo > -10.0f ? lo : splat(-10.0f);
        }
        if (!mixedLate)
#pragma GCC unroll 4
            for (int32_t l = 0; l < 4; ++l) *out[0][l] = mixed[0][l], *out[1][l] = mixed[1][l];
    }

    // Where the controls take the ramps' or the multiples' values from these
    // lanes (feed()) and nothing else reads their cells (each cell's one
    // reader is filter 1's FM input or input), the cells need only the
    // chunk's last values, which endChunk() stores: not four scattered
    // stores a step.
    bool rampsLate = false, mixedLate = false;
    VELORIN_STEP_INLINE void lateCells(const ControlLanes& controls) {
        auto onlyReader = [](const VoiceSteps& u, const float* cell) {
            return u.V->usage[cell - u.bus] == 1;
        };
        bool ramped = ramps == 2 && controls.fmLanes1 == &ramp[0] && controls.fmLanes2 == &ramp[1];
        for (int32_t l = 0; l < 4 && ramped; ++l)
            ramped = v[l]->rampCount == 2 && onlyReader(*v[l], rampOut[0][l]) && onlyReader(*v[l], rampOut[1][l]);
        rampsLate = ramped;
        bool mixes = multiplesForm != 0 && controls.inputLanes == &mixed[0];
        for (int32_t l = 0; l < 4 && mixes; ++l)
            mixes = onlyReader(*v[l], out[0][l]) && (multiplesForm == 1 || v[l]->V->usage[out[1][l] - v[l]->bus] == 0);
        mixedLate = mixes;
    }

    // The controls' inputs that are these lanes' values: filter 1's input
    // where every voice's is the output of its multiple j, its FM inputs
    // where every voice's are its first two ramps.
    VELORIN_STEP_INLINE void feed(ControlLanes& controls) const {
        for (int32_t j = 0; j < multiplesForm; ++j) {
            bool all = true;
            for (int32_t l = 0; l < 4; ++l) all = all && v[l]->bus + v[l]->filterIn[0] == out[j][l];
            if (all && !controls.inputLanes) controls.inputLanes = &mixed[j];
        }
        bool ramped = true;
        for (int32_t l = 0; l < 4; ++l) {
            const VoiceSteps& u = *v[l];
            ramped = ramped && u.rampCount >= 2 && u.bus + u.filterFm1[0] == u.rampOut[0] &&
                     u.bus + u.filterFm2[0] == u.rampOut[1];
        }
        if (ramped) controls.fmLanes1 = &ramp[0], controls.fmLanes2 = &ramp[1];
    }

    // The end of a chunk: the first two ramps where the voices keep them
    // (the others are on the bus).
    VELORIN_STEP_INLINE void endChunk() const {
        for (int32_t l = 0; l < 4; ++l) {
            VoiceSteps& u = *v[l];
            if (u.rampCount > 0 && u.rampCount <= 2) u.ramp0 = ramp[0][l];
            if (u.rampCount == 2) u.ramp1 = ramp[1][l];
            if (rampsLate) *rampOut[0][l] = ramp[0][l], *rampOut[1][l] = ramp[1][l];
            for (int32_t j = 0; j < (mixedLate ? multiplesForm : 0); ++j) *out[j][l] = mixed[j][l];
        }
    }
};

// PlainLanes in groups of four, nothing in the others.
template <bool kOn, int32_t G>
struct PlainLanesIf {
    VELORIN_STEP_INLINE explicit PlainLanesIf(VoiceSteps* const (&)[G]) {}
};
template <>
struct PlainLanesIf<true, 4> : PlainLanes {
    VELORIN_STEP_INLINE explicit PlainLanesIf(VoiceSteps* const (&v)[4]) : PlainLanes(v) {}
};

// Every voice's front<false>(s) in a group that runs its multiples last
// with LateLanes, four voices at once where each voice's step before the
// filters comes down to its LFO and map signals, at most two ramped engine
// signals, its lags and its phases (its oscillators step in a shared
// vector, nothing modulates them, and no noise on the bus, sample-and-hold,
// quantiser, inverter or rectifier runs). Lane l of chain c is voice
// 4c + l; each lane runs the operations its voice's front runs, in their
// order (LFO and map signals, ramps, lags one after the other, phases), so
// each voice keeps its bits. Lanes a voice does not use (no second ramp,
// fewer lags) work on a cell of zeros and write to a cell nobody reads.
template <int32_t G>
struct FrontLanes {
    // (Built for groups of whole chains only: G % 4 == 0.)
    static constexpr int32_t kChains = (G + 3) / 4;
    VoiceSteps* const (&v)[G];
    int32_t quarterMask = 0, quarterShift = 0, steps = 0, lagCount = 0;
    bool lfos = false, ramps = false;
    // Set where every voice's filter 1 FM inputs are its two ramps: the
    // group's filter controls then take them from ramp0 and ramp1.
    bool rampsFeedFm = false;
    F4 ramp0[kChains], ramp1[kChains], step0[kChains], step1[kChains];
    float* rampOut[kChains][2][4];
    const float* lagIn[kChains][4][4];
    float* lagOut[kChains][4][4];
    F4 lag[kChains][4], attack[kChains][4], release[kChains][4];
    // Set where a group's OscPair reads the voices' phases at each step
    // (always on the baseline build, which pairs voices two by two): they
    // then move in the voices' own records.
    bool phasesInVoices = !kV3;
#if VELORIN_KERNEL_V3
    // Else the phases two voices a vector (voices 2h, 2h + 1 of a chain).
    F8 phase[kChains][2], increment[kChains][2];
#endif
    alignas(16) float zeros[4] = {};
    float sink[4] = {};

    // True when every voice takes this form (the group runs its multiples
    // last with LateLanes and steps no ModQuad or ModPair).
    VELORIN_STEP_INLINE static bool fits(VoiceSteps* const (&v)[G]) {
        using namespace Velorin_OscKernel;
        for (int32_t i = 0; i < G; ++i) {
            const VoiceSteps& u = *v[i];
            if (!u.oscillatorsPaired || u.modPaired || (u.features & (kWhiteOnBus | kSampleHold | kQuantiser)) ||
                u.inverterCount != 0 || u.rectifierCount != 0 || u.rampCount > 2 || u.steps != v[0]->steps ||
                u.quarterShift != v[0]->quarterShift)
                return false;
        }
        return true;
    }

    VELORIN_STEP_INLINE explicit FrontLanes(VoiceSteps* const (&voices)[G]) : v(voices) {
        quarterMask = v[0]->quarterMask, quarterShift = v[0]->quarterShift, steps = v[0]->steps;
        rampsFeedFm = true;
        for (int32_t i = 0; i < G; ++i) {
            const VoiceSteps& u = *v[i];
            lfos = lfos || u.lfoCount > 0;
            ramps = ramps || u.rampCount > 0;
            lagCount = u.lagCount > lagCount ? u.lagCount : lagCount;
            rampsFeedFm = rampsFeedFm && u.rampCount == 2 && u.fm1On && u.fm2On &&
                          u.bus + u.filterFm1[0] == u.rampOut[0] && u.bus + u.filterFm2[0] == u.rampOut[1];
        }
        for (int32_t c = 0; c < kChains; ++c)
            for (int32_t l = 0; l < 4; ++l) {
                const VoiceSteps& u = *v[4 * c + l];
                for (int32_t r = 0; r < 2; ++r) rampOut[c][r][l] = r < u.rampCount ? u.rampOut[r] : sink;
                for (int32_t j = 0; j < 4; ++j) {
                    const bool on = j < u.lagCount;
                    lagIn[c][j][l] = on ? u.lagIn[j] : zeros;
                    lagOut[c][j][l] = on ? u.lagOut[j] : sink;
                    lag[c][j][l] = on ? u.lag[j] : 0.0f;
                    attack[c][j][l] = on ? u.lagAttack[j] : 0.0f;
                    release[c][j][l] = on ? u.lagRelease[j] : 0.0f;
                }
            }
#if VELORIN_KERNEL_V3
        for (int32_t c = 0; c < kChains; ++c) {
            const VoiceSteps* const* const u = v + 4 * c;
            for (int32_t h = 0; h < 2; ++h) {
                phase[c][h] = join8(u[2 * h]->accumulator, u[2 * h + 1]->accumulator);
                increment[c][h] = join8(u[2 * h]->d, u[2 * h + 1]->d);
            }
        }
#endif
    }

    // After the voices' beginChunk(): the ramps' values and steps.
    VELORIN_STEP_INLINE void beginChunk() {
        for (int32_t i = 0; i < G; ++i) {
            const int32_t c = i / 4, l = i % 4;
            ramp0[c][l] = v[i]->ramp0, ramp1[c][l] = v[i]->ramp1;
            step0[c][l] = v[i]->rampStep[0], step1[c][l] = v[i]->rampStep[1];
        }
    }

    // Step s's front of the voices of chain c.
    VELORIN_STEP_INLINE void front(int32_t s, int32_t c) {
        if (lfos && ((s & quarterMask) == 0 || s == steps - 1)) {
            const int32_t q = s >> quarterShift;
            for (int32_t l = 0; l < 4; ++l) {
                VoiceSteps& u = *v[4 * c + l];
                for (int32_t k = 0; k < u.lfoCount; ++k) *u.lfoOut[k] = u.lfoValues[k][q];
            }
        }
        if (ramps) {
            ramp0[c] = ramp0[c] + step0[c];
            ramp1[c] = ramp1[c] + step1[c];
#pragma GCC unroll 4
            for (int32_t l = 0; l < 4; ++l) *rampOut[c][0][l] = ramp0[c][l], *rampOut[c][1][l] = ramp1[c][l];
        }
        for (int32_t j = 0; j < lagCount; ++j) {
            const F4 x = F4{*lagIn[c][j][0], *lagIn[c][j][1], *lagIn[c][j][2], *lagIn[c][j][3]};
            F4 y = lag[c][j];
            y = x + (y - x) * (y < x ? attack[c][j] : release[c][j]);
            lag[c][j] = y;
#pragma GCC unroll 4
            for (int32_t l = 0; l < 4; ++l) *lagOut[c][j][l] = y[l];
        }
#if VELORIN_KERNEL_V3
        if (!phasesInVoices) {
            for (int32_t h = 0; h < 2; ++h) phase[c][h] = OscQuad::frac8(phase[c][h] + increment[c][h]);
            return;
        }
#endif
#pragma GCC unroll 4
        for (int32_t l = 0; l < 4; ++l) {
            VoiceSteps& u = *v[4 * c + l];
            u.accumulator = frac4(u.accumulator + u.d);
        }
    }

    // The end of a chunk: the ramps where the voices keep them.
    VELORIN_STEP_INLINE void endChunk() const {
        for (int32_t i = 0; i < G; ++i) {
            const int32_t c = i / 4, l = i % 4;
            if (v[i]->rampCount > 0) v[i]->ramp0 = ramp0[c][l];
            if (v[i]->rampCount > 1) v[i]->ramp1 = ramp1[c][l];
        }
    }

    // The running values the voices' own steps leave (before their finish()).
    VELORIN_STEP_INLINE void finish() const {
        for (int32_t i = 0; i < G; ++i) {
            const int32_t c = i / 4, l = i % 4;
            for (int32_t j = 0; j < v[i]->lagCount; ++j) v[i]->lag[j] = lag[c][j][l];
#if VELORIN_KERNEL_V3
            if (!phasesInVoices) {
                const F8 both = phase[c][l / 2];
                v[i]->accumulator = l % 2 == 0 ? low4(both) : high4(both);
            }
#endif
        }
    }
};

// FrontLanes<G> in the steps that run LateLanes, nothing in the others.
template <bool kOn, int32_t G>
struct FrontLanesIf {
    VELORIN_STEP_INLINE explicit FrontLanesIf(VoiceSteps* const (&)[G]) {}
};
template <int32_t G>
struct FrontLanesIf<true, G> : FrontLanes<G> {
    VELORIN_STEP_INLINE explicit FrontLanesIf(VoiceSteps* const (&v)[G]) : FrontLanes<G>(v) {}
};

template <int32_t kLevel>
struct LeanTag {
    static constexpr int32_t value = kLevel;
};

// The steps of a phases-only chunk but its last (see runChunkWith): the
// phases wrap as a full step wraps them (frac4), the two ramps kept in
// registers and a single multiple's gains add their steps, each value with
// the operations of its own lane of a full step. They move side by side:
// on the v3 build the four phases and the four sums as the halves of one
// eight-lane vector (one add, one wrap and a blend that keeps the sums
// unwrapped), on the baseline build the sums in a vector beside the
// phases. A sum nobody moves (no such ramp, gains that hold) is not
// written back: adding its step of 0 would turn a -0 into +0. Returns the
// steps taken.
VELORIN_STEP_INLINE int32_t stepPhasesOnly(VoiceSteps& v) {
    const bool gains = v.multipleCount == 1 && !v.singleHeld;
    const int32_t n = v.steps - 1;
    const F4 sums{v.ramp0, v.ramp1, v.singleGain1, v.singleGain2};
    const F4 sumSteps{v.rampStep[0], v.rampStep[1], v.singleGain1Step, v.singleGain2Step};
#if VELORIN_KERNEL_V3
    F8 x = join8(v.accumulator, sums);
    const F8 step = join8(v.d, sumSteps);
#pragma GCC unroll 4
    for (int32_t s = 0; s < n; ++s) {
        const F8 sum = x + step;
        const F8 f = sum - reinterpret_cast<F8>(_mm256_floor_ps(reinterpret_cast<__m256>(sum)));
        const F8 wrapped = f < 1.0f ? f : F8{};
        x = __builtin_shufflevector(wrapped, sum, 0, 1, 2, 3, 12, 13, 14, 15);
    }
    const F4 phases = low4(x), moved = high4(x);
#else
    F4 phases = v.accumulator, moved = sums;
#pragma GCC unroll 4
    for (int32_t s = 0; s < n; ++s) {
        phases = frac4(phases + v.d);
        moved = moved + sumSteps;
    }
#endif
    v.accumulator = phases;
    if (v.rampCount > 0) v.ramp0 = moved[0];
    if (v.rampCount > 1) v.ramp1 = moved[1];
    if (gains) v.singleGain1 = moved[2], v.singleGain2 = moved[3];
    return n;
}

void runChunkWith(Plan& p, int32_t chunk) {
    using namespace Velorin_OscKernel;
    VoiceSteps v(p);
    v.beginChunk(chunk);
    int32_t s = 0;
    // A voice that renders nothing (an idle voice whose control outputs
    // read the sequencer, say) leaves behind its phases, ramps and a
    // multiple's gains, which move on by the same sums step by step, and
    // what its last step writes: each step's noise, LFO values, quantiser
    // and multiple are written again by the next from inputs written before
    // them in that step or held for the chunk. Only that last step runs in
    // full (the plan says where: rendersPhasesOnly).
    if (p.phasesOnly) s = stepPhasesOnly(v);
    for (; s < v.steps; ++s) {
        v.front(s);
        v.ownFilters(s);
        v.back(s);
    }
    v.endChunk();
    v.finish();
}

// What a phases-only chunk runs, for a plan with no oscillator, filter or
// output, no inverter or rectifier and at most one multiple (every plan a
// phases-only call gets: rendersPhasesOnly, or an idle sample-and-hold
// chain, which asks the same of the rest): the fields and operations of
// VoiceSteps that such a chunk reaches, in their order, without the
// set-up of the oscillators, filters and decimation it never runs (most of
// a resting voice's call, which lasts a few chunks). Its state goes back
// where VoiceSteps::finish() puts it; what finish() would write back
// unchanged (filters, DC blockers, controls) it leaves.
struct PhaseSteps {
    Plan& p;
    Velorin_OscVoice* const V;
    float* const bus;
    const uint32_t features;
    const int32_t steps, hostShift;
    int32_t lfoCount, rampCount, lagCount;
    float *lfoOut[8], *rampOut[14], *lagOut[4];
    const float* lagIn[4];
    int32_t lagChannel[4];
    float lagAttack[4], lagRelease[4], lag[4];
    float rampStep[14];
    float ramp0 = 0.0f, ramp1 = 0.0f;
    F4 accumulator, d;
    // The phases wrap by one subtraction of 1 where they may (see
    // stepPhases).
    bool plainWrap;
    int32_t shSource, shTrigger, quantiserSource;
    float quantiserSteps, quantiserRecip, shPrevious;
    int32_t multipleCount, multipleIndex = 0;
    const float* single[6];
    float* singleOut;
    float singleGain1 = 0.0f, singleGain1Step = 0.0f, singleGain2 = 0.0f, singleGain2Step = 0.0f;
    bool singleHeld = false;
    float heldA = 0.0f, heldB = 0.0f;

    // Whether a plan's phases-only chunks come down to what this runs.
    static bool fits(const Plan& p) {
        using namespace Velorin_OscKernel;
        const Velorin_OscKernel::Routing& r = *p.routing;
        return !(p.features & (kOscillators | kFilters | kAudio)) && r.inverterCount == 0 &&
               r.rectifierCount == 0 && r.multipleCount <= 1 && r.lfoCount <= 8 && r.rampCount <= 14 &&
               p.lagCount <= 4;
    }

    // As VoiceSteps' construction sets these fields.
    VELORIN_STEP_INLINE explicit PhaseSteps(Plan& plan)
        : p(plan),
          V(plan.V),
          bus(plan.bus),
          features(plan.features),
          steps(plan.stepsPerChunk),
          hostShift(plan.F == 4 ? 2 : 1) {
        const Velorin_OscKernel::Routing& r = *p.routing;
        lfoCount = r.lfoCount, rampCount = r.rampCount, lagCount = p.lagCount;
        for (int32_t k = 0; k < lfoCount; ++k) lfoOut[k] = bus + r.lfoBus[k];
        for (int32_t i = 0; i < rampCount; ++i) rampOut[i] = bus + r.rampBus[i];
        for (int32_t l = 0; l < lagCount; ++l) {
            lagChannel[l] = p.lagChannel[l];
            lagIn[l] = bus + p.lagInput[l];
            lagOut[l] = bus + 24 + lagChannel[l];
            lagAttack[l] = p.lagAttack[l];
            lagRelease[l] = p.lagRelease[l];
        }
        accumulator = p.accumulator, d = p.d;
        // Phases in 0..1 and increments in +0..1 keep every sum in 0..2,
        // where x - floor(x) (or the baseline's fraction) is x - 1 from 1
        // on and x below it (exact: x and 1 lie within a factor of two),
        // never reaching 1: the same bits, zeros' signs included, from a
        // compare, a mask and a subtraction. (The voice keeps its phases in
        // 0..1 and its increments in 0 .. 1/2; anything else takes the
        // full wrap.)
        {
            const I4 phaseIn = accumulator >= 0.0f && accumulator < 1.0f;
            const I4 stepIn = reinterpret_cast<I4>(d) >= 0 && d < 1.0f;
            const I4 in = phaseIn & stepIn;
            plainWrap = (in[0] & in[1] & in[2] & in[3]) != 0;
        }
        shSource = r.shSource, shTrigger = r.shTrigger, quantiserSource = r.quantiserSource;
        quantiserSteps = r.steps, quantiserRecip = r.stepsRecip;
        shPrevious = V->shPreviousTrigger;
        multipleCount = r.multipleCount;
        for (int32_t k = 0; k < 6; ++k) single[k] = bus;
        singleOut = bus + 16;
        if (multipleCount == 1) {
            const int32_t i = r.multipleIndex[0];
            multipleIndex = i;
            const int32_t sources[6] = {r.in1A[i], r.in1B[i], r.inRM[i], r.rmSelector[i], r.in2A[i], r.in2B[i]};
            for (int32_t k = 0; k < 6; ++k) single[k] = bus + sources[k];
            singleOut = bus + 16 + i;
            singleGain1 = p.gain1.value[i], singleGain1Step = p.gain1.step[i];
            singleGain2 = p.gain2.value[i], singleGain2Step = p.gain2.step[i];
            singleHeld = r.multipleHeld[i] && singleGain1Step == 0.0f && singleGain2Step == 0.0f;
            if (singleHeld) {
                const float g1 = singleGain1 += singleGain1Step, g2 = singleGain2 += singleGain2Step;
                heldB = (*single[4] + *single[5]) * ((g2 - 1.0f) * *single[3] + 1.0f);
                heldA = (1.0f - g1) * *single[2] + g1;
            }
        }
    }

    // Whether eight plain steps from `phases` might take one to 1: not
    // where nine increments from it stay below 0.999 (each rounded sum
    // exceeds the exact one by at most a relative 2^-24 a step).
    VELORIN_STEP_INLINE bool reachesOne(F4 phases) const {
        const F4 reach = phases + d * 9.0f;
        return !noLane(~(reach < 0.999f));
    }

    // VoiceSteps::stepPhasesOnly: the steps of the chunk but its last.
    VELORIN_STEP_INLINE void stepPhases() {
        const bool gains = multipleCount == 1 && !singleHeld;
        const int32_t n = steps - 1;
        const F4 sums{ramp0, ramp1, singleGain1, singleGain2};
        const F4 sumSteps{rampStep[0], rampStep[1], singleGain1Step, singleGain2Step};
        F4 phases, moved;
#if VELORIN_KERNEL_V3
        F8 x = join8(accumulator, sums);
        const F8 step = join8(d, sumSteps);
        if (plainWrap) {
            // 1 off the phases that reach it; the sums less +0 (no bit changes).
            const I8 ones = reinterpret_cast<I8>(F8{1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f});
            // Eight steps at a time; where none of them takes a phase to 1
            // (see reachesOne) each subtracts +0 and the sums alone remain.
            int32_t s = 0;
            for (; s + 8 <= n; s += 8)
                if (reachesOne(low4(x))) {
#pragma GCC unroll 8
                    for (int32_t i = 0; i < 8; ++i) {
                        const F8 sum = x + step;
                        x = sum - reinterpret_cast<F8>((sum >= 1.0f) & ones);
                    }
                } else {
#pragma GCC unroll 8
                    for (int32_t i = 0; i < 8; ++i) x = x + step;
                }
            // The fewer than eight steps left, the same way.
            if (!reachesOne(low4(x)))
                for (; s < n; ++s) x = x + step;
            for (; s < n; ++s) {
                const F8 sum = x + step;
                x = sum - reinterpret_cast<F8>((sum >= 1.0f) & ones);
            }
        } else {
#pragma GCC unroll 4
            for (int32_t s = 0; s < n; ++s) {
                const F8 sum = x + step;
                const F8 f = sum - reinterpret_cast<F8>(_mm256_floor_ps(reinterpret_cast<__m256>(sum)));
                const F8 wrapped = f < 1.0f ? f : F8{};
                x = __builtin_shufflevector(wrapped, sum, 0, 1, 2, 3, 12, 13, 14, 15);
            }
        }
        phases = low4(x), moved = high4(x);
#else
        phases = accumulator, moved = sums;
        if (plainWrap) {
            const I4 ones = reinterpret_cast<I4>(splat(1.0f));
            int32_t s = 0;
            for (; s + 8 <= n; s += 8)
                if (reachesOne(phases)) {
#pragma GCC unroll 8
                    for (int32_t i = 0; i < 8; ++i) {
                        const F4 sum = phases + d;
                        phases = sum - reinterpret_cast<F4>((sum >= 1.0f) & ones);
                        moved = moved + sumSteps;
                    }
                } else {
#pragma GCC unroll 8
                    for (int32_t i = 0; i < 8; ++i) {
                        phases = phases + d;
                        moved = moved + sumSteps;
                    }
                }
            if (!reachesOne(phases))
                for (; s < n; ++s) {
                    phases = phases + d;
                    moved = moved + sumSteps;
                }
            for (; s < n; ++s) {
                const F4 sum = phases + d;
                phases = sum - reinterpret_cast<F4>((sum >= 1.0f) & ones);
                moved = moved + sumSteps;
            }
        } else {
#pragma GCC unroll 4
            for (int32_t s = 0; s < n; ++s) {
                phases = frac4(phases + d);
                moved = moved + sumSteps;
            }
        }
#endif
        accumulator = phases;
        if (rampCount > 0) ramp0 = moved[0];
        if (rampCount > 1) ramp1 = moved[1];
        if (gains) singleGain1 = moved[2], singleGain2 = moved[3];
    }

    // Chunk `chunk` (its engine signals set, the lags and the trigger's
    // last value in the record): VoiceSteps' beginChunk(), its
    // stepPhasesOnly(), front() of the last step and endChunk().
    VELORIN_STEP_INLINE void runChunk(int32_t chunk) {
        using namespace Velorin_OscKernel;
        const float* const white = V->white + 16 * chunk;
        const float* const pink = V->pink + 16 * chunk;
        for (int32_t l = 0; l < lagCount; ++l) lag[l] = V->lag[lagChannel[l]];
        shPrevious = V->shPreviousTrigger;
        if (rampCount <= 2) {
            rampStep[0] = p.rampStep[0];
            rampStep[1] = p.rampStep[1];
        } else {
            for (int32_t i = 0; i < rampCount; ++i) rampStep[i] = p.rampStep[i];
        }
        ramp0 = rampCount > 0 ? *rampOut[0] : 0.0f, ramp1 = rampCount > 1 ? *rampOut[1] : 0.0f;
        if (p.phasesStepped)
            accumulator = p.accumulator;
        else
            stepPhases();

        // The last step (front()): noise, the LFO and map signals' last
        // quarter, ramps, lags, phases and helpers.
        const int32_t host = (steps - 1) >> hostShift;
        if (features & kWhiteOnBus) {
            bus[2] = pink[host];
            bus[3] = white[host];
        }
        const Velorin_OscKernel::Routing& r = *p.routing;
        for (int32_t k = 0; k < lfoCount; ++k) *lfoOut[k] = p.lfoValues[r.lfoSlot[k]][3];
        if (rampCount <= 2) {
            if (rampCount > 0) *rampOut[0] = ramp0 += rampStep[0];
            if (rampCount > 1) *rampOut[1] = ramp1 += rampStep[1];
        } else {
            for (int32_t i = 0; i < rampCount; ++i) *rampOut[i] += rampStep[i];
        }
        for (int32_t l = 0; l < lagCount; ++l) {
            const float x = *lagIn[l];
            float y = lag[l];
            y = x + (y - x) * (y < x ? lagAttack[l] : lagRelease[l]);
            lag[l] = y;
            *lagOut[l] = y;
        }
        accumulator = frac4(accumulator + d);
        if (features & kSampleHold) {
            const float trigger = bus[shTrigger];
            if (trigger > 0.0f && shPrevious <= 0.0f) bus[55] = bus[shSource];
            shPrevious = trigger;
        }
        if (features & kQuantiser)
            bus[54] = __builtin_floorf(bus[quantiserSource] * quantiserSteps + 0.5f) * quantiserRecip;
        if (singleHeld) {
            const float v = heldB + (*single[0] + *single[1]) * heldA;
            const float lo = v < 10.0f ? v : 10.0f;
            *singleOut = lo > -10.0f ? lo : -10.0f;
        } else if (multipleCount == 1) {
            const float a1 = *single[0], a2 = *single[1], rm = *single[2], rmSel = *single[3];
            const float b1 = *single[4], b2 = *single[5];
            const float g1 = singleGain1 += singleGain1Step, g2 = singleGain2 += singleGain2Step;
            const float v = (b1 + b2) * ((g2 - 1.0f) * rmSel + 1.0f) + (a1 + a2) * ((1.0f - g1) * rm + g1);
            const float lo = v < 10.0f ? v : 10.0f;
            *singleOut = lo > -10.0f ? lo : -10.0f;
        }

        if (!(features & kWhiteOnBus)) {
            bus[2] = pink[15];
            bus[3] = white[15];
        }
        for (int32_t l = 0; l < lagCount; ++l) V->lag[lagChannel[l]] = lag[l];
        V->shPreviousTrigger = shPrevious;
        if (p.phasesStepped) p.accumulator = accumulator;
    }

    // VoiceSteps::finish() of such a plan.
    VELORIN_STEP_INLINE void finish() {
        p.accumulator = accumulator;
        if (multipleCount == 1) {
            p.gain1.value[multipleIndex] = singleGain1;
            p.gain2.value[multipleIndex] = singleGain2;
        }
    }
};

// The chunks of a phases-only call (see runPhasesOnlyBaseline): the steps'
// state set up once, each chunk's last step whole (no filter or output
// runs in such a voice). A chunk's construction would read what the record
// holds of the lags and the trigger, which the procedure's hook may step
// before the chunk (an idle sample-and-hold chain), and its finish would
// leave there what the chunk's last step wrote: both pass through the
// record here. The rest of what a chunk's construction reads holds for the
// call or is set per chunk by beginChunk.
void runPhasesOnlyWith(Plan& p, int32_t chunks, const Velorin_OscKernel::ChunkHooks& hooks) {
    hooks.before(hooks.context, 0);
    if (PhaseSteps::fits(p)) {
        PhaseSteps v(p);
        for (int32_t c = 0; c < chunks; ++c) {
            if (c > 0) hooks.before(hooks.context, c);
            v.runChunk(c);
            hooks.after(hooks.context, c);
        }
        v.finish();
        return;
    }
    VoiceSteps v(p);
    Velorin_OscVoice* const V = p.V;
    for (int32_t c = 0; c < chunks; ++c) {
        if (c > 0) {
            hooks.before(hooks.context, c);
            for (int32_t l = 0; l < v.lagCount; ++l) v.lag[l] = V->lag[v.lagChannel[l]];
            v.shPrevious = V->shPreviousTrigger;
        }
        v.beginChunk(c);
        for (int32_t s = stepPhasesOnly(v); s < v.steps; ++s) v.front(s);
        v.endChunk();
        if (c + 1 < chunks) {
            for (int32_t l = 0; l < v.lagCount; ++l) V->lag[v.lagChannel[l]] = v.lag[l];
            V->shPreviousTrigger = v.shPrevious;
        }
        hooks.after(hooks.context, c);
    }
    v.finish();
}

// The chunks of a call of G voices (1 to kMaxGroup) whose filter 1 alone is
// heard, all at one oversampling: their steps interleave, and each step's
// filters are up to four vectors (chains) whose lane i is voice 4c + i's
// filter 1, so the ladder's chain of dependent saturations runs once for
// four voices instead of once per voice. Chains are independent of each other: while one
// waits on its saturations the processor runs the other, and the voices'
// own work of the step fills the gaps. Every lane computes what a voice's
// own vector computes in its lane 0, so a voice renders the same bits in a
// group as alone.
template <int32_t G>
void runGroupOf(Plan* const* plans, int32_t chunks, const Velorin_OscKernel::ChunkHooks& hooks) {
    constexpr int32_t kChains = (G + 3) / 4;
    // On the v3 build chains run two by two as eight-lane ladders (a last
    // odd chain beside four lanes at rest).
    using Chains = GroupChains<kChains>;
    constexpr bool kWide = Chains::kWide;
    constexpr int32_t kWides = Chains::kWides;
    constexpr int32_t kQuarters = Chains::kQuarters;
    // The voices' steps and the group's vectors are set up once for the
    // call: what they hold from the plans holds for all its chunks.
    hooks.before(hooks.context, 0);
    alignas(VoiceSteps) unsigned char storage[G][sizeof(VoiceSteps)];
    VoiceSteps* v[G];
    for (int32_t i = 0; i < G; ++i) v[i] = ::new (static_cast<void*>(storage[i])) VoiceSteps(*plans[i]);
    // Chunk c between the procedure's hooks.
    auto beginChunk = [&](int32_t c) VELORIN_STEP_LAMBDA {
        if (c > 0) hooks.before(hooks.context, c);
        for (int32_t i = 0; i < G; ++i) v[i]->beginChunk(c);
    };
    auto endChunk = [&](int32_t c) VELORIN_STEP_LAMBDA {
        for (int32_t i = 0; i < G; ++i) v[i]->endChunk();
        hooks.after(hooks.context, c);
    };
    // Lane i of chain c is voice 4c + i's filter 1.
    F4 state[kQuarters][6] = {};
    bool highPass[kQuarters] = {};
    for (int32_t i = 0; i < G; ++i) {
        for (int32_t r = 0; r < 6; ++r) state[i / 4][r][i % 4] = v[i]->state[r][0];
        highPass[i / 4] = highPass[i / 4] || v[i]->highPassRead;
    }
    const F4 limit = Velorin_OscFilter::saturationLimit();
    F4 x[kQuarters] = {}, a[kQuarters] = {}, m[kQuarters] = {}, g[kQuarters] = {}, k[kQuarters] = {},
       h[kQuarters] = {}, n[kQuarters] = {};
    // Calibrated voices (a group's voices are all calibrated or all not)
    // work out their coefficients four at a time.
    const bool calibrated = v[0]->calibrated;
    const Velorin_OscFilter::Segment* curves[kChains][4] = {};
    for (int32_t i = 0; i < G; ++i) curves[i / 4][i % 4] = v[i]->curve;
    // Lanes without a voice then read the curve at note 0: their input and
    // feedback stay 0, so their state does too, and nothing reads them.
    const Velorin_OscFilter::Segment* const sharedCurve =
        calibrated && curvesEqual<G>(curves, plans) ? curves[0][0] : nullptr;
    // Where every voice reads only its low-pass output, each step stores
    // its lane straight to the voice's bus.
    bool lowPassOnly = true;
    float* lowPassOut[G];
    for (int32_t i = 0; i < G; ++i) {
        lowPassOnly = lowPassOnly && v[i]->singleKind == 0 && v[i]->filterOutLane[0] == 0;
        lowPassOut[i] = v[i]->filterOut[0];
    }
    [[maybe_unused]] typename Chains::WideState both;
    Chains::joinState(state, both);
    // Software-pipelined: where nothing a step computes before the filters
    // reads their output (only the outputs read filter 1's low-pass), step
    // s + 1's oscillators, helpers and filter controls go between step s's
    // saturations (below).
    // The same where every voice reads only filter 1's high-pass, and
    // only its outputs read it: the steps store the high-pass (the
    // ladder's outputs() after its last stage) where the others store the
    // low-pass.
    bool highPassOnly = !lowPassOnly;
    for (int32_t i = 0; i < G && highPassOnly; ++i) {
        const VoiceSteps& u = *v[i];
        highPassOnly = u.singleKind == 1 && u.filterOutLane[0] == 0 && u.highPassRead;
        int32_t readers = 0;
        for (const int32_t out : {u.out1, u.out1B, u.out2, u.out2B}) {
            highPassOnly = highPassOnly && (out == 0 || u.bus + out == u.filterOut[0]);
            readers += out != 0 && u.bus + out == u.filterOut[0] ? 1 : 0;
        }
        highPassOnly = highPassOnly && u.V->usage[u.filterOut[0] - u.bus] == readers;
    }
    bool pipelined = sharedCurve && (lowPassOnly || highPassOnly);
    bool toOutputsOnly = true;
    for (int32_t i = 0; i < G; ++i)
        toOutputsOnly = toOutputsOnly && (highPassOnly || v[i]->p.routing->lowPassToOutputsOnly);
    // Where the multiples read the low-pass (a gate or a ring modulation
    // after the filter), the steps pipeline the same way with the
    // multiples of step s + 1 after step s's outputs (multiplesLast()):
    // in groups of eight voices or more, whose ladders' chains are long
    // enough to cover the voices' steps (groups of four ran slower so:
    // 2-7 % per key, where the plain steps below overlap well enough).
    bool multiplesLast = G >= 8 && pipelined && !toOutputsOnly && !highPassOnly;
    for (int32_t i = 0; i < G && multiplesLast; ++i) multiplesLast = v[i]->multiplesLast(lowPassOut[i]);
    pipelined = pipelined && (toOutputsOnly || multiplesLast);
    typename GroupVectors<G>::Room room;
    GroupVectors<G> vectors(v, room);
    // Voices whose oscillators something modulates and share a ModQuad or
    // ModPair: the pipelined steps run every voice's step up to its
    // oscillators and those shared oscillators with the other shared ones,
    // and each voice's frontRest() in place of its front(s).
    const bool modStepped = vectors.modStepped();
#if VELORIN_KERNEL_V3
    auto& quads = vectors.quads;
    const int32_t quadCount = vectors.quadCount;
    auto& fourQuads = vectors.fourQuads;
    const int32_t fourQuadCount = vectors.fourQuadCount;
    auto& decimators = vectors.decimators;
    const int32_t decimatorCount = vectors.decimatorCount;
#endif
    auto& pairs = vectors.pairs;
    const int32_t pairCount = vectors.pairCount;
    auto& solo = vectors.solo;
    const int32_t soloCount = vectors.soloCount;
    // The high-pass coefficient holds for the chunk; so do the drive, its
    // compensation and the resonance where no voice's filter controls move
    // and nothing modulates the resonance: then they fill their lanes once.
    bool controlsHold = true;
    // The same where voices' cutoffs move but nothing else (the routed
    // form moves them in its lanes).
    bool holdButCutoffs = true, cutoffsMove = false;
    for (int32_t i = 0; i < G; ++i) {
        h[i / 4][i % 4] = v[i]->H[0];
        controlsHold = controlsHold && !v[i]->filterControlsMove && v[i]->driveStatic && !v[i]->resModOn;
        holdButCutoffs = holdButCutoffs && (!v[i]->filterControlsMove || v[i]->onlyCutoffMoves()) &&
                         v[i]->driveStatic && !v[i]->resModOn;
        cutoffsMove = cutoffsMove || v[i]->filterControlsMove;
    }
    if (holdButCutoffs)
        for (int32_t i = 0; i < G; ++i) {
            if (v[i]->filterControlsMove) v[i]->holdStillControls();
            a[i / 4][i % 4] = v[i]->filterGain.value[0];
            m[i / 4][i % 4] = v[i]->compensation[0];
            k[i / 4][i % 4] = v[i]->resonance.value[0];
        }
    const int32_t steps = v[0]->steps;
    // The pipelined steps: every value is computed from the same inputs as
    // in the plain loop below, so each voice keeps its bits. On the v3
    // build two chains run as one eight-lane ladder, as below.
    {
        bool allLean = controlsHold && !highPassOnly;
        for (int32_t i = 0; i < G; ++i) allLean = allLean && v[i]->lean();
        // Every voice routed() and in a quad (v3, four by four in order):
        // the voices' steps in vectors.
        bool allRouted = kV3 && G % 4 == 0 && holdButCutoffs && !highPassOnly;
        for (int32_t i = 0; i < G; ++i) allRouted = allRouted && v[i]->lean(true);
#if VELORIN_KERNEL_V3
        allRouted = allRouted && quadCount == G / 4 && decimatorCount == G / 2;
#endif
        // ... whose outputs are rendered and read filter 1's low-pass or
        // "none" (the paired decimation then takes the low-pass from the
        // ladder's vector, and the bus gets it at the chunk's end).
        for (int32_t i = 0; i < G; ++i)
            for (const int32_t out : {v[i]->out1, v[i]->out1B, v[i]->out2, v[i]->out2B})
                allRouted = allRouted && v[i]->audio && (out == 0 || v[i]->bus + out == lowPassOut[i]);
        for (int32_t i = 0; i < G; ++i) allRouted = allRouted && v[i]->routed();
        // Voices that all step their oscillators in a ModQuad or ModPair
        // and whose steps before the filters come down to plainInputs(s),
        // advanceOscillators() and the multiples, with no noise on the bus
        // and no quantiser: a group of four runs them without a test of
        // any of those per voice and step.
        bool plainMod = modStepped;
        for (int32_t i = 0; i < G; ++i)
            plainMod = plainMod && v[i]->plainFront() && v[i]->modPaired &&
                       !(v[i]->features & (Velorin_OscKernel::kWhiteOnBus | Velorin_OscKernel::kQuantiser));
        auto run = [&](auto leanTag) VELORIN_STEP_LAMBDA {
            // Every voice lean(): their steps without the tests for the rest.
            constexpr bool kLean = decltype(leanTag)::value >= 1 && decltype(leanTag)::value <= 2;
            // Every voice routed(): the lean steps of the four voices of a
            // chain in the lanes of vectors. Each lane runs the operations
            // its voice's lean steps run, in their order, so each voice
            // keeps its bits; the bus gets the values nobody reads during
            // the chunk at its end.
            constexpr bool kRouted = kV3 && decltype(leanTag)::value == 2 && G % 4 == 0;
            // The multiples of step s + 1 after step s's outputs.
            constexpr bool kMultiplesLast = decltype(leanTag)::value < 0;
            // Every voice plainFront() and modPaired, none with noise on
            // the bus or a quantiser (plainMod below).
            constexpr bool kPlainMod = decltype(leanTag)::value == 3;
#if VELORIN_KERNEL_V3
            constexpr int32_t kPairs = kRouted ? G / 2 : 1;
            // The voices' lanes: eight-lane vectors where chains run two by
            // two as one ladder, else one four-lane vector per chain.
            using RV = typename WideLanes<kWide>::Type;
            constexpr int32_t kWidth = kWide ? 8 : 4, kVectors = kWide ? kWides : kChains;
            // Lanes without a voice stay 0.
            RV ramp0[kVectors] = {}, ramp1[kVectors] = {}, step0[kVectors] = {}, step1[kVectors] = {};
            RV heldA[kVectors] = {}, heldB[kVectors] = {}, cutoff[kVectors] = {}, depth1[kVectors] = {};
            RV depth2[kVectors] = {}, mixed[kVectors] = {};
            // Moving cutoffs: filter 1's step in the lanes whose voice moves
            // its filter controls. (The other filters' cutoffs are heard by
            // nobody, and nothing reads a plan's cutoffs after its call.)
            using RI = decltype(RV{} < RV{});
            RV cutoffStep[kVectors] = {};
            RI cutoffMoving[kVectors] = {};
            // The eight-lane ladders' inputs (and their held ones).
            F8 wideX[kWides] = {}, wideN[kWides] = {}, wideA[kWides] = {}, wideM[kWides] = {}, wideK[kWides] = {},
               wideH[kWides] = {}, wideLimit[kWides] = {};
            // The phases of oscillators 3 and 4 of a quad's voices (voice i
            // in lanes 2i, 2i + 1), which each voice advances although
            // nobody hears them; those of 1 and 2 are the quad's own.
            constexpr int32_t kQuadCount = kRouted ? G / 4 : 1;
            F8 upperPhase[kQuadCount], upperIncrement[kQuadCount];
            const float* white[G];
            // The chunk's noise drive per host sample, eight voices a vector.
            F8 noise[16][kWides];
            // The decimation pairs' inputs: per lane (left and right of two
            // voices) each of its two terms is the low-pass or "none".
            I4 lowPassFirst[kPairs], lowPassSecond[kPairs];
            F4 none[kPairs];
            F4 lastLowPass[kQuarters] = {};
            // Eight voices' blockers and decimation per eight-lane ladder.
            constexpr bool kLaneDecimation = kRouted && kWide;
            // The same where the multiples run last, four voices at once
            // (LateLanes), and every voice's outputs read one multiple's
            // output or "none": the blockers then take that multiple's
            // vector as the routed form takes the low-pass (below).
            constexpr bool kLateDecimation = kMultiplesLast && G % 4 == 0 && kWide;
            // A group of four whose two pairs decimate what the routed or
            // the late outputs' form hands them (below): one lane decimator
            // in their place where left and right are the same (`mono`),
            // whose chains then do the pairs' vector work in one pass, with
            // one blocker vector, one test of the step and one store of a
            // host sample for the four voices. (Without `mono` it would run
            // twice the chains of the pairs.)
            constexpr bool kQuadDecimation = G == 4 && !kMultiplesLast && !kWide;
            bool quadLanes = false;
            LaneDecimator lanes[kLaneDecimation || kLateDecimation || kQuadDecimation ? kWides : 1];
            // Which of each lane's outputs the eight-lane decimators take.
            const auto takeLanes = [&] {
                for (int32_t w = 0; w < kWides; ++w) {
                    const int32_t count = G - 8 * w < 8 ? G - 8 * w : 8;
                    for (int32_t l = 0; l < count; ++l) {
                        const VoiceSteps* const u = v[8 * w + l];
                        lanes[w].firstL[l] = u->out1 != 0 ? -1 : 0;
                        lanes[w].secondL[l] = u->out1B != 0 ? -1 : 0;
                        lanes[w].firstR[l] = u->out2 != 0 ? -1 : 0;
                        lanes[w].secondR[l] = u->out2B != 0 ? -1 : 0;
                    }
                    lanes[w].template exchange<false>(decimators + 4 * w, count / 2, v[0]->quadruple);
                    lanes[w].checkMono(v[0]->quadruple);
                }
            };
            if constexpr (kLaneDecimation) takeLanes();
            if constexpr (kRouted) {
                for (int32_t j = 0; j < kPairs; ++j) {
                    const VoiceSteps* const u = v[2 * j];
                    const VoiceSteps* const w = v[2 * j + 1];
                    lowPassFirst[j] = I4{u->out1, u->out2, w->out1, w->out2} != 0;
                    lowPassSecond[j] = I4{u->out1B, u->out2B, w->out1B, w->out2B} != 0;
                }
                for (int32_t i = 0; i < G; ++i) {
                    const int32_t c = i / kWidth, l = i % kWidth;
                    heldA[c][l] = v[i]->heldA, heldB[c][l] = v[i]->heldB;
                    cutoff[c][l] = v[i]->cutoff.value[0];
                    cutoffStep[c][l] = v[i]->cutoff.step[0];
                    cutoffMoving[c][l] = v[i]->filterControlsMove ? -1 : 0;
                    depth1[c][l] = v[i]->filterFm1Depth.value[0], depth2[c][l] = v[i]->filterFm2Depth.value[0];
                }
                for (int32_t q = 0; q < kQuadCount; ++q) {
                    const VoiceSteps* const* const u = v + 4 * q;
                    upperPhase[q] = F8{u[0]->accumulator[2], u[0]->accumulator[3], u[1]->accumulator[2],
                                       u[1]->accumulator[3], u[2]->accumulator[2], u[2]->accumulator[3],
                                       u[3]->accumulator[2], u[3]->accumulator[3]};
                    upperIncrement[q] = F8{u[0]->d[2], u[0]->d[3], u[1]->d[2], u[1]->d[3],
                                           u[2]->d[2], u[2]->d[3], u[3]->d[2], u[3]->d[3]};
                }
                if constexpr (kWide)
                    for (int32_t w = 0; w < kWides; ++w) {
                        wideA[w] = join8(a[2 * w], a[2 * w + 1]), wideM[w] = join8(m[2 * w], m[2 * w + 1]);
                        wideK[w] = join8(k[2 * w], k[2 * w + 1]), wideH[w] = join8(h[2 * w], h[2 * w + 1]);
                        wideLimit[w] = join8(limit, limit);
                    }
            }
            // What each chunk brings: the voices' ramps and noise, and
            // "none".
            auto routedChunk = [&]() VELORIN_STEP_LAMBDA {
                if constexpr (kRouted) {
                    if constexpr (kLaneDecimation) {
                        for (int32_t i = 0; i < G; ++i) lanes[i / 8].none[i % 8] = v[i]->bus[0];
                    } else {
                        if (quadLanes)
                            for (int32_t i = 0; i < G; ++i) lanes[0].none[i] = v[i]->bus[0];
                        for (int32_t j = 0; j < kPairs; ++j) {
                            const VoiceSteps* const u = v[2 * j];
                            const VoiceSteps* const w = v[2 * j + 1];
                            none[j] = F4{u->bus[0], u->bus[0], w->bus[0], w->bus[0]};
                        }
                    }
                    for (int32_t i = 0; i < G; ++i) {
                        const int32_t c = i / kWidth, l = i % kWidth;
                        ramp0[c][l] = v[i]->ramp0, ramp1[c][l] = v[i]->ramp1;
                        step0[c][l] = v[i]->rampStep[0], step1[c][l] = v[i]->rampStep[1];
                        white[i] = v[i]->white;
                    }
                    if constexpr (kWide)
                        for (int32_t w = 0; w < kWides; ++w)
                            for (int32_t half = 0; half < 2; ++half) {
                                F8 rows[8] = {};
                                for (int32_t l = 0; l < 8 && 8 * w + l < G; ++l)
                                    __builtin_memcpy(&rows[l], white[8 * w + l] + 8 * half, sizeof(F8));
                                transpose8(rows);
                                for (int32_t h = 0; h < 8; ++h)
                                    noise[8 * half + h][w] = rows[h] * Velorin_OscFilter::kNoiseDrive;
                            }
                }
            };
#endif
#if VELORIN_KERNEL_V3
            using Lanes = typename WideLanes<kWide>::Type;
#else
            using Lanes = F4;
#endif
            constexpr int32_t kLadders = kWide ? kWides : kChains;
            // The multiples and filter controls of four voices at once
            // (LateLanes), where every voice takes that form; built only
            // for groups of whole chains (eight, twelve, sixteen voices:
            // each size built adds to the kernel's compile time) and for
            // fifteen, the group that sixteen sounding voices make beside
            // the current voice.
            constexpr bool kLate = kMultiplesLast && (G % 4 == 0 || G == 15);
            const bool lateLanes = kLate && holdButCutoffs && LateLanes<G>::fits(v);
            LateLanesIf<kLate, G> late(v);
            // Their steps before the filters four voices at once as well
            // (FrontLanes), where every voice takes that form (whole chains
            // only).
            constexpr bool kFront = kLate && G % 4 == 0;
            bool frontLanes = false;
            if constexpr (kFront) frontLanes = lateLanes && !modStepped && FrontLanes<G>::fits(v);
            FrontLanesIf<kFront, G> front(v);
            // The filter controls of a group of four in lanes, where the
            // multiples run in the voices' fronts.
            constexpr bool kQuadControls = G == 4 && !kMultiplesLast && !kLean && !kRouted;
            bool controlLanes = false;
            if constexpr (kQuadControls) controlLanes = controlsHold && ControlLanes::fits(v);
            ControlLanesIf<kQuadControls, G> quadControls(v);
            if constexpr (kFront) {
                if (pairCount != 0) front.phasesInVoices = true;
                if (frontLanes && front.rampsFeedFm) late.fmLanes1 = front.ramp0, late.fmLanes2 = front.ramp1;
            }
            // Every voice's multiples, after the outputs of the step before.
            auto multiples = [&]() VELORIN_STEP_LAMBDA {
                if constexpr (kLate) {
                    if (lateLanes)
                        late.multiples();
                    else
                        for (int32_t i = 0; i < G; ++i) v[i]->multiples();
                } else if constexpr (kMultiplesLast) {
                    for (int32_t i = 0; i < G; ++i) v[i]->multiples();
                }
            };
#if VELORIN_KERNEL_V3
            // The multiple whose output every voice's outputs read (or
            // "none"), where the late lanes' blockers take its vector.
            int32_t decimatedMultiple = -1;
            if constexpr (kLateDecimation) {
                bool fits = lateLanes && soloCount == 0 && decimatorCount == G / 2;
                for (int32_t j = 0; j < 2 && fits && decimatedMultiple < 0; ++j) {
                    bool all = true;
                    for (int32_t i = 0; i < G && all; ++i)
                        for (const int32_t out : {v[i]->out1, v[i]->out1B, v[i]->out2, v[i]->out2B})
                            all = all && v[i]->audio && (out == 0 || v[i]->bus + out == v[i]->multipleOut[j]);
                    if (all) decimatedMultiple = j;
                }
                if (decimatedMultiple >= 0) takeLanes();
            }
            const bool laneDecimation = kLaneDecimation || decimatedMultiple >= 0;
#endif
            // Every voice plainFront(): their steps before the filters
            // without the tests for what none of them runs.
            bool plainFronts = !kLean;
            // ... and what some of them run: noise on the bus, phases that
            // move outside a ModQuad or ModPair, a quantiser.
            bool plainNoise = false, plainPhases = false, plainQuantiser = false;
            for (int32_t i = 0; i < G; ++i) {
                plainFronts = plainFronts && v[i]->plainFront();
                plainNoise = plainNoise || (v[i]->features & Velorin_OscKernel::kWhiteOnBus);
                plainPhases = plainPhases || !v[i]->modPaired;
                plainQuantiser = plainQuantiser || (v[i]->features & Velorin_OscKernel::kQuantiser);
            }
            // A group of four plain fronts: their inputs (and multiples,
            // where they share a held form) four voices at once.
            constexpr bool kPlainLanes = kQuadControls;
            bool plainLanes = false;
            if constexpr (kPlainLanes) plainLanes = (kPlainMod || plainFronts) && PlainLanes::fits(v);
            PlainLanesIf<kPlainLanes, G> plain(v);
            bool laneMultiples = false;
            // What the plain lanes' voices' plainRest() runs of its own:
            // their phases where neither a vector nor the lanes move them,
            // their quantisers where not in lanes, their multiples where
            // not in lanes; where none, the lanes skip it.
            bool restPhases = !kPlainMod && plainPhases, restQuantiser = !kPlainMod && plainQuantiser;
            if constexpr (kPlainLanes) {
                laneMultiples = plainLanes && plain.multiplesForm != 0;
                if (plainLanes && controlLanes) {
                    plain.feed(quadControls);
                    plain.lateCells(quadControls);
                }
#if VELORIN_KERNEL_V3
                // (An OscPair reads its voices' phases at each step.)
                bool ownPhases = plainLanes && !kPlainMod && vectors.pairCount == 0;
                for (int32_t i = 0; i < G; ++i) ownPhases = ownPhases && !v[i]->modPaired;
                if (ownPhases) plain.takePhases();
                if (plain.phasesHere) restPhases = false;
                if (plainLanes && restQuantiser && plain.takeQuantisers()) restQuantiser = false;
#endif
            }
            const bool restsRun = !laneMultiples || restPhases || restQuantiser;
#if VELORIN_KERNEL_V3
            // ... and where ModQuads step all their oscillators, their
            // phases and phase modulation in eight-lane vectors: in the
            // plainMod form, and in the plain one where every voice's
            // oscillators step in a ModQuad (noise on the bus or a
            // quantiser keep those voices out of plainMod: the lanes read
            // the modulation's inputs after plain.inputs() has written the
            // noise, where the voices' own advanceOscillators() read them).
            constexpr bool kPhaseLanes = kPlainLanes;
            bool phaseLanes = false;
            if constexpr (kPhaseLanes)
                phaseLanes = plainLanes && (kPlainMod || (plainFronts && modStepped && !plainPhases)) &&
                             vectors.modPairCount == 0 &&
                             PhaseLanes::fits(v, vectors.modQuads, vectors.modQuadCount, vectors.fourModQuadCount);
            PhaseLanesIf<kPhaseLanes, G> phases(v, vectors.modQuads, vectors.fourModQuads,
                                                phaseLanes ? vectors.fourModQuadCount : 0);
#endif
            // Step s's work before the filters, for voices first..end - 1.
            auto fronts = [&](int32_t s, int32_t first, int32_t end) VELORIN_STEP_LAMBDA {
                if constexpr (kPlainLanes) {
                    if (plainLanes) {
                        if (!kPlainMod && !modStepped && first == 0) plain.inputs(s, plainNoise);
#if VELORIN_KERNEL_V3
                        if (plain.phasesHere && first == 0) plain.phases();
                        if (plain.quantiserLanes && first == 0) plain.quantise();
#endif
                        if (restsRun)
                            for (int32_t i = first; i < end; ++i) {
                                if (laneMultiples)
                                    v[i]->template plainRest<false>(restPhases, restQuantiser);
                                else
                                    v[i]->template plainRest<true>(restPhases, restQuantiser);
                            }
                        if (laneMultiples && end == G) plain.multiples();
                        return;
                    }
                }
                if constexpr (kFront) {
                    if (frontLanes) {
                        // The chains of voices first..end - 1 (the pipeline's
                        // quarters of the group, rounded to whole chains).
                        for (int32_t c = (first + 3) / 4; c < (end + 3) / 4; ++c) front.front(s, c);
                        return;
                    }
                }
                if constexpr (!kRouted) {
                    for (int32_t i = first; i < end; ++i) {
                        if constexpr (kLean) {
                            v[i]->leanFront();
                        } else if (kPlainMod || plainFronts) {
                            if (!kPlainMod && !modStepped) v[i]->plainInputs(s, plainNoise);
                            v[i]->template plainRest<!kMultiplesLast>(!kPlainMod && plainPhases,
                                                                      !kPlainMod && plainQuantiser);
                        } else if (modStepped) {
                            v[i]->template frontRest<!kMultiplesLast>();
                        } else {
                            v[i]->template front<!kMultiplesLast>(s);
                        }
                    }
                }
            };
            // The ladders' coefficients of step s, and the notes they were
            // read at: a note that keeps its bits from one step to the next
            // (no cutoff modulation, or its sources at rest, as in most
            // held notes) keeps its coefficient, and the curve is read only
            // where some lane's note moved. (The routed eight-lane form
            // works its coefficients out as it goes.)
            auto curveOf = [&](Lanes note) VELORIN_STEP_LAMBDA {
#if VELORIN_KERNEL_V3
                if constexpr (kWide)
                    return curveOf8Loaded(sharedCurve, note);
                else
                    return curveOf4Loaded(sharedCurve, note);
#else
                return curveOfLanes(sharedCurve, note);
#endif
            };
            Lanes coefficient[kLadders], heldNote[kLadders] = {};
            for (int32_t c = 0; c < kLadders; ++c) coefficient[c] = curveOf(heldNote[c]);
            auto controls = [&](int32_t s) VELORIN_STEP_LAMBDA {
#if VELORIN_KERNEL_V3
                if constexpr (kRouted) {
                    // leanFront() and leanControls() of four voices at once.
#pragma GCC unroll 8
                    for (int32_t q = 0; q < kQuadCount; ++q)
                        upperPhase[q] = OscQuad::frac8(upperPhase[q] + upperIncrement[q]);
                    if (cutoffsMove) {
                        // The moving voices' cutoffs advance first, as their
                        // filter controls' do.
#pragma GCC unroll 4
                        for (int32_t c = 0; c < kVectors; ++c)
                            cutoff[c] = cutoffMoving[c] ? cutoff[c] + cutoffStep[c] : cutoff[c];
                    }
                    const int32_t host = s >> v[0]->hostShift;
                    if constexpr (kWide) {
                        constexpr int32_t kQuads = G / 4;
#pragma GCC unroll 2
                        for (int32_t w = 0; w < kWides; ++w) {
                            ramp0[w] = ramp0[w] + step0[w];
                            ramp1[w] = ramp1[w] + step1[w];
                            const F8 q0 = quads[2 * w]->scaled;
                            const F8 q1 = 2 * w + 1 < kQuads ? quads[2 * w + 1]->scaled : F8{};
                            const F8 first = __builtin_shufflevector(q0, q1, 0, 2, 4, 6, 8, 10, 12, 14);
                            const F8 second = __builtin_shufflevector(q0, q1, 1, 3, 5, 7, 9, 11, 13, 15);
                            const F8 v8 = heldB[w] + (first + second) * heldA[w];
                            const F8 lo = v8 < 10.0f ? v8 : F8{} + 10.0f;
                            mixed[w] = lo > -10.0f ? lo : F8{} - 10.0f;
                            wideX[w] = mixed[w];
                            coefficient[w] = curveOf8Loaded(
                                sharedCurve, ramp1[w] * depth2[w] + (ramp0[w] * depth1[w] + cutoff[w]));
                            wideN[w] = noise[host][w];
                        }
                        return;
                    } else {
#pragma GCC unroll 2
                        for (int32_t c = 0; c < kVectors; ++c) {
                            ramp0[c] = ramp0[c] + step0[c];
                            ramp1[c] = ramp1[c] + step1[c];
                            const F8 scaled = quads[c]->scaled;
                            const F4 first = __builtin_shufflevector(scaled, scaled, 0, 2, 4, 6);
                            const F4 second = __builtin_shufflevector(scaled, scaled, 1, 3, 5, 7);
                            const F4 v4 = heldB[c] + (first + second) * heldA[c];
                            const F4 lo = v4 < 10.0f ? v4 : splat(10.0f);
                            mixed[c] = lo > -10.0f ? lo : splat(-10.0f);
                            x[c] = mixed[c];
                            g[c] = ramp1[c] * depth2[c] + (ramp0[c] * depth1[c] + cutoff[c]);
                            n[c] = F4{white[4 * c][host], white[4 * c + 1][host], white[4 * c + 2][host],
                                      white[4 * c + 3][host]} *
                                   Velorin_OscFilter::kNoiseDrive;
                        }
                    }
                } else
#endif
                if constexpr (kLean) {
                    // The lanes built in registers: stored one by one, a
                    // vector read back would wait on the stores.
                    float xs[kChains * 4] = {}, gs[kChains * 4] = {}, ns[kChains * 4] = {};
#pragma GCC unroll 8
                    for (int32_t i = 0; i < G; ++i) {
                        v[i]->leanControls(xs[i], gs[i]);
                        ns[i] = v[i]->noiseDrive(s);
                    }
#pragma GCC unroll 4
                    for (int32_t c = 0; c < kChains; ++c) {
                        x[c] = F4{xs[4 * c], xs[4 * c + 1], xs[4 * c + 2], xs[4 * c + 3]};
                        g[c] = F4{gs[4 * c], gs[4 * c + 1], gs[4 * c + 2], gs[4 * c + 3]};
                        n[c] = F4{ns[4 * c], ns[4 * c + 1], ns[4 * c + 2], ns[4 * c + 3]};
                    }
                } else if (kLate && lateLanes) {
                    if constexpr (kLate) late.controls(s >> v[0]->hostShift, x, g, n);
                } else if (kQuadControls && controlLanes) {
                    if constexpr (kQuadControls) quadControls.controls(s >> v[0]->hostShift, x[0], g[0], n[0]);
                } else
                for (int32_t i = 0; i < G; ++i) {
                    float input, note, drive, resonance;
                    v[i]->laneControls(input, note, drive, resonance);
                    const int32_t c = i / 4, l = i % 4;
                    x[c][l] = input;
                    g[c][l] = note;
                    n[c][l] = v[i]->noiseDrive(s);
                    if (!controlsHold) {
                        a[c][l] = drive;
                        m[c][l] = v[i]->compensation[0];
                        k[c][l] = resonance;
                    }
                }
#pragma GCC unroll 4
                for (int32_t c = 0; c < kLadders; ++c) {
#if VELORIN_KERNEL_V3
                    // kWide alone, as in begin() below.
                    if constexpr (kWide) {
                        const F8 note = join8(g[2 * c], g[2 * c + 1]);
                        if (!sameBits(note, heldNote[c])) heldNote[c] = note, coefficient[c] = curveOf(note);
                    } else
#endif
                    if (!sameBits(g[c], heldNote[c])) heldNote[c] = g[c], coefficient[c] = curveOf(g[c]);
                }
            };
            // Step s's shared oscillators (and, where modStepped, every
            // voice's step up to its oscillators: a lean voice is in no
            // ModQuad or ModPair).
            auto oscillators = [&](int32_t s) VELORIN_STEP_LAMBDA {
#if VELORIN_KERNEL_V3
                // Routed: every voice is in a quad.
                const int32_t quadsToStep = kRouted ? G / 4 : quadCount;
#pragma GCC unroll 4
                for (int32_t j = 0; j < quadsToStep; ++j) quads[j]->template step<!kRouted>();
                if constexpr (!kRouted)
                    for (int32_t j = 0; j < fourQuadCount; ++j) fourQuads[j]->step();
#endif
                for (int32_t j = 0; j < pairCount; ++j) pairs[j]->step();
                if constexpr (!kLean) {
                    if (kPlainMod || (plainFronts && modStepped)) {
                        // vectors.modFronts(v, s) for plainFront() voices.
                        if (kPlainLanes && plainLanes) {
                            if constexpr (kPlainLanes) plain.inputs(s, !kPlainMod && plainNoise);
                        } else {
                            for (int32_t i = 0; i < G; ++i) v[i]->plainInputs(s, !kPlainMod && plainNoise);
                        }
#if VELORIN_KERNEL_V3
                        if constexpr (kPhaseLanes) {
                            if (phaseLanes) {
                                phases.step();
                                return;
                            }
                        }
#endif
                        for (int32_t i = 0; i < G; ++i)
                            if (kPlainMod || !plainPhases || v[i]->modPaired) v[i]->advanceOscillators();
#if VELORIN_KERNEL_V3
                        for (int32_t j = 0; j < vectors.modQuadCount; ++j) vectors.modQuads[j]->step();
                        for (int32_t j = 0; j < vectors.fourModQuadCount; ++j)
                            vectors.fourModQuads[j]->template step<true>();
#endif
                        for (int32_t j = 0; j < vectors.modPairCount; ++j) vectors.modPairs[j]->step();
                    } else if (modStepped) {
                        vectors.modFronts(v, s);
                    }
                }
            };
            Ladder<Lanes> ladder[kLadders];
            // A step's values between its stages (LadderStep), the step's
            // own.
            using Step = typename Ladder<Lanes>::Step;
            auto begin = [&](Step(&t)[kLadders]) VELORIN_STEP_LAMBDA {
#if VELORIN_KERNEL_V3
                // kWide is tested alone first: a branch for eight lanes must
                // be discarded wherever the ladders have four, before kRouted
                // (which still depends on the lean tag) is known.
                if constexpr (kWide) {
                    if constexpr (kRouted) {
#pragma GCC unroll 4
                        for (int32_t w = 0; w < kWides; ++w)
                            ladder[w].firstHeld(t[w], wideX[w], wideA[w], wideM[w], coefficient[w], wideK[w], wideH[w],
                                                wideN[w], wideLimit[w]);
                    } else {
#pragma GCC unroll 4
                        for (int32_t w = 0; w < kWides; ++w) {
                            const int32_t c = 2 * w;
                            ladder[w].firstHeld(t[w], join8(x[c], x[c + 1]), join8(a[c], a[c + 1]), join8(m[c], m[c + 1]),
                                                coefficient[w], join8(k[c], k[c + 1]), join8(h[c], h[c + 1]),
                                                join8(n[c], n[c + 1]), join8(limit, limit));
                        }
                    }
                } else
#endif
                {
#pragma GCC unroll 4
                    for (int32_t c = 0; c < kLadders; ++c)
                        ladder[c].firstHeld(t[c], x[c], a[c], m[c], coefficient[c], k[c], h[c], n[c], limit);
                }
            };
            // The ladders keep their state in themselves for the call (back
            // in `state` after its chunks).
#if VELORIN_KERNEL_V3
            if constexpr (kWide) {
                for (int32_t w = 0; w < kWides; ++w) ladder[w].hold(both[w]);
            } else
#endif
            {
                for (int32_t c = 0; c < kLadders; ++c) ladder[c].hold(state[c]);
            }
            Lanes lastCoefficient[kLadders] = {};
            constexpr int32_t q1 = (G + 3) / 4, q2 = (G + 1) / 2, q3 = (3 * G + 3) / 4;
            // A group of four orders its steps otherwise: its last voice's
            // front joins the gap before the fifth stage, the next step's
            // filter controls take the gap before the last, and a step's
            // outputs after the filters (DC blockers and decimation, which
            // wait on the low-pass) go into the next step's gap after its
            // second stage. The next step's first stage then follows this
            // step's last with nothing between them, and the outputs' wait
            // on the low-pass fills a gap instead of holding the next
            // chain back. Nothing else reads the cells the outputs read
            // (toOutputsOnly), and the next low-pass reaches them only
            // after that gap.
            constexpr bool kOutputsLate = G == 4 && !kMultiplesLast && !kRouted;
            // Where every voice's outputs read the one filter output it
            // stores or "none", and the voices decimate two by two, the
            // pairs take a step's filter outputs from its vector as the
            // routed form does (the sums the bus would give), and the bus
            // gets them at the chunk's end: nothing else reads those cells.
            // (v3: the baseline build decimates voice by voice.)
            [[maybe_unused]] bool outputsFromLanes = false;
            [[maybe_unused]] F4 lastOut[kQuarters] = {};
#if VELORIN_KERNEL_V3
            constexpr int32_t kLatePairs = kOutputsLate ? G / 2 : 1;
            I4 firstFromLanes[kLatePairs], secondFromLanes[kLatePairs];
            F4 noneOfPair[kLatePairs];
            if constexpr (kOutputsLate) {
                outputsFromLanes = soloCount == 0 && decimatorCount == G / 2;
                for (int32_t i = 0; i < G; ++i)
                    for (const int32_t out : {v[i]->out1, v[i]->out1B, v[i]->out2, v[i]->out2B})
                        outputsFromLanes =
                            outputsFromLanes && v[i]->audio && (out == 0 || v[i]->bus + out == lowPassOut[i]);
                for (int32_t j = 0; j < kLatePairs; ++j) {
                    const VoiceSteps* const u = v[2 * j];
                    const VoiceSteps* const w = v[2 * j + 1];
                    firstFromLanes[j] = I4{u->out1, u->out2, w->out1, w->out2} != 0;
                    secondFromLanes[j] = I4{u->out1B, u->out2B, w->out1B, w->out2B} != 0;
                }
            }
            if constexpr (kQuadDecimation) {
                if ((kRouted || outputsFromLanes) && decimatorCount == 2) {
                    takeLanes();
                    quadLanes = lanes[0].mono;
                }
            }
#endif
            auto back = [&](int32_t s) VELORIN_STEP_LAMBDA {
#if VELORIN_KERNEL_V3
                if constexpr (kLateDecimation) {
                    // (multiples() of step s ran before step s's filters:
                    // the cells hold lastMixed.)
                    if (decimatedMultiple >= 0) {
                        const int32_t j = decimatedMultiple;
                        const bool quadruple = v[0]->quadruple;
#pragma GCC unroll 2
                        for (int32_t w = 0; w < kWides; ++w) {
                            const F8 wide = join8(late.lastMixed[2 * w][j],
                                                  2 * w + 1 < kChains ? late.lastMixed[2 * w + 1][j] : F4{});
                            if (lanes[w].mono)
                                lanes[w].template step<true>(wide, s, quadruple);
                            else
                                lanes[w].template step<false>(wide, s, quadruple);
                        }
                        return;
                    }
                }
                if constexpr (kOutputsLate) {
                    if (quadLanes) {
                        lanes[0].template step<true>(join8(lastOut[0], F4{}), s, v[0]->quadruple);
                        return;
                    }
                    if (outputsFromLanes) {
                        const F4 from = lastOut[0];
                        const F4 pairs[2] = {__builtin_shufflevector(from, from, 0, 0, 1, 1),
                                             __builtin_shufflevector(from, from, 2, 2, 3, 3)};
#pragma GCC unroll 2
                        for (int32_t j = 0; j < kLatePairs; ++j)
                            decimators[j]->stepFrom((firstFromLanes[j] ? pairs[j] : noneOfPair[j]) +
                                                        (secondFromLanes[j] ? pairs[j] : noneOfPair[j]),
                                                    s);
                        return;
                    }
                }
#endif
                for (int32_t j = 0; j < soloCount; ++j) solo[j]->back(s);
#if VELORIN_KERNEL_V3
                for (int32_t j = 0; j < decimatorCount; ++j) decimators[j]->step(s);
#endif
            };
            for (int32_t chunk = 0; chunk < chunks; ++chunk) {
            beginChunk(chunk);
#if VELORIN_KERNEL_V3
            routedChunk();
            if constexpr (kLateDecimation)
                if (decimatedMultiple >= 0)
                    for (int32_t i = 0; i < G; ++i) lanes[i / 8].none[i % 8] = v[i]->bus[0];
            if constexpr (kOutputsLate) {
                for (int32_t j = 0; j < kLatePairs; ++j) {
                    const float u = v[2 * j]->bus[0], w = v[2 * j + 1]->bus[0];
                    noneOfPair[j] = F4{u, u, w, w};
                }
                if (quadLanes)
                    for (int32_t i = 0; i < G; ++i) lanes[0].none[i] = v[i]->bus[0];
            }
#endif
            if constexpr (kFront)
                if (frontLanes) front.beginChunk();
            if constexpr (kQuadControls)
                if (controlLanes) quadControls.beginChunk(v);
            if constexpr (kPlainLanes)
                if (plainLanes) plain.beginChunk();
            oscillators(0);
            fronts(0, 0, G);
            if constexpr (kLate)
                if (lateLanes) late.beginChunk(v);
            multiples();
            controls(0);
            for (int32_t s = 0; s < steps; ++s) {
                Step t[kLadders];
                begin(t);
#pragma GCC unroll 4
                for (int32_t c = 0; c < kLadders; ++c) lastCoefficient[c] = coefficient[c];
                const bool next = s + 1 < steps;
                if (next) oscillators(s + 1);
#pragma GCC unroll 4
                for (int32_t c = 0; c < kLadders; ++c) Ladder<Lanes>::second(t[c]);
                if constexpr (kOutputsLate)
                    if (s > 0) back(s - 1);
                if (next) fronts(s + 1, 0, q1);
#pragma GCC unroll 4
                for (int32_t c = 0; c < kLadders; ++c) ladder[c].third(t[c]);
                if (next) fronts(s + 1, q1, q2);
#pragma GCC unroll 4
                for (int32_t c = 0; c < kLadders; ++c) ladder[c].fourth(t[c]);
                if (next) fronts(s + 1, q2, kOutputsLate ? G : q3);
#pragma GCC unroll 4
                for (int32_t c = 0; c < kLadders; ++c) ladder[c].fifth(t[c]);
                if (next) {
                    if constexpr (kOutputsLate)
                        controls(s + 1);
                    else
                        fronts(s + 1, q3, G);
                }
                F4 lp[kQuarters];
#if VELORIN_KERNEL_V3
                // kWide alone first, as in begin().
                if constexpr (kWide) {
                    if constexpr (kLaneDecimation) {
                        // The blockers take the low-pass as it leaves each
                        // ladder; the step's controls go between the two.
                        F8 wide[kWides];
#pragma GCC unroll 4
                        for (int32_t w = 0; w < kWides; ++w) wide[w] = ladder[w].lastHeld(t[w]);
                        if (next) controls(s + 1);
                        const bool quadruple = v[0]->quadruple;
#pragma GCC unroll 4
                        for (int32_t w = 0; w < kWides; ++w) {
                            if (lanes[w].mono)
                                lanes[w].template step<true>(wide[w], s, quadruple);
                            else
                                lanes[w].template step<false>(wide[w], s, quadruple);
                        }
                        if (s + 1 == steps)
                            for (int32_t w = 0; w < kWides; ++w)
                                lastLowPass[2 * w] = low4(wide[w]), lastLowPass[2 * w + 1] = high4(wide[w]);
                        continue;
                    } else {
#pragma GCC unroll 4
                        for (int32_t w = 0; w < kWides; ++w) {
                            F8 wide = ladder[w].lastHeld(t[w]);
                            if (highPassOnly) {
                                Outputs8 o8;
                                Ladder<Lanes>::outputs(t[w], wide, true, o8);
                                wide = o8.hp;
                            }
                            lp[2 * w] = low4(wide), lp[2 * w + 1] = high4(wide);
                        }
                    }
                } else
#endif
                {
#pragma GCC unroll 4
                    for (int32_t c = 0; c < kLadders; ++c) {
                        lp[c] = ladder[c].lastHeld(t[c]);
                        if (highPassOnly) {
                            Velorin_OscFilter::Outputs o;
                            Ladder<Lanes>::outputs(t[c], lp[c], true, o);
                            lp[c] = o.hp;
                        }
                    }
                }
                if constexpr (!kMultiplesLast && !kOutputsLate)
                    if (next) controls(s + 1);
#if VELORIN_KERNEL_V3
                if constexpr (kRouted) {
                    if constexpr (kQuadDecimation) {
                        if (quadLanes) {
                            lanes[0].template step<true>(join8(lp[0], F4{}), s, v[0]->quadruple);
                            lastLowPass[0] = lp[0];
                            continue;
                        }
                    }
#pragma GCC unroll 8
                    for (int32_t j = 0; j < kPairs; ++j) {
                        const int32_t l = 2 * j % 4;
                        const F4 from = lp[2 * j / 4];
                        const F4 pair = F4{from[l], from[l], from[l + 1], from[l + 1]};
                        decimators[j]->stepFrom(
                            (lowPassFirst[j] ? pair : none[j]) + (lowPassSecond[j] ? pair : none[j]), s);
                    }
#pragma GCC unroll 4
                    for (int32_t c = 0; c < kQuarters; ++c) lastLowPass[c] = lp[c];
                    continue;
                }
#endif
                if constexpr (kOutputsLate) {
                    if (outputsFromLanes) {
                        lastOut[0] = lp[0];
                        continue;
                    }
                }
#pragma GCC unroll 8
                for (int32_t i = 0; i < G; ++i) *lowPassOut[i] = lp[i / 4][i % 4];
                if constexpr (!kOutputsLate) back(s);
                if constexpr (kMultiplesLast)
                    if (next) {
                        multiples();
                        controls(s + 1);
                    }
            }
            if constexpr (kOutputsLate) {
                back(steps - 1);
                if (outputsFromLanes)
                    for (int32_t i = 0; i < G; ++i) *lowPassOut[i] = lastOut[0][i];
            }
#if VELORIN_KERNEL_V3
            if constexpr (kLaneDecimation || kLateDecimation)
                if (laneDecimation)
                    for (int32_t w = 0; w < kWides; ++w) lanes[w].store(v + 8 * w, G - 8 * w < 8 ? G - 8 * w : 8);
            if constexpr (kQuadDecimation)
                if (quadLanes) lanes[0].store(v, G);
            if constexpr (kRouted) {
                // The bus as the voices' own steps leave it at the chunk's end.
                for (int32_t i = 0; i < G; ++i) {
                    *lowPassOut[i] = lastLowPass[i / 4][i % 4];
                    const int32_t c = i / kWidth, l = i % kWidth;
                    *v[i]->rampOut[0] = v[i]->ramp0 = ramp0[c][l];
                    *v[i]->rampOut[1] = v[i]->ramp1 = ramp1[c][l];
                    *v[i]->singleOut = mixed[c][l];
                }
                for (int32_t j = 0; j < quadCount; ++j) quads[j]->storeOutputs();
            }
#endif
            if constexpr (kFront)
                if (frontLanes) front.endChunk();
            if constexpr (kPlainLanes)
                if (plainLanes) plain.endChunk();
            endChunk(chunk);
            }
            if constexpr (kLate)
                if (lateLanes) late.finish(v);
            if constexpr (kFront)
                if (frontLanes) front.finish();
            if constexpr (kQuadControls)
                if (controlLanes) quadControls.finish(v);
#if VELORIN_KERNEL_V3
            if constexpr (kWide) {
                for (int32_t w = 0; w < kWides; ++w) {
                    g[2 * w] = low4(lastCoefficient[w]), g[2 * w + 1] = high4(lastCoefficient[w]);
                    ladder[w].store(both[w]);
                    for (int32_t r = 0; r < 6; ++r)
                        state[2 * w][r] = low4(both[w][r]), state[2 * w + 1][r] = high4(both[w][r]);
                }
            } else
#endif
                for (int32_t c = 0; c < kLadders; ++c) {
                    g[c] = lastCoefficient[c];
                    ladder[c].store(state[c]);
                }
#if VELORIN_KERNEL_V3
            if constexpr (kRouted) {
                // The running values as the voices' own steps leave them.
                for (int32_t i = 0; i < G; ++i) {
                    const int32_t c = i / kWidth, l = i % kWidth;
                    v[i]->lastCutoff[0] = ramp1[c][l] * depth2[c][l] + (ramp0[c][l] * depth1[c][l] + cutoff[c][l]);
                }
                if (cutoffsMove)
                    for (int32_t i = 0; i < G; ++i) v[i]->cutoff.value[0] = cutoff[i / kWidth][i % kWidth];
                for (int32_t i = 0; i < G; ++i) {
                    const F8 lower = quads[i / 4]->accumulator, upper = upperPhase[i / 4];
                    const int32_t l = 2 * (i % 4);
                    v[i]->accumulator = F4{lower[l], lower[l + 1], upper[l], upper[l + 1]};
                }
            }
#endif
#if VELORIN_KERNEL_V3
            if constexpr (kPhaseLanes)
                if (phaseLanes) phases.finish();
            if constexpr (kPlainLanes)
                if (plainLanes) plain.finish();
#endif
            for (int32_t i = 0; i < G; ++i) {
                for (int32_t r = 0; r < 6; ++r) v[i]->state[r][0] = state[i / 4][r][i % 4];
                v[i]->lastG = F4{g[i / 4][i % 4], 0.0f, 0.0f, 0.0f};
                v[i]->finish();
            }
#if VELORIN_KERNEL_V3
            if constexpr (kLaneDecimation || kLateDecimation)
                if (laneDecimation)
                for (int32_t w = 0; w < kWides; ++w) {
                    lanes[w].rightFromLeft(v[0]->quadruple);
                    lanes[w].template exchange<true>(decimators + 4 * w, (G - 8 * w < 8 ? G - 8 * w : 8) / 2,
                                                      v[0]->quadruple);
                }
            if constexpr (kQuadDecimation)
                if (quadLanes) {
                    lanes[0].rightFromLeft(v[0]->quadruple);
                    lanes[0].template exchange<true>(decimators, 2, v[0]->quadruple);
                }
            for (int32_t j = 0; j < decimatorCount; ++j) decimators[j]->save();
#endif
        };
        if (pipelined) {
            // Only the forms a group of G can take are built: lean voices
            // share oscillator vectors (two voices or more), routed ones
            // fill whole quads.
            bool done = false;
            if constexpr (G >= 8)
                if (multiplesLast) run(LeanTag<-1>{}), done = true;
            if constexpr (kV3 && G % 4 == 0)
                if (!done && allRouted) run(LeanTag<2>{}), done = true;
            if constexpr (G >= 2)
                if (!done && allLean) run(LeanTag<1>{}), done = true;
            if constexpr (G == 4)
                if (!done && plainMod) run(LeanTag<3>{}), done = true;
            if (!done) run(LeanTag<0>{});
            for (int32_t i = 0; i < G; ++i) v[i]->~VoiceSteps();
            return;
        }
    }
    GroupOutputs<G> outputs;
    if (!lowPassOnly)
        for (int32_t i = 0; i < G; ++i) outputs.addOne(*v[i], i / 4, i % 4);
    // The chunk's noise drive per host sample, the voices in their lanes
    // (lanes without a voice 0): the products each voice's noiseDrive gives.
    F4 noise[16][kQuarters] = {};
    const int32_t hostShift = v[0]->hostShift;
    for (int32_t chunk = 0; chunk < chunks; ++chunk) {
    beginChunk(chunk);
    for (int32_t i = 0; i < G; ++i)
        for (int32_t h = 0; h < 16; ++h) noise[h][i / 4][i % 4] = Velorin_OscFilter::kNoiseDrive * v[i]->white[h];
    for (int32_t s = 0; s < steps; ++s) {
        vectors.fronts(v, s);
#pragma GCC unroll 4
        for (int32_t c = 0; c < kQuarters; ++c) n[c] = noise[s >> hostShift][c];
        for (int32_t i = 0; i < G; ++i) {
            F4 input, coefficient, drive, resonance;
            if (calibrated)
                v[i]->template filterControls<true>(input, coefficient, drive, resonance);
            else
                v[i]->filterControls(input, coefficient, drive, resonance);
            const int32_t c = i / 4, l = i % 4;
            x[c][l] = input[0];
            g[c][l] = coefficient[0];  // the cutoff note where calibrated
            // Where only cutoffs move, the lanes hold what was filled
            // before the call's steps (the controls' steps are 0).
            if (!holdButCutoffs) {
                a[c][l] = drive[0];
                m[c][l] = v[i]->compensation[0];
                k[c][l] = resonance[0];
            }
        }
        Velorin_OscFilter::Outputs o[kQuarters];
#if VELORIN_KERNEL_V3
        // One curve for all: the coefficients here, each lane's segment read
        // whole (the values Chains::step's gathers give), and the step takes
        // them as given.
        if (sharedCurve) {
            if constexpr (kWide) {
#pragma GCC unroll 4
                for (int32_t w = 0; w < kWides; ++w) {
                    const F8 wide = curveOf8Loaded(sharedCurve, join8(g[2 * w], g[2 * w + 1]));
                    g[2 * w] = low4(wide), g[2 * w + 1] = high4(wide);
                }
            } else {
#pragma GCC unroll 4
                for (int32_t c = 0; c < kChains; ++c) g[c] = curveOf4Loaded(sharedCurve, g[c]);
            }
        }
        const bool looked = sharedCurve != nullptr;
#else
        const bool looked = false;
#endif
        Chains::step(state, both, highPass, x, a, m, g, k, h, n, limit, calibrated && !looked,
                     looked ? nullptr : sharedCurve, curves, s == steps - 1, lowPassOnly, o);
        if (lowPassOnly) {
#pragma GCC unroll 16
            for (int32_t i = 0; i < G; ++i) *lowPassOut[i] = o[i / 4].lp[i % 4];
        } else {
            outputs.write(o);
        }
        for (int32_t j = 0; j < soloCount; ++j) solo[j]->back(s);
#if VELORIN_KERNEL_V3
        for (int32_t j = 0; j < decimatorCount; ++j) decimators[j]->step(s);
#endif
    }
    endChunk(chunk);
    }
    Chains::splitState(state, both);
    for (int32_t i = 0; i < G; ++i) {
        for (int32_t r = 0; r < 6; ++r) v[i]->state[r][0] = state[i / 4][r][i % 4];
        if (calibrated) v[i]->lastG = F4{g[i / 4][i % 4], 0.0f, 0.0f, 0.0f};
        v[i]->finish();
    }
#if VELORIN_KERNEL_V3
    for (int32_t j = 0; j < decimatorCount; ++j) decimators[j]->save();
#endif
    for (int32_t i = 0; i < G; ++i) v[i]->~VoiceSteps();
}

// A voice whose filter outputs are read by its outputs alone, which read
// nothing else ("none" aside): no part of its step before the filters reads
// what they write, and what they write no such part writes.
VELORIN_STEP_INLINE bool filterOutputsToOutputsOnly(const VoiceSteps& u) {
    const int32_t outs[4] = {u.out1, u.out1B, u.out2, u.out2B};
    for (const int32_t out : outs) {
        bool filterOutput = out == 0;
        for (int32_t j = 0; j < u.filterOutCount; ++j) filterOutput = filterOutput || u.bus + out == u.filterOut[j];
        if (!filterOutput) return false;
    }
    for (int32_t j = 0; j < u.filterOutCount; ++j) {
        int32_t readers = 0;
        for (const int32_t out : outs) readers += u.bus + out == u.filterOut[j] ? 1 : 0;
        if (u.V->usage[u.filterOut[j] - u.bus] != readers) return false;
    }
    return true;
}

// The outputs of a ladder's step after last() (its low-pass `lp`) that a
// group reads, `fields` as GroupOutputs counts them: where the high-pass is
// read, all of them (outputs()); else only the fields read, each by the
// operations outputs() works it out with. The others are left unset.
template <typename V, typename Lanes, typename Out>
VELORIN_STEP_INLINE void readOutputs(const LadderStages<V, Lanes>& l, V lp, bool highPass, int32_t fields, Out& out) {
    if (fields & 2) {
        l.outputs(lp, highPass, out);
        return;
    }
    const V y2 = l.y2h * 2.0f;
    out.lp = lp;
    if (fields & 32) out.lp18 = l.y3 * l.M;
    if (fields & 16) out.lp12 = y2 * l.M;
    if (fields & 8) out.lp6 = l.y1 * l.M;
    if (fields & 4) out.bp = (l.y1 - y2) * l.M;
}

// The step before the filters of a voice whose step there comes down to
// the noise on the bus, its LFO signals, up to two ramps, its phases (its
// oscillators run in a shared vector, or it has none), its inverters and
// one held multiple: no lag, sample-and-hold, quantiser or rectifier (the
// factory pads' voices). front(s)'s operations in their order, without
// testing for the rest, in parts that a group may spread over its gaps.
struct PlainFront {
    VELORIN_STEP_INLINE static bool takes(const VoiceSteps& u) {
        using namespace Velorin_OscKernel;
        return (!u.oscillators || u.oscillatorsPaired) && !u.modPaired &&
               !(u.features & (kSampleHold | kQuantiser)) && u.rampCount <= 2 && u.lagCount == 0 &&
               u.rectifierCount == 0 && u.singleHeld;
    }
    // The noise and LFO signals of step s (`lfoStep`: it writes the LFO
    // signals, the first step of a quarter or the chunk's last).
    VELORIN_STEP_INLINE static void signals(VoiceSteps& u, int32_t s, bool lfoStep) {
        if (u.features & Velorin_OscKernel::kWhiteOnBus) {
            const int32_t host = s >> u.hostShift;
            u.bus[2] = u.pink[host];
            u.bus[3] = u.white[host];
        }
        if (lfoStep) {
            const int32_t q = s >> u.quarterShift;
            for (int32_t k = 0; k < u.lfoCount; ++k) *u.lfoOut[k] = u.lfoValues[k][q];
        }
    }
    // The phases and inverters.
    VELORIN_STEP_INLINE static void helpers(VoiceSteps& u) {
        u.accumulator = frac4(u.accumulator + u.d);
        for (int32_t i = 0; i < u.inverterCount; ++i) u.bus[20 + u.inverterIndex[i]] = -u.bus[u.inverterSource[i]];
    }
    VELORIN_STEP_INLINE static void step(VoiceSteps& u, int32_t s, bool lfoStep) {
        signals(u, s, lfoStep);
        if (u.rampCount > 0) *u.rampOut[0] = u.ramp0 += u.rampStep[0];
        if (u.rampCount > 1) *u.rampOut[1] = u.ramp1 += u.rampStep[1];
        helpers(u);
        u.multiples();
    }
};

// The PlainFront steps of whole quads of voices with as many ramps, LFO
// signals and inverters each, voice l of a quad in lane l: the ramps and
// the held multiples side by side, the rest voice by voice with nothing
// tested per voice, each voice's parts in their order. The same
// operations, so each voice keeps its bits.
template <int32_t G>
struct PlainQuads {
    // (Room for every voice: a group of another size takes no quads.)
    static constexpr int32_t kQuads = (G + 3) / 4;
    int32_t rampCount = 0;
    F4 ramp0[kQuads], ramp1[kQuads], step0[kQuads], step1[kQuads], heldA[kQuads], heldB[kQuads];
    float* rampOut0[4 * kQuads];
    float* rampOut1[4 * kQuads];
    const float* in0[4 * kQuads];
    const float* in1[4 * kQuads];
    float* out[4 * kQuads];

    // The signals and inverters alike in every voice: each step tests
    // them once for the group, not once per voice.
    bool whiteOnBus = false;
    int32_t lfoCount = 0, inverterCount = 0;
    const float* inverterFrom[2][4 * kQuads];
    float* inverterTo[2][4 * kQuads];

    VELORIN_STEP_INLINE bool take(VoiceSteps* const (&v)[G]) {
        if (G % 4 != 0) return false;
        const VoiceSteps& first = *v[0];
        rampCount = first.rampCount;
        whiteOnBus = (first.features & Velorin_OscKernel::kWhiteOnBus) != 0;
        lfoCount = first.lfoCount, inverterCount = first.inverterCount;
        for (int32_t i = 0; i < G; ++i) {
            const VoiceSteps& u = *v[i];
            if (!PlainFront::takes(u) || u.rampCount != rampCount || u.lfoCount != lfoCount ||
                u.inverterCount != inverterCount || u.hostShift != first.hostShift ||
                ((u.features & Velorin_OscKernel::kWhiteOnBus) != 0) != whiteOnBus)
                return false;
        }
        for (int32_t i = 0; i < G; ++i) {
            const VoiceSteps& u = *v[i];
            rampOut0[i] = u.rampOut[0], rampOut1[i] = u.rampOut[1];
            in0[i] = u.single[0], in1[i] = u.single[1], out[i] = u.singleOut;
            heldA[i / 4][i % 4] = u.heldA, heldB[i / 4][i % 4] = u.heldB;
            for (int32_t k = 0; k < inverterCount; ++k) {
                inverterFrom[k][i] = u.bus + u.inverterSource[k];
                inverterTo[k][i] = u.bus + 20 + u.inverterIndex[k];
            }
        }
        return true;
    }
    // After the voices' beginChunk(), and before their endChunk().
    VELORIN_STEP_INLINE void beginChunk(VoiceSteps* const (&v)[G]) {
        for (int32_t i = 0; i < G; ++i) {
            ramp0[i / 4][i % 4] = v[i]->ramp0, ramp1[i / 4][i % 4] = v[i]->ramp1;
            step0[i / 4][i % 4] = v[i]->rampStep[0], step1[i / 4][i % 4] = v[i]->rampStep[1];
        }
    }
    VELORIN_STEP_INLINE void endChunk(VoiceSteps* const (&v)[G]) const {
        for (int32_t i = 0; i < G; ++i) v[i]->ramp0 = ramp0[i / 4][i % 4], v[i]->ramp1 = ramp1[i / 4][i % 4];
    }
    // The noise, LFO signals and ramps of step s.
    VELORIN_STEP_INLINE void inputs(VoiceSteps* const (&v)[G], int32_t s, bool lfoStep) {
        if (whiteOnBus) {
            const int32_t host = s >> v[0]->hostShift;
#pragma GCC unroll 4
            for (int32_t i = 0; i < G; ++i) {
                VoiceSteps& u = *v[i];
                u.bus[2] = u.pink[host];
                u.bus[3] = u.white[host];
            }
        }
        if (lfoStep && lfoCount > 0)
            for (int32_t i = 0; i < G; ++i) {
                VoiceSteps& u = *v[i];
                const int32_t q = s >> u.quarterShift;
                for (int32_t k = 0; k < lfoCount; ++k) *u.lfoOut[k] = u.lfoValues[k][q];
            }
        auto ramps = [](F4(&value)[kQuads], const F4(&step)[kQuads], float* const(&to)[4 * kQuads])
            VELORIN_STEP_LAMBDA {
#pragma GCC unroll 4
            for (int32_t q = 0; q < kQuads; ++q) {
                value[q] = value[q] + step[q];
#pragma GCC unroll 4
                for (int32_t l = 0; l < 4; ++l) *to[4 * q + l] = value[q][l];
            }
        };
        if (rampCount > 0) ramps(ramp0, step0, rampOut0);
        if (rampCount > 1) ramps(ramp1, step1, rampOut1);
    }
    // The phases and inverters: inverter k of every voice before inverter
    // k + 1 (which may read it), as each voice runs them.
    VELORIN_STEP_INLINE void helpers(VoiceSteps* const (&v)[G]) const {
#pragma GCC unroll 4
        for (int32_t i = 0; i < G; ++i) v[i]->accumulator = frac4(v[i]->accumulator + v[i]->d);
        // (At most two: each a straight run, with no count kept per step.)
        auto invert = [this](int32_t k) VELORIN_STEP_LAMBDA {
#pragma GCC unroll 4
            for (int32_t i = 0; i < G; ++i) *inverterTo[k][i] = -*inverterFrom[k][i];
        };
        if (inverterCount > 0) invert(0);
        if (inverterCount > 1) invert(1);
    }
    // The held multiples (VoiceSteps::multiples()'s singleHeld form).
    VELORIN_STEP_INLINE void multiples() const {
#pragma GCC unroll 4
        for (int32_t q = 0; q < kQuads; ++q) {
            const int32_t i = 4 * q;
            const F4 a = F4{*in0[i], *in0[i + 1], *in0[i + 2], *in0[i + 3]};
            const F4 b = F4{*in1[i], *in1[i + 1], *in1[i + 2], *in1[i + 3]};
            const F4 value = heldB[q] + (a + b) * heldA[q];
            const F4 lo = value < 10.0f ? value : splat(10.0f);
            const F4 mixed = lo > -10.0f ? lo : splat(-10.0f);
#pragma GCC unroll 4
            for (int32_t l = 0; l < 4; ++l) *out[i + l] = mixed[l];
        }
    }
};

// The fronts of a two-filter group whose voices all have their phases
// advanced by the group (modPaired) and run the same parts of a front: the
// same signals, as many ramps, lags, inverters and rectifiers, and
// sample-and-hold and quantiser alike. frontInputs(s) and frontRest()'s
// operations for each voice in their order, with what they test tested
// once for the group; more than two ramps of whole quads of voices step
// side by side in registers (as PlainQuads steps two: no one else writes
// a ramp's cell), ahead of the voices' other inputs, which read none of
// them.
template <int32_t G>
struct ModFronts {
    static constexpr int32_t kQuads = (G + 3) / 4;
    static constexpr int32_t kRamps = 6;
    bool whiteOnBus = false, sampleHold = false, quantiser = false, rampQuads = false;
    int32_t lfoCount = 0, rampCount = 0, lagCount = 0, inverterCount = 0, rectifierCount = 0;
    F4 ramp[kRamps][kQuads], rampStep[kRamps][kQuads];
    float* rampTo[kRamps][4 * kQuads];

    VELORIN_STEP_INLINE bool take(VoiceSteps* const (&v)[G]) {
        using namespace Velorin_OscKernel;
        const VoiceSteps& first = *v[0];
        const uint32_t features = first.features & (kWhiteOnBus | kSampleHold | kQuantiser);
        whiteOnBus = features & kWhiteOnBus, sampleHold = features & kSampleHold, quantiser = features & kQuantiser;
        lfoCount = first.lfoCount, rampCount = first.rampCount, lagCount = first.lagCount;
        inverterCount = first.inverterCount, rectifierCount = first.rectifierCount;
        for (int32_t i = 0; i < G; ++i) {
            const VoiceSteps& u = *v[i];
            if (!u.modPaired || !u.oscillatorsPaired ||
                (u.features & (kWhiteOnBus | kSampleHold | kQuantiser)) != features || u.lfoCount != lfoCount ||
                u.rampCount != rampCount || u.lagCount != lagCount || u.inverterCount != inverterCount ||
                u.rectifierCount != rectifierCount || u.hostShift != first.hostShift ||
                u.quarterShift != first.quarterShift || u.quarterMask != first.quarterMask)
                return false;
        }
        rampQuads = G % 4 == 0 && rampCount > 2 && rampCount <= kRamps;
        if (rampQuads)
            for (int32_t i = 0; i < G; ++i)
                for (int32_t k = 0; k < rampCount; ++k) rampTo[k][i] = v[i]->rampOut[k];
        return true;
    }
    // After the voices' beginChunk() (their ramps' steps of the chunk).
    VELORIN_STEP_INLINE void beginChunk(VoiceSteps* const (&v)[G]) {
        if (!rampQuads) return;
        for (int32_t i = 0; i < G; ++i)
            for (int32_t k = 0; k < rampCount; ++k) {
                ramp[k][i / 4][i % 4] = *rampTo[k][i];
                rampStep[k][i / 4][i % 4] = v[i]->rampStep[k];
            }
    }
    // frontInputs(s) of every voice (`lfoStep`: step s writes the LFO
    // signals).
    VELORIN_STEP_INLINE void inputs(VoiceSteps* const (&v)[G], int32_t s, bool lfoStep) {
        if (rampQuads) {
            for (int32_t k = 0; k < rampCount; ++k) {
#pragma GCC unroll 4
                for (int32_t q = 0; q < kQuads; ++q) {
                    ramp[k][q] = ramp[k][q] + rampStep[k][q];
#pragma GCC unroll 4
                    for (int32_t l = 0; l < 4; ++l) *rampTo[k][4 * q + l] = ramp[k][q][l];
                }
            }
        }
        const int32_t host = s >> v[0]->hostShift, quarter = s >> v[0]->quarterShift;
        for (int32_t i = 0; i < G; ++i) {
            VoiceSteps& u = *v[i];
            if (whiteOnBus) {
                u.bus[2] = u.pink[host];
                u.bus[3] = u.white[host];
            }
            if (lfoStep)
                for (int32_t k = 0; k < lfoCount; ++k) *u.lfoOut[k] = u.lfoValues[k][quarter];
            if (!rampQuads) {
                if (rampCount <= 2) {
                    if (rampCount > 0) *u.rampOut[0] = u.ramp0 += u.rampStep[0];
                    if (rampCount > 1) *u.rampOut[1] = u.ramp1 += u.rampStep[1];
                } else {
                    for (int32_t k = 0; k < rampCount; ++k) *u.rampOut[k] += u.rampStep[k];
                }
            }
            for (int32_t l = 0; l < lagCount; ++l) {
                const float x = *u.lagIn[l];
                float y = u.lag[l];
                y = x + (y - x) * (y < x ? u.lagAttack[l] : u.lagRelease[l]);
                u.lag[l] = y;
                *u.lagOut[l] = y;
            }
        }
    }
    // frontRest() of voices first..end - 1.
    VELORIN_STEP_INLINE void rest(VoiceSteps* const (&v)[G], int32_t first, int32_t end) const {
        for (int32_t i = first; i < end; ++i) {
            VoiceSteps& u = *v[i];
            float* const bus = u.bus;
            if (sampleHold) {
                const float trigger = bus[u.shTrigger];
                if (trigger > 0.0f && u.shPrevious <= 0.0f) bus[55] = bus[u.shSource];
                u.shPrevious = trigger;
            }
            if (quantiser)
                bus[54] = __builtin_floorf(bus[u.quantiserSource] * u.quantiserSteps + 0.5f) * u.quantiserRecip;
            for (int32_t k = 0; k < inverterCount; ++k) bus[20 + u.inverterIndex[k]] = -bus[u.inverterSource[k]];
            for (int32_t k = 0; k < rectifierCount; ++k)
                bus[22 + u.rectifierIndex[k]] = __builtin_fabsf(bus[u.rectifierSource[k]]);
            u.multiples();
        }
    }
};

// How many of the two heard filters have FM inputs (filters 1 and 2), as
// a type: the two-filter step's control lanes are built for each count.
template <int32_t kHeard>
struct FmHeard {
    static constexpr int32_t kCount = kHeard;
};

#if VELORIN_KERNEL_V3
// The phases of two voices of a ModQuad or ModPair that frequency
// modulation moves, without phase modulation: both voices'
// advanceOscillators() in the eight lanes of one vector (`first` in lanes
// 0 to 3), each lane with its voice's operations, so each voice gets the
// bits of its own: one exponential for two voices, where each took one
// on four lanes.
struct FmPhasePair {
    VoiceSteps* first;
    VoiceSteps* second;

    VELORIN_STEP_INLINE static bool takes(const VoiceSteps& u) { return u.modPaired && u.fmOn && !u.pmOn; }

    VELORIN_STEP_INLINE void advance() const {
        VoiceSteps& a = *first;
        VoiceSteps& b = *second;
        if (a.oscillatorControlsMove) a.advanceOscillatorControls();
        if (b.oscillatorControlsMove) b.advanceOscillatorControls();
        const F8 fm = join8(readInput(a.bus, a.fmSource, a.fmRead) * a.fmDepth.value,
                            readInput(b.bus, b.fmSource, b.fmRead) * b.fmDepth.value);
        const F8 increment = join8(a.d, b.d) * ModLanes<F8>::exp2Of(fm, -32.0f, 32.0f);
        const F8 accumulator = OscQuad::frac8(join8(a.accumulator, b.accumulator) + increment);
        a.accumulator = low4(accumulator);
        b.accumulator = high4(accumulator);
    }
};

// The blockers' inputs of a two-filter group's decimation pairs, taken
// from a step's filter outputs in their lanes: where voices 2j and 2j + 1
// (chain j) decimate as pair j and each voice's left and right are one
// output each of its two filters, its second terms "none", alike in every
// voice, chain j's outputs hold what the pair's step(s) reads from the bus.
struct PairLanes {
    // The Outputs fields of the left and right, and the lanes they come
    // from (a voice's lower filter, then its higher, for each voice).
    int32_t left = 0, right = 0;
    __m128i pickLeft{}, pickRight{};
    // Both at once, for ofWide().
    __m256i pickBoth{};

    // Voice u's output cell `out` as a field and lane (0: the filter
    // `low`, 1: the other), where a filter writes it.
    VELORIN_STEP_INLINE static bool filterOutput(const VoiceSteps& u, int32_t out, int32_t low, int32_t& field,
                                                 int32_t& lane) {
        if (out == 0) return false;
        for (int32_t j = 0; j < u.filterOutCount; ++j)
            if (u.bus + out == u.filterOut[j]) {
                field = GroupOutputs<1>::fieldOf(u.filterOutKind[j]);
                lane = u.filterOutLane[j] == low ? 0 : 1;
                return true;
            }
        return false;
    }

    template <int32_t G>
    VELORIN_STEP_INLINE bool take(VoiceSteps* const (&v)[G], int32_t low, const GroupVectors<G>& vectors) {
        if (G % 2 != 0 || vectors.decimatorCount != G / 2) return false;
        for (int32_t j = 0; j < G / 2; ++j)
            if (vectors.decimators[j]->v0 != v[2 * j] || vectors.decimators[j]->v1 != v[2 * j + 1]) return false;
        int32_t laneLeft = 0, laneRight = 0;
        for (int32_t i = 0; i < G; ++i) {
            const VoiceSteps& u = *v[i];
            int32_t fl = 0, ll = 0, fr = 0, lr = 0;
            if (u.out1B != 0 || u.out2B != 0 || !filterOutput(u, u.out1, low, fl, ll) ||
                !filterOutput(u, u.out2, low, fr, lr))
                return false;
            if (i == 0)
                left = fl, laneLeft = ll, right = fr, laneRight = lr;
            else if (fl != left || ll != laneLeft || fr != right || lr != laneRight)
                return false;
        }
        pickLeft = _mm_setr_epi32(laneLeft, laneLeft, 2 + laneLeft, 2 + laneLeft);
        pickRight = _mm_setr_epi32(laneRight, laneRight, 2 + laneRight, 2 + laneRight);
        pickBoth = _mm256_setr_epi32(laneLeft, laneRight, 2 + laneLeft, 2 + laneRight, 4 + laneLeft, 4 + laneRight,
                                     6 + laneLeft, 6 + laneRight);
        return true;
    }
    // Where both come from one field (the pads read the low-pass alone):
    // pairs 2w and 2w + 1's inputs from the eight-lane field `wide` of
    // chains 2w and 2w + 1, the lanes of() picks moved in one permute.
    VELORIN_STEP_INLINE F8 ofWide(F8 wide, F8 none) const {
        return reinterpret_cast<F8>(_mm256_permutevar8x32_ps(reinterpret_cast<__m256>(wide), pickBoth)) + none;
    }

    // Pair j's input from chain j's outputs `o`, "none" (`none`: each
    // voice's cell in its left and right lanes) added as step(s) adds it.
    VELORIN_STEP_INLINE F4 of(const Velorin_OscFilter::Outputs& o, F4 none) const {
        const unsigned char* const fields = reinterpret_cast<const unsigned char*>(&o);
        F4 a, b;
        __builtin_memcpy(&a, fields + left * sizeof(F4), sizeof a);
        __builtin_memcpy(&b, fields + right * sizeof(F4), sizeof b);
        const __m128 l = _mm_permutevar_ps(m(a), pickLeft);
        const __m128 r = _mm_permutevar_ps(m(b), pickRight);
        return f4(_mm_blend_ps(l, r, 0b1010)) + none;
    }
};
#endif

// The chunks of a call of G voices (1 to kMaxGroup) that hear the same two
// of their four filters, all at one oversampling: voice i's two filters are
// lanes 2i and 2i + 1 of the group's filter vectors, so that the ladder's chain of
// dependent saturations runs once for two voices (four, as eight-lane
// ladders on the v3 build) instead of once per voice with half its lanes
// unheard. Each lane computes what the voice's own four-lane step computes
// in its lane, so a voice renders the same bits in a group as alone.
template <int32_t G>
void runTwoFiltersOf(Plan* const* plans, int32_t chunks, const Velorin_OscKernel::ChunkHooks& hooks) {
    constexpr int32_t kChains = (G + 1) / 2;
    using Chains = GroupChains<kChains>;
    constexpr int32_t kQuarters = Chains::kQuarters;
    hooks.before(hooks.context, 0);
    alignas(VoiceSteps) unsigned char storage[G][sizeof(VoiceSteps)];
    VoiceSteps* v[G];
    for (int32_t i = 0; i < G; ++i) v[i] = ::new (static_cast<void*>(storage[i])) VoiceSteps(*plans[i]);
    // Voice i's filter `own[f]` (the lower and the higher it hears) in chain
    // i / 2, lane 2 (i % 2) + f.
    auto laneOf = [](int32_t i) { return 2 * (i % 2); };
    const int32_t heard = v[0]->filterLanes;
    const int32_t own[2] = {__builtin_ctz(heard), 31 - __builtin_clz(heard)};
    F4 state[kQuarters][6] = {};
    bool highPass[kQuarters] = {};
    for (int32_t i = 0; i < G; ++i) {
        for (int32_t r = 0; r < 6; ++r)
            for (int32_t f = 0; f < 2; ++f) state[i / 2][r][laneOf(i) + f] = v[i]->state[r][own[f]];
        highPass[i / 2] = highPass[i / 2] || v[i]->highPassRead;
    }
    const F4 limit = Velorin_OscFilter::saturationLimit();
    F4 x[kQuarters] = {}, a[kQuarters] = {}, m[kQuarters] = {}, g[kQuarters] = {}, k[kQuarters] = {},
       h[kQuarters] = {}, n[kQuarters] = {};
    const bool calibrated = v[0]->calibrated;
    // The curves by voice (for curvesEqual) and by lane.
    const Velorin_OscFilter::Segment* byVoice[(G + 3) / 4][4] = {};
    const Velorin_OscFilter::Segment* curves[kChains][4] = {};
    for (int32_t i = 0; i < G; ++i) {
        byVoice[i / 4][i % 4] = v[i]->curve;
        curves[i / 2][laneOf(i)] = curves[i / 2][laneOf(i) + 1] = v[i]->curve;
    }
    const Velorin_OscFilter::Segment* const sharedCurve =
        calibrated && curvesEqual<G>(byVoice, plans) ? byVoice[0][0] : nullptr;
    [[maybe_unused]] typename Chains::WideState both;
    Chains::joinState(state, both);
    typename GroupVectors<G>::Room room;
    GroupVectors<G> vectors(v, room);
#if VELORIN_KERNEL_V3
    auto& decimators = vectors.decimators;
    const int32_t decimatorCount = vectors.decimatorCount;
#endif
    auto& solo = vectors.solo;
    const int32_t soloCount = vectors.soloCount;
    // Where no voice's filter controls move but for its cutoffs and nothing
    // modulates the resonance, the drive, its compensation and the
    // resonance fill their lanes once, after the one step of the still
    // controls a moving voice's first step takes (every later step leaves
    // them where they are); the high-pass coefficient always holds.
    bool controlsHold = true, cutoffsMove = false;
    for (int32_t i = 0; i < G; ++i) {
        controlsHold = controlsHold && (!v[i]->filterControlsMove || v[i]->onlyCutoffMoves()) &&
                       v[i]->driveStatic && !v[i]->resModOn;
        cutoffsMove = cutoffsMove || v[i]->filterControlsMove;
        for (int32_t f = 0; f < 2; ++f) h[i / 2][laneOf(i) + f] = v[i]->H[own[f]];
    }
    if (controlsHold)
        for (int32_t i = 0; i < G; ++i) {
            if (v[i]->filterControlsMove) v[i]->holdStillControls();
            for (int32_t f = 0; f < 2; ++f) {
                a[i / 2][laneOf(i) + f] = v[i]->filterGain.value[own[f]];
                m[i / 2][laneOf(i) + f] = v[i]->compensation[own[f]];
                k[i / 2][laneOf(i) + f] = v[i]->resonance.value[own[f]];
            }
        }
    GroupOutputs<G> outputs;
    for (int32_t i = 0; i < G; ++i) outputs.addPair(*v[i], i / 2, laneOf(i), own[0]);
    const bool firstTwo = own[0] == 0 && own[1] == 1;
#if VELORIN_KERNEL_V3
    const __m128i pick = _mm_setr_epi32(own[0], own[1], own[0], own[1]);
#endif
    const int32_t steps = v[0]->steps;
    // The chunk's noise drive per host sample, each voice's in its two
    // lanes (lanes without a voice 0): the products its noiseDrive gives.
    F4 noise[16][kQuarters] = {};
    const int32_t hostShift = v[0]->hostShift;
    // Step s's controls in the chains' lanes (x to n).
    auto controls = [&](int32_t i, F4& input, F4& coefficient, F4& drive, F4& resonance) VELORIN_STEP_LAMBDA {
        if (calibrated)
            v[i]->template filterControls<true>(input, coefficient, drive, resonance);
        else
            v[i]->filterControls(input, coefficient, drive, resonance);
    };
    // Voice i's two lanes, one by one.
    auto lanes = [&](int32_t i) VELORIN_STEP_LAMBDA {
        F4 input, coefficient, drive, resonance;
        controls(i, input, coefficient, drive, resonance);
        const int32_t c = i / 2, l = laneOf(i);
        for (int32_t f = 0; f < 2; ++f) {
            const int32_t lane = own[f];
            x[c][l + f] = input[lane];
            g[c][l + f] = coefficient[lane];  // the cutoff note where calibrated
            if (!controlsHold) {
                a[c][l + f] = drive[lane];
                m[c][l + f] = v[i]->compensation[lane];
                k[c][l + f] = resonance[lane];
            }
        }
    };
    // A chain's two voices' lanes (join) make its four lanes, the same
    // values moved whole.
    // From voice `first` (a multiple of four) on.
    auto pairs = [&](auto join, int32_t first) VELORIN_STEP_LAMBDA {
        for (int32_t c = first / 2; c < G / 2; ++c) {
            F4 input0, coefficient0, drive0, resonance0, input1, coefficient1, drive1, resonance1;
            controls(2 * c, input0, coefficient0, drive0, resonance0);
            controls(2 * c + 1, input1, coefficient1, drive1, resonance1);
            x[c] = join(input0, input1);
            g[c] = join(coefficient0, coefficient1);
            if (!controlsHold) {
                a[c] = join(drive0, drive1);
                m[c] = join(v[2 * c]->compensation, v[2 * c + 1]->compensation);
                k[c] = join(resonance0, resonance1);
            }
        }
        // A last voice alone in its chain leaves the chain's other lanes as
        // they are.
        if constexpr (G % 2 != 0) lanes(G - 1);
    };
    // Where their curves set the coefficients and their controls hold for
    // the call but for their cutoffs (only they: the rest holds, as above),
    // wired alike (the same inputs on, the same link), the voices of whole
    // quads work out their controls side by side, voice l of a quad in lane
    // l, each lane with the operations filterControls runs for that filter,
    // and then laid into the chains' lanes: the tests and the lanes' moves
    // of each voice's own controls once per quad instead of once per voice
    // (the others work out their own). The FM of a heard filter is read
    // where filterControls reads it (filters 1 and 2; filters 3 and 4 take
    // its 0), a moving voice's cutoffs step in their lanes and a still
    // voice's add -0 (which leaves every value as it is), and a link that
    // changes a heard filter's note is worked out only where both linked
    // filters are heard. The call's last step is the voices' own, with
    // their cutoffs handed back: each voice then ends with its own values
    // and last notes, its unheard filters' as well.
    bool wiredAlike = true;
    for (int32_t i = 1; i < G; ++i)
        wiredAlike = wiredAlike && v[i]->inputBOn == v[0]->inputBOn && v[i]->fm1On == v[0]->fm1On &&
                     v[i]->fm2On == v[0]->fm2On && v[i]->filterLink == v[0]->filterLink;
    const bool quadInputB = v[0]->inputBOn, quadFm1 = v[0]->fm1On, quadFm2 = v[0]->fm2On;
    const int32_t quadLink = v[0]->filterLink;
    const bool linkChangesHeard = quadLink == 1 ? (heard & 2) != 0 : quadLink == 2 && (heard & 3) != 0;
    constexpr int32_t kLaneQuads = G / 4;
    const bool byLanes =
        kLaneQuads > 0 && calibrated && controlsHold && wiredAlike && (firstTwo || !linkChangesHeard);
    // Position p of a quad's cutoffs: filter order[p], the two heard first.
    int32_t order[4] = {own[0], own[1], 0, 0};
    for (int32_t lane = 0, p = 2; lane < 4; ++lane)
        if (lane != own[0] && lane != own[1]) order[p++] = lane;
    // Filters 3 and 4 have no FM: their lanes take 0, as filterControls
    // does (own[0] < own[1]: the heard filters with FM come first).
    const int32_t fmHeardCount = int32_t(own[0] < 2) + int32_t(own[1] < 2);
    // The link as the lanes work it out: only where both linked filters
    // are the ones heard.
    const int32_t laneLink = firstTwo ? quadLink : 0;
    struct LaneCells {
        const float *in[2][4], *inB[2][4], *fm1[2][4], *fm2[2][4];
        F4 cutoff[4], step[4], depth1[2], depth2[2];
    };
    LaneCells laneCells[kLaneQuads > 0 ? kLaneQuads : 1];
    if (byLanes)
        for (int32_t i = 0; i < 4 * kLaneQuads; ++i) {
            LaneCells& q = laneCells[i / 4];
            const VoiceSteps& u = *v[i];
            const int32_t l = i % 4;
            for (int32_t f = 0; f < 2; ++f) {
                q.in[f][l] = u.bus + u.filterIn[own[f]];
                q.inB[f][l] = u.bus + u.filterInB[own[f]];
                q.fm1[f][l] = u.bus + u.filterFm1[own[f]];
                q.fm2[f][l] = u.bus + u.filterFm2[own[f]];
                q.depth1[f][l] = u.filterFm1Depth.value[own[f]];
                q.depth2[f][l] = u.filterFm2Depth.value[own[f]];
            }
            for (int32_t p = 0; p < 4; ++p) {
                q.cutoff[p][l] = u.cutoff.value[order[p]];
                q.step[p][l] = u.filterControlsMove ? u.cutoff.step[order[p]] : -0.0f;
            }
        }
    // Where every voice's two heard filters read the same input cells (the
    // factory pads feed both from one source), the second filter's input is
    // the first's, read once.
    bool sameInput = byLanes;
    if (byLanes)
        for (int32_t i = 0; i < 4 * kLaneQuads; ++i) {
            const LaneCells& q = laneCells[i / 4];
            const int32_t l = i % 4;
            sameInput = sameInput && q.in[1][l] == q.in[0][l] && (!quadInputB || q.inB[1][l] == q.inB[0][l]);
        }
    // The lanes' controls with the count of heard filters with FM fixed
    // (kFm: FmHeard<0 to 2>), so that a step tests none of it.
    // (The flags by value: a step then reads each from the closure, not
    // through a pointer to it.)
    auto laneQuadControlsOf = [&, cutoffsMove, sameInput, quadInputB, quadFm1, quadFm2,
                               laneLink](auto kFm) VELORIN_STEP_LAMBDA {
        constexpr int32_t kFmHeard = decltype(kFm)::kCount;
        auto read = [](const float* const (&at)[4]) VELORIN_STEP_LAMBDA { return F4{*at[0], *at[1], *at[2], *at[3]}; };
#pragma GCC unroll 4
        for (int32_t q = 0; q < kLaneQuads; ++q) {
            LaneCells& cells = laneCells[q];
            if (cutoffsMove) {
#pragma GCC unroll 4
                for (int32_t p = 0; p < 4; ++p) cells.cutoff[p] = cells.cutoff[p] + cells.step[p];
            }
            F4 input[2], note[2];
#pragma GCC unroll 2
            for (int32_t f = 0; f < 2; ++f) {
                if (f == 1 && sameInput) {
                    input[1] = input[0];
                } else {
                    input[f] = read(cells.in[f]);
                    if (quadInputB) input[f] = input[f] + read(cells.inB[f]);
                }
                note[f] = cells.cutoff[f];
                if (quadFm1)
                    note[f] = (f < kFmHeard ? read(cells.fm1[f]) : splat(0.0f)) * cells.depth1[f] + cells.cutoff[f];
                if (quadFm2) note[f] = note[f] + (f < kFmHeard ? read(cells.fm2[f]) : splat(0.0f)) * cells.depth2[f];
            }
            if (laneLink == 1) {
                note[1] = note[0] + note[1];
            } else if (laneLink == 2) {
                const F4 c1 = note[0], c2 = note[1];
                note[0] = c1 - c2 * 0.5f;
                note[1] = c1 + c2 * 0.5f;
            }
            x[2 * q] = __builtin_shufflevector(input[0], input[1], 0, 4, 1, 5);
            x[2 * q + 1] = __builtin_shufflevector(input[0], input[1], 2, 6, 3, 7);
            g[2 * q] = __builtin_shufflevector(note[0], note[1], 0, 4, 1, 5);
            g[2 * q + 1] = __builtin_shufflevector(note[0], note[1], 2, 6, 3, 7);
        }
    };
    auto laneQuadControls = [&]() VELORIN_STEP_LAMBDA {
        if (fmHeardCount == 2)
            laneQuadControlsOf(FmHeard<2>{});
        else if (fmHeardCount == 1)
            laneQuadControlsOf(FmHeard<1>{});
        else
            laneQuadControlsOf(FmHeard<0>{});
    };
    // The cutoffs back in the voices, for their own last step.
    auto handBackCutoffs = [&]() {
        for (int32_t i = 0; i < 4 * kLaneQuads; ++i)
            for (int32_t p = 0; p < 4; ++p) v[i]->cutoff.value[order[p]] = laneCells[i / 4].cutoff[p][i % 4];
    };
    // The voices' own controls from voice `first` (a multiple of four) on.
    auto ownControls = [&](int32_t first) VELORIN_STEP_LAMBDA {
        if (firstTwo) {
            pairs([](F4 p, F4 q) VELORIN_STEP_LAMBDA { return __builtin_shufflevector(p, q, 0, 1, 4, 5); }, first);
        } else {
#if VELORIN_KERNEL_V3
            // Any other two filters: each voice's two lanes picked in place.
            pairs([pick](F4 p, F4 q) VELORIN_STEP_LAMBDA {
                const __m128 low = _mm_permutevar_ps(reinterpret_cast<__m128>(p), pick);
                const __m128 high = _mm_permutevar_ps(reinterpret_cast<__m128>(q), pick);
                return reinterpret_cast<F4>(_mm_blend_ps(low, high, 0b1100));
            }, first);
#else
            for (int32_t i = first; i < G; ++i) lanes(i);
#endif
        }
    };
    // Step s's controls (`last`: the call's last step).
    auto laneControls = [&](int32_t s, bool last) VELORIN_STEP_LAMBDA {
#pragma GCC unroll 4
        for (int32_t c = 0; c < kQuarters; ++c) n[c] = noise[s >> hostShift][c];
        if (byLanes) {
            if (!last) {
                laneQuadControls();
                if constexpr (G % 4 != 0) ownControls(4 * kLaneQuads);
                return;
            }
            handBackCutoffs();
        }
        ownControls(0);
    };
    // The noise drive of the chunk's host samples.
    auto chunkNoise = [&]() VELORIN_STEP_LAMBDA {
        for (int32_t i = 0; i < G; ++i)
            for (int32_t h = 0; h < 16; ++h) {
                const float drive = Velorin_OscFilter::kNoiseDrive * v[i]->white[h];
                noise[h][i / 2][laneOf(i)] = noise[h][i / 2][laneOf(i) + 1] = drive;
            }
    };
    // Step s after the filters: the voices' blockers and decimation.
    auto backs = [&](int32_t s) VELORIN_STEP_LAMBDA {
        for (int32_t j = 0; j < soloCount; ++j) solo[j]->back(s);
#if VELORIN_KERNEL_V3
        for (int32_t j = 0; j < decimatorCount; ++j) decimators[j]->step(s);
#endif
    };
    // Software-pipelined where the filters' outputs go to the voices'
    // outputs alone, which read nothing else: then no part of a step before
    // the filters reads what they write, and the filters' outputs write no
    // cell that a step before them writes, so step s + 1's oscillators,
    // helpers and filter controls may go between step s's saturations
    // (the ladder's chain of dependent operations), where the processor
    // runs them while the chain waits. Every value is computed from the
    // same inputs by the same operations as in the plain loop below.
    // Built for groups of up to eight: larger groups overlap their voices'
    // ladders well enough in the plain steps (no gain at sixteen keys), and
    // each size built doubles the group step's code.
    bool pipelined = G <= 8;
    for (int32_t i = 0; i < G; ++i) pipelined = pipelined && filterOutputsToOutputsOnly(*v[i]);
    if (pipelined) {
        if constexpr (G <= 8) {
#if VELORIN_KERNEL_V3
            using Lanes = typename WideLanes<Chains::kWide>::Type;
#else
            using Lanes = F4;
#endif
            constexpr int32_t kLadders = Chains::kWide ? Chains::kWides : kChains;
            // The ladders' coefficients of a step, as Chains::step works them
            // out; from one curve, a note that keeps its bits from the step
            // before keeps its coefficient (the curve is read only where
            // some lane's note moved).
            Lanes coefficient[kLadders] = {}, heldNote[kLadders] = {};
            if (sharedCurve)
                for (int32_t c = 0; c < kLadders; ++c) {
#if VELORIN_KERNEL_V3
                    if constexpr (Chains::kWide)
                        coefficient[c] = curveOf8Loaded(sharedCurve, heldNote[c]);
                    else
#endif
                        coefficient[c] = curveOfLanes(sharedCurve, heldNote[c]);
                }
            auto coefficients = [&]() VELORIN_STEP_LAMBDA {
#if VELORIN_KERNEL_V3
                if constexpr (Chains::kWide) {
                    if (sharedCurve) {
#pragma GCC unroll 4
                        for (int32_t w = 0; w < kLadders; ++w) {
                            const F8 note = join8(g[2 * w], g[2 * w + 1]);
                            if (!sameBits(note, heldNote[w]))
                                heldNote[w] = note, coefficient[w] = curveOf8Loaded(sharedCurve, note);
                        }
                    } else {
                        if (calibrated)
                            for (int32_t c = 0; c < kChains; ++c) g[c] = curveOfLanes(curves[c], g[c]);
                        for (int32_t w = 0; w < kLadders; ++w) coefficient[w] = join8(g[2 * w], g[2 * w + 1]);
                    }
                } else
#endif
                {
                    if (sharedCurve) {
                        for (int32_t c = 0; c < kLadders; ++c)
                            if (!sameBits(g[c], heldNote[c]))
                                heldNote[c] = g[c], coefficient[c] = curveOfLanes(sharedCurve, g[c]);
                    } else if (calibrated)
                        for (int32_t c = 0; c < kLadders; ++c) coefficient[c] = curveOfLanes(curves[c], g[c]);
                    else
                        for (int32_t c = 0; c < kLadders; ++c) coefficient[c] = g[c];
                }
            };
            // The ladders hold their state for the call (firstHeld() and
            // lastHeld()), given back at its end.
            Ladder<Lanes> ladder[kLadders];
#if VELORIN_KERNEL_V3
            if constexpr (Chains::kWide) {
                for (int32_t w = 0; w < kLadders; ++w) ladder[w].hold(both[w]);
            } else
#endif
            {
                for (int32_t c = 0; c < kLadders; ++c) ladder[c].hold(state[c]);
            }
#if VELORIN_KERNEL_V3
            // The eight-lane inputs that hold for the call, joined once: the
            // high-pass coefficient and the limit always, the drive, its
            // compensation and the resonance where the controls hold.
            [[maybe_unused]] Lanes heldA[kLadders] = {}, heldM[kLadders] = {}, heldK[kLadders] = {},
                                   heldH[kLadders] = {}, heldLimit{};
            if constexpr (Chains::kWide) {
                heldLimit = join8(limit, limit);
                for (int32_t w = 0; w < kLadders; ++w) {
                    const int32_t c = 2 * w;
                    heldH[w] = join8(h[c], h[c + 1]);
                    heldA[w] = join8(a[c], a[c + 1]);
                    heldM[w] = join8(m[c], m[c + 1]);
                    heldK[w] = join8(k[c], k[c + 1]);
                }
            }
#endif
            auto begin = [&]() VELORIN_STEP_LAMBDA {
#if VELORIN_KERNEL_V3
                if constexpr (Chains::kWide) {
                    if (controlsHold) {
#pragma GCC unroll 4
                        for (int32_t w = 0; w < kLadders; ++w) {
                            const int32_t c = 2 * w;
                            ladder[w].firstHeld(join8(x[c], x[c + 1]), heldA[w], heldM[w], coefficient[w], heldK[w],
                                                heldH[w], join8(n[c], n[c + 1]), heldLimit);
                        }
                    } else {
#pragma GCC unroll 4
                        for (int32_t w = 0; w < kLadders; ++w) {
                            const int32_t c = 2 * w;
                            ladder[w].firstHeld(join8(x[c], x[c + 1]), join8(a[c], a[c + 1]), join8(m[c], m[c + 1]),
                                                coefficient[w], join8(k[c], k[c + 1]), heldH[w], join8(n[c], n[c + 1]),
                                                heldLimit);
                        }
                    }
                } else
#endif
                {
#pragma GCC unroll 4
                    for (int32_t c = 0; c < kLadders; ++c)
                        ladder[c].firstHeld(x[c], a[c], m[c], coefficient[c], k[c], h[c], n[c], limit);
                }
            };
            // Only the outputs the voices read (the factory sounds read
            // one or two of the six).
            const int32_t fields = outputs.fields;
            auto end = [&](Velorin_OscFilter::Outputs(&o)[kQuarters]) VELORIN_STEP_LAMBDA {
#if VELORIN_KERNEL_V3
                if constexpr (Chains::kWide) {
#pragma GCC unroll 4
                    for (int32_t w = 0; w < kLadders; ++w) {
                        const int32_t c = 2 * w;
                        Outputs8 o8;
                        readOutputs(ladder[w], ladder[w].lastHeld(), highPass[c] || highPass[c + 1], fields, o8);
                        o[c].lp = low4(o8.lp), o[c + 1].lp = high4(o8.lp);
                        if (fields & 2) o[c].hp = low4(o8.hp), o[c + 1].hp = high4(o8.hp);
                        if (fields & 4) o[c].bp = low4(o8.bp), o[c + 1].bp = high4(o8.bp);
                        if (fields & 8) o[c].lp6 = low4(o8.lp6), o[c + 1].lp6 = high4(o8.lp6);
                        if (fields & 16) o[c].lp12 = low4(o8.lp12), o[c + 1].lp12 = high4(o8.lp12);
                        if (fields & 32) o[c].lp18 = low4(o8.lp18), o[c + 1].lp18 = high4(o8.lp18);
                    }
                } else
#endif
                {
#pragma GCC unroll 4
                    for (int32_t c = 0; c < kLadders; ++c)
                        readOutputs(ladder[c], ladder[c].lastHeld(), highPass[c], fields, o[c]);
                }
            };
            // Step s's shared oscillators (and, where modStepped, every voice's
            // step up to its oscillators), then voices first..end - 1's steps
            // up to the filters: vectors.fronts(v, s) in two parts.
            const bool modStepped = vectors.modStepped();
            // (lfoStep: step s writes the LFO signals, worked out once for
            // the step's parts.)
            const int32_t quarterMask = v[0]->quarterMask;
            auto lfoStepOf = [&](int32_t s) VELORIN_STEP_LAMBDA { return (s & quarterMask) == 0 || s == steps - 1; };
            // Where modStepped and the voices' fronts alike: their parts
            // tested once for the group.
            ModFronts<G> modAlikeFronts;
            const bool modAlike = modStepped && modAlikeFronts.take(v);
#if VELORIN_KERNEL_V3
            // Where modStepped: the voices whose phases advance two by two
            // (FmPhasePair) and those that advance their own.
            FmPhasePair fmPairs[G / 2 > 0 ? G / 2 : 1] = {};
            int32_t fmPairCount = 0;
            VoiceSteps* ownAdvance[G];
            int32_t ownAdvanceCount = 0;
            if (modStepped) {
                VoiceSteps* waiting = nullptr;
                for (int32_t i = 0; i < G; ++i) {
                    if (!v[i]->modPaired) continue;
                    if (!FmPhasePair::takes(*v[i])) {
                        ownAdvance[ownAdvanceCount++] = v[i];
                    } else if (!waiting) {
                        waiting = v[i];
                    } else {
                        fmPairs[fmPairCount++] = FmPhasePair{waiting, v[i]};
                        waiting = nullptr;
                    }
                }
                if (waiting) ownAdvance[ownAdvanceCount++] = waiting;
            }
            // vectors.modFronts(v, s), the paired voices' phases advanced
            // two by two (each voice's advance reads and writes only its
            // own: their order is free).
            auto modFronts = [&](int32_t s) VELORIN_STEP_LAMBDA {
                if (fmPairCount == 0) {
                    vectors.modFronts(v, s);
                    return;
                }
                if (modAlike)
                    modAlikeFronts.inputs(v, s, lfoStepOf(s));
                else
                    for (int32_t i = 0; i < G; ++i) v[i]->frontInputs(s);
                for (int32_t j = 0; j < fmPairCount; ++j) fmPairs[j].advance();
                for (int32_t j = 0; j < ownAdvanceCount; ++j) ownAdvance[j]->advanceOscillators();
                for (int32_t j = 0; j < vectors.modQuadCount; ++j) vectors.modQuads[j]->step();
                for (int32_t j = 0; j < vectors.fourModQuadCount; ++j) vectors.fourModQuads[j]->template step<true>();
                for (int32_t j = 0; j < vectors.modPairCount; ++j) vectors.modPairs[j]->step();
            };
#else
            auto modFronts = [&](int32_t s) VELORIN_STEP_LAMBDA { vectors.modFronts(v, s); };
#endif
            auto oscillators = [&](int32_t s) VELORIN_STEP_LAMBDA {
#if VELORIN_KERNEL_V3
                for (int32_t j = 0; j < vectors.quadCount; ++j) vectors.quads[j]->step();
                for (int32_t j = 0; j < vectors.fourQuadCount; ++j) vectors.fourQuads[j]->step();
#endif
                for (int32_t j = 0; j < vectors.pairCount; ++j) vectors.pairs[j]->step();
                if (modStepped) modFronts(s);
            };
            constexpr int32_t q1 = (G + 3) / 4, q2 = (G + 1) / 2, q3 = (3 * G + 3) / 4;
            // Where every voice's front is a PlainFront (the voices of one
            // patch alike), the fronts test only what they run; whole quads
            // of them run their ramps, phases, inverters and multiples side
            // by side and test their signals once for the group, the parts
            // in the gaps the voices' fronts took: the signals and ramps in
            // the first, the phases and inverters in the second, the
            // multiples in the third.
            bool plain = !modStepped;
            for (int32_t i = 0; i < G; ++i)
                plain = plain && PlainFront::takes(*v[i]) && v[i]->quarterShift == v[0]->quarterShift;
            PlainQuads<G> plainQuads;
            const bool quads = plain && plainQuads.take(v);
            auto fronts = [&](int32_t s, int32_t first, int32_t end, bool lfoStep) VELORIN_STEP_LAMBDA {
                if (quads) {
                    if (first == 0) plainQuads.inputs(v, s, lfoStep);
                    if (first <= q1 && end > q1) plainQuads.helpers(v);
                    if (first <= q2 && end > q2) plainQuads.multiples();
                    return;
                }
                if (plain) {
                    for (int32_t i = first; i < end; ++i) PlainFront::step(*v[i], s, lfoStep);
                    return;
                }
                if (modAlike) {
                    modAlikeFronts.rest(v, first, end);
                    return;
                }
                for (int32_t i = first; i < end; ++i) {
                    if (modStepped)
                        v[i]->frontRest();
                    else
                        v[i]->front(s);
                }
            };
#if VELORIN_KERNEL_V3
            PairLanes pairLanes;
            const bool fromLanes = Chains::kWide && pairLanes.take<G>(v, own[0], vectors);
            // (kQuarters: two a ladder, for the lanes' form below.)
            F4 none[kQuarters] = {}, pairIn[kQuarters] = {};
            // Where the voices read the low-pass alone, the pairs' inputs are
            // taken from the ladders' low-pass vectors as they come, with no
            // test of the fields read and no trip through the outputs (which
            // are filled for the chunk's last step alone).
            const bool lowPassLanes = fromLanes && fields == 1;
            [[maybe_unused]] F8 noneWide[kLadders] = {};
#else
            constexpr bool fromLanes = false, lowPassLanes = false;
#endif
            // There a step's blockers and decimation, which wait on its
            // low-pass, run in the next step's gap after its second stage,
            // so that the next step's first stage follows this step's last
            // with nothing between them; the outputs reach the bus at a
            // chunk's last step, where the voices' steps leave them (nothing
            // else reads them: filterOutputsToOutputsOnly).
            auto pairSteps = [&]([[maybe_unused]] int32_t s) VELORIN_STEP_LAMBDA {
#if VELORIN_KERNEL_V3
                for (int32_t j = 0; j < G / 2; ++j) decimators[j]->stepFrom(pairIn[j], s);
#endif
            };
            // lfoStepOf(s + 1) in the step loop, from copies no closure
            // holds (so that they stay in registers).
            const int32_t lfoMask = quarterMask, lastStep = steps - 1;
            for (int32_t chunk = 0; chunk < chunks; ++chunk) {
                if (chunk > 0) hooks.before(hooks.context, chunk);
                for (int32_t i = 0; i < G; ++i) v[i]->beginChunk(chunk);
                if (quads) plainQuads.beginChunk(v);
                if (modAlike) modAlikeFronts.beginChunk(v);
#if VELORIN_KERNEL_V3
                if (fromLanes) {
                    for (int32_t j = 0; j < G / 2; ++j) {
                        const float u = v[2 * j]->bus[0], w = v[2 * j + 1]->bus[0];
                        none[j] = F4{u, u, w, w};
                    }
                    if constexpr (Chains::kWide)
                        for (int32_t w = 0; w < kLadders; ++w) noneWide[w] = join8(none[2 * w], none[2 * w + 1]);
                }
#endif
                chunkNoise();
                oscillators(0);
                fronts(0, 0, G, lfoStepOf(0));
                laneControls(0, chunk + 1 == chunks && steps == 1);
                coefficients();
                for (int32_t s = 0; s < steps; ++s) {
                    begin();
                    const bool next = s + 1 < steps;
                    const bool lfoNext = ((s + 1) & lfoMask) == 0 || s + 1 == lastStep;
                    if (next) oscillators(s + 1);
#pragma GCC unroll 4
                    for (auto& l : ladder) l.second();
                    if (fromLanes && s > 0) pairSteps(s - 1);
                    if (next) fronts(s + 1, 0, q1, lfoNext);
#pragma GCC unroll 4
                    for (auto& l : ladder) l.third();
                    if (next) fronts(s + 1, q1, q2, lfoNext);
#pragma GCC unroll 4
                    for (auto& l : ladder) l.fourth();
                    if (next) fronts(s + 1, q2, q3, lfoNext);
#pragma GCC unroll 4
                    for (auto& l : ladder) l.fifth();
                    if (next) {
                        fronts(s + 1, q3, G, lfoNext);
                        laneControls(s + 1, chunk + 1 == chunks && s + 2 == steps);
                    }
                    Velorin_OscFilter::Outputs o[kQuarters];
                    if (lowPassLanes) {
#if VELORIN_KERNEL_V3
                        if constexpr (Chains::kWide) {
#pragma GCC unroll 4
                            for (int32_t w = 0; w < kLadders; ++w) {
                                const F8 lp = ladder[w].lastHeld();
                                const F8 in = pairLanes.ofWide(lp, noneWide[w]);
                                pairIn[2 * w] = low4(in), pairIn[2 * w + 1] = high4(in);
                                if (!next) o[2 * w].lp = low4(lp), o[2 * w + 1].lp = high4(lp);
                            }
                            if (!next) outputs.write(o);
                        }
#endif
                    } else {
                        end(o);
                        if (fromLanes) {
#if VELORIN_KERNEL_V3
                            for (int32_t j = 0; j < G / 2; ++j) pairIn[j] = pairLanes.of(o[j], none[j]);
                            if (!next) outputs.write(o);
#endif
                        } else {
                            outputs.write(o);
                            backs(s);
                        }
                    }
                    // The next step's coefficients, off the chain as well.
                    if (next) coefficients();
                }
                if (fromLanes) pairSteps(steps - 1);
                if (quads) plainQuads.endChunk(v);
                for (int32_t i = 0; i < G; ++i) v[i]->endChunk();
                hooks.after(hooks.context, chunk);
            }
            // The last step's coefficients, which the voices keep, and the
            // ladders' state.
#if VELORIN_KERNEL_V3
            if constexpr (Chains::kWide) {
                for (int32_t w = 0; w < kLadders; ++w) {
                    g[2 * w] = low4(coefficient[w]), g[2 * w + 1] = high4(coefficient[w]);
                    ladder[w].store(both[w]);
                }
            } else
#endif
            {
                for (int32_t c = 0; c < kLadders; ++c) {
                    g[c] = coefficient[c];
                    ladder[c].store(state[c]);
                }
            }
        }
    } else {
        for (int32_t chunk = 0; chunk < chunks; ++chunk) {
            if (chunk > 0) hooks.before(hooks.context, chunk);
            for (int32_t i = 0; i < G; ++i) v[i]->beginChunk(chunk);
            chunkNoise();
            for (int32_t s = 0; s < steps; ++s) {
                vectors.fronts(v, s);
                laneControls(s, chunk + 1 == chunks && s + 1 == steps);
                Velorin_OscFilter::Outputs o[kQuarters];
                bool loaded = false;
#if VELORIN_KERNEL_V3
                // One curve for all: the coefficients read each lane's
                // segment whole here (the values Chains::step's gathers
                // give), and the step takes them as they are.
                if constexpr (Chains::kWide) {
                    if (sharedCurve) {
#pragma GCC unroll 4
                        for (int32_t w = 0; w < Chains::kWides; ++w) {
                            const F8 c8 = curveOf8Loaded(sharedCurve, join8(g[2 * w], g[2 * w + 1]));
                            g[2 * w] = low4(c8), g[2 * w + 1] = high4(c8);
                        }
                        loaded = true;
                    }
                }
#endif
                Chains::step(state, both, highPass, x, a, m, g, k, h, n, limit, calibrated && !loaded,
                             loaded ? nullptr : sharedCurve, curves, s == steps - 1, outputs.fields == 1, o);
                outputs.write(o);
                backs(s);
            }
            for (int32_t i = 0; i < G; ++i) v[i]->endChunk();
            hooks.after(hooks.context, chunk);
        }
    }
    Chains::splitState(state, both);
    for (int32_t i = 0; i < G; ++i) {
        const int32_t c = i / 2, l = laneOf(i);
        for (int32_t r = 0; r < 6; ++r)
            for (int32_t f = 0; f < 2; ++f) v[i]->state[r][own[f]] = state[c][r][l + f];
        if (calibrated) {
            v[i]->lastG = splat(0.0f);
            for (int32_t f = 0; f < 2; ++f) v[i]->lastG[own[f]] = g[c][l + f];
        }
        v[i]->finish();
    }
#if VELORIN_KERNEL_V3
    for (int32_t j = 0; j < decimatorCount; ++j) decimators[j]->save();
#endif
    for (int32_t i = 0; i < G; ++i) v[i]->~VoiceSteps();
}

// The group sizes this build compiles a step for: every size in the
// product. The sanitizer test trees (VELORIN_KERNEL_FEW_GROUP_SIZES, which
// only their configuration sets) compile a few, as each size is a large
// instance of the group steps there, and their tests need the steps' code
// checked, not each size of it. A group of a size not compiled runs the
// largest compiled size below it on its first voices, and each other voice
// through its own step around the group's chunks, as the voice procedure
// runs the voices outside a group: a voice renders the same bits in a group
// of any size as alone, so every voice renders what it renders in the
// product.
constexpr bool groupSizeBuilt(int32_t size) {
#if defined(VELORIN_KERNEL_FEW_GROUP_SIZES)
    return size == 1 || size == 2 || size == 4 || size == 8 || size == 16;
#else
    return size >= 1 && size <= Velorin_OscKernel::kMaxGroup;
#endif
}

constexpr int32_t builtGroupSizeBelow(int32_t size) {
    while (!groupSizeBuilt(size)) --size;
    return size;
}

}  // namespace

namespace Velorin_OscKernel {

// runGroupOf<G> (kTwoFilters false) or runTwoFiltersOf<G> of the build
// kV3Build names, for a size groupSizeBuilt() names (size 1 has the first
// only). Each size compiles in one of the build's group files, which
// src/product/CMakeLists.txt writes, beside one other size at most, so that
// a parallel build compiles the sizes side by side: each is one large
// function, and all of them in the kernel's own file took that file 7-14
// minutes of one core. A group file includes its build's kernel source with
// VELORIN_KERNEL_GROUP_SIZES set (below); the kernel source compiles the
// rest of the build and runGroupWith(), which calls these. Their names carry
// the build, so that neither build's copy can stand in for the other's.
template <bool kV3Build, bool kTwoFilters, int32_t G>
void runGroupOfSize(Plan* const* plans, int32_t chunks, const ChunkHooks& hooks);

}  // namespace Velorin_OscKernel

#if defined(VELORIN_KERNEL_GROUP_SIZES)

// A group file: VELORIN_KERNEL_GROUP_SIZES(size) expands to size(G) for
// each of its sizes.
template <bool kV3Build, bool kTwoFilters, int32_t G>
void Velorin_OscKernel::runGroupOfSize(Plan* const* plans, int32_t chunks, const ChunkHooks& hooks) {
    static_assert(kV3Build == kV3 && groupSizeBuilt(G));
    // A voice alone has no two-filter group step (its own step runs those).
    if constexpr (!kTwoFilters)
        runGroupOf<G>(plans, chunks, hooks);
    else if constexpr (G > 1)
        runTwoFiltersOf<G>(plans, chunks, hooks);
}

#define VELORIN_KERNEL_GROUP_SIZE(G)                                                                          \
    template void Velorin_OscKernel::runGroupOfSize<kV3, false, G>(Plan* const*, int32_t, const ChunkHooks&); \
    template void Velorin_OscKernel::runGroupOfSize<kV3, true, G>(Plan* const*, int32_t, const ChunkHooks&);
VELORIN_KERNEL_GROUP_SIZES(VELORIN_KERNEL_GROUP_SIZE)
#undef VELORIN_KERNEL_GROUP_SIZE

#else

namespace {

// The chunks of a group of G voices: runTwoFiltersOf<G> or runGroupOf<G>
// where that size is compiled, else as above.
template <bool kTwoFilters, int32_t G>
void runGroupSized(Plan* const* plans, int32_t chunks, const Velorin_OscKernel::ChunkHooks& hooks) {
    constexpr int32_t kBuilt = builtGroupSizeBelow(G);
    if constexpr (kBuilt == G) {
        Velorin_OscKernel::runGroupOfSize<kV3, kTwoFilters, G>(plans, chunks, hooks);
    } else {
        static_assert(kBuilt >= (kTwoFilters ? 2 : 1));
        struct Rest {
            const Velorin_OscKernel::ChunkHooks& hooks;
            Plan* const* plans;
        } rest{hooks, plans + kBuilt};
        const Velorin_OscKernel::ChunkHooks around{
            [](void* at, int32_t c) {
                const Rest& r = *static_cast<const Rest*>(at);
                r.hooks.before(r.hooks.context, c);
            },
            [](void* at, int32_t c) {
                const Rest& r = *static_cast<const Rest*>(at);
                for (int32_t i = 0; i < G - kBuilt; ++i) runChunkWith(*r.plans[i], c);
                r.hooks.after(r.hooks.context, c);
            },
            &rest};
        runGroupSized<kTwoFilters, kBuilt>(plans, chunks, around);
    }
}

void runGroupWith(Plan* const* plans, int32_t count, int32_t chunks, const Velorin_OscKernel::ChunkHooks& hooks) {
    if (chunks <= 0) return;
    if (plans[0]->routing->filterLanes != 1) {
        switch (count) {
            case 1:
                for (int32_t c = 0; c < chunks; ++c) {
                    hooks.before(hooks.context, c);
                    runChunkWith(*plans[0], c);
                    hooks.after(hooks.context, c);
                }
                break;
            case 2: runGroupSized<true, 2>(plans, chunks, hooks); break;
            case 3: runGroupSized<true, 3>(plans, chunks, hooks); break;
            case 4: runGroupSized<true, 4>(plans, chunks, hooks); break;
            case 5: runGroupSized<true, 5>(plans, chunks, hooks); break;
            case 6: runGroupSized<true, 6>(plans, chunks, hooks); break;
            case 7: runGroupSized<true, 7>(plans, chunks, hooks); break;
            case 8: runGroupSized<true, 8>(plans, chunks, hooks); break;
            case 9: runGroupSized<true, 9>(plans, chunks, hooks); break;
            case 10: runGroupSized<true, 10>(plans, chunks, hooks); break;
            case 11: runGroupSized<true, 11>(plans, chunks, hooks); break;
            case 12: runGroupSized<true, 12>(plans, chunks, hooks); break;
            case 13: runGroupSized<true, 13>(plans, chunks, hooks); break;
            case 14: runGroupSized<true, 14>(plans, chunks, hooks); break;
            case 15: runGroupSized<true, 15>(plans, chunks, hooks); break;
            case 16: runGroupSized<true, 16>(plans, chunks, hooks); break;
            default: break;
        }
        return;
    }
    switch (count) {
        case 1:
            // A voice alone runs the group's step where that pipelines (its
            // own step's work between its ladder's saturations).
            if (plans[0]->routing->lowPassToOutputsOnly && plans[0]->calibrated) {
                Velorin_OscKernel::runGroupOfSize<kV3, false, 1>(plans, chunks, hooks);
            } else {
                for (int32_t c = 0; c < chunks; ++c) {
                    hooks.before(hooks.context, c);
                    runChunkWith(*plans[0], c);
                    hooks.after(hooks.context, c);
                }
            }
            break;
        case 2: runGroupSized<false, 2>(plans, chunks, hooks); break;
        case 3: runGroupSized<false, 3>(plans, chunks, hooks); break;
        case 4: runGroupSized<false, 4>(plans, chunks, hooks); break;
        case 5: runGroupSized<false, 5>(plans, chunks, hooks); break;
        case 6: runGroupSized<false, 6>(plans, chunks, hooks); break;
        case 7: runGroupSized<false, 7>(plans, chunks, hooks); break;
        case 8: runGroupSized<false, 8>(plans, chunks, hooks); break;
        case 9: runGroupSized<false, 9>(plans, chunks, hooks); break;
        case 10: runGroupSized<false, 10>(plans, chunks, hooks); break;
        case 11: runGroupSized<false, 11>(plans, chunks, hooks); break;
        case 12: runGroupSized<false, 12>(plans, chunks, hooks); break;
        case 13: runGroupSized<false, 13>(plans, chunks, hooks); break;
        case 14: runGroupSized<false, 14>(plans, chunks, hooks); break;
        case 15: runGroupSized<false, 15>(plans, chunks, hooks); break;
        case 16: runGroupSized<false, 16>(plans, chunks, hooks); break;
        default: break;
    }
}

}  // namespace

#endif
