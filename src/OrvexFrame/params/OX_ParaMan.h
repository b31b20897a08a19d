#pragma once
// OX_ParaMan: the parameter core "PCore" of an engine. It is itself a module
// of the engine's object tree (the first the engine creates) with its own
// core parameters (preset name and folder, patch format, GUI file and scale,
// meta texts, channel layout, MIDI learn, meters, build information), and it
// keeps the global table over every module's parameters: one description,
// value, live-storage address and smoothing record per parameter, the map
// from published (host-visible) to internal indexes, and the list of
// modulation sources that source selectors choose from. Every change of a
// numeric value ends in setParam, which clamps, rounds, ramps over 50 chunks
// or applies at once, writes through to the owning module and calls its
// change hook.
//
// Index spaces: a local index counts the manager's own parameters, laid out
// as XY axes (A), XY targets (3·A·B), "ModU1"/"ModU2", matrix slots (5·M) and
// the 56 core parameters; a global (internal) index addresses the table;
// the manager's first global index is getParameterOffset().
//
// Threads: construction, getStaticStateSize and buildParameterTable on the
// engaging thread. Values are set from the host's threads, the editor and the
// audio thread without a lock; the process function runs on the audio thread.
// Table values, the active-ramp list and the smoothing records are 4-byte
// fields accessed with relaxed atomics, so a set racing the process function
// never tears a field; a ramp that meets a concurrent set may run one chunk
// longer or shorter.
#include <cstdint>
#include <memory>

#include "OrvexFrame/engine/OX_EngineServices.h"
#include "OrvexFrame/engine/OX_Globals.h"
#include "OrvexFrame/engine/OX_ParameterCoreHost.h"
#include "OrvexFrame/engine/OX_ParameterInterface.h"
#include "OrvexFrame/object/OX_Types.h"

class OX_ParaMan;
struct OX_PatchReport;
class OX_ParaManBinding;
class OX_ParameterChangeListener;
class OX_PatchEnvironment;
class ParamKeyWords;

// A line sink of the patch writer: receives each line of the text in order.
using OX_LineSink = void (*)(OX_ParaMan* manager, const char* line, void* data);

// The sink data of OX_ParaMan::appendLine: a bounded text.
struct OX_TextAppender {
    char* text = nullptr;  // zero-terminated, owned by whoever set it up
    int32_t length = 0;
    int32_t capacity = 0;
    bool overflow = false;  // set when a line did not fit (it is not appended)
};

// One smoothing record per parameter with flag 0x2.
struct OX_SmoothingRecord {
    int32_t parameter;  // global index
    float step;         // added per chunk
    int32_t stepsLeft;  // -1 when idle
    float target;
};
static_assert(sizeof(OX_SmoothingRecord) == 16, "a smoothing record is 16 bytes");

// One XY target cell per (axis, target), axis-major.
struct OX_XYTargetCell {
    int32_t target;    // global index, -1 for none
    float downAmount;  // percent
    float upAmount;    // percent
    float offset;      // last applied offset
};
static_assert(sizeof(OX_XYTargetCell) == 16, "an XY target cell is 16 bytes");

// The header of the parameter table block; the arrays follow it inside the
// manager's static state. Array sizes: N values, pointers, ramp indexes,
// touched marks, updated entries and public map entries; S active ramps and
// smoothing records; A·B cells; K meta entries; A axis entries.
struct OX_ParameterTable {
    static constexpr int32_t kMaxTouchedTargets = 64;

    ParamInfo* infos;  // N records, owned by the manager (outside the block)
    int32_t count;     // N
    float* values;
    void** valuePointers;     // live storage in the owning module, or null
    int32_t activeRampCount;  // -1: the next sets apply at once (until the next chunk)
    int32_t* rampIndex;       // smoothing record of a parameter, -1 for none
    int32_t* activeRamps;
    OX_SmoothingRecord* smoothing;
    int32_t numAxes;         // A
    int32_t targetsPerAxis;  // B
    OX_XYTargetCell* xyCells;
    int32_t xyChanged;
    int32_t* xyTouched;  // -1, -3 while an XY offset accumulates, or a position in `updated`
    int32_t* updated;    // written through to live storage in the current chunk
    int32_t numMeta;     // K
    int32_t* metaList;   // float parameters with flag 0x8
    int32_t* publicMap;  // published index -> global index
    int32_t* xyAxisList;
    int32_t touchedTargets[kMaxTouchedTargets];
    uint8_t metaUpdateRequested;
};
static_assert(sizeof(OX_ParameterTable) == 400, "the table header is 400 bytes");

class OX_ParaMan : public OX_ParameterInterface {
    // One patch load (the reader's per-call state).
    friend class OX_PatchLoad;

public:
    using OX_AudioObject::getParameterValue;

    static constexpr int32_t kRevision = 16518;
    static constexpr int32_t kInitialPatchRevision = 6001;
    static constexpr int32_t kMaxAxes = 8;
    static constexpr int32_t kUsageParameters = 2;
    static constexpr int32_t kRampChunks = 50;
    static constexpr int32_t kMaxUsageSources = 64;
    static constexpr int32_t kAlwaysUsed = 255;
    static constexpr int32_t kTextBuffers = 7;
    static constexpr int32_t kDefaultMeterInterval = 2048;

    // The core parameters, in their order after the XY, usage and matrix
    // ranges.
    enum CoreParameter : int32_t {
        kCoreSwingBase, kCoreSwing, kCoreSwingLight, kCoreSwingTrigger, kCoreSelectModule,
        kCorePatchFormat, kCorePatchCompression, kCorePatchNamed, kCorePatchFolder, kCorePatchFile,
        kCoreGuiFile, kCoreGuiScale, kCoreMetaA, kCoreMetaD, kCoreMetaH, kCoreChannelLayout,
        kCoreSurroundOptions, kCoreLevels, kCoreMidiActivity, kCoreChannelMeter, kCoreRevision,
        kCoreLedColour, kCorePage, kCoreMidiLearn, kCoreMidiType, kCoreMidiCommand, kCorePagesOn,
        kCoreInputVU, kCoreInputPeak, kCoreOutputVU, kCoreOutputPeak, kCoreMidiA, kCoreMidiP,
        kCoreUpdateComplex, kCoreCpuLoad, kCoreMetaCategories, kCoreMetaFeatures, kCoreMetaCharacter,
        kCoreDoNotSaveInstance, kCoreOutdated, kCoreDisplayFolder, kCorePluginApi, kCoreArchitecture,
        kCoreControlA, kCoreControlB, kCoreMetaBank, kCoreBranchName, kCoreCommitHash, kCoreGuiScaleSet,
        kCoreModuleGroups, kCoreEditorWidth, kCoreEditorHeight, kCoreChannelOutCount, kCoreLfe,
        kCoreCenter, kCoreMonoInput,
        kCoreCount
    };

    // The "MidiC" value: an argument and the command that uses it.
    struct MidiCommand {
        int32_t argument;
        int32_t command;
    };

    // [engaging thread] A: XY axes (at most 8), B: targets per axis (A·B at
    // most 64), M: matrix slots; the product passes 0, 0, 0.
    OX_ParaMan(OX_EngineServices* engine, int32_t numAxes, int32_t targetsPerAxis, int32_t matrixSlots);
    ~OX_ParaMan() override;

    // --- OX_AudioObject [engaging thread] ------------------------------------

    // 99: setPatchVersion(argument, quiet); every message then goes to the
    // base handler. [any thread except audio]
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    // The table block's size; the first call counts N, S and K over the tree.
    int32_t getStaticStateSize() override;
    int32_t getInstanceStateSize() override { return 0; }
    void initState(OX_Globals*) override {}
    // [any thread]
    const ParamInfo* getParameterInfo(int32_t localIndex) override { return getParamInfos(localIndex); }
    // Takes a global index once the table exists (a local one before).
    // [any thread]
    int32_t getValueNames(int32_t index, const OX_String32** names) override {
        return getValueStrings(index, names);
    }
    void* getParameterPointer(int32_t localIndex) override { return getParameterAddress(localIndex); }
    // [any thread; the one setting parameters]
    void parameterChanged(int32_t* localIndex, float* value, float* context) override;
    OX_ProcessFunction getProcessFunction(OX_Globals* data) override;
    // Per call: the meta update when requested, one ramp step per chunk with
    // the write-through of what moved, then the XY offsets. [audio thread]
    void process(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* globals) override;
    // A call changes nothing while no parameter ramp runs, no meta update
    // waits and no XY axis moves parameters.
    RestKind restKind(OX_ModuleEntry* entry, OX_Globals* globals) override;
    // "Levels" (16 packed level bytes) and "updCplx" (the address of the
    // complex-parameter index served now, 0 when none was pending), by local
    // index; null for any other parameter. [any thread]
    void* getParameterData(int32_t localIndex) override;
    // "lock Parameter" / "unlock Parameter" with a global index.
    // [main thread]
    void receiveInterComMessage(const char* subject, const char* payload) override {
        lockParameter(subject, payload);
    }

    // --- OX_ParameterInterface (threads as the interface names them) -------

    // Forwards to setParam. [any thread; the audio thread for type-9 events]
    void setParameterValue(int32_t index, bool immediate, float value, float sampleRate) override;
    // [any thread except audio]
    void setParameterValueComplex(int32_t index, const void* data, int32_t length) override;
    // [any thread]
    float getParameterValue(int32_t index, bool published) override;
    float* getParameterValuePointer(int32_t index) override;
    int32_t* getPublicIdMap() override { return table ? table->publicMap : nullptr; }
    int32_t getParameterCount(bool published) override;
    ParamInfo* getParamInfoTable() override { return table ? table->infos : nullptr; }

    // Patch text writer: the whole state as text with its encoded binary
    // section, in a buffer the manager keeps until the next call.
    // [any thread except audio]
    const char* getStateInfo(int32_t* size, bool forProject, const char* leadLine) override;
    // Patch text reader. `text` must be zero-terminated at `length` (the
    // engine passes a copy); nothing beyond `length` is read. The mode says
    // what locked, excluded and module parameters do (OX_StateLoadMode).
    // [any thread except audio]
    void setStateInfo(const char* text, int32_t length, OX_StateLoadMode mode) override;

    // --- the manager's own operations [any thread except audio] -------------

    // Sets one value: clamps (NaN refused), rounds kinds 0 and 5, ramps a
    // smoothed parameter over 50 chunks unless the set is immediate, writes
    // live storage, calls the owner's change hook (flag 0x80 or no storage)
    // and refreshes it (flag 0x20). `sampleRate` goes to the hook.
    // [any thread; the one setting parameters]
    virtual void setParam(int32_t index, bool immediate, float value, float sampleRate);
    // Lays out the table block in the static state, fills it, the source
    // lists and the public map, and sets every numeric parameter to its
    // default. Answers the number of meters. [engaging thread; once]
    int32_t buildParameterTable(OX_Globals* globals) override;
    // "PFile" becomes "initialize.vxp" and the loaded-patch revision 6001.
    void setInitPatch() override;
    // Writes the table value of every float parameter with flag 0x8 to its
    // live storage, logging each change.
    virtual void updateMetaParameters();
    virtual void setParameterValuePointer(int32_t index, float* pointer);
    // Replaces the public order and display names (at most 22 characters).
    void applyCustomParamTable(OX_PublishedParamSource* published) override;
    // Source usage of the matrix and the selectors: sources 1..64 counted,
    // 1..46 with a bit in the two usage words of the render globals.
    virtual void setModSourceAlwaysUsed(int32_t source);
    virtual void changeModSourceUsage(int32_t source, bool add);
    // [audio thread] [any thread except audio]
    void updateModSourceUsage(bool resetInactive) override;
    // [any thread]
    bool getModSourceList(const OX_ModSourceName** names, int32_t* count) const override {
        *names = sourceNames;
        *count = numSources;
        return true;
    }
    virtual void setPatchVersion(int32_t version, bool quiet);
    // "Current", "Selected", then the module table by exact and by loose
    // name; -1 when nothing matches.
    virtual int32_t findModuleIndex(const char* name);
    // A module's parameter by long name, exact then loose; -1 when absent.
    virtual int32_t findParameterIndex(int32_t moduleIndex, const char* longName);
    virtual int32_t getParsePosition() { return parsePosition; }
    virtual void setParsePosition(int32_t position) { parsePosition = position; }
    // (Re)allocates the seven text buffers (minimum sizes 128, 512 x 5, 128;
    // the seventh is allocated once). A grown buffer starts empty.
    virtual void reserveBuffers(int32_t size1, int32_t size2, int32_t size3, int32_t size4, int32_t size5,
                                int32_t size6, int32_t size7);
    void setPresetLoadFlag(bool on) override { presetLoadFlag = on; }
    // Builds the list of meter parameters; answers their count.
    virtual int32_t collectMeters();
    // [audio thread] Out of line, beside the poll: an inline virtual's copy
    // lands on a page of its own, which every block would touch.
    void setCpuLoad(float load) override;

    // --- patch text [any thread except audio] ------------------------------------

    // Writes every line of the patch text (metadata, header, source lists,
    // module sections) through `sink`; not the lead line nor the binary
    // section. Complex parameters written are marked for the binary section
    // and counted in getBinaryByteCount().
    virtual void createSetting(OX_LineSink sink, void* data);
    // Sinks: adds the line's length to the int32_t at `data`; appends the line
    // to the OX_TextAppender at `data`.
    static void measureLine(OX_ParaMan* manager, const char* line, void* data);
    static void appendLine(OX_ParaMan* manager, const char* line, void* data);
    int32_t getBinaryByteCount() const { return binaryByteCount; }
    // The data of record `index` of the binary data (`dataLength` bytes),
    // converting a record written in the other byte order in place; null
    // (and 0 in *length) when the walk meets the end, a bad tag or a length
    // that leaves the data. Data words are not swapped for raw parameters.
    static uint8_t* findComplexChunk(uint8_t* data, int32_t dataLength, int32_t index, int32_t* length, bool raw);
    // The environment of option lines, adapters, Features tags and levels;
    // not owned.
    void setPatchEnvironment(OX_PatchEnvironment* environment) override { patchEnvironment = environment; }
    // The report the next outermost patch loads fill (null: none); the
    // caller keeps it alive while it is set. [any thread except audio; the thread loading the patch]
    void setPatchReport(OX_PatchReport* report) { patchReport = report; }
    OX_PatchEnvironment* getPatchEnvironment() const { return patchEnvironment; }
    // The key words scripts of patches reach the modules through.
    ParamKeyWords* getKeyWords() const { return keyWords.get(); }
    // True during a whole setStateInfo call.
    bool isLoadInProgress() const { return loadInProgress != 0; }

    // --- packets, chunks, meters [any thread except audio] ---------------------

    // A snapshot of every numeric and complex value of the enabled modules
    // in the manager's state buffer (valid until the next packet or state
    // text); *size receives the written length + 20.
    const uint8_t* writeParameterPacket(int32_t* size) override;
    // Applies a packet of `size` bytes; records that leave it, name no
    // parameter or carry too short a payload end the walk with a log line.
    void readParameterPacket(const void* packet, int32_t size) override;
    // Appends one record per complex parameter marked by the writer (all
    // marked ones, or those of the module "SelMod"), clearing the marks;
    // answers the bytes written, never more than `capacity`.
    virtual int32_t writeComplexParameterChunks(uint8_t* out, int32_t capacity);
    // [audio thread] Reports changed meters to the listener every interval.
    void pollMeters(int32_t samples) override;
    // False (and nothing changes) for an interval below 1.
    virtual bool setMeterInterval(int32_t samples);
    int32_t getMeterInterval() const { return meterInterval; }
    int32_t getMeterCounter() const { return meterCounter; }
    // Also selects the meters polled for it (see heardMeterFlags).
    void setMeterListener(OX_ParameterChangeListener* listener) override;
    // How many meters the polls read: those the listener hears of.
    int32_t getNumPolledMeters() const { return numPolledMeters; }
    // Queues a complex parameter (global index, not 0) for "updCplx".
    virtual void addPendingId(int32_t index);

    // --- XY targets [any thread except audio] ---------------------------------

    // Cell (axis, slot): target `source` (a global index), -1 clears it, -2
    // keeps the target and refreshes amounts and offset.
    virtual void setXYTarget(int32_t axis, int32_t slot, int32_t source);
    OX_XYTargetCell* getXYTarget(int32_t axis, int32_t slot);
    virtual void clearXYTargets();

    // --- own parameters [any thread] ----------------------------------------

    // The description of an own parameter; null outside the own range.
    // Each local index has its own record, stable for the manager's life.
    ParamInfo* getParamInfos(int32_t localIndex);
    // The value names of a parameter by global index (by local index before
    // the table exists); 0 when it has none.
    int32_t getValueStrings(int32_t index, const OX_String32** names);
    // The live storage of an own parameter, or null.
    void* getParameterAddress(int32_t localIndex);
    // Builds the public map from the order keys (stable, unsigned).
    void buildPublicIdMap();  // [engaging thread]
    void lockParameter(const char* command, const char* argument);  // [main thread]
    // Converts a text of code page 1 or 2 (0 copies) to UTF-8 in place,
    // dropping source characters from the end until it fits `capacity`.
    static void convertToUtf8InPlace(char* text, int32_t capacity, int32_t codePage);

    // --- state the patch code, the adapters and tests read [any thread] ------

    int32_t getNumAxes() const { return numAxes; }
    int32_t getTargetsPerAxis() const { return targetsPerAxis; }
    int32_t getNumMatrixSlots() const { return matrixSlots; }
    // Local index of the first core parameter and of a core parameter.
    int32_t getFirstCoreIndex() const { return numAxes + 3 * numAxes * targetsPerAxis + 2 + 5 * matrixSlots; }
    int32_t getCoreIndex(CoreParameter p) const { return getFirstCoreIndex() + p; }
    int32_t getUsageIndex() const { return numAxes + 3 * numAxes * targetsPerAxis; }
    OX_ParameterTable* getTable() const { return table; }
    int32_t getPublicCount() const { return publicCount; }
    int32_t getNumModSources() const { return numSources; }
    const OX_ModSourceName* getModSourceNames() const { return sourceNames; }
    const OX_ModSourceName* getFilteredSourceNames() const { return filteredNames; }
    int32_t getFilteredSourceCount() const { return filteredCount; }
    int32_t getPatchVersion() const { return patchVersion; }
    int32_t getLoadedRevision() const { return loadedRevision; }
    void setLoadedRevision(int32_t revision) { loadedRevision = revision; }
    int32_t getCurrentModule() const { return currentModule; }
    void setCurrentModule(int32_t module) { currentModule = module; }
    bool isLoadingPatch() const { return loadingPatch != 0; }
    void setLoadingPatch(bool on) { loadingPatch = on ? 1 : 0; }
    bool isImmediate() const { return immediate != 0; }
    void setImmediate(bool on) { immediate = on ? 1 : 0; }
    int32_t getStateInfoLevel() const { return stateInfoLevel; }
    void setStateInfoLevel(int32_t level) { stateInfoLevel = level; }
    bool getPresetLoadFlag() const { return presetLoadFlag; }
    int32_t getModSourceUsage(int32_t source) const;
    // Text buffer 1..7 ("MetaA", "MetaD", "MetaH", "MetaCat", "MetaF",
    // "MetaCha", "MetaB") and its capacity.
    char* getTextBuffer(int32_t n) const;
    int32_t getTextBufferCapacity(int32_t n) const;
    const char* getPluginApiText() const { return pluginApiText; }
    const char* getArchitectureText() const { return architectureText; }
    int32_t getNumMeters() const { return numMeters; }
    const int32_t* getMeterList() const { return meterList; }

protected:
    // What the core asks of its engine beyond the module services; null
    // without an engine.
    OX_ParameterCoreHost* coreHost() const { return engine ? engine->getParameterCoreHost() : nullptr; }
    // Kind-5 and integer values are stored as floor(value + 0.5), saturated.
    static int32_t roundToInt(float value);
    // The module object of a module index, or null.
    OX_AudioObject* findModule(int32_t moduleId) const;
    // The tree the table covers: the engine's main circuit, or the manager
    // alone before there is one.
    OX_AudioObject* treeRoot();
    void countTreeParameters();
    int32_t requiredBlockSize() const;
    void fillDescriptions();
    void buildSourceLists(OX_Globals* globals);
    int32_t coreValueNames(int32_t localIndex, const OX_String32** names);
    void writeStorage(int32_t index, float value);
    // One chunk of the ramps, then the write-through of what moved.
    void advanceRamps();
    void applyXYOffsets();
    void writeMetaParameters(bool logChanges);
    void setUsageBit(int32_t source, bool on);
    void freeTable();
    // Reactions of the XY target and matrix ranges (local index below the
    // first core parameter).
    void xyOrMatrixChanged(int32_t localIndex, float* value);
    // The capacity of a complex parameter (its maximum, cut to an integer).
    static int32_t complexCapacity(const ParamInfo& info);
    // Whether a parameter belongs to the module `selected` or one of its
    // descendants that is part of a circuit with that id.
    bool belongsToSelected(const ParamInfo& info, int32_t selected);
    // The state buffer, grown to hold at least `bytes` (contents kept).
    bool reserveStateBuffer(int64_t bytes);
    // Binary buffer of a nesting level, grown to hold at least `bytes`.
    uint8_t* reserveBinaryBuffer(int32_t level, int64_t bytes);
    void dumpBinaryState(const char* text, int32_t size);

private:
    // The function getProcessFunction hands out: the entry's module's process.
    static void processEntry(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* globals);

protected:
    // Counts and the table.
    int32_t numAxes = 0;
    int32_t targetsPerAxis = 0;
    int32_t matrixSlots = 0;
    OX_ParameterTable* table = nullptr;
    bool counted = false;
    int32_t countedParameters = 0;  // N
    int32_t countedSmoothed = 0;    // S
    int32_t countedMeta = 0;        // K
    int32_t sizedSources = 0;       // MS the block was sized with
    int32_t publicCount = 0;
    OX_AudioObject** objectTable = nullptr;
    int32_t numObjects = 0;
    int32_t firstIndexAfterAxes = 0;
    int32_t axesInTable = 0;

    // Modulation sources.
    int32_t numSources = 0;
    OX_ModSourceName* sourceNames = nullptr;
    OX_ModSourceName* filteredNames = nullptr;
    int32_t filteredCount = 0;
    int32_t usageCounters[kMaxUsageSources] = {};

    // The own descriptions, one per local index.
    std::unique_ptr<ParamInfo[]> ownInfos;

    // Core values kept in the manager.
    std::unique_ptr<float[]> axisValues;
    int32_t selectedModule = 0;
    int32_t patchFormat = 1;
    int32_t patchCompression = 0;
    int32_t patchNamed = 0;
    char patchFolder[256] = {};
    char patchFile[64] = {};
    char guiFile[64] = {};
    int32_t guiScale = 0;
    float ledColour = 0.0f;
    int32_t currentPage = 0;
    int32_t midiLearnMode = 0;
    int32_t midiType = 0;
    MidiCommand midiCommand = {0, 0};
    int32_t pagesOn = 0;
    char midiA[256] = {};
    char midiP[128] = {};
    int32_t doNotSaveInstance = 0;
    float outdated = 0.0f;
    char displayFolder[256] = {};
    int32_t controlA = 2;
    int32_t controlB = 11;
    int32_t guiScaleSet = 0;

    // Patch state.
    int32_t loadedRevision = kInitialPatchRevision;
    int32_t patchVersion = 0;
    uint8_t loadingPatch = 0;
    uint8_t immediate = 0;
    bool presetLoadFlag = false;
    int32_t stateInfoLevel = -1;
    int32_t parsePosition = 0;
    int32_t currentModule = -1;
    int32_t usageFirstIndex = -1;  // global index of "ModU1" once the table exists
    int32_t lastFoundModule = 0;
    int32_t lastFoundParameter = 0;

    // The seven text buffers.
    char* textBuffers[kTextBuffers] = {};
    int32_t textCapacities[kTextBuffers] = {};

    // Build information texts.
    char pluginApiText[32] = {};
    char architectureText[32] = {};
    char branchName[32] = {};
    char commitHash[32] = {};

    // "None" and the names of controllers 1..119.
    std::unique_ptr<OX_String32[]> controllerNames;
    int32_t controllerNameCount = 0;

    // Meters.
    int32_t* meterList = nullptr;
    float* meterValues = nullptr;
    int32_t numMeters = 0;
    // The meters (indexes into meterList) the listener hears of, the only
    // ones a poll reads: none without a listener.
    int32_t* polledMeters = nullptr;
    int32_t numPolledMeters = 0;
    void selectPolledMeters();
    int32_t meterInterval = 0;
    int32_t meterCounter = 0;
    // The core's load parameter, written every block: beside the poll's
    // counter, on the one line of the core a resting block touches.
    float cpuLoad = 0.0f;

    bool hasModSourcesLogged = false;

    // Patch text.
    static constexpr int32_t kBinaryLevels = 8;
    char* stateBuffer = nullptr;  // the writer's text, also the packet buffer
    int32_t stateCapacity = 0;
    int32_t stateSize = 0;
    uint8_t* binaryBuffers[kBinaryLevels] = {};
    int32_t binaryCapacities[kBinaryLevels] = {};
    int32_t binaryByteCount = 0;
    int32_t writerModule = -1;
    int32_t complexRecordIndex = 0;
    uint8_t loadInProgress = 0;
    OX_XYTargetCell* xyCellBlock = nullptr;  // the table block's cells, from the layout on
    OX_PatchEnvironment* patchEnvironment = nullptr;
    OX_PatchReport* patchReport = nullptr;
    std::unique_ptr<OX_ParaManBinding> scriptBinding;
    std::unique_ptr<ParamKeyWords> keyWords;

    // Meters and data parameters.
    OX_ParameterChangeListener* meterListener = nullptr;
    static constexpr int32_t kPendingIds = 32;
    int32_t pendingIds[kPendingIds] = {};
    int32_t servedId = 0;
    uint8_t levelBytes[16] = {};
};
