#pragma once
// The log entry of the preset database, tags and search code. Lines are
// finished here (printf-style or "{}"-style) and handed to the framework's
// log as one "%s" argument, so a '%' inside a file name or tag never acts as
// a conversion. Tests route the lines to a sink through OX_FilesLog::setSink.
#include <fmt/core.h>

#include <exception>
#include <string>
#include <utility>

#include "OrvexFrame/files/OX_FilesLog.h"

namespace OX_PresetsLog {

// printf-style; the format is always a literal of this code.
void printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The handler of a failed database statement: logs "sqlite error:" and the
// error's text, and answers false for the callers that fail with it.
bool sqliteError(const std::exception& error);

template <class... Args>
void format(fmt::format_string<Args...> f, Args&&... args) {
    OX_FilesLog::write(fmt::format(f, std::forward<Args>(args)...));
}

}  // namespace OX_PresetsLog
