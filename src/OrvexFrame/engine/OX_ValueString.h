#pragma once
// The value-to-text result and the tagged value handed to the converters.
// The engine, its modules and the value-to-text converters all pass these
// records by value.
#include <climits>
#include <cstdint>
#include <cstring>

// Three texts of at most 32 characters: the value, the unit and the pattern
// that joins them ("{value}{unit}").
struct OX_ValueString {
    static constexpr int kTextBytes = 33;

    char value[kTextBytes];
    char unit[kTextBytes];
    char format[kTextBytes];

    // The empty value string: no value, no unit, pattern "{value}{unit}".
    OX_ValueString() {
        value[0] = 0;
        unit[0] = 0;
        std::memcpy(format, "{value}{unit}", sizeof "{value}{unit}");
    }

    const char* getValue() const { return value; }
    const char* getUnit() const { return unit; }
    const char* getFormat() const { return format; }
};

// A 32-bit tag and 32 bits of value: tag 0 an int32, tag 1 a float.
struct OX_ParamValue {
    enum : int32_t { kInt = 0, kFloat = 1 };

    int32_t tag = kFloat;
    union {
        int32_t intValue;
        float floatValue;
    };

    OX_ParamValue() : floatValue(0.0f) {}
    static OX_ParamValue fromInt(int32_t v) {
        OX_ParamValue p;
        p.tag = kInt;
        p.intValue = v;
        return p;
    }
    static OX_ParamValue fromFloat(float v) {
        OX_ParamValue p;
        p.tag = kFloat;
        p.floatValue = v;
        return p;
    }
    // The value as a float (an int converted).
    float asFloat() const { return tag == kInt ? static_cast<float>(intValue) : floatValue; }
    // The value as an int; a float is rounded half away from zero.
    int32_t asInt() const {
        if (tag == kInt) return intValue;
        const float f = floatValue;
        if (!(f > -2147483520.0f && f < 2147483520.0f)) return f > 0.0f ? INT32_MAX : (f < 0.0f ? INT32_MIN : 0);
        return static_cast<int32_t>(f + (f < 0.0f ? -0.49999997f : 0.49999997f));
    }
};
