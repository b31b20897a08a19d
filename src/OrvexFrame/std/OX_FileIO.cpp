/*
 * Pushes a whole buffer through write(), advancing by what each call accepted and repeating a call
 * that a signal interrupted.
 */
#include "OrvexFrame/std/OX_FileIO.h"

#include <unistd.h>

#include <cerrno>

namespace OX_STD {

bool writeAll(int fd, const void* data, size_t size) {
    const char* at = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, at, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        at += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace OX_STD
