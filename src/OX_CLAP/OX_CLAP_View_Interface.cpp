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
    deferredValueEvents.max_load_factor(1.0f);
    deferredGestureEnds.max_load_factor(1.0f);
    engineValuesAtChange.max_load_factor(1.0f);
    pendingValues.max_load_factor(1.0f);
    // Until its set-up ends the bridge sets the engine itself.
    if (plugin) plugin->setGuiValuesApplied(false);
}

OX_CLAP_View_Interface::~OX_CLAP_View_Interface() {
    if (plugin) plugin->setGuiValuesApplied(true);
}

OX_AudioMan* OX_CLAP_View_Interface::getAudioMan() { return plugin ? plugin->getEngine() : nullptr; }

float OX_CLAP_View_Interface::engineValue(int32_t index) const {
    Velorin_AudioMan* engine = plugin ? plugin->getEngine() : nullptr;
    return engine ? engine->getParameterValue(index, false) : 0.0f;
}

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
    if (plugin) plugin->setGuiValuesApplied(true);
}

// ---------------------------------------------------------------------------
// Values

void OX_CLAP_View_Interface::view_setParameter(int32_t index, const void* value) {
    const ParamInfo* info = getParamInfo(index, false);
    Velorin_AudioMan* engine = plugin ? plugin->getEngine() : nullptr;
    if (!info || !value || !engine) {
        OX_STD::print("OX_CLAP_View_Interface::view_setParameter: no parameter %d", index);
        return;
    }
    if (kindCode(*info) == ParamInfo::kComplex) {
        // Callers hand a buffer of the parameter's whole size.
        const int32_t size = info->maxValue >= 1.0f && info->maxValue < 16777216.0f ? static_cast<int32_t>(info->maxValue) : 1;
        // The host sees no parameter for a block: it hears of a change
        // through its state.
        // A text arrives as a string that may be shorter than the block.
        const void* before = engine->getParameterValueComplex(index);
        const bool text = info->kind == ParamInfo::kKindText;
        const bool changed =
            !before || (text ? std::strncmp(static_cast<const char*>(before), static_cast<const char*>(value),
                                            static_cast<size_t>(size)) != 0
                             : std::memcmp(before, value, static_cast<size_t>(size)) != 0);
        engine->setParameterValueComplex(index, value, size);
        if (changed && isInitialized && OX_CLAP_Plugin::savedWithPatch(*info)) plugin->noteUnpublishedEdit();
    } else {
        const float newValue = *static_cast<const float*>(value);
        const OX_CLAP_GuiParamEvent event{static_cast<uint32_t>(index), newValue, true, 0, CLAP_EVENT_PARAM_VALUE};
        if (isImmediate(*info))
            pushToPlugin(event);
        else
            deferredValueEvents[index] = event;
        if (isInitialized) {
            const float current = engineValue(index);
            if (current != newValue || std::isnan(current) || std::isnan(newValue)) {
                std::lock_guard<std::mutex> lock(valueMutex);
                engineValuesAtChange[index] = current;
                pendingValues[index] = Pending{newValue, 0};
            }
        } else {
            engine->setParameterValue(index, false, newValue);
        }
    }
    if ((info->flags & kFlagAction) && viewMan) viewMan->requestFullRefresh();
    OX_View_Interface::view_setParameter(index, value);
}

const void* OX_CLAP_View_Interface::getParameterValue(int32_t index) {
    Velorin_AudioMan* engine = plugin ? plugin->getEngine() : nullptr;
    if (engine && index >= 0 && index < static_cast<int32_t>(paramInfos.size()) &&
        kindCode(paramInfos[static_cast<size_t>(index)]) == ParamInfo::kComplex)
        return engine->getParameterValueComplex(index);
    std::lock_guard<std::mutex> lock(valueMutex);
    const uint64_t position = valueRingPos.fetch_add(1, std::memory_order_relaxed) + 1;
    float& cell = valueRing[position % kValueRingCells];
    cell = 0.0f;
    if (engine && index >= 0 && index < numParams) cell = engine->getParameterValue(index, false);
    if (auto pending = pendingValues.find(index); pending != pendingValues.end()) cell = pending->second.value;
    return &cell;
}

bool OX_CLAP_View_Interface::readParameterData(int32_t index, void* out, size_t size) {
    Velorin_AudioMan* engine = plugin ? plugin->getEngine() : nullptr;
    return engine && size <= INT32_MAX && engine->readParameterData(index, out, static_cast<int32_t>(size));
}

size_t OX_CLAP_View_Interface::getPendingValueCount() {
    std::lock_guard<std::mutex> lock(valueMutex);
    return pendingValues.size();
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
    const ParamInfo* info = getParamInfo(index, false);
    if (!info || kindCode(*info) == ParamInfo::kComplex) return;
    const OX_CLAP_GuiParamEvent event{static_cast<uint32_t>(index), 0.0f, false, 0,
                                      static_cast<uint16_t>(begin ? CLAP_EVENT_PARAM_GESTURE_BEGIN
                                                                  : CLAP_EVENT_PARAM_GESTURE_END)};
    if (begin || isImmediate(*info)) {
        pushToPlugin(event);
        return;
    }
    // Sent at the next tick, behind the values gathered until then.
    deferredGestureEnds.emplace(index, event);
}

// ---------------------------------------------------------------------------
// The ring and its backlog

void OX_CLAP_View_Interface::pushToPlugin(const OX_CLAP_GuiParamEvent& event) {
    if (!plugin) return;
    plugin->checkEditorMainThread("OX_CLAP_View_Interface::pushToPlugin");
    enqueue(event);
    plugin->requestParameterFlush();
}

void OX_CLAP_View_Interface::enqueue(const OX_CLAP_GuiParamEvent& event) {
    if (!backlog.empty() || !plugin->tryQueueGuiParameterEvent(event)) addToBacklog(event);
}

void OX_CLAP_View_Interface::addToBacklog(const OX_CLAP_GuiParamEvent& event) {
    auto lastOf = [this](uint32_t index, size_t before) -> long {
        for (size_t i = before; i-- > 0;)
            if (backlog[i].index == index) return static_cast<long>(i);
        return -1;
    };
    const long last = lastOf(event.index, backlog.size());
    if (event.type == CLAP_EVENT_PARAM_VALUE) {
        if (last >= 0 && backlog[static_cast<size_t>(last)].type == CLAP_EVENT_PARAM_VALUE) {
            backlog[static_cast<size_t>(last)].value = event.value;
            return;
        }
    } else if (event.type == CLAP_EVENT_PARAM_GESTURE_BEGIN && last >= 0) {
        // A gesture that ended and begins again while nothing reached the
        // host is one gesture: drop the end, skip the begin.
        long end = last;
        if (backlog[static_cast<size_t>(end)].type == CLAP_EVENT_PARAM_VALUE) end = lastOf(event.index, static_cast<size_t>(end));
        if (end >= 0 && backlog[static_cast<size_t>(end)].type == CLAP_EVENT_PARAM_GESTURE_END) {
            backlog.erase(backlog.begin() + end);
            return;
        }
    }
    backlog.push_back(event);
}

void OX_CLAP_View_Interface::drainBacklog() {
    size_t sent = 0;
    while (sent < backlog.size() && plugin->tryQueueGuiParameterEvent(backlog[sent])) ++sent;
    backlog.erase(backlog.begin(), backlog.begin() + static_cast<long>(sent));
}

void OX_CLAP_View_Interface::onViewTimer() {
    if (!plugin) return;
    if (plugin->takeModulatorActivityRequest()) updateModulatorActivity(false);

    const bool hadWork = !backlog.empty() || !deferredValueEvents.empty() || !deferredGestureEnds.empty();
    drainBacklog();
    // Parameter order keeps the host's event stream the same on every run.
    auto sorted = [](const std::unordered_map<int32_t, OX_CLAP_GuiParamEvent>& map) {
        std::vector<OX_CLAP_GuiParamEvent> events;
        events.reserve(map.size());
        for (const auto& entry : map) events.push_back(entry.second);
        std::sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
        return events;
    };
    for (const OX_CLAP_GuiParamEvent& event : sorted(deferredValueEvents)) enqueue(event);
    deferredValueEvents.clear();
    for (const OX_CLAP_GuiParamEvent& event : sorted(deferredGestureEnds)) enqueue(event);
    deferredGestureEnds.clear();
    // One flush request per tick, however much waits.
    if (hadWork) plugin->requestParameterFlush();

    std::lock_guard<std::mutex> lock(valueMutex);
    for (auto pending = pendingValues.begin(); pending != pendingValues.end();) {
        const auto before = engineValuesAtChange.find(pending->first);
        if (before == engineValuesAtChange.end()) {
            OX_STD::print("Gesturing value from view not found in hashmap from audio man!");
            pending = pendingValues.erase(pending);
            continue;
        }
        const float now = engineValue(pending->first);
        const bool moved = now != before->second && !(std::isnan(now) && std::isnan(before->second));
        if (moved || ++pending->second.ticks >= kPendingTicks) {
            engineValuesAtChange.erase(before);
            pending = pendingValues.erase(pending);
        } else {
            ++pending;
        }
    }
}

// ---------------------------------------------------------------------------
// Size, presets and state

void OX_CLAP_View_Interface::resize(float width, float height) {
    if (!plugin) return;
    const auto clampSize = [](float v) {
        return std::isfinite(v) && v > 0.0f ? (v < 65535.0f ? static_cast<uint32_t>(v) : 65535u) : 0u;
    };
    if (!plugin->requestEditorResize(clampSize(width), clampSize(height))) return;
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
