// The product's editor skin at scale 1, opened headless by the CLAP adapter
// linked into this program on a copy of the staged product data folder (in a
// temporary home). Two measures, both as frames per second:
// - a full repaint: the whole editor marked dirty, then one view-timer tick
//   that paints it;
// - an idle tick with the scope running: a held note renders about one
//   tick's worth of audio between ticks (not timed), and each tick redraws
//   what changed (the scope's trace, the mod mappers' play positions).
#include <benchmark/benchmark.h>

#include <boost/filesystem.hpp>
#include <cstdlib>
#include <string>

#include "BenchHome.h"
#include "ClapHost.h"
#include "OX_CLAP/OX_CLAP_Entry.h"
#include "OX_CLAP/OX_CLAP_Plugin.h"
#include "OX_CLAP/OX_CLAP_TestEditor.h"
#include "OrvexFrame/std/OX_STD.h"
#include "platform/x11/view/OX_X11ViewMan.h"

namespace {

namespace fs = boost::filesystem;

// The product data goes into a temporary machine folder, never the user's.
void useTemporaryHomeWithSkin() {
    static const std::string home = [] {
        const fs::path dir = fs::temp_directory_path() / fs::unique_path("velorin-skin-bench-%%%%%%");
        const fs::path product = dir / "machine" / "z-ka" / "Velorin";
        fs::create_directories(product);
        fs::copy(VELORIN_DATA_STAGE, product, fs::copy_options::recursive);
        fs::create_directories(dir / "data");
        return dir.string();
    }();
    benchhome::pointHomeAt(home);
}

constexpr double kTick = 1.0 / 60.0;

struct Session {
    claphost::Library library;
    std::unique_ptr<claphost::Host> host;
    const velorin_test_editor_t* editor = nullptr;
    OX_CLAP_Plugin* instance = nullptr;
    const clap_plugin_t* plugin = nullptr;

    // Opens the skin at scale 1; with `audio` the instance is active.
    bool open(bool audio) {
        useTemporaryHomeWithSkin();
        OX_STD::logMuted = 1;
        if (!library.attach(&OX_CLAP_Entry::entry(), "linked")) return false;
        host = std::make_unique<claphost::Host>(library);
        if (!host->create("com.z-ka.Velorin") || !host->init()) return false;
        plugin = host->plugin();
        editor = host->extension<velorin_test_editor_t>(VELORIN_EXT_TEST_EDITOR);
        instance = dynamic_cast<OX_CLAP_Plugin*>(ClapPluginBase::from(plugin));
        if (audio) {
            if (!host->activate(48000, 1, 256)) return false;
            host->setBuffers(2, 0, 256);
        }
        if (!editor || !instance || !editor->open(plugin, 1.0, nullptr, nullptr)) return false;
        editor->advance(plugin, 0.6);
        return true;
    }
};

void BM_SkinFullRepaint(benchmark::State& state) {
    Session s;
    if (!s.open(false)) {
        state.SkipWithError("the editor did not open");
        return;
    }
    for (auto _ : state) {
        s.instance->getEditorViewMan()->invalidateAll();
        benchmark::DoNotOptimize(s.editor->advance(s.plugin, kTick));
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SkinFullRepaint)->Unit(benchmark::kMillisecond);

void BM_SkinIdleTickWithScope(benchmark::State& state) {
    Session s;
    if (!s.open(true)) {
        state.SkipWithError("the editor did not open");
        return;
    }
    claphost::EventList note, none;
    note.addNote(CLAP_EVENT_NOTE_ON, 0, 0, 48, 1.0);
    s.host->process(256, note);
    for (auto _ : state) {
        state.PauseTiming();
        for (int b = 0; b < 3; ++b) s.host->process(256, none);
        state.ResumeTiming();
        benchmark::DoNotOptimize(s.editor->advance(s.plugin, kTick));
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_SkinIdleTickWithScope)->Unit(benchmark::kMillisecond);

}  // namespace
