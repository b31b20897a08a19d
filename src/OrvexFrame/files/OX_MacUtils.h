#pragma once
// Small process-wide helpers: a lock for very short critical sections shared
// between threads, the user's language code and the location of the code's
// own binary and bundle.
#include <atomic>
#include <cstdint>
#include <string>

namespace OX_MacUtils {

// A non-recursive lock on one 32-bit word (0 is unlocked). Waiters sleep in
// the kernel (futex wait) rather than spin. Not copyable.
class UnfairLock {
public:
    // Releases the lock when invoked. Invoke exactly once, from the thread
    // that took the lock; copies refer to the same lock.
    class Unlocker {
    public:
        explicit Unlocker(std::atomic<uint32_t>* word) : word_(word) {}
        void operator()() const;

    private:
        std::atomic<uint32_t>* word_;
    };

    UnfairLock() = default;
    UnfairLock(const UnfairLock&) = delete;
    UnfairLock& operator=(const UnfairLock&) = delete;

    // Takes the lock, waiting as long as needed.
    Unlocker lock_guarded();

private:
    std::atomic<uint32_t> word_{0};
};

// The language code of the user's locale ("de"); empty when it has none.
std::string languageCode();

// The path of the file holding the program's code, as the dynamic loader
// reports it; empty when unknown.
std::string binaryPath();

// The bundle folder: the binary's path without its last three levels (file
// name, architecture or "MacOS" folder, "Contents"), looked up once per
// process; empty when the binary is unknown.
std::string bundlePath();

// The same rule applied to a given binary path.
std::string bundlePathOf(const std::string& binary);

}  // namespace OX_MacUtils
