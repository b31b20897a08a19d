#pragma once
// A bounded queue of fixed records between threads: any number of writers,
// one reader. Each slot carries a sequence number, so a writer that claimed
// a slot publishes it by its own store, and the reader never sees a slot
// that is still being written. A ring of N slots holds at most N - 1
// records; a push to a full ring answers false and changes nothing.
// Pushing and popping never allocate, lock or make a system call.
#include <atomic>
#include <cstdint>

// Pushes into a ring counted apart from it, beside the fields its consumer
// reads anyway: the ring's indices lie on pages of their own past its slots,
// and a consumer that nearly always finds the ring empty (a resting block)
// then touches them only when something was pushed since its last drain
// began. A producer counts a push once its record is in the ring.
class OX_RingPushCount {
public:
    void counted() { pushes.fetch_add(1, std::memory_order_release); }
    // Something may wait: pushed since the last drain began. [any thread]
    bool mayHold() const {
        return pushes.load(std::memory_order_acquire) != drainedUpTo.load(std::memory_order_acquire);
    }
    // A drain begins: what is pushed from here on counts past this mark and
    // brings another drain, even when this one takes it already. [consumer]
    void markDrain() { drainedUpTo.store(pushes.load(std::memory_order_acquire), std::memory_order_release); }
    // markDrain where something may wait; false (nothing marked) elsewhere.
    bool beginDrain() {
        const uint32_t now = pushes.load(std::memory_order_acquire);
        if (now == drainedUpTo.load(std::memory_order_relaxed)) return false;
        drainedUpTo.store(now, std::memory_order_release);
        return true;
    }

private:
    std::atomic<uint32_t> pushes{0};
    std::atomic<uint32_t> drainedUpTo{0};
};

template <typename T, uint32_t N>
class OX_MpscRing {
    static_assert(N >= 2 && (N & (N - 1)) == 0, "the ring size is a power of two");

public:
    OX_MpscRing() {
        for (uint32_t i = 0; i < N; ++i) slots[i].sequence.store(i, std::memory_order_relaxed);
    }
    OX_MpscRing(const OX_MpscRing&) = delete;
    OX_MpscRing& operator=(const OX_MpscRing&) = delete;

    static constexpr uint32_t capacity() { return N - 1; }

    // [any thread]
    bool push(const T& value) {
        uint32_t position = writeIndex.load(std::memory_order_relaxed);
        for (;;) {
            Slot& slot = slots[position & (N - 1)];
            const uint32_t sequence = slot.sequence.load(std::memory_order_acquire);
            const int32_t lag = static_cast<int32_t>(sequence - position);
            if (lag == 0) {
                // Another writer may have taken this slot, and the reader its
                // record, since the slot was read: the position is then
                // behind the reader's and is read again, not taken for a
                // full ring.
                const uint32_t queued = position - readIndex.load(std::memory_order_acquire);
                if (static_cast<int32_t>(queued) < 0) {
                    position = writeIndex.load(std::memory_order_relaxed);
                    continue;
                }
                if (queued >= capacity()) return false;
                if (writeIndex.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                    slot.value = value;
                    slot.sequence.store(position + 1, std::memory_order_release);
                    return true;
                }
            } else if (lag < 0) {
                return false;  // the slot still holds an unread record
            } else {
                position = writeIndex.load(std::memory_order_relaxed);
            }
        }
    }

    // [the one reader thread]
    bool pop(T* out) {
        const uint32_t position = readIndex.load(std::memory_order_relaxed);
        Slot& slot = slots[position & (N - 1)];
        if (slot.sequence.load(std::memory_order_acquire) != position + 1) return false;
        *out = slot.value;
        slot.sequence.store(position + N, std::memory_order_release);
        readIndex.store(position + 1, std::memory_order_release);
        return true;
    }

    // Records waiting (a snapshot). [any thread]
    uint32_t size() const {
        return writeIndex.load(std::memory_order_acquire) - readIndex.load(std::memory_order_acquire);
    }

private:
    struct Slot {
        std::atomic<uint32_t> sequence{0};
        T value{};
    };
    Slot slots[N];
    alignas(64) std::atomic<uint32_t> writeIndex{0};
    alignas(64) std::atomic<uint32_t> readIndex{0};
};
