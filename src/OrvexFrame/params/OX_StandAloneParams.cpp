#include "OrvexFrame/params/OX_StandAloneParams.h"

#include <array>
#include <cstring>

namespace {

// Built once per process (thread-safe as a function-local static).
std::array<ParamInfo, 2>& records() {
    static std::array<ParamInfo, 2> table = [] {
        std::array<ParamInfo, 2> r;
        r[0].copyChecked(ParamInfo("IF", "Audio Interface", 0, 0, 0, 100, 0).withFlags(0x180));
        r[1].copyChecked(ParamInfo("IFList", "Interface List", 0x604, 0, 0, 2048, 1).withFlags(0x180));
        return r;
    }();
    return table;
}

}  // namespace

OX_StandAloneParams::OX_StandAloneParams(OX_EngineServices* owner, const char* objectName)
    : OX_AudioObject(owner, objectName) {
    setLayout(perChannelInstances, 2, 2, 0, 0);
}

ParamInfo* OX_StandAloneParams::getParameterInfo(int32_t localIndex) {
    if (localIndex < 0 || localIndex > 1) return nullptr;
    return &records()[static_cast<size_t>(localIndex)];
}

void* OX_StandAloneParams::getParameterPointer(int32_t localIndex) {
    if (!instanceState) return nullptr;
    switch (localIndex) {
        case 0: return instanceState;
        case 1: return static_cast<uint8_t*>(instanceState) + 4;
        default: return nullptr;
    }
}

void* OX_StandAloneParams::getParameterData(int32_t localIndex) {
    static char text[64];
    if (localIndex != 1) return nullptr;
    OX_STD::snprintf(text, sizeof text, "%s,%s", "comma separated", "list");
    return text;
}

void OX_StandAloneParams::initState(OX_Globals*) {
    if (!instanceState) return;
    const int32_t zero = 0;
    std::memcpy(instanceState, &zero, 4);
}
