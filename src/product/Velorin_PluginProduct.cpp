// The product behind the format adapters' one plug-in interface.
#include "OX_PluginCore/OX_PluginProduct.h"

#include "product/Velorin_AudioMan.h"

namespace OX_PluginProduct {

int32_t plugInID() { return Velorin_AudioMan::kPlugInID; }

int32_t version() { return Velorin_AudioMan::kVersion; }

void registerDefinition() { Velorin_AudioMan::registerPluginDefinition(); }

std::unique_ptr<OX_AudioMan> createEngine(int32_t id) { return std::make_unique<Velorin_AudioMan>(id); }

}  // namespace OX_PluginProduct
