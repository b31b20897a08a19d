#pragma once
// OX_View_Interface: the editor's bridge to its engine and host, one subclass
// per plug-in format (and a test one). The base keeps, per parameter, the
// control ports bound to it (at most 16) and routes values both ways: a value
// set from the view goes to the engine and back to every bound port; a value
// from the engine or host reaches the bound ports through extern_setParameter.
// The parameter descriptions, values and texts come from the subclass through
// OX_IParameterProvider.
//
// Threads: [main thread] throughout.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "OrvexFrame/engine/OX_IParameterProvider.h"

class OX_ViewMan;
class OX_ViewControl;
class OX_AudioMan;
class ModulePresetList;
struct OX_ControlPort;
struct OX_ProcessDescription;

class OX_View_Interface : public OX_IParameterProvider {
public:
    static constexpr int32_t kPortsPerParameter = 16;

    OX_View_Interface() = default;
    OX_View_Interface(const OX_View_Interface&) = delete;
    OX_View_Interface& operator=(const OX_View_Interface&) = delete;
    ~OX_View_Interface() override;

    // Called from the view manager's constructor: keeps the view manager and
    // sizes the port tables to getNumParameters().
    virtual void initialize(OX_ViewMan* viewMan);
    OX_ViewMan* getViewMan() const { return viewMan; }

    // Removes the port from the parameter it is registered with, then, with
    // `connect`, enters it into the first free of the 16 entries of `id`.
    // False (logged) when all 16 are taken or the id is unknown.
    virtual bool connect(OX_ControlPort* port, int32_t id, bool connect);
    // Shows a value from the engine or host in every port bound to `id`.
    virtual void extern_setParameter(int32_t id, const void* value, int32_t flags);
    // (control, port index) of every port bound to `id`.
    virtual std::vector<std::pair<OX_ViewControl*, int32_t>> getConnectedControls(int32_t id, bool all);

    // The parameter of that module (short id or long name) and name (short
    // or long); null when none.
    virtual const ParamInfo* findParameter(const char* module, const char* name);
    using OX_IParameterProvider::getParameterValue;
    // The parameter's current value record: a float for scalar kinds, the
    // data block for kind 4; null when unknown.
    virtual const void* getParameterValue(int32_t id);
    // Sends the value to the engine (sendToEngine) and shows it in every
    // bound port.
    virtual void view_setParameter(int32_t id, const void* value);
    virtual OX_ValueString getParameterValueText(int32_t id, bool fine);
    virtual OX_ValueString getParameterValueTextInUnit(int32_t id, int32_t unit, bool fine);
    virtual void setParameterGesture(int32_t id, bool begin);
    virtual void setStringParameterByName(const char* module, const char* parameter, const char* text);

    // Host and engine hooks; the base does nothing or answers the neutral value.
    virtual bool isReady();
    virtual void refreshAllControls();
    virtual void receiveInterComMessages();
    virtual void sendInterComMessage(const char* addressee, const char* subject, const char* text);
    virtual void updateModulatorActivity(bool active);
    virtual void afterTimerTick();
    virtual void viewClosing();
    virtual OX_AudioMan* getAudioMan();
    virtual ModulePresetList* getModulePresetList(const std::string& name);
    virtual bool hostRequest(int32_t parameterId, uint32_t modifiers);
    virtual void resize(float width, float height);
    virtual void getProcessDescription(OX_ProcessDescription* out);
    // The module preset list `name` of `module` (the editor's "Presets" list
    // for the GUI file parameter); null while the bridge makes none.
    virtual ModulePresetList* createModulePresetList(const std::string& name, const std::string& module,
                                                     int32_t kind, uint32_t maxNameLength);
    // Logs the automatable parameters that no control binds.
    virtual void warnUnboundAutomatableParameters();

protected:
    // Where view_setParameter hands the value to the engine; the base does nothing.
    virtual void sendToEngine(int32_t id, const void* value);

    OX_ViewMan* viewMan = nullptr;
    // kPortsPerParameter entries per parameter, null when free.
    std::vector<OX_ControlPort*> portTable;
};
