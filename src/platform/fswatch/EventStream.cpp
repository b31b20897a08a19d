/*
 * Reads inotify events and turns them into coalesced change records. Starting a stream opens the
 * descriptor, walks the root folders to place watches and adds a read source to the run loop. From
 * then on each wake-up drains the descriptor, passes the events one by one to the handler, which
 * updates the watch table and the batch, and then delivers the batch or sets a timer for it.
 * Watches, half-seen renames and files still being written are keyed by path or cookie and must be
 * kept in step when folders move or vanish. A run loop has to be set before the start.
 */
#include "platform/fswatch/EventStream.h"

#include "OrvexFrame/std/OX_STD.h"
#include "platform/runloop/RunLoop.h"
#include "platform/fswatch/OwnChanges.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

namespace platform::fswatch {
namespace {

// Shared by the streams of this process, so ids grow across all of them.
std::atomic<uint64_t> gLastEventId{0};

// IN_MODIFY is left out: however many writes a file gets, only the close after them is seen.
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                                IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// A rename whose other half may still be read: the old path keeps waiting
// until the batch is delivered.
constexpr double kRenamePairWait = 0.005;

// The text goes in as an argument, not as the format, because paths may contain percent signs.
void log(const std::string& text) { OX_STD::print("%s", text.c_str()); }

// Brings roots to one form for the prefix tests below: "/data//" becomes "/data", while "/" stays
// as it is.
std::string trimTrailingSlashes(std::string p) {
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    return p;
}

std::string join(const std::string& dir, const std::string& name) {
    if (name.empty()) return dir;
    if (!dir.empty() && dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// The character after the prefix decides: with folder "/a/b", "/a/b/c" matches, but "/a/bc" does
// not, since its next character is 'c'.
bool isAtOrBelow(const std::string& path, const std::string& folder) {
    if (path.size() < folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
    return path.size() == folder.size() || folder.back() == '/' || path[folder.size()] == '/';
}

// Needs a path at or below `from`: "/a/x/y" moved from "/a/x" to "/a/z" gives "/a/z/y".
std::string rebase(const std::string& path, const std::string& from, const std::string& to) {
    return to + path.substr(from.size());
}

}  // namespace

// Has to be owned by a shared_ptr, since the source and timer callbacks hold weak references to it
// and a delivery takes a strong one.
class EventStream::Impl : public std::enable_shared_from_this<Impl> {
public:
    Impl(Callback cb, std::vector<std::string> roots, double latency, uint32_t flags)
        : callback_(std::move(cb)), roots_(std::move(roots)), latency_(latency), flags_(flags) {
        for (auto& r : roots_) r = trimTrailingSlashes(r);
    }
    ~Impl() { stop(); }

    bool start();
    void stop();
    bool running() const { return fd_ >= 0; }

    std::shared_ptr<platform::runloop::RunLoop> loop_;
    const Callback callback_;
    std::vector<std::string> roots_;
    const double latency_;
    const uint32_t flags_;

    struct Watch {
        std::string path;
        bool root = false;
    };
    // Kernel events carry only a watch descriptor and a name, so this table supplies the folder's
    // path. One folder has one descriptor, even when it is reached by two paths.
    std::unordered_map<int, Watch> watches_;

private:
    struct MoveFrom {
        std::string path;
        bool isDir = false;
        // The file was renamed while still being written, so its old name was never reported.
        bool unclosed = false;
    };

    void readEvents();
    void handle(int wd, uint32_t mask, uint32_t cookie, const std::string& name);
    bool watchTree(const std::string& top, bool isRoot, bool reportContents, bool rescan);
    void unwatchTree(const std::string& folder);
    void rebaseTree(const std::string& from, const std::string& to);
    void addRecord(const std::string& path, uint32_t flags);
    void scheduleDelivery();
    void deliver();

    // Negative while the stream is stopped; running() relies on it.
    int fd_ = -1;
    std::shared_ptr<platform::runloop::FileDescriptorSource> source_;
    std::shared_ptr<platform::runloop::RunLoopTimer> flushTimer_;
    std::vector<char> buffer_;
    bool limitLogged_ = false;

    // Files created but not yet closed after writing.
    std::unordered_set<std::string> unclosed_;
    // Old halves of renames by cookie, kept until the batch goes out.
    std::unordered_map<uint32_t, MoveFrom> movesFrom_;

    std::vector<Record> batch_;
    // Position in batch_ of each path's record. The two must be emptied together, or a position
    // would point at the wrong record.
    std::unordered_map<std::string, size_t> batchIndex_;
    // So far in the past that the first change of a no-defer stream is due at once.
    double lastDelivery_ = -1e300;
};

bool EventStream::Impl::start() {
    if (running()) return true;
    if (!loop_) {
        log("ERROR: folder-change stream started without a run loop");
        return false;
    }
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) {
        log(fmt::format("ERROR: could not start watching folders: {}", std::strerror(errno)));
        return false;
    }
    // One usable root is enough to start. With none, the descriptor is closed again so that
    // running() stays false.
    int watched = 0;
    for (const auto& root : roots_) {
        if (watchTree(root, true, false, false)) ++watched;
    }
    if (watched == 0) {
        close(fd_);
        fd_ = -1;
        watches_.clear();
        return false;
    }
    buffer_.resize(64 * 1024);
    // The stream owns the source, and a strong reference in its callback would keep both alive
    // forever.
    std::weak_ptr<Impl> weak = weak_from_this();
    source_ = platform::runloop::FileDescriptorSource::create(fd_, platform::runloop::FileDescriptorSource::kRead,
                                               [weak](platform::runloop::FileDescriptorSource&, short) {
                                                   if (auto self = weak.lock()) self->readEvents();
                                               });
    loop_->addSource(source_);
    return true;
}

// The source is invalidated before the descriptor is closed, because the system may hand the same
// number to another file. A second call finds nothing left to do. The run loop is kept, so the
// stream can be started again.
void EventStream::Impl::stop() {
    if (source_) {
        source_->invalidate();
        source_.reset();
    }
    if (flushTimer_) {
        flushTimer_->invalidate();
        flushTimer_.reset();
    }
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    watches_.clear();
    unclosed_.clear();
    movesFrom_.clear();
    batch_.clear();
    batchIndex_.clear();
}

// Walks the tree with a stack of pending folders and returns whether the top one is watched.
// `reportContents` gives records for items found inside, and `rescan` lists folders again even if
// they are already watched.
bool EventStream::Impl::watchTree(const std::string& top, bool isRoot, bool reportContents, bool rescan) {
    bool topWatched = false;
    std::vector<std::string> pending{top};
    std::unordered_set<int> seen;
    bool first = true;
    while (!pending.empty()) {
        const std::string dir = std::move(pending.back());
        pending.pop_back();
        // A watched folder given by a link is followed; links below it are not.
        const uint32_t mask = kWatchMask | (first && isRoot ? 0u : uint32_t(IN_DONT_FOLLOW));
        const bool isTop = first;
        first = false;
        const int wd = inotify_add_watch(fd_, dir.c_str(), mask);
        if (wd < 0) {
            // Saved first, because logging may change errno.
            const int err = errno;
            if (err == ENOSPC) {
                if (!limitLogged_) log(fmt::format("ERROR: folder watch limit reached, '{}' and others are not watched", dir));
                limitLogged_ = true;
            } else if (err != ENOENT && err != ENOTDIR && !(isTop && !isRoot)) {
                // Folders that vanished during the walk stay quiet, and so does a failure on the
                // top folder when it is not a root.
                log(fmt::format("ERROR: cannot watch folder '{}': {}", dir, std::strerror(err)));
            }
            continue;
        }
        // Needed above all in a rescan, where the check for known folders further down does not
        // end the walk.
        if (!seen.insert(wd).second) continue;  // the same folder reached twice
        auto existing = watches_.find(wd);
        const bool isNew = existing == watches_.end();
        if (isNew) {
            watches_[wd] = Watch{dir, isTop && isRoot};
        } else if (isTop && isRoot) {
            // With roots "/a" and "/a/b", the walk of "/a" has already watched "/a/b". The entry
            // is then only marked as a root, so that its own events are reported too.
            existing->second.root = true;
        }
        if (isTop) topWatched = true;
        // A folder already watched under another path was listed before.
        if (!isNew && !rescan) continue;

        // Listed only after the watch is in place: an item that appears meanwhile is in the
        // listing, or gives an event, or both. In the other order it could be missed.
        DIR* d = opendir(dir.c_str());
        if (!d) continue;
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            const std::string path = join(dir, name);
            struct stat st;
            if (lstat(path.c_str(), &st) != 0) continue;
            if (S_ISDIR(st.st_mode)) {
                if (reportContents) addRecord(path, kFlagItemCreated | kFlagItemIsDir);
                pending.push_back(path);
            } else if (reportContents) {
                // Items that appeared before the new folder was watched.
                if (S_ISLNK(st.st_mode)) {
                    addRecord(path, kFlagItemCreated | kFlagItemIsSymlink);
                } else if (S_ISREG(st.st_mode) && st.st_size == 0) {
                    unclosed_.insert(path);
                } else {
                    addRecord(path, kFlagItemCreated | kFlagItemIsFile);
                }
            }
        }
        closedir(d);
    }
    return topWatched;
}

// Removing a watch makes the kernel queue IN_IGNORED for it. That event, and others already queued
// for the descriptor, find no entry in handle() and are dropped.
void EventStream::Impl::unwatchTree(const std::string& folder) {
    for (auto it = watches_.begin(); it != watches_.end();) {
        if (isAtOrBelow(it->second.path, folder)) {
            inotify_rm_watch(fd_, it->first);
            it = watches_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = unclosed_.begin(); it != unclosed_.end();) {
        it = isAtOrBelow(*it, folder) ? unclosed_.erase(it) : std::next(it);
    }
}

// The kernel's watches follow the folders themselves through a rename, so only the stored paths
// need changing.
void EventStream::Impl::rebaseTree(const std::string& from, const std::string& to) {
    for (auto& [wd, w] : watches_) {
        if (isAtOrBelow(w.path, from)) w.path = rebase(w.path, from, to);
    }
    // Gathered apart and inserted after the loop, because an insertion may rehash the set and
    // invalidate the iterator.
    std::vector<std::string> moved;
    for (auto it = unclosed_.begin(); it != unclosed_.end();) {
        if (isAtOrBelow(*it, from)) {
            moved.push_back(rebase(*it, from, to));
            it = unclosed_.erase(it);
        } else {
            ++it;
        }
    }
    unclosed_.insert(moved.begin(), moved.end());
}

// A repeated path keeps its place in the batch but takes the newest id: changes to p, q, p with
// ids 5, 6, 7 give p with 7, then q with 6. Ids within a batch are therefore not always ascending.
// Ignored changes use up no id.
void EventStream::Impl::addRecord(const std::string& path, uint32_t flags) {
    if ((flags_ & kCreateFlagIgnoreSelf) && isOwnChange(path)) return;
    const uint64_t id = gLastEventId.fetch_add(1, std::memory_order_relaxed) + 1;
    auto it = batchIndex_.find(path);
    if (it != batchIndex_.end()) {
        Record& r = batch_[it->second];
        r.flags |= flags;
        r.id = id;
        return;
    }
    batchIndex_.emplace(path, batch_.size());
    batch_.push_back(Record{path, flags, id});
}

// Drains the non-blocking descriptor until EAGAIN. Delivery waits until after the loop, since the
// callback may stop the stream and close the descriptor.
void EventStream::Impl::readEvents() {
    for (;;) {
        const ssize_t n = read(fd_, buffer_.data(), buffer_.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN) log(fmt::format("ERROR: reading folder changes failed: {}", std::strerror(errno)));
            break;
        }
        if (n == 0) break;
        size_t off = 0;
        const size_t total = static_cast<size_t>(n);
        while (off + sizeof(inotify_event) <= total) {
            inotify_event ev;
            // Copied out, since the byte buffer promises no alignment for the struct at this
            // offset.
            std::memcpy(&ev, buffer_.data() + off, sizeof ev);
            const size_t nameOffset = off + sizeof(inotify_event);
            // Compared by subtraction, which cannot wrap: the loop condition ensures that
            // nameOffset is at most total.
            if (ev.len > total - nameOffset) {
                log("ERROR: truncated folder-change event skipped");
                break;
            }
            const char* namePtr = buffer_.data() + nameOffset;
            // The kernel pads names with NULs: "log" may come with a length of 16. The name ends
            // at the first NUL, but the offset moves on by the full length.
            const std::string name(namePtr, strnlen(namePtr, ev.len));
            off = nameOffset + ev.len;
            handle(ev.wd, ev.mask, ev.cookie, name);
        }
    }
    scheduleDelivery();
}

void EventStream::Impl::handle(int wd, uint32_t mask, uint32_t cookie, const std::string& name) {
    // Tested before the lookup, because an overflow event belongs to no watch.
    if (mask & IN_Q_OVERFLOW) {
        // Records were lost: say so for every watched folder and pick up the
        // folders that appeared meanwhile.
        for (const auto& root : roots_) {
            addRecord(root, kFlagMustScanSubDirs | kFlagKernelDropped);
            watchTree(root, true, false, true);
        }
        return;
    }
    auto found = watches_.find(wd);
    if (found == watches_.end()) return;
    // A copy, because unwatchTree() may erase this entry while still comparing against the path
    // passed to it.
    const Watch w = found->second;
    if (mask & IN_IGNORED) {
        watches_.erase(found);
        return;
    }
    const bool isDir = (mask & IN_ISDIR) != 0;

    if (name.empty()) {
        // The watched folder itself; below a watched folder its parent's
        // watch reports it.
        if (!w.root) return;
        if (mask & IN_DELETE_SELF) {
            addRecord(w.path, kFlagItemRemoved | kFlagItemIsDir);
        } else if (mask & IN_MOVE_SELF) {
            // Its records would carry the old path from now on.
            addRecord(w.path, kFlagItemRenamed | kFlagItemIsDir);
            unwatchTree(w.path);
        } else if (mask & IN_ATTRIB) {
            addRecord(w.path, kFlagItemInodeMetaMod | kFlagItemIsDir);
        } else if (mask & IN_UNMOUNT) {
            addRecord(w.path, kFlagUnmount | kFlagItemIsDir);
        }
        return;
    }

    const std::string path = join(w.path, name);
    struct stat st;
    if (mask & IN_CREATE) {
        const bool have = lstat(path.c_str(), &st) == 0;
        if (isDir) {
            addRecord(path, kFlagItemCreated | kFlagItemIsDir);
            // After "mkdir -p a/b/c" the kernel may report only "a", as "b" can exist before "a"
            // is watched. The walk therefore reports what it finds inside.
            watchTree(path, false, true, false);
        } else if (have && S_ISLNK(st.st_mode)) {
            addRecord(path, kFlagItemCreated | kFlagItemIsSymlink);
        } else if (have && S_ISREG(st.st_mode) && st.st_nlink > 1) {
            // A new name for an existing file: nothing will be written.
            addRecord(path, kFlagItemCreated | kFlagItemIsFile | kFlagItemIsHardLink);
        } else if (!have || S_ISREG(st.st_mode)) {
            // A file that is already gone is noted as well, so that its delete event cancels the
            // entry and neither is reported.
            unclosed_.insert(path);
        } else {
            // Pipes, sockets and devices are reported now rather than held back until a close.
            addRecord(path, kFlagItemCreated | kFlagItemIsFile);
        }
    }
    if (mask & IN_CLOSE_WRITE) {
        // The first close reports the file as created, with flags 0x10100. A second write and
        // close in the same batch adds 0x1000, giving 0x11100.
        if (unclosed_.erase(path))
            addRecord(path, kFlagItemCreated | kFlagItemIsFile);
        else
            addRecord(path, kFlagItemModified | kFlagItemIsFile);
    }
    if ((mask & IN_ATTRIB) && !unclosed_.count(path)) {
        addRecord(path, kFlagItemInodeMetaMod | (isDir ? kFlagItemIsDir : 0));
    }
    if (mask & IN_DELETE) {
        // A file removed before it was ever closed was never reported.
        if (isDir || !unclosed_.erase(path)) addRecord(path, kFlagItemRemoved | (isDir ? kFlagItemIsDir : 0));
    }
    if (mask & IN_MOVED_FROM) {
        // If "f.tmp" is renamed to "f" while still open, the old name gets no record, and "f" is
        // reported as created at its close.
        MoveFrom from{path, isDir, !isDir && unclosed_.erase(path) > 0};
        if (!from.unclosed) addRecord(path, kFlagItemRenamed | (isDir ? kFlagItemIsDir : 0));
        movesFrom_[cookie] = std::move(from);
    }
    if (mask & IN_MOVED_TO) {
        auto from = movesFrom_.find(cookie);
        if (from != movesFrom_.end() && from->second.unclosed) {
            unclosed_.insert(path);  // still being written: reported when closed
        } else {
            uint32_t type = kFlagItemIsDir;
            if (!isDir) {
                const bool link = lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
                type = link ? kFlagItemIsSymlink : kFlagItemIsFile;
            }
            addRecord(path, kFlagItemRenamed | type);
            if (isDir) {
                // With both halves known, the watches below are kept and only renamed. Otherwise
                // the folder came from outside, or its old half has already been delivered, and it
                // is watched afresh without reporting its contents.
                if (from != movesFrom_.end() && from->second.isDir)
                    rebaseTree(from->second.path, path);
                else
                    watchTree(path, false, false, false);
            }
        }
        // Whatever is still here at delivery counts as moved away, so a matched half must go.
        if (from != movesFrom_.end()) movesFrom_.erase(from);
    }
}

// With a latency of 2 and the last delivery at 100, a no-defer stream holds a change at 101 until
// 102 but delivers one at 110 at once. Without no-defer, a change at 101 sets the timer to 103,
// and later changes do not push it back, apart from the rename wait.
void EventStream::Impl::scheduleDelivery() {
    if (batch_.empty() || !running()) return;
    const double now = platform::runloop::absoluteTimeNow();
    double due;
    if (flags_ & kCreateFlagNoDefer)
        due = lastDelivery_ + latency_;
    else
        due = (flushTimer_ ? flushTimer_->nextFireDate() : now + latency_);
    if (!movesFrom_.empty()) due = std::max(due, now + kRenamePairWait);
    if (due <= now) {
        deliver();
        return;
    }
    if (flushTimer_ && flushTimer_->isValid()) {
        // A pending timer is only ever moved later, to give an open rename its wait.
        if (flushTimer_->nextFireDate() < due) flushTimer_->setNextFireDate(due);
        return;
    }
    std::weak_ptr<Impl> weak = weak_from_this();
    flushTimer_ = platform::runloop::RunLoopTimer::create(due, 0.0, [weak](platform::runloop::RunLoopTimer&) {
        if (auto self = weak.lock()) self->deliver();
    });
    loop_->addTimer(flushTimer_);
}

void EventStream::Impl::deliver() {
    if (flushTimer_) {
        flushTimer_->invalidate();
        flushTimer_.reset();
    }
    // Folders moved out of sight: their watches would report stale paths.
    for (const auto& [cookie, from] : movesFrom_) {
        if (from.isDir) unwatchTree(from.path);
    }
    movesFrom_.clear();
    if (batch_.empty() || !running()) return;
    std::vector<Record> records;
    // Swapped out before the callback runs, since a stop() inside it clears batch_.
    records.swap(batch_);
    batchIndex_.clear();
    lastDelivery_ = platform::runloop::absoluteTimeNow();
    // The callback may stop or destroy the stream.
    auto keepAlive = shared_from_this();
    Callback cb = callback_;
    if (cb) cb(records);
}

std::unique_ptr<EventStream> EventStream::create(Callback callback, std::vector<std::string> paths, double latency,
                                                 uint32_t createFlags) {
    if (paths.empty()) return nullptr;
    std::unique_ptr<EventStream> stream(new EventStream);
    // A negative latency counts as zero.
    stream->impl_ = std::make_shared<Impl>(std::move(callback), std::move(paths), std::max(latency, 0.0), createFlags);
    return stream;
}

EventStream::~EventStream() {
    // Stops at once, even when a delivery in progress still keeps the implementation alive.
    if (impl_) impl_->stop();
}

// start() adds the source to this loop, and later timers use it too, so it has to be set first.
void EventStream::scheduleWithRunLoop(std::shared_ptr<platform::runloop::RunLoop> loop) { impl_->loop_ = std::move(loop); }

bool EventStream::start() { return impl_->start(); }

void EventStream::stop() { impl_->stop(); }

// A later start() fails until a run loop is set again.
void EventStream::invalidate() {
    impl_->stop();
    impl_->loop_.reset();
}

bool EventStream::isRunning() const { return impl_->running(); }

// The roots as given, but without trailing slashes.
const std::vector<std::string>& EventStream::paths() const { return impl_->roots_; }

size_t EventStream::watchedFolderCount() const { return impl_->watches_.size(); }

uint64_t EventStream::currentEventId() { return gLastEventId.load(std::memory_order_relaxed); }

}  // namespace platform::fswatch
