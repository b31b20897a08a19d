// The packed real transform is computed the classic way: the N real samples
// are treated as N/2 complex values (even samples real, odd samples
// imaginary), transformed by FFTW's split-complex DFT in place, and then
// separated into the real spectrum with one twiddle pass. The inverse runs
// the same steps backwards. Every plan is made up front, so a transform only
// executes plans on the caller's arrays.
#include "platform/vecmath/vDSP.h"

#include "platform/vecmath/FftwPlannerLock.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <vector>

namespace platform::vecmath {

std::mutex& fftwPlannerLock() {
    static std::mutex lock;
    return lock;
}

struct FFTSetupRecord {
    unsigned maxLog2n = 0;
    // plans[k] is the in-place split DFT of 2^(k-1) points, k = 1 .. maxLog2n,
    // for contiguous halves; swappedPlans[k] the same with the real part
    // after the imaginary one, which the inverse uses.
    std::vector<fftwf_plan> plans;
    std::vector<fftwf_plan> swappedPlans;
    // cos and sin of 2 pi t / 2^maxLog2n for t = 0 .. 2^maxLog2n / 4.
    std::vector<float> cosTable;
    std::vector<float> sinTable;
};

// One set-up per size, made once per process and shared by every caller: a
// set-up only describes a transform (its tables are read, its plans run on
// the caller's arrays through the new-array execute calls), and making them
// again for every user cost more than most uses of one. They stay to the end
// of the process.
static FFTSetupRecord* makeSetupLocked(unsigned log2n) {
    auto* setup = new (std::nothrow) FFTSetupRecord;
    if (!setup) return nullptr;
    setup->maxLog2n = log2n;
    const size_t n = size_t(1) << log2n;
    const size_t quarter = n / 4;
    setup->cosTable.resize(quarter + 1);
    setup->sinTable.resize(quarter + 1);
    for (size_t t = 0; t <= quarter; ++t) {
        const double angle = 2.0 * std::numbers::pi * double(t) / double(n);
        setup->cosTable[t] = float(std::cos(angle));
        setup->sinTable[t] = float(std::sin(angle));
    }
    // Exact at a quarter turn, so the middle bin's two writes agree.
    if (quarter > 0) {
        setup->cosTable[quarter] = 0.0f;
        setup->sinTable[quarter] = 1.0f;
    }
    // FFTW_ESTIMATE leaves the planning arrays alone, and FFTW_UNALIGNED lets
    // the plans run later on any caller's arrays of the same layout.
    std::vector<float> scratch(n);
    setup->plans.assign(log2n + 1, nullptr);
    setup->swappedPlans.assign(log2n + 1, nullptr);
    for (unsigned k = 1; k <= log2n; ++k) {
        const size_t h = size_t(1) << (k - 1);
        float* re = scratch.data();
        float* im = scratch.data() + h;
        fftwf_iodim dim;
        dim.n = int(h);
        dim.is = 1;
        dim.os = 1;
        const unsigned flags = FFTW_ESTIMATE | FFTW_UNALIGNED;
        setup->plans[k] = fftwf_plan_guru_split_dft(1, &dim, 0, nullptr, re, im, re, im, flags);
        setup->swappedPlans[k] = fftwf_plan_guru_split_dft(1, &dim, 0, nullptr, im, re, im, re, flags);
        if (!setup->plans[k] || !setup->swappedPlans[k]) {
            for (auto* list : {&setup->plans, &setup->swappedPlans})
                for (fftwf_plan& p : *list)
                    if (p) fftwf_destroy_plan(p);
            delete setup;
            return nullptr;
        }
    }
    return setup;
}

FFTSetup vDSP_create_fftsetup(unsigned log2n, FFTRadix) {
    if (log2n == 0 || log2n > kMaxLog2n) return nullptr;
    static FFTSetupRecord* setups[kMaxLog2n + 1] = {};
    std::lock_guard<std::mutex> guard(fftwPlannerLock());
    if (!setups[log2n]) setups[log2n] = makeSetupLocked(log2n);
    return setups[log2n];
}

void vDSP_destroy_fftsetup(FFTSetup) {
    // Set-ups are shared and stay.
}

void vDSP_ctoz(const float* c, long cStride, const DSPSplitComplex* z, long zStride, size_t n) {
    for (size_t k = 0; k < n; ++k) {
        z->realp[long(k) * zStride] = c[long(k) * cStride];
        z->imagp[long(k) * zStride] = c[long(k) * cStride + 1];
    }
}

void vDSP_ztoc(const DSPSplitComplex* z, long zStride, float* c, long cStride, size_t n) {
    for (size_t k = 0; k < n; ++k) {
        c[long(k) * cStride] = z->realp[long(k) * zStride];
        c[long(k) * cStride + 1] = z->imagp[long(k) * zStride];
    }
}

// With Z the DFT of the N/2 complex values and W = e^(-2 pi i k / N):
//   2 X(k) = E + W O and 2 X(N/2 - k) = conj(E - W O),
//   E = Z(k) + conj Z(N/2 - k), O = -i (Z(k) - conj Z(N/2 - k)).
static void separateForward(float* re, float* im, size_t h, const FFTSetupRecord* setup,
                            size_t step) {
    const float r0 = re[0];
    const float i0 = im[0];
    re[0] = 2.0f * (r0 + i0);
    im[0] = 2.0f * (r0 - i0);
    for (size_t k = 1; k <= h / 2; ++k) {
        const size_t m = h - k;
        const float ar = re[k], ai = im[k];
        const float br = re[m], bi = im[m];
        const float er = ar + br, ei = ai - bi;  // E
        const float dr = ar - br, di = ai + bi;  // Z(k) - conj Z(m)
        const float or_ = di, oi = -dr;          // O = -i (Z(k) - conj Z(m))
        const float c = setup->cosTable[k * step];
        const float s = setup->sinTable[k * step];
        // W O with W = c - i s
        const float wr = c * or_ + s * oi;
        const float wi = c * oi - s * or_;
        re[k] = er + wr;
        im[k] = ei + wi;
        re[m] = er - wr;
        im[m] = -(ei - wi);
    }
}

// The inverse of separateForward up to the factor 2N:
//   Z'(k) = E + i O and Z'(N/2 - k) = conj E + i conj O,
//   E = Y(k) + conj Y(N/2 - k), O = (Y(k) - conj Y(N/2 - k)) conj W.
static void combineInverse(float* re, float* im, size_t h, const FFTSetupRecord* setup,
                           size_t step) {
    const float dc = re[0];
    const float nyquist = im[0];
    re[0] = dc + nyquist;
    im[0] = dc - nyquist;
    for (size_t k = 1; k <= h / 2; ++k) {
        const size_t m = h - k;
        const float ar = re[k], ai = im[k];
        const float br = re[m], bi = im[m];
        const float er = ar + br, ei = ai - bi;
        const float dr = ar - br, di = ai + bi;
        const float c = setup->cosTable[k * step];
        const float s = setup->sinTable[k * step];
        // O = (dr + i di) (c + i s)
        const float or_ = dr * c - di * s;
        const float oi = dr * s + di * c;
        // Z'(k) = E + i O, Z'(m) = conj E + i conj O
        re[k] = er - oi;
        im[k] = ei + or_;
        re[m] = er + oi;
        im[m] = -ei + or_;
    }
}

// FFTW runs a split plan on new arrays only when their real and imaginary
// parts lie as far apart as the planning arrays did: the plans are made for
// contiguous halves (imagp == realp + N/2), which is how the framework lays
// out its split buffers.
static void transformContiguous(const FFTSetupRecord* setup, float* re, float* im, unsigned log2n,
                                FFTDirection direction) {
    const size_t h = size_t(1) << (log2n - 1);
    const size_t step = size_t(1) << (setup->maxLog2n - log2n);
    if (direction == kFFTDirection_Forward) {
        fftwf_execute_split_dft(setup->plans[log2n], re, im, re, im);
        separateForward(re, im, h, setup, step);
    } else {
        combineInverse(re, im, h, setup, step);
        // FFTW's split DFT always has the forward sign; exchanging the real
        // and imaginary parts on both sides gives the inverse.
        fftwf_execute_split_dft(setup->swappedPlans[log2n], im, re, im, re);
    }
}

// Any other layout goes through contiguous halves on the stack.
__attribute__((noinline)) static void transformCopied(const FFTSetupRecord* setup,
                                                      const DSPSplitComplex* z, unsigned log2n,
                                                      FFTDirection direction) {
    const size_t h = size_t(1) << (log2n - 1);
    alignas(16) float tmp[size_t(1) << kMaxLog2n];
    std::copy(z->realp, z->realp + h, tmp);
    std::copy(z->imagp, z->imagp + h, tmp + h);
    transformContiguous(setup, tmp, tmp + h, log2n, direction);
    std::copy(tmp, tmp + h, z->realp);
    std::copy(tmp + h, tmp + 2 * h, z->imagp);
}

void vDSP_fft_zrip(FFTSetup setup, const DSPSplitComplex* z, long stride, unsigned log2n,
                   FFTDirection direction) {
    if (!setup || !z || stride != 1 || log2n == 0 || log2n > setup->maxLog2n) return;
    const size_t h = size_t(1) << (log2n - 1);
    if (z->imagp == z->realp + h)
        transformContiguous(setup, z->realp, z->imagp, log2n, direction);
    else
        transformCopied(setup, z, log2n, direction);
}

}  // namespace platform::vecmath
