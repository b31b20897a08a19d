// The sample delay's read rule, clear and sizes.
#include "ObjectLibrary/OX_SampleDelay.h"

#include <gtest/gtest.h>

TEST(SampleDelay, ReadsTheSampleWrittenDelayPlusOneWritesAgo) {
    OX_SampleDelay line;
    ASSERT_TRUE(line.create(1000));
    EXPECT_EQ(line.getLength(), 1024);
    EXPECT_EQ(line.getWriteIndex(), 1023);  // a cleared line
    for (int i = 1; i <= 2000; ++i) line.write(float(i));
    EXPECT_EQ(line.read(0), 2000.0f);
    EXPECT_EQ(line.read(2), 1998.0f);
    EXPECT_EQ(line.read(1023), 977.0f);
    EXPECT_EQ(line.read(1024), 2000.0f);  // the mask wraps longer delays
    line.clear();
    EXPECT_EQ(line.read(5), 0.0f);
    EXPECT_EQ(line.getWriteIndex(), 1023);
    line.destroy();
    EXPECT_FALSE(line.isCreated());
    ASSERT_TRUE(line.create());
    EXPECT_EQ(line.getLength(), 32768);
}
