#pragma once
// OX_CLAP_View_Interface: the editor bridge of one CLAP instance. It reads
// the engine directly; the editor's value, gesture and timer traffic are
// OX_EditorBridge's shared steps over the instance's OX_EditorParamCore
// (values gathered per tick, immediate ones and gesture begins at once,
// pending values, the backlog, the ring to the audio side). CLAP lets
// parameter changes reach the host only as events of the plug-in's output
// stream, so this bridge tells the host nothing of a value or gesture
// itself: the audio side's flush or process call sends each event the ring
// delivers on to the host. Values the host automates reach the controls at
// the view timer's tick.
//
// Threads: [main thread] for everything, except getParameterValue [any
// thread; no allocation; the cell stays valid for 999 further calls].
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "OX_CLAP/OX_CLAP_Plugin.h"
#include "OX_PluginCore/editor/OX_EditorBridge.h"
#include "OrvexFrame/object/OX_Types.h"

using OX_CLAP_GuiParamEvent = OX_CLAP_Plugin::GuiParameterEvent;

class OX_CLAP_View_Interface : public OX_EditorBridge {
public:
    static constexpr int32_t kValueRingCells = OX_EditorParamCore::kValueCells;
    static constexpr int32_t kPendingTicks = OX_EditorParamCore::kPendingTicks;
    static constexpr size_t kNativeHeaderBytes = kProgramHeaderBytes;

    // [main thread] The bridge of `plugin`, which outlives it.
    explicit OX_CLAP_View_Interface(OX_CLAP_Plugin* plugin);
    ~OX_CLAP_View_Interface() override;

    void resize(float width, float height) override;
    void initialize(OX_ViewMan* viewMan) override;
    OX_AudioMan* getAudioMan() override;
    // Only while the host's parameter extension is complete (the events
    // would have nowhere to go), on the main thread.
    void setParameterGesture(int32_t index, bool begin) override;
    void* getNativeView() override { return nullptr; }
    void nativePresetChanged(const char* name) override;
    std::vector<uint8_t> getStateInfo(const char* moduleName) override;
    void setStateInfo(const void* data, int32_t size, const char* moduleName) override;

    // "SelMod" around a module's state transfer (lists of kind 2 only).
    void selectModuleForState(const char* moduleName);
    void deselectModuleForState(const char* moduleName);

    // Inspection (tests).
    size_t getBacklogSize() const { return plugin ? plugin->getEditorParams().getBacklogSize() : 0; }
    size_t getPendingValueCount() { return plugin ? plugin->getEditorParams().getPendingValueCount() : 0; }
    OX_CLAP_Plugin* getPlugin() const { return plugin; }

protected:
    // --- how the CLAP host hears of the editor (OX_EditorBridge) --------------------------
    OX_EditorParamCore* editorParams() override;
    // The host's project is marked changed (mark_dirty).
    void tellHostStateChanged() override;

private:
    OX_CLAP_Plugin* plugin;
};
