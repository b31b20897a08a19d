/*
 * Carries a control's edits from an editor to its plug-in instance and host, and brings engine and
 * host values back to the controls. The copied tables come first: lookups by index go through
 * getParamInfo, which finds nothing until copyEngineTables has run. An edit goes through the
 * parameter core, and when the core refuses it, neither the host nor the other controls hear of
 * it. In the other direction the view timer drains the core's announcements and shows each as the
 * engine's current value. The remaining functions turn engine state into texts and preset records.
 */
#include "OX_PluginCore/editor/OX_EditorBridge.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "OX_PluginCore/OX_EditorParamCore.h"
#include "OX_View/OX_ViewMan.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/manager/OX_AudioMan.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

// Writes the top byte first: 0x01020304 at offset 4 puts 1, 2, 3, 4 into bytes 4 to 7. Nothing is
// checked or grown, so the vector must already hold at + 4 bytes.
void putBigEndian(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    for (int b = 0; b < 4; ++b) out[at + static_cast<size_t>(b)] = static_cast<uint8_t>(value >> (24 - 8 * b));
}

// The default editor: a view manager bound to the view, without drawing.
std::unique_ptr<OX_ViewMan> bareEditor(OX_View_Interface* view, void* parent,
                                       const OX_ProcessDescription& description, OX_Rect*) {
    // The rectangle is ignored here, so a caller that passes one must have given it usable sizes
    // beforehand.
    auto manager = std::make_unique<OX_ViewMan>(view, parent);
    manager->setProcessDescription(&description);
    return manager;
}

// One factory for the whole process. It is never null, because setEditorFactory swaps null for the
// default, so buildEditor calls it untested.
OX_EditorBridge::EditorFactory gEditorFactory = &bareEditor;

}  // namespace

void OX_EditorBridge::setEditorFactory(EditorFactory factory) { gEditorFactory = factory ? factory : &bareEditor; }

std::unique_ptr<OX_ViewMan> OX_EditorBridge::buildEditor(OX_View_Interface* view, void* parent,
                                                         const OX_ProcessDescription& description, OX_Rect* rect) {
    return gEditorFactory(view, parent, description, rect);
}

int32_t OX_EditorBridge::complexSize(const ParamInfo& info) {
    // The bounds are tested on the float, before the cast, so a huge maximum cannot overflow the
    // integer; NaN fails both comparisons. A maximum of 1024 gives 1024, while 0.5 or NaN gives 1.
    return info.maxValue >= 1.0f && info.maxValue < 16777216.0f ? static_cast<int32_t>(info.maxValue) : 1;
}

OX_ParamValue OX_EditorBridge::converterValue(OX_ParamValue value) {
    // For example -1 becomes 0 and -3 becomes 2; tags of zero and above pass unchanged. The record
    // came by value, so the caller's own keeps its negative tag.
    if (value.tag < 0) value.tag = -1 - value.tag;
    return value;
}

OX_EditorBridge::OX_EditorBridge() = default;

OX_EditorBridge::~OX_EditorBridge() { liveTag = 0; }

// ---------------------------------------------------------------------------
// 1. The tables

const ParamInfo* OX_EditorBridge::getParamInfo(int32_t index, bool published) {
    if (parameters.empty()) return nullptr;
    if (published) {
        if (index < 0 || index >= static_cast<int32_t>(automatableMap.size())) return nullptr;
        // From here on the index is internal. A published index without a parameter yields -1,
        // which the range check below turns into null.
        index = automatableMap[static_cast<size_t>(index)];
    }
    if (index < 0 || index >= parameterCount) return nullptr;
    // Points into the copied table, so it must not be kept across another copyEngineTables, which
    // clears and refills the vector.
    return &parameters[static_cast<size_t>(index)];
}

const OX_ModuleTableEntry* OX_EditorBridge::getModuleInfo(int32_t index) {
    if (index < 0 || index >= static_cast<int32_t>(moduleTable.size())) return nullptr;
    return &moduleTable[static_cast<size_t>(index)];
}

void OX_EditorBridge::initialize(OX_ViewMan* aViewMan) {
    copyEngineTables(aViewMan);
    isInitialized = true;
}

void OX_EditorBridge::copyEngineTables(OX_ViewMan* aViewMan) {
    OX_AudioMan* engine = getAudioMan();
    // Everything is reset first, so a second call rebuilds the tables rather than appending to
    // them, and a call without an engine leaves the counts at zero.
    moduleTable.clear();
    parameters.clear();
    numModules = 0;
    parameterCount = 0;
    numAutomatable = 0;
    modulationSelector = -1;
    if (engine) {
        // A negative count would become an enormous size in the reserve below.
        numModules = std::max(engine->getNumModules(), 0);
        moduleTable.reserve(static_cast<size_t>(numModules));
        for (int32_t i = 0; i < numModules; ++i) {
            OX_ModuleTableEntry entry{};
            // An entry the engine does not give stays zeroed but is still added, so that positions
            // in the copy match the engine's module indices.
            if (const OX_ModuleTableEntry* source = engine->getModuleTableEntry(i)) entry = *source;
            entry.inheritedId = static_cast<int32_t>(static_cast<uint32_t>(entry.inheritedId) | kModuleActiveFlag);
            moduleTable.push_back(entry);
        }
        parameterCount = std::max(engine->getNumParameters(false), 0);
        parameters.reserve(static_cast<size_t>(parameterCount));
        float widest = 0.0f;
        for (int32_t i = 0; i < parameterCount; ++i) {
            const ParamInfo* source = engine->getParamInfo(i, false);
            // A missing description becomes a default one for the same reason: the position in
            // this vector is the internal parameter index.
            parameters.push_back(source ? *source : ParamInfo());
            const ParamInfo& info = parameters.back();
            // Complex parameters count here too, so the published map has room for their indices
            // even though it gives them no parameter.
            if (info.isAutomatable()) ++numAutomatable;
            // The selector of modulation sources is the one with the most
            // choices; the first wins a tie.
            const float range = info.maxValue - info.minValue;
            // Ranges of 20, 35 and 35 select the second parameter. A selector whose range is zero
            // is never chosen, because widest starts at 0.
            if (info.isModSourceSelector() && range > widest) {
                widest = range;
                modulationSelector = i;
            }
        }
    } else {
        OX_STD::print("OX_EditorBridge::initialize without an engine");
    }

    // Runs after the copies are filled, so parameter and module questions asked by internal index
    // during the base's initialise already have answers.
    OX_View_Interface::initialize(aViewMan);

    // Complex automatable parameters have no entry: those stay -1.
    automatableMap.assign(static_cast<size_t>(numAutomatable), -1);
    for (int32_t i = 0; i < parameterCount; ++i) {
        const ParamInfo* info = getParamInfo(i, false);
        if (!info || info->isComplex() || !info->isAutomatable()) continue;
        // An automation index outside the map is skipped rather than written out of bounds.
        // Internal parameter 7 with automation index 3 gives automatableMap[3] = 7; if two
        // parameters claim one index, the later one stays.
        if (info->automationIndex >= 0 && info->automationIndex < numAutomatable)
            automatableMap[static_cast<size_t>(info->automationIndex)] = i;
    }
    if (modulationSelector >= 0) createModulatorList(&parameters[static_cast<size_t>(modulationSelector)]);
}

// ---------------------------------------------------------------------------
// 2. Value

void OX_EditorBridge::view_setParameter(int32_t index, const void* value) {
    const ParamInfo* info = getParamInfo(index, false);
    OX_EditorParamCore* core = editorParams();
    // editValue stands last, so the core sees the edit only once the parameter, the value and the
    // core itself are known to exist.
    if (!info || !value || !core || !core->editValue(index, value)) {
        OX_STD::print("OX_EditorBridge::view_setParameter: no parameter %d", index);
        return;
    }
    // Only a number may be read as a float; for a complex parameter the pointer leads to a data
    // block.
    if (!info->isComplex() && info->isAutomatable()) tellHostValue(*info, *static_cast<const float*>(value));
    OX_View_Interface::view_setParameter(index, value);
}

const void* OX_EditorBridge::getParameterValue(int32_t index) {
    const ParamInfo* info = getParamInfo(index, false);
    OX_AudioMan* engine = getAudioMan();
    // A data block is handed out as the engine's own memory, bypassing the core's cells.
    if (info && engine && info->isComplex()) return engine->getParameterValueComplex(index);
    const float current =
        engine && index >= 0 && index < parameterCount ? engine->getParameterValue(index, false) : 0.0f;
    // The core gets the engine's value as the fallback and decides what the cell shows, so an edit
    // still waiting for the engine is not hidden by the old value.
    if (OX_EditorParamCore* core = editorParams()) return core->valueCell(index, current);
    // Without a core there is a single cell for all parameters: the next call overwrites it, so
    // callers must copy the number first.
    valueCell = current;
    return &valueCell;
}

bool OX_EditorBridge::readParameterData(int32_t index, void* out, size_t size) {
    OX_AudioMan* engine = getAudioMan();
    // The size is checked before it is narrowed, since a larger one could turn negative in the
    // cast.
    return engine && size <= INT32_MAX && engine->readParameterData(index, out, static_cast<int32_t>(size));
}

// ---------------------------------------------------------------------------
// 3. Gesture

void OX_EditorBridge::setParameterGesture(int32_t index, bool begin) {
    if (!getParamInfo(index, false)) return;
    auto open = openGestures.find(index);
    if (begin) {
        // Nested begins only deepen the count. Begin, begin, end, end runs through 1, 2, 1, 0, and
        // only the first and the last reach sendGesture.
        if (open != openGestures.end()) {
            ++open->second;
            return;
        }
        openGestures.emplace(index, 1);
    } else {
        if (open == openGestures.end()) return;
        if (--open->second > 0) return;
        // The entry goes before the end is sent, so anything that asks for the open gestures
        // meanwhile no longer counts this one.
        openGestures.erase(open);
    }
    sendGesture(index, begin);
}

void OX_EditorBridge::sendGesture(int32_t index, bool begin) {
    const ParamInfo* info = getParamInfo(index, false);
    OX_EditorParamCore* core = editorParams();
    // The core hears the gesture first, published or not; the host is told only if the core
    // accepts it and the parameter is automatable.
    if (!info || !core || !core->gesture(index, begin) || !info->isAutomatable()) return;
    tellHostGesture(*info, begin);
}

void OX_EditorBridge::beforeDelete() {
    // The map is emptied before anything is sent, and each parameter gets one end however deeply
    // it was nested. This happens here and not in the destructor, where the format's overrides of
    // editorParams and tellHostGesture could no longer be reached.
    const std::map<int32_t, int32_t> open = std::move(openGestures);
    openGestures.clear();
    for (const auto& entry : open) sendGesture(entry.first, false);
    OX_View_Interface::beforeDelete();
}

// ---------------------------------------------------------------------------
// 4. Timer

void OX_EditorBridge::onViewTimer() {
    OX_EditorParamCore* core = editorParams();
    if (!core) return;
    if (core->takeModulatorActivityRequest()) updateModulatorActivity(false);
    // The core's tick and the instance's share come before the display, so values they announce
    // appear in this same tick.
    core->tick();
    serviceInstance();
    showHostValues();
    if (core->takeUnpublishedEdit()) tellHostStateChanged();
}

void OX_EditorBridge::showHostValues() {
    OX_EditorParamCore* core = editorParams();
    if (!core) return;
    int32_t index = 0;
    while (core->takeHostValue(&index)) showHostValue(index);
}

void OX_EditorBridge::showHostValue(int32_t index) {
    if (index < 0 || index >= parameterCount) return;
    // The value is read afresh, so a parameter announced twice shows its current value both times.
    // Going through view_setParameter instead would treat it as a user's edit and tell it back to
    // the host.
    if (const void* value = getParameterValue(index)) extern_setParameter(index, value, 0);
}

// ---------------------------------------------------------------------------
// Engine texts, description, presets

OX_ValueString OX_EditorBridge::engineValueToText(int32_t index, OX_ParamValue value, int32_t option) {
    OX_AudioMan* engine = getAudioMan();
    return engine ? engine->getValueTextFor(index, converterValue(value), option) : OX_ValueString();
}

OX_ValueString OX_EditorBridge::engineValueToTextInUnit(int32_t index, OX_ParamValue value, int32_t unit,
                                                        int32_t option) {
    OX_AudioMan* engine = getAudioMan();
    return engine ? engine->getValueTextForInUnit(index, converterValue(value), unit, option) : OX_ValueString();
}

void OX_EditorBridge::getProcessDescription(OX_ProcessDescription* out) {
    OX_AudioMan* engine = getAudioMan();
    // Without an engine the caller's structure is left untouched.
    if (out && engine) std::memcpy(out, engine->getProcessDescription(), sizeof(OX_ProcessDescription));
}

std::vector<uint8_t> OX_EditorBridge::programRecord(const char* patch, size_t length, int32_t plugInID,
                                                    int32_t numPublished, const std::string& name) {
    // The zero fill supplies the padding after the name, so only used bytes are written below.
    std::vector<uint8_t> record(kProgramHeaderBytes + length, 0);
    std::memcpy(record.data(), "CcnK", 4);
    // The size leaves out the first 8 bytes, the tag and this field itself: a 100-byte patch makes
    // a 160-byte record and stores 152.
    putBigEndian(record, 4, static_cast<uint32_t>(record.size() - 8));
    std::memcpy(record.data() + 8, "FPCh", 4);
    putBigEndian(record, 12, 1);
    putBigEndian(record, 16, static_cast<uint32_t>(plugInID));
    putBigEndian(record, 20, 1);
    putBigEndian(record, 24, static_cast<uint32_t>(numPublished));
    // At most 27 of the field's 28 bytes are copied, so the name always ends in a zero.
    std::memcpy(record.data() + 28, name.data(), std::min(name.size(), kProgramNameBytes - 1));
    putBigEndian(record, 56, static_cast<uint32_t>(length));
    // An empty patch may come with a null pointer, which memcpy must not be given.
    if (length > 0) std::memcpy(record.data() + kProgramHeaderBytes, patch, length);
    return record;
}

std::vector<uint8_t> OX_EditorBridge::getNativePresetData(const char*) {
    OX_AudioMan* engine = getAudioMan();
    if (!engine) return {};
    const char* patch = nullptr;
    int32_t length = 0;
    // A failing state read is logged and ends as an empty result, so a standard exception does not
    // travel on to the caller.
    try {
        patch = engine->getStateInfo(&length, 0, nullptr);
    } catch (const std::exception& e) {
        OX_STD::print("OX_EditorBridge::getNativePresetData: %s", e.what());
        return {};
    }
    if (!patch || length <= 0) return {};
    std::string name;
    if (OX_ViewPresetList* presets = getModulePresetList("Presets")) name = presets->getCurrentPresetName();
    if (name.empty()) name = "init";
    return programRecord(patch, static_cast<size_t>(length), engine->getPlugInID(), engine->getNumParameters(true),
                         name);
}

std::pair<std::string, std::string> OX_EditorBridge::splitPresetFileName(const std::string& text) {
    const size_t dot = text.rfind('.');
    // "Pad.xyz" gives "Pad" and ".xyz", and "a.b.cde" gives "a.b" and ".cde"; "Pad.v1" stays
    // whole, with only two characters after its dot.
    if (dot != std::string::npos && dot >= 1 && text.size() - dot - 1 >= 3)
        return {text.substr(0, dot), text.substr(dot)};
    return {text, std::string()};
}

void OX_EditorBridge::presentPresetChanged() {
    const ParamInfo* file = findParameter("PCore", "PFile");
    OX_ViewPresetList* presets = getModulePresetList("Presets");
    if (!file || !presets) return;
    const auto* data = static_cast<const char*>(getParameterValue(file->ParamID));
    if (!data) return;
    // The block need not contain a terminating zero, so the search for one stops at the
    // parameter's data size.
    const std::string text(data, strnlen(data, static_cast<size_t>(complexSize(*file))));
    if (text.size() <= 4) return;
    const auto [name, extension] = splitPresetFileName(text);
    presets->setPendingPresetFromHost(name, extension);
}
