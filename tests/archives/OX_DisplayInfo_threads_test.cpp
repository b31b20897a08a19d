#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "archives/OX_DisplayInfo.h"

// One writer pushes a hundred thousand texts while a reader polls as the info
// display does: every text the reader sees is whole, and it ends on the last.
TEST(ProgressThreads, AWriterPushesWhileADisplayPolls) {
    OX_DisplayInfo::SingleReporterProgress progress;
    constexpr int kTexts = 100000;
    std::atomic<bool> started{false};
    std::thread writer([&] {
        started.store(true);
        for (int i = 0; i < kTexts; ++i) {
            progress.pushText("item " + std::to_string(i));
            progress.setProgress(static_cast<float>(i + 1) / kTexts * 100.0f);
            progress.setCurrent(i + 1);
        }
        progress.markDone();
    });
    while (!started.load()) std::this_thread::yield();
    long lastSeen = -1;
    bool ordered = true, whole = true;
    while (true) {
        const bool done = progress.isDone();  // read first: the text read after it is the final one
        const char* text = progress.getText();
        if (std::strncmp(text, "item ", 5) == 0) {
            const long n = std::strtol(text + 5, nullptr, 10);
            ordered = ordered && n >= lastSeen;
            lastSeen = n;
        } else {
            whole = whole && text[0] == 0;
        }
        const float percent = progress.getProgress();
        whole = whole && percent >= 0.0f && percent <= 100.0f;
        if (done) break;
    }
    writer.join();
    EXPECT_TRUE(ordered);
    EXPECT_TRUE(whole);
    EXPECT_EQ(lastSeen, kTexts - 1);
    EXPECT_EQ(progress.getCurrent(), kTexts);
}
