#pragma once
// The parameter interface that the engine manager and the editor's view
// interface both offer: parameter descriptions, modules, values and texts by
// index. Indexes are internal unless `published` is set.
#include <cstdint>

#include "OrvexFrame/engine/OX_ValueString.h"

struct ParamInfo;
struct OX_ModuleTableEntry;

class OX_IParameterProvider {
public:
    virtual ~OX_IParameterProvider() = default;

    // The description of a parameter, or null for an index it does not know.
    virtual const ParamInfo* getParamInfo(int32_t index, bool published) = 0;
    // The number of internal indexes getParamInfo accepts.
    virtual int32_t getNumParameters() = 0;
    virtual int32_t countParameters(bool published) = 0;
    virtual int32_t getNumModules() = 0;
    // The module table entry of a module index (= object id), or null.
    virtual const OX_ModuleTableEntry* getModuleInfo(int32_t index) = 0;
    // The entry whose short id (or one of its alias names) equals `name`.
    virtual const OX_ModuleTableEntry* findModuleInfo(const char* name) = 0;
    virtual bool hasBypassParameter() = 0;
    virtual float getParameterValue(int32_t index, bool published) = 0;
    virtual void setParameterValue(int32_t index, bool published, float value) = 0;
    virtual OX_ValueString getParameterValueText(int32_t index, int32_t style) = 0;
    virtual OX_ValueString valueToText(int32_t index, OX_ParamValue value, int32_t style) = 0;
    virtual OX_ValueString getParameterValueTextInUnit(int32_t index, int32_t unit, int32_t style) = 0;
    virtual OX_ValueString valueToTextInUnit(int32_t index, OX_ParamValue value, int32_t unit,
                                             int32_t style) = 0;
};
