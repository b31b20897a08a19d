// One OX_FFT serves several threads at once, and objects may be made and
// destroyed on several threads at once (set-ups are planned under one lock).
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "DspTestSupport.h"
#include "OrvexFrame/dsp/OX_FFT.h"

TEST(OX_FFT_threads, SharedObjectGivesEveryThreadTheSameResult) {
    OX_FFT shared;
    constexpr int kThreads = 4;
    constexpr int k = 12, N = 1 << k;
    const std::vector<float> x = dsptest::noise(N, 3);
    dsptest::AlignedBuffer expected(N);
    expected.assign(x);
    shared.FFT(k, expected.data(), expected.data());

    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            dsptest::AlignedBuffer buf(N);
            for (int round = 0; round < 20; ++round) {
                buf.assign(x);
                shared.FFT(k, buf.data(), buf.data());
                for (int i = 0; i < N; ++i)
                    if (buf[i] != expected[i]) ++mismatches[t];
                shared.inverseFFT(k, buf.data(), buf.data());
            }
            // A private object made while the others transform.
            OX_FFT own;
            buf.assign(x);
            own.FFT(k, buf.data(), buf.data());
            for (int i = 0; i < N; ++i)
                if (buf[i] != expected[i]) ++mismatches[t];
        });
    }
    for (std::thread& th : threads) th.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}
