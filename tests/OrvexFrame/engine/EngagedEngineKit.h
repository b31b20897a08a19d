/*
 * Runs real engagements over modules supplied by a test and keeps a record of the traffic.
 * EngagedEngine receives two functions in its constructor: one adds modules when createModules is
 * called, the other runs at connectModules, so both must be in place before engagement starts.
 * RecordingModule offers parameters backed by its instance state and logs the messages it gets,
 * while ForwardingInterface can stand in front of a parameter core to count writes or to take over
 * state requests. Tests fill the lookup tables before the step that reads them and inspect the
 * recording vectors afterwards.
 */
#pragma once
// Engines that go through the real engagement (parameter core "PCore",
// "iCom", the state block, the idle timer) with modules a test chooses, host
// callbacks recorded and the shared-preference hooks answered from tables.
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "EngineTestKit.h"
#include "OrvexFrame/engine/OX_InterComObject.h"
#include "OrvexFrame/engine/OX_MainLoopCircuit.h"
#include "OrvexFrame/params/OX_ParaMan.h"

namespace enginetest {

// A module whose parameters live in its instance state (4 bytes each, a
// complex parameter its byte size rounded up to 4), recording what reaches it.
class RecordingModule : public OX_AudioObject {
public:
    // Lays the parameters out one after another in list order. The offsets are fixed here, so
    // infos must not be resized or reordered later: getParameterPointer pairs the two vectors by
    // index.
    RecordingModule(OX_AudioMan* engine, const char* name, std::vector<ParamInfo> params, int32_t modOutputs = 0,
                    std::vector<std::string> sourceNames = {})
        : OX_AudioObject(engine, name), infos(std::move(params)), sources(std::move(sourceNames)) {
        int32_t offset = 0;
        for (const ParamInfo& info : infos) {
            offsets.push_back(offset);
            // A complex parameter carries its byte size in maxValue. The rounding keeps the next
            // parameter on a 4-byte boundary: 10 bytes become (10 + 3) & ~3 = 12, while 32 stays
            // 32.
            offset += info.baseKind() == ParamInfo::kComplex ? (static_cast<int32_t>(info.maxValue) + 3) & ~3 : 4;
        }
        // A module without parameters still asks for 4 bytes, so its instance state is never of
        // size zero.
        instanceBytes = offset > 0 ? offset : 4;
        setLayout(0, static_cast<int32_t>(infos.size()), 1, modOutputs, modOutputs);
    }

    int32_t getStaticStateSize() override { return 16; }
    int32_t getInstanceStateSize() override { return instanceBytes; }
    const ParamInfo* getParameterInfo(int32_t i) override {
        return i >= 0 && i < static_cast<int32_t>(infos.size()) ? &infos[static_cast<size_t>(i)] : nullptr;
    }
    void* getParameterPointer(int32_t i) override {
        // There is no storage to point at until the instance state has been assigned, so even a
        // valid index gives null before that.
        if (i < 0 || i >= static_cast<int32_t>(infos.size()) || !instanceState) return nullptr;
        return static_cast<uint8_t*>(instanceState) + offsets[static_cast<size_t>(i)];
    }
    int32_t getValueNames(int32_t i, const OX_String32** names) override {
        // Only the parameter last given to setValueNames has names; for any other the result is 0
        // and *names is left untouched.
        if (i != namedParameter || valueNames.empty()) return 0;
        *names = reinterpret_cast<const OX_String32*>(valueNames.data());
        // The entries are contiguous 32-character arrays, which is why the vector's data can be
        // handed out as an array of OX_String32. The pointer stays good until setValueNames is
        // called again.
        return static_cast<int32_t>(valueNames.size());
    }
    OX_ValueString getValueText(int32_t i, OX_ParamValue value, int32_t style) override {
        OX_ValueString text;
        // The text spells out the arguments, so a test can tell that this module was asked and
        // with what: parameter 2, value 5 and style 1 give "m2=5/1".
        std::snprintf(text.value, sizeof text.value, "m%d=%d/%d", static_cast<int>(i), static_cast<int>(value.asInt()),
                      static_cast<int>(style));
        return text;
    }
    OX_ValueString getValueTextInUnit(int32_t i, OX_ParamValue value, int32_t unit, int32_t) override {
        OX_ValueString text;
        // The different pattern separates this route from getValueText: parameter 2, value 5 and
        // unit 3 give "m2=5 in 3". The last argument is ignored.
        std::snprintf(text.value, sizeof text.value, "m%d=%d in %d", static_cast<int>(i),
                      static_cast<int>(value.asInt()), static_cast<int>(unit));
        return text;
    }
    void getModSourceName(int32_t output, OX_ModSourceName* record) override {
        // Outputs beyond the supplied names fall back to the base class naming, so a test may name
        // only the first few.
        if (output >= static_cast<int32_t>(sources.size())) return OX_AudioObject::getModSourceName(output, record);
        OX_STD::Strcpy32(record->name, sources[static_cast<size_t>(output)].c_str());
        record->flags = 0x000A0000;
        record->outputCount = 1;
    }
    void receiveInterComMessage(const char* subject, const char* payload) override {
        // A std::string must not be built from a null pointer, so null is recorded as visible text
        // and stays distinct from an empty string.
        intercom.emplace_back(subject ? subject : "(null)", payload ? payload : "(null)");
    }
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override {
        // Logged before the base class handles it, so messages that arrive while the base is still
        // working appear after this one.
        messages.push_back({message, argument});
        // For this message the data is read as a null-terminated string, so a sender has to pass
        // text or null; other messages leave data unread here.
        if (message == 198) initStates.push_back(data ? static_cast<const char*>(data) : "(null)");
        return OX_AudioObject::receive(sender, message, argument, data);
    }
    std::vector<std::string> getParameterNameList() override { return nameList; }
    std::map<std::string, std::string> getParameterNameMap() override { return nameMap; }

    // Replaces the earlier names and moves them to the given parameter, because the module keeps a
    // single list.
    void setValueNames(int32_t parameter, std::initializer_list<const char*> names) {
        namedParameter = parameter;
        valueNames.clear();
        for (const char* n : names) {
            std::array<char, 32> entry{};
            // At most 31 characters are copied into a zeroed entry, so the last byte remains the
            // terminator even when a longer name is cut.
            std::strncpy(entry.data(), n, 31);
            valueNames.push_back(entry);
        }
    }
    void setLatency(int32_t samples) { latency = samples; }
    void setVoices(int32_t voices) { voiceCount = voices; }
    bool received(int32_t message) const {
        for (const auto& m : messages)
            if (m.first == message) return true;
        return false;
    }
    int32_t receivedCount(int32_t message) const {
        int32_t n = 0;
        for (const auto& m : messages) n += m.first == message ? 1 : 0;
        return n;
    }

    std::vector<ParamInfo> infos;
    std::vector<std::string> sources;
    // Byte offset of each parameter in the instance state, parallel to infos.
    std::vector<int32_t> offsets;
    int32_t instanceBytes = 4;
    // Stays -1 until setValueNames is called, which matches no valid index.
    int32_t namedParameter = -1;
    std::vector<std::array<char, 32>> valueNames;
    std::vector<std::pair<std::string, std::string>> intercom;
    std::vector<std::pair<int32_t, int32_t>> messages;
    std::vector<std::string> initStates;
    std::vector<std::string> nameList;
    std::map<std::string, std::string> nameMap;
};

inline ParamInfo floatParam(const char* s, const char* l, float lo, float hi, float def, uint32_t flags = 0x4,
                            int32_t unitKind = kConvGeneric) {
    return ParamInfo(s, l, ParamInfo::kContinuous, unitKind, lo, hi, def).withFlags(flags);
}
inline ParamInfo intParam(const char* s, const char* l, float lo, float hi, float def, uint32_t flags = 0x4) {
    return ParamInfo(s, l, ParamInfo::kInteger, kConvGeneric, lo, hi, def).withFlags(flags);
}
// The byte size travels as the maximum, which is where RecordingModule looks for the size of a
// complex parameter.
inline ParamInfo textParam(const char* s, const char* l, int32_t bytes) {
    return ParamInfo(s, l, 0x604, kConvGeneric, 0, static_cast<float>(bytes), 0);
}

// A parameter interface in front of another: values and reads go through to
// it and are counted; state requests go to the test's functions when set.
class ForwardingInterface : public OX_ParameterInterface {
public:
    // The target is borrowed and not deleted here, so it must outlive its use. It may be null:
    // reads then return zero, null or false and writes stop after being counted.
    ForwardingInterface(OX_AudioMan* engine, OX_ParameterInterface* target)
        : OX_ParameterInterface(engine, "Fwd: Forward"), target(target) {}

    int32_t getStaticStateSize() override { return 0; }
    int32_t getInstanceStateSize() override { return 0; }
    void setParameterValue(int32_t index, bool immediate, float value, float time) override {
        // Counting comes before the target check, so a write is recorded even when nothing stands
        // behind this interface.
        ++setCalls;
        lastSet = {index, value};
        if (target) target->setParameterValue(index, immediate, value, time);
    }
    void setParameterValueComplex(int32_t index, const void* data, int32_t length) override {
        // Complex writes have a counter of their own and leave lastSet as it was.
        ++complexCalls;
        if (target) target->setParameterValueComplex(index, data, length);
    }
    float getParameterValue(int32_t index, bool published) override {
        return target ? target->getParameterValue(index, published) : 0.0f;
    }
    float* getParameterValuePointer(int32_t index) override {
        return target ? target->getParameterValuePointer(index) : nullptr;
    }
    int32_t* getPublicIdMap() override { return target ? target->getPublicIdMap() : nullptr; }
    int32_t getParameterCount(bool published) override { return target ? target->getParameterCount(published) : 0; }
    ParamInfo* getParamInfoTable() override { return target ? target->getParamInfoTable() : nullptr; }
    const char* getStateInfo(int32_t* size, bool forProject, const char* leadLine) override {
        // A function set by the test replaces the target completely; the target's state is not
        // consulted as well.
        if (getState) return getState(size, forProject, leadLine);
        return target ? target->getStateInfo(size, forProject, leadLine) : nullptr;
    }
    void setStateInfo(const char* text, int32_t length, OX_StateLoadMode mode) override {
        // The load mode reaches the test's function as a plain integer, while the target gets the
        // enum itself.
        if (setState) return setState(text, length, static_cast<int32_t>(mode));
        if (target) target->setStateInfo(text, length, mode);
    }
    // The rest of the contract goes through to the target.
    void setPatchEnvironment(OX_PatchEnvironment* environment) override {
        if (target) target->setPatchEnvironment(environment);
    }
    int32_t buildParameterTable(OX_Globals* globals) override {
        return target ? target->buildParameterTable(globals) : 0;
    }
    void setInitPatch() override {
        if (target) target->setInitPatch();
    }
    void applyCustomParamTable(OX_PublishedParamSource* published) override {
        if (target) target->applyCustomParamTable(published);
    }
    void updateModSourceUsage(bool resetInactive) override {
        if (target) target->updateModSourceUsage(resetInactive);
    }
    bool getModSourceList(const OX_ModSourceName** names, int32_t* count) const override {
        // Without a target the result is false and both output arguments keep their old contents.
        return target && target->getModSourceList(names, count);
    }
    void setMeterListener(OX_ParameterChangeListener* listener) override {
        if (target) target->setMeterListener(listener);
    }
    void pollMeters(int32_t samples) override {
        if (target) target->pollMeters(samples);
    }
    void setCpuLoad(float load) override {
        if (target) target->setCpuLoad(load);
    }
    void setPresetLoadFlag(bool on) override {
        if (target) target->setPresetLoadFlag(on);
    }
    const uint8_t* writeParameterPacket(int32_t* size) override {
        // Unlike getModSourceList, the fallback writes its output, so size must point to an
        // integer even when there is no target.
        if (target) return target->writeParameterPacket(size);
        *size = 0;
        return nullptr;
    }
    void readParameterPacket(const void* packet, int32_t size) override {
        if (target) target->readParameterPacket(packet, size);
    }

    OX_ParameterInterface* target;
    int32_t setCalls = 0;
    int32_t complexCalls = 0;
    // The index -1 means that no plain value has been set yet.
    std::pair<int32_t, float> lastSet{-1, 0.0f};
    std::function<const char*(int32_t*, bool, const char*)> getState;
    std::function<void(const char*, int32_t, int32_t)> setState;
};

// An engine engaged for real; createModules and connectModules run the
// test's functions.
class EngagedEngine : public TestEngine {
public:
    using Build = std::function<void(EngagedEngine&)>;

    explicit EngagedEngine(Build modules = nullptr, Build declarations = nullptr)
        : buildModules(std::move(modules)), declare(std::move(declarations)) {
        // The engine passes itself as the context, and onHost casts it back to the same type. The
        // recording members are already constructed when the constructor body runs, so a callback
        // can be recorded from here on.
        setHostCallback(&EngagedEngine::onHost, this);
    }
    // The host is dropped in the destructor body, while hostCalls and the other recording members
    // still exist; they are destroyed only after the body ends.
    ~EngagedEngine() override { setHost(nullptr); }

    // Adds a module to the main circuit (inside createModules).
    template <typename T>
    T* add(T* module) {
        // Returns the pointer with its own type after handing it to the main circuit, so a builder
        // can keep it for later checks.
        buildMainCircuit(module);
        return module;
    }

    void createModules() override {
        // An empty std::function throws when called, so an engine built without a module function
        // has to skip the call.
        if (buildModules) buildModules(*this);
    }
    void connectModules() override {
        if (declare) declare(*this);
    }

    // Host callback codes and values, in order.
    std::vector<std::pair<int32_t, int32_t>> hostCalls;
    int32_t countHost(int32_t code) const {
        int32_t n = 0;
        for (const auto& c : hostCalls) n += c.first == code ? 1 : 0;
        return n;
    }
    // Keeps the order of arrival: calls {1,5}, {2,7}, {1,6} give 5 and 6 for code 1.
    std::vector<int32_t> hostValues(int32_t code) const {
        std::vector<int32_t> values;
        for (const auto& c : hostCalls)
            if (c.first == code) values.push_back(c.second);
        return values;
    }

    // --- the shared preferences, from tables -------------------------------
    bool getPreferenceStateReport(const char* name, std::string* report) override {
        // A null name is looked up as the empty string. When there is no entry the result is false
        // and *report is not written, so the caller's own default survives.
        const auto it = reports.find(name ? name : "");
        if (it == reports.end()) return false;
        *report = it->second;
        return true;
    }
    bool getPreferenceChoiceValue(const char* name, int32_t* value) override {
        // Follows the same rule as the report lookup: *value changes only when the name is in the
        // table.
        const auto it = choices.find(name ? name : "");
        if (it == choices.end()) return false;
        *value = it->second;
        return true;
    }
    void setPreference(const char* name, const char* valueName) override {
        preferencesSet.emplace_back(name ? name : "", valueName ? valueName : "");
    }
    bool deliverToPreferences(const char* subject, const char* payload, OX_InterComObject* intercom) override {
        // Off by default, which makes the engine behave as if no preferences were there to take
        // the message; nothing is recorded in that case.
        if (!hasPreferences) return false;
        preferenceMessages.emplace_back(subject, payload);
        preferenceIntercom = intercom;
        return true;
    }
    void receiveObjectData(void* data) override { objectData.push_back(data); }
    void receivePluginInitState(void* data) override {
        initStates.push_back(data ? static_cast<const char*>(data) : "(null)");
    }
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override {
        if (message == OX_AudioObject::kMsgInterCom) {
            // The subject is available only if the sender really is a message source, so the cast
            // is checked. A different sender and a source with a null subject both show up as
            // "(none)". The message still goes on to the engine's own handling.
            auto* source = dynamic_cast<OX_InterComMessageSource*>(sender);
            intercomSubjects.push_back(source && source->getSubject() ? source->getSubject() : "(none)");
        }
        return OX_AudioMan::receive(sender, message, argument, data);
    }

    std::map<std::string, std::string> reports;
    std::map<std::string, int32_t> choices;
    std::vector<std::pair<std::string, std::string>> preferencesSet;
    bool hasPreferences = false;
    std::vector<std::pair<std::string, std::string>> preferenceMessages;
    OX_InterComObject* preferenceIntercom = nullptr;
    std::vector<void*> objectData;
    std::vector<std::string> initStates;
    std::vector<std::string> intercomSubjects;

    // --- protected fields the tests set -------------------------------------
    void setReportMask(int32_t mask) { latencyReportMask = mask; }
    int32_t reportedLatency() const { return processDescription.latency; }
    int32_t cachePhase() const { return stateCachePhase; }
    // Null when the parameter core is of another type, for example a ForwardingInterface placed in
    // front of the real one.
    OX_ParaMan* core() const { return dynamic_cast<OX_ParaMan*>(parameterCore); }
    void setProductName(const char* name) { OX_STD::Strcpy32(processDescription.productName, name); }

    // The internal index of module:parameter (-1 when absent).
    int32_t index(const char* module, const char* parameter) { return findParameterIndex(module, parameter); }

    // Sets a message on "iCom:iMSG", as the editor does.
    void sendToEngine(const char* text) {
        const int32_t i = index("iCom", "iMSG");
        // The length includes the terminator, so "abc" is sent as 4 bytes and can be read back as
        // a C string.
        setParameterValueComplex(i, text, static_cast<int32_t>(std::strlen(text)) + 1);
    }
    // Collects the waiting messages for the editor, as the editor's timer does.
    std::vector<std::string> collect() {
        std::vector<std::string> texts;
        // Held over the count and all the reads, so that the number of waiting messages cannot
        // change between them for others using this mutex. It is not recursive: the caller must
        // not hold it already.
        std::lock_guard<std::mutex> lock(OX_InterComObject::processMutex());
        // The count arrives as a float; adding 0.5 before the truncation rounds it, so 2.9999
        // becomes 3 instead of 2.
        const int32_t waiting = static_cast<int32_t>(getParameterValue(index("iCom", "MSGqd"), false) + 0.5f);
        for (int32_t n = 0; n < waiting; ++n) {
            // The same parameter is read once per waiting message. Each text is copied into a
            // string before the next read, because the pointer belongs to the engine.
            const auto* text = static_cast<const char*>(getParameterValueComplex(index("iCom", "iMSGt")));
            texts.push_back(text ? text : "(null)");
        }
        return texts;
    }

private:
    static void onHost(int32_t code, int32_t value, void* context) {
        static_cast<EngagedEngine*>(context)->hostCalls.push_back({code, value});
    }

    Build buildModules;
    Build declare;
};

}  // namespace enginetest
