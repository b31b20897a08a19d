// The musical clock: host positions and bar starts, the clock running on
// when the host stands still, bar restarts, the swing clock, and hosts that
// send no usable transport.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>

#include "OrvexFrame/engine/OX_Globals.h"
#include "OrvexFrame/engine/OX_Transport.h"

namespace {

constexpr double kRate = 48000.0;

// Render globals as engagement leaves them: 120 bpm, 4/4, 48 kHz.
std::unique_ptr<OX_Globals> freshGlobals() {
    auto g = std::make_unique<OX_Globals>();
    g->tempo = 120.0;
    g->quartersPerBar = 4.0f;
    g->sampleRateD = kRate;
    g->samplePeriodD = 1.0 / kRate;
    return g;
}

// One render step of `samples` samples.
void step(OX_Globals* g, uint32_t samples) {
    OX_Transport::advanceRenderStep(g, samples);
    OX_Transport::endRenderStep(g);
}

}  // namespace

TEST(Transport, BarStartFollowsTheHostPosition) {
    struct Case {
        double quarter;
        double barStart;
        double expected;
    };
    // The search only steps back while the bar start lies above the position.
    const Case cases[] = {{10.5, 0.0, 0.0}, {10.5, 16.0, 8.0}, {10.5, 8.0, 8.0}, {0.0, 4.0, 0.0}, {-3.0, 0.0, -4.0}};
    for (const Case& c : cases) {
        auto g = freshGlobals();
        OX_Transport::setCurrentQuarter(g.get(), true, c.quarter, c.barStart);
        EXPECT_DOUBLE_EQ(g->barStartQuarter, c.expected) << c.quarter << " / " << c.barStart;
        EXPECT_DOUBLE_EQ(g->currentQuarter, c.quarter);
        EXPECT_DOUBLE_EQ(g->lastHostQuarter, c.quarter);
    }
}

TEST(Transport, AStandingHostLetsTheClockRunInWholeBars) {
    auto g = freshGlobals();
    OX_Transport::setCurrentQuarter(g.get(), false, 2.0, 0.0);
    // A bar of steps: 4 quarters at 120 bpm are 2 s.
    for (int i = 0; i < 1500; ++i) step(g.get(), 64);
    EXPECT_NEAR(g->currentQuarter, 2.0 + 1500 * 64 * 2.0 / kRate, 1e-9);
    OX_Transport::setCurrentQuarter(g.get(), false, 2.0, 0.0);  // the host did not move
    EXPECT_DOUBLE_EQ(g->barStartQuarter, std::floor(g->currentQuarter / 4.0) * 4.0);
    EXPECT_DOUBLE_EQ(g->barStartQuarter, 4.0);
    // Bar lengths of 3/4 and 6/8.
    g->quartersPerBar = 3.0f;
    OX_Transport::setCurrentQuarter(g.get(), false, 2.0, 0.0);
    EXPECT_DOUBLE_EQ(g->barStartQuarter, std::floor(g->currentQuarter / 3.0) * 3.0);
}

TEST(Transport, AStandingHostsBarStartIsTheClocksFloorBitForBit) {
    // The bar start of a host that did not move, as std::floor gives it:
    // signed zeros, clocks below zero and within a bar of it, and clocks
    // where every double is whole or not a number at all.
    const double inf = std::numeric_limits<double>::infinity();
    const double clocks[] = {0.0,   -0.0,   5.5,    8.0,    -0.5,         -4.0,          -7.25, 1e-300,
                             -1e-300, 0x1p54, -0x1p54, 0x1p53 - 2.0, -(0x1p53 - 2.0), inf,   -inf,
                             std::numeric_limits<double>::quiet_NaN(), std::nextafter(8.0, 0.0)};
    for (const float bar : {4.0f, 3.0f, 0.5f}) {
        for (const double clock : clocks) {
            auto g = freshGlobals();
            g->quartersPerBar = bar;
            OX_Transport::setCurrentQuarter(g.get(), false, 1.0, 0.0);
            g->currentQuarter = clock;
            OX_Transport::setCurrentQuarter(g.get(), false, 1.0, 0.0);  // the host did not move
            const double expected = std::floor(clock / bar) * bar;
            EXPECT_EQ(std::bit_cast<uint64_t>(g->barStartQuarter), std::bit_cast<uint64_t>(expected))
                << clock << " in bars of " << bar;
        }
    }
}

TEST(Transport, MusicalTimeAdvancesByTempoAndSamples) {
    struct Case {
        double tempo;
        uint32_t samples;
    };
    for (const Case& c : {Case{120.0, 64}, Case{90.0, 48}, Case{174.5, 16}, Case{0.0, 64}}) {
        auto g = freshGlobals();
        g->tempo = c.tempo;
        OX_Transport::beginRenderBlock(g.get(), 512);
        EXPECT_EQ(g->chunksRemaining, 32);
        EXPECT_EQ(g->inRenderStep, 1);
        OX_Transport::advanceRenderStep(g.get(), c.samples);
        const double d = c.tempo / 60.0 * c.samples / kRate;
        EXPECT_DOUBLE_EQ(g->stepQuarters, d);
        EXPECT_DOUBLE_EQ(g->nextQuarter, d);
        EXPECT_EQ(g->chunksInStep, static_cast<int32_t>(c.samples / 16));
        EXPECT_EQ(g->chunksRemaining, 32 - static_cast<int32_t>(c.samples / 16));
        EXPECT_DOUBLE_EQ(g->currentQuarter, 0.0);  // until the step ends
        OX_Transport::endRenderStep(g.get());
        EXPECT_DOUBLE_EQ(g->currentQuarter, d);
        EXPECT_EQ(g->chunkCounter, static_cast<int64_t>(c.samples / 16));
        EXPECT_EQ(g->inRenderStep, 0);
    }
}

TEST(Transport, StartingPlaybackRestartsTheTransportForOneStep) {
    auto g = freshGlobals();
    OX_Transport::setCurrentQuarter(g.get(), true, 3.999, 0.0);
    EXPECT_EQ(g->hostPlaying, 1);
    EXPECT_EQ(g->transportRestarted, 1);
    EXPECT_DOUBLE_EQ(g->restartBarQuarter, 0.0);
    // This step crosses the bar line at 4, but the start of playback
    // suppresses the restart flag.
    OX_Transport::advanceRenderStep(g.get(), 64);
    EXPECT_EQ(g->barRestarted, 0);
    EXPECT_DOUBLE_EQ(g->restartBarQuarter, 4.0);
    OX_Transport::endRenderStep(g.get());
    EXPECT_EQ(g->transportRestarted, 0);
    // Stopping is no restart.
    OX_Transport::setCurrentQuarter(g.get(), false, 4.0, 4.0);
    EXPECT_EQ(g->transportRestarted, 0);
    EXPECT_EQ(g->hostPlaying, 0);
}

TEST(Transport, AStepAcrossABarLineRestartsTheBar) {
    auto g = freshGlobals();
    OX_Transport::setCurrentQuarter(g.get(), true, 0.0, 0.0);
    step(g.get(), 64);
    // Play on to just before the bar line, the host following the clock.
    double q = g->currentQuarter;
    int restarts = 0;
    int64_t restartChunk = -1;
    while (q < 4.5) {
        OX_Transport::setCurrentQuarter(g.get(), true, q, q >= 4.0 ? 4.0 : 0.0);
        OX_Transport::advanceRenderStep(g.get(), 64);
        if (g->barRestarted) {
            ++restarts;
            restartChunk = g->chunkCounter;
            EXPECT_LT(g->currentQuarter, 4.0);
            EXPECT_GE(g->currentQuarter + g->stepQuarters, 4.0);
            EXPECT_DOUBLE_EQ(g->restartBarQuarter, 4.0);
            EXPECT_EQ(g->lastRestartChunk, g->chunkCounter);
            // The LFO's question: has a bar restarted since chunk x?
            EXPECT_TRUE(OX_Transport::barRestartedSince(g.get(), static_cast<uint64_t>(g->chunkCounter - 4)));
            EXPECT_FALSE(OX_Transport::barRestartedSince(g.get(), static_cast<uint64_t>(g->chunkCounter - 3)));
        }
        OX_Transport::endRenderStep(g.get());
        EXPECT_EQ(g->barRestarted, 0);
        q = g->currentQuarter;
    }
    EXPECT_EQ(restarts, 1);
    EXPECT_GT(restartChunk, 0);
}

TEST(Transport, AHostLoopBackToTheBarStartRestartsTheBar) {
    auto g = freshGlobals();
    OX_Transport::setCurrentQuarter(g.get(), true, 6.0, 4.0);
    for (int i = 0; i < 120; ++i) step(g.get(), 64);  // more than 100 chunks
    // The host jumps back to bar 1 (a loop): the bar start went back and the
    // position sits on it.
    OX_Transport::setCurrentQuarter(g.get(), true, 0.0, 0.0);
    OX_Transport::advanceRenderStep(g.get(), 64);
    EXPECT_EQ(g->barRestarted, 1);
    EXPECT_DOUBLE_EQ(g->restartBarQuarter, 0.0);
    OX_Transport::endRenderStep(g.get());
    // Not playing: no restarts at all.
    auto idle = freshGlobals();
    idle->currentQuarter = 3.999;
    OX_Transport::advanceRenderStep(idle.get(), 64);
    EXPECT_EQ(idle->barRestarted, 0);
}

TEST(Transport, SwingOffKeepsTheStraightClock) {
    auto g = freshGlobals();
    g->tempo = 133.0;
    g->currentQuarter = 7.25;
    OX_Transport::advanceRenderStep(g.get(), 64);
    EXPECT_DOUBLE_EQ(g->swingTempo, 133.0);
    EXPECT_DOUBLE_EQ(g->swingPosition, 7.25);
    EXPECT_FLOAT_EQ(g->swingSecondHalf, 1.0f);
    EXPECT_DOUBLE_EQ(g->swingPhase, 0.5);
    EXPECT_DOUBLE_EQ(g->swungPhase, 0.5);
}

TEST(Transport, SwingWarpsThePhaseOfEachPeriod) {
    // Grid 3 (2 steps per quarter: one swing period per quarter), 50 %.
    auto g = freshGlobals();
    g->swingGrid = 3;
    g->swingAmount = 50.0f;
    EXPECT_DOUBLE_EQ(OX_Transport::swingStepsPerQuarter(3), 2.0);
    EXPECT_DOUBLE_EQ(OX_Transport::swingStepsPerQuarter(99), 1.0 / 32.0);  // clamped
    g->currentQuarter = 0.25;
    OX_Transport::advanceRenderStep(g.get(), 480);  // d = 0.02
    const double phase = 0.27;
    const double warped = (0.5 * phase + 0.5) * phase;
    EXPECT_NEAR(g->swingPhase, phase, 1e-12);
    EXPECT_NEAR(g->swungPhase, warped, 1e-12);
    EXPECT_FLOAT_EQ(g->swingSecondHalf, 0.0f);
    EXPECT_NEAR(g->stepQuarters, warped - 0.0, 1e-12);  // whole 0, position 0
    EXPECT_NEAR(g->swingTempo, std::max(1.0, warped * 60.0 / (1.0 * 480 / kRate)), 1e-9);
    EXPECT_NEAR(g->nextQuarter, 0.27, 1e-12);
    // Later in the period the warped phase passes one half.
    g->currentQuarter = 0.75;
    OX_Transport::advanceRenderStep(g.get(), 480);
    const double late = (0.5 * 0.77 + 0.5) * 0.77;
    EXPECT_NEAR(g->swungPhase, late, 1e-12);
    EXPECT_FLOAT_EQ(g->swingSecondHalf, 1.0f);
    // Into the next period: the position moves to the whole periods.
    g->swingPosition = 0.0;
    g->currentQuarter = 1.1;
    OX_Transport::advanceRenderStep(g.get(), 480);
    EXPECT_DOUBLE_EQ(g->swingPosition, 1.0);
    EXPECT_NEAR(g->stepQuarters, (0.5 * 0.12 + 0.5) * 0.12, 1e-12);
}

TEST(Transport, SwingSyncStepsTheOriginBackByWholePeriods) {
    auto g = freshGlobals();
    g->swingGrid = 3;  // one period per quarter
    g->swingAmount = 20.0f;
    g->swingSync = 1;
    g->swingOrigin = 5.5;
    g->currentQuarter = 2.25;
    OX_Transport::advanceRenderStep(g.get(), 480);
    EXPECT_DOUBLE_EQ(g->swingOrigin, 1.5);
    EXPECT_NEAR(g->swingPhase, 0.77, 1e-12);
    // A far origin costs no loop of its own.
    g->swingOrigin = 1e9 + 0.5;
    OX_Transport::advanceRenderStep(g.get(), 480);
    EXPECT_LE(g->swingOrigin, g->currentQuarter);
    EXPECT_GT(g->swingOrigin, g->currentQuarter - 1.0);
}

TEST(Transport, UnusableHostTransportKeepsMusicalTime) {
    auto g = freshGlobals();
    OX_Transport::setCurrentQuarter(g.get(), true, 8.0, 8.0);
    step(g.get(), 64);
    const double quarter = g->currentQuarter;
    const double bar = g->barStartQuarter;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();

    OX_Transport::setCurrentQuarter(g.get(), true, nan, 8.0);
    OX_Transport::setCurrentQuarter(g.get(), true, 9.0, inf);
    EXPECT_DOUBLE_EQ(g->currentQuarter, quarter);
    EXPECT_DOUBLE_EQ(g->barStartQuarter, bar);
    EXPECT_DOUBLE_EQ(g->hostQuarter, 8.0);

    // A zero denominator: the adapter's numerator x 4 / 0.
    g->quartersPerBar = std::numeric_limits<float>::infinity();
    OX_Transport::setCurrentQuarter(g.get(), true, 9.0, 8.0);
    EXPECT_FLOAT_EQ(g->quartersPerBar, 4.0f);
    g->quartersPerBar = 3.0f;
    OX_Transport::setCurrentQuarter(g.get(), true, 9.5, 9.0);
    g->quartersPerBar = std::nanf("");
    OX_Transport::setCurrentQuarter(g.get(), true, 9.5, 9.0);
    EXPECT_FLOAT_EQ(g->quartersPerBar, 3.0f);  // the last valid one
    // 0 or below becomes 4, also where the host did not move.
    g->quartersPerBar = 0.0f;
    OX_Transport::setCurrentQuarter(g.get(), true, 9.5, 9.0);
    EXPECT_FLOAT_EQ(g->quartersPerBar, 4.0f);
    EXPECT_TRUE(std::isfinite(g->barStartQuarter));

    // A NaN tempo runs the step at the last valid tempo.
    const double before = g->currentQuarter;
    g->tempo = nan;
    step(g.get(), 64);
    EXPECT_NEAR(g->currentQuarter - before, 120.0 / 60.0 * 64 / kRate, 1e-12);
    EXPECT_TRUE(std::isfinite(g->swingTempo));
}

TEST(Transport, AFarBarStartGivesUpTheSearch) {
    auto g = freshGlobals();
    OX_Transport::setCurrentQuarter(g.get(), true, 0.0, 1e12);
    EXPECT_DOUBLE_EQ(g->barStartQuarter, 1e12 - 4.0 * OX_Transport::kMaxBarSearch);
}
