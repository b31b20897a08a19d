/*
 * Collects events from several threads in one array while the render thread works on another, and
 * tidies each block's events before use. append() fills slots of the write half, and swap() turns
 * the filled part into the read range and starts the other half from slot 0. sort() and
 * removeDuplicateNotes() then work on that range without the lock, which relies on a single thread
 * doing the swapping. The duplicate filter needs the sorted order, because it stops counting at
 * the first time stamp past its window.
 */
#include "OrvexFrame/engine/OX_MidiEventBuffers.h"

#include <algorithm>
#include <thread>

#include "OrvexFrame/std/OX_HotPath.h"
#include "OrvexFrame/std/OX_STD.h"

// The read range starts empty, so sorting or filtering before the first swap finds nothing to do.
OX_MidiEventBuffers::OX_MidiEventBuffers() {
    bufferA = new OX_MidiEvent[kCapacity];
    bufferB = new OX_MidiEvent[kCapacity];
    sortScratch = new OX_MidiEvent[kCapacity];
    readBase = bufferA;
    writeBase = bufferB;
    readBegin = bufferA;
    readEnd = bufferA;
}

OX_MidiEventBuffers::~OX_MidiEventBuffers() {
    delete[] bufferA;
    delete[] bufferB;
    delete[] sortScratch;
}

namespace {
inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}
}  // namespace

// Taking the flag with acquire pairs with the release store in unlock(), so a new holder sees the
// slots and positions the previous one wrote.
OX_RESTING_PATH void OX_MidiEventBuffers::lock() {
    // The flag is held for a few field copies only: spin, and give the
    // processor away only when a holder was preempted.
    uint64_t expected = 0;
    for (int32_t spins = 0;
         !lockFlag.compare_exchange_weak(expected, 1, std::memory_order_acquire, std::memory_order_relaxed);
         ++spins) {
        // A failed exchange stores the value it found in expected. Without this reset the next try
        // would compare 1 with 1 and succeed while another thread still holds the flag.
        expected = 0;
        if (spins < 256)
            cpuRelax();
        else
            std::this_thread::yield();
    }
}

OX_RESTING_PATH void OX_MidiEventBuffers::unlock() { lockFlag.store(0, std::memory_order_release); }

bool OX_MidiEventBuffers::append(const OX_MidiEvent& event, int32_t stamp) {
    lock();
    // The position advances even when the half is full. With 3072 slots, the 3073rd append gets
    // slot 3072, fails the test below and is dropped.
    const int64_t slot = writePos.fetch_add(1, std::memory_order_relaxed);
    const int64_t end = writeEnd;
    const bool stored = slot < end;
    if (stored) {
        OX_MidiEvent& target = writeBase[slot];
        target = event;
        // The caller's stamp replaces the one carried by the event.
        target.timestamp = stamp;
    }
    unlock();
    // Counting and logging come after unlock(), so slow output does not keep other threads
    // spinning.
    if (!stored) {
        overflowCount.fetch_add(1, std::memory_order_relaxed);
        OX_STD::print("BAD! difference between write and after-write pointer %d",
                      static_cast<int32_t>((end - slot) * static_cast<int64_t>(sizeof(OX_MidiEvent))));
        OX_STD::print("OX_MidiEvent( type %d, id %d, field1 %f, field2 %f, timestamp %d ) ", event.type, event.id,
                      static_cast<double>(event.field1), static_cast<double>(event.field2), stamp);
    }
    return stored;
}

// The previous block's range becomes the write half and is overwritten from its start, so pointers
// taken from begin() or end() must not be kept across a swap.
OX_RESTING_PATH void OX_MidiEventBuffers::swap() {
    lock();
    std::swap(readBase, writeBase);
    // Dropped appends also moved writePos, so it is clamped: 3080 slots handed out still give 3072
    // events.
    const int64_t written = std::min(writePos.load(std::memory_order_relaxed), writeEnd);
    readBegin = readBase;
    readEnd = readBase + written;
    writePos.store(0, std::memory_order_relaxed);
    writeEnd = kCapacity;
    unlock();
}

namespace {

inline bool before(const OX_MidiEvent& a, const OX_MidiEvent& b) {
    // Read as unsigned, a stamp of -1 becomes 4294967295 and sorts last.
    return static_cast<uint32_t>(a.timestamp) < static_cast<uint32_t>(b.timestamp);
}

// Merges the sorted runs [from, mid) and [mid, to) of `in` into `out`; the
// left run wins ties, which keeps the sort stable.
void mergeRuns(const OX_MidiEvent* in, OX_MidiEvent* out, int32_t from, int32_t mid, int32_t to) {
    int32_t i = from, j = mid, k = from;
    while (i < mid && j < to) out[k++] = before(in[j], in[i]) ? in[j++] : in[i++];
    while (i < mid) out[k++] = in[i++];
    while (j < to) out[k++] = in[j++];
}

}  // namespace

void OX_MidiEventBuffers::sort() {
    const int32_t n = blockCount();
    if (n < 2) return;
    OX_MidiEvent* events = readBegin;
    bool ordered = true;
    // Blocks that are already in order, equal stamps included, leave here without any copying.
    for (int32_t i = 1; i < n && ordered; ++i) ordered = !before(events[i], events[i - 1]);
    if (ordered) return;

    // Insertion sort of runs of 16, then bottom-up merges between the block
    // and the work area allocated with the buffers.
    constexpr int32_t kRun = 16;
    for (int32_t start = 0; start < n; start += kRun) {
        const int32_t stop = std::min(start + kRun, n);
        for (int32_t i = start + 1; i < stop; ++i) {
            if (!before(events[i], events[i - 1])) continue;
            OX_MidiEvent moving = events[i];
            int32_t j = i;
            // The strict comparison stops at an equal stamp, so events of the same time keep their
            // order of arrival.
            while (j > start && before(moving, events[j - 1])) {
                events[j] = events[j - 1];
                --j;
            }
            events[j] = moving;
        }
    }
    OX_MidiEvent* from = events;
    OX_MidiEvent* to = sortScratch;
    // Each pass doubles the run length and swaps the roles of the two arrays. With 40 events, runs
    // of 16, 16 and 8 become 32 and 8 in the work area, then 40 back in the block. A left run
    // without a partner gets mid equal to right and is simply copied.
    for (int32_t width = kRun; width < n; width *= 2) {
        for (int32_t left = 0; left < n; left += 2 * width) {
            const int32_t mid = std::min(left + width, n);
            const int32_t right = std::min(left + 2 * width, n);
            mergeRuns(from, to, left, mid, right);
        }
        std::swap(from, to);
    }
    // After an odd number of passes the result lies in the work area, for example after the single
    // pass for 20 events, and must be copied back because readBegin still points at the block.
    if (from != events)
        for (int32_t i = 0; i < n; ++i) events[i] = from[i];
}

// For each note-on, counts the later events with the same id and field1 within 128 samples, then
// marks surplus pairs.
int32_t OX_MidiEventBuffers::removeDuplicateNotes() {
    int32_t totalNoteOns = 0;
    int32_t totalNoteOffs = 0;
    int32_t marked = 0;
    for (OX_MidiEvent* p = readBegin; p < readEnd; ++p) {
        if (p->type != OXET_Note) continue;
        if (!(p->field2 > 0.0f)) {
            ++totalNoteOffs;
            continue;
        }
        ++totalNoteOns;
        int32_t laterOns = 0;
        int32_t laterOffs = 0;
        const uint32_t windowEnd = static_cast<uint32_t>(p->timestamp) + 128u;
        for (OX_MidiEvent* q = p + 1; q < readEnd; ++q) {
            if (q->type == OXET_Note && q->id == p->id && q->field1 == p->field1) {
                if (q->field2 > 0.0f)
                    ++laterOns;
                else
                    ++laterOffs;
            }
            // The first event past the window has been counted.
            if (static_cast<uint32_t>(q->timestamp) > windowEnd) break;
        }
        // Two later note-offs are required so that one remains for the note-on at p. On, On, Off,
        // Off of one key gives 1 and 2, so n is 1: the second On and the first Off are marked,
        // leaving one On and one Off.
        if (laterOns < 1 || laterOffs < 2) continue;
        const int32_t n = std::min(laterOns, laterOffs);
        OX_STD::print("Removing %d duplicate NoteOn/Offs", n);
        int32_t removedOns = 0;
        int32_t removedOffs = 0;
        for (OX_MidiEvent* q = p + 1; q < readEnd; ++q) {
            if (q->type != OXET_Note || q->id != p->id || q->field1 != p->field1) continue;
            if (removedOns < n && q->field2 > 0.0f) {
                // Marking changes only the type, so the range keeps its length and order, and both
                // loops skip the event from here on.
                q->type = OXET_Removed;
                ++removedOns;
                --totalNoteOns;
                ++marked;
            } else if (removedOffs < n && q->field2 == 0.0f) {
                q->type = OXET_Removed;
                ++removedOffs;
                --totalNoteOffs;
                ++marked;
            }
        }
    }
    if (totalNoteOns > 16) OX_STD::print("totalNoteOns %d - totalNoteOffs %d", totalNoteOns, totalNoteOffs);
    return marked;
}
