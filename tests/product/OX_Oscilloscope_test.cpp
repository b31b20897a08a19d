// The oscilloscope: point sizes, the plot bytes of a scaled sine, the
// two-crossing trigger, the buffered mode's hand-over, the frequency
// measurement (published, not logged from the audio thread), the plot
// published for other threads, resets, and drawing only while an editor
// shows the plot.
#include "product/OX_Oscilloscope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "ModSourceRack.h"
#include "OrvexFrame/engine/OX_DenormalFlushing.h"

using producttest::ModSourceRack;

namespace {

using S = OX_Oscilloscope;

struct Scope {
    // Shown, as under an open editor: the scope draws only then.
    explicit Scope(float rate = 48000.0f) : rack(options(rate)) {
        scope = rack.add(new OX_Oscilloscope(nullptr, "Scope1: Scope1"));
        scope->setShown(true);
    }
    static ModSourceRack::Options options(float rate) {
        ModSourceRack::Options o;
        o.sampleRate = rate;
        return o;
    }
    S::Voice* record() const { return static_cast<S::Voice*>(scope->getStateRecordFor(0)); }
    // Feeds a sine on both channels for `samples` samples.
    void feed(double frequency, float amplitude, long samples, double phase = 0.0) {
        const double rate = rack.globals()->sampleRate;
        for (long s = 0; s < samples; s += 64) {
            for (int i = 0; i < 64; ++i) {
                const float x = amplitude * float(std::sin(2.0 * M_PI * frequency * double(position + i) / rate + phase));
                rack.globals()->channelWorkBuffers[i] = x;
                rack.globals()->channelWorkBuffers[64 + i] = x;
            }
            position += 64;
            rack.span();
        }
    }
    ModSourceRack rack;
    OX_Oscilloscope* scope = nullptr;
    long position = 0;
};

}  // namespace

TEST(OX_Oscilloscope, TableAndPointSizes) {
    Scope s;
    EXPECT_EQ(s.scope->getStaticStateSize(), 3120);
    EXPECT_EQ(s.scope->getInstanceStateSize(), 32);
    EXPECT_EQ(s.scope->getFlags() & 0x40010u, 0x40010u);
    EXPECT_EQ(s.scope->getParameterPointer(S::kPlot), nullptr);
    EXPECT_EQ(s.scope->getParameterPointer(S::kModSource), &s.scope->params()->modSource);
    EXPECT_EQ(s.scope->getParameterInfo(S::kPlot)->kind, 0x104);
    EXPECT_EQ(S::samplesPerPoint(-5.0f, 48000.0f), 2);
    EXPECT_EQ(S::samplesPerPoint(-8.0f, 262000.0f), 1);
    EXPECT_EQ(S::samplesPerPoint(0.0f, 48000.0f), 93);
    EXPECT_EQ(S::plotByte(0.0f), 127);
    EXPECT_EQ(S::plotByte(-2.0f), 0);
    EXPECT_EQ(S::plotByte(2.0f), 254);
    // Fresh plots lie on the zero line.
    const auto* plot = static_cast<const uint8_t*>(s.scope->getParameterData(S::kPlot));
    ASSERT_NE(plot, nullptr);
    EXPECT_TRUE(std::all_of(plot, plot + S::kPlotBytes, [](uint8_t b) { return b == 127; }));
    EXPECT_EQ(s.scope->getParameterData(S::kUpdate), nullptr);
}

// A call's points are made into bytes together, four lanes at a time: each
// byte is the one plotByte gives its value, for every count (whole groups
// and the tail), and nothing past the count is written.
TEST(OX_Oscilloscope, PointsMadeTogetherGiveEachPointsOwnByte) {
    std::vector<float> values = {-1.0f, 1.0f, std::nextafter(-1.0f, -2.0f), std::nextafter(1.0f, 2.0f),
                                 NAN, INFINITY, -INFINITY, -0.0f, 0.0f, -3.0e38f, 3.0e38f, 1e-30f, -1e-30f};
    // Values whose scaled form lies on or next to a rounding boundary.
    for (int k = 0; k < 254; k += 7) {
        const float y = (float(k) + 0.5f) / 127.0f - 1.0f;
        values.insert(values.end(), {y, std::nextafter(y, -2.0f), std::nextafter(y, 2.0f)});
    }
    for (int k = 0; k <= 600; ++k) values.push_back(-1.2f + 0.004f * float(k));
    for (int32_t count = 0; count <= 13; ++count) {
        SCOPED_TRACE(testing::Message() << "count " << count);
        std::vector<uint8_t> out(size_t(count) + 4, 0xAA);
        S::plotBytes(values.data(), out.data(), count);
        for (int32_t i = 0; i < count; ++i) EXPECT_EQ(out[size_t(i)], S::plotByte(values[size_t(i)])) << "value " << values[size_t(i)];
        for (size_t i = size_t(count); i < out.size(); ++i) EXPECT_EQ(out[i], 0xAA);
    }
    for (size_t from = 0; from < 4; ++from) {
        std::vector<uint8_t> out(values.size() - from);
        S::plotBytes(values.data() + from, out.data(), int32_t(out.size()));
        for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], S::plotByte(values[from + i])) << "value " << values[from + i];
    }
}

// A call's points are handed to the plot together, also when its sweep ends
// and the next one starts within it: calls of one chunk and calls of four
// draw the same plots, with sweeps that start anywhere in a call (a tone of
// 16 samples a period and one of 21, a point a sample or two).
TEST(OX_Oscilloscope, SweepsStartingWithinACallDrawAsInCallsOfOneChunk) {
    struct Case {
        float mode, frequencyParameter;
        double tone;
    };
    for (const Case c : {Case{0.0f, -8.0f, 3000.0}, Case{1.0f, -8.0f, 3000.0}, Case{0.0f, -5.0f, 48000.0 / 21.0},
                         Case{1.0f, -5.0f, 48000.0 / 21.0}}) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", frq " << c.frequencyParameter);
        Scope whole, single;
        for (Scope* s : {&whole, &single}) {
            s->rack.set(s->scope, S::kMode, c.mode);
            s->rack.set(s->scope, S::kFrequency, c.frequencyParameter);
        }
        int32_t sweeps = 0;
        for (int span = 0; span < 200; ++span) {
            for (Scope* s : {&whole, &single}) {
                float* work = s->rack.globals()->channelWorkBuffers;
                for (int i = 0; i < 64; ++i)
                    work[i] = work[64 + i] = 0.8f * float(std::sin(2.0 * M_PI * c.tone * double(64 * span + i) / 48000.0));
            }
            const int32_t before = whole.record()->position;
            whole.rack.span({4});
            single.rack.span({1, 1, 1, 1});
            sweeps += whole.record()->position < before;
            const S::Voice* a = whole.record();
            const S::Voice* b = single.record();
            ASSERT_EQ(std::memcmp(a->plot, b->plot, sizeof a->plot), 0) << "span " << span;
            ASSERT_EQ(a->position, b->position) << "span " << span;
            ASSERT_EQ(a->selector, b->selector) << "span " << span;
            // "Continuous" announces every call that drew; "Buffered" whole
            // sweeps, the same in either split.
            if (c.mode == 0.0f && a->position != before) EXPECT_EQ(whole.scope->getUpdate(), 1.0f) << "span " << span;
            EXPECT_EQ(whole.scope->getUpdate(), single.scope->getUpdate()) << "span " << span;
            whole.scope->getParameterData(S::kPlot);
            single.scope->getParameterData(S::kPlot);
        }
        EXPECT_GT(sweeps, 10);
    }
}

// A sine of amplitude 0.25 with "scl" 1 is drawn with peaks at +-0.5.
TEST(OX_Oscilloscope, ScaledSinePeaksAtBytes191And64) {
    Scope s;
    s.feed(375.0, 0.25f, 1024);
    EXPECT_EQ(s.record()->position, S::kPoints);
    EXPECT_EQ(s.scope->getUpdate(), 1.0f);
    const auto* plot = static_cast<const uint8_t*>(s.scope->getParameterData(S::kPlot));
    EXPECT_EQ(s.scope->getUpdate(), 0.0f);
    EXPECT_EQ(*std::max_element(plot + S::kPoints, plot + 2 * S::kPoints), 191);
    EXPECT_EQ(*std::min_element(plot + 2 * S::kPoints, plot + 3 * S::kPoints), 64);
    EXPECT_LE(*std::max_element(plot, plot + S::kPoints), 191);
}

// A sweep starts at a rise from at most 0 to at least "cs2" after a fall
// to "cs1": with "cs2" 50 a smooth signal never gets there.
TEST(OX_Oscilloscope, TriggerNeedsBothCrossings) {
    Scope s;
    s.feed(375.0, 0.8f, 1024);
    ASSERT_EQ(s.record()->position, S::kPoints);
    s.feed(375.0, 0.8f, 256);
    EXPECT_LT(s.record()->position, S::kPoints);  // retriggered by the default crossings

    Scope t;
    t.rack.set(t.scope, S::kCrossing2, 50.0f);
    t.feed(375.0, 0.8f, 1024);
    ASSERT_EQ(t.record()->position, S::kPoints);
    t.scope->getParameterData(S::kPlot);
    t.feed(375.0, 0.8f, 48000);
    EXPECT_EQ(t.record()->position, S::kPoints);
    EXPECT_EQ(t.scope->getUpdate(), 0.0f);
    // A note restarts the display at once.
    t.rack.gate(t.scope, 0, OX_ModuleKit::kGateOn);
    t.feed(375.0, 0.8f, 64);
    EXPECT_EQ(t.record()->position, 32);
}

// A finished sweep waits for a fall through the first threshold and then a
// rise through the second; the fall may come with a call's first sample,
// after a call that ended above the threshold, and silence never arms it.
TEST(OX_Oscilloscope, TheFallMayOpenACallAndSilenceNeverArms) {
    Scope s;
    s.feed(375.0, 0.8f, 1024);
    ASSERT_EQ(s.record()->position, S::kPoints);
    auto span = [&s](float first, float rest, float last) {
        float* work = s.rack.globals()->channelWorkBuffers;
        for (int i = 0; i < 64; ++i) {
            const float x = i == 0 ? first : i == 63 ? last : rest;
            work[i] = work[64 + i] = x;
        }
        s.rack.span();
    };
    for (int i = 0; i < 20; ++i) span(0.0f, 0.0f, 0.0f);
    EXPECT_EQ(s.record()->position, S::kPoints);
    EXPECT_EQ(s.record()->armed, 0);
    span(0.0f, 0.0f, 0.5f);  // ends above the first threshold
    EXPECT_EQ(s.record()->armed, 0);
    span(-0.5f, -0.5f, 0.5f);  // falls at once, rises with the last sample
    EXPECT_EQ(s.record()->position, 0);
    EXPECT_EQ(s.record()->gathered, 1);
}

// "Buffered": the editor always gets the complete previous sweep, never the
// buffer being drawn, and is told only when a whole sweep is ready.
TEST(OX_Oscilloscope, BufferedModeHandsOverWholeSweeps) {
    Scope s;
    s.rack.set(s.scope, S::kMode, 1.0f);
    int32_t updates = 0;
    for (int block = 0; block < 200; ++block) {
        s.feed(300.0, 0.5f, 64);
        if (s.scope->getUpdate() != 0.0f) ++updates;
        const auto* shown = static_cast<const uint8_t*>(s.scope->getParameterData(S::kPlot));
        const uint8_t* drawing = s.record()->plot[s.record()->selector == 1 ? 1 : 0];
        ASSERT_NE(shown, drawing) << block;
    }
    EXPECT_GT(updates, 5);
    EXPECT_LT(updates, 20);
}

// What the editor and a state saved off the audio thread read is the copy
// published after each call that changed the plot: once the call is over,
// the same bytes as the plot shown, in either mode.
TEST(OX_Oscilloscope, PublishedPlotIsTheShownPlotAfterEachCall) {
    for (float mode : {0.0f, 1.0f}) {
        Scope s;
        s.rack.set(s.scope, S::kMode, mode);
        std::vector<uint8_t> copy(S::kPlotBytes);
        int32_t unpublished = 0;
        for (int block = 0; block < 200; ++block) {
            s.feed(300.0, 0.5f, 64);
            if (!s.scope->readPublishedData(S::kPlot, copy.data(), S::kPlotBytes)) {
                ++unpublished;
                continue;
            }
            const auto* shown = static_cast<const uint8_t*>(s.scope->getParameterData(S::kPlot));
            ASSERT_EQ(std::memcmp(copy.data(), shown, S::kPlotBytes), 0) << "mode " << mode << ", block " << block;
        }
        EXPECT_LT(unpublished, 10) << "mode " << mode;
    }
}

// "pc" 4: the frequency of a 441 Hz sine at 44.1 kHz after every 16 rising
// zero crossings, published for a thread that may log it.
TEST(OX_Oscilloscope, FrequencyMeasurementIsPublished) {
    Scope s(44100.0f);
    s.rack.set(s.scope, S::kPitchCrossings, 4.0f);
    s.feed(441.0, 0.5f, 44100 / 2, 0.3);  // no sample right on a zero crossing
    EXPECT_GE(s.scope->getMeasurementCount(), 12u);
    EXPECT_NEAR(s.scope->getMeasuredFrequency(), 441.0f, 441.0f * 0.01f);
    s.scope->reportFrequency();
}

// Without an editor a call draws and publishes nothing: the published plot
// stays the last one shown (what a state saved meanwhile holds), the record
// is left as it was and the scope rests, while the frequency is measured
// on. The first call an editor shows starts a sweep at once.
TEST(OX_Oscilloscope, DrawsOnlyWhileShownAndStartsAfreshWhenShownAgain) {
    for (const S::Input input : {S::kMean, S::kModulation}) {
        SCOPED_TRACE(testing::Message() << "input " << input);
        Scope s;
        s.rack.set(s.scope, S::kPitchCrossings, 2.0f);
        s.rack.set(s.scope, S::kInput, float(input));
        ModSourceRack::storeRaw(s.scope, S::kModSource, 7.0f);
        // A source that crosses zero as the tone does: a point's four
        // values alternate around it.
        auto feed = [&s](long samples) {
            for (long k = 0; k < samples; k += 64) {
                for (int i = 0; i < 16; ++i) s.rack.lane(7)[i] = (i & 1) ? 0.4f : -0.4f;
                s.feed(300.0, 0.5f, 64);
            }
        };
        feed(64 * 100);
        std::vector<uint8_t> shown(S::kPlotBytes), copy(S::kPlotBytes);
        ASSERT_TRUE(s.scope->readPublishedData(S::kPlot, shown.data(), S::kPlotBytes));
        uint8_t record[sizeof S::Voice::plot];
        std::memcpy(record, s.record()->plot, sizeof record);
        const uint32_t measured = s.scope->getMeasurementCount();

        s.scope->setShown(false);
        feed(64);
        OX_ModuleEntry* entry = s.rack.entry(s.scope, 0);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(s.scope->restKind(entry, s.rack.globals()), OX_AudioObject::kAwake) << "pc measures";
        s.rack.set(s.scope, S::kPitchCrossings, 0.0f);
        EXPECT_EQ(s.scope->restKind(entry, s.rack.globals()), OX_AudioObject::kStill);
        s.rack.set(s.scope, S::kPitchCrossings, 2.0f);
        feed(64 * 200);
        ASSERT_TRUE(s.scope->readPublishedData(S::kPlot, copy.data(), S::kPlotBytes));
        EXPECT_EQ(copy, shown);
        EXPECT_EQ(std::memcmp(record, s.record()->plot, sizeof record), 0);
        EXPECT_EQ(s.scope->getUpdate(), 0.0f);
        EXPECT_GT(s.scope->getMeasurementCount(), measured + 10);

        s.scope->setShown(true);
        EXPECT_EQ(s.scope->restKind(entry, s.rack.globals()), OX_AudioObject::kAwake);
        feed(64);
        // 64 samples (16 values of the source) at 2 a point from the
        // sweep's start; the rest of the plot is the cleared zero line.
        const int32_t drawn = input == S::kModulation ? 8 : 32;
        EXPECT_EQ(s.record()->position, drawn);
        EXPECT_NE(s.scope->getUpdate(), 0.0f);
        ASSERT_TRUE(s.scope->readPublishedData(S::kPlot, copy.data(), S::kPlotBytes));
        EXPECT_EQ(std::count(copy.begin() + drawn, copy.begin() + S::kPoints, S::kZeroLine), S::kPoints - drawn);
        EXPECT_LT(std::count(copy.begin() + S::kPoints, copy.begin() + S::kPoints + drawn, S::kZeroLine), drawn);
    }
}

// The modulation-source input reads its source's values from the start.
TEST(OX_Oscilloscope, ModulationInput) {
    Scope s;
    s.rack.set(s.scope, S::kInput, 3.0f);
    ModSourceRack::storeRaw(s.scope, S::kModSource, 7.0f);
    s.rack.set(s.scope, S::kFrequency, -8.0f);  // one value per point
    s.rack.set(s.scope, S::kScale, 0.0f);
    s.rack.fillLane(7, 0.5f);
    s.rack.span();
    const auto* plot = static_cast<const uint8_t*>(s.scope->getParameterData(S::kPlot));
    EXPECT_EQ(s.record()->position, 16);
    EXPECT_EQ(plot[0], S::plotByte(0.5f));
    EXPECT_EQ(plot[15], S::plotByte(0.5f));
    EXPECT_EQ(plot[16], 127);
}

// Silence on a finished sweep is passed over a call at a time: a tone that
// comes back after it draws, triggers and measures as when every silent
// sample goes through the sample loops. The reference feeds denormal
// "silence" with denormals read as zero, which the comparisons see as the
// same zeros but which is not all zero bits, so it takes the loops.
TEST(OX_Oscilloscope, ToneAfterSilenceAsThroughTheSampleLoops) {
    const uint32_t savedMode = enableDenormalFlushing();
    struct Case {
        S::Input input;
        float crossing1;
        float silence;  // the silent calls' zero: +0 or -0
    };
    const Case cases[] = {{S::kMean, 0.0f, 0.0f}, {S::kFirst, 10.0f, -0.0f}, {S::kSecond, 0.0f, -0.0f},
                          {S::kMean, 30.0f, -0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "input " << c.input << ", crossing " << c.crossing1);
        Scope fast, loops;
        const float denormal = 1e-40f;
        for (Scope* s : {&fast, &loops}) {
            s->rack.set(s->scope, S::kInput, float(c.input));
            s->rack.set(s->scope, S::kCrossing1, c.crossing1);
            s->rack.set(s->scope, S::kPitchCrossings, 2.0f);
            s->feed(375.0, 0.8f, 1600);
        }
        auto silence = [](Scope& s, float zero, int spans) {
            float* work = s.rack.globals()->channelWorkBuffers;
            for (int k = 0; k < spans; ++k) {
                for (int i = 0; i < 128; ++i) work[i] = (i % 3 == 0) ? zero : -zero;
                s.position += 64;
                s.rack.span();
            }
        };
        silence(fast, c.silence, 300);
        silence(loops, denormal, 300);
        EXPECT_EQ(fast.record()->samples, loops.record()->samples);
        for (Scope* s : {&fast, &loops}) s->feed(441.0, 0.7f, 9000, 0.3);
        const S::Voice* a = fast.record();
        const S::Voice* b = loops.record();
        EXPECT_EQ(std::memcmp(a->plot, b->plot, sizeof a->plot), 0);
        EXPECT_EQ(a->position, b->position);
        EXPECT_EQ(a->armed, b->armed);
        EXPECT_EQ(a->gathered, b->gathered);
        EXPECT_EQ(a->samples, b->samples);
        EXPECT_EQ(a->crossings, b->crossings);
        EXPECT_GT(fast.scope->getMeasurementCount(), 0u);
        EXPECT_EQ(fast.scope->getMeasurementCount(), loops.scope->getMeasurementCount());
        EXPECT_EQ(fast.scope->getMeasuredFrequency(), loops.scope->getMeasuredFrequency());
    }
    restoreFloatingPointMode(savedMode);
}

// A waiting sweep passes over silent calls without their sample loops, so a
// call that is silent but for four samples (above, fall, below, rise)
// anywhere in either channel must still be seen as sound: it triggers the
// sweep.
TEST(OX_Oscilloscope, OneFallAndRiseAnywhereInASilentCallTriggers) {
    for (int channel = 0; channel < 2; ++channel)
        for (int k = 0; k < 61; ++k) {
            SCOPED_TRACE(testing::Message() << "channel " << channel << ", sample " << k);
            Scope s;
            s.feed(375.0, 0.8f, 1024);
            float* work = s.rack.globals()->channelWorkBuffers;
            std::fill(work, work + 128, 0.0f);
            for (int i = 0; i < 4; ++i) s.rack.span();
            ASSERT_EQ(s.record()->position, S::kPoints);
            ASSERT_EQ(s.record()->armed, 0);
            const float shape[4] = {0.5f, -0.5f, -0.5f, 0.5f};
            std::copy(shape, shape + 4, work + 64 * channel + k);
            s.rack.span();
            EXPECT_LT(s.record()->position, S::kPoints);
        }
}

// A sample the scope reads that is not finite (NaN, an infinity, or a mean
// of two huge values that overflows) draws as 0: a scope fed such samples
// plots what one fed zeros in their place plots, through a sweep and its
// trigger, on each input.
TEST(OX_Oscilloscope, NonFiniteSamplesDrawAsZero) {
    const float huge = 3.0e38f;
    for (const S::Input input : {S::kMean, S::kFirst, S::kSecond}) {
        SCOPED_TRACE(testing::Message() << "input " << input);
        Scope hostile, zeros;
        for (Scope* s : {&hostile, &zeros}) {
            s->rack.set(s->scope, S::kInput, float(input));
            s->rack.set(s->scope, S::kFrequency, -8.0f);  // a point a sample
        }
        for (int span = 0; span < 40; ++span) {
            float* a = hostile.rack.globals()->channelWorkBuffers;
            float* b = zeros.rack.globals()->channelWorkBuffers;
            for (int i = 0; i < 128; ++i) {
                const int channel = i / 64, j = i % 64;
                float x = 0.6f * float(std::sin(0.05 * double(64 * span + j) + 0.4 * channel));
                switch ((64 * span + j) % 23) {
                    case 3: x = channel == 0 ? NAN : x; break;
                    case 9: x = channel == 1 ? (span % 2 ? INFINITY : -INFINITY) : x; break;
                    case 15: x = huge; break;  // both channels: their mean overflows
                    default: break;
                }
                a[i] = x;
                b[i] = x;
            }
            // Where the sample the input reads is not finite, the reference
            // reads 0 there.
            for (int i = 0; i < 64; ++i) {
                const float mean = 0.5f * (a[i] + a[64 + i]);
                const bool bad = input == S::kMean    ? !std::isfinite(mean)
                                 : input == S::kFirst ? !std::isfinite(a[i])
                                                      : !std::isfinite(a[64 + i]);
                if (!bad) continue;
                b[i] = b[64 + i] = 0.0f;
            }
            hostile.position += 64;
            zeros.position += 64;
            hostile.rack.span();
            zeros.rack.span();
        }
        const S::Voice* h = hostile.record();
        const S::Voice* z = zeros.record();
        EXPECT_EQ(std::memcmp(h->plot, z->plot, sizeof h->plot), 0);
        EXPECT_EQ(h->position, z->position);
        EXPECT_EQ(h->armed, z->armed);
        EXPECT_EQ(h->gathered, z->gathered);
        EXPECT_EQ(std::bit_cast<uint32_t>(h->previous), std::bit_cast<uint32_t>(z->previous));
    }
}
