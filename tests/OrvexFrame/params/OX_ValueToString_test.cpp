/*
 * Checks how parameter values turn into display text, held as a value, a unit and a pattern that
 * joins the two. The cases run either through convertByKind, which picks a converter from the
 * description's unit kind, or directly on a converter object. An in-memory provider supplies the
 * descriptions and module names that parameter references and value name lists have to look up, so
 * those tests fill its tables before converting. Further cases cover null arguments, extreme
 * numbers and the cutting of long texts.
 */
#include "OrvexFrame/params/OX_ValueToString.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "OrvexFrame/engine/OX_AudioObject.h"

using namespace OX_ValueToString;

namespace {

// A provider over a small table of descriptions and one module entry.
class TableProvider : public OX_IParameterProvider {
public:
    // getParamInfo hands out pointers into this vector, so a push_back may leave earlier pointers
    // dangling. Add the entries first, or look them up again afterwards.
    std::vector<ParamInfo> infos;
    std::vector<OX_ModuleTableEntry> modules;
    std::vector<int32_t> askedValues;  // every value valueToText was asked for

    const ParamInfo* getParamInfo(int32_t index, bool) override {
        // Negative and too large indices both give null, which is how a reference to a missing
        // parameter reaches the converter.
        if (index < 0 || index >= static_cast<int32_t>(infos.size())) return nullptr;
        return &infos[static_cast<size_t>(index)];
    }
    int32_t getNumParameters() override { return static_cast<int32_t>(infos.size()); }
    int32_t countParameters(bool) override { return getNumParameters(); }
    int32_t getNumModules() override { return static_cast<int32_t>(modules.size()); }
    const OX_ModuleTableEntry* getModuleInfo(int32_t index) override {
        // The search compares objectId and not the position in the vector: a module stored first
        // with objectId 3 is found under 3, not under 0.
        for (const OX_ModuleTableEntry& m : modules)
            if (m.objectId == index) return &m;
        return nullptr;
    }
    const OX_ModuleTableEntry* findModuleInfo(const char*) override { return nullptr; }
    bool hasBypassParameter() override { return false; }
    float getParameterValue(int32_t, bool) override { return 0.0f; }
    void setParameterValue(int32_t, bool, float) override {}
    OX_ValueString getParameterValueText(int32_t, int32_t) override { return {}; }
    OX_ValueString valueToText(int32_t index, OX_ParamValue value, int32_t flags) override {
        // The value is noted before the conversion, so the list keeps the order of the requests as
        // well as their values.
        askedValues.push_back(value.asInt());
        // Passing this lets a reference value look up its target parameter and module in the same
        // tables.
        return convertByKind(this, getParamInfo(index, false), &value, flags);
    }
    OX_ValueString getParameterValueTextInUnit(int32_t, int32_t, int32_t) override { return {}; }
    OX_ValueString valueToTextInUnit(int32_t, OX_ParamValue, int32_t, int32_t) override { return {}; }
};

// Builds a description for tests that care just about the kind, the unit kind and the range; the
// last argument repeats the minimum, so it lies inside the range.
ParamInfo describe(int32_t kind, int32_t unitKind, float minimum = 0.0f, float maximum = 100.0f) {
    return ParamInfo("p", "Param", kind, unitKind, minimum, maximum, minimum);
}

struct Expect {
    const char* value;
    const char* unit;
};

void expectText(const OX_ValueString& text, Expect expected, const std::string& label) {
    EXPECT_STREQ(text.value, expected.value) << label;
    EXPECT_STREQ(text.unit, expected.unit) << label;
    // The pattern is compared too, so even an empty or failed conversion must carry the default
    // one. The label tells which case of a loop or sequence failed.
    EXPECT_STREQ(text.format, "{value}{unit}") << label;
}

}  // namespace

// Every example of the converters, through convertByKind as the engine calls
// them: an integer-tagged value on an integer parameter goes to formatInt, a
// float-tagged one on a continuous parameter to formatFloat.
TEST(ValueToString, ConverterExamples) {
    struct Case {
        int32_t unitKind;
        bool integer;
        // Integer cases are stored as float as well and cast back later; the whole numbers used
        // here are small enough for a float to hold exactly.
        float value;
        // kBaseUnit stops the step up to kHz or s, so 1000 stays "1000" Hz. kPlainNumber replaces
        // a pair such as "70:30" with the single number and wins when kShowDecimals is set with
        // it.
        int32_t flags;
        Expect expected;
    };
    // Float hertz lose decimals as they grow: 1.23, 12.3, 440; past 1000 the scaled number counts,
    // giving 12.5 kHz. Balance keeps one side at 100 and scales the other by twice the distance to
    // the nearer end: 25 gives 2 * 25 = 50, and 62.5 gives 2 * 37.5 = 75. Note octaves are the
    // floor of n / 12, minus 1, so 60 is C4 and -1 is B-2; division that truncates would misplace
    // negative notes. 1.005f shows as 1.00 because the nearest float lies just below 1.005.
    const Case cases[] = {
        // generic
        {kConvGeneric, true, 42, 0, {"42", ""}},
        {kConvGeneric, false, 1.005f, 0, {"1.00", ""}},
        {kConvGeneric, false, -3.25f, 0, {"-3.25", ""}},
        // hertz
        {kConvHertz, true, 999, 0, {"999", "Hz"}},
        {kConvHertz, true, 1000, 0, {"1.00", "kHz"}},
        {kConvHertz, true, 1000, kBaseUnit, {"1000", "Hz"}},
        {kConvHertz, true, -2500, 0, {"-2.50", "kHz"}},
        {kConvHertz, false, 440.0f, 0, {"440", "Hz"}},
        {kConvHertz, false, 12500.0f, 0, {"12.5", "kHz"}},
        {kConvHertz, false, 12500.0f, kBaseUnit, {"12500", "Hz"}},
        {kConvHertz, false, 12.345f, 0, {"12.3", "Hz"}},
        {kConvHertz, false, 1.2345f, 0, {"1.23", "Hz"}},
        {kConvHertz, false, 0.05f, 0, {"0.05", "Hz"}},
        {kConvHertz, false, 0.0f, 0, {"0.00", "Hz"}},
        // milliseconds
        {kConvMilliseconds, true, 250, 0, {"250", "ms"}},
        {kConvMilliseconds, true, 1500, 0, {"1.50", "s"}},
        {kConvMilliseconds, false, 0.5f, 0, {"0.50", "ms"}},
        {kConvMilliseconds, false, 1500.0f, kBaseUnit, {"1500", "ms"}},
        // ratio
        {kConvRatio, true, 3, 0, {"3", " : 1"}},
        {kConvRatio, false, 1.5f, 0, {"1.50", " : 1"}},
        // percent
        {kConvPercent, true, 75, 0, {"75", "%"}},
        {kConvPercent, false, 12.5f, 0, {"12.50", "%"}},
        // mix
        {kConvMix, true, 30, 0, {"70:30", ""}},
        {kConvMix, true, 30, kPlainNumber, {"30", ""}},
        {kConvMix, false, 30.5f, 0, {"70:30", ""}},
        {kConvMix, false, 30.5f, kShowDecimals, {"69.50:30.50", ""}},
        {kConvMix, false, 30.5f, kPlainNumber, {"30.50", ""}},
        {kConvMix, false, 30.5f, kPlainNumber | kShowDecimals, {"30.50", ""}},
        // balance
        {kConvBalance, true, 50, 0, {"100 : 100", ""}},
        {kConvBalance, true, 0, 0, {"100 : 0", ""}},
        {kConvBalance, true, 100, 0, {"0 : 100", ""}},
        {kConvBalance, true, 25, 0, {"100 : 50", ""}},
        {kConvBalance, true, 75, 0, {"50 : 100", ""}},
        {kConvBalance, false, 62.5f, kShowDecimals, {"75.0 : 100.0", ""}},
        {kConvBalance, false, 62.5f, 0, {"75 : 100", ""}},
        {kConvBalance, false, 62.5f, kPlainNumber, {"62.50", ""}},
        // decibel
        {kConvDecibel, true, -12, 0, {"-12", "dB"}},
        {kConvDecibel, false, -6.0f, 0, {"-6.00", "dB"}},
        // note
        {kConvNote, true, 60, 0, {"C4", ""}},
        {kConvNote, true, 61, 0, {"C#4", ""}},
        {kConvNote, true, 69, 0, {"A4", ""}},
        {kConvNote, true, 127, 0, {"G9", ""}},
        {kConvNote, true, 0, 0, {"C-1", ""}},
        {kConvNote, true, -1, 0, {"B-2", ""}},
        {kConvNote, true, -13, 0, {"B-3", ""}},
        {kConvNote, false, 60.9f, 0, {"C4", ""}},
        // inches per second
        {kConvInchPerSecond, true, 15, 0, {"15", "ips"}},
        {kConvInchPerSecond, false, 7.5f, 0, {"7.50", "ips"}},
        // kinds without a converter of their own answer as generic
        {kConvCustom, true, 7, 0, {"7", ""}},
        {99, false, 2.0f, 0, {"2.00", ""}},
    };
    for (const Case& c : cases) {
        // The range is wide enough to contain each value in the table, from -2500 to 12500, so no
        // case depends on what happens outside the limits.
        const ParamInfo info =
            describe(c.integer ? ParamInfo::kInteger : ParamInfo::kContinuous, c.unitKind, -100000, 100000);
        const OX_ParamValue value =
            c.integer ? OX_ParamValue::fromInt(static_cast<int32_t>(c.value)) : OX_ParamValue::fromFloat(c.value);
        const std::string label = "kind " + std::to_string(c.unitKind) + " value " + std::to_string(c.value) +
                                  " flags " + std::to_string(c.flags);
        // A null provider is enough here, since no case uses a parameter reference.
        expectText(convertByKind(nullptr, &info, &value, c.flags), c.expected, label);
    }
}

// The names are compared as exact strings and differ from the displayed units, for example "msec"
// against "ms" and "dbval" against "dB".
TEST(ValueToString, ConverterNames) {
    EXPECT_EQ(RatioConverter().getName(), "ratio");
    EXPECT_EQ(HertzConverter().getName(), "hertz");
    EXPECT_EQ(MillisecondsConverter().getName(), "msec");
    EXPECT_EQ(PercentConverter().getName(), "percent");
    EXPECT_EQ(MixConverter().getName(), "mix");
    EXPECT_EQ(BalanceConverter().getName(), "balance");
    EXPECT_EQ(DecibelConverter().getName(), "dbval");
    EXPECT_EQ(NoteConverter().getName(), "note");
    EXPECT_EQ(IpsConverter().getName(), "ips");
    EXPECT_EQ(EmptyConverter().getName(), "empty");
    EXPECT_EQ(BooleanConverter("onoff", "off", "on").getName(), "onoff");
    // The name is cut after 31 characters, which here ends one letter into the last word.
    EXPECT_EQ(Converter("a name longer than thirty-one characters").getName(), "a name longer than thirty-one c");
}

// The kind of the description decides how the value is read; kind 5 names
// the referenced parameter; unknown kinds say so.
TEST(ValueToString, KindsDecideTheReading) {
    TableProvider provider;
    provider.infos.push_back(ParamInfo("Freq", "Frequency", ParamInfo::kContinuous, kConvHertz, 0, 20000, 440));
    // Matches the objectId of the module added below, which is what links "Frequency" to "Osc1".
    provider.infos.back().moduleId = 3;
    provider.infos.push_back(ParamInfo("Orph", "Orphan", ParamInfo::kContinuous, kConvGeneric, 0, 1, 0));
    provider.infos.back().moduleId = 9;  // no such module
    OX_ModuleTableEntry module{};
    std::strcpy(module.shortId, "Osc1");
    module.objectId = 3;
    provider.modules.push_back(module);

    const Converter generic("generic");
    const ParamInfo integer = describe(ParamInfo::kInteger, kConvGeneric);
    const ParamInfo reference = describe(ParamInfo::kParamReference, kConvGeneric);
    const ParamInfo meter = describe(ParamInfo::kMeter, kConvDecibel);
    // 0x604 stands for a kind that toValueString cannot read as a number, which gives the text
    // "unknown value".
    const ParamInfo complex = describe(0x604, kConvGeneric);

    // A float-tagged value on an integer parameter is rounded half away from
    // zero; an int-tagged one on a float parameter is converted.
    expectText(generic.toValueString(&provider, &integer, OX_ParamValue::fromFloat(2.5f), 0), {"3", ""}, "2.5");
    expectText(generic.toValueString(&provider, &integer, OX_ParamValue::fromFloat(-2.5f), 0), {"-3", ""}, "-2.5");
    // A meter is read as a float, so the integer -3 gains two decimals.
    expectText(DecibelConverter().toValueString(&provider, &meter, OX_ParamValue::fromInt(-3), 0), {"-3.00", "dB"},
               "meter");
    // References: -1, a parameter with its module, and the missing cases.
    expectText(generic.toValueString(&provider, &reference, OX_ParamValue::fromInt(-1), 0), {"none", ""}, "none");
    // 0.2 rounds to index 0, the "Frequency" entry, and the module's short id is put in front of
    // its long name.
    expectText(generic.toValueString(&provider, &reference, OX_ParamValue::fromFloat(0.2f), 0),
               {"Osc1: Frequency", ""}, "ref");
    // Index 1 exists but its module 9 does not. The result is empty rather than a bare parameter
    // name, and it also differs from "none", which belongs to -1.
    expectText(generic.toValueString(&provider, &reference, OX_ParamValue::fromInt(1), 0), {"", ""}, "no module");
    expectText(generic.toValueString(&provider, &reference, OX_ParamValue::fromInt(7), 0), {"", ""}, "no param");
    expectText(generic.toValueString(nullptr, &reference, OX_ParamValue::fromInt(0), 0), {"", ""}, "no provider");
    // Complex data and no description.
    expectText(generic.toValueString(&provider, &complex, OX_ParamValue::fromInt(1), 0), {"unknown value", ""},
               "complex");
    expectText(generic.toValueString(&provider, nullptr, OX_ParamValue::fromInt(1), 0), {"", ""}, "null");
    expectText(EmptyConverter().toValueString(&provider, &integer, OX_ParamValue::fromInt(5), 0), {"", ""}, "empty");

    // The joined reference text is cut to the 32 characters of the field.
    std::strcpy(provider.infos[0].longName, "A Very Long Parameter Name Indeed");
    const OX_ValueString cut = generic.toValueString(&provider, &reference, OX_ParamValue::fromInt(0), 0);
    // "Osc1: " takes 6 characters, which leaves 26 for the name, so the text ends after "Name".
    EXPECT_EQ(std::string(cut.value), std::string("Osc1: A Very Long Parameter Name Indeed").substr(0, 32));
}

// convert gets a bare pointer without a type tag, so the description's kind alone decides whether
// the bits are read as an integer or a float. The pointer must therefore refer to storage of the
// matching type.
TEST(ValueToString, ConvertReadsStoredBits) {
    const Converter generic("generic");
    const ParamInfo integer = describe(ParamInfo::kInteger, kConvGeneric);
    const ParamInfo continuous = describe(ParamInfo::kContinuous, kConvGeneric);
    const ParamInfo complex = describe(0x604, kConvGeneric);
    const int32_t stored = 17;
    const float storedFloat = 0.25f;
    expectText(generic.convert(nullptr, &integer, &stored, 0), {"17", ""}, "int");
    expectText(generic.convert(nullptr, &continuous, &storedFloat, 0), {"0.25", ""}, "float");
    // Unlike toValueString, which answers "unknown value" for this kind, convert returns an empty
    // text.
    expectText(generic.convert(nullptr, &complex, &stored, 0), {"", ""}, "complex");
    expectText(generic.convert(nullptr, nullptr, &stored, 0), {"", ""}, "no info");
    expectText(generic.convert(nullptr, &integer, nullptr, 0), {"", ""}, "no value");
}

TEST(ValueToString, BooleanTexts) {
    const BooleanConverter onOff("onoff", "Off", "On");
    const ParamInfo integer = describe(ParamInfo::kInteger, kConvGeneric);
    expectText(onOff.toValueString(nullptr, &integer, OX_ParamValue::fromInt(0), 0), {"Off", ""}, "0");
    // A negative value counts as off, so the test is for greater than zero and not for non-zero.
    expectText(onOff.toValueString(nullptr, &integer, OX_ParamValue::fromInt(-4), 0), {"Off", ""}, "-4");
    expectText(onOff.toValueString(nullptr, &integer, OX_ParamValue::fromInt(1), 0), {"On", ""}, "1");
    // Floats show as generic.
    const ParamInfo continuous = describe(ParamInfo::kContinuous, kConvGeneric);
    expectText(onOff.toValueString(nullptr, &continuous, OX_ParamValue::fromFloat(1.0f), 0), {"1.00", ""}, "float");
}

// Extreme values are formatted, never undefined: the integer part of a
// huge float saturates and NaN prints as text.
TEST(ValueToString, ExtremeValuesStayDefined) {
    // Finite, but far beyond the int32_t range, where a plain cast to integer would be undefined.
    // Printed in full with two decimals it would need 42 characters, more than the field holds.
    const float huge = 3.0e38f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The loop variable is used as the unit kind, while the parameter kind stays continuous or
    // integer.
    for (int32_t kind = 0; kind <= 10; ++kind) {
        const ParamInfo info = describe(ParamInfo::kContinuous, kind);
        for (float x : {huge, -huge, nan, std::numeric_limits<float>::infinity()}) {
            // 0 to 7 covers each combination of the three lowest flag bits.
            for (int32_t flags = 0; flags < 8; ++flags) {
                const OX_ParamValue value = OX_ParamValue::fromFloat(x);
                const OX_ValueString text = convertByKind(nullptr, &info, &value, flags);
                EXPECT_LE(std::strlen(text.value), 32u);
            }
        }
        const ParamInfo integer = describe(ParamInfo::kInteger, kind);
        // INT32_MIN has no positive counterpart in 32 bits, so a converter that negates or
        // subtracts must widen first.
        for (int32_t v : {INT32_MIN, INT32_MAX}) {
            const OX_ParamValue value = OX_ParamValue::fromInt(v);
            EXPECT_LE(std::strlen(convertByKind(nullptr, &integer, &value, 0).value), 32u);
        }
    }
    const ParamInfo mix = describe(ParamInfo::kInteger, kConvMix);
    const OX_ParamValue lowest = OX_ParamValue::fromInt(INT32_MIN);
    // The left side is 100 - (-2147483648) = 2147483748, which is above INT32_MAX and so needs
    // 64-bit arithmetic.
    EXPECT_STREQ(convertByKind(nullptr, &mix, &lowest, 0).value, "2147483748:-2147483648");
}

TEST(ValueToString, ValueNameList) {
    TableProvider provider;
    provider.infos.push_back(ParamInfo("Oct", "Octave", ParamInfo::kInteger, kConvNote, 0, 3, 0));
    // ParamID equals the entry's position in infos, because the provider looks up the description
    // by the index that the list builder passes to valueToText.
    provider.infos.back().ParamID = 0;
    const OX_String32List names = buildValueNameList(&provider, provider.infos[0], 0);
    // Both ends of the range count, so 0 to 3 gives four names; note 3 is D# in octave -1.
    ASSERT_EQ(names.size(), 4u);
    EXPECT_STREQ(names[0].data(), "C-1");
    EXPECT_STREQ(names[3].data(), "D#-1");
    // The provider is asked once per value in ascending order, so the position in the list is the
    // value's offset from the minimum.
    EXPECT_EQ(provider.askedValues, (std::vector<int32_t>{0, 1, 2, 3}));

    ParamInfo reversed("Rev", "Reversed", ParamInfo::kInteger, kConvGeneric, 2, 1, 2);
    // A minimum above the maximum yields an empty list.
    EXPECT_TRUE(buildValueNameList(&provider, reversed, 0).empty());

    // A long value text is cut to 31 characters.
    provider.infos.push_back(ParamInfo("Ref", "Reference", ParamInfo::kParamReference, kConvGeneric, 0, 0, 0));
    provider.infos.back().ParamID = 1;
    provider.infos.push_back(ParamInfo("Long", "A Parameter With A Long Name", ParamInfo::kContinuous, 0, 0, 1, 0));
    provider.infos.back().moduleId = 3;
    OX_ModuleTableEntry module{};
    std::strcpy(module.shortId, "Module");
    module.objectId = 3;
    provider.modules.push_back(module);
    // Equal limits give a list of exactly one value. That value, 2, is the index of the "Long"
    // entry, so the text becomes a reference to it.
    provider.infos[1].minValue = provider.infos[1].maxValue = 2;
    const OX_String32List one = buildValueNameList(&provider, provider.infos[1], 0);
    ASSERT_EQ(one.size(), 1u);
    // "Module: " uses 8 of the 31 characters and leaves 23 for the name, which drops " Name".
    EXPECT_STREQ(one[0].data(), "Module: A Parameter With A Long");
}

TEST(ValueToString, ValueStringFormatting) {
    // Without a third argument the pattern is "{value}{unit}", which puts no space between number
    // and unit.
    EXPECT_EQ(formatValueString(makeValueString("440", "Hz")), "440Hz");
    EXPECT_EQ(formatValueString(makeValueString("440", "Hz", "{unit} {value}")), "Hz 440");
    // A pattern that does not parse still shows value and unit.
    EXPECT_EQ(formatValueString(makeValueString("1", "dB", "{value")), "1dB");
    // An unknown placeholder takes the same fallback as the missing brace above, so a bad pattern
    // neither throws nor loses the value.
    EXPECT_EQ(formatValueString(makeValueString("1", "dB", "{other}")), "1dB");
    const OX_ValueString empty;
    EXPECT_EQ(formatValueString(empty), "");
    // Over-long texts are cut to 32 characters.
    const std::string longText(40, 'x');
    // Value, unit and pattern each get the 40-character text, to show that the three fields are
    // cut independently of each other.
    const OX_ValueString cut = makeValueString(longText.c_str(), longText.c_str(), longText.c_str());
    EXPECT_EQ(std::string(cut.value), std::string(32, 'x'));
    EXPECT_EQ(std::string(cut.unit), std::string(32, 'x'));
    EXPECT_EQ(std::string(cut.format), std::string(32, 'x'));
    // Calls the note helper directly, without a converter or a description: 60 / 12 - 1 = 4,
    // remainder 0, hence C4.
    EXPECT_EQ(noteName(60), "C4");
}
