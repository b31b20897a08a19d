#include "product/Corella_Delay.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <numbers>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "OrvexFrame/dsp/OX_CpuFeatures.h"
#include "OrvexFrame/dsp/OX_FastMath.h"
#include "OrvexFrame/dsp/OX_Vec4.h"
#include "OrvexFrame/engine/OX_Globals.h"
#include "OrvexFrame/engine/OX_ImmediateConstant.h"
#include "OrvexFrame/std/OX_HotPath.h"
#include "ObjectLibrary/OX_ModuleKit.h"

using OX_FastMath::fastExp2;
using OX_FastMath::limitRange;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;

using namespace OX_ModuleKit;
constexpr ParameterTable<Corella_Delay::kParameterCount> kParameters = [] {
    ParameterTable<Corella_Delay::kParameterCount> t{};
    t[Corella_Delay::kLeftDelay] = floatParameter("LDel", "Left Delay", 1.0f, 16.0f, 2.0f);
    t[Corella_Delay::kCenterDelay] = floatParameter("CDel", "Center Delay", 1.0f, 16.0f, 4.0f);
    t[Corella_Delay::kRightDelay] = floatParameter("RDel", "Right Delay", 1.0f, 16.0f, 4.0f);
    t[Corella_Delay::kSideVolume] = floatParameter("SVol", "Side Vol", 0.0f, 100.0f, 20.0f);
    t[Corella_Delay::kCenterVolume] = floatParameter("CVol", "Center Vol", 0.0f, 100.0f, 0.0f);
    t[Corella_Delay::kFeedback] = floatParameter("FeedB", "Feedback", 0.0f, 100.0f, 25.0f);
    t[Corella_Delay::kHighPass] = floatParameter("HP", "HP", 0.0f, 100.0f, 0.0f);
    t[Corella_Delay::kLowPass] = floatParameter("LP", "LP", 0.0f, 100.0f, 100.0f);
    t[Corella_Delay::kDry] = floatParameter("Dry", "Dry", 0.0f, 100.0f, 100.0f);
    t[Corella_Delay::kWow] = floatParameter("Wow", "Wow", 0.0f, 100.0f, 50.0f);
    t[Corella_Delay::kDiffuse] = floatParameter("Difus", "Diffuse", 0.0f, 100.0f, 0.0f).withAutomationOrder(1700);
    return t;
}();
static_assert(isCompleteTable(kParameters));

// A tap position kept inside the line (NaN counts as the shortest tap).
// The larger of a running peak (never NaN) and |x|; a NaN x leaves the peak,
// as std::fmax would, without its library call.
inline float peakWith(float peak, float x) {
    const float magnitude = std::fabs(x);
    return magnitude > peak ? magnitude : peak;
}

float clampTap(float t) {
    if (!(t >= 1.0f)) return 1.0f;
    return t > float(Corella_Delay::kMaxTap) ? float(Corella_Delay::kMaxTap) : t;
}

#if defined(__SSE2__)

// The line loop's values and results of a call.
struct LineLoop {
    float tap[3], target[3];
    int32_t frames;
    float dry, side, centreShare, feedback, d, b0, b1;
    float z, hpIn, hpOut, loudest;
    float* work;
    float* memory;
    uint32_t writeIndex;
};

// The feedback path's filters and the line write, frame by frame, on the
// call's own copies of their state (kept in registers), stored back once.
struct FeedbackWriter {
    const float d, b0, b1;
    float z, hpIn, hpOut, loudest;
    float* const memory;
    uint32_t writeIndex;

    explicit FeedbackWriter(const LineLoop& loop)
        : d(loop.d), b0(loop.b0), b1(loop.b1), z(loop.z), hpIn(loop.hpIn), hpOut(loop.hpOut),
          loudest(loop.loudest), memory(loop.memory), writeIndex(loop.writeIndex) {}

    OX_VEC4_INLINE void write(float x) {
        const float zNew = (z - x) * d + x;
        const float y = hpOut * b1 + b0 * (zNew - hpIn);
        z = zNew;
        hpIn = zNew;
        hpOut = y;
        memory[writeIndex] = y;
        writeIndex = (writeIndex + 1) & uint32_t(Corella_Delay::kLineMask);
        loudest = peakWith(loudest, y);
    }

    OX_VEC4_INLINE void storeTo(LineLoop& loop) const {
        loop.z = z;
        loop.hpIn = hpIn;
        loop.hpOut = hpOut;
        loop.loudest = loudest;
        loop.writeIndex = writeIndex;
    }
};

// The line loop of a call whose taps hold still (no wow and no change: each
// frame's ramp adds 0) and whose reads neither see the call's own writes nor
// wrap around the ring, in two passes. A frame's reads take what frame
// i - 1 - whole (or one before) wrote: with whole at least frames - 1 that
// is before the call, and with whole below the ring's last place the read
// can only meet a slot that the frame itself or a later one writes after
// it. So the first pass reads every frame's three taps, four frames to a
// load, and makes the outputs and the feedback inputs four frames at a
// time; the second runs the filters frame by frame and writes the line.
// Every value takes the frame-at-a-time loop's operations in its order: the
// same bits. False (and nothing done) where these do not hold.
OX_VEC4_INLINE bool heldTapsInTwoPasses(LineLoop& loop, __m128 tap, __m128 step) {
    using OX_Vec4::F4;
    constexpr int32_t kLineMask = Corella_Delay::kLineMask;
    constexpr int32_t kMostFrames = 2 * OX_ModuleKit::kSpanSamples;
    const int32_t frames = loop.frames;
    alignas(16) float steps[4];
    _mm_store_ps(steps, step);
    if (!(steps[0] == 0.0f && steps[1] == 0.0f && steps[2] == 0.0f) || frames % 4 != 0 || frames > kMostFrames)
        return false;
    const __m128 held = _mm_add_ps(tap, step);
    const __m128i wholes = _mm_cvttps_epi32(held);
    alignas(16) float fractions[4];
    alignas(16) int32_t whole[4];
    _mm_store_ps(fractions, _mm_sub_ps(held, _mm_cvtepi32_ps(wholes)));
    _mm_store_si128(reinterpret_cast<__m128i*>(whole), wholes);
    const float* nearer[3];
    for (int32_t t = 0; t < 3; ++t) {
        if (whole[t] < frames - 1 || whole[t] > kLineMask - 1) return false;
        const int32_t first = (int32_t(loop.writeIndex) - 1 - whole[t]) & kLineMask;
        if (first < 1 || first + frames - 1 > kLineMask) return false;
        nearer[t] = loop.memory + first;
    }
    float* const work = loop.work;
    alignas(16) float feedbackInput[kMostFrames];
    const F4 leftFraction = OX_Vec4::splat(fractions[0]), centreFraction = OX_Vec4::splat(fractions[1]),
             rightFraction = OX_Vec4::splat(fractions[2]);
    for (int32_t i = 0; i < frames; i += 4) {
        const F4 nearLeft = OX_Vec4::load(nearer[0] + i), nearCentre = OX_Vec4::load(nearer[1] + i),
                 nearRight = OX_Vec4::load(nearer[2] + i);
        const F4 left = nearLeft + (OX_Vec4::load(nearer[0] + i - 1) - nearLeft) * leftFraction;
        const F4 centre = nearCentre + (OX_Vec4::load(nearer[1] + i - 1) - nearCentre) * centreFraction;
        const F4 right = nearRight + (OX_Vec4::load(nearer[2] + i - 1) - nearRight) * rightFraction;
        float* const at = work + 2 * i;
        const F4 in0 = OX_Vec4::load(at), in1 = OX_Vec4::load(at + 4);
        const F4 inLeft = __builtin_shufflevector(in0, in1, 0, 2, 4, 6);
        const F4 inRight = __builtin_shufflevector(in0, in1, 1, 3, 5, 7);
        const F4 shared = centre * loop.centreShare;
        const F4 outLeft = (loop.dry * inLeft + left * loop.side) + shared;
        const F4 outRight = (loop.dry * inRight + right * loop.side) + shared;
        OX_Vec4::store(at, __builtin_shufflevector(outLeft, outRight, 0, 4, 1, 5));
        OX_Vec4::store(at + 4, __builtin_shufflevector(outLeft, outRight, 2, 6, 3, 7));
        OX_Vec4::store(feedbackInput + i, (inLeft + inRight) * 0.7071f + centre * loop.feedback);
    }
    FeedbackWriter line(loop);
    for (int32_t i = 0; i < frames; ++i) line.write(feedbackInput[i]);
    line.storeTo(loop);
    return true;
}

OX_VEC4_INLINE void lineLoopBody(LineLoop& loop) {
    constexpr int32_t kLineMask = Corella_Delay::kLineMask;
    const int32_t frames = loop.frames;
    const float dry = loop.dry, side = loop.side, centreShare = loop.centreShare, feedback = loop.feedback;
    float* const work = loop.work;
    const float* const memory = loop.memory;
    const float* const target = loop.target;
    // The three taps side by side in the lanes of one vector (left,
    // centre, right, and a fourth that stays at 0): each lane runs the
    // scalar arithmetic of a tap (the ramp's sum, the truncation, the
    // fraction, the two ring reads and the interpolation), so one
    // instruction serves all three. The filters and the line write
    // follow in the same order as in the scalar form.
    __m128 tap = _mm_setr_ps(loop.tap[0], loop.tap[1], loop.tap[2], 0.0f);
    const __m128 step = _mm_div_ps(
        _mm_sub_ps(_mm_setr_ps(target[0], target[1], target[2], 0.0f), tap), _mm_set1_ps(float(frames)));
    const __m128i mask = _mm_set1_epi32(kLineMask);
    const __m128i one = _mm_set1_epi32(1);
    const __m128 dryGain = _mm_set1_ps(dry), sideGain = _mm_set1_ps(side), centreGain = _mm_set1_ps(centreShare);
    const __m128 half = _mm_set_ss(0.7071f), feedbackGain = _mm_set_ss(feedback);
    if (heldTapsInTwoPasses(loop, tap, step)) return;
    FeedbackWriter line(loop);
    // The ring position just before the write, in every lane.
    __m128i newest = _mm_set1_epi32(int32_t(line.writeIndex) - 1);
    for (int32_t i = 0; i < frames; ++i) {
        tap = _mm_add_ps(tap, step);
        const __m128i whole = _mm_cvttps_epi32(tap);
        const __m128 fraction = _mm_sub_ps(tap, _mm_cvtepi32_ps(whole));
        const __m128i nearer = _mm_and_si128(_mm_sub_epi32(newest, whole), mask);
        const __m128i farther = _mm_and_si128(_mm_sub_epi32(nearer, one), mask);
        alignas(16) uint32_t at[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(at), nearer);
        _mm_store_si128(reinterpret_cast<__m128i*>(at + 4), farther);
        const __m128 a = _mm_setr_ps(memory[at[0]], memory[at[1]], memory[at[2]], 0.0f);
        const __m128 b = _mm_setr_ps(memory[at[4]], memory[at[5]], memory[at[6]], 0.0f);
        // left, centre, right
        const __m128 taps = _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), fraction));
        const __m128 sides = _mm_shuffle_ps(taps, taps, _MM_SHUFFLE(2, 0, 2, 0));
        const __m128 centre = _mm_shuffle_ps(taps, taps, _MM_SHUFFLE(1, 1, 1, 1));
        const __m128 in = _mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(work + 2 * i)));
        const __m128 out = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dryGain, in), _mm_mul_ps(sides, sideGain)),
                                      _mm_mul_ps(centre, centreGain));
        _mm_storel_pi(reinterpret_cast<__m64*>(work + 2 * i), out);
        const __m128 sum = _mm_add_ss(in, _mm_shuffle_ps(in, in, _MM_SHUFFLE(1, 1, 1, 1)));
        line.write(_mm_cvtss_f32(_mm_add_ss(_mm_mul_ss(sum, half), _mm_mul_ss(centre, feedbackGain))));
        newest = _mm_add_epi32(newest, one);
    }
    line.storeTo(loop);
}

// The loop in the baseline build or, where the processor has AVX, in one
// compiled for it: three-operand instructions without the register copies
// the two-operand ones make; only AVX (no FMA, nothing contracted), so the
// same bits.
#if defined(__x86_64__)
__attribute__((target("avx"))) void lineLoopAvx(LineLoop& loop) { lineLoopBody(loop); }
const bool kDelayHasAvx = OX_CpuFeatures::hasAvx();
std::atomic<bool> gDelayBaselineOnly{false};
#endif

void runLineLoop(LineLoop& loop) {
#if defined(__x86_64__)
    if (kDelayHasAvx && !gDelayBaselineOnly.load(std::memory_order_relaxed)) return lineLoopAvx(loop);
#endif
    lineLoopBody(loop);
}

#endif

}  // namespace

static_assert(sizeof(Corella_Delay::Record) <= Corella_Delay::kRecordBytes, "the delay record fits 3328 bytes");
static_assert(sizeof(Corella_Delay::Parameters) == 44, "eleven parameter values");

bool Corella_Delay::hasWidePath() {
#if defined(__SSE2__) && defined(__x86_64__)
    return kDelayHasAvx;
#else
    return false;
#endif
}

void Corella_Delay::useBaselineOnly(bool baselineOnly) {
#if defined(__SSE2__) && defined(__x86_64__)
    gDelayBaselineOnly.store(baselineOnly, std::memory_order_relaxed);
#else
    (void)baselineOnly;
#endif
}

Corella_Delay::Corella_Delay(OX_EngineServices* owner, const char* text) : OX_AudioObject(owner, text) {
    setLayout(perChannelInstances, kParameterCount, 2, 0, 0);
}

int32_t Corella_Delay::getStaticStateSize() { return kRecordBytes; }

int32_t Corella_Delay::getInstanceStateSize() { return 48; }

const ParamInfo* Corella_Delay::getParameterInfo(int32_t index) {
    if (index < 0 || index >= kParameterCount) return nullptr;
    return &kParameters[size_t(index)];
}

int32_t Corella_Delay::getValueNames(int32_t, const OX_String32** names) {
    if (names) *names = nullptr;
    return 0;
}

void* Corella_Delay::getParameterPointer(int32_t index) {
    return OX_ModuleKit::parameterAddress(instanceState, index, kParameterCount);
}

void Corella_Delay::initState(OX_Globals*) {
    void* memory = allocateSharedMemory(kDelayMemoryBytes);
    if (!memory) OX_STD::print("ERROR: Corella_Delay could not get its delay memory");
    if (auto* record = static_cast<Record*>(getStaticState())) record->delayMemory = memory;
}

void Corella_Delay::stateReady() {
    const int32_t records = OX_ModuleKit::recordCount(this);
    if (!descriptorMade && records > 0) {
        auto* first = static_cast<Record*>(OX_ModuleKit::recordAt(this, 0));
        if (first->delayMemory) {
            descriptor = LineDescriptor{static_cast<float*>(first->delayMemory), kLineMask, kLineSize, kLineMask, 0};
            std::memset(descriptor.memory, 0, sizeof(float) * kLineSize);
            descriptorMade = true;
        }
    }
    for (int32_t r = 0; r < records; ++r) {
        auto* record = static_cast<Record*>(OX_ModuleKit::recordAt(this, r));
        if (descriptorMade) record->line = &descriptor;
        std::atomic_ref<int32_t>(record->resetFlag).store(1, std::memory_order_release);
    }
}

OX_ProcessFunction Corella_Delay::getProcessFunction(OX_Globals*) { return &processDelay; }

std::vector<std::string> Corella_Delay::getParameterNameList() {
    return {"Dry", "CVol", "SVol", "LDel", "CDel", "RDel", "HP", "LP", "FeedB", "Wow"};
}

std::map<std::string, std::string> Corella_Delay::getParameterNameMap() {
    return {{"FeedB", "Feedback"}, {"SVol", "Side Vol"}, {"CVol", "CentrVol"},
            {"LDel", "Left"},      {"RDel", "Right"},    {"CDel", "Center"}};
}

float Corella_Delay::sixteenthLength(double sampleRate, double tempo) {
    // A host that reports no tempo (or a tiny one) must not send the taps to
    // infinity: below 1 beat per minute counts as 1. Every resting call asks
    // it: its constants come from the instructions, not from pool lines no
    // other part of a resting block reads (OX_Immediate).
    const double one = OX_Immediate::f64(1.0);
    if (!(tempo >= one)) tempo = one;
    return float(sampleRate * OX_Immediate::f64(60.0) / (2.0 * tempo));
}

float Corella_Delay::wowFrequency(float wow) { return 2.0f * (0.2f * wow * 0.005f + 0.7f); }

namespace {

// The wow's phase after a call of `frames` oversampled frames at swing g
// (a resting call's too: its constants from the instructions).
[[gnu::always_inline]] inline float nextWowPhase(float phase, float g, int32_t frames, float sr) {
    const float one = OX_Immediate::f32(1.0f);
    float u = phase + (OX_Immediate::f32(0.2f) * g + OX_Immediate::f32(0.7f)) * float(frames) / sr;
    if (u >= one) u -= one;
    if (!(u >= 0.0f && u < one)) u = 0.0f;
    return u;
}

// The wow's phase after the calls of a run but its last (of 4 chunks each),
// one after the other.
[[gnu::noinline]] OX_RESTING_PATH float wowBeforeRunsLastCall(float phase, float g, int32_t chunkCount, float sr) {
    // The frames of a call as an integer made in a register: as a constant
    // the compiler would read their float from the pool.
    const int32_t frames = OX_Immediate::value(2 * OX_ModuleKit::kChunkSamples * 4);
    for (int32_t left = chunkCount; left > 4; left -= 4) phase = nextWowPhase(phase, g, frames, sr);
    return phase;
}

// The taps at phase u: each swings by depth * g * sin(...) about its base.
// Without wow that term is a zero, which leaves a non-zero base as it is:
// the sines (three library calls) are taken only when they can count.
void wowTaps(const float base[3], float g, float u, float target[3]) {
    auto wowTap = [g](float base, float depth, float phase) {
        const float swing = depth * g;
        if (swing == 0.0f && base != 0.0f) return clampTap(base);
        return clampTap(base + swing * std::sin(kTwoPi * phase));
    };
    target[0] = wowTap(base[0], 150.0f, u);
    target[1] = wowTap(base[1], 115.0f, u + 0.33f);
    target[2] = wowTap(base[2], 150.0f, u + 0.66f);
}

}  // namespace

void Corella_Delay::advanceWow(Record& rec, const Parameters& p, const OX_Globals& globals, int32_t frames,
                               float target[3]) {
    const float sr = globals.sampleRate;
    const float o = sixteenthLength(double(sr), globals.tempo);
    const float g = p.wow * 0.005f;
    const float u = nextWowPhase(rec.wowPhase, g, frames, sr);
    rec.wowPhase = u;
    const float base[3] = {p.leftDelay * o, p.centerDelay * o, p.rightDelay * o};
    wowTaps(base, g, u, target);
}

void Corella_Delay::settleTaps(Record& rec) {
    if (!rec.tapsOwed) return;
    rec.tapsOwed = 0;
    wowTaps(rec.owedBase, rec.owedSwing, rec.wowPhase, rec.tap);
}

OX_AudioObject::RestKind Corella_Delay::restKind(OX_ModuleEntry* entry, OX_Globals* globals) {
    const auto* rec = static_cast<const Record*>(entry->staticRecord);
    if (!rec || !entry->parameters || !rec->line || !OX_ModuleKit::usableSampleRate(globals->sampleRate)) return kAwake;
    const bool resting =
        std::atomic_ref<int32_t>(const_cast<int32_t&>(rec->resetFlag)).load(std::memory_order_acquire) == 0 &&
        rec->quietFrames >= kLineSize;
    return resting ? kMoving : kAwake;
}

OX_RESTING_PATH void Corella_Delay::rest(int32_t, int32_t chunkCount, OX_ModuleEntry* entry, OX_Globals* globals) {
    // What a resting call does: the taps follow the wow, the line holds
    // still. The wow's phase moves on; the taps it points at wait for the
    // call that reads them, with what they are made from now.
    auto* rec = static_cast<Record*>(entry->staticRecord);
    const auto& p = *static_cast<const Parameters*>(entry->parameters);
    const float sr = globals->sampleRate;
    const float o = sixteenthLength(double(sr), globals->tempo);
    // The wow's scale from the instructions: the pool's line holding it is
    // one no other part of a resting block reads (OX_Immediate).
    const float g = p.wow * OX_Immediate::f32(0.005f);
    float u = rec->wowPhase;
    if (chunkCount > 4) [[unlikely]] {
        u = wowBeforeRunsLastCall(u, g, chunkCount, sr);
        chunkCount = restRunLastChunks(chunkCount);
    }
    rec->wowPhase = nextWowPhase(u, g, 2 * OX_ModuleKit::kChunkSamples * chunkCount, sr);
    rec->owedBase[0] = p.leftDelay * o;
    rec->owedBase[1] = p.centerDelay * o;
    rec->owedBase[2] = p.rightDelay * o;
    rec->owedSwing = g;
    rec->tapsOwed = 1;
}

void Corella_Delay::processDelay(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry,
                                 OX_Globals* globals) {
    if (!firstChunk || !chunkCount || !entry || !globals) return;
    const int32_t k0 = *firstChunk;
    const int32_t n = *chunkCount;
    if (!OX_ModuleKit::validChunkRange(k0, n) || n == 0) return;
    auto* rec = static_cast<Record*>(entry->staticRecord);
    const auto* p = static_cast<const Parameters*>(entry->parameters);
    if (!rec || !p || !rec->line || !OX_ModuleKit::usableSampleRate(globals->sampleRate)) {
        OX_ModuleKit::passThrough(globals, entry, k0, n);
        return;
    }
    if (rec->tapsOwed) settleTaps(*rec);
    const int32_t samples = OX_ModuleKit::kChunkSamples * n;
    const int32_t frames = 2 * samples;
    float* inL = OX_ModuleKit::audioChunk(globals, entry->inputChannel, k0);
    float* inR = inL + OX_ModuleKit::kSpanSamples;
    float* outL = OX_ModuleKit::audioChunk(globals, entry->outputChannel, k0);
    float* outR = outL + OX_ModuleKit::kSpanSamples;
    const bool silentLeft = OX_ModuleKit::screenSilent(inL, samples);
    const bool silentRight = OX_ModuleKit::screenSilent(inR, samples);

    const bool resetting = std::atomic_ref<int32_t>(rec->resetFlag).exchange(0, std::memory_order_acq_rel) != 0;
    if (resetting) {
        std::memset(&rec->up, 0, sizeof rec->up);
        std::memset(&rec->down, 0, sizeof rec->down);
        // The wow starts where a new delay's does: a reset delay swings its
        // taps as a new one would.
        rec->wowPhase = 0.0f;
    }
    const bool silentInput = !resetting && silentLeft && silentRight;
    const bool resting = silentInput && rec->quietFrames >= kLineSize;
    if (!resting) OX_Polyphase::upsample2x(rec->work, inL, inR, samples, rec->up);

    const float sr = globals->sampleRate;
    float target[3];
    advanceWow(*rec, *p, *globals, frames, target);

    if (resting) {
        // The taps follow the wow as they would; the line holds still.
        for (int32_t t = 0; t < 3; ++t) rec->tap[t] = target[t];
        std::memset(outL, 0, sizeof(float) * size_t(samples));
        std::memset(outR, 0, sizeof(float) * size_t(samples));
        return;
    }

    const float lp = p->lowPass * 0.01f;
    const float w = std::fmin(kPi, kTwoPi * 110.0f * fastExp2((70.0f * lp + 11.0f) / 12.0f) / sr);
    const float cw = 2.0f - std::cos(w);
    const float a = cw - std::sqrt(cw * cw - 1.0f);
    const float d = lp <= 0.75f ? a : (1.0f - lp) * 4.0f * a;

    const float h = p->highPass * 0.01f;
    const float F = limitRange(110.0f * fastExp2(((1.0f - (1.0f - h) * (1.0f - h)) * 110.0f - 69.0f) / 12.0f), 10.0f,
                               8000.0f);
    const float W = kTwoPi * F;
    const float K = 2.0f * sr;
    const float b1 = (K - W) / (K + W);
    const float b0 = K / (K + W);

    LineDescriptor& line = *rec->line;
    if (resetting) {
        std::memset(line.memory, 0, sizeof(float) * kLineSize);
        rec->lowPassState = rec->highPassIn = rec->highPassOut = 0.0f;
        for (int32_t t = 0; t < 3; ++t) rec->tap[t] = target[t];
    }

    const float dry = p->dry * 0.01f;
    const float side = p->sideVolume * 0.01f;
    const float centreShare = 0.7071f * p->centerVolume * 0.01f;
    const float feedback = p->feedback * 0.01f;
    float z = rec->lowPassState;
    float hpIn = rec->highPassIn;
    float hpOut = rec->highPassOut;
    float* work = rec->work;
    float* const memory = line.memory;
    uint32_t writeIndex = uint32_t(line.writeIndex) & uint32_t(kLineMask);
    float loudest = 0.0f;
#if defined(__SSE2__)
    {
        LineLoop loop{{rec->tap[0], rec->tap[1], rec->tap[2]},
                      {target[0], target[1], target[2]},
                      frames, dry, side, centreShare, feedback, d, b0, b1, z, hpIn, hpOut, loudest, work, memory,
                      writeIndex};
        runLineLoop(loop);
        z = loop.z;
        hpIn = loop.hpIn;
        hpOut = loop.hpOut;
        loudest = loop.loudest;
        writeIndex = loop.writeIndex;
    }
#else
    {
        float tap[3], step[3];
        for (int32_t t = 0; t < 3; ++t) {
            tap[t] = rec->tap[t];
            step[t] = (target[t] - tap[t]) / float(frames);
        }
        line.writeIndex = int32_t(writeIndex);
        for (int32_t i = 0; i < frames; ++i) {
            for (int32_t t = 0; t < 3; ++t) tap[t] += step[t];
            const float left = line.read(tap[0]);
            const float centre = line.read(tap[1]);
            const float right = line.read(tap[2]);
            const float c = centre * centreShare;
            const float xl = work[2 * i];
            const float xr = work[2 * i + 1];
            work[2 * i] = dry * xl + left * side + c;
            work[2 * i + 1] = dry * xr + right * side + c;
            const float x = (xl + xr) * 0.7071f + centre * feedback;
            const float zNew = (z - x) * d + x;
            const float y = hpOut * b1 + b0 * (zNew - hpIn);
            z = zNew;
            hpIn = zNew;
            hpOut = y;
            line.write(y);
            loudest = peakWith(loudest, y);
        }
        writeIndex = uint32_t(line.writeIndex);
    }
#endif
    line.writeIndex = int32_t(writeIndex);
    // Quiet frames: input and line writes below the rest level (an input that
    // is not silent but below it, such as a resting reverb's last tail, leaves
    // nothing above it in the line or the rate changers either). After a
    // reset the line was empty, so a quiet reset call leaves a whole quiet
    // line: the delay rests as soon as its input is silent.
    float inputPeak = 0.0f;
    {
        // Four lanes of running peaks: the largest of the non-NaN magnitudes
        // whatever the order (a NaN sample leaves a lane as it is).
        using OX_Vec4::F4;
        F4 peak = OX_Vec4::splat(0.0f);
        for (int32_t i = 0; i < samples; i += 4) {
            peak = OX_Vec4::max(OX_Vec4::abs(OX_Vec4::load(inL + i)), peak);
            peak = OX_Vec4::max(OX_Vec4::abs(OX_Vec4::load(inR + i)), peak);
        }
        for (int32_t k = 0; k < 4; ++k) inputPeak = peakWith(inputPeak, peak[k]);
    }
    const bool quiet = inputPeak < kRestLevel && loudest < kRestLevel;
    if (!quiet)
        rec->quietFrames = 0;
    else if (resetting)
        rec->quietFrames = kLineSize;
    else
        rec->quietFrames = std::min(rec->quietFrames + frames, kLineSize);
    for (int32_t t = 0; t < 3; ++t) rec->tap[t] = target[t];
    rec->lowPassState = z;
    rec->highPassIn = hpIn;
    rec->highPassOut = hpOut;

    OX_Polyphase::downsample2x(outL, outR, rec->work, samples, rec->down);
}
