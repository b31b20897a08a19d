#pragma once
// Kill points: an operation runs in a forked child that is killed (SIGKILL,
// as by a crash or the user) right before its n-th file step; the test then
// looks at what the child left on disk. The steps are those of the atomic
// writer (create, write, sync, rename, sync folder, remove), counted by its
// step hook, or any other counter a test installs (countStep).
//
// The child uses only what it makes itself and leaves through _exit, so the
// parent's objects, connections and exit handlers are never touched twice.
//
// Also: a failing step (an injected errno, as a full disk gives) and a small
// file system of its own for a child (a tmpfs in a private mount namespace,
// where the system allows one).
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "OrvexFrame/files/OX_AtomicFile.h"
#include "TestEnv.h"

namespace velorin::test::killpoints {

namespace detail {
inline int& counter() {
    static int n = 0;
    return n;
}
inline int& killAt() {
    static int n = 0;
    return n;
}
inline OX_AtomicFile::Step& failKind() {
    static OX_AtomicFile::Step s = OX_AtomicFile::Step::Write;
    return s;
}
inline int& failError() {
    static int e = 0;
    return e;
}
inline int& failLeft() {
    static int n = 0;
    return n;
}
}  // namespace detail

// One step of the operation: the process dies here when this is the step
// it is to be killed at.
inline void countStep() {
    if (++detail::counter() == detail::killAt()) ::raise(SIGKILL);
}

inline int atomicFileStep(OX_AtomicFile::Step step, const char*) {
    countStep();
    if (detail::failError() != 0 && step == detail::failKind() && detail::failLeft() > 0) {
        --detail::failLeft();
        return detail::failError();
    }
    return 0;
}

// The steps counted since the hook was installed.
inline int steps() { return detail::counter(); }

// Counts the atomic writer's steps (and kills at `killAt`, 1-based; 0 never).
inline void install(int killAt = 0) {
    detail::counter() = 0;
    detail::killAt() = killAt;
    detail::failError() = 0;
    OX_AtomicFile::setStepHook(&atomicFileStep);
}

inline void uninstall() {
    OX_AtomicFile::setStepHook(nullptr);
    detail::killAt() = 0;
    detail::failError() = 0;
}

// Makes the next `times` steps of this kind fail with `error` (ENOSPC: a
// full disk), until uninstall().
inline void failSteps(OX_AtomicFile::Step step, int error, int times = 1 << 30) {
    OX_AtomicFile::setStepHook(&atomicFileStep);
    detail::failKind() = step;
    detail::failError() = error;
    detail::failLeft() = times;
}

struct Outcome {
    bool killed = false;  // died at the kill point
    int steps = -1;       // the steps of a child that ran to its end
    int code = -1;        // the exit code of a child that ran to its end
};

// Runs `body` in a child killed before its `killAt`-th step (0: never),
// counting from the start of `body`; `setup` runs before, uncounted. The
// body answers the child's exit code (0 for success).
inline Outcome runChild(int killAt, const std::function<int()>& body,
                        const std::function<void()>& setup = nullptr) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    const pid_t child = ::fork();
    if (child < 0) return {};
    if (child == 0) {
        ::close(pipeFds[0]);
        int code = 99;
        try {
            if (setup) setup();
            install(killAt);
            code = body();
        } catch (...) {
            code = 98;
        }
        const int counted = steps();
        (void)!::write(pipeFds[1], &counted, sizeof counted);
        ::_exit(code);
    }
    ::close(pipeFds[1]);
    Outcome outcome;
    int counted = -1;
    if (::read(pipeFds[0], &counted, sizeof counted) == static_cast<ssize_t>(sizeof counted)) outcome.steps = counted;
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    outcome.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    if (WIFEXITED(status)) outcome.code = WEXITSTATUS(status);
    return outcome;
}

// A fresh folder on a memory file system when the machine has one
// (/dev/shm), else an ordinary temporary folder. Kill-point tests run many
// writers that flush after every commit, which a disk makes slow; a killed
// process leaves the same files on either. Removed when the process that
// made the first one ends.
inline std::string memoryTempDir(const std::string& hint) {
    static const std::string root = [] {
        struct statfs fsInfo {};
        constexpr long kTmpfsMagic = 0x01021994;
        if (::statfs("/dev/shm", &fsInfo) != 0 || fsInfo.f_type != kTmpfsMagic || ::access("/dev/shm", W_OK) != 0)
            return std::string();
        std::string pattern = "/dev/shm/velorin-kill-XXXXXX";
        if (!::mkdtemp(pattern.data())) return std::string();
        static const pid_t owner = ::getpid();
        static std::string made = pattern;
        std::atexit([] {
            if (::getpid() != owner) return;
            std::error_code ec;
            std::filesystem::remove_all(made, ec);
        });
        return pattern;
    }();
    if (root.empty()) return velorin::test::makeTempDir(hint);
    static std::atomic<int> counter{0};
    const std::string folder = root + "/" + hint + "-" + std::to_string(counter.fetch_add(1));
    std::filesystem::create_directories(folder);
    return folder;
}

// In a child process only: mounts a tmpfs of `bytes` on `folder` in a mount
// namespace of its own (nothing outside the child sees it). False where the
// system does not allow it; the caller then injects the error instead.
inline bool mountSmallDisk(const std::string& folder, size_t bytes) {
    if (::unshare(CLONE_NEWNS) != 0) {
        // Without privileges: a user namespace brings its own.
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        auto writeProc = [](const char* file, const std::string& text) {
            const int fd = ::open(file, O_WRONLY | O_CLOEXEC);
            if (fd < 0) return false;
            const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            ::close(fd);
            return ok;
        };
        writeProc("/proc/self/setgroups", "deny");
        if (!writeProc("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
            !writeProc("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
            return false;
    }
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    return ::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

}  // namespace velorin::test::killpoints
