// The cost of one block of a resting VST 3 instance (no note, transport
// stopped, continuous time running on): what a host's idle session pays for
// every instance, the processor linked into this program and driven as the
// test host drives it.
#include <benchmark/benchmark.h>

#include <functional>

#include "OX_VST3/OX_VST3_Entry.h"
#include "Vst3TestHost.h"

namespace {

using namespace vst3host;

// The measured blocks, in a function of their own so that callgrind can
// count them alone (--toggle-collect='*restingBlocks*').
[[gnu::noinline]] void restingBlocks(benchmark::State& state, const std::function<void()>& block) {
    for (auto _ : state) {
        block();
        benchmark::ClobberMemory();
    }
}

void BM_Vst3RestingBlock(benchmark::State& state) {
    const auto frames = static_cast<int32>(state.range(0));
    HostApplication app("Velorin Bench Host");
    IPluginFactory* factory = OX_VST3_Entry::getPluginFactory();
    {
        Instance instance(factory, &app);
        if (!instance.ok() || instance.initialize() != kResultOk ||
            instance.activate(48000.0, frames) != kResultOk) {
            state.SkipWithError("the plug-in did not start");
        } else {
            ProcessContext context{};
            context.state = ProcessContext::kTempoValid | ProcessContext::kTimeSigValid |
                            ProcessContext::kProjectTimeMusicValid | ProcessContext::kContTimeValid;
            context.sampleRate = 48000.0;
            context.tempo = 120.0;
            context.timeSigNumerator = 4;
            context.timeSigDenominator = 4;
            const std::function<void()> block = [&] {
                benchmark::DoNotOptimize(instance.process(frames, nullptr, nullptr, &context));
                context.continousTimeSamples += frames;
            };
            // Past the patch's fade-in.
            for (int i = 0; i < 48000 / frames; ++i) block();
            restingBlocks(state, block);
            state.SetItemsProcessed(state.iterations() * frames);
            instance.deactivate();
        }
        if (instance.ok()) instance.terminate();
    }
    factory->release();
}

}  // namespace

BENCHMARK(BM_Vst3RestingBlock)->Arg(32)->Arg(512)->Unit(benchmark::kNanosecond);
