// The block render on its own thread beside the threads that talk to it: a
// loader applying states while blocks render (the fade word is shared, the
// render allocates nothing and its output stays clean and bounded), and the
// idle tick taking over the base-latency switch the render made.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "AllocationCounter.h"
#include "OrvexFrame/engine/OX_InterComObject.h"
#include "OrvexFrame/engine/OX_MainLoopCircuit.h"
#include "OrvexFrame/std/LogCapture.h"
#include "RenderTestKit.h"

using rendertest::RenderRig;
using velorin::test::AllocationProbe;
using velorin::test::StderrFile;

namespace {

// Renders blocks on its own thread until stopped, counting what matters.
struct BlockRenderThread {
    BlockRenderThread(RenderRig& r, int32_t size) : rig(r), blockSize(size) {
        out[0].assign(4096, 0.0f);
        out[1].assign(4096, 0.0f);
        rig.recorder->seen.reserve(1 << 16);
    }
    void run() {
        OX_Globals* g = rig.globals;
        while (!stop.load(std::memory_order_acquire)) {
            g->outputs[0] = out[0].data();
            g->outputs[1] = out[1].data();
            g->blockLength = blockSize;
            {
                AllocationProbe probe;
                rig.engine->render();
                allocations += probe.count();
            }
            for (int32_t i = 0; i < blockSize; ++i) {
                const float v = out[0][static_cast<size_t>(i)];
                if (!std::isfinite(v) || std::fabs(v) > 0.5f + 1e-5f) ++badSamples;
            }
            last = out[0][static_cast<size_t>(blockSize - 1)];
            blocks.fetch_add(1, std::memory_order_release);
        }
    }
    RenderRig& rig;
    int32_t blockSize;
    std::vector<float> out[2];
    std::atomic<bool> stop{false};
    std::atomic<int64_t> blocks{0};
    long allocations = 0;
    int64_t badSamples = 0;
    float last = 0.0f;
};

void waitForBlocks(BlockRenderThread& render, int64_t count) {
    const int64_t target = render.blocks.load(std::memory_order_acquire) + count;
    while (render.blocks.load(std::memory_order_acquire) < target) std::this_thread::yield();
}

}  // namespace

TEST(BlockRenderThreads, StateLoadsRacingTheRender) {
    for (bool baseLatency : {false, true}) {
        SCOPED_TRACE(baseLatency ? "base latency" : "chunked");
        RenderRig rig;
        rig.tone->dc = 0.5f;
        if (baseLatency) rig.engine->setPreferenceValue(1, 1);
        BlockRenderThread render(rig, baseLatency ? 100 : 64);
        StderrFile quiet;
        std::thread audio([&render] { render.run(); });
        waitForBlocks(render, 20);

        std::thread loader([&rig] {
            for (int i = 0; i < 150; ++i) {
                rig.engine->setStateInfo("\n", 1, 0);
                std::this_thread::sleep_for(std::chrono::microseconds(200 + 37 * (i % 9)));
            }
        });
        loader.join();
        // After the last load: three silent blocks, then the fade-in.
        waitForBlocks(render, 80);
        render.stop.store(true, std::memory_order_release);
        audio.join();
        quiet.text();

        EXPECT_EQ(render.allocations, 0);
        EXPECT_EQ(render.badSamples, 0);
        EXPECT_EQ(rig.engine->getPresetFadeStage(), 4);
        EXPECT_EQ(rig.engine->getPresetFadeGain(), 1.0f);
        EXPECT_FLOAT_EQ(render.last, 0.5f);
    }
}

TEST(BlockRenderThreads, TheIdleTickTakesOverTheLatencySwitch) {
    RenderRig rig;
    BlockRenderThread render(rig, 100);
    StderrFile log;
    std::thread audio([&render] { render.run(); });
    // The main thread ticks while blocks render, until a tick has taken the
    // switch over (the test's own timeout ends a wait that never succeeds).
    std::vector<std::string> messages;
    while (rig.engine->preferencesSet.empty()) {
        rig.engine->processIdleTick();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    waitForBlocks(render, 20);
    for (int i = 0; i < 5; ++i) rig.engine->processIdleTick();
    render.stop.store(true, std::memory_order_release);
    audio.join();
    const std::string text = log.text();

    for (const std::string& m : rig.engine->collect()) messages.push_back(m);
    int emergencies = 0;
    for (const std::string& m : messages) emergencies += m.find(OX_InterCom::COM_LATENCY_EMERGENCY) != std::string::npos;
    EXPECT_EQ(emergencies, 1);
    ASSERT_EQ(rig.engine->preferencesSet.size(), 1u);
    EXPECT_EQ(rig.engine->preferencesSet[0].first, "BaseLatencyBuffer16");
    EXPECT_NE(text.find("resetting base latency pref because num samples = 100"), std::string::npos);
    EXPECT_TRUE(rig.engine->isBaseLatencyOn());
    EXPECT_EQ(render.allocations, 0);
    EXPECT_EQ(rig.engine->getPendingOutputCount() + rig.engine->getPendingInputCount(), 16);
}

// A host that serves its main loop while it processes: the render switches
// a module on and off inside its blocks while idle ticks add up the latency
// of the modules that run. The run states are shared words; the tick reads a
// whole state, never a torn or stale-forever one, and settles on the last.
TEST(BlockRenderThreads, IdleTicksReadTheRunStatesTheRenderSwitches) {
    struct Delayed : enginetest::TestModule {
        using TestModule::TestModule;
        int32_t getLatency() override { return 24; }
    };
    enginetest::TestModule::Options switched;
    switched.flags = OX_AudioObject::switchable;
    RenderRig rig([&switched](enginetest::EngagedEngine& e) { e.add(new Delayed(&e, "Dly: Delay", switched)); });
    OX_MainLoopCircuit* root = rig.engine->getRootCircuit();
    ASSERT_NE(root, nullptr);
    const int32_t base = rig.engine->getLatency() - 24;
    constexpr int kBlocks = 400;
    std::atomic<int> rendered{0}, ticks{0};
    std::vector<float> out[2] = {std::vector<float>(64), std::vector<float>(64)};
    std::thread audio([&] {
        for (int block = 0; block < kBlocks; ++block) {
            // Every block begins after one more tick began: the two overlap.
            while (ticks.load(std::memory_order_acquire) <= block) std::this_thread::yield();
            // A switch the host sends inside the block, applied there.
            int32_t index = OX_MainLoopCircuit::kOwnParameters;
            float value = (block & 1) ? 1.0f : 0.0f;
            root->parameterChanged(&index, &value, nullptr);
            rig.globals->outputs[0] = out[0].data();
            rig.globals->outputs[1] = out[1].data();
            rig.globals->blockLength = 64;
            rig.engine->render();
            rendered.fetch_add(1, std::memory_order_release);
        }
    });
    // Ticks run from before the first block until after the last one.
    int32_t seen[2] = {0, 0};
    while (rendered.load(std::memory_order_acquire) < kBlocks) {
        ticks.fetch_add(1, std::memory_order_release);
        rig.engine->processIdleTick();
        const int32_t latency = rig.engine->getLatency();
        EXPECT_TRUE(latency == base || latency == base + 24) << latency;
        ++seen[latency == base + 24 ? 1 : 0];
    }
    audio.join();
    rig.engine->processIdleTick();
    // The last block switched the module on.
    EXPECT_EQ(rig.engine->getLatency(), base + 24);
    EXPECT_GE(seen[0] + seen[1], kBlocks);
}

// An editor polling the meters while blocks render: the render publishes
// its meter records whole once per metering, the display values are relaxed
// atomics on both sides, so the reads are race-free and every record read is
// one the render wrote (levels finite, a peak never below its level's
// floor).
TEST(BlockRenderThreads, TheEditorReadsWholeMeterRecords) {
    RenderRig rig;
    rig.tone->dc = 0.5f;
    const ParamInfo* outPeak = rig.engine->findParameter("PCore", "outPeak");
    ASSERT_NE(outPeak, nullptr);
    const int32_t outPeakIndex = outPeak->ParamID;
    BlockRenderThread render(rig, 64);
    std::thread audio([&render] { render.run(); });
    // A failed assertion leaves the loop; the render still stops.
    struct Stop {
        BlockRenderThread& render;
        std::thread& audio;
        ~Stop() {
            render.stop.store(true, std::memory_order_release);
            if (audio.joinable()) audio.join();
        }
    } stopper{render, audio};
    waitForBlocks(render, 40);  // past the fade-in
    constexpr int32_t kChannels = OX_AudioMan::kMeterChannels;
    int32_t records = 0;
    for (int i = 0; i < 3000; ++i) {
        float input[kChannels];
        float output[kChannels];
        ASSERT_TRUE(rig.engine->readMeters(input, output));
        ++records;
        for (int32_t c = 0; c < kChannels; ++c) ASSERT_TRUE(std::isfinite(output[c])) << c;
        // Channel 0 carries the tone: a level, and the held peak of 0.5.
        ASSERT_GT(output[0], 0.0f);
        ASSERT_NEAR(output[kChannels / 2], 0.5f, 0.01f);
        const float decibels = rig.engine->getParameterValue(outPeakIndex, false);
        ASSERT_TRUE(std::isfinite(decibels));
    }
    render.stop.store(true, std::memory_order_release);
    audio.join();
    EXPECT_EQ(records, 3000);
    EXPECT_EQ(render.allocations, 0);
    EXPECT_NEAR(rig.engine->getOutputMeterValue(kChannels / 2), 0.5f, 0.01f);
}
