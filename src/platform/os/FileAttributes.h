#pragma once
// POSIX attributes of a file as log lines show them.
#include <optional>
#include <string>

namespace platform::os {

struct FileAttributes {
    int posixPermissions = 0;  // the permission bits (mode & 07777)
    std::string owner;         // account name; empty when the system has none
    std::string group;         // group name; empty when the system has none
};

// Follows links; nothing when the file's status cannot be read.
std::optional<FileAttributes> fileAttributes(const std::string& path);

}  // namespace platform::os
