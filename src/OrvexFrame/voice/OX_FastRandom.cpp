/*
 * Computes each draw as a pure step on a 64-bit state, which a retry loop then publishes to the
 * one shared atomic word.
 */
#include "OrvexFrame/voice/OX_FastRandom.h"

#include <atomic>
#include <cstring>

namespace {

std::atomic<uint64_t> gSeeds{0};

}  // namespace

float fastRandomValueAfter(uint64_t state, uint64_t* nextState) {
    uint32_t a = static_cast<uint32_t>(state);
    uint32_t b = static_cast<uint32_t>(state >> 32);
    // The old b goes into a before b itself advances. From state 0, a becomes 0x333F69F2, whose
    // low 23 bits give about 0.4954.
    a = b + (a ^ 0x8c52fu) + 0x3336a4c3u;
    b = b + 0x3336a4c3u;
    if (nextState) *nextState = static_cast<uint64_t>(a) | (static_cast<uint64_t>(b) << 32);
    const uint32_t bits = 0x3F800000u | (a & 0x007FFFFFu);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value - 1.0f;
}

float fastRandom() {
    uint64_t state = gSeeds.load(std::memory_order_relaxed);
    uint64_t next = 0;
    float value = 0.0f;
    do {
        // A failed exchange reloads state, so the value is worked out again from the seeds that
        // are really replaced.
        value = fastRandomValueAfter(state, &next);
    } while (!gSeeds.compare_exchange_weak(state, next, std::memory_order_relaxed, std::memory_order_relaxed));
    return value;
}

uint64_t fastRandomState() { return gSeeds.load(std::memory_order_relaxed); }

void setFastRandomState(uint64_t state) { gSeeds.store(state, std::memory_order_relaxed); }
