/*
 * Translates one engine parameter into the terms of a VST 3 host and back: id, info record, 0..1
 * value and text. The constructor copies the engine's record and derives the host's from it, and
 * the conversions work on that copy. Text goes through the plain value in both directions, so it
 * follows the same clamping and stepping as numbers. hostIdOf and findInfo split the ids at the
 * same base and have to change together.
 */
#include "OX_VST3/ZkaParameter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "OrvexFrame/engine/OX_IParameterProvider.h"
#include "OrvexFrame/std/OX_STD.h"
#include "OrvexFrame/std/OX_DeferredLog.h"
#include "platform/vst3/Vst3Strings.h"

using namespace vst3;

namespace {

bool published(const ParamInfo& p) { return (p.flags & ParamInfo::kFlagAutomatable) != 0; }

double clampUnit(double value) {
    // Negated so that NaN, which fails every comparison, ends up as 0.
    if (!(value >= 0.0)) return 0.0;  // below 0 or not a number
    return value > 1.0 ? 1.0 : value;
}

}  // namespace

ZkaParameter::ZkaParameter(const ParamInfo& source, OX_DeferredLog* deferred) : param(source), log(deferred) {
    info.id = hostIdOf(param);
    const int32_t kind = param.baseKind();
    if (kind == ParamInfo::kInteger) {
        const double range = static_cast<double>(param.maxValue) - param.minValue;
        // The number of steps is one less than the number of values: 1 to 8 gives 7. A negative
        // range, or one too large for int32, gives 0.
        info.stepCount = range >= 0.0 && range < 2147483647.0 ? static_cast<int32>(range) : 0;
    } else if (kind == ParamInfo::kMeter) {
        info.stepCount = 0;
        info.flags |= ParameterInfo::kIsReadOnly;
    }
    // Unit 0 is the root unit in VST 3, so module 0 becomes unit 1.
    info.unitId = param.moduleId + 1;
    if (published(param)) info.flags |= ParameterInfo::kCanAutomate;
    info.defaultNormalizedValue = normalize(param.defaultValue, param.minValue, param.maxValue);
    copyToUtf16(param.longName, info.title, 128);
    copyToUtf16(param.shortName, info.shortTitle, 128);
    info.units[0] = 0;
    normalized = toNormalized(param.defaultValue);
}

// The limits are tested on the unsigned id, so the casts below cannot turn negative. Id 100005
// asks for index 5 of the internal list.
const ParamInfo* ZkaParameter::findInfo(OX_IParameterProvider& provider, ParamID id) {
    if (id < static_cast<ParamID>(kInternalIdBase)) {
        if (static_cast<int32_t>(id) >= provider.countParameters(true)) return nullptr;
        return provider.getParamInfo(static_cast<int32_t>(id), true);
    }
    if (id >= static_cast<ParamID>(kFirstForeignId)) return nullptr;
    const int32_t index = static_cast<int32_t>(id) - kInternalIdBase;
    if (index >= provider.countParameters(false)) return nullptr;
    return provider.getParamInfo(index, false);
}

ParamID ZkaParameter::hostIdOf(const ParamInfo& p) {
    return static_cast<ParamID>(published(p) ? p.automationIndex : p.ParamID + kInternalIdBase);
}

double ZkaParameter::normalize(double plain, float minimum, float maximum) {
    if (minimum == maximum || !std::isfinite(plain)) return 0.0;
    // Also works for a reversed range: 2.5 between 10 and 0 gives -7.5 / -10 = 0.75.
    return clampUnit((plain - minimum) / (static_cast<double>(maximum) - minimum));
}

bool ZkaParameter::setNormalized(double value) {
    const double v = clampUnit(value);
    if (v == normalized) return false;
    normalized = v;
    return true;
}

double ZkaParameter::toPlain(double value) const {
    const double v = clampUnit(value);
    const float minimum = param.minValue;
    const float maximum = param.maxValue;
    if (param.baseKind() != ParamInfo::kInteger) {
        if (minimum == maximum) return minimum;
        return minimum + (maximum - minimum) * static_cast<float>(v);
    }
    if (info.stepCount == 0) return minimum;
    const double range = static_cast<double>(maximum) - minimum;
    // Differs when the range has a fraction, as stepCount was cut to a whole number: 0 to 2.5 has
    // 2 steps. The calculation goes on with the full range.
    if (range != static_cast<double>(info.stepCount)) {
        if (log)
            log->postText("ALERT! VST3 toPlain stepCount != (double)info.stepCount for Param %s", param.longName);
        else
            OX_STD::print("ALERT! VST3 toPlain stepCount != (double)info.stepCount for Param %s", param.longName);
    }
    // For 0 to 3, a value of 0.5 gives floor(4 x 0.5) = 2; at 1.0 the product is 4 and min brings
    // it back to 3.
    return minimum + std::floor(std::min(range, (range + 1.0) * v));
}

double ZkaParameter::toNormalized(double plain) const { return normalize(plain, param.minValue, param.maxValue); }

void ZkaParameter::toString(double value, String128 text) const {
    char buffer[kTextUnits + 1];
    // snprintf cuts a longer number to 32 characters and still ends it with a zero.
    std::snprintf(buffer, sizeof buffer, "%.2f", toPlain(value));
    copyToUtf16(buffer, text, 128);
}

bool ZkaParameter::fromString(const TChar* text, double& normalizedOut) const {
    char buffer[129];
    if (copyFromUtf16(text, 128, buffer, sizeof buffer) == 0) return false;
    char* end = nullptr;
    const double plain = std::strtod(buffer, &end);
    // strtod stops at the first character that does not fit, so "12.5 dB" reads as 12.5. Text
    // without a leading number is refused, and so are "inf" and "nan".
    if (end == buffer || !std::isfinite(plain)) return false;
    normalizedOut = toNormalized(plain);
    return true;
}

bool ZkaParameter::isTypeOf(const char* name, bool askBaseClass) {
    if (!name) return false;
    if (std::strcmp(name, "Parameter") == 0) return true;
    return askBaseClass && std::strcmp(name, "FObject") == 0;
}
