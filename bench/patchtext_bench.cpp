// Writing and reading a patch of the product's size: 48 modules of 64
// parameters (floats, named and plain integers, a text and a blob each),
// about 3000 parameters with 96 complex records in the binary section.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "OrvexFrame/std/OX_STD.h"
#include "ParaManRig.h"

namespace {

// With the two complex parameters each module has, this makes 48 * 64 = 3072 parameters and 48 * 2
// = 96 complex records.
constexpr int32_t kModules = 48;
constexpr int32_t kParameters = 64;

// Indices 0 to 61 are numeric and repeat every four: two floats, a plain integer, then an integer
// from 0 to 3 that suits the four value names set in Big. That gives 32 floats, 15 plain and 15
// named integers. The text is index 62 and the blob index 63, which is why Big addresses them as
// kParameters - 2 and kParameters - 1.
std::vector<ParamInfo> moduleParams() {
    std::vector<ParamInfo> params;
    char shortName[8];
    for (int32_t i = 0; i < kParameters - 2; ++i) {
        OX_STD::snprintf(shortName, sizeof shortName, "P%d", i);
        if (i % 4 == 3)
            params.push_back(params_test::intParam(shortName, shortName, 0, 3, 0, 0x4000));
        else if (i % 4 == 2)
            params.push_back(params_test::intParam(shortName, shortName, -10, 10, 0));
        else
            params.push_back(params_test::floatParam(shortName, shortName, 0, 100, 50, 0x4));
    }
    params.push_back(ParamInfo("Txt", "Text", 0x604, 0, 0, 64, 0));
    params.push_back(ParamInfo("Blob", "Blob", 0x104, 0, 0, 256, 0));
    return params;
}

struct Big {
    Big() {
        for (int32_t m = 0; m < kModules; ++m) {
            char name[32];
            OX_STD::snprintf(name, sizeof name, "M%d: Module %d", m, m);
            auto* module = new params_test::TestModule(&rig.engine, name, moduleParams());
            module->namedParameter = kParameters - 3;
            module->setValueNames({"Off", "Low", "Mid", "High"});
            modules.push_back(rig.add(module));
        }
        rig.build();
        OX_STD::logMuted = 1;
        // A fixed seed makes every run write the same values, so byte counts and times stay
        // comparable. The unsigned arithmetic wraps at 32 bits. The first step gives 1015568748,
        // so the first parameter is set with 48.
        uint32_t seed = 1;
        for (params_test::TestModule* module : modules) {
            for (int32_t i = 0; i < kParameters - 2; ++i) {
                seed = seed * 1664525u + 1013904223u;
                rig.core->setParameterValue(module->global(i), true, static_cast<float>(seed % 100), 44100.0f);
            }
            // The 14 bytes are the 13 characters and the terminating zero.
            rig.core->setParameterValueComplex(module->global(kParameters - 2), "a module text", 14);
            std::string blob(256, '\0');
            // The cast keeps the low byte of each step. That byte runs through all 256 values
            // before it repeats, so each blob holds every byte value once, zero included, and has
            // to be passed with its length.
            for (char& c : blob) c = static_cast<char>(seed = seed * 1664525u + 1013904223u);
            rig.core->setParameterValueComplex(module->global(kParameters - 1), blob.data(), 256);
        }
        int32_t size = 0;
        const char* state = rig.core->getStateInfo(&size, true, nullptr);
        text.assign(state, static_cast<size_t>(size));
    }
    params_test::Rig rig;
    std::vector<params_test::TestModule*> modules;
    std::string text;
};

Big& big() {
    // Built by whichever benchmark calls first, ahead of its timed loop, and then shared by both,
    // so the set-up is not part of either time.
    static Big b;
    return b;
}

void BM_WritePatch(benchmark::State& state) {
    Big& b = big();
    int32_t size = 0;
    for (auto _ : state) benchmark::DoNotOptimize(b.rig.core->getStateInfo(&size, true, nullptr));
    state.counters["parameters"] = static_cast<double>(b.rig.core->getParameterCount(false));
    state.counters["bytes"] = size;
}
BENCHMARK(BM_WritePatch)->Unit(benchmark::kMicrosecond);

void BM_ReadPatch(benchmark::State& state) {
    Big& b = big();
    std::vector<char> copy(b.text.begin(), b.text.end());
    // The terminator follows the patch but is not counted in the size passed to setStateInfo
    // below.
    copy.push_back(0);
    for (auto _ : state) b.rig.core->setStateInfo(copy.data(), static_cast<int32_t>(b.text.size()), OX_StateLoadMode::Restore);
    state.counters["bytes"] = static_cast<double>(b.text.size());
}
BENCHMARK(BM_ReadPatch)->Unit(benchmark::kMicrosecond);

}  // namespace
