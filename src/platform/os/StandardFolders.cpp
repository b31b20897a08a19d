/*
 * Maps a folder kind and domain to a path taken from the environment, with fixed defaults behind
 * it. Library, Application Support and Documentation share one base per domain, while Desktop and
 * Downloads are looked up through the framework's XDG helpers. Nothing is created or checked for
 * existence, and an empty string from a helper means unknown, which becomes nullopt at the end.
 */
#include "platform/os/StandardFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

#include "OrvexFrame/std/OX_Desktop.h"

namespace platform::os {
namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// XDG says relative values are invalid and must be ignored.
bool usableDir(const std::string& p) { return !p.empty() && p[0] == '/'; }

std::string machineDataDir() {
    const std::string dirs = env("XDG_DATA_DIRS");
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string first = dirs.substr(start, end - start);
        // The first absolute entry wins: "data::/opt/share:/usr/share" gives "/opt/share". An
        // unset variable yields one empty entry, which is passed over to reach the default.
        if (usableDir(first)) return first;
        start = end + 1;
    }
    return "/usr/local/share";
}

}  // namespace

std::string homeFolder() {
    std::string home = env("HOME");
    if (!home.empty()) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return {};
}

std::string userDataHome() {
    std::string dir = env("XDG_DATA_HOME");
    // A relative value is treated like an unset one.
    if (usableDir(dir)) return dir;
    const std::string home = homeFolder();
    // Without this test an unknown home would produce "/.local/share" at the root.
    return home.empty() ? std::string() : home + "/.local/share";
}

std::optional<std::string> standardFolder(SearchFolder which, SearchDomain domain) {
    if (domain == SearchDomain::Network) return std::nullopt;
    const bool user = domain == SearchDomain::User;
    switch (which) {
        case SearchFolder::Library:
        case SearchFolder::ApplicationSupport: {
            std::string base = user ? userDataHome() : machineDataDir();
            if (base.empty()) return std::nullopt;
            return base;
        }
        case SearchFolder::Documentation: {
            std::string base = user ? userDataHome() : machineDataDir();
            if (base.empty()) return std::nullopt;
            return base + "/doc";
        }
        case SearchFolder::Desktop:
        case SearchFolder::Downloads: {
            // These two belong to a user's home, so the machine domain has none.
            if (!user) return std::nullopt;
            std::string dir = which == SearchFolder::Desktop
                                  ? OX_STD::userDesktopFolder()
                                  : OX_STD::xdgUserFolder("DOWNLOAD", "Downloads");
            if (dir.empty()) return std::nullopt;
            return dir;
        }
    }
    return std::nullopt;
}

}  // namespace platform::os
