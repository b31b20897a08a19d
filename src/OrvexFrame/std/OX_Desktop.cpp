/*
 * Finds a user's XDG folder by asking the environment variable first, then the user-dirs.dirs
 * file, then a fallback under the home folder. Without a home only the variable can give an
 * answer.
 */
#include "OrvexFrame/std/OX_Desktop.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace OX_STD {
namespace {

// A variable that is set but empty counts as unset.
std::string envOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return (v && *v) ? std::string(v) : fallback;
}

// Expands the one form user-dirs.dirs uses: an optional leading "$HOME".
std::string expandHome(const std::string& value, const std::string& home) {
    if (value.rfind("$HOME", 0) == 0) return home + value.substr(5);
    return value;
}

}  // namespace

std::string xdgUserFolder(const char* key, const char* fallback) {
    const std::string home = envOr("HOME", "");
    const std::string var = std::string("XDG_") + key + "_DIR";
    if (const char* direct = std::getenv(var.c_str()); direct && *direct) return direct;
    if (home.empty()) return {};
    std::ifstream in(envOr("XDG_CONFIG_HOME", home + "/.config") + "/user-dirs.dirs");
    std::string line;
    // A file that could not be opened yields no lines, so the lookup falls through to the
    // fallback.
    while (std::getline(in, line)) {
        // The key must start the line and be followed directly by the equals sign, so
        // commented-out entries are passed over.
        if (line.rfind(var + "=", 0) != 0) continue;
        std::string value = line.substr(var.size() + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        value = expandHome(value, home);
        // xdg-user-dir treats a folder equal to HOME as "not configured".
        if (!value.empty() && value != home && value != home + "/") return value;
    }
    return home + "/" + fallback;
}

std::string userDesktopFolder() { return xdgUserFolder("DESKTOP", "Desktop"); }

}  // namespace OX_STD
