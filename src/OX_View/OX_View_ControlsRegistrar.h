#pragma once
// The process-wide controls registrar: the registered control types (name,
// default size, label flags, factory) in registration order, and the
// value-to-string converters that PARAMETER lines name. Created with the
// first view manager of the process, deleted with the last.
//
// Threads: main thread only (process-wide, unlocked, as the editors are).
#include <cstdint>
#include <vector>

#include "OX_View/OX_ViewControl.h"

class OX_ObjectHost;

struct OX_ControlTypeInfo {
    OX_String32 name = {};
    float defaultWidth = 0;
    float defaultHeight = 0;
    uint32_t labelFlags = 0;  // bits 8..13 go to createNameLabel for generic controls
    OX_ControlFactory factory = nullptr;
    OX_ControlTypeInfo* next = nullptr;
    uint32_t instanceSize = 0;
    int32_t group = 0;
};

class OX_View_ControlsRegistrar {
public:
    static OX_View_ControlsRegistrar* instance();
    static void destroyInstance();
    // The registrar if it exists, without creating it.
    static OX_View_ControlsRegistrar* existing();

    virtual ~OX_View_ControlsRegistrar();

    // Appends a copy of the record; a name already registered is refused
    // (false), and logged when the record defines it differently (each
    // editor of the process registers the built-in types again).
    bool registerControlType(const OX_ControlTypeInfo& record);
    // The same for a class without label flags or group: name, default size,
    // factory and instance size.
    bool registerControlType(const char* name, float width, float height, OX_ControlFactory factory,
                             uint32_t instanceSize);
    // The first record of that exact name; null and a warning when none.
    OX_ControlTypeInfo* findControlType(const char* name);
    OX_ControlTypeInfo* getFirstType() const { return types; }

    // Takes ownership; a name already registered is refused (false) and the
    // caller keeps (and frees) the object; logged when the converter there
    // is of another kind.
    bool registerValueToString(OX_ValueToString::Converter* converter);
    const OX_ValueToString::Converter* findValueToString(const char* name) const;
    std::vector<const OX_ValueToString::Converter*> getValueToStringObjects() const;

private:
    OX_View_ControlsRegistrar();

    OX_ControlTypeInfo* types = nullptr;
    OX_ObjectHost* objectHost = nullptr;
    std::vector<OX_ValueToString::Converter*> converters;
};
