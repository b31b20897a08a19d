/*
 * Provides a lock on one atomic word, released through the Unlocker it returns, and finds the
 * bundle folder by cutting three levels off the binary's path.
 */
#include "OrvexFrame/files/OX_MacUtils.h"

#include <boost/filesystem/path.hpp>

#include "platform/os/SystemInfo.h"

namespace OX_MacUtils {

// The thread that exchanges 0 for 1 owns the lock; a woken waiter must repeat the exchange, since
// waking does not reserve the word for it.
UnfairLock::Unlocker UnfairLock::lock_guarded() {
    while (word_.exchange(1, std::memory_order_acquire) != 0) word_.wait(1, std::memory_order_relaxed);
    return Unlocker(&word_);
}

void UnfairLock::Unlocker::operator()() const {
    word_->store(0, std::memory_order_release);
    word_->notify_one();
}

std::string languageCode() { return platform::os::languageCode(); }

std::string binaryPath() { return platform::os::binaryPath(); }

std::string bundlePathOf(const std::string& binary) {
    if (binary.empty()) return {};
    boost::filesystem::path p(binary);
    for (int i = 0; i < 3; ++i) p = p.parent_path();
    return p.string();
}

std::string bundlePath() {
    static const std::string path = bundlePathOf(binaryPath());
    return path;
}

}  // namespace OX_MacUtils
