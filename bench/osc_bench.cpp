// Cost of one voice of the oscillator block per second of audio at 48 kHz:
// 750 render calls of four 16-sample chunks, at "Good" (2x) and "High" (4x),
// on each kernel build the processor runs (0 baseline x86-64, 1 x86-64-v3),
// for three patches:
//   0: the default patch's block (two oscillators mixed by a multiple into
//      one filter whose cutoff follows an envelope and the mod wheel);
//   1: one oscillator through one resonant filter;
//   2: all four oscillators through all four filters, resonant and
//      modulated.
// The counter "ns_per_frame" is the CPU time per host frame.
//
// BM_OscillatorBlockGroup renders 1 to 16 voices of the default patch's block
// (different keys) through the group procedure, their filters sharing up to
// four vectors; "ns_per_voice_frame" is the CPU time per voice and host
// frame.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "../tests/product/OscRig.h"

namespace {

using producttest::OscRig;
using Filter = Velorin_Filter<Velorin_OscParams>;
using Osc = Velorin_Osc;

void oscillatorsThroughFilters(OscRig& rig, int32_t active) {
    Velorin_OscParams* p = rig.P;
    for (int32_t i = 0; i < active; ++i) {
        OscRig::set(rig.oscs[i], Velorin_ModOsc::kTune, float(7 * i));
        OscRig::set(rig.oscs[i], Velorin_ModOsc::kPDValue, 30.0f + 10.0f * float(i));
        OscRig::set(rig.oscs[i], Velorin_ModOsc::kPDWave1, float(i));
        OscRig::set(rig.oscs[i], Velorin_ModOsc::kFractalType, float(i % 4));
        OscRig::set(rig.oscs[i], Velorin_ModOsc::kFMSource, float(Osc::kLfo1Tri));
        OscRig::set(rig.oscs[i], Velorin_ModOsc::kFMDepth, 5.0f);
        OscRig::set(rig.filters[i], Filter::kInput, float(Osc::kOsc1 + i));
        OscRig::set(rig.filters[i], Filter::kCutoff, 80.0f + 5.0f * float(i));
        OscRig::set(rig.filters[i], Filter::kResonance, 60.0f);
        OscRig::set(rig.filters[i], Filter::kFmSource1, float(Osc::kAdsr1));
        OscRig::set(rig.filters[i], Filter::kFmDepth1, 30.0f);
    }
    p->outSource1 = Osc::kLowpass1;
    p->outSource2 = active > 1 ? Osc::kLowpass2 : 0;
    p->outSource1B = active > 2 ? Osc::kFilter3LP : 0;
    p->outSource2B = active > 3 ? Osc::kFilter4LP : 0;
}

void BM_OscillatorBlockVoice(benchmark::State& state) {
    const int32_t quality = int32_t(state.range(0));
    const int32_t patch = int32_t(state.range(1));
    const auto path = state.range(2) ? Velorin_OscVoice::KernelPath::x86_64_v3 : Velorin_OscVoice::KernelPath::baseline;
    if (!Velorin_OscVoice::selectKernelPath(path)) {
        state.SkipWithError("the processor lacks this kernel build");
        return;
    }
    OscRig rig(48000.0f, quality);
    rig.holdKey(60.0f);
    if (patch == 0)
        producttest::defaultPatchBlock(rig.P);
    else
        oscillatorsThroughFilters(rig, patch == 1 ? 1 : 4);
    for (int32_t i = 0; i < 16; ++i) {
        rig.lane(OscRig::kLfoLane)[i] = float(i % 8) / 8.0f - 0.5f;
        rig.lane(Osc::kEnvelopeSource)[i] = 0.5f;
        rig.lane(Osc::kEnvelopeSource + 1)[i] = 0.25f + float(i) / 64.0f;
        rig.lane(Osc::kModWheelSource)[i] = 0.3f;
    }
    rig.render(64);
    for (auto _ : state) {
        for (int call = 0; call < 750; ++call) rig.harness->call(0, 4);
        benchmark::DoNotOptimize(rig.harness->channel(0)[17]);
    }
    Velorin_OscVoice::selectKernelPath(Velorin_OscVoice::KernelPath::automatic);
    state.counters["ns_per_frame"] =
        benchmark::Counter(48000.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OscillatorBlockVoice)
    ->ArgNames({"High", "patch", "v3"})
    ->ArgsProduct({{0, 1}, {0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void BM_OscillatorBlockGroup(benchmark::State& state) {
    const int32_t quality = int32_t(state.range(0));
    const int32_t voices = int32_t(state.range(1));
    const auto path = state.range(2) ? Velorin_OscVoice::KernelPath::x86_64_v3 : Velorin_OscVoice::KernelPath::baseline;
    if (!Velorin_OscVoice::selectKernelPath(path)) {
        state.SkipWithError("the processor lacks this kernel build");
        return;
    }
    std::vector<std::unique_ptr<OscRig>> rigs;
    std::vector<OscRig*> group;
    for (int32_t v = 0; v < voices; ++v) {
        rigs.push_back(std::make_unique<OscRig>(48000.0f, quality));
        OscRig& rig = *rigs.back();
        rig.holdKey(48.0f + 4.0f * float(v));
        producttest::defaultPatchBlock(rig.P);
        for (int32_t i = 0; i < 16; ++i) {
            rig.lane(Osc::kEnvelopeSource + 1)[i] = 0.25f + float(i) / 64.0f;
            rig.lane(Osc::kModWheelSource)[i] = 0.3f;
        }
        group.push_back(&rig);
    }
    producttest::renderGroup(group, 4096);
    std::vector<OX_ModuleEntry*> entries;
    std::vector<OX_Globals*> globals;
    for (OscRig* rig : group) {
        entries.push_back(rig->harness->entry());
        globals.push_back(rig->globals());
    }
    const OX_GroupProcessFunction render = group[0]->osc->getGroupProcessFunction(entries[0]->processFunction);
    for (auto _ : state) {
        for (int call = 0; call < 750; ++call) {
            int32_t first = 0, count = 4;
            render(&first, &count, entries.data(), globals.data(), voices);
        }
        benchmark::DoNotOptimize(group[0]->harness->channel(0)[17]);
    }
    Velorin_OscVoice::selectKernelPath(Velorin_OscVoice::KernelPath::automatic);
    state.counters["ns_per_voice_frame"] = benchmark::Counter(
        48000.0 * voices, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OscillatorBlockGroup)
    ->ArgNames({"High", "voices", "v3"})
    ->ArgsProduct({{0, 1}, {1, 2, 4, 8, 16}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
