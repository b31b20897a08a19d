// The phaser and flanger: table and procedure choice, LFO rates free and
// synced, stereo offsets, the wet mix, the silence bypass, the flanger's
// taps under out-of-range modulation and both types' bits against their
// earlier procedures.
#include "product/Corella_Phaser.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>

#include "ModuleHarness.h"
#include "OrvexFrame/engine/OX_DenormalFlushing.h"
#include "reference/PhaserReference.h"

using producttest::ModuleHarness;

namespace {

Corella_Phaser::Record* phaserRecordOf(ModuleHarness& h) {
    return static_cast<Corella_Phaser::Record*>(h.entry()->staticRecord);
}

ModuleHarness* makePhaser(int type) {
    auto* h = new ModuleHarness(new Corella_Phaser(nullptr, "Phase1: Phaser"));
    h->setParameter(Corella_Phaser::kType, float(type));
    return h;
}

float maxDifference(const std::vector<float>& a, const std::vector<float>& b) {
    float m = 0.0f;
    for (size_t i = 0; i < a.size(); ++i) m = std::fmax(m, std::fabs(a[i] - b[i]));
    return m;
}

}  // namespace

TEST(Phaser, TableNamesAndProcedureChoice) {
    ModuleHarness h(new Corella_Phaser(nullptr, "Phase1: Phaser"));
    auto* p = h.module<Corella_Phaser>();
    EXPECT_EQ(p->getNumParameters(), 9);
    EXPECT_EQ(p->getStaticStateSize(), 3968);
    EXPECT_EQ(p->getInstanceStateSize(), 36);
    EXPECT_FALSE(p->clampsModulation());
    const struct {
        const char* name;
        int kind;
        float minimum, maximum, defaultValue;
        uint32_t flags, order;
    } rows[] = {{"Type", 0, 0, 1, 0, 0x24, 0},    {"Rate", 1, 0, 100, 50, 0xF, 0},    {"FB", 1, 0, 100, 0, 0xF, 0},
                {"Stereo", 1, -50, 50, 0, 0xF, 0}, {"Sync", 0, 0, 1, 0, 0x4, 0},      {"Phase", 1, 0, 100, 0, 0xF, 0},
                {"Wet", 1, 0, 100, 100, 0xF, 0},   {"Depth", 1, 0, 100, 100, 0xF, 3620}, {"Center", 1, 0, 100, 50, 0xF, 3620}};
    for (int i = 0; i < 9; ++i) {
        const ParamInfo* info = p->getParameterInfo(i);
        ASSERT_NE(info, nullptr);
        EXPECT_STREQ(info->shortName, rows[i].name);
        EXPECT_EQ(info->baseKind(), rows[i].kind) << rows[i].name;
        EXPECT_EQ(info->minValue, rows[i].minimum) << rows[i].name;
        EXPECT_EQ(info->maxValue, rows[i].maximum) << rows[i].name;
        EXPECT_EQ(info->defaultValue, rows[i].defaultValue) << rows[i].name;
        EXPECT_EQ(info->flags, rows[i].flags) << rows[i].name;
        EXPECT_EQ(info->automationOrder, rows[i].order) << rows[i].name;
    }
    EXPECT_STREQ(p->getParameterInfo(2)->longName, "Feedback");
    const OX_String32* names = nullptr;
    ASSERT_EQ(p->getValueNames(0, &names), 2);
    EXPECT_STREQ(names[0], "Stoned");
    EXPECT_STREQ(names[1], "Flanged");
    EXPECT_EQ(p->getValueNames(1, &names), 0);
    EXPECT_EQ(p->getParameterNameList().size(), 9u);
    EXPECT_EQ(p->getParameterNameMap().at("FB"), "Feedback");

    EXPECT_EQ(h.entry()->processFunction, &Corella_Phaser::processPhaser);
    h.setParameter(Corella_Phaser::kType, 1.0f);
    EXPECT_EQ(h.entry()->processFunction, &Corella_Phaser::processFlanger);
    h.setParameter(Corella_Phaser::kType, 0.0f);
    EXPECT_EQ(h.entry()->processFunction, &Corella_Phaser::processPhaser);
}

TEST(Phaser, FreeRunningRates) {
    const struct {
        float rate;
        float hertz;
    } cases[] = {{0, 0.0333f}, {25, 0.0833f}, {50, 0.4f}, {75, 1.55f}, {100, 5.0f}};
    for (const auto& c : cases) EXPECT_NEAR(Corella_Phaser::freeRate(c.rate), c.hertz, c.hertz * 0.01f) << c.rate;

    // The module's LFO advances by that rate: 1.55 cycles in one second.
    for (int type : {0, 1}) {
        std::unique_ptr<ModuleHarness> h(makePhaser(type));
        h->setParameter(Corella_Phaser::kRate, 75.0f);
        std::vector<float> l, r;
        h->processMono(producttest::sine(48000, 220.0f, 48000.0f, 0.5f), l, r);
        EXPECT_NEAR(phaserRecordOf(*h)->lfoPhase, 0.55f, 0.01f) << type;
    }
}

TEST(Phaser, SyncedRateFollowsTheTempoAndTheSongPosition) {
    std::unique_ptr<ModuleHarness> h(makePhaser(0));
    h->setParameter(Corella_Phaser::kSync, 1.0f);
    h->setParameter(Corella_Phaser::kRate, 4.0f);  // four quarter notes per cycle
    h->globals()->currentQuarter = 5.0;
    std::vector<float> l, r;
    h->processMono(producttest::sine(64, 220.0f, 48000.0f, 0.5f), l, r);
    // Starts at 5/4 of a cycle, then runs 0.5 cycles per second at 120 BPM.
    EXPECT_NEAR(phaserRecordOf(*h)->lfoPhase, 0.25f + 0.5f * 64.0f / 48000.0f, 1e-5f);
    h->processMono(producttest::sine(48000, 220.0f, 48000.0f, 0.5f), l, r);
    EXPECT_NEAR(phaserRecordOf(*h)->lfoPhase, 0.75f + 0.5f * 64.0f / 48000.0f, 1e-3f);

    // Below an eighth of a quarter the rate holds at 0.125: 16 Hz at 120 BPM.
    h->setParameter(Corella_Phaser::kRate, 0.01f);
    const float before = phaserRecordOf(*h)->lfoPhase;
    h->processMono(producttest::sine(960, 220.0f, 48000.0f, 0.5f), l, r);  // 20 ms
    EXPECT_NEAR(std::fmod(phaserRecordOf(*h)->lfoPhase - before + 1.0f, 1.0f), 0.32f, 1e-3f);
}

TEST(Phaser, StereoOffsetsBetweenTheChannels) {
    const auto in = producttest::sine(24000, 330.0f, 48000.0f, 0.5f);
    auto run = [&](int type, float stereo) {
        std::unique_ptr<ModuleHarness> h(makePhaser(type));
        h->setParameter(Corella_Phaser::kRate, 60.0f);
        h->setParameter(Corella_Phaser::kFeedback, 50.0f);
        h->setParameter(Corella_Phaser::kStereo, stereo);
        std::vector<float> l, r;
        h->processMono(in, l, r);
        return maxDifference(l, r);
    };
    EXPECT_EQ(run(0, 0.0f), 0.0f);
    EXPECT_GT(run(0, 25.0f), 0.1f);   // half a cycle apart
    EXPECT_LT(run(0, 50.0f), 1e-3f);  // a whole cycle: in step again
    EXPECT_EQ(run(1, 0.0f), 0.0f);
    EXPECT_GT(run(1, 50.0f), 0.05f);  // a quarter cycle apart
}

TEST(Phaser, WetMix) {
    const auto in = producttest::sine(24000, 1000.0f, 48000.0f, 0.5f);
    for (int type : {0, 1}) {
        std::unique_ptr<ModuleHarness> h(makePhaser(type));
        h->setParameter(Corella_Phaser::kWet, 0.0f);
        std::vector<float> l, r;
        h->processMono(in, l, r);
        EXPECT_NEAR(producttest::binMagnitude(l, 12000, 12000, 1000.0, 48000.0), 0.5, 0.005) << type;
    }
    // Modulation may push "Wet" out of range: it is held at 1.
    std::vector<float> full, beyond, r;
    {
        std::unique_ptr<ModuleHarness> h(makePhaser(0));
        h->processMono(in, full, r);
    }
    {
        std::unique_ptr<ModuleHarness> h(makePhaser(0));
        h->storeRaw(Corella_Phaser::kWet, 500.0f);
        h->processMono(in, beyond, r);
    }
    EXPECT_EQ(full, beyond);
}

// After 21 silent calls silent input passes straight through; input that is
// not silent is processed even when its samples sum to zero.
TEST(Phaser, SilenceBypassTestsTheAbsoluteSum) {
    for (int type : {0, 1}) {
        std::unique_ptr<ModuleHarness> h(makePhaser(type));
        std::vector<float> l, r;
        h->processMono(std::vector<float>(64 * 30, 0.0f), l, r);
        EXPECT_GE(phaserRecordOf(*h)->silentCalls, 21);
        // Whole cycles of a 16-sample square wave: the signed sum is exactly 0.
        std::vector<float> square(64 * 20);
        for (size_t i = 0; i < square.size(); ++i) square[i] = (i / 8) % 2 ? -0.5f : 0.5f;
        h->processMono(square, l, r);
        EXPECT_GT(maxDifference(l, square), 0.05f) << type;
        EXPECT_EQ(phaserRecordOf(*h)->silentCalls, 0);
        // The tail still sounds after the input stops.
        h->processMono(std::vector<float>(64, 0.0f), l, r);
        EXPECT_GT(producttest::peak(l), 1e-4f) << type;
    }
}

TEST(Phaser, FlangerTapsStayInsideTheLine) {
    for (float centre : {-1e6f, 1e6f}) {
        std::unique_ptr<ModuleHarness> h(makePhaser(1));
        h->storeRaw(Corella_Phaser::kCenter, centre);
        h->storeRaw(Corella_Phaser::kDepth, 1e4f);
        h->storeRaw(Corella_Phaser::kFeedback, 1e3f);
        std::vector<float> l, r;
        h->processMono(producttest::sine(9600, 440.0f, 48000.0f, 0.8f), l, r);
        EXPECT_TRUE(producttest::allFinite(l));
        EXPECT_LT(producttest::peak(l), 10.0f);
    }
}

TEST(Phaser, ChunkSplitsGiveTheSameSamples) {
    const auto in = producttest::sine(4096, 700.0f, 48000.0f, 0.6f);
    for (int type : {0, 1}) {
        std::vector<float> reference, l, r;
        for (const producttest::ChunkPattern& pattern :
             {producttest::ChunkPattern{4}, producttest::ChunkPattern{2, 2}, producttest::ChunkPattern{1, 1, 1, 1}}) {
            std::unique_ptr<ModuleHarness> h(makePhaser(type));
            h->processMono(in, l, r, pattern);
            if (reference.empty())
                reference = l;
            else
                EXPECT_EQ(l, reference) << type;
        }
    }
}

// Both types against their earlier procedures (the reference): the phaser's
// four stages written out, their changes picked by masks, against the
// procedure that looped over the stages and multiplied each change by the
// sign of the stage's input; the flanger with its lines and filter
// coefficients held in locals against the one that went through the record
// for every read and write. Each case runs both through the same input and
// setting changes and compares every output sample and the states (the
// stages', or the flanger's filter and lines). The input has stretches of
// exact zeros (inputs of 0 to the stages, where the sign is 0), both signs, a
// hot stretch that drives the stages to their curve's limit and the
// flanger's feedback into its saturation, non-finite samples (which the
// module screens) and silence long enough for the bypass. Every case runs
// on each build the processor has: the AVX one of the phaser's stages and
// of the rate changers, and the baseline one.
TEST(Phaser, PlaysTheSameBitsAsItsEarlierProcedures) {
    struct Case {
        const char* name;
        float rate;
        producttest::ChunkPattern pattern;
        int32_t type;
        std::vector<std::pair<int32_t, float>> settings;
    };
    const Case cases[] = {
        {"defaults", 48000.0f, {4}, Corella_Phaser::kStoned, {}},
        {"full feedback, stereo, phase", 44100.0f, {1, 2, 1}, Corella_Phaser::kStoned,
         {{Corella_Phaser::kFeedback, 100.0f}, {Corella_Phaser::kStereo, -50.0f}, {Corella_Phaser::kPhase, 30.0f}}},
        {"deep and low, synced", 96000.0f, {2, 2}, Corella_Phaser::kStoned,
         {{Corella_Phaser::kSync, 1.0f}, {Corella_Phaser::kRate, 0.25f}, {Corella_Phaser::kCenter, 0.0f},
          {Corella_Phaser::kFeedback, 60.0f}}},
        {"fast, shallow, dry", 22050.0f, {1, 1, 1, 1}, Corella_Phaser::kStoned,
         {{Corella_Phaser::kRate, 100.0f}, {Corella_Phaser::kDepth, 10.0f}, {Corella_Phaser::kCenter, 100.0f},
          {Corella_Phaser::kWet, 0.0f}}},
        {"flanger, defaults", 48000.0f, {4}, Corella_Phaser::kFlanged, {}},
        {"flanger, full feedback, stereo, phase, low centre", 44100.0f, {1, 2, 1}, Corella_Phaser::kFlanged,
         {{Corella_Phaser::kFeedback, 100.0f}, {Corella_Phaser::kStereo, -50.0f}, {Corella_Phaser::kPhase, 30.0f},
          {Corella_Phaser::kCenter, 0.0f}}},
        {"flanger, deep and high, synced", 96000.0f, {2, 2}, Corella_Phaser::kFlanged,
         {{Corella_Phaser::kSync, 1.0f}, {Corella_Phaser::kRate, 0.25f}, {Corella_Phaser::kCenter, 100.0f},
          {Corella_Phaser::kFeedback, 60.0f}}},
        {"flanger, fast, shallow, dry", 22050.0f, {1, 1, 1, 1}, Corella_Phaser::kFlanged,
         {{Corella_Phaser::kRate, 100.0f}, {Corella_Phaser::kDepth, 10.0f}, {Corella_Phaser::kWet, 0.0f}}},
        // Feedback taps that sweep through the length of a stretch of taps
        // (64 frames), the channels apart: a stretch whose feedback reads
        // all reach back before its first write filters them first, the
        // others frame by frame.
        {"flanger, feedback taps about a stretch long", 22050.0f, {1, 3}, Corella_Phaser::kFlanged,
         {{Corella_Phaser::kRate, 70.0f}, {Corella_Phaser::kCenter, 100.0f}, {Corella_Phaser::kPhase, 28.0f},
          {Corella_Phaser::kStereo, 20.0f}, {Corella_Phaser::kFeedback, 60.0f}}},
    };
    const uint32_t saved = enableDenormalFlushing();
    for (const bool baseline : {false, true})
    for (const Case& c : cases) {
        if (!baseline && !Corella_Phaser::hasWidePath() && !OX_Polyphase::hasWidePath()) continue;
        SCOPED_TRACE(testing::Message() << c.name << (baseline ? ", baseline build" : ", wide build"));
        Corella_Phaser::useBaselineOnly(baseline);
        OX_Polyphase::useBaselineOnly(baseline);
        ModuleHarness::Options options;
        options.sampleRate = c.rate;
        ModuleHarness module(new Corella_Phaser(nullptr, "Phase1: Phaser"), options);
        ModuleHarness reference(new Corella_Phaser(nullptr, "Phase1: Phaser"), options);
        module.setParameter(Corella_Phaser::kType, float(c.type));
        reference.setParameter(Corella_Phaser::kType, float(c.type));
        for (const auto& [index, value] : c.settings) {
            module.setParameter(index, value);
            reference.setParameter(index, value);
        }
        const bool flanger = c.type == Corella_Phaser::kFlanged;
        ASSERT_EQ(module.entry()->processFunction,
                  flanger ? &Corella_Phaser::processFlanger : &Corella_Phaser::processPhaser);
        reference.entry()->processFunction = flanger ? &phaserreference::processFlanger : &phaserreference::processPhaser;
        std::vector<float> inL(8192), inR(8192);
        uint32_t seed = 2024u;
        for (size_t i = 0; i < inL.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            const float noise = float(int32_t(seed >> 8) - (1 << 23)) / float(1 << 23);
            const bool zeros = (i / 256) % 5 == 1;
            inL[i] = i < 4096 && !zeros ? 0.5f * noise : 0.0f;
            inR[i] = i < 4096 && !zeros ? -0.7f * noise + (i % 911 == 0 ? 1.0f : 0.0f) : 0.0f;
        }
        for (size_t i = 2000; i < 2300; ++i) inL[i] *= 1.0e6f;
        inR[3000] = INFINITY;
        inL[3001] = NAN;
        for (int32_t segment = 0; segment < 3; ++segment) {
            SCOPED_TRACE(testing::Message() << "segment " << segment);
            if (segment == 1) {
                // The wet mix glides over the next call.
                module.setParameter(Corella_Phaser::kWet, 35.0f);
                reference.setParameter(Corella_Phaser::kWet, 35.0f);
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
        const Corella_Phaser::Record& a = *phaserRecordOf(module);
        const Corella_Phaser::Record& b = *phaserRecordOf(reference);
        for (int32_t s = 0; s < 8; ++s) {
            EXPECT_EQ(std::bit_cast<uint32_t>(a.stage[s].state), std::bit_cast<uint32_t>(b.stage[s].state)) << s;
            EXPECT_EQ(std::bit_cast<uint32_t>(a.stage[s].previousInput), std::bit_cast<uint32_t>(b.stage[s].previousInput))
                << s;
        }
        for (int32_t ch = 0; ch < 2; ++ch) {
            EXPECT_EQ(std::bit_cast<uint32_t>(a.feedback[ch]), std::bit_cast<uint32_t>(b.feedback[ch])) << ch;
            for (int32_t k = 0; k < 2; ++k)
                EXPECT_EQ(std::bit_cast<uint32_t>(a.lowPassState[ch][k]), std::bit_cast<uint32_t>(b.lowPassState[ch][k]))
                    << ch << " " << k;
            if (flanger) {
                ASSERT_TRUE(a.line[ch] && b.line[ch] && a.line[ch]->memory != b.line[ch]->memory);
                EXPECT_EQ(a.line[ch]->writeIndex, b.line[ch]->writeIndex) << ch;
                EXPECT_EQ(std::memcmp(a.line[ch]->memory, b.line[ch]->memory, sizeof(float) * Corella_Phaser::kLineSize), 0)
                    << "line " << ch;
            }
        }
        for (int32_t k = 0; k < 5; ++k)
            EXPECT_EQ(std::bit_cast<uint32_t>(a.coefficient[k]), std::bit_cast<uint32_t>(b.coefficient[k])) << k;
        EXPECT_EQ(a.silentCalls, b.silentCalls);
    }
    Corella_Phaser::useBaselineOnly(false);
    OX_Polyphase::useBaselineOnly(false);
    restoreFloatingPointMode(saved);
}

// Without feedback the phaser's stages run as a pipeline, which takes each
// frame's first stage input as the blocked input alone; the frame-by-frame
// procedure adds gain 0 times the last frame's output, which changes it
// where that output is not finite (0 * infinity is NaN) or the input is -0.
// A record left with infinite feedback outputs must play as the reference
// does, calls of one chunk and of four, on each build.
TEST(Phaser, WithoutFeedbackPlaysTheFrameByFrameBitsWhereTheFeedbackIsNotFinite) {
    const uint32_t saved = enableDenormalFlushing();
    for (const bool baseline : {false, true}) {
        if (!baseline && !Corella_Phaser::hasWidePath() && !OX_Polyphase::hasWidePath()) continue;
        SCOPED_TRACE(baseline ? "baseline build" : "wide build");
        Corella_Phaser::useBaselineOnly(baseline);
        OX_Polyphase::useBaselineOnly(baseline);
        ModuleHarness module(new Corella_Phaser(nullptr, "Phase1: Phaser"));
        ModuleHarness reference(new Corella_Phaser(nullptr, "Phase1: Phaser"));
        reference.entry()->processFunction = &phaserreference::processPhaser;
        std::vector<float> in(256);
        for (size_t i = 0; i < in.size(); ++i) in[i] = 0.3f * std::sin(0.05f * float(i));
        std::vector<float> l, r, rl, rr;
        module.processMono(in, l, r);
        reference.processMono(in, rl, rr);
        for (const producttest::ChunkPattern& pattern : {producttest::ChunkPattern{4}, producttest::ChunkPattern{1, 3}}) {
            for (ModuleHarness* h : {&module, &reference}) {
                phaserRecordOf(*h)->feedback[0] = INFINITY;
                phaserRecordOf(*h)->feedback[1] = -INFINITY;
            }
            module.processMono(in, l, r, pattern);
            reference.processMono(in, rl, rr, pattern);
            ASSERT_TRUE(std::isnan(rl[0]));  // the NaN reached the output
            for (size_t i = 0; i < l.size(); ++i) {
                ASSERT_EQ(std::bit_cast<uint32_t>(l[i]), std::bit_cast<uint32_t>(rl[i])) << "left at " << i;
                ASSERT_EQ(std::bit_cast<uint32_t>(r[i]), std::bit_cast<uint32_t>(rr[i])) << "right at " << i;
            }
        }
    }
    Corella_Phaser::useBaselineOnly(false);
    OX_Polyphase::useBaselineOnly(false);
    restoreFloatingPointMode(saved);
}
