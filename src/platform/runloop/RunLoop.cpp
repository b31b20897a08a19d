/*
 * Serves blocks, then due timers, then ready descriptors in repeated passes on the loop's own
 * thread, until a deadline, a stop or a handled callback ends the run. Other threads only change
 * the lists under mutex_ and write to an eventfd, which ends the ppoll the run sleeps in. Every
 * public run goes through runUntilDeadline. Callbacks run with mutex_ released, so they may add,
 * remove, queue or run the loop again; a firing flag keeps such a nested run from entering the
 * same timer or source twice. Work of a held owner is passed over and stays listed.
 */
#include "platform/runloop/RunLoop.h"

#include "OrvexFrame/std/OX_STD.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <utility>

namespace platform::runloop {
namespace {

pid_t currentThreadId() {
    // Cached per thread to save the system call. On Linux the first thread's id equals getpid(),
    // which current() and isMain() rely on.
    static thread_local const pid_t tid = gettid();
    return tid;
}

// Clears a firing flag when a callback returns or throws.
struct FiringGuard {
    std::atomic<bool>& flag;
    explicit FiringGuard(std::atomic<bool>& f) : flag(f) { flag.store(true, std::memory_order_release); }
    ~FiringGuard() { flag.store(false, std::memory_order_release); }
};

void signalWakeUp(int fd) {
    if (fd < 0) return;
    // An eventfd adds up what is written and one read resets it to zero, so three wake-ups before
    // a read end just one wait.
    const uint64_t one = 1;
    // A full counter (never in practice) already means "awake".
    [[maybe_unused]] ssize_t n = write(fd, &one, sizeof one);
}

// Longest single wait; a run that should last longer simply waits again.
constexpr double kMaxWaitSeconds = 3600.0;

thread_local const void* tCurrentOwner = nullptr;
std::atomic<HoldCheck> gHoldCheck{nullptr};
std::atomic<OwnerRunner> gOwnerRunner{nullptr};

// Ownerless work is never held, and without a check nothing is. Runs call this with mutex_ locked,
// so the installed check must not call back into the loop: the mutex is not recursive.
bool held(const void* owner) {
    if (!owner) return false;
    const HoldCheck check = gHoldCheck.load(std::memory_order_acquire);
    return check && check(owner);
}

// A callback runs as its owner's: what it adds is its owner's too.
struct CallbackOwner {
    const void* previous;
    // A null owner leaves the current one in place. The destructor puts the previous value back
    // either way, also when the callback throws.
    explicit CallbackOwner(const void* owner) : previous(owner ? exchangeCurrentOwner(owner) : tCurrentOwner) {}
    ~CallbackOwner() { tCurrentOwner = previous; }
};

// Runs a callback of `owner`: through the owner runner when the run was
// made for another owner, else here. `call` is built only then, from copies
// that keep alive what the callback uses (it may go on after this returns).
template <typename Direct, typename MakeCall>
void runAsOwner(const void* owner, Direct&& direct, MakeCall&& makeCall) {
    const OwnerRunner runner = gOwnerRunner.load(std::memory_order_acquire);
    // Direct when the work has no owner, no runner is installed, or the run already acts for that
    // owner; only a change of owner goes through the runner.
    if (!owner || !runner || owner == tCurrentOwner) {
        CallbackOwner scope(owner);
        direct();
        return;
    }
    runner(owner, makeCall());
}

}  // namespace

// The current owner is thread-local, so a scope must end on the thread that opened it, and nested
// scopes must end in reverse order to restore the right values.
OwnerScope::OwnerScope(const void* owner) : previous_(exchangeCurrentOwner(owner)) {}
OwnerScope::~OwnerScope() { tCurrentOwner = previous_; }

const void* currentOwner() { return tCurrentOwner; }

const void* exchangeCurrentOwner(const void* owner) { return std::exchange(tCurrentOwner, owner); }

void setHoldCheck(HoldCheck check) { gHoldCheck.store(check, std::memory_order_release); }

void setOwnerRunner(OwnerRunner runner) { gOwnerRunner.store(runner, std::memory_order_release); }

RunLoop::RunLoop(pid_t owner) : owner_(owner) {
    // Non-blocking, so neither a wake-up nor a read can stall its thread; close-on-exec, so
    // programs started from this process do not inherit it.
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd_ < 0) OX_STD::print("ERROR: run loop could not create its wake-up descriptor");
}

RunLoop::~RunLoop() {
    if (wakeFd_ >= 0) close(wakeFd_);
    for (const int fd : watchers_) close(fd);
}

std::shared_ptr<RunLoop> RunLoop::main() {
    // Never destroyed: other threads may still hand it blocks while the
    // process exits.
    static std::shared_ptr<RunLoop>* const loop = new std::shared_ptr<RunLoop>(new RunLoop(getpid()));
    return *loop;
}

std::shared_ptr<RunLoop> RunLoop::current() {
    if (currentThreadId() == getpid()) return main();
    // The thread's own reference goes when the thread ends; the loop then lives on only while
    // someone else holds a shared_ptr to it.
    static thread_local std::shared_ptr<RunLoop> loop;
    if (!loop) loop.reset(new RunLoop(currentThreadId()));
    return loop;
}

bool RunLoop::isMain() const { return owner_ == getpid(); }

bool RunLoop::isOwnerThread() const { return currentThreadId() == owner_; }

void RunLoop::addTimer(const std::shared_ptr<RunLoopTimer>& timer) {
    if (!timer || !timer->isValid()) return;
    {
        std::lock_guard<std::mutex> lock(timer->loopMutex_);
        // A live link means the timer is already in a loop: adding it again here is silently
        // ignored, adding it to another loop is reported. A link to a destroyed loop has expired
        // and does not block a new add.
        if (auto other = timer->loop_.lock()) {
            if (other.get() != this) OX_STD::print("ERROR: a run-loop timer can be added to one run loop only");
            return;
        }
        timer->loop_ = weak_from_this();
        // Taken on the first add only: a timer removed and added again under another owner keeps
        // its first one.
        if (!timer->ownerTaken_) {
            timer->owner_ = tCurrentOwner;
            timer->ownerTaken_ = true;
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The order number breaks ties in runDueTimers: of two timers due at the same date, the
        // one added earlier fires first.
        timer->order_ = nextTimerOrder_++;
        timers_.push_back(timer);
    }
    wakeUp();
}

void RunLoop::removeTimer(const std::shared_ptr<RunLoopTimer>& timer) {
    if (!timer) return;
    bool removed = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = std::find(timers_.begin(), timers_.end(), timer);
        if (it != timers_.end()) {
            timers_.erase(it);
            removed = true;
        }
    }
    // The link is cleared only if the timer was in this loop's list; otherwise a call on the wrong
    // loop would cut the timer's link to its real one. mutex_ is released first, so the two locks
    // are never nested here.
    if (removed) {
        std::lock_guard<std::mutex> lock(timer->loopMutex_);
        timer->loop_.reset();
    }
}

bool RunLoop::containsTimer(const std::shared_ptr<RunLoopTimer>& timer) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::find(timers_.begin(), timers_.end(), timer) != timers_.end();
}

void RunLoop::addSource(const std::shared_ptr<FileDescriptorSource>& source) {
    if (!source || !source->isValid()) return;
    {
        std::lock_guard<std::mutex> lock(source->loopMutex_);
        // Same rules as in addTimer: one live loop at a time, and the owner is fixed by the first
        // add. The link is set before the source enters the list.
        if (auto other = source->loop_.lock()) {
            if (other.get() != this) OX_STD::print("ERROR: a run-loop source can be added to one run loop only");
            return;
        }
        source->loop_ = weak_from_this();
        if (!source->ownerTaken_) {
            source->owner_ = tCurrentOwner;
            source->ownerTaken_ = true;
        }
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        sources_.push_back(source);
    }
    wakeUp();
}

void RunLoop::removeSource(const std::shared_ptr<FileDescriptorSource>& source) {
    if (!source) return;
    bool removed = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = std::find(sources_.begin(), sources_.end(), source);
        if (it != sources_.end()) {
            sources_.erase(it);
            removed = true;
        }
    }
    if (removed) {
        std::lock_guard<std::mutex> lock(source->loopMutex_);
        source->loop_.reset();
    }
    // A run waiting on the descriptor must stop watching it before its owner
    // closes it.
    wakeUp();
}

bool RunLoop::containsSource(const std::shared_ptr<FileDescriptorSource>& source) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::find(sources_.begin(), sources_.end(), source) != sources_.end();
}

void RunLoop::perform(std::function<void()> block) {
    if (!block) return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The owner is read on the queuing thread, here and not when the block runs, so the block
        // belongs to whoever asked for it.
        blocks_.push_back(Block{tCurrentOwner, std::move(block)});
    }
    wakeUp();
}

void RunLoop::wakeUp() {
    signalWakeUp(wakeFd_);
    // The lock is kept during the writes: removeWakeUpDescriptor takes a descriptor off the list
    // under it before closing, so no write can reach a number already closed and perhaps reused.
    std::lock_guard<std::mutex> lock(watchersMutex_);
    for (const int fd : watchers_) signalWakeUp(fd);
}

int RunLoop::addWakeUpDescriptor() {
    const int fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd < 0) {
        OX_STD::print("ERROR: run loop could not create a wake-up descriptor");
        return -1;
    }
    {
        std::lock_guard<std::mutex> lock(watchersMutex_);
        watchers_.push_back(fd);
    }
    // What is queued already is news to the new watcher.
    signalWakeUp(fd);
    return fd;
}

void RunLoop::removeWakeUpDescriptor(int fd) {
    {
        std::lock_guard<std::mutex> lock(watchersMutex_);
        const auto it = std::find(watchers_.begin(), watchers_.end(), fd);
        // A descriptor not on the list is left open, so a second removal cannot close a number
        // that now belongs to something else.
        if (it == watchers_.end()) return;
        watchers_.erase(it);
    }
    close(fd);
}

void RunLoop::consumeWakeUp(int fd) {
    if (fd < 0) return;
    uint64_t value;
    [[maybe_unused]] ssize_t r = read(fd, &value, sizeof value);
}

void RunLoop::stop() {
    // The flag is set before the wake-up, so the run that wakes finds it.
    stopRequested_.store(true, std::memory_order_release);
    wakeUp();
}

// Reading and clearing are one step, so one request ends one run: the innermost takes it and the
// runs around it go on. Several stops before a check count as one.
bool RunLoop::consumeStop() { return stopRequested_.exchange(false, std::memory_order_acq_rel); }

int RunLoop::runQueuedBlocks() {
    // Only the blocks queued before this pass: a block that queues another
    // cannot keep the pass from ending.
    size_t count;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The count is a limit on the pass. With three runnable blocks queued, a fourth queued by
        // the first waits for the next pass.
        count = blocks_.size();
    }
    int ran = 0;
    for (size_t i = 0; i < count; ++i) {
        Block block;
        {
            // The first block whose owner is not held; a held owner's stay
            // queued, in their order.
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = std::find_if(blocks_.begin(), blocks_.end(), [](const Block& b) { return !held(b.owner); });
            if (it == blocks_.end()) break;
            // The block leaves the queue before it runs, so a nested run started inside it cannot
            // run it again, and the lock is free while it executes.
            block = std::move(*it);
            blocks_.erase(it);
        }
        ++ran;
        ++callbacksRun_;
        runAsOwner(
            block.owner, [&] { block.run(); },
            [&] { return std::function<void()>(std::move(block.run)); });
    }
    return ran;
}

int RunLoop::runDueTimers() {
    // Dates are compared with this fixed moment, not the moving clock, so timers that fall due
    // while callbacks run wait for the next pass and a slow callback cannot keep this one going.
    const double passStart = absoluteTimeNow();
    int fired = 0;
    // Each round searches the whole list again for the earliest due timer, since the callback
    // before it may have added, removed or re-dated timers.
    for (;;) {
        std::shared_ptr<RunLoopTimer> due;
        double dueDate = 0.0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (const auto& t : timers_) {
                if (!t->isValid() || t->firing_.load(std::memory_order_acquire) || held(t->owner_)) continue;
                const double date = t->nextFireDate();
                if (date > passStart) continue;
                if (!due || date < dueDate || (date == dueDate && t->order_ < due->order_)) {
                    due = t;
                    dueDate = date;
                }
            }
            if (!due) break;
            if (due->repeats()) {
                // Next date on the timer's own grid, skipping fires it missed.
                const double interval = due->interval_;
                const double now = absoluteTimeNow();
                double next = dueDate + interval;
                // With a due date of 10, an interval of 2 and now 15, next starts at 12 and moves
                // by 2 * ceil(3 / 2) = 4 to 16. With now 16 it lands exactly on 16, and the line
                // below moves it on to 18, so the new date lies in the future. It is stored before
                // the callback runs, so a date set by the callback is not overwritten.
                if (next <= now) next += interval * std::ceil((now - next) / interval);
                if (next <= now) next += interval;
                due->nextFire_.store(next, std::memory_order_release);
            }
        }
        ++fired;
        ++callbacksRun_;
        // A one-shot timer is spent unless its callback gave it a new date
        // (looked at when the callback ends, also when it ends after a park).
        const auto fire = [](const std::shared_ptr<RunLoopTimer>& timer, double date) {
            if (timer->callback_) timer->callback_(*timer);
            if (!timer->repeats() && timer->nextFireDate() == date) timer->invalidate();
        };
        // While the flag is up, a nested run inside the callback neither fires this timer nor
        // counts it in its wait.
        FiringGuard guard(due->firing_);
        runAsOwner(
            due->owner_, [&] { fire(due, dueDate); },
            [&] { return std::function<void()>([fire, due, dueDate] { fire(due, dueDate); }); });
    }
    return fired;
}

double RunLoop::waitTime(double deadline) const {
    // Seconds until there is something to do: none for a pending stop or a runnable block, else up
    // to the nearest timer or the deadline. With the deadline at 100, a timer at 95 and now 93, it
    // gives 2; an overdue date gives 0.
    if (stopRequested_.load(std::memory_order_acquire)) return 0.0;
    double until = deadline;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& b : blocks_)
            if (!held(b.owner)) return 0.0;
        for (const auto& t : timers_) {
            // Firing and held timers are left out because a run would not serve them: their past
            // dates would make each wait zero and the loop would spin.
            if (t->isValid() && !t->firing_.load(std::memory_order_acquire) && !held(t->owner_)) until = std::min(until, t->nextFireDate());
        }
    }
    return std::clamp(until - absoluteTimeNow(), 0.0, kMaxWaitSeconds);
}

int RunLoop::pollAndServeSources(double waitSeconds) {
    // Shared references taken under the lock keep the sources alive through the unlocked poll and
    // callbacks, even if another thread removes them meanwhile.
    std::vector<std::shared_ptr<FileDescriptorSource>> ready;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& s : sources_) {
            // Readiness is level-triggered, so polling a descriptor that a nested run may not
            // serve would return at once, again and again.
            if (s->isValid() && !s->firing_.load(std::memory_order_acquire) && !held(s->owner_)) ready.push_back(s);
        }
    }
    std::vector<pollfd> fds(ready.size() + 1);
    // Slot 0 is the loop's wake-up descriptor, so source i sits in slot i + 1 here and when the
    // results are read.
    fds[0] = pollfd{wakeFd_, POLLIN, 0};
    for (size_t i = 0; i < ready.size(); ++i) fds[i + 1] = pollfd{ready[i]->fd(), ready[i]->events(), 0};

    timespec ts{};
    ts.tv_sec = static_cast<time_t>(waitSeconds);
    // A wait of 2.25 s becomes 2 s and 250000000 ns. The cap below guards against rounding, as
    // ppoll rejects a nanosecond part of a full second.
    ts.tv_nsec = static_cast<long>((waitSeconds - static_cast<double>(ts.tv_sec)) * 1e9);
    if (ts.tv_nsec > 999999999L) ts.tv_nsec = 999999999L;
    const int n = ppoll(fds.data(), fds.size(), &ts, nullptr);
    if (n <= 0) return 0;  // timed out, or interrupted by a signal
    if (fds[0].revents & POLLIN) {
        uint64_t value;
        [[maybe_unused]] ssize_t r = read(wakeFd_, &value, sizeof value);
    }
    int served = 0;
    for (size_t i = 0; i < ready.size(); ++i) {
        const short revents = fds[i + 1].revents;
        if (!revents) continue;
        auto& source = ready[i];
        // An earlier callback of this pass may have removed it.
        if (!source->isValid() || !containsSource(source) || held(source->owner_)) continue;
        // A closed descriptor reports this on every poll, so a source left in the list would end
        // each wait at once.
        if (revents & POLLNVAL) {
            OX_STD::print("ERROR: run-loop source on a closed descriptor removed");
            removeSource(source);
            continue;
        }
        ++served;
        ++callbacksRun_;
        FiringGuard guard(source->firing_);
        runAsOwner(
            source->owner_, [&] { if (source->callback_) source->callback_(*source, revents); },
            [&] {
                return std::function<void()>([source, revents] {
                    if (source->callback_) source->callback_(*source, revents);
                });
            });
    }
    return served;
}

RunLoop::RunResult RunLoop::runUntilDeadline(double deadline, bool returnAfterSource, bool returnAfterAny) {
    OX_ASSERT(isOwnerThread(), "a run loop runs on its own thread only");
    // Guarantees one poll even when the deadline has already passed, so a run of zero seconds
    // still serves ready descriptors. Blocks and timers then get one more pass before TimedOut,
    // which picks up work those sources queued.
    bool polled = false;
    for (;;) {
        if (consumeStop()) return RunResult::Stopped;
        const int blocks = runQueuedBlocks();
        const int timers = runDueTimers();
        // Checked again after the callbacks, so a stop() made by a block or timer ends the run
        // before it waits.
        if (consumeStop()) return RunResult::Stopped;
        // Timers count only for returnAfterAny; with returnAfterSource alone, a pass that fired
        // just timers goes on waiting.
        if ((returnAfterSource && blocks > 0) || (returnAfterAny && blocks + timers > 0))
            return RunResult::HandledSource;
        if (polled && absoluteTimeNow() >= deadline) return RunResult::TimedOut;
        const int served = pollAndServeSources(waitTime(deadline));
        polled = true;
        if (consumeStop()) return RunResult::Stopped;
        if ((returnAfterSource || returnAfterAny) && served > 0) return RunResult::HandledSource;
    }
}

RunLoop::RunResult RunLoop::runFor(double seconds, bool returnAfterSourceHandled) {
    // A negative time counts as zero.
    return runUntilDeadline(absoluteTimeNow() + std::max(seconds, 0.0), returnAfterSourceHandled, false);
}

void RunLoop::run() {
    // The deadline only slices the run into hours; a timeout starts the next slice.
    while (runUntilDeadline(absoluteTimeNow() + kMaxWaitSeconds, false, false) != RunResult::Stopped) {
    }
}

int RunLoop::runOnce() {
    const uint64_t before = callbacksRun_;
    runUntilDeadline(absoluteTimeNow(), false, false);
    // The counter is shared by nested runs, so callbacks served by a run inside a callback are
    // counted too.
    return static_cast<int>(callbacksRun_ - before);
}

bool RunLoop::runUntil(const std::function<bool()>& done, double timeoutSeconds) {
    const double deadline = absoluteTimeNow() + std::max(timeoutSeconds, 0.0);
    // What is ready is served at least once, however long the calling thread
    // was paused: a timeout only ends a wait for work that has not come.
    for (bool served = false;; served = true) {
        if (done()) return true;
        // With a timeout of 0, the first round skips this test and serves what is ready; done() is
        // then asked again before the timeout can give false.
        if (served && absoluteTimeNow() >= deadline) return false;
        // Returns after any pass that ran a callback, so done() is asked between passes, not after
        // each single callback. A stop() ends the wait early with whatever done() says then.
        if (runUntilDeadline(deadline, false, true) == RunResult::Stopped) return done();
    }
}

void performOnMain(std::function<void()> block) { RunLoop::main()->perform(std::move(block)); }

}  // namespace platform::runloop
