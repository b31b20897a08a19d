#pragma once
// Four-lane single-precision vectors for the DSP kernels: a GCC vector type
// (SSE2 registers on x86-64) with the few helpers the kernels need, and
// plain scalar forms of the same operations that tests use as a reference.
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

// Forced inline: kernels built for another instruction set (a target
// switch inside one file) inline these helpers instead of calling the
// baseline copies.
#define OX_VEC4_INLINE inline __attribute__((always_inline))

namespace OX_Vec4 {

typedef float F4 __attribute__((vector_size(16)));

// Loads and stores accept any alignment; on aligned memory they compile to
// the aligned forms.
OX_VEC4_INLINE F4 load(const float* p) {
    F4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

OX_VEC4_INLINE void store(float* p, F4 v) { std::memcpy(p, &v, sizeof v); }

OX_VEC4_INLINE F4 splat(float x) { return F4{x, x, x, x}; }
// +0 into `count` floats from p, sixteen a turn (count a multiple of 16):
// inline stores where a call into the library's fill would cost more than
// the few stores of a chunk.
OX_VEC4_INLINE void clearSixteens(float* p, int32_t count) {
    const F4 zero = splat(0.0f);
    for (int32_t s = 0; s < count; s += 16) {
        store(p + s, zero);
        store(p + s + 4, zero);
        store(p + s + 8, zero);
        store(p + s + 12, zero);
    }
}

// a < b ? a : b and a > b ? a : b per lane (a NaN in a gives b): exactly
// what minps and maxps do, which the compiler does not see in the
// comparison form.
OX_VEC4_INLINE F4 min(F4 a, F4 b) {
#if defined(__SSE__)
    return reinterpret_cast<F4>(_mm_min_ps(reinterpret_cast<__m128>(a), reinterpret_cast<__m128>(b)));
#else
    return a < b ? a : b;
#endif
}
OX_VEC4_INLINE F4 max(F4 a, F4 b) {
#if defined(__SSE__)
    return reinterpret_cast<F4>(_mm_max_ps(reinterpret_cast<__m128>(a), reinterpret_cast<__m128>(b)));
#else
    return a > b ? a : b;
#endif
}

// |v| per lane (the sign bit cleared).
OX_VEC4_INLINE F4 abs(F4 v) {
    using I4 = int32_t __attribute__((vector_size(16)));
    return reinterpret_cast<F4>(reinterpret_cast<I4>(v) & 0x7FFFFFFF);
}

// A non-negative `magnitude` with the sign bit of `sign` (two operations
// where copySign needs three).
OX_VEC4_INLINE F4 withSignOf(F4 magnitude, F4 sign) {
    using I4 = int32_t __attribute__((vector_size(16)));
    return reinterpret_cast<F4>((reinterpret_cast<I4>(sign) & int32_t(0x80000000u)) | reinterpret_cast<I4>(magnitude));
}

// |magnitude| with the sign bit of `sign`.
OX_VEC4_INLINE F4 copySign(F4 magnitude, F4 sign) {
    using I4 = int32_t __attribute__((vector_size(16)));
    return reinterpret_cast<F4>((reinterpret_cast<I4>(sign) & int32_t(0x80000000u)) |
                                (reinterpret_cast<I4>(magnitude) & 0x7FFFFFFF));
}

// x - floor(x) in [0, 1) per lane, through a conversion to integers (which
// the baseline instruction set has, unlike a floor). Values beyond 2^23 are
// whole numbers already and give 0, as do NaN and infinities.
OX_VEC4_INLINE F4 fraction(F4 x) {
    using I4 = int32_t __attribute__((vector_size(16)));
    const I4 ok = abs(x) < splat(8388608.0f);
    const F4 xs = ok ? x : splat(0.0f);
    const F4 t = __builtin_convertvector(__builtin_convertvector(xs, I4), F4);
    F4 f = xs - t;
    f = f < 0.0f ? f + 1.0f : f;
    return f >= 1.0f ? splat(0.0f) : f;
}

// The processor's reciprocal-square-root estimate (relative error below
// 1.5 * 2^-12); callers that need more accuracy add a Newton step.
OX_VEC4_INLINE F4 rsqrtEstimate(F4 v) {
#if defined(__SSE__)
    return reinterpret_cast<F4>(_mm_rsqrt_ps(reinterpret_cast<__m128>(v)));
#else
    return F4{1.0f / std::sqrt(v[0]), 1.0f / std::sqrt(v[1]), 1.0f / std::sqrt(v[2]),
              1.0f / std::sqrt(v[3])};
#endif
}

// Scalar reference: the exact reciprocal square root of every lane.
OX_VEC4_INLINE F4 rsqrtReference(F4 v) {
    F4 r;
    for (int i = 0; i < 4; ++i) r[i] = 1.0f / std::sqrt(v[i]);
    return r;
}

}  // namespace OX_Vec4
