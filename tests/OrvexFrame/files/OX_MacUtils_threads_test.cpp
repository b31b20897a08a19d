#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "OrvexFrame/files/OX_MacUtils.h"

// Threads that take turns under the lock: a plain (non-atomic) counter ends
// exact, and the race detector sees every access ordered by the lock.
TEST(UnfairLock, ThreadsEnterOneAfterTheOther) {
    OX_MacUtils::UnfairLock lock;
    long counter = 0;
    int inside = 0;
    int overlaps = 0;
    constexpr int kThreads = 4, kRounds = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                auto unlock = lock.lock_guarded();
                if (++inside != 1) ++overlaps;
                ++counter;
                --inside;
                unlock();
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, long(kThreads) * kRounds);
    EXPECT_EQ(overlaps, 0);
}
