#include "OX_View/OX_View_Interface.h"

#include <cstring>

#include "OX_View/OX_ViewControl.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/object/OX_Types.h"

OX_View_Interface::~OX_View_Interface() = default;

void OX_View_Interface::initialize(OX_ViewMan* aViewMan) {
    viewMan = aViewMan;
    const int32_t n = getNumParameters();
    portTable.assign(static_cast<size_t>(n > 0 ? n : 0) * kPortsPerParameter, nullptr);
}

bool OX_View_Interface::connect(OX_ControlPort* port, int32_t id, bool doConnect) {
    if (!port) return false;
    // First leave the parameter the port is registered with now.
    for (OX_ControlPort*& entry : portTable)
        if (entry == port) entry = nullptr;
    if (!doConnect) return true;
    const int32_t n = static_cast<int32_t>(portTable.size() / kPortsPerParameter);
    if (id < 0 || id >= n) {
        OX_STD::print("Error: OX_View_Interface::connect, no such parameter: %d", id);
        return false;
    }
    OX_ControlPort** slots = &portTable[static_cast<size_t>(id) * kPortsPerParameter];
    for (int32_t i = 0; i < kPortsPerParameter; ++i) {
        if (!slots[i]) {
            slots[i] = port;
            return true;
        }
    }
    const ParamInfo* info = getParamInfo(id, false);
    OX_STD::print("Error: OX_View_Interface::connect, no empty slot found to connect parameter. param: %s",
                  info ? info->longName : "");
    return false;
}

void OX_View_Interface::extern_setParameter(int32_t id, const void* value, int32_t) {
    const int32_t n = static_cast<int32_t>(portTable.size() / kPortsPerParameter);
    if (id < 0 || id >= n) return;
    // Copy first: a control may rebind ports while it takes the value.
    OX_ControlPort* slots[kPortsPerParameter];
    std::memcpy(slots, &portTable[static_cast<size_t>(id) * kPortsPerParameter], sizeof slots);
    for (OX_ControlPort* port : slots) {
        if (port && port->owner && port->type) port->owner->setParameterValue(port->type->index, value);
    }
}

std::vector<std::pair<OX_ViewControl*, int32_t>> OX_View_Interface::getConnectedControls(int32_t id, bool) {
    std::vector<std::pair<OX_ViewControl*, int32_t>> out;
    const int32_t n = static_cast<int32_t>(portTable.size() / kPortsPerParameter);
    if (id < 0 || id >= n) return out;
    for (int32_t i = 0; i < kPortsPerParameter; ++i) {
        OX_ControlPort* port = portTable[static_cast<size_t>(id) * kPortsPerParameter + i];
        if (port && port->owner && port->type) out.emplace_back(port->owner, port->type->index);
    }
    return out;
}

const ParamInfo* OX_View_Interface::findParameter(const char* module, const char* name) {
    if (!module || !name) return nullptr;
    const int32_t n = getNumParameters();
    for (int32_t i = 0; i < n; ++i) {
        const ParamInfo* info = getParamInfo(i, false);
        if (!info) continue;
        if (std::strcmp(info->shortName, name) != 0 && std::strcmp(info->longName, name) != 0) continue;
        const OX_ModuleTableEntry* entry = getModuleInfo(info->moduleId);
        if (!entry) continue;
        if (std::strcmp(entry->shortId, module) == 0 || std::strcmp(entry->longName, module) == 0) return info;
    }
    return nullptr;
}

const void* OX_View_Interface::getParameterValue(int32_t) { return nullptr; }

void OX_View_Interface::view_setParameter(int32_t id, const void* value) {
    sendToEngine(id, value);
    extern_setParameter(id, value, 0);
}

void OX_View_Interface::sendToEngine(int32_t, const void*) {}

OX_ValueString OX_View_Interface::getParameterValueText(int32_t id, bool fine) {
    OX_IParameterProvider* provider = this;
    return provider->getParameterValueText(id, fine ? 1 : 0);
}

OX_ValueString OX_View_Interface::getParameterValueTextInUnit(int32_t id, int32_t unit, bool fine) {
    OX_IParameterProvider* provider = this;
    return provider->getParameterValueTextInUnit(id, unit, fine ? 1 : 0);
}

void OX_View_Interface::setParameterGesture(int32_t, bool) {}
void OX_View_Interface::setStringParameterByName(const char*, const char*, const char*) {}
bool OX_View_Interface::isReady() { return true; }
void OX_View_Interface::refreshAllControls() {
    const int32_t n = getNumParameters();
    for (int32_t i = 0; i < n; ++i)
        if (const void* value = getParameterValue(i)) extern_setParameter(i, value, 0);
}
void OX_View_Interface::receiveInterComMessages() {}
void OX_View_Interface::sendInterComMessage(const char*, const char*, const char*) {}
void OX_View_Interface::updateModulatorActivity(bool) {}
void OX_View_Interface::afterTimerTick() {}
void OX_View_Interface::viewClosing() {}
OX_AudioMan* OX_View_Interface::getAudioMan() { return nullptr; }
ModulePresetList* OX_View_Interface::getModulePresetList(const std::string&) { return nullptr; }
bool OX_View_Interface::hostRequest(int32_t, uint32_t) { return false; }
void OX_View_Interface::resize(float, float) {}
void OX_View_Interface::getProcessDescription(OX_ProcessDescription*) {}
ModulePresetList* OX_View_Interface::createModulePresetList(const std::string&, const std::string&, int32_t,
                                                             uint32_t) {
    return nullptr;
}
void OX_View_Interface::warnUnboundAutomatableParameters() {}
