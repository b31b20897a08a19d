/*
 * Serves modules and parameters from vectors that are filled by the two add methods and read
 * through the interface's lookups. A parameter joins the module added last, so a module must be
 * added before its parameters. Ids are vector indices; an unknown one gives null or 0, and writes
 * to it are ignored.
 */
#include "OX_View/OX_View_TableInterface.h"

#include <cstring>

int32_t OX_View_TableInterface::addModule(const char* shortId, const char* longName) {
    OX_ModuleTableEntry entry{};
    // The entry starts zeroed and the last byte is never written, so a long name is cut but stays
    // terminated.
    std::strncpy(entry.shortId, shortId, sizeof entry.shortId - 1);
    std::strncpy(entry.longName, longName, sizeof entry.longName - 1);
    entry.objectId = static_cast<int32_t>(modules.size());
    entry.hasParameters = 1;
    modules.push_back(entry);
    return entry.objectId;
}

int32_t OX_View_TableInterface::addParameter(ParamInfo info, size_t bytes) {
    info.ParamID = static_cast<int32_t>(params.size());
    info.moduleId = modules.empty() ? 0 : static_cast<int32_t>(modules.size()) - 1;
    params.push_back(info);
    // Must grow together with params, because hasParameter checks only params but also guards
    // access to blocks.
    blocks.emplace_back(bytes, 0);
    return info.ParamID;
}

const ParamInfo* OX_View_TableInterface::getParamInfo(int32_t index, bool) {
    // Points into the vector, so adding another parameter can invalidate it.
    return hasParameter(index) ? &params[static_cast<size_t>(index)] : nullptr;
}

int32_t OX_View_TableInterface::getNumParameters() { return static_cast<int32_t>(params.size()); }

int32_t OX_View_TableInterface::countParameters(bool) { return getNumParameters(); }

int32_t OX_View_TableInterface::getNumModules() { return static_cast<int32_t>(modules.size()); }

const OX_ModuleTableEntry* OX_View_TableInterface::getModuleInfo(int32_t index) {
    return index >= 0 && index < getNumModules() ? &modules[static_cast<size_t>(index)] : nullptr;
}

const OX_ModuleTableEntry* OX_View_TableInterface::findModuleInfo(const char* shortId) {
    if (!shortId) return nullptr;
    for (auto& m : modules)
        if (std::strcmp(m.shortId, shortId) == 0) return &m;
    return nullptr;
}

float OX_View_TableInterface::getParameterValue(int32_t index, bool) {
    float v = 0;
    if (hasValueCell(index)) std::memcpy(&v, blocks[static_cast<size_t>(index)].data(), sizeof v);
    return v;
}

const void* OX_View_TableInterface::getParameterValue(int32_t index) {
    return hasParameter(index) ? blocks[static_cast<size_t>(index)].data() : nullptr;
}

void OX_View_TableInterface::setParameterValue(int32_t index, bool, float value) {
    if (hasValueCell(index)) std::memcpy(blocks[static_cast<size_t>(index)].data(), &value, sizeof value);
}
