// Parameters: the published engine parameters as VST 3 parameters (id =
// published index), their descriptions, value texts and conversions, and
// the controller's own value set. Ids of the MIDI-controller proxies and
// the program parameter go to OX_VST3_Proxies.cpp first.
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "OX_VST3/OX_VST3_Processor.h"
#include "OX_VST3/ZkaParameter.h"
#include "OX_PluginCore/OX_HostParamNames.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/std/OX_STD.h"
#include "platform/vst3/Vst3Strings.h"
#include "OrvexFrame/manager/OX_AudioMan.h"

using namespace vst3;

namespace {

// Used for both the unit in getParameterInfo and the value text in getParamStringByValue, so the
// two parts a host shows side by side come from the same text mode.
constexpr int32_t kDisplayTextMode = 2;
constexpr const char* kComplexLabelWarning =
    "Warning: OX_VST_base::getParameterLabel paramInfo is null. That's unexpected!";

// The linear plain value of a normalised one; the minimum for an empty range.
double linearPlain(const ParamInfo& info, double normalized) {
    // With equal bounds the formula below gives the minimum for a finite input but NaN for an
    // infinite one; returning early gives the minimum either way.
    if (info.minValue == info.maxValue) return info.minValue;
    // A range of -12 to 12 at 0.75 gives -12 + 24 * 0.75 = 6. Nothing is clamped here, so an input
    // outside 0 to 1 lands outside the range.
    return info.minValue + (static_cast<double>(info.maxValue) - info.minValue) * normalized;
}

// Rounds half away from zero.
int64_t roundHalfAway(double v) { return static_cast<int64_t>(v < 0.0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

}  // namespace

// The upper end is exclusive. Callers subtract kProxyIdBase only after this test, which keeps the
// resulting position within 0 to kProxyCount - 1.
bool OX_VST3_Processor::isProxyId(ParamID id) const {
    return id >= static_cast<ParamID>(kProxyIdBase) && id < static_cast<ParamID>(kProxyIdBase + kProxyCount);
}

// Under Cubase this is false for every id, matching getParameterCount, which then leaves the
// program parameter out. cubaseHost is settled in initialize from the host's name.
bool OX_VST3_Processor::isProgramId(ParamID id) const { return !cubaseHost && id == static_cast<ParamID>(kProgramId); }

// A non-null result also proves that the engine exists, so callers use the engine afterwards
// without testing it again. The true selects the published numbering; info->ParamID is the
// engine's internal index, used with false.
const ParamInfo* OX_VST3_Processor::publishedInfo(ParamID id) {
    if (!engine || id >= static_cast<ParamID>(engine->getNumParameters(true))) return nullptr;
    return engine->getParamInfo(static_cast<int32_t>(id), true);
}

// A host lists the parameters by title alone (an automation lane of "Phase"
// could be any of the oscillators'), so every title names its module, as
// in every format, and no two are alike. The ids stay the published indexes.
void OX_VST3_Processor::parameterTitle(const ParamInfo& info, char* out, int32_t size) {
    // One byte is kept for the terminator, so a 128-byte buffer asks for at most 127 characters.
    // The size must be at least 1, or the unsigned subtraction wraps. The engine must exist.
    copyText(out, size, OX_HostParamNames::nameOf(*engine, info, static_cast<size_t>(size) - 1).c_str());
}

// The count follows the index layout that getParameterInfo decodes: published parameters, then
// proxies, then the program parameter unless the host is Cubase. Change the two together.
int32 OX_VST3_Processor::getParameterCount() {
    if (!engine) return 0;
    return engine->getNumParameters(true) + kProxyCount + (cubaseHost ? 0 : 1);
}

tresult OX_VST3_Processor::getParameterInfo(int32 index, ParameterInfo& out) {
    if (!engine || index < 0) return kInvalidArgument;
    const int32_t published = engine->getNumParameters(true);
    // With 200 published parameters, index 200 is proxy position 0 and index 200 + kProxyCount is
    // the program parameter.
    if (index >= published) {
        const int32_t position = index - published;
        if (position < kProxyCount) return proxyParameterInfo(position, out);
        if (position == kProxyCount && !cubaseHost) return programParameterInfo(out);
        return kInvalidArgument;
    }
    const ParamInfo* info = engine->getParamInfo(index, true);
    if (!info) return kInvalidArgument;
    char title[128];
    parameterTitle(*info, title, sizeof title);
    const ZkaParameter parameter(*info);
    // This assignment replaces the whole structure, so every field set by hand has to come after
    // it.
    out = parameter.getInfo();
    copyToUtf16(title, out.title, 128);
    copyToUtf16(info->shortName, out.shortTitle, 128);
    out.id = static_cast<ParamID>(info->automationIndex);
    out.flags = parameter.canAutomate() ? ParameterInfo::kCanAutomate : ParameterInfo::kNoFlags;
    // Complex parameters are not asked for a display text; their unit becomes an empty, terminated
    // string instead.
    if (info->baseKind() != ParamInfo::kComplex) {
        const OX_ValueString text = engine->getDisplayValueText(info->ParamID, kDisplayTextMode);
        copyToUtf16(text.getUnit(), out.units, 128);
    } else {
        OX_STD::print("%s", kComplexLabelWarning);
        out.units[0] = 0;
    }
    // Either name may match, in any letter case. A step count of 1 means two states in VST 3,
    // which suits an on/off switch.
    if (strcasecmp(info->longName, "Bypass") == 0 || strcasecmp(info->shortName, "Bypass") == 0) {
        out.flags |= ParameterInfo::kIsBypass;
        out.stepCount = 1;
    }
    out.defaultNormalizedValue = ZkaParameter::normalize(info->defaultValue, info->minValue, info->maxValue);
    // Unit 0 is the root unit in VST 3, so modules are shifted by one: module 0 is reported as
    // unit 1.
    out.unitId = info->moduleId + 1;
    return kResultOk;
}

tresult OX_VST3_Processor::getParamStringByValue(ParamID id, ParamValue value, String128 string) {
    if (!string) return kInvalidArgument;
    if (isProxyId(id) || isProgramId(id)) {
        char text[16];
        std::snprintf(text, sizeof text, "%d", proxyByte(value));
        copyToUtf16(text, string, 128);
        return kResultOk;
    }
    const ParamInfo* info = publishedInfo(id);
    if (!info) return kInvalidArgument;
    const ZkaParameter parameter(*info);
    const int32_t kind = info->baseKind();
    if (kind == ParamInfo::kInteger) {
        const OX_String32* names = nullptr;
        const int32_t count = engine->getParameterValueNames(static_cast<int32_t>(id), &names, true);
        // The offset from the minimum is the position in the name list: a plain 3 in a range
        // starting at 1 picks names[2]. Without a name at that position the numeric text further
        // down is used.
        const int64_t i = roundHalfAway(parameter.toPlain(value) - info->minValue);
        if (names && i >= 0 && i < count) {
            // The extra zeroed byte terminates a name that fills its whole field.
            char name[sizeof(OX_String32) + 1] = {};
            std::memcpy(name, names[i], sizeof(OX_String32));
            copyToUtf16(name, string, 128);
            return kResultOk;
        }
    }
    if (kind == ParamInfo::kComplex) {
        OX_STD::print("%s", kComplexLabelWarning);
        parameter.toString(value, string);
        return kResultOk;
    }
    // The same conversion as in setParamNormalized, so the text describes the value that a set
    // would hand to the engine. The engine's current value is neither read nor changed.
    const float plain = static_cast<float>(linearPlain(*info, value));
    const OX_ValueString text =
        engine->getDisplayValueTextFor(info->ParamID, OX_ParamValue::fromFloat(plain), kDisplayTextMode);
    copyToUtf16(text.getValue(), string, 128);
    return kResultOk;
}

tresult OX_VST3_Processor::getParamValueByString(ParamID id, TChar* string, ParamValue& value) {
    char text[129];
    copyFromUtf16(string, 128, text, sizeof text);
    if (isProxyId(id) || isProgramId(id)) {
        char* end = nullptr;
        const long n = std::strtol(text, &end, 10);
        // No digits were found. Text after a number is ignored, so "64 x" reads as 64 and gives 64
        // / 127, about 0.504.
        if (end == text) return kInvalidArgument;
        value = static_cast<double>(n) / 127.0;
        return kResultOk;
    }
    if (!publishedInfo(id)) return kInvalidArgument;
    const std::optional<float> parsed = engine->parseValueText(static_cast<int32_t>(id), text, true, true);
    // A text the engine did not understand leaves the value alone and says so.
    if (!parsed) return kResultFalse;
    value = *parsed;
    return kResultOk;
}

ParamValue OX_VST3_Processor::normalizedParamToPlain(ParamID id, ParamValue value) {
    if (isProxyId(id)) return proxyByte(value);
    if (isProgramId(id)) return std::min(value * 127.0, 127.0);
    const ParamInfo* info = publishedInfo(id);
    return info ? linearPlain(*info, value) : value;
}

ParamValue OX_VST3_Processor::plainParamToNormalized(ParamID id, ParamValue plain) {
    if (isProxyId(id) || isProgramId(id)) return plain / 127.0;
    const ParamInfo* info = publishedInfo(id);
    return info ? ZkaParameter::normalize(plain, info->minValue, info->maxValue) : plain;
}

ParamValue OX_VST3_Processor::getParamNormalized(ParamID id) {
    if (isProxyId(id)) return proxyValues[id - kProxyIdBase].load(std::memory_order_relaxed) / 127.0;
    if (isProgramId(id)) return currentProgram.load(std::memory_order_relaxed) / 127.0;
    const ParamInfo* info = publishedInfo(id);
    if (!info) return 0.0;
    return ZkaParameter::normalize(engine->getParameterValue(static_cast<int32_t>(id), true), info->minValue,
                                   info->maxValue);
}

tresult OX_VST3_Processor::setParamNormalized(ParamID id, ParamValue value) {
    if (!engine) return kInvalidArgument;
    if (isProxyId(id)) {
        applyProxy(static_cast<int32_t>(id) - kProxyIdBase, value, 0);
        return kResultOk;
    }
    if (isProgramId(id)) {
        if (applyProgram(value)) {
            viewPresetChanged();
            wakeMainThreadService();
        }
        return kResultOk;
    }
    const ParamInfo* info = publishedInfo(id);
    if (!info) return kInvalidArgument;
    // Checked before the arithmetic, so that a NaN or an infinity cannot reach the engine.
    if (!std::isfinite(value)) return kInvalidArgument;
    const float plain = static_cast<float>(linearPlain(*info, value));
    // The engine's own value is compared before and after the set, so a set that leaves the stored
    // value as it was does not disturb the editor.
    const float before = engine->getParameterValue(static_cast<int32_t>(id), true);
    engine->setParameterValue(static_cast<int32_t>(id), true, plain);
    if (engine->getParameterValue(static_cast<int32_t>(id), true) != before) deliverToView(info->ParamID);
    return kResultOk;
}
