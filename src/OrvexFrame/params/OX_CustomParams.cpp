/*
 * Maps the indexes that hosts see to the engine's own parameters and back. init sizes the table
 * and leaves it open, crossReferenceText reads table lines through scanLine and passes the
 * accepted ones to assign, and fillGaps closes what remains in ascending order. init must come
 * before crossReferenceText, which skips slots already filled and clears none of them. composeText
 * works apart from this state: it writes a table text that keeps usable old lines and appends new
 * parameters.
 */
#include "OrvexFrame/params/OX_CustomParams.h"

#include <cstring>
#include <map>
#include <set>

#include "OrvexFrame/engine/OX_EngineServices.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_LineReader.h"
#include "OrvexFrame/std/OX_Memory.h"
#include "OrvexFrame/std/OX_Scan.h"

namespace {

// capacity must be at least 1, since capacity - 1 would otherwise wrap round. A longer source is
// cut, and the result always ends with a zero byte.
void copyCut(char* to, size_t capacity, const char* from) {
    const size_t n = strnlen(from, capacity - 1);
    std::memcpy(to, from, n);
    to[n] = 0;
}

// "<module short id>:<parameter short name>" of a parameter.
void formatReference(OX_EngineServices* engine, const ParamInfo& info, char* out, size_t size) {
    const OX_ModuleTableEntry* module = engine->getModuleTableEntry(info.moduleId);
    char moduleName[sizeof module->shortId + 1] = {};
    if (module) copyCut(moduleName, sizeof moduleName, module->shortId);
    char shortName[sizeof info.shortName + 1] = {};
    copyCut(shortName, sizeof shortName, info.shortName);
    OX_STD::snprintf(out, size, "%s:%s", moduleName, shortName);
}

}  // namespace

CustomParamTable::~CustomParamTable() { release(); }

// Called by the destructor, by init before it builds anew and after a failed allocation; clearing
// the pointers keeps a second call from freeing them again.
void CustomParamTable::release() {
    if (publishedToDefault) OX_DEALLOCATE(publishedToDefault);
    if (publishedToInternal) OX_DEALLOCATE(publishedToInternal);
    publishedToDefault = publishedToInternal = nullptr;
    count = 0;
    items.clear();
}

void CustomParamTable::init(OX_EngineServices* engine) {
    release();
    moved = 0;
    const int32_t n = engine ? engine->getNumParameters(true) : 0;
    if (n <= 0) return;
    publishedToDefault = OX_ALLOCATE_ARRAY(int32_t, n);
    publishedToInternal = OX_ALLOCATE_ARRAY(int32_t, n);
    // Both arrays or neither: release frees whichever one succeeded and leaves count at 0, so the
    // lookups treat any index as out of range.
    if (!publishedToDefault || !publishedToInternal) {
        release();
        return;
    }
    count = n;
    items.resize(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        ParamTableItem& item = items[static_cast<size_t>(i)];
        // -1 marks an open item here and an open slot in both arrays; fillGaps and the duplicate
        // checks rely on it.
        item.publishedIndex = -1;
        item.defaultIndex = i;
        if (const ParamInfo* info = engine->getParamInfo(i, true)) copyCut(item.name, sizeof item.name, info->longName);
        publishedToDefault[i] = -1;
        publishedToInternal[i] = -1;
    }
}

bool CustomParamTable::scanLine(const char* line, Line* out) {
    char target[kMaxLineChars + 1] = {};
    char name[kMaxLineChars + 1] = {};
    int32_t published = -1;
    if (OX_STD::SScanfBounded(line, sizeof target, "%d:%s\"%s\" ", &published, target, name) < 3) return false;
    *out = Line{};
    out->published = published;
    copyCut(out->name, sizeof out->name, name);
    int32_t colon = -1;
    // The colon is sought among the first eight characters, so a module part has at most seven and
    // fits module[16] with the zero bytes that Line starts with. The target osc1:cutoff gives
    // colon 4, module osc1 and parameter cutoff.
    for (int32_t i = 0; i < 8 && target[i]; ++i)
        if (target[i] == ':') {
            colon = i;
            break;
        }
    // A line without such a colon still counts as read: crossReferenceText uses its index for the
    // order check but assigns nothing.
    if (colon < 0) return true;
    out->hasTarget = true;
    std::memcpy(out->module, target, static_cast<size_t>(colon));
    const char* p = target + colon + 1;
    size_t cut = strnlen(p, sizeof out->parameter - 1);
    // A blank or second colon ends the parameter if it stands within the first eight characters;
    // later ones are taken as part of it.
    for (size_t i = 0; i < 8 && i < cut; ++i)
        if (p[i] == ' ' || p[i] == ':') cut = i;
    std::memcpy(out->parameter, p, cut);
    return true;
}

std::string CustomParamTable::formatLine(int32_t published, const char* module, const char* parameter,
                                         const char* name) {
    return std::to_string(published) + ":" + module + ":" + parameter + "\"" + name + "\"";
}

std::string CustomParamTable::composeText(OX_EngineServices* engine, const std::string& existing,
                                          std::vector<std::string>* dropped) {
    if (!engine) return {};
    struct Kept {
        int32_t internal;
        std::string name;
    };
    // By published index, from the existing lines.
    std::map<int32_t, Kept> kept;
    std::set<int32_t> named;
    OX_LineReader reader(existing.data(), existing.size(), false);
    char buffer[kMaxLineChars + 1];
    while (reader.readLine(buffer, kMaxLineChars) != 0) {
        Line line;
        if (!scanLine(buffer, &line)) continue;
        const ParamInfo* info = line.hasTarget ? engine->findParameter(line.module, line.parameter) : nullptr;
        // The first of two lines that claim the same index or the same parameter wins; the later
        // one goes to dropped.
        const bool usable = info && (info->flags & ParamInfo::kFlagAutomatable) && line.published >= 0 &&
                            !kept.count(line.published) && !named.count(info->ParamID);
        if (!usable) {
            if (dropped) dropped->push_back(buffer);
            continue;
        }
        kept[line.published] = {info->ParamID, line.name};
        named.insert(info->ParamID);
    }
    int32_t next = kept.empty() ? 0 : kept.rbegin()->first + 1;
    const int32_t count = engine->getNumParameters(true);
    for (int32_t i = 0; i < count; ++i) {
        const ParamInfo* info = engine->getParamInfo(i, true);
        if (!info || named.count(info->ParamID)) continue;
        kept[next++] = {info->ParamID, ""};
        named.insert(info->ParamID);
    }
    // No double quote in a comment: the reader would take the line for an entry.
    std::string text =
        "# Published parameters: id:module:parameter, then a name.\n"
        "# Hosts keep automation by id: an id never changes; a new\n"
        "# parameter takes the next id after the last (scripts/regen).\n"
        "# A name in the quotes renames it for hosts (empty: its own).\n";
    for (const auto& [published, entry] : kept) {
        const ParamInfo* info = engine->getParamInfo(entry.internal, false);
        if (!info) continue;
        const OX_ModuleTableEntry* module = engine->getModuleTableEntry(info->moduleId);
        char moduleName[sizeof module->shortId + 1] = {};
        if (module) copyCut(moduleName, sizeof moduleName, module->shortId);
        char shortName[sizeof info->shortName + 1] = {};
        copyCut(shortName, sizeof shortName, info->shortName);
        text += formatLine(published, moduleName, shortName, entry.name.c_str()) + "\n";
    }
    return text;
}

void CustomParamTable::assign(OX_EngineServices* engine, int32_t published, int32_t item, const ParamInfo& info,
                              const char* name) {
    // item is the parameter's place in the engine's published order, published the slot hosts see.
    // Neither is range-checked here, so callers must have done it.
    ParamTableItem& it = items[static_cast<size_t>(item)];
    it.publishedIndex = published;
    // An empty name keeps the parameter's own.
    if (name && name[0]) copyCut(it.name, sizeof it.name, name);
    it.assignedIndex = item;
    it.internalIndex = info.ParamID;
    formatReference(engine, info, it.reference, sizeof it.reference);
    publishedToDefault[published] = item;
    publishedToInternal[published] = info.ParamID;
    if (item != published) ++moved;
}

void CustomParamTable::crossReferenceText(OX_EngineServices* engine, const char* text, size_t length) {
    moved = 0;
    if (!engine || count == 0) return;
    if (text && length > 0) {
        OX_LineReader reader(text, length, false);
        char buffer[kMaxLineChars + 1];
        int32_t previous = -1;
        while (reader.readLine(buffer, kMaxLineChars) != 0) {
            Line line;
            if (!scanLine(buffer, &line)) continue;
            const int32_t p = line.published;
            if (p != previous + 1)
                OX_STD::print("WARNING(CustomParamTable::createCrossReference): Out Of order: Param %d after %d", p,
                              previous);
            // Updated even for lines rejected below, so a jump in the numbering is reported once
            // and not again for the lines that follow it.
            previous = p;
            if (p < 0 || p >= count) continue;
            if (publishedToInternal[p] != -1) {
                OX_STD::print("WARNING(CustomParamTable::createCrossReference): double assignemnt to Param %d - ignored",
                              p);
                continue;
            }
            if (!line.hasTarget) continue;
            const ParamInfo* info = engine->findParameter(line.module, line.parameter);
            if (!info) continue;
            if (!(info->flags & ParamInfo::kFlagAutomatable)) {
                OX_STD::print("WARNING(CustomParamTable::createCrossReference): non-automatable parameter %s %s can "
                              "not be assigned automation slot",
                              line.module, line.parameter);
                continue;
            }
            // automationIndex doubles as the index into items, so it must still follow the
            // engine's own order at this point. A custom order may be applied to the engine's
            // descriptions only after this step.
            const int32_t d = info->automationIndex;
            if (d < 0 || d >= count) continue;
            if (items[static_cast<size_t>(d)].publishedIndex != -1) {
                // A second slot for one parameter would leave another slot empty.
                OX_STD::print("WARNING(CustomParamTable::createCrossReference): parameter %s %s already published "
                              "as %d - Param %d ignored",
                              line.module, line.parameter, items[static_cast<size_t>(d)].publishedIndex, p);
                continue;
            }
            assign(engine, p, d, *info, line.name);
        }
    }
    fillGaps(engine);
    OX_STD::print("CustomParamTable::createCrossReference sorted %d automatable parameters", moved);
}

// Pairs open slots with open items, both ascending. With four parameters and a text that puts item
// 2 in slot 0, slot 1 gets item 0, slot 2 item 1 and slot 3 item 3, as item 2 is taken. Three
// items then differ from their slot, so moved is 3.
void CustomParamTable::fillGaps(OX_EngineServices* engine) {
    int32_t h = -1;
    for (int32_t i = 0; i < count; ++i) {
        if (publishedToInternal[i] != -1) continue;
        int32_t j = h + 1;
        while (j < count && items[static_cast<size_t>(j)].publishedIndex != -1) ++j;
        if (j >= count) continue;
        const ParamInfo* info = engine->getParamInfo(j, true);
        if (!info) continue;
        assign(engine, i, j, *info, nullptr);
        h = j;
    }
}

// Out of range gives 0, which is also a valid parameter index, whereas an open slot within range
// gives -1.
int32_t CustomParamTable::getInternalIDFromPublished(int32_t publishedIndex) {
    if (publishedIndex < 0 || publishedIndex >= count) {
        OX_STD::print("CustomParamTable::getInternalIDFromPublished out of bounds!");
        return 0;
    }
    return publishedToInternal[publishedIndex];
}

const char* CustomParamTable::getPublishedName(int32_t publishedIndex) {
    if (publishedIndex < 0 || publishedIndex >= count) {
        OX_STD::print("CustomParamTable::getInternalIDFromPublished out of bounds!");
        return nullptr;
    }
    const int32_t d = publishedToDefault[publishedIndex];
    return d >= 0 && d < count ? items[static_cast<size_t>(d)].name : nullptr;
}
