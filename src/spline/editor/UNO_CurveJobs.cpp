/*
 * Runs one job at a time on a worker thread and hands it back to the thread that polls.
 * Runner::start launches a job or, while another runs, cancels that one and parks the new one;
 * poll joins an ended job, runs its finish unless it was cancelled, and launches the parked one.
 * The hand-over point is ended_, which the worker sets after its results and error_ are written.
 */
#include "spline/editor/UNO_CurveJobs.h"

#include <system_error>

#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"

namespace UNO_CurveJobs {

namespace {

std::function<void()> gBeforeThreadStart;

}  // namespace

Job::Job(std::string title)
    : title_(std::move(title)), progress_(std::make_shared<OX_DisplayInfo::SingleReporterProgress>()) {
    progress_->pushText(title_);
}

Job::~Job() {
    // The runner joins before it lets a job go; this is the last resort.
    cancel();
    if (thread_.joinable()) thread_.join();
}

void Job::report(const std::string& text, float percent) {
    progress_->pushText(text);
    report(percent);
}

// The progress is set before the check, so a cancelled job still shows its last step when this
// throws.
void Job::report(float percent) {
    progress_->setProgress(percent);
    check();
}

void Job::check() const {
    if (isCancelled()) throw Cancelled{};
}

void Job::execute() {
    // Linux keeps 15 characters of a thread's name.
    OX_STD::setThreadName("curve-work");
    try {
        run();
    } catch (const Cancelled&) {
    } catch (const std::exception& e) {
        error_ = e.what();
    } catch (...) {
        error_ = "unknown error";
    }
    progress_->markDone();
    // The release store pairs with the acquire in hasEnded. It must precede onEnd_, since a waiter
    // woken earlier would find the job still running and sleep on.
    ended_.store(true, std::memory_order_release);
    if (onEnd_) onEnd_();
}

void Runner::setBeforeThreadStartForTesting(std::function<void()> hook) { gBeforeThreadStart = std::move(hook); }

Runner::~Runner() {
    waiting_.reset();
    if (running_) {
        running_->cancel();
        join();
    }
}

void Runner::start(std::unique_ptr<Job> job, Finish finish) {
    if (!job) return;
    if (running_) {
        // The new job takes the place of any that waited already.
        running_->cancel();
        waiting_ = std::move(job);
        waitingFinish_ = std::move(finish);
        return;
    }
    launch(std::move(job), std::move(finish));
}

void Runner::launch(std::unique_ptr<Job> job, Finish finish) {
    // Held weakly, so a job's end hook neither keeps the signal alive nor touches it once the
    // runner has gone.
    std::weak_ptr<Signal> signal = signal_;
    job->onEnd_ = [signal] {
        if (auto s = signal.lock()) {
            // Under the lock, so a waiter cannot miss it between its check and its wait.
            std::lock_guard<std::mutex> lock(s->mutex);
            s->ended.notify_all();
        }
    };
    try {
        if (gBeforeThreadStart) gBeforeThreadStart();
        // The worker uses the job's heap address, which stays valid when the owning pointer moves
        // into running_ below.
        Job* raw = job.get();
        job->thread_ = std::thread([raw] { raw->execute(); });
    } catch (const std::system_error& e) {
        OX_STD::print("curve work: could not start a worker - %s", e.what());
        job->error_ = std::string("no worker thread could be started (") + e.what() + ")";
        job->progress_->markDone();
        if (finish) finish(*job);
        return;
    }
    running_ = std::move(job);
    runningFinish_ = std::move(finish);
}

void Runner::join() {
    if (running_ && running_->thread_.joinable()) running_->thread_.join();
}

bool Runner::poll() {
    if (running_ && running_->hasEnded()) {
        join();
        // running_ is emptied before finish is called, so a finish may call start and launch at
        // once. That is why the waiting job is launched only if running_ is still empty
        // afterwards.
        std::unique_ptr<Job> done = std::move(running_);
        Finish finish = std::move(runningFinish_);
        runningFinish_ = nullptr;
        if (!done->isCancelled() && finish) finish(*done);
        if (waiting_ && !running_) {
            Finish next = std::move(waitingFinish_);
            waitingFinish_ = nullptr;
            launch(std::move(waiting_), std::move(next));
        }
    }
    return isBusy();
}

void Runner::cancel() {
    waiting_.reset();
    waitingFinish_ = nullptr;
    if (running_) running_->cancel();
}

bool Runner::waitAndPoll() {
    if (running_) {
        std::unique_lock<std::mutex> lock(signal_->mutex);
        signal_->ended.wait(lock, [this] { return running_->hasEnded(); });
    }
    return poll();
}

}  // namespace UNO_CurveJobs
