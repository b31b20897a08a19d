/*
 * Copies, moves, lists and walks files and folders through Boost.Filesystem's error_code
 * overloads, so that a failure ends as false, an empty result or an error code. move tries a
 * rename first and turns to copy, then removal, only when the two paths lie on different file
 * systems. createDirectory finishes in fixPermissions, so a folder that already existed is made
 * usable too. Two small helpers answer existence and folder questions through links, which makes a
 * linked folder count as a folder. Trash, reveal, open and system names are handed on to
 * platform::os.
 */
#include "OrvexFrame/files/OX_FilesystemSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <set>
#include <utility>

#include "OrvexFrame/files/OX_AtomicFile.h"
#include "OrvexFrame/files/OX_FileNames.h"
#include "OrvexFrame/files/OX_FilesLog.h"
#include "platform/os/LocalizedCompare.h"
#include "platform/os/SystemInfo.h"
#include "platform/os/Trash.h"
#include "platform/os/Workspace.h"

namespace OX_FilesystemSupport {

namespace bfs = boost::filesystem;
using boost::system::error_code;

namespace {

// A link whose target is gone counts as missing, because the status is that of the target.
bool existsFollowing(const bfs::path& p) {
    error_code ec;
    const auto st = bfs::status(p, ec);
    return !ec && bfs::exists(st);
}

bool isDirectoryFollowing(const bfs::path& p) {
    error_code ec;
    return bfs::is_directory(bfs::status(p, ec)) && !ec;
}

// Carries the reason from check() to the handler in copy. It does not derive from std::exception,
// so it needs a catch clause of its own there.
struct CopyFailure {
    std::string reason;
};

// Lets copy use the error_code overloads and still leave its nested loops at the first error.
void check(const error_code& ec) {
    if (ec) throw CopyFailure{ec.message()};
}

// rfind with position 0 can match only at the start of the name, so "my__MACOSX" is kept.
bool hiddenOrMacMeta(const std::string& name) {
    return (!name.empty() && name[0] == '.') || name.rfind("__MACOSX", 0) == 0;
}

// A regular file, by the listing's own type when it reports one, else by the
// followed status.
bool countsAsFile(const bfs::directory_entry& e) {
    error_code ec;
    const auto st = e.status(ec);
    return !ec && bfs::is_regular_file(st);
}

// Copies a file's bytes and permission bits to a new file; refuses an
// existing destination. The bytes go to a temporary file that takes the
// final name only when complete, so a copy killed halfway leaves no partial
// file under the name (which a later copy would then pass over as taken).
error_code copyRegularFile(const bfs::path& from, const bfs::path& to) {
    int error = 0;
    if (OX_AtomicFile::copy(from, to, false, &error, false)) return {};
    // Some code other than zero has to come back here: an error_code of value 0 would read as
    // success in check(), hence EIO when no cause was reported.
    return error_code(error ? error : EIO, boost::system::generic_category());
}

}  // namespace

// Lists the whole tree first and creates afterwards: folders, then files, then links. Since
// nothing is written during the listing, a destination inside the source is not picked up as part
// of the source.
bool copy(const bfs::path& from, const bfs::path& to) {
    if (!existsFollowing(from) || OX_STD::pathIsTaken(to)) return false;
    try {
        if (isDirectoryFollowing(from)) {
            std::vector<std::pair<bfs::path, bfs::path>> stack{{from, to}};
            // Parents stand before their children here, because a folder's children are found only
            // after it has been recorded. create_directory makes a single level and relies on that
            // order. The parent of the destination itself must already exist.
            std::vector<bfs::path> folders{to};
            std::vector<std::pair<bfs::path, bfs::path>> files, links;
            // Canonical folders already being copied: a linked folder that
            // leads back to one of them would otherwise be copied forever.
            std::set<bfs::path> entered;
            error_code ec;
            entered.insert(bfs::canonical(from, ec));
            check(ec);
            while (!stack.empty()) {
                // Taken by value, since pop_back destroys the element on the stack.
                const auto [src, dst] = stack.back();
                stack.pop_back();
                for (bfs::directory_iterator it(src, ec), end; it != end; it.increment(ec)) {
                    check(ec);
                    const bfs::path target = dst / it->path().filename();
                    if (isDirectoryFollowing(it->path())) {
                        bfs::path canon = bfs::canonical(it->path(), ec);
                        check(ec);
                        // A folder met for the first time is entered under the path it was reached
                        // by, so a link to a folder outside the tree becomes a real folder with
                        // its contents in the copy.
                        if (entered.insert(canon).second) {
                            stack.emplace_back(it->path(), target);
                            folders.push_back(target);
                        } else if (bfs::is_symlink(it->symlink_status(ec))) {
                            links.emplace_back(it->path(), target);
                        } else {
                            OX_FilesLog::format("Skipping '{}' while copying: it repeats '{}'.",
                                                it->path().string(), canon.string());
                        }
                    } else {
                        files.emplace_back(it->path(), target);
                    }
                }
                // An iterator that fails to open or advance becomes the end iterator, so the loop
                // just stops. Without this check an unreadable folder would pass for an empty or
                // shorter one.
                check(ec);
            }
            for (const bfs::path& f : folders) {
                bfs::create_directory(f, ec);
                check(ec);
            }
            for (const auto& [src, dst] : files) check(copyRegularFile(src, dst));
            for (const auto& [src, dst] : links) {
                // Writes a link with the same target text; a relative target is therefore read
                // from the link's new place.
                bfs::copy_symlink(src, dst, ec);
                check(ec);
            }
        } else {
            check(copyRegularFile(from, to));
        }
        return true;
    } catch (const CopyFailure& f) {
        OX_FilesLog::format("Could not copy {} to {} - {}.", from.string(), to.string(), f.reason);
    } catch (const std::exception& e) {
        OX_FilesLog::format("Could not copy {} to {} - {}.", from.string(), to.string(), e.what());
    }
    return false;
}

namespace detail {

// Only EXDEV, the error for a rename across file systems, leads to the copy; any other error ends
// the move with the source untouched. The rename passed in must therefore report errno values.
bool moveWith(const bfs::path& from, const bfs::path& to, const RenameFn& rename) {
    const error_code ec = rename(from, to);
    if (!ec) return true;
    if (ec.value() != EXDEV) return false;
    if (!OX_FilesystemSupport::copy(from, to)) return false;
    error_code rm;
    // Reached only after a complete copy, so a failed copy never costs the source. If the removal
    // fails the result is false although the destination is complete, and part of the source may
    // be gone.
    bfs::remove_all(from, rm);
    return !rm;
}

}  // namespace detail

bool move(const bfs::path& from, const bfs::path& to) {
    return detail::moveWith(from, to, [](const bfs::path& a, const bfs::path& b) {
        error_code ec;
        bfs::rename(a, b, ec);
        return ec;
    });
}

bool createDirectory(const bfs::path& path) {
    error_code ec;
    // The error is not examined here, because a path that does not exist yet may set it as well.
    // The status decides, and create_directories overwrites ec.
    const auto st = bfs::status(path, ec);
    if (bfs::exists(st) && !bfs::is_directory(st)) return false;
    if (!bfs::exists(st)) {
        bfs::create_directories(path, ec);
        if (ec) {
            OX_FilesLog::format("Could not create dir at {} - {}.", path.string(), ec.message());
            return false;
        }
    }
    return fixPermissions(path);
}

bool fixPermissions(const bfs::path& path) {
    error_code ec;
    const auto st = bfs::status(path, ec);
    // A missing path may come back as a status without an error; it is given one here so that it
    // is logged and reported as a failure.
    if (!ec && !bfs::exists(st)) ec = error_code(ENOENT, boost::system::generic_category());
    // add_perms joins the owner bits to the present mode instead of replacing it: 0555 becomes
    // 0755, and group and others keep what they had.
    if (!ec && (st.permissions() & bfs::owner_all) != bfs::owner_all)
        bfs::permissions(path, bfs::add_perms | bfs::owner_all, ec);
    if (ec) {
        OX_FilesLog::format("Error: Failed to fix permissions for '{}': {}", path.string(), ec.message());
        return false;
    }
    return true;
}

// Each name ends in a space, the last one too. 0755 gives "owner_all group_read group_exe
// others_read others_exe ".
std::string permissionsToString(int bits) {
    // Tested before the groups, since this value has all of their bits set and would otherwise be
    // spelled out as every permission.
    if (bits == 0xFFFF) return "perms_not_known";
    if (bits == 0) return "no_perms";
    std::string s;
    struct Group {
        int all, r, w, x;
        const char *allName, *rName, *wName, *xName;
    };
    static const Group groups[] = {
        {0700, 0400, 0200, 0100, "owner_all ", "owner_read ", "owner_write ", "owner_exe "},
        {070, 040, 020, 010, "group_all ", "group_read ", "group_write ", "group_exe "},
        {07, 04, 02, 01, "others_all ", "others_read ", "others_write ", "others_exe "},
    };
    for (const Group& g : groups) {
        // A full group is written as one name and its single bits are skipped; a partial group
        // names each bit it has.
        if ((bits & g.all) == g.all) {
            s += g.allName;
            continue;
        }
        if (bits & g.r) s += g.rName;
        if (bits & g.w) s += g.wName;
        if (bits & g.x) s += g.xName;
    }
    static const std::pair<int, const char*> flags[] = {
        {0x4000, "symlink_perms "}, {04000, "set_uid_on_exe "}, {02000, "set_gid_on_exe "},
        {01000, "sticky_bit "},     {0x1000, "add_perms "},     {0x2000, "remove_perms "},
    };
    for (const auto& [bit, name] : flags)
        if (bits & bit) s += name;
    return s;
}

// A path that is not a folder gives an empty list without a log line. An error partway is logged
// and returns the names gathered so far, unsorted.
std::vector<std::string> list(const bfs::path& folder, int mode, bool allEntries, int sort) {
    std::vector<std::string> out;
    if (!isDirectoryFollowing(folder)) return out;
    error_code ec;
    try {
        for (bfs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (hiddenOrMacMeta(name)) continue;
            if (!allEntries && !countsAsFile(*it)) continue;
            // The stem loses only the last extension: "Pad.v2.preset" gives "Pad.v2".
            if (mode == 0) out.push_back(it->path().stem().string());
            else if (mode == 1) out.push_back(name);
            else out.push_back(it->path().string());
        }
    } catch (const std::exception& e) {
        OX_FilesLog::format("ERROR[OX_FilesystemSupport::list]: {}", e.what());
        return out;
    }
    if (ec) {
        OX_FilesLog::format("ERROR[OX_FilesystemSupport::list]: {}", ec.message());
        return out;
    }
    // With any other value the entries keep the order in which the directory yields them, which is
    // not a defined one.
    if (sort == 1)
        std::sort(out.begin(), out.end(),
                  [](const std::string& a, const std::string& b) { return compareLocalizedStandard(a, b) < 0; });
    return out;
}

// Errors are not reported: the count reached so far is returned. Names beginning with "__MACOSX"
// are counted here although list leaves them out, so the two can differ for the same folder.
uint64_t countEntries(const bfs::path& folder, bool allEntries) {
    if (!isDirectoryFollowing(folder)) return 0;
    uint64_t n = 0;
    error_code ec;
    try {
        for (bfs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (!name.empty() && name[0] == '.') continue;
            if (!allEntries && !countsAsFile(*it)) continue;
            ++n;
        }
    } catch (const std::exception&) {
    }
    return n;
}

std::optional<bool> pathsOnSameVolume(const bfs::path& a, const bfs::path& b) {
    error_code ec;
    // Links are resolved first, so the comparison concerns the file system that holds the real
    // item and not the one that holds a link to it. canonical needs an existing path, so a missing
    // one ends here with no answer.
    const bfs::path ca = bfs::canonical(a, ec);
    if (ec) {
        OX_FilesLog::format("Error-pathsOnSameVolume: {}", ec.message());
        return std::nullopt;
    }
    const bfs::path cb = bfs::canonical(b, ec);
    if (ec) {
        OX_FilesLog::format("Error-pathsOnSameVolume: {}", ec.message());
        return std::nullopt;
    }
    struct stat sa {}, sb {};
    if (::lstat(ca.c_str(), &sa) != 0 || ::lstat(cb.c_str(), &sb) != 0) return std::nullopt;
    return sa.st_dev == sb.st_dev;
}

std::vector<DirEntry> walkDirectories(const std::vector<bfs::path>& roots, error_code& error,
                                      const std::function<bool(const DirEntry&)>& filter) {
    error.clear();
    std::vector<DirEntry> recorded;
    std::deque<bfs::path> queue;
    for (const bfs::path& root : roots) {
        // A root that is no folder is passed over, while one whose status gives an error ends the
        // whole walk.
        const auto st = bfs::status(root, error);
        if (error) return {};
        if (bfs::is_directory(st)) queue.push_back(root);
    }
    std::set<bfs::path> seen;
    try {
        while (!queue.empty()) {
            const bfs::path dir = queue.front();
            queue.pop_front();
            // The status of the folder's own entry, not of a link's target; this is what tells a
            // linked folder from a real one.
            const auto own = bfs::symlink_status(dir, error);
            if (error) return {};
            DirEntry entry;
            entry.isSymlink = bfs::is_symlink(own);
            entry.path = dir;
            entry.canonicalPath = bfs::canonical(dir, error);
            if (error) return {};
            // insert reports whether the canonical path was new. If A holds b and a link to b,
            // whichever is listed first is entered and the other is recorded as the repeat. A link
            // back to A ends in the same way, which keeps the walk finite.
            entry.isRepeat = !seen.insert(entry.canonicalPath).second;
            const bool repeat = entry.isRepeat;
            recorded.push_back(std::move(entry));
            if (repeat) continue;
            for (bfs::directory_iterator it(dir, error), end; it != end; it.increment(error)) {
                if (error) return {};
                // A separate code, so that a child whose status cannot be read, such as a broken
                // link, is left out without ending the walk.
                error_code ec;
                if (bfs::is_directory(it->status(ec)) && !ec) queue.push_back(it->path());
            }
            if (error) return {};
        }
    } catch (const bfs::filesystem_error& e) {
        error = e.code();
        return {};
    }
    // The filter runs after the walk and does not prune it: folders below a rejected one have been
    // visited and are offered to the filter as well.
    if (!filter) return recorded;
    std::vector<DirEntry> kept;
    for (DirEntry& e : recorded)
        if (filter(e)) kept.push_back(std::move(e));
    return kept;
}

bool trash(const bfs::path& path, std::optional<bool>) {
    return platform::os::moveToTrash(path.string());
}

namespace {

// A missing item falls back to opening its parent folder. A bare file name has an empty parent
// path and gives false.
bool revealImpl(const bfs::path& path, bool selectFolders) {
    error_code ec;
    const auto st = bfs::status(path, ec);
    const bfs::path parent = path.parent_path();
    if (!bfs::exists(st)) {
        if (parent.empty() || !isDirectoryFollowing(parent)) return false;
        return platform::os::openWithDefaultApp(parent.string());
    }
    if (bfs::is_directory(st) && !selectFolders) return platform::os::openWithDefaultApp(path.string());
    // The item selected in the desktop's file manager where one offers it,
    // else the folder that holds it.
    return platform::os::revealItem(path.string());
}

}  // namespace

bool reveal(const bfs::path& path) { return revealImpl(path, false); }
bool revealSelecting(const bfs::path& path) { return revealImpl(path, true); }

bool openWithDefaultApp(const bfs::path& path) { return platform::os::openWithDefaultApp(path.string()); }

std::string osVersionString() { return platform::os::osVersionString(); }

std::string processName() { return platform::os::processName(); }

// The two flags are written only when the path exists, so a caller must look at the result before
// reading them. A link to a folder sets isDirectory, yet the path returned is still that of the
// link.
std::optional<bfs::path> resolveSystemLink(const bfs::path& path, bool& changed, bool& isDirectory) {
    if (!existsFollowing(path)) {
        OX_FilesLog::format("Error: Could not resolveSystemLink, file '{}' does not exist.", path.string());
        return std::nullopt;
    }
    changed = false;
    isDirectory = isDirectoryFollowing(path);
    return path;
}

// A reason without a description is not shown; it ends as "'?'".
std::string describeError(const platform::os::PlatformError& error) {
    if (error.localizedDescription && error.localizedFailureReason)
        return fmt::format("('{}':'{}')", *error.localizedDescription, *error.localizedFailureReason);
    if (error.localizedDescription) return fmt::format("'{}'", *error.localizedDescription);
    return "'?'";
}

}  // namespace OX_FilesystemSupport
