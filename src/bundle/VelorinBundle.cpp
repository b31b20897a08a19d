// The bundle's exported plug-in entry points.
#include "OX_CLAP/OX_CLAP_Entry.h"

extern "C" __attribute__((visibility("default"))) const clap_plugin_entry_t clap_entry{
    CLAP_VERSION_INIT, &OX_CLAP_Entry::init, &OX_CLAP_Entry::deinit, &OX_CLAP_Entry::getFactory};
