/*
 * Turns frequency, width and gain into the coefficients that the two step methods use. Both ways
 * of setting a section end in updateSolver, because the solver terms depend on the final g and k.
 */
#include "OrvexFrame/dsp/OX_FilterSections.h"

#include <cmath>
#include <numbers>

#include "OrvexFrame/dsp/OX_FastMath.h"

using OX_FastMath::limitRange;

namespace {
constexpr double kPi = std::numbers::pi;
// Below half the rate tan(pi f / rate) stays finite; this keeps g below about
// 3200 whatever the caller asks for.
constexpr double kMaxRelativeFrequency = 0.4999;
}  // namespace

void SvfSection::design(Response response, float f, float q, float gainDb, float rate) {
    // Square root of the amplitude gain: 12 dB gives about 1.995, which the shelves and the bell
    // square to 3.98.
    const float A = float(std::pow(10.0, double(gainDb) / 40.0));
    const double r = rate >= 1.0f ? double(rate) : 1.0;
    const float fl = float(limitRange(double(f), 0.0, kMaxRelativeFrequency * r));
    const float gw = std::tan(float(kPi) * fl / float(r));
    if (response == bell) {
        g = gw;
        k = 0.30559716f * q / A;
        m0 = 1.0f;
        // The band output is 1 / k at the centre, so the peak gain is 1 + m1 / k = A * A.
        m1 = k * (A * A - 1.0f);
        m2 = 0.0f;
        updateSolver();
        return;
    }
    setCoefficients(response, gw, q, A);
}

void SvfSection::setCoefficients(Response response, float gw, float q, float c) {
    k = 1.0f / q;
    g = gw;
    switch (response) {
        case lowPass:
            m0 = 0.0f;
            m1 = 0.0f;
            m2 = c;
            break;
        case highPass:
            m0 = c;
            // High-pass is the input minus k * band minus low.
            m1 = -k * c;
            m2 = -c;
            break;
        case lowShelf:
            g = gw / std::sqrt(c);
            m0 = 1.0f;
            m1 = (c - 1.0f) * k;
            m2 = c * c - 1.0f;
            break;
        case highShelf:
            g = gw * std::sqrt(c);
            m0 = c * c;
            m1 = (1.0f - c) * k * c;
            m2 = 1.0f - c * c;
            break;
        case bell:
            // A bell needs its width rule: design() handles it.
            break;
    }
    updateSolver();
}

void SvfSection::updateSolver() {
    // Solves the implicit trapezoidal equations ahead, sparing step() a division.
    a1 = 1.0f / (1.0f + g * (g + k));
    a2 = g * a1;
    a3 = g * a2;
}

float onePoleCoefficient(float f, float rate) {
    const double r = limitRange(double(rate), 1.0, 384000.0);
    const double fl = limitRange(double(f), 0.0001, r / 2.0);
    // Double precision keeps tiny corners: 0.0001 Hz at 384000 gives about 1.6e-9, which a float
    // subtraction from 1 would round to 0.
    return float(1.0 - std::exp(-2.0 * kPi * fl / r));
}
