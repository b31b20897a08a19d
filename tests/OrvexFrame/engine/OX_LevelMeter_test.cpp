// The level meters: smoothed levels and decaying peaks per channel, missing
// buses and buffers, the decibel approximation and the output peak hold.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "OrvexFrame/engine/OX_DenormalFlushing.h"
#include "OrvexFrame/manager/OX_LevelMeter.h"
#include "RenderTestKit.h"

using rendertest::RenderRig;

namespace {

// The reciprocal-square-root estimate is good to 1.5 x 2^-12.
constexpr float kEstimate = 4e-4f;

struct MeterRig {
    MeterRig() {
        for (int32_t c = 0; c < 16; ++c) g->inputs[c] = g->outputs[c] = nullptr;
    }
    void outputs(std::vector<float>* left, std::vector<float>* right) {
        g->outputs[0] = left ? left->data() : nullptr;
        g->outputs[1] = right ? right->data() : nullptr;
    }
    float level(int32_t c) { return rig.engine->getOutputMeterValue(c); }
    float peak(int32_t c) { return rig.engine->getOutputMeterValue(16 + c); }
    RenderRig rig;
    OX_Globals* g = rig.globals;
};

}  // namespace

TEST(LevelMeter, ASilentChannelSettlesAboveZero) {
    MeterRig m;
    std::vector<float> loud(64, 0.5f);
    std::vector<float> silent(64, 0.0f);
    m.outputs(&loud, &silent);
    m.rig.engine->meterChannels(1, 2, 64);
    // A constant 0.5: mean square x 0.03 under the square root.
    EXPECT_NEAR(m.level(0), std::sqrt(0.25f * 0.03f), std::sqrt(0.25f * 0.03f) * kEstimate);
    EXPECT_FLOAT_EQ(m.peak(0), 0.5f);
    m.outputs(&silent, &silent);
    for (int i = 0; i < 400; ++i) m.rig.engine->meterChannels(1, 2, 64);
    const float floor = std::pow(2.0f, -11.5f) / 0.07f;  // about 0.0049
    EXPECT_NEAR(m.level(0), floor, floor * kEstimate);
    EXPECT_NEAR(m.level(1), floor, floor * kEstimate);
    EXPECT_NEAR(floor, 0.0049f, 0.0001f);
    EXPECT_LT(m.peak(0), 0.5f * 1e-3f);
    EXPECT_GT(m.peak(0), 0.0f);
}

// A silent channel's peak decays to exactly 0 and stays there, with the
// render's flush-to-zero mode and without it (where the decay would stop at
// the smallest denormal and the meter never settle); the first sound after
// that, however quiet, shows again.
TEST(LevelMeter, ASettledPeakStaysAtZeroUntilTheNextSound) {
    for (const bool flushing : {true, false}) {
        SCOPED_TRACE(flushing ? "flushing denormals" : "keeping denormals");
        MeterRig m;
        const uint32_t savedMode = enableDenormalFlushing();
        if (!flushing) restoreFloatingPointMode(savedMode);
        std::vector<float> loud(64, 0.5f);
        std::vector<float> silent(64, 0.0f);
        m.outputs(&loud, &loud);
        m.rig.engine->meterChannels(1, 2, 64);
        m.outputs(&silent, &silent);
        int32_t blocks = 0;
        for (; blocks < 5000 && m.peak(0) != 0.0f; ++blocks) m.rig.engine->meterChannels(1, 2, 64);
        EXPECT_EQ(m.peak(0), 0.0f) << "after " << blocks << " blocks";
        for (int i = 0; i < 3; ++i) m.rig.engine->meterChannels(1, 2, 64);
        EXPECT_EQ(m.peak(0), 0.0f);
        const float floor = std::pow(2.0f, -11.5f) / 0.07f;
        EXPECT_NEAR(m.level(0), floor, floor * kEstimate);
        // One quiet sample in the block's last lane: a quarter of it, as the
        // lanes' peaks are averaged.
        std::vector<float> quiet(64, 0.0f);
        quiet[63] = -1e-20f;
        m.outputs(&quiet, &silent);
        m.rig.engine->meterChannels(1, 2, 64);
        EXPECT_FLOAT_EQ(m.peak(0), 0.25e-20f);
        EXPECT_EQ(m.peak(1), 0.0f);
        restoreFloatingPointMode(savedMode);
    }
}

// Once a meter has settled on silence, a silent block leaves it as it is
// without metering it again; what else writes the meters (an instrument's
// missing inputs here) is metered over by the next block, and a sound shows.
TEST(LevelMeter, ASettledMeterKeepsItsValuesUntilSomethingElseWritesThem) {
    MeterRig m;
    const uint32_t savedMode = enableDenormalFlushing();
    std::vector<float> loud(64, 0.5f);
    std::vector<float> silent(64, 0.0f);
    m.g->inputs[0] = m.g->inputs[1] = loud.data();
    m.rig.engine->meterChannels(0, 2, 64);
    m.g->inputs[0] = m.g->inputs[1] = silent.data();
    for (int i = 0; i < 5000; ++i) m.rig.engine->meterChannels(0, 2, 64);
    const float floor = std::pow(2.0f, -11.5f) / 0.07f;
    EXPECT_NEAR(m.rig.engine->getInputMeterValue(0), floor, floor * kEstimate);
    EXPECT_EQ(m.rig.engine->getInputMeterValue(16), 0.0f);
    const float settledDb = m.rig.engine->getInputLevelDb();
    m.rig.engine->meterChannels(0, 2, 64);
    EXPECT_EQ(m.rig.engine->getInputLevelDb(), settledDb);
    // The instrument's path writes 0 and -1; the effect's silent block after
    // it meters from those (one step of the level up from 0, the peak at 0).
    m.rig.engine->getProcessDescription()->numInputBuses = 0;
    m.rig.engine->meterChannels(0, 2, 64);
    m.rig.engine->getProcessDescription()->numInputBuses = 1;
    m.rig.engine->meterChannels(0, 2, 64);
    EXPECT_NEAR(m.rig.engine->getInputMeterValue(0), std::sqrt(1.1920929e-7f), 1e-6f);
    EXPECT_EQ(m.rig.engine->getInputMeterValue(16), 0.0f);
    float readIn[32], readOut[32];
    ASSERT_TRUE(m.rig.engine->readMeters(readIn, readOut));
    EXPECT_EQ(readIn[0], m.rig.engine->getInputMeterValue(0));
    // Settled again, a sound shows at once: a quarter of one sample's peak,
    // as the lanes' peaks are averaged.
    for (int i = 0; i < 5000; ++i) m.rig.engine->meterChannels(0, 2, 64);
    std::vector<float> quiet(64, 0.0f);
    quiet[63] = 0.25f;
    m.g->inputs[1] = quiet.data();
    m.rig.engine->meterChannels(0, 2, 64);
    EXPECT_FLOAT_EQ(m.rig.engine->getInputMeterValue(17), 0.0625f);
    EXPECT_EQ(m.rig.engine->getInputMeterValue(16), 0.0f);
    restoreFloatingPointMode(savedMode);
}

// A settled meter's silence check reads every whole group of four of the
// block: one sample anywhere in it shows, in blocks of 64 and of 36 (whose
// last group lies beyond the blocks of sixteen). A signed zero is silence.
TEST(LevelMeter, ASettledMeterHearsOneSampleAnywhereInTheBlock) {
    const uint32_t savedMode = enableDenormalFlushing();
    for (const int32_t n : {64, 36}) {
        MeterRig m;
        std::vector<float> silent(size_t(n), -0.0f);
        m.outputs(&silent, &silent);
        for (int32_t at = 0; at < n; ++at) {
            for (int i = 0; i < 5000; ++i) m.rig.engine->meterChannels(1, 2, n);
            ASSERT_EQ(m.peak(0), 0.0f);
            std::vector<float> one(size_t(n), 0.0f);
            one[size_t(at)] = 0.25f;
            m.outputs(&one, &silent);
            m.rig.engine->meterChannels(1, 2, n);
            // Seen: the meter runs and the peak rises (a settled meter's
            // values would stand at 0).
            EXPECT_GT(m.peak(0), 0.0f) << "sample " << at << " of " << n;
            m.outputs(&silent, &silent);
        }
    }
    restoreFloatingPointMode(savedMode);
}

// An instrument's input meter holds its missing inputs: written and
// published once, then left as it stands block after block, and written
// again after anything else wrote the input meter (a bus that came and
// went, the bypass).
TEST(LevelMeter, AnInstrumentsMissingInputsStandUntilSomethingElseWritesTheInputMeter) {
    MeterRig m;
    const uint32_t savedMode = enableDenormalFlushing();
    auto expectMissing = [&](const char* when) {
        SCOPED_TRACE(when);
        float readIn[32], readOut[32];
        ASSERT_TRUE(m.rig.engine->readMeters(readIn, readOut));
        for (int32_t c = 0; c < 16; ++c) {
            EXPECT_EQ(m.rig.engine->getInputMeterValue(c), 0.0f);
            EXPECT_EQ(m.rig.engine->getInputMeterValue(16 + c), -1.0f);
            EXPECT_EQ(readIn[c], 0.0f);
            EXPECT_EQ(readIn[16 + c], -1.0f);
        }
        EXPECT_EQ(m.rig.engine->getInputLevelDb(), OX_LevelMeter::kNoInputDb);
    };
    std::vector<float> loud(64, 0.5f);
    m.rig.engine->getProcessDescription()->numInputBuses = 0;
    for (int i = 0; i < 3; ++i) m.rig.engine->meterChannels(0, 2, 64);
    expectMissing("an instrument's blocks");
    m.rig.engine->getProcessDescription()->numInputBuses = 1;
    m.g->inputs[0] = m.g->inputs[1] = loud.data();
    m.rig.engine->meterChannels(0, 2, 64);
    EXPECT_GT(m.rig.engine->getInputMeterValue(16), 0.4f);
    m.rig.engine->getProcessDescription()->numInputBuses = 0;
    m.rig.engine->meterChannels(0, 2, 64);
    expectMissing("after a block with an input bus");
    m.rig.engine->renderBypassed();
    EXPECT_EQ(m.rig.engine->getInputMeterValue(16), 0.0f);
    m.rig.engine->meterChannels(0, 2, 64);
    expectMissing("after the bypass");
    restoreFloatingPointMode(savedMode);
}

TEST(LevelMeter, AShortBlockOnlyDecays) {
    MeterRig m;
    std::vector<float> loud(64, 0.8f);
    m.outputs(&loud, &loud);
    m.rig.engine->meterChannels(1, 2, 64);
    const float level = m.level(0);
    const float peak = m.peak(0);
    // 3 samples: no whole group of four is metered.
    m.rig.engine->meterChannels(1, 2, 3);
    EXPECT_NEAR(m.level(0), level * 0.93f + std::sqrt(1.1920929e-7f), 1e-6f);
    EXPECT_FLOAT_EQ(m.peak(0), peak * 0.999f);
    // 0 samples: the same, without a division by zero.
    m.rig.engine->meterChannels(1, 2, 0);
    EXPECT_TRUE(std::isfinite(m.level(0)));
}

TEST(LevelMeter, MissingBuffersAndBusesReadAsAbsent) {
    MeterRig m;
    std::vector<float> loud(64, 0.8f);
    m.outputs(&loud, nullptr);
    m.rig.engine->meterChannels(1, 2, 64);
    EXPECT_GT(m.level(0), 0.0f);
    EXPECT_EQ(m.level(1), -1.0f);
    EXPECT_EQ(m.peak(1), 0.0f);
    for (int32_t c = 2; c < 16; ++c) {
        EXPECT_EQ(m.level(c), -1.0f);
        EXPECT_EQ(m.peak(c), 0.0f);
    }
    // An instrument without an input bus.
    m.rig.engine->getProcessDescription()->numInputBuses = 0;
    m.g->inputs[0] = loud.data();
    m.rig.engine->meterChannels(0, 2, 64);
    for (int32_t c = 0; c < 16; ++c) {
        EXPECT_EQ(m.rig.engine->getInputMeterValue(c), 0.0f);
        EXPECT_EQ(m.rig.engine->getInputMeterValue(16 + c), -1.0f);
    }
    EXPECT_EQ(m.rig.engine->getInputLevelDb(), -100.0f);
    EXPECT_EQ(m.rig.engine->getInputPeakDb(), -100.0f);
    // An effect meters its inputs like its outputs.
    m.rig.engine->getProcessDescription()->numInputBuses = 1;
    m.rig.engine->meterChannels(0, 2, 64);
    EXPECT_FLOAT_EQ(m.rig.engine->getInputMeterValue(16), 0.8f);
    EXPECT_EQ(m.rig.engine->getInputMeterValue(1), -1.0f);
    EXPECT_NEAR(m.rig.engine->getInputPeakDb(), 20.0f * std::log10(0.8f), 0.1f);
}

TEST(LevelMeter, DecibelsFromTheExponentAndMantissa) {
    EXPECT_EQ(OX_LevelMeter::toDecibels(0.0f), -160.0f);
    EXPECT_EQ(OX_LevelMeter::toDecibels(9e-9f), -160.0f);
    EXPECT_EQ(OX_LevelMeter::toDecibels(-1.0f), -160.0f);
    EXPECT_EQ(OX_LevelMeter::toDecibels(std::numeric_limits<float>::quiet_NaN()), -160.0f);
    EXPECT_NEAR(OX_LevelMeter::toDecibels(1.0f), 0.0f, 1e-5f);
    for (float v : {2e-8f, 1e-4f, 0.01f, 0.3f, 0.5f, 0.7071f, 1.5f, 2.0f, 10.0f}) {
        const float exact = 20.0f * std::log10(v);
        EXPECT_NEAR(OX_LevelMeter::toDecibels(v), exact, 0.01f * std::fabs(exact) + 0.05f) << v;
    }
}

TEST(LevelMeter, TheOutputPeakHoldsForFourSeconds) {
    MeterRig m;
    constexpr int32_t n = 4800;  // 0.1 s at 48 kHz
    std::vector<float> loud(n, 0.9f);
    std::vector<float> quiet(n, 0.1f);
    m.outputs(&loud, nullptr);
    m.rig.engine->meterChannels(1, 1, n);
    const float held = m.rig.engine->getOutputPeakHold();
    EXPECT_NEAR(held, 0.9f, 1e-6f);
    EXPECT_EQ(m.rig.engine->getOutputPeakHoldAge(), 0.0f);
    EXPECT_NEAR(m.rig.engine->getOutputPeakDb(), 20.0f * std::log10(0.9f), 0.1f);

    m.outputs(&quiet, nullptr);
    for (int i = 0; i < 39; ++i) m.rig.engine->meterChannels(1, 1, n);
    EXPECT_NEAR(m.rig.engine->getOutputPeakHoldAge(), 3.9f, 1e-3f);
    EXPECT_EQ(m.rig.engine->getOutputPeakHold(), held);
    for (int i = 0; i < 3; ++i) m.rig.engine->meterChannels(1, 1, n);  // 4.2 s
    const float decayed = m.rig.engine->getOutputPeakHold();
    EXPECT_LT(decayed, held * 0.9f * 1.0001f);
    EXPECT_GT(decayed, held * 0.9f * 0.9f * 0.9f * 0.9999f);
    m.rig.engine->meterChannels(1, 1, n);
    EXPECT_FLOAT_EQ(m.rig.engine->getOutputPeakHold(), decayed * 0.9f);
    // A louder block renews the hold.
    std::vector<float> louder(n, 0.95f);
    m.outputs(&louder, nullptr);
    m.rig.engine->meterChannels(1, 1, n);
    EXPECT_NEAR(m.rig.engine->getOutputPeakHold(), 0.95f, 1e-6f);
    EXPECT_EQ(m.rig.engine->getOutputPeakHoldAge(), 0.0f);
}

TEST(LevelMeter, ANaNFromTheHostDoesNotStickInTheMeter) {
    MeterRig m;
    std::vector<float> bad(64, std::numeric_limits<float>::quiet_NaN());
    std::vector<float> fine(64, 0.5f);
    m.g->inputs[0] = bad.data();
    m.rig.engine->meterChannels(0, 1, 64);
    m.g->inputs[0] = fine.data();
    for (int i = 0; i < 3; ++i) m.rig.engine->meterChannels(0, 1, 64);
    EXPECT_TRUE(std::isfinite(m.rig.engine->getInputMeterValue(0)));
    EXPECT_GT(m.rig.engine->getInputMeterValue(0), 0.0f);
    EXPECT_FLOAT_EQ(m.rig.engine->getInputMeterValue(16), 0.5f);
}

TEST(LevelMeter, TheRenderMetersEveryBlock) {
    RenderRig rig;
    rig.tone->dc = 0.5f;
    rig.input = rendertest::testSignal;
    rig.run(64, 64 * 50);
    EXPECT_GT(rig.engine->getOutputMeterValue(0), 1.0f);
    EXPECT_GT(rig.engine->getOutputMeterValue(16), 0.5f);
    EXPECT_GT(rig.engine->getInputMeterValue(0), 0.05f);
    EXPECT_GT(rig.engine->getOutputLevelDb(), 0.0f);
    EXPECT_EQ(rig.engine->getOutputMeterValue(2), -1.0f);
}
