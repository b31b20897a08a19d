// The cost of one 256-frame CLAP process call of the default patch with eight
// held notes: through Velorin.clap loaded as a host loads it, and through the
// same adapter linked into this program.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "ClapHost.h"
#include "OX_CLAP/OX_CLAP_Entry.h"

namespace {

constexpr uint32_t kFrames = 256;

void processHeldNotes(benchmark::State& state, bool throughBundle) {
    claphost::Library library;
    std::string error;
    const bool loaded = throughBundle ? library.load(VELORIN_CLAP_PATH, &error)
                                      : library.attach(&OX_CLAP_Entry::entry(), "linked");
    if (!loaded) {
        state.SkipWithError(error.c_str());
        return;
    }
    // The benchmark thread is the audio thread here: the plug-in takes the
    // threads it sees, without the host's thread check.
    claphost::HostOptions options;
    options.offers = claphost::kOfferAll & ~(claphost::kOfferThreadCheck | claphost::kOfferThreadPool);
    claphost::Host host(library, options);
    if (!host.create("com.z-ka.Velorin") || !host.init() || !host.activate(48000, kFrames, kFrames)) {
        state.SkipWithError("the plug-in did not start");
        return;
    }
    const clap_plugin_t* plugin = host.plugin();
    plugin->start_processing(plugin);

    std::vector<float> left(kFrames), right(kFrames);
    float* channels[2] = {left.data(), right.data()};
    clap_audio_buffer_t output{channels, nullptr, 2, 0, 0};
    claphost::EventList notes, none;
    for (int16_t key : {48, 52, 55, 59, 60, 64, 67, 71}) notes.addNote(CLAP_EVENT_NOTE_ON, 0, 0, key, 0.8);
    claphost::OutputEvents out;
    clap_process_t p{};
    p.frames_count = kFrames;
    p.audio_outputs = &output;
    p.audio_outputs_count = 1;
    p.in_events = notes.input();
    p.out_events = out.output();
    plugin->process(plugin, &p);
    // Past the patch's fade-in and the notes' attack.
    p.in_events = none.input();
    for (int i = 0; i < 200; ++i) {
        out.clear();
        plugin->process(plugin, &p);
    }
    for (auto _ : state) {
        out.clear();
        benchmark::DoNotOptimize(plugin->process(plugin, &p));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    plugin->stop_processing(plugin);
}

void BM_ClapProcessThroughBundle(benchmark::State& state) { processHeldNotes(state, true); }
void BM_ClapProcessLinked(benchmark::State& state) { processHeldNotes(state, false); }

}  // namespace

BENCHMARK(BM_ClapProcessThroughBundle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClapProcessLinked)->Unit(benchmark::kMicrosecond);
