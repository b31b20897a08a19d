#pragma once
// The parameter manager's key words: turn dotted object names of a script
// into accessors that compiled code reads and writes at run time, turn
// module method names into method accessors, and read, write and call
// objects by name.
//
// Name forms (component 0 selects modules, the later ones parameters and
// attributes; a component written with a subscript arrives as "name@"):
//   Osc1.Vol               a parameter's value
//   Osc1.Vol.min           an attribute: type id min max moduleID modSource
//   Filt@.Cutoff           a family of modules Filt1..Filt8, by subscript
//   Osc1.Sel@              a family of parameters Sel1..Sel256
//   Env1.Att.Time          a sub-parameter ("Att Time")
//   Module@.numParameters  any module by index: active id numParameters
//   Osc1.Parameter@.id     any parameter of a module by index
//   Global.numModules, Global.numParameters, Global.Parameter@[.attr]
#include "OrvexFrame/script/KeyWordMan.h"
#include "OrvexFrame/script/OX_ParamBinding.h"

class ParamKeyWords : public KeyWordMan {
public:
    explicit ParamKeyWords(OX_ParamBinding* manager);
    ~ParamKeyWords() override;

    OXM_ObjectAccessor* findObject(const char* name) override;
    OX_AudioObjectMethod* findObjectMethod(const char* name) override;

    // The property or method accessor of a name, handed to pushKeyword;
    // none when the name selects nothing.
    OXM_ObjectAccessor* resolveObject(const char* name);
    OX_AudioObjectMethod* resolveMethod(const char* name);

    int getParsePosition() override;
    void setParsePosition(int position) override;
    // By-name access, for callers outside scripts (any thread that holds no
    // other load; serialised with loads through the load lock).
    bool getValue(const char* name, float* result) override;
    bool setValue(const char* name, float value) override;
    bool callObjectMethod(const char* name, const float* args, int count, void* extra) override;

    OX_ParamBinding* manager() const { return manager_; }

    // Attribute codes of parameter accessors.
    enum Attribute : int { kValue = 0, kType, kId, kMin, kMax, kModuleId, kModSource };

private:
    // Cuts the name at its dots into the component buffers; answers the
    // number of components, or 0 when a component does not fit its buffer.
    int split(const char* name);
    int probe(int module, const char* format, const char* a, const char* b, int& first, int& stride);

    OX_ParamBinding* manager_;
};
