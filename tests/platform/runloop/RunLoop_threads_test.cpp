/*
 * Checks that run loops can be fed, woken and stopped from other threads. Four tests pump the
 * shared main loop on the test thread while helper threads post blocks, timers or a stop to it;
 * the fifth reverses the roles and drives a worker's loop from the test thread. Threads and
 * callbacks capture test locals by reference, so each test joins its threads before those locals
 * go away.
 */
#include "platform/runloop/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using platform::runloop::RunLoop;
using platform::runloop::RunLoopTimer;

TEST(RunLoopThreads, APerformFromAnotherThreadWakesAWaitingLoop) {
    auto main = RunLoop::main();
    bool ran = false;
    std::thread worker([&] {
        // The pause gives the main thread time to enter its wait, so the block has to wake the
        // loop rather than be found already queued.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        platform::runloop::performOnMain([&ran] { ran = true; });
    });
    // Without the wake-up this would wait the whole minute.
    EXPECT_EQ(main->runFor(60.0, true), RunLoop::RunResult::HandledSource);
    worker.join();
    EXPECT_TRUE(ran);
}

TEST(RunLoopThreads, BlocksFromManyThreadsAllRunOnTheMainThreadInPerThreadOrder) {
    auto main = RunLoop::main();
    constexpr int kThreads = 4;
    constexpr int kBlocks = 250;
    const auto mainId = std::this_thread::get_id();
    int total = 0;  // touched by the main thread only
    // One slot per worker. It starts at -1 so that a worker's first block, i = 0, passes the i - 1
    // check; a skipped or swapped block clears ordered for good.
    std::vector<int> lastSeen(kThreads, -1);
    bool ordered = true, onMain = true;
    std::vector<std::thread> workers;
    for (int w = 0; w < kThreads; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < kBlocks; ++i) {
                main->perform([&, w, i] {
                    onMain = onMain && std::this_thread::get_id() == mainId;
                    ordered = ordered && lastSeen[w] == i - 1;
                    lastSeen[w] = i;
                    ++total;
                });
            }
        });
    }
    EXPECT_TRUE(main->runUntil([&] { return total == kThreads * kBlocks; }, 60.0));
    for (auto& t : workers) t.join();
    // One more pass after the joins: a block run twice would push total beyond 4 * 250 = 1000 and
    // fail the next check.
    main->runOnce();
    EXPECT_EQ(total, kThreads * kBlocks);
    EXPECT_TRUE(ordered);
    EXPECT_TRUE(onMain);
}

TEST(RunLoopThreads, AWorkerThreadHasItsOwnLoopThatOthersCanFeedAndStop) {
    std::shared_ptr<RunLoop> workerLoop;
    // Publishes workerLoop and workerId, which are plain variables: the worker writes them before
    // setting ready, and the main thread reads them only after seeing it.
    std::atomic<bool> ready{false};
    std::atomic<int> ticks{0};
    std::atomic<bool> timerOnWorker{true};
    std::thread::id workerId;
    std::thread worker([&] {
        workerLoop = RunLoop::current();
        workerId = std::this_thread::get_id();
        EXPECT_FALSE(workerLoop->isMain());
        EXPECT_NE(workerLoop, RunLoop::main());
        EXPECT_EQ(workerLoop, RunLoop::current());
        ready = true;
        workerLoop->run();
    });
    while (!ready) std::this_thread::yield();

    // A timer added from the main thread fires on the worker.
    auto timer = RunLoopTimer::createAfter(0.0, 0.002, [&](RunLoopTimer&) {
        if (std::this_thread::get_id() != workerId) timerOnWorker = false;
        ++ticks;
    });
    workerLoop->addTimer(timer);
    std::atomic<bool> performed{false};
    workerLoop->perform([&] { performed = std::this_thread::get_id() == workerId; });
    while (ticks < 3 || !performed) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    // Invalidating the timer must also take it out of the loop, which the last check confirms once
    // the worker has ended.
    timer->invalidate();
    workerLoop->stop();
    worker.join();
    EXPECT_TRUE(timerOnWorker);
    EXPECT_TRUE(performed);
    EXPECT_FALSE(workerLoop->containsTimer(timer));
}

TEST(RunLoopThreads, StopFromAnotherThreadEndsTheMainRun) {
    auto main = RunLoop::main();
    std::thread stopper([main] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        main->stop();
    });
    main->run();  // returns only through the stop
    stopper.join();
    SUCCEED();
}

TEST(RunLoopThreads, ATimerAddedFromAnotherThreadFiresOnTheMainThread) {
    auto main = RunLoop::main();
    const auto mainId = std::this_thread::get_id();
    bool fired = false, onMain = false;
    std::thread adder([&] {
        main->addTimer(RunLoopTimer::createAfter(0.0, 0.0, [&](RunLoopTimer&) {
            onMain = std::this_thread::get_id() == mainId;
            fired = true;
        }));
    });
    // Joining first means the timer is already in the loop when the main thread starts to run it.
    adder.join();
    EXPECT_TRUE(main->runUntil([&] { return fired; }, 60.0));
    EXPECT_TRUE(onMain);
}
