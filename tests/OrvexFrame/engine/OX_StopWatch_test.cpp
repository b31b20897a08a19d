// The render stop watch: the moving load over 200 entries of 64 samples.
#include <gtest/gtest.h>

#include "OrvexFrame/engine/OX_StopWatch.h"

namespace {
constexpr uint64_t kMillisecond = 1000000;
}

TEST(StopWatch, OneMillisecondFor48SamplesAt48kHzIsFullLoad) {
    OX_StopWatch watch(nullptr, "watch: watch", OX_StopWatch::kStart, nullptr);
    EXPECT_FALSE(watch.isRunning());
    watch.measureAt(OX_StopWatch::kStart, 48, 48000.0, 5 * kMillisecond);
    EXPECT_TRUE(watch.isRunning());
    watch.measureAt(OX_StopWatch::kStop, 48, 48000.0, 6 * kMillisecond);
    EXPECT_DOUBLE_EQ(watch.getCurrentLoad(), 100.0);
    EXPECT_DOUBLE_EQ(watch.getMaxLoad(), 100.0);
    EXPECT_EQ(watch.elapsed(), kMillisecond);

    // Half the time for the same audio halves the load; the maximum stays.
    watch.measureAt(OX_StopWatch::kStart, 48, 48000.0, 10 * kMillisecond);
    watch.measureAt(OX_StopWatch::kStop, 48, 48000.0, 10 * kMillisecond);
    EXPECT_DOUBLE_EQ(watch.getCurrentLoad(), 50.0);
    EXPECT_DOUBLE_EQ(watch.getMaxLoad(), 100.0);
}

TEST(StopWatch, LongBlocksPushOldEntriesOut) {
    OX_StopWatch watch(nullptr, "watch: watch", OX_StopWatch::kStart, nullptr);
    for (int i = 0; i < 200; ++i) {
        watch.measureAt(OX_StopWatch::kStart, 64, 48000.0, 0);
        watch.measureAt(OX_StopWatch::kStop, 64, 48000.0, 2 * kMillisecond);
    }
    const double heavy = watch.getCurrentLoad();
    // A 4096-sample block takes 64 entries: 136 heavy ones remain.
    watch.measureAt(OX_StopWatch::kStart, 4096, 48000.0, 0);
    watch.measureAt(OX_StopWatch::kStop, 4096, 48000.0, 0);
    const double expected = (136.0 * 2e6) * 0.001 / (136.0 * 64 + 4096) * 4.8;
    EXPECT_NEAR(watch.getCurrentLoad(), expected, 1e-9);
    EXPECT_LT(watch.getCurrentLoad(), heavy);
    // A huge block empties the ring without walking it step by step.
    watch.measureAt(OX_StopWatch::kStart, 1ull << 40, 48000.0, 0);
    watch.measureAt(OX_StopWatch::kStop, 1ull << 40, 48000.0, 0);
    EXPECT_DOUBLE_EQ(watch.getCurrentLoad(), 0.0);
}

TEST(StopWatch, StartStopPairsKeepOneRecord) {
    OX_StopWatch start(nullptr, "SW1: Start", OX_StopWatch::kStart, nullptr);
    OX_StopWatch stop(nullptr, "SW2: Stop", OX_StopWatch::kStop, &start);
    stop.measureAt(OX_StopWatch::kStart, 48, 48000.0, 0);
    EXPECT_TRUE(start.isRunning());
    EXPECT_FALSE(stop.isRunning());
    stop.measureAt(OX_StopWatch::kStop, 48, 48000.0, kMillisecond);
    EXPECT_DOUBLE_EQ(start.getCurrentLoad(), 100.0);
    EXPECT_DOUBLE_EQ(stop.getCurrentLoad(), 0.0);
    EXPECT_EQ(stop.elapsed(), kMillisecond);
}

TEST(StopWatch, MisplacedEventsAreIgnored) {
    OX_StopWatch watch(nullptr, "watch: watch", OX_StopWatch::kStart, nullptr);
    watch.measureAt(OX_StopWatch::kStop, 48, 48000.0, 7);  // stopped while idle
    EXPECT_DOUBLE_EQ(watch.getCurrentLoad(), 0.0);
    watch.measureAt(OX_StopWatch::kStart, 48, 48000.0, 100);
    watch.measureAt(OX_StopWatch::kStart, 48, 48000.0, 500);  // started while running: the first start stays
    watch.measureAt(OX_StopWatch::kStop, 48, 48000.0, 1100);
    EXPECT_EQ(watch.elapsed(), 1000u);
    watch.measureAt(5, 48, 48000.0, 2000);
    EXPECT_EQ(watch.elapsed(), 1000u);
}

TEST(StopWatch, FreeRunningWatch) {
    OX_StopWatch watch;
    EXPECT_STREQ(watch.getName(), "StopWatch");
    EXPECT_TRUE(watch.isRunning());
    const uint64_t first = watch.elapsed();
    EXPECT_GE(watch.elapsed(), first);
    EXPECT_EQ(watch.getStaticStateSize(), 0);
    EXPECT_EQ(watch.getNumChannels(), 2);
    EXPECT_TRUE(watch.hasFlag(OX_AudioObject::perChannelInstances));
}

// Resting blocks of one length read the clock at one stop in eight and
// enter its ticks at the others: the load is what clocking them all would
// show while their cost holds still. A stop of another kind, or of another
// length, reads the clock at the next rested stop; a rested stop while
// idle is ignored as any stop is.
TEST(StopWatch, RestedStopsEnterTheLastClockedRestedStop) {
    OX_StopWatch watch(nullptr, "watch: watch", OX_StopWatch::kStart, nullptr);
    auto rested = [&](uint64_t samples) {
        watch.measureAt(OX_StopWatch::kStart, samples, 48000.0, 0);
        watch.stopRested(samples, 48000.0);
        return watch.elapsed();
    };
    // The clock's reading minus 0 is a huge number of ticks: a clocked stop
    // shows it, an unclocked one repeats it.
    const uint64_t clocked = rested(32);
    EXPECT_GT(clocked, 0u);
    for (int32_t i = 1; i < OX_StopWatch::kRestReadEvery; ++i) EXPECT_EQ(rested(32), clocked) << i;
    EXPECT_GT(rested(32), clocked) << "the eighth reads the clock";
    const uint64_t again = watch.elapsed();
    EXPECT_EQ(rested(32), again);
    // Another length, or an ordinary stop in between, reads the clock.
    EXPECT_GT(rested(64), again);
    const uint64_t at64 = watch.elapsed();
    watch.measureAt(OX_StopWatch::kStart, 64, 48000.0, 0);
    watch.measureAt(OX_StopWatch::kStop, 64, 48000.0, 1000);
    EXPECT_GT(rested(64), at64);
    // The load: eight stops of 48 samples, one clocked at a millisecond of
    // ticks (faked through a start that far before the clock) and seven
    // entered, are full load.
    OX_StopWatch load(nullptr, "watch: load", OX_StopWatch::kStart, nullptr);
    for (int32_t i = 0; i < OX_StopWatch::kRestReadEvery; ++i) {
        load.measureAt(OX_StopWatch::kStart, 48, 48000.0, OX_StopWatch::now() - kMillisecond);
        load.stopRested(48, 48000.0);
    }
    EXPECT_GE(load.getCurrentLoad(), 100.0);
    EXPECT_LT(load.getCurrentLoad(), 200.0);
    // Stopped while idle: nothing entered.
    OX_StopWatch idle(nullptr, "watch: idle", OX_StopWatch::kStart, nullptr);
    idle.stopRested(48, 48000.0);
    EXPECT_DOUBLE_EQ(idle.getCurrentLoad(), 0.0);
}

// A resting block's start reads the clock only where its stop will: the
// load shown is the one the clocked starts gave. A block so started that
// wakes measures its work from the wake, not from a start it never read.
TEST(StopWatch, RestedStartsReadTheClockOnlyWhereTheirStopsDo) {
    // Eight rested blocks of 48 samples, the clocked one a millisecond
    // long (faked through a start that far before the clock), the others
    // started unclocked: full load, as when every start reads the clock.
    OX_StopWatch load(nullptr, "watch: load", OX_StopWatch::kStart, nullptr);
    load.measureAt(OX_StopWatch::kStart, 48, 48000.0, OX_StopWatch::now() - kMillisecond);
    load.stopRested(48, 48000.0);
    for (int32_t i = 1; i < OX_StopWatch::kRestReadEvery; ++i) {
        load.startRested(48, 48000.0);
        EXPECT_TRUE(load.isRunning());
        load.stopRested(48, 48000.0);
    }
    EXPECT_GE(load.getCurrentLoad(), 100.0);
    EXPECT_LT(load.getCurrentLoad(), 200.0);

    // A clocked rested block whose span is the clock's whole reading (a
    // start faked at 0) puts the unclocked starts after it far ahead of
    // the clock; a woken block stopped at the clock then spans what lies
    // between its wake and its stop, a few microseconds at most here.
    OX_StopWatch woken(nullptr, "watch: woken", OX_StopWatch::kStart, nullptr);
    woken.measureAt(OX_StopWatch::kStart, 48, 48000.0, 0);
    woken.stopRested(48, 48000.0);
    woken.startRested(48, 48000.0);
    woken.stopRested(48, 48000.0);
    woken.startRested(48, 48000.0);
    woken.clockStart();
    const uint64_t wake = OX_StopWatch::now();
    woken.measureAt(OX_StopWatch::kStop, 48, 48000.0, wake + kMillisecond);
    EXPECT_GE(woken.elapsed(), kMillisecond);
    EXPECT_LT(woken.elapsed(), 100 * kMillisecond);
    // A start read from the clock leaves clockStart nothing to do.
    woken.measureAt(OX_StopWatch::kStart, 48, 48000.0, 5);
    woken.clockStart();
    woken.measureAt(OX_StopWatch::kStop, 48, 48000.0, 5 + kMillisecond);
    EXPECT_EQ(woken.elapsed(), kMillisecond);
}
