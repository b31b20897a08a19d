/*
 * Resolves function names for the patch script and owns two linked lists, the accessors and the
 * user-function symbols. Both lists grow at the front, so a search meets the newest entry first.
 * findFunction tries the built-in table, then the symbols, and describes a symbol through the one
 * shared record lookup_. Object lookups and by-name calls are stubs that a derived manager
 * overrides.
 */
#include "OrvexFrame/script/KeyWordMan.h"

#include <cstring>

#include "OrvexFrame/script/OX_ScriptLog.h"
#include "OrvexFrame/std/OX_STD.h"

OX_Symbol::OX_Symbol() = default;

OX_Symbol::~OX_Symbol() {
    // A long chain would recurse once per symbol; unlink and delete in a loop.
    while (next) {
        OX_Symbol* older = next;
        next = older->next;
        // Cutting the link first leaves the deleted symbol's own destructor no chain to walk, so
        // the depth stays at one.
        older->next = nullptr;
        delete older;
    }
}

OXM_ObjectAccessor::OXM_ObjectAccessor() {
    for (int k = 0; k < kIndexCount; ++k) {
        indexValues[k] = 0;
        // -1 means that no register feeds this index; refreshIndices then leaves its value alone.
        indexRegisters[k] = -1;
    }
}
OXM_ObjectAccessor::~OXM_ObjectAccessor() = default;
int OXM_ObjectAccessor::getInt(OX_PScript*) { return 0; }
float OXM_ObjectAccessor::getFloat(OX_PScript*) { return 0.f; }
void OXM_ObjectAccessor::setInt(int) {}
void OXM_ObjectAccessor::setFloat(float) {}

void OXM_ObjectAccessor::refreshIndices(const int32_t* intRegisters, int registerCount) {
    for (int k = 0; k < kIndexCount; ++k) {
        int r = indexRegisters[k];
        // Only the low 16 bits are kept, as a signed number: 70000 becomes 4464.
        if (r >= 0 && r < registerCount) indexValues[k] = static_cast<int16_t>(intRegisters[r] & 0xFFFF);
    }
}

KeyWordMan::KeyWordMan() {
    // The symbol list starts with "main" as its oldest entry.
    symbols_ = new OX_Symbol;
    std::strcpy(symbols_->name, "main");
}

KeyWordMan::~KeyWordMan() {
    deleteKeywords();
    delete symbols_;
}

const OX_FunctionRecord* KeyWordMan::findFunction(const char* name) {
    using namespace OX_Script;
    OX_SCRIPT_LOG(logLevel, kLogTrace, "searching function '%s'\n", name);
    for (const OX_FunctionRecord* b = builtins(); b->name[0] != '!'; ++b)
        if (std::strcmp(b->name, name) == 0) return b;
    // Names of 63 characters or more skip the symbol search.
    if (std::strlen(name) < OX_Symbol::kNameSize - 1) {
        for (OX_Symbol* s = symbols_; s; s = s->next) {
            if (std::strcmp(s->name, name) != 0) continue;
            OX_SCRIPT_LOG(logLevel, kLogTrace, "found Symbol '%s'\n", name);
            // The record's name holds 32 bytes while a symbol's holds 64, so use the symbol
            // pointer for the full name.
            OX_STD::Strcpy32(lookup_.name, s->name);
            std::memcpy(lookup_.signature, s->signature, sizeof lookup_.signature);
            lookup_.signatureLength = s->signatureLength;
            // User functions all share this routine; the symbol tells them apart.
            lookup_.routine = OX_Script::jsrRoutine();
            lookup_.symbol = s;
            return &lookup_;
        }
    }
    OX_SCRIPT_LOG(logLevel, kLogTrace, "Not found... returning NULL\n");
    return nullptr;
}

OXM_ObjectAccessor* KeyWordMan::findObject(const char*) { return nullptr; }
OX_AudioObjectMethod* KeyWordMan::findObjectMethod(const char*) { return nullptr; }

void KeyWordMan::pushKeyword(OXM_ObjectAccessor* node) {
    if (!node) return;
    node->next = keywords_;
    keywords_ = node;
}

void KeyWordMan::pushSymbolTable(OX_Symbol* symbol) {
    if (!symbol) return;
    // Any chain already hanging on the symbol is overwritten, so pass a single symbol.
    symbol->next = symbols_;
    symbols_ = symbol;
}

void KeyWordMan::deleteKeywords() {
    while (keywords_) {
        OXM_ObjectAccessor* n = keywords_;
        // The link is read before the node is deleted. Accessors do not delete their successors,
        // so this loop must visit each one.
        keywords_ = n->next;
        delete n;
    }
}

void KeyWordMan::clear() {
    deleteKeywords();
    delete symbols_;
    // Resetting the pointer keeps the destructor from deleting the chain again. "main" is not
    // recreated, so only built-ins are found until a symbol is pushed.
    symbols_ = nullptr;
    userData_ = 0;
}

bool KeyWordMan::callObjectMethod(const char*, const float*, int, void*) { return false; }
void KeyWordMan::setUserData(uint64_t value) { userData_ = value; }
uint64_t KeyWordMan::getUserData() { return userData_; }
