/*
 * Provides light engine parts for tests that do without a full engagement. TestModule writes
 * constant output and notes what it was given, TestParamCore keeps a table over the module tree,
 * and AddingProcessor changes a parameter for a while and puts it back. The order matters: the
 * tree is laid out first, then TestParamCore::build collects descriptions, pointers and values,
 * and only then do parameter writes reach module storage. Rendering goes through
 * TestModule::process, which works in chunks of 16 samples.
 */
#pragma once
// Small real engine objects for the engine tests: an engine that exposes a
// few protected fields, a configurable module, and a minimal parameter core
// that builds its table from the tree the way the real one does.
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "OrvexFrame/manager/OX_AudioMan.h"
#include "OrvexFrame/engine/OX_CircuitObject.h"
#include "OrvexFrame/engine/OX_MainLoopCircuit.h"
#include "OrvexFrame/engine/OX_ModulationProcessor.h"
#include "OrvexFrame/engine/OX_ParameterInterface.h"

namespace enginetest {

// Opens protected state of the engine to tests, so that they can put it in a condition directly
// instead of going through the calls that normally lead there.
class TestEngine : public OX_AudioMan {
public:
    // With a host of its own, so no system information is logged.
    explicit TestEngine(int32_t channels = 2, int32_t controlEntries = 0)
        : OX_AudioMan(sharedHost(), channels, controlEntries) {}
    TestEngine(OX_ObjectHost* host, int32_t channels, int32_t controlEntries)
        : OX_AudioMan(host, channels, controlEntries) {}

    // Only the state field is written; none of the work of an engagement is done, so whatever a
    // test needs beyond the flag it must set up itself.
    void setEngaged() { engageState = 2; }
    using OX_AudioMan::setPreference;
    // This overload would hide the inherited ones of the same name, and the using declaration
    // above keeps those callable on a TestEngine.
    void setPreference(int32_t code, int32_t value) { preferenceValues[code] = value; }
    void setPendingOutput(int32_t n) { pendingOutputCount.store(n); }
    float firstFFTValue() {
        // Only the first buffer is asked for; null is passed for the two that are not needed.
        float* first = nullptr;
        fft.getBuffers(&first, nullptr, nullptr);
        return first[0];
    }
    int32_t lastSet() const { return lastSetParameter; }

    // Every engine of a test gets its own host, kept alive until the end of
    // the program (hosts only log objects still registered).
    static OX_ObjectHost* sharedHost() {
        // The vector holds owning pointers rather than hosts, so when it grows the hosts stay
        // where they are and pointers returned earlier remain valid.
        static std::vector<std::unique_ptr<OX_ObjectHost>> hosts;
        hosts.push_back(std::make_unique<OX_ObjectHost>(256));
        return hosts.back().get();
    }
};

// A module with `parameters` float parameters kept in its instance state,
// each described with the flags given.
class TestModule : public OX_AudioObject {
public:
    struct Options {
        uint32_t flags = 0;
        int32_t parameters = 0;
        int32_t channels = 1;
        int32_t modOutputs = 0;
        int32_t staticBytes = 16;
        // If set, it has to cover 4 * parameters bytes, because getParameterPointer and process go
        // by the parameter count and not by this size.
        int32_t instanceBytes = -1;  // -1: 4 bytes per parameter
        int32_t parameterKind = ParamInfo::kContinuous;
        uint32_t parameterFlags = 0x4;
        float constantOutput = 1.0f;  // written to every output sample
    };

    TestModule(OX_AudioMan* engine, const char* name, const Options& o) : OX_AudioObject(engine, name), options(o) {
        setLayout(o.flags, o.parameters, o.channels, o.modOutputs, o.modOutputs);
        for (int32_t i = 0; i < o.parameters; ++i) {
            char shortName[16];
            char longName[32];
            // The remainder keeps the short name within four characters, so parameter 1234 is
            // called "P234". Short names therefore repeat from 1000 parameters on, while the long
            // name keeps the full number.
            std::snprintf(shortName, sizeof shortName, "P%d", static_cast<int>(i % 1000));
            std::snprintf(longName, sizeof longName, "Param %d", static_cast<int>(i));
            // Every parameter gets the same range, 0 to 10, and the default 1.
            infos.push_back(ParamInfo(shortName, longName, o.parameterKind, kConvGeneric, 0.0f, 10.0f, 1.0f)
                                .withFlags(o.parameterFlags));
        }
    }

    int32_t getStaticStateSize() override { return options.staticBytes; }
    int32_t getInstanceStateSize() override {
        // Zero is a valid explicit size, which is why only negative values select the computed
        // one: three parameters then need 12 bytes.
        return options.instanceBytes >= 0 ? options.instanceBytes : 4 * options.parameters;
    }
    const ParamInfo* getParameterInfo(int32_t i) override {
        return i >= 0 && i < static_cast<int32_t>(infos.size()) ? &infos[static_cast<size_t>(i)] : nullptr;
    }
    void* getParameterPointer(int32_t i) override {
        if (!instanceState || i < 0 || i >= options.parameters) return nullptr;
        return static_cast<float*>(instanceState) + i;
    }
    void initState(OX_Globals*) override {
        ++initCount;
        // Takes the next stamp from a counter shared by the modules of the whole program. Compare
        // two modules' stamps with each other and not with fixed numbers, as earlier tests have
        // already advanced the counter.
        initOrder = nextInitStamp()++;
        // Captures what the static state held on entry, before anything could write to it here. It
        // reads 4 bytes, so a module with static state needs at least that many.
        if (staticState) firstStaticWord = *static_cast<uint32_t*>(staticState);
    }
    void stateReady() override { ++stateReadyCount; }
    bool preProcess() override { return allowCopy; }
    void process(int32_t* firstChunk, int32_t* chunkCount, OX_ModuleEntry* entry, OX_Globals* globals) override {
        ++processCount;
        if (entry->parameters && options.parameters > 0) {
            // The incoming value is saved before the optional overwrite, so seenParameter shows
            // what the engine supplied. Both use the block in the entry, which need not be the
            // module's own instance state.
            seenParameter = static_cast<float*>(entry->parameters)[0];
            if (!std::isnan(overwriteParameter)) static_cast<float*>(entry->parameters)[0] = overwriteParameter;
        }
        seenBlock = entry->parameters;
        // Positions arrive in chunks of 16 samples: first chunk 1 and count 2 mean starting at
        // sample 16 and writing 32 samples.
        const int32_t start = 16 * *firstChunk;
        const int32_t samples = 16 * *chunkCount;
        for (int32_t c = 0; c < options.channels; ++c) {
            // Channels lie 64 floats apart, room for four chunks. Output channel 3 starting at
            // sample 16 therefore begins at 64 * 3 + 16 = 208.
            float* out = globals->channelWorkBuffers + 64 * (entry->outputChannel + c) + start;
            for (int32_t i = 0; i < samples; ++i) out[i] = options.constantOutput;
        }
        for (int32_t k = 0; k < options.modOutputs; ++k) {
            float* buffer = globals->secondOutputBuffers + 16 * (firstSecondOutput + k);
            // Modulation outputs have 4 values per chunk and 16 per buffer, a quarter of the audio
            // rate. First chunk 1 and count 2 fill the indices 4 to 11.
            for (int32_t i = 4 * *firstChunk; i < 4 * (*firstChunk + *chunkCount); ++i) buffer[i] = modValue;
        }
    }
    bool receiveEvent(OX_MidiEvent* event, int32_t time) override {
        // A module without the event flag turns the event down and records nothing, so an empty
        // list does not prove that no event was offered.
        if (!hasFlag(takesMidiEvents)) return false;
        received.push_back(*event);
        receivedTimes.push_back(time);
        // The event is recorded either way; the flag only decides whether the caller is told that
        // it was consumed.
        return consumeEvents;
    }
    void receiveEventFields(int32_t type, int32_t, int32_t, float, float) override { fieldTypes.push_back(type); }

    static int32_t& nextInitStamp() {
        static int32_t stamp = 0;
        return stamp;
    }

    Options options;
    std::vector<ParamInfo> infos;
    int32_t initCount = 0;
    int32_t initOrder = -1;
    // Keeps this pattern if initState found no static state, which sets that case apart from a
    // zeroed block.
    uint32_t firstStaticWord = 0xFFFFFFFFu;
    int32_t stateReadyCount = 0;
    int32_t processCount = 0;
    bool allowCopy = true;
    // Lies outside the described range of 0 to 10, so it shows that no parameter block has been
    // seen yet.
    float seenParameter = -1.0f;
    void* seenBlock = nullptr;
    float modValue = 0.0f;
    // NaN means that nothing is overwritten. This leaves every ordinary number, including 0,
    // usable as a value to write.
    float overwriteParameter = std::nanf("");
    bool consumeEvents = false;
    std::vector<OX_MidiEvent> received;
    std::vector<int32_t> receivedTimes;
    std::vector<int32_t> fieldTypes;
};

// The parameter core of the tests: one table over the whole tree, built as
// the real core builds its table, values written straight to live storage.
class TestParamCore : public OX_ParameterInterface {
public:
    explicit TestParamCore(OX_AudioMan* engine) : OX_ParameterInterface(engine, "PCore: Core") {
        setLayout(AudioMetaProcess, 0, 0, 0, 0);
    }

    int32_t getStaticStateSize() override { return 0; }
    int32_t getInstanceStateSize() override { return 0; }

    // After layoutObjectTree: the descriptions, pointers and values.
    void build() {
        // Everything is sized from the tree as it stands now, so build has to run again after
        // modules are added, and table pointers obtained earlier are then invalid.
        OX_AudioObject* root = getEngine()->getRootCircuit();
        const int32_t count = root->countParameters(true);
        table.assign(static_cast<size_t>(count), ParamInfo());
        pointers.assign(static_cast<size_t>(count), nullptr);
        values.assign(static_cast<size_t>(count), 0.0f);
        publicMap.resize(static_cast<size_t>(count));
        int32_t previousOwner = -1;
        for (int32_t i = 0; i < count; ++i) {
            root->copyParameterInfo(i, &table[static_cast<size_t>(i)]);
            // Public and internal numbering are the same in this core, which is why the map below
            // is the identity.
            table[static_cast<size_t>(i)].ParamID = i;
            pointers[static_cast<size_t>(i)] = root->findParameterPointer(i);
            publicMap[static_cast<size_t>(i)] = i;
            // A change of module marks the first parameter of the next one, and that index becomes
            // its offset. Module ids 7, 7, 9 give module 7 the offset 0 and module 9 the offset 2.
            // This relies on the tree listing each module's parameters together.
            if (table[static_cast<size_t>(i)].moduleId != previousOwner) {
                previousOwner = table[static_cast<size_t>(i)].moduleId;
                if (OX_AudioObject* owner = root->findObjectById(previousOwner)) owner->setParameterOffset(i);
            }
            // Must come after the table and pointer slots are filled, because readLive uses both
            // to find and interpret the storage.
            values[static_cast<size_t>(i)] = readLive(i);
        }
    }

    void setParameterValue(int32_t index, bool, float value, float time) override {
        // Counted and noted before the range check, so a test can also observe writes with an
        // invalid index.
        ++setCalls;
        lastIndex = index;
        lastValue = value;
        if (index < 0 || index >= static_cast<int32_t>(table.size())) return;
        const ParamInfo& info = table[static_cast<size_t>(index)];
        // The cache keeps the value as given, while integer storage receives the rounded one:
        // after setting 2.6 getParameterValue returns 2.6 and the module sees 3.
        values[static_cast<size_t>(index)] = value;
        if (void* live = pointers[static_cast<size_t>(index)]) {
            if (info.baseKind() == ParamInfo::kInteger)
                *static_cast<int32_t*>(live) = static_cast<int32_t>(std::floor(value + 0.5f));
            else
                *static_cast<float*>(live) = value;
        }
        // A parameter without storage has no other way to learn of its new value, so its owner is
        // told even when the flag is absent.
        if (info.hasFlag(ParamInfo::kFlagReportsChange) || !pointers[static_cast<size_t>(index)]) {
            OX_AudioObject* owner = getEngine()->getRootCircuit()->findObjectById(info.moduleId);
            int32_t local = info.localIndex;
            // The owner gets addresses of local copies and its own local index, so nothing it
            // writes there reaches the table.
            if (owner) owner->parameterChanged(&local, &value, &time);
        }
    }
    void setParameterValueComplex(int32_t, const void*, int32_t) override {}
    float getParameterValue(int32_t index, bool) override {
        // Answers from the cache, so a value that a module has changed in its own storage does not
        // appear here; readLive reads that.
        return index >= 0 && index < static_cast<int32_t>(values.size()) ? values[static_cast<size_t>(index)] : 0.0f;
    }
    float* getParameterValuePointer(int32_t index) override {
        // The storage is returned as it is. For an integer parameter the bytes behind the pointer
        // are an int32_t, whatever the pointer type says.
        return index >= 0 && index < static_cast<int32_t>(pointers.size())
                   ? static_cast<float*>(pointers[static_cast<size_t>(index)])
                   : nullptr;
    }
    int32_t* getPublicIdMap() override { return publicMap.data(); }
    int32_t getParameterCount(bool) override { return static_cast<int32_t>(table.size()); }
    ParamInfo* getParamInfoTable() override { return table.empty() ? nullptr : table.data(); }
    const char* getStateInfo(int32_t* size, bool, const char*) override {
        if (size) *size = 0;
        return "";
    }
    void setStateInfo(const char*, int32_t, OX_StateLoadMode) override {}
    // The rest of the contract: this core keeps no table block, sources,
    // meters or packets, so the engine's calls change nothing.
    void setPatchEnvironment(OX_PatchEnvironment*) override {}
    int32_t buildParameterTable(OX_Globals*) override { return 0; }
    void setInitPatch() override {}
    void applyCustomParamTable(OX_PublishedParamSource*) override {}
    void updateModSourceUsage(bool) override {}
    bool getModSourceList(const OX_ModSourceName**, int32_t*) const override { return false; }
    void pollMeters(int32_t) override {}
    void setMeterListener(OX_ParameterChangeListener*) override {}
    void setCpuLoad(float) override {}
    void setPresetLoadFlag(bool) override {}
    const uint8_t* writeParameterPacket(int32_t* size) override {
        *size = 0;
        return nullptr;
    }
    void readParameterPacket(const void*, int32_t) override {}

    float readLive(int32_t i) const {
        void* live = pointers[static_cast<size_t>(i)];
        // Parameters without storage count as 0, which is also their cached value after build.
        if (!live) return 0.0f;
        if (table[static_cast<size_t>(i)].baseKind() == ParamInfo::kInteger)
            return static_cast<float>(*static_cast<int32_t*>(live));
        return *static_cast<float*>(live);
    }

    std::vector<ParamInfo> table;
    std::vector<void*> pointers;
    std::vector<float> values;
    std::vector<int32_t> publicMap;
    int32_t setCalls = 0;
    int32_t lastIndex = -1;
    float lastValue = 0.0f;
};

// The entry through which the render runs the main circuit.
inline OX_ModuleEntry mainEntry(OX_MainLoopCircuit* root, OX_Globals* globals) {
    return makeRootEntry(root, globals);
}

inline void setSampleRate(OX_Globals* globals, float rate) {
    globals->setSampleRate(rate);
}

// A modulation processor that adds `amount` to the first parameter of the
// module it targets (in the block it is given) and puts it back on restore.
class AddingProcessor : public TestModule, public OX_ModulationProcessor {
public:
    // The target is only referenced, so it must outlive the processor. Nothing is registered with
    // it until connectTargets runs.
    AddingProcessor(OX_AudioMan* engine, OX_AudioObject* target, float amount, const Options& options = {})
        : TestModule(engine, "Proc: Processor", options), target(target), amount(amount) {
        link.owner = this;
    }
    OX_ModulationProcessor* getModulationProcessor() override { return this; }
    void connectTargets(uintptr_t generation) override {
        // Registering gives back the link that came before, and the new link is joined on as the
        // last one. If A and then B target the same module, B's previousLink is A's link and A's
        // nextLink is B's; the first link has no predecessor to update.
        OX_ModulationLink* previous = target->registerModulation(&link, generation);
        link.previousLink = previous;
        link.nextLink = nullptr;
        if (previous) previous->nextLink = &link;
    }
    bool applyModulation(OX_ModulationLink*, int32_t, int32_t, OX_Globals*, void* block) override {
        ++applied;
        float* value = static_cast<float*>(block);
        // Remembers the address as well as the value, because the block passed in may differ from
        // the module's own storage. With amount 0.5 a value of 1.0 becomes 1.5 until restoreValues
        // brings back 1.0. There is room for one saved value, so each application has to be
        // restored before the next.
        saved = value;
        savedValue = *value;
        *value += amount;
        return true;
    }
    void restoreValues(OX_AudioObject*) override {
        ++restored;
        if (saved) *saved = savedValue;
        // Clearing the address makes a repeated restore harmless to the parameter: it only raises
        // the counter and cannot write an old value again.
        saved = nullptr;
    }
    OX_ModulationProcessor* getPreviousProcessor() override { return nullptr; }

    OX_AudioObject* target;
    float amount;
    OX_ModulationLink link;
    float* saved = nullptr;
    float savedValue = 0.0f;
    int applied = 0;
    int restored = 0;
};

}  // namespace enginetest
