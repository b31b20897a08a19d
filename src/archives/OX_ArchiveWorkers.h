#pragma once
// The unpack and pack workers: archives into folders, folders (or other
// archives) into new archives, each run on a thread of its own that reports
// through a shared progress object and asks its one question (the
// destination exists: replace or skip?) through the main thread.
//
// Every worker ends the same way, however it ends (return, exception,
// cancellation): the progress is marked done and the context reaches state 3;
// the thread body catches and logs whatever an exception carries. Workers
// check the context's cancel mark between entries.
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "OrvexFrame/files/OX_FileArchive.h"
#include "archives/OX_ArchiveContexts.h"
#include "archives/OX_DisplayInfo.h"

namespace OX_FileArchive {

using ProgressPtr = std::shared_ptr<OX_DisplayInfo::Progress>;
using PackContextPtr = std::shared_ptr<PackThreadContext>;
using PathPairs = std::vector<std::pair<std::string, std::string>>;

// Marks the progress done and the context finished when it goes out of
// scope, once, after the context's workerEnding: the worker's own finisher
// and the thread body's both hold one.
// Holds its own shares of both.
class Finisher {
public:
    Finisher(ProgressPtr progress, std::shared_ptr<ThreadContext> context)
        : progress_(std::move(progress)), context_(std::move(context)) {}
    ~Finisher() {
        if (context_->getState() == ThreadContext::Finished) return;
        context_->workerEnding();
        if (progress_) progress_->markDone();
        context_->setState(ThreadContext::Finished);
    }
    Finisher(const Finisher&) = delete;
    Finisher& operator=(const Finisher&) = delete;

private:
    ProgressPtr progress_;
    std::shared_ptr<ThreadContext> context_;
};

// [main thread] Starts a thread that unpacks each archive into a folder: into
// `destination` when given, else beside the archive; the folder's name is the
// archive's name without its last two extensions ("Pads.zka-soundset" into
// "Pads", "Vol.2.zip" into "Vol"). Throws std::system_error when no thread can
// be made. The caller stores the thread in the context.
std::thread unpack(std::vector<std::string> archives, std::optional<std::string> destination, Verbose verbose,
                   ProgressPtr progress, PackContextPtr context);
void unpackThreadMain(const std::vector<std::string>& archives, const std::optional<std::string>& destination,
                      Verbose verbose, ProgressPtr progress, PackContextPtr context);
// The unpack worker, on the calling thread: (archive, destination folder) pairs.
void __unpack(const PathPairs& pairs, Verbose verbose, ProgressPtr progress, PackContextPtr context);

// [main thread] Starts a thread that packs each source (a folder or an
// archive) into a new archive of `type` (a zip kind), in `destination` when
// given, else beside the source. The verification worker runs packThreadMain
// itself after it has checked the sources.
std::thread startPack(Type type, std::vector<std::string> sources, std::optional<std::string> destination,
                      Verbose verbose, ProgressPtr progress, PackContextPtr context);
void packThreadMain(Type type, const std::vector<std::string>& sources, const std::optional<std::string>& destination,
                    Verbose verbose, ProgressPtr progress, PackContextPtr context);
// The pack worker, on the calling thread: (source, destination folder) pairs.
void __pack(Type type, const PathPairs& pairs, Verbose verbose, ProgressPtr progress, PackContextPtr context);

// Unpacks one archive on the calling thread, without progress or questions,
// leaving out "__MACOSX" and hidden entries. An existing destination is moved
// to the trash with `replace`, else refused. False at the first failure.
bool unpackSynced(const std::string& archive, const std::string& destination, bool replace);

// Creates the folder with its parents when missing; true when it is a folder.
bool ensureDirectory(const std::string& path);

// True when an element of the path starts with '.'.
bool isHiddenEntry(const std::string& entryPath);

// Files the pack worker hands to the writer before it flushes the archive.
constexpr size_t kPackFlushEvery = 100;

}  // namespace OX_FileArchive
