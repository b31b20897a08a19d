/*
 * Keeps script names apart from their values: a record in a linked list holds the name and an
 * index into the float, int or array storage. declareVariable takes the next free index and puts
 * the record at the head of its list; the caller then stamps the scope level that leaveScope
 * compares. Leaving a scope moves records to the retired list but leaves their values in place, so
 * printing and findAnyVariable still reach them. release prints and clears once, while the
 * destructor only frees what is left.
 */
#include "OrvexFrame/script/OX_PScript.h"

#include <cstdlib>
#include <cstring>

#include "OrvexFrame/script/KeyWordMan.h"
#include "OrvexFrame/std/OX_STD.h"

ExpScope::ExpScope(ExpScope* outer, int d, OX_PScript* o) : next(outer), depth(d), owner(o) {}
ExpScope::~ExpScope() = default;
bool ExpScope::isOpen() { return open != 0; }
bool ExpScope::enter() {
    ++depth;
    return true;
}
bool ExpScope::leave() {
    bool above = depth > 1;
    --depth;
    return above;
}
bool ExpScope::hasMark() { return mark != 0; }

// Array storage comes from std::aligned_alloc, which must be paired with free, not delete.
void OX_PScript::FreeDeleter::operator()(void* p) const { std::free(p); }

OX_PScript::OX_PScript(KeyWordMan* keywords) : keywords_(keywords) {
    // Starting at depth 1 keeps this scope alive through balanced calls: enter makes it 2, and
    // leave brings it back to 1 and answers true. Only a leave from depth 1 answers false and gets
    // it deleted.
    scopeTop_ = new ExpScope(nullptr, 1, this);
}

OX_PScript::~OX_PScript() {
    deleteRecords();
    deleteScopes();
}

// Picks the list by name length: "gain" has 4 characters and goes to list 3, and 32 or more share
// list 31. An empty name would give -1, so callers must rule it out first.
static int listFor(const char* name) {
    size_t n = std::strlen(name);
    return n >= 32 ? 31 : static_cast<int>(n) - 1;
}

// At most one visible record can match, because declareVariable refuses a second record under a
// visible name.
OX_Variable* OX_PScript::findVariable(const char* name) const {
    if (!name || !*name) return nullptr;
    for (OX_Variable* v = lists_[listFor(name)]; v; v = v->next)
        if (std::strcmp(v->name, name) == 0) return v;
    return nullptr;
}

const OX_Variable* OX_PScript::findAnyVariable(const char* name) const {
    if (const OX_Variable* v = findVariable(name)) return v;
    // Retired records are pushed at the head, so of several with the same name the one retired
    // last is found.
    for (const OX_Variable* v = retired_; v; v = v->next)
        if (std::strcmp(v->name, name) == 0) return v;
    return nullptr;
}

OX_Variable* OX_PScript::declareVariable(const char* name, int baseType, int count, int key) {
    if (!name || !*name) return nullptr;
    // The limit leaves room for the terminating zero in the 32-byte name field.
    if (std::strlen(name) > kMaxNameLength) {
        OX_STD::print("ERROR can't create variable %s: name longer than 31 characters\n", name);
        return nullptr;
    }
    // A positive count turns the base type into its array type: float 0 becomes 2, int 1 becomes
    // 3.
    int type = count > 0 ? baseType + 2 : baseType;
    if (OX_Variable* old = findVariable(name)) {
        // An identical repeat returns the existing record without resetting its value or using up
        // storage.
        if (old->type == type && old->count == count && old->key == key) return old;
        OX_STD::print("ERROR can't redeclare variable %s\n", name);
        return nullptr;
    }
    if (type < 0 || type > 3) {
        OX_STD::print("ERROR can't create variable %s of type %d\n", name, type);
        return nullptr;
    }
    int index = 0;
    switch (type) {
        case OX_Variable::kFloat:
            if (floatCount_ >= kMaxFloats) {
                OX_STD::print("OUT OF MEMORY ERROR: can't create float %s\n", name);
                return nullptr;
            }
            index = floatCount_++;
            floats_[index] = 0.f;
            break;
        case OX_Variable::kInt:
            if (intCount_ >= kMaxInts) {
                OX_STD::print("OUT OF MEMORY ERROR: can't create int %s\n", name);
                return nullptr;
            }
            index = intCount_++;
            ints_[index] = 0;
            break;
        default: {
            bool isFloat = type == OX_Variable::kFloatArray;
            int& made = isFloat ? floatArrayCount_ : intArrayCount_;
            if (made >= kMaxArrays) {
                OX_STD::print(isFloat ? "OUT OF MEMORY ERROR: can't create float array %s\n"
                                      : "OUT OF MEMORY ERROR: can't create int array %s\n",
                              name);
                return nullptr;
            }
            void* storage = nullptr;
            // Testing count first also keeps the sum from overflowing, as neither term can then
            // exceed its own small limit.
            if (count <= kMaxArrayElements && arrayElements_ + count <= kMaxArrayTotal) {
                // aligned_alloc wants a size that is a multiple of the alignment, so bytes round
                // up to 16: 5 elements take 20 bytes and get 32.
                size_t bytes = (static_cast<size_t>(count) * 4 + 15) & ~size_t{15};
                storage = std::aligned_alloc(16, bytes);
            }
            if (!storage) {
                OX_STD::print(isFloat ? "OUT OF MEMORY ERROR: can't create float array %s[ %d ]\n"
                                      : "OUT OF MEMORY ERROR: can't create int array %s[ %d ]\n",
                              name, count);
                return nullptr;
            }
            std::memset(storage, 0, static_cast<size_t>(count) * 4);
            // The element total and the array index are taken only after the allocation succeeded,
            // so a refused array costs nothing.
            arrayElements_ += count;
            index = made++;
            if (isFloat) {
                floatArrays_[index].reset(static_cast<float*>(storage));
                floatArraySizes_[index] = count;
            } else {
                intArrays_[index].reset(static_cast<int32_t*>(storage));
                intArraySizes_[index] = count;
            }
            break;
        }
    }
    auto* v = new OX_Variable;
    std::strncpy(v->name, name, sizeof v->name - 1);
    v->index = index;
    v->type = type;
    v->count = count;
    v->key = key;
    v->scopeLevel = 0;
    int list = listFor(name);
    // Inserting at the head keeps the innermost scope's records in front, which leaveScope relies
    // on.
    v->next = lists_[list];
    lists_[list] = v;
    return v;
}

void OX_PScript::enterScope() {
    ++scopeLevel_;
    // The scope stack is empty after dumpVariables; the replacement starts at depth 0 so that
    // enter brings it to 1.
    if (!scopeTop_) scopeTop_ = new ExpScope(nullptr, 0, this);
    scopeTop_->enter();
}

void OX_PScript::leaveScope() {
    if (scopeTop_ && !scopeTop_->leave()) {
        ExpScope* top = scopeTop_;
        scopeTop_ = top->next;
        delete top;
    }
    for (int l = 0; l < kNameLists; ++l) {
        // Stops at the first record of another level, so a record whose level was not stamped
        // stays visible and shields those behind it. Calls must pair with enterScope, since the
        // level is lowered unconditionally below.
        while (lists_[l] && lists_[l]->scopeLevel == scopeLevel_) {
            OX_Variable* v = lists_[l];
            lists_[l] = v->next;
            v->next = retired_;
            retired_ = v;
        }
    }
    --scopeLevel_;
}

void OX_PScript::forEachVariable(const std::function<void(const OX_Variable&)>& visit) const {
    for (int l = 0; l < kNameLists; ++l)
        for (const OX_Variable* v = lists_[l]; v; v = v->next) visit(*v);
    for (const OX_Variable* v = retired_; v; v = v->next) visit(*v);
}

void OX_PScript::printVariables() const {
    // Values are read through the storage index, so a retired variable prints the last value it
    // held.
    forEachVariable([this](const OX_Variable& v) {
        switch (v.type) {
            case OX_Variable::kFloat:
                OX_STD::print("%s = %.2f\n", v.name, static_cast<double>(floats_[v.index]));
                break;
            case OX_Variable::kInt:
                OX_STD::print("%s = %d\n", v.name, ints_[v.index]);
                break;
            case OX_Variable::kFloatArray: {
                const float* a = floatArrays_[v.index].get();
                if (!a) {
                    OX_STD::print("Aaargh! %s is NULL\n", v.name);
                    break;
                }
                for (int e = 0; e < floatArraySizes_[v.index]; ++e)
                    OX_STD::print("%s[ %d ] = %f\n", v.name, e, static_cast<double>(a[e]));
                break;
            }
            default: {
                const int32_t* a = intArrays_[v.index].get();
                if (!a) {
                    OX_STD::print("Aaargh! %s is NULL\n", v.name);
                    break;
                }
                for (int e = 0; e < intArraySizes_[v.index]; ++e)
                    OX_STD::print("%s[ %d ] = %d\n", v.name, e, a[e]);
                break;
            }
        }
    });
}

// Frees only the names. Values, arrays and the used-up counts stay, so declarations after a dump
// continue from the same limits. Heads end up null, which makes a second call harmless.
void OX_PScript::deleteRecords() {
    auto drop = [](OX_Variable*& head) {
        while (head) {
            OX_Variable* v = head;
            head = v->next;
            delete v;
        }
    };
    for (auto& l : lists_) drop(l);
    drop(retired_);
}

void OX_PScript::deleteScopes() {
    while (scopeTop_) {
        ExpScope* s = scopeTop_;
        scopeTop_ = s->next;
        delete s;
    }
}

void OX_PScript::dumpVariables(bool print) {
    // Printing has to come first, as it walks the records deleted next.
    if (print) printVariables();
    deleteRecords();
    deleteScopes();
    if (keywords_) keywords_->clear();
}

void OX_PScript::release() {
    if (released_) return;
    // Set before the dump so that a repeated call neither prints nor clears the key words again.
    released_ = true;
    dumpVariables(logLevel_ > 0);
}

float OX_PScript::floatValue(int index) const {
    // Checked against the table size, not the number declared; a slot not yet handed out reads as
    // its initial 0.
    return index >= 0 && index < kMaxFloats ? floats_[index] : 0.f;
}

int32_t OX_PScript::intValue(int index) const { return index >= 0 && index < kMaxInts ? ints_[index] : 0; }

float* OX_PScript::floatArray(int index, int* size) {
    // Checked against the arrays made so far, each of which has storage, so null is returned only
    // for an index out of range.
    if (index < 0 || index >= floatArrayCount_) {
        if (size) *size = 0;
        return nullptr;
    }
    if (size) *size = floatArraySizes_[index];
    return floatArrays_[index].get();
}

int32_t* OX_PScript::intArray(int index, int* size) {
    if (index < 0 || index >= intArrayCount_) {
        if (size) *size = 0;
        return nullptr;
    }
    if (size) *size = intArraySizes_[index];
    return intArrays_[index].get();
}
