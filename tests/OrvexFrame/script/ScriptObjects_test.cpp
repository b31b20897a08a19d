// Scripts reading and writing module parameters through the key words, and
// the key words' by-name operations.
#include <gtest/gtest.h>

#include <string>

#include "FakeParamBinding.h"

using script_test::FakeParamBinding;
using script_test::Load;
using M = OX_MachineCompiler;

namespace {

// What the patch reader does with a patch text: every "<?" block goes to
// one machine, and reading goes on where the machine stopped.
int loadPatch(FakeParamBinding& binding, ParamKeyWords& keywords, const std::string& text) {
    // One machine serves all blocks, so a variable of the first block is still there in the
    // second. It is built at the first "<?" and destroyed on return, which ends the load.
    std::unique_ptr<M> machine;
    int line = 1;
    size_t p = 0;
    int blocks = 0;
    while (p < text.size()) {
        if (text.compare(p, 2, "<?") == 0) {
            if (!machine) machine = std::make_unique<M>(&keywords, OX_Script::kLogErrors);
            // The text is passed from the "?" on, and the result counts the characters used from
            // there. The step past the block is therefore that count plus 1 for the "<". The line
            // number goes in and comes back so that it stays right across blocks.
            int used = machine->compileAndRun(text.c_str() + p + 1, line);
            line = machine->getLine();
            p += 1 + static_cast<size_t>(used);
            ++blocks;
            continue;
        }
        // A plain entry runs to the end of its line. What follows a block on the same line is also
        // taken as an entry: for a bare newline that entry is empty, sets nothing and still counts
        // the line.
        size_t end = text.find('\n', p);
        if (end == std::string::npos) end = text.size();
        std::string entry = text.substr(p, end - p);
        size_t eq = entry.find('=');
        size_t dot = entry.find('.');
        // The dot must stand before the equals sign. "Osc1.Vol=0.1" has them at 4 and 8, giving
        // "Osc1", "Vol" and 0.1, while "#OX=Velorin" has no dot and is skipped.
        if (eq != std::string::npos && dot != std::string::npos && dot < eq) {
            int idx = binding.indexOf(entry.substr(0, dot).c_str(), entry.substr(dot + 1, eq - dot - 1).c_str());
            if (idx >= 0) binding.setParameterValue(idx, std::stof(entry.substr(eq + 1)));
        }
        p = end + 1;
        ++line;
    }
    if (machine) machine->printVariables();
    return blocks;
}

}  // namespace

// Entries and blocks take effect in text order. The entry sets Vol to 0.1 and the first block
// replaces it with 0.2 * 4 = 0.8. Tune becomes 3 between the blocks, and the second block adds v
// to make 3.2.
TEST(ScriptObjects, PatchScriptSetsAModuleParameterWhenLoaded) {
    FakeParamBinding binding;
    ParamKeyWords keywords(&binding);
    std::string patch =
        "#OX=Velorin\n"
        "Osc1.Vol=0.1\n"
        "<? float v = 0.2;\n   Osc1.Vol = v * 4; ?>\n"
        "Osc1.Tune=3\n"
        "<? Osc1.Tune = Osc1.Tune + v; ?>\n";
    EXPECT_EQ(loadPatch(binding, keywords, patch), 2);
    EXPECT_FLOAT_EQ(binding.value("Osc1", "Vol"), 0.8f);
    EXPECT_FLOAT_EQ(binding.value("Osc1", "Tune"), 3.2f) << "the second block sees the first block's variable";
    EXPECT_EQ(keywords.symbols(), nullptr) << "the load's end clears the key words";
}

TEST(ScriptObjects, ReadsWritesAndCompoundAssignments) {
    Load load;
    // Set straight in the table, so the script's first read has a known value to find.
    load.binding.table[static_cast<size_t>(load.binding.indexOf("Osc1", "Tune"))].value = 12.f;
    // Each compound assignment has to read back what the one before it wrote: 0.25 + 0.5 = 0.75,
    // then * 0.5 = 0.375, which doubled gives 0.75 for Osc2.Vol.
    load.block(
        "?float t = Osc1.Tune; Osc1.Vol = 0.25; Osc1.Vol += 0.5; Osc1.Vol *= 0.5;"
        " Osc1.Wave = 2.7; int w = Osc1.Wave; Osc2.Vol = Osc1.Vol * 2; ?>");
    ASSERT_EQ(load.error(), 0);
    EXPECT_FLOAT_EQ(load.machine->floatByName("t"), 12.f);
    EXPECT_FLOAT_EQ(load.binding.value("Osc1", "Vol"), 0.375f);
    EXPECT_FLOAT_EQ(load.binding.value("Osc1", "Wave"), 2.f) << "an int parameter takes the value cut to an int";
    EXPECT_EQ(load.machine->intByName("w"), 2);
    EXPECT_FLOAT_EQ(load.binding.value("Osc2", "Vol"), 0.75f);
}

TEST(ScriptObjects, FamiliesAndSubscripts) {
    Load load;
    // The loop writes Filt1 twice, 0 for i = 0 and then 0.25 for i = 1. At i = 4 it writes 1.0,
    // which has to vanish: if the subscript were held at the last member, Filt3 would end at 1.0
    // and not 0.75.
    load.block(
        "?for (int i = 0; i <= 4; i++) Filt[i].Cutoff = 0.25 * i;"
        " Osc1.Sel[2] = 0.5; Osc1.Att[2].Time = 0.7; Osc1.Att1.Time = 0.1;"
        " int k = 3; float r = Filt[k].Cutoff; ?>");
    ASSERT_EQ(load.error(), 0);
    // Subscripts count from 1; 0 also means the first; 4 is beyond the family.
    EXPECT_FLOAT_EQ(load.binding.value("Filt1", "Cutoff"), 0.25f);
    EXPECT_FLOAT_EQ(load.binding.value("Filt2", "Cutoff"), 0.5f);
    EXPECT_FLOAT_EQ(load.binding.value("Filt3", "Cutoff"), 0.75f);
    EXPECT_FLOAT_EQ(load.machine->floatByName("r"), 0.75f);
    EXPECT_FLOAT_EQ(load.binding.value("Osc1", "Sel2"), 0.5f);
    EXPECT_FLOAT_EQ(load.binding.value("Osc1", "Sel1"), 0.f);
    // Subscripted and written-out names lead to the same kind of parameter: Att[2].Time arrives at
    // the table entry "Att2 Time", and Att1.Time at "Att1 Time".
    EXPECT_FLOAT_EQ(load.binding.value("Osc1", "Att2 Time"), 0.7f);
    EXPECT_FLOAT_EQ(load.binding.value("Osc1", "Att1 Time"), 0.1f);
}

TEST(ScriptObjects, AttributesModulesAndGlobal) {
    Load load;
    FakeParamBinding& b = load.binding;
    // Indices out of range, Module[99] and Global.Parameter[9999], give 0 and leave the script
    // running without an error.
    load.block(
        "?float mn = Osc1.Tune.min; float mx = Osc1.Tune.max; int ty = Osc1.Wave.type; int id = Osc1.Vol.id;"
        " int ms = Osc1.Wave.modSource; int ms2 = Osc1.Vol.modSource; int mid = Osc2.Vol.moduleID;"
        " int n = Osc1.numParameters; int off = Seq1.active; int on = Osc1.active; int oid = Osc2.id;"
        " int k = 2; int any = Module[k].numParameters; int none = Module[99].numParameters;"
        " int nm = Global.numModules; int np = Global.numParameters; int g5 = Global.Parameter[5].id;"
        " int gx = Global.Parameter[9999].id; float first = Osc1.Parameter[0]; int t3 = Osc2.Parameter[2].type; ?>");
    ASSERT_EQ(load.error(), 0);
    const M& m = *load.machine;
    EXPECT_EQ(m.floatByName("mn"), -48.f);
    EXPECT_EQ(m.floatByName("mx"), 48.f);
    EXPECT_EQ(m.intByName("ty"), 0);
    EXPECT_EQ(m.intByName("id"), b.indexOf("Osc1", "Vol"));
    EXPECT_EQ(m.intByName("ms"), 1);
    EXPECT_EQ(m.intByName("ms2"), 0);
    EXPECT_EQ(m.intByName("mid"), b.modules[2].objectId);
    EXPECT_EQ(m.intByName("n"), static_cast<int>(b.modules[1].params.size()));
    EXPECT_EQ(m.intByName("off"), 0);
    EXPECT_EQ(m.intByName("on"), 1);
    EXPECT_EQ(m.intByName("oid"), b.modules[2].objectId);
    // Module[2] matches modules[2] of the binding, so Module subscripts count from 0, unlike those
    // of families such as Filt.
    EXPECT_EQ(m.intByName("any"), static_cast<int>(b.modules[2].params.size()));
    EXPECT_EQ(m.intByName("none"), 0);
    EXPECT_EQ(m.intByName("nm"), b.getNumModules());
    EXPECT_EQ(m.intByName("np"), b.getNumParameters());
    EXPECT_EQ(m.intByName("g5"), 5);
    EXPECT_EQ(m.intByName("gx"), 0);
    EXPECT_EQ(m.intByName("t3"), 0);
}

TEST(ScriptObjects, RefusedWritesChangeNothing) {
    Load load;
    FakeParamBinding& b = load.binding;
    int vol = b.indexOf("Osc1", "Vol");
    int wave = b.indexOf("Osc1", "Wave");
    // None of these assignments stops the script: the error stays 0 and the refusal shows only in
    // the empty list of writes.
    load.block(
        "?Osc1.Hidden = 1; Osc1.LockedScript = 1; Osc1.Meter = 1; Osc1.Text = 1; Osc1.Vol.min = 5;"
        " Osc1.Parameter[3] = 1; Osc1.Parameter[4] = 1; ?>");
    ASSERT_EQ(load.error(), 0);
    EXPECT_TRUE(b.writes.empty());
    // A parameter reference may point at a modulation target only.
    load.block("?Osc1.Ref = " + std::to_string(wave) + "; ?>");
    EXPECT_TRUE(b.writes.empty());
    // The list of writes is never emptied between the blocks, so a size of 2 also proves that the
    // two earlier blocks added nothing. The second write lands on vol, which makes Parameter[0] of
    // Osc1 its Vol.
    load.block("?Osc1.Ref = " + std::to_string(vol) + "; Osc1.Parameter[0] = 0.5; ?>");
    ASSERT_EQ(b.writes.size(), 2u);
    EXPECT_EQ(b.writes[0].value, static_cast<float>(vol));
    EXPECT_EQ(b.writes[1].param, vol);
}

TEST(ScriptObjects, ObjectReadOnceWithFreshIndicesAndOperatorSpacing) {
    Load load;
    load.binding.table[static_cast<size_t>(load.binding.indexOf("Filt2", "Cutoff"))].value = 0.5f;
    // k is 2 by the time Filt[k] is read, so a subscript taken before k = k + 1 would address
    // Filt1. The object stands after an if, then right and left of a bracketed sum, and both
    // products must give 3 * 0.5 = 1.5.
    load.block(
        "?float y; int c = 1; int k = 1; k = k + 1; if (c) y = Filt[k].Cutoff;"
        " float a = 1; float b = 2; float p = (a + b) * Filt[k].Cutoff; float q = Filt[k].Cutoff * (a + b); ?>");
    ASSERT_EQ(load.error(), 0);
    EXPECT_FLOAT_EQ(load.machine->floatByName("y"), 0.5f);
    EXPECT_FLOAT_EQ(load.machine->floatByName("p"), 1.5f);
    EXPECT_FLOAT_EQ(load.machine->floatByName("q"), 1.5f);
}

TEST(ScriptObjects, MethodCallReachesTheScriptArray) {
    Load load;
    // sum adds its first argument to the array's elements: 0.5 + 6 = 6.5, and 1 + 6 + 1 = 8 for t.
    // The space before the second bracket must not keep the call from being recognised.
    load.block("?float a[3] = {1, 2, 3}; float s = Osc1.sum(0.5, a); float t = Osc1.sum (1, a) + 1; ?>");
    ASSERT_EQ(load.error(), 0);
    EXPECT_FLOAT_EQ(load.machine->floatByName("s"), 6.5f);
    EXPECT_FLOAT_EQ(load.machine->floatByName("t"), 8.f);
    load.block("?float u = Osc1.sum(1); ?>");
    EXPECT_EQ(load.error(), M::kErrArgumentCount);
    // The array a comes from the first block. The error must now name the object, not repeat the
    // argument count error of the block before.
    load.block("?float w = Filt1.sum(1, a); ?>");
    EXPECT_EQ(load.error(), M::kErrUnknownObject);
}

TEST(ScriptObjects, ByNameOperations) {
    FakeParamBinding b;
    ParamKeyWords kw(&b);
    b.table[static_cast<size_t>(b.indexOf("Osc1", "Vol"))].value = 0.3f;
    float r = -1.f;
    EXPECT_TRUE(kw.getValue("Osc1.Vol", &r));
    EXPECT_FLOAT_EQ(r, 0.3f);
    EXPECT_TRUE(kw.getValue("Osc1.id", &r));
    EXPECT_EQ(r, 1.f);
    EXPECT_TRUE(kw.getValue("Osc1.NumParameters", &r));
    EXPECT_EQ(r, static_cast<float>(b.modules[1].params.size()));
    EXPECT_TRUE(kw.getValue("Osc1.Tune.min", &r));
    EXPECT_EQ(r, -48.f);
    EXPECT_TRUE(kw.getValue("Osc1.Wave.isModSource", &r));
    EXPECT_EQ(r, 1.f);
    // Here Parameter1 reaches Vol, the parameter a script addresses as Osc1.Parameter[0]. The
    // by-name form counts over the whole table, the script's subscript within the module.
    EXPECT_TRUE(kw.getValue("Osc1.Parameter1", &r));
    EXPECT_FLOAT_EQ(r, 0.3f) << "Parameter<n> is a global index";
    EXPECT_FALSE(kw.getValue("Osc1.Parameter0", &r));
    EXPECT_FALSE(kw.getValue("Osc1.Parameter99999", &r)) << "an index beyond the table";
    EXPECT_TRUE(kw.getValue("Modulator.count", &r));
    EXPECT_EQ(r, 3.f);
    EXPECT_TRUE(kw.getValue("Modulator.Velocity", &r));
    EXPECT_EQ(r, 2.f);
    EXPECT_FALSE(kw.getValue("Modulator.Nope", &r));
    // An unknown module is not reported as a failure: the call returns true and the result is 1.
    EXPECT_TRUE(kw.getValue("NoModule.Vol", &r));
    EXPECT_EQ(r, 1.f);
    EXPECT_FALSE(kw.getValue(("Osc1." + std::string(40, 'x')).c_str(), &r)) << "a component longer than its field";

    EXPECT_TRUE(kw.setValue("Osc1.Wave", 2.7f));
    EXPECT_EQ(b.value("Osc1", "Wave"), 2.f);
    EXPECT_FALSE(kw.setValue("Osc1.Meter", 1.f));
    // Unknown names return true although nothing is written, whereas the refused Meter returns
    // false. The single recorded write is the one to Wave, so a true result alone doesn't prove
    // that a value was stored.
    EXPECT_TRUE(kw.setValue("Osc1.Nope", 1.f));
    EXPECT_TRUE(kw.setValue("Nope.Vol", 1.f));
    EXPECT_EQ(b.writes.size(), 1u);
    // A method name needs exactly the right depth: three components and a bare word without a dot
    // are both turned down.
    EXPECT_FALSE(kw.callObjectMethod("Osc1.Vol.reset", nullptr, 0, nullptr));
    EXPECT_FALSE(kw.callObjectMethod("plain", nullptr, 0, nullptr));
    // Nine dots: component 7 keeps only the last part; nothing overruns.
    EXPECT_TRUE(kw.getValue("A.b.c.d.e.f.g.h.i.j", &r));
}

TEST(ScriptObjects, ResolveKeepsAccessorsUntilTheLoadEnds) {
    FakeParamBinding b;
    ParamKeyWords kw(&b);
    // The accessors stay owned by the key words. The pointers taken here may be used up to the
    // clear() at the end of the test, and not after it.
    OXM_ObjectAccessor* vol = kw.resolveObject("Osc1.Vol");
    ASSERT_NE(vol, nullptr);
    EXPECT_EQ(vol->intResult, 0);
    EXPECT_EQ(vol->flag, 1);
    OXM_ObjectAccessor* wave = kw.resolveObject("Osc1.Wave");
    ASSERT_NE(wave, nullptr);
    EXPECT_EQ(wave->intResult, 1);
    EXPECT_EQ(kw.resolveObject("Module@.Vol.Tune.min"), nullptr);
    EXPECT_EQ(kw.resolveObject("Osc1"), nullptr);
    EXPECT_EQ(kw.resolveObject("Osc1.Vol.bogus.min"), nullptr);
    EXPECT_EQ(kw.resolveObject("Global.Parameter@.bogus"), nullptr);
    OXM_ObjectAccessor* family = kw.resolveObject("Filt@.Cutoff");
    ASSERT_NE(family, nullptr);
    // The "@" in the name stands for a subscript taken from a register. This entry says that the
    // first subscript is in register 0, and refreshIndices must run after each change of that
    // register, before the accessor is used.
    family->indexRegisters[0] = 0;
    int32_t regs[M::kRegisters] = {};
    // 0 writes 0.1 to Filt1, 1 replaces it with 0.2, and 3 writes 0.4 to Filt3.
    for (int sub : {0, 1, 3}) {
        regs[0] = sub;
        family->refreshIndices(regs, M::kRegisters);
        family->setFloat(0.1f * static_cast<float>(sub + 1));
    }
    EXPECT_FLOAT_EQ(b.value("Filt1", "Cutoff"), 0.2f) << "0 and 1 both address the first";
    EXPECT_FLOAT_EQ(b.value("Filt3", "Cutoff"), 0.4f);
    regs[0] = 4;
    family->refreshIndices(regs, M::kRegisters);
    EXPECT_EQ(family->getFloat(nullptr), 0.f) << "beyond the family";
    kw.clear();
}
