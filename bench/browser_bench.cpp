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

#include "BenchHome.h"
#include "ClapHost.h"
#include "OX_CLAP/OX_CLAP_Entry.h"
#include "OX_CLAP/OX_CLAP_Plugin.h"
#include "OX_CLAP/OX_CLAP_TestEditor.h"
#include "OX_CLAP/OX_CLAP_View_Interface.h"
#include "OX_View/OX_GuiObject.h"
#include "OX_View/OX_ViewControl.h"
#include "OrvexFrame/std/OX_STD.h"
#include "platform/cocoa/view/OX_Cocoa_ViewMan.h"
#include "presets/OX_ModulePresetList.h"
#include "presets/OX_PresetDatabase.h"
#include "presets/OX_ViewPresetLists.h"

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
    if (!editor || !instance || !editor->open(plugin, 1.0, &width, &height)) {
        state.SkipWithError("no editor");
        return;
    }
    OX_Cocoa_ViewMan* vm = instance->getEditorViewMan();
    auto* presets =
        dynamic_cast<OX_ViewModulePresetList*>(instance->getEditorBridge()->getModulePresetList("Presets"));
    if (!presets) {
        state.SkipWithError("no preset list");
        return;
    }
    ModulePresetList& list = presets->getList();
    if (list.getSharedDatabase()) list.getSharedDatabase()->waitForScan();
    editor->advance(plugin, 0.6);
    // The header's button opens the browser.
    auto* button = dynamic_cast<OX_ViewControl*>(OX_GuiObject::findSiblingByName(vm->getRootControl(), "PresetsButton"));
    if (!button) {
        state.SkipWithError("no browser button");
        return;
    }
    const OX_Rect r = *button->getRect();
    editor->mouse(plugin, VELORIN_TEST_EDITOR_PRESS, r.x + r.w / 2, r.y + r.h / 2, 1, 0);
    editor->mouse(plugin, VELORIN_TEST_EDITOR_RELEASE, r.x + r.w / 2, r.y + r.h / 2, 1, 0);
    list.setSelectedFolder(list.findFolderByDBPath("/Local"), true);
    editor->advance(plugin, 0.3);
    const double tick = 1.0 / 60.0;
    for (auto _ : state) {
        vm->invalidateAll();
        benchmark::DoNotOptimize(editor->advance(plugin, tick));
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["rows"] = static_cast<double>(list.getItems().size());
}
BENCHMARK(browserRepaint)->Unit(benchmark::kMillisecond);

}  // namespace
