/*
 * Checks the real transform's packing, scale, round trip and refusal of bad arguments. Sizes are
 * passed as powers of two, so 11 means 2048 samples. The spectrum takes as many floats as the
 * signal: real parts from slot 0 to N/2, then imaginary parts of the bins between. Known signals
 * and a slow direct sum fix the packing at a few sizes; the round trip covers the whole range but
 * would not notice a packing that both directions share. The tests run on one shared object.
 */
#include "OrvexFrame/dsp/OX_FFT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "DspTestSupport.h"

using dsptest::AlignedBuffer;

namespace {

// One object for the whole suite: making the set-ups is the slow part.
const OX_FFT& fft() {
    // Built on the first call and kept until the program ends.
    static OX_FFT instance;
    return instance;
}

// The packed spectrum computed directly, in double precision.
std::vector<double> packedReference(const std::vector<float>& x) {
    // For n = 8, slots 0 to 4 hold the real parts of bins 0 to 4, and slots 5 to 7 the imaginary
    // parts of bins 1 to 3. Bins 0 and h of a real signal have no imaginary part, which is why n
    // slots are enough. The length must be even.
    const size_t n = x.size(), h = n / 2;
    std::vector<double> s(n);
    for (size_t j = 0; j <= h; ++j) {
        std::complex<double> X = 0;
        for (size_t t = 0; t < n; ++t)
            X += double(x[t]) * std::polar(1.0, -2.0 * M_PI * double(j * t % n) / double(n));
        if (j == 0) s[0] = 2.0 * X.real() / double(n);
        else if (j == h) s[h] = -2.0 * X.real() / double(n);
        else {
            s[j] = 2.0 * X.real() / double(n);
            // The minus makes a sine come out positive: its X is -i * n / 2, which gives +1.
            s[h + j] = -2.0 * X.imag() / double(n);
        }
    }
    return s;
}

}  // namespace

struct IdentityCase {
    const char* name;
    // A plain function pointer, so the signals must be lambdas without captures. They can still
    // use N because it is a constant expression.
    double (*signal)(int n);
    int index;
    float value;
};

// At N = 2048 a harmonic lands on one slot and everything else stays zero.
TEST(OX_FFT, IdentitiesAt2048) {
    constexpr int N = 2048;
    const IdentityCase cases[] = {
        {"cosine at bin 5", [](int n) { return std::cos(2 * M_PI * 5 * n / N); }, 5, 1.0f},
        {"sine at bin 5", [](int n) { return std::sin(2 * M_PI * 5 * n / N); }, N / 2 + 5, 1.0f},
        {"constant 0.75", [](int) { return 0.75; }, 0, 1.5f},
        {"alternating signs", [](int n) { return n % 2 ? -1.0 : 1.0; }, N / 2, -2.0f},
    };
    for (const IdentityCase& c : cases) {
        SCOPED_TRACE(c.name);
        AlignedBuffer in(N), out(N);
        for (int n = 0; n < N; ++n) in[n] = float(c.signal(n));
        fft().FFT(11, in.data(), out.data());
        for (int i = 0; i < N; ++i) EXPECT_NEAR(out[i], i == c.index ? c.value : 0.0f, 1e-5) << i;
    }
}

// Every packing slot at the small sizes, where the scaling loops have fewer
// than four values to work on (2^2 used to write nothing).
TEST(OX_FFT, SmallSizesMatchTheDirectTransform) {
    // Runs from 4 to 128 samples, in place, with a different noise signal per size.
    for (int k = 2; k <= 7; ++k) {
        SCOPED_TRACE(k);
        const size_t n = size_t(1) << k;
        const std::vector<float> x = dsptest::noise(n, unsigned(k));
        const std::vector<double> expected = packedReference(x);
        AlignedBuffer buf(n);
        buf.assign(x);
        fft().FFT(k, buf.data(), buf.data());
        for (size_t i = 0; i < n; ++i) EXPECT_NEAR(buf[i], expected[i], 1e-5) << i;
    }
}

TEST(OX_FFT, RoundTripEverySizeInPlaceAndOutOfPlace) {
    for (int k = OX_FFT::kMinLog2; k <= OX_FFT::kMaxLog2; ++k) {
        SCOPED_TRACE(k);
        const size_t n = size_t(1) << k;
        const std::vector<float> x = dsptest::noise(n, 40u + unsigned(k));
        AlignedBuffer same(n);
        same.assign(x);
        fft().FFT(k, same.data(), same.data());
        fft().inverseFFT(k, same.data(), same.data());
        AlignedBuffer in(n), spectrum(n), out(n);
        in.assign(x);
        fft().FFT(k, in.data(), spectrum.data());
        fft().inverseFFT(k, spectrum.data(), out.data());
        double worstSame = 0, worstApart = 0;
        for (size_t i = 0; i < n; ++i) {
            // Keeping the worst error gives one failure per size where a check per sample could
            // print thousands.
            worstSame = std::max(worstSame, double(std::fabs(same[i] - x[i])));
            worstApart = std::max(worstApart, double(std::fabs(out[i] - x[i])));
        }
        EXPECT_LT(worstSame, 1e-5);
        EXPECT_LT(worstApart, 1e-5);
        EXPECT_EQ(in.copy(), x) << "the input of an out-of-place transform is kept";
    }
}

TEST(OX_FFT, RefusedCallsLeaveTheOutputAlone) {
    constexpr int N = 64;
    AlignedBuffer misaligned(N, 2);  // 8 modulo 16
    AlignedBuffer aligned(N), out(N);
    for (int i = 0; i < N; ++i) misaligned[i] = aligned[i] = float(i);
    for (int i = 0; i < N; ++i) out[i] = -7.0f;
    fft().FFT(6, misaligned.data(), out.data());
    for (int i = 0; i < N; ++i) ASSERT_EQ(out[i], -7.0f) << "misaligned input";

    // Holds 2^15 floats, so if the call with k = 15 did write, the values would land inside the
    // buffer and be seen by the check.
    AlignedBuffer big(1 << 15);
    for (int k : {-1, 0, 1, 15}) {
        SCOPED_TRACE(k);
        for (size_t i = 0; i < big.size(); ++i) big[i] = 3.0f;
        fft().FFT(k, aligned.data(), big.data());
        fft().inverseFFT(k, aligned.data(), big.data());
        for (size_t i = 0; i < big.size(); ++i) ASSERT_EQ(big[i], 3.0f);
    }
}

TEST(OX_FFT, WorkBuffersAreAlignedAndSplit) {
    float *first = nullptr, *second = nullptr, *imag = nullptr;
    fft().getBuffers(&first, &second, &imag);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(second) % 16, 0u);
    // The third pointer is the middle of the second buffer, not memory of its own: writing through
    // it changes the second buffer's upper half.
    EXPECT_EQ(imag, second + 1024);
    first[2047] = 1.0f;  // both hold 2048 floats
    second[2047] = 1.0f;
}

// Silence, noise and huge values give finite spectra; a NaN sample spreads
// over the whole spectrum (the transform mixes every sample into every bin).
TEST(OX_FFT, HostileInputs) {
    // The huge case can stay finite: 2048 values of 1e30 add up to at most about 2e33, well below
    // the float limit near 3.4e38.
    constexpr int k = 11, N = 1 << k;
    for (const dsptest::HostileCase& c : dsptest::hostileCases()) {
        SCOPED_TRACE(c.name);
        AlignedBuffer buf(N);
        buf.assign(c.make(N));
        fft().FFT(k, buf.data(), buf.data());
        if (c.hasNaN) {
            // Looks at one real and one imaginary slot. NaN times any factor, even 0, is NaN, so
            // no sum that includes the sample escapes it.
            EXPECT_TRUE(std::isnan(buf[0]));
            EXPECT_TRUE(std::isnan(buf[N / 2 + 3]));
        } else {
            EXPECT_TRUE(dsptest::allFinite(buf.data(), N));
        }
        // Also runs on the NaN spectrum, where the call only has to return.
        fft().inverseFFT(k, buf.data(), buf.data());
        if (!c.hasNaN) {
            EXPECT_TRUE(dsptest::allFinite(buf.data(), N));
        }
    }
}
