#pragma once
// What the engine asks of its parameter core: the table of every parameter's
// description and value, and the value and state entries. The parameter core
// ("PCore", the parameter area's OX_ParaMan) derives from this class; the
// engine holds it as its parameter core and its parameter interface.
//
// Indexes are internal (the core's table) unless `published` is set; a
// published index goes through the core's published-to-internal map.
#include <cstdint>

#include "OrvexFrame/engine/OX_AudioObject.h"

class OX_ParameterInterface : public OX_AudioObject {
public:
    using OX_AudioObject::getParameterValue;

    OX_ParameterInterface(OX_EngineServices* engine, const char* name) : OX_AudioObject(engine, name) {}

    // Stores a value and notifies the owning module; `time` is the render
    // globals' sample rate (the parameter core's "context").
    // [any thread; the audio thread for type-9 events]
    virtual void setParameterValue(int32_t index, bool published, float value, float time) = 0;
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

    // The instance's complete state as patch text, owned by the core and valid
    // until the next call; `size` receives the number of bytes to store.
    // `forProject` is set when the host asks for its project state; `leadLine`
    // (or null) is written before the text. [any thread except audio]
    virtual const char* getStateInfo(int32_t* size, bool forProject, const char* leadLine) = 0;
    // Applies a zero-terminated patch text; `length` bounds the line reading.
    // [any thread except audio]
    virtual void setStateInfo(const char* text, int32_t length, int32_t mode) = 0;

    // Recounts which modulation sources the selectors and the matrix use.
    virtual void updateModSourceUsage(bool resetInactive) { (void)resetInactive; }
};
