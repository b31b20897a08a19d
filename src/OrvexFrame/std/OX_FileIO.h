#pragma once
// Small POSIX file helpers shared by every writer of files.
#include <cstddef>

namespace OX_STD {

// Writes all `size` bytes to `fd`, going on after partial writes and
// interrupted calls; false (errno set) on the first failure.
bool writeAll(int fd, const void* data, size_t size);

}  // namespace OX_STD
