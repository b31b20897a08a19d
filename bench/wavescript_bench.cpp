// Cost of the wave scripts: a 256-frame spectral script (a saw turning into
// a square over the table), a 256-frame Wave script with a filter, and one
// evaluation of a typical formula.
#include <benchmark/benchmark.h>

#include <memory>

#include "OrvexFrame/script/OX_Expr.h"
#include "OrvexFrame/script/OX_WavLoader.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

// Runs one script per pass on a new loader, whose set-up is therefore timed as well. The script
// has to fill 256 frames, since the value read at the end, 2048 * 255 + 7, is sample 7 of the last
// one.
void runScript(benchmark::State& state, const char* script) {
    OX_STD::logMuted = 1;
    for (auto _ : state) {
        auto loader = std::make_unique<OX_WavLoader>();
        const int32_t result = loader->runWaveScript(256, 2048, script, nullptr);
        if (result != 0) state.SkipWithError(loader->message);
        benchmark::DoNotOptimize(loader->mainTable[2048 * 255 + 7]);
    }
    OX_STD::logMuted = 0;
}

// Odd harmonics stay at 1/index while even ones fade with table: harmonic 2 goes from 0.5 at table
// 0 to nothing at table 1.
void BM_SpectralScript256Frames(benchmark::State& state) {
    runScript(state,
              "NumFrames=256\n"
              "Spectrum Lowest=1 Highest=1023 \"select((index % 2), 1/index, (1 - table)/index)\"\n"
              "Phase Lowest=1 Highest=64 \"table*pi/2\"\n");
}
BENCHMARK(BM_SpectralScript256Frames)->Unit(benchmark::kMillisecond);

void BM_WaveScript256Frames(benchmark::State& state) {
    runScript(state,
              "NumFrames=256\n"
              "Wave \"lowpass(2*phase - 1, table, 0.5) + 0.25*sin(2*pi*3*phase)\"\n");
}
BENCHMARK(BM_WaveScript256Frames)->Unit(benchmark::kMillisecond);

void BM_ExpressionEvaluate(benchmark::State& state) {
    double phase = 0.0;
    // The binding holds the address of phase, so the loop changes the input without compiling
    // again; phase has to outlive the tree.
    const OX_Expr::Binding b[] = {{"phase", &phase, OX_Expr::kVariable, nullptr}};
    int32_t error = 0;
    OX_Expr::Node* tree =
        OX_Expr::compile("db_lin(-6)*sin(2*pi*(3*phase + 0.25)) + sin(2*pi*phase)", b, 1, &error);
    for (auto _ : state) {
        // One 2048th of a cycle per pass, never wrapped back to 0, as the formula uses phase only
        // inside sines.
        phase += 1.0 / 2048;
        benchmark::DoNotOptimize(OX_Expr::evaluate(tree));
    }
    OX_Expr::release(tree);
}
BENCHMARK(BM_ExpressionEvaluate);

}  // namespace
