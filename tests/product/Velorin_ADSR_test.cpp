// The envelope: stage timings at 48 kHz, the note-on and takeover rules,
// loop mode, velocity and rate modulation, and the trigger modes that follow
// an LFO or the sequencer rows through trigger messages.
#include "product/Velorin_ADSR.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ModSourceRack.h"
#include "OrvexFrame/manager/OX_AudioMan.h"
#include "ObjectLibrary/OX_Lfo.h"

using producttest::ModSourceRack;
using producttest::VoiceGroup;

namespace {

using V = Velorin_ADSR;

struct Env {
    explicit Env(ModSourceRack::Options o = {}) : rack(o) {
        env = rack.add(new Velorin_ADSR(nullptr, "ENV1: Env1"));
        lane = env->getFirstModSource();
    }
    V::Voice* record(int32_t voice = 0) const {
        return static_cast<V::Voice*>(OX_ModSourceKit::recordOfVoice(env, voice));
    }
    // Renders until `done` holds after a span (at most `limit` spans);
    // answers the samples rendered.
    template <class Done>
    long renderUntil(Done done, long limit) {
        for (long s = 1; s <= limit; ++s) {
            rack.span();
            if (done()) return s * 64;
        }
        return -1;
    }
    ModSourceRack rack;
    Velorin_ADSR* env = nullptr;
    int32_t lane = 0;
};

// Sample index of the first output value at or above `level` (values are
// one per 4 samples), rendering at most `seconds`.
long samplesToReach(Env& e, float level, double seconds) {
    const auto values = e.rack.collect(e.lane, int32_t(seconds * 48000.0 / 64.0));
    const long i = producttest::firstValue(values, [level](float v) { return v >= level; });
    return i < 0 ? -1 : 4 * i;
}

// Whether two voice records hold the same stage and running values, bit for bit.
bool sameRecord(const V::Voice* a, const V::Voice* b) {
    return a->stage == b->stage && a->fresh == b->fresh &&
           std::bit_cast<uint32_t>(a->level) == std::bit_cast<uint32_t>(b->level) &&
           std::bit_cast<uint32_t>(a->output) == std::bit_cast<uint32_t>(b->output) &&
           std::bit_cast<uint32_t>(a->amplitude) == std::bit_cast<uint32_t>(b->amplitude);
}

}  // namespace

TEST(Velorin_ADSR, LayoutNamesAndTable) {
    Env e;
    EXPECT_STREQ(e.env->getLabel(), "ADSR 1");
    Velorin_ADSR env3(nullptr, "ENV3: Env3");
    EXPECT_STREQ(env3.getLabel(), "ADSR 3");
    EXPECT_EQ(env3.getStaticStateSize(), 44);
    EXPECT_EQ(env3.getInstanceStateSize(), 80);
    EXPECT_EQ(env3.getFlags() & 0x40020u, 0x40020u);
    EXPECT_EQ(env3.getNumParameters(), 18);
    EXPECT_EQ(env3.getNumModOutputs(), 1);
    // Words 11 (own output) and 18 sit between the parameters.
    auto* P = e.env->params();
    EXPECT_EQ(e.env->getParameterPointer(V::kConstantRate), &P->constantRate);
    EXPECT_EQ(e.env->getParameterPointer(V::kTrigger), &P->trigger);
    EXPECT_EQ(e.env->getParameterPointer(V::kLabel), static_cast<const void*>(e.env->getLabel()));
    EXPECT_EQ(e.env->getParameterPointer(18), nullptr);
    EXPECT_EQ(P->outputIndex, e.lane);
    OX_ModSourceName name{};
    e.env->getModSourceName(0, &name);
    EXPECT_STREQ(name.name, "Env1");
    EXPECT_EQ(name.flags, 0x590000);
    Velorin_ADSR free(nullptr, "ENV2: Env2", false);
    free.getModSourceName(0, &name);
    EXPECT_EQ(name.flags, 0x90000);
    // "Trig" widens to the name list; value names exist only for it.
    EXPECT_EQ(e.env->getParameterInfo(V::kTrigger)->maxValue, 1.0f);
    e.env->setTriggerNames(V::productTriggerNames(), V::kProductTriggerNames);
    EXPECT_EQ(e.env->getParameterInfo(V::kTrigger)->maxValue, 5.0f);
    const OX_String32* names = nullptr;
    EXPECT_EQ(e.env->getValueNames(V::kTrigger, &names), 6);
    EXPECT_STREQ(names[2], "LFO1");
    EXPECT_EQ(e.env->getValueNames(V::kAttack, &names), 0);
    EXPECT_EQ(e.env->getValueNames(40, &names), 0);
}

// The stage formulas at 48 kHz: t = 2000 (k/100)^3, one coefficient per
// value of exp(ln 1e-8 / (t 0.01 fs)).
TEST(Velorin_ADSR, StageTimingsAt48k) {
    {  // Attack 50 reaches 100 after 53088 samples, to the chunk.
        Env e;
        e.rack.set(e.env, V::kAttack, 50.0f);
        e.rack.gate(e.env, 0, OX_ModuleKit::kGateOn);
        const long at = samplesToReach(e, 1.0f, 1.2);
        EXPECT_GE(at, 53088 - 16);
        EXPECT_LE(at, 53088);
        EXPECT_EQ(e.record()->stage, V::kSustainStage);  // decay 50 to sustain 100 ends at once
    }
    {  // Release 20 falls from 100 to 0 in about 0.160 s.
        Env e;
        e.rack.set(e.env, V::kAttack, 0.0f);
        e.rack.set(e.env, V::kDecay, 0.0f);
        e.rack.gate(e.env, 0, OX_ModuleKit::kGateOn);
        e.rack.span();
        EXPECT_FLOAT_EQ(e.rack.lane(e.lane)[15], 1.0f);
        e.rack.gate(e.env, 0, OX_ModuleKit::kGateOff);
        const long samples = e.renderUntil([&] { return e.rack.activity(e.lane) == 0; }, 48000 / 64);
        EXPECT_NEAR(double(samples) / 48000.0, 0.160, 0.003);
        EXPECT_EQ(e.record()->stage, V::kIdle);
    }
    {  // Decay 50 to sustain 50 in about 2.134 s.
        Env e;
        e.rack.set(e.env, V::kAttack, 0.0f);
        e.rack.set(e.env, V::kSustain, 50.0f);
        e.rack.gate(e.env, 0, OX_ModuleKit::kGateOn);
        const long samples = e.renderUntil([&] { return e.record()->stage == V::kSustainStage; }, 3 * 48000 / 64);
        EXPECT_NEAR(double(samples) / 48000.0, 2.134, 0.002);
        for (int i = 0; i < 200; ++i) e.rack.span();
        EXPECT_NEAR(e.rack.lane(e.lane)[15], 0.5f, 1e-3f);
    }
}

TEST(Velorin_ADSR, NoteOnStartsAtTheFirstNonEmptyStage) {
    struct Case {
        float attack, decay, sustain, fallRise;
        int32_t stage;
        float firstValue;
    };
    const Case cases[] = {
        {10, 50, 100, 0, V::kAttackStage, -1},  // rises from 0
        {0, 50, 100, 0, V::kDecayStage, 1.0f},  // starts at full level
        {0, 0, 40, 0, V::kSustainStage, 0.4f},
        {0, 0, 0, 0, V::kIdle, 0.0f},
    };
    for (const Case& c : cases) {
        Env e;
        e.rack.set(e.env, V::kAttack, c.attack);
        e.rack.set(e.env, V::kDecay, c.decay);
        e.rack.set(e.env, V::kSustain, c.sustain);
        e.rack.set(e.env, V::kFallRise, c.fallRise);
        e.rack.gate(e.env, 0, OX_ModuleKit::kGateOn);
        EXPECT_EQ(e.record()->stage, c.stage) << c.attack << " " << c.decay << " " << c.sustain;
        e.rack.span();
        const float first = e.rack.lane(e.lane)[0];
        if (c.firstValue >= 0.0f)
            EXPECT_NEAR(first, c.firstValue, 0.01f) << c.attack << " " << c.decay << " " << c.sustain;
        else
            EXPECT_LT(first, 0.2f);
        if (c.stage == V::kIdle) {
            EXPECT_EQ(e.rack.activity(e.lane), 0);
            for (int i = 0; i < 16; ++i) EXPECT_EQ(e.rack.lane(e.lane)[i], 0.0f);
        }
    }
}

// The attack aims at 115 and is held at 100; the level never shows more.
TEST(Velorin_ADSR, AttackNeverExceedsFullLevelAndDecayPassesBelowSustainOnlyBriefly) {
    Env e;
    e.rack.set(e.env, V::kAttack, 5.0f);
    e.rack.set(e.env, V::kDecay, 5.0f);
    e.rack.set(e.env, V::kSustain, 60.0f);
    e.rack.gate(e.env, 0, OX_ModuleKit::kGateOn);
    const auto values = e.rack.collect(e.lane, 48000 / 64);
    float peak = 0.0f;
    for (float v : values) peak = std::fmax(peak, v);
    EXPECT_EQ(peak, 1.0f);
    EXPECT_NEAR(values.back(), 0.6f, 1e-3f);
}

TEST(Velorin_ADSR, LoopModeRepeatsWhileHeldAndStopsAfterTheRelease) {
    Env e;
    e.env->setTriggerNames(V::productTriggerNames(), V::kProductTriggerNames);
    e.rack.set(e.env, V::kTrigger, 1.0f);  // "Loop"
    EXPECT_EQ(e.env->getTriggerMode(), V::kLoop);
    e.rack.set(e.env, V::kAttack, 10.0f);
    e.rack.set(e.env, V::kDecay, 10.0f);
    e.rack.set(e.env, V::kSustain, 50.0f);
    e.rack.set(e.env, V::kRelease, 10.0f);
    e.rack.gate(e.env, 0, OX_ModuleKit::kGateOn);
    // Count attacks: rises above 0.9 after falls below 0.05.
    int attacks = 0;
    bool low = true;
    for (int s = 0; s < 2 * 48000 / 64; ++s) {
        e.rack.span();
        for (int i = 0; i < 16; ++i) {
            const float v = e.rack.lane(e.lane)[i];
            if (low && v > 0.9f) ++attacks, low = false;
            if (v < 0.05f) low = true;
        }
    }
    EXPECT_GE(attacks, 3);
    e.rack.gate(e.env, 0, OX_ModuleKit::kGateOff);
    const long samples = e.renderUntil([&] { return e.record()->stage == V::kIdle; }, 48000 / 64);
    EXPECT_GT(samples, 0);
    for (int i = 0; i < 100; ++i) e.rack.span();
    EXPECT_EQ(e.rack.activity(e.lane), 0);
}

TEST(Velorin_ADSR, VelocityScalesAndTakeoverKeepsTheOutputContinuous) {
    Env e;
    e.rack.set(e.env, V::kAttack, 0.0f);
    e.rack.set(e.env, V::kDecay, 0.0f);
    e.rack.set(e.env, V::kVelocity, 100.0f);
    e.rack.gate(e.env, 0, OX_ModuleKit::kGateOn, 0.5f);
    e.rack.span();
    EXPECT_NEAR(e.rack.lane(e.lane)[15], 0.5f, 1e-4f);
    // Velocity 0 makes the velocity irrelevant.
    e.rack.set(e.env, V::kVelocity, 0.0f);
    e.rack.gate(e.env, 0, OX_ModuleKit::kGateOn, 0.2f);
    e.rack.span();
    EXPECT_NEAR(e.rack.lane(e.lane)[15], 1.0f, 1e-4f);

    // A takeover with another velocity: the level is recomputed from the
    // last output, so the next value continues where the last one ended.
    Env t;
    t.rack.set(t.env, V::kAttack, 30.0f);
    t.rack.set(t.env, V::kVelocity, 100.0f);
    t.rack.gate(t.env, 0, OX_ModuleKit::kGateOn, 1.0f);
    for (int i = 0; i < 100; ++i) t.rack.span();
    const float before = t.rack.lane(t.lane)[15];
    ASSERT_GT(before, 0.05f);
    ASSERT_LT(before, 0.95f);
    t.rack.gate(t.env, 0, OX_ModuleKit::kGateTakeOver, 0.5f);
    EXPECT_NEAR(t.record()->level * 0.005f, before, 1e-4f);
}

// A takeover of a voice untouched since a reset counts as a new note.
TEST(Velorin_ADSR, TakeoverOfAnUntouchedVoiceIsANewNote) {
    Env e;
    e.rack.set(e.env, V::kAttack, 20.0f);
    ASSERT_EQ(e.record()->untouched, 1);
    e.rack.gate(e.env, 0, OX_ModuleKit::kGateTakeOver, 1.0f);
    EXPECT_EQ(e.record()->untouched, 0);
    EXPECT_EQ(e.record()->stage, V::kAttackStage);
    EXPECT_EQ(e.record()->level, 0.0f);
}

// A voice never played rests at 0 (a zeroed record would read as an attack
// rising to the sustain with no note), and its first note still starts at
// the attack.
TEST(Velorin_ADSR, AVoiceNeverPlayedRestsUntilItsFirstNote) {
    Env e;
    e.rack.set(e.env, V::kAttack, 20.0f);
    e.rack.set(e.env, V::kSustain, 80.0f);
    EXPECT_EQ(e.record()->stage, V::kIdle);
    const auto resting = e.rack.collect(e.lane, 100);
    EXPECT_EQ(producttest::firstValue(resting, [](float v) { return v != 0.0f; }), -1);
    e.rack.gate(e.env, 0, OX_ModuleKit::kGateOn, 1.0f);
    EXPECT_EQ(e.record()->stage, V::kAttackStage);
    EXPECT_GT(samplesToReach(e, 0.5f, 1.0), 0);
}

// Rate modulation +1 with "RMod" 100 makes a segment 32 times longer, -1
// 32 times shorter.
// A sustain that has settled follows a change of its level, of the decay
// time that drives it and of the sample rate: after each change the distance
// to the target shrinks by the coefficient of the new time and rate per value.
TEST(Velorin_ADSR, ASettledSustainFollowsLevelTimeAndRateChanges) {
    Env e;
    e.rack.set(e.env, V::kAttack, 0.0f);
    e.rack.set(e.env, V::kDecay, 20.0f);
    e.rack.set(e.env, V::kSustain, 70.0f);
    e.rack.gate(e.env, 0, OX_ModuleKit::kGateOn);
    for (int i = 0; i < 1500; ++i) e.rack.span();
    ASSERT_EQ(e.record()->stage, V::kSustainStage);
    const float settled = e.rack.lane(e.lane)[15];
    EXPECT_NEAR(settled, 0.70f, 1e-4f);
    EXPECT_EQ(e.rack.lane(e.lane)[0], settled);

    struct Change {
        float decay, sustain, rate;
    };
    for (const Change& c : {Change{20.0f, 30.0f, 48000.0f}, Change{60.0f, 70.0f, 48000.0f},
                            Change{60.0f, 30.0f, 96000.0f}, Change{20.0f, 50.0f, 96000.0f}}) {
        SCOPED_TRACE(testing::Message() << "decay " << c.decay << ", sustain " << c.sustain << ", rate " << c.rate);
        e.rack.set(e.env, V::kDecay, c.decay);
        e.rack.set(e.env, V::kSustain, c.sustain);
        e.rack.setSampleRate(c.rate);
        const double expected = V::coefficient(V::baseTime(c.decay), c.rate);
        const auto values = e.rack.collect(e.lane, 2);
        const double target = c.sustain * 0.01;
        for (size_t i = 17; i < values.size(); ++i) {
            const double ratio = (double(values[i]) - target) / (double(values[i - 1]) - target);
            EXPECT_NEAR(ratio, expected, 2e-6) << "value " << i;
        }
        for (int i = 0; i < 1000; ++i) e.rack.span();
    }
}

// A stage's setting follows each parameter it is made from while the stage
// runs, call after call: after the change the voice plays the bits of an
// envelope that starts from the voice's record with the new settings.
TEST(Velorin_ADSR, EachStageFollowsAChangeOfEveryParameterItReadsWhileItRuns) {
    struct Case {
        const char* what;
        float attack, decay, sustain, fallRise, range;
        bool released;  // the key goes up before the change (the release runs)
        int32_t stage;  // the stage the change meets
        int32_t parameter;
        float value;
    };
    const Case cases[] = {
        {"attack", 60.0f, 20.0f, 70.0f, 0.0f, 100.0f, false, V::kAttackStage, V::kAttack, 30.0f},
        {"decay", 0.0f, 60.0f, 40.0f, 0.0f, 100.0f, false, V::kDecayStage, V::kDecay, 25.0f},
        {"decay's sustain", 0.0f, 60.0f, 40.0f, 0.0f, 100.0f, false, V::kDecayStage, V::kSustain, 20.0f},
        {"constant rate", 0.0f, 60.0f, 40.0f, 0.0f, 100.0f, false, V::kDecayStage, V::kConstantRate, 1.0f},
        {"decay's attract", 0.0f, 60.0f, 40.0f, 0.0f, 100.0f, false, V::kDecayStage, V::kAttract, 50.0f},
        {"sustain", 0.0f, 10.0f, 40.0f, 0.0f, 100.0f, false, V::kSustainStage, V::kSustain, 80.0f},
        {"sustain's decay", 0.0f, 10.0f, 40.0f, 0.0f, 100.0f, false, V::kSustainStage, V::kDecay, 50.0f},
        {"fall-rise", 0.0f, 10.0f, 40.0f, 0.0f, 100.0f, false, V::kSustainStage, V::kFallRise, -30.0f},
        {"fall-rise range", 0.0f, 10.0f, 40.0f, 30.0f, 100.0f, false, V::kSustainStage, V::kFallRiseRange, 40.0f},
        {"release", 0.0f, 10.0f, 60.0f, 0.0f, 100.0f, true, V::kReleaseStage, V::kRelease, 70.0f},
        {"release's attract", 0.0f, 10.0f, 60.0f, 0.0f, 100.0f, true, V::kReleaseStage, V::kAttract, 40.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto setUp = [&c](Env& e) {
            e.rack.set(e.env, V::kAttack, c.attack);
            e.rack.set(e.env, V::kDecay, c.decay);
            e.rack.set(e.env, V::kSustain, c.sustain);
            e.rack.set(e.env, V::kFallRise, c.fallRise);
            e.rack.set(e.env, V::kFallRiseRange, c.range);
            e.rack.set(e.env, V::kRelease, 60.0f);
        };
        Env played;
        setUp(played);
        played.rack.gate(played.env, 0, OX_ModuleKit::kGateOn);
        for (int i = 0; i < (c.stage == V::kSustainStage ? 400 : 20); ++i) played.rack.span();
        if (c.released) {
            played.rack.gate(played.env, 0, OX_ModuleKit::kGateOff);
            for (int i = 0; i < 20; ++i) played.rack.span();
        }
        ASSERT_EQ(played.record()->stage, c.stage);
        played.rack.set(played.env, c.parameter, c.value);
        // The same voice record under an envelope set up with the new value
        // from the start.
        Env fresh;
        setUp(fresh);
        fresh.rack.set(fresh.env, c.parameter, c.value);
        std::memcpy(fresh.record(), played.record(), sizeof(V::Voice));
        const auto got = played.rack.collect(played.lane, 40);
        const auto want = fresh.rack.collect(fresh.lane, 40);
        ASSERT_EQ(got.size(), want.size());
        int32_t differing = 0;
        for (size_t i = 0; i < got.size(); ++i)
            differing += std::bit_cast<uint32_t>(got[i]) != std::bit_cast<uint32_t>(want[i]);
        EXPECT_EQ(differing, 0);
        EXPECT_TRUE(sameRecord(played.record(), fresh.record()));
    }
}

// The sustain stage, call by call, against its steps written out: while the
// level still moves towards the sustain and once it sits where a step leaves
// its bits (where a call fills its span at once), at the sustain's bounds
// (100 and 0, whose thresholds the level meets at every chunk), with a
// velocity's gain, and with calls that start inside the pass.
TEST(Velorin_ADSR, ASustainWritesTheBitsOfItsStepsWhileItMovesAndOnceItHolds) {
    struct Case {
        float sustain, velocityDepth, velocity;
        bool approaches;  // false: the decay ends on the sustain's level (floored at 0)
    };
    for (const Case& k : {Case{70.0f, 0.0f, 1.0f, true}, Case{100.0f, 0.0f, 1.0f, true},
                          Case{0.0f, 0.0f, 1.0f, false}, Case{35.0f, 50.0f, 0.6f, true}}) {
        SCOPED_TRACE(testing::Message() << "sustain " << k.sustain << ", velocity depth " << k.velocityDepth);
        Env e;
        e.rack.set(e.env, V::kAttack, 0.0f);
        e.rack.set(e.env, V::kDecay, 12.0f);
        e.rack.set(e.env, V::kSustain, k.sustain);
        e.rack.set(e.env, V::kVelocity, k.velocityDepth);
        e.rack.gate(e.env, 0, OX_ModuleKit::kGateOn, k.velocity);
        const double c = V::coefficient(V::baseTime(12.0f), 48000.0f);
        const float depth = k.velocityDepth * 0.01f;
        const float gain = k.velocity * depth + (1.0f - depth);
        const float levelTarget = 0.01f * (0.0f * 0.0f + gain - 0.0f);
        int32_t moving = 0, holding = 0;
        for (int32_t span = 0; span < 2500; ++span) {
            const int32_t first = span % 4 == 1 ? 1 : (span % 4 == 3 ? 3 : 0);
            const int32_t count = 4 - first;
            const V::Voice before = *e.record();
            e.rack.call(e.env, 0, first, count);
            if (before.stage != V::kSustainStage || before.fresh) continue;
            // The steps as the procedure takes them, value by value.
            float level = before.level, amplitude = before.amplitude;
            bool held = false;
            const float* out = e.rack.lane(e.lane);
            for (int32_t chunk = first; chunk < 4; ++chunk) {
                const float step = (levelTarget - amplitude) * 0.25f;
                for (int32_t j = 0; j < 4; ++j) {
                    if (!held) {
                        const float was = level;
                        level = float((double(level) - k.sustain) * c + k.sustain);
                        level = std::min(std::max(level, 0.0f), 100.0f);
                        held = std::memcmp(&level, &was, sizeof level) == 0;
                    }
                    amplitude += step;
                    const float expected = amplitude * level;
                    ASSERT_EQ(std::memcmp(&expected, &out[4 * chunk + j], sizeof expected), 0)
                        << "span " << span << ", value " << 4 * chunk + j << ": " << out[4 * chunk + j] << " for "
                        << expected;
                }
            }
            EXPECT_EQ(std::memcmp(&level, &e.record()->level, sizeof level), 0) << "span " << span;
            EXPECT_EQ(e.record()->stage, V::kSustainStage);
            (std::memcmp(&before.level, &level, sizeof level) == 0 ? holding : moving) += 1;
        }
        // Both kinds of call were seen.
        if (k.approaches) {
            EXPECT_GT(moving, 20);
        }
        EXPECT_GT(holding, 1000);
    }
}

// A rate input that changes from chunk to chunk, in loop mode: calls of one
// chunk give the same bits as calls of four, whatever a stage held before.
TEST(Velorin_ADSR, ChunkwiseRateChangesGiveTheSameBitsInAnyCallSplit) {
    auto render = [](const producttest::ChunkPattern& pattern) {
        Env e;
        e.env->setTriggerNames(V::productTriggerNames(), V::kProductTriggerNames);
        e.rack.set(e.env, V::kTrigger, 1.0f);  // loop
        e.rack.set(e.env, V::kAttack, 5.0f);
        e.rack.set(e.env, V::kDecay, 30.0f);
        e.rack.set(e.env, V::kSustain, 60.0f);
        e.rack.set(e.env, V::kFallRise, 40.0f);
        ModSourceRack::storeRaw(e.env, V::kRateModSource, 3.0f);
        e.rack.set(e.env, V::kRateMod, 100.0f);
        e.rack.gate(e.env, 0, OX_ModuleKit::kGateOn);
        std::vector<float> values;
        for (int s = 0; s < 3000; ++s) {
            // Long stretches of a slow rate, then a chunk of a fast one.
            for (int i = 0; i < 16; ++i) e.rack.lane(3)[i] = 
                (s % 97 == 0 && i >= 8) ? -1.0f : (s / 200 % 2 ? 0.6f : 0.2f);
            e.rack.span(pattern);
            values.insert(values.end(), e.rack.lane(e.lane), e.rack.lane(e.lane) + 16);
        }
        return values;
    };
    const auto whole = render({4});
    const auto single = render({1, 1, 1, 1});
    ASSERT_EQ(whole.size(), single.size());
    EXPECT_EQ(std::memcmp(whole.data(), single.data(), sizeof(float) * whole.size()), 0);
}

// The group procedure: six voices at different stages (attack, decay, a
// settled sustain, a release that ends within a call, never played, a note
// played again) give, in one call, the bits each gives alone, under a rate
// input that moves from chunk to chunk and with no rate input (where a
// stage's coefficient holds for the call and the voices share their stages'
// settings).
// Voices 6 and 7 start with voice 0: 6 as its twin (the same velocity; its
// rate input differs, which only rate modulation reads) until its key goes up
// first, 7 with another velocity. A group hands a twin's call the values of
// the voice it repeats, which must be what the twin would play alone.
// Voices 8-12 make a group as large as the voice circuit's: twins of voices
// far before them (8 of 0, 10 of 1, 12 of 5 until 5 plays again), 9 a twin of
// 2 whose release ends within a call while the others step on, 11 silent.
TEST(Velorin_ADSR, AGroupOfVoicesPlaysTheBitsOfEachVoiceAlone) {
    for (const float rateMod : {40.0f, 0.0f}) {
        SCOPED_TRACE(testing::Message() << "rate modulation " << rateMod);
        constexpr int32_t kVoices = 13;
        struct Rig {
            explicit Rig(float rateMod) : e(ModSourceRack::Options{.voices = kVoices}) {
                e.rack.set(e.env, V::kAttack, 30.0f);
                e.rack.set(e.env, V::kDecay, 20.0f);
                e.rack.set(e.env, V::kSustain, 60.0f);
                e.rack.set(e.env, V::kRelease, 10.0f);
                e.rack.set(e.env, V::kVelocity, 50.0f);
                ModSourceRack::storeRaw(e.env, V::kRateModSource, 3.0f);
                e.rack.set(e.env, V::kRateMod, rateMod);
            }
            Env e;
        };
        Rig alone(rateMod), grouped(rateMod);
        VoiceGroup group(grouped.e.rack, grouped.e.env, kVoices);
        ASSERT_EQ(group.group, &V::processEnvelopeGroup);

        auto gate = [&](int32_t voice, int32_t kind, float velocity) {
            alone.e.rack.gate(alone.e.env, voice, kind, velocity);
            grouped.e.rack.gate(grouped.e.env, voice, kind, velocity);
        };
        int32_t compared = 0;
        for (int32_t span = 0; span < 1200; ++span) {
            if (span == 0) {
                gate(0, OX_ModuleKit::kGateOn, 1.0f);
                gate(2, OX_ModuleKit::kGateOn, 0.5f);
                gate(5, OX_ModuleKit::kGateOn, 0.8f);
                gate(6, OX_ModuleKit::kGateOn, 1.0f);
                gate(7, OX_ModuleKit::kGateOn, 0.9f);
                gate(8, OX_ModuleKit::kGateOn, 1.0f);
                gate(9, OX_ModuleKit::kGateOn, 0.5f);
                gate(12, OX_ModuleKit::kGateOn, 0.8f);
            }
            if (span == 150) {
                gate(1, OX_ModuleKit::kGateOn, 0.3f);
                gate(10, OX_ModuleKit::kGateOn, 0.3f);
            }
            if (span == 400) {
                gate(2, OX_ModuleKit::kGateOff, 0.0f);
                gate(9, OX_ModuleKit::kGateOff, 0.0f);
            }
            if (span == 600) gate(6, OX_ModuleKit::kGateOff, 0.0f);
            if (span == 700) gate(5, OX_ModuleKit::kGateOn, 0.6f);
            if (span == 900) gate(0, OX_ModuleKit::kGateOff, 0.0f);
            auto rate = [span](int32_t v) {
                std::array<float, 16> r{};
                for (int32_t i = 0; i < 16; ++i)
                    r[size_t(i)] = (span % 53 == 0 && i >= 4) ? -0.7f : (span / 300 % 2 ? 0.25f : 0.0f) + (v == 6 ? 0.1f : 0.0f);
                return r;
            };
            const int32_t first = span % 3 == 0 ? 1 : 0, count = 4 - first;
            for (int32_t v = 0; v < kVoices; ++v) std::memcpy(group.lane(v, 3), rate(v).data(), sizeof(float) * 16);
            group.call(first, count);
            for (int32_t v = 0; v < kVoices; ++v) {
                std::memcpy(alone.e.rack.lane(3), rate(v).data(), sizeof(float) * 16);
                alone.e.rack.call(alone.e.env, v, first, count);
                const float* a = alone.e.rack.lane(alone.e.lane) + 4 * first;
                const float* b = group.lane(v, alone.e.lane) + 4 * first;
                ASSERT_EQ(std::memcmp(a, b, sizeof(float) * size_t(4 * count)), 0)
                    << "span " << span << ", voice " << v;
                EXPECT_EQ(alone.e.rack.activity(alone.e.lane), group.activity(v, alone.e.lane));
                // The records too: a twin's end is the voice's own.
                ASSERT_TRUE(sameRecord(alone.e.record(v), grouped.e.record(v))) << "span " << span << ", voice " << v;
                ++compared;
            }
        }
        EXPECT_EQ(compared, 1200 * kVoices);
        // The voices ended where they should: 2 released to rest, 3 never played.
        EXPECT_EQ(alone.e.record(2)->stage, V::kIdle);
        EXPECT_EQ(alone.e.record(3)->stage, V::kIdle);
        EXPECT_EQ(alone.e.record(1)->stage, V::kSustainStage);
        EXPECT_EQ(alone.e.record(6)->stage, V::kIdle);
        EXPECT_EQ(alone.e.record(7)->stage, V::kSustainStage);
        EXPECT_EQ(alone.e.record(9)->stage, V::kIdle);
        EXPECT_EQ(alone.e.record(10)->stage, V::kSustainStage);
        EXPECT_EQ(alone.e.record(11)->stage, V::kIdle);
    }
}

// Keys struck and released together: one voice steps and the others take
// its bits, through the attack, the decay, a settled sustain and a release
// that runs out inside a call, in whole and split calls; each voice plays
// and leaves what it plays and leaves alone.
TEST(Velorin_ADSR, KeysStruckTogetherPlayTheBitsOfEachKeyAlone) {
    constexpr int32_t kVoices = 4;
    for (const bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "loop mode" : "key gate");
        auto setUp = [loop](Env& e) {
            e.rack.set(e.env, V::kAttack, 20.0f);
            e.rack.set(e.env, V::kDecay, 15.0f);
            e.rack.set(e.env, V::kSustain, 50.0f);
            e.rack.set(e.env, V::kRelease, 12.0f);
            e.rack.set(e.env, V::kVelocity, 40.0f);
            if (loop) e.rack.set(e.env, V::kTrigger, 1.0f);
        };
        Env alone(ModSourceRack::Options{.voices = kVoices}), grouped(ModSourceRack::Options{.voices = kVoices});
        setUp(alone);
        setUp(grouped);
        VoiceGroup group(grouped.rack, grouped.env, kVoices);
        ASSERT_EQ(group.group, &V::processEnvelopeGroup);
        auto gateAll = [&](int32_t kind, float velocity) {
            for (int32_t v = 0; v < kVoices; ++v) {
                alone.rack.gate(alone.env, v, kind, velocity);
                grouped.rack.gate(grouped.env, v, kind, velocity);
            }
        };
        bool sawRest = false;
        for (int32_t span = 0; span < 900; ++span) {
            if (span == 0) gateAll(OX_ModuleKit::kGateOn, 0.7f);
            if (span == 500) gateAll(OX_ModuleKit::kGateOff, 0.0f);
            const int32_t first = span % 5 == 2 ? 2 : 0, count = span % 7 == 3 ? 1 : 4 - first;
            group.call(first, count);
            for (int32_t v = 0; v < kVoices; ++v) {
                alone.rack.call(alone.env, v, first, count);
                const float* a = alone.rack.lane(alone.lane) + 4 * first;
                const float* b = group.lane(v, alone.lane) + 4 * first;
                ASSERT_EQ(std::memcmp(a, b, sizeof(float) * size_t(4 * count)), 0) << "span " << span << ", voice " << v;
                ASSERT_TRUE(sameRecord(alone.record(v), grouped.record(v))) << "span " << span << ", voice " << v;
            }
            sawRest |= alone.record(0)->stage == V::kIdle;
        }
        EXPECT_TRUE(sawRest);
    }
}

// In loop mode the release is part of the loop while the key is held: a
// voice whose key goes up there keeps the stage and values of a voice struck
// with it whose key stays down, and only its key tells them apart. At the
// release's end the held voice loops and the other falls silent, in a group
// as alone.
TEST(Velorin_ADSR, InLoopModeAReleasedKeyIsNoTwinOfAHeldOne) {
    auto setUp = [](Env& e) {
        e.env->setTriggerNames(V::productTriggerNames(), V::kProductTriggerNames);
        e.rack.set(e.env, V::kTrigger, 1.0f);  // "Loop"
        e.rack.set(e.env, V::kAttack, 10.0f);
        e.rack.set(e.env, V::kDecay, 10.0f);
        e.rack.set(e.env, V::kSustain, 50.0f);
        e.rack.set(e.env, V::kRelease, 20.0f);
    };
    Env alone(ModSourceRack::Options{.voices = 2}), grouped(ModSourceRack::Options{.voices = 2});
    setUp(alone);
    setUp(grouped);
    ASSERT_EQ(grouped.env->getTriggerMode(), V::kLoop);
    VoiceGroup group(grouped.rack, grouped.env, 2);
    ASSERT_EQ(group.group, &V::processEnvelopeGroup);
    for (int32_t v = 0; v < 2; ++v) {
        alone.rack.gate(alone.env, v, OX_ModuleKit::kGateOn, 1.0f);
        grouped.rack.gate(grouped.env, v, OX_ModuleKit::kGateOn, 1.0f);
    }
    bool released = false;
    int32_t loopedAfter = -1;
    for (int32_t span = 0; span < 3000 && loopedAfter < 0; ++span) {
        if (!released && grouped.record(0)->stage == V::kReleaseStage) {
            alone.rack.gate(alone.env, 1, OX_ModuleKit::kGateOff);
            grouped.rack.gate(grouped.env, 1, OX_ModuleKit::kGateOff);
            released = true;
        }
        group.call(0, 4);
        for (int32_t v = 0; v < 2; ++v) {
            alone.rack.call(alone.env, v, 0, 4);
            ASSERT_EQ(std::memcmp(alone.rack.lane(alone.lane), group.lane(v, alone.lane), sizeof(float) * 16), 0)
                << "span " << span << ", voice " << v;
            ASSERT_TRUE(sameRecord(alone.record(v), grouped.record(v))) << "span " << span << ", voice " << v;
        }
        if (released && grouped.record(0)->stage == V::kAttackStage) loopedAfter = span;
    }
    ASSERT_TRUE(released);
    ASSERT_GE(loopedAfter, 0);
    EXPECT_EQ(grouped.record(1)->stage, V::kIdle);
}

TEST(Velorin_ADSR, RateModulationScalesSegmentTimes) {
    auto attackTime = [](float source) {
        Env e;
        e.rack.set(e.env, V::kAttack, 40.0f);
        ModSourceRack::storeRaw(e.env, V::kRateModSource, 3.0f);  // the engine widens the range
        e.rack.set(e.env, V::kRateMod, 100.0f);
        e.rack.fillLane(3, source);
        e.rack.gate(e.env, 0, OX_ModuleKit::kGateOn);
        return e.renderUntil([&] { return e.record()->stage != V::kAttackStage; }, 100 * 48000 / 64);
    };
    const double base = double(attackTime(0.0f));
    EXPECT_NEAR(double(attackTime(1.0f)) / base, 32.0, 0.5);
    EXPECT_NEAR(base / double(attackTime(-1.0f)), 32.0, 2.0);
}

// Trigger mode "LFO1": each rise of the LFO restarts the attack from the
// current level, each fall releases; the key must be held.
TEST(Velorin_ADSR, TriggerModeFollowsEachLfoRise) {
    ModSourceRack rack;
    auto* env = rack.add(new Velorin_ADSR(nullptr, "ENV1: Env1"));
    auto* lfo = rack.add(new OX_Lfo(nullptr, "LFO1: LFO1", true, true));
    rack.set(lfo, OX_Lfo::kDepthAmount, 0.0f);
    rack.set(lfo, OX_Lfo::kSync, 4.0f);  // "1/4": 2 Hz at 120 BPM
    rack.set(lfo, OX_Lfo::kTrig, 0.0f);
    env->setTriggerSource(lfo, V::kObjectTrigger, 0);
    rack.set(env, V::kAttack, 20.0f);
    rack.set(env, V::kDecay, 20.0f);
    rack.set(env, V::kSustain, 30.0f);
    rack.set(env, V::kRelease, 5.0f);
    const int32_t lane = env->getFirstModSource();
    rack.gateAll(0, 1);
    int attacks = 0;
    int32_t previousStage = V::kIdle;
    for (int s = 0; s < 3 * 48000 / 64; ++s) {
        rack.span();
        const int32_t stage = static_cast<V::Voice*>(OX_ModSourceKit::recordOfVoice(env, 0))->stage;
        if (stage == V::kAttackStage && previousStage != V::kAttackStage) ++attacks;
        previousStage = stage;
    }
    const int32_t rises = rack.recorder.count(81);
    EXPECT_GE(rises, 5);
    EXPECT_EQ(attacks, rises);
    EXPECT_GT(rack.activity(lane), 0);

    // With the key up the triggers no longer start the envelope.
    rack.gateAll(0, 0);
    for (int s = 0; s < 48000 / 64; ++s) rack.span();
    EXPECT_EQ(static_cast<V::Voice*>(OX_ModSourceKit::recordOfVoice(env, 0))->stage, V::kIdle);
}

// Messages for voice -1 reach every voice through its mailbox; messages of
// other senders, outside the mask or too quiet are ignored.
TEST(Velorin_ADSR, TriggerMessagesForAllVoicesMasksAndVelocities) {
    // A sender that answers the sequencer-row query with a row value.
    struct Rows : OX_AudioObject {
        Rows() : OX_AudioObject(nullptr, "Cordx: Velorin") {}
        int32_t getStaticStateSize() override { return 0; }
        int32_t getInstanceStateSize() override { return 0; }
        bool gate(const char* text, float* out) override {
            int voice = -9, mask = -9;
            if (std::sscanf(text, "GateOn V:%d|M:%d", &voice, &mask) != 2) return false;
            queried = mask;
            *out = answer;
            return true;
        }
        float answer = 0.6f;
        int32_t queried = 0;
    } rows;
    Rows other;
    ModSourceRack::Options o;
    o.voices = 4;
    ModSourceRack rack(o);
    auto* env = rack.add(new Velorin_ADSR(nullptr, "ENV1: Env1"));
    env->setTriggerSource(&rows, V::kMaskedObjectTrigger, 2);
    rack.set(env, V::kVelocity, 100.0f);
    rack.set(env, V::kAttack, 50.0f);
    for (int v = 0; v < 4; ++v) rack.gate(env, v, OX_ModuleKit::kGateOn, 1.0f);
    auto stage = [&](int v) { return static_cast<V::Voice*>(OX_ModSourceKit::recordOfVoice(env, v))->stage; };
    int32_t row1 = 1, row2 = 2;
    env->receive(&other, 81, -1, &row2);  // another sender
    env->receive(&rows, 81, -1, &row1);   // outside the mask
    rack.span();
    for (int v = 0; v < 4; ++v) EXPECT_EQ(stage(v), V::kIdle) << v;

    env->receive(&rows, 81, -1, &row2);
    EXPECT_EQ(rows.queried, 2);
    rack.span();
    for (int v = 0; v < 4; ++v) {
        EXPECT_EQ(stage(v), V::kAttackStage) << v;
        EXPECT_FLOAT_EQ(static_cast<V::Voice*>(OX_ModSourceKit::recordOfVoice(env, v))->velocity, 0.6f);
    }
    env->receive(&rows, 82, 2, &row2);
    rack.span();
    EXPECT_EQ(stage(2), V::kReleaseStage);
    EXPECT_EQ(stage(1), V::kAttackStage);

    // A row value below 1/127 drops the message.
    env->receive(&rows, 82, -1, &row2);
    for (int v = 0; v < 4; ++v) rack.gate(env, v, OX_ModuleKit::kGateOn, 1.0f);
    rows.answer = 0.005f;
    env->receive(&rows, 81, -1, &row2);
    rack.span();
    for (int v = 0; v < 4; ++v) EXPECT_EQ(stage(v), V::kIdle) << v;
    // A takeover in a trigger mode is ignored (and counted).
    rack.gate(env, 0, OX_ModuleKit::kGateTakeOver, 1.0f);
    EXPECT_EQ(env->getIgnoredTakeovers(), 1);
}

// The trigger names resolve through the engine's module table.
TEST(Velorin_ADSR, TriggerNamesFindTheirModules) {
    OX_AudioMan engine(nullptr, 2, 0);
    auto* env = new Velorin_ADSR(&engine, "ENV1: Env1");
    auto* lfo = new OX_Lfo(&engine, "LFO1: LFO1", true, true);
    engine.buildMainCircuit(env);
    engine.buildMainCircuit(lfo);
    engine.layoutObjectTree();
    env->setTriggerNames(V::productTriggerNames(), V::kProductTriggerNames);
    struct Case {
        float value;
        int32_t mode;
        OX_AudioObject* source;
        int32_t mask;
    };
    const Case cases[] = {
        {2, V::kObjectTrigger, lfo, 0},         // "LFO1"
        {0, V::kKeyGate, nullptr, 0},           // "Gate"
        {3, V::kKeyGate, nullptr, 0},           // "LFO2" is not there: the mode stays
        {5, V::kMaskedObjectTrigger, nullptr, 2},  // "ModSeq2" without the oscillator block
        {1, V::kLoop, nullptr, 0},              // "Loop"
    };
    for (const Case& c : cases) {
        int32_t index = V::kTrigger;
        float value = c.value, context = 0.0f;
        env->parameterChanged(&index, &value, &context);
        EXPECT_EQ(env->getTriggerMode(), c.mode) << c.value;
        EXPECT_EQ(env->getTriggerSource(), c.source) << c.value;
        if (c.mode == V::kMaskedObjectTrigger) {
            EXPECT_EQ(env->getTriggerMask(), c.mask);
        }
    }
}
