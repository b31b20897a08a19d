#pragma once
// Runs a command-line tool of this project as a user would, with its
// standard output and error collected and how it ended.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "TestEnv.h"

extern char** environ;

namespace tooltest {

struct ToolRun {
    int exitCode = -1;  // -1: ended by a signal or not started
    int signal = 0;
    std::string out, err;
    // The lines of standard error.
    int errLines() const {
        int n = 0;
        for (char c : err) n += c == '\n' ? 1 : 0;
        return n;
    }
};

inline ToolRun runTool(const std::string& program, const std::vector<std::string>& args, const std::string& stdinPath = "") {
    ToolRun run;
    const std::string dir = velorin::test::makeTempDir("run");
    const std::string outPath = dir + "/out", errPath = dir + "/err";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, stdinPath.empty() ? "/dev/null" : stdinPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
    run.out = velorin::test::readFile(outPath);
    run.err = velorin::test::readFile(errPath);
    return run;
}

}  // namespace tooltest
