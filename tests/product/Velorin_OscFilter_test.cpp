// The oscillator block's ladder filters: shaping functions, the tuning curve
// and its data, the ladder step, and the four filters inside a rendering
// voice (response, link modes, modulation, calibrated pitch tracking).
#include "product/Velorin_OscFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "OscRig.h"

using producttest::OscRig;
using namespace Velorin_OscFilter;
using Osc = Velorin_Osc;
using Filter = Velorin_Filter<Velorin_OscParams>;

namespace {

double pitchOf(double note) { return 220.0 * std::exp2((note - 69.0) / 12.0); }
double cents(double f, double note) { return 1200.0 * std::log2(f / pitchOf(note)); }

// Filter `n` self-oscillating at full resonance, without input, on output 1.
struct Oscillating {
    explicit Oscillating(float rate, int32_t quality) : rig(rate, quality) {
        rig.setBlock(Osc::kOutSource1, float(Osc::kLowpass1));
        for (auto* f : rig.filters) OscRig::set(f, Filter::kResonance, 100.0f);
    }
    double frequency(double settleSeconds, double measureSeconds, std::vector<float>* channel = nullptr) {
        rig.left.clear();
        rig.right.clear();
        rig.render(size_t(rig.seconds(settleSeconds + measureSeconds)));
        const std::vector<float>& y = channel == &rig.right ? rig.right : rig.left;
        const double rate = rig.globals()->sampleRate;
        return producttest::zeroCrossingFrequency(y, size_t(rig.seconds(settleSeconds)), y.size(), rate);
    }
    OscRig rig;
};

}  // namespace

TEST(VelorinOscFilter, SaturatorIsBoundedAndOddEvenForHugeOrNaNInput) {
    const F4 v = saturate(F4{0.01f, -1e30f, 1e30f, NAN});
    EXPECT_NEAR(v[0], 0.01f, 1e-4f);
    EXPECT_NEAR(v[1], -1.0f, 1e-3f);
    EXPECT_NEAR(v[2], 1.0f, 1e-3f);
    EXPECT_TRUE(std::isfinite(v[3]));
    const F4 w = saturate(F4{0.5f, -0.5f, 2.0f, 64.0f});
    EXPECT_NEAR(w[0], -w[1], 1e-6f);
    EXPECT_LT(w[0], w[2]);
    EXPECT_LE(w[3], 1.001f);
    const F4 s = shape(F4{1.0f, 0.0f, -1.0f, 2.0f});
    EXPECT_FLOAT_EQ(s[0], 1.0f + 0.16489087f + 0.00985468f);
    EXPECT_EQ(s[1], 0.0f);
    for (float g : {0.01f, 0.1f, 0.3f}) EXPECT_NEAR(tangentSeries(g), std::tan(g), 1e-3f * std::tan(g) + 1e-6f);
}

TEST(VelorinOscFilter, CoefficientsAreLimitedAtAnyNote) {
    EXPECT_NEAR(formulaCoefficient(69.0f, 96000.0f), std::tan(M_PI * 220.0 / 96000.0), 1e-5);
    const float top = tangentSeries(0.395f);
    EXPECT_FLOAT_EQ(formulaCoefficient(200.0f, 88200.0f), top);
    EXPECT_FLOAT_EQ(formulaCoefficient(1e9f, 88200.0f), top);
    EXPECT_GE(formulaCoefficient(-1e9f, 88200.0f), 0.0f);
    Segment curve[kCurvePoints];
    ASSERT_TRUE(buildCalibratedCurve(48000.0f, 1, curve, kCurvePoints));
    // Notes are clamped to 0..150: a cutoff of 200 uses the coefficient at 150.
    const F4 g = curveCoefficient(curve, F4{200.0f, 150.0f, -50.0f, NAN});
    EXPECT_EQ(g[0], g[1]);
    EXPECT_EQ(g[2], curveCoefficient(curve, F4{0.0f, 0.0f, 0.0f, 0.0f})[0]);
    EXPECT_EQ(g[3], g[2]);
    for (int i = 0; i < 4; ++i) EXPECT_LE(g[i], kMaxCoefficient);
    EXPECT_NEAR(highPassCoefficient(2, 192000.0f), 1.0 / (std::tan(M_PI * 50.0 / 192000.0) + 1.0), 1e-7);
    EXPECT_EQ(highPassCoefficient(7, 192000.0f), highPassCoefficient(2, 192000.0f));
}

TEST(VelorinOscFilter, TuningCurveExtendsTheMeasuredDeviationLinearly) {
    TuningPoint points[kCurvePoints + 1] = {};
    for (int i = 0; i < kCurvePoints; ++i) points[i] = {6.0f * i, 6.0f * i, 0.0f};
    // Rows 7..21 measured with deviation -4 at row 7 and -3 at row 8, ...
    for (int i = 7; i <= 21; ++i) points[i] = {6.0f * i, 6.0f * i - 4.0f + float(i - 7), 0.001f};
    Segment curve[kCurveCapacity];
    const float rate = 176400.0f;
    ASSERT_EQ(buildTuningCurve(points, kCurvePoints + 1, curve, kCurveCapacity, rate), kCurvePoints);
    // Below row 7 the deviation keeps falling by 1 per row: -11 at note 0;
    // above row 21 it keeps rising: row 29 at +18.
    EXPECT_FLOAT_EQ(curve[0].d, formulaCoefficient(0.0f - 11.0f, rate));
    EXPECT_FLOAT_EQ(curve[6].d, formulaCoefficient(36.0f - 5.0f, rate));
    EXPECT_FLOAT_EQ(curve[7].d, formulaCoefficient(38.0f, rate));
    EXPECT_FLOAT_EQ(curve[29].d, formulaCoefficient(174.0f + 18.0f, rate));
    // Each segment joins its neighbours: at h = 1 it reaches the next point.
    for (int j = 0; j + 1 < kCurvePoints; ++j) {
        const Segment& s = curve[j];
        EXPECT_NEAR(s.a - s.b + s.c + s.d, curve[j + 1].d, 1e-6f) << j;
    }
    // Counting stops at the terminating zero note, and at the room given.
    EXPECT_EQ(buildTuningCurve(points, kCurvePoints + 1, curve, 12, rate), 12);
    TuningPoint two[3] = {{0.0f, 0.0f, 0.0f}, {6.0f, 6.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    EXPECT_EQ(buildTuningCurve(two, 3, curve, kCurveCapacity, rate), 2);
    EXPECT_EQ(buildTuningCurve(two, 3, curve, kCurveCapacity, 0.0f), 0);
}

TEST(VelorinOscFilter, CalibrationWeightStaysBetweenTheReferenceTables) {
    struct Case {
        float rate;
        int lower;
        float weight;
    };
    const Case cases[] = {{44100.0f, 0, 0.0f}, {46050.0f, 0, 0.5f}, {48000.0f, 1, 0.0f}, {88200.0f, 2, 0.0f},
                          {96000.0f, 2, 1.0f}, {192000.0f, 2, 1.0f}, {36000.0f, 0, 0.0f}, {8000.0f, 0, 0.0f}};
    for (int quality = 0; quality < 2; ++quality)
        for (const Case& c : cases) {
            TuningPoint points[kCurvePoints + 1];
            ASSERT_TRUE(calibrationPoints(c.rate, quality, points));
            for (int i = 0; i < kCurvePoints; ++i) {
                const float a = kTuningData[quality][c.lower][i][1], b = kTuningData[quality][c.lower + 1][i][1];
                EXPECT_NEAR(points[i].tuned, a + (b - a) * c.weight, 1e-4f) << c.rate << " row " << i;
                EXPECT_EQ(points[i].note, 6.0f * i);
            }
            EXPECT_EQ(points[kCurvePoints].note, 0.0f);
        }
    TuningPoint points[kCurvePoints + 1];
    EXPECT_FALSE(calibrationPoints(48000.0f, 2, points));
    Segment curve[kCurvePoints] = {};
    EXPECT_FALSE(buildCalibratedCurve(48000.0f, -1, curve, kCurvePoints));
    EXPECT_EQ(curve[3].d, 0.0f);
}

TEST(VelorinOscFilter, MeasuredRowsLieBelowTheirNotes) {
    for (int q = 0; q < 2; ++q)
        for (int r = 0; r < kRates; ++r)
            for (int i = 0; i < kTableRows; ++i) {
                const auto& row = kTuningData[q][r][i];
                if (i < kCurvePoints) {
                    EXPECT_EQ(row[0], 6.0f * i);
                }
                if (i >= 7 && i <= 21) {
                    EXPECT_GT(row[2], 0.0f);
                    EXPECT_GT(row[0] - row[1], 0.1f) << q << " " << r << " " << i;
                    EXPECT_LT(row[0] - row[1], 5.0f) << q << " " << r << " " << i;
                } else {
                    EXPECT_EQ(row[2], 0.0f);
                }
            }
}

TEST(VelorinOscFilter, DeveloperCorrectionStaysInsideItsTable) {
    float identity[kCurvePoints];
    for (int i = 0; i < kCurvePoints; ++i) identity[i] = 6.0f * i;
    EXPECT_NEAR(developerCorrection(identity, 61.0f), 61.0f, 1e-4f);
    EXPECT_NEAR(developerCorrection(identity, 168.0f), 168.0f, 1e-4f);  // row 28 exactly
    EXPECT_NEAR(developerCorrection(identity, 1000.0f), 168.0f, 1e-4f);
    EXPECT_NEAR(developerCorrection(identity, 173.0f), 168.0f, 1e-4f);
}

TEST(VelorinOscFilter, StepStaysFiniteAtAnyResonanceAndInput) {
    State state;
    state.clear();
    Outputs out{};
    const F4 one = OX_Vec4::splat(1.0f);
    const F4 g = F4{0.417f, 0.3f, 0.01f, 0.417f};
    const F4 k = F4{1e6f, 1e30f, 16.0f, 2.0f};
    const F4 x = F4{1e30f, -3.0f, 1.0f, NAN};
    for (int i = 0; i < 1000; ++i) {
        step(state, i % 2 ? x : -x, one, driveCompensation(one), g, k, OX_Vec4::splat(0.999f), one * 1e-4f, out);
        for (const F4* v : {&out.lp, &out.hp, &out.bp, &out.lp6, &out.lp12, &out.lp18})
            for (int lane = 0; lane < 3; ++lane) ASSERT_TRUE(std::isfinite((*v)[lane])) << i << " " << lane;
    }
    for (int lane = 0; lane < 3; ++lane) EXPECT_LT(std::fabs(out.lp[lane]), 100.0f);
}

TEST(VelorinOscFilter, LowPassPassesBelowAndAttenuatesAboveItsCutoff) {
    struct Case {
        float inputGain;
        float cutoff;
        float tune;     // Osc1 frequency in Hz (output twice that)
        double gain;    // of the low-pass output against its input
        double tolerance;
    };
    // Well below the cutoff a small signal comes out as input * a^(3/4).
    const Case cases[] = {
        {0.0f, 120.0f, 50.0f, 1.0, 0.02},
        {12.0f, 120.0f, 50.0f, std::pow(std::exp2(6.0 * 0.16562499), 0.75), 0.03},
        {-12.0f, 120.0f, 50.0f, std::pow(std::exp2(-6.0 * 0.16562499), 0.75), 0.02},
        // Two and three octaves above a 220 Hz cutoff: four poles.
        {0.0f, 69.0f, 440.0f, 0.0, 0.01},
        {0.0f, 69.0f, 880.0f, 0.0, 0.002},
    };
    for (const Case& c : cases) {
        OscRig rig(48000.0f, 1);
        OscRig::set(rig.oscs[0], Velorin_ModOsc::kTuneMode, 3.0f);
        OscRig::set(rig.oscs[0], Velorin_ModOsc::kTune, c.tune);
        OscRig::set(rig.oscs[0], Velorin_ModOsc::kVolume, 10.0f);  // 0.1: small
        OscRig::set(rig.filters[0], Filter::kInput, float(Osc::kOsc1));
        OscRig::set(rig.filters[0], Filter::kInputGain, c.inputGain);
        OscRig::set(rig.filters[0], Filter::kCutoff, c.cutoff);
        rig.setBlock(Osc::kOutSource1, float(Osc::kLowpass1));
        rig.setBlock(Osc::kOutSource2, float(Osc::kOsc1));
        rig.render(24000);
        const double f = 2.0 * c.tune;
        const double in = producttest::binMagnitude(rig.right, 12000, 9600, f, 48000.0);
        const double out = producttest::binMagnitude(rig.left, 12000, 9600, f, 48000.0);
        ASSERT_GT(in, 0.05);
        EXPECT_NEAR(out / in, c.gain, c.tolerance) << c.cutoff << " " << c.tune << " " << c.inputGain;
    }
}

TEST(VelorinOscFilter, LinkModesMoveTheSecondFilter) {
    struct Case {
        int32_t link;
        double note1, note2;
    };
    // Cutoffs 60 and 24: "Cutoff" leaves them, "Offset" adds the first to the
    // second, "Spread" spreads them around the first.
    for (const Case& c : {Case{0, 60.0, 24.0}, Case{1, 60.0, 84.0}, Case{2, 48.0, 72.0}}) {
        Oscillating o(48000.0f, 1);
        o.rig.setBlock(Osc::kOutSource2, float(Osc::kLowpass2));
        o.rig.setBlock(Osc::kFilterLink, float(c.link));
        OscRig::set(o.rig.filters[0], Filter::kCutoff, 60.0f);
        OscRig::set(o.rig.filters[1], Filter::kCutoff, 24.0f);
        const double f1 = o.frequency(1.0, 1.0);
        const double f2 = producttest::zeroCrossingFrequency(o.rig.right, 48000, o.rig.right.size(), 48000.0);
        EXPECT_NEAR(cents(f1, c.note1), 0.0, 20.0) << c.link;
        if (c.note2 >= 42.0) {
            EXPECT_NEAR(cents(f2, c.note2), 0.0, 20.0) << c.link;
        }
    }
}

TEST(VelorinOscFilter, FrequencyModulationFromTheBusOrFromEngineSources) {
    // Filt1 takes "Current" (1.0) from the bus: +12 with depth 12.
    {
        Oscillating o(48000.0f, 1);
        OscRig::set(o.rig.filters[0], Filter::kCutoff, 72.0f);
        OscRig::set(o.rig.filters[0], Filter::kFmSource1, float(Osc::kCurrent));
        OscRig::set(o.rig.filters[0], Filter::kFmDepth1, 12.0f);
        EXPECT_NEAR(cents(o.frequency(0.5, 1.0), 84.0), 0.0, 20.0);
    }
    // Key follow 100 with a cutoff of 0 puts the cutoff on the held key.
    {
        Oscillating o(48000.0f, 1);
        o.rig.holdKey(79.0f);
        OscRig::set(o.rig.filters[0], Filter::kCutoff, 0.0f);
        OscRig::set(o.rig.filters[0], Filter::kKeyFollow, 100.0f);
        EXPECT_NEAR(cents(o.frequency(0.5, 1.0), 79.0), 0.0, 20.0);
    }
    // Filt3 reads its selectors as engine sources: "Current"'s number is the
    // mod wheel's (lane 1, at 0) and does nothing; a lane at 0.5 with depth
    // 24 adds 12.
    for (int32_t lane : {1, int32_t(OscRig::kSpareLane)}) {
        Oscillating o(48000.0f, 1);
        o.rig.setBlock(Osc::kOutSource1, float(Osc::kFilter3LP));
        o.rig.setLane(OscRig::kSpareLane, 0.5f);
        OscRig::set(o.rig.filters[2], Filter::kCutoff, 72.0f);
        OscRig::set(o.rig.filters[2], Filter::kFmSource1, float(lane));
        OscRig::set(o.rig.filters[2], Filter::kFmDepth1, 24.0f);
        EXPECT_NEAR(cents(o.frequency(0.5, 1.0), lane == 1 ? 72.0 : 84.0), 0.0, 20.0) << lane;
    }
}

// After calibration the resonant peak, the pitch at which the filter
// oscillates at full resonance, tracks the cutoff note. A short pulse on the
// gate signal starts the oscillation; notes 42..126 in steps of 7 fall on
// every position between two measured rows.
class VelorinOscFilterTracking : public ::testing::TestWithParam<float> {};

TEST_P(VelorinOscFilterTracking, CalibratedResonantPeakFollowsTheCutoffNote) {
    const float rate = GetParam();
    for (int32_t quality : {1, 0})
        for (int32_t note = 42; note <= 126; note += 7) {
            Oscillating o(rate, quality);
            OscRig::set(o.rig.filters[0], Filter::kCutoff, float(note));
            OscRig::set(o.rig.filters[0], Filter::kInputB, float(Osc::kGate));
            o.rig.setLane(Velorin_Osc::kGateSource, 1.0f);
            o.rig.render(64);
            o.rig.setLane(Velorin_Osc::kGateSource, 0.0f);
            const double f = o.frequency(0.15, note < 60 ? 0.3 : 0.15);
            EXPECT_NEAR(cents(f, note), 0.0, 20.0) << "quality " << quality << " rate " << rate << " note " << note;
        }
}

INSTANTIATE_TEST_SUITE_P(ReferenceRates, VelorinOscFilterTracking,
                         ::testing::Values(44100.0f, 48000.0f, 88200.0f, 96000.0f));
