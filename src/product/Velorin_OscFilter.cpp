/*
 * Turns cutoff notes into ladder coefficients, by a direct formula or by a cubic curve. For the
 * curve, the two reference tables around the host rate are blended into points, each point's
 * corrected note goes through the same formula at the oversampled rate, and Catmull-Rom segments
 * join the results. Apart from clearing a State, the functions keep nothing between calls: callers
 * own the buffers they fill.
 */
#include "product/Velorin_OscFilter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "OrvexFrame/dsp/OX_FastMath.h"

namespace Velorin_OscFilter {

namespace {

// The closed-form feedback divides by 4k (g / (1 + g))^4 H^2 - 1: with the
// resonance and the coefficient at their bounds (H <= 1) the product stays
// far from 1, so the denominator never nears 0.
constexpr float kWorstLoop = kMaxCoefficient / (1.0f + kMaxCoefficient);
// At the bounds 0.45 / 1.45 is about 0.3103, its fourth power about 0.00928, and 64 times that
// about 0.594. A feedback bound of 17 would already fail here.
static_assert(4.0f * kMaxFeedback * kWorstLoop * kWorstLoop * kWorstLoop * kWorstLoop < 0.6f,
              "the feedback denominator keeps its distance from 0");

// 2^x through the fast power with the exponent kept where the result is a
// normal float.
float exp2Limited(float x) { return OX_FastMath::fastExp2(std::clamp(x, -126.0f, 126.0f)); }

}  // namespace

// Ascending, and in the order of the tuning data's rate index; calibrationPoints repeats the inner
// two as its thresholds.
const float kReferenceRates[kRates] = {44100.0f, 48000.0f, 88200.0f, 96000.0f};

float tangentSeries(float g) {
    const float g2 = g * g;
    return g * (1.0f + g2 * (0.33333334f + 0.13333334f * g2));
}

float formulaCoefficient(float note, float oversampledRate) {
    const float w = kFormulaScale / oversampledRate * exp2Limited((note - 69.0f) / 12.0f);
    // Limiting before the halving keeps the series' argument at or below 0.395, where it gives
    // about 0.4168 against a true tangent of 0.4169.
    return tangentSeries(std::min(w, kCoefficientLimit) * 0.5f);
}

float highPassCoefficient(int32_t filterHighPass, float oversampledRate) {
    const float f = kHighPassFrequencies[std::clamp(filterHighPass, 0, 2)];
    return float(1.0 / (std::tan(std::numbers::pi * double(f) / double(oversampledRate)) + 1.0));
}

void State::clear() {
    for (auto& row : s)
        for (float& v : row) v = 0.0f;
}

int32_t buildTuningCurve(const TuningPoint* points, int32_t pointCount, Segment* curve, int32_t capacity, float rate) {
    if (!points || !curve || capacity <= 0 || !(rate >= 1.0f)) return 0;
    // 150 is also the size of the local arrays below, so the two must change together.
    const int32_t limit = std::min({pointCount, int32_t(150), capacity});
    int32_t count = 0;
    while (count < limit && !(count > 0 && points[count].note == 0.0f)) ++count;
    if (count == 0) return 0;

    float note[150], deviation[150], z[150];
    // With no measured point these starting values leave last below first, which skips the
    // extrapolation.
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
        // Runs outwards so that each step reads values already filled in: measured deviations 1.0
        // and 1.5 give 0.5, then 0.0 below them.
        for (int32_t m = first - 1; m >= 0; --m) deviation[m] = 2.0f * deviation[m + 1] - deviation[m + 2];
        for (int32_t m = last + 1; m < count; ++m) deviation[m] = 2.0f * deviation[m - 1] - deviation[m - 2];
    }
    for (int32_t i = 0; i < count; ++i) z[i] = formulaCoefficient(note[i] + deviation[i], rate);

    // Clamped neighbours repeat the end values, so the last segment starts and ends on the last
    // coefficient.
    auto at = [&](int32_t i) { return z[std::clamp(i, 0, count - 1)]; };
    for (int32_t l = 0; l < count; ++l) {
        const float f = (at(l + 1) - at(l - 1)) * 0.5f;
        Segment& s = curve[l];
        s.a = (at(l + 2) - at(l)) * 0.5f + 2.0f * (at(l) - at(l + 1)) + f;
        // Holds the quadratic term negated, as the evaluation subtracts it; at h = 1 the terms
        // then sum to at(l + 1).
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
    // A rate of 46050 gives 0.5, halfway between the first two tables; 192000 is limited to 1 and
    // takes the last.
    w = w > 0.0f ? std::min(w, 1.0f) : 0.0f;
    const auto& a = kTuningData[quality][lower];
    const auto& b = kTuningData[quality][lower + 1];
    for (int32_t i = 0; i < kCurvePoints; ++i) {
        points[i].note = a[i][0];
        points[i].tuned = a[i][1] + (b[i][1] - a[i][1]) * w;
        points[i].weight = a[i][2] + (b[i][2] - a[i][2]) * w;
    }
    // Ends the count in buildTuningCurve, which accepts note 0 only as the first point.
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
    // For c = 45, j is 7 and f is 0.5, midway between rows 7 and 8.
    const int32_t j = int32_t(c / 6.0f);
    const float f = c / 6.0f - float(j);
    auto at = [p](int32_t i) { return p[std::clamp(i, 0, kCurvePoints - 1)]; };
    const float m1 = (at(j + 1) - at(j - 1)) * 0.5f;
    const float a3 = (at(j + 2) - at(j)) * 0.5f + 2.0f * (at(j) - at(j + 1)) + m1;
    // Unlike Segment::b this carries its true sign, since the sum below adds it.
    const float a2 = -((at(j) - at(j + 1)) + m1 + a3);
    return at(j) + m1 * f + a2 * f * f + a3 * f * f * f;
}

}  // namespace Velorin_OscFilter
