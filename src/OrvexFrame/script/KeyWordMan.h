#pragma once
// The key-word manager of the patch script: answers the compiler's questions
// about names that are not script variables (built-in and user functions,
// object properties, object methods) and owns the accessors its lookups
// create and the table of user-function symbols.
//
// This base knows the built-in functions and the symbols; the parameter
// manager's key words (ParamKeyWords) add the object vocabulary.
//
// Threads: one patch load at a time may use a manager. Every script machine
// holds the manager's load lock from construction to destruction, so loads
// that share a manager run one after the other; the lock is recursive so
// that the by-name operations may be called from inside a load.
#include <cstdint>
#include <mutex>

#include "OrvexFrame/script/OXM_ObjectAccessor.h"
#include "OrvexFrame/script/OX_ScriptInstructions.h"

struct OX_Variable;

// One user function.
class OX_Symbol {
public:
    static constexpr int kMaxParams = 15;
    static constexpr int kNameSize = 64;

    OX_Symbol();
    // Deletes the older symbols of its chain too (without recursion).
    virtual ~OX_Symbol();

    int codeStart = 0;  // first instruction of the body
    // One past the body's last instruction; -1 while the body is being
    // compiled or after its compile failed (such a function is never run).
    int codeEnd = -1;
    char name[kNameSize] = {};
    int signatureLength = 0;            // 1 + number of parameters
    // Result letter, then parameter letters, then a terminating zero.
    char signature[kMaxParams + 2] = {};
    OX_Variable* params[kMaxParams] = {};
    OX_Symbol* next = nullptr;          // the next older symbol
};

// A built-in function or the result of a user-function lookup.
struct OX_FunctionRecord {
    char name[32];
    char signature[OX_Symbol::kMaxParams + 2];
    int signatureLength;
    OX_Routine routine;
    OX_Symbol* symbol;  // none for a built-in
};

class KeyWordMan {
public:
    static constexpr int kComponents = 8;
    static constexpr int kBuiltinCount = 17;

    KeyWordMan();
    virtual ~KeyWordMan();

    KeyWordMan(const KeyWordMan&) = delete;
    KeyWordMan& operator=(const KeyWordMan&) = delete;

    // A built-in (they come first) or the newest user function of that
    // name; none when unknown. The record of a user function stays valid
    // until the next lookup.
    virtual const OX_FunctionRecord* findFunction(const char* name);
    // Property and method accessors of a dotted name; the base knows none.
    virtual OXM_ObjectAccessor* findObject(const char* name);
    virtual OX_AudioObjectMethod* findObjectMethod(const char* name);
    // Takes ownership of an accessor.
    virtual void pushKeyword(OXM_ObjectAccessor* node);
    // Makes the symbol the newest user function; takes ownership.
    virtual void pushSymbolTable(OX_Symbol* symbol);
    // Deletes every accessor and every symbol and clears the user value.
    virtual void clear();

    // Supplied by the binding.
    virtual int getParsePosition() = 0;
    virtual void setParsePosition(int position) = 0;
    virtual bool getValue(const char* name, float* result) = 0;
    virtual bool setValue(const char* name, float value) = 0;

    // By-name method call; the base handles none.
    virtual bool callObjectMethod(const char* name, const float* args, int count, void* extra);
    virtual void setUserData(uint64_t value);
    virtual uint64_t getUserData();

    // The built-in table (17 entries, then an entry named "!").
    static const OX_FunctionRecord* builtins();

    // The lock every script machine holds for the whole patch load.
    std::recursive_mutex& loadMutex() { return loadMutex_; }

    OX_Symbol* symbols() const { return symbols_; }

    // How much the lookups write to the log (OX_Script::LogLevel); the
    // script machine sets it to its own level while it holds the manager.
    int logLevel = 1;

protected:
    // Work area in which bindings split a dotted name into its components.
    char components_[kComponents][32] = {};
    OXM_ObjectAccessor* keywords_ = nullptr;
    uint64_t userData_ = 0;
    OX_Symbol* symbols_ = nullptr;
    OX_FunctionRecord lookup_{};

private:
    void deleteKeywords();
    std::recursive_mutex loadMutex_;
};
