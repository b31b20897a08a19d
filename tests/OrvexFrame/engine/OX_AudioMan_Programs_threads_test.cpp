// Program changes arriving inside the blocks of a render thread while the
// main thread runs the idle tick: the render only records them, the tick
// applies them through the state exchange, and the two never race.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>

#include "OrvexFrame/std/LogCapture.h"
#include "ProgramTestKit.h"
#include "TestEnv.h"

using programtest::ProgramRig;

namespace {

// Sends program (block number mod 4) in the first sub-block of every block
// that runs its events (a block that meets a load leaves them alone).
struct ProgramPerBlock : iOX_ExternalEventQueue {
    OX_AudioMan* engine = nullptr;
    int32_t blocks = 0;
    int32_t lastSent = -1;
    void deliverEvents(int32_t start, int32_t end) override {
        if (start != 0 || end == 0) return;
        lastSent = blocks % 4;
        const uint8_t message[2] = {0xC0, static_cast<uint8_t>(lastSent)};
        engine->processMidiBytes(message, 2, 0);
        ++blocks;
    }
};

}  // namespace

TEST(ProgramThreads, InBlockChangesReachTheModulesThroughTheIdleTick) {
    ProgramRig rig("PLth", "ProgramThreads");
    const std::string folder = rig.programsFolder();
    for (int32_t p = 0; p < 4; ++p)
        velorin::test::writeFile(folder + "/P" + std::to_string(p) + ".vxp", rig.patch(float(p + 1), float(p)));
    {
        velorin::test::StderrFile quiet;
        rig.engine->createMidiPrograms();
    }
    // Host calls come from both threads here: count them atomically.
    std::atomic<int32_t> programReports{0};
    rig.engine->setHostCallback(
        [](int32_t code, int32_t, void* reports) {
            if (code == 2) static_cast<std::atomic<int32_t>*>(reports)->fetch_add(1);
        },
        &programReports);
    ProgramPerBlock queue;
    queue.engine = rig.engine.get();
    rig.engine->setExternalEventQueue(&queue);

    constexpr int32_t kBlocks = 400;
    std::atomic<bool> done{false};
    std::latch rendering(1);
    std::thread audio([&] {
        for (int32_t b = 0; b < kBlocks; ++b) {
            rig.render(64);
            if (b == 0) rendering.count_down();
        }
        done.store(true, std::memory_order_release);
    });
    // Every tick applies whole programs: Tune is always Wave + 1.
    rendering.wait();
    int32_t torn = 0;
    while (!done.load(std::memory_order_acquire)) {
        rig.engine->processIdleTick();
        if (rig.tuneValue() != rig.waveValue() + 1.0f) ++torn;
    }
    audio.join();
    rig.engine->processIdleTick();
    rig.engine->setExternalEventQueue(nullptr);

    EXPECT_EQ(torn, 0);
    EXPECT_GT(queue.blocks, 0);
    EXPECT_GE(programReports.load(), queue.blocks);
    EXPECT_EQ(rig.engine->getCurrentMidiProgram(), queue.lastSent);
    EXPECT_FALSE(rig.engine->hasPendingMidiProgram());
    EXPECT_FLOAT_EQ(rig.tuneValue(), float(queue.lastSent + 1));
    EXPECT_EQ(rig.engine->getInstanceRecord()->programChangeCount.load(), 0);
}
