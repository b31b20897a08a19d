/*
 * Describes two parameters, a number and a text, and keeps their values in the object's instance
 * state. The descriptions sit in a constant table that all objects share, so they can be read
 * before any state exists, while value pointers are null until then.
 */
#include "OrvexFrame/params/OX_StandAloneParams.h"

#include <array>
#include <cstring>

namespace {

// Both are hidden from the host (0x100) and report a change to the engine
// (0x80); the list is a text of kListBytes bytes.
constexpr std::array<ParamInfo, OX_StandAloneParams::kParameterCount> kRecords = [] {
    // Records are placed by their index constants, so getParameterInfo can use the local index
    // directly.
    std::array<ParamInfo, OX_StandAloneParams::kParameterCount> r{};
    r[OX_StandAloneParams::kInterface] =
        ParamInfo("IF", "Audio Interface", ParamInfo::kInteger, kConvGeneric, 0, 100, 0).withFlags(0x180);
    r[OX_StandAloneParams::kInterfaceList] =
        ParamInfo("IFList", "Interface List", ParamInfo::kKindText, kConvGeneric, 0,
                  OX_StandAloneParams::kListBytes, 1)
            .withFlags(0x180);
    return r;
}();

}  // namespace

OX_StandAloneParams::OX_StandAloneParams(OX_EngineServices* owner, const char* objectName)
    : OX_AudioObject(owner, objectName) {
    setLayout(perChannelInstances, kParameterCount, 2, 0, 0);
}

const ParamInfo* OX_StandAloneParams::getParameterInfo(int32_t localIndex) {
    if (localIndex < 0 || localIndex >= kParameterCount) return nullptr;
    return &kRecords[static_cast<size_t>(localIndex)];
}

void* OX_StandAloneParams::getParameterPointer(int32_t localIndex) {
    if (!instanceState) return nullptr;
    switch (localIndex) {
        case 0: return instanceState;
        // The text starts right behind the four bytes of the number.
        case 1: return static_cast<uint8_t*>(instanceState) + 4;
        default: return nullptr;
    }
}

void* OX_StandAloneParams::getParameterData(int32_t localIndex) {
    // Static, so the returned pointer stays valid after the call; all objects share this buffer.
    static char text[64];
    if (localIndex != 1) return nullptr;
    OX_STD::snprintf(text, sizeof text, "%s,%s", "comma separated", "list");
    return text;
}

void OX_StandAloneParams::initState(OX_Globals*) {
    if (!instanceState) return;
    const int32_t zero = 0;
    // Only the number is set here; the text bytes are left as they are.
    std::memcpy(instanceState, &zero, 4);
}
