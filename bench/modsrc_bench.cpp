// Cost of each modulation source per voice per second of audio at 48 kHz:
// 750 render calls of four 16-sample chunks for one voice, note held, in the
// settings that cost the most (envelope in loop mode with rate modulation,
// LFO with swing and a fading delay, synced ramp, smooth mapping), plus the
// oscilloscope on a stereo sine and a tap-map build.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "../tests/product/ModSourceRack.h"
#include "product/KAV_Ramp.h"
#include "ObjectLibrary/OX_Lfo.h"
#include "ObjectLibrary/OX_ModMapper.h"
#include "product/OX_Oscilloscope.h"
#include "product/Velorin_ADSR.h"

namespace {

using producttest::ModSourceRack;

void runOneSecond(benchmark::State& state, OX_AudioObject* module,
                  const std::function<void(OX_AudioObject*, ModSourceRack&)>& configure) {
    ModSourceRack rack;
    rack.add(module);
    configure(module, rack);
    for (int32_t lane = 1; lane < ModSourceRack::kFirstModuleLane; ++lane)
        rack.fillLane(lane, 0.1f * float(lane % 5) - 0.2f);
    for (int i = 0; i < 128; ++i) rack.globals()->channelWorkBuffers[i] = std::sin(0.05f * float(i % 64));
    rack.gateAll(0, OX_ModuleKit::kGateOn);
    for (auto _ : state) {
        for (int call = 0; call < 750; ++call) rack.call(module, 0, 0, 4);
        benchmark::DoNotOptimize(rack.lane(module->getFirstModSource())[15]);
    }
    state.SetItemsProcessed(state.iterations() * 48000);
    state.counters["realtime_x"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Envelope(benchmark::State& state) {
    auto* env = new Velorin_ADSR(nullptr, "ENV1: Env1");
    env->setTriggerNames(Velorin_ADSR::productTriggerNames(), Velorin_ADSR::kProductTriggerNames);
    runOneSecond(state, env, [](OX_AudioObject* m, ModSourceRack& r) {
        r.set(m, Velorin_ADSR::kTrigger, 1.0f);
        r.set(m, Velorin_ADSR::kAttack, 20.0f);
        r.set(m, Velorin_ADSR::kRateMod, 50.0f);
        ModSourceRack::storeRaw(m, Velorin_ADSR::kRateModSource, 3.0f);
        r.set(m, Velorin_ADSR::kSnappy, 1.0f);
    });
}
BENCHMARK(BM_Envelope)->Unit(benchmark::kMicrosecond);

// The default patch's envelope: key gate, no rate or level modulation, held
// into its sustain.
void BM_EnvelopeHeld(benchmark::State& state) {
    auto* env = new Velorin_ADSR(nullptr, "ENV1: Env1");
    runOneSecond(state, env, [](OX_AudioObject* m, ModSourceRack& r) {
        r.set(m, Velorin_ADSR::kAttack, 12.0f);
        r.set(m, Velorin_ADSR::kDecay, 55.0f);
        r.set(m, Velorin_ADSR::kSustain, 70.0f);
    });
}
BENCHMARK(BM_EnvelopeHeld)->Unit(benchmark::kMicrosecond);

// Sixteen voices of the default patch's envelope for one second, each voice
// in globals of its own as on the voice circuit, one group call per span
// (grouped:1) or each voice's own procedure (grouped:0). Every voice starts a
// note at its own moment of the second, so the calls mix attacks, decays and
// settled sustains. grouped:2 strikes the voices four at a time, as a key
// sounds a stack of voices: a group steps each stack once.
void BM_EnvelopeGroup(benchmark::State& state) {
    const bool grouped = state.range(0) != 0;
    const int32_t together = state.range(0) == 2 ? 4 : 1;
    constexpr int32_t kVoices = 16;
    ModSourceRack rack(ModSourceRack::Options{.voices = kVoices});
    auto* env = rack.add(new Velorin_ADSR(nullptr, "ENV1: Env1"));
    rack.set(env, Velorin_ADSR::kAttack, 12.0f);
    rack.set(env, Velorin_ADSR::kDecay, 55.0f);
    rack.set(env, Velorin_ADSR::kSustain, 70.0f);
    const OX_Globals* shared = rack.globals();
    struct Voice {
        OX_ModuleEntry entry;
        OX_Globals g;
        std::vector<float> lanes;
        std::vector<int32_t> activity;
    };
    std::vector<Voice> voices(kVoices);
    OX_ModuleEntry* entries[kVoices];
    OX_Globals* globals[kVoices];
    for (int32_t v = 0; v < kVoices; ++v) {
        Voice& x = voices[size_t(v)];
        x.entry = OX_ModuleEntry{};
        x.entry.staticRecord = OX_ModSourceKit::recordOfVoice(env, v);
        x.entry.parameters = env->getInstanceState();
        x.entry.module = env;
        x.entry.modulationTag = uint8_t(v);
        x.entry.state = OX_ModuleEntry::kRun;
        x.entry.processFunction = env->getProcessFunction(rack.globals());
        std::memcpy(static_cast<void*>(&x.g), shared, sizeof(OX_Globals));
        x.lanes.assign(size_t(16 * shared->numSecondOutputs), 0.0f);
        x.activity.assign(size_t(shared->numSecondOutputs), 0);
        x.g.secondOutputBuffers = x.lanes.data();
        x.g.secondOutputValues = x.activity.data();
        entries[v] = &x.entry;
        globals[v] = &x.g;
    }
    const OX_GroupProcessFunction group = env->getGroupProcessFunction(voices[0].entry.processFunction);
    if (!group) {
        state.SkipWithError("no group procedure");
        return;
    }
    for (auto _ : state) {
        for (int32_t call = 0; call < 750; ++call) {
            if (call % 45 == 0 && call / 45 < kVoices / together)
                for (int32_t v = call / 45 * together; v < (call / 45 + 1) * together; ++v)
                    rack.gate(env, v, OX_ModuleKit::kGateOn, 0.8f);
            int32_t first = 0, count = 4;
            if (grouped) {
                group(&first, &count, entries, globals, kVoices);
            } else {
                for (int32_t v = 0; v < kVoices; ++v) {
                    first = 0;
                    count = 4;
                    entries[v]->processFunction(&first, &count, entries[v], globals[v]);
                }
            }
        }
        benchmark::DoNotOptimize(voices[kVoices - 1].lanes[size_t(16 * env->getFirstModSource() + 15)]);
    }
    state.SetItemsProcessed(state.iterations() * 48000 * kVoices);
}
BENCHMARK(BM_EnvelopeGroup)->ArgName("grouped")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

void BM_Lfo(benchmark::State& state) {
    const bool symmetry = state.range(0) == 0;
    auto* lfo = new OX_Lfo(nullptr, "LFO2: LFO2", true, symmetry);
    lfo->setProcessVariant(int32_t(state.range(0)));
    lfo->setFadeCurve(1);
    lfo->setDelayTimeScale(2.5f);
    runOneSecond(state, lfo, [](OX_AudioObject* m, ModSourceRack& r) {
        r.set(m, OX_Lfo::kSwing, 30.0f);
        r.set(m, OX_Lfo::kDelay, 100.0f);
        r.set(m, OX_Lfo::kRate, 1.0f);
        ModSourceRack::storeRaw(m, OX_Lfo::kRateSource, 2.0f);
        r.set(m, OX_Lfo::kRateAmount, 1.0f);
    });
}
// 0: the symmetry procedure (the product's), 1-2: per-value and block waveforms.
BENCHMARK(BM_Lfo)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The default patch's LFO: symmetry procedure, gate trigger, no delay, no
// rate modulation.
void BM_LfoPlain(benchmark::State& state) {
    auto* lfo = new OX_Lfo(nullptr, "LFO1: LFO1", true, true);
    runOneSecond(state, lfo, [](OX_AudioObject* m, ModSourceRack& r) {
        r.set(m, OX_Lfo::kSync, 2.0f);
        r.set(m, OX_Lfo::kTrig, 1.0f);
    });
}
BENCHMARK(BM_LfoPlain)->Unit(benchmark::kMicrosecond);

void BM_Ramp(benchmark::State& state) {
    runOneSecond(state, new KAV_Ramp(nullptr, "Ramp1: Ramp1"), [](OX_AudioObject* m, ModSourceRack& r) {
        for (int32_t p : {KAV_Ramp::kUp, KAV_Ramp::kHold, KAV_Ramp::kDown, KAV_Ramp::kRest}) r.set(m, p, 10.0f);
        r.set(m, KAV_Ramp::kClock, 1.0f);
    });
}
BENCHMARK(BM_Ramp)->Unit(benchmark::kMicrosecond);

void BM_ModMapper(benchmark::State& state) {
    auto* mapper = new OX_ModMapper(nullptr, "MMap1: MMap1");
    mapper->allocateTapMaps();
    runOneSecond(state, mapper, [](OX_AudioObject* m, ModSourceRack& r) {
        r.set(m, OX_ModMapper::kMode, float(OX_ModMapper::kMapSmooth));
        ModSourceRack::storeRaw(m, OX_ModMapper::kSource, 4.0f);
    });
}
BENCHMARK(BM_ModMapper)->Unit(benchmark::kMicrosecond);

// A quantised map of a moving source (a factory sequence's steps picked by
// an LFO).
void BM_ModMapperQuantise(benchmark::State& state) {
    auto* mapper = new OX_ModMapper(nullptr, "MMap1: MMap1");
    mapper->allocateTapMaps();
    ModSourceRack rack;
    rack.add(mapper);
    rack.set(mapper, OX_ModMapper::kMode, float(OX_ModMapper::kMapQuantise));
    rack.set(mapper, OX_ModMapper::kNumber, 11.0f);
    ModSourceRack::storeRaw(mapper, OX_ModMapper::kSource, 4.0f);
    rack.gateAll(0, OX_ModuleKit::kGateOn);
    int32_t t = 0;
    for (auto _ : state) {
        for (int call = 0; call < 750; ++call) {
            for (int32_t i = 0; i < 16; ++i, ++t) rack.lane(4)[i] = float(t % 2400) / 2400.0f;
            rack.call(mapper, 0, 0, 4);
        }
        benchmark::DoNotOptimize(rack.lane(mapper->getFirstModSource())[15]);
    }
    state.SetItemsProcessed(state.iterations() * 48000);
    state.counters["realtime_x"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ModMapperQuantise)->Unit(benchmark::kMicrosecond);

// The default patch's mappers: the note-counted step, held for the note.
void BM_ModMapperHeld(benchmark::State& state) {
    auto* mapper = new OX_ModMapper(nullptr, "MMap1: MMap1");
    mapper->allocateTapMaps();
    runOneSecond(state, mapper, [](OX_AudioObject* m, ModSourceRack& r) {
        r.set(m, OX_ModMapper::kMode, float(OX_ModMapper::kIncrement));
    });
}
BENCHMARK(BM_ModMapperHeld)->Unit(benchmark::kMicrosecond);

// Drawing, as under an open editor (range 1), and without one (range 0),
// where a call only measures the frequency.
void BM_Oscilloscope(benchmark::State& state) {
    auto* scope = new OX_Oscilloscope(nullptr, "Scope1: Scope1");
    scope->setShown(state.range(0) != 0);
    runOneSecond(state, scope, [](OX_AudioObject* m, ModSourceRack& r) {
        r.set(m, OX_Oscilloscope::kPitchCrossings, 4.0f);
    });
}
BENCHMARK(BM_Oscilloscope)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// One rebuild of the ten tap-map levels (off the audio thread).
void BM_TapMapBuild(benchmark::State& state) {
    ModSourceRack rack;
    auto* mapper = new OX_ModMapper(nullptr, "MMap1: MMap1");
    mapper->allocateTapMaps();
    rack.add(mapper);
    for (auto _ : state) mapper->randomizeMap();
}
BENCHMARK(BM_TapMapBuild)->Unit(benchmark::kMicrosecond);

}  // namespace
