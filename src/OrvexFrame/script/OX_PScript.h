#pragma once
// The variable store of a script machine: the script's variables and arrays,
// their names by scope, and the scope stack.
//
// Storage is taken when a declaration compiles and is never given back while
// the machine lives, so the limits (256 floats, 256 ints, 16 arrays of each
// type) count every declaration of the patch load, also of variables that
// went out of scope. Array storage is freed with the machine.
#include <cstdint>
#include <functional>
#include <memory>

class KeyWordMan;
class OX_PScript;

struct OX_Variable {
    enum Type : int { kFloat = 0, kInt = 1, kFloatArray = 2, kIntArray = 3 };

    char name[32] = {};  // at most 31 characters, zero-padded
    int index = 0;       // position in the storage of its type
    int type = 0;
    int count = 0;       // element count of arrays
    int key = 0;
    int scopeLevel = 0;
    OX_Variable* next = nullptr;
};

class ExpScope {
public:
    ExpScope(ExpScope* outer, int depth, OX_PScript* owner);
    virtual ~ExpScope();
    virtual bool isOpen();
    virtual bool enter();
    // Answers whether the depth was above 1 before.
    virtual bool leave();
    virtual bool hasMark();

    ExpScope* next;
    int depth;
    OX_PScript* owner;
    uint32_t mark = 0;
    uint8_t open = 1;
};

class OX_PScript {
public:
    static constexpr int kMaxFloats = 256;
    static constexpr int kMaxInts = 256;
    static constexpr int kMaxArrays = 16;
    static constexpr int kNameLists = 32;
    static constexpr int kMaxNameLength = 31;
    // An array holds at most this many elements, and all arrays of a machine
    // together at most kMaxArrayTotal: the size comes from patch text.
    static constexpr int kMaxArrayElements = 1 << 20;
    static constexpr int kMaxArrayTotal = 1 << 22;

    explicit OX_PScript(KeyWordMan* keywords);
    virtual ~OX_PScript();

    OX_PScript(const OX_PScript&) = delete;
    OX_PScript& operator=(const OX_PScript&) = delete;

    // Creates a variable (count 0) or an array (count > 0) of base type 0
    // (float) or 1 (int). A visible record of the same name, type, count and
    // key is returned as it is; any other failure logs a line and answers
    // none. The record's scope level is 0; the compiler sets it.
    OX_Variable* declareVariable(const char* name, int baseType, int count, int key);

    // The visible record of that name, or none.
    OX_Variable* findVariable(const char* name) const;
    // Also searches the retired records (names that went out of scope).
    const OX_Variable* findAnyVariable(const char* name) const;

    void enterScope();
    void leaveScope();
    int scopeLevel() const { return scopeLevel_; }

    // Visits every record in dump order: the lists by name length, shortest
    // first and newest first within a length, then the retired records.
    void forEachVariable(const std::function<void(const OX_Variable&)>& visit) const;

    // Writes every variable and array element to the log.
    void printVariables() const;
    // Deletes the records and scopes and clears the key-word manager;
    // writes the variables first when `print`.
    void dumpVariables(bool print);
    void release();

    // Storage, by storage index; arrays answer their size (0 for none).
    float floatValue(int index) const;
    int32_t intValue(int index) const;
    float* floatArray(int index, int* size);
    int32_t* intArray(int index, int* size);

    KeyWordMan* keywordManager() const { return keywords_; }

protected:
    // The interpreter's routines read and write the variables in place.
    friend struct OX_ScriptOps;

    struct FreeDeleter {
        void operator()(void* p) const;
    };

    KeyWordMan* keywords_;
    ExpScope* scopeTop_ = nullptr;
    int scopeLevel_ = 0;
    OX_Variable* lists_[kNameLists] = {};
    OX_Variable* retired_ = nullptr;

    float floats_[kMaxFloats] = {};
    int32_t ints_[kMaxInts] = {};
    std::unique_ptr<float, FreeDeleter> floatArrays_[kMaxArrays];
    std::unique_ptr<int32_t, FreeDeleter> intArrays_[kMaxArrays];
    int floatArraySizes_[kMaxArrays] = {};
    int intArraySizes_[kMaxArrays] = {};
    int floatCount_ = 0;
    int intCount_ = 0;
    int floatArrayCount_ = 0;
    int intArrayCount_ = 0;
    int arrayElements_ = 0;

    int logLevel_ = 1;

private:
    void deleteRecords();
    void deleteScopes();
    bool released_ = false;
};
