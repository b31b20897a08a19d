#include "platform/runloop/RunLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using platform::runloop::RunLoop;
using platform::runloop::RunLoopTimer;
using platform::runloop::FileDescriptorSource;

namespace {

// Takes every timer out of the main loop when a test ends, whatever it left.
class RunLoopTest : public ::testing::Test {
protected:
    std::shared_ptr<RunLoop> loop = RunLoop::current();

    std::shared_ptr<RunLoopTimer> add(std::shared_ptr<RunLoopTimer> t) {
        loop->addTimer(t);
        timers.push_back(t);
        return t;
    }
    void TearDown() override {
        for (auto& t : timers) t->invalidate();
        loop->runOnce();  // drain blocks a test may have queued
    }
    std::vector<std::shared_ptr<RunLoopTimer>> timers;
};

struct Fire {
    std::string name;
    double scheduled;  // the date the fire was due
    double at;         // when it ran
};

}  // namespace

TEST_F(RunLoopTest, TheTestThreadRunsTheMainLoop) {
    EXPECT_EQ(loop, RunLoop::main());
    EXPECT_TRUE(loop->isMain());
    EXPECT_TRUE(loop->isOwnerThread());
}

TEST_F(RunLoopTest, TimersFireInDateOrderOnTheirIntervalGrid) {
    std::vector<Fire> fires;
    // A fire was due at the date the timer showed before it (its first date,
    // then the next date the previous fire left). Reading it back from the
    // date after the fire would be wrong for a fire that skipped missed ones,
    // as it must when a busy machine holds this thread.
    std::map<std::string, double> due;
    auto record = [&fires, &due](const char* name) {
        return [&fires, &due, name](RunLoopTimer& t) {
            fires.push_back({name, due.at(name), platform::runloop::absoluteTimeNow()});
            due[name] = t.nextFireDate();
        };
    };
    const double start = platform::runloop::absoluteTimeNow();
    due = {{"a", start + 0.06}, {"once", start + 0.02}, {"c", start + 0.04}};
    auto a = add(RunLoopTimer::create(start + 0.06, 0.05, record("a")));
    auto once = add(RunLoopTimer::create(start + 0.02, 0.0, record("once")));
    auto c = add(RunLoopTimer::create(start + 0.04, 0.05, record("c")));

    EXPECT_EQ(loop->runFor(0.3), RunLoop::RunResult::TimedOut);

    ASSERT_GE(fires.size(), 3u);
    EXPECT_EQ(fires[0].name, "once");
    EXPECT_EQ(fires[1].name, "c");
    EXPECT_EQ(fires[2].name, "a");
    std::vector<double> aDates, cDates;
    for (const Fire& f : fires) {
        EXPECT_GE(f.at, f.scheduled) << f.name << " fired early";
        if (f.name == "a") aDates.push_back(f.scheduled);
        if (f.name == "c") cDates.push_back(f.scheduled);
    }
    EXPECT_EQ(std::count_if(fires.begin(), fires.end(), [](const Fire& f) { return f.name == "once"; }), 1);
    EXPECT_FALSE(once->isValid());
    EXPECT_FALSE(loop->containsTimer(once));
    ASSERT_GE(aDates.size(), 1u);
    ASSERT_GE(cDates.size(), 1u);
    // Every fire is a whole number of intervals after the first date, and
    // successive fires are at least one interval apart (a loop that fell
    // behind skips the missed fires instead of bunching them).
    aDates.insert(aDates.begin(), start + 0.06 - 0.05);
    cDates.insert(cDates.begin(), start + 0.04 - 0.05);
    for (const auto* dates : {&aDates, &cDates}) {
        for (size_t i = 1; i < dates->size(); ++i) {
            const double steps = ((*dates)[i] - (*dates)[i - 1]) / 0.05;
            EXPECT_GE(steps, 0.999);
            EXPECT_NEAR(steps, std::round(steps), 1e-6);
        }
    }
    // Fires are in date order overall.
    for (size_t i = 1; i < fires.size(); ++i) EXPECT_LE(fires[i - 1].scheduled, fires[i].scheduled);
}

TEST_F(RunLoopTest, EqualDatesFireInTheOrderTheTimersWereAdded) {
    std::string order;
    const double date = platform::runloop::absoluteTimeNow() - 1.0;
    for (char name : std::string("xyz")) add(RunLoopTimer::create(date, 0.0, [&order, name](RunLoopTimer&) { order += name; }));
    EXPECT_EQ(loop->runOnce(), 3);
    EXPECT_EQ(order, "xyz");
}

TEST_F(RunLoopTest, ARepeatingTimerThatMissedFiresRunsOnceAndStaysOnItsGrid) {
    int count = 0;
    const double first = platform::runloop::absoluteTimeNow() - 1.0;
    auto t = add(RunLoopTimer::create(first, 0.01, [&count](RunLoopTimer&) { ++count; }));
    // Compare with a time taken before the run, so a busy machine that
    // pauses this thread after the fire cannot fail the check.
    const double before = platform::runloop::absoluteTimeNow();
    loop->runOnce();
    EXPECT_EQ(count, 1);
    const double next = t->nextFireDate();
    EXPECT_GT(next, before - 0.011);
    const double steps = (next - first) / 0.01;
    EXPECT_NEAR(steps, std::round(steps), 1e-6);
}

TEST_F(RunLoopTest, InvalidatingAndRescheduling) {
    std::string order;
    const double past = platform::runloop::absoluteTimeNow() - 1.0;
    std::shared_ptr<RunLoopTimer> victim;
    // "k" fires first, invalidates itself (a repeating timer) and the due "v".
    add(RunLoopTimer::create(past, 0.001, [&](RunLoopTimer& self) {
        order += 'k';
        self.invalidate();
        victim->invalidate();
    }));
    victim = add(RunLoopTimer::create(past + 0.5, 0.0, [&order](RunLoopTimer&) { order += 'v'; }));
    // A one-shot timer that gives itself a new date stays alive and fires again.
    int again = 0;
    auto rearm = add(RunLoopTimer::create(past + 0.6, 0.0, [&again](RunLoopTimer& self) {
        if (++again == 1) self.setNextFireDate(platform::runloop::absoluteTimeNow() - 0.1);
    }));
    loop->runOnce();
    loop->runOnce();
    EXPECT_EQ(order, "k");
    EXPECT_EQ(again, 2);
    EXPECT_FALSE(rearm->isValid());
    EXPECT_FALSE(loop->containsTimer(victim));

    // An invalidated timer cannot be added again.
    loop->addTimer(victim);
    EXPECT_FALSE(loop->containsTimer(victim));
}

TEST_F(RunLoopTest, ATimerDoesNotFireInsideItsOwnCallbackDuringANestedRun) {
    int outer = 0, other = 0, depth = 0, maxDepth = 0;
    add(RunLoopTimer::createAfter(0.0, 0.001, [&](RunLoopTimer& self) {
        ++outer;
        maxDepth = std::max(maxDepth, ++depth);
        if (outer == 1) loop->runFor(0.05);
        --depth;
        self.invalidate();
    }));
    add(RunLoopTimer::createAfter(0.01, 0.0, [&other](RunLoopTimer&) { ++other; }));
    loop->runFor(0.1);
    EXPECT_EQ(outer, 1);
    EXPECT_EQ(maxDepth, 1);
    EXPECT_EQ(other, 1);  // served by the nested run
}

TEST_F(RunLoopTest, FileDescriptorSourcesDeliverWhileReadyAndStopWhenRemoved) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::string got;
    auto source = FileDescriptorSource::create(fds[0], FileDescriptorSource::kRead,
                                               [&got](FileDescriptorSource& s, short revents) {
                                                   EXPECT_TRUE(revents & POLLIN);
                                                   char c;
                                                   if (read(s.fd(), &c, 1) == 1) got += c;
                                               });
    loop->addSource(source);
    EXPECT_TRUE(loop->containsSource(source));
    EXPECT_EQ(loop->runOnce(), 0);

    ASSERT_EQ(write(fds[1], "ab", 2), 2);
    EXPECT_EQ(loop->runFor(2.0, true), RunLoop::RunResult::HandledSource);
    EXPECT_EQ(got, "a");
    // Level-triggered: the unread byte calls back again.
    EXPECT_EQ(loop->runFor(2.0, true), RunLoop::RunResult::HandledSource);
    EXPECT_EQ(got, "ab");

    loop->removeSource(source);
    ASSERT_EQ(write(fds[1], "c", 1), 1);
    EXPECT_EQ(loop->runOnce(), 0);
    EXPECT_EQ(got, "ab");
    close(fds[0]);
    close(fds[1]);
}

TEST_F(RunLoopTest, ASourceOnAClosedDescriptorIsDropped) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    int calls = 0;
    auto source = FileDescriptorSource::create(fds[0], FileDescriptorSource::kRead,
                                               [&calls](FileDescriptorSource&, short) { ++calls; });
    loop->addSource(source);
    close(fds[0]);
    close(fds[1]);
    loop->runOnce();
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(loop->containsSource(source));
}

TEST_F(RunLoopTest, QueuedBlocksRunInOrderAndASelfQueuingBlockCannotHangAPass) {
    std::string order;
    loop->perform([&order] { order += '1'; });
    loop->perform([&order] { order += '2'; });
    EXPECT_EQ(loop->runFor(1.0, true), RunLoop::RunResult::HandledSource);
    EXPECT_EQ(order, "12");

    int runs = 0;
    bool requeue = true;
    std::function<void()> again = [&] {
        ++runs;
        if (requeue) loop->perform(again);
    };
    loop->perform(again);
    loop->runOnce();
    EXPECT_GE(runs, 1);
    EXPECT_LE(runs, 2);
    // Leave nothing queued that outlives this test's locals.
    requeue = false;
    loop->runOnce();
}

TEST_F(RunLoopTest, StopEndsRunAndIsRememberedUntilTheNextRun) {
    int ticks = 0;
    add(RunLoopTimer::createAfter(0.0, 0.005, [&](RunLoopTimer&) {
        if (++ticks == 3) loop->stop();
    }));
    loop->run();
    EXPECT_EQ(ticks, 3);

    loop->stop();
    EXPECT_EQ(loop->runFor(10.0), RunLoop::RunResult::Stopped);
    EXPECT_EQ(loop->runFor(0.0), RunLoop::RunResult::TimedOut);
}

TEST_F(RunLoopTest, RunUntilReturnsWhenDoneOrAtTheTimeout) {
    bool done = false;
    add(RunLoopTimer::createAfter(0.01, 0.0, [&done](RunLoopTimer&) { done = true; }));
    EXPECT_TRUE(loop->runUntil([&done] { return done; }, 5.0));
    EXPECT_FALSE(loop->runUntil([] { return false; }, 0.02));
}

// Two owners share the loop; while one is held a run serves the other's
// timers, sources and blocks and keeps the held one's for later, in their
// order; what a callback adds belongs to the callback's owner.
// Watchers of one loop (a plug-in instance each, its host watching the
// descriptor) each hear every wake-up on a descriptor of their own: one that
// reads its own without running the loop leaves the others' readable.
TEST_F(RunLoopTest, EachWatchersWakeUpDescriptorHearsEveryWakeUpAndIsReadByItAlone) {
    const auto readable = [](int fd) {
        pollfd p{fd, POLLIN, 0};
        return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
    };
    const int a = loop->addWakeUpDescriptor(), b = loop->addWakeUpDescriptor();
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_TRUE(readable(a) && readable(b)) << "what is queued already is news to a new watcher";
    RunLoop::consumeWakeUp(a);
    RunLoop::consumeWakeUp(b);
    EXPECT_FALSE(readable(a) || readable(b));

    bool ran = false;
    std::thread([&] { loop->perform([&] { ran = true; }); }).join();
    RunLoop::consumeWakeUp(a);  // a watcher that may not run the loop now
    EXPECT_FALSE(readable(a));
    EXPECT_TRUE(readable(b)) << "the other watcher still hears it";
    RunLoop::consumeWakeUp(b);
    loop->runOnce();
    EXPECT_TRUE(ran);

    loop->removeWakeUpDescriptor(a);
    loop->wakeUp();
    EXPECT_TRUE(readable(b));
    RunLoop::consumeWakeUp(b);
    loop->removeWakeUpDescriptor(b);
}

TEST_F(RunLoopTest, ARunSkipsWhatAHeldOwnerOwnsAndKeepsItForLater) {
    using platform::runloop::OwnerScope;
    static int a = 0, b = 0;  // the owners' addresses
    static const void* heldOwner = nullptr;
    platform::runloop::setHoldCheck([](const void* owner) { return owner == heldOwner; });

    std::string order;
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    std::shared_ptr<FileDescriptorSource> sourceA;
    std::shared_ptr<RunLoopTimer> addedByA;
    {
        OwnerScope scope(&a);
        EXPECT_EQ(platform::runloop::currentOwner(), &a);
        add(RunLoopTimer::createAfter(0.0, 0.0, [&](RunLoopTimer&) {
            order += "tA ";
            // Added from A's callback: A's too.
            addedByA = add(RunLoopTimer::createAfter(0.02, 0.0, [&](RunLoopTimer&) { order += "tA2 "; }));
        }));
        sourceA = FileDescriptorSource::create(fds[0], FileDescriptorSource::kRead, [&](FileDescriptorSource& s, short) {
            char c;
            if (read(s.fd(), &c, 1) == 1) order += "sA ";
        });
        loop->addSource(sourceA);
        loop->perform([&] { order += "bA1 "; });
    }
    EXPECT_EQ(platform::runloop::currentOwner(), nullptr);
    {
        OwnerScope scope(&b);
        add(RunLoopTimer::createAfter(0.0, 0.0, [&](RunLoopTimer&) { order += "tB "; }));
        loop->perform([&] { order += "bB "; });
    }
    {
        OwnerScope scope(&a);
        loop->perform([&] { order += "bA2 "; });
    }
    loop->perform([&] { order += "b- "; });  // no owner: never held
    ASSERT_EQ(write(fds[1], "x", 1), 1);

    heldOwner = &a;
    loop->runOnce();
    EXPECT_EQ(order, "bB b- tB ");
    // A held owner's due timer does not make a run spin: it waits for
    // what it may serve.
    const double start = platform::runloop::absoluteTimeNow();
    EXPECT_EQ(loop->runFor(0.05, true), RunLoop::RunResult::TimedOut);
    EXPECT_GE(platform::runloop::absoluteTimeNow() - start, 0.04);
    EXPECT_EQ(order, "bB b- tB ");

    order.clear();
    heldOwner = nullptr;
    loop->runOnce();
    EXPECT_EQ(order, "bA1 bA2 tA sA ");
    heldOwner = &a;
    usleep(30000);
    loop->runOnce();
    EXPECT_EQ(order, "bA1 bA2 tA sA ") << "what A's callback added is A's";
    heldOwner = nullptr;
    loop->runOnce();
    EXPECT_EQ(order, "bA1 bA2 tA sA tA2 ");

    platform::runloop::setHoldCheck(nullptr);
    loop->removeSource(sourceA);
    close(fds[0]);
    close(fds[1]);
}
