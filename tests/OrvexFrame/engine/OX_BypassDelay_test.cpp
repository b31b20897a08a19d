// The bypass path: each input reaches its output delayed by exactly the
// reported latency, across blocks and across switches between normal
// (fed) and bypassed blocks; outputs without a source are silent; the meters
// show the bypass.
#include "OrvexFrame/manager/OX_BypassDelay.h"

#include <gtest/gtest.h>

#include <vector>

#include "EngagedEngineKit.h"
#include "OrvexFrame/std/LogCapture.h"

namespace {

float signal(int64_t i, int32_t channel) { return static_cast<float>(i + 1) + 0.5f * static_cast<float>(channel); }

// Runs blocks of the given sizes through one set of lines, bypassed where
// `bypassed` is set (fed otherwise), and checks every bypassed output sample
// against the input `latency` samples earlier (0 before the stream began).
void checkStream(int32_t latency, const std::vector<int32_t>& sizes, const std::vector<bool>& bypassed) {
    OX_BypassDelay lines;
    lines.create();
    int64_t position = 0;
    for (size_t b = 0; b < sizes.size(); ++b) {
        const int32_t n = sizes[b];
        std::vector<float> in0(n), in1(n), out0(n, -7.0f), out1(n, -7.0f);
        for (int32_t i = 0; i < n; ++i) {
            in0[i] = signal(position + i, 0);
            in1[i] = signal(position + i, 1);
        }
        const float* inputs[16] = {in0.data(), in1.data()};
        float* outputs[16] = {out0.data(), out1.data()};
        if (bypassed[b]) {
            EXPECT_EQ(lines.render(inputs, outputs, 2, n, latency), 2);
            for (int32_t i = 0; i < n; ++i) {
                const int64_t source = position + i - latency;
                ASSERT_FLOAT_EQ(out0[i], source < 0 ? 0.0f : signal(source, 0))
                    << "latency " << latency << " block " << b << " sample " << i;
                ASSERT_FLOAT_EQ(out1[i], source < 0 ? 0.0f : signal(source, 1));
            }
        } else {
            lines.feed(inputs, 2, n);
            EXPECT_FLOAT_EQ(out0[0], -7.0f);  // feeding leaves the output alone
        }
        position += n;
    }
}

}  // namespace

TEST(BypassDelay, OutputIsTheInputDelayedByExactlyTheLatency) {
    const std::vector<int32_t> sizes = {7, 64, 1, 33, 128, 16, 5, 300};
    for (int32_t latency : {0, 1, 16, 100, 4095}) {
        checkStream(latency, sizes, std::vector<bool>(sizes.size(), true));
        // Normal blocks keep the lines filled, so a switch to bypass is seamless.
        checkStream(latency, sizes, {false, true, false, false, true, true, false, true});
    }
}

TEST(BypassDelay, LatencyBeyondTheLineIsClampedAndReported) {
    OX_BypassDelay lines;
    lines.create();
    std::vector<float> in(8, 1.0f), out(8);
    const float* inputs[16] = {in.data()};
    float* outputs[16] = {out.data()};
    lines.render(inputs, outputs, 1, 8, 5000);
    EXPECT_EQ(lines.getLine(0)->delay, 4095);
    EXPECT_EQ(lines.takeClampedLatency(), 5000);
    EXPECT_EQ(lines.takeClampedLatency(), 0);
    // A block of 0 samples still sets the delay.
    lines.render(inputs, outputs, 1, 0, 12);
    EXPECT_EQ(lines.getLine(0)->delay, 12);
}

TEST(BypassDelay, ChannelsStopAtTheFirstMissingBufferAndTheRestIsSilent) {
    OX_BypassDelay lines;
    lines.create();
    const int32_t n = 32;
    std::vector<float> in0(n, 0.5f), in2(n, 0.25f), out0(n, 9.0f), out1(n, 9.0f), out2(n, 9.0f);
    const float* inputs[16] = {in0.data(), nullptr, in2.data()};
    float* outputs[16] = {out0.data(), out1.data(), out2.data()};
    EXPECT_EQ(lines.render(inputs, outputs, 3, n, 0), 1);
    for (int32_t i = 0; i < n; ++i) {
        EXPECT_FLOAT_EQ(out0[i], 0.5f);
        EXPECT_FLOAT_EQ(out1[i], 0.0f);
        EXPECT_FLOAT_EQ(out2[i], 0.0f);  // beyond the gap: silence, not the host's garbage
    }
    EXPECT_EQ(lines.getLine(2)->writeIndex, 0);  // not advanced

    // Lines that were never created pass the input undelayed, in place too.
    OX_BypassDelay none;
    std::vector<float> io(n, 0.75f);
    const float* inPlace[16] = {io.data()};
    float* outPlace[16] = {io.data()};
    EXPECT_EQ(none.render(inPlace, outPlace, 1, n, 16), 1);
    EXPECT_FLOAT_EQ(io[n - 1], 0.75f);
    none.feed(inPlace, 1, n);  // nothing to feed, nothing touched
}

TEST(BypassDelay, EngineBypassUsesTheReportedLatencyAndMetersTheBypass) {
    enginetest::EngagedEngine engine;
    engine.engage();
    OX_Globals* g = engine.getGlobals();
    ASSERT_NE(g, nullptr);
    engine.createBypassDelays();
    engine.getProcessDescription()->latency = 16;
    const int32_t channels = engine.getProcessDescription()->maxChannelsPerBus;
    ASSERT_GE(channels, 2);

    std::vector<float> collected;
    int64_t position = 0;
    for (int32_t block = 0; block < 6; ++block) {
        const int32_t n = block == 2 ? 0 : 24;
        std::vector<float> in(std::max(n, 1)), out(std::max(n, 1), 3.0f), stray(std::max(n, 1), 3.0f);
        for (int32_t i = 0; i < n; ++i) in[i] = signal(position + i, 0);
        for (int32_t c = 0; c < 16; ++c) g->inputs[c] = g->outputs[c] = nullptr;
        g->inputs[0] = in.data();
        g->outputs[0] = out.data();
        g->outputs[1] = stray.data();  // a host output with no input behind it
        g->blockLength = n;
        if (block == 1) {
            engine.feedBypassDelays();
        } else {
            engine.renderBypassed();
            for (int32_t i = 0; i < n; ++i) {
                const int64_t source = position + i - 16;
                EXPECT_FLOAT_EQ(out[i], source < 0 ? 0.0f : signal(source, 0)) << block << ":" << i;
                EXPECT_FLOAT_EQ(stray[i], 0.0f);
            }
            EXPECT_FLOAT_EQ(engine.getInputMeterValue(0), 0.0f);
            EXPECT_FLOAT_EQ(engine.getOutputMeterValue(16), 0.0f);
            for (int32_t c = 1; c < 16; ++c) {
                EXPECT_FLOAT_EQ(engine.getInputMeterValue(c), -1.0f) << c;
                EXPECT_FLOAT_EQ(engine.getOutputMeterValue(c), -1.0f) << c;
                EXPECT_FLOAT_EQ(engine.getOutputMeterValue(16 + c), 0.0f) << c;
            }
        }
        position += n;
    }

    // A latency the lines cannot hold is reported from the idle tick.
    engine.getProcessDescription()->latency = 9000;
    g->blockLength = 0;
    engine.renderBypassed();
    velorin::test::StderrFile log;
    engine.serviceHostTasks();
    const std::string text = log.text();
    EXPECT_NE(text.find("ALERT! sampleDelay::set(): inLen (9000) >= mask (4095)"), std::string::npos) << text;
}
