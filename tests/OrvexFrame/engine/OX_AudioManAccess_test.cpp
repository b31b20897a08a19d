// Parameter access through the engine: values by internal and published
// index, value names and texts, typed texts, lookups; the declarations that
// shape the parameter set; modulation sources by name; resets, pages and
// bypass.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "EngagedEngineKit.h"
#include "OrvexFrame/std/LogCapture.h"

using enginetest::EngagedEngine;
using enginetest::floatParam;
using enginetest::ForwardingInterface;
using enginetest::intParam;
using enginetest::RecordingModule;
using enginetest::textParam;
using velorin::test::StderrFile;

namespace {

// Counts matches that do not overlap: each search resumes needle.size() characters further on, so
// the needle must not be empty.
int accessCountOf(const std::string& text, const std::string& needle) {
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + needle.size())) ++n;
    return n;
}

// Works on its own copy of the declaration and hands it back. Units are stored in the order given,
// which ValueTexts relies on: {5, 4} has its smallest unit second. The list has to fit
// altUnitKinds, as its length is not checked here.
ParamInfo withAltUnits(ParamInfo info, std::initializer_list<int32_t> units) {
    int32_t n = 0;
    for (int32_t u : units) info.altUnitKinds[n++] = u;
    info.altUnitCount = n;
    return info;
}

ParamInfo composed(ParamInfo info) {
    info.unitKind = kConvCustom;
    return info;
}

// One module with a parameter of every kind the access operations treat
// differently.
struct AccessRig {
    // One callback adds the module, the optional second one carries declarations, and both go to
    // the engine's constructor. engage() runs in the body, so a test starts with an engaged
    // engine.
    explicit AccessRig(EngagedEngine::Build declarations = nullptr)
        : engine(
              [this](EngagedEngine& e) {
                  // The order fixes the module's local indexes, counted from 0: List is 2, which
                  // setValueNames() uses, Alt is 6 and Comp is 7, which the texts starting with m6
                  // and m7 repeat.
                  module = e.add(new RecordingModule(
                      &e, "Acc: Access",
                      {intParam("Int", "Integer", 0, 10, 1), floatParam("Cont", "Frequency", -12, 12, 0, 0xC, kConvHertz),
                       intParam("List", "List", 1, 4, 1), floatParam("Same", "Same", 5, 5, 5),
                       textParam("Text", "Text", 16),
                       ParamInfo("Meter", "Meter", ParamInfo::kMeter, kConvGeneric, -100, 6, 0),
                       withAltUnits(floatParam("Alt", "Alternatives", 0, 100, 0), {5, 4}),
                       composed(intParam("Comp", "Composed", 0, 5, 0))}));
                  // Three names for the range 1 to 4: value 1 is One, 3 is Three, and 4 has no
                  // name, which the n/a check depends on.
                  module->setValueNames(2, {"One", "Two", "Three"});
              },
              std::move(declarations)) {
        engine.engage();
    }
    int32_t at(const char* name) { return engine.index("Acc", name); }
    float value(const char* name) { return engine.getParameterValue(at(name), false); }

    // Members are initialized in declaration order. Standing before engine, this null is in place
    // before the engine is constructed and cannot overwrite the pointer that the build callback
    // stores, whenever that callback runs.
    RecordingModule* module = nullptr;
    EngagedEngine engine;
};

}  // namespace

TEST(ParameterAccess, SettingValues) {
    AccessRig rig;
    struct Case {
        const char* parameter;
        float value;
        float expected;
    };
    // Integers are rounded and held to 0 to 10: 2.5 gives 3, 4.49 gives 4 and 99 ends at 10. The
    // continuous value is clamped to -12 to 12 without rounding. Meter stays at 0 although 3 lies
    // inside its range of -100 to 6, so the write itself is ignored.
    const Case cases[] = {
        {"Int", 2.5f, 3.0f},  {"Int", -0.5f, 0.0f},        {"Int", 99.0f, 10.0f},  {"Int", 4.49f, 4.0f},
        {"Cont", 20.0f, 12.0f}, {"Cont", -13.0f, -12.0f}, {"Cont", 1.25f, 1.25f}, {"Meter", 3.0f, 0.0f},
    };
    for (const Case& c : cases) {
        rig.engine.setParameterValue(rig.at(c.parameter), false, c.value);
        EXPECT_EQ(rig.value(c.parameter), c.expected) << c.parameter << " " << c.value;
    }
    // Meter was written after Cont in the table, but an ignored write does not count as the last
    // one set.
    EXPECT_EQ(rig.engine.getLastSetParameter(), rig.at("Cont"));

    StderrFile log;
    // Comparisons with NaN are false, so clamping alone could not be relied on to stop it; the
    // value has to stay at the table's 1.25.
    rig.engine.setParameterValue(rig.at("Cont"), false, std::nanf(""));
    EXPECT_EQ(rig.value("Cont"), 1.25f);
    // One write below the internal indexes and one just past the published ones give the two
    // alerts counted below. An unknown read has its own message and answers 0.
    rig.engine.setParameterValue(-1, false, 1.0f);
    rig.engine.setParameterValue(rig.engine.getNumParameters(true), true, 1.0f);
    EXPECT_EQ(rig.engine.getParameterValue(-3, false), 0.0f);
    const std::string text = log.text();
    EXPECT_EQ(accessCountOf(text, "ALERT! NAN passed to setParameterValue for id: " + std::to_string(rig.at("Cont"))), 1);
    EXPECT_EQ(accessCountOf(text, "ALERT! OX_AudioMan::setParameterValue - Something is requesting unknown ParamInfo"), 2);
    EXPECT_EQ(accessCountOf(text, "ALERT! OX_AudioMan::getParameterValue - Something is requesting unknown ParamInfo -3"), 1);

    // Published indexes address the same parameters.
    const int32_t published = rig.engine.getGlobalParameterIndex(rig.at("Cont"));
    ASSERT_GE(published, 0);
    EXPECT_EQ(rig.engine.getInternalParameterIndex(published), rig.at("Cont"));
    rig.engine.setParameterValue(published, true, -2.0f);
    EXPECT_EQ(rig.value("Cont"), -2.0f);
    EXPECT_EQ(rig.engine.getParameterValue(published, true), -2.0f);
    // Text has an internal index but no published one, and -1 stands for none in both directions.
    EXPECT_EQ(rig.engine.getGlobalParameterIndex(rig.at("Text")), -1);
    EXPECT_EQ(rig.engine.getInternalParameterIndex(-1), -1);
}

TEST(ParameterAccess, OnlyChangesReachTheParameterInterface) {
    AccessRig rig;
    // The wrapper counts the calls it receives and passes them on to the core, so the values still
    // change.
    auto forward = std::make_unique<ForwardingInterface>(&rig.engine, rig.engine.getParameterCore());
    rig.engine.setParameterInterface(forward.get());
    // Int starts at 1, so 4 is a change. 4.2 rounds to 4 and equals the current value, as does the
    // repeated 4, which leaves one call out of three.
    rig.engine.setParameterValue(rig.at("Int"), false, 4.0f);
    rig.engine.setParameterValue(rig.at("Int"), false, 4.2f);  // rounds to the current value
    rig.engine.setParameterValue(rig.at("Int"), false, 4.0f);
    EXPECT_EQ(forward->setCalls, 1);
    EXPECT_EQ(forward->lastSet, (std::pair<int32_t, float>{rig.at("Int"), 4.0f}));
    // Integers ask the render for its refresh.
    rig.engine.setRefreshCountdown(100);
    rig.engine.setParameterValue(rig.at("Int"), false, 5.0f);
    EXPECT_EQ(rig.engine.getRefreshCountdown(), 0);
    // Complex data goes through the interface too.
    rig.engine.setRefreshCountdown(100);
    rig.engine.setParameterValueComplex(rig.at("Text"), "hello", 6);
    EXPECT_EQ(forward->complexCalls, 1);
    EXPECT_EQ(rig.engine.getRefreshCountdown(), 0);
    EXPECT_STREQ(static_cast<const char*>(rig.engine.getParameterValueComplex(rig.at("Text"))), "hello");
    // Being declared later, forward is destroyed before rig. The engine is pointed back at its
    // core first, or it would be left with a pointer to a dead interface.
    rig.engine.setParameterInterface(rig.engine.getParameterCore());
}

TEST(ParameterAccess, NormalizedValuesAndValueNames) {
    AccessRig rig;
    // Over -12 to 12 the normalized 0.5 is 0, and 0.75 is -12 + 0.75 * 24 = 6. Same has equal
    // limits and so no span, and 0.3 gives its only value, 5.
    rig.engine.setParameterNormalized(rig.at("Cont"), false, 0.5f);
    EXPECT_EQ(rig.value("Cont"), 0.0f);
    rig.engine.setParameterNormalized(rig.at("Cont"), false, 0.75f);
    EXPECT_EQ(rig.value("Cont"), 6.0f);
    rig.engine.setParameterNormalized(rig.at("Same"), false, 0.3f);
    EXPECT_EQ(rig.value("Same"), 5.0f);
    rig.engine.setParameterNormalized(-1, false, 0.3f);

    rig.engine.setParameterValue(rig.at("List"), false, 2.0f);
    EXPECT_STREQ(rig.engine.getValueName(rig.at("List"), false), "Two");
    rig.engine.setParameterValue(rig.at("List"), false, 4.0f);
    EXPECT_STREQ(rig.engine.getValueName(rig.at("List"), false), "n/a");
    EXPECT_STREQ(rig.engine.getValueName(rig.at("Int"), false), "n/a");
    // The name's place is added to the minimum: Three is third, so 1 + 2 = 3.
    EXPECT_EQ(rig.engine.getValueForValueString(rig.at("List"), "Three", false), 3);

    StderrFile log;
    // This lookup respects upper and lower case, unlike parseValueText(), which accepts tWo.
    // Failure answers 0, which lies outside List's range but is a valid value of Int.
    EXPECT_EQ(rig.engine.getValueForValueString(rig.at("List"), "three", false), 0);
    EXPECT_EQ(rig.engine.getValueForValueString(rig.at("Int"), "One", false), 0);
    const std::string text = log.text();
    EXPECT_EQ(accessCountOf(text, "has no value three"), 1);
    EXPECT_EQ(accessCountOf(text, "has no value strings"), 1);

    // Without a parameter core.
    EngagedEngine bare;
    EXPECT_STREQ(bare.getValueName(0, false), "n/a");
    EXPECT_EQ(bare.getValueForValueString(0, "x", false), 0);
    EXPECT_EQ(bare.getNumParameters(true), 0);
    EXPECT_EQ(bare.getGlobalParameterIndex(0), -1);
    EXPECT_EQ(bare.getInternalParameterIndex(0), -1);
    const OX_String32* names = nullptr;
    EXPECT_EQ(bare.getParameterValueNames(0, &names, false), 0);
}

TEST(ParameterAccess, ParsingTypedTexts) {
    AccessRig rig;
    // The texts + and - step from this current value: + would give 11 and is held at 10, - gives
    // 9.
    rig.engine.setParameterValue(rig.at("Int"), false, 10.0f);
    rig.engine.setParameterValue(rig.at("Cont"), false, 1.0f);
    struct Case {
        const char* parameter;
        const char* text;
        bool normalized;
        std::optional<float> expected;
    };
    // A comma works as the decimal point, and text after the number is ignored. Numbers beyond the
    // range are clamped, even one with twenty digits, but 1e999 and nan give no result. Normalized
    // answers divide by the span: 0 in Cont is 12 / 24 = 0.5, and THREE is (3 - 1) / (4 - 1). Same
    // has no span to divide by and answers 0. Names must match in full, so Tw fails, but their
    // case does not matter.
    const Case cases[] = {
        {"Cont", "1,5 Hz", false, 1.5f},    {"Cont", " 2.5", false, 2.5f},    {"Cont", "99", false, 12.0f},
        {"Cont", "-1e9", false, -12.0f},    {"Cont", "0", true, 0.5f},        {"Cont", "abc", false, std::nullopt},
        {"Cont", "1e999", false, std::nullopt}, {"Cont", "nan", false, std::nullopt},
        {"Int", "+", false, 10.0f},         {"Int", "-", false, 9.0f},        {"Int", "7 apples", false, 7.0f},
        {"Int", "-3", false, 0.0f},         {"Int", "99999999999999999999", false, 10.0f},
        {"Int", "xyz", false, std::nullopt}, {"Int", "5", true, 0.5f},
        {"List", "tWo", false, 2.0f},       {"List", "THREE", true, 2.0f / 3.0f},  {"List", "Tw", false, std::nullopt},
        {"List", "4", false, 4.0f},         {"Same", "5", true, 0.0f},       {"Text", "x", false, std::nullopt},
        {"Meter", "1", false, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<float> got = rig.engine.parseValueText(rig.at(c.parameter), c.text, false, c.normalized);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.parameter << " '" << c.text << "'";
        if (got) {
            EXPECT_FLOAT_EQ(*got, *c.expected) << c.parameter << " '" << c.text << "'";
        }
    }
    const int32_t published = rig.engine.getGlobalParameterIndex(rig.at("Cont"));
    EXPECT_EQ(rig.engine.parseValueText(published, "3 Hz", true, false), std::optional<float>(3.0f));
    EXPECT_FALSE(rig.engine.parseValueText(rig.at("Cont"), nullptr, false, false).has_value());
}

TEST(ParameterAccess, IndexesAndLookups) {
    EngagedEngine engine([](EngagedEngine& e) {
        e.add(new RecordingModule(&e, "watch: watch", {floatParam("Rate", "Rate", 0, 1, 0)}));
        // There is no blank after this colon, and the long name must still come out as No Blank.
        // Both modules have a Rate, so a lookup by parameter name alone has two candidates.
        e.add(new RecordingModule(&e, "nob:No Blank", {floatParam("Rate", "Rate", 0, 1, 0)}));
    });
    engine.engage();
    StderrFile log;
    EXPECT_EQ(engine.getParamInfo(-1, false), nullptr);
    EXPECT_EQ(engine.getParamInfo(engine.getNumParameters(false), false), nullptr);
    EXPECT_EQ(engine.getModuleTableEntry(engine.getNumModules()), nullptr);
    // This single failed call leaves two different log lines, and both are counted below.
    EXPECT_EQ(engine.findParameterIndex("watch", "Nope"), -1);
    EXPECT_EQ(engine.findParameter("Nope", "Rate"), nullptr);
    EXPECT_EQ(engine.findParameter(-1, "Rate"), nullptr);
    const std::string text = log.text();
    EXPECT_EQ(accessCountOf(text, "ALERT! Something is requesting unknown ParamInfo -1 (773)"), 1);
    EXPECT_EQ(accessCountOf(text, "ALERT: can't find param watch Nope"), 1);
    EXPECT_EQ(accessCountOf(text, "ALERT! OX_AudioMan::findParameter can't find watch:Nope"), 1);
    EXPECT_EQ(accessCountOf(text, "can't find Nope"), 0) << "an unknown module is not logged";

    const OX_ModuleTableEntry* watch = engine.findModuleByShortName("watch");
    ASSERT_NE(watch, nullptr);
    EXPECT_STREQ(watch->longName, "watch");
    EXPECT_EQ(engine.findModuleByDisplayName("watch"), watch);
    EXPECT_EQ(engine.findModuleByDisplayName("No Blank"), engine.findModuleByShortName("nob"));
    // Short and display names are separate keys here: No Blank is found as a display name only,
    // while findObjectByName() accepts either.
    EXPECT_EQ(engine.findModuleByShortName("No Blank"), nullptr);
    OX_AudioObject* object = engine.findObjectByName("watch");
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->getName(), "watch: watch");
    EXPECT_EQ(engine.findObjectByName("No Blank"), engine.findObjectByName("nob"));
    EXPECT_EQ(engine.findObjectByName("nob:No Blank"), nullptr) << "the table knows short ids and long names";
    EXPECT_STREQ(engine.getModuleName(watch->objectId), "watch: watch");
    EXPECT_EQ(engine.getModuleName(99), nullptr);

    const int32_t rate = engine.findParameterIndex("nob", "Rate");
    EXPECT_EQ(engine.findParameter(engine.findModuleIndex("nob"), "Rate"), engine.getParamInfo(rate, false));
    // Of the two Rate parameters, the one of the module added first is found.
    EXPECT_EQ(engine.findParameterByShortName("Rate"), engine.findParameter("watch", "Rate"));
    EXPECT_EQ(engine.findParameterByShortName("Nope"), nullptr);
    EXPECT_EQ(engine.getNumInternalParameters(), engine.getNumParameters(false));
    EXPECT_EQ(engine.findParameterByOwner(engine.findModuleIndex("nob"), 0), rate);
    // The engine's side of the shared parameter interface.
    OX_IParameterProvider& provider = engine;
    EXPECT_EQ(provider.getNumParameters(), engine.getNumParameters(false));
    EXPECT_EQ(provider.getModuleInfo(watch->objectId), watch);
    EXPECT_FALSE(provider.hasBypassParameter());
}

TEST(ParameterAccess, ValueTexts) {
    AccessRig rig;
    EngagedEngine& engine = rig.engine;
    engine.setParameterValue(rig.at("Cont"), false, 1.5f);
    const OX_ValueString hertz = engine.getValueText(rig.at("Cont"), 0);
    EXPECT_STREQ(hertz.unit, "Hz");
    EXPECT_STREQ(engine.getParameterValueText(rig.at("Cont"), 0).value, hertz.value);

    // Named integers show their names; a composed one asks its module.
    engine.setParameterValue(rig.at("List"), false, 3.0f);
    EXPECT_STREQ(engine.getValueText(rig.at("List"), 0).value, "Three");
    EXPECT_STREQ(engine.valueToText(rig.at("List"), OX_ParamValue::fromInt(1), 0).value, "One");
    engine.setParameterValue(rig.at("Comp"), false, 4.0f);
    // The module's text names its local parameter 7, the value 4 and the second argument 2.
    EXPECT_STREQ(engine.getValueText(rig.at("Comp"), 2).value, "m7=4/2");

    // Texts show the complex data, cut to 32 characters.
    engine.setParameterValueComplex(rig.at("Text"), "fifteen chars!!", 16);
    // The call with a unit gives the stored text, while plain getValueText() answers an empty
    // value for a text parameter.
    EXPECT_STREQ(engine.getValueTextInUnit(rig.at("Text"), 0, 0).value, "fifteen chars!!");
    EXPECT_STREQ(engine.getValueText(rig.at("Text"), 0).value, "");

    // Alternative units: only those the parameter lists.
    engine.setParameterValue(rig.at("Alt"), false, 20.0f);
    EXPECT_STREQ(engine.getValueTextInUnit(rig.at("Alt"), 5, 0).value, "m6=20 in 5");
    // Unit 3 is not in Alt's list of 5 and 4, so the answer is empty instead of the module's text.
    EXPECT_STREQ(engine.getValueTextForInUnit(rig.at("Alt"), OX_ParamValue::fromFloat(3), 3, 0).value, "");
    EXPECT_STREQ(engine.valueToTextInUnit(rig.at("Alt"), OX_ParamValue::fromFloat(3), 4, 0).value, "m6=3 in 4");

    // "Convert Units" on shows the smallest alternative unit.
    const std::string plain = engine.getValueText(rig.at("Alt"), 0).value;
    EXPECT_EQ(engine.getDisplayValueText(rig.at("Alt"), 0).value, plain);
    engine.choices["Convert Units"] = 0;
    EXPECT_EQ(engine.getDisplayValueText(rig.at("Alt"), 0).value, plain);
    engine.choices["Convert Units"] = 1;
    // Unit 4 is chosen though 5 comes first in the list, so size decides and not position.
    EXPECT_STREQ(engine.getDisplayValueText(rig.at("Alt"), 0).value, "m6=20 in 4");
    EXPECT_STREQ(engine.getDisplayValueTextFor(rig.at("Alt"), OX_ParamValue::fromFloat(7), 0).value, "m6=7 in 4");
    EXPECT_STREQ(engine.getDisplayValueText(rig.at("Cont"), 0).unit, "Hz") << "no alternatives: plain text";

    StderrFile log;
    EXPECT_STREQ(engine.getValueText(-1, 0).value, "");
    EXPECT_STREQ(engine.getDisplayValueText(-1, 0).format, "{value}{unit}");
}

TEST(ParameterDeclarations, EachChangesItsBits) {
    struct Case {
        const char* name;
        std::function<void(OX_AudioMan&)> declare;
        uint32_t setBits;
        uint32_t clearedBits;
    };
    const uint32_t learn = 0x8, automatable = 0x4;
    // The set bits must be present afterwards and the cleared bits gone; bits named in neither are
    // not checked. makeParameterInternal() depends on its third argument: without it automation
    // stays, with true learning stays but automation goes, and with false both go.
    const Case cases[] = {
        {"preset only", [](OX_AudioMan& e) { e.makeParameterPresetOnly("Acc", "Cont"); }, 0x11000000u,
         automatable | learn},
        {"hide", [](OX_AudioMan& e) { e.hideParameter("Acc", "Cont"); }, 0x01000100u, automatable | learn},
        {"no learn", [](OX_AudioMan& e) { e.hideParameterFromMIDILearn("Acc", "Cont"); }, 0x01000000u, learn},
        {"internal, learnable", [](OX_AudioMan& e) { e.makeParameterInternal("Acc", "Cont", true); },
         0x10000100u | learn, automatable},
        {"internal", [](OX_AudioMan& e) { e.makeParameterInternal("Acc", "Cont", false); }, 0x10000100u,
         automatable | learn},
        {"hidden only", [](OX_AudioMan& e) { e.makeParameterInternal("Acc", "Cont"); }, 0x100u | automatable, 0},
        {"not automatable", [](OX_AudioMan& e) { e.makeNotAutomatable("Acc", "Cont"); }, learn, automatable},
        {"module hidden", [](OX_AudioMan& e) { e.hideModuleParameters("Acc"); }, 0x100u, automatable | learn},
    };
    for (const Case& c : cases) {
        AccessRig rig;
        ParamInfo* info = rig.engine.getParamInfo(rig.at("Cont"), false);
        const uint32_t before = info->flags;
        // Cont has to start with both bits set (0xC), otherwise finding one cleared would prove
        // nothing.
        ASSERT_EQ(before & (automatable | learn), automatable | learn);
        c.declare(rig.engine);
        EXPECT_EQ(info->flags & c.setBits, c.setBits) << c.name;
        EXPECT_EQ(info->flags & c.clearedBits, 0u) << c.name;
    }

    AccessRig rig;
    OX_AudioMan& e = rig.engine;
    ParamInfo* cont = e.getParamInfo(rig.at("Cont"), false);
    e.setParameterSlot("Acc", "Cont", 4242);
    EXPECT_EQ(cont->automationOrder, 4242u);
    e.makeAutomatable("Acc", "Text", -1);
    EXPECT_TRUE(e.getParamInfo(rig.at("Text"), false)->flags & automatable);
    e.makeAutomatable("Acc", "Cont", -1);
    EXPECT_EQ(cont->automationOrder, 4242u) << "a negative key keeps the order";
    e.makeAutomatable("Acc", "Cont", 7);
    EXPECT_EQ(cont->automationOrder, 7u);
    e.setParameterRange("Acc", "Cont", -1, 1);
    EXPECT_EQ(cont->minValue, -1.0f);
    EXPECT_EQ(cont->maxValue, 1.0f);
    e.setParameterRange("Acc", "Cont", -2, 2, 0.5f);
    EXPECT_EQ(cont->defaultValue, 0.5f);
    // Adds to the maximum, 2 + 3 = 5, whereas setParameterMaximum() replaces it.
    e.increaseMaxValue("Acc", "Cont", 3);
    EXPECT_EQ(cont->maxValue, 5.0f);
    e.setParameterMaximum("Acc", "Cont", 9);
    EXPECT_EQ(cont->maxValue, 9.0f);
    e.setParameterDefault("Acc", "Cont", 0.25f);
    EXPECT_EQ(cont->defaultValue, 0.25f);
    e.setParameterDefault(rig.module, "Cont", 0.75f);
    EXPECT_EQ(cont->defaultValue, 0.75f);
    // The cast picks the overload that takes an object, since a bare nullptr would also fit a
    // name. A null object leaves the default alone.
    e.setParameterDefault(static_cast<OX_AudioObject*>(nullptr), "Cont", 0.0f);
    EXPECT_EQ(cont->defaultValue, 0.75f);

    StderrFile log;
    // Taken before the calls that fail: whatever they log, Cont must be the same byte for byte
    // afterwards.
    const ParamInfo snapshot = *cont;
    e.setParameterSlot("Acc", "Nope", 1);
    e.makeParameterPresetOnly("Acc", "Nope");
    e.hideParameter("Acc", "Nope");
    // Cont exists but was not marked for host modulation, so this call logs a message of its own
    // instead of a failed lookup.
    e.hideParameterFromHostModulation("Acc", "Cont");
    e.setDefaultModulation("Acc", "Nope", "Env1");
    e.hideModuleParameters("Nope");
    const std::string text = log.text();
    EXPECT_EQ(accessCountOf(text, "Couldn't find parameter Nope on module Acc."), 1);
    EXPECT_EQ(accessCountOf(text, "ALERT! OX_AudioMan::makeParameterPresetOnly couldn't find Acc Nope"), 1);
    EXPECT_EQ(accessCountOf(text, "ALERT! OX_AudioMan::hideParameter couldn't hide Acc Nope"), 1);
    EXPECT_EQ(accessCountOf(text, "Trying to make Acc:Cont not host modulatable, but it wasn't anyway"), 1);
    EXPECT_EQ(accessCountOf(text, "OX_AudioMan::setDefaultModulation Couldn't find param object Acc Nope"), 1);
    EXPECT_EQ(std::memcmp(&snapshot, cont, sizeof snapshot), 0);
}

TEST(ParameterDeclarations, PresetOnlyLeavesTheHostList) {
    AccessRig reference;
    // The declaration is handed to the rig and so takes part in shaping the parameter set. That is
    // why the published count drops by one here, while EachChangesItsBits, which declares after
    // engage(), looks at the parameter's own fields.
    AccessRig declared([](EngagedEngine& e) { e.makeParameterPresetOnly("Acc", "Cont"); });
    EXPECT_EQ(declared.engine.getNumParameters(true), reference.engine.getNumParameters(true) - 1);
    EXPECT_EQ(declared.engine.getGlobalParameterIndex(declared.at("Cont")), -1);
    EXPECT_FALSE(declared.engine.getParamInfo(declared.at("Cont"), false)->isModTarget());
}

TEST(ParameterDeclarations, HostModulation) {
    for (bool perVoice : {false, true}) {
        EngagedEngine engine([](EngagedEngine& e) {
            // Both has the bits 0x4 and 0x8, Auto lacks 0x8, and Int has both bits but is an
            // integer. Of these three, markHostModulatable() marks Both alone.
            e.add(new RecordingModule(&e, "Mono: Mono",
                                      {floatParam("Both", "Both", 0, 1, 0, 0xC), floatParam("Auto", "Auto", 0, 1, 0, 0x4),
                                       intParam("Int", "Int", 0, 3, 0, 0xC)}));
            auto* poly = e.add(new RecordingModule(&e, "Poly: Poly", {floatParam("Both", "Both", 0, 1, 0, 0xC)}));
            poly->setVoices(4);
        });
        engine.engage();
        // Make the table's first parameter a candidate: it is never marked.
        ParamInfo* first = engine.getParamInfo(0, false);
        first->kind = ParamInfo::kContinuous;
        first->flags |= 0xC;
        engine.markHostModulatable(perVoice);
        EXPECT_FALSE(first->hasFlag2(ParamInfo::kFlag2HostModulatable));
        const auto flags2 = [&](const char* m, const char* p) { return engine.findParameter(m, p)->flags2; };
        EXPECT_EQ(flags2("Mono", "Both") & 0xE0, 0x20u);
        EXPECT_EQ(flags2("Mono", "Auto") & 0xE0, 0u);
        EXPECT_EQ(flags2("Mono", "Int") & 0xE0, 0u);
        // The module with 4 voices gets two more bits, 0x40 and 0x80, when perVoice is on; with it
        // off, the result is the same as for Mono.
        EXPECT_EQ(flags2("Poly", "Both") & 0xE0, perVoice ? 0xE0u : 0x20u);
        engine.hideParameterFromHostModulation("Mono", "Both");
        EXPECT_EQ(flags2("Mono", "Both") & 0x20, 0u);
    }
}

TEST(ParameterDeclarations, ModulationSourcesByNameAndAlias) {
    const auto engineWith = [](std::vector<std::string> names) {
        // The names are captured by copy, so the callback has its own list even if it runs after
        // engineWith() has returned.
        auto engine = std::make_unique<EngagedEngine>([names](EngagedEngine& e) {
            e.add(new RecordingModule(&e, "Env: Envelopes", {}, static_cast<int32_t>(names.size()), names));
            e.add(new RecordingModule(&e, "Dst: Destination", {intParam("Src", "Source", 0, 0, 0, 0x10)}));
        });
        return engine;
    };
    auto modern = engineWith({"Env1", "Env2", "ATouch"});
    StderrFile early;
    EXPECT_EQ(modern->findModSource("Env1"), 0);
    EXPECT_NE(early.text().find("can't not find modSource Env1 yet"), std::string::npos);
    modern->engage();
    const int32_t env2 = modern->findModSource("Env2");
    // A source that is found has an index above 0, so the equal answer for ADSR2 below cannot be
    // two failures.
    EXPECT_GT(env2, 0);
    EXPECT_EQ(modern->findModSource("ADSR2"), env2);
    EXPECT_EQ(modern->findModSource("Pressure"), modern->findModSource("ATouch"));
    EXPECT_EQ(modern->findModSource("Unknown"), 0);
    EXPECT_EQ(modern->findModSource("none"), 0);
    // The alias is resolved to a source index, and that number becomes Src's default.
    modern->setDefaultModulation("Dst", "Src", "ADSR2");
    EXPECT_EQ(modern->findParameter("Dst", "Src")->defaultValue, static_cast<float>(env2));

    // Here the aliases run the other way, as only the ADSR names exist. The check for more than 0
    // matters, since two failed lookups would be equal as well.
    auto old = engineWith({"ADSR1", "ADSR2"});
    old->engage();
    EXPECT_EQ(old->findModSource("Env2"), old->findModSource("ADSR2"));
    EXPECT_GT(old->findModSource("Env2"), 0);
}

TEST(EngineSettings, AResetWaitsForTheNextRenderBlock) {
    struct Counter : RecordingModule {
        using RecordingModule::RecordingModule;
        void stateReady() override { ++ready; }
        int ready = 0;
    };
    EngagedEngine counted([](EngagedEngine& e) { e.add(new Counter(&e, "Cnt: Counter", {})); });
    counted.engage();
    auto* counter = dynamic_cast<Counter*>(counted.findObjectByName("Cnt"));
    ASSERT_NE(counter, nullptr);
    const int engaged = counter->ready;

    // From a thread that is not rendering: deferred to the next block.
    counted.setPreferenceValue(1, 1);
    // Two requests made outside a block merge into one, which beginRenderBlock() carries out.
    counted.reset();
    counted.reset();
    EXPECT_EQ(counter->ready, engaged);
    ASSERT_TRUE(counted.beginRenderBlock());
    EXPECT_EQ(counter->ready, engaged + 1);
    EXPECT_EQ(counted.getRenderValue(), 16);
    // On the render thread: at once, once per block.
    counted.reset();
    counted.reset();
    EXPECT_EQ(counter->ready, engaged + 1);
    counted.endRenderBlock();
    ASSERT_TRUE(counted.beginRenderBlock());
    // In a fresh block the first call acts at once and the second is dropped, not kept: the empty
    // block that follows adds nothing.
    counted.reset();
    counted.reset();
    counted.endRenderBlock();
    EXPECT_EQ(counter->ready, engaged + 2);
    ASSERT_TRUE(counted.beginRenderBlock());
    counted.endRenderBlock();
    EXPECT_EQ(counter->ready, engaged + 2);

    // A reset tells hosts that want it about the latency.
    counted.setReportMask(8);
    counted.setLatency(10);
    counted.processIdleTick();
    // Exactly one report of kind 3 is expected. Its 26 is 16 above the latency set, the same 16
    // that getRenderValue() gave earlier.
    EXPECT_EQ(counted.hostValues(3), std::vector<int32_t>{26});
}

TEST(EngineSettings, PageAndBypass) {
    AccessRig rig;
    EngagedEngine& engine = rig.engine;
    EXPECT_EQ(engine.getCurrentPage(), -1);
    engine.setCurrentPage(3);
    EXPECT_EQ(engine.getCurrentPage(), 3);
    // The page is stored in the parameter PAGE of PCore, so it reads back as a float. The host
    // gets two calls for the change and none for setting the same page again.
    const int32_t page = engine.index("PCore", "PAGE");
    EXPECT_EQ(engine.getParameterValue(page, false), 3.0f);
    EXPECT_EQ(engine.hostCalls, (std::vector<std::pair<int32_t, int32_t>>{{1, page}, {0, 3}}));
    engine.setCurrentPage(3);
    EXPECT_EQ(engine.hostCalls.size(), 2u);

    EXPECT_FALSE(engine.getBypass());
    engine.setBypass(true);
    // Bypass is a state and not a count: two calls with true are undone by one with false.
    engine.setBypass(true);
    EXPECT_TRUE(engine.getBypass());
    EXPECT_TRUE(engine.isRenderBypassed());
    engine.setBypass(false);
    EXPECT_FALSE(engine.isRenderBypassed());

    engine.requestUpdate();
    // Taking the request clears it, so one request is answered once.
    EXPECT_TRUE(engine.takeUpdateRequest());
    EXPECT_FALSE(engine.takeUpdateRequest());
    EXPECT_FALSE(engine.getStateFlag());
    engine.setPresetFadeResetting(true);
    EXPECT_TRUE(engine.getStateFlag());
}
