#include "platform/os/Workspace.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>

namespace platform::os {
namespace {

std::mutex& launcherMutex() {
    static std::mutex m;
    return m;
}
Launcher& launcherOverride() {
    static Launcher l;
    return l;
}

// Starts argv[0] detached: a short-lived child forks the launcher and exits at
// once, so nothing is left to reap and no thread of ours outlives the call
// (a plug-in library may be unloaded while the launched program runs).
bool spawnDetached(const std::vector<std::string>& args) {
    if (args.empty()) return false;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        // Only async-signal-safe calls from here on.
        const pid_t grandchild = fork();
        if (grandchild == 0) {
            setsid();
            execv(argv[0], argv.data());
            _exit(127);
        }
        _exit(grandchild < 0 ? 1 : 0);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool hasGraphicalSession() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

std::string findXdgOpen() {
    const char* pathVar = std::getenv("PATH");
    const std::string dirs = pathVar ? pathVar : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        // Only absolute PATH entries: a relative one would depend on the
        // current folder of the host process.
        if (!dir.empty() && dir[0] == '/') {
            const std::string candidate = dir + "/xdg-open";
            struct stat st {};
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        start = end + 1;
    }
    return {};
}

void setLauncherForTesting(Launcher launcher) {
    std::lock_guard<std::mutex> lock(launcherMutex());
    launcherOverride() = std::move(launcher);
}

namespace {
// xdg-open with one argument, through the test launcher when one is set.
bool launchXdgOpen(const std::string& argument) {
    Launcher custom;
    {
        std::lock_guard<std::mutex> lock(launcherMutex());
        custom = launcherOverride();
    }
    if (custom) return custom({"xdg-open", argument});
    const std::string tool = findXdgOpen();
    if (tool.empty()) return false;
    return spawnDetached({tool, argument});
}
}  // namespace

bool openWithDefaultApp(const std::string& path) {
    if (path.empty() || !hasGraphicalSession()) return false;
    std::error_code ec;
    const std::string abs = std::filesystem::absolute(path, ec).string();
    if (ec || abs.empty()) return false;
    return launchXdgOpen(abs);
}

bool openUrlWithDefaultApp(const std::string& url) {
    if (url.empty() || !hasGraphicalSession()) return false;
    return launchXdgOpen(url);
}

}  // namespace platform::os
