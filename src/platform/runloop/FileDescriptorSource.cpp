/*
 * Ties a callback to a caller's descriptor and unhooks it from the loop it was added to. create()
 * hands out a shared_ptr because invalidate() needs shared_from_this().
 */
#include "platform/runloop/FileDescriptorSource.h"

#include "platform/runloop/RunLoop.h"

namespace platform::runloop {

FileDescriptorSource::FileDescriptorSource(int fd, short events, Callback callback)
    : fd_(fd), events_(events), callback_(std::move(callback)) {}

std::shared_ptr<FileDescriptorSource> FileDescriptorSource::create(int fd, short events, Callback callback) {
    return std::shared_ptr<FileDescriptorSource>(new FileDescriptorSource(fd, events, std::move(callback)));
}

std::shared_ptr<RunLoop> FileDescriptorSource::loop() const {
    std::lock_guard<std::mutex> lock(loopMutex_);
    return loop_.lock();
}

void FileDescriptorSource::invalidate() {
    // The flag falls before the removal, so a run that already collected this source skips its
    // callback.
    valid_.store(false, std::memory_order_release);
    if (auto l = loop()) l->removeSource(shared_from_this());
}

}  // namespace platform::runloop
