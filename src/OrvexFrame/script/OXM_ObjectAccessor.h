#pragma once
// Accessors: the objects through which compiled script code reads, writes
// and calls named things of the engine (module parameters, module
// properties, module methods). The key-word manager creates them while a
// script compiles, owns them in its keyword list and deletes them when the
// patch load ends; instructions point at them until then.
#include <cstdint>

class OX_PScript;

class OXM_ObjectAccessor {
public:
    static constexpr int kIndexCount = 8;

    OXM_ObjectAccessor();
    virtual ~OXM_ObjectAccessor();

    // [any thread except audio; the thread loading the patch] Reads and writes. `machine` is the running
    // script machine (methods use it to reach the script's arrays); property
    // reads may ignore it. The base reads 0 and ignores writes.
    virtual int getInt(OX_PScript* machine);
    virtual float getFloat(OX_PScript* machine);
    virtual void setInt(int value);
    virtual void setFloat(float value);

    // Copies, for every component that carries a subscript, the low 16 bits
    // of the int register that holds it into the component's index value.
    void refreshIndices(const int32_t* intRegisters, int registerCount);

    // Next node of the key-word manager's keyword list.
    OXM_ObjectAccessor* next = nullptr;
    // Per name component: the subscript's value, and the int register that
    // holds it (-1: the component has no subscript).
    int16_t indexValues[kIndexCount];
    int8_t indexRegisters[kIndexCount];
    // 1 when the accessor yields an int, 0 for a float.
    uint8_t intResult = 0;
    // Set to 1 by every accessor of the parameter key words.
    uint8_t flag = 0;
};

// The base of property accessors (values and attributes).
class OXM_ObjectProperty : public OXM_ObjectAccessor {};

// The method accessor that a module creates for a method name. The
// interpreter fills `args` from the call's registers in signature order
// ("F" a float, "I" an int, "f"/"i" the storage index of a script array, as
// an int) and then asks getFloat or getInt, by the result letter, with the
// running machine.
class OX_AudioObjectMethod : public OXM_ObjectAccessor {
public:
    static constexpr int kMaxModules = 8;
    static constexpr int kMaxArgs = 15;

    union Arg {
        float f;
        int32_t i;
        int64_t raw;
    };

    // Result letter, then one letter per argument; at most 15 arguments.
    char signature[kMaxArgs + 2] = {};
    Arg args[kMaxArgs] = {};
    int modules[kMaxModules] = {};
    int moduleCount = 0;
};
