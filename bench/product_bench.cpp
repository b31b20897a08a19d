// The cost of a voice: the built-in default patch through the whole engine
// at 48 kHz in blocks of 256, with a held chord of 1, 8 or 16 notes (the
// chord scripts/bench-peers plays: stacked thirds from C3) or with none, at
// the oscillators' "Good" (2x) and "High" (4x) quality, voices on the render
// thread. One iteration is one second of audio. The program runs with HOME
// and the XDG folders in a temporary folder (the tests' environment).
//   voice_frame: CPU time per voice per frame (the engine's fixed cost
//                included; scripts/bench-peers subtracts the idle cost)
//   core_pct:    with no note, the percentage of one core the idle engine takes
//                (shown as a time: CPU time per 10 ms of audio)
// BM_IdleAfterPatchLoad: the first 2 or 11.5 seconds after the default patch
// loads, with no note, while what the load leaves in the effects rings out
// and they come to rest (a short idle run, as scripts/bench-peers makes, pays
// this on top of the steady idle cost); core_pct as above. The load itself
// is not timed.
// BM_SilentEngine: the default patch with no note at 48 kHz in blocks of
// 512, once the effects' tails have died away (20 s of silence first, not
// timed), with the engine resting (rest:1) and without (rest:0, every block
// processed as before resting existed); one iteration is one second of
// audio. core_pct as above; rested: the share of the timed blocks that
// rested.
// BM_SilentPatch: the same, resting, for each patch of the factory bank
// (patch 0 the default patch, then the presets in name order, named in the
// label) at 48 kHz in blocks of `block`: every patch in blocks of 512, the
// default patch, Evolving Drift and Pulse Arp (whose cords keep modulators
// and a voice moving with no note) also in blocks of 32, 64, 100, 256 and
// 1024. 30 s of silence
// first, not timed, for the tails the patch load leaves.
//
// BM_SilentPatchCold: the default patch, Evolving Drift and Pulse Arp
// resting, timed block by block, with the caches taken by other work before
// every block (cold:1) or not (cold:0).
// BM_SilentPatchSlept: the same patches with the thread asleep before every
// block for the block's length of time, as a host's audio thread waits
// between blocks: the core meanwhile runs other work (on a virtual machine,
// other guests), and the block finds the caches and the address translations
// taken, which a write of 4 MB does not reproduce. One iteration (one second
// of audio, about a second).
// BM_TouchAfterSleep: what such a block pays for what it touches: one byte
// of each of `lines` cache lines in each of `pages` pages (4 KB, scattered
// over 64 MB), read 10 ms after the thread fell asleep (slept:1) or at once
// (slept:0); ns per touched line. Where a page costs far more than a line,
// a resting block's cost follows the pages it touches.
//
// Under callgrind (--collect-atstart=no) the silent-engine benchmarks
// collect only their timed seconds: with --benchmark_min_time=0.001 one
// iteration runs, and the total is the instructions of one second of audio.
#include <benchmark/benchmark.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "RenderHost.h"
#include "product/Velorin_AudioMan.h"

namespace {

constexpr int32_t kSampleRate = 48000;

// Notes of the chord (the first `notes` of them) held from 0.5 s for an hour.
velorin_render::Phrase chordPhrase(int32_t notes) {
    static const uint8_t kChord[] = {48, 52, 55, 59, 62, 65, 69, 72, 76, 79, 83, 86, 89, 93, 96, 100};
    velorin_render::Phrase p;
    for (int32_t n = 0; n < notes && n < 16; ++n) {
        p.add(0.5, kSampleRate, 0x90, kChord[n], 100);
        p.add(3600.0, kSampleRate, 0x80, kChord[n], 0);
    }
    p.seconds = 3600.0;
    p.sort();
    return p;
}

void BM_DefaultPatchPerVoice(benchmark::State& state) {
    const auto voices = static_cast<int32_t>(state.range(0));
    velorin_render::Settings settings;
    settings.sampleRate = kSampleRate;
    settings.blockSize = 256;
    settings.quality = static_cast<int32_t>(state.range(1));
    settings.multiCore = 0;
    const velorin_render::Phrase phrase = chordPhrase(voices);
    velorin_render::Session session(settings);
    if (!session.ok()) {
        state.SkipWithError(session.error().c_str());
        return;
    }
    // The patch load's fade-in and the notes' attacks.
    session.run(phrase, kSampleRate);
    for (auto _ : state) session.run(phrase, kSampleRate);
    const auto kPerTime = benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert;
    if (voices > 0)
        state.counters["voice_frame"] = benchmark::Counter(double(voices) * kSampleRate, kPerTime);
    else
        state.counters["core_pct"] = benchmark::Counter(0.01, kPerTime);  // CPU time per 10 ms of audio
}
BENCHMARK(BM_DefaultPatchPerVoice)
    ->ArgsProduct({{0, 1, 8, 16}, {0, 1}})
    ->ArgNames({"voices", "high"})
    ->Unit(benchmark::kMillisecond);

void BM_IdleAfterPatchLoad(benchmark::State& state) {
    const double seconds = double(state.range(0)) / 10.0;
    velorin_render::Settings settings;
    settings.sampleRate = kSampleRate;
    settings.blockSize = 256;
    settings.quality = 1;
    settings.multiCore = 0;
    const velorin_render::Phrase phrase = chordPhrase(0);
    for (auto _ : state) {
        state.PauseTiming();
        auto session = std::make_unique<velorin_render::Session>(settings);
        if (!session->ok()) {
            state.SkipWithError(session->error().c_str());
            break;
        }
        state.ResumeTiming();
        session->run(phrase, int64_t(seconds * kSampleRate));
        state.PauseTiming();
        session.reset();
        state.ResumeTiming();
    }
    const auto kPerTime = benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert;
    state.counters["core_pct"] = benchmark::Counter(0.01 * seconds, kPerTime);
}
BENCHMARK(BM_IdleAfterPatchLoad)->Arg(20)->Arg(115)->ArgName("tenths_of_s")->Unit(benchmark::kMillisecond);

// Lets the silent engine settle for `settleSeconds`, then times one second of
// audio per iteration: the CPU time per 10 ms of audio ("core_pct") and the
// share of blocks the engine rested ("rested"; each second is rendered in
// blocks of `blockSize` and one shorter block).
void timeRestingSeconds(benchmark::State& state, velorin_render::Session& session,
                        const velorin_render::Phrase& phrase, int32_t blockSize, int64_t settleSeconds) {
    session.run(phrase, settleSeconds * kSampleRate);
    const uint64_t restedBefore = session.getEngine().getRestedBlocks();
    CALLGRIND_TOGGLE_COLLECT;
    for (auto _ : state) session.run(phrase, kSampleRate);
    CALLGRIND_TOGGLE_COLLECT;
    const auto kPerTime = benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert;
    state.counters["core_pct"] = benchmark::Counter(0.01, kPerTime);
    const double blocks = double(state.iterations()) * ((kSampleRate + blockSize - 1) / blockSize);
    state.counters["rested"] = double(session.getEngine().getRestedBlocks() - restedBefore) / blocks;
}

void BM_SilentEngine(benchmark::State& state) {
    velorin_render::Settings settings;
    settings.sampleRate = kSampleRate;
    settings.blockSize = 512;
    settings.multiCore = 0;
    settings.rest = state.range(0) != 0;
    const velorin_render::Phrase phrase = chordPhrase(0);
    velorin_render::Session session(settings);
    if (!session.ok()) {
        state.SkipWithError(session.error().c_str());
        return;
    }
    timeRestingSeconds(state, session, phrase, settings.blockSize, 20);
}
BENCHMARK(BM_SilentEngine)->Arg(0)->Arg(1)->ArgName("rest")->Unit(benchmark::kMicrosecond);

// The factory bank: the default patch, then the presets in name order.
struct BankPatch {
    std::string name, text;
};
const std::vector<BankPatch>& factoryBank() {
    static const std::vector<BankPatch> bank = [] {
        namespace fs = std::filesystem;
        std::vector<BankPatch> patches;
        auto read = [](const fs::path& path) {
            std::ifstream in(path.string(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            return text.str();
        };
        patches.push_back({"Default", read(fs::path(VELORIN_FACTORY_DATA) / "Default.vxp")});
        std::vector<fs::path> presets;
        for (const fs::directory_entry& e : fs::directory_iterator(fs::path(VELORIN_FACTORY_DATA) / "Presets"))
            if (e.path().extension() == ".vxp") presets.push_back(e.path());
        std::sort(presets.begin(), presets.end());
        for (const fs::path& p : presets) patches.push_back({p.stem().string(), read(p)});
        return patches;
    }();
    return bank;
}

// The bank's patch range(0) in a session at 48 kHz in blocks of range(1),
// labelled with its name; nullptr (the benchmark skipped) where it cannot run.
std::unique_ptr<velorin_render::Session> openBankPatch(benchmark::State& state) {
    const auto& bank = factoryBank();
    const auto index = static_cast<size_t>(state.range(0));
    if (index >= bank.size()) {
        state.SkipWithError("no such patch");
        return nullptr;
    }
    velorin_render::Settings settings;
    settings.sampleRate = kSampleRate;
    settings.blockSize = static_cast<int32_t>(state.range(1));
    settings.multiCore = 0;
    settings.patchText = bank[index].text;
    auto session = std::make_unique<velorin_render::Session>(settings);
    if (!session->ok()) {
        state.SkipWithError(session->error().c_str());
        return nullptr;
    }
    state.SetLabel(bank[index].name);
    return session;
}

void BM_SilentPatch(benchmark::State& state) {
    const auto session = openBankPatch(state);
    if (!session) return;
    const velorin_render::Phrase phrase = chordPhrase(0);
    const int32_t blockSize = static_cast<int32_t>(state.range(1));
    timeRestingSeconds(state, *session, phrase, blockSize, 30);
}
void silentPatchArgs(benchmark::internal::Benchmark* b) {
    const auto& bank = factoryBank();
    for (size_t i = 0; i < bank.size(); ++i) b->Args({int64_t(i), 512});
    for (size_t i = 0; i < bank.size(); ++i)
        if (bank[i].name == "Default" || bank[i].name == "Evolving Drift" || bank[i].name == "Pulse Arp")
            for (const int64_t block : {32, 64, 100, 256, 1024}) b->Args({int64_t(i), block});
}
BENCHMARK(BM_SilentPatch)->Apply(silentPatchArgs)->ArgNames({"patch", "block"})->Unit(benchmark::kMicrosecond);

// A resting engine as a host meets it: between two blocks the host and other
// plug-ins use the caches, so a block finds little of the engine's data
// there. Each timed second is rendered block by block; with cold:1 a 4 MB
// buffer is written before every block (not timed), with cold:0 it is not,
// so the two differ only in what the caches hold. The default patch,
// Evolving Drift and Pulse Arp at blocks of 32, 64, 100 and 512; core_pct as
// above.
// Renders one second of the settled session per iteration block by block,
// `before()` ahead of each block (not timed), and times the blocks alone.
template <typename Before>
void timeEachBlock(benchmark::State& state, velorin_render::Session& session, const velorin_render::Phrase& phrase,
                   int32_t blockSize, Before before) {
    for (auto _ : state) {
        double seconds = 0.0;
        for (int64_t done = 0; done < kSampleRate; done += blockSize) {
            before();
            const auto start = std::chrono::steady_clock::now();
            session.run(phrase, std::min<int64_t>(blockSize, kSampleRate - done));
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        state.SetIterationTime(seconds);
    }
    const auto kPerTime = benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert;
    state.counters["core_pct"] = benchmark::Counter(0.01, kPerTime);
}

void BM_SilentPatchCold(benchmark::State& state) {
    const auto session = openBankPatch(state);
    if (!session) return;
    const velorin_render::Phrase phrase = chordPhrase(0);
    const int32_t blockSize = static_cast<int32_t>(state.range(1));
    session->run(phrase, 30 * kSampleRate);
    const bool cold = state.range(2) != 0;
    std::vector<unsigned char> other(size_t(4) << 20);
    unsigned char stamp = 0;
    timeEachBlock(state, *session, phrase, blockSize, [&] {
        if (!cold) return;
        std::memset(other.data(), ++stamp, other.size());
        benchmark::ClobberMemory();
    });
}
void silentPatchColdArgs(benchmark::internal::Benchmark* b) {
    const auto& bank = factoryBank();
    for (size_t i = 0; i < bank.size(); ++i)
        if (bank[i].name == "Default" || bank[i].name == "Evolving Drift" || bank[i].name == "Pulse Arp")
            for (const int64_t block : {32, 64, 100, 512})
                for (const int64_t cold : {0, 1}) b->Args({int64_t(i), block, cold});
}
BENCHMARK(BM_SilentPatchCold)
    ->Apply(silentPatchColdArgs)
    ->ArgNames({"patch", "block", "cold"})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_SilentPatchSlept(benchmark::State& state) {
    const auto session = openBankPatch(state);
    if (!session) return;
    const velorin_render::Phrase phrase = chordPhrase(0);
    const int32_t blockSize = static_cast<int32_t>(state.range(1));
    session->run(phrase, 30 * kSampleRate);
    const auto blockTime = std::chrono::microseconds(int64_t(blockSize) * 1000000 / kSampleRate);
    timeEachBlock(state, *session, phrase, blockSize, [blockTime] { std::this_thread::sleep_for(blockTime); });
}
void silentPatchSleptArgs(benchmark::internal::Benchmark* b) {
    const auto& bank = factoryBank();
    for (size_t i = 0; i < bank.size(); ++i)
        if (bank[i].name == "Default" || bank[i].name == "Evolving Drift" || bank[i].name == "Pulse Arp")
            for (const int64_t block : {32, 100, 512}) b->Args({int64_t(i), block});
}
BENCHMARK(BM_SilentPatchSlept)
    ->Apply(silentPatchSleptArgs)
    ->ArgNames({"patch", "block"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_TouchAfterSleep(benchmark::State& state) {
    const auto pages = static_cast<size_t>(state.range(0));
    const auto linesPerPage = static_cast<size_t>(state.range(1));
    const bool slept = state.range(2) != 0;
    constexpr size_t kRegion = size_t(64) << 20, kPage = 4096;
    std::vector<unsigned char> region(kRegion, 1);
    std::vector<size_t> order(kRegion / kPage);
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), std::mt19937(1));
    std::vector<const unsigned char*> touched;
    for (size_t p = 0; p < pages; ++p)
        for (size_t l = 0; l < linesPerPage; ++l) touched.push_back(region.data() + order[p] * kPage + 64 * l);
    unsigned sum = 0;
    for (auto _ : state) {
        if (slept) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const auto start = std::chrono::steady_clock::now();
        for (const unsigned char* at : touched) sum += *static_cast<const volatile unsigned char*>(at);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    benchmark::DoNotOptimize(sum);
    state.counters["ns_per_line"] = benchmark::Counter(
        1e-9 * double(touched.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_TouchAfterSleep)
    ->ArgsProduct({{1, 80}, {1, 8}, {0, 1}})
    ->Args({10, 64, 0})
    ->Args({10, 64, 1})
    ->ArgNames({"pages", "lines", "slept"})
    ->Iterations(200)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
