#pragma once
// The bundle's CLAP entry: one CLAP plug-in per plug-in definition of the
// product, created through the plug-in factory, and the further factories
// hosts and wrappers ask for (VST 3 and Audio Unit information, state
// conversion from the VST 2 and VST 3 versions, preset discovery).
//
// init and deinit are counted: the first init builds the descriptor lists,
// the last deinit frees them; the factories answer nothing in between.
// [main thread] for init, deinit and plug-in creation; the factories'
// queries are [any thread].
#include "platform/clap/ClapAbi.h"

namespace OX_CLAP_Entry {

bool init(const char* pluginPath);
void deinit();
const void* getFactory(const char* factoryId);

// The record the bundle exports as `clap_entry`.
const clap_plugin_entry_t& entry();

// How many inits are not yet balanced by a deinit (tests).
int initCount();

}  // namespace OX_CLAP_Entry
