/*
 * Connects an open VST 2 editor to its engine and host, both reached through the OX_VST_ViewHost
 * it was built with. Edits go out as normalised automation, gestures and display updates, while
 * preset names and sizes pass to the editor, the view manager or both. The parameter core is told
 * when the editor opens, is ready and closes, in that order. Most host-facing steps do nothing
 * when the editor pointer is null.
 */
#include "OX_VST/common/OX_VST_View_Interface.h"

#include <cstdint>
#include <cmath>
#include <cstring>

#include "OX_View/OX_ViewMan.h"
#include "platform/x11/view/OX_X11EditorView.h"
#include "platform/x11/view/OX_X11ViewMan.h"
#include "OX_PluginCore/OX_EditorParamCore.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/manager/OX_AudioMan.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

constexpr int32_t kModulePresets = 2;

}  // namespace

OX_VST_View_Interface::OX_VST_View_Interface(OX_VST_ViewHost* anEditor) : editor(anEditor) {
    presetFileExtension = "fxp";
    // The pointer is set in the initialiser list, so editorParams() already works here; during
    // construction the call resolves to this class's own version.
    if (OX_EditorParamCore* core = editorParams()) core->editorOpened();
}

OX_VST_View_Interface::~OX_VST_View_Interface() {
    OX_STD::print("OX_VST_View_Interface::~OX_VST_View_Interface()");
    // The core hears of the close before the tables below are emptied.
    if (OX_EditorParamCore* core = editorParams()) core->editorClosed();
    liveTag = 0;
    parameters.clear();
    moduleTable.clear();
    automatableMap.clear();
    OX_STD::print("Complete: OX_VST_View_Interface::~OX_VST_View_Interface");
}

OX_AudioMan* OX_VST_View_Interface::getAudioMan() { return editor ? editor->getEngine() : nullptr; }

void OX_VST_View_Interface::initialize(OX_ViewMan* aViewMan) {
    OX_EditorBridge::initialize(aViewMan);
    // Set only after the base has finished, so a presentPresetChanged arriving during
    // initialisation is dropped; the core hears of readiness last.
    ready = true;
    if (OX_EditorParamCore* core = editorParams()) core->editorReady();
}

OX_EditorParamCore* OX_VST_View_Interface::editorParams() { return editor ? editor->getEditorParams() : nullptr; }

void OX_VST_View_Interface::serviceInstance() {
    if (editor) editor->serviceEditorTick();
}

void OX_VST_View_Interface::tellHostValue(const ParamInfo& info, float value) {
    if (!editor) return;
    // An empty range has nothing to automate: 0.
    const float normalized =
        info.minValue == info.maxValue ? 0.0f : (value - info.minValue) / (info.maxValue - info.minValue);
    // For a range of -12 to 12, a value of 6 is sent as 18 / 24 = 0.75. The result is not clamped,
    // so it relies on the value lying within the range.
    editor->setParameterAutomated(info.automationIndex, normalized);
}

void OX_VST_View_Interface::tellHostGesture(const ParamInfo& info, bool begin) {
    if (!editor) return;
    if (begin)
        editor->beginEdit(info.automationIndex);
    else
        editor->endEdit(info.automationIndex);
}

void OX_VST_View_Interface::tellHostStateChanged() {
    if (editor) editor->updateDisplay();
}

int32_t OX_VST_View_Interface::hostSize(float points, float scale) {
    // Rounds to the nearest whole unit instead of cutting off the fraction. The scale is a divisor
    // and must not be 0.
    return static_cast<int32_t>(std::lround(OX_X11EditorView::pixelsFor(points, scale) / static_cast<double>(scale)));
}

// The host window takes the new size in its units, and the editor's view
// and window (drawn at the host's toolkit's scale: VST 2 knows no scale of
// its own) follow it.
void OX_VST_View_Interface::resize(float width, float height) {
    if (!editor) return;
    // The cast gives null for a missing or different view manager; the scale is then 1 and only
    // the editor and the host window are resized.
    auto* platform = dynamic_cast<OX_X11ViewMan*>(viewMan);
    const float scale = platform ? platform->getHostScale() : 1.0f;
    const int32_t w = hostSize(width, scale);
    const int32_t h = hostSize(height, scale);
    editor->setEditorSize(static_cast<float>(w), static_cast<float>(h));
    editor->sizeWindow(w, h);
    // The view gets the original points, not the rounded host units.
    if (platform) platform->setViewSize(width, height);
}

void OX_VST_View_Interface::nativePresetChanged(const char* name) {
    if (viewMan) {
        viewMan->requestFullRefresh();
        viewMan->handlePresetNameChanged();
    }
    if (editor) editor->storeProgramName(name ? name : "");
}

void OX_VST_View_Interface::presentPresetChanged() {
    if (ready) OX_EditorBridge::presentPresetChanged();
}

// Loads a state into the engine, for one module when moduleName leads to a module preset list. In
// that case the "SelMod" parameter points at the module during the load and returns to 0
// afterwards. Without such a list, or when the module is not found, the state is loaded with no
// selection made.
void OX_VST_View_Interface::setStateInfo(const void* data, int32_t size, const char* moduleName) {
    OX_AudioMan* engine = getAudioMan();
    if (!engine || !data || size <= 0) return;
    OX_ViewPresetList* list = moduleName ? getModulePresetList(moduleName) : nullptr;
    const ParamInfo* selector = list && list->getPresetKind() == kModulePresets ? findParameter("PCore", "SelMod")
                                                                                 : nullptr;
    const OX_ModuleTableEntry* module = selector ? findModuleByName(moduleName) : nullptr;
    // The selection shows in the editor like any edit, but the state load
    // needs it in the engine now, not at the audio side's next block.
    if (selector && module) {
        const float index = static_cast<float>(module->objectId);
        view_setParameter(selector->ParamID, &index);
        engine->setParameterValue(selector->ParamID, false, index);
    }
    engine->setStateInfo(static_cast<const char*>(data), size, 0);
    if (editor) editor->updateDisplay();
    // Tests the selector alone, so it is set to 0 even if no module was found. As before the load,
    // both the editor's path and the engine get the value, so neither keeps the old selection.
    if (selector) {
        const float none = 0.0f;
        view_setParameter(selector->ParamID, &none);
        engine->setParameterValue(selector->ParamID, false, none);
    }
}

void OX_VST_View_Interface::externSetPresetName(const char* name) {
    OX_ViewPresetList* presets = getModulePresetList("Presets");
    if (!presets) return;
    const std::string text = name ? name : "";
    // An unchanged name does not select the preset again, but the view manager is still told
    // below.
    if (text != presets->getCurrentPresetName()) presets->setCurrentPreset(text, "fxp", -1);
    if (viewMan) viewMan->handlePresetNameChanged();
}
