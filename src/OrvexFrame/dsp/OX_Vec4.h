#pragma once
// Four-lane single-precision vectors for the DSP kernels: a GCC vector type
// (SSE2 registers on x86-64) with the few helpers the kernels need, and
// plain scalar forms of the same operations that tests use as a reference.
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

namespace OX_Vec4 {

typedef float F4 __attribute__((vector_size(16)));

// Loads and stores accept any alignment; on aligned memory they compile to
// the aligned forms.
inline F4 load(const float* p) {
    F4 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline void store(float* p, F4 v) { std::memcpy(p, &v, sizeof v); }

inline F4 splat(float x) { return F4{x, x, x, x}; }

inline F4 min(F4 a, F4 b) { return a < b ? a : b; }
inline F4 max(F4 a, F4 b) { return a > b ? a : b; }

// The processor's reciprocal-square-root estimate (relative error below
// 1.5 * 2^-12); callers that need more accuracy add a Newton step.
inline F4 rsqrtEstimate(F4 v) {
#if defined(__SSE2__)
    return reinterpret_cast<F4>(_mm_rsqrt_ps(reinterpret_cast<__m128>(v)));
#else
    return F4{1.0f / std::sqrt(v[0]), 1.0f / std::sqrt(v[1]), 1.0f / std::sqrt(v[2]),
              1.0f / std::sqrt(v[3])};
#endif
}

// Scalar reference: the exact reciprocal square root of every lane.
inline F4 rsqrtReference(F4 v) {
    F4 r;
    for (int i = 0; i < 4; ++i) r[i] = 1.0f / std::sqrt(v[i]);
    return r;
}

}  // namespace OX_Vec4
