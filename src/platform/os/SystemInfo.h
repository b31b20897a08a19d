#pragma once
// Process and system facts the framework logs or keys behaviour on.
#include <string>

namespace platform::os {

// "<PRETTY_NAME of os-release> (<kernel name> <kernel release>)", e.g.
// "Debian GNU/Linux 12 (bookworm) (Linux 6.1.0-18-amd64)". Falls back to the
// kernel part alone when no os-release file can be read.
std::string osVersionString();

// The same, reading the os-release file at `osReleasePath` (tests).
std::string osVersionStringFrom(const std::string& osReleasePath);

// The process's name as the kernel keeps it (/proc/self/comm, at most 15
// characters); the executable's file name when that cannot be read.
std::string processName();

// The language part of the user's message locale (LC_ALL, else LC_MESSAGES,
// else LANG): "de" for "de_DE.UTF-8"; empty for "C", "POSIX" or an unset or
// malformed locale.
std::string languageCode();

// The language part of one locale name, by the rule above.
std::string languageCodeOf(const std::string& localeName);

// The absolute path of the file holding this library's code (the shared
// library or the executable it is linked into); empty when unknown.
std::string binaryPath();

}  // namespace platform::os
