// Cost of a patch script: compiling and running a 200-line block, and the
// interpreter's speed on a long loop.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "OrvexFrame/script/OX_MachineCompiler.h"
#include "OrvexFrame/script/ParamKeyWords.h"

namespace {

// Two modules with a handful of parameters.
class BenchBinding : public OX_ParamBinding {
public:
    // Zeroed once per binding. Since a benchmark makes its binding outside the timed loop, values
    // written in one run are still there in the next.
    float values[16] = {};
    int getNumModules() override { return 2; }
    int findModuleIndex(const char* name) override {
        if (std::string(name) == "Osc1") return 1;
        return std::string(name) == "PCore" ? 0 : -1;
    }
    const char* getModuleName(int m) override { return m ? "Osc1" : "PCore"; }
    bool isModuleEnabled(int) override { return true; }
    int getModuleObjectId(int m) override { return m; }
    // PCore holds parameter 0 and Osc1 holds 1 to 8, so offsets and counts must add up to the 9 of
    // getNumParameters.
    int getModuleParameterOffset(int m) override { return m ? 1 : 0; }
    int countModuleParameters(int m) override { return m ? 8 : 1; }
    int getNumParameters() override { return 9; }
    int findParameterIndex(int m, const char* name) override {
        // The order fixes the index: Vol is 1 and Drive, at k = 7, is 8. PCore's one parameter
        // can't be found by name.
        static const char* names[] = {"Vol", "Tune", "Pan", "Sel1", "Sel2", "Sel3", "Sel4", "Drive"};
        if (m != 1) return -1;
        for (int k = 0; k < 8; ++k)
            if (std::string(names[k]) == name) return 1 + k;
        return -1;
    }
    // Outside 0 to 8 it returns false and leaves d untouched; otherwise it sets just these three
    // fields.
    bool getParamDesc(int p, OX_ScriptParamDesc& d) override {
        if (p < 0 || p >= 9) return false;
        d.paramID = p;
        d.kind = 1;
        d.flags = 0x8;
        return true;
    }
    // No range check here or in the setter: p must be a valid index into values.
    float getParameterValue(int p) override { return values[p]; }
    void setParameterValue(int p, float v) override { values[p] = v; }
};

// 200 lines in the shapes patches use: declarations, arithmetic, a
// function, loops over arrays and parameter writes.
std::string script200() {
    std::string s = "?// a patch script of 200 lines\n";
    s += "float shape(float x, float k) { return x * (1 - k) + x * x * k; }\nfloat t[4];\n";
    int lines = 3;
    // Each block adds seven lines, so 28 blocks take the count from 3 to 199 and the closing
    // statement makes 200.
    for (int block = 0; lines < 199; ++block) {
        // The block number in the names keeps each block's declarations distinct.
        std::string n = std::to_string(block);
        s += "float v" + n + " = " + std::to_string(block % 7) + ".5 * 2 - 1;\n";
        s += "int c" + n + " = " + std::to_string(block) + " << 1;\n";
        s += "t[0] = v" + n + "; t[3] = c" + n + " / 7;\n";
        s += "for (int i = 0; i < 4; i++) t[i] = shape(t[i] / 4, 0.3);\n";
        // v is twice block % 7, so blocks 0 and 1 (v = 0 and 2) take the else branch and block 2
        // (v = 4) the first.
        s += "if (v" + n + " > 2) Osc1.Vol = t[1]; else Osc1.Tune = t[2] * c" + n + ";\n";
        s += "Osc1.Sel[" + std::to_string(block % 4 + 1) + "] = clamp(v" + n + ", 1);\n";
        s += "// tone block " + n + "\n";
        lines += 7;
    }
    s += "Osc1.Drive = sqrt(abs(v0)); ?>";
    return s;
}

void BM_ScriptCompileAndRun200Lines(benchmark::State& state) {
    const std::string text = script200();
    BenchBinding binding;
    ParamKeyWords keywords(&binding);
    for (auto _ : state) {
        // A new machine for each iteration, so its construction is timed along with compiling and
        // running.
        OX_MachineCompiler machine(&keywords, OX_Script::kLogErrors);
        int used = machine.compileAndRun(text.c_str(), 1);
        if (machine.lastError().code != 0) state.SkipWithError("the script did not compile");
        benchmark::DoNotOptimize(used);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ScriptCompileAndRun200Lines);

void BM_ScriptLoop(benchmark::State& state) {
    // k is i modulo 16 by integer division: i = 35 gives 35 - 2 * 16 = 3, which stays inside
    // a[16]. Each pass uses the acc of the one before.
    const std::string text =
        "?float acc = 0; float a[16]; for (int i = 0; i < 15000; i++) { int k = i - i / 16 * 16;"
        " a[k] = acc * 0.5 + i; acc += a[k] / 1000; } ?>";
    BenchBinding binding;
    ParamKeyWords keywords(&binding);
    for (auto _ : state) {
        OX_MachineCompiler machine(&keywords, OX_Script::kLogErrors);
        machine.compileAndRun(text.c_str(), 1);
        benchmark::DoNotOptimize(machine.floatByName("acc"));
    }
    // Must match the loop bound in the script text, so that the item rate means loop passes per
    // second.
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 15000);
}
BENCHMARK(BM_ScriptLoop);

}  // namespace
