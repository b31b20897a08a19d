#pragma once
// Reading preset-side files (tag lists, NKS maps, preset heads, JSON) with
// read(2) and a size cap: never mapped, so a file truncated meanwhile cannot
// raise SIGBUS in the host, and a huge file cannot exhaust memory.
#include <cstddef>
#include <string>

namespace OX_PresetFiles {

// Reads at most `cap` bytes from the start of the file into `out`. False when
// the file cannot be opened or read (errno is kept for the caller's log).
bool readHead(const std::string& path, size_t cap, std::string& out);

// The whole file; false when it is larger than `cap` or unreadable.
bool readWhole(const std::string& path, size_t cap, std::string& out);

}  // namespace OX_PresetFiles
