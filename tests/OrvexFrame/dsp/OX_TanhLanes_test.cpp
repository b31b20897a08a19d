#include "OrvexFrame/dsp/OX_TanhLanes.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

// The bit patterns that differ from the library's tanhf, four lanes a call
// (each pattern in a different lane on each of its calls, so that a form
// chosen per lane is checked in every lane).
std::vector<uint32_t> differences(const std::vector<uint32_t>& patterns) {
    std::vector<uint32_t> wrong;
    for (size_t i = 0; i < patterns.size(); ++i) {
        OX_Vec4::F4 x;
        for (int32_t lane = 0; lane < 4; ++lane) x[lane] = std::bit_cast<float>(patterns[(i + size_t(lane)) % patterns.size()]);
        const OX_Vec4::F4 z = OX_TanhLanes::tanh(x);
        for (int32_t lane = 0; lane < 4; ++lane)
            if (std::bit_cast<uint32_t>(z[lane]) != std::bit_cast<uint32_t>(std::tanh(x[lane])) && wrong.size() < 8)
                wrong.push_back(std::bit_cast<uint32_t>(x[lane]));
    }
    return wrong;
}

// Every float near each place where the scalar routine changes its way
// (the tiny and the saturated ends, |x| = 1, the reduction's ranges and every
// step of its k, the exponent-scaling forms' limits), both signs, then an
// even spread over all 2^32 patterns. (The whole range, swept once, gave no
// difference; this keeps the test short.)
std::vector<uint32_t> testPatterns() {
    std::vector<uint32_t> edges = {0x24000000u, 0x3F800000u, 0x41B00000u, 0x7F800000u, 0x00000001u, 0x00800000u};
    // In terms of e^a - 1 with |a| = 2|x|: 2^-25, 0.5 ln 2, 1.5 ln 2.
    for (const float a : {0x1p-25f, std::bit_cast<float>(0x3EB17218u), std::bit_cast<float>(0x3F851592u)})
        edges.push_back(std::bit_cast<uint32_t>(0.5f * a));
    // k changes where a / ln 2 crosses a half: a = (n - 0.5) ln 2.
    for (int32_t n = 1; n <= 64; ++n) edges.push_back(std::bit_cast<uint32_t>(0.5f * float(n - 0.5) * 0.6931472f));
    std::vector<uint32_t> patterns;
    for (const uint32_t edge : edges)
        for (uint32_t sign : {0u, 0x80000000u})
            for (int32_t d = -1500; d <= 1500; ++d) patterns.push_back(sign | uint32_t(int64_t(edge) + d));
    for (uint64_t p = 0; p < (uint64_t(1) << 32); p += 997) patterns.push_back(uint32_t(p));
    for (const float special : {0.0f, -0.0f, INFINITY, -INFINITY, NAN, -NAN, 1e-45f, -1e-45f, 22.0f, -1.0f})
        patterns.push_back(std::bit_cast<uint32_t>(special));
    patterns.push_back(0x7FA00001u);  // a signalling NaN
    return patterns;
}

}  // namespace

// The lanes give the library's bits (its result for a NaN included), with
// denormals kept and with them flushed, as the audio thread runs.
TEST(OX_TanhLanes, SameBitsAsTheLibraryTanhf) {
#if !defined(__GLIBC__)
    GTEST_SKIP() << "the reference is the GNU C library's tanhf";
#endif
    const std::vector<uint32_t> patterns = testPatterns();
    EXPECT_EQ(differences(patterns), std::vector<uint32_t>{});
#if defined(__SSE__)
    const unsigned int saved = _mm_getcsr();
    _mm_setcsr(saved | 0x8040u);  // flush to zero, denormals are zero
    EXPECT_EQ(differences(patterns), std::vector<uint32_t>{}) << "denormals flushed";
    _mm_setcsr(saved);
#endif
}
