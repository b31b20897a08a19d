#include "OrvexFrame/object/OX_Types.h"

#include <pthread.h>

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "OrvexFrame/std/OX_STD.h"

// The layout is shared byte for byte with the adapters and the editor.
static_assert(std::is_trivially_copyable_v<ParamInfo>);
static_assert(std::is_standard_layout_v<ParamInfo>);
static_assert(sizeof(ParamInfo) == 264);
static_assert(offsetof(ParamInfo, shortName) == 4);
static_assert(offsetof(ParamInfo, longName) == 36);
static_assert(offsetof(ParamInfo, partnerName) == 96);
static_assert(offsetof(ParamInfo, unitKind) == 104);
static_assert(offsetof(ParamInfo, altUnitKinds) == 108);
static_assert(offsetof(ParamInfo, altUnitCount) == 140);
static_assert(offsetof(ParamInfo, unitText) == 144);
static_assert(offsetof(ParamInfo, kind) == 176);
static_assert(offsetof(ParamInfo, minValue) == 180);
static_assert(offsetof(ParamInfo, curvation) == 192);
static_assert(offsetof(ParamInfo, flags) == 196);
static_assert(offsetof(ParamInfo, moduleId) == 200);
static_assert(offsetof(ParamInfo, automationIndex) == 208);
static_assert(offsetof(ParamInfo, flags2) == 216);
static_assert(offsetof(ParamInfo, sourceMask) == 220);
static_assert(offsetof(ParamInfo, sourceMaskSet) == 236);
static_assert(offsetof(ParamInfo, aliasList) == 237);
static_assert(offsetof(ParamInfo, spare0) == 240);
static_assert(offsetof(ParamInfo, spare1) == 248);
static_assert(offsetof(ParamInfo, spare2) == 256);

namespace {

struct ConverterKindEntry {
    const char* name;
    const char* unit;
};

// Indexed by converter kind. Kind 8 (note) has neither name nor unit.
constexpr ConverterKindEntry kConverterKinds[] = {
    {"Generic", ""},       {"Ratio", ":1"},  {"Mix", ""},         {"Percent", "%"},
    {"Hertz", "Hz"},       {"Milliseconds", "ms"}, {"Decibel", "dB"}, {"InchPerSecond", ""},
    {"", ""},              {"Balance", ""},  {"Custom", ""},
};
constexpr int32_t kConverterKindCount =
    static_cast<int32_t>(sizeof kConverterKinds / sizeof kConverterKinds[0]);

size_t boundedLength(const char* text, size_t limit) {
    size_t n = 0;
    while (n < limit && text[n]) ++n;
    return n;
}

}  // namespace

const char* unitTextForKind(int32_t converterKind) {
    if (converterKind < 0 || converterKind >= kConverterKindCount) return "";
    return kConverterKinds[converterKind].unit;
}

const char* getConverterKindName(int32_t converterKind) {
    if (converterKind < 0 || converterKind >= kConverterKindCount) return "";
    return kConverterKinds[converterKind].name;
}

bool converterKindFromName(const char* name, int32_t* kind) {
    if (kind) *kind = 0;
    if (!name || !*name) return false;
    for (int32_t k = 0; k < kConverterKindCount; ++k) {
        if (std::strcmp(kConverterKinds[k].name, name) == 0) {
            if (kind) *kind = k;
            return true;
        }
    }
    return false;
}

ParamInfo::ParamInfo() : ParamInfo("", "", kInteger, kConvGeneric, 0.0f, 0.0f, 0.0f) {}

ParamInfo::ParamInfo(const char* shortText, const char* longText, int32_t kindWord,
                     int32_t unit, float minimum, float maximum, float defaultVal) {
    std::memset(static_cast<void*>(this), 0, sizeof *this);
    if (!shortText) shortText = "";
    if (!longText) longText = "";

    // Measure no further than needed to decide: these come from tables, but a
    // bad pointer to an endless text must not run away.
    const size_t shortLen = boundedLength(shortText, kShortNameMax + 1);
    const size_t longLen = boundedLength(longText, kLongNameBytes);
    if (shortLen > static_cast<size_t>(kShortNameMax))
        OX_STD::print("Error! short name is too long!");
    if (longLen >= static_cast<size_t>(kLongNameBytes))
        OX_STD::print("Error! long name is too long!");

    // Up to 7 characters are stored whole with their zero; a longer name keeps
    // its first 8 characters, ended by the cleared rest of the field.
    std::memcpy(shortName, shortText, shortLen < static_cast<size_t>(kShortNameMax) + 1
                                          ? shortLen + 1
                                          : static_cast<size_t>(kShortNameMax) + 1);
    const size_t keep = longLen < static_cast<size_t>(kLongNameBytes) - 1
                            ? longLen
                            : static_cast<size_t>(kLongNameBytes) - 1;
    std::memcpy(longName, longText, keep);
    longName[keep] = 0;

    unitKind = unit;
    OX_STD::Strcpy32(unitText, unitTextForKind(unit));
    kind = kindWord;
    minValue = minimum;
    maxValue = maximum;
    defaultValue = defaultVal;
    curvation = 0.5f;
    moduleId = -1;
    for (uint32_t& word : sourceMask) word = 0xFFFFFFFFu;
}

ParamInfo ParamInfo::ParamInfoKind2(const char* shortText, const char* longText, int32_t unit) {
    return ParamInfo(shortText, longText, kXYAxis, unit, 0.0f, 0.0f, 0.0f);
}

ParamInfo ParamInfo::withIntRange(int32_t minimum, int32_t maximum, int32_t defaultVal) {
    kind = kInteger;
    minValue = static_cast<float>(minimum);
    maxValue = static_cast<float>(maximum);
    defaultValue = static_cast<float>(defaultVal);
    return *this;
}

ParamInfo ParamInfo::withFloatRange(float minimum, float maximum, float defaultVal) {
    kind = kContinuous;
    minValue = minimum;
    maxValue = maximum;
    defaultValue = defaultVal;
    return *this;
}

ParamInfo ParamInfo::withAltUnit(int32_t converterKind) {
    altUnitKinds[0] = converterKind;
    altUnitCount = 1;
    return *this;
}

ParamInfo ParamInfo::withFlags(uint32_t bits) {
    flags |= bits;
    return *this;
}

ParamInfo ParamInfo::withFlags2(uint32_t bits) {
    flags2 |= bits;
    return *this;
}

ParamInfo ParamInfo::withAutomationOrder(uint32_t key) {
    automationOrder = key;
    return *this;
}

ParamInfo& ParamInfo::copyChecked(const ParamInfo& source) {
    OX_ASSERT(!((source.flags & kFlagModSource) && source.kind != kInteger),
              "ModSources must be integers!");
    std::memcpy(static_cast<void*>(this), &source, sizeof *this);
    return *this;
}

bool ParamInfo::matchesShortName(const char* name) const {
    if (!name) return false;
    size_t at = 0;
    do {
        const size_t len = boundedLength(shortName + at, kShortNameBytes - at);
        if (len == kShortNameBytes - at) return false;  // unterminated field
        if (len == 0 && at > 0) return false;           // the empty name ends an alias list
        if (std::strcmp(shortName + at, name) == 0) return true;
        if (!aliasList) return false;
        at += len + 1;
    } while (at < static_cast<size_t>(kShortNameBytes));
    return false;
}

void OX_STD::setThreadName(const char* name) {
    if (!name) return;
    char cut[16];
    const size_t len = boundedLength(name, sizeof cut - 1);
    std::memcpy(cut, name, len);
    cut[len] = 0;
    pthread_setname_np(pthread_self(), cut);
}
