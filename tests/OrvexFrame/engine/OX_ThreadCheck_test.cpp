// The debug thread checks: a main-thread entry called on the thread that
// renders the block, or a block-event entry called outside a block, is
// recorded once per call; the same entries on their own threads record
// nothing. The checks are compiled into the sanitizer builds only; which
// thread renders the block is asked in every build.
#include <gtest/gtest.h>

#include <thread>

#include "EngagedEngineKit.h"
#include "OrvexFrame/engine/OX_ParameterInterface.h"
#include "OrvexFrame/engine/OX_ThreadCheck.h"

using enginetest::EngagedEngine;

TEST(ThreadChecks, EntriesOnTheWrongThreadAreRecorded) {
#if !defined(VELORIN_THREAD_CHECKS)
    GTEST_SKIP() << "thread checks are built into the sanitizer builds only";
#else
    EngagedEngine engine;
    engine.engage();
    int32_t length = 0;

    // Each on its own thread: nothing recorded.
    int64_t before = OX_ThreadCheck::violationCount();
    engine.getStateInfo(&length, 0, nullptr);
    engine.getParameterCore()->setParameterValueComplex(0, nullptr, 0);
    engine.prepareBlockEvents();
    engine.dispatchEventsInRange(0, 64);
    engine.carryOverEvents(64);  // ends the block
    EXPECT_EQ(OX_ThreadCheck::violationCount(), before);

    // The state and complex-parameter entries from inside a block.
    ASSERT_TRUE(engine.beginRenderBlock());
    ASSERT_TRUE(engine.isRenderThread());
    before = OX_ThreadCheck::violationCount();
    engine.getStateInfo(&length, 0, nullptr);
    EXPECT_EQ(OX_ThreadCheck::violationCount(), before + 1);
    engine.prepareStateInfo(nullptr);
    engine.fetchStateInfo(&length);
    EXPECT_EQ(OX_ThreadCheck::violationCount(), before + 3);
    engine.getParameterCore()->setParameterValueComplex(0, nullptr, 0);
    EXPECT_EQ(OX_ThreadCheck::violationCount(), before + 4);
    engine.endRenderBlock();

    // The block's event entries outside any block.
    ASSERT_FALSE(engine.isRenderThread());
    before = OX_ThreadCheck::violationCount();
    engine.dispatchEventsInRange(0, 64);
    engine.carryOverEvents(64);
    EXPECT_EQ(OX_ThreadCheck::violationCount(), before + 2);
#endif
}

// What the checks ask, in every build: the thread between beginRenderBlock
// and endRenderBlock renders the block, no other thread does, and after the
// block none.
TEST(ThreadChecks, OnlyTheBlocksThreadRendersItAndOnlyDuringTheBlock) {
    EngagedEngine engine;
    engine.engage();
    auto onOtherThread = [&engine] {
        bool rendering = true;
        std::thread([&] { rendering = engine.isRenderThread(); }).join();
        return rendering;
    };
    EXPECT_FALSE(engine.isRenderThread());
    ASSERT_TRUE(engine.beginRenderBlock());
    EXPECT_TRUE(engine.isRenderThread());
    EXPECT_FALSE(onOtherThread());
    engine.endRenderBlock();
    EXPECT_FALSE(engine.isRenderThread());
    EXPECT_FALSE(onOtherThread());
    // A block begun on another thread is not this thread's.
    std::thread([&engine] { ASSERT_TRUE(engine.beginRenderBlock()); }).join();
    EXPECT_FALSE(engine.isRenderThread());
    engine.endRenderBlock();
    // The same for the block's events, from their preparation to their end.
    engine.prepareBlockEvents();
    EXPECT_TRUE(engine.isRenderThread());
    EXPECT_FALSE(onOtherThread());
    engine.finishBlockEvents();
    EXPECT_FALSE(engine.isRenderThread());
}
