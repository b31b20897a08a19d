/*
 * Stresses the allocator with eight threads that allocate and free at random while a ninth keeps
 * reading the counters. Each snapshot must be consistent in itself, and after all blocks are
 * returned the totals must be back at the baseline.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "OrvexFrame/std/OX_Memory.h"
#include "OrvexFrame/std/OX_STD.h"

TEST(MemoryThreads, EightThreadsLeaveConsistentCounters) {
    constexpr int kThreads = 8;
    constexpr int kRounds = 3000;
    // Make sure the record is active before the baseline is taken.
    OX_STD::deallocate(OX_ALLOCATE(1), __FILE__, __LINE__);
    const OX_STD::MemoryStats before = OX_STD::memoryStats();
    ASSERT_TRUE(before.active);

    std::atomic<bool> stop{false};
    std::atomic<int> inconsistent{0};
    // A reader that snapshots the counters while the workers run.
    std::thread reader([&] {
        while (!stop.load()) {
            const OX_STD::MemoryStats s = OX_STD::memoryStats();
            // The three counters must belong to one moment: a snapshot taken halfway through an
            // update would break allocations - frees == live.
            if (s.recorded < 0 || s.recorded > OX_MemoryRecord::kSlots || s.allocations - s.frees != s.live)
                inconsistent.fetch_add(1);
        }
    });
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([t] {
            // A fixed seed per thread, such as 2 * 7919 + 1 = 15839 for thread 2, repeats its
            // choices on every run; only the interleaving varies.
            std::mt19937 rng(static_cast<unsigned>(t) * 7919u + 1u);
            std::vector<unsigned char*> held;
            for (int i = 0; i < kRounds; ++i) {
                // Allocates when nothing is held, frees at 32 blocks, and in between allocates
                // about two times in three.
                if (held.size() < 32 && (held.empty() || rng() % 3 != 0)) {
                    const size_t size = 1 + rng() % 512;
                    auto* p = static_cast<unsigned char*>(OX_STD::allocate(size, 16, __FILE__, t));
                    std::memset(p, t, size);
                    held.push_back(p);
                } else {
                    const size_t k = rng() % held.size();
                    // The block was filled with the thread's number, so another value means that
                    // someone else wrote to it.
                    EXPECT_EQ(held[k][0], static_cast<unsigned char>(t));
                    OX_STD::deallocate(held[k], __FILE__, t);
                    // The last entry fills the gap, which avoids shifting the rest; order doesn't
                    // matter here.
                    held[k] = held.back();
                    held.pop_back();
                }
            }
            for (unsigned char* p : held) OX_STD::deallocate(p, __FILE__, t);
        });
    }
    for (std::thread& w : workers) w.join();
    // Stopped only after the workers have joined, so the reader covers their whole run.
    stop.store(true);
    reader.join();

    const OX_STD::MemoryStats after = OX_STD::memoryStats();
    EXPECT_EQ(inconsistent.load(), 0);
    EXPECT_EQ(after.live, before.live);
    EXPECT_EQ(after.recorded, before.recorded);
    const int allocated = after.allocations - before.allocations;
    // No thread can free more than it allocated, so at least 12000 of the 24000 rounds allocate,
    // and more once any thread ends its loop still holding blocks.
    EXPECT_GT(allocated, kThreads * kRounds / 2);
    EXPECT_EQ(after.frees - before.frees, allocated);
}
