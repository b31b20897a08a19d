#pragma once
// Flush-to-zero and denormals-are-zero for the calling thread while a voice
// renders, with the previous control word put back afterwards. Every voice
// renders under the same mode whether it runs on the audio thread, a
// renderer worker or a host job, so their output is the same bit for bit.
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <xmmintrin.h>
#endif

class OX_DenormalFlush {
public:
#if defined(__x86_64__) || defined(__i386__)
    OX_DenormalFlush() : previous(_mm_getcsr()) { _mm_setcsr(previous | kFlushBits); }
    ~OX_DenormalFlush() { _mm_setcsr(previous); }
    static constexpr uint32_t kFlushBits = 0x8040;  // FTZ | DAZ

private:
    uint32_t previous;
#else
    OX_DenormalFlush() = default;
#endif

public:
    OX_DenormalFlush(const OX_DenormalFlush&) = delete;
    OX_DenormalFlush& operator=(const OX_DenormalFlush&) = delete;
};
