/*
 * Looks up helper programs on PATH and runs them as children whose standard output arrives through
 * a pipe. The start function spawns the child and hands its pid and the pipe's read end to the
 * object; the caller then polls for output and for the child's end separately, since either may
 * come first. Once ended_ is set, the pid is neither waited on nor signalled again.
 */
#include "platform/os/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace platform::os {

std::string findExecutable(const std::string& name) {
    if (name.empty() || name.find('/') != std::string::npos) return {};
    const char* pathVar = std::getenv("PATH");
    const std::string dirs = pathVar ? pathVar : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        // Empty entries are skipped along with relative ones: "bin::/usr/bin" searches /usr/bin
        // only.
        if (!dir.empty() && dir[0] == '/') {
            const std::string candidate = dir + "/" + name;
            struct stat st {};
            // A folder can carry the execute bit too, so access alone would not be enough.
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return {};
}

std::unique_ptr<ChildProcess> ChildProcess::start(const std::vector<std::string>& args, std::string& why) {
    if (args.empty() || args[0].empty() || args[0][0] != '/') {
        why = "no program";
        return nullptr;
    }
    int fds[2];
    // Close-on-exec keeps both ends out of other programs the host starts; the copy made on
    // descriptor 1 below does not carry the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        why = std::string("pipe: ") + std::strerror(errno);
        return nullptr;
    }
    // The pointers borrow from args, which outlives the spawn call; the list has to end in null.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The host may block or ignore signals; the helper starts with the defaults.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    // The action of these two signals cannot be changed, so they are left out of the reset.
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    // The error number is the return value, not errno. The parent's write end is closed
    // afterwards, because the pipe reports its end only when no writer is left.
    const int failed = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(fds[1]);
    if (failed != 0) {
        ::close(fds[0]);
        why = std::string(args[0]) + ": " + std::strerror(failed);
        return nullptr;
    }
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    return std::unique_ptr<ChildProcess>(new ChildProcess(pid, fds[0]));
}

ChildProcess::~ChildProcess() {
    closeOutput();
    if (!ended_) kill();
}

void ChildProcess::closeOutput() {
    if (out_ >= 0) ::close(out_);
    out_ = -1;
}

bool ChildProcess::readOutput(size_t maxBytes) {
    if (out_ < 0) return false;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(out_, buffer, sizeof buffer);
        if (n > 0) {
            // Draining goes on past the limit so that the child never stalls on a full pipe: with
            // maxBytes 5000 and 4096 bytes kept, another 4096 add 904 and the rest is dropped.
            const size_t room = output_.size() < maxBytes ? maxBytes - output_.size() : 0;
            output_.append(buffer, std::min(room, static_cast<size_t>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        closeOutput();  // end of output, or an error that ends it
        return false;
    }
}

bool ChildProcess::reap() {
    if (ended_) return true;
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(pid_, &status, WNOHANG);
    } while (got < 0 && errno == EINTR);
    // Zero means still running. An error also counts as ended but leaves exitCode_ empty, as does
    // death by a signal.
    if (got == 0) return false;
    ended_ = true;
    if (got == pid_ && WIFEXITED(status)) exitCode_ = WEXITSTATUS(status);
    return true;
}

void ChildProcess::kill() {
    // A reaped pid may already belong to another process.
    if (ended_) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    pid_t got;
    do {
        got = ::waitpid(pid_, &status, 0);
    } while (got < 0 && errno == EINTR);
    ended_ = true;
}

}  // namespace platform::os
