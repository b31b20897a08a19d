#pragma once
// The product plug-in linked into a benchmark program, started through the
// test host with its editor open headless: what the editor benchmarks set up
// before they measure. Point the home folders somewhere harmless first
// (BenchHome.h).
#include <cstdint>

#include "ClapHost.h"
#include "OX_CLAP/OX_CLAP_Entry.h"
#include "OX_CLAP/OX_CLAP_Plugin.h"
#include "OX_CLAP/OX_CLAP_TestEditor.h"
#include "platform/x11/view/OX_X11ViewMan.h"

namespace benchedit {

class OpenEditor {
public:
    // Starts the plug-in and opens its editor at `scale`; error is null when
    // all went well, else the reason to skip the benchmark with.
    explicit OpenEditor(double scale) {
        if (!library.attach(&OX_CLAP_Entry::entry(), "linked")) {
            error = "no entry";
            return;
        }
        if (!host.create("com.z-ka.Velorin") || !host.init()) {
            error = "the plug-in did not start";
            return;
        }
        plugin = host.plugin();
        editor = host.extension<velorin_test_editor_t>(VELORIN_EXT_TEST_EDITOR);
        instance = dynamic_cast<OX_CLAP_Plugin*>(ClapPluginBase::from(plugin));
        if (!editor || !instance || !editor->open(plugin, scale, &width, &height)) error = "no editor";
    }

    // Runs the editor's timers for `seconds`; returns what the editor's
    // advance reports.
    uint32_t advance(double seconds) { return editor->advance(plugin, seconds); }
    // Marks the whole editor dirty and runs one tick of a 60 Hz view timer,
    // which paints it.
    uint32_t repaintOnce() {
        instance->getEditorViewMan()->invalidateAll();
        return advance(1.0 / 60.0);
    }

    const char* error = nullptr;
    claphost::Library library;
    claphost::Host host{library};
    const clap_plugin_t* plugin = nullptr;
    const velorin_test_editor_t* editor = nullptr;
    OX_CLAP_Plugin* instance = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
};

}  // namespace benchedit
