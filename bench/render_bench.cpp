// The cost of the block render: one second of audio at 48 kHz through an
// engaged engine (three tone modules that filter their input, an event
// recorder, a few notes per second) in host blocks of 16, 64, 100 (through
// the base latency buffer), 512 and 4096 samples. One iteration is one second
// of audio; "render_calls" counts the host blocks it took.
#include <benchmark/benchmark.h>

#include <vector>

#include "../tests/OrvexFrame/engine/RenderTestKit.h"

namespace {

constexpr int32_t kSampleRate = 48000;

void BM_RenderOneSecond(benchmark::State& state) {
    const auto blockSize = static_cast<int32_t>(state.range(0));
    rendertest::RenderRig rig([](rendertest::EngagedEngine& e) {
        e.add(new rendertest::ToneModule(&e, "Tone2: Tone"));
        e.add(new rendertest::ToneModule(&e, "Tone3: Tone"));
    });
    rig.recorder->seen.reserve(1 << 20);
    std::vector<float> in(static_cast<size_t>(blockSize));
    std::vector<float> out[2] = {std::vector<float>(static_cast<size_t>(blockSize)),
                                 std::vector<float>(static_cast<size_t>(blockSize))};
    for (int32_t i = 0; i < blockSize; ++i) in[static_cast<size_t>(i)] = rendertest::testSignal(i);
    OX_Globals* g = rig.globals;
    g->inputs[0] = g->inputs[1] = in.data();
    g->outputs[0] = out[0].data();
    g->outputs[1] = out[1].data();
    int64_t calls = 0;
    for (auto _ : state) {
        for (int32_t done = 0; done < kSampleRate; done += blockSize) {
            if (done % 4800 < blockSize) rig.engine->queueEvent(OXET_Note, 0, 3, 60.0f, 100.0f);
            g->blockLength = blockSize;
            rig.engine->render();
            ++calls;
        }
        rig.recorder->seen.clear();
        benchmark::DoNotOptimize(out[0][0]);
    }
    state.counters["render_calls"] = static_cast<double>(calls) / static_cast<double>(state.iterations());
}

}  // namespace

BENCHMARK(BM_RenderOneSecond)->Arg(16)->Arg(64)->Arg(100)->Arg(512)->Arg(4096)->Unit(benchmark::kMicrosecond);
