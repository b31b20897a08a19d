// The render posts messages for the editor without a lock while the idle
// tick sends them on and the editor collects under the process-wide mutex.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "EngagedEngineKit.h"
#include "OrvexFrame/std/LogCapture.h"

using enginetest::EngagedEngine;
using velorin::test::StderrFile;

TEST(InterComThreads, RenderPostsReachTheEditorInOrder) {
    EngagedEngine engine;
    engine.engage();
    constexpr int kPosts = 5000;
    std::atomic<bool> done{false};
    // The relaxed increments need no ordering of their own, because the last read of this counter
    // comes after the join.
    std::atomic<int> accepted{0};

    StderrFile log;
    std::thread render([&] {
        for (int i = 0; i < kPosts; ++i) {
            engine.beginRenderBlock();
            const std::string payload = std::to_string(i);
            if (engine.getInterCom()->postMessage("ViewMan", "COM_LATENCY_EMERGENCY", payload.c_str()))
                accepted.fetch_add(1, std::memory_order_relaxed);
            engine.endRenderBlock();
            if (i % 16 == 0) std::this_thread::yield();
        }
        done = true;
    });

    std::vector<int> received;
    const std::string prefix = "\\@ViewMan\\#COM_LATENCY_EMERGENCY\\+";
    auto drain = [&] {
        engine.processIdleTick();
        for (const std::string& text : engine.collect()) {
            // A failed ASSERT returns from this lambda alone, so the loop around it goes on until
            // the render is done.
            ASSERT_EQ(text.compare(0, prefix.size(), prefix), 0) << text;
            received.push_back(std::stoi(text.substr(prefix.size())));
        }
    };
    while (!done.load()) drain();
    // The render may post between the last pass and the setting of done, so one more drain after
    // the join takes what is left.
    render.join();
    drain();

    EXPECT_EQ(static_cast<int>(received.size()), accepted.load());
    // Payloads are loop indices, so a strict rise rules out both reordering and duplicates. Gaps
    // are allowed, since a refused post is simply not counted.
    for (size_t i = 1; i < received.size(); ++i) ASSERT_LT(received[i - 1], received[i]);
    EXPECT_GT(accepted.load(), 0);
}
