#pragma once
// Constants and checks of a resting block's path that read nothing from the
// constant pool. There each constant sits among other code's on a line a
// host's audio thread meets cold: a block that reads a handful of numbers
// from it pays a handful of lines, more than the arithmetic costs. A value
// made in a register from its bits (an instruction's immediate) costs none.
#include <bit>
#include <cstdint>

namespace OX_BlockConstants {

template <typename T, typename Bits>
inline T inRegisterAs(T value) {
    Bits bits = std::bit_cast<Bits>(value);
#if defined(__GNUC__)
    // The compiler cannot see through the register: it keeps the immediate.
    asm("" : "+r"(bits));
#endif
    return std::bit_cast<T>(bits);
}
inline double inRegister(double value) { return inRegisterAs<double, uint64_t>(value); }
inline float inRegister(float value) { return inRegisterAs<float, uint32_t>(value); }

inline constexpr uint64_t kExponentBits = 0x7ff0000000000000u;

// std::isfinite, from the bits (it reads a mask and a bound).
inline bool isFinite(double value) { return (std::bit_cast<uint64_t>(value) & kExponentBits) != kExponentBits; }
// Finite and above zero (denormals included), from the bits.
inline bool isFinitePositive(double value) { return std::bit_cast<uint64_t>(value) - 1 < kExponentBits - 1; }

}  // namespace OX_BlockConstants
