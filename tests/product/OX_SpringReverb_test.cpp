// The spring reverb: its table, the internal rate and spring delays by host
// rate, the dry/wet/width mix and its ramps, the tank clear of a patch load
// and a reset, the shake excitation, chunk splits, and the rest it takes once
// its tail has died away.
#include "product/OX_SpringReverb.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "ModuleHarness.h"
#include "OrvexFrame/dsp/OX_FastMath.h"
#include "ObjectLibrary/OX_ModuleKit.h"
#include "reference/SpringReverbReference.h"

using producttest::ModuleHarness;

namespace {

ModuleHarness::Options atRate(float rate) {
    ModuleHarness::Options o;
    o.sampleRate = rate;
    return o;
}

OX_SpringReverb::SpringReverbVoice* reverbVoiceOf(ModuleHarness& h) {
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
    EXPECT_EQ(m->getLastVoice(), reverbVoiceOf(h));
    ASSERT_NE(reverbVoiceOf(h)->tank, nullptr);
    EXPECT_TRUE(reverbVoiceOf(h)->tank->initialised);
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
        const OX_SpringReverb::SpringTank* tank = reverbVoiceOf(h)->tank;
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
    // The bits of the clipper as first written, at its edges: signed zeros,
    // the corners and their neighbours, infinities, NaNs and denormals.
    const float edges[] = {0.0f, -0.0f, 1.0f, -1.0f, std::nextafter(1.0f, 2.0f), std::nextafter(1.0f, 0.0f),
                           std::nextafter(-1.0f, -2.0f), std::nextafter(-1.0f, 0.0f), INFINITY, -INFINITY, NAN, -NAN,
                           1e-40f, -1e-40f, 1e-30f, 0.999f, -3e38f};
    for (float x : edges) {
        const float got = OX_SpringReverb::soft(x), expected = springreference::ReferenceSpringReverb::soft(x);
        EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(expected)) << x;
    }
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
        out.resting = reverbVoiceOf(h)->restingSamples;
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

// A resting engine stands for the resting reverb's calls with rest: the
// wobble and the shared random sequence move on as those calls would, so a
// shake afterwards plays the same bits; before it rests it asks to run. The
// rests step the wobble in batches, the calls here each time: a "Tension"
// turned during the rest (new steps for the oscillators) and a shake that
// ends it both come in the middle of a batch, whatever the rests' lengths.
TEST(SpringReverb, RestStandsForTheCallsOfARestingReverb) {
    for (const int32_t chunks : {4, 3, 1})
    for (const bool tensionTurned : {false, true}) {
    SCOPED_TRACE(testing::Message() << chunks << " chunks a call" << (tensionTurned ? ", tension turned" : ""));
    auto run = [&](bool resting) {
        OX_FastMath::setQuickRandomState(7, 11);
        ModuleHarness h(new OX_SpringReverb(nullptr, "SpRev1: Spring Reverb"));
        h.setParameter(OX_SpringReverb::kDry, 0.0f);
        h.setParameter(OX_SpringReverb::kWet, 100.0f);
        std::vector<float> out, r;
        h.processMono(producttest::impulse(4800, 0, 1.0f), out, r);
        EXPECT_EQ(h.module()->restKind(h.entry(), h.globals()), OX_AudioObject::kAwake);
        for (int i = 0; i < 60; ++i) h.processMono(std::vector<float>(4800, 0.0f), out, r);
        EXPECT_EQ(h.module()->restKind(h.entry(), h.globals()), OX_AudioObject::kMoving);
        for (int span = 0; span < 1501; ++span) {
            if (tensionTurned && span == 700) h.setParameter(OX_SpringReverb::kTension, 30.0f);
            if (resting) {
                h.module()->rest(0, chunks, h.entry(), h.globals());
            } else {
                std::memset(h.channel(0), 0, sizeof(float) * 128);
                h.call(0, chunks);
                reverbVoiceOf(h)->stepOwedWobble();
            }
        }
        h.setParameter(OX_SpringReverb::kShake, 0.5f);
        h.processMono(producttest::impulse(9600, 37, 0.5f), out, r);
        return out;
    };
    const std::vector<float> processed = run(false);
    ASSERT_GT(producttest::peak(processed), 1e-3f);
    const std::vector<float> rested = run(true);
    EXPECT_EQ(std::memcmp(processed.data(), rested.data(), sizeof(float) * processed.size()), 0);
    }
}

// A rest of a run of chunks stands for the calls of 4 chunks (the last of
// what is left) that make it up, as a resting block's sub-blocks make them:
// the wobble owed and stepped batch by batch (a batch ends within runs),
// its oscillators and band-passes, and the shared random sequence end the
// same bits, at rates that decimate by different factors and through a
// "Tension" turned between runs. Runs of a 512- and a 1024-sample block, of
// a 100-sample one through the base latency (4 and 3 chunks) and of 5.
TEST(SpringReverb, ARunOfRestsStandsForTheCallsThatMakeItUp) {
    for (const float rate : {48000.0f, 192000.0f, 22050.0f})
    for (const int32_t run : {32, 64, 7, 5}) {
        SCOPED_TRACE(testing::Message() << rate << " Hz, runs of " << run << " chunks");
        auto rested = [&](bool inRuns) {
            ModuleHarness h(new OX_SpringReverb(nullptr, "SpRev1: Spring Reverb"), atRate(rate));
            h.setParameter(OX_SpringReverb::kWet, 100.0f);
            std::vector<float> out, r;
            const size_t tenth = size_t(rate / 10.0f);
            for (int i = 0; i < 60; ++i) h.processMono(std::vector<float>(tenth, 0.0f), out, r);
            EXPECT_EQ(h.module()->restKind(h.entry(), h.globals()), OX_AudioObject::kMoving);
            EXPECT_TRUE(h.module()->restTakesRuns(h.entry()));
            OX_FastMath::setQuickRandomState(7, 11);
            const OX_SpringReverb::SpringReverbVoice* v = reverbVoiceOf(h);
            std::vector<uint32_t> states;
            for (int32_t k = 0; k < 120; ++k) {
                if (k == 60) h.setParameter(OX_SpringReverb::kTension, 30.0f);
                if (inRuns) {
                    h.module()->rest(0, run, h.entry(), h.globals());
                } else {
                    for (int32_t left = run; left > 0; left -= 4)
                        h.module()->rest(0, std::min(left, 4), h.entry(), h.globals());
                }
                states.push_back(uint32_t(v->wobbleOwed));
                for (int32_t j = 0; j < 2; ++j)
                    for (const float x : {v->tank->lfo[j].phase, v->tank->lfo[j].increment, v->tank->wobble[j].s1,
                                          v->tank->wobble[j].s2})
                        states.push_back(std::bit_cast<uint32_t>(x));
                for (const float x : {v->dry, v->wet, v->width}) states.push_back(std::bit_cast<uint32_t>(x));
            }
            // Where the shared sequence stands.
            states.push_back(std::bit_cast<uint32_t>(OX_FastMath::quickRandom()));
            return states;
        };
        const std::vector<uint32_t> calls = rested(false);
        EXPECT_EQ(calls, rested(true));
    }
}

// The rest steps the wobble (two sine oscillators, the clipper and two
// band-passes) as the one-by-one steps do, bit for bit: several samples at
// a time where it can, for calls of an even and an odd count of internal
// samples and of one, from phases inside the table and from one outside it,
// from phases on the table's last entry, whose next entry is its first, and
// at either end of "Tension" (the oscillators' steps, and how far the mix
// drives the clipper past its knees), and through a "Tension" turned and a
// host rate changed in the middle of the rest (one that keeps the internal
// rate, with another decimation factor), and after an earlier rest at
// another host rate of the same internal rate (the tank set for the new one
// by the calls between); on each build the processor has.
TEST(SpringReverb, RestStepsTheWobbleAsOneByOne) {
    struct Case {
        float rate;
        int32_t chunks;  // per call; 16 / decimation internal samples per chunk
        bool phaseOutside;
        float lastEntry = -1.0f;  // both phases here first when not negative
        float tension = 0.0f;
        float turnedTension = 0.0f;  // after call 100, with the rate below
        float changedRate = 0.0f;    // after call 100 when not 0
        float restedAt = 0.0f;       // the host rate of a rest before, when not 0
    };
    for (const Case c : {Case{48000.0f, 4, false}, Case{22050.0f, 1, false}, Case{192000.0f, 3, false},
                         Case{192000.0f, 1, false}, Case{48000.0f, 3, true}, Case{48000.0f, 4, false, 2047.25f},
                         Case{48000.0f, 1, false, 2047.75f}, Case{96000.0f, 4, false, -1.0f, 25.0f},
                         Case{44100.0f, 2, false, -1.0f, -25.0f}, Case{48000.0f, 3, false, -1.0f, 0.0f, 20.0f},
                         Case{44100.0f, 4, false, -1.0f, 10.0f, 10.0f, 88200.0f},
                         Case{88200.0f, 4, false, -1.0f, 0.0f, 0.0f, 0.0f, 44100.0f}})
    for (const bool baseline : {false, true}) {
        if (!baseline && !OX_SpringReverb::hasWidePath()) continue;
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.chunks << " chunks, tension " << c.tension
                                        << (baseline ? ", baseline build" : ", wide build"));
        OX_SpringReverb::useBaselineOnly(baseline);
        ModuleHarness h(new OX_SpringReverb(nullptr, "SpRev1: Spring Reverb"),
                        atRate(c.restedAt != 0.0f ? c.restedAt : c.rate));
        h.setParameter(OX_SpringReverb::kWet, 100.0f);
        h.setParameter(OX_SpringReverb::kTension, c.tension);
        std::vector<float> out, r;
        const auto settle = [&](float rate) {
            for (int i = 0; i < 60; ++i) h.processMono(std::vector<float>(size_t(rate / 10.0f), 0.0f), out, r);
        };
        if (c.restedAt != 0.0f) {
            settle(c.restedAt);
            h.module()->rest(0, c.chunks, h.entry(), h.globals());
            h.setSampleRate(c.rate);
            h.processMono(producttest::impulse(size_t(c.rate / 10.0f), 0, 1e-20f), out, r);
        }
        settle(c.rate);
        ASSERT_EQ(h.module()->restKind(h.entry(), h.globals()), OX_AudioObject::kMoving);
        OX_SpringReverb::SpringTank* k = reverbVoiceOf(h)->tank;
        ASSERT_NE(k, nullptr);
        // The resting calls above owe some wobble still.
        reverbVoiceOf(h)->stepOwedWobble();
        if (c.phaseOutside) k->lfo[1].phase = 5000.0f;
        if (c.lastEntry >= 0.0f) k->lfo[0].phase = k->lfo[1].phase = c.lastEntry;
        OX_SpringReverb::SineLfo lfo[2] = {k->lfo[0], k->lfo[1]};
        BiquadSection wobble[2] = {k->wobble[0], k->wobble[1]};
        int32_t steps = 16 * c.chunks / OX_SpringReverb::decimationFactor(c.rate);
        for (int call = 0; call < 200; ++call) {
            if (call == 100 && (c.turnedTension != c.tension || c.changedRate != 0.0f)) {
                const float rate = c.changedRate != 0.0f ? c.changedRate : c.rate;
                const int32_t D = OX_SpringReverb::decimationFactor(rate);
                h.setParameter(OX_SpringReverb::kTension, c.turnedTension);
                h.setSampleRate(rate);
                steps = 16 * c.chunks / D;
                float increments[2];
                OX_SpringReverb::wobbleIncrements(rate / float(D), c.turnedTension, increments);
                for (int32_t j = 0; j < 2; ++j) {
                    lfo[j].increment = increments[j];
                    wobble[j].set(BiquadSection::bandPass, 50.0f, 1.5f, rate / float(D));
                }
            }
            h.module()->rest(0, c.chunks, h.entry(), h.globals());
            for (int32_t i = 0; i < steps; ++i) {
                const float la = lfo[0].step(), lb = lfo[1].step();
                const float g = (la - lb) * 0.5f;
                wobble[0].step(OX_SpringReverb::soft((la + g) * 2.5f));
                wobble[1].step(OX_SpringReverb::soft((lb - g) * 2.5f));
            }
        }
        // What the last batch left owed.
        reverbVoiceOf(h)->stepOwedWobble();
        for (int32_t j = 0; j < 2; ++j) {
            EXPECT_EQ(std::bit_cast<uint32_t>(k->lfo[j].phase), std::bit_cast<uint32_t>(lfo[j].phase)) << j;
            EXPECT_EQ(std::bit_cast<uint32_t>(k->wobble[j].s1), std::bit_cast<uint32_t>(wobble[j].s1)) << j;
            EXPECT_EQ(std::bit_cast<uint32_t>(k->wobble[j].s2), std::bit_cast<uint32_t>(wobble[j].s2)) << j;
            EXPECT_EQ(std::bit_cast<uint32_t>(k->lfo[j].increment), std::bit_cast<uint32_t>(lfo[j].increment)) << j;
        }
        EXPECT_NE(wobble[0].s1, 0.0f);
        OX_SpringReverb::useBaselineOnly(false);
    }
}

TEST(SpringReverb, EmptyCallLeavesTheAudioAlone) {
    ModuleHarness h(new OX_SpringReverb(nullptr, "SpRev1: Spring Reverb"));
    for (int i = 0; i < 64; ++i) h.channel(0)[i] = 0.5f;
    h.call(2, 0);
    EXPECT_EQ(h.channel(0)[40], 0.5f);
    EXPECT_EQ(reverbVoiceOf(h)->pendingClear.load(), 0);  // the first call served the clear
}

namespace {

// A spring as sections stepped one by one, stage by stage and chain by
// chain (the reverb's former spring): what the vector paths must reproduce
// bit for bit.
using ReferenceSpring = springreference::ReferenceSpringReverb::SpringLine;

struct SpringSetting {
    const char* name;
    float frequency, q, ratio, rate;
    float t, w, u;
    int32_t delays[4];
    float amplitude;
    // Low-pass chains instead of all-passes: b2 is then not 1, which the
    // all-pass design gives exactly and the vector paths make use of.
    bool lowPass = false;
};

void setUp(const SpringSetting& s, OX_SpringReverb::SpringLine& line, ReferenceSpring& reference) {
    ASSERT_TRUE(line.create(0));
    line.clear();
    line.rate = s.rate;
    const BiquadSection::Type type = s.lowPass ? BiquadSection::lowPass : BiquadSection::allPass;
    if (s.lowPass) {
        BiquadSection main, last;
        main.set(type, s.frequency, s.q, s.rate);
        last.set(type, s.ratio * s.frequency, s.q, s.rate);
        for (int32_t c = 0; c < 3; ++c) line.setChain(c, main);
        line.setChain(3, last);
    } else {
        line.setDispersion(s.frequency, s.q, s.ratio);
        for (int32_t c = 0; c < 4; ++c) EXPECT_EQ(line.b2[c], 1.0f);
    }
    for (auto& stage : reference.allPass) {
        for (int32_t c = 0; c < 3; ++c) stage[c].set(type, s.frequency, s.q, s.rate);
        stage[3].set(type, s.ratio * s.frequency, s.q, s.rate);
    }
    for (int32_t k = 0; k < 4; ++k) {
        ASSERT_TRUE(reference.delay[k].create(OX_SampleDelay::kDefaultLength));
        reference.delay[k].clear();
        line.readDelay[k] = reference.readDelay[k] = s.delays[k];
    }
    line.t = reference.t = s.t;
    line.w = reference.w = s.w;
    line.u = reference.u = s.u;
    for (OnePoleLowpass* f : {&line.mLowpass, &reference.mLowpass, &line.eLowpass, &reference.eLowpass}) {
        f->setCorner(10.0f, s.rate);
        f->y = 1e-10f;
    }
    for (OnePoleLowpass* f : {&line.feedbackLowpass, &reference.feedbackLowpass}) {
        f->setCorner(4200.0f, s.rate);
        f->y = 1e-10f;
    }
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0 || (a != a && b != b); }

}  // namespace

// Each path (the lanes one by one, SSE2, AVX) runs both springs as the
// sections stepped one by one would, bit for bit, over calls of several
// lengths: settings from the reverb's own, short and long delays (rings that
// reach back over a whole call and rings that do not), strong feedback, hot
// and hostile input.
TEST(SpringReverb, EverySpringPathPlaysTheSameBitsAsTheSectionsOneByOne) {
    using Line = OX_SpringReverb::SpringLine;
    const SpringSetting settings[] = {
        {"left spring", 4800.0f, 0.76f, 0.86f, 12000.0f, -0.845f, -0.828f, 0.09f, {242, 161, 249, 83}, 0.5f},
        {"right spring", 4300.0f, 0.67f, 0.77f, 11025.0f, -0.99f, -0.97f, 0.13f, {193, 128, 181, 60}, 0.5f},
        {"short lines", 300.0f, 3.0f, 1.9f, 24000.0f, -0.7f, -0.686f, 0.5f, {1, 2, 3, 1}, 1.0f},
        {"high clamp", 1e6f, 0.00001f, 0.3f, 1e6f, 0.99f, 0.99f, -2.0f, {32767, 7, 100, 4096}, 4.0f},
        {"hot input", 4800.0f, 0.76f, 0.86f, 12000.0f, -0.99f, -0.99f, 0.09f, {20, 30, 40, 50}, 3e37f},
        {"tiny input", 2000.0f, 1.0f, 1.0f, 11025.0f, -0.9f, -0.9f, 0.2f, {11, 13, 17, 19}, 1e-30f},
        {"low-pass chains", 3000.0f, 0.8f, 0.9f, 12000.0f, -0.8f, -0.78f, 0.1f, {40, 61, 29, 83}, 0.5f, true},
        // Rings that reach just over a call of 64 (a pass may read them all
        // first) and one that falls a sample short of it (it may not).
        {"rings just long enough", 4800.0f, 0.76f, 0.86f, 12000.0f, -0.9f, -0.88f, 0.09f, {63, 63, 64, 63}, 0.5f},
        {"a ring a sample short", 4800.0f, 0.76f, 0.86f, 12000.0f, -0.9f, -0.88f, 0.09f, {63, 62, 64, 63}, 0.5f},
    };
    const int32_t lengths[] = {16, 1, 7, 64, 16, 3, 64, 64};
    for (const SpringSetting& s : settings)
        for (Line::Path path : {Line::Path::portable, Line::Path::sse2, Line::Path::avx}) {
            if (!Line::hasPath(path)) continue;
            SCOPED_TRACE(testing::Message() << s.name << ", path " << int(path));
            auto lines = std::make_unique<Line[]>(2);
            auto references = std::make_unique<ReferenceSpring[]>(2);
            SpringSetting second = s;
            second.frequency *= 0.9f;
            second.u = -s.u;
            std::swap(second.delays[0], second.delays[3]);
            setUp(s, lines[0], references[0]);
            setUp(second, lines[1], references[1]);
            uint32_t seed = 12345;
            auto noise = [&seed, &s] {
                seed = seed * 1664525u + 1013904223u;
                return (float(seed >> 8) / 8388608.0f - 1.0f) * s.amplitude;
            };
            int32_t differences = 0;
            for (int32_t round = 0; round < 40; ++round)
                for (int32_t n : lengths) {
                    float x0[64], x1[64], expected0[64], expected1[64];
                    for (int32_t i = 0; i < n; ++i) {
                        x0[i] = round < 30 ? noise() : 0.0f;
                        x1[i] = round < 30 ? noise() : 0.0f;
                        expected0[i] = references[0].process(x0[i]);
                        expected1[i] = references[1].process(x1[i]);
                    }
                    Line::processPairWith(path, lines[0], lines[1], x0, x1, n);
                    for (int32_t i = 0; i < n; ++i)
                        differences += !sameBits(x0[i], expected0[i]) + !sameBits(x1[i], expected1[i]);
                }
            EXPECT_EQ(differences, 0);
            // The chains' states too, not only what has come out so far.
            int32_t stateDifferences = 0;
            for (int32_t j = 0; j < 2; ++j)
                for (int32_t st = 0; st < Line::kStages; ++st)
                    for (int32_t c = 0; c < 4; ++c)
                        stateDifferences += !sameBits(lines[j].s1[st][c], references[j].allPass[st][c].s1) +
                                            !sameBits(lines[j].s2[st][c], references[j].allPass[st][c].s2);
            EXPECT_EQ(stateDifferences, 0);
        }
}

namespace {

struct ReverbCase {
    const char* name;
    float rate;
    float drive, tone, tension, decay, width, dry, wet;
    float shake;      // moved to this value after the first part
    float amplitude;  // of the noise in the first part
    producttest::ChunkPattern pattern;
};

// Noise (with a few non-finite samples), a shake move and gain changes, a
// second of silence (long enough for the rest), then an impulse: both
// channels of everything that came out.
template <class Module>
std::vector<float> renderReverb(const ReverbCase& c) {
    OX_FastMath::setQuickRandomState(3, 5);
    ModuleHarness h(new Module(nullptr, "SpRev1: Spring Reverb"), atRate(c.rate));
    const float settings[] = {c.drive, c.tone, c.tension, c.decay, c.width, c.dry, c.wet, 0.0f};
    for (int32_t i = 0; i < 8; ++i) h.setParameter(i, settings[i]);
    const size_t part = size_t(c.rate * 0.25f);
    uint32_t seed = 99;
    std::vector<float> inL(part), inR(part);
    for (size_t i = 0; i < part; ++i) {
        seed = seed * 1664525u + 1013904223u;
        inL[i] = (float(seed >> 8) / 8388608.0f - 1.0f) * c.amplitude;
        inR[i] = (i % 5 ? inL[i] * -0.5f : 0.0f);
    }
    inL[100] = INFINITY;
    inR[333] = NAN;
    std::vector<float> all, l, r;
    auto keep = [&] {
        all.insert(all.end(), l.begin(), l.end());
        all.insert(all.end(), r.begin(), r.end());
    };
    h.process(inL, inR, l, r, c.pattern);
    keep();
    h.setParameter(OX_SpringReverb::kShake, c.shake);
    h.setParameter(OX_SpringReverb::kWidth, 100.0f - c.width);
    h.setParameter(OX_SpringReverb::kDry, c.dry * 0.5f);
    h.process(inR, inL, l, r, c.pattern);
    keep();
    h.process(std::vector<float>(size_t(c.rate * 1.2f), 0.0f), std::vector<float>(size_t(c.rate * 1.2f), 0.0f), l, r,
              c.pattern);
    keep();
    h.setParameter(OX_SpringReverb::kTension, -c.tension);
    h.processMono(producttest::impulse(part, 17, 0.8f), l, r, c.pattern);
    keep();
    return all;
}

}  // namespace

// The whole module against the reverb as it was written first (every filter
// stepped one by one): the same bits for a table of rates (every
// decimation), drives that clip, tensions, decays, widths, shakes, chunk
// splits and hot, silent and non-finite input, on each build the processor
// has (the AVX ones of the springs, shake, host-rate stages and rate
// changers, and the baseline ones).
TEST(SpringReverb, PlaysTheSameBitsAsTheFiltersSteppedOneByOne) {
    const ReverbCase cases[] = {
        {"defaults", 48000.0f, 0, 12, 0, 50, 0, 100, 50, 0.0f, 0.5f, {4}},
        {"hot drive, shake", 44100.0f, 24, 24, 25, 100, 100, 0, 100, 0.5f, 4.0f, {1, 3}},
        {"low rate, long springs", 22050.0f, -12, 0, -25, 0, 35, 60, 80, -0.5f, 1.0f, {2, 2}},
        {"eightfold", 96000.0f, 12, 6, 10, 75, 50, 100, 30, 0.25f, 0.2f, {1, 1, 1, 1}},
        {"sixteenfold", 192000.0f, 6, 18, -10, 20, 80, 50, 100, -0.2f, 2.0f, {4}},
        {"lowest rate", 8000.0f, 20, 3, 25, 90, 10, 100, 100, 0.5f, 3.0f, {3, 1}},
        // Spring delays shorter than some calls (the springs' outputs cannot
        // be read ahead there) and longer than others.
        {"below the usual rates", 3000.0f, 6, 12, 25, 60, 40, 100, 70, 0.3f, 1.0f, {1, 3}},
        // Overflows inside the band-passes: NaN reaches the clippers.
        {"overflowing input", 48000.0f, 24, 24, 0, 50, 50, 100, 100, 0.0f, 3e38f, {4}},
    };
    for (const bool baseline : {false, true})
    for (const ReverbCase& c : cases) {
        if (!baseline && !OX_SpringReverb::hasWidePath() && !OX_Polyphase::hasWidePath()) continue;
        SCOPED_TRACE(testing::Message() << c.name << (baseline ? ", baseline builds" : ", wide builds"));
        OX_SpringReverb::useBaselineOnly(baseline);
        OX_Polyphase::useBaselineOnly(baseline);
        const std::vector<float> module = renderReverb<OX_SpringReverb>(c);
        OX_SpringReverb::useBaselineOnly(false);
        OX_Polyphase::useBaselineOnly(false);
        const std::vector<float> reference = renderReverb<springreference::ReferenceSpringReverb>(c);
        ASSERT_EQ(module.size(), reference.size());
        size_t differences = 0;
        for (size_t i = 0; i < module.size(); ++i)
            differences += std::memcmp(&module[i], &reference[i], sizeof(float)) != 0;
        EXPECT_EQ(differences, 0u);
        EXPECT_GT(producttest::peak(module), 1e-3f);
    }
}
