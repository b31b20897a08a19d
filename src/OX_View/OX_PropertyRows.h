#pragma once
// Building the editable-property records of GUI objects: one call per row
// of a class's property table, so the tables read like their declarations.
#include <cstdint>

#include "OX_View/OX_GuiObject.h"

namespace OX_PropertyRows {

OX_PropertyDescriptor floatRow(const char* name, float* value, float min, float max, float defaultValue,
                               float step);
// An integer; with `names` (ended by an empty entry) an enumeration written by name.
OX_PropertyDescriptor intRow(const char* name, int32_t* value, const OX_String32* names, float min, float max,
                             float defaultValue, float step);
// On/off, one byte; the default is on for `defaultOn`.
OX_PropertyDescriptor boolRow(const char* name, uint8_t* value, bool defaultOn);

}  // namespace OX_PropertyRows
