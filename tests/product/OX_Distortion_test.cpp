// The distortion: its table and block layout, the shapers and clipper, the
// oversampling by rate, and whole-module responses through the harness.
#include "product/OX_Distortion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "ModuleHarness.h"

using producttest::ModuleHarness;

namespace {

OX_Distortion::DistortionVoice* distortionVoiceOf(ModuleHarness& h) {
    return static_cast<OX_Distortion::DistortionVoice*>(h.module<OX_Distortion>()->getVoice(0));
}

// The first word of `a` whose bits differ from b's where not both are NaN, or -1.
long differentWords(const float* a, const float* b, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (std::memcmp(a + i, b + i, sizeof(float)) != 0 && !(std::isnan(a[i]) && std::isnan(b[i]))) return long(i);
    return -1;
}

}  // namespace

TEST(Distortion, TableValueNamesAndBlockLayout) {
    ModuleHarness h(new OX_Distortion(nullptr, "Dist1: Distortion"));
    auto* d = h.module<OX_Distortion>();
    EXPECT_EQ(d->getFlags() & 0x1040010u, 0x1040010u);
    EXPECT_EQ(d->getNumParameters(), 9);
    EXPECT_EQ(d->getInstanceStateSize(), 36);
    EXPECT_EQ(d->getVoiceSize(), 3216);
    EXPECT_EQ(d->getStaticStateSize(), 4032 + 3216);

    // Integers first in the block, then the floats in table order.
    auto* block = static_cast<uint8_t*>(d->getInstanceState());
    const int offsets[9] = {0, 8, 12, 16, 20, 24, 28, 32, 4};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(static_cast<uint8_t*>(d->getParameterPointer(i)) - block, offsets[i]) << i;
    EXPECT_EQ(d->getParameterPointer(9), nullptr);
    EXPECT_EQ(d->getParameterPointer(-1), nullptr);
    EXPECT_EQ(d->getParameterInfo(9), nullptr);

    const struct {
        int index;
        const char* shortName;
        int kind;
        float minimum, maximum, defaultValue;
        uint32_t flags;
    } rows[] = {{0, "Type", 0, 0, 5, 0, 4},           {1, "Input", 1, -12, 48, 0, 15},
                {2, "Output", 1, -20, 20, 0, 15},     {3, "PreTilt", 1, -20, 20, 0, 15},
                {4, "PstTilt", 1, -20, 20, 0, 15},    {5, "CntFreq", 1, 30, 150, 100, 15},
                {6, "Low", 1, -18, 18, 0, 15},        {7, "High", 1, -18, 18, 0, 15},
                {8, "PostFlt", 0, 0, 1, 0, 4}};
    for (const auto& r : rows) {
        const ParamInfo* info = d->getParameterInfo(r.index);
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->shortName, r.shortName);
        EXPECT_EQ(info->baseKind(), r.kind) << r.shortName;
        EXPECT_EQ(info->minValue, r.minimum) << r.shortName;
        EXPECT_EQ(info->maxValue, r.maximum) << r.shortName;
        EXPECT_EQ(info->defaultValue, r.defaultValue) << r.shortName;
        EXPECT_EQ(info->flags, r.flags) << r.shortName;
    }
    EXPECT_STREQ(d->getParameterInfo(4)->longName, "Post Tilt");
    EXPECT_STREQ(d->getParameterInfo(5)->longName, "Center Freq");
    EXPECT_EQ(h.parameter(OX_Distortion::kCenterFreq), 100.0f);

    const OX_String32* names = nullptr;
    ASSERT_EQ(d->getValueNames(0, &names), 6);
    EXPECT_STREQ(names[3], "Hard Clip");
    EXPECT_STREQ(names[5], "Foldback");
    ASSERT_EQ(d->getValueNames(8, &names), 2);
    EXPECT_STREQ(names[1], "Guitar Cab 4x12");
    EXPECT_EQ(d->getValueNames(1, &names), 0);
    EXPECT_EQ(d->getValueNames(42, &names), 0);
}

TEST(Distortion, ShaperAndClipperCurves) {
    EXPECT_EQ(OX_Distortion::hardClip(2.0f), 1.0f);
    EXPECT_EQ(OX_Distortion::hardClip(-3.0f), -1.0f);
    EXPECT_EQ(OX_Distortion::hardClip(0.25f), 0.25f);
    EXPECT_EQ(OX_Distortion::hardClip(1e30f), 1.0f);  // huge values stay clipped
    EXPECT_FLOAT_EQ(OX_Distortion::foldback(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(OX_Distortion::foldback(3.0f), 0.6f);
    EXPECT_EQ(OX_Distortion::foldback(1e30f), 0.0f);
    EXPECT_FLOAT_EQ(OX_Distortion::rectify(0.5f), 0.75f);
    EXPECT_FLOAT_EQ(OX_Distortion::rectify(-0.5f), 0.75f);
    EXPECT_EQ(OX_Distortion::rectify(0.7072f), 1.0f);
    EXPECT_EQ(OX_Distortion::rectify(-4.0f), 1.0f);
    EXPECT_NEAR(OX_Distortion::softClip(0.5f), 0.4997f, 0.0001f);
    EXPECT_EQ(OX_Distortion::softClip(1.0f / 0.6942f + 1e-4f), 1.0f);
    EXPECT_EQ(OX_Distortion::softClip(-7.0f), -1.0f);
    for (float s = -2.0f; s <= 2.0f; s += 0.01f) EXPECT_LE(std::fabs(OX_Distortion::softClip(s)), 1.0f);
}

TEST(Distortion, OversamplingFollowsTheHostRate) {
    const struct {
        float rate;
        int factor;
    } cases[] = {{44100, 4}, {48000, 4}, {63999, 4}, {64000, 2}, {88200, 2},
                 {96000, 2}, {127999, 2}, {128000, 1}, {176400, 1}, {192000, 1}};
    for (const auto& c : cases) EXPECT_EQ(OX_Distortion::oversamplingFactor(c.rate), c.factor) << c.rate;
}

// A 0.5 sine at 1 kHz passes every flat filter and the hard clip; only the
// soft clipper shapes it: 1.5 (0.3471 - 0.3471^3 / 3) = 0.4997.
TEST(Distortion, HardClipOfAHalfScaleSinePeaksAtTheClipperValue) {
    for (float rate : {44100.0f, 96000.0f, 192000.0f}) {
        ModuleHarness::Options o;
        o.sampleRate = rate;
        ModuleHarness h(new OX_Distortion(nullptr, "Dist1: Distortion"), o);
        h.setParameter(OX_Distortion::kType, OX_Distortion::kHardClip);
        const auto in = producttest::sine(size_t(rate * 0.2f), 1000.0f, rate, 0.5f);
        std::vector<float> l, r;
        h.processMono(in, l, r);
        const size_t settled = size_t(rate * 0.1f);
        EXPECT_NEAR(producttest::peak(l, settled), 0.4997f, 0.004997f) << rate;
        EXPECT_NEAR(producttest::peak(r, settled), 0.4997f, 0.004997f) << rate;
        EXPECT_NEAR(producttest::peakFrequency(l, settled, 12, rate), 1000.0, 5.0) << rate;
        EXPECT_EQ(distortionVoiceOf(h)->core.rate, float(OX_Distortion::oversamplingFactor(rate)) * rate);
    }
}

TEST(Distortion, CabinetModeTrimsTheOutputBySixDecibels) {
    ModuleHarness h(new OX_Distortion(nullptr, "Dist1: Distortion"));
    h.setParameter(OX_Distortion::kOutput, 4.0f);
    h.call(0, 4);
    const float shelf = distortionVoiceOf(h)->core.outputGain;
    h.setParameter(OX_Distortion::kPostFilter, OX_Distortion::kGuitarCab);
    h.call(0, 4);
    EXPECT_NEAR(20.0 * std::log10(distortionVoiceOf(h)->core.outputGain / shelf), -6.0, 1e-4);
    EXPECT_NEAR(20.0 * std::log10(shelf), 4.0, 1e-4);
}

// Post Tilt pivots on the centre frequency: T dB down below it, T dB up
// above it. Small signals see the clipper's slope of 1.5 x 0.6942.
TEST(Distortion, TiltPivotsOnTheCentreFrequency) {
    const float rate = 48000.0f;
    auto measure = [&](float tilt, float frequency) {
        ModuleHarness h(new OX_Distortion(nullptr, "Dist1: Distortion"));
        h.setParameter(OX_Distortion::kType, OX_Distortion::kHardClip);
        h.setParameter(OX_Distortion::kPostTilt, tilt);
        std::vector<float> l, r;
        h.processMono(producttest::sine(24000, frequency, rate, 0.01f), l, r);
        return producttest::binMagnitude(l, 12000, 12000, frequency, rate);
    };
    // Against the untilted chain, which the DC blocker shapes below 100 Hz.
    EXPECT_NEAR(20.0 * std::log10(measure(10.0f, 40.0f) / measure(0.0f, 40.0f)), -10.0, 0.5);
    EXPECT_NEAR(20.0 * std::log10(measure(10.0f, 12000.0f) / measure(0.0f, 12000.0f)), 10.0, 0.5);
    EXPECT_NEAR(20.0 * std::log10(measure(-6.0f, 12000.0f) / measure(0.0f, 12000.0f)), -6.0, 0.5);
    EXPECT_NEAR(measure(0.0f, 1000.0f), 1.5 * 0.6942 * 0.01, 1e-4);
}

TEST(Distortion, ResetVoiceStartsNearItsRestingPoint) {
    const struct {
        int type;
        float firstBound;
    } cases[] = {{OX_Distortion::kTubeClassA, 0.02f}, {OX_Distortion::kTubeTwoStages, 0.04f}};
    for (const auto& c : cases) {
        ModuleHarness h(new OX_Distortion(nullptr, "Dist1: Distortion"));
        h.setParameter(OX_Distortion::kType, float(c.type));
        std::vector<float> l, r;
        h.processMono(std::vector<float>(512, 0.0f), l, r);
        EXPECT_LT(producttest::peak(l), c.firstBound) << c.type;
        EXPECT_LT(producttest::peak(l, 64), 0.001f) << c.type;
    }
}

// Any split of the 64-sample spans into calls gives the same samples, and
// the output pair may differ from the input pair.
TEST(Distortion, ChunkSplitsAndChannelPairsDoNotChangeTheSound) {
    const auto in = producttest::sine(4096, 220.0f, 48000.0f, 0.8f);
    std::vector<float> refL, refR;
    {
        ModuleHarness h(new OX_Distortion(nullptr, "Dist1: Distortion"));
        h.setParameter(OX_Distortion::kType, OX_Distortion::kTubeTwoStages);
        h.setParameter(OX_Distortion::kInput, 18.0f);
        h.process(in, std::vector<float>(in.size(), 0.1f), refL, refR);
    }
    for (const producttest::ChunkPattern& pattern :
         {producttest::ChunkPattern{1, 3}, producttest::ChunkPattern{2, 1, 1}, producttest::ChunkPattern{1, 1, 1, 1}}) {
        ModuleHarness::Options o;
        o.inputChannel = 0;
        o.outputChannel = 2;
        ModuleHarness h(new OX_Distortion(nullptr, "Dist1: Distortion"), o);
        h.setParameter(OX_Distortion::kType, OX_Distortion::kTubeTwoStages);
        h.setParameter(OX_Distortion::kInput, 18.0f);
        std::vector<float> l, r;
        h.process(in, std::vector<float>(in.size(), 0.1f), l, r, pattern);
        EXPECT_EQ(l, refL);
        EXPECT_EQ(r, refR);
    }
}

// After half a second of silent input whose output held still the
// distortion rests: it writes silence, dropping the few millionths its chain
// held, and its chain holds. A note then
// sounds as from a twin that never rested (the test keeps its count at 0),
// and input that is quiet but not silent keeps the unit awake.
TEST(Distortion, SilenceRestsTheChainAndTheNextSoundIsAsWithoutTheRest) {
    const int32_t restAfter = int32_t(OX_Distortion::kRestSeconds * 48000.0f);
    for (int type : {int(OX_Distortion::kTubeClassA), int(OX_Distortion::kTubeTwoStages), int(OX_Distortion::kRectify)}) {
        struct Run {
            std::vector<float> tail, response;
            int32_t quiet = 0;
        };
        auto run = [type](float floor, bool stayAwake) {
            ModuleHarness h(new OX_Distortion(nullptr, "Dist1: Distortion"));
            h.setParameter(OX_Distortion::kType, float(type));
            h.setParameter(OX_Distortion::kInput, 24.0f);
            Run out;
            std::vector<float> r;
            h.processMono(producttest::sine(4800, 110.0f, 48000.0f, 0.9f), out.tail, r);
            for (int i = 0; i < 12; ++i) {
                h.processMono(std::vector<float>(4800, floor), out.tail, r);
                if (stayAwake) distortionVoiceOf(h)->quietSamples = 0;
            }
            out.quiet = distortionVoiceOf(h)->quietSamples;
            h.processMono(producttest::sine(9600, 330.0f, 48000.0f, 0.5f), out.response, r);
            return out;
        };
        const Run rested = run(0.0f, false);
        const Run awake = run(0.0f, true);
        const Run murmur = run(1e-9f, false);
        EXPECT_EQ(rested.quiet, restAfter) << type;
        EXPECT_EQ(murmur.quiet, 0) << type;
        // The last 0.1 s before the note: silence where the awake twin held
        // a constant below -80 dBFS.
        EXPECT_EQ(producttest::peak(rested.tail), 0.0f) << type;
        EXPECT_LT(producttest::peak(awake.tail), 1e-4f) << type;
        EXPECT_LT(producttest::peak(awake.tail) - std::fabs(awake.tail.front()), OX_Distortion::kRestLevel) << type;
        ASSERT_GT(producttest::peak(awake.response, 1000), 0.05f) << type;
        float apart = 0.0f;
        for (size_t i = 0; i < awake.response.size(); ++i)
            apart = std::max(apart, std::fabs(rested.response[i] - awake.response[i]));
        EXPECT_LT(apart, 1e-6f) << type;
    }
}

// The block step runs both channels side by side, and in the shelf mode
// pairs of filter sections a frame or two apart in one vector (calls of 1,
// 5, 13, ... frames fill and empty that pipe at every length): for every
// shaper and both post filters, with the channels apart (different signals,
// tilts that shape them, levels from a whisper to far past clipping), it
// must give the bits the frame-by-frame step gives, and leave the same state
// behind. The
// block step's filter sections work in float where the frame step works in
// double; the second signal, near the float range's end, takes their states
// past 2^127, where only the double form stays finite, so the block step
// must see it and run those stretches in double. The block step runs on
// every build the processor has (the AVX one and the baseline one).
TEST(Distortion, BlockStepMatchesTheFrameStepForEveryShaper) {
    constexpr int32_t kFrames = 2048;
    std::vector<float> rising(2 * kFrames), hot(2 * kFrames);
    for (int32_t i = 0; i < kFrames; ++i) {
        // A rising level: from 1e-4 to 1e4 over the block, then a burst.
        const float level = std::pow(10.0f, -4.0f + 8.0f * float(i) / float(kFrames)) * (i % 512 == 100 ? 1e6f : 1.0f);
        rising[size_t(2 * i)] = level * std::sin(0.013f * float(i));
        rising[size_t(2 * i + 1)] = level * std::sin(0.031f * float(i) + 1.0f) - 0.2f * level;
        // Music, then from frame 700 a swing at 3.3e38 (past 2^127).
        const float swing = i < 700 ? 0.5f : 3.3e38f;
        hot[size_t(2 * i)] = swing * std::sin(0.01f * float(i));
        hot[size_t(2 * i + 1)] = swing * std::cos(0.013f * float(i));
    }
    for (const bool baseline : {false, true})
    for (const std::vector<float>* signalOf : {&rising, &hot})
    for (int32_t type = 0; type <= OX_Distortion::kFoldback + 1; ++type)
        for (int32_t mode : {OX_Distortion::kDualBandShelf, OX_Distortion::kGuitarCab}) {
            if (!baseline && !OX_Distortion::hasWidePath()) continue;
            SCOPED_TRACE(baseline ? "baseline build" : "wide build");
            OX_Distortion::useBaselineOnly(baseline);
            OX_Distortion::DistortionCore frameCore;
            frameCore.init();
            frameCore.setSampleRate(192000.0f);
            frameCore.setTilt(frameCore.preLow, frameCore.preHigh, 0.01f, 6.0f);
            frameCore.setTilt(frameCore.postLow, frameCore.postHigh, 0.02f, -9.0f);
            frameCore.setPostFilter(mode, 4.0f, -5.0f);
            frameCore.type = type;
            frameCore.inputGain = 12.0f;
            frameCore.outputGain = 0.7f;
            frameCore.reset();
            OX_Distortion::DistortionCore blockCore = frameCore;

            const std::vector<float>& signal = *signalOf;
            std::vector<float> byFrame = signal, byBlock = signal;
            for (int32_t i = 0; i < kFrames; ++i) frameCore.processFrame(byFrame.data() + 2 * i);
            // Calls of several lengths, as the voice makes them.
            for (int32_t at = 0, length = 1; at < kFrames; at += length, length = length * 2 + 3)
                blockCore.processFrames(byBlock.data() + 2 * at, std::min(length, kFrames - at));

            if (signalOf == &rising) {
                EXPECT_EQ(0, std::memcmp(byFrame.data(), byBlock.data(), sizeof(float) * byFrame.size()))
                    << "type " << type << ", post filter " << mode;
                EXPECT_EQ(0, std::memcmp(&frameCore, &blockCore, sizeof frameCore))
                    << "type " << type << ", post filter " << mode;
            } else {
                // Past the range the two steps make NaNs of their own signs
                // and payloads (their operands' order differs); any other
                // word must be the same.
                static_assert(sizeof frameCore % sizeof(float) == 0);
                float frameWords[sizeof frameCore / sizeof(float)], blockWords[sizeof frameCore / sizeof(float)];
                std::memcpy(frameWords, &frameCore, sizeof frameCore);
                std::memcpy(blockWords, &blockCore, sizeof blockCore);
                EXPECT_EQ(differentWords(byFrame.data(), byBlock.data(), byFrame.size()), -1)
                    << "type " << type << ", post filter " << mode << ", hot";
                EXPECT_EQ(differentWords(frameWords, blockWords, std::size(frameWords)), -1)
                    << "type " << type << ", post filter " << mode << ", hot";
            }
        }
    OX_Distortion::useBaselineOnly(false);
}

// A voice keeps its coefficients while the parameters and the rate stay as
// they were. A twin that works them out at every call must give the same
// bits while the parameters move, one after another, between calls.
TEST(Distortion, KeptCoefficientsFollowEveryParameter) {
    const struct {
        int32_t index;
        float value;
    } moves[] = {{OX_Distortion::kType, 2.0f},     {OX_Distortion::kInput, 20.0f},    {OX_Distortion::kOutput, -7.0f},
                 {OX_Distortion::kPreTilt, 8.0f},  {OX_Distortion::kPostTilt, -6.0f}, {OX_Distortion::kCenterFreq, 60.0f},
                 {OX_Distortion::kLow, 9.0f},      {OX_Distortion::kHigh, -12.0f},    {OX_Distortion::kPostFilter, 1.0f},
                 {OX_Distortion::kLow, 9.5f}};
    for (float rate : {44100.0f, 96000.0f}) {
        ModuleHarness::Options options;
        options.sampleRate = rate;
        ModuleHarness kept(new OX_Distortion(nullptr, "Dist1: Distortion"), options);
        ModuleHarness fresh(new OX_Distortion(nullptr, "Dist1: Distortion"), options);
        const auto in = producttest::sine(64 * 4 * (std::size(moves) + 1), 220.0f, rate, 0.6f);
        size_t at = 0;
        auto play = [&](const char* what) {
            // Four calls of one span each, the twin made to work everything out again.
            for (int32_t call = 0; call < 4; ++call, at += 64) {
                const std::vector<float> span(in.begin() + long(at), in.begin() + long(at + 64));
                std::vector<float> l, r, fl, fr;
                kept.processMono(span, l, r);
                distortionVoiceOf(fresh)->designed = false;
                fresh.processMono(span, fl, fr);
                ASSERT_EQ(0, std::memcmp(l.data(), fl.data(), sizeof(float) * l.size())) << what << " at " << rate;
                ASSERT_EQ(0, std::memcmp(r.data(), fr.data(), sizeof(float) * r.size())) << what << " at " << rate;
            }
        };
        play("start");
        for (const auto& move : moves) {
            const ParamInfo* info = kept.module<OX_Distortion>()->getParameterInfo(move.index);
            kept.setParameter(move.index, move.value);
            fresh.setParameter(move.index, move.value);
            play(info->longName);
        }
    }
}
