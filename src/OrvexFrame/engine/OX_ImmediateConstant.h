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
#include <type_traits>

namespace OX_Immediate {

// F is float or double: the bits go through an integer register of its size.
template <typename F>
[[gnu::always_inline]] inline F fromBits(F value) {
    using Bits = std::conditional_t<sizeof(F) == 4, uint32_t, uint64_t>;
    Bits bits = std::bit_cast<Bits>(value);
#if defined(__GNUC__)
    // The empty statement hides the value from the optimiser, which would
    // otherwise fold it back into a pool load.
    asm("" : "+r"(bits));
#endif
    return std::bit_cast<F>(bits);
}

[[gnu::always_inline]] inline float f32(float value) { return fromBits(value); }
[[gnu::always_inline]] inline double f64(double value) { return fromBits(value); }

}  // namespace OX_Immediate
