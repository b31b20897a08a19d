// The LFO: configurations and tables, the "Rate" text, the symmetry
// procedure's shapes, swing, phase and polarity, the delay fade-in (and its
// independence of the host's block splitting), depth and rate modulation,
// gates by "Trig", edge messages, single mode and the waveform procedures.
#include "ObjectLibrary/OX_Lfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "../product/ModSourceRack.h"
#include "OrvexFrame/dsp/OX_FastMath.h"
#include "OrvexFrame/engine/OX_EngineServices.h"

using producttest::ModSourceRack;

namespace {

using L = OX_Lfo;

struct Lfo {
    explicit Lfo(const char* name = "LFO2: LFO2", bool extended = true, bool symmetry = true,
                 ModSourceRack::Options o = {}, OX_EngineServices* engine = nullptr)
        : rack(o) {
        lfo = new OX_Lfo(engine, name, extended, symmetry);
        configure(lfo);
        rack.add(lfo);
        first = lfo->getFirstModSource();
    }
    // The product's settings, made before engagement.
    static void configure(OX_Lfo* l) {
        l->setProcessVariant(1);
        l->setFadeCurve(1);
        l->setDelayTimeScale(2.5f);
    }
    L::Voice* record(int32_t voice = 0) const {
        return static_cast<L::Voice*>(OX_ModSourceKit::recordOfVoice(lfo, voice));
    }
    // A rest test's twin: free-running controls, the gate on, and `e` the
    // entry of the voice's record with the run flags `state` (depth left at
    // its default where not given).
    struct RestControls {
        float trig, symmetry, swing, phase, polarity, rate;
        std::optional<float> depth;
    };
    void setUpForRest(const RestControls& c, OX_ModuleEntry& e, uint32_t state) {
        rack.set(lfo, L::kSync, 0.0f);
        rack.set(lfo, L::kTrig, c.trig);
        rack.set(lfo, L::kRate, c.rate);
        if (c.depth) rack.set(lfo, L::kDepthAmount, *c.depth);
        rack.set(lfo, L::kShape, c.symmetry);
        rack.set(lfo, L::kSwing, c.swing);
        rack.set(lfo, L::kPhase, c.phase);
        rack.set(lfo, L::kPolarity, c.polarity);
        rack.gate(lfo, 0, OX_ModuleKit::kGateOn);
        e.staticRecord = record();
        e.parameters = lfo->getInstanceState();
        e.module = lfo;
        e.state = state;
        e.processFunction = lfo->getProcessFunction(rack.globals());
    }
    // Output j's values over `spans` spans.
    std::vector<float> output(int32_t j, int32_t spans, const producttest::ChunkPattern& pattern = {4}) {
        return rack.collect(first + j, spans, pattern);
    }
    ModSourceRack rack;
    OX_Lfo* lfo = nullptr;
    int32_t first = 0;
};

float valueOf(const OX_ValueString& text) { return float(std::atof(text.getValue())); }

// Values per second at 48 kHz (one value per 4 samples).
constexpr double kValuesPerSecond = 12000.0;

}  // namespace

TEST(OX_Lfo, ConfigurationsTablesAndNames) {
    struct Case {
        bool extended, symmetry;
        int32_t parameters, outputs;
        const char* shape;
    };
    const Case cases[] = {{true, true, 13, 4, "Sym"}, {true, false, 13, 1, "Wave"}, {false, true, 7, 4, "Sym"},
                          {false, false, 7, 1, "Wave"}};
    for (const Case& c : cases) {
        OX_Lfo l(nullptr, "LFO1: LFO1", c.extended, c.symmetry);
        EXPECT_EQ(l.getNumParameters(), c.parameters);
        EXPECT_EQ(l.getNumModOutputs(), c.outputs);
        EXPECT_EQ(l.getFlags() & 0x1040020u, 0x1040020u);
        EXPECT_STREQ(l.getParameterInfo(L::kShape)->shortName, c.shape);
        EXPECT_EQ(l.getParameterInfo(c.parameters), nullptr);
        EXPECT_EQ(l.getStaticStateSize(), 392);
        EXPECT_EQ(l.getInstanceStateSize(), 80);
    }
    // Defaults by name: the first LFO syncs to 1/16 with full depth.
    OX_Lfo lfo1(nullptr, "LFO1: LFO1", true, true), lfo2(nullptr, "LFO2: LFO2", true, true);
    EXPECT_EQ(lfo1.getParameterInfo(L::kSync)->defaultValue, 2.0f);
    EXPECT_EQ(lfo2.getParameterInfo(L::kSync)->defaultValue, 6.0f);
    EXPECT_EQ(lfo1.getParameterInfo(L::kDepthAmount)->defaultValue, 100.0f);
    EXPECT_EQ(lfo2.getParameterInfo(L::kDepthAmount)->defaultValue, 0.0f);
    // Every row is its own record (the engine compares rows pairwise).
    EXPECT_NE(lfo1.getParameterInfo(0), lfo1.getParameterInfo(1));
    EXPECT_EQ(lfo1.getParameterInfo(L::kRate)->altUnitKinds[0], kConvHertz);
    EXPECT_EQ(lfo1.getParameterInfo(L::kDepthSource)->flags, 0x60014u);

    const OX_String32* names = nullptr;
    EXPECT_EQ(lfo1.getValueNames(L::kSync, &names), 27);
    EXPECT_STREQ(names[0], "0.1s");
    EXPECT_STREQ(names[7], "1/4");
    EXPECT_STREQ(names[26], "8/1");
    EXPECT_EQ(lfo1.getValueNames(L::kTrig, &names), 4);
    EXPECT_STREQ(names[2], "single");
    EXPECT_EQ(lfo1.getValueNames(L::kShape, &names), 0);
    EXPECT_EQ(lfo1.getValueNames(L::kPolarity, &names), 2);
    OX_Lfo basicWave(nullptr, "LFO3: LFO3", false, false);
    EXPECT_EQ(basicWave.getValueNames(L::kTrig, &names), 33);
    EXPECT_STREQ(names[2], "2 bars");
    EXPECT_EQ(basicWave.getValueNames(L::kShape, &names), 8);
    EXPECT_STREQ(names[7], "rand glide");

    OX_ModSourceName name{};
    lfo1.getModSourceName(0, &name);
    EXPECT_STREQ(name.name, "LFO1 Tri");
    EXPECT_EQ(name.flags, 0xA0000 | 0x880003);
    lfo1.getModSourceName(3, &name);
    EXPECT_STREQ(name.name, "LFO1 Sine");
    EXPECT_EQ(name.flags, 0xA0000 | 0x80003);
    EXPECT_EQ(lfo1.getParameterNameList().size(), 6u);
    EXPECT_EQ(lfo1.getParameterNameMap().at("DMD1"), "Amp MDpt");
}

// A free/gate mode is refused for the waveform procedures (they have no
// such cycle) and offers "free" and "gate" for the symmetry configurations.
TEST(OX_Lfo, FreeGateModeIsRefusedWhereNoProcedureImplementsIt) {
    OX_Lfo wave(nullptr, "LFO1: LFO1", true, false, true);
    EXPECT_FALSE(wave.isFreeGateMode());
    wave.setFreeGateMode(1);
    EXPECT_FALSE(wave.isFreeGateMode());
    OX_Lfo sym(nullptr, "LFO1: LFO1", true, true, true);
    EXPECT_TRUE(sym.isFreeGateMode());
    EXPECT_EQ(sym.getParameterInfo(L::kTrig)->maxValue, 1.0f);
    EXPECT_EQ(sym.getParameterInfo(L::kTrig)->defaultValue, 0.0f);
    const OX_String32* names = nullptr;
    EXPECT_EQ(sym.getValueNames(L::kTrig, &names), 2);
    EXPECT_STREQ(names[1], "gate");
}

TEST(OX_Lfo, RateTextInHertz) {
    struct Case {
        int32_t sync;
        float value;
        float hertz;
    };
    const Case cases[] = {{4, 0.0f, 2.0f}, {-2, 1.0f, 2.0f}, {6, -1.0f, 0.25f}, {-3, 0.0f, 10.0f}};
    Lfo l;
    for (const Case& c : cases) {
        l.rack.set(l.lfo, L::kSync, float(c.sync));
        const OX_ValueString text =
            l.lfo->getValueTextInUnit(L::kRate, OX_ParamValue::fromFloat(c.value), kConvHertz, 0);
        EXPECT_NEAR(valueOf(text), c.hertz, 0.01f) << c.sync << " " << c.value;
        EXPECT_STREQ(text.getUnit(), "Hz");
    }
    // Other parameters keep the base text.
    EXPECT_STREQ(l.lfo->getValueTextInUnit(L::kPhase, OX_ParamValue::fromFloat(1), 0, 0).getUnit(), "");
}

// "1/4" at 120 BPM: one rise and fall per half second; the sine follows the
// cycle as the parabolic approximation of sin(2 pi p).
TEST(OX_Lfo, SymmetryShapesAtOneQuarterSync) {
    Lfo l;
    l.rack.set(l.lfo, L::kSync, 4.0f);
    l.rack.set(l.lfo, L::kDepthAmount, 0.0f);
    l.rack.gate(l.lfo, 0, OX_ModuleKit::kGateOn);
    const int32_t spans = 6000 / 16;  // half a second: 6000 values
    const auto tri = l.output(L::kTriangleOut, spans);
    l.rack.gate(l.lfo, 0, OX_ModuleKit::kGateOn);
    const auto sqr = l.output(L::kSquareOut, spans);
    l.rack.gate(l.lfo, 0, OX_ModuleKit::kGateOn);
    const auto sine = l.output(L::kSineOut, spans);
    const double inc = 2.0 / kValuesPerSecond;  // cycles per value
    float worst = 0.0f;
    for (size_t i = 0; i < sine.size(); ++i) {
        const double p = std::fmod(double(i + 1) * inc, 1.0);
        worst = std::fmax(worst, std::fabs(sine[i] - float(std::sin(2.0 * M_PI * p))));
    }
    EXPECT_LT(worst, 0.0015f);
    // The triangle rises from -1 to +1 in the first half, the square is -1
    // there and +1 in the second half.
    EXPECT_NEAR(tri[1499], 0.0f, 0.01f);
    EXPECT_NEAR(tri[2998], 1.0f, 0.01f);
    EXPECT_NEAR(tri[4499], 0.0f, 0.01f);
    EXPECT_EQ(sqr[1000], -1.0f);
    EXPECT_EQ(sqr[4000], 1.0f);
}

namespace {

// The symmetry procedure's shapes value by value, one value at a time, as a
// reference for the procedure (which shapes the values between two cycle
// starts four at a time): the record `R` and the four outputs of `count`
// values, for a call with full gain.
struct SymmetryCall {
    double inc, offset, swingSplit;
    float symmetry01, s1;
    bool positive;
};
void referenceSymmetry(L::Voice& R, const SymmetryCall& k, int32_t count, float out[4][16]) {
    float E = R.latchedSymmetry >= 0.0f ? R.latchedSymmetry : k.symmetry01;
    double F = R.phase;
    if (F < 0.0 || F > 2.0) F = 0.0;
    double N = R.latchedSwing > 0.0 ? R.latchedSwing : k.swingSplit;
    auto fallOf = [](float e) { return std::fmax(1.0f - e, 1.0e-9f); };
    float fall = fallOf(E);
    for (int32_t i = 0; i < count; ++i) {
        F += k.inc;
        double O = F + k.offset;
        if (O > 2.0) {
            R.latchedSwing = -1.0;
            N = k.swingSplit;
        }
        if (F > 2.0) {
            F -= 2.0;
            R.randomNext = 2.0f * OX_FastMath::quickRandomStep(R.randomX, R.randomY) - 1.0f;
            R.randomNext2 = 2.0f * OX_FastMath::quickRandomStep(R.randomX, R.randomY) - 1.0f;
            O = F + k.offset;
        }
        double p = O > 2.0 ? O - 2.0 : O;
        if (N > p) {
            p = p / N;
        } else {
            p = (p - N) / (2.0 - N);
            if (R.latchedSwing <= 0.0) R.latchedSwing = N;
        }
        if (R.previousPosition >= p) {
            R.randomStart = R.randomTarget;
            R.randomTarget = R.randomNext;
            R.randomNext = R.randomNext2;
            R.latchedSymmetry = -1.0f;
            E = k.symmetry01;
            fall = fallOf(E);
        }
        R.previousPosition = p;
        const float pf = float(p);
        if (pf < E) {
            out[L::kTriangleOut][i] = 2.0f * pf / E - 1.0f;
            out[L::kSquareOut][i] = k.s1;
            out[L::kRandomOut][i] = R.randomStart + (R.randomTarget - R.randomStart) * pf / E;
        } else {
            out[L::kTriangleOut][i] = 1.0f - 2.0f * (pf - E) / fall;
            out[L::kSquareOut][i] = -k.s1;
            out[L::kRandomOut][i] = R.randomTarget;
            if (R.latchedSymmetry < 0.0f) R.latchedSymmetry = E;
        }
        const float y = pf - 0.5f;
        const float s = (8.0f - 16.0f * std::fabs(y)) * y;
        out[L::kSineOut][i] = -(s + 0.225f * (s * std::fabs(s) - s));
    }
    R.phase = F;
    if (k.positive)
        for (int32_t j = 0; j < 4; ++j)
            for (int32_t i = 0; i < count; ++i) out[j][i] = (out[j][i] + 1.0f) * 0.5f;
    for (int32_t j = 0; j < 4; ++j) R.outputs[j] = out[j][count - 1];
}

}  // namespace

// The procedure gives the reference's bits, and leaves the record as the
// reference does, for symmetries and swings that end cycles anywhere in a
// call, offsets that wrap the pair, both polarities, any call split, and
// "Sym" and "Swing" changed while a cycle runs (their latches).
TEST(OX_Lfo, SymmetryProcedureMatchesTheValueByValueReference) {
    struct Case {
        float symmetry, swing, phase, polarity, rate;
        float symmetryLater, swingLater;
    };
    const Case cases[] = {
        {50, 0, 0, 0, 1.3f, 50, 0},     {30, 0, 70, 1, 1.7f, 65, 0},     {80, 37, 0, 0, 1.3f, 20, 0},
        {0, 100, 25, 1, 2.1f, 100, 12}, {100, 60, 99, 0, 0.9f, 0, 100}, {50, 0, 50, 0, 3.0f, 50, 45},
    };
    for (const Case& cs : cases) {
        for (const auto& pattern : {producttest::ChunkPattern{4}, producttest::ChunkPattern{1, 2, 1}}) {
            SCOPED_TRACE(testing::Message() << "sym " << cs.symmetry << " swing " << cs.swing << " phase " << cs.phase
                                            << " calls " << pattern.size());
            Lfo l;
            l.rack.set(l.lfo, L::kSync, 0.0f);
            l.rack.set(l.lfo, L::kRate, cs.rate);
            l.rack.set(l.lfo, L::kDepthAmount, 0.0f);
            l.rack.set(l.lfo, L::kShape, cs.symmetry);
            l.rack.set(l.lfo, L::kSwing, cs.swing);
            l.rack.set(l.lfo, L::kPhase, cs.phase);
            l.rack.set(l.lfo, L::kPolarity, cs.polarity);
            l.rack.gate(l.lfo, 0, OX_ModuleKit::kGateOn);
            OX_Globals* g = l.rack.globals();
            const double inc = std::fmin(L::frequency(0, cs.rate, g->tempo) * (4.0 * g->samplePeriodD), 0.1);
            int32_t cycleStarts = 0;
            for (int32_t s = 0; s < 300; ++s) {
                if (s == 100) l.rack.set(l.lfo, L::kShape, cs.symmetryLater);
                if (s == 200) l.rack.set(l.lfo, L::kSwing, cs.swingLater);
                const float symmetry = s < 100 ? cs.symmetry : cs.symmetryLater;
                const float swing = s < 200 ? cs.swing : cs.swingLater;
                const SymmetryCall k{inc, double(cs.phase * 0.01f), 1.0 + swing * 0.005, symmetry * 0.01f, -1.0f,
                                     cs.polarity == 1.0f};
                int32_t first = 0;
                for (int32_t n : pattern) {
                    L::Voice expected = *l.record();
                    const float before = expected.randomStart;
                    float out[4][16];
                    referenceSymmetry(expected, k, 4 * n, out);
                    cycleStarts += expected.randomStart != before;
                    l.rack.call(l.lfo, 0, first, n);
                    const L::Voice& got = *l.record();
                    ASSERT_EQ(got.fade, 1.0f);
                    for (int32_t j = 0; j < 4; ++j)
                        ASSERT_EQ(std::memcmp(l.rack.lane(l.first + j) + 4 * first, out[j], sizeof(float) * 4 * n), 0)
                            << "span " << s << " output " << j;
                    ASSERT_EQ(got.phase, expected.phase) << "span " << s;
                    ASSERT_EQ(got.previousPosition, expected.previousPosition) << "span " << s;
                    ASSERT_EQ(got.latchedSwing, expected.latchedSwing) << "span " << s;
                    ASSERT_EQ(got.latchedSymmetry, expected.latchedSymmetry) << "span " << s;
                    ASSERT_EQ(got.randomNext2, expected.randomNext2) << "span " << s;
                    ASSERT_EQ(got.randomX, expected.randomX) << "span " << s;
                    ASSERT_EQ(std::memcmp(got.outputs, expected.outputs, sizeof got.outputs), 0) << "span " << s;
                    first += n;
                }
                g->chunkCounter += 4;
            }
            EXPECT_GT(cycleStarts, 20);
        }
    }
}

// "Swing" 100 (split 1.5): the first cycle of each pair lasts three times
// as long as the second.
TEST(OX_Lfo, SwingStretchesTheFirstCycleOfAPair) {
    Lfo l;
    l.rack.set(l.lfo, L::kSync, 4.0f);
    l.rack.set(l.lfo, L::kDepthAmount, 0.0f);
    l.rack.set(l.lfo, L::kSwing, 100.0f);
    l.rack.gate(l.lfo, 0, OX_ModuleKit::kGateOn);
    const auto sqr = l.output(L::kSquareOut, 3 * 12000 / 16);
    // Lengths of the runs of each square cycle (low then high = one cycle).
    std::vector<long> cycles;
    long start = 0;
    for (size_t i = 1; i < sqr.size(); ++i)
        if (sqr[i - 1] > 0.0f && sqr[i] < 0.0f) {
            cycles.push_back(long(i) - start);
            start = long(i);
        }
    ASSERT_GE(cycles.size(), 4u);
    EXPECT_NEAR(double(cycles[0]) / double(cycles[1]), 3.0, 0.01);
    EXPECT_NEAR(double(cycles[2]) / double(cycles[3]), 3.0, 0.01);
    EXPECT_NEAR(double(cycles[0] + cycles[1]), 12000.0, 2.0);  // a pair lasts one second
}

TEST(OX_Lfo, PhasePolarityAndDepth) {
    {  // "Phse" 50 with "Sym" 50 starts in the falling part.
        Lfo l;
        l.rack.set(l.lfo, L::kDepthAmount, 0.0f);
        l.rack.set(l.lfo, L::kPhase, 50.0f);
        l.rack.gate(l.lfo, 0, OX_ModuleKit::kGateOn);
        l.rack.span();
        const float* tri = l.rack.lane(l.first);
        EXPECT_GT(tri[0], 0.99f);
        EXPECT_LT(tri[15], tri[0]);
        EXPECT_EQ(l.rack.lane(l.first + 1)[0], 1.0f);
    }
    {  // "positive": all four outputs in 0..1, the sine at p = 0 is 0.5.
        Lfo l;
        l.rack.set(l.lfo, L::kDepthAmount, 0.0f);
        l.rack.set(l.lfo, L::kPolarity, 1.0f);
        l.rack.gate(l.lfo, 0, OX_ModuleKit::kGateOn);
        for (int j = 0; j < 4; ++j) {
            l.rack.gate(l.lfo, 0, OX_ModuleKit::kGateOn);
            const auto v = l.output(j, 200);
            for (float x : v) ASSERT_TRUE(x >= 0.0f && x <= 1.0f) << j << " " << x;
            if (j == L::kSineOut) {
                EXPECT_NEAR(v[0], 0.5f, 0.01f);
            }
        }
    }
    {  // "DMD1" 100 with the depth source at 0 silences; "DMD1" 0 ignores it.
        Lfo l;
        ModSourceRack::storeRaw(l.lfo, L::kDepthSource, 5.0f);
        l.rack.fillLane(5, 0.0f);
        l.rack.set(l.lfo, L::kDepthAmount, 100.0f);
        l.rack.gate(l.lfo, 0, OX_ModuleKit::kGateOn);
        for (float x : l.output(0, 10)) ASSERT_EQ(x, 0.0f);
        l.rack.set(l.lfo, L::kDepthAmount, 0.0f);
        l.rack.fillLane(5, 0.3f);
        float peak = 0.0f;
        for (float x : l.output(0, 2000)) peak = std::fmax(peak, std::fabs(x));
        EXPECT_NEAR(peak, 1.0f, 0.01f);
    }
}

// "0.1s" with "Rate" 5 and "FMD1" 5 at a modulation of 1 asks for 10240 Hz:
// the step is held at a tenth of a cycle per value (fs / 40).
TEST(OX_Lfo, PhaseStepIsClampedToATenthOfACycle) {
    Lfo l;
    l.rack.set(l.lfo, L::kDepthAmount, 0.0f);
    l.rack.set(l.lfo, L::kSync, -3.0f);
    l.rack.set(l.lfo, L::kRate, 5.0f);
    l.rack.set(l.lfo, L::kRateAmount, 5.0f);
    ModSourceRack::storeRaw(l.lfo, L::kRateSource, 6.0f);
    l.rack.fillLane(6, 1.0f);
    l.rack.gate(l.lfo, 0, OX_ModuleKit::kGateOn);
    const auto sqr = l.output(L::kSquareOut, 10);
    int falls = 0;
    for (size_t i = 1; i < sqr.size(); ++i) falls += sqr[i - 1] > 0.0f && sqr[i] < 0.0f;
    EXPECT_NEAR(falls, 16, 1);  // 160 values, one cycle every 10
}

// A running cycle follows each change of its rate: the "Rate", the "Sync",
// the host tempo and the rate modulation, each made between two calls.
TEST(OX_Lfo, RateChangesBetweenCallsTakeEffectAtTheNextCall) {
    struct Case {
        const char* what;
        void (*change)(Lfo&);
        int32_t cyclesPerSecond;
    };
    const Case cases[] = {
        {"rate", [](Lfo& l) { l.rack.set(l.lfo, L::kRate, 1.0f); }, 4},
        {"sync", [](Lfo& l) { l.rack.set(l.lfo, L::kSync, 3.0f); }, 4},
        {"tempo", [](Lfo& l) { l.rack.setTempo(60.0); }, 1},
        {"rate modulation",
         [](Lfo& l) {
             l.rack.set(l.lfo, L::kRateAmount, 2.0f);
             ModSourceRack::storeRaw(l.lfo, L::kRateSource, 6.0f);
             l.rack.fillLane(6, 1.0f);
         },
         8},
    };
    // The square's edges in so many seconds: two per cycle.
    const auto edgesIn = [](Lfo& l, int32_t seconds) {
        const auto sqr = l.output(L::kSquareOut, seconds * 12000 / 16);
        int32_t edges = 0;
        for (size_t i = 1; i < sqr.size(); ++i) edges += sqr[i - 1] != sqr[i];
        return edges;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lfo l;
        l.rack.set(l.lfo, L::kSync, 4.0f);  // one cycle per quarter: 2 Hz at 120
        l.rack.set(l.lfo, L::kDepthAmount, 0.0f);
        l.rack.gate(l.lfo, 0, OX_ModuleKit::kGateOn);
        EXPECT_NEAR(edgesIn(l, 1), 4, 1);
        c.change(l);
        EXPECT_NEAR(edgesIn(l, 2), 4 * c.cyclesPerSecond, 1);
    }
}

// The delay fade-in: "Dly" 50 with the product's scale 2.5 fades in over
// 1.953125 s, whether the host renders 64 or 16 samples per call.
TEST(OX_Lfo, FadeInTimingDoesNotDependOnBlockSplitting) {
    auto fadeEnd = [](const producttest::ChunkPattern& pattern, std::vector<float>* values) {
        Lfo l;
        l.rack.set(l.lfo, L::kDepthAmount, 0.0f);
        l.rack.set(l.lfo, L::kDelay, 50.0f);
        l.rack.gate(l.lfo, 0, OX_ModuleKit::kGateOn);
        for (long s = 1; s < 3 * 750; ++s) {
            l.rack.span(pattern);
            values->insert(values->end(), l.rack.lane(l.first), l.rack.lane(l.first) + 16);
            if (l.record()->fade >= 1.0f) return double(s * 64) / 48000.0;
        }
        return -1.0;
    };
    std::vector<float> full, quarter, mixed;
    const double a = fadeEnd({4}, &full);
    const double b = fadeEnd({1, 1, 1, 1}, &quarter);
    const double c = fadeEnd({1, 3}, &mixed);
    EXPECT_NEAR(a, 1.953125, 64.0 / 48000.0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    EXPECT_EQ(full, quarter);
    EXPECT_EQ(full, mixed);
}

TEST(OX_Lfo, NoDelayReachesFullScaleAtTheFirstValue) {
    Lfo l;
    l.rack.set(l.lfo, L::kDepthAmount, 0.0f);
    l.rack.gate(l.lfo, 0, OX_ModuleKit::kGateOn);
    l.rack.span();
    EXPECT_EQ(std::fabs(l.rack.lane(l.first + L::kSquareOut)[0]), 1.0f);
    EXPECT_EQ(l.record()->fade, 1.0f);
}

// Gates by "Trig": states 0 and 2 change nothing, 3 acts like 1; "random"
// starts within the first cycle of the pair; "sync" follows the song
// position so that notes struck at different times run in step.
TEST(OX_Lfo, GatesRestartOrResynchronise) {
    Lfo l;
    l.rack.set(l.lfo, L::kDepthAmount, 0.0f);
    l.rack.set(l.lfo, L::kTrig, 1.0f);
    for (int s = 0; s < 37; ++s) l.rack.span();
    const double running = l.record()->phase;
    ASSERT_GT(running, 0.0);
    l.rack.gate(l.lfo, 0, OX_ModuleKit::kGateOff);
    l.rack.gate(l.lfo, 0, OX_ModuleKit::kGateOffFast);
    EXPECT_EQ(l.record()->phase, running);
    l.rack.gate(l.lfo, 0, OX_ModuleKit::kGateTakeOver);
    EXPECT_EQ(l.record()->phase, 0.0);

    l.rack.set(l.lfo, L::kTrig, 3.0f);
    for (int n = 0; n < 20; ++n) {
        l.rack.gate(l.lfo, 0, OX_ModuleKit::kGateOn);
        EXPECT_GE(l.record()->phase, 0.0);
        EXPECT_LT(l.record()->phase, 1.0);
    }

    ModSourceRack::Options o;
    o.voices = 2;
    Lfo s("LFO2: LFO2", true, true, o);
    s.rack.set(s.lfo, L::kDepthAmount, 0.0f);
    s.rack.set(s.lfo, L::kTrig, 0.0f);
    s.rack.gate(s.lfo, 0, OX_ModuleKit::kGateOn);
    for (int i = 0; i < 333; ++i) s.rack.span();
    s.rack.gate(s.lfo, 1, OX_ModuleKit::kGateOn);
    s.rack.span();
    s.rack.span();
    // Both voices render into the same lanes here; compare their records.
    EXPECT_NEAR(std::fmod(s.record(0)->phase, 1.0), std::fmod(s.record(1)->phase, 1.0), 1e-3);
}

// Edges: the procedure reports each change of its cycle part once; a gate
// reports even without a change.
TEST(OX_Lfo, EdgesAreReportedOnChangesAndForcedByGates) {
    Lfo l;
    l.rack.set(l.lfo, L::kSync, 4.0f);  // 2 Hz
    l.rack.set(l.lfo, L::kTrig, 1.0f);
    l.rack.gate(l.lfo, 0, OX_ModuleKit::kGateOn);
    EXPECT_EQ(l.rack.recorder.count(81), 1);  // forced: the cycle starts high
    l.rack.gate(l.lfo, 0, OX_ModuleKit::kGateOn);
    EXPECT_EQ(l.rack.recorder.count(81), 2);  // forced again, no change
    l.rack.recorder.messages.clear();
    for (int s = 0; s < 1400; ++s) l.rack.span();  // 1.87 s: rises at 0.5, 1, 1.5 s
    EXPECT_EQ(l.rack.recorder.count(81), 3);
    EXPECT_EQ(l.rack.recorder.count(82), 4);
    for (const auto& m : l.rack.recorder.messages) EXPECT_EQ(m.voice, 0);
    EXPECT_GT(l.lfo->getLastRisingEdge(), 0u);
}

// Single mode: the first voice of a render step computes the shared cycle,
// the others copy it; a voice whose gate comes within 7 chunks of a rise
// joins it high at once, a later one does not.
TEST(OX_Lfo, SingleModeSharesOneCycle) {
    ModSourceRack::Options o;
    o.voices = 3;
    Lfo l("LFO2: LFO2", true, true, o);
    l.rack.set(l.lfo, L::kDepthAmount, 0.0f);
    l.rack.set(l.lfo, L::kTrig, 2.0f);
    EXPECT_TRUE(l.lfo->runsAsSingleInstance());
    l.lfo->receive(nullptr, OX_ModuleKit::kMsgFirstKeyDown, 0, nullptr);
    l.rack.gate(l.lfo, 0, OX_ModuleKit::kGateOn);
    std::vector<float> voice0(16), voice1(16);
    for (int s = 0; s < 20; ++s) {
        l.rack.call(l.lfo, 0, 0, 4);
        std::copy(l.rack.lane(l.first), l.rack.lane(l.first) + 16, voice0.begin());
        l.rack.call(l.lfo, 1, 0, 4);
        std::copy(l.rack.lane(l.first), l.rack.lane(l.first) + 16, voice1.begin());
        EXPECT_EQ(voice0, voice1) << s;
        l.rack.globals()->chunkCounter += 4;
    }
    // Edges of a shared cycle name every voice.
    for (const auto& m : l.rack.recorder.messages) EXPECT_EQ(m.voice, -1);

    // Joining right after a rise.
    Lfo j("LFO2: LFO2", true, true, o);
    j.rack.set(j.lfo, L::kDepthAmount, 0.0f);
    j.rack.set(j.lfo, L::kTrig, 2.0f);
    j.rack.set(j.lfo, L::kSync, 4.0f);
    for (int s = 0; s < 400; ++s) j.rack.span();  // past the second rise at 0.5 s
    const uint64_t rise = j.lfo->getLastRisingEdge();
    ASSERT_GT(rise, 0u);
    // Rewind the clock to shortly after that rise and gate another voice.
    j.rack.globals()->chunkCounter = int64_t(rise) + 6;
    j.rack.recorder.messages.clear();
    j.rack.gate(j.lfo, 2, OX_ModuleKit::kGateOn);
    EXPECT_EQ(j.rack.recorder.count(81), 1);
    j.rack.globals()->chunkCounter = int64_t(rise) + 9;
    j.rack.gate(j.lfo, 2, OX_ModuleKit::kGateOn);
    EXPECT_EQ(j.rack.recorder.count(81), 1);
}

// The waveform procedures: the shapes of the per-value one, the block one
// agreeing with it, and the smoothed one following the shape smoothly.
TEST(OX_Lfo, WaveformProcedures) {
    struct Shape {
        int32_t wave;
        float (*expected)(double x);
    };
    const Shape shapes[] = {
        {L::kSine, [](double x) { return float(std::sin(2.0 * M_PI * x)); }},
        {L::kTriangle, [](double x) { return float(1.0 - 4.0 * std::fabs(x - 0.5)); }},
        {L::kSawUp, [](double x) { return float(2.0 * x - 1.0); }},
        {L::kSawDown, [](double x) { return float(1.0 - 2.0 * x); }},
        {L::kSquareHighLow, [](double x) { return x <= 0.5 ? 1.0f : -1.0f; }},
        {L::kSquareLowHigh, [](double x) { return x <= 0.5 ? -1.0f : 1.0f; }},
    };
    for (int32_t variant : {1, 2}) {
        for (const Shape& s : shapes) {
            Lfo l("LFO2: LFO2", true, false);
            l.lfo->setProcessVariant(variant);
            l.rack.refreshProcess(l.lfo);
            l.rack.set(l.lfo, L::kDepthAmount, 0.0f);
            l.rack.set(l.lfo, L::kShape, float(s.wave));
            l.rack.set(l.lfo, L::kSync, 4.0f);
            l.rack.gate(l.lfo, 0, OX_ModuleKit::kGateOn);
            const auto v = l.output(0, 750);
            const double inc = 2.0 / kValuesPerSecond;
            int mismatches = 0;
            for (size_t i = 0; i < v.size(); ++i) {
                const double x = std::fmod(double(i + 1) * inc, 1.0);
                // Values right at a square's edge may fall either way.
                if (std::fabs(x - 0.5) < 1e-6 || x < 1e-6) continue;
                mismatches += std::fabs(v[i] - s.expected(x)) > 0.002f;
            }
            EXPECT_EQ(mismatches, 0) << "variant " << variant << " wave " << s.wave;
        }
    }
    // Smoothed: one shape value per call, spread by the two-pole smoother.
    Lfo l("LFO2: LFO2", true, false);
    l.lfo->setProcessVariant(0);
    l.rack.refreshProcess(l.lfo);
    l.rack.set(l.lfo, L::kDepthAmount, 0.0f);
    l.rack.set(l.lfo, L::kShape, float(L::kSine));
    l.rack.set(l.lfo, L::kSync, 4.0f);
    l.rack.gate(l.lfo, 0, OX_ModuleKit::kGateOn);
    const auto v = l.output(0, 750 * 2);
    float peak = 0.0f, step = 0.0f;
    for (size_t i = 1; i < v.size(); ++i) {
        peak = std::fmax(peak, std::fabs(v[i]));
        step = std::fmax(step, std::fabs(v[i] - v[i - 1]));
    }
    EXPECT_GT(peak, 0.9f);
    EXPECT_LT(step, 0.01f);
    EXPECT_GE(l.rack.recorder.count(81), 3);
}

// The basic waveform configuration restarts its cycle every "Trig" bars.
TEST(OX_Lfo, BasicConfigurationRestartsEveryFewBars) {
    Lfo l("LFO3: LFO3", false, false);
    l.lfo->setProcessVariant(1);
    l.rack.refreshProcess(l.lfo);
    l.rack.set(l.lfo, L::kTrig, 2.0f);  // every 2 bars
    l.rack.set(l.lfo, L::kSync, 9.0f);  // "1/1 trip" (4/3 cycles per quarter)
    int restarts = 0;
    for (int s = 0; s < 400; ++s) {
        l.rack.globals()->barRestarted = s % 100 == 50 ? 1 : 0;
        const double before = l.record()->phase;
        l.rack.span();
        if (l.rack.globals()->barRestarted) {
            restarts += l.record()->phase < before && l.record()->phase < 0.02;
        }
    }
    EXPECT_EQ(restarts, 2);  // bars 2 and 4 of the four flagged
}

// Each voice draws its random values from its own generator: what a voice
// plays does not depend on which other voices render, or in which order
// (renderer threads run voices at once).
// The symmetry procedure's group: a voice that starts a call where the
// voice before it started its own (struck together: their random values
// alone differ) takes that voice's steps, and must play what it plays
// alone, through cycle starts and swing pairs inside calls and at a call's
// first value and any call split, also once the second voice's rate or
// depth input moves away from the first's, a resync is asked of it alone,
// it is struck again alone, or both are struck again together.
TEST(OX_Lfo, AGroupOfVoicesPlaysTheBitsOfEachVoiceAlone) {
    constexpr int32_t kDepthLane = 3, kRateLane = 5, kAt = 100, kSpans = 900;
    enum Change { kRate, kDepth, kResync, kStruckAlone, kStruckTogether };
    for (const Change change : {kRate, kDepth, kResync, kStruckAlone, kStruckTogether}) {
        SCOPED_TRACE(testing::Message() << "change " << int(change));
        auto setUp = [](Lfo& l) {
            l.rack.set(l.lfo, L::kTrig, float(L::kTrigGate));
            l.rack.set(l.lfo, L::kSync, 0.0f);  // many cycles
            l.rack.set(l.lfo, L::kSwing, 30.0f);
            l.rack.set(l.lfo, L::kPolarity, 1.0f);
            ModSourceRack::storeRaw(l.lfo, L::kDepthSource, float(kDepthLane));
            l.rack.set(l.lfo, L::kDepthAmount, 40.0f);
            ModSourceRack::storeRaw(l.lfo, L::kRateSource, float(kRateLane));
            l.rack.set(l.lfo, L::kRateAmount, 1.0f);
        };
        ModSourceRack::Options o;
        o.voices = 2;
        Lfo alone("LFO2: LFO2", true, true, o), grouped("LFO2: LFO2", true, true, o);
        setUp(alone);
        setUp(grouped);
        producttest::VoiceGroup group(grouped.rack, grouped.lfo, 2);
        ASSERT_EQ(group.group, &L::processSymmetryGroup);
        // The same random values in both rigs, each voice its own.
        for (int32_t v = 0; v < 2; ++v)
            for (L::Voice* R : {alone.record(v), grouped.record(v)}) {
                R->randomX = 777u + 31u * uint32_t(v);
                R->randomY = 5u * uint32_t(v);
                R->randomStart = 0.1f * float(v) - 0.3f;
                R->randomTarget = R->randomNext = R->randomNext2 = 0.2f - 0.05f * float(v);
            }
        auto inputs = [change](int32_t v, int32_t span, float* depth, float* rate) {
            const bool moved = v == 1 && span >= kAt;
            for (int32_t i = 0; i < 16; ++i) {
                depth[i] = change == kDepth && moved ? 0.25f : 0.75f;
                rate[i] = change == kRate && moved ? 0.5f : 0.0f;
            }
        };
        // A restart draws from the engine's generator, shared by both rigs:
        // the grouped rig's voice is given what the other drew.
        auto gate = [&](int32_t v) {
            alone.rack.gate(alone.lfo, v, OX_ModuleKit::kGateOn);
            grouped.rack.gate(grouped.lfo, v, OX_ModuleKit::kGateOn);
            grouped.record(v)->randomStart = alone.record(v)->randomStart;
            grouped.record(v)->randomTarget = alone.record(v)->randomTarget;
        };
        auto same = [](const L::Voice* a, const L::Voice* b) {
            return std::memcmp(&a->phase, &b->phase, sizeof a->phase) == 0 &&
                   std::memcmp(&a->previousPosition, &b->previousPosition, sizeof a->previousPosition) == 0 &&
                   std::memcmp(&a->latchedSwing, &b->latchedSwing, sizeof a->latchedSwing) == 0 &&
                   std::memcmp(&a->latchedSymmetry, &b->latchedSymmetry, sizeof a->latchedSymmetry) == 0 &&
                   std::memcmp(&a->randomStart, &b->randomStart, sizeof a->randomStart) == 0 &&
                   std::memcmp(&a->randomTarget, &b->randomTarget, sizeof a->randomTarget) == 0 &&
                   std::memcmp(a->outputs, b->outputs, sizeof a->outputs) == 0 && a->triggerState == b->triggerState;
        };
        gate(0);
        gate(1);
        for (int32_t span = 0; span < kSpans; ++span) {
            if (span == kAt && change == kResync)
                alone.record(1)->resyncRequest = grouped.record(1)->resyncRequest = 1;
            if (span == kAt && change == kStruckAlone) gate(1);
            if ((span == kAt || span == kAt + 1) && change == kStruckTogether) {
                gate(0);
                gate(1);
            }
            const int32_t first = span % 3 == 0 ? 1 : 0, count = 4 - first;
            for (int32_t v = 0; v < 2; ++v) {
                group.globals(v).chunkCounter = grouped.rack.globals()->chunkCounter;
                inputs(v, span, group.lane(v, kDepthLane), group.lane(v, kRateLane));
            }
            group.call(first, count);
            for (int32_t v = 0; v < 2; ++v) {
                inputs(v, span, alone.rack.lane(kDepthLane), alone.rack.lane(kRateLane));
                alone.rack.call(alone.lfo, v, first, count);
                for (int32_t j = 0; j < 4; ++j)
                    ASSERT_EQ(std::memcmp(alone.rack.lane(alone.first + j) + 4 * first,
                                          group.lane(v, alone.first + j) + 4 * first,
                                          sizeof(float) * size_t(4 * count)),
                              0)
                        << "span " << span << ", voice " << v << ", output " << j;
                ASSERT_TRUE(same(alone.record(v), grouped.record(v))) << "span " << span << ", voice " << v;
            }
            alone.rack.globals()->chunkCounter += 4;
            grouped.rack.globals()->chunkCounter += 4;
        }
        // Struck together, the voices keep one phase and their own random
        // values; moved apart, they stay apart.
        const bool together = change == kDepth || change == kStruckTogether;
        EXPECT_EQ(alone.record(0)->phase == alone.record(1)->phase, together);
        EXPECT_NE(alone.record(0)->randomTarget, alone.record(1)->randomTarget);
    }
    // Voices that draw their phases at their notes, and single mode's, run
    // on their own.
    Lfo l;
    for (const int32_t trig : {int32_t(L::kTrigRandom), int32_t(L::kTrigSingle)}) {
        l.rack.set(l.lfo, L::kTrig, float(trig));
        EXPECT_EQ(l.lfo->getGroupProcessFunction(&L::processSymmetry), nullptr) << "trig " << trig;
    }
}

TEST(OX_Lfo, RandomValuesOfAVoiceDoNotDependOnOtherVoices) {
    auto render = [](bool reversed) {
        ModSourceRack::Options o;
        o.voices = 2;
        Lfo l("LFO2: LFO2", true, true, o);
        l.rack.set(l.lfo, L::kDepthAmount, 0.0f);
        l.rack.set(l.lfo, L::kSync, 0.0f);  // "1/64": many cycles, many draws
        for (int32_t v = 0; v < 2; ++v) {
            L::Voice* R = l.record(v);
            R->randomX = 1234u + uint32_t(v);
            R->randomY = 99u * uint32_t(v);
            R->randomStart = R->randomTarget = R->randomNext = R->randomNext2 = 0.0f;
        }
        std::vector<float> voice0;
        for (int s = 0; s < 300; ++s) {
            for (int32_t k = 0; k < 2; ++k) {
                const int32_t v = reversed ? 1 - k : k;
                l.rack.call(l.lfo, v, 0, 4);
                const float* random = l.rack.lane(l.first + L::kRandomOut);
                if (v == 0) voice0.insert(voice0.end(), random, random + 16);
            }
            l.rack.globals()->chunkCounter += 4;
        }
        return voice0;
    };
    const auto a = render(false), b = render(true);
    EXPECT_EQ(a, b);
    float spread = 0.0f;
    for (float x : a) spread = std::fmax(spread, std::fabs(x - a[0]));
    EXPECT_GT(spread, 0.1f);
}

// At rest, where only the outputs' last values are read (kRestLastValues),
// the symmetry LFO leaves its record, its outputs' last values, its meter
// and its edges as the procedure's call does, call after call, through
// cycle starts, swing pairs, offsets that wrap the pair, a fade, latches of
// "Sym" and "Swing" changed while a cycle runs, depth, and any call split;
// most calls take the shorter path (they leave the lanes' other values as
// they were), and a rate or a depth changed between resting calls is the
// one the next call steps with (the call keeps what it worked out from the
// parameters only while they hold). Where every value is read (a module
// that reads its sources value by value moves in the same rest), every
// value of the call's range is the procedure's too.
TEST(OX_Lfo, ARestWritingLastValuesLeavesWhatTheProcedureLeaves) {
    struct Case {
        float symmetry, swing, phase, polarity, rate, depth;
        float symmetryLater, swingLater;
    };
    const Case cases[] = {
        {50, 0, 0, 0, 1.3f, 0, 50, 0},      {30, 0, 70, 1, -2.0f, 40, 65, 0}, {80, 37, 0, 0, 1.3f, 0, 20, 0},
        {0, 100, 25, 1, -4.5f, 0, 100, 12}, {100, 60, 99, 0, 0.9f, 0, 0, 100}, {50, 0, 50, 0, 3.0f, 100, 50, 45},
        // The rate's two ends.
        {50, 0, 0, 0, 5.0f, 0, 50, 0},      {40, 0, 10, 0, -5.0f, 0, 40, 0},
    };
    int32_t shortCalls = 0, calls = 0;
    for (const bool lastOnly : {true, false})
    for (const Case& cs : cases) {
        for (const auto& pattern : {producttest::ChunkPattern{4}, producttest::ChunkPattern{1, 2, 1},
                                    producttest::ChunkPattern{2, 2}}) {
            SCOPED_TRACE(testing::Message() << "sym " << cs.symmetry << " swing " << cs.swing << " rate " << cs.rate
                                            << " calls " << pattern.size() << (lastOnly ? " last values" : " every value"));
            Lfo l;
            l.rack.set(l.lfo, L::kSync, 0.0f);
            l.rack.set(l.lfo, L::kRate, cs.rate);
            l.rack.set(l.lfo, L::kDepthAmount, cs.depth);
            l.rack.set(l.lfo, L::kShape, cs.symmetry);
            l.rack.set(l.lfo, L::kSwing, cs.swing);
            l.rack.set(l.lfo, L::kPhase, cs.phase);
            l.rack.set(l.lfo, L::kPolarity, cs.polarity);
            l.rack.set(l.lfo, L::kDelay, 10.0f);
            l.rack.gate(l.lfo, 0, OX_ModuleKit::kGateOn);
            OX_Globals* g = l.rack.globals();
            OX_ModuleEntry e{};
            e.staticRecord = l.record();
            e.parameters = l.lfo->getInstanceState();
            e.module = l.lfo;
            e.state = OX_ModuleEntry::kRun | OX_ModuleEntry::kIdleVoice | (lastOnly ? OX_ModuleEntry::kRestLastValues : 0);
            e.processFunction = l.lfo->getProcessFunction(g);
            ASSERT_TRUE(l.lfo->restReadsLastValues(&e));
            for (int32_t s = 0; s < 300; ++s) {
                if (s == 100) l.rack.set(l.lfo, L::kShape, cs.symmetryLater);
                if (s == 150) l.rack.set(l.lfo, L::kRate, cs.rate * 0.75f);
                if (s == 200) l.rack.set(l.lfo, L::kSwing, cs.swingLater);
                if (s == 250) l.rack.set(l.lfo, L::kDepthAmount, 100.0f - cs.depth);
                int32_t first = 0;
                for (int32_t n : pattern) {
                    const int32_t last = 4 * (first + n) - 1;
                    // The procedure's call, then the rest from the same record.
                    const L::Voice before = *l.record();
                    const size_t edges = l.rack.recorder.messages.size();
                    int32_t f = first, c = n;
                    e.processFunction(&f, &c, &e, g);
                    const L::Voice expected = *l.record();
                    const size_t expectedEdges = l.rack.recorder.messages.size() - edges;
                    const float meter = l.lfo->getValueMeter();
                    float values[4][16];
                    for (int32_t j = 0; j < 4; ++j) std::copy_n(l.rack.lane(l.first + j), 16, values[j]);
                    *l.record() = before;
                    l.rack.recorder.messages.resize(edges);
                    for (int32_t j = 0; j < 4; ++j) std::fill_n(l.rack.lane(l.first + j), 16, -7.0f);
                    l.lfo->rest(first, n, &e, g);
                    ASSERT_EQ(std::memcmp(l.record(), &expected, sizeof expected), 0) << "span " << s;
                    ASSERT_EQ(l.rack.recorder.messages.size() - edges, expectedEdges) << "span " << s;
                    ASSERT_EQ(l.lfo->getValueMeter(), meter) << "span " << s;
                    for (int32_t j = 0; j < 4; ++j) {
                        for (int32_t i = lastOnly ? last : 4 * first; i <= last; ++i)
                            ASSERT_EQ(l.rack.lane(l.first + j)[i], values[j][i])
                                << "span " << s << " output " << j << " value " << i;
                        ASSERT_EQ(l.rack.activity(l.first + j), 1);
                    }
                    if (lastOnly) {
                        shortCalls += l.rack.lane(l.first)[4 * first] == -7.0f;
                        ++calls;
                    }
                    first += n;
                }
                g->chunkCounter += 4;
                g->currentQuarter += 64.0 / double(g->sampleRate) * g->tempo / 60.0;
            }
        }
    }
    EXPECT_GT(shortCalls, calls / 2);
}

// An engine that keeps only what a resting module asks of it: the count of
// the changes under which a rest keeps its modules' answers, and draws.
class CountingEngine final : public OX_EngineServices {
public:
    OX_MainLoopCircuit* getRootCircuit() const override { return nullptr; }
    OX_ParameterInterface* getParameterCore() const override { return nullptr; }
    OX_ParameterCoreHost* getParameterCoreHost() override { return nullptr; }
    bool queueEvent(int32_t, int32_t, int32_t, float, float) override { return false; }
    bool isRenderThread() const override { return true; }
    void callHost(int32_t, int32_t) override {}
    void setNoteActivityTable(OX_NoteActivityTable*) override {}
    OX_NoteActivityTable* getNoteActivityTable() override { return nullptr; }
    bool deliverToPreferences(const char*, const char*, OX_InterComObject*) override { return false; }
    bool hasHostPool() const override { return false; }
    bool requestHostPoolJobs(int32_t) override { return false; }
    void setHostPoolJob(OX_HostPoolJob, void*) override {}
    float randomInRange(float low, float high) override { return low + OX_FastMath::quickRandom() * (high - low); }
    int32_t getNumModules() override { return 0; }
    OX_AudioObject* getModuleObject(int32_t) override { return nullptr; }
    const OX_ModuleTableEntry* getModuleTableEntry(int32_t) override { return nullptr; }
    const OX_ModuleTableEntry* findModuleInfo(const char*) override { return nullptr; }
    OX_AudioObject* findObjectByName(const char*) override { return nullptr; }
    int32_t getNumParameters(bool) override { return 0; }
    ParamInfo* getParamInfo(int32_t, bool) override { return nullptr; }
    ParamInfo* findParameter(const char*, const char*) override { return nullptr; }
    ParamInfo* findParameter(int32_t, const char*) override { return nullptr; }
    int32_t findParameterByOwner(int32_t, int32_t) override { return -1; }
    float getParameterValue(int32_t, bool) override { return 0.0f; }
    void setParameterValue(int32_t, bool, float) override {}
    const void* getParameterValueComplex(int32_t) override { return nullptr; }
    bool readParameterData(int32_t, void*, int32_t) override { return false; }
    int32_t getParameterValueNames(int32_t, const OX_String32**, bool) override { return 0; }
    int32_t getNumModSources() const override { return 0; }
    int32_t findModSource(const char*) override { return -1; }
};

// A rest of an engine's LFO, call after call with no procedure's call in
// between (the calls after the first take what the first worked out while
// the engine's count of changes holds): each call leaves the record, the
// outputs' values (the last ones, or every one where every value is read)
// and activity, the meter and the edges that a twin's procedure leaves,
// through cycle starts, swing pairs, both polarities and square signs,
// depth, "Trig" modes (single mode among them), any call split, and
// parameters changed during the rest (counted by the engine, the module
// not asked again).
TEST(OX_Lfo, AnEnginesRestLeavesCallAfterCallWhatTheProcedureLeaves) {
    struct Case {
        float trig, symmetry, swing, phase, polarity, rate, depth;
        uint8_t squareSign;
    };
    const Case cases[] = {{1, 50, 0, 0, 0, 1.3f, 0, 0},   {0, 30, 0, 70, 1, -2.0f, 40, 1},
                          {2, 80, 37, 0, 0, 2.6f, 0, 1},  {3, 0, 100, 25, 1, -4.5f, 0, 0},
                          {2, 100, 60, 99, 0, 0.9f, 0, 0}, {1, 50, 0, 50, 1, 3.0f, 100, 1}};
    for (const bool lastOnly : {true, false})
    for (const Case& cs : cases) {
        for (const auto& pattern : {producttest::ChunkPattern{4}, producttest::ChunkPattern{1, 2, 1},
                                    producttest::ChunkPattern{3, 1}}) {
            SCOPED_TRACE(testing::Message() << "trig " << cs.trig << " sym " << cs.symmetry << " swing " << cs.swing
                                            << " rate " << cs.rate << " polarity " << cs.polarity << " calls "
                                            << pattern.size() << (lastOnly ? " last values" : " every value"));
            CountingEngine engine;
            Lfo played, rested("LFO2: LFO2", true, true, {}, &engine);
            OX_ModuleEntry entries[2]{};
            const auto set = [&](int32_t index, float value) {
                for (Lfo* l : {&played, &rested}) l->rack.set(l->lfo, index, value);
                engine.noteRestChange();
            };
            for (Lfo* l : {&played, &rested}) {
                l->lfo->setSquareSign(cs.squareSign);
                l->setUpForRest({cs.trig, cs.symmetry, cs.swing, cs.phase, cs.polarity, cs.rate, cs.depth},
                                entries[l == &rested],
                                OX_ModuleEntry::kRun | OX_ModuleEntry::kIdleVoice |
                                    (lastOnly ? OX_ModuleEntry::kRestLastValues : 0));
            }
            *rested.record() = *played.record();
            ASSERT_EQ(rested.lfo->restKind(&entries[1], rested.rack.globals()), OX_AudioObject::kMoving);
            for (int32_t s = 0; s < 300; ++s) {
                if (s == 100) set(L::kShape, 100.0f - cs.symmetry);
                if (s == 150) set(L::kRate, cs.rate * 0.75f);
                if (s == 200) set(L::kSwing, 50.0f - cs.swing * 0.5f);
                if (s == 250) set(L::kPolarity, 1.0f - cs.polarity);
                int32_t first = 0;
                for (int32_t n : pattern) {
                    const int32_t last = 4 * (first + n) - 1;
                    int32_t f = first, c = n;
                    entries[0].processFunction(&f, &c, &entries[0], played.rack.globals());
                    for (int32_t j = 0; j < 4; ++j) rested.rack.globals()->secondOutputValues[rested.first + j] = 0;
                    rested.lfo->rest(first, n, &entries[1], rested.rack.globals());
                    ASSERT_EQ(std::memcmp(rested.record(), played.record(), sizeof(L::Voice)), 0) << "span " << s;
                    ASSERT_EQ(rested.rack.recorder.messages.size(), played.rack.recorder.messages.size()) << "span " << s;
                    ASSERT_EQ(rested.lfo->getValueMeter(), played.lfo->getValueMeter()) << "span " << s;
                    for (int32_t j = 0; j < 4; ++j) {
                        for (int32_t i = lastOnly ? last : 4 * first; i <= last; ++i)
                            ASSERT_EQ(rested.rack.lane(rested.first + j)[i], played.rack.lane(played.first + j)[i])
                                << "span " << s << " output " << j << " value " << i;
                        ASSERT_EQ(rested.rack.activity(rested.first + j), 1) << "output " << j;
                    }
                    first += n;
                }
                for (Lfo* l : {&played, &rested}) {
                    OX_Globals* g = l->rack.globals();
                    g->chunkCounter += 4;
                    g->currentQuarter += 64.0 / double(g->sampleRate) * g->tempo / 60.0;
                }
            }
        }
    }
}

// At rest where every value is read, in every "Trig" mode (single mode
// steps voice 0's record and keeps the call's values in its history for
// the other voices): a twin that rests call after call leaves its record,
// every value of its lanes, its meter and its edges as the twin that runs
// the procedure, through cycle starts, swing pairs and calls of any split.
TEST(OX_Lfo, ARestWritingEveryValueLeavesWhatTheProcedureLeaves) {
    struct Case {
        float trig, symmetry, swing, phase, polarity, rate;
    };
    const Case cases[] = {{2, 50, 0, 0, 0, 1.3f}, {2, 30, 37, 70, 1, -2.0f}, {1, 80, 0, 25, 0, 3.0f},
                          {3, 0, 100, 99, 1, -4.5f}, {0, 100, 60, 0, 0, 5.0f}};
    for (const Case& cs : cases) {
        for (const auto& pattern : {producttest::ChunkPattern{4}, producttest::ChunkPattern{1, 2, 1},
                                    producttest::ChunkPattern{2, 2}}) {
            SCOPED_TRACE(testing::Message() << "trig " << cs.trig << " sym " << cs.symmetry << " swing " << cs.swing
                                            << " rate " << cs.rate << " calls " << pattern.size());
            Lfo played, rested;
            OX_ModuleEntry entries[2]{};
            for (Lfo* l : {&played, &rested})
                l->setUpForRest({cs.trig, cs.symmetry, cs.swing, cs.phase, cs.polarity, cs.rate, {}},
                                entries[l == &rested], OX_ModuleEntry::kRun | OX_ModuleEntry::kIdleVoice);
            // The twins' random values are the same.
            *rested.record() = *played.record();
            for (int32_t s = 0; s < 300; ++s) {
                int32_t first = 0;
                for (int32_t n : pattern) {
                    const int32_t last = 4 * (first + n) - 1;
                    int32_t f = first, c = n;
                    entries[0].processFunction(&f, &c, &entries[0], played.rack.globals());
                    rested.lfo->rest(first, n, &entries[1], rested.rack.globals());
                    ASSERT_EQ(std::memcmp(rested.record(), played.record(), sizeof(L::Voice)), 0) << "span " << s;
                    ASSERT_EQ(rested.rack.recorder.messages.size(), played.rack.recorder.messages.size()) << "span " << s;
                    ASSERT_EQ(rested.lfo->getValueMeter(), played.lfo->getValueMeter()) << "span " << s;
                    for (int32_t j = 0; j < 4; ++j)
                        for (int32_t i = 4 * first; i <= last; ++i)
                            ASSERT_EQ(rested.rack.lane(rested.first + j)[i], played.rack.lane(played.first + j)[i])
                                << "span " << s << " output " << j << " value " << i;
                    first += n;
                }
                for (Lfo* l : {&played, &rested}) {
                    OX_Globals* g = l->rack.globals();
                    g->chunkCounter += 4;
                    g->currentQuarter += 64.0 / double(g->sampleRate) * g->tempo / 60.0;
                }
            }
        }
    }
}
