#include "OX_View/OX_ModMatrixSlots.h"

#include <cstdio>

#include "OX_View/OX_View_Interface.h"
#include "OrvexFrame/object/OX_Types.h"

OX_ModMatrixSlots::OX_ModMatrixSlots(OX_View_Interface* provider) {
    if (!provider) return;
    auto find = [provider](const char* format, int32_t n) {
        char name[16];
        std::snprintf(name, sizeof name, format, n);
        const ParamInfo* info = provider->findParameter("PCore", name);
        return info ? info->ParamID : -1;
    };
    for (int32_t n = 1;; ++n) {
        Slot slot;
        slot.source = find("MMS%d", n);
        if (slot.source < 0) break;
        slot.target = find("MMT%d", n);
        slot.depth = find("MMD%d", n);
        slot.viaSource = find("MMVS%d", n);
        slot.viaDepth = find("MMVD%d", n);
        slots.push_back(slot);
    }
}
