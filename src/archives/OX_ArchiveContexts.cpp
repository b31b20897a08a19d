/*
 * Lets a worker thread borrow the main thread for a question and get its answer back. The worker
 * parks in requestMainThread; serveRequest runs the stored request, or cancel drops it, and either
 * one sets Answered and wakes the worker. One mutex ties the state, the request and the cancel
 * flag together, so a cancel cannot slip between storing a request and waiting for it.
 */
#include "archives/OX_ArchiveContexts.h"

#include <cstring>
#include <utility>

#include "OrvexFrame/files/OX_FilesLog.h"

namespace OX_FileArchive {

ThreadContext::~ThreadContext() {
    if (!thread.joinable()) return;
    if (thread.get_id() == std::this_thread::get_id()) thread.detach();
    else thread.join();
}

void ThreadContext::setState(State state) {
    state_.store(state, std::memory_order_release);
    if (onStateChange) onStateChange(state);
}

bool ThreadContext::requestMainThread(Request request) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Checked under the lock that cancel takes: either the flag is seen here, or cancel finds
        // RequestPending and releases the wait.
        if (isCancelled()) return false;
        request_ = std::move(request);
        state_.store(RequestPending, std::memory_order_release);
        // Reported under the lock, so the answer's report cannot come first.
        if (onStateChange) onStateChange(RequestPending);
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // The answer may already have come between the two locks; the predicate then lets the wait
    // return at once.
    condition_.wait(lock, [this] { return getState() == Answered; });
    request_ = nullptr;
    return !isCancelled();
}

bool ThreadContext::serveRequest(OX_DialogHost& host) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (getState() != RequestPending) return false;
        // Destroyed, captures included, before the lock is released and so before the worker can
        // go on.
        Request request = std::move(request_);
        request_ = nullptr;
        if (request && !isCancelled()) request(host);
        state_.store(Answered, std::memory_order_release);
        if (onStateChange) onStateChange(Answered);  // before the worker can go on to finish
    }
    condition_.notify_all();
    return true;
}

void ThreadContext::cancel() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        cancelled_.store(true, std::memory_order_release);
        if (getState() == RequestPending) {
            request_ = nullptr;
            state_.store(Answered, std::memory_order_release);
            if (onStateChange) onStateChange(Answered);
        }
    }
    condition_.notify_all();
}

void InstallThreadContext::workerEnding() {
    // Emptied before the call, so a second call does nothing even if the step threw.
    const std::function<void()> step = std::exchange(ending, nullptr);
    if (!step) return;
    try {
        step();
    } catch (const std::exception& e) {
        OX_FilesLog::format("ERROR: the end of the install failed - {}", e.what());
    } catch (...) {
        OX_FilesLog::format("ERROR: the end of the install failed with an unknown error.");
    }
}

ProductIdentity copyProductIdentity(const OX_ProductInfo& record, bool instrument) {
    // Each name is at most 31 bytes of its 32-byte field, zero or not.
    const auto name = [](const char* field) { return std::string(field, ::strnlen(field, sizeof(OX_String32) - 1)); };
    ProductIdentity identity;
    identity.maker = name(record.maker);
    identity.product = name(record.product);
    identity.subProduct = name(record.subProduct);
    identity.instrument = instrument;
    return identity;
}

}  // namespace OX_FileArchive
