#pragma once
// The main-thread owner of an editor's archive jobs. It keeps every job's
// context from the start of its worker until it has joined the worker and run
// the context's `finalize`, and serves the questions workers ask meanwhile.
// So a context is never released on its own worker thread, and a worker never
// waits for an answer nobody will give: destroying the owner (the plug-in
// going away) cancels every job, answers what is pending and joins.
//
// Threads: every member runs on the main thread. Workers only wake it.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "guihost/OX_DialogHost.h"
#include "archives/OX_ArchiveContexts.h"
#include "archives/OX_ArchiveWorkers.h"

namespace OX_FileArchive {

class ArchiveJobs {
public:
    // Questions are shown through `host` (not owned; it must outlive the
    // jobs); without one every question is answered "".
    explicit ArchiveJobs(OX_DialogHost* host = nullptr) : host_(host) {}
    ~ArchiveJobs();
    ArchiveJobs(const ArchiveJobs&) = delete;
    ArchiveJobs& operator=(const ArchiveJobs&) = delete;

    // Keeps `context` and starts its worker with `launch`, which returns the
    // thread; the thread goes into the context. An observer the context
    // already has keeps being called. A launch that throws (no thread could
    // be made) leaves nothing behind and passes the error on.
    void start(std::shared_ptr<ThreadContext> context, const std::function<std::thread()>& launch);

    // Unpacks or packs on a new worker (see OX_ArchiveWorkers.h).
    std::shared_ptr<PackThreadContext> startUnpack(std::vector<std::string> archives,
                                                   std::optional<std::string> destination, Verbose verbose,
                                                   ProgressPtr progress, OverwriteMode mode = Ask);
    std::shared_ptr<PackThreadContext> startPack(Type type, std::vector<std::string> sources,
                                                 std::optional<std::string> destination, Verbose verbose,
                                                 ProgressPtr progress, OverwriteMode mode = Ask);

    // One pass: runs pending questions, joins finished workers and runs their
    // `finalize`, then lets them go. Returns the jobs still running. The view
    // timer calls it on every tick.
    size_t poll();
    // Waits until a worker has changed its state since the last wait, then
    // polls; returns at once without jobs. For hosts without a timer and tests.
    size_t waitAndPoll();

    // Cancels every job, releases questions, joins and finalizes.
    void cancelAll();

    size_t count() const { return jobs_.size(); }
    void setDialogHost(OX_DialogHost* host) { host_ = host; }

private:
    void join(ThreadContext& context);

    OX_DialogHost* host_;
    std::vector<std::shared_ptr<ThreadContext>> jobs_;
    // Wakes waitAndPoll; shared with the workers' state observers.
    struct Signal {
        std::mutex mutex;
        std::condition_variable changed;
        uint64_t events = 0;
    };
    std::shared_ptr<Signal> signal_ = std::make_shared<Signal>();
    uint64_t seen_ = 0;
};

}  // namespace OX_FileArchive
