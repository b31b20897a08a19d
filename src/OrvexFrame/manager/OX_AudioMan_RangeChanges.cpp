// Run-time changes of parameter ranges. The editor rescales the meta offsets
// to their target's units while the audio thread clamps incoming values with
// the same records, so the main thread only queues a change and the render
// applies it at the start of a block, before that block's events.
#include <cmath>

#include "OrvexFrame/engine/OX_ParameterInterface.h"
#include "OrvexFrame/manager/OX_AudioMan.h"
#include "OrvexFrame/std/OX_HotPath.h"

bool OX_AudioMan::requestParameterRange(int32_t index, float minimum, float maximum, float defaultValue) {
    if (index < 0 || index >= getNumParameters(false) || !std::isfinite(minimum) || !std::isfinite(maximum) ||
        !std::isfinite(defaultValue) || minimum > maximum) {
        OX_STD::print("ALERT! OX_AudioMan::requestParameterRange refused %d", index);
        return false;
    }
    const uint32_t written = rangeChangesWritten.load(std::memory_order_relaxed);
    if (written - rangeChangesRead.load(std::memory_order_acquire) >= kMaxRangeChanges) {
        OX_STD::print("ALERT! OX_AudioMan::requestParameterRange: too many changes waiting, %d dropped", index);
        return false;
    }
    rangeChanges[written % kMaxRangeChanges] = RangeChange{index, minimum, maximum, defaultValue};
    rangeChangesWritten.store(written + 1, std::memory_order_release);
    return true;
}

OX_RESTING_PATH void OX_AudioMan::applyParameterRangeChanges() {
    const uint32_t written = rangeChangesWritten.load(std::memory_order_acquire);
    uint32_t read = rangeChangesRead.load(std::memory_order_relaxed);
    if (read == written) return;
    ParamInfo* table = parameterCore ? parameterCore->getParamInfoTable() : nullptr;
    const int32_t count = getNumParameters(false);
    for (; read != written; ++read) {
        const RangeChange& c = rangeChanges[read % kMaxRangeChanges];
        if (!table || c.index < 0 || c.index >= count) continue;
        ParamInfo& record = table[c.index];
        record.minValue = c.minimum;
        record.maxValue = c.maximum;
        record.defaultValue = c.defaultValue;
    }
    rangeChangesRead.store(read, std::memory_order_release);
    rangesChanged.store(1, std::memory_order_release);
}

int32_t OX_AudioMan::getWaitingRangeChanges() const {
    return static_cast<int32_t>(rangeChangesWritten.load(std::memory_order_acquire) -
                                rangeChangesRead.load(std::memory_order_acquire));
}
