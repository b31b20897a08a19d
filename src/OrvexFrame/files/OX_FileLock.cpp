#include "OrvexFrame/files/OX_FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {

// A lock won on a file that its holder deleted in the meantime is retried on
// the new file; more rounds than this mean constant churn, reported as busy.
constexpr int kMaxAttempts = 16;

bool sameFile(int fd, const std::string& path) {
    struct stat open {}, named {};
    return ::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

}  // namespace

OX_FileLock::~OX_FileLock() { unlock(); }

bool OX_FileLock::tryLock() {
    if (fd >= 0) return false;
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
        int f = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (f < 0) f = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (f < 0) return false;
        if (::fchmod(f, 0644) != 0)
            std::fprintf(stderr, "could not set privileges to file %s error %d\n", path.c_str(), errno);
        if (::flock(f, LOCK_EX | LOCK_NB) != 0) {
            ::close(f);
            return false;
        }
        // Between our open and our flock the previous holder may have deleted
        // the file; a lock on a deleted file excludes nobody, since the next
        // comer creates a new one. Keep the lock only on the file at the path.
        if (sameFile(f, path)) {
            fd = f;
            return true;
        }
        ::close(f);
    }
    return false;
}

void OX_FileLock::unlock() {
    if (fd < 0) return;
    // Delete while still holding the lock: whoever opened this file meanwhile
    // then finds it gone once it gets the lock, and retries on a new file.
    if (sameFile(fd, path)) ::unlink(path.c_str());
    ::flock(fd, LOCK_UN);
    ::close(fd);
    fd = -1;
}
