#pragma once
// File URLs ("file:///a/My%20Presets/") as the framework hands them around.
#include <optional>
#include <string>

namespace platform::os {

struct FileURL {
    std::string absoluteString;  // "file://" + percent-encoded absolute path
};

// The file URL of a path. A relative path is made absolute against the
// current folder. With the directory hint set a trailing "/" is added; without
// a hint the file system is asked whether the path is a folder.
FileURL fileURLFromPath(const std::string& path, std::optional<bool> isDirectory = std::nullopt);

// Percent-encodes every byte except the unreserved characters of RFC 3986
// and "/" (the form URL paths and trash info files use).
std::string percentEncodePath(const std::string& path);

// The file-system path of a "file:" URL ("file:///a%20b", "file://localhost/a b"),
// without a trailing "/" except for the root; nothing for another scheme, a
// remote host, a relative path or a decoded NUL.
std::optional<std::string> pathFromURL(const std::string& url);

// Decodes %XX escapes; a malformed escape is kept as it is.
std::string percentDecode(const std::string& text);

}  // namespace platform::os
