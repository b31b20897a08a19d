/*
 * Several threads note paths and ask about them at the same time, to check that the notes they
 * share stand up to concurrent use.
 */
#include "platform/fswatch/OwnChanges.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// Writers on worker threads note their paths while the main thread's streams
// ask about others.
TEST(OwnChangesThreads, NotesFromManyThreadsAreAllSeen) {
    platform::fswatch::forgetOwnChanges();
    constexpr int kThreads = 4;
    constexpr int kNotes = 200;
    std::atomic<bool> allSeen{true};
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([t, &allSeen] {
            for (int i = 0; i < kNotes; ++i) {
                const std::string path = "/no/such/root/t" + std::to_string(t) + "/f" + std::to_string(i);
                platform::fswatch::noteOwnChange(path);
                // Asked straight after noting, so a note has to be visible as soon as
                // noteOwnChange returns, whatever the other threads are doing.
                if (!platform::fswatch::isOwnChange(path)) allSeen = false;
                if (platform::fswatch::isOwnChange("/no/such/other/f" + std::to_string(i))) allSeen = false;
            }
        });
    }
    // Joining first means no worker can add a note after the final clearing.
    for (auto& w : writers) w.join();
    EXPECT_TRUE(allSeen);
    EXPECT_TRUE(platform::fswatch::isOwnChange("/no/such/root/t0/f0"));
    platform::fswatch::forgetOwnChanges();
    EXPECT_FALSE(platform::fswatch::isOwnChange("/no/such/root/t0/f0"));
}
