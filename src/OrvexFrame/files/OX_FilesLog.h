#pragma once
// The log entry of the file, folder and locale code. Their messages use "{}"
// placeholders: the text is formatted here and handed to the framework's log
// unchanged. A test may route the finished lines to a sink of its own.
#include <fmt/core.h>

#include <functional>
#include <string>
#include <utility>

namespace OX_FilesLog {

// Writes one finished line to the log (OX_STD::print), or to the sink.
void write(const std::string& text);

template <class... Args>
void format(fmt::format_string<Args...> f, Args&&... args) {
    write(fmt::format(f, std::forward<Args>(args)...));
}

// Routes every line to `sink` instead of the log; an empty sink restores the
// log. For tests; the sink may be called from any thread.
using Sink = std::function<void(const std::string&)>;
void setSink(Sink sink);

}  // namespace OX_FilesLog
