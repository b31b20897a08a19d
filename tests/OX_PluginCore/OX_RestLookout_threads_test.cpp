// The lookouts' thread against the main threads that arm and disarm them:
// its looks keep their pace, only a look that asks makes the descriptor
// readable, and none runs once disarm or close has returned (what a look
// reads goes away after either). Lookouts of two instances share the one
// thread, look in one wake, and the thread ends with the last of them,
// whichever closes last and whichever thread closes it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <functional>
#include <memory>
#include <poll.h>
#include <string>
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

// The threads of this process named as the lookouts' thread.
int lookoutThreads() {
    int count = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (!tasks) return -1;
    while (const dirent* task = readdir(tasks)) {
        if (task->d_name[0] == '.') continue;
        const std::string path = std::string("/proc/self/task/") + task->d_name + "/comm";
        std::FILE* f = std::fopen(path.c_str(), "r");
        if (!f) continue;
        char name[64] = {};
        if (std::fgets(name, sizeof name, f) && std::string(name) == "Velorin rest\n") ++count;
        std::fclose(f);
    }
    closedir(tasks);
    return count;
}

bool eventually(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

// One look's time, from the lookouts' thread.
struct Stamps {
    std::atomic<int32_t> looks{0};
    std::atomic<int64_t> last{0};
    std::atomic<bool> ask{false};
};

bool stamp(void* context) {
    auto* s = static_cast<Stamps*>(context);
    s->last.store(std::chrono::steady_clock::now().time_since_epoch().count());
    s->looks.fetch_add(1);
    return s->ask.load();
}

TEST(RestLookoutThreads, TwoInstancesShareOneThreadThatEndsWithTheLast) {
    ASSERT_FALSE(OX_RestLookout::threadRuns());
    for (const bool firstClosesFirst : {true, false}) {
        SCOPED_TRACE(firstClosesFirst ? "first closes first" : "second closes first");
        OX_RestLookout first;
        Stamps a, b;
        ASSERT_TRUE(first.open());
        ASSERT_TRUE(first.arm(20, &stamp, &a));
        ASSERT_TRUE(eventually([&] { return a.looks.load() >= 2; }));
        // The second instance lives on a main thread of its own, armed half
        // a period after the first's look.
        const int32_t seenLooks = a.looks.load();
        ASSERT_TRUE(eventually([&] { return a.looks.load() > seenLooks; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        auto second = std::make_unique<OX_RestLookout>();
        std::thread([&] {
            ASSERT_TRUE(second->open());
            ASSERT_TRUE(second->arm(20, &stamp, &b));
        }).join();
        EXPECT_EQ(lookoutThreads(), 1) << "one thread for both";
        ASSERT_TRUE(eventually([&] { return b.looks.load() >= 3; }));
        // Past the second's first look the two look in one wake.
        const int32_t from = b.looks.load();
        ASSERT_TRUE(eventually([&] { return b.looks.load() >= from + 2; }));
        const auto apart = std::chrono::steady_clock::duration(std::abs(a.last.load() - b.last.load()));
        EXPECT_LT(apart, std::chrono::milliseconds(4)) << "the same period looks together";

        // Each still asks through its own descriptor only.
        b.ask.store(true);
        EXPECT_TRUE(readable(second->descriptor(), 5000));
        EXPECT_FALSE(readable(first.descriptor(), 0));
        b.ask.store(false);

        // Closed in either order, from either thread: the looks of the one
        // left go on, and the last close ends the thread.
        auto closeSecond = [&] { std::thread([&] { second.reset(); }).join(); };
        if (firstClosesFirst) {
            first.close();
            const int32_t now = b.looks.load();
            EXPECT_TRUE(eventually([&] { return b.looks.load() >= now + 2; })) << "the second looks on";
            EXPECT_TRUE(OX_RestLookout::threadRuns());
            closeSecond();
        } else {
            closeSecond();
            const int32_t now = a.looks.load();
            EXPECT_TRUE(eventually([&] { return a.looks.load() >= now + 2; })) << "the first looks on";
            EXPECT_TRUE(OX_RestLookout::threadRuns());
            first.close();
        }
        EXPECT_FALSE(OX_RestLookout::threadRuns());
        EXPECT_TRUE(eventually([] { return lookoutThreads() == 0; }));
    }
}

// Instances created and destroyed on two threads at once, over and over:
// the thread ends and starts again as they come and go, and no look runs
// for one that is gone.
TEST(RestLookoutThreads, InstancesComingAndGoingOnTwoThreadsStaySafe) {
    auto churn = [](int seed) {
        for (int i = 0; i < 200; ++i) {
            Seen seen;
            OX_RestLookout lookout;
            ASSERT_TRUE(lookout.open());
            ASSERT_TRUE(lookout.arm(1, &look, &seen));
            std::this_thread::sleep_for(std::chrono::microseconds(((i * 7 + seed) % 5) * 500));
            if (i % 3 == 0) lookout.disarm();
            lookout.close();
            EXPECT_FALSE(seen.inside.load()) << "a look outlived close";
        }
    };
    std::thread one(churn, 0), two(churn, 3);
    one.join();
    two.join();
    EXPECT_FALSE(OX_RestLookout::threadRuns());
    EXPECT_TRUE(eventually([] { return lookoutThreads() == 0; }));
}

}  // namespace
