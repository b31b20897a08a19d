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

// A strided run of writes across the ring's end leaves the ring and the
// write index as the same writes one by one.
TEST(SampleDelay, WriteEveryIsTheWritesOneByOne) {
    OX_SampleDelay one, every;
    ASSERT_TRUE(one.create(16));
    ASSERT_TRUE(every.create(16));
    float values[4 * 40];
    for (int i = 0; i < 4 * 40; ++i) values[i] = float(i) + 0.5f;
    for (int n : {0, 1, 7, 13, 40}) {
        for (int j = 0; j < n; ++j) one.write(values[4 * j + 3]);
        every.writeEvery(values + 3, 4, n);
        ASSERT_EQ(every.getWriteIndex(), one.getWriteIndex()) << n;
        for (int d = 0; d < 16; ++d) ASSERT_EQ(every.read(d), one.read(d)) << n << ", delay " << d;
    }
}
