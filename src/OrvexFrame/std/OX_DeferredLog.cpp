/*
 * Carries log messages from threads that must not block to a thread that prints them. A post
 * claims a slot, fills its plain fields and publishes it through the slot's sequence; drain walks
 * the ring from readIndex, prints the published slots and hands them back for the next lap. The
 * format is kept as a pointer, so the string must outlive the drain, while text is copied into the
 * slot.
 */
#include "OrvexFrame/std/OX_DeferredLog.h"

#include "OrvexFrame/std/OX_STD.h"

// A bounded multi-producer queue: each slot's sequence says whether it is free
// for the writer of position p (sequence == p) or holds the message of
// position p (sequence == p + 1).
OX_DeferredLog::OX_DeferredLog() {
    for (uint32_t i = 0; i < kSlots; ++i) {
        slots[i].sequence.store(i, std::memory_order_relaxed);
        slots[i].format = nullptr;
        slots[i].value = 0.0;
        slots[i].isFloat = 0;
        slots[i].isText = 0;
        slots[i].text[0] = 0;
    }
}

OX_DeferredLog::Slot* OX_DeferredLog::claim() {
    uint32_t position = writeIndex.load(std::memory_order_relaxed);
    for (;;) {
        Slot& slot = slots[position & (kSlots - 1)];
        const uint32_t sequence = slot.sequence.load(std::memory_order_acquire);
        // The signed difference stays right when the 32-bit counters wrap. If position is 133 and
        // slot 5 still says 6, the message of the previous lap is undrained: the result is -127
        // and the queue counts as full.
        const int32_t difference = static_cast<int32_t>(sequence - position);
        if (difference == 0) {
            // On failure the exchange reloads position with the current index, so the loop retries
            // with a fresh slot.
            if (writeIndex.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) return &slot;
        } else if (difference < 0) {
            dropped.fetch_add(1, std::memory_order_relaxed);
            return nullptr;
        } else {
            position = writeIndex.load(std::memory_order_relaxed);
        }
    }
}

// The release store pairs with the acquire load in drain, so every field of the slot must be
// written before this call.
void OX_DeferredLog::publish(Slot* slot) {
    const uint32_t position = slot->sequence.load(std::memory_order_relaxed);
    slot->sequence.store(position + 1, std::memory_order_release);
}

void OX_DeferredLog::post(const char* format, int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f) {
    Slot* slot = claim();
    if (!slot) return;
    slot->format = format;
    slot->args[0] = a;
    slot->args[1] = b;
    slot->args[2] = c;
    slot->args[3] = d;
    slot->args[4] = e;
    slot->args[5] = f;
    slot->isFloat = 0;
    slot->isText = 0;
    publish(slot);
}

void OX_DeferredLog::postFloat(const char* format, double value, int32_t a) {
    Slot* slot = claim();
    if (!slot) return;
    slot->format = format;
    slot->value = value;
    slot->args[0] = a;
    slot->isFloat = 1;
    slot->isText = 0;
    publish(slot);
}

void OX_DeferredLog::postText(const char* format, const char* text, int32_t a) {
    Slot* slot = claim();
    if (!slot) return;
    uint32_t n = 0;
    if (text)
        while (n + 1 < kTextBytes && text[n]) {
            slot->text[n] = text[n];
            ++n;
        }
    slot->text[n] = 0;
    slot->format = format;
    slot->args[0] = a;
    slot->isFloat = 0;
    slot->isText = 1;
    publish(slot);
}

int32_t OX_DeferredLog::drain() {
    int32_t written = 0;
    uint32_t position = readIndex.load(std::memory_order_relaxed);
    for (;;) {
        Slot& slot = slots[position & (kSlots - 1)];
        // Stops at the first unpublished slot even when later ones are ready, which keeps the
        // output in claim order.
        if (slot.sequence.load(std::memory_order_acquire) != position + 1) break;
        if (slot.format) {
            if (slot.isText)
                OX_STD::print(slot.format, slot.text, slot.args[0]);
            else if (slot.isFloat)
                OX_STD::print(slot.format, slot.value, slot.args[0]);
            else
                OX_STD::print(slot.format, slot.args[0], slot.args[1], slot.args[2], slot.args[3], slot.args[4],
                              slot.args[5]);
        }
        // Frees the slot for the next lap: slot 5 goes from 5 (free) to 6 (published) to 133, the
        // next position that maps to it.
        slot.sequence.store(position + kSlots, std::memory_order_release);
        ++position;
        ++written;
    }
    readIndex.store(position, std::memory_order_relaxed);
    const uint32_t lost = dropped.exchange(0, std::memory_order_relaxed);
    if (lost) OX_STD::print("Warning: %d render log messages were dropped", static_cast<int32_t>(lost));
    return written;
}
