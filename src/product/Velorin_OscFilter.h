#pragma once
// The oscillator block's filter section: four zero-delay-feedback ladder
// low-passes computed as the four lanes of one vector, with a soft saturator
// sigma(S(v)) in every stage, resonance feedback through a pair of one-pole
// high-passes solved in closed form, and six tapped outputs. The cutoff
// coefficient comes either from a formula (the uncalibrated variant) or from
// a tuning curve of cubic segments built from measured tuning data, so that
// the resonant peak lands on the frequency of the cutoff note
// (220 Hz * 2^((note - 69) / 12), the pitch scale of the block's oscillators).
//
// All functions are [any thread] and allocation-free; the step runs once per
// oversampled sample on the render threads.
#include <cstdint>

#include "OrvexFrame/dsp/OX_Vec4.h"

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace Velorin_OscFilter {

using F4 = OX_Vec4::F4;

constexpr float kFormulaScale = 1382.3008f;  // 2 pi 220: the prewarp of note 69
constexpr float kCoefficientLimit = 0.79f;   // before the halving: g <= T(0.395) ~ 0.417
constexpr float kMaxCoefficient = 0.45f;     // bound of curve values between its points
// Feedback bound: keeps 4k g^4 H^2 / (1 + g)^4 below 0.6 at the largest
// coefficient, so the closed-form feedback's denominator never nears 0.
constexpr float kMaxFeedback = 16.0f;
constexpr float kNoiseDrive = 0.0001f;  // white noise added to the drive: the filters never settle into silence
constexpr int32_t kCurvePoints = 30;
constexpr int32_t kCurveCapacity = 96;
constexpr int32_t kTableRows = 32;
constexpr int32_t kRates = 4;
constexpr float kHighPassFrequencies[3] = {20.0f, 35.0f, 50.0f};  // "FiltHP" 0..2

// One cubic segment of the tuning curve: g(h) = ((A h - B) h + C) h + D for h
// in 0..1 across the notes 6j .. 6j + 6 of segment j.
struct Segment {
    float a, b, c, d;
};

// A point of the tuning data: note, tuned note, weight (0 = not measured; a
// measured row carries the coefficient it was measured with).
struct TuningPoint {
    float note, tuned, weight;
};

// The measured tuning data: quality ("Good" 0, "High" 1) by reference rate
// (44100, 48000, 88200, 96000 Hz) by 32 rows of (note, tuned note, weight);
// row i has note 6i, rows 7..21 (notes 42..126) are measured, the others
// carry tuned = note and weight 0, the last two are zero.
extern const float kTuningData[2][kRates][kTableRows][3];
extern const float kReferenceRates[kRates];

// --- shaping functions -----------------------------------------------------------

namespace detail {
OX_VEC4_INLINE F4 clamp4(F4 v, float lo, float hi) {
    return OX_Vec4::max(OX_Vec4::min(v, OX_Vec4::splat(hi)), OX_Vec4::splat(lo));
}
OX_VEC4_INLINE F4 sqrt4(F4 v) {
#if defined(__SSE2__)
    return reinterpret_cast<F4>(_mm_sqrt_ps(reinterpret_cast<__m128>(v)));
#else
    return F4{__builtin_sqrtf(v[0]), __builtin_sqrtf(v[1]), __builtin_sqrtf(v[2]), __builtin_sqrtf(v[3])};
#endif
}
}  // namespace detail

// S(v) = v (1 + v^2 (0.16489087 + 0.00985468 v^2)).
OX_VEC4_INLINE F4 shape(F4 v) {
    const F4 v2 = v * v;
    return v * (1.0f + v2 * (0.16489087f + 0.00985468f * v2));
}

// sigma(S(v)) with sigma(v) = v / sqrt(1 + v^2) through the processor's
// reciprocal-square-root estimate, the input limited to +-64 (where the
// result is already 1 to float precision). The limit applies to the result:
// outside +-64, and for NaN, the value at 64 with the input's sign. That is
// the value the limited input gives, without two comparisons in front of
// every saturation of the ladder's dependency chain.
OX_VEC4_INLINE F4 saturateInside(F4 v) {
    const F4 s = shape(v);
    return s * OX_Vec4::rsqrtEstimate(1.0f + s * s);
}
OX_VEC4_INLINE F4 saturate(F4 v, F4 limit) {
    using I4 = int32_t __attribute__((vector_size(16)));
    const I4 inside = OX_Vec4::abs(v) <= 64.0f;
    return inside ? saturateInside(v) : OX_Vec4::withSignOf(limit, v);
}
// sigma(S(64)): the saturation's value for inputs beyond +-64.
OX_VEC4_INLINE F4 saturationLimit() { return saturateInside(OX_Vec4::splat(64.0f)); }
OX_VEC4_INLINE F4 saturate(F4 v) { return saturate(v, saturationLimit()); }
// T(g) = g (1 + g^2 (0.33333334 + 0.13333334 g^2)), the tangent series.
float tangentSeries(float g);
OX_VEC4_INLINE F4 tangentSeries(F4 g) {
    const F4 g2 = g * g;
    return g * (1.0f + g2 * (0.33333334f + 0.13333334f * g2));
}

// --- coefficients -----------------------------------------------------------------

// The formula coefficient of a cutoff note at an oversampled rate:
// T(min(2 pi 220 / rate * 2^((note - 69) / 12), 0.79) * 0.5).
float formulaCoefficient(float note, float oversampledRate);
// The same for four lanes, with scale = 1382.3008 / rate (the exponent
// limited to +-126 as the scalar form does; NaN stays NaN).
OX_VEC4_INLINE F4 formulaCoefficient(F4 note, float scale) {
    using I4 = int32_t __attribute__((vector_size(16)));
    using U4 = uint32_t __attribute__((vector_size(16)));
    F4 x = (note - 69.0f) * (1.0f / 12.0f);
    x = x < -126.0f ? OX_Vec4::splat(-126.0f) : (x > 126.0f ? OX_Vec4::splat(126.0f) : x);
    const F4 t = (x - 0.5f) + 12582912.0f;
    const I4 n = (reinterpret_cast<I4>(t) & 0x7FFFFF) - 0x400000;
    const F4 f = x - __builtin_convertvector(n, F4);
    const F4 p = ((0.079440236f * f + 0.22449434f) * f + 0.69606566f) * f + 1.0f;
    const F4 w = scale * reinterpret_cast<F4>(reinterpret_cast<U4>(p) + (reinterpret_cast<U4>(n) << 23));
    return tangentSeries(OX_Vec4::min(w, OX_Vec4::splat(kCoefficientLimit)) * 0.5f);
}
// The calibrated coefficient: the segment of the note (clamped to 0..150,
// NaN reading 0), limited to 0..kMaxCoefficient.
OX_VEC4_INLINE F4 curveCoefficient(const Segment* curve, F4 note) {
    using I4 = int32_t __attribute__((vector_size(16)));
    const F4 c = note > 0.0f ? OX_Vec4::min(note, OX_Vec4::splat(150.0f)) : OX_Vec4::splat(0.0f);
    const F4 h = c / 6.0f;
    I4 j = __builtin_convertvector(h, I4);
    j = j < kCurvePoints - 1 ? j : I4{} + (kCurvePoints - 1);
    const F4 t = h - __builtin_convertvector(j, F4);
    F4 a, b, cc, d;
    for (int lane = 0; lane < 4; ++lane) {
        const Segment& s = curve[j[lane]];
        a[lane] = s.a, b[lane] = s.b, cc[lane] = s.c, d[lane] = s.d;
    }
    return detail::clamp4(((a * t - b) * t + cc) * t + d, 0.0f, kMaxCoefficient);
}
// The same for lane 0 alone (the other lanes 0), when only filter 1 is heard.
OX_VEC4_INLINE F4 curveCoefficientLane0(const Segment* curve, F4 note) {
    const float n = note[0];
    const float c = n > 0.0f ? (n < 150.0f ? n : 150.0f) : 0.0f;
    const float h = c / 6.0f;
    int32_t j = int32_t(h);
    j = j < kCurvePoints - 1 ? j : kCurvePoints - 1;
    const float t = h - float(j);
    const Segment& s = curve[j];
    float g = ((s.a * t - s.b) * t + s.c) * t + s.d;
    g = g < kMaxCoefficient ? g : kMaxCoefficient;
    return F4{g > 0.0f ? g : 0.0f, 0.0f, 0.0f, 0.0f};
}
// The feedback high-pass coefficient 1 / (tan(pi f / rate) + 1) of "FiltHP"
// (0..2, out-of-range values clamped).
float highPassCoefficient(int32_t filterHighPass, float oversampledRate);

// --- the ladder -----------------------------------------------------------------

// Per lane: stage integrators s1..s4 (rows 0..3) and the high-pass pair s5, s6
// (rows 4, 5).
struct State {
    float s[6][4];
    void clear();
};

struct Outputs {
    F4 lp, hp, bp, lp6, lp12, lp18;
};

// The drive compensation a^(-1/4).
OX_VEC4_INLINE F4 driveCompensation(F4 a) { return OX_Vec4::rsqrtEstimate(detail::sqrt4(a)); }

// The ladder's stages (see that file) on four lanes.
#include "product/Velorin_OscLadderStages.inc"

struct FourLanes {
    OX_VEC4_INLINE static F4 saturate(F4 v, F4 limit) { return Velorin_OscFilter::saturate(v, limit); }
    OX_VEC4_INLINE static F4 clampFeedback(F4 k) { return detail::clamp4(k, 0.0f, kMaxFeedback); }
};

// One sample of the four ladders: state s1..s6 (`s`, updated), input x,
// drive gain a (its compensation M = a^(-1/4) given too), coefficient g,
// resonance k (>= 0 after resonance modulation; limited to kMaxFeedback
// here), high-pass coefficient H, the noise drive n (already scaled), the
// saturation limit (saturationLimit()). The high-pass output costs a
// saturation of its own: without `highPass` it is left 0.
OX_VEC4_INLINE void step(F4 (&s)[6], F4 x, F4 a, F4 M, F4 g, F4 k, F4 H, F4 n, F4 limit, bool highPass, Outputs& out) {
    LadderStages<F4, FourLanes> l;
    l.first(s, x, a, M, g, k, H, n, limit);
    l.second();
    l.third();
    l.fourth();
    l.fifth();
    l.outputs(l.last(s), highPass, out);
}

// The same on a State record.
OX_VEC4_INLINE void step(State& state, F4 x, F4 a, F4 M, F4 g, F4 k, F4 H, F4 n, Outputs& out) {
    F4 s[6];
    for (int r = 0; r < 6; ++r) s[r] = OX_Vec4::load(state.s[r]);
    step(s, x, a, M, g, k, H, n, saturationLimit(), true, out);
    for (int r = 0; r < 6; ++r) OX_Vec4::store(state.s[r], s[r]);
}

// --- tuning curve ---------------------------------------------------------------

// Builds the Catmull-Rom segments through the points' formula coefficients at
// `rate` (the oversampled rate). Counting stops at the first point after the
// first whose note is 0, at 150 points or at `capacity`. Deviations
// (tuned - note) of the unmeasured points before the first and after the last
// measured one are extrapolated linearly from their neighbours. Answers the
// number of segments written.
int32_t buildTuningCurve(const TuningPoint* points, int32_t pointCount, Segment* curve, int32_t capacity, float rate);

// The 30 points (plus a terminating zero point) of the tuning data for a host
// rate and quality: the two neighbouring reference tables mixed with a weight
// limited to 0..1 (rates outside 44100..96000 use the nearest table). False
// for a quality other than 0 or 1.
bool calibrationPoints(float rate, int32_t quality, TuningPoint (&points)[kCurvePoints + 1]);

// Calibration points, then the curve for rate * 2 ("Good") or rate * 4
// ("High"). False (curve untouched) for another quality or a rate below 1.
bool buildCalibratedCurve(float rate, int32_t quality, Segment* curve, int32_t capacity);

// The uncalibrated variant's developer correction: Catmull-Rom through the
// value column of a 30-row table at note c (c > 6 only; limited to 168).
// Row reads are clamped to the table.
float developerCorrection(const float* values, float c);

}  // namespace Velorin_OscFilter
