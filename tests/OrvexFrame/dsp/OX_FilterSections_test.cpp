#include "OrvexFrame/dsp/OX_FilterSections.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "DspTestSupport.h"

namespace {

// The gain in dB of a section at frequency f, from the DFT of its impulse
// response (long enough for every design here to have died away).
double responseDb(SvfSection section, double f, double rate) {
    section.clearState();
    const int length = int(rate);  // one second
    std::complex<double> sum = 0;
    for (int n = 0; n < length; ++n) {
        const double h = section.step(n == 0 ? 1.0f : 0.0f);
        sum += h * std::polar(1.0, -2.0 * M_PI * f * n / rate);
    }
    return 20.0 * std::log10(std::abs(sum));
}

}  // namespace

TEST(OX_FilterSections, OnePoleCoefficients) {
    struct Case {
        float f, rate;
        double expected;
    };
    const Case cases[] = {
        {1000.0f, 44100.0f, 0.132791519},
        {30000.0f, 44100.0f, 1.0 - std::exp(-M_PI)},  // above half the rate: half the rate
        {1000.0f, 500000.0f, 1.0 - std::exp(-2.0 * M_PI * 1000.0 / 384000.0)},  // rate capped
        {0.0f, 44100.0f, 1.0 - std::exp(-2.0 * M_PI * 0.0001 / 44100.0)},  // corner floor
        {-50.0f, 44100.0f, 1.0 - std::exp(-2.0 * M_PI * 0.0001 / 44100.0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.f << " Hz at " << c.rate);
        EXPECT_NEAR(onePoleCoefficient(c.f, c.rate), c.expected, 2e-8 + 1e-7 * c.expected);
    }
    EXPECT_NEAR(onePoleCoefficient(30000.0f, 44100.0f), 0.956786, 1e-6);
}

TEST(OX_FilterSections, OnePoleSettlesOnAConstantAndGivesAHighPass) {
    OnePoleLowpass lp;
    lp.setCorner(1000.0f, 44100.0f);
    float y = 0, high = 0;
    for (int i = 0; i < 2000; ++i) {
        y = lp.step(0.8f);
        high = 0.8f - y;
    }
    EXPECT_NEAR(y, 0.8f, 1e-6);
    EXPECT_NEAR(high, 0.0f, 1e-6);
    // One step from rest moves by exactly c of the distance.
    OnePoleLowpass fresh;
    fresh.c = 0.25f;
    EXPECT_EQ(fresh.step(1.0f), 0.25f);
    EXPECT_EQ(fresh.step(1.0f), 0.4375f);
}

TEST(OX_FilterSections, FlatDesignsPassTheInputExactly) {
    const auto noise = dsptest::noise(256, 11);
    struct Case {
        const char* name;
        SvfSection::Response response;
        float gainDb;
    };
    const Case cases[] = {{"low shelf 0 dB", SvfSection::lowShelf, 0.0f},
                          {"high shelf 0 dB", SvfSection::highShelf, 0.0f},
                          {"bell 0 dB", SvfSection::bell, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SvfSection s;
        s.design(c.response, 700.0f, 0.71f, c.gainDb, 48000.0f);
        EXPECT_EQ(s.m0, 1.0f);
        EXPECT_EQ(s.m1, 0.0f);
        EXPECT_EQ(s.m2, 0.0f);
        for (float x : noise) ASSERT_EQ(s.step(x), x);
    }
}

TEST(OX_FilterSections, LowAndHighPassOnAConstant) {
    SvfSection lp, hp;
    lp.setCoefficients(SvfSection::lowPass, 0.05f, 0.71f, 0.5f);
    hp.setCoefficients(SvfSection::highPass, 0.05f, 0.71f, 0.5f);
    float l = 0, h = 0;
    for (int i = 0; i < 5000; ++i) {
        l = lp.step(0.6f);
        h = hp.step(0.6f);
    }
    EXPECT_NEAR(l, 0.3f, 1e-5);
    EXPECT_NEAR(h, 0.0f, 1e-5);
}

// The figures of the distortion's post filter designs at 176.4 kHz.
TEST(OX_FilterSections, ShelfAndBellResponses) {
    constexpr float rate = 176400.0f;
    SvfSection shelf;
    shelf.design(SvfSection::lowShelf, 100.0f, 0.71f, 6.0f, rate);
    EXPECT_NEAR(responseDb(shelf, 20.0, rate), 6.0, 0.01);
    EXPECT_NEAR(responseDb(shelf, 1000.0, rate), 0.0, 0.01);

    SvfSection high;
    high.design(SvfSection::highShelf, 10000.0f, 0.71f, -9.0f, rate);
    EXPECT_NEAR(responseDb(high, 20.0, rate), 0.0, 0.01);
    EXPECT_NEAR(responseDb(high, 60000.0, rate), -9.0, 0.05);

    SvfSection bell;
    bell.design(SvfSection::bell, 1200.0f, 0.13f, -11.0f, rate);
    EXPECT_NEAR(responseDb(bell, 1200.0, rate), -11.0, 0.01);
    EXPECT_GT(responseDb(bell, 600.0, rate), -0.02);
    EXPECT_GT(responseDb(bell, 2400.0, rate), -0.02);
    EXPECT_LE(responseDb(bell, 600.0, rate), 0.0);
}

TEST(OX_FilterSections, RedesignKeepsTheIntegratorStates) {
    SvfSection s;
    s.design(SvfSection::lowShelf, 300.0f, 0.71f, 4.0f, 48000.0f);
    for (float x : dsptest::noise(100, 3)) s.step(x);
    const float ic1 = s.ic1, ic2 = s.ic2;
    ASSERT_NE(ic1, 0.0f);
    s.design(SvfSection::bell, 2000.0f, 0.5f, -3.0f, 48000.0f);
    EXPECT_EQ(s.ic1, ic1);
    EXPECT_EQ(s.ic2, ic2);
    s.setCoefficients(SvfSection::highPass, 0.2f, 1.0f, 1.0f);
    EXPECT_EQ(s.ic1, ic1);
    EXPECT_EQ(s.ic2, ic2);
}

// Asking for half the rate or more used to give an infinite or negative
// prewarped frequency; the design now stays below Nyquist and stable.
TEST(OX_FilterSections, DesignLimitsTheFrequencyBelowNyquist) {
    for (float f : {24000.0f, 30000.0f, 1e9f}) {
        for (auto response : {SvfSection::lowPass, SvfSection::highShelf, SvfSection::bell}) {
            SCOPED_TRACE(testing::Message() << f << " Hz, response " << response);
            SvfSection s;
            s.design(response, f, 0.71f, 6.0f, 48000.0f);
            EXPECT_TRUE(std::isfinite(s.g));
            EXPECT_TRUE(std::isfinite(s.a1) && std::isfinite(s.a2) && std::isfinite(s.a3));
            float peak = 0;
            for (float x : dsptest::noise(4096, 2)) peak = std::max(peak, std::fabs(s.step(x)));
            EXPECT_LT(peak, 10.0f);
        }
    }
}

// Silence, full-scale noise and huge values stay finite in both sections; a
// NaN input makes the SVF's states NaN (they need clearState) while a
// one-pole recovers only by a new value too: both document, neither traps.
TEST(OX_FilterSections, HostileInputs) {
    for (const dsptest::HostileCase& c : dsptest::hostileCases()) {
        SCOPED_TRACE(c.name);
        SvfSection s;
        s.design(SvfSection::bell, 130.0f, 0.6f, 18.0f, 192000.0f);
        OnePoleLowpass lp;
        lp.setCorner(20.0f, 192000.0f);
        bool finite = true;
        for (float x : c.make(4096)) {
            finite = finite && std::isfinite(s.step(x)) && std::isfinite(lp.step(x));
        }
        EXPECT_EQ(finite, !c.hasNaN);
        if (c.hasNaN) {
            EXPECT_TRUE(std::isnan(s.ic1) || std::isnan(s.ic2));
            s.clearState();
            lp.y = 0.0f;
            EXPECT_TRUE(std::isfinite(s.step(0.5f)));
            EXPECT_TRUE(std::isfinite(lp.step(0.5f)));
        }
    }
}
