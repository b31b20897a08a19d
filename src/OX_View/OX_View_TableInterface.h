#pragma once
// A view interface over in-memory tables instead of a running engine: a list
// of modules, a list of parameters and one block of bytes per parameter (the
// first four bytes are the value of a plain parameter). Benches, fuzzers and
// headless checks serve exactly the parameters they need with it and override
// only what they observe.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "OX_View/OX_View_Interface.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/object/OX_Types.h"

class OX_View_TableInterface : public OX_View_Interface {
public:
    // Adds a module named `shortId`; later parameters belong to it. Returns its index.
    int32_t addModule(const char* shortId, const char* longName = "");
    // Adds a parameter (its ParamID and module are set here) with a zeroed
    // block of exactly `bytes`, so readers that overrun it are caught; blocks
    // under four bytes have no float value. Returns its id.
    int32_t addParameter(ParamInfo info, size_t bytes = 4);

    const ParamInfo* getParamInfo(int32_t index, bool published) override;
    int32_t getNumParameters() override;
    int32_t countParameters(bool published) override;
    int32_t getNumModules() override;
    const OX_ModuleTableEntry* getModuleInfo(int32_t index) override;
    const OX_ModuleTableEntry* findModuleInfo(const char* shortId) override;
    bool hasBypassParameter() override { return false; }
    float getParameterValue(int32_t index, bool published) override;
    using OX_View_Interface::getParameterValue;
    const void* getParameterValue(int32_t index) override;
    void setParameterValue(int32_t index, bool published, float value) override;
    OX_ValueString getParameterValueText(int32_t, int32_t) override { return {}; }
    OX_ValueString valueToText(int32_t, OX_ParamValue, int32_t) override { return {}; }
    OX_ValueString getParameterValueTextInUnit(int32_t, int32_t, int32_t) override { return {}; }
    OX_ValueString valueToTextInUnit(int32_t, OX_ParamValue, int32_t, int32_t) override { return {}; }
    using OX_View_Interface::getParameterValueText;
    using OX_View_Interface::getParameterValueTextInUnit;
    bool isReady() override { return true; }

    std::vector<OX_ModuleTableEntry> modules;
    std::vector<ParamInfo> params;
    std::vector<std::vector<uint8_t>> blocks;

protected:
    bool hasParameter(int32_t index) const { return index >= 0 && index < static_cast<int32_t>(params.size()); }
    bool hasValueCell(int32_t index) const { return hasParameter(index) && blocks[static_cast<size_t>(index)].size() >= 4; }
};
