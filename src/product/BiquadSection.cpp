#include "product/BiquadSection.h"

#include <cmath>
#include <numbers>


void BiquadSection::set(Type newType, float newFrequency, float newQ, float newRate) {
    // Plain clamps (a NaN takes the lower bound): the branch-free limit rounds
    // a huge frequency up to exactly half the rate, where the poles sit on
    // the unit circle.
    const float r = std::fmin(std::fmax(newRate, 11025.0f), 384000.0f);
    const float f = std::fmin(std::fmax(newFrequency, 0.000001f), 0.4999999f * r);
    const float qq = newQ > 0.00001f ? newQ : 0.00001f;
    if (newType == type && f == frequency && qq == q && r == rate) return;
    type = newType;
    frequency = f;
    q = qq;
    rate = r;
    inverseRate = 1.0f / r;
    design();
}

void BiquadSection::design() {
    const float w = 2.0f * std::numbers::pi_v<float> * frequency * inverseRate;
    const float s = std::sin(w);
    const float k = std::cos(w);
    const float alpha = s / (2.0f * q);
    float nb0, nb1, nb2;
    const float a0 = 1.0f + alpha;
    switch (type) {
        case bandPass:
            nb0 = s / 2.0f;
            nb1 = 0.0f;
            nb2 = -s / 2.0f;
            break;
        case allPass:
            nb0 = 1.0f - alpha;
            nb1 = -2.0f * k;
            nb2 = 1.0f + alpha;
            break;
        default:
            nb0 = (1.0f - k) / 2.0f;
            nb1 = 1.0f - k;
            nb2 = (1.0f - k) / 2.0f;
            break;
    }
    b0 = nb0 / a0;
    b1 = nb1 / a0;
    b2 = nb2 / a0;
    a1 = -2.0f * k / a0;
    a2 = (1.0f - alpha) / a0;
}
