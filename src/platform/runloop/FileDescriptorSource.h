#pragma once
// A run-loop source that calls back whenever a file descriptor is ready
// (level-triggered: it keeps firing while the descriptor stays ready). The
// source does not own the descriptor; its owner closes it after removing the
// source.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <poll.h>

namespace platform::runloop {

class RunLoop;

class FileDescriptorSource : public std::enable_shared_from_this<FileDescriptorSource> {
public:
    static constexpr short kRead = POLLIN;
    static constexpr short kWrite = POLLOUT;

    // `revents` is what poll reported (POLLIN, POLLOUT, POLLERR, POLLHUP...).
    using Callback = std::function<void(FileDescriptorSource&, short revents)>;

    static std::shared_ptr<FileDescriptorSource> create(int fd, short events, Callback callback);

    FileDescriptorSource(const FileDescriptorSource&) = delete;
    FileDescriptorSource& operator=(const FileDescriptorSource&) = delete;

    int fd() const { return fd_; }
    short events() const { return events_; }

    // Takes the source out of its run loop for good. [any thread]
    void invalidate();
    bool isValid() const { return valid_.load(std::memory_order_acquire); }

private:
    FileDescriptorSource(int fd, short events, Callback callback);
    friend class RunLoop;

    std::shared_ptr<RunLoop> loop() const;

    const int fd_;
    const short events_;
    const Callback callback_;
    std::atomic<bool> valid_{true};
    std::atomic<bool> firing_{false};  // see RunLoopTimer::firing_

    // Its owner (see RunLoop.h): written once, under loopMutex_, when it is
    // first added, before any loop's list holds it.
    const void* owner_ = nullptr;
    bool ownerTaken_ = false;
    mutable std::mutex loopMutex_;
    std::weak_ptr<RunLoop> loop_;  // guarded by loopMutex_
};

}  // namespace platform::runloop
