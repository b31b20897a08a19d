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

using UpStage = Stage<2>;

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
void upChain(float* out, const float* inL, const float* inR, int n, StageState* const* states,
             int stages) {
    if (n <= 0 || !alignedOrRefused(out)) return;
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

}  // namespace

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

void downsample2x(float* outL, float* outR, const float* in, int n, StageState& s1) {
    if (n <= 0 || !alignedOrRefused(in)) return;
    DownStage stage(s1, kD12);
    for (int i = 0; i < n; ++i) {
        float l, r;
        stage.runDown(OX_Vec4::load(in + 4 * i), l, r);
        outL[i] = 0.5f * l;
        outR[i] = 0.5f * r;
    }
}

// The higher factors stream each group of vectors through all their stages,
// so the input buffer is only read; every stage still sees its vectors in the
// same order as a stage-by-stage pass would.
void downsample4x(float* outL, float* outR, const float* in, int n, StageState& s1,
                  StageState& s2) {
    if (n <= 0 || !alignedOrRefused(in)) return;
    DownStage stage1(s1, kD12);
    DownStage stage2(s2, kD12);
    for (int i = 0; i < n; ++i) {
        const float* v = in + 8 * i;
        float l0, r0, l1, r1, l, r;
        stage2.runDown(OX_Vec4::load(v), l0, r0);
        stage2.runDown(OX_Vec4::load(v + 4), l1, r1);
        stage1.runDown(F4{l0, r0, l1, r1}, l, r);
        outL[i] = 0.25f * l;
        outR[i] = 0.25f * r;
    }
}

void downsample8x(float* outL, float* outR, const float* in, int n, StageState& s1,
                  StageState& s2, StageState& s3) {
    if (n <= 0 || !alignedOrRefused(in)) return;
    DownStage stage1(s1, kD12);
    DownStage stage2(s2, kD12);
    DownStage stage3(s3, kD12);
    for (int i = 0; i < n; ++i) {
        const float* v = in + 16 * i;
        float l[4], r[4];
        for (int q = 0; q < 4; ++q) stage3.runDown(OX_Vec4::load(v + 4 * q), l[q], r[q]);
        float l2[2], r2[2];
        stage2.runDown(F4{l[0], r[0], l[1], r[1]}, l2[0], r2[0]);
        stage2.runDown(F4{l[2], r[2], l[3], r[3]}, l2[1], r2[1]);
        float lo, ro;
        stage1.runDown(F4{l2[0], r2[0], l2[1], r2[1]}, lo, ro);
        outL[i] = 0.125f * lo;
        outR[i] = 0.125f * ro;
    }
}

}  // namespace OX_Polyphase
