#pragma once
// OX_CLAP_Plugin: one instance of the product as a CLAP host sees it. It owns
// one product engine and turns the host's calls (life cycle, state, ports,
// parameters, process and events) into engine calls, and the engine's host
// callbacks into host calls on the thread CLAP allows for each.
//
// Threads:
// - main thread: construction, init, activation, ports, parameters, state,
//   the idle callback, the timer and descriptor callbacks, destruction;
// - audio thread: process, flush while active, the audio-thread handler of
//   engine callbacks, the thread-pool request;
// - host pool threads: the thread-pool exec;
// - any thread: the engine's host callback, which hands what it cannot do on
//   the calling thread to one of two multi-producer rings (main thread,
//   audio thread).
// The audio thread never allocates, locks or logs directly: what it has to
// say goes into a lock-free deferred log that the main thread writes out.
// Main-thread work: the engine's idle timer lives on the main thread's run
// loop, which the instance runs from a 33 ms host timer, from the loop's
// wake-up descriptor (posix-fd-support) or, without timer support, from
// on_main_thread after request_callback.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "OX_CLAP/OX_CLAP_Ring.h"
#include "OX_PluginCore/OX_EditorParamCore.h"
#include "OX_PluginCore/OX_HostBlockWatch.h"
#include "OX_PluginCore/OX_MainThreadRest.h"
#include "OX_PluginCore/OX_ProcessingThread.h"
#include "OrvexFrame/engine/OX_MidiEvent.h"
#include "OrvexFrame/params/OX_ParameterChangeListener.h"
#include "OrvexFrame/std/OX_DeferredLog.h"
#include "platform/clap/ClapPluginBase.h"

class OX_AudioMan;
class OX_CLAP_View_Interface;
class OX_RestLookout;
class OX_X11ViewMan;
class OX_X11EditorView;
class OX_ScriptedMenuPresenter;
class OX_ScriptedDialogPresenter;
class OX_X11Window;
class HeadlessCursorPresenter;
namespace platform::x11 {
class HeadlessAlertPresenter;
class HeadlessTextInputPresenter;
class HeadlessFileChooserPresenter;
}
struct OX_Globals;
struct OX_PluginDefinition;
struct ParamInfo;

class HeadlessPopupPictures;
class OX_CLAP_Plugin : public ClapPluginBase, public OX_ParameterChangeListener {
public:
    // Engine host-callback codes this adapter handles.
    enum HostCode : int32_t {
        kParameterChanged = 1,  // value: internal parameter index
        kPresetChanged = 2,
        kLatencyChanged = 3,    // value: samples
        kNksAssignments = 5,
        kKeyStates = 7,
        kMidiAssignments = 8,
        kVoiceEnded = 9,        // value: channel x 65536 + key
        kVoiceCounts = 10,      // value: capacity x 65536 + count
        kIdleFlush = 11,
        kParameterTitles = 12,
    };

    static constexpr int32_t kCallbackRingSlots = 1024;
    static constexpr int32_t kGuiRingSlots = OX_EditorParamCore::kRingSlots;
    static constexpr int32_t kListEntries = 256;
    static constexpr uint32_t kTimerPeriodMs = 33;
    // With no editor and nothing left for the main thread the instance
    // rests: its timer slows to kRestPeriodMs while active (the block
    // watch's stall check still needs a look now and then) and stops while
    // inactive. The audio thread and other threads ask the host for a
    // main-thread callback when they leave work, and so do the host's own
    // main-thread calls that leave some; each wakes the instance for
    // kAwakeSeconds of ordinary ticks. Some hosts never answer those
    // requests at all (Qtractor's callback is empty): there work the audio
    // thread leaves, a MIDI program change's preset load among it, waits for
    // the next look, so the period stays short enough for a program change
    // to feel prompt while costing the host a few wake-ups a second.
    static constexpr uint32_t kRestPeriodMs = 200;
    // Most looks only look: whether anything is left for the main thread
    // and whether the host still sends blocks, a few loads and the clock.
    // The run loop with the engine's idle tick (which walks the patch for
    // its latency) runs at every kBeatsPerFullLook-th look, about once a
    // second, and at any look that finds work: nothing of it is due more
    // often at rest, and it is most of what a look costs the host's main
    // thread. Where the host watches descriptors the looks in between run
    // on the instance's lookout thread (OX_RestLookout), which wakes the
    // main thread only for what they find: the beat then comes once a
    // second, for the full look alone. Elsewhere the beat takes them.
    static constexpr int32_t kBeatsPerFullLook = 5;
    static constexpr double kAwakeSeconds = 1.0;
    static constexpr double kRestoreWindowSeconds = 1.5;
    // How long an inactive instance's host may leave the editor's edits
    // unflushed before the instance takes them itself.
    static constexpr double kIdleDrainSeconds = 1.0;
    static constexpr uint32_t kNoTimer = 0xFFFFFFFFu;
    // The remote-control pages' requester code and page size.
    static constexpr int32_t kRemoteRequester = 47806;
    static constexpr int32_t kRemotePageSize = 8;
    // Tempo and bar length of a block without transport.
    static constexpr double kDefaultTempo = 110.0;
    static constexpr float kDefaultQuartersPerBar = 4.0f;

    // Seconds on a monotonic clock; the on-load test and the echo window
    // measure from init with it.
    using Clock = double (*)();

    // [main thread] The instance of plug-in definition `definitionIndex`.
    OX_CLAP_Plugin(int32_t definitionIndex, const clap_plugin_descriptor_t* descriptor, const clap_host_t* host);
    ~OX_CLAP_Plugin() override;

    // Tests replace the clock before init. [main thread]
    void setClock(Clock clock) { clock_ = clock; }

    // The engine's host callback. [any thread]
    static void audioManHostCallback(int32_t code, int32_t value, void* instance);
    // The engine's idle callback (every idle tick). [main thread]
    static void idleCallback(void* instance);

    // --- inspection (tests and the editor bridge) -----------------------------------
    OX_AudioMan* getEngine() const { return engine.get(); }
    const clap_audio_ports_config_t& getCurrentConfig() const { return currentConfig; }
    uint32_t getAudioRingSize() const { return audioRing.size(); }
    uint32_t getMainRingSize() const { return mainRing.size(); }
    int32_t getVoiceCount() const { return voiceCount.load(std::memory_order_relaxed); }
    int32_t getVoiceCapacity() const { return voiceCapacity.load(std::memory_order_relaxed); }
    bool isTimerRegistered() const { return timerRegistered; }
    // The instance timer's period (0: none registered). [main thread]
    uint32_t getTimerPeriodMs() const { return timerRegistered ? timerPeriodMs : 0; }
    // How often a resting instance looks: its timer's or its beat's period
    // (0: neither). [main thread]
    uint32_t getLookPeriodMs() const;
    bool hasRestBeat() const { return restBeatFd >= 0; }
    // Beats of the resting beat that ran the run loop (a full look), and all
    // beats served. [main thread]
    int64_t getFullLooks() const { return fullLooks; }
    int64_t getBeats() const { return beats; }
    // Whether the lookout thread looks in between beats, and its looks so
    // far, with those that called the main thread. [main thread]
    bool isLookoutArmed() const;
    int64_t getLookoutLooks() const;
    int64_t getLookoutAsks() const;
    bool isResting() const { return rest.isResting(); }
    // Whether something waits for the instance's idle tick on the main
    // thread. Takes no lock and allocates nothing. [any thread]
    bool hasMainThreadWork() const;
    // What only the main thread knows is left for the idle tick. [main thread]
    bool hasIdleTickWork();
    bool isLatencyChangePending() const { return latencyChangePending.load(std::memory_order_relaxed); }
    const OX_HostBlockWatch& getBlockWatch() const { return blockWatch; }
    // Writes what the audio thread and other threads left in the deferred
    // log. [main thread]
    void drainDeferredLog();

    // One slot of the editor's parameter ring. [main thread writes]
    struct GuiParameterEvent {
        uint32_t index = 0;  // internal parameter index
        float value = 0.0f;
        bool hasValue = false;
        uint32_t flags = 0;  // CLAP event flags
        uint16_t type = CLAP_EVENT_PARAM_VALUE;  // value, gesture begin or gesture end
    };
    // Queues an editor edit for the audio thread (or the next main-thread
    // flush) and asks the host for a flush; false when the ring is full.
    // [main thread]
    bool queueGuiParameterEvent(const GuiParameterEvent& event);

    // --- the editor bridge's side (OX_CLAP_View_Interface) ----------------------
    // Queues one editor event without asking for a flush; false when the
    // ring is full. [main thread]
    bool tryQueueGuiParameterEvent(const GuiParameterEvent& event);
    // The editor's parameter traffic of this instance. [see the core's methods]
    OX_EditorParamCore& getEditorParams() { return editorParams; }
    // The core's event of a CLAP editor event, and back.
    static OX_EditorParamCore::Event toCoreEvent(const GuiParameterEvent& event);
    static uint16_t clapEventType(OX_EditorParamCore::Kind kind);
    // Asks the host for a parameter flush when its params extension is
    // complete. [main thread]
    void requestParameterFlush();
    bool canUseHostParams() { return canUseParams(); }
    // Tells the host that every parameter value may have changed. [main thread]
    void rescanParameterValues();
    // The state changed where the host has no parameter to see it: the
    // host marks its project changed (mark_dirty), when its state
    // extension is complete. [main thread]
    void tellHostStateChanged();
    // Asks the host for an editor of that size (host pixels): false when the
    // host refused; true when it agreed or has no complete gui extension.
    // [main thread]
    bool requestEditorResize(uint32_t width, uint32_t height);
    // The size the host hears for `points` view points: what the editor's
    // surface of that size comes out at, in the host's units. [main thread]
    uint32_t editorPixels(float points) const;
    // `pixels` of the editor's surface in the host's units. [main thread]
    uint32_t editorHostSize(double pixels) const;
    // The editor view's size in view points (the view follows it). [main thread]
    void setEditorViewSize(float width, float height);
    float getEditorViewWidth() const { return editorViewWidth; }
    float getEditorViewHeight() const { return editorViewHeight; }
    // Whether the ring's value events reach the engine: false while an editor
    // bridge exists that has not finished its set-up (it sets the engine
    // itself then). [any thread]
    void setGuiValuesApplied(bool applied) { editorParams.setValuesApplied(applied); }
    // An editor edit that changed a value the host knows no parameter for
    // (an unpublished step value, a complex block such as a step row or the
    // cord layout) but that the patch saves: the host is told its state
    // changed at the next idle tick, so it saves the edit. [any thread]
    void noteUnpublishedEdit() { editorParams.noteUnpublishedEdit(); }
    // Whether the patch text keeps the parameter's value.
    static bool savedWithPatch(const ParamInfo& info);
    // Reports a call on another thread than the main one. [any thread]
    bool checkEditorMainThread(const char* function) { return checkMainThread(function); }

    // --- the editor (OX_CLAP_Gui.cpp) ------------------------------------------------
    // The editor size before one exists, in points.
    static constexpr uint32_t kEditorWidth = 1220;
    static constexpr uint32_t kEditorHeight = 720;
    OX_CLAP_View_Interface* getEditorBridge() const { return editorBridge; }
    OX_X11ViewMan* getEditorViewMan() const { return editorViewMan; }
    OX_X11EditorView* getEditorView() const { return editorView; }
    bool isGuiTimerRegistered() const { return guiTimerId != kNoTimer; }
    // The alerts of a headless editor, answered from the test hook's script.
    platform::x11::HeadlessAlertPresenter* getEditorAlertPresenter() const { return editorAlerts.get(); }

    // OX_ParameterChangeListener: a meter or output parameter changed while
    // the engine rendered. [audio thread]
    void parameterChanged(int32_t index, float value) override;
    // Only automatable meters reach the host (as parameter values).
    uint32_t heardMeterFlags() const override;

protected:
    // --- ClapPluginBase ---------------------------------------------------------------
    bool init() override;
    bool activate(double sampleRate, uint32_t minFrames, uint32_t maxFrames) override;
    void deactivate() override;
    bool startProcessing() override { return true; }
    void stopProcessing() override {}
    void reset() override;
    clap_process_status process(const clap_process_t* process) override;
    const void* extension(const char* id) override;
    void onMainThread() override;
    void log(clap_log_severity severity, const char* text) override;

    bool implementsLatency() const override { return true; }
    uint32_t latencyGet() override;
    bool implementsRender() const override { return true; }
    bool renderHasHardRealtimeRequirement() override { return false; }
    bool renderSetMode(clap_plugin_render_mode mode) override;
    bool implementsThreadPool() const override { return true; }
    void threadPoolExec(uint32_t taskIndex) override;
    bool implementsState() const override { return true; }
    bool stateSave(const clap_ostream_t* stream) override;
    bool stateLoad(const clap_istream_t* stream) override;
    bool implementsPresetLoad() const override { return true; }
    bool presetLoadFromLocation(uint32_t kind, const char* location, const char* loadKey) override;
    bool implementsAudioPorts() const override { return true; }
    uint32_t audioPortsCount(bool isInput) override;
    bool audioPortsInfo(uint32_t index, bool isInput, clap_audio_port_info_t* info) override;
    bool implementsAudioPortsConfig() const override { return true; }
    uint32_t audioPortsConfigCount() override;
    bool audioPortsGetConfig(uint32_t index, clap_audio_ports_config_t* config) override;
    bool implementsConfigurableAudioPorts() const override { return true; }
    bool configurableAudioPortsCanApplyConfiguration(const clap_audio_port_configuration_request_t* requests,
                                                      uint32_t count) override;
    bool configurableAudioPortsApplyConfiguration(const clap_audio_port_configuration_request_t* requests,
                                                  uint32_t count) override;
    bool implementsParams() const override { return true; }
    uint32_t paramsCount() override;
    bool paramsInfo(uint32_t index, clap_param_info_t* info) override;
    bool paramsValue(clap_id id, double* value) override;
    bool paramsValueToText(clap_id id, double value, char* buffer, uint32_t capacity) override;
    bool paramsTextToValue(clap_id id, const char* text, double* value) override;
    void paramsFlush(const clap_input_events_t* in, const clap_output_events_t* out) override;
    bool implementsRemoteControls() const override { return true; }
    uint32_t remoteControlsCount() override;
    bool remoteControlsGet(uint32_t index, clap_remote_controls_page_t* page) override;
    bool implementsNotePorts() const override { return true; }
    uint32_t notePortsCount(bool isInput) override;
    bool notePortsInfo(uint32_t index, bool isInput, clap_note_port_info_t* info) override;
    bool implementsTimerSupport() const override { return true; }
    void onTimer(clap_id timerId) override;
    bool implementsPosixFdSupport() const override { return true; }
    void onFd(int fd, clap_posix_fd_flags_t flags) override;
    bool implementsVoiceInfo() const override { return false; }
    bool voiceInfoGet(clap_voice_info_t* info) override;
    bool implementsGui() const override { return true; }
    bool guiIsApiSupported(const char* api, bool floating) override;
    bool guiCreate(const char* api, bool floating) override;
    void guiDestroy() override;
    bool guiSetScale(double scale) override;
    bool guiGetSize(uint32_t* width, uint32_t* height) override;
    bool guiCanResize() override { return false; }
    bool guiGetResizeHints(clap_gui_resize_hints_t* hints) override;
    bool guiAdjustSize(uint32_t* width, uint32_t* height) override;
    bool guiSetSize(uint32_t width, uint32_t height) override;
    bool guiSetParent(const clap_window_t* window) override;
    bool guiShow() override;
    bool guiHide() override;

public:
    // Selects configuration `id` (its index). [main thread]
    bool audioPortsSetConfig(clap_id id) override;
    // The thread-pool request bound into the engine. [audio thread]
    bool threadPoolRequest(int32_t taskCount);
    // Sets the render globals' sample rate fields and resets the engine.
    void setSampleRate(double rate);
    // Applies a transport record to the render globals. [audio thread]
    void handleClapTimingEvent(const clap_event_transport_t* transport);

    // The event source the engine pulls the block's host events from.
    class OX_CLAP_EventQueue : public iOX_ExternalEventQueue {
    public:
        void deliverEvents(int32_t from, int32_t to) override;
        bool mayDeliver() const override { return inputEvents && nextIndex < count; }

        // Null for a block without input events.
        const clap_input_events_t* inputEvents = nullptr;
        const clap_output_events_t* outputEvents = nullptr;
        uint32_t count = 0;  // the block's input events, asked of the host once
        uint32_t nextIndex = 0;
        OX_CLAP_Plugin* instance = nullptr;
        OX_AudioMan* engine = nullptr;
        int32_t timeOffset = 0;
        int32_t blockLength = 0;  // the frame count of the current process call
    };

private:
    struct CallbackMessage {
        int32_t code = 0;
        int32_t value = 0;
        OX_CLAP_Plugin* instance = nullptr;
    };
    struct ParameterChange {
        int32_t index = 0;
        float value = 0.0f;
    };

    // The handlers of engine callbacks on their own threads.
    void handleAudioThreadMessage(int32_t code, int32_t value);
    void handleMainThreadMessage(int32_t code, int32_t value);
    void drainAudioRing();
    void drainMainRing();
    void enqueue(bool audio, int32_t code, int32_t value);
    // Marks the calling thread as the one running this instance's process
    // (or audio-thread flush) call, whose engine callbacks are handled at
    // once; every other thread queues them.
    void setProcessingThread(bool on) { on ? processingThread.enter() : processingThread.leave(); }
    // Runs the main thread's run loop once without waiting.
    void runMainLoopOnce();
    // Registers the instance timer with `periodMs` (0: none) in place of the
    // one registered; inside on_timer, from the next on_main_thread.
    // [main thread]
    void setInstanceTimer(uint32_t periodMs);
    void applyDeferredTimerChange();
    // Arms the beat with `periodMs` (0: disarms). [main thread]
    void setRestBeat(uint32_t periodMs);
    // The beat or the slow timer of a resting instance. [main thread]
    void restTimers();
    // A beat, or a call of the lookout (`fd`), that only looks: true when
    // it found nothing to do (its descriptor is read then); false when it
    // wants the full look (every beat does while the lookout looks in
    // between). [main thread]
    bool lookOnly(int fd);
    // The lookout's look: work left for the main thread, or blocks that
    // stopped coming before the host counts as stalled (the main thread's
    // stall check counts from its looks). [lookout thread]
    static bool lookoutLook(void* instance);
    // Ordinary ticks for kAwakeSeconds from now. [main thread]
    void wakeMainThreadService();
    // After an instance-timer tick: rests when nothing is left to do.
    // [main thread]
    void restWhenQuiet();
    // A resting instance with work left asks the host for a main-thread
    // callback (once until it comes). [any thread]
    void askForMainThreadIfResting();
    // The editor's X11 window under the host's `parent`; false without a
    // display or a visual it can paint.
    bool openEditorWindow(unsigned long parent);
    void closeEditorWindow();
    // The host's main-thread services: timer, descriptor or callbacks.
    void startMainThreadService();
    void stopMainThreadService();
    // Whether `seconds` of the clock lie within the restore window of init.
    bool withinRestoreWindow() const;
    // Reports a failure to the framework log and, as host misbehaviour, to the host.
    void reportFailure(const char* text);
    // The log's warnings and errors, for the host's log. [any thread]
    static void forwardLogLine(void* context, int severity, const char* line);

    // The editor: tear-down in the order the view needs (view out of its
    // window, view manager, bridge), the host GUI timer, the test hook.
    void closeEditor();
    const void* testEditorExtension();
    void registerGuiTimer();
    void unregisterGuiTimer();
    void followEditorIdle();
    void followEditorIdleLater();
    // Asks the host for on_main_thread, once until it comes. [any thread]
    void requestCallbackOnce();
    void callSoonOutsideOnTimer();
    struct TestEditorTables;
    friend struct TestEditorTables;
    class EditorEventSink;
    friend class EditorEventSink;

    // Host state text.
    // Applies a state text read whole; false (engine untouched, logged) for a
    // text that holds no patch of this product. The restore's own changes
    // reach the editor, not the host (no rescan, echo or mark_dirty).
    bool loadStateText(const char* data, int64_t length, bool onLoad);

    // The editor's queued events taken into the engine on the main thread of
    // an inactive instance, or of an active one whose engine it holds; true
    // when a value went in that the host was not told of (no output stream
    // here). [main thread]
    bool drainEditorOnMainThread();
    // The same for an active instance whose host sends no blocks: under the
    // block watch's hold, so that a block that comes meanwhile leaves the
    // engine alone. [main thread]
    bool drainEditorWhileHeld();
    // The idle tick's part: an inactive instance whose host left the
    // editor's events unflushed for kIdleDrainSeconds, or an active one whose
    // host stopped sending blocks and left them as long, takes them itself,
    // and the host re-reads the values and learns that the state changed.
    // [main thread]
    void drainEditorWhileIdle();
    // A state saved now holds the editor's last edits: an active instance
    // waits briefly for its host's next block to take them, then takes them
    // itself. [main thread]
    void takeEditsBeforeSave();

    // Parameters (OX_CLAP_Params.cpp).
    const ParamInfo* findPublished(clap_id id);
    void fillParamInfo(const ParamInfo& info, clap_param_info_t* out);
    void applyParameterValueEvent(const clap_event_param_value_t* event);
    void echoParameter(int32_t index);
    // A learned MIDI controller moved the parameter: the host hears and
    // records its value as it does a knob's. [audio thread]
    void tellHostControllerValue(int32_t index);
    void sendGuiParameterEvents(const clap_output_events_t* out);
    void pushParameterValue(const clap_output_events_t* out, uint32_t id, double value, uint32_t flags,
                            uint16_t type);
    bool isGuiHeld(uint32_t id) const;
    void setEngineParameter(int32_t index, float value);

    // Process and events (OX_CLAP_Process.cpp).
    void dispatchEvent(const clap_event_header_t* event, const clap_output_events_t* out, int32_t shift);
    void dispatchMidi(const clap_event_midi_t* midi, int32_t time);
    // False (outputs silenced) when a buffer announces channels without
    // 32-bit data.
    bool setChannelPointers(const clap_process_t* process, OX_Globals* g);
    // The render's channel pointers past these counts are null: the last
    // call set none there (this instance's process is their only writer).
    // The unusable buffers' block: every list cleared, the outputs silenced.
    void refuseUnusableBuffers(const clap_process_t* process, OX_Globals* g);
    // The parts of process a resting block does not take (out of line).
    clap_process_status processWithoutEngine();
    clap_process_status processHeldOff(const clap_process_t* process);
    void applyParameterEventsOnly();
    void reportParameterChanges(const clap_output_events_t* out);
    void reportNoteEnds(const clap_output_events_t* out);
    void timingWithoutGlobals();
    void transportStartedOrStopped(bool isPlaying);
    // Silence in every output the host passed.
    static void silenceOutputs(const clap_process_t* process);
    // The block's time as the block watch reads it.
    static OX_HostBlockWatch::BlockTime blockTime(const clap_process_t* process, double sampleRate);

    // What a resting block reads and writes, together on a few lines (a
    // host's audio thread meets them cold): first of the members.
    std::unique_ptr<OX_AudioMan> engine;
    OX_HostBlockWatch blockWatch;
    OX_ProcessingThread processingThread;
    OX_CLAP_EventQueue eventQueue;
    const clap_output_events_t* currentOutputEvents = nullptr;
    uint32_t currentEventTime = 0;
    // The render's channel pointers past these counts are null: the last
    // call set none there (this instance's process is their only writer).
    struct ChannelPointersSet {
        uint8_t inputs = 16;
        uint8_t sideChain = 16;
        uint8_t outputs = 16;
    };
    ChannelPointersSet channelPointersSet;
    bool playing = false;
    // Set while a MIDI controller message goes into the engine: the values
    // it changes are the player's edits. [audio thread]
    bool controllerDispatch = false;
    // The host's timer support was usable at init (set before any process
    // call, read by them).
    bool timerSupported = false;
    std::atomic<bool> callbackRequested{false};
    // The main channel counts of currentConfig (set with it), which the
    // block reads far from the rest of it.
    uint32_t mainInputChannels = 0;
    uint32_t mainOutputChannels = 0;
    // Fixed lists of the audio thread (below, with the large members);
    // entries beyond them are counted.
    int32_t parameterChangeCount = 0;
    int32_t noteEndCount = 0;
    int64_t framesSinceCallback = 0;
    // Frames processed since a block without events last looked for work
    // left for the main thread. [audio thread]
    int64_t framesSinceLook = 0;
    // Messages pushed into the audio and main rings, counted once in, and
    // the counts at which their consumers last began to drain: a block (and
    // a look for main-thread work) that finds them equal leaves the rings,
    // whose indices and slots lie on pages of their own far down the
    // object, untouched.
    OX_RingPushCount audioRingPushes;
    OX_RingPushCount mainRingPushes;
    OX_MainThreadRest rest;

    const int32_t definitionIndex;
    const OX_PluginDefinition* definition = nullptr;
    bool timerRegistered = false;
    uint32_t timerId = kNoTimer;
    uint32_t timerPeriodMs = 0;
    // Inside the host's on_timer, the instance's timers stay as they are:
    // a host may iterate its timers while it calls them (one crashed when
    // the timer being called went away). The change waits for
    // on_main_thread, asked for at once.
    bool inTimerCall = false;
    uint32_t deferredTimerPeriodMs = 0;
    bool timerChangeDeferred = false;
    // The resting beat: a timer descriptor the host watches (-1: none) and
    // its period (0: disarmed).
    int restBeatFd = -1;
    uint32_t restBeatMs = 0;
    int32_t beatsSinceFullLook = 0;
    int64_t fullLooks = 0;
    int64_t beats = 0;
    // The looks between beats, where the host watches its descriptor
    // (null elsewhere), and the block count its last look saw (or the
    // arming found). [lookout thread while armed]
    std::unique_ptr<OX_RestLookout> lookout;
    uint64_t lookoutBlocks = ~uint64_t{0};
    bool fdRegistered = false;
    int32_t registeredFd = -1;
    clap_audio_ports_config_t currentConfig{};
    std::atomic<int32_t> reportedVoiceCount{-1};
    std::atomic<int32_t> voiceCount{16};
    std::atomic<int32_t> voiceCapacity{16};
    int64_t startupEpochSeconds = 0;
    double startupTime = 0.0;
    bool started = false;
    std::unordered_map<std::string, std::string> wrapperHostMap;

    int32_t guiFlushRequests = 0;

    bool engineMissingLogged = false;
    bool globalsMissingLogged = false;
    std::atomic<bool> latencyChangePending{false};
    std::atomic<bool> fullRescanPending{false};  // ranges changed while active
    void rescanPendingRanges();

    int32_t guiHeldCount = 0;
    std::atomic<uint32_t> listDrops{0};

    bool shortModuleNames = false;
    // The idle drain: events have waited since idleDrainSince with no drain
    // after the count idleDrainMark; a state save took values the host must
    // re-read. [main thread]
    bool idleDrainArmed = false;
    uint64_t idleDrainMark = 0;
    double idleDrainSince = 0.0;
    bool hostValuesStale = false;
    Clock clock_;

    // Last, the large members: a resting block reads none of them but a
    // ring's indices, and the fields above, which it reads, stay together
    // on a few pages (a resting block meets them cold in a host).
    // The editor's values on their way to the engine and the host, and the
    // host's on their way to the editor.
    OX_EditorParamCore editorParams;
    float editorViewWidth = 0.0f;
    float editorViewHeight = 0.0f;
    OX_CLAP_View_Interface* editorBridge = nullptr;  // owned, from the first create to destroy
    OX_X11EditorView* editorView = nullptr;  // owned
    OX_X11ViewMan* editorViewMan = nullptr;       // owned
    double editorScale = 1.0;                        // pixels per point (set_scale, else the host's toolkit's)
    double editorSizeScale = 1.0;                    // pixels per unit of the sizes the host hears
    bool editorScaleFromHost = false;                // set_scale was called: the toolkit's no longer counts
    uint32_t guiTimerId = kNoTimer;
    bool editorHidden = false;  // the host hid the editor (gui.hide)
    bool editorHeadless = false;                     // opened by the test hook
    std::unique_ptr<HeadlessPopupPictures> editorPopups;  // headless only: popups left open
    std::unique_ptr<OX_ScriptedMenuPresenter> editorMenus;
    std::unique_ptr<OX_ScriptedDialogPresenter> editorDialogs;
    std::unique_ptr<platform::x11::HeadlessAlertPresenter> editorAlerts;
    std::unique_ptr<platform::x11::HeadlessTextInputPresenter> editorTexts;  // headless only
    std::unique_ptr<HeadlessCursorPresenter> editorCursors;                    // headless only
    // The editor's window in the host's (set_parent), its connection's
    // descriptor registered with the host.
    std::unique_ptr<OX_X11Window> editorWindow;
    int editorWindowFd = -1;
    std::unique_ptr<platform::x11::HeadlessFileChooserPresenter> editorFiles;
    OX_CLAP_Ring<CallbackMessage, kCallbackRingSlots> mainRing;
    OX_CLAP_Ring<CallbackMessage, kCallbackRingSlots> audioRing;
    ParameterChange parameterChanges[kListEntries];
    uint32_t noteEnds[kListEntries];
    uint32_t guiHeld[kListEntries];
    OX_DeferredLog deferredLog;
};

// The plug-in definition of a bundle index, or null. [any thread]
const OX_PluginDefinition* OX_CLAP_definitionAt(int32_t index);
