#pragma once
// OX_EngineServices: what modules, circuits, the voice circuit and the
// parameter core may ask of the engine that owns them. The engine manager
// (OX_AudioMan, in the manager area above this one) implements it; objects
// below the manager hold this interface, never the manager, so their
// headers and libraries do not depend on it.
//
// The render globals and the engine's description block are plain fields
// read on every block; everything else is a virtual call.
#include <atomic>
#include <cstdint>

#include "OrvexFrame/files/OX_ProductInfo.h"
#include "OrvexFrame/object/OX_Types.h"

class OX_AudioObject;
class OX_InterComObject;
class OX_MainLoopCircuit;
class OX_ParameterCoreHost;
class OX_ParameterInterface;
struct OX_Globals;
struct OX_ModuleTableEntry;
struct OX_NoteActivityTable;
struct ParamInfo;

// The engine's description block, handed out by pointer.
struct OX_ProcessDescription {
    char productTitle[32];
    char makerName[32];
    char componentName[32];
    char productName[32];  // written after "#OX=" in patches
    int32_t numInputBuses;
    int32_t numOutputBuses;
    int32_t maxChannelsPerBus;
    int32_t minChannelsPerBus;
    int32_t latency;
    uint8_t controlFlag0;
    uint8_t isInstrument;
    uint8_t hasModSources;
    uint8_t moduleQualifiedNames;
    int32_t versionNumber;  // major x 65536 + minor x 256 + patch
    // Raised by a plug-in adapter when the host restores a state within
    // 1.5 s of the instance's start-up (part of a project load).
    uint8_t restoredOnLoad;
    // The module whose parameter "Vers" selects the engine version; empty
    // when the engine has no version modes.
    char versionModuleName[32];
};

// The codes of the host callback and the value each carries. Adapters turn
// them into their format's notifications, so the numbers never change.
namespace OX_HostCode {
inline constexpr int32_t kPageChanged = 0;       // value: the new page
inline constexpr int32_t kParameterChanged = 1;  // value: the internal index; the host re-reads it
inline constexpr int32_t kProgramChanged = 2;    // value 0: a program or preset replaced the values
inline constexpr int32_t kLatencyChanged = 3;    // value: the latency in samples the host must compensate
inline constexpr int32_t kEngineMessage = 8;     // value 0: the engine asks the host to refresh its view
inline constexpr int32_t kNoteEnded = 9;         // value: channel x 65536 + key, the note's sound has ended
inline constexpr int32_t kVoiceSettings = 10;    // value: maxVoices x 65536 OR the active voice clusters
inline constexpr int32_t kIdleTick = 11;         // value 0: one idle tick has run
inline constexpr int32_t kParameterInfoChanged = 12;  // value 0: names or ranges changed; the host re-reads them
}  // namespace OX_HostCode

// The host's thread pool (the CLAP adapter offers it): the request asks the
// host to run `jobCount` jobs and answers true when it ran them all; the host
// runs each job through the engine's job function.
using OX_HostPoolRequest = bool (*)(void* context, int32_t jobCount);
using OX_HostPoolJob = void (*)(void* context, int32_t jobIndex);

class OX_EngineServices {
public:
    // [main thread]
    OX_EngineServices() = default;
    OX_EngineServices(const OX_EngineServices&) = delete;
    OX_EngineServices& operator=(const OX_EngineServices&) = delete;

    // --- the engine's blocks [any thread] -------------------------------------

    // The render globals; null before the state block is laid out.
    OX_Globals* getGlobals() const { return globals; }
    OX_ProcessDescription* getProcessDescription() { return &processDescription; }
    // The product's four names from the process description: title, maker,
    // component name (product) and product name (sub-product).
    OX_ProductInfo getProductInfo() const;
    // The root of the object tree, "main: Main Output"; null before it exists.
    virtual OX_MainLoopCircuit* getRootCircuit() const = 0;
    // The parameter core ("PCore"); null before engagement made it.
    virtual OX_ParameterInterface* getParameterCore() const = 0;
    // What the parameter core asks of its engine beyond these services.
    virtual OX_ParameterCoreHost* getParameterCoreHost() = 0;

    // --- events, threads and the host [any thread] ----------------

    // Queues an event record for the next block (or dispatches it at once on
    // the render thread with an adapter's queue installed); false when
    // refused.
    virtual bool queueEvent(int32_t type, int32_t id, int32_t time, float field1, float field2) = 0;
    // Whether the calling thread renders a block of this engine right now.
    virtual bool isRenderThread() const = 0;
    // Calls the host callback while the engine is engaged (OX_HostCode).
    virtual void callHost(int32_t code, int32_t value) = 0;
    // The per-channel note activity the block's dispatch counts (the voice
    // circuit installs its table). [engaging thread]
    virtual void setNoteActivityTable(OX_NoteActivityTable* table) = 0;
    virtual OX_NoteActivityTable* getNoteActivityTable() = 0;
    // Hands an intercom message addressed to "Preferences" to the shared
    // preferences; false when the engine has none. [main thread]
    virtual bool deliverToPreferences(const char* subject, const char* payload, OX_InterComObject* intercom) = 0;

    // --- the host's thread pool [any thread] ---------------------------------------

    virtual bool hasHostPool() const = 0;
    // Asks the host to run jobs 0 .. jobCount - 1; false without a pool or
    // when the host refused. [audio thread]
    virtual bool requestHostPoolJobs(int32_t jobCount) = 0;
    // The job function the pool runs (null: none). [main thread]
    virtual void setHostPoolJob(OX_HostPoolJob job, void* context) = 0;

    // A pseudo-random float in [low, high); the same sequence for every new
    // engine. [any thread; the one setting parameters or rendering]
    virtual float randomInRange(float low, float high) = 0;

    // --- modules and parameters (internal indexes unless `published`)
    // [any thread]

    virtual int32_t getNumModules() = 0;
    // The object of a module index (= object id), or null.
    virtual OX_AudioObject* getModuleObject(int32_t index) = 0;
    virtual const OX_ModuleTableEntry* getModuleTableEntry(int32_t index) = 0;
    // The entry whose short id (or one of its alias names) equals `name`.
    virtual const OX_ModuleTableEntry* findModuleInfo(const char* name) = 0;
    // By long name or short id, else the main circuit's search by full name.
    virtual OX_AudioObject* findObjectByName(const char* name) = 0;
    virtual int32_t getNumParameters(bool published) = 0;
    // The description; an unknown index is logged and gives null.
    virtual ParamInfo* getParamInfo(int32_t index, bool published) = 0;
    // A module's parameter by module short id (or module index) and
    // parameter short name; null (logged) when absent.
    virtual ParamInfo* findParameter(const char* moduleShortId, const char* shortName) = 0;
    virtual ParamInfo* findParameter(int32_t moduleIndex, const char* shortName) = 0;
    // The internal index of a module's local parameter, or -1.
    virtual int32_t findParameterByOwner(int32_t moduleIndex, int32_t localIndex) = 0;
    virtual float getParameterValue(int32_t index, bool published) = 0;
    // Validates the value and hands it to the parameter core.
    virtual void setParameterValue(int32_t index, bool published, float value) = 0;
    // The data of a complex parameter, or null.
    virtual const void* getParameterValueComplex(int32_t index) = 0;
    // A consistent copy of `size` bytes of a complex parameter's data, also
    // of data the render writes meanwhile (read from the module's published
    // copy); false for an unknown or smaller block. [any thread except audio]
    virtual bool readParameterData(int32_t index, void* out, int32_t size) = 0;
    virtual int32_t getParameterValueNames(int32_t index, const OX_String32** outList, bool published) = 0;
    // The modulation-source count, "none" included, and a source by name
    // (0, "none", when unknown).
    virtual int32_t getNumModSources() const = 0;
    virtual int32_t findModSource(const char* name) = 0;

    // --- module switches [any thread] ------------------------------------------

    // A circuit got a switch change; the render takes the changes of the
    // whole tree at the start of its next block, before a pending reset and
    // the run order, so a module switched on runs in that block.
    void requestSwitchPickup() {
        switchPickup.store(true, std::memory_order_release);
        noteRestChange();
    }
    // [audio thread]
    bool takeSwitchPickup() {
        return switchPickup.load(std::memory_order_relaxed) && switchPickup.exchange(false, std::memory_order_acquire);
    }

    // --- the rest decision [any thread] ----------------------------------------

    // Counts the changes that may change whether a silent engine's modules
    // can rest (a parameter, a switch, a module's reset or hand-over, a patch
    // edit): a resting engine keeps the modules' answer while the count
    // stays. Counted once the change is made, so that a render which sees
    // the new count also sees the change.
    void noteRestChange() { restChanges.fetch_add(1, std::memory_order_release); }
    // Read before the modules are asked. [audio thread]
    uint32_t getRestChanges() const { return restChanges.load(std::memory_order_acquire); }

protected:
    ~OX_EngineServices() = default;

    std::atomic<bool> switchPickup{false};
    std::atomic<uint32_t> restChanges{0};

    OX_Globals* globals = nullptr;
    OX_ProcessDescription processDescription{};
};
