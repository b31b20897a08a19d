#include <gtest/gtest.h>

#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "AllocationCounter.h"

// Every test program counts its locks by defining the locking calls itself
// (tests/support/AllocationCounter.cpp). The thread checker must still see
// each lock through them: if one passed it by, the unlocks would be reported
// as unlocks of unlocked mutexes and the data the locks guard as races, and
// this program would end with the checker's failure.
TEST(LockCounterThreads, CountedLocksStillOrderTheDataTheyGuard) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 500;
    std::mutex mutex;
    std::shared_mutex shared;
    long plain = 0;       // guarded by mutex
    long sharedData = 0;  // guarded by shared
    long seen = 0;        // guarded by mutex; read under shared's read lock
    velorin::test::AllocationProbe probe(velorin::test::AllocationProbe::AllThreads);
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
        workers.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                {
                    std::lock_guard lock(mutex);
                    ++plain;
                }
                {
                    std::unique_lock lock(shared);
                    ++sharedData;
                }
                long read;
                {
                    std::shared_lock lock(shared);
                    read = sharedData;
                }
                std::lock_guard lock(mutex);
                seen += read > 0 ? 1 : 0;
            }
        });
    }
    for (std::thread& w : workers) w.join();
    const long locks = probe.locks();
    EXPECT_EQ(plain, kThreads * kRounds);
    EXPECT_EQ(sharedData, kThreads * kRounds);
    EXPECT_EQ(seen, kThreads * kRounds);
    // Each round takes four blocking locks, all of them counted.
    EXPECT_GE(locks, 4L * kThreads * kRounds);
}
