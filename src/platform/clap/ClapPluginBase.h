#pragma once
// ClapPluginBase: the C function tables of a CLAP plug-in turned into
// overridable operations. It owns the clap_plugin record (whose plugin_data
// points back at the object), answers the host's extension queries for the
// extensions a subclass implements, fetches the host's extensions once at
// init, and checks what the host does: the calling thread of every function
// and the order of init, activate, start/stop processing, process and
// destroy. A host that breaks a rule is reported once per kind of fault
// (never fatal): the call is refused or ignored as the rule says, and the
// plug-in carries on.
//
// Threads: every operation carries the rule of the function it serves
// ([main thread], [audio thread], [any thread]). Without the host's
// thread-check extension the base takes the thread of construction and init
// as the main thread and the thread of the latest process call as the audio
// thread; with it, process asks the host only when its thread changes.
// Reports raised off the main thread are only flagged (lock-free, no system
// call) and written by the next main-thread call.
#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/clap/ClapAbi.h"

class ClapPluginBase {
public:
    // [main thread] `descriptor` and `host` must outlive the object.
    ClapPluginBase(const clap_plugin_descriptor_t* descriptor, const clap_host_t* host);
    virtual ~ClapPluginBase();
    ClapPluginBase(const ClapPluginBase&) = delete;
    ClapPluginBase& operator=(const ClapPluginBase&) = delete;

    // The record handed to the host; its destroy deletes this object.
    const clap_plugin_t* clapPlugin() const { return &plugin_; }
    // The object behind a record made by this class. [any thread]
    static ClapPluginBase* from(const clap_plugin_t* plugin);

    const clap_host_t* host() const { return host_; }
    bool isInitialized() const { return initialized_; }
    bool isActive() const { return active_.load(std::memory_order_acquire); }
    bool isProcessing() const { return processing_.load(std::memory_order_acquire); }

    // Thread questions, answered by the host's thread check when it has a
    // complete one, else by the threads recorded. [any thread]
    bool isMainThread() const;
    bool isAudioThread() const;
    // Whether the host offers a complete thread-check extension.
    bool hasHostThreadCheck() const { return hostThreadCheck_ != nullptr; }

    // Host misbehaviour: logged once per distinct text (a string literal)
    // with the host-misbehaving severity. [any thread, lock-free off the main
    // thread]
    void hostMisbehaving(const char* text);
    // Writes the reports raised off the main thread. [main thread]
    void flushReports();

protected:
    // --- the plug-in ---------------------------------------------------------------
    virtual bool init() { return true; }                                          // [main thread]
    virtual bool activate(double sampleRate, uint32_t minFrames, uint32_t maxFrames) {  // [main thread]
        (void)sampleRate, (void)minFrames, (void)maxFrames;
        return true;
    }
    virtual void deactivate() {}                                                 // [main thread]
    virtual bool startProcessing() { return true; }                              // [audio thread]
    virtual void stopProcessing() {}                                             // [audio thread]
    virtual void reset() {}                                                      // [audio thread]
    // Out of line: cProcess, which guesses this default as the likely
    // target, then compares with its local address, not with one read from
    // the address table.
    virtual clap_process_status process(const clap_process_t* process);          // [audio thread]
    // An extension the base does not serve. [any thread]
    virtual const void* extension(const char* id) {
        (void)id;
        return nullptr;
    }
    virtual void onMainThread() {}  // [main thread]

    // --- extensions: each is offered when its implements… answers true ------------
    virtual bool implementsLatency() const { return false; }
    virtual uint32_t latencyGet() { return 0; }  // [main thread]
    virtual bool implementsRender() const { return false; }
    virtual bool renderHasHardRealtimeRequirement() { return false; }  // [main thread]
    virtual bool renderSetMode(clap_plugin_render_mode mode) {         // [main thread]
        (void)mode;
        return false;
    }
    virtual bool implementsThreadPool() const { return false; }
    virtual void threadPoolExec(uint32_t taskIndex) { (void)taskIndex; }  // [host pool threads]
    virtual bool implementsState() const { return false; }
    virtual bool stateSave(const clap_ostream_t* stream) {  // [main thread]
        (void)stream;
        return false;
    }
    virtual bool stateLoad(const clap_istream_t* stream) {  // [main thread]
        (void)stream;
        return false;
    }
    virtual bool implementsPresetLoad() const { return false; }
    virtual bool presetLoadFromLocation(uint32_t kind, const char* location, const char* loadKey) {  // [main thread]
        (void)kind, (void)location, (void)loadKey;
        return false;
    }
    virtual bool implementsAudioPorts() const { return false; }
    virtual uint32_t audioPortsCount(bool isInput) {  // [main thread]
        (void)isInput;
        return 0;
    }
    virtual bool audioPortsInfo(uint32_t index, bool isInput, clap_audio_port_info_t* info) {  // [main thread]
        (void)index, (void)isInput, (void)info;
        return false;
    }
    virtual bool implementsAudioPortsConfig() const { return false; }
    virtual uint32_t audioPortsConfigCount() { return 0; }                                 // [main thread]
    virtual bool audioPortsGetConfig(uint32_t index, clap_audio_ports_config_t* config) {  // [main thread]
        (void)index, (void)config;
        return false;
    }
    // [main thread, inactive; the base refuses the call while active]
    virtual bool audioPortsSetConfig(clap_id configId) {
        (void)configId;
        return false;
    }
    virtual bool implementsConfigurableAudioPorts() const { return false; }
    // [main thread, inactive]
    virtual bool configurableAudioPortsCanApplyConfiguration(const clap_audio_port_configuration_request_t* requests,
                                                              uint32_t count) {
        (void)requests, (void)count;
        return false;
    }
    virtual bool configurableAudioPortsApplyConfiguration(const clap_audio_port_configuration_request_t* requests,
                                                          uint32_t count) {
        (void)requests, (void)count;
        return false;
    }
    virtual bool implementsParams() const { return false; }
    virtual uint32_t paramsCount() { return 0; }                                // [main thread]
    virtual bool paramsInfo(uint32_t index, clap_param_info_t* info) {          // [main thread]
        (void)index, (void)info;
        return false;
    }
    virtual bool paramsValue(clap_id id, double* value) {  // [main thread]
        (void)id, (void)value;
        return false;
    }
    virtual bool paramsValueToText(clap_id id, double value, char* buffer, uint32_t capacity) {  // [main thread]
        (void)id, (void)value, (void)buffer, (void)capacity;
        return false;
    }
    virtual bool paramsTextToValue(clap_id id, const char* text, double* value) {  // [main thread]
        (void)id, (void)text, (void)value;
        return false;
    }
    // [audio thread while active, else main thread]
    virtual void paramsFlush(const clap_input_events_t* in, const clap_output_events_t* out) { (void)in, (void)out; }
    virtual bool implementsRemoteControls() const { return false; }
    virtual uint32_t remoteControlsCount() { return 0; }  // [main thread]
    virtual bool remoteControlsGet(uint32_t index, clap_remote_controls_page_t* page) {  // [main thread]
        (void)index, (void)page;
        return false;
    }
    virtual bool implementsNotePorts() const { return false; }
    virtual uint32_t notePortsCount(bool isInput) {  // [main thread]
        (void)isInput;
        return 0;
    }
    virtual bool notePortsInfo(uint32_t index, bool isInput, clap_note_port_info_t* info) {  // [main thread]
        (void)index, (void)isInput, (void)info;
        return false;
    }
    virtual bool implementsTimerSupport() const { return false; }
    virtual void onTimer(clap_id timerId) { (void)timerId; }  // [main thread]
    virtual bool implementsPosixFdSupport() const { return false; }
    virtual void onFd(int fd, clap_posix_fd_flags_t flags) { (void)fd, (void)flags; }  // [main thread]
    virtual bool implementsVoiceInfo() const { return false; }
    virtual bool voiceInfoGet(clap_voice_info_t* info) {  // [main thread]
        (void)info;
        return false;
    }
    // The editor. The base refuses a create while an editor exists and a
    // destroy without one (host misbehaviour); everything else is the
    // subclass's. [main thread] throughout.
    virtual bool implementsGui() const { return false; }
    virtual bool guiIsApiSupported(const char* api, bool floating) {
        (void)api, (void)floating;
        return false;
    }
    virtual bool guiCreate(const char* api, bool floating) {
        (void)api, (void)floating;
        return false;
    }
    virtual void guiDestroy() {}
    virtual bool guiSetScale(double scale) {
        (void)scale;
        return false;
    }
    virtual bool guiGetSize(uint32_t* width, uint32_t* height) {
        (void)width, (void)height;
        return false;
    }
    virtual bool guiCanResize() { return false; }
    virtual bool guiGetResizeHints(clap_gui_resize_hints_t* hints) {
        (void)hints;
        return false;
    }
    virtual bool guiAdjustSize(uint32_t* width, uint32_t* height) {
        (void)width, (void)height;
        return false;
    }
    virtual bool guiSetSize(uint32_t width, uint32_t height) {
        (void)width, (void)height;
        return false;
    }
    virtual bool guiSetParent(const clap_window_t* window) {
        (void)window;
        return false;
    }
    virtual bool guiShow() { return false; }
    virtual bool guiHide() { return false; }
    bool isGuiCreated() const { return guiCreated_; }

    // Writes one line for the plug-in's own log (the base's reports go here
    // too). Base: the host's log when it has one. [any thread]
    virtual void log(clap_log_severity severity, const char* text);
    // The host's log, when it has one. [any thread]
    void logToHost(clap_log_severity severity, const char* text) const;

    // Checks used by the subclass's own operations: a wrong thread is
    // reported (the function's name in the text) and the answer is false.
    bool checkMainThread(const char* function);
    bool checkAudioThread(const char* function);

    // The host's extensions, each null unless complete. A partial one is
    // reported with "<name> is partially implemented" when first used
    // through the can… operations below.
    bool canUseHostLog() const { return hostLog_ != nullptr; }
    bool canUseThreadPool();
    bool canUseLatency();
    bool canUseTimerSupport();
    bool canUsePosixFdSupport();
    bool canUseParams();
    bool canUseState();
    bool canUseVoiceInfo();
    bool canUseAudioPorts();
    bool canUsePresetLoad();
    bool canUseGui();

    const clap_host_log_t* hostLog_ = nullptr;
    const clap_host_thread_check_t* hostThreadCheck_ = nullptr;
    const clap_host_thread_pool_t* hostThreadPool_ = nullptr;
    const clap_host_latency_t* hostLatency_ = nullptr;
    const clap_host_timer_support_t* hostTimerSupport_ = nullptr;
    const clap_host_posix_fd_support_t* hostPosixFd_ = nullptr;
    const clap_host_params_t* hostParams_ = nullptr;
    const clap_host_state_t* hostState_ = nullptr;
    const clap_host_voice_info_t* hostVoiceInfo_ = nullptr;
    const clap_host_audio_ports_t* hostAudioPorts_ = nullptr;
    const clap_host_preset_load_t* hostPresetLoad_ = nullptr;
    const clap_host_gui_t* hostGui_ = nullptr;

private:
    // The partial extensions the host offered, reported when used.
    enum Partial : uint32_t {
        kPartialThreadPool = 1,
        kPartialLatency = 2,
        kPartialTimerSupport = 4,
        kPartialPosixFd = 8,
        kPartialParams = 16,
        kPartialState = 32,
        kPartialVoiceInfo = 64,
        kPartialAudioPorts = 128,
        kPartialPresetLoad = 256,
        kPartialGui = 512,
    };
    bool usable(const void* extension, Partial partial, const char* text);
    void fetchHostExtensions();
    void recordAudioThread();

    // The C tables and their trampolines.
    static bool cInit(const clap_plugin_t* p);
    static void cDestroy(const clap_plugin_t* p);
    static bool cActivate(const clap_plugin_t* p, double rate, uint32_t minFrames, uint32_t maxFrames);
    static void cDeactivate(const clap_plugin_t* p);
    static bool cStartProcessing(const clap_plugin_t* p);
    static void cStopProcessing(const clap_plugin_t* p);
    static void cReset(const clap_plugin_t* p);
    static clap_process_status cProcess(const clap_plugin_t* p, const clap_process_t* process);
    static const void* cGetExtension(const clap_plugin_t* p, const char* id);
    static void cOnMainThread(const clap_plugin_t* p);
    friend struct ClapPluginTables;

    clap_plugin_t plugin_{};
    const clap_host_t* host_ = nullptr;
    bool initialized_ = false;
    std::atomic<bool> active_{false};
    std::atomic<bool> processing_{false};
    uint32_t partialExtensions_ = 0;
    uint32_t partialReported_ = 0;
    std::thread::id mainThread_;
    // The thread of the latest process call (its thread pointer); with the
    // host's thread check, the latest one the host confirmed as its audio
    // thread.
    std::atomic<uintptr_t> audioThread_{0};
    bool guiCreated_ = false;

    // Reported texts: a slot holds a text's pointer once it was raised;
    // `written` marks those already in the log.
    static constexpr int kReportSlots = 64;
    struct Report {
        std::atomic<const char*> text{nullptr};
        std::atomic<bool> written{false};
    };
    Report reports_[kReportSlots];
    std::atomic<bool> reportsPending_{false};
};
