#pragma once
// An advisory lock on a lock file: exactly one holder at a time across
// processes (and between two lock objects of one process). The lock is a
// flock on an open descriptor, so a holder that crashes releases it; the
// lock file stays empty. The owner serialises calls on one object.
#include <cstdint>
#include <string>

class OX_FileLock {
public:
    OX_FileLock() = default;
    explicit OX_FileLock(std::string lockPath) : path(std::move(lockPath)) {}
    OX_FileLock(const OX_FileLock&) = delete;
    OX_FileLock& operator=(const OX_FileLock&) = delete;
    virtual ~OX_FileLock();

    // True when this call took the lock; false when it is held (by anyone,
    // this object included) or the file cannot be opened.
    bool tryLock();
    bool isLocked() const { return fd >= 0; }
    // Deletes the lock file and releases the lock; nothing when not held.
    void unlock();

    std::string path;  // set before the first tryLock

private:
    int32_t fd = -1;  // open while the lock is held
};
