/*
 * Hosts one CLAP plug-in inside a single process and records how it behaves. A library is loaded
 * first, then a host takes a plug-in through create, init, activate, start processing and process,
 * and destroy undoes those steps in reverse. The thread that constructs the host counts as its
 * main thread. It hands start, stop and process calls to one audio thread and blocks until each is
 * finished, while its own loop serves timers, descriptors, callbacks and restarts. Calls made by
 * the plug-in on the wrong thread are written down as violations but still carried out.
 */
#include "ClapHost.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace claphost {

namespace {

// The steady clock doesn't jump when the system time is changed, so timer due times and measured
// durations stay consistent with each other.
double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// Returns a running total for the calling thread, so only the difference between two calls on the
// same thread means anything. For "5000000 2000000 7" the second field gives 0.002 seconds. Where
// the kernel file can't be opened or parsed the result is 0, which makes callers treat the whole
// time as spent working.
double secondsWaitingForCpu() {
    // "<ns on a CPU> <ns runnable, waiting for one> <time slices>"
    const int fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0.0;
    char text[96];
    // One byte is held back so that the terminator written below fits even when the read fills the
    // buffer.
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0) return 0.0;
    text[n] = '\0';
    unsigned long long onCpu = 0, waiting = 0;
    if (std::sscanf(text, "%llu %llu", &onCpu, &waiting) != 2) return 0.0;
    return static_cast<double>(waiting) * 1e-9;
}

// Reads exactly 16 bytes and returns 32 upper-case digits, so a byte of 10 becomes "0A".
std::string hex16(const uint8_t* bytes) {
    char text[33];
    // Each call writes two digits and a terminator, and the next call overwrites that terminator.
    // The last one lands at index 32, which is why the buffer has 33 characters.
    for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02X", bytes[i]);
    return text;
}

// --- Library -------------------------------------------------------------------------------

Library::~Library() { unload(); }

// Any library already held is released first, even if the new one then fails to load. The members
// entry_ and path_ are set only after init has succeeded, so a failed load never leads unload to
// call deinit on an entry that wasn't initialised. The error pointer may be null.
bool Library::load(const std::string& path, std::string* error) {
    unload();
    // RTLD_NOW makes unresolved symbols fail here rather than in the middle of a later call.
    // RTLD_NODELETE keeps the code mapped after dlclose, so addresses inside the library stay
    // valid after unload.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle_) {
        if (error) *error = std::string("cannot load ") + path + ": " + dlerror();
        return false;
    }
    auto* entry = static_cast<const clap_plugin_entry_t*>(dlsym(handle_, "clap_entry"));
    if (!entry) {
        if (error) *error = path + " has no clap_entry";
        dlclose(handle_);
        handle_ = nullptr;
        return false;
    }
    if (!clap_version_is_compatible(entry->clap_version) || !entry->init || !entry->deinit || !entry->get_factory) {
        if (error) *error = path + " has an incompatible clap_entry";
        dlclose(handle_);
        handle_ = nullptr;
        return false;
    }
    if (!entry->init(path.c_str())) {
        if (error) *error = path + ": clap_entry.init failed";
        dlclose(handle_);
        handle_ = nullptr;
        return false;
    }
    entry_ = entry;
    path_ = path;
    return true;
}

// Takes an entry that is already in the process instead of opening a file. No handle is stored, so
// unload calls deinit but has nothing to close. Unlike load, it does no version check.
bool Library::attach(const clap_plugin_entry_t* entry, const std::string& path) {
    unload();
    if (!entry || !entry->init(path.c_str())) return false;
    entry_ = entry;
    path_ = path;
    return true;
}

// The deinit call comes before dlclose because its code belongs to the library being closed. Both
// pointers are cleared, so calling this twice, or after a failed load, does nothing more.
void Library::unload() {
    if (entry_) entry_->deinit();
    entry_ = nullptr;
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
}

// --- events ----------------------------------------------------------------------------------

EventList::EventList() {
    // The plain C callbacks find their list through ctx, which holds this object's address. The
    // interface is therefore only good while the list stays alive at that address.
    input_.ctx = this;
    input_.size = [](const clap_input_events_t* list) { return static_cast<const EventList*>(list->ctx)->size(); };
    input_.get = [](const clap_input_events_t* list, uint32_t index) {
        return static_cast<const EventList*>(list->ctx)->get(index);
    };
}

void EventList::clear() {
    storage_.clear();
    offsets_.clear();
}

// Copies the whole event, including what follows the header, so event.size must cover the full
// structure the header belongs to. Events are handed out in the order they were added, without
// sorting, so callers add them by ascending time as CLAP requires.
void EventList::add(const clap_event_header_t& event) {
    // Sizes are rounded up to whole 8-byte words so that every event starts aligned. An event of
    // 21 bytes takes (21 + 7) / 8 = 3 words, and the next one starts 24 bytes further on.
    const size_t words = (event.size + 7) / 8;
    // An offset is kept rather than a pointer because the resize below may move the storage. For
    // the same reason a pointer from get doesn't survive a later add.
    offsets_.push_back(static_cast<uint32_t>(storage_.size()));
    storage_.resize(storage_.size() + words);
    std::memcpy(storage_.data() + offsets_.back(), &event, event.size);
}

void EventList::addNote(uint16_t type, uint32_t time, int16_t channel, int16_t key, double velocity, int32_t noteId) {
    clap_event_note_t e{};
    e.header = {sizeof e, time, CLAP_CORE_EVENT_SPACE_ID, type, 0};
    e.note_id = noteId;
    e.port_index = 0;
    e.channel = channel;
    e.key = key;
    e.velocity = velocity;
    add(e.header);
}

void EventList::addMidi(uint32_t time, uint8_t status, uint8_t data1, uint8_t data2) {
    clap_event_midi_t e{};
    e.header = {sizeof e, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_MIDI, 0};
    e.port_index = 0;
    e.data[0] = status;
    e.data[1] = data1;
    e.data[2] = data2;
    add(e.header);
}

void EventList::addParamValue(uint32_t time, clap_id id, double value) {
    clap_event_param_value_t e{};
    e.header = {sizeof e, time, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
    e.param_id = id;
    // In CLAP, -1 is the wildcard for note, port, channel and key, so the value applies to the
    // parameter as a whole and not to a single voice.
    e.note_id = -1;
    e.port_index = -1;
    e.channel = -1;
    e.key = -1;
    e.value = value;
    add(e.header);
}

const clap_event_header_t* EventList::get(uint32_t index) const {
    if (index >= offsets_.size()) return nullptr;
    return reinterpret_cast<const clap_event_header_t*>(storage_.data() + offsets_[index]);
}

// All the space is allocated here, so that pushing an event from the audio thread never has to
// allocate.
OutputEvents::OutputEvents() : arena_(kBytes / 8), offsets_(kEvents) {
    output_.ctx = this;
    output_.try_push = &tryPush;
}

bool OutputEvents::tryPush(const clap_output_events_t* list, const clap_event_header_t* event) {
    auto* self = static_cast<OutputEvents*>(list->ctx);
    // A null event, or one too short to hold its own header, is turned down without being counted
    // in refused_, which counts only events that found no room.
    if (!event || event->size < sizeof(clap_event_header_t)) return false;
    const size_t words = (event->size + 7) / 8;
    // Both limits are tested before anything is written, so a refused event leaves the earlier
    // ones and the counters used_ and count_ as they were. A smaller event may still fit after a
    // larger one was refused.
    if (self->count_ >= kEvents || self->used_ + words > self->arena_.size()) {
        ++self->refused_;
        return false;
    }
    std::memcpy(self->arena_.data() + self->used_, event, event->size);
    self->offsets_[self->count_++] = static_cast<uint32_t>(self->used_);
    self->used_ += words;
    return true;
}

const clap_event_header_t* OutputEvents::get(uint32_t index) const {
    if (index >= count_) return nullptr;
    return reinterpret_cast<const clap_event_header_t*>(arena_.data() + offsets_[index]);
}

// --- host extensions ---------------------------------------------------------------------------

struct Host::Pool {
    std::mutex mutex;
    std::condition_variable wake, finished;
    const clap_plugin_t* plugin = nullptr;
    const clap_plugin_thread_pool_t* exec = nullptr;
    uint32_t tasks = 0;
    // The next task index to hand out. Threads claim work by incrementing it, so it runs past the
    // number of tasks once they are all taken.
    std::atomic<uint32_t> next{0};
    // Tasks completed in the current request, changed only while the mutex is held so that the
    // waiting audio thread can't miss the last one.
    uint32_t done = 0;
    // Goes up by one per request. A worker compares it with the value it saw last, which tells a
    // new request apart from a spurious wake-up.
    uint64_t generation = 0;
    bool quit = false;
    std::vector<std::thread> threads;

    // The flag is set under the mutex, so a worker can't check it, find it false and then go to
    // sleep after the notification has passed. The threads are joined before the members they use
    // are destroyed.
    ~Pool() {
        {
            std::lock_guard<std::mutex> lock(mutex);
            quit = true;
        }
        wake.notify_all();
        for (std::thread& t : threads) t.join();
    }
};

// The functions behind the C tables given to the plug-in. Each gets back to its host through
// host_data. Thread checks only record a violation and then let the call go on, so a test sees the
// mistake as well as its effects.
struct HostTables {
    static void log(const clap_host_t* h, clap_log_severity severity, const char* msg) {
        Host* host = static_cast<Host*>(h->host_data);
        // Logging is allowed from several threads at once, so the lines are guarded by the same
        // mutex as the violations. Echoing inside the lock also keeps the two orders the same.
        std::lock_guard<std::mutex> lock(host->recordMutex_);
        host->logLines_.push_back(std::to_string(severity) + " " + (msg ? msg : ""));
        if (host->options_.echoLog) std::fprintf(stderr, "[plug-in log %d] %s\n", severity, msg ? msg : "");
    }
    static bool isMain(const clap_host_t* h) { return static_cast<Host*>(h->host_data)->isMainThread(); }
    static bool isAudio(const clap_host_t* h) { return static_cast<Host*>(h->host_data)->isAudioThread(); }

    static void rescan(const clap_host_t* h, clap_param_rescan_flags flags) {
        Host* host = static_cast<Host*>(h->host_data);
        host->requireMain("clap_host_params.rescan");
        // The counters are independent: a call with both VALUES and TEXT raises two of them. INFO
        // or ALL falls under rescanOther, and is a violation too if the plug-in is active.
        if (flags & CLAP_PARAM_RESCAN_VALUES) ++host->rescanValues;
        if (flags & CLAP_PARAM_RESCAN_TEXT) ++host->rescanText;
        if (flags & ~(CLAP_PARAM_RESCAN_VALUES | CLAP_PARAM_RESCAN_TEXT)) ++host->rescanOther;
        if ((flags & (CLAP_PARAM_RESCAN_INFO | CLAP_PARAM_RESCAN_ALL)) && host->active_)
            host->violation("clap_host_params.rescan of infos while the plug-in is active");
    }
    static void clear(const clap_host_t* h, clap_id, clap_param_clear_flags) {
        static_cast<Host*>(h->host_data)->requireMain("clap_host_params.clear");
    }
    static void requestFlush(const clap_host_t* h) {
        Host* host = static_cast<Host*>(h->host_data);
        if (host->isAudioThread()) host->violation("clap_host_params.request_flush called on the audio thread");
        ++host->requestFlush;
    }
    static void markDirty(const clap_host_t* h) {
        Host* host = static_cast<Host*>(h->host_data);
        host->requireMain("clap_host_state.mark_dirty");
        ++host->markDirty;
    }
    static void latencyChanged(const clap_host_t* h) {
        Host* host = static_cast<Host*>(h->host_data);
        host->requireMain("clap_host_latency.changed");
        // The flag activating_ is true only while the plug-in's activate call runs, which is the
        // one time CLAP lets the latency change.
        if (!host->activating_) host->violation("clap_host_latency.changed called outside activate");
        ++host->latencyChanged;
    }
    static bool registerTimer(const clap_host_t* h, uint32_t periodMs, clap_id* id) {
        Host* host = static_cast<Host*>(h->host_data);
        host->requireMain("clap_host_timer_support.register_timer");
        if (host->inOnTimer_) ++host->timerChangesInOnTimer;
        if (!id) return false;
        *id = host->nextTimerId_++;
        // A period of 0 is raised to 1 ms, since a timer that is always due would keep the main
        // loop from ever waiting. The first tick comes one full period after registration.
        host->timers_.push_back({*id, std::max<uint32_t>(periodMs, 1), now() + std::max<uint32_t>(periodMs, 1) / 1000.0});
        return true;
    }
    static bool unregisterTimer(const clap_host_t* h, clap_id id) {
        Host* host = static_cast<Host*>(h->host_data);
        host->requireMain("clap_host_timer_support.unregister_timer");
        if (host->inOnTimer_) ++host->timerChangesInOnTimer;
        const size_t before = host->timers_.size();
        std::erase_if(host->timers_, [id](const Host::Timer& t) { return t.id == id; });
        if (before == host->timers_.size()) host->violation("clap_host_timer_support.unregister_timer of an unknown timer");
        return before != host->timers_.size();
    }
    static bool registerFd(const clap_host_t* h, int fd, clap_posix_fd_flags_t flags) {
        Host* host = static_cast<Host*>(h->host_data);
        host->requireMain("clap_host_posix_fd_support.register_fd");
        // A descriptor may be registered once only. Changing its flags goes through modifyFd, and
        // a second registration returns false and leaves the first in place.
        for (const Host::Fd& f : host->fds_)
            if (f.fd == fd) return false;
        host->fds_.push_back({fd, flags});
        return true;
    }
    static bool modifyFd(const clap_host_t* h, int fd, clap_posix_fd_flags_t flags) {
        Host* host = static_cast<Host*>(h->host_data);
        host->requireMain("clap_host_posix_fd_support.modify_fd");
        for (Host::Fd& f : host->fds_)
            if (f.fd == fd) {
                f.flags = flags;
                return true;
            }
        return false;
    }
    static bool unregisterFd(const clap_host_t* h, int fd) {
        Host* host = static_cast<Host*>(h->host_data);
        host->requireMain("clap_host_posix_fd_support.unregister_fd");
        const size_t before = host->fds_.size();
        std::erase_if(host->fds_, [fd](const Host::Fd& f) { return f.fd == fd; });
        return before != host->fds_.size();
    }
    // Runs the plug-in's tasks 0 to tasks - 1 and returns only when all of them are finished.
    // False means the plug-in lacks the thread pool extension, in which case no task has been run.
    static bool requestExec(const clap_host_t* h, uint32_t tasks) {
        Host* host = static_cast<Host*>(h->host_data);
        // Compares with the audio thread's own id rather than using isAudioThread, because that
        // also accepts pool workers, and a worker must not start a nested request.
        if (!host->processing_ || std::this_thread::get_id() != host->audioThreadId_)
            host->violation("clap_host_thread_pool.request_exec called outside the audio thread's process call");
        ++host->poolRequests;
        const auto* exec = host->extension<clap_plugin_thread_pool_t>(CLAP_EXT_THREAD_POOL);
        if (!exec || !exec->exec) return false;
        // Without worker threads the tasks run here one after another in index order, so the
        // plug-in gets the same result on a single thread.
        if (!host->pool_) {
            for (uint32_t i = 0; i < tasks; ++i) exec->exec(host->plugin_, i);
            return true;
        }
        Host::Pool& pool = *host->pool_;
        {
            // Everything that describes the request is set under one lock together with the new
            // generation, so a worker that notices the generation also sees its plug-in, task
            // count and reset counters.
            std::lock_guard<std::mutex> lock(pool.mutex);
            pool.plugin = host->plugin_;
            pool.exec = exec;
            pool.tasks = tasks;
            pool.next.store(0);
            pool.done = 0;
            ++pool.generation;
        }
        pool.wake.notify_all();
        // The audio thread takes tasks too.
        uint32_t mine = 0;
        // Each fetch_add returns a different index, so no task runs twice. With 5 tasks and two
        // workers the shares might be 2, 2 and 1.
        for (uint32_t i; (i = pool.next.fetch_add(1)) < tasks; ++mine) exec->exec(host->plugin_, i);
        std::unique_lock<std::mutex> lock(pool.mutex);
        pool.done += mine;
        // Counts finished tasks, not claimed ones: the indices may run out while a worker is still
        // busy with its last task. With 0 tasks the condition holds at once.
        pool.finished.wait(lock, [&pool] { return pool.done >= pool.tasks; });
        return true;
    }
    static void voiceInfoChanged(const clap_host_t* h) {
        Host* host = static_cast<Host*>(h->host_data);
        host->requireMain("clap_host_voice_info.changed");
        ++host->voiceInfoChanged;
    }
    static void requestRestart(const clap_host_t* h) {
        Host* host = static_cast<Host*>(h->host_data);
        ++host->requestRestart;
        // Only a flag is set, because this may come from another thread. The restart itself is
        // done by serve.
        host->restartPending_.store(true);
    }
    static void requestProcess(const clap_host_t*) {}
    static void requestCallback(const clap_host_t* h) {
        Host* host = static_cast<Host*>(h->host_data);
        ++host->requestCallback;
        // With answerCallbacks off the request is still counted, but on_main_thread is not called
        // for it.
        if (host->options_.answerCallbacks) host->callbackPending_.store(true);
    }

    static void resizeHintsChanged(const clap_host_t* h) {
        static_cast<Host*>(h->host_data)->requireMain("clap_host_gui.resize_hints_changed");
    }
    static bool requestResize(const clap_host_t* h, uint32_t width, uint32_t height) {
        Host* host = static_cast<Host*>(h->host_data);
        host->requireMain("clap_host_gui.request_resize");
        ++host->resizeRequests;
        host->requestedWidth = width;
        host->requestedHeight = height;
        return host->options_.acceptResize;
    }
    static bool requestShow(const clap_host_t* h) {
        static_cast<Host*>(h->host_data)->requireMain("clap_host_gui.request_show");
        return true;
    }
    static bool requestHide(const clap_host_t* h) {
        static_cast<Host*>(h->host_data)->requireMain("clap_host_gui.request_hide");
        return true;
    }
    static void guiClosed(const clap_host_t* h, bool) {
        Host* host = static_cast<Host*>(h->host_data);
        host->requireMain("clap_host_gui.closed");
        ++host->guiClosed;
    }

    static constexpr clap_host_log_t kLog{&log};
    static constexpr clap_host_thread_check_t kThreadCheck{&isMain, &isAudio};
    static constexpr clap_host_params_t kParams{&rescan, &clear, &requestFlush};
    static constexpr clap_host_state_t kState{&markDirty};
    static constexpr clap_host_latency_t kLatency{&latencyChanged};
    static constexpr clap_host_timer_support_t kTimers{&registerTimer, &unregisterTimer};
    static constexpr clap_host_posix_fd_support_t kFds{&registerFd, &modifyFd, &unregisterFd};
    static constexpr clap_host_thread_pool_t kPool{&requestExec};
    static constexpr clap_host_voice_info_t kVoiceInfo{&voiceInfoChanged};
    static constexpr clap_host_gui_t kGui{&resizeHintsChanged, &requestResize, &requestShow, &requestHide, &guiClosed};
};

// An extension is given out only if its bit is set in the offers option. Otherwise the plug-in
// gets null, just as from a host that doesn't know it, so its fallbacks can be tried out. The
// tables are static and outlive the host.
const void* Host::getExtension(const clap_host_t* h, const char* id) {
    Host* host = from(h);
    if (!id) return nullptr;
    const uint32_t o = host->options_.offers;
    auto is = [id](const char* name) { return std::strcmp(id, name) == 0; };
    if (is(CLAP_EXT_LOG) && (o & kOfferLog)) return &HostTables::kLog;
    if (is(CLAP_EXT_THREAD_CHECK) && (o & kOfferThreadCheck)) return &HostTables::kThreadCheck;
    if (is(CLAP_EXT_PARAMS) && (o & kOfferParams)) return &HostTables::kParams;
    if (is(CLAP_EXT_STATE) && (o & kOfferState)) return &HostTables::kState;
    if (is(CLAP_EXT_LATENCY) && (o & kOfferLatency)) return &HostTables::kLatency;
    if (is(CLAP_EXT_TIMER_SUPPORT) && (o & kOfferTimerSupport)) return &HostTables::kTimers;
    if (is(CLAP_EXT_POSIX_FD_SUPPORT) && (o & kOfferPosixFd)) return &HostTables::kFds;
    if (is(CLAP_EXT_THREAD_POOL) && (o & kOfferThreadPool)) return &HostTables::kPool;
    if (is(CLAP_EXT_VOICE_INFO) && (o & kOfferVoiceInfo)) return &HostTables::kVoiceInfo;
    if (is(CLAP_EXT_GUI) && (o & kOfferGui)) return &HostTables::kGui;
    return nullptr;
}

// --- Host ------------------------------------------------------------------------------------

Host::Host(const Library& library, HostOptions options)
    : library_(library), options_(std::move(options)), mainThread_(std::this_thread::get_id()) {
    host_.clap_version = options_.clapVersion;
    host_.host_data = this;
    // The name and version pointers lead into options_, so those strings must not change while a
    // plug-in holds host_.
    host_.name = options_.name.c_str();
    host_.vendor = "z-ka";
    host_.url = "";
    host_.version = options_.version.c_str();
    host_.get_extension = &getExtension;
    host_.request_restart = &HostTables::requestRestart;
    host_.request_process = &HostTables::requestProcess;
    host_.request_callback = &HostTables::requestCallback;
    // Created before the thread starts, as the audio loop writes to it after each job.
    audioDoneFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    audioThread_ = std::thread([this] { audioLoop(); });
    {
        // Waits until the new thread has published its id. From then on isAudioThread can compare
        // against audioThreadId_ without a lock.
        std::unique_lock<std::mutex> lock(audioMutex_);
        audioWake_.wait(lock, [this] { return audioThreadId_ != std::thread::id(); });
    }
    // When the extension is offered with poolThreads at 0, pool_ stays null and requestExec runs
    // the tasks on its own thread.
    if ((options_.offers & kOfferThreadPool) && options_.poolThreads > 0) {
        pool_ = std::make_unique<Pool>();
        Pool& pool = *pool_;
        for (int32_t i = 0; i < options_.poolThreads; ++i) {
            pool.threads.emplace_back([&pool] {
                uint64_t seen = 0;
                for (;;) {
                    std::unique_lock<std::mutex> lock(pool.mutex);
                    pool.wake.wait(lock, [&] { return pool.quit || pool.generation != seen; });
                    if (pool.quit) return;
                    seen = pool.generation;
                    // The count is copied while the lock is held, and the tasks then run without
                    // it so that the workers can run side by side.
                    const uint32_t tasks = pool.tasks;
                    lock.unlock();
                    uint32_t mine = 0;
                    for (uint32_t t; (t = pool.next.fetch_add(1)) < tasks; ++mine) pool.exec->exec(pool.plugin, t);
                    lock.lock();
                    pool.done += mine;
                    if (pool.done >= pool.tasks) pool.finished.notify_all();
                }
            });
            // Pool workers count as audio threads for the thread check, so their ids are kept for
            // isAudioThread.
            std::lock_guard<std::mutex> lock(poolMutex_);
            poolThreadIds_.push_back(pool.threads.back().get_id());
        }
    }
}

Host::~Host() {
    // The plug-in goes first, since stopping it needs a live audio thread and may use the pool.
    // The descriptor is closed last, after the thread that writes to it has been joined.
    destroy();
    pool_.reset();
    {
        std::lock_guard<std::mutex> lock(audioMutex_);
        audioQuit_ = true;
    }
    audioWake_.notify_all();
    audioThread_.join();
    if (audioDoneFd_ >= 0) close(audioDoneFd_);
}

bool Host::isAudioThread() const {
    const std::thread::id self = std::this_thread::get_id();
    if (self == audioThreadId_) return true;
    std::lock_guard<std::mutex> lock(const_cast<std::mutex&>(poolMutex_));
    return std::find(poolThreadIds_.begin(), poolThreadIds_.end(), self) != poolThreadIds_.end();
}

void Host::violation(const std::string& text) {
    std::lock_guard<std::mutex> lock(recordMutex_);
    violations_.push_back(text);
}

void Host::requireMain(const char* function) {
    if (!isMainThread()) violation(std::string(function) + " called off the main thread");
}

void Host::requireAudio(const char* function) {
    if (!isAudioThread()) violation(std::string(function) + " called off the audio thread");
}

std::vector<std::string> Host::violations() const {
    std::lock_guard<std::mutex> lock(recordMutex_);
    return violations_;
}

std::vector<std::string> Host::logLines() const {
    std::lock_guard<std::mutex> lock(recordMutex_);
    return logLines_;
}

bool Host::logContains(const std::string& text) const {
    std::lock_guard<std::mutex> lock(recordMutex_);
    for (const std::string& line : logLines_)
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// One host holds one plug-in at a time, so a second create fails until destroy has been called.
// After that the host can be used again.
bool Host::create(const char* pluginId) {
    const clap_plugin_factory_t* factory = library_.pluginFactory();
    if (!factory || plugin_) return false;
    plugin_ = factory->create_plugin(factory, &host_, pluginId);
    return plugin_ != nullptr;
}

bool Host::init() { return plugin_ && plugin_->init(plugin_); }

bool Host::activate(double sampleRate, uint32_t minFrames, uint32_t maxFrames) {
    if (!plugin_ || active_) return false;
    // The settings are remembered so that a restart asked for by the plug-in can activate it again
    // with the same rate and frame limits.
    lastRate_ = sampleRate;
    lastMinFrames_ = minFrames;
    lastMaxFrames_ = maxFrames;
    activating_ = true;
    active_ = plugin_->activate(plugin_, sampleRate, minFrames, maxFrames);
    activating_ = false;
    return active_;
}

void Host::deactivate() {
    if (!plugin_ || !active_) return;
    // CLAP requires processing to have stopped before deactivate, so callers needn't do it
    // themselves.
    if (processing_) stopProcessing();
    plugin_->deactivate(plugin_);
    active_ = false;
}

// Calling this while already processing returns true without telling the plug-in again. The
// captured result can be read right after the job because runOnAudioThread doesn't return before
// it has finished.
bool Host::startProcessing() {
    if (!plugin_ || !active_) return false;
    if (processing_) return true;
    bool ok = false;
    runOnAudioThread([&] { ok = plugin_->start_processing(plugin_); });
    processing_ = ok;
    return ok;
}

void Host::stopProcessing() {
    if (!plugin_ || !processing_) return;
    runOnAudioThread([&] { plugin_->stop_processing(plugin_); });
    processing_ = false;
}

void Host::destroy() {
    if (!plugin_) return;
    deactivate();
    plugin_->destroy(plugin_);
    plugin_ = nullptr;
    // Checked after the plug-in's destroy call, since unregistering during destroy is still in
    // time. The lists are then emptied so that serve doesn't go on handling leftovers.
    if (!timers_.empty()) violation("the plug-in left timers registered after destroy");
    if (!fds_.empty()) violation("the plug-in left descriptors registered after destroy");
    timers_.clear();
    fds_.clear();
}

// Gives one input and one output port with 32-bit buffers full of silence. The frame count passed
// to process later must not exceed maxFrames.
void Host::setBuffers(uint32_t outputChannels, uint32_t inputChannels, uint32_t maxFrames) {
    outputs_.assign(outputChannels, std::vector<float>(maxFrames, 0.0f));
    inputs_.assign(inputChannels, std::vector<float>(maxFrames, 0.0f));
    outputPointers_.clear();
    inputPointers_.clear();
    // Pointers are taken only once all channels exist, because assigning the vectors may move
    // their data. Anyone who kept an older channel pointer must fetch it again.
    for (auto& c : outputs_) outputPointers_.push_back(c.data());
    for (auto& c : inputs_) inputPointers_.push_back(c.data());
    outputBuffer_ = {outputPointers_.data(), nullptr, outputChannels, 0, 0};
    inputBuffer_ = {inputPointers_.data(), nullptr, inputChannels, 0, 0};
}

// The transport is copied, so the caller's structure may go away. Null makes process pass no
// transport at all.
void Host::setTransport(const clap_event_transport_t* transport) {
    hasTransport_ = transport != nullptr;
    if (transport) transport_ = *transport;
}

// Starts processing by itself if needed. The events are borrowed until the call returns, and the
// events the plug-in sends back stay in out_ until the next process or flush.
clap_process_status Host::process(uint32_t frames, const EventList& events) {
    if (!plugin_ || !active_) return CLAP_PROCESS_ERROR;
    if (!processing_ && !startProcessing()) return CLAP_PROCESS_ERROR;
    clap_process_t p{};
    // In CLAP, -1 means that no steady time is available. Otherwise it counts frames: with blocks
    // of 512 the plug-in sees 0, then 512, then 1024.
    p.steady_time = options_.steadyTime ? steadyTime_ : -1;
    p.frames_count = frames;
    p.transport = hasTransport_ ? &transport_ : nullptr;
    p.audio_inputs = inputs_.empty() ? nullptr : &inputBuffer_;
    p.audio_inputs_count = inputs_.empty() ? 0 : 1;
    p.audio_outputs = outputs_.empty() ? nullptr : &outputBuffer_;
    p.audio_outputs_count = outputs_.empty() ? 0 : 1;
    p.in_events = events.input();
    p.out_events = out_.output();
    out_.clear();
    clap_process_status status = CLAP_PROCESS_ERROR;
    runOnAudioThread([&] {
        // Both hooks run on the audio thread directly around the plug-in's call, so they can
        // measure or watch that thread.
        if (beforeProcess) beforeProcess();
        status = plugin_->process(plugin_, &p);
        if (afterProcess) afterProcess();
    });
    steadyTime_ += frames;
    return status;
}

void Host::flushParams(const EventList& events) {
    const auto* params = extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    if (!params) return;
    out_.clear();
    // CLAP wants flush on the audio thread for an active plug-in and on the main thread for an
    // inactive one.
    if (active_)
        runOnAudioThread([&] { params->flush(plugin_, events.input(), out_.output()); });
    else
        params->flush(plugin_, events.input(), out_.output());
}

void Host::audioLoop() {
    {
        std::lock_guard<std::mutex> lock(audioMutex_);
        audioThreadId_ = std::this_thread::get_id();
    }
    audioWake_.notify_all();
    for (;;) {
        std::unique_lock<std::mutex> lock(audioMutex_);
        audioWake_.wait(lock, [this] { return audioQuit_ || audioJob_ != nullptr; });
        // Quitting is tested before the job, so a shutdown wins over work that is still waiting.
        if (audioQuit_) return;
        const std::function<void()>* job = audioJob_;
        lock.unlock();
        (*job)();
        lock.lock();
        // The job pointer is cleared before audioDone_ is set. The other way round, the main
        // thread could already have stored its next job, and this line would wipe it out.
        audioJob_ = nullptr;
        lock.unlock();
        audioDone_.store(true, std::memory_order_release);
        const uint64_t one = 1;
        // The flag says that the job is done. This write only wakes a poll that is waiting on the
        // descriptor.
        [[maybe_unused]] ssize_t n = write(audioDoneFd_, &one, sizeof one);
    }
}

// Runs one job at a time and blocks until it has finished, which is why a mere pointer to the
// caller's function is enough and why jobs may capture locals by reference. It must not be called
// from inside a job, as the audio thread would wait for itself.
void Host::runOnAudioThread(const std::function<void()>& job) {
    // Reset before the job is handed over. If it came later, it could erase the signal of a very
    // short job and the wait would not end.
    audioDone_.store(false, std::memory_order_release);
    {
        std::lock_guard<std::mutex> lock(audioMutex_);
        audioJob_ = &job;
    }
    audioWake_.notify_all();
    runningAudioJob_ = true;
    // With this option the main loop stays alive during the job, so timers and descriptors fire
    // while the plug-in is processing. Otherwise the main thread only waits. Both loops check the
    // flag again after at most about a tenth of a second.
    if (options_.serveWhileProcessing) {
        while (!audioDone_.load(std::memory_order_acquire)) serve(0.1);
    } else {
        pollfd done{audioDoneFd_, POLLIN, 0};
        while (!audioDone_.load(std::memory_order_acquire)) ::poll(&done, 1, 100);
    }
    runningAudioJob_ = false;
    uint64_t value = 0;
    // Empties the eventfd for the next job. It was opened non-blocking, so this returns at once
    // even if the flag was seen before the audio thread wrote.
    [[maybe_unused]] ssize_t n = read(audioDoneFd_, &value, sizeof value);
}

// One pass of the main loop: wait up to `waitSeconds` (less when a timer is
// due sooner) for a descriptor, then serve descriptors, due timers, a
// requested callback and a requested restart.
void Host::serve(double waitSeconds) {
    double wait = std::max(waitSeconds, 0.0);
    const double t0 = now();
    for (const Timer& t : timers_) wait = std::min(wait, std::max(t.due - t0, 0.0));
    // A restart can't be carried out while a job runs, so it doesn't shorten the wait then.
    // Otherwise the loop in runOnAudioThread would spin until the job ended.
    if (callbackPending_.load() || (restartPending_.load() && !runningAudioJob_)) wait = 0.0;

    std::vector<pollfd> fds;
    // Slot 0 is the host's own descriptor and only ends the wait when an audio job finishes. The
    // plug-in's descriptors start at 1, as does the loop below.
    fds.push_back({audioDoneFd_, POLLIN, 0});
    for (const Fd& f : fds_) {
        short events = 0;
        if (f.flags & CLAP_POSIX_FD_READ) events |= POLLIN;
        if (f.flags & CLAP_POSIX_FD_WRITE) events |= POLLOUT;
        fds.push_back({f.fd, events, 0});
    }
    // Rounds up to whole milliseconds so that poll doesn't return just before a timer is due and
    // spin. A wait of 2.5 ms gives 3, while 0 stays 0.
    const int timeoutMs = static_cast<int>(wait * 1000.0 + 0.999);
    const int ready = ::poll(fds.data(), fds.size(), timeoutMs);
    if (ready > 0 && plugin_) {
        const auto* fdSupport = extension<clap_plugin_posix_fd_support_t>(CLAP_EXT_POSIX_FD_SUPPORT);
        for (size_t i = 1; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            clap_posix_fd_flags_t flags = 0;
            if (fds[i].revents & POLLIN) flags |= CLAP_POSIX_FD_READ;
            if (fds[i].revents & POLLOUT) flags |= CLAP_POSIX_FD_WRITE;
            // Poll reports errors and hang-ups without being asked, so they don't appear in the
            // requested events above.
            if (fds[i].revents & (POLLERR | POLLHUP)) flags |= CLAP_POSIX_FD_ERROR;
            ++fdFires;
            if (fdSupport && fdSupport->on_fd)
                timed("on_fd", fds[i].fd, [&] { fdSupport->on_fd(plugin_, fds[i].fd, flags); });
        }
    }
    if (plugin_) {
        const auto* timerSupport = extension<clap_plugin_timer_support_t>(CLAP_EXT_TIMER_SUPPORT);
        const double t1 = now();
        // Timers may be unregistered from inside on_timer: copy the due ids.
        std::vector<clap_id> due;
        for (Timer& t : timers_)
            if (t.due <= t1) {
                due.push_back(t.id);
                // Counted from now and not from the old due time, so missed ticks are dropped. A
                // 10 ms timer due at 1.000 s but served at 1.035 s fires once and is next due at
                // 1.045 s.
                t.due = t1 + t.periodMs / 1000.0;
            }
        for (clap_id id : due) {
            ++timerFires;
            if (timerSupport && timerSupport->on_timer)
                timed("on_timer", static_cast<long>(id), [&] {
                    inOnTimer_ = true;
                    timerSupport->on_timer(plugin_, id);
                    inOnTimer_ = false;
                });
        }
        // The flag is cleared before the call, so a request made from inside on_main_thread is
        // kept for the next pass.
        if (callbackPending_.exchange(false)) timed("on_main_thread", -1, [&] { plugin_->on_main_thread(plugin_); });
        // A restart while the audio thread runs a job waits for the job.
        if (!runningAudioJob_ && restartPending_.exchange(false) && active_) {
            const bool wasProcessing = processing_;
            deactivate();
            activate(lastRate_, lastMinFrames_, lastMaxFrames_);
            if (wasProcessing) startProcessing();
        }
    }
}

// Measures a plug-in callback and leaves out the time the thread spent waiting for a CPU, so that
// a busy machine isn't mistaken for a slow plug-in. A call of 30 ms of which 25 ms were spent
// waiting counts as 5 ms.
void Host::timed(const char* what, long number, const std::function<void()>& call) {
    const double waited0 = secondsWaitingForCpu();
    const double start = now();
    call();
    const double wall = now() - start;
    ++callbacksTimed_;
    secondsInCallbacks_ += wall;
    // The corrected time can't be longer than the wall time, so a call that is short even by wall
    // time needs no second look at the scheduler figures.
    if (wall <= longest_.seconds && wall <= stallThreshold_) return;
    // The clamp keeps the result between 0 and the wall time, even if one of the two readings
    // failed and returned 0.
    const double waited = std::clamp(secondsWaitingForCpu() - waited0, 0.0, wall);
    const double seconds = wall - waited;
    if (seconds <= longest_.seconds && seconds <= stallThreshold_) return;
    // A negative number means that the callback has no id to show. The start is given relative to
    // the last resetTimings.
    Stall stall{number >= 0 ? std::string(what) + " " + std::to_string(number) : std::string(what), seconds,
                start - timingStart_, waited};
    if (seconds > longest_.seconds) longest_ = stall;
    // Comes after the copy into longest_, because the move empties stall.
    if (seconds > stallThreshold_) stalls_.push_back(std::move(stall));
}

void Host::resetTimings() {
    stalls_.clear();
    longest_ = Stall{};
    callbacksTimed_ = 0;
    secondsInCallbacks_ = 0.0;
    timingStart_ = now();
}

// Passes the remaining time to serve on each turn, since serve returns early for any event. With 0
// seconds it does nothing, unlike pumpOnce, which makes one pass without waiting.
void Host::pump(double seconds) {
    const double end = now() + seconds;
    for (double t = now(); t < end; t = now()) serve(end - t);
}

void Host::pumpOnce() { serve(0.0); }

// The condition is tested before the clock, so one that already holds succeeds even with a timeout
// of 0.
bool Host::pumpUntil(const std::function<bool()>& done, double timeoutSeconds) {
    const double end = now() + timeoutSeconds;
    while (!done()) {
        const double t = now();
        if (t >= end) return false;
        // Waits at most 10 ms at a time, because the condition may be changed by another thread
        // without anything that would wake the poll.
        serve(std::min(end - t, 0.01));
    }
    return true;
}

}  // namespace claphost
