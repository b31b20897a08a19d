#pragma once
// OX_VST_base: one plug-in instance as a VST 2 host sees it. It owns the
// instance's engine, sets up the effect record from the plug-in definition
// and the engine's process description, answers the host's inquiries,
// keeps the one program's name, carries the host state text in chunks,
// maps the host's channels, transport and MIDI into the engine per block
// and shows the engine's parameters in the host's normalised range.
// OX_VST_Edit (the NKS vendor dialogue) is the class hosts get.
//
// Sources: OX_VST_base.cpp (construction, engine callbacks, inquiries,
// program name, chunks, the main-thread service), OX_VST_Audio.cpp
// (arrangements, pins, process, MIDI), OX_VST_Params.cpp (parameters).
//
// Threads:
// - main thread: the dispatcher's opcodes except events and processing
//   start/stop, the editor, the main-thread service;
// - audio thread: processReplacing16518 and processEvents (no allocation,
//   no lock), start/stop notifications;
// - any thread: the engine's host callback. What it cannot do on the
//   calling thread (editor updates, names the host displays) waits in
//   lock-free rings for the main-thread service;
// - the beat thread: an instance's own, while resumed. Hosts idle only an
//   open editor and offer no way to ask for their main thread, so with the
//   editor closed the engine's idle tick would never run (a program change
//   sent in a block would never sound). Every kBeatPeriodMs the beat looks
//   for idle work and runs the tick itself, holding the main-thread lock
//   that every main-thread opcode of every instance holds: the tick never
//   meets main-thread work (nor another instance's editor running this
//   engine's idle timer). While the engine ticks on the main thread (the
//   main loop runs for some editor, of this format or another) the beat
//   stays out. It calls the host for nothing: what the tick would tell the
//   host waits for the host's next main-thread opcode.
#include <array>
#include <atomic>
#include <cstdint>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "OX_PluginCore/OX_EditorParamCore.h"
#include "OX_PluginCore/OX_HostBlockWatch.h"
#include "OrvexFrame/std/OX_MpscRing.h"
#include "OrvexFrame/std/OX_DeferredLog.h"
#include "platform/vst2/Vst2AudioEffect.h"

class OX_AudioMan;
class OX_VST_Editor;
struct ParamInfo;

class OX_VST_base : public vst2::AudioEffectX {
public:
    static constexpr int32_t kProgramNameBytes = 64;
    // Published parameters keep their index; the others are offset by this.
    static constexpr int32_t kInternalIndexBase = 10000;
    // Program names a host shows: fewer characters than this are kept whole.
    static constexpr int32_t kShownNameCharacters = 23;
    // How often the beat looks for the engine's idle work while resumed.
    static constexpr int32_t kBeatPeriodMs = 200;
    // A beat stays out for this long after a tick on the host's main thread.
    static constexpr double kMainThreadTickSeconds = 1.0;
    // The beat thread's name, as a process's thread list shows it.
    static constexpr const char* kBeatThreadName = "Velorin beat";
    // A chunk set this soon after construction belongs to a project load.
    static constexpr double kOnLoadSeconds = 1.5;
    // The engine message that tells the age of a chunk set, in seconds.
    static constexpr int32_t kMsgStateAge = 80;
    // The fields of the host's time info a block asks for: playing, cycle
    // active, position, tempo, bar start, cycle positions, signature, clock.
    static constexpr int32_t kTimeInfoRequest =
        vst2::kVstTransportPlaying | vst2::kVstTransportCycleActive | vst2::kVstPpqPosValid | vst2::kVstTempoValid |
        vst2::kVstBarsValid | vst2::kVstCyclePosValid | vst2::kVstTimeSigValid | vst2::kVstClockValid;

    enum HostCode : int32_t {
        kParameterChanged = 1,
        kPresetNameChanged = 2,
        kLatencyChanged = 3,
        kNksKeyColours = 4,
        kNksAssignments = 5,
        kNksKeyStates = 7,
    };

    // Seconds on a steady clock; tests replace it.
    using Clock = double (*)();
    static void setClock(Clock clock);
    static double now();

    explicit OX_VST_base(vst2::HostCallback host);
    ~OX_VST_base() override;

    // --- the engine's notifications [any thread] ------------------------------------------
    virtual void audioManHostCallback(int32_t code, int32_t value);
    // Tells the editor and the host about the new program name. [main thread]
    virtual void storeProgramName(const char* text);

    // --- inquiries and state [main thread] -------------------------------------------------
    void suspend() override;
    void resume() override;
    int32_t startProcess() override;
    int32_t stopProcess() override;
    void setSampleRate(float rate) override;
    int32_t canDo(const char* text) override;
    int32_t getPlugCategory() override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    int32_t getVendorVersion() override;
    int32_t getNextShellPlugin(char*) override { return 0; }
    void setProgram(int32_t) override {}
    int32_t getProgram() override { return 0; }
    void setProgramName(const char* name) override;
    // At most 23 characters (20 and "..." for longer names) and the zero.
    void getProgramName(char* name) override;
    bool getProgramNameIndexed(int32_t category, int32_t index, char* text) override;
    int32_t getChunk(void** data, bool isPreset) override;
    int32_t setChunk(void* data, int32_t byteSize, bool isPreset) override;
    intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt) override;

    // --- audio (OX_VST_Audio.cpp) ------------------------------------------------------------
    bool setSpeakerArrangement(vst2::VstSpeakerArrangement* in, vst2::VstSpeakerArrangement* out) override;
    bool getSpeakerArrangement(vst2::VstSpeakerArrangement** in, vst2::VstSpeakerArrangement** out) override;
    bool getInputProperties(int32_t index, vst2::VstPinProperties* pin) override;
    bool getOutputProperties(int32_t index, vst2::VstPinProperties* pin) override;
    // [audio thread]
    void processReplacing(float** inputs, float** outputs, int32_t frames) override;
    void process(float** inputs, float** outputs, int32_t frames) override;
    void processReplacing16518(float** inputs, float** outputs, int32_t frames);
    int32_t processEvents(vst2::VstEvents* events) override;
    // The fallback arrangement type of n channels per bus.
    static int32_t fallbackArrangementType(int32_t channels);

    // --- parameters (OX_VST_Params.cpp) ----------------------------------------------------
    void setParameter(int32_t index, float value) override;
    float getParameter(int32_t index) override;
    void getParameterName(int32_t index, char* text) override;
    void getParameterDisplay(int32_t index, char* text) override;
    void getParameterLabel(int32_t index, char* text) override;
    // The engine parameter of a host index, or null.
    const ParamInfo* hostParamInfo(int32_t hostIndex);
    // The host index of an engine parameter.
    static int32_t hostIndexOf(const ParamInfo& info);

    // The editor's life and the engine's work that must run on the main
    // thread: the editor's values taken into the engine here while the host
    // does not process, values for the open editor, program names; the
    // editor's tick runs it after the editor core's own. [main thread]
    void serviceMainThread();
    // The editor's parameter traffic of this instance.
    OX_EditorParamCore& getEditorParams() { return editorParams; }
    // Between resume and suspend the engine takes the editor's values in
    // the block. [any thread]
    bool isResumed() const { return resumed.load(std::memory_order_acquire); }
    const OX_HostBlockWatch& getBlockWatch() const { return blockWatch; }
    // Held by every main-thread opcode of every instance and by a beat
    // running an idle tick. [main thread, beat thread]
    static std::recursive_mutex& mainThreadLock();
    // Idle ticks the beat has run. [any thread]
    int32_t getBeatTicks() const { return beatTicks.load(std::memory_order_relaxed); }

    // --- inspection -------------------------------------------------------------------------
    OX_AudioMan* getEngine() const { return engine.get(); }
    OX_VST_Editor* getVstEditor() const;
    const char* getStoredProgramName() const { return programName; }
    bool isInstrument() const { return instrument; }
    bool isSurroundAware() const { return surroundAware; }
    int32_t getKeyStateParameter() const { return keyStateParameter; }

protected:
    // True on the main thread's opcodes (not those hosts send while they process).
    static bool isMainThreadOpcode(int32_t opcode);
    // Program-name text for the host's display: the stored name, shortened.
    void shownProgramName(char* out);
    // An engine parameter the editor should show.
    void queueForEditor(int32_t index);

    char programName[kProgramNameBytes] = "initialize";
    vst2::VstSpeakerArrangement* plugInput = nullptr;
    vst2::VstSpeakerArrangement* plugOutput = nullptr;
    bool surroundAware = false;
    std::atomic<int32_t> processStateChanged{0};
    bool instrument = false;
    double creationTime = 0.0;
    std::unique_ptr<OX_AudioMan> engine;
    int32_t keyStateParameter = 0;
    uint8_t keyStates[16] = {};

private:
    static void engineCallback(int32_t code, int32_t value, void* context);
    // The editor's queued values into the engine while suspended, or while
    // resumed but left without blocks (then under the block watch's hold).
    // [main thread]
    void drainEditorWhileIdle();
    // A chunk taken now holds the editor's last edits: a resumed effect's
    // next block takes them, or this does when none comes. [main thread]
    void takeEditsBeforeSave();
    // The beat thread: waits while suspended with no work left, looks in
    // every kBeatPeriodMs otherwise, ends when the instance does.
    void beatLoop();
    // One look: the idle tick, when the engine has work for it, the editor
    // is closed and no main-thread work runs. [beat thread]
    void beatLook();
    // Starts and ends the beat thread. [main thread]
    void startBeat();
    void stopBeat();

    using NameSlot = std::array<char, kProgramNameBytes>;
    OX_EditorParamCore editorParams;
    std::atomic<bool> resumed{false};
    OX_MpscRing<NameSlot, 8> programNames;  // from MIDI program changes
    std::atomic<bool> presetNameChanged{false};
    OX_DeferredLog deferredLog;
    // Whether the host's transport played in the last block. [audio thread]
    bool transportPlaying = false;
    OX_HostBlockWatch blockWatch;
    // What a beat's idle tick left for the host: a latency to report, values
    // the host should read again. [beat thread -> main thread]
    std::atomic<bool> latencyForHost{false};
    std::atomic<bool> valuesForHost{false};
    std::mutex beatMutex;
    std::condition_variable beatWake;
    bool beatStop = false;  // under beatMutex
    std::atomic<int32_t> beatTicks{0};
    // When the engine's idle tick last ran on the host's main thread, in
    // steady seconds.
    std::atomic<double> lastMainThreadTick{-1.0e9};
    std::thread beat;
};

// The one operation behind both exported entries: the effect record of a
// new instance, or null when the host answers 0 to the version request.
vst2::AEffect* OX_VST_pluginMain(vst2::HostCallback host);
// A new instance with its editor; null when construction failed.
OX_VST_base* createEffectInstance(vst2::HostCallback host);
