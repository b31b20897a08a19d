#pragma once
// OX_CLAP_View_Interface: the editor bridge of one CLAP instance. It reads
// the engine directly; the editor's value traffic is the instance's
// OX_EditorParamCore (values gathered per tick, immediate ones and gesture
// begins at once, pending values, the backlog, the ring to the audio side).
// CLAP lets parameter changes reach the host only as events of the
// plug-in's output stream, so the audio side's flush or process call sends
// each event the ring delivers on to the host. Values the host automates
// reach the controls at the view timer's tick.
//
// Threads: [main thread] for everything, except getParameterValue [any
// thread; no allocation; the cell stays valid for 999 further calls].
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "OX_CLAP/OX_CLAP_Plugin.h"
#include "OX_View/OX_View_Interface.h"
#include "OrvexFrame/object/OX_Types.h"

using OX_CLAP_GuiParamEvent = OX_CLAP_Plugin::GuiParameterEvent;

class OX_CLAP_View_Interface : public OX_View_Interface {
public:
    static constexpr int32_t kValueRingCells = OX_EditorParamCore::kValueCells;
    static constexpr int32_t kPendingTicks = OX_EditorParamCore::kPendingTicks;
    static constexpr uint32_t kFlag2Immediate = OX_EditorParamCore::kFlag2Immediate;
    static constexpr size_t kNativeHeaderBytes = 60;

    // [main thread] The bridge of `plugin`, which outlives it.
    explicit OX_CLAP_View_Interface(OX_CLAP_Plugin* plugin);
    ~OX_CLAP_View_Interface() override;

    const ParamInfo* getParamInfo(int32_t index, bool automatable) override;
    void resize(float width, float height) override;
    void initialize(OX_ViewMan* viewMan) override;
    OX_AudioMan* getAudioMan() override;
    void view_setParameter(int32_t index, const void* value) override;
    using OX_View_Interface::getParameterValue;
    // [any thread]
    const void* getParameterValue(int32_t index) override;
    // A whole copy of a data block from the engine's published copy.
    bool readParameterData(int32_t index, void* out, size_t size) override;
    OX_ValueString engineValueToText(int32_t index, OX_ParamValue value, int32_t option) override;
    OX_ValueString engineValueToTextInUnit(int32_t index, OX_ParamValue value, int32_t unit, int32_t option) override;
    void setParameterGesture(int32_t index, bool begin) override;
    void getProcessDescription(OX_ProcessDescription* out) override;
    void* getNativeView() override { return nullptr; }
    void nativePresetChanged(const char* name) override;
    void presentPresetChanged() override;
    std::vector<uint8_t> getStateInfo(const char* moduleName) override;
    void setStateInfo(const void* data, int32_t size, const char* moduleName) override;
    // The state as a "CcnK"/"FPCh" program chunk (big-endian header of 60
    // bytes, the program name the "Presets" list's current preset, "init"
    // without one); empty without state.
    std::vector<uint8_t> getNativePresetData(const char* presetName) override;
    void onViewTimer() override;

    // Puts one event into the instance's ring (or the backlog behind what
    // waits there) and asks the host for a flush.
    void pushToPlugin(const OX_CLAP_GuiParamEvent& event);
    // "SelMod" around a module's state transfer (lists of kind 2 only).
    void selectModuleForState(const char* moduleName);
    void deselectModuleForState(const char* moduleName);

    // A "PFile" text as (name, extension): the extension is the part from
    // the last '.' when at least three characters follow it.
    static std::pair<std::string, std::string> splitPresetFileName(const std::string& text);

    // Inspection (tests).
    size_t getBacklogSize() const { return plugin ? plugin->getEditorParams().getBacklogSize() : 0; }
    size_t getPendingValueCount() { return plugin ? plugin->getEditorParams().getPendingValueCount() : 0; }
    OX_CLAP_Plugin* getPlugin() const { return plugin; }

private:
    // Shows the values the host automated since the last tick.
    void showHostValues();

    OX_CLAP_Plugin* plugin;
    int32_t numParams = 0;
    std::vector<ParamInfo> paramInfos;
};
