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

// An integer made in a register from the instruction's own bytes (the
// compiler would otherwise merge neighbouring small constant stores into a
// load from the pool).
template <typename T>
[[gnu::always_inline]] inline T value(T v) {
    static_assert(std::is_integral_v<T>);
#if defined(__GNUC__)
    // The empty statement hides the value from the optimiser, which would
    // otherwise fold it back into a pool load.
    asm("" : "+r"(v));
#endif
    return v;
}

// F is float or double: the bits go through an integer register of its size.
template <typename F>
[[gnu::always_inline]] inline F fromBits(F v) {
    static_assert(std::is_floating_point_v<F>);  // (integers: value)
    using Bits = std::conditional_t<sizeof(F) == 4, uint32_t, uint64_t>;
    return std::bit_cast<F>(value(std::bit_cast<Bits>(v)));
}

[[gnu::always_inline]] inline float f32(float v) { return fromBits(v); }
[[gnu::always_inline]] inline double f64(double v) { return fromBits(v); }

// std::isfinite from the bits, against an immediate (the library's form
// reads a mask and a bound from the pool).
inline bool isFinite(float v) { return (std::bit_cast<uint32_t>(v) & 0x7F800000u) != 0x7F800000u; }
inline bool isFinite(double v) {
    return (std::bit_cast<uint64_t>(v) & 0x7FF0000000000000u) != 0x7FF0000000000000u;
}
// Finite and above zero (denormals included), from the bits.
inline bool isFinitePositive(double v) { return std::bit_cast<uint64_t>(v) - 1 < 0x7FF0000000000000u - 1; }

}  // namespace OX_Immediate
