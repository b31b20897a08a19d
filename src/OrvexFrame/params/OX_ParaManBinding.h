#pragma once
// The script key words' view of the parameter manager: modules by their
// index in the engine's module table, parameters by global index, and the
// module hooks for methods and complex values.
//
// Threads: the thread that loads a patch (the key words' load lock
// serialises loads that share the manager).
#include "OrvexFrame/script/OX_ParamBinding.h"

class OX_AudioObject;
class OX_ParaMan;

class OX_ParaManBinding : public OX_ParamBinding {
public:
    explicit OX_ParaManBinding(OX_ParaMan* manager) : manager(manager) {}

    int getNumModules() override;
    int findModuleIndex(const char* name) override;
    const char* getModuleName(int module) override;
    bool isModuleEnabled(int module) override;
    int getModuleObjectId(int module) override;
    int getModuleParameterOffset(int module) override;
    int countModuleParameters(int module) override;

    int getNumParameters() override;
    int findParameterIndex(int module, const char* name) override;
    bool getParamDesc(int param, OX_ScriptParamDesc& out) override;
    float getParameterValue(int param) override;
    void setParameterValue(int param, float value) override;
    void clearParameterFlags(int param, uint32_t bits) override;

    int getNumModSources() override;
    const char* getModSourceName(int index) override;
    int getParsePosition() override;
    void setParsePosition(int position) override;

    OX_AudioObjectMethod* createObjectMethod(int module, const char* name, int dots) override;
    bool getComplexValue(int module, int localIndex, const char* const* components, int count, float* result) override;
    bool setComplexValue(int module, int localIndex, const char* const* components, int count, float value) override;
    bool callComplexMethod(int module, int localIndex, const char* const* components, int count, const float* args,
                           int argCount) override;

private:
    OX_AudioObject* module(int index);

    OX_ParaMan* manager;
};
