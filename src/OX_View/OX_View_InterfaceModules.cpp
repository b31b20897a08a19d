// The bridge's module table and module flags, module selection, pages, the
// meta parameters' assignments, parameter locks, value names and the
// modulation sources in use.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewStatusInfo.h"
#include "OX_View/OX_View_Interface.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/manager/OX_AudioMan.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/object/OX_Messages.h"

namespace {

// A target of this value is stored as -1, just like a negative one, and the automatic slot search
// in describeMetaAssignment accepts targets only from 1 up to one below it.
constexpr int32_t kNoTarget = 0xffff;
// Value-name blocks larger than this are refused: no parameter has that many
// whole values, and a broken range must not allocate without bound.
constexpr int64_t kMaxValueNames = 1 << 16;
// Messages to the GUI objects about modulation sources.
constexpr int32_t kMsgModulatorActivity = OX_ViewMessage::kModulatorActivity;
constexpr int32_t kMsgModulatorActivityDone = OX_ViewMessage::kModulatorActivityDone;
// Bits 0 to 22 of the first usage word stand for sources 1 to 23, and the same bits of the second
// word for sources 24 to 46.
constexpr int32_t kSourcesPerUsageWord = 23;

// Truncation towards zero that cannot overflow.
int32_t truncated(float v) {
    // NaN and both infinities become 0, so the two limits below see finite values only.
    if (!std::isfinite(v)) return 0;
    // This is the largest float below 2^31. From here on the result jumps to the integer limit, so
    // the cast at the end gets only values that fit.
    if (v >= 2147483520.0f) return INT32_MAX;
    if (v <= -2147483520.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Cuts at the first slash, so "LFO 1/Rate" gives "LFO 1", and a name without a slash comes back
// whole. The name must not be null, because strchr reads it at once.
std::string beforeSlash(const char* name) {
    const char* slash = std::strchr(name, '/');
    return slash ? std::string(name, static_cast<size_t>(slash - name)) : std::string(name);
}

}  // namespace

// ---------------------------------------------------------------------------
// Module table and flags

const OX_ModuleTableEntry* OX_View_Interface::findModuleByName(const char* name) {
    if (!name) return nullptr;
    const std::string wanted = beforeSlash(name);
    // The length is measured within the array, so an entry that fills it without a terminator
    // still compares correctly. The lengths must agree as well, because strncmp alone would accept
    // a longer name that merely starts with the array's contents.
    for (const OX_ModuleTableEntry& entry : moduleTable)
        if (strnlen(entry.longName, sizeof entry.longName) == wanted.size() &&
            std::strncmp(entry.longName, wanted.c_str(), sizeof entry.longName) == 0)
            return &entry;
    return nullptr;
}

// Counts the parameters whose kind is listed, one slot per module, and returns the total. A
// parameter with a module id out of range is in the total but in no slot, so the total can exceed
// the sum of the slots. A kind listed twice counts its parameters twice.
int32_t OX_View_Interface::collectModuleParameterCounts(std::vector<int32_t>& counts,
                                                        const std::vector<int32_t>& kinds) {
    const int32_t modules = getNumModules();
    counts.assign(static_cast<size_t>(modules > 0 ? modules : 0), 0);
    int32_t total = 0;
    const int32_t n = getNumParameters();
    for (int32_t i = 0; i < n; ++i) {
        const ParamInfo* info = getParamInfo(i, false);
        if (!info || (info->flags & ParamInfo::kFlagPresetOnly)) continue;
        for (int32_t kind : kinds) {
            if (kind != info->kind) continue;
            if (info->moduleId >= 0 && info->moduleId < modules) ++counts[static_cast<size_t>(info->moduleId)];
            ++total;
        }
    }
    return total;
}

const OX_ModuleTableEntry* OX_View_Interface::setModuleFlag(const char* name, bool active) {
    // The lookup hands out a const entry, but the flag is written into that very entry, so later
    // lookups that return it see the change. The other bits of inheritedId are kept.
    auto* entry = const_cast<OX_ModuleTableEntry*>(findModuleInfo(name));
    if (!entry) return nullptr;
    uint32_t word = static_cast<uint32_t>(entry->inheritedId);
    word = active ? (word | kModuleActiveFlag) : (word & ~kModuleActiveFlag);
    entry->inheritedId = static_cast<int32_t>(word);
    return entry;
}

// Works like setModuleFlag but finds the module by its long name up to the first slash.
// updateModulatorActivity passes modulator names through here.
const OX_ModuleTableEntry* OX_View_Interface::setModuleFlagNormalised(const char* name, bool active) {
    auto* entry = const_cast<OX_ModuleTableEntry*>(findModuleByName(name));
    if (!entry) return nullptr;
    uint32_t word = static_cast<uint32_t>(entry->inheritedId);
    word = active ? (word | kModuleActiveFlag) : (word & ~kModuleActiveFlag);
    entry->inheritedId = static_cast<int32_t>(word);
    return entry;
}

// An unknown module reads as inactive.
bool OX_View_Interface::getModuleFlag(const char* name) {
    const OX_ModuleTableEntry* entry = findModuleInfo(name);
    return entry && (static_cast<uint32_t>(entry->inheritedId) & kModuleActiveFlag) != 0;
}

void OX_View_Interface::setSelectedModule(const char* name, int64_t value) {
    if (!name) {
        selectedModuleName.clear();
        selectedModuleId = -1;
        selectedModuleValue = 0;
        return;
    }
    // Stored before the lookup, so an unknown name clears the selected name and id but still
    // leaves the new value behind.
    selectedModuleValue = value;
    const OX_ModuleTableEntry* entry = findModuleByName(name);
    if (!entry) {
        selectedModuleName.clear();
        selectedModuleId = -1;
        return;
    }
    selectedModuleName = beforeSlash(name);
    OX_STD::print("module selected: %s as %s", name, selectedModuleName.c_str());
    selectedModuleId = entry->objectId;
}

// ---------------------------------------------------------------------------
// Pages

void OX_View_Interface::selectPage(int32_t page) {
    if (pageParam < 0) return;  // a product without pages
    const float value = static_cast<float>(page);
    view_setParameter(pageParam, &value);
}

// ---------------------------------------------------------------------------
// Meta parameters

int32_t OX_View_Interface::resetMetaIterator() {
    // The iterator steps down before it looks, so position 0 makes the next search begin at the
    // last parameter.
    metaIteratorPosition = 0;
    return numMetaParameters;
}

int32_t OX_View_Interface::getNumMetaTargets() { return numMetaTargets; }

// Walks the parameters backwards from the stored position and returns the long name of the next
// one of kind kXYAxis. With five parameters and position 0 it looks at 4, 3, 2, 1 and then 0. The
// end of a round is not signalled: the walk wraps and starts over, so callers must count the names
// themselves. "NoMeta" means that there is none.
const char* OX_View_Interface::nextMetaParameterName() {
    const int32_t n = getNumParameters();
    if (n <= 0) return "NoMeta";
    int32_t position = metaIteratorPosition;
    if (position < 0 || position >= n) position = 0;
    for (int32_t step = 0; step < n; ++step) {
        position = position == 0 ? n - 1 : position - 1;
        const ParamInfo* info = getParamInfo(position, false);
        if (info && info->kind == ParamInfo::kXYAxis) {
            metaIteratorPosition = position;
            return info->longName;
        }
    }
    // After n steps the position is back where the search began, so a fruitless search does not
    // move the iterator.
    metaIteratorPosition = position;
    return "NoMeta";
}

// The numbers in the name count from one, so meta 0 and slot 2 read "MT13". The result is -1 both
// for a slot that holds -1 and for a slot parameter that does not exist.
int32_t OX_View_Interface::getMetaTarget(int32_t meta, int32_t slot) {
    char name[32];
    std::snprintf(name, sizeof name, "MT%d%d", meta + 1, slot + 1);
    const ParamInfo* info = findParameter("PCore", name);
    return info ? truncated(getParameterValue(info->ParamID, false)) : -1;
}

// Puts a target into one slot of a meta parameter, shows the change in the status line and sets
// the slot's two limits. With slot -1 the method picks the slot itself: one that already holds the
// target is released, otherwise the lowest empty one is taken. An explicit slot is overwritten
// without that search.
void OX_View_Interface::describeMetaAssignment(int32_t meta, int32_t target, int32_t slot) {
    int32_t chosen = slot;
    if (slot == -1) {
        chosen = -1;
        if (target >= 1 && target <= kNoTarget - 1) {
            // Runs from the last slot down and stops at the first match, so one call releases one
            // slot. As chosen is then set, the search for an empty slot below is skipped.
            for (int32_t s = numMetaTargets - 1; s >= 0 && chosen < 0; --s)
                if (getMetaTarget(meta, s) == target) {
                    chosen = s;
                    target = -1;  // assigning a target twice removes it
                }
            for (int32_t s = 0; s < numMetaTargets && chosen < 0; ++s)
                if (getMetaTarget(meta, s) == -1) chosen = s;
        }
    }
    char name[32];
    std::snprintf(name, sizeof name, "MT%d%d", meta + 1, chosen + 1);
    const ParamInfo* mt = findParameter("PCore", name);
    // Nothing has been changed up to this point, so a missing slot parameter ends the call without
    // effect.
    if (!mt) return;
    std::snprintf(name, sizeof name, "ML%d%d", meta + 1, chosen + 1);
    const ParamInfo* ml = findParameter("PCore", name);
    std::snprintf(name, sizeof name, "MR%d%d", meta + 1, chosen + 1);
    const ParamInfo* mr = findParameter("PCore", name);

    // Released slots hold -1, the value the empty-slot search looks for. The sign of this number
    // also tells an assignment from a release in the rest of the method.
    const float assigned = (target == kNoTarget || target < 0) ? -1.0f : static_cast<float>(target);
    view_setParameter(mt->ParamID, &assigned);

    const ParamInfo* targetInfo = assigned >= 0.0f ? getParamInfo(target, false) : nullptr;
    if (viewMan) {
        if (OX_ViewStatusInfo* status = viewMan->getStatusInfo(0)) {
            status->owner = getModuleInfo(mt->moduleId);
            status->setLabel(mt->longName);
            char text[160];
            if (assigned >= 0.0f)
                std::snprintf(text, sizeof text, "%s -> %s", mt->longName, targetInfo ? targetInfo->longName : "");
            else
                std::snprintf(text, sizeof text, "%s unassigned", mt->longName);
            status->setValueTextString(text);
            viewMan->setStatusInfoState(0, 1);
        }
    }

    // These stand in when a slot is released or the target has no record: the limits then become
    // 100 and -100 in a range of -200 to 200.
    float low = -100.0f, high = 100.0f, current = 0.0f;
    if (targetInfo) {
        low = targetInfo->minValue;
        high = targetInfo->maxValue;
        current = getParameterValue(target, false);
    }
    // A target that runs from 0 to 10 and stands at 3 has a span of 10: ml gets 7 and mr gets -3,
    // both in a range of -10 to 10.
    const float span = high - low;
    // The limits span the target's whole range from its present value; the
    // range goes into the records this bridge is given.
    for (const auto& [limit, value] : {std::pair{ml, high - current}, std::pair{mr, low - current}}) {
        if (!limit) continue;
        // The range is requested before the value is sent, because the value is worked out for the
        // new limits.
        changeParameterRange(limit->ParamID, -span, span, 0.0f);
        const float v = value;
        view_setParameter(limit->ParamID, &v);
    }
}

void OX_View_Interface::changeParameterRange(int32_t index, float minimum, float maximum, float defaultValue) {
    OX_AudioMan* engine = getAudioMan();
    if (engine) engine->requestParameterRange(index, minimum, maximum, defaultValue);
    // If this is the same pointer the engine gives out, the bridge has no copy of its own and must
    // leave the record to the engine's request above.
    const ParamInfo* record = getParamInfo(index, false);
    // The engine's own records change only between its blocks (above); a
    // copy this bridge keeps, or a table without an engine, changes now.
    if (!record || (engine && record == engine->getParamInfo(index, false))) return;
    auto* own = const_cast<ParamInfo*>(record);
    own->minValue = minimum;
    own->maxValue = maximum;
    own->defaultValue = defaultValue;
}

// Changes the lock bit in the record and reports it to "PCore,GC1" with the ParamID as decimal
// text. A call that would not change the state sends nothing.
void OX_View_Interface::setParameterLocked(ParamInfo* info, bool lock) {
    if (!info) return;
    const bool locked = (info->flags & ParamInfo::kFlagLocked) != 0;
    if (locked == lock) return;
    if (lock)
        info->flags |= ParamInfo::kFlagLocked;
    else
        info->flags &= ~static_cast<uint32_t>(ParamInfo::kFlagLocked);
    char index[16];
    std::snprintf(index, sizeof index, "%d", info->ParamID);
    sendInterComMessage("PCore,GC1", lock ? "lock Parameter" : "unlock Parameter", index);
}

// ---------------------------------------------------------------------------
// Value names and modulation sources

std::vector<std::array<char, 32>> OX_View_Interface::createValueNames(const ParamInfo* info) {
    std::vector<std::array<char, 32>> names;
    if (!info) return names;
    // The maximum is truncated before the minimum is taken off, so a range of 0 to 4.7 gives 4 - 0
    // + 1 = 5 names. Doubles keep the sum from overflowing at the integer limits.
    const double count = std::floor(static_cast<double>(truncated(info->maxValue)) - info->minValue + 1.0);
    // The negated comparison also refuses a NaN count, which a NaN minimum produces. A count of 0
    // passes and gives an empty list.
    if (!(count >= 0.0)) {
        OX_STD::print("OX_View_Interface::createValueNames: no values in %s (%f..%f)", info->longName,
                      static_cast<double>(info->minValue), static_cast<double>(info->maxValue));
        return names;
    }
    if (count > static_cast<double>(kMaxValueNames)) {
        OX_STD::print("OX_View_Interface::createValueNames: %s has too many values (%f)", info->longName, count);
        return names;
    }
    names.resize(static_cast<size_t>(count));
    for (size_t i = 0; i < names.size(); ++i) {
        // Names start at the minimum, so with a minimum of 2 the text for 2 stands at index 0.
        const float value = info->minValue + static_cast<float>(i);
        const OX_ValueString text = valueToText(info->ParamID, OX_ParamValue::fromFloat(value), 0);
        names[i].fill(0);
        OX_STD::Strcpy32(names[i].data(), text.value);
    }
    return names;
}

// Sources are numbered from 0 to the maximum, while the names start at the minimum, so a name's
// index equals its source number only when the minimum is 0. A second call logs a warning and
// replaces the list.
void OX_View_Interface::createModulatorList(const ParamInfo* info) {
    if (!info) return;
    numModSources = truncated(info->maxValue) + 1;
    if (!modulatorNames.empty())
        OX_STD::print("Warning: OX_View_Interface::createModulatorList probably called multiple times ( "
                      "ModSourceString != nullptr )");
    modulatorNames = createValueNames(info);
}

// The reference is to the bridge's own list, so a later createModulatorList changes what the
// caller sees and invalidates pointers into it.
const std::vector<std::array<char, 32>>& OX_View_Interface::getModulatorNames() { return modulatorNames; }

// An index from 0 to numModSources - 1 wins and the name is not looked at; otherwise the name is
// searched. Callers should test for a result below 0 rather than for -1, because a negative index
// passes through unchanged when the name does not help.
int32_t OX_View_Interface::findModSourceIndex(const char* name, const int32_t* index) {
    const int32_t given = index ? *index : -1;
    int32_t result = given < numModSources ? given : -1;
    if (name && result < 0 && numModSources > 0) {
        for (size_t i = 0; i < modulatorNames.size(); ++i)
            if (std::strncmp(modulatorNames[i].data(), name, kNameBytes) == 0) return static_cast<int32_t>(i);
    }
    return result;
}

bool OX_View_Interface::isModulationParameter(const ParamInfo* info) {
    if (!info) return false;
    if (info->kind == ParamInfo::kInteger && (info->flags & ParamInfo::kFlagModSource)) return true;
    if (info->flags & ParamInfo::kFlagModulation) return true;
    // The two usage words count as modulation parameters whatever their flags, since
    // updateModulatorActivity reads its bits from them.
    return info->ParamID == modUsageParam1 || info->ParamID == modUsageParam2;
}

// Compares the two usage words with those of the previous call and reports each named source whose
// bit changed, or all named sources on request: the module's flag is set and the root control gets
// a message. The closing message is sent even if nothing changed. Nothing happens before
// createModulatorList has filled the names.
void OX_View_Interface::updateModulatorActivity(bool all) {
    if (numModules == 0 || moduleTable.empty() || modulatorNames.empty()) return;
    auto usage = [this](int32_t parameter) -> uint32_t {
        // All ones is the fallback for an unset parameter and for a failed read, so sources then
        // count as in use.
        uint32_t bits = 0xffffffffu;
        if (parameter > 0 && !readParameterBits(parameter, &bits)) bits = 0xffffffffu;
        return bits;
    };
    const uint32_t used1 = usage(modUsageParam1);
    const uint32_t used2 = usage(modUsageParam2);
    OX_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
    const int32_t names = static_cast<int32_t>(modulatorNames.size());
    auto report = [&](int32_t source, uint32_t used, uint32_t last, int32_t bit) {
        const bool on = ((used >> bit) & 1u) != 0;
        if (!all && on == (((last >> bit) & 1u) != 0)) return;
        // The list can be shorter than numModSources, for example when the minimum is above 0, and
        // such a source has no name to report.
        if (source >= names) return;
        char* name = modulatorNames[static_cast<size_t>(source)].data();
        setModuleFlagNormalised(name, on);
        if (root) root->send(OX_ViewMan::kGuiMask, kMsgModulatorActivity, on ? 1 : 0, name);
    };
    // Source 0 has no bit. With 30 sources, numbered 0 to 29, the first word covers 1 to 23 and
    // the second covers 24 to 29.
    const int32_t firstGroup = std::min(numModSources - 1, kSourcesPerUsageWord);
    for (int32_t s = 1; s <= firstGroup; ++s) report(s, used1, lastModUsage1, s - 1);
    if (numModSources >= 25) {
        const int32_t secondGroup = std::min(numModSources - 24, kSourcesPerUsageWord);
        for (int32_t s = 24; s < 24 + secondGroup; ++s) report(s, used2, lastModUsage2, s - 24);
    }
    // Kept only after both loops, because report still compares against the old words.
    lastModUsage1 = used1;
    lastModUsage2 = used2;
    if (root) root->send(OX_ViewMan::kGuiMask, kMsgModulatorActivityDone, 0, nullptr);
}
