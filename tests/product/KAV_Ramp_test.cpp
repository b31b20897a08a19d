// The ramp: the default fall and silence, the looping stages, the synced
// loop clock (whatever the host's block splitting), gates and the state a
// voice starts from.
#include "product/KAV_Ramp.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <vector>

#include "ModSourceRack.h"

using producttest::ModSourceRack;

namespace {

using R = KAV_Ramp;

struct Ramp {
    explicit Ramp(ModSourceRack::Options o = {}) : rack(o) {
        ramp = rack.add(new KAV_Ramp(nullptr, "Ramp1: Ramp1"));
        lane = ramp->getFirstModSource();
    }
    R::Voice* record(int32_t voice = 0) const {
        return static_cast<R::Voice*>(OX_ModSourceKit::recordOfVoice(ramp, voice));
    }
    ModSourceRack rack;
    KAV_Ramp* ramp = nullptr;
    int32_t lane = 0;
};

}  // namespace

TEST(KAV_Ramp, TableAndLayout) {
    Ramp r;
    EXPECT_STREQ(r.ramp->getLabel(), "Ramp");
    EXPECT_EQ(r.ramp->getNumParameters(), 5);
    EXPECT_EQ(r.ramp->getStaticStateSize(), 32);
    EXPECT_EQ(r.ramp->getInstanceStateSize(), 24);
    EXPECT_EQ(r.ramp->params()->outputIndex, r.lane);
    EXPECT_EQ(r.ramp->getParameterPointer(5), nullptr);
    const OX_String32* names = nullptr;
    EXPECT_EQ(r.ramp->getValueNames(R::kClock, &names), 4);
    EXPECT_STREQ(names[1], "1/4 sync");
    EXPECT_EQ(r.ramp->getValueNames(R::kUp, &names), 0);
    OX_ModSourceName name{};
    r.ramp->getModSourceName(0, &name);
    EXPECT_STREQ(name.name, "Ramp1");
    EXPECT_EQ(name.flags, 0x90002);
    EXPECT_EQ(r.ramp->getProcessFunction(r.rack.globals()), &KAV_Ramp::processFree);
    r.rack.set(r.ramp, R::kClock, 2.0f);
    EXPECT_EQ(r.ramp->getProcessFunction(r.rack.globals()), &KAV_Ramp::processSynced);
}

// Before any note every voice is silent and inactive (its record starts at
// rest), instead of replaying whatever the record held.
TEST(KAV_Ramp, VoicesStartSilentUntilTheirFirstNote) {
    ModSourceRack::Options o;
    o.voices = 3;
    Ramp r(o);
    for (int32_t v = 0; v < 3; ++v) EXPECT_EQ(r.record(v)->stage, R::kRestStage);
    r.rack.span();
    EXPECT_EQ(r.rack.activity(r.lane), 0);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(r.rack.lane(r.lane)[i], 0.0f);
    // A resting call silences its own chunks of the lane and no others.
    const struct {
        int32_t first, count;
    } ranges[] = {{0, 1}, {1, 2}, {3, 1}, {0, 4}, {1, 3}};
    for (const auto& range : ranges) {
        float* lane = r.rack.lane(r.lane);
        for (int i = 0; i < 16; ++i) lane[i] = 7.0f;
        r.rack.globals()->secondOutputValues[r.lane] = 1;
        r.rack.call(r.ramp, 2, range.first, range.count);
        for (int i = 0; i < 16; ++i) {
            const bool inside = i >= 4 * range.first && i < 4 * (range.first + range.count);
            EXPECT_EQ(lane[i], inside ? 0.0f : 7.0f) << "chunks " << range.first << " + " << range.count << ", value " << i;
        }
        EXPECT_EQ(r.rack.activity(r.lane), 0);
    }
    // An engine reset brings a running voice back to rest.
    r.rack.gate(r.ramp, 1, OX_ModuleKit::kGateOn);
    EXPECT_EQ(r.record(1)->stage, R::kDownStage);
    r.ramp->stateReady();
    EXPECT_EQ(r.record(1)->stage, R::kRestStage);
}

// Defaults: a note starts at 1 in Down, falls to 0 in 2^5.5 0.01 - 0.01 s
// (0.4425 s), then the output is 0 with activity 0 until the next note.
TEST(KAV_Ramp, DefaultsFallOnceAndFallSilent) {
    Ramp r;
    r.rack.gate(r.ramp, 0, OX_ModuleKit::kGateOn);
    const auto v = r.rack.collect(r.lane, 48000 / 64);
    EXPECT_NEAR(v[0], 1.0f, 0.001f);
    const long zero = producttest::firstValue(v, [](float x) { return x <= 0.0f; });
    EXPECT_NEAR(double(4 * zero) / 48000.0, std::exp2(5.5) * 0.01 - 0.01, 0.001);
    EXPECT_EQ(r.rack.activity(r.lane), 0);
    EXPECT_EQ(v.back(), 0.0f);
    // A note taking over a sounding voice (state 3) does not restart it.
    r.rack.gate(r.ramp, 0, OX_ModuleKit::kGateTakeOver);
    r.rack.span();
    EXPECT_EQ(r.rack.activity(r.lane), 0);
    r.rack.gate(r.ramp, 0, OX_ModuleKit::kGateOn);
    r.rack.span();
    EXPECT_EQ(r.rack.activity(r.lane), 1);
}

TEST(KAV_Ramp, StageTimesAndLooping) {
    // A stage of 0 in seconds completes within one chunk (0.275 per value).
    EXPECT_FLOAT_EQ(float(KAV_Ramp::stageStep(0.0f, R::kSeconds, 1.0 / 48000.0, 120.0)), 0.275f);
    EXPECT_NEAR(KAV_Ramp::stageStep(100.0f, R::kSeconds, 1.0 / 48000.0, 120.0), 4.0 / 48000.0 / 20.4695, 1e-9);
    Ramp r;
    r.rack.set(r.ramp, R::kUp, 0.0f);
    r.rack.set(r.ramp, R::kHold, 0.0f);
    r.rack.set(r.ramp, R::kDown, 0.0f);
    r.rack.set(r.ramp, R::kRest, 0.0f);
    r.rack.gate(r.ramp, 0, OX_ModuleKit::kGateOn);
    r.rack.call(r.ramp, 0, 0, 1);
    EXPECT_EQ(r.record()->stage, R::kRestStage);

    // "Rest" 99.9: never silent; after a rest of about 20.3 s it rises again.
    Ramp loop;
    loop.rack.set(loop.ramp, R::kRest, 99.9f);
    loop.rack.set(loop.ramp, R::kUp, 10.0f);
    loop.rack.gate(loop.ramp, 0, OX_ModuleKit::kGateOn);
    long restStart = -1, riseAgain = -1;
    for (long s = 0; s < 25 * 750 && riseAgain < 0; ++s) {
        loop.rack.span();
        ASSERT_EQ(loop.rack.activity(loop.lane), 1);
        if (restStart < 0 && loop.record()->stage == R::kRestStage) restStart = s;
        if (restStart >= 0 && loop.record()->stage == R::kUpStage) riseAgain = s;
    }
    ASSERT_GT(riseAgain, 0);
    const double expected = std::exp2(0.11 * double(99.9f)) * 0.01 - 0.01;
    EXPECT_NEAR(double(riseAgain - restStart) * 64.0 / 48000.0, expected, 0.01);
}

// "1/4 sync" with every stage at 25 at 120 BPM: each stage lasts a quarter
// of a beat (0.125 s) and the clock restarts the loop every beat, in step
// whatever the host's block splitting.
TEST(KAV_Ramp, SyncedStagesKeepTimeInAnyBlockSplit) {
    auto render = [](const producttest::ChunkPattern& pattern, std::vector<int32_t>* stages) {
        Ramp r;
        for (int32_t p : {R::kUp, R::kHold, R::kDown, R::kRest}) r.rack.set(r.ramp, p, 25.0f);
        r.rack.set(r.ramp, R::kClock, 1.0f);
        r.rack.gate(r.ramp, 0, OX_ModuleKit::kGateOn);
        std::vector<float> values;
        for (int s = 0; s < 2 * 750; ++s) {
            r.rack.span(pattern);
            values.insert(values.end(), r.rack.lane(r.lane), r.rack.lane(r.lane) + 16);
            stages->push_back(r.record()->stage);
        }
        return values;
    };
    std::vector<int32_t> s1, s2, s3;
    const auto a = render({4}, &s1);
    const auto b = render({1, 1, 1, 1}, &s2);
    const auto c = render({2, 1, 1}, &s3);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    // Stage changes every 0.125 s = 1500 values; the rise completes after
    // 1500 values.
    const long top = producttest::firstValue(a, [](float x) { return x >= 1.0f; });
    EXPECT_NEAR(double(top), 1500.0, 4.0);
    const long fallen = producttest::firstValue(a, [](float x) { return x <= 0.0f; });
    EXPECT_GT(fallen, 4400);
    EXPECT_LT(fallen, 4600);  // up 0.125 s, hold 0.125 s, down 0.125 s
    // The loop starts over every beat (0.5 s = 6000 values).
    EXPECT_NEAR(a[6000 + 750], a[750], 0.01f);
    EXPECT_NEAR(a[12000 - 1], a[6000 - 1], 0.01f);
}

// Every value of a looping ramp, bit for bit, against the ramp worked out
// with the C library's clamp (fmin(fmax(x, 0), 1)) as it stood: stages too
// short for one chunk (0: a 0.275 step, overshooting 1), short and long
// ones, and a synced stage of 0 (an infinite step), through several loops.
TEST(KAV_Ramp, ValuesMatchTheLibraryClampBitForBit) {
    struct Case {
        float up, hold, down, rest;
        int32_t clock;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0.0f, 0.0f, R::kSeconds},   // every stage within one chunk
        {3.0f, 0.0f, 7.5f, 1.0f, R::kSeconds},   // short stages, none held
        {10.0f, 5.0f, 20.0f, 12.0f, R::kSeconds},
        {0.0f, 25.0f, 0.0f, 25.0f, R::kQuarterSync},  // stages of 0: infinite steps
    };
    constexpr float kStart[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    constexpr float kEnd[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.up << " " << c.hold << " " << c.down << " " << c.rest << " clock "
                                        << c.clock);
        Ramp r;
        r.rack.set(r.ramp, R::kUp, c.up);
        r.rack.set(r.ramp, R::kHold, c.hold);
        r.rack.set(r.ramp, R::kDown, c.down);
        r.rack.set(r.ramp, R::kRest, c.rest);
        r.rack.set(r.ramp, R::kClock, float(c.clock));
        r.rack.gate(r.ramp, 0, OX_ModuleKit::kGateOn);
        const int32_t spans = 2 * 750;  // two seconds
        const auto values = r.rack.collect(r.lane, spans);
        ASSERT_EQ(values.size(), size_t(16 * spans));
        if (c.clock != R::kSeconds) {
            // An infinite step completes its stage at its first value: the
            // level jumps to the stage's end and never leaves 0..1.
            for (float v : values) ASSERT_TRUE(v >= 0.0f && v <= 1.0f) << v;
            EXPECT_EQ(values.front(), 1.0f);
            continue;
        }
        const float knobs[4] = {c.up, c.hold, c.down, c.rest};
        const double period = 1.0 / 48000.0;
        int32_t stage = c.up > 0.0f ? R::kUpStage : c.hold > 0.0f ? R::kHoldStage : R::kDownStage;
        double position = 0.0;
        int32_t loops = 0;
        for (size_t i = 0; i < values.size(); i += 4) {
            const double step = KAV_Ramp::stageStep(knobs[stage], R::kSeconds, period, 120.0);
            for (size_t j = 0; j < 4; ++j) {
                position = std::fmin(std::fmax(position + step, 0.0), 1.0);
                const float expected = float(double(kStart[stage]) + double(kEnd[stage] - kStart[stage]) * position);
                ASSERT_EQ(std::bit_cast<uint32_t>(values[i + j]), std::bit_cast<uint32_t>(expected))
                    << "value " << i + j << " stage " << stage;
            }
            if (position >= 1.0) {
                position = 0.0;
                loops += stage == R::kRestStage;
                stage = stage >= R::kRestStage ? R::kUpStage : stage + 1;
            }
        }
        EXPECT_GT(loops, 0);
    }
}

// A record that holds a position below 0 (a state the ramp itself never
// leaves) takes the clamp's floor on its next values, in every kind of
// stage: bit for bit against the library clamp, until its stage ends.
TEST(KAV_Ramp, PositionBelowZeroTakesTheClampFloor) {
    struct Case {
        int32_t stage;
        double position;
    };
    const Case cases[] = {
        {R::kUpStage, -0.3}, {R::kUpStage, -0.0}, {R::kDownStage, -0.3}, {R::kHoldStage, -2.0},
    };
    constexpr float kStart[4] = {0.0f, 1.0f, 1.0f, 0.0f};
    constexpr float kEnd[4] = {1.0f, 1.0f, 0.0f, 0.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stage " << c.stage << " position " << c.position);
        Ramp r;
        for (int32_t p : {R::kUp, R::kHold, R::kDown, R::kRest}) r.rack.set(r.ramp, p, 2.0f);
        r.rack.gate(r.ramp, 0, OX_ModuleKit::kGateOn);
        r.record()->stage = c.stage;
        r.record()->position = c.position;
        const auto values = r.rack.collect(r.lane, 1);
        const double step = KAV_Ramp::stageStep(2.0f, R::kSeconds, 1.0 / 48000.0, 120.0);
        double position = c.position;
        for (size_t i = 0; i < values.size() && position < 1.0; i += 4)
            for (size_t j = 0; j < 4; ++j) {
                position = std::fmin(std::fmax(position + step, 0.0), 1.0);
                const float expected = float(double(kStart[c.stage]) + double(kEnd[c.stage] - kStart[c.stage]) * position);
                ASSERT_EQ(std::bit_cast<uint32_t>(values[i + j]), std::bit_cast<uint32_t>(expected)) << "value " << i + j;
            }
    }
}

// A stage's step follows its knob, the tempo (synced) and the sample rate
// when they change between calls within the stage: each call's values,
// bit for bit, step by what stageStep gives for the settings of that call.
TEST(KAV_Ramp, StepFollowsSettingsChangedWithinAStage) {
    struct Change {
        float up;
        double tempo;
        float rate;
    };
    // Up 80 lasts seconds (or beats): every change lands within the rise.
    const Change changes[] = {{80.0f, 120.0, 48000.0f}, {70.0f, 120.0, 48000.0f}, {70.0f, 90.0, 48000.0f},
                              {70.0f, 90.0, 44100.0f}, {70.0f, 90.0, 44100.0f}};
    for (const int32_t clock : {int32_t(R::kSeconds), int32_t(R::kQuarterSync)}) {
        SCOPED_TRACE(testing::Message() << "clock " << clock);
        Ramp r;
        r.rack.set(r.ramp, R::kClock, float(clock));
        r.rack.set(r.ramp, R::kHold, 50.0f);
        r.rack.set(r.ramp, R::kUp, 80.0f);
        r.rack.gate(r.ramp, 0, OX_ModuleKit::kGateOn);
        double position = 0.0;
        for (const Change& c : changes) {
            r.rack.set(r.ramp, R::kUp, c.up);
            r.rack.setTempo(c.tempo);
            r.rack.setSampleRate(c.rate);
            const double step = KAV_Ramp::stageStep(c.up, clock, 1.0 / double(c.rate), c.tempo);
            const auto values = r.rack.collect(r.lane, 3);
            ASSERT_EQ(r.record()->stage, R::kUpStage);
            for (size_t i = 0; i < values.size(); ++i) {
                position = std::fmin(std::fmax(position + step, 0.0), 1.0);
                ASSERT_EQ(std::bit_cast<uint32_t>(values[i]), std::bit_cast<uint32_t>(float(position)))
                    << "up " << c.up << " tempo " << c.tempo << " rate " << c.rate << " value " << i;
            }
        }
    }
}
