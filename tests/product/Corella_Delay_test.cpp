// The delay: its table and names, echo times synced to the tempo, the long
// clamp, the tempo guard, wow, the feedback path and resets.
#include "product/Corella_Delay.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "ModuleHarness.h"
#include "OrvexFrame/engine/OX_DenormalFlushing.h"
#include "reference/DelayReference.h"

using producttest::ModuleHarness;

namespace {

size_t peakIndex(const std::vector<float>& x, size_t begin, size_t end) {
    size_t best = begin;
    for (size_t i = begin; i < std::min(end, x.size()); ++i)
        if (std::fabs(x[i]) > std::fabs(x[best])) best = i;
    return best;
}

Corella_Delay::Record* recordOf(ModuleHarness& h) {
    return static_cast<Corella_Delay::Record*>(h.entry()->staticRecord);
}

// Only the chosen taps, no dry signal, no feedback, no wow.
void isolate(ModuleHarness& h, float side, float centre) {
    h.setParameter(Corella_Delay::kDry, 0.0f);
    h.setParameter(Corella_Delay::kSideVolume, side);
    h.setParameter(Corella_Delay::kCenterVolume, centre);
    h.setParameter(Corella_Delay::kFeedback, 0.0f);
    h.setParameter(Corella_Delay::kWow, 0.0f);
}

// The 2x up- and down-sampler pair: where the dry path puts the peak of an
// impulse at sample 64 (its delay), and how high.
std::pair<size_t, float> dryImpulse() {
    ModuleHarness h(new Corella_Delay(nullptr, "Delay1: Delay"));
    isolate(h, 0.0f, 0.0f);
    h.setParameter(Corella_Delay::kDry, 100.0f);
    std::vector<float> l, r;
    h.processMono(producttest::impulse(256, 64), l, r);
    const size_t at = peakIndex(l, 0, l.size());
    return {at - 64, std::fabs(l[at])};
}

}  // namespace

TEST(Delay, TableNamesAndSizes) {
    ModuleHarness h(new Corella_Delay(nullptr, "Delay1: Delay"));
    auto* d = h.module<Corella_Delay>();
    EXPECT_EQ(d->getFlags() & 0x10u, 0x10u);
    EXPECT_EQ(d->getNumParameters(), 11);
    EXPECT_EQ(d->getStaticStateSize(), 3328);
    EXPECT_EQ(d->getInstanceStateSize(), 48);
    const char* names[11] = {"LDel", "CDel", "RDel", "SVol", "CVol", "FeedB", "HP", "LP", "Dry", "Wow", "Difus"};
    const float defaults[11] = {2, 4, 4, 20, 0, 25, 0, 100, 100, 50, 0};
    for (int i = 0; i < 11; ++i) {
        const ParamInfo* info = d->getParameterInfo(i);
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->shortName, names[i]);
        EXPECT_EQ(info->flags, 0xFu);
        EXPECT_EQ(info->defaultValue, defaults[i]);
        EXPECT_EQ(info->automationOrder, i == 10 ? 1700u : 0u);
        EXPECT_EQ(static_cast<uint8_t*>(d->getParameterPointer(i)) - static_cast<uint8_t*>(d->getInstanceState()),
                  4 * i);
    }
    EXPECT_STREQ(d->getParameterInfo(1)->longName, "Center Delay");
    EXPECT_EQ(d->getParameterInfo(0)->maxValue, 16.0f);
    EXPECT_EQ(d->getParameterPointer(11), nullptr);
    const OX_String32* list = nullptr;
    EXPECT_EQ(d->getValueNames(0, &list), 0);
    EXPECT_EQ(d->getParameterNameList(),
              (std::vector<std::string>{"Dry", "CVol", "SVol", "LDel", "CDel", "RDel", "HP", "LP", "FeedB", "Wow"}));
    EXPECT_EQ(d->getParameterNameMap().at("CVol"), "CentrVol");
    EXPECT_EQ(d->getParameterNameMap().size(), 6u);
    ASSERT_NE(d->getSharedMemory(), nullptr);
    EXPECT_EQ(d->getSharedMemory()->size, Corella_Delay::kDelayMemoryBytes);
}

// At 120 BPM and 48 kHz a sixteenth is 12000 oversampled samples: "LDel" 2
// puts the left echo a quarter of a second after the sound, "RDel" 4 half a
// second.
TEST(Delay, EchoesArriveOnTheTempoGrid) {
    EXPECT_EQ(Corella_Delay::sixteenthLength(48000.0, 120.0), 12000.0f);
    const auto [latency, dryPeak] = dryImpulse();
    EXPECT_LT(latency, 8u);
    for (const producttest::ChunkPattern& pattern : {producttest::ChunkPattern{4}, producttest::ChunkPattern{1, 2, 1}}) {
        ModuleHarness h(new Corella_Delay(nullptr, "Delay1: Delay"));
        isolate(h, 100.0f, 0.0f);
        std::vector<float> l, r;
        const size_t at = 1000;
        h.processMono(producttest::impulse(40000, at), l, r, pattern);
        const long left = long(peakIndex(l, at + 100, l.size())) - long(at + latency);
        const long right = long(peakIndex(r, at + 100, r.size())) - long(at + latency);
        EXPECT_NEAR(double(left), 12000.0, 1.0);
        EXPECT_NEAR(double(right), 24000.0, 1.0);
        EXPECT_NEAR(producttest::firstEcho(l, at + 100, 0.05f) - long(at), 12000.0, 8.0);
        // Both inputs enter the line at 0.7071 each; the tap is a whole
        // number of oversampled samples plus one, so half a sample late.
        EXPECT_GT(producttest::peak(l, at + 100), 0.5f * 1.4142f * dryPeak);
    }
}

TEST(Delay, LongTimesClampAtTheLineAndSlowTempoIsGuarded) {
    for (float sixteenths : {10.0f, 11.0f, 16.0f}) {
        ModuleHarness h(new Corella_Delay(nullptr, "Delay1: Delay"));
        h.setTempo(60.0);
        isolate(h, 100.0f, 0.0f);
        h.setParameter(Corella_Delay::kLeftDelay, sixteenths);
        h.call(0, 4);
        EXPECT_EQ(recordOf(h)->tap[0], sixteenths == 10.0f ? 240000.0f : 262143.0f) << sixteenths;
    }
    // A missing or tiny tempo counts as 1 beat per minute; the taps stay finite.
    EXPECT_EQ(Corella_Delay::sixteenthLength(48000.0, 0.0), Corella_Delay::sixteenthLength(48000.0, 1.0));
    EXPECT_EQ(Corella_Delay::sixteenthLength(48000.0, NAN), 1440000.0f);
    ModuleHarness h(new Corella_Delay(nullptr, "Delay1: Delay"));
    h.setTempo(0.0);
    h.call(0, 4);
    EXPECT_EQ(recordOf(h)->tap[0], 262143.0f);
}

TEST(Delay, WowSwingsTheTapsAtItsRate) {
    EXPECT_FLOAT_EQ(Corella_Delay::wowFrequency(0.0f), 1.4f);
    EXPECT_FLOAT_EQ(Corella_Delay::wowFrequency(50.0f), 1.5f);
    EXPECT_FLOAT_EQ(Corella_Delay::wowFrequency(100.0f), 1.6f);

    ModuleHarness h(new Corella_Delay(nullptr, "Delay1: Delay"));
    h.setParameter(Corella_Delay::kWow, 100.0f);
    float lowest[2] = {1e9f, 1e9f}, highest[2] = {-1e9f, -1e9f};
    for (int call = 0; call < 750; ++call) {  // one second
        h.call(0, 4);
        const float swing[2] = {recordOf(h)->tap[0] - 24000.0f, recordOf(h)->tap[1] - 48000.0f};
        for (int t = 0; t < 2; ++t) {
            lowest[t] = std::fmin(lowest[t], swing[t]);
            highest[t] = std::fmax(highest[t], swing[t]);
        }
    }
    EXPECT_NEAR(highest[0], 75.0f, 0.5f);
    EXPECT_NEAR(lowest[0], -75.0f, 0.5f);
    EXPECT_NEAR(highest[1], 57.5f, 0.5f);
    EXPECT_NEAR(lowest[1], -57.5f, 0.5f);
    // 1.6 cycles in one second.
    EXPECT_NEAR(recordOf(h)->wowPhase, 0.6f, 1e-3f);
}

TEST(Delay, FeedbackRepeatsTheCentreTap) {
    auto repeats = [](float feedback) {
        ModuleHarness h(new Corella_Delay(nullptr, "Delay1: Delay"));
        isolate(h, 0.0f, 100.0f);
        h.setParameter(Corella_Delay::kCenterDelay, 1.0f);  // 6000 samples
        h.setParameter(Corella_Delay::kFeedback, feedback);
        std::vector<float> l, r;
        h.processMono(producttest::impulse(25000, 100), l, r);
        // Energies: the repeats land on alternating half-sample positions,
        // which changes their peaks but not their energy.
        return std::vector<double>{producttest::rms(l, 5000, 7000), producttest::rms(l, 11000, 13000),
                                   producttest::rms(l, 17000, 19000)};
    };
    const auto full = repeats(100.0f);
    EXPECT_GT(full[0], 0.01);
    EXPECT_NEAR(full[2] / full[0], 1.0, 0.05);  // only the 10 Hz high-pass takes energy out
    const auto half = repeats(50.0f);
    EXPECT_NEAR(half[1] / half[0], 0.5, 0.03);
    EXPECT_NEAR(half[2] / half[0], 0.25, 0.03);
}

TEST(Delay, SilentSettingsAndResetsGiveSilence) {
    ModuleHarness h(new Corella_Delay(nullptr, "Delay1: Delay"));
    isolate(h, 0.0f, 0.0f);
    std::vector<float> l, r;
    h.processMono(producttest::sine(4800, 300.0f, 48000.0f), l, r);
    EXPECT_EQ(producttest::peak(l), 0.0f);

    h.setParameter(Corella_Delay::kSideVolume, 100.0f);
    h.processMono(producttest::impulse(4800), l, r);  // an echo is on its way
    h.reset();
    h.processMono(std::vector<float>(24000, 0.0f), l, r);
    EXPECT_EQ(producttest::peak(l), 0.0f);
}

// Once the line holds nothing audible and the input is silent, the delay
// rests: its output is silence, and an impulse then echoes as from a delay
// that never sounded, the wow having gone on meanwhile.
TEST(Delay, AnEmptyLineRestsAndTheNextInputEchoesAsFromSilence) {
    struct Run {
        std::vector<float> silence, response;
        int32_t quiet = 0;
    };
    auto run = [](float first) {
        ModuleHarness h(new Corella_Delay(nullptr, "Delay1: Delay"));
        h.setParameter(Corella_Delay::kFeedback, 20.0f);
        h.setParameter(Corella_Delay::kWow, 80.0f);
        Run out;
        std::vector<float> r;
        h.processMono(producttest::impulse(4800, 10, first), out.silence, r);
        for (int i = 0; i < 120; ++i) h.processMono(std::vector<float>(4800, 0.0f), out.silence, r);
        out.quiet = recordOf(h)->quietFrames;
        h.processMono(producttest::impulse(48000, 37, 0.5f), out.response, r);
        return out;
    };
    const Run never = run(0.0f);
    const Run rang = run(1.0f);
    EXPECT_EQ(never.quiet, Corella_Delay::kLineSize);
    EXPECT_EQ(rang.quiet, Corella_Delay::kLineSize);
    EXPECT_EQ(producttest::peak(rang.silence), 0.0f);  // the last 0.1 s before the impulse
    ASSERT_GT(producttest::peak(never.response, 1000), 0.05f);  // the echoes
    float apart = 0.0f;
    for (size_t i = 0; i < never.response.size(); ++i)
        apart = std::max(apart, std::fabs(rang.response[i] - never.response[i]));
    EXPECT_LT(apart, 1e-5f);
}

// A resting engine stands for the resting delay's calls with rest: the wow
// moves on as those calls move it, so input afterwards echoes with the same
// bits. The rests leave the taps to the call that reads them, made from what
// each rest had: "Wow" turned during the rest, and again after its last call
// (the first input's call glides the taps from where the rest left them to
// where the new setting puts them, through a line that holds the echoes'
// tail below the rest level), for calls of any length.
TEST(Delay, RestStandsForTheCallsOfARestingDelay) {
    for (const int32_t chunks : {4, 3, 1}) {
        SCOPED_TRACE(testing::Message() << chunks << " chunks a call");
        auto run = [&](bool resting) {
            ModuleHarness h(new Corella_Delay(nullptr, "Delay1: Delay"));
            h.setParameter(Corella_Delay::kFeedback, 60.0f);
            h.setParameter(Corella_Delay::kWow, 80.0f);
            h.setParameter(Corella_Delay::kSideVolume, 100.0f);
            // A second of noise first: its echoes' tail fills the line.
            std::vector<float> noise(48000), out, r;
            uint32_t seed = 12345u;
            for (float& x : noise) {
                seed = seed * 1664525u + 1013904223u;
                x = 0.3f * float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 23);
            }
            h.processMono(noise, out, r);
            // Rests as soon as the echoes stay below the rest level for a
            // line's length.
            for (int i = 0; i < 400 && h.module()->restKind(h.entry(), h.globals()) != OX_AudioObject::kMoving; ++i)
                h.processMono(std::vector<float>(4800, 0.0f), out, r);
            EXPECT_EQ(h.module()->restKind(h.entry(), h.globals()), OX_AudioObject::kMoving);
            const Corella_Delay::Record& record = *recordOf(h);
            EXPECT_GT(producttest::peak(std::vector<float>(record.line->memory,
                                                           record.line->memory + Corella_Delay::kLineSize)),
                      0.0f);
            for (int call = 0; call < 901; ++call) {
                if (call == 400) h.setParameter(Corella_Delay::kWow, 35.0f);
                if (resting) {
                    h.module()->rest(0, chunks, h.entry(), h.globals());
                } else {
                    std::memset(h.channel(0), 0, sizeof(float) * 128);
                    h.call(0, chunks);
                }
            }
            h.setParameter(Corella_Delay::kWow, 90.0f);
            h.processMono(producttest::impulse(24000, 0, 0.5f), out, r);
            out.insert(out.end(), r.begin(), r.end());
            for (const float tap : recordOf(h)->tap) out.push_back(tap);
            return out;
        };
        const std::vector<float> processed = run(false);
        ASSERT_GT(producttest::peak(processed, 1000), 0.05f);  // the echoes
        const std::vector<float> rested = run(true);
        ASSERT_EQ(rested.size(), processed.size());
        EXPECT_EQ(std::memcmp(processed.data(), rested.data(), sizeof(float) * processed.size()), 0);
    }
}

// A rest of a run of chunks stands for the calls of 4 chunks (the last of
// what is left) that make it up, as a resting block's sub-blocks make them:
// the wow's phase, stepped call by call (and wrapping within runs), and the
// owed taps end the same bits. Runs of a 512- and a 1024-sample block, of a
// 100-sample one through the base latency (4 and 3 chunks) and of 5.
TEST(Delay, ARunOfRestsStandsForTheCallsThatMakeItUp) {
    for (const int32_t run : {32, 64, 7, 5}) {
        SCOPED_TRACE(testing::Message() << "runs of " << run << " chunks");
        auto rested = [&](bool inRuns) {
            ModuleHarness h(new Corella_Delay(nullptr, "Delay1: Delay"));
            h.setParameter(Corella_Delay::kWow, 80.0f);
            h.setParameter(Corella_Delay::kLeftDelay, 3.0f);
            std::vector<float> out, r;
            for (int i = 0; i < 400 && h.module()->restKind(h.entry(), h.globals()) != OX_AudioObject::kMoving; ++i)
                h.processMono(std::vector<float>(4800, 0.0f), out, r);
            EXPECT_EQ(h.module()->restKind(h.entry(), h.globals()), OX_AudioObject::kMoving);
            EXPECT_TRUE(h.module()->restTakesRuns(h.entry()));
            std::vector<uint32_t> states;
            for (int32_t k = 0; k < 600; ++k) {
                if (k == 300) h.setParameter(Corella_Delay::kWow, 35.0f);
                if (inRuns) {
                    h.module()->rest(0, run, h.entry(), h.globals());
                } else {
                    for (int32_t left = run; left > 0; left -= 4)
                        h.module()->rest(0, std::min(left, 4), h.entry(), h.globals());
                }
                const Corella_Delay::Record& rec = *recordOf(h);
                for (const float x : {rec.wowPhase, rec.owedBase[0], rec.owedBase[1], rec.owedBase[2], rec.owedSwing})
                    states.push_back(std::bit_cast<uint32_t>(x));
                states.push_back(uint32_t(rec.tapsOwed));
            }
            return states;
        };
        const std::vector<uint32_t> calls = rested(false);
        EXPECT_EQ(calls, rested(true));
        // The phase went round within the runs.
        bool wrapped = false;
        for (size_t i = 6; i < calls.size(); i += 6)
            wrapped |= std::bit_cast<float>(calls[i]) < std::bit_cast<float>(calls[i - 6]);
        EXPECT_TRUE(wrapped);
    }
}

// A reset call on silence leaves an empty line: the delay rests from the
// next call on, and input after silence echoes bit for bit as through a
// delay that ran every sample of it. The reference is fed denormal
// "silence", which denormals-as-zero makes zeros for the arithmetic but
// which is not silent on the bits, so it never rests.
TEST(Delay, AResetLineRestsAtOnceAndTheFirstInputEchoesAsWithoutTheRest) {
    const uint32_t saved = enableDenormalFlushing();
    struct Run {
        int32_t quietAfterReset = 0;
        std::vector<float> left, right;
    };
    auto run = [](float zero) {
        ModuleHarness h(new Corella_Delay(nullptr, "Delay1: Delay"));
        h.setParameter(Corella_Delay::kFeedback, 40.0f);
        h.setParameter(Corella_Delay::kWow, 80.0f);
        Run out;
        std::vector<float> l, r;
        h.processMono(std::vector<float>(64, zero), l, r);
        out.quietAfterReset = recordOf(h)->quietFrames;
        h.processMono(std::vector<float>(9600, zero), l, r);
        h.processMono(producttest::impulse(48000, 37, 0.5f), out.left, out.right);
        return out;
    };
    const Run rested = run(0.0f);
    const Run loops = run(1e-40f);
    EXPECT_EQ(rested.quietAfterReset, Corella_Delay::kLineSize);
    ASSERT_GT(producttest::peak(rested.left, 1000), 0.05f);  // the echoes
    ASSERT_EQ(rested.left.size(), loops.left.size());
    for (size_t i = 0; i < rested.left.size(); ++i) {
        ASSERT_EQ(rested.left[i], loops.left[i]) << "at " << i;
        ASSERT_EQ(rested.right[i], loops.right[i]) << "at " << i;
    }
    restoreFloatingPointMode(saved);
}

// Input below the rest level (a resting reverb's last tail) writes nothing
// above it into the line: the frames count as quiet, and the delay rests as
// soon as the input turns silent; what it drops is below the rest level.
// Input at or above the level, even one whose channels cancel in the line,
// keeps the count at zero.
TEST(Delay, InputBelowTheRestLevelCountsAsQuiet) {
    struct Case {
        const char* name;
        float left, right;  // amplitudes of the input before the silence
        bool quiet;
    };
    const Case cases[] = {{"tiny", 4e-7f, 3e-7f, true},
                          {"cancelling channels", 0.5f, -0.5f, false},
                          {"at the level", 2e-6f, 2e-6f, false}};
    auto respond = [](ModuleHarness& h) {
        std::vector<float> l, r;
        h.processMono(producttest::impulse(48000, 37, 0.5f), l, r);
        return l;
    };
    ModuleHarness clean(new Corella_Delay(nullptr, "Delay1: Delay"));
    clean.setParameter(Corella_Delay::kFeedback, 40.0f);
    std::vector<float> l, r;
    clean.processMono(std::vector<float>(24000, 0.0f), l, r);
    const std::vector<float> reference = respond(clean);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleHarness h(new Corella_Delay(nullptr, "Delay1: Delay"));
        h.setParameter(Corella_Delay::kFeedback, 40.0f);
        std::vector<float> inL(24000 - 64), inR(24000 - 64);
        for (size_t i = 0; i < inL.size(); ++i) {
            const float shape = (i % 7 < 3) ? 1.0f : -0.5f;
            inL[i] = c.left * shape;
            inR[i] = c.right * shape;
        }
        h.process(inL, inR, l, r);
        EXPECT_EQ(recordOf(h)->quietFrames, c.quiet ? Corella_Delay::kLineSize : 0);
        h.processMono(std::vector<float>(64, 0.0f), l, r);  // the first silent span
        if (!c.quiet) continue;
        EXPECT_EQ(producttest::peak(l), 0.0f);
        EXPECT_EQ(producttest::peak(r), 0.0f);
        const std::vector<float> response = respond(h);
        ASSERT_GT(producttest::peak(reference, 1000), 0.05f);
        float apart = 0.0f;
        for (size_t i = 0; i < reference.size(); ++i) apart = std::max(apart, std::fabs(response[i] - reference[i]));
        EXPECT_LT(apart, 1e-5f);
    }
}

// One input sample at the rest level keeps the delay awake wherever it sits
// in a call (either channel, every position), although the other channel
// cancels it in the line, which then holds nothing at that level.
TEST(Delay, OneSampleAtTheRestLevelAnywhereInACallIsHeard) {
    ModuleHarness h(new Corella_Delay(nullptr, "Delay1: Delay"));
    h.setParameter(Corella_Delay::kFeedback, 0.0f);
    auto fill = [&h] {
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t i = 0; i < 64; ++i) h.channel(c)[i] = (i % 3) ? 1e-7f : -1e-7f;
    };
    for (int32_t c = 0; c < 2; ++c) std::fill(h.channel(c), h.channel(c) + 64, 0.0f);
    h.call(0, 4);  // the reset call
    for (int32_t channel = 0; channel < 2; ++channel)
        for (int32_t position = 0; position < 64; ++position) {
            SCOPED_TRACE(testing::Message() << "channel " << channel << ", position " << position);
            fill();
            const int32_t before = recordOf(h)->quietFrames;
            h.call(0, 4);
            EXPECT_EQ(recordOf(h)->quietFrames, std::min(before + 128, Corella_Delay::kLineSize));
            fill();
            const float probe = position % 2 ? -Corella_Delay::kRestLevel : Corella_Delay::kRestLevel;
            h.channel(channel)[position] = probe;
            h.channel(1 - channel)[position] = -probe;
            h.call(0, 4);
            EXPECT_EQ(recordOf(h)->quietFrames, 0);
        }
}

// The line loop runs the three taps in vector lanes; it must give the bits of
// the taps, filters and line write stepped one frame at a time in scalar code
// (the reference). Each case runs both through the same inputs and setting
// changes and compares every output sample, the record and the whole line.
// The cases reach taps shorter than a call (reads of what the call itself
// wrote), the longest tap (reads across the ring's wrap), moving taps, the
// filters' ends, other rates, chunk splits and hot or non-finite input,
// each on every build the processor has (the AVX one of the line loop and
// of the rate changers, and the baseline one).
TEST(Delay, PlaysTheSameBitsAsTheLineSteppedFrameByFrame) {
    struct Case {
        const char* name;
        float rate;
        double tempo;
        producttest::ChunkPattern pattern;
        std::vector<std::pair<int32_t, float>> settings;
    };
    const Case cases[] = {
        {"defaults", 48000.0f, 120.0, {4}, {}},
        {"wow and feedback", 44100.0f, 133.0, {1, 2, 1}, {{Corella_Delay::kWow, 100.0f}, {Corella_Delay::kFeedback, 95.0f},
                                                          {Corella_Delay::kCenterVolume, 70.0f}}},
        {"taps shorter than a call", 48000.0f, 1.0e6, {4}, {{Corella_Delay::kFeedback, 100.0f},
                                                             {Corella_Delay::kCenterVolume, 100.0f},
                                                             {Corella_Delay::kWow, 100.0f}}},
        {"longest taps", 44100.0f, 1.0, {2, 2}, {{Corella_Delay::kLeftDelay, 16.0f}, {Corella_Delay::kFeedback, 60.0f}}},
        {"filter ends", 96000.0f, 90.0, {1, 1, 1, 1}, {{Corella_Delay::kLowPass, 0.0f}, {Corella_Delay::kHighPass, 100.0f},
                                                       {Corella_Delay::kDry, 30.0f}}},
        {"bright", 22050.0f, 240.0, {3, 1}, {{Corella_Delay::kLowPass, 90.0f}, {Corella_Delay::kHighPass, 40.0f},
                                            {Corella_Delay::kSideVolume, 100.0f}}},
        // Without wow the taps hold still between setting changes: where
        // every read of a call predates its writes and does not wrap, the
        // reads and mixes run ahead of the filters. Held taps as the
        // factory sounds set them, across the ring's wrap, and a whole tap
        // of 127 and of 126 frames (1 delay unit at these tempos) against
        // calls of 128 frames.
        {"held taps", 48000.0f, 120.0, {4}, {{Corella_Delay::kWow, 0.0f}, {Corella_Delay::kRightDelay, 6.0f},
                                              {Corella_Delay::kFeedback, 30.0f}, {Corella_Delay::kCenterVolume, 40.0f}}},
        {"held taps across the wrap", 44100.0f, 1.0, {1, 3}, {{Corella_Delay::kWow, 0.0f},
                                                               {Corella_Delay::kLeftDelay, 16.0f},
                                                               {Corella_Delay::kFeedback, 60.0f}}},
        {"held taps a call long", 48000.0f, 1440000.0 / 127.3, {4},
         {{Corella_Delay::kWow, 0.0f}, {Corella_Delay::kLeftDelay, 1.0f}, {Corella_Delay::kCenterDelay, 1.0f},
          {Corella_Delay::kFeedback, 100.0f}, {Corella_Delay::kCenterVolume, 100.0f}}},
        {"held taps a frame under a call", 48000.0f, 1440000.0 / 126.5, {4},
         {{Corella_Delay::kWow, 0.0f}, {Corella_Delay::kLeftDelay, 1.0f}, {Corella_Delay::kCenterDelay, 1.0f},
          {Corella_Delay::kFeedback, 100.0f}, {Corella_Delay::kCenterVolume, 100.0f}}},
    };
    const uint32_t saved = enableDenormalFlushing();
    for (const bool baseline : {false, true})
    for (const Case& c : cases) {
        if (!baseline && !Corella_Delay::hasWidePath() && !OX_Polyphase::hasWidePath()) continue;
        SCOPED_TRACE(testing::Message() << c.name << (baseline ? ", baseline build" : ", wide build"));
        Corella_Delay::useBaselineOnly(baseline);
        OX_Polyphase::useBaselineOnly(baseline);
        ModuleHarness::Options options;
        options.sampleRate = c.rate;
        options.tempo = c.tempo;
        ModuleHarness module(new Corella_Delay(nullptr, "Delay1: Delay"), options);
        ModuleHarness reference(new Corella_Delay(nullptr, "Delay1: Delay"), options);
        reference.entry()->processFunction = &delayreference::processDelay;
        ASSERT_NE(recordOf(module)->line->memory, recordOf(reference)->line->memory);
        for (const auto& [index, value] : c.settings) {
            module.setParameter(index, value);
            reference.setParameter(index, value);
        }
        // Noise with impulses, a hot stretch, non-finite samples, silence.
        std::vector<float> inL(6400), inR(6400);
        uint32_t seed = 12345u;
        for (size_t i = 0; i < inL.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            const float noise = float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 23);
            inL[i] = i < 3200 ? 0.3f * noise : 0.0f;
            inR[i] = i < 3200 ? -0.2f * noise + (i % 997 == 0 ? 1.0f : 0.0f) : 0.0f;
        }
        for (size_t i = 1000; i < 1100; ++i) inL[i] *= 3.0e30f;
        inR[1500] = INFINITY;
        inL[1501] = NAN;
        const float moves[] = {3.0f, 1.0f, 7.5f, 12.0f};
        for (int32_t segment = 0; segment < 4; ++segment) {
            SCOPED_TRACE(testing::Message() << "segment " << segment);
            if (segment > 0) {
                // The taps glide to new times over the next call.
                module.setParameter(Corella_Delay::kCenterDelay, moves[segment]);
                reference.setParameter(Corella_Delay::kCenterDelay, moves[segment]);
                module.setParameter(Corella_Delay::kRightDelay, moves[4 - segment]);
                reference.setParameter(Corella_Delay::kRightDelay, moves[4 - segment]);
            }
            if (segment == 2) {
                module.reset();
                reference.reset();
            }
            std::vector<float> l, r, rl, rr;
            module.process(inL, inR, l, r, c.pattern);
            reference.process(inL, inR, rl, rr, c.pattern);
            ASSERT_EQ(l.size(), rl.size());
            for (size_t i = 0; i < l.size(); ++i) {
                ASSERT_EQ(std::bit_cast<uint32_t>(l[i]), std::bit_cast<uint32_t>(rl[i])) << "left at " << i;
                ASSERT_EQ(std::bit_cast<uint32_t>(r[i]), std::bit_cast<uint32_t>(rr[i])) << "right at " << i;
            }
        }
        const Corella_Delay::Record& a = *recordOf(module);
        const Corella_Delay::Record& b = *recordOf(reference);
        for (int32_t t = 0; t < 3; ++t) EXPECT_EQ(std::bit_cast<uint32_t>(a.tap[t]), std::bit_cast<uint32_t>(b.tap[t]));
        EXPECT_EQ(std::bit_cast<uint32_t>(a.lowPassState), std::bit_cast<uint32_t>(b.lowPassState));
        EXPECT_EQ(std::bit_cast<uint32_t>(a.highPassIn), std::bit_cast<uint32_t>(b.highPassIn));
        EXPECT_EQ(std::bit_cast<uint32_t>(a.highPassOut), std::bit_cast<uint32_t>(b.highPassOut));
        EXPECT_EQ(a.quietFrames, b.quietFrames);
        EXPECT_EQ(a.line->writeIndex, b.line->writeIndex);
        EXPECT_EQ(std::memcmp(a.line->memory, b.line->memory, sizeof(float) * Corella_Delay::kLineSize), 0);
    }
    Corella_Delay::useBaselineOnly(false);
    OX_Polyphase::useBaselineOnly(false);
    restoreFloatingPointMode(saved);
}
