/*
 * Gathers facts about the system and the running process from os-release, uname, /proc, the locale
 * variables and the dynamic loader. Each source may be missing, so the helpers return an empty
 * string on failure and the public functions move on to the next source or return empty
 * themselves.
 */
#include "platform/os/SystemInfo.h"

#include <dlfcn.h>
#include <limits.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace platform::os {
namespace {

// os-release is a few hundred bytes; anything far larger is not one.
constexpr size_t kMaxOsReleaseBytes = 64 * 1024;
constexpr size_t kMaxOsReleaseLine = 1024;

std::string unquote(std::string v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    std::string out;
    out.reserve(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        // The backslash is dropped and the character after it kept, whatever it is; a lone
        // backslash at the very end stays.
        if (v[i] == '\\' && i + 1 < v.size()) ++i;
        out += v[i];
    }
    return out;
}

std::string readOsReleaseName(const std::string& path) {
    std::ifstream in(path);
    if (!in) return {};
    std::string line, pretty, name, version;
    size_t total = 0;
    while (total < kMaxOsReleaseBytes && std::getline(in, line)) {
        // The extra one stands for the newline, so a file of blank lines reaches the limit too.
        total += line.size() + 1;
        // An overlong line is skipped, and reading goes on with the next.
        if (line.size() > kMaxOsReleaseLine) continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        if (key == "PRETTY_NAME") pretty = unquote(line.substr(eq + 1));
        else if (key == "NAME") name = unquote(line.substr(eq + 1));
        else if (key == "VERSION") version = unquote(line.substr(eq + 1));
    }
    if (!pretty.empty()) return pretty;
    if (!name.empty() && !version.empty()) return name + " " + version;
    return name;
}

std::string kernelText() {
    utsname u{};
    if (uname(&u) != 0) return {};
    return std::string(u.sysname) + " " + u.release;
}

std::string readLink(const char* path) {
    char buf[PATH_MAX];
    // The link's text comes back without a terminating NUL, so its length is taken from the return
    // value.
    const ssize_t n = readlink(path, buf, sizeof buf - 1);
    if (n <= 0) return {};
    return std::string(buf, static_cast<size_t>(n));
}

}  // namespace

std::string osVersionStringFrom(const std::string& osReleasePath) {
    const std::string distro = readOsReleaseName(osReleasePath);
    const std::string kernel = kernelText();
    if (distro.empty()) return kernel;
    if (kernel.empty()) return distro;
    return distro + " (" + kernel + ")";
}

std::string osVersionString() {
    std::string text = osVersionStringFrom("/etc/os-release");
    // The bare kernel text means the first file gave no name. If the second gives none either, alt
    // is the kernel text again and nothing changes.
    if (text == kernelText()) {
        std::string alt = osVersionStringFrom("/usr/lib/os-release");
        if (!alt.empty()) text = alt;
    }
    return text;
}

std::string processName() {
    std::ifstream in("/proc/self/comm");
    std::string name;
    if (in && std::getline(in, name) && !name.empty()) return name.substr(0, 255);
    const std::string exe = readLink("/proc/self/exe");
    const size_t slash = exe.rfind('/');
    return slash == std::string::npos ? exe : exe.substr(slash + 1);
}

std::string languageCodeOf(const std::string& localeName) {
    // Without a separator the whole name is kept. "de_DE.UTF-8" gives "de"; "C.UTF-8" gives "C",
    // which the length check turns away, as it does "POSIX".
    std::string lang = localeName.substr(0, localeName.find_first_of("_.@"));
    if (lang.size() < 2 || lang.size() > 3) return {};
    for (char& c : lang) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c < 'a' || c > 'z') return {};
    }
    return lang;
}

std::string languageCode() {
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        // The first variable that is not empty decides, even if it names no language: LC_ALL=C
        // with LANG=de_DE gives an empty code.
        if (v && *v) return languageCodeOf(v);
    }
    return {};
}

std::string binaryPath() {
    Dl_info info{};
    // The address of a function in this very code leads the loader to the file that contains it,
    // which in a plugin is the shared library and not the host.
    if (dladdr(reinterpret_cast<void*>(&binaryPath), &info) == 0 || !info.dli_fname ||
        !*info.dli_fname)
        return readLink("/proc/self/exe");
    if (info.dli_fname[0] == '/') return info.dli_fname;
    // The main program may be reported by the name it was started with.
    char resolved[PATH_MAX];
    // A relative name is resolved against the current folder; if that fails, the kernel's link to
    // the executable is used.
    if (realpath(info.dli_fname, resolved)) return resolved;
    return readLink("/proc/self/exe");
}

}  // namespace platform::os
