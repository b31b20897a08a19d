#pragma once
// The one interface through which the format adapters (CLAP, VST 3, VST 2)
// reach the product this binary carries: its identity, its record in the
// process-wide plug-in definitions, and a new engine for each instance. The
// adapters know the engine only through OX_AudioMan's surface; the product's
// library defines these functions (src/product/Velorin_PluginProduct.cpp),
// so no adapter includes a product header and a change of product is a
// change of that one file.
//
// Threads: any thread the host loads or creates instances on (the host's
// main thread in practice); registerDefinition may be called any number of
// times.
#include <cstdint>
#include <memory>

class OX_AudioMan;

namespace OX_PluginProduct {

// The product's plug-in ID (four characters packed big-endian).
int32_t plugInID();
// The product's version, packed as 0x00MMmmpp.
int32_t version();
// Adds the product's record to the plug-in definitions (once; later calls
// change nothing).
void registerDefinition();
// [main thread] A new engine for `plugInID`; only the product's own ID
// builds its modules and loads its default patch.
std::unique_ptr<OX_AudioMan> createEngine(int32_t plugInID);

}  // namespace OX_PluginProduct
