#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "OrvexFrame/std/OX_MpscRing.h"

namespace {

struct Record {
    uint32_t writer;
    uint32_t serial;
};

}  // namespace

// Writers that keep only a few records each in a ring far from full must
// never be told it is full. A writer can see another take its slot, and the
// reader take that record, between reading the slot and reading how far the
// reader is: the position it holds is then behind the reader, and must be
// read again, not taken for a full ring (the record would be dropped).
TEST(MpscRingThreads, WritersFarFromFullAreNeverRefused) {
    constexpr uint32_t kWriters = 4;
    constexpr uint32_t kRecords = 40000;
    constexpr uint32_t kOutstanding = 2;  // per writer: at most 8 of 15 slots used
    static OX_MpscRing<Record, 16> ring;
    std::atomic<uint32_t> consumed[kWriters] = {};
    std::atomic<uint32_t> refused{0};
    std::atomic<bool> writing{true};

    std::thread reader([&] {
        uint32_t next[kWriters] = {};
        uint32_t out = 0;
        Record r;
        while (out < kWriters * kRecords && (writing.load(std::memory_order_relaxed) || ring.size() > 0)) {
            if (!ring.pop(&r)) {
                std::this_thread::yield();
                continue;
            }
            ASSERT_LT(r.writer, kWriters);
            // Each writer's records come out in its order, none lost.
            ASSERT_EQ(r.serial, next[r.writer]);
            ++next[r.writer];
            consumed[r.writer].store(next[r.writer], std::memory_order_release);
            ++out;
        }
    });
    std::vector<std::thread> writers;
    for (uint32_t w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            for (uint32_t s = 0; s < kRecords;) {
                // Yielding keeps a machine with fewer cores than threads going.
                if (s - consumed[w].load(std::memory_order_acquire) >= kOutstanding) {
                    std::this_thread::yield();
                    continue;
                }
                if (ring.push(Record{w, s}))
                    ++s;
                else
                    refused.fetch_add(1, std::memory_order_relaxed);
            }
        });
    for (std::thread& t : writers) t.join();
    writing.store(false, std::memory_order_relaxed);
    reader.join();
    EXPECT_EQ(refused.load(), 0u);
    for (uint32_t w = 0; w < kWriters; ++w) EXPECT_EQ(consumed[w].load(), kRecords) << "writer " << w;
}
