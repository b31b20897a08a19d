#pragma once
// OX_CLAP_View_Interface: the editor bridge of one CLAP instance. It reads
// the engine directly, but CLAP lets parameter changes reach the host only as
// events of the plug-in's output stream (its parameter flush or its process
// call), so the editor's changes travel as events through the instance's GUI
// parameter ring:
// - values of ordinary parameters are gathered per parameter and sent once
//   per view-timer tick (the last value of the tick); values of immediate
//   parameters (second flag word 0x100, e.g. "RNote", "RVel") and gesture
//   begins go at once; a gesture end waits for the tick after the values;
// - while an event waits, getParameterValue shows the value the user set
//   (a pending value) until the engine's value moves, at most 30 ticks;
// - events the ring cannot take wait in a backlog, in order (values of one
//   parameter merged to the last, gestures of one parameter that end and
//   begin again merged into one), and go first at the next tick: nothing is
//   dropped, and the host is asked for one flush per tick, never in a loop.
//
// Threads: [main thread] for everything, except getParameterValue [any
// thread; no allocation; the cell stays valid for 999 further calls].
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "OX_CLAP/OX_CLAP_Plugin.h"
#include "OX_View/OX_View_Interface.h"
#include "OrvexFrame/object/OX_Types.h"

using OX_CLAP_GuiParamEvent = OX_CLAP_Plugin::GuiParameterEvent;

class OX_CLAP_View_Interface : public OX_View_Interface {
public:
    static constexpr int32_t kValueRingCells = 1000;
    // A pending value the engine never takes over (rounded away, refused) is
    // retired after this many ticks.
    static constexpr int32_t kPendingTicks = 30;
    // Second flag word: editor changes must reach the plug-in at once.
    static constexpr uint32_t kFlag2Immediate = 0x100;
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
    size_t getBacklogSize() const { return backlog.size(); }
    size_t getPendingValueCount();
    OX_CLAP_Plugin* getPlugin() const { return plugin; }

private:
    bool isImmediate(const ParamInfo& info) const { return (info.flags2 & kFlag2Immediate) != 0; }
    // Into the ring, or the backlog when it is full or not empty; no flush.
    void enqueue(const OX_CLAP_GuiParamEvent& event);
    void addToBacklog(const OX_CLAP_GuiParamEvent& event);
    // Moves the backlog into the ring in order while there is room.
    void drainBacklog();
    float engineValue(int32_t index) const;

    OX_CLAP_Plugin* plugin;
    std::mutex valueMutex;  // guards the ring cells and the pending values
    std::atomic<uint64_t> valueRingPos{0};
    float valueRing[kValueRingCells] = {};
    int32_t numParams = 0;
    std::vector<ParamInfo> paramInfos;
    std::unordered_map<int32_t, OX_CLAP_GuiParamEvent> deferredValueEvents;
    std::unordered_map<int32_t, OX_CLAP_GuiParamEvent> deferredGestureEnds;
    std::unordered_map<int32_t, float> engineValuesAtChange;
    struct Pending {
        float value = 0.0f;
        int32_t ticks = 0;
    };
    std::unordered_map<int32_t, Pending> pendingValues;
    std::vector<OX_CLAP_GuiParamEvent> backlog;
    bool stateChanged = false;  // an unpublished value was edited since the last tick
};
