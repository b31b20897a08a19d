#include "OrvexFrame/files/OX_AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "OrvexFrame/std/OX_FileIO.h"
#include "OrvexFrame/std/OX_STD.h"
#include "platform/fswatch/OwnChanges.h"

namespace OX_AtomicFile {

namespace {

std::atomic<Hook> gHook{nullptr};

}  // namespace

void setAfterTemporaryWriteHook(Hook hook) { gHook.store(hook); }

bool replace(const boost::filesystem::path& path, std::string_view bytes) {
    const std::string target = path.string();
    const boost::filesystem::path folder = path.parent_path();
    // A hidden name, so folder listings pass over a file left by a crash.
    std::string temporary =
        (folder / ("." + path.filename().string() + ".tmp-XXXXXX")).string();
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        OX_STD::print("ERROR: Can't create a temporary file for '%s': %s", target.c_str(), std::strerror(errno));
        return false;
    }
    platform::fswatch::noteOwnChange(temporary);
    platform::fswatch::noteOwnChange(target);

    struct stat existing {};
    const mode_t mode = ::stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644;
    bool ok = ::fchmod(fd, mode) == 0;
    ok = ok && OX_STD::writeAll(fd, bytes.data(), bytes.size());
    ok = ok && ::fsync(fd) == 0;
    const int writeError = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) ok = false;
    if (!ok) {
        OX_STD::print("ERROR: Can't write '%s': %s", temporary.c_str(), std::strerror(writeError ? writeError : errno));
        ::unlink(temporary.c_str());
        return false;
    }
    if (Hook hook = gHook.load()) hook(temporary.c_str());
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        OX_STD::print("ERROR: Can't replace '%s': %s", target.c_str(), std::strerror(errno));
        ::unlink(temporary.c_str());
        return false;
    }
    // Make the rename itself durable.
    const int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace OX_AtomicFile
