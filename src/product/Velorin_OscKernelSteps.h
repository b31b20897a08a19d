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

inline bool allZero(F4 v) { return v[0] == 0.0f && v[1] == 0.0f && v[2] == 0.0f && v[3] == 0.0f; }

// The lanes of `index` named by `mask` read from the bus, the others 0 (the
// value of "none").
inline F4 gatherLanes(const float* bus, const int32_t (&index)[4], int32_t mask) {
    if (mask == 1) return F4{bus[index[0]], 0.0f, 0.0f, 0.0f};
    return gather(bus, index);
}

// --- one chunk ------------------------------------------------------------------------

void runChunkWith(Plan& p, int32_t chunk) {
    using namespace Velorin_OscKernel;
    Velorin_OscVoice* const V = p.V;
    float* const bus = p.bus;
    const uint32_t features = p.features;
    const bool oscillators = features & kOscillators;
    const bool fmOn = features & kFrequencyMod, pmOn = features & kPhaseMod, pdOn = features & kPdMod;
    const bool volumeOn = features & kVolumeMod, fractalOn = features & kFractal;
    const bool fractalModOn = features & kFractalMod;
    const bool filters = features & kFilters, audio = features & kAudio;
    const int32_t steps = p.stepsPerChunk, quarterShift = p.quarterShift;
    const int32_t hostShift = p.F == 4 ? 2 : 1;
    const float* const white = V->white + 16 * chunk;
    const float* const pink = V->pink + 16 * chunk;
    float* const outL = p.outL + 16 * chunk;
    float* const outR = p.outR + 16 * chunk;

    // The plan and the voice's running values in locals: the bus is written
    // through a pointer, and locals are what the compiler knows it leaves alone.
    const int32_t lfoCount = p.lfoCount, rampCount = p.rampCount, lagCount = p.lagCount;
    float *lfoOut[8], *rampOut[14], *lagOut[4];
    const float* lagIn[4];
    int32_t lagChannel[4];
    float lfoValues[8][4], rampStep[14], lagAttack[4], lagRelease[4], lag[4];
    for (int32_t k = 0; k < lfoCount; ++k) {
        lfoOut[k] = bus + p.lfoBus[k];
        for (int32_t q = 0; q < 4; ++q) lfoValues[k][q] = p.lfoValues[p.lfoSlot[k]][q];
    }
    for (int32_t i = 0; i < rampCount; ++i) {
        rampOut[i] = bus + p.rampBus[i];
        rampStep[i] = p.rampStep[i];
    }
    float ramp0 = rampCount > 0 ? *rampOut[0] : 0.0f, ramp1 = rampCount > 1 ? *rampOut[1] : 0.0f;
    for (int32_t l = 0; l < lagCount; ++l) {
        lagChannel[l] = p.lagChannel[l];
        lagIn[l] = bus + p.lagInput[l];
        lagOut[l] = bus + 24 + lagChannel[l];
        lagAttack[l] = p.lagAttack[l];
        lagRelease[l] = p.lagRelease[l];
        lag[l] = V->lag[lagChannel[l]];
    }

    const int32_t laneMask = p.laneMask;
    const float* const table0 = p.table[0];
    const float* const table1 = p.table[1];
    const float* const table2 = p.table[2];
    const float* const table3 = p.table[3];
    const F4 d = p.d, pmScale = p.pmScale, linearFm = p.linearFm, relativeFm = p.relativeFm;
    const F4 phaseOffset = p.phaseOffset, w0 = p.w0, w1 = p.w1, w2 = p.w2, fractalLanes = p.fractalOn;
    F4 waveA[13], waveB[13];
    for (int32_t c = 0; c < 13; ++c) {
        waveA[c] = p.waveA[c];
        waveB[c] = p.waveB[c];
    }
    int32_t fmSource[4], pmSource[4], pdSource[4], volumeSource[4], fractalSource[4];
    for (int32_t i = 0; i < 4; ++i) {
        fmSource[i] = p.fmSource[i];
        pmSource[i] = p.pmSource[i];
        pdSource[i] = p.pdSource[i];
        volumeSource[i] = p.volumeSource[i];
        fractalSource[i] = p.fractalSource[i];
    }
    // Controls that stay where they are need no step (adding 0 changes no bit).
    const bool oscillatorControlsMove =
        !(allZero(p.pmDepth.step) && allZero(p.fmDepth.step) && allZero(p.pdDepth.step) &&
          allZero(p.fractalDepth.step) && allZero(p.volumeDepth.step) && allZero(p.volume.step) &&
          allZero(p.pdValue.step) && allZero(p.fractal.step));
    const bool filterControlsMove =
        !(allZero(p.filterGain.step) && allZero(p.cutoff.step) && allZero(p.resonance.step) &&
          allZero(p.filterFm1Depth.step) && allZero(p.filterFm2Depth.step));
    const bool twoWaves = features & kTwoWaves;
    // One wave in both halves and an amount that does not move: the PD
    // break points hold for the whole chunk.
    const bool pdStatic = !twoWaves && !pdOn && allZero(p.pdValue.step);
    F4 staticW{}, staticB0{}, staticB1{}, staticB3{}, staticE{};
    if (pdStatic) {
        const F4 amount = clamp(p.pdValue.value, splat(0.0f), splat(1.0f));
        pdShape(waveA, amount, staticW, staticB0, staticB1, staticB3, staticE);
    }
    F4 accumulator = p.accumulator, pmIn = p.pmIn;
    Smoothed pmDepth = p.pmDepth, fmDepth = p.fmDepth, pdDepth = p.pdDepth, fractalDepth = p.fractalDepth;
    Smoothed volumeDepth = p.volumeDepth, volume = p.volume, pdValue = p.pdValue, fractal = p.fractal;
    Smoothed filterGain = p.filterGain, cutoff = p.cutoff;
    Smoothed resonance = p.resonance, filterFm1Depth = p.filterFm1Depth, filterFm2Depth = p.filterFm2Depth;

    const int32_t shSource = p.shSource, shTrigger = p.shTrigger, quantiserSource = p.quantiserSource;
    const float quantiserSteps = p.steps, quantiserRecip = p.stepsRecip;
    float shPrevious = V->shPreviousTrigger;
    const int32_t inverterCount = p.inverterCount, rectifierCount = p.rectifierCount;
    int32_t inverterIndex[2], inverterSource[2], rectifierIndex[2], rectifierSource[2];
    for (int32_t i = 0; i < 2; ++i) {
        inverterIndex[i] = p.inverterIndex[i];
        inverterSource[i] = p.inverterSource[i];
        rectifierIndex[i] = p.rectifierIndex[i];
        rectifierSource[i] = p.rectifierSource[i];
    }
    const int32_t multipleCount = p.multipleCount;
    int32_t multipleIndex[4];
    const float* multipleIn[4][6];
    float* multipleOut[4];
    // The gains of the running multiples as scalars (the same sums the
    // vectors' lanes would give).
    float gain1Value[4], gain1Step[4], gain2Value[4], gain2Step[4];
    for (int32_t j = 0; j < multipleCount; ++j) {
        const int32_t i = p.multipleIndex[j];
        gain1Value[j] = p.gain1.value[i];
        gain1Step[j] = p.gain1.step[i];
        gain2Value[j] = p.gain2.value[i];
        gain2Step[j] = p.gain2.step[i];
    }
    for (int32_t j = 0; j < multipleCount; ++j) {
        const int32_t i = multipleIndex[j] = p.multipleIndex[j];
        const int32_t sources[6] = {p.in1A[i], p.in1B[i], p.inRM[i], p.rmSelector[i], p.in2A[i], p.in2B[i]};
        for (int32_t k = 0; k < 6; ++k) multipleIn[j][k] = bus + sources[k];
        multipleOut[j] = bus + 16 + i;
    }
    // One multiple (the common case) with its inputs and gains in registers.
    const float* single[6] = {bus, bus, bus, bus, bus, bus};
    float* singleOut = bus + 16;
    float singleGain1 = 0.0f, singleGain1Step = 0.0f, singleGain2 = 0.0f, singleGain2Step = 0.0f;
    if (multipleCount == 1) {
        for (int32_t k = 0; k < 6; ++k) single[k] = multipleIn[0][k];
        singleOut = multipleOut[0];
        singleGain1 = gain1Value[0], singleGain1Step = gain1Step[0];
        singleGain2 = gain2Value[0], singleGain2Step = gain2Step[0];
    }

    const bool calibrated = p.calibrated;
    const Velorin_OscFilter::Segment* const curve = p.curve;
    const float formulaScale = p.formulaScale;
    const int32_t filterLink = p.filterLink;
    const bool inputBOn = features & kFilterInputB, fm1On = features & kFilterFm1;
    const bool fm2On = features & kFilterFm2, resModOn = features & kFilterResMod;
    const F4 H = p.H, resDepth = p.resDepth;
    int32_t filterIn[4], filterInB[4], filterFm1[4], filterFm2[4], resSource[4];
    for (int32_t i = 0; i < 4; ++i) {
        filterIn[i] = p.filterIn[i];
        filterInB[i] = p.filterInB[i];
        filterFm1[i] = p.filterFm1[i];
        filterFm2[i] = p.filterFm2[i];
        resSource[i] = p.resSource[i];
    }
    const int32_t filterOutCount = p.filterOutCount;
    int32_t filterOutKind[18], filterOutLane[18];
    float* filterOut[18];
    bool highPassRead = false;
    for (int32_t j = 0; j < filterOutCount; ++j) {
        filterOut[j] = bus + p.filterOutBus[j];
        filterOutKind[j] = p.filterOutKind[j];
        filterOutLane[j] = p.filterOutLane[j];
        highPassRead = highPassRead || filterOutKind[j] == 1;
    }
    // One output (the common case: a low-pass): its vector and lane.
    const int32_t singleKind = filterOutCount == 1 ? filterOutKind[0] : -1;
    F4 state[6];
    for (int32_t r = 0; r < 6; ++r) state[r] = loadu(V->filter.s[r]);
    F4 lastCutoff = p.lastCutoff, lastG = p.lastCoefficient;
    const F4 limit = Velorin_OscFilter::saturationLimit();
    const int32_t filterLanes = p.filterLanes;
    // A drive gain that does not move keeps its compensation for the chunk.
    const bool driveStatic = allZero(p.filterGain.step);
    F4 compensation = rsqrt4(sqrt4(p.filterGain.value));

    const int32_t out1 = p.out1, out1B = p.out1B, out2 = p.out2, out2B = p.out2B;
    const float R = p.R;
    float dcIn0 = V->dcIn[0], dcIn1 = V->dcIn[1], dcOut0 = V->dcOut[0], dcOut1 = V->dcOut[1];

    // The decimation stages (lower: the one nearest the host rate).
    alignas(16) OX_Polyphase::StageState lowerState, upperState;
    __builtin_memcpy(lowerState.m, V->downState[0], sizeof lowerState.m);
    __builtin_memcpy(upperState.m, V->downState[1], sizeof upperState.m);
    const bool quadruple = p.F == 4;
    float pendingL = 0.0f, pendingR = 0.0f, halfL = 0.0f, halfR = 0.0f;
    {
    OX_Polyphase::DownStage lower(lowerState, OX_Polyphase::kD12);
    OX_Polyphase::DownStage upper(upperState, OX_Polyphase::kD12);

    for (int32_t s = 0; s < steps; ++s) {
        const int32_t host = s >> hostShift;
        // Noise, LFO and map signals, ramped engine signals, lags.
        if (features & kWhiteOnBus) {
            bus[2] = pink[host];
            bus[3] = white[host];
        }
        const int32_t q = s >> quarterShift;
        for (int32_t k = 0; k < lfoCount; ++k) *lfoOut[k] = lfoValues[k][q];
        if (rampCount <= 2) {
            // The common few in registers (no one else writes them).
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

        // The oscillators (controls advanced first).
        if (oscillators) {
            if (oscillatorControlsMove) {
                pmDepth.value += pmDepth.step;
                fmDepth.value += fmDepth.step;
                pdDepth.value += pdDepth.step;
                fractalDepth.value += fractalDepth.step;
                volumeDepth.value += volumeDepth.step;
                volume.value += volume.step;
                pdValue.value += pdValue.step;
                fractal.value += fractal.step;
            }
            const F4 fractalIn = fractalModOn ? gather(bus, fractalSource) * fractalLanes : splat(0.0f);
            const F4 volumeIn = volumeOn ? gather(bus, volumeSource) : splat(0.0f);
            const F4 fmIn = fmOn ? gather(bus, fmSource) : splat(0.0f);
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
            const I4 upper = x2 >= 1.0f;
            const F4 x = x2 - (upper ? splat(1.0f) : splat(0.0f));
            const F4 pdIn = pdOn ? gather(bus, pdSource) : splat(0.0f);
            if (pmOn) pmIn = gather(bus, pmSource);
            F4 c5, c8, c9, c10, W, b0, b1, b3, e;
            if (pdStatic) {
                c5 = waveA[5], c8 = waveA[8], c9 = waveA[9], c10 = waveA[10];
                W = staticW, b0 = staticB0, b1 = staticB1, b3 = staticB3, e = staticE;
            } else {
                F4 cf[13];
                for (int32_t c = 0; c < 13; ++c) cf[c] = twoWaves && c != 11 ? (upper ? waveB[c] : waveA[c]) : waveA[c];
                const F4 amount = clamp(pdValue.value + pdIn * pdDepth.value, splat(0.0f), splat(1.0f));
                pdShape(cf, amount, W, b0, b1, b3, e);
                c5 = cf[5], c8 = cf[8], c9 = cf[9], c10 = cf[10];
            }
            F4 psi = x < b3 ? (x - b1) / e + 0.5f : splat(0.0f);
            psi = x < b1 ? splat(0.5f) : psi;
            psi = x < b0 ? c5 * x / W : psi;
            psi = frac4(psi);
            // Linear interpolation in each read lane's table.
            const F4 position = psi * 2048.0f;
            I4 index = __builtin_convertvector(position, I4);
            index = index < 0 ? I4{} : index;
            index = index > 2048 ? I4{} + 2048 : index;
            const F4 fraction = position - __builtin_convertvector(index, F4);
            F4 a{}, b{};
            if (laneMask & 1) a[0] = table0[index[0]], b[0] = table0[index[0] + 1];
            if (laneMask & 2) a[1] = table1[index[1]], b[1] = table1[index[1] + 1];
            if (laneMask & 4) a[2] = table2[index[2]], b[2] = table2[index[2] + 1];
            if (laneMask & 8) a[3] = table3[index[3]], b[3] = table3[index[3] + 1];
            const F4 t = a + (b - a) * fraction;
            const F4 wf = min(abs(1.0f - phi * w1) * w2 + w0, splat(1.0f));
            const F4 wh = min(abs(1.0f - c8 * x) * c10 + c9, splat(1.0f));
            const F4 raw = wf * wh * (t + 1.0f) - 1.0f;
            const F4 level = max(volumeIn * volumeDepth.value + volume.value, splat(0.0f));
            storeu(bus + 4, raw);
            storeu(bus + 8, level * raw);
        } else {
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

        // Multiples: every input read before any output is written.
        if (multipleCount == 1) {
            const float a1 = *single[0], a2 = *single[1], rm = *single[2], rmSel = *single[3];
            const float b1 = *single[4], b2 = *single[5];
            const float g1 = singleGain1 += singleGain1Step, g2 = singleGain2 += singleGain2Step;
            const float v = (b1 + b2) * ((g2 - 1.0f) * rmSel + 1.0f) + (a1 + a2) * ((1.0f - g1) * rm + g1);
            const float lo = v < 10.0f ? v : 10.0f;
            *singleOut = lo > -10.0f ? lo : -10.0f;
        } else if (multipleCount) {
            float mixed[4];
            for (int32_t j = 0; j < multipleCount; ++j) {
                const float* const* in = multipleIn[j];
                const float a1 = *in[0], a2 = *in[1], rm = *in[2], rmSel = *in[3], b1 = *in[4], b2 = *in[5];
                const float g1 = gain1Value[j] += gain1Step[j], g2 = gain2Value[j] += gain2Step[j];
                const float v = (b1 + b2) * ((g2 - 1.0f) * rmSel + 1.0f) + (a1 + a2) * ((1.0f - g1) * rm + g1);
                const float lo = v < 10.0f ? v : 10.0f;
                mixed[j] = lo > -10.0f ? lo : -10.0f;
            }
            for (int32_t j = 0; j < multipleCount; ++j) *multipleOut[j] = mixed[j];
        }

        // The filters.
        if (filters) {
            if (filterControlsMove) {
                filterGain.value += filterGain.step;
                cutoff.value += cutoff.step;
                resonance.value += resonance.step;
                filterFm1Depth.value += filterFm1Depth.step;
                filterFm2Depth.value += filterFm2Depth.step;
            }
            F4 input = gatherLanes(bus, filterIn, filterLanes);
            if (inputBOn) input = input + gatherLanes(bus, filterInB, filterLanes);
            F4 note = cutoff.value;
            if (fm1On) note = gatherLanes(bus, filterFm1, filterLanes) * filterFm1Depth.value + cutoff.value;
            if (fm2On) note = note + gatherLanes(bus, filterFm2, filterLanes) * filterFm2Depth.value;
            if (filterLink == 1) {
                note[1] = note[0] + note[1];
            } else if (filterLink == 2) {
                const float c1 = note[0], c2 = note[1];
                note[0] = c1 - c2 * 0.5f;
                note[1] = c1 + c2 * 0.5f;
            }
            const F4 g = !calibrated       ? Velorin_OscFilter::formulaCoefficient(note, formulaScale)
                         : filterLanes == 1 ? Velorin_OscFilter::curveCoefficientLane0(curve, note)
                                            : Velorin_OscFilter::curveCoefficient(curve, note);
            const F4 drive = filterGain.value;
            if (!driveStatic) compensation = rsqrt4(sqrt4(drive));
            const F4 k = resModOn ? resonance.value + gatherLanes(bus, resSource, filterLanes) * resDepth
                                  : resonance.value;
            Velorin_OscFilter::Outputs o;
            Velorin_OscFilter::step(state, input, drive, compensation, g, k, H,
                                    splat(Velorin_OscFilter::kNoiseDrive * white[host]), limit, highPassRead, o);
            lastCutoff = note;
            lastG = g;
            if (singleKind == 0 && filterOutLane[0] == 0) {
                *filterOut[0] = o.lp[0];
            } else for (int32_t j = 0; j < filterOutCount; ++j) {
                F4 v;
                switch (filterOutKind[j]) {
                    case 0: v = o.lp; break;
                    case 1: v = o.hp; break;
                    case 2: v = o.bp; break;
                    case 3: v = o.lp6; break;
                    case 4: v = o.lp12; break;
                    default: v = o.lp18; break;
                }
                *filterOut[j] = v[filterOutLane[j]];
            }
        }

        // The outputs through the DC blockers.
        if (audio) {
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
    }

    }
    if (audio) {
        __builtin_memcpy(V->downState[0], lowerState.m, sizeof lowerState.m);
        __builtin_memcpy(V->downState[1], upperState.m, sizeof upperState.m);
    }

    // Signals kept per chunk: their values at the chunk's end.
    if (!(features & kWhiteOnBus)) {
        bus[2] = pink[15];
        bus[3] = white[15];
    }
    p.accumulator = accumulator;
    p.pmIn = pmIn;
    p.pmDepth = pmDepth;
    p.fmDepth = fmDepth;
    p.pdDepth = pdDepth;
    p.fractalDepth = fractalDepth;
    p.volumeDepth = volumeDepth;
    p.volume = volume;
    p.pdValue = pdValue;
    p.fractal = fractal;
    if (multipleCount == 1) {
        gain1Value[0] = singleGain1;
        gain2Value[0] = singleGain2;
    }
    for (int32_t j = 0; j < multipleCount; ++j) {
        const int32_t i = multipleIndex[j];
        p.gain1.value[i] = gain1Value[j];
        p.gain2.value[i] = gain2Value[j];
    }
    p.filterGain = filterGain;
    p.cutoff = cutoff;
    p.resonance = resonance;
    p.filterFm1Depth = filterFm1Depth;
    p.filterFm2Depth = filterFm2Depth;
    p.lastCutoff = lastCutoff;
    p.lastCoefficient = lastG;
    for (int32_t l = 0; l < lagCount; ++l) V->lag[lagChannel[l]] = lag[l];
    V->shPreviousTrigger = shPrevious;
    for (int32_t r = 0; r < 6; ++r) storeu(V->filter.s[r], state[r]);
    V->dcIn[0] = dcIn0;
    V->dcIn[1] = dcIn1;
    V->dcOut[0] = dcOut0;
    V->dcOut[1] = dcOut1;
}

}  // namespace
