#pragma once
// Per-thread run loops: each thread has one, created on first use, and the
// process's first thread owns the main run loop. A loop serves its timers,
// its file-descriptor sources and the blocks other threads hand it, only
// while its own thread runs it (runFor, run, runOnce, runUntil).
//
// There are no modes: whatever is added to a loop is served by every run,
// save what belongs to a held owner.
//
// Owners: several plug-in instances share the main loop. Each timer, source
// and block belongs to the owner whose OwnerScope was current on the thread
// that first added (or queued) it, or to none. While an owner is held (its
// work waits, parked in the middle of a callback, for a popup's answer) runs
// skip what it owns and keep it for later, so one instance waiting for its
// user neither stops the others nor has its own work run under it; and a
// callback a run made for one owner comes to that belongs to another runs
// as that other's own (setOwnerRunner), so what waits is the owner's work
// that asked, never the caller's.
#include "platform/runloop/FileDescriptorSource.h"
#include "platform/runloop/RunLoopTimer.h"

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <sys/types.h>
#include <vector>

namespace platform::runloop {

// Makes `owner` the calling thread's current owner until it ends (null: no
// owner). [any thread]
class OwnerScope {
public:
    explicit OwnerScope(const void* owner);
    ~OwnerScope();
    OwnerScope(const OwnerScope&) = delete;
    OwnerScope& operator=(const OwnerScope&) = delete;

private:
    const void* previous_;
};
// The calling thread's current owner (null when none).
const void* currentOwner();
// Sets it and returns the one it replaces, for code that switches stacks
// and cannot nest scopes.
const void* exchangeCurrentOwner(const void* owner);
// Tells runs which owners are held; set once by the layer that parks work.
// The check is called on a loop's own thread only. Null: nothing is held.
using HoldCheck = bool (*)(const void* owner);
void setHoldCheck(HoldCheck check);
// Runs a callback of `owner` that a run made for another owner came to (the
// host calls one instance, whose run serves the shared loop's due timers,
// blocks and sources of every instance): the layer that parks work runs it
// as its owner's own, so that a popup it opens parks its owner's work and
// not the caller's. Set once by that layer, on the loop's own thread; what
// the callback captures must outlive a park (the runs pass it copies that
// own what they use). Null: callbacks run directly.
using OwnerRunner = void (*)(const void* owner, const std::function<void()>& callback);
void setOwnerRunner(OwnerRunner runner);

class RunLoop : public std::enable_shared_from_this<RunLoop> {
public:
    enum class RunResult {
        Stopped,        // stop() was called
        TimedOut,       // the time given has passed
        HandledSource,  // returned after serving a source (see runFor)
    };

    // The calling thread's loop. [any thread]
    static std::shared_ptr<RunLoop> current();
    // The loop of the process's first thread; it lives as long as the process.
    // [any thread]
    static std::shared_ptr<RunLoop> main();

    RunLoop(const RunLoop&) = delete;
    RunLoop& operator=(const RunLoop&) = delete;
    ~RunLoop();

    bool isMain() const;
    // True on the thread that owns (and alone may run) this loop.
    bool isOwnerThread() const;

    // Timers and sources may be added and removed from any thread; the loop
    // is woken so it takes the change into account. A timer or a source
    // belongs to one loop at a time; adding it again does nothing.
    void addTimer(const std::shared_ptr<RunLoopTimer>& timer);
    void removeTimer(const std::shared_ptr<RunLoopTimer>& timer);
    bool containsTimer(const std::shared_ptr<RunLoopTimer>& timer) const;
    void addSource(const std::shared_ptr<FileDescriptorSource>& source);
    void removeSource(const std::shared_ptr<FileDescriptorSource>& source);
    bool containsSource(const std::shared_ptr<FileDescriptorSource>& source) const;

    // Queues `block` to run on this loop's thread during a later run, in the
    // order queued (among the blocks of one owner), and wakes the loop.
    // [any thread]
    void perform(std::function<void()> block);
    // Makes a waiting run look at its work again. [any thread]
    void wakeUp();
    // A wake-up descriptor of its own for one of several watchers (a
    // plug-in instance each, its host watching it): woken with the loop,
    // read by that watcher alone. One that reads its own while it must not
    // run the loop (its work waits for a popup) so takes no wake-up from
    // the others, which run the loop as their hosts call them. -1 when
    // none can be made. [any thread]
    int addWakeUpDescriptor();
    // Stops waking it and closes it. [any thread]
    void removeWakeUpDescriptor(int fd);
    // Reads a wake-up descriptor without running anything: a watcher that
    // must not run the loop now keeps its descriptor from showing readable
    // on every poll, and one that runs the loop reads its own first. The
    // work stays queued for the next run. [any thread]
    static void consumeWakeUp(int fd);
    // Ends the innermost run of this loop; when none is running, the next run
    // returns Stopped at once. [any thread]
    void stop();
    // The descriptor that becomes readable when the loop has work queued by
    // another thread (blocks, added timers and sources); any run consumes it.
    // A host that alone drives the loop from its own poll loop may watch it;
    // several watchers each take one of their own (addWakeUpDescriptor).
    // [any thread]
    int wakeUpDescriptor() const { return wakeFd_; }

    // Runs for `seconds` (0: serve what is ready now, without waiting). With
    // returnAfterSourceHandled, returns after the first pass that ran a
    // queued block or a file-descriptor source. [owner thread]
    RunResult runFor(double seconds, bool returnAfterSourceHandled = false);
    // Runs until stop(). [owner thread]
    void run();
    // Serves what is ready now without waiting; returns how many callbacks
    // (timers, sources, blocks) ran. [owner thread]
    int runOnce();
    // Runs until `done` gives true (checked after every callback) or until
    // `timeoutSeconds` have passed; what is ready is served at least once
    // before a timeout ends the run. Returns `done`'s last answer. Test hosts
    // and tests pump the main loop with it. [owner thread]
    bool runUntil(const std::function<bool()>& done, double timeoutSeconds);

private:
    explicit RunLoop(pid_t owner);
    friend class RunLoopTimer;

    // Runs until `deadline`; returns early after a pass that ran any callback
    // when `returnAfterAny` is set (timers included) or after a block or
    // source when `returnAfterSource` is set.
    RunResult runUntilDeadline(double deadline, bool returnAfterSource, bool returnAfterAny);
    int runQueuedBlocks();
    int runDueTimers();
    int pollAndServeSources(double waitSeconds);
    double waitTime(double deadline) const;
    bool consumeStop();

    const pid_t owner_;
    int wakeFd_ = -1;
    std::atomic<bool> stopRequested_{false};

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<RunLoopTimer>> timers_;           // guarded by mutex_
    std::vector<std::shared_ptr<FileDescriptorSource>> sources_;  // guarded by mutex_
    struct Block {
        const void* owner;
        std::function<void()> run;
    };
    std::deque<Block> blocks_;                                    // guarded by mutex_
    uint64_t nextTimerOrder_ = 0;                                 // guarded by mutex_
    uint64_t callbacksRun_ = 0;                                   // owner thread only
    std::mutex watchersMutex_;
    std::vector<int> watchers_;  // added wake-up descriptors; guarded by watchersMutex_
};

// Queues `block` on the main run loop. [any thread]
void performOnMain(std::function<void()> block);

}  // namespace platform::runloop
