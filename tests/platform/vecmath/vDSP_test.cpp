/*
 * Checks the split-complex conversions and the packed real FFT against values worked out by hand,
 * against a slow double-precision DFT, and by a forward and inverse round trip. The transform
 * tests share one path: a seeded random signal is split into even and odd samples by vDSP_ctoz,
 * transformed in place by vDSP_fft_zrip, and then compared directly or joined again by vDSP_ztoc.
 * One set-up, made for the largest size, serves the smaller sizes too.
 */
#include "platform/vecmath/vDSP.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <random>
#include <vector>

using namespace platform::vecmath;

namespace {

// The same seed gives the same signal on each run with a given standard library, so a failing size
// can be reproduced.
std::vector<float> randomSignal(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (float& v : x) v = dist(rng);
    return x;
}

// Direct DFT in double precision.
std::complex<double> dft(const std::vector<float>& x, size_t j) {
    std::complex<double> sum = 0;
    const double n = double(x.size());
    for (size_t t = 0; t < x.size(); ++t)
        sum += double(x[t]) * std::polar(1.0, -2.0 * M_PI * double(j) * double(t) / n);
    return sum;
}

// The split buffer in the two layouts the transform handles: contiguous
// halves (run directly) and two separate arrays (copied through the stack).
struct Split {
    // With h = 4 the contiguous form holds 8 floats, imagp starting at 4. The other holds 12, with
    // imagp at 8 and an unused gap of 4 between the halves.
    Split(size_t h, bool contiguous) : storage(contiguous ? 2 * h : 3 * h) {
        z.realp = storage.data();
        z.imagp = storage.data() + (contiguous ? h : 2 * h);
    }
    std::vector<float> storage;
    // Points into storage, so a copied Split would still refer to the buffer of the one it was
    // copied from.
    DSPSplitComplex z;
};

struct SetupDeleter {
    void operator()(FFTSetupRecord* s) const { vDSP_destroy_fftsetup(s); }
};
using SetupPtr = std::unique_ptr<FFTSetupRecord, SetupDeleter>;

}  // namespace

TEST(vDSP, CreateRejectsSizesOutsideRange) {
    EXPECT_EQ(vDSP_create_fftsetup(0, kFFTRadix2), nullptr);
    EXPECT_EQ(vDSP_create_fftsetup(kMaxLog2n + 1, kFFTRadix2), nullptr);
    vDSP_destroy_fftsetup(nullptr);  // harmless
}

TEST(vDSP, SplitConversionsFollowTheirStrides) {
    const float interleaved[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    float re[4] = {}, im[4] = {};
    const DSPSplitComplex z{re, im};
    // Strides on the interleaved side count floats, so 2 takes each pair: re becomes 1, 3, 5, 7
    // and im 2, 4, 6, 8.
    vDSP_ctoz(interleaved, 2, &z, 1, 4);
    EXPECT_EQ(re[2], 5);
    EXPECT_EQ(im[3], 8);
    // Every other pair, into every other element.
    float re2[4] = {}, im2[4] = {};
    const DSPSplitComplex z2{re2, im2};
    // Stride 4 reads the pairs (1, 2) and (5, 6), and stride 2 writes them to elements 0 and 2.
    // Element 1 must keep its zero.
    vDSP_ctoz(interleaved, 4, &z2, 2, 2);
    EXPECT_EQ(re2[0], 1);
    EXPECT_EQ(im2[0], 2);
    EXPECT_EQ(re2[2], 5);
    EXPECT_EQ(im2[2], 6);
    EXPECT_EQ(re2[1], 0);
    float back[8] = {};
    vDSP_ztoc(&z, 1, back, 2, 4);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(back[i], interleaved[i]);
}

// The forward packed transform is twice the DFT, DC in realp[0] and Nyquist
// in imagp[0], for every size a set-up serves (small sizes included).
TEST(vDSP, ForwardMatchesTwiceTheDirectTransform) {
    SetupPtr setup(vDSP_create_fftsetup(9, kFFTRadix2));
    ASSERT_TRUE(setup);
    for (bool contiguous : {true, false})
    for (unsigned log2n = 1; log2n <= 9; ++log2n) {
        SCOPED_TRACE(testing::Message() << "log2n " << log2n << " contiguous " << contiguous);
        const size_t n = size_t(1) << log2n, h = n / 2;
        const std::vector<float> x = randomSignal(n, log2n);
        Split split(h, contiguous);
        const DSPSplitComplex& z = split.z;
        const float* re = z.realp;
        const float* im = z.imagp;
        vDSP_ctoz(x.data(), 2, &z, 1, h);
        vDSP_fft_zrip(setup.get(), &z, 1, log2n, kFFTDirection_Forward);
        // The allowed error grows with the size: 4e-5 for n = 2 and about 0.01 for n = 512.
        const double tol = 2e-5 * double(n);
        EXPECT_NEAR(re[0], 2 * dft(x, 0).real(), tol);
        // For real input the DC and Nyquist bins have no imaginary part, which is why the two can
        // share slot 0 and n / 2 slots hold the whole spectrum.
        EXPECT_NEAR(im[0], 2 * dft(x, h).real(), tol);
        // Slot 0 is packed differently and was checked above. For n = 2, h is 1 and this loop does
        // nothing.
        for (size_t j = 1; j < h; ++j) {
            const auto X = dft(x, j);
            EXPECT_NEAR(re[j], 2 * X.real(), tol) << j;
            EXPECT_NEAR(im[j], 2 * X.imag(), tol) << j;
        }
    }
}

// The inverse is the unscaled real inverse, so forward then inverse is 2N x.
TEST(vDSP, InverseUndoesForwardUpToTwoN) {
    SetupPtr setup(vDSP_create_fftsetup(12, kFFTRadix2));
    ASSERT_TRUE(setup);
    for (bool contiguous : {true, false})
    for (unsigned log2n = 1; log2n <= 12; ++log2n) {
        SCOPED_TRACE(testing::Message() << "log2n " << log2n << " contiguous " << contiguous);
        const size_t n = size_t(1) << log2n, h = n / 2;
        const std::vector<float> x = randomSignal(n, 100 + log2n);
        std::vector<float> y(n);
        Split split(h, contiguous);
        const DSPSplitComplex& z = split.z;
        vDSP_ctoz(x.data(), 2, &z, 1, h);
        vDSP_fft_zrip(setup.get(), &z, 1, log2n, kFFTDirection_Forward);
        vDSP_fft_zrip(setup.get(), &z, 1, log2n, kFFTDirection_Inverse);
        vDSP_ztoc(&z, 1, y.data(), 2, h);
        // Dividing by 2n undoes the combined gain: for n = 8 the round trip returns 16 times the
        // signal.
        for (size_t t = 0; t < n; ++t) EXPECT_NEAR(y[t] / (2.0 * double(n)), x[t], 2e-6) << t;
    }
}

TEST(vDSP, TransformIgnoresSizesAndStridesItCannotServe) {
    SetupPtr setup(vDSP_create_fftsetup(4, kFFTRadix2));
    float re[16], im[16];
    // A ramp of exact floats makes any write show up. Sixteen elements per half also cover both
    // refused calls: log2n 5 needs 16, and log2n 4 at stride 2 reaches index 14.
    for (int i = 0; i < 16; ++i) re[i] = im[i] = float(i);
    const DSPSplitComplex z{re, im};
    vDSP_fft_zrip(setup.get(), &z, 1, 5, kFFTDirection_Forward);  // larger than the set-up
    vDSP_fft_zrip(setup.get(), &z, 2, 4, kFFTDirection_Forward);  // unsupported stride
    vDSP_fft_zrip(nullptr, &z, 1, 4, kFFTDirection_Forward);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(re[i], float(i));
        EXPECT_EQ(im[i], float(i));
    }
}
