#pragma once
// OX_VST3_Processor: one plug-in instance as a VST 3 host sees it. The one
// object is the audio component and the edit controller at once: component
// and controller state are the same bytes, and the host finds every
// interface on the same object. It owns the instance's engine from
// initialize to terminate and translates the host's calls (buses,
// set-up, process, parameters, MIDI mapping, units and programs, state)
// into engine calls, and the engine's host callbacks into host
// notifications.
//
// Sources: OX_VST3_Processor.cpp (life cycle, engine callbacks, restart
// flags, main-thread service), OX_VST3_Params.cpp (parameters and the
// controller), OX_VST3_Proxies.cpp (MIDI-controller proxies, the program
// parameter, units and program lists), OX_VST3_Process.cpp (buses, set-up,
// process), OX_VST3_State.cpp (state), OX_VST3_Entry.cpp (factory and
// module entries).
//
// Threads:
// - main thread: construction, initialize, terminate, buses, set-up, the
//   controller operations, state, the engine's idle tick (codes 11 and the
//   idle callback), the host's run-loop timer and descriptor callbacks;
// - audio thread: process and the engine's meter reports during render;
// - any thread: the engine's host callback, which reports values changed on
//   the audio thread in the same block and everything else through atomic
//   restart flags and a lock-free ring to the main thread.
// process allocates nothing, locks nothing and logs only through the
// deferred log that the main thread writes out.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "OX_PluginCore/OX_EditorParamCore.h"
#include "OX_PluginCore/OX_HostBlockWatch.h"
#include "OX_PluginCore/OX_MainThreadRest.h"
#include "OX_PluginCore/OX_ProcessingThread.h"
#include "OrvexFrame/params/OX_ParameterChangeListener.h"
#include "OrvexFrame/std/OX_MpscRing.h"
#include "OrvexFrame/std/OX_DeferredLog.h"
#include "platform/vst3/Vst3AudioEffect.h"

class OX_AudioMan;
struct ParamInfo;
class ZkaParameter;
class OX_VST3_ViewInterface;
class OX_RestLookout;
namespace platform::runloop {
class RunLoop;
}

class OX_VST3_Processor : public vst3::AudioEffect,
                          public vst3::IEditController,
                          public vst3::IMidiMapping,
                          public vst3::IUnitInfo,
                          public OX_ParameterChangeListener {
public:
    // Engine host-callback codes this adapter handles.
    enum HostCode : int32_t {
        kParameterChanged = 1,  // value: internal parameter index
        kPresetChanged = 2,
        kLatencyChanged = 3,
        kNksKeyColours = 4,
        kNksAssignments = 5,
        kMidiAssignments = 8,
        kIdleFlush = 11,
        kParameterTitles = 12,
    };

    // Parameter ids beyond the engine's: unpublished engine parameters,
    // MIDI-controller proxies, the bypass switch and the program parameter.
    static constexpr int32_t kInternalIdBase = 100000;
    static constexpr int32_t kProxyIdBase = 200000;
    static constexpr int32_t kProxyCount = 2080;  // 130 controllers x 16 channels
    static constexpr int32_t kChannelPressurePosition = 128 * 16;
    static constexpr int32_t kPitchBendPosition = 129 * 16;
    static constexpr int32_t kBypassId = 400000;
    static constexpr int32_t kProgramId = 400001;
    static constexpr int32_t kProgramCount = 128;

    static constexpr int32_t kOutputQueueSize = 1024;
    static constexpr uint32_t kTimerPeriodMs = 33;
    // With its editor closed and nothing left for the main thread the
    // instance rests: its run-loop timer goes, and while active a beat of
    // its own (a timer descriptor the host's run loop watches) looks in
    // every kRestPeriodMs, for the block watch's stall check and for what
    // the audio thread left (it may make no system call, and VST 3 offers
    // no other way to ask for the main thread: a program change the host
    // sends in a block waits for the next beat). Inactive, nothing runs;
    // other threads that leave work wake the run loop's descriptor. The
    // host's own calls that leave work, and the editor, wake the instance
    // for kAwakeSeconds of ordinary ticks.
    static constexpr uint32_t kRestPeriodMs = 200;
    // Most beats only look: whether anything is left for the main thread
    // and whether the host still sends blocks. The run loop with the
    // engine's idle tick (which walks the patch for its latency) runs at
    // every kBeatsPerFullLook-th beat, about once a second, and at any beat
    // that finds work: nothing of it is due more often at rest, and it is
    // most of what a beat costs the host's main thread.
    static constexpr int32_t kBeatsPerFullLook = 5;
    // Where the host's run loop serves a third descriptor, the looks between
    // the full ones run on the process's lookout thread (OX_RestLookout),
    // which wakes the host's loop only for what it finds: the beat then
    // comes once a second, every one a full look.
    static constexpr double kAwakeSeconds = 1.0;
    static constexpr int32_t kHostNameBytes = 256;
    static constexpr int32_t kStateHeaderBytes = 128;
    static constexpr int32_t kProgramNameBytes = 64;
    // Tempo and bar of a block without process context.
    static constexpr double kDefaultTempo = 120.0;

    // Seconds since the epoch; the in-song rule of the state compares the
    // engine's creation second with it. Tests replace it.
    using EpochClock = int64_t (*)();
    // Seconds on a steady clock, for the watch over the host's blocks.
    using SteadyClock = double (*)();

    // [main thread] An instance for `plugInID`; the engine comes with initialize.
    explicit OX_VST3_Processor(int32_t plugInID);

    // The creation function of the product's class: a new processor as its
    // IAudioProcessor face, with one reference.
    static vst3::FUnknown* createInstance(void* context);

    // --- FUnknown [any thread] ----------------------------------------------------------
    vst3::tresult queryInterface(const vst3::TUID iid, void** obj) override;
    vst3::uint32 addRef() override;
    vst3::uint32 release() override;

    // --- IPluginBase, shared by component and controller [main thread] ------------------
    vst3::tresult initialize(vst3::FUnknown* context) override;
    vst3::tresult terminate() override;

    // --- IComponent and IEditController state [main thread] -------------------------------
    vst3::tresult setState(vst3::IBStream* state) override;
    vst3::tresult getState(vst3::IBStream* state) override;

    // --- IAudioProcessor ----------------------------------------------------------------
    vst3::tresult setBusArrangements(vst3::SpeakerArrangement* inputs, vst3::int32 numIns,
                                     vst3::SpeakerArrangement* outputs, vst3::int32 numOuts) override;
    vst3::tresult getBusArrangement(vst3::BusDirection dir, vst3::int32 index,
                                    vst3::SpeakerArrangement& arrangement) override;
    vst3::tresult canProcessSampleSize(vst3::int32 symbolicSampleSize) override;
    vst3::uint32 getLatencySamples() override;
    vst3::tresult setupProcessing(vst3::ProcessSetup& setup) override;
    // [audio thread] Always kResultOk.
    vst3::tresult process(vst3::ProcessData& data) override;
    // While the host processes, the editor's values reach the engine in
    // process; otherwise at the main thread's ticks. [any thread]
    vst3::tresult setProcessing(vst3::TBool state) override;
    // Wakes a resting instance. [main thread]
    vst3::tresult setActive(vst3::TBool state) override;
    vst3::uint32 getTailSamples() override;
    // The same operation as process under its fixed name. [audio thread]
    vst3::tresult process16518(vst3::ProcessData& data);

    // --- IEditController [main thread] ----------------------------------------------------
    vst3::tresult setComponentState(vst3::IBStream* state) override;
    vst3::int32 getParameterCount() override;
    vst3::tresult getParameterInfo(vst3::int32 paramIndex, vst3::ParameterInfo& info) override;
    vst3::tresult getParamStringByValue(vst3::ParamID id, vst3::ParamValue valueNormalized,
                                        vst3::String128 string) override;
    vst3::tresult getParamValueByString(vst3::ParamID id, vst3::TChar* string,
                                        vst3::ParamValue& valueNormalized) override;
    vst3::ParamValue normalizedParamToPlain(vst3::ParamID id, vst3::ParamValue valueNormalized) override;
    vst3::ParamValue plainParamToNormalized(vst3::ParamID id, vst3::ParamValue plainValue) override;
    vst3::ParamValue getParamNormalized(vst3::ParamID id) override;
    vst3::tresult setParamNormalized(vst3::ParamID id, vst3::ParamValue value) override;
    vst3::tresult setComponentHandler(vst3::IComponentHandler* handler) override;
    // "editor" or "Editor": the instance's one editor view, made on the
    // first request and kept; each answer carries a reference.
    vst3::IPlugView* createView(vst3::FIDString name) override;

    // --- IMidiMapping [main thread] ------------------------------------------------------
    vst3::tresult getMidiControllerAssignment(vst3::int32 busIndex, vst3::int16 channel,
                                              vst3::CtrlNumber midiControllerNumber, vst3::ParamID& id) override;

    // --- IUnitInfo [main thread] --------------------------------------------------------------
    vst3::int32 getUnitCount() override;
    vst3::tresult getUnitInfo(vst3::int32 unitIndex, vst3::UnitInfo& info) override;
    vst3::int32 getProgramListCount() override;
    vst3::tresult getProgramListInfo(vst3::int32 listIndex, vst3::ProgramListInfo& info) override;
    vst3::tresult getProgramName(vst3::ProgramListID listId, vst3::int32 programIndex, vst3::String128 name) override;
    vst3::tresult getProgramInfo(vst3::ProgramListID listId, vst3::int32 programIndex, vst3::CString attributeId,
                                 vst3::String128 attributeValue) override;
    vst3::tresult hasProgramPitchNames(vst3::ProgramListID listId, vst3::int32 programIndex) override;
    vst3::tresult getProgramPitchName(vst3::ProgramListID listId, vst3::int32 programIndex, vst3::int16 midiPitch,
                                      vst3::String128 name) override;
    vst3::UnitID getSelectedUnit() override;
    vst3::tresult selectUnit(vst3::UnitID unitId) override;
    vst3::tresult getUnitByBus(vst3::MediaType type, vst3::BusDirection dir, vst3::int32 busIndex,
                               vst3::int32 channel, vst3::UnitID& unitId) override;
    vst3::tresult setUnitProgramData(vst3::int32 listOrUnitId, vst3::int32 programIndex,
                                     vst3::IBStream* data) override;

    // --- OX_ParameterChangeListener [audio thread, inside render] ---------------------------
    // A meter-like parameter changed: queued for this block's output changes.
    void parameterChanged(int32_t index, float value) override;
    // Only automatable meters reach the host (reportOutputChanges drops the
    // others), so the polls read no other.
    uint32_t heardMeterFlags() const override;

    // The class-name chain: "OX_VST3_Processor", then the base's.
    bool isTypeOf(const char* name, bool askBaseClass = true) const override;

    // The engine's host callback. [any thread]
    static void audioManHostCallback(int32_t code, int32_t value, void* context);
    // The engine's idle callback, every idle tick before code 11. [main thread]
    static void idleCallback(void* context);

    // --- inspection (tests, the editor view) ---------------------------------------------
    OX_AudioMan* getEngine() const { return engine.get(); }
    vst3::IComponentHandler* getComponentHandler() const { return componentHandler; }
    int32_t getPlugInID() const { return plugInID; }
    bool isCubaseHost() const { return cubaseHost; }
    int32_t getRestartFlags() const { return restartFlags.load(std::memory_order_acquire); }
    int32_t getCurrentProgram() const { return currentProgram.load(std::memory_order_relaxed); }
    int32_t getOutputQueueCount() const { return outputCount; }
    bool hasRunLoopService() const { return runLoopLink != nullptr; }
    bool isResting() const { return rest.isResting(); }
    // How often the instance looks in: the run-loop timer's period while
    // awake, the beat's while resting (0: neither). [main thread]
    uint32_t getLookPeriodMs() const;
    bool hasRestBeat() const { return restBeatFd >= 0; }
    // Beats of the resting beat that ran the run loop (a full look), and all
    // beats served. [main thread]
    int64_t getFullLooks() const { return fullLooks; }
    int64_t getBeats() const { return beats; }
    // Whether the lookout thread looks in between beats, and its looks so
    // far and those that asked for the main thread. [main thread]
    bool isLookoutArmed() const;
    int64_t getLookoutLooks() const;
    int64_t getLookoutAsks() const;
    // A call for descriptor `fd` that only looks: true when it was the beat
    // or the lookout and found nothing to do (the descriptor is read then);
    // false when the call runs as ever. [main thread]
    bool lookOnlyAtBeat(int fd);
    // Whether something waits for the idle tick. [main thread]
    bool hasMainThreadWork() const;
    // Ordinary ticks for kAwakeSeconds from now: the host's calls that
    // leave work and the editor's opening and closing. [main thread]
    void wakeMainThreadService();
    OX_VST3_ViewInterface* getView() const { return view.load(std::memory_order_acquire); }
    // Hands what the engine changed to the editor now. [main thread]
    void serviceView() { drainViewRing(); }
    // The editor's parameter traffic of this instance.
    OX_EditorParamCore& getEditorParams() { return editorParams; }
    // The instance's share of the editor's tick (after the editor core's
    // own): the queued values taken into the engine here while the host
    // does not process, the host's values and preset changes shown.
    // [main thread]
    void serviceEditorTick();
    // The state changed where the host has no parameter to see it: the
    // host re-reads the values (restartComponent, kParamValuesChanged).
    // [any thread]
    void tellHostStateChanged();
    bool isProcessing() const { return processing.load(std::memory_order_acquire); }
    // Writes what other threads left in the deferred log. [main thread]
    void drainDeferredLog();
    // Tests fix the clock before initialize. [main thread]
    void setEpochClock(EpochClock clock) { epochClock = clock; }
    void setSteadyClock(SteadyClock clock) { steadyClock = clock; }
    const OX_HostBlockWatch& getBlockWatch() const { return blockWatch; }

    // The host-mode rule: the host's name is the one host whose mode hides
    // the program parameter, compared whole and ignoring case; an empty name
    // never matches.
    static bool isCubaseName(const char* hostName);

protected:
    ~OX_VST3_Processor() override;

private:
    struct OutputChange {
        int32_t index = 0;  // internal parameter index
        float value = 0.0f;
    };
    class RunLoopLink;

    // --- engine life (OX_VST3_Processor.cpp) ---
    void createEngine();
    void destroyEngine();
    void addBuses();
    void startMainThreadService();
    void stopMainThreadService();
    void runMainLoopOnce();
    // The host's run-loop timer, and a descriptor it watches (the run loop's
    // wake-up or the resting beat) readable. [main thread]
    void onHostTimer();
    void onHostDescriptor(int fd);
    // What a descriptor needs while the instance's work is parked behind a
    // popup: read, so the host does not call again at once. [main thread]
    void consumeHostDescriptor(int fd);
    // After a quiet tick or beat: rests, or keeps the rest's beat in step
    // with activation. [main thread]
    void restWhenQuiet();
    void restTimers();
    // The run-loop timer on or off; from inside its own call the change
    // waits for the wake-up descriptor's call (a host may be walking its
    // timers). [main thread]
    void setHostTimer(bool on);
    void applyDeferredTimerChange();
    // Arms the beat with `periodMs` (0: disarms). [main thread]
    void setRestBeat(uint32_t periodMs);
    // Another thread left work for a resting, inactive instance: the run
    // loop's descriptor brings the main thread. [any thread but the audio
    // thread's]
    void askForMainThreadIfResting();
    // The lookout's look: work other threads left for the main thread, or
    // blocks that stopped coming before the host counts as stalled (the
    // beat's stall check counts from its looks). [lookout thread]
    static bool lookoutLook(void* instance);
    bool hasWorkLeftByOtherThreads() const;
    bool onProcessingThread() const { return processingThread.isCurrent(); }
    // Marks the calling thread as the one running this instance's process call.
    void setProcessingThread(bool on) { on ? processingThread.enter() : processingThread.leave(); }
    bool onMainThread() const { return std::this_thread::get_id() == mainThread; }
    void addRestartFlags(int32_t flags) { restartFlags.fetch_or(flags, std::memory_order_acq_rel); }
    void flushRestartFlags();
    // The editor's queued values into the engine while the host does not
    // process, or processes no more without saying so (then under the block
    // watch's hold). [main thread]
    void drainEditorWhileIdle();
    // A state saved now holds the editor's last edits: while processing,
    // the host's next block takes them, or this does when none comes.
    // [main thread]
    void takeEditsBeforeSave();
    // The parameters learned MIDI controllers moved reach the host as the
    // editor's edits do (begin, perform, end), which it records. [main thread]
    void tellHostControllerEdits();
    // A value the engine changed by itself: to the host (this block's output
    // changes on the audio thread, a value rescan elsewhere) and to the editor.
    void engineParameterChanged(int32_t index);
    // Hands an engine parameter to the editor on the main thread.
    void queueForView(int32_t index);
    void drainViewRing();
    void deliverToView(int32_t index);
    void viewPresetChanged();

    // --- parameters (OX_VST3_Params.cpp) ---
    // The published parameter of an id, or null.
    const ParamInfo* publishedInfo(vst3::ParamID id);
    // The title of a published parameter (module prefix rules).
    void parameterTitle(const ParamInfo& info, char* out, int32_t size);
    bool isProxyId(vst3::ParamID id) const;
    bool isProgramId(vst3::ParamID id) const;

    // --- proxies and programs (OX_VST3_Proxies.cpp) ---
    vst3::tresult proxyParameterInfo(int32_t position, vst3::ParameterInfo& info);
    vst3::tresult programParameterInfo(vst3::ParameterInfo& info);
    // Routes a proxy value into the engine as MIDI; `time` is the sample offset.
    void applyProxy(int32_t position, double value, int32_t time);
    // Selects a program; true when it differed from the current one.
    bool applyProgram(double value);
    static uint8_t proxyByte(double value);

    // --- process (OX_VST3_Process.cpp) ---
    void applyInputParameters(vst3::IParameterChanges* changes, int32_t numSamples);
    void applyInputEvents(vst3::IEventList* events, int32_t numSamples);
    void applyTransport(const vst3::ProcessContext* context, int32_t numSamples);
    // The block's time as the block watch reads it.
    OX_HostBlockWatch::BlockTime blockTime(const vst3::ProcessData& data) const;
    // Silence in every output the host passed.
    static void silenceOutputs(vst3::ProcessData& data);
    // False when the block has no output to render into.
    bool setChannelPointers(const vst3::ProcessData& data);
    void reportOutputChanges(vst3::IParameterChanges* changes);

    // --- state (OX_VST3_State.cpp) ---
    // The raw text of "PCore"/"PFile" (no "initialize" replacement).
    std::string rawPresetText();

    const int32_t plugInID;
    std::unique_ptr<OX_AudioMan> engine;
    int64_t creationTime = 0;
    EpochClock epochClock;
    std::thread::id mainThread;

    OutputChange outputQueue[kOutputQueueSize];
    int32_t outputCount = 0;
    vst3::IComponentHandler* componentHandler = nullptr;
    bool playing = false;
    std::atomic<int32_t> currentProgram{0};
    std::atomic<uint8_t> proxyValues[kProxyCount];
    std::atomic<int32_t> restartFlags{0};
    bool shortModuleNames = false;
    bool cubaseHost = false;
    std::atomic<bool> latencyLog{false};
    SteadyClock steadyClock;
    OX_HostBlockWatch blockWatch;
    // Set while a MIDI controller's value goes into the engine: the values
    // it changes are the player's edits, handed to the main thread for the
    // host. [audio thread]
    bool controllerDispatch = false;
    OX_MpscRing<int32_t, 256> controllerEdits;

    // The editor's values on their way to the engine, and the engine's and
    // the host's (internal indexes) on their way to the editor; a request to
    // refresh its preset name, drained on the main thread.
    OX_EditorParamCore editorParams;
    std::atomic<bool> processing{false};
    std::atomic<bool> viewPresetRefresh{false};
    // The editor view, kept from the first request to destruction.
    std::atomic<OX_VST3_ViewInterface*> view{nullptr};
    OX_DeferredLog deferredLog;
    RunLoopLink* runLoopLink = nullptr;
    int wakeFd = -1;  // the instance's own wake-up descriptor of the service loop
    // The rest (main thread, but `resting` and `active` are read anywhere).
    std::shared_ptr<platform::runloop::RunLoop> serviceLoop;
    RunLoopLink* beatLink = nullptr;
    int restBeatFd = -1;
    uint32_t restBeatMs = 0;
    int32_t beatsSinceFullLook = 0;
    int64_t fullLooks = 0;
    int64_t beats = 0;
    // The looks between beats where the host serves their descriptor (null
    // elsewhere), and the block count the last look saw (or the arming
    // found). [lookout thread while armed]
    std::unique_ptr<OX_RestLookout> lookout;
    RunLoopLink* lookoutLink = nullptr;
    uint64_t lookoutBlocks = ~uint64_t{0};
    // Whether a component handler takes restart flags, for the lookout.
    std::atomic<bool> handlerSet{false};
    OX_MainThreadRest rest;
    OX_ProcessingThread processingThread;
    std::atomic<bool> active{false};
    bool inTimerCall = false;
    bool timerChangeDeferred = false;
    bool deferredTimerOn = false;
    bool engineMissingLogged = false;
};

// The class id of a plug-in ID: three fixed words, then the ID, each word
// stored highest byte first.
vst3::Iid makeVST3ClassId(int32_t plugInID);
