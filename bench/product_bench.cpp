// The cost of a voice: the built-in default patch through the whole engine
// at 48 kHz in blocks of 512, with 1, 8 and 16 notes held, at the
// oscillators' "Good" (2x) and "High" (4x) quality, voices on the render
// thread. One iteration is one second of audio; the counter
// "cpu_per_voice_s" is the CPU time per voice per second of audio.
#include <benchmark/benchmark.h>

#include "RenderHost.h"

namespace {

constexpr int32_t kSampleRate = 48000;

void BM_DefaultPatchPerVoice(benchmark::State& state) {
    const auto voices = static_cast<int32_t>(state.range(0));
    velorin_render::Settings settings;
    settings.sampleRate = kSampleRate;
    settings.blockSize = 512;
    settings.quality = static_cast<int32_t>(state.range(1));
    settings.multiCore = 0;
    // Notes held for an hour; the bend and the wheel move slowly meanwhile.
    const velorin_render::Phrase phrase = velorin_render::heldNotesPhrase(kSampleRate, voices, 3600.0);
    velorin_render::Session session(settings);
    if (!session.ok()) {
        state.SkipWithError(session.error().c_str());
        return;
    }
    // The patch load's fade-in and the notes' attacks.
    session.run(phrase, kSampleRate);
    for (auto _ : state) session.run(phrase, kSampleRate);
    state.counters["cpu_per_voice_s"] =
        benchmark::Counter(voices, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_DefaultPatchPerVoice)
    ->ArgsProduct({{1, 8, 16}, {0, 1}})
    ->ArgNames({"voices", "high"})
    ->Unit(benchmark::kMillisecond);

}  // namespace
