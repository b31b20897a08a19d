/*
 * Turns parameter values into short texts held in the fixed-size fields of an OX_ValueString.
 * convertByKind picks a converter from the record's unitKind; its toValueString then chooses
 * formatInt or formatFloat by the parameter's base kind, and those virtual methods write the text
 * through the local helpers. convert is the entry for raw 32-bit storage and ends in the same
 * toValueString. formatValueString joins the finished fields into one display string. The helpers
 * cut whatever does not fit, so long input shortens the text and never overruns a field.
 */
#include "OrvexFrame/params/OX_ValueToString.h"

#include <fmt/format.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <string_view>

#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/std/OX_STD.h"

namespace OX_ValueToString {
namespace {

// Both helpers below write up to this many bytes, so each field handed to them must be at least
// this large.
constexpr int kField = OX_ValueString::kTextBytes;  // 32 characters and the zero

// Copies at most 32 characters and terminates.
void copyField(char* field, const char* text) {
    // Null counts as empty text, so makeValueString and BooleanConverter can pass their pointers
    // on unchecked.
    if (!text) text = "";
    size_t n = 0;
    while (n < static_cast<size_t>(kField - 1) && text[n]) ++n;
    // The scan stops after 32 characters, so a longer source is not read any further.
    std::memcpy(field, text, n);
    field[n] = 0;
}

// Formats into a field, cutting what does not fit.
template <typename... Args>
void formatField(char* field, fmt::format_string<Args...> format, Args&&... args) {
    const auto result = fmt::format_to_n(field, kField - 1, format, std::forward<Args>(args)...);
    // format_to_n writes no terminator, and its size is the uncut length. A result of 40
    // characters reports 40, so the index is clamped to 32, the last byte of the field.
    field[result.size < static_cast<size_t>(kField - 1) ? result.size : static_cast<size_t>(kField - 1)] = 0;
}

OX_ValueString emptyText() { return OX_ValueString(); }

OX_ValueString withUnit(const char* unit) {
    OX_ValueString text;
    copyField(text.unit, unit);
    return text;
}

// A float's integer part as an int, saturated instead of undefined.
int32_t truncateToInt(double x) {
    // NaN fails both range comparisons below and would reach the cast, which is undefined for it,
    // so it is caught first.
    if (std::isnan(x)) return 0;
    if (x >= 2147483647.0) return INT32_MAX;
    if (x <= -2147483648.0) return INT32_MIN;
    // The cast drops the fraction toward zero: 2.7 gives 2 and -2.7 gives -2.
    return static_cast<int32_t>(x);
}

// floor(x + 0.5), saturated.
int32_t roundToInt(double x) { return truncateToInt(std::floor(x + 0.5)); }

// x in fixed notation with exactly `decimals` decimals.
void fixedText(char* field, double x, int decimals) { formatField(field, "{:.{}f}", x, decimals); }

// Three significant digits, fewer decimals for larger magnitudes: 440 reads
// 440, 12.345 reads 12.3, 0.5 reads 0.50 and 0 reads 0.00. The rounding is
// done in float, halves away from zero.
void significantText(char* field, float x, int digits) {
    // Below 1 the leading zero uses up one of the digits. For 0.5, digits drops to 2 and the
    // exponent is -1, so decimals is 2 - 1 + 1 = 2 and the text is 0.50.
    if (std::fabs(x) < 1.0f) --digits;
    // The lower bound keeps zero out of log10, which would return minus infinity.
    const float magnitude = std::fmax(std::fabs(x), 0.000001f);
    // Infinity and NaN have no exponent; they print as text with no decimals.
    const float logarithm = std::floor(std::log10(magnitude));
    // Converting an infinite logarithm to int would be undefined. Using digits in its place makes
    // decimals -1, which the next clamp turns into 0.
    const int exponent = std::isfinite(logarithm) ? static_cast<int>(logarithm) : digits;
    int decimals = digits - 1 - exponent;
    // Large values would ask for negative decimals: 44100 has exponent 4, giving 3 - 1 - 4 = -2,
    // so it prints whole.
    if (decimals < 0) decimals = 0;
    // Tiny values would ask for ever more decimals. 0.002 has exponent -3 and wants 4, is held to
    // 2 and reads 0.00.
    if (decimals > digits) decimals = digits;
    const float scale = std::pow(10.0f, static_cast<float>(decimals));
    // 12.345 with one decimal becomes 123.45, rounds to 123 and returns as 12.3. The decimals were
    // fixed before this rounding, so 9.999 reads 10.00 with four digits.
    if (scale > 0.0f && std::isfinite(x)) x = std::round(x * scale) / scale;
    fixedText(field, x, decimals);
}

// The integer, or the float with two decimals, followed by a unit.
OX_ValueString intWithUnit(int32_t value, const char* unit) {
    OX_ValueString text = withUnit(unit);
    formatField(text.value, "{}", value);
    return text;
}

OX_ValueString fixedWithUnit(float value, const char* unit) {
    OX_ValueString text = withUnit(unit);
    fixedText(text.value, value, 2);
    return text;
}

OX_ValueString genericInt(int32_t value) { return intWithUnit(value, ""); }

OX_ValueString genericFloat(float value) { return fixedWithUnit(value, ""); }

// The hertz and milliseconds rule: from 1000 on the larger unit with three
// significant digits, unless the flags keep the base unit.
OX_ValueString scaledUnit(double value, bool integral, int32_t flags, const char* baseUnit,
                          const char* largeUnit) {
    // The test looks at the value before rounding and ignores the sign. 12345 Hz reads 12.3 kHz,
    // while 999.9 Hz stays in the base unit and its three digits round it to 1000.
    if (std::fabs(value) >= 1000.0 && (flags & kBaseUnit) == 0) {
        OX_ValueString text = withUnit(largeUnit);
        significantText(text.value, static_cast<float>(value / 1000.0), 3);
        return text;
    }
    OX_ValueString text = withUnit(baseUnit);
    // Integers print without decimals here, so 5 reads 5 where the float 5.0 reads 5.00. The large
    // unit above makes no such distinction: 1000 reads 1.00 either way.
    if (integral)
        fixedText(text.value, value, 0);
    else
        significantText(text.value, static_cast<float>(value), 3);
    return text;
}

const char* const kNoteNames[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

void noteText(char* field, int32_t n) {
    // The remainder of a negative number is negative in C++, so 12 is added to keep the table
    // index in 0..11: -1 gives 11, which is B.
    const int32_t step = ((n % 12) + 12) % 12;
    // floor rather than integer division keeps the octave in step with the note below zero. 60
    // gives 5 - 1 = 4, and -1 gives -1 - 1 = -2, so it reads B-2.
    const int32_t octave = static_cast<int32_t>(std::floor(static_cast<float>(n) / 12.0f)) - 1;
    formatField(field, "{}{}", kNoteNames[step], octave);
}

}  // namespace

// --- Converter --------------------------------------------------------------

Converter::Converter(const char* converterName) { OX_STD::Strcpy32(name, converterName ? converterName : ""); }

Converter::~Converter() = default;

// The calls to formatFloat and formatInt are virtual, so a unit converter only overrides those two
// and inherits this choice by kind.
OX_ValueString Converter::toValueString(OX_IParameterProvider* provider, const ParamInfo* info,
                                        OX_ParamValue value, int32_t flags) const {
    if (!info) return emptyText();
    switch (info->baseKind()) {
        case ParamInfo::kContinuous:
        case ParamInfo::kXYAxis:
        case ParamInfo::kMeter:
            return formatFloat(value.asFloat(), flags);
        case ParamInfo::kInteger:
            return formatInt(value.asInt(), flags);
        // The value is itself the number of another parameter, resolved through the provider.
        // Without a provider, or when the parameter or its module is not found, the value text
        // stays empty.
        case ParamInfo::kParamReference: {
            OX_ValueString text;
            const int32_t target = value.asInt();
            if (target == -1) {
                copyField(text.value, "none");
                return text;
            }
            const ParamInfo* referenced = provider ? provider->getParamInfo(target, false) : nullptr;
            const OX_ModuleTableEntry* module =
                referenced ? provider->getModuleInfo(referenced->moduleId) : nullptr;
            if (referenced && module) {
                // Both names are read within their fields, and the joined
                // text is cut to the value field.
                const std::string_view moduleName(module->shortId, strnlen(module->shortId, sizeof module->shortId));
                const std::string_view longName(referenced->longName,
                                                strnlen(referenced->longName, sizeof referenced->longName));
                formatField(text.value, "{}: {}", moduleName, longName);
            }
            return text;
        }
        // kComplex also ends here when toValueString is called directly, whereas convert returns
        // the empty value string for it.
        default: {
            OX_ValueString text;
            copyField(text.value, "unknown value");
            return text;
        }
    }
}

// Flags are ignored here. BooleanConverter overrides only formatInt, so its float values still
// come out through the generic formatFloat below.
OX_ValueString Converter::formatInt(int32_t value, int32_t) const { return genericInt(value); }

OX_ValueString Converter::formatFloat(float value, int32_t) const { return genericFloat(value); }

OX_ValueString Converter::convert(OX_IParameterProvider* provider, const ParamInfo* info, const void* rawValue,
                                  int32_t flags) const {
    // info is tested first because baseKind is called on it in the same condition.
    if (!info || !rawValue || info->baseKind() == ParamInfo::kComplex) return emptyText();
    OX_ParamValue value;
    // This split must agree with the one in toValueString: a kind read there with asInt has to be
    // wrapped with fromInt here, or the bits would be taken for the wrong type.
    if (info->baseKind() == ParamInfo::kInteger || info->baseKind() == ParamInfo::kParamReference) {
        int32_t bits;
        // memcpy reads the four bytes without asking for an aligned or int-typed source.
        std::memcpy(&bits, rawValue, sizeof bits);
        value = OX_ParamValue::fromInt(bits);
    } else {
        float bits;
        std::memcpy(&bits, rawValue, sizeof bits);
        value = OX_ParamValue::fromFloat(bits);
    }
    return toValueString(provider, info, value, flags);
}

// --- the unit converters ----------------------------------------------------

RatioConverter::RatioConverter() : Converter("ratio") {}

// The ratio's second half is the unit text, so 4 joined with its unit reads 4 : 1.
OX_ValueString RatioConverter::formatInt(int32_t value, int32_t) const { return intWithUnit(value, " : 1"); }

OX_ValueString RatioConverter::formatFloat(float value, int32_t) const {
    OX_ValueString text = withUnit(" : 1");
    significantText(text.value, value, 3);
    return text;
}

HertzConverter::HertzConverter() : Converter("hertz") {}

OX_ValueString HertzConverter::formatInt(int32_t value, int32_t flags) const {
    return scaledUnit(static_cast<double>(value), true, flags, "Hz", "kHz");
}

OX_ValueString HertzConverter::formatFloat(float value, int32_t flags) const {
    return scaledUnit(static_cast<double>(value), false, flags, "Hz", "kHz");
}

MillisecondsConverter::MillisecondsConverter() : Converter("msec") {}

OX_ValueString MillisecondsConverter::formatInt(int32_t value, int32_t flags) const {
    return scaledUnit(static_cast<double>(value), true, flags, "ms", "s");
}

OX_ValueString MillisecondsConverter::formatFloat(float value, int32_t flags) const {
    return scaledUnit(static_cast<double>(value), false, flags, "ms", "s");
}

PercentConverter::PercentConverter() : Converter("percent") {}

OX_ValueString PercentConverter::formatInt(int32_t value, int32_t) const { return intWithUnit(value, "%"); }

OX_ValueString PercentConverter::formatFloat(float value, int32_t) const { return fixedWithUnit(value, "%"); }

MixConverter::MixConverter() : Converter("mix") {}

OX_ValueString MixConverter::formatInt(int32_t value, int32_t flags) const {
    // The plain-number flag is tested first and therefore wins over kShowDecimals in the float
    // version.
    if (flags & kPlainNumber) return genericInt(value);
    OX_ValueString text;
    // The subtraction is done in 64 bits because 100 minus the smallest int32 does not fit in 32.
    formatField(text.value, "{}:{}", 100 - static_cast<int64_t>(value), value);
    return text;
}

OX_ValueString MixConverter::formatFloat(float value, int32_t flags) const {
    if (flags & kPlainNumber) return genericFloat(value);
    OX_ValueString text;
    if (flags & kShowDecimals) {
        const double x = value;
        formatField(text.value, "{:.2f}:{:.2f}", 100.0 - x, x);
    } else {
        // The fraction is cut, not rounded, and the left side is taken from the cut number, so the
        // two still sum to 100: 30.9 reads 70:30.
        const int32_t whole = truncateToInt(value);
        formatField(text.value, "{}:{}", 100 - static_cast<int64_t>(whole), whole);
    }
    return text;
}

BalanceConverter::BalanceConverter() : Converter("balance") {}

OX_ValueString BalanceConverter::formatInt(int32_t value, int32_t flags) const {
    if (flags & kPlainNumber) return genericInt(value);
    const int64_t v = value;
    // Each side rises at twice the rate and is capped at 100. For 75 the left is 200 - 150 = 50
    // and the right is 150 capped to 100. 64 bits keep the doubling from overflowing.
    const int64_t left = 200 - 2 * v < 100 ? 200 - 2 * v : 100;
    const int64_t right = 2 * v < 100 ? 2 * v : 100;
    OX_ValueString text;
    formatField(text.value, "{} : {}", left, right);
    return text;
}

OX_ValueString BalanceConverter::formatFloat(float value, int32_t flags) const {
    if (flags & kPlainNumber) return genericFloat(value);
    const float x = value;
    const float left = std::fmin(2.0f * (100.0f - x), 100.0f);
    const float right = std::fmin(2.0f * x, 100.0f);
    OX_ValueString text;
    // Without decimals each side is rounded by itself, unlike the mix, which truncates: 25.3 gives
    // a right side of 50.6 and reads 100 : 51.
    if (flags & kShowDecimals)
        formatField(text.value, "{:.1f} : {:.1f}", static_cast<double>(left), static_cast<double>(right));
    else
        formatField(text.value, "{} : {}", roundToInt(left), roundToInt(right));
    return text;
}

DecibelConverter::DecibelConverter() : Converter("dbval") {}

OX_ValueString DecibelConverter::formatInt(int32_t value, int32_t) const { return intWithUnit(value, "dB"); }

OX_ValueString DecibelConverter::formatFloat(float value, int32_t) const { return fixedWithUnit(value, "dB"); }

NoteConverter::NoteConverter() : Converter("note") {}

OX_ValueString NoteConverter::formatInt(int32_t value, int32_t) const {
    OX_ValueString text;
    noteText(text.value, value);
    return text;
}

OX_ValueString NoteConverter::formatFloat(float value, int32_t) const {
    OX_ValueString text;
    // A fractional note belongs to the whole number toward zero, so 60.9 still reads C4.
    noteText(text.value, truncateToInt(value));
    return text;
}

IpsConverter::IpsConverter() : Converter("ips") {}

OX_ValueString IpsConverter::formatInt(int32_t value, int32_t) const { return intWithUnit(value, "ips"); }

OX_ValueString IpsConverter::formatFloat(float value, int32_t) const { return fixedWithUnit(value, "ips"); }

BooleanConverter::BooleanConverter(const char* converterName, const char* off, const char* on)
    : Converter(converterName), offText(off), onText(on) {}

OX_ValueString BooleanConverter::formatInt(int32_t value, int32_t) const {
    OX_ValueString text;
    // The text is copied into the result, so the returned string does not depend on offText or
    // onText afterwards.
    copyField(text.value, value <= 0 ? offText : onText);
    return text;
}

EmptyConverter::EmptyConverter() : Converter("empty") {}

OX_ValueString EmptyConverter::toValueString(OX_IParameterProvider*, const ParamInfo*, OX_ParamValue,
                                             int32_t) const {
    return emptyText();
}

// --- free functions ---------------------------------------------------------

OX_ValueString convertByKind(OX_IParameterProvider* provider, const ParamInfo* info, const OX_ParamValue* value,
                             int32_t flags) {
    if (!info || !value) return emptyText();
    // No kind leads to BooleanConverter or EmptyConverter; those have to be created directly.
    switch (info->unitKind) {
        case kConvRatio:
            return RatioConverter().toValueString(provider, info, *value, flags);
        case kConvMix:
            return MixConverter().toValueString(provider, info, *value, flags);
        case kConvPercent:
            return PercentConverter().toValueString(provider, info, *value, flags);
        case kConvHertz:
            return HertzConverter().toValueString(provider, info, *value, flags);
        case kConvMilliseconds:
            return MillisecondsConverter().toValueString(provider, info, *value, flags);
        case kConvDecibel:
            return DecibelConverter().toValueString(provider, info, *value, flags);
        case kConvInchPerSecond:
            return IpsConverter().toValueString(provider, info, *value, flags);
        case kConvNote:
            return NoteConverter().toValueString(provider, info, *value, flags);
        case kConvBalance:
            return BalanceConverter().toValueString(provider, info, *value, flags);
        default:
            return Converter("generic").toValueString(provider, info, *value, flags);
    }
}

OX_String32List buildValueNameList(OX_IParameterProvider* provider, const ParamInfo& info, int32_t flags) {
    OX_String32List names;
    if (!provider) return names;
    // The float limits are truncated toward zero and saturated, so a range of 0.5 to 3.9 lists 0,
    // 1, 2 and 3.
    const int64_t first = truncateToInt(info.minValue);
    const int64_t last = truncateToInt(info.maxValue);
    if (last < first) return names;
    names.reserve(static_cast<size_t>(last - first + 1));
    // The 64-bit counter can step past a last value of INT32_MAX and end the loop; a 32-bit one
    // would overflow.
    for (int64_t v = first; v <= last; ++v) {
        // The provider makes each text, so the list follows its valueToText and not a converter
        // chosen here.
        const OX_ValueString text =
            provider->valueToText(info.ParamID, OX_ParamValue::fromInt(static_cast<int32_t>(v)), flags);
        // An entry holds 31 characters and the zero, one character fewer than the value field.
        std::array<char, 32> entry{};
        OX_STD::Strcpy32(entry.data(), text.value);
        names.push_back(entry);
    }
    return names;
}

OX_ValueString makeValueString(const char* value, const char* unit, const char* pattern) {
    OX_ValueString text;
    copyField(text.value, value);
    copyField(text.unit, unit);
    copyField(text.format, pattern);
    return text;
}

std::string formatValueString(const OX_ValueString& text) {
    // strnlen keeps each read inside its field even when the text fills it without a terminator.
    const std::string_view value(text.value, strnlen(text.value, sizeof text.value));
    const std::string_view unit(text.unit, strnlen(text.unit, sizeof text.unit));
    const std::string_view pattern(text.format, strnlen(text.format, sizeof text.format));
    try {
        // The pattern is known only at run time, so fmt cannot check it at compile time and
        // reports a bad one by throwing. A pattern naming a field other than value or unit throws
        // too and ends in the fallback.
        return fmt::format(fmt::runtime(pattern), fmt::arg("value", value), fmt::arg("unit", unit));
    } catch (const fmt::format_error&) {
        return std::string(value) + std::string(unit);
    }
}

std::string noteName(int32_t n) {
    char field[kField];
    noteText(field, n);
    // The return builds a std::string from the local buffer before that buffer goes out of scope.
    return field;
}

}  // namespace OX_ValueToString
