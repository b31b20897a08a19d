#pragma once
// The one routine through which every wave script command writes samples
// into a table: it combines the new samples with those in place by a blend
// mode. Modes are four-character codes, first character in the highest byte
// (a leading blank belongs to the code); 0 and any unknown code replace.
#include <cstdint>

namespace OX_Blend {

constexpr uint32_t fourCC(char a, char b, char c, char d) {
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) |
           uint32_t(uint8_t(d));
}

constexpr uint32_t kReplace = 0;
constexpr uint32_t kAdd = fourCC(' ', 'a', 'd', 'd');          // s + d
constexpr uint32_t kSub = fourCC(' ', 's', 'u', 'b');          // d - s
constexpr uint32_t kMultiply = fourCC(' ', 'm', 'u', 'l');     // s * d
constexpr uint32_t kMultiplyAbs = fourCC('m', 'u', 'l', 'A');  // |s| * d
constexpr uint32_t kDivide = fourCC(' ', 'd', 'i', 'v');       // 1 - (1 - |s|)^2
constexpr uint32_t kDivideAbs = fourCC('d', 'i', 'v', 'A');    // 1 - (1 - |d|)(1 - |s|), sign of d
constexpr uint32_t kMin = fourCC(' ', 'm', 'i', 'n');          // smaller magnitude, ties to s
constexpr uint32_t kMax = fourCC(' ', 'm', 'a', 'x');          // larger magnitude, ties to s

}  // namespace OX_Blend

// Combines the first `count` samples of `source` into `destination` in
// ascending order, in single precision. A count of 0 or less does nothing.
// Source and destination may be the same array. [any thread]
void blendWave(float* destination, const float* source, int32_t count, uint32_t mode);
