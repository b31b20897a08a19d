#pragma once
// tanh of four floats at once with the same bits, for every float, as the
// GNU C library's tanhf of our build systems (the classic routine: tanh from
// e^(2|x|) - 1 by an argument reduction with k ln 2 in two parts and a
// rational correction; a library with another routine gives other bits, and
// the test says so). A module that saturated with std::tanh a sample at a
// time keeps its output bit for bit and pays a fraction of the calls.
//
// The scalar routine branches on |x| and on the reduction's k; here every
// lane takes the same operations through every form, each form with the
// library's own operations in its order (no contraction: the baseline build
// has no FMA, and the AVX builds enable AVX alone), and a select keeps the
// form the lane's branch would take. Non-finite lanes go to std::tanh.
#include <cmath>
#include <cstdint>

#include "OrvexFrame/dsp/OX_Vec4.h"

namespace OX_TanhLanes {

using OX_Vec4::F4;
using I4 = int32_t __attribute__((vector_size(16)));
using U4 = uint32_t __attribute__((vector_size(16)));

OX_VEC4_INLINE F4 tanh(F4 x) {
    const I4 bits = reinterpret_cast<I4>(x);
    const I4 ix = bits & 0x7FFFFFFF;
    const F4 ax = reinterpret_cast<F4>(ix);
    const F4 one = OX_Vec4::splat(1.0f);

    // |x| >= 1 takes u = e^(2|x|) - 1, below it u = e^(-2|x|) - 1.
    const I4 wide = ix >= 0x3F800000;
    const F4 a = wide ? ax + ax : ax * -2.0f;
    const I4 ia = reinterpret_cast<I4>(a) & 0x7FFFFFFF;

    // a = k ln 2 + r + c: k rounded away from zero from a / ln 2 beyond
    // 1.5 ln 2, -1 from 0.5 ln 2 (a is negative there: the wide lanes start
    // at 2), 0 below, where the reduction's operations leave a as it is and
    // c at 0.
    const F4 half = wide ? OX_Vec4::splat(0.5f) : OX_Vec4::splat(-0.5f);
    const I4 rounded = __builtin_convertvector(1.4426950216e+00f * a + half, I4);
    const I4 k = ia > 0x3F851591 ? rounded : (ia > 0x3EB17218 ? I4{} - 1 : I4{});
    const F4 t = __builtin_convertvector(k, F4);
    const F4 hi = a - t * 6.9313812256e-01f;
    const F4 lo = t * 9.0580006145e-06f;
    const F4 r = hi - lo;
    const F4 c = (hi - r) - lo;

    const F4 hfx = 0.5f * r;
    const F4 hxs = r * hfx;
    const F4 r1 = one + hxs * (-3.3333335072e-02f +
                               hxs * (1.5873016091e-03f +
                                      hxs * (-7.9365076090e-05f + hxs * (4.0082177293e-06f + hxs * -2.0109921195e-07f))));
    const F4 s = 3.0f - r1 * hfx;
    const F4 e0 = hxs * ((r1 - s) / (6.0f - r * s));
    const F4 atZero = r - (r * e0 - hxs);
    const F4 e = (r * (e0 - c) - c) - hxs;
    const F4 atMinusOne = 0.5f * (r - e) - 0.5f;
    // Scaling by 2^k adds k to the exponent field.
    const U4 scale = reinterpret_cast<U4>(k) << 23;
    const F4 twoToMinusK = reinterpret_cast<F4>((reinterpret_cast<U4>(0x7F - k)) << 23);
    const auto scaled = [&scale](F4 v) __attribute__((always_inline)) {
        return reinterpret_cast<F4>(reinterpret_cast<U4>(v) + scale);
    };
    const F4 outer = scaled(one - (e - r)) - one;          // k <= -2 or k > 56
    const F4 near = scaled((one - twoToMinusK) - (e - r));  // 2 <= k <= 22: 1 - 2^-k exactly
    const F4 far = scaled((r - (e + twoToMinusK)) + one);   // 23 <= k <= 56
    F4 u = k < 23 ? near : far;
    u = ((k <= -2) | (k > 56)) ? outer : u;
    u = k == -1 ? atMinusOne : u;
    u = k == 0 ? atZero : u;
    u = ia <= 0x32FFFFFF ? a : u;  // |a| < 2^-25: a itself

    // tanh |x| = 1 - 2 / (u + 2) on the wide lanes, -u / (u + 2) below,
    // 1 from 22 on; the sign of x after; x (1 + x) below 2^-55.
    const F4 q = (wide ? OX_Vec4::splat(2.0f) : -u) / (u + 2.0f);
    F4 z = wide ? one - q : q;
    z = ix >= 0x41B00000 ? one : z;
    z = bits < 0 ? -z : z;
    z = ix < 0x24000000 ? x * (one + x) : z;

    const I4 nonFinite = ix >= 0x7F800000;
    if (__builtin_expect((nonFinite[0] | nonFinite[1] | nonFinite[2] | nonFinite[3]) != 0, 0))
        for (int32_t i = 0; i < 4; ++i)
            if (nonFinite[i]) z[i] = std::tanh(x[i]);
    return z;
}

}  // namespace OX_TanhLanes
