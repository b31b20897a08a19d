/*
 * Checks the transforms and the pitch detection under the wave analysis: real FFT scaling,
 * resampling through the spectrum and period search. Expected values come from signals with a
 * known answer or, for resampling, from a slow DFT written out here. The random inputs use fixed
 * seeds, so a failure repeats from run to run with the same library.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "OrvexFrame/std/LogCapture.h"
#include "spline/analysis/WaveAnalysis.h"

namespace {

using namespace WaveAnalysisKit;

// The size check comes first because a failed ASSERT returns from this helper, which keeps the
// loop from indexing past X. The calling test goes on regardless.
void expectBins(const ComplexArray& X, const std::vector<double>& re) {
    ASSERT_EQ(X.size(), re.size());
    for (size_t k = 0; k < re.size(); ++k) {
        EXPECT_NEAR(X[k].real(), re[k], 1e-12) << k;
        EXPECT_NEAR(X[k].imag(), 0.0, 1e-12) << k;
    }
}

TEST(WaveAnalysisFFT, NormalisationCodes) {
    const RealArray ones{1, 1, 1, 1};
    // Four ones sum to 4 in bin 0. Code 'b' leaves that as it is, 'f' divides by the length 4, and
    // 's' divides by its square root, 2.
    expectBins(rfftNorm(ones, 'b'), {4, 0, 0});
    expectBins(rfftNorm(ones, 'f'), {1, 0, 0});
    expectBins(rfftNorm(ones, 's'), {2, 0, 0});
    expectBins(rfftNorm({}, 'b'), {0});
    expectBins(rfftNorm({3}, 'f'), {3});

    // Three bins give 2 * (3 - 1) = 4 samples. By the same rule a single bin gives none, hence the
    // empty results below.
    const RealArray back = irfftNorm({{4, 0}, {0, 0}, {0, 0}}, 'b');
    ASSERT_EQ(back.size(), 4u);
    for (double v : back) EXPECT_NEAR(v, 1.0, 1e-12);
    EXPECT_TRUE(irfftNorm({{1, 0}}, 'b').empty());
    EXPECT_TRUE(irfftNorm({}, 'b').empty());

    // 'b' both ways is the identity; 's' both ways too.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> u(-1, 1);
    // The length has to be even for the round trip: 10 samples make 6 bins and come back as 10,
    // whereas 9 would make 5 bins and come back as 8.
    RealArray x(10);
    for (double& v : x) v = u(random);
    for (char code : {'b', 's'}) {
        const RealArray y = irfftNorm(rfftNorm(x, code), code == 'b' ? 'b' : 's');
        ASSERT_EQ(y.size(), x.size());
        for (size_t i = 0; i < x.size(); ++i) EXPECT_NEAR(y[i], x[i], 1e-12);
    }
}

// The resampled signal as the spectrum rules define it, by plain DFTs.
RealArray referenceResample(const RealArray& x, size_t a) {
    // Here h is the input length and a the output length. X holds only bins 0 to h / 2, and the
    // upper half of Y is filled with conjugates so that the result is real.
    const size_t h = x.size();
    std::vector<std::complex<double>> X(h / 2 + 1), Y(a);
    for (size_t k = 0; k < X.size(); ++k)
        for (size_t j = 0; j < h; ++j) X[k] += x[j] * std::polar(1.0, -2 * M_PI * double(j * k) / double(h));
    const auto mirror = [&](size_t k) { return std::conj(X[a - k]); };
    if (h < a && h % 2 == 1) {
        // For 5 to 12, o is 3: bins 0 to 2 are copied, 3 to 9 are zero, and 10 and 11 mirror bins
        // 2 and 1.
        const size_t o = (h + 1) / 2;
        for (size_t k = 0; k < a; ++k) Y[k] = k < o ? X[k] : k >= a - o + 1 ? mirror(k) : 0.0;
    } else if (h < a) {
        // An even input has a single bin at half its sample rate, which is split evenly over both
        // sides. For 6 to 13, bins 3 and 10 each get X[3] / 2.
        const size_t o = h / 2;
        for (size_t k = 0; k < a; ++k)
            Y[k] = k < o ? X[k] : (k == o || k == a - o) ? X[o] / 2.0 : k > a - o ? mirror(k) : 0.0;
    } else {
        // When shortening to an even length, the two input bins at plus and minus o fall on one
        // output bin, so X[o] counts twice. For 8 to 6 that is bin 3.
        const size_t o = (a + 1) / 2;
        for (size_t k = 0; k < a; ++k) {
            if (k < o) Y[k] = X[k];
            else if (a % 2 == 0 && k == o) Y[k] = 2.0 * X[o];
            else Y[k] = mirror(k);
        }
    }
    RealArray y(a);
    for (size_t j = 0; j < a; ++j) {
        std::complex<double> s = 0;
        for (size_t k = 0; k < a; ++k) s += Y[k] * std::polar(1.0, 2 * M_PI * double(j * k) / double(a));
        // Dividing by the input length rather than the output length keeps the amplitude: a
        // constant 1 gives X[0] = h and comes back as 1.
        y[j] = s.real() / double(h);
    }
    return y;
}

TEST(WaveAnalysisFFT, FourierResample) {
    RealArray cosine8(8), cosine16(16);
    for (size_t i = 0; i < 8; ++i) cosine8[i] = 0.7 * std::cos(2 * M_PI * double(i) / 8.0);
    for (size_t i = 0; i < 16; ++i) cosine16[i] = 0.7 * std::cos(2 * M_PI * double(i) / 16.0);
    const RealArray up = fourierResample(cosine8, 16);
    ASSERT_EQ(up.size(), 16u);
    for (size_t i = 0; i < 16; ++i) EXPECT_NEAR(up[i], cosine16[i], 1e-12) << i;
    // Same length: the very values, no transform.
    RealArray odd{0.1, 1e-300, -3.0, 0.3, 5, 6, 7, 8};
    // The comparison is exact; a value like 1e-300 next to 8 would be lost in the rounding of a
    // transform.
    EXPECT_EQ(fourierResample(odd, 8), odd);

    // Every direction and parity against plain DFTs of the spectrum rules.
    std::mt19937 random(3);
    std::uniform_real_distribution<double> u(-1, 1);
    for (const auto& [h, a] : std::vector<std::pair<size_t, size_t>>{{9, 4}, {9, 5}, {8, 3}, {8, 6}, {5, 12}, {6, 13}, {6, 11}, {7, 10}}) {
        RealArray x(h);
        for (double& v : x) v = u(random);
        const RealArray y = fourierResample(x, a), r = referenceResample(x, a);
        ASSERT_EQ(y.size(), a);
        for (size_t i = 0; i < a; ++i) EXPECT_NEAR(y[i], r[i], 1e-12) << h << " -> " << a << " at " << i;
    }
    EXPECT_TRUE(fourierResample(odd, 0).empty());
    EXPECT_EQ(fourierResample({}, 3), (RealArray{0, 0, 0}));
    ASSERT_EQ(fourierResample(odd, 1).size(), 1u);
    double mean = 0;
    for (double v : odd) mean += v / 8.0;
    // With one output sample only bin 0 is left, the sum of the input, and dividing by the length
    // 8 makes it the mean.
    EXPECT_NEAR(fourierResample(odd, 1)[0], mean, 1e-12);
}

TEST(WaveAnalysisPitch, DetectsPeriods) {
    RealArray sine(350);
    for (size_t i = 0; i < sine.size(); ++i) sine[i] = std::sin(2 * M_PI * double(i) / 100.0);
    // The pair is the period in samples and the pitch in hertz: 44100 / 100 = 441.
    const auto [period, pitch] = detectPitch(sine, 44100, 100);
    EXPECT_NEAR(period, 100.0, 0.01);
    EXPECT_NEAR(pitch, 441.0, 0.1);

    // Set up before the call so that the message written during it is captured.
    velorin::test::StderrPieces log;
    const auto silent = detectPitch(RealArray(1000, 0.0), 44100, 100);
    const std::string text = log.text();
    EXPECT_EQ(silent, std::make_pair(0.0, 0.0));
    const size_t at = text.find("No Pitch detected ( zero-array )");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(text.find("No Pitch detected", at + 1), std::string::npos);  // once

    // Too few lags to search, and an empty window.
    EXPECT_EQ(detectPitch(sine, 44100, 44100.0 / 2), std::make_pair(0.0, 0.0));
    EXPECT_EQ(detectPitch({1.0, -1.0}, 44100, 100), std::make_pair(0.0, 0.0));
    // A degenerate window gives no pitch rather than a period below 2 samples.
    RealArray alternating(64);
    // The signal repeats every 2 samples, right at the lower bound for a period, so the check
    // accepts either a period of at least 2 or the 0 that means no pitch.
    for (size_t i = 0; i < alternating.size(); ++i) alternating[i] = (i % 2) ? 1.0 : -1.0;
    const auto [p2, f2] = detectPitch(alternating, 44100, 100);
    EXPECT_TRUE(p2 == 0.0 || p2 >= 2.0) << p2;
    EXPECT_TRUE(std::isfinite(f2));
}

}  // namespace
