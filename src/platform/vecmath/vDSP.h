#pragma once
// The vector-library FFT calls the framework's real FFT is written against,
// implemented on FFTW3 single precision.
//
// Only what the real FFT needs: set-ups for radix-2 sizes, conversion between
// interleaved and split complex data, and the in-place real transform in the
// packed split format:
//   forward: the N real samples, split as even samples in realp and odd ones
//     in imagp (N/2 each), become twice their DFT X: realp[0] = 2 X(0),
//     imagp[0] = 2 X(N/2), realp[j] + i imagp[j] = 2 X(j) for 0 < j < N/2;
//   inverse: a spectrum Y in the same packing becomes the unscaled real
//     inverse x(n) = sum over the whole Hermitian spectrum of Y(j) e^(2 pi i j n / N),
//     split the same way; so forward then inverse scales by 2N.
//
// Threads: a set-up is read-only after creation, so one set-up serves any
// number of threads at once; creating and destroying set-ups are serialised
// by the process-wide planner lock (FftwPlannerLock.h). Transforms allocate
// nothing.
#include <cstddef>

namespace platform::vecmath {

struct DSPSplitComplex {
    float* realp;
    float* imagp;
};

struct FFTSetupRecord;
using FFTSetup = FFTSetupRecord*;

enum FFTRadix { kFFTRadix2 = 0 };
enum FFTDirection { kFFTDirection_Forward = 1, kFFTDirection_Inverse = -1 };

// The largest log2 size a set-up accepts.
constexpr unsigned kMaxLog2n = 14;

// A set-up for every size 2^1 .. 2^log2n, made on the first call for log2n
// and shared by all later ones. Returns null for log2n of 0 or above
// kMaxLog2n, or when FFTW cannot plan. [any thread]
FFTSetup vDSP_create_fftsetup(unsigned log2n, FFTRadix radix);

// Gives a set-up back (null is allowed); shared set-ups stay for the
// process's other users. [any thread]
void vDSP_destroy_fftsetup(FFTSetup setup);

// Interleaved pairs to split form: z.realp[k * zStride] = c[k * cStride],
// z.imagp[k * zStride] = c[k * cStride + 1] for k < n. cStride counts floats
// (2 for contiguous pairs), zStride counts elements. [any thread]
void vDSP_ctoz(const float* c, long cStride, const DSPSplitComplex* z, long zStride, size_t n);

// The reverse of vDSP_ctoz. [any thread]
void vDSP_ztoc(const DSPSplitComplex* z, long zStride, float* c, long cStride, size_t n);

// The packed real transform (see above) of 2^log2n samples, in place on z,
// which holds 2^(log2n - 1) elements of stride `stride` (only 1 is
// supported). Fastest when imagp == realp + 2^(log2n - 1); other layouts are
// copied through the stack (up to 64 KB). Does nothing for a null set-up, a log2n of 0 or above the
// set-up's size, or another stride. [any thread, lock-free]
void vDSP_fft_zrip(FFTSetup setup, const DSPSplitComplex* z, long stride, unsigned log2n,
                   FFTDirection direction);

}  // namespace platform::vecmath
