#pragma once
// OX_PublishedBlock: a few words the audio thread writes every block and the
// editor reads as a whole (a pressed-key bitmap, the channel levels). Two
// copies: the writer fills the one readers are not pointed at, each under
// its own write count (odd while being written), then points readers at
// it. It never waits and never fails. A reader copies the current one
// between two reads of its count and keeps the copy only when the count was
// even and unchanged and readers are still pointed at that copy, so it
// never sees half of one block and half of the next, nor a block older
// than one it saw before; a writer stopped half-way through a block
// (preempted) leaves the other copy whole, so readers do not wait for it.
// Every word is an atomic: the two threads share no plain memory.
//
// Threads: publish [audio thread, one writer]; read and publishedCount
// [any thread except audio].
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>

template <int32_t Words>
class OX_PublishedBlock {
public:
    static_assert(Words > 0, "a published block holds at least one word");
    static constexpr int32_t kBytes = 4 * Words;
    // Held in eight-byte lanes: half the stores of four-byte words for the
    // large blocks (a scope's 3 KB of plots, published on most calls).
    static constexpr int32_t kLanes = (Words + 1) / 2;
    static_assert(std::atomic<uint64_t>::is_always_lock_free, "a lane is stored without a lock");
    // A reader gives up after the writer overtook it this many times in a
    // row (two whole blocks written during one copy of a few words).
    static constexpr int32_t kMaxTries = 1000;

    OX_PublishedBlock() {
        for (Copy& c : copies)
            for (auto& lane : c.lanes) lane.store(0, std::memory_order_relaxed);
    }
    OX_PublishedBlock(const OX_PublishedBlock&) = delete;
    OX_PublishedBlock& operator=(const OX_PublishedBlock&) = delete;

    // Publishes `bytes` bytes of `data` (at most kBytes); the rest of the
    // block becomes zero. [audio thread]
    void publish(const void* data, size_t bytes) {
        const size_t given = data ? (bytes < size_t(kBytes) ? bytes : size_t(kBytes)) : 0;
        const auto* source = static_cast<const unsigned char*>(data);
        const uint32_t next = current.load(std::memory_order_relaxed) ^ 1u;
        Copy& target = copies[next];
        const uint32_t count = target.sequence.load(std::memory_order_relaxed);
        target.sequence.store(count + 1, std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_release);
        // Straight from the data, word by word (a block of a few thousand
        // words, such as a scope's plots, is published on most calls: a
        // staging copy and a rolled loop cost more than the stores).
        const int32_t whole = int32_t(given / 8);
        int32_t i = 0;
#pragma GCC unroll 8
        for (; i < whole; ++i) {
            uint64_t lane;
            std::memcpy(&lane, source + 8 * i, 8);
            target.lanes[i].store(lane, std::memory_order_relaxed);
        }
        if (i < kLanes) {
            uint64_t last = 0;  // the bytes of a partial lane, the rest zero
            if (given % 8) std::memcpy(&last, source + 8 * i, given % 8);
            target.lanes[i++].store(last, std::memory_order_relaxed);
        }
        for (; i < kLanes; ++i) target.lanes[i].store(0, std::memory_order_relaxed);
        target.sequence.store(count + 2, std::memory_order_release);
        current.store(next, std::memory_order_release);
        published.fetch_add(1, std::memory_order_release);
    }

    // Copies the first `bytes` bytes (at most kBytes) of the last whole
    // block into `out`; false (and `out` untouched) only when the writer
    // overtook the reader kMaxTries times in a row. [any thread except audio]
    bool read(void* out, size_t bytes) const {
        if (!out) return false;
        uint64_t copy[kLanes];
        for (int32_t attempt = 0; attempt < kMaxTries; ++attempt) {
            const uint32_t index = current.load(std::memory_order_acquire);
            const Copy& source = copies[index];
            const uint32_t before = source.sequence.load(std::memory_order_acquire);
            if (before & 1u) continue;
            for (int32_t i = 0; i < kLanes; ++i) copy[i] = source.lanes[i].load(std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_acquire);
            if (source.sequence.load(std::memory_order_relaxed) != before) continue;
            // The copy must still be the one readers are pointed at: a reader
            // that took its index before the writer switched may find the
            // writer's next block whole in that copy before the writer points
            // readers at it, and a later read would then go back to the
            // current, older block.
            if (current.load(std::memory_order_acquire) != index) continue;
            std::memcpy(out, copy, bytes < size_t(kBytes) ? bytes : size_t(kBytes));
            return true;
        }
        return false;
    }

    // How many blocks were published (a reader notices a new one).
    // [any thread]
    uint32_t publishedCount() const { return published.load(std::memory_order_acquire); }

private:
    struct Copy {
        std::atomic<uint32_t> sequence{0};
        std::atomic<uint64_t> lanes[kLanes];
    };
    Copy copies[2];
    std::atomic<uint32_t> current{0};
    std::atomic<uint32_t> published{0};
};
