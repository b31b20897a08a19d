// Per-note expressions while the voices render on the 16 renderer workers:
// every renderer reads the shared expression tables (and stamps their
// entries as used) at the same time, the render thread writes them between
// passes. The threaded render gives the unthreaded result bit for bit and is
// free of data races.
#include <gtest/gtest.h>

#include <vector>

#include "ExpressionTestKit.h"

using voicetest::ExpressionRig;

namespace {

struct Result {
    std::vector<float> output;
    std::vector<float> keyFollow;  // per voice, after the last span
};

Result renderScene(bool multiCore) {
    ExpressionRig rig(multiCore);
    EXPECT_EQ(rig.vcc->hasRendererThreads(), true);
    rig.setMpe(true);
    rig.span();
    // Twelve notes on four member channels, two of them named by the host.
    for (int32_t k = 0; k < 12; ++k) rig.noteOn(48 + 2 * k, 1 + k % 4, k < 2 ? 100 + k : -1, (k * 5) % 64);
    Result result;
    for (int32_t span = 0; span < 120; ++span) {
        const int32_t channel = 1 + span % 4;
        rig.event(OXET_PitchBend, channel, 0, static_cast<float>((span % 9) - 4) / 8.0f, -1, (span * 7) % 64);
        rig.event(OXET_Pressure, channel, -1, static_cast<float>(span % 5) / 5.0f);
        rig.event(OXET_ControlA, 1 + (span + 1) % 4, 0, static_cast<float>(span % 3) / 3.0f);
        rig.event(OXET_NoteExpression_Tuning, 1, 48, static_cast<float>(span % 7) - 3.0f, 100);
        rig.event(OXET_NoteExpression_Brightness, 2, 50, 0.1f * static_cast<float>(span % 4), 101);
        if (span == 60)
            for (int32_t k = 0; k < 12; k += 3) rig.noteOff(48 + 2 * k, 1 + k % 4);
        if (span == 80) rig.noteOn(90, 3);
        rig.span();
        result.output.insert(result.output.end(), rig.globals->channelWorkBuffers, rig.globals->channelWorkBuffers + 128);
    }
    for (int32_t v = 0; v < 16; ++v) {
        const float* lane = rig.vcc->getVoiceLane(v, rig.sourceOf("KeyFollow"));
        result.keyFollow.push_back(lane ? lane[15] : 0.0f);
    }
    return result;
}

}  // namespace

TEST(ModExpressionHelperThreads, RenderersShareTheExpressionTables) {
    const Result plain = renderScene(false);
    const Result threaded = renderScene(true);
    ASSERT_EQ(plain.output.size(), threaded.output.size());
    EXPECT_EQ(plain.output, threaded.output);
    EXPECT_EQ(plain.keyFollow, threaded.keyFollow);
    float energy = 0.0f;
    for (float s : threaded.output) energy += s * s;
    EXPECT_GT(energy, 1.0f);
}
