#pragma once
// File-system operations shared by the preset manager, clipboard, sound-set
// installer, observer and folder lookups. Stateless free functions; none
// throws: failures come back as results (and log lines where noted).
//
// On Linux: the trash is the freedesktop.org trash, open goes through
// xdg-open, revealing an item selects it in the desktop's file manager
// (org.freedesktop.FileManager1 over the session bus) or, where none offers
// that, opens its folder through xdg-open (false without a graphical session
// or without either), there are no Finder aliases (resolveSystemLink yields
// the path itself).
#include <boost/filesystem/path.hpp>
#include <boost/system/error_code.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/os/PlatformError.h"

namespace OX_FilesystemSupport {

// One folder found by walkDirectories.
struct DirEntry {
    bool isSymlink = false;  // the folder itself is a symbolic link
    bool isRepeat = false;   // its canonical path was recorded earlier in the walk
    boost::filesystem::path path;           // as reached
    boost::filesystem::path canonicalPath;  // absolute, links resolved
};

// Copies a file or a folder tree (hidden entries included) to a destination
// that must not exist yet. Links are followed, except a linked folder that
// leads back to a folder already being copied (a loop or a second way to the
// same folder): that one is copied as a link. Logs and gives false on any
// failure; what was created stays.
bool copy(const boost::filesystem::path& from, const boost::filesystem::path& to);

// Renames; across file systems copies and then removes the source.
bool move(const boost::filesystem::path& from, const boost::filesystem::path& to);

// Makes sure a folder exists (creating parents) and its owner may use it.
// False without a message when a non-folder is in the way.
bool createDirectory(const boost::filesystem::path& path);

// Adds owner read, write and execute when any of them is missing.
bool fixPermissions(const boost::filesystem::path& path);

// "owner_read owner_write group_read others_read " for 0644, etc.
std::string permissionsToString(int bits);

// The entries of one folder: mode 0 stems, 1 names, other values full paths.
// Names beginning with "." or "__MACOSX" are left out; without allEntries only
// regular files (links followed). sort 1 sorts naturally (compareLocalizedStandard).
std::vector<std::string> list(const boost::filesystem::path& folder, int mode, bool allEntries, int sort);

// Entries (or regular files) of a folder whose names do not begin with ".".
uint64_t countEntries(const boost::filesystem::path& folder, bool allEntries);

// Whether both existing paths lie on one file system; nothing when unknown.
std::optional<bool> pathsOnSameVolume(const boost::filesystem::path& a, const boost::filesystem::path& b);

// Every folder below the roots, breadth first, following linked folders but
// never entering one canonical folder twice (repeats are recorded, not
// entered). On an error the result is empty and `error` is set.
std::vector<DirEntry> walkDirectories(const std::vector<boost::filesystem::path>& roots,
                                      boost::system::error_code& error,
                                      const std::function<bool(const DirEntry&)>& filter = {});

// Moves the item to the user's trash.
bool trash(const boost::filesystem::path& path, std::optional<bool> isDirectory = std::nullopt);

// Shows the item's folder (or a folder itself, for reveal) in the desktop's
// file manager.
bool reveal(const boost::filesystem::path& path);
bool revealSelecting(const boost::filesystem::path& path);

bool openWithDefaultApp(const boost::filesystem::path& path);

// "Debian GNU/Linux 12 (bookworm) (Linux 6.1.0-18-amd64)".
std::string osVersionString();

// The hosting process's name.
std::string processName();

// Aliases do not exist here: a folder yields itself (changed false,
// isDirectory true), anything else yields itself (both false). A missing path
// logs and yields nothing.
std::optional<boost::filesystem::path> resolveSystemLink(const boost::filesystem::path& path, bool& changed,
                                                         bool& isDirectory);

// "('<description>':'<reason>')", "'<description>'" or "'?'".
std::string describeError(const platform::os::PlatformError& error);

namespace detail {
// move() with an injectable rename, so the cross-device branch can be tested
// on one file system.
using RenameFn = std::function<boost::system::error_code(const boost::filesystem::path&,
                                                         const boost::filesystem::path&)>;
bool moveWith(const boost::filesystem::path& from, const boost::filesystem::path& to, const RenameFn& rename);
}  // namespace detail

}  // namespace OX_FilesystemSupport
