// Parameters: the per-parameter conversions of ZkaParameter, the published
// engine parameters through the controller, the MIDI-controller proxies, the
// program parameter, the MIDI mapping, the units and the program list.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>

#include "OX_VST3/ZkaParameter.h"
#include "ObjectLibrary/OX_PreferencesAudio.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OX_PluginCore/HostParamNameRule.h"
#include "Vst3TestKit.h"

namespace {

using namespace vst3test;

// The three numbers differ on purpose of telling them apart: an id of 5 comes from
// automationIndex, 100017 from ParamID 17, and a unit of 4 from moduleId 3. The default flags make
// the parameter a published one; passing 0 makes it unpublished.
ParamInfo makeInfo(int32_t kind, float minimum, float maximum, float defaultValue, uint32_t flags = 0x4) {
    ParamInfo p("Tst", "Test Parameter", kind, 0, minimum, maximum, defaultValue);
    p.flags = flags;
    p.ParamID = 17;
    p.automationIndex = 5;
    p.moduleId = 3;
    return p;
}

// A refused call becomes the text "<failed>", so a test can compare one string for both outcomes.
std::string valueText(IEditController& c, ParamID id, double value) {
    String128 text{};
    if (c.getParamStringByValue(id, value, text) != kResultOk) return "<failed>";
    return narrow(text);
}

// The controller takes a pointer to writable characters, hence the local copy. `value` goes in as
// well as out: a test presets it to see whether a failed parse leaves it alone.
tresult parse(IEditController& c, ParamID id, const std::string& text, double* value) {
    std::u16string t = utf16(text);
    t.push_back(0);
    return c.getParamValueByString(id, t.data(), *value);
}

// The first published parameter for which `pick` answers true, or -1.
template <typename Pick>
int32_t findPublished(Velorin_AudioMan& engine, Pick pick) {
    // The answer is the published index, which also serves as the parameter's id in the controller
    // calls. Callers assert that it is not -1 before using it.
    for (int32_t i = 0; i < engine.getNumParameters(true); ++i)
        if (const ParamInfo* p = engine.getParamInfo(i, true); p && pick(*p, i)) return i;
    return -1;
}

TEST(ZkaParameter, IntegerStepsShareTheUnitRangeEqually) {
    const ZkaParameter p(makeInfo(ParamInfo::kInteger, 0, 3, 1));
    // Steps are the gaps between values: 0 to 3 has four values and three steps.
    EXPECT_EQ(p.getInfo().stepCount, 3);
    EXPECT_EQ(p.getInfo().id, 5u);  // published: its published index
    // One above the module's index, since unit 0 is the root.
    EXPECT_EQ(p.getInfo().unitId, 4);
    EXPECT_EQ(p.getInfo().flags, ParameterInfo::kCanAutomate);
    EXPECT_DOUBLE_EQ(p.getInfo().defaultNormalizedValue, 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(p.getNormalized(), 1.0 / 3.0);
    EXPECT_EQ(narrow(p.getInfo().title), "Test Parameter");
    EXPECT_EQ(narrow(p.getInfo().shortTitle), "Tst");
    // Four values share the range in bands of a quarter: 0.24 * 4 = 0.96 gives 0, 0.26 * 4 = 1.04
    // gives 1, and 1.0 * 4 = 4 is held to 3. Input outside 0 to 1 goes to the nearer end, and NaN
    // to the minimum.
    struct Case {
        double normalized, plain;
    } cases[] = {{0.0, 0}, {0.24, 0}, {0.26, 1}, {0.5, 2}, {0.74, 2}, {0.76, 3}, {1.0, 3}, {-1.0, 0}, {7.0, 3},
                 {NAN, 0}};
    for (const Case& c : cases) EXPECT_EQ(p.toPlain(c.normalized), c.plain) << c.normalized;
    // The way back divides by the steps, not by the number of values. The round trip still holds:
    // 2/3 * 4 = 2.67 falls in the band of 2.
    EXPECT_DOUBLE_EQ(p.toNormalized(2), 2.0 / 3.0);
    EXPECT_EQ(p.toNormalized(9), 1.0);

    // An empty range: no steps, always the minimum, normalised 0.
    const ZkaParameter empty(makeInfo(ParamInfo::kInteger, 2, 2, 2, 0));
    EXPECT_EQ(empty.getInfo().stepCount, 0);
    EXPECT_EQ(empty.toPlain(0.9), 2);
    // Maximum minus minimum is 0 here, so the usual division would be 0 / 0; the answer has to be
    // a plain 0.
    EXPECT_EQ(empty.toNormalized(2), 0.0);
    EXPECT_EQ(empty.getInfo().id, 100017u);  // unpublished: internal index + 100000
    EXPECT_EQ(empty.getInfo().flags, 0);
}

TEST(ZkaParameter, ContinuousKindsTextsAndMeters) {
    const ZkaParameter p(makeInfo(ParamInfo::kContinuous, -1, 1, 0));
    EXPECT_EQ(p.getInfo().stepCount, 0);
    // -1 + 0.75 * 2 = 0.5, with no bands because the kind is continuous.
    EXPECT_FLOAT_EQ(p.toPlain(0.75), 0.5f);
    String128 text{};
    p.toString(0.75, text);
    EXPECT_EQ(narrow(text), "0.50");
    double v = -1;
    EXPECT_TRUE(p.fromString(utf16("-0.5").c_str(), v));
    // The text is a plain value and the result a normalised one: (-0.5 + 1) / 2 = 0.25.
    EXPECT_DOUBLE_EQ(v, 0.25);
    // -1 is no normalised value, so it shows that a failed parse wrote nothing.
    v = -1;
    EXPECT_FALSE(p.fromString(utf16("loud").c_str(), v));
    EXPECT_EQ(v, -1);

    const ZkaParameter meter(makeInfo(ParamInfo::kMeter, 0, 1, 0));
    EXPECT_TRUE(meter.getInfo().flags & ParameterInfo::kIsReadOnly);
    EXPECT_TRUE(ZkaParameter::isTypeOf("Parameter") && ZkaParameter::isTypeOf("FObject"));
    // With false only the class's own name counts; by default the names of its bases match too.
    EXPECT_FALSE(ZkaParameter::isTypeOf("FObject", false));
}

TEST(Vst3Params, PublishedParametersThroughTheController) {
    Rig rig;
    ASSERT_TRUE(rig.initialized);
    Velorin_AudioMan& engine = rig.engine();
    IEditController& c = rig.controller();
    const int32_t n = rig.published();
    ASSERT_GT(n, 0);

    const int32_t continuous = findPublished(engine, [](const ParamInfo& p, int32_t) {
        return p.baseKind() == ParamInfo::kContinuous && p.minValue < p.maxValue;
    });
    ASSERT_GE(continuous, 0);
    const ParamInfo& info = *engine.getParamInfo(continuous, true);
    ParameterInfo pi{};
    ASSERT_EQ(c.getParameterInfo(continuous, pi), kResultOk);
    EXPECT_EQ(pi.id, static_cast<ParamID>(continuous));
    const OX_ModuleTableEntry* module = engine.getModuleTableEntry(info.moduleId);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(narrow(pi.title), std::string(module->shortId) + " | " + info.longName);
    EXPECT_EQ(narrow(pi.shortTitle), info.shortName);
    EXPECT_EQ(pi.flags, ParameterInfo::kCanAutomate);
    EXPECT_EQ(pi.unitId, info.moduleId + 1);
    // The list holds the n published parameters, then 130 controllers on 16 channels (2080
    // proxies), then the program parameter at n + 2080. The first index past the end is therefore
    // n + 2081.
    EXPECT_EQ(c.getParameterInfo(n + 2081, pi), kInvalidArgument);
    EXPECT_EQ(c.getParameterInfo(-1, pi), kInvalidArgument);

    // Host values reach the engine and come back normalised.
    ASSERT_EQ(c.setParamNormalized(continuous, 0.25), kResultOk);
    EXPECT_FLOAT_EQ(engine.getParameterValue(continuous, true),
                    info.minValue + (info.maxValue - info.minValue) * 0.25f);
    // Compared with a tolerance because the value has passed through a float in the engine.
    EXPECT_NEAR(c.getParamNormalized(continuous), 0.25, 1e-6);
    EXPECT_NEAR(c.normalizedParamToPlain(continuous, 0.25), info.minValue + (info.maxValue - info.minValue) * 0.25,
                1e-5);
    // A plain value above the maximum is held to the top of the range.
    EXPECT_NEAR(c.plainParamToNormalized(continuous, info.maxValue + 100), 1.0, 1e-9);
    EXPECT_EQ(c.setParamNormalized(n + 5, 0.5), kInvalidArgument);
    // The controller refuses NaN, whereas ZkaParameter::toPlain() turns it into the minimum, so
    // the engine's value is not touched.
    EXPECT_EQ(c.setParamNormalized(continuous, NAN), kInvalidArgument);

    // A text the engine does not read fails and leaves the value alone.
    double value = 0.125;
    EXPECT_EQ(parse(c, continuous, "not a value at all", &value), kResultFalse);
    EXPECT_EQ(value, 0.125);
    const std::string shown = valueText(c, continuous, 0.5);
    EXPECT_NE(shown, "<failed>");
    EXPECT_EQ(parse(c, continuous, shown, &value), kResultOk);
    // The shown text is rounded for display, so reading it back gives only about the value it came
    // from.
    EXPECT_NEAR(value, 0.5, 0.02);
    EXPECT_EQ(valueText(c, n + 5000, 0.5), "<failed>");

    // Enumerated parameters show their value names.
    const int32_t named = findPublished(engine, [&engine](const ParamInfo& p, int32_t i) {
        const OX_String32* names = nullptr;
        // More than one name and a real range are needed for the value 0.0 to stand for the first
        // of several names.
        return p.baseKind() == ParamInfo::kInteger && p.maxValue > p.minValue &&
               engine.getParameterValueNames(i, &names, true) > 1;
    });
    ASSERT_GE(named, 0);
    const OX_String32* names = nullptr;
    engine.getParameterValueNames(named, &names, true);
    // The length is bounded, so a name that fills all 32 characters is read no further than its
    // array.
    EXPECT_EQ(valueText(c, named, 0.0), std::string(names[0], strnlen(names[0], 32)));
}

// A host tells parameters apart by their titles alone (automation lanes,
// generic editors): every title of the product's parameters, the controller
// proxies and the program parameter is one of a kind, and each engine
// parameter's names its module.
TEST(Vst3Params, EveryTitleIsUniqueAndNamesItsModule) {
    Rig rig;
    ASSERT_TRUE(rig.initialized);
    IEditController& c = rig.controller();
    const int32_t published = rig.published();
    std::map<std::string, int32_t> seen;
    for (int32_t i = 0; i < c.getParameterCount(); ++i) {
        ParameterInfo pi{};
        ASSERT_EQ(c.getParameterInfo(i, pi), kResultOk) << i;
        const std::string title = narrow(pi.title);
        // emplace() leaves an existing entry in place, so on a clash `at` still points to the
        // earlier holder and the message can give both indexes.
        const auto [at, fresh] = seen.emplace(title, i);
        EXPECT_TRUE(fresh) << "\"" << title << "\" is the title of " << at->second << " and " << i;
        // The proxies and the program parameter belong to the root unit and have no module to
        // name.
        if (i < published) {
            EXPECT_NE(title.find(" | "), std::string::npos) << title;
        }
    }
    // Without this an engine that published nothing would pass.
    EXPECT_GT(published, 100);
}

// One naming rule in every format, over all published parameters: the
// title names its module, no two are alike, the ids are those hosts knew.
TEST(Vst3Params, TitlesKeepTheHostNameRule) {
    Rig rig;
    ASSERT_TRUE(rig.initialized);
    std::map<int32_t, std::string> titles;
    for (int32_t i = 0; i < rig.published(); ++i) {
        ParameterInfo pi{};
        ASSERT_EQ(rig.controller().getParameterInfo(i, pi), kResultOk) << i;
        // Keyed by id, so two parameters sharing one would leave the map an entry short.
        titles[static_cast<int32_t>(pi.id)] = narrow(pi.title);
    }
    host_names::checkNames(rig.engine(), titles, 127);
}

TEST(Vst3Params, ABypassNamedParameterIsTheBypass) {
    Rig rig;
    ASSERT_TRUE(rig.initialized);
    ParamInfo* info = rig.engine().getParamInfo(0, true);
    ASSERT_NE(info, nullptr);
    // Renames the descriptor inside the rig's own engine after the controller was initialised. The
    // flag has to follow, so the controller must look at the name when asked and not only at
    // start.
    std::snprintf(info->longName, sizeof info->longName, "%s", "bypass");
    ParameterInfo pi{};
    ASSERT_EQ(rig.controller().getParameterInfo(0, pi), kResultOk);
    EXPECT_TRUE(pi.flags & ParameterInfo::kIsBypass);
    // On and off, one step, whatever kind the parameter had before.
    EXPECT_EQ(pi.stepCount, 1);
}

TEST(Vst3Params, ControllerProxiesAndTheProgramParameter) {
    Rig rig;
    ASSERT_TRUE(rig.initialized);
    IEditController& c = rig.controller();
    const int32_t n = rig.published();

    ParamID id = 0;
    auto* mapping = static_cast<IMidiMapping*>(rig.processor);
    ASSERT_EQ(mapping->getMidiControllerAssignment(0, 2, 7, id), kResultOk);
    // The id is 200000 + controller * 16 + channel: 7 * 16 + 2 = 114.
    EXPECT_EQ(id, 200114u);
    ASSERT_EQ(mapping->getMidiControllerAssignment(0, 0, kPitchBend, id), kResultOk);
    // Pitch bend is controller 129, the last with a proxy: 129 * 16 + 0 = 2064.
    EXPECT_EQ(id, 202064u);
    // Pairs without a proxy are refused rather than named after another one.
    for (auto [channel, controller] : {std::pair<int16, int16>{16, 7}, {-1, 7}, {0, 130}, {0, -3}})
        EXPECT_EQ(mapping->getMidiControllerAssignment(0, channel, controller, id), kResultFalse);

    ParameterInfo pi{};
    ASSERT_EQ(c.getParameterInfo(n + 114, pi), kResultOk);
    EXPECT_EQ(pi.id, 200114u);
    // Channels count from 0 in the calls and from 1 in the titles, so channel 2 reads as CH 3.
    EXPECT_EQ(narrow(pi.title), "CC 7, CH 3");
    EXPECT_EQ(narrow(pi.shortTitle), "CC 7, CH 3");
    EXPECT_EQ(pi.stepCount, 127);
    // A proxy is not offered for automation, unlike the engine's published parameters.
    EXPECT_EQ(pi.flags, 0);
    EXPECT_EQ(pi.unitId, 0);
    ASSERT_EQ(c.getParameterInfo(n + 2080, pi), kResultOk);
    EXPECT_EQ(pi.id, 400001u);
    EXPECT_EQ(narrow(pi.title), "Program");
    EXPECT_EQ(narrow(pi.shortTitle), "PRG");
    EXPECT_EQ(pi.flags, ParameterInfo::kIsProgramChange);

    // A proxy has 128 equal bands, 0.5 * 128 = 64, while the program parameter below is linear,
    // 0.5 * 127 = 63.5.
    EXPECT_EQ(c.normalizedParamToPlain(200114, 0.5), 64);
    EXPECT_DOUBLE_EQ(c.normalizedParamToPlain(400001, 0.5), 63.5);
    EXPECT_DOUBLE_EQ(c.plainParamToNormalized(200114, 127), 1.0);
    EXPECT_EQ(valueText(c, 200114, 0.5), "64");
    double value = 0;
    EXPECT_EQ(parse(c, 200114, "64", &value), kResultOk);
    // Not the 0.5 the text came from, but it lands on the same value again: 64 / 127 * 128 = 64.5,
    // in the band of 64.
    EXPECT_DOUBLE_EQ(value, 64.0 / 127.0);
    // An unreadable text gives kInvalidArgument here, but kResultFalse for an engine parameter.
    EXPECT_EQ(parse(c, 200114, "abc", &value), kInvalidArgument);

    // The proxies remember the last value set.
    ASSERT_EQ(c.setParamNormalized(200114, 1.0), kResultOk);
    EXPECT_DOUBLE_EQ(c.getParamNormalized(200114), 1.0);
    // Each proxy keeps its own value: the neighbour, the same controller one channel up, is still
    // at 0.
    EXPECT_EQ(c.getParamNormalized(200115), 0.0);
    EXPECT_EQ(c.setParamNormalized(400001, 0.5), kResultOk);
    EXPECT_EQ(rig.processor->getCurrentProgram(), 64);
    // Only the whole program number is kept, so reading gives 64 / 127 and not the 0.5 that was
    // set.
    EXPECT_DOUBLE_EQ(c.getParamNormalized(400001), 64.0 / 127.0);
}

TEST(Vst3Params, UnitsAndProgramLists) {
    // The rig is built anew for each host name, because the program list depends on the name the
    // host gives.
    for (const char* host : {"Velorin Test Host", "Cubase"}) {
        Rig rig(host);
        ASSERT_TRUE(rig.initialized);
        const bool cubase = std::string(host) == "Cubase";
        auto* units = static_cast<IUnitInfo*>(rig.processor);
        // One unit for each module and one for the root.
        EXPECT_EQ(units->getUnitCount(), rig.engine().getNumModules() + 1);
        UnitInfo unit{};
        ASSERT_EQ(units->getUnitInfo(0, unit), kResultOk);
        EXPECT_EQ(unit.id, 0);
        // -1 stands for no parent; the module units hang below the root, unit 0.
        EXPECT_EQ(unit.parentUnitId, -1);
        EXPECT_EQ(narrow(unit.name), "Root");
        EXPECT_EQ(unit.programListId, 0);
        ASSERT_EQ(units->getUnitInfo(1, unit), kResultOk);
        EXPECT_EQ(unit.id, 1);
        EXPECT_EQ(unit.parentUnitId, 0);
        // The module's short name while the engine prefers short module names.
        const AudioPrefEnum* shortNames = rig.engine().getPreference("ShortModuleName");
        const OX_ModuleTableEntry* module = rig.engine().getModuleTableEntry(0);
        // Without the preference, or with it switched off, the long name is used.
        EXPECT_EQ(narrow(unit.name), shortNames && shortNames->value ? module->shortId : module->longName);
        // Only the root carries the program list; -1 means none.
        EXPECT_EQ(unit.programListId, -1);
        EXPECT_EQ(units->getUnitInfo(units->getUnitCount(), unit), kInvalidArgument);

        EXPECT_EQ(units->getProgramListCount(), cubase ? 0 : 1);
        ProgramListInfo list{};
        String128 name{};
        if (cubase) {
            // For this host the program list calls answer that they are not implemented, not that
            // the index is wrong, and the checks after `continue` would find no list.
            EXPECT_EQ(units->getProgramListInfo(0, list), kNotImplemented);
            EXPECT_EQ(units->getProgramName(0, 5, name), kNotImplemented);
            continue;
        }
        ASSERT_EQ(units->getProgramListInfo(0, list), kResultOk);
        EXPECT_EQ(narrow(list.name), "program");
        EXPECT_EQ(list.programCount, 128);
        EXPECT_EQ(units->getProgramListInfo(1, list), kInvalidArgument);
        ASSERT_EQ(units->getProgramName(0, 5, name), kResultOk);
        // Program names count from 0, as the index does.
        EXPECT_EQ(narrow(name), "Program 5");
        EXPECT_EQ(units->selectUnit(0), kResultOk);
        EXPECT_EQ(units->selectUnit(3), kInvalidArgument);
    }
}

}  // namespace
