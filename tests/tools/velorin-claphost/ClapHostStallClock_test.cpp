// The host's stall clock: a callback is charged for the time it ran and the
// time it waited for something, not for the time its thread stood ready
// while other programs had the CPU. The machine's load must not make a
// short callback a stall, and a callback that waits must stay one.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ClapHost.h"

namespace {

double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct Span {
    double wall = 0.0, waited = 0.0;
    double held() const { return wall - waited; }
};

template <class Work>
Span measure(Work&& work) {
    const double waited0 = claphost::secondsWaitingForCpu();
    const double wall0 = wallSeconds();
    work();
    return {wallSeconds() - wall0, claphost::secondsWaitingForCpu() - waited0};
}

// This thread and a spinning one share one CPU, so this thread stands
// ready about half of the time it wants to run.
TEST(StallClock, TimeWaitingForTheCpuIsLeftOutAndTimeWaitingForAnEventIsNot) {
    if (claphost::secondsWaitingForCpu() == 0.0 && access("/proc/thread-self/schedstat", R_OK) != 0)
        GTEST_SKIP() << "the kernel keeps no scheduler statistics";
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof allowed, &allowed), 0);
    int cpu = 0;
    while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &allowed)) ++cpu;
    ASSERT_LT(cpu, CPU_SETSIZE);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    if (pthread_setaffinity_np(pthread_self(), sizeof one, &one) != 0) GTEST_SKIP() << "cannot pin this thread";

    std::atomic<bool> spinning{true}, started{false};
    std::thread spinner([&] {
        pthread_setaffinity_np(pthread_self(), sizeof one, &one);
        started = true;
        while (spinning.load(std::memory_order_relaxed)) {
        }
    });
    while (!started) std::this_thread::yield();

    constexpr double kBurn = 0.04;
    const Span busy = measure([&] {
        const double until = threadCpuSeconds() + kBurn;
        while (threadCpuSeconds() < until) {
        }
    });
    constexpr double kSleep = 0.04;
    const Span asleep = measure([&] { std::this_thread::sleep_for(std::chrono::duration<double>(kSleep)); });

    spinning = false;
    spinner.join();
    pthread_setaffinity_np(pthread_self(), sizeof allowed, &allowed);

    // Busy: 40 ms on the CPU took about twice that on the clock; what the
    // callback held is its own 40 ms plus what a hypervisor took, which on a
    // loaded virtual machine can be tens of milliseconds more: the time it
    // stood ready must be left out, most of the clock's time beyond the burn.
    EXPECT_GT(busy.waited, 0.25 * busy.wall) << "wall " << busy.wall << " s";
    EXPECT_LT(busy.held() - kBurn, 0.5 * (busy.wall - kBurn))
        << "wall " << busy.wall << " s, waited " << busy.waited << " s";
    EXPECT_GE(busy.held(), kBurn * 0.9);
    // Asleep: the wait for the timer is the callback's own, held in full.
    EXPECT_GE(asleep.held(), kSleep * 0.9) << "wall " << asleep.wall << " s, waited " << asleep.waited << " s";
}

}  // namespace
