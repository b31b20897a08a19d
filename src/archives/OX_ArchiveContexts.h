#pragma once
// The meeting point of one archive worker thread and the main thread.
//
// The worker writes `state` (2 when it needs the user, 3 when it has ended)
// and reads `cancelled`; the main thread reads `state`, runs a pending
// request under `mutex` and sets `state` to 1, or, at 3, joins the thread and
// calls `finalize` (ArchiveJobs does both). Whatever else a context carries is
// written by the worker while it runs and read by the main thread only after
// the join.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include "guihost/OX_DialogHost.h"
#include "OrvexFrame/files/OX_ProductInfo.h"

namespace OX_FileArchive {

// What happens to an existing destination that differs from the archive's.
enum OverwriteMode : int { Stop = 0, Skip = 1, Replace = 2, Backup = 3, Ask = 4 };

class ThreadContext {
public:
    enum State : int { Running = 0, Answered = 1, RequestPending = 2, Finished = 3 };
    // A question run on the main thread; it writes its answer into the context.
    using Request = std::function<void(OX_DialogHost&)>;

    ThreadContext() = default;
    ThreadContext(const ThreadContext&) = delete;
    ThreadContext& operator=(const ThreadContext&) = delete;
    // Joins a thread that is still running, unless the last share is released
    // on that thread itself (then the thread is let go: it is ending anyway).
    virtual ~ThreadContext();
    // [main thread] Runs after the worker has ended and been joined.
    virtual void finalize() {}
    // [worker] Runs once as the worker ends, however it ends (cancelled
    // included), before its state says so: what must not wait for the join
    // on the main thread. It must not throw.
    virtual void workerEnding() {}

    // [worker] Stores the request, sets state 2 and blocks until the main
    // thread has run it (state 1) or the job was cancelled. True when the
    // request ran.
    bool requestMainThread(Request request);
    // [main thread] Runs a pending request with `host`, sets state 1 and wakes
    // the worker. False when none was pending.
    bool serveRequest(OX_DialogHost& host);
    // [any thread] Asks the worker to stop at its next check and releases a
    // worker waiting for an answer (its request then does not run).
    void cancel();
    bool isCancelled() const { return cancelled_.load(std::memory_order_acquire); }

    State getState() const { return static_cast<State>(state_.load(std::memory_order_acquire)); }
    // [worker] Also calls the observer.
    void setState(State state);
    // Called with every new state, on the thread that set it, in the order
    // the states were set (2 and 1 under the context's lock: the observer
    // must not use the context's own request calls). ArchiveJobs uses it to
    // wake its poll; tests record the sequence. Set before the worker starts.
    std::function<void(State)> onStateChange;

    // The worker thread; stored by the creator right after starting it.
    std::thread thread;

private:
    std::atomic<int> state_{Running};
    std::atomic<bool> cancelled_{false};
    std::mutex mutex_;
    std::condition_variable condition_;
    Request request_;
};

class PackThreadContext : public ThreadContext {
public:
    // Written by the questions on the main thread (under the context's mutex),
    // read by the worker after the answer.
    std::atomic<int> mode{Ask};
    // Entries that could not be written or were refused by the safety checks.
    int errorCount = 0;
};

// The maker, product and sub-product whose folders receive an install, and
// whether the product is an instrument.
struct ProductIdentity {
    std::string maker;
    std::string product;
    std::string subProduct;
    bool instrument = false;
};

// The names of the editor's product record.
ProductIdentity copyProductIdentity(const OX_ProductInfo& record, bool instrument);

class InstallThreadContext : public ThreadContext {
public:
    // Calls `completion`; a context without one is a programming error.
    void finalize() override { completion(); }
    // Calls `ending` when there is one.
    void workerEnding() override;

    std::atomic<int> mode{Backup};
    std::vector<std::string> updatedPresetPaths;  // preset files that replaced existing ones
    std::vector<std::string> addedPresetPaths;    // preset files that did not exist before
    std::unordered_set<std::string> moduleNames;  // module folders met under "Modules"
    std::vector<std::string> installedTitles;
    std::function<void()> completion;
    // [worker] The end of the install's work on the worker (the preset
    // database brought back in step), whether the install ran, stopped or
    // was cancelled; set before the worker starts.
    std::function<void()> ending;
    ProductIdentity productInfo;
    int errorCount = 0;
    std::string firstError;
    bool conflictsFound = false;
    // Files of the archives (members refused on reading included) and those
    // of them that could not be installed.
    int filesPlanned = 0;
    int filesFailed = 0;
};

}  // namespace OX_FileArchive
