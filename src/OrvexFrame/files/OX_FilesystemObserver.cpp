/*
 * Watches folders through one change stream and reports each batch of its records to the listeners
 * as events. observe collects the linked folders into symLinkMap and starts the stream over the
 * given folders and the links' real folders. Each batch arrives in fsEventsCallback;
 * interpretRecords maps its paths back through that same map, gives each usable record a kind and
 * has related events paired or dropped, and deliverBatch then makes the calls. The map belongs to
 * the running stream, so observe renews both. The shared alive flag tells a running callback that
 * the observer is gone.
 */
#include "OrvexFrame/files/OX_FilesystemObserver.h"
#include "OrvexFrame/files/OX_FilesystemSupport.h"

#include "OrvexFrame/std/OX_STD.h"
#include "platform/runloop/RunLoop.h"
#include "platform/fswatch/EventStream.h"

#include <boost/filesystem/operations.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <exception>

namespace OX_FilesystemObserver {

namespace fs = boost::filesystem;
using namespace platform::fswatch;

namespace {

// The text goes in as an argument, not as the format, so a percent sign in a path is printed as it
// stands.
void logLine(const std::string& text) { OX_STD::print("%s", text.c_str()); }

struct FlagName {
    uint32_t bit;
    const char* name;
};

// In the order the names are logged.
constexpr FlagName kFlagNames[] = {
    {kFlagMustScanSubDirs, "MustScanSubDirs"},
    {kFlagUserDropped, "UserDropped"},
    {kFlagKernelDropped, "KernelDropped"},
    {kFlagEventIdsWrapped, "EventIdsWrapped"},
    {kFlagHistoryDone, "HistoryDone"},
    {kFlagRootChanged, "RootChanged"},
    {kFlagMount, "Mount"},
    {kFlagUnmount, "Unmount"},
    {kFlagItemCreated, "ItemCreated"},
    {kFlagItemRemoved, "ItemRemoved"},
    {kFlagItemInodeMetaMod, "ItemInodeMetaMod"},
    {kFlagItemRenamed, "ItemRenamed"},
    {kFlagItemModified, "ItemModified"},
    {kFlagItemFinderInfoMod, "ItemFinderInfoMod"},
    {kFlagItemChangeOwner, "ItemChangeOwner"},
    {kFlagItemXattrMod, "ItemXattrMod"},
    {kFlagItemIsFile, "ItemIsFile"},
    {kFlagItemIsDir, "ItemIsDir"},
    {kFlagItemIsSymlink, "ItemIsSymlink"},
    {kFlagItemIsOwnEvent, "ItemIsOwnEvent"},
    {kFlagItemIsHardLink, "ItemIsHardLink"},
    {kFlagItemIsLastHardLink, "ItemIsLastHardLink"},
    {kFlagItemCloned, "ItemCloned"},
};

// Strips every trailing slash but keeps a lone one: "/a//" gives "/a", and "/" stays "/".
std::string withoutTrailingSeparators(std::string text) {
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// Uses the error-code overloads, so a file that vanishes between its record and the question gives
// a plain answer instead of an exception.
class RealProbe final : public detail::PathProbe {
public:
    Status status(const Path& path) override {
        boost::system::error_code ec;
        const fs::file_status st = fs::status(path, ec);
        Status s;
        // fs::status follows links, so a link whose target is gone counts as not existing.
        s.exists = st.type() != fs::status_error && st.type() != fs::file_not_found;
        s.isDirectory = s.exists && fs::is_directory(st);
        return s;
    }
    std::optional<uint64_t> fileSize(const Path& path, std::string& error) override {
        boost::system::error_code ec;
        const uintmax_t size = fs::file_size(path, ec);
        // On failure file_size returns the largest uintmax_t value, so ec must be checked before
        // the size is used.
        if (ec) {
            error = ec.message();
            return std::nullopt;
        }
        return static_cast<uint64_t>(size);
    }
};

struct LinkedFolder {
    Path path;
    Path canonicalPath;
};

// The linked folders below `roots`, each real folder entered once (the link
// met first is kept). A missing root is simply not walked; any other folder
// that cannot be read fails the walk.
std::vector<LinkedFolder> collectLinkedFolders(const std::vector<Path>& roots, boost::system::error_code& ec) {
    std::vector<Path> present;
    for (const Path& root : roots) {
        const fs::file_status st = fs::status(root, ec);
        if (ec && st.type() == fs::file_not_found) {
            // A missing root also sets ec; left set, it would look to the caller like a failed
            // walk.
            ec.clear();
            continue;
        }
        if (ec) return {};
        present.push_back(root);
    }
    std::vector<LinkedFolder> linked;
    for (OX_FilesystemSupport::DirEntry& e : OX_FilesystemSupport::walkDirectories(
             present, ec, [](const OX_FilesystemSupport::DirEntry& d) { return d.isSymlink && !d.isRepeat; }))
        linked.push_back({std::move(e.path), std::move(e.canonicalPath)});
    return linked;
}

}  // namespace

// ---- Observer ----

bool Observer::observe(const Path& path) { return observe(std::vector<Path>{path}); }

void Observer::addListener(Listener* listener) {
    // Null is kept out here because deliverBatch calls through the pointers without checking them.
    if (!listener) return;
    if (std::find(listeners.begin(), listeners.end(), listener) == listeners.end()) listeners.push_back(listener);
}

void Observer::removeListener(Listener* listener) {
    auto it = std::find(listeners.begin(), listeners.end(), listener);
    // Erasing in the middle of a batch is allowed: deliverBatch iterates over its own copy and
    // asks this list again before each call.
    if (it != listeners.end()) listeners.erase(it);
}

// ---- FSEventObserver ----

FSEventObserver::FSEventObserver(bool watchOwn, double lat)
    : latency(lat), watchOwnChanges(watchOwn), alive(std::make_shared<bool>(true)) {}

std::unique_ptr<FSEventObserver> FSEventObserver::create(bool watchOwnChanges, double latency) {
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<FSEventObserver>(new FSEventObserver(watchOwnChanges, latency));
}

// Lowers the shared flag before stopping the stream, so a callback that is still running finds it
// false and no longer touches this object.
FSEventObserver::~FSEventObserver() {
    *alive = false;
    stop();
}

bool FSEventObserver::observe(const std::vector<Path>& paths) {
    // refresh starts from this list, so a path that is not a folder now stays out of later
    // refreshes, although it is still handed to the stream below.
    observedDirs = detail::filterForDirs(paths);
    // The old stream goes before symLinkMap is rebuilt, since its records are read with the old
    // map. If a later step fails, nothing is being watched.
    if (stream) stop();
    const std::vector<Path> watchList = detail::getSymLinkPathsAndUpdateMapping(paths, symLinkMap);
    if (watchList.empty()) return false;

    std::vector<std::string> texts;
    texts.reserve(watchList.size());
    for (const Path& p : watchList) texts.push_back(p.string());
    const uint32_t flags = kCreateFlagFileEvents | kCreateFlagNoDefer | (watchOwnChanges ? 0u : kCreateFlagIgnoreSelf);
    // Held weakly, so the stream's callback does not keep the flag alive; once the observer is
    // gone, lock() gives null and `this` is not touched.
    std::weak_ptr<bool> token = alive;
    auto s = EventStream::create(
        [this, token](const std::vector<Record>& records) {
            auto live = token.lock();
            if (live && *live) fsEventsCallback(records);
        },
        texts, latency, flags);
    if (s) {
        // Brings the callbacks onto the main thread, where the listener list and the map are used
        // without a lock.
        s->scheduleWithRunLoop(platform::runloop::RunLoop::main());
        if (s->start()) {
            // Stored only once started, so isWatching stays false after a failed start and the
            // local stream is released on return.
            stream = std::move(s);
            return true;
        }
    }
    // The empty list has already returned, so front() has an element. Three folders are logged as
    // the first one "and 2 other folders".
    logLine(fmt::format("ERROR: Could not observe '{}'{}", texts.front(),
                        texts.size() > 1 ? fmt::format(" and {} other folders", texts.size() - 1) : std::string()));
    return false;
}

bool FSEventObserver::stop() {
    if (stream) {
        stream->invalidate();
        stream.reset();
    }
    return true;
}

bool FSEventObserver::refresh() {
    // The folders that still exist, so vanished ones are dropped from the walk.
    const std::vector<Path> dirs = detail::filterForDirs(observedDirs);
    // Passes a separate list, because observe overwrites observedDirs while its argument is still
    // in use.
    return observe(dirs);
}

void FSEventObserver::fsEventsCallback(const std::vector<Record>& records) {
    if (records.empty()) return;
    // A copy of the flag that outlives the observer: a listener may delete it during delivery, and
    // the flag is read again after that.
    const std::shared_ptr<bool> token = alive;
    const detail::Batch batch = detail::interpretRecords(records, symLinkMap, detail::fileSystemProbe());
    // Logged before the deliver check, so problems found in a batch without events still reach the
    // log.
    for (const std::string& line : batch.messages) logLine(line);
    if (!batch.deliver) return;
    detail::deliverBatch(batch, listeners, [this, token](Listener* l) {
        // The flag must be tested first: once the observer is deleted, `listeners` no longer
        // exists.
        return *token && std::find(listeners.begin(), listeners.end(), l) != listeners.end();
    });
}

// ---- batch logic ----

namespace detail {

PathProbe& fileSystemProbe() {
    static RealProbe probe;
    return probe;
}

std::vector<Path> filterForDirs(const std::vector<Path>& paths) {
    std::vector<Path> dirs;
    for (const Path& p : paths) {
        try {
            // The throwing overload treats a missing path as an ordinary result and throws only on
            // other errors, so vanished folders are left out silently and unreadable ones are
            // logged.
            const fs::file_status st = fs::status(p);
            if (fs::exists(st) && fs::is_directory(st)) dirs.push_back(p);
        } catch (const std::exception& e) {
            logLine(fmt::format("error during filterForDirs for path '{}': {}", p.string(), e.what()));
        }
    }
    return dirs;
}

std::vector<Path> getSymLinkPathsAndUpdateMapping(const std::vector<Path>& paths, SymLinkMap& symLinkMap) {
    // Cleared first, so a failed walk leaves no pairs from the previous folders behind.
    symLinkMap.clear();
    boost::system::error_code ec;
    const std::vector<LinkedFolder> linked = collectLinkedFolders(paths, ec);
    if (ec) {
        logLine(fmt::format("Error collecting sym links: {}", ec.message()));
        return {};
    }
    std::vector<Path> watchList;
    for (const Path& p : paths) {
        // A given path that is itself a link is left out here; the loop below adds its real folder
        // instead.
        const bool isLink =
            std::any_of(linked.begin(), linked.end(), [&p](const LinkedFolder& l) { return l.path == p; });
        if (!isLink) watchList.push_back(p);
    }
    // With "/w" given and "/w/link" leading to "/data/real", the watch list becomes "/w",
    // "/data/real" and the map holds ("/data/real", "/w/link").
    for (const LinkedFolder& l : linked) {
        watchList.push_back(l.canonicalPath);
        symLinkMap.emplace_back(l.canonicalPath, l.path);
    }
    return watchList;
}

// The first matching pair wins. With target "/data/real" and link "/w/link", "/data/real/a/b.txt"
// leaves the rest "/a/b.txt" and becomes "/w/link/a/b.txt", while "/data/realm" is returned
// unchanged.
Path mapSymLinkPath(const Path& eventPath, const SymLinkMap& symLinkMap) {
    const std::string event = eventPath.string();
    for (const auto& [target, link] : symLinkMap) {
        const std::string t = withoutTrailingSeparators(target.string());
        // An empty target would be a prefix of every path, so it is passed over.
        if (t.empty() || event.compare(0, t.size(), t) != 0) continue;
        // Whole elements only: the prefix must end where an element ends.
        if (event.size() > t.size() && t.back() != '/' && event[t.size()] != '/') continue;
        const std::string rest = event.substr(t.size());
        if (rest.empty()) return link;
        const std::string l = withoutTrailingSeparators(link.string());
        // When the link is "/", the rest already starts with the slash; joining both would give
        // "//".
        if (rest.front() == '/') return Path(l == "/" ? rest : l + rest);
        // Reached only when the target is "/", whose slash was cut off with the prefix: "/etc"
        // leaves "etc", so a separator has to be put back.
        return Path(l == "/" ? l + rest : l + "/" + rest);
    }
    return eventPath;
}

std::string flagsToString(uint32_t flags, std::vector<std::string>* messages) {
    std::string text;
    uint32_t known = 0;
    for (const FlagName& f : kFlagNames) {
        // Collected before the test below, so that `known` ends up holding every named bit and not
        // just those set in `flags`.
        known |= f.bit;
        if (!(flags & f.bit)) continue;
        if (!text.empty()) text += ", ";
        text += f.name;
    }
    const uint32_t unmapped = flags & ~known;
    if (unmapped && messages)
        messages->push_back(fmt::format("ERROR: flags {:#b} contain unmapped flags {:#x}", flags, unmapped));
    return text;
}

// Also names the event in the error line when a listener throws. A dropped event gives an empty
// text.
std::string describeEvent(const Event& event) {
    const char* kind = event.isDirectory ? "dir" : "file";
    const std::string path = event.path.string();
    switch (event.kind) {
        case EventKind::Created: return fmt::format("{} '{}' created.", kind, path);
        case EventKind::Removed: return fmt::format("{} '{}' removed.", kind, path);
        case EventKind::Modified: return fmt::format("{} '{}' modified.", kind, path);
        case EventKind::Renamed: return fmt::format("{} '{}' renamed to '{}'.", kind, path, event.toPath.string());
        case EventKind::Moved: return fmt::format("{} '{}' moved to '{}'.", kind, path, event.toPath.string());
        case EventKind::Dropped: break;
    }
    return std::string();
}

// `existing` and `gone` must be the numbers of Renamed events whose path does and does not exist:
// a rename leaves one record for the new name and one for the old. On success no event is left as
// Renamed without a destination. On false, pairs matched before the failure keep their changes.
bool pairRenames(std::vector<Event>& events, int existing, int gone) {
    if (existing == 0 && gone == 0) return true;
    auto isRenamed = [](const Event& e) { return e.kind == EventKind::Renamed; };
    if (gone == 0) {
        // Only new names: items moved in from outside the watched folders.
        for (Event& e : events)
            if (isRenamed(e)) e.kind = EventKind::Created;
        return true;
    }
    if (existing == 0) {
        // Only old names: items moved out.
        for (Event& e : events)
            if (isRenamed(e)) e.kind = EventKind::Removed;
        return true;
    }
    // "/w/a.txt" gone and "/w/b.txt" present become one rename from a.txt to b.txt. If the parents
    // differ, the pair goes on to the move search below, which needs equal file names.
    if (existing == 1 && gone == 1) {
        auto oldName = std::find_if(events.begin(), events.end(), [&](const Event& e) { return isRenamed(e) && !e.exists; });
        auto newName = std::find_if(events.begin(), events.end(), [&](const Event& e) { return isRenamed(e) && e.exists; });
        if (oldName != events.end() && newName != events.end() &&
            oldName->path.parent_path() == newName->path.parent_path()) {
            oldName->toPath = newName->path;
            oldName->hasToPath = true;
            // The old name's event now carries both paths; delivering this one too would report
            // the rename twice.
            newName->kind = EventKind::Dropped;
            return true;
        }
    } else if (existing != gone) {
        // Two old names and one new name, say, leave one without a partner.
        return false;
    }
    // Moves: each old name pairs with the one new name of the same file name.
    for (Event& from : events) {
        if (!isRenamed(from) || from.exists) continue;
        Event* to = nullptr;
        for (Event& candidate : events) {
            if (!isRenamed(candidate) || !candidate.exists) continue;
            if (candidate.path.filename() != from.path.filename()) continue;
            // "/a/x" gone with both "/b/x" and "/c/x" present does not tell where x went.
            if (to) return false;  // ambiguous
            to = &candidate;
        }
        if (!to) return false;
        from.kind = EventKind::Moved;
        from.toPath = to->path;
        from.hasToPath = true;
        // Takes the new name out of the search, so no later old name can claim it. As both counts
        // are equal, pairing every old name also uses up every new one.
        to->kind = EventKind::Dropped;
    }
    return true;
}

void dropModifiedOfCreated(std::vector<Event>& events) {
    // An install's batch holds hundreds of created and modified files: the
    // created paths are sorted once and each modified one looked up, rather
    // than every event compared with every other (a host callback of tens of
    // milliseconds). The paths' own ordering matches their equality.
    std::vector<const Path*> created;
    for (const Event& c : events)
        if (c.kind == EventKind::Created) created.push_back(&c.path);
    const auto before = [](const Path* a, const Path* b) { return *a < *b; };
    std::sort(created.begin(), created.end(), before);
    for (Event& e : events) {
        if (e.kind != EventKind::Modified) continue;
        // The search must use the same ordering as the sort. The event is marked rather than
        // erased, and deliverBatch skips it.
        if (std::binary_search(created.begin(), created.end(), &e.path, before)) e.kind = EventKind::Dropped;
    }
}

// Each record gives at most one event. The counters decide whether there is anything to deliver
// and tell pairRenames which case it has, so a record that is passed over must not be counted.
Batch interpretRecords(const std::vector<Record>& records, const SymLinkMap& symLinkMap, PathProbe& probe) {
    Batch batch;
    int created = 0, removed = 0, modified = 0, renamedExisting = 0, renamedGone = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        const Record& record = records[i];
        const Path raw(record.path);
        // The Finder writes these files itself. Skipping them first means a batch of nothing else
        // makes no event and no log line.
        if (raw.filename() == ".DS_Store") continue;
        uint32_t f = record.flags;
        const Path p = mapSymLinkPath(raw, symLinkMap);
        // Called for every record, even though the text is used only for unprocessed ones, because
        // it also reports unknown flag bits.
        const std::string flagText = flagsToString(f, &batch.messages);

        bool isDirectory;
        if (f & kFlagItemIsFile) {
            isDirectory = false;
        } else if (f & kFlagItemIsDir) {
            isDirectory = true;
        } else {
            // Without a type flag the disk is asked. The trailing slash has to go, because
            // "/w/link/" would not compare equal to the link path "/w/link" in the map.
            std::string q = p.string();
            if (q.size() > 1 && q.back() == '/') q.pop_back();
            const PathProbe::Status st = probe.status(Path(q));
            if (st.exists) {
                isDirectory = st.isDirectory;
            } else {
                // A removed link to a folder.
                isDirectory = std::any_of(symLinkMap.begin(), symLinkMap.end(),
                                          [&q](const auto& entry) { return entry.second == Path(q); });
            }
        }

        const uint32_t createdAndRemoved = kFlagItemCreated | kFlagItemRemoved;
        if ((f & kFlagItemIsSymlink) && (f & createdAndRemoved) == createdAndRemoved) {
            // The flags do not say which change came last, so the disk decides: if the path exists
            // the link counts as created, otherwise as removed.
            if (!probe.status(raw).exists)
                f &= ~kFlagItemCreated;
            else
                f &= ~kFlagItemRemoved;
        }
        // Anything else carrying both flags is passed over without an event or a count.
        if ((f & createdAndRemoved) == createdAndRemoved) continue;

        Event event;
        event.isDirectory = isDirectory ? 1 : 0;
        event.path = p;
        // The first matching flag decides, in the order created, cloned, removed, modified,
        // renamed. A 12-byte file flagged created and modified therefore counts as created only.
        if (f & kFlagItemCreated) {
            if (!isDirectory) {
                std::string error;
                const std::optional<uint64_t> size = probe.fileSize(p, error);
                if (!size) {
                    batch.messages.push_back(fmt::format(
                        "possible problem observing '{}': error accessing file size - '{}'.", p.string(), error));
                    continue;
                }
                // A new file of 0 bytes gives no event; with 1 byte or more it is reported as
                // created.
                if (*size == 0) {
                    if (f & kFlagItemModified)
                        batch.messages.push_back(
                            fmt::format("possible problem observing '{}': file created and modified.", p.string()));
                    continue;
                }
            }
            event.kind = EventKind::Created;
            ++created;
        } else if (f & kFlagItemCloned) {
            event.kind = EventKind::Created;
            ++created;
        } else if (f & kFlagItemRemoved) {
            event.kind = EventKind::Removed;
            ++removed;
        } else if (f & kFlagItemModified) {
            event.kind = EventKind::Modified;
            ++modified;
        } else if (f & kFlagItemRenamed) {
            event.kind = EventKind::Renamed;
        } else if (f & (kFlagItemFinderInfoMod | kFlagItemXattrMod)) {
            // Changes to Finder info or extended attributes alone are passed over without making
            // the batch inconclusive.
            continue;
        } else {
            batch.messages.push_back(
                fmt::format("unprocessed fs event #{}:'{}' - {} ({:#x})", i, p.string(), flagText, record.id));
            // Notices that fit no kind end up here. The loop goes on, so the other records still
            // give events, and the listeners are asked to rescan at the end.
            batch.inconclusive = true;
            continue;
        }
        event.exists = probe.status(p).exists;
        // A renamed path that still exists is taken as the new name, one that does not as the old
        // name.
        if (event.kind == EventKind::Renamed) ++(event.exists ? renamedExisting : renamedGone);
        batch.events.push_back(std::move(event));
    }

    // Returns with `deliver` false, so the listeners hear nothing. An inconclusive batch goes on
    // even without events, since the request to rescan has to reach them.
    if (!batch.inconclusive && created + removed + modified + renamedExisting + renamedGone == 0) return batch;
    if (!pairRenames(batch.events, renamedExisting, renamedGone)) {
        batch.messages.push_back("ERROR: Can not process fs events. Non conclusive or unknown operation. Need rescan!");
        // The batch is still delivered; the flag reaches the listeners through eventBatchEnd.
        batch.inconclusive = true;
    }
    if (modified > 0 && created > 0) dropModifiedOfCreated(batch.events);
    batch.deliver = true;
    return batch;
}

void deliverBatch(const Batch& batch, const std::vector<Listener*>& listeners,
                  const std::function<bool(Listener*)>& stillRegistered) {
    // A throw that escaped here would end in the run loop and take the
    // process down: every call is guarded, and the other listeners go on.
    auto guarded = [](const Event* event, const char* what, auto&& call) {
        // Runs inside the catch blocks and names the event, or the batch step when there is none.
        auto report = [&](const char* reason) {
            logLine(fmt::format("ERROR: Caught exception while handling file event [{}]: {}",
                                event ? describeEvent(*event) : std::string(what), reason));
        };
        try {
            call();
        } catch (const std::exception& e) {
            report(e.what());
        } catch (...) {
            report("unknown exception");
        }
    };
    // Listeners may add or remove themselves during a call, which would invalidate iterators into
    // the original list. One added during the batch gets no calls until the next.
    const std::vector<Listener*> snapshot = listeners;
    for (Listener* l : snapshot) {
        if (stillRegistered(l)) guarded(nullptr, "batch begin", [l] { l->eventBatchBegin(); });
    }
    for (const Event& e : batch.events) {
        if (e.kind == EventKind::Dropped) continue;
        const bool dir = e.isDirectory != 0;
        // An event goes to all listeners before the next one starts, and each is checked again
        // just before its call because an earlier call may have removed it.
        for (Listener* l : snapshot) {
            if (!stillRegistered(l)) continue;
            guarded(&e, "", [&] {
                switch (e.kind) {
                    case EventKind::Created: l->pathCreated(e.path, dir); break;
                    case EventKind::Removed: l->pathRemoved(e.path, dir); break;
                    case EventKind::Modified: l->pathModified(e.path, dir); break;
                    case EventKind::Renamed: l->pathRenamed(e.path, e.toPath, dir); break;
                    case EventKind::Moved: l->pathMoved(e.path, e.toPath, dir); break;
                    case EventKind::Dropped: break;
                }
            });
        }
    }
    for (Listener* l : snapshot) {
        // Sent even if the listener threw earlier in the batch, so its begin call still gets a
        // matching end while it stays registered.
        if (stillRegistered(l)) guarded(nullptr, "batch end", [&] { l->eventBatchEnd(batch.inconclusive); });
    }
}

}  // namespace detail
}  // namespace OX_FilesystemObserver
