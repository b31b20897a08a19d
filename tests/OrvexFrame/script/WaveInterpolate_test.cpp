// Interpolate: in-between frames by sample, by spectrum and by peak morphing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "OrvexFrame/script/OX_WavLoader.h"
#include "OrvexFrame/std/OX_STD.h"
#include "FrameHarmonics.h"

namespace {

using OX_Blend::fourCC;

// Writes known waves into two end frames, has the loader fill the frames between them, and
// measures what came out. Table runs an empty script to set up the frames, then sets the loader's
// fields and calls interpolateFrames itself; one test goes through script lines instead. Sample
// mixes are compared directly, the spectral types through spectrumOf, and partials that glide
// between harmonics through lumpAround. The expected values share one rule: step k of a span n has
// the weight k / (n + 1), so a span of 3 gives 1/4 and 2/4.
constexpr int kInterpolateFrameSamples = OX_WavLoader::kSamplesPerFrame;
constexpr double kTwoPi = 6.283185307179586;
constexpr uint32_t kSwitch = fourCC('n', 'a', 'i', 'v');
constexpr uint32_t kCrossfade = fourCC('f', 'a', 'd', 'e');
constexpr uint32_t kSpectrum = fourCC('s', 'p', 'e', 'c');
constexpr uint32_t kZeroPhase = fourCC('z', 'e', 'r', 'o');
constexpr uint32_t kMorph1 = fourCC('f', 'm', 'n', 't');
constexpr uint32_t kMorph2 = fourCC('p', 'e', 'a', 'k');

// A loader with silent tables, ready for frames to be written by hand.
struct Table {
    // The empty script is run for its set-up: it gives the table its frame count before the tests
    // write frames by hand.
    explicit Table(int frames = 8) : loader(std::make_unique<OX_WavLoader>()) {
        loader->runWaveScript(frames, kInterpolateFrameSamples, "", nullptr);
    }
    float* frame(int f) { return loader->frameOf(OX_WavLoader::kTableMain, f); }
    void fill(int f, const std::function<double(double)>& wave) {
        for (int i = 0; i < kInterpolateFrameSamples; ++i) frame(f)[i] = float(wave(double(i) / kInterpolateFrameSamples));
    }
    // Skips the script parser by setting the loader's fields itself. All five are set anew on each
    // call, so a second span in the same table takes nothing over from the first.
    void interpolate(int start, int end, uint32_t type, int weighting = 1, float threshold = -60.0f) {
        loader->startFrame = start;
        loader->endFrame = end;
        loader->interpolationType = type;
        loader->weighting = weighting;
        loader->interpolationThreshold = threshold;
        loader->interpolateFrames();
    }
    std::unique_ptr<OX_WavLoader> loader;
};

double partial(double x, int harmonic, double amplitude = 1.0, double phase = 0.0) {
    return amplitude * std::sin(kTwoPi * harmonic * x + phase);
}

using frameharmonics::Spectrum;
using frameharmonics::spectrumOf;

// The magnitude around a fractional harmonic position and its centre.
struct Lump {
    double sum = 0, centre = 0;
};
// Covers 2 * reach bins, half of them at or below the position: 2.64 with a reach of 2 takes bins
// 1 to 4. DC and bins above 1023 are left out. The centre is the mean bin weighted by magnitude,
// so equal shares in bins 2 and 3 give 2.5; with no magnitude at all it is 0.
Lump lumpAround(const Spectrum& s, double position, int reach = 2) {
    Lump l;
    double weighted = 0;
    for (int h = int(position) - reach + 1; h <= int(position) + reach; ++h) {
        if (h < 1 || h > 1023) continue;
        l.sum += s.magnitude[size_t(h)];
        weighted += h * s.magnitude[size_t(h)];
    }
    l.centre = l.sum > 0 ? weighted / l.sum : 0;
    return l;
}

TEST(WaveInterpolate, SampleTypesStepByOneOverTheSpanPlusOne) {
    struct Case {
        int start, end;
        uint32_t type;
    };
    // Type 0 and a code that names no type must mix like a crossfade. The second row starts above
    // its end: the frames then run downwards and the weight still counts from the start, so frame
    // 3 gets 1/5.
    const Case cases[] = {{0, 2, 0}, {4, 0, kCrossfade}, {1, 6, kSwitch}, {0, 3, fourCC('?', '?', '?', '?')}};
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    for (const Case& c : cases) {
        Table t;
        t.fill(c.start, [&](double) { return dist(rng); });
        t.fill(c.end, [&](double) { return dist(rng); });
        const std::vector<float> a(t.frame(c.start), t.frame(c.start) + kInterpolateFrameSamples), b(t.frame(c.end), t.frame(c.end) + kInterpolateFrameSamples);
        t.interpolate(c.start, c.end, c.type);
        const int n = std::abs(c.end - c.start), step = c.end > c.start ? 1 : -1;
        for (int k = 1; k < n; ++k) {
            const float f = float(k) / float(n + 1);
            const float* out = t.frame(c.start + k * step);
            for (int i = 0; i < kInterpolateFrameSamples; i += 97) ASSERT_NEAR(out[i], a[size_t(i)] + f * (b[size_t(i)] - a[size_t(i)]), 2e-6) << k;
        }
        EXPECT_EQ(std::memcmp(t.frame(c.start), a.data(), kInterpolateFrameSamples * 4), 0);
        EXPECT_EQ(std::memcmp(t.frame(c.end), b.data(), kInterpolateFrameSamples * 4), 0);
    }
}

TEST(WaveInterpolate, ScriptLinesReachTheCommand) {
    auto loader = std::make_unique<OX_WavLoader>();
    ASSERT_EQ(loader->runWaveScript(8, kInterpolateFrameSamples,
                                    "Wave Start=0 End=0 \"1\"\nWave Start=2 End=2 \"-0.5\"\n"
                                    "Interpolate Start=0 End=2\n"
                                    "Wave Start=4 End=4 Target=Aux1 \"0.25*sin(2*pi*3*phase)\"\n"
                                    "Wave Start=7 End=7 Target=Aux1 \"sin(2*pi*3*phase + pi/2)\"\n"
                                    "Interpolate Start=4 End=7 Type=Spectrum Target=Aux1\n",
                                    nullptr),
              0);
    // A span of 2 gives frame 1 the weight 1/3, so the value is 0.5 and not the midpoint 0.25.
    EXPECT_NEAR(loader->frameOf(OX_WavLoader::kTableMain, 1)[100], 1.0f - 1.5f / 3.0f, 1e-6);
    const Spectrum s = spectrumOf(loader->frameOf(OX_WavLoader::kTableAux1, 5));
    EXPECT_NEAR(s.magnitude[3], 0.25 + 0.75 * 0.25, 1e-3);  // a span of 3: the first step is a quarter
    EXPECT_NEAR(s.phase[3], 0.25 * 1.5707964, 1e-3);
}

TEST(WaveInterpolate, SpectrumTurnsPhasesTheShorterWay) {
    Table t;
    t.fill(0, [](double x) { return partial(x, 4); });
    t.fill(3, [](double x) { return partial(x, 4, 1.0, kTwoPi / 4); });  // a quarter cycle later
    t.fill(4, [](double x) { return partial(x, 5, 0.5, 3.0); });
    t.fill(6, [](double x) { return partial(x, 5, 0.5, -3.0); });
    t.interpolate(0, 3, kSpectrum);
    t.interpolate(4, 6, kSpectrum);
    for (int k : {1, 2}) {
        const Spectrum s = spectrumOf(t.frame(k));
        EXPECT_NEAR(s.magnitude[4], 1.0, 1e-4) << k;
        EXPECT_NEAR(s.phase[4], k * 0.25 * 1.5707964, 1e-4) << k;
    }
    // From 3 to -3 radians the short way passes through pi: a third of 0.283.
    const Spectrum s = spectrumOf(t.frame(5));
    EXPECT_NEAR(s.magnitude[5], 0.5, 1e-4);
    // The plain difference is -6; a full turn added makes it 0.283, so the frame lands at 3.094,
    // still below pi, and the measured phase does not wrap.
    EXPECT_NEAR(s.phase[5], 3.0 + (kTwoPi - 6.0) / 3.0, 1e-3);
}

TEST(WaveInterpolate, ZeroPhaseMixesMagnitudesWithoutDC) {
    Table t;
    // The means differ and do not cancel: mixed by weight they would give 0.3 - 0.5 / 3 = 0.133,
    // so a mean of 0 shows that DC is dropped and not mixed.
    t.fill(0, [](double x) { return 0.3 + partial(x, 3); });
    t.fill(2, [](double x) { return -0.2 + partial(x, 5, 0.5, 1.0); });
    t.interpolate(0, 2, kZeroPhase);
    const Spectrum s = spectrumOf(t.frame(1));
    EXPECT_NEAR(s.mean, 0.0, 1e-6);
    EXPECT_NEAR(s.magnitude[3], 2.0 / 3.0, 1e-4);
    EXPECT_NEAR(s.magnitude[5], 0.5 / 3.0, 1e-4);
    EXPECT_NEAR(s.phase[3], 0.0, 1e-3);
    EXPECT_NEAR(s.phase[5], 0.0, 1e-3);
}

TEST(WaveInterpolate, MorphGlidesAPartialOnALogScale) {
    for (uint32_t type : {kMorph1, kMorph2}) {
        Table t;
        t.fill(0, [](double x) { return partial(x, 2); });
        t.fill(4, [](double x) { return partial(x, 8); });
        t.interpolate(0, 4, type);
        for (int k = 1; k <= 3; ++k) {
            const double f = k / 5.0;
            // Harmonics 2 and 8 are 1 and 3 in log2, so the partial moves by equal ratios: the
            // weights 0.2, 0.4 and 0.6 put it at about 2.64, 3.48 and 4.59.
            const double position = std::exp2(1.0 + 2.0 * f);
            const Spectrum s = spectrumOf(t.frame(k));
            const Lump l = lumpAround(s, position);
            EXPECT_NEAR(l.sum, 1.0, 0.01) << k;
            EXPECT_NEAR(l.centre, position, 0.02) << k;
            // A fractional position spreads over neighbouring bins, so those within 2 are not
            // counted; the rest must be almost empty, or the morph has left something behind.
            double elsewhere = 0;
            for (int h = 1; h < 1024; ++h)
                if (std::abs(h - position) > 2) elsewhere += s.magnitude[size_t(h)];
            EXPECT_LT(elsewhere, 0.01) << k;
        }
    }
}

TEST(WaveInterpolate, ASharedPeakIsSplitByWeight) {
    // Three partials of A glide towards B's single one, whose level is shared
    // among them in proportion to their own levels (Weighting Level).
    const double levels[3] = {1.0, 0.5, 0.25};
    const int harmonics[3] = {2, 5, 9};
    Table t;
    t.fill(0, [&](double x) { return partial(x, 2, levels[0]) + partial(x, 5, levels[1]) + partial(x, 9, levels[2]); });
    t.fill(2, [](double x) { return partial(x, 6); });
    t.interpolate(0, 2, kMorph2);
    const double f = 1.0 / 3.0;
    const Spectrum s = spectrumOf(t.frame(1));
    for (int k = 0; k < 3; ++k) {
        const double position = std::exp2(std::log2(double(harmonics[k])) + f * (std::log2(6.0) - std::log2(harmonics[k])));
        // A reach of 1 keeps the lumps apart: around 2.88, 5.31 and 7.86 it takes bins 2-3, 5-6
        // and 7-8, while a reach of 2 would count some bins twice.
        const Lump l = lumpAround(s, position, 1);
        EXPECT_NEAR(l.sum, (1 - f) * levels[k] + f * levels[k] / 1.75, 0.02) << k;
        EXPECT_NEAR(l.centre, position, 0.05) << k;
    }
}

TEST(WaveInterpolate, MorphEdgeCasesStayFinite) {
    // Distance weights are infinite for pitches exactly an octave apart
    // (A's bin 2 against B's bin 4, which A's bins 2 and 7 share); every
    // frame must still be made of numbers, and the infinite weight takes
    // the whole share.
    const double share[4] = {0.5, 1.0 / 1.5, 1.0, 1.0};
    // share holds the part of B's level that A's bin 2 should get: half when both partials count
    // equally, 1 / 1.5 by level, and all of it for the two weightings with an infinite weight.
    for (int weighting : {0, 1, 2, 3}) {
        Table t;
        t.fill(0, [](double x) { return partial(x, 2) + partial(x, 7, 0.5); });
        t.fill(3, [](double x) { return partial(x, 4); });
        t.interpolate(0, 3, kMorph2, weighting);
        for (int k = 1; k <= 2; ++k)
            for (int i = 0; i < kInterpolateFrameSamples; ++i) ASSERT_TRUE(std::isfinite(t.frame(k)[i])) << weighting << " " << k;
        // A weight of 1/4 puts the partial at 2^1.25 = 2.38, clear of the one coming from bin 7,
        // which is still near 6.1.
        const Lump l = lumpAround(spectrumOf(t.frame(1)), std::exp2(1.0 + 0.25), 1);
        EXPECT_NEAR(l.sum, 0.75 + 0.25 * share[weighting], 0.02) << weighting;
    }

    // A frame without peaks: the other frame's partials fade where they stand.
    for (bool silentA : {true, false}) {
        Table t;
        // The other end stays silent. Reading bin 6 itself shows that the partial did not move,
        // and its level follows the weight of its own frame: 1/3 in the end frame, 2/3 in the
        // start frame.
        t.fill(silentA ? 2 : 0, [](double x) { return partial(x, 6); });
        t.interpolate(0, 2, kMorph1);
        EXPECT_NEAR(spectrumOf(t.frame(1)).magnitude[6], silentA ? 1.0 / 3.0 : 2.0 / 3.0, 1e-3) << silentA;
    }
}

TEST(WaveInterpolate, MorphKeepsTheSignOfTheMean) {
    for (uint32_t type : {kMorph1, kMorph2, kSpectrum}) {
        Table t;
        // Both means are -0.25, so the mix must be too; a step that kept just the magnitude of the
        // mean would give +0.25.
        t.fill(0, [](double x) { return -0.25 + partial(x, 3, 0.5); });
        t.fill(3, [](double x) { return -0.25 + partial(x, 5, 0.5); });
        t.interpolate(0, 3, type);
        for (int k = 1; k <= 2; ++k) EXPECT_NEAR(spectrumOf(t.frame(k)).mean, -0.25, 1e-4) << type << " " << k;
    }
}

TEST(WaveInterpolate, MorphWithoutKeptPeaksIsASpectrumMix) {
    // A threshold of 0 dB keeps no peak below magnitude 1: the morph is then
    // a magnitude crossfade with the phases turned, as Spectrum does.
    auto a = [](double x) { return partial(x, 3, 0.5) + partial(x, 7, 0.3, 1.0); };
    auto b = [](double x) { return partial(x, 4, 0.4, 2.0) + partial(x, 11, 0.2); };
    Table morph, spectrum;
    for (Table* t : {&morph, &spectrum}) {
        t->fill(0, a);
        t->fill(4, b);
    }
    // The loudest partial is 0.5, below the 0 dB limit, so no peak is kept on either side. The
    // default of -60 dB, a magnitude of 0.001, would let all four through.
    morph.interpolate(0, 4, kMorph2, 1, 0.0f);
    spectrum.interpolate(0, 4, kSpectrum);
    for (int k = 1; k <= 3; ++k)
        for (int i = 0; i < kInterpolateFrameSamples; i += 7) ASSERT_NEAR(morph.frame(k)[i], spectrum.frame(k)[i], 1e-5) << k << " " << i;
}

TEST(WaveInterpolate, HostileFramesNeverReachOutsideTheTable) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    OX_STD::logMuted = 1;
    for (uint32_t type : {kCrossfade, kSpectrum, kZeroPhase, kMorph1, kMorph2}) {
        // Variant 0 has noise at both ends, 1 scales the start frame by 1e30, 2 has a silent end
        // frame and 3 a square wave there. The number also serves as the weighting, so each type
        // runs with all four weightings.
        for (int variant = 0; variant < 4; ++variant) {
            Table t(6);
            // 1e30 still fits a float, but its square does not.
            t.fill(0, [&](double) { return noise(rng) * (variant == 1 ? 1e30f : 1.0f); });
            t.fill(5, [&](double x) { return variant == 2 ? 0.0 : variant == 3 ? (x < 0.5 ? 1.0 : -1.0) : noise(rng); });
            t.loader->snippets = variant == 3 ? 1 : 500;
            t.interpolate(0, 5, type, variant);
            if (variant == 1) continue;  // huge values may overflow; only memory safety counts
            for (int k = 1; k <= 4; ++k)
                for (int i = 0; i < kInterpolateFrameSamples; ++i) ASSERT_TRUE(std::isfinite(t.frame(k)[i])) << type << " " << variant;
        }
    }
    OX_STD::logMuted = 0;
}

}  // namespace
