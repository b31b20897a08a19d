/*
 * Moves a file or folder into the user's desktop trash, which keeps items under files and a
 * matching record under info. The record is created first, since its exclusive creation is what
 * reserves the name; only then is the item renamed, or copied and removed when the trash is on
 * another file system. Failures before the item has reached the trash take the record away again.
 */
#include "platform/os/Trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "OrvexFrame/std/OX_FileIO.h"
#include "platform/os/FileURL.h"
#include "platform/os/StandardFolders.h"

namespace platform::os {
namespace {

namespace fs = std::filesystem;

// Enough names for any realistic pile of equally named items; bounds the loop.
constexpr int kMaxNameTries = 100000;

void setError(PlatformError* error, const std::string& description, const std::string& reason = {}) {
    if (!error) return;
    error->localizedDescription = description;
    // An older reason is cleared so that it cannot be paired with the new description.
    if (reason.empty()) error->localizedFailureReason.reset();
    else error->localizedFailureReason = reason;
}

bool makeFolder(const std::string& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    // The folder's state decides, not the error code, so a folder that exists already is fine. Its
    // mode is narrowed to the owner in either case.
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    ::chmod(dir.c_str(), 0700);
    return true;
}

std::string deletionDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
    return buf;
}

std::string candidateName(const std::string& name, int n) {
    if (n == 0) return name;
    // "Pad.vxp" -> "Pad.2.vxp", as desktop trashes number duplicates.
    const size_t dot = name.rfind('.');
    // Numbering starts at 2 for the first duplicate. A leading dot does not start an extension, so
    // ".profile" becomes ".profile.2", while "a.tar.gz" becomes "a.tar.2.gz".
    if (dot == std::string::npos || dot == 0) return name + "." + std::to_string(n + 1);
    return name.substr(0, dot) + "." + std::to_string(n + 1) + name.substr(dot);
}

}  // namespace

std::string userTrashFolder() {
    const std::string base = userDataHome();
    return base.empty() ? std::string() : base + "/Trash";
}

bool moveToTrash(const std::string& path, PlatformError* error, std::string* trashedPath) {
    std::error_code ec;
    // The record stores this path, so it has to be absolute.
    const fs::path source = fs::absolute(fs::path(path), ec).lexically_normal();
    struct stat st {};
    // The link itself is examined, not its target, so a dangling link can be trashed as well.
    if (ec || ::lstat(source.c_str(), &st) != 0) {
        setError(error, "The item '" + path + "' does not exist.");
        return false;
    }
    std::string name = source.filename().string();
    // A path ending in "/" has an empty filename; "/a/Pads/" takes "Pads" from its parent path.
    // The root yields no name and is refused below.
    if (name.empty()) name = source.parent_path().filename().string();
    const std::string trash = userTrashFolder();
    if (trash.empty() || name.empty() || !makeFolder(trash + "/files") || !makeFolder(trash + "/info")) {
        setError(error, "The trash folder cannot be used.");
        return false;
    }
    if (fs::path(trash + "/files") == source || source.string().rfind(trash + "/", 0) == 0) {
        setError(error, "The item is in the trash already.");
        return false;
    }

    // Reserve a name by creating its info file exclusively: two processes
    // trashing equally named items never pick the same slot.
    std::string slot, infoPath;
    int fd = -1;
    for (int n = 0; n < kMaxNameTries && fd < 0; ++n) {
        slot = candidateName(name, n);
        infoPath = trash + "/info/" + slot + ".trashinfo";
        struct stat taken {};
        // An item can be there without a record, and the rename below could replace it.
        if (::lstat((trash + "/files/" + slot).c_str(), &taken) == 0) continue;
        fd = ::open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        // An existing record only means the slot is taken, so the next number is tried; any other
        // error would repeat for every name.
        if (fd < 0 && errno != EEXIST) {
            setError(error, "Could not write the trash record.", std::strerror(errno));
            return false;
        }
    }
    if (fd < 0) {
        setError(error, "Too many items of that name in the trash.");
        return false;
    }
    const std::string info = "[Trash Info]\nPath=" + percentEncodePath(source.string()) +
                             "\nDeletionDate=" + deletionDate() + "\n";
    const bool written = OX_STD::writeAll(fd, info.data(), info.size());
    ::close(fd);
    if (!written) {
        ::unlink(infoPath.c_str());
        setError(error, "Could not write the trash record.");
        return false;
    }

    const std::string target = trash + "/files/" + slot;
    if (::rename(source.c_str(), target.c_str()) != 0) {
        // Saved at once, because the calls that follow may overwrite errno.
        const int err = errno;
        bool moved = false;
        if (err == EXDEV) {
            // A rename cannot cross file systems, so the tree is copied, with symbolic links kept
            // as links, and the source is removed only after the whole copy has succeeded.
            fs::copy(source, target, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
            if (!ec) {
                fs::remove_all(source, ec);
                if (ec) {
                    // Part of the source may be gone already: keep the
                    // complete copy and its record in the trash.
                    setError(error, "Could not remove '" + path + "' after copying it to the trash.",
                             ec.message());
                    return false;
                }
                moved = true;
            } else {
                // A separate code keeps the copy's own error in ec for the message below.
                std::error_code ignore;
                fs::remove_all(target, ignore);
            }
        }
        // Without the item its record would point at nothing and keep the name taken.
        if (!moved) {
            ::unlink(infoPath.c_str());
            setError(error, "Could not move '" + path + "' to the trash.",
                     err == EXDEV ? ec.message() : std::string(std::strerror(err)));
            return false;
        }
    }
    if (trashedPath) *trashedPath = target;
    return true;
}

}  // namespace platform::os
