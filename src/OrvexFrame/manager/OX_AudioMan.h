#pragma once
// OX_AudioMan: the engine manager, one per plug-in instance. Every plug-in
// adapter talks to it: it is constructed for a plug-in ID, learns its host
// name and plug-in interface, takes MIDI and parameter events from the host's
// threads through a double event buffer, and owns the object tree (main
// circuit, parameter core, modules) with the shared state block whose start
// is the render globals record.
//
// Threads: construction, identity, tree building and destruction on the
// host's main thread; event intake on any thread; event dispatch and the
// block's event handling on the audio thread. Each operation says which.
//
// Sources, one per collaborator: OX_AudioMan.cpp (construction, identity),
// _Tree (the object tree), _Engage (parameter core, messaging, the product's
// modules), _Declarations (parameter shaping), _Params (parameter access),
// _ValueTexts, _RangeChanges, _ControlEntries (modulation-matrix routing),
// _Controllers (MIDI controllers, MIDI learn), _Events (event intake),
// _Render, _ChannelMap, _MultiChannel, _Bypass (the block render and its
// variants), _Settings (settings, resets), _State (state exchange, preset
// identity), _Programs (preset files, MIDI programs), _Preferences (audio
// preferences) and _Idle (the idle tick, notices to the host).
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/engine/OX_EngineServices.h"
#include "OrvexFrame/engine/OX_ParameterCoreHost.h"
#include "OrvexFrame/engine/OX_PublishedBlock.h"
#include "OrvexFrame/manager/OX_BlockRender.h"
#include "OrvexFrame/manager/OX_BypassDelay.h"
#include "OrvexFrame/manager/OX_MultiChannelRenderer.h"
#include "OrvexFrame/std/OX_DeferredLog.h"
#include "OrvexFrame/dsp/OX_FFT.h"
#include "OrvexFrame/engine/OX_Globals.h"
#include "OrvexFrame/engine/OX_IParameterProvider.h"
#include "OrvexFrame/engine/OX_MidiEvent.h"
#include "OrvexFrame/engine/OX_MidiEventBuffers.h"
#include "OrvexFrame/manager/OX_PluginRegistry.h"
#include "OrvexFrame/files/OX_ProductInfo.h"
#include "OrvexFrame/object/OX_Object.h"

class OX_MainLoopCircuit;
class OX_ParameterInterface;
class OX_StopWatch;
class OX_ObjectRegion;
class OX_InterComObject;
class OX_PresetAdapter;
class AudioPrefEnum;
class CustomParamTable;
class OX_ControllerLayoutPage;
class OX_PreferencesAudio;
struct OX_BlockPlan;
struct OX_MidiLearnState;
struct MidiControllerPage;
struct MidiAssignEntry;
class MidiAssignMap;

namespace platform::runloop {
class RunLoopTimer;
}

using OX_HostCallback = void (*)(int32_t code, int32_t value, void* context);
using OX_IdleCallback = void (*)(void* context);

class OX_AudioMan : public OX_Object,
                    public OX_MidiEventChain,
                    public OX_GateEventChain,
                    public OX_IParameterProvider,
                    public OX_EngineServices,
                    public OX_ParameterCoreHost {
public:
    static constexpr int32_t kOwnHostCapacity = 256;
    static constexpr int32_t kMeterChannels = 32;
    static constexpr int32_t kAuxObjects = 16;
    static constexpr int32_t kPreferenceValues = 64;
    static constexpr int32_t kRandomSeedZ = 5687865;
    static constexpr int32_t kRandomSeedW = 65107134;
    static constexpr double kIdleInterval = 0.05;  // seconds between idle ticks
    static constexpr int32_t kPresetAdapters = 16;
    // The known preset extensions that names shown to the user lose.
    static constexpr const char* kPresetExtensions = "vxp,aupreset,vstpreset,fxp,fxb,nksf,nksfx";
    // The longest state setStateInfo accepts.
    static constexpr int32_t kMaxStateBytes = 64 * 1024 * 1024;
    // The longest state a host may hand the plug-in: far beyond any patch (a
    // few kilobytes of text, a binary section of at most a megabyte), so a
    // larger one is refused before it is read whole or parsed.
    static constexpr int32_t kMaxHostStateBytes = 16 * 1024 * 1024;
    // How long a state load waits for a running render block to end.
    static constexpr double kLoadWaitSeconds = 1.0;

    // [main thread] Without a host the engine logs the system information and
    // makes its own host "AudioHost" for 256 objects. The product passes
    // (none, 10, 0).
    OX_AudioMan(OX_ObjectHost* host, int32_t numChannels, int32_t numControlEntries);
    // [main thread] Releases the tree, the state block and the engine's share
    // of its instance record.
    ~OX_AudioMan() override;
    OX_AudioMan(const OX_AudioMan&) = delete;
    OX_AudioMan& operator=(const OX_AudioMan&) = delete;

    // [any thread]
    const char* getName() override { return "AudioMan"; }
    // The engine's messages: an intercom delivery (the subjects below), the
    // module count answer, object data (receiveObjectData), the swing
    // restart, a message for the host (OX_HostCode::kEngineMessage) and the
    // plug-in's initial state (receivePluginInitState); then OX_Object's
    // handler. Intercom subjects: "COM_SET_AUDIO_PREF",
    // "COM_REQUEST_AUDIO_PREF", "PRESET_CHANGED_VIA_GUI",
    // "SET_PLUGIN_INIT_STATE", "COM_VIEW_INITIALIZED". [main thread]
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;

    // --- identity and the instance registry [main thread] ------------------

    virtual OX_InstanceRecord* getInstanceRecord();
    virtual int32_t getNumInstances();
    // Registers the engine with the instance record of `id` (once per ID: the
    // same ID again changes nothing, a new one moves the engine's share) and
    // copies the definition's bus layout into the process description.
    virtual void setPlugInID(int32_t id);
    // Stores at most 127 characters; switches the host quirks.
    virtual void setHostName(const char* name);
    // Stores at most 127 characters.
    virtual void setPluginAPI(const char* name);
    int32_t getPlugInID() const { return plugInID; }
    const char* getHostName() const override { return hostName; }
    const char* getPluginAPI() const override { return pluginAPI; }
    bool getModuleParameterGrouping() const { return moduleParameterGrouping != 0; }
    int32_t getLatencyReportMask() const { return latencyReportMask; }
    bool isShuttingDown() const { return shuttingDown != 0; }
    // The definition this engine uses when its ID matches (before the table).
    OX_PluginDefinition& getCustomDefinition() { return customDefinition; }

    void setHostCallback(OX_HostCallback callback, void* context);
    void setHostCallback2(OX_IdleCallback callback, void* context);
    // Calls the host callback while the engine is engaged (state 2).
    // [any thread]
    void callHost(int32_t code, int32_t value) override;

    // --- host thread pool [any thread] -----------------------------------------

    // Installs the host's pool (null: none). Set before the voice circuit is
    // built and left unchanged until it is destroyed. [main thread]
    void setHostPoolRequest(OX_HostPoolRequest request, void* context) {
        hostPoolRequest = request;
        hostPoolRequestContext = context;
    }
    bool hasHostPool() const override { return hostPoolRequest != nullptr; }
    // Asks the host to run jobs 0 .. jobCount - 1; false without a pool or
    // when the host refused. [audio thread]
    bool requestHostPoolJobs(int32_t jobCount) override {
        return hostPoolRequest ? hostPoolRequest(hostPoolRequestContext, jobCount) : false;
    }
    // The job function the voice circuit fills. [main thread]
    void setHostPoolJob(OX_HostPoolJob job, void* context) override {
        hostPoolJob = job;
        hostPoolJobContext = context;
    }
    // Runs one job; nothing when no job function is set. [host pool]
    void runHostPoolJob(int32_t jobIndex) {
        if (hostPoolJob) hostPoolJob(hostPoolJobContext, jobIndex);
    }

    // A pseudo-random float in [low, high); the same sequence for every new
    // engine. [audio thread]
    float randomInRange(float low, float high) override;
    // Element i (0..31) of the meters (levels, then peaks), from the last
    // published copy; keeps the meters running. [any thread except audio]
    float getInputMeterValue(int32_t i);
    float getOutputMeterValue(int32_t i);
    // Both meter records of one block at once (kMeterChannels floats each;
    // either may be null); false before the first block. [any thread except
    // audio]
    bool readMeters(float* input, float* output);

    // --- event intake [any thread] ------------------------------

    // Installs an adapter's per-block queue (null: none). [audio thread]
    void setExternalEventQueue(iOX_ExternalEventQueue* queue);
    // Accepts one record; `time` is the sample offset for the direct-dispatch
    // test. Parameter changes (type 9) are applied at once; refused types and
    // events outside 16 channels or notes 0..127 answer false.
    virtual bool processMidiEvent(OX_MidiEvent* event, const int32_t* time);
    // Parses one MIDI message (three bytes readable); answers the bytes used
    // (3, 2, or 0 for a status outside 0x80..0xEF).
    virtual int32_t processMidiBytes(const uint8_t* bytes, int32_t time);
    // The same, reading at most `length` bytes; 0 when the message is longer.
    int32_t processMidiBytes(const uint8_t* bytes, int32_t length, int32_t time);
    // Builds a record and passes it to processMidiEvent.
    bool queueEvent(int32_t type, int32_t id, int32_t time, float field1, float field2) override;
    // Hands one event to the MIDI chain at `offset` samples into the current
    // sub-block. [audio thread]
    virtual void dispatchMidiEvent(OX_MidiEvent* event, int32_t offset);
    // The chunk count of the current sub-block x 16 (0 between renders).
    virtual int32_t getNumSamplesInNextRenderBlock();
    // Added to the stamps of queued events.
    virtual int32_t getEventTimeOffset();
    void setNoteActivityTable(OX_NoteActivityTable* table) override;
    OX_NoteActivityTable* getNoteActivityTable() override;
    // Dispatches the block's events stamped in [start, end), then has the
    // external queue deliver that range. [audio thread]
    void dispatchEventsInRange(int32_t start, int32_t end);
    // Moves the block's events stamped at `from` or later into the next
    // block and ends the block's event handling. [audio thread]
    void carryOverEvents(int32_t from);
    // A block that renders nothing (a state load runs): the external queue's
    // events of the block wait for the next one. [audio thread]
    void deferExternalEvents();
    // Starts a block's event handling on the calling (render) thread: swaps
    // the buffers, sorts the events and removes duplicate notes.
    // [audio thread]
    void prepareBlockEvents();
    // Ends the block's event handling without carrying events over.
    // [audio thread]
    void finishBlockEvents();
    // Whether the calling thread is the one rendering a block right now
    // (between beginRenderBlock and endRenderBlock, or handling the block's
    // events).
    bool isRenderThread() const override;
    OX_MidiEventBuffers& getEventBuffers() { return eventBuffers; }
    // Events dropped at intake for a channel or note out of range.
    int64_t getRejectedEventCount() const { return rejectedEvents.load(std::memory_order_relaxed); }

    // The MIDI chain member the engine heads: its receiveEvent is
    // processMidiEvent and its receiveEventFields queueEvent.
    bool receiveEvent(OX_MidiEvent* event, int32_t time) override;
    void receiveEventFields(int32_t type, int32_t id, int32_t time, float field1, float field2) override;

    // ==== MIDI controllers and MIDI learn (OX_AudioMan_Controllers.cpp) ====

    // One control change (channel 0..15, controller and value 0..127, time
    // the sample offset of queued events): Control A/B, bank select (0),
    // sustain (64), all notes off (123), mod wheel (1), the controller event,
    // MIDI learn of the pending targets, 14-bit pair detection and every
    // assignment of the controller. Allocates nothing, never waits for a
    // lock, writes no file and logs through the service log. [any thread]
    virtual void processController(int32_t channel, int32_t controller, int32_t value, int32_t time);
    // The learn targets become this one parameter; -1 empties them.
    // [main thread]
    void setMidiLearnTarget(int32_t parameter) override;
    virtual void clearMidiLearnTargets();
    // Appends a target when parameter >= 0 and fewer than 8 are set.
    // [main thread]
    void addMidiLearnTarget(int32_t parameter) override;
    // Removes every assignment of the parameter, then writes the assignment
    // file and the bank cache. [main thread]
    virtual void removeMidiAssignments(int32_t parameter);
    // Removes all assignments, then writes the files. [main thread]
    virtual void clearMidiAssignments();
    // The first page record of that page number in the map; null (logged)
    // when there is none. [main thread]
    virtual const MidiControllerPage* findControllerPage(int32_t page);
    // The last value of controller 0. [any thread]
    int32_t getMidiBankSelect() const;
    int32_t getMidiLearnTargetCount() const;
    // Makes the engine use `map` (not owned; it must outlive the engine's
    // use) instead of the shared preferences' map; null goes back.
    // [main thread]
    void useMidiAssignMap(MidiAssignMap* map);

    // ==== MIDI programs, banks and preset loading (OX_AudioMan_Programs.cpp)

    // Selects the program of the current bank (the last bank select); true
    // when one was found (its name copied to outText, 64 bytes, when given).
    // Parses no file: it applies the snapshot the scan took. On the thread
    // of the idle tick, outside a block, the values are applied at once. On
    // any other thread (the audio thread inside or beside a block, a host's
    // MIDI thread) the request is only recorded, latest wins, and the next
    // idle tick applies it through the state exchange: the program sounds
    // from the first block after that tick. Either way the current program
    // reads back at once. Allocates nothing, locks nothing and logs only
    // through the service log off the idle tick's thread. [any thread]
    virtual bool setMidiProgram(int32_t program, char* outText);
    // The program the last successful setMidiProgram selected (-1: none),
    // also while its values wait for the idle tick. [any thread]
    int32_t getCurrentMidiProgram() const { return currentMidiProgram.load(std::memory_order_acquire); }
    // Whether a program change waits for the idle tick. [any thread]
    bool hasPendingMidiProgram() const {
        return midiProgramRequest.load(std::memory_order_acquire) != kNoProgramRequest;
    }
    // Rebuilds the program list of the plug-in ID from the machine's "MIDI
    // Programs" folder, when there is one (the folder's files as bank 0, each
    // sub-folder as the next bank), and restores the engine's state
    // afterwards. [main thread]
    virtual void createMidiPrograms();
    // Loads a preset file into the engine: ".vxp" whole, ".fxp" from byte 60,
    // ".aupreset" the data under "OX_STATE", ".nksf"/".nksfx" through the NKS
    // reader. False (logged "ERROR: Could not load preset at ...") when
    // nothing was loaded. [main thread]
    virtual bool loadPreset(const char* path);
    // Adds one program per loadable ".vxp" or ".fxp" file of `paths`, in
    // order, to `list`; files that do not load are skipped and logged.
    // [main thread]
    virtual void createMidiBank(const std::vector<std::string>& paths, int32_t bank, OX_MidiProgramList* list);
    // The reader of NKS preset files: fills the plug-in state of the file
    // for the plug-in ID, or answers false with a reason. Until one is
    // installed, NKS presets are refused. [main thread; before the first engine]
    using NksStateReader = bool (*)(const std::string& path, int32_t plugInID, std::vector<uint8_t>* state,
                                    std::string* error);
    static void setNksStateReader(NksStateReader reader);

    // ==== bypass delay lines (OX_AudioMan_Bypass.cpp) ========================

    // Creates the 16 delay lines of the bypass path. [main thread; before the
    // first block]
    void createBypassDelays();
    // Writes the block's input into the delay lines. [audio thread]
    void feedBypassDelays();
    // The bypassed block: each input reaches its output delayed by exactly
    // the reported latency; outputs without an input are silent; the meters
    // show the bypass. [audio thread]
    void renderBypassed();
    const OX_BypassDelay& getBypassDelays() const { return bypassDelays; }

    // ==== multichannel rendering (OX_AudioMan_MultiChannel.cpp) ==============

    // The renderer's record; its address never changes. [any thread]
    OX_MultiChannelRenderer* getAuxRecord() { return &multiChannelRenderer; }
    // Renders one host block through the multichannel renderer, an
    // alternative to render(). [audio thread]
    virtual void renderMultiChannel();

    // ==== deferred work of the host services [main thread] ================

    // Logs what the audio thread posted, takes table changes that found the
    // map busy, writes the assignment file and the bank cache when learn
    // changed the map, applies the program change other threads recorded
    // and frees retired program lists. The idle tick calls it.
    void serviceHostTasks();
    // The log the audio thread writes to; the idle tick prints it.
    OX_DeferredLog& getServiceLog() { return serviceLog; }

    // --- engagement [engaging thread] --------

    // Builds the parameter core "PCore" with the main circuit, "iCom", the
    // optional stand-alone module and the product's modules, lays out the
    // state block with the render globals, loads the preferences and the
    // parameter table, resets the tree, starts the 0.05 s idle timer on the
    // calling thread's run loop and checks the parameter names. Once.
    virtual void engage();
    // Stops the idle timer and forgets the host callback. Harmless twice.
    virtual void disengage();
    // Feeds the current state back through setStateInfo (option 1).
    virtual void loadDefaultPatch();
    // The product's modules. Base: logs "void OX_AudioMan::createModules()".
    virtual void createModules();
    // Before engage: the two layout numbers of the parameter core and the
    // stand-alone host's data.
    void setCoreLayout(int32_t a, int32_t b);
    void setStandAloneData(void* data);
    // The module made from the stand-alone data, added under the parameter
    // core by engage. Base: none (logged).
    virtual OX_AudioObject* createStandAloneModule(void* data);
    OX_InterComObject* getInterCom() const { return interCom; }

    // --- idle tick and host notifications [main thread] --------

    // One idle tick: latency reports by the report mask, the render
    // watchdog, idleTick, the tree's latency, the posted intercom messages,
    // the idle callback and OX_HostCode::kIdleTick. The idle timer calls it; tests
    // call it by hand.
    void processIdleTick();
    // Whether the render or another thread left work for the idle tick:
    // render notices, applied range changes, learn changes, a program
    // change, posted intercom messages, service log lines, a reset or a
    // transport change to answer. A host service that lets the idle tick
    // rest asks it to know when one must run. Takes no lock and allocates
    // nothing. [any thread]
    virtual bool hasIdleWork() const;
    // Called every tick with the milliseconds since the previous one. Base:
    // nothing.
    virtual void idleTick(float milliseconds);
    // An editor opened or closed: what only an editor shows (a display's
    // plot) need be made only while one is open. Base: nothing. [main thread]
    virtual void setEditorShown(bool shown) { (void)shown; }
    // The latency the host is told: samples (+16 with the base latency
    // preference 1 on); a change waits for reportLatencyChange.
    virtual void setLatency(int32_t samples);
    // The tree's total latency.
    virtual int32_t getLatency();
    // Reports a pending latency change to the host (OX_HostCode::kLatencyChanged).
    virtual void reportLatencyChange();
    // A new mode is logged and broadcast (message 111).
    virtual void setRenderMode(int32_t mode);
    int32_t getRenderMode() const { return renderMode.load(std::memory_order_relaxed); }
    // Queues a message for the editor through "iCom". On the render thread
    // the message is posted lock-free and sent by the next idle tick.
    // [any thread]
    virtual void messageToInterCom(const char* addressee, const char* subject, const char* payload);
    virtual std::map<std::string, std::string> getParameterGroups();
    virtual std::vector<std::string> getParameterList();
    // Module long name -> the module's parameter name list; the first module
    // of a name wins.
    virtual std::map<std::string, std::vector<std::string>> buildModuleNameMap();
    // A parameter's name of at most 8 characters for hosts that show no more.
    virtual std::string getParamStr8(const std::string& moduleLongName, const std::string& parameterName);
    // (module long name, name) -> name, from every module's name map.
    virtual std::map<std::pair<std::string, std::string>, std::string> buildParameterNameMap();
    // Receives the name map built above; the default returns it unchanged.
    virtual std::map<std::pair<std::string, std::string>, std::string> takeParameterNameMap(
        std::map<std::pair<std::string, std::string>, std::string> map);
    // Hooks of messages 33 and 66 (data null) and 198. Base: nothing.
    virtual void receiveObjectData(void* data);
    virtual void receivePluginInitState(void* data);
    // The host's playing state changed. [any thread]
    void flagTransportChanged() { transportChanged.store(1, std::memory_order_relaxed); }
    // Seconds since the output peak hold was last raised (the meters write it).
    void setOutputPeakHoldAge(float seconds) { outputPeakHoldAge.store(seconds, std::memory_order_relaxed); }

    // --- object tree and state block [main thread] -------------------------

    // Adds `object` to the main circuit "main: Main Output", creating the
    // circuit first when there is none, and gives it the engine's host.
    virtual void buildMainCircuit(OX_AudioObject* object);
    // Numbers the tree's objects, lays out and assigns the shared state block
    // with the render globals at its start, fills the object table, links the
    // event chains and builds the module table: the engagement steps between
    // creating the modules and building the parameter table.
    void layoutObjectTree();
    OX_MainLoopCircuit* getRootCircuit() const override { return rootCircuit; }
    // The render globals; null before layoutObjectTree.
    int32_t getNumChannels() const { return numChannels; }
    int32_t getNumControlEntries() const { return numControlEntries; }
    int32_t getNumObjects() const { return globals ? globals->numObjects : 0; }
    // The modulation-source count, "none" included.
    int32_t getNumModSources() const override { return numModSourceCounter; }
    int32_t getEngageState() const { return engageState; }
    OX_StopWatch* getStopWatch() const { return stopWatch; }

    // --- parameter core [main thread] -------------------------------------

    // Makes `core` the engine's parameter core and parameter interface and
    // adds it to the main circuit (the tree owns it). [main thread]
    void setParameterCore(OX_ParameterInterface* core);
    OX_ParameterInterface* getParameterCore() const override { return parameterCore; }
    OX_ParameterCoreHost* getParameterCoreHost() override { return this; }
    // Replaces the interface values and state are written through.
    void setParameterInterface(OX_ParameterInterface* parameterInterface);
    OX_ParameterInterface* getParameterInterface() const { return activeParameterCore; }
    // Called once at the end of the parameter table build. Base: nothing.
    void connectModules() override;
    void requestRedraw() override { redrawRequested.store(1, std::memory_order_relaxed); }
    bool takeRedrawRequest() { return redrawRequested.exchange(0, std::memory_order_relaxed) != 0; }
    // --- audio preferences (the shared preferences object fills these) ----
    // [any thread]

    // The audio preference of a key; null while the engine has none.
    virtual AudioPrefEnum* getPreference(const char* key);
    // The value stored for an audio preference number (0 when never set).
    int32_t getPreferenceValue(int32_t code) const final;
    // Stores a value in the engine's preference table (numbers outside it
    // are refused) and runs its engine action.
    virtual void setPreferenceValue(int32_t number, int32_t value);
    // Sets the shared preference `name` to the value named `valueName`.
    // Base: none exists (both lines logged).
    virtual void setPreference(const char* name, const char* valueName);
    // The current value of a shared preference's choice; false when the
    // preference does not exist.
    bool getPreferenceChoiceValue(const char* name, int32_t* value) override;
    // The state report of a preference for the editor; false when unknown.
    virtual bool getPreferenceStateReport(const char* name, std::string* report);
    // Hands an intercom message addressed to "Preferences" to the shared
    // preferences; false when the engine has none.
    bool deliverToPreferences(const char* subject, const char* payload, OX_InterComObject* intercom) override;
    // Creates the shared audio preferences at engagement (step of engage).
    // Base: logs "AudioMan::engage: No preferences yet?!?" when an instance
    // record exists.
    virtual void setUpSharedPreferences();
    // The engine's share of the preferences after the table is built.
    // Base: nothing for "OX_Plugin", else loadDefaultPatch.
    virtual void loadPreferences();
    // MIDI learn commands of the parameter core.
    void writeMidiAssignFile(int32_t parameter) override;
    void reloadMidiAssignments() override;
    OX_EngineDisplayValues& getDisplayValues() override { return displayValues; }

    // ==== engine preferences, MIDI assignments and the bank cache ==========
    // (bodies in OX_AudioMan_Preferences.cpp; the audio-preference members
    // above are implemented there too) [main thread]

    // Writes the shared MIDI-learn map to its file (when the map exists),
    // announces it through "iCom", then writes "Midi.Bank.Cache.txt" (the
    // banks of the machine's "MIDI Programs" folder) into the user's product
    // data folder: the machine's folders are read-only to the plug-in.
    // Nothing for "OX_Plugin".
    virtual void writeMidiBankCache();
    // Called by setPreference with the choice it made current. Base: nothing.
    virtual void audioPreferenceChanged(AudioPrefEnum* preference);
    // The controller pages the adapters show (eight parameters a page).
    // Base: leaves the list empty.
    virtual void getControllerLayout(int32_t requesterCode, int32_t parametersPerPage,
                                     std::vector<OX_ControllerLayoutPage>* pages);
    // The shared audio preferences of this engine's plug-in ID, or null.
    OX_PreferencesAudio* getSharedPreferences();
    // The published parameter table taken at loadPreferences, or null.
    CustomParamTable* getCustomParamTable() const { return customParamTable; }
    // The text of the published parameter table (the format of
    // CustomParamTable), compiled into the product: hosts store automation
    // by these ids, so no file found or missing at run time may move them.
    // Base: empty, the engine's own order.
    virtual std::string_view getPublishedParamsText() const { return {}; }
    int32_t getEngineValue7() const { return engineValue7; }
    int32_t getEngineValue8() const { return engineValue8; }

protected:
    // Loads the start-up patch file into the parameter core (option lines
    // enabled); false when it cannot be read.
    bool loadStartupPreset(const std::string& path);
    CustomParamTable* customParamTable = nullptr;  // owned by the instance record
    int32_t engineValue7 = 2048;
    int32_t engineValue8 = 1024;

public:
    // ==== end of engine preferences ==========================================

    // --- parameter access (internal indexes unless `published`) [any thread]

    // The description; an unknown index logs "ALERT! Something is requesting
    // unknown ParamInfo %d (773)" and gives null. [any thread]
    ParamInfo* getParamInfo(int32_t index, bool published) override;
    int32_t getNumParameters(bool published) override;
    int32_t getNumParameters() override { return getNumParameters(false); }
    int32_t countParameters(bool published) override { return getNumParameters(published); }
    // [any thread]
    float getParameterValue(int32_t index, bool published) override;
    // Clamps (a NaN is refused with a log line), rounds integers and hands a
    // changed value to the parameter interface. [any thread]
    void setParameterValue(int32_t index, bool published, float value) override;
    // The internal index of a module's local parameter, or -1.
    int32_t findParameterByOwner(int32_t moduleIndex, int32_t localIndex) override;
    ParamInfo* findParameter(int32_t moduleIndex, const char* shortName) override;
    ParamInfo* findParameter(const char* moduleShortId, const char* shortName) override;
    virtual int32_t findModuleIndex(const char* shortId);
    int32_t getNumModules() override { return numModules; }
    const OX_ModuleTableEntry* getModuleTableEntry(int32_t index) override;
    OX_AudioObject* getModuleObject(int32_t index) override;
    const void* getParameterValueComplex(int32_t index) override;
    bool readParameterData(int32_t index, void* out, int32_t size) override;
    int32_t getParameterValueNames(int32_t index, const OX_String32** outList, bool published) override;
    const OX_ModuleTableEntry* getModuleInfo(int32_t index) override { return getModuleTableEntry(index); }
    const OX_ModuleTableEntry* findModuleInfo(const char* name) override;
    bool hasBypassParameter() override { return false; }
    // getValueText, getValueTextFor, getValueTextInUnit, getValueTextForInUnit.
    OX_ValueString getParameterValueText(int32_t index, int32_t style) override;
    OX_ValueString valueToText(int32_t index, OX_ParamValue value, int32_t style) override;
    OX_ValueString getParameterValueTextInUnit(int32_t index, int32_t unit, int32_t style) override;
    OX_ValueString valueToTextInUnit(int32_t index, OX_ParamValue value, int32_t unit, int32_t style) override;

    // x in 0..1 onto the range, then setParameterValue. [any thread]
    virtual void setParameterNormalized(int32_t index, bool published, float x);
    // The name of the current value, or "n/a".
    virtual const char* getValueName(int32_t index, bool published);
    // Through the parameter interface; requests the render's refresh.
    virtual void setParameterValueComplex(int32_t index, const void* data, int32_t size);
    // Texts (internal indexes); style goes to the converter unchanged.
    virtual OX_ValueString getValueText(int32_t index, int32_t style);
    virtual OX_ValueString getValueTextFor(int32_t index, OX_ParamValue value, int32_t style);
    virtual OX_ValueString getValueTextInUnit(int32_t index, int32_t unit, int32_t style);
    virtual OX_ValueString getValueTextForInUnit(int32_t index, OX_ParamValue value, int32_t unit, int32_t style);
    // The texts hosts show: in the smallest alternative unit while the
    // preference "Convert Units" is on.
    OX_ValueString getDisplayValueText(int32_t index, int32_t style);
    OX_ValueString getDisplayValueTextFor(int32_t index, OX_ParamValue value, int32_t style);
    // The value of an exact value name; 0 (logged) when none.
    virtual int32_t getValueForValueString(int32_t index, const char* text, bool published);
    // A typed text as a value (normalized 0..1 on request); nothing when the
    // text cannot be read.
    virtual std::optional<float> parseValueText(int32_t index, const char* text, bool published, bool normalized);
    virtual int32_t getGlobalParameterIndex(int32_t internalIndex);
    virtual int32_t getInternalParameterIndex(int32_t publishedIndex);
    virtual ParamInfo* findParameterByShortName(const char* shortName);
    // The internal index, or -1 with "ALERT: can't find param %s %s".
    virtual int32_t findParameterIndex(const char* moduleShortId, const char* shortName);
    virtual int32_t getNumInternalParameters() { return getNumParameters(false); }
    // The full name of the module with that object id, or null.
    virtual const char* getModuleName(int32_t index);
    // By long name or short id (the module table's first match), else the
    // main circuit's search by full name.
    OX_AudioObject* findObjectByName(const char* name) override;
    virtual const OX_ModuleTableEntry* findModuleByShortName(const char* shortId);
    virtual const OX_ModuleTableEntry* findModuleByDisplayName(const char* name);
    int32_t getLastSetParameter() const { return lastSetParameter; }

    // --- run-time range changes (OX_AudioMan_RangeChanges.cpp) ----------------------
    // [main thread] Asks for new minimum, maximum and default of parameter
    // `index` (an internal index). The audio thread clamps with these
    // records, so the change waits for the start of the next render block;
    // the idle tick after it asks the host to re-read the descriptions.
    // False (logged) for an unknown index or when kMaxRangeChanges wait.
    bool requestParameterRange(int32_t index, float minimum, float maximum, float defaultValue);
    // [audio thread] Applies the waiting range changes; the block scope
    // calls it once an admitted block begins. No allocation, no lock.
    void applyParameterRangeChanges();
    int32_t getWaitingRangeChanges() const;
    static constexpr uint32_t kMaxRangeChanges = 64;

    // --- parameter declarations [engaging thread; before the table is built] --------
    // Each finds its parameter by module short id and parameter short name;
    // one that is not found logs its line and changes nothing.

    virtual void makeParameterPresetOnly(const char* module, const char* parameter);
    virtual void hideParameter(const char* module, const char* parameter);
    virtual void hideParameterFromHostModulation(const char* module, const char* parameter);
    virtual void hideParameterFromMIDILearn(const char* module, const char* parameter);
    virtual void makeParameterInternal(const char* module, const char* parameter, bool keepLearnable);
    virtual void makeParameterInternal(const char* module, const char* parameter);
    virtual void hideModuleParameters(const char* module);
    virtual void setParameterSlot(const char* module, const char* parameter, int32_t key);
    virtual void setParameterRange(const char* module, const char* parameter, float minimum, float maximum,
                                   float defaultValue);
    virtual void setParameterRange(const char* module, const char* parameter, float minimum, float maximum);
    // A key of 0 or more also sets the host order key.
    virtual void makeAutomatable(const char* module, const char* parameter, int32_t key);
    virtual void makeNotAutomatable(const char* module, const char* parameter);
    virtual void setDefaultModulation(const char* module, const char* parameter, const char* source);
    virtual void increaseMaxValue(const char* module, const char* parameter, int32_t n);
    virtual void setParameterDefault(OX_AudioObject* module, const char* parameter, float value);
    virtual void setParameterDefault(const char* module, const char* parameter, float value);
    virtual void setParameterMaximum(const char* module, const char* parameter, float value);
    // Marks published continuous parameters modulatable by the host (per key
    // and channel too for modules of two or more voices when perVoice).
    virtual void markHostModulatable(bool perVoice);
    // The modulation source of a name (old names translated); 0 ("none")
    // when unknown.
    int32_t findModSource(const char* name) override;

    // --- engine settings [any thread] --------------------------------------

    // On the render thread: the reset work at once (once per render block).
    // On any other thread: a request done at the start of the next block.
    virtual void reset();
    virtual int32_t getCurrentPage() { return currentPage; }
    virtual void setCurrentPage(int32_t page);
    // Host modulation of one parameter (internal index) for a channel and a
    // key (-1: any), `sampleOffset` samples into the block. Base: nothing.
    // [audio thread; or the thread that delivers the host's events]
    virtual void setParameterModulation(int32_t parameter, int32_t noteId, int32_t channel, int32_t key,
                                        int32_t sampleOffset, float amount) {
        (void)parameter, (void)noteId, (void)channel, (void)key, (void)sampleOffset, (void)amount;
    }
    // The VST 3 bypass: the render skips the engine while set. [any thread]
    void setBypass(bool bypass);
    bool getBypass() const { return bypassState.load(std::memory_order_relaxed) != 0; }
    bool isRenderBypassed() const { return renderBypass.load(std::memory_order_relaxed) != 0; }
    virtual void requestUpdate() { updateRequested.store(1, std::memory_order_relaxed); }
    bool takeUpdateRequest() { return updateRequested.exchange(0, std::memory_order_relaxed) != 0; }
    virtual void setRenderValue(int32_t samples) { renderStartOffset = samples; }
    int32_t getRenderValue() const { return renderStartOffset; }
    // True only while the preset fade resets the engine.
    virtual bool getStateFlag() { return presetFadeResetting.load(std::memory_order_relaxed) != 0; }
    void setPresetFadeResetting(bool on) { presetFadeResetting.store(on ? 1 : 0, std::memory_order_relaxed); }
    // The render's countdown to its periodic refresh (0: refresh next block).
    int32_t getRefreshCountdown() const { return refreshCountdown.load(std::memory_order_relaxed); }
    void setRefreshCountdown(int32_t samples) { refreshCountdown.store(samples, std::memory_order_relaxed); }

    // --- the render's side of loads and resets [audio thread] --------------

    // Marks a block as rendering, performs a requested reset, and answers
    // false while a state load runs: the block must then leave modules,
    // parameters and events alone and output silence.
    bool beginRenderBlock();
    // Marks the end of the block.
    void endRenderBlock();
    bool isRenderRunning() const { return renderRunning.load(std::memory_order_acquire); }
    bool isLoadingState() const { return stateLoads.load(std::memory_order_acquire) > 0; }
    // The preset fade: a load sets gain 0 and stage 0 in one store, and
    // stage 1 when done; the render fades in from there. [any thread]
    void setPresetFade(float gain, int32_t stage);
    float getPresetFadeGain() const;
    int32_t getPresetFadeStage() const;

    // --- state exchange and preset identity [any thread except audio] ------
    // State requests of non-audio threads are serialised.

    // The complete state text, owned by the parameter interface until its
    // next state request. Throws std::runtime_error without a parameter
    // interface. [any thread except audio]
    virtual const char* getStateInfo(int32_t* outLength, int32_t option, const char* header);
    // Builds the state into the engine's cache; answers its length.
    virtual int32_t prepareStateInfo(const char* header);
    // The cached state (phase 1 -> 0); null and 0 when there is none.
    virtual const char* fetchStateInfo(int32_t* outLength);
    // Loads a state: the output fades to silence, the load waits (bounded)
    // until no block renders, the render skips its circuits while the text
    // is applied, then the output fades in. A null text or a length outside
    // 0..kMaxStateBytes is refused with a log line. `option` is the load
    // mode's number (OX_StateLoadMode); an unknown one loads a preset.
    virtual void setStateInfo(const char* data, int32_t length, int32_t option);
    // The preset's name without a known extension, cut to size - 1;
    // "initialize" when unusable. Without "PCore"/"PFile" `out` is untouched.
    virtual void getPresetFileName(char* out, int32_t size);
    virtual void setPresetFileName(const char* name);
    // Copies "PFold" into `out` (at most size - 1 characters) and returns the
    // parameter's text; null without "PFold".
    virtual const char* getPresetFolder(char* out, int32_t size);
    std::string getPresetName();
    void setPresetNameText(const std::string& name);
    // Keeps the first 16; the engine does not own them.
    virtual void addPresetAdapter(OX_PresetAdapter* adapter);
    virtual OX_PresetAdapter* findPresetAdapter(const char* name);
    void addStateListener(OX_PresetAdapter* adapter) { addPresetAdapter(adapter); }
    OX_PresetAdapter* findStateListener(const char* name) { return findPresetAdapter(name); }
    // Obsolete: logs and does nothing.
    virtual void importStateInfo(const char* data, int32_t length);

    // --- block render [audio thread] ----------------------------
    // The adapter writes the channel pointers, the transport and blockLength
    // into the render globals, then calls render once per host block.

    // Renders one host block: events in order, the main circuit in
    // sub-blocks of up to 64 samples, the level ramp, the preset fade, the
    // meters. Blocks not a multiple of 16 go through the 16-sample base
    // latency buffer. Allocates nothing, locks nothing, logs nothing.
    void render();
    // The chunk loop for any channel count through the channel maps; with
    // noLatency the block renders directly (a multiple of 16 long), else
    // through the carries of the base latency buffer.
    virtual void renderChunks(bool noLatency);
    // Meters the host's inputs (which 0) or outputs (1): channelCount
    // channels of numSamples samples. `knownSilent`: the caller knows every
    // metered sample is zero (a resting block's), so a settled meter need
    // not look at them.
    void meterChannels(int32_t which, int32_t channelCount, int32_t numSamples, bool knownSilent = false);
    // Rebuilds the channel maps from the host's 16 input and output pointers.
    void handleMultichannelSettings(float* const* inputs, float* const* outputs);
    // The preset fade and declick, applied to the host outputs at the end of
    // every block that processes audio.
    void applyPresetFade();
    // Marks the control-entry routing stale; the next block rebuilds it.
    // [any thread]
    virtual void requestControlEntryUpdate();
    // Routes every control entry to the circuits that own its target.
    virtual void updateControlEntries();
    // Whether blocks render through the base latency buffer: the preference,
    // or the render's own switch after a block not a multiple of 16.
    // [any thread]
    bool isBaseLatencyOn() const;
    int32_t getPendingOutputCount() const { return pendingOutputCount.load(std::memory_order_relaxed); }
    int32_t getPendingInputCount() const { return blockRender.pendingInputCount; }
    int64_t getRenderedSamples() const { return renderSampleCounter; }
    float getOutputGain() const { return blockRender.outputGain; }
    // The loudest level and peak of the last metered block, in decibels.
    float getInputLevelDb() const { return displayValues.inputVU; }
    float getInputPeakDb() const { return displayValues.inputPeak; }
    float getOutputLevelDb() const { return displayValues.outputVU; }
    float getOutputPeakDb() const { return displayValues.outputPeak; }
    float getOutputPeakHold() const { return blockRender.outputPeakHold; }
    float getOutputPeakHoldAge() const { return outputPeakHoldAge.load(std::memory_order_relaxed); }
    // The render's state between blocks, for the editor and diagnostics.
    const OX_BlockRenderState& getBlockRenderState() const { return blockRender; }
    // A silent engine rests: a block whose input is silent, that brings no
    // event and whose last processed output was silence is not processed
    // when every module can rest (OX_AudioObject::restKind); the modules'
    // rest moves on what runs through it, so the output that follows is the
    // same. Tests turn resting off to compare. [any thread]
    void setRestAllowed(bool allowed) { blockRender.restAllowed.store(allowed ? 1 : 0, std::memory_order_relaxed); }
    // The blocks that rested from start to end. [any thread]
    uint64_t getRestedBlocks() const { return blockRender.restedBlocks.load(std::memory_order_relaxed); }
    // An event, a parameter change or a host modulation: a resting block
    // wakes at its next span, and the modules are asked again. (A caller
    // that makes its change afterwards also counts it once made:
    // noteRestChange.) [any thread]
    void wakeFromRest() {
        blockRender.eventsTaken.fetch_add(1, std::memory_order_relaxed);
        noteRestChange();
    }
    // How often the modules were asked whether they can rest. [any thread]
    uint64_t getRestDecisions() const { return blockRender.restDecisions.load(std::memory_order_relaxed); }

protected:
    // The block loop shared by both render paths.
    void runBlock(const OX_BlockPlan& plan);
    // A block after a whole rest on the short path where it may take it, else
    // runBlock: both render paths call this, so a resting block never enters
    // runBlock's code.
    void restOrRunBlock(const OX_BlockPlan& plan);
    // Whether the block of `plan` may rest as far as the engine itself goes
    // (the modules are asked next): see setRestAllowed.
    bool blockMayRest(const OX_BlockPlan& plan, int32_t pendingInput) const;
    // What the modules' kept answer that they can rest depends on, now.
    OX_BlockRenderState::RestKey restKeyNow() const;
    // A block of one sub-block that rests on a kept answer, taken on a short
    // path; false when the block needs runBlock's whole loop (nothing done).
    bool restShortBlock(const OX_BlockPlan& plan);
    // Writes silence, or the input for an effect, into the host outputs.
    void writeBypassOutput();
    // What the render noticed: logged, the base latency preference stored
    // and the editor told. [main thread: the idle tick]
    void handleRenderNotices();
    void postRenderNotice(uint32_t notice) { blockRender.notices.fetch_or(notice, std::memory_order_relaxed); }
    // The fade and declick on the host outputs; `mayAdvance` false leaves the
    // stages alone (a block skipped while a state load runs).
    void fadeOutputs(bool mayAdvance);

    // One host block as each render entry sees it: the rendering mark and
    // the flush-to-zero mode from the start, the block announced to the state
    // exchange (beginRenderBlock), and on every way out the mode restored,
    // the mark cleared and the block ended. [audio thread]
    class RenderBlockScope {
    public:
        explicit RenderBlockScope(OX_AudioMan* engine);
        ~RenderBlockScope();
        RenderBlockScope(const RenderBlockScope&) = delete;
        RenderBlockScope& operator=(const RenderBlockScope&) = delete;
        // False while a state load runs: the block must leave modules,
        // parameters and events alone and only refuse().
        bool admitted() const { return admit; }
        // What a refused block writes, in both renders alike: silence into
        // the host outputs, overlaid by the decay of the last output the
        // preset fade recorded (none after multichannel blocks, which keep no
        // fade), and the adapter's events of the block kept for the next one.
        void refuse();

    private:
        OX_AudioMan* engine;
        uint32_t savedMode;
        bool admit;
    };

    // Stamps `event` with `stamp` and appends it to the write half; counts
    // and logs an overflow.
    bool queueStamped(const OX_MidiEvent& event, int32_t stamp);
    // Whether an event's channel and note lie inside the tables.
    static bool eventInRange(const OX_MidiEvent& event);
    void releaseInstanceShareLocked();
    // Invalidates the idle timer, if any.
    void stopIdleTimer();
    // The reset work (the caller owns the render thread).
    void performReset();
    // Holds stateMutex, except on the render thread, which never waits.
    std::unique_lock<std::recursive_mutex> lockStateRequests();
    // A load of values into the modules, from its announcement to its end:
    // the output fades to silence, a block that started before the load
    // ends first (the wait is bounded; the render thread does not wait) and
    // later blocks leave the modules alone; at the end the render fades in.
    // [caller holds the state requests' lock]
    class StateLoadScope {
    public:
        explicit StateLoadScope(OX_AudioMan* engine);
        ~StateLoadScope();
        StateLoadScope(const StateLoadScope&) = delete;
        StateLoadScope& operator=(const StateLoadScope&) = delete;

    private:
        OX_AudioMan* engine;
    };
    // The state text of the parameter interface. [caller holds stateMutex]
    const char* getStateInfoLocked(int32_t* outLength, int32_t option, const char* header);
    // Handles one intercom message addressed to the engine.
    void receiveInterCom(const char* subject, const char* payload);
    // Checks names and value addresses of every object's parameters.
    void checkParameterNames();
    // The text of "PCore"/<shortName>, or null.
    const char* corePresetText(const char* shortName);

    // Members of identity and the registry, in the engine's order.
    OX_ObjectHost* ownHost = nullptr;  // the host the engine made, or null
    OX_PluginDefinition customDefinition{};
    OX_HostCallback hostCallback = nullptr;
    void* hostCallbackContext = nullptr;
    OX_IdleCallback idleCallback = nullptr;
    void* idleCallbackContext = nullptr;
    OX_HostPoolRequest hostPoolRequest = nullptr;
    void* hostPoolRequestContext = nullptr;
    OX_HostPoolJob hostPoolJob = nullptr;
    void* hostPoolJobContext = nullptr;
    int32_t latencyReportMask = 1;
    int32_t plugInID = -1;
    int32_t preferenceValues[kPreferenceValues] = {};
    uint8_t moduleParameterGrouping = 1;
    uint8_t shuttingDown = 0;
    int32_t randomZ = kRandomSeedZ;
    int32_t randomW = kRandomSeedW;
    // Per meter (input, output): whether it has settled, so that a silent
    // block leaves its values and what it shows as they are: the peaks at 0
    // and every level where a silent block keeps it, for `channels` channels
    // with buffers in `present` (bit per channel); `vu` and `peak` are what
    // it shows. Anything else that writes the meter records clears it.
    struct MeterRest {
        bool settled = false;
        int32_t channels = 0;
        uint32_t present = 0;
        float vu = 0.0f, peak = 0.0f;
        // `vu` and `peak` in decibels, as the display values take them.
        float vuDb = 0.0f, peakDb = 0.0f;
        // The input meter holds an instrument's missing inputs, published.
        bool absent = false;
    };
    // Both in one line: a resting block reads them together.
    alignas(64) MeterRest meterRest[2];
    std::atomic<int32_t> meterRequestCountdown{0};
    // Publishes both meter records for the readers. [audio thread]
    void publishMeters();
    // Display values are read by other threads with relaxed loads.
    static void storeDisplayValue(float& field, float value) {
        std::atomic_ref<float>(field).store(value, std::memory_order_relaxed);
    }
    OX_Object* ownedAuxObjects[kAuxObjects] = {};
    // The instance record this engine counts in (0: none).
    int32_t registeredPlugInID = 0;

    // Engagement and the tree.
    int32_t engageState = 0;
    int32_t numChannels = 0;
    int32_t numControlEntries = 0;
    int32_t numModules = 0;
    int32_t numSecondOutputCounter = 1;
    int32_t numModSourceCounter = 1;
    int32_t numCircuitCounter = 0;
    int32_t stateBlockSize = 0;
    void* stateBlockRaw = nullptr;
    float* outputStaging = nullptr;
    OX_ParameterInterface* activeParameterCore = nullptr;
    OX_ModuleTableEntry* moduleTable = nullptr;
    OX_AudioObject** objectTable = nullptr;
    uint64_t lastTickTime = 0;
    int32_t coreLayoutA = 0;
    int32_t coreLayoutB = 0;
    void* standAloneData = nullptr;
    OX_InterComObject* interCom = nullptr;
    std::shared_ptr<platform::runloop::RunLoopTimer> idleTimer;

    // State exchange.
    // Serialises the state requests of non-audio threads; recursive, so a
    // module that asks for the state during a load does not lock itself out.
    std::recursive_mutex stateMutex;
    char* stateCache = nullptr;
    int32_t stateCacheLength = 0;
    int32_t stateCachePhase = 0;

    // From here to the display values' levels: what every block reads and
    // writes of the engine's own fields, four cache lines from a line's
    // start (they were spread over seven among the engagement's fields and
    // the state exchange's).

    // Idle tick and latency.
    alignas(64) int32_t idleTickCountdown = 0;
    std::atomic<uint8_t> resetHappened{0};
    std::atomic<uint8_t> transportChanged{0};
    uint8_t latencyPending = 0;
    int32_t lastLatency = 0;
    int32_t lastTotalLatency = 0;
    std::atomic<int32_t> renderMode{-1};  // set on the main thread, read by the render
    std::atomic<float> outputPeakHoldAge{0.0f};  // written by the render, read by the idle tick

    // Settings and the render's reset.
    int32_t currentPage = -1;
    int32_t resetCounter = 0;  // render thread: resets done in this block
    std::atomic<uint8_t> resetRequested{0};
    std::atomic<uint8_t> bypassState{0};
    std::atomic<uint8_t> renderBypass{0};
    std::atomic<uint8_t> updateRequested{0};
    std::atomic<uint8_t> presetFadeResetting{0};
    std::atomic<int32_t> refreshCountdown{0};
    int32_t renderStartOffset = 0;
    int64_t renderSampleCounter = 0;  // samples rendered since the last reset
    OX_MainLoopCircuit* rootCircuit = nullptr;
    OX_ParameterInterface* parameterCore = nullptr;
    OX_StopWatch* stopWatch = nullptr;

    // The render's presence and the state loads.
    std::atomic<bool> renderRunning{false};
    // The thread between beginRenderBlock and endRenderBlock (its OX_BlockThread word; none: default id).
    std::atomic<std::thread::id> blockThread{};
    std::atomic<int32_t> stateLoads{0};  // loads in progress
    std::atomic<uint64_t> presetFade{0};

    // Events.
    OX_MidiEventBuffers eventBuffers;
    OX_EngineDisplayValues displayValues{};
    std::atomic<int64_t> rejectedEvents{0};
    // The thread rendering a block right now (its OX_BlockThread word; none: default id).
    std::atomic<std::thread::id> renderThread{};
    // Samples already rendered and held in the render's output carry.
    std::atomic<int32_t> pendingOutputCount{0};
    int32_t lastSetParameter = -1;
    std::atomic<uint8_t> redrawRequested{0};
    // A single-producer (main thread) single-consumer (audio thread) ring of
    // range changes; the audio thread raises the flag after applying some.
    struct RangeChange {
        int32_t index;
        float minimum, maximum, defaultValue;
    };
    std::atomic<uint32_t> rangeChangesWritten{0};
    std::atomic<uint32_t> rangeChangesRead{0};
    std::atomic<uint8_t> rangesChanged{0};

    // MIDI learn and programs (their functions below); what a block and
    // the question for idle work read of them lies here, beside the block's
    // other fields.
    std::unique_ptr<OX_MidiLearnState> midiLearn;
    // The instance record of the plug-in ID, for the MIDI thread.
    std::atomic<OX_InstanceRecord*> instanceRecordCache{nullptr};
    // The mailbox of program changes for the idle tick: bank x 2^32 +
    // program of the latest request, or kNoProgramRequest.
    static constexpr int64_t kNoProgramRequest = -1;
    std::atomic<int64_t> midiProgramRequest{kNoProgramRequest};
    std::atomic<int32_t> currentMidiProgram{-1};
    // The thread whose run loop serves the idle tick (set by engage).
    std::atomic<std::thread::id> idleTickThread{};

    // The block render (OX_AudioMan_Render.cpp and its neighbours).
    OX_BlockRenderState blockRender;

    // What a resting block never reads, past the block state, so that what
    // it reads of the engine lies in a few lines close together (a resting
    // block meets them cold; above the block state they spread the lines it
    // reads over two pages): the host's names, the meter records (a settled
    // meter's rest keeps them), the range changes' entries (their counts lie
    // above), the preset adapters, the shared FFT.
    char hostName[kHostNameBytes];
    char pluginAPI[kHostNameBytes];
    // The render's own meter records; readers get the published copy.
    float inputMeterValues[kMeterChannels] = {};
    float outputMeterValues[kMeterChannels] = {};
    OX_PublishedBlock<2 * kMeterChannels> publishedMeters;
    // The record last published (only the audio thread touches these).
    float lastMeterRecord[2 * kMeterChannels] = {};
    bool meterRecordPublished = false;
    RangeChange rangeChanges[kMaxRangeChanges] = {};
    OX_PresetAdapter* presetAdapters[kPresetAdapters] = {};
    // What the patch reader asks of this engine beyond parameter access
    // (option lines, preset adapters); owned, installed at engagement.
    class OX_PatchEnvironment* patchEnvironment = nullptr;
    OX_FFT fft;  // shared by the modules of this engine

    // MIDI controllers, learn and programs.
    // The "PCore" parameter of a short name, found without a log line; -1.
    int32_t findCoreParameterQuietly(const char* shortName);
    // Finds the learn parameters and the map the MIDI thread uses.
    void refreshMidiLearnCaches();
    // One table change the MIDI thread could not make. [main thread]
    void applyPendingLearn(const MidiAssignEntry& entry, bool upgradeTo14Bit);
    // Frees the retired program lists no program change can hold.
    static void reclaimMidiPrograms(OX_InstanceRecord* record);
    // The program of a bank in the record's current list, or null. [caller
    // raised the record's programChangeCount]
    static const OX_MidiProgram* findMidiProgram(OX_InstanceRecord* record, int32_t bank, int32_t program);
    // Applies a program's snapshot as a state load does: the render fades to
    // silence and leaves the modules alone while the values change. [any
    // thread but the audio thread]
    void applyMidiProgram(const OX_MidiProgram& entry);
    // Applies the program change the other threads recorded, if any.
    // [idle tick]
    void applyRequestedMidiProgram();
    // In an offline render (renderMode 1) no idle tick keeps pace with the
    // blocks: a program change received in one block applies before the
    // next, on the render thread, unless a state request holds the engine.
    // [render thread, outside a block]
    void applyRequestedMidiProgramOffline();
    // Takes the recorded program change and applies it. [caller's thread
    // checked by the two above]
    void takeRequestedMidiProgram();
    // Whether the calling thread runs this engine's idle tick (every thread
    // counts as one before the engine is engaged).
    bool isIdleTickThread() const;

    // Where engage() makes the modules (OX_ObjectRegion.h): retired, not
    // freed, by the destructor, since a module may outlive the engine.
    OX_ObjectRegion* objectRegion = nullptr;

    // Bypass and multichannel rendering.
    OX_BypassDelay bypassDelays;
    OX_MultiChannelRenderer multiChannelRenderer;
    // Last: its counts, which the question for idle work reads, lie past
    // its 11 KB of messages, beside the product's own members.
    OX_DeferredLog serviceLog;
};
