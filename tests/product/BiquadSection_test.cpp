// The spring reverb's second-order sections: responses and design limits.
#include "product/BiquadSection.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ModuleHarness.h"

namespace {

// Steady-state gain of a section at `frequency` (rate 48 kHz).
double gainAt(BiquadSection section, double frequency) {
    std::vector<float> out(24000);
    const auto in = producttest::sine(out.size(), float(frequency), 48000.0f);
    for (size_t i = 0; i < out.size(); ++i) out[i] = section.step(in[i]);
    return producttest::binMagnitude(out, 12000, 12000, frequency, 48000.0);
}

}  // namespace

TEST(BiquadSection, Responses) {
    BiquadSection band;
    band.set(BiquadSection::bandPass, 1000.0f, 2.0f, 48000.0f);
    EXPECT_NEAR(gainAt(band, 1000.0), 2.0, 0.01);  // constant skirt gain: the peak is Q
    EXPECT_LT(gainAt(band, 100.0), 0.25);
    BiquadSection all;
    all.set(BiquadSection::allPass, 3000.0f, 0.7f, 48000.0f);
    for (double f : {100.0, 3000.0, 12000.0}) EXPECT_NEAR(gainAt(all, f), 1.0, 0.01) << f;
    BiquadSection low;
    low.set(BiquadSection::lowPass, 500.0f, 0.7071f, 48000.0f);
    EXPECT_NEAR(gainAt(low, 50.0), 1.0, 0.01);
    EXPECT_LT(gainAt(low, 8000.0), 0.01);
}

TEST(BiquadSection, DesignLimitsKeepItStable) {
    BiquadSection s;
    s.set(BiquadSection::bandPass, 1e9f, 0.0f, 1e9f);
    EXPECT_EQ(s.rate, 384000.0f);
    EXPECT_LE(s.frequency, 0.4999999f * 384000.0f);
    EXPECT_EQ(s.q, 0.00001f);
    s.set(BiquadSection::allPass, 100.0f, 1.0f, 8000.0f);
    EXPECT_EQ(s.rate, 11025.0f);
    // Poles inside the unit circle: |a2| < 1 and |a1| < 1 + a2.
    EXPECT_LT(std::fabs(s.a2), 1.0f);
    EXPECT_LT(std::fabs(s.a1), 1.0f + s.a2);
    // Redesigning keeps the states.
    s.step(1.0f);
    const float s1 = s.s1;
    s.set(BiquadSection::allPass, 200.0f, 1.0f, 48000.0f);
    EXPECT_EQ(s.s1, s1);
}
