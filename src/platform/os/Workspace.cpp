#include "platform/os/Workspace.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/os/ChildProcess.h"
#include "platform/os/FileURL.h"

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

std::string findXdgOpen() { return findExecutable("xdg-open"); }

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

namespace {

constexpr const char* kFileManager = "org.freedesktop.FileManager1";
// The bus daemon answers at once; a bus that does not is given up on.
constexpr uint64_t kBusAnswerMicroseconds = 2'000'000;

struct BusCloser {
    void operator()(sd_bus* bus) const { sd_bus_flush_close_unref(bus); }
};
struct MessageUnref {
    void operator()(sd_bus_message* m) const { sd_bus_message_unref(m); }
};
using Bus = std::unique_ptr<sd_bus, BusCloser>;
using Message = std::unique_ptr<sd_bus_message, MessageUnref>;

// Whether a program owns the file manager's name, or the bus would start one.
bool fileManagerOnBus(sd_bus* bus) {
    sd_bus_error error = SD_BUS_ERROR_NULL;
    sd_bus_message* raw = nullptr;
    int owned = 0;
    if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "NameHasOwner", &error, &raw, "s", kFileManager) >= 0) {
        Message reply(raw);
        if (sd_bus_message_read(reply.get(), "b", &owned) < 0) owned = 0;
    }
    sd_bus_error_free(&error);
    if (owned) return true;
    raw = nullptr;
    bool activatable = false;
    if (sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                           "ListActivatableNames", &error, &raw, "") >= 0) {
        Message reply(raw);
        char** names = nullptr;
        if (sd_bus_message_read_strv(reply.get(), &names) >= 0 && names) {
            for (char** n = names; *n; ++n) {
                if (std::strcmp(*n, kFileManager) == 0) activatable = true;
                std::free(*n);
            }
            std::free(names);
        }
    }
    sd_bus_error_free(&error);
    return activatable;
}

// ShowItems of the item's URL, sent without waiting for the answer.
bool showItemsOnBus(const std::string& path) {
    sd_bus* raw = nullptr;
    if (sd_bus_open_user(&raw) < 0) return false;
    Bus bus(raw);
    sd_bus_set_method_call_timeout(bus.get(), kBusAnswerMicroseconds);
    if (!fileManagerOnBus(bus.get())) return false;
    sd_bus_message* m = nullptr;
    if (sd_bus_message_new_method_call(bus.get(), &m, kFileManager, "/org/freedesktop/FileManager1", kFileManager,
                                       "ShowItems") < 0)
        return false;
    Message call(m);
    const std::string url = fileURLFromPath(path, false).absoluteString;
    const char* urls[] = {url.c_str(), nullptr};
    if (sd_bus_message_append_strv(call.get(), const_cast<char**>(urls)) < 0 ||
        sd_bus_message_append(call.get(), "s", "") < 0 || sd_bus_message_set_expect_reply(call.get(), 0) < 0)
        return false;
    return sd_bus_send(bus.get(), call.get(), nullptr) >= 0 && sd_bus_flush(bus.get()) >= 0;
}

}  // namespace

bool revealItem(const std::string& path) {
    if (path.empty() || !hasGraphicalSession()) return false;
    std::error_code ec;
    const std::filesystem::path abs = std::filesystem::absolute(path, ec).lexically_normal();
    if (ec || abs.empty() || !std::filesystem::exists(abs, ec)) return false;
    std::string item = abs.string();
    while (item.size() > 1 && item.back() == '/') item.pop_back();
    if (showItemsOnBus(item)) return true;
    // A file manager opened through xdg-open cannot select: its folder.
    const std::string folder = std::filesystem::path(item).parent_path().string();
    return launchXdgOpen(folder.empty() ? std::string("/") : folder);
}

}  // namespace platform::os
