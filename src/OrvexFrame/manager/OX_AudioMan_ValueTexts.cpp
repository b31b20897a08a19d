// Value texts: a parameter's value as text (by its module or by the
// converter of its unit kind, in an alternative unit on request) and the
// text a user types turned back into a value.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "OrvexFrame/manager/OX_AudioMan.h"
#include "OrvexFrame/engine/OX_ParameterInterface.h"
#include "OrvexFrame/params/OX_ValueToString.h"
#include "OrvexFrame/std/OX_StringUtils.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The number at the start of `text` (blanks and a '+' allowed before it,
// anything after it ignored); nothing when there is none or it is out of the
// double range.
std::optional<double> leadingDouble(const std::string& text) {
    size_t at = 0;
    while (at < text.size() && isBlank(text[at])) ++at;
    // std::from_chars accepts no leading '+', so it is skipped here. It stays in place before a
    // '-' or at the end of the text, so that "+-5" and a lone "+" fail instead of being read as
    // numbers.
    if (at < text.size() && text[at] == '+' && at + 1 < text.size() && text[at + 1] != '-') ++at;
    double value = 0.0;
    // Parsing ignores the locale, expects a '.' as the decimal point and stops at the first
    // character that does not fit: "3.5 dB" gives 3.5.
    const auto [end, error] = std::from_chars(text.data() + at, text.data() + text.size(), value);
    // std::from_chars also reads "inf" and "nan", which the finite check turns away.
    if (error != std::errc() || end == text.data() + at || !std::isfinite(value)) return std::nullopt;
    return value;
}

// The base-10 integer at the start of `text`, saturated to the int64 range.
std::optional<int64_t> leadingInteger(const char* text) {
    const char* at = text;
    while (isBlank(*at)) ++at;
    bool negative = false;
    if (*at == '+' || *at == '-') {
        negative = *at == '-';
        ++at;
    }
    const char* digits = at;
    while (*at >= '0' && *at <= '9') ++at;
    // A sign or blanks without a digit behind them are no number.
    if (at == digits) return std::nullopt;
    uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(digits, at, magnitude);
    (void)end;
    // Beyond the uint64 range std::from_chars reports an error and leaves magnitude at 0, so both
    // conditions are needed. The text "-9223372036854775808" has a magnitude one above INT64_MAX
    // and still comes out right, as INT64_MIN.
    if (error != std::errc() || magnitude > static_cast<uint64_t>(INT64_MAX))
        return negative ? INT64_MIN : INT64_MAX;
    return negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
}

// a must be null-terminated, while b may fill its bBytes without a terminator. Case is folded for
// ASCII letters only.
bool equalIgnoringCase(const char* a, const char* b, size_t bBytes) {
    const size_t la = std::strlen(a);
    const size_t lb = strnlen(b, bBytes);
    if (la != lb) return false;
    for (size_t i = 0; i < la; ++i)
        if (OX_STD::toUpperAscii(a[i]) != OX_STD::toUpperAscii(b[i])) return false;
    return true;
}

// Maps the range to 0..1 and clamps what lies outside: 5 in -10..10 gives 15 / 20 = 0.75. An empty
// range gives 0 instead of dividing by zero.
float normalize(float value, const ParamInfo& info) {
    if (info.maxValue == info.minValue) return 0.0f;
    return std::clamp((value - info.minValue) / (info.maxValue - info.minValue), 0.0f, 1.0f);
}

// Reads no further than the fixed name field, which may lack a terminator, and cuts the name to
// leave room for the terminating zero of the result.
OX_ValueString nameText(const char* name) {
    OX_ValueString text;
    const size_t n = strnlen(name, sizeof(OX_String32));
    const size_t kept = std::min(n, static_cast<size_t>(OX_ValueString::kTextBytes - 1));
    std::memcpy(text.value, name, kept);
    text.value[kept] = 0;
    return text;
}

}  // namespace

// Takes the internal index and formats the current value through getValueTextFor. An unknown index
// or a complex parameter gives a default-constructed text.
OX_ValueString OX_AudioMan::getValueText(int32_t index, int32_t style) {
    const ParamInfo* info = getParamInfo(index, false);
    if (!info || info->baseKind() == ParamInfo::kComplex) return OX_ValueString();
    float value = getParameterValue(index, false);
    // Whole-number kinds are rounded to the nearest integer before formatting, so a stored 2.9999
    // shows as 3 rather than 2.
    if (info->baseKind() == ParamInfo::kInteger || info->baseKind() == ParamInfo::kParamReference)
        value = std::floor(value + 0.5f);
    return getValueTextFor(index, OX_ParamValue::fromFloat(value), style);
}

OX_ValueString OX_AudioMan::getValueTextInUnit(int32_t index, int32_t unit, int32_t style) {
    const ParamInfo* info = getParamInfo(index, false);
    if (!info) return OX_ValueString();
    // A complex parameter holds characters rather than a number, so its content is copied as it
    // is, and unit and style play no part.
    if (info->baseKind() == ParamInfo::kComplex) {
        OX_ValueString text;
        const auto* data = static_cast<const char*>(getParameterValueComplex(index));
        if (!data) return text;
        // For complex parameters maxValue serves as the byte limit of the data. It bounds the
        // search for the terminator, and a limit of zero or less yields an empty text.
        const size_t limit = info->maxValue > 0.0f ? static_cast<size_t>(info->maxValue) : 0;
        const size_t n = std::min(strnlen(data, limit), static_cast<size_t>(OX_ValueString::kTextBytes - 1));
        std::memcpy(text.value, data, n);
        text.value[n] = 0;
        return text;
    }
    float value = getParameterValue(index, false);
    if (info->baseKind() == ParamInfo::kInteger || info->baseKind() == ParamInfo::kParamReference)
        value = std::floor(value + 0.5f);
    return getValueTextForInUnit(index, OX_ParamValue::fromFloat(value), unit, style);
}

// Formats a given value without reading the current one. Custom units try the parameter's value
// names first, then the module; everything else, and a custom unit whose module is not found, goes
// to the converter by kind.
OX_ValueString OX_AudioMan::getValueTextFor(int32_t index, OX_ParamValue value, int32_t style) {
    const ParamInfo* info = getParamInfo(index, false);
    if (!info) return OX_ValueString();
    if (info->unitKind == kConvCustom) {
        if (info->baseKind() == ParamInfo::kInteger) {
            const OX_String32* names = nullptr;
            const int32_t count = getParameterValueNames(index, &names, false);
            // Names are counted from the minimum: with a minimum of 1, value 3 is entry 2. The
            // 64-bit subtraction cannot overflow, and a value outside the list falls through to
            // the module.
            const int64_t entry = static_cast<int64_t>(value.asInt()) - static_cast<int64_t>(info->minValue);
            if (names && entry >= 0 && entry < count) return nameText(names[entry]);
        }
        if (OX_AudioObject* module = getModuleObject(info->moduleId))
            return module->getValueText(info->localIndex, value, style);
    }
    return OX_ValueToString::convertByKind(this, info, &value, style);
}

OX_ValueString OX_AudioMan::getValueTextForInUnit(int32_t index, OX_ParamValue value, int32_t unit, int32_t style) {
    const ParamInfo* info = getParamInfo(index, false);
    if (!info) return OX_ValueString();
    OX_AudioObject* module = getModuleObject(info->moduleId);
    if (!module) return OX_ValueString();
    // The clamp keeps the search inside altUnitKinds whatever count the info carries. The module
    // is asked only for a unit listed there; any other unit gives a default-constructed text.
    const int32_t count = std::clamp(info->altUnitCount, 0, static_cast<int32_t>(ParamInfo::kMaxAltUnits));
    for (int32_t i = 0; i < count; ++i)
        if (info->altUnitKinds[i] == unit) return module->getValueTextInUnit(info->localIndex, value, unit, style);
    return OX_ValueString();
}

namespace {

// The smallest alternative unit while "Convert Units" is on, else -1.
int32_t displayUnit(OX_AudioMan& engine, const ParamInfo& info) {
    int32_t on = 0;
    if (!engine.getPreferenceChoiceValue("Convert Units", &on) || on == 0) return -1;
    const int32_t count = std::clamp(info.altUnitCount, 0, static_cast<int32_t>(ParamInfo::kMaxAltUnits));
    // An empty list must leave here, since std::min_element would return its end, which must not
    // be read. With kinds 5, 3 and 9 the result is 3.
    if (count == 0) return -1;
    return *std::min_element(info.altUnitKinds, info.altUnitKinds + count);
}

}  // namespace

// Looks the preference up on every call, so a change of it shows the next time the text is
// fetched. A result of -1 from displayUnit selects the parameter's own unit.
OX_ValueString OX_AudioMan::getDisplayValueText(int32_t index, int32_t style) {
    const ParamInfo* info = getParamInfo(index, false);
    if (!info) return OX_ValueString();
    const int32_t unit = displayUnit(*this, *info);
    return unit >= 0 ? getValueTextInUnit(index, unit, style) : getValueText(index, style);
}

// Chooses the unit as getDisplayValueText does, but for a value the caller supplies.
OX_ValueString OX_AudioMan::getDisplayValueTextFor(int32_t index, OX_ParamValue value, int32_t style) {
    const ParamInfo* info = getParamInfo(index, false);
    if (!info) return OX_ValueString();
    const int32_t unit = displayUnit(*this, *info);
    return unit >= 0 ? getValueTextForInUnit(index, value, unit, style) : getValueTextFor(index, value, style);
}

// This method and the next three pass their arguments on unchanged to the getValueText family.
OX_ValueString OX_AudioMan::getParameterValueText(int32_t index, int32_t style) { return getValueText(index, style); }

OX_ValueString OX_AudioMan::valueToText(int32_t index, OX_ParamValue value, int32_t style) {
    return getValueTextFor(index, value, style);
}

OX_ValueString OX_AudioMan::getParameterValueTextInUnit(int32_t index, int32_t unit, int32_t style) {
    return getValueTextInUnit(index, unit, style);
}

OX_ValueString OX_AudioMan::valueToTextInUnit(int32_t index, OX_ParamValue value, int32_t unit, int32_t style) {
    return getValueTextForInUnit(index, value, unit, style);
}

// Finds a value by its exact, case-sensitive name and returns the minimum plus its position: with
// a minimum of 1, the third name gives 3. Every failure returns 0, and all but a missing core are
// logged.
int32_t OX_AudioMan::getValueForValueString(int32_t index, const char* text, bool published) {
    if (!parameterCore) return 0;
    const ParamInfo* info = getParamInfo(index, published);
    const OX_String32* names = nullptr;
    const int32_t count = info ? getParameterValueNames(index, &names, published) : 0;
    if (!names || count <= 0) {
        OX_STD::print("ALERT: OX_AudioMan::getValueForValueString Param %d has no value strings", index);
        return 0;
    }
    // A null text skips the search and ends in the alert below.
    for (int32_t i = 0; text && i < count; ++i)
        if (std::strncmp(names[i], text, sizeof(OX_String32)) == 0) return static_cast<int32_t>(info->minValue) + i;
    OX_STD::print("ALERT: OX_AudioMan::getValueForValueString Param %d has no value %s", index, text ? text : "");
    return 0;
}

// Only computes the value and stores nothing. The result is clamped to the parameter's range and,
// on request, scaled to 0..1; nothing is returned when the text holds no usable value or the kind
// takes no typed text.
std::optional<float> OX_AudioMan::parseValueText(int32_t index, const char* text, bool published, bool normalized) {
    const ParamInfo* info = getParamInfo(index, published);
    if (!info || !text || info->baseKind() == ParamInfo::kComplex) return std::nullopt;
    // The info is looked up with the caller's index, but values, texts and names below are read by
    // internal index, so a published one is translated first.
    const int32_t internal = published ? getInternalParameterIndex(index) : index;
    if (internal < 0) return std::nullopt;
    const float current = getParameterValue(internal, false);
    const float minimum = info->minValue;
    const float maximum = info->maxValue;

    switch (info->baseKind()) {
        case ParamInfo::kContinuous:
        case ParamInfo::kXYAxis: {
            std::string typed(text);
            // The unit shown for the current value is removed where it first occurs, with exact
            // case. Text behind the number would be ignored anyway, but a unit ahead of it would
            // stop leadingDouble.
            const OX_ValueString shown = getValueText(internal, 0);
            if (shown.unit[0]) {
                const size_t at = typed.find(shown.unit);
                if (at != std::string::npos) typed.erase(at, std::strlen(shown.unit));
            }
            // A comma is taken as a decimal point, so "1,5" gives 1.5 and "1,000" gives 1, not a
            // thousand.
            std::replace(typed.begin(), typed.end(), ',', '.');
            const std::optional<double> number = leadingDouble(typed);
            if (!number) return std::nullopt;
            // The inner clamp keeps the double within what a float can hold, because converting a
            // larger one is undefined; the outer clamp applies the parameter's range.
            const float value = std::clamp(static_cast<float>(std::clamp(*number, -3.0e38, 3.0e38)), minimum, maximum);
            return normalized ? normalize(value, *info) : value;
        }
        case ParamInfo::kInteger: {
            float value;
            // A lone sign steps the current value by one and stops at the range's ends: in 0..10,
            // "+" turns 7 into 8 and leaves 10 at 10.
            if (std::strcmp(text, "+") == 0 || std::strcmp(text, "-") == 0) {
                value = std::trunc(std::clamp(current + (text[0] == '+' ? 1.0f : -1.0f), minimum, maximum));
            } else {
                const OX_String32* names = nullptr;
                const int32_t count = getParameterValueNames(internal, &names, false);
                int32_t match = -1;
                // Names are tried before numbers, so an entry called "16" at position 4 selects
                // the minimum plus 4, not the value 16. Names whose value would exceed the maximum
                // are left out.
                for (int32_t i = 0; names && i < count && minimum + static_cast<float>(i) <= maximum; ++i) {
                    if (equalIgnoringCase(text, names[i], sizeof(OX_String32))) {
                        match = i;
                        break;
                    }
                }
                if (match >= 0) {
                    value = minimum + static_cast<float>(match);
                } else {
                    const std::optional<int64_t> number = leadingInteger(text);
                    if (!number) return std::nullopt;
                    const auto low = static_cast<int64_t>(static_cast<int32_t>(minimum));
                    const auto high = static_cast<int64_t>(static_cast<int32_t>(maximum));
                    // Clamping in 64 bits lets a saturated number land on the nearest limit
                    // instead of wrapping. std::max keeps the bounds in order, which std::clamp
                    // requires.
                    value = static_cast<float>(std::clamp(*number, low, std::max(low, high)));
                }
            }
            return normalized ? normalize(value, *info) : value;
        }
        default:
            // Parameter references end here, as they have a text but take none back.
            return std::nullopt;
    }
}
