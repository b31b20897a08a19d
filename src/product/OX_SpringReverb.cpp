#include "product/OX_SpringReverb.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "OrvexFrame/dsp/OX_CpuFeatures.h"
#include "OrvexFrame/dsp/OX_FastMath.h"
#include "OrvexFrame/engine/OX_Globals.h"
#include "OrvexFrame/engine/OX_ImmediateConstant.h"
#include "OrvexFrame/std/OX_HotPath.h"
#include "OrvexFrame/std/OX_Memory.h"
#include "ObjectLibrary/OX_ModuleKit.h"

using OX_FastMath::limitRange;

namespace {

constexpr float kDbToLog = 0.11512925464970228f;  // ln(10) / 20
constexpr float kTiny = 1e-10f;                     // keeps recursive states off zero and denormals

using namespace OX_ModuleKit;
constexpr ParameterTable<OX_SpringReverb::kParameterCount> kParameters = [] {
    ParameterTable<OX_SpringReverb::kParameterCount> t{};
    t[OX_SpringReverb::kDrive] = floatParameter("Drive", "Drive", -12.0f, 24.0f, 0.0f);
    t[OX_SpringReverb::kTone] = floatParameter("Tone", "Tone", 0.0f, 24.0f, 12.0f);
    t[OX_SpringReverb::kTension] = floatParameter("Tension", "Tension", -25.0f, 25.0f, 0.0f);
    t[OX_SpringReverb::kDecay] = floatParameter("Decay", "Decay", 0.0f, 100.0f, 50.0f);
    t[OX_SpringReverb::kWidth] = floatParameter("Width", "Width", 0.0f, 100.0f, 0.0f);
    t[OX_SpringReverb::kDry] = floatParameter("Dry", "Dry", 0.0f, 100.0f, 100.0f);
    t[OX_SpringReverb::kWet] = floatParameter("Wet", "Wet", 0.0f, 100.0f, 50.0f);
    t[OX_SpringReverb::kShake] = floatParameter("Shake", "Shake", -0.5f, 0.5f, 0.0f);
    return t;
}();
static_assert(isCompleteTable(kParameters));

void placeholder(OnePoleLowpass& f) {
    f.setCorner(1000.0f, 44100.0f);
    f.y = kTiny;
}

void placeholder(BiquadSection& b) {
    b.type = BiquadSection::lowPass;
    b.frequency = 1000.0f;
    b.q = 1.0f;
    b.rate = 44100.0f;
    b.inverseRate = 1.0f / 44100.0f;
    b.design();
    b.clearState();
}

#if defined(__SSE2__)

// Two channels side by side in the low lanes of a vector (the upper two
// lanes carry zeros along), each lane with the arithmetic of the scalar
// filters: the conversions to and from double, which bound the host-rate
// stages, serve both channels at once.

// OX_SpringReverb::soft per lane: x clamped to -1 .. 1 first (maxps and
// minps pass a NaN through as their second operand), where the polynomial
// gives exactly -1 and 1, then NaN lanes cleared to +0.
inline __m128 softPair(__m128 x) {
    const __m128 clamped = _mm_min_ps(_mm_set1_ps(1.0f), _mm_max_ps(_mm_set1_ps(-1.0f), x));
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), clamped);
    const __m128 r = _mm_mul_ps(_mm_sub_ps(_mm_set1_ps(2.0f), magnitude), clamped);
    return _mm_and_ps(_mm_cmpord_ps(x, x), r);
}

struct OnePolePair {
    __m128 y, c;
    OnePolePair(const OnePoleLowpass& l, const OnePoleLowpass& r)
        : y(_mm_setr_ps(l.y, r.y, 0.0f, 0.0f)), c(_mm_setr_ps(l.c, r.c, 0.0f, 0.0f)) {}
    __m128 step(__m128 u) {
        y = _mm_add_ps(y, _mm_mul_ps(_mm_sub_ps(u, y), c));
        return y;
    }
    void save(OnePoleLowpass& l, OnePoleLowpass& r) const {
        alignas(16) float v[4];
        _mm_store_ps(v, y);
        l.y = v[0];
        r.y = v[1];
    }
};

struct BiquadPair {
    __m128 b0, b1, b2, s1, s2;
    __m128d a1, a2;
    BiquadPair(const BiquadSection& l, const BiquadSection& r)
        : b0(_mm_setr_ps(l.b0, r.b0, 0.0f, 0.0f)),
          b1(_mm_setr_ps(l.b1, r.b1, 0.0f, 0.0f)),
          b2(_mm_setr_ps(l.b2, r.b2, 0.0f, 0.0f)),
          s1(_mm_setr_ps(l.s1, r.s1, 0.0f, 0.0f)),
          s2(_mm_setr_ps(l.s2, r.s2, 0.0f, 0.0f)),
          a1(_mm_setr_pd(double(l.a1), double(r.a1))),
          a2(_mm_setr_pd(double(l.a2), double(r.a2))) {}
    // BiquadSection::step on both lanes.
    __m128 step(__m128 x) {
        const __m128 y = _mm_add_ps(_mm_mul_ps(b0, x), s1);
        const __m128d yd = _mm_cvtps_pd(y);
        const __m128d n1 = _mm_add_pd(_mm_cvtps_pd(s2), _mm_sub_pd(_mm_cvtps_pd(_mm_mul_ps(b1, x)), _mm_mul_pd(a1, yd)));
        const __m128d n2 = _mm_sub_pd(_mm_cvtps_pd(_mm_mul_ps(b2, x)), _mm_mul_pd(a2, yd));
        s1 = _mm_cvtpd_ps(n1);
        s2 = _mm_cvtpd_ps(n2);
        return y;
    }
    void save(BiquadSection& l, BiquadSection& r) const {
        alignas(16) float v1[4], v2[4];
        _mm_store_ps(v1, s1);
        _mm_store_ps(v2, s2);
        l.s1 = v1[0];
        r.s1 = v1[1];
        l.s2 = v2[0];
        r.s2 = v2[1];
    }
};

#if defined(__x86_64__)
// Two BiquadPairs side by side (lanes 0-1 the first pair's, 2-3 the
// second's), each lane with BiquadSection::step's arithmetic, the double
// part of all four in one 256-bit vector: half the conversions to and from
// double of two pairs, which bound the loops that run two filters at once.
struct BiquadQuad {
    __m128 b0, b1, b2, s1, s2;
    __m256d a1, a2;
    __attribute__((target("avx"))) BiquadQuad(const BiquadPair& low, const BiquadPair& high)
        : b0(_mm_movelh_ps(low.b0, high.b0)),
          b1(_mm_movelh_ps(low.b1, high.b1)),
          b2(_mm_movelh_ps(low.b2, high.b2)),
          s1(_mm_movelh_ps(low.s1, high.s1)),
          s2(_mm_movelh_ps(low.s2, high.s2)),
          a1(_mm256_set_m128d(high.a1, low.a1)),
          a2(_mm256_set_m128d(high.a2, low.a2)) {}
    __attribute__((target("avx"), always_inline)) __m128 step(__m128 x) {
        const __m128 y = _mm_add_ps(_mm_mul_ps(b0, x), s1);
        const __m256d yd = _mm256_cvtps_pd(y);
        const __m256d n1 =
            _mm256_add_pd(_mm256_cvtps_pd(s2), _mm256_sub_pd(_mm256_cvtps_pd(_mm_mul_ps(b1, x)), _mm256_mul_pd(a1, yd)));
        const __m256d n2 = _mm256_sub_pd(_mm256_cvtps_pd(_mm_mul_ps(b2, x)), _mm256_mul_pd(a2, yd));
        s1 = _mm256_cvtpd_ps(n1);
        s2 = _mm256_cvtpd_ps(n2);
        return y;
    }
    // The states back into the pairs (their lanes 0-1, which they save).
    __attribute__((target("avx"))) void split(BiquadPair& low, BiquadPair& high) const {
        low.s1 = s1;
        low.s2 = s2;
        high.s1 = _mm_movehl_ps(s1, s1);
        high.s2 = _mm_movehl_ps(s2, s2);
    }
};
#endif

#endif

}  // namespace

// --- sine LFO ---------------------------------------------------------------------

void OX_SpringReverb::SineLfo::fill() {
    float angle = 0.0f;
    for (int32_t k = 0; k < kTableSize; ++k) {
        table[k] = std::sin(angle);
        angle += 0.0030679617f;
    }
    filled = 1;
}

// --- spring line --------------------------------------------------------------

bool OX_SpringReverb::SpringLine::create(int32_t lineIndex) {
    index = lineIndex;
    bool ok = true;
    for (OX_SampleDelay& d : delay) ok = d.create(OX_SampleDelay::kDefaultLength) && ok;
    return ok;
}

void OX_SpringReverb::SpringLine::destroy() {
    for (OX_SampleDelay& d : delay) d.destroy();
}

void OX_SpringReverb::SpringLine::clear() {
    for (OX_SampleDelay& d : delay) d.clear();
    std::memset(s1, 0, sizeof s1);
    std::memset(s2, 0, sizeof s2);
    mLowpass.y = feedbackLowpass.y = eLowpass.y = kTiny;
    lastM = lastE = lastFeedback = 0.0f;
}

void OX_SpringReverb::SpringLine::setChain(int32_t k, const BiquadSection& design) {
    b0[k] = design.b0;
    b1[k] = design.b1;
    b2[k] = design.b2;
    a1[k] = double(design.a1);
    a2[k] = double(design.a2);
}

void OX_SpringReverb::SpringLine::setDispersion(float frequency, float q, float ratio) {
    BiquadSection main, last;
    main.set(BiquadSection::allPass, frequency, q, rate);
    last.set(BiquadSection::allPass, ratio * frequency, q, rate);
    setChain(0, main);
    setChain(1, main);
    setChain(2, main);
    setChain(3, last);
}

namespace {

using SpringLine = OX_SpringReverb::SpringLine;

// The line's work before its chains from the four rings' reads c, m, e, g:
// steps the low-passes and answers the chains' inputs A, B, C, D in `in`.
// `L` is the line or a copy of its filter states and gains.
template <class L>
inline void lineInputsFrom(L& l, float c, float m, float e, float g, float x, float in[4]) {
    const float o = l.lastFeedback;
    const float p = l.lastE;
    l.lastFeedback = l.feedbackLowpass.step(l.lastM);
    l.lastM = m - l.mLowpass.step(m);
    l.lastE = e - l.eLowpass.step(e);
    in[0] = o * l.t + x;
    in[1] = (l.u + 1.0f) * c - l.u * g;
    in[2] = p * l.w;
    in[3] = l.u * c + (1.0f - l.u) * g;
}

// The line's work before its chains: reads the rings, steps the low-passes
// and answers the chains' inputs A, B, C, D in `in` and the output.
inline float lineInputs(SpringLine& l, float x, float in[4]) {
    const float c = l.delay[0].read(l.readDelay[0]);
    const float m = l.delay[1].read(l.readDelay[1]);
    const float e = l.delay[2].read(l.readDelay[2]);
    const float g = l.delay[3].read(l.readDelay[3]);
    lineInputsFrom(l, c, m, e, g, x, in);
    return e;
}

// The most samples a pass over the rings takes at once.
constexpr int32_t kPassSamples = 64;

// True when, over n samples, every ring read of both lines reaches back
// before the first of them: a read with delay d at sample i takes the
// value written at sample i - d - 1, which an earlier call wrote for every
// i < n when d >= n - 1. Then the n samples' ring reads and low-passes can
// all be taken first and the chains' outputs written after.
bool ringsReachOver(const SpringLine& first, const SpringLine& second, int32_t n) {
    for (int32_t k = 0; k < 4; ++k)
        if (first.readDelay[k] < n - 1 || second.readDelay[k] < n - 1) return false;
    return true;
}

// lineInputs for n samples in a row on copies of the line's states (a
// store into `in` could be one of them, which made every sample load them
// again), the rings read ahead as ringsReachOver allows; `e` takes the
// outputs.
void lineInputsAhead(SpringLine& l, const float* x, float (*in)[4], float* e, int32_t n) {
    struct {
        OnePoleLowpass mLowpass, feedbackLowpass, eLowpass;
        float t, w, u, lastM, lastE, lastFeedback;
    } s{l.mLowpass, l.feedbackLowpass, l.eLowpass, l.t, l.w, l.u, l.lastM, l.lastE, l.lastFeedback};
    const int32_t d0 = l.readDelay[0], d1 = l.readDelay[1], d2 = l.readDelay[2], d3 = l.readDelay[3];
    for (int32_t i = 0; i < n; ++i) {
        const float c = l.delay[0].read(d0 - i);
        const float m = l.delay[1].read(d1 - i);
        e[i] = l.delay[2].read(d2 - i);
        const float g = l.delay[3].read(d3 - i);
        lineInputsFrom(s, c, m, e[i], g, x[i], in[i]);
    }
    l.mLowpass = s.mLowpass;
    l.feedbackLowpass = s.feedbackLowpass;
    l.eLowpass = s.eLowpass;
    l.lastM = s.lastM;
    l.lastE = s.lastE;
    l.lastFeedback = s.lastFeedback;
}

inline void lineOutputs(SpringLine& l, const float out[4]) {
    l.delay[0].write(out[0]);
    l.delay[1].write(out[3]);
    l.delay[2].write(out[1]);
    l.delay[3].write(out[2]);
}

// lineOutputs for a pass of m samples whose ring reads were all taken
// before (ringsReachOver): each ring's m writes in a row (the rings are
// apart, so their order among the rings changes nothing), and the outputs
// `e` into `x`.
inline void lineOutputsPass(SpringLine& l, const float (*out)[4], const float* e, float* x, int32_t m) {
    l.delay[0].writeEvery(&out[0][0], 4, m);
    l.delay[1].writeEvery(&out[0][3], 4, m);
    l.delay[2].writeEvery(&out[0][1], 4, m);
    l.delay[3].writeEvery(&out[0][2], 4, m);
    std::memcpy(x, e, sizeof(float) * size_t(m));
}

#if defined(__SSE2__)

// The four lanes' coefficients in registers.
struct ChainCoefficients {
    __m128 b0, b1, b2;
    __m128d a1Low, a1High, a2Low, a2High;
    explicit ChainCoefficients(const SpringLine& l)
        : b0(_mm_load_ps(l.b0)),
          b1(_mm_load_ps(l.b1)),
          b2(_mm_load_ps(l.b2)),
          a1Low(_mm_load_pd(l.a1)),
          a1High(_mm_load_pd(l.a1 + 2)),
          a2Low(_mm_load_pd(l.a2)),
          a2High(_mm_load_pd(l.a2 + 2)) {}
};

// BiquadSection::step on four lanes: y = b0 x + s1 in float; the new states
// s1 = s2 + (b1 x - a1 y) and s2 = b2 x - a2 y formed in double and stored
// as floats.
inline __m128 chainStep(const ChainCoefficients& k, __m128 x, float* s1p, float* s2p) {
    const __m128 y = _mm_add_ps(_mm_mul_ps(k.b0, x), _mm_load_ps(s1p));
    const __m128 bx1 = _mm_mul_ps(k.b1, x);
    const __m128 bx2 = _mm_mul_ps(k.b2, x);
    const __m128 s2 = _mm_load_ps(s2p);
    const __m128d yLow = _mm_cvtps_pd(y), yHigh = _mm_cvtps_pd(_mm_movehl_ps(y, y));
    const __m128d bx1Low = _mm_cvtps_pd(bx1), bx1High = _mm_cvtps_pd(_mm_movehl_ps(bx1, bx1));
    const __m128d bx2Low = _mm_cvtps_pd(bx2), bx2High = _mm_cvtps_pd(_mm_movehl_ps(bx2, bx2));
    const __m128d s2Low = _mm_cvtps_pd(s2), s2High = _mm_cvtps_pd(_mm_movehl_ps(s2, s2));
    const __m128d n1Low = _mm_add_pd(s2Low, _mm_sub_pd(bx1Low, _mm_mul_pd(k.a1Low, yLow)));
    const __m128d n1High = _mm_add_pd(s2High, _mm_sub_pd(bx1High, _mm_mul_pd(k.a1High, yHigh)));
    const __m128d n2Low = _mm_sub_pd(bx2Low, _mm_mul_pd(k.a2Low, yLow));
    const __m128d n2High = _mm_sub_pd(bx2High, _mm_mul_pd(k.a2High, yHigh));
    _mm_store_ps(s1p, _mm_movelh_ps(_mm_cvtpd_ps(n1Low), _mm_cvtpd_ps(n1High)));
    _mm_store_ps(s2p, _mm_movelh_ps(_mm_cvtpd_ps(n2Low), _mm_cvtpd_ps(n2High)));
    return y;
}

void processPairSse2(SpringLine& first, SpringLine& second, float* x0, float* x1, int32_t n) {
    const ChainCoefficients k0(first), k1(second);
    for (int32_t i = 0; i < n; ++i) {
        alignas(16) float v0[4], v1[4];
        const float e0 = lineInputs(first, x0[i], v0);
        const float e1 = lineInputs(second, x1[i], v1);
        __m128 a = _mm_load_ps(v0);
        __m128 b = _mm_load_ps(v1);
        for (int32_t s = 0; s < SpringLine::kStages; ++s) {
            a = chainStep(k0, a, first.s1[s], first.s2[s]);
            b = chainStep(k1, b, second.s1[s], second.s2[s]);
        }
        _mm_store_ps(v0, a);
        _mm_store_ps(v1, b);
        lineOutputs(first, v0);
        lineOutputs(second, v1);
        x0[i] = e0;
        x1[i] = e1;
    }
}

#endif

#if defined(__x86_64__)

// The same with AVX: the four lanes' double arithmetic in one 256-bit
// vector, which needs a quarter of the conversions and no shuffles. Only AVX
// (no FMA) is enabled, so nothing can be contracted.
__attribute__((target("avx"), always_inline)) inline __m128 chainStepAvx(__m128 b0, __m128 b1, __m128 b2, __m256d a1,
                                                                         __m256d a2, __m128 x, float* s1p, float* s2p) {
    const __m128 y = _mm_add_ps(_mm_mul_ps(b0, x), _mm_load_ps(s1p));
    const __m256d yd = _mm256_cvtps_pd(y);
    const __m256d bx1 = _mm256_cvtps_pd(_mm_mul_ps(b1, x));
    const __m256d bx2 = _mm256_cvtps_pd(_mm_mul_ps(b2, x));
    const __m256d s2 = _mm256_cvtps_pd(_mm_load_ps(s2p));
    _mm_store_ps(s1p, _mm256_cvtpd_ps(_mm256_add_pd(s2, _mm256_sub_pd(bx1, _mm256_mul_pd(a1, yd)))));
    _mm_store_ps(s2p, _mm256_cvtpd_ps(_mm256_sub_pd(bx2, _mm256_mul_pd(a2, yd))));
    return y;
}

// The same for b2 = 1 in every lane, as the all-pass design gives: b2 x is
// then x itself, whose double the stage before already formed (its y), so
// the product and one conversion drop out. `xd` is x in double on entry and
// y in double on return.
__attribute__((target("avx"), always_inline)) inline __m128 chainStepAvxUnit(__m128 b0, __m128 b1, __m256d a1,
                                                                             __m256d a2, __m128 x, __m256d& xd,
                                                                             float* s1p, float* s2p) {
    const __m128 y = _mm_add_ps(_mm_mul_ps(b0, x), _mm_load_ps(s1p));
    const __m256d yd = _mm256_cvtps_pd(y);
    const __m256d bx1 = _mm256_cvtps_pd(_mm_mul_ps(b1, x));
    const __m256d s2 = _mm256_cvtps_pd(_mm_load_ps(s2p));
    _mm_store_ps(s1p, _mm256_cvtpd_ps(_mm256_add_pd(s2, _mm256_sub_pd(bx1, _mm256_mul_pd(a1, yd)))));
    _mm_store_ps(s2p, _mm256_cvtpd_ps(_mm256_sub_pd(xd, _mm256_mul_pd(a2, yd))));
    xd = yd;
    return y;
}

template <bool unitB2>
__attribute__((target("avx"))) void processPairAvxWith(SpringLine& first, SpringLine& second, float* x0, float* x1,
                                                       int32_t n) {
    const __m128 b00 = _mm_load_ps(first.b0), b10 = _mm_load_ps(first.b1), b20 = _mm_load_ps(first.b2);
    const __m256d a10 = _mm256_loadu_pd(first.a1), a20 = _mm256_loadu_pd(first.a2);
    const __m128 b01 = _mm_load_ps(second.b0), b11 = _mm_load_ps(second.b1), b21 = _mm_load_ps(second.b2);
    const __m256d a11 = _mm256_loadu_pd(second.a1), a21 = _mm256_loadu_pd(second.a2);
    // Both lines' sixteen stages on a pair of chain inputs, written out (as
    // a loop, its counters and the copies between turns came on top).
    auto chains = [&](__m128& a, __m128& b) __attribute__((always_inline, target("avx"))) {
        if constexpr (unitB2) {
            __m256d ad = _mm256_cvtps_pd(a), bd = _mm256_cvtps_pd(b);
#pragma GCC unroll 16
            for (int32_t s = 0; s < SpringLine::kStages; ++s) {
                a = chainStepAvxUnit(b00, b10, a10, a20, a, ad, first.s1[s], first.s2[s]);
                b = chainStepAvxUnit(b01, b11, a11, a21, b, bd, second.s1[s], second.s2[s]);
            }
        } else {
#pragma GCC unroll 16
            for (int32_t s = 0; s < SpringLine::kStages; ++s) {
                a = chainStepAvx(b00, b10, b20, a10, a20, a, first.s1[s], first.s2[s]);
                b = chainStepAvx(b01, b11, b21, a11, a21, b, second.s1[s], second.s2[s]);
            }
        }
    };
    int32_t i = 0;
    // Where the rings allow (ringsReachOver: at the usual rates and
    // tensions always), a pass of up to 64 samples takes each line's ring
    // reads and low-passes first, then both lines' chains, then the rings'
    // writes: every value the same, each loop with the registers it needs.
    while (i < n) {
        const int32_t m = std::min(n - i, kPassSamples);
        if (!ringsReachOver(first, second, m)) break;
        alignas(16) float in0[kPassSamples][4], in1[kPassSamples][4];
        alignas(16) float e0[kPassSamples], e1[kPassSamples];
        lineInputsAhead(first, x0 + i, in0, e0, m);
        lineInputsAhead(second, x1 + i, in1, e1, m);
        for (int32_t j = 0; j < m; ++j) {
            __m128 a = _mm_load_ps(in0[j]);
            __m128 b = _mm_load_ps(in1[j]);
            chains(a, b);
            _mm_store_ps(in0[j], a);
            _mm_store_ps(in1[j], b);
        }
        lineOutputsPass(first, in0, e0, x0 + i, m);
        lineOutputsPass(second, in1, e1, x1 + i, m);
        i += m;
    }
    for (; i < n; ++i) {
        alignas(16) float v0[4], v1[4];
        const float e0 = lineInputs(first, x0[i], v0);
        const float e1 = lineInputs(second, x1[i], v1);
        __m128 a = _mm_load_ps(v0);
        __m128 b = _mm_load_ps(v1);
        chains(a, b);
        _mm_store_ps(v0, a);
        _mm_store_ps(v1, b);
        lineOutputs(first, v0);
        lineOutputs(second, v1);
        x0[i] = e0;
        x1[i] = e1;
    }
    _mm256_zeroupper();
}

// True when b2 is exactly 1 in every lane of both lines.
bool unitB2(const SpringLine& first, const SpringLine& second) {
    for (int32_t k = 0; k < 4; ++k)
        if (first.b2[k] != 1.0f || second.b2[k] != 1.0f) return false;
    return true;
}

void processPairAvx(SpringLine& first, SpringLine& second, float* x0, float* x1, int32_t n) {
    if (unitB2(first, second))
        processPairAvxWith<true>(first, second, x0, x1, n);
    else
        processPairAvxWith<false>(first, second, x0, x1, n);
}

const bool kHasAvx = OX_CpuFeatures::hasAvx();
std::atomic<bool> gBaselineOnly{false};
// The AVX builds run (the springs' path, the shake, the host-rate stages
// and the resting wobble) unless a test keeps the baseline ones.
inline bool wide() { return kHasAvx && !gBaselineOnly.load(std::memory_order_relaxed); }

#endif

// The lanes one by one, for processors without the vector paths.
void processPairPortable(SpringLine& first, SpringLine& second, float* x0, float* x1, int32_t n) {
    SpringLine* lines[2] = {&first, &second};
    float* xs[2] = {x0, x1};
    for (int32_t i = 0; i < n; ++i)
        for (int32_t j = 0; j < 2; ++j) {
            SpringLine& l = *lines[j];
            float v[4];
            const float e = lineInputs(l, xs[j][i], v);
            for (int32_t s = 0; s < SpringLine::kStages; ++s)
                for (int32_t c = 0; c < 4; ++c) {
                    const float x = v[c];
                    const float y = l.b0[c] * x + l.s1[s][c];
                    l.s1[s][c] = float(double(l.s2[s][c]) + (double(l.b1[c] * x) - l.a1[c] * double(y)));
                    l.s2[s][c] = float(double(l.b2[c] * x) - l.a2[c] * double(y));
                    v[c] = y;
                }
            lineOutputs(l, v);
            xs[j][i] = e;
        }
}

}  // namespace

bool OX_SpringReverb::hasWidePath() {
#if defined(__x86_64__)
    return kHasAvx;
#else
    return false;
#endif
}

void OX_SpringReverb::useBaselineOnly(bool baselineOnly) {
#if defined(__x86_64__)
    gBaselineOnly.store(baselineOnly, std::memory_order_relaxed);
#else
    (void)baselineOnly;
#endif
}

bool OX_SpringReverb::SpringLine::hasPath(Path path) {
    switch (path) {
        case Path::portable: return true;
#if defined(__SSE2__)
        case Path::sse2: return true;
#endif
#if defined(__x86_64__)
        case Path::avx: return kHasAvx;
#endif
        default: return false;
    }
}

void OX_SpringReverb::SpringLine::processPairWith(Path path, SpringLine& first, SpringLine& second, float* x0,
                                                  float* x1, int32_t n) {
    switch (hasPath(path) ? path : Path::portable) {
#if defined(__x86_64__)
        case Path::avx: processPairAvx(first, second, x0, x1, n); return;
#endif
#if defined(__SSE2__)
        case Path::sse2: processPairSse2(first, second, x0, x1, n); return;
#endif
        default: processPairPortable(first, second, x0, x1, n); return;
    }
}

void OX_SpringReverb::SpringLine::processPair(SpringLine& first, SpringLine& second, float* x0, float* x1,
                                              int32_t n) {
#if defined(__x86_64__)
    if (wide()) return processPairAvx(first, second, x0, x1, n);
#endif
#if defined(__SSE2__)
    processPairSse2(first, second, x0, x1, n);
#else
    processPairPortable(first, second, x0, x1, n);
#endif
}

// --- tank -------------------------------------------------------------------

OX_SpringReverb::SpringTank::SpringTank() {
    hostRate = 44100.0f;
    internalRate = 11025.0f;
    initialised = 0;
    for (int32_t c = 0; c < 2; ++c) {
        placeholder(toneIn[c]);
        placeholder(toneOut[c]);
        placeholder(inject[c]);
        placeholder(inBand[c]);
        placeholder(outBand[c]);
        placeholder(wobble[c]);
        placeholder(noise[c]);
        follower[c] = {kTiny, 0.0f, 0.0f};
        crossFeedback[c] = kTiny;
        lfo[c].phase = 0.0f;
        lfo[c].increment = SineLfo::kStartIncrement;
        lfo[c].fill();
    }
    placeholder(shake2);
    placeholder(shake10);
    lastShake = 0.0f;
    for (SpringLine& l : line) {
        l.rate = 44100.0f;
        BiquadSection chain;
        placeholder(chain);
        for (int32_t c = 0; c < 4; ++c) l.setChain(c, chain);
        std::memset(l.s1, 0, sizeof l.s1);
        std::memset(l.s2, 0, sizeof l.s2);
        placeholder(l.mLowpass);
        placeholder(l.feedbackLowpass);
        placeholder(l.eLowpass);
        for (int32_t& d : l.readDelay) d = 1;
        l.t = l.w = l.u = 0.0f;
        l.lastM = l.lastE = l.lastFeedback = 0.0f;
        l.index = 0;
    }
    driveGain = inputMakeUp = outputMakeUp = toneGain = 1.0f;
    std::memset(designedFrom, 0, sizeof designedFrom);
    designed = 0;
}

bool OX_SpringReverb::SpringTank::initialize() {
    bool ok = line[0].create(0);
    lfo[0].phase = 0.0f;
    lfo[0].increment = SineLfo::kStartIncrement;
    lfo[0].fill();
    ok = line[1].create(1) && ok;
    lfo[1].phase = 0.0f;
    lfo[1].increment = SineLfo::kStartIncrement;
    lfo[1].fill();
    initialised = ok ? 1 : 0;
    return ok;
}

void OX_SpringReverb::SpringTank::clear() {
    for (int32_t c = 0; c < 2; ++c) {
        inBand[c].clearState();
        outBand[c].clearState();
        toneIn[c].y = toneOut[c].y = inject[c].y = kTiny;
        if (!lfo[c].filled) lfo[c].fill();
        lfo[c].phase = 0.0f;
        follower[c].value = kTiny;
        crossFeedback[c] = kTiny;
        wobble[c].clearState();
        noise[c].clearState();
    }
    shake2.y = shake10.y = kTiny;
    if (initialised) {
        line[0].clear();
        line[1].clear();
    }
    lastShake = 0.0f;
}

void OX_SpringReverb::SpringTank::setRates(float host, float internal) {
    hostRate = host;
    internalRate = internal;
    line[0].rate = line[1].rate = internal;
    noise[0].set(BiquadSection::bandPass, 4300.0f, 1.0f, internal);
    noise[1].set(BiquadSection::bandPass, 4900.0f, 1.0f, internal);
    wobble[0].set(BiquadSection::bandPass, 50.0f, 1.5f, internal);
    wobble[1].set(BiquadSection::bandPass, 50.0f, 1.5f, internal);
    inject[0].setCorner(300.0f, internal);
    inject[1].setCorner(300.0f, internal);
    shake2.setCorner(2.0f, internal);
    shake10.setCorner(10.0f, internal);
}

void OX_SpringReverb::SpringTank::setIoBands(float inputFrequency, float outputFrequency, float q) {
    for (int32_t c = 0; c < 2; ++c) {
        inBand[c].set(BiquadSection::bandPass, inputFrequency, q, hostRate);
        outBand[c].set(BiquadSection::bandPass, outputFrequency, q, hostRate);
    }
}

// --- the call's phases ---------------------------------------------------------

namespace {

using SpringTank = OX_SpringReverb::SpringTank;
using SineLfo = OX_SpringReverb::SineLfo;
using Follower = OX_SpringReverb::Follower;

inline float soft(float x) { return OX_SpringReverb::soft(x); }

// Host-rate pairs (interleaved in `work`, 2 n D values) down to the internal
// rate.
void downToInternalRate(float* left, float* right, float* work, int32_t n, int32_t D, OX_Polyphase::StageState* down,
                        OX_Polyphase::StageState& downExtra) {
    if (n <= 0) return;
    switch (D) {
        case 2:
            OX_Polyphase::downsample2x(left, right, work, n, down[0]);
            break;
        case 4:
            OX_Polyphase::downsample4x(left, right, work, n, down[0], down[1]);
            break;
        case 8:
            OX_Polyphase::downsample8x(left, right, work, n, down[0], down[1], down[2]);
            break;
        default:
            OX_Polyphase::downsample8x(left, right, work, 2 * n, down[0], down[1], down[2]);
            for (int32_t i = 0; i < 2 * n; ++i) {
                work[2 * i] = left[i];
                work[2 * i + 1] = right[i];
            }
            OX_Polyphase::downsample2x(left, right, work, n, downExtra);
            break;
    }
}

// n internal-rate pairs up to the host rate, interleaved into `work`.
void upToHostRate(float* work, const float* left, const float* right, int32_t n, int32_t D, OX_Polyphase::StageState* up,
                  OX_Polyphase::StageState& upExtra) {
    if (n <= 0) return;
    switch (D) {
        case 2:
            OX_Polyphase::upsample2x(work, left, right, n, up[0]);
            break;
        case 4:
            OX_Polyphase::upsample4x(work, left, right, n, up[0], up[1]);
            break;
        case 8:
            OX_Polyphase::upsample8x(work, left, right, n, up[0], up[1], up[2]);
            break;
        default:
            OX_Polyphase::upsample8x(work, left, right, n, up[0], up[1], up[2]);
            OX_Polyphase::upsample2xInPlace(work, 8 * n, upExtra);
            break;
    }
}

#if defined(__SSE2__)

// A shake call's state in registers: taken from the tank, given back at
// its end. (The call's noise draws stay an array of their own: an array
// indexed by the sample would keep the whole state in memory.)
struct ShakeCall {
    const float* tableA;
    const float* tableB;
    float phaseA, phaseB, incrementA, incrementB;
    OnePoleLowpass shake2, shake10;
    OnePolePair inject;
    BiquadPair wobble, noise;
    // Follower::step per lane.
    __m128 envelope, attack, release, cross;
    __m128 signBit = _mm_set1_ps(-0.0f);
    float lastShake;
    OX_VEC4_INLINE explicit ShakeCall(const SpringTank& k)
        : tableA(k.lfo[0].table),
          tableB(k.lfo[1].table),
          phaseA(k.lfo[0].phase),
          phaseB(k.lfo[1].phase),
          incrementA(k.lfo[0].increment),
          incrementB(k.lfo[1].increment),
          shake2(k.shake2),
          shake10(k.shake10),
          inject(k.inject[0], k.inject[1]),
          wobble(k.wobble[0], k.wobble[1]),
          noise(k.noise[0], k.noise[1]),
          envelope(_mm_setr_ps(k.follower[0].value, k.follower[1].value, 0.0f, 0.0f)),
          attack(_mm_setr_ps(k.follower[0].attack, k.follower[1].attack, 0.0f, 0.0f)),
          release(_mm_setr_ps(k.follower[0].release, k.follower[1].release, 0.0f, 0.0f)),
          cross(_mm_setr_ps(k.crossFeedback[0], k.crossFeedback[1], 0.0f, 0.0f)),
          lastShake(k.lastShake) {}
    // A sample's shaken drive of the springs, through the cross feeds.
    OX_VEC4_INLINE __m128 drive(float shakeInput) {
        const float h = shakeInput - shake2.step(shakeInput);
        const float q = shake10.step(soft(h));
        lastShake = q;
        const __m128 qq = _mm_set1_ps(q);
        return softPair(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(_mm_mul_ps(cross, _mm_set1_ps(0.25f)), qq), qq), _mm_set1_ps(0.5f)));
    }
    // The envelope of the drive a (Follower::step per lane).
    OX_VEC4_INLINE __m128 follow(__m128 a) {
        const __m128 magnitude = _mm_andnot_ps(signBit, a);
        const __m128 rising = _mm_cmpgt_ps(magnitude, envelope);
        const __m128 rate = _mm_or_ps(_mm_and_ps(rising, attack), _mm_andnot_ps(rising, release));
        envelope = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(envelope, magnitude), rate), magnitude);
        return envelope;
    }
    // A sample's end: the wobble y and the noise z under the envelope e
    // feed the cross feeds and kick the springs' inputs.
    OX_VEC4_INLINE void feed(__m128 y, __m128 z, __m128 e, float& left, float& right) {
        const __m128 w = softPair(
            _mm_mul_ps(_mm_sub_ps(_mm_add_ps(_mm_mul_ps(y, _mm_set1_ps(0.98f)), _mm_mul_ps(z, e)), y), _mm_set1_ps(0.5f)));
        const __m128 we = _mm_mul_ps(w, e);
        // Each spring's cross feed takes the other's wobble.
        const __m128 other = _mm_shuffle_ps(y, y, _MM_SHUFFLE(3, 2, 0, 1));
        cross = _mm_mul_ps(_mm_mul_ps(_mm_add_ps(other, _mm_mul_ps(we, _mm_set1_ps(0.5f))), e), _mm_set1_ps(5.0f));
        const __m128 kick = softPair(_mm_mul_ps(we, _mm_set1_ps(7.5f)));
        alignas(16) float injected[4];
        _mm_store_ps(injected, _mm_sub_ps(kick, inject.step(kick)));
        left += injected[0];
        right += injected[1];
    }
    OX_VEC4_INLINE void save(SpringTank& k) const {
        k.lfo[0].phase = phaseA;
        k.lfo[1].phase = phaseB;
        k.shake2 = shake2;
        k.shake10 = shake10;
        inject.save(k.inject[0], k.inject[1]);
        alignas(16) float v[4];
        _mm_store_ps(v, envelope);
        k.follower[0].value = v[0];
        k.follower[1].value = v[1];
        wobble.save(k.wobble[0], k.wobble[1]);
        noise.save(k.noise[0], k.noise[1]);
        _mm_store_ps(v, cross);
        k.crossFeedback[0] = v[0];
        k.crossFeedback[1] = v[1];
        k.lastShake = lastShake;
    }
};

// The shake excitation over n internal samples, added to the springs'
// inputs. The shake's own filters are one scalar chain; everything after
// them comes in an A and a B copy (the two springs), which run side by side
// in the low lanes of one vector, each lane with the scalar arithmetic of
// its copy in the same order (a product written a * b in one copy and b * a
// in the other is the same number), so the springs get the same bits. The
// noise draws are taken before the loop in the order the loop uses them.
OX_VEC4_INLINE void shakeExcitationBody(SpringTank& k, float shakeInput, float* left, float* right, int32_t n) {
    const int32_t N = n;
    alignas(16) float draws[2 * 64];
    for (int32_t i = 0; i < 2 * N; ++i) draws[i] = OX_FastMath::quickRandom();
    ShakeCall c(k);
    for (int32_t i = 0; i < N; ++i) {
        const __m128 a = c.drive(shakeInput);
        const float la = SineLfo::stepAt(c.tableA, c.phaseA, c.incrementA);
        const float lb = SineLfo::stepAt(c.tableB, c.phaseB, c.incrementB);
        const __m128 e = c.follow(a);
        const float g = (la - lb) * 0.5f;
        const __m128 y = c.wobble.step(softPair(_mm_mul_ps(_mm_setr_ps(la + g, lb - g, 0.0f, 0.0f), _mm_set1_ps(2.5f))));
        double drawnPair;  // both springs' draws in one 8-byte load
        std::memcpy(&drawnPair, draws + 2 * i, sizeof drawnPair);
        const __m128 drawn = _mm_castpd_ps(_mm_set_sd(drawnPair));
        const __m128 y2 = _mm_mul_ps(y, y);
        const __m128 spread = _mm_sub_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(2.0f), y2), drawn), y2);
        const __m128 z = c.noise.step(softPair(_mm_mul_ps(_mm_mul_ps(_mm_mul_ps(a, spread), y), _mm_set1_ps(0.5f))));
        c.feed(y, z, e, left[i], right[i]);
    }
    c.save(k);
}

#if defined(__x86_64__)
// shakeExcitationBody with the wobble filter of the sample after and the
// noise filter of this one side by side in one BiquadQuad (the wobble
// takes nothing of the noise, nor of the chain from the cross feeds): one
// clipper and one filter step for both. The wobble's first sample is made
// before the loop, its last step (for the next call's first sample) is
// left out; every value the same.
__attribute__((target("avx"))) void shakeExcitationAvx(SpringTank& k, float shakeInput, float* left, float* right,
                                                       int32_t n) {
    const int32_t N = n;
    if (N <= 0) return;
    alignas(16) float draws[2 * 64];
    for (int32_t i = 0; i < 2 * N; ++i) draws[i] = OX_FastMath::quickRandom();
    ShakeCall c(k);
    // The wobble's clipper input of the next sample (its two LFO steps).
    const auto wobbleInput = [&]() __attribute__((always_inline, target("avx"))) {
        const float la = SineLfo::stepAt(c.tableA, c.phaseA, c.incrementA);
        const float lb = SineLfo::stepAt(c.tableB, c.phaseB, c.incrementB);
        const float g = (la - lb) * 0.5f;
        return _mm_mul_ps(_mm_setr_ps(la + g, lb - g, 0.0f, 0.0f), _mm_set1_ps(2.5f));
    };
    __m128 y = c.wobble.step(softPair(wobbleInput()));
    BiquadQuad filters(c.wobble, c.noise);
    const auto sample = [&](int32_t i, bool last) __attribute__((always_inline, target("avx"))) {
        const __m128 a = c.drive(shakeInput);
        const __m128 e = c.follow(a);
        double drawnPair;
        std::memcpy(&drawnPair, draws + 2 * i, sizeof drawnPair);
        const __m128 drawn = _mm_castpd_ps(_mm_set_sd(drawnPair));
        const __m128 y2 = _mm_mul_ps(y, y);
        const __m128 spread = _mm_sub_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(2.0f), y2), drawn), y2);
        const __m128 noiseInput = _mm_mul_ps(_mm_mul_ps(_mm_mul_ps(a, spread), y), _mm_set1_ps(0.5f));
        const __m128 s1 = filters.s1, s2 = filters.s2;
        const __m128 both = filters.step(softPair(_mm_movelh_ps(last ? _mm_setzero_ps() : wobbleInput(), noiseInput)));
        if (last) {
            // No wobble step past the call's last sample.
            filters.s1 = _mm_blend_ps(filters.s1, s1, 3);
            filters.s2 = _mm_blend_ps(filters.s2, s2, 3);
        }
        const __m128 z = _mm_movehl_ps(both, both);
        c.feed(y, z, e, left[i], right[i]);
        y = _mm_movelh_ps(both, _mm_setzero_ps());
    };
    for (int32_t i = 0; i + 1 < N; ++i) sample(i, false);
    sample(N - 1, true);
    filters.split(c.wobble, c.noise);
    c.save(k);
}
#endif

void shakeExcitation(SpringTank& k, float shakeInput, float* left, float* right, int32_t n) {
#if defined(__x86_64__)
    if (wide()) return shakeExcitationAvx(k, shakeInput, left, right, n);
#endif
    shakeExcitationBody(k, shakeInput, left, right, n);
}

#else

// The shake excitation over n internal samples, added to the springs'
// inputs. It runs on register copies of its states, with the noise draws
// taken before the loop in the order the loop uses them (no call inside it,
// so nothing has to go back to memory each sample).
void shakeExcitation(SpringTank& k, float shakeInput, float* left, float* right, int32_t n) {
    const int32_t N = n;
    float draws[2 * 64];
    for (int32_t i = 0; i < 2 * N; ++i) draws[i] = OX_FastMath::quickRandom();
    const float* const tableA = k.lfo[0].table;
    const float* const tableB = k.lfo[1].table;
    float phaseA = k.lfo[0].phase, phaseB = k.lfo[1].phase;
    const float incrementA = k.lfo[0].increment, incrementB = k.lfo[1].increment;
    OnePoleLowpass shake2 = k.shake2, shake10 = k.shake10, injectA = k.inject[0], injectB = k.inject[1];
    Follower followerA = k.follower[0], followerB = k.follower[1];
    BiquadSection wobbleA = k.wobble[0], wobbleB = k.wobble[1], noiseA = k.noise[0], noiseB = k.noise[1];
    float crossA = k.crossFeedback[0], crossB = k.crossFeedback[1];
    float lastShake = k.lastShake;
    for (int32_t i = 0; i < N; ++i) {
        const float h = shakeInput - shake2.step(shakeInput);
        const float q = shake10.step(soft(h));
        lastShake = q;
        const float a = soft((crossA * 0.25f * q + q) * 0.5f);
        const float b = soft((crossB * 0.25f * q + q) * 0.5f);
        const float la = SineLfo::stepAt(tableA, phaseA, incrementA);
        const float lb = SineLfo::stepAt(tableB, phaseB, incrementB);
        const float ea = followerA.step(std::fabs(a));
        const float eb = followerB.step(std::fabs(b));
        const float g = (la - lb) * 0.5f;
        const float ya = wobbleA.step(soft((la + g) * 2.5f));
        const float yb = wobbleB.step(soft((lb - g) * 2.5f));
        const float na = draws[2 * i];
        const float nb = draws[2 * i + 1];
        const float ya2 = ya * ya;
        const float yb2 = yb * yb;
        const float za = noiseA.step(soft(a * (2.0f * ya2 * na - ya2) * ya * 0.5f));
        const float zb = noiseB.step(soft(b * (2.0f * yb2 * nb - yb2) * yb * 0.5f));
        const float wa = soft((ya * 0.98f + za * ea - ya) * 0.5f);
        const float wb = soft((yb * 0.98f + zb * eb - yb) * 0.5f);
        crossA = ea * (yb + wa * ea * 0.5f) * 5.0f;
        crossB = (ya + wb * eb * 0.5f) * eb * 5.0f;
        const float ka = soft(wa * ea * 7.5f);
        const float kb = soft(wb * eb * 7.5f);
        const float injectLeft = ka - injectA.step(ka);
        const float injectRight = kb - injectB.step(kb);
        left[i] += injectLeft;
        right[i] += injectRight;
    }
    k.lfo[0].phase = phaseA;
    k.lfo[1].phase = phaseB;
    k.shake2 = shake2;
    k.shake10 = shake10;
    k.inject[0] = injectA;
    k.inject[1] = injectB;
    k.follower[0] = followerA;
    k.follower[1] = followerB;
    k.wobble[0] = wobbleA;
    k.wobble[1] = wobbleB;
    k.noise[0] = noiseA;
    k.noise[1] = noiseB;
    k.crossFeedback[0] = crossA;
    k.crossFeedback[1] = crossB;
    k.lastShake = lastShake;
}

#endif

#if defined(__SSE2__)

// The input stage on both channels: tone, drive, band-pass, clipper, make-up.
struct InputStage {
    OnePolePair tone;
    BiquadPair band;
    __m128 toneGain, drive, makeUp;
    InputStage(const SpringTank& k, float T, float G, float M)
        : tone(k.toneIn[0], k.toneIn[1]),
          band(k.inBand[0], k.inBand[1]),
          toneGain(_mm_set1_ps(T)),
          drive(_mm_set1_ps(G)),
          makeUp(_mm_set1_ps(M)) {}
    __m128 step(__m128 x) {
        const __m128 shaped = _mm_mul_ps(_mm_add_ps(x, _mm_mul_ps(_mm_sub_ps(x, tone.step(x)), toneGain)), drive);
        return _mm_mul_ps(softPair(band.step(shaped)), makeUp);
    }
    void save(SpringTank& k) const {
        tone.save(k.toneIn[0], k.toneIn[1]);
        band.save(k.inBand[0], k.inBand[1]);
    }
};

// The output stage on both channels (drive, band-pass, make-up, clipper,
// tone) and the mix with the dry input through the ramped gains; it keeps
// the largest magnitude it put out.
struct OutputStage {
    BiquadPair band;
    OnePolePair tone;
    __m128 toneGain, drive, makeUp, peak;
    // The ramps in every lane, each lane the same serial sum.
    __m128 dryNow, wetNow, widthNow, dryBy, wetBy, widthBy;
    OutputStage(const SpringTank& k, float T, float G, float M, float dry, float wet, float width, float dryStep,
                float wetStep, float widthStep)
        : band(k.outBand[0], k.outBand[1]),
          tone(k.toneOut[0], k.toneOut[1]),
          toneGain(_mm_set1_ps(T)),
          drive(_mm_set1_ps(G)),
          makeUp(_mm_set1_ps(M)),
          peak(_mm_setzero_ps()),
          dryNow(_mm_set1_ps(dry)),
          wetNow(_mm_set1_ps(wet)),
          widthNow(_mm_set1_ps(width)),
          dryBy(_mm_set1_ps(dryStep)),
          wetBy(_mm_set1_ps(wetStep)),
          widthBy(_mm_set1_ps(widthStep)) {}
    // `wetPair` the springs' pair at the host rate: the stage's output
    // before the mix.
    __m128 shape(const float* wetPair) {
        const __m128 in = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(wetPair));
        const __m128 o = softPair(_mm_mul_ps(band.step(_mm_mul_ps(in, drive)), makeUp));
        return _mm_add_ps(o, _mm_mul_ps(_mm_sub_ps(o, tone.step(o)), toneGain));
    }
    // The shaped pair `o` mixed with the dry pair `x`.
    __m128 mix(__m128 o, __m128 x) {
        dryNow = _mm_add_ps(dryNow, dryBy);
        wetNow = _mm_add_ps(wetNow, wetBy);
        widthNow = _mm_add_ps(widthNow, widthBy);
        // The largest magnitude so far (a NaN never enters, as in std::max).
        peak = _mm_max_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), o), peak);
        // ol + orr in both lanes (the same sum either way round).
        const __m128 sum = _mm_add_ps(o, _mm_shuffle_ps(o, o, _MM_SHUFFLE(3, 2, 0, 1)));
        const __m128 common = _mm_mul_ps(sum, _mm_sub_ps(_mm_set1_ps(1.0f), widthNow));
        const __m128 dryIn = _mm_mul_ps(dryNow, x);
        return _mm_add_ps(_mm_mul_ps(_mm_add_ps(_mm_mul_ps(o, widthNow), common), wetNow), dryIn);
    }
    // Both for one pair.
    __m128 step(const float* wetPair, __m128 x) { return mix(shape(wetPair), x); }
    // Stores the states; answers the peak of both channels.
    float save(SpringTank& k) const {
        band.save(k.outBand[0], k.outBand[1]);
        tone.save(k.toneOut[0], k.toneOut[1]);
        alignas(16) float peaks[4];
        _mm_store_ps(peaks, peak);
        return std::max(peaks[0], peaks[1]);
    }
};

// The output stage's mix of the shaped wet pairs into the dry frames.
OX_VEC4_INLINE void mixShaped(OutputStage& out, const float* shaped, float* left, float* right, int32_t L) {
    for (int32_t j = 0; j < L; ++j) {
        const __m128 o = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(shaped + 2 * j));
        const __m128 mixed = out.mix(o, _mm_setr_ps(left[j], right[j], 0.0f, 0.0f));
        alignas(16) float v[4];
        _mm_store_ps(v, mixed);
        left[j] = v[0];
        right[j] = v[1];
    }
}

// The host-rate loops of a call on copies of the stages (a store into the
// channels or the work buffer could be one of their states otherwise):
// both stages in one loop where the springs' outputs were read ahead
// (`ahead`, at the host rate), else the input stage alone; and the output
// stage alone. Each runs in the baseline build or, where the processor has
// AVX, in one compiled for it (three-operand instructions without the
// register copies; no FMA, so the same bits).
OX_VEC4_INLINE void inputStageBody(InputStage& stage, OutputStage* outStage, const float* ahead, float* left,
                                   float* right, float* work, int32_t L) {
    InputStage in = stage;
    if (outStage) {
        // The stages' recurrences in one loop, the mix (no recurrence but
        // its ramps') in a second: at the end of each sample's chains, the
        // mix's waiting operations held the next samples' chains back
        // (BM_SpringReverb 2.64 -> 2.55 ms per second of audio).
        OutputStage out = *outStage;
        alignas(16) float shaped[2 * OX_ModuleKit::kSpanSamples];
        for (int32_t j = 0; j < L; ++j) {
            const __m128 x = _mm_setr_ps(left[j], right[j], 0.0f, 0.0f);
            _mm_storel_pi(reinterpret_cast<__m64*>(work + 2 * j), in.step(x));
            _mm_storel_pi(reinterpret_cast<__m64*>(shaped + 2 * j), out.shape(ahead + 2 * j));
        }
        mixShaped(out, shaped, left, right, L);
        *outStage = out;
    } else {
        for (int32_t j = 0; j < L; ++j)
            _mm_storel_pi(reinterpret_cast<__m64*>(work + 2 * j), in.step(_mm_setr_ps(left[j], right[j], 0.0f, 0.0f)));
    }
    stage = in;
}

OX_VEC4_INLINE void outputStageBody(OutputStage& stage, const float* work, float* left, float* right, int32_t L) {
    OutputStage out = stage;
    for (int32_t j = 0; j < L; ++j) {
        const __m128 mixed = out.step(work + 2 * j, _mm_setr_ps(left[j], right[j], 0.0f, 0.0f));
        alignas(16) float v[4];
        _mm_store_ps(v, mixed);
        left[j] = v[0];
        right[j] = v[1];
    }
    stage = out;
}

#if defined(__x86_64__)
// inputStageBody with both stages: the same operations per lane, the
// band-passes in one BiquadQuad. A product by 1 leaves every value as it is
// (the clipper turns a NaN to +0 either way), so the make-up gains, which
// the input stage takes after its clipper and the output stage before,
// come as {1, 1, Mo, Mo} before the one clipper and {Mi, Mi, 1, 1} after.
__attribute__((target("avx"))) void bothStagesAvx(InputStage& stage, OutputStage& outStage, const float* ahead,
                                                  float* left, float* right, float* work, int32_t L) {
    InputStage in = stage;
    OutputStage out = outStage;
    BiquadQuad bands(in.band, out.band);
    const __m128 before = _mm_movelh_ps(_mm_set1_ps(1.0f), out.makeUp);
    const __m128 after = _mm_movelh_ps(in.makeUp, _mm_set1_ps(1.0f));
    alignas(16) float shaped[2 * OX_ModuleKit::kSpanSamples];
    for (int32_t j = 0; j < L; ++j) {
        const __m128 x = _mm_setr_ps(left[j], right[j], 0.0f, 0.0f);
        const __m128 driven =
            _mm_mul_ps(_mm_add_ps(x, _mm_mul_ps(_mm_sub_ps(x, in.tone.step(x)), in.toneGain)), in.drive);
        const __m128 wetPair = _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(ahead + 2 * j));
        const __m128 y = bands.step(_mm_movelh_ps(driven, _mm_mul_ps(wetPair, out.drive)));
        const __m128 clipped = _mm_mul_ps(softPair(_mm_mul_ps(y, before)), after);
        _mm_storel_pi(reinterpret_cast<__m64*>(work + 2 * j), clipped);
        const __m128 o = _mm_movehl_ps(clipped, clipped);
        _mm_storel_pi(reinterpret_cast<__m64*>(shaped + 2 * j),
                      _mm_add_ps(o, _mm_mul_ps(_mm_sub_ps(o, out.tone.step(o)), out.toneGain)));
    }
    bands.split(in.band, out.band);
    mixShaped(out, shaped, left, right, L);
    stage = in;
    outStage = out;
}

__attribute__((target("avx"))) void inputStageAvx(InputStage& stage, OutputStage* outStage, const float* ahead,
                                                  float* left, float* right, float* work, int32_t L) {
    if (outStage) return bothStagesAvx(stage, *outStage, ahead, left, right, work, L);
    inputStageBody(stage, outStage, ahead, left, right, work, L);
}
__attribute__((target("avx"))) void outputStageAvx(OutputStage& stage, const float* work, float* left, float* right,
                                                   int32_t L) {
    outputStageBody(stage, work, left, right, L);
}
#endif

void runInputStage(InputStage& stage, OutputStage* outStage, const float* ahead, float* left, float* right,
                   float* work, int32_t L) {
#if defined(__x86_64__)
    if (wide()) return inputStageAvx(stage, outStage, ahead, left, right, work, L);
#endif
    inputStageBody(stage, outStage, ahead, left, right, work, L);
}

void runOutputStage(OutputStage& stage, const float* work, float* left, float* right, int32_t L) {
#if defined(__x86_64__)
    if (wide()) return outputStageAvx(stage, work, left, right, L);
#endif
    outputStageBody(stage, work, left, right, L);
}

#endif

}  // namespace

// --- voice ---------------------------------------------------------------------

OX_SpringReverb::SpringReverbVoice::~SpringReverbVoice() {
    if (tank) {
        tank->~SpringTank();
        OX_DEALLOCATE(tank);
        tank = nullptr;
    }
}

void OX_SpringReverb::SpringReverbVoice::allocate() {
    void* block = OX_ALLOCATE(sizeof(SpringTank));
    if (!block) {
        OX_STD::print("ERROR: OX_SpringReverb could not allocate its tank");
        return;
    }
    tank = new (block) SpringTank();
    wobbleOwed = 0;
    if (!tank->initialize()) OX_STD::print("ERROR: OX_SpringReverb could not allocate its delay lines");
}

void OX_SpringReverb::SpringReverbVoice::release() {
    if (!tank) return;
    tank->line[0].destroy();
    tank->line[1].destroy();
    tank->initialised = 0;
}

void OX_SpringReverb::SpringReverbVoice::initialize(OX_Globals*) {
    OX_STD::print("void OX_SpringReverb::SpringReverbVoice::initialize");
    pendingClear.store(1, std::memory_order_release);
}

void OX_SpringReverb::SpringReverbVoice::reset() {
    for (OX_Polyphase::StageState* s : {&up[0], &up[1], &up[2], &upExtra, &down[0], &down[1], &down[2], &downExtra})
        std::memset(s, 0, sizeof *s);
    pendingClear.store(1, std::memory_order_release);
    // The parameter manager may store into the block at the same time.
    if (owner)
        if (auto* block = static_cast<Parameters*>(owner->getInstanceState()))
            std::atomic_ref<float>(block->shake).store(0.0f, std::memory_order_relaxed);
}

OX_AudioObject::RestKind OX_SpringReverb::SpringReverbVoice::restKind() {
    const SpringTank* k = tank;
    if (!k || !k->initialised || !OX_ModuleKit::usableSampleRate(globals->sampleRate)) return kStill;  // no call changes
    const auto* p = static_cast<const Parameters*>(entry->parameters);
    const bool resting = pendingClear.load(std::memory_order_acquire) == 0 &&
                         restingSamples >= int32_t(kRestSeconds * globals->sampleRate) && p->shake == restingShake;
    return resting ? kMoving : kAwake;
}

OX_RESTING_PATH void OX_SpringReverb::SpringReverbVoice::rest(int32_t, int32_t chunkCount) {
    if (chunkCount > 4) [[unlikely]]
        restRun(chunkCount);
    else
        restCall(chunkCount);
}

// The run's first call as any other; after it a call changes nothing but
// the wobble owed (stepped batch by batch as the calls reach it) and the
// draws, all of them skipped at once.
[[gnu::noinline]] OX_RESTING_PATH void OX_SpringReverb::SpringReverbVoice::restRun(int32_t chunkCount) {
    restCall(4);
    int32_t draws = 0;
    for (int32_t left = chunkCount - 4; left > 0; left -= 4) {
        const int32_t N = restChunkSamples * std::min(left, 4);
        wobbleOwed += N;
        if (wobbleOwed >= kWobbleBatch) stepOwedWobble();
        draws += 2 * N;
    }
    OX_FastMath::skipQuickRandom(draws);
}

namespace {

#if defined(__SSE2__)
// One internal sample of the two wobble oscillators as the rest steps them
// one by one (stepAt's restart of a phase out of range or NaN, the turn, the
// last entry's wrap): the phases advance, and the mix of the two table
// reads comes back (la + g in lane 0, lb - g in lane 1, g = (la - lb) / 2).
OX_VEC4_INLINE __m128 wobbleMixStep(__m128& phases, __m128 increments, __m128 size, __m128i oneIndex,
                                    __m128i indexMask, const float* tableA, const float* tableB, __m128 half) {
    const __m128 inRange = _mm_and_ps(_mm_cmpge_ps(phases, _mm_setzero_ps()), _mm_cmplt_ps(phases, size));
    const __m128 old = _mm_and_ps(phases, inRange);
    const __m128i i0 = _mm_cvttps_epi32(old);
    const __m128 advanced = _mm_add_ps(old, increments);
    phases = _mm_sub_ps(advanced, _mm_and_ps(_mm_cmpge_ps(advanced, size), size));
    const __m128i i1 = _mm_and_si128(_mm_add_epi32(i0, oneIndex), indexMask);
    const int32_t a0 = _mm_cvtsi128_si32(i0), b0Index = _mm_cvtsi128_si32(_mm_shuffle_epi32(i0, 0x55));
    const int32_t a1Index = _mm_cvtsi128_si32(i1), b1Index = _mm_cvtsi128_si32(_mm_shuffle_epi32(i1, 0x55));
    const __m128 t0 = _mm_unpacklo_ps(_mm_load_ss(tableA + a0), _mm_load_ss(tableB + b0Index));
    const __m128 t1 = _mm_unpacklo_ps(_mm_load_ss(tableA + a1Index), _mm_load_ss(tableB + b1Index));
    const __m128 l = _mm_add_ps(t0, _mm_mul_ps(_mm_sub_ps(t1, t0), _mm_sub_ps(old, _mm_cvtepi32_ps(i0))));
    const __m128 g = _mm_mul_ps(_mm_sub_ps(l, _mm_shuffle_ps(l, l, _MM_SHUFFLE(3, 2, 0, 1))), half);
    return _mm_add_ps(l, g);
}

// The band-passes' states and the phases of both wobbles, A in lane 0 and B
// in lane 1, back into their records at a rest loop's end.
OX_VEC4_INLINE void takeWobbleLanes(__m128 s1, __m128 s2, __m128 phases, BiquadSection& wobbleA,
                                    BiquadSection& wobbleB, float& phaseA, float& phaseB) {
    alignas(16) float lanes[3][4];
    _mm_store_ps(lanes[0], s1);
    _mm_store_ps(lanes[1], s2);
    _mm_store_ps(lanes[2], phases);
    wobbleA.s1 = lanes[0][0];
    wobbleB.s1 = lanes[0][1];
    wobbleA.s2 = lanes[1][0];
    wobbleB.s2 = lanes[1][1];
    phaseA = lanes[2][0];
    phaseB = lanes[2][1];
}
#endif

// The resting wobble over n internal samples: restCall's steps of the two
// oscillators, the clipper and the band-passes, inlined into the two builds
// below.
OX_VEC4_INLINE void restWobbleBody(OX_SpringReverb::SpringTank* k, int32_t N) {
    using SineLfo = OX_SpringReverb::SineLfo;
    const float* const tableA = k->lfo[0].table;
    const float* const tableB = k->lfo[1].table;
    float phaseA = k->lfo[0].phase, phaseB = k->lfo[1].phase;
    const float incrementA = k->lfo[0].increment, incrementB = k->lfo[1].increment;
    BiquadSection wobbleA = k->wobble[0], wobbleB = k->wobble[1];
#if defined(__SSE2__)
    // The two oscillators and their band-passes side by side in two lanes,
    // each lane with the operations of SineLfo::stepAt, soft and
    // BiquadSection::step in their order (lb - g is lb + -g, and lb - la is
    // -(la - lb), in every rounding), so the phases and states come out as
    // stepped one by one.
    constexpr float kSize = float(SineLfo::kTableSize);
    const __m128 b0 = _mm_setr_ps(wobbleA.b0, wobbleB.b0, 0.0f, 0.0f);
    const __m128 b1 = _mm_setr_ps(wobbleA.b1, wobbleB.b1, 0.0f, 0.0f);
    const __m128 b2 = _mm_setr_ps(wobbleA.b2, wobbleB.b2, 0.0f, 0.0f);
    const __m128d a1 = _mm_setr_pd(double(wobbleA.a1), double(wobbleB.a1));
    const __m128d a2 = _mm_setr_pd(double(wobbleA.a2), double(wobbleB.a2));
    const __m128 magnitudeMask = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 one = _mm_set1_ps(1.0f), minusOne = _mm_set1_ps(-1.0f), two = _mm_set1_ps(2.0f);
    const __m128 half = _mm_set1_ps(0.5f), drive = _mm_set1_ps(2.5f);
    const __m128 size = _mm_set1_ps(kSize);
    const __m128 increments = _mm_setr_ps(incrementA, incrementB, 0.0f, 0.0f);
    const __m128i indexMask = _mm_set1_epi32(SineLfo::kTableSize - 1), oneIndex = _mm_set1_epi32(1);
    __m128 phases = _mm_setr_ps(phaseA, phaseB, 0.0f, 0.0f);
    __m128 s1 = _mm_setr_ps(wobbleA.s1, wobbleB.s1, 0.0f, 0.0f);
    __m128 s2 = _mm_setr_ps(wobbleA.s2, wobbleB.s2, 0.0f, 0.0f);
    // soft for each lane: (2 - |x|) x within [-1, 1], else 1 above, -1
    // below, 0 for NaN.
    const auto softLanes = [&](__m128 x) {
        const __m128 m = _mm_and_ps(x, magnitudeMask);
        const __m128 inside = _mm_cmple_ps(m, one);
        const __m128 outside = _mm_or_ps(_mm_and_ps(_mm_cmpgt_ps(x, one), one),
                                         _mm_and_ps(_mm_cmplt_ps(x, minusOne), minusOne));
        return _mm_or_ps(_mm_and_ps(inside, _mm_mul_ps(_mm_sub_ps(two, m), x)), _mm_andnot_ps(inside, outside));
    };
    // The band-passes' step for the values in lanes 0 and 1 of v.
    const auto bandPasses = [&](__m128 v) {
        const __m128 y = _mm_add_ps(_mm_mul_ps(b0, v), s1);
        const __m128d yd = _mm_cvtps_pd(y);
        const __m128d feed1 = _mm_sub_pd(_mm_cvtps_pd(_mm_mul_ps(b1, v)), _mm_mul_pd(a1, yd));
        const __m128d next1 = _mm_add_pd(_mm_cvtps_pd(s2), feed1);
        const __m128d next2 = _mm_sub_pd(_mm_cvtps_pd(_mm_mul_ps(b2, v)), _mm_mul_pd(a2, yd));
        s1 = _mm_cvtpd_ps(next1);
        s2 = _mm_cvtpd_ps(next2);
    };
    int32_t i = 0;
    // Phases within the table and steps below half of it (the wobble's are a
    // few table entries) keep every phase within the table: stepAt's restart
    // never happens. Two samples then go at once: their
    // phases one after the other, and the table reads, the mix and the
    // clipper of both in the four lanes (A and B of the first sample, then
    // of the second); the band-passes step one sample after the other.
    const bool withinTable = phaseA >= 0.0f && phaseA < kSize && phaseB >= 0.0f && phaseB < kSize &&
                             incrementA >= 0.0f && incrementA < 0.5f * kSize && incrementB >= 0.0f &&
                             incrementB < 0.5f * kSize;
    if (withinTable) {
        const __m128i lastEntry = _mm_set1_epi32(SineLfo::kTableSize - 1);
        const __m128 lastEntryPhase = _mm_set1_ps(kSize - 1.0f);
        const __m128 b0Pair = _mm_movelh_ps(b0, b0), b1Pair = _mm_movelh_ps(b1, b1), b2Pair = _mm_movelh_ps(b2, b2);
        // Entries p[0] and p[1] in lanes 0 and 1.
        const auto entryPair = [](const float* p) {
            return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
        };
        for (; i + 2 <= N; i += 2) {
            const __m128 first = phases;
            const __m128 advanced = _mm_add_ps(first, increments);
            const __m128 advancedAgain = _mm_add_ps(advanced, increments);
            __m128 old;
            __m128i i0;
            __m128 t0, t1;
            // A sum with a step of 0 or more never rounds below the phase it
            // started from, so the three phases of the pair rise: the last of
            // them short of the last entry in both lanes (every pair but the
            // few around a turn of the table) leaves no turn to take and no
            // lane on the last entry, and the other two need no test.
            const bool clear = _mm_movemask_ps(_mm_cmplt_ps(advancedAgain, lastEntryPhase)) == 0xF;
            if (clear) {
                phases = advancedAgain;
                old = _mm_movelh_ps(first, advanced);
                i0 = _mm_cvttps_epi32(old);
            } else {
                const __m128 second = _mm_sub_ps(advanced, _mm_and_ps(_mm_cmpge_ps(advanced, size), size));
                const __m128 again = _mm_add_ps(second, increments);
                phases = _mm_sub_ps(again, _mm_and_ps(_mm_cmpge_ps(again, size), size));
                old = _mm_movelh_ps(first, second);
                i0 = _mm_cvttps_epi32(old);
            }
            if (clear || _mm_movemask_epi8(_mm_cmpeq_epi32(i0, lastEntry)) == 0) {
                // No lane on the table's last entry (nearly every pair of
                // samples): each lane's entry and the next lie side by side
                // and load as one pair.
                alignas(16) uint32_t at[4];
                _mm_store_si128(reinterpret_cast<__m128i*>(at), i0);
                const __m128 u = _mm_unpacklo_ps(entryPair(tableA + at[0]), entryPair(tableB + at[1]));
                const __m128 w = _mm_unpacklo_ps(entryPair(tableA + at[2]), entryPair(tableB + at[3]));
                t0 = _mm_movelh_ps(u, w);
                t1 = _mm_movehl_ps(w, u);
            } else {
                const __m128i i1 = _mm_and_si128(_mm_add_epi32(i0, oneIndex), indexMask);
                alignas(16) uint32_t at[8];
                _mm_store_si128(reinterpret_cast<__m128i*>(at), i0);
                _mm_store_si128(reinterpret_cast<__m128i*>(at + 4), i1);
                t0 = _mm_movelh_ps(_mm_unpacklo_ps(_mm_load_ss(tableA + at[0]), _mm_load_ss(tableB + at[1])),
                                   _mm_unpacklo_ps(_mm_load_ss(tableA + at[2]), _mm_load_ss(tableB + at[3])));
                t1 = _mm_movelh_ps(_mm_unpacklo_ps(_mm_load_ss(tableA + at[4]), _mm_load_ss(tableB + at[5])),
                                   _mm_unpacklo_ps(_mm_load_ss(tableA + at[6]), _mm_load_ss(tableB + at[7])));
            }
            const __m128 l = _mm_add_ps(t0, _mm_mul_ps(_mm_sub_ps(t1, t0), _mm_sub_ps(old, _mm_cvtepi32_ps(i0))));
            const __m128 g = _mm_mul_ps(_mm_sub_ps(l, _mm_shuffle_ps(l, l, _MM_SHUFFLE(2, 3, 0, 1))), half);
            // soft on finite values (table entries and phases within the
            // table give no NaN): the value held within [-1, 1] is x itself
            // inside, 1 above and -1 below, and (2 - |c|) c is then soft's
            // own product inside and 1 or -1 outside.
            const __m128 c = _mm_max_ps(_mm_min_ps(_mm_mul_ps(_mm_add_ps(l, g), drive), one), minusOne);
            const __m128 v = _mm_mul_ps(_mm_sub_ps(two, _mm_and_ps(c, magnitudeMask)), c);
            // The band-passes' products of both samples' inputs at once; the
            // recurrences then step one sample after the other.
            const __m128 p0 = _mm_mul_ps(b0Pair, v), p1 = _mm_mul_ps(b1Pair, v), p2 = _mm_mul_ps(b2Pair, v);
            const auto bandPassesOf = [&](__m128 q0, __m128 q1, __m128 q2) {
                const __m128d yd = _mm_cvtps_pd(_mm_add_ps(q0, s1));
                const __m128d next1 = _mm_add_pd(_mm_cvtps_pd(s2), _mm_sub_pd(_mm_cvtps_pd(q1), _mm_mul_pd(a1, yd)));
                const __m128d next2 = _mm_sub_pd(_mm_cvtps_pd(q2), _mm_mul_pd(a2, yd));
                s1 = _mm_cvtpd_ps(next1);
                s2 = _mm_cvtpd_ps(next2);
            };
            bandPassesOf(p0, p1, p2);
            bandPassesOf(_mm_movehl_ps(p0, p0), _mm_movehl_ps(p1, p1), _mm_movehl_ps(p2, p2));
        }
    }
    for (; i < N; ++i) {
        const __m128 mix = wobbleMixStep(phases, increments, size, oneIndex, indexMask, tableA, tableB, half);
        bandPasses(softLanes(_mm_mul_ps(mix, drive)));
    }
    takeWobbleLanes(s1, s2, phases, wobbleA, wobbleB, phaseA, phaseB);
#else
    for (int32_t i = 0; i < N; ++i) {
        const float la = SineLfo::stepAt(tableA, phaseA, incrementA);
        const float lb = SineLfo::stepAt(tableB, phaseB, incrementB);
        const float g = (la - lb) * 0.5f;
        wobbleA.step(OX_SpringReverb::soft((la + g) * 2.5f));
        wobbleB.step(OX_SpringReverb::soft((lb - g) * 2.5f));
    }
#endif
    k->lfo[0].phase = phaseA;
    k->lfo[1].phase = phaseB;
    k->wobble[0] = wobbleA;
    k->wobble[1] = wobbleB;
}

// The baseline build, and where the processor has AVX one compiled for it
// (three-operand instructions, no FMA: the same operations in the same
// order, the same bits, with fewer register copies).
void restWobbleBaseline(OX_SpringReverb::SpringTank* k, int32_t N) { restWobbleBody(k, N); }
#if defined(__x86_64__)
// The AVX build takes four samples at a time where the pair loop above
// takes two: the four samples' phases one after the other, and their table
// reads, mixes and clippers in the eight lanes of one vector (A and B of
// each sample in turn), the band-passes one sample after the other; the
// same operations in each lane as the pair loop's, so the same bits. Four
// steps whose last phase stays short of the table's last entry in both lanes
// (every step goes up, or stays) need neither a turn of the table nor the
// last entry's wrap; the few around a turn go one at a time, as the tail of
// the pair loop does.
OX_RESTING_PATH __attribute__((target("avx"))) void restWobbleAvx(OX_SpringReverb::SpringTank* k, int32_t N) {
    using SineLfo = OX_SpringReverb::SineLfo;
    constexpr float kSize = float(SineLfo::kTableSize);
    const float* const tableA = k->lfo[0].table;
    const float* const tableB = k->lfo[1].table;
    const float phaseA = k->lfo[0].phase, phaseB = k->lfo[1].phase;
    const float incrementA = k->lfo[0].increment, incrementB = k->lfo[1].increment;
    const bool withinTable = phaseA >= 0.0f && phaseA < kSize && phaseB >= 0.0f && phaseB < kSize &&
                             incrementA >= 0.0f && incrementA < 0.5f * kSize && incrementB >= 0.0f &&
                             incrementB < 0.5f * kSize;
    if (!withinTable || N < 4) return restWobbleBody(k, N);
    BiquadSection& wobbleA = k->wobble[0];
    BiquadSection& wobbleB = k->wobble[1];
    const __m128 b0 = _mm_setr_ps(wobbleA.b0, wobbleB.b0, 0.0f, 0.0f);
    const __m128 b1 = _mm_setr_ps(wobbleA.b1, wobbleB.b1, 0.0f, 0.0f);
    const __m128 b2 = _mm_setr_ps(wobbleA.b2, wobbleB.b2, 0.0f, 0.0f);
    const __m128d a1 = _mm_setr_pd(double(wobbleA.a1), double(wobbleB.a1));
    const __m128d a2 = _mm_setr_pd(double(wobbleA.a2), double(wobbleB.a2));
    const __m256 b0Quad = _mm256_setr_m128(_mm_movelh_ps(b0, b0), _mm_movelh_ps(b0, b0));
    const __m256 b1Quad = _mm256_setr_m128(_mm_movelh_ps(b1, b1), _mm_movelh_ps(b1, b1));
    const __m256 b2Quad = _mm256_setr_m128(_mm_movelh_ps(b2, b2), _mm_movelh_ps(b2, b2));
    const __m256 magnitudeMask8 = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 one8 = _mm256_set1_ps(1.0f), minusOne8 = _mm256_set1_ps(-1.0f), two8 = _mm256_set1_ps(2.0f);
    const __m256 half8 = _mm256_set1_ps(0.5f), drive8 = _mm256_set1_ps(2.5f);
    // The one-sample steps' constants are the low halves of the same
    // registers.
    const __m128 magnitudeMask = _mm256_castps256_ps128(magnitudeMask8);
    const __m128 one = _mm256_castps256_ps128(one8), minusOne = _mm256_castps256_ps128(minusOne8);
    const __m128 two = _mm256_castps256_ps128(two8), half = _mm256_castps256_ps128(half8);
    const __m128 drive = _mm256_castps256_ps128(drive8);
    const __m128 size = _mm_set1_ps(kSize), lastEntryPhase = _mm_set1_ps(kSize - 1.0f);
    const __m128 increments = _mm_setr_ps(incrementA, incrementB, 0.0f, 0.0f);
    const __m128i indexMask = _mm_set1_epi32(SineLfo::kTableSize - 1), oneIndex = _mm_set1_epi32(1);
    __m128 phases = _mm_setr_ps(phaseA, phaseB, 0.0f, 0.0f);
    __m128 s1 = _mm_setr_ps(wobbleA.s1, wobbleB.s1, 0.0f, 0.0f);
    __m128 s2 = _mm_setr_ps(wobbleA.s2, wobbleB.s2, 0.0f, 0.0f);
    // One band-pass step of both lanes from the products q0 (float) and q1,
    // q2 (already double) of the clipper's output.
    const auto bandPasses = [&](__m128 q0, __m128d q1, __m128d q2) __attribute__((always_inline, target("avx"))) {
        const __m128d yd = _mm_cvtps_pd(_mm_add_ps(q0, s1));
        const __m128d next1 = _mm_add_pd(_mm_cvtps_pd(s2), _mm_sub_pd(q1, _mm_mul_pd(a1, yd)));
        const __m128d next2 = _mm_sub_pd(q2, _mm_mul_pd(a2, yd));
        s1 = _mm_cvtpd_ps(next1);
        s2 = _mm_cvtpd_ps(next2);
    };
    // Entries p[0] and p[1] in lanes 0 and 1.
    const auto entryPair = [](const float* p) __attribute__((always_inline, target("avx"))) {
        return _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    };
    int32_t i = 0;
    for (;;) {
        for (; i + 4 <= N; i += 4) {
            const __m128 p1 = _mm_add_ps(phases, increments);
            const __m128 p2 = _mm_add_ps(p1, increments);
            const __m128 p3 = _mm_add_ps(p2, increments);
            const __m128 p4 = _mm_add_ps(p3, increments);
            if (_mm_movemask_ps(_mm_cmplt_ps(p4, lastEntryPhase)) != 0xF) break;
            const __m256 old = _mm256_setr_m128(_mm_movelh_ps(phases, p1), _mm_movelh_ps(p2, p3));
            phases = p4;
            const __m256i i0 = _mm256_cvttps_epi32(old);
            alignas(32) uint32_t at[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(at), i0);
            const __m128 u0 = _mm_unpacklo_ps(entryPair(tableA + at[0]), entryPair(tableB + at[1]));
            const __m128 w0 = _mm_unpacklo_ps(entryPair(tableA + at[2]), entryPair(tableB + at[3]));
            const __m128 u1 = _mm_unpacklo_ps(entryPair(tableA + at[4]), entryPair(tableB + at[5]));
            const __m128 w1 = _mm_unpacklo_ps(entryPair(tableA + at[6]), entryPair(tableB + at[7]));
            const __m256 t0 = _mm256_setr_m128(_mm_movelh_ps(u0, w0), _mm_movelh_ps(u1, w1));
            const __m256 t1 = _mm256_setr_m128(_mm_movehl_ps(w0, u0), _mm_movehl_ps(w1, u1));
            const __m256 l =
                _mm256_add_ps(t0, _mm256_mul_ps(_mm256_sub_ps(t1, t0), _mm256_sub_ps(old, _mm256_cvtepi32_ps(i0))));
            const __m256 g = _mm256_mul_ps(_mm256_sub_ps(l, _mm256_permute_ps(l, _MM_SHUFFLE(2, 3, 0, 1))), half8);
            // soft on finite values, as in the pair loop.
            const __m256 c =
                _mm256_max_ps(_mm256_min_ps(_mm256_mul_ps(_mm256_add_ps(l, g), drive8), one8), minusOne8);
            const __m256 v = _mm256_mul_ps(_mm256_sub_ps(two8, _mm256_and_ps(c, magnitudeMask8)), c);
            const __m256 q0 = _mm256_mul_ps(b0Quad, v), q1 = _mm256_mul_ps(b1Quad, v), q2 = _mm256_mul_ps(b2Quad, v);
            // Each float product widened to double as the pair loop does,
            // two samples to a conversion.
            const __m128 q0Low = _mm256_castps256_ps128(q0), q0High = _mm256_extractf128_ps(q0, 1);
            const __m256d q1Low = _mm256_cvtps_pd(_mm256_castps256_ps128(q1));
            const __m256d q1High = _mm256_cvtps_pd(_mm256_extractf128_ps(q1, 1));
            const __m256d q2Low = _mm256_cvtps_pd(_mm256_castps256_ps128(q2));
            const __m256d q2High = _mm256_cvtps_pd(_mm256_extractf128_ps(q2, 1));
            bandPasses(q0Low, _mm256_castpd256_pd128(q1Low), _mm256_castpd256_pd128(q2Low));
            bandPasses(_mm_movehl_ps(q0Low, q0Low), _mm256_extractf128_pd(q1Low, 1), _mm256_extractf128_pd(q2Low, 1));
            bandPasses(q0High, _mm256_castpd256_pd128(q1High), _mm256_castpd256_pd128(q2High));
            bandPasses(_mm_movehl_ps(q0High, q0High), _mm256_extractf128_pd(q1High, 1),
                       _mm256_extractf128_pd(q2High, 1));
        }
        if (i >= N) break;
        // One sample as the pair loop's tail steps it (stepAt's restart, the
        // turn, the last entry's wrap and soft in full).
        const __m128 x =
            _mm_mul_ps(wobbleMixStep(phases, increments, size, oneIndex, indexMask, tableA, tableB, half), drive);
        const __m128 m = _mm_and_ps(x, magnitudeMask);
        const __m128 inside = _mm_cmple_ps(m, one);
        const __m128 outside =
            _mm_or_ps(_mm_and_ps(_mm_cmpgt_ps(x, one), one), _mm_and_ps(_mm_cmplt_ps(x, minusOne), minusOne));
        const __m128 v = _mm_or_ps(_mm_and_ps(inside, _mm_mul_ps(_mm_sub_ps(two, m), x)), _mm_andnot_ps(inside, outside));
        bandPasses(_mm_mul_ps(b0, v), _mm_cvtps_pd(_mm_mul_ps(b1, v)), _mm_cvtps_pd(_mm_mul_ps(b2, v)));
        ++i;
    }
    takeWobbleLanes(s1, s2, phases, wobbleA, wobbleB, k->lfo[0].phase, k->lfo[1].phase);
}
#endif

}  // namespace

OX_RESTING_PATH void OX_SpringReverb::SpringReverbVoice::stepOwedWobble() {
    const int32_t N = wobbleOwed;
    if (N <= 0 || !tank) return;
    wobbleOwed = 0;
#if defined(__x86_64__)
    if (wide()) {
        restWobbleAvx(tank, N);
    } else {
        restWobbleBaseline(tank, N);
    }
#else
    restWobbleBaseline(tank, N);
#endif
}

OX_RESTING_PATH void OX_SpringReverb::SpringReverbVoice::restCall(int32_t chunkCount) {
    // The tank holds still; the wobble (oscillators and their band-pass) and
    // the random draws of the shake noise go on, so that a shake after the
    // rest sounds as without it. While the rate, the tension and the tank's
    // rates stay what the calls before met, a call only counts: no division,
    // and nothing to keep across a call but the count.
    const SpringTank* k = tank;
    const auto* p = static_cast<const Parameters*>(entry->parameters);
    const float sr = globals->sampleRate;
    const float r = restInternalRate;
    if (std::bit_cast<uint32_t>(sr) != restRateBits || std::bit_cast<uint32_t>(r) != wobbleMadeFor[0] ||
        std::bit_cast<uint32_t>(p->tension) != wobbleMadeFor[1] || k->internalRate != r || k->hostRate != sr)
        [[unlikely]]
        return restCallChanging(chunkCount);
    const int32_t N = restChunkSamples * chunkCount;
    // The percent scale from the instructions: at rest nothing else reads
    // the pool's line that holds it (OX_Immediate).
    const float percent = OX_Immediate::f32(0.01f);
    dry = p->dry * percent;
    wet = p->wet * percent;
    width = p->width * percent;
    wobbleOwed += N;
    if (wobbleOwed >= kWobbleBatch) [[unlikely]]
        return restCallStepping(N);
    // The random sequence is shared with every other user: it moves on now.
    OX_FastMath::skipQuickRandom(2 * N);
}

[[gnu::noinline]] OX_RESTING_PATH void OX_SpringReverb::SpringReverbVoice::restCallStepping(int32_t N) {
    stepOwedWobble();
    OX_FastMath::skipQuickRandom(2 * N);
}

[[gnu::noinline]] OX_RESTING_PATH void OX_SpringReverb::SpringReverbVoice::restCallChanging(int32_t chunkCount) {
    SpringTank* k = tank;
    const auto* p = static_cast<const Parameters*>(entry->parameters);
    const float sr = globals->sampleRate;
    if (std::bit_cast<uint32_t>(sr) != restRateBits) {
        // Every decimation factor divides a chunk.
        static_assert(OX_ModuleKit::kChunkSamples % 16 == 0);
        const int32_t D = decimationFactor(sr);
        restChunkSamples = OX_ModuleKit::kChunkSamples / D;
        restInternalRate = sr / float(D);
        restRateBits = std::bit_cast<uint32_t>(sr);
    }
    const int32_t N = restChunkSamples * chunkCount;
    const float r = restInternalRate;
    const uint32_t madeFor[2] = {std::bit_cast<uint32_t>(r), std::bit_cast<uint32_t>(p->tension)};
    if (madeFor[0] != wobbleMadeFor[0] || madeFor[1] != wobbleMadeFor[1]) {
        // The samples owed go with the steps they were passed with.
        stepOwedWobble();
        // A call that designs anew makes the same steps from the same two.
        float increments[2];
        wobbleIncrements(r, p->tension, increments);
        k->lfo[0].increment = increments[0];
        k->lfo[1].increment = increments[1];
        wobbleMadeFor[0] = madeFor[0];
        wobbleMadeFor[1] = madeFor[1];
    }
    if (k->internalRate != r || k->hostRate != sr) {
        stepOwedWobble();
        k->setRates(sr, r);
    }
    wobbleOwed += N;
    if (wobbleOwed >= kWobbleBatch) stepOwedWobble();
    OX_FastMath::skipQuickRandom(2 * N);
    dry = p->dry * 0.01f;
    wet = p->wet * 0.01f;
    width = p->width * 0.01f;
}

void OX_SpringReverb::SpringReverbVoice::process(int32_t firstChunk, int32_t chunkCount) {
    SpringTank* k = tank;
    // Without its memory (allocation failed or released) the reverb leaves
    // the audio as it is: the render path never allocates.
    if (!k || !k->initialised || !OX_ModuleKit::usableSampleRate(globals->sampleRate)) return;
    const auto* p = static_cast<const Parameters*>(entry->parameters);
    const float sr = globals->sampleRate;
    const int32_t D = decimationFactor(sr);
    const int32_t n = chunkCount;
    const int32_t L = OX_ModuleKit::kChunkSamples * n;
    const int32_t N = L / D;
    const float r = sr / float(D);
    const float targetWidth = p->width * 0.01f;
    const float targetDry = p->dry * 0.01f;
    const float targetWet = p->wet * 0.01f;
    const float decayParameter = p->decay;
    const float decay = decayParameter > 0.0f ? decayParameter : 0.0f;
    const float dk = std::sqrt(decay * 0.01f) * 0.29f + 0.7f;

    const bool clearing = pendingClear.exchange(0, std::memory_order_acq_rel) != 0;
    float shakeInput = 2.0f * p->shake;
    if (clearing) {
        std::memset(work, 0, sizeof work);
        std::memset(decimatedLeft, 0, sizeof decimatedLeft);
        std::memset(decimatedRight, 0, sizeof decimatedRight);
        k->clear();
        // The clear starts the wobble anew: what the rests owed it is void.
        wobbleOwed = 0;
        shakeInput = 0.0f;
    }
    float* left = OX_ModuleKit::audioChunk(globals, entry->outputChannel, firstChunk);
    float* right = left + OX_ModuleKit::kSpanSamples;
    const bool silentLeft = OX_ModuleKit::screenSilent(left, L);
    const bool silentRight = OX_ModuleKit::screenSilent(right, L);

    // At rest the silent input is the output.
    const bool silentInput = !clearing && silentLeft && silentRight;
    const int32_t restAfter = int32_t(kRestSeconds * sr);
    if (silentInput && restingSamples >= restAfter && p->shake == restingShake) {
        restCall(chunkCount);
        return;
    }
    // The rests before this call leave their wobble to it.
    if (wobbleOwed > 0) stepOwedWobble();

    // The coefficients depend on the rate and four parameters only: designed
    // again when one of them changes, else kept from the call before.
    const float tone = p->tone, drive = p->drive, tension = p->tension;
    const uint32_t from[5] = {std::bit_cast<uint32_t>(sr), std::bit_cast<uint32_t>(tone), std::bit_cast<uint32_t>(drive),
                              std::bit_cast<uint32_t>(tension), std::bit_cast<uint32_t>(decayParameter)};
    if (!k->designed || std::memcmp(from, k->designedFrom, sizeof from) != 0) {
        k->setRates(sr, r);
        for (int32_t c = 0; c < 2; ++c) {
            k->toneIn[c].setCorner(5000.0f, sr);
            k->toneOut[c].setCorner(5000.0f, sr);
        }
        k->toneGain = std::exp(tone * kDbToLog);
        k->setIoBands(1000.0f, 40.0f, 1.0f);
        k->driveGain = std::exp(drive * kDbToLog);
        k->inputMakeUp = std::exp((-0.9f * drive - 6.0f) * kDbToLog);
        k->outputMakeUp = k->inputMakeUp * 3.9810717f;
        for (int32_t s = 0; s < 2; ++s) lineDelays(s, r, tension, k->line[s].readDelay);
        float increments[2];
        wobbleIncrements(r, tension, increments);
        k->lfo[0].increment = increments[0];
        k->lfo[1].increment = increments[1];
        k->line[0].setDispersion(4800.0f, 0.76f, 0.86f);
        k->line[1].setDispersion(4300.0f, 0.67f, 0.77f);
        for (int32_t s = 0; s < 2; ++s) {
            SpringLine& line = k->line[s];
            line.t = -dk;
            line.w = -0.98f * dk;
            line.u = s == 0 ? 0.09f : 0.13f;
            line.mLowpass.setCorner(10.0f, line.rate);
            line.eLowpass.setCorner(10.0f, line.rate);
            line.feedbackLowpass.setCorner(600.0f * dk * dk + 3800.0f, line.rate);
        }
        const float attack = std::exp(-4.6051702f / (50.0f * r * 0.001f + 1e-10f));
        const float release = std::exp(-4.6051702f / (1000.0f * r * 0.001f + 1e-10f));
        for (Follower& f : k->follower) {
            f.attack = attack;
            f.release = release;
        }
        std::memcpy(k->designedFrom, from, sizeof from);
        k->designed = 1;
    }
    const float T = k->toneGain;
    const float G = k->driveGain;
    const float Mi = k->inputMakeUp;
    const float Mo = k->outputMakeUp;
    float dryStep = 0.0f, wetStep = 0.0f, widthStep = 0.0f;
    if (L > 0) {
        if (clearing) {
            dry = targetDry;
            wet = targetWet;
            width = targetWidth;
        } else {
            dryStep = (targetDry - dry) / float(L);
            wetStep = (targetWet - wet) / float(L);
            widthStep = (targetWidth - width) / float(L);
        }
    }
    float tail = 0.0f;

#if defined(__SSE2__)
    // What the springs put out in this call was written into their rings by
    // earlier calls whenever the output ring's read delay reaches over the
    // whole call (always at the usual rates and tensions): then it is read
    // ahead and brought to the host rate first, and the input and output
    // stages, each one long recurrence per sample, run in one loop where
    // their chains overlap. Every stage keeps its own operations and order.
    const int32_t outputRing = 2;
    const bool ahead = L > 0 && N > 0 && k->line[0].readDelay[outputRing] >= N - 1 &&
                       k->line[1].readDelay[outputRing] >= N - 1;
    if (ahead) {
        alignas(16) float aheadLeft[64], aheadRight[64];
        alignas(16) float workOut[128];
        for (int32_t i = 0; i < N; ++i) {
            aheadLeft[i] = k->line[0].delay[outputRing].read(k->line[0].readDelay[outputRing] - i);
            aheadRight[i] = k->line[1].delay[outputRing].read(k->line[1].readDelay[outputRing] - i);
        }
        upToHostRate(workOut, aheadLeft, aheadRight, N, D, up, upExtra);
        InputStage in(*k, T, G, Mi);
        OutputStage out(*k, T, G, Mo, dry, wet, width, dryStep, wetStep, widthStep);
        runInputStage(in, &out, workOut, left, right, work, L);
        in.save(*k);
        tail = out.save(*k);
        downToInternalRate(decimatedLeft, decimatedRight, work, N, D, down, downExtra);
        shakeExcitation(*k, shakeInput, decimatedLeft, decimatedRight, N);
        SpringLine::processPair(k->line[0], k->line[1], decimatedLeft, decimatedRight, N);
    } else {
        InputStage in(*k, T, G, Mi);
        runInputStage(in, nullptr, nullptr, left, right, work, L);
        in.save(*k);
        downToInternalRate(decimatedLeft, decimatedRight, work, N, D, down, downExtra);
        shakeExcitation(*k, shakeInput, decimatedLeft, decimatedRight, N);
        SpringLine::processPair(k->line[0], k->line[1], decimatedLeft, decimatedRight, N);
        upToHostRate(work, decimatedLeft, decimatedRight, N, D, up, upExtra);
        if (L <= 0) return;
        OutputStage out(*k, T, G, Mo, dry, wet, width, dryStep, wetStep, widthStep);
        runOutputStage(out, work, left, right, L);
        tail = out.save(*k);
    }
#else
    {
        OnePoleLowpass toneLeft = k->toneIn[0], toneRight = k->toneIn[1];
        BiquadSection bandLeft = k->inBand[0], bandRight = k->inBand[1];
        for (int32_t j = 0; j < L; ++j) {
            float x = left[j];
            x = (x + (x - toneLeft.step(x)) * T) * G;
            work[2 * j] = soft(bandLeft.step(x)) * Mi;
            x = right[j];
            x = (x + (x - toneRight.step(x)) * T) * G;
            work[2 * j + 1] = soft(bandRight.step(x)) * Mi;
        }
        k->toneIn[0] = toneLeft;
        k->toneIn[1] = toneRight;
        k->inBand[0] = bandLeft;
        k->inBand[1] = bandRight;
    }
    downToInternalRate(decimatedLeft, decimatedRight, work, N, D, down, downExtra);
    shakeExcitation(*k, shakeInput, decimatedLeft, decimatedRight, N);
    SpringLine::processPair(k->line[0], k->line[1], decimatedLeft, decimatedRight, N);
    upToHostRate(work, decimatedLeft, decimatedRight, N, D, up, upExtra);
    if (L <= 0) return;
    {
        BiquadSection bandLeft = k->outBand[0], bandRight = k->outBand[1];
        OnePoleLowpass toneLeft = k->toneOut[0], toneRight = k->toneOut[1];
        float dryNow = dry, wetNow = wet, widthNow = width;
        for (int32_t j = 0; j < L; ++j) {
            dryNow += dryStep;
            wetNow += wetStep;
            widthNow += widthStep;
            float ol = soft(bandLeft.step(work[2 * j] * G) * Mo);
            ol = ol + (ol - toneLeft.step(ol)) * T;
            float orr = soft(bandRight.step(work[2 * j + 1] * G) * Mo);
            orr = orr + (orr - toneRight.step(orr)) * T;
            tail = std::max({tail, std::fabs(ol), std::fabs(orr)});
            const float common = (ol + orr) * (1.0f - widthNow);
            left[j] = (ol * widthNow + common) * wetNow + dryNow * left[j];
            right[j] = (orr * widthNow + common) * wetNow + dryNow * right[j];
        }
        k->outBand[0] = bandLeft;
        k->outBand[1] = bandRight;
        k->toneOut[0] = toneLeft;
        k->toneOut[1] = toneRight;
    }
#endif
    // Land exactly on the targets, whatever the rounding of the steps.
    dry = targetDry;
    wet = targetWet;
    width = targetWidth;

    const bool quiet = silentInput && tail < kRestLevel && std::fabs(k->lastShake) < kRestLevel;
    restingSamples = quiet ? std::min(restingSamples + L, restAfter) : 0;
    restingShake = p->shake;
}

// --- module -----------------------------------------------------------------------

OX_SpringReverb::OX_SpringReverb(OX_EngineServices* owner, const char* text) : OX_SimpleAudioObject(owner, text) {
    setLayout(perChannelInstances | takesGateEvents | switchable, kParameterCount, 2, 0, 0);
}

OX_SpringReverb::~OX_SpringReverb() {
    destroyVoices();
    lastVoice = nullptr;
}

intptr_t OX_SpringReverb::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    if (message == OX_ModuleKit::kMsgPatchLoad) {
        for (int32_t r = 0; r < createdVoices; ++r)
            if (auto* voice = static_cast<SpringReverbVoice*>(getVoice(r)))
                voice->pendingClear.store(argument != 0 ? 1 : 0, std::memory_order_release);
    }
    return OX_SimpleAudioObject::receive(sender, message, argument, data);
}

int32_t OX_SpringReverb::getInstanceStateSize() { return sizeof(Parameters); }

const ParamInfo* OX_SpringReverb::getParameterInfo(int32_t index) {
    if (index < 0 || index >= kParameterCount) return nullptr;
    return &kParameters[size_t(index)];
}

int32_t OX_SpringReverb::getValueNames(int32_t, const OX_String32** names) {
    if (names) *names = nullptr;
    return 0;
}

void* OX_SpringReverb::getParameterPointer(int32_t index) {
    return OX_ModuleKit::parameterAddress(instanceState, index, kParameterCount);
}

OX_SimpleAudioObject::Voice* OX_SpringReverb::createVoice(void* place) {
    std::memset(place, 0, sizeof(SpringReverbVoice));
    auto* voice = new (place) SpringReverbVoice();
    lastVoice = voice;
    return voice;
}

int32_t OX_SpringReverb::getVoiceSize() { return sizeof(SpringReverbVoice); }

int32_t OX_SpringReverb::decimationFactor(float sampleRate) {
    if (sampleRate > 128000.0f) return 16;
    if (sampleRate > 64000.0f) return 8;
    if (sampleRate > 32000.0f) return 4;
    return 2;
}

void OX_SpringReverb::wobbleIncrements(float r, float tension, float increments[2]) {
    const float m = tension * 0.01f + 1.0f;
    const float fa = limitRange(500.0f * m / 40.995903f, 1e-10f, r / 2.0f);
    const float fb = limitRange(500.0f * m / 33.996597f, 1e-10f, r / 2.0f);
    increments[0] = fa * 2048.0f / r;
    increments[1] = fb * 2048.0f / r;
}

void OX_SpringReverb::lineDelays(int32_t line, float r, float tension, int32_t delays[4]) {
    const float m = tension * 0.01f + 1.0f;
    float x[4];
    if (line == 0) {
        x[0] = r * 0.001f * 20.2089f / m;
        x[1] = r * 0.013472602f;
        x[2] = r * 0.001f * 20.787f / m;
        x[3] = r * 0.006929f;
    } else {
        x[0] = r * 0.001f * 17.5236f / m;
        x[1] = r * 0.0116824f;
        x[2] = r * 0.001f * 16.473f / m;
        x[3] = r * 0.005491f;
    }
    // A plain clamp: the branch-free limit rounds to 32768 for huge values.
    for (int32_t i = 0; i < 4; ++i) {
        const float limited = x[i] >= 1.0f ? std::fmin(x[i], 32767.0f) : 1.0f;
        delays[i] = int32_t(limited);
    }
}
