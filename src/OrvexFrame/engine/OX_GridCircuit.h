#pragma once
// OX_GridCircuit: a circuit whose modules sit in the cells of a grid of 16
// rows by 4 lanes; a lane is `channelsPerLane` consecutive channels. A module
// reads from its input lane and writes to the lane of its column, and the
// modules that are on run in row-major order of their cells. The arrangement
// is a GridStructure kept as the complex value of the parameter "Grid";
// "GByp" bypasses the whole grid, "GStore" is a 4096-byte store the editor
// keeps with the patch, and one meter per module ("M1", "M2", ...) shows
// whether it runs. Patch scripts rearrange the grid through the methods
// "setCell" and "clear".
//
// Threads: construction, add and initState on the engaging thread. Every
// rearrangement (the "Grid" value, initComplexParameter, the grid operations
// and the script methods) runs on the thread that sets parameters or runs
// scripts, under the grid's edit lock, which the render never takes. Such a
// thread works out the new run order and entry settings and publishes them
// through a wait-free three-slot hand-over; the render takes the newest at
// the start of the grid's next process call and only then touches the
// entries and the run order, so it never sees an arrangement half applied.
// The grid runs on the audio thread (it belongs to the main circuit).
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "OrvexFrame/engine/GridStructure.h"
#include "OrvexFrame/engine/OX_CircuitObject.h"
#include "OrvexFrame/script/OXM_ObjectAccessor.h"

class OX_GridCircuit;

// The grid's script methods. Integer calls act on the target grid and answer
// 1; float calls only report themselves and answer 0.
class OX_GridMethod : public OX_AudioObjectMethod {
public:
    int getInt(OX_PScript* machine) override;
    float getFloat(OX_PScript* machine) override;
    virtual int call() = 0;
    virtual float callFloat() = 0;

protected:
    // `grid` answers when the engine cannot name the target by its index.
    OX_GridMethod(OX_GridCircuit* grid, const char* signatureText);
    // The grid of the first target the script binding gave the method.
    OX_GridCircuit* target() const;

private:
    OX_GridCircuit* fallback;
};

// "setCell(column, row, moduleIndex, inputLane, sideChainLane)": places a
// module and switches it on.
class GridSetCell : public OX_GridMethod {
public:
    explicit GridSetCell(OX_GridCircuit* grid) : OX_GridMethod(grid, "IIIIII") {}
    int call() override;
    float callFloat() override;
};

// "clear()": switches every cell of the used region off.
class GridClearCells : public OX_GridMethod {
public:
    explicit GridClearCells(OX_GridCircuit* grid) : OX_GridMethod(grid, "I") {}
    int call() override;
    float callFloat() override;
};

class OX_GridCircuit : public OX_CircuitObject {
public:
    static constexpr int32_t kMaxModules = GridStructure::kCells;
    static constexpr int32_t kOwnParameters = 3;
    static constexpr int32_t kGroupStoreBytes = 4096;
    // Local indexes of the grid's own parameters, counted from the first.
    enum : int32_t { kGridParameter = 0, kBypassParameter = 1, kGroupStoreParameter = 2, kFirstMeter = 3 };

    // [engaging thread] The circuit gets 4 x channelsPerLane channels; both
    // arrangements start with `lanes` lanes and `rows` rows in use and every
    // cell empty. The product passes (2, 0, 1, 4).
    OX_GridCircuit(OX_EngineServices* engine, const char* name, int32_t channelsPerLane, int32_t channelBase, int32_t lanes,
                   int32_t rows);
    ~OX_GridCircuit() override;

    // --- OX_AudioObject / OX_CircuitObject ------------------------------------

    // Places the k-th module in cell (k / 4, k mod 4), only the first on,
    // clears its `switchable` bit and adds a meter. A module with too many
    // channels, or a 65th module, is refused with a log line.
    // [engaging thread]
    void add(OX_AudioObject* module) override;
    int32_t getStaticStateSize() override;
    int32_t getInstanceStateSize() override;
    // The circuit's records, then the arrangement becomes the default.
    void initState(OX_Globals* globals) override;
    const ParamInfo* getParameterInfo(int32_t index) override;
    // "Grid": the arrangement in force (780 bytes); "GByp": the bypass word;
    // "GStore": the 4096-byte store; meters: one float each. [any thread]
    void* getParameterPointer(int32_t index) override;
    int32_t getValueNames(int32_t index, const OX_String32** names) override;
    // "Grid": applies the value written at its pointer. [any thread; the one setting parameters]
    void parameterChanged(int32_t* index, float* value, float* context) override;
    // "Grid": reads and applies `length` bytes (a short or malformed value is
    // refused and the arrangement in force stays). [any thread; the one setting parameters]
    void setParameterComplex(int32_t* index, const void* data, int32_t length) override;
    // "Grid" missing from a patch: the default with cell (0, 0) off; "GStore":
    // cleared. [any thread; the one setting parameters]
    bool initComplexParameter(int32_t index) override;
    // "setCell" and "clear"; the caller owns the answer. [any thread except audio; the thread running the script]
    OXM_ObjectAccessor* getScriptMethod(const OX_String32* parts, int32_t partCount, int32_t moduleIndex) override;
    OX_ProcessFunction getProcessFunction(OX_Globals* globals) override;
    void stateReady() override;
    // The grid rests while no arrangement or switch change waits and the
    // cells that run rest (a bypassed grid runs nothing); its cells get the
    // entry copies they run with.
    RestKind restKind(OX_ModuleEntry* entry, OX_Globals* globals) override;
    void rest(int32_t firstChunk, int32_t chunkCount, OX_ModuleEntry* entry, OX_Globals* globals) override;
    // Where every moving cell's rest does, for the entry restKind answered.
    bool restTakesRuns(OX_ModuleEntry* entry) override;

    // --- grid operations [thread that sets parameters or runs scripts] ---------

    // Marks cells named "...1" with no "...2" cell.
    virtual void markUnpairedCells();
    // Renames every cell to the engine's first name of its module.
    virtual void setShortNamesToCurrent();
    // Applies the arrangement in force: removes duplicate and unknown names,
    // places unnamed modules, works out the run order and hands it to the render.
    virtual void applyStructure();
    // Switches every cell of the used region off, then applies.
    virtual void clearCells();
    virtual void setCell(int32_t column, int32_t row, int32_t moduleIndex, int32_t inputLane, int32_t sideChainLane,
                         int32_t state);
    virtual void enableCellOffRequests();
    virtual void setCellOn(int32_t row, int32_t column, bool on);

    // --- inspection [any thread; copies taken under the edit lock] ------------

    GridStructure getStructure() const;
    GridStructure getCurrentStructure() const;
    GridStructure getDefaultStructure() const;
    int32_t getChannelsPerLane() const { return channelsPerLane; }
    int32_t getExtraParameterCount() const { return extraParameterCount; }
    // The meter of module entry n (1.0 while it runs).
    float getModuleState(int32_t n) const;
    // Arrangements published and not yet taken by the render.
    bool hasPendingArrangement() const;

    // [audio thread] Takes the newest published arrangement into the entries
    // and the run order; the process function does this first.
    void takePendingArrangement();

private:
    // What the render applies: the run order and each entry's new settings.
    struct EntrySetting {
        enum : uint8_t { kKeep = 0, kSwitchOn = 1, kSwitchOff = 2 };
        uint8_t action;
        uint8_t inputChannel;
        uint8_t outputChannel;
        uint8_t hasSideChain;
        int32_t sideChain;
    };
    struct Arrangement {
        int32_t runCount;
        uint8_t runOrder[kMaxModules];
        EntrySetting entries[kMaxModules];
    };

    // The local index of a grid parameter (k of the table), or -1.
    int32_t gridLocal(int32_t index) const;
    int32_t* bypassWord() const;
    const OX_ModuleTableEntry* findModuleEntry(const char* name) const;
    // The entry index of the first module whose short id is `name`, or -1.
    int32_t findEntryByName(const char* name) const;
    void markUnpairedCellsLocked();
    void setShortNamesToCurrentLocked();
    void applyStructureLocked();
    void publish(const Arrangement& arrangement);
    void rebuildRunList();
    // Replaces the arrangement in force with `value` (already read) and applies it.
    void acceptStructure(const GridStructure& value);
    void afterApply();
    // The copy of cell entry `index` that runs in the grid's own context.
    static OX_ModuleEntry cellEntry(const OX_CircuitHeader* header, int32_t index, const OX_ModuleEntry* entry);
    static void processGrid(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* globals);
    static void processGridWithMatrix(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry,
                                      OX_Globals* globals);
    static void runGrid(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* globals,
                        bool matrix);

    // The first moving cells' entries as the last restKind made them for
    // the grid's entry restCellsFor: nothing they are made of changes while
    // the grid rests, so its rest hands them on without a copy a call.
    // First of the grid's members, beside the circuit's own that a rest
    // reads: the rest then reads one page of the grid's 12 KB, not three.
    // [audio thread]
    const OX_ModuleEntry* restCellsFor = nullptr;
    static constexpr int32_t kMaxRestCells = 16;
    OX_ModuleEntry restCells[kMaxRestCells] = {};

    int32_t channelsPerLane = 2;
    // The arrangement in force (the "Grid" value), guarded by editLock.
    GridStructure myStructure;
    // The modules as they were added, four per row.
    GridStructure currentStructure;
    GridStructure defaultStructure;
    // Where writers of the "Grid" value put it before the grid reads it; equal
    // to myStructure between writes, so readers of the pointer see the value
    // in force.
    GridStructure incoming;
    uint8_t offRequestsHonoured = 0;
    int32_t extraParameterCount = kOwnParameters;
    int32_t addedModules = 0;
    float moduleStates[kMaxModules] = {};
    // The run bit each entry will have once the render took the last
    // arrangement (the render is the only writer of the entries).
    uint8_t plannedRun[kMaxModules] = {};
    ParamInfo ownInfos[kOwnParameters];
    std::vector<ParamInfo> moduleStateInfos;
    uint8_t groupStore[kGroupStoreBytes] = {};
    mutable std::mutex editLock;

    // The three-slot hand-over: the editing side fills its slot and swaps it
    // into the middle with the fresh bit; the render swaps the middle with its
    // own slot when the bit is set. Neither side ever waits.
    static constexpr uint32_t kFresh = 4;
    Arrangement slots[3] = {};
    std::atomic<uint32_t> middleSlot{1};
    uint32_t writeSlot = 0;  // editing side, under editLock
    uint32_t readSlot = 2;   // render side
};
