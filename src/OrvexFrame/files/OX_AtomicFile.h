#pragma once
// Replacing a small text file as one step: the new contents go to a
// temporary file in the same folder, which is flushed to disk and then
// renamed over the old file. A crash or a kill during the write leaves the
// old file whole; readers never see a half-written file.
//
// Threads: any thread; callers serialise writes of one path themselves.
#include <boost/filesystem/path.hpp>

#include <string_view>

namespace OX_AtomicFile {

// Writes `bytes` to `path`. An existing file keeps its permission bits, a new
// one gets 0644. False, with a log line, when the temporary file cannot be
// made, written or renamed; the old file is then untouched and the temporary
// file removed. Notes the changed paths for the folder observers.
bool replace(const boost::filesystem::path& path, std::string_view bytes);

// Test hook: called with the temporary file's path once it is complete and
// flushed, right before the rename. Null removes it.
using Hook = void (*)(const char* temporaryPath);
void setAfterTemporaryWriteHook(Hook hook);

}  // namespace OX_AtomicFile
