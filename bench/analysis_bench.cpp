// Cost of the wave analysis as the editor's import runs it: construction
// (segmentation and spectrogram, 1024 bins) and one selection of 8 frames at
// 1024 bins, for 3 s and 30 s of a saw gliding from 55 Hz to 220 Hz at
// 44.1 kHz. "Total" (mode 0) builds the quadratic totals; "Blockwise"
// (mode 1) compares within blocks only.
#include <benchmark/benchmark.h>

#include <cmath>

#include "OrvexFrame/std/OX_STD.h"
#include "spline/analysis/WaveAnalysis.h"

namespace {

WaveAnalysis::RealArray glidingSaw(double seconds) {
    const size_t n = size_t(seconds * 44100.0);
    WaveAnalysis::RealArray s(n);
    double phase = 0.0;
    for (size_t i = 0; i < n; ++i) {
        phase += 55.0 * std::pow(4.0, double(i) / double(n)) / 44100.0;
        s[i] = 0.8 * (2.0 * (phase - std::floor(phase)) - 1.0);
    }
    return s;
}

void BM_AnalyseWave(benchmark::State& state) {
    OX_STD::logMuted = 1;
    const WaveAnalysis::RealArray saw = glidingSaw(double(state.range(0)));
    for (auto _ : state) {
        WaveAnalysis analysis(saw, 32, 44100, 1024, 0.04);
        benchmark::DoNotOptimize(analysis.analyseWave(8, 1024, 1, uint32_t(state.range(1))).size());
        state.counters["segments"] = double(analysis.segments.size());
    }
    OX_STD::logMuted = 0;
}
BENCHMARK(BM_AnalyseWave)->Args({3, 0})->Args({3, 1})->Args({30, 0})->Args({30, 1})->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
