// The lookout's thread against the main thread that arms and disarms it:
// its looks keep their pace, only a look that asks makes the descriptor
// readable, and none runs once disarm or close has returned (what a look
// reads goes away after either).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <poll.h>
#include <thread>

#include "OX_PluginCore/OX_RestLookout.h"

namespace {

struct Seen {
    std::atomic<int32_t> looks{0};
    std::atomic<bool> inside{false};
    std::atomic<bool> ask{false};
    std::atomic<int32_t> afterDisarm{0};
    std::atomic<bool> disarmed{false};
};

bool look(void* context) {
    auto* seen = static_cast<Seen*>(context);
    seen->inside.store(true);
    if (seen->disarmed.load()) seen->afterDisarm.fetch_add(1);
    seen->looks.fetch_add(1);
    // Long enough for a disarm to come while a look runs.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    seen->inside.store(false);
    return seen->ask.load();
}

bool readable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, timeoutMs) == 1 && (p.revents & POLLIN);
}

TEST(RestLookoutThreads, LooksAskThroughTheDescriptorAndStopAtDisarm) {
    OX_RestLookout lookout;
    Seen seen;
    EXPECT_FALSE(lookout.arm(5, &look, &seen)) << "no descriptor yet";
    ASSERT_TRUE(lookout.open());
    ASSERT_TRUE(lookout.arm(5, &look, &seen));
    EXPECT_TRUE(lookout.isArmed());
    EXPECT_EQ(lookout.periodMs(), 5u);

    const auto until = [](const std::function<bool()>& done) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return done();
    };
    ASSERT_TRUE(until([&] { return seen.looks.load() >= 3; }));
    EXPECT_FALSE(readable(lookout.descriptor(), 0)) << "looks that find nothing ask for nothing";
    EXPECT_EQ(lookout.asks(), 0);

    seen.ask.store(true);
    EXPECT_TRUE(readable(lookout.descriptor(), 5000));
    EXPECT_GE(lookout.asks(), 1);
    seen.ask.store(false);
    const auto twoMore = [&] {
        const int32_t from = seen.looks.load();
        return until([&] { return seen.looks.load() >= from + 2; });
    };
    ASSERT_TRUE(twoMore());  // past any look that read the old answer
    lookout.consume();
    ASSERT_TRUE(twoMore());
    EXPECT_FALSE(readable(lookout.descriptor(), 0)) << "consumed, and not asked again";

    // Disarmed many times over while looks run: none runs once disarm has
    // returned, and arming again brings them back.
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(lookout.arm(1, &look, &seen));
        std::this_thread::sleep_for(std::chrono::milliseconds(i % 4));
        lookout.disarm();
        EXPECT_FALSE(seen.inside.load()) << "a look outlived disarm";
        seen.disarmed.store(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        seen.disarmed.store(false);
    }
    EXPECT_EQ(seen.afterDisarm.load(), 0);
    EXPECT_FALSE(lookout.isArmed());

    ASSERT_TRUE(lookout.arm(1, &look, &seen));
    const int32_t before = seen.looks.load();
    ASSERT_TRUE(until([&] { return seen.looks.load() > before + 2; }));
    lookout.close();
    EXPECT_FALSE(seen.inside.load()) << "a look outlived close";
    const int32_t closed = seen.looks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(seen.looks.load(), closed);
    EXPECT_EQ(lookout.descriptor(), -1);
}

}  // namespace
