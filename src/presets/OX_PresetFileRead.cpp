/*
 * Reads files into a string under a byte cap. Both entry points share one path, which opens the
 * file, refuses directories, reads in chunks and closes it; a flag decides whether a file longer
 * than the cap is cut there or refused.
 */
#include "presets/OX_PresetFileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace OX_PresetFiles {

namespace {

bool readFrom(int fd, size_t cap, std::string& out, bool requireWhole) {
    out.clear();
    char buffer[65536];
    for (;;) {
        const size_t room = cap - out.size();
        if (room == 0) {
            if (!requireWhole) return true;
            // One more byte tells "exactly cap" from "larger".
            char probe;
            ssize_t n;
            do n = ::read(fd, &probe, 1);
            while (n < 0 && errno == EINTR);
            return n == 0;
        }
        ssize_t n;
        do n = ::read(fd, buffer, room < sizeof buffer ? room : sizeof buffer);
        while (n < 0 && errno == EINTR);
        if (n < 0) return false;
        if (n == 0) return true;
        out.append(buffer, static_cast<size_t>(n));
    }
}

bool readFile(const std::string& path, size_t cap, std::string& out, bool requireWhole) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    if (ok) ok = readFrom(fd, cap, out, requireWhole);
    // close() may set errno itself, so the value left by a failed fstat or read is kept and put
    // back for the caller.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    // A read that fails halfway, or a file over the cap, leaves bytes in out; they are dropped
    // here.
    if (!ok) out.clear();
    return ok;
}

}  // namespace

bool readHead(const std::string& path, size_t cap, std::string& out) { return readFile(path, cap, out, false); }

bool readWhole(const std::string& path, size_t cap, std::string& out) { return readFile(path, cap, out, true); }

}  // namespace OX_PresetFiles
