#pragma once
// The process's own recent changes. Code that writes, moves or deletes files
// notes the paths it touches; streams created to ignore this process's changes
// then drop the records of those paths (and of anything below a noted folder)
// for a short window after the note.
#include <string>

namespace platform::fswatch {

// Notes a path this process is about to change (or just changed). [any thread]
void noteOwnChange(const std::string& path);

// True when `path` equals a noted path, or lies below one, and the note is
// younger than the window. [any thread]
bool isOwnChange(const std::string& path);

// Sets how long a note counts (5 s unless set); returns the previous window.
double setOwnChangeWindow(double seconds);

// Drops every note.
void forgetOwnChanges();

}  // namespace platform::fswatch
