#pragma once
// The framework's real FFT for sizes 2^2 .. 2^14, in place or out of place,
// with one fixed packing of the spectrum (N = 2^k floats):
//   [0]            2 X(0) / N          twice the mean
//   [j], 0<j<N/2   2 Re X(j) / N       cosine amplitude of harmonic j
//   [N/2]         -2 X(N/2) / N        the Nyquist term, negated
//   [N/2 + j]     -2 Im X(j) / N       sine amplitude of harmonic j
// so a cos(2 pi j n / N) + b sin(2 pi j n / N) gives a at [j] and b at
// [N/2 + j], and inverseFFT(FFT(x)) returns x.
//
// Threads: the transforms only read the set-ups, which never change after
// construction, and work on the caller's stack, so one object serves any
// number of threads at once. Construction and destruction must not overlap a
// transform. Transforms allocate nothing and take no lock.
#include "platform/vecmath/vDSP.h"

class OX_FFT {
public:
    static constexpr int kMinLog2 = 2;
    static constexpr int kMaxLog2 = 14;
    static constexpr int kWorkFloats = 2048;

    OX_FFT();   // [any thread] allocates both work buffers and the set-ups
    ~OX_FFT();  // [any thread]
    OX_FFT(const OX_FFT&) = delete;
    OX_FFT& operator=(const OX_FFT&) = delete;

    // The two 2048-float work buffers (16-byte aligned) and the second one's
    // imaginary half (second + 1024). The owner decides who uses them.
    void getBuffers(float** first, float** second, float** secondImag) const;

    // Forward transform of 2^k samples into the packed spectrum. `in` must be
    // 16-byte aligned: a misaligned input is refused with a logged error and
    // `out` is left untouched, as it is for k outside 2..14. `out` may be `in`.
    // [any thread]
    void FFT(int k, const float* in, float* out) const;

    // Inverse of FFT: 2^k real samples from a packed spectrum. `out` may be
    // `spectrum`; k outside 2..14 is refused with a logged error. [any thread]
    void inverseFFT(int k, const float* spectrum, float* out) const;

private:
    const platform::vecmath::FFTSetup* setupFor(int k) const;

    // Log2 size 11 serves every size up to 2^11; 12, 13 and 14 have their own.
    platform::vecmath::FFTSetup mSetup11 = nullptr;
    platform::vecmath::FFTSetup mSetup12 = nullptr;
    platform::vecmath::FFTSetup mSetup13 = nullptr;
    platform::vecmath::FFTSetup mSetup14 = nullptr;
    float* mBuffer1 = nullptr;
    float* mBuffer2 = nullptr;
    platform::vecmath::DSPSplitComplex mSplit2{nullptr, nullptr};
};
