#pragma once
// OX_ParamBinding: what the script key words (ParamKeyWords) need of the
// parameter manager and its modules, so that scripts can read and write
// module parameters by dotted name ("Osc1.Vol", "Filt@.Cutoff",
// "Global.Parameter@.id").
//
// The parameter manager implements it (directly or through a small
// adapter) and constructs its ParamKeyWords with it; tests use a fake with a
// few modules. Modules are counted from 0 in the engine's module table;
// parameters by their global index in the manager's table. Every call comes
// from the thread that loads the patch (or from a by-name call), never from
// the audio thread.
#include <cstdint>

class OX_AudioObjectMethod;

// The fields of a parameter's description that the key words use.
struct OX_ScriptParamDesc {
    int paramID = 0;       // global index
    int kind = 1;          // 0 int, 1 continuous, 2 XY, 3 meter, 4 complex data, 5 parameter reference
    uint32_t flags = 0;    // ParamInfo's flag word (ParamInfo::kFlag...)
    uint32_t flags2 = 0;   // and its second (ParamInfo::kFlag2...)
    float minValue = 0.f;
    float maxValue = 1.f;
    int moduleId = -1;     // object id of the owning module
    int localIndex = 0;    // index within the owning module
    char longName[60] = {};
};

class OX_ParamBinding {
public:
    virtual ~OX_ParamBinding() = default;

    // Modules.
    virtual int getNumModules() = 0;
    // Module index of a short name, or -1.
    virtual int findModuleIndex(const char* name) = 0;
    virtual const char* getModuleName(int module) = 0;
    virtual bool isModuleEnabled(int module) = 0;
    virtual int getModuleObjectId(int module) = 0;
    // The module's first global parameter index and its parameter count.
    virtual int getModuleParameterOffset(int module) = 0;
    virtual int countModuleParameters(int module) = 0;

    // Parameters.
    virtual int getNumParameters() = 0;
    // Global index of a parameter of the module by long name (names that
    // differ only in blanks and underscores match too), or -1.
    virtual int findParameterIndex(int module, const char* name) = 0;
    // False for an index outside the table.
    virtual bool getParamDesc(int param, OX_ScriptParamDesc& out) = 0;
    virtual float getParameterValue(int param) = 0;
    // Sets the value as an immediate request (the manager's
    // setParameterValue with request 1 and context 44100).
    virtual void setParameterValue(int param, float value) = 0;
    // Clears bits of the parameter's flags (the by-name writes clear
    // 0x4000000).
    virtual void clearParameterFlags(int param, uint32_t bits) {
        (void)param;
        (void)bits;
    }

    // Modulation sources, for "Modulator.count" and "Modulator.<name>".
    virtual int getNumModSources() { return 0; }
    virtual const char* getModSourceName(int index) {
        (void)index;
        return "";
    }

    // The patch reader's text cursor.
    virtual int getParsePosition() { return 0; }
    virtual void setParsePosition(int position) { (void)position; }

    // Module hooks: methods and complex-data parameters are the modules'
    // business; the defaults handle nothing. A created method accessor is
    // handed to the key words, which own it from then on.
    virtual OX_AudioObjectMethod* createObjectMethod(int module, const char* name, int dots) {
        (void)module;
        (void)name;
        (void)dots;
        return nullptr;
    }
    virtual bool getComplexValue(int module, int localIndex, const char* const* components, int count, float* result) {
        (void)module, (void)localIndex, (void)components, (void)count, (void)result;
        return false;
    }
    virtual bool setComplexValue(int module, int localIndex, const char* const* components, int count, float value) {
        (void)module, (void)localIndex, (void)components, (void)count, (void)value;
        return false;
    }
    virtual bool callComplexMethod(int module, int localIndex, const char* const* components, int count,
                                   const float* args, int argCount) {
        (void)module, (void)localIndex, (void)components, (void)count, (void)args, (void)argCount;
        return false;
    }
};
