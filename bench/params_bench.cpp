// Cost of setting parameter values through the parameter core: a plain
// float, an integer, the start of a ramp on a smoothed float, and one
// 16-sample chunk of the core's process function with 64 ramps running.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "OrvexFrame/manager/OX_AudioMan.h"
#include "OrvexFrame/params/OX_ParaMan.h"

namespace {

constexpr int32_t kSmoothed = 64;

// A module with 64 smoothed floats, a plain float and an integer, all in its
// instance state.
class BenchModule : public OX_AudioObject {
public:
    explicit BenchModule(OX_AudioMan* engine) : OX_AudioObject(engine, "Bench: Bench") {
        for (int32_t i = 0; i < kSmoothed; ++i) {
            char name[8];
            OX_STD::snprintf(name, sizeof name, "S%d", i);
            infos.push_back(ParamInfo(name, name, ParamInfo::kContinuous, kConvGeneric, 0, 1, 0).withFlags(0x2));
        }
        infos.push_back(ParamInfo("Plain", "Plain", ParamInfo::kContinuous, kConvGeneric, 0, 1, 0));
        infos.push_back(ParamInfo("Int", "Integer", ParamInfo::kInteger, kConvGeneric, 0, 100, 0));
        setLayout(0, static_cast<int32_t>(infos.size()), 1, 0, 0);
    }
    int32_t getStaticStateSize() override { return 16; }
    int32_t getInstanceStateSize() override { return 4 * static_cast<int32_t>(infos.size()); }
    const ParamInfo* getParameterInfo(int32_t i) override { return &infos[static_cast<size_t>(i)]; }
    void* getParameterPointer(int32_t i) override {
        return instanceState ? static_cast<float*>(instanceState) + i : nullptr;
    }
    std::vector<ParamInfo> infos;
};

struct Bench {
    Bench() {
        core = new OX_ParaMan(&engine, 0, 0, 0);
        engine.setParameterCore(core);
        module = new BenchModule(&engine);
        engine.buildMainCircuit(module);
        engine.layoutObjectTree();
        core->buildParameterTable(engine.getGlobals());
        entry.module = core;
        process = core->getProcessFunction(engine.getGlobals());
    }
    void chunk() {
        int32_t first = 0;
        int32_t count = 1;
        process(&first, &count, &entry, engine.getGlobals());
    }
    OX_AudioMan engine{nullptr, 2, 0};
    OX_ParaMan* core = nullptr;
    BenchModule* module = nullptr;
    OX_ModuleEntry entry{};
    OX_ProcessFunction process = nullptr;
};

Bench& bench() {
    static Bench b;
    return b;
}

void BM_SetParamFloat(benchmark::State& state) {
    Bench& b = bench();
    const int32_t index = b.module->getParameterOffset() + kSmoothed;
    float value = 0.0f;
    for (auto _ : state) {
        value = value > 0.5f ? 0.25f : 0.75f;
        b.core->setParam(index, false, value, 44100.0f);
    }
    benchmark::DoNotOptimize(b.core->getParameterValue(index, false));
}
BENCHMARK(BM_SetParamFloat);

void BM_SetParamInteger(benchmark::State& state) {
    Bench& b = bench();
    const int32_t index = b.module->getParameterOffset() + kSmoothed + 1;
    float value = 0.0f;
    for (auto _ : state) {
        value = value > 50.0f ? 10.4f : 90.6f;
        b.core->setParam(index, false, value, 44100.0f);
    }
    benchmark::DoNotOptimize(b.core->getParameterValue(index, false));
}
BENCHMARK(BM_SetParamInteger);

// Each set restarts the ramp of a smoothed parameter; the chunk between sets
// keeps the active list as short as it is in use.
void BM_SetParamSmoothed(benchmark::State& state) {
    Bench& b = bench();
    const int32_t index = b.module->getParameterOffset();
    float value = 0.0f;
    for (auto _ : state) {
        value = value > 0.5f ? 0.25f : 0.75f;
        b.core->setParam(index, false, value, 44100.0f);
        b.chunk();
    }
    benchmark::DoNotOptimize(b.core->getParameterValue(index, false));
}
BENCHMARK(BM_SetParamSmoothed);

// One chunk with all 64 ramps moving; their targets are set again every 50
// chunks.
void BM_ProcessChunk64Ramps(benchmark::State& state) {
    Bench& b = bench();
    const int32_t first = b.module->getParameterOffset();
    int32_t chunk = 0;
    float target = 1.0f;
    for (auto _ : state) {
        if (chunk++ % OX_ParaMan::kRampChunks == 0) {
            target = target > 0.5f ? 0.0f : 1.0f;
            for (int32_t i = 0; i < kSmoothed; ++i) b.core->setParam(first + i, false, target, 44100.0f);
        }
        b.chunk();
    }
    benchmark::DoNotOptimize(b.module->getParameterPointer(0));
}
BENCHMARK(BM_ProcessChunk64Ramps);

}  // namespace
