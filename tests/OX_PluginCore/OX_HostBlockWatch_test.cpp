// The watch over a host's blocks: which blocks follow a gap (the steady
// time, a playing transport, the main thread's stall), and the main
// thread's hold on the engine against blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "OX_PluginCore/OX_HostBlockWatch.h"

namespace {

using Time = OX_HostBlockWatch::BlockTime;

// With the defaults a block lasts 480 / 48000 = 0.01 s. A steady time of -1 stands for a host that
// gives none, and NAN for a transport without a position, so each case can leave out one clock and
// test the other alone.
Time block(int64_t steady, bool playing = false, double song = NAN, uint32_t frames = 480) {
    Time t;
    t.steadyTime = steady;
    t.frames = frames;
    t.sampleRate = 48000.0;
    t.playing = playing;
    t.songSeconds = song;
    return t;
}

TEST(HostBlockWatch, TheBlocksThatFollowAGap) {
    struct Case {
        const char* what;
        std::vector<Time> blocks;  // the last one is judged
        bool gap;
    };
    // The steady time is held to the frame: after a 480-frame block, 480 passes and 481 is a gap.
    // The song position gets more room: after a 0.01 s block, 0.05 s on still passes. Blocks of
    // 9600 frames last 0.2 s, and there 0.39 s on passes while 0.41 s is a gap.
    const Case cases[] = {
        {"the first block", {block(0)}, false},
        {"steady time moving on by the blocks", {block(0), block(480), block(960)}, false},
        {"steady time one frame beyond the block", {block(0), block(481)}, true},
        {"steady time seconds on", {block(0), block(480 + 96000)}, true},
        {"steady time starting again lower", {block(96000), block(0)}, false},
        {"no steady time, stopped transport", {block(-1), block(-1)}, false},
        {"a playing transport moving on", {block(-1, true, 1.0), block(-1, true, 1.01)}, false},
        {"a playing transport a few blocks on", {block(-1, true, 1.0), block(-1, true, 1.05)}, false},
        {"a playing transport a second on", {block(-1, true, 1.0), block(-1, true, 2.01)}, true},
        {"a playing transport long blocks on", {block(-1, true, 1.0, 9600), block(-1, true, 1.41, 9600)}, true},
        {"a playing transport a long block on", {block(-1, true, 1.0, 9600), block(-1, true, 1.39, 9600)}, false},
        {"a loop jumping back", {block(-1, true, 8.0), block(-1, true, 0.0)}, false},
        {"a transport that starts playing", {block(-1, false, 0.0), block(-1, true, 5.0)}, false},
        {"a transport without a position", {block(-1, true), block(-1, true)}, false},
    };
    for (const Case& c : cases) {
        // A fresh watch per case, since the verdict depends on the blocks seen before.
        OX_HostBlockWatch watch;
        bool gap = false;
        for (const Time& t : c.blocks) {
            ASSERT_TRUE(watch.enterBlock());
            // Asked for every block, not just the judged one, because each call gives the next its
            // point of comparison; the last answer overwrites the earlier ones.
            gap = watch.followsGap(t);
            watch.leaveBlock();
        }
        EXPECT_EQ(gap, c.gap) << c.what;
    }
}

TEST(HostBlockWatch, TheMainThreadSeesTheHostStopAndTheNextBlockStartsAfresh) {
    OX_HostBlockWatch watch;
    watch.restart(0.01);
    EXPECT_FALSE(watch.checkStalled(true, 10.0));
    EXPECT_FALSE(watch.checkStalled(true, 10.9));
    ASSERT_TRUE(watch.enterBlock());
    EXPECT_FALSE(watch.followsGap(block(0)));
    watch.leaveBlock();
    EXPECT_FALSE(watch.checkStalled(true, 11.5)) << "a block came";
    EXPECT_FALSE(watch.checkStalled(true, 12.4));
    // The wait counts from the check at 11.5 that noticed the block: 12.4 is 0.9 s later and
    // passes, 12.5 is a full second and stalls.
    EXPECT_TRUE(watch.checkStalled(true, 12.5));
    EXPECT_TRUE(watch.isStalled());
    EXPECT_TRUE(watch.checkStalled(true, 20.0));
    ASSERT_TRUE(watch.enterBlock());
    // Steady time 480 follows block(0) without a gap, so only the stall can make this true.
    EXPECT_TRUE(watch.followsGap(block(480))) << "the first block after the stall, steady time or not";
    watch.leaveBlock();
    ASSERT_TRUE(watch.enterBlock());
    EXPECT_FALSE(watch.followsGap(block(960))) << "once";
    watch.leaveBlock();
    EXPECT_FALSE(watch.checkStalled(true, 20.1));
    // An inactive instance is not stalled, however long nothing comes.
    EXPECT_FALSE(watch.checkStalled(false, 30.0));
    EXPECT_FALSE(watch.checkStalled(false, 40.0));
}

TEST(HostBlockWatch, TheHoldAndABlockExcludeEachOther) {
    OX_HostBlockWatch watch;
    ASSERT_TRUE(watch.enterBlock());
    EXPECT_FALSE(watch.holdEngine()) << "a block runs";
    watch.leaveBlock();
    ASSERT_TRUE(watch.holdEngine());
    // A refused block has not entered, so no leaveBlock() follows it.
    EXPECT_FALSE(watch.enterBlock()) << "the engine is held: the block leaves it alone";
    EXPECT_EQ(watch.blockCount(), 1u) << "a block left out is no block";
    watch.releaseEngine();
    ASSERT_TRUE(watch.enterBlock());
    // Without steady time or a playing transport no clock can show a gap; the answer comes from
    // the refused block alone.
    EXPECT_TRUE(watch.followsGap(block(-1))) << "the block after one left out starts afresh";
    watch.leaveBlock(false);
    EXPECT_EQ(watch.blockCount(), 1u) << "a flush is no block";
    // Waiting for a block that never comes ends.
    EXPECT_FALSE(watch.waitUntil([] { return false; }));
}

}  // namespace
