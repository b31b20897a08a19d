// Script blocks of patch texts reaching real modules through the parameter
// core's key words.
#include <gtest/gtest.h>

#include <string>

#include "OrvexFrame/script/OX_MachineCompiler.h"
#include "OrvexFrame/script/ParamKeyWords.h"
#include "PatchRig.h"

using namespace params_test;

namespace {
const std::string kScriptPatchHeader = "#OX=Velorin\n#Vers=10103\n";

// A module that answers the complex-value hooks of scripts for its blob.
class HookedModule : public TestModule {
public:
    using TestModule::TestModule;
    // The dotted name arrives split, so for "Hk.Blob.size" parts[2] is "size". The count is tested
    // first because parts[2] must not be read for a shorter name. Returning false means the name
    // is not handled, and *result is then left untouched.
    bool getComplexValue(int32_t local, const char* const* parts, int32_t count, float* result) override {
        if (count < 3 || std::strcmp(parts[2], "size") != 0) return false;
        *result = infos[static_cast<size_t>(local)].maxValue;
        return true;
    }
    bool setComplexValue(int32_t local, const char* const* parts, int32_t count, float value) override {
        if (count < 3 || std::strcmp(parts[2], "first") != 0) return false;
        // The number is taken as a character code: 65.0f stores 'A' in the first byte.
        textAt(local)[0] = static_cast<char>(value);
        return true;
    }
};
}  // namespace

// Lines and blocks take effect in text order: Vol=0.1 is overwritten by 0.2 * 4 = 0.8, and Tune=3
// must already be in place when the second block adds v to reach 3.2.
TEST(PatchScript, ScriptBlocksSetModuleParametersWhenLoaded) {
    PatchRig r;
    r.load(kScriptPatchHeader +
               "#cm=Osc1\n"
               "Vol=0.1\n"
               "<? float v = 0.2;\n   Osc1.Vol = v * 4; ?>\n"
               "Tune=3\n"
               "<? Osc1.Tune = Osc1.Tune + v; Osc2.Octave = 2; Osc[2].Vol = 0.125; ?>\n"
               "Wave=2\n",
           1);
    EXPECT_FLOAT_EQ(r.get(r.osc1, kVol), 0.8f);
    EXPECT_FLOAT_EQ(r.get(r.osc1, kTune), 3.2f) << "the second block sees the first block's variable";
    EXPECT_EQ(r.get(r.osc1, kWave), 2) << "reading goes on after each block";
    EXPECT_EQ(r.get(r.osc2, kOct), 2) << "a value a script sets is not reset as unmentioned";
    EXPECT_FLOAT_EQ(r.get(r.osc2, kVol), 0.125f);
    EXPECT_EQ(r.core->getKeyWords()->symbols(), nullptr) << "the machine went with the load";

    // A block that fails to compile is not run; the lines after it load.
    r.load(kScriptPatchHeader + "#defaults=no\n#cm=Osc1\n<? float = ; Osc1.Vol = 0.9; ?>\nVol=0.3\n", 0);
    // The 0.3 comes from the line after the block, so it shows that reading resumed there.
    EXPECT_FLOAT_EQ(r.get(r.osc1, kVol), 0.3f);
}

TEST(PatchScript, KeyWordsOverTheRealTable) {
    PatchRig r;
    ParamKeyWords* kw = r.core->getKeyWords();
    ASSERT_NE(kw, nullptr);
    OX_MachineCompiler machine(kw, OX_Script::kLogErrors);
    // Module[k] is indexed by object id, so the id is spliced into the script at run time instead
    // of being written as a fixed number.
    const int32_t osc2 = r.osc2->getObjectId();
    const std::string script = "? int n = Global.numModules; int np = Global.numParameters; int g5 = Global.Parameter[5].id;"
                               " int gx = Global.Parameter[99999].id; int k = " +
                               std::to_string(osc2) +
                               "; int pc = Module[k].numParameters; int none = Module[999].numParameters;"
                               " float mx = Osc1.Tune.max; int wt = Osc1.Waveform.type; int ms = Osc1.ModSource.modSource;"
                               " int on = Osc[2].Octave; Osc[1].Lockable = 3; ?>";
    machine.compileAndRun(script.c_str(), 1);
    // This is an assertion because the variables read below mean nothing unless the script
    // compiled and ran.
    ASSERT_EQ(machine.lastError().code, 0);
    EXPECT_EQ(machine.intByName("n"), r.engine.getNumModules());
    EXPECT_EQ(machine.intByName("np"), r.core->getParameterCount(false));
    EXPECT_EQ(machine.intByName("g5"), 5);
    // An index beyond the table reads as 0 and is no error, since lastError() above is still 0.
    // Module[999] behaves the same way.
    EXPECT_EQ(machine.intByName("gx"), 0);
    EXPECT_EQ(machine.intByName("pc"), kOscCount);
    EXPECT_EQ(machine.intByName("none"), 0);
    EXPECT_FLOAT_EQ(machine.floatByName("mx"), 24.0f);
    EXPECT_EQ(machine.intByName("wt"), 0);
    EXPECT_EQ(machine.intByName("ms"), 1);
    EXPECT_FLOAT_EQ(r.get(r.osc1, kLock), 3.0f);

    // By-name operations.
    float v = -1;
    // v starts at -1, which no count can be, so a call that left it alone would show.
    EXPECT_TRUE(kw->getValue("Modulator.count", &v));
    EXPECT_EQ(v, static_cast<float>(r.core->getNumModSources()));
    EXPECT_TRUE(kw->getValue("Modulator.Env2", &v));
    EXPECT_EQ(v, static_cast<float>(r.sourceIndex("Env2")));
    // An unknown module is not reported as a failure: the call returns true and v reads 1.
    EXPECT_TRUE(kw->getValue("Nowhere.Vol", &v));
    EXPECT_EQ(v, 1.0f);
    EXPECT_TRUE(kw->setValue("Osc1.Octave", 1.7f));
    EXPECT_EQ(r.get(r.osc1, kOct), 1) << "an integer takes the value cut toward zero";
    EXPECT_TRUE(kw->getValue("Osc1.Vol.max", &v));
    EXPECT_EQ(v, 1.0f);
    // Neither 0 nor 99999 is accepted as a parameter number, and here the call does return false.
    EXPECT_FALSE(kw->getValue("Osc1.Parameter0", &v));
    EXPECT_FALSE(kw->getValue("Osc1.Parameter99999", &v));
}

TEST(PatchScript, ComplexValuesThroughTheModule) {
    params_test::Rig rig;
    // The 12 is the maxValue that the "size" hook hands back.
    auto* hooked = new HookedModule(&rig.engine, "Hk: Hooked", {ParamInfo("Blob", "Blob", 0x104, 0, 0, 12, 0)});
    rig.add(hooked);
    rig.build();
    ParamKeyWords* kw = rig.core->getKeyWords();
    float v = 0;
    EXPECT_TRUE(kw->getValue("Hk.Blob.size", &v));
    EXPECT_EQ(v, 12.0f);
    EXPECT_TRUE(kw->setValue("Hk.Blob.first", 65.0f));
    EXPECT_EQ(hooked->textAt(0)[0], 'A');
    EXPECT_FALSE(kw->callObjectMethod("Hk.Blob.clear", nullptr, 0, nullptr)) << "the base handles no method";
}
