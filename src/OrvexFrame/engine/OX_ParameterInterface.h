#pragma once
// What the engine asks of its parameter core: the table of every parameter's
// description and value, the value and state entries, the table's build at
// engagement, the per-block meters and load figure, and the packets program
// changes apply. The parameter core ("PCore", the parameter area's
// OX_ParaMan) derives from this class; the engine holds it as its parameter
// core and its parameter interface and needs nothing else of it.
//
// Indexes are internal (the core's table): the engine maps published (host)
// indexes to internal ones before it calls, except where an entry takes
// `published` itself.
#include <cstdint>

#include "OrvexFrame/engine/OX_AudioObject.h"

class OX_ParameterChangeListener;
class OX_PatchEnvironment;

// What the parameter core reads of a published parameter table (the
// host-visible order and names read from the product's published-parameter
// file).
class OX_PublishedParamSource {
public:
    // The internal index published at `publishedIndex`, -1 for none.
    virtual int32_t getInternalIDFromPublished(int32_t publishedIndex) = 0;
    // The published name at `publishedIndex`; null or empty keeps the
    // parameter's own long name.
    virtual const char* getPublishedName(int32_t publishedIndex) = 0;

protected:
    ~OX_PublishedParamSource() = default;
};

// How a state text is applied. The numbers are those hosts and adapters pass
// to the engine's setStateInfo and those modules read with the patch-read
// message, so they never change.
enum class OX_StateLoadMode : int32_t {
    Preset = 0,        // a preset: locked parameters keep their values
    Restore = 1,       // a complete restore: "#lock" lines applied, locked and excluded parameters set
    ModulePreset = 2,  // a module preset into the module "SelMod"
};

class OX_ParameterInterface : public OX_AudioObject {
public:
    using OX_AudioObject::getParameterValue;

    // The rate the change hooks are told when the render's is not known yet
    // (before the globals exist, or for sets outside the render's timeline).
    static constexpr float kFallbackSampleRate = 44100.0f;

    // [engaging thread]
    OX_ParameterInterface(OX_EngineServices* engine, const char* name) : OX_AudioObject(engine, name) {}

    // --- values [any thread] ---------------------------------------------------

    // Stores a value and notifies the owning module. `immediate` skips the
    // smoothing ramp; `sampleRate` is the render's sample rate, handed to the
    // module's change hook (0 when the engine has no render globals).
    // [any thread; the audio thread for type-9 events]
    virtual void setParameterValue(int32_t index, bool immediate, float value, float sampleRate) = 0;
    // Copies complex data into a kind-4 parameter. [any thread except audio]
    virtual void setParameterValueComplex(int32_t index, const void* data, int32_t length) = 0;
    // [any thread]
    virtual float getParameterValue(int32_t index, bool published) = 0;
    // The address of the parameter's live value, or null. [any thread]
    virtual float* getParameterValuePointer(int32_t index) = 0;
    // Published index -> internal index; null before the table exists.
    virtual int32_t* getPublicIdMap() = 0;

    // The number of published (automatable) or of all parameters; 0 before
    // the table exists. [any thread]
    virtual int32_t getParameterCount(bool published) = 0;
    // The table of all descriptions (getParameterCount(false) records, index
    // = internal index); null before the table exists. [any thread]
    virtual ParamInfo* getParamInfoTable() = 0;

    // --- the table [engaging thread] ----------------------------------------

    // What the patch reader asks of the engine; not owned, null for none.
    virtual void setPatchEnvironment(OX_PatchEnvironment* environment) = 0;
    // Builds the table over the engine's tree (once); answers the number of
    // meters.
    virtual int32_t buildParameterTable(OX_Globals* globals) = 0;
    // Marks the state as the initial patch ("initialize").
    virtual void setInitPatch() = 0;
    // Replaces the published order and names.
    virtual void applyCustomParamTable(OX_PublishedParamSource* published) = 0;
    // Recounts which modulation sources the selectors and the matrix use.
    // [main thread]
    virtual void updateModSourceUsage(bool resetInactive) = 0;
    // The core's list of modulation source names and its length: true when
    // the core keeps the list (the names are null until the table is built);
    // false when it keeps none and the render globals' list holds.
    // [any thread]
    virtual bool getModSourceList(const OX_ModSourceName** names, int32_t* count) const = 0;

    // --- per block [audio thread] --------------------------------------------

    // The adapter's listener of meter changes (null: none); not owned.
    // [main thread; while no block renders]
    virtual void setMeterListener(OX_ParameterChangeListener* listener) = 0;

    // Reports changed meters to the adapter's listener every interval.
    virtual void pollMeters(int32_t samples) = 0;
    // The render's load, shown by the core's load parameter.
    virtual void setCpuLoad(float load) = 0;

    // --- state [any thread except audio] ------------------------------------

    // The instance's complete state as patch text, owned by the core and valid
    // until the next call; `size` receives the number of bytes to store.
    // `forProject` is set when the host asks for its project state; `leadLine`
    // (or null) is written before the text.
    virtual const char* getStateInfo(int32_t* size, bool forProject, const char* leadLine) = 0;
    // Applies a zero-terminated patch text; `length` bounds the line reading.
    virtual void setStateInfo(const char* text, int32_t length, OX_StateLoadMode mode) = 0;
    // Set while the engine loads the start-up preset file.
    virtual void setPresetLoadFlag(bool on) = 0;
    // A snapshot of every value, owned by the core until the next packet or
    // state text; *size receives the written length + 20.
    virtual const uint8_t* writeParameterPacket(int32_t* size) = 0;
    // Applies a packet of `size` bytes written by writeParameterPacket.
    virtual void readParameterPacket(const void* packet, int32_t size) = 0;
};
