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

#include "BenchHome.h"
#include "ClapHost.h"
#include "OX_CLAP/OX_CLAP_Entry.h"
#include "OX_CLAP/OX_CLAP_Plugin.h"
#include "OX_CLAP/OX_CLAP_TestEditor.h"
#include "platform/cocoa/view/OX_Cocoa_ViewMan.h"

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
    const double scale = static_cast<double>(state.range(0));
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
    const clap_plugin_t* plugin = host.plugin();
    const auto* editor = host.extension<velorin_test_editor_t>(VELORIN_EXT_TEST_EDITOR);
    auto* instance = dynamic_cast<OX_CLAP_Plugin*>(ClapPluginBase::from(plugin));
    uint32_t width = 0, height = 0;
    if (!editor || !instance || !editor->open(plugin, scale, &width, &height)) {
        state.SkipWithError("no editor");
        return;
    }
    editor->advance(plugin, 0.6);
    const double tick = 1.0 / 60.0;
    for (auto _ : state) {
        instance->getEditorViewMan()->invalidateAll();
        benchmark::DoNotOptimize(editor->advance(plugin, tick));
    }
    state.counters["repaints/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["pixels"] = static_cast<double>(width) * height;
}
BENCHMARK(fullRepaint)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace
