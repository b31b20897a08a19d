/*
 * Builds timers and passes changes made on any thread to the run loop that holds them: the atomic
 * state is stored first, then the loop, if it is still alive, is told.
 */
#include "platform/runloop/RunLoopTimer.h"

#include "platform/runloop/RunLoop.h"

#include <ctime>

namespace platform::runloop {

double absoluteTimeNow() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

RunLoopTimer::RunLoopTimer(double fireDate, double interval, Callback callback)
    : interval_(interval), callback_(std::move(callback)), nextFire_(fireDate) {}

std::shared_ptr<RunLoopTimer> RunLoopTimer::create(double fireDate, double interval, Callback callback) {
    // std::make_shared cannot reach the private constructor, hence the plain new.
    return std::shared_ptr<RunLoopTimer>(new RunLoopTimer(fireDate, interval, std::move(callback)));
}

std::shared_ptr<RunLoopTimer> RunLoopTimer::createAfter(double delay, double interval, Callback callback) {
    return create(absoluteTimeNow() + delay, interval, std::move(callback));
}

std::shared_ptr<RunLoop> RunLoopTimer::loop() const {
    // The lock covers only taking the pointer, so removeTimer and wakeUp are called without
    // loopMutex_ held. Null when no live loop is set.
    std::lock_guard<std::mutex> lock(loopMutex_);
    return loop_.lock();
}

void RunLoopTimer::invalidate() {
    valid_.store(false, std::memory_order_release);
    if (auto l = loop()) l->removeTimer(shared_from_this());
}

void RunLoopTimer::setNextFireDate(double fireDate) {
    nextFire_.store(fireDate, std::memory_order_release);
    if (auto l = loop()) l->wakeUp();
}

}  // namespace platform::runloop
