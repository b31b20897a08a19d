/*
 * Checks blendWave, which combines a source into a destination sample by sample under a mode code.
 * A table covers single samples, and a second test covers shared buffers and counts that are not
 * positive.
 */
#include "OrvexFrame/script/OX_BlendWave.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(BlendWave, CombinesEachSampleByMode) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        uint32_t mode;
        float d, s, expected;
    };
    // The kDivideAbs rows fit 1 - (1 - |d|)(1 - |s|) with the sign of d: 0.5 and -0.5 give 1 - 0.5
    // * 0.5 = 0.75.
    const Case cases[] = {
        {OX_Blend::kReplace, 0.3f, -0.5f, -0.5f},
        {OX_Blend::kAdd, 0.3f, -0.5f, -0.2f},
        {OX_Blend::kSub, 0.3f, -0.5f, 0.8f},
        {OX_Blend::kMultiply, 0.3f, -0.5f, -0.15f},
        {OX_Blend::kMultiplyAbs, 0.3f, -0.5f, 0.15f},
        {OX_Blend::kDivide, 9.0f, -0.5f, 0.75f},  // never reads the destination
        {OX_Blend::kDivide, 9.0f, 0.0f, 0.0f},
        {OX_Blend::kDivide, 9.0f, 1.0f, 1.0f},
        {OX_Blend::kDivide, 9.0f, -1.0f, 1.0f},
        {OX_Blend::kDivideAbs, -0.5f, 0.5f, -0.75f},
        {OX_Blend::kDivideAbs, 0.5f, -0.5f, 0.75f},
        {OX_Blend::kDivideAbs, -0.0f, 0.5f, 0.5f},  // a zero destination counts as positive
        {OX_Blend::kMin, 0.3f, -0.3f, -0.3f},       // equal magnitudes take the source
        {OX_Blend::kMin, 0.2f, -0.3f, 0.2f},
        {OX_Blend::kMin, nan, -0.3f, -0.3f},
        {OX_Blend::kMax, 0.3f, -0.3f, -0.3f},
        {OX_Blend::kMax, 0.5f, -0.3f, 0.5f},
        {OX_Blend::kMax, nan, 0.25f, 0.25f},
        {0x12345678u, 0.3f, -0.5f, -0.5f},  // unknown codes copy
    };
    for (const Case& c : cases) {
        float d = c.d;
        // The result replaces d, so the expected value is compared with the destination.
        blendWave(&d, &c.s, 1, c.mode);
        EXPECT_FLOAT_EQ(d, c.expected) << std::hex << c.mode << " d=" << c.d << " s=" << c.s;
    }
}

TEST(BlendWave, WorksInPlaceAndIgnoresEmptyCounts) {
    float v[5] = {1, -2, 3, -4, 5};
    blendWave(v, v, 5, OX_Blend::kReplace);
    EXPECT_FLOAT_EQ(v[3], -4);
    blendWave(v, v, 5, OX_Blend::kAdd);
    EXPECT_FLOAT_EQ(v[4], 10);
    // The add above made v[0] 2; had either of these calls touched it, it would be 4 or more.
    blendWave(v, v, 0, OX_Blend::kAdd);
    blendWave(v, v, -3, OX_Blend::kAdd);
    EXPECT_FLOAT_EQ(v[0], 2);
}

}  // namespace
