// What crosses threads in the VST 3 adapter: restart flags collected on any
// thread and flushed on the main thread, and proxy and program values
// written by the audio thread while the main thread reads them.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>
#include <vector>

#include "Vst3TestKit.h"

namespace {

using namespace vst3test;

// Three workers each raise their own code 2000 times while the main thread keeps flushing. How
// many restarts go out depends on scheduling, so the test checks the union of the flags and not
// their number.
TEST(Vst3Threads, RestartFlagsFromManyThreadsAreNeitherLostNorSentTwice) {
    Rig rig;
    ASSERT_TRUE(rig.initialized);
    OX_VST3_Processor* p = rig.processor;
    const int32_t codes[3] = {OX_VST3_Processor::kPresetChanged, OX_VST3_Processor::kMidiAssignments,
                              OX_VST3_Processor::kParameterTitles};
    // Counts the three workers and the main thread, so raising and flushing start together; with
    // one arrival fewer every waiter would block for good.
    std::latch start(4);
    std::atomic<int32_t> running{3};
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < 3; ++t)
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int32_t i = 0; i < 2000; ++i) OX_VST3_Processor::audioManHostCallback(codes[t], 0, p);
            running.fetch_sub(1);
        });
    start.arrive_and_wait();
    while (running.load() > 0) OX_VST3_Processor::audioManHostCallback(OX_VST3_Processor::kIdleFlush, 0, p);
    for (std::thread& t : threads) t.join();
    // A worker can raise a flag after the loop's last flush and before its decrement is seen. With
    // the workers joined, this flush picks up such a leftover.
    OX_VST3_Processor::audioManHostCallback(OX_VST3_Processor::kIdleFlush, 0, p);

    int32_t seen = 0;
    for (int32 flags : rig.instance->handler.restarts) {
        // A flush that finds nothing pending must not reach the host as a restart with no flags.
        EXPECT_NE(flags, 0);
        seen |= flags;
    }
    EXPECT_EQ(seen, kParamValuesChanged | kMidiCCAssignmentChanged | kParamTitlesChanged);
    EXPECT_EQ(p->getRestartFlags(), 0);
}

TEST(Vst3Threads, TheMainThreadReadsWhatTheAudioThreadSets) {
    Rig rig;
    ASSERT_TRUE(rig.initialized);
    ASSERT_EQ(rig.instance->activate(48000.0, 128), kResultOk);
    std::latch start(2);
    std::atomic<bool> done{false};
    std::thread audio([&] {
        ParameterChanges in;
        start.arrive_and_wait();
        for (int32_t block = 0; block < 200; ++block) {
            in.clear();
            // The last block is 199, so the final values are 199 % 128 = 71 here and 199 % 4 = 3
            // below, which the checks after the join expect.
            in.add(200000 + 16 * 7, (block % 128) / 127.0);
            in.add(400001, (block % 4) / 127.0);
            rig.instance->process(128, &in);
        }
        done.store(true);
    });
    start.arrive_and_wait();
    double last = 0.0;
    while (!done.load()) {
        last = rig.controller().getParamNormalized(200000 + 16 * 7);
        EXPECT_GE(last, 0.0);
        // Block % 4 never exceeds 3, so a read at any moment must stay within 3/127; the small
        // margin allows for rounding.
        EXPECT_LE(rig.controller().getParamNormalized(400001), 3.0 / 127.0 + 1e-9);
        OX_VST3_Processor::audioManHostCallback(OX_VST3_Processor::kIdleFlush, 0, rig.processor);
    }
    audio.join();
    EXPECT_DOUBLE_EQ(rig.controller().getParamNormalized(200000 + 16 * 7), 71.0 / 127.0);
    EXPECT_EQ(rig.processor->getCurrentProgram(), 3);
}

}  // namespace
