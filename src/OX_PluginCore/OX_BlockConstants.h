#pragma once
// Constants and checks of a resting block's path that read nothing from the
// constant pool. There each constant sits among other code's on a line a
// host's audio thread meets cold: a block that reads a handful of numbers
// from it pays a handful of lines, more than the arithmetic costs. Values
// are made in a register from their bits by OX_Immediate::fromBits.
#include <bit>
#include <cstdint>

#include "OrvexFrame/engine/OX_ImmediateConstant.h"

namespace OX_BlockConstants {

inline constexpr uint64_t kExponentBits = 0x7ff0000000000000u;

// std::isfinite, from the bits (it reads a mask and a bound).
inline bool isFinite(double value) { return (std::bit_cast<uint64_t>(value) & kExponentBits) != kExponentBits; }
// Finite and above zero (denormals included), from the bits.
inline bool isFinitePositive(double value) { return std::bit_cast<uint64_t>(value) - 1 < kExponentBits - 1; }

}  // namespace OX_BlockConstants
