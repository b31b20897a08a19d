/*
 * Keeps the live entries packed at the front of a fixed array, oldest first, with count marking
 * where the blank ones begin. Storing a value compacts the array and appends at the end, while
 * lookups scan backwards, so a newer entry hides an older one. Lookups also stamp the entry they
 * use, and the next store reads that stamp to drop what has gone unused.
 */
#include "OrvexFrame/voice/ExpressionHandler.h"

#include <atomic>

namespace {

// atomic_ref needs a non-const object, hence the cast; the value is only read.
uint64_t loadUsed(const uint64_t& time) {
    return std::atomic_ref<uint64_t>(const_cast<uint64_t&>(time)).load(std::memory_order_relaxed);
}

void storeUsed(uint64_t& time, uint64_t value) {
    std::atomic_ref<uint64_t>(time).store(value, std::memory_order_relaxed);
}

}  // namespace

ExpressionHandler::ExpressionHandler() {
    for (Entry& e : entries) blank(e);
    clear();
}

void ExpressionHandler::blank(Entry& e) {
    e.key = -1;
    e.channel = -1;
    e.noteId = -1;
    e.value = 0.0;
    e.setTime = 0;
    e.usedTime = 0;
}

void ExpressionHandler::clear() {
    for (Entry& e : entries) blank(e);
    count = 0;
}

double ExpressionHandler::setValue(int32_t key, int32_t channel, int32_t noteId, uint64_t now, double value) {
    if (key == -1 && channel == -1 && noteId == -1) {
        clear();
        entries[0] = {-1, -1, -1, value, now, now};
        count = 1;
        return value;
    }
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        const Entry& e = entries[i];
        const bool ageless = e.key == -1 && e.noteId == -1;
        // An entry last used at chunk 100 survives a store at 115 and goes at 116.
        const bool stale = !ageless && now - loadUsed(e.usedTime) > kMaxUnusedChunks;
        const bool sameNote = noteId != -1 && e.noteId == noteId;
        // The same key and channel replace an entry even when its note id differs.
        const bool samePlace = e.key == key && e.channel == channel;
        if (stale || sameNote || samePlace) continue;
        if (kept != i) entries[kept] = e;
        ++kept;
    }
    for (int32_t i = kept; i < count; ++i) blank(entries[i]);
    count = kept;
    if (count == kMaxEntries) {
        // Entry 0 is the oldest, so shifting down by one drops it and keeps the order.
        for (int32_t i = 1; i < kMaxEntries; ++i) entries[i - 1] = entries[i];
        blank(entries[kMaxEntries - 1]);
        --count;
    }
    entries[count++] = {key, channel, noteId, value, now, now};
    return value;
}

double ExpressionHandler::getValue(int32_t key, int32_t channel, int32_t noteId, uint64_t now) {
    for (int32_t i = count - 1; i >= 0; --i) {
        Entry& e = entries[i];
        const bool match = e.noteId != -1 ? e.noteId == noteId
                                          : (e.channel == -1 || e.channel == channel) && (e.key == -1 || e.key == key);
        if (!match) continue;
        if (loadUsed(e.usedTime) != now) storeUsed(e.usedTime, now);
        return e.value;
    }
    return defaultValue;
}

int32_t ExpressionHandler::purge(int32_t key, int32_t channel, int32_t noteId, uint64_t now, uint64_t minAge,
                                 int32_t* positions, int32_t room) {
    int32_t kept = 0;
    int32_t dropped = 0;
    for (int32_t i = 0; i < count; ++i) {
        const Entry& e = entries[i];
        const bool same = e.key == key && e.channel == channel && e.noteId == noteId;
        // The first comparison keeps the unsigned subtraction from wrapping.
        if (same && now >= e.setTime && now - e.setTime >= minAge) {
            // Positions are indices from before the compaction. The count returned can exceed
            // room.
            if (positions && dropped < room) positions[dropped] = i;
            ++dropped;
            continue;
        }
        if (kept != i) entries[kept] = e;
        ++kept;
    }
    for (int32_t i = kept; i < count; ++i) blank(entries[i]);
    count = kept;
    return dropped;
}
