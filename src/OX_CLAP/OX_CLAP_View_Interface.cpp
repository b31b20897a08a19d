/*
 * Ties one editor to a CLAP plug-in instance, reading the engine directly through the plug-in and
 * passing value traffic to the shared parameter core. Construction puts that core into its set-up
 * phase, initialize ends the phase once the view has the engine's tables, and destruction closes
 * the editor in the core. A module's state transfer is bracketed by writes to a selector
 * parameter: the module's id before it, zero after it. Most methods do nothing, or return null or
 * an empty result, while the plug-in or its engine is absent.
 */
#include "OX_CLAP/OX_CLAP_View_Interface.h"

#include <cstdint>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>

#include "OX_View/OX_ViewMan.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/object/OX_Messages.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/manager/OX_AudioMan.h"

namespace {

constexpr int32_t kModuleDataPresets = 2;

}  // namespace

OX_CLAP_View_Interface::OX_CLAP_View_Interface(OX_CLAP_Plugin* aPlugin) : plugin(aPlugin) {
    // Until its set-up ends the bridge sets the engine itself.
    if (plugin) plugin->getEditorParams().editorOpened();
}

// Closing runs a last tick in the core if values or gesture ends are still gathered, so the
// plug-in must still be alive here.
OX_CLAP_View_Interface::~OX_CLAP_View_Interface() {
    if (plugin) plugin->getEditorParams().editorClosed();
}

OX_AudioMan* OX_CLAP_View_Interface::getAudioMan() { return plugin ? plugin->getEngine() : nullptr; }

void OX_CLAP_View_Interface::initialize(OX_ViewMan* aViewMan) {
    if (!plugin || !plugin->getEngine()) {
        OX_STD::print("OX_CLAP_View_Interface::initialize without an engine");
        OX_View_Interface::initialize(aViewMan);
        return;
    }
    copyEngineTables(aViewMan);
    if (viewMan) viewMan->handlePresetNameChanged();
    isInitialized = true;
    // Comes last because it changes how edits travel. Before this call an edit sets the engine at
    // once and its queued event is drained without being applied; afterwards the drain sets the
    // engine.
    plugin->getEditorParams().editorReady();
}

// ---------------------------------------------------------------------------
// Values

OX_EditorParamCore* OX_CLAP_View_Interface::editorParams() { return plugin ? &plugin->getEditorParams() : nullptr; }

void OX_CLAP_View_Interface::setParameterGesture(int32_t index, bool begin) {
    // Checked before the thread check, so a call that would be ignored anyway never reaches it.
    if (!plugin || !plugin->canUseHostParams()) return;
    plugin->checkEditorMainThread("OX_CLAP_View_Interface::setParameterGesture");
    OX_EditorBridge::setParameterGesture(index, begin);
}

void OX_CLAP_View_Interface::tellHostStateChanged() {
    if (plugin) plugin->tellHostStateChanged();
}

// ---------------------------------------------------------------------------
// Size, presets and state

// `width` x `height` are view points (the GUI's size times the interface
// scale); the host counts its own pixels, the points times its scale.
void OX_CLAP_View_Interface::resize(float width, float height) {
    if (!plugin) return;
    // Limits each side to 65535 pixels: a request for 70000 becomes 65535, while 800 passes
    // unchanged.
    const auto clampSize = [](uint32_t v) { return v < 65535u ? v : 65535u; };
    // The host is asked first. If it refuses, the stored view size stays as it was and the view
    // gets no bounds message.
    if (!plugin->requestEditorResize(clampSize(plugin->editorPixels(width)), clampSize(plugin->editorPixels(height))))
        return;
    plugin->setEditorViewSize(width, height);
    if (viewMan) {
        viewMan->send(0, OX_ViewMessage::kBoundsChanged, 0, nullptr);
        viewMan->invalidateRect(nullptr);
    }
}

// The name passed in is ignored; the view is told to refresh everything and update the preset name
// itself.
void OX_CLAP_View_Interface::nativePresetChanged(const char*) {
    if (!viewMan) return;
    viewMan->requestFullRefresh();
    viewMan->handlePresetNameChanged();
}

void OX_CLAP_View_Interface::selectModuleForState(const char* moduleName) {
    OX_ViewPresetList* list = moduleName ? getModulePresetList(moduleName) : nullptr;
    OX_AudioMan* engine = plugin ? plugin->getEngine() : nullptr;
    // A null name, an unknown list or a list of another kind leaves the selector untouched, and
    // the state call that follows still runs.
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
    // Written straight to the engine, not queued as an editor event, so the selection is made
    // before the state call that follows. A module with objectId 7 writes 7.0.
    engine->setParameterValue(selector->ParamID, false, static_cast<float>(module->objectId));
}

void OX_CLAP_View_Interface::deselectModuleForState(const char* moduleName) {
    OX_ViewPresetList* list = moduleName ? getModulePresetList(moduleName) : nullptr;
    OX_AudioMan* engine = plugin ? plugin->getEngine() : nullptr;
    // The same conditions as in selectModuleForState, except that the module itself is not looked
    // up: zero is written even when no module was found there.
    if (!list || list->getPresetKind() != kModuleDataPresets || !engine) return;
    if (const ParamInfo* selector = findParameter("PCore", "SelMod"))
        engine->setParameterValue(selector->ParamID, false, 0.0f);
}

std::vector<uint8_t> OX_CLAP_View_Interface::getStateInfo(const char* moduleName) {
    OX_AudioMan* engine = plugin ? plugin->getEngine() : nullptr;
    std::vector<uint8_t> state;
    if (!engine) return state;
    selectModuleForState(moduleName);
    // Catching here lets the deselect below run after a failed read too; the caller then gets an
    // empty vector.
    try {
        int32_t length = 1000;
        const char* bytes = engine->getStateInfo(&length, 0, nullptr);
        // Copies the bytes before the deselect changes the engine again; a null pointer or a
        // length of zero or less leaves the result empty.
        if (bytes && length > 0) state.assign(bytes, bytes + length);
    } catch (const std::exception& e) {
        OX_STD::print("OX_CLAP_View_Interface::getStateInfo: %s", e.what());
    }
    deselectModuleForState(moduleName);
    return state;
}

void OX_CLAP_View_Interface::setStateInfo(const void* data, int32_t size, const char* moduleName) {
    OX_AudioMan* engine = plugin ? plugin->getEngine() : nullptr;
    // Empty input returns before the selector is touched, so neither the engine nor the host sees
    // a change.
    if (!engine || !data || size <= 0) return;
    selectModuleForState(moduleName);
    engine->setStateInfo(static_cast<const char*>(data), size, 0);
    deselectModuleForState(moduleName);
    // Follows the deselect, so the selector is back at zero when the values are rescanned.
    plugin->rescanParameterValues();
}
