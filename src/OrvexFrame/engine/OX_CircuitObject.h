#pragma once
// OX_CircuitObject: the container module that runs an ordered list of
// modules. Each module added gets a module entry in the circuit's instance
// state. Every chunk the circuit applies the modulation-matrix slots assigned
// to it, runs its modules in order (on a modulated copy of their parameters
// where needed), publishes their modulation outputs and undoes the matrix's
// writes. Its own parameters are routing positions, one "Active" switch per
// switchable module and an optional trailing "Sync Trigger" switch; a switch
// crossfades the module's output with its input.
//
// Threads: construction, add, addRoutingParameter, initState and setModule
// on the engaging thread; the process function, runModule and the crossfade
// on the audio thread (or a voice renderer inside a voice circuit). Switch
// changes arrive on the thread that sets parameters; they only post the new
// value, stamped with the chunk it was asked in, and the render thread takes
// it at the start of its next block and changes the entry's crossfade
// fields itself, so those fields have a single writer. No lock.
#include <algorithm>
#include <iterator>
#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/engine/OX_Globals.h"

struct OX_ControlEntry;

// A circuit's static record (24 bytes, once per voice when replicated).
struct OX_CircuitStatic {
    int32_t chunkCount;  // of the current process call
    int32_t firstChunk;
    void* extension;     // the area just behind this record (derived circuits)
    int32_t reserved[2];
};
static_assert(sizeof(OX_CircuitStatic) == 24, "a circuit's static record is 24 bytes");

// A switch parameter's value and the entry it switches.
struct OX_SwitchValue {
    int32_t value;  // 0 or 1
    int32_t entryIndex;
};

// The 232-byte header at the start of a circuit's instance state. Behind it:
// the switch values, the module entries (80 bytes each) and the run order.
struct OX_CircuitHeader {
    static constexpr int32_t kMaxRouting = 8;
    static constexpr int32_t kRunListBytes = 64;
    static constexpr uint8_t kEndOfList = 255;

    int32_t entryCount;
    int32_t runCount;
    OX_ModuleEntry* entries;
    int32_t* runOrder;  // entry indexes in the order the process function runs them
    int32_t circuitIndex;
    int32_t routingValues[kMaxRouting];
    int32_t switchTotal;
    uint8_t runList[kRunListBytes];        // entry indexes that run, ended by 255
    uint8_t modulatedList[kRunListBytes];  // per run-list position: runs on a modulated copy
    OX_SwitchValue* switches;              // null without switches
    void* extension;                       // first 16-byte boundary behind the run order
    uint8_t reserved[24];
};
static_assert(sizeof(OX_CircuitHeader) == 232, "a circuit header is 232 bytes");

class OX_CircuitObject : public OX_AudioObject {
public:
    static constexpr int32_t kStaticBytes = 24;
    static constexpr int32_t kHeaderBytes = 232;
    static constexpr int32_t kEntryBytes = 80;
    static constexpr float kFadeTime = 0.1854f;
    // The temporary block for a module's modulated parameter copy.
    static constexpr int32_t kMaxModulatedBlock = 8192;
    // Modulation records applied per module and call.
    static constexpr int32_t kMaxModulationRecords = 31;

    // A routing parameter: positions 0 .. positionCount - 1.
    struct RoutingRecord {
        int32_t positionCount;
        const OX_String32* valueNames;
        ParamInfo info;
    };

    // [engaging thread]
    OX_CircuitObject(OX_EngineServices* engine, const char* name, int32_t channels, int32_t channelBase);
    ~OX_CircuitObject() override;

    // --- OX_AudioObject -----------------------------------------------------

    // Refuses a module with more channels than the circuit (logged); counts
    // its entries and, for a switchable module, its switch parameter.
    void add(OX_AudioObject* child) override;
    int32_t getStaticStateSize() override;
    int32_t getInstanceStateSize() override;
    // Builds the parameter descriptions and the module table.
    void initState(OX_Globals* globals) override;
    // Fills every entry whose process function is still null.
    void prepare() override;
    const ParamInfo* getParameterInfo(int32_t index) override;
    void* getParameterPointer(int32_t index) override;
    int32_t getValueNames(int32_t index, const OX_String32** names) override;
    // Routing parameters need nothing; a switch posts its value for the
    // render thread, which starts or ends the crossfade.
    // [any thread; the one setting parameters]
    void parameterChanged(int32_t* index, float* value, float* context) override;
    // 28: records a modulation processor that has no predecessor; 16:
    // re-reads process functions (all, or those whose parameter block is
    // `data`); then the base handler.
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    // childId 0 (or -1, or the circuit's own id) stands for the circuit; a module is
    // enabled while the circuit is and its entry's run bit is set.
    // [audio thread]
    bool isEnabled(int32_t childId) override;
    // The circuit rests while no switch change waits, the matrix writes
    // nothing for it and every module it runs can rest, unmodulated and not
    // crossfading; rest stands for the calls of those that move.
    RestKind restKind(OX_ModuleEntry* entry, OX_Globals* globals) override;
    void rest(int32_t firstChunk, int32_t chunkCount, OX_ModuleEntry* entry, OX_Globals* globals) override;
    // A resting block of several sub-blocks in two parts: restEach in every
    // sub-block, for the moving modules whose rest takes a sub-block at a
    // time, and restRun once for the others (restTakesRuns), over the
    // `chunkCount` chunks of all the sub-blocks rested, their outputs
    // published from the last sub-block's end. What the others' rests read
    // and write lies apart from what moves between the sub-blocks, so their
    // calls may follow the rest. [audio thread]
    bool restsInRuns() const { return restRunCount > 0; }
    void restEach(int32_t firstChunk, int32_t chunkCount, OX_ModuleEntry* entry, OX_Globals* globals);
    void restRun(int32_t chunkCount, OX_ModuleEntry* entry, OX_Globals* globals);
    OX_ProcessFunction getProcessFunction(OX_Globals* data) override;

    // --- circuit operations -------------------------------------------------

    void setPolyphonic(bool on) { polyphonic = on ? 1 : 0; }
    bool isPolyphonic() const { return polyphonic != 0; }
    void setHasExtraSlot(bool on);
    // Answers the new routing parameter's number (0 for the first); -1 when
    // the circuit already has its 8 routing parameters.
    int32_t addRoutingParameter(int32_t positionCount, const char* longName, int32_t defaultValue);
    void setRoutingValueNames(int32_t n, const OX_String32* names);
    // [audio thread]
    int32_t getRoutingValue(int32_t n);
    int32_t getRoutingCount() const { return static_cast<int32_t>(routingParameters.size()); }
    void setRunCount(int32_t count);
    // Appends the named child's entry to the run order with its channels.
    void setModule(const char* name, int32_t inputChannel, int32_t outputChannel);
    int32_t getChannelBase() const { return channelBase; }
    void setChannelBase(int32_t base) { channelBase = base; }
    int32_t getEntryCount() const { return entryCount; }
    int32_t getSwitchCount() const { return switchCount; }
    int32_t getChannels() const { return channels; }

    // Applies the switch changes posted since the last call, stamped with
    // the chunks they were asked in; with `nested`, those of the circuits
    // inside this one too. [audio thread]
    void takePendingSwitches(bool nested);
    // Whether a switch change waits for the render thread. [any thread]
    bool hasPendingSwitches() const { return switchesPending.load(std::memory_order_acquire); }

    // The run list of the entries that run, entered through `ownEntry` (the
    // entry through which the circuit itself is run); nested circuits build
    // theirs through their entries. Processors re-register their records
    // under `generation`. Answers whether a list, its own or a nested one,
    // came out other than it was. [audio thread]
    bool buildRunList(OX_ModuleEntry* ownEntry, uintptr_t generation);
    // Has the module's modulation processors write into `parameters`;
    // answers the processor of the module's last record when any wrote.
    // [audio thread]
    static OX_ModulationProcessor* buildModulatedParameters(int32_t firstChunk, int32_t chunkCount,
                                                            OX_AudioObject* module, void* parameters,
                                                            int32_t tag, OX_Globals* globals);
    // Has `processor` and the processors before it restore `module`'s values.
    static void restoreModulation(OX_AudioObject* module, OX_ModulationProcessor* processor);

    // The instance-state header, entries and run order (null before initState).
    OX_CircuitHeader* getHeader() const { return static_cast<OX_CircuitHeader*>(instanceState); }
    OX_ModuleEntry* getEntries() const;
    // The entry of a module (the first, for a perChannelInstances module),
    // or null.
    OX_ModuleEntry* findEntry(const OX_AudioObject* module) const;
    // The processor recorded by message 28, or null.
    OX_ModulationProcessor* getFirstProcessor() const { return modulationProcessor; }

    // --- shared pieces of the process functions [audio thread] -------------

    // Applies the matrix slots listed for the circuit (list A).
    static void applyMatrixSlots(int32_t circuitIndex, int32_t firstChunk, int32_t chunkCount,
                                 OX_Globals* globals);
    // Undoes the matrix writes of the slots listed for the circuit (list B).
    static void undoMatrixSlots(int32_t circuitIndex, OX_Globals* globals);
    // Whether the matrix lists a slot for the circuit (list A).
    static bool hasMatrixSlots(int32_t circuitIndex, const OX_Globals* globals);
    // restKind of an entry a circuit runs as it is (no modulated copy): one
    // that does not run is still, a crossfading one awake.
    static RestKind entryRestKind(OX_ModuleEntry* entry, OX_Globals* globals);
    // What a call of the circuit records in its static record, for a rest.
    static void recordRestCall(OX_ModuleEntry* entry, int32_t firstChunk, int32_t chunkCount) {
        if (auto* record = static_cast<OX_CircuitStatic*>(entry->staticRecord)) {
            record->chunkCount = chunkCount;
            record->firstChunk = firstChunk;
        }
    }
    // Runs one entry: modulated copy, crossfade or process function, then
    // publishes the module's modulation outputs.
    static void runModule(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry,
                          OX_Globals* globals);
    // The switch crossfade of one entry; calls the process function itself.
    static void crossfade(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry,
                          OX_Globals* globals);
    // Copies the module's modulation outputs at the chunk's last position
    // into the globals' source values.
    static void publishModOutputs(OX_AudioObject* module, int32_t firstChunk, int32_t chunkCount,
                                  OX_Globals* globals);
    // Copies sources [from, min(end, numSecondOutputs)) at value index
    // `position` into the globals' source values: publishModOutputs with the
    // module's range worked out by the caller (a voice group works it out
    // once for all its voices). The section marker -5 is tested by its bits
    // (it has one pattern); the alerts come from a second walk, so that the
    // common walk calls nothing and needs no frame.
    [[gnu::always_inline]] static void publishSourceRange(OX_AudioObject* module, int32_t from, int32_t end,
                                                          int32_t position, OX_Globals* globals) {
        float* const buffers = globals->secondOutputBuffers;
        if (!buffers) return;
        const int32_t to = std::min(end, globals->numSecondOutputs);
        bool mismatch = false;
        for (int32_t source = from; source < to; ++source) {
            const float value = buffers[16 * source + position];
            mismatch |= std::bit_cast<uint32_t>(value) == 0xC0A00000u;
            globals->modSourceValues[source] = value;
        }
        if (mismatch) [[unlikely]]
            reportSectionMismatch(module, from, to, position, globals);
    }
    // Logs each source of [from, to) whose value is the section marker, and
    // publishes 0 for it.
    [[gnu::cold, gnu::noinline]] static void reportSectionMismatch(OX_AudioObject* module, int32_t from, int32_t to,
                                                                  int32_t position, OX_Globals* globals);

    // Every float whose exponent field is 0 or 255 (zero, subnormal,
    // infinity, NaN) becomes 0; normal values stay bit for bit.
    static void flushNonNormals(float* values, const int32_t* count);
    // The same on `vectorCount` groups of four 16-byte aligned floats.
    static void flushNonNormals4(float* values, int32_t vectorCount);

protected:
    // Starts or ends the crossfade of one entry for switch value `value`,
    // asked for in chunk `stamp`. [audio thread]
    void applySwitch(OX_ModuleEntry* entry, int32_t value, int64_t stamp);
    // The entry index of a module (the first of a perChannelInstances
    // module), or -1.
    int32_t findEntryIndex(const OX_AudioObject* module) const;
    void releaseParameterInfos();

    int32_t entryCount = 0;
    int32_t channels = 0;
    int32_t switchCount = 0;
    std::vector<RoutingRecord> routingParameters;
    int32_t channelBase = 0;
    ParamInfo* parameterInfos = nullptr;
    int32_t parameterInfoCount = 0;
    int32_t polyphonic = 0;
    OX_Globals* data = nullptr;
    OX_ModulationProcessor* modulationProcessor = nullptr;
    // The run positions whose modules move while the circuit rests, found by
    // the last restKind. [audio thread]
    uint8_t restMoving[OX_CircuitHeader::kRunListBytes] = {};
    int32_t restMovingCount = 0;
    // Per moving module whose rest leaves its output lanes: the position its
    // outputs were last published from in this rest, -1 none yet (cleared
    // with every restKind); kPublishedEveryCall for the others, as
    // sortRestRuns asks each module once, so that a rest call does not ask
    // again (a virtual call whose table line and target's address a resting
    // block would meet cold). [audio thread]
    static constexpr int8_t kPublishedEveryCall = -2;
    int8_t restPublishedAt[OX_CircuitHeader::kRunListBytes] = {};
    void forgetRestPublications() { std::fill(std::begin(restPublishedAt), std::end(restPublishedAt), int8_t(-1)); }
    // Per moving module: 1 where its rest takes runs (and it publishes no
    // output); their count. Sorted by the last restKind that answered
    // kMoving (sortRestRuns), 0 otherwise. [audio thread]
    uint8_t restTakesRun[OX_CircuitHeader::kRunListBytes] = {};
    int32_t restRunCount = 0;
    void sortRestRuns(OX_CircuitHeader* header);
    // Rests moving module i of the list and publishes its outputs as a
    // call of `publishedChunks` chunks from firstChunk would (the circuit's
    // rest, for one module).
    void restMovingModule(int32_t i, int32_t firstChunk, int32_t chunkCount, int32_t publishedChunks,
                          OX_CircuitHeader* header, OX_Globals* globals);
    uint8_t hasExtraSlot = 0;

private:
    // One word per switch: kNoSwitchPending, or the chunk stamp of the
    // request times two plus the value asked for. The last request of a
    // block wins, as the switch value itself does.
    static constexpr int64_t kNoSwitchPending = -1;
    std::unique_ptr<std::atomic<int64_t>[]> pendingSwitches;
    int32_t pendingSwitchCount = 0;
    std::atomic<bool> switchesPending{false};

    static void processCircuit(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry,
                               OX_Globals* globals);
};
