#include "OX_CLAP/OX_CLAP_View_Interface.h"

#include <cstdint>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

#include "OX_View/OX_ViewMan.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/object/OX_Types.h"
#include "product/Velorin_AudioMan.h"

namespace {

constexpr int32_t kModuleDataPresets = 2;
constexpr uint32_t kFlagAction = 0x2000;
constexpr int32_t kMsgEditorResized = 76;
constexpr size_t kProgramNameBytes = 28;

int32_t kindCode(const ParamInfo& info) { return info.kind & 0xff; }

void putBigEndian(std::vector<uint8_t>& out, size_t at, uint32_t value) {
    for (int b = 0; b < 4; ++b) out[at + static_cast<size_t>(b)] = static_cast<uint8_t>(value >> (24 - 8 * b));
}

}  // namespace

OX_CLAP_View_Interface::OX_CLAP_View_Interface(OX_CLAP_Plugin* aPlugin) : plugin(aPlugin) {
    // Until its set-up ends the bridge sets the engine itself.
    if (plugin) plugin->getEditorParams().editorOpened();
}

OX_CLAP_View_Interface::~OX_CLAP_View_Interface() {
    if (plugin) plugin->getEditorParams().editorClosed();
}

OX_AudioMan* OX_CLAP_View_Interface::getAudioMan() { return plugin ? plugin->getEngine() : nullptr; }

const ParamInfo* OX_CLAP_View_Interface::getParamInfo(int32_t index, bool automatable) {
    if (paramInfos.empty()) return nullptr;
    if (automatable) {
        if (automatableMap.empty() || index < 0 || index >= static_cast<int32_t>(automatableMap.size())) return nullptr;
        index = automatableMap[static_cast<size_t>(index)];
    }
    if (index < 0 || index >= numParams) return nullptr;
    return &paramInfos[static_cast<size_t>(index)];
}

void OX_CLAP_View_Interface::initialize(OX_ViewMan* aViewMan) {
    Velorin_AudioMan* engine = plugin ? plugin->getEngine() : nullptr;
    if (!engine) {
        OX_STD::print("OX_CLAP_View_Interface::initialize without an engine");
        OX_View_Interface::initialize(aViewMan);
        return;
    }
    numModules = engine->getNumModules();
    moduleTable.clear();
    for (int32_t i = 0; i < numModules; ++i) {
        OX_ModuleTableEntry entry{};
        if (const OX_ModuleTableEntry* source = engine->getModuleTableEntry(i)) entry = *source;
        entry.inheritedId = static_cast<int32_t>(static_cast<uint32_t>(entry.inheritedId) | kModuleActiveFlag);
        moduleTable.push_back(entry);
    }
    numParams = engine->getNumParameters(false);
    paramInfos.clear();
    paramInfos.reserve(static_cast<size_t>(std::max(numParams, 0)));
    numAutomatable = 0;
    int32_t modulatorList = -1;
    for (int32_t i = 0; i < numParams; ++i) {
        const ParamInfo* source = engine->getParamInfo(i, false);
        paramInfos.push_back(source ? *source : ParamInfo());
        const ParamInfo& info = paramInfos.back();
        if (info.flags & ParamInfo::kFlagAutomatable) ++numAutomatable;
        if (info.kind == ParamInfo::kInteger && (info.flags & ParamInfo::kFlagModSource)) modulatorList = i;
    }

    OX_View_Interface::initialize(aViewMan);

    // Complex automatable parameters have no entry: those stay -1.
    automatableMap.assign(static_cast<size_t>(numAutomatable), -1);
    for (int32_t i = 0; i < numParams; ++i) {
        const ParamInfo& info = paramInfos[static_cast<size_t>(i)];
        if (!(info.flags & ParamInfo::kFlagAutomatable) || kindCode(info) == ParamInfo::kComplex) continue;
        if (info.automationIndex >= 0 && info.automationIndex < numAutomatable)
            automatableMap[static_cast<size_t>(info.automationIndex)] = i;
    }
    if (modulatorList >= 0) createModulatorList(&paramInfos[static_cast<size_t>(modulatorList)]);
    if (viewMan) viewMan->handlePresetNameChanged();
    isInitialized = true;
    if (plugin) plugin->getEditorParams().editorReady();
}

// ---------------------------------------------------------------------------
// Values

void OX_CLAP_View_Interface::view_setParameter(int32_t index, const void* value) {
    const ParamInfo* info = getParamInfo(index, false);
    if (!info || !value || !plugin || !plugin->getEditorParams().editValue(index, value)) {
        OX_STD::print("OX_CLAP_View_Interface::view_setParameter: no parameter %d", index);
        return;
    }
    if ((info->flags & kFlagAction) && viewMan) viewMan->requestFullRefresh();
    OX_View_Interface::view_setParameter(index, value);
}

const void* OX_CLAP_View_Interface::getParameterValue(int32_t index) {
    Velorin_AudioMan* engine = plugin ? plugin->getEngine() : nullptr;
    if (!plugin) {
        static float none = 0.0f;
        return &none;
    }
    if (engine && index >= 0 && index < static_cast<int32_t>(paramInfos.size()) &&
        kindCode(paramInfos[static_cast<size_t>(index)]) == ParamInfo::kComplex)
        return engine->getParameterValueComplex(index);
    const float current = engine && index >= 0 && index < numParams ? engine->getParameterValue(index, false) : 0.0f;
    return plugin->getEditorParams().valueCell(index, current);
}

bool OX_CLAP_View_Interface::readParameterData(int32_t index, void* out, size_t size) {
    Velorin_AudioMan* engine = plugin ? plugin->getEngine() : nullptr;
    return engine && size <= INT32_MAX && engine->readParameterData(index, out, static_cast<int32_t>(size));
}

OX_ValueString OX_CLAP_View_Interface::engineValueToText(int32_t index, OX_ParamValue value, int32_t option) {
    Velorin_AudioMan* engine = plugin ? plugin->getEngine() : nullptr;
    return engine ? engine->getValueTextFor(index, value, option) : OX_ValueString();
}

OX_ValueString OX_CLAP_View_Interface::engineValueToTextInUnit(int32_t index, OX_ParamValue value, int32_t unit,
                                                               int32_t option) {
    Velorin_AudioMan* engine = plugin ? plugin->getEngine() : nullptr;
    return engine ? engine->getValueTextForInUnit(index, value, unit, option) : OX_ValueString();
}

void OX_CLAP_View_Interface::setParameterGesture(int32_t index, bool begin) {
    if (!plugin || !plugin->canUseHostParams()) return;
    plugin->checkEditorMainThread("OX_CLAP_View_Interface::setParameterGesture");
    plugin->getEditorParams().gesture(index, begin);
}

void OX_CLAP_View_Interface::pushToPlugin(const OX_CLAP_GuiParamEvent& event) {
    if (!plugin) return;
    plugin->checkEditorMainThread("OX_CLAP_View_Interface::pushToPlugin");
    plugin->getEditorParams().push(OX_CLAP_Plugin::toCoreEvent(event));
}

void OX_CLAP_View_Interface::showHostValues() {
    OX_EditorParamCore& core = plugin->getEditorParams();
    int32_t index = 0;
    while (core.takeHostValue(&index)) {
        if (index < 0 || index >= numParams) continue;
        if (const void* value = getParameterValue(index)) extern_setParameter(index, value, 0);
    }
}

void OX_CLAP_View_Interface::onViewTimer() {
    if (!plugin) return;
    if (plugin->takeModulatorActivityRequest()) updateModulatorActivity(false);
    plugin->getEditorParams().tick();
    showHostValues();
}

// ---------------------------------------------------------------------------
// Size, presets and state

// `width` x `height` are view points (the GUI's size times the interface
// scale); the host counts its own pixels, the points times its scale.
void OX_CLAP_View_Interface::resize(float width, float height) {
    if (!plugin) return;
    const auto clampSize = [](uint32_t v) { return v < 65535u ? v : 65535u; };
    if (!plugin->requestEditorResize(clampSize(plugin->editorPixels(width)), clampSize(plugin->editorPixels(height))))
        return;
    plugin->setEditorViewSize(width, height);
    if (viewMan) {
        viewMan->send(0, kMsgEditorResized, 0, nullptr);
        viewMan->invalidateRect(nullptr);
    }
}

void OX_CLAP_View_Interface::getProcessDescription(OX_ProcessDescription* out) {
    Velorin_AudioMan* engine = plugin ? plugin->getEngine() : nullptr;
    if (out && engine) std::memcpy(out, engine->getProcessDescription(), sizeof(OX_ProcessDescription));
}

void OX_CLAP_View_Interface::nativePresetChanged(const char*) {
    if (!viewMan) return;
    viewMan->requestFullRefresh();
    viewMan->handlePresetNameChanged();
}

std::pair<std::string, std::string> OX_CLAP_View_Interface::splitPresetFileName(const std::string& text) {
    const size_t dot = text.rfind('.');
    if (dot != std::string::npos && text.size() - dot - 1 >= 3) return {text.substr(0, dot), text.substr(dot)};
    return {text, std::string()};
}

void OX_CLAP_View_Interface::presentPresetChanged() {
    const ParamInfo* file = findParameter("PCore", "PFile");
    OX_ViewPresetList* presets = getModulePresetList("Presets");
    if (!file || !presets) return;
    const auto* data = static_cast<const char*>(getParameterValue(file->ParamID));
    if (!data) return;
    const size_t maximum = file->maxValue >= 1.0f && file->maxValue < 16777216.0f ? static_cast<size_t>(file->maxValue) : 1;
    const std::string text(data, strnlen(data, maximum));
    if (text.size() < 5) return;
    const auto [name, extension] = splitPresetFileName(text);
    presets->setPendingPresetFromHost(name, extension);
}

void OX_CLAP_View_Interface::selectModuleForState(const char* moduleName) {
    OX_ViewPresetList* list = moduleName ? getModulePresetList(moduleName) : nullptr;
    Velorin_AudioMan* engine = plugin ? plugin->getEngine() : nullptr;
    if (!list || list->getPresetKind() != kModuleDataPresets || !engine) return;
    const OX_ModuleTableEntry* module = findModuleByName(moduleName);
    if (!module) {
        std::printf("getStateInfo Module not found: %s\n", moduleName);
        return;
    }
    const ParamInfo* selector = findParameter("PCore", "SelMod");
    if (!selector) {
        std::printf("findParameter ( PCore, SelMod ) FAILED\n");
        return;
    }
    // The module index, as the base selects it.
    std::printf("setting ModuleSelect %d - %s\n", module->objectId, moduleName);
    engine->setParameterValue(selector->ParamID, false, static_cast<float>(module->objectId));
}

void OX_CLAP_View_Interface::deselectModuleForState(const char* moduleName) {
    OX_ViewPresetList* list = moduleName ? getModulePresetList(moduleName) : nullptr;
    Velorin_AudioMan* engine = plugin ? plugin->getEngine() : nullptr;
    if (!list || list->getPresetKind() != kModuleDataPresets || !engine) return;
    if (const ParamInfo* selector = findParameter("PCore", "SelMod"))
        engine->setParameterValue(selector->ParamID, false, 0.0f);
}

std::vector<uint8_t> OX_CLAP_View_Interface::getStateInfo(const char* moduleName) {
    Velorin_AudioMan* engine = plugin ? plugin->getEngine() : nullptr;
    std::vector<uint8_t> state;
    if (!engine) return state;
    selectModuleForState(moduleName);
    try {
        int32_t length = 1000;
        const char* bytes = engine->getStateInfo(&length, 0, nullptr);
        if (bytes && length > 0) state.assign(bytes, bytes + length);
    } catch (const std::exception& e) {
        OX_STD::print("OX_CLAP_View_Interface::getStateInfo: %s", e.what());
    }
    deselectModuleForState(moduleName);
    return state;
}

void OX_CLAP_View_Interface::setStateInfo(const void* data, int32_t size, const char* moduleName) {
    Velorin_AudioMan* engine = plugin ? plugin->getEngine() : nullptr;
    if (!engine || !data || size <= 0) return;
    selectModuleForState(moduleName);
    engine->setStateInfo(static_cast<const char*>(data), size, 0);
    deselectModuleForState(moduleName);
    plugin->rescanParameterValues();
}

std::vector<uint8_t> OX_CLAP_View_Interface::getNativePresetData(const char*) {
    Velorin_AudioMan* engine = plugin ? plugin->getEngine() : nullptr;
    std::vector<uint8_t> chunk;
    if (!engine) return chunk;
    const char* bytes = nullptr;
    int32_t length = 0;
    try {
        bytes = engine->getStateInfo(&length, 0, nullptr);
    } catch (const std::exception& e) {
        OX_STD::print("OX_CLAP_View_Interface::getNativePresetData: %s", e.what());
        return chunk;
    }
    if (!bytes || length <= 0) return chunk;
    const size_t n = static_cast<size_t>(length);
    chunk.assign(kNativeHeaderBytes + n, 0);
    std::memcpy(chunk.data(), "CcnK", 4);
    putBigEndian(chunk, 4, static_cast<uint32_t>(n + 52));
    std::memcpy(chunk.data() + 8, "FPCh", 4);
    putBigEndian(chunk, 12, 1);
    putBigEndian(chunk, 16, static_cast<uint32_t>(engine->getPlugInID()));
    putBigEndian(chunk, 20, 1);
    putBigEndian(chunk, 24, static_cast<uint32_t>(engine->getNumParameters(true)));
    std::string name;
    if (OX_ViewPresetList* presets = getModulePresetList("Presets")) name = presets->getCurrentPresetName();
    if (name.empty()) name = "init";
    std::memcpy(chunk.data() + 28, name.data(), std::min(name.size(), kProgramNameBytes - 1));
    putBigEndian(chunk, 56, static_cast<uint32_t>(n));
    std::memcpy(chunk.data() + kNativeHeaderBytes, bytes, n);
    return chunk;
}
