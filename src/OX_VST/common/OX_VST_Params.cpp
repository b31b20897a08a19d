// Parameters as a VST 2 host sees them: published parameters by their
// published index, the others by their internal index + 10000; values in
// the host's 0..1 range; names, displays and labels bounded to the host's
// parameter text size.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "OX_VST/common/OX_VST_base.h"
#include "OX_PluginCore/OX_HostParamNames.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/std/OX_STD.h"
#include "OrvexFrame/manager/OX_AudioMan.h"

using namespace vst2;

namespace {

// The host's parameter texts: the size hosts of the interface's last
// version provide, terminating zero included.
constexpr size_t kTextBytes = kVstExtMaxParamStrLen;
constexpr size_t kNameCharactersKept = 23;

void copyText(char* out, const char* text) {
    if (!out) return;
    const size_t n = strnlen(text, kTextBytes - 1);
    std::memcpy(out, text, n);
    out[n] = 0;
}

}  // namespace

const ParamInfo* OX_VST_base::hostParamInfo(int32_t hostIndex) {
    if (!engine || hostIndex < 0) return nullptr;
    if (hostIndex < kInternalIndexBase) return engine->getParamInfo(hostIndex, true);
    return engine->getParamInfo(hostIndex - kInternalIndexBase, false);
}

int32_t OX_VST_base::hostIndexOf(const ParamInfo& info) {
    return (info.flags & ParamInfo::kFlagAutomatable) ? info.automationIndex : info.ParamID + kInternalIndexBase;
}

void OX_VST_base::setParameter(int32_t index, float value) {
    const ParamInfo* info = hostParamInfo(index);
    if (!info || !std::isfinite(value)) return;
    value = std::clamp(value, 0.0f, 1.0f);
    float plain = info->minValue + (info->maxValue - info->minValue) * value;
    const int32_t kind = info->baseKind();
    if (kind == ParamInfo::kInteger || kind == ParamInfo::kParamReference) plain = std::floor(plain + 0.5f);
    engine->setParameterValue(info->ParamID, false, plain);
    queueForEditor(info->ParamID);
}

float OX_VST_base::getParameter(int32_t index) {
    const ParamInfo* info = hostParamInfo(index);
    if (!info) return 0.0f;
    const float range = info->maxValue - info->minValue;
    // An empty range has no position in it: 0.
    if (range == 0.0f) return 0.0f;
    return (engine->getParameterValue(info->ParamID, false) - info->minValue) / range;
}

void OX_VST_base::getParameterName(int32_t index, char* text) {
    if (!text) return;
    if (!engine) {
        copyText(text, "empty");
        return;
    }
    const ParamInfo* info = hostParamInfo(index);
    if (!info) return;
    // The name every format gives, within what a host's field holds.
    copyText(text, OX_HostParamNames::nameOf(*engine, *info, kNameCharactersKept).c_str());
}

void OX_VST_base::getParameterDisplay(int32_t index, char* text) {
    if (!text) return;
    if (!engine) {
        copyText(text, "empty");
        return;
    }
    const ParamInfo* info = hostParamInfo(index);
    if (!info || info->baseKind() == ParamInfo::kComplex) {
        const float value = info ? engine->getParameterValue(info->ParamID, false) : 0.0f;
        std::snprintf(text, kVstMaxParamStrLen, "%.2f", static_cast<double>(value));
        return;
    }
    const OX_ValueString shown = engine->getDisplayValueText(info->ParamID, 2);
    copyText(text, shown.value);
}

void OX_VST_base::getParameterLabel(int32_t index, char* text) {
    if (!text) return;
    const ParamInfo* info = hostParamInfo(index);
    if (!info || info->baseKind() == ParamInfo::kComplex) {
        OX_STD::print("Warning: OX_VST_base::getParameterLabel paramInfo is null. That's unexpected!");
        copyText(text, "unit");
        return;
    }
    const OX_ValueString shown = engine->getDisplayValueText(info->ParamID, 2);
    copyText(text, shown.unit);
}
