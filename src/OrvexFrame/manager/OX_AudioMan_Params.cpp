// Parameter access through the parameter core: counts, descriptions, values
// and the module lookups the modules and the parameter core rely on.
#include <cmath>
#include <cstring>

#include "OrvexFrame/engine/OX_ThreadCheck.h"
#include "OrvexFrame/manager/OX_AudioMan.h"
#include "OrvexFrame/engine/OX_MainLoopCircuit.h"
#include "OrvexFrame/engine/OX_ParameterInterface.h"

// Checks indices and names before they reach the parameter core, and translates between the two
// numberings of a parameter: the internal index, which is the position in the core's ParamInfo
// table, and the published index, which the public ID map turns into an internal one. Without a
// core the count is 0, so a range check against it fails for every index; that is why code after
// such a check uses parameterCore without a null test. Values are read from parameterCore but
// written to activeParameterCore, between wakeFromRest and noteRestChange. Module lookups search
// moduleTable by name, while the objects come from objectTable at the same index.
int32_t OX_AudioMan::getNumParameters(bool published) {
    return parameterCore ? parameterCore->getParameterCount(published) : 0;
}

ParamInfo* OX_AudioMan::getParamInfo(int32_t index, bool published) {
    if (index < 0 || index >= getNumParameters(published)) {
        OX_STD::print("ALERT! Something is requesting unknown ParamInfo %d (773)", index);
        OX_STD::printBacktrace();
        return nullptr;
    }
    if (published) {
        const int32_t* map = parameterCore->getPublicIdMap();
        if (!map) return nullptr;
        // With map[2] equal to 17, published index 2 yields table entry 17. The mapped value is
        // checked again, because the range check above covered only the published numbering.
        index = map[index];
        if (index < 0 || index >= getNumParameters(false)) return nullptr;
    }
    ParamInfo* table = parameterCore->getParamInfoTable();
    return table ? &table[index] : nullptr;
}

float OX_AudioMan::getParameterValue(int32_t index, bool published) {
    if (index < 0 || index >= getNumParameters(published)) {
        OX_STD::print("ALERT! OX_AudioMan::getParameterValue - Something is requesting unknown ParamInfo %d", index);
        return 0.0f;
    }
    // The core receives the index together with its numbering, so no translation happens here. The
    // 0.0f returned above for an unknown index cannot be told from a real value of 0.
    return parameterCore->getParameterValue(index, published);
}

// Translates the index, refuses meters, brings the value into range and rounds it before comparing
// it with the current one. An unchanged value ends the call there, so a resting engine is not
// woken for it.
void OX_AudioMan::setParameterValue(int32_t index, bool published, float value) {
    if (index < 0 || index >= getNumParameters(published)) {
        OX_STD::print("ALERT! OX_AudioMan::setParameterValue - Something is requesting unknown ParamInfo %d", index);
        return;
    }
    int32_t internal = index;
    if (published) {
        const int32_t* map = parameterCore->getPublicIdMap();
        internal = map ? map[index] : -1;
    }
    ParamInfo* info = internal >= 0 && internal < getNumParameters(false) ? &parameterCore->getParamInfoTable()[internal]
                                                                          : nullptr;
    if (!info) return;
    const int32_t kind = info->baseKind();
    if (kind == ParamInfo::kMeter) return;
    if (kind == ParamInfo::kInteger || kind == ParamInfo::kContinuous || kind == ParamInfo::kXYAxis) {
        // NaN has to be refused before the range limit, since its comparisons are all false and it
        // has no place in a range. Other kinds skip both the test and the limit.
        if (std::isnan(value)) {
            OX_STD::print("ALERT! NAN passed to setParameterValue for id: %d", index);
            return;
        }
        value = info->limitedToRange(value);
    }
    if (info->storesInteger()) {
        // Rounding comes before the comparison below, so a value that rounds to the current
        // integer counts as unchanged. The refresh countdown is set to 0 even in that case.
        value = ParamInfo::roundedToInteger(value);
        setRefreshCountdown(0);
    }
    // Recorded before the comparison, so setting a parameter to the value it already has still
    // makes it the last one set. A parameter reference records 0 instead of its index.
    lastSetParameter = kind == ParamInfo::kParamReference ? 0 : internal;
    const float current = getParameterValue(internal, false);
    if (current == value && !std::isnan(value)) return;
    wakeFromRest();
    if (activeParameterCore)
        activeParameterCore->setParameterValue(internal, false, value, globals ? globals->sampleRate : 0.0f);
    noteRestChange();
}

// Returns the internal index of the entry with this module and local index, or -1. It logs
// nothing, so a caller can use it to probe.
int32_t OX_AudioMan::findParameterByOwner(int32_t moduleIndex, int32_t localIndex) {
    const int32_t count = getNumParameters(false);
    const ParamInfo* table = count > 0 ? parameterCore->getParamInfoTable() : nullptr;
    for (int32_t i = 0; table && i < count; ++i)
        if (table[i].moduleId == moduleIndex && table[i].localIndex == localIndex) return i;
    return -1;
}

// Short names are matched within one module, since different modules may use the same one. A
// negative module index or a null name returns quietly; a failed search is logged.
ParamInfo* OX_AudioMan::findParameter(int32_t moduleIndex, const char* shortName) {
    if (moduleIndex < 0 || !shortName) return nullptr;
    const int32_t count = getNumParameters(false);
    ParamInfo* table = count > 0 ? parameterCore->getParamInfoTable() : nullptr;
    for (int32_t i = 0; table && i < count; ++i)
        if (table[i].moduleId == moduleIndex && table[i].matchesShortName(shortName)) return &table[i];
    OX_STD::print("ALERT! OX_AudioMan::findParameter can't find Module ID %d:%s", moduleIndex, shortName);
    return nullptr;
}

ParamInfo* OX_AudioMan::findParameter(const char* moduleShortId, const char* shortName) {
    const int32_t moduleIndex = findModuleIndex(moduleShortId);
    // An unknown or null module ID ends here without a log line, so moduleShortId is not null in
    // the message below.
    if (moduleIndex < 0 || !shortName) return nullptr;
    const int32_t count = getNumParameters(false);
    ParamInfo* table = count > 0 ? parameterCore->getParamInfoTable() : nullptr;
    for (int32_t i = 0; table && i < count; ++i)
        if (table[i].moduleId == moduleIndex && table[i].matchesShortName(shortName)) return &table[i];
    OX_STD::print("ALERT! OX_AudioMan::findParameter can't find %s:%s", moduleShortId, shortName);
    return nullptr;
}

int32_t OX_AudioMan::findModuleIndex(const char* shortId) {
    if (!shortId || !moduleTable) return -1;
    // The comparison is bounded by the field size, so an ID that fills its field without a closing
    // zero is handled. For an entry with an alias list it stops at the first zero byte and thus
    // sees the first name alone; findModuleInfo searches the whole list.
    for (int32_t i = 0; i < numModules; ++i)
        if (std::strncmp(moduleTable[i].shortId, shortId, sizeof moduleTable[i].shortId) == 0) return i;
    return -1;
}

const OX_ModuleTableEntry* OX_AudioMan::getModuleTableEntry(int32_t index) {
    if (!moduleTable || index < 0 || index >= numModules) return nullptr;
    return &moduleTable[index];
}

const OX_ModuleTableEntry* OX_AudioMan::findModuleInfo(const char* name) {
    if (!name || !moduleTable) return nullptr;
    for (int32_t i = 0; i < numModules; ++i) {
        const OX_ModuleTableEntry& entry = moduleTable[i];
        if (!entry.aliasNames) {
            if (std::strncmp(entry.shortId, name, sizeof entry.shortId) == 0) return &entry;
            continue;
        }
        // An alias list: names ended by zero bytes, the list by an empty name,
        // all inside the 32-byte field.
        size_t at = 0;
        while (at < sizeof entry.shortId && entry.shortId[at]) {
            const size_t room = sizeof entry.shortId - at;
            const size_t length = strnlen(entry.shortId + at, room);
            // A length below room proves that a zero byte ends the name inside the field, which
            // strcmp needs. With "Osc", "Lfo" and an empty name in the field, the search tests
            // offsets 0 and 4 and stops at 8.
            if (length < room && std::strcmp(entry.shortId + at, name) == 0) return &entry;
            at += length + 1;
        }
    }
    return nullptr;
}

OX_AudioObject* OX_AudioMan::getModuleObject(int32_t index) {
    // The bound is the object count in globals, not numModules, so a valid module table index can
    // still give null here.
    if (!globals || !objectTable || index < 0 || index >= globals->numObjects) return nullptr;
    return objectTable[index];
}

const void* OX_AudioMan::getParameterValueComplex(int32_t index) {
    if (index < 0 || index >= getNumParameters(false)) {
        OX_STD::print("ALERT! OX_AudioMan::getParameterValueComplex - Something is requesting unknown ParamInfo %d",
                      index);
        return nullptr;
    }
    const ParamInfo& info = parameterCore->getParamInfoTable()[index];
    if (info.baseKind() != ParamInfo::kComplex) return nullptr;
    OX_AudioObject* module = getModuleObject(info.moduleId);
    if (!module) return nullptr;
    // The module's direct address is preferred, and getParameterData is asked when there is none.
    // Either way the caller gets a pointer and no copy, and the block's size must be taken from
    // maxValue.
    if (void* address = module->getParameterPointer(info.localIndex)) return address;
    return module->getParameterData(info.localIndex);
}

// Copies a data block for callers outside the render thread. With a maxValue of 256, a size of 256
// is accepted and 257 is refused before anything is read; a smaller size copies the start of the
// block.
bool OX_AudioMan::readParameterData(int32_t index, void* out, int32_t size) {
    OX_ASSERT_NOT_RENDER_THREAD(this);
    if (!out || size <= 0 || !parameterCore || index < 0 || index >= getNumParameters(false)) return false;
    const ParamInfo& info = parameterCore->getParamInfoTable()[index];
    // A data block's maximum is its size in bytes; nothing is read beyond it.
    if (info.baseKind() != ParamInfo::kComplex || info.maxValue < static_cast<float>(size)) return false;
    OX_AudioObject* module = getModuleObject(info.moduleId);
    if (!module) return false;
    // A module that publishes its data fills out itself; the plain copy from its memory is the
    // fallback.
    if (module->readPublishedData(info.localIndex, out, size)) return true;
    const void* data = getParameterValueComplex(index);
    if (!data) return false;
    std::memcpy(out, data, static_cast<size_t>(size));
    return true;
}

int32_t OX_AudioMan::getParameterValueNames(int32_t index, const OX_String32** outList, bool published) {
    // Cleared first, so every early return leaves the caller with a null list and a count of 0.
    if (outList) *outList = nullptr;
    if (!parameterCore || index < 0 || index >= getNumParameters(published)) return 0;
    if (published) {
        const int32_t* map = parameterCore->getPublicIdMap();
        index = map ? map[index] : -1;
        if (index < 0) return 0;
    }
    return parameterCore->getValueNames(index, outList);
}

// Goes from the internal to the published numbering through the entry's automationIndex;
// getInternalParameterIndex goes the other way through the public ID map. Both return -1 for an
// index out of range.
int32_t OX_AudioMan::getGlobalParameterIndex(int32_t internalIndex) {
    if (!parameterCore || internalIndex < 0 || internalIndex >= getNumParameters(false)) return -1;
    return parameterCore->getParamInfoTable()[internalIndex].automationIndex;
}

int32_t OX_AudioMan::getInternalParameterIndex(int32_t publishedIndex) {
    if (!parameterCore || publishedIndex < 0 || publishedIndex >= getNumParameters(true)) return -1;
    const int32_t* map = parameterCore->getPublicIdMap();
    return map ? map[publishedIndex] : -1;
}

void OX_AudioMan::setParameterNormalized(int32_t index, bool published, float x) {
    const ParamInfo* info = getParamInfo(index, published);
    if (!info) return;
    // A linear mapping: with a range of -12 to 12, x = 0.75 gives 24 * 0.75 - 12 = 6. An x outside
    // 0 to 1 is not limited here but by setParameterValue, for the kinds it limits.
    const float value =
        info->minValue == info->maxValue ? info->minValue : (info->maxValue - info->minValue) * x + info->minValue;
    setParameterValue(index, published, value);
}

const char* OX_AudioMan::getValueName(int32_t index, bool published) {
    if (!parameterCore) return "n/a";
    const ParamInfo* info = index >= 0 && index < getNumParameters(published) ? getParamInfo(index, published) : nullptr;
    if (!info) return "n/a";
    const OX_String32* names = nullptr;
    const int32_t count = getParameterValueNames(index, &names, published);
    const float value = getParameterValue(index, published);
    const float offset = value - info->minValue;
    // The list starts at minValue: with a minimum of 1, the value 3 has offset 2 and names the
    // third entry. The test comes before the cast because converting NaN or a huge float to an
    // integer is undefined; NaN fails it and gives "n/a". An offset between -1 and 0 is truncated
    // to entry 0.
    if (!names || !(offset > -1.0f && offset < static_cast<float>(count))) return "n/a";
    const int32_t entry = static_cast<int32_t>(offset);
    return entry >= 0 && entry < count ? names[entry] : "n/a";
}

// Takes an internal index. Data blocks are not compared with their current content, so each
// accepted call wakes the engine and sets the refresh countdown to 0.
void OX_AudioMan::setParameterValueComplex(int32_t index, const void* data, int32_t size) {
    OX_ASSERT_NOT_RENDER_THREAD(this);
    if (index < 0 || index >= getNumParameters(false)) {
        OX_STD::print("ALERT! OX_AudioMan::setParameterValueComplex - Something is requesting unknown ParamInfo %d",
                      index);
        return;
    }
    wakeFromRest();
    if (activeParameterCore) activeParameterCore->setParameterValueComplex(index, data, size);
    setRefreshCountdown(0);
    noteRestChange();
}

ParamInfo* OX_AudioMan::findParameterByShortName(const char* shortName) {
    if (!shortName) return nullptr;
    const int32_t count = getNumParameters(false);
    ParamInfo* table = count > 0 ? parameterCore->getParamInfoTable() : nullptr;
    // Searches across all modules, so if several share a short name, the first in table order is
    // returned.
    for (int32_t i = 0; table && i < count; ++i)
        if (table[i].matchesShortName(shortName)) return &table[i];
    return nullptr;
}

int32_t OX_AudioMan::findParameterIndex(const char* moduleShortId, const char* shortName) {
    const ParamInfo* info = findParameter(moduleShortId, shortName);
    if (!info) {
        OX_STD::print("ALERT: can't find param %s %s", moduleShortId ? moduleShortId : "", shortName ? shortName : "");
        return -1;
    }
    // findParameter returns a pointer into this same table, so the difference is the internal
    // index.
    return static_cast<int32_t>(info - parameterCore->getParamInfoTable());
}

const char* OX_AudioMan::getModuleName(int32_t index) {
    OX_AudioObject* module = getModuleObject(index);
    return module ? module->getName() : nullptr;
}

OX_AudioObject* OX_AudioMan::findObjectByName(const char* name) {
    if (!name) return nullptr;
    // Without a module table the circuit is searched instead. With one, the long name or the short
    // ID may match, and the table position is used as the object index, so both tables must keep
    // the same order.
    if (!moduleTable) return rootCircuit ? rootCircuit->findObjectByName(name) : nullptr;
    for (int32_t i = 0; i < numModules; ++i) {
        const OX_ModuleTableEntry& entry = moduleTable[i];
        if (std::strncmp(entry.longName, name, sizeof entry.longName) == 0 ||
            std::strncmp(entry.shortId, name, sizeof entry.shortId) == 0)
            return getModuleObject(i);
    }
    return nullptr;
}

const OX_ModuleTableEntry* OX_AudioMan::findModuleByShortName(const char* shortId) {
    if (!shortId || !moduleTable) return nullptr;
    for (int32_t i = 0; i < numModules; ++i)
        if (std::strncmp(moduleTable[i].shortId, shortId, sizeof moduleTable[i].shortId) == 0) return &moduleTable[i];
    return nullptr;
}

// Compares the longName field of the table, not the name a module object returns from
// getDisplayName.
const OX_ModuleTableEntry* OX_AudioMan::findModuleByDisplayName(const char* name) {
    if (!name || !moduleTable) return nullptr;
    for (int32_t i = 0; i < numModules; ++i)
        if (std::strncmp(moduleTable[i].longName, name, sizeof moduleTable[i].longName) == 0) return &moduleTable[i];
    return nullptr;
}
