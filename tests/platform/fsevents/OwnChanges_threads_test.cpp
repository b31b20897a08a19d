/*
 * Checks that notes of own changes can be written and asked about from several threads at once,
 * with none lost and none invented.
 */
#include "platform/fsevents/OwnChanges.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// Writers on worker threads note their paths while the main thread's streams
// ask about others.
TEST(OwnChangesThreads, NotesFromManyThreadsAreAllSeen) {
    FSEvents::forgetOwnChanges();
    constexpr int kThreads = 4;
    constexpr int kNotes = 200;
    // Workers only ever lower this flag, so one wrong answer in any thread lasts until the check
    // after the join.
    std::atomic<bool> allSeen{true};
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([t, &allSeen] {
            for (int i = 0; i < kNotes; ++i) {
                const std::string path = "/no/such/root/t" + std::to_string(t) + "/f" + std::to_string(i);
                FSEvents::noteOwnChange(path);
                if (!FSEvents::isOwnChange(path)) allSeen = false;
                // Nothing below this folder is noted, so a yes would be a false match.
                if (FSEvents::isOwnChange("/no/such/other/f" + std::to_string(i))) allSeen = false;
            }
        });
    }
    for (auto& w : writers) w.join();
    EXPECT_TRUE(allSeen);
    EXPECT_TRUE(FSEvents::isOwnChange("/no/such/root/t0/f0"));
    FSEvents::forgetOwnChanges();
    EXPECT_FALSE(FSEvents::isOwnChange("/no/such/root/t0/f0"));
}
