#pragma once
// A floating-point constant built in a register from the instruction's own
// bytes, not loaded from the constant pool. The resting path meets its data
// cold, and each constant the compiler keeps in the pool is one more line
// (often one more page) read from memory per block; the value and what is
// computed with it stay exactly the same.
//
// Only for constants on the resting path: elsewhere the pool is the better
// choice (one load, no register moves).
#include <bit>
#include <cstdint>

namespace OX_Immediate {

[[gnu::always_inline]] inline float f32(float value) {
    uint32_t bits = std::bit_cast<uint32_t>(value);
#if defined(__GNUC__)
    // The empty statement hides the value from the optimiser, which would
    // otherwise fold it back into a pool load.
    asm("" : "+r"(bits));
#endif
    return std::bit_cast<float>(bits);
}

[[gnu::always_inline]] inline double f64(double value) {
    uint64_t bits = std::bit_cast<uint64_t>(value);
#if defined(__GNUC__)
    asm("" : "+r"(bits));
#endif
    return std::bit_cast<double>(bits);
}

}  // namespace OX_Immediate
