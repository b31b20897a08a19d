/*
 * Checks the progress object that a worker fills and a display reads, here on one thread. Pushed
 * texts are stored for good, so a pointer from getText() stays readable, and percentages are
 * brought into 0 to 100 when they are set.
 */
#include "archives/OX_DisplayInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using OX_DisplayInfo::SingleReporterProgress;

TEST(Progress, TextsAreKeptOnceInOrderAndStayReadable) {
    SingleReporterProgress p;
    ASSERT_NE(p.getText(), nullptr);
    // A new object already holds one empty text, so a display may read before the first push.
    EXPECT_STREQ(p.getText(), "");
    // Only a repeat of the latest text is dropped: A, A, B, A is stored as A, B, A.
    for (const char* t : {"A", "A", "B", "A"}) p.pushText(t);
    EXPECT_EQ(p.texts(), (std::deque<std::string>{"", "A", "B", "A"}));  // three pushed texts stored
    EXPECT_STREQ(p.getText(), "A");

    const char* held = p.getText();
    for (int i = 0; i < 5000; ++i) p.pushText("text " + std::to_string(i));
    EXPECT_STREQ(held, "A");  // the writer never moves a stored text
    EXPECT_STREQ(p.getText(), "text 4999");
}

TEST(Progress, ValuesAreClampedAndShownRounded) {
    SingleReporterProgress p;
    EXPECT_FALSE(p.isDone());
    EXPECT_EQ(p.getTotal(), 0);
    // NaN compares false with both bounds, so a plain range check would let it through; it is kept
    // as 0.
    const std::pair<float, float> stored[] = {{49.5f, 49.5f}, {-3.0f, 0.0f}, {250.0f, 100.0f}, {NAN, 0.0f}};
    for (const auto& [given, kept] : stored) {
        p.setProgress(given);
        EXPECT_EQ(p.getProgress(), kept) << given;
    }
    const std::pair<float, int> shown[] = {{49.5f, 50}, {49.4f, 49}, {10.04f, 10}, {0.0f, 0}, {100.0f, 100}};
    for (const auto& [percent, whole] : shown) EXPECT_EQ(OX_DisplayInfo::displayedPercent(percent), whole) << percent;
    p.setTotal(3);
    p.setCurrent(2);
    p.markDone();
    EXPECT_EQ(p.getTotal(), 3);
    EXPECT_EQ(p.getCurrent(), 2);
    EXPECT_TRUE(p.isDone());
}
