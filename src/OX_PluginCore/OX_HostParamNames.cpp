#include "OX_PluginCore/OX_HostParamNames.h"

#include <cstring>

#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/manager/OX_AudioMan.h"
#include "OrvexFrame/object/OX_Types.h"

namespace {

// A fixed text field as a string: up to its first zero or its size.
template <size_t N>
std::string field(const char (&text)[N]) {
    return std::string(text, strnlen(text, N));
}

}  // namespace

std::string OX_HostParamNames::nameOf(OX_AudioMan& engine, const ParamInfo& info, size_t maxCharacters) {
    const OX_ModuleTableEntry* module = engine.getModuleTableEntry(info.moduleId);
    const std::string longName = field(info.longName);
    if (!module || !module->shortId[0]) return longName.substr(0, maxCharacters);
    const std::string prefix = field(module->shortId) + kSeparator;
    std::string name = prefix + longName;
    // Formats with short name fields (VST 2) take the short name before
    // cutting: "Osc1 | FDpt" reads better than "Osc1 | FractalMo".
    if (name.size() > maxCharacters) name = prefix + field(info.shortName);
    if (name.size() > maxCharacters) name.resize(maxCharacters);
    return name;
}
