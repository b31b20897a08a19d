#pragma once
// ParamInfo, the description record of one parameter, with the builders that
// module tables are written with, and the converter-kind tables.
//
// The record is a plain value of fixed layout (264 bytes, no hidden padding):
// the engine hands whole tables of it to the plug-in adapters and the editor
// byte for byte, so the field order and widths below must not change.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

// Converter kinds: choose the value-to-text converter and the unit text.
enum OX_ConverterKind : int32_t {
    kConvGeneric = 0,
    kConvRatio = 1,
    kConvMix = 2,
    kConvPercent = 3,
    kConvHertz = 4,
    kConvMilliseconds = 5,
    kConvDecibel = 6,
    kConvInchPerSecond = 7,
    kConvNote = 8,
    kConvBalance = 9,
    kConvCustom = 10,
};

// The name of each converter kind as GUI scripts write it and its unit text,
// indexed by kind. Kind 8 (note) has neither name nor unit.
struct OX_ConverterKindEntry {
    const char* name;
    const char* unit;
};
inline constexpr OX_ConverterKindEntry kConverterKindTable[] = {
    {"Generic", ""},       {"Ratio", ":1"},  {"Mix", ""},         {"Percent", "%"},
    {"Hertz", "Hz"},       {"Milliseconds", "ms"}, {"Decibel", "dB"}, {"InchPerSecond", ""},
    {"", ""},              {"Balance", ""},  {"Custom", ""},
};
inline constexpr int32_t kConverterKindCount =
    static_cast<int32_t>(sizeof kConverterKindTable / sizeof kConverterKindTable[0]);

// The unit text of a converter kind; "" for a kind without one.
constexpr const char* unitTextForKind(int32_t converterKind) {
    if (converterKind < 0 || converterKind >= kConverterKindCount) return "";
    return kConverterKindTable[converterKind].unit;
}

struct ParamInfo {
    // Parameter kinds (low byte of `kind`).
    enum : int32_t {
        kInteger = 0,
        kContinuous = 1,
        kXYAxis = 2,
        kMeter = 3,
        kComplex = 4,
        kParamReference = 5,
    };
    // The kind's byte of the kind word.
    static constexpr int32_t kKindMask = 0xFF;
    // Kind words of complex data: kComplex in the low byte, the data's form
    // in the second: the channel levels' packed bytes (never refreshed by
    // the editor), a zero-terminated text (the patch text writes a text as
    // text) and the step lists of a modulation mapper.
    static constexpr int32_t kKindLevels = kComplex | 0x100;
    static constexpr int32_t kKindText = kComplex | 0x600;
    static constexpr int32_t kKindSteps = kComplex | 0x900;
    // The bits of the second byte that mark a text-like block (levels and
    // texts both show as text).
    static constexpr int32_t kKindTextLike = kComplex | 0x600;

    // Every bit of `flags`, named here and nowhere else; code tests them by
    // these names or through the predicates below, never against numbers.
    // Several subsystems read the same bit: the comment says what each
    // takes it to mean.
    enum : uint32_t {
        kFlagFineDrag = 0x1,         // a knob drags it in fine steps (the modules' continuous values)
        kFlagSmoothed = 0x2,         // the parameter manager ramps its changes
        kFlagAutomatable = 0x4,      // published to the host: automation, gestures
        kFlagModTarget = 0x8,        // modulation, meta parameters and MIDI learn may drive it
        kFlagModSource = 0x10,       // modulation-source selector; kind 0 only
        kFlagRefreshesProcess = 0x20,  // a change re-selects the module's process procedure
        kFlagModulation = 0x40,      // a change alters which modulation sources are in use
        kFlagReportsChange = 0x80,   // a change reaches the module's parameterChanged
        kFlagHidden = 0x100,         // not offered as a control; not saved in patches
        kFlagWrapsAround = 0x200,    // smoothing takes the shorter way round
        kFlagNotSaved = 0x400,       // live state (levels, pressed keys): in no patch or preset, no key edits
        kFlagLocked = 0x800,         // loading a preset leaves it unchanged
        kFlagAction = 0x2000,        // setting it changes other parameters (a module's "Randomize")
        kFlagNamedValues = 0x4000,   // an integer written to patches by its value name
        kFlagExcluded = 0x8000,      // loading a preset leaves it unchanged while "0Instnc" is set
        kFlagScopeSource = 0x10000,  // a source the scope display may show (not a selector)
        kFlagSlotParameter = 0x30000,  // either bit: a parameter of a modulation-matrix slot (not a selector)
        kFlagSourceCategoryMask = 0xF0000,  // a selector's source category
        kFlagPreferredDefault = 0x100000,   // a selector's default: the preferred filtered source
        kFlagFilteredSources = 0x400000,    // a selector of the filtered (via) source list
        kFlagDefaultSource = 0x800000,      // a selector's default: the engine's default source
        kFlagHiddenFromMidiLearn = 0x1000000,
        kFlagMarked = 0x4000000,     // the patch text's pending mark (writer: record; reader: default)
        kFlagRawBytes = 0x8000000,   // a data block the patch text keeps as raw bytes (module texts)
        kFlagPresetOnly = 0x10000000,  // lives in patches; no control, menu or refresh offers it
        kFlagNoUndo = 0x20000000,    // edits leave no undo step and show no value text
        kFlagStateUndo = 0x40000000,  // an edit's undo step keeps the whole state
        kFlagCommand = 0x80000000,   // a command: every set is sent, the same value again too
    };
    // Combinations with a meaning of their own.
    static constexpr uint32_t kFlagsNeverSaved = kFlagHidden | kFlagNotSaved;
    static constexpr uint32_t kFlagsKeptOnPresetLoad = kFlagLocked | kFlagExcluded;

    // Every bit of `flags2`, named here and nowhere else.
    enum : uint32_t {
        kFlag2ChangeHook = 0x1,      // a change runs the module's change hook (complex data too)
        kFlag2NoModulePreset = 0x2,  // a module preset leaves it alone while a module is selected
        kFlag2ListInUnit = 0x4,      // the unit text names the value-label list of its values
        kFlag2OwnSources = 0x8,      // a selector may pick its own module's sources too
        kFlag2NoScript = 0x10,       // refused as a target of script assignments
        kFlag2HostModulatable = 0x20,
        kFlag2PerKey = 0x40,         // host modulation per note (with 0x20)
        kFlag2PerChannel = 0x80,     // host modulation per channel (with 0x20)
        kFlag2Immediate = 0x100,     // editor changes reach the engine at once (note triggers)
        kFlag2Display = 0x400,       // a display's source, not a setting (plots, the LFO's shape)
        kFlag2NoValueText = 0x800,   // the readout shows no value text (colour maps)
    };

    static constexpr int kShortNameBytes = 32;
    static constexpr int kShortNameMax = 7;  // characters kept whole
    static constexpr int kLongNameBytes = 60;
    static constexpr int kMaxAltUnits = 8;

    int32_t ParamID;
    char shortName[kShortNameBytes];  // may hold an alias list (aliasList != 0)
    char longName[kLongNameBytes];
    char partnerName[8];
    int32_t unitKind;
    int32_t altUnitKinds[kMaxAltUnits];
    int32_t altUnitCount;
    char unitText[32];
    int32_t kind;  // low byte: kind; second byte: complex-data type (kind 4)
    float minValue;
    float maxValue;  // kind 4: size of the data block in bytes
    float defaultValue;
    float curvation;
    uint32_t flags;
    int32_t moduleId;
    int32_t localIndex;
    int32_t automationIndex;
    uint32_t automationOrder;
    uint32_t flags2;
    uint32_t sourceMask[4];  // bit n of word n/32 for modulation source n
    uint8_t sourceMaskSet;
    uint8_t aliasList;
    uint8_t reserved0[2];  // explicit padding, always zero
    int32_t spare0;
    int32_t reserved1;  // explicit padding, always zero
    int64_t spare1;
    int64_t spare2;

    // An unnamed generic integer record (kind 0, range 0..0) with the same
    // defaults as the full constructor; lets tables be declared as arrays.
    constexpr ParamInfo() : ParamInfo("", "", kInteger, kConvGeneric, 0.0f, 0.0f, 0.0f) {}
    // Over-long names are logged ("Error! short name is too long!", "Error!
    // long name is too long!") and stored cut; the record stays usable. In a
    // table built at compile time an over-long name does not compile.
    constexpr ParamInfo(const char* shortText, const char* longText, int32_t kindWord, int32_t unit,
                        float minimum, float maximum, float defaultVal)
        : ParamID(0), shortName{}, longName{}, partnerName{}, unitKind(unit), altUnitKinds{}, altUnitCount(0),
          unitText{}, kind(kindWord), minValue(minimum), maxValue(maximum), defaultValue(defaultVal),
          curvation(0.5f), flags(0), moduleId(-1), localIndex(0), automationIndex(0), automationOrder(0),
          flags2(0), sourceMask{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu}, sourceMaskSet(0),
          aliasList(0), reserved0{}, spare0(0), reserved1(0), spare1(0), spare2(0) {
        if (!shortText) shortText = "";
        if (!longText) longText = "";
        // Measure no further than needed to decide: these come from tables,
        // but a bad pointer to an endless text must not run away.
        const int shortLen = textLength(shortText, kShortNameMax + 1);
        const int longLen = textLength(longText, kLongNameBytes);
        if (shortLen > kShortNameMax) logOverlongName(true);
        if (longLen >= kLongNameBytes) logOverlongName(false);
        // Up to 7 characters are stored whole with their zero; a longer name
        // keeps its first 8 characters, ended by the cleared rest of the field.
        for (int i = 0; i < shortLen && i <= kShortNameMax; ++i) shortName[i] = shortText[i];
        for (int i = 0; i < longLen && i < kLongNameBytes - 1; ++i) longName[i] = longText[i];
        const char* unitSource = unitTextForKind(unit);
        for (int i = 0; i < 31 && unitSource[i]; ++i) unitText[i] = unitSource[i];
    }

    // Kind 2 with range and default 0: a base that withIntRange or
    // withFloatRange turns into kind 0 or 1.
    static constexpr ParamInfo ParamInfoKind2(const char* shortText, const char* longText, int32_t unit) {
        return ParamInfo(shortText, longText, kXYAxis, unit, 0.0f, 0.0f, 0.0f);
    }

    // Each builder changes this record and returns a copy of it, so a table
    // entry reads as one expression.
    constexpr ParamInfo withIntRange(int32_t minimum, int32_t maximum, int32_t defaultVal) {
        kind = kInteger;
        minValue = static_cast<float>(minimum);
        maxValue = static_cast<float>(maximum);
        defaultValue = static_cast<float>(defaultVal);
        return *this;
    }
    constexpr ParamInfo withFloatRange(float minimum, float maximum, float defaultVal) {
        kind = kContinuous;
        minValue = minimum;
        maxValue = maximum;
        defaultValue = defaultVal;
        return *this;
    }
    // Replaces any earlier alternative unit.
    constexpr ParamInfo withAltUnit(int32_t converterKind) {
        altUnitKinds[0] = converterKind;
        altUnitCount = 1;
        return *this;
    }
    constexpr ParamInfo withFlags(uint32_t bits) {
        flags |= bits;
        return *this;
    }
    constexpr ParamInfo withFlags2(uint32_t bits) {
        flags2 |= bits;
        return *this;
    }
    constexpr ParamInfo withAutomationOrder(uint32_t key) {
        automationOrder = key;
        return *this;
    }

    // A modulation-source selector (flag 0x10) must be an integer record:
    // the parameter manager reads a selector's value as a source number.
    constexpr bool selectorIsInteger() const { return !(hasFlag(kFlagModSource) && kind != kInteger); }

    // Stores `source` into this table slot. A modulation-source selector of
    // a kind other than 0 fails the assertion "ModSources must be integers!".
    ParamInfo& copyChecked(const ParamInfo& source);

    int32_t baseKind() const { return kind & kKindMask; }

    // The flag words' tests. hasFlag: every bit of `bits`; hasAnyFlag: one
    // of them at least.
    constexpr bool hasFlag(uint32_t bits) const { return (flags & bits) == bits; }
    constexpr bool hasAnyFlag(uint32_t bits) const { return (flags & bits) != 0; }
    constexpr bool hasFlag2(uint32_t bits) const { return (flags2 & bits) == bits; }
    bool isAutomatable() const { return hasFlag(kFlagAutomatable); }
    bool isModTarget() const { return hasFlag(kFlagModTarget); }
    // A modulation-source selector: kind 0 with flag kFlagModSource.
    bool isModSourceSelector() const { return kind == kInteger && hasFlag(kFlagModSource); }
    bool isHidden() const { return hasFlag(kFlagHidden); }
    bool isLocked() const { return hasFlag(kFlagLocked); }
    bool isPresetOnly() const { return hasFlag(kFlagPresetOnly); }
    bool isCommand() const { return hasFlag(kFlagCommand); }
    bool isImmediate() const { return hasFlag2(kFlag2Immediate); }
    // Hidden or live state: no patch keeps it.
    bool isNeverSaved() const { return hasAnyFlag(kFlagsNeverSaved); }
    bool isInteger() const { return baseKind() == kInteger; }
    bool isComplex() const { return baseKind() == kComplex; }
    bool isMeter() const { return baseKind() == kMeter; }
    // A complex parameter that holds a zero-terminated text.
    bool isText() const { return kind == kKindText; }

    // The rules every setter of a numeric value applies, written once: a
    // NaN is refused by the caller (each says so in its own log line), a
    // value is limited to the range, and the kinds stored as integers take
    // the nearest integer, halves rounding up.
    bool storesInteger() const { return baseKind() == kInteger || baseKind() == kParamReference; }
    float limitedToRange(float value) const {
        if (value > maxValue) value = maxValue;
        if (value < minValue) value = minValue;
        return value;
    }
    static float roundedToInteger(float value) { return std::floor(value + 0.5f); }

    // Whether `name` is the short name or, for an alias list, one of its
    // names. Never reads beyond the 32-byte field.
    bool matchesShortName(const char* name) const;

private:
    static constexpr int textLength(const char* text, int limit) {
        int n = 0;
        while (n < limit && text[n]) ++n;
        return n;
    }
    // Writes the log line of an over-long short (or long) name.
    static void logOverlongName(bool shortName);
};

// A parameter table: one record per value of its owner's parameter enum,
// built at compile time (`table[Module::kCutoff] = floatParameter(...)`).
template <size_t N>
using ParameterTable = std::array<ParamInfo, N>;

// Whether the first `rows` records of a table can be handed to the engine:
// every record named (a slot left out of the table shows as an unnamed
// record) and every modulation-source selector an integer. Tables assert it
// at compile time, so no record is checked again when it is copied.
template <size_t N>
constexpr bool isCompleteTable(const ParameterTable<N>& table, size_t rows = N) {
    for (size_t i = 0; i < rows && i < N; ++i)
        if (table[i].shortName[0] == 0 || !table[i].selectorIsInteger()) return false;
    return true;
}

static_assert(sizeof(float) == 4, "ParamInfo needs 32-bit floats");

// The name of a converter kind as GUI scripts write it; "" when it has none.
const char* getConverterKindName(int32_t converterKind);
// The kind whose name equals `name` exactly (case-sensitive). Returns false
// and sets *kind to 0 when there is none.
bool converterKindFromName(const char* name, int32_t* kind);

namespace OX_STD {
// Names the calling thread. Linux keeps at most 15 characters, so longer
// names are cut there.
void setThreadName(const char* name);
}  // namespace OX_STD
