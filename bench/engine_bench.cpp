// The cost of one main-circuit chunk over a few modules (gain stages, a
// modulation source, a switched-off effect mid-crossfade, one modulated by a
// matrix slot), and of the event intake from queueing to the sorted block.
#include <benchmark/benchmark.h>

#include <memory>

#include "OrvexFrame/manager/OX_AudioMan.h"
#include "OrvexFrame/engine/OX_MainLoopCircuit.h"

namespace {

// Scales its two channels by its "Gain" parameter.
class GainStage : public OX_AudioObject {
public:
    GainStage(OX_AudioMan* engine, const char* name, uint32_t flags) : OX_AudioObject(engine, name) {
        setLayout(flags, 1, 2, 0, 0);
        info = ParamInfo("Gain", "Gain", ParamInfo::kContinuous, kConvGeneric, 0.0f, 2.0f, 1.0f).withFlags(0xC);
    }
    int32_t getStaticStateSize() override { return 16; }
    int32_t getInstanceStateSize() override { return 16; }
    const ParamInfo* getParameterInfo(int32_t i) override { return i == 0 ? &info : nullptr; }
    void* getParameterPointer(int32_t i) override { return i == 0 ? instanceState : nullptr; }
    // The gain lives in the first float of the instance state. getParameterPointer(0) hands out
    // that same address, so a write through the pointer changes what run reads on its next call.
    void initState(OX_Globals*) override { *static_cast<float*>(instanceState) = 0.5f; }
    OX_ProcessFunction getProcessFunction(OX_Globals*) override { return &run; }

private:
    static void run(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* globals) {
        const float gain = *static_cast<const float*>(entry->parameters);
        for (int32_t c = 0; c < 2; ++c) {
            // Each channel takes 64 floats, four chunks of 16. With outputChannel 0, the second
            // channel and *firstChunk 1, samples starts at 64 + 16 = 80. The scaling is done in
            // place.
            float* samples = globals->channelWorkBuffers + 64 * (entry->outputChannel + c) + 16 * *firstChunk;
            for (int32_t i = 0; i < 16 * *chunkCount; ++i) samples[i] *= gain;
        }
    }
    ParamInfo info;
};

// A triangle modulation source, one value per 4 samples.
class Triangle : public OX_AudioObject {
public:
    Triangle(OX_AudioMan* engine, const char* name) : OX_AudioObject(engine, name) { setLayout(0, 0, 1, 1, 1); }
    int32_t getStaticStateSize() override { return 16; }
    int32_t getInstanceStateSize() override { return 0; }
    OX_ProcessFunction getProcessFunction(OX_Globals*) override { return &run; }

private:
    static void run(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* globals) {
        // The phase sits in the static record, so it carries on from one call to the next and the
        // triangle has no jump at a call boundary.
        auto* phase = static_cast<float*>(entry->staticRecord);
        float* out = globals->secondOutputBuffers + 16 * entry->module->getFirstSecondOutput();
        // A chunk yields 4 values, so a lane of 16 holds four chunks. First chunk 1 with a count
        // of 2 writes indices 4 to 11.
        for (int32_t i = 4 * *firstChunk; i < 4 * (*firstChunk + *chunkCount); ++i) {
            *phase += 0.01f;
            // The phase runs over [0, 2): the first half rises and the second falls, so 0.25 gives
            // 0.25 and 1.25 gives 0.75. Subtracting 2 instead of resetting to 0 keeps the
            // overshoot.
            if (*phase >= 2.0f) *phase -= 2.0f;
            out[i] = *phase < 1.0f ? *phase : 2.0f - *phase;
        }
    }
};

// Builds a complete engine that a benchmark can drive by hand, with no audio host. The engine is
// constructed from the host's pointer, so host must stay declared before engine: members are built
// in this order and destroyed in reverse.
struct BenchEngine {
    std::unique_ptr<OX_ObjectHost> host = std::make_unique<OX_ObjectHost>(256);
    std::unique_ptr<OX_AudioMan> engine = std::make_unique<OX_AudioMan>(host.get(), 2, 1);
    OX_MainLoopCircuit* root = nullptr;
    OX_Globals* globals = nullptr;
    OX_ModuleEntry entry{};

    BenchEngine() {
        auto* lfo = new Triangle(engine.get(), "LFO1: Triangle");
        engine->buildMainCircuit(lfo);
        GainStage* modulated = nullptr;
        for (int i = 0; i < 6; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "Gain%d: Gain %d", i, i);
            auto* stage = new GainStage(engine.get(), name, i == 5 ? OX_AudioObject::switchable : 0u);
            engine->buildMainCircuit(stage);
            if (i == 2) modulated = stage;
        }
        root = engine->getRootCircuit();
        engine->layoutObjectTree();
        globals = engine->getGlobals();
        globals->setSampleRate(48000.0);
        globals->renderOption = 2;
        root->prepareTree();

        // One matrix slot: the triangle moves the third stage's gain.
        OX_ControlEntry& slot = globals->controlEntryBuffers[0];
        slot.source = lfo->getFirstModSource();
        slot.depth = 50.0f;
        // The target is the address of the very float the third stage multiplies by, so the
        // modulation needs no code in GainStage.
        slot.target = static_cast<float*>(modulated->getParameterPointer(0));
        slot.scale = 0.02f;
        slot.maximum = 2.0f;
        globals->circuitValuesA[0] = 1;
        globals->circuitValuesB[0] = 1;

        // The benchmark calls the root's process function itself, so the entry that function
        // receives is filled in here, before buildRunList gets it.
        entry.staticRecord = root->getStateRecordFor(0);
        entry.parameters = root->getInstanceState();
        entry.module = root;
        entry.processFunction = root->getProcessFunction(globals);
        entry.state = 3;
        entry.contextFlag = 1;
        root->buildRunList(&entry, 1);
    }
};

void BM_MainCircuitChunk(benchmark::State& state) {
    BenchEngine bench;
    OX_Globals* g = bench.globals;
    // The last stage is switched off and fades while the benchmark runs.
    int32_t switchIndex = OX_MainLoopCircuit::kOwnParameters;
    float off = 0.0f;
    bench.root->parameterChanged(&switchIndex, &off, nullptr);
    bench.root->receiveEventFields(OXET_ModWheel, 0, 0, 1, 1.0f);
    for (auto _ : state) {
        for (int i = 0; i < 32; ++i) g->channelWorkBuffers[i] = 0.25f;
        // Both are passed by pointer, so they are set afresh for every call.
        int32_t first = 0, count = 4;
        bench.entry.processFunction(&first, &count, &bench.entry, g);
        g->chunkCounter += 4;
        benchmark::DoNotOptimize(g->channelWorkBuffers[0]);
    }
    // Four chunks of 16 samples make 64 sample frames per iteration.
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_MainCircuitChunk);

void BM_EventIntakeBlock(benchmark::State& state) {
    BenchEngine bench;
    const int events = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // 37 is odd, so multiplying by it modulo 512 gives 512 different values for 512 events, in
        // scrambled order: i = 13 gives 481 and i = 14 gives 6. The events therefore arrive
        // unsorted.
        for (int i = 0; i < events; ++i) bench.engine->queueEvent(OXET_PitchBend, i & 15, (i * 37) & 511, 0.0f, 0.5f);
        bench.engine->prepareBlockEvents();
        benchmark::DoNotOptimize(bench.engine->getEventBuffers().blockCount());
        // Every prepared block is finished within its iteration, before the next batch is queued.
        bench.engine->finishBlockEvents();
    }
    state.SetItemsProcessed(state.iterations() * events);
}
BENCHMARK(BM_EventIntakeBlock)->Arg(16)->Arg(512);

}  // namespace
