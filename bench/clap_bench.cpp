// The cost of one 256-frame CLAP process call of the default patch with eight
// held notes, and of one block of a resting instance (no note, transport
// stopped, main-thread service at rest: what a host's idle session pays for
// every instance), through Velorin.clap loaded as a host loads it and
// through the same adapter linked into this program.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ClapHost.h"
#include "OX_CLAP/OX_CLAP_Entry.h"
#include "OX_CLAP/OX_CLAP_Plugin.h"

namespace {

constexpr uint32_t kFrames = 256;

// One instance, active for blocks of `frames` and processing; plugin stays
// null (and the benchmark is skipped) when it did not start. The benchmark
// thread is the audio thread here: the plug-in takes the threads it sees,
// without the host's thread check.
struct Started {
    claphost::Library library;
    std::unique_ptr<claphost::Host> host;
    const clap_plugin_t* plugin = nullptr;

    Started(benchmark::State& state, bool throughBundle, uint32_t frames) {
        std::string error;
        const bool loaded = throughBundle ? library.load(VELORIN_CLAP_PATH, &error)
                                          : library.attach(&OX_CLAP_Entry::entry(), "linked");
        if (!loaded) {
            state.SkipWithError(error.c_str());
            return;
        }
        claphost::HostOptions options;
        options.offers = claphost::kOfferAll & ~(claphost::kOfferThreadCheck | claphost::kOfferThreadPool);
        host = std::make_unique<claphost::Host>(library, options);
        if (!host->create("com.z-ka.Velorin") || !host->init() || !host->activate(48000, frames, frames)) {
            state.SkipWithError("the plug-in did not start");
            return;
        }
        plugin = host->plugin();
        plugin->start_processing(plugin);
    }
    ~Started() {
        if (plugin) plugin->stop_processing(plugin);
    }
};

void processHeldNotes(benchmark::State& state, bool throughBundle) {
    Started started(state, throughBundle, kFrames);
    const clap_plugin_t* plugin = started.plugin;
    if (!plugin) return;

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
}

// The measured blocks, in a function of their own so that callgrind can
// count them alone (--toggle-collect='*restingBlocks*').
[[gnu::noinline]] void restingBlocks(benchmark::State& state, const std::function<void()>& block) {
    for (auto _ : state) {
        block();
        benchmark::ClobberMemory();
    }
}

// A silent instance in an idle session: blocks of `state.range(0)` frames
// with a stopped transport and the host's steady time, the main loop served
// between them until the instance rests, as it does in a host whose editor
// is closed.
void processAtRest(benchmark::State& state, bool throughBundle) {
    const auto frames = static_cast<uint32_t>(state.range(0));
    Started started(state, throughBundle, frames);
    const clap_plugin_t* plugin = started.plugin;
    if (!plugin) return;

    std::vector<float> left(frames), right(frames);
    float* channels[2] = {left.data(), right.data()};
    clap_audio_buffer_t output{channels, nullptr, 2, 0, 0};
    clap_event_transport_t transport{};
    transport.header = {sizeof transport, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
    transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE |
                      CLAP_TRANSPORT_HAS_SECONDS_TIMELINE | CLAP_TRANSPORT_HAS_TIME_SIGNATURE;
    transport.tempo = 120.0;
    transport.tsig_num = 4;
    transport.tsig_denom = 4;
    claphost::EventList none;
    claphost::OutputEvents out;
    clap_process_t p{};
    p.frames_count = frames;
    p.audio_outputs = &output;
    p.audio_outputs_count = 1;
    p.transport = &transport;
    p.in_events = none.input();
    p.out_events = out.output();
    const std::function<void()> block = [&] {
        out.clear();
        benchmark::DoNotOptimize(plugin->process(plugin, &p));
        p.steady_time += frames;
    };
    // Past the awake time, a block and then the main loop served for the
    // block's time, as a host does.
    const auto start = std::chrono::steady_clock::now();
    const auto awake = std::chrono::duration<double>(OX_CLAP_Plugin::kAwakeSeconds + 0.5);
    while (std::chrono::steady_clock::now() - start < awake) {
        block();
        started.host->pump(frames / 48000.0);
    }
    // A second of audio more, for the patch's tails to end however fast the
    // loop above went (under callgrind, a few blocks).
    for (uint32_t i = 0; i < 48000 / frames; ++i) block();
    if (!throughBundle) {
        const auto* instance = dynamic_cast<const OX_CLAP_Plugin*>(ClapPluginBase::from(plugin));
        if (!instance || !instance->isResting()) {
            state.SkipWithError("the instance did not rest");
            return;
        }
    }
    restingBlocks(state, block);
    state.SetItemsProcessed(state.iterations() * frames);
}

void BM_ClapProcessThroughBundle(benchmark::State& state) { processHeldNotes(state, true); }
void BM_ClapProcessLinked(benchmark::State& state) { processHeldNotes(state, false); }
void BM_ClapRestingBlockThroughBundle(benchmark::State& state) { processAtRest(state, true); }
void BM_ClapRestingBlockLinked(benchmark::State& state) { processAtRest(state, false); }

}  // namespace

BENCHMARK(BM_ClapProcessThroughBundle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClapProcessLinked)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ClapRestingBlockThroughBundle)->Arg(32)->Arg(512)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_ClapRestingBlockLinked)->Arg(32)->Arg(512)->Unit(benchmark::kNanosecond);
