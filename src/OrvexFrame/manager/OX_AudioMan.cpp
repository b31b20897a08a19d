/*
 * Sets up and tears down the engine manager and keeps its place in the table of instance records
 * that engines with the same plug-in ID share. The constructor fills in placeholder names and a
 * default bus layout; setPlugInID later replaces the bus counts and channel limits from the ID's
 * definition and counts the engine in that ID's record. The destructor gives this share back
 * through releaseInstanceShareLocked, which setPlugInID also uses when the ID changes. Access to
 * the records goes through the registry's table mutex. The remaining methods store host names and
 * callbacks and serve random numbers, meter values and preference values.
 */
#include <cstring>

#include "OrvexFrame/manager/OX_AudioMan.h"
#include "OrvexFrame/engine/OX_PatchEnvironment.h"
#include "OrvexFrame/engine/OX_EngineMemory.h"
#include "OrvexFrame/engine/OX_MainLoopCircuit.h"
#include "OrvexFrame/engine/OX_ObjectRegion.h"
#include "OrvexFrame/manager/OX_MidiLearnState.h"
#include "OrvexFrame/engine/OX_StopWatch.h"
#include "OrvexFrame/engine/OX_SystemInfo.h"
#include "OrvexFrame/std/OX_HotPath.h"
#include "platform/runloop/RunLoopTimer.h"

namespace {

// Cuts the text to fit: with capacity 4, "abcd" stops at n = 3 and is stored as "abc" plus the
// terminator. Capacity must be at least 1, since the terminator is written in every case. A null
// source gives an empty string.
void copyName(char* target, const char* source, size_t capacity) {
    size_t n = 0;
    if (source)
        while (n + 1 < capacity && source[n]) ++n;
    std::memcpy(target, source ? source : "", n);
    target[n] = 0;
}

// The hosts whose latency changes are reported in their safe form: a name of
// "Cubase" or "Nuendo", alone or followed by a blank and a version.
bool isSafeLatencyHost(const char* name) {
    for (const char* host : {"Cubase", "Nuendo"}) {
        const size_t n = std::strlen(host);
        // A match of n characters proves that name[n] can be read, at worst as the terminator.
        // "Cubase 12" passes on the blank, while "CubaseX" fails on the X.
        if (std::strncmp(name, host, n) == 0 && (name[n] == 0 || name[n] == ' ')) return true;
    }
    return false;
}

}  // namespace

OX_AudioMan::OX_AudioMan(OX_ObjectHost* host, int32_t channels, int32_t controlEntries)
    : midiLearn(std::make_unique<OX_MidiLearnState>()) {
    messageMask = OX_AudioObject::AudioMan;
    copyName(hostName, "unknown", sizeof hostName);
    copyName(pluginAPI, "unknown", sizeof pluginAPI);

    copyName(processDescription.productTitle, "OX_Plugin", sizeof processDescription.productTitle);
    copyName(processDescription.makerName, "z-ka", sizeof processDescription.makerName);
    copyName(processDescription.componentName, "OX_PluginComponent", sizeof processDescription.componentName);
    copyName(processDescription.productName, "OX_Plugin", sizeof processDescription.productName);
    processDescription.numInputBuses = 1;
    processDescription.numOutputBuses = 1;
    processDescription.maxChannelsPerBus = 2;
    processDescription.minChannelsPerBus = 2;
    processDescription.latency = 16;
    processDescription.controlFlag0 = 1;

    numChannels = channels;
    numControlEntries = controlEntries > 0 ? controlEntries : 0;
    lastTickTime = OX_StopWatch::now();

    float* work = nullptr;
    fft.getBuffers(&work, nullptr, nullptr);
    if (work) {
        // Leaves a unit impulse in the FFT's work buffer: 1 followed by zeros.
        std::memset(work, 0, OX_FFT::kWorkFloats * sizeof(float));
        work[0] = 1.0f;
    }

    if (!host) {
        OX_SystemInfo::logSystemInformation();
        // Only a host made here is kept in ownHost, so the destructor deletes that one and leaves
        // a caller's host alone.
        ownHost = new OX_ObjectHost(kOwnHostCapacity);
        ownHost->setName("AudioHost");
        host = ownHost;
    }
    setHost(host);
}

OX_AudioMan::~OX_AudioMan() {
    // The timer's callback names this engine: it must never fire again.
    stopIdleTimer();
    if (!shuttingDown) {
        shuttingDown = 1;
        setHostCallback(nullptr, nullptr);
    }
    if (stateCache) OX_ENGINE_FREE(stateCache);
    stateCache = nullptr;
    delete stopWatch;
    stopWatch = nullptr;
    // parameterCore is part of this tree, so further down it is only set to null; deleting it
    // there would free it twice.
    delete rootCircuit;  // the whole object tree, the parameter core with it
    rootCircuit = nullptr;
    delete patchEnvironment;
    patchEnvironment = nullptr;
    parameterCore = nullptr;
    activeParameterCore = nullptr;
    if (moduleTable) OX_ENGINE_FREE(moduleTable);
    if (objectTable) OX_ENGINE_FREE(objectTable);
    if (stateBlockRaw) OX_ENGINE_FREE(stateBlockRaw);
    moduleTable = nullptr;
    objectTable = nullptr;
    stateBlockRaw = nullptr;
    // Points into the state block just freed, so it is cleared and not freed itself.
    globals = nullptr;
    {
        std::lock_guard<std::mutex> guard(OX_PluginRegistry::tableMutex());
        releaseInstanceShareLocked();
    }
    for (OX_Object*& object : ownedAuxObjects) {
        delete object;
        object = nullptr;
    }
    // Detaches the engine before its own host is deleted, so that it keeps no pointer to a dead
    // host.
    setHost(nullptr);
    delete ownHost;
    ownHost = nullptr;
    OX_ObjectRegion::retire(objectRegion);
    objectRegion = nullptr;
}

// --- identity and the instance registry ----------------------------------------

OX_InstanceRecord* OX_AudioMan::getInstanceRecord() {
    std::lock_guard<std::mutex> guard(OX_PluginRegistry::tableMutex());
    return OX_PluginRegistry::findInstanceRecordLocked(plugInID);
}

// Looks the record up itself because getInstanceRecord takes the same mutex, which a thread must
// not lock twice.
int32_t OX_AudioMan::getNumInstances() {
    std::lock_guard<std::mutex> guard(OX_PluginRegistry::tableMutex());
    const OX_InstanceRecord* record = OX_PluginRegistry::findInstanceRecordLocked(plugInID);
    return record ? record->numInstances : 0;
}

// The caller holds the table mutex. Clearing registeredPlugInID makes a second call do nothing, so
// a share is returned once; the last engine to leave also releases what the record shares.
void OX_AudioMan::releaseInstanceShareLocked() {
    instanceRecordCache.store(nullptr, std::memory_order_release);
    if (registeredPlugInID == 0) return;
    OX_InstanceRecord* record = OX_PluginRegistry::findInstanceRecordLocked(registeredPlugInID);
    registeredPlugInID = 0;
    if (!record || record->numInstances <= 0) return;
    if (--record->numInstances == 0) {
        OX_STD::print("OX_InstanceRecs[ i ].preferences == NULL: %d", record->preferences == nullptr ? 1 : 0);
        record->releaseShared();
    }
}

void OX_AudioMan::setPlugInID(int32_t id) {
    plugInID = id;
    {
        // An engine counts once, in the record of its current ID: the same
        // ID again changes nothing, a new ID moves its share.
        std::lock_guard<std::mutex> guard(OX_PluginRegistry::tableMutex());
        if (registeredPlugInID != id || id == 0) {
            OX_InstanceRecord* record = OX_PluginRegistry::claimInstanceRecordLocked(id);
            if (record) ++record->numInstances;
            // Clears both the registered ID and the cached record, so the two stores of the new
            // values must come after it. Moving from ID 5 to ID 7 raises the count of 7, then
            // lowers that of 5.
            releaseInstanceShareLocked();
            registeredPlugInID = record ? id : 0;
            instanceRecordCache.store(record, std::memory_order_release);
        }
    }
    // The engine's own definition wins over the table, except for ID 0. If neither has the ID, the
    // earlier bus layout stays, though the engine is already counted.
    const OX_PluginDefinition* definition =
        customDefinition.plugInID == id && id != 0 ? &customDefinition : findPluginDefinitionById(id);
    if (!definition) {
        OX_STD::print("ALERT! No plug-in definition for Plug-In ID %X", id);
        return;
    }
    processDescription.numInputBuses = definition->numInputBuses;
    processDescription.numOutputBuses = definition->numOutputBuses;
    processDescription.maxChannelsPerBus = definition->maxChannelsPerBus;
    processDescription.minChannelsPerBus = definition->minChannelsPerBus;
}

void OX_AudioMan::setHostName(const char* name) {
    OX_STD::print("Hostname: '%s'", name ? name : "");
    copyName(hostName, name, sizeof hostName);
    // Tests the stored copy, which is a valid string even when the name passed in was null.
    if (isSafeLatencyHost(hostName)) {
        OX_STD::print("Cubase/Nuendo safe reporting activated");
        latencyReportMask = 24;
    }
    if (std::strcmp(hostName, "Bitwig Studio") == 0) moduleParameterGrouping = 0;
}

void OX_AudioMan::setPluginAPI(const char* name) {
    OX_STD::print("Plugin API: '%s'", name ? name : "");
    copyName(pluginAPI, name, sizeof pluginAPI);
}

void OX_AudioMan::setHostCallback(OX_HostCallback callback, void* context) {
    hostCallback = callback;
    hostCallbackContext = context;
}

void OX_AudioMan::setHostCallback2(OX_IdleCallback callback, void* context) {
    idleCallback = callback;
    idleCallbackContext = context;
}

void OX_AudioMan::callHost(int32_t code, int32_t value) {
    if (hostCallback && engageState == 2) hostCallback(code, value, hostCallbackContext);
}

float OX_AudioMan::randomInRange(float low, float high) {
    // Two multiply-with-carry generators in 32-bit arithmetic that wraps.
    const auto step = [](int32_t state, uint32_t factor) {
        // The low 16 bits are multiplied and the high 16 bits added as carry: state 65537 with
        // factor 18000 gives 18000 * 1 + 1 = 18001.
        const uint32_t low16 = static_cast<uint32_t>(state) & 65535u;
        const int32_t carry = state >> 16;  // arithmetic shift
        return static_cast<int32_t>(factor * low16 + static_cast<uint32_t>(carry));
    };
    randomZ = step(randomZ, 36969u);
    randomW = step(randomW, 18000u);
    const uint32_t bits = (static_cast<uint32_t>(randomZ) << 16) + static_cast<uint32_t>(randomW);
    // Puts 23 random bits under the exponent of 1.0, giving a float in [1, 2). Mantissa bits
    // 0x400000 make 1.5, so unit - 1 is 0.5 and the range 2 to 6 yields 4.
    const uint32_t pattern = 0x3F800000u | (bits & 0x007FFFFFu);
    float unit;
    std::memcpy(&unit, &pattern, sizeof unit);
    return low + (unit - 1.0f) * (high - low);
}

float OX_AudioMan::getInputMeterValue(int32_t i) {
    float input[kMeterChannels];
    // The index is tested first, so a bad one never reaches readMeters; when that answers false,
    // the unfilled array is not read.
    return i >= 0 && i < kMeterChannels && readMeters(input, nullptr) ? input[i] : 0.0f;
}

float OX_AudioMan::getOutputMeterValue(int32_t i) {
    float output[kMeterChannels];
    return i >= 0 && i < kMeterChannels && readMeters(nullptr, output) ? output[i] : 0.0f;
}

// --- hooks that later engine parts fill ---------------------------------------------

void OX_AudioMan::connectModules() {}

OX_RESTING_PATH int32_t OX_AudioMan::getPreferenceValue(int32_t code) const {
    // A result of 0 can mean a stored 0, a value never set or a code outside 0..63.
    return code >= 0 && code < kPreferenceValues ? preferenceValues[code] : 0;
}

