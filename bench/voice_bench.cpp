// The cost of a voice: 10 s of audio at 48 kHz rendered through the voice
// circuit with 0, 1, 4, 8 and 16 held voices of the test sine, in host blocks
// of 64 and 512 samples, with MultiCore off and on, and in the short passes
// of host blocks of 16 and 32 samples (one and two chunks a pass). The
// counter "us_per_voice_s" is the render time per voice per second of audio
// (with no voice held, the whole circuit's time per second of audio). And the note-end
// bookkeeping every pass runs while released keys' voices still sound, with
// 1, 4 and 16 such keys spread over the keyboard.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>

#include "../tests/OrvexFrame/voice/VoiceTestKit.h"
#include "OrvexFrame/voice/OX_NoteCount.h"

namespace {

constexpr int32_t kSampleRate = 48000;
constexpr int32_t kSeconds = 10;

// One host block: its events, then the main circuit span by span.
void renderBlock(voicetest::VoiceRig& rig, int32_t samples) {
    OX_Globals* g = rig.globals;
    rig.engine.prepareBlockEvents();
    for (int32_t start = 0; start < samples; start += 64) {
        std::memset(g->channelWorkBuffers, 0, sizeof(float) * 64 * static_cast<size_t>(g->numChannelWorkBuffers));
        g->chunksInStep = 4;
        rig.engine.dispatchEventsInRange(start, start + 64);
        int32_t first = 0;
        int32_t count = 4;
        rig.entry.processFunction(&first, &count, &rig.entry, g);
        benchmark::DoNotOptimize(g->channelWorkBuffers[0]);
        g->chunkCounter += 4;
    }
    rig.engine.carryOverEvents(samples);
}

void VoiceCost(benchmark::State& state) {
    const int32_t voices = static_cast<int32_t>(state.range(0));
    const int32_t block = static_cast<int32_t>(state.range(1));
    const bool multiCore = state.range(2) != 0;
    voicetest::VoiceRig rig;
    rig.setSetting(OX_VoiceCircuit::kVoices, 7);  // all 16 voices
    rig.setSetting(OX_VoiceCircuit::kMultiCore, multiCore ? 1.0f : 0.0f);
    rig.span();
    for (int32_t v = 0; v < voices; ++v) rig.noteOn(40 + 2 * v, 100);
    rig.spans(4);
    rig.left.clear();
    rig.right.clear();

    const int32_t blocks = kSampleRate * kSeconds / block;
    double seconds = 0.0;
    int64_t iterations = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int32_t b = 0; b < blocks; ++b) renderBlock(rig, block);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++iterations;
    }
    const double perSecondOfAudio = seconds / static_cast<double>(iterations) / kSeconds;
    state.counters["us_per_voice_s"] = 1e6 * perSecondOfAudio / static_cast<double>(voices > 0 ? voices : 1);
    state.counters["voices"] = voices;
}

BENCHMARK(VoiceCost)
    ->ArgNames({"voices", "block", "multicore"})
    ->ArgsProduct({{0, 1, 4, 8, 16}, {64, 512}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

// Host blocks shorter than a span: each is one pass of its chunks, at its
// place in the span, as a small host block renders.
void VoiceCostShortBlocks(benchmark::State& state) {
    const int32_t voices = static_cast<int32_t>(state.range(0));
    const int32_t chunks = static_cast<int32_t>(state.range(1)) / 16;
    voicetest::VoiceRig rig;
    rig.setSetting(OX_VoiceCircuit::kVoices, 7);  // all 16 voices
    rig.setSetting(OX_VoiceCircuit::kMultiCore, 0.0f);
    rig.span();
    for (int32_t v = 0; v < voices; ++v) rig.noteOn(40 + 2 * v, 100);
    rig.spans(4);
    rig.left.clear();
    rig.right.clear();

    OX_Globals* g = rig.globals;
    const int32_t passes = kSampleRate * kSeconds / (16 * chunks);
    double seconds = 0.0;
    int64_t iterations = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int32_t pass = 0; pass < passes; ++pass) {
            rig.engine.prepareBlockEvents();
            std::memset(g->channelWorkBuffers, 0, sizeof(float) * 64 * static_cast<size_t>(g->numChannelWorkBuffers));
            g->chunksInStep = chunks;
            rig.engine.dispatchEventsInRange(0, 16 * chunks);
            int32_t first = (pass * chunks) & 3;
            int32_t count = chunks;
            rig.entry.processFunction(&first, &count, &rig.entry, g);
            benchmark::DoNotOptimize(g->channelWorkBuffers[0]);
            g->chunkCounter += chunks;
            rig.engine.carryOverEvents(16 * chunks);
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++iterations;
    }
    const double perSecondOfAudio = seconds / static_cast<double>(iterations) / kSeconds;
    state.counters["us_per_voice_s"] = 1e6 * perSecondOfAudio / static_cast<double>(voices);
    state.counters["voices"] = voices;
}

BENCHMARK(VoiceCostShortBlocks)
    ->ArgNames({"voices", "block"})
    ->ArgsProduct({{4, 16}, {16, 32}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

// Every key still sounds: no end is reported and the counters stay.
class StillSounding : public iNoteCountOperator {
public:
    int32_t getVoiceCount(int32_t, int32_t) override { return 2; }
    void noteEnded(int32_t, int32_t) override {}
};

void NoteEndBookkeeping(benchmark::State& state) {
    const int32_t released = static_cast<int32_t>(state.range(0));
    StillSounding sounding;
    OX_MultiChannelMIDI_NoteCount counts;
    counts.setup(&sounding, 16);
    OX_NoteActivityRecord& record = counts.getTable()->channels[0];
    for (int32_t i = 0; i < released; ++i) {
        const int32_t key = (24 + 7 * i) & 127;
        record.noteOnCount[key] = 2;
        record.noteOffCount[key] = 1;
    }
    record.noteOffSeen = 1;
    for (auto _ : state) {
        counts.reconcileAll();
        benchmark::DoNotOptimize(record.noteOffSeen);
    }
}

BENCHMARK(NoteEndBookkeeping)->ArgName("released")->Arg(1)->Arg(4)->Arg(16);

}  // namespace
