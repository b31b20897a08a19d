#include "product/Velorin_OscVoice.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <immintrin.h>
#include <numbers>
#include <new>
#include <optional>

#include "OrvexFrame/dsp/OX_FastMath.h"
#include "OrvexFrame/dsp/OX_Polyphase.h"
#include "OrvexFrame/dsp/OX_Vec4.h"
#include "OrvexFrame/engine/OX_EngineServices.h"
#include "OrvexFrame/engine/OX_Globals.h"
#include "ObjectLibrary/OX_ModMapper.h"
#include "ObjectLibrary/OX_ModuleKit.h"
#include "product/Velorin_Osc.h"
#include "product/Velorin_OscKernel.h"

namespace {

using F4 = OX_Vec4::F4;
using I4 = int32_t __attribute__((vector_size(16)));
using OX_Vec4::load;
using OX_Vec4::splat;
using OX_Vec4::store;
using Osc = Velorin_Osc;

// Two floats into the low lanes, the high lanes 0, by one 8-byte load: a
// zeroed vector in memory with the pair copied over it is read back whole
// before the pair's store has reached it, which stalls the load.
[[gnu::always_inline]] inline F4 loadPair(const float* p) {
    return reinterpret_cast<F4>(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(p))));
}

constexpr int32_t kTableSize = 2048;
constexpr int32_t kTableStride = kTableSize + 4;
static_assert(kTableStride == OX_TapMapSlot::kLevelStride, "tap-map levels are laid out as the cosine table");

// -cos(2 pi i / 2048), 2048 points and four guard points; built once at load
// and only read afterwards, so every thread may share it.
struct CosineTable {
    float v[kTableStride];
    CosineTable() {
        for (int32_t i = 0; i < kTableStride; ++i) v[i] = float(-std::cos(2.0 * std::numbers::pi * double(i) / kTableSize));
    }
};
const CosineTable gCosine;

// PD waveform coefficients c0..c12 (c11 unused).
const float kPdWaves[8][13] = {
    {0.5f, 0.5f, 0.0f, 0.0f, 1.0f, 1.0f, -1.0f, 2.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.99f},   // Saw
    {0.5f, 0.0f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.99f},    // Square
    {1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.96f},    // Impulse
    {0.75f, 0.75f, 0.0f, 0.0f, 1.0f, 2.0f, -1.5f, 2.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.97f},  // 2Pulse
    {0.5f, 0.5f, 0.0f, 0.5f, 0.5f, 1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.99f},    // HalfSaw
    {0.5f, 0.5f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 0.995f},   // Res I
    {0.5f, 0.5f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 2.0f, 1.0f, -1.0f, 0.0f, 0.995f},  // Res II
    {0.5f, 0.5f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 2.0f, 0.0f, 0.995f},   // Res III
};
const float kPmScale[8] = {0.03f, 0.3f, 3.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
const float kLinearFm[8] = {0.0f, 0.0f, 0.0f, 100.0f, 1000.0f, 0.0f, 0.0f, 0.0f};
const float kRelativeFm[8] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 5.0f, 10.0f};
const float kFmScale[3] = {1.0f / 600.0f, 1.0f / 120.0f, 1.0f / 12.0f};
const float kFractalWindow[4][3] = {{0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 1.0f}, {1.0f, 2.0f, -1.0f}, {0.0f, 1.0f, 2.0f}};
const float kMipThresholds[9] = {3.0f / 8192, 3.0f / 4096, 3.0f / 2048, 3.0f / 1024, 3.0f / 512,
                                 3.0f / 256,  3.0f / 128,  3.0f / 64,   0.09375f};

// The pink-noise row of counter value i: 2 + trailing zero bits of i + 1.
struct PinkRows {
    uint8_t row[256];
    PinkRows() {
        for (int32_t i = 0; i < 256; ++i) row[i] = uint8_t(2 + __builtin_ctz(uint32_t(i + 1)));
    }
};
const PinkRows gPinkRows;

// The 14 engine signals ramped on the bus per chunk (Velocity is held and
// "n/a" stays 0).
constexpr int32_t kRampedCount = 14;
static_assert(sizeof(Velorin_OscVoice::rampLane) / sizeof(const float*) == kRampedCount);
constexpr int32_t kRampedBus[kRampedCount] = {Osc::kAdsr1,      Osc::kAdsr1 + 1,  Osc::kAdsr1 + 2, Osc::kAdsr1 + 3,
                                          Osc::kModWheel,   Osc::kPitchWheel, Osc::kKey1,      Osc::kPressure,
                                          Osc::kBreath,     Osc::kGate,       Osc::kExpression, Osc::kRamp1,
                                          Osc::kRamp2,      Osc::kKey2};

// The LFO and mapper signals on the bus, in the order of their sources.
constexpr int32_t kLfoBus[8] = {Osc::kLfo1Tri, Osc::kLfo2Tri, Osc::kLfo1Sqr, Osc::kLfo2Sqr,
                            Osc::kLfo1Rnd, Osc::kLfo2Rnd, Osc::kMap1Signal, Osc::kMap2Signal};

// The selector fields from pmSource on, and which of them name engine
// sources (filters 3 and 4's modulation) rather than bus signals.
constexpr int32_t kSelectorFields = 82;
struct EngineFields {
    bool at[kSelectorFields] = {};
    constexpr EngineFields() {
        const size_t base = offsetof(Velorin_OscParams, pmSource);
        const size_t fields[3] = {offsetof(Velorin_OscParams, filterFmSource1), offsetof(Velorin_OscParams, filterFmSource2),
                                  offsetof(Velorin_OscParams, resonanceModSource)};
        for (const size_t field : fields)
            for (size_t i = 2; i < 4; ++i) at[(field - base) / sizeof(int32_t) + i] = true;
    }
};
constexpr EngineFields kEngineField;

// --- small vector helpers ----------------------------------------------------------

inline bool allEqual(F4 a, F4 b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3]; }

inline float frac1(double x) {
    if (!std::isfinite(x)) return 0.0f;
    const double f = x - std::floor(x);
    return f >= 1.0 ? 0.0f : float(f);
}

// A selector read from the block: a bus index, "none" outside 0..74.
inline int32_t busIndex(int32_t selector) { return uint32_t(selector) < uint32_t(Osc::kSourceCount) ? selector : 0; }

// Value `index` (0..15) of an engine modulation source in this call's buffer;
// 0 for sources outside the buffer and for abnormal values.
inline float modAt(const OX_Globals* g, int32_t source, int32_t index) {
    if (!g->secondOutputBuffers || source < 0 || source >= g->numSecondOutputs) return 0.0f;
    return OX_FastMath::clearAbnormal(g->secondOutputBuffers[16 * source + index]);
}

// The 16 values of an engine modulation source in this call's buffer, as
// modAt reads them: a lane of zeros for sources outside the buffer.
const float kSilentLane[16] = {};
inline const float* modLane(const OX_Globals* g, int32_t source) {
    if (!g->secondOutputBuffers || source < 0 || source >= g->numSecondOutputs) return kSilentLane;
    return g->secondOutputBuffers + 16 * source;
}

inline float clampf(float v, float lo, float hi) { return v > lo ? (v < hi ? v : hi) : lo; }

// Lag coefficient for a time value: (2^t - 1) * 10 ms to 1 % of a step.
float lagCoefficient(float t, float oversampledRate) {
    if (!(t > 0.0f)) return 0.0f;
    const double span = std::exp2(double(std::min(t, 20.0f))) - 1.0;
    return float(std::exp(-4.605170185988091 / (span * 0.01 * double(oversampledRate))));
}

void writeSilence(const OX_ModuleEntry* entry, OX_Globals* g, const Velorin_OscParams* P, int32_t k0, int32_t n) {
    const int32_t out = entry->outputChannel;
    if (out + 1 < g->numChannelWorkBuffers || g->numChannelWorkBuffers == 0)
        for (int32_t c = 0; c < 2; ++c)
            std::memset(OX_ModuleKit::audioChunk(g, out + c, k0), 0, sizeof(float) * 16 * size_t(n));
    if (P)
        for (int32_t i = 0; i < 2; ++i) {
            const int32_t lane = P->ownFirstOutput + i;
            if (lane > 0 && lane < g->numSecondOutputs) OX_ModuleKit::writeSilentModulation(g, lane, k0, n);
        }
}

// Step 4: the block-rate signals "Random", "Alternate", "StackIndex" (the
// call's last value), "Velocity" (its first chunk's), and the constants.
void blockRateValues(Velorin_OscVoice* V, const Velorin_OscParams* P, const OX_Globals* g, int32_t k0, int32_t n) {
    float* bus = V->bus;
    const int32_t lastValue = 4 * (k0 + n - 1) + 3;
    bus[Osc::kRandom] = modAt(g, P->randomSource, lastValue);
    bus[Osc::kAlternate] = modAt(g, P->alternateSource, lastValue);
    bus[Osc::kStackIndex] = modAt(g, P->stackSource, lastValue);
    bus[Osc::kVelocity] = modAt(g, P->velocitySource, 4 * k0 + 3);
    bus[Osc::kNotAvailable] = 0.0f;
    bus[Osc::kNone] = 0.0f;
}

// A selector naming a signal that holds still within a call (none,
// "Current", the block-rate signals, "n/a").
bool staticSignal(int32_t selector) {
    switch (busIndex(selector)) {
        case Osc::kNone:
        case Osc::kCurrent:
        case Osc::kVelocity:
        case Osc::kNotAvailable:
        case Osc::kRandom:
        case Osc::kAlternate:
        case Osc::kStackIndex: return true;
        default: return false;
    }
}

// What an idle voice's control outputs depend on: whether some signal they
// read, directly or through the helpers, lags, sequencer rows and filters
// between, comes from the oscillators or the filters. Only then does an idle
// call run those (everything they leave behind a note's start clears).
struct IdleNeeds {
    bool oscillators = false, filters = false;
};
IdleNeeds idleNeeds(const Velorin_OscParams* P) {
    IdleNeeds needs;
    bool seen[Osc::kSourceCount] = {};
    int32_t pending[Osc::kSourceCount];
    int32_t count = 0;
    auto reads = [&](int32_t selector) {
        const int32_t signal = busIndex(selector);
        if (signal == Osc::kNone || seen[signal]) return;
        seen[signal] = true;
        pending[count++] = signal;
    };
    auto oscillator = [&](int32_t o) {
        needs.oscillators = true;
        reads(P->fmSource[o]);
        reads(P->pmSource[o]);
        reads(P->pdSource[o]);
        reads(P->volumeSource[o]);
        reads(P->fractalSource[o]);
    };
    auto filter = [&](int32_t f) {
        needs.filters = true;
        reads(P->filterInput[f]);
        reads(P->filterInputB[f]);
        // Filters 3 and 4 take their modulation from engine sources.
        if (f < 2) {
            reads(P->filterFmSource1[f]);
            reads(P->filterFmSource2[f]);
            reads(P->resonanceModSource[f]);
        }
    };
    reads(P->cvSource[0]);
    reads(P->cvSource[1]);
    while (count > 0) {
        const int32_t signal = pending[--count];
        if (signal >= Osc::kOscRaw1 && signal < Osc::kOsc1 + 4) {
            oscillator((signal - Osc::kOscRaw1) & 3);
        } else if (signal >= Osc::kLowpass1 && signal <= Osc::kHighpass2) {
            filter((signal - Osc::kLowpass1) / 2);
        } else if (signal == Osc::kBP1 || signal == Osc::kLP6_1 || signal == Osc::kLP12_1 || signal == Osc::kLP18_1) {
            filter(0);
        } else if (signal == Osc::kBP2 || signal == Osc::kLP6_2 || signal == Osc::kLP12_2 || signal == Osc::kLP18_2) {
            filter(1);
        } else if (signal >= Osc::kFilter3LP && signal <= Osc::kFilter4BP) {
            filter(2 + (signal - Osc::kFilter3LP) % 2);
        } else if (signal >= Osc::kMultiple1 && signal < Osc::kMultiple1 + 4) {
            const int32_t i = signal - Osc::kMultiple1;
            reads(P->in1A[i]);
            reads(P->in1B[i]);
            reads(P->inRM[i]);
            reads(P->in2A[i]);
            reads(P->in2B[i]);
        } else if (signal == Osc::kInverter1 || signal == Osc::kInverter1 + 1) {
            reads(P->inverterSource[signal - Osc::kInverter1]);
        } else if (signal == Osc::kRectifier1 || signal == Osc::kRectifier1 + 1) {
            reads(P->rectifierSource[signal - Osc::kRectifier1]);
        } else if (signal >= Osc::kLag1A && signal < Osc::kSeq4) {
            reads(P->lagInput[signal - Osc::kLag1A]);
        } else if (signal >= Osc::kSeq4 && signal < Osc::kAdsr1) {
            reads(P->snapshotModSource);
        } else if (signal == Osc::kQuantiser1) {
            reads(P->quantiserSource);
        } else if (signal == Osc::kSampleHold1) {
            reads(P->shSource);
            reads(P->shTrigger);
        }
    }
    return needs;
}

// The routing of a call: what follows from the parameters, the usage counts
// they give and the oversampled rate alone (which lanes, helpers, filter
// outputs and engine signals run, and from where), so that a call whose
// parameters hold can keep it.
void route(const Velorin_OscParams* P, const uint8_t* usage, float srF, Velorin_OscKernel::Routing& r) {
    using namespace Velorin_OscKernel;
    r = Routing{};
    auto read = [usage](int32_t signal) { return usage[signal] != 0; };
    auto constant = [&r](int32_t signal, float value) {
        r.constantBus[r.constantCount] = signal;
        r.constantValue[r.constantCount++] = value;
    };
    uint32_t features = 0;

    // Oscillator lanes whose raw or scaled output some selector reads.
    for (int32_t o = 0; o < 4; ++o)
        if (read(Osc::kOscRaw1 + o) || read(Osc::kOsc1 + o)) r.laneMask |= 1 << o;
    for (int32_t o = 0; o < 4; ++o) {
        r.fmSource[o] = busIndex(P->fmSource[o]);
        r.pmSource[o] = busIndex(P->pmSource[o]);
        r.pdSource[o] = busIndex(P->pdSource[o]);
        r.volumeSource[o] = busIndex(P->volumeSource[o]);
        r.fractalSource[o] = busIndex(P->fractalSource[o]);
        if (r.fmSource[o]) features |= kFrequencyMod;
        if (r.pmSource[o]) features |= kPhaseMod;
        if (r.pdSource[o]) features |= kPdMod;
        if (r.volumeSource[o]) features |= kVolumeMod;
        if (r.fractalSource[o]) features |= kFractalMod;
        if (std::clamp(P->fractalType[o], 0, 3) != 0) features |= kFractal;
    }

    // Sample-and-hold, quantiser, inverters, rectifiers: with no source
    // their outputs are constants.
    r.shSource = busIndex(P->shSource);
    r.shTrigger = busIndex(P->shTrigger);
    if (r.shTrigger) features |= kSampleHold;
    r.quantiserSource = busIndex(P->quantiserSource);
    r.steps = P->quantiserSteps >= 1.0f ? std::min(P->quantiserSteps, 1.0e6f) : 1.0f;
    r.stepsRecip = 1.0f / r.steps;
    if (r.quantiserSource) features |= kQuantiser;
    else constant(Osc::kQuantiser1, 0.0f);
    for (int32_t i = 0; i < 2; ++i) {
        const int32_t inv = busIndex(P->inverterSource[i]), rec = busIndex(P->rectifierSource[i]);
        if (inv) {
            r.inverterIndex[r.inverterCount] = i;
            r.inverterSource[r.inverterCount++] = inv;
        } else {
            constant(Osc::kInverter1 + i, -0.0f);
        }
        if (rec) {
            r.rectifierIndex[r.rectifierCount] = i;
            r.rectifierSource[r.rectifierCount++] = rec;
        } else {
            constant(Osc::kRectifier1 + i, 0.0f);
        }
    }

    // Multiples with some input.
    for (int32_t i = 0; i < 4; ++i) {
        r.in1A[i] = busIndex(P->in1A[i]);
        r.in1B[i] = busIndex(P->in1B[i]);
        r.inRM[i] = busIndex(P->inRM[i]);
        r.rmSelector[i] = r.inRM[i] != 0 ? r.inRM[i] : int32_t(Osc::kCurrent);
        r.in2A[i] = busIndex(P->in2A[i]);
        r.in2B[i] = busIndex(P->in2B[i]);
        r.multipleHeld[i] = staticSignal(r.inRM[i]) && staticSignal(r.rmSelector[i]) && staticSignal(r.in2A[i]) &&
                            staticSignal(r.in2B[i]);
        if (r.in1A[i] || r.in1B[i] || r.inRM[i] || r.in2A[i] || r.in2B[i])
            r.multipleIndex[r.multipleCount++] = i;
        else
            constant(Osc::kMultiple1 + i, 0.0f);
    }

    // Filters: run when one of their outputs is read.
    static constexpr int32_t kFilterOutputs[18][3] = {
        {Osc::kLowpass1, 0, 0},   {Osc::kHighpass1, 1, 0}, {Osc::kLowpass2, 0, 1},   {Osc::kHighpass2, 1, 1},
        {Osc::kBP1, 2, 0},        {Osc::kBP2, 2, 1},       {Osc::kLP6_1, 3, 0},      {Osc::kLP6_2, 3, 1},
        {Osc::kLP12_1, 4, 0},     {Osc::kLP12_2, 4, 1},    {Osc::kLP18_1, 5, 0},     {Osc::kLP18_2, 5, 1},
        {Osc::kFilter3LP, 0, 2},  {Osc::kFilter4LP, 0, 3}, {Osc::kFilter3HP, 1, 2},  {Osc::kFilter4HP, 1, 3},
        {Osc::kFilter3BP, 2, 2},  {Osc::kFilter4BP, 2, 3}};
    for (const auto& o : kFilterOutputs)
        if (read(o[0])) {
            const int32_t j = r.filterOutCount++;
            r.filterOutBus[j] = o[0];
            r.filterOutKind[j] = o[1];
            r.filterOutLane[j] = o[2];
            r.filterLanes |= 1 << o[2];
        }
    r.formulaScale = Velorin_OscFilter::kFormulaScale / srF;
    r.filterLink = P->filterLink;
    // The spread link sets filter 1's cutoff from filter 2's as well: with
    // filter 1 heard, filter 2's cutoff and its modulation are read too.
    if (r.filterLink == 2 && (r.filterLanes & 1)) r.filterLanes |= 2;
    for (int32_t i = 0; i < 4; ++i) {
        r.filterIn[i] = busIndex(P->filterInput[i]);
        r.filterInB[i] = busIndex(P->filterInputB[i]);
        r.filterFm1[i] = i < 2 ? busIndex(P->filterFmSource1[i]) : 0;
        r.filterFm2[i] = i < 2 ? busIndex(P->filterFmSource2[i]) : 0;
        r.resSource[i] = i < 2 ? busIndex(P->resonanceModSource[i]) : 0;
        if (r.filterInB[i]) features |= kFilterInputB;
        if (r.filterFm1[i]) features |= kFilterFm1;
        if (r.filterFm2[i]) features |= kFilterFm2;
        if (r.resSource[i]) features |= kFilterResMod;
    }

    // Outputs.
    r.out1 = busIndex(P->outSource1);
    r.out1B = busIndex(P->outSource1B);
    r.out2 = busIndex(P->outSource2);
    r.out2B = busIndex(P->outSource2B);
    {
        int32_t lowPassReaders = 0;
        bool onlyLowPass = true;
        for (const int32_t out : {r.out1, r.out1B, r.out2, r.out2B}) {
            if (out == Osc::kLowpass1) ++lowPassReaders;
            else if (out != Osc::kNone) onlyLowPass = false;
        }
        r.lowPassToOutputsOnly = onlyLowPass && usage[Osc::kLowpass1] == lowPassReaders;
    }
    r.R = 1.0f - 126.0f / srF;
    for (int32_t ch = 0; ch < 4; ++ch)
        if (busIndex(P->lagInput[ch])) r.lagInputMask |= 1 << ch;
    // The noise is on the bus per step for its readers; the filters read it
    // from the record.
    if (read(Osc::kWhite) || read(Osc::kPink)) features |= kWhiteOnBus;
    r.staticFeatures = features;

    // Engine signals: the ones read per step, and the rest.
    for (int32_t k = 0; k < 8; ++k)
        if (read(kLfoBus[k])) {
            r.lfoBus[r.lfoCount] = kLfoBus[k];
            r.lfoSlot[r.lfoCount++] = k;
        } else {
            r.heldLfo[r.heldLfoCount++] = k;
        }
    for (int32_t i = 0; i < kRampedCount; ++i)
        if (read(kRampedBus[i])) {
            r.rampSlot[r.rampCount] = i;
            r.rampBus[r.rampCount++] = kRampedBus[i];
        } else {
            r.heldRamp[r.heldRampCount++] = i;
            r.heldRampLanes[i] = -1;
        }
}

// Step 15: the control outputs ramp from their previous values (a fresh
// note: from the new ones) to bus[CV source] over the call's 4 n values.
void writeControlOutputs(Velorin_OscVoice* V, const Velorin_OscParams* P, OX_Globals* g, int32_t k0, int32_t n,
                         bool fresh) {
    for (int32_t i = 0; i < 2; ++i) {
        const float target = V->bus[busIndex(P->cvSource[i])];
        const float start = fresh ? target : V->cvPrevious[i];
        V->cvPrevious[i] = target;
        const int32_t lane = P->ownFirstOutput + i;
        if (lane <= 0 || lane >= g->numSecondOutputs || !g->secondOutputBuffers) continue;
        float* values = OX_ModuleKit::modulationChunk(g, lane, k0);
        const float stepSize = (target - start) / float(4 * n);
        // Four values at a time: start + float(j + 1) * stepSize per lane
        // (the counts are exact in floats).
        const F4 from = splat(start), step = splat(stepSize);
        F4 count{1.0f, 2.0f, 3.0f, 4.0f};
        for (int32_t j = 0; j < 4 * n; j += 4, count += 4.0f) store(values + j, from + count * step);
        if (g->secondOutputValues) OX_ModuleKit::activityWord(g, lane) = (start != 0.0f || target != 0.0f) ? 1 : 0;
    }
}

// One white value from the generator (Velorin_OscVoice::nextWhite), inline:
// a call in the per-sample loop below made it spill its sums around it.
[[gnu::always_inline]] inline float whiteStep(uint32_t& seed) {
    seed = seed * 1645983751u - 483207709u;
    return std::bit_cast<float>(0x40000000u | (seed & 0x7FFFFFu)) - 3.0f;
}

// 5. Noise for the call, one value per host sample, for N voices at once.
// Each voice's pink sum is one dependent chain of additions; with the chains
// of several voices side by side in one loop the processor overlaps them.
// Every voice gets the values its own loop gives.
template <int32_t N>
void makeNoiseOf(Velorin_OscVoice* const* voices, int32_t samples) {
    uint32_t seed[N], counter[N];
    float sum[N], previous[N];
    for (int32_t j = 0; j < N; ++j) {
        seed[j] = voices[j]->noiseSeed;
        counter[j] = voices[j]->pinkCounter;
        sum[j] = voices[j]->pinkSum;
        previous[j] = voices[j]->previousWhite;
    }
    for (int32_t i = 0; i < samples; ++i)
        for (int32_t j = 0; j < N; ++j) {
            Velorin_OscVoice* const V = voices[j];
            const float w = whiteStep(seed[j]);
            sum[j] = sum[j] - previous[j] + w;
            const int32_t r = gPinkRows.row[counter[j] & 255u];
            ++counter[j];
            sum[j] -= V->pinkRows[r];
            V->pinkRows[r] = w;
            V->pink[i] = 0.125f * sum[j];
            sum[j] *= 0.99f;
            previous[j] = w;
            V->white[i] = w;
        }
    for (int32_t j = 0; j < N; ++j) {
        voices[j]->noiseSeed = seed[j];
        voices[j]->pinkCounter = counter[j];
        voices[j]->pinkSum = sum[j];
        voices[j]->previousWhite = previous[j];
    }
}

// The same for four voices in the lanes of one vector, four samples at a
// time: the generators, the pink sums and their scaling run as vectors with
// each lane's operations in the order makeNoiseOf gives them (so the same
// bits); only the pink rows, each voice's own, are read and written lane by
// lane. Four samples of the four voices are then turned into four samples
// of each voice and stored as one vector. `samples` is a multiple of 4.
using U4 = uint32_t __attribute__((vector_size(16)));

// clearAbnormal on four values: a value whose exponent bits are all 0
// (zero, subnormal) or all 1 (infinite, NaN) becomes +0. One exponent unit
// added leaves exactly the others above one unit as signed numbers: all 0
// comes to one unit and all 1 wraps to the sign bit.
inline F4 clearAbnormal4(F4 v) {
    const U4 bits = reinterpret_cast<U4>(v);
    const U4 exponent = (bits & 0x7F800000u) + 0x00800000u;
    const I4 normal = reinterpret_cast<I4>(exponent) > 0x00800000;
    return reinterpret_cast<F4>(reinterpret_cast<I4>(bits) & normal);
}

inline void transpose(F4& a, F4& b, F4& c, F4& d) {
    const F4 ab0 = __builtin_shufflevector(a, b, 0, 4, 1, 5), ab1 = __builtin_shufflevector(a, b, 2, 6, 3, 7);
    const F4 cd0 = __builtin_shufflevector(c, d, 0, 4, 1, 5), cd1 = __builtin_shufflevector(c, d, 2, 6, 3, 7);
    a = __builtin_shufflevector(ab0, cd0, 0, 1, 4, 5);
    b = __builtin_shufflevector(ab0, cd0, 2, 3, 6, 7);
    c = __builtin_shufflevector(ab1, cd1, 0, 1, 4, 5);
    d = __builtin_shufflevector(ab1, cd1, 2, 3, 6, 7);
}

// The generators' state of four voices, a lane per voice, for one call,
// and the steps both four-voice loops below take per sample.
struct NoiseOfFour {
    float* rows[4];
    U4 seed;
    uint32_t counter[4];
    F4 sum, previous;

    explicit NoiseOfFour(Velorin_OscVoice* const* voices)
        : rows{voices[0]->pinkRows, voices[1]->pinkRows, voices[2]->pinkRows, voices[3]->pinkRows},
          seed{voices[0]->noiseSeed, voices[1]->noiseSeed, voices[2]->noiseSeed, voices[3]->noiseSeed},
          counter{voices[0]->pinkCounter, voices[1]->pinkCounter, voices[2]->pinkCounter, voices[3]->pinkCounter},
          sum{voices[0]->pinkSum, voices[1]->pinkSum, voices[2]->pinkSum, voices[3]->pinkSum},
          previous{voices[0]->previousWhite, voices[1]->previousWhite, voices[2]->previousWhite,
                   voices[3]->previousWhite} {}

    // The next white value, taken into the running sum.
    [[gnu::always_inline]] F4 draw() {
        seed = seed * 1645983751u - 483207709u;
        const F4 w = std::bit_cast<F4>(U4(0x40000000u | (seed & 0x7FFFFFu))) - 3.0f;
        sum = sum - previous + w;
        return w;
    }

    // Each voice's row for sample `at` of the call (its counter + at), read
    // and replaced by w.
    [[gnu::always_inline]] F4 swapOwnRows(uint32_t at, F4 w) {
        int32_t r[4];
#pragma GCC unroll 4
        for (int32_t j = 0; j < 4; ++j) r[j] = gPinkRows.row[(counter[j] + at) & 255u];
        const F4 row{rows[0][r[0]], rows[1][r[1]], rows[2][r[2]], rows[3][r[3]]};
#pragma GCC unroll 4
        for (int32_t j = 0; j < 4; ++j) rows[j][r[j]] = w[j];
        return row;
    }

    // The pink value once the replaced row has left the sum.
    [[gnu::always_inline]] F4 pinkAfter(F4 row, F4 w) {
        sum -= row;
        const F4 pink = 0.125f * sum;
        sum *= 0.99f;
        previous = w;
        return pink;
    }

    // Four samples of the four voices into their buffers from offset `at`.
    [[gnu::always_inline]] static void put(Velorin_OscVoice* const* voices, int32_t at, F4 (&white)[4],
                                           F4 (&pink)[4]) {
        transpose(white[0], white[1], white[2], white[3]);
        transpose(pink[0], pink[1], pink[2], pink[3]);
#pragma GCC unroll 4
        for (int32_t j = 0; j < 4; ++j) {
            store(voices[j]->white + at, white[j]);
            store(voices[j]->pink + at, pink[j]);
        }
    }

    // Back into the voices, with the pink counters advanced by `advance`.
    void save(Velorin_OscVoice* const* voices, uint32_t advance) const {
        for (int32_t j = 0; j < 4; ++j) {
            voices[j]->noiseSeed = seed[j];
            voices[j]->pinkCounter = counter[j] + advance;
            voices[j]->pinkSum = sum[j];
            voices[j]->previousWhite = previous[j];
        }
    }
};

// Any counters: each voice's own row per sample.
[[gnu::always_inline]] inline void noiseOfFourFrom(Velorin_OscVoice* const* voices, int32_t samples) {
    NoiseOfFour n(voices);
    for (int32_t i = 0; i < samples; i += 4) {
        F4 white[4], pink[4];
        for (int32_t k = 0; k < 4; ++k) {
            const F4 w = n.draw();
            pink[k] = n.pinkAfter(n.swapOwnRows(uint32_t(i + k), w), w);
            white[k] = w;
        }
        NoiseOfFour::put(voices, i, white, pink);
    }
    n.save(voices, uint32_t(samples));
}

// Every counter at a multiple of 16 and whole 16-sample chunks (calls run
// whole chunks, so this is the case that plays): the pink row of sample s
// is then 2 + ctz(counter + s + 1), which for s + 1 not a multiple of 16 is
// 2 + ctz(s + 1) in every lane, one of rows 2..5. Those four rows of the
// four voices stay in four vectors (lane = voice) for the call, each read
// and written as the loop above reads and writes it; only every 16th sample
// reads each voice's own row (6..10) in its record.
[[gnu::always_inline]] inline void noiseOfFourAligned(Velorin_OscVoice* const* voices, int32_t samples) {
    NoiseOfFour n(voices);
    F4 shared[4] = {load(n.rows[0] + 2), load(n.rows[1] + 2), load(n.rows[2] + 2), load(n.rows[3] + 2)};
    transpose(shared[0], shared[1], shared[2], shared[3]);  // shared[r - 2]: row r of the four voices
    for (int32_t i = 0; i < samples; i += 16) {
#pragma GCC unroll 4
        for (int32_t h = 0; h < 16; h += 4) {
            F4 white[4], pink[4];
#pragma GCC unroll 4
            for (int32_t k = 0; k < 4; ++k) {
                const int32_t s = h + k;
                const F4 w = n.draw();
                F4 row;
                if (s < 15) {
                    F4& r = shared[__builtin_ctz(uint32_t(s + 1))];
                    row = r;
                    r = w;
                } else {
                    row = n.swapOwnRows(uint32_t(i + s), w);
                }
                pink[k] = n.pinkAfter(row, w);
                white[k] = w;
            }
            NoiseOfFour::put(voices, i + h, white, pink);
        }
    }
    transpose(shared[0], shared[1], shared[2], shared[3]);  // back to each voice's rows 2..5
    for (int32_t j = 0; j < 4; ++j) store(n.rows[j] + 2, shared[j]);
    n.save(voices, uint32_t(samples));
}

[[gnu::always_inline]] inline void noiseOfFour(Velorin_OscVoice* const* voices, int32_t samples) {
    if (((voices[0]->pinkCounter | voices[1]->pinkCounter | voices[2]->pinkCounter | voices[3]->pinkCounter) & 15u) ==
            0 &&
        samples % 16 == 0)
        noiseOfFourAligned(voices, samples);
    else
        noiseOfFourFrom(voices, samples);
}

void makeNoiseOfFour(Velorin_OscVoice* const* voices, int32_t samples) { noiseOfFour(voices, samples); }

// The same compiled with SSE4.1, whose 32-bit vector product replaces the
// baseline's chain of shifts for the generators' products: integer
// products are exact, so every value is the same. Only for processors that
// run the x86-64-v3 kernel (which includes SSE4.1).
__attribute__((target("sse4.1"))) void makeNoiseOfFourSse41(Velorin_OscVoice* const* voices, int32_t samples) {
    noiseOfFour(voices, samples);
}

// Eight voices in the lanes of one AVX2 vector, eight samples at a time,
// for counters at multiples of 16 and whole 16-sample chunks: the aligned
// four-voice form above with twice the lanes (each lane's operations in
// the same order, so the same bits; no contraction into fused products,
// as FMA is not enabled here). Only for processors that run the x86-64-v3
// kernel (which includes AVX2).
using F8 = float __attribute__((vector_size(32)));
using U8 = uint32_t __attribute__((vector_size(32)));

__attribute__((target("avx2"))) inline void transpose8(F8 (&r)[8]) {
    const F8 t0 = __builtin_shufflevector(r[0], r[1], 0, 8, 1, 9, 4, 12, 5, 13);
    const F8 t1 = __builtin_shufflevector(r[0], r[1], 2, 10, 3, 11, 6, 14, 7, 15);
    const F8 t2 = __builtin_shufflevector(r[2], r[3], 0, 8, 1, 9, 4, 12, 5, 13);
    const F8 t3 = __builtin_shufflevector(r[2], r[3], 2, 10, 3, 11, 6, 14, 7, 15);
    const F8 t4 = __builtin_shufflevector(r[4], r[5], 0, 8, 1, 9, 4, 12, 5, 13);
    const F8 t5 = __builtin_shufflevector(r[4], r[5], 2, 10, 3, 11, 6, 14, 7, 15);
    const F8 t6 = __builtin_shufflevector(r[6], r[7], 0, 8, 1, 9, 4, 12, 5, 13);
    const F8 t7 = __builtin_shufflevector(r[6], r[7], 2, 10, 3, 11, 6, 14, 7, 15);
    const F8 u0 = __builtin_shufflevector(t0, t2, 0, 1, 8, 9, 4, 5, 12, 13);
    const F8 u1 = __builtin_shufflevector(t0, t2, 2, 3, 10, 11, 6, 7, 14, 15);
    const F8 u2 = __builtin_shufflevector(t1, t3, 0, 1, 8, 9, 4, 5, 12, 13);
    const F8 u3 = __builtin_shufflevector(t1, t3, 2, 3, 10, 11, 6, 7, 14, 15);
    const F8 u4 = __builtin_shufflevector(t4, t6, 0, 1, 8, 9, 4, 5, 12, 13);
    const F8 u5 = __builtin_shufflevector(t4, t6, 2, 3, 10, 11, 6, 7, 14, 15);
    const F8 u6 = __builtin_shufflevector(t5, t7, 0, 1, 8, 9, 4, 5, 12, 13);
    const F8 u7 = __builtin_shufflevector(t5, t7, 2, 3, 10, 11, 6, 7, 14, 15);
    r[0] = __builtin_shufflevector(u0, u4, 0, 1, 2, 3, 8, 9, 10, 11);
    r[4] = __builtin_shufflevector(u0, u4, 4, 5, 6, 7, 12, 13, 14, 15);
    r[1] = __builtin_shufflevector(u1, u5, 0, 1, 2, 3, 8, 9, 10, 11);
    r[5] = __builtin_shufflevector(u1, u5, 4, 5, 6, 7, 12, 13, 14, 15);
    r[2] = __builtin_shufflevector(u2, u6, 0, 1, 2, 3, 8, 9, 10, 11);
    r[6] = __builtin_shufflevector(u2, u6, 4, 5, 6, 7, 12, 13, 14, 15);
    r[3] = __builtin_shufflevector(u3, u7, 0, 1, 2, 3, 8, 9, 10, 11);
    r[7] = __builtin_shufflevector(u3, u7, 4, 5, 6, 7, 12, 13, 14, 15);
}

__attribute__((target("avx2"))) void makeNoiseOfEightAvx2(Velorin_OscVoice* const* voices, int32_t samples) {
    U8 seed;
    F8 sum, previous;
    F8 shared[4];  // rows 2..5, a lane per voice
    uint32_t counter[8];
    float* rows[8];
    for (int32_t j = 0; j < 8; ++j) {
        const Velorin_OscVoice* const V = voices[j];
        seed[j] = V->noiseSeed;
        sum[j] = V->pinkSum;
        previous[j] = V->previousWhite;
        counter[j] = V->pinkCounter;
        rows[j] = voices[j]->pinkRows;
        for (int32_t r = 0; r < 4; ++r) shared[r][j] = V->pinkRows[2 + r];
    }
    for (int32_t i = 0; i < samples; i += 16) {
#pragma GCC unroll 2
        for (int32_t h = 0; h < 16; h += 8) {
            F8 white[8], pink[8];
#pragma GCC unroll 8
            for (int32_t k = 0; k < 8; ++k) {
                const int32_t s = h + k;
                seed = seed * 1645983751u - 483207709u;
                const F8 w = reinterpret_cast<F8>(U8(0x40000000u | (seed & 0x7FFFFFu))) - 3.0f;
                sum = sum - previous + w;
                F8 row;
                if (s < 15) {
                    F8& r = shared[__builtin_ctz(uint32_t(s + 1))];
                    row = r;
                    r = w;
                } else {
                    const uint32_t at = uint32_t(i + s);
                    for (int32_t j = 0; j < 8; ++j) {
                        const int32_t r = gPinkRows.row[(counter[j] + at) & 255u];
                        row[j] = rows[j][r];
                        rows[j][r] = w[j];
                    }
                }
                sum -= row;
                pink[k] = 0.125f * sum;
                sum *= 0.99f;
                previous = w;
                white[k] = w;
            }
            transpose8(white);
            transpose8(pink);
            for (int32_t j = 0; j < 8; ++j) {
                std::memcpy(voices[j]->white + i + h, &white[j], sizeof(F8));
                std::memcpy(voices[j]->pink + i + h, &pink[j], sizeof(F8));
            }
        }
    }
    for (int32_t j = 0; j < 8; ++j) {
        Velorin_OscVoice* const V = voices[j];
        for (int32_t r = 0; r < 4; ++r) V->pinkRows[2 + r] = shared[r][j];
        V->noiseSeed = seed[j];
        V->pinkCounter = counter[j] + uint32_t(samples);
        V->pinkSum = sum[j];
        V->previousWhite = previous[j];
    }
}

// One voice's noise, four samples at a time (`samples` a multiple of 4):
// the generator's next four states at once from its constants raised to
// the first to fourth power (the same 32-bit wrapping arithmetic as four
// steps one after the other), the white values as one vector; the pink sum
// stays one chain of the scalar operations in makeNoiseOf's order.
void makeNoiseOfOne(Velorin_OscVoice* V, int32_t samples) {
    constexpr uint32_t a1 = 1645983751u, c1 = 0u - 483207709u;
    constexpr uint32_t a2 = a1 * a1, c2 = c1 * a1 + c1;
    constexpr uint32_t a3 = a2 * a1, c3 = c2 * a1 + c1;
    constexpr uint32_t a4 = a3 * a1, c4 = c3 * a1 + c1;
    const U4 power{a1, a2, a3, a4}, offset{c1, c2, c3, c4};
    uint32_t seed = V->noiseSeed, counter = V->pinkCounter;
    float sum = V->pinkSum, previous = V->previousWhite;
    for (int32_t i = 0; i < samples; i += 4) {
        const U4 seeds = U4{seed, seed, seed, seed} * power + offset;
        seed = seeds[3];
        const F4 w = reinterpret_cast<F4>((seeds & 0x7FFFFFu) | 0x40000000u) - 3.0f;
        store(V->white + i, w);
        F4 sums;
        for (int32_t j = 0; j < 4; ++j) {
            sum = sum - previous + w[j];
            const int32_t r = gPinkRows.row[counter & 255u];
            ++counter;
            sum -= V->pinkRows[r];
            V->pinkRows[r] = w[j];
            sums[j] = sum;
            sum *= 0.99f;
            previous = w[j];
        }
        store(V->pink + i, 0.125f * sums);
    }
    V->noiseSeed = seed;
    V->pinkCounter = counter;
    V->pinkSum = sum;
    V->previousWhite = previous;
}

// The same for a counter at a multiple of 16 and whole 16-sample chunks
// (what calls of whole chunks leave; a resting voice's every call): the
// pink row of sample s of a chunk is then 2 + ctz(s + 1), one of rows 2..5,
// but for its last sample (see noiseOfFourAligned). Those four rows stay in
// registers for the call, each read and written as the loop above reads and
// writes it; the operations and their order are the same. The values go
// to the voice's noise rows from `first` on (the calls of a whole call's
// chunks one by one give what one call for all of them gives).
// The generator's first to fourth power (see makeNoiseOfOne).
struct WhitePowers {
    static constexpr uint32_t a1 = 1645983751u, c1 = 0u - 483207709u;
    static constexpr uint32_t a2 = a1 * a1, c2 = c1 * a1 + c1;
    static constexpr uint32_t a3 = a2 * a1, c3 = c2 * a1 + c1;
    static constexpr uint32_t a4 = a3 * a1, c4 = c3 * a1 + c1;
};

// One voice's noise state, one chunk's vector of four host samples at a
// time, for a counter at a multiple of 16 at the chunk's start (see
// noiseOfOneAligned): the four rows the chunk's samples but its last
// replace stay in registers.
struct AlignedNoise {
    Velorin_OscVoice* const V;
    uint32_t seed;
    float sum, previous;
    float rows[4];

    [[gnu::always_inline]] explicit AlignedNoise(Velorin_OscVoice* v)
        : V(v),
          seed(v->noiseSeed),
          sum(v->pinkSum),
          previous(v->previousWhite),
          rows{v->pinkRows[2], v->pinkRows[3], v->pinkRows[4], v->pinkRows[5]} {}

    // Samples h .. h + 3 of a chunk (h a multiple of 4) into white and pink
    // from h on; `lastRow` the counter of the chunk's sample 15.
    [[gnu::always_inline]] void vector(int32_t h, uint32_t lastRow, float* white, float* pink) {
        using W = WhitePowers;
        const U4 power{W::a1, W::a2, W::a3, W::a4}, offset{W::c1, W::c2, W::c3, W::c4};
        const U4 seeds = U4{seed, seed, seed, seed} * power + offset;
        seed = seeds[3];
        const F4 w = reinterpret_cast<F4>((seeds & 0x7FFFFFu) | 0x40000000u) - 3.0f;
        store(white + h, w);
        F4 sums;
#pragma GCC unroll 4
        for (int32_t j = 0; j < 4; ++j) {
            const int32_t s = h + j;
            sum = sum - previous + w[j];
            if (s < 15) {
                float& row = rows[__builtin_ctz(uint32_t(s + 1))];
                sum -= row;
                row = w[j];
            } else {
                const int32_t r = gPinkRows.row[lastRow & 255u];
                sum -= V->pinkRows[r];
                V->pinkRows[r] = w[j];
            }
            sums[j] = sum;
            sum *= 0.99f;
            previous = w[j];
        }
        store(pink + h, 0.125f * sums);
    }

    // Back into the record, the counter `samples` on.
    [[gnu::always_inline]] void save(int32_t samples) const {
        for (int32_t r = 0; r < 4; ++r) V->pinkRows[2 + r] = rows[r];
        V->noiseSeed = seed;
        V->pinkCounter += uint32_t(samples);
        V->pinkSum = sum;
        V->previousWhite = previous;
    }
};

[[gnu::always_inline]] inline void noiseOfOneAligned(Velorin_OscVoice* V, int32_t samples, int32_t first) {
    AlignedNoise noise(V);
    const uint32_t counter = V->pinkCounter;
    for (int32_t i = 0; i < samples; i += 16) {
#pragma GCC unroll 4
        for (int32_t h = 0; h < 16; h += 4)
            noise.vector(h, counter + uint32_t(i + 15), V->white + first + i, V->pink + first + i);
    }
    noise.save(samples);
}

// The same compiled with SSE4.1 (the generator's 32-bit vector product in
// one instruction, the sums' lanes inserted one by one; integer products
// are exact and the float operations are the same, so every value is the
// same), for processors that run the x86-64-v3 kernel (which includes
// SSE4.1).
__attribute__((target("sse4.1"))) void makeNoiseOfOneAlignedSse41(Velorin_OscVoice* V, int32_t samples, int32_t first) {
    noiseOfOneAligned(V, samples, first);
}

const bool gNoiseSse41 = Velorin_OscKernel::processorHasV3();

void makeNoiseOfOneAligned(Velorin_OscVoice* V, int32_t samples, int32_t first = 0) {
    if (gNoiseSse41) return makeNoiseOfOneAlignedSse41(V, samples, first);
    noiseOfOneAligned(V, samples, first);
}

// The noise of `count` voices, eight or four at a time (`v3`: the
// processor runs the x86-64-v3 kernel).
void makeNoise(Velorin_OscVoice* const* voices, int32_t count, int32_t samples, bool v3) {
    if (v3 && samples % 16 == 0)
        for (; count >= 8; voices += 8, count -= 8) {
            uint32_t counters = 0;
            for (int32_t j = 0; j < 8; ++j) counters |= voices[j]->pinkCounter;
            if ((counters & 15u) != 0) break;
            makeNoiseOfEightAvx2(voices, samples);
        }
    if (samples % 4 == 0) {
        if (v3)
            for (; count >= 4; voices += 4, count -= 4) makeNoiseOfFourSse41(voices, samples);
        for (; count >= 4; voices += 4, count -= 4) makeNoiseOfFour(voices, samples);
    }
    for (; count >= 4; voices += 4, count -= 4) makeNoiseOf<4>(voices, samples);
    switch (count) {
        case 3: makeNoiseOf<3>(voices, samples); break;
        case 2: makeNoiseOf<2>(voices, samples); break;
        case 1:
            if ((*voices)->pinkCounter % 16 == 0 && samples % 16 == 0)
                makeNoiseOfOneAligned(*voices, samples);
            else if (samples % 4 == 0)
                makeNoiseOfOne(*voices, samples);
            else
                makeNoiseOf<1>(voices, samples);
            break;
        default: break;
    }
}

// Whether two parameter blocks hold the same bytes: 32 at a time, the last
// 32 overlapping the ones before (no byte outside either block is read).
// One vector of differences is tested at the end: a block that differs
// anywhere leaves a bit set.
constexpr size_t kParamBytes = sizeof(Velorin_OscParams);
static_assert(kParamBytes >= 32);
__attribute__((target("avx2"))) bool sameParamsAvx2(const Velorin_OscParams* a, const Velorin_OscParams* b) {
    // Loads at any address: the alignment is lowered on a typedef of the
    // vector (clang keeps a vector's own alignment when both come at once).
    typedef long long Bytes32 __attribute__((vector_size(32)));
    typedef Bytes32 B8 __attribute__((aligned(1)));
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    B8 differ{};
#pragma GCC unroll 32
    for (size_t i = 0; i + 32 <= kParamBytes; i += 32)
        differ |= *reinterpret_cast<const B8*>(x + i) ^ *reinterpret_cast<const B8*>(y + i);
    if (kParamBytes % 32)
        differ |= *reinterpret_cast<const B8*>(x + kParamBytes - 32) ^ *reinterpret_cast<const B8*>(y + kParamBytes - 32);
    return __builtin_ia32_ptestz256(differ, differ) != 0;
}
const bool gParamsCompareAvx2 = Velorin_OscKernel::processorHasV3();
inline bool sameParams(const Velorin_OscParams* a, const Velorin_OscParams* b) {
    return gParamsCompareAvx2 ? sameParamsAvx2(a, b) : std::memcmp(a, b, kParamBytes) == 0;
}

// The per-call oscillator controls that the step reads besides the smoothed
// ones.
struct OscCall {
    const float* table[4];
    F4 d;  // increment per oversampled step
};

// The sequencer's rows for this call.
struct SequencerCall : Velorin_OscVoice::SequencerRates {
    int32_t a, b;         // snapshots of the last chunk
    float w;
    bool placed = false;  // a, b and w were worked out in this call
    uint32_t modBits = 0;  // the modulation value they were worked out from
};

// Set only by the tests (setIdleStepsInKernel).
std::atomic<bool> gIdleStepsInKernel{false};

// One call of the voice procedure in four parts, so that the calls of
// several voices can run their chunks side by side: begin() sets the call up
// (false: nothing is left to run), then per chunk beforeChunk(), the kernel
// and afterChunk(), and end() closes the call.
template <bool kCalibrated>
struct VoiceCall {
    int32_t k0 = 0, n = 0;
    OX_Globals* g = nullptr;
    Velorin_OscVoice* V = nullptr;
    Velorin_OscParams* P = nullptr;
    Velorin_Osc* module = nullptr;
    int32_t outChannel = 0, voiceIndex = 0;
    float* bus = nullptr;
    bool idle = false, fresh = false;
    int32_t stepsPerChunk = 0;
    // Left unset by construction: a resting call that takes the kept rest
    // plan copies the rates whole and its first chunk places the snapshot
    // pair, and any other call clears it at the start of its full set-up
    // (a resting call's set-up thus clears none of it).
    SequencerCall seq;
    // A tap map in use is pinned for the whole call.
    std::optional<OX_TapMapSlot::Reader> mapReader1, mapReader2;
    float pitchNote0 = 0.0f;
    Velorin_OscKernel::Plan plan;
    // The engine sources' lanes, looked up once per call.
    const float* const* lfoLane = nullptr;
    const float* const* rampLane = nullptr;
    float rampStep[kRampedCount + 2] = {};  // per chunk (two lanes to a whole vector)
    float stepFraction = 0.0f;          // 1 / stepsPerChunk, a power of two: exact
    const float* stepValues = nullptr;
    // An idle call whose chunks would only move the phases on but for a
    // sample-and-hold and lags fed by it (stepIdleChain): the chain's own
    // steps run before each chunk, the kernel then the last step alone.
    bool idleChain = false;
    int32_t chainTriggerSlot = -1, chainSourceSlot = -1;  // per-step LFO values read, or -1
    // A phases-only call's noise made chunk by chunk, each at the end of
    // the chunk's set-up: the chunk's steps (the lags' and the phases'
    // dependent chains, each step waiting on the one before) then run
    // beside the pink sum's own chain instead of after all of the call's.
    bool noiseByChunk = false;
    // Such noise made quarter by quarter within the idle chain's steps that
    // move the phases (see chainQuarters): on processors with SSE4.1, for
    // none or one lag (a factory sound's resting voice), so that the steps
    // are built twice only.
    bool noiseInSteps = false;
    // Every ramped signal's chunk target is the bus value it moves from
    // (beforeChunk): each step of the chunk is +0, which moves no value (a
    // target cleared of abnormal values is never -0, nor then the value).
    // A resting voice's usual chunk. With planStepsZero the plan's steps
    // are all +0 already.
    bool rampsStill = false, planStepsZero = false;

    bool read(int32_t signal) const { return V->usage[signal] != 0; }

    // The entry's module as the block, remembered in the record while the
    // module pointer and its dynamic type stay the same.
    Velorin_Osc* blockOf(OX_AudioObject* object) const {
        if (!object) return nullptr;
        const std::type_info* const type = &typeid(*object);
        if (object != V->moduleSeen || type != V->moduleType) {
            V->moduleAsBlock = dynamic_cast<Velorin_Osc*>(object);
            V->moduleSeen = object;
            V->moduleType = type;
        }
        return V->moduleAsBlock;
    }

bool begin(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* globals) {
    g = globals;
    if (!firstChunk || !chunkCount || !entry || !g) return false;
    k0 = *firstChunk, n = *chunkCount;
    if (!OX_ModuleKit::validChunkRange(k0, n) || n == 0) return false;
    V = static_cast<Velorin_OscVoice*>(entry->staticRecord);
    P = static_cast<Velorin_OscParams*>(entry->parameters);
    if (!V || !P) return false;
    // Only a resting call that takes the kept rest plan, or makes it anew,
    // leaves it kept.
    const bool restPlanKept = V->restPlan.valid != 0;
    V->restPlan.valid = 0;
    module = blockOf(entry->module);
    outChannel = entry->outputChannel;
    if (g->numChannelWorkBuffers > 0 && outChannel + 1 >= g->numChannelWorkBuffers) return false;
    const float sr = g->sampleRate;
    if (!OX_ModuleKit::usableSampleRate(sr)) {
        writeSilence(entry, g, P, k0, n);
        return false;
    }
    voiceIndex = entry->modulationTag;
    bus = V->bus;
    // An idle voice runs for its control outputs only.
    idle = (entry->state & OX_ModuleEntry::kIdleVoice) != 0;

    // An idle voice whose control outputs read nothing that moves per step
    // renders nothing else: no audio, no noise, no sequencer (its display
    // holds while no note sounds). A note's start still finds the record as
    // it was, fresh flag included.
    if (idle && staticSignal(P->cvSource[0]) && staticSignal(P->cvSource[1])) {
        for (int32_t ch = 0; ch < 2; ++ch)
            std::memset(OX_ModuleKit::audioChunk(g, outChannel + ch, k0), 0, sizeof(float) * 16 * size_t(n));
        blockRateValues(V, P, g, k0, n);
        writeControlOutputs(V, P, g, k0, n, V->startFresh != 0);
        return false;
    }

    // 1. Set-up. What depends on the parameters and the rate alone is kept
    // from the previous call while they are the same bytes.
    const bool restKept = V->restCall != 0 && V->setupValid == 2 && V->setupRestChanges == V->restChanges;
    const bool kept = V->setupValid != 0 && V->setupRate == sr && (restKept || sameParams(&V->setupParams, P));
    if (!kept) {
        std::memcpy(&V->setupParams, P, sizeof *P);
        V->setupRate = sr;
    }
    V->setupValid = V->restCall != 0 ? 2 : 1;
    V->setupRestChanges = V->restChanges;
    P = &V->setupParams;
    fresh = V->startFresh != 0;
    if (kCalibrated && kept && restKept && restPlanKept && idle && !fresh && beginResting()) return true;
    seq = SequencerCall{};
    const int32_t quality = P->quality == 1 ? 1 : 0;
    const int32_t F = quality == 1 ? 4 : 2;
    const float srF = sr * float(F);
    if (kCalibrated && (std::fabs(sr - V->calibratedRate) > 1.0f || quality != V->calibratedQuality)) {
        // Each voice keeps its own curve: no voice writes what another reads.
        Velorin_OscFilter::buildCalibratedCurve(sr, quality, V->curve, Velorin_OscFilter::kCurvePoints);
        V->calibratedRate = sr;
        V->calibratedQuality = quality;
    }
    stepsPerChunk = 16 * F;
    const int32_t totalSteps = stepsPerChunk * n;
    const float smoothing = 1.0f / float(totalSteps);

    // 2. Start of a note.
    if (fresh) {
        for (int32_t i = 0; i <= Velorin_OscVoice::kBusSize; ++i) bus[i] = 0.0f;
        bus[Osc::kCurrent] = 1.0f;
        for (int32_t o = 0; o < 4; ++o) {
            float phase = 0.0f;
            switch (P->phaseReset[o]) {
                case 0: {
                    phase = OX_FastMath::quickRandomStep(V->phaseRandom[0], V->phaseRandom[1]);
                    if (phase >= 1.0f) phase = 0.0f;
                    break;
                }
                case 2: phase = module ? module->catchPhase(o) : 0.0f; break;
                default: break;
            }
            V->accumulator[o] = phase;
            V->pmInput[o] = 0.0f;
            V->lag[o] = 0.0f;
        }
        std::memset(V->downState, 0, sizeof V->downState);
        V->filter.clear();
        V->dcIn[0] = V->dcIn[1] = V->dcOut[0] = V->dcOut[1] = 0.0f;
        V->shPreviousTrigger = 0.0f;
        V->highPass = Velorin_OscFilter::highPassCoefficient(P->filterHighPass, srF);
    }

    // 3. Usage counts of the bus signals.
    // The 82 fields never count past 255. Fields naming "none" are counted
    // apart: most are, and one counter taking them all in turn would be
    // one long chain of stores.
    if (!kept) {
        std::memset(V->usage, 0, sizeof V->usage);
        const int32_t* selectors = P->pmSource;
        int32_t none = 0;
        for (int32_t f = 0; f < kSelectorFields; ++f) {
            if (kEngineField.at[f]) continue;
            const int32_t index = busIndex(selectors[f]);
            if (index == 0)
                ++none;
            else
                ++V->usage[index];
        }
        V->usage[0] = uint8_t(none);
    }

    // The engine signals' lanes follow from the selectors (kept with the
    // parameters) and the buffer alone. modAt(g, source, i) is
    // clearAbnormal(modLane(g, source)[i]).
    if (!kept || V->laneBuffer != g->secondOutputBuffers || V->laneCount != g->numSecondOutputs) {
        const int32_t vib = P->vibratoSource;
        const int32_t lfoSourceList[8] = {vib, vib + 4, vib + 1, vib + 5, vib + 2, vib + 6, P->modMapSource[0],
                                          P->modMapSource[1]};
        for (int32_t k = 0; k < 8; ++k) V->lfoLane[k] = modLane(g, lfoSourceList[k]);
        const int32_t rampedSourceList[kRampedCount] = {
            P->envelopeSource,     P->envelopeSource + 1, P->envelopeSource + 2, P->envelopeSource + 3,
            P->modWheelSource,     P->pitchWheelSource,   P->keySource,          P->velocitySource + 1,
            P->breathSource,       P->gateSource,         P->expressionSource,   P->rampSource[0],
            P->rampSource[1],      P->keySource + 1};
        for (int32_t i = 0; i < kRampedCount; ++i) V->rampLane[i] = modLane(g, rampedSourceList[i]);
        const int32_t blockSourceList[4] = {P->randomSource, P->alternateSource, P->stackSource, P->velocitySource};
        for (int32_t i = 0; i < 4; ++i) V->blockLane[i] = modLane(g, blockSourceList[i]);
        for (int32_t i = 0; i < 2; ++i) {
            V->filterFmLane[2 * i] = modLane(g, P->filterFmSource1[2 + i]);
            V->filterFmLane[2 * i + 1] = modLane(g, P->filterFmSource2[2 + i]);
        }
        V->laneBuffer = g->secondOutputBuffers;
        V->laneCount = g->numSecondOutputs;
    }
    using OX_FastMath::clearAbnormal;

    // 4. Block-rate values (as blockRateValues).
    {
        const int32_t lastValue = 4 * (k0 + n - 1) + 3;
        bus[Osc::kRandom] = clearAbnormal(V->blockLane[0][lastValue]);
        bus[Osc::kAlternate] = clearAbnormal(V->blockLane[1][lastValue]);
        bus[Osc::kStackIndex] = clearAbnormal(V->blockLane[2][lastValue]);
        bus[Osc::kVelocity] = clearAbnormal(V->blockLane[3][4 * k0 + 3]);
        bus[Osc::kNotAvailable] = 0.0f;
        bus[Osc::kNone] = 0.0f;
    }

    // 5. Noise for the call: the caller runs makeNoise once begin() is done.

    // 6. Sequencer set-up.
    {
        int32_t start = 0;
        for (int32_t row = 0; row < 4; ++row) {
            V->rowRunning[row] = 0;
            if (row < 3 && V->usage[Osc::kSeq4 + row] == 0) continue;
            const int32_t end = 4 * (row + 1);
            V->rowRunning[row] = 1;
            V->rowStart[row] = start;
            seq.length[row] = end - start;
            seq.rows[seq.rowCount++] = row;
            seq.multiplier[row] = 1.0 / double(std::clamp(P->seqMultiply[row], 1, 16));
            start = end;
        }
        const double sps = g->samplePeriodD;
        const double tempo = std::isfinite(g->tempo) ? g->tempo : 0.0;
        const double divide = std::isfinite(P->seqDivide) ? double(P->seqDivide) : 1.0;
        switch (P->seqTime) {
            case 1: seq.stepsPerChunk = divide * 4.0 * sps * tempo / 60.0; break;
            case 2: seq.stepsPerChunk = divide * 4.0 * sps * 4.0; break;
            default: seq.stepsPerChunk = divide * 4.0 * 16.0 * sps * tempo / 60.0; break;
        }
        if (!std::isfinite(seq.stepsPerChunk)) seq.stepsPerChunk = 0.0;
        seq.modSource = busIndex(P->snapshotModSource);
        seq.modDepth = std::isfinite(P->snapshotModDepth) ? P->snapshotModDepth : 0.0f;
        seq.morph = std::isfinite(P->snapshotMorph) ? P->snapshotMorph : 0.0f;
        const double chunkBeats = sps * 16.0 * tempo;
        seq.advance = seq.modSource ? 0.0 : chunkBeats * double(seq.modDepth) / 480.0;
        if (seq.modSource) V->snapshotPosition = 0.0;
        if (fresh) {
            if (P->seqGate == 2) {
                V->snapshotPosition = 0.0;
                for (double& phase : V->rowPhase) phase = 0.0;
            } else if (P->seqGate == 1) {
                V->snapshotPosition = 0.0;
                const double stepsPerBeat = chunkBeats / 60.0;
                for (int32_t i = 0; i < seq.rowCount; ++i) {
                    const int32_t row = seq.rows[i];
                    const double q = seq.multiplier[row] * seq.stepsPerChunk * g->currentQuarter /
                                     (stepsPerBeat * double(seq.length[row]));
                    V->rowPhase[row] = double(frac1(q)) * double(seq.length[row]);
                }
                seq.advance = chunkBeats * double(seq.modSource ? seq.modDepth : 0.0f) / 480.0;
            }
            for (int32_t row = 0; row < 4; ++row) {
                V->rowStep[row] = -1;
                std::atomic_ref<float>(V->rowValue[row]).store(0.0f, std::memory_order_relaxed);
            }
        }
        if (!std::isfinite(seq.advance)) seq.advance = 0.0;
    }

    // 7. Oscillators. A tap map in use is pinned for the whole call, so the
    // mapper never rebuilds a buffer this voice still reads.
    bool mapUsed[2] = {false, false};
    for (int32_t o = 0; o < 4; ++o)
        if (P->map[o] == 1 || P->map[o] == 2) mapUsed[P->map[o] - 1] = true;
    mapReader1.emplace(mapUsed[0] ? P->mapSlot[0] : nullptr);
    mapReader2.emplace(mapUsed[1] ? P->mapSlot[1] : nullptr);
    const float* const mapTables[2] = {mapReader1->data(), mapReader2->data()};
    OscCall osc{};
    const float key0 = clearAbnormal(V->rampLane[6][4 * k0]);
    const float key1 = clearAbnormal(V->rampLane[13][4 * k0]);
    const float vibrato = clearAbnormal(V->lfoLane[0][4 * k0]);
    const double tempo = std::isfinite(g->tempo) ? g->tempo : 0.0;
    // The pitches of the even and the odd oscillators (7.2).
    const float pitch[2] = {key0 * 64.0f + 64.0f + P->vibratoDepth * 0.005f * vibrato * 2.0f,
                            key1 * 64.0f + 64.0f + P->vibratoDepth * 0.005f * vibrato * 2.0f};
    // The increments hold while the parameters, pitches and tempo do.
    const uint32_t pitchInputs[2] = {std::bit_cast<uint32_t>(pitch[0]), std::bit_cast<uint32_t>(pitch[1])};
    const bool samePitch = kept && std::memcmp(V->setupPitch, pitchInputs, sizeof pitchInputs) == 0 &&
                           std::bit_cast<uint64_t>(V->setupTempo) == std::bit_cast<uint64_t>(tempo);
    std::memcpy(V->setupPitch, pitchInputs, sizeof pitchInputs);
    V->setupTempo = tempo;
    pitchNote0 = 0.0f;
    F4 newPmDepth, newFmDepth, newPdDepth, newFractalDepth, newVolumeDepth, newVolume, newPdValue, newFractal;
    // Kept parameters and pitches and no tap map (as a resting voice's calls
    // go): the loop below would only take the cosine table and the kept
    // increments per step, each lane's division as it divides.
    const bool heldOscillators = samePitch && !mapUsed[0] && !mapUsed[1];
    if (heldOscillators) {
        for (int32_t o = 0; o < 4; ++o) osc.table[o] = gCosine.v;
        osc.d = load(V->increment) / splat(float(F));
        pitchNote0 = pitch[0];
    }
    for (int32_t o = 0; !heldOscillators && o < 4; ++o) {
        // 7.1 Waveform table.
        const float* table = gCosine.v;
        const int32_t map = P->map[o];
        if ((map == 1 || map == 2) && mapTables[map - 1]) {
            int32_t level = 0;
            while (level < 9 && V->increment[o] > kMipThresholds[level]) ++level;
            table = mapTables[map - 1] + level * OX_TapMapSlot::kLevelStride;
        }
        osc.table[o] = table;
        // 7.2-7.5 Pitch, frequency and increment.
        const float p = pitch[o & 1];
        if (o == 0) pitchNote0 = p;
        if (!samePitch) {
            const float tune = P->tune[o];
            const float base = 110.0f * OX_FastMath::fastExp2(clampf((p - 69.0f) / 12.0f, -126.0f, 126.0f));
            float f;
            switch (P->tuneMode[o]) {
                case 1: f = base * std::max(1.0f, tune + 1.0f); break;
                case 2: f = base / std::max(1.0f, tune + 1.0f); break;
                case 3: f = std::max(0.0f, tune); break;
                case 4: f = std::max(0.0f, float(double(tune) * tempo / 480.0)); break;
                default: f = 110.0f * OX_FastMath::fastExp2(clampf((p + tune - 69.0f) / 12.0f, -126.0f, 126.0f)); break;
            }
            const float fine = P->fine[o];
            switch (P->fineType[o]) {
                case 1: f += fine * 0.1f; break;
                case 2: f += float(double(fine) * tempo / 480.0); break;
                case 3:
                    if (fine >= 0.0f)
                        f *= fine;
                    else if (fine <= -1.0f)
                        f /= -fine;
                    break;
                default: f *= OX_FastMath::fastExp2(clampf(fine * 0.02f / 12.0f, -126.0f, 126.0f)); break;
            }
            f = f > 0.0f ? std::min(f, sr * 0.5f) : 0.0f;
            V->increment[o] = f / sr;
        }
        osc.d[o] = V->increment[o] / float(F);
        // 7.6 Coefficients (kept while the parameters hold). Resolutions
        // outside their tables read as 0 (the stored value is left to the
        // parameter manager).
        if (kept) continue;
        const int32_t pmRes = uint32_t(P->pmResolution[o]) <= 7u ? P->pmResolution[o] : 0;
        const int32_t fmRes = uint32_t(P->fmResolution[o]) <= 2u ? P->fmResolution[o] : 0;
        V->pmScale[o] = kPmScale[pmRes];
        V->linearFm[o] = kLinearFm[pmRes] * 4.0f / srF;
        V->relativeFm[o] = kRelativeFm[pmRes];
        const int32_t fractalType = std::clamp(P->fractalType[o], 0, 3);
        V->window0[o] = kFractalWindow[fractalType][0];
        V->window1[o] = kFractalWindow[fractalType][1];
        V->window2[o] = kFractalWindow[fractalType][2];
        V->fractalOn[o] = fractalType != 0 ? 1.0f : 0.0f;
        V->phaseOffset[o] = P->phase[o] / 100.0f;
        const int32_t wave1 = std::clamp(P->pdWave1[o], 0, 7);
        const int32_t wave2 = P->pdWave2[o] == 0 ? wave1 : std::clamp(P->pdWave2[o] - 1, 0, 7);
        // Wave 2 as wave 1 plus the difference, rounded as the kernel's
        // morph between them expects.
        for (int32_t c = 0; c < 13; ++c) {
            const float a = kPdWaves[wave1][c];
            V->pdWave[c][o] = a;
            V->pdWaveB[c][o] = a + (kPdWaves[wave2][c] - a);
        }
        newPmDepth[o] = P->pmDepth[o] / 100.0f;
        newFmDepth[o] = P->fmDepth[o] * kFmScale[fmRes];
        newPdDepth[o] = P->pdModDepth[o] / 100.0f;
        newFractalDepth[o] = P->fractalModDepth[o];
        newVolumeDepth[o] = P->volumeModDepth[o] / 100.0f;
        newVolume[o] = clampf(P->volume[o], 0.0f, 100.0f) / 100.0f;
        newPdValue[o] = P->pdValue[o] / 100.0f;
        newFractal[o] = fractalType != 0 ? P->fractalValue[o] : 0.0f;
    }

    // 8. Multiples and lags.
    F4 newGain1, newGain2;
    if (!kept) {
        for (int32_t i = 0; i < 4; ++i) {
            const float g1 = P->gain12[i] / 100.0f, g2 = P->gain34[i] / 100.0f;
            const bool ring = busIndex(P->inRM[i]) != 0;
            newGain1[i] = ring ? 1.0f - g1 : g1;
            newGain2[i] = ring ? 1.0f - g2 : g2;
        }
        for (int32_t ch = 0; ch < 4; ++ch) {
            const int32_t l = ch / 2;
            V->lagAttack[ch] = lagCoefficient(P->lagTime[2 * l], srF);
            V->lagRelease[ch] = lagCoefficient(P->lagTime[2 * l + 1], srF);
        }
    }

    // 9. Filters.
    F4 newFilterGain, newCutoff, newResonance, newFilterFm1, newFilterFm2;
    float developer[Velorin_OscFilter::kCurvePoints];
    if (!kCalibrated) Velorin_Osc::developerValues(developer);
    // The cutoffs four at a time (each lane the scalar operations in their
    // order); filters 3 and 4 add their engine FM.
    newCutoff = (F4{key0, key1, key0, key1} + 1.0f) * load(P->keyFollow) * 0.64f + load(P->cutoff);
    for (int32_t i = 2; i < 4; ++i)
        newCutoff[i] += P->filterFmDepth1[i] * clearAbnormal(V->filterFmLane[2 * (i - 2)][4 * k0]) +
                        P->filterFmDepth2[i] * clearAbnormal(V->filterFmLane[2 * (i - 2) + 1][4 * k0]);
    if (!kCalibrated)
        for (int32_t i = 0; i < 4; ++i)
            if (newCutoff[i] > 6.0f) newCutoff[i] = Velorin_OscFilter::developerCorrection(developer, newCutoff[i]);
    for (int32_t i = 0; !kept && i < 4; ++i) {
        newFilterFm1[i] = i >= 2 ? 0.0f : P->filterFmDepth1[i];
        newFilterFm2[i] = i >= 2 ? 0.0f : P->filterFmDepth2[i];
        newResonance[i] = P->resonance[i] * 0.02f;
        // The gain's own range keeps the drive between about 0.064 and 15.7,
        // so its compensation stays finite.
        const float gain = clampf(P->filterInputGain[i], -48.0f, 48.0f) * 0.5f;
        newFilterGain[i] = OX_FastMath::fastExp2(gain * 0.16562499f);
    }
    const F4 H = splat(V->highPass);
    F4 resDepth;
    // Filters 1 and 2 only (the same products, lanes 2 and 3 at 0).
    {
        F4 depth = load(P->resonanceModDepth) * 0.02f;
        depth[2] = depth[3] = 0.0f;
        resDepth = depth;
    }

    // 10. Smoothing from the previous call's values (the new ones at a note's start).
    auto smooth = [&](float (&previous)[4], F4 target) {
        const F4 from = fresh ? target : load(previous);
        store(previous, target);
        return Velorin_OscKernel::Smoothed{from, (target - from) * smoothing};
    };
    // Kept parameters: the targets are the values the previous call ended
    // at, so each starts where it ends (a step of target - target: 0, or
    // NaN for a value that is not finite).
    auto hold = [&](const float (&previous)[4]) {
        const F4 target = load(previous);
        return Velorin_OscKernel::Smoothed{target, (target - target) * smoothing};
    };
    if (kept) {
        plan.pmDepth = hold(V->pmDepth);
        plan.fmDepth = hold(V->fmDepth);
        plan.pdDepth = hold(V->pdDepth);
        plan.fractalDepth = hold(V->fractalDepth);
        plan.volumeDepth = hold(V->volumeDepth);
        plan.volume = hold(V->volume);
        plan.pdValue = hold(V->pdValue);
        plan.fractal = hold(V->fractalValue);
        plan.gain1 = hold(V->gain1);
        plan.gain2 = hold(V->gain2);
        plan.filterGain = hold(V->filterGain);
        plan.resonance = hold(V->filterResonance);
        plan.filterFm1Depth = hold(V->filterFmDepth1);
        plan.filterFm2Depth = hold(V->filterFmDepth2);
    } else {
        plan.pmDepth = smooth(V->pmDepth, newPmDepth);
        plan.fmDepth = smooth(V->fmDepth, newFmDepth);
        plan.pdDepth = smooth(V->pdDepth, newPdDepth);
        plan.fractalDepth = smooth(V->fractalDepth, newFractalDepth);
        plan.volumeDepth = smooth(V->volumeDepth, newVolumeDepth);
        plan.volume = smooth(V->volume, newVolume);
        plan.pdValue = smooth(V->pdValue, newPdValue);
        plan.fractal = smooth(V->fractalValue, newFractal);
        plan.gain1 = smooth(V->gain1, newGain1);
        plan.gain2 = smooth(V->gain2, newGain2);
        plan.filterGain = smooth(V->filterGain, newFilterGain);
        plan.resonance = smooth(V->filterResonance, newResonance);
        plan.filterFm1Depth = smooth(V->filterFmDepth1, newFilterFm1);
        plan.filterFm2Depth = smooth(V->filterFmDepth2, newFilterFm2);
    }
    plan.cutoff = smooth(V->filterCutoff, newCutoff);

    // The plan: what the steps compute and read. Its routing follows from
    // the parameters alone and is kept with them.
    // The plan reads it in place in the record.
    if (!kept) route(P, V->usage, srF, V->setupRouting);
    plan.routing = &V->setupRouting;
    // The constants' slots are written by nothing else (their helpers do
    // not run), so they hold from the call that set up the routing until a
    // note's start clears the bus.
    if (!kept || fresh)
        for (int32_t i = 0; i < plan.routing->constantCount; ++i)
            bus[plan.routing->constantBus[i]] = plan.routing->constantValue[i];
    if (!plan.routing->shTrigger) V->shPreviousTrigger = 0.0f;
    plan.V = V;
    plan.bus = bus;
    plan.outL = OX_ModuleKit::audioChunk(g, outChannel, k0);
    plan.outR = OX_ModuleKit::audioChunk(g, outChannel + 1, k0);
    plan.F = F;
    plan.stepsPerChunk = stepsPerChunk;
    plan.quarterShift = F == 4 ? 4 : 3;
    uint32_t features = plan.routing->staticFeatures | (idle ? 0u : uint32_t(Velorin_OscKernel::kAudio));
    // Idle, only what the control outputs read runs: noise, engine signals,
    // helpers and the sequencer stay as cheap as they are, but oscillators
    // and filters run only when a control output depends on them.
    // (What the control outputs need follows from the parameters alone.)
    if (!kept) {
        const IdleNeeds worked = idleNeeds(P);
        V->setupIdleNeeds = (worked.oscillators ? 1 : 0) | (worked.filters ? 2 : 0);
    }
    const IdleNeeds needs =
        idle ? IdleNeeds{(V->setupIdleNeeds & 1) != 0, (V->setupIdleNeeds & 2) != 0} : IdleNeeds{true, true};
    if (needs.oscillators && plan.routing->laneMask) features |= Velorin_OscKernel::kOscillators;
    if (needs.filters && plan.routing->filterOutCount) features |= Velorin_OscKernel::kFilters;

    for (int32_t o = 0; o < 4; ++o) plan.table[o] = osc.table[o];
    plan.d = osc.d;
    plan.pmScale = load(V->pmScale);
    plan.linearFm = load(V->linearFm);
    plan.relativeFm = load(V->relativeFm);
    plan.phaseOffset = load(V->phaseOffset);
    plan.w0 = load(V->window0);
    plan.w1 = load(V->window1);
    plan.w2 = load(V->window2);
    plan.fractalOn = load(V->fractalOn);
    static_assert(sizeof plan.waveA == sizeof V->pdWave && sizeof plan.waveB == sizeof V->pdWaveB);
    std::memcpy(plan.waveA, V->pdWave, sizeof plan.waveA);
    if (!kept) {
        bool twoWaves = false;
        for (int32_t c = 0; c < 13; ++c)
            if (c != 11 && !allEqual(load(V->pdWave[c]), load(V->pdWaveB[c]))) twoWaves = true;
        V->setupTwoWaves = twoWaves ? 1 : 0;
    }
    // The steps read wave 2 only with two waves.
    if (V->setupTwoWaves) {
        features |= Velorin_OscKernel::kTwoWaves;
        std::memcpy(plan.waveB, V->pdWaveB, sizeof plan.waveB);
    }
    plan.accumulator = load(V->accumulator);
    plan.pmIn = load(V->pmInput);

    // Lags: channels with an input, or with a value still on its way to 0
    // (none of them: four zeros on the bus).
    // The lags at 0, a bit per channel, from one compare of the four.
    const int32_t lagZero = _mm_movemask_ps(reinterpret_cast<__m128>(load(V->lag) == 0.0f));
    int32_t lagCleared = 0;
    const bool noLag = plan.routing->lagInputMask == 0 && lagZero == 15;
    if (noLag) {
        std::memset(bus + Osc::kLag1A, 0, 4 * sizeof(float));
        lagCleared = 15;
    }
    for (int32_t ch = 0; !noLag && ch < 4; ++ch) {
        const int32_t input = busIndex(P->lagInput[ch]);
        if (input == 0 && (lagZero >> ch & 1) != 0) {
            bus[Osc::kLag1A + ch] = 0.0f;
            lagCleared |= 1 << ch;
            continue;
        }
        const int32_t l = plan.lagCount++;
        plan.lagChannel[l] = ch;
        plan.lagInput[l] = input;
        plan.lagAttack[l] = V->lagAttack[ch];
        plan.lagRelease[l] = V->lagRelease[ch];
    }

    plan.calibrated = kCalibrated;
    plan.curve = V->curve;
    // The curve is a function of the rate and quality it was built for
    // (a usable rate is at least 1, so the key is not 0).
    plan.curveKey = kCalibrated ? (uint64_t(std::bit_cast<uint32_t>(V->calibratedRate)) << 32) |
                                      uint32_t(V->calibratedQuality)
                                : 0;
    plan.H = H;
    plan.resDepth = resDepth;
    plan.lastCutoff = newCutoff;
    plan.lastCoefficient = splat(0.0f);
    plan.features = features;
    plan.phasesOnly =
        !gIdleStepsInKernel.load(std::memory_order_relaxed) && Velorin_OscKernel::rendersPhasesOnly(plan);
    idleChain = idle && !plan.phasesOnly && chainAlone();
    if (idleChain) plan.phasesOnly = true;
    // An idle call of the phases alone, which the steps of the idle chain
    // (no lag, no sample-and-hold) may move beside the noise (see
    // beginResting).
    const bool phasesAlone = idle && !idleChain && plan.phasesOnly && (plan.F == 2 || plan.F == 4) &&
                             !Velorin_OscKernel::groupable(plan) && !(plan.features & Velorin_OscKernel::kSampleHold) &&
                             plan.lagCount == 0;

    lfoLane = V->lfoLane;
    rampLane = V->rampLane;
    stepFraction = 1.0f / float(stepsPerChunk);
    stepValues = module ? module->sequencer().stepValues : nullptr;

    // A resting idle call of the lean phase steps keeps what it worked out
    // for the next resting call (see beginResting).
    if (kCalibrated && V->restCall != 0 && idle && !fresh && Velorin_OscKernel::phaseStepsRun(plan)) {
        Velorin_OscVoice::RestPlan& kept = V->restPlan;
        kept.features = plan.features;
        kept.idleChain = idleChain ? 1 : (phasesAlone ? 2 : 0);
        kept.chainTriggerSlot = chainTriggerSlot;
        kept.chainSourceSlot = chainSourceSlot;
        kept.lagZero = lagZero;
        kept.lagCleared = lagCleared;
        kept.lagCount = plan.lagCount;
        for (int32_t l = 0; l < 4; ++l) {
            kept.lagChannel[l] = plan.lagChannel[l];
            kept.lagInput[l] = plan.lagInput[l];
        }
        kept.periodBits = std::bit_cast<uint64_t>(g->samplePeriodD);
        kept.tempoBits = std::bit_cast<uint64_t>(g->tempo);
        kept.sequencer = seq;
        kept.valid = 1;
    }
    return true;
}

// begin() for a resting idle call that takes the kept rest plan: what the
// full set-up does for such a call, in its order, without what it works
// out from the kept parameters alone (the usage counts, the sequencer's
// rows and rates, the oscillators' and filters' coefficients, the lags'
// list, the features) and without the plan fields the lean phase steps do
// not read (the waveforms, the smoothed controls but the multiples' gains,
// the filters'). The lean steps read no waveform table, so a tap map in use
// need not be pinned. Where the call's inputs differ from the plan's (the
// lanes' buffer, the sample period, the tempo, the pitches, the lags at 0)
// it writes nothing and answers false: the full set-up runs.
bool beginResting() {
    const Velorin_OscVoice::RestPlan& kept = V->restPlan;
    const double tempo = std::isfinite(g->tempo) ? g->tempo : 0.0;
    if (V->laneBuffer != g->secondOutputBuffers || V->laneCount != g->numSecondOutputs ||
        std::bit_cast<uint64_t>(g->samplePeriodD) != kept.periodBits ||
        std::bit_cast<uint64_t>(g->tempo) != kept.tempoBits ||
        std::bit_cast<uint64_t>(V->setupTempo) != std::bit_cast<uint64_t>(tempo) ||
        gIdleStepsInKernel.load(std::memory_order_relaxed))
        return false;
    using OX_FastMath::clearAbnormal;
    const float key0 = clearAbnormal(V->rampLane[6][4 * k0]);
    const float key1 = clearAbnormal(V->rampLane[13][4 * k0]);
    const float vibrato = clearAbnormal(V->lfoLane[0][4 * k0]);
    const float pitch[2] = {key0 * 64.0f + 64.0f + P->vibratoDepth * 0.005f * vibrato * 2.0f,
                            key1 * 64.0f + 64.0f + P->vibratoDepth * 0.005f * vibrato * 2.0f};
    const uint32_t pitchInputs[2] = {std::bit_cast<uint32_t>(pitch[0]), std::bit_cast<uint32_t>(pitch[1])};
    if (std::memcmp(V->setupPitch, pitchInputs, sizeof pitchInputs) != 0) return false;
    // The lags at 0, a bit per channel (as the full set-up counts them).
    const int32_t lagZero = _mm_movemask_ps(reinterpret_cast<__m128>(load(V->lag) == 0.0f));
    if (lagZero != kept.lagZero) return false;

    const int32_t F = P->quality == 1 ? 4 : 2;
    stepsPerChunk = 16 * F;
    // 4. Block-rate values.
    {
        const int32_t lastValue = 4 * (k0 + n - 1) + 3;
        bus[Osc::kRandom] = clearAbnormal(V->blockLane[0][lastValue]);
        bus[Osc::kAlternate] = clearAbnormal(V->blockLane[1][lastValue]);
        bus[Osc::kStackIndex] = clearAbnormal(V->blockLane[2][lastValue]);
        bus[Osc::kVelocity] = clearAbnormal(V->blockLane[3][4 * k0 + 3]);
        bus[Osc::kNotAvailable] = 0.0f;
        bus[Osc::kNone] = 0.0f;
    }
    // 6. The sequencer's rows and rates (the record's running rows and
    // their starts hold as the plan's call left them).
    static_cast<Velorin_OscVoice::SequencerRates&>(seq) = kept.sequencer;
    if (seq.modSource) V->snapshotPosition = 0.0;
    // 7. The oscillators' increments hold (the same pitches and tempo).
    pitchNote0 = pitch[0];
    // 9. The cutoffs, for the record and the tuning capture.
    F4 newCutoff = (F4{key0, key1, key0, key1} + 1.0f) * load(P->keyFollow) * 0.64f + load(P->cutoff);
    for (int32_t i = 2; i < 4; ++i)
        newCutoff[i] += P->filterFmDepth1[i] * clearAbnormal(V->filterFmLane[2 * (i - 2)][4 * k0]) +
                        P->filterFmDepth2[i] * clearAbnormal(V->filterFmLane[2 * (i - 2) + 1][4 * k0]);
    store(V->filterCutoff, newCutoff);
    // 10. The multiples' gains hold (the lean steps read the one multiple's).
    const float smoothing = 1.0f / float(stepsPerChunk * n);
    auto hold = [&](const float (&previous)[4]) {
        const F4 target = load(previous);
        return Velorin_OscKernel::Smoothed{target, (target - target) * smoothing};
    };
    plan.gain1 = hold(V->gain1);
    plan.gain2 = hold(V->gain2);
    plan.routing = &V->setupRouting;
    if (!plan.routing->shTrigger) V->shPreviousTrigger = 0.0f;
    plan.V = V;
    plan.bus = bus;
    plan.outL = OX_ModuleKit::audioChunk(g, outChannel, k0);
    plan.outR = OX_ModuleKit::audioChunk(g, outChannel + 1, k0);
    plan.F = F;
    plan.stepsPerChunk = stepsPerChunk;
    plan.quarterShift = F == 4 ? 4 : 3;
    plan.features = kept.features;
    plan.d = load(V->increment) / splat(float(F));
    plan.phaseOffset = load(V->phaseOffset);
    plan.accumulator = load(V->accumulator);
    plan.pmIn = load(V->pmInput);
    // The lags: the plan's list, and the slots it clears (one vector of the
    // four slots, the others stored back as they are).
    if (kept.lagCleared) {
        const I4 bit{1, 2, 4, 8};
        const I4 cleared = ((I4{} + kept.lagCleared) & bit) != 0;
        float* const slots = bus + Osc::kLag1A;
        store(slots, reinterpret_cast<F4>(reinterpret_cast<I4>(load(slots)) & ~cleared));
    }
    plan.lagCount = kept.lagCount;
    for (int32_t l = 0; l < kept.lagCount; ++l) {
        const int32_t ch = kept.lagChannel[l];
        plan.lagChannel[l] = ch;
        plan.lagInput[l] = kept.lagInput[l];
        plan.lagAttack[l] = V->lagAttack[ch];
        plan.lagRelease[l] = V->lagRelease[ch];
    }
    plan.calibrated = kCalibrated;
    plan.curve = V->curve;
    plan.lastCutoff = newCutoff;
    plan.lastCoefficient = splat(0.0f);
    plan.phasesOnly = true;
    idleChain = kept.idleChain != 0;
    chainTriggerSlot = kept.chainTriggerSlot;
    chainSourceSlot = kept.chainSourceSlot;
    // The idle chain moves the phases and ramps on beside its own steps
    // where the kernel's steps would wrap the phases plainly (see
    // PhaseSteps) and move no multiple's gains.
    if (idleChain) {
        const F4 a = plan.accumulator, d = plan.d;
        const I4 in = (a >= 0.0f) & (a < 1.0f) & (reinterpret_cast<I4>(d) >= 0) & (d < 1.0f);
        const bool plain = _mm_movemask_ps(reinterpret_cast<__m128>(in)) == 15;
        const Velorin_OscKernel::Routing& r = *plan.routing;
        const int32_t m = r.multipleIndex[0];
        const bool gainsHold = r.multipleCount == 0 || (r.multipleCount == 1 && r.multipleHeld[m] &&
                                                        plan.gain1.step[m] == 0.0f && plan.gain2.step[m] == 0.0f);
        plan.phasesStepped = plain && gainsHold;
        // Of the phases alone, the chain's steps run only where they move
        // them.
        if (kept.idleChain == 2 && !plan.phasesStepped) idleChain = false;
    }

    lfoLane = V->lfoLane;
    rampLane = V->rampLane;
    stepFraction = 1.0f / float(stepsPerChunk);
    stepValues = module ? module->sequencer().stepValues : nullptr;
    V->restPlan.valid = 1;
    return true;
}

// Whether the idle call's steps come down to the phases and what a
// sample-and-hold and the lags do: without them the chunks would only move
// the phases on (rendersPhasesOnly), the trigger is an LFO or map signal
// read per step (its four values of a chunk each hold for a quarter) or
// holds for the call, the held source is the noise, such a signal or one
// that holds, and each lag reads the held value or a signal that holds (so
// no lag reads another, and none reads what the steps compute besides).
// Kernels that run groups never take such a voice (it has no filters).
bool chainAlone() {
    using namespace Velorin_OscKernel;
    const Routing& r = *plan.routing;
    const uint32_t features = plan.features;
    const int32_t lags = plan.lagCount;
    if ((plan.F != 2 && plan.F != 4) || groupable(plan) || (!(features & kSampleHold) && lags == 0) ||
        gIdleStepsInKernel.load(std::memory_order_relaxed))
        return false;
    // The ramped signals past the two the kernel's phase-only steps move in
    // registers live on the bus: stepIdleChain moves them there.
    Routing& routing = V->setupRouting;
    const int32_t ramps = routing.rampCount;
    plan.features = features & ~uint32_t(kSampleHold);
    plan.lagCount = 0;
    routing.rampCount = std::min(ramps, 2);
    const bool phasesOnly = rendersPhasesOnly(plan);
    plan.features = features;
    plan.lagCount = lags;
    routing.rampCount = ramps;
    if (!phasesOnly) return false;
    auto perStepSlot = [&r](int32_t signal) {
        for (int32_t k = 0; k < r.lfoCount; ++k)
            if (r.lfoBus[k] == signal) return r.lfoSlot[k];
        return -1;
    };
    chainTriggerSlot = chainSourceSlot = -1;
    if (features & kSampleHold) {
        chainTriggerSlot = perStepSlot(r.shTrigger);
        if (chainTriggerSlot < 0 && !staticSignal(r.shTrigger)) return false;
        chainSourceSlot = perStepSlot(r.shSource);
        const bool noise = (r.shSource == Osc::kWhite || r.shSource == Osc::kPink) && (features & kWhiteOnBus);
        if (chainSourceSlot < 0 && !noise && !staticSignal(r.shSource)) return false;
    }
    for (int32_t l = 0; l < lags; ++l) {
        if (plan.lagInput[l] != Osc::kSampleHold1 && !staticSignal(plan.lagInput[l])) return false;
        // (stepIdleChain's steps between samples rely on coefficients in 0..1)
        for (const float c : {plan.lagAttack[l], plan.lagRelease[l]})
            if (!(c >= 0.0f && c <= 1.0f)) return false;
    }
    return true;
}

// The next n steps of a lag whose input and coefficient c (0..1) hold, at
// once (true) where each of them moves the value by the same amount; else
// (false) the value is left as it is. Where the value and its input have one
// sign and lie within a factor of two of each other, each difference
// y - in on the way is exact; where the value stays in its binade (above
// its foot, its grid spacing v a normal float), each step takes it to the
// grid value nearest to in + p, p = fl((y - in) c), which is y - D where
// p lies strictly within v/2 of y - D - in, whatever the grid's tie rule.
// Over the steps the products keep one sign and binade (checked at both
// ends: a product grows with its difference), whose spacing is at most v
// (|p| <= |y - in| <= |y| < 2^24 v there), so the products of two differences v
// apart lie at most v apart, and p - (y - in) never grows with y: lying
// within v/2 of -D at the first and the last step's value, it does so at
// every step between, and the n steps move the value by n D, exact on
// the grid. (A last value y - n D that rounds outside the binade lies
// outside it; where the moves would pass the input, the last difference
// changes sign or is 0 and its product's sign or binade differs.)
[[gnu::always_inline]] static bool lagStepsAtOnce(float& y, float in, float c, int32_t n) {
    const uint32_t yBits = std::bit_cast<uint32_t>(y), inBits = std::bit_cast<uint32_t>(in);
    const uint32_t exponent = (yBits >> 23) & 0xFFu;
    if (((yBits ^ inBits) >> 31) != 0 || exponent < 25 || exponent == 255 ||
        !(std::fabs(in) <= 2.0f * std::fabs(y)) || !(std::fabs(y) <= 2.0f * std::fabs(in)))
        return false;
    const float halfSpacing = std::bit_cast<float>((exponent - 24) << 23);
    const float e0 = y - in, p0 = e0 * c, y1 = in + p0;
    const float move = y - y1, e1 = y1 - in;
    const float eLast = e0 - float(n - 1) * move, pLast = eLast * c;
    const float last = y - float(n) * move;
    const uint32_t p0Bits = std::bit_cast<uint32_t>(p0), pLastBits = std::bit_cast<uint32_t>(pLast);
    const uint32_t lastBits = std::bit_cast<uint32_t>(last);
    if (!(std::fabs(p0 - e1) < halfSpacing) || !(std::fabs(pLast - (eLast - move)) < halfSpacing) ||
        ((p0Bits ^ pLastBits) >> 23) != 0 || (p0Bits & 0x7F800000u) == 0 || ((lastBits ^ yBits) >> 23) != 0 ||
        (lastBits & 0x7FFFFFu) == 0)
        return false;
    y = last;
    return true;
}

// The steps of chunk c but its last, of the sample-and-hold and the lags
// alone, with the kernel's operations in its order: in each step the lags
// read the held value the step before left, then the trigger is asked for a
// rising crossing of 0 and the source taken. The trigger holds within a
// quarter of the chunk, so the held value changes only at a quarter's first
// step; between, a lag whose next value is the one it has keeps it. The
// kernel, told the chunk renders phases only, runs the last step whole from
// what this leaves in the record and on the bus.
void stepIdleChain(int32_t c) {
    // The quarter's length and the lag count fixed, so that the lags' values
    // stay in registers and each quarter's steps run without a count.
    const bool sixteen = stepsPerChunk == 64;
    if (plan.phasesStepped) {
        switch (plan.lagCount) {
            case 0: sixteen ? chainQuarters<16, 0, true>(c) : chainQuarters<8, 0, true>(c); break;
            case 1: sixteen ? chainQuarters<16, 1, true>(c) : chainQuarters<8, 1, true>(c); break;
            case 2: sixteen ? chainQuarters<16, 2, true>(c) : chainQuarters<8, 2, true>(c); break;
            case 3: sixteen ? chainQuarters<16, 3, true>(c) : chainQuarters<8, 3, true>(c); break;
            default: sixteen ? chainQuarters<16, 4, true>(c) : chainQuarters<8, 4, true>(c); break;
        }
    } else {
        switch (plan.lagCount) {
            case 0: sixteen ? chainQuarters<16, 0>(c) : chainQuarters<8, 0>(c); break;
            case 1: sixteen ? chainQuarters<16, 1>(c) : chainQuarters<8, 1>(c); break;
            case 2: sixteen ? chainQuarters<16, 2>(c) : chainQuarters<8, 2>(c); break;
            case 3: sixteen ? chainQuarters<16, 3>(c) : chainQuarters<8, 3>(c); break;
            default: sixteen ? chainQuarters<16, 4>(c) : chainQuarters<8, 4>(c); break;
        }
    }
    moveRampsOn();
}

// More than two ramped signals read per step (or any, where the phases
// move here): each moves on the bus by its step, step by step (a step of 0
// leaves a value as its first addition does).
[[gnu::always_inline]] void moveRampsOn() {
    const Velorin_OscKernel::Routing& r = *plan.routing;
    const int32_t last = stepsPerChunk - 1;
    if (rampsStill) return;
    if (r.rampCount > 2 || plan.phasesStepped)
        for (int32_t i = 0; i < r.rampCount; ++i) {
            float& value = bus[r.rampBus[i]];
            const float step = plan.rampStep[i];
            // (The usual case at rest, apart from a loop whose count the
            // step decides.)
            if (step == 0.0f) {
                value += step;
                continue;
            }
            float v = value;
            for (int32_t s = 0; s < last; ++s) v += step;
            value = v;
        }
}

// stepIdleChain where the steps move the phases and make the noise (none
// or one lag: noiseInSteps), compiled with SSE4.1 as makeNoiseOfOneAlignedSse41
// makes the noise (the same values: the generator's product and the sums'
// lanes in fewer instructions).
__attribute__((target("sse4.1"))) void stepIdleChainWithNoiseSse41(int32_t c) { chainWithNoise(c); }
[[gnu::always_inline]] void chainWithNoise(int32_t c) {
    const bool sixteen = stepsPerChunk == 64;
    if (plan.lagCount == 0)
        sixteen ? chainQuarters<16, 0, true, true>(c) : chainQuarters<8, 0, true, true>(c);
    else
        sixteen ? chainQuarters<16, 1, true, true>(c) : chainQuarters<8, 1, true, true>(c);
    moveRampsOn();
}

// The chain's steps of chunk c for kLags lags and quarters of kQuarter steps
// (the chunk's 4 kQuarter steps but its last). With kPhases the phases move
// on through the same steps, as the kernel's phase steps move them (the
// plain wrap: phases in 0..1 and increments in +0..1), in the same loop as
// the lags: the two chains of dependent operations run side by side, not
// one after the other. A lag's rest of a quarter then runs even where its
// next value is the one it has (each step gives that value again).
//
// With kNoise (the phases moving here, the call's noise made chunk by
// chunk) the chunk's noise is made here too, each quarter's four host
// samples just before the quarter (whose first step may hold one of them):
// the pink sum's chain of dependent operations then runs beside the
// quarter's phase and lag steps instead of before them.
template <int32_t kQuarter, int32_t kLags, bool kPhases = false, bool kNoise = false>
[[gnu::always_inline]] void chainQuarters(int32_t c) {
    static_assert(kPhases || !kNoise);
    using namespace Velorin_OscKernel;
    const Routing& r = *plan.routing;
    const bool sampleHold = plan.features & kSampleHold;
    constexpr int32_t kHostShift = kQuarter == 16 ? 2 : 1;
    constexpr int32_t kLast = 4 * kQuarter - 1;
    constexpr int32_t kRoom = kLags > 0 ? kLags : 1;
    const float* const white = V->white + 16 * c;
    const float* const pink = V->pink + 16 * c;
    float previous = V->shPreviousTrigger;
    float y[kRoom], attack[kRoom], release[kRoom];
    const float* input[kRoom];
    for (int32_t l = 0; l < kLags; ++l) {
        y[l] = V->lag[plan.lagChannel[l]];
        input[l] = bus + plan.lagInput[l];
        attack[l] = plan.lagAttack[l];
        release[l] = plan.lagRelease[l];
    }
    F4 phases = plan.accumulator;
    const F4 d = plan.d;
    const I4 one = reinterpret_cast<I4>(splat(1.0f));
    auto stepPhase = [&phases, d, one] {
        const F4 sum = phases + d;
        phases = sum - reinterpret_cast<F4>((sum >= 1.0f) & one);
    };
    [[maybe_unused]] AlignedNoise noise(V);
    [[maybe_unused]] const uint32_t lastRow = V->pinkCounter + 15u;
    // The trigger's four quarters' values are known before the steps (a
    // per-step signal's values of the chunk, or one that holds for the
    // call): bit q of `rising` marks a rising crossing of 0 at quarter q's
    // first step, each lane the comparisons of the scalar test.
    uint32_t rising = 0;
    if (sampleHold) {
        const F4 t = chainTriggerSlot >= 0 ? load(plan.lfoValues[chainTriggerSlot]) : splat(bus[r.shTrigger]);
        const F4 before{previous, t[0], t[1], t[2]};
        rising = uint32_t(_mm_movemask_ps(reinterpret_cast<__m128>((t > 0.0f) & (before <= 0.0f))));
        previous = t[3];
    }
#pragma GCC unroll 4
    for (int32_t q = 0; q < 4; ++q) {
        const int32_t s = q * kQuarter, end = q == 3 ? kLast : s + kQuarter;
        if constexpr (kNoise) noise.vector(4 * q, lastRow, V->white + 16 * c, V->pink + 16 * c);
        // The quarter's first step.
        for (int32_t l = 0; l < kLags; ++l) {
            const float in = *input[l];
            y[l] = in + (y[l] - in) * (y[l] < in ? attack[l] : release[l]);
        }
        if (rising & (1u << q))
            bus[Osc::kSampleHold1] = chainSourceSlot >= 0       ? plan.lfoValues[chainSourceSlot][q]
                                     : r.shSource == Osc::kWhite ? white[s >> kHostShift]
                                     : r.shSource == Osc::kPink  ? pink[s >> kHostShift]
                                                                 : bus[r.shSource];
        if constexpr (kPhases) {
            // The quarter's phase steps, and the lags' rest of the quarter
            // beside them (the coefficient the second step takes serves them
            // all, as below).
            float in[kRoom], coefficient[kRoom];
            bool lagsHold = true;
            for (int32_t l = 0; l < kLags; ++l) {
                in[l] = *input[l];
                coefficient[l] = y[l] < in[l] ? attack[l] : release[l];
                // A lag whose next value is the one it has keeps it for the
                // quarter (each step gives that value again).
                const float next = in[l] + (y[l] - in[l]) * coefficient[l];
                if (std::bit_cast<uint32_t>(next) == std::bit_cast<uint32_t>(y[l])) continue;
                // A lag that takes the quarter's rest at once keeps its
                // value through the steps below as a held lag does: their
                // input is then that value (a difference of +0 adds +0, and
                // the value is not -0).
                if (lagStepsAtOnce(y[l], in[l], coefficient[l], end - s - 1)) {
                    in[l] = y[l];
                    continue;
                }
                lagsHold = false;
            }
            // No phase reaches 1 within the quarter's steps where even 17
            // increments from where it is stay below 0.999 (each rounded
            // sum exceeds the exact one by at most a relative 2^-24 a step):
            // then every wrap subtracts 0, and a sum less 0 is the sum.
            const F4 reach = phases + d * 17.0f;
            const bool noWrap = _mm_movemask_ps(reinterpret_cast<__m128>(reach < 0.999f)) == 15;
            if (noWrap && lagsHold) {
#pragma GCC unroll 16
                for (int32_t i = s; i < end; ++i) phases = phases + d;
            } else if (noWrap) {
                phases = phases + d;
#pragma GCC unroll 16
                for (int32_t i = s + 1; i < end; ++i) {
                    for (int32_t l = 0; l < kLags; ++l) y[l] = in[l] + (y[l] - in[l]) * coefficient[l];
                    phases = phases + d;
                }
            } else if (lagsHold) {
#pragma GCC unroll 16
                for (int32_t i = s; i < end; ++i) stepPhase();
            } else {
                stepPhase();
#pragma GCC unroll 16
                for (int32_t i = s + 1; i < end; ++i) {
                    for (int32_t l = 0; l < kLags; ++l) y[l] = in[l] + (y[l] - in[l]) * coefficient[l];
                    stepPhase();
                }
            }
            continue;
        }
        // The rest of the quarter: the inputs hold. A step moves a value
        // towards its input, never past it (the coefficients lie in 0..1),
        // so the coefficient the first step takes serves them all (at the
        // input the difference is 0 and either gives the input); a value
        // the first step leaves as it is stays.
        for (int32_t l = 0; l < kLags; ++l) {
            const float in = *input[l];
            float v = y[l];
            const float coefficient = v < in ? attack[l] : release[l];
            const float next = in + (v - in) * coefficient;
            if (std::bit_cast<uint32_t>(next) == std::bit_cast<uint32_t>(v)) continue;
            if (lagStepsAtOnce(v, in, coefficient, end - s - 1)) {
                y[l] = v;
                continue;
            }
            v = next;
#pragma GCC unroll 16
            for (int32_t i = s + 2; i < end; ++i) v = in + (v - in) * coefficient;
            y[l] = v;
        }
    }
    for (int32_t l = 0; l < kLags; ++l) {
        V->lag[plan.lagChannel[l]] = y[l];
        bus[Osc::kLag1A + plan.lagChannel[l]] = y[l];
    }
    if (sampleHold) V->shPreviousTrigger = previous;
    if constexpr (kPhases) plan.accumulator = phases;
    if constexpr (kNoise) noise.save(16);
}

// 11. Chunk c of the call, before its oversampled steps (kChainLater: but
// for the idle chain's steps, which the caller runs itself).
template <bool kChainLater = false>
[[gnu::always_inline]] void beforeChunk(int32_t c) {
        const int32_t chunk = k0 + c;
        // 12. Sequencer.
        {
            double& pos = V->snapshotPosition;
            // With no advance, a position inside 0..8 (and not -0, which
            // adding +0 would turn into +0) comes out of the update as it
            // went in, and with it, while the modulation keeps its bits (or
            // there is none), the snapshot pair: the last chunk's holds.
            const uint32_t modBits = seq.modSource ? std::bit_cast<uint32_t>(bus[seq.modSource]) : 0u;
            const bool held = seq.placed && seq.advance == 0.0 && modBits == seq.modBits && pos >= 0.0 && pos <= 8.0 &&
                              !std::signbit(pos);
            if (!held) {
                pos += seq.advance;
                if (pos > 8.0) pos -= 8.0;
                if (pos < 0.0) pos += 8.0;
                if (!(pos >= 0.0 && pos <= 8.0)) pos = std::isfinite(pos) ? pos - 8.0 * std::floor(pos / 8.0) : 0.0;
                double Pm = (seq.modSource ? double(bus[seq.modSource]) * double(seq.modDepth) : 0.0) + 32.0 +
                            double(seq.morph) + pos;
                Pm = std::isfinite(Pm) ? Pm - 8.0 * std::floor(Pm / 8.0) : 0.0;
                int32_t a = int32_t(Pm);
                float w = float(Pm - double(a));
                if (a > 7) {
                    a = 7;
                    w = 1.0f;
                }
                seq.a = a;
                seq.b = (a + 1) & 7;
                seq.w = w;
                seq.placed = true;
                seq.modBits = modBits;
            }
            for (int32_t i = 0; i < seq.rowCount; ++i) {
                const int32_t row = seq.rows[i];
                const double length = double(seq.length[row]);
                double& phase = V->rowPhase[row];
                phase += seq.multiplier[row] * seq.stepsPerChunk;
                const int32_t S = V->rowStart[row];
                int32_t step;
                if (phase >= 0.0 && phase < length) [[likely]] {
                    // Within the row (finite, below its length): none of
                    // the wraps below applies, and the step lies within the
                    // row's steps.
                    step = S + int32_t(phase);
                } else {
                    if (!std::isfinite(phase)) phase = 0.0;
                    if (phase >= length) phase -= length;
                    if (phase >= length || phase < 0.0) phase -= length * std::floor(phase / length);
                    step = std::clamp(S + int32_t(phase), S, S + seq.length[row] - 1);
                }
                // A held snapshot pair was placed by an earlier chunk of this
                // call, which left this row's value, step and bus slot from
                // the same pair and step values: at the same step there is
                // no gate to send and each store would write its bits again.
                if (held && step == V->rowStep[row]) continue;
                float v = 0.0f;
                if (stepValues) {
                    const float A = stepValues[16 * seq.a + step], B = stepValues[16 * seq.b + step];
                    v = (A + (B - A) * seq.w) * 0.01f;
                }
                if (step != V->rowStep[row] && module) {
                    if (V->rowGate[row]) {
                        if (v <= 0.0f && !fresh) module->setSequencerGate(0, voiceIndex, row, V);
                    } else if (v > 0.0f) {
                        module->setSequencerGate(1, voiceIndex, row, V);
                    }
                }
                V->rowStep[row] = step;
                std::atomic_ref<float>(V->rowValue[row]).store(v, std::memory_order_relaxed);
                bus[Osc::kSeq4 + row] = v;
            }
        }

        // 11.2 Ramp targets: the signals read per step move by a step each,
        // the others to their end value at once.
        if (fresh) {
            for (int32_t i = 0; i < kRampedCount; ++i) {
                const float target = OX_FastMath::clearAbnormal(rampLane[i][4 * chunk + 3]);
                float& current = bus[kRampedBus[i]];
                current = target;
                rampStep[i] = (target - current) * stepFraction;
            }
            rampsStill = false;
        } else {
            // Four signals at a time, each through the operations of the
            // loop above (clearAbnormal, the difference, the product).
            const int32_t at = 4 * chunk + 3;
            const float* const* const r = rampLane;
            const float* const b = bus;
            static_assert(kRampedCount == 14);
            const F4 targets[4] = {F4{r[0][at], r[1][at], r[2][at], r[3][at]},
                                   F4{r[4][at], r[5][at], r[6][at], r[7][at]},
                                   F4{r[8][at], r[9][at], r[10][at], r[11][at]},
                                   F4{r[12][at], r[13][at], 0.0f, 0.0f}};
            // The current values from the bus by whole vectors: slots 32-35,
            // 36 37 (38) 39 40, 41-43 and 68, 69 70.
            static_assert(kRampedBus[0] == 32 && kRampedBus[3] == 35 && kRampedBus[4] == 36 && kRampedBus[5] == 37 &&
                          kRampedBus[6] == 39 && kRampedBus[7] == 40 && kRampedBus[8] == 41 && kRampedBus[10] == 43 &&
                          kRampedBus[11] == 68 && kRampedBus[12] == 69 && kRampedBus[13] == 70);
            F4 from41 = load(b + 41);
            from41[3] = b[68];
            const F4 from69 = loadPair(b + 69);
            const F4 currents[4] = {load(b + 32), __builtin_shufflevector(load(b + 36), load(b + 37), 0, 1, 6, 7),
                                    from41, from69};
            const F4 fraction = splat(stepFraction);
            F4 cleared[4];
            I4 moved{};
            for (int32_t q = 0; q < 4; ++q) {
                cleared[q] = clearAbnormal4(targets[q]);
                moved |= reinterpret_cast<I4>(cleared[q]) != reinterpret_cast<I4>(currents[q]);
            }
            rampsStill = _mm_movemask_ps(reinterpret_cast<__m128>(moved)) == 0;
            // (Still, nothing reads the chunk's steps: the plan's are +0.)
            if (!rampsStill)
                for (int32_t q = 0; q < 4; ++q) store(rampStep + 4 * q, (cleared[q] - currents[q]) * fraction);
        }
        // The steps of the signals read per step, in the plan's order (at
        // most two but for unusual routings; slots past the count are 0, and
        // nothing reads the plan's steps past the count).
        const Velorin_OscKernel::Routing& routing = *plan.routing;
        if (rampsStill) {
            if (!planStepsZero) std::memset(plan.rampStep, 0, sizeof plan.rampStep);
            planStepsZero = true;
        } else if (routing.rampCount <= 2) {
            planStepsZero = false;
            plan.rampStep[0] = rampStep[routing.rampSlot[0]];
            plan.rampStep[1] = rampStep[routing.rampSlot[1]];
        } else {
            planStepsZero = false;
            for (int32_t j = 0; j < routing.rampCount; ++j) plan.rampStep[j] = rampStep[routing.rampSlot[j]];
        }
        // The LFO and map signals read per step take their four values of
        // the chunk; the others only need the last.
        // (clearAbnormal4 clears each lane as clearAbnormal does.)
        for (int32_t i = 0; i < plan.routing->lfoCount; ++i) {
            const int32_t k = plan.routing->lfoSlot[i];
            store(plan.lfoValues[k], clearAbnormal4(load(lfoLane[k] + 4 * chunk)));
        }
        // (Or the idle chain's steps make it: noiseInSteps.)
        if constexpr (!kChainLater) {
            if (noiseByChunk && !noiseInSteps) makeNoiseOfOneAligned(V, 16, 16 * c);
            if (noiseInSteps)
                stepIdleChainWithNoiseSse41(c);
            else if (idleChain)
                stepIdleChain(c);
        }
}

// 13. The oversampled steps ran; the signals nobody reads per step move to
// the chunk's end.
[[gnu::always_inline]] void afterChunk(int32_t c) {
        const int32_t chunk = k0 + c;
        const float steps = float(stepsPerChunk);
        // Where every step is 0 (a resting voice's usual chunk), a move adds
        // +0 or -0 to each value: the value itself but for a -0 that +0
        // would turn into +0. Where none of the slots is -0 the moves change
        // no bit.
        auto stillRamps = [&] {
            const I4 stepBits = reinterpret_cast<I4>(load(rampStep)) | reinterpret_cast<I4>(load(rampStep + 4)) |
                                reinterpret_cast<I4>(load(rampStep + 8)) | reinterpret_cast<I4>(load(rampStep + 12));
            if (_mm_movemask_ps(reinterpret_cast<__m128>((stepBits & 0x7FFFFFFF) != 0)) != 0) return false;
            const float* const b = bus;
            const I4 minusZero = reinterpret_cast<I4>(splat(-0.0f));
            const I4 found = (reinterpret_cast<I4>(load(b + 32)) == minusZero) |
                             (reinterpret_cast<I4>(load(b + 36)) == minusZero) |
                             (reinterpret_cast<I4>(load(b + 40)) == minusZero) |
                             (reinterpret_cast<I4>(load(b + 68)) == minusZero);
            return _mm_movemask_ps(reinterpret_cast<__m128>(found)) == 0;
        };
        const bool moving = plan.routing->heldRampCount > 0 && !rampsStill && !stillRamps();
        if (moving && plan.routing->heldRampCount >= 4) {
            // Four signals at a time, each by the loop's operation; the
            // signals read per step keep the values their steps left.
            static_assert(kRampedBus[0] == 32 && kRampedBus[3] == 35 && kRampedBus[4] == 36 && kRampedBus[5] == 37 &&
                          kRampedBus[6] == 39 && kRampedBus[7] == 40 && kRampedBus[8] == 41 && kRampedBus[10] == 43 &&
                          kRampedBus[11] == 68 && kRampedBus[12] == 69 && kRampedBus[13] == 70);
            const int32_t* const held = plan.routing->heldRampLanes;
            const F4 s = splat(steps);
            auto move = [&](int32_t q, F4 current) {
                I4 lanes;
                std::memcpy(&lanes, held + 4 * q, sizeof lanes);
                return lanes ? current + load(rampStep + 4 * q) * s : current;
            };
            float* const b = bus;
            store(b + 32, move(0, load(b + 32)));
            const F4 from69 = loadPair(b + 69);
            const F4 v1 = move(1, __builtin_shufflevector(load(b + 36), load(b + 37), 0, 1, 6, 7));
            const F4 v2 = move(2, F4{b[41], b[42], b[43], b[68]});
            const F4 v3 = move(3, from69);
            b[36] = v1[0], b[37] = v1[1], b[39] = v1[2], b[40] = v1[3];
            b[41] = v2[0], b[42] = v2[1], b[43] = v2[2], b[68] = v2[3];
            std::memcpy(b + 69, &v3, 2 * sizeof(float));
        } else if (moving) {
            for (int32_t j = 0; j < plan.routing->heldRampCount; ++j) {
                const int32_t i = plan.routing->heldRamp[j];
                bus[kRampedBus[i]] += rampStep[i] * steps;
            }
        }
        // Nothing reads a held LFO or map signal during the call (a signal
        // that some selector reads runs per step), so only the call's last
        // chunk puts its value on the bus, for the calls after it.
        if (c != n - 1) return;
        if (plan.routing->heldLfoCount == 8) {
            // All eight held (nothing reads one per step): their last values
            // four at a time, cleared as clearAbnormal clears them, onto
            // their bus pairs.
            const int32_t at = 4 * chunk + 3;
            const float* const* const l = lfoLane;
            static_assert(kLfoBus[0] + 1 == kLfoBus[1] && kLfoBus[2] + 1 == kLfoBus[3] && kLfoBus[4] + 1 == kLfoBus[5] &&
                          kLfoBus[6] + 1 == kLfoBus[7]);
            const F4 values[2] = {F4{l[0][at], l[1][at], l[2][at], l[3][at]}, F4{l[4][at], l[5][at], l[6][at], l[7][at]}};
            for (int32_t q = 0; q < 2; ++q) {
                const F4 value = clearAbnormal4(values[q]);
                std::memcpy(bus + kLfoBus[4 * q], &value, 2 * sizeof(float));
                std::memcpy(bus + kLfoBus[4 * q + 2], reinterpret_cast<const float*>(&value) + 2, 2 * sizeof(float));
            }
        } else {
            for (int32_t j = 0; j < plan.routing->heldLfoCount; ++j) {
                const int32_t k = plan.routing->heldLfo[j];
                bus[kLfoBus[k]] = OX_FastMath::clearAbnormal(lfoLane[k][4 * chunk + 3]);
            }
        }
}

// The chunks of a call whose idle chain makes the noise and moves the
// phases (noiseInSteps): each chunk's set-up with the chain's steps, then
// its last step here, with the operations and in the order the kernel's
// phases-only steps (PhaseSteps) run it, then the chunk's end. The kernel
// would set its steps up once more for the call and take two calls back
// per chunk for what is, once the chain has run, a single step. Whether the
// kernel's phases-only steps would run the call (Velorin_OscKernel::
// phaseStepsRun) is asked by the caller; the chain's plain wrap gives the
// bits of the kernel's wrap for phases in 0..1 and increments in +0..1
// (see PhaseSteps), as the chain requires of the call. The held multiple's
// two terms are worked out once, after the first chunk's set-up, as the
// kernel's steps work them out where they are made.
__attribute__((target("sse4.1"))) void runChainedChunks() {
    using namespace Velorin_OscKernel;
    const Routing& r = *plan.routing;
    const uint32_t features = plan.features;
    const bool multiple = r.multipleCount == 1;
    float heldA = 0.0f, heldB = 0.0f;
    const float *single0 = bus, *single1 = bus;
    float* singleOut = bus + 16;
    const int32_t host = (stepsPerChunk - 1) >> (plan.F == 4 ? 2 : 1);
    const I4 one = reinterpret_cast<I4>(splat(1.0f));
    for (int32_t c = 0; c < n; ++c) {
        beforeChunk<true>(c);
        chainWithNoise(c);
        if (c == 0 && multiple) {
            // Held: its gains' steps are 0 (the chain runs only then).
            const int32_t i = r.multipleIndex[0];
            const float g1 = plan.gain1.value[i] + plan.gain1.step[i];
            const float g2 = plan.gain2.value[i] + plan.gain2.step[i];
            heldB = (bus[r.in2A[i]] + bus[r.in2B[i]]) * ((g2 - 1.0f) * bus[r.rmSelector[i]] + 1.0f);
            heldA = (1.0f - g1) * bus[r.inRM[i]] + g1;
            single0 = bus + r.in1A[i];
            single1 = bus + r.in1B[i];
            singleOut = bus + 16 + i;
        }
        const float* const white = V->white + 16 * c;
        const float* const pink = V->pink + 16 * c;
        float shPrevious = V->shPreviousTrigger;
        if (features & kWhiteOnBus) {
            bus[2] = pink[host];
            bus[3] = white[host];
        }
        for (int32_t k = 0; k < r.lfoCount; ++k) bus[r.lfoBus[k]] = plan.lfoValues[r.lfoSlot[k]][3];
        if (!rampsStill)
            for (int32_t i = 0; i < r.rampCount; ++i) bus[r.rampBus[i]] += plan.rampStep[i];
        for (int32_t l = 0; l < plan.lagCount; ++l) {
            const int32_t ch = plan.lagChannel[l];
            const float x = bus[plan.lagInput[l]];
            float y = V->lag[ch];
            y = x + (y - x) * (y < x ? plan.lagAttack[l] : plan.lagRelease[l]);
            V->lag[ch] = y;
            bus[Osc::kLag1A + ch] = y;
        }
        const F4 sum = plan.accumulator + plan.d;
        plan.accumulator = sum - reinterpret_cast<F4>((sum >= 1.0f) & one);
        if (features & kSampleHold) {
            const float trigger = bus[r.shTrigger];
            if (trigger > 0.0f && shPrevious <= 0.0f) bus[Osc::kSampleHold1] = bus[r.shSource];
            shPrevious = trigger;
        }
        if (features & kQuantiser)
            bus[Osc::kQuantiser1] = __builtin_floorf(bus[r.quantiserSource] * r.steps + 0.5f) * r.stepsRecip;
        if (multiple) {
            const float v = heldB + (*single0 + *single1) * heldA;
            const float lo = v < 10.0f ? v : 10.0f;
            *singleOut = lo > -10.0f ? lo : -10.0f;
        }
        if (!(features & kWhiteOnBus)) {
            bus[2] = pink[15];
            bus[3] = white[15];
        }
        V->shPreviousTrigger = shPrevious;
        afterChunk(c);
    }
}

// The sequencer lights of four steps for each four bits of their mask
// (bit j lights step j: 1.0f, else 0.0f).
static constexpr float kLightsOfNibble[16][4] = {
    {0, 0, 0, 0}, {1, 0, 0, 0}, {0, 1, 0, 0}, {1, 1, 0, 0}, {0, 0, 1, 0}, {1, 0, 1, 0}, {0, 1, 1, 0}, {1, 1, 1, 0},
    {0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}, {0, 0, 1, 1}, {1, 0, 1, 1}, {0, 1, 1, 1}, {1, 1, 1, 1}};
static_assert([] {
    for (uint32_t n = 0; n < 16; ++n)
        for (uint32_t j = 0; j < 4; ++j)
            if (kLightsOfNibble[n][j] != float((n >> j) & 1u)) return false;
    return true;
}());

// The end of the call.
void end() {
    const F4 accumulator = plan.accumulator, pmIn = plan.pmIn;
    const F4 lastCutoff = plan.lastCutoff, lastG = plan.lastCoefficient;
    const F4 phaseOffset = plan.phaseOffset;
    // 14. The kernel decimated the outputs to the host rate; an idle voice
    // renders no audio.
    if (idle)
        for (int32_t ch = 0; ch < 2; ++ch)
            std::memset(OX_ModuleKit::audioChunk(g, outChannel + ch, k0), 0, sizeof(float) * 16 * size_t(n));

    // 15. Control outputs.
    writeControlOutputs(V, P, g, k0, n, fresh);

    // 16. End of the call.
    store(V->accumulator, accumulator);
    store(V->pmInput, pmIn);
    for (int32_t ch = 0; ch < 4; ++ch) V->lag[ch] = OX_FastMath::clearAbnormal(V->lag[ch]);
    for (int32_t ch = 0; ch < 2; ++ch) {
        V->dcIn[ch] = OX_FastMath::clearAbnormal(V->dcIn[ch]);
        V->dcOut[ch] = OX_FastMath::clearAbnormal(V->dcOut[ch]);
    }
    V->lastCutoff = lastCutoff[0];
    V->lastCoefficient = lastG[0];
    if (module) {
        const F4 caught = OX_Vec4::fraction(accumulator + phaseOffset);
        for (int32_t o = 0; o < 4; ++o) module->storeCatchPhase(o, caught[o]);
        Velorin_Osc::recordCapture(pitchNote0, lastCutoff[0], lastG[0]);
        if (g->currentVoice == voiceIndex) {
            Velorin_Osc::SequencerValues& sv = module->sequencer();
            std::atomic_ref<int64_t> stamp(sv.displayStamp);
            const int64_t shownAt = g->chunkCounter + k0;
            // The meters four steps at a time (each lane the scalar
            // operations), the lights from a mask of the rows' steps.
            static_assert(Velorin_Osc::kSteps == 16);
            uint32_t lit = 0;
            for (int32_t i = 0; i < seq.rowCount; ++i) {
                const int32_t step = V->rowStep[seq.rows[i]];
                if (uint32_t(step) < 16u) lit |= 1u << step;
            }
            Velorin_OscVoice::DisplayShown& shown = V->displayShown;
            const Velorin_OscVoice::DisplayShown now{shownAt,
                                                     V->restCall != 0 ? 1 : 0,
                                                     seq.a,
                                                     seq.b,
                                                     std::bit_cast<uint32_t>(seq.w),
                                                     lit,
                                                     V->restChanges};
            const bool same = now.kept && shown.kept && shown.stamp == stamp.load(std::memory_order_relaxed) &&
                              shown.a == now.a && shown.b == now.b && shown.weightBits == now.weightBits &&
                              shown.lit == now.lit && shown.changes == now.changes;
            stamp.store(shownAt, std::memory_order_relaxed);
            shown = now;
            if (!same) {
                const F4 w = splat(seq.w);
                for (int32_t l = 0; l < Velorin_Osc::kSteps; l += 4) {
                    const F4 A = load(sv.stepValues + 16 * seq.a + l), B = load(sv.stepValues + 16 * seq.b + l);
                    const F4 meters = (A + (B - A) * w) * 0.01f;
                    const float* const lights = kLightsOfNibble[(lit >> l) & 15u];
                    for (int32_t j = 0; j < 4; ++j) {
                        std::atomic_ref<float>(sv.stepMeters[l + j]).store(meters[j], std::memory_order_relaxed);
                        std::atomic_ref<float>(sv.stepLights[l + j]).store(lights[j], std::memory_order_relaxed);
                    }
                }
                std::atomic_ref<float>(sv.snapshotMeter).store(float(seq.a) + seq.w, std::memory_order_relaxed);
            }
        }
    }
    V->startFresh = 0;
}
};

// The kernel build the procedures run, chosen once at start (x86-64-v3
// where the processor has it) and changed only by selectKernelPath.
struct KernelBuild {
    Velorin_OscKernel::ChunkFunction chunk;
    Velorin_OscKernel::GroupFunction group;
    Velorin_OscKernel::PhasesOnlyFunction phasesOnly;
};
constexpr KernelBuild kBaselineBuild{&Velorin_OscKernel::runChunkBaseline, &Velorin_OscKernel::runGroupBaseline,
                                     &Velorin_OscKernel::runPhasesOnlyBaseline};
constexpr KernelBuild kV3Build{&Velorin_OscKernel::runChunkV3, &Velorin_OscKernel::runGroupV3,
                               &Velorin_OscKernel::runPhasesOnlyV3};
std::atomic<const KernelBuild*> gBuild{Velorin_OscKernel::processorHasV3() ? &kV3Build : &kBaselineBuild};
// Set only by the tests (setAloneRunsOwnStep).
std::atomic<bool> gAloneRunsOwnStep{false};

template <bool kCalibrated>
void render(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* g);

// A note that starts with an oscillator in "catch" mode takes the phase at
// which the voice rendered before it ended its call.
bool catchesPhase(const OX_ModuleEntry* entry) {
    const auto* V = static_cast<const Velorin_OscVoice*>(entry->staticRecord);
    const auto* P = static_cast<const Velorin_OscParams*>(entry->parameters);
    if (!V || !P || !V->startFresh || (entry->state & OX_ModuleEntry::kIdleVoice)) return false;
    for (int32_t o = 0; o < 4; ++o)
        if (P->phaseReset[o] == 2) return true;
    return false;
}

// Up to kMaxGroup voices at once: their calls set up one after the other,
// then chunk by chunk the groupable ones (one oversampling, the same filters
// heard) run one group kernel and the others their own, and the calls end in
// voice order.
template <bool kCalibrated>
void renderGroup(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* const* entries, OX_Globals* const* globals,
                 int32_t count) {
    using Velorin_OscKernel::kMaxGroup;
    // A voice of the group that catches the phase of the one before it
    // would set up before that one's call has ended: the group renders one
    // voice after the other (once per such note).
    for (int32_t i = 1; i < count; ++i)
        if (entries[i] && catchesPhase(entries[i])) {
            for (int32_t k = 0; k < count; ++k) render<kCalibrated>(firstChunk, chunkCount, entries[k], globals[k]);
            return;
        }
    const KernelBuild* build = gBuild.load(std::memory_order_relaxed);
    for (int32_t base = 0; base < count; base += kMaxGroup) {
        const int32_t m = std::min(kMaxGroup, count - base);
        // Only the m calls in use are constructed (a call is a few KB).
        alignas(VoiceCall<kCalibrated>) unsigned char callStorage[kMaxGroup][sizeof(VoiceCall<kCalibrated>)];
        VoiceCall<kCalibrated>* const calls = reinterpret_cast<VoiceCall<kCalibrated>*>(callStorage);
        for (int32_t i = 0; i < m; ++i) ::new (static_cast<void*>(callStorage[i])) VoiceCall<kCalibrated>;
        bool live[kMaxGroup] = {};
        Velorin_OscKernel::Plan* grouped[kMaxGroup];
        int32_t groupCount = 0, chunks = 0;
        Velorin_OscVoice* noisy[kMaxGroup];
        int32_t noisyCount = 0;
        bool inGroup[kMaxGroup] = {};
        for (int32_t i = 0; i < m; ++i) {
            live[i] = calls[i].begin(firstChunk, chunkCount, entries[base + i], globals[base + i]);
            if (!live[i]) continue;
            noisy[noisyCount++] = calls[i].V;
            chunks = calls[i].n;
            const Velorin_OscKernel::Plan& plan = calls[i].plan;
            if (Velorin_OscKernel::groupable(plan) &&
                (groupCount == 0 || Velorin_OscKernel::groupsWith(*grouped[0], plan))) {
                grouped[groupCount++] = &calls[i].plan;
                inGroup[i] = true;
            }
        }
        makeNoise(noisy, noisyCount, 16 * chunks, build == &kV3Build);
        // Per chunk: every call's set-up, the group's chunk, the other
        // voices' own chunks, every call's end of chunk. The group runs the
        // chunk loop itself (it sets up once per call) and calls back here
        // around each chunk.
        struct Chunks {
            VoiceCall<kCalibrated>* calls;
            const bool* live;
            bool inGroup[kMaxGroup];
            int32_t m;
            const KernelBuild* build;
        } context{calls, live, {}, m, build};
        std::memcpy(context.inGroup, inGroup, sizeof inGroup);
        const auto before = [](void* at, int32_t c) {
            const Chunks& x = *static_cast<const Chunks*>(at);
            for (int32_t i = 0; i < x.m; ++i)
                if (x.live[i]) x.calls[i].beforeChunk(c);
        };
        const auto after = [](void* at, int32_t c) {
            const Chunks& x = *static_cast<const Chunks*>(at);
            for (int32_t i = 0; i < x.m; ++i)
                if (x.live[i] && !x.inGroup[i]) x.build->chunk(x.calls[i].plan, c);
            for (int32_t i = 0; i < x.m; ++i)
                if (x.live[i]) x.calls[i].afterChunk(c);
        };
        if (groupCount) {
            const Velorin_OscKernel::ChunkHooks hooks{before, after, &context};
            build->group(grouped, groupCount, chunks, hooks);
        } else {
            for (int32_t c = 0; c < chunks; ++c) {
                before(&context, c);
                after(&context, c);
            }
        }
        for (int32_t i = 0; i < m; ++i)
            if (live[i]) calls[i].end();
        for (int32_t i = 0; i < m; ++i) calls[i].~VoiceCall();
    }
}

template <bool kCalibrated>
void render(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* g) {
    VoiceCall<kCalibrated> call;
    if (!call.begin(firstChunk, chunkCount, entry, g)) return;
    const KernelBuild* build = gBuild.load(std::memory_order_relaxed);
    // (Nothing reads a chunk's noise before its chunk: the chain's steps
    // and the kernel's last step of each read their own chunk's.)
    call.noiseByChunk = call.plan.phasesOnly && call.V->pinkCounter % 16 == 0;
    call.noiseInSteps =
        call.noiseByChunk && call.idleChain && call.plan.phasesStepped && gNoiseSse41 && call.plan.lagCount <= 1;
    if (!call.noiseByChunk) makeNoise(&call.V, 1, 16 * call.n, build == &kV3Build);
    const bool groupable =
        Velorin_OscKernel::groupable(call.plan) && !gAloneRunsOwnStep.load(std::memory_order_relaxed);
    Velorin_OscKernel::Plan* const plan = &call.plan;
    const Velorin_OscKernel::ChunkHooks hooks{
        [](void* at, int32_t c) { static_cast<VoiceCall<kCalibrated>*>(at)->beforeChunk(c); },
        [](void* at, int32_t c) { static_cast<VoiceCall<kCalibrated>*>(at)->afterChunk(c); }, &call};
    if (groupable) {
        build->group(&plan, 1, call.n, hooks);
    } else if (call.plan.phasesOnly) {
        // (An idle voice: its steps' state is set up once for the call; a
        // chain that moves the phases leaves each chunk one step, run here.)
        // (Only a resting call's kept plan moves its phases in the chain, and
        // only the calibrated procedure keeps one.)
        bool chained = false;
        if constexpr (kCalibrated) {
            chained = call.noiseInSteps && Velorin_OscKernel::phaseStepsRun(call.plan);
            if (chained) call.runChainedChunks();
        }
        if (!chained) build->phasesOnly(call.plan, call.n, hooks);
    } else {
        for (int32_t c = 0; c < call.n; ++c) {
            call.beforeChunk(c);
            build->chunk(call.plan, c);
            call.afterChunk(c);
        }
    }
    call.end();
}

}  // namespace

float Velorin_OscVoice::nextWhite(uint32_t& seed) { return whiteStep(seed); }

const float* Velorin_OscVoice::cosineTable() { return gCosine.v; }

namespace {
std::atomic<OX_ProcessFunction> gForwardCalibrated{nullptr}, gForwardUncalibrated{nullptr};
}  // namespace

OX_AudioObject::RestKind Velorin_Osc::restKind(OX_ModuleEntry* entry, OX_Globals* g) {
    // The idle call of VoiceCall::begin: silence, the block-rate values and
    // the control outputs, which hold once they reached their targets.
    if (!(entry->state & OX_ModuleEntry::kIdleVoice) || !OX_ModuleKit::usableSampleRate(g->sampleRate)) return kAwake;
    if (gForwardCalibrated.load(std::memory_order_relaxed) || gForwardUncalibrated.load(std::memory_order_relaxed))
        return kAwake;
    auto* V = static_cast<Velorin_OscVoice*>(entry->staticRecord);
    const auto* P = static_cast<const Velorin_OscParams*>(entry->parameters);
    if (!V || !P) return kAwake;
    // A rest starts with the sequencer shown anew.
    V->displayShown.kept = 0;
    // Control outputs that follow a moving signal, or still glide to their
    // targets, run on through a rest.
    if (!staticSignal(P->cvSource[0]) || !staticSignal(P->cvSource[1])) return kMoving;
    for (int32_t i = 0; i < 2; ++i)
        if (V->cvPrevious[i] != V->bus[busIndex(P->cvSource[i])]) return kMoving;
    return kStill;
}

void Velorin_Osc::rest(int32_t firstChunk, int32_t chunkCount, OX_ModuleEntry* entry, OX_Globals* globals) {
    auto* V = static_cast<Velorin_OscVoice*>(entry->staticRecord);
    if (!V || !engine) return entry->processFunction(&firstChunk, &chunkCount, entry, globals);
    V->restCall = 1;
    V->restChanges = engine->getRestChanges();
    entry->processFunction(&firstChunk, &chunkCount, entry, globals);
    V->restCall = 0;
}

void Velorin_OscVoice::renderCalibrated(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry,
                                        OX_Globals* globals) {
    if (const OX_ProcessFunction f = gForwardCalibrated.load(std::memory_order_relaxed))
        return f(firstChunk, chunkCount, entry, globals);
    render<true>(firstChunk, chunkCount, entry, globals);
}

void Velorin_OscVoice::renderUncalibrated(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry,
                                          OX_Globals* globals) {
    if (const OX_ProcessFunction f = gForwardUncalibrated.load(std::memory_order_relaxed))
        return f(firstChunk, chunkCount, entry, globals);
    render<false>(firstChunk, chunkCount, entry, globals);
}

void Velorin_OscVoice::renderGroupCalibrated(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* const* entries,
                                             OX_Globals* const* globals, int32_t count) {
    if (!entries || !globals) return;
    if (const OX_ProcessFunction f = gForwardCalibrated.load(std::memory_order_relaxed)) {
        for (int32_t i = 0; i < count; ++i) f(firstChunk, chunkCount, entries[i], globals[i]);
        return;
    }
    renderGroup<true>(firstChunk, chunkCount, entries, globals, count);
}

void Velorin_OscVoice::renderGroupUncalibrated(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* const* entries,
                                               OX_Globals* const* globals, int32_t count) {
    if (!entries || !globals) return;
    if (const OX_ProcessFunction f = gForwardUncalibrated.load(std::memory_order_relaxed)) {
        for (int32_t i = 0; i < count; ++i) f(firstChunk, chunkCount, entries[i], globals[i]);
        return;
    }
    renderGroup<false>(firstChunk, chunkCount, entries, globals, count);
}

bool Velorin_OscVoice::selectKernelPath(KernelPath path) {
    using namespace Velorin_OscKernel;
    const bool v3 = processorHasV3();
    switch (path) {
        case KernelPath::baseline: gBuild.store(&kBaselineBuild, std::memory_order_relaxed); return true;
        case KernelPath::x86_64_v3:
            if (!v3) return false;
            gBuild.store(&kV3Build, std::memory_order_relaxed);
            return true;
        case KernelPath::automatic:
            gBuild.store(v3 ? &kV3Build : &kBaselineBuild, std::memory_order_relaxed);
            return true;
    }
    return false;
}

Velorin_OscVoice::KernelPath Velorin_OscVoice::kernelPath() {
    return gBuild.load(std::memory_order_relaxed) == &kV3Build ? KernelPath::x86_64_v3 : KernelPath::baseline;
}

std::vector<Velorin_OscVoice::KernelPath> Velorin_OscVoice::availableKernelPaths() {
    std::vector<KernelPath> paths{KernelPath::baseline};
    if (Velorin_OscKernel::processorHasV3()) paths.push_back(KernelPath::x86_64_v3);
    return paths;
}

void Velorin_OscVoice::setAloneRunsOwnStep(bool own) { gAloneRunsOwnStep.store(own, std::memory_order_relaxed); }

void Velorin_OscVoice::setIdleStepsInKernel(bool kernel) {
    gIdleStepsInKernel.store(kernel, std::memory_order_relaxed);
}

void Velorin_OscVoice::forwardTo(OX_ProcessFunction calibrated, OX_ProcessFunction uncalibrated) {
    gForwardCalibrated.store(calibrated, std::memory_order_relaxed);
    gForwardUncalibrated.store(uncalibrated, std::memory_order_relaxed);
}
