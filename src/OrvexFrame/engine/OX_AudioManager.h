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
#include <atomic>
#include <cstdint>
#include <thread>

#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/dsp/OX_FFT.h"
#include "OrvexFrame/engine/OX_Globals.h"
#include "OrvexFrame/engine/OX_IParameterProvider.h"
#include "OrvexFrame/engine/OX_MidiEvent.h"
#include "OrvexFrame/engine/OX_MidiEventBuffers.h"
#include "OrvexFrame/engine/OX_PluginRegistry.h"
#include "OrvexFrame/object/OX_Object.h"

class OX_MainLoopCircuit;
class OX_ParameterInterface;
class OX_StopWatch;
class AudioPrefEnum;

// The engine's description block, handed out by pointer.
struct OX_ProcessDescription {
    char productTitle[32];
    char makerName[32];
    char componentName[32];
    char productName[32];  // written after "#OX=" in patches
    int32_t numInputBuses;
    int32_t numOutputBuses;
    int32_t maxChannelsPerBus;
    int32_t minChannelsPerBus;
    int32_t latency;
    uint8_t controlFlag0;
    uint8_t isInstrument;
    uint8_t hasModSources;
    uint8_t moduleQualifiedNames;
    int32_t versionNumber;  // major x 65536 + minor x 256 + patch
};

// Engine values that core parameters of the parameter core point at.
struct OX_EngineDisplayValues {
    float midiActivity;  // 1.0 whenever an event is accepted; decays per block
    float channelMeter;
    float inputVU;
    float inputPeak;
    float outputVU;
    float outputPeak;
    char moduleDisplayGroups[512];
    int32_t editorWidth;
    int32_t editorHeight;
};

using OX_HostCallback = void (*)(int32_t code, int32_t value, void* context);
using OX_IdleCallback = void (*)(void* context);
// The host's thread pool (the CLAP adapter offers it): the request asks the
// host to run `jobCount` jobs and answers true when it ran them all; the host
// runs each job through the engine's job function.
using OX_HostPoolRequest = bool (*)(void* context, int32_t jobCount);
using OX_HostPoolJob = void (*)(void* context, int32_t jobIndex);

class OX_AudioMan : public OX_Object,
                    public OX_MidiEventChain,
                    public OX_GateEventChain,
                    public OX_IParameterProvider {
public:
    static constexpr int32_t kHostNameBytes = 128;
    static constexpr int32_t kOwnHostCapacity = 256;
    static constexpr int32_t kMeterChannels = 32;
    static constexpr int32_t kAuxObjects = 16;
    static constexpr int32_t kPreferenceValues = 64;
    static constexpr int32_t kRandomSeedZ = 5687865;
    static constexpr int32_t kRandomSeedW = 65107134;

    // [main thread] Without a host the engine logs the system information and
    // makes its own host "AudioHost" for 256 objects. The product passes
    // (none, 10, 0).
    OX_AudioMan(OX_ObjectHost* host, int32_t numChannels, int32_t numControlEntries);
    // [main thread] Releases the tree, the state block and the engine's share
    // of its instance record.
    ~OX_AudioMan() override;
    OX_AudioMan(const OX_AudioMan&) = delete;
    OX_AudioMan& operator=(const OX_AudioMan&) = delete;

    const char* getName() override { return "AudioMan"; }
    // Counts the answers of the module count broadcast, then OX_Object's.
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
    const char* getHostName() const { return hostName; }
    const char* getPluginAPI() const { return pluginAPI; }
    bool getModuleParameterGrouping() const { return moduleParameterGrouping != 0; }
    int32_t getLatencyReportMask() const { return latencyReportMask; }
    bool isShuttingDown() const { return shuttingDown != 0; }
    // The definition this engine uses when its ID matches (before the table).
    OX_PluginDefinition& getCustomDefinition() { return customDefinition; }

    void setHostCallback(OX_HostCallback callback, void* context);
    void setHostCallback2(OX_IdleCallback callback, void* context);
    // Calls the host callback while the engine is engaged (state 2).
    // [any thread]
    void callHost(int32_t code, int32_t value);

    // --- host thread pool ------------------------------------------------------

    // Installs the host's pool (null: none). Set before the voice circuit is
    // built and left unchanged until it is destroyed. [main thread]
    void setHostPoolRequest(OX_HostPoolRequest request, void* context) {
        hostPoolRequest = request;
        hostPoolRequestContext = context;
    }
    bool hasHostPool() const { return hostPoolRequest != nullptr; }
    // Asks the host to run jobs 0 .. jobCount - 1; false without a pool or
    // when the host refused. [audio thread]
    bool requestHostPoolJobs(int32_t jobCount) {
        return hostPoolRequest ? hostPoolRequest(hostPoolRequestContext, jobCount) : false;
    }
    // The job function the voice circuit fills. [main thread]
    void setHostPoolJob(OX_HostPoolJob job, void* context) {
        hostPoolJob = job;
        hostPoolJobContext = context;
    }
    // Runs one job; nothing when no job function is set. [host pool threads]
    void runHostPoolJob(int32_t jobIndex) {
        if (hostPoolJob) hostPoolJob(hostPoolJobContext, jobIndex);
    }

    // A pseudo-random float in [low, high); the same sequence for every new
    // engine. [audio thread of this engine]
    float randomInRange(float low, float high);
    // Element i (0..31) of the meters; keeps the meters running. [any thread]
    float getInputMeterValue(int32_t i);
    float getOutputMeterValue(int32_t i);

    // --- event intake [any thread unless said] ------------------------------

    // Installs an adapter's per-block queue (null: none). [audio thread]
    virtual void setExternalEventQueue(iOX_ExternalEventQueue* queue);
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
    virtual bool queueEvent(int32_t type, int32_t id, int32_t time, float field1, float field2);
    // Hands one event to the MIDI chain at `offset` samples into the current
    // sub-block. [audio thread]
    virtual void dispatchMidiEvent(OX_MidiEvent* event, int32_t offset);
    // The chunk count of the current sub-block x 16 (0 between renders).
    virtual int32_t getNumSamplesInNextRenderBlock();
    // Added to the stamps of queued events.
    virtual int32_t getEventTimeOffset();
    virtual void setNoteActivityTable(OX_NoteActivityTable* table);
    virtual OX_NoteActivityTable* getNoteActivityTable();
    // Dispatches the block's events stamped in [start, end), then has the
    // external queue deliver that range. [audio thread]
    void dispatchEventsInRange(int32_t start, int32_t end);
    // Moves the block's events stamped at `from` or later into the next
    // block and ends the block's event handling. [audio thread]
    void carryOverEvents(int32_t from);
    // Starts a block's event handling on the calling (render) thread: swaps
    // the buffers, sorts the events and removes duplicate notes.
    // [audio thread]
    void prepareBlockEvents();
    // Ends the block's event handling without carrying events over.
    // [audio thread]
    void finishBlockEvents();
    // Whether the calling thread is the one rendering a block right now.
    bool isRenderThread() const;
    OX_MidiEventBuffers& getEventBuffers() { return eventBuffers; }
    // Events dropped at intake for a channel or note out of range.
    int64_t getRejectedEventCount() const { return rejectedEvents.load(std::memory_order_relaxed); }

    // The MIDI chain member the engine heads: its receiveEvent is
    // processMidiEvent and its receiveEventFields queueEvent.
    bool receiveEvent(OX_MidiEvent* event, int32_t time) override;
    void receiveEventFields(int32_t type, int32_t id, int32_t time, float field1, float field2) override;

    // MIDI controllers and programs from raw bytes. Base: nothing / false.
    virtual void processController(int32_t channel, int32_t controller, int32_t value, int32_t time);
    virtual bool setMidiProgram(int32_t program, char* outText);

    // --- object tree and state block [main thread] -------------------------

    // Adds `object` to the main circuit "main: Main Output", creating the
    // circuit first when there is none, and gives it the engine's host.
    virtual void buildMainCircuit(OX_AudioObject* object);
    // Numbers the tree's objects, lays out and assigns the shared state block
    // with the render globals at its start, fills the object table, links the
    // event chains and builds the module table: the engagement steps between
    // creating the modules and building the parameter table.
    void layoutObjectTree();
    OX_MainLoopCircuit* getRootCircuit() const { return rootCircuit; }
    // The render globals; null before layoutObjectTree.
    OX_Globals* getGlobals() const { return globals; }
    OX_ProcessDescription* getProcessDescription() { return &processDescription; }
    int32_t getNumChannels() const { return numChannels; }
    int32_t getNumControlEntries() const { return numControlEntries; }
    int32_t getNumObjects() const { return globals ? globals->numObjects : 0; }
    // The modulation-source count, "none" included.
    int32_t getNumModSources() const { return numModSourceCounter; }
    int32_t getEngageState() const { return engageState; }
    OX_StopWatch* getStopWatch() const { return stopWatch; }

    // --- parameter core ------------------------------------------------------

    // Makes `core` the engine's parameter core and parameter interface and
    // adds it to the main circuit (the tree owns it). [main thread]
    void setParameterCore(OX_ParameterInterface* core);
    OX_ParameterInterface* getParameterCore() const { return parameterCore; }
    // Replaces the interface values and state are written through.
    void setParameterInterface(OX_ParameterInterface* parameterInterface);
    OX_ParameterInterface* getParameterInterface() const { return activeParameterCore; }
    // Called once at the end of the parameter table build. Base: nothing.
    virtual void connectModules();
    void requestRedraw() { redrawRequested.store(1, std::memory_order_relaxed); }
    bool takeRedrawRequest() { return redrawRequested.exchange(0, std::memory_order_relaxed) != 0; }
    // The audio preference of a key; null while the engine has none.
    virtual AudioPrefEnum* getPreference(const char* key);
    // The value stored for an audio preference number (0 when never set).
    int32_t getPreferenceValue(int32_t code) const;
    // MIDI learn commands of the parameter core. Base: nothing.
    virtual void writeMidiAssignFile(int32_t parameter);
    virtual void setMidiLearnTarget(int32_t parameter);
    virtual void addMidiLearnTarget(int32_t parameter);
    virtual void reloadMidiAssignments();
    OX_EngineDisplayValues& getDisplayValues() { return displayValues; }

    // --- parameter access (internal indexes unless `published`) -------------

    // The description; an unknown index logs "ALERT! Something is requesting
    // unknown ParamInfo %d (773)" and gives null. [any thread]
    ParamInfo* getParamInfo(int32_t index, bool published) override;
    int32_t getNumParameters(bool published);
    int32_t getNumParameters() override { return getNumParameters(false); }
    int32_t countParameters(bool published) override { return getNumParameters(published); }
    // [any thread]
    float getParameterValue(int32_t index, bool published) override;
    // Clamps (a NaN is refused with a log line), rounds integers and hands a
    // changed value to the parameter interface. [any thread]
    void setParameterValue(int32_t index, bool published, float value) override;
    // The internal index of a module's local parameter, or -1.
    virtual int32_t findParameterByOwner(int32_t moduleIndex, int32_t localIndex);
    virtual ParamInfo* findParameter(int32_t moduleIndex, const char* shortName);
    virtual ParamInfo* findParameter(const char* moduleShortId, const char* shortName);
    virtual int32_t findModuleIndex(const char* shortId);
    int32_t getNumModules() override { return numModules; }
    virtual const OX_ModuleTableEntry* getModuleTableEntry(int32_t index);
    virtual OX_AudioObject* getModuleObject(int32_t index);
    virtual const void* getParameterValueComplex(int32_t index);
    virtual int32_t getParameterValueNames(int32_t index, const OX_String32** outList, bool published);
    const OX_ModuleTableEntry* getModuleInfo(int32_t index) override { return getModuleTableEntry(index); }
    const OX_ModuleTableEntry* findModuleInfo(const char* name) override;
    bool hasBypassParameter() override { return false; }
    // Texts come with the value-to-text converters; until then the empty
    // value string.
    OX_ValueString getParameterValueText(int32_t index, int32_t style) override;
    OX_ValueString valueToText(int32_t index, OX_ParamValue value, int32_t style) override;
    OX_ValueString getParameterValueTextInUnit(int32_t index, int32_t unit, int32_t style) override;
    OX_ValueString valueToTextInUnit(int32_t index, OX_ParamValue value, int32_t unit, int32_t style) override;

protected:
    // Stamps `event` with `stamp` and appends it to the write half; counts
    // and logs an overflow.
    bool queueStamped(const OX_MidiEvent& event, int32_t stamp);
    // Whether an event's channel and note lie inside the tables.
    static bool eventInRange(const OX_MidiEvent& event);
    void releaseInstanceShareLocked();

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
    OX_ProcessDescription processDescription{};
    int32_t plugInID = -1;
    char hostName[kHostNameBytes];
    char pluginAPI[kHostNameBytes];
    int32_t preferenceValues[kPreferenceValues] = {};
    uint8_t moduleParameterGrouping = 1;
    uint8_t shuttingDown = 0;
    int32_t randomZ = kRandomSeedZ;
    int32_t randomW = kRandomSeedW;
    float inputMeterValues[kMeterChannels] = {};
    float outputMeterValues[kMeterChannels] = {};
    int32_t meterRequestCountdown = 0;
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
    OX_Globals* globals = nullptr;
    float* outputStaging = nullptr;
    OX_MainLoopCircuit* rootCircuit = nullptr;
    OX_ParameterInterface* parameterCore = nullptr;
    OX_ParameterInterface* activeParameterCore = nullptr;
    OX_ModuleTableEntry* moduleTable = nullptr;
    OX_AudioObject** objectTable = nullptr;
    OX_StopWatch* stopWatch = nullptr;
    uint64_t lastTickTime = 0;

    // Events.
    OX_MidiEventBuffers eventBuffers;
    OX_EngineDisplayValues displayValues{};
    std::atomic<int64_t> rejectedEvents{0};
    // The thread rendering a block right now (default id: none).
    std::atomic<std::thread::id> renderThread{};
    // Samples already rendered and held in the render's output carry.
    std::atomic<int32_t> pendingOutputCount{0};
    int32_t lastSetParameter = -1;
    std::atomic<uint8_t> redrawRequested{0};

    OX_FFT fft;  // shared by the modules of this engine
};
