#pragma once
// Folder observation: watches a set of folders and tells listeners what
// changed in them, a batch at a time. Change records come from the
// folder-change stream (platform/fswatch) on the main run loop; everything
// after that is the batch logic in `detail`, which turns records into
// created / removed / modified / renamed / moved calls.
//
// Threads: every operation here, and every listener call, runs on the main
// thread; nothing is locked.
#include <boost/filesystem/path.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::fswatch {
class EventStream;
struct Record;
}  // namespace platform::fswatch

namespace OX_FilesystemObserver {

using Path = boost::filesystem::path;

enum class EventKind : int32_t {
    Created = 0,
    Removed = 1,
    Modified = 2,
    Renamed = 3,
    Moved = 4,
    Dropped = 5,  // taken out of its batch; never delivered
};

// One interpreted event of a batch.
struct Event {
    EventKind kind = EventKind::Created;
    int32_t isDirectory = 0;
    Path path;            // after sym-link mapping
    bool exists = false;  // the path existed when the batch was read
    Path toPath;          // destination of a rename or move
    bool hasToPath = false;
};

// Receives the batches of an observer. [main thread]
class Listener {
public:
    virtual void pathCreated(const Path& path, bool isDirectory) = 0;
    virtual void pathRemoved(const Path& path, bool isDirectory) = 0;
    virtual void pathModified(const Path& path, bool isDirectory) = 0;
    virtual void pathRenamed(const Path& from, const Path& to, bool isDirectory) = 0;
    virtual void pathMoved(const Path& from, const Path& to, bool isDirectory) = 0;
    // Called before the first event of a batch; the result is not used.
    virtual bool eventBatchBegin() = 0;
    // Called after the last event; `inconclusive` asks the listener to rescan
    // its folders, because the batch could not be fully interpreted.
    virtual void eventBatchEnd(bool inconclusive) = 0;

protected:
    // Listeners are not deleted through this interface; they remove
    // themselves from their observer before they go.
    ~Listener() = default;
};

// (target, link): the real folder behind a linked folder below the observed
// folders, and the link's own path.
using SymLinkMap = std::vector<std::pair<Path, Path>>;

class Observer {
public:
    virtual ~Observer() = default;
    // (Re)starts watching `paths`; true when watching.
    virtual bool observe(const std::vector<Path>& paths) = 0;
    virtual bool observe(const Path& path);
    // Stops watching (listeners are not told); always true.
    virtual bool stop() = 0;
    // Adds a listener unless it is already there.
    virtual void addListener(Listener* listener);
    // Removes a listener; nothing happens when it is not there.
    virtual void removeListener(Listener* listener);
    // Watches the folders of the last observe again: folders that disappeared
    // are dropped and linked folders are collected anew.
    virtual bool refresh() = 0;

protected:
    std::vector<Listener*> listeners;  // not owned, each at most once
};

class FSEventObserver : public Observer {
public:
    // `watchOwnChanges` false: changes this process noted through
    // platform::fswatch::noteOwnChange are not reported. `latency`: seconds over which
    // changes are gathered into one batch.
    static std::unique_ptr<FSEventObserver> create(bool watchOwnChanges, double latency);
    ~FSEventObserver() override;

    using Observer::observe;
    // False (and a log line) when nothing could be watched: no folder, the
    // linked folders could not be collected, or the stream could not start.
    bool observe(const std::vector<Path>& paths) override;
    bool stop() override;
    bool refresh() override;

    bool isWatching() const { return stream != nullptr; }
    const std::vector<Path>& getObservedDirs() const { return observedDirs; }
    const SymLinkMap& getSymLinkMap() const { return symLinkMap; }

private:
    FSEventObserver(bool watchOwnChanges, double latency);
    void fsEventsCallback(const std::vector<platform::fswatch::Record>& records);

    std::unique_ptr<platform::fswatch::EventStream> stream;
    double latency;
    bool watchOwnChanges;
    std::vector<Path> observedDirs;
    SymLinkMap symLinkMap;
    // False once destroyed: a listener may delete the observer mid-batch.
    std::shared_ptr<bool> alive;
};

namespace detail {

// The file-system questions the batch logic asks; tests answer from a table.
class PathProbe {
public:
    struct Status {
        bool exists = false;
        bool isDirectory = false;
    };
    virtual ~PathProbe() = default;
    // Status following links; a status error counts as not existing.
    virtual Status status(const Path& path) = 0;
    // A file's size, or nothing with `error` set to the reason.
    virtual std::optional<uint64_t> fileSize(const Path& path, std::string& error) = 0;
};

// The probe that asks the file system.
PathProbe& fileSystemProbe();

// What a batch of records comes to.
struct Batch {
    std::vector<Event> events;
    bool inconclusive = false;
    bool deliver = false;               // false: no listener call at all
    std::vector<std::string> messages;  // log lines, in order
};

// The paths, in order, that exist and are folders.
std::vector<Path> filterForDirs(const std::vector<Path>& paths);

// The folders to watch for `paths`: the paths themselves, with every linked
// folder below them (and a path that is itself a link) given by its real
// folder, which `symLinkMap` then maps back to the link. Empty when the
// folders could not be walked.
std::vector<Path> getSymLinkPathsAndUpdateMapping(const std::vector<Path>& paths, SymLinkMap& symLinkMap);

// A path below a linked folder's real folder, given under the link instead.
// Only whole path elements match ("/x/foo" is not a prefix of "/x/foobar").
Path mapSymLinkPath(const Path& eventPath, const SymLinkMap& symLinkMap);

// The names of the flag bits of `flags`, joined by ", "; bits without a name
// add an error line to `messages`.
std::string flagsToString(uint32_t flags, std::vector<std::string>* messages = nullptr);

std::string describeEvent(const Event& event);

// Pairs the two halves of renames into renames (same folder) or moves (same
// name, other folder); false when they cannot be matched one to one.
bool pairRenames(std::vector<Event>& events, int existing, int gone);

// Drops the modified events of paths created in the same batch.
void dropModifiedOfCreated(std::vector<Event>& events);

// The batch logic: turns one batch of records into events.
Batch interpretRecords(const std::vector<platform::fswatch::Record>& records, const SymLinkMap& symLinkMap, PathProbe& probe);

// Tells `listeners` about a batch: every listener gets eventBatchBegin, then
// each event in turn, then eventBatchEnd. A listener is called only while
// `stillRegistered` says so (listeners may leave during a batch). A listener
// that throws is logged and the others are still served.
void deliverBatch(const Batch& batch, const std::vector<Listener*>& listeners,
                  const std::function<bool(Listener*)>& stillRegistered);

}  // namespace detail
}  // namespace OX_FilesystemObserver
