#include "OrvexFrame/dsp/OX_FastMath.h"

#include <atomic>

#include "OrvexFrame/std/OX_HotPath.h"

namespace OX_FastMath {

namespace {
// Relaxed loads and stores keep the unlocked sharing well defined; a
// concurrent draw may repeat or skip a value, which the callers accept.
std::atomic<uint32_t> gX{0};
std::atomic<uint32_t> gY{0};
}  // namespace

float quickRandom() {
    uint32_t x = gX.load(std::memory_order_relaxed);
    uint32_t y = gY.load(std::memory_order_relaxed);
    const float v = quickRandomStep(x, y);
    gX.store(x, std::memory_order_relaxed);
    gY.store(y, std::memory_order_relaxed);
    return v;
}

OX_RESTING_PATH void skipQuickRandom(int32_t draws) {
    uint32_t x = gX.load(std::memory_order_relaxed);
    uint32_t y = gY.load(std::memory_order_relaxed);
    // Eight, then four steps at a time: the second word's chain of
    // exclusive-or and addition is all that must go one after the other;
    // the first word's values are its start plus multiples of the increment
    // (modulo 2^32), each an addition of a constant to the turn's start.
    constexpr uint32_t kStep = 0x3336A4C3u, kMix = 0x0008C52Fu;
    int32_t i = 0;
    for (; i + 8 <= draws; i += 8) {
        y = (y ^ kMix) + (x + kStep);
        y = (y ^ kMix) + (x + 2u * kStep);
        y = (y ^ kMix) + (x + 3u * kStep);
        y = (y ^ kMix) + (x + 4u * kStep);
        y = (y ^ kMix) + (x + 5u * kStep);
        y = (y ^ kMix) + (x + 6u * kStep);
        y = (y ^ kMix) + (x + 7u * kStep);
        x += 8u * kStep;
        y = (y ^ kMix) + x;
    }
    for (; i + 4 <= draws; i += 4) {
        y = (y ^ kMix) + (x + kStep);
        y = (y ^ kMix) + (x + 2u * kStep);
        y = (y ^ kMix) + (x + 3u * kStep);
        x += 4u * kStep;
        y = (y ^ kMix) + x;
    }
    for (; i < draws; ++i) quickRandomStep(x, y);
    gX.store(x, std::memory_order_relaxed);
    gY.store(y, std::memory_order_relaxed);
}

void setQuickRandomState(uint32_t x, uint32_t y) {
    gX.store(x, std::memory_order_relaxed);
    gY.store(y, std::memory_order_relaxed);
}

}  // namespace OX_FastMath
