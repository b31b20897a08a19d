/*
 * Joins the C function tables that a CLAP host calls to the methods of one C++ object. A host call
 * lands in a static function, which gets the object back from the plug-in record, checks the
 * calling thread and, where it matters, the active, processing or editor state, and then forwards.
 * Host faults are put in a fixed set of slots without locking, so the audio thread can report them
 * too, and are written to the host's log from a main-thread call. The expected order is init,
 * activate, start_processing, process, stop_processing, deactivate, destroy. Host tables are
 * fetched during init, just before the plug-in's own init() runs.
 */
#include "platform/clap/ClapPluginBase.h"

#include <cstdio>
#include <cstring>

#include <pthread.h>

// A resting instance's every block passes through cProcess: its code goes
// with the rest of that block's (gathered by the linker at the start of the
// text; OrvexFrame/std/OX_HotPath.h, above this library, says why).
#if defined(__GNUC__) && defined(__ELF__) && !defined(VELORIN_LINK_ORDERS_CODE)
#define CLAP_RESTING_PATH __attribute__((section(".text.hot.resting")))
#else
#define CLAP_RESTING_PATH
#endif

namespace {

// Each extension table is shared by every plug-in of this class: the
// functions find their object through the plug-in record.
ClapPluginBase* self(const clap_plugin_t* p) { return ClapPluginBase::from(p); }

// A word naming the calling thread, never 0 and different for any two
// threads alive at once: the thread pointer where the compiler reads it in
// one instruction (pthread_self() is a call into the C library, paid on
// every block, mostly as a miss on a page of it nothing else there touches).
uintptr_t threadWord() {
#if defined(__x86_64__) || defined(__aarch64__)
    // The value identifies a thread only while that thread lives: a later thread can be given the
    // same word, so a match proves nothing about a thread that has ended.
    return reinterpret_cast<uintptr_t>(__builtin_thread_pointer());
#else
    // The static_cast compiles only where pthread_t is an integer type, as it is in glibc. A
    // platform that makes it a pointer needs another conversion here.
    return static_cast<uintptr_t>(pthread_self());
#endif
}

}  // namespace

// The extension tables; a friend so its functions reach the protected
// operations. Every function checks its thread rule first.
struct ClapPluginTables {
    // Common entry for functions bound to the main thread. A call from the wrong thread is only
    // reported, and the object is still returned, so the operation goes ahead. Null means that the
    // record is missing or is not of this class, and callers turn it into their "nothing" answer:
    // 0, false or no action.
    static ClapPluginBase* main(const clap_plugin_t* p, const char* function) {
        ClapPluginBase* s = self(p);
        if (!s) return nullptr;
        s->checkMainThread(function);
        return s;
    }

    static uint32_t latencyGet(const clap_plugin_t* p) {
        ClapPluginBase* s = main(p, "clap_plugin_latency.get");
        return s ? s->latencyGet() : 0;
    }
    // The tables are filled by position, so the order must follow the fields of the CLAP struct.
    // They hold no instance data and have static storage, so cGetExtension() can hand the same
    // address to every instance.
    static constexpr clap_plugin_latency_t latency{&latencyGet};

    static bool renderHard(const clap_plugin_t* p) {
        ClapPluginBase* s = main(p, "clap_plugin_render.has_hard_realtime_requirement");
        return s && s->renderHasHardRealtimeRequirement();
    }
    static bool renderSet(const clap_plugin_t* p, clap_plugin_render_mode mode) {
        ClapPluginBase* s = main(p, "clap_plugin_render.set");
        return s && s->renderSetMode(mode);
    }
    static constexpr clap_plugin_render_t render{&renderHard, &renderSet};

    // Uses self() and makes no thread check: the host runs these tasks on its pool's worker
    // threads, which need be neither the main thread nor the audio thread.
    static void poolExec(const clap_plugin_t* p, uint32_t task) {
        if (ClapPluginBase* s = self(p)) s->threadPoolExec(task);
    }
    static constexpr clap_plugin_thread_pool_t threadPool{&poolExec};

    // A null stream is answered with false here, so the object's stateSave() can rely on having
    // one. The same holds for stateLoad() below.
    static bool stateSave(const clap_plugin_t* p, const clap_ostream_t* stream) {
        ClapPluginBase* s = main(p, "clap_plugin_state.save");
        return s && stream && s->stateSave(stream);
    }
    static bool stateLoad(const clap_plugin_t* p, const clap_istream_t* stream) {
        ClapPluginBase* s = main(p, "clap_plugin_state.load");
        return s && stream && s->stateLoad(stream);
    }
    static constexpr clap_plugin_state_t state{&stateSave, &stateLoad};

    // The location and the key are passed on without a null check, so presetLoadFromLocation() has
    // to expect null for either, depending on the kind.
    static bool presetLoad(const clap_plugin_t* p, uint32_t kind, const char* location, const char* key) {
        ClapPluginBase* s = main(p, "clap_plugin_preset_load.from_location");
        return s && s->presetLoadFromLocation(kind, location, key);
    }
    static constexpr clap_plugin_preset_load_t presetLoadTable{&presetLoad};

    static uint32_t portsCount(const clap_plugin_t* p, bool isInput) {
        ClapPluginBase* s = main(p, "clap_plugin_audio_ports.count");
        return s ? s->audioPortsCount(isInput) : 0;
    }
    static bool portsGet(const clap_plugin_t* p, uint32_t index, bool isInput, clap_audio_port_info_t* info) {
        ClapPluginBase* s = main(p, "clap_plugin_audio_ports.get");
        return s && info && s->audioPortsInfo(index, isInput, info);
    }
    static constexpr clap_plugin_audio_ports_t audioPorts{&portsCount, &portsGet};

    static uint32_t configCount(const clap_plugin_t* p) {
        ClapPluginBase* s = main(p, "clap_plugin_audio_ports_config.count");
        return s ? s->audioPortsConfigCount() : 0;
    }
    static bool configGet(const clap_plugin_t* p, uint32_t index, clap_audio_ports_config_t* config) {
        ClapPluginBase* s = main(p, "clap_plugin_audio_ports_config.get");
        return s && config && s->audioPortsGetConfig(index, config);
    }
    // A port layout may change only while the plug-in is inactive, because activate() prepared for
    // the old one. An active plug-in reports the call and keeps its layout.
    static bool configSelect(const clap_plugin_t* p, clap_id id) {
        ClapPluginBase* s = main(p, "clap_plugin_audio_ports_config.select");
        if (!s) return false;
        if (s->isActive()) {
            s->hostMisbehaving("it is illegal to call clap_audio_ports.set_config if the plugin is active");
            return false;
        }
        return s->audioPortsSetConfig(id);
    }
    static constexpr clap_plugin_audio_ports_config_t audioPortsConfig{&configCount, &configGet, &configSelect};

    // An empty request list may come with a null pointer: count 0 with null goes through, while
    // count 2 with null gives false. This only asks a question, so it is allowed while the plug-in
    // is active, unlike apply() below.
    static bool canApply(const clap_plugin_t* p, const clap_audio_port_configuration_request_t* requests,
                         uint32_t count) {
        ClapPluginBase* s = main(p, "clap_plugin_configurable_audio_ports.can_apply_configuration");
        if (!s || (count > 0 && !requests)) return false;
        return s->configurableAudioPortsCanApplyConfiguration(requests, count);
    }
    static bool apply(const clap_plugin_t* p, const clap_audio_port_configuration_request_t* requests,
                      uint32_t count) {
        ClapPluginBase* s = main(p, "clap_plugin_configurable_audio_ports.apply_configuration");
        if (!s || (count > 0 && !requests)) return false;
        if (s->isActive()) {
            s->hostMisbehaving("it is illegal to call clap_configurable_audio_ports.apply_configuration if the plugin is active");
            return false;
        }
        return s->configurableAudioPortsApplyConfiguration(requests, count);
    }
    static constexpr clap_plugin_configurable_audio_ports_t configurable{&canApply, &apply};

    static uint32_t paramsCount(const clap_plugin_t* p) {
        ClapPluginBase* s = main(p, "clap_plugin_params.count");
        return s ? s->paramsCount() : 0;
    }
    static bool paramsInfo(const clap_plugin_t* p, uint32_t index, clap_param_info_t* info) {
        ClapPluginBase* s = main(p, "clap_plugin_params.get_info");
        return s && info && s->paramsInfo(index, info);
    }
    static bool paramsValue(const clap_plugin_t* p, clap_id id, double* value) {
        ClapPluginBase* s = main(p, "clap_plugin_params.get_value");
        return s && value && s->paramsValue(id, value);
    }
    static bool valueToText(const clap_plugin_t* p, clap_id id, double value, char* buffer, uint32_t capacity) {
        ClapPluginBase* s = main(p, "clap_plugin_params.value_to_text");
        return s && s->paramsValueToText(id, value, buffer, capacity);
    }
    static bool textToValue(const clap_plugin_t* p, clap_id id, const char* text, double* value) {
        ClapPluginBase* s = main(p, "clap_plugin_params.text_to_value");
        return s && text && value && s->paramsTextToValue(id, text, value);
    }
    // Cannot go through main(), which would report each legitimate flush from the audio thread. A
    // wrong thread is reported, but the flush still runs; both event lists are passed on
    // unchecked.
    static void flush(const clap_plugin_t* p, const clap_input_events_t* in, const clap_output_events_t* out) {
        ClapPluginBase* s = self(p);
        if (!s) return;
        // Active: the audio thread (or, between process calls, the main
        // thread); inactive: the main thread only.
        if (s->isActive()) {
            if (!s->isAudioThread() && !s->isMainThread())
                s->hostMisbehaving("clap_plugin_params.flush called from neither the audio nor the main thread");
        } else {
            s->checkMainThread("clap_plugin_params.flush");
        }
        s->paramsFlush(in, out);
    }
    static constexpr clap_plugin_params_t params{&paramsCount, &paramsInfo, &paramsValue,
                                                 &valueToText, &textToValue, &flush};

    static uint32_t remoteCount(const clap_plugin_t* p) {
        ClapPluginBase* s = main(p, "clap_plugin_remote_controls.count");
        return s ? s->remoteControlsCount() : 0;
    }
    static bool remoteGet(const clap_plugin_t* p, uint32_t index, clap_remote_controls_page_t* page) {
        ClapPluginBase* s = main(p, "clap_plugin_remote_controls.get");
        return s && page && s->remoteControlsGet(index, page);
    }
    static constexpr clap_plugin_remote_controls_t remoteControls{&remoteCount, &remoteGet};

    static uint32_t notePortsCount(const clap_plugin_t* p, bool isInput) {
        ClapPluginBase* s = main(p, "clap_plugin_note_ports.count");
        return s ? s->notePortsCount(isInput) : 0;
    }
    static bool notePortsGet(const clap_plugin_t* p, uint32_t index, bool isInput, clap_note_port_info_t* info) {
        ClapPluginBase* s = main(p, "clap_plugin_note_ports.get");
        return s && info && s->notePortsInfo(index, isInput, info);
    }
    static constexpr clap_plugin_note_ports_t notePorts{&notePortsCount, &notePortsGet};

    static void onTimer(const clap_plugin_t* p, clap_id id) {
        if (ClapPluginBase* s = main(p, "clap_plugin_timer_support.on_timer")) s->onTimer(id);
    }
    static constexpr clap_plugin_timer_support_t timerSupport{&onTimer};

    static void onFd(const clap_plugin_t* p, int fd, clap_posix_fd_flags_t flags) {
        if (ClapPluginBase* s = main(p, "clap_plugin_posix_fd_support.on_fd")) s->onFd(fd, flags);
    }
    static constexpr clap_plugin_posix_fd_support_t posixFd{&onFd};

    static bool voiceInfoGet(const clap_plugin_t* p, clap_voice_info_t* info) {
        ClapPluginBase* s = main(p, "clap_plugin_voice_info.get");
        return s && info && s->voiceInfoGet(info);
    }
    static constexpr clap_plugin_voice_info_t voiceInfo{&voiceInfoGet};

    static bool guiApi(const clap_plugin_t* p, const char* api, bool floating) {
        ClapPluginBase* s = main(p, "clap_plugin_gui.is_api_supported");
        return s && api && s->guiIsApiSupported(api, floating);
    }
    // This plug-in names no preferred window system: false tells the host so, and the two output
    // arguments stay untouched. The call to main() is there for its thread check alone.
    static bool guiPreferred(const clap_plugin_t* p, const char**, bool*) {
        main(p, "clap_plugin_gui.get_preferred_api");
        return false;
    }
    // guiCreated_ takes the result of guiCreate(), so after a failed attempt the host may try
    // again, while a second create on a living editor is refused before it can replace the first.
    static bool guiCreate(const clap_plugin_t* p, const char* api, bool floating) {
        ClapPluginBase* s = main(p, "clap_plugin_gui.create");
        if (!s || !api) return false;
        if (s->guiCreated_) {
            s->hostMisbehaving("clap_plugin_gui.create was called while the editor exists");
            return false;
        }
        s->guiCreated_ = s->guiCreate(api, floating);
        return s->guiCreated_;
    }
    static void guiDestroy(const clap_plugin_t* p) {
        ClapPluginBase* s = main(p, "clap_plugin_gui.destroy");
        if (!s) return;
        if (!s->guiCreated_) {
            s->hostMisbehaving("clap_plugin_gui.destroy was called without an editor");
            return;
        }
        // Cleared before the editor is taken down, so a destroy that arrives again from within
        // guiDestroy() is turned away by the test above instead of running twice.
        s->guiCreated_ = false;
        s->guiDestroy();
    }
    // From here to guiHide() the functions do not look at guiCreated_, so the implementation
    // itself must cope with a size, scale or show call that comes without an editor.
    static bool guiScale(const clap_plugin_t* p, double scale) {
        ClapPluginBase* s = main(p, "clap_plugin_gui.set_scale");
        return s && s->guiSetScale(scale);
    }
    static bool guiGetSize(const clap_plugin_t* p, uint32_t* width, uint32_t* height) {
        ClapPluginBase* s = main(p, "clap_plugin_gui.get_size");
        return s && width && height && s->guiGetSize(width, height);
    }
    static bool guiCanResize(const clap_plugin_t* p) {
        ClapPluginBase* s = main(p, "clap_plugin_gui.can_resize");
        return s && s->guiCanResize();
    }
    static bool guiHints(const clap_plugin_t* p, clap_gui_resize_hints_t* hints) {
        ClapPluginBase* s = main(p, "clap_plugin_gui.get_resize_hints");
        return s && hints && s->guiGetResizeHints(hints);
    }
    static bool guiAdjust(const clap_plugin_t* p, uint32_t* width, uint32_t* height) {
        ClapPluginBase* s = main(p, "clap_plugin_gui.adjust_size");
        return s && width && height && s->guiAdjustSize(width, height);
    }
    static bool guiSetSize(const clap_plugin_t* p, uint32_t width, uint32_t height) {
        ClapPluginBase* s = main(p, "clap_plugin_gui.set_size");
        return s && s->guiSetSize(width, height);
    }
    static bool guiParent(const clap_plugin_t* p, const clap_window_t* window) {
        ClapPluginBase* s = main(p, "clap_plugin_gui.set_parent");
        return s && window && s->guiSetParent(window);
    }
    // Floating windows tied to a host window are not supported: the answer is false whatever
    // window is passed. Embedding goes through guiParent().
    static bool guiTransient(const clap_plugin_t* p, const clap_window_t*) {
        main(p, "clap_plugin_gui.set_transient");
        return false;
    }
    // The suggested title is ignored; only the thread is checked.
    static void guiTitle(const clap_plugin_t* p, const char*) { main(p, "clap_plugin_gui.suggest_title"); }
    static bool guiShow(const clap_plugin_t* p) {
        ClapPluginBase* s = main(p, "clap_plugin_gui.show");
        return s && s->guiShow();
    }
    static bool guiHide(const clap_plugin_t* p) {
        ClapPluginBase* s = main(p, "clap_plugin_gui.hide");
        return s && s->guiHide();
    }
    static constexpr clap_plugin_gui_t gui{&guiApi,      &guiPreferred,     &guiCreate, &guiDestroy, &guiScale,
                                           &guiGetSize,  &guiCanResize, &guiHints, &guiAdjust, &guiSetSize,
                                           &guiParent,   &guiTransient, &guiTitle, &guiShow,   &guiHide};
};

// Fills the record that the host will hold. plugin_data leads back to this object, and the address
// of cInit also serves as the mark by which from() recognises its own records. No host function is
// called yet: CLAP allows that only from init on, so the thread stored here is provisional and
// cInit() replaces it.
ClapPluginBase::ClapPluginBase(const clap_plugin_descriptor_t* descriptor, const clap_host_t* host)
    : host_(host), mainThread_(std::this_thread::get_id()) {
    plugin_.desc = descriptor;
    plugin_.plugin_data = this;
    plugin_.init = &cInit;
    plugin_.destroy = &cDestroy;
    plugin_.activate = &cActivate;
    plugin_.deactivate = &cDeactivate;
    plugin_.start_processing = &cStartProcessing;
    plugin_.stop_processing = &cStopProcessing;
    plugin_.reset = &cReset;
    plugin_.process = &cProcess;
    plugin_.get_extension = &cGetExtension;
    plugin_.on_main_thread = &cOnMainThread;
}

ClapPluginBase::~ClapPluginBase() = default;

// Tells this class's records from others by their init pointer, so plugin_data is cast only when
// this constructor set it. Changing plugin_.init on a record would make every entry point treat it
// as foreign and answer with its null result. The record must still be alive, since init is read
// from it.
CLAP_RESTING_PATH ClapPluginBase* ClapPluginBase::from(const clap_plugin_t* plugin) {
    if (!plugin || plugin->init != &cInit) return nullptr;
    return static_cast<ClapPluginBase*>(plugin->plugin_data);
}

// --- threads --------------------------------------------------------------------------

bool ClapPluginBase::isMainThread() const {
    // Once the host's thread check is held, its answer replaces the recorded thread altogether.
    if (hostThreadCheck_) return hostThreadCheck_->is_main_thread(host_);
    return std::this_thread::get_id() == mainThread_;
}

// Without the host's check, the audio thread is whichever thread was last recorded by
// cStartProcessing() or cProcess(). Since threadWord() is never 0, a stored 0 matches no thread.
bool ClapPluginBase::isAudioThread() const {
    if (hostThreadCheck_) return hostThreadCheck_->is_audio_thread(host_);
    return threadWord() == audioThread_.load(std::memory_order_relaxed);
}

// Relaxed order is enough: the word is only compared, and no other data is published through it.
void ClapPluginBase::recordAudioThread() {
    audioThread_.store(threadWord(), std::memory_order_relaxed);
}

// Besides checking, this is where waiting reports get out: a fault noted on the audio thread is
// logged at the next entry on the main thread. The name passed in must contain no space, because
// flushReports() uses that to tell a function name from a full sentence.
bool ClapPluginBase::checkMainThread(const char* function) {
    if (isMainThread()) {
        if (reportsPending_.load(std::memory_order_acquire)) flushReports();
        return true;
    }
    hostMisbehaving(function);
    return false;
}

// Writes no waiting reports, unlike checkMainThread(), since formatting and logging do not belong
// in an audio block. cProcess() uses the result; the other callers only want the report.
bool ClapPluginBase::checkAudioThread(const char* function) {
    if (isAudioThread()) return true;
    hostMisbehaving(function);
    return false;
}

// --- reports ------------------------------------------------------------------------------

void ClapPluginBase::hostMisbehaving(const char* text) {
    // The pointer is stored, not the text, so it must stay valid for the object's life; string
    // literals do. Equality is by address as well, which makes a fault repeated on every block
    // cost one short scan and give one log line. There is no lock and no allocation, so the audio
    // thread may call this.
    if (!text) return;
    for (Report& r : reports_) {
        const char* held = r.text.load(std::memory_order_acquire);
        if (held == text) return;
        if (held) continue;
        // Claims an empty slot. If another thread was quicker, the failed exchange loads that
        // thread's text into held: the same text means the fault is already noted, a different one
        // sends the loop to the next slot. Slots thus fill from the front without gaps, which
        // flushReports() relies on.
        if (r.text.compare_exchange_strong(held, text, std::memory_order_acq_rel)) {
            // Set only after the text is in its slot, so a thread that takes the flag finds the
            // text as well.
            reportsPending_.store(true, std::memory_order_release);
            break;
        }
        if (held == text) return;
    }
    // More distinct faults than slots are not reported.
    if (std::this_thread::get_id() == mainThread_ || (hostThreadCheck_ && isMainThread())) flushReports();
}

void ClapPluginBase::flushReports() {
    // The flag is taken down before the slots are read. A report that arrives during the scan
    // raises it again and gets a later pass; clearing it after the loop could lose that report.
    if (!reportsPending_.exchange(false, std::memory_order_acq_rel)) return;
    for (Report& r : reports_) {
        const char* text = r.text.load(std::memory_order_acquire);
        // Slots fill from the front, so the first empty one ends the list.
        if (!text) break;
        // The exchange lets one caller win each slot, so a text is logged once even when two
        // flushes overlap or a later pass meets it again. The slot stays occupied, which is what
        // keeps hostMisbehaving() from noting the same text anew.
        if (r.written.exchange(true, std::memory_order_acq_rel)) continue;
        // The thread checks pass a function's name; other reports a text.
        if (std::strchr(text, ' ')) {
            log(CLAP_LOG_HOST_MISBEHAVING, text);
        } else {
            char line[256];
            std::snprintf(line, sizeof line, "%s called from the wrong thread", text);
            log(CLAP_LOG_HOST_MISBEHAVING, line);
        }
    }
}

void ClapPluginBase::log(clap_log_severity severity, const char* text) { logToHost(severity, text); }

void ClapPluginBase::logToHost(clap_log_severity severity, const char* text) const {
    // Without a usable log extension the message is dropped silently.
    if (hostLog_ && text) hostLog_->log(host_, severity, text);
}

// --- host extensions ---------------------------------------------------------------------

namespace {

// The cast cannot be checked, so T must be the struct that belongs to the id. The table remains
// the host's.
template <typename T>
const T* hostExtension(const clap_host_t* host, const char* id) {
    if (!host || !host->get_extension) return nullptr;
    return static_cast<const T*>(host->get_extension(host, id));
}

}  // namespace

// Runs from cInit() before the plug-in's init(), so that init() can already use the canUse
// functions. The extensions that go through take() are remembered when incomplete; an incomplete
// log or thread check is just left out, and the code falls back to no log or to the recorded
// threads.
void ClapPluginBase::fetchHostExtensions() {
    // Each one is kept only when every function it needs is there.
    auto take = [this](auto* extension, bool complete, Partial partial) {
        // Keeps "absent" apart from "incomplete". A file-descriptor table without modify_fd sets
        // its bit and yields null; a host that offers no such table yields null with no bit, so
        // usable() later stays silent about it.
        if (extension && !complete) partialExtensions_ |= partial;
        return complete ? extension : nullptr;
    };
    if (auto* e = hostExtension<clap_host_log_t>(host_, CLAP_EXT_LOG); e && e->log) hostLog_ = e;
    if (auto* e = hostExtension<clap_host_thread_check_t>(host_, CLAP_EXT_THREAD_CHECK);
        e && e->is_main_thread && e->is_audio_thread)
        hostThreadCheck_ = e;
    auto* pool = hostExtension<clap_host_thread_pool_t>(host_, CLAP_EXT_THREAD_POOL);
    hostThreadPool_ = take(pool, pool && pool->request_exec, kPartialThreadPool);
    auto* latency = hostExtension<clap_host_latency_t>(host_, CLAP_EXT_LATENCY);
    hostLatency_ = take(latency, latency && latency->changed, kPartialLatency);
    auto* timers = hostExtension<clap_host_timer_support_t>(host_, CLAP_EXT_TIMER_SUPPORT);
    hostTimerSupport_ = take(timers, timers && timers->register_timer && timers->unregister_timer, kPartialTimerSupport);
    auto* fds = hostExtension<clap_host_posix_fd_support_t>(host_, CLAP_EXT_POSIX_FD_SUPPORT);
    hostPosixFd_ = take(fds, fds && fds->register_fd && fds->modify_fd && fds->unregister_fd, kPartialPosixFd);
    auto* params = hostExtension<clap_host_params_t>(host_, CLAP_EXT_PARAMS);
    hostParams_ = take(params, params && params->rescan && params->clear && params->request_flush, kPartialParams);
    auto* state = hostExtension<clap_host_state_t>(host_, CLAP_EXT_STATE);
    hostState_ = take(state, state && state->mark_dirty, kPartialState);
    auto* voices = hostExtension<clap_host_voice_info_t>(host_, CLAP_EXT_VOICE_INFO);
    hostVoiceInfo_ = take(voices, voices && voices->changed, kPartialVoiceInfo);
    auto* ports = hostExtension<clap_host_audio_ports_t>(host_, CLAP_EXT_AUDIO_PORTS);
    hostAudioPorts_ = take(ports, ports && ports->is_rescan_flag_supported && ports->rescan, kPartialAudioPorts);
    auto* presets = hostExtension<clap_host_preset_load_t>(host_, CLAP_EXT_PRESET_LOAD);
    // The older id is tried only when the current one gives no table at all. An incomplete table
    // under the current id is not replaced; it counts as partial.
    if (!presets) presets = hostExtension<clap_host_preset_load_t>(host_, CLAP_EXT_PRESET_LOAD_COMPAT);
    hostPresetLoad_ = take(presets, presets && presets->on_error && presets->loaded, kPartialPresetLoad);
    auto* gui = hostExtension<clap_host_gui_t>(host_, CLAP_EXT_GUI);
    hostGui_ = take(gui,
                    gui && gui->resize_hints_changed && gui->request_resize && gui->request_show &&
                        gui->request_hide && gui->closed,
                    kPartialGui);
}

// An incomplete host table is reported when the plug-in first wants to use it, not when it is
// fetched, so gaps in extensions it never needs go unmentioned. partialReported_ then keeps later
// calls from scanning the report slots again.
bool ClapPluginBase::usable(const void* extension, Partial partial, const char* text) {
    if (extension) return true;
    if ((partialExtensions_ & partial) && !(partialReported_ & partial)) {
        partialReported_ |= partial;
        hostMisbehaving(text);
    }
    return false;
}

// In this group each function pairs a host table with its own bit and text, and the three must
// match. Ask before following the pointer: true means that the table is there with the functions
// tested in fetchHostExtensions().
bool ClapPluginBase::canUseThreadPool() {
    return usable(hostThreadPool_, kPartialThreadPool, "clap_host_thread_pool is partially implemented");
}
bool ClapPluginBase::canUseLatency() {
    return usable(hostLatency_, kPartialLatency, "clap_host_latency is partially implemented");
}
bool ClapPluginBase::canUseTimerSupport() {
    return usable(hostTimerSupport_, kPartialTimerSupport, "clap_timer_support is partially implemented");
}
bool ClapPluginBase::canUsePosixFdSupport() {
    return usable(hostPosixFd_, kPartialPosixFd, "clap_posix_fd_support is partially implemented");
}
bool ClapPluginBase::canUseParams() {
    return usable(hostParams_, kPartialParams, "clap_host_params is partially implemented");
}
bool ClapPluginBase::canUseState() {
    return usable(hostState_, kPartialState, "clap_host_state is partially implemented");
}
bool ClapPluginBase::canUseVoiceInfo() {
    return usable(hostVoiceInfo_, kPartialVoiceInfo, "clap_host_voice_info is partially implemented");
}
bool ClapPluginBase::canUseAudioPorts() {
    return usable(hostAudioPorts_, kPartialAudioPorts, "clap_host_audio_ports is partially implemented");
}
bool ClapPluginBase::canUsePresetLoad() {
    return usable(hostPresetLoad_, kPartialPresetLoad, "clap_host_preset_load is partially implemented");
}
bool ClapPluginBase::canUseGui() { return usable(hostGui_, kPartialGui, "clap_host_gui is partially implemented"); }

// --- the plug-in table ---------------------------------------------------------------------

bool ClapPluginBase::cInit(const clap_plugin_t* p) {
    ClapPluginBase* s = self(p);
    if (!s) return false;
    // A repeated init answers true, since the plug-in is indeed ready, but does not run init()
    // again. After a failed init the flag is still false, so another call goes through all the
    // steps.
    if (s->initialized_) {
        s->hostMisbehaving("clap_plugin.init was called twice");
        return true;
    }
    // Without the host's thread check, the thread of init is the main thread.
    s->mainThread_ = std::this_thread::get_id();
    // Must come before the thread check, which then can ask the host and write to its log, and
    // before init(), which may use the host tables.
    s->fetchHostExtensions();
    s->checkMainThread("clap_plugin.init");
    s->initialized_ = s->init();
    return s->initialized_;
}

void ClapPluginBase::cDestroy(const clap_plugin_t* p) {
    ClapPluginBase* s = self(p);
    if (!s) return;
    s->checkMainThread("clap_plugin.destroy");
    // A host that destroys an active plug-in still gets a full deactivation: the flags go down
    // first, then deactivate() runs, so the destructor meets the same state as after an orderly
    // shutdown.
    if (s->isActive()) {
        s->hostMisbehaving("clap_plugin.destroy was called while the plugin is active");
        s->active_.store(false, std::memory_order_release);
        s->processing_.store(false, std::memory_order_release);
        s->deactivate();
    }
    // Last chance for reports that still wait, for instance from the audio thread. It runs
    // whichever thread called, because the slots go with the object.
    s->flushReports();
    // The object must have come from new. The record the host holds is a member of it, so p is
    // invalid from here on.
    delete s;
}

bool ClapPluginBase::cActivate(const clap_plugin_t* p, double rate, uint32_t minFrames, uint32_t maxFrames) {
    ClapPluginBase* s = self(p);
    if (!s) return false;
    s->checkMainThread("clap_plugin.activate");
    if (!s->initialized_) {
        s->hostMisbehaving("clap_plugin.activate was called before init");
        return false;
    }
    if (s->isActive()) {
        s->hostMisbehaving("clap_plugin.activate was called while the plugin is already active");
        return false;
    }
    // Written as a negation so that NaN fails too, since every comparison with NaN is false. A
    // minimum of 64 with a maximum of 32 is refused, as is a maximum of 0; a minimum of 0 with a
    // maximum of 512 passes.
    if (!(rate > 0.0) || minFrames > maxFrames || maxFrames == 0) {
        s->hostMisbehaving("clap_plugin.activate was called with an invalid sample rate or frame count");
        return false;
    }
    if (!s->activate(rate, minFrames, maxFrames)) return false;
    // Raised only once activate() has succeeded. The release store follows its writes, so a thread
    // that reads true with acquire order also sees what was prepared.
    s->active_.store(true, std::memory_order_release);
    return true;
}

void ClapPluginBase::cDeactivate(const clap_plugin_t* p) {
    ClapPluginBase* s = self(p);
    if (!s) return;
    s->checkMainThread("clap_plugin.deactivate");
    if (!s->isActive()) {
        s->hostMisbehaving("clap_plugin.deactivate was called while the plugin is not active");
        return;
    }
    // Deactivating ends processing as well: some hosts (Qtractor on every
    // session close) skip stop_processing, and nothing is lost by it, so it
    // is not reported where their users would read it each time.
    s->processing_.store(false, std::memory_order_release);
    // Both flags are down before deactivate() runs, so it already sees an inactive plug-in.
    // stopProcessing() is not called on this path, so deactivate() must cope with processing that
    // was never stopped.
    s->active_.store(false, std::memory_order_release);
    s->deactivate();
}

bool ClapPluginBase::cStartProcessing(const clap_plugin_t* p) {
    ClapPluginBase* s = self(p);
    if (!s) return false;
    // With no host check to ask, the thread that starts processing is the audio thread by
    // definition. It has to be recorded before the check below, which would otherwise compare with
    // an earlier thread.
    if (!s->hostThreadCheck_) s->recordAudioThread();
    s->checkAudioThread("clap_plugin.start_processing");
    if (!s->isActive()) {
        s->hostMisbehaving("clap_plugin.start_processing was called while the plugin is not active");
        return false;
    }
    // A second start is reported but answered with true, because the plug-in is processing;
    // startProcessing() does not run again.
    if (s->isProcessing()) {
        s->hostMisbehaving("clap_plugin.start_processing was called twice");
        return true;
    }
    if (!s->startProcessing()) return false;
    // Set after startProcessing() has agreed, so a refusal leaves the plug-in active but not
    // processing.
    s->processing_.store(true, std::memory_order_release);
    return true;
}

void ClapPluginBase::cStopProcessing(const clap_plugin_t* p) {
    ClapPluginBase* s = self(p);
    if (!s) return;
    s->checkAudioThread("clap_plugin.stop_processing");
    if (!s->isProcessing()) {
        s->hostMisbehaving("clap_plugin.stop_processing was called while the plugin is not processing");
        return;
    }
    // The reverse of starting: the flag falls first, then the plug-in does its own stopping work.
    s->processing_.store(false, std::memory_order_release);
    s->stopProcessing();
}

void ClapPluginBase::cReset(const clap_plugin_t* p) {
    ClapPluginBase* s = self(p);
    if (!s) return;
    // The audio-thread rule is applied only while active; an inactive plug-in is reset from any
    // thread without a report. A wrong thread does not prevent the reset.
    if (s->isActive()) s->checkAudioThread("clap_plugin.reset");
    s->reset();
}

clap_process_status ClapPluginBase::process(const clap_process_t* process) {
    (void)process;
    // Default for a plug-in without processing of its own: it touches no buffer and tells the host
    // that it may stop calling until something new arrives.
    return CLAP_PROCESS_SLEEP;
}

CLAP_RESTING_PATH clap_process_status ClapPluginBase::cProcess(const clap_plugin_t* p,
                                                               const clap_process_t* process) {
    ClapPluginBase* s = self(p);
    if (!s || !process) return CLAP_PROCESS_ERROR;
    // Without the host's check the thread of the latest block is the audio
    // thread. With it, the host is asked only when a block comes from
    // another thread than the one it last confirmed: asking every block is a
    // call into the host's code for an answer that does not change.
    const uintptr_t thread = threadWord();
    // Say the host confirmed thread A: blocks from A cost one comparison. A block from B asks the
    // host once and, if confirmed, B is stored in place of A. If the host denies it, A stays
    // stored, B's next block asks again, and the fault is still logged only once. The order of the
    // conditions matters: without a host check the second test succeeds at once and the new thread
    // is simply recorded.
    if (thread != s->audioThread_.load(std::memory_order_relaxed) &&
        (!s->hostThreadCheck_ || s->checkAudioThread("clap_plugin.process")))
        s->audioThread_.store(thread, std::memory_order_relaxed);
    // An inactive plug-in must not reach process(), which may depend on what activate() set up. A
    // missing start_processing, below, is milder: it is reported and the block is processed all
    // the same.
    if (!s->isActive()) {
        s->hostMisbehaving("clap_plugin.process was called while the plugin is not active");
        return CLAP_PROCESS_ERROR;
    }
    if (!s->isProcessing()) s->hostMisbehaving("clap_plugin.process was called before start_processing");
    return s->process(process);
}

// Offers a table only when the object says it implements that extension. If it does not, the id
// falls through to extension(), so a request for parameters with implementsParams() false still
// reaches the object there. Ids are compared by content, as the host passes its own copy of the
// string.
const void* ClapPluginBase::cGetExtension(const clap_plugin_t* p, const char* id) {
    ClapPluginBase* s = self(p);
    if (!s || !id) return nullptr;
    auto is = [id](const char* name) { return std::strcmp(id, name) == 0; };
    if (is(CLAP_EXT_LATENCY) && s->implementsLatency()) return &ClapPluginTables::latency;
    if (is(CLAP_EXT_RENDER) && s->implementsRender()) return &ClapPluginTables::render;
    if (is(CLAP_EXT_THREAD_POOL) && s->implementsThreadPool()) return &ClapPluginTables::threadPool;
    if (is(CLAP_EXT_STATE) && s->implementsState()) return &ClapPluginTables::state;
    // The compatibility id gets the same table as the current one, so hosts that know only the
    // older name are served as well. The other pairs below work alike.
    if ((is(CLAP_EXT_PRESET_LOAD) || is(CLAP_EXT_PRESET_LOAD_COMPAT)) && s->implementsPresetLoad())
        return &ClapPluginTables::presetLoadTable;
    if (is(CLAP_EXT_AUDIO_PORTS) && s->implementsAudioPorts()) return &ClapPluginTables::audioPorts;
    if (is(CLAP_EXT_AUDIO_PORTS_CONFIG) && s->implementsAudioPortsConfig()) return &ClapPluginTables::audioPortsConfig;
    if ((is(CLAP_EXT_CONFIGURABLE_AUDIO_PORTS) || is(CLAP_EXT_CONFIGURABLE_AUDIO_PORTS_COMPAT)) &&
        s->implementsConfigurableAudioPorts())
        return &ClapPluginTables::configurable;
    if (is(CLAP_EXT_PARAMS) && s->implementsParams()) return &ClapPluginTables::params;
    if (is(CLAP_EXT_GUI) && s->implementsGui()) return &ClapPluginTables::gui;
    if ((is(CLAP_EXT_REMOTE_CONTROLS) || is(CLAP_EXT_REMOTE_CONTROLS_COMPAT)) && s->implementsRemoteControls())
        return &ClapPluginTables::remoteControls;
    if (is(CLAP_EXT_NOTE_PORTS) && s->implementsNotePorts()) return &ClapPluginTables::notePorts;
    if (is(CLAP_EXT_TIMER_SUPPORT) && s->implementsTimerSupport()) return &ClapPluginTables::timerSupport;
    if (is(CLAP_EXT_POSIX_FD_SUPPORT) && s->implementsPosixFdSupport()) return &ClapPluginTables::posixFd;
    if (is(CLAP_EXT_VOICE_INFO) && s->implementsVoiceInfo()) return &ClapPluginTables::voiceInfo;
    return s->extension(id);
}

void ClapPluginBase::cOnMainThread(const clap_plugin_t* p) {
    ClapPluginBase* s = self(p);
    if (!s) return;
    // When the thread is right, this also writes out reports left by other threads, before the
    // plug-in's own work begins.
    s->checkMainThread("clap_plugin.on_main_thread");
    s->onMainThread();
}
