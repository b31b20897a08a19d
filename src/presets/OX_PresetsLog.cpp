/*
 * Formats a log line in two passes, measuring then writing, and hands it to the framework's log.
 */
#include "presets/OX_PresetsLog.h"

#include <cstdarg>
#include <cstdio>

namespace OX_PresetsLog {

void printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // Measuring uses up the copy, leaving args fresh for the second pass. The extra byte holds the
    // terminating zero and is cut off afterwards; a failed or empty format logs an empty line.
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string line;
    if (length > 0) {
        line.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(line.data(), line.size(), format, args);
        line.resize(static_cast<size_t>(length));
    }
    va_end(args);
    // The framework's log ends every call with a line break of its own.
    while (!line.empty() && line.back() == '\n') line.pop_back();
    OX_FilesLog::write(line);
}

bool sqliteError(const std::exception& error) {
    printf("sqlite error:%s\n", error.what());
    return false;
}

}  // namespace OX_PresetsLog
