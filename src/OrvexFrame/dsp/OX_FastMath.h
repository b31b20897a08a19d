#pragma once
// Small shared maths helpers of the modules: the framework's quick random
// generator, its fast base-2 power, the branch-free range limit and a guard
// that clears abnormal floats.
#include <bit>
#include <cmath>
#include <cstdint>

namespace OX_FastMath {

// One step of the quick generator on a pair of words: x += 0x3336A4C3, then
// y = (y ^ 0x0008C52F) + x (both modulo 2^32); yields the float with the
// exponent of 1.0 and the low 23 bits of y as mantissa, minus 1: [0, 1).
inline float quickRandomStep(uint32_t& x, uint32_t& y) {
    x += 0x3336A4C3u;
    y = (y ^ 0x0008C52Fu) + x;
    return std::bit_cast<float>(0x3F800000u | (y & 0x7FFFFFu)) - 1.0f;
}

// The process-wide quick generator (both words 0 at load). Shared by every
// thread without a lock: threads drawing at once only get each other's values.
// [any thread; lock-free]
float quickRandom();

// Advances the process-wide generator as `draws` calls of quickRandom would,
// for a resting module that keeps the sequence the others see without using
// its values. [any thread; lock-free]
void skipQuickRandom(int32_t draws);

// Sets the process-wide words (tests and deterministic renders).
void setQuickRandomState(uint32_t x, uint32_t y);

// Fast 2^x: n = round(x - 0.5) (via the 1.5 * 2^23 trick), f = x - n,
// p = ((0.079440236 f + 0.22449434) f + 0.69606566) f + 1, result p * 2^n.
// Relative error about 1e-4 for |x| < 126; outside that range, or for a
// non-finite x, the result is meaningless but the call is harmless.
inline float fastExp2(float x) {
    const float t = (x - 0.5f) + 12582912.0f;
    const int32_t n = int32_t(std::bit_cast<uint32_t>(t) & 0x7FFFFFu) - 0x400000;
    const float f = x - float(n);
    const float p = ((0.079440236f * f + 0.22449434f) * f + 0.69606566f) * f + 1.0f;
    return std::bit_cast<float>(std::bit_cast<uint32_t>(p) + (uint32_t(n) << 23));
}

// v limited to lo..hi without branches: (|v - lo| + lo + hi - |v - hi|) / 2.
// A NaN v gives NaN.
inline double limitRange(double v, double lo, double hi) {
    return (std::fabs(v - lo) + lo + hi - std::fabs(v - hi)) * 0.5;
}
inline float limitRange(float v, float lo, float hi) {
    return (std::fabs(v - lo) + lo + hi - std::fabs(v - hi)) * 0.5f;
}

// 0 for a denormal, infinite or NaN value (exponent field all zeros or all
// ones), else the value itself.
inline float clearAbnormal(float v) {
    const uint32_t e = std::bit_cast<uint32_t>(v) & 0x7F800000u;
    return (e == 0 || e == 0x7F800000u) ? 0.0f : v;
}

}  // namespace OX_FastMath
