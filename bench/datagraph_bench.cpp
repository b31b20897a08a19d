// The data graph's offscreen cost: "glow" rebuilds per second of a
// 400 x 300 oscilloscope graph at editor scale 2 (path, per-pixel decay,
// graded smear and the new trace), and the same in "fast" for comparison.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "OX_View/Controls/graphs/OX_View_DataGraph.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_View_TableInterface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

// One oscilloscope plot of 1,536 bytes, as the scope module publishes it.
class ScopeInterface : public OX_View_TableInterface {
public:
    ScopeInterface() {
        addModule("Scope1");
        addParameter(ParamInfo("Plot", "Mag-Phase Plot", 0x104, 0, 0, 1536, 0), 1536);
        auto& plot = blocks[0];
        for (size_t i = 0; i < plot.size(); ++i)
            plot[i] = static_cast<uint8_t>(127 + 100 * std::sin(static_cast<double>(i % 512) * 0.05));
    }
};

void rebuilds(benchmark::State& state, int32_t mode) {
    OX_STD::logMuted = 1;
    ScopeInterface vi;
    auto* vm = new OX_ViewMan(&vi);
    vm->setScale(2.0f);
    OX_Colour green(vm, "green", 0x00ff00ffu);
    auto* graph = new OX_View_DataGraph(vm, OX_Rect{0, 0, 400, 300});
    graph->setColour(&green, OX_View_DataGraph::kValue);
    graph->connectParameterPort(OX_View_DataGraph::kPortScope, vi.getParamInfo(0, false));
    for (auto _ : state) {
        OX_View_DataGraph::graphMode = mode;
        graph->rebuildOffscreen();
        benchmark::ClobberMemory();
    }
    state.counters["rebuilds"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    graph->setColour(nullptr, OX_View_DataGraph::kValue);
    delete graph;
    vm->beforeDelete();
    delete vm;
}

void BM_GlowRebuild400x300Scale2(benchmark::State& state) { rebuilds(state, 2); }
void BM_FastRebuild400x300Scale2(benchmark::State& state) { rebuilds(state, 1); }

}  // namespace

BENCHMARK(BM_GlowRebuild400x300Scale2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FastRebuild400x300Scale2)->Unit(benchmark::kMicrosecond);
