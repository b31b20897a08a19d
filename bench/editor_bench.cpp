// Full repaints of the editor per second: the CLAP adapter linked into this
// program opens its editor headless (the 1220 x 720 point GUI of the tests'
// fixtures, in a temporary home) at scale 1 and 2;
// each iteration marks the whole editor dirty and runs one view-timer tick,
// which posts the region and paints it through the Cairo context into the
// view's surface.
#include <benchmark/benchmark.h>

#include <boost/filesystem.hpp>
#include <cstdlib>
#include <string>

#include "BenchEditor.h"
#include "BenchHome.h"

namespace {

// Preferences and the GUI script live in a temporary home, never the user's.
void useTemporaryHomeWithGui() {
    namespace fs = boost::filesystem;
    static const std::string home = [] {
        const fs::path dir = fs::temp_directory_path() / fs::unique_path("velorin-bench-%%%%%%");
        const fs::path scripts = dir / "machine" / "z-ka" / "Velorin" / "Scripts";
        fs::create_directories(scripts);
        fs::create_directories(dir / "data");
        fs::copy_file(fs::path(VELORIN_FIXTURES) / "editor" / "Scripts" / "Velorin.txt", scripts / "Velorin.txt");
        return dir.string();
    }();
    benchhome::pointHomeAt(home);
}

void fullRepaint(benchmark::State& state) {
    useTemporaryHomeWithGui();
    benchedit::OpenEditor run(static_cast<double>(state.range(0)));
    if (run.error) {
        state.SkipWithError(run.error);
        return;
    }
    run.advance(0.6);
    for (auto _ : state) benchmark::DoNotOptimize(run.repaintOnce());
    state.counters["repaints/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["pixels"] = static_cast<double>(run.width) * run.height;
}
BENCHMARK(fullRepaint)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
