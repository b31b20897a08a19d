// Cost of each effect per second of stereo audio at 48 kHz: 750 render calls
// of four 16-sample chunks on noise, through the module's own procedure; and
// at rest (BM_EffectAtRest): silent input once the tails have died (after
// 12 s of it: the delay waits for its whole line), what an idle engine pays
// for each effect of its chain. Denormals are flushed as in the engine's
// render; without that, tails decaying towards zero would dominate. Also
// the voice mixer, which every voice runs.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>

#include "../tests/OrvexFrame/engine/EngineTestKit.h"
#include "../tests/product/ModuleHarness.h"
#include "OrvexFrame/voice/OX_SimpleVoiceMixer.h"
#include "OrvexFrame/engine/OX_DenormalFlushing.h"
#include "product/Corella_Delay.h"
#include "product/Corella_Phaser.h"
#include "product/OX_Distortion.h"
#include "product/OX_SpringReverb.h"

namespace {

using producttest::ModuleHarness;

void runOneSecond(benchmark::State& state, OX_AudioObject* module, int32_t parameter, float value,
                  float amplitude = 0.5f) {
    const uint32_t savedMode = enableDenormalFlushing();
    ModuleHarness h(module);
    if (parameter >= 0) h.setParameter(parameter, value);
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> dist(-amplitude, amplitude);
    float noise[2][64];
    for (auto& channel : noise)
        for (float& v : channel) v = amplitude > 0.0f ? dist(rng) : 0.0f;
    if (amplitude == 0.0f)
        for (int call = 0; call < 12 * 750; ++call) {
            std::memset(h.channel(0), 0, sizeof noise[0]);
            std::memset(h.channel(1), 0, sizeof noise[1]);
            h.call(0, 4);
        }
    for (auto _ : state) {
        for (int call = 0; call < 750; ++call) {
            std::memcpy(h.channel(0), noise[0], sizeof noise[0]);
            std::memcpy(h.channel(1), noise[1], sizeof noise[1]);
            h.call(0, 4);
        }
        benchmark::DoNotOptimize(h.channel(0)[17]);
    }
    state.SetItemsProcessed(state.iterations() * 48000);
    state.counters["realtime_x"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    restoreFloatingPointMode(savedMode);
}

void BM_Distortion(benchmark::State& state) {
    runOneSecond(state, new OX_Distortion(nullptr, "Dist1: Distortion"), OX_Distortion::kType, float(state.range(0)));
}
BENCHMARK(BM_Distortion)->Arg(OX_Distortion::kTubeClassA)->Arg(OX_Distortion::kTubeTwoStages)->Arg(OX_Distortion::kHardClip)->Unit(benchmark::kMillisecond);

void BM_SpringReverb(benchmark::State& state) {
    runOneSecond(state, new OX_SpringReverb(nullptr, "SpRev1: Spring Reverb"), -1, 0.0f);
}
BENCHMARK(BM_SpringReverb)->Unit(benchmark::kMillisecond);

// The two springs alone, one second at the reverb's internal rate (12 kHz,
// calls of 16 samples) through each path: the left and right springs as the
// reverb designs them, their rings reaching over a call.
void BM_SpringPair(benchmark::State& state) {
    using Line = OX_SpringReverb::SpringLine;
    const auto path = static_cast<Line::Path>(state.range(0));
    if (!Line::hasPath(path)) {
        state.SkipWithError("the processor lacks this path");
        return;
    }
    const uint32_t savedMode = enableDenormalFlushing();
    auto lines = std::make_unique<Line[]>(2);
    const float frequency[2] = {4800.0f, 4300.0f}, q[2] = {0.76f, 0.67f}, ratio[2] = {0.86f, 0.77f};
    const int32_t delays[2][4] = {{242, 161, 249, 83}, {193, 128, 181, 60}};
    for (int32_t j = 0; j < 2; ++j) {
        Line& l = lines[j];
        if (!l.create(j)) {
            state.SkipWithError("no ring memory");
            return;
        }
        l.clear();
        l.rate = 12000.0f;
        l.setDispersion(frequency[j], q[j], ratio[j]);
        for (int32_t k = 0; k < 4; ++k) l.readDelay[k] = delays[j][k];
        l.t = -0.845f;
        l.w = -0.828f;
        l.u = j == 0 ? 0.09f : 0.13f;
        l.mLowpass.setCorner(10.0f, l.rate);
        l.eLowpass.setCorner(10.0f, l.rate);
        l.feedbackLowpass.setCorner(4200.0f, l.rate);
    }
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    float noise[2][16];
    for (auto& channel : noise)
        for (float& v : channel) v = dist(rng);
    for (auto _ : state) {
        for (int call = 0; call < 750; ++call) {
            float x0[16], x1[16];
            std::memcpy(x0, noise[0], sizeof x0);
            std::memcpy(x1, noise[1], sizeof x1);
            Line::processPairWith(path, lines[0], lines[1], x0, x1, 16);
            benchmark::DoNotOptimize(x0[3]);
        }
    }
    state.SetItemsProcessed(state.iterations() * 12000);
    restoreFloatingPointMode(savedMode);
}
BENCHMARK(BM_SpringPair)
    ->ArgName("path")
    ->Arg(int(OX_SpringReverb::SpringLine::Path::sse2))
    ->Arg(int(OX_SpringReverb::SpringLine::Path::avx))
    ->Unit(benchmark::kMicrosecond);

void BM_Delay(benchmark::State& state) { runOneSecond(state, new Corella_Delay(nullptr, "Delay1: Delay"), -1, 0.0f); }
BENCHMARK(BM_Delay)->Unit(benchmark::kMillisecond);

void BM_Phaser(benchmark::State& state) {
    runOneSecond(state, new Corella_Phaser(nullptr, "Phase1: Phaser"), Corella_Phaser::kType, float(state.range(0)));
}
BENCHMARK(BM_Phaser)->Arg(Corella_Phaser::kStoned)->Arg(Corella_Phaser::kFlanged)->Unit(benchmark::kMillisecond);

// The phaser with the feedback most factory presets give it (45): each
// frame's stages then wait on the frame before.
void BM_PhaserFeedback(benchmark::State& state) {
    runOneSecond(state, new Corella_Phaser(nullptr, "Phase1: Phaser"), Corella_Phaser::kFeedback, 45.0f);
}
BENCHMARK(BM_PhaserFeedback)->Unit(benchmark::kMillisecond);

void BM_EffectAtRest(benchmark::State& state, int32_t which) {
    OX_AudioObject* module = nullptr;
    switch (which) {
        case 0: module = new OX_SpringReverb(nullptr, "SpRev1: Spring Reverb"); break;
        case 1: module = new Corella_Delay(nullptr, "Delay1: Delay"); break;
        case 2: module = new Corella_Phaser(nullptr, "Phase1: Phaser"); break;
        default: module = new OX_Distortion(nullptr, "Dist1: Distortion"); break;
    }
    runOneSecond(state, module, -1, 0.0f, 0.0f);
}
// The delay as the product's patches set it: no wow.
void BM_DelayNoWow(benchmark::State& state) {
    runOneSecond(state, new Corella_Delay(nullptr, "Delay1: Delay"), Corella_Delay::kWow, 0.0f, state.range(0) ? 0.5f : 0.0f);
}
BENCHMARK(BM_DelayNoWow)->ArgName("moving")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_EffectAtRest, reverb, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_EffectAtRest, delay, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_EffectAtRest, phaser, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_EffectAtRest, distortion, 3)->Unit(benchmark::kMicrosecond);

}  // namespace

// The voice mixer that ends every voice: one voice's record over 750 calls
// of four chunks (one second at 48 kHz), its envelope held (a sustained
// note: the level stands still) or moving every point (an attack or a
// release), with attack smoothing as the default patch has it.
void BM_VoiceMixer(benchmark::State& state) {
    const bool moving = state.range(0) != 0;
    enginetest::TestEngine engine{4, 0};
    auto* mixer = new OX_SimpleVoiceMixer(&engine, "VCA1: VoiceMix1", 1, 0);
    engine.buildMainCircuit(mixer);
    engine.layoutObjectTree();
    OX_Globals* globals = engine.getGlobals();
    enginetest::setSampleRate(globals, 48000.0f);
    engine.getRootCircuit()->prepareTree();
    engine.getRootCircuit()->resetTree();
    OX_ModuleEntry entry = *engine.getRootCircuit()->findEntry(mixer);
    entry.inputChannel = 2;
    const int32_t envelope = 1;
    mixer->getParameters()->vca = envelope;
    mixer->getParameters()->attackSmooth = 1;
    globals->secondOutputValues[envelope] = 1;
    int32_t voice = 0;
    int32_t type = OX_GateEvent::kNoteOn;
    mixer->receiveGateFields(&voice, &type, nullptr, nullptr, globals);
    float* envelopeLane = globals->secondOutputBuffers + 16 * envelope;
    float* input = globals->channelWorkBuffers + 64 * 2;
    int32_t call = 0;
    for (auto _ : state) {
        for (int32_t i = 0; i < 750; ++i, ++call) {
            for (int32_t k = 0; k < 16; ++k)
                envelopeLane[k] = moving ? 0.5f + 0.4f * float((call * 16 + k) % 997) / 997.0f : 0.8f;
            for (int32_t k = 0; k < 64; ++k) input[k] = float(k % 13) * 0.05f - 0.3f;
            int32_t first = 0;
            int32_t count = 4;
            entry.processFunction(&first, &count, &entry, globals);
        }
        benchmark::DoNotOptimize(globals->channelWorkBuffers[17]);
    }
    state.SetItemsProcessed(state.iterations() * 48000);
}
BENCHMARK(BM_VoiceMixer)->ArgName("moving")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Eight voices' mixers over one second, as the voice circuit runs a group:
// one call of the group procedure per span (grouped:1) or each voice's own
// procedure in turn (grouped:0). The envelopes move every point, each voice
// its own way. one:1 runs every voice on the first voice's mixer and
// parameters, with the fixed pan of the product's mixers, as the voice
// circuit does (each voice keeps its own record and globals); one:0 gives
// each voice a mixer of its own.
void BM_VoiceMixerGroup(benchmark::State& state) {
    const bool grouped = state.range(0) != 0;
    const bool one = state.range(1) != 0;
    constexpr int32_t kVoices = 8;
    struct Voice {
        enginetest::TestEngine engine{4, 0};
        OX_SimpleVoiceMixer* mixer = nullptr;
        OX_Globals* globals = nullptr;
        OX_ModuleEntry entry{};
    };
    std::unique_ptr<Voice> voices[kVoices];
    OX_ModuleEntry* entries[kVoices];
    OX_Globals* globals[kVoices];
    int32_t* ownSelectors[kVoices] = {};
    const int32_t envelope = 1;
    for (int32_t v = 0; v < kVoices; ++v) {
        voices[v] = std::make_unique<Voice>();
        Voice& x = *voices[v];
        x.mixer = new OX_SimpleVoiceMixer(&x.engine, "VCA1: VoiceMix1", 1, 0);
        x.engine.buildMainCircuit(x.mixer);
        x.engine.layoutObjectTree();
        x.globals = x.engine.getGlobals();
        enginetest::setSampleRate(x.globals, 48000.0f);
        x.engine.getRootCircuit()->prepareTree();
        x.engine.getRootCircuit()->resetTree();
        x.entry = *x.engine.getRootCircuit()->findEntry(x.mixer);
        x.entry.inputChannel = 2;
        x.mixer->getParameters()->vca = envelope;
        x.mixer->getParameters()->attackSmooth = 1;
        x.globals->secondOutputValues[envelope] = 1;
        int32_t voice = 0;
        int32_t type = OX_GateEvent::kNoteOn;
        x.mixer->receiveGateFields(&voice, &type, nullptr, nullptr, x.globals);
        if (one) {
            x.entry.module = voices[0]->mixer;
            x.entry.parameters = voices[0]->mixer->getParameters();
            x.entry.modulationTag = uint8_t(v);
            voices[0]->mixer->getParameters()->panDepthIsPan = 1;
            // The globals as one engine's voices have them.
            ownSelectors[v] = x.globals->sourceSelectorTable;
            x.globals->sourceSelectorTable = voices[0]->globals->sourceSelectorTable;
        }
        entries[v] = &x.entry;
        globals[v] = x.globals;
    }
    const OX_GroupProcessFunction group = voices[0]->mixer->getGroupProcessFunction(voices[0]->entry.processFunction);
    if (!group) {
        state.SkipWithError("the mixer has no group procedure");
        return;
    }
    // The lanes and inputs come from tables, so that little but the mixers
    // is timed.
    float levels[997 + 16];
    for (int32_t k = 0; k < 997 + 16; ++k) levels[k] = 0.5f + 0.4f * float(k % 997) / 997.0f;
    float inputs[kVoices][64];
    for (int32_t v = 0; v < kVoices; ++v)
        for (int32_t k = 0; k < 64; ++k) inputs[v][k] = float((k + v) % 13) * 0.05f - 0.3f;
    int32_t call = 0;
    for (auto _ : state) {
        for (int32_t i = 0; i < 750; ++i, ++call) {
            for (int32_t v = 0; v < kVoices; ++v) {
                const int32_t at = (call * 16 + 131 * v) % 997;
                std::memcpy(globals[v]->secondOutputBuffers + 16 * envelope, levels + at, 16 * sizeof(float));
                std::memcpy(globals[v]->channelWorkBuffers + 64 * 2, inputs[v], sizeof inputs[v]);
            }
            int32_t first = 0;
            int32_t count = 4;
            if (grouped) {
                group(&first, &count, entries, globals, kVoices);
            } else {
                for (int32_t v = 0; v < kVoices; ++v) entries[v]->processFunction(&first, &count, entries[v], globals[v]);
            }
        }
        benchmark::DoNotOptimize(globals[0]->channelWorkBuffers[17]);
    }
    state.SetItemsProcessed(state.iterations() * 48000 * kVoices);
    if (one)
        for (int32_t v = 0; v < kVoices; ++v) voices[v]->globals->sourceSelectorTable = ownSelectors[v];
}
BENCHMARK(BM_VoiceMixerGroup)
    ->ArgNames({"grouped", "one"})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);
