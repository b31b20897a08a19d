/*
 * Checks window functions and spectrum conversions against values that can be worked out by hand.
 * Signals of known content go in place through one shared FFT, so the conversions are tested on
 * the layout the transform really writes: slot 0 holds the DC term, slot N/2 the Nyquist term, and
 * the other bins are spread over both halves. Phase is measured against a sine, so a sine has
 * phase 0 and a cosine pi/2. The last test takes the opposite path, from polar values to a
 * spectrum to samples.
 */
#include "OrvexFrame/dsp/OX_math.h"

#include <gtest/gtest.h>

#include <cmath>

#include "DspTestSupport.h"
#include "OrvexFrame/dsp/OX_FFT.h"

using dsptest::AlignedBuffer;

namespace {

// The instance is built on the first call and then shared by the tests, which only need const
// access to it.
const OX_FFT& mathFft() {
    static OX_FFT instance;
    return instance;
}

struct WindowCase {
    const char* name;
    double (*fn)(double);
    // Expected value at both ends of the window, since the windows are symmetric; for Hamming it
    // is 0.54 - 0.46 = 0.08.
    double atZero;
};

const WindowCase kWindows[] = {
    {"hann", OX_math::window_hann, 0.0},
    {"hamming", OX_math::window_hamming, 0.08},
    {"blackman", OX_math::window_blackman, 0.0},
    {"nuttall", OX_math::window_nuttall, 0.0},
    {"blackmann_nuttall", OX_math::window_blackmann_nuttall, 0.0003628},
    {"blackmann_harris", OX_math::window_blackmann_harris, 0.00006},
    {"flatTop", OX_math::window_flatTop, 0.0},
};

// The packed spectrum of a signal made by `fill`.
AlignedBuffer spectrumOf(int k, double (*fill)(int n, int N)) {
    const int N = 1 << k;
    AlignedBuffer s(N);
    for (int n = 0; n < N; ++n) s[n] = float(fill(n, N));
    mathFft().FFT(k, s.data(), s.data());
    return s;
}

}  // namespace

TEST(OX_math, WindowsAreOneInTheMiddleSymmetricAndHaveTheirEndValues) {
    EXPECT_EQ(OX_math::windowSelfTest(), 1);
    EXPECT_EQ(OX_math::windowSelfTestOnce(), 1);
    for (const WindowCase& w : kWindows) {
        SCOPED_TRACE(w.name);
        EXPECT_NEAR(w.fn(0.5), 1.0, 1e-12);
        EXPECT_NEAR(w.fn(0.0), w.atZero, 1e-12);
        EXPECT_NEAR(w.fn(1.0), w.atZero, 1e-12);
        for (double x : {0.03, 0.17, 0.25, 0.4}) EXPECT_NEAR(w.fn(x), w.fn(1.0 - x), 1e-12) << x;
    }
    EXPECT_NEAR(OX_math::window_hann(0.25), 0.5, 1e-12);
    // A quarter of the way in, the first cosine is 0 and the second is -1, which leaves 0.42 -
    // 0.08 = 0.34.
    EXPECT_NEAR(OX_math::window_blackman(0.25), 0.34, 1e-12);
}

TEST(OX_math, MagnitudeSpectrumOfCosinePlusSine) {
    constexpr int k = 11, N = 1 << k, h = N / 2;
    AlignedBuffer s = spectrumOf(k, [](int n, int N) {
        // Equal cosine and sine parts in bin 5 give the magnitude sqrt(1 + 1). The alternating
        // +-0.25 is pure Nyquist, so it must not show up in any of the lower bins.
        return std::cos(2 * M_PI * 5 * n / N) + std::sin(2 * M_PI * 5 * n / N) + 0.25 * (n % 2 ? -1 : 1);
    });
    // Read before the call, because magnitudeSpectrum works in place.
    const float kept = s[h + 7];
    OX_math::magnitudeSpectrum(s.data(), N);
    for (int j = 0; j < h; ++j) EXPECT_NEAR(s[j], j == 5 ? std::sqrt(2.0f) : 0.0f, 2e-5) << j;
    EXPECT_EQ(s[h], 0.0f) << "the Nyquist term is dropped";
    EXPECT_EQ(s[h + 7], kept) << "the rest of the second half is kept";
}

TEST(OX_math, MagnitudeAndPhaseOfSineAndCosine) {
    constexpr int k = 8, N = 1 << k, h = N / 2;
    std::vector<float> mag(h), phase(h);
    AlignedBuffer sine = spectrumOf(k, [](int n, int N) { return std::sin(2 * M_PI * 3 * n / N); });
    OX_math::magnitudePhaseSpectrum(mag.data(), phase.data(), sine.data(), N);
    EXPECT_NEAR(mag[3], 1.0f, 1e-5);
    EXPECT_NEAR(phase[3], 0.0f, 1e-5);

    AlignedBuffer cosine = spectrumOf(k, [](int n, int N) { return std::cos(2 * M_PI * 3 * n / N); });
    OX_math::magnitudePhaseSpectrum(mag.data(), phase.data(), cosine.data(), N);
    EXPECT_NEAR(mag[3], 1.0f, 1e-5);
    EXPECT_NEAR(phase[3], M_PI / 2, 1e-5);
}

TEST(OX_math, DcPhaseFollowsItsSignAndSilentHarmonicsHavePhaseZero) {
    constexpr int N = 8, h = N / 2;
    struct Case {
        float dc;
        float magnitude;
        float phase;
    };
    // Zero counts as positive and gets +pi/2. NaN shares the phase of the negative case, as it
    // does when a test such as dc >= 0 fails, because ordered comparisons with NaN are false.
    const Case cases[] = {
        {-0.5f, 0.5f, -1.5707964f}, {0.0f, 0.0f, 1.5707964f}, {0.3f, 0.3f, 1.5707964f}, {NAN, NAN, -1.5707964f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dc);
        // The 0.9 sits in the Nyquist slot and must not leak into a bin. The negative zero matters
        // because atan2 can return pi for it, while a silent bin has to report exactly 0.
        float s[N] = {c.dc, 0, 0, 0, 0.9f, 0, -0.0f, 0};
        float mag[h], phase[h];
        OX_math::magnitudePhaseSpectrum(mag, phase, s, N);
        // NaN never compares equal to itself, so EXPECT_EQ could not accept this case.
        if (std::isnan(c.magnitude)) {
            EXPECT_TRUE(std::isnan(mag[0]));
        } else {
            EXPECT_EQ(mag[0], c.magnitude);
        }
        EXPECT_EQ(phase[0], c.phase);
        for (int j = 1; j < h; ++j) {
            EXPECT_EQ(mag[j], 0.0f);
            EXPECT_EQ(phase[j], 0.0f) << j;
        }
    }
}

TEST(OX_math, PolarRoundTripsAndSynthesisesSines) {
    constexpr int k = 9, N = 1 << k, h = N / 2;
    std::vector<float> mag(h, 0.0f), phase(h, 0.0f);
    mag[0] = 0.5f;
    phase[0] = 1.5707964f;  // DC slot 0.5: twice the mean, as in the packed spectrum
    mag[4] = 0.8f;
    // Both test phases lie between -pi and pi, so they can come back unwrapped and be compared
    // directly.
    phase[4] = 2.5f;
    mag[17] = 0.3f;
    phase[17] = -1.0f;
    AlignedBuffer s(N);
    OX_math::polarToSpectrum(s.data(), mag.data(), phase.data(), N);
    EXPECT_EQ(s[h], 0.0f);

    std::vector<float> mag2(h), phase2(h);
    OX_math::magnitudePhaseSpectrum(mag2.data(), phase2.data(), s.data(), N);
    for (int j = 0; j < h; ++j) {
        EXPECT_NEAR(mag2[j], mag[j], 1e-6) << j;
        EXPECT_NEAR(phase2[j], phase[j], 1e-5) << j;
    }

    mathFft().inverseFFT(k, s.data(), s.data());
    for (int n = 0; n < N; ++n) {
        // The constant 0.25 is half of the 0.5 in the DC slot; the other terms use their
        // magnitudes and phases unchanged as amplitude and sine phase.
        const double expected = 0.25 + 0.8 * std::sin(2 * M_PI * 4 * n / N + 2.5) +
                                0.3 * std::sin(2 * M_PI * 17 * n / N - 1.0);
        EXPECT_NEAR(s[n], expected, 1e-5) << n;
    }
}
