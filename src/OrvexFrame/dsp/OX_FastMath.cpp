#include "OrvexFrame/dsp/OX_FastMath.h"

#include <atomic>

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

void skipQuickRandom(int32_t draws) {
    uint32_t x = gX.load(std::memory_order_relaxed);
    uint32_t y = gY.load(std::memory_order_relaxed);
    for (int32_t i = 0; i < draws; ++i) quickRandomStep(x, y);
    gX.store(x, std::memory_order_relaxed);
    gY.store(y, std::memory_order_relaxed);
}

void setQuickRandomState(uint32_t x, uint32_t y) {
    gX.store(x, std::memory_order_relaxed);
    gY.store(y, std::memory_order_relaxed);
}

}  // namespace OX_FastMath
