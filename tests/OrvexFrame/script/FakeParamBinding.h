/*
 * Stands in for the parameter manager behind the script compiler, with its data held in plain
 * vectors. addModule appends a module's parameters to one flat table, and a global index is the
 * module's offset plus the local position. Lookups turn names into such indices; reads and writes
 * then go to the table, and writes are also logged. Load joins this binding with the key words and
 * a compiler, so a test can run script blocks and inspect the values afterwards.
 */
#pragma once
// A parameter manager in miniature for the script tests: a few modules with
// parameters, a method, and a record of every value set.
#include <cstring>
#include <string>
#include <vector>

#include "OrvexFrame/script/OX_MachineCompiler.h"
#include "OrvexFrame/script/OX_ParamBinding.h"
#include "OrvexFrame/script/ParamKeyWords.h"

namespace script_test {

// The rows in the constructor fill these fields in order, so moving a field would change their
// meaning. Fields left out of a row keep the defaults.
struct FakeParam {
    std::string name;
    int kind = 1;
    float minValue = 0.f;
    float maxValue = 1.f;
    uint32_t flags = 0x8;
    uint32_t flags2 = 0;
    float value = 0.f;
};

// params serves for names and for the count. The values in use live in the flat table, so the
// value fields in here go stale after the first write.
struct FakeModule {
    std::string name;
    int objectId = 0;
    bool enabled = true;
    int offset = 0;
    std::vector<FakeParam> params;
};

// "Osc1.sum(x, a)": x plus the elements of the script's float array a.
class SumMethod : public OX_AudioObjectMethod {
public:
    SumMethod() { std::strcpy(signature, "FFf"); }
    // The second argument is a handle that the machine turns into an array. Without a machine, or
    // when no array is found, the result is just x; with x = 1 and the elements 2 and 3 it is 6.
    float getFloat(OX_PScript* machine) override {
        int size = 0;
        const float* a = machine ? machine->floatArray(args[1].i, &size) : nullptr;
        float s = args[0].f;
        for (int k = 0; a && k < size; ++k) s += a[k];
        calls++;
        return s;
    }
    int calls = 0;
};

class FakeParamBinding : public OX_ParamBinding {
public:
    // Object ids depend on how many modules exist already: with PCore in place, Osc1 gets 201 and
    // Osc2 202, and the filters get 303 to 305. Adding a module earlier would shift those ids and
    // the parameter offsets.
    FakeParamBinding() {
        addModule("PCore", 100, {{"Master", 1}});
        for (const char* osc : {"Osc1", "Osc2"}) {
            addModule(osc, 200 + static_cast<int>(modules.size()),
                      {
                          {"Vol", 1, 0.f, 1.f},
                          {"Tune", 1, -48.f, 48.f},
                          {"Wave", 0, 0.f, 7.f, 0x10},
                          {"Hidden", 1, 0.f, 1.f, 0x100},
                          {"Meter", 3},
                          {"Locked Script", 1, 0.f, 1.f, 0x8, 0x10},
                          {"Sel1", 1}, {"Sel2", 1}, {"Sel3", 1},
                          {"Att1 Time", 1}, {"Att2 Time", 1},
                          {"Ref", 5, 0.f, 100.f},
                          {"Text", 4},
                      });
        }
        for (const char* f : {"Filt1", "Filt2", "Filt3"})
            addModule(f, 300 + static_cast<int>(modules.size()), {{"Cutoff", 1, 0.f, 1.f}, {"Res", 1}});
        addModule("Seq1", 400, {{"Steps", 0, 1.f, 16.f}});
        // Applies to the module added last, so it has to follow Seq1 directly.
        modules.back().enabled = false;
    }

    void addModule(const char* name, int id, std::vector<FakeParam> params) {
        FakeModule m;
        m.name = name;
        m.objectId = id;
        // Taken before the parameters are appended, so it is the index of the module's first one.
        // PCore has one parameter and each oscillator thirteen, which puts Osc1 at 1 and Osc2 at
        // 14.
        m.offset = static_cast<int>(table.size());
        for (auto& p : params) table.push_back(p);
        m.params = std::move(params);
        modules.push_back(std::move(m));
    }

    // The global index of "module.param", or -1.
    int indexOf(const char* module, const char* param) {
        int m = findModuleIndex(module);
        return m < 0 ? -1 : findParameterIndex(m, param);
    }
    // Both names must exist, because the -1 of a failed lookup is not caught before the table is
    // indexed.
    float value(const char* module, const char* param) { return table[static_cast<size_t>(indexOf(module, param))].value; }

    int getNumModules() override { return static_cast<int>(modules.size()); }
    int findModuleIndex(const char* name) override {
        for (size_t k = 0; k < modules.size(); ++k)
            if (modules[k].name == name) return static_cast<int>(k);
        return -1;
    }
    const char* getModuleName(int m) override { return modules[static_cast<size_t>(m)].name.c_str(); }
    bool isModuleEnabled(int m) override { return modules[static_cast<size_t>(m)].enabled; }
    int getModuleObjectId(int m) override { return modules[static_cast<size_t>(m)].objectId; }
    int getModuleParameterOffset(int m) override { return modules[static_cast<size_t>(m)].offset; }
    int countModuleParameters(int m) override { return static_cast<int>(modules[static_cast<size_t>(m)].params.size()); }
    int getNumParameters() override { return static_cast<int>(table.size()); }

    static std::string loose(const std::string& s) {
        std::string out;
        for (char c : s)
            if (c != ' ' && c != '_') out += c;
        return out;
    }
    // Looks for the exact name first and compares without spaces and underscores only when that
    // fails, so an exact match wins over an earlier loose one. "Att1_Time" finds "Att1 Time";
    // upper and lower case still count.
    int findParameterIndex(int m, const char* name) override {
        if (m < 0 || m >= getNumModules()) return -1;
        const FakeModule& mod = modules[static_cast<size_t>(m)];
        for (size_t k = 0; k < mod.params.size(); ++k)
            if (mod.params[k].name == name) return mod.offset + static_cast<int>(k);
        for (size_t k = 0; k < mod.params.size(); ++k)
            if (loose(mod.params[k].name) == loose(name)) return mod.offset + static_cast<int>(k);
        return -1;
    }
    bool getParamDesc(int p, OX_ScriptParamDesc& d) override {
        if (p < 0 || p >= getNumParameters()) return false;
        const FakeParam& fp = table[static_cast<size_t>(p)];
        d.paramID = p;
        d.kind = fp.kind;
        d.flags = fp.flags;
        d.flags2 = fp.flags2;
        d.minValue = fp.minValue;
        d.maxValue = fp.maxValue;
        d.moduleId = -1;
        // Finds the owner by its index range. For index 15 that is Osc2, which starts at 14, so
        // the local index is 1 and the module id 202.
        for (const auto& mod : modules)
            if (p >= mod.offset && p < mod.offset + static_cast<int>(mod.params.size())) {
                d.moduleId = mod.objectId;
                d.localIndex = p - mod.offset;
            }
        std::strncpy(d.longName, fp.name.c_str(), sizeof d.longName - 1);
        return true;
    }
    float getParameterValue(int p) override { return table[static_cast<size_t>(p)].value; }
    // Stores the value as given, without holding it to the parameter's range, and logs repeated
    // writes of the same value too.
    void setParameterValue(int p, float v) override {
        table[static_cast<size_t>(p)].value = v;
        writes.push_back({p, v});
    }
    int getNumModSources() override { return 3; }
    const char* getModSourceName(int i) override {
        static const char* names[] = {"none", "ModWheel", "Velocity"};
        return names[i];
    }
    // Makes a new object for each successful request. lastMethod points to the latest one and does
    // not own it, so it is valid only as long as that object lives.
    OX_AudioObjectMethod* createObjectMethod(int m, const char* name, int) override {
        if (modules[static_cast<size_t>(m)].name.rfind("Osc", 0) == 0 && !std::strcmp(name, "sum")) {
            lastMethod = new SumMethod;
            return lastMethod;
        }
        return nullptr;
    }

    struct Write {
        int param;
        float value;
    };
    std::vector<FakeModule> modules;
    std::vector<FakeParam> table;
    std::vector<Write> writes;
    SumMethod* lastMethod = nullptr;
};

// One patch load: a binding, its key words and a quiet machine.
struct Load {
    // The order of these members matters: the key words take the binding's address and the machine
    // takes that of the key words. They are built in this order and destroyed in reverse, so
    // neither pointer outlives its target.
    FakeParamBinding binding;
    ParamKeyWords keywords{&binding};
    std::unique_ptr<OX_MachineCompiler> machine = std::make_unique<OX_MachineCompiler>(&keywords, OX_Script::kLogErrors);

    // Compiles and runs a block; the text is the part after "<".
    int block(const std::string& text, int line = 1) { return machine->compileAndRun(text.c_str(), line); }
    int error() const { return machine->lastError().code; }
};

}  // namespace script_test
