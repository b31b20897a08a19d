#include "OrvexFrame/dsp/OX_Polyphase.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>

#include "DspTestSupport.h"

using dsptest::AlignedBuffer;
using OX_Polyphase::StageState;

namespace {

// ---- Scalar reference: one lane at a time, stage by stage over whole
// buffers, with the coefficients typed in again from the design table.

const float kRefDown[2][6] = {
    {0.0366815031f, 0.274631768f, 0.561098993f, 0.769741833f, 0.89226079f, 0.962094545f},
    {0.136547625f, 0.423138618f, 0.677540064f, 0.839889646f, 0.931541979f, 0.987816393f}};
const float kRefUp[2][6] = {{0.120732121f, 0.663202047f}, {0.390362173f, 0.890786827f}};  // 2 sections

// One stage on one vector: every section uses the previous vector's memory.
void refStageStore(float* v, StageState& s, const float (&coef)[2][6], int K) {
    float y[7][4];
    for (int lane = 0; lane < 4; ++lane) y[0][lane] = v[lane];
    for (int k = 1; k <= K; ++k)
        for (int lane = 0; lane < 4; ++lane)
            y[k][lane] = (y[k - 1][lane] - s.m[k][lane]) * coef[lane / 2][k - 1] + s.m[k - 1][lane];
    for (int k = 0; k <= K; ++k)
        for (int lane = 0; lane < 4; ++lane) s.m[k][lane] = y[k][lane];
    for (int lane = 0; lane < 4; ++lane) v[lane] = y[K][lane];
}

// Spread-then-filter up-sampling exactly as described: each stage over a
// buffer of duplicated frames.
std::vector<float> refUp(const std::vector<float>& L, const std::vector<float>& R,
                         std::vector<StageState*> states) {
    std::vector<float> frames;  // interleaved stereo frames
    for (size_t i = 0; i < L.size(); ++i) {
        frames.push_back(L[i]);
        frames.push_back(R[i]);
    }
    for (StageState* s : states) {
        std::vector<float> next;
        for (size_t f = 0; f < frames.size() / 2; ++f) {
            float v[4] = {frames[2 * f], frames[2 * f + 1], frames[2 * f], frames[2 * f + 1]};
            refStageStore(v, *s, kRefUp, 2);
            next.insert(next.end(), v, v + 4);
        }
        frames = next;
    }
    return frames;
}

// Decimation stage by stage: each stage halves the frames; the scale comes last.
void refDown(const std::vector<float>& in, std::vector<float>& L, std::vector<float>& R,
             std::vector<StageState*> statesTopDown, float scale) {
    std::vector<float> frames = in;
    for (StageState* s : statesTopDown) {
        std::vector<float> next;
        for (size_t i = 0; i < frames.size() / 4; ++i) {
            float v[4] = {frames[4 * i], frames[4 * i + 1], frames[4 * i + 2], frames[4 * i + 3]};
            const float lastBL = s->m[6][2], lastBR = s->m[6][3];
            refStageStore(v, *s, kRefDown, 6);
            next.push_back(v[0] + lastBL);
            next.push_back(v[1] + lastBR);
        }
        frames = next;
    }
    L.clear();
    R.clear();
    for (size_t i = 0; i < frames.size() / 2; ++i) {
        L.push_back(scale * frames[2 * i]);
        R.push_back(scale * frames[2 * i + 1]);
    }
}

// ---- The kernels under one shape: base-rate stereo in and out of an
// oversampled buffer, with the number of stages (factor 2^stages).

struct Kernel {
    const char* name;
    int stages;
    bool up;
    // Runs the kernel on n base samples with states[0..stages-1].
    std::function<void(float* buf, float* L, float* R, int n, StageState* states)> run;
};

std::vector<Kernel> kernels() {
    using namespace OX_Polyphase;
    return {
        {"upsample2x", 1, true, [](float* b, float* L, float* R, int n, StageState* s) { upsample2x(b, L, R, n, s[0]); }},
        {"upsample4x", 2, true, [](float* b, float* L, float* R, int n, StageState* s) { upsample4x(b, L, R, n, s[0], s[1]); }},
        {"upsample8x", 3, true, [](float* b, float* L, float* R, int n, StageState* s) { upsample8x(b, L, R, n, s[0], s[1], s[2]); }},
        {"upsample2xInPlace", 1, true, [](float* b, float* L, float* R, int n, StageState* s) {
             for (int i = 0; i < n; ++i) {
                 b[2 * i] = L[i];
                 b[2 * i + 1] = R[i];
             }
             upsample2xInPlace(b, n, s[0]);
         }},
        {"downsample2x", 1, false, [](float* b, float* L, float* R, int n, StageState* s) { downsample2x(L, R, b, n, s[0]); }},
        {"downsample4x", 2, false, [](float* b, float* L, float* R, int n, StageState* s) { downsample4x(L, R, b, n, s[0], s[1]); }},
        {"downsample8x", 3, false, [](float* b, float* L, float* R, int n, StageState* s) { downsample8x(L, R, b, n, s[0], s[1], s[2]); }},
    };
}

struct States {
    StageState s[3];
    States() { std::memset(s, 0, sizeof s); }
    bool operator==(const States& o) const { return std::memcmp(s, o.s, sizeof s) == 0; }
};

// Runs a kernel over base-rate data (up) or oversampled data (down) and
// returns what it wrote: the oversampled buffer, or L then R.
std::vector<float> runKernel(const Kernel& k, const std::vector<float>& data, int n, States& st) {
    const size_t over = size_t(n) * 4 << (k.stages - 1);
    AlignedBuffer buf(over);
    std::vector<float> L(n), R(n);
    if (k.up) {
        std::copy(data.begin(), data.begin() + n, L.begin());
        std::copy(data.begin() + n, data.begin() + 2 * n, R.begin());
        k.run(buf.data(), L.data(), R.data(), n, st.s);
        return buf.copy();
    }
    buf.assign(data);
    k.run(buf.data(), L.data(), R.data(), n, st.s);
    L.insert(L.end(), R.begin(), R.end());
    return L;
}

size_t inputSize(const Kernel& k, int n) { return k.up ? size_t(2 * n) : size_t(n) * 4 << (k.stages - 1); }

}  // namespace

// Bit for bit the reference, for counts that are and are not multiples of
// four, with the states carried from one call into the next, on each build
// the processor has (the AVX one and the baseline one).
TEST(OX_Polyphase, MatchesTheScalarReference) {
    for (const bool baseline : {false, true})
    for (const Kernel& k : kernels()) {
        if (!baseline && !OX_Polyphase::hasWidePath()) continue;
        OX_Polyphase::useBaselineOnly(baseline);
        for (int n : {1, 2, 3, 4, 5, 16, 64}) {
            SCOPED_TRACE(testing::Message() << k.name << " n=" << n << (baseline ? ", baseline build" : ", wide build"));
            States st, ref;
            for (int call = 0; call < 2; ++call) {
                const std::vector<float> data = dsptest::noise(inputSize(k, n), unsigned(n * 10 + call));
                const std::vector<float> got = runKernel(k, data, n, st);
                std::vector<float> expected;
                if (k.up) {
                    std::vector<float> L(data.begin(), data.begin() + n), R(data.begin() + n, data.end());
                    std::vector<StageState*> chain;
                    for (int s = 0; s < k.stages; ++s) chain.push_back(&ref.s[s]);
                    expected = refUp(L, R, chain);
                } else {
                    std::vector<StageState*> chain;
                    for (int s = k.stages - 1; s >= 0; --s) chain.push_back(&ref.s[s]);
                    std::vector<float> L, R;
                    refDown(data, L, R, chain, 1.0f / float(1 << k.stages));
                    expected = L;
                    expected.insert(expected.end(), R.begin(), R.end());
                }
                ASSERT_EQ(got, expected) << "call " << call;
                ASSERT_TRUE(st == ref) << "states after call " << call;
            }
        }
    }
    OX_Polyphase::useBaselineOnly(false);
}

TEST(OX_Polyphase, TwoCallsOfNEqualOneCallOfTwoN) {
    constexpr int n = 7;
    for (const Kernel& k : kernels()) {
        SCOPED_TRACE(k.name);
        const size_t half = inputSize(k, n);
        std::vector<float> data = dsptest::noise(2 * half, 5);
        // For the up kernels the data is L then R of 2n samples; split it the
        // same way for the two halves.
        std::vector<float> first, second;
        if (k.up) {
            first.insert(first.end(), data.begin(), data.begin() + n);
            first.insert(first.end(), data.begin() + 2 * n, data.begin() + 3 * n);
            second.insert(second.end(), data.begin() + n, data.begin() + 2 * n);
            second.insert(second.end(), data.begin() + 3 * n, data.end());
        } else {
            first.assign(data.begin(), data.begin() + long(half));
            second.assign(data.begin() + long(half), data.end());
        }
        States whole, split;
        const std::vector<float> once = runKernel(k, data, 2 * n, whole);
        const std::vector<float> a = runKernel(k, first, n, split);
        const std::vector<float> b = runKernel(k, second, n, split);
        std::vector<float> joined;
        if (k.up) {
            joined = a;
            joined.insert(joined.end(), b.begin(), b.end());
        } else {  // L of both calls, then R of both calls
            joined.insert(joined.end(), a.begin(), a.begin() + n);
            joined.insert(joined.end(), b.begin(), b.begin() + n);
            joined.insert(joined.end(), a.begin() + n, a.end());
            joined.insert(joined.end(), b.begin() + n, b.end());
        }
        EXPECT_EQ(joined, once);
        EXPECT_TRUE(whole == split);
    }
}

// The streams by 4, one sample at a time, with the reference's bits, the
// states written back when a stream ends and taken up by the next one (a
// kernel makes one for each call), interleaved as a kernel runs them: an up
// and a down stream side by side, each on its own states.
TEST(OX_Polyphase, StreamsByFourMatchTheScalarReference) {
    constexpr int n = 23;
    States up, down, refUp4, refDown4;
    for (int call = 0; call < 3; ++call) {
        SCOPED_TRACE(testing::Message() << "call " << call);
        const std::vector<float> base = dsptest::noise(2 * n, unsigned(40 + call));
        const std::vector<float> over = dsptest::noise(8 * n, unsigned(50 + call));
        AlignedBuffer upOut(8 * n), downIn(8 * n);
        downIn.assign(over);
        std::vector<float> gotL(n), gotR(n);
        {
            OX_Polyphase::Up4Stream upStream(up.s[0], up.s[1]);
            OX_Polyphase::Down4Stream downStream(down.s[0], down.s[1]);
            for (int i = 0; i < n; ++i) {
                upStream.run(base[size_t(i)], base[size_t(n + i)], upOut.data() + 8 * i);
                const OX_Vec4::F4 sample = downStream.run(downIn.data() + 8 * i);
                gotL[size_t(i)] = sample[0];
                gotR[size_t(i)] = sample[1];
            }
        }
        const std::vector<float> L(base.begin(), base.begin() + n), R(base.begin() + n, base.end());
        EXPECT_EQ(upOut.copy(), refUp(L, R, {&refUp4.s[0], &refUp4.s[1]}));
        std::vector<float> expectedL, expectedR;
        refDown(over, expectedL, expectedR, {&refDown4.s[1], &refDown4.s[0]}, 0.25f);
        EXPECT_EQ(gotL, expectedL);
        EXPECT_EQ(gotR, expectedR);
        ASSERT_TRUE(up == refUp4);
        ASSERT_TRUE(down == refDown4);
    }
}

// Each path is an allpass chain with gain 1 at 0 Hz: after the start-up
// transient a constant passes unchanged in both directions.
TEST(OX_Polyphase, ConstantPassesAfterTheTransient) {
    // The slowest allpass pole (-0.9878 per vector) needs about a thousand
    // vectors to fall below 1e-5.
    constexpr int n = 4096;
    constexpr float d = 0.37f;
    for (const Kernel& k : kernels()) {
        SCOPED_TRACE(k.name);
        States st;
        const std::vector<float> out = runKernel(k, std::vector<float>(inputSize(k, n), d), n, st);
        // The second half of the oversampled buffer, or of each channel.
        const size_t run = k.up ? out.size() : size_t(n);
        for (size_t i = 0; i < out.size(); ++i) {
            if (i % run >= run / 2) {
                ASSERT_NEAR(out[i], d, 1e-5) << i;
            }
        }
    }
}

namespace {

double amplitudeDb(const std::vector<float>& x, size_t from) {
    double sum = 0;
    for (size_t i = from; i < x.size(); ++i) sum += double(x[i]) * x[i];
    return 20.0 * std::log10(std::sqrt(2.0 * sum / double(x.size() - from)));
}

}  // namespace

// Up then down by the same factor keeps a pass-band sine at its level and
// removes a tone above the base-rate Nyquist frequency.
TEST(OX_Polyphase, UpThenDownKeepsThePassBandAndRejectsImages) {
    constexpr int n = 4096;
    const auto ks = kernels();
    for (int stages = 1; stages <= 3; ++stages) {
        SCOPED_TRACE(stages);
        const Kernel& up = ks[stages - 1];
        const Kernel& down = ks[3 + stages];
        std::vector<float> sine(2 * n);
        for (int i = 0; i < n; ++i) sine[i] = sine[n + i] = float(std::sin(2 * M_PI * 1000.0 * i / 48000.0));
        States su, sd;
        const std::vector<float> over = runKernel(up, sine, n, su);
        const std::vector<float> back = runKernel(down, over, n, sd);
        const std::vector<float> left(back.begin(), back.begin() + n);
        EXPECT_NEAR(amplitudeDb(left, n / 2), 0.0, 0.01);
    }
    // A tone at 0.7 of the base rate, fed at twice the rate, folds onto
    // 0.3 of the base rate unless the half-band filter removes it.
    std::vector<float> tone(4 * n);
    for (int f = 0; f < 2 * n; ++f) tone[2 * f] = tone[2 * f + 1] = float(std::sin(2 * M_PI * 0.35 * f));
    States sd;
    const std::vector<float> out = runKernel(ks[4], tone, n, sd);
    EXPECT_LT(amplitudeDb(std::vector<float>(out.begin(), out.begin() + n), n / 2), -80.0);
}

TEST(OX_Polyphase, MisalignedBuffersAndEmptyCountsAreRefused) {
    constexpr int n = 8;
    for (const Kernel& k : kernels()) {
        SCOPED_TRACE(k.name);
        AlignedBuffer buf(size_t(n) * 4 << k.stages, 2);  // 8 modulo 16
        for (size_t i = 0; i < buf.size(); ++i) buf[i] = 0.5f;
        std::vector<float> L(n, 0.25f), R(n, 0.25f);
        States st;
        st.s[0].m[1][0] = 0.125f;
        const States before = st;
        k.run(buf.data(), L.data(), R.data(), n, st.s);
        EXPECT_TRUE(st == before);
        if (k.up) {
            // upsample2xInPlace's caller-side fill writes the frames; the rest stays.
            EXPECT_EQ(buf[buf.size() - 1], 0.5f);
        } else {
            EXPECT_EQ(L, std::vector<float>(n, 0.25f));
        }
        for (int count : {0, -3}) {
            AlignedBuffer aligned(size_t(n) * 4 << k.stages);
            k.run(aligned.data(), L.data(), R.data(), count, st.s);
            EXPECT_TRUE(st == before) << count;
        }
    }
}

// Silence, noise and huge values keep every output and state finite. A NaN
// sample poisons the states (IIR memory) until the caller zeroes them, after
// which the kernel is clean again.
TEST(OX_Polyphase, HostileInputs) {
    constexpr int n = 64;
    for (const Kernel& k : kernels()) {
        for (const dsptest::HostileCase& c : dsptest::hostileCases()) {
            SCOPED_TRACE(testing::Message() << k.name << " " << c.name);
            States st;
            const std::vector<float> out = runKernel(k, c.make(inputSize(k, n)), n, st);
            const bool finiteOut = dsptest::allFinite(out.data(), out.size());
            const bool finiteState = dsptest::allFinite(&st.s[0].m[0][0], 3 * 7 * 4);
            if (c.hasNaN) {
                EXPECT_FALSE(finiteOut);
                EXPECT_FALSE(finiteState);
                st = States();
                const std::vector<float> clean = runKernel(k, dsptest::noise(inputSize(k, n), 1), n, st);
                EXPECT_TRUE(dsptest::allFinite(clean.data(), clean.size()));
            } else {
                EXPECT_TRUE(finiteOut);
                EXPECT_TRUE(finiteState);
            }
        }
    }
}
