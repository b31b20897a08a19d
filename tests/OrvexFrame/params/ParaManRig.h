/*
 * Builds a small engine around a parameter core, so that tests can drive the core and then look at
 * what reached the engine and the modules. Rig holds the engine by value, creates the core and
 * hands it over; add() puts modules into the main circuit, and build() lays out the tree and makes
 * the parameter table that values are read from by global index. Overridden calls append to
 * vectors that tests read afterwards. StandardRig adds five modules and ends its constructor with
 * build(), so it is ready for use at once.
 */
#pragma once
// The engine tree the parameter-core tests build around PCore: a test engine
// that records host calls and MIDI-learn commands, and a module whose
// parameters live in its instance state (4 bytes each, a complex parameter
// its size rounded up to 4), with hooks the tests observe.

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "OrvexFrame/manager/OX_AudioMan.h"
#include "OrvexFrame/engine/OX_MainLoopCircuit.h"
#include "OrvexFrame/params/OX_ParaMan.h"

namespace params_test {

using Core = OX_ParaMan;

// The engine with its MIDI-learn operations and module connection observed.
class TestEngine : public OX_AudioMan {
public:
    explicit TestEngine(int32_t controlEntries = 0) : OX_AudioMan(nullptr, 2, controlEntries) {
        // The callback is a static function without an object of its own, so the engine passes
        // itself as the context and gets it back in onHost.
        setHostCallback(&TestEngine::onHost, this);
    }
    // Host calls go out only while engaged.
    void markEngaged() { engageState = 2; }

    // The first number of a record tells the operations apart: 0 for a write, 1 for setting the
    // target, 3 for adding one and 4 for a reload. The reload has no parameter and stores -1 in
    // its place.
    void writeMidiAssignFile(int32_t p) override { midiCalls.push_back({0, p}); }
    void setMidiLearnTarget(int32_t p) override { midiCalls.push_back({1, p}); }
    void addMidiLearnTarget(int32_t p) override { midiCalls.push_back({3, p}); }
    void reloadMidiAssignments() override { midiCalls.push_back({4, -1}); }
    void connectModules() override { ++connections; }
    // Preference choices by key, standing in for the shared audio preferences.
    bool getPreferenceChoiceValue(const char* name, int32_t* value) override {
        // The first entry with the key wins, so a second one with the same key has no effect. A
        // caller may pass a null value to ask just whether the choice exists.
        for (const auto& [key, choice] : preferenceChoices)
            if (key == name) {
                if (value) *value = choice;
                return true;
            }
        return false;
    }

    std::vector<std::pair<std::string, int32_t>> preferenceChoices;

    std::vector<std::pair<int32_t, int32_t>> midiCalls;
    std::vector<int32_t> hostCodes;
    int32_t connections = 0;

private:
    static void onHost(int32_t code, int32_t, void* context) {
        static_cast<TestEngine*>(context)->hostCodes.push_back(code);
    }
};

struct SourceRow {
    const char* name;
    int32_t flags;
};

struct HookCall {
    int32_t local;
    float value;
    float context;
};

// A module whose parameters live in its instance state, 4 bytes each (a
// complex parameter takes its size rounded up to 4).
class TestModule : public OX_AudioObject {
public:
    // Lays the parameters out one after another and reports the resulting counts to the base.
    // infos has to be filled before the loop and setLayout run, since both take their numbers from
    // it.
    TestModule(OX_AudioMan* engine, const char* name, std::vector<ParamInfo> params, uint32_t flags = 0,
               std::vector<SourceRow> sources = {})
        : OX_AudioObject(engine, name), infos(std::move(params)), sourceRows(std::move(sources)) {
        int32_t offset = 0;
        for (const ParamInfo& info : infos) {
            offsets.push_back(offset);
            // Adding 3 and clearing the two low bits rounds up to a multiple of 4, which keeps an
            // int or float that follows aligned: a size of 22 takes 24 bytes, while 16 stays 16.
            offset += info.isComplex() ? (static_cast<int32_t>(info.maxValue) + 3) & ~3 : 4;
        }
        // A module without parameters still asks for 4 bytes, so the instance size is never zero.
        instanceBytes = offset > 0 ? offset : 4;
        const int32_t outputs = static_cast<int32_t>(sourceRows.size());
        setLayout(flags, static_cast<int32_t>(infos.size()), 1, outputs, outputs);
    }

    int32_t getStaticStateSize() override { return 16; }
    int32_t getInstanceStateSize() override { return instanceBytes; }
    // The pointer leads into infos, so changing the size of that vector would leave earlier
    // answers dangling.
    const ParamInfo* getParameterInfo(int32_t i) override {
        return i >= 0 && i < static_cast<int32_t>(infos.size()) ? &infos[static_cast<size_t>(i)] : nullptr;
    }
    // Gives null for an index out of range, before the instance state exists, and for parameters
    // listed in withoutStorage. A parameter without storage keeps its place in offsets, so its
    // neighbours do not move.
    void* getParameterPointer(int32_t i) override {
        if (i < 0 || i >= static_cast<int32_t>(infos.size()) || !instanceState) return nullptr;
        for (int32_t n : withoutStorage)
            if (n == i) return nullptr;
        return static_cast<uint8_t*>(instanceState) + offsets[static_cast<size_t>(i)];
    }
    // Only namedParameter has names. When the answer is 0, the names pointer is left untouched and
    // must not be read.
    int32_t getValueNames(int32_t i, const OX_String32** names) override {
        if (i != namedParameter || valueNameCount == 0) return 0;
        *names = valueNames;
        return valueNameCount;
    }
    // Logs the value as it came in, before rewrite can replace it through the pointer. A test can
    // thus compare what the core sent with what it kept.
    void parameterChanged(int32_t* i, float* value, float* context) override {
        hooks.push_back({*i, *value, *context});
        if (rewrite) *value = rewrite(*i, *value);
    }
    // Copies exactly length bytes, so zeros inside a blob survive and the record does not depend
    // on the caller's buffer afterwards.
    void setParameterComplex(int32_t* i, const void* data, int32_t length) override {
        complexCalls.push_back({*i, std::string(static_cast<const char*>(data), static_cast<size_t>(length))});
    }
    // The output number indexes sourceRows without a check; it has to stay below the output count
    // given to setLayout.
    void getModSourceName(int32_t output, OX_ModSourceName* record) override {
        const SourceRow& row = sourceRows[static_cast<size_t>(output)];
        OX_STD::Strcpy32(record->name, row.name);
        record->flags = row.flags;
        record->outputCount = 1;
    }
    // Notes the messages of interest and then passes every message on to the base, so watching
    // does not change how it is handled.
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override {
        if (message == kMsgRefreshProcess) refreshes.push_back({argument, data});
        if (message == 89 || message == 90 || message == kMsgPatchVersion) messages.push_back({message, argument});
        return OX_AudioObject::receive(sender, message, argument, data);
    }

    // These accessors use the storage directly, past the core and its hooks. They need instance
    // state and a parameter that has storage, because a null pointer is not caught here.
    int32_t& intAt(int32_t i) { return *static_cast<int32_t*>(getParameterPointer(i)); }
    float& floatAt(int32_t i) { return *static_cast<float*>(getParameterPointer(i)); }
    char* textAt(int32_t i) { return static_cast<char*>(getParameterPointer(i)); }
    int32_t global(int32_t i) { return getParameterOffset() + i; }

    std::vector<ParamInfo> infos;
    std::vector<SourceRow> sourceRows;
    std::vector<int32_t> offsets;
    std::vector<int32_t> withoutStorage;
    int32_t instanceBytes = 4;
    int32_t namedParameter = -1;
    OX_String32 valueNames[8] = {};
    int32_t valueNameCount = 0;
    // Replaces the earlier names. The array has eight slots and the count is not checked, so eight
    // names are the most a test may pass.
    void setValueNames(std::initializer_list<const char*> names) {
        valueNameCount = 0;
        for (const char* n : names) OX_STD::Strcpy32(valueNames[valueNameCount++], n);
    }
    std::vector<HookCall> hooks;
    std::vector<std::pair<int32_t, std::string>> complexCalls;
    std::vector<std::pair<int32_t, void*>> refreshes;
    std::vector<std::pair<int32_t, int32_t>> messages;
    // Answers initComplexParameter; none: the base's false.
    std::function<bool(int32_t)> initComplex;
    bool initComplexParameter(int32_t i) override { return initComplex ? initComplex(i) : false; }
    // -1: the base's answer; 0 or 1 forces it.
    int32_t enabledState = -1;
    // Any negative enabledState asks the base, 0 reports disabled, and any other number reports
    // enabled.
    bool isEnabled(int32_t id) override { return enabledState < 0 ? OX_AudioObject::isEnabled(id) : enabledState != 0; }
    std::function<float(int32_t, float)> rewrite;
};

inline ParamInfo floatParam(const char* s, const char* l, float lo, float hi, float def, uint32_t flags = 0) {
    return ParamInfo(s, l, ParamInfo::kContinuous, kConvGeneric, lo, hi, def).withFlags(flags);
}
inline ParamInfo intParam(const char* s, const char* l, float lo, float hi, float def, uint32_t flags = 0) {
    return ParamInfo(s, l, ParamInfo::kInteger, kConvGeneric, lo, hi, def).withFlags(flags);
}

// An engine with its parameter core and whatever modules a test adds.
struct Rig {
    // The same slots number goes to the engine and to the core, so the two agree. The rig never
    // deletes the core; it keeps just a plain pointer after handing it to the engine.
    explicit Rig(int32_t axes = 0, int32_t targets = 0, int32_t slots = 0) : engine(slots) {
        core = new Core(&engine, axes, targets, slots);
        engine.setParameterCore(core);
    }
    TestModule* add(TestModule* module) {
        engine.buildMainCircuit(module);
        return module;
    }
    void build() {
        // The tree is laid out first and the parameter table is made after it. StandardRig
        // therefore adds its modules before it calls build().
        engine.layoutObjectTree();
        meters = core->buildParameterTable(engine.getGlobals());
    }
    int32_t coreIndex(Core::CoreParameter p) { return core->getParameterOffset() + core->getCoreIndex(p); }
    // Runs the core's process function n times without the rest of the engine, through a module
    // entry filled in by hand. The start stays at 0 here and perCall is the count handed over;
    // neither is reset between calls.
    void chunks(int32_t n, int32_t perCall = 1) {
        OX_ModuleEntry entry{};
        entry.module = core;
        entry.staticRecord = core->getStaticState();
        const OX_ProcessFunction process = core->getProcessFunction(engine.getGlobals());
        int32_t first = 0;
        int32_t count = perCall;
        for (int32_t i = 0; i < n; ++i) process(&first, &count, &entry, engine.getGlobals());
    }
    // Reads the core's table directly by global index, without a range check, so it needs a
    // finished build().
    float value(int32_t g) { return core->getTable()->values[g]; }
    const ParamInfo& info(int32_t g) { return core->getParamInfoTable()[g]; }

    TestEngine engine;
    Core* core = nullptr;
    int32_t meters = 0;
};

// The standard tree: a source owner, a smoother, integers, texts, a meter.
struct StandardRig : Rig {
    StandardRig() {
        sources = add(new TestModule(&engine, "Src: Sources", {floatParam("Rate", "Rate", 0, 10, 1)},
                                     OX_AudioObject::modulationSourceOnly,
                                     {{"Lfo A", 0x000A0000 | 0x400000},
                                      {"Lfo B", 0x400000 | 0x100000},
                                      {"Env", 0x2 | 0x800000 | 0x1},
                                      {"Wheel", 0x0003000 | 0x400000}}));
        // The automation orders run against the declared order: Level comes first but has 5, and
        // Phase comes second but has 3. A test can thus tell the two orderings apart.
        smoother = add(new TestModule(
            &engine, "Smo: Smoother",
            {floatParam("Level", "Level", 0, 1, 0, 0x2 | 0x4).withAutomationOrder(5),
             floatParam("Phase", "Phase", 0, 360, 0, 0x2 | 0x200 | 0x4).withAutomationOrder(3),
             intParam("Src", "Source", 0, 0, 0, 0x10),
             intParam("FSrc", "Filtered Source", 0, 0, 0, 0x10 | 0x400000 | 0x100000),
             floatParam("Meta", "Meta Value", 0, 1, 0.25f, 0x8),
             floatParam("Plain", "Plain", -1, 1, 0, 0x4)}));
        ints = add(new TestModule(&engine, "Int: Integers",
                                  {intParam("Mode", "Mode", 0, 3, 1, 0x80),
                                   ParamInfo("Ref", "Reference", ParamInfo::kParamReference, 0, -1, 0, -1),
                                   intParam("Steps", "Steps", 0, 100, 10),
                                   intParam("Round", "Rounding", -10, 10, 0),
                                   intParam("Refr", "Refresh", 0, 10, 0, 0x20)}));
        // Parameter 0 is Mode with the range 0 to 3, so the four names cover its values one to
        // one.
        ints->namedParameter = 0;
        ints->setValueNames({"Off", "Low", "Mid", "High"});
        texts = add(new TestModule(&engine, "Txt: Texts",
                                   {ParamInfo("Name", "Name", 0x604, 0, 0, 64, 0),
                                    ParamInfo("Blob", "Blob", 0x104, 0, 0, 16, 0),
                                    ParamInfo("Hook", "Hooked Text", 0x604, 0, 0, 8, 0).withFlags(0x80),
                                    ParamInfo("Free", "Storage-free Text", 0x604, 0, 0, 8, 0)}));
        // Index 3 is the parameter called Free. It is described like the others, but its pointer
        // is null.
        texts->withoutStorage = {3};
        meter = add(new TestModule(&engine, "Met: Meter",
                                   {ParamInfo("Lvl", "Level Meter", ParamInfo::kMeter, 0, -100, 6, 0)}));
        // Comes last, when the modules and their special settings are in place.
        build();
    }
    TestModule* sources;
    TestModule* smoother;
    TestModule* ints;
    TestModule* texts;
    TestModule* meter;
};

// Lists the short names by global index, so a test can compare the whole order of the table at
// once.
inline std::vector<std::string> shortNames(Core& core) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < core.getNumParameters(); ++i) names.push_back(core.getParamInfos(i)->shortName);
    return names;
}

}  // namespace params_test
