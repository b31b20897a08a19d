/*
 * Checks fast maths helpers and four-lane vector operations against exact results, fixed bit
 * patterns or a slower reference. The tests that call quickRandom share one generator state that
 * lives between calls, so each sets both words with setQuickRandomState before drawing and does
 * not depend on test order. The remaining tests keep no state and compare results with tolerances,
 * or exactly where a value must come through unchanged.
 */
#include "OrvexFrame/dsp/OX_FastMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "OrvexFrame/dsp/OX_Vec4.h"

using namespace OX_FastMath;

TEST(OX_FastMath, QuickRandomSequenceFromZeroWords) {
    setQuickRandomState(0, 0);
    // x = 0x3336A4C3, y = 0x333F69F2; then 0x666D4986, 0x99A4F663; ...
    EXPECT_EQ(quickRandom(), float(0x3F69F2) / 8388608.0f);
    // The result is the low 23 bits of y over 2^23: y = 0x99A4F663 loses its top nine bits and
    // leaves 0x24F663.
    EXPECT_EQ(quickRandom(), float(0x24F663) / 8388608.0f);
    EXPECT_EQ(quickRandom(), float(0x502195) / 8388608.0f);

    // The same steps on a private pair of words.
    uint32_t x = 0, y = 0;
    EXPECT_EQ(quickRandomStep(x, y), float(0x3F69F2) / 8388608.0f);
    EXPECT_EQ(x, 0x3336A4C3u);
    EXPECT_EQ(y, 0x333F69F2u);
}

// A resting module skips its draws: the others then see the values they would
// have seen had it drawn them.
TEST(OX_FastMath, SkippedDrawsLeaveTheSequenceAsDrawnOnes) {
    for (const int32_t draws : {0, 1, 2, 4, 7, 9, 13, 31, 96, 1000}) {
        setQuickRandomState(0x12345678u, 0x9ABCDEF0u);
        for (int32_t i = 0; i < draws; ++i) quickRandom();
        // A braced list is evaluated left to right, so drawn[0] is the earlier draw. The second
        // value checks that the state also moves on alike, since one result shows only 23 bits of
        // it.
        const float drawn[2] = {quickRandom(), quickRandom()};
        setQuickRandomState(0x12345678u, 0x9ABCDEF0u);
        skipQuickRandom(draws);
        EXPECT_EQ(quickRandom(), drawn[0]) << draws;
        EXPECT_EQ(quickRandom(), drawn[1]) << draws;
    }
}

TEST(OX_FastMath, QuickRandomStaysInTheUnitInterval) {
    setQuickRandomState(0x12345678u, 0x9ABCDEF0u);
    double sum = 0;
    constexpr int kDraws = 100000;
    for (int i = 0; i < kDraws; ++i) {
        const float v = quickRandom();
        ASSERT_GE(v, 0.0f);
        ASSERT_LT(v, 1.0f);
        sum += v;
    }
    // The seed is fixed, so the mean is the same on every run.
    EXPECT_NEAR(sum / kDraws, 0.5, 0.01);
}

TEST(OX_FastMath, FastExp2IsCloseToTheExactPower) {
    double worst = 0;
    for (float x = -30.0f; x <= 30.0f; x += 0.0137f) {
        const double exact = std::exp2(double(x));
        // The error is relative because the exact power runs from 2^-30 to 2^30.
        worst = std::max(worst, std::fabs(double(fastExp2(x)) - exact) / exact);
    }
    EXPECT_LT(worst, 2e-4);
    EXPECT_NEAR(fastExp2(0.0f), 1.0f, 1e-4);
    // (81 - 69) / 12 is 1, so 110 doubles to 220.
    EXPECT_NEAR(fastExp2((81.0f - 69.0f) / 12.0f) * 110.0f, 220.0f, 0.05f);
    // Out of its range the result is meaningless but the call is harmless.
    (void)fastExp2(std::numeric_limits<float>::quiet_NaN());
    (void)fastExp2(1e30f);
    (void)fastExp2(-1e30f);
}

TEST(OX_FastMath, LimitRangeAndClearAbnormal) {
    EXPECT_EQ(limitRange(5.0, 1.0, 10.0), 5.0);
    EXPECT_EQ(limitRange(-5.0, 1.0, 10.0), 1.0);
    EXPECT_EQ(limitRange(50.0, 1.0, 10.0), 10.0);
    EXPECT_EQ(limitRange(500000.0f, 1.0f, 384000.0f), 384000.0f);
    // A NaN passes through the limits, unlike in clearAbnormal, which turns it into 0.
    EXPECT_TRUE(std::isnan(limitRange(std::nan(""), 1.0, 10.0)));

    EXPECT_EQ(clearAbnormal(0.5f), 0.5f);
    // Close to the largest float but still finite, so it is kept.
    EXPECT_EQ(clearAbnormal(-3e38f), -3e38f);
    EXPECT_EQ(clearAbnormal(std::numeric_limits<float>::denorm_min()), 0.0f);
    EXPECT_EQ(clearAbnormal(std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ(clearAbnormal(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST(OX_Vec4, ReciprocalSquareRootEstimateAgainstTheReference) {
    using OX_Vec4::F4;
    for (float base : {1e-6f, 0.01f, 1.0f, 2.0f, 123.0f, 4e5f, 1e20f}) {
        const F4 v{base, base * 1.7f, base * 3.1f, base * 9.9f};
        const F4 estimate = OX_Vec4::rsqrtEstimate(v);
        const F4 reference = OX_Vec4::rsqrtReference(v);
        // Dividing by the reference makes the bound relative, about 3.7e-4 for small and huge
        // inputs alike.
        for (int lane = 0; lane < 4; ++lane)
            EXPECT_NEAR(estimate[lane] / reference[lane], 1.0f, 1.5f / 4096.0f) << base << " lane " << lane;
    }
    const float data[5] = {1, 2, 3, 4, 5};
    float out[5] = {};
    // Moves 2, 3, 4, 5 into out[1] to out[4]; out[0] must stay 0.
    OX_Vec4::store(out + 1, OX_Vec4::load(data + 1));  // any alignment
    EXPECT_EQ(out[4], 5.0f);
    EXPECT_EQ(out[0], 0.0f);
    // The minimum is taken lane by lane, giving 1, 2, 2, 2.
    const F4 m = OX_Vec4::min(OX_Vec4::splat(2.0f), F4{1, 2, 3, 4});
    EXPECT_EQ(m[0], 1.0f);
    EXPECT_EQ(m[3], 2.0f);
}
