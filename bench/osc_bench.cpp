// Cost of one voice of the oscillator block per second of audio at 48 kHz:
// 750 render calls of four 16-sample chunks, at "Good" (2x) and "High" (4x),
// with one oscillator through one filter or all four oscillators through all
// four filters, resonant and modulated.
#include <benchmark/benchmark.h>

#include "../tests/product/OscRig.h"

namespace {

using producttest::OscRig;
using Filter = Velorin_Filter<Velorin_OscParams>;

void BM_OscillatorBlockVoice(benchmark::State& state) {
    const int32_t quality = int32_t(state.range(0));
    const int32_t active = int32_t(state.range(1));
    OscRig rig(48000.0f, quality);
    rig.holdKey(60.0f);
    Velorin_OscParams* p = rig.P;
    for (int32_t i = 0; i < active; ++i) {
        OscRig::set(rig.oscs[i], Velorin_ModOsc::kTune, float(7 * i));
        OscRig::set(rig.oscs[i], Velorin_ModOsc::kPDValue, 30.0f + 10.0f * float(i));
        OscRig::set(rig.oscs[i], Velorin_ModOsc::kPDWave1, float(i));
        OscRig::set(rig.oscs[i], Velorin_ModOsc::kFractalType, float(i % 4));
        OscRig::set(rig.oscs[i], Velorin_ModOsc::kFMSource, float(Velorin_Osc::kLfo1Tri));
        OscRig::set(rig.oscs[i], Velorin_ModOsc::kFMDepth, 5.0f);
        OscRig::set(rig.filters[i], Filter::kInput, float(Velorin_Osc::kOsc1 + i));
        OscRig::set(rig.filters[i], Filter::kCutoff, 80.0f + 5.0f * float(i));
        OscRig::set(rig.filters[i], Filter::kResonance, 60.0f);
        OscRig::set(rig.filters[i], Filter::kFmSource1, float(Velorin_Osc::kAdsr1));
        OscRig::set(rig.filters[i], Filter::kFmDepth1, 30.0f);
    }
    p->outSource1 = Velorin_Osc::kLowpass1;
    p->outSource2 = active > 1 ? Velorin_Osc::kLowpass2 : 0;
    p->outSource1B = active > 2 ? Velorin_Osc::kFilter3LP : 0;
    p->outSource2B = active > 3 ? Velorin_Osc::kFilter4LP : 0;
    for (int32_t i = 0; i < 16; ++i) {
        rig.lane(OscRig::kLfoLane)[i] = float(i % 8) / 8.0f - 0.5f;
        rig.lane(Velorin_Osc::kEnvelopeSource)[i] = 0.5f;
    }
    rig.render(64);
    for (auto _ : state) {
        for (int call = 0; call < 750; ++call) rig.harness->call(0, 4);
        benchmark::DoNotOptimize(rig.harness->channel(0)[17]);
    }
    state.SetItemsProcessed(state.iterations() * 48000);
    state.counters["realtime_x"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OscillatorBlockVoice)
    ->ArgNames({"High", "active"})
    ->Args({0, 1})
    ->Args({0, 4})
    ->Args({1, 1})
    ->Args({1, 4})
    ->Unit(benchmark::kMillisecond);

}  // namespace
