// The render publishes a block per chunk while a reader copies it: every
// copy the reader keeps is one whole block (all words from the same
// publish), the copies never go back in time, and the two threads share no
// plain memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <latch>
#include <thread>

#include "OrvexFrame/engine/OX_PublishedBlock.h"

TEST(PublishedBlockThreads, ReadersOnlySeeWholeBlocks) {
    constexpr int32_t kWords = 16;
    constexpr uint32_t kBlocks = 20000;
    OX_PublishedBlock<kWords> block;
    std::atomic<bool> done{false};
    std::latch started(1);
    std::thread render([&] {
        started.count_down();
        uint32_t words[kWords];
        for (uint32_t n = 1; n <= kBlocks; ++n) {
            // Every word of block n says n, in a different spelling.
            for (int32_t i = 0; i < kWords; ++i) words[i] = n * 31u + static_cast<uint32_t>(i);
            block.publish(words, sizeof words);
        }
        done.store(true);
    });
    started.wait();
    uint32_t last = 0;
    int32_t torn = 0;
    int32_t backwards = 0;
    int32_t failed = 0;
    do {
        uint32_t words[kWords];
        if (!block.read(words, sizeof words)) {
            ++failed;
            continue;
        }
        // Before the first block the copy is all zeros, block 0.
        const uint32_t n = words[0] / 31u;
        for (int32_t i = 0; i < kWords; ++i)
            if (words[i] != (n == 0 ? 0u : n * 31u + static_cast<uint32_t>(i))) ++torn;
        if (n < last) ++backwards;
        last = n;
    } while (!done.load());
    render.join();
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(backwards, 0);
    EXPECT_EQ(failed, 0);
    uint32_t words[kWords];
    ASSERT_TRUE(block.read(words, sizeof words));
    EXPECT_EQ(words[0], kBlocks * 31u);
    EXPECT_EQ(block.publishedCount(), kBlocks);
}

TEST(PublishedBlock, ShortBlocksAndShortReads) {
    OX_PublishedBlock<4> block;
    uint32_t out[4] = {7, 7, 7, 7};
    ASSERT_TRUE(block.read(out, sizeof out));  // nothing published yet: zeros
    EXPECT_EQ(out[0] | out[1] | out[2] | out[3], 0u);

    const uint8_t bytes[5] = {1, 2, 3, 4, 5};
    block.publish(bytes, sizeof bytes);  // the rest of the block becomes zero
    ASSERT_TRUE(block.read(out, sizeof out));
    EXPECT_EQ(out[0], 0x04030201u);
    EXPECT_EQ(out[1], 5u);
    EXPECT_EQ(out[2] | out[3], 0u);

    uint8_t first[3] = {};
    ASSERT_TRUE(block.read(first, sizeof first));  // only what was asked for
    EXPECT_EQ(first[2], 3);
    uint32_t wide[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    ASSERT_TRUE(block.read(wide, sizeof wide));  // never beyond the block
    EXPECT_EQ(wide[4], 9u);
    EXPECT_FALSE(block.read(nullptr, 4));
}

// A block published over earlier, fuller ones: the words it gives come from
// its data (a partial last word with zero bytes after it), every word after
// them is zero, whatever the length (whole words past the unrolled stores'
// groups, a partial word, none, more than the block, no data).
TEST(PublishedBlock, AShorterBlockLeavesNothingOfTheLastOnes) {
    constexpr int32_t kWords = 11;
    uint8_t data[64];
    for (size_t i = 0; i < sizeof data; ++i) data[i] = uint8_t(0x10 + i);
    struct Case {
        size_t bytes;
        bool withData;
    };
    for (const Case& c : {Case{44, true}, Case{43, true}, Case{36, true}, Case{9, true}, Case{4, true},
                          Case{3, true}, Case{0, true}, Case{64, true}, Case{44, false}}) {
        SCOPED_TRACE(testing::Message() << c.bytes << " bytes" << (c.withData ? "" : ", no data"));
        OX_PublishedBlock<kWords> block;
        const uint32_t full[kWords] = {~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u, ~0u};
        block.publish(full, sizeof full);  // both copies written once
        block.publish(full, sizeof full);
        block.publish(c.withData ? data : nullptr, c.bytes);
        uint32_t expected[kWords] = {};
        if (c.withData) std::memcpy(expected, data, std::min(c.bytes, sizeof expected));
        uint32_t out[kWords];
        ASSERT_TRUE(block.read(out, sizeof out));
        for (int32_t i = 0; i < kWords; ++i) EXPECT_EQ(out[i], expected[i]) << "word " << i;
        // A read wider than the block (of an odd count of words, so shorter
        // than what holds it) writes the block's bytes and nothing after.
        uint32_t wide[kWords + 2];
        std::fill(std::begin(wide), std::end(wide), 0x5A5A5A5Au);
        ASSERT_TRUE(block.read(wide, sizeof wide));
        EXPECT_EQ(std::memcmp(wide, expected, sizeof expected), 0);
        EXPECT_EQ(wide[kWords], 0x5A5A5A5Au);
    }
}
