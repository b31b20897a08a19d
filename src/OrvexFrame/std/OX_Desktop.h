#pragma once
#include <string>

namespace OX_STD {

// The user's desktop folder: $XDG_DESKTOP_DIR, else the DESKTOP entry of
// $XDG_CONFIG_HOME/user-dirs.dirs (read the way xdg-user-dir reads it), else
// $HOME/Desktop. Empty when there is no home. Reads files only; starts no
// process, so the log may call it from any thread.
std::string userDesktopFolder();

// The same lookup for any XDG user-folder key ("DESKTOP", "DOWNLOAD", ...),
// with `fallback` (relative to $HOME) when the key is not configured.
std::string xdgUserFolder(const char* key, const char* fallback);

}  // namespace OX_STD
