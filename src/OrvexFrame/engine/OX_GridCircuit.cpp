/*
 * Arranges the modules of a circuit in a grid of cells and turns each edited grid into the run
 * order, channels and side chains the render uses. Edits from parameters, scripts and direct calls
 * change myStructure under editLock, are repaired and planned by applyStructureLocked, and are
 * copied back to incoming, the buffer the "Grid" parameter points at. The finished plan crosses to
 * the audio thread through three slots and one atomic index, so the render does not take the lock.
 * runGrid picks up the newest plan before it processes the run list; while the engine is silent,
 * restKind, rest and restTakesRuns work from the same list.
 */
#include "OrvexFrame/engine/OX_GridCircuit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "OrvexFrame/engine/OX_EngineServices.h"
#include "OrvexFrame/engine/OX_Globals.h"
#include "OrvexFrame/engine/OX_ParameterInterface.h"
#include "OrvexFrame/std/OX_HotPath.h"

namespace {

constexpr int32_t kGridKind = 0x504;  // complex data of type 5
constexpr uint32_t kGridFlags = 0x80000c0;
constexpr uint32_t kBypassFlags = 0x1008000;
constexpr uint32_t kStoreFlags = 0x8000080;
constexpr uint32_t kStoreFlags2 = 0x3e44;
constexpr uint32_t kMeterFlags2 = 0x2166;

// Static, because getValueNames hands the pointer out and it must outlive the call. The position
// in the array is the parameter value: 0 is "Off", 1 is "Bypass".
const OX_String32* bypassNames() {
    static const OX_String32 names[2] = {"Off", "Bypass"};
    return names;
}

// The lane of a one-hot group of four bits starting at `firstBit`; -1 when
// not exactly one of them is set.
int32_t laneOf(uint32_t flags, uint32_t firstBit) {
    // Multiplying by 0xF widens the first bit to the four-bit group: 0x10 gives the mask 0xF0.
    // Flags with only 0x40 of that group give lane 2, while 0x60 or none of the bits give -1.
    const uint32_t bits = flags & (firstBit * 0xFu);
    for (int32_t lane = 0; lane < GridStructure::kMaxLanes; ++lane)
        if (bits == firstBit << lane) return lane;
    return -1;
}

// The length is written even when the answer is false. The bounded search copes with a name that
// fills the whole field, and an empty name is false before its last character would be read.
bool nameEndsIn(const GridCell& cell, char last, int32_t* length) {
    const int32_t n = static_cast<int32_t>(strnlen(cell.name, GridCell::kNameBytes));
    if (length) *length = n;
    return n > 0 && cell.name[n - 1] == last;
}

// Whether a module table entry names `name`: its short id, or any name of
// its alias list, all inside the 32-byte field.
bool entryNames(const OX_ModuleTableEntry& entry, const char* name) {
    if (!entry.aliasNames) return std::strncmp(entry.shortId, name, GridCell::kNameBytes) == 0;
    size_t at = 0;
    // An alias list is a row of zero-terminated names closed by an empty one. With "A1", "B2" and
    // the closing zero, the position goes 0, 3, 6 and stops there.
    while (at < sizeof entry.shortId && entry.shortId[at]) {
        const size_t room = sizeof entry.shortId - at;
        const size_t length = strnlen(entry.shortId + at, room);
        // A last name that reaches the end of the field without its zero is not compared, since
        // the comparison could read past the field.
        if (length < room && std::strncmp(entry.shortId + at, name, GridCell::kNameBytes) == 0) return true;
        at += length + 1;
    }
    return false;
}

// The first name of a module table entry (the whole short id, or the first
// name of an alias list), as a cell holds it.
void copyFirstName(GridCell& cell, const OX_ModuleTableEntry& entry) {
    // The copy stops at the first zero, which in an alias list is the end of the first name; the
    // later aliases are left out.
    char first[GridCell::kNameBytes] = {};
    for (int32_t i = 0; i < GridCell::kMaxNameLength && i < static_cast<int32_t>(sizeof entry.shortId) && entry.shortId[i];
         ++i)
        first[i] = entry.shortId[i];
    cell.setName(first);
}

}  // namespace

// --- script methods -----------------------------------------------------------------

OX_GridMethod::OX_GridMethod(OX_GridCircuit* grid, const char* signatureText) : fallback(grid) {
    // A signature longer than the field is cut and still terminated.
    std::snprintf(signature, sizeof signature, "%s", signatureText);
    intResult = 1;
    moduleCount = 1;
    // A grid's object id is also its module index, so target() resolves to the grid that made the
    // method until the script binding puts another index here.
    modules[0] = grid ? grid->getObjectId() : 0;
}

OX_GridCircuit* OX_GridMethod::target() const {
    // The script binding names targets by module index; the grid that made
    // the method answers when the engine cannot resolve it.
    OX_EngineServices* engine = fallback ? fallback->getEngine() : nullptr;
    // The cast rejects an index that belongs to another kind of module, and the fallback answers
    // then. The result is null when the method was made without a grid, so callers test it.
    if (engine && moduleCount > 0)
        if (auto* grid = dynamic_cast<OX_GridCircuit*>(engine->getModuleObject(modules[0]))) return grid;
    return fallback;
}

// Reading the method as an integer performs the grid operation. Reading it as a float only prints
// a line and gives 0, without touching the grid.
int OX_GridMethod::getInt(OX_PScript*) { return call(); }
float OX_GridMethod::getFloat(OX_PScript*) { return callFloat(); }

int GridSetCell::call() {
    // The script passes column, row, module index, input lane and side-chain lane in this order;
    // the state is fixed at 1. The method answers 1 even when there is no grid or setCell refuses
    // the position.
    if (OX_GridCircuit* grid = target()) grid->setCell(args[0].i, args[1].i, args[2].i, args[3].i, args[4].i, 1);
    return 1;
}

float GridSetCell::callFloat() {
    std::printf("GridSetCell::callFloat\n");
    return 0.0f;
}

int GridClearCells::call() {
    if (OX_GridCircuit* grid = target()) grid->clearCells();
    return 1;
}

float GridClearCells::callFloat() {
    std::printf("GridClearCells::callFloat\n");
    return 0.0f;
}

// --- construction -------------------------------------------------------------------

OX_GridCircuit::OX_GridCircuit(OX_EngineServices* owner, const char* text, int32_t perLane, int32_t base, int32_t lanes,
                               int32_t rows)
    : OX_CircuitObject(owner, text, GridStructure::kMaxLanes * perLane, base), channelsPerLane(perLane) {
    setLayout(AudioCircuit, kOwnParameters, channels, 0, 0);
    // The base class was given channels for kMaxLanes lanes, whatever number the grid uses. The
    // counts are clamped before the structures take them, because the cell table has a fixed size.
    lanes = std::clamp(lanes, 0, static_cast<int32_t>(GridStructure::kMaxLanes));
    rows = std::clamp(rows, 0, static_cast<int32_t>(GridStructure::kMaxRows));
    myStructure.reset(lanes, rows);
    currentStructure.reset(lanes, rows);
    defaultStructure = myStructure;
    incoming = myStructure;
    // For the two complex parameters the place of the maximum carries the size of the data in
    // bytes.
    ownInfos[kGridParameter] =
        ParamInfo("Grid", "Grid Structure", kGridKind, kConvGeneric, 0.0f, GridStructure::kBytes, 1.0f).withFlags(kGridFlags);
    ownInfos[kBypassParameter] =
        ParamInfo("GByp", "Bypass", ParamInfo::kInteger, kConvGeneric, 0.0f, 1.0f, 0.0f).withFlags(kBypassFlags);
    ownInfos[kGroupStoreParameter] =
        ParamInfo("GStore", "Group Store", ParamInfo::kComplex, kConvGeneric, 0.0f, kGroupStoreBytes, 1.0f)
            .withFlags(kStoreFlags)
            .withFlags2(kStoreFlags2);
}

OX_GridCircuit::~OX_GridCircuit() = default;

// Takes a module into the circuit and gives it a cell, its flags and a state meter. A refused
// module changes nothing, since both checks come before the first write.
void OX_GridCircuit::add(OX_AudioObject* module) {
    if (!module) return;
    if (module->getNumChannels() > channels) {
        std::printf("CIRCUIT ERROR: AudioObject %s needs more Channels than available!\n", module->getName());
        return;
    }
    // Read before the base class adds its entry; the same number serves as the cell index in both
    // structures.
    const int32_t k = entryCount;
    if (addedModules >= kMaxModules || k >= kMaxModules) {
        OX_STD::print("ERROR: %s holds at most %d modules, %s is refused", name, kMaxModules, module->getName());
        return;
    }
    // currentStructure records what was added and with which flags, and the edits look modules up
    // in it. myStructure is the arrangement itself, which edits change.
    myStructure.cells[k].setName(module->getShortId());
    currentStructure.cells[k].setName(module->getShortId());

    uint32_t f = offRequestsHonoured ? GridStructure::kOffRequestsHonoured : 0u;
    if (module->hasFlag(AudioEffectGridA)) f |= GridStructure::kGridA;
    if (module->hasFlag(AudioEffect)) {
        const int32_t inputMode = module->getGridInputMode();
        if (inputMode == 4)
            f |= GridStructure::kInputMode4;
        else if (inputMode == 2)
            f |= GridStructure::kSideChainMode2 | GridStructure::kSideChainLane0;
        else
            f |= GridStructure::kSideChainFromLane | GridStructure::kSideChainLane0;
        if (module->getGridOutputMode() == 4) f |= GridStructure::kOutputMode4;
    }
    if (!module->hasFlag(AudioEffectGridB)) f |= GridStructure::kNotGridB;
    // Cells are numbered row by row, so a module first reads the lane of its own column: with four
    // lanes, module 5 sits in column 1 and reads lane 1.
    f |= GridStructure::kInputLane0 << (k % GridStructure::kMaxLanes);
    currentStructure.cells[k].flags = f | GridStructure::kAdded | GridStructure::kOffRequest;
    // The first module starts switched on, the later ones with an off request. The record in
    // currentStructure has the off request for the first one too.
    myStructure.cells[k].flags = f | GridStructure::kAdded | (k == 0 ? GridStructure::kOn : GridStructure::kOffRequest);
    incoming = myStructure;

    // Done before the base class takes the module, so that it sees the mask without this bit.
    module->messageMask &= ~static_cast<uint32_t>(switchable);
    OX_CircuitObject::add(module);
    // Both counts grow together, so the new meter lands at the end and the grid's first own index,
    // numParameters - extraParameterCount, is not moved by it.
    extraParameterCount += 1;
    numParameters += 1;
    addedModules += 1;

    char shortName[16];
    char longName[32];
    // The count has gone up already, so the first module's meter is "M1", "Module 1 State".
    std::snprintf(shortName, sizeof shortName, "M%d", static_cast<int>(addedModules));
    std::snprintf(longName, sizeof longName, "Module %d State", static_cast<int>(addedModules));
    // Growing the vector can move its elements, so a pointer that getParameterInfo gave for a
    // meter may not survive a further add().
    moduleStateInfos.push_back(
        ParamInfo(shortName, longName, ParamInfo::kMeter, kConvGeneric, 0.0f, 1.0f, 0.0f).withFlags2(kMeterFlags2));
}

int32_t OX_GridCircuit::getStaticStateSize() { return OX_CircuitObject::getStaticStateSize() + 4; }

int32_t OX_GridCircuit::getInstanceStateSize() { return OX_CircuitObject::getInstanceStateSize() + 8; }

void OX_GridCircuit::initState(OX_Globals* globals) {
    OX_CircuitObject::initState(globals);
    std::lock_guard<std::mutex> guard(editLock);
    // The default is whatever arrangement stands at this moment, so modules have to be added
    // before it to be part of it.
    defaultStructure = myStructure;
    incoming = myStructure;
    if (OX_CircuitHeader* header = getHeader())
        for (int32_t i = 0; i < std::min(header->entryCount, kMaxModules); ++i)
            plannedRun[i] = (header->entries[i].loadState() & OX_ModuleEntry::kRun) ? 1 : 0;
}

// Nothing to do for the grid as a whole: its modules get their own stateReady() in
// takePendingArrangement, each as it is switched on.
void OX_GridCircuit::stateReady() {}

// --- parameters ---------------------------------------------------------------------

int32_t OX_GridCircuit::gridLocal(int32_t index) const {
    // The grid's parameters are the last extraParameterCount ones. With 20 parameters, 6 of them
    // the grid's, index 14 gives 0, 19 gives 5, and 13 gives -1, which sends the caller to the
    // base class.
    const int32_t k = index - (numParameters - extraParameterCount);
    return k >= 0 && k < extraParameterCount ? k : -1;
}

int32_t* OX_GridCircuit::bypassWord() const {
    OX_CircuitHeader* header = getHeader();
    // The bypass value lives in the circuit header's extension, where runGrid and restKind read
    // it; without a header there is no word yet.
    return header ? static_cast<int32_t*>(header->extension) : nullptr;
}

const ParamInfo* OX_GridCircuit::getParameterInfo(int32_t index) {
    const int32_t k = gridLocal(index);
    // A negative index and one past the end also come out as -1, so the range is tested before the
    // base class is asked.
    if (k < 0) return index >= 0 && index < numParameters ? OX_CircuitObject::getParameterInfo(index) : nullptr;
    if (k < kOwnParameters) return &ownInfos[k];
    // Unsigned, so that a local index below kFirstMeter would turn into a huge number and fail the
    // size test.
    const size_t n = static_cast<size_t>(k - kFirstMeter);
    return n < moduleStateInfos.size() ? &moduleStateInfos[n] : nullptr;
}

void* OX_GridCircuit::getParameterPointer(int32_t index) {
    const int32_t k = gridLocal(index);
    if (k < 0) return OX_CircuitObject::getParameterPointer(index);
    switch (k) {
        // The buffer is separate from myStructure: a writer may copy raw data here, and nothing of
        // it counts until parameterChanged or setParameterComplex has checked and accepted it.
        case kGridParameter: return &incoming;
        case kBypassParameter: return bypassWord();
        case kGroupStoreParameter: return groupStore;
        default: {
            const int32_t n = k - kFirstMeter;
            return n < addedModules ? &moduleStates[n] : nullptr;
        }
    }
}

int32_t OX_GridCircuit::getValueNames(int32_t index, const OX_String32** names) {
    const int32_t k = gridLocal(index);
    if (k < 0) return OX_CircuitObject::getValueNames(index, names);
    // The caller's pointer is cleared first, so a grid parameter without value names gives null
    // and a count of 0.
    if (names) *names = nullptr;
    if (k != kBypassParameter) return 0;
    if (names) *names = bypassNames();
    return 2;
}

void OX_GridCircuit::parameterChanged(int32_t* index, float* value, float* context) {
    if (!index) return;
    const int32_t k = gridLocal(*index);
    if (k < 0) {
        OX_CircuitObject::parameterChanged(index, value, context);
        return;
    }
    // The bypass word and the group store need no action on a change, as they are read where they
    // lie. For the grid, the new value is taken from incoming; the float argument is not looked
    // at.
    if (k != kGridParameter) return;
    {
        std::lock_guard<std::mutex> guard(editLock);
        // The value in force already (the complex-data hook applied it, or
        // the same value came again): nothing to do.
        if (std::memcmp(&incoming, &myStructure, sizeof incoming) == 0) return;
        GridStructure value;
        if (!GridStructure::read(&incoming, sizeof incoming, &value)) {
            // A value that cannot be read is dropped, and the buffer shows the arrangement in
            // force again.
            incoming = myStructure;
            return;
        }
        acceptStructure(value);
    }
    afterApply();
}

void OX_GridCircuit::setParameterComplex(int32_t* index, const void* data, int32_t length) {
    if (!index) return;
    const int32_t k = gridLocal(*index);
    if (k < 0) {
        OX_CircuitObject::setParameterComplex(index, data, length);
        return;
    }
    if (k != kGridParameter) return;
    GridStructure value;
    // Decoded into a local before the lock is taken, so a refused value never reaches myStructure
    // and the lock is held for the acceptance only.
    const bool readable = GridStructure::read(data, length, &value);
    {
        std::lock_guard<std::mutex> guard(editLock);
        if (!readable) {
            // A writer may have copied part of the refused value already.
            incoming = myStructure;
            return;
        }
        acceptStructure(value);
    }
    afterApply();
}

bool OX_GridCircuit::initComplexParameter(int32_t index) {
    const int32_t k = gridLocal(index);
    if (k == kGridParameter) {
        {
            std::lock_guard<std::mutex> guard(editLock);
            GridStructure value = defaultStructure;
            // add() switched the first module on; an initialised grid has it off.
            value.cells[0].flags &= ~GridStructure::kOn;
            acceptStructure(value);
        }
        afterApply();
        return true;
    }
    if (k == kGroupStoreParameter) {
        std::memset(groupStore, 0, sizeof groupStore);
        return true;
    }
    // False tells the caller that nothing was initialised, as for the bypass and the meters.
    return k < 0 ? OX_CircuitObject::initComplexParameter(index) : false;
}

OXM_ObjectAccessor* OX_GridCircuit::getScriptMethod(const OX_String32* parts, int32_t partCount, int32_t) {
    if (!parts || partCount <= 0) return nullptr;
    // The comparison runs over the whole field, terminator included, so "setCells" does not match.
    // Only the first part is looked at. The grid keeps no pointer to the new object, so the caller
    // takes it over.
    if (std::strncmp(parts[0], "setCell", sizeof parts[0]) == 0) {
        std::printf("okay, let's do GridSetCell()\n");
        return new GridSetCell(this);
    }
    if (std::strncmp(parts[0], "clear", sizeof parts[0]) == 0) {
        std::printf("okay, let's do GridClearCells()\n");
        return new GridClearCells(this);
    }
    return nullptr;
}

// --- lookups ------------------------------------------------------------------------

const OX_ModuleTableEntry* OX_GridCircuit::findModuleEntry(const char* text) const {
    return engine ? engine->findModuleInfo(text) : nullptr;
}

// Gives the circuit entry, not the cell, of a module. It compares short ids and knows no aliases,
// so cell names must have been brought to their current form first; -1 also stands for an empty
// name or a missing header.
int32_t OX_GridCircuit::findEntryByName(const char* text) const {
    OX_CircuitHeader* header = getHeader();
    if (!header || !text || !text[0]) return -1;
    for (int32_t i = 0; i < std::min(header->entryCount, kMaxModules); ++i) {
        const OX_AudioObject* module = header->entries[i].module;
        if (module && std::strncmp(module->getShortId(), text, GridCell::kNameBytes) == 0) return i;
    }
    return -1;
}

// --- grid operations ------------------------------------------------------------------

void OX_GridCircuit::markUnpairedCells() {
    // The public form takes the lock and the Locked form expects it held: std::mutex cannot be
    // taken twice by one thread, and applyStructureLocked needs the step too.
    std::lock_guard<std::mutex> guard(editLock);
    markUnpairedCellsLocked();
    incoming = myStructure;
}

// A cell named "Dist1" looks for "Dist2" and is marked when no cell bears that name. The search
// goes one way: "Dist2" without "Dist1" stays unmarked. The mark is only set here, not taken back.
void OX_GridCircuit::markUnpairedCellsLocked() {
    for (GridCell& cell : myStructure.cells) {
        int32_t length = 0;
        if (cell.isEmpty() || !nameEndsIn(cell, '1', &length)) continue;
        char partner[GridCell::kNameBytes] = {};
        std::memcpy(partner, cell.name, static_cast<size_t>(length));
        partner[length - 1] = '2';
        bool paired = false;
        for (const GridCell& other : myStructure.cells)
            if (!other.isEmpty() && other.hasName(partner)) paired = true;
        if (!paired) cell.flags |= GridStructure::kUnpaired;
    }
}

void OX_GridCircuit::setShortNamesToCurrent() {
    // Renames the cells without publishing a plan, so the render is not affected.
    std::lock_guard<std::mutex> guard(editLock);
    setShortNamesToCurrentLocked();
    incoming = myStructure;
}

// Replaces an alias in a cell by the first name of its table entry, the form that findEntryByName
// and the lookups in currentStructure rely on. An unknown name stays with an alert;
// applyStructureLocked clears the cell later if no added module bears it.
void OX_GridCircuit::setShortNamesToCurrentLocked() {
    if (!engine) return;
    for (GridCell& cell : myStructure.cells) {
        if (cell.isEmpty()) continue;
        if (const OX_ModuleTableEntry* entry = findModuleEntry(cell.name))
            copyFirstName(cell, *entry);
        else
            OX_STD::print("ALERT! OX_GridCircuit::setShortNamesToCurrent() can not find %s", cell.name);
    }
}

void OX_GridCircuit::applyStructure() {
    {
        std::lock_guard<std::mutex> guard(editLock);
        applyStructureLocked();
        incoming = myStructure;
    }
    afterApply();
}

// Called with editLock held; the caller runs afterApply() once it is released. Copying the
// repaired result back makes the comparison in parameterChanged find equal bytes when the same
// value is reported again.
void OX_GridCircuit::acceptStructure(const GridStructure& value) {
    myStructure = value;
    applyStructureLocked();
    incoming = myStructure;
}

// Called after editLock is released: the parameter core is outside code, and a call from it back
// into a method that locks would block for good.
void OX_GridCircuit::afterApply() {
    if (!engine) return;
    if (OX_ParameterInterface* core = engine->getParameterCore()) core->updateModSourceUsage(false);
}

// Repairs myStructure in place, then builds a complete plan from it and publishes that for the
// render. The caller holds editLock. The order matters: names and duplicates are settled before
// cells are matched to modules, and cells are moved only after every named one has its setting.
void OX_GridCircuit::applyStructureLocked() {
    GridStructure& S = myStructure;
    // Byte order comes first, because the counts and flag words below are read as numbers.
    if (S.isSwapped()) S.swapByteOrder();
    S.terminateNames();
    if (!S.hasValidCounts()) return;  // never accepted; kept for direct edits
    // Must precede the search for duplicates: two cells that use different aliases of one module
    // get the same name here, and the later one is then dropped.
    setShortNamesToCurrentLocked();

    // Duplicates keep their first cell.
    for (int32_t i = 0; i < GridStructure::kCells; ++i) {
        if (S.cells[i].isEmpty()) continue;
        for (int32_t j = i + 1; j < GridStructure::kCells; ++j)
            if (!S.cells[j].isEmpty() && std::strncmp(S.cells[j].name, S.cells[i].name, GridCell::kNameBytes) == 0)
                S.cells[j].clear();
    }

    Arrangement plan{};
    // Several numberings meet from here on: matched goes by the cell in currentStructure,
    // cellOfEntry, plannedRun and the plan's entries by circuit entry, and c by the cell of the
    // new arrangement.
    bool matched[GridStructure::kCells] = {};
    int32_t cellOfEntry[kMaxModules];
    std::fill(std::begin(cellOfEntry), std::end(cellOfEntry), -1);
    // First channel of the last lane in use. It is taken from currentStructure, because the counts
    // in S are still those of the incoming value during pass 1.
    const int32_t lastLane = channelBase + (currentStructure.GridChannels - 1) * channelsPerLane;

    // Pass 1: every named cell, row-major.
    for (int32_t c = 0; c < GridStructure::kCells; ++c) {
        GridCell& cell = S.cells[c];
        if (cell.isEmpty()) continue;
        int32_t added = -1;
        for (int32_t i = 0; i < GridStructure::kCells && added < 0; ++i)
            if (!currentStructure.cells[i].isEmpty() && currentStructure.cells[i].hasName(cell.name)) added = i;
        if (added < 0) {
            cell.clear();  // no module of the grid bears that name
            continue;
        }
        // Marked even if the circuit has no entry for the module, so that pass 2 does not give it
        // a second cell.
        matched[added] = true;
        const uint32_t F = currentStructure.cells[added].flags;
        const int32_t e = findEntryByName(cell.name);
        // The cell is kept, but without an entry there is nothing to plan for it.
        if (e < 0) continue;
        cellOfEntry[e] = c;
        OX_AudioObject* module = getHeader()->entries[e].module;

        // An off request is honoured before the cell decides whether the
        // module runs, so a cell that ends up off never leaves it running.
        if (F & GridStructure::kOffRequestsHonoured) {
            // The request is used up: the on bit and the request go together, leaving a plain off
            // cell. For a module added without kOffRequestsHonoured this step is skipped, and the
            // on bit alone decides.
            if (cell.flags & GridStructure::kOffRequest)
                cell.flags &= ~(GridStructure::kOn | GridStructure::kOffRequest);
            else
                cell.flags = (cell.flags | GridStructure::kOffRequestsHonoured) & ~GridStructure::kOffRequest;
        }

        EntrySetting& setting = plan.entries[e];
        const int32_t column = c % GridStructure::kMaxLanes;
        // The column is the lane a module writes to. With four lanes to a row, base 0 and two
        // channels per lane, cell 6 is in column 2 and writes from channel 4.
        const int32_t output = channelBase + column * channelsPerLane;
        if (cell.flags & GridStructure::kOn) {
            plannedRun[e] = 1;
            setting.action = EntrySetting::kSwitchOn;
            setting.outputChannel = static_cast<uint8_t>(output);
            // The pass walks row by row, so upper rows run before lower ones, and within a row
            // from left to right. Duplicates are gone, so an entry enters the order once at most.
            plan.runOrder[plan.runCount++] = static_cast<uint8_t>(e);
        } else {
            plannedRun[e] = 0;
            setting.action = EntrySetting::kSwitchOff;
        }

        int32_t lane = laneOf(cell.flags, GridStructure::kInputLane0);
        // No input lane, or several at once, becomes lane 0, and the cell is corrected too, so
        // that the stored value matches what runs.
        if (lane < 0) {
            cell.flags = (cell.flags & ~GridStructure::kInputLaneMask) | GridStructure::kInputLane0;
            lane = 0;
        }
        // With base 0, two channels per lane and three lanes in use, the last lane starts at
        // channel 4. A cell asking for lane 3 would get 6, so it reads the channels it writes to
        // instead.
        int32_t input = channelBase + lane * channelsPerLane;
        if (input > lastLane) input = output;
        setting.inputChannel = static_cast<uint8_t>(input);

        // The side-chain mode comes from the module as it was added, and the cell's own mode bits
        // are overwritten by it. If both were set, kSideChainFromLane wins.
        if (F & (GridStructure::kSideChainFromLane | GridStructure::kSideChainMode2)) {
            const uint32_t mode =
                (F & GridStructure::kSideChainFromLane) ? GridStructure::kSideChainFromLane : GridStructure::kSideChainMode2;
            cell.flags = (cell.flags & ~(GridStructure::kSideChainFromLane | GridStructure::kSideChainMode2)) | mode;
            int32_t sideLane = laneOf(cell.flags, GridStructure::kSideChainLane0);
            if (sideLane < 0) {
                cell.flags = (cell.flags & ~GridStructure::kSideChainLaneMask) | GridStructure::kSideChainLane0;
                sideLane = 0;
            }
            if (module) {
                setting.hasSideChain = 1;
                setting.sideChain = channelBase + sideLane * channelsPerLane;
            }
        }
        // A module's state is also a meter the render polls.
        std::atomic_ref<float>(moduleStates[e]).store(plannedRun[e] ? 1.0f : 0.0f, std::memory_order_relaxed);
    }

    // The size belongs to the grid, not to the value: whatever counts S arrived with, those of
    // currentStructure replace them before the used region matters.
    S.GridChannels = currentStructure.GridChannels;
    S.GridRows = currentStructure.GridRows;

    // Pass 2: modules the arrangement does not name get a free cell, off.
    auto firstEmpty = [&S](bool usedOnly) {
        for (int32_t c = 0; c < GridStructure::kCells; ++c)
            if (S.cells[c].isEmpty() && (!usedOnly || S.inUsedRegion(c))) return c;
        return -1;
    };
    for (int32_t i = 0; i < GridStructure::kCells; ++i) {
        const GridCell& added = currentStructure.cells[i];
        if (added.isEmpty() || matched[i]) continue;
        // The used region is tried first, then any cell. With no cell free the module is missing
        // from the arrangement.
        int32_t target = firstEmpty(true);
        if (target < 0) target = firstEmpty(false);
        if (target < 0) continue;
        S.cells[target] = added;
        // The copy has the flags from add(), less the on bit and the placement bits. The module
        // gets no place in the run order.
        S.cells[target].flags &= ~(GridStructure::kOn | GridStructure::kPlacedClearBits);
    }

    // Pass 3: nothing runs outside the used region.
    for (int32_t c = 0; c < GridStructure::kCells; ++c) {
        GridCell& cell = S.cells[c];
        if (cell.isEmpty() || S.inUsedRegion(c)) continue;
        if (cell.flags & GridStructure::kOn) {
            OX_STD::print("Warning: OX_GridCircuit %s: module %s was active outside the used region and is switched off",
                          name, cell.name);
            cell.flags &= ~GridStructure::kOn;
            const int32_t e = findEntryByName(cell.name);
            // Only if the plan's setting was made for this very cell may it be withdrawn.
            if (e >= 0 && cellOfEntry[e] == c) {
                plannedRun[e] = 0;
                std::atomic_ref<float>(moduleStates[e]).store(0.0f, std::memory_order_relaxed);
                plan.entries[e].action = EntrySetting::kSwitchOff;
                // Closes the gap in place: the order 3, 5, 1 without entry 5 becomes 3, 1, and the
                // other modules keep their sequence.
                int32_t kept = 0;
                for (int32_t r = 0; r < plan.runCount; ++r)
                    if (plan.runOrder[r] != e) plan.runOrder[kept++] = plan.runOrder[r];
                plan.runCount = kept;
            }
        }
        // The plan needs no change for the move, since the cell is off by now and the render takes
        // input and output channels only when it switches a module on. Without room the cell stays
        // where it is, off.
        const int32_t room = firstEmpty(true);
        if (room >= 0) std::swap(S.cells[c], S.cells[room]);
    }

    // Partners are sought after the moves and clearings, in the final arrangement; publishing
    // comes last, when the plan is complete.
    markUnpairedCellsLocked();
    publish(plan);
}

void OX_GridCircuit::clearCells() {
    {
        std::lock_guard<std::mutex> guard(editLock);
        // The modules keep their cells and are only switched off. Cells outside the used region
        // need no request, because pass 3 switches them off anyway.
        for (int32_t c = 0; c < GridStructure::kCells; ++c)
            if (myStructure.inUsedRegion(c))
                myStructure.cells[c].flags = (myStructure.cells[c].flags & ~GridStructure::kOn) | GridStructure::kOffRequest;
        applyStructureLocked();
        incoming = myStructure;
    }
    afterApply();
}

void OX_GridCircuit::setCell(int32_t column, int32_t row, int32_t moduleIndex, int32_t inputLane,
                             int32_t sideChainLane, int32_t state) {
    // An unknown module index, or a grid without an engine, leaves the arrangement untouched.
    const OX_ModuleTableEntry* entry = engine ? engine->getModuleTableEntry(moduleIndex) : nullptr;
    if (!entry) return;
    {
        std::lock_guard<std::mutex> guard(editLock);
        GridStructure& S = myStructure;
        // The module's cell: in the used region first, anywhere else second.
        int32_t own = -1;
        for (int32_t pass = 0; pass < 2 && own < 0; ++pass)
            for (int32_t c = 0; c < GridStructure::kCells && own < 0; ++c)
                if (!S.cells[c].isEmpty() && (pass == 1 || S.inUsedRegion(c)) && entryNames(*entry, S.cells[c].name))
                    own = c;
        // The cell may have been found by an alias; from here on it bears the name that the other
        // lookups compare.
        if (own >= 0) copyFirstName(S.cells[own], *entry);

        const bool valid = row >= 0 && row < S.GridRows && column >= 0 && column < S.GridChannels && inputLane >= 0 &&
                           inputLane < S.GridChannels && sideChainLane >= 0 && sideChainLane < S.GridChannels;
        if (!valid) {
            // A position or lane outside the grid in use, such as column -1, switches the module
            // off and leaves it in its cell.
            if (own >= 0)
                S.cells[own].flags = (S.cells[own].flags & ~GridStructure::kOn) | GridStructure::kOffRequest;
        } else {
            // Rows are kMaxLanes cells apart even if fewer lanes are in use: with four, row 2,
            // column 1 is cell 9.
            const int32_t target = row * GridStructure::kMaxLanes + column;
            if (own < 0) {
                // A module without a cell takes the target with the flags it
                // was added with; what sat there is placed again, off.
                GridCell placed;
                copyFirstName(placed, *entry);
                placed.flags = 0;
                for (const GridCell& added : currentStructure.cells)
                    if (!added.isEmpty() && added.hasName(placed.name)) placed.flags = added.flags;
                S.cells[target] = placed;
            } else if (target != own) {
                // What sat on the target is switched off and moves to the cell the module leaves,
                // so no module loses its place.
                S.cells[target].flags = (S.cells[target].flags & ~GridStructure::kOn) | GridStructure::kOffRequest;
                std::swap(S.cells[target], S.cells[own]);
            }
            uint32_t flags = S.cells[target].flags;
            // The old on bit, off request and input lane go first, so that the arguments alone set
            // them again.
            flags &= ~(GridStructure::kOn | GridStructure::kOffRequest | GridStructure::kInputLaneMask);
            flags |= (GridStructure::kInputLane0 << inputLane) | static_cast<uint32_t>(state & 0xFF);
            // Only a module that takes its side chain from a lane uses sideChainLane; for the
            // others the argument is ignored, though it had to be in range above.
            if (flags & GridStructure::kSideChainFromLane) {
                flags = (flags & ~GridStructure::kSideChainLaneMask) | (GridStructure::kSideChainLane0 << sideChainLane);
                flags &= ~GridStructure::kOffRequest;
            }
            S.cells[target].flags = flags;
        }
        applyStructureLocked();
        incoming = myStructure;
    }
    afterApply();
}

void OX_GridCircuit::enableCellOffRequests() {
    std::lock_guard<std::mutex> guard(editLock);
    // The member covers modules added later, the loop those already in a cell. currentStructure
    // needs the flag as well, because applyStructureLocked decides by it. Nothing is published;
    // the change acts from the next application on.
    offRequestsHonoured = 1;
    for (GridStructure* S : {&myStructure, &currentStructure})
        for (GridCell& cell : S->cells)
            if (!cell.isEmpty()) cell.flags |= GridStructure::kOffRequestsHonoured;
    incoming = myStructure;
}

void OX_GridCircuit::setCellOn(int32_t row, int32_t column, bool on) {
    // The limits are those of the whole cell table. A cell outside the used region may be switched
    // on here, but pass 3 switches it off again with a warning.
    if (row < 0 || row >= GridStructure::kMaxRows || column < 0 || column >= GridStructure::kMaxLanes) {
        OX_STD::print("ERROR: OX_GridCircuit::setCellOn has no cell %d, %d", row, column);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(editLock);
        GridCell& cell = myStructure.at(row, column);
        cell.flags = on ? (cell.flags | GridStructure::kOn) : (cell.flags & ~GridStructure::kOn);
        applyStructureLocked();
        incoming = myStructure;
    }
    afterApply();
}

// --- inspection -----------------------------------------------------------------------

GridStructure OX_GridCircuit::getStructure() const {
    // The lock covers the copying, so the caller gets one arrangement and not a mixture of two.
    std::lock_guard<std::mutex> guard(editLock);
    return myStructure;
}

GridStructure OX_GridCircuit::getCurrentStructure() const {
    std::lock_guard<std::mutex> guard(editLock);
    return currentStructure;
}

GridStructure OX_GridCircuit::getDefaultStructure() const {
    std::lock_guard<std::mutex> guard(editLock);
    return defaultStructure;
}

float OX_GridCircuit::getModuleState(int32_t n) const {
    std::lock_guard<std::mutex> guard(editLock);
    // Counted by circuit entry, not by cell; an index out of range reads as off.
    return n >= 0 && n < kMaxModules ? moduleStates[n] : 0.0f;
}

bool OX_GridCircuit::hasPendingArrangement() const {
    // Set from publish() until the audio thread has exchanged the slot.
    return (middleSlot.load(std::memory_order_acquire) & kFresh) != 0;
}

// --- the hand-over --------------------------------------------------------------------

void OX_GridCircuit::publish(const Arrangement& arrangement) {
    slots[writeSlot] = arrangement;
    // With write slot 0 and middle slot 1, the middle becomes 0 marked fresh and slot 1 is the
    // next to be filled. The release half of the exchange makes the slot's contents visible before
    // its index.
    writeSlot = middleSlot.exchange(writeSlot | kFresh, std::memory_order_acq_rel) & 3u;
    // Counted after the exchange, so that a resting engine which sees the new count also finds the
    // plan.
    if (engine) engine->noteRestChange();
}

void OX_GridCircuit::takePendingArrangement() {
    // A plain load answers the usual case of no news without an exchange. The exchange below puts
    // back an index without the fresh mark, so each plan is taken once.
    if (!(middleSlot.load(std::memory_order_acquire) & kFresh)) return;
    readSlot = middleSlot.exchange(readSlot, std::memory_order_acq_rel) & 3u;
    const Arrangement& plan = slots[readSlot];
    OX_CircuitHeader* header = getHeader();
    if (!header) return;
    const int32_t entries = std::min(header->entryCount, kMaxModules);
    for (int32_t i = 0; i < entries; ++i) {
        const EntrySetting& setting = plan.entries[i];
        OX_ModuleEntry& entry = header->entries[i];
        if (setting.action == EntrySetting::kSwitchOn) {
            // stateReady() runs before the run bit is set, and only for a module that was off. One
            // that is running already keeps its state and just gets its new channels.
            if (!(entry.state & OX_ModuleEntry::kRun)) {
                if (entry.module) entry.module->stateReady();
                entry.storeState(entry.state | OX_ModuleEntry::kRun);
            }
            entry.inputChannel = setting.inputChannel;
            entry.outputChannel = setting.outputChannel;
        } else if (setting.action == EntrySetting::kSwitchOff) {
            entry.storeState(entry.state & ~OX_ModuleEntry::kRun);
        }
        // The side chain is handed over for modules that are switched off as well.
        if (setting.hasSideChain && entry.module) entry.module->setSideChainBuffer(setting.sideChain);
    }
    header->runCount = std::min(plan.runCount, entries);
    for (int32_t k = 0; k < header->runCount; ++k) header->runOrder[k] = plan.runOrder[k];
    // The run list is derived from the run bits and the order, so it is rebuilt after both have
    // been written.
    rebuildRunList();
}

void OX_GridCircuit::rebuildRunList() {
    OX_CircuitHeader* header = getHeader();
    if (!header) return;
    int32_t position = 0;
    // One byte of the list is kept back for the end mark written after the loop.
    for (int32_t i = 0; i < header->runCount && position < OX_CircuitHeader::kRunListBytes - 1; ++i) {
        const int32_t index = header->runOrder[i];
        if (index < 0 || index >= header->entryCount) continue;
        const OX_ModuleEntry& entry = header->entries[index];
        if (!entry.module || !entry.processFunction) continue;
        // A module that is still crossfading stays in the list although its run bit is off, so
        // that runGrid goes on calling it.
        if (!(entry.state & OX_ModuleEntry::kRun) && !entry.crossfading) continue;
        header->runList[position] = static_cast<uint8_t>(index);
        // Marks the modules that runGrid passes to runModule; nested circuits are excluded even
        // when modulated.
        header->modulatedList[position] = entry.module->isModulated() && !entry.module->isCircuit() ? 1 : 0;
        ++position;
    }
    header->runList[position] = OX_CircuitHeader::kEndOfList;
}

// --- rendering [audio thread] -----------------------------------------------------------

OX_ProcessFunction OX_GridCircuit::getProcessFunction(OX_Globals* globals) {
    // The choice is made once, when the function is asked for. restKind later recognises the
    // matrix form by comparing this pointer.
    return globals && globals->numControlEntries != 0 ? &processGridWithMatrix : &processGrid;
}

void OX_GridCircuit::processGrid(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* globals) {
    runGrid(firstChunk, chunkCount, entry, globals, false);
}

void OX_GridCircuit::processGridWithMatrix(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry,
                                           OX_Globals* globals) {
    runGrid(firstChunk, chunkCount, entry, globals, true);
}

namespace {
// A copy carrying the voice context the grid itself runs in; in place in
// the grid's rest, which takes one for every moving cell at every call.
[[gnu::always_inline]] inline OX_ModuleEntry gridCellEntry(const OX_CircuitHeader* header, int32_t index,
                                                           const OX_ModuleEntry* entry) {
    // The modules work on a copy, so what they change in their entry does not reach the header's
    // own record.
    OX_ModuleEntry copy = header->entries[index];
    copy.contextFlag = entry->contextFlag;
    copy.modulationTag = entry->modulationTag;
    copy.sliceOffset = entry->sliceOffset;
    copy.contextWord = entry->contextWord;
    // The offset counts 32-bit words: 8 moves the record on by 32 bytes.
    if (copy.staticRecord) copy.staticRecord = static_cast<int32_t*>(copy.staticRecord) + entry->sliceOffset;
    return copy;
}
}  // namespace

OX_ModuleEntry OX_GridCircuit::cellEntry(const OX_CircuitHeader* header, int32_t index, const OX_ModuleEntry* entry) {
    return gridCellEntry(header, index, entry);
}

OX_AudioObject::RestKind OX_GridCircuit::restKind(OX_ModuleEntry* entry, OX_Globals* globals) {
    auto* header = static_cast<OX_CircuitHeader*>(entry->parameters);
    // Cleared before the early returns, so that a rest after one of them finds no moving cells
    // from an earlier answer.
    restMovingCount = 0;
    restCellsFor = nullptr;
    // Pending changes are taken in runGrid only, so the grid has to stay awake until it has run.
    if (!header || hasPendingArrangement() || hasPendingSwitches()) return kAwake;
    // A bypassed grid runs none of its modules, so there is nothing to keep moving.
    if (const int32_t* bypass = static_cast<const int32_t*>(header->extension); bypass && *bypass != 0) return kStill;
    if (entry->processFunction == &processGridWithMatrix && hasMatrixSlots(header->circuitIndex, globals)) return kAwake;
    for (int32_t i = 0; i < header->runCount && i < OX_CircuitHeader::kRunListBytes; ++i) {
        const uint8_t index = header->runList[i];
        if (index >= 128) break;
        if (index >= header->entryCount) continue;
        if (header->modulatedList[i]) return kAwake;
        OX_ModuleEntry copy = cellEntry(header, index, entry);
        const RestKind kind = entryRestKind(&copy, globals);
        if (kind == kAwake) return kAwake;
        if (kind == kMoving) {
            // A new copy is kept, because the one above went to entryRestKind, which may have
            // changed it. Past kMaxRestCells only the index is remembered, and rest() makes the
            // entry anew.
            if (restMovingCount < kMaxRestCells) restCells[restMovingCount] = cellEntry(header, index, entry);
            restMoving[restMovingCount++] = index;
        }
    }
    // Set only after a complete pass; rest() and restTakesRuns trust the kept entries for this one
    // entry alone.
    restCellsFor = entry;
    return restMovingCount > 0 ? kMoving : kStill;
}

OX_RESTING_PATH void OX_GridCircuit::rest(int32_t firstChunk, int32_t chunkCount, OX_ModuleEntry* entry, OX_Globals* globals) {
    auto* header = static_cast<OX_CircuitHeader*>(entry->parameters);
    if (!header) return;
    // A run leaves the record as its last call would.
    if (chunkCount > 4)
        recordRestCall(entry, 0, restRunLastChunks(chunkCount));
    else
        recordRestCall(entry, firstChunk, chunkCount);
    // The entries restKind made serve the entry they were made for (the
    // circuit's own, which it hands every call); a rest never writes them.
    const int32_t kept = entry == restCellsFor ? std::min(restMovingCount, kMaxRestCells) : 0;
    for (int32_t i = 0; i < kept; ++i) restCells[i].module->rest(firstChunk, chunkCount, &restCells[i], globals);
    // Cells beyond the kept ones, or all of them when called for another entry, get a copy with
    // that entry's voice context.
    for (int32_t i = kept; i < restMovingCount; ++i) {
        OX_ModuleEntry copy = gridCellEntry(header, restMoving[i], entry);
        copy.module->rest(firstChunk, chunkCount, &copy, globals);
    }
}

bool OX_GridCircuit::restTakesRuns(OX_ModuleEntry* entry) {
    // The kept cell entries only: a rest makes the others anew each call.
    if (entry != restCellsFor || restMovingCount > kMaxRestCells) return false;
    // One module that does not take runs decides for the whole grid; with no moving cells the
    // answer is true.
    for (int32_t i = 0; i < restMovingCount; ++i)
        if (!restCells[i].module->restTakesRuns(&restCells[i])) return false;
    return true;
}

void OX_GridCircuit::runGrid(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* globals,
                             bool matrix) {
    if (!firstChunk || !chunkCount || !entry || !globals) return;
    auto* self = static_cast<OX_GridCircuit*>(entry->module);
    // Recorded ahead of every later return, so the record is current for a bypassed grid too.
    if (auto* record = static_cast<OX_CircuitStatic*>(entry->staticRecord)) {
        record->chunkCount = *chunkCount;
        record->firstChunk = *firstChunk;
    }
    if (!self) return;
    // Changes are taken before the bypass is tested. A bypassed grid therefore keeps up with its
    // edits, and restKind does not find it pending forever.
    self->takePendingArrangement();
    self->takePendingSwitches(false);
    auto* header = static_cast<OX_CircuitHeader*>(entry->parameters);
    if (!header) return;
    if (const int32_t* bypass = static_cast<const int32_t*>(header->extension); bypass && *bypass != 0) return;

    // The slots applied here are undone after the loop, so nothing between the two may return
    // early.
    if (matrix) applyMatrixSlots(header->circuitIndex, *firstChunk, *chunkCount, globals);
    int32_t carried = 0;
    for (int32_t i = 0; i < header->runCount && i < OX_CircuitHeader::kRunListBytes; ++i) {
        const uint8_t index = header->runList[i];
        if (index >= 128) break;
        if (index >= header->entryCount) continue;
        OX_ModuleEntry copy = cellEntry(header, index, entry);
        // The end-of-sound bit travels down the run list: each module gets it as the one before
        // left it, and the first starts with it clear.
        copy.state = (copy.state & ~OX_ModuleEntry::kEndOfSound) | carried;
        // Modulated modules go through runModule even while they crossfade, since this test comes
        // first.
        if (header->modulatedList[i])
            runModule(firstChunk, chunkCount, &copy, globals);
        else if (copy.crossfading)
            crossfade(firstChunk, chunkCount, &copy, globals);
        else if ((copy.state & OX_ModuleEntry::kRun) && copy.processFunction)
            copy.processFunction(firstChunk, chunkCount, &copy, globals);
        carried = copy.state & OX_ModuleEntry::kEndOfSound;
    }
    // What the last module left becomes the grid's own answer; an empty run list leaves the bit
    // clear.
    entry->storeState((entry->state & ~OX_ModuleEntry::kEndOfSound) | carried);
    if (matrix) undoMatrixSlots(header->circuitIndex, globals);
}
