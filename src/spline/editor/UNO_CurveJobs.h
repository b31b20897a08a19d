#pragma once
// The curve editor's long work on a thread of its own: reading and analysing
// a dropped wave and fitting its curves, or simplifying a curve, can take
// seconds, and the editor lives on the host's main thread, which must never
// wait that long (the host's whole window would freeze).
//
// A job takes copies of everything it needs when it is made, reports its
// progress through a progress record (the one the archive workers use, so
// the info display can show it too) and keeps its result to itself. The
// runner, owned by the editor, starts one job at a time; from the editor's
// timer it joins a job that has ended and hands it to the job's finish
// step, which alone touches the editor, on the main thread. A job that is
// cancelled stops at its next check and its finish step does not run, so
// the curves stay as they were. Destroying the runner (the editor closing,
// the plug-in going away) cancels the job and joins its thread: no worker
// outlives the editor and nothing of a job ever reaches a deleted one.
//
// Threads: Runner and every finish step [main thread]; Job::run [its
// worker]; cancel and the progress getters [any thread].
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "archives/OX_DisplayInfo.h"

namespace UNO_CurveJobs {

// Thrown inside a job's work once the job is cancelled; it unwinds the work.
struct Cancelled {};

class Job {
public:
    explicit Job(std::string title);
    virtual ~Job();
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

    // [worker] The work. Any exception but Cancelled ends the job with its
    // text as the error.
    virtual void run() = 0;

    // [worker] Makes `text` the step shown and `percent` (0..100) the
    // progress; throws Cancelled once the job is cancelled.
    void report(const std::string& text, float percent);
    void report(float percent);
    // [worker] Throws Cancelled once the job is cancelled.
    void check() const;
    // A flag for work that checks it itself (the curve fitter).
    const std::atomic<bool>& cancelFlag() const { return cancelled_; }

    // [any thread]
    void cancel() { cancelled_.store(true, std::memory_order_release); }
    bool isCancelled() const { return cancelled_.load(std::memory_order_acquire); }
    const std::string& title() const { return title_; }
    const std::shared_ptr<OX_DisplayInfo::Progress>& progress() const { return progress_; }

    // [main thread, after the join] Why the work failed; empty when it did not.
    const std::string& error() const { return error_; }

private:
    friend class Runner;
    // The thread body: runs the work and marks the job ended however it ends.
    void execute();
    bool hasEnded() const { return ended_.load(std::memory_order_acquire); }

    const std::string title_;
    std::shared_ptr<OX_DisplayInfo::Progress> progress_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> ended_{false};
    std::string error_;
    std::thread thread_;
    // Wakes Runner::wait.
    std::function<void()> onEnd_;
};

class Runner {
public:
    // [main thread] Runs after the job has ended and been joined, unless it
    // was cancelled. It sees the job's result (and error()).
    using Finish = std::function<void(Job& job)>;

    Runner() = default;
    // Cancels the job and joins it; a waiting one is dropped. No finish runs.
    ~Runner();
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    // Runs `job` on a worker of its own. A job still running is cancelled and
    // the new one waits until it has ended: never two at once. When no thread
    // can be made, `finish` runs at once with the reason as the job's error.
    void start(std::unique_ptr<Job> job, Finish finish);
    // From the view timer: joins a job that has ended and runs its finish,
    // then starts the waiting job. True while a job runs or waits.
    bool poll();
    // Cancels the running job and drops the waiting one; returns at once.
    // The curves stay as they were; the thread is joined at the next poll.
    void cancel();
    // Blocks until the running job has ended, then polls. For hosts without
    // a timer and for tests.
    bool waitAndPoll();

    bool isBusy() const { return running_ != nullptr || waiting_ != nullptr; }
    // The job running or waiting, else null (for the progress display).
    const Job* current() const { return running_ ? running_.get() : waiting_.get(); }

    // Tests: runs on the main thread just before each worker thread is made
    // and may throw as the thread's constructor does when the system has no
    // thread to give.
    static void setBeforeThreadStartForTesting(std::function<void()> hook);

private:
    void launch(std::unique_ptr<Job> job, Finish finish);
    void join();

    std::unique_ptr<Job> running_;
    Finish runningFinish_;
    std::unique_ptr<Job> waiting_;
    Finish waitingFinish_;
    struct Signal {
        std::mutex mutex;
        std::condition_variable ended;
    };
    std::shared_ptr<Signal> signal_ = std::make_shared<Signal>();
};

}  // namespace UNO_CurveJobs
