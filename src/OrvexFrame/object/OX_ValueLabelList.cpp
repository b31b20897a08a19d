/*
 * Keeps lists of labelled integers in a fixed array of atomic pointers and answers lookups over
 * it. Registration builds a list, stores its pointer and then raises the count, all under one
 * mutex. Lookups read the count first and then only the slots below it, so they need no mutex. The
 * entry searches are linear walks in stored order, which decides ties and neighbours.
 */
#include "OrvexFrame/object/OX_ValueLabelList.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>

#include "OrvexFrame/std/OX_Abbreviation.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

// Published slots: a list is complete before its pointer is stored, and the
// count only grows, so readers need no lock.
std::atomic<const OX_ValueLabelList*> gLists[OX_ValueLabelList::kMaxLists] = {};
std::atomic<int32_t> gListCount{0};

// The mutex is created on first use, so static initialisers elsewhere can register lists whatever
// their order.
std::mutex& registryMutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

const OX_ValueLabelList* OX_ValueLabelList::find(const char* name, const char* owner) {
    if (!name) return nullptr;
    const int32_t count = gListCount.load(std::memory_order_acquire);
    if (owner && owner[0]) {
        for (int32_t i = 0; i < count; ++i) {
            const OX_ValueLabelList* list = gLists[i].load(std::memory_order_acquire);
            if (list && list->name == name && list->owner == owner) return list;
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        const OX_ValueLabelList* list = gLists[i].load(std::memory_order_acquire);
        if (list && list->name == name && list->owner.empty()) return list;
    }
    return nullptr;
}

// Duplicates are not rejected: a second list with the same owner and name takes a slot, but find()
// keeps answering the earlier one.
const OX_ValueLabelList* OX_ValueLabelList::registerList(std::string owner, std::string name,
                                                         std::vector<Entry> entries) {
    std::lock_guard<std::mutex> guard(registryMutex());
    // Relaxed is enough here, since the count changes only under this mutex.
    const int32_t count = gListCount.load(std::memory_order_relaxed);
    if (count >= kMaxLists) {
        OX_STD::print("ERROR: OX_ValueLabelList can't register '%s': the registry is full", name.c_str());
        return nullptr;
    }
    // Owned by the registry until the process ends.
    const auto* list = new OX_ValueLabelList(std::move(owner), std::move(name), std::move(entries));
    gLists[count].store(list, std::memory_order_release);
    // Must follow the slot store: a reader that sees the new count then also sees the finished
    // list.
    gListCount.store(count + 1, std::memory_order_release);
    return list;
}

const OX_ValueLabelList::Entry* OX_ValueLabelList::findByValue(int32_t value) const {
    for (const Entry& entry : entries)
        if (entry.value == value) return &entry;
    return nullptr;
}

// Headings take part too, so the answer can have a negative value. Scores 5, 3, 3 pick the second
// entry.
const OX_ValueLabelList::Entry* OX_ValueLabelList::findByAbbreviation(const char* typed) const {
    if (!typed) return nullptr;
    const Entry* best = nullptr;
    int32_t bestScore = 64;
    for (const Entry& entry : entries) {
        const int32_t score = OX_STD::abbreviationScore(entry.label.c_str(), typed);
        if (score > 0 && score < bestScore) {
            best = &entry;
            bestScore = score;
        }
    }
    return best;
}

const OX_ValueLabelList::Entry* OX_ValueLabelList::nextSelectable(int32_t value) const {
    bool passed = false;
    for (const Entry& entry : entries) {
        // Tested before the flag is set, so the starting entry is not its own successor. With
        // values 1, -1, 2, the successor of 1 is 2.
        if (passed && entry.value >= 0) return &entry;
        if (entry.value == value) passed = true;
    }
    return nullptr;
}

const OX_ValueLabelList::Entry* OX_ValueLabelList::previousSelectable(int32_t value) const {
    const Entry* last = nullptr;
    for (const Entry& entry : entries) {
        if (entry.value == value) return last;
        if (entry.value >= 0) last = &entry;
    }
    return nullptr;
}

// Copies the label string, which may allocate, unlike the pointer lookups.
std::optional<OX_ValueLabelList::Entry> OX_ValueLabelList::toOptionalLabel(int32_t value) const {
    if (const Entry* entry = findByValue(value)) return *entry;
    return std::nullopt;
}
