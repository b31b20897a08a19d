#pragma once
// ExpressionHandler: the table of per-note expression values (at most 64)
// keyed by key, channel and host note id with wildcards (-1), each with the
// chunk at which it was set and the chunk at which a lookup last used it.
// Entries that no lookup used for more than 15 chunks are dropped at the
// next setValue, unless both their key and note id are -1.
//
// Threads: setValue on the audio thread during event dispatch; getValue on
// the audio thread or a voice renderer, never at the same time as setValue.
// Several renderers may look values up at once: the "last used" stamp is
// written with relaxed atomic stores.
#include <cstdint>

class ExpressionHandler {
public:
    static constexpr int32_t kMaxEntries = 64;
    static constexpr uint64_t kMaxUnusedChunks = 15;

    struct Entry {
        int32_t key;
        int32_t channel;
        int32_t noteId;
        double value;
        uint64_t setTime;
        uint64_t usedTime;
    };

    ExpressionHandler();
    virtual ~ExpressionHandler() = default;

    // The value answered when no entry matches.
    virtual void setDefault(double value) { defaultValue = value; }
    // Blanks every entry; the default stays.
    virtual void clear();

    // Stores a value; answers it. (-1, -1, -1) replaces the whole table.
    double setValue(int32_t key, int32_t channel, int32_t noteId, uint64_t now, double value);
    // Newest match first: an entry with a note id matches that id only; one
    // without matches its channel and key (-1 matching any).
    double getValue(int32_t key, int32_t channel, int32_t noteId, uint64_t now);

    // Drops the entries whose key, channel and note id all equal the given
    // ones and that were set `minAge` or more chunks before `now`; the others
    // keep their order. Answers how many went and stores the position each
    // had into `positions` (room for `room`). [audio thread; like setValue]
    int32_t purge(int32_t key, int32_t channel, int32_t noteId, uint64_t now, uint64_t minAge, int32_t* positions,
                  int32_t room);

    int32_t getCount() const { return count; }
    const Entry& getEntry(int32_t i) const { return entries[i]; }
    double getDefault() const { return defaultValue; }

private:
    static void blank(Entry& e);

    double defaultValue = 0.0;
    int32_t count = 0;
    Entry entries[kMaxEntries];
};
