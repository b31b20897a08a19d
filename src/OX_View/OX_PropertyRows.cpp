/*
 * Fills property descriptors through one shared helper, row(); the three public builders differ in
 * the type tag and value pointer they pass. The descriptor carries the caller's address, so the
 * field behind it must stay in place while the descriptor is in use.
 */
#include "OX_View/OX_PropertyRows.h"

#include <cstring>

namespace OX_PropertyRows {

namespace {
OX_PropertyDescriptor row(int32_t type, const char* name, void* value, float min, float max, float defaultValue,
                          float step) {
    OX_PropertyDescriptor d{};
    d.type = type;
    // The descriptor starts zeroed and at most size minus one characters are copied, so a long
    // name is cut but still ends in a zero.
    std::strncpy(d.name, name, sizeof d.name - 1);
    d.value = value;
    d.min = min;
    d.max = max;
    d.defaultValue = defaultValue;
    d.step = step;
    return d;
}
}  // namespace

OX_PropertyDescriptor floatRow(const char* name, float* value, float min, float max, float defaultValue,
                               float step) {
    return row(OX_PropertyDescriptor::kFloat, name, value, min, max, defaultValue, step);
}

OX_PropertyDescriptor intRow(const char* name, int32_t* value, const OX_String32* names, float min, float max,
                             float defaultValue, float step) {
    OX_PropertyDescriptor d = row(OX_PropertyDescriptor::kInteger, name, value, min, max, defaultValue, step);
    d.enumNames = names;
    return d;
}

OX_PropertyDescriptor boolRow(const char* name, uint8_t* value, bool defaultOn) {
    return row(OX_PropertyDescriptor::kBoolean, name, value, 0, 1, defaultOn ? 1.0f : 0.0f, 1);
}

}  // namespace OX_PropertyRows
