/*
 * Hands each finished line to the installed sink, or to the framework's log when there is none.
 */
#include "OrvexFrame/files/OX_FilesLog.h"

#include <mutex>

#include "OrvexFrame/std/OX_STD.h"

namespace OX_FilesLog {
namespace {

std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}
Sink& sinkStorage() {
    static Sink s;
    return s;
}

}  // namespace

void write(const std::string& text) {
    Sink sink;
    {
        std::lock_guard<std::mutex> lock(sinkMutex());
        // Copied under the lock but called after it, so a sink may itself log.
        sink = sinkStorage();
    }
    if (sink) sink(text);
    else OX_STD::print("%s", text.c_str());
}

void setSink(Sink sink) {
    std::lock_guard<std::mutex> lock(sinkMutex());
    sinkStorage() = std::move(sink);
}

}  // namespace OX_FilesLog
