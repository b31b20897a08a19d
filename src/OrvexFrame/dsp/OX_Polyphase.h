#pragma once
// Stereo up- and down-sampling by 2, 4 and 8 with two-path polyphase IIR
// half-band filters (cascades of first-order allpass sections).
//
// An oversampled buffer is an array of four-float vectors; read as floats it
// is interleaved stereo: vector i holds frame 2i in floats 0-1 and frame
// 2i + 1 in floats 2-3. n base-rate samples are n vectors at 2x, 2n at 4x and
// 4n at 8x. Oversampled buffers must be 16-byte aligned: a call with a
// misaligned one is refused (outputs and states untouched) and logged once
// per process. Base-rate channels are plain float arrays of n samples, any
// alignment.
//
// The kernels keep nothing between calls: every 2x stage of every direction
// has its own StageState, owned by the caller and zeroed at reset, which
// joins consecutive blocks without a seam (two calls of n samples give the
// samples of one call of 2n). States are listed from the stage nearest the
// base rate upward. A count of 0 or less does nothing.
//
// NaN or infinite input enters the states and stays there until the caller
// zeroes them; finite input, however large, keeps every state finite.
//
// [audio thread] no allocation, no lock; the only system call is the
// one-time log line of a refused call.

#include "OrvexFrame/dsp/OX_Vec4.h"

namespace OX_Polyphase {

struct StageState {
    // M0 = last input vector, Mk = last output of allpass section k. Up
    // stages use M0..M2, down stages M0..M6.
    alignas(16) float m[7][4];
};

// Coefficient sets (path A for lanes 0-1, path B for lanes 2-3, section order).
extern const float kD12[2][6];
extern const float kU4[2][2];

// One half-band stage: both paths and both channels in one vector, the state
// held in registers while the object lives (it is written back at the end).
// The calls below run these; a kernel that interleaves decimation with its
// own per-sample work runs a DownStage itself, vector by vector.
template <int K>
class Stage {
public:
    using F4 = OX_Vec4::F4;
    Stage(StageState& state, const float (&coef)[2][K]) : mState(state) {
        for (int k = 0; k <= K; ++k) mM[k] = OX_Vec4::load(state.m[k]);
        for (int k = 0; k < K; ++k) mC[k] = F4{coef[0][k], coef[0][k], coef[1][k], coef[1][k]};
    }
    ~Stage() { save(); }
    // Writes the state back now (the destructor does it again).
    OX_VEC4_INLINE void save() {
        for (int k = 0; k <= K; ++k) OX_Vec4::store(mState.m[k], mM[k]);
    }
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    // y_k = (y_(k-1) - M_k) c_k + M_(k-1) with the M of the previous vector.
    OX_VEC4_INLINE F4 run(F4 v) {
        F4 y = v;
        F4 previous = mM[0];
        mM[0] = v;
        for (int k = 1; k <= K; ++k) {
            const F4 mk = mM[k];
            y = (y - mk) * mC[k - 1] + previous;
            mM[k] = y;
            previous = mk;
        }
        return y;
    }

    // Decimation: frame 2i went through path A, frame 2i + 1 through path B;
    // the output frame adds path A's result to the previous vector's path B
    // result (lanes 0-1: L, R; not yet halved).
    OX_VEC4_INLINE void runDown(F4 v, float& l, float& r) {
        const F4 lastB = mM[K];
        const F4 y = run(v);
        l = y[0] + lastB[2];
        r = y[1] + lastB[3];
    }

private:
    StageState& mState;
    F4 mM[K + 1];
    F4 mC[K];
};

using DownStage = Stage<6>;

// A stage as the calls below run it: Stage with the loop over the sections
// written out (at -O2 the template's loop stays a loop, its states going
// through memory at every section): the same arithmetic in the same order,
// so the same bits, in a third of the instructions. Kernels that run a Stage
// themselves are left as they are: the same written-out loops in Stage made
// a held key of Warm Pad, Trance Gate, Evolving Drift and Bell Keys cost
// 0.5-2 M instructions more per key, where the kernel interleaves the
// decimation with its own work.
template <int K>
class Sections {
public:
    using F4 = OX_Vec4::F4;
    Sections(StageState& state, const float (&coef)[2][K]) : mState(state) {
#pragma GCC unroll 8
        for (int k = 0; k <= K; ++k) mM[k] = OX_Vec4::load(state.m[k]);
#pragma GCC unroll 8
        for (int k = 0; k < K; ++k) mC[k] = F4{coef[0][k], coef[0][k], coef[1][k], coef[1][k]};
    }
    ~Sections() {
#pragma GCC unroll 8
        for (int k = 0; k <= K; ++k) OX_Vec4::store(mState.m[k], mM[k]);
    }
    Sections(const Sections&) = delete;
    Sections& operator=(const Sections&) = delete;

    // Stage::run.
    OX_VEC4_INLINE F4 run(F4 v) {
        F4 y = v;
        F4 previous = mM[0];
        mM[0] = v;
#pragma GCC unroll 8
        for (int k = 1; k <= K; ++k) {
            const F4 mk = mM[k];
            y = (y - mk) * mC[k - 1] + previous;
            mM[k] = y;
            previous = mk;
        }
        return y;
    }
    // Stage::runDown, the output frame left in lanes 0-1 of a vector.
    OX_VEC4_INLINE F4 runDown(F4 v) {
        const F4 lastB = mM[K];
        const F4 y = run(v);
        return y + __builtin_shufflevector(lastB, lastB, 2, 3, 2, 3);
    }
    // Two vectors: the first's output frame in lanes 0-1, the second's in 2-3.
    OX_VEC4_INLINE F4 runDownPair(F4 first, F4 second) {
        const F4 lastB = mM[K];
        const F4 y1 = run(first);
        const F4 y2 = run(second);
        return __builtin_shufflevector(y1, y2, 0, 1, 4, 5) + __builtin_shufflevector(lastB, y1, 2, 3, 6, 7);
    }

private:
    StageState& mState;
    F4 mM[K + 1];
    F4 mC[K];
};

// Up-sampling by 4 one base-rate sample at a time, both stages' states held
// while the object lives (written back when it ends): what upsample4x does
// for each sample, for a kernel that interleaves the up-sampling with its
// own per-frame work. Four calls of one sample give the frames of one
// upsample4x call of four.
class Up4Stream {
public:
    Up4Stream(StageState& s1, StageState& s2) : mFirst(s1, kU4), mSecond(s2, kU4) {}
    // The four frames of one sample into two vectors at `out` (16-byte aligned).
    OX_VEC4_INLINE void run(float left, float right, float* out) {
        using F4 = OX_Vec4::F4;
        const F4 pair = mFirst.run(F4{left, right, left, right});
        OX_Vec4::store(out, mSecond.run(F4{pair[0], pair[1], pair[0], pair[1]}));
        OX_Vec4::store(out + 4, mSecond.run(F4{pair[2], pair[3], pair[2], pair[3]}));
    }

private:
    Sections<2> mFirst, mSecond;
};

// Down-sampling by 4 one base-rate sample at a time, as Up4Stream: what
// downsample4x does for each sample.
class Down4Stream {
public:
    Down4Stream(StageState& s1, StageState& s2) : mLower(s1, kD12), mUpper(s2, kD12) {}
    // The sample (left in lane 0, right in lane 1) of the four frames in the
    // two vectors at `in` (16-byte aligned).
    OX_VEC4_INLINE OX_Vec4::F4 run(const float* in) {
        const OX_Vec4::F4 half = mUpper.runDownPair(OX_Vec4::load(in), OX_Vec4::load(in + 4));
        return 0.25f * mLower.runDown(half);
    }

private:
    Sections<6> mLower, mUpper;
};

void upsample2x(float* out, const float* inL, const float* inR, int n, StageState& s1);
void upsample4x(float* out, const float* inL, const float* inR, int n, StageState& s1,
                StageState& s2);
void upsample8x(float* out, const float* inL, const float* inR, int n, StageState& s1,
                StageState& s2, StageState& s3);

// `buf` holds n interleaved stereo frames (2n floats) with room for n vectors
// (4n floats); it receives the 2n frames at twice the rate.
void upsample2xInPlace(float* buf, int n, StageState& s);

void downsample2x(float* outL, float* outR, const float* in, int n, StageState& s1);
void downsample4x(float* outL, float* outR, const float* in, int n, StageState& s1,
                  StageState& s2);
void downsample8x(float* outL, float* outR, const float* in, int n, StageState& s1,
                  StageState& s2, StageState& s3);

// The calls above run a build of their code for AVX where the processor has
// it (the same bits as the baseline build). For tests: whether that build
// runs here, and a switch that keeps every call on the baseline build (off
// again with false).
bool hasWidePath();
void useBaselineOnly(bool baselineOnly);

}  // namespace OX_Polyphase
