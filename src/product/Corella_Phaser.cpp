#include "product/Corella_Phaser.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "OrvexFrame/dsp/OX_CpuFeatures.h"
#include "OrvexFrame/dsp/OX_FastMath.h"
#include "OrvexFrame/dsp/OX_TanhLanes.h"
#include "OrvexFrame/dsp/OX_Vec4.h"
#include "OrvexFrame/engine/OX_Globals.h"
#include "ObjectLibrary/OX_ModuleKit.h"

using OX_FastMath::clearAbnormal;
using OX_FastMath::fastExp2;

namespace {

constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr float kSilence = 1e-7f;

using namespace OX_ModuleKit;
constexpr ParameterTable<Corella_Phaser::kParameterCount> kParameters = [] {
    ParameterTable<Corella_Phaser::kParameterCount> t{};
    t[Corella_Phaser::kType] = intParameter("Type", "Type", 0, 1, 0, kProcessMode);
    t[Corella_Phaser::kRate] = floatParameter("Rate", "Rate", 0.0f, 100.0f, 50.0f);
    t[Corella_Phaser::kFeedback] = floatParameter("FB", "Feedback", 0.0f, 100.0f, 0.0f);
    t[Corella_Phaser::kStereo] = floatParameter("Stereo", "Stereo", -50.0f, 50.0f, 0.0f);
    t[Corella_Phaser::kSync] = intParameter("Sync", "Sync", 0, 1, 0, kSwitch);
    t[Corella_Phaser::kPhase] = floatParameter("Phase", "Phase", 0.0f, 100.0f, 0.0f);
    t[Corella_Phaser::kWet] = floatParameter("Wet", "Wet", 0.0f, 100.0f, 100.0f);
    t[Corella_Phaser::kDepth] = floatParameter("Depth", "Depth", 0.0f, 100.0f, 100.0f).withAutomationOrder(3620);
    t[Corella_Phaser::kCenter] = floatParameter("Center", "Center", 0.0f, 100.0f, 50.0f).withAutomationOrder(3620);
    return t;
}();
static_assert(isCompleteTable(kParameters));

const OX_String32 kTypeNames[] = {"Stoned", "Flanged"};

float fraction(float x) {
    const float f = x - std::floor(x);
    return (f >= 0.0f && f < 1.0f) ? f : 0.0f;  // NaN, or a rounding up to 1
}

float triangle(float p) { return 2.0f * p < 1.0f ? 2.0f * p : 2.0f - 2.0f * p; }

float clampUnit(float v, float lo, float hi) {
    if (!(v >= lo)) return lo;
    return v > hi ? hi : v;
}

// The stage's saturating curve; rises to about 0.836 at 1.2471, where its
// slope reaches 0.
template <typename T>
T stageCurve(T t) {
    return t * (1.0f + t * (-0.24f + t * (0.18f - 0.16f * t)));
}

// Both channels' samples of a frame in lanes 0 and 1, lanes 2 and 3 zero,
// in one 8-byte load (a vector filled through memory first stalls the load
// that follows).
OX_VEC4_INLINE OX_Vec4::F4 loadPair(const float* p) {
#if defined(__SSE2__)
    double both;
    std::memcpy(&both, p, sizeof both);
    return reinterpret_cast<OX_Vec4::F4>(_mm_set_sd(both));
#else
    return OX_Vec4::F4{p[0], p[1], 0.0f, 0.0f};
#endif
}

// What both types do around their own processing.
struct Call {
    Corella_Phaser::Record* rec;
    const Corella_Phaser::Parameters* p;
    OX_Globals* globals;
    OX_ModuleEntry* entry;
    int32_t firstChunk, chunks, samples, frames;
    float *inL, *inR, *outL, *outR;
    float sr;
    float f;  // LFO frequency, Hz
    float wetTarget;
    bool resetting;
    bool downsampled;  // the call's frames are already down at the output
};

// Steps common to both types before their own work: bypass, wet target,
// reset, LFO frequency. False when the call is already done. The up-sampling
// into the work buffer is the types' own (upsample below, or the phaser's
// frame loop as it goes).
bool beginCall(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* globals, Call& c,
               bool needsLines) {
    if (!firstChunk || !chunkCount || !entry || !globals) return false;
    c.firstChunk = *firstChunk;
    c.chunks = *chunkCount;
    if (!OX_ModuleKit::validChunkRange(c.firstChunk, c.chunks) || c.chunks == 0) return false;
    c.rec = static_cast<Corella_Phaser::Record*>(entry->staticRecord);
    c.p = static_cast<const Corella_Phaser::Parameters*>(entry->parameters);
    c.globals = globals;
    c.entry = entry;
    if (!c.rec || !c.p || (needsLines && (!c.rec->line[0] || !c.rec->line[1])) ||
        !OX_ModuleKit::usableSampleRate(globals->sampleRate)) {
        OX_ModuleKit::passThrough(globals, entry, c.firstChunk, c.chunks);
        return false;
    }
    Corella_Phaser::Record& rec = *c.rec;
    c.samples = OX_ModuleKit::kChunkSamples * c.chunks;
    c.frames = 4 * c.samples;
    c.inL = OX_ModuleKit::audioChunk(globals, entry->inputChannel, c.firstChunk);
    c.inR = c.inL + OX_ModuleKit::kSpanSamples;
    c.outL = OX_ModuleKit::audioChunk(globals, entry->outputChannel, c.firstChunk);
    c.outR = c.outL + OX_ModuleKit::kSpanSamples;
    OX_ModuleKit::screenNonFinite(c.inL, c.samples);
    OX_ModuleKit::screenNonFinite(c.inR, c.samples);

    // A reset puts the module where a new one starts: not resting on
    // silence, the sweep from its start (with "Sync", from the song position
    // below).
    c.resetting = std::atomic_ref<int32_t>(rec.resetFlag).exchange(0, std::memory_order_acq_rel) != 0;
    if (c.resetting) {
        rec.silentCalls = 0;
        rec.lfoPhase = 0.0f;
    }

    // Silence bypass. The absolute sum: a signed sum lets zero-mean input
    // through unprocessed and cuts the tails of a module that just fell quiet.
    const bool wasSilent = rec.silentCalls >= Corella_Phaser::kSilentCalls;
    if (wasSilent && OX_ModuleKit::absoluteSum(c.inL, c.inR, c.samples) < kSilence) {
        OX_ModuleKit::passThrough(globals, entry, c.firstChunk, c.chunks);
        return false;
    }

    c.wetTarget = clampUnit(c.p->wet * 0.01f, -1.0f, 1.0f);
    if (c.resetting) {
        rec.wet = c.wetTarget;
        std::memset(rec.up, 0, sizeof rec.up);
        std::memset(rec.down, 0, sizeof rec.down);
    }

    c.sr = globals->sampleRate;
    if (c.p->sync != 0) {
        double tempo = globals->tempo;
        if (!(tempo >= 1.0)) tempo = 1.0;
        const float q = c.p->rate >= 0.125f ? c.p->rate : 0.125f;
        c.f = float(tempo / (60.0 * double(q)));
        if (c.resetting || wasSilent) rec.lfoPhase = fraction(float(globals->currentQuarter / double(q)));
    } else {
        c.f = Corella_Phaser::freeRate(c.p->rate);
    }
    c.downsampled = false;
    return true;
}

void upsample(Call& c) {
    OX_Polyphase::upsample4x(c.rec->work, c.inL, c.inR, c.samples, c.rec->up[0], c.rec->up[1]);
}

void endCall(Call& c) {
    Corella_Phaser::Record& rec = *c.rec;
    rec.wet = c.wetTarget;
    if (!c.downsampled) OX_Polyphase::downsample4x(c.outL, c.outR, rec.work, c.samples, rec.down[0], rec.down[1]);
    if (OX_ModuleKit::absoluteSum(c.outL, c.outR, c.samples) < kSilence) {
        if (rec.silentCalls < (1 << 30)) ++rec.silentCalls;
    } else {
        rec.silentCalls = 0;
    }
}

void advancePhase(Corella_Phaser::Record& rec, float amount) {
    float phase = rec.lfoPhase + amount;
    if (phase > 1.0f) phase -= 1.0f;
    rec.lfoPhase = fraction(phase);
}

// Taps stay inside the line whatever the (unclamped, modulated) parameters.
float clampTap(float t) { return clampUnit(t, 0.0f, Corella_Phaser::kMaxTap); }

}  // namespace

static_assert(sizeof(Corella_Phaser::Record) <= Corella_Phaser::kRecordBytes, "the phaser record fits 3968 bytes");
static_assert(sizeof(Corella_Phaser::Parameters) == 36, "nine parameter values");

Corella_Phaser::Corella_Phaser(OX_EngineServices* owner, const char* text) : OX_AudioObject(owner, text) {
    setLayout(perChannelInstances, kParameterCount, 2, 0, 0);
}

int32_t Corella_Phaser::getStaticStateSize() { return kRecordBytes; }

int32_t Corella_Phaser::getInstanceStateSize() { return sizeof(Parameters); }

const ParamInfo* Corella_Phaser::getParameterInfo(int32_t index) {
    if (index < 0 || index >= kParameterCount) return nullptr;
    return &kParameters[size_t(index)];
}

int32_t Corella_Phaser::getValueNames(int32_t index, const OX_String32** names) {
    if (names) *names = index == kType ? kTypeNames : nullptr;
    return index == kType ? 2 : 0;
}

void* Corella_Phaser::getParameterPointer(int32_t index) {
    return OX_ModuleKit::parameterAddress(instanceState, index, kParameterCount);
}

void Corella_Phaser::initState(OX_Globals*) {
    void* memory = allocateSharedMemory(kDelayMemoryBytes);
    if (!memory) OX_STD::print("ERROR: Corella_Phaser could not get its delay memory");
    if (auto* record = static_cast<Record*>(getStaticState())) record->delayMemory = memory;
}

void Corella_Phaser::stateReady() {
    const int32_t records = OX_ModuleKit::recordCount(this);
    if (!descriptorsMade && records > 0) {
        auto* first = static_cast<Record*>(OX_ModuleKit::recordAt(this, 0));
        if (first->delayMemory) {
            auto* memory = static_cast<float*>(first->delayMemory);
            for (int32_t c = 0; c < 2; ++c) {
                descriptors[c] = LineDescriptor{memory + c * kLineSize, kLineMask, kLineSize, kLineMask, 0};
                std::memset(descriptors[c].memory, 0, sizeof(float) * kLineSize);
            }
            descriptorsMade = true;
        }
    }
    for (int32_t r = 0; r < records; ++r) {
        auto* record = static_cast<Record*>(OX_ModuleKit::recordAt(this, r));
        if (descriptorsMade) {
            record->line[0] = &descriptors[0];
            record->line[1] = &descriptors[1];
        }
        std::atomic_ref<int32_t>(record->resetFlag).store(1, std::memory_order_release);
    }
}

OX_AudioObject::RestKind Corella_Phaser::restKind(OX_ModuleEntry* entry, OX_Globals* globals) {
    const auto* rec = static_cast<const Record*>(entry->staticRecord);
    if (!rec || !entry->parameters || !OX_ModuleKit::usableSampleRate(globals->sampleRate)) return kAwake;
    if (entry->processFunction == &processFlanger && (!rec->line[0] || !rec->line[1])) return kAwake;
    return rec->silentCalls >= kSilentCalls ? kStill : kAwake;
}

OX_ProcessFunction Corella_Phaser::getProcessFunction(OX_Globals*) {
    const auto* p = static_cast<const Parameters*>(getInstanceState());
    return (p && p->type == kFlanged) ? &processFlanger : &processPhaser;
}

bool Corella_Phaser::clampsModulation() { return false; }

std::vector<std::string> Corella_Phaser::getParameterNameList() {
    return {"Type", "Sync", "Rate", "Depth", "FB", "Stereo", "Phase", "Center", "Wet"};
}

std::map<std::string, std::string> Corella_Phaser::getParameterNameMap() { return {{"FB", "Feedback"}}; }

float Corella_Phaser::freeRate(float rate) {
    const float r = rate * 0.01f;
    return fastExp2((-1.1185706f * r + 8.407278f) * r) * 0.033333335f - 0.21192744f * r;
}

float Corella_Phaser::stageCoefficient(float note, float sampleRate) {
    const float clamped = note < 155.0f ? note : 155.0f;
    const float hz = 110.0f * std::exp2((clamped - 69.0f) / 12.0f);
    return 1.0f - std::exp(-kTwoPi * hz * 0.25f / sampleRate);
}

namespace {

// Both channels' values in lanes 0-1 and again in 2-3. Where lanes 2-3
// carry along values no one reads, zeros there made the compiler clear them
// with a register move (vmovq from a high register, which the assembler
// encodes in a form the valgrind tools of Debian 12 cannot decode: every
// callgrind run of a patch with the phaser stopped there).
OX_VEC4_INLINE OX_Vec4::F4 twice(float left, float right) { return OX_Vec4::F4{left, right, left, right}; }

// The phaser's work after beginCall, inlined into the two builds below.
// Wide: the build for AVX, whose integer minimum (SSE4.1) takes a cycle
// where minps takes two.
template <bool Wide>
OX_VEC4_INLINE void phaserSteps(Call& c) {
    using Record = Corella_Phaser::Record;
    using Parameters = Corella_Phaser::Parameters;
    using DcBlocker = Corella_Phaser::DcBlocker;
    using AllPassStage = Corella_Phaser::AllPassStage;
    Record& rec = *c.rec;
    const Parameters& p = *c.p;
    if (c.resetting) {
        for (DcBlocker& d : rec.dc) d.previousInput = d.previousOutput = 0.0f;
        for (AllPassStage& s : rec.stage) s.previousInput = s.state = 0.0f;
        rec.feedback[0] = rec.feedback[1] = 0.0f;
    }

    const float fb = clampUnit(p.feedback * 0.01f, -1.0f, 1.0f);
    const float S = p.stereo * 0.01f;
    const float P = p.phase * 0.01f;
    const float depth = p.depth * 0.01f;
    const float centre = p.center / 50.0f - 1.0f;
    const float a = 50.0f + 20.0f * std::fmin(1.0f, 0.2f * c.f);
    const float low = a - 12.0f * fb + 30.0f * centre;
    const float high = 115.0f + 15.0f * fb + 30.0f * centre;
    const float mid = (low + high) * 0.5f;
    const float L = mid + (low - mid) * depth;
    const float H = mid + (high - mid) * depth;
    const float g = 0.9f * fb;

    const float K = 8.0f * c.sr;
    const float w = 86.393814f;
    const float b0 = K / (K + w);
    const float pole = (K - w) / (K + w);
    for (DcBlocker& d : rec.dc) {
        d.b0 = b0;
        d.pole = pole;
    }

    // The two channels run side by side in lanes 0 and 1 of one vector
    // (lanes 2 and 3 carry copies along, with k = 0 there, and no one reads
    // them): each lane does the operations the
    // channel did alone, in the same order, so the output is the same bits
    // at half the instructions. The four stages are written out, so that
    // their states stay in registers through the block. A stage subtracts
    // k * sign(v) * curve(|v|); with k >= 0 and the curve finite that is
    // k * curve with v's sign bit for v of either sign and +0 for v = 0 or
    // NaN. The sign and the mask go on k, before the product: a product's
    // sign is its factors' signs exchanged and its magnitude theirs alone,
    // so (k with v's sign) * curve is k * curve with v's sign bit, and a
    // masked k of +0 gives +0 (the curve of |v| is +0 or positive, also
    // for the limit a NaN takes). That takes the exchange and the mask off
    // the chain from one stage to the next, which sets the loop's time:
    // each frame's four stages wait on the last frame's output.
    using OX_Vec4::F4;
    using I4 = int32_t __attribute__((vector_size(16)));
    const F4 zero{}, limit = OX_Vec4::splat(1.2471f);
    const I4 signBit = reinterpret_cast<I4>(OX_Vec4::splat(-0.0f));
    const F4 dcPole{rec.dc[0].pole, rec.dc[1].pole, rec.dc[0].pole, rec.dc[1].pole};
    const F4 dcB0{rec.dc[0].b0, rec.dc[1].b0, rec.dc[0].b0, rec.dc[1].b0};
    F4 previousInput = twice(rec.dc[0].previousInput, rec.dc[1].previousInput);
    F4 previousOutput = twice(rec.dc[0].previousOutput, rec.dc[1].previousOutput);
    F4 feedback = twice(rec.feedback[0], rec.feedback[1]);
    auto lanes = [&rec](int32_t s, float Corella_Phaser::AllPassStage::*field) {
        return twice(rec.stage[2 * s].*field, rec.stage[2 * s + 1].*field);
    };
    using Stage = Corella_Phaser::AllPassStage;
    F4 input0 = lanes(0, &Stage::previousInput), state0 = lanes(0, &Stage::state);
    F4 input1 = lanes(1, &Stage::previousInput), state1 = lanes(1, &Stage::state);
    F4 input2 = lanes(2, &Stage::previousInput), state2 = lanes(2, &Stage::state);
    F4 input3 = lanes(3, &Stage::previousInput), state3 = lanes(3, &Stage::state);
    const F4 gain = OX_Vec4::splat(g);

    // The sweep's stage coefficients of the whole call first (one pair per
    // 16 frames, as the loop takes them): with the library calls out of the
    // loop, the stages' states stay in registers through it.
    constexpr int32_t kMostSteps = OX_ModuleKit::kSpanSamples * 4 / 16;
    static_assert(sizeof rec.work / sizeof(float) / 2 == OX_ModuleKit::kSpanSamples * 4, "a call's frames fit the work buffer");
    F4 sweep[kMostSteps];
    const int32_t steps = (c.frames + 15) / 16;
    for (int32_t s = 0; s < steps && s < kMostSteps; ++s) {
        advancePhase(rec, 4.0f * c.f / c.sr);
        const float phases[2] = {fraction(rec.lfoPhase - S + P), fraction(rec.lfoPhase + S + P)};
        F4 pair = zero;
        const auto coefficientAt = [&](float phase) {
            return Corella_Phaser::stageCoefficient(triangle(phase) * (H - L) + L, c.sr);
        };
        pair[0] = coefficientAt(phases[0]);
        // Without a stereo offset the channels sweep through the same
        // phases: the right takes the left's coefficient.
        pair[1] = std::bit_cast<uint32_t>(phases[1]) == std::bit_cast<uint32_t>(phases[0]) ? pair[0]
                                                                                            : coefficientAt(phases[1]);
        sweep[s] = pair;
    }

    const float wetStep = (c.wetTarget - rec.wet) / float(c.frames);
    float wet = rec.wet;
    float* work = rec.work;
    auto stage = [&](F4& stageInput, F4& stageState, F4 u, F4 k) __attribute__((always_inline)) {
        const F4 v = stageInput + u + stageState;
        const F4 absolute = OX_Vec4::abs(v);
        // min(|v|, limit) as fmin takes it: a NaN gives the limit. With the
        // sign bit clear, a float's order is its bits' order as a signed
        // integer, a NaN's bits above the limit's among them, so the integer
        // minimum of the bits is the same value, a cycle sooner on the chain
        // from stage to stage.
        F4 magnitude;
        if constexpr (Wide) {
            const I4 bits = reinterpret_cast<I4>(absolute), limitBits = reinterpret_cast<I4>(limit);
            magnitude = reinterpret_cast<F4>(bits < limitBits ? bits : limitBits);
        } else {
            magnitude = OX_Vec4::min(absolute, limit);
        }
        // |v| > 0 holds for the v that are neither 0 nor NaN; k takes v's
        // sign bit there.
        const I4 signedK = (absolute > zero) & (reinterpret_cast<I4>(k) ^ (reinterpret_cast<I4>(v) & signBit));
        stageState -= reinterpret_cast<F4>(signedK) * stageCurve(magnitude);
        stageInput = u;
        return stageState + u;
    };
    // The mix of a frame's stage output u and its blocked input y. With the
    // wet mix at its target (the usual call) the glide adds a zero step: the
    // first frame's sum is then every frame's (x + 0 is x for all x but -0,
    // which no x + 0 gives back, and x + -0 is x for all x), so its weights
    // are made once and the loop below is built a second time with them.
    const bool steadyWet = wetStep == 0.0f;
    const float steadyValue = wet + wetStep;
    const F4 steadyM = OX_Vec4::splat(0.5f * steadyValue), steadyDry = 1.0f - steadyM;
    auto mix = [&](int32_t i, F4 u, F4 y, auto steady) __attribute__((always_inline)) {
        F4 out;
        if constexpr (decltype(steady)::value) {
            out = (u * steadyM + y * steadyDry) * 8.0f;
        } else {
            wet += wetStep;
            const F4 m = OX_Vec4::splat(0.5f * wet);
            out = (u * m + y * (1.0f - m)) * 8.0f;
        }
        work[2 * i] = out[0];
        work[2 * i + 1] = out[1];
    };

    // Without feedback a frame's first stage does not wait on the frame
    // before it, only each stage on its own last frame: the stages run as a
    // pipeline, stage s on frame t - s, all four at once in the lanes of two
    // vectors (stages 0 and 1, then 2 and 3; both channels of each), every
    // lane with its stage's operations in their order. The chain from one
    // frame to the next is then one stage, not four. Zero feedback adds
    // gain * feedback = +-0 to y, which leaves y as it is unless y is -0 or
    // the feedback is not finite; the call checks that afterwards against
    // the outputs it kept, and where it does not hold runs the call's
    // frames one by one as below (nothing is stored before the check).
    bool done = false;
    const bool pipelined = g == 0.0f;
    if (pipelined) {
        upsample(c);
        constexpr int32_t kMostFrames = OX_ModuleKit::kSpanSamples * 4;
        const int32_t n = c.frames;
        alignas(16) float blocked[2 * kMostFrames + 2];  // y of each frame, both channels
        alignas(16) float staged[2 * kMostFrames + 2];   // the last stage's output of each frame
        F4 inLow{input0[0], input0[1], input1[0], input1[1]}, inHigh{input2[0], input2[1], input3[0], input3[1]};
        F4 stLow{state0[0], state0[1], state1[0], state1[1]}, stHigh{state2[0], state2[1], state3[0], state3[1]};
        F4 dcInput = previousInput, dcOutput = previousOutput;
        F4 outLow = zero, outHigh = zero, kLow = zero, kHigh = zero;
        auto sweepAt = [&](int32_t frame) {
            const int32_t inside = frame < n - 1 ? frame : n - 1;
            return sweep[(inside > 0 ? inside : 0) >> 4];
        };
        auto frameStep = [&](int32_t t, bool edge) __attribute__((always_inline)) {
            // A stage takes its frame's k when the frame starts a step of 16.
            if ((t & 15) < 4 || edge) {
                const F4 k0 = sweepAt(t), k1 = sweepAt(t - 1), k2 = sweepAt(t - 2), k3 = sweepAt(t - 3);
                kLow = F4{k0[0], k0[1], k1[0], k1[1]};
                kHigh = F4{k2[0], k2[1], k3[0], k3[1]};
            }
            F4 y = zero;
            if (t < n) {
                const F4 x = loadPair(work + 2 * t) * 0.125f;
                y = dcPole * dcOutput + dcB0 * (x - dcInput);
                dcInput = x;
                dcOutput = y;
                blocked[2 * t] = y[0];
                blocked[2 * t + 1] = y[1];
            }
            const F4 uLow = __builtin_shufflevector(y, outLow, 0, 1, 4, 5);
            const F4 uHigh = __builtin_shufflevector(outLow, outHigh, 2, 3, 4, 5);
            if (edge) {
                // Filling or draining: a stage whose frame is outside the
                // call keeps its state.
                const I4 frameLow = I4{t, t, t - 1, t - 1}, frameHigh = I4{t - 2, t - 2, t - 3, t - 3};
                const I4 activeLow = (frameLow >= 0) & (frameLow < n), activeHigh = (frameHigh >= 0) & (frameHigh < n);
                const F4 inLowBefore = inLow, stLowBefore = stLow, inHighBefore = inHigh, stHighBefore = stHigh;
                outLow = stage(inLow, stLow, uLow, kLow);
                outHigh = stage(inHigh, stHigh, uHigh, kHigh);
                inLow = activeLow ? inLow : inLowBefore;
                stLow = activeLow ? stLow : stLowBefore;
                inHigh = activeHigh ? inHigh : inHighBefore;
                stHigh = activeHigh ? stHigh : stHighBefore;
            } else {
                outLow = stage(inLow, stLow, uLow, kLow);
                outHigh = stage(inHigh, stHigh, uHigh, kHigh);
            }
            if (t >= 3) {
                staged[2 * (t - 3)] = outHigh[2];
                staged[2 * (t - 3) + 1] = outHigh[3];
            }
        };
        for (int32_t t = 0; t < 3; ++t) frameStep(t, true);
        for (int32_t t = 3; t < n; ++t) frameStep(t, false);
        for (int32_t t = n; t < n + 3; ++t) frameStep(t, true);

        // Every frame's y + gain * (the frame before's output) is y, bit for bit?
        I4 differs{};
        F4 before = feedback;
        for (int32_t i = 0; i < n; ++i) {
            const F4 y = loadPair(blocked + 2 * i);
            differs |= reinterpret_cast<I4>(y + gain * before) ^ reinterpret_cast<I4>(y);
            before = loadPair(staged + 2 * i);
        }
        if ((differs[0] | differs[1]) == 0) {
            if (steadyWet)
                for (int32_t i = 0; i < n; ++i) mix(i, loadPair(staged + 2 * i), loadPair(blocked + 2 * i), std::true_type{});
            else
                for (int32_t i = 0; i < n; ++i) mix(i, loadPair(staged + 2 * i), loadPair(blocked + 2 * i), std::false_type{});
            previousInput = dcInput;
            previousOutput = dcOutput;
            feedback = before;
            input0 = __builtin_shufflevector(inLow, inLow, 0, 1, 0, 1);
            input1 = __builtin_shufflevector(inLow, inLow, 2, 3, 2, 3);
            input2 = __builtin_shufflevector(inHigh, inHigh, 0, 1, 0, 1);
            input3 = __builtin_shufflevector(inHigh, inHigh, 2, 3, 2, 3);
            state0 = __builtin_shufflevector(stLow, stLow, 0, 1, 0, 1);
            state1 = __builtin_shufflevector(stLow, stLow, 2, 3, 2, 3);
            state2 = __builtin_shufflevector(stHigh, stHigh, 0, 1, 0, 1);
            state3 = __builtin_shufflevector(stHigh, stHigh, 2, 3, 2, 3);
            done = true;
        }
    }

    // Frame by frame, each frame's stages waiting on the frame before (with
    // feedback, the chain from one frame's first stage through its fourth to
    // the next frame's first sets the loop's time). The up- and the
    // down-sampling, whose own chains do not wait on it, go along in the same
    // loop, a base-rate sample at a time: a sample's four frames are put in
    // four samples before the stages read them, and taken out four samples
    // after the mix wrote them (two frames apart from the putting in), so
    // that their work runs in the time the stages' chain leaves, not after
    // it (BM_PhaserFeedback: 11.0 -> 10.3 ms per second of audio; the
    // stages alone take 10.2). Each resampling stage sees its samples in the
    // same order as a call over the whole block: the same bits. A sample's
    // output is written after its input was read, so the two may be one
    // buffer. (After the pipelined attempt, the input is already up.)
    if (!done) {
        constexpr int32_t kAhead = 4;  // samples
        OX_Polyphase::Up4Stream up(rec.up[0], rec.up[1]);
        // Down4Stream's arithmetic on states held in plain locals: kept in
        // the stream's arrays, every state went to memory twice a sample
        // (the arrays and the register spills) in this loop, whose registers
        // the stages take.
        const auto coefficient = [](int32_t k) {
            using OX_Polyphase::kD12;
            return F4{kD12[0][k], kD12[0][k], kD12[1][k], kD12[1][k]};
        };
        const F4 d[6] = {coefficient(0), coefficient(1), coefficient(2),
                         coefficient(3), coefficient(4), coefficient(5)};
        // The states in small arrays read and written only at fixed places
        // (every loop over them unrolled whole), which the compiler keeps
        // in registers as it would fourteen named locals.
        F4 lower[7], upper[7];
#pragma GCC unroll 7
        for (int32_t k = 0; k < 7; ++k) {
            lower[k] = OX_Vec4::load(rec.down[0].m[k]);
            upper[k] = OX_Vec4::load(rec.down[1].m[k]);
        }
        // Sections<6>::run.
        const auto six = [&d](F4 v, F4(&m)[7]) __attribute__((always_inline)) {
            F4 y = v, previous = m[0];
            m[0] = v;
#pragma GCC unroll 6
            for (int32_t k = 0; k < 6; ++k) {
                const F4 mk = m[k + 1];
                y = (y - mk) * d[k] + previous;
                m[k + 1] = y;
                previous = mk;
            }
            return y;
        };
        // Down4Stream::run: the upper stage's runDownPair, the lower's runDown.
        const auto downRun = [&](const float* in) __attribute__((always_inline)) {
            const F4 lastUpper = upper[6];
            const F4 y1 = six(OX_Vec4::load(in), upper);
            const F4 y2 = six(OX_Vec4::load(in + 4), upper);
            const F4 half =
                __builtin_shufflevector(y1, y2, 0, 1, 4, 5) + __builtin_shufflevector(lastUpper, y1, 2, 3, 6, 7);
            const F4 lastLower = lower[6];
            const F4 y = six(half, lower);
            return 0.25f * (y + __builtin_shufflevector(lastLower, lastLower, 2, 3, 2, 3));
        };
        const int32_t samples = c.samples;
        if (!pipelined)
            for (int32_t j = 0; j < kAhead && j < samples; ++j) up.run(c.inL[j], c.inR[j], work + 8 * j);
        auto frameStep = [&](int32_t i, F4 k, auto steady) __attribute__((always_inline)) {
            F4 x = loadPair(work + 2 * i) * 0.125f;
            const F4 y = dcPole * previousOutput + dcB0 * (x - previousInput);
            previousInput = x;
            previousOutput = y;
            F4 u = y + gain * feedback;
            u = stage(input0, state0, u, k);
            u = stage(input1, state1, u, k);
            u = stage(input2, state2, u, k);
            u = stage(input3, state3, u, k);
            feedback = u;
            mix(i, u, y, steady);
        };
        auto samplesOf = [&](auto steady) __attribute__((always_inline)) {
            // A sample's four frames a turn (a call's frames are four per sample).
            for (int32_t j = 0; j < samples; ++j) {
                const int32_t next = j + kAhead, last = j - kAhead;
                if (!pipelined && next < samples) up.run(c.inL[next], c.inR[next], work + 8 * next);
                const F4 k = sweep[j >> 2];
                frameStep(4 * j, k, steady);
                frameStep(4 * j + 1, k, steady);
                if (last >= 0) {
                    const F4 out = downRun(work + 8 * last);
                    c.outL[last] = out[0];
                    c.outR[last] = out[1];
                }
                frameStep(4 * j + 2, k, steady);
                frameStep(4 * j + 3, k, steady);
            }
            for (int32_t last = samples - kAhead > 0 ? samples - kAhead : 0; last < samples; ++last) {
                const F4 out = downRun(work + 8 * last);
                c.outL[last] = out[0];
                c.outR[last] = out[1];
            }
        };
        if (steadyWet)
            samplesOf(std::true_type{});
        else
            samplesOf(std::false_type{});
#pragma GCC unroll 7
        for (int32_t k = 0; k < 7; ++k) {
            OX_Vec4::store(rec.down[0].m[k], lower[k]);
            OX_Vec4::store(rec.down[1].m[k], upper[k]);
        }
        c.downsampled = true;
    }
    const F4 inputs[4] = {input0, input1, input2, input3}, states[4] = {state0, state1, state2, state3};
    for (int32_t ch = 0; ch < 2; ++ch) {
        rec.dc[ch].previousInput = previousInput[ch];
        rec.dc[ch].previousOutput = previousOutput[ch];
        rec.feedback[ch] = feedback[ch];
        for (int32_t s = 0; s < 4; ++s) {
            rec.stage[2 * s + ch].previousInput = inputs[s][ch];
            rec.stage[2 * s + ch].state = states[s][ch];
        }
    }
    endCall(c);
}

// The baseline build, and where the processor has AVX one compiled for it:
// its three-operand instructions need none of the register copies the
// two-operand ones make around the stages (a sixth of the loop). Only AVX
// is enabled, without FMA, so nothing is contracted: the same operations in
// the same order, the same bits.
void phaserStepsBaseline(Call& c) { phaserSteps<false>(c); }
#if defined(__x86_64__)
__attribute__((target("avx"))) void phaserStepsAvx(Call& c) { phaserSteps<true>(c); }
const bool kPhaserHasAvx = OX_CpuFeatures::hasAvx();
std::atomic<bool> gPhaserBaselineOnly{false};
#endif

}  // namespace

bool Corella_Phaser::hasWidePath() {
#if defined(__x86_64__)
    return kPhaserHasAvx;
#else
    return false;
#endif
}

void Corella_Phaser::useBaselineOnly(bool baselineOnly) {
#if defined(__x86_64__)
    gPhaserBaselineOnly.store(baselineOnly, std::memory_order_relaxed);
#else
    (void)baselineOnly;
#endif
}

void Corella_Phaser::processPhaser(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry,
                                   OX_Globals* globals) {
    Call c;
    if (!beginCall(firstChunk, chunkCount, entry, globals, c, false)) return;
#if defined(__x86_64__)
    if (kPhaserHasAvx && !gPhaserBaselineOnly.load(std::memory_order_relaxed)) return phaserStepsAvx(c);
#endif
    phaserStepsBaseline(c);
}

namespace {

// The flanger's work after beginCall, inlined into the two builds below.
OX_VEC4_INLINE void flangerSteps(Call& c) {
    using Record = Corella_Phaser::Record;
    using Parameters = Corella_Phaser::Parameters;
    using LineDescriptor = Corella_Phaser::LineDescriptor;
    constexpr int32_t kLineSize = Corella_Phaser::kLineSize;
    Record& rec = *c.rec;
    const Parameters& p = *c.p;
    LineDescriptor& left = *rec.line[0];
    LineDescriptor& right = *rec.line[1];
    if (c.resetting) {
        std::memset(rec.lowPassState, 0, sizeof rec.lowPassState);
        std::memset(left.memory, 0, sizeof(float) * kLineSize);
        std::memset(right.memory, 0, sizeof(float) * kLineSize);
    }

    const float fb = clampUnit(p.feedback * 0.01f, -0.68f, 1.0f);
    const float S = p.stereo * 0.0025f;
    const float P = p.phase * 0.01f;
    const float depth = p.depth * 0.01f;
    const float centre = p.center / 50.0f - 1.0f;
    const float spm = 4.0f * c.sr / 1000.0f;

    // The feedback low-pass (note 122, Q 0.71), with polynomial sine and cosine.
    const double w = double(kTwoPi) * 110.0 * std::exp2((122.0 - 69.0) / 12.0) / double(c.sr);
    const double x = w * w;
    const double cosW = ((((-2.605e-7 * x + 2.47609e-5) * x - 0.0013888397) * x + 0.0416666418) * x - 0.4999999963) * x + 1.0;
    const double sinW =
        ((((2.7557318844628753e-6 * x - 0.00019841270113829523) * x + 0.008333333767950535) * x - 0.1666666716337204) * x +
         1.0) *
        w;
    const double alpha = sinW / (0.71 + 0.707);
    const double gain = 1.0 / (1.0 + alpha);
    float design[5];
    design[0] = float((1.0 - cosW) / 2.0 * gain);
    design[1] = float((1.0 - cosW) * gain);
    design[2] = design[0];
    design[3] = float(-2.0 * cosW * gain);
    design[4] = float((1.0 - alpha) * gain);
    for (int32_t i = 0; i < 5; ++i) {
        design[i] = clearAbnormal(design[i]);
        if (c.resetting) {
            rec.coefficient[i] = design[i];
            rec.coefficientStep[i] = 0.0f;
        } else {
            rec.coefficient[i] = clearAbnormal(rec.coefficient[i]);
            rec.coefficientStep[i] = (rec.coefficient[i] - design[i]) / float(c.frames);
        }
    }
    for (auto& channel : rec.lowPassState)
        for (float& s : channel) s = clearAbnormal(s);

    const float Wd = 2.0f * (1.0f - 0.84f * std::fmin(1.0f, 0.2f * c.f));
    const float D = Wd * 0.5f * spm;
    const float m = centre * 0.5f;
    const float lo = -m;
    const float hi = Wd - m;
    const float mid = (lo + hi) * 0.5f;
    const float L = mid + (lo - mid) * depth;
    const float H = mid + (hi - mid) * depth;

    const float wetStep = (c.wetTarget - rec.wet) / float(c.frames);
    float wet = rec.wet;
    float* work = rec.work;
    // The taps hold still for 64 frames: their whole samples and fractions
    // are worked out when they move, not at every read. The two channels'
    // filters and mixes run in the two lanes of one vector, each lane with
    // its channel's operations in the same order (the mix in double, as
    // before), so the output is the same bits. The lines' memory and write
    // positions and the gliding filter coefficients are held in locals for
    // the whole call: written through the record, every store to a line or
    // to the work buffer made the compiler load them all again.
    using OX_Vec4::F4;
    using D2 = double __attribute__((vector_size(16)));
    float* const memoryLeft = left.memory;
    float* const memoryRight = right.memory;
    const int32_t maskLeft = left.mask, maskRight = right.mask;
    int32_t writeLeft = left.writeIndex, writeRight = right.writeIndex;
    float c0 = rec.coefficient[0], c1 = rec.coefficient[1], c2 = rec.coefficient[2], c3 = rec.coefficient[3],
          c4 = rec.coefficient[4];
    const float s0 = rec.coefficientStep[0], s1 = rec.coefficientStep[1], s2 = rec.coefficientStep[2],
                s3 = rec.coefficientStep[3], s4 = rec.coefficientStep[4];
    int32_t feedbackWhole[2] = {0, 0}, outputWhole[2] = {0, 0};
    F4 feedbackFraction{}, outputFraction{};
    F4 lowPass0{rec.lowPassState[0][0], rec.lowPassState[1][0], 0.0f, 0.0f};
    F4 lowPass1{rec.lowPassState[0][1], rec.lowPassState[1][1], 0.0f, 0.0f};
    const F4 feedbackGain = OX_Vec4::splat(fb);
    // A frame's first half: the gliding coefficients, the feedback taps'
    // reads and the feedback low-pass, whose output it answers; `ahead`
    // frames after the lines' last write.
    auto filteredFeedback = [&](int32_t ahead) __attribute__((always_inline)) {
        const int32_t atLeft = writeLeft + ahead, atRight = writeRight + ahead;
        c0 -= s0;
        c1 -= s1;
        c2 -= s2;
        c3 -= s3;
        c4 -= s4;
        // LineDescriptor::read of both channels' feedback taps.
        const F4 a{memoryLeft[(atLeft - 1 - feedbackWhole[0]) & maskLeft],
                   memoryRight[(atRight - 1 - feedbackWhole[1]) & maskRight], 0.0f, 0.0f};
        const F4 b{memoryLeft[(atLeft - 2 - feedbackWhole[0]) & maskLeft],
                   memoryRight[(atRight - 2 - feedbackWhole[1]) & maskRight], 0.0f, 0.0f};
        const F4 r = a + (b - a) * feedbackFraction;
        const F4 y = c0 * r + 0.99999f * lowPass0;
        lowPass0 = c1 * r - c3 * y + lowPass1;
        lowPass1 = c2 * r - c4 * y;
        return y;
    };
    // Its second half, from the saturated feedback on: the lines' writes,
    // the output taps and the mix into frame i.
    auto writeAndMix = [&](int32_t i, F4 saturated) __attribute__((always_inline)) {
        wet += wetStep;
        const F4 input = twice(work[2 * i], work[2 * i + 1]);
        const F4 written = input - 2.5f * saturated * feedbackGain;
        // LineDescriptor::write of both channels.
        memoryLeft[writeLeft] = written[0];
        writeLeft = (writeLeft + 1) & maskLeft;
        memoryRight[writeRight] = written[1];
        writeRight = (writeRight + 1) & maskRight;
        const F4 a{memoryLeft[(writeLeft - 1 - outputWhole[0]) & maskLeft],
                   memoryRight[(writeRight - 1 - outputWhole[1]) & maskRight], 0.0f, 0.0f};
        const F4 b{memoryLeft[(writeLeft - 2 - outputWhole[0]) & maskLeft],
                   memoryRight[(writeRight - 2 - outputWhole[1]) & maskRight], 0.0f, 0.0f};
        const F4 o = a + (b - a) * outputFraction;
        const F4 wetOutput = 0.707f * wet * o;
        const double dry = 1.0 - 0.293 * double(wet);
        const D2 mixed = D2{double(wetOutput[0]), double(wetOutput[1])} + dry * D2{double(input[0]), double(input[1])};
        work[2 * i] = float(mixed[0]);
        work[2 * i + 1] = float(mixed[1]);
    };
    // A stretch of whole groups of four frames whose lines do not wrap
    // within it, its saturated feedback in `saturated` (both channels of each
    // frame): writeAndMix's work in two passes. Every write first: frame k's
    // output reads take what frame k or one before it wrote (its tap is at
    // least 0 whole samples), never a later frame's place, as the lines do
    // not wrap. Then the reads and the mixes four frames a turn, a channel in
    // a vector, each read of four frames one load, as the taps hold still.
    // Each value takes writeAndMix's operations in its order: the same bits.
    auto writeThenMix = [&](int32_t first, int32_t count, const float* saturated) __attribute__((always_inline)) {
        using D4 = double __attribute__((vector_size(32)));
        float* const lineLeft = memoryLeft + writeLeft;
        float* const lineRight = memoryRight + writeRight;
        for (int32_t k = 0; k < count; k += 4) {
            const float* frames = work + 2 * (first + k);
            const F4 written0 = OX_Vec4::load(frames) - 2.5f * OX_Vec4::load(saturated + 2 * k) * feedbackGain;
            const F4 written1 = OX_Vec4::load(frames + 4) - 2.5f * OX_Vec4::load(saturated + 2 * k + 4) * feedbackGain;
            OX_Vec4::store(lineLeft + k, __builtin_shufflevector(written0, written1, 0, 2, 4, 6));
            OX_Vec4::store(lineRight + k, __builtin_shufflevector(written0, written1, 1, 3, 5, 7));
        }
        // Frame k's nearer sample at read[k], its farther one at read[k - 1].
        const float* const readLeft = lineLeft - outputWhole[0];
        const float* const readRight = lineRight - outputWhole[1];
        const F4 fractionLeft = OX_Vec4::splat(outputFraction[0]), fractionRight = OX_Vec4::splat(outputFraction[1]);
        for (int32_t k = 0; k < count; k += 4) {
            float* const frames = work + 2 * (first + k);
            const F4 in0 = OX_Vec4::load(frames), in1 = OX_Vec4::load(frames + 4);
            const F4 inLeft = __builtin_shufflevector(in0, in1, 0, 2, 4, 6);
            const F4 inRight = __builtin_shufflevector(in0, in1, 1, 3, 5, 7);
            const F4 nearLeft = OX_Vec4::load(readLeft + k), nearRight = OX_Vec4::load(readRight + k);
            const F4 outLeft = nearLeft + (OX_Vec4::load(readLeft + k - 1) - nearLeft) * fractionLeft;
            const F4 outRight = nearRight + (OX_Vec4::load(readRight + k - 1) - nearRight) * fractionRight;
            F4 wets;
            for (int32_t j = 0; j < 4; ++j) {
                wet += wetStep;
                wets[j] = wet;
            }
            const F4 wetGain = 0.707f * wets;
            const D4 dry = 1.0 - 0.293 * __builtin_convertvector(wets, D4);
            const F4 mixedLeft = __builtin_convertvector(
                __builtin_convertvector(wetGain * outLeft, D4) + dry * __builtin_convertvector(inLeft, D4), F4);
            const F4 mixedRight = __builtin_convertvector(
                __builtin_convertvector(wetGain * outRight, D4) + dry * __builtin_convertvector(inRight, D4), F4);
            OX_Vec4::store(frames, __builtin_shufflevector(mixedLeft, mixedRight, 0, 4, 1, 5));
            OX_Vec4::store(frames + 4, __builtin_shufflevector(mixedLeft, mixedRight, 2, 6, 3, 7));
        }
        writeLeft = (writeLeft + count) & maskLeft;
        writeRight = (writeRight + count) & maskRight;
    };
    for (int32_t start = 0; start < c.frames; start += 64) {
        advancePhase(rec, 16.0f * c.f / c.sr);
        const float phases[2] = {fraction(rec.lfoPhase - S + P), fraction(rec.lfoPhase + S + P)};
        for (int32_t ch = 0; ch < 2; ++ch) {
            const float tri = triangle(phases[ch]);
            const float shaped = (0.9f * (tri - 1.0f) + 1.0f) * tri;
            const float d = (shaped * H * depth + L) * spm;
            const float feedbackTap = clampTap(D + d);
            const float outputTap = clampTap(d);
            feedbackWhole[ch] = int32_t(feedbackTap);
            feedbackFraction[ch] = feedbackTap - float(feedbackWhole[ch]);
            outputWhole[ch] = int32_t(outputTap);
            outputFraction[ch] = outputTap - float(outputWhole[ch]);
        }
        const int32_t end = std::min(start + 64, c.frames);
        if (feedbackWhole[0] >= end - start - 1 && feedbackWhole[1] >= end - start - 1) {
            // Every feedback read of the stretch reaches back before its
            // first write (a tap of w whole samples reads what the frame w
            // or more before wrote): the stretch's low-passed feedback first,
            // then both channels' saturations, two frames in a vector (the
            // same bits as the library's tanhf, at a fraction of its calls),
            // then the writes and the mix. The same values in the same order.
            alignas(16) float filtered[2 * 64];
            for (int32_t i = start; i < end; ++i) {
                const F4 y = filteredFeedback(i - start);
                filtered[2 * (i - start)] = y[0];
                filtered[2 * (i - start) + 1] = y[1];
            }
            const int32_t values = 2 * (end - start);
            int32_t k = 0;
            for (; k + 4 <= values; k += 4)
                OX_Vec4::store(filtered + k, OX_TanhLanes::tanh(0.38f * OX_Vec4::load(filtered + k)));
            if (k < values) {
                const F4 z = OX_TanhLanes::tanh(F4{0.38f * filtered[k], 0.38f * filtered[k + 1], 0.0f, 0.0f});
                filtered[k] = z[0];
                filtered[k + 1] = z[1];
            }
            const int32_t count = end - start;
            if (count % 4 == 0 && writeLeft + count <= maskLeft + 1 && writeRight + count <= maskRight + 1 &&
                writeLeft - 1 - outputWhole[0] >= 0 && writeRight - 1 - outputWhole[1] >= 0)
                writeThenMix(start, count, filtered);
            else
                for (int32_t i = start; i < end; ++i)
                    writeAndMix(i, twice(filtered[2 * (i - start)], filtered[2 * (i - start) + 1]));
        } else {
            for (int32_t i = start; i < end; ++i) {
                const F4 y = filteredFeedback(0);
                writeAndMix(i, OX_TanhLanes::tanh(F4{0.38f * y[0], 0.38f * y[1], 0.0f, 0.0f}));
            }
        }
    }
    left.writeIndex = writeLeft;
    right.writeIndex = writeRight;
    for (int32_t ch = 0; ch < 2; ++ch) {
        rec.lowPassState[ch][0] = lowPass0[ch];
        rec.lowPassState[ch][1] = lowPass1[ch];
    }
    for (int32_t j = 0; j < 5; ++j) {
        rec.coefficient[j] = design[j];
        rec.coefficientStep[j] = 0.0f;
    }
    endCall(c);
}

// As the phaser's: the baseline build, or the one for AVX (no FMA, the same
// bits).
void flangerStepsBaseline(Call& c) { flangerSteps(c); }
#if defined(__x86_64__)
__attribute__((target("avx"))) void flangerStepsAvx(Call& c) { flangerSteps(c); }
#endif

}  // namespace

void Corella_Phaser::processFlanger(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry,
                                    OX_Globals* globals) {
    Call c;
    if (!beginCall(firstChunk, chunkCount, entry, globals, c, true)) return;
    upsample(c);
#if defined(__x86_64__)
    if (kPhaserHasAvx && !gPhaserBaselineOnly.load(std::memory_order_relaxed)) return flangerStepsAvx(c);
#endif
    flangerStepsBaseline(c);
}
