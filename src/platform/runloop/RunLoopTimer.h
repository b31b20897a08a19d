#pragma once
// A timer that fires on the run loop it is added to: first at its fire date,
// then every `interval` seconds while it repeats. Fire dates are on the
// monotonic clock of platform::runloop::absoluteTimeNow().
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace platform::runloop {

class RunLoop;

// Seconds on the monotonic clock; the time base of every fire date.
double absoluteTimeNow();

class RunLoopTimer : public std::enable_shared_from_this<RunLoopTimer> {
public:
    using Callback = std::function<void(RunLoopTimer&)>;

    // A timer that first fires at `fireDate` (absolute, see absoluteTimeNow)
    // and then every `interval` seconds; an interval of 0 or less fires once.
    static std::shared_ptr<RunLoopTimer> create(double fireDate, double interval, Callback callback);
    // The same with the first fire `delay` seconds from now.
    static std::shared_ptr<RunLoopTimer> createAfter(double delay, double interval, Callback callback);

    RunLoopTimer(const RunLoopTimer&) = delete;
    RunLoopTimer& operator=(const RunLoopTimer&) = delete;

    // Stops the timer for good and takes it out of its run loop. A one-shot
    // timer invalidates itself after it has fired. [any thread]
    void invalidate();
    bool isValid() const { return valid_.load(std::memory_order_acquire); }
    bool repeats() const { return interval_ > 0.0; }
    double interval() const { return interval_; }

    // The next date the timer is due. A repeating timer that missed fires
    // (its loop was busy or not running) fires once and skips the missed ones.
    double nextFireDate() const { return nextFire_.load(std::memory_order_acquire); }
    // Moves the next fire; wakes the loop so the new date takes effect. [any thread]
    void setNextFireDate(double fireDate);

private:
    RunLoopTimer(double fireDate, double interval, Callback callback);
    friend class RunLoop;

    std::shared_ptr<RunLoop> loop() const;

    const double interval_;
    const Callback callback_;
    std::atomic<double> nextFire_;
    std::atomic<bool> valid_{true};
    // Set on the loop's thread while the callback runs, so a nested run of the
    // same loop does not fire the timer again from inside its own callback.
    std::atomic<bool> firing_{false};
    uint64_t order_ = 0;  // insertion order: breaks ties between equal dates

    // Its owner (see RunLoop.h): written once, under loopMutex_, when it is
    // first added, before any loop's list holds it.
    const void* owner_ = nullptr;
    bool ownerTaken_ = false;
    mutable std::mutex loopMutex_;
    std::weak_ptr<RunLoop> loop_;  // guarded by loopMutex_
};

}  // namespace platform::runloop
