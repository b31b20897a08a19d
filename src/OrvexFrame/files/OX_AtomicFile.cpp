#include "OrvexFrame/files/OX_AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "OrvexFrame/std/OX_FileIO.h"
#include "OrvexFrame/std/OX_STD.h"
#include "platform/fswatch/OwnChanges.h"

namespace OX_AtomicFile {

namespace fs = boost::filesystem;

namespace {

std::atomic<Hook> gHook{nullptr};
std::atomic<StepHook> gStepHook{nullptr};

int runStep(Step step, const std::string& path) {
    if (StepHook hook = gStepHook.load()) return hook(step, path.c_str());
    return 0;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The folder of a write. Between creating its temporary file and locking
// it, a writer holds a shared lock on the folder; whoever removes leftovers
// holds it exclusively, so a temporary file without its lock is one whose
// writer has died.
class Folder {
public:
    explicit Folder(const fs::path& folder) : path(folder.empty() ? std::string(".") : folder.string()) {
        fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }
    ~Folder() {
        if (fd >= 0) ::close(fd);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // Removes the leftovers when no writer is between creating and locking
    // its temporary file; answers the count.
    int clean() {
        if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) return 0;
        const int removed = removeUnlocked();
        ::flock(fd, LOCK_UN);
        return removed;
    }
    // Cleans, then holds the folder shared until release().
    void cleanAndHold() {
        if (fd < 0) return;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) removeUnlocked();
        // A conversion is not atomic; a cleaner that gets in between finds
        // no temporary file of this writer yet.
        ::flock(fd, LOCK_SH);
    }
    void release() {
        if (fd >= 0) ::flock(fd, LOCK_UN);
    }
    // Makes a rename in the folder durable.
    void sync() {
        if (fd >= 0 && runStep(Step::SyncFolder, path) == 0) ::fsync(fd);
    }

private:
    int removeUnlocked() {
        const int listing = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (listing < 0) return 0;
        DIR* dir = ::fdopendir(listing);
        if (!dir) {
            ::close(listing);
            return 0;
        }
        int removed = 0;
        while (const dirent* entry = ::readdir(dir)) {
            if (!isTemporaryName(entry->d_name)) continue;
            const int file = ::openat(fd, entry->d_name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
            if (file < 0) continue;
            struct stat opened {}, named {};
            // A held lock is a writer at work.
            const bool stale = ::fstat(file, &opened) == 0 && S_ISREG(opened.st_mode) &&
                               ::flock(file, LOCK_EX | LOCK_NB) == 0 &&
                               ::fstatat(fd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                               sameFile(opened, named);
            const std::string full = path + "/" + entry->d_name;
            if (stale && runStep(Step::Remove, full) == 0 && ::unlinkat(fd, entry->d_name, 0) == 0) {
                OX_STD::print("removed '%s', left by a write that did not finish", full.c_str());
                ++removed;
            }
            ::close(file);
        }
        ::closedir(dir);
        return removed;
    }

    std::string path;
    int fd = -1;
};

// A new temporary file beside `target`, locked; -1 with errno on failure.
int makeTemporary(const fs::path& target, std::string& temporary) {
    temporary = (target.parent_path() / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
    if (const int e = runStep(Step::Create, temporary)) {
        errno = e;
        return -1;
    }
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return -1;
    ::flock(fd, LOCK_EX | LOCK_NB);  // a new file: nobody else can hold it
    return fd;
}

int writeStep(int fd, const std::string& temporary, const char* data, size_t size) {
    if (const int e = runStep(Step::Write, temporary)) return e;
    return OX_STD::writeAll(fd, data, size) ? 0 : (errno ? errno : EIO);
}

int syncStep(int fd, const std::string& temporary) {
    if (const int e = runStep(Step::Sync, temporary)) return e;
    return ::fsync(fd) == 0 ? 0 : errno;
}

// Gives the temporary file the final name without replacing what is there.
int placeWithoutReplacing(const std::string& temporary, const std::string& target) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
#endif
    if (::link(temporary.c_str(), target.c_str()) == 0) {
        ::unlink(temporary.c_str());
        return 0;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS) return errno;
    // A file system without either: a look right before the rename is the
    // best there is.
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) return EEXIST;
    return ::rename(temporary.c_str(), target.c_str()) == 0 ? 0 : errno;
}

// Flushes the temporary file and gives it the final name; on any failure it
// is removed (while still locked, so no cleaner takes it for a leftover).
int finish(int fd, const std::string& temporary, const std::string& target, bool replaceExisting, bool flush,
           int error) {
    if (!error && flush) error = syncStep(fd, temporary);
    if (!error) {
        if (Hook hook = gHook.load()) hook(temporary.c_str());
        error = runStep(Step::Rename, target);
        if (!error && replaceExisting) error = ::rename(temporary.c_str(), target.c_str()) == 0 ? 0 : errno;
        if (!error && !replaceExisting) error = placeWithoutReplacing(temporary, target);
    }
    if (error) ::unlink(temporary.c_str());
    if (::close(fd) != 0 && !error) error = errno;
    return error;
}

void setError(int* out, int error) {
    if (out) *out = error;
}

}  // namespace

void setAfterTemporaryWriteHook(Hook hook) { gHook.store(hook); }

void setStepHook(StepHook hook) { gStepHook.store(hook); }

const char* stepName(Step step) {
    switch (step) {
        case Step::Create: return "create";
        case Step::Write: return "write";
        case Step::Sync: return "sync";
        case Step::Rename: return "rename";
        case Step::SyncFolder: return "sync folder";
        case Step::Remove: return "remove";
    }
    return "?";
}

bool isTemporaryName(std::string_view name) {
    constexpr std::string_view kTag = ".tmp-";
    constexpr size_t kRandom = 6;
    if (name.size() < 2 + kTag.size() + kRandom || name.front() != '.') return false;
    for (const char c : name.substr(name.size() - kRandom))
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    return name.substr(name.size() - kRandom - kTag.size(), kTag.size()) == kTag;
}

int removeLeftovers(const fs::path& folder) { return Folder(folder).clean(); }

int renameFile(const fs::path& from, const fs::path& to) {
    if (const int e = runStep(Step::Rename, to.string())) return e;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int removeFile(const fs::path& path) {
    if (const int e = runStep(Step::Remove, path.string())) return e;
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

bool replace(const fs::path& path, std::string_view bytes, int* errorOut) {
    const std::string target = path.string();
    Folder folder(path.parent_path());
    folder.cleanAndHold();
    std::string temporary;
    const int fd = makeTemporary(path, temporary);
    const int createError = errno;
    folder.release();
    if (fd < 0) {
        OX_STD::print("ERROR: Can't create a temporary file for '%s': %s", target.c_str(), std::strerror(createError));
        setError(errorOut, createError);
        return false;
    }
    platform::fswatch::noteOwnChange(temporary);
    platform::fswatch::noteOwnChange(target);

    struct stat existing {};
    const mode_t mode = ::stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644;
    int error = ::fchmod(fd, mode) == 0 ? 0 : errno;
    if (!error) error = writeStep(fd, temporary, bytes.data(), bytes.size());
    error = finish(fd, temporary, target, true, true, error);
    setError(errorOut, error);
    if (error) {
        OX_STD::print("ERROR: Can't write '%s': %s", target.c_str(), std::strerror(error));
        return false;
    }
    folder.sync();
    return true;
}

Temporary::Temporary(const fs::path& path) : target(path.string()) {
    Folder folder(path.parent_path());
    folder.cleanAndHold();
    fd = makeTemporary(path, temporary);
    createError = fd < 0 ? errno : 0;
    folder.release();
    if (fd < 0) {
        temporary.clear();
        OX_STD::print("ERROR: Can't create a temporary file for '%s': %s", target.c_str(), std::strerror(createError));
        return;
    }
    platform::fswatch::noteOwnChange(temporary);
    platform::fswatch::noteOwnChange(target);
    ::fchmod(fd, 0644);
}

Temporary::~Temporary() {
    if (fd < 0) return;
    // Removed while still locked: no cleaner takes it for a leftover meanwhile.
    ::unlink(temporary.c_str());
    ::close(fd);
}

int Temporary::commit() {
    if (fd < 0) return createError ? createError : EBADF;
    const int error = finish(fd, temporary, target, true, true, 0);
    fd = -1;
    if (error) {
        OX_STD::print("ERROR: Can't write '%s': %s", target.c_str(), std::strerror(error));
        return error;
    }
    Folder(fs::path(target).parent_path()).sync();
    return 0;
}

bool copy(const fs::path& from, const fs::path& to, bool replaceExisting, int* errorOut, bool flush) {
    const std::string target = to.string();
    auto fail = [&](int error) {
        OX_STD::print("ERROR: Can't copy '%s' to '%s': %s", from.c_str(), target.c_str(), std::strerror(error));
        setError(errorOut, error);
        return false;
    };
    // Non-blocking, so that a pipe never stalls the open; only regular files
    // are copied.
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0) return fail(errno);
    struct stat source {};
    if (::fstat(in, &source) != 0 || !S_ISREG(source.st_mode)) {
        const int error = S_ISREG(source.st_mode) ? errno : EINVAL;
        ::close(in);
        return fail(error);
    }
    if (!replaceExisting) {
        struct stat taken {};
        if (::lstat(target.c_str(), &taken) == 0) {
            ::close(in);
            return fail(EEXIST);
        }
    }
    Folder folder(to.parent_path());
    folder.cleanAndHold();
    std::string temporary;
    const int fd = makeTemporary(to, temporary);
    const int createError = errno;
    folder.release();
    if (fd < 0) {
        ::close(in);
        return fail(createError);
    }
    // The new name is announced by the rename like any new file; only the
    // temporary name is this writer's own business.
    platform::fswatch::noteOwnChange(temporary);

    int error = ::fchmod(fd, source.st_mode & 07777) == 0 ? 0 : errno;
    char buffer[65536];
    while (!error) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) error = errno;
        if (n <= 0) break;
        error = writeStep(fd, temporary, buffer, static_cast<size_t>(n));
    }
    ::close(in);
    error = finish(fd, temporary, target, replaceExisting, flush, error);
    if (error) return fail(error);
    setError(errorOut, 0);
    if (flush) folder.sync();
    return true;
}

}  // namespace OX_AtomicFile
