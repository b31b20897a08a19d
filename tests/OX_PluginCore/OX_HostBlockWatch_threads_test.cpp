// The main thread's hold on the engine against the host's blocks on the
// audio thread: never both at once, and what one wrote the other sees.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "OX_PluginCore/OX_HostBlockWatch.h"

namespace {

TEST(HostBlockWatchThreads, TheHoldAndTheBlocksNeverOverlap) {
    OX_HostBlockWatch watch;
    int64_t engine = 0;  // plain data, touched only inside a block or a hold
    std::atomic<int32_t> inside{0};
    std::atomic<bool> done{false};
    std::atomic<int64_t> holdsMade{0};
    int64_t blocks = 0, holds = 0, leftOut = 0, tries = 0;
    std::thread audio([&] {
        // At least 200000 tries, and on until each side has had its turn: on a
        // loaded machine the main thread may not run at all during the first
        // 200000, or every one of them may find the engine held.
        for (; tries < 200000 || blocks == 0 || holdsMade.load() == 0; ++tries) {
            if (!watch.enterBlock()) {
                ++leftOut;
                continue;
            }
            EXPECT_EQ(inside.fetch_add(1), 0);
            engine += 1;
            inside.fetch_sub(1);
            watch.leaveBlock();
            ++blocks;
        }
        done = true;
    });
    while (!done) {
        if (!watch.holdEngine()) continue;
        EXPECT_EQ(inside.fetch_add(1), 0);
        engine += 1000000;
        inside.fetch_sub(1);
        watch.releaseEngine();
        ++holds;
        holdsMade.store(holds);
        // Holding again at once can leave every block out on a loaded
        // machine (seen in a CI run): a main thread does other work between
        // holds.
        std::this_thread::yield();
    }
    audio.join();
    EXPECT_EQ(engine, blocks + 1000000 * holds);
    EXPECT_EQ(static_cast<int64_t>(watch.blockCount()), blocks);
    EXPECT_EQ(blocks + leftOut, tries);
    EXPECT_GT(blocks, 0);
    EXPECT_GT(holds, 0);
}

}  // namespace
