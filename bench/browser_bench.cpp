// Full repaints per second of the product editor with the preset browser
// open at scale 1: the CLAP adapter linked into this program opens its
// editor headless on the staged skin and factory presets (in a temporary
// home), the preset database scans them, the browser opens from the header
// in directory mode with "Local" selected; each iteration marks the whole
// editor dirty and runs one view-timer tick, which paints it through the
// Cairo context.
#include <benchmark/benchmark.h>

#include <boost/filesystem.hpp>
#include <string>

#include "BenchEditor.h"
#include "BenchHome.h"
#include "OX_CLAP/OX_CLAP_View_Interface.h"
#include "OX_View/OX_GuiObject.h"
#include "OX_View/OX_ViewControl.h"
#include "OrvexFrame/std/OX_STD.h"
#include "presets/OX_ModulePresetList.h"
#include "presets/OX_PresetDatabase.h"
#include "OX_View/Controls/PresetViews/OX_ViewPresetLists.h"

namespace {

namespace fs = boost::filesystem;

// The staged product data and factory presets in a temporary machine folder.
void useTemporaryHomeWithProduct() {
    static const std::string home = [] {
        const fs::path dir = fs::temp_directory_path() / fs::unique_path("velorin-bench-%%%%%%");
        const fs::path product = dir / "machine" / "z-ka" / "Velorin";
        const fs::path local = dir / "machine" / "Audio" / "Presets" / "z-ka" / "Velorin";
        fs::create_directories(product);
        fs::create_directories(local);
        fs::create_directories(dir / "data");
        fs::copy(VELORIN_DATA_STAGE, product, fs::copy_options::recursive);
        for (fs::directory_iterator it(VELORIN_PRESETS_STAGE), end; it != end; ++it)
            fs::copy_file(it->path(), local / it->path().filename());
        return dir.string();
    }();
    benchhome::pointHomeAt(home);
}

void browserRepaint(benchmark::State& state) {
    OX_STD::logMuted = 1;
    useTemporaryHomeWithProduct();
    benchedit::OpenEditor run(1.0);
    if (run.error) {
        state.SkipWithError(run.error);
        return;
    }
    OX_X11ViewMan* vm = run.instance->getEditorViewMan();
    auto* presets =
        dynamic_cast<OX_ViewModulePresetList*>(run.instance->getEditorBridge()->getModulePresetList("Presets"));
    if (!presets) {
        state.SkipWithError("no preset list");
        return;
    }
    ModulePresetList& list = presets->getList();
    if (list.getSharedDatabase()) list.getSharedDatabase()->waitForScan();
    run.advance(0.6);
    // The header's button opens the browser.
    auto* button = dynamic_cast<OX_ViewControl*>(OX_GuiObject::findSiblingByName(vm->getRootControl(), "PresetsButton"));
    if (!button) {
        state.SkipWithError("no browser button");
        return;
    }
    const OX_Rect r = *button->getRect();
    run.editor->mouse(run.plugin, VELORIN_TEST_EDITOR_PRESS, r.x + r.w / 2, r.y + r.h / 2, 1, 0);
    run.editor->mouse(run.plugin, VELORIN_TEST_EDITOR_RELEASE, r.x + r.w / 2, r.y + r.h / 2, 1, 0);
    list.setSelectedFolder(list.findFolderByDBPath("/Local"), true);
    run.advance(0.3);
    for (auto _ : state) benchmark::DoNotOptimize(run.repaintOnce());
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["rows"] = static_cast<double>(list.getItems().size());
}
BENCHMARK(browserRepaint)->Unit(benchmark::kMillisecond);

}  // namespace
