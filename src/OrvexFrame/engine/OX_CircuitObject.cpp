/*
 * Holds a list of child modules, lays out their run-time entries in one block of instance state
 * and renders them in a chosen order. Children and routing parameters are added first, because
 * they set the size of that block; initState then divides it up, and prepare fills in process
 * functions still missing. Parameter changes post switch words through atomics, and the render
 * path takes them before it runs the modules, turning them into crossfades. Matrix modulation is
 * written into its targets before the modules run and undone afterwards. When full rendering is
 * not needed, restKind picks the modules that still move and the rest calls serve just those.
 */
#include "OrvexFrame/engine/OX_CircuitObject.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "OrvexFrame/engine/OX_EngineServices.h"
#include "OrvexFrame/engine/OX_Globals.h"
#include "OrvexFrame/engine/OX_ModulationProcessor.h"
#include "OrvexFrame/std/OX_HotPath.h"

namespace {

constexpr uint32_t kCircuitParamFlags = 0x84;

// The parameter templates of every circuit, built once.
ParamInfo& activeTemplate() {
    // Callers get a reference to the shared object itself. initState copies it into its own array
    // before changing names and ids, since a write through the reference would show in other
    // circuits.
    static ParamInfo info =
        ParamInfo("#short", "Active %s", ParamInfo::kInteger, kConvGeneric, 0.0f, 1.0f, 1.0f).withFlags(kCircuitParamFlags);
    return info;
}

ParamInfo& syncTriggerTemplate() {
    static ParamInfo info =
        ParamInfo("CiTr", "Sync Trigger", ParamInfo::kInteger, kConvGeneric, 0.0f, 1.0f, 1.0f).withFlags(0x104);
    return info;
}

const OX_String32* switchValueNames() {
    static const OX_String32 names[2] = {"Off", "On"};
    return names;
}

// A source owns 16 floats, so source 3 at position 7 is element 3 * 16 + 7 = 55. Null stands for a
// source without a buffer, which applyMatrixSlots counts as 0. The position is not checked and
// must stay within 0 to 15.
float* modulationBuffer(OX_Globals* globals, int32_t source, int32_t position) {
    if (!globals->secondOutputBuffers || source < 0 || source >= globals->numSecondOutputs) return nullptr;
    return globals->secondOutputBuffers + 16 * source + position;
}

}  // namespace

// base shifts the channels of the children when initState sets up a circuit that is not
// polyphonic; polyphonic instances are numbered from channel 0.
OX_CircuitObject::OX_CircuitObject(OX_EngineServices* owner, const char* text, int32_t channelCount, int32_t base)
    : OX_AudioObject(owner, text), channels(channelCount), channelBase(base) {
    setLayout(AudioCircuit | takesMidiEvents, 0, channelCount, 0, 0);
}

OX_CircuitObject::~OX_CircuitObject() { releaseParameterInfos(); }

// Clears pointer and count, so a further call or the destructor deletes nothing twice. Pointers
// that getParameterInfo gave into the array end here.
void OX_CircuitObject::releaseParameterInfos() {
    delete[] parameterInfos;
    parameterInfos = nullptr;
    parameterInfoCount = 0;
}

// --- building -------------------------------------------------------------------

void OX_CircuitObject::add(OX_AudioObject* child) {
    if (!child) return;
    // The counts made below size the instance state, so children must be added before
    // getInstanceStateSize is asked and initState runs. A child that needs too many channels is
    // not linked and changes no count.
    const int32_t needed = child->getNumChannels();
    if (needed > channels) {
        OX_STD::print("CIRCUIT ERROR: AudioObject %s needs more Channels than available! %d vs %d", child->getName(),
                      needed, channels);
        return;
    }
    OX_AudioObject::add(child);
    if (child->hasFlag(perChannelInstances) && polyphonic) {
        // One entry per instance that fits: 8 channels and a 2-channel module give 4 instances and
        // 4 entries. A module that reports 0 channels is counted as if it had 1.
        const int32_t count = channels / (needed > 0 ? needed : 1);
        child->setInstanceCount(count);
        entryCount += count;
    } else {
        entryCount += 1;
    }
    // The parameter belongs to the child, not to its instances: a child with 4 entries still adds
    // one.
    if (child->hasFlag(switchable)) {
        numParameters += 1;
        switchCount += 1;
    }
}

void OX_CircuitObject::setHasExtraSlot(bool on) {
    // Normalised to 0 or 1 and compared first, so a repeated call with the same value cannot move
    // numParameters twice.
    const uint8_t value = on ? 1 : 0;
    if (value == hasExtraSlot) return;
    hasExtraSlot = value;
    numParameters += on ? 1 : -1;
}

// Returns the index of the new parameter, or -1 when kMaxRouting are in use. Routings come before
// the switches in the index order, so adding one moves the switch indices up by one.
int32_t OX_CircuitObject::addRoutingParameter(int32_t positionCount, const char* longName, int32_t defaultValue) {
    const int32_t n = getRoutingCount();
    if (n >= OX_CircuitHeader::kMaxRouting) {
        OX_STD::print("ERROR: %s has no room for a further routing parameter", name);
        return -1;
    }
    char shortName[16];
    char fullName[64];
    // The first routing has the bare name and later ones count from 2: n = 1 gives CrcR2.
    if (n == 0)
        std::snprintf(shortName, sizeof shortName, "CrcR");
    else
        std::snprintf(shortName, sizeof shortName, "CrcR%d", static_cast<int>(n + 1));
    if (longName && longName[0])
        std::snprintf(fullName, sizeof fullName, "%s", longName);
    else if (n == 0)
        std::snprintf(fullName, sizeof fullName, "Circuit Routing");
    else
        std::snprintf(fullName, sizeof fullName, "Circuit Routing %d", static_cast<int>(n + 1));
    RoutingRecord record;
    record.positionCount = positionCount;
    record.valueNames = nullptr;
    // Positions count from 0, so 4 positions give a range of 0 to 3.
    record.info = ParamInfo(shortName, fullName, ParamInfo::kInteger, kConvGeneric, 0.0f,
                            static_cast<float>(positionCount - 1), static_cast<float>(defaultValue))
                      .withFlags(kCircuitParamFlags);
    routingParameters.push_back(record);
    numParameters += 1;
    return n;
}

// Keeps the pointer, not a copy, so the array must live as long as the circuit may hand it out. It
// needs positionCount entries, the number getValueNames reports with it.
void OX_CircuitObject::setRoutingValueNames(int32_t n, const OX_String32* names) {
    if (n >= 0 && n < getRoutingCount()) routingParameters[static_cast<size_t>(n)].valueNames = names;
}

int32_t OX_CircuitObject::getRoutingValue(int32_t n) {
    OX_CircuitHeader* header = getHeader();
    // The bound is the fixed room in the header, not the number of routings added. Before the
    // state exists the answer is 0 as well.
    if (!header || n < 0 || n >= OX_CircuitHeader::kMaxRouting) return 0;
    return header->routingValues[n];
}

int32_t OX_CircuitObject::getStaticStateSize() { return kStaticBytes; }

// Must agree with the layout initState writes: the header, 8 bytes per switch, then 84 bytes per
// entry for its record and its 4-byte place in the run order. Three entries and two switches take
// 3 * 84 + 2 * 8 = 268 bytes past the header, before rounding up to 16.
int32_t OX_CircuitObject::getInstanceStateSize() {
    return roundUp16(kHeaderBytes + 84 * entryCount + 8 * switchCount);
}

OX_ModuleEntry* OX_CircuitObject::getEntries() const {
    OX_CircuitHeader* header = getHeader();
    return header ? header->entries : nullptr;
}

// Turns the counts gathered by add into descriptions, switches, entries and a run order in the
// order of the children. The children need their own instance state by now, because the entries
// store that pointer here. Without a state block for the circuit, just data is set.
void OX_CircuitObject::initState(OX_Globals* globals) {
    data = globals;
    auto* base = static_cast<uint8_t*>(instanceState);
    if (!base) return;
    const int32_t routingCount = getRoutingCount();
    // The instance state was sized with these counts; nothing below writes
    // beyond them.
    const int32_t switchRoom = switchCount;
    const int32_t entryRoom = entryCount;

    // 1. The parameter descriptions: routing, one switch each, the trailing slot.
    releaseParameterInfos();
    // The index order is the one getParameterPointer and parameterChanged decode. Two routings,
    // three switches and the extra slot make 6, with the slot at index 5.
    parameterInfoCount = routingCount + switchRoom + (hasExtraSlot ? 1 : 0);
    if (parameterInfoCount > 0) parameterInfos = new ParamInfo[static_cast<size_t>(parameterInfoCount)];
    for (int32_t i = 0; i < routingCount; ++i) parameterInfos[i] = routingParameters[static_cast<size_t>(i)].info;
    for (int32_t k = 0; k < switchRoom; ++k) {
        parameterInfos[routingCount + k] = activeTemplate();
        parameterInfos[routingCount + k].ParamID = routingCount + k;
    }
    if (hasExtraSlot) parameterInfos[routingCount + switchRoom] = syncTriggerTemplate();

    // 2. The header and the static record.
    auto* header = reinterpret_cast<OX_CircuitHeader*>(base);
    header->entryCount = entryRoom;
    header->runCount = entryRoom;
    header->switches = switchRoom > 0 ? reinterpret_cast<OX_SwitchValue*>(base + kHeaderBytes) : nullptr;
    header->entries = reinterpret_cast<OX_ModuleEntry*>(base + kHeaderBytes + 8 * switchRoom);
    header->runOrder = reinterpret_cast<int32_t*>(header->entries + entryRoom);
    const size_t runOrderEnd = static_cast<size_t>(reinterpret_cast<uint8_t*>(header->runOrder + entryRoom) - base);
    // Adding 15 and masking rounds the offset up to a multiple of 16, 268 to 272 for example. The
    // offset counts from base, so the address is 16-aligned just when base is.
    header->extension = base + ((runOrderEnd + 15) & ~static_cast<size_t>(15));
    header->circuitIndex = circuitIndex;
    // An empty list until buildRunList fills it.
    header->runList[0] = OX_CircuitHeader::kEndOfList;
    if (auto* record = static_cast<OX_CircuitStatic*>(staticState))
        record->extension = static_cast<uint8_t*>(staticState) + roundUp16(kStaticBytes);

    // 3.-5. The module entries, and the switches counted again.
    switchCount = 0;
    int32_t made = 0;
    // Takes the next free entry, clears it and sets what both kinds of circuit share. The caller
    // must check made against entryRoom first, as the index is not checked here. Clearing also
    // means that no fade is under way.
    auto startEntry = [&](OX_AudioObject* module) -> OX_ModuleEntry* {
        OX_ModuleEntry* entry = &header->entries[made++];
        std::memset(entry, 0, sizeof *entry);
        entry->module = module;
        entry->contextFlag = OX_ModuleEntry::kCircuitContext;
        entry->fadeTime = kFadeTime;
        entry->parameters = module->getInstanceState();
        entry->state = OX_ModuleEntry::kBuiltRunning;
        return entry;
    };
    // A polyphonic circuit gets one entry per instance and leaves processFunction null for prepare
    // to fill. This branch counts no switch, so switchTotal ends as 0.
    if (polyphonic) {
        for (OX_AudioObject* child = getFirstChildObject(); child && made < entryRoom; child = child->getNextObject()) {
            if (child->hasFlag(perChannelInstances)) {
                const int32_t moduleChannels = child->getNumChannels();
                for (int32_t b = 0; b < child->getInstanceCount() && made < entryRoom; ++b) {
                    OX_ModuleEntry* entry = startEntry(child);
                    entry->staticRecord = child->getStateRecordFor(b);
                    // Instances sit side by side: instance 3 of a 2-channel module starts at
                    // channel 6.
                    entry->inputChannel = static_cast<uint8_t>(b * moduleChannels);
                    entry->outputChannel = static_cast<uint8_t>(b * moduleChannels);
                }
            } else {
                OX_ModuleEntry* entry = startEntry(child);
                entry->staticRecord = child->getStateRecordFor(0);
            }
        }
        if (made < entryRoom) std::printf("ERROR: %d CircuitModules set up, %d expected\n", made, entryRoom);
    } else {
        for (OX_AudioObject* child = getFirstChildObject(); child && made < entryRoom; child = child->getNextObject()) {
            const int32_t index = made;
            OX_ModuleEntry* entry = startEntry(child);
            entry->staticRecord = child->getStateRecordFor(0);
            entry->processFunction = child->getProcessFunction(data);
            // The child's offsets are relative to the circuit, and channelBase moves them to the
            // circuit's own channels: offset 1 with base 4 gives channel 5.
            entry->inputChannel = static_cast<uint8_t>(child->getFirstChannelOffset() + channelBase);
            entry->outputChannel = static_cast<uint8_t>(child->getSecondChannelOffset() + channelBase);
            if (child->hasFlag(switchable) && switchCount < switchRoom) {
                // Switch k is the k-th switchable child, while entryIndex is its place among all
                // children. If the first and third of three children are switchable, the third has
                // k = 1 and entryIndex 2. takePendingSwitches finds the entry through this
                // mapping.
                const int32_t k = switchCount++;
                header->switches[k].value = 0;
                header->switches[k].entryIndex = index;
                ParamInfo& info = parameterInfos[routingCount + k];
                char shortName[8] = "#";
                int32_t n = 0;
                const char* childName = child->getName();
                // Takes up to six characters and stops at a colon, so Delay:2 gives #Delay. The #,
                // six characters and the terminator fill the 8 bytes exactly.
                while (n < 6 && childName[n] && childName[n] != ':') {
                    shortName[1 + n] = childName[n];
                    ++n;
                }
                shortName[1 + n] = 0;
                std::memset(info.shortName, 0, sizeof info.shortName);
                std::memcpy(info.shortName, shortName, static_cast<size_t>(n + 2));
                std::snprintf(info.longName, sizeof info.longName, "Active %s", shortName);
                info.localIndex = index;
            }
        }
    }

    // 6. The run order.
    for (int32_t i = 0; i < entryRoom; ++i) header->runOrder[i] = i;
    header->switchTotal = switchCount;

    // 7. The posting words of the switches, nothing waiting.
    if (pendingSwitchCount != switchCount) {
        pendingSwitches = switchCount > 0 ? std::make_unique<std::atomic<int64_t>[]>(static_cast<size_t>(switchCount))
                                          : nullptr;
        pendingSwitchCount = switchCount;
    }
    // The words are reset even when the array is kept, so a switch posted before a rebuild is
    // dropped.
    for (int32_t k = 0; k < pendingSwitchCount; ++k) pendingSwitches[k].store(kNoSwitchPending, std::memory_order_relaxed);
    switchesPending.store(false, std::memory_order_relaxed);
}

// Resolves the functions initState left null, such as those of a polyphonic circuit, and keeps the
// ones already set. Until then runModule does not process such an entry and entryRestKind calls it
// still.
void OX_CircuitObject::prepare() {
    OX_CircuitHeader* header = getHeader();
    if (!header) return;
    for (int32_t i = 0; i < header->entryCount; ++i) {
        OX_ModuleEntry& entry = header->entries[i];
        if (!entry.processFunction && entry.module) entry.processFunction = entry.module->getProcessFunction(data);
    }
}

OX_ModuleEntry* OX_CircuitObject::findEntry(const OX_AudioObject* module) const {
    const int32_t index = findEntryIndex(module);
    return index >= 0 ? &getHeader()->entries[index] : nullptr;
}

// Gives the first match, so a module with several instances is answered with the entry of instance
// 0.
int32_t OX_CircuitObject::findEntryIndex(const OX_AudioObject* module) const {
    OX_CircuitHeader* header = getHeader();
    if (!header || !module) return -1;
    for (int32_t i = 0; i < header->entryCount; ++i)
        if (header->entries[i].module == module) return i;
    return -1;
}

// After initState the count covers all entries, which leaves setModule no free place. A new order
// starts with setRunCount(0), followed by one setModule per module in the order they should run.
void OX_CircuitObject::setRunCount(int32_t count) {
    if (OX_CircuitHeader* header = getHeader()) header->runCount = std::clamp(count, 0, header->entryCount);
}

// Appends a module to the run order and sets its channels. They are stored as bytes and taken as
// given, without the channelBase that initState adds. Channels belong to the entry, so a module
// placed twice uses those of the last call in both places. A failed call changes nothing.
void OX_CircuitObject::setModule(const char* moduleName, int32_t inputChannel, int32_t outputChannel) {
    OX_CircuitHeader* header = getHeader();
    OX_AudioObject* first = getFirstChildObject();
    OX_AudioObject* module = first ? first->findObjectByName(moduleName) : nullptr;
    const int32_t index = header && header->entryCount > 0 ? findEntryIndex(module) : -1;
    if (index < 0 || header->runCount >= header->entryCount) {
        OX_STD::print("OX_CircuitObject::setModule( '%s' ) failed\n", moduleName ? moduleName : "");
        return;
    }
    header->runOrder[header->runCount++] = index;
    header->entries[index].inputChannel = static_cast<uint8_t>(inputChannel);
    header->entries[index].outputChannel = static_cast<uint8_t>(outputChannel);
}

// --- parameters ------------------------------------------------------------------

const ParamInfo* OX_CircuitObject::getParameterInfo(int32_t index) {
    if (index < 0 || index >= numParameters) return nullptr;
    // Once built, the array answers with the names set in initState. Before that the counts
    // decide, and the switches share one template, so its pointer does not tell them apart.
    if (parameterInfos) return index < parameterInfoCount ? &parameterInfos[index] : nullptr;
    const int32_t routingCount = getRoutingCount();
    if (index < routingCount) return &routingParameters[static_cast<size_t>(index)].info;
    if (hasExtraSlot && index - routingCount >= switchCount) return &syncTriggerTemplate();
    return &activeTemplate();
}

void* OX_CircuitObject::getParameterPointer(int32_t index) {
    OX_CircuitHeader* header = getHeader();
    if (!header || index < 0) return nullptr;
    const int32_t routingCount = getRoutingCount();
    // The pointers lead into the instance state and are valid just as long as that block. The
    // extra slot has no storage here, so its index falls through to null.
    if (index < routingCount) return &header->routingValues[index];
    const int32_t k = index - routingCount;
    if (k < header->switchTotal && header->switches) return &header->switches[k].value;
    return nullptr;
}

int32_t OX_CircuitObject::getValueNames(int32_t index, const OX_String32** names) {
    // Cleared before the checks, so a return of 0 comes with a null list. The return value is the
    // number of names.
    if (names) *names = nullptr;
    if (index < 0 || index >= numParameters) return 0;
    const int32_t routingCount = getRoutingCount();
    if (index < routingCount) {
        const RoutingRecord& record = routingParameters[static_cast<size_t>(index)];
        if (record.valueNames) {
            if (names) *names = record.valueNames;
            return record.positionCount;
        }
    } else if (hasExtraSlot && index - routingCount >= switchCount) {
        return 0;
    }
    // Reached by switches and by routings that were given no names of their own.
    if (names) *names = switchValueNames();
    return 2;
}

void OX_CircuitObject::parameterChanged(int32_t* index, float* value, float*) {
    // Stores and posts a switch change but leaves the module entry alone; takePendingSwitches
    // changes it on the render path, so a fade is not altered while it is being rendered. Routing
    // indices return early, as nothing is posted for them.
    if (!index) return;
    const int32_t routingCount = getRoutingCount();
    if (*index < routingCount) return;
    const int32_t k = *index - routingCount;
    OX_CircuitHeader* header = getHeader();
    if (!header || k >= header->switchTotal || !header->switches) {
        if (!hasExtraSlot) OX_STD::print("ALERT: OX_CircuitObject got bypass info for non-existing Module\n");
        return;
    }
    OX_SwitchValue& switchValue = header->switches[k];
    // The parameter core stores the value too, with relaxed atomic stores.
    std::atomic_ref<int32_t> stored(switchValue.value);
    // Rounds to the nearest whole number and takes anything but 0 as on: 0.4 gives 0, 0.5 gives 1.
    // Without a value the stored one decides.
    const int32_t v =
        (value ? std::floor(*value + 0.5f) : static_cast<float>(stored.load(std::memory_order_relaxed))) != 0.0f ? 1
                                                                                                                   : 0;
    if (switchValue.entryIndex < 0 || switchValue.entryIndex >= header->entryCount) return;
    stored.store(v, std::memory_order_relaxed);
    if (k >= pendingSwitchCount) return;
    const int64_t stamp = data ? data->loadChunkCounter() : 0;
    // Stamp and value share one word so that they cannot be read apart: on at chunk 100 is 2 * 100
    // + 1 = 201. A later post replaces one not yet taken, so the last value wins. The word is
    // stored before the flag, and release order makes sure that a reader who sees the flag also
    // sees the word.
    pendingSwitches[k].store(2 * stamp + v, std::memory_order_release);
    switchesPending.store(true, std::memory_order_release);
    // Asked last, so that the pickup finds both word and flag in place.
    if (engine) engine->requestSwitchPickup();
}

void OX_CircuitObject::takePendingSwitches(bool nested) {
    OX_CircuitHeader* header = getHeader();
    if (!header) return;
    // The relaxed load spares the common case, nothing posted, the cost of an exchange. The flag
    // is cleared before the words are read: a post arriving during the loop sets it again and is
    // found by the next call. Clearing it after the loop could lose that post.
    if (switchesPending.load(std::memory_order_relaxed) && switchesPending.exchange(false, std::memory_order_acquire)) {
        const int32_t count = std::min(pendingSwitchCount, header->switchTotal);
        for (int32_t k = 0; k < count && header->switches; ++k) {
            // Swapping in the empty mark makes sure a post is taken once. A negative word means
            // nothing waits; otherwise 201 splits into v = 1 and stamp 100.
            const int64_t word = pendingSwitches[k].exchange(kNoSwitchPending, std::memory_order_acquire);
            if (word < 0) continue;
            const int32_t index = header->switches[k].entryIndex;
            if (index < 0 || index >= header->entryCount) continue;
            const int32_t v = static_cast<int32_t>(word & 1);
            const int64_t stamp = word >> 1;
            OX_ModuleEntry* entry = &header->entries[index];
            applySwitch(entry, v, stamp);

            // Modules switched together with this one follow it.
            OX_AudioObject* const* linked = nullptr;
            const int32_t linkedCount = entry->module ? entry->module->getLinkedModules(&linked) : 0;
            for (int32_t i = 0; i < linkedCount && linked; ++i) {
                const int32_t other = findEntryIndex(linked[i]);
                if (other > 0) applySwitch(&header->entries[other], v, stamp);
            }
        }
    }
    // Without nested, inner circuits are left alone, because their own processCircuit takes their
    // switches when it runs. With it the walk covers the whole entry table, including modules
    // outside the run order. The test against this keeps a circuit listed in itself from recursing
    // without end.
    if (!nested) return;
    for (int32_t i = 0; i < header->entryCount; ++i) {
        OX_AudioObject* module = header->entries[i].module;
        if (!module || module == this || !module->isCircuit()) continue;
        if (auto* circuit = dynamic_cast<OX_CircuitObject*>(module)) circuit->takePendingSwitches(true);
    }
}

void OX_CircuitObject::applySwitch(OX_ModuleEntry* entry, int32_t value, int64_t now) {
    // fadePosition is the share of the kept input: 0 is the module alone, 1 the input alone. A
    // value that matches the run bit returns here, so a repeated post does not restart a fade.
    const int32_t running = entry->state & OX_ModuleEntry::kRun;
    if (value == running) return;
    if (value == 1) {
        // Fade towards the module's output; the crossfade resets a module
        // that comes back from fully off before it runs.
        if (entry->crossfading && entry->fadePosition == 0.0f) {
            // A switch-off fade that has not moved yet is cancelled, since the module is still
            // fully heard.
            entry->crossfading = 0;
        } else {
            entry->switchStamp = now;
            // A fade under way keeps its position and turns round: switched on again at 0.3, it
            // goes from 0.3 back to 0 without a jump. A module that is not fading starts from the
            // far end.
            if (!entry->crossfading) {
                entry->fadePosition = 1.0f;
                entry->crossfading = 1;
            }
        }
        entry->fadeDirection = 0;
        entry->storeState(entry->state | OX_ModuleEntry::kRun);
    } else {
        // The mirror case: a switch-on fade still at 1 has let nothing of the module through, so
        // it can be dropped unheard.
        if (entry->crossfading && entry->fadePosition == 1.0f) {
            entry->crossfading = 0;
        } else {
            entry->switchStamp = now;
            if (!entry->crossfading) {
                entry->fadePosition = 0.0f;
                entry->crossfading = 1;
            }
        }
        entry->fadeDirection = 1;
        // Clearing the run bit does not stop the module at once; runModule keeps processing it
        // while crossfading is set.
        entry->storeState(entry->state & ~OX_ModuleEntry::kRun);
    }
}

// --- messages and queries --------------------------------------------------------

intptr_t OX_CircuitObject::receive(OX_Object* sender, int32_t message, int32_t argument, void* payload) {
    if (message == kMsgProcessorReady) {
        auto* object = dynamic_cast<OX_AudioObject*>(sender);
        OX_ModulationProcessor* processor = object ? object->getModulationProcessor() : nullptr;
        // A processor that has a predecessor is ignored, so the one kept is the first of its
        // chain.
        if (processor && !processor->getPreviousProcessor()) modulationProcessor = processor;
    } else if (message == kMsgRefreshProcess) {
        if (OX_CircuitHeader* header = getHeader()) {
            for (int32_t i = 0; i < header->entryCount; ++i) {
                OX_ModuleEntry& entry = header->entries[i];
                if (!entry.module) continue;
                // A null payload refreshes all entries. Otherwise it is compared with the
                // parameter block, which picks out the entries of one module.
                if (!payload || entry.parameters == payload) entry.processFunction = entry.module->getProcessFunction(data);
            }
        }
    }
    return OX_AudioObject::receive(sender, message, argument, payload);
}

bool OX_CircuitObject::isEnabled(int32_t childId) {
    OX_AudioObject* owner = getParentObject();
    // The parent is asked first, and a disabled parent overrides the state of the modules in here.
    const bool enabled = owner ? owner->isEnabled(objectId) : true;
    // 0 (and the circuit's own id, or -1 for "no module") ask about the circuit itself.
    if (childId <= 0 || childId == objectId || !enabled) return enabled;
    OX_CircuitHeader* header = getHeader();
    if (!header) return true;
    // Goes by the run order, not the entry table, so a module left out of the order counts as
    // disabled whatever its run bit says. If a module has several entries, the first in the order
    // answers.
    for (int32_t i = 0; i < header->runCount; ++i) {
        const int32_t index = header->runOrder[i];
        if (index < 0 || index >= header->entryCount) continue;
        const OX_ModuleEntry& entry = header->entries[index];
        if (entry.module && entry.module->getObjectId() == childId) return (entry.loadState() & OX_ModuleEntry::kRun) != 0;
    }
    return false;
}

OX_ProcessFunction OX_CircuitObject::getProcessFunction(OX_Globals*) { return &processCircuit; }

// --- rendering [audio thread] -------------------------------------------------------

void OX_CircuitObject::processCircuit(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry,
                                      OX_Globals* globals) {
    // The order of steps matters. Switches are taken before the modules run, so a fade can begin
    // in this section; matrix values are written before the first module reads its parameters and
    // undone after the last one has finished.
    auto* record = static_cast<OX_CircuitStatic*>(entry->staticRecord);
    if (record) {
        record->chunkCount = *chunkCount;
        record->firstChunk = *firstChunk;
    }
    // Only a circuit hands out this function, so the entry's module is one.
    if (entry->module) static_cast<OX_CircuitObject*>(entry->module)->takePendingSwitches(false);
    auto* header = static_cast<OX_CircuitHeader*>(entry->parameters);
    // Leaves before applyMatrixSlots, so there is nothing to undo.
    if (!header) return;
    const uint8_t section = entry->section;
    applyMatrixSlots(header->circuitIndex, *firstChunk, *chunkCount, globals);
    for (int32_t i = 0; i < header->runCount; ++i) {
        const int32_t index = header->runOrder[i];
        if (index < 0 || index >= header->entryCount) continue;
        OX_ModuleEntry* moduleEntry = &header->entries[index];
        // Set before the module runs, because an inner circuit reads it from its entry and hands
        // it on to its own modules.
        moduleEntry->section = section;
        runModule(firstChunk, chunkCount, moduleEntry, globals);
    }
    undoMatrixSlots(header->circuitIndex, globals);
}

// Tells whether applyMatrixSlots has a list to work through for this circuit. The checks must
// match the ones there, or restKind could let a circuit rest while slots still move its
// parameters.
bool OX_CircuitObject::hasMatrixSlots(int32_t index, const OX_Globals* globals) {
    if (!globals || globals->numControlEntries <= 0 || !globals->controlEntryBuffers || !globals->circuitValuesA ||
        !globals->circuitEntryValuesA || index < 0 || index >= globals->numCircuits)
        return false;
    return globals->circuitValuesA[index] > 0;
}

OX_AudioObject::RestKind OX_CircuitObject::entryRestKind(OX_ModuleEntry* entry, OX_Globals* globals) {
    // Must come before the test of the run bit: a module fading out has that bit clear already and
    // would pass as still in the middle of its fade.
    if (entry->crossfading) return kAwake;
    if (!(entry->state & OX_ModuleEntry::kRun) || !entry->processFunction) return kStill;
    return entry->module ? entry->module->restKind(entry, globals) : kAwake;
}

OX_AudioObject::RestKind OX_CircuitObject::restKind(OX_ModuleEntry* entry, OX_Globals* globals) {
    auto* header = static_cast<OX_CircuitHeader*>(entry->parameters);
    // Decides how much work the circuit needs and, on the way, fills restMoving, the list that
    // rest, restEach and restRun walk. Those calls rely on the latest answer: an answer of kAwake
    // can leave the list partly filled.
    restMovingCount = 0;
    restRunCount = 0;
    forgetRestPublications();
    if (!header || hasPendingSwitches() || hasMatrixSlots(header->circuitIndex, globals)) return kAwake;
    for (int32_t i = 0; i < header->runCount; ++i) {
        const int32_t index = header->runOrder[i];
        if (index < 0 || index >= header->entryCount) continue;
        OX_ModuleEntry* moduleEntry = &header->entries[index];
        // Tested before the entry's own state, so a modulated module keeps the circuit awake even
        // while it is switched off.
        if (moduleEntry->module && moduleEntry->module->isModulated()) return kAwake;
        const RestKind kind = entryRestKind(moduleEntry, globals);
        if (kind == kAwake) return kAwake;
        if (kind == kMoving) {
            // The list holds one-byte indices in a fixed number of places. If a module does not
            // fit, the circuit stays awake rather than leave it out.
            if (index > 255 || restMovingCount == OX_CircuitHeader::kRunListBytes) return kAwake;
            restMoving[restMovingCount++] = static_cast<uint8_t>(index);
        }
    }
    if (restMovingCount == 0) return kStill;
    sortRestRuns(header);
    return kMoving;
}

// Splits the moving modules into those that take a whole run in one call and those called per
// sub-block. Modules with modulation outputs go to the second group, since their sources have to
// be published at the position of each sub-block.
void OX_CircuitObject::sortRestRuns(OX_CircuitHeader* header) {
    restRunCount = 0;
    for (int32_t i = 0; i < restMovingCount; ++i) {
        OX_ModuleEntry* moduleEntry = &header->entries[restMoving[i]];
        OX_AudioObject* module = moduleEntry->module;
        const bool run = module->getNumModOutputs() <= 0 && module->restTakesRuns(moduleEntry);
        restTakesRun[i] = run ? 1 : 0;
        restRunCount += run ? 1 : 0;
        // A module that changes its lanes gets the every-call mark, which stops restMovingModule
        // from skipping its publication.
        if (!module->restLeavesOutputLanes()) restPublishedAt[i] = kPublishedEveryCall;
    }
}

OX_RESTING_PATH inline void OX_CircuitObject::restMovingModule(int32_t i, int32_t firstChunk, int32_t chunkCount,
                                                               int32_t publishedChunks, OX_CircuitHeader* header,
                                                               OX_Globals* globals) {
    OX_ModuleEntry* moduleEntry = &header->entries[restMoving[i]];
    OX_AudioObject* module = moduleEntry->module;
    // Comes first because it may change the lanes published below. The position is the last lane
    // of the published range: one chunk from chunk 2 gives 4 * 3 - 1 = 11.
    module->rest(firstChunk, chunkCount, moduleEntry, globals);
    // Lanes the rest left as they were give the same values again from
    // the same position, and nothing else publishes these sources.
    const auto position = static_cast<int8_t>(4 * (firstChunk + publishedChunks) - 1);
    // (A position is odd: never the mark of a module that publishes every call.)
    if (restPublishedAt[i] == position) return;
    publishModOutputs(module, firstChunk, publishedChunks, globals);
    // The every-call mark must stay. If a position replaced it, new values at that same position
    // would go unpublished next time.
    if (restPublishedAt[i] != kPublishedEveryCall) restPublishedAt[i] = position;
}

// Serves all moving modules at once, including those that could take a run. Adding a restRun over
// the same chunks would advance those a second time.
OX_RESTING_PATH void OX_CircuitObject::rest(int32_t firstChunk, int32_t chunkCount, OX_ModuleEntry* entry, OX_Globals* globals) {
    auto* header = static_cast<OX_CircuitHeader*>(entry->parameters);
    if (!header) return;
    recordRestCall(entry, firstChunk, chunkCount);
    for (int32_t i = 0; i < restMovingCount; ++i)
        restMovingModule(i, firstChunk, chunkCount, chunkCount, header, globals);
}

// Both parts in one body (restRun comes in with firstChunk -1): the
// sub-blocks' calls and the run's meet the same code.
[[gnu::noinline]] OX_RESTING_PATH void OX_CircuitObject::restEach(int32_t firstChunk, int32_t chunkCount,
                                                                  OX_ModuleEntry* entry, OX_Globals* globals) {
    auto* header = static_cast<OX_CircuitHeader*>(entry->parameters);
    if (!header || chunkCount <= 0) return;
    // A negative firstChunk selects the modules marked for runs and any other value the remaining
    // ones, so the two kinds of call together reach all moving modules. Just the sub-block calls
    // go into recordRestCall.
    const uint8_t runs = firstChunk < 0 ? 1 : 0;
    int32_t published = chunkCount;
    if (runs) {
        firstChunk = 0;
        published = restRunLastChunks(chunkCount);
    } else {
        recordRestCall(entry, firstChunk, chunkCount);
    }
    for (int32_t i = 0; i < restMovingCount; ++i)
        if (restTakesRun[i] == runs) restMovingModule(i, firstChunk, chunkCount, published, header, globals);
}

OX_RESTING_PATH void OX_CircuitObject::restRun(int32_t chunkCount, OX_ModuleEntry* entry, OX_Globals* globals) {
    restEach(-1, chunkCount, entry, globals);
}

void OX_CircuitObject::applyMatrixSlots(int32_t index, int32_t firstChunk, int32_t chunkCount, OX_Globals* globals) {
    if (!globals || globals->numControlEntries <= 0 || !globals->controlEntryBuffers || !globals->circuitValuesA ||
        !globals->circuitEntryValuesA || index < 0 || index >= globals->numCircuits)
        return;
    const int32_t entries = globals->numControlEntries;
    // The last lane of the section, at four lanes per chunk: chunks 0 and 1 give 4 * 2 - 1 = 7.
    const int32_t position = 4 * (firstChunk + chunkCount) - 1;
    const int32_t count = std::min(globals->circuitValuesA[index], entries);
    // A circuit owns a row of numControlEntries indices: with 32 entries, circuit 2 starts at 64.
    // The limit on count keeps the walk inside that row.
    const int32_t* list = globals->circuitEntryValuesA + static_cast<ptrdiff_t>(index) * entries;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t e = list[k];
        if (e < 0 || e >= entries) continue;
        OX_ControlEntry& slot = globals->controlEntryBuffers[e];
        if (!slot.target) continue;
        const float old = *slot.target;
        // Saved before the write. If two slots share a target, the second saves what the first
        // wrote, which is why undoMatrixSlots goes backwards.
        slot.savedValue = old;
        // viaAmount is the percentage of the depth that follows the via source; with viaSource 0
        // the factor is 1. For old 0.5, scale 1, depth 0.4, viaAmount 50, via value 0.2 and source
        // value 1, the factor is 0.5 * 0.2 + 0.5 = 0.6 and the result 0.5 + 0.4 * 0.6 = 0.74, then
        // limited to the slot's range.
        const float via = slot.viaSource != 0 ? slot.viaAmount * 0.01f : 0.0f;
        const float* viaValue = modulationBuffer(globals, slot.viaSource, position);
        const float* sourceValue = modulationBuffer(globals, slot.source, position);
        const float value = old + slot.scale * slot.depth * (via * (viaValue ? *viaValue : 0.0f) + (1.0f - via)) *
                                      (sourceValue ? *sourceValue : 0.0f);
        const float clamped = std::max(slot.minimum, std::min(slot.maximum, value));
        *slot.target = clamped;
        slot.writtenValue = clamped;
        slot.writtenFlag = 1;
    }
}

void OX_CircuitObject::undoMatrixSlots(int32_t index, OX_Globals* globals) {
    if (!globals || globals->numControlEntries <= 0 || !globals->controlEntryBuffers || !globals->circuitValuesB ||
        !globals->circuitEntryValuesB || index < 0 || index >= globals->numCircuits)
        return;
    // Undoing goes by the B lists and applying by the A lists, so writtenFlag, not a place in a
    // list, tells whether a slot has something to take back.
    const int32_t entries = globals->numControlEntries;
    const int32_t count = std::min(globals->circuitValuesB[index], entries);
    const int32_t* list = globals->circuitEntryValuesB + static_cast<ptrdiff_t>(index) * entries;
    // Backwards for slots that share a target: 0.5 raised to 0.6 and then 0.7 returns to 0.6 and
    // then 0.5. Forwards, the first slot would find 0.7 instead of its 0.6, skip, and the target
    // would stay at 0.6.
    for (int32_t k = count - 1; k >= 0; --k) {
        const int32_t e = list[k];
        if (e < 0 || e >= entries) continue;
        OX_ControlEntry& slot = globals->controlEntryBuffers[e];
        // Restored just while the target still holds the written value, so a value set by other
        // code in the meantime survives. The flag is cleared either way, and the slot is not
        // undone twice.
        if (slot.target && slot.writtenFlag == 1 && *slot.target == slot.writtenValue) *slot.target = slot.savedValue;
        slot.writtenFlag = 0;
    }
}

// Lets the module's modulation links write into the given parameters. The result is the owner of
// the last link, where restoreModulation starts its walk back, or null when nothing was written.
// Circuits give null, so their parameters are not modulated here.
OX_ModulationProcessor* OX_CircuitObject::buildModulatedParameters(int32_t firstChunk, int32_t chunkCount,
                                                                   OX_AudioObject* module, void* parameters,
                                                                   int32_t tag, OX_Globals* globals) {
    if (!module || !module->isModulated() || module->isCircuit()) return nullptr;
    // An empty section uses lane 0, because the formula would give -1 at chunk 0.
    const int32_t position = chunkCount != 0 ? 4 * (firstChunk + chunkCount) - 1 : 0;
    bool wrote = false;
    OX_ModulationLink* link = module->getFirstModulation();
    for (int32_t n = 0; link && n < kMaxModulationRecords; ++n, link = link->nextLink)
        if (link->owner && link->owner->applyModulation(link, tag, position, globals, parameters)) wrote = true;
    if (!wrote) return nullptr;
    OX_ModulationLink* last = module->getLastModulation();
    return last ? last->owner : nullptr;
}

// Asks the processors to restore their values after in-place modulation, from the last back to the
// first. The tests mirror those in buildModulatedParameters.
void OX_CircuitObject::restoreModulation(OX_AudioObject* module, OX_ModulationProcessor* processor) {
    if (!processor || !module || !module->isModulated() || module->isCircuit()) return;
    // The processors form a short chain; the bound keeps a broken chain from
    // holding the audio thread.
    constexpr int32_t kMaxChain = 256;
    int32_t n = 0;
    for (OX_ModulationProcessor* p = processor; p && n < kMaxChain; p = p->getPreviousProcessor(), ++n)
        p->restoreValues(module);
}

OX_RESTING_PATH void OX_CircuitObject::publishModOutputs(OX_AudioObject* module, int32_t firstChunk, int32_t chunkCount,
                                         OX_Globals* globals) {
    const int32_t outputs = module->getNumModOutputs();
    if (outputs <= 0 || !globals) return;
    // The sources a lane exists for, in one range.
    const int32_t first = module->getFirstModSource();
    // The range is half open and limited to sources 0 to 127: first 126 with 4 outputs publishes
    // 126 and 127.
    publishSourceRange(module, std::max(first, 0), std::min(first + outputs, 128), 4 * (firstChunk + chunkCount) - 1,
                       globals);
}

// Checks nothing itself: globals, its buffers, the source range and the position must be valid. A
// lane holding exactly -5.0 counts as a mismatch, which is logged and sets the source's value to
// 0.
void OX_CircuitObject::reportSectionMismatch(OX_AudioObject* module, int32_t from, int32_t to, int32_t position,
                                             OX_Globals* globals) {
    for (int32_t source = from; source < to; ++source)
        if (globals->secondOutputBuffers[16 * source + position] == -5.0f) {
            OX_STD::print("ALERT! ModSource value <-> buffer section mismatch %s %d", module->getName(), source);
            globals->modSourceValues[source] = 0.0f;
        }
}

// Runs one entry: pick the parameters, process or crossfade, publish the modulation outputs, put
// the parameter pointer back. preProcess is called for switched-off modules too, and its result
// decides whether modulation works on a stack copy or in the module's own block.
void OX_CircuitObject::runModule(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry,
                                 OX_Globals* globals) {
    OX_AudioObject* module = entry->module;
    if (!module) return;
    const bool ready = module->preProcess();
    void* const ownBlock = entry->parameters;
    OX_ModulationProcessor* processor = nullptr;
    bool inPlace = false;
    alignas(16) uint8_t modulated[kMaxModulatedBlock];

    if (entry->state & OX_ModuleEntry::kRun) {
        if (module->isModulated()) {
            if (!module->isCircuit() && ready) {
                const int32_t size = module->getInstanceStateSize();
                if (size <= kMaxModulatedBlock) {
                    if (size > 0 && ownBlock) std::memcpy(modulated, ownBlock, static_cast<size_t>(size));
                    // The entry now points into this stack frame, which is valid until ownBlock is
                    // put back at the end. An early return in between would leave a dangling
                    // pointer. The copy is simply dropped, so nothing needs restoring.
                    entry->parameters = modulated;
                    processor = buildModulatedParameters(*firstChunk, *chunkCount, module, modulated,
                                                         entry->modulationTag, globals);
                } else if (!module->oversizeLogged) {
                    // Runs unmodulated rather than writing past the block.
                    module->oversizeLogged = 1;
                    OX_STD::print("ALERT! OX_CircuitObject::runModule param size of %s larger than sizeof tmpParams: %d",
                                  module->getName(), size);
                }
            } else {
                processor = buildModulatedParameters(*firstChunk, *chunkCount, module, ownBlock, entry->modulationTag,
                                                     globals);
                // The module's own block was written, so restoreModulation has to follow the
                // processing. For a circuit the processor is null and that step is skipped.
                inPlace = true;
            }
        }
        if (entry->crossfading)
            crossfade(firstChunk, chunkCount, entry, globals);
        else if (entry->processFunction)
            entry->processFunction(firstChunk, chunkCount, entry, globals);
    } else if (entry->crossfading) {
        // Switched off but still fading: the module keeps running, on its unmodulated block, until
        // the fade ends.
        crossfade(firstChunk, chunkCount, entry, globals);
    }

    publishModOutputs(module, *firstChunk, *chunkCount, globals);
    if (inPlace && processor) restoreModulation(module, processor);
    entry->parameters = ownBlock;
}

void OX_CircuitObject::crossfade(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry,
                                 OX_Globals* globals) {
    OX_AudioObject* module = entry->module;
    // A chunk is 16 samples and a channel block 64, so a section has room for 4 chunks. position
    // is the share of the kept input, rising to 1 when switching off and falling to 0 when
    // switching on.
    const int32_t samples = 16 * *chunkCount;
    const int32_t start = 16 * *firstChunk;
    float position = entry->fadePosition;
    const bool towardsInput = entry->fadeDirection == 1;

    // 1. Back from fully off: reset the module before it runs again.
    if (position >= 1.0f && !towardsInput && module) module->stateReady();
    // 2. A switch that stayed at its start since an earlier chunk jumps to its end.
    if ((position == 0.0f || position == 1.0f) && entry->switchStamp < globals->chunkCounter)
        position = towardsInput ? 1.0f : 0.0f;

    // 3. Keep the input of the section, within the scratch and channel areas.
    int32_t moduleChannels = module ? module->getNumChannels() : 0;
    // Limited by the scratch channels and by the work channels left after the input and output
    // offsets. At 0 or less nothing is copied or blended, while the module still runs and the fade
    // still advances.
    moduleChannels = std::min(moduleChannels, globals->numBusBuffers);
    moduleChannels = std::min(moduleChannels, globals->numChannelWorkBuffers - entry->inputChannel);
    moduleChannels = std::min(moduleChannels, globals->numChannelWorkBuffers - entry->outputChannel);
    if (start < 0 || start + samples > 64 || !globals->channelWorkBuffers || !globals->busBuffers)
        moduleChannels = 0;
    // Copied before the module runs, because it may write its output over the same channels.
    for (int32_t c = 0; c < moduleChannels; ++c)
        std::memcpy(globals->busBuffers + 64 * c + start, globals->channelWorkBuffers + 64 * (entry->inputChannel + c) + start,
                    sizeof(float) * static_cast<size_t>(samples));

    // 4. The module itself.
    if (entry->processFunction) entry->processFunction(firstChunk, chunkCount, entry, globals);

    // 5.-6. Blend its output with the kept input.
    int32_t fadeSamples = static_cast<int32_t>(globals->sampleRate * entry->fadeTime);
    // At least one sample, so the division below is not by zero. With 480 fade samples, a section
    // of 64 moves the position by 64 / 480, about 0.133.
    if (fadeSamples < 1) fadeSamples = 1;
    const float increment = (towardsInput ? 1.0f : -1.0f) / static_cast<float>(fadeSamples);
    const float end = position + static_cast<float>(samples) * increment;
    const bool fading = (towardsInput && position < 1.0f) || (!towardsInput && position > 0.0f);
    // The samples left before the fade ends. A fade moves by whole samples,
    // so this count is a whole number; the position is a running float sum
    // that drifts by a fraction of a sample, hence rounding, not truncation.
    int32_t blended = samples;
    // At 0.95 towards the input with 480 fade samples, 0.05 * 480 = 24 samples are left to blend,
    // and the other 40 of a 64-sample section take the kept input.
    if (end > 1.0f)
        blended = static_cast<int32_t>(std::lround((1.0 - position) / increment));
    else if (end < 0.0f)
        blended = static_cast<int32_t>(std::lround(position / -static_cast<double>(increment)));
    blended = std::clamp(blended, 0, samples);
    for (int32_t c = 0; c < moduleChannels; ++c) {
        float* out = globals->channelWorkBuffers + 64 * (entry->outputChannel + c) + start;
        const float* kept = globals->busBuffers + 64 * c + start;
        if (!fading) {
            std::memcpy(out, kept, sizeof(float) * static_cast<size_t>(samples));
            continue;
        }
        for (int32_t i = 0; i < blended; ++i) {
            // Worked out from the index instead of summed, so rounding does not build up within
            // the section and the channels get identical weights.
            const float x = position + static_cast<float>(i) * increment;
            out[i] = (1.0f - x) * out[i] + x * kept[i];
        }
        // The tail of a switch-off fade takes the kept input. A switch-on fade needs no such step,
        // as the module's output is already in place.
        if (end > 1.0f)
            for (int32_t i = blended; i < samples; ++i) out[i] = kept[i];
    }

    // 7.
    entry->fadePosition = std::clamp(end, 0.0f, 1.0f);
    // Reaching either end closes the fade. If the run bit is clear, runModule stops processing the
    // entry from the next call on.
    if (end <= 0.0f || end >= 1.0f) entry->crossfading = 0;
}

// Rebuilds the list of modules that are running or fading, here and in the nested circuits among
// them, and tells whether anything differs from before. With ownEntry the header comes from that
// entry's parameters, otherwise from the circuit itself.
bool OX_CircuitObject::buildRunList(OX_ModuleEntry* ownEntry, uintptr_t generation) {
    auto* header = ownEntry ? static_cast<OX_CircuitHeader*>(ownEntry->parameters) : getHeader();
    if (!header) return false;
    // A loop of its own, so that the processors have connected their targets before the second
    // loop reads isModulated.
    for (int32_t i = 0; i < header->runCount; ++i) {
        const int32_t index = header->runOrder[i];
        if (index < 0 || index >= header->entryCount || !header->entries[index].module) continue;
        if (OX_ModulationProcessor* processor = header->entries[index].module->getModulationProcessor())
            processor->connectTargets(generation);
    }
    int32_t position = 0;
    bool changed = false;
    // One place is held back for the end mark.
    for (int32_t i = 0; i < header->runCount && position < OX_CircuitHeader::kRunListBytes - 1; ++i) {
        const int32_t index = header->runOrder[i];
        // An index equal to kEndOfList cannot be stored, or the list would seem to end there.
        if (index < 0 || index >= header->entryCount || index >= OX_CircuitHeader::kEndOfList) continue;
        OX_ModuleEntry* entry = &header->entries[index];
        OX_AudioObject* module = entry->module;
        if (!module || !entry->processFunction) continue;
        if (!(entry->state & OX_ModuleEntry::kRun) && !entry->crossfading) continue;
        const auto modulated = static_cast<uint8_t>(module->isModulated() && !module->isCircuit() ? 1 : 0);
        // Compared before the two writes below, which overwrite the old content.
        changed = changed || header->runList[position] != index || header->modulatedList[position] != modulated;
        header->runList[position] = static_cast<uint8_t>(index);
        header->modulatedList[position] = modulated;
        ++position;
        // The nested call stands to the left of the ||, so it runs even when changed is already
        // true. The other way round, the inner list would not be rebuilt.
        if (module->isCircuit())
            if (auto* nested = dynamic_cast<OX_CircuitObject*>(module))
                changed = nested->buildRunList(entry, generation) || changed;
    }
    // Catches a list that merely became shorter: the places before it match, but the end mark
    // moves.
    changed = changed || header->runList[position] != OX_CircuitHeader::kEndOfList;
    header->runList[position] = OX_CircuitHeader::kEndOfList;
    return changed;
}

// --- buffer cleaning ---------------------------------------------------------------------

void OX_CircuitObject::flushNonNormals(float* values, const int32_t* count) {
    if (!values || !count) return;
    for (int32_t i = 0; i < *count; ++i) {
        // Looks at the bit pattern, so the test does not depend on how such values compare as
        // floats.
        uint32_t bits;
        std::memcpy(&bits, &values[i], sizeof bits);
        const uint32_t exponent = (bits >> 23) & 0xFFu;
        // An exponent field of 0 means zero or a denormal, 0xFF infinity or NaN; all become +0.
        // Denormals can slow arithmetic down, and a NaN in a feedback path would not fade away.
        if (exponent == 0 || exponent == 0xFFu) values[i] = 0.0f;
    }
}

void OX_CircuitObject::flushNonNormals4(float* values, int32_t vectorCount) {
    // Counts groups of four floats: 16 groups are 64 values, one channel block.
    const int32_t count = 4 * vectorCount;
    flushNonNormals(values, &count);
}
