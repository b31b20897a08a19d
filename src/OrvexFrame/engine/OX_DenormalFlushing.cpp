#include "OrvexFrame/engine/OX_DenormalFlushing.h"

#include "OrvexFrame/std/OX_HotPath.h"

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>

// The register is written only when its value changes: a write costs
// several times a read, and the render's nested scopes (a block within a
// render call, every block of a resting engine) find the bits set.
OX_RESTING_PATH uint32_t enableDenormalFlushing() {
    const uint32_t previous = _mm_getcsr();
    if ((previous | kDenormalFlushBits) != previous) _mm_setcsr(previous | kDenormalFlushBits);
    return previous;
}

OX_RESTING_PATH void restoreFloatingPointMode(uint32_t saved) {
    if (_mm_getcsr() != saved) _mm_setcsr(saved);
}

bool isDenormalFlushingOn() { return (_mm_getcsr() & kDenormalFlushBits) == kDenormalFlushBits; }

#elif defined(__aarch64__)

namespace {

constexpr uint64_t kFlushToZero = 1ull << 24;  // FPCR.FZ: flushes inputs and results

uint64_t readFpcr() {
    uint64_t value;
    asm volatile("mrs %0, fpcr" : "=r"(value));
    return value;
}

void writeFpcr(uint64_t value) { asm volatile("msr fpcr, %0" : : "r"(value)); }

}  // namespace

OX_RESTING_PATH uint32_t enableDenormalFlushing() {
    const uint64_t previous = readFpcr();
    if ((previous | kFlushToZero) != previous) writeFpcr(previous | kFlushToZero);
    return static_cast<uint32_t>(previous);
}

OX_RESTING_PATH void restoreFloatingPointMode(uint32_t saved) {
    if (readFpcr() != saved) writeFpcr(saved);
}

bool isDenormalFlushingOn() { return (readFpcr() & kFlushToZero) != 0; }

#else

// Without a known control register the render cleans its output instead.
OX_RESTING_PATH uint32_t enableDenormalFlushing() { return 0; }
OX_RESTING_PATH void restoreFloatingPointMode(uint32_t) {}
bool isDenormalFlushingOn() { return false; }

#endif
