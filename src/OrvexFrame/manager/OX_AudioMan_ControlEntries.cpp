// Control-entry routing: each control entry (a modulation-matrix slot) names
// a target parameter; the circuits that apply and undo it are worked out
// here on the audio thread, at the start of a block, whenever the routing was
// marked stale. List A of a circuit holds the entries it applies (the last
// circuit in object order not after the target's module), list B those it
// undoes (the nearest enclosing circuit of the target's module).
#include "OrvexFrame/manager/OX_AudioMan.h"
#include "OrvexFrame/engine/OX_ParameterInterface.h"

namespace {

// The position of `id` in the ascending circuit ids, or -1.
int32_t circuitPosition(const int32_t* ids, int32_t count, int32_t id) {
    for (int32_t k = 0; k < count; ++k)
        if (ids[k] == id) return k;
    return -1;
}

}  // namespace

void OX_AudioMan::updateControlEntries() {
    OX_Globals* g = globals;
    blockRender.controlEntriesDirty.store(0, std::memory_order_relaxed);
    if (!g) return;
    refreshCountdown.store(0, std::memory_order_relaxed);
    // The circuits' matrix slots decide whether they can rest.
    noteRestChange();
    const int32_t circuits = g->numCircuits;
    const int32_t entries = g->numControlEntries;
    for (int32_t k = 0; k < circuits; ++k) {
        g->circuitValuesA[k] = 0;
        g->circuitValuesB[k] = 0;
    }
    if (!parameterCore || entries <= 0 || circuits <= 0) return;
    const int32_t parameters = getNumParameters(false);
    ParamInfo* table = parameterCore->getParamInfoTable();
    if (!table) return;

    for (int32_t e = 0; e < entries; ++e) {
        OX_ControlEntry& entry = g->controlEntryBuffers[e];
        const int32_t target = entry.targetIndex;
        if (target < 0 || target >= parameters) continue;
        const ParamInfo& info = table[target];
        if (info.baseKind() != ParamInfo::kContinuous) continue;
        float* value = parameterCore->getParameterValuePointer(target);
        const int32_t owner = info.moduleId;

        // List B: the nearest enclosing circuit, the module itself included.
        int32_t kB = -1;
        for (OX_AudioObject* o = getModuleObject(owner); o && kB < 0; o = o->getParentObject())
            kB = circuitPosition(g->circuitObjectIds, circuits, o->getObjectId());
        if (kB < 0) continue;
        // List A: the last circuit whose id is not above the owner's.
        int32_t kA = -1;
        for (int32_t k = 0; k < circuits; ++k)
            if (g->circuitObjectIds[k] <= owner) kA = k;
        if (kA < 0) continue;

        g->circuitEntryValuesA[kA * entries + g->circuitValuesA[kA]++] = e;
        g->circuitEntryValuesB[kB * entries + g->circuitValuesB[kB]++] = e;
        entry.target = value;
        entry.minimum = info.minValue;
        entry.maximum = info.maxValue;
        entry.scale = (info.maxValue - info.minValue) * 0.01f;
    }
}
