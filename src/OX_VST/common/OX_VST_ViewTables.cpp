/*
 * Keeps an editor's own copy of its engine's module and parameter tables and answers index
 * questions from it, so lookups don't go back to the engine. A derived bridge calls
 * initializeTables once its engine is reachable; that fills the copies, runs the base's initialise
 * and then builds the published-index map that getParamInfo translates through. Value texts, the
 * process description and the patch still come live from the engine, with an empty or untouched
 * result when there is none. The editor factory is separate, process-wide state.
 */
#include "OX_VST/common/OX_VST_ViewTables.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "OX_View/OX_ViewMan.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/manager/OX_AudioMan.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

// Writes four bytes starting at `at`, highest first, so 60 becomes 00 00 00 3C. The vector must
// already reach at + 4; nothing is grown or checked here.
void putBigEndian(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    for (int b = 0; b < 4; ++b) out[at + static_cast<size_t>(b)] = static_cast<uint8_t>(value >> (24 - 8 * b));
}

// The default editor: a view manager bound to the view, without drawing.
std::unique_ptr<OX_ViewMan> bareEditor(OX_View_Interface* view, void* parent,
                                       const OX_ProcessDescription& description, OX_Rect*) {
    auto manager = std::make_unique<OX_ViewMan>(view, parent);
    manager->setProcessDescription(&description);
    return manager;
}

// One pointer serves every bridge and is never null, so buildEditor can call through it unchecked.
OX_VST_ViewTables::EditorFactory gEditorFactory = &bareEditor;

}  // namespace

void OX_VST_ViewTables::setEditorFactory(EditorFactory factory) { gEditorFactory = factory ? factory : &bareEditor; }

std::unique_ptr<OX_ViewMan> OX_VST_ViewTables::buildEditor(OX_View_Interface* view, void* parent,
                                                           const OX_ProcessDescription& description, OX_Rect* rect) {
    return gEditorFactory(view, parent, description, rect);
}

int32_t OX_VST_ViewTables::complexSize(const ParamInfo& info) {
    // The range test comes before the cast because converting an out-of-range float to an integer
    // is undefined; NaN fails both comparisons and also gives 1. A maximum of 12.7 gives 12, and
    // 0.5 gives 1.
    return info.maxValue >= 1.0f && info.maxValue < 16777216.0f ? static_cast<int32_t>(info.maxValue) : 1;
}

OX_ParamValue OX_VST_ViewTables::converterValue(OX_ParamValue value) {
    // Maps -1 to 0 and -3 to 2; codes of zero and above pass unchanged.
    if (value.tag < 0) value.tag = -1 - value.tag;
    return value;
}

OX_VST_ViewTables::OX_VST_ViewTables() { presetFileExtension = "fxp"; }

OX_VST_ViewTables::~OX_VST_ViewTables() { liveTag = 0; }

const ParamInfo* OX_VST_ViewTables::getParamInfo(int32_t index, bool published) {
    if (parameters.empty()) return nullptr;
    if (published) {
        if (index < 0 || index >= static_cast<int32_t>(automatableMap.size())) return nullptr;
        // The map can hold -1 for a slot without a usable parameter. The range check below runs on
        // the translated index too, so such a slot answers null.
        index = automatableMap[static_cast<size_t>(index)];
    }
    if (index < 0 || index >= parameterCount) return nullptr;
    return &parameters[static_cast<size_t>(index)];
}

const OX_ModuleTableEntry* OX_VST_ViewTables::getModuleInfo(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(moduleTable.size())) return nullptr;
    return &moduleTable[static_cast<size_t>(index)];
}

// Safe to read as three stages: copy the engine's tables, initialise the base, then build what
// depends on both. Without an engine the tables stay empty and the later stages still run, with
// nothing to map.
void OX_VST_ViewTables::initializeTables(OX_ViewMan* aViewMan) {
    OX_AudioMan* engine = getAudioMan();
    moduleTable.clear();
    parameters.clear();
    numModules = 0;
    parameterCount = 0;
    numAutomatable = 0;
    modulationSelector = -1;
    if (engine) {
        // A negative count becomes 0 here, since the cast to size_t in reserve would turn it into
        // a huge size.
        numModules = std::max(engine->getNumModules(), 0);
        moduleTable.reserve(static_cast<size_t>(numModules));
        for (int32_t i = 0; i < numModules; ++i) {
            OX_ModuleTableEntry entry{};
            // A module the engine gives no entry for still gets a zeroed one, so positions in the
            // table keep matching the engine's indices.
            if (const OX_ModuleTableEntry* source = engine->getModuleTableEntry(i)) entry = *source;
            entry.inheritedId = static_cast<int32_t>(static_cast<uint32_t>(entry.inheritedId) | kModuleActiveFlag);
            moduleTable.push_back(entry);
        }
        parameterCount = std::max(engine->getNumParameters(false), 0);
        parameters.reserve(static_cast<size_t>(parameterCount));
        float widest = 0.0f;
        for (int32_t i = 0; i < parameterCount; ++i) {
            const ParamInfo* source = engine->getParamInfo(i, false);
            // A default record stands in for a missing parameter, so that position i stays the
            // engine's internal index i.
            parameters.push_back(source ? *source : ParamInfo());
            const ParamInfo& info = parameters.back();
            if (info.flags & ParamInfo::kFlagAutomatable) ++numAutomatable;
            // The selector of modulation sources is the one with the most
            // choices; the first wins a tie.
            const float range = info.maxValue - info.minValue;
            // Widest starts at 0, so a selector with an empty range is never chosen and
            // modulationSelector stays -1.
            if ((info.flags & ParamInfo::kFlagModSource) && info.baseKind() == ParamInfo::kInteger && range > widest) {
                widest = range;
                modulationSelector = i;
            }
        }
    } else {
        OX_STD::print("OX_VST_ViewTables::initialize without an engine");
    }

    // The copies are complete before the base initialises, but the published map is only rebuilt
    // afterwards.
    OX_View_Interface::initialize(aViewMan);

    // Sized by the automatable flag alone, while the loop skips complex parameters. With three
    // flagged parameters, one of them complex, and distinct indices 0 to 2, there are three slots
    // and the complex one's stays -1. If two parameters claim the same slot, the later one keeps
    // it.
    automatableMap.assign(static_cast<size_t>(numAutomatable), -1);
    for (int32_t i = 0; i < parameterCount; ++i) {
        const ParamInfo* info = getParamInfo(i, false);
        if (!info || info->baseKind() == ParamInfo::kComplex || !(info->flags & ParamInfo::kFlagAutomatable)) continue;
        if (info->automationIndex >= 0 && info->automationIndex < numAutomatable)
            automatableMap[static_cast<size_t>(info->automationIndex)] = i;
    }
    if (modulationSelector >= 0) createModulatorList(&parameters[static_cast<size_t>(modulationSelector)]);
}

OX_ValueString OX_VST_ViewTables::engineValueToText(int32_t index, OX_ParamValue value, int32_t option) {
    OX_AudioMan* engine = getAudioMan();
    return engine ? engine->getValueTextFor(index, converterValue(value), option) : OX_ValueString();
}

OX_ValueString OX_VST_ViewTables::engineValueToTextInUnit(int32_t index, OX_ParamValue value, int32_t unit,
                                                          int32_t option) {
    OX_AudioMan* engine = getAudioMan();
    return engine ? engine->getValueTextForInUnit(index, converterValue(value), unit, option) : OX_ValueString();
}

void OX_VST_ViewTables::getProcessDescription(OX_ProcessDescription* out) {
    OX_AudioMan* engine = getAudioMan();
    // A flat copy of the whole structure; without an engine the caller's structure is left as it
    // was.
    if (out && engine) std::memcpy(out, engine->getProcessDescription(), sizeof(OX_ProcessDescription));
}

// Builds the record in one zero-filled buffer, so unwritten bytes, including the rest of the name
// field, are already 0. The fields sit at fixed offsets: the name at 28, the patch length at 56
// and the patch itself at 60.
std::vector<uint8_t> OX_VST_ViewTables::programRecord(const char* patch, size_t length, int32_t plugInID,
                                                      int32_t numPublished, const std::string& name) {
    std::vector<uint8_t> record(kProgramHeaderBytes + length, 0);
    std::memcpy(record.data(), "CcnK", 4);
    // The size field leaves out the first tag and itself, hence the 8: a 100-byte patch makes a
    // 160-byte record that states 152.
    putBigEndian(record, 4, static_cast<uint32_t>(record.size() - 8));
    std::memcpy(record.data() + 8, "FPCh", 4);
    putBigEndian(record, 12, 1);
    putBigEndian(record, 16, static_cast<uint32_t>(plugInID));
    putBigEndian(record, 20, 1);
    putBigEndian(record, 24, static_cast<uint32_t>(numPublished));
    std::memcpy(record.data() + 28, name.data(), std::min(name.size(), kProgramNameBytes - 1));
    putBigEndian(record, 56, static_cast<uint32_t>(length));
    if (length > 0) std::memcpy(record.data() + kProgramHeaderBytes, patch, length);
    return record;
}

std::vector<uint8_t> OX_VST_ViewTables::getNativePresetData(const char*) {
    OX_AudioMan* engine = getAudioMan();
    if (!engine) return {};
    const char* patch = nullptr;
    int32_t length = 0;
    try {
        // The same bare form, without a header, that getChunk asks for when the host saves a
        // single preset. The text is not freed here; programRecord copies it into the result.
        patch = engine->getStateInfo(&length, 0, nullptr);
    } catch (const std::exception& e) {
        OX_STD::print("OX_VST_ViewTables::getNativePresetData: %s", e.what());
        return {};
    }
    if (!patch || length <= 0) return {};
    std::string name;
    if (OX_ViewPresetList* presets = getModulePresetList("Presets")) name = presets->getCurrentPresetName();
    if (name.empty()) name = "init";
    return programRecord(patch, static_cast<size_t>(length), engine->getPlugInID(), engine->getNumParameters(true),
                         name);
}
