// The multichannel render: host blocks of any length over whole 16-sample
// chunks with a constant latency of 16 samples, the latency counters, the
// output gain ramp and the bus layouts.
#include "OrvexFrame/manager/OX_MultiChannelRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "EngagedEngineKit.h"
#include "RenderTestKit.h"
#include "OrvexFrame/engine/OX_MainLoopCircuit.h"
#include "OrvexFrame/std/LogCapture.h"

namespace {

// Writes a running count into every work channel of the main circuit: work
// channel c, rendered sample k (from 1) holds k + 1000 * c.
class CountingModule : public OX_AudioObject {
public:
    CountingModule(OX_AudioMan* engine, const char* name) : OX_AudioObject(engine, name) {
        setLayout(0, 0, 2, 0, 0);
    }
    int32_t getStaticStateSize() override { return 16; }
    int32_t getInstanceStateSize() override { return 4; }
    void process(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry*, OX_Globals* g) override {
        chunkSizes.push_back(16 * *chunkCount);
        const int32_t slots = std::min(g->numChannels, 16);
        for (int32_t i = 16 * *firstChunk; i < 16 * (*firstChunk + *chunkCount); ++i) {
            ++count;
            for (int32_t c = 0; c < slots; ++c)
                g->channelWorkBuffers[64 * c + i] = static_cast<float>(count + 1000 * c);
        }
    }
    int64_t count = 0;
    std::vector<int32_t> chunkSizes;
};

struct ChannelRendererRig {
    ChannelRendererRig() {
        engine = std::make_unique<enginetest::EngagedEngine>(
            [this](enginetest::EngagedEngine& e) {
                counter = e.add(new CountingModule(&e, "Count: Count"));
                recorder = e.add(new rendertest::EventRecorder(&e, "Rec: Recorder"));
            });
        engine->engage();
        g = engine->getGlobals();
        enginetest::setSampleRate(g, 48000.0f);
        renderer = engine->getAuxRecord();
    }
    // One host block with `outputs` channels (others null); returns each
    // channel's samples.
    std::vector<std::vector<float>> block(int32_t n, int32_t outputs = 2) {
        std::vector<std::vector<float>> out(static_cast<size_t>(outputs), std::vector<float>(std::max(n, 1), -5.0f));
        for (int32_t c = 0; c < 16; ++c) g->inputs[c] = g->outputs[c] = nullptr;
        for (int32_t c = 0; c < outputs; ++c) g->outputs[c] = out[static_cast<size_t>(c)].data();
        g->blockLength = n;
        engine->renderMultiChannel();
        for (auto& channel : out) channel.resize(static_cast<size_t>(n));
        return out;
    }
    // The rendered sample k (from 1) of work channel c; 0 for k <= 0 (the
    // latency buffers start silent).
    static float rendered(int64_t k, int32_t c) { return k <= 0 ? 0.0f : static_cast<float>(k + 1000 * c); }

    std::unique_ptr<enginetest::EngagedEngine> engine;
    CountingModule* counter = nullptr;
    rendertest::EventRecorder* recorder = nullptr;
    OX_Globals* g = nullptr;
    OX_MultiChannelRenderer* renderer = nullptr;
};

}  // namespace

TEST(MultiChannelRenderer, BlockLengthCases) {
    struct Case {
        int32_t n;
        std::vector<int32_t> chunks;  // of the first block
        int32_t inAfter, outAfter;
    };
    const Case cases[] = {
        {16, {16}, 0, 16},
        {100, {64, 32}, 4, 12},
        {8, {}, 8, 8},
    };
    for (const Case& c : cases) {
        velorin::test::StderrFile quiet;
        ChannelRendererRig rig;
        const auto out = rig.block(c.n);
        EXPECT_EQ(rig.counter->chunkSizes, c.chunks) << c.n;
        EXPECT_EQ(rig.renderer->inLatencyCounter, c.inAfter) << c.n;
        EXPECT_EQ(rig.renderer->outLatencyCounter, c.outAfter) << c.n;
        // Every output sample is the rendered sample 16 earlier.
        for (int32_t i = 0; i < c.n; ++i) {
            EXPECT_FLOAT_EQ(out[0][i], ChannelRendererRig::rendered(i + 1 - 16, 0)) << c.n << ":" << i;
            EXPECT_FLOAT_EQ(out[1][i], ChannelRendererRig::rendered(i + 1 - 16, 1)) << c.n << ":" << i;
        }
    }
}

TEST(MultiChannelRenderer, SecondBlocksAndOddLengthsKeepTheLatency) {
    velorin::test::StderrFile quiet;
    {
        // N = 8 twice: the second block renders one chunk of 16.
        ChannelRendererRig rig;
        rig.block(8);
        rig.block(8);
        EXPECT_EQ(rig.counter->chunkSizes, std::vector<int32_t>{16});
        EXPECT_EQ(rig.renderer->inLatencyCounter, 0);
        EXPECT_EQ(rig.renderer->outLatencyCounter, 16);
    }
    {
        // N = 16 twice: the second block is the first block's rendering.
        ChannelRendererRig rig;
        rig.block(16);
        const auto out = rig.block(16);
        for (int32_t i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(out[0][i], ChannelRendererRig::rendered(i + 1, 0));
    }
    // Mixed lengths: the stream stays exactly 16 samples late.
    ChannelRendererRig rig;
    int64_t position = 0;
    for (int32_t n : {1, 100, 17, 0, 64, 3, 256, 15, 31, 48}) {
        const auto out = rig.block(n);
        for (int32_t i = 0; i < n; ++i)
            ASSERT_FLOAT_EQ(out[1][i], ChannelRendererRig::rendered(position + i + 1 - 16, 1)) << n << ":" << i;
        EXPECT_EQ(rig.renderer->inLatencyCounter + rig.renderer->outLatencyCounter, 16);
        position += n;
    }
    EXPECT_EQ(rig.counter->count, position + rig.renderer->outLatencyCounter - 16);
}

TEST(MultiChannelRenderer, GainRampsOverTheFirstBusOnly) {
    velorin::test::StderrFile quiet;
    ChannelRendererRig rig;
    rig.renderer->setLayout(1);  // two stereo buses
    rig.renderer->channelMap[2] = 0;  // bus 1 plays work channel 0 too
    rig.block(64, 4);
    rig.engine->setParameterValue(rig.engine->index("main", "CcOp"), false, 50.0);
    const auto out = rig.block(64, 4);
    // The main circuit glides its level; the renderer ramps to where it is.
    const float target = rig.engine->getRootCircuit()->getOutputLevel() * 0.01f;
    ASSERT_LT(target, 1.0f);
    for (int32_t i = 0; i < 64; ++i) {
        const float gain = 1.0f + (target - 1.0f) * static_cast<float>(i + 1) / 64.0f;
        const float source = ChannelRendererRig::rendered(64 + i + 1 - 16, 0);
        EXPECT_NEAR(out[0][i], source * gain, 1e-3f) << i;
        EXPECT_FLOAT_EQ(out[2][i], source) << i;  // bus 1 unscaled
    }
    EXPECT_FLOAT_EQ(out[0][63], ChannelRendererRig::rendered(64 + 64 - 16, 0) * target);
    EXPECT_FLOAT_EQ(rig.renderer->lastGain, target);
}

TEST(MultiChannelRenderer, MonoBusesAndNullOutputs) {
    velorin::test::StderrFile quiet;
    ChannelRendererRig rig;
    rig.renderer->setLayout(4);
    rig.engine->setParameterValue(rig.engine->index("main", "CcOp"), false, 50.0);
    const auto out = rig.block(32, 1);
    const float gain = rig.renderer->lastGain;  // the first block starts at its target
    ASSERT_LT(gain, 1.0f);
    for (int32_t i = 0; i < 32; ++i) EXPECT_FLOAT_EQ(out[0][i], ChannelRendererRig::rendered(i + 1 - 16, 0) * gain) << i;

    // Unknown kinds change nothing; counters that do not add up are reset.
    rig.renderer->setLayout(9);
    EXPECT_EQ(rig.renderer->busChannels[15], 1);
    rig.renderer->inLatencyCounter = 40;
    rig.block(16, 1);
    EXPECT_EQ(rig.renderer->inLatencyCounter + rig.renderer->outLatencyCounter, 16);
}

// Events reach the circuit in the chunk that covers their time stamp; those
// beyond the samples rendered wait for the next block.
TEST(MultiChannelRenderer, EventsFollowTheRenderedChunks) {
    velorin::test::StderrFile quiet;
    ChannelRendererRig rig;
    const int64_t start = rig.g->chunkCounter;
    // (the engine's event time offset moves each stamp by a few samples)
    for (float key : {40.0f, 86.0f, 97.0f}) rig.engine->queueEvent(OXET_Note, 0, static_cast<int32_t>(key), key, 100.0f);
    rig.block(100);  // chunks of 64 and 32 samples
    ASSERT_EQ(rig.recorder->seen.size(), 2u);
    EXPECT_EQ(rig.recorder->seen[0].field1, 40.0f);
    EXPECT_EQ(rig.recorder->seen[0].chunk, start);       // inside the first chunk
    EXPECT_EQ(rig.recorder->seen[1].field1, 86.0f);
    EXPECT_EQ(rig.recorder->seen[1].chunk, start + 4);   // inside the second
    rig.block(100);
    ASSERT_EQ(rig.recorder->seen.size(), 3u);
    EXPECT_EQ(rig.recorder->seen[2].field1, 97.0f);
    EXPECT_EQ(rig.recorder->seen[2].chunk, start + 6);   // carried: the next block's first chunk
}

// A block that meets a state load is refused alike by both renders: the
// modules do not run, the outputs hold no fresh sound, and the adapter's
// events of the block are kept for the next one.
TEST(MultiChannelRenderer, ARefusedBlockIsTheSameInBothRenders) {
    struct Queue : iOX_ExternalEventQueue {
        int32_t deferred = 0;
        int32_t delivered = 0;
        void deliverEvents(int32_t, int32_t end) override { ++(end == 0 ? deferred : delivered); }
    };
    for (bool multichannel : {false, true}) {
        SCOPED_TRACE(multichannel ? "multichannel" : "stereo");
        velorin::test::StderrFile quiet;
        ChannelRendererRig rig;
        Queue queue;
        rig.engine->setExternalEventQueue(&queue);
        enginetest::ForwardingInterface during(rig.engine.get(), rig.engine->getParameterCore());
        std::vector<float> out(64, 7.0f);
        during.setState = [&](const char*, int32_t, int32_t) {
            for (int32_t c = 0; c < 16; ++c) rig.g->inputs[c] = rig.g->outputs[c] = nullptr;
            rig.g->outputs[0] = out.data();
            rig.g->blockLength = 64;
            if (multichannel)
                rig.engine->renderMultiChannel();
            else
                rig.engine->render();
        };
        rig.engine->setParameterInterface(&during);
        const int64_t counted = rig.counter->count;
        rig.engine->setStateInfo("\n", 1, 0);
        rig.engine->setParameterInterface(rig.engine->getParameterCore());
        rig.engine->setExternalEventQueue(nullptr);
        rig.engine->processIdleTick();  // the render's notice is logged here

        EXPECT_EQ(rig.counter->count, counted) << "the modules did not run";
        for (float v : out) ASSERT_EQ(v, 0.0f);
        EXPECT_EQ(queue.delivered, 0);
        EXPECT_EQ(queue.deferred, 1);
        EXPECT_NE(quiet.text().find("ALERT RENDER INTERRUPTS PRESET"), std::string::npos) << quiet.text();
    }
}
