#pragma once
// A stream of folder-change records over inotify. It watches each given folder
// and every folder below it (adding folders as they appear, never following a
// link below a watched folder), turns the kernel's events into records with a
// path, a flag word (EventFlags.h) and an event id, and hands them to its
// callback in batches on the run loop it is scheduled on.
//
// Records of one batch are coalesced per path: a path changed twice within a
// batch appears once with the flags of both changes. A file is reported as
// created when it is closed after writing (so a file still being written is
// not yet "created"); its later writes are reported as modified when it is
// closed again. A rename gives two records, one for the old path and one for
// the new path, both flagged renamed. An overflow of the kernel's queue gives
// one record per watched folder flagged must-scan-subdirs and kernel-dropped.
//
// Threads: create, schedule, start, stop and destroy the stream on the thread
// of the run loop it is scheduled on; the callback runs there too. The
// callback may stop or destroy the stream.
#include "platform/fswatch/EventFlags.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::runloop {
class RunLoop;
}

namespace platform::fswatch {

struct Record {
    std::string path;
    uint32_t flags = 0;
    uint64_t id = 0;
};

using Callback = std::function<void(const std::vector<Record>& batch)>;

class EventStream {
public:
    // `latency`: seconds over which changes are gathered into one batch.
    // `createFlags`: kCreateFlag* bits. Null when no path is given.
    static std::unique_ptr<EventStream> create(Callback callback, std::vector<std::string> paths, double latency,
                                               uint32_t createFlags);
    ~EventStream();

    EventStream(const EventStream&) = delete;
    EventStream& operator=(const EventStream&) = delete;

    void scheduleWithRunLoop(std::shared_ptr<platform::runloop::RunLoop> loop);
    // Starts watching; false (and a log line) when the stream is not
    // scheduled, the kernel refuses a watch instance, or none of the folders
    // could be watched. Folders that do not exist are skipped quietly.
    bool start();
    // Stops watching and drops the records not yet delivered.
    void stop();
    // Stops and forgets the run loop.
    void invalidate();

    bool isRunning() const;
    const std::vector<std::string>& paths() const;
    // How many folders are watched now (tests and diagnostics).
    size_t watchedFolderCount() const;

    // The id of the latest record any stream of this process has produced.
    static uint64_t currentEventId();

private:
    EventStream() = default;
    class Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace platform::fswatch
