#pragma once
// Desktop helper programs run as child processes: found on PATH, started
// with their arguments as a list (posix_spawn, no shell, so no character of
// an argument can change the command), their standard output read through a
// pipe the caller watches, and reaped without blocking.
//
// Threads: one thread per child (the one that started it).
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform::os {

// The full path of an executable file `name` in an absolute PATH entry;
// empty when there is none (a relative entry would depend on the host's
// current folder).
std::string findExecutable(const std::string& name);

class ChildProcess {
public:
    // Starts argv[0] (a full path) with `argv` as its arguments: standard
    // input and error on /dev/null, standard output into a pipe whose read
    // end (non-blocking, close-on-exec) outputDescriptor gives. Null, with
    // the reason in `why`, when it cannot be started.
    static std::unique_ptr<ChildProcess> start(const std::vector<std::string>& argv, std::string& why);

    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    // A child still running is killed and reaped.
    ~ChildProcess();

    pid_t pid() const { return pid_; }
    // -1 once the output has ended.
    int outputDescriptor() const { return out_; }
    // Reads what the pipe holds, keeping at most `maxBytes` in all (more is
    // read and dropped); false once the output has ended (the pipe is then
    // closed).
    bool readOutput(size_t maxBytes);
    const std::string& output() const { return output_; }
    // True once the child has ended; its exit code when it exited normally
    // and the code could be read (a host that reaps every child or ignores
    // SIGCHLD takes it away).
    bool reap();
    bool hasEnded() const { return ended_; }
    std::optional<int> exitCode() const { return exitCode_; }
    // Ends the child now (SIGKILL) and reaps it.
    void kill();

private:
    ChildProcess(pid_t pid, int out) : pid_(pid), out_(out) {}
    void closeOutput();

    pid_t pid_;
    int out_;
    bool ended_ = false;
    std::optional<int> exitCode_;
    std::string output_;
};

}  // namespace platform::os
