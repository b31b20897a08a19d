// Placeholder bodies of the engagement, messaging, parameter and state
// operations while their implementations are written.
#include <stdexcept>

#include "OrvexFrame/engine/OX_AudioManager.h"
#include "OrvexFrame/engine/OX_InterComObject.h"
#include "OrvexFrame/engine/OX_PresetAdapter.h"
#include "platform/corefoundation/RunLoopTimer.h"

// engageState is not touched by engaging or disengaging, so getEngageState answers the same before
// and after either call.
void OX_AudioMan::engage() {}
void OX_AudioMan::disengage() {}
void OX_AudioMan::loadDefaultPatch() {}
void OX_AudioMan::createModules() { OX_STD::print("void OX_AudioMan::createModules()"); }
// Both values are stored as given, without a range check, and nothing is rebuilt from them here.
void OX_AudioMan::setCoreLayout(int32_t a, int32_t b) {
    coreLayoutA = a;
    coreLayoutB = b;
}
// Keeps the pointer and makes no copy of what it points to, so the data must outlive its use
// through this member.
void OX_AudioMan::setStandAloneData(void* data) { standAloneData = data; }
// Answers null for every argument, so the result has to be tested before use.
OX_AudioObject* OX_AudioMan::createStandAloneModule(void*) { return nullptr; }
void OX_AudioMan::processIdleTick() {}
void OX_AudioMan::idleTick(float) {}
// Only records the number; getLatency does not read it, so setLatency(64) followed by getLatency
// gives 0.
void OX_AudioMan::setLatency(int32_t samples) { lastLatency = samples; }
int32_t OX_AudioMan::getLatency() { return 0; }
void OX_AudioMan::reportLatencyChange() {}
void OX_AudioMan::setRenderMode(int32_t mode) { renderMode = mode; }
void OX_AudioMan::messageToInterCom(const char*, const char*, const char*) {}
// The empty containers come back by value, so callers can iterate over them without a null test.
std::map<std::string, std::string> OX_AudioMan::getParameterGroups() { return {}; }
std::vector<std::string> OX_AudioMan::getParameterList() { return {}; }
std::map<std::string, std::vector<std::string>> OX_AudioMan::buildModuleNameMap() { return {}; }
// Ignores the first argument and answers a copy of the second: ("a", "b") gives "b".
std::string OX_AudioMan::getParamStr8(const std::string&, const std::string& p) { return p; }
std::map<std::pair<std::string, std::string>, std::string> OX_AudioMan::buildParameterNameMap() { return {}; }
// The by-value parameter is moved into the result, so a caller that passes a temporary or a moved
// map pays for no copy of the entries.
std::map<std::pair<std::string, std::string>, std::string> OX_AudioMan::takeParameterNameMap(
    std::map<std::pair<std::string, std::string>, std::string> map) {
    return map;
}
void OX_AudioMan::receiveObjectData(void*) {}
void OX_AudioMan::receivePluginInitState(void*) {}
void OX_AudioMan::setParameterNormalized(int32_t, bool, float) {}
// The text is a string literal: it lives for the whole program and must not be freed or written
// to.
const char* OX_AudioMan::getValueName(int32_t, bool) { return "n/a"; }
void OX_AudioMan::setParameterValueComplex(int32_t, const void*, int32_t) {}
OX_ValueString OX_AudioMan::getValueText(int32_t, int32_t) { return {}; }
OX_ValueString OX_AudioMan::getValueTextFor(int32_t, OX_ParamValue, int32_t) { return {}; }
OX_ValueString OX_AudioMan::getValueTextInUnit(int32_t, int32_t, int32_t) { return {}; }
OX_ValueString OX_AudioMan::getValueTextForInUnit(int32_t, OX_ParamValue, int32_t, int32_t) { return {}; }
// A result of 0 cannot be told from a real value of 0, whereas parseValueText shows through its
// empty optional that there is no value.
int32_t OX_AudioMan::getValueForValueString(int32_t, const char*, bool) { return 0; }
std::optional<float> OX_AudioMan::parseValueText(int32_t, const char*, bool, bool) { return std::nullopt; }
// Index lookups answer -1 because 0 is a usable index; test for it before indexing a table.
int32_t OX_AudioMan::getGlobalParameterIndex(int32_t) { return -1; }
int32_t OX_AudioMan::getInternalParameterIndex(int32_t) { return -1; }
ParamInfo* OX_AudioMan::findParameterByShortName(const char*) { return nullptr; }
int32_t OX_AudioMan::findParameterIndex(const char*, const char*) { return -1; }
const char* OX_AudioMan::getModuleName(int32_t) { return nullptr; }
OX_AudioObject* OX_AudioMan::findObjectByName(const char*) { return nullptr; }
const OX_ModuleTableEntry* OX_AudioMan::findModuleByShortName(const char*) { return nullptr; }
const OX_ModuleTableEntry* OX_AudioMan::findModuleByDisplayName(const char*) { return nullptr; }
// From here to setParameterMaximum the arguments are not read, so any text, null included, is
// accepted and no parameter changes.
void OX_AudioMan::makeParameterPresetOnly(const char*, const char*) {}
void OX_AudioMan::hideParameter(const char*, const char*) {}
void OX_AudioMan::hideParameterFromHostModulation(const char*, const char*) {}
void OX_AudioMan::hideParameterFromMIDILearn(const char*, const char*) {}
void OX_AudioMan::makeParameterInternal(const char*, const char*, bool) {}
void OX_AudioMan::makeParameterInternal(const char*, const char*) {}
void OX_AudioMan::hideModuleParameters(const char*) {}
void OX_AudioMan::setParameterSlot(const char*, const char*, int32_t) {}
void OX_AudioMan::setParameterRange(const char*, const char*, float, float, float) {}
void OX_AudioMan::setParameterRange(const char*, const char*, float, float) {}
void OX_AudioMan::makeAutomatable(const char*, const char*, int32_t) {}
void OX_AudioMan::makeNotAutomatable(const char*, const char*) {}
void OX_AudioMan::setDefaultModulation(const char*, const char*, const char*) {}
void OX_AudioMan::increaseMaxValue(const char*, const char*, int32_t) {}
void OX_AudioMan::setParameterDefault(OX_AudioObject*, const char*, float) {}
void OX_AudioMan::setParameterDefault(const char*, const char*, float) {}
void OX_AudioMan::setParameterMaximum(const char*, const char*, float) {}
void OX_AudioMan::markHostModulatable(bool) {}
// Answers 0 for every name, unlike the parameter lookups with their -1, so a test for a negative
// result does not detect an absent source.
int32_t OX_AudioMan::findModSource(const char*) { return 0; }
void OX_AudioMan::reset() {}
void OX_AudioMan::setCurrentPage(int32_t page) { currentPage = page; }
void OX_AudioMan::setBypass(bool) {}
// Answers true and takes no lock, so endRenderBlock has nothing to release.
bool OX_AudioMan::beginRenderBlock() { return true; }
void OX_AudioMan::endRenderBlock() {}
void OX_AudioMan::setPresetFade(float, int32_t) {}
// A gain of 1 leaves samples multiplied by it unchanged, which agrees with setPresetFade starting
// no fade.
float OX_AudioMan::getPresetFadeGain() const { return 1.0f; }
int32_t OX_AudioMan::getPresetFadeStage() const { return 0; }
// The length is set to 0 along with the null result, so a caller that looks only at the length
// sees an empty state. outLength itself may be null.
const char* OX_AudioMan::getStateInfo(int32_t* outLength, int32_t, const char*) {
    if (outLength) *outLength = 0;
    return nullptr;
}
int32_t OX_AudioMan::prepareStateInfo(const char*) { return 0; }
// Agrees with prepareStateInfo, whose 0 announces the same empty state.
const char* OX_AudioMan::fetchStateInfo(int32_t* outLength) {
    if (outLength) *outLength = 0;
    return nullptr;
}
void OX_AudioMan::setStateInfo(const char*, int32_t, int32_t) {}
// The buffer is not written, not even with a terminating zero, so the caller must initialise it
// before reading it.
void OX_AudioMan::getPresetFileName(char*, int32_t) {}
void OX_AudioMan::setPresetFileName(const char*) {}
// Leaves the buffer alone as well; the null result is what tells the caller there is no folder.
const char* OX_AudioMan::getPresetFolder(char*, int32_t) { return nullptr; }
std::string OX_AudioMan::getPresetName() { return {}; }
void OX_AudioMan::setPresetNameText(const std::string&) {}
void OX_AudioMan::addPresetAdapter(OX_PresetAdapter*) {}
OX_PresetAdapter* OX_AudioMan::findPresetAdapter(const char*) { return nullptr; }
void OX_AudioMan::importStateInfo(const char*, int32_t) {}

// The position is the index, for example 0 for "AudioMan" and 8 for "ViewMan", so inserting a name
// shifts those after it. More names than kNumObjectKindNames would not compile, and fewer would
// leave null pointers at the end.
const char* const OX_ObjectKindNames[kNumObjectKindNames] = {
    "AudioMan", "AudioObject", "AudioCircuit", "AudioMetaProcess", "AudioModulator", "AudioMixer",
    "AudioEffect", "AudioProxy", "ViewMan", "ViewObject", "ViewControl", "ViewGraphic",
    "ViewColour", "ViewSurface", "ViewFilter", "ViewSceneObject"};

// The engine and name go to the base class; the slot count and size are stored unchecked, and the
// constructor body allocates no slots.
OX_InterComObject::OX_InterComObject(OX_AudioMan* e, const char* n, int32_t count, int32_t size)
    : OX_AudioObject(e, n), slotCount(count), slotSize(size) {}
OX_InterComObject::~OX_InterComObject() {}
ParamInfo* OX_InterComObject::getParameterInfo(int32_t) { return nullptr; }
void* OX_InterComObject::getParameterPointer(int32_t) { return nullptr; }
void* OX_InterComObject::getParameterData(int32_t) { return nullptr; }
void OX_InterComObject::setParameterComplex(int32_t*, const void*, int32_t) {}
void OX_InterComObject::queueMessage(const char*, const char*, const char*) {}
// The false tells the sender that nothing was posted; queueMessage has no result and gives no such
// sign.
bool OX_InterComObject::postMessage(const char*, const char*, const char*) { return false; }
// This count, the null of takeMessage and the 0 of getMessagesQueued all describe an empty queue,
// so a loop that runs until no message is left ends at once.
int32_t OX_InterComObject::sendPostedMessages() { return 0; }
const char* OX_InterComObject::takeMessage() { return nullptr; }
int32_t OX_InterComObject::getMessagesQueued() const { return 0; }
void OX_InterComObject::deliverMessage(const char*, int32_t) {}
// A length of 0 comes with an untouched buffer, so the text must not be read after this result.
int32_t OX_InterComObject::formatMessage(char*, int32_t, const char*, const char*, const char*) { return 0; }
int32_t OX_InterComObject::parseMessage(OX_String32*, OX_String32, char*, int32_t, const char*, int32_t) {
    return 0;
}
// One mutex serves every object in the process, so holding it in one engine blocks the others. It
// is created on the first call, which makes it usable during static initialisation. It is not
// recursive: a thread that holds it must not lock it again.
std::mutex& OX_InterComObject::processMutex() {
    static std::mutex m;
    return m;
}
// The value is dropped, so queued answers 0 whatever was set.
void OX_InterComObject::setQueued(float) {}
float OX_InterComObject::queued() const { return 0.0f; }
