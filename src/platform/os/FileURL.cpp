/*
 * Converts between file-system paths and file URLs. Going out, a path is made absolute, given a
 * trailing slash if it is a folder, and percent-encoded byte by byte; coming back, the scheme and
 * host are checked before the rest is decoded.
 */
#include "platform/os/FileURL.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <string_view>
#include <vector>

namespace platform::os {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string currentFolder() {
    std::vector<char> buf(4096);
    // The buffer doubles until the folder's name fits; past 1 MiB, or when the folder cannot be
    // read at all, the root stands in.
    while (!getcwd(buf.data(), buf.size())) {
        if (buf.size() > (1u << 20)) return "/";
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

}  // namespace

std::string percentEncodePath(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(path.size());
    // Unsigned, so that bytes above 127 index the hex table correctly: 0xC3 becomes "%C3".
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

std::string percentDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Both digits must lie inside the text, so "%4" at the end is copied as it is.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::optional<std::string> pathFromURL(const std::string& url) {
    constexpr std::string_view scheme = "file://";
    if (url.size() < scheme.size()) return std::nullopt;
    // The scheme matches in any letter case; the host name below must be lower case.
    for (size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return std::nullopt;
    std::string rest = url.substr(scheme.size());
    // Only this machine's files: no host, or "localhost".
    if (rest.compare(0, 9, "localhost") == 0) rest.erase(0, 9);
    if (rest.empty() || rest[0] != '/') return std::nullopt;
    std::string path = percentDecode(rest);
    // A decoded "%00" would cut the path short in C calls.
    if (path.find('\0') != std::string::npos) return std::nullopt;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

FileURL fileURLFromPath(const std::string& path, std::optional<bool> isDirectory) {
    std::string abs = (!path.empty() && path[0] == '/') ? path : currentFolder() + "/" + path;
    bool dir = false;
    if (isDirectory) {
        dir = *isDirectory;
    } else {
        struct stat st {};
        // A path that does not exist counts as a file and gets no slash.
        dir = ::stat(abs.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    if (dir && abs.back() != '/') abs += '/';
    return FileURL{"file://" + percentEncodePath(abs)};
}

}  // namespace platform::os
