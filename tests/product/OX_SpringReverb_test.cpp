// The spring reverb: its table, the internal rate and spring delays by host
// rate, the dry/wet/width mix and its ramps, the tank clear of a patch load
// and a reset, the shake excitation, chunk splits, and the rest it takes once
// its tail has died away.
#include "product/OX_SpringReverb.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ModuleHarness.h"
#include "OrvexFrame/dsp/OX_FastMath.h"
#include "ObjectLibrary/OX_ModuleKit.h"

using producttest::ModuleHarness;

namespace {

ModuleHarness::Options atRate(float rate) {
    ModuleHarness::Options o;
    o.sampleRate = rate;
    return o;
}

OX_SpringReverb::SpringReverbVoice* voiceOf(ModuleHarness& h) {
    return static_cast<OX_SpringReverb::SpringReverbVoice*>(h.module<OX_SpringReverb>()->getVoice(0));
}

}  // namespace

TEST(SpringReverb, TableAndLayout) {
    ModuleHarness h(new OX_SpringReverb(nullptr, "SpRev1: Spring Reverb"));
    auto* m = h.module<OX_SpringReverb>();
    EXPECT_EQ(m->getFlags() & 0x1040010u, 0x1040010u);
    EXPECT_EQ(m->getNumParameters(), 8);
    EXPECT_EQ(m->getInstanceStateSize(), 32);
    const struct {
        const char* name;
        float minimum, maximum, defaultValue;
    } rows[] = {{"Drive", -12, 24, 0}, {"Tone", 0, 24, 12},   {"Tension", -25, 25, 0}, {"Decay", 0, 100, 50},
                {"Width", 0, 100, 0},  {"Dry", 0, 100, 100}, {"Wet", 0, 100, 50},     {"Shake", -0.5f, 0.5f, 0}};
    for (int i = 0; i < 8; ++i) {
        const ParamInfo* info = m->getParameterInfo(i);
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->shortName, rows[i].name);
        EXPECT_STREQ(info->longName, rows[i].name);
        EXPECT_EQ(info->baseKind(), ParamInfo::kContinuous);
        EXPECT_EQ(info->flags, 15u);
        EXPECT_EQ(info->minValue, rows[i].minimum);
        EXPECT_EQ(info->maxValue, rows[i].maximum);
        EXPECT_EQ(info->defaultValue, rows[i].defaultValue);
        EXPECT_EQ(static_cast<uint8_t*>(m->getParameterPointer(i)) - static_cast<uint8_t*>(m->getInstanceState()),
                  4 * i);
        const OX_String32* names = nullptr;
        EXPECT_EQ(m->getValueNames(i, &names), 0);
    }
    EXPECT_EQ(m->getParameterPointer(8), nullptr);
    EXPECT_EQ(m->getLastVoice(), voiceOf(h));
    ASSERT_NE(voiceOf(h)->tank, nullptr);
    EXPECT_TRUE(voiceOf(h)->tank->initialised);
}

TEST(SpringReverb, InternalRateAndSpringDelaysFollowTheHostRate) {
    const struct {
        float rate;
        int divisor;
        int left[4], right[4];
    } cases[] = {
        {32000, 2, {323, 215, 332, 110}, {280, 186, 263, 87}},  {32001, 4, {161, 107, 166, 55}, {140, 93, 131, 43}},
        {44100, 4, {222, 148, 229, 76}, {193, 128, 181, 60}},   {48000, 4, {242, 161, 249, 83}, {210, 140, 197, 65}},
        {88200, 8, {222, 148, 229, 76}, {193, 128, 181, 60}},   {96000, 8, {242, 161, 249, 83}, {210, 140, 197, 65}},
        {176400, 16, {222, 148, 229, 76}, {193, 128, 181, 60}}, {192000, 16, {242, 161, 249, 83}, {210, 140, 197, 65}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OX_SpringReverb::decimationFactor(c.rate), c.divisor) << c.rate;
        ModuleHarness h(new OX_SpringReverb(nullptr, "SpRev1: Spring Reverb"), atRate(c.rate));
        std::vector<float> l, r;
        h.processMono(producttest::sine(256, 440.0f, c.rate, 0.5f), l, r);
        const OX_SpringReverb::SpringTank* tank = voiceOf(h)->tank;
        EXPECT_EQ(tank->internalRate, c.rate / float(c.divisor)) << c.rate;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(tank->line[0].readDelay[i], c.left[i]) << c.rate << " left " << i;
            EXPECT_EQ(tank->line[1].readDelay[i], c.right[i]) << c.rate << " right " << i;
        }
        EXPECT_TRUE(producttest::allFinite(l)) << c.rate;
    }
    // Tension shortens or lengthens lines 1 and 3 only.
    int delays[4];
    OX_SpringReverb::lineDelays(0, 12000.0f, -25.0f, delays);
    EXPECT_EQ(delays[0], 323);
    EXPECT_EQ(delays[1], 161);
    EXPECT_EQ(delays[2], 332);
    EXPECT_EQ(delays[3], 83);
    OX_SpringReverb::lineDelays(1, 1e9f, 0.0f, delays);
    EXPECT_EQ(delays[0], 32767);  // bounded by the rings
}

TEST(SpringReverb, SoftClipper) {
    EXPECT_EQ(OX_SpringReverb::soft(3.0f), 1.0f);
    EXPECT_EQ(OX_SpringReverb::soft(-1.5f), -1.0f);
    EXPECT_FLOAT_EQ(OX_SpringReverb::soft(0.5f), 0.75f);
    EXPECT_FLOAT_EQ(OX_SpringReverb::soft(-0.5f), -0.75f);
    EXPECT_EQ(OX_SpringReverb::soft(NAN), 0.0f);
}

TEST(SpringReverb, FullDryWithoutWetIsAnIdentity) {
    for (float rate : {44100.0f, 192000.0f}) {
        ModuleHarness h(new OX_SpringReverb(nullptr, "SpRev1: Spring Reverb"), atRate(rate));
        h.setParameter(OX_SpringReverb::kWet, 0.0f);
        h.setParameter(OX_SpringReverb::kDry, 100.0f);
        const auto in = producttest::sine(8192, 330.0f, rate, 0.9f);
        std::vector<float> l, r;
        h.process(in, std::vector<float>(in.size(), -0.25f), l, r, {1, 3});
        l.resize(in.size());
        EXPECT_EQ(l, in) << rate;
        EXPECT_EQ(r[100], -0.25f);
    }
}

TEST(SpringReverb, WetLeavesADecayingTailThatAPatchLoadClears) {
    ModuleHarness h(new OX_SpringReverb(nullptr, "SpRev1: Spring Reverb"));
    h.setParameter(OX_SpringReverb::kDry, 0.0f);
    h.setParameter(OX_SpringReverb::kWet, 100.0f);
    std::vector<float> l, r;
    h.processMono(producttest::impulse(48000 * 2, 0, 1.0f), l, r);
    const double early = producttest::rms(l, 2400, 14400);
    const double late = producttest::rms(l, 72000, 96000);
    EXPECT_GT(early, 1e-4);
    EXPECT_GT(late, 0.0);
    EXPECT_LT(late, early * 0.5);

    // A patch load ends: the next call starts from a silent tank.
    h.sendMessage(OX_ModuleKit::kMsgPatchLoad, 0);
    h.sendMessage(OX_ModuleKit::kMsgPatchLoad, 16518);
    std::vector<float> after, afterR;
    h.processMono(std::vector<float>(4800, 0.0f), after, afterR);
    EXPECT_LT(producttest::peak(after), 1e-6f);

    // The message that opens a load withdraws a clear not yet served.
    h.processMono(producttest::impulse(4800, 0, 1.0f), l, r);
    h.sendMessage(OX_ModuleKit::kMsgPatchLoad, 1);
    h.sendMessage(OX_ModuleKit::kMsgPatchLoad, 0);
    h.processMono(std::vector<float>(4800, 0.0f), after, afterR);
    EXPECT_GT(producttest::rms(after), 1e-4);
}

TEST(SpringReverb, WidthZeroSendsTheSumToBothSides) {
    for (float width : {0.0f, 100.0f}) {
        ModuleHarness h(new OX_SpringReverb(nullptr, "SpRev1: Spring Reverb"));
        h.setParameter(OX_SpringReverb::kDry, 0.0f);
        h.setParameter(OX_SpringReverb::kWet, 100.0f);
        h.setParameter(OX_SpringReverb::kWidth, width);
        std::vector<float> l, r;
        h.process(producttest::impulse(9600), std::vector<float>(9600, 0.0f), l, r);
        EXPECT_GT(producttest::rms(l), 1e-5);
        if (width == 0.0f) {
            EXPECT_EQ(l, r);
        } else {
            EXPECT_LT(producttest::rms(r), 1e-8);  // the right spring had no input
        }
    }
}

TEST(SpringReverb, GainChangesRampOverTheNextCall) {
    ModuleHarness h(new OX_SpringReverb(nullptr, "SpRev1: Spring Reverb"));
    h.setParameter(OX_SpringReverb::kWet, 0.0f);
    std::vector<float> l, r;
    h.processMono(std::vector<float>(64, 1.0f), l, r);
    EXPECT_EQ(l[63], 1.0f);
    h.setParameter(OX_SpringReverb::kDry, 0.0f);
    h.processMono(std::vector<float>(64, 1.0f), l, r, {2, 2});
    // The first call (32 samples) glides from 1 to 0.
    EXPECT_NEAR(l[0], 1.0f - 1.0f / 32.0f, 1e-6f);
    EXPECT_NEAR(l[15], 0.5f, 1e-6f);
    EXPECT_NEAR(l[31], 0.0f, 1e-6f);
    EXPECT_EQ(l[40], 0.0f);
}

TEST(SpringReverb, ResetClearsTheTankAndTheShakeValue) {
    ModuleHarness h(new OX_SpringReverb(nullptr, "SpRev1: Spring Reverb"));
    h.setParameter(OX_SpringReverb::kDry, 0.0f);
    h.setParameter(OX_SpringReverb::kWet, 100.0f);
    std::vector<float> l, r;
    h.processMono(producttest::impulse(4800), l, r);
    h.setParameter(OX_SpringReverb::kShake, 0.4f);
    h.reset();
    h.processMono(std::vector<float>(4800, 0.0f), l, r);
    EXPECT_EQ(h.parameter(OX_SpringReverb::kShake), 0.0f);
    EXPECT_LT(producttest::peak(l), 1e-6f);
}

TEST(SpringReverb, MovingShakeExcitesTheSpringsAndAHeldValueDiesAway) {
    OX_FastMath::setQuickRandomState(0, 0);
    ModuleHarness h(new OX_SpringReverb(nullptr, "SpRev1: Spring Reverb"));
    h.setParameter(OX_SpringReverb::kDry, 0.0f);
    h.setParameter(OX_SpringReverb::kWet, 100.0f);
    std::vector<float> l, r;
    const std::vector<float> silence(48000 / 2, 0.0f);
    h.processMono(silence, l, r);
    const double quiet = producttest::rms(l);
    h.setParameter(OX_SpringReverb::kShake, 0.5f);
    h.processMono(silence, l, r);
    const double burst = producttest::rms(l);
    for (int i = 0; i < 4; ++i) h.processMono(silence, l, r);
    const double held = producttest::rms(l);
    EXPECT_LT(quiet, 1e-6);
    EXPECT_GT(burst, 1e-3);
    EXPECT_LT(held, burst * 0.05);
}

TEST(SpringReverb, ChunkSplitsGiveTheSameSamples) {
    for (float rate : {48000.0f, 192000.0f}) {
        std::vector<float> reference, l, r;
        const auto in = producttest::sine(4096, 500.0f, rate, 0.7f);
        for (const producttest::ChunkPattern& pattern :
             {producttest::ChunkPattern{4}, producttest::ChunkPattern{1, 3}, producttest::ChunkPattern{1, 1, 2}}) {
            OX_FastMath::setQuickRandomState(0, 0);
            ModuleHarness h(new OX_SpringReverb(nullptr, "SpRev1: Spring Reverb"), atRate(rate));
            h.setParameter(OX_SpringReverb::kShake, 0.3f);  // a burst after the first call
            h.processMono(in, l, r, pattern);
            if (reference.empty())
                reference = l;
            else
                EXPECT_EQ(l, reference) << rate;
        }
    }
}

// After an impulse and enough silence the reverb rests: its output stays
// exactly silent, and an impulse and a shake then sound as they do from a
// reverb that never rang (same random sequence and wobble course, which the
// shake noise follows), within the rest level.
TEST(SpringReverb, ADeadTailRestsAndTheNextInputSoundsAsFromSilence) {
    struct Run {
        std::vector<float> silence, response;
        int32_t resting = 0;
    };
    auto run = [](bool excited) {
        OX_FastMath::setQuickRandomState(7, 11);
        ModuleHarness h(new OX_SpringReverb(nullptr, "SpRev1: Spring Reverb"));
        h.setParameter(OX_SpringReverb::kDry, 0.0f);
        h.setParameter(OX_SpringReverb::kWet, 100.0f);
        Run out;
        std::vector<float> r;
        h.processMono(producttest::impulse(4800, 0, excited ? 1.0f : 0.0f), out.silence, r);
        for (int i = 0; i < 60; ++i) h.processMono(std::vector<float>(4800, 0.0f), out.silence, r);
        out.resting = voiceOf(h)->restingSamples;
        h.setParameter(OX_SpringReverb::kShake, 0.5f);
        h.processMono(producttest::impulse(9600, 37, 0.5f), out.response, r);
        return out;
    };
    const Run quiet = run(false);
    const Run rang = run(true);
    const int32_t restAfter = int32_t(OX_SpringReverb::kRestSeconds * 48000.0f);
    EXPECT_EQ(quiet.resting, restAfter);
    EXPECT_EQ(rang.resting, restAfter);
    EXPECT_EQ(producttest::peak(rang.silence), 0.0f);  // the last 0.1 s before the impulse
    ASSERT_GT(producttest::peak(quiet.response), 1e-3f);
    float apart = 0.0f;
    for (size_t i = 0; i < quiet.response.size(); ++i) apart = std::max(apart, std::fabs(rang.response[i] - quiet.response[i]));
    // What the tank held when it came to rest (a reverb that never rests
    // differs by about 1.3e-5 here), against 0.27 of response.
    EXPECT_LT(apart, 5e-5f);
}

TEST(SpringReverb, EmptyCallLeavesTheAudioAlone) {
    ModuleHarness h(new OX_SpringReverb(nullptr, "SpRev1: Spring Reverb"));
    for (int i = 0; i < 64; ++i) h.channel(0)[i] = 0.5f;
    h.call(2, 0);
    EXPECT_EQ(h.channel(0)[40], 0.5f);
    EXPECT_EQ(voiceOf(h)->pendingClear.load(), 0);  // the first call served the clear
}
