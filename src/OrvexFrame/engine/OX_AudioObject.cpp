/*
 * Supplies the default behaviour of a node in a tree of audio objects linked by first child and
 * next sibling, which derived objects override where they need more. Most operations are recursive
 * walks over those two links, so a call on a first child usually covers its whole row and
 * everything below it. Messages hand out object ids, modulation sources and circuit indices from
 * running counters, and later messages fill tables indexed by those numbers, so the claiming
 * passes must come first. State memory likewise takes two steps: the size walks store each
 * object's footprint, then assignStateMemory cuts the blocks from two shared cursors using those
 * footprints.
 */
#include "OrvexFrame/engine/OX_AudioObject.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "OrvexFrame/engine/OX_EngineServices.h"
#include "OrvexFrame/engine/OX_EngineMemory.h"
#include "OrvexFrame/engine/OX_Globals.h"
#include "OrvexFrame/engine/OX_ModulationProcessor.h"
#include "OrvexFrame/engine/OX_ObjectRegion.h"

namespace {

// The default process function: the object's own process().
void processObject(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* globals) {
    // An entry without a module is skipped, so a caller may pass empty slots.
    if (entry && entry->module) entry->module->process(firstChunk, chunkCount, entry, globals);
}

// Copies at most `capacity` - 1 characters and terminates.
void copyText(char* target, size_t capacity, const char* source) {
    // Capacity must be at least 1, because the terminator is written even when nothing is copied.
    // With capacity 4 and source "Filter", n stops at 3 and the target holds "Fil". A null source
    // gives an empty text.
    size_t n = 0;
    if (source)
        while (n + 1 < capacity && source[n]) ++n;
    std::memcpy(target, source ? source : "", n);
    target[n] = 0;
}

}  // namespace

// The alignment passed here must match the one in the plain operator delete below, since both hand
// it to the same region allocator.
void* OX_AudioObject::operator new(size_t bytes) { return OX_ObjectRegion::makeObject(bytes, 16); }

// The language picks this form for derived types whose alignment exceeds the default of operator
// new, and the matching delete then receives the same alignment.
void* OX_AudioObject::operator new(size_t bytes, std::align_val_t alignment) {
    return OX_ObjectRegion::makeObject(bytes, static_cast<size_t>(alignment));
}

void OX_AudioObject::operator delete(void* block) noexcept { OX_ObjectRegion::freeObject(block, 16); }

void OX_AudioObject::operator delete(void* block, std::align_val_t alignment) noexcept {
    OX_ObjectRegion::freeObject(block, static_cast<size_t>(alignment));
}

OX_AudioObject::OX_AudioObject(OX_EngineServices* owner, const char* text) : engine(owner) {
    messageMask = AudioObject;
    std::memset(name, 0, sizeof name);
    OX_STD::Strcpy32(name, text ? text : "untitled");

    // The short id: the characters before the first ':', at most 7, without
    // trailing blanks.
    std::memset(shortId, 0, sizeof shortId);
    int32_t n = 0;
    while (n < 7 && name[n] && name[n] != ':') ++n;
    // The copy brings no terminator with it; the zeros set above end the text. "Osc A : Main"
    // gives n = 6 and "Osc A ", which the loop below trims to "Osc A".
    std::memcpy(shortId, name, static_cast<size_t>(n));
    while (n > 0 && shortId[n - 1] == ' ') shortId[--n] = 0;
}

OX_AudioObject::~OX_AudioObject() {
    // The record may be shared by several objects through shareMemoryWith. Each gives back one
    // count, and whoever brings it to zero frees the block first and then the record that points
    // to it.
    if (sharedMemory) {
        sharedMemoryRec* record = sharedMemory;
        sharedMemory = nullptr;
        if (--record->refCount <= 0) {
            OX_STD::print("%s deletes sharedMemoryRec of size %d", name, record->size);
            if (record->memory) OX_ENGINE_FREE(record->memory);
            delete record;
        }
    }
}

// --- non-virtual operations ---------------------------------------------------

void OX_AudioObject::setLayout(uint32_t flagBits, int32_t parameters, int32_t channels, int32_t modOutputs,
                               int32_t secondOutputs) {
    numParameters = parameters;
    numChannels = channels;
    numModOutputs = modOutputs;
    numSecondOutputs = secondOutputs;
    // Flags are only added here, so a second call with fewer bits removes none, while the four
    // counts above are replaced.
    messageMask |= flagBits;
    // Whether an object counts as a circuit changes what its parent's
    // modulation walk answers.
    noteShapeEdit();
}

OX_AudioObject* OX_AudioObject::getParentObject() const { return static_cast<OX_AudioObject*>(parent); }

OX_AudioObject* OX_AudioObject::getFirstChildObject() const { return static_cast<OX_AudioObject*>(firstChild); }

OX_AudioObject* OX_AudioObject::getNextObject() const { return static_cast<OX_AudioObject*>(next); }

namespace {

// Depth first over an object, its subtree and its following siblings.
template <typename Match>
OX_AudioObject* searchTree(OX_AudioObject* start, const Match& match) {
    // An object is tested before its children, and its children before its next sibling, so with
    // duplicates the first in that order wins. The search never climbs: from an object that is not
    // the root it covers only its own subtree and the siblings after it, with theirs.
    for (OX_AudioObject* o = start; o; o = o->getNextObject()) {
        if (match(o)) return o;
        if (OX_AudioObject* child = o->getFirstChildObject())
            if (OX_AudioObject* hit = searchTree(child, match)) return hit;
    }
    return nullptr;
}

}  // namespace

OX_AudioObject* OX_AudioObject::findObjectByName(const char* text) {
    if (!text) return nullptr;
    return searchTree(this, [text](OX_AudioObject* o) { return std::strcmp(o->getName(), text) == 0; });
}

OX_AudioObject* OX_AudioObject::findObjectByShortId(const char* text) {
    if (!text) return nullptr;
    return searchTree(this, [text](OX_AudioObject* o) { return std::strcmp(o->getShortId(), text) == 0; });
}

// The default id of objects that have not yet claimed one takes part in the comparison too, so
// lookups are meaningful only after kMsgClaimObjectId has gone round.
OX_AudioObject* OX_AudioObject::findObjectById(int32_t id) {
    return searchTree(this, [id](OX_AudioObject* o) { return o->objectId == id; });
}

const char* OX_AudioObject::getDisplayName() const {
    // "VCF: Filter" yields "Filter" and "VCF:Filter" yields the same, since one blank after the
    // colon is skipped. The result points into the name itself, so it lives no longer than the
    // object. Names of one or two characters are returned whole, even with a colon.
    if (std::strlen(name) > 2) {
        if (const char* colon = std::strchr(name, ':')) return colon[1] == ' ' ? colon + 2 : colon + 1;
    }
    return name;
}

// Returns the static bytes needed by an object, its following siblings and their subtrees, and
// stores each object's own share in staticWords as a side effect. assignStateMemory and
// getStateRecordFor depend on that stored value.
int32_t OX_AudioObject::staticTreeSize(OX_AudioObject* object) {
    int32_t total = 0;
    for (OX_AudioObject* o = object; o; o = o->getNextObject()) {
        const int32_t size = o->getStaticStateSize();
        // All instances of an object lie in one footprint. A size of 32 bytes with 3 instances
        // gives 96 bytes, stored as 24 words; a negative size counts as 0 and an instance count
        // below 1 as 1.
        const int32_t footprint = roundUp16(size > 0 ? size : 0) * (o->instanceCount > 0 ? o->instanceCount : 1);
        o->staticWords = footprint / 4;
        total += footprint;
        // The row of children is needed once per voice, so its total is multiplied. A row of 96
        // bytes under an object with 4 child voices adds 384.
        if (OX_AudioObject* child = o->getFirstChildObject()) total += o->childVoices * staticTreeSize(child);
    }
    return total;
}

// Works like staticTreeSize for the instance memory, but multiplies neither by instances nor by
// child voices, because assignStateMemory places this state only once per object.
int32_t OX_AudioObject::instanceTreeSize(OX_AudioObject* object) {
    int32_t total = 0;
    for (OX_AudioObject* o = object; o; o = o->getNextObject()) {
        const int32_t size = o->getInstanceStateSize();
        const int32_t footprint = roundUp16(size > 0 ? size : 0);
        o->instanceWords = footprint / 4;
        total += footprint;
        if (OX_AudioObject* child = o->getFirstChildObject()) total += instanceTreeSize(child);
    }
    return total;
}

// --- messages -----------------------------------------------------------------

intptr_t OX_AudioObject::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    switch (message) {
        case kMsgInterCom:
            // The cast doubles as a check: a sender that is not an inter-com source is ignored.
            if (auto* source = dynamic_cast<OX_InterComMessageSource*>(sender))
                receiveInterComMessage(source->getSubject(), source->getPayload());
            break;
        case kMsgModuleTable:
            if (data) {
                // The object id is the row number, so ids must have been claimed and the table
                // must have a row for each of them.
                OX_ModuleTableEntry& entry = static_cast<OX_ModuleTableEntry*>(data)[objectId];
                std::memcpy(entry.shortId, shortId, sizeof entry.shortId);
                copyText(entry.longName, sizeof entry.longName, getDisplayName());
                entry.objectId = objectId;
                entry.inheritedId = inheritedId;
                entry.extraId = extraId;
                entry.aliasNames = aliasNames;
                entry.hasParameters = numParameters > 0 ? 1 : 0;
                entry.menuFlags = getTargetMenuFlags();
                entry.displayGroup = displayGroup;
            }
            break;
        case kMsgClaimModSources:
            if (data && numModOutputs > 0) {
                int32_t* counter = static_cast<int32_t*>(data);
                // The object takes a consecutive run of source numbers and moves the counter past
                // it. A counter of 22 and 3 outputs gives sources 22, 23 and 24 and leaves 25 for
                // the next object.
                firstModSource = *counter;
                *counter += numModOutputs;
                for (int32_t s = firstModSource; s < firstModSource + numModOutputs; ++s) {
                    OX_ASSERT(s <= kMaxModSources, "Modulators exceed 46, need to increse ModUsageBits");
                    // Source 0 has no usage bit, and shifting by s - 1 would be undefined for it.
                    if (s < 1) continue;
                    // Each word holds 23 sources: source 1 is bit 0 and source 23 bit 22 of the
                    // first word, source 24 is bit 0 of the second. isOutputInUse compares these
                    // bits with the usage words of the globals, so both must keep the same layout.
                    if (s <= 23)
                        modUsageBits[0] |= 1u << (s - 1);
                    else
                        modUsageBits[1] |= 1u << (s - 24);
                }
            }
            break;
        case kMsgClaimSecondOutputs:
            if (data && numSecondOutputs > 0) {
                int32_t* counter = static_cast<int32_t*>(data);
                firstSecondOutput = *counter;
                *counter += numSecondOutputs;
            }
            break;
        case kMsgModSourceNames:
            if (data) {
                auto* table = static_cast<OX_ModSourceName*>(data);
                // Rows are placed by the source numbers taken in kMsgClaimModSources, which
                // therefore has to run before this message.
                for (int32_t i = 0; i < numModOutputs; ++i) getModSourceName(i, &table[firstModSource + i]);
            }
            break;
        case kMsgClaimObjectId:
            if (data) objectId = (*static_cast<int32_t*>(data))++;
            break;
        case kMsgObjectTable:
            if (data) static_cast<OX_AudioObject**>(data)[objectId] = this;
            break;
        case kMsgClaimCircuitIndex:
            // Only circuits take an index, so the indices stay dense. Other objects keep the value
            // they had, and kMsgCircuitIds skips those whose index is negative.
            if (data && isCircuit()) circuitIndex = (*static_cast<int32_t*>(data))++;
            break;
        case kMsgCircuitIds:
            if (data && circuitIndex >= 0) static_cast<int32_t*>(data)[circuitIndex] = objectId;
            break;
        default:
            break;
    }
    // The base class sees every message as well, including those handled above.
    return OX_Tree::receive(sender, message, argument, data);
}

const char* OX_AudioObject::getName() { return name; }

// --- virtual operations ---------------------------------------------------------

void OX_AudioObject::add(OX_AudioObject* child) {
    if (!child || child == this) return;
    auto* root = static_cast<OX_AudioObject*>(getRoot());
    // The whole tree is searched before the child is linked, otherwise the child would find
    // itself. A clash of short ids is only reported; the child is added all the same, and later
    // lookups return whichever comes first in the tree.
    if (OX_AudioObject* existing = root->findObjectByShortId(child->getShortId()))
        OX_STD::print("OX_AudioObject::add: new item \"%s\" is conflicting with module \"%s", child->getName(),
                      existing->getName());
    addChild(child);
    // The id goes to the child and its whole subtree, but not to siblings, which this call does
    // not concern.
    child->setInheritedId(inheritedId, true, false);
}

void OX_AudioObject::traceSection(const char*) {}

int32_t OX_AudioObject::getLatency() { return latency; }

int32_t OX_AudioObject::getTotalLatency() {
    // Most objects add none: whether one runs (a walk of its owners' run
    // lists) is asked only of those that would.
    const int32_t own = getLatency();
    int32_t total = own != 0 && isActive() ? own : 0;
    // Latencies along the sibling row and inside circuits are summed, as for stages that run one
    // after another. Children of an object that is not a circuit are left out.
    if (OX_AudioObject* following = getNextObject()) total += following->getTotalLatency();
    if (isCircuit())
        if (OX_AudioObject* child = getFirstChildObject()) total += child->getTotalLatency();
    return total;
}

bool OX_AudioObject::preProcess() { return true; }

void OX_AudioObject::prepare() {}

void OX_AudioObject::setParameterSlotBase(int32_t value) {
    parameterSlotBase = value;
    if (OX_AudioObject* child = getFirstChildObject()) child->setParameterSlotBase(value);
}

int32_t OX_AudioObject::getParameterSlotBase() { return parameterSlotBase; }

void OX_AudioObject::staticStateReplicated() {}

// Returns a block of at least the given size, keeping the current one when it is large enough.
// Growing frees the old block without copying it, so its contents are lost and pointers handed out
// earlier are invalid; other holders find the new block through the shared record.
void* OX_AudioObject::allocateSharedMemory(int32_t size) {
    if (!sharedMemory) sharedMemory = new sharedMemoryRec{nullptr, 0, this, 1};
    // The record exists by now even though there is no memory, so it can be shared before any size
    // is known.
    if (size < 1 && !sharedMemory->memory) return nullptr;
    if (sharedMemory->size >= size) return sharedMemory->memory;
    if (sharedMemory->memory) OX_ENGINE_FREE(sharedMemory->memory);
    sharedMemory->memory = OX_ENGINE_ALLOC(static_cast<size_t>(size), 16);
    sharedMemory->size = size;
    return sharedMemory->memory;
}

void OX_AudioObject::shareMemoryWith(sharedMemoryRec* record) {
    // Sharing the record already held must not add a count, because the destructor gives back only
    // one.
    if (!record || record == sharedMemory) return;
    if (sharedMemory) {
        // A second record is refused: the first stays in use and both counts
        // stay as they are, so no record is freed while someone uses it.
        OX_STD::print("Duplicate Shared Memory Pointer ERROR in %s", name);
        return;
    }
    sharedMemory = record;
    ++record->refCount;
}

bool OX_AudioObject::matchesShortName(const char* text) {
    // A null or empty text acts as a wildcard and matches every object.
    if (!text || !text[0]) return true;
    return std::strcmp(text, shortId) == 0;
}

const ParamInfo* OX_AudioObject::getParameterInfo(int32_t) { return nullptr; }

OX_ValueString OX_AudioObject::getValueText(int32_t, OX_ParamValue, int32_t) { return OX_ValueString(); }

OX_ValueString OX_AudioObject::getValueTextInUnit(int32_t, OX_ParamValue, int32_t, int32_t) {
    return OX_ValueString();
}

int32_t OX_AudioObject::getValueNames(int32_t, const OX_String32** names) {
    if (names) *names = nullptr;
    return 0;
}

void* OX_AudioObject::getParameterPointer(int32_t) { return nullptr; }

// The parameter's kind decides how the memory is read: integer kinds as int32_t, all others, and
// those without info, as float. What getParameterPointer returns must therefore point to storage
// of the matching type.
float OX_AudioObject::getParameterValue(int32_t localIndex) {
    void* address = getParameterPointer(localIndex);
    if (!address) return 0.0f;
    const ParamInfo* info = getParameterInfo(localIndex);
    if (info && info->baseKind() == ParamInfo::kInteger) return static_cast<float>(*static_cast<int32_t*>(address));
    return *static_cast<float*>(address);
}

void* OX_AudioObject::getParameterData(int32_t) { return nullptr; }

bool OX_AudioObject::readPublishedData(int32_t, void*, int32_t) { return false; }

uint16_t OX_AudioObject::getTargetMenuFlags() {
    // The page bits are kept in the result, and one suitable parameter is enough to add the menu
    // flag.
    uint16_t flags = targetMenuPage;
    for (int32_t i = 0; i < numParameters; ++i) {
        const ParamInfo* info = getParameterInfo(i);
        // The target menus list continuous modulation targets only, and
        // leave out the parameters marked as kept out of them.
        if (info && info->baseKind() == ParamInfo::kContinuous && (info->flags & ParamInfo::kFlagModTarget) &&
            !(info->flags & ParamInfo::kFlagPresetOnly)) {
            flags |= kOfferedInTargetMenus;
            break;
        }
    }
    return flags;
}

void OX_AudioObject::parameterChanged(int32_t*, float*, float*) {}

void OX_AudioObject::setParameterComplex(int32_t*, const void*, int32_t) {}

bool OX_AudioObject::initComplexParameter(int32_t) { return false; }

void OX_AudioObject::setOwnParameter(int32_t localIndex, bool notifyHost, float value) {
    if (!engine) return;
    // The engine addresses parameters by a number across all objects, so the local index is
    // shifted by parameterOffset, which has to be set beforehand. With an offset of 40, local
    // index 3 is parameter 43. The value is stored before the host is told, so a host that reads
    // back at once gets the new one.
    engine->setParameterValue(parameterOffset + localIndex, false, value);
    if (notifyHost) engine->callHost(OX_HostCode::kParameterChanged, parameterOffset + localIndex);
}

float OX_AudioObject::getOwnParameter(int32_t localIndex) {
    return engine ? engine->getParameterValue(parameterOffset + localIndex, false) : 0.0f;
}

std::vector<std::string> OX_AudioObject::getParameterNameList() { return {}; }

std::map<std::string, std::string> OX_AudioObject::getParameterNameMap() { return {}; }

OXM_ObjectAccessor* OX_AudioObject::getScriptMethod(const OX_String32*, int32_t, int32_t) { return nullptr; }

int32_t OX_AudioObject::getParameterOffset() { return parameterOffset; }

// The returned plain function pointer leads back to the virtual process() through the entry's
// module. An object may override this to supply a different function directly.
OX_ProcessFunction OX_AudioObject::getProcessFunction(OX_Globals*) { return &processObject; }

OX_GroupProcessFunction OX_AudioObject::getGroupProcessFunction(OX_ProcessFunction) { return nullptr; }

void OX_AudioObject::process(int32_t*, int32_t*, OX_ModuleEntry*, OX_Globals*) {}

bool OX_AudioObject::isSharedByVoices() { return false; }

OX_AudioObject::RestKind OX_AudioObject::restKind(OX_ModuleEntry*, OX_Globals*) { return kAwake; }

void OX_AudioObject::rest(int32_t, int32_t, OX_ModuleEntry*, OX_Globals*) {}

bool OX_AudioObject::hasModSources() { return numModOutputs > 0; }

void OX_AudioObject::stateReady() {}

void OX_AudioObject::getModSourceName(int32_t output, OX_ModSourceName* record) {
    if (!record) return;
    // Objects with several outputs number them from 0, as receive passes the loop index: "Env"
    // with two outputs gives "Env 0" and "Env 1". A single output carries the bare display name.
    if (numModOutputs >= 2) {
        // A long display name is cut to the record's size (snprintf ends the
        // text there); a failed format leaves the name empty.
        if (std::snprintf(record->name, sizeof record->name, "%s %d", getDisplayName(), static_cast<int>(output)) < 0)
            record->name[0] = '\0';
    } else
        copyText(record->name, sizeof record->name, getDisplayName());
    record->flags = 0x000A0000;
    record->outputCount = 1;
}

int32_t OX_AudioObject::getSharedParameterCount() { return 0; }

const OX_String32* OX_AudioObject::getSharedParameterTable() { return nullptr; }

void OX_AudioObject::setInheritedId(int32_t id, bool toChildren, bool toSiblings) {
    inheritedId = id;
    // The descent always asks for siblings too, since a row of children is reached only through
    // its first member. toSiblings governs just the row of the object the call started on.
    if (toChildren)
        if (OX_AudioObject* child = getFirstChildObject()) child->setInheritedId(id, true, true);
    if (toSiblings)
        if (OX_AudioObject* following = getNextObject()) following->setInheritedId(id, toChildren, true);
}

int32_t OX_AudioObject::getInheritedId() { return inheritedId; }

bool OX_AudioObject::isCircuit() { return hasFlag(AudioCircuit); }

void OX_AudioObject::changeModulationCount(bool add) {
    modulationCount += add ? 1 : -1;
    // A changed count can alter the answer of any object above this one, so the remembered results
    // of subtreeModulated have to go stale.
    noteShapeEdit();
}

// Tells whether the object itself, or for a non-circuit anything in its subtree, is modulated. A
// circuit answers for its own count alone, which also stops the walk of objects above it from
// looking inside.
bool OX_AudioObject::isModulated() {
    if (modulationCount != 0) return true;
    // Without children the answer is no, circuit or not.
    if (!firstChild || isCircuit()) return false;
    return subtreeModulated();
}

// Out of line, so that the common answers above cost no frame of their own.
[[gnu::noinline]] bool OX_AudioObject::subtreeModulated() {
    // The walk over the subtree is remembered until the next edit of any
    // tree or modulation count; renders ask for every voice and module.
    // The stamp is read before the walk, so an edit during it leaves a memo
    // that no longer matches.
    const uint64_t stamp = shapeStamp();
    // Stamp and answer share one 64-bit word, so a reader sees both or neither and relaxed
    // ordering is enough. Two threads may walk at the same time; each then stores a result that
    // belongs to the stamp it read.
    std::atomic_ref<uint64_t> memo(modulatedMemo);
    const uint64_t known = memo.load(std::memory_order_relaxed);
    if ((known >> 1) == stamp) return (known & 1) != 0;
    bool modulated = false;
    for (OX_AudioObject* child = getFirstChildObject(); child && !modulated; child = child->getNextObject())
        modulated = child->isModulated();
    // The lowest bit holds the answer and the rest the stamp: stamp 5 with a modulated subtree is
    // stored as 11, and 11 >> 1 gives 5 again.
    memo.store(stamp << 1 | (modulated ? 1 : 0), std::memory_order_relaxed);
    return modulated;
}

bool OX_AudioObject::clampsModulation() { return true; }

OX_ModulationLink* OX_AudioObject::registerModulation(OX_ModulationLink* record, uintptr_t key) {
    // An object whose parameters live in its parent passes the record up, so the list is kept by
    // the nearest ancestor without that flag, or by the object itself if it has no parent.
    if (hasFlag(parametersInParent))
        if (OX_AudioObject* owner = getParentObject()) return owner->registerModulation(record, key);
    // The last record is replaced in any case. With an unchanged key the previous one is returned,
    // to which the new record can be linked; a new key starts a fresh list, so the record becomes
    // the first and null is returned.
    OX_ModulationLink* previous = lastModulation;
    lastModulation = record;
    if (key == modulationKey) return previous;
    modulationKey = key;
    firstModulation = record;
    return nullptr;
}

OX_ModulationLink* OX_AudioObject::getFirstModulation() { return firstModulation; }

OX_ModulationLink* OX_AudioObject::getLastModulation() { return lastModulation; }

void OX_AudioObject::printDataDiagnostics() {
    const char* dashes = "--------------------------------------------------------------------";
    std::printf("\n%s\nDataDiagnostics Object %s:\n%s\n\n", dashes, name, dashes);
}

// The pointer is only borrowed: it is read at each printTestValue, so it must stay valid until
// replaced.
void OX_AudioObject::setTestPointer(float* pointer) { testValue = pointer; }

void OX_AudioObject::printTestValue(const char* label) {
    if (!testValue) {
        std::printf("#TEST# NULL @ %s - (%s)\n", label ? label : "", name);
        return;
    }
    // A value of exactly zero prints nothing, which keeps silent signals out of the output.
    if (*testValue != 0.0f) std::printf("#TEST# %f @ %s - (%s)\n", static_cast<double>(*testValue), label ? label : "", name);
}

void OX_AudioObject::randomizeParameters(float amount) {
    if (!engine) return;
    for (int32_t i = 0; i < numParameters; ++i) {
        // Parameters are found by object id and local index, so ids must be claimed. One the
        // engine does not know gives a negative number and is left alone.
        const int32_t g = engine->findParameterByOwner(objectId, i);
        if (g < 0) continue;
        const ParamInfo* info = engine->getParamInfo(g, false);
        if (!info || (info->flags & kNoRandomizeFlags) != 0) continue;
        const int32_t kind = info->baseKind();
        if (kind == ParamInfo::kContinuous) {
            const float r = engine->randomInRange(info->minValue, info->maxValue);
            const float current = engine->getParameterValue(g, false);
            // Amount is a percentage of the way from the current value to the random one. From 0.2
            // towards 0.8, an amount of 50 gives 0.5; 0 changes nothing and 100 takes the random
            // value itself.
            const float value = current + (r - current) * (amount * 0.01f);
            if (info->minValue == info->maxValue)
                OX_STD::print("ParamInfo %s -> %f (%f)", info->longName, static_cast<double>(value),
                              static_cast<double>(info->maxValue));
            engine->setParameterValue(g, false, value);
        } else if (kind == ParamInfo::kInteger) {
            // Integers cannot move part of the way, so amount serves as a chance instead. With
            // amount 50, a draw of 30 picks a new value, 70 keeps the current one and 120 restores
            // the default. An amount above the draw wins even over the default.
            const float r = engine->randomInRange(0.0f, 150.0f);
            float value = r > 100.0f ? info->defaultValue : engine->getParameterValue(g, false);
            if (amount > r) {
                const float drawn = engine->randomInRange(info->minValue, info->maxValue);
                // Rounds to the nearest whole number away from zero: 2.6 becomes 3 and -2.6
                // becomes -3. The constant lies just under one half because adding 0.5 to the
                // float 0.49999997 would itself round up to 1.
                value = std::trunc(drawn + (drawn < 0.0f ? -0.49999997f : 0.49999997f));
            }
            if (value > info->maxValue)
                OX_STD::print("int ParamInfo %s -> %f (%f)", info->longName, static_cast<double>(value),
                              static_cast<double>(info->maxValue));
            engine->setParameterValue(g, false, value);
        } else {
            continue;
        }
        engine->callHost(OX_HostCode::kParameterChanged, g);
    }
}

// Appends the objects that take MIDI events to the chain in tree order, parents before children,
// and returns the new tail for the next part of the walk. With a null tail there is nothing to
// append to, so no object is linked.
OX_MidiEventChain* OX_AudioObject::linkMidiEventChain(OX_MidiEventChain* tail) {
    if (hasFlag(takesMidiEvents) && tail) {
        tail->setNextMidiMember(this);
        // Clears a link left from an earlier build of the chain, which would otherwise stay in
        // place behind the last member.
        setNextMidiMember(nullptr);
        tail = this;
    }
    if (OX_AudioObject* child = getFirstChildObject()) tail = child->linkMidiEventChain(tail);
    if (OX_AudioObject* following = getNextObject()) tail = following->linkMidiEventChain(tail);
    return tail;
}

// Builds the gate event chain by the same walk and with the same rules as linkMidiEventChain,
// through its own flag and links.
OX_GateEventChain* OX_AudioObject::linkGateEventChain(OX_GateEventChain* tail) {
    if (hasFlag(takesGateEvents) && tail) {
        tail->setNextGateMember(this);
        setNextGateMember(nullptr);
        tail = this;
    }
    if (OX_AudioObject* child = getFirstChildObject()) tail = child->linkGateEventChain(tail);
    if (OX_AudioObject* following = getNextObject()) tail = following->linkGateEventChain(tail);
    return tail;
}

// Gives each object its place in the static and instance memory and moves both cursors on.
// staticTreeSize and instanceTreeSize must have run since the last layout change, because their
// stored word counts decide the steps, and the memory must hold the totals they returned.
void OX_AudioObject::assignStateMemory(uint8_t** staticCursor, uint8_t** instanceCursor, OX_Globals* globals) {
    staticState = *staticCursor;
    instanceState = *instanceCursor;
    *staticCursor += staticWords * 4;
    *instanceCursor += instanceWords * 4;
    if (OX_AudioObject* child = getFirstChildObject()) {
        child->assignStateMemory(staticCursor, instanceCursor, globals);
        if (childVoices >= 2) {
            // By now the children are placed and have run initState, so the copies start out
            // initialised. The walk has advanced the cursor by one voice; the remaining ones
            // follow directly. A stride of 96 bytes and 4 voices adds 288, which makes up the 384
            // that staticTreeSize counted.
            const int32_t stride = staticTreeSize(child);
            child->replicateStaticState(childVoices, stride);
            *staticCursor += ((childVoices - 1) * stride) & ~3;
        }
    }
    if (OX_AudioObject* following = getNextObject()) following->assignStateMemory(staticCursor, instanceCursor, globals);
    // Runs after the subtree and the following siblings have their memory, so an override can rely
    // on theirs being placed and initialised.
    initState(globals);
}

void OX_AudioObject::initState(OX_Globals*) {}

// Works from the bottom up and from the last sibling to the first, so children are prepared before
// their parent.
void OX_AudioObject::prepareTree() {
    if (OX_AudioObject* child = getFirstChildObject()) child->prepareTree();
    if (OX_AudioObject* following = getNextObject()) following->prepareTree();
    prepare();
}

void OX_AudioObject::replicateStaticState(int32_t voices, int32_t stride) {
    voiceStride = stride;
    voiceCount = voices;
    if (staticState && voices >= 2 && staticWords > 0) {
        const int32_t step = stride & ~3;
        auto* record = static_cast<uint8_t*>(staticState);
        // Voice 0 is the source, and each object copies only its own block. With a stride of 96
        // and a block at offset 32, the copies for 4 voices go to 128, 224 and 320. Children and
        // siblings use the same stride because one voice spans the whole row.
        for (int32_t v = 1; v < voices; ++v)
            std::memcpy(record + static_cast<ptrdiff_t>(v) * step, record, static_cast<size_t>(staticWords) * 4);
    }
    if (OX_AudioObject* child = getFirstChildObject()) child->replicateStaticState(voices, stride);
    if (OX_AudioObject* following = getNextObject()) following->replicateStaticState(voices, stride);
    staticStateReplicated();
}

// With false, only the object's own parameters count, and children are left out as well as
// siblings.
int32_t OX_AudioObject::countParameters(bool withFollowing) {
    int32_t count = numParameters;
    if (withFollowing) {
        if (OX_AudioObject* child = getFirstChildObject()) count += child->countParameters(true);
        if (OX_AudioObject* following = getNextObject()) count += following->countParameters(true);
    }
    return count;
}

// Indices run through the object's own parameters, then its children's trees, then its following
// siblings. With 4 own parameters and 6 below, index 7 becomes 3 in the child row and index 12
// becomes 2 in the next sibling. An index past the end leaves the output untouched.
void OX_AudioObject::copyParameterInfo(int32_t index, ParamInfo* out) {
    if (!out || index < 0) return;
    if (index < numParameters) {
        if (const ParamInfo* info = getParameterInfo(index)) *out = *info;
        // Owner and local index are written even when the object returns no info; the other fields
        // then keep what the caller had in them.
        out->moduleId = objectId;
        out->localIndex = index;
        return;
    }
    index -= numParameters;
    if (OX_AudioObject* child = getFirstChildObject()) {
        const int32_t below = child->countParameters(true);
        if (index < below) {
            child->copyParameterInfo(index, out);
            return;
        }
        index -= below;
    }
    if (OX_AudioObject* following = getNextObject()) following->copyParameterInfo(index, out);
}

// Resolves an index in the same order as copyParameterInfo, which must stay in step with this
// method and findParameterPointer, or info and value would belong to different parameters.
const ParamInfo* OX_AudioObject::findParameterInfo(int32_t index) {
    if (index < 0) return nullptr;
    if (index < numParameters) {
        const ParamInfo* info = getParameterInfo(index);
        if (!info) {
            OX_STD::print("getParameterInfo ( %d ) is NULL in %s", index, name);
            OX_ASSERT(false, "Object does not return ParameterInfo for declared numer of parameters");
        }
        return info;
    }
    index -= numParameters;
    if (OX_AudioObject* child = getFirstChildObject()) {
        const int32_t below = child->countParameters(true);
        if (index < below) return child->findParameterInfo(index);
        index -= below;
    }
    if (OX_AudioObject* following = getNextObject()) return following->findParameterInfo(index);
    return nullptr;
}

void* OX_AudioObject::findParameterPointer(int32_t index) {
    if (index < 0) return nullptr;
    if (index < numParameters) return getParameterPointer(index);
    index -= numParameters;
    if (OX_AudioObject* child = getFirstChildObject()) {
        const int32_t below = child->countParameters(true);
        if (index < below) return child->findParameterPointer(index);
        index -= below;
    }
    if (OX_AudioObject* following = getNextObject()) return following->findParameterPointer(index);
    return nullptr;
}

void OX_AudioObject::setParameterOffset(int32_t offset) { parameterOffset = offset; }

void* OX_AudioObject::getStateRecordFor(int32_t instance) {
    if (!staticState) return nullptr;
    const int32_t count = instanceCount > 0 ? instanceCount : 1;
    // The block is divided evenly among the instances. With 24 words and 3 instances, instance 2
    // starts at word 16, which is byte 64. The product is formed in 64 bits so that it cannot
    // overflow; the instance number is not checked and must lie below the count.
    return static_cast<uint8_t*>(staticState) + 4 * ((static_cast<int64_t>(instance) * staticWords) / count);
}

void* OX_AudioObject::getInstanceState() { return instanceState; }

void OX_AudioObject::resetTree() {
    if (OX_AudioObject* child = getFirstChildObject())
        if (isEnabled(0)) child->resetTree();
    if (OX_AudioObject* following = getNextObject()) following->resetTree();
    stateReady();
}

void OX_AudioObject::randomizeTree(float amount) {
    if (OX_AudioObject* child = getFirstChildObject()) child->randomizeTree(amount);
    if (OX_AudioObject* following = getNextObject()) following->randomizeTree(amount);
    randomizeParameters(amount);
}

int32_t OX_AudioObject::getObjectId() { return objectId; }

bool OX_AudioObject::isActive() { return isEnabled(objectId); }

// Climbs the owners until one refuses or is marked always active. The argument is unused here, yet
// each owner is given the id of the object asking, so an override can answer differently for each
// child.
bool OX_AudioObject::isEnabled(int32_t) {
    if (hasFlag(alwaysActive)) return true;
    if (OX_AudioObject* owner = getParentObject())
        if (!owner->isEnabled(objectId)) return false;
    return isOutputInUse(engine ? engine->getGlobals() : nullptr);
}

void OX_AudioObject::setAlwaysActive(bool on) {
    if (on)
        messageMask |= alwaysActive;
    else
        messageMask &= ~static_cast<uint32_t>(alwaysActive);
}

bool OX_AudioObject::isOutputInUse(OX_Globals* globals) {
    // Only pure modulation sources can be idle for lack of a listener; other objects count as in
    // use.
    if (!hasFlag(modulationSourceOnly) || hasFlag(alwaysActive)) return true;
    // Without render globals there is no usage to read yet.
    if (!globals) return true;
    // The two usage words are joined to test all sources at once. One output that is used keeps
    // the whole object running.
    const uint64_t usage = static_cast<uint64_t>(modUsageBits[0]) | (static_cast<uint64_t>(modUsageBits[1]) << 32);
    const uint64_t used = static_cast<uint64_t>(globals->modUsageWord(0)) |
                          (static_cast<uint64_t>(globals->modUsageWord(1)) << 32);
    return (usage & used) != 0;
}

void OX_AudioObject::receiveInterComMessage(const char*, const char*) {}

bool OX_AudioObject::handleCommand(const char*, std::string*) { return false; }

int32_t OX_AudioObject::getNumChannels() { return numChannels; }

void OX_AudioObject::setChannelOffsets(int32_t input, int32_t output) {
    inputChannelOffset = input;
    outputChannelOffset = output;
}

int32_t OX_AudioObject::getFirstChannelOffset() { return inputChannelOffset; }

int32_t OX_AudioObject::getSecondChannelOffset() { return outputChannelOffset; }

int32_t OX_AudioObject::getLinkedModules(OX_AudioObject* const** out) {
    // The caller's pointer is cleared so that it never keeps a stale list next to a count of 0.
    if (out) *out = nullptr;
    return 0;
}

void OX_AudioObject::setSideChainBuffer(int32_t sideChain) {
    // An object that handles a side chain has to override this; the default only reports the call
    // and changes nothing.
    OX_STD::print("ALERT! OX_AudioObject::setSideChainBuffer called on side chain agnostic module %s SideChain: %d\n",
                  name, sideChain);
}

int32_t OX_AudioObject::getGridInputMode() { return 0; }

int32_t OX_AudioObject::getGridOutputMode() { return 0; }

OX_ModulationProcessor* OX_AudioObject::getModulationProcessor() { return nullptr; }

bool OX_AudioObject::gate(const char*, float*) { return false; }

bool OX_AudioObject::runsAsSingleInstance() { return false; }
