#pragma once
// OX_AudioObject: the base of every object in an engine's object tree (the
// main circuit, the parameter core, the messaging object, every module and
// circuit). It gives each object its name and short id, numeric object id,
// flag word, declared counts (parameters, channels, modulation outputs), its
// two records in the shared state block, its links into the MIDI and gate
// event chains and the virtual operations through which the engine, the
// circuits and the parameter core reach it.
//
// Names used elsewhere for the same operations: setObjectHost = setHost,
// sendMessage = send, receiveMessage = receive (OX_Object); the parameter
// core's getParamInfos = getParameterInfo, getValueStrings = getValueNames,
// getParameterAddress = getParameterPointer, setParameterData =
// setParameterComplex, resetComplexParameter = initComplexParameter,
// timingProbe = traceSection, getSharedValue = getParameterSlotBase,
// setPointerPair = registerModulation, getFirst/LastModulationLink =
// getFirst/LastModulation, clampsModulatedValues = clampsModulation,
// acceptsShortName = matchesShortName, lockParameter =
// receiveInterComMessage, createObjectMethod = getScriptMethod.
//
// Threads: the tree is built and engaged on the engaging thread (normally the
// host's main thread); process functions, isEnabled and isOutputInUse run on
// the audio thread (and voice-renderer threads inside a voice circuit). The
// base takes no lock.
#include <atomic>
#include <cstdint>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "OrvexFrame/engine/OX_MidiEvent.h"
#include "OrvexFrame/engine/OX_ValueString.h"
#include "OrvexFrame/object/OX_Object.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"
#include "OrvexFrame/object/OX_Messages.h"

class OX_EngineServices;
class OX_AudioObject;
class OX_ModulationProcessor;
class OXM_ObjectAccessor;
struct OX_Globals;
struct OX_ModulationLink;

// The module entry a circuit keeps per module (or per instance of a
// perChannelInstances module), 80 bytes, in the circuit's instance state.
struct OX_ModuleEntry;

// Every module's and circuit's process function: covers *chunkCount chunks
// of 16 samples from chunk *firstChunk of the current 64-sample span.
using OX_ProcessFunction = void (*)(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry,
                                    OX_Globals* globals);
// A process function for `count` voices of one module at once, over one
// chunk range: voice i has its own entry and render globals. Each voice
// renders exactly what the module's process function renders for it.
using OX_GroupProcessFunction = void (*)(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* const* entries,
                                         OX_Globals* const* globals, int32_t count);

struct OX_ModuleEntry {
    // State bits. kRun: the module runs (a switch clears it). kBuilt: a
    // circuit or the engine built the entry, so a zeroed entry never passes
    // for one. kEndOfSound: the module's sound has ended. kIdleVoice: set on
    // a voice module's entry copy while an idle voice renders (only modules
    // with modulation outputs run then); a module may then compute just
    // those outputs. kRestLastValues: set on a moving module's entry copy
    // for a rest in which its modulation outputs are read only at each
    // call's last value (no module that moves with it reads them any
    // other way); its `rest` may then write just those values.
    enum : int32_t { kRun = 0x1, kBuilt = 0x2, kEndOfSound = 0x20, kIdleVoice = 0x40, kRestLastValues = 0x80 };
    static constexpr int32_t kBuiltRunning = kRun | kBuilt;
    // The section the render hands the main circuit; circuits pass their
    // own entry's section on to their modules.
    static constexpr uint8_t kMainSection = 2;
    // The context every entry a circuit or the engine builds starts with;
    // a grid passes its own entry's context on.
    static constexpr uint8_t kCircuitContext = 1;

    // The state of an entry in a circuit's table is shared: the render
    // switches it and marks the end of sound while other threads read it
    // (the idle tick sums the latency of the modules that run). Writes to a
    // table's entry and reads off the render thread go through these; the
    // render thread reads its own writes plainly. Relaxed order: the word
    // is a snapshot on its own, nothing else is published with it.
    int32_t loadState() const {
        return std::atomic_ref<int32_t>(const_cast<int32_t&>(state)).load(std::memory_order_relaxed);
    }
    void storeState(int32_t value) { std::atomic_ref<int32_t>(state).store(value, std::memory_order_relaxed); }

    void* staticRecord;   // the module's getStateRecordFor(instance)
    void* parameters;     // the parameter block the process function reads
    OX_AudioObject* module;
    OX_ProcessFunction processFunction;
    uint8_t inputChannel;
    uint8_t outputChannel;
    uint8_t section;
    uint8_t contextFlag;
    uint8_t modulationTag;  // inside a voice circuit: the voice being rendered
    uint8_t reserved0[3];
    int32_t sliceOffset;    // inside a voice circuit: the voice's static offset, in words
    int32_t state;          // kRun, kEndOfSound
    int64_t contextWord;
    uint8_t crossfading;
    uint8_t reserved1[3];
    float fadeTime;         // seconds of a switch crossfade
    float fadePosition;     // 0 the module's output, 1 its input passed through
    uint8_t fadeDirection;  // 1 towards the input (switching off), 0 towards the output
    uint8_t reserved2[3];
    int64_t switchStamp;    // chunkCounter when the switch was made
};
static_assert(sizeof(OX_ModuleEntry) == 80, "a module entry is 80 bytes");

// A modulation source's entry of the source list, 32 bytes.
struct OX_ModSourceName {
    static constexpr int kNameBytes = 24;
    char name[kNameBytes];  // at most 23 characters
    int32_t flags;          // descriptor: 0x000A0000 for ordinary module outputs
    int32_t outputCount;    // the "set" word: 1 for every module output
};
static_assert(sizeof(OX_ModSourceName) == 32, "a modulation source name is 32 bytes");

// One entry of the engine's module table, indexed by object id.
struct OX_ModuleTableEntry {
    char shortId[32];   // the short id; an alias list when aliasNames is set
    char longName[24];  // the display name, at most 23 characters
    int32_t objectId;
    int32_t inheritedId;
    int32_t extraId;
    uint8_t aliasNames;
    uint8_t hasParameters;
    // Low byte: the page the module's parameters are listed on in target
    // menus; 0x100: they are listed there at all.
    uint16_t menuFlags;
    // The section of the editor's module selector that lists the module
    // (part k of the selector's section text); negative: none ("Other").
    int8_t displayGroup;
    uint8_t spare[3];
};
static_assert(sizeof(OX_ModuleTableEntry) == 76, "a module table entry is 76 bytes");

// A reference-counted block one object allocates and others may share. It
// lives outside the shared state block.
struct sharedMemoryRec {
    void* memory;
    int32_t size;
    OX_AudioObject* owner;
    int32_t refCount;
};

// The messaging object's view of itself as the sender of message 8.
class OX_InterComMessageSource {
public:
    virtual const char* getSubject() = 0;
    virtual const char* getPayload() = 0;

protected:
    ~OX_InterComMessageSource() = default;
};

class OX_AudioObject : public OX_Tree, public OX_MidiEventChain, public OX_GateEventChain {
public:
    // Flag word bits (the OX_Tree message mask). The first four are object
    // kinds that broadcasts address; the others are module properties.
    enum : uint32_t {
        AudioMan = 0x1,
        AudioObject = 0x2,
        AudioCircuit = 0x4,
        AudioMetaProcess = 0x8,
        perChannelInstances = 0x10,
        modulationSourceOnly = 0x20,
        AudioEffect = 0x40,
        parametersInParent = 0x100,
        takesMidiEvents = 0x20000,
        takesGateEvents = 0x40000,
        switchable = 0x1000000,
        alwaysActive = 0x2000000,
        AudioEffectGridA = 0x4000000,
        AudioEffectGridB = 0x8000000,
    };

    // Object messages (engine broadcasts; the counters live in the engine).
    enum : int32_t {
        kMsgInterCom = OX_EngineMessage::kInterCom,             // deliver the sender's subject and payload
        kMsgModuleTable = OX_EngineMessage::kModuleTable,         // fill the module table entry (data: table)
        kMsgClaimModSources = OX_EngineMessage::kClaimModSources,     // data: int32 counter
        kMsgClaimSecondOutputs = OX_EngineMessage::kClaimSecondOutputs,  // data: int32 counter
        kMsgModSourceNames = OX_EngineMessage::kModSourceNames,      // data: OX_ModSourceName table
        kMsgClaimObjectId = OX_EngineMessage::kClaimObjectId,       // data: int32 counter
        kMsgObjectTable = OX_EngineMessage::kObjectTable,         // data: OX_AudioObject* table
        kMsgRefreshProcess = OX_EngineMessage::kRefreshProcess,      // data: a parameter block or null
        kMsgCountAnswer = OX_EngineMessage::kCountAnswer,         // the reflected answer to kMsgReflect
        kMsgClaimCircuitIndex = OX_EngineMessage::kClaimCircuitIndex,   // data: int32 counter
        kMsgCircuitIds = OX_EngineMessage::kCircuitIds,          // data: int32 table
        kMsgProcessorReady = OX_EngineMessage::kProcessorReady,      // sent by a modulation processor
        kMsgReset = OX_EngineMessage::kReset,               // reset request from the render
        kMsgToAudioMan = OX_EngineMessage::kToAudioMan,
        kMsgPatchRead = OX_EngineMessage::kPatchRead,
        kMsgLoadModulePatch = OX_EngineMessage::kLoadModulePatch,
        kMsgPatchVersion = OX_EngineMessage::kPatchVersion,
    };

    // The highest modulation source number the usage bits can represent.
    static constexpr int32_t kMaxModSources = 46;
    // Parameter flags that randomization leaves alone.
    static constexpr uint32_t kNoRandomizeFlags = ParamInfo::kFlagPresetOnly | ParamInfo::kFlagHiddenFromMidiLearn |
                                                 ParamInfo::kFlagsKeptOnPresetLoad | ParamInfo::kFlagsNeverSaved;

    // [engaging thread] A null name gives "untitled".
    OX_AudioObject(OX_EngineServices* engine, const char* name);
    // Drops the shared memory reference, then the OX_Tree part deletes the
    // first child and the next sibling.
    ~OX_AudioObject() override;

    // An object made while an OX_ObjectRegion is open on the thread comes
    // from that region, after the one made before it; otherwise from the
    // heap (OX_ObjectRegion.h).
    static void* operator new(size_t bytes);
    static void* operator new(size_t bytes, std::align_val_t alignment);
    static void operator delete(void* block) noexcept;
    static void operator delete(void* block, std::align_val_t alignment) noexcept;
    OX_AudioObject(const OX_AudioObject&) = delete;
    OX_AudioObject& operator=(const OX_AudioObject&) = delete;

    // --- non-virtual operations -------------------------------------------

    // Stores the four counts and ORs `flagBits` into the flag word.
    void setLayout(uint32_t flagBits, int32_t numParameters, int32_t numChannels, int32_t numModOutputs,
                   int32_t numSecondOutputs);
    void setInstanceCount(int32_t count) { instanceCount = count; }
    // Depth-first search of this object, its subtree and the following
    // siblings with theirs; null when absent.
    OX_AudioObject* findObjectByName(const char* text);
    OX_AudioObject* findObjectByShortId(const char* text);
    OX_AudioObject* findObjectById(int32_t id);
    // The name without its "ID: " prefix ("main: Main Output" gives
    // "Main Output").
    const char* getDisplayName() const;
    const char* getShortId() const { return shortId; }

    uint32_t getFlags() const { return messageMask; }
    bool hasFlag(uint32_t bits) const { return (messageMask & bits) != 0; }
    OX_EngineServices* getEngine() const { return engine; }
    OX_AudioObject* getParentObject() const;
    OX_AudioObject* getFirstChildObject() const;
    OX_AudioObject* getNextObject() const;
    int32_t getNumParameters() const { return numParameters; }
    int32_t getNumModOutputs() const { return numModOutputs; }
    int32_t getFirstModSource() const { return firstModSource; }
    int32_t getNumSecondOutputs() const { return numSecondOutputs; }
    int32_t getFirstSecondOutput() const { return firstSecondOutput; }
    int32_t getInstanceCount() const { return instanceCount; }
    int32_t getChildVoices() const { return childVoices; }
    void setChildVoices(int32_t voices) { childVoices = voices > 1 ? voices : 1; }
    int32_t getVoiceStride() const { return voiceStride; }
    int32_t getVoiceCount() const { return voiceCount; }
    int32_t getStaticWords() const { return staticWords; }
    int32_t getInstanceWords() const { return instanceWords; }
    void* getStaticState() const { return staticState; }
    uint32_t getModUsageBits(int32_t word) const { return word == 0 ? modUsageBits[0] : modUsageBits[1]; }
    int32_t getModulationCount() const { return modulationCount; }
    sharedMemoryRec* getSharedMemory() const { return sharedMemory; }
    int32_t getCircuitIndex() const { return circuitIndex; }
    int32_t getExtraId() const { return extraId; }

    // The static footprint of the object and its following siblings (and
    // their subtrees, voice copies included); stores staticWords on the way.
    static int32_t staticTreeSize(OX_AudioObject* object);
    // The instance footprint of the object, its subtree and its following
    // siblings; stores instanceWords on the way.
    static int32_t instanceTreeSize(OX_AudioObject* object);
    // Rounds a byte count up to a multiple of 16.
    static int32_t roundUp16(int32_t bytes) { return (bytes + 15) & ~15; }

    // --- OX_Object / OX_Tree ------------------------------------------------

    // Handles the object messages above, then OX_Object's handler.
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    const char* getName() override;

    // --- virtual operations -------------------------------------------------

    // Appends `child` as last child (logging a short-id conflict anywhere in
    // the tree) and hands it this object's inherited id. [engaging thread]
    virtual void add(OX_AudioObject* child);
    // Called with "in" and "out" around process functions. Base: nothing.
    virtual void traceSection(const char* label);
    // Bytes of the object's static and instance state; read once, at
    // engagement. [engaging thread]
    virtual int32_t getStaticStateSize() = 0;
    virtual int32_t getInstanceStateSize() = 0;
    virtual int32_t getLatency();
    virtual int32_t getTotalLatency();
    // A circuit copies the module's parameters for modulation only when this
    // answers true. [audio thread]
    virtual bool preProcess();
    // Called by prepareTree. Base: nothing.
    virtual void prepare();
    virtual void setParameterSlotBase(int32_t value);
    virtual int32_t getParameterSlotBase();
    virtual void staticStateReplicated();
    // Memory of at least `size` bytes from the object's shared memory record,
    // created or grown (old contents are not kept). [engaging thread]
    virtual void* allocateSharedMemory(int32_t size);
    virtual void shareMemoryWith(sharedMemoryRec* record);
    // Whether a module name read from a patch names this object.
    virtual bool matchesShortName(const char* text);
    // The description of an own parameter; null in the base.
    virtual const ParamInfo* getParameterInfo(int32_t localIndex);
    virtual OX_ValueString getValueText(int32_t localIndex, OX_ParamValue value, int32_t style);
    virtual OX_ValueString getValueTextInUnit(int32_t localIndex, OX_ParamValue value, int32_t unit,
                                              int32_t style);
    // Stores the parameter's value-name list (32-byte entries, entry i names
    // the value minimum + i) into *names and answers the count; 0 and no
    // list in the base.
    virtual int32_t getValueNames(int32_t index, const OX_String32** names);
    // The address of an own parameter's value (inside the instance state);
    // null in the base.
    virtual void* getParameterPointer(int32_t localIndex);
    // The value at getParameterPointer: an int32 for integer parameters,
    // else a float; 0 without an address.
    virtual float getParameterValue(int32_t localIndex);
    virtual void* getParameterData(int32_t localIndex);
    // A data block the module's render writes while others read it (a
    // bitmap, level records) is published through a double-buffered copy:
    // copies `size` bytes of the last whole one into `out`. False when the
    // module publishes no such block for the parameter (the caller then
    // reads the parameter's storage). [any thread except audio]
    virtual bool readPublishedData(int32_t localIndex, void* out, int32_t size);
    // The change hook, after an own parameter was set; the value may be
    // rewritten. Base: nothing.
    virtual void parameterChanged(int32_t* localIndex, float* value, float* context);
    // The complex-data hook. Base: nothing.
    virtual void setParameterComplex(int32_t* localIndex, const void* data, int32_t length);
    // A complex parameter a loaded patch lacked; false lets the parameter
    // core clear it.
    virtual bool initComplexParameter(int32_t localIndex);
    // Through the engine's parameter access (internal index = parameter
    // offset + local index).
    virtual void setOwnParameter(int32_t localIndex, bool notifyHost, float value);
    virtual float getOwnParameter(int32_t localIndex);
    virtual std::vector<std::string> getParameterNameList();
    virtual std::map<std::string, std::string> getParameterNameMap();
    virtual OXM_ObjectAccessor* getScriptMethod(const OX_String32* parts, int32_t partCount,
                                                int32_t moduleIndex);
    // Script access to an own complex parameter by the components of a
    // dotted name (the parameter's name is component 1); false when the
    // module does not handle the name. The base handles none.
    virtual bool getComplexValue(int32_t localIndex, const char* const* components, int32_t count, float* result) {
        (void)localIndex, (void)components, (void)count, (void)result;
        return false;
    }
    virtual bool setComplexValue(int32_t localIndex, const char* const* components, int32_t count, float value) {
        (void)localIndex, (void)components, (void)count, (void)value;
        return false;
    }
    virtual bool callComplexMethod(int32_t localIndex, const char* const* components, int32_t count,
                                   const float* args, int32_t argCount) {
        (void)localIndex, (void)components, (void)count, (void)args, (void)argCount;
        return false;
    }
    virtual int32_t getParameterOffset();
    // The function a circuit calls per chunk; the base's calls process().
    virtual OX_ProcessFunction getProcessFunction(OX_Globals* data);
    // The function a voice circuit may call once for several voices whose
    // entries carry `single`, in place of `single` per voice; null (the
    // base's answer) where there is none. [audio thread]
    virtual OX_GroupProcessFunction getGroupProcessFunction(OX_ProcessFunction single);
    // Object-level processing for objects that keep the default process
    // function. Base: nothing. [audio thread]
    virtual void process(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry,
                         OX_Globals* globals);
    virtual bool isSharedByVoices();
    virtual bool hasModSources();
    // Resets the object's processing state; called by resetTree and when a
    // switched-off module comes back.
    virtual void stateReady();
    // The display name, with " <output>" when the object has two or more
    // outputs; descriptor 0x000A0000, set word 1.
    virtual void getModSourceName(int32_t output, OX_ModSourceName* record);
    virtual int32_t getSharedParameterCount();
    virtual const OX_String32* getSharedParameterTable();
    virtual void setInheritedId(int32_t id, bool toChildren, bool toSiblings);
    virtual int32_t getInheritedId();
    // The module's word for the editor's target menus (its module table
    // entry's menuFlags): the page in the low byte, and kOfferedInTargetMenus
    // when at least one of its parameters is one those menus list (a
    // continuous modulation target not left out of them). [engaging thread]
    static constexpr uint16_t kOfferedInTargetMenus = 0x100;
    virtual uint16_t getTargetMenuFlags();
    void setTargetMenuPage(uint8_t page) { targetMenuPage = page; }
    // The module selector's section of the module (part k of the section
    // names in "ModGrps"); negative, the default: none, it lists the module
    // under "Other". [engaging thread]
    void setDisplayGroup(int8_t group) { displayGroup = group; }
    int8_t getDisplayGroup() const { return displayGroup; }
    virtual bool isCircuit();
    virtual void changeModulationCount(bool add);
    virtual bool isModulated();
    virtual bool clampsModulation();
    // Adds `record` to the object's list under `key`: answers the previous
    // last record (the caller links behind it), or null when `key` starts a
    // new list. [audio thread; run-list build]
    virtual OX_ModulationLink* registerModulation(OX_ModulationLink* record, uintptr_t key);
    virtual OX_ModulationLink* getFirstModulation();
    virtual OX_ModulationLink* getLastModulation();
    virtual void printDataDiagnostics();
    virtual void setTestPointer(float* pointer);
    virtual void printTestValue(const char* label);
    // Moves each own parameter by `amount` percent towards a random value.
    // [any thread; the one setting parameters]
    virtual void randomizeParameters(float amount);
    // Links this object (when it takes MIDI events) behind `tail`, then the
    // subtree and the following siblings; answers the final tail.
    virtual OX_MidiEventChain* linkMidiEventChain(OX_MidiEventChain* tail);
    virtual OX_GateEventChain* linkGateEventChain(OX_GateEventChain* tail);
    // Hands this object, its subtree and its following siblings their
    // records; each object's initState runs at the end of its own call.
    // [engaging thread]
    virtual void assignStateMemory(uint8_t** staticCursor, uint8_t** instanceCursor, OX_Globals* globals);
    // Initialises the object's records (zero on entry). Base: nothing.
    virtual void initState(OX_Globals* globals);
    virtual void prepareTree();
    virtual void replicateStaticState(int32_t voices, int32_t stride);
    // numParameters; with `withFollowing` plus the subtree and the following
    // siblings.
    virtual int32_t countParameters(bool withFollowing);
    // Tree-wide numbering in depth-first pre-order: own parameters, then the
    // subtree, then the following siblings.
    virtual void copyParameterInfo(int32_t index, ParamInfo* out);
    virtual const ParamInfo* findParameterInfo(int32_t index);
    virtual void* findParameterPointer(int32_t index);
    virtual void setParameterOffset(int32_t offset);
    // The static slice of instance `instance` of a perChannelInstances module.
    virtual void* getStateRecordFor(int32_t instance);
    virtual void* getInstanceState();
    virtual void resetTree();
    virtual void randomizeTree(float amount);
    virtual int32_t getObjectId();
    virtual bool isActive();
    // [audio thread]
    virtual bool isEnabled(int32_t childId);
    virtual void setAlwaysActive(bool on);
    // [audio thread]
    virtual bool isOutputInUse(OX_Globals* globals);
    virtual void receiveInterComMessage(const char* subject, const char* payload);
    // A text command addressed to the object; false in the base.
    virtual bool handleCommand(const char* text, std::string* out);
    virtual int32_t getNumChannels();
    virtual void setChannelOffsets(int32_t input, int32_t output);
    virtual int32_t getFirstChannelOffset();
    virtual int32_t getSecondChannelOffset();
    // The modules a circuit switches together with this one; 0 and no list.
    virtual int32_t getLinkedModules(OX_AudioObject* const** out);
    virtual void setSideChainBuffer(int32_t sideChain);
    virtual int32_t getGridInputMode();
    virtual int32_t getGridOutputMode();
    // The object as a modulation processor; null for every other object.
    virtual OX_ModulationProcessor* getModulationProcessor();
    // A named-value query (the oscillator block answers "GateOn V:%d|M:%d"
    // with a sequencer row's value): true with the value in *outValue when
    // the object knows the name. Base: false, *outValue untouched. [any thread]
    virtual bool gate(const char* text, float* outValue);
    // Whether the voice circuit must run this module's voices one after the
    // other because they share one state (an LFO in single mode). Base:
    // false. [audio thread]
    virtual bool runsAsSingleInstance();

    // --- rest [audio thread] -------------------------------------------------
    // A silent engine rests: it skips the processing of a block in which
    // every module would only repeat what it wrote before. A module answers
    // how its next calls, for silent input, would go: kAwake, they must run;
    // kStill, they would write what its last call wrote (silence, held
    // values) and change nothing; kMoving, they would write that too, and
    // `rest` moves on what runs through a rest (a phase, a shared random
    // sequence, a display) as they would. Base: kAwake, which keeps the
    // engine awake. `entry` and `globals` are those a call would get.
    enum RestKind : uint8_t { kAwake = 0, kStill, kMoving };
    virtual RestKind restKind(OX_ModuleEntry* entry, OX_Globals* globals);
    // Stands for one call of `chunkCount` chunks from `firstChunk` of a
    // module that answered kMoving. Base: nothing.
    virtual void rest(int32_t firstChunk, int32_t chunkCount, OX_ModuleEntry* entry, OX_Globals* globals);
    // Whether the module's `rest` for `entry` reads modulation sources only
    // at the call's last value, if at all (so the modules moving with it may
    // leave their outputs' other values unwritten). Base: false.
    virtual bool restReadsLastValues(const OX_ModuleEntry* entry) {
        (void)entry;
        return false;
    }
    // Whether the module's `rest` leaves the lanes its modulation outputs
    // are published from as they are (what moves writes lanes of its own):
    // within one rest its outputs then need publishing again only at
    // another position. Base: false.
    virtual bool restLeavesOutputLanes() const { return false; }
    // Whether the module's `rest` for `entry` takes a run: a call of more
    // than 4 chunks (from chunk 0) standing for the calls of the sub-blocks
    // of one resting block, 4 chunks each and the last what is left
    // (restRunLastChunks). Only for a rest that reads nothing those calls'
    // steps of musical time or other modules' rests move, and that writes
    // no modulation output. Base: false.
    virtual bool restTakesRuns(OX_ModuleEntry* entry) {
        (void)entry;
        return false;
    }
    // The chunks of the last call a rest of `chunkCount` chunks stands for.
    static constexpr int32_t restRunLastChunks(int32_t chunkCount) { return chunkCount - 4 * ((chunkCount - 1) / 4); }

protected:
    friend class OX_CircuitObject;

    int32_t latency = 0;
    uintptr_t modulationKey = ~static_cast<uintptr_t>(0);
    OX_ModulationLink* firstModulation = nullptr;
    OX_ModulationLink* lastModulation = nullptr;
    float* testValue = nullptr;
    OX_EngineServices* engine = nullptr;
    OX_String32 name;
    char shortId[32];
    uint8_t aliasNames = 0;
    int32_t staticWords = 0;
    int32_t instanceWords = 0;
    int32_t childVoices = 1;
    int32_t voiceStride = 0;
    int32_t voiceCount = 1;
    int32_t numParameters = 0;
    int32_t numChannels = 1;
    int32_t inputChannelOffset = 0;
    int32_t outputChannelOffset = 0;
    int32_t instanceCount = 1;
    int32_t numModOutputs = 0;
    int32_t firstModSource = 0;
    int32_t numSecondOutputs = 0;
    int32_t firstSecondOutput = 0;
    uint32_t modUsageBits[2] = {0, 0};
    int32_t parameterOffset = 0;
    int32_t objectId = 0;
    int32_t inheritedId = -1;
    int32_t circuitIndex = -1;
    int32_t modulationCount = 0;
    // isModulated's last walk: the shape stamp it holds for (shifted up by
    // one) and the answer in the lowest bit; 0: none yet. Renderer workers
    // ask at the same time, hence atomic access.
    alignas(8) uint64_t modulatedMemo = 0;
    // isModulated for a module with children: the remembered answer, or the walk.
    bool subtreeModulated();
    int32_t parameterSlotBase = 0;
    void* staticState = nullptr;
    void* instanceState = nullptr;
    sharedMemoryRec* sharedMemory = nullptr;
    int32_t extraId = -1;
    uint8_t targetMenuPage = 0;
    int8_t displayGroup = -1;
    // Set once the "too large for the modulated copy" alert was logged.
    uint8_t oversizeLogged = 0;
};
