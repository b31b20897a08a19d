#include "product/Velorin_OscFilter.h"

#include <algorithm>
#include <cmath>

#include "OrvexFrame/dsp/OX_FastMath.h"

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace Velorin_OscFilter {

namespace {

F4 sqrt4(F4 v) {
#if defined(__SSE2__)
    return reinterpret_cast<F4>(_mm_sqrt_ps(reinterpret_cast<__m128>(v)));
#else
    return F4{std::sqrt(v[0]), std::sqrt(v[1]), std::sqrt(v[2]), std::sqrt(v[3])};
#endif
}

F4 clamp4(F4 v, float lo, float hi) { return OX_Vec4::max(OX_Vec4::min(v, OX_Vec4::splat(hi)), OX_Vec4::splat(lo)); }

// The closed-form feedback divides by 4k (g / (1 + g))^4 H^2 - 1: with the
// resonance and the coefficient at their bounds (H <= 1) the product stays
// far from 1, so the denominator never nears 0.
constexpr float kWorstLoop = kMaxCoefficient / (1.0f + kMaxCoefficient);
static_assert(4.0f * kMaxFeedback * kWorstLoop * kWorstLoop * kWorstLoop * kWorstLoop < 0.6f,
              "the feedback denominator keeps its distance from 0");

// 2^x through the fast power with the exponent kept where the result is a
// normal float.
float exp2Limited(float x) { return OX_FastMath::fastExp2(std::clamp(x, -126.0f, 126.0f)); }

}  // namespace

const float kReferenceRates[kRates] = {44100.0f, 48000.0f, 88200.0f, 96000.0f};

F4 shape(F4 v) {
    const F4 v2 = v * v;
    return v * (1.0f + v2 * (0.16489087f + 0.00985468f * v2));
}

F4 saturate(F4 v) {
    const F4 s = shape(clamp4(v, -64.0f, 64.0f));
    return s * OX_Vec4::rsqrtEstimate(1.0f + s * s);
}

float tangentSeries(float g) {
    const float g2 = g * g;
    return g * (1.0f + g2 * (0.33333334f + 0.13333334f * g2));
}

F4 tangentSeries(F4 g) {
    const F4 g2 = g * g;
    return g * (1.0f + g2 * (0.33333334f + 0.13333334f * g2));
}

float formulaCoefficient(float note, float oversampledRate) {
    const float w = kFormulaScale / oversampledRate * exp2Limited((note - 69.0f) / 12.0f);
    return tangentSeries(std::min(w, kCoefficientLimit) * 0.5f);
}

F4 formulaCoefficient(F4 note, float scale) {
    F4 w;
    for (int i = 0; i < 4; ++i) w[i] = scale * exp2Limited((note[i] - 69.0f) * (1.0f / 12.0f));
    return tangentSeries(OX_Vec4::min(w, OX_Vec4::splat(kCoefficientLimit)) * 0.5f);
}

F4 curveCoefficient(const Segment* curve, F4 note) {
    F4 g;
    for (int i = 0; i < 4; ++i) {
        // NaN fails the comparison and reads note 0.
        const float c = note[i] > 0.0f ? std::min(note[i], 150.0f) : 0.0f;
        const float h = c / 6.0f;
        const int32_t j = std::min(int32_t(h), kCurvePoints - 1);
        const float t = h - float(j);
        const Segment& s = curve[j];
        g[i] = ((s.a * t - s.b) * t + s.c) * t + s.d;
    }
    return clamp4(g, 0.0f, kMaxCoefficient);
}

float highPassCoefficient(int32_t filterHighPass, float oversampledRate) {
    const float f = kHighPassFrequencies[std::clamp(filterHighPass, 0, 2)];
    return float(1.0 / (std::tan(M_PI * double(f) / double(oversampledRate)) + 1.0));
}

void State::clear() {
    for (auto& row : s)
        for (float& v : row) v = 0.0f;
}

F4 driveCompensation(F4 a) { return OX_Vec4::rsqrtEstimate(sqrt4(a)); }

void step(State& state, F4 x, F4 a, F4 M, F4 g, F4 k, F4 H, F4 n, Outputs& out) {
    using OX_Vec4::load;
    using OX_Vec4::store;
    F4 s1 = load(state.s[0]), s2 = load(state.s[1]), s3 = load(state.s[2]), s4 = load(state.s[3]);
    F4 s5 = load(state.s[4]), s6 = load(state.s[5]);

    k = clamp4(k, 0.0f, kMaxFeedback);
    const F4 D = 1.0f / (g + 1.0f);
    const F4 gD = g * D;
    const F4 k4 = 4.0f * k;

    const F4 u = n + (1.0f + k) * a * x;
    // Zero-feedback prediction of the first high-pass output.
    F4 t = saturate(u) * g + s1;
    t = t * gD + s2;
    t = t * gD + s3;
    t = t * gD + s4;
    const F4 P = (t * D - s5) * H;
    const F4 G2 = gD * gD;
    const F4 e = -(P + s6) * H / (G2 * G2 * k4 * H * H - 1.0f);
    const F4 u1 = u - saturate(e) * k4;

    const F4 y1 = (saturate(u1 * 0.25f) * (4.0f * g) + s1) * D;
    const F4 y2 = (saturate(y1 * (1.0f / 3.0f)) * (3.0f * g) + s2) * D;
    const F4 y3 = (saturate(y2 * 0.5f) * (2.0f * g) + s3) * D;
    const F4 y4 = (saturate(y3) * g + s4) * D;
    s1 = 2.0f * y1 - s1;
    s2 = 2.0f * y2 - s2;
    s3 = 2.0f * y3 - s3;
    s4 = 2.0f * y4 - s4;

    const F4 h1 = (y4 - s5) * H;
    s5 = 2.0f * (y4 - h1) - s5;
    const F4 l2 = h1 - (h1 - s6) * H;
    s6 = 2.0f * l2 - s6;

    out.lp = y4 * M;
    out.lp18 = y3 * M;
    out.lp12 = y2 * M;
    out.lp6 = y1 * M;
    out.bp = (y1 - y2) * M;
    out.hp = (1.0f - 0.25f * k) * saturate((y1 - (u1 + y2) * 0.5f) * M);

    store(state.s[0], s1);
    store(state.s[1], s2);
    store(state.s[2], s3);
    store(state.s[3], s4);
    store(state.s[4], s5);
    store(state.s[5], s6);
}

int32_t buildTuningCurve(const TuningPoint* points, int32_t pointCount, Segment* curve, int32_t capacity, float rate) {
    if (!points || !curve || capacity <= 0 || !(rate >= 1.0f)) return 0;
    const int32_t limit = std::min({pointCount, int32_t(150), capacity});
    int32_t count = 0;
    while (count < limit && !(count > 0 && points[count].note == 0.0f)) ++count;
    if (count == 0) return 0;

    float note[150], deviation[150], z[150];
    int32_t first = count, last = -1;
    for (int32_t i = 0; i < count; ++i) {
        note[i] = points[i].note;
        deviation[i] = points[i].tuned - points[i].note;
        if (points[i].weight != 0.0f) {
            first = std::min(first, i);
            last = i;
        }
    }
    // A straight continuation needs two measured neighbours.
    if (last - first >= 1) {
        for (int32_t m = first - 1; m >= 0; --m) deviation[m] = 2.0f * deviation[m + 1] - deviation[m + 2];
        for (int32_t m = last + 1; m < count; ++m) deviation[m] = 2.0f * deviation[m - 1] - deviation[m - 2];
    }
    for (int32_t i = 0; i < count; ++i) z[i] = formulaCoefficient(note[i] + deviation[i], rate);

    auto at = [&](int32_t i) { return z[std::clamp(i, 0, count - 1)]; };
    for (int32_t l = 0; l < count; ++l) {
        const float f = (at(l + 1) - at(l - 1)) * 0.5f;
        Segment& s = curve[l];
        s.a = (at(l + 2) - at(l)) * 0.5f + 2.0f * (at(l) - at(l + 1)) + f;
        s.b = (at(l) - at(l + 1)) + f + s.a;
        s.c = f;
        s.d = at(l);
    }
    return count;
}

bool calibrationPoints(float rate, int32_t quality, TuningPoint (&points)[kCurvePoints + 1]) {
    if (quality != 0 && quality != 1) return false;
    int32_t lower;
    if (rate < 48000.0f)
        lower = 0;
    else if (rate < 88200.0f)
        lower = 1;
    else
        lower = 2;
    const float span = kReferenceRates[lower + 1] - kReferenceRates[lower];
    // NaN fails both comparisons and takes the lower table.
    float w = (rate - kReferenceRates[lower]) / span;
    w = w > 0.0f ? std::min(w, 1.0f) : 0.0f;
    const auto& a = kTuningData[quality][lower];
    const auto& b = kTuningData[quality][lower + 1];
    for (int32_t i = 0; i < kCurvePoints; ++i) {
        points[i].note = a[i][0];
        points[i].tuned = a[i][1] + (b[i][1] - a[i][1]) * w;
        points[i].weight = a[i][2] + (b[i][2] - a[i][2]) * w;
    }
    points[kCurvePoints] = TuningPoint{0.0f, 0.0f, 0.0f};
    return true;
}

bool buildCalibratedCurve(float rate, int32_t quality, Segment* curve, int32_t capacity) {
    TuningPoint points[kCurvePoints + 1];
    if (!(rate >= 1.0f) || !calibrationPoints(rate, quality, points)) return false;
    const float factor = quality == 1 ? 4.0f : 2.0f;
    buildTuningCurve(points, kCurvePoints + 1, curve, capacity, rate * factor);
    return true;
}

float developerCorrection(const float* p, float c) {
    c = std::min(c, 168.0f);
    const int32_t j = int32_t(c / 6.0f);
    const float f = c / 6.0f - float(j);
    auto at = [p](int32_t i) { return p[std::clamp(i, 0, kCurvePoints - 1)]; };
    const float m1 = (at(j + 1) - at(j - 1)) * 0.5f;
    const float a3 = (at(j + 2) - at(j)) * 0.5f + 2.0f * (at(j) - at(j + 1)) + m1;
    const float a2 = -((at(j) - at(j + 1)) + m1 + a3);
    return at(j) + m1 * f + a2 * f * f + a3 * f * f * f;
}

}  // namespace Velorin_OscFilter
