// Full repaints of the product's editor: the CLAP adapter linked into this
// program opens its editor headless on the product skin (the staged data
// folder copied into a temporary home) at scale 1 and 2; each iteration
// marks the whole editor dirty and runs one view-timer tick, which posts the
// region and paints it through the Cairo context into the view's surface.
// The preset variant loads the factory presets in turn (untimed) before
// each repaint, so the cords of every factory patch are drawn; its median
// over repetitions is the figure to read.
//   allocs: heap allocations per repaint on the painting thread (malloc,
//           calloc and realloc, the C++ operator new and Cairo's included)
// BM_OpenEditorIdleTicks: an open editor nobody touches, after it settled
// (the preset database scanned, the first paints done); one iteration is one
// second of a 60 Hz view timer on the editor's virtual clock.
//   core_pct: the percentage of one core its ticks take (shown as a time: CPU
//             time per 10 ms of ticks)
// BM_RealWindowIdleCost: the same instance in turn without its editor and
// with the editor open and left alone in a real X11 window (a private Xvfb;
// skipped without one), the test host's own loop serving its timers and
// descriptors as a Linux host does; three rounds of 5 seconds each way after
// the editor settled, medians:
//   closed_pct, open_pct: the process's CPU time, % of one core (the host's
//             loop included, as a host pays it)
//   cost_pct: open_pct - closed_pct, what an open idle editor costs
//   callbacks_pct: the share of the plug-in's callbacks in open_pct
#include <benchmark/benchmark.h>

#include <algorithm>
#include <boost/filesystem.hpp>
#include <cstddef>
#include <cstdlib>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <ctime>

#include "BenchEditor.h"
#include "BenchHome.h"
#include "RealWindow.h"
#include "platform/cairo/OX_CairoContext.h"
#include "product/Velorin_AudioMan.h"

// The C library's own allocator entry points: the program's definitions
// below come first in symbol lookup, so every allocation of the process
// (libstdc++'s operator new and Cairo's included) passes through them.
extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);

namespace {
// Trivial thread-locals of the executable: reading them never allocates.
thread_local bool tlsCounting = false;
thread_local long tlsAllocations = 0;
}  // namespace

extern "C" void* malloc(std::size_t size) {
    if (tlsCounting) ++tlsAllocations;
    return __libc_malloc(size);
}
extern "C" void* calloc(std::size_t count, std::size_t size) {
    if (tlsCounting) ++tlsAllocations;
    return __libc_calloc(count, size);
}
extern "C" void* realloc(void* block, std::size_t size) {
    if (tlsCounting) ++tlsAllocations;
    return __libc_realloc(block, size);
}

namespace {

namespace fs = boost::filesystem;

// The allocations one repaint makes on this thread.
long countedRepaint(benchedit::OpenEditor& run) {
    tlsAllocations = 0;
    tlsCounting = true;
    benchmark::DoNotOptimize(run.repaintOnce());
    tlsCounting = false;
    return tlsAllocations;
}

// Preferences and the product data live in a temporary home, never the user's.
void useTemporaryHomeWithProductData() {
    static const std::string home = [] {
        const fs::path dir = fs::temp_directory_path() / fs::unique_path("velorin-bench-%%%%%%");
        const fs::path product = dir / "machine" / "z-ka" / "Velorin";
        fs::create_directories(product);
        fs::create_directories(dir / "data");
        fs::copy(VELORIN_DATA_STAGE, product, fs::copy_options::recursive);
        return dir.string();
    }();
    benchhome::pointHomeAt(home);
}

std::vector<std::string> factoryPresets() {
    std::vector<std::string> files;
    for (fs::directory_iterator it(VELORIN_PRESETS_STAGE), end; it != end; ++it)
        if (it->path().extension() == ".vxp") files.push_back(it->path().string());
    std::sort(files.begin(), files.end());
    return files;
}

// The editor opened on the product skin (1600 points wide), not on the
// stand-in an editor without its data folder shows.
const char* skinError(const benchedit::OpenEditor& run, double scale) {
    if (run.error) return run.error;
    return run.width >= 1600 * scale ? nullptr : "the product skin did not open (data folder gone?)";
}

void fullRepaint(benchmark::State& state) {
    useTemporaryHomeWithProductData();
    benchedit::OpenEditor run(static_cast<double>(state.range(0)));
    if (const char* error = skinError(run, static_cast<double>(state.range(0)))) {
        state.SkipWithError(error);
        return;
    }
    run.advance(0.6);
    long allocations = 0;
    for (auto _ : state) allocations += countedRepaint(run);
    state.counters["allocs"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
    state.counters["repaints/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["pixels"] = static_cast<double>(run.width) * run.height;
    // The cords' kept pictures (tiles before and after), in megabytes.
    const size_t kept = run.instance->getEditorViewMan()->getCGContext()->getKeptPictureBytes();
    state.counters["keptMB"] = static_cast<double>(kept) / (1 << 20);
}
BENCHMARK(fullRepaint)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void fullRepaintWithFactoryCords(benchmark::State& state) {
    useTemporaryHomeWithProductData();
    const std::vector<std::string> presets = factoryPresets();
    benchedit::OpenEditor run(static_cast<double>(state.range(0)));
    const double scale = static_cast<double>(state.range(0));
    if (const char* error = presets.empty() ? "no factory presets" : skinError(run, scale)) {
        state.SkipWithError(error);
        return;
    }
    run.advance(0.6);
    size_t next = 0;
    long allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        run.instance->getEngine()->loadPreset(presets[next++ % presets.size()].c_str());
        // The editor takes the new values and lays the cords out.
        run.advance(0.1);
        state.ResumeTiming();
        allocations += countedRepaint(run);
    }
    state.counters["presets"] = static_cast<double>(presets.size());
    state.counters["allocs"] = static_cast<double>(allocations) / static_cast<double>(state.iterations());
}
BENCHMARK(fullRepaintWithFactoryCords)->Arg(2)->Unit(benchmark::kMillisecond)->Repetitions(5)->Iterations(48);

void BM_OpenEditorIdleTicks(benchmark::State& state) {
    useTemporaryHomeWithProductData();
    benchedit::OpenEditor run(1.0);
    if (const char* error = skinError(run, 1.0)) {
        state.SkipWithError(error);
        return;
    }
    // The first scan of the presets runs on its own thread in real time: the
    // editor ticks on while it does, and then settles.
    for (int i = 0; i < 20; ++i) {
        run.advance(0.5);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    run.advance(5.0);
    for (auto _ : state) benchmark::DoNotOptimize(run.advance(1.0));
    const auto kPerTime = benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert;
    state.counters["core_pct"] = benchmark::Counter(0.01, kPerTime);  // CPU time per 10 ms of ticks
}
BENCHMARK(BM_OpenEditorIdleTicks)->Unit(benchmark::kMicrosecond);

double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void BM_RealWindowIdleCost(benchmark::State& state) {
    claphost::PrivateXServer server;
    std::string why;
    if (!server.start("1920x1200x24", why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    setenv("DISPLAY", server.display().c_str(), 1);
    useTemporaryHomeWithProductData();
    claphost::Library library;
    if (!library.attach(&OX_CLAP_Entry::entry(), "linked")) {
        state.SkipWithError("no entry");
        return;
    }
    claphost::Host host(library);
    if (!host.create("com.z-ka.Velorin") || !host.init()) {
        state.SkipWithError("the plug-in did not start");
        return;
    }
    constexpr double kSeconds = 5.0;
    // The process's CPU share and the callbacks' over one stretch of the loop.
    const auto measure = [&](double& callbacksPct) {
        const double cpu0 = processSeconds(), inside0 = host.secondsInCallbacks();
        host.pump(kSeconds);
        callbacksPct = 100.0 * (host.secondsInCallbacks() - inside0) / kSeconds;
        return 100.0 * (processSeconds() - cpu0) / kSeconds;
    };
    std::vector<double> closed, open, callbacks;
    for (auto _ : state) {
        // The first scan of the presets and the first paints are over first.
        host.pump(3.0);
        for (int round = 0; round < 3; ++round) {
            double ignored = 0.0, inside = 0.0;
            closed.push_back(measure(ignored));
            claphost::RealWindow window(host);
            if (!window.open(1.0, &why)) {
                state.SkipWithError(why.c_str());
                return;
            }
            host.pump(round == 0 ? 6.0 : 3.0);
            open.push_back(measure(inside));
            callbacks.push_back(inside);
            window.close();
        }
    }
    state.counters["closed_pct"] = median(closed);
    state.counters["open_pct"] = median(open);
    state.counters["cost_pct"] = median(open) - median(closed);
    state.counters["callbacks_pct"] = median(callbacks);
    host.destroy();
}
BENCHMARK(BM_RealWindowIdleCost)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
