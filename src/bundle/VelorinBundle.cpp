// The bundle's exported plug-in entry points.
#include "OX_CLAP/OX_CLAP_Entry.h"
#include "OX_PluginCore/editor/OX_EmbeddedEditor.h"
#include "OX_VST/common/OX_VST_base.h"
#include "OX_VST3/OX_VST3_Entry.h"
#include "OrvexFrame/std/OX_HostedLog.h"

#define VELORIN_EXPORT extern "C" __attribute__((visibility("default")))

// Loaded by a host: the log goes to the plug-in's own file, never to the
// host's standard output or error. Runs when the host loads the object,
// before the static objects of the other sources are made.
[[gnu::constructor(101)]] static void useHostedLog() { OX_STD::useHostedLog(); }

VELORIN_EXPORT const clap_plugin_entry_t clap_entry{
    CLAP_VERSION_INIT, &OX_CLAP_Entry::init, &OX_CLAP_Entry::deinit, &OX_CLAP_Entry::getFactory};

// The VST editors show the platform's editor (tests keep the bare one).
static void installVstEditor() { OX_EmbeddedEditor::install(); }

// VST 3: the factory and the module hooks of a Linux host.
VELORIN_EXPORT vst3::IPluginFactory* GetPluginFactory() {
    installVstEditor();
    return OX_VST3_Entry::getPluginFactory();
}
VELORIN_EXPORT bool ModuleEntry(void* sharedLibraryHandle) { return OX_VST3_Entry::moduleEntry(sharedLibraryHandle); }
VELORIN_EXPORT bool ModuleExit() { return OX_VST3_Entry::moduleExit(); }

// VST 2: one operation under both exported names.
VELORIN_EXPORT vst2::AEffect* VSTPluginMain(vst2::HostCallback host) {
    installVstEditor();
    return OX_VST_pluginMain(host);
}
VELORIN_EXPORT vst2::AEffect* VSTPluginMain16518(vst2::HostCallback host) {
    installVstEditor();
    return OX_VST_pluginMain(host);
}
