// The preset fade and declick: a state load makes the output decay from its
// last value, keeps it silent for three blocks while the engine resets once,
// and fades it back in by at most 0.0005 per sample; blocks that arrive
// while the load runs hear only the decaying tail, and events wait for the
// fade-in instead of being lost in the reset.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "OrvexFrame/std/LogCapture.h"
#include "RenderTestKit.h"

using rendertest::RenderRig;
using velorin::test::StderrFile;
using velorin::test::StderrPieces;

namespace {

// The fade's own arithmetic, sample by sample, for a constant output x.
struct FadeModel {
    float gain = 0.0f;
    float tail;
    explicit FadeModel(float last) : tail(last) {}
    float next(float x, float step) {
        gain += step;
        tail *= 0.99f;
        return x * gain + tail;
    }
};

}  // namespace

TEST(PresetFade, AStateLoadDecaysMutesResetsOnceAndFadesIn) {
    for (bool sameBuffer : {false, true}) {
        SCOPED_TRACE(sameBuffer ? "one host buffer twice" : "stereo");
        RenderRig rig;
        rig.tone->dc = 0.5f;
        rig.run(64, 64 * 20);
        ASSERT_FLOAT_EQ(rig.left.back(), 0.5f);
        // A mono host handing the same buffer twice gets L + R at half level.
        std::vector<float> buffer(64);
        auto block = [&]() {
            if (!sameBuffer) return rig.block(64);
            rig.globals->outputs[0] = rig.globals->outputs[1] = buffer.data();
            rig.globals->blockLength = 64;
            rig.engine->render();
            rig.outL = buffer;
        };
        block();
        const float last = rig.outL.back();
        ASSERT_FLOAT_EQ(last, 0.5f);

        StderrFile quiet;
        rig.engine->setStateInfo("\n", 1, 0);
        quiet.text();
        EXPECT_EQ(rig.engine->getPresetFadeStage(), 1);
        EXPECT_EQ(rig.engine->getPresetFadeGain(), 0.0f);
        const int32_t resets = rig.tone->resets;

        // Stages 1 to 3: the circuit runs one chunk per sub-block, the host
        // hears only the old output decaying by 0.99 per sample.
        FadeModel model(last);
        for (int32_t stage = 1; stage <= 3; ++stage) {
            const int64_t chunks = rig.tone->chunksProcessed;
            block();
            EXPECT_EQ(rig.tone->chunksProcessed - chunks, 1);
            for (size_t i = 0; i < 64; ++i) ASSERT_NEAR(rig.outL[i], model.next(0.0f, 0.0f), 1e-6f) << stage;
            EXPECT_EQ(rig.engine->getPresetFadeStage(), stage + 1);
            EXPECT_EQ(rig.engine->getPresetFadeGain(), 0.0f);
            // The reset comes once, on entering stage 2.
            EXPECT_EQ(rig.tone->resets - resets, 1) << stage;
        }
        EXPECT_FALSE(rig.engine->getStateFlag());

        // Stage 4: full processing, the gain rising by at most 0.0005 per sample.
        int32_t samples = 0;
        while (rig.engine->getPresetFadeGain() < 1.0f && samples < 10000) {
            const float gain = rig.engine->getPresetFadeGain();
            const float step = std::min(0.0005f, (1.0f - gain) / 64.0f);
            block();
            for (size_t i = 0; i < 64; ++i) ASSERT_NEAR(rig.outL[i], model.next(0.5f, step), 1e-5f) << samples + i;
            samples += 64;
        }
        EXPECT_GE(samples, 2000);
        EXPECT_LT(samples, 4000);
        EXPECT_EQ(rig.engine->getPresetFadeStage(), 4);
        EXPECT_EQ(rig.tone->resets - resets, 1);
        block();
        for (float v : rig.outL) ASSERT_NEAR(v, 0.5f, 1e-6f);
    }
}

TEST(PresetFade, ABlockLongerThanTheFadeFinishesItAtItsEnd) {
    RenderRig rig;
    rig.tone->dc = 0.5f;
    rig.run(64, 640);
    StderrFile quiet;
    rig.engine->setStateInfo("\n", 1, 0);
    quiet.text();
    for (int i = 0; i < 3; ++i) rig.block(64);
    rig.block(4096);  // steps of 1/4096, below 0.0005
    EXPECT_EQ(rig.engine->getPresetFadeGain(), 1.0f);
    EXPECT_NEAR(rig.outL[2047], 0.25f, 1e-4f);
    EXPECT_NEAR(rig.outL[4095], 0.5f, 1e-4f);
}

TEST(PresetFade, BlocksDuringALoadHearTheTailAndKeepTheirEvents) {
    RenderRig rig;
    rig.tone->dc = 0.5f;
    rig.run(64, 640);
    auto forward = std::make_unique<enginetest::ForwardingInterface>(rig.engine.get(), rig.engine->getParameterCore());
    std::vector<float> heard;
    int32_t chunksDuringLoad = -1;
    forward->setState = [&](const char*, int32_t, int32_t) {
        rig.engine->queueEvent(OXET_Note, 0, 5, 61.0f, 100.0f);
        const int64_t before = rig.tone->chunksProcessed;
        rig.block(64);
        rig.block(64);
        chunksDuringLoad = static_cast<int32_t>(rig.tone->chunksProcessed - before);
        heard = rig.left;
    };
    rig.engine->setParameterInterface(forward.get());
    rig.engine->queueEvent(OXET_Note, 0, 3, 60.0f, 100.0f);
    rig.engine->setStateInfo("state", 5, 0);
    rig.engine->setParameterInterface(rig.engine->getParameterCore());

    EXPECT_EQ(chunksDuringLoad, 0);
    EXPECT_TRUE(rig.recorder->seen.empty());
    ASSERT_EQ(heard.size(), 640u + 128u);
    for (size_t i = 0; i < 128; ++i) ASSERT_NEAR(heard[640 + i], 0.5f * std::pow(0.99f, i + 1.0f), 1e-5f) << i;
    // The held events wait while the load settles (three blocks, the reset
    // among them) and arrive with the first block of the fade-in.
    for (int32_t settling = 0; settling < 3; ++settling) {
        rig.block(64);
        EXPECT_TRUE(rig.recorder->seen.empty()) << settling;
    }
    rig.block(64);
    ASSERT_EQ(rig.recorder->seen.size(), 2u);
    EXPECT_EQ(rig.recorder->seen[0].field1, 60.0f);
    EXPECT_EQ(rig.recorder->seen[1].field1, 61.0f);
    StderrPieces log;
    rig.engine->processIdleTick();
    EXPECT_NE(log.text().find("ALERT RENDER INTERRUPTS PRESET"), std::string::npos);
}

TEST(PresetFade, AnInconsistentStageIsRepaired) {
    RenderRig rig;
    rig.tone->dc = 0.5f;
    rig.run(64, 640);
    // Gain 1 outside the fade-in, as a program change without a load leaves it.
    rig.engine->setPresetFade(1.0f, 2);
    const int32_t resets = rig.tone->resets;
    rig.block(64);
    EXPECT_EQ(rig.engine->getPresetFadeStage(), 4);
    EXPECT_EQ(rig.engine->getPresetFadeGain(), 1.0f);
    EXPECT_EQ(rig.tone->resets, resets);
    for (float v : rig.outL) EXPECT_FLOAT_EQ(v, 0.5f);
    StderrPieces log;
    rig.engine->processIdleTick();
    EXPECT_NE(log.text().find("PresetFadeStage != presetFade_FadeIn: 2"), std::string::npos);

    // A block of 0 samples changes nothing.
    rig.engine->setPresetFade(0.0f, 1);
    rig.block(0);
    EXPECT_EQ(rig.engine->getPresetFadeStage(), 1);
    // At gain 1 in stage 4 the output is left alone.
    rig.engine->setPresetFade(1.0f, 4);
    rig.block(64);
    for (float v : rig.outL) EXPECT_FLOAT_EQ(v, 0.5f);
}

// A note sent right after a load, from the host's thread or by the adapter's
// queue during the render, waits for the fade-in, in order and at its
// offset, and is heard: the reset of the settling blocks does not wipe it.
TEST(PresetFade, ANoteRightAfterALoadWaitsForTheFadeInAndSounds) {
    struct HostQueue : iOX_ExternalEventQueue {
        OX_AudioMan* engine = nullptr;
        int32_t pendingOffset = -1;  // a note for the next block's offset
        int32_t calls = 0;
        void deliverEvents(int32_t start, int32_t end) override {
            ++calls;
            if (pendingOffset < start || (end != 0 && pendingOffset >= end)) return;
            engine->queueEvent(OXET_Note, 0, pendingOffset - start, 64.0f, 100.0f);
            pendingOffset = -1;
        }
    } queue;
    RenderRig rig;
    rig.run(64, 640);
    queue.engine = rig.engine.get();
    rig.engine->setExternalEventQueue(&queue);

    auto forward = std::make_unique<enginetest::ForwardingInterface>(rig.engine.get(), rig.engine->getParameterCore());
    forward->setState = [&](const char*, int32_t, int32_t) {
        // A block while the load runs renders nothing; the adapter's note
        // for it is kept.
        queue.pendingOffset = 40;
        rig.block(64);
    };
    rig.engine->setParameterInterface(forward.get());
    rig.engine->setStateInfo("state", 5, 0);
    rig.engine->setParameterInterface(rig.engine->getParameterCore());
    EXPECT_EQ(queue.pendingOffset, -1) << "delivered during the load";
    const int32_t stamp = 8 + rig.engine->getEventTimeOffset();
    ASSERT_LT(stamp, 40);
    rig.engine->queueEvent(OXET_Note, 0, 8, 60.0f, 100.0f);

    for (int32_t settling = 0; settling < 3; ++settling) {
        rig.block(64);
        EXPECT_TRUE(rig.recorder->seen.empty()) << settling;
    }
    const size_t fadeIn = rig.left.size();
    rig.block(64);
    ASSERT_EQ(rig.recorder->seen.size(), 2u);
    EXPECT_EQ(rig.recorder->seen[0].field1, 60.0f);
    EXPECT_EQ(rig.recorder->seen[0].offset, stamp);
    EXPECT_EQ(rig.recorder->seen[1].field1, 64.0f);
    EXPECT_EQ(rig.recorder->seen[1].offset, 40);
    // The tone starts at the later note (the module keeps the last onset of
    // a sub-block) and rises with the fade.
    for (size_t i = fadeIn; i < fadeIn + 40; ++i) EXPECT_EQ(rig.left[i], 0.0f) << i;
    float peak = 0.0f;
    for (size_t i = fadeIn + 40; i < rig.left.size(); ++i) peak = std::max(peak, std::fabs(rig.left[i]));
    EXPECT_GT(peak, 1e-3f);
    rig.engine->setExternalEventQueue(nullptr);
    StderrPieces log;
    rig.engine->processIdleTick();
}
