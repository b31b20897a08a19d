// The reference render: the block's voice procedure as it was, with the
// filter section's per-sample code it called. Only the names changed.
#include "Velorin_OscReference.h"

#include <xmmintrin.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "OrvexFrame/dsp/OX_FastMath.h"
#include "OrvexFrame/dsp/OX_Polyphase.h"
#include "OrvexFrame/dsp/OX_Vec4.h"
#include "OrvexFrame/engine/OX_Globals.h"
#include "ObjectLibrary/OX_ModMapper.h"
#include "ObjectLibrary/OX_ModuleKit.h"
#include "product/Velorin_Osc.h"
#include "product/Velorin_OscVoice.h"

namespace oscreference {

// The module writes these places of every record.
static_assert(offsetof(Record, startFresh) == offsetof(Velorin_OscVoice, startFresh));
// The render passes its Record to setSequencerGate cast to Velorin_OscVoice, so these four fields
// must sit at the same offsets in both types. A field inserted ahead of one of them in just one
// type stops the build here instead of corrupting gates or bus values at run time.
static_assert(offsetof(Record, rowValue) == offsetof(Velorin_OscVoice, rowValue));
static_assert(offsetof(Record, rowGate) == offsetof(Velorin_OscVoice, rowGate));
static_assert(offsetof(Record, bus) == offsetof(Velorin_OscVoice, bus));
static_assert(offsetof(Record, noiseSeed) == offsetof(Velorin_OscVoice, noiseSeed));

namespace {

// Steps a 32-bit congruential generator and puts its low 23 bits in the mantissa of a float with
// exponent bits 0x40000000. That float lies in [2, 4), so taking off 3 gives [-1, 1) without a
// division. The seed is advanced in place, so each call uses up one value of the sequence.
float nextWhite(uint32_t& seed) {
    seed = seed * 1645983751u - 483207709u;
    return std::bit_cast<float>(0x40000000u | (seed & 0x7FFFFFu)) - 3.0f;
}


using F4 = OX_Vec4::F4;
using I4 = int32_t __attribute__((vector_size(16)));
using OX_Vec4::load;
using OX_Vec4::splat;
using OX_Vec4::store;
using Osc = Velorin_Osc;

constexpr int32_t kTableSize = 2048;
// The extra points let the interpolation read tab[i + 1] even when its index sits at the clamp
// limit of 2048. Tap-map levels share the stride, so one lookup serves both kinds of table.
constexpr int32_t kTableStride = kTableSize + 4;
static_assert(kTableStride == OX_TapMapSlot::kLevelStride, "tap-map levels are laid out as the cosine table");

// -cos(2 pi i / 2048), 2048 points and four guard points; built once at load
// and only read afterwards, so every thread may share it.
struct CosineTable {
    float v[kTableStride];
    CosineTable() {
        // The cosine is negated so that a cycle starts at its lowest point: v[0] is -1 and v[1024]
        // is +1. The windowing in the oscillator step relies on this, as a closed window also
        // rests at -1.
        for (int32_t i = 0; i < kTableStride; ++i) v[i] = float(-std::cos(2.0 * M_PI * double(i) / kTableSize));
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
// One resolution index reads this table and the two below it, and at each index just one of them
// is nonzero. Indices 0 to 2 therefore give phase modulation, 3 and 4 a shift in hertz, and 5 to 7
// a shift relative to the oscillator's own increment.
const float kPmScale[8] = {0.03f, 0.3f, 3.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
const float kLinearFm[8] = {0.0f, 0.0f, 0.0f, 100.0f, 1000.0f, 0.0f, 0.0f, 0.0f};
const float kRelativeFm[8] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f, 5.0f, 10.0f};
// Turns an FM depth into octaves per unit of source signal. At index 2 a depth of 12 is one
// octave, while index 0 needs 600 for the same change.
const float kFmScale[3] = {1.0f / 600.0f, 1.0f / 120.0f, 1.0f / 12.0f};
// Window terms w0, w1, w2 per fractal type, used as min(|1 - phi * w1| * w2 + w0, 1). Type 0 gives
// a constant 1, type 1 falls from 1 to 0 over the cycle, type 2 is a triangle peaking at phi =
// 0.5, and type 3 stays at 1 for half a cycle and then falls to 0.
const float kFractalWindow[4][3] = {{0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 1.0f}, {1.0f, 2.0f, -1.0f}, {0.0f, 1.0f, 2.0f}};
// Each limit is twice the one before, so each tap-map level covers one octave of increment. Nine
// limits select among ten levels, 0 to 9.
const float kMipThresholds[9] = {3.0f / 8192, 3.0f / 4096, 3.0f / 2048, 3.0f / 1024, 3.0f / 512,
                                 3.0f / 256,  3.0f / 128,  3.0f / 64,   0.09375f};

// The pink-noise row of counter value i: 2 + trailing zero bits of i + 1.
struct PinkRows {
    uint8_t row[256];
    PinkRows() {
        // Counter 0 gives row 2 and counter 255 gives row 10, since 256 has eight trailing zeros.
        // Row 2 comes up on every second value, row 3 on every fourth, and row 10 once in 256.
        for (int32_t i = 0; i < 256; ++i) row[i] = uint8_t(2 + __builtin_ctz(uint32_t(i + 1)));
    }
};
const PinkRows gPinkRows;

// The 14 engine signals ramped on the bus per chunk (Velocity is held and
// "n/a" stays 0).
constexpr int32_t kRampedCount = 14;
// The order must match rampedSource in render entry by entry, because the ramp loops pair source
// and bus slot by position alone.
const int32_t kRampedBus[kRampedCount] = {Osc::kAdsr1,      Osc::kAdsr1 + 1,  Osc::kAdsr1 + 2, Osc::kAdsr1 + 3,
                                          Osc::kModWheel,   Osc::kPitchWheel, Osc::kKey1,      Osc::kPressure,
                                          Osc::kBreath,     Osc::kGate,       Osc::kExpression, Osc::kRamp1,
                                          Osc::kRamp2,      Osc::kKey2};

// --- the filter section as it was ----------------------------------------------------

inline F4 min4(F4 a, F4 b) { return a < b ? a : b; }
inline F4 max4(F4 a, F4 b) { return a > b ? a : b; }
// A NaN lane fails the comparison inside min4 and takes hi, so a NaN input leaves as the upper
// limit and does not spread.
inline F4 clampTo(F4 v, float lo, float hi) { return max4(min4(v, splat(hi)), splat(lo)); }
inline F4 sqrtLanes(F4 v) { return reinterpret_cast<F4>(_mm_sqrt_ps(reinterpret_cast<__m128>(v))); }
// This is the processor's approximate instruction, good to about 12 bits. Putting an exact
// reciprocal root in its place would change the rendered samples.
inline F4 rsqrtEstimate(F4 v) { return reinterpret_cast<F4>(_mm_rsqrt_ps(reinterpret_cast<__m128>(v))); }

// An odd polynomial close to sinh: 1 gives 1.17475, where sinh(1) is 1.17520. It is the first half
// of saturate.
inline F4 shape(F4 v) {
    const F4 v2 = v * v;
    return v * (1.0f + v2 * (0.16489087f + 0.00985468f * v2));
}
// Computes s / sqrt(1 + s * s) with s close to sinh(v), which comes to tanh(v): an input of 1
// gives about 0.7615. The result stays close to the range -1 to 1, to within the precision of the
// root estimate.
inline F4 saturate(F4 v) {
    // Without this limit the fifth power would make s * s overflow for inputs beyond roughly
    // 18000. The root estimate would then be 0 and a very loud input would collapse instead of
    // saturating.
    const F4 s = shape(clampTo(v, -64.0f, 64.0f));
    return s * rsqrtEstimate(1.0f + s * s);
}
// The first three terms of the tangent series, accurate for small g only. Callers limit the
// argument before they pass it.
F4 tangentLanes(F4 g) {
    const F4 g2 = g * g;
    return g * (1.0f + g2 * (0.33333334f + 0.13333334f * g2));
}
float exp2Limited(float x) { return OX_FastMath::fastExp2(std::clamp(x, -126.0f, 126.0f)); }

// Note 69 makes the exponent 0 and gives w = scale; each 12 notes above doubles it. The scale
// already holds the division by the oversampled rate, so w is a frequency per step, and the
// tangent of half of it is the coefficient of a trapezoidal integrator.
F4 formulaCoefficientLanes(F4 note, float scale) {
    F4 w;
    for (int i = 0; i < 4; ++i) w[i] = scale * exp2Limited((note[i] - 69.0f) * (1.0f / 12.0f));
    return tangentLanes(min4(w, splat(Velorin_OscFilter::kCoefficientLimit)) * 0.5f);
}

// Evaluates a piecewise cubic whose segments are 6 notes wide. Note 9 gives h = 1.5, so segment 1
// is read at t = 0.5. Notes at or below 0, and NaN, use the start of segment 0; notes above 150
// are held there, and the index limit keeps j inside the curve.
F4 curveCoefficientLanes(const Velorin_OscFilter::Segment* curve, F4 note) {
    F4 g;
    for (int i = 0; i < 4; ++i) {
        const float c = note[i] > 0.0f ? std::min(note[i], 150.0f) : 0.0f;
        const float h = c / 6.0f;
        const int32_t j = std::min(int32_t(h), Velorin_OscFilter::kCurvePoints - 1);
        const float t = h - float(j);
        const Velorin_OscFilter::Segment& s = curve[j];
        // The quadratic term is stored with its sign reversed, so s.b is subtracted here. Code
        // that fills the segments has to keep that convention.
        g[i] = ((s.a * t - s.b) * t + s.c) * t + s.d;
    }
    // Holding g at 0 or more keeps the division by g + 1 in ladderStep away from zero.
    return clampTo(g, 0.0f, Velorin_OscFilter::kMaxCoefficient);
}

// Gives a to the power -1/4, so a drive of 16 scales the filter outputs by about 0.5. The added
// level is taken back only in part, and more drive still sounds louder.
inline F4 driveCompensation(F4 a) { return rsqrtEstimate(sqrtLanes(a)); }

// One result set per step, with a filter in each lane. The names lp6 to lp18 are taps after the
// first, second and third stage, and lp is the tap after the fourth.
struct FilterOutputs {
    F4 lp, hp, bp, lp6, lp12, lp18;
};

// Runs four independent ladder filters, one per lane, for one oversampled step. Stage outputs of
// this step depend on feedback that is itself taken from the last stage, so the code first
// predicts the feedback from the stored state, subtracts it from the input, and then runs the four
// saturating stages. a is the drive, M the output compensation, g the cutoff coefficient, k the
// resonance, H the coefficient of the feedback high-pass and n a small noise input.
inline void ladderStep(FilterState& state, F4 x, F4 a, F4 M, F4 g, F4 k, F4 H, F4 n, FilterOutputs& out) {
    F4 s1 = load(state.s[0]), s2 = load(state.s[1]), s3 = load(state.s[2]), s4 = load(state.s[3]);
    F4 s5 = load(state.s[4]), s6 = load(state.s[5]);

    // The clamped k is used for the feedback, the input gain and the high-pass level alike, so
    // modulation cannot push one of them beyond the others.
    k = clampTo(k, 0.0f, Velorin_OscFilter::kMaxFeedback);
    const F4 D = 1.0f / (g + 1.0f);
    const F4 gD = g * D;
    const F4 k4 = 4.0f * k;

    // The input gain grows with k and so makes up for part of the level that the feedback takes
    // away. The noise is added after the gain, so the drive does not scale it.
    const F4 u = n + (1.0f + k) * a * x;
    // The prediction saturates the input once and then treats the four stages as linear, which
    // lets it be worked out in one pass without iteration.
    F4 t = saturate(u) * g + s1;
    t = t * gD + s2;
    t = t * gD + s3;
    t = t * gD + s4;
    const F4 P = (t * D - s5) * H;
    const F4 G2 = gD * gD;
    const F4 e = -(P + s6) * H / (G2 * G2 * k4 * H * H - 1.0f);
    // The predicted feedback is saturated before it is scaled, so its size stays within about k4
    // however large the prediction becomes.
    const F4 u1 = u - saturate(e) * k4;

    // Scaling down before saturate and up again after it leaves small signals unchanged but moves
    // the ceiling. The stages limit at about 4, 3, 2 and 1 in turn, so the last one saturates
    // first.
    const F4 y1 = (saturate(u1 * 0.25f) * (4.0f * g) + s1) * D;
    const F4 y2 = (saturate(y1 * (1.0f / 3.0f)) * (3.0f * g) + s2) * D;
    const F4 y3 = (saturate(y2 * 0.5f) * (2.0f * g) + s3) * D;
    const F4 y4 = (saturate(y3) * g + s4) * D;
    // Trapezoidal integrator update. It needs both the new output and the old state, so it must
    // follow all four stage outputs and run once per step.
    s1 = 2.0f * y1 - s1;
    s2 = 2.0f * y2 - s2;
    s3 = 2.0f * y3 - s3;
    s4 = 2.0f * y4 - s4;

    // Takes the low frequencies out of the fourth stage's output for the next prediction. s5 and
    // s6 belong to this feedback path and do not enter the outputs of this step.
    const F4 h1 = (y4 - s5) * H;
    s5 = 2.0f * (y4 - h1) - s5;
    const F4 l2 = h1 - (h1 - s6) * H;
    s6 = 2.0f * l2 - s6;

    out.lp = y4 * M;
    out.lp18 = y3 * M;
    out.lp12 = y2 * M;
    out.lp6 = y1 * M;
    out.bp = (y1 - y2) * M;
    // At very low frequencies u1, y1 and y2 agree, and y1 - (u1 + y2) / 2 cancels to 0, which
    // makes this a high-pass. Its level drops as resonance rises.
    out.hp = (1.0f - 0.25f * k) * saturate((y1 - (u1 + y2) * 0.5f) * M);

    store(state.s[0], s1);
    store(state.s[1], s2);
    store(state.s[2], s3);
    store(state.s[3], s4);
    store(state.s[4], s5);
    store(state.s[5], s6);
}

// --- small vector helpers ----------------------------------------------------------

inline F4 abs4(F4 x) { return reinterpret_cast<F4>(reinterpret_cast<I4>(x) & 0x7FFFFFFF); }
// Like clampTo but with limits per lane; NaN again comes out as hi.
inline F4 clamp4(F4 v, F4 lo, F4 hi) { return max4(min4(v, hi), lo); }

// x - floor(x) in [0, 1). Values beyond 2^23 are whole numbers already and
// give 0, as do NaN and infinities.
inline F4 frac4(F4 x) {
    // Lanes that fail this test are replaced before the conversion to int, since that conversion
    // has no useful result for values out of range.
    const I4 ok = abs4(x) < splat(8388608.0f);
    const F4 xs = ok ? x : splat(0.0f);
    const F4 t = __builtin_convertvector(__builtin_convertvector(xs, I4), F4);
    F4 f = xs - t;
    // Conversion truncates toward zero, so -0.25 leaves f = -0.25 and becomes 0.75 here. A tiny
    // negative such as -1e-9 rounds to exactly 1 when 1 is added, which is why the next line maps
    // 1 back to 0.
    f = f < 0.0f ? f + 1.0f : f;
    return f >= 1.0f ? splat(0.0f) : f;
}

inline float frac1(double x) {
    if (!std::isfinite(x)) return 0.0f;
    const double f = x - std::floor(x);
    return f >= 1.0 ? 0.0f : float(f);
}

// The fast 2^x on four lanes (the same steps as the scalar one), x limited
// to lo..hi first (NaN reads as lo).
inline F4 exp2Lanes(F4 x, float lo, float hi) {
    using U4 = uint32_t __attribute__((vector_size(16)));
    x = x > lo ? x : splat(lo);
    x = x < hi ? x : splat(hi);
    // Adding 1.5 * 2^23 leaves the rounded integer in the low mantissa bits. For x = 2.3 this
    // gives n = 2 and f = 0.3; the polynomial yields 1.2312, and adding 2 to its exponent gives
    // 4.925. The trick needs x limited first, because the exponent addition does not check its
    // range.
    const F4 t = (x - 0.5f) + 12582912.0f;
    const I4 n = (reinterpret_cast<I4>(t) & 0x7FFFFF) - 0x400000;
    const F4 f = x - __builtin_convertvector(n, F4);
    const F4 p = ((0.079440236f * f + 0.22449434f) * f + 0.69606566f) * f + 1.0f;
    return reinterpret_cast<F4>(reinterpret_cast<U4>(p) + (reinterpret_cast<U4>(n) << 23));
}

// A selector read from the block: a bus index, "none" outside 0..74.
inline int32_t busIndex(int32_t selector) { return uint32_t(selector) < uint32_t(Osc::kSourceCount) ? selector : 0; }

// The indices are not checked here. They must come from busIndex or be bus constants.
inline F4 gather(const float* bus, const int32_t (&index)[4]) {
    return F4{bus[index[0]], bus[index[1]], bus[index[2]], bus[index[3]]};
}

// Value `index` (0..15) of an engine modulation source in this call's buffer;
// 0 for sources outside the buffer and for abnormal values.
inline float modAt(const OX_Globals* g, int32_t source, int32_t index) {
    // Each source holds 16 values per call, four for each chunk, so callers form the index as 4 *
    // chunk + j. Only the source is range-checked; index must already be within 0..15.
    if (!g->secondOutputBuffers || source < 0 || source >= g->numSecondOutputs) return 0.0f;
    return OX_FastMath::clearAbnormal(g->secondOutputBuffers[16 * source + index]);
}

// Written so that NaN fails the first comparison and returns lo.
inline float clampf(float v, float lo, float hi) { return v > lo ? (v < hi ? v : hi) : lo; }

// Lag coefficient for a time value: (2^t - 1) * 10 ms to 1 % of a step.
float lagCoefficient(float t, float oversampledRate) {
    // Zero, negative and NaN times give a coefficient of 0, with which the lag follows its input
    // at once. For t = 1 the span is 10 ms; at 96 kHz that is 960 steps and a coefficient of about
    // 0.9952.
    if (!(t > 0.0f)) return 0.0f;
    const double span = std::exp2(double(std::min(t, 20.0f))) - 1.0;
    return float(std::exp(-4.605170185988091 / (span * 0.01 * double(oversampledRate))));
}

void writeSilence(const OX_ModuleEntry* entry, OX_Globals* g, const Velorin_OscParams* P, int32_t k0, int32_t n) {
    const int32_t out = entry->outputChannel;
    // A work-buffer count of 0 does not block the write here, and render treats it the same way in
    // its own channel check.
    if (out + 1 < g->numChannelWorkBuffers || g->numChannelWorkBuffers == 0)
        for (int32_t c = 0; c < 2; ++c)
            std::memset(OX_ModuleKit::audioChunk(g, out + c, k0), 0, sizeof(float) * 16 * size_t(n));
    if (P)
        for (int32_t i = 0; i < 2; ++i) {
            // Both control lanes are silenced as well, so that no values from an earlier call
            // remain in them. Lane numbers of 0 or below are skipped.
            const int32_t lane = P->ownFirstOutput + i;
            if (lane > 0 && lane < g->numSecondOutputs) OX_ModuleKit::writeSilentModulation(g, lane, k0, n);
        }
}

// The per-call oscillator controls that the step reads besides the smoothed
// ones.
struct OscCall {
    // Points at the cosine table or into a pinned tap map, so it may be used only while the map
    // readers in render are alive.
    const float* table[4];
    F4 d;  // increment per oversampled step
};

// The sequencer's rows for this call.
struct SequencerCall {
    // A packed list of the running rows; its first rowCount entries are valid. The arrays length
    // and multiplier are indexed by the row number itself, not by the position in this list.
    int32_t rows[4];
    int32_t rowCount;
    int32_t length[4];
    double multiplier[4];
    double stepsPerChunk;
    double advance;       // snapshot position per chunk
    int32_t modSource;    // bus index, 0 without one
    float modDepth, morph;
    int32_t a, b;         // snapshots of the last chunk
    float w;
};

// Renders one voice for a range of 16-sample chunks. Values that need one evaluation per call are
// set up first; the chunk loop then moves the sequencer and the engine ramps, and the step loop
// inside it runs the patch at 2 or 4 times the host rate. Modules exchange signals through bus, so
// the order of the blocks in a step decides which inputs are current and which are one step old.
// kCalibrated chooses the cutoff law at compile time.
template <bool kCalibrated>
void render(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* g) {
    // The early returns here and below leave startFresh set, so the note's initialisation is still
    // carried out by the next call that gets through.
    if (!firstChunk || !chunkCount || !entry || !g) return;
    const int32_t k0 = *firstChunk, n = *chunkCount;
    if (!OX_ModuleKit::validChunkRange(k0, n) || n == 0) return;
    auto* V = static_cast<Record*>(entry->staticRecord);
    auto* P = static_cast<Velorin_OscParams*>(entry->parameters);
    auto* module = dynamic_cast<Velorin_Osc*>(entry->module);
    if (!V || !P) return;
    const int32_t outChannel = entry->outputChannel;
    if (g->numChannelWorkBuffers > 0 && outChannel + 1 >= g->numChannelWorkBuffers) return;
    const float sr = g->sampleRate;
    if (!OX_ModuleKit::usableSampleRate(sr)) {
        writeSilence(entry, g, P, k0, n);
        return;
    }
    const int32_t voiceIndex = entry->modulationTag;
    float* bus = V->bus;

    // 1. Set-up.
    const bool fresh = V->startFresh != 0;
    // Values other than 1 fall back to quality 0, which keeps F at 2 or 4, the two factors the
    // downsampling at the end handles.
    const int32_t quality = P->quality == 1 ? 1 : 0;
    const int32_t F = quality == 1 ? 4 : 2;
    const float srF = sr * float(F);
    if (kCalibrated && (std::fabs(sr - V->calibratedRate) > 1.0f || quality != V->calibratedQuality)) {
        // Each voice keeps its own curve: no voice writes what another reads.
        Velorin_OscFilter::buildCalibratedCurve(sr, quality, V->curve, Velorin_OscFilter::kCurvePoints);
        V->calibratedRate = sr;
        V->calibratedQuality = quality;
    }
    // The comparison also turns NaN into 1 step. With 4 steps, an input of 0.3 becomes floor(1.2 +
    // 0.5) / 4 = 0.25.
    const float steps = P->quantiserSteps >= 1.0f ? std::min(P->quantiserSteps, 1.0e6f) : 1.0f;
    const float stepsRecip = 1.0f / steps;
    // Feedback factor of the output DC blockers. Dividing by the oversampled rate keeps their
    // corner near 20 Hz at either quality.
    const float R = 1.0f - 126.0f / srF;
    const int32_t stepsPerChunk = 16 * F;
    const int32_t totalSteps = stepsPerChunk * n;
    // Parameter ramps last for the whole call, so adding (target - start) * smoothing at each step
    // arrives at the target on the last one.
    const float smoothing = 1.0f / float(totalSteps);

    // 2. Start of a note.
    if (fresh) {
        for (int32_t i = 0; i <= Record::kBusSize; ++i) bus[i] = 0.0f;
        // A constant 1 that the multiples use as their ring factor when no ring input is
        // connected.
        bus[Osc::kCurrent] = 1.0f;
        for (int32_t o = 0; o < 4; ++o) {
            float phase = 0.0f;
            switch (P->phaseReset[o]) {
                case 0: {
                    phase = OX_FastMath::quickRandom();
                    // A phase must stay below 1, so a random value of 1 is folded to 0.
                    if (phase >= 1.0f) phase = 0.0f;
                    break;
                }
                // Continues from the phase that was last stored in the module at the end of a
                // render call, so a new note can take over where another left off.
                case 2: phase = module ? module->catchPhase(o) : 0.0f; break;
                default: break;
            }
            V->accumulator[o] = phase;
            V->pmInput[o] = 0.0f;
            V->lag[o] = 0.0f;
        }
        std::memset(V->downState, 0, sizeof V->downState);
        std::memset(&V->filter, 0, sizeof V->filter);
        V->dcIn[0] = V->dcIn[1] = V->dcOut[0] = V->dcOut[1] = 0.0f;
        V->shPreviousTrigger = 0.0f;
        // Computed only at the start of a note and held after that, so a changed high-pass setting
        // takes effect with the next note.
        V->highPass = Velorin_OscFilter::highPassCoefficient(P->filterHighPass, srF);
    }

    // 3. Usage counts of the bus signals.
    std::memset(V->usage, 0, sizeof V->usage);
    {
        // Walks 82 consecutive int32 fields starting at pmSource, so the order and number of the
        // selector fields in Velorin_OscParams are part of this code. Inserting or moving a field
        // there changes what is counted.
        const int32_t* selectors = P->pmSource;
        for (int32_t f = 0; f < 82; ++f) {
            const int32_t* field = selectors + f;
            // Entries 2 and 3 of these arrays are engine source numbers read with modAt. Counted
            // as bus indices, they could mark a signal as used that nobody reads.
            const bool engineSource = (field == &P->filterFmSource1[2] || field == &P->filterFmSource1[3] ||
                                       field == &P->filterFmSource2[2] || field == &P->filterFmSource2[3] ||
                                       field == &P->resonanceModSource[2] || field == &P->resonanceModSource[3]);
            if (engineSource) continue;
            uint8_t& count = V->usage[busIndex(*field)];
            // The count stops at 255 instead of wrapping to 0, which would read as unused.
            if (count < 255) ++count;
        }
    }

    // 4. Block-rate values.
    const int32_t lastValue = 4 * (k0 + n - 1) + 3;
    bus[Osc::kRandom] = modAt(g, P->randomSource, lastValue);
    bus[Osc::kAlternate] = modAt(g, P->alternateSource, lastValue);
    bus[Osc::kStackIndex] = modAt(g, P->stackSource, lastValue);
    // Velocity is taken from the first chunk of the call, not the last as the three above, and
    // then stays constant through the call.
    bus[Osc::kVelocity] = modAt(g, P->velocitySource, 4 * k0 + 3);
    bus[Osc::kNotAvailable] = 0.0f;
    bus[Osc::kNone] = 0.0f;

    // 5. Noise for the call, one value per host sample.
    for (int32_t i = 0; i < 16 * n; ++i) {
        const float w = nextWhite(V->noiseSeed);
        // The running sum swaps the previous white value for the new one, and then the chosen
        // row's old value for the same new one. Updating the sum costs the same however many rows
        // there are.
        V->pinkSum = V->pinkSum - V->previousWhite + w;
        const int32_t r = gPinkRows.row[V->pinkCounter & 255u];
        ++V->pinkCounter;
        V->pinkSum -= V->pinkRows[r];
        V->pinkRows[r] = w;
        V->pink[i] = 0.125f * V->pinkSum;
        // The slight decay lets rounding errors in the running sum fade instead of building up
        // over a long note.
        V->pinkSum *= 0.99f;
        V->previousWhite = w;
        V->white[i] = w;
    }

    // 6. Sequencer set-up.
    SequencerCall seq{};
    {
        int32_t start = 0;
        for (int32_t row = 0; row < 4; ++row) {
            V->rowRunning[row] = 0;
            // A row nobody reads is skipped and its four steps go to the next running row, as
            // start is not moved. If only rows 1 and 3 run, row 1 gets steps 0 to 7 and row 3
            // steps 8 to 15. The last row always runs, so the 16 steps are always covered.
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
        // By default the sequencer makes 4 * divide steps per beat: at 120 beats per minute and 48
        // kHz, a divide of 1 gives 0.002667 steps per chunk, or 8 per second. Case 1 runs at a
        // sixteenth of that, and case 2 ignores the tempo and makes divide steps per second.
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
        // Without a modulation source the depth acts as a speed, where a depth of 1 moves one
        // snapshot in 8 beats. With a source, the bus signal moves the position instead and the
        // drift is 0.
        seq.advance = seq.modSource ? 0.0 : chunkBeats * double(seq.modDepth) / 480.0;
        if (seq.modSource) V->snapshotPosition = 0.0;
        if (fresh) {
            // Gate mode 2 restarts the rows and snapshots from 0, and mode 1 lines the rows up
            // with the host's song position. In other modes the stored phases simply run on.
            if (P->seqGate == 2) {
                V->snapshotPosition = 0.0;
                for (double& phase : V->rowPhase) phase = 0.0;
            } else if (P->seqGate == 1) {
                V->snapshotPosition = 0.0;
                // The value held here is beats per chunk. Dividing the steps per chunk by it below
                // gives steps per beat, and multiplying by the song position gives the steps since
                // the start. At 4 steps per beat, quarter 5 and length 16, q is 1.25 and the row
                // starts at step 4. A tempo of 0 gives NaN, which frac1 turns into 0.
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
                // No real step equals -1, so the first chunk of a note counts as a step change and
                // the gate test runs.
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
    // The readers must outlive the table pointers taken from them, so they are locals of render
    // itself and last until it returns.
    const OX_TapMapSlot::Reader mapReader1(mapUsed[0] ? P->mapSlot[0] : nullptr);
    const OX_TapMapSlot::Reader mapReader2(mapUsed[1] ? P->mapSlot[1] : nullptr);
    const float* const mapTables[2] = {mapReader1.data(), mapReader2.data()};
    OscCall osc{};
    // Keys, vibrato and the engine modulation of filters 3 and 4 are sampled once, at the first
    // value of the call.
    const float key0 = modAt(g, P->keySource, 4 * k0);
    const float key1 = modAt(g, P->keySource + 1, 4 * k0);
    const float vibrato = modAt(g, P->vibratoSource, 4 * k0);
    const double tempo = std::isfinite(g->tempo) ? g->tempo : 0.0;
    float pitchNote0 = 0.0f;
    F4 newPmDepth, newFmDepth, newPdDepth, newFractalDepth, newVolumeDepth, newVolume, newPdValue, newFractal;
    for (int32_t o = 0; o < 4; ++o) {
        // 7.1 Waveform table.
        const float* table = gCosine.v;
        const int32_t map = P->map[o];
        // If the map has no data, the oscillator keeps the cosine table.
        if ((map == 1 || map == 2) && mapTables[map - 1]) {
            // The level comes from the increment stored by the previous call, because this call's
            // increment is worked out further down. An increment of 0.001 passes 3/8192 and 3/4096
            // but not 3/2048, and so reads level 2.
            int32_t level = 0;
            while (level < 9 && V->increment[o] > kMipThresholds[level]) ++level;
            table = mapTables[map - 1] + level * OX_TapMapSlot::kLevelStride;
        }
        osc.table[o] = table;
        // 7.2-7.5 Pitch, frequency and increment.
        const float key = (o & 1) ? key1 : key0;
        // Maps a key of -1..1 to notes 0..128. The vibrato factors multiply to 0.01, so a depth of
        // 100 at full vibrato moves the pitch by one note.
        const float p = key * 64.0f + 64.0f + P->vibratoDepth * 0.005f * vibrato * 2.0f;
        if (o == 0) pitchNote0 = p;
        const float tune = P->tune[o];
        const float base = 110.0f * OX_FastMath::fastExp2(clampf((p - 69.0f) / 12.0f, -126.0f, 126.0f));
        float f;
        // Mode 1 multiplies the key's frequency by tune + 1 and mode 2 divides by it, each with a
        // factor of at least 1. Mode 3 takes tune as hertz, mode 4 follows the tempo (tune 4 at
        // tempo 120 is 1 Hz), and otherwise tune is an offset in notes. Note 69 corresponds to 110
        // Hz.
        switch (P->tuneMode[o]) {
            case 1: f = base * std::max(1.0f, tune + 1.0f); break;
            case 2: f = base / std::max(1.0f, tune + 1.0f); break;
            case 3: f = std::max(0.0f, tune); break;
            case 4: f = std::max(0.0f, float(double(tune) * tempo / 480.0)); break;
            default: f = 110.0f * OX_FastMath::fastExp2(clampf((p + tune - 69.0f) / 12.0f, -126.0f, 126.0f)); break;
        }
        const float fine = P->fine[o];
        // Type 1 adds tenths of a hertz and type 2 a tempo-based frequency. Type 3 is a ratio: 3
        // triples the frequency, -3 divides it by 3, and values between -1 and 0 leave it as it
        // is. Otherwise fine is in fiftieths of a note.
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
        // The comparison sends negative and NaN frequencies to 0. The cap at half the host rate
        // keeps the increment at 0.5 or less before modulation.
        f = f > 0.0f ? std::min(f, sr * 0.5f) : 0.0f;
        V->increment[o] = f / sr;
        osc.d[o] = V->increment[o] / float(F);
        // 7.6 Coefficients. Resolutions outside their tables read as 0 (the
        // stored value is left to the parameter manager).
        const int32_t pmRes = uint32_t(P->pmResolution[o]) <= 7u ? P->pmResolution[o] : 0;
        const int32_t fmRes = uint32_t(P->fmResolution[o]) <= 2u ? P->fmResolution[o] : 0;
        V->pmScale[o] = kPmScale[pmRes];
        // Dividing by the oversampled rate turns hertz into cycles per step. A table value of 100
        // therefore shifts the frequency by 400 Hz for a modulation signal of 1.
        V->linearFm[o] = kLinearFm[pmRes] * 4.0f / srF;
        V->relativeFm[o] = kRelativeFm[pmRes];
        const int32_t fractalType = std::clamp(P->fractalType[o], 0, 3);
        V->window0[o] = kFractalWindow[fractalType][0];
        V->window1[o] = kFractalWindow[fractalType][1];
        V->window2[o] = kFractalWindow[fractalType][2];
        V->fractalOn[o] = fractalType != 0 ? 1.0f : 0.0f;
        V->phaseOffset[o] = P->phase[o] / 100.0f;
        const int32_t wave1 = std::clamp(P->pdWave1[o], 0, 7);
        // A second waveform of 0 means the same as the first; otherwise its numbers are shifted up
        // by one. Equal waveforms make the differences below 0, so both halves of the cycle match.
        const int32_t wave2 = P->pdWave2[o] == 0 ? wave1 : std::clamp(P->pdWave2[o] - 1, 0, 7);
        for (int32_t c = 0; c < 13; ++c) {
            V->pdWave[c][o] = kPdWaves[wave1][c];
            V->pdWaveDifference[c][o] = kPdWaves[wave2][c] - kPdWaves[wave1][c];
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
    int32_t rmSelector[4];
    for (int32_t i = 0; i < 4; ++i) {
        const float g1 = P->gain12[i] / 100.0f, g2 = P->gain34[i] / 100.0f;
        const bool ring = busIndex(P->inRM[i]) != 0;
        // With a ring input r and gains g1, g2, the first pair is scaled by 1 - g1 + g1 * r and
        // the second by 1 - g2 * r. At full gains and r = 0.25 the pairs mix at 0.25 and 0.75, a
        // crossfade. Without a ring input the same formula in the step reduces to the plain gains,
        // because r reads 0 and the selector reads the constant 1.
        newGain1[i] = ring ? 1.0f - g1 : g1;
        newGain2[i] = ring ? 1.0f - g2 : g2;
        rmSelector[i] = ring ? busIndex(P->inRM[i]) : Osc::kCurrent;
    }
    for (int32_t ch = 0; ch < 4; ++ch) {
        // Lags 0 and 1 share the first attack and release pair, lags 2 and 3 the second.
        const int32_t l = ch / 2;
        V->lagAttack[ch] = lagCoefficient(P->lagTime[2 * l], srF);
        V->lagRelease[ch] = lagCoefficient(P->lagTime[2 * l + 1], srF);
    }

    // 9. Filters.
    F4 newFilterGain, newCutoff, newResonance, newFilterFm1, newFilterFm2;
    float developer[Velorin_OscFilter::kCurvePoints];
    if (!kCalibrated) Velorin_Osc::developerValues(developer);
    for (int32_t i = 0; i < 4; ++i) {
        const float key = (i & 1) ? key1 : key0;
        // A key follow of 100 turns a key of -1..1 into 0..128 notes on top of the cutoff setting,
        // on the same scale as the oscillator pitch.
        float c = (key + 1.0f) * P->keyFollow[i] * 0.64f + P->cutoff[i];
        // Filters 3 and 4 take their modulation from engine sources once per call, folded into the
        // smoothed cutoff. Filters 1 and 2 read bus signals at each step, so only they keep FM
        // depths.
        if (i >= 2) {
            c += P->filterFmDepth1[i] * modAt(g, P->filterFmSource1[i], 4 * k0) +
                 P->filterFmDepth2[i] * modAt(g, P->filterFmSource2[i], 4 * k0);
            newFilterFm1[i] = newFilterFm2[i] = 0.0f;
        } else {
            newFilterFm1[i] = P->filterFmDepth1[i];
            newFilterFm2[i] = P->filterFmDepth2[i];
        }
        if (!kCalibrated && c > 6.0f) c = Velorin_OscFilter::developerCorrection(developer, c);
        newCutoff[i] = c;
        newResonance[i] = P->resonance[i] * 0.02f;
        // The gain's own range keeps the drive between about 0.064 and 15.7,
        // so its compensation stays finite.
        const float gain = clampf(P->filterInputGain[i], -48.0f, 48.0f) * 0.5f;
        // The exponent factor is close to one doubling per 6 dB, and the setting has been halved
        // before: an input gain of 12 gives 6 and a drive of about 1.99.
        newFilterGain[i] = OX_FastMath::fastExp2(gain * 0.16562499f);
    }
    const F4 H = splat(V->highPass);
    const float formulaScale = Velorin_OscFilter::kFormulaScale / srF;
    const int32_t filterLink = P->filterLink;
    int32_t filterIn[4], filterInB[4], filterFm1[4], filterFm2[4], resSource[4];
    F4 resDepth;
    for (int32_t i = 0; i < 4; ++i) {
        filterIn[i] = busIndex(P->filterInput[i]);
        filterInB[i] = busIndex(P->filterInputB[i]);
        filterFm1[i] = i < 2 ? busIndex(P->filterFmSource1[i]) : 0;
        filterFm2[i] = i < 2 ? busIndex(P->filterFmSource2[i]) : 0;
        resSource[i] = i < 2 ? busIndex(P->resonanceModSource[i]) : 0;
        resDepth[i] = i < 2 ? P->resonanceModDepth[i] * 0.02f : 0.0f;
    }

    // 10. Smoothing from the previous call's values (the new ones at a note's start).
    struct Smoothed {
        F4 value, step;
    };
    // Returns the start value and the increment per step, and stores the target as the start for
    // the next call. The old values must be loaded before they are overwritten. At the start of a
    // note both ends are equal, so nothing glides in from the note before.
    auto smooth = [&](float (&previous)[4], F4 target) {
        const F4 from = fresh ? target : load(previous);
        store(previous, target);
        return Smoothed{from, (target - from) * smoothing};
    };
    Smoothed pmDepth = smooth(V->pmDepth, newPmDepth), fmDepth = smooth(V->fmDepth, newFmDepth);
    Smoothed pdDepth = smooth(V->pdDepth, newPdDepth), fractalDepth = smooth(V->fractalDepth, newFractalDepth);
    Smoothed volumeDepth = smooth(V->volumeDepth, newVolumeDepth), volume = smooth(V->volume, newVolume);
    Smoothed pdValue = smooth(V->pdValue, newPdValue), fractal = smooth(V->fractalValue, newFractal);
    Smoothed gain1 = smooth(V->gain1, newGain1), gain2 = smooth(V->gain2, newGain2);
    Smoothed filterGain = smooth(V->filterGain, newFilterGain), cutoff = smooth(V->filterCutoff, newCutoff);
    Smoothed resonance = smooth(V->filterResonance, newResonance);
    Smoothed filterFm1Depth = smooth(V->filterFmDepth1, newFilterFm1);
    Smoothed filterFm2Depth = smooth(V->filterFmDepth2, newFilterFm2);

    // Selectors of the step.
    int32_t fmSource[4], pmSource[4], pdSource[4], volumeSource[4], fractalSource[4], lagInput[4];
    int32_t in1A[4], in1B[4], inRM[4], in2A[4], in2B[4];
    for (int32_t i = 0; i < 4; ++i) {
        fmSource[i] = busIndex(P->fmSource[i]);
        pmSource[i] = busIndex(P->pmSource[i]);
        pdSource[i] = busIndex(P->pdSource[i]);
        volumeSource[i] = busIndex(P->volumeSource[i]);
        fractalSource[i] = busIndex(P->fractalSource[i]);
        lagInput[i] = busIndex(P->lagInput[i]);
        in1A[i] = busIndex(P->in1A[i]);
        in1B[i] = busIndex(P->in1B[i]);
        inRM[i] = busIndex(P->inRM[i]);
        in2A[i] = busIndex(P->in2A[i]);
        in2B[i] = busIndex(P->in2B[i]);
    }
    const int32_t shSource = busIndex(P->shSource), shTrigger = busIndex(P->shTrigger);
    const int32_t quantiserSource = busIndex(P->quantiserSource);
    const int32_t inverter[2] = {busIndex(P->inverterSource[0]), busIndex(P->inverterSource[1])};
    const int32_t rectifier[2] = {busIndex(P->rectifierSource[0]), busIndex(P->rectifierSource[1])};
    const int32_t out1 = busIndex(P->outSource1), out1B = busIndex(P->outSource1B);
    const int32_t out2 = busIndex(P->outSource2), out2B = busIndex(P->outSource2B);

    const F4 phaseOffset = load(V->phaseOffset), pmScale = load(V->pmScale);
    const F4 linearFm = load(V->linearFm), relativeFm = load(V->relativeFm);
    const F4 w0 = load(V->window0), w1 = load(V->window1), w2 = load(V->window2), fractalOn = load(V->fractalOn);
    // The fractal's power of 2 only where a fractal type is on; elsewhere
    // its value is 0 and the power 1.
    const bool anyFractal = V->fractalOn[0] + V->fractalOn[1] + V->fractalOn[2] + V->fractalOn[3] > 0.0f;
    F4 waveA[13], waveD[13];
    for (int32_t c = 0; c < 13; ++c) {
        waveA[c] = load(V->pdWave[c]);
        waveD[c] = load(V->pdWaveDifference[c]);
    }
    F4 accumulator = load(V->accumulator);
    F4 pmIn = load(V->pmInput);
    FilterOutputs fo{};
    F4 lastCutoff = newCutoff, lastG = splat(0.0f);

    // Interleaved stereo for up to 4 chunks of 16 host samples at 4 times the rate, the most a
    // call can produce.
    alignas(16) float oversampled[2 * 64 * 4];
    // Maps the step within a chunk to one of its four modulation values: 64 steps shifted by 4, or
    // 32 shifted by 3, both give 0 to 3.
    const int32_t shift = F == 4 ? 4 : 3;
    const int32_t vib = P->vibratoSource;
    // Pairs with lfoBus by position, so both lists must be changed together.
    const int32_t lfoSources[8] = {vib, vib + 4, vib + 1, vib + 5, vib + 2, vib + 6, P->modMapSource[0],
                                   P->modMapSource[1]};
    const int32_t lfoBus[8] = {Osc::kLfo1Tri, Osc::kLfo2Tri, Osc::kLfo1Sqr, Osc::kLfo2Sqr,
                               Osc::kLfo1Rnd, Osc::kLfo2Rnd, Osc::kMap1Signal, Osc::kMap2Signal};
    const int32_t rampedSource[kRampedCount] = {
        P->envelopeSource,     P->envelopeSource + 1, P->envelopeSource + 2, P->envelopeSource + 3,
        P->modWheelSource,     P->pitchWheelSource,   P->keySource,          P->velocitySource + 1,
        P->breathSource,       P->gateSource,         P->expressionSource,   P->rampSource[0],
        P->rampSource[1],      P->keySource + 1};
    const float* stepValues = module ? module->sequencer().stepValues : nullptr;

    // 11. Chunks.
    for (int32_t c = 0; c < n; ++c) {
        const int32_t chunk = k0 + c;
        // 12. Sequencer.
        {
            double& pos = V->snapshotPosition;
            pos += seq.advance;
            if (pos > 8.0) pos -= 8.0;
            if (pos < 0.0) pos += 8.0;
            if (!(pos >= 0.0 && pos <= 8.0)) pos = std::isfinite(pos) ? pos - 8.0 * std::floor(pos / 8.0) : 0.0;
            // Adding 32 leaves the position unchanged modulo 8. The floor wrap on the next
            // statement brings negative sums back into range too.
            double Pm = (seq.modSource ? double(bus[seq.modSource]) * double(seq.modDepth) : 0.0) + 32.0 +
                        double(seq.morph) + pos;
            Pm = std::isfinite(Pm) ? Pm - 8.0 * std::floor(Pm / 8.0) : 0.0;
            int32_t a = int32_t(Pm);
            float w = float(Pm - double(a));
            // Rounding in the wrap can give exactly 8. Snapshot 7 with weight 1 then reads fully
            // from snapshot 0, which is the same place, and no ninth snapshot is touched. At 7.25
            // the blend is three quarters of snapshot 7 and a quarter of snapshot 0.
            if (a > 7) {
                a = 7;
                w = 1.0f;
            }
            seq.a = a;
            seq.b = (a + 1) & 7;
            seq.w = w;
            for (int32_t i = 0; i < seq.rowCount; ++i) {
                const int32_t row = seq.rows[i];
                const double length = double(seq.length[row]);
                double& phase = V->rowPhase[row];
                phase += seq.multiplier[row] * seq.stepsPerChunk;
                if (!std::isfinite(phase)) phase = 0.0;
                // One subtraction covers the usual wrap; the next line handles phases several
                // lengths too far, as when a row has become shorter since the last call.
                if (phase >= length) phase -= length;
                if (phase >= length || phase < 0.0) phase -= length * std::floor(phase / length);
                const int32_t S = V->rowStart[row];
                const int32_t step = std::clamp(S + int32_t(phase), S, S + seq.length[row] - 1);
                float v = 0.0f;
                if (stepValues) {
                    const float A = stepValues[16 * seq.a + step], B = stepValues[16 * seq.b + step];
                    v = (A + (B - A) * seq.w) * 0.01f;
                }
                // Gates change only when a row enters a new step. A positive value opens a closed
                // gate and a value of 0 or less closes an open one, so neighbouring positive steps
                // hold the gate open. Closing is not done in the first call of a note.
                if (step != V->rowStep[row] && module) {
                    if (V->rowGate[row]) {
                        if (v <= 0.0f && !fresh) module->setSequencerGate(0, voiceIndex, row, reinterpret_cast<Velorin_OscVoice*>(V));
                    } else if (v > 0.0f) {
                        module->setSequencerGate(1, voiceIndex, row, reinterpret_cast<Velorin_OscVoice*>(V));
                    }
                }
                // Must come after the comparison above, which needs the previous step.
                V->rowStep[row] = step;
                std::atomic_ref<float>(V->rowValue[row]).store(v, std::memory_order_relaxed);
                bus[Osc::kSeq4 + row] = v;
            }
        }

        // 11.2 Ramp targets.
        float rampStep[kRampedCount];
        for (int32_t i = 0; i < kRampedCount; ++i) {
            const float target = modAt(g, rampedSource[i], 4 * chunk + 3);
            float& current = bus[kRampedBus[i]];
            // A new note starts on the target, which makes the ramp 0; otherwise the ramp runs
            // from the value the last chunk ended on.
            if (fresh) current = target;
            rampStep[i] = (target - current) / float(stepsPerChunk);
        }
        float lfoValues[8][4];
        for (int32_t k = 0; k < 8; ++k)
            for (int32_t j = 0; j < 4; ++j) lfoValues[k][j] = modAt(g, lfoSources[k], 4 * chunk + j);

        // 13. Oversampled steps.
        for (int32_t s = 0; s < stepsPerChunk; ++s) {
            // 13.1
            pmDepth.value += pmDepth.step;
            fmDepth.value += fmDepth.step;
            pdDepth.value += pdDepth.step;
            fractalDepth.value += fractalDepth.step;
            volumeDepth.value += volumeDepth.step;
            volume.value += volume.step;
            pdValue.value += pdValue.step;
            fractal.value += fractal.step;
            gain1.value += gain1.step;
            gain2.value += gain2.step;
            filterGain.value += filterGain.step;
            cutoff.value += cutoff.step;
            resonance.value += resonance.step;
            filterFm1Depth.value += filterFm1Depth.step;
            filterFm2Depth.value += filterFm2Depth.step;
            // 13.2 Noise.
            const int32_t hostSample = 16 * c + s / F;
            // Noise has one value per host sample and is held for the F steps that make it up.
            bus[Osc::kPink] = V->pink[hostSample];
            bus[Osc::kWhite] = V->white[hostSample];
            // 13.3 LFO and map signals.
            const int32_t q = s >> shift;
            // These signals hold each value for four host samples and jump to the next, unlike the
            // ramped ones below.
            for (int32_t k = 0; k < 8; ++k) bus[lfoBus[k]] = lfoValues[k][q];
            // 13.4 Ramped engine signals.
            for (int32_t i = 0; i < kRampedCount; ++i) bus[kRampedBus[i]] += rampStep[i];
            // 13.5 Lags.
            for (int32_t ch = 0; ch < 4; ++ch) {
                const float x = bus[lagInput[ch]];
                float& y = V->lag[ch];
                // A rising input uses the attack coefficient and a falling one the release. Since
                // lags run before the oscillators and filters, they hear those from the previous
                // step.
                y = x + (y - x) * (y < x ? V->lagAttack[ch] : V->lagRelease[ch]);
                bus[Osc::kLag1A + ch] = y;
            }
            // 13.6 Oscillator input latches.
            const F4 fractalIn = gather(bus, fractalSource) * fractalOn;
            const F4 volumeIn = gather(bus, volumeSource);
            const F4 fmIn = gather(bus, fmSource);
            // 13.7 Oscillators.
            const F4 pm = pmIn * pmDepth.value;
            // The exponential part is limited to 32 octaves either way, well inside the exponent
            // range exp2Lanes can handle. Relative modulation scales the increment and can make it
            // negative, in which case the phase runs backwards and frac4 still wraps it.
            const F4 increment = osc.d * exp2Lanes(fmIn * fmDepth.value, -32.0f, 32.0f) * (1.0f + relativeFm * pm);
            accumulator = frac4(accumulator + increment + linearFm * pm);
            // Phase modulation and the offset are added for this step only and never enter the
            // accumulator, so they cause no lasting drift.
            const F4 phi = frac4(pm * pmScale + accumulator + phaseOffset);
            F4 x2;
            if (anyFractal) {
                const F4 r = fractal.value + fractalIn * fractalDepth.value;
                // The phase runs 2^r times as fast inside one cycle: r = 2 puts four copies of the
                // waveform under a single fractal window.
                x2 = 2.0f * frac4(phi * exp2Lanes(r, 0.0f, 24.0f));
            } else {
                x2 = 2.0f * frac4(phi);
            }
            // Each half of the doubled phase is a full pass through a waveform. h picks the
            // coefficients, the first waveform for the lower half and the second for the upper.
            const I4 upper = x2 >= 1.0f;
            const F4 h = upper ? splat(1.0f) : splat(0.0f);
            const F4 x = x2 - h;
            const F4 pdIn = gather(bus, pdSource);
            // Latched for the next step, after this step's phase was computed and before the new
            // oscillator outputs reach the bus. An oscillator used as a PM source is therefore
            // heard two steps later, and moving this line changes the sound of feedback patches.
            pmIn = gather(bus, pmSource);
            F4 cf[13];
            for (int32_t k = 0; k < 13; ++k) cf[k] = waveA[k] + h * waveD[k];
            const F4 amount = clamp4(pdValue.value + pdIn * pdDepth.value, splat(0.0f), splat(1.0f));
            const F4 oneMinus = 1.0f - amount;
            // W falls from 1 at amount 0 to 1 - c12 at amount 1. The table keeps c12 at 0.995 or
            // less, so W stays above 0 and the division by it below is defined.
            const F4 W = 1.0f - cf[12] + oneMinus * oneMinus * cf[12];
            const F4 b0 = cf[0] * W, b1 = cf[1] * W + cf[2], b3 = cf[3] * W + cf[4];
            const F4 e = cf[6] * W + cf[7];
            // The cases are applied from the last segment to the first, so the lowest matching
            // breakpoint wins. For Saw at amount 0, W is 1 and psi equals x, a plain cosine. At
            // full amount W is 0.01, and the first half of the cosine is squeezed into the first
            // 0.5 % of x.
            F4 psi = x < b3 ? (x - b1) / e + 0.5f : splat(0.0f);
            psi = x < b1 ? splat(0.5f) : psi;
            psi = x < b0 ? cf[5] * x / W : psi;
            psi = frac4(psi);
            F4 t;
            for (int32_t o = 0; o < 4; ++o) {
                const float position = psi[o] * float(kTableSize);
                // The clamp keeps the pair of points read below inside the table and its guard
                // points.
                const int32_t i = std::clamp(int32_t(position), 0, kTableSize);
                const float fr = position - float(i);
                const float* tab = osc.table[o];
                t[o] = tab[i] + (tab[i + 1] - tab[i]) * fr;
            }
            const F4 wf = min4(abs4(1.0f - phi * w1) * w2 + w0, splat(1.0f));
            const F4 wh = min4(abs4(1.0f - cf[8] * x) * cf[10] + cf[9], splat(1.0f));
            // The window scales t + 1, not t, so a closed window rests at -1. That is also the
            // cosine's value at the start of its cycle, so the shape joins up there.
            const F4 raw = wf * wh * (t + 1.0f) - 1.0f;
            // Modulation can silence an oscillator but not invert it, as the level stops at 0.
            const F4 level = max4(volumeIn * volumeDepth.value + volume.value, splat(0.0f));
            const F4 output = level * raw;
            for (int32_t o = 0; o < 4; ++o) {
                bus[Osc::kOscRaw1 + o] = raw[o];
                bus[Osc::kOsc1 + o] = output[o];
            }
            // 13.8 Sample-and-hold on a rising crossing of 0.
            const float trigger = bus[shTrigger];
            // The held value stays on the bus between triggers, so it has to keep its own slot
            // from step to step.
            if (trigger > 0.0f && V->shPreviousTrigger <= 0.0f) bus[Osc::kSampleHold1] = bus[shSource];
            V->shPreviousTrigger = trigger;
            // 13.9 Quantiser.
            bus[Osc::kQuantiser1] = std::floor(bus[quantiserSource] * steps + 0.5f) * stepsRecip;
            // 13.10 Inverters and rectifiers.
            bus[Osc::kInverter1] = -bus[inverter[0]];
            bus[Osc::kInverter1 + 1] = -bus[inverter[1]];
            bus[Osc::kRectifier1] = std::fabs(bus[rectifier[0]]);
            bus[Osc::kRectifier1 + 1] = std::fabs(bus[rectifier[1]]);
            // 13.11 Multiples.
            {
                const F4 a1 = gather(bus, in1A), a2 = gather(bus, in1B), rm = gather(bus, inRM);
                const F4 rmSel = gather(bus, rmSelector), b1m = gather(bus, in2A), b2m = gather(bus, in2B);
                const F4 m = (b1m + b2m) * ((gain2.value - 1.0f) * rmSel + 1.0f) +
                             (a1 + a2) * ((1.0f - gain1.value) * rm + gain1.value);
                // Limits what a multiple can feed back into itself through the bus. All four
                // inputs were gathered before this point, so multiples that read one another see
                // the previous step.
                const F4 clamped = clamp4(m, splat(-10.0f), splat(10.0f));
                for (int32_t i = 0; i < 4; ++i) bus[Osc::kMultiple1 + i] = clamped[i];
            }
            // 13.12 Filters.
            {
                const F4 input = gather(bus, filterIn) + gather(bus, filterInB);
                const F4 fm1 = gather(bus, filterFm1), fm2 = gather(bus, filterFm2);
                const F4 resMod = gather(bus, resSource) * resDepth;
                F4 note = fm1 * filterFm1Depth.value + cutoff.value + fm2 * filterFm2Depth.value;
                // Link 1 makes the second cutoff an offset from the first. Link 2 treats them as
                // centre and spread: 60 and 12 become 54 and 66. Filters 3 and 4 are not affected.
                if (filterLink == 1) {
                    note[1] = note[0] + note[1];
                } else if (filterLink == 2) {
                    const float c1 = note[0], c2 = note[1];
                    note[0] = c1 - c2 * 0.5f;
                    note[1] = c1 + c2 * 0.5f;
                }
                const F4 gc = kCalibrated ? curveCoefficientLanes(V->curve, note)
                                          : formulaCoefficientLanes(note, formulaScale);
                const F4 drive = filterGain.value;
                ladderStep(V->filter, input, drive, driveCompensation(drive), gc,
                                        resonance.value + resMod, H,
                                        splat(Velorin_OscFilter::kNoiseDrive * bus[Osc::kWhite]), fo);
                lastCutoff = note;
                lastG = gc;
                // The filter outputs appear on the bus late in the step, so the outputs below read
                // them at once while oscillators, lags and multiples read them in the next step.
                bus[Osc::kLowpass1] = fo.lp[0];
                bus[Osc::kHighpass1] = fo.hp[0];
                bus[Osc::kLowpass2] = fo.lp[1];
                bus[Osc::kHighpass2] = fo.hp[1];
                bus[Osc::kBP1] = fo.bp[0];
                bus[Osc::kBP2] = fo.bp[1];
                bus[Osc::kLP6_1] = fo.lp6[0];
                bus[Osc::kLP6_2] = fo.lp6[1];
                bus[Osc::kLP12_1] = fo.lp12[0];
                bus[Osc::kLP12_2] = fo.lp12[1];
                bus[Osc::kLP18_1] = fo.lp18[0];
                bus[Osc::kLP18_2] = fo.lp18[1];
                bus[Osc::kFilter3LP] = fo.lp[2];
                bus[Osc::kFilter4LP] = fo.lp[3];
                bus[Osc::kFilter3HP] = fo.hp[2];
                bus[Osc::kFilter4HP] = fo.hp[3];
                bus[Osc::kFilter3BP] = fo.bp[2];
                bus[Osc::kFilter4BP] = fo.bp[3];
            }
            // 13.13 Outputs through the DC blockers.
            const float left = bus[out1] + bus[out1B], right = bus[out2] + bus[out2B];
            // One-pole DC blocker: the difference removes a constant input and R times the last
            // output keeps the rest. The old input and output are needed here, so the state is
            // updated afterwards.
            const float yl = left - V->dcIn[0] + R * V->dcOut[0];
            const float yr = right - V->dcIn[1] + R * V->dcOut[1];
            V->dcIn[0] = left;
            V->dcIn[1] = right;
            V->dcOut[0] = yl;
            V->dcOut[1] = yr;
            const int32_t frame = c * stepsPerChunk + s;
            oversampled[2 * frame] = yl;
            oversampled[2 * frame + 1] = yr;
        }
    }

    // 14. Down to the host rate.
    {
        alignas(16) OX_Polyphase::StageState s1, s2;
        // The stages work on aligned local copies, which are written back so that the filters
        // continue without a break in the next call. At 2 times oversampling the second stage's
        // state passes through unchanged.
        std::memcpy(s1.m, V->downState[0], sizeof s1.m);
        std::memcpy(s2.m, V->downState[1], sizeof s2.m);
        float* outL = OX_ModuleKit::audioChunk(g, outChannel, k0);
        float* outR = OX_ModuleKit::audioChunk(g, outChannel + 1, k0);
        if (F == 2)
            OX_Polyphase::downsample2x(outL, outR, oversampled, 16 * n, s1);
        else
            OX_Polyphase::downsample4x(outL, outR, oversampled, 16 * n, s1, s2);
        std::memcpy(V->downState[0], s1.m, sizeof s1.m);
        std::memcpy(V->downState[1], s2.m, sizeof s2.m);
    }

    // 15. Control outputs.
    for (int32_t i = 0; i < 2; ++i) {
        const float target = bus[busIndex(P->cvSource[i])];
        const float start = fresh ? target : V->cvPrevious[i];
        // Stored before the lane checks, so a lane that becomes available later starts from the
        // latest value.
        V->cvPrevious[i] = target;
        const int32_t lane = P->ownFirstOutput + i;
        if (lane <= 0 || lane >= g->numSecondOutputs || !g->secondOutputBuffers) continue;
        float* values = OX_ModuleKit::modulationChunk(g, lane, k0);
        const float stepSize = (target - start) / float(4 * n);
        // Using j + 1 makes the last value equal the target, which is where the next call starts.
        for (int32_t j = 0; j < 4 * n; ++j) values[j] = start + float(j + 1) * stepSize;
        // The lane counts as active if either end of the ramp is nonzero, so a fade to 0 is still
        // marked as active.
        if (g->secondOutputValues) OX_ModuleKit::activityWord(g, lane) = (start != 0.0f || target != 0.0f) ? 1 : 0;
    }

    // 16. End of the call.
    store(V->accumulator, accumulator);
    store(V->pmInput, pmIn);
    // Keeps abnormal values from being carried into the next call, where these recursive states
    // would hold on to them.
    for (int32_t ch = 0; ch < 4; ++ch) V->lag[ch] = OX_FastMath::clearAbnormal(V->lag[ch]);
    for (int32_t ch = 0; ch < 2; ++ch) {
        V->dcIn[ch] = OX_FastMath::clearAbnormal(V->dcIn[ch]);
        V->dcOut[ch] = OX_FastMath::clearAbnormal(V->dcOut[ch]);
    }
    V->lastCutoff = lastCutoff[0];
    V->lastCoefficient = lastG[0];
    if (module) {
        // The stored phase includes the phase offset but not the phase modulation.
        const F4 caught = frac4(accumulator + phaseOffset);
        for (int32_t o = 0; o < 4; ++o) module->storeCatchPhase(o, caught[o]);
        Velorin_Osc::recordCapture(pitchNote0, lastCutoff[0], lastG[0]);
        // The displays are shared by all voices, so only the engine's current voice writes them.
        // The single values are stored with relaxed atomics, which means a reader may see a mix of
        // old and new ones but no torn value.
        if (g->currentVoice == voiceIndex) {
            Velorin_Osc::SequencerValues& sv = module->sequencer();
            std::atomic_ref<int64_t>(sv.displayStamp).store(g->chunkCounter + k0, std::memory_order_relaxed);
            for (int32_t l = 0; l < Velorin_Osc::kSteps; ++l) {
                const float A = sv.stepValues[16 * seq.a + l], B = sv.stepValues[16 * seq.b + l];
                std::atomic_ref<float>(sv.stepMeters[l]).store((A + (B - A) * seq.w) * 0.01f, std::memory_order_relaxed);
                bool current = false;
                // A step lights up if any running row stands on it. Rows own separate ranges of
                // steps, so several can be lit at once.
                for (int32_t i = 0; i < seq.rowCount; ++i) current = current || V->rowStep[seq.rows[i]] == l;
                std::atomic_ref<float>(sv.stepLights[l]).store(current ? 1.0f : 0.0f, std::memory_order_relaxed);
            }
            std::atomic_ref<float>(sv.snapshotMeter).store(float(seq.a) + seq.w, std::memory_order_relaxed);
        }
    }
    // Cleared last, once the whole call has been rendered with the start-of-note rules.
    V->startFresh = 0;
}

}  // namespace

// Entry point that reads the cutoff coefficient from the curve kept in each voice's record, which
// render rebuilds when the sample rate or quality changes.
void renderCalibrated(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* globals) {
    render<true>(firstChunk, chunkCount, entry, globals);
}

// Entry point that computes the coefficient from the exponential formula at each step, with
// cutoffs above 6 first adjusted by the developer values. It leaves the calibrated curve in the
// record alone.
void renderUncalibrated(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* globals) {
    render<false>(firstChunk, chunkCount, entry, globals);
}

}  // namespace oscreference
