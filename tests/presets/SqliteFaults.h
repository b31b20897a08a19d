#pragma once
// SQLite's own system calls replaced, through its VFS (xSetSystemCall), for
// what a test needs to provoke:
//   - every write SQLite makes to the files whose paths begin with a prefix
//     (the database, its log) counts as a kill-point step (KillPoints.h);
//   - a database file that the process may only read, as for a user without
//     write permission (SQLite falls back to a read-only open by itself).
// restore() puts SQLite's own calls back.
#include <fcntl.h>
#include <limits.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "KillPoints.h"

namespace velorin::test::sqlitefaults {

namespace detail {

using WriteFn = ssize_t (*)(int, const void*, size_t);
using PwriteFn = ssize_t (*)(int, const void*, size_t, off_t);
using Pwrite64Fn = ssize_t (*)(int, const void*, size_t, off64_t);
using TruncateFn = int (*)(int, off_t);
using OpenFn = int (*)(const char*, int, int);

struct State {
    std::string prefix;
    std::string readOnlyPath;
    WriteFn write = nullptr;
    PwriteFn pwrite = nullptr;
    Pwrite64Fn pwrite64 = nullptr;
    TruncateFn ftruncate = nullptr;
    OpenFn open = nullptr;
};

inline State& state() {
    static State s;
    return s;
}

inline sqlite3_vfs* vfs() { return sqlite3_vfs_find(nullptr); }

inline bool watched(int fd) {
    if (state().prefix.empty()) return false;
    char link[64], target[PATH_MAX];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0) return false;
    return std::string(target, static_cast<size_t>(n)).rfind(state().prefix, 0) == 0;
}

inline void step(int fd) {
    if (watched(fd)) killpoints::countStep();
}

inline ssize_t countedWrite(int fd, const void* data, size_t size) {
    step(fd);
    return state().write(fd, data, size);
}
inline ssize_t countedPwrite(int fd, const void* data, size_t size, off_t at) {
    step(fd);
    return state().pwrite(fd, data, size, at);
}
inline ssize_t countedPwrite64(int fd, const void* data, size_t size, off64_t at) {
    step(fd);
    return state().pwrite64(fd, data, size, at);
}
inline int countedTruncate(int fd, off_t size) {
    step(fd);
    return state().ftruncate(fd, size);
}
inline int guardedOpen(const char* path, int flags, int mode) {
    if (path && state().readOnlyPath == path && (flags & O_ACCMODE) != O_RDONLY) {
        errno = EACCES;
        return -1;
    }
    return state().open(path, flags, mode);
}

template <class Fn>
void replace(const char* name, Fn& original, Fn replacement) {
    if (!original) original = reinterpret_cast<Fn>(vfs()->xGetSystemCall(vfs(), name));
    if (original) vfs()->xSetSystemCall(vfs(), name, reinterpret_cast<sqlite3_syscall_ptr>(replacement));
}

}  // namespace detail

// Each SQLite write to a file under `prefix` is a kill-point step.
inline void countWrites(const std::string& prefix) {
    sqlite3_initialize();
    detail::state().prefix = prefix;
    detail::replace("write", detail::state().write, &detail::countedWrite);
    detail::replace("pwrite", detail::state().pwrite, &detail::countedPwrite);
    detail::replace("pwrite64", detail::state().pwrite64, &detail::countedPwrite64);
    detail::replace("ftruncate", detail::state().ftruncate, &detail::countedTruncate);
}

// SQLite may open `path` for reading only.
inline void readOnly(const std::string& path) {
    sqlite3_initialize();
    detail::state().readOnlyPath = path;
    detail::replace("open", detail::state().open, &detail::guardedOpen);
}

inline void restore() {
    sqlite3_initialize();
    detail::vfs()->xSetSystemCall(detail::vfs(), nullptr, nullptr);  // every call back to SQLite's own
    detail::state() = detail::State();
}

// Puts everything back at the end of a scope.
struct Restore {
    ~Restore() { restore(); }
};

}  // namespace velorin::test::sqlitefaults
