#include "OrvexFrame/dsp/OX_CpuFeatures.h"
#include "OrvexFrame/dsp/OX_Polyphase.h"

#include <atomic>
#include <cstdint>

#include "OrvexFrame/dsp/OX_Vec4.h"
#include "OrvexFrame/std/OX_STD.h"

namespace OX_Polyphase {

const float kD12[2][6] = {
    {0.0366815031f, 0.274631768f, 0.561098993f, 0.769741833f, 0.89226079f, 0.962094545f},
    {0.136547625f, 0.423138618f, 0.677540064f, 0.839889646f, 0.931541979f, 0.987816393f},
};
const float kU4[2][2] = {
    {0.120732121f, 0.663202047f},
    {0.390362173f, 0.890786827f},
};

namespace {

using OX_Vec4::F4;

using UpStage = Sections<2>;
using DownSections = Sections<6>;

std::atomic<bool> gAlignmentLogged{false};

bool alignedOrRefused(const void* p) {
    if ((reinterpret_cast<uintptr_t>(p) & 15) == 0) return true;
    // A programming error; logged once so a misbehaving caller cannot flood
    // the log from the audio thread.
    if (!gAlignmentLogged.exchange(true, std::memory_order_relaxed))
        OX_STD::print("ERROR: bad memory alignment");
    return false;
}

inline F4 duplicated(float l, float r) { return F4{l, r, l, r}; }

// Up-sampling through `stages` 2x stages. The first stage writes its n
// vectors to the end of the output; each further stage reads the 2c frames of
// the c vectors at the end and writes 2c vectors ending at the same place,
// front to back. Vector f is written only after frame f has been read, and it
// ends before frame f + 1 starts, so nothing is overwritten unread.
OX_VEC4_INLINE void upChainBody(float* out, const float* inL, const float* inR, int n, StageState* const* states,
                                int stages) {
    if (stages == 2) {
        // By 4: the second stage takes each pair of frames as the first
        // puts it out, so that the two stages' chains from one vector to the
        // next run side by side rather than one pass after the other. Each
        // stage sees its vectors in the same order: the same bits.
        Up4Stream stream(*states[0], *states[1]);
        for (int i = 0; i < n; ++i) stream.run(inL[i], inR[i], out + 8 * i);
        return;
    }
    const long total = long(n) << (stages - 1);
    {
        UpStage stage(*states[0], kU4);
        float* dst = out + 4 * (total - n);
        for (int i = 0; i < n; ++i) OX_Vec4::store(dst + 4 * i, stage.run(duplicated(inL[i], inR[i])));
    }
    for (int s = 1; s < stages; ++s) {
        const long c = long(n) << (s - 1);
        const float* src = out + 4 * (total - c);
        float* dst = out + 4 * (total - 2 * c);
        UpStage stage(*states[s], kU4);
        for (long f = 0; f < 2 * c; ++f) {
            const float l = src[2 * f];
            const float r = src[2 * f + 1];
            OX_Vec4::store(dst + 4 * f, stage.run(duplicated(l, r)));
        }
    }
}

OX_VEC4_INLINE void upsample2xInPlaceBody(float* buf, int n, StageState& s) {
    // Spread back to front: frame j becomes vector j, which lies at or after
    // every frame still unread.
    for (int j = n - 1; j >= 0; --j) {
        const float l = buf[2 * j];
        const float r = buf[2 * j + 1];
        OX_Vec4::store(buf + 4 * j, duplicated(l, r));
    }
    UpStage stage(s, kU4);
    for (int j = 0; j < n; ++j) OX_Vec4::store(buf + 4 * j, stage.run(OX_Vec4::load(buf + 4 * j)));
}

OX_VEC4_INLINE void downsample2xBody(float* outL, float* outR, const float* in, int n, StageState& s1) {
    DownSections stage(s1, kD12);
    for (int i = 0; i < n; ++i) {
        const F4 out = 0.5f * stage.runDown(OX_Vec4::load(in + 4 * i));
        outL[i] = out[0];
        outR[i] = out[1];
    }
}

// The higher factors stream each group of vectors through all their stages,
// so the input buffer is only read; every stage still sees its vectors in the
// same order as a stage-by-stage pass would.
OX_VEC4_INLINE void downsample4xBody(float* outL, float* outR, const float* in, int n, StageState& s1,
                                     StageState& s2) {
    Down4Stream stream(s1, s2);
    for (int i = 0; i < n; ++i) {
        const F4 out = stream.run(in + 8 * i);
        outL[i] = out[0];
        outR[i] = out[1];
    }
}

OX_VEC4_INLINE void downsample8xBody(float* outL, float* outR, const float* in, int n, StageState& s1,
                                     StageState& s2, StageState& s3) {
    DownSections stage1(s1, kD12);
    DownSections stage2(s2, kD12);
    DownSections stage3(s3, kD12);
    for (int i = 0; i < n; ++i) {
        const float* v = in + 16 * i;
        const F4 quarter1 = stage3.runDownPair(OX_Vec4::load(v), OX_Vec4::load(v + 4));
        const F4 quarter2 = stage3.runDownPair(OX_Vec4::load(v + 8), OX_Vec4::load(v + 12));
        const F4 half = stage2.runDownPair(quarter1, quarter2);
        const F4 out = 0.125f * stage1.runDown(half);
        outL[i] = out[0];
        outR[i] = out[1];
    }
}

// Each call runs its body in one of two builds of the same code: the
// baseline one, or where the processor has AVX one compiled for it, whose
// three-operand instructions need none of the register copies the
// two-operand ones make between the sections (a quarter of the work).
// Only AVX is enabled there, without FMA, so nothing is contracted: the
// same operations in the same order, the same bits.
#if defined(__x86_64__)
#define OX_POLYPHASE_WIDE 1
const bool kHasAvx = OX_CpuFeatures::hasAvx();
std::atomic<bool> gBaselineOnly{false};
inline bool wide() { return kHasAvx && !gBaselineOnly.load(std::memory_order_relaxed); }

__attribute__((target("avx"))) void upChainAvx(float* out, const float* inL, const float* inR, int n,
                                               StageState* const* states, int stages) {
    upChainBody(out, inL, inR, n, states, stages);
}
__attribute__((target("avx"))) void upsample2xInPlaceAvx(float* buf, int n, StageState& s) {
    upsample2xInPlaceBody(buf, n, s);
}
__attribute__((target("avx"))) void downsample2xAvx(float* outL, float* outR, const float* in, int n,
                                                    StageState& s1) {
    downsample2xBody(outL, outR, in, n, s1);
}
__attribute__((target("avx"))) void downsample4xAvx(float* outL, float* outR, const float* in, int n,
                                                    StageState& s1, StageState& s2) {
    downsample4xBody(outL, outR, in, n, s1, s2);
}
__attribute__((target("avx"))) void downsample8xAvx(float* outL, float* outR, const float* in, int n,
                                                    StageState& s1, StageState& s2, StageState& s3) {
    downsample8xBody(outL, outR, in, n, s1, s2, s3);
}
#endif

void upChain(float* out, const float* inL, const float* inR, int n, StageState* const* states, int stages) {
    if (n <= 0 || !alignedOrRefused(out)) return;
#if defined(OX_POLYPHASE_WIDE)
    if (wide()) return upChainAvx(out, inL, inR, n, states, stages);
#endif
    upChainBody(out, inL, inR, n, states, stages);
}

}  // namespace

bool hasWidePath() {
#if defined(OX_POLYPHASE_WIDE)
    return kHasAvx;
#else
    return false;
#endif
}

void useBaselineOnly(bool baselineOnly) {
#if defined(OX_POLYPHASE_WIDE)
    gBaselineOnly.store(baselineOnly, std::memory_order_relaxed);
#else
    (void)baselineOnly;
#endif
}

void upsample2x(float* out, const float* inL, const float* inR, int n, StageState& s1) {
    StageState* states[] = {&s1};
    upChain(out, inL, inR, n, states, 1);
}

void upsample4x(float* out, const float* inL, const float* inR, int n, StageState& s1,
                StageState& s2) {
    StageState* states[] = {&s1, &s2};
    upChain(out, inL, inR, n, states, 2);
}

void upsample8x(float* out, const float* inL, const float* inR, int n, StageState& s1,
                StageState& s2, StageState& s3) {
    StageState* states[] = {&s1, &s2, &s3};
    upChain(out, inL, inR, n, states, 3);
}

void upsample2xInPlace(float* buf, int n, StageState& s) {
    if (n <= 0 || !alignedOrRefused(buf)) return;
#if defined(OX_POLYPHASE_WIDE)
    if (wide()) return upsample2xInPlaceAvx(buf, n, s);
#endif
    upsample2xInPlaceBody(buf, n, s);
}

void downsample2x(float* outL, float* outR, const float* in, int n, StageState& s1) {
    if (n <= 0 || !alignedOrRefused(in)) return;
#if defined(OX_POLYPHASE_WIDE)
    if (wide()) return downsample2xAvx(outL, outR, in, n, s1);
#endif
    downsample2xBody(outL, outR, in, n, s1);
}

void downsample4x(float* outL, float* outR, const float* in, int n, StageState& s1,
                  StageState& s2) {
    if (n <= 0 || !alignedOrRefused(in)) return;
#if defined(OX_POLYPHASE_WIDE)
    if (wide()) return downsample4xAvx(outL, outR, in, n, s1, s2);
#endif
    downsample4xBody(outL, outR, in, n, s1, s2);
}

void downsample8x(float* outL, float* outR, const float* in, int n, StageState& s1,
                  StageState& s2, StageState& s3) {
    if (n <= 0 || !alignedOrRefused(in)) return;
#if defined(OX_POLYPHASE_WIDE)
    if (wide()) return downsample8xAvx(outL, outR, in, n, s1, s2, s3);
#endif
    downsample8xBody(outL, outR, in, n, s1, s2, s3);
}

}  // namespace OX_Polyphase
