// The effects' input screen: non-finite samples become 0, everything else
// keeps its bits, and the answer says whether the samples are now silent; a
// module label's field.
#include "ObjectLibrary/OX_ModuleKit.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kDenormal = 1e-40f;

}  // namespace

TEST(OX_ModuleKit, ScreenSilentClearsOnlyNonFiniteSamplesAndTellsSilence) {
    struct Case {
        const char* name;
        std::vector<float> in;
        bool silent;
    };
    const std::vector<Case> cases = {
        {"empty", {}, true},
        {"zeros of both signs", {0.0f, -0.0f, 0.0f, -0.0f, 0.0f}, true},
        {"only bad samples", {kNaN, kInf, -kInf, 0.0f, -kNaN}, true},
        {"a denormal is not silence", {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, kDenormal}, false},
        {"a quiet sample past the last group of four", {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1e-30f}, false},
        {"largest values survive", {std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), kNaN}, false},
        {"bad among sound", {0.25f, kNaN, -0.5f, kInf, 1.0f, -kInf, 0.0f}, false},
    };
    for (const Case& c : cases) {
        std::vector<float> samples = c.in;
        EXPECT_EQ(OX_ModuleKit::screenSilent(samples.data(), int32_t(samples.size())), c.silent) << c.name;
        for (size_t i = 0; i < samples.size(); ++i) {
            const float expected = std::isfinite(c.in[i]) ? c.in[i] : 0.0f;
            EXPECT_EQ(std::bit_cast<uint32_t>(samples[i]), std::bit_cast<uint32_t>(expected)) << c.name << " " << i;
        }
        // The plain screen does the same to the samples.
        std::vector<float> screened = c.in;
        OX_ModuleKit::screenNonFinite(screened.data(), int32_t(screened.size()));
        for (size_t i = 0; i < screened.size(); ++i)
            EXPECT_EQ(std::bit_cast<uint32_t>(screened[i]), std::bit_cast<uint32_t>(samples[i])) << c.name << " " << i;
    }
}

// A module's label is saved with the patch as its whole field: whatever the
// field held before stays out of it.
TEST(OX_ModuleKit, ALabelFieldHoldsItsTextAndZerosOnly) {
    OX_String32 label;
    std::memset(label, 0xA5, sizeof label);
    OX_ModuleKit::formatLabel(label, "Filter %d", 3);
    EXPECT_STREQ(label, "Filter 3");
    for (size_t i = std::strlen(label); i < sizeof label; ++i) EXPECT_EQ(label[i], 0) << "byte " << i;
}
