#pragma once
// The CLAP test host: loads a .clap file, creates plug-ins through its
// factory, offers the host extensions a Linux host offers (log, thread
// check, params, state, latency, timer support, posix-fd support, thread
// pool, voice info), runs its main thread as a poll loop over the plug-in's
// timers and descriptors, and processes on its own audio thread. Every call
// the plug-in makes on a thread CLAP does not allow for it is recorded as a
// violation; velorin-claphost fails when there is any.
//
// Threads: the thread that creates a Host is its main thread; every Host
// method is called there. process runs the plug-in's process call on the
// host's audio thread and pumps the main loop until it returns.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clap/ClapAbi.h"

namespace claphost {

// A loaded .clap file with its entry initialised.
class Library {
public:
    Library() = default;
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // dlopen, clap_entry, entry init with the path; false with `error` set.
    bool load(const std::string& path, std::string* error);
    // An entry already in this process (the unit tests link the plug-in):
    // entry init with `path`; false when init fails.
    bool attach(const clap_plugin_entry_t* entry, const std::string& path);
    // Entry deinit and dlclose; also done by the destructor.
    void unload();
    bool isLoaded() const { return entry_ != nullptr; }
    const clap_plugin_entry_t* entry() const { return entry_; }
    const std::string& path() const { return path_; }
    const void* factory(const char* id) const { return entry_ ? entry_->get_factory(id) : nullptr; }
    const clap_plugin_factory_t* pluginFactory() const {
        return static_cast<const clap_plugin_factory_t*>(factory(CLAP_PLUGIN_FACTORY_ID));
    }

private:
    void* handle_ = nullptr;
    const clap_plugin_entry_t* entry_ = nullptr;
    std::string path_;
};

// Host extensions a Host offers (all by default).
enum Offer : uint32_t {
    kOfferLog = 1,
    kOfferThreadCheck = 2,
    kOfferParams = 4,
    kOfferState = 8,
    kOfferLatency = 16,
    kOfferTimerSupport = 32,
    kOfferPosixFd = 64,
    kOfferThreadPool = 128,
    kOfferVoiceInfo = 256,
    kOfferGui = 512,
    kOfferAll = 1023,
};

struct HostOptions {
    uint32_t offers = kOfferAll;
    std::string name = "velorin-claphost";
    std::string version = "1.0";
    clap_version_t clapVersion = CLAP_VERSION_INIT;
    // Run thread-pool tasks on this many pool threads (0: on the audio thread).
    int32_t poolThreads = 2;
    // Log lines of the plug-in go to standard error too.
    bool echoLog = false;
    // Serve the main loop (timers, descriptors, callbacks) while the audio
    // thread runs a job, as a real host does; off, the two never overlap.
    bool serveWhileProcessing = true;
    // The answer to the plug-in's editor resize requests.
    bool acceptResize = true;
    // Process calls carry the host's steady time (off: -1, as hosts without
    // one send).
    bool steadyTime = true;
    // Calls on_main_thread when the plug-in asks for it (off: counts the
    // requests and never answers, as some hosts do).
    bool answerCallbacks = true;
};

// Events of one process call, kept as copies of their records.
class EventList {
public:
    void clear();
    // Appends a copy of an event record (its header's size bytes).
    void add(const clap_event_header_t& event);
    void addNote(uint16_t type, uint32_t time, int16_t channel, int16_t key, double velocity, int32_t noteId = -1);
    void addMidi(uint32_t time, uint8_t status, uint8_t data1, uint8_t data2);
    void addParamValue(uint32_t time, clap_id id, double value);
    uint32_t size() const { return static_cast<uint32_t>(offsets_.size()); }
    const clap_event_header_t* get(uint32_t index) const;
    const clap_input_events_t* input() const { return &input_; }

    EventList();
    EventList(const EventList&) = delete;
    EventList& operator=(const EventList&) = delete;

private:
    std::vector<uint64_t> storage_;  // 8-byte aligned records
    std::vector<uint32_t> offsets_;  // in 8-byte words
    clap_input_events_t input_{};
};

// The plug-in's output events of one call: a fixed arena (nothing is
// allocated while the plug-in pushes).
class OutputEvents {
public:
    static constexpr size_t kBytes = 1 << 20;
    static constexpr size_t kEvents = 16384;
    OutputEvents();
    OutputEvents(const OutputEvents&) = delete;
    OutputEvents& operator=(const OutputEvents&) = delete;
    void clear() {
        used_ = 0;
        count_ = 0;
    }
    uint32_t size() const { return static_cast<uint32_t>(count_); }
    const clap_event_header_t* get(uint32_t index) const;
    const clap_output_events_t* output() const { return &output_; }
    size_t refused() const { return refused_; }

private:
    static bool tryPush(const clap_output_events_t* list, const clap_event_header_t* event);
    std::vector<uint64_t> arena_;
    std::vector<uint32_t> offsets_;
    size_t used_ = 0, count_ = 0, refused_ = 0;
    clap_output_events_t output_{};
};

class Host {
public:
    Host(const Library& library, HostOptions options = {});
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // --- the plug-in's life cycle [main thread] -------------------------------------
    bool create(const char* pluginId);
    bool init();
    bool activate(double sampleRate, uint32_t minFrames, uint32_t maxFrames);
    void deactivate();
    // start_processing on the audio thread.
    bool startProcessing();
    void stopProcessing();
    // Deactivates when needed and destroys the plug-in.
    void destroy();
    const clap_plugin_t* plugin() const { return plugin_; }
    bool isActive() const { return active_; }

    template <typename T>
    const T* extension(const char* id) const {
        return plugin_ ? static_cast<const T*>(plugin_->get_extension(plugin_, id)) : nullptr;
    }

    // --- processing --------------------------------------------------------------------
    // Output buffers of `channels` channels, `maxFrames` long (and inputs when
    // `inputChannels` > 0). [main thread, while inactive]
    void setBuffers(uint32_t outputChannels, uint32_t inputChannels, uint32_t maxFrames);
    float* output(uint32_t channel) { return outputs_[channel].data(); }
    float* input(uint32_t channel) { return inputs_[channel].data(); }
    // The transport of the next calls, or none.
    void setTransport(const clap_event_transport_t* transport);
    // One process call of `frames` frames with `events` on the audio thread,
    // pumping the main loop meanwhile. `beforeProcess` and `afterProcess`
    // run on the audio thread right around the plug-in's call.
    clap_process_status process(uint32_t frames, const EventList& events);
    const OutputEvents& outputEvents() const { return out_; }
    // The host stops calling process for `frames` frames of its audio without
    // deactivating the plug-in or stopping its processing, as a host does
    // that switches a track off: the next process call comes with its steady
    // time that much further on. The caller serves the main loop meanwhile.
    void leaveOut(uint32_t frames) { steadyTime_ += frames; }
    std::function<void()> beforeProcess, afterProcess;
    // Runs `job` on the audio thread and pumps the main loop until it ends.
    void runOnAudioThread(const std::function<void()>& job);
    // params.flush on the main thread (inactive) or the audio thread (active).
    void flushParams(const EventList& events);

    // --- main loop [main thread] ------------------------------------------------------
    // Serves timers, descriptors, callbacks and restarts for `seconds`.
    void pump(double seconds);
    // Serves what is due now, without waiting.
    void pumpOnce();
    // Pumps until `done` answers true or `timeoutSeconds` pass.
    bool pumpUntil(const std::function<bool()>& done, double timeoutSeconds);

    // --- how long the plug-in held the main loop ---------------------------------------
    // Every main-thread callback of the loop (on_fd, on_timer,
    // on_main_thread) is timed: a host's interface, meters and other
    // plug-ins wait while one runs. A callback longer than the threshold
    // is a stall and is kept (what it was, how long). How long is the
    // callback's wall time less the time its thread stood ready while the
    // machine's other programs had every CPU: on a loaded machine a 10 ms
    // callback can take 60 ms of wall time through no doing of its own,
    // while a callback that waits (for a thread, a lock, a reply) holds the
    // loop for every moment of its wait.
    struct Stall {
        std::string what;  // "on_fd 7", "on_timer 2", "on_main_thread"
        double seconds = 0.0;
        double at = 0.0;            // when it began, seconds after the last reset
        double waitedForCpu = 0.0;  // left out of `seconds`
    };
    void setStallThreshold(double seconds) { stallThreshold_ = seconds; }
    const std::vector<Stall>& stalls() const { return stalls_; }
    // The longest callback since the last reset, and how many ran.
    const Stall& longestCallback() const { return longest_; }
    uint64_t callbacksTimed() const { return callbacksTimed_; }
    // Seconds spent inside callbacks since the last reset (wall time).
    double secondsInCallbacks() const { return secondsInCallbacks_; }
    void resetTimings();

    // --- what the plug-in did ------------------------------------------------------------
    std::vector<std::string> violations() const;
    std::vector<std::string> logLines() const;
    bool logContains(const std::string& text) const;
    int32_t timerCount() const { return static_cast<int32_t>(timers_.size()); }
    int32_t fdCount() const { return static_cast<int32_t>(fds_.size()); }
    // Counters of host calls.
    std::atomic<int32_t> rescanValues{0}, rescanText{0}, rescanOther{0}, markDirty{0}, latencyChanged{0},
        voiceInfoChanged{0}, requestFlush{0}, requestRestart{0}, requestCallback{0}, poolRequests{0},
        timerFires{0}, fdFires{0}, resizeRequests{0}, guiClosed{0};
    // Timers the plug-in registered or unregistered from inside its own
    // on_timer: allowed, but some hosts iterate their timers meanwhile and
    // have crashed on it.
    std::atomic<int32_t> timerChangesInOnTimer{0};
    // The size of the latest editor resize request.
    uint32_t requestedWidth = 0, requestedHeight = 0;
    bool isMainThread() const { return std::this_thread::get_id() == mainThread_; }
    bool isAudioThread() const;

private:
    struct Timer {
        clap_id id;
        uint32_t periodMs;
        double due;
    };
    struct Fd {
        int fd;
        clap_posix_fd_flags_t flags;
    };
    friend struct HostTables;
    static Host* from(const clap_host_t* host) { return static_cast<Host*>(host->host_data); }
    void violation(const std::string& text);
    void requireMain(const char* function);
    void requireAudio(const char* function);
    void serve(double waitSeconds);
    void audioLoop();
    static const void* getExtension(const clap_host_t* host, const char* id);

    const Library& library_;
    HostOptions options_;
    clap_host_t host_{};
    const clap_plugin_t* plugin_ = nullptr;
    bool active_ = false, processing_ = false, activating_ = false;
    bool runningAudioJob_ = false;
    bool inOnTimer_ = false;
    double lastRate_ = 48000.0;
    uint32_t lastMinFrames_ = 1, lastMaxFrames_ = 512;
    std::thread::id mainThread_;

    // The audio thread and its one pending job.
    std::thread audioThread_;
    std::thread::id audioThreadId_;
    std::mutex audioMutex_;
    std::condition_variable audioWake_;
    const std::function<void()>* audioJob_ = nullptr;
    bool audioQuit_ = false;
    int audioDoneFd_ = -1;
    std::atomic<bool> audioDone_{false};
    // The thread pool the plug-in's request_exec runs its tasks on.
    struct Pool;
    std::unique_ptr<Pool> pool_;
    std::vector<std::thread::id> poolThreadIds_;
    std::mutex poolMutex_;

    // Runs one main-thread callback of the loop, timed.
    void timed(const char* what, long number, const std::function<void()>& call);
    double stallThreshold_ = 0.05;
    std::vector<Stall> stalls_;
    Stall longest_;
    uint64_t callbacksTimed_ = 0;
    double secondsInCallbacks_ = 0.0;
    double timingStart_ = 0.0;

    std::vector<Timer> timers_;
    std::vector<Fd> fds_;
    clap_id nextTimerId_ = 1;
    std::atomic<bool> callbackPending_{false}, restartPending_{false};

    mutable std::mutex recordMutex_;
    std::vector<std::string> violations_, logLines_;

    std::vector<std::vector<float>> outputs_, inputs_;
    std::vector<float*> outputPointers_, inputPointers_;
    clap_audio_buffer_t outputBuffer_{}, inputBuffer_{};
    bool hasTransport_ = false;
    clap_event_transport_t transport_{};
    OutputEvents out_;
    int64_t steadyTime_ = 0;
};

// The 32-digit hexadecimal text of 16 bytes.
std::string hex16(const uint8_t* bytes);

// Seconds the calling thread has stood runnable but waiting for a CPU since
// it started (the kernel's scheduler statistics), or 0 where the kernel
// does not keep them.
double secondsWaitingForCpu();

}  // namespace claphost
