/*
 * Runs archive workers and carries their results back to the main thread. start wraps the
 * context's observer so that each state change also raises a shared event counter; waitAndPoll
 * sleeps on that counter, and poll acts on the states it finds, serving a question or joining and
 * finalizing a finished job. A job leaves the list before its finalize runs, both in poll and in
 * cancelAll.
 */
#include "archives/OX_ArchiveJobs.h"

#include <algorithm>

#include "OrvexFrame/files/OX_FilesLog.h"

namespace OX_FileArchive {

namespace {

// Answers every question with "" (nothing can be shown).
class NoDialogs : public OX_DialogHost {
public:
    std::string translate(const std::string& text) override { return text; }
    std::string showMessageBoxWithButtons(const std::string&, const std::string&, const std::vector<std::string>&,
                                          int) override {
        // The empty answer is not "Replace", so a question about an existing destination ends as
        // Skip.
        return {};
    }
};

}  // namespace

ArchiveJobs::~ArchiveJobs() {
    // All are cancelled before the first join, so they wind down side by side and none is left
    // waiting for an answer. No finalize runs here, unlike in cancelAll.
    for (auto& job : jobs_) job->cancel();
    for (auto& job : jobs_) join(*job);
}

void ArchiveJobs::join(ThreadContext& context) {
    if (context.thread.joinable()) context.thread.join();
    context.onStateChange = nullptr;
}

void ArchiveJobs::start(std::shared_ptr<ThreadContext> context, const std::function<std::thread()>& launch) {
    // Weak, because callers hold shares of the context that may outlive this owner.
    std::weak_ptr<Signal> signal = signal_;
    context->onStateChange = [signal, observer = std::move(context->onStateChange)](ThreadContext::State state) {
        if (observer) observer(state);
        if (auto s = signal.lock()) {
            {
                std::lock_guard<std::mutex> lock(s->mutex);
                ++s->events;
            }
            s->changed.notify_all();
        }
    };
    // The observer is in place before the launch, as the worker's setState reads it without a
    // lock.
    context->thread = launch();
    jobs_.push_back(std::move(context));
}

std::shared_ptr<PackThreadContext> ArchiveJobs::startUnpack(std::vector<std::string> archives,
                                                            std::optional<std::string> destination, Verbose verbose,
                                                            ProgressPtr progress, OverwriteMode mode) {
    auto context = std::make_shared<PackThreadContext>();
    context->mode = mode;
    start(context, [&] { return unpack(std::move(archives), std::move(destination), verbose, progress, context); });
    return context;
}

std::shared_ptr<PackThreadContext> ArchiveJobs::startPack(Type type, std::vector<std::string> sources,
                                                          std::optional<std::string> destination, Verbose verbose,
                                                          ProgressPtr progress, OverwriteMode mode) {
    auto context = std::make_shared<PackThreadContext>();
    context->mode = mode;
    start(context, [&] {
        return OX_FileArchive::startPack(type, std::move(sources), std::move(destination), verbose, progress, context);
    });
    return context;
}

size_t ArchiveJobs::poll() {
    // A finalize may start further jobs: walk a snapshot.
    const auto jobs = jobs_;
    for (const auto& job : jobs) {
        switch (job->getState()) {
            case ThreadContext::RequestPending: {
                NoDialogs none;
                job->serveRequest(host_ ? *host_ : static_cast<OX_DialogHost&>(none));
                break;
            }
            case ThreadContext::Finished: {
                join(*job);
                jobs_.erase(std::find(jobs_.begin(), jobs_.end(), job));
                try {
                    job->finalize();
                } catch (const std::exception& e) {
                    OX_FilesLog::format("ERROR: archive job ended with an error - {}", e.what());
                }
                break;
            }
            default: break;
        }
    }
    return jobs_.size();
}

size_t ArchiveJobs::waitAndPoll() {
    if (jobs_.empty()) return 0;
    {
        std::unique_lock<std::mutex> lock(signal_->mutex);
        // Comparing counts keeps events that came between two waits: with seen_ at 3 and events at
        // 5 this returns at once, and one poll covers both.
        signal_->changed.wait(lock, [this] { return signal_->events != seen_; });
        seen_ = signal_->events;
    }
    return poll();
}

void ArchiveJobs::cancelAll() {
    for (auto& job : jobs_) job->cancel();
    // Moved out first, so a job started by a finalize lands in the emptied list and is not
    // cancelled with these.
    const auto jobs = std::move(jobs_);
    jobs_.clear();
    for (const auto& job : jobs) {
        join(*job);
        try {
            job->finalize();
        } catch (const std::exception& e) {
            OX_FilesLog::format("ERROR: archive job ended with an error - {}", e.what());
        }
    }
}

}  // namespace OX_FileArchive
