// The mod mapper: its modes (key, smooth and quantised maps, increment),
// the step table's limits and random default, and the band-limited tap
// maps with their published double buffer.
#include "ObjectLibrary/OX_ModMapper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <vector>

#include "../product/ModSourceRack.h"

using producttest::ModSourceRack;

namespace {

using MM = OX_ModMapper;

struct Mapper {
    explicit Mapper(ModSourceRack::Options o = {}) : rack(o) {
        mapper = new OX_ModMapper(nullptr, "MMap1: MMap1");
        mapper->allocateTapMaps();
        rack.add(mapper);
        lane = mapper->getFirstModSource();
    }
    MM::Voice* record(int32_t voice = 0) const {
        return static_cast<MM::Voice*>(OX_ModSourceKit::recordOfVoice(mapper, voice));
    }
    // Writes a table and reports it, as a patch load does.
    void setSteps(const std::vector<float>& steps) {
        std::memcpy(mapper->params()->steps, steps.data(), sizeof(float) * steps.size());
        int32_t index = MM::kSteps;
        float v = 0.0f, t = 0.0f;
        mapper->parameterChanged(&index, &v, &t);
    }
    // The settled output value after a few spans.
    float settled(int32_t spans = 50) {
        for (int s = 0; s < spans; ++s) rack.span();
        return rack.lane(lane)[15];
    }
    ModSourceRack rack;
    OX_ModMapper* mapper = nullptr;
    int32_t lane = 0;
};

std::vector<float> ramp128() {
    std::vector<float> steps(128);
    for (int i = 0; i < 128; ++i) steps[size_t(i)] = float(i) / 128.0f;
    return steps;
}

float peakOf(const float* x, int n) {
    float p = 0.0f;
    for (int i = 0; i < n; ++i) p = std::fmax(p, std::fabs(x[i]));
    return p;
}

}  // namespace

TEST(OX_ModMapper, TableAndLayout) {
    Mapper m;
    EXPECT_EQ(m.mapper->getNumParameters(), 5);
    EXPECT_EQ(m.mapper->getStaticStateSize(), 32);
    EXPECT_EQ(m.mapper->getInstanceStateSize(), 560);
    EXPECT_EQ(m.mapper->getParameterInfo(MM::kSteps)->kind, 0x904);
    EXPECT_EQ(m.mapper->getParameterInfo(MM::kSteps)->maxValue, 512.0f);
    EXPECT_EQ(m.mapper->getParameterPointer(MM::kSteps), static_cast<void*>(m.mapper->params()->steps));
    EXPECT_EQ(m.mapper->getParameterPointer(5), nullptr);
    const OX_String32* names = nullptr;
    EXPECT_EQ(m.mapper->getValueNames(MM::kMode, &names), 4);
    EXPECT_STREQ(names[2], "Map Quantise");
    EXPECT_EQ(m.mapper->getValueNames(MM::kNumber, &names), 18);
    EXPECT_STREQ(names[11], "16");
    EXPECT_EQ(MM::stepCount(0), 2);
    EXPECT_EQ(MM::stepCount(11), 16);
    EXPECT_EQ(MM::stepCount(17), 128);
    OX_ModSourceName name{};
    m.mapper->getModSourceName(0, &name);
    EXPECT_STREQ(name.name, "MMap1");
    EXPECT_EQ(name.flags, 0xA0000 | 0xA0003);
    EXPECT_EQ(m.mapper->params()->tapMaps, m.mapper->getTapMaps());
}

// "Key": note 60 maps to step 60 of 128, and to step 12 of 16.
TEST(OX_ModMapper, KeyModeMapsTheNote) {
    struct Case {
        float number;
        int32_t step;
    };
    for (const Case c : {Case{17, 60}, Case{11, 12}, Case{0, 0}}) {
        Mapper m;
        m.setSteps(ramp128());
        m.rack.set(m.mapper, MM::kMode, float(MM::kKey));
        m.rack.set(m.mapper, MM::kNumber, c.number);
        m.rack.gate(m.mapper, 0, OX_ModuleKit::kGateOn, 1.0f, 60.0f);
        EXPECT_FLOAT_EQ(m.settled(1), float(c.step) / 128.0f) << c.number;
        EXPECT_EQ(m.mapper->getRunning(), float(c.step));
    }
}

// Maps of the input level: unipolar inputs span the table, bipolar ones
// are centred on its middle.
TEST(OX_ModMapper, QuantisedAndSmoothMaps) {
    struct Case {
        int32_t mode;
        float number;
        bool bipolar;
        float input;
        float expected;
    };
    const std::vector<float> twoSteps = {-0.5f, 0.75f};
    const Case cases[] = {
        {MM::kMapQuantise, 0, false, 0.5f, 0.75f},   // g = 1: step 1
        {MM::kMapQuantise, 0, true, 0.0f, 0.75f},    // g = 1: step 1
        {MM::kMapQuantise, 0, true, -1.0f, -0.5f},   // g = 0: step 0
        {MM::kMapQuantise, 0, false, -3.0f, -0.5f},  // below: step 0
        {MM::kMapSmooth, 0, false, 0.25f, 0.125f},   // halfway between the steps
        {MM::kMapSmooth, 0, false, 1.5f, 0.75f},     // above 1: the last step held
        {MM::kMapSmooth, 0, false, -0.2f, -0.5f},
    };
    for (const Case& c : cases) {
        Mapper m;
        std::vector<float> steps(128, 0.0f);
        steps[0] = twoSteps[0];
        steps[1] = twoSteps[1];
        m.setSteps(steps);
        m.rack.set(m.mapper, MM::kMode, float(c.mode));
        m.rack.set(m.mapper, MM::kNumber, c.number);
        ModSourceRack::storeRaw(m.mapper, MM::kSource, 4.0f);
        m.rack.setBipolar(4, c.bipolar);
        m.rack.fillLane(4, c.input);
        m.rack.gate(m.mapper, 0, OX_ModuleKit::kGateOn);
        EXPECT_NEAR(m.settled(), c.expected, 1e-4f) << c.mode << " " << c.bipolar << " " << c.input;
    }
}

// The quantised map gives, value by value, the bits of the scalar steps: the
// source read as usable (not finite as 0, huge ones limited), the index
// between the first and last step, the step made usable (a table written
// past its checks holds values that are not), then the smoother. An input
// that sweeps below, through and above the steps, with values out of line,
// for both source kinds, several step counts and call splits.
TEST(OX_ModMapper, QuantisedMapGivesTheScalarStepsBitForBit) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const bool bipolar : {false, true})
        for (const float number : {0.0f, 5.0f, 11.0f, 17.0f})
            for (const auto& pattern : {producttest::ChunkPattern{4}, producttest::ChunkPattern{1, 3}}) {
                SCOPED_TRACE(testing::Message() << "bipolar " << bipolar << " number " << number << " calls "
                                                << pattern.size());
                Mapper m;
                m.setSteps(ramp128());
                // Raw steps, as a table no check went over.
                float* const steps = m.mapper->params()->steps;
                steps[0] = nan;
                steps[2] = 3.0f;
                steps[3] = -inf;
                steps[5] = -7.0f;
                m.rack.set(m.mapper, MM::kMode, float(MM::kMapQuantise));
                m.rack.set(m.mapper, MM::kNumber, number);
                ModSourceRack::storeRaw(m.mapper, MM::kSource, 4.0f);
                m.rack.setBipolar(4, bipolar);
                m.rack.gate(m.mapper, 0, OX_ModuleKit::kGateOn);
                const int32_t c = MM::stepCount(int32_t(number));
                const float scale = bipolar ? float(c) * 0.5f : float(c);
                const float offset = bipolar ? float(c) * 0.5f : 0.0f;
                const float fs = m.rack.globals()->sampleRate;
                const float k = std::fmin(std::fmax(2.0f * std::sin(2.0f * std::numbers::pi_v<float> * 1000.0f / fs), 0.0f), 1.0f);
                auto usable = [](float v, float limit) {
                    v = std::isfinite(v) ? v : 0.0f;
                    return v >= -limit ? (v <= limit ? v : limit) : -limit;
                };
                float low = 0.0f, band = 0.0f;
                bool first = true;
                for (int32_t s = 0; s < 120; ++s) {
                    float expected[16];
                    for (int32_t i = 0; i < 16; ++i) {
                        const int32_t t = 16 * s + i;
                        float x = -1.5f + 3.0f * float(t) / 1920.0f;
                        if (t % 97 == 0) x = nan;
                        if (t % 101 == 0) x = t % 2 ? inf : -1.0e30f;
                        if (t % 103 == 0) x = 2.0e5f;
                        m.rack.lane(4)[i] = x;
                        const float y = usable(x, OX_ModSourceKit::kSourceLimit) * scale + offset;
                        const int32_t j = y >= float(c - 1) ? c - 1 : (y > 0.0f ? int32_t(y) : 0);
                        const float step = usable(steps[j], 1.0f);
                        if (first) {
                            low = step;
                            band = 0.0f;
                            first = false;
                        }
                        low += k * band;
                        expected[i] = low;
                        band += k * (step - low - band);
                    }
                    m.rack.span(pattern);
                    ASSERT_EQ(std::memcmp(m.rack.lane(m.lane), expected, sizeof expected), 0) << "span " << s;
                }
            }
}

// What the map reads of its source: "none", a source beyond the lanes and a
// value that is not finite read as 0, a huge one is limited.
TEST(OX_ModMapper, SourceValuesTheMapCannotUseReadAsZeroOrLimited) {
    struct Case {
        const char* what;
        int32_t source;  // -1: one past the last lane
        float input;     // in the source's lane (and lane 0)
        float expected;  // smooth map of -0.5, 0.75 over 0..1
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"a plain value", 4, 0.25f, 0.125f},
        {"none", 0, 0.25f, -0.5f},
        {"beyond the lanes", -1, 0.25f, -0.5f},
        {"NaN", 4, std::numeric_limits<float>::quiet_NaN(), -0.5f},
        {"infinite", 4, inf, -0.5f},
        {"huge", 4, 1.0e30f, 0.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Mapper m;
        std::vector<float> steps(128, 0.0f);
        steps[0] = -0.5f;
        steps[1] = 0.75f;
        m.setSteps(steps);
        m.rack.set(m.mapper, MM::kMode, float(MM::kMapSmooth));
        m.rack.set(m.mapper, MM::kNumber, 0.0f);  // two steps
        m.rack.setBipolar(0, false);
        m.rack.setBipolar(4, false);
        const int32_t source = c.source < 0 ? m.rack.globals()->numSecondOutputs : c.source;
        ModSourceRack::storeRaw(m.mapper, MM::kSource, float(source));
        m.rack.fillLane(0, c.input);
        m.rack.fillLane(4, c.input);
        m.rack.gate(m.mapper, 0, OX_ModuleKit::kGateOn);
        EXPECT_NEAR(m.settled(), c.expected, 1e-4f);
    }
}

// The smoother settles on a held input and leaves it when the input moves,
// also within a call: calls of one chunk give the same bits as calls of four.
TEST(OX_ModMapper, SmootherGivesTheSameBitsInAnyCallSplit) {
    auto render = [](const producttest::ChunkPattern& pattern) {
        Mapper m;
        m.setSteps(ramp128());
        m.rack.set(m.mapper, MM::kMode, float(MM::kMapSmooth));
        ModSourceRack::storeRaw(m.mapper, MM::kSource, 4.0f);
        m.rack.gate(m.mapper, 0, OX_ModuleKit::kGateOn);
        std::vector<float> values;
        for (int s = 0; s < 400; ++s) {
            // Held levels long enough to settle, each change in the middle of
            // a span, and now and then one value out of line.
            for (int i = 0; i < 16; ++i) {
                const int t = 16 * s + i + 8;
                m.rack.lane(4)[i] = t % 911 == 0 ? 0.9f : 0.1f + 0.2f * float(t / 1000 % 4);
            }
            m.rack.span(pattern);
            values.insert(values.end(), m.rack.lane(m.lane), m.rack.lane(m.lane) + 16);
        }
        return values;
    };
    const auto whole = render({4});
    const auto single = render({1, 1, 1, 1});
    ASSERT_EQ(whole.size(), single.size());
    EXPECT_EQ(std::memcmp(whole.data(), single.data(), sizeof(float) * whole.size()), 0);
    // The held stretches settle to the bit and the changes still arrive.
    EXPECT_EQ(whole[1980], whole[1990]);
    EXPECT_NE(whole[1990], whole[2990]);
}

// The smoother's coefficient follows the sample rate: a mapper whose rate
// changes mid-run smooths on from its state exactly as a mapper that only
// ever ran at the new rate does from the same state.
TEST(OX_ModMapper, SmootherFollowsASampleRateChange) {
    auto prepare = [](Mapper& m) {
        m.setSteps(ramp128());
        m.rack.set(m.mapper, MM::kMode, float(MM::kMapSmooth));
        ModSourceRack::storeRaw(m.mapper, MM::kSource, 4.0f);
        m.rack.gate(m.mapper, 0, OX_ModuleKit::kGateOn);
    };
    auto input = [](Mapper& m, int s) {
        for (int i = 0; i < 16; ++i) m.rack.lane(4)[i] = 0.1f + 0.2f * float((16 * s + i) / 200 % 4);
    };
    for (float rate : {96000.0f, 44100.0f}) {
        SCOPED_TRACE(rate);
        Mapper changed;
        prepare(changed);
        for (int s = 0; s < 30; ++s) {
            input(changed, s);
            changed.rack.span();
        }
        changed.rack.setSampleRate(rate);
        Mapper fresh(ModSourceRack::Options{rate});
        prepare(fresh);
        std::memcpy(static_cast<void*>(fresh.record()), changed.record(), sizeof(MM::Voice));
        for (int s = 30; s < 90; ++s) {
            input(changed, s);
            input(fresh, s);
            changed.rack.span();
            fresh.rack.span();
            ASSERT_EQ(std::memcmp(changed.rack.lane(changed.lane), fresh.rack.lane(fresh.lane), sizeof(float) * 16), 0)
                << "span " << s;
        }
    }
}

// A step held for the whole call (key mode) glides to a changed table value
// through the smoother exactly as a level map holding the same step does,
// in any call split: both the glide and the settled rest keep their bits.
TEST(OX_ModMapper, HeldStepSmoothsAsALevelMapOfTheSameStep) {
    auto render = [](bool key, const producttest::ChunkPattern& pattern) {
        Mapper m;
        m.setSteps(ramp128());
        m.rack.set(m.mapper, MM::kMode, float(key ? MM::kKey : MM::kMapQuantise));
        ModSourceRack::storeRaw(m.mapper, MM::kSource, 4.0f);
        m.rack.gate(m.mapper, 0, OX_ModuleKit::kGateOn, 1.0f, 60.0f);
        std::vector<float> values;
        for (int s = 0; s < 120; ++s) {
            // Step 60 of the table, read by key or by level.
            for (int i = 0; i < 16; ++i) m.rack.lane(4)[i] = 60.5f / 128.0f;
            if (s % 40 == 10) {
                // A new value for the held step, without a note.
                std::vector<float> steps = ramp128();
                steps[60] = s % 80 == 10 ? -0.75f : 0.25f;
                m.setSteps(steps);
            }
            m.rack.span(pattern);
            values.insert(values.end(), m.rack.lane(m.lane), m.rack.lane(m.lane) + 16);
        }
        return values;
    };
    const auto reference = render(false, {4});
    for (const auto& pattern : {producttest::ChunkPattern{4}, producttest::ChunkPattern{1, 2, 1}}) {
        const auto held = render(true, pattern);
        ASSERT_EQ(held.size(), reference.size());
        EXPECT_EQ(std::memcmp(held.data(), reference.data(), sizeof(float) * held.size()), 0) << pattern.size();
    }
    // The glide happens, and settles to the bit before the next change.
    EXPECT_NE(reference[16 * 10 + 1], reference[16 * 10 + 8]);
    EXPECT_EQ(reference[16 * 49 + 15], reference[16 * 49 + 14]);
    EXPECT_EQ(reference[16 * 9 + 15], 60.0f / 128.0f);
}

// "Increment" with the transport stopped: notes step through the table and
// wrap; the first note after the transport starts is step 0, and further
// notes in that render step go on 1, 2.
TEST(OX_ModMapper, IncrementCountsNotes) {
    ModSourceRack::Options o;
    o.voices = 4;
    Mapper m(o);
    m.setSteps(ramp128());
    m.rack.set(m.mapper, MM::kMode, float(MM::kIncrement));
    m.rack.set(m.mapper, MM::kNumber, 1.0f);  // 3 steps
    m.mapper->stateReady();
    std::vector<int32_t> seen;
    for (int n = 0; n < 7; ++n) {
        m.rack.gate(m.mapper, n % 4, OX_ModuleKit::kGateOn);
        seen.push_back(m.record(n % 4)->incrementStep % 3);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 2, 0, 1, 2, 0}));
    m.rack.globals()->hostPlaying = 1;
    m.rack.globals()->chunkCounter += 100;
    seen.clear();
    for (int v = 0; v < 3; ++v) {
        m.rack.gate(m.mapper, v, OX_ModuleKit::kGateOn);
        seen.push_back(m.record(v)->incrementStep);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 2}));
    m.rack.span();
    m.rack.call(m.mapper, 2, 0, 4);
    EXPECT_FLOAT_EQ(m.rack.lane(m.lane)[15], 2.0f / 128.0f);
}

// Steps outside -1..1 are limited in place; a patch without steps gets a
// random table, different each time (the generator is shared).
// The group procedure of the level maps (the other modes' voices run on
// their own): a voice whose map starts from what the voice before it
// started from (its smoother and its input's values: voices under one
// input, whatever their notes) takes that call's values and smoother, and
// must play what it plays alone, in both maps, over any call split:
// also while its input is away from the other's and after it comes back
// (the smoothers differ then), and for the voice the display follows (the
// last struck), whose call also keeps the display.
TEST(OX_ModMapper, AGroupOfVoicesPlaysTheBitsOfEachVoiceAlone) {
    constexpr int32_t kInput = 4, kVoices = 3, kSpans = 400;
    for (const int32_t mode : {int32_t(MM::kMapSmooth), int32_t(MM::kMapQuantise)}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        ModSourceRack::Options o;
        o.voices = kVoices;
        Mapper alone(o), grouped(o);
        for (Mapper* m : {&alone, &grouped}) {
            m->setSteps(ramp128());
            m->rack.set(m->mapper, MM::kMode, float(mode));
            m->rack.set(m->mapper, MM::kNumber, 3.0f);
            ModSourceRack::storeRaw(m->mapper, MM::kSource, float(kInput));
            // Voice 2 plays another note; voice 1, struck last, is the one
            // the display follows.
            for (const int32_t v : {0, 2, 1})
                m->rack.gate(m->mapper, v, OX_ModuleKit::kGateOn, 1.0f, v == 2 ? 61.0f : 60.0f);
        }
        producttest::VoiceGroup group(grouped.rack, grouped.mapper, kVoices);
        ASSERT_EQ(group.group, &MM::processMapGroup);
        // A slow sweep with a step now and then; voice 1's input leaves the
        // others' for a while.
        auto input = [](int32_t v, int32_t span, float* lane) {
            const bool away = v == 1 && span >= kSpans / 4 && span < kSpans / 2;
            for (int32_t i = 0; i < 16; ++i) {
                const int32_t t = 16 * span + i;
                lane[i] = 0.001f * float(t % 997) + (away ? 0.3f : 0.0f);
            }
        };
        for (int32_t span = 0; span < kSpans; ++span) {
            const int32_t first = span % 3 == 0 ? 1 : 0, count = 4 - first;
            for (int32_t v = 0; v < kVoices; ++v) {
                group.globals(v).chunkCounter = grouped.rack.globals()->chunkCounter;
                input(v, span, group.lane(v, kInput));
            }
            group.call(first, count);
            for (int32_t v = 0; v < kVoices; ++v) {
                input(v, span, alone.rack.lane(kInput));
                alone.rack.call(alone.mapper, v, first, count);
                ASSERT_EQ(std::memcmp(alone.rack.lane(alone.lane) + 4 * first, group.lane(v, alone.lane) + 4 * first,
                                      sizeof(float) * size_t(4 * count)),
                          0)
                    << "span " << span << ", voice " << v;
                ASSERT_EQ(std::memcmp(alone.record(v), grouped.record(v), sizeof(MM::Voice)), 0)
                    << "span " << span << ", voice " << v;
                EXPECT_EQ(alone.rack.activity(alone.lane), group.activity(v, alone.lane));
            }
            ASSERT_EQ(alone.mapper->getRunning(), grouped.mapper->getRunning()) << "span " << span;
            alone.rack.globals()->chunkCounter += 4;
            grouped.rack.globals()->chunkCounter += 4;
        }
    }
    Mapper m;
    for (const int32_t mode : {int32_t(MM::kKey), int32_t(MM::kIncrement)}) {
        m.rack.set(m.mapper, MM::kMode, float(mode));
        EXPECT_EQ(m.mapper->getGroupProcessFunction(&MM::processMap), nullptr) << "mode " << mode;
    }
}

TEST(OX_ModMapper, StepLimitsAndRandomDefault) {
    Mapper m;
    std::vector<float> steps(128, 0.5f);
    steps[3] = 7.0f;
    steps[4] = -2.0f;
    const int32_t before = m.mapper->getRevision();
    m.setSteps(steps);
    EXPECT_EQ(m.mapper->params()->steps[3], 1.0f);
    EXPECT_EQ(m.mapper->params()->steps[4], -1.0f);
    EXPECT_GT(m.mapper->getRevision(), before);
    // The same table again is no change.
    const int32_t same = m.mapper->getRevision();
    m.setSteps(steps);
    EXPECT_EQ(m.mapper->getRevision(), same);

    std::vector<float> first(m.mapper->params()->steps, m.mapper->params()->steps + 128);
    EXPECT_TRUE(m.mapper->initComplexParameter(MM::kSteps));
    std::vector<float> second(m.mapper->params()->steps, m.mapper->params()->steps + 128);
    EXPECT_NE(first, second);
    for (float s : second) ASSERT_TRUE(s >= -1.0f && s < 1.0f);
    EXPECT_FALSE(m.mapper->initComplexParameter(MM::kMode));
    // The tap maps follow the new table at once.
    EXPECT_EQ(m.mapper->getBuiltRevision(), m.mapper->getRevision());
}

// The tap maps: a two-step table +1/-1 is a square at level 0 and a sine of
// the fundamental with peak 1 at level 9; every level keeps only its
// harmonics, carries level 0's peak and repeats its first 4 values.
TEST(OX_ModMapper, TapMapsAreBandLimitedWithPeakOne) {
    Mapper m;
    std::vector<float> steps(128, 0.0f);
    steps[0] = 1.0f;
    steps[1] = -1.0f;
    m.setSteps(steps);
    m.rack.set(m.mapper, MM::kNumber, 0.0f);
    OX_TapMapSlot::Reader reader(m.mapper->getTapMaps());
    const float* maps = reader.data();
    ASSERT_NE(maps, nullptr);
    for (int e = 0; e < 1024; ++e) ASSERT_EQ(maps[e], 1.0f);
    for (int e = 1024; e < 2048; ++e) ASSERT_EQ(maps[e], -1.0f);
    const float* level9 = maps + 9 * OX_TapMapSlot::kLevelStride;
    float worst = 0.0f;
    for (int e = 0; e < 2048; ++e)
        worst = std::fmax(worst, std::fabs(level9[e] - float(std::sin(2.0 * M_PI * (e + 0.5) / 2048.0))));
    EXPECT_LT(worst, 0.01f);

    OX_FFT fft;
    producttest::AlignedBytes buffer(sizeof(float) * 2048);
    auto* spectrum = reinterpret_cast<float*>(buffer.data());
    for (int j = 0; j < OX_TapMapSlot::kLevels; ++j) {
        const float* level = maps + j * OX_TapMapSlot::kLevelStride;
        EXPECT_NEAR(peakOf(level, 2048), 1.0f, 1e-5f) << j;
        for (int i = 0; i < 4; ++i) EXPECT_EQ(level[2048 + i], level[i]) << j;
        if (j == 0) continue;
        std::memcpy(spectrum, level, sizeof(float) * 2048);
        fft.FFT(11, spectrum, spectrum);
        const int h = 1 << (10 - j);
        float above = std::fabs(spectrum[0]) + std::fabs(spectrum[1024]);
        for (int k = h + 1; k < 1024; ++k) above = std::fmax(above, std::hypot(spectrum[k], spectrum[1024 + k]));
        EXPECT_LT(above, 1e-4f) << j;
    }
}

// A rebuild fills the buffer nobody reads and swaps it in: a reader keeps
// what it pinned, the next reader sees the new table.
TEST(OX_ModMapper, RebuildsSwapThePublishedBuffer) {
    Mapper m;
    m.setSteps(std::vector<float>(128, 0.25f));
    OX_TapMapSlot* slot = m.mapper->getTapMaps();
    const uint32_t generation = slot->getGeneration();
    {
        OX_TapMapSlot::Reader old(slot);
        ASSERT_EQ(old.data()[100], 0.25f);
        // A constant has no harmonics: its band-limited levels are silent,
        // not rounding noise raised to full scale.
        for (int j = 1; j < OX_TapMapSlot::kLevels; ++j)
            EXPECT_EQ(peakOf(old.data() + j * OX_TapMapSlot::kLevelStride, 2048), 0.0f) << j;
        m.setSteps(std::vector<float>(128, -0.5f));
        EXPECT_EQ(slot->getGeneration(), generation + 1);
        EXPECT_EQ(old.data()[100], 0.25f);  // untouched while pinned
        OX_TapMapSlot::Reader fresh(slot);
        EXPECT_NE(fresh.data(), old.data());
        EXPECT_EQ(fresh.data()[100], -0.5f);
    }
    // Nothing changed: no build.
    EXPECT_FALSE(m.mapper->updateTapMaps());
    // A step count change rebuilds.
    m.rack.set(m.mapper, MM::kNumber, 3.0f);
    EXPECT_EQ(slot->getGeneration(), generation + 2);
}

// An output nobody uses stays silent and inactive.
TEST(OX_ModMapper, UnusedOutputIsSilent) {
    Mapper m;
    m.setSteps(std::vector<float>(128, 0.5f));
    m.rack.gate(m.mapper, 0, OX_ModuleKit::kGateOn);
    EXPECT_NEAR(m.settled(), 0.5f, 1e-5f);
    m.rack.globals()->modUsageMask.words[0] = 0;
    m.rack.globals()->modUsageMask.words[1] = 0;
    m.rack.span();
    EXPECT_EQ(m.rack.activity(m.lane), 0);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.rack.lane(m.lane)[i], 0.0f);
}

// A patch load sets the table and the step count one after the other: the
// tap maps stay as they were until the load's end, are then built once from
// the final settings, and a change after the load rebuilds at once.
TEST(OX_ModMapper, APatchLoadBuildsTheTapMapsOnceFromItsFinalSettings) {
    Mapper loaded, reference;
    OX_TapMapSlot* slot = loaded.mapper->getTapMaps();
    auto sameMaps = [&] {
        OX_TapMapSlot::Reader a(slot), b(reference.mapper->getTapMaps());
        return a.data() && b.data() &&
               std::memcmp(a.data(), b.data(), sizeof(float) * OX_TapMapSlot::kFloats) == 0;
    };
    std::vector<float> steps = ramp128();
    const uint32_t generation = slot->getGeneration();
    loaded.mapper->receive(nullptr, OX_ModuleKit::kMsgPatchLoad, 0, nullptr);
    loaded.setSteps(std::vector<float>(128, 0.25f));
    loaded.setSteps(steps);
    loaded.rack.set(loaded.mapper, MM::kNumber, 5.0f);
    loaded.mapper->stateReady();
    EXPECT_EQ(slot->getGeneration(), generation) << "built before the load ended";
    EXPECT_TRUE(loaded.mapper->needsTapMapUpdate());

    loaded.mapper->receive(nullptr, OX_ModuleKit::kMsgPatchLoad, 7, nullptr);
    EXPECT_EQ(slot->getGeneration(), generation + 1);
    EXPECT_FALSE(loaded.mapper->needsTapMapUpdate());
    reference.setSteps(steps);
    reference.rack.set(reference.mapper, MM::kNumber, 5.0f);
    EXPECT_TRUE(sameMaps());

    // Edits after the load: each one is built when it is made.
    steps[2] = -1.0f;
    loaded.setSteps(steps);
    reference.setSteps(steps);
    EXPECT_EQ(slot->getGeneration(), generation + 2);
    EXPECT_TRUE(sameMaps());
    loaded.rack.set(loaded.mapper, MM::kNumber, 12.0f);
    reference.rack.set(reference.mapper, MM::kNumber, 12.0f);
    EXPECT_EQ(slot->getGeneration(), generation + 3);
    EXPECT_TRUE(sameMaps());

    // A load that leaves the table and the count as they were builds nothing.
    loaded.mapper->receive(nullptr, OX_ModuleKit::kMsgPatchLoad, 0, nullptr);
    loaded.setSteps(steps);
    loaded.mapper->receive(nullptr, OX_ModuleKit::kMsgPatchLoad, 7, nullptr);
    EXPECT_EQ(slot->getGeneration(), generation + 3);
}

// Every band-limited level equals, bit for bit, its own transform of level
// 0 with the harmonics above its limit cleared, rescaled to level 0's peak
// (the levels share one transform).
TEST(OX_ModMapper, EachLevelIsItsOwnTransformOfLevelZero) {
    OX_FFT fft;
    producttest::AlignedBytes mapsBytes(sizeof(float) * OX_TapMapSlot::kFloats);
    producttest::AlignedBytes workBytes(sizeof(float) * 2048), spectrumBytes(sizeof(float) * 2048),
        levelBytes(sizeof(float) * 2048);
    auto* maps = reinterpret_cast<float*>(mapsBytes.data());
    auto* work = reinterpret_cast<float*>(workBytes.data());
    auto* spectrum = reinterpret_cast<float*>(spectrumBytes.data());
    auto* expected = reinterpret_cast<float*>(levelBytes.data());
    // A square, an uneven staircase and a constant (silent levels).
    for (int32_t table = 0; table < 3; ++table) {
        for (int32_t e = 0; e < 2048; ++e)
            maps[e] = table == 0   ? (e < 1024 ? 1.0f : -1.0f)
                      : table == 1 ? float((e * 7 / 2048 * 5) % 7) / 3.5f - 0.9f
                                   : 0.3f;
        for (int32_t e = 0; e < 4; ++e) maps[2048 + e] = maps[e];
        OX_ModMapper::buildBandLimitedLevels(maps, fft, work);
        const float peak = peakOf(maps, 2048);
        for (int32_t j = 1; j < OX_TapMapSlot::kLevels; ++j) {
            std::memcpy(spectrum, maps, sizeof(float) * 2048);
            fft.FFT(11, spectrum, spectrum);
            const int32_t h = 1 << (10 - j);
            spectrum[0] = spectrum[1024] = 0.0f;
            for (int32_t k = h + 1; k < 1024; ++k) spectrum[k] = spectrum[1024 + k] = 0.0f;
            fft.inverseFFT(11, spectrum, expected);
            const float top = peakOf(expected, 2048);
            for (int32_t e = 0; e < 2048; ++e) expected[e] = top > 1.0e-4f * peak ? expected[e] * (peak / top) : 0.0f;
            const float* level = maps + j * OX_TapMapSlot::kLevelStride;
            ASSERT_EQ(std::memcmp(level, expected, sizeof(float) * 2048), 0) << "table " << table << " level " << j;
        }
    }
}
