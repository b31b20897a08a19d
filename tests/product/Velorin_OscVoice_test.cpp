// One voice of the oscillator block rendered through its procedure: pitch
// and waveforms, noise, lags, multiples, sample-and-hold, the sequencer rows,
// the chunk-rate modulation, control outputs, and split calls.
#include "product/Velorin_OscVoice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "OrvexFrame/dsp/OX_FastMath.h"
#include "ObjectLibrary/OX_ModMapper.h"
#include "OscRig.h"

using producttest::OscRig;
using Osc = Velorin_Osc;
using ModOsc = Velorin_ModOsc;

namespace {

// Osc1 alone on output 1 at p + tune = 69 with the held key at 64.
void pitchAt69(OscRig& rig) {
    rig.holdKey(64.0f);
    OscRig::set(rig.oscs[0], ModOsc::kTune, 5.0f);
}

// One resting call of 64 frames (every fifth split into chunks of 1 and 3)
// and the two CV lanes' bits it leaves.
void restSpanKeepingCvLanes(OscRig& rig, int32_t span, std::vector<uint32_t>& bits) {
    rig.voice()->restCall = 1;
    rig.render(64, span % 5 ? producttest::ChunkPattern{4} : producttest::ChunkPattern{1, 3});
    rig.voice()->restCall = 0;
    for (const int32_t lane : {int32_t(OscRig::kCvLane), OscRig::kCvLane + 1})
        for (int32_t i = 0; i < 16; ++i) bits.push_back(std::bit_cast<uint32_t>(rig.lane(lane)[i]));
}

// Leaves the stack below the caller's frame full of non-zero bytes, as
// earlier work of the audio thread would: a call that reads a member of its
// call object it never set then reads them.
[[gnu::noinline]] void dirtyStack() {
    volatile unsigned char junk[1 << 16];
    for (size_t i = 0; i < sizeof junk; ++i) junk[i] = 0xA5;
}

}  // namespace

TEST(VelorinOscVoice, PureCosineAt220HzFromBothQualitiesAndAnySplit) {
    struct Case {
        int32_t quality;
        producttest::ChunkPattern pattern;
    };
    for (const Case& c : {Case{1, {4}}, Case{0, {4}}, Case{1, {1, 3}}, Case{0, {2, 1, 1}}}) {
        OscRig rig(48000.0f, c.quality);
        pitchAt69(rig);
        rig.render(48000, c.pattern);
        const std::vector<float>& y = rig.left;
        const double f = producttest::zeroCrossingFrequency(y, 12000, y.size(), 48000.0);
        EXPECT_NEAR(f, 220.0, 0.5) << c.quality;
        // PD 0 and no fractal: the cosine table read twice per phase cycle,
        // at the default volume of 50.
        EXPECT_NEAR(producttest::binMagnitude(y, 12000, 24000, 220.0, 48000.0), 0.5, 0.01);
        for (double h : {110.0, 440.0, 660.0, 880.0})
            EXPECT_LT(producttest::binMagnitude(y, 12000, 24000, h, 48000.0), 0.002) << h;
        EXPECT_EQ(producttest::peak(rig.right), 0.0f);  // output 2 is "none"
    }
}

TEST(VelorinOscVoice, PhaseDistortedSawHasAFallingHarmonicSeries) {
    OscRig rig(48000.0f, 1);
    pitchAt69(rig);
    OscRig::set(rig.oscs[0], ModOsc::kPDValue, 100.0f);
    rig.render(48000);
    const std::vector<float>& y = rig.left;
    double h[6];
    for (int n = 1; n <= 5; ++n) h[n] = producttest::binMagnitude(y, 12000, 24000, 220.0 * n, 48000.0);
    // Within each half cycle the phase runs to 0.5 in the first 0.5 % and
    // back to 1 over the rest: a saw-like wave, harmonics close to 1 / n.
    for (int n = 2; n <= 5; ++n) {
        EXPECT_LT(h[n], h[n - 1]) << n;
        EXPECT_NEAR(h[n] / h[1], 1.0 / n, 0.25 / n) << n;
    }
    EXPECT_LT(producttest::binMagnitude(y, 12000, 24000, 110.0, 48000.0), 0.002);
}

TEST(VelorinOscVoice, TuneModesAndFineTypes) {
    struct Case {
        const char* name;
        int32_t tuneMode;
        float tune;
        int32_t fineType;
        float fine;
        double expected;  // output fundamental: twice the oscillator frequency
    };
    const Case cases[] = {
        {"semitone", 0, 5.0f, 0, 0.0f, 220.0},
        {"cents", 0, 5.0f, 0, 50.0f, 220.0 * std::exp2(1.0 / 12.0)},
        {"overtone 3", 1, 2.0f, 0, 0.0f, 2.0 * 82.40689 * 3.0},
        {"undertone 2", 2, 1.0f, 0, 0.0f, 82.40689},
        {"hertz", 3, 20.0f, 0, 0.0f, 40.0},
        {"clocked", 4, 24.0f, 0, 0.0f, 2.0 * 24.0 * 120.0 / 480.0},
        {"5 hertz", 3, 20.0f, 1, 50.0f, 50.0},
        {"beats", 3, 20.0f, 2, 40.0f, 60.0},
        {"multiply 2", 3, 20.0f, 3, 2.0f, 80.0},
        {"multiply -0.5 leaves it", 3, 20.0f, 3, -0.5f, 40.0},
        {"multiply -2 halves it", 3, 20.0f, 3, -2.0f, 20.0},
        {"multiply 0 stops it", 3, 20.0f, 3, 0.0f, 0.0},
    };
    for (const Case& c : cases) {
        OscRig rig(48000.0f, 0);
        rig.holdKey(64.0f);
        OscRig::set(rig.oscs[0], ModOsc::kTuneMode, float(c.tuneMode));
        OscRig::set(rig.oscs[0], ModOsc::kTune, c.tune);
        OscRig::set(rig.oscs[0], ModOsc::kFineType, float(c.fineType));
        OscRig::set(rig.oscs[0], ModOsc::kFine, c.fine);
        rig.render(48000);
        const double f = producttest::zeroCrossingFrequency(rig.left, 12000, rig.left.size(), 48000.0);
        if (c.expected == 0.0)
            EXPECT_LT(producttest::peak(rig.left, 12000), 1e-3f) << c.name;
        else
            EXPECT_NEAR(f, c.expected, c.expected * 0.002) << c.name;
    }
}

TEST(VelorinOscVoice, PhaseResetModesAtTheStartOfANote) {
    OscRig rig;
    for (auto* o : rig.oscs) {
        OscRig::set(o, ModOsc::kTuneMode, 3.0f);  // 0 Hz: the phase stays where it starts
        OscRig::set(o, ModOsc::kTune, 0.0f);
    }
    OscRig::set(rig.oscs[0], ModOsc::kPhaseReset, 0.0f);  // random
    OscRig::set(rig.oscs[1], ModOsc::kPhaseReset, 1.0f);  // gate
    OscRig::set(rig.oscs[2], ModOsc::kPhaseReset, 2.0f);  // catch
    rig.osc->storeCatchPhase(2, 0.25f);
    // The random reset draws from the voice's own generator.
    rig.voice()->phaseRandom[0] = 5;
    rig.voice()->phaseRandom[1] = 7;
    uint32_t x = 5, y = 7;
    const float draw = OX_FastMath::quickRandomStep(x, y);
    rig.osc->noteStarted(0, 1);
    rig.harness->call(0, 1);
    EXPECT_EQ(rig.voice()->accumulator[0], draw);
    EXPECT_EQ(rig.voice()->accumulator[1], 0.0f);
    EXPECT_EQ(rig.voice()->accumulator[2], 0.25f);
    // The block keeps the phase reached at the end of the call for "catch".
    EXPECT_EQ(rig.osc->catchPhase(2), 0.25f);
    OscRig::set(rig.oscs[2], ModOsc::kPhase, 50.0f);
    rig.harness->call(1, 1);
    EXPECT_EQ(rig.osc->catchPhase(2), 0.75f);
}

TEST(VelorinOscVoice, TapMapsReplaceTheCosineByMipLevel) {
    // Ten levels of 2052 values, level L holding the constant L / 10 + offset.
    OX_TapMapSlot slot;
    ASSERT_TRUE(slot.allocate());
    const auto publish = [&slot](float offset) {
        float* maps = slot.beginBuild();
        ASSERT_NE(maps, nullptr);
        for (int32_t level = 0; level < OX_TapMapSlot::kLevels; ++level)
            for (int32_t i = 0; i < OX_TapMapSlot::kLevelStride; ++i)
                maps[level * OX_TapMapSlot::kLevelStride + i] = float(level) / 10.0f + offset;
        slot.publish();
    };
    publish(0.0f);
    struct Case {
        float hertz;
        int32_t level;
    };
    // The level counts the thresholds 3/8192, 3/4096, ... the previous
    // call's increment per host sample exceeds.
    for (const Case& c : {Case{10.0f, 0}, Case{100.0f, 3}, Case{1000.0f, 6}, Case{20000.0f, 9}}) {
        OscRig rig;
        rig.osc->setMapTables(nullptr, &slot);
        rig.harness->reset();
        OscRig::set(rig.oscs[0], ModOsc::kTuneMode, 3.0f);
        OscRig::set(rig.oscs[0], ModOsc::kTune, 24.0f);
        OscRig::set(rig.oscs[0], ModOsc::kFineType, 3.0f);  // multiply: reach any frequency
        OscRig::set(rig.oscs[0], ModOsc::kFine, c.hertz / 24.0f);
        rig.setBlock(Osc::kMap1, 2.0f);
        rig.setBlock(Osc::kMap2, 1.0f);  // "TapMap1" is missing: the cosine
        rig.render(128);
        EXPECT_NEAR(rig.voice()->bus[Osc::kOscRaw1], float(c.level) / 10.0f, 1e-6f) << c.hertz;
        // A rebuilt map swaps the mapper's buffers: the block follows the
        // swap at its next call instead of reading the old buffer.
        publish(0.5f);
        rig.render(64);
        EXPECT_NEAR(rig.voice()->bus[Osc::kOscRaw1], float(c.level) / 10.0f + 0.5f, 1e-6f) << c.hertz;
        publish(0.0f);
    }
    OscRig rig;
    rig.setBlock(Osc::kMap1, 1.0f);
    OscRig::set(rig.oscs[0], ModOsc::kTuneMode, 3.0f);  // 0 Hz
    OscRig::set(rig.oscs[0], ModOsc::kPhase, 25.0f);    // a quarter: -cos(pi) = 1
    rig.render(64);
    EXPECT_NEAR(rig.voice()->bus[Osc::kOscRaw1], 1.0f, 1e-3f);
}

TEST(VelorinOscVoice, WhiteNoiseFromSeedZeroAndPinkNoiseOnTheBus) {
    OscRig rig;
    rig.harness->call(0, 1);
    const Velorin_OscVoice* v = rig.voice();
    EXPECT_FLOAT_EQ(v->white[0], -0.20569539f);
    EXPECT_FLOAT_EQ(v->white[1], 0.04437828f);
    EXPECT_FLOAT_EQ(v->white[2], -0.37551618f);
    EXPECT_EQ(v->bus[Osc::kWhite], v->white[15]);
    EXPECT_EQ(v->bus[Osc::kPink], v->pink[15]);
    uint32_t seed = 0;
    EXPECT_EQ(Velorin_OscVoice::nextWhite(seed), v->white[0]);

    // Noise through output 1: white is broad, pink falls towards the top.
    for (int32_t source : {int32_t(Osc::kWhite), int32_t(Osc::kPink)}) {
        OscRig r;
        r.setBlock(Osc::kOutSource1, float(source));
        r.render(48000);
        EXPECT_TRUE(producttest::allFinite(r.left));
        EXPECT_GT(producttest::rms(r.left, 4800), 0.05);
        EXPECT_LT(producttest::peak(r.left, 4800), 2.0f);
    }
}

// Voices rendered together make their noise side by side (four by four,
// and eight in one vector on processors with the x86-64-v3 kernel when
// every counter is at a multiple of 16); each voice hears the white and pink
// noise it makes alone, whatever its pink counter: counters that start at
// different multiples of 16 (as whole chunks leave them) and counters that
// do not.
TEST(VelorinOscVoice, NoiseMadeInAGroupIsEachVoicesOwn) {
    const std::vector<uint32_t> counterSets[] = {{0, 0, 0, 0},
                                                 {0, 16, 48, 240},
                                                 {3, 16, 250, 7},
                                                 {0, 0, 0, 0, 0, 0, 0, 0},
                                                 {0, 16, 48, 240, 32, 64, 128, 16},
                                                 {0, 16, 0, 0, 3, 0, 0, 0}};
    for (const auto& counters : counterSets) {
        const int32_t count = static_cast<int32_t>(counters.size());
        const float keyStep = count == 4 ? 7.0f : 5.0f;
        std::vector<std::unique_ptr<OscRig>> alone, together;
        for (int32_t pass = 0; pass < 2; ++pass)
            for (int32_t i = 0; i < count; ++i) {
                auto rig = std::make_unique<OscRig>();
                rig->holdKey(48.0f + keyStep * float(i));
                rig->setBlock(Osc::kOutSource1, float(Osc::kPink));
                rig->setBlock(Osc::kOutSource2, float(Osc::kWhite));
                rig->harness->reset();
                rig->voice()->noiseSeed = 0x1234567u * uint32_t(i + 1);
                rig->voice()->pinkCounter = counters[i];
                (pass ? together : alone).push_back(std::move(rig));
            }
        std::vector<OscRig*> group;
        for (auto& rig : together) group.push_back(rig.get());
        producttest::renderGroup(group, 64 * 20, {1, 3});
        for (int32_t i = 0; i < count; ++i) {
            const std::string where = "voice " + std::to_string(i) + " of " + std::to_string(count) +
                                      ", counter " + std::to_string(counters[i]);
            alone[i]->render(64 * 20, {1, 3});
            EXPECT_GT(producttest::rms(alone[i]->left), 0.01) << where;
            EXPECT_EQ(together[i]->left, alone[i]->left) << where;
            EXPECT_EQ(together[i]->right, alone[i]->right) << where;
            EXPECT_EQ(together[i]->voice()->pinkCounter, alone[i]->voice()->pinkCounter) << where;
        }
    }
}

// A group may share one voice's filter tuning curve only where every
// voice's curve holds the same values: voices whose rates differ (each its
// own curve) still render in a group what they render alone, and so do
// voices at one rate (one curve for all).
TEST(VelorinOscVoice, GroupedVoicesKeepTheirOwnRatesTuning) {
    const float rateSets[][4] = {{48000.0f, 48000.0f, 48000.0f, 48000.0f},
                                 {48000.0f, 44100.0f, 48000.0f, 96000.0f},
                                 {44100.0f, 48000.0f, 48000.0f, 48000.0f}};
    for (const auto& rates : rateSets) {
        std::vector<std::unique_ptr<OscRig>> alone, together;
        for (int32_t pass = 0; pass < 2; ++pass)
            for (int32_t i = 0; i < 4; ++i) {
                auto rig = std::make_unique<OscRig>(rates[i], 0);
                producttest::defaultPatchBlock(rig->P);
                rig->P->resonance[0] = 90.0f;
                rig->holdKey(40.0f + 9.0f * float(i));
                rig->harness->reset();
                (pass ? together : alone).push_back(std::move(rig));
            }
        std::vector<OscRig*> group;
        for (auto& rig : together) group.push_back(rig.get());
        producttest::renderGroup(group, 64 * 8);
        for (int32_t i = 0; i < 4; ++i) {
            alone[i]->render(64 * 8);
            EXPECT_GT(producttest::rms(alone[i]->left), 0.01) << rates[i];
            EXPECT_EQ(together[i]->left, alone[i]->left) << "voice " << i << " at " << rates[i];
        }
    }
}

// Engine signals that are not normal numbers (subnormal, infinite, NaN)
// count as 0: the bus signals ramped from them and the LFO and map signals
// (four to a vector) come to 0.
TEST(VelorinOscVoice, AbnormalEngineSignalsRampTheBusToZero) {
    const int32_t ramped[] = {Osc::kAdsr1,   Osc::kAdsr1 + 1, Osc::kAdsr1 + 2, Osc::kAdsr1 + 3, Osc::kModWheel,
                              Osc::kPitchWheel, Osc::kKey1,   Osc::kPressure,  Osc::kBreath,    Osc::kGate,
                              Osc::kExpression, Osc::kRamp1,  Osc::kRamp2,     Osc::kKey2,      Osc::kLfo1Tri,
                              Osc::kLfo2Tri,    Osc::kLfo1Sqr, Osc::kLfo2Sqr,  Osc::kLfo1Rnd,   Osc::kLfo2Rnd,
                              Osc::kMap1Signal, Osc::kMap2Signal};
    for (const float abnormal : {1e-40f, -1e-40f, INFINITY, -INFINITY, NAN}) {
        OscRig rig;
        rig.harness->call(0, 1);  // the note's start: the bus takes the lanes (0)
        for (int32_t source = 0; source < OscRig::kLanes; ++source) rig.setLane(source, abnormal);
        rig.harness->call(1, 1);
        for (const int32_t signal : ramped) EXPECT_EQ(rig.voice()->bus[signal], 0.0f) << abnormal << ", bus " << signal;
    }
}

// Each ramped engine signal ends a chunk at its own source's value, whether
// a step reads it or it is held (moved at the chunk's end): distinct values
// on every source show a signal that took another's place.
TEST(VelorinOscVoice, RampedEngineSignalsEndEachChunkAtTheirOwnSources) {
    OscRig rig;
    const Velorin_OscParams* P = rig.P;
    const std::pair<int32_t, int32_t> signals[] = {
        {P->envelopeSource, Osc::kAdsr1},         {P->envelopeSource + 1, Osc::kAdsr1 + 1},
        {P->envelopeSource + 2, Osc::kAdsr1 + 2}, {P->envelopeSource + 3, Osc::kAdsr1 + 3},
        {P->modWheelSource, Osc::kModWheel},      {P->pitchWheelSource, Osc::kPitchWheel},
        {P->keySource, Osc::kKey1},               {P->velocitySource + 1, Osc::kPressure},
        {P->breathSource, Osc::kBreath},          {P->gateSource, Osc::kGate},
        {P->expressionSource, Osc::kExpression},  {P->rampSource[0], Osc::kRamp1},
        {P->rampSource[1], Osc::kRamp2},          {P->keySource + 1, Osc::kKey2}};
    // Filter 1, heard, reads two of them per step; the rest are held.
    rig.P->outSource1 = Osc::kLowpass1;
    OscRig::set(rig.filters[0], Velorin_Filter<Velorin_OscParams>::kFmSource1, float(Osc::kAdsr1 + 1));
    OscRig::set(rig.filters[0], Velorin_Filter<Velorin_OscParams>::kFmSource2, float(Osc::kExpression));
    for (int32_t chunk = 0; chunk < 3; ++chunk) {
        for (size_t j = 0; j < std::size(signals); ++j) rig.setLane(signals[j].first, 0.03f * float(j + 1) - 0.1f * chunk);
        rig.harness->call(chunk, 1);
        for (size_t j = 0; j < std::size(signals); ++j)
            EXPECT_NEAR(rig.voice()->bus[signals[j].second], 0.03f * float(j + 1) - 0.1f * chunk, 1e-6f)
                << "chunk " << chunk << ", bus " << signals[j].second;
    }
}

// The LFO and map signals end each call at their source's value of the
// call's last chunk, whatever the call's chunks, whether all of them are
// held or one is read per step.
TEST(VelorinOscVoice, LfoAndMapSignalsEndEachCallAtTheirLastValue) {
    const int32_t busOf[8] = {Osc::kLfo1Tri, Osc::kLfo2Tri, Osc::kLfo1Sqr, Osc::kLfo2Sqr,
                              Osc::kLfo1Rnd, Osc::kLfo2Rnd, Osc::kMap1Signal, Osc::kMap2Signal};
    for (const bool onePerStep : {false, true}) {
        SCOPED_TRACE(onePerStep ? "one read per step" : "all held");
        OscRig rig;
        const int32_t laneOf[8] = {OscRig::kLfoLane,     OscRig::kLfoLane + 4, OscRig::kLfoLane + 1,
                                   OscRig::kLfoLane + 5, OscRig::kLfoLane + 2, OscRig::kLfoLane + 6,
                                   OscRig::kModMapLane,  OscRig::kModMapLane + 1};
        if (onePerStep) OscRig::set(rig.oscs[1], ModOsc::kPMSource, float(Osc::kLfo2Sqr));
        const std::pair<int32_t, int32_t> calls[] = {{0, 4}, {0, 1}, {1, 3}, {0, 2}, {2, 2}, {1, 2}, {3, 1}};
        float base = 0.0f;
        for (const auto& [first, count] : calls) {
            base += 0.5f;
            for (int32_t k = 0; k < 8; ++k)
                for (int32_t i = 0; i < 16; ++i) rig.lane(laneOf[k])[i] = base + 0.01f * float(16 * k + i);
            rig.harness->call(first, count);
            for (int32_t k = 0; k < 8; ++k)
                EXPECT_EQ(rig.voice()->bus[busOf[k]], rig.lane(laneOf[k])[4 * (first + count - 1) + 3])
                    << "call " << first << "+" << count << ", signal " << k;
        }
    }
}

TEST(VelorinOscVoice, LagReachesNinetyNinePercentInTenMilliseconds) {
    for (int32_t quality : {0, 1}) {
        OscRig rig(48000.0f, quality);
        OscRig::set(rig.lags[0], Velorin_Lag::kInput, float(Osc::kCurrent));
        OscRig::set(rig.lags[0], Velorin_Lag::kAttack, 1.0f);
        OscRig::set(rig.lags[1], Velorin_Lag::kInput2, float(Osc::kCurrent));  // attack 0: at once
        for (int32_t chunk = 0; chunk < 29; ++chunk) rig.harness->call(chunk % 4, 1);
        EXPECT_LT(rig.voice()->bus[Osc::kLag1A], 0.99f);
        rig.harness->call(1, 1);  // 30 chunks: 480 samples, 10 ms
        EXPECT_NEAR(rig.voice()->bus[Osc::kLag1A], 0.99f, 2e-4f) << quality;
        EXPECT_EQ(rig.voice()->bus[Osc::kLag1A + 3], 1.0f);
        EXPECT_EQ(rig.voice()->bus[Osc::kLag1A + 1], 0.0f);  // its own input is "none"

        // Release 1 falls to 1 % of the step in 10 ms as well.
        // With no lag input left at all, the value still on its way runs on.
        OscRig::set(rig.lags[0], Velorin_Lag::kInput, 0.0f);
        OscRig::set(rig.lags[1], Velorin_Lag::kInput2, 0.0f);
        OscRig::set(rig.lags[0], Velorin_Lag::kRelease, 1.0f);
        const float start = rig.voice()->bus[Osc::kLag1A];
        for (int32_t chunk = 0; chunk < 30; ++chunk) rig.harness->call(chunk % 4, 1);
        EXPECT_NEAR(rig.voice()->bus[Osc::kLag1A], 0.01f * start, 2e-4f);
    }
}

TEST(VelorinOscVoice, MultiplesMixRingModulateAndClamp) {
    OscRig rig;
    pitchAt69(rig);
    auto* m = rig.multiples[0];
    using Multi = Velorin_Multiple<Velorin_OscParams>;
    OscRig::set(m, Multi::kIn1A, float(Osc::kOsc1));
    rig.render(640);
    const Velorin_OscVoice* v = rig.voice();
    // Gain 1/2 of 100 without ring input: the input itself.
    EXPECT_NE(v->bus[Osc::kOsc1], 0.0f);
    EXPECT_EQ(v->bus[Osc::kMultiple1], v->bus[Osc::kOsc1]);

    // With a ring input r (here "Current" through Inverter1 = -1): the first
    // pair is (In1A + In1B) (g1 r + 1 - g1), the second (In2A + In2B) (1 - g2 r).
    rig.setBlock(Osc::kInverterSource1, float(Osc::kCurrent));
    OscRig::set(m, Multi::kIn1A, float(Osc::kCurrent));
    OscRig::set(m, Multi::kIn1B, float(Osc::kCurrent));
    OscRig::set(m, Multi::kInRM, float(Osc::kInverter1));
    OscRig::set(m, Multi::kIn2A, float(Osc::kCurrent));
    OscRig::set(m, Multi::kGain12, 50.0f);
    OscRig::set(m, Multi::kGain34, 25.0f);
    rig.render(640);
    // (1 + 1) (0.5 (-1) + 0.5) + 1 (1 - 0.25 (-1)) = 1.25
    EXPECT_NEAR(v->bus[Osc::kMultiple1], 1.25f, 1e-5f);

    // Without a ring input: g1 (In1A + In1B) + g2 (In2A + In2B).
    OscRig::set(m, Multi::kInRM, 0.0f);
    rig.render(640);
    EXPECT_NEAR(v->bus[Osc::kMultiple1], 0.5f * 2.0f + 0.25f, 1e-5f);

    // Multiples feeding themselves are held at +-10.
    for (int32_t k : {Multi::kIn1A, Multi::kIn1B, Multi::kIn2A, Multi::kIn2B})
        OscRig::set(m, k, float(Osc::kMultiple1));
    OscRig::set(m, Multi::kGain12, 100.0f);
    OscRig::set(m, Multi::kGain34, 100.0f);
    rig.render(640);
    EXPECT_EQ(v->bus[Osc::kMultiple1], 10.0f);
}

TEST(VelorinOscVoice, SampleAndHoldOnRisingCrossingsQuantiserInverterRectifier) {
    OscRig rig;
    // Trigger: LFO 1 square lane; source: the random lane (block rate).
    rig.setBlock(Osc::kSHTrigger, float(Osc::kLfo1Sqr));
    rig.setBlock(Osc::kSHSource, float(Osc::kRandom));
    rig.setLane(OscRig::kLfoLane + 1, -1.0f);
    rig.setLane(OscRig::kRandomLane, 0.3f);
    rig.render(64);
    const Velorin_OscVoice* v = rig.voice();
    EXPECT_EQ(v->bus[Osc::kSampleHold1], 0.0f);
    rig.setLane(OscRig::kLfoLane + 1, 1.0f);  // rising: samples 0.3
    rig.render(64);
    EXPECT_EQ(v->bus[Osc::kSampleHold1], 0.3f);
    rig.setLane(OscRig::kRandomLane, 0.7f);  // still high: holds
    rig.render(64);
    EXPECT_EQ(v->bus[Osc::kSampleHold1], 0.3f);
    rig.setLane(OscRig::kLfoLane + 1, 0.0f);  // a trigger at 0 counts as low
    rig.render(64);
    rig.setLane(OscRig::kLfoLane + 1, 1.0f);
    rig.render(64);
    EXPECT_EQ(v->bus[Osc::kSampleHold1], 0.7f);

    rig.setBlock(Osc::kQuantiserSource, float(Osc::kRandom));
    rig.setBlock(Osc::kQuantiserSteps, 4.0f);
    rig.setBlock(Osc::kInverterSource2, float(Osc::kRandom));
    rig.setBlock(Osc::kRectifierSource1, float(Osc::kInverter1 + 1));
    rig.setLane(OscRig::kRandomLane, 0.6f);
    rig.render(64);
    EXPECT_EQ(v->bus[Osc::kQuantiser1], 0.5f);  // floor(2.4 + 0.5) / 4
    EXPECT_EQ(v->bus[Osc::kInverter1 + 1], -0.6f);
    EXPECT_EQ(v->bus[Osc::kRectifier1], 0.6f);
    EXPECT_EQ(v->bus[Osc::kRandom], 0.6f);
}

// Helpers without a source put their constants on the bus (an inverter's is
// -0), also after a note's start clears the bus and after a helper loses its
// source, and whether the parameters change or not.
TEST(VelorinOscVoice, HelpersWithoutASourceKeepTheirConstantsOnTheBus) {
    OscRig rig;
    const Velorin_OscVoice* v = rig.voice();
    auto expectConstants = [&](const char* when) {
        SCOPED_TRACE(when);
        for (int32_t i = 0; i < 2; ++i) {
            EXPECT_EQ(std::bit_cast<uint32_t>(v->bus[Osc::kInverter1 + i]), std::bit_cast<uint32_t>(-0.0f));
            EXPECT_EQ(std::bit_cast<uint32_t>(v->bus[Osc::kRectifier1 + i]), 0u);
        }
        EXPECT_EQ(std::bit_cast<uint32_t>(v->bus[Osc::kQuantiser1]), 0u);
    };
    rig.render(64);
    expectConstants("first call");
    rig.render(64);
    expectConstants("kept parameters");
    rig.voice()->startFresh = 1;  // a note's start with the same parameters
    rig.render(64);
    expectConstants("note start, kept parameters");

    // Sources, then none again.
    rig.setBlock(Osc::kQuantiserSource, float(Osc::kRandom));
    rig.setBlock(Osc::kInverterSource1, float(Osc::kRandom));
    rig.setBlock(Osc::kRectifierSource2, float(Osc::kInverter1));
    rig.setLane(OscRig::kRandomLane, 0.6f);
    rig.render(64);
    EXPECT_EQ(v->bus[Osc::kInverter1], -0.6f);
    EXPECT_EQ(v->bus[Osc::kRectifier1 + 1], 0.6f);
    rig.setBlock(Osc::kQuantiserSource, float(Osc::kNone));
    rig.setBlock(Osc::kInverterSource1, float(Osc::kNone));
    rig.setBlock(Osc::kRectifierSource2, float(Osc::kNone));
    rig.render(64);
    expectConstants("sources removed");
    rig.render(64);
    expectConstants("kept again");
}

// A call whose parameter block differs from the kept one in any byte (the
// first, the middle, the last ones) sets up from the new block.
TEST(VelorinOscVoice, AChangeAnywhereInTheParametersIsTakenUp) {
    OscRig rig;
    rig.render(64);
    const Velorin_OscVoice* v = rig.voice();
    ASSERT_EQ(std::memcmp(&v->setupParams, rig.P, sizeof *rig.P), 0);
    struct Change {
        const char* field;
        void (*apply)(Velorin_OscParams&);
    };
    const Change changes[] = {
        {"tuneMode", [](Velorin_OscParams& p) { p.tuneMode[0] = 1; }},
        {"tune", [](Velorin_OscParams& p) { p.tune[0] += 1.0f; }},
        {"seqDivide", [](Velorin_OscParams& p) { p.seqDivide *= 2.0f; }},
        {"quantiserSteps", [](Velorin_OscParams& p) { p.quantiserSteps += 1.0f; }},
        {"last byte", [](Velorin_OscParams& p) { p.reserved2[7] ^= 1; }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.field);
        change.apply(*rig.P);
        rig.render(64);
        EXPECT_EQ(std::memcmp(&v->setupParams, rig.P, sizeof *rig.P), 0);
    }
}

TEST(VelorinOscVoice, EngineSignalsRampAcrossEachWholeChunkAtBothQualities) {
    for (int32_t quality : {0, 1}) {
        OscRig rig(48000.0f, quality);
        rig.render(64);  // the note's first call sets every ramp to its target
        float* envelope = rig.lane(13);
        for (int32_t i = 0; i < 16; ++i) envelope[i] = 1.0f;
        rig.harness->call(0, 1);
        // The whole change in one chunk, not half of it at "Good".
        EXPECT_NEAR(rig.voice()->bus[Osc::kAdsr1], 1.0f, 1e-5f) << quality;
        for (int32_t i = 0; i < 16; ++i) envelope[i] = 0.5f;
        rig.harness->call(1, 1);
        EXPECT_NEAR(rig.voice()->bus[Osc::kAdsr1], 0.5f, 1e-5f) << quality;
    }
}

TEST(VelorinOscVoice, ModulationIsReadAtTheAbsoluteChunk) {
    OscRig rig;
    rig.render(64);
    // Each chunk k of the span carries value k + 1 in its last place.
    float* wheel = rig.lane(Velorin_Osc::kModWheelSource);
    float* velocity = rig.lane(OscRig::kVelocityLane);
    float* random = rig.lane(OscRig::kRandomLane);
    float* alternate = rig.lane(OscRig::kAlternateLane);
    float* stack = rig.lane(OscRig::kStackLane);
    for (int32_t k = 0; k < 4; ++k) {
        wheel[4 * k + 3] = float(k + 1);
        velocity[4 * k + 3] = float(k + 1);
        random[4 * k + 3] = float(k + 1);
        alternate[4 * k + 3] = float(k + 11);
        stack[4 * k + 3] = float(k + 21);
    }
    rig.harness->call(2, 1);
    EXPECT_NEAR(rig.voice()->bus[Osc::kModWheel], 3.0f, 1e-5f);
    EXPECT_EQ(rig.voice()->bus[Osc::kVelocity], 3.0f);
    EXPECT_EQ(rig.voice()->bus[Osc::kRandom], 3.0f);
    EXPECT_EQ(rig.voice()->bus[Osc::kAlternate], 13.0f);
    EXPECT_EQ(rig.voice()->bus[Osc::kStackIndex], 23.0f);
    rig.harness->call(1, 3);  // the random, alternate and stack values: the call's last chunk
    EXPECT_EQ(rig.voice()->bus[Osc::kRandom], 4.0f);
    EXPECT_EQ(rig.voice()->bus[Osc::kAlternate], 14.0f);
    EXPECT_EQ(rig.voice()->bus[Osc::kStackIndex], 24.0f);
    EXPECT_EQ(rig.voice()->bus[Osc::kVelocity], 2.0f);  // the first chunk's
    EXPECT_NEAR(rig.voice()->bus[Osc::kModWheel], 4.0f, 1e-5f);
}

// Filters 3 and 4 take their engine FM at the call's start, each depth
// from its own source: distinct values on the four sources show a source
// read in another's place (the cutoff targets are kept in the record).
TEST(VelorinOscVoice, FiltersThreeAndFourReadTheirOwnEngineSources) {
    OscRig rig;
    Velorin_OscParams* P = rig.P;
    const int32_t sources[4] = {OscRig::kSpareLane, OscRig::kSpareLane + 1, OscRig::kSpareLane + 2,
                                OscRig::kSpareLane + 3};
    for (int32_t i = 0; i < 2; ++i) {
        P->filterFmSource1[2 + i] = sources[2 * i];
        P->filterFmSource2[2 + i] = sources[2 * i + 1];
        P->filterFmDepth1[2 + i] = 1.0f + float(i);
        P->filterFmDepth2[2 + i] = 10.0f + float(i);
    }
    rig.render(64);
    for (int32_t j = 0; j < 4; ++j) rig.setLane(sources[j], 0.125f * float(j + 1));
    rig.harness->call(0, 4);
    for (int32_t i = 0; i < 2; ++i) {
        const float key = rig.lane(OscRig::kKeyLane + i)[0];
        const float expected = (key + 1.0f) * P->keyFollow[2 + i] * 0.64f + P->cutoff[2 + i] +
                               (P->filterFmDepth1[2 + i] * (0.125f * float(2 * i + 1)) +
                                P->filterFmDepth2[2 + i] * (0.125f * float(2 * i + 2)));
        EXPECT_EQ(rig.voice()->filterCutoff[2 + i], expected) << "filter " << 3 + i;
    }
}

TEST(VelorinOscVoice, ControlOutputsRampOverTheCall) {
    OscRig rig;
    rig.setBlock(Osc::kCVSource1, float(Osc::kRandom));
    rig.setLane(OscRig::kRandomLane, 0.25f);
    rig.harness->call(0, 4);
    const float* cv = rig.lane(OscRig::kCvLane);
    for (int32_t j = 0; j < 16; ++j) EXPECT_EQ(cv[j], 0.25f);  // a note starts at its value
    rig.setLane(OscRig::kRandomLane, 0.75f);
    rig.harness->call(0, 2);
    for (int32_t j = 0; j < 8; ++j) EXPECT_NEAR(cv[j], 0.25f + float(j + 1) * 0.5f / 8.0f, 1e-6f) << j;
    EXPECT_EQ(rig.globals()->secondOutputValues[OscRig::kCvLane], 1);
    const float* cv2 = rig.lane(OscRig::kCvLane + 1);
    EXPECT_EQ(cv2[0], 0.0f);
}

TEST(VelorinOscVoice, SequencerRowsSendTriggersWithTheirMasks) {
    OscRig rig;
    Velorin_Osc::SequencerValues& s = rig.osc->sequencer();
    // "Seq4" in use: row 0 covers steps 0..3 and the "Seq16" row 4..15.
    rig.setBlock(Osc::kOutSource2, float(Osc::kSeq4));
    rig.P->seqTime = 2;  // "1s": Div steps per second
    rig.P->seqDivide = 16.0f;
    s.stepValues[0] = 50.0f;  // row 0, step 0: on
    s.stepValues[1] = 0.0f;   // step 1: off
    s.stepValues[2] = 80.0f;
    s.stepValues[4] = 100.0f;  // row 3, step 4: on, 5: on, 6: off
    s.stepValues[5] = 20.0f;
    s.stepValues[6] = -10.0f;
    rig.render(size_t(rig.seconds(0.13)));
    const auto& m = rig.osc->messages;
    // A step lasts 3000 samples. Step 0 opens row 0 and step 4 row 3 at once;
    // then step 1 closes row 0 while step 5 keeps row 3 open; then step 2
    // opens row 0 and step 6 closes row 3.
    const int32_t expected[][2] = {{81, 1}, {81, 8}, {82, 1}, {81, 1}, {82, 8}};
    ASSERT_EQ(m.size(), std::size(expected));
    for (size_t i = 0; i < m.size(); ++i) {
        EXPECT_EQ(m[i].id, expected[i][0]) << i;
        EXPECT_EQ(m[i].mask, expected[i][1]) << i;
        EXPECT_EQ(m[i].voice, 0);
    }
    EXPECT_NEAR(rig.voice()->rowValue[3], -0.1f, 1e-6f);
    EXPECT_EQ(rig.voice()->bus[Osc::kSeq4 + 3], rig.voice()->rowValue[3]);
    EXPECT_NEAR(rig.voice()->bus[Osc::kSeq4], 0.8f, 1e-6f);
    float row = 0.0f;
    EXPECT_TRUE(rig.osc->gate("GateOn V:0|M:1", &row));
    EXPECT_NEAR(row, 0.8f, 1e-6f);
    // The metered voice shows its steps.
    for (int32_t l = 0; l < 16; ++l) EXPECT_EQ(s.stepLights[l], (l == 2 || l == 6) ? 1.0f : 0.0f) << l;
    EXPECT_NEAR(s.stepMeters[4], 1.0f, 1e-6f);
    EXPECT_GT(s.displayStamp, 0);

    // A new note closes the open row first.
    rig.osc->messages.clear();
    rig.osc->noteStarted(0, 1);
    ASSERT_EQ(rig.osc->messages.size(), 1u);
    EXPECT_EQ(rig.osc->messages[0].id, 82);
    EXPECT_EQ(rig.osc->messages[0].mask, 1);
}

// A row's steps run round: past its last step (or, running backwards,
// before its first) it goes on at the other end, its phase brought back
// within its length, through several rounds.
TEST(VelorinOscVoice, SequencerRowsWrapToTheirFirstStep) {
    for (const float divide : {16.0f, -16.0f}) {
        SCOPED_TRACE(divide);
        OscRig rig;
        Velorin_Osc::SequencerValues& s = rig.osc->sequencer();
        // Row 0 covers steps 0..3; a step lasts 3000 samples at 48 kHz.
        rig.setBlock(Osc::kOutSource2, float(Osc::kSeq4));
        rig.P->seqTime = 2;
        rig.P->seqDivide = divide;
        for (int32_t step = 0; step < 16; ++step) s.stepValues[step] = 10.0f * float(step + 1);
        ASSERT_EQ(rig.globals()->sampleRate, 48000.0f);
        const Velorin_OscVoice* V = rig.voice();
        const bool forwards = divide > 0.0f;
        int32_t rounds = 0, previous = -1;
        for (int32_t call = 0; call < 600; ++call) {
            rig.render(64);
            const int32_t step = V->rowStep[0];
            ASSERT_GE(step, 0) << call;
            ASSERT_LE(step, 3) << call;
            ASSERT_GE(V->rowPhase[0], 0.0) << call;
            ASSERT_LT(V->rowPhase[0], 4.0) << call;
            EXPECT_NEAR(V->bus[Osc::kSeq4], 0.1f * float(step + 1), 1e-6f) << call;
            // Away from a step's edge the step is the one the time gives.
            const int32_t frames = 64 * (call + 1), into = frames % 3000, k = (frames / 3000) % 4;
            if (into > 64 && into < 3000 - 64) EXPECT_EQ(step, forwards ? k : 3 - k) << call;
            if (step == (forwards ? 0 : 3) && previous == (forwards ? 3 : 0)) ++rounds;
            previous = step;
        }
        EXPECT_GE(rounds, 2);
    }
}

TEST(VelorinOscVoice, SnapshotMorphBlendsNeighbouringSnapshots) {
    OscRig rig;
    Velorin_Osc::SequencerValues& s = rig.osc->sequencer();
    rig.P->seqTime = 2;
    rig.P->seqDivide = 1.0f;
    for (int32_t snap = 0; snap < 8; ++snap) s.stepValues[16 * snap] = 10.0f * float(snap);
    struct Case {
        float morph;
        float expected;
    };
    // Snapshot 8 wraps to snapshot 1 between 7 and 8.
    for (const Case& c : {Case{0.0f, 0.0f}, Case{2.5f, 0.25f}, Case{7.5f, 0.35f}, Case{8.0f, 0.0f}}) {
        rig.P->snapshotMorph = c.morph;
        rig.harness->reset();
        rig.render(64);
        EXPECT_NEAR(rig.voice()->rowValue[3], c.expected, 1e-6f) << c.morph;
    }
}

TEST(VelorinOscVoice, SplitCallsRenderTheSameVoice) {
    auto renderWith = [](const producttest::ChunkPattern& pattern) {
        OscRig rig(44100.0f, 0);
        pitchAt69(rig);
        OscRig::set(rig.oscs[0], ModOsc::kPDValue, 40.0f);
        OscRig::set(rig.oscs[0], ModOsc::kFractalType, 2.0f);
        OscRig::set(rig.oscs[0], ModOsc::kFractalValue, 1.5f);
        OscRig::set(rig.oscs[1], ModOsc::kFMSource, float(Osc::kOsc1));
        OscRig::set(rig.oscs[1], ModOsc::kFMDepth, 20.0f);
        OscRig::set(rig.filters[0], 0, float(Osc::kOsc1 + 1));
        OscRig::set(rig.filters[0], 3, 90.0f);
        OscRig::set(rig.filters[0], 9, 40.0f);
        rig.setBlock(Osc::kOutSource1, float(Osc::kLowpass1));
        rig.setBlock(Osc::kOutSource2, float(Osc::kPink));
        rig.render(4410, pattern);
        return rig.left;
    };
    const std::vector<float> whole = renderWith({4});
    EXPECT_GT(producttest::rms(whole), 0.01);
    for (const producttest::ChunkPattern& p : {producttest::ChunkPattern{1, 3}, {2, 2}, {1, 1, 1, 1}})
        EXPECT_EQ(renderWith(p), whole);
}

// An idle voice whose control outputs follow lags of sampled noise (an LFO
// square triggers the sample-and-hold) steps that chain itself and leaves
// the kernel each chunk's last step: its control outputs, record and phases
// (which wrap in some quarters of a chunk and not in others) come out as
// every step in the kernel leaves them, bit for bit, at both
// oversamplings, in calls of any length, with the trigger rising at any
// quarter of a chunk, with a lag that settles between the samples and one
// that does not, a lag of a held signal, and more than two ramped signals
// read per step.
TEST(VelorinOscVoice, AnIdleVoiceStepsItsSampleAndHoldChainAsTheKernelWould) {
    struct Run {
        std::vector<uint32_t> cv;  // both control outputs, span by span
        std::vector<uint32_t> record;  // the bus, the lags, the trigger's last value, the phases
    };
    struct Case {
        int32_t quality;
        producttest::ChunkPattern pattern;
        float attack;
        bool ramps;
        bool secondLag = true;
        // The values the second lag's input takes in turn, each for `spans`
        // spans, and its attack.
        float held[2] = {0.5f, -0.75f};
        int32_t spans = 150;
        float secondAttack = 3.0f;
    };
    auto renderIdle = [](bool inKernel, const Case& c) {
        const int32_t quality = c.quality;
        const float attack = c.attack;
        const producttest::ChunkPattern& pattern = c.pattern;
        Velorin_OscVoice::setIdleStepsInKernel(inKernel);
        OscRig rig(48000.0f, quality);
        rig.setBlock(Osc::kSHSource, float(Osc::kWhite));
        rig.setBlock(Osc::kSHTrigger, float(Osc::kLfo1Sqr));
        OscRig::set(rig.lags[0], Velorin_Lag::kInput, float(Osc::kSampleHold1));
        OscRig::set(rig.lags[0], Velorin_Lag::kAttack, attack);
        OscRig::set(rig.lags[0], Velorin_Lag::kRelease, 2.0f * attack);
        if (c.secondLag) {
            OscRig::set(rig.lags[1], Velorin_Lag::kInput, float(Osc::kRandom));
            OscRig::set(rig.lags[1], Velorin_Lag::kAttack, c.secondAttack);
        }
        rig.setBlock(Osc::kCVSource1, float(Osc::kLag1A));
        rig.setBlock(Osc::kCVSource2, float(Osc::kLag1A + 2));
        if (c.ramps) {
            OscRig::set(rig.multiples[0], Velorin_Multiple<Velorin_OscParams>::kIn1A, float(Osc::kRamp1));
            OscRig::set(rig.multiples[0], Velorin_Multiple<Velorin_OscParams>::kIn1B, float(Osc::kRamp1 + 1));
            OscRig::set(rig.multiples[0], Velorin_Multiple<Velorin_OscParams>::kIn2A, float(Osc::kModWheel));
        }
        rig.harness->entry()->state |= OX_ModuleEntry::kIdleVoice;
        Run run;
        for (int32_t span = 0; span < 300; ++span) {
            for (int32_t i = 0; i < 16; ++i) {
                const int32_t quarter = 16 * span + i;
                // A square of 7 quarters up, 6 down: it rises at every quarter of a chunk in turn.
                rig.lane(OscRig::kLfoLane + 1)[i] = quarter % 13 < 7 ? 1.0f : -1.0f;
                rig.lane(OscRig::kRampLane)[i] = 0.01f * float(quarter % 50);
                rig.lane(OscRig::kRampLane + 1)[i] = span % 2 ? 0.25f : -0.5f;
                rig.lane(Velorin_Osc::kModWheelSource)[i] = 0.3f;
            }
            rig.setLane(OscRig::kRandomLane, c.held[span / c.spans % 2]);
            rig.render(64, pattern);
            for (const int32_t lane : {int32_t(OscRig::kCvLane), OscRig::kCvLane + 1})
                for (int32_t i = 0; i < 16; ++i) run.cv.push_back(std::bit_cast<uint32_t>(rig.lane(lane)[i]));
        }
        const Velorin_OscVoice* V = rig.voice();
        for (const float v : V->bus) run.record.push_back(std::bit_cast<uint32_t>(v));
        for (const float v : V->lag) run.record.push_back(std::bit_cast<uint32_t>(v));
        run.record.push_back(std::bit_cast<uint32_t>(V->shPreviousTrigger));
        for (const float v : V->accumulator) run.record.push_back(std::bit_cast<uint32_t>(v));
        EXPECT_EQ(producttest::peak(rig.left), 0.0f);
        return run;
    };
    // (One lag, a slow one, as a factory sound's resting voice has it. The
    // last two: a lag that moves within one binade towards inputs far from
    // it, where products of the differences fall halfway between the
    // grid's values, which several steps taken at once must not miss.)
    const Case cases[] = {{1, {4}, 6.0f, false},
                          {2, {4}, 6.0f, false},
                          {1, {1, 3}, 0.5f, true},
                          {2, {2, 1, 1}, 0.5f, true},
                          {1, {4}, 9.0f, true},
                          {1, {2, 2}, 6.0f, false, false},
                          {2, {1, 3}, 0.5f, true, false},
                          {1, {4}, 6.0f, false, true, {0.97f, 0.53f}, 40, 6.0f},
                          {2, {1, 3}, 6.0f, false, true, {-0.99f, -0.52f}, 25, 6.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "quality " << c.quality << ", attack " << c.attack << ", ramps " << c.ramps
                                        << ", calls of " << c.pattern.size() << ", lags " << (c.secondLag ? 2 : 1)
                                        << ", held " << c.held[0] << " " << c.held[1] << ", attack " << c.secondAttack);
        const Run kernel = renderIdle(true, c);
        const Run own = renderIdle(false, c);
        Velorin_OscVoice::setIdleStepsInKernel(false);
        // The samples moved the control output.
        std::vector<uint32_t> values(kernel.cv.begin(), kernel.cv.begin() + kernel.cv.size() / 2);
        std::sort(values.begin(), values.end());
        EXPECT_GT(std::unique(values.begin(), values.end()) - values.begin(), 100);
        ASSERT_EQ(own.cv.size(), kernel.cv.size());
        size_t first = 0;
        while (first < own.cv.size() && own.cv[first] == kernel.cv[first]) ++first;
        EXPECT_EQ(first, own.cv.size()) << "first differing control value";
        EXPECT_EQ(own.record, kernel.record);
    }
}

// The same chain within a rest (the calls the engine makes of a resting
// voice, which keep their set-up from call to call and move the phases
// beside the lags) with two lags: control outputs, lags and phases come
// out as every step in the kernel leaves them, at both oversamplings, for
// a second lag that settles fast (and then holds) and one that moves
// slowly all the while beside the first.
TEST(VelorinOscVoice, ARestingIdleChainOfTwoLagsStepsAsTheKernelWould) {
    auto renderResting = [](bool inKernel, int32_t quality, float secondAttack) {
        Velorin_OscVoice::setIdleStepsInKernel(inKernel);
        OscRig rig(48000.0f, quality);
        rig.setBlock(Osc::kSHSource, float(Osc::kWhite));
        rig.setBlock(Osc::kSHTrigger, float(Osc::kLfo1Sqr));
        OscRig::set(rig.lags[0], Velorin_Lag::kInput, float(Osc::kSampleHold1));
        OscRig::set(rig.lags[0], Velorin_Lag::kAttack, 6.0f);
        OscRig::set(rig.lags[0], Velorin_Lag::kRelease, 6.0f);
        OscRig::set(rig.lags[1], Velorin_Lag::kInput, float(Osc::kRandom));
        OscRig::set(rig.lags[1], Velorin_Lag::kAttack, secondAttack);
        OscRig::set(rig.lags[1], Velorin_Lag::kRelease, secondAttack);
        rig.setBlock(Osc::kCVSource1, float(Osc::kLag1A));
        rig.setBlock(Osc::kCVSource2, float(Osc::kLag1A + 1));
        rig.harness->entry()->state |= OX_ModuleEntry::kIdleVoice;
        std::vector<uint32_t> bits;
        for (int32_t span = 0; span < 400; ++span) {
            // A square that rises once every 45 chunks, a second lag's input
            // that steps every 50 spans.
            for (int32_t i = 0; i < 16; ++i) rig.lane(OscRig::kLfoLane + 1)[i] = (16 * span + i) % 180 < 90 ? 1.0f : -1.0f;
            rig.setLane(OscRig::kRandomLane, span / 50 % 2 ? 0.8f : -0.3f);
            restSpanKeepingCvLanes(rig, span, bits);
        }
        const Velorin_OscVoice* V = rig.voice();
        for (const float v : V->lag) bits.push_back(std::bit_cast<uint32_t>(v));
        for (const float v : V->accumulator) bits.push_back(std::bit_cast<uint32_t>(v));
        return bits;
    };
    for (const int32_t quality : {1, 2})
        for (const float secondAttack : {0.5f, 7.0f}) {
            SCOPED_TRACE(testing::Message() << "quality " << quality << ", second attack " << secondAttack);
            const std::vector<uint32_t> kernel = renderResting(true, quality, secondAttack);
            const std::vector<uint32_t> own = renderResting(false, quality, secondAttack);
            Velorin_OscVoice::setIdleStepsInKernel(false);
            ASSERT_EQ(own.size(), kernel.size());
            size_t first = 0;
            while (first < own.size() && own[first] == kernel[first]) ++first;
            EXPECT_EQ(first, own.size()) << "first differing value";
        }
}

// A resting idle voice whose steps move its phases makes its noise beside
// them, chunk by chunk, a quarter's samples at a time: with a
// sample-and-hold of the pink or the white noise and a lag (the held value
// taken at each quarter's start, where the trigger rises), and with the
// phases alone (control outputs that read a ramp and the sequencer), the
// noise's whole state, its last chunk's values, the control outputs, lags
// and phases come out as the kernel's every step and the call's noise made
// at once leave them, at both oversamplings. A note's start after the rest
// then sounds the same too.
TEST(VelorinOscVoice, ARestingIdleVoiceMakesItsNoiseBesideItsStepsAsTheKernelWould) {
    struct Case {
        const char* what;
        int32_t source;  // the sample-and-hold's source, or 0: the phases alone
        int32_t quality;
    };
    const Case cases[] = {{"pink held", Osc::kPink, 1},
                          {"pink held", Osc::kPink, 2},
                          {"white held", Osc::kWhite, 1},
                          {"phases alone", 0, 1},
                          {"phases alone", 0, 2}};
    auto renderResting = [](bool inKernel, const Case& c) {
        Velorin_OscVoice::setIdleStepsInKernel(inKernel);
        OscRig rig(48000.0f, c.quality);
        rig.holdKey(76.0f);
        for (int32_t o = 0; o < 4; ++o) OscRig::set(rig.oscs[o], ModOsc::kTune, 5.0f * float(o) - 3.0f);
        if (c.source) {
            rig.setBlock(Osc::kSHSource, float(c.source));
            rig.setBlock(Osc::kSHTrigger, float(Osc::kLfo1Sqr));
            OscRig::set(rig.lags[0], Velorin_Lag::kInput, float(Osc::kSampleHold1));
            OscRig::set(rig.lags[0], Velorin_Lag::kAttack, 2.0f);
            OscRig::set(rig.lags[0], Velorin_Lag::kRelease, 2.0f);
            rig.setBlock(Osc::kCVSource1, float(Osc::kLag1A));
        } else {
            rig.setBlock(Osc::kCVSource1, float(Osc::kRamp1));
            rig.setBlock(Osc::kCVSource2, float(Osc::kSeq4));
        }
        rig.harness->entry()->state |= OX_ModuleEntry::kIdleVoice;
        std::vector<uint32_t> bits;
        for (int32_t span = 0; span < 240; ++span) {
            // A square that rises at each quarter of a chunk in turn, and a
            // ramp that moves span by span.
            for (int32_t i = 0; i < 16; ++i) {
                const int32_t quarter = 16 * span + i;
                rig.lane(OscRig::kLfoLane + 1)[i] = quarter % 9 < 4 ? 1.0f : -1.0f;
                rig.lane(OscRig::kRampLane)[i] = 0.02f * float(span % 11) - 0.1f;
            }
            restSpanKeepingCvLanes(rig, span, bits);
        }
        const Velorin_OscVoice* V = rig.voice();
        EXPECT_EQ(producttest::peak(rig.left), 0.0f);
        bits.insert(bits.end(), {V->noiseSeed, V->pinkCounter, std::bit_cast<uint32_t>(V->pinkSum),
                                 std::bit_cast<uint32_t>(V->previousWhite)});
        for (const float v : V->pinkRows) bits.push_back(std::bit_cast<uint32_t>(v));
        for (int32_t i = 0; i < 16; ++i) {
            bits.push_back(std::bit_cast<uint32_t>(V->white[48 + i]));
            bits.push_back(std::bit_cast<uint32_t>(V->pink[48 + i]));
        }
        for (const float v : V->bus) bits.push_back(std::bit_cast<uint32_t>(v));
        for (const float v : V->lag) bits.push_back(std::bit_cast<uint32_t>(v));
        for (const float v : V->accumulator) bits.push_back(std::bit_cast<uint32_t>(v));
        // A note of the white and pink noise after the rest.
        rig.harness->entry()->state &= ~OX_ModuleEntry::kIdleVoice;
        rig.setBlock(Osc::kOutSource1, float(Osc::kWhite));
        rig.setBlock(Osc::kOutSource2, float(Osc::kPink));
        const size_t from = rig.left.size();
        rig.render(64);
        for (size_t i = from; i < rig.left.size(); ++i) {
            bits.push_back(std::bit_cast<uint32_t>(rig.left[i]));
            bits.push_back(std::bit_cast<uint32_t>(rig.right[i]));
        }
        EXPECT_GT(producttest::peak(rig.left), 0.0f);
        return bits;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << ", quality " << c.quality);
        const std::vector<uint32_t> kernel = renderResting(true, c);
        const std::vector<uint32_t> own = renderResting(false, c);
        Velorin_OscVoice::setIdleStepsInKernel(false);
        // The control output moved.
        std::vector<uint32_t> values(kernel.begin(), kernel.begin() + 240 * 16);
        std::sort(values.begin(), values.end());
        EXPECT_GT(std::unique(values.begin(), values.end()) - values.begin(), 10);
        ASSERT_EQ(own.size(), kernel.size());
        size_t first = 0;
        while (first < own.size() && own[first] == kernel[first]) ++first;
        EXPECT_EQ(first, own.size()) << "first differing value";
    }
}

// A resting voice shows the sequencer as a call that does not rest shows
// it, call by call, each resting call on a stack left dirty: also after
// another writer showed it in between (with its own stamp, as the sequencer
// module does) and after a step value in use changed with the change
// counted, where the calls' own inputs to the display (snapshot pair,
// weight, lit steps) hold throughout.
TEST(VelorinOscVoice, ARestingVoiceShowsTheSequencerAsACallThatDoesNotRest) {
    struct Display {
        std::vector<uint32_t> bits;
        bool operator==(const Display&) const = default;
    };
    auto display = [](OscRig& rig) {
        const Velorin_Osc::SequencerValues& s = rig.osc->sequencer();
        Display d;
        for (const float v : s.stepMeters) d.bits.push_back(std::bit_cast<uint32_t>(v));
        for (const float v : s.stepLights) d.bits.push_back(std::bit_cast<uint32_t>(v));
        d.bits.push_back(std::bit_cast<uint32_t>(s.snapshotMeter));
        return d;
    };
    OscRig resting(48000.0f, 1), awake(48000.0f, 1);
    for (OscRig* rig : {&resting, &awake}) {
        rig->setBlock(Osc::kSHSource, float(Osc::kWhite));
        rig->setBlock(Osc::kSHTrigger, float(Osc::kLfo1Sqr));
        OscRig::set(rig->lags[0], Velorin_Lag::kInput, float(Osc::kSampleHold1));
        OscRig::set(rig->lags[0], Velorin_Lag::kAttack, 6.0f);
        rig->setBlock(Osc::kCVSource1, float(Osc::kLag1A));
        rig->harness->entry()->state |= OX_ModuleEntry::kIdleVoice;
        Velorin_Osc::SequencerValues& s = rig->osc->sequencer();
        for (int32_t i = 0; i < 16 * 8; ++i) s.stepValues[i] = float(i % 23) * 4.0f - 20.0f;
    }
    for (int32_t span = 0; span < 24; ++span) {
        SCOPED_TRACE(testing::Message() << "span " << span);
        for (OscRig* rig : {&resting, &awake}) {
            Velorin_Osc::SequencerValues& s = rig->osc->sequencer();
            if (span == 8) {
                // Another writer shows the sequencer.
                s.stepMeters[5] = 99.0f;
                s.stepLights[5] = 1.0f - s.stepLights[5];
                s.displayStamp = rig->globals()->chunkCounter - 100;
            }
            if (span == 16) {
                // A step value of both snapshots in use changes, counted.
                for (int32_t snapshot = 0; snapshot < 8; ++snapshot) s.stepValues[16 * snapshot + 7] += 10.0f;
                ++rig->voice()->restChanges;
            }
            for (int32_t i = 0; i < 16; ++i) rig->lane(OscRig::kLfoLane + 1)[i] = (16 * span + i) % 40 < 20 ? 1.0f : -1.0f;
        }
        resting.voice()->restCall = 1;
        dirtyStack();
        resting.render(64);
        resting.voice()->restCall = 0;
        awake.render(64);
        EXPECT_EQ(display(resting), display(awake));
    }
    // The inputs held: the display stayed where it was shown.
    EXPECT_EQ(resting.voice()->displayShown.kept, 1);
    EXPECT_NE(resting.osc->sequencer().stepMeters[5], 99.0f);
}

// An idle voice's lag takes the rest of a quarter's steps at once only
// where every one of them moves it by the same amount: from each start,
// towards a held input, the lag and its control output after a chunk are
// what every step in the kernel leaves, bit for bit. The starts: one the
// steps move alike, one a binade below its input (its grid's spacing, not
// the input's), one whose first such step's product falls halfway between
// two values of the grid, one whose moves shrink within the quarter, one
// that leaves its binade within it.
TEST(VelorinOscVoice, AnIdleLagTakesAQuartersStepsAtOnceOnlyWhereEachMovesItAlike) {
    struct Case {
        const char* what;
        float input, start;
    };
    const Case cases[] = {{"alike", 0.75f, 0.875f},
                          {"a binade below", 0x1.0020aap-1f, 0x1.f1ea7ep-2f},
                          {"a tie", 0x1.11434cp-1f, 0x1.21702ep-1f},
                          {"moves that shrink", 0x1.a48abap-1f, 0x1.bb76f4p-2f},
                          {"out of its binade", 0x1.ff83d4p-1f, 0x1.00002ep+0f}};
    auto lagAfter = [](bool inKernel, const Case& c) {
        Velorin_OscVoice::setIdleStepsInKernel(inKernel);
        OscRig rig(48000.0f, 1);
        OscRig::set(rig.lags[0], Velorin_Lag::kInput, float(Osc::kRandom));
        OscRig::set(rig.lags[0], Velorin_Lag::kAttack, 3.0f);
        OscRig::set(rig.lags[0], Velorin_Lag::kRelease, 3.0f);
        rig.setBlock(Osc::kCVSource1, float(Osc::kLag1A));
        rig.harness->entry()->state |= OX_ModuleEntry::kIdleVoice;
        rig.setLane(OscRig::kRandomLane, c.input);
        rig.render(16);
        rig.voice()->lag[0] = c.start;
        rig.render(16);
        return std::vector<uint32_t>{std::bit_cast<uint32_t>(rig.voice()->lag[0]),
                                     std::bit_cast<uint32_t>(rig.lane(OscRig::kCvLane)[3])};
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<uint32_t> kernel = lagAfter(true, c), own = lagAfter(false, c);
        Velorin_OscVoice::setIdleStepsInKernel(false);
        EXPECT_NE(kernel[0], std::bit_cast<uint32_t>(c.start));
        EXPECT_EQ(own, kernel);
    }
}

// An idle voice whose control outputs read a ramped signal and a multiple
// of two and an LFO (its gains gliding to new values call by call) moves
// its phases, those ramps and the gains through each chunk but its last
// step by their sums alone: its control outputs, bus and phases come out
// as every step run in full leaves them, bit for bit, on each kernel build
// and at both oversamplings, with ramps that rise and fall and four phases
// that wrap at different rates (one not at all). The same for a multiple
// whose gains and ring inputs hold (worked out once for the call) beside a
// quantiser of the white noise, which the last step of each chunk reads.
TEST(VelorinOscVoice, AnIdleVoiceMovesItsPhasesRampsAndGainsAsFullStepsWould) {
    using Multiple = Velorin_Multiple<Velorin_OscParams>;
    struct Run {
        std::vector<uint32_t> cv;      // both control outputs, span by span
        std::vector<uint32_t> record;  // the bus and the phases
    };
    auto renderIdle = [](bool fullSteps, int32_t quality, bool heldMultiple) {
        Velorin_OscVoice::setIdleStepsInKernel(fullSteps);
        OscRig rig(48000.0f, quality);
        rig.holdKey(108.0f);
        for (int32_t o = 0; o < 4; ++o) OscRig::set(rig.oscs[o], ModOsc::kTune, 7.0f * float(o) + 2.5f);
        OscRig::set(rig.multiples[0], Multiple::kIn1A, float(Osc::kRamp1));
        OscRig::set(rig.multiples[0], Multiple::kIn1B, float(Osc::kRamp1 + 1));
        if (heldMultiple) {
            // Oscillator 4 holds still (0 Hz); the ring input is a block-rate signal.
            OscRig::set(rig.oscs[3], ModOsc::kTuneMode, 3.0f);
            OscRig::set(rig.oscs[3], ModOsc::kTune, 0.0f);
            OscRig::set(rig.multiples[0], Multiple::kInRM, float(Osc::kRandom));
            OscRig::set(rig.multiples[0], Multiple::kGain12, 35.0f);
            rig.setLane(OscRig::kRandomLane, 0.625f);
            rig.setBlock(Osc::kQuantiserSource, float(Osc::kWhite));
            rig.setBlock(Osc::kQuantiserSteps, 5.0f);
            rig.setBlock(Osc::kCVSource2, float(Osc::kQuantiser1));
        } else {
            OscRig::set(rig.multiples[0], Multiple::kInRM, float(Osc::kLfo1Tri));
            OscRig::set(rig.multiples[0], Multiple::kIn2A, float(Osc::kRamp1 + 1));
            rig.setBlock(Osc::kCVSource2, float(Osc::kRamp1));
        }
        rig.setBlock(Osc::kCVSource1, float(Osc::kMultiple1));
        rig.harness->entry()->state |= OX_ModuleEntry::kIdleVoice;
        Run run;
        for (int32_t span = 0; span < 200; ++span) {
            for (int32_t i = 0; i < 16; ++i) {
                const int32_t quarter = 16 * span + i;
                rig.lane(OscRig::kRampLane)[i] = 0.013f * float(quarter % 37) - 0.2f;
                rig.lane(OscRig::kRampLane + 1)[i] = span % 2 ? 0.3f - 0.01f * float(i) : -0.45f;
                rig.lane(OscRig::kLfoLane)[i] = 0.1f * float(quarter % 9) - 0.35f;
            }
            if (!heldMultiple) {
                OscRig::set(rig.multiples[0], Multiple::kGain12, 13.0f * float(span % 7) + 5.0f);
                OscRig::set(rig.multiples[0], Multiple::kGain34, 90.0f - 11.0f * float(span % 5));
            }
            rig.render(64, span % 3 ? producttest::ChunkPattern{4} : producttest::ChunkPattern{1, 3});
            for (const int32_t lane : {int32_t(OscRig::kCvLane), OscRig::kCvLane + 1})
                for (int32_t i = 0; i < 16; ++i) run.cv.push_back(std::bit_cast<uint32_t>(rig.lane(lane)[i]));
        }
        const Velorin_OscVoice* V = rig.voice();
        for (const float v : V->bus) run.record.push_back(std::bit_cast<uint32_t>(v));
        for (const float v : V->accumulator) run.record.push_back(std::bit_cast<uint32_t>(v));
        EXPECT_EQ(producttest::peak(rig.left), 0.0f);
        return run;
    };
    for (const Velorin_OscVoice::KernelPath path : Velorin_OscVoice::availableKernelPaths())
        for (const int32_t quality : {1, 2})
            for (const bool heldMultiple : {false, true}) {
            ASSERT_TRUE(Velorin_OscVoice::selectKernelPath(path));
            SCOPED_TRACE(testing::Message() << "kernel " << int(path) << ", quality " << quality << ", held multiple "
                                            << heldMultiple);
            const Run full = renderIdle(true, quality, heldMultiple);
            const Run own = renderIdle(false, quality, heldMultiple);
            Velorin_OscVoice::setIdleStepsInKernel(false);
            // Both control outputs moved.
            for (const size_t half : {size_t(0), full.cv.size() / 2}) {
                std::vector<uint32_t> values(full.cv.begin() + half, full.cv.begin() + half + full.cv.size() / 2);
                std::sort(values.begin(), values.end());
                EXPECT_GT(std::unique(values.begin(), values.end()) - values.begin(), 20);
            }
            ASSERT_EQ(own.cv.size(), full.cv.size());
            size_t first = 0;
            while (first < own.cv.size() && own.cv[first] == full.cv[first]) ++first;
            EXPECT_EQ(first, own.cv.size()) << "first differing control value";
            EXPECT_EQ(own.record, full.record);
        }
    Velorin_OscVoice::selectKernelPath(Velorin_OscVoice::KernelPath::automatic);
}

TEST(VelorinOscVoice, AnIdleVoiceRendersOnlyItsControlOutputs) {
    auto renderNote = [](bool idleFirst) {
        OscRig rig;
        pitchAt69(rig);
        for (ModOsc* o : rig.oscs) OscRig::set(o, ModOsc::kPhaseReset, 1.0f);  // gate: from 0
        rig.setBlock(Osc::kCVSource1, float(Osc::kRandom));
        rig.setLane(OscRig::kRandomLane, 0.5f);
        if (idleFirst) {
            rig.harness->entry()->state |= OX_ModuleEntry::kIdleVoice;
            const uint32_t seed = rig.voice()->noiseSeed;
            rig.render(640);
            EXPECT_EQ(producttest::peak(rig.left), 0.0f);
            EXPECT_EQ(producttest::peak(rig.right), 0.0f);
            EXPECT_EQ(rig.lane(OscRig::kCvLane)[15], 0.5f);  // the control output still follows
            // Nothing else moved: the next note starts from the same record.
            EXPECT_EQ(rig.voice()->noiseSeed, seed);
            EXPECT_EQ(rig.voice()->startFresh, 1);
            rig.harness->entry()->state &= ~OX_ModuleEntry::kIdleVoice;
            rig.left.clear();
            rig.right.clear();
        }
        rig.render(4800);
        return rig.left;
    };
    const std::vector<float> direct = renderNote(false);
    EXPECT_GT(producttest::rms(direct), 0.1);
    EXPECT_EQ(renderNote(true), direct);

    // A control output that reads a signal of the steps (a lag) keeps the
    // idle voice computing it, still without audio.
    OscRig rig;
    OscRig::set(rig.lags[0], Velorin_Lag::kInput, float(Osc::kCurrent));
    rig.setBlock(Osc::kCVSource2, float(Osc::kLag1A));
    rig.harness->entry()->state |= OX_ModuleEntry::kIdleVoice;
    rig.render(640);
    EXPECT_EQ(producttest::peak(rig.left), 0.0f);
    EXPECT_EQ(rig.lane(OscRig::kCvLane + 1)[15], 1.0f);  // attack 0: at once
}
