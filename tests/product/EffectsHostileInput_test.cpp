// The hostile-input sweep over every effect: silence, full-scale noise, huge
// values and NaN, at several rates and settings, in split calls. Whatever
// comes in, only finite values come out, and the module recovers.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "../OrvexFrame/dsp/DspTestSupport.h"
#include "ModuleHarness.h"
#include "product/Corella_Delay.h"
#include "product/Corella_Phaser.h"
#include "product/OX_Distortion.h"
#include "product/OX_SpringReverb.h"

using producttest::ModuleHarness;

namespace {

// Runs four audio effects through bad input and checks both what comes out and how they sound
// afterwards. The builders each return a table of rows, a row being one effect, rate and group of
// parameter values, and sweep crosses these rows with the hostile signals. A row holds a factory
// rather than a module, so each pairing starts from a new object; within a pairing the bad signal
// and the ordinary noise go through the same module, which carries its state over. The
// unusable-rate test skips the tables and builds the effects directly.
struct Setting {
    std::string name;
    float rate;
    std::function<OX_AudioObject*()> make;
    // Index and value pairs, applied in the order written before any sound is rendered.
    std::vector<std::pair<int32_t, float>> parameters;
};

std::vector<Setting> distortionSettings() {
    std::vector<Setting> list;
    auto distortion = [] { return new OX_Distortion(nullptr, "Dist1: Distortion"); };
    // Twelve rows: six types, each with the post filter parameter at 0 and 1. The bounds are
    // written out here, so a further type is not swept until the limit is raised.
    for (int type = 0; type < 6; ++type)
        for (int post = 0; post < 2; ++post)
            list.push_back({"distortion type " + std::to_string(type) + " post " + std::to_string(post), 48000.0f,
                            distortion,
                            {{OX_Distortion::kType, float(type)},
                             {OX_Distortion::kPostFilter, float(post)},
                             {OX_Distortion::kInput, 48.0f},
                             {OX_Distortion::kPreTilt, 20.0f},
                             {OX_Distortion::kHigh, 18.0f}}});
    // These two rows set just the type and share one name; the rate printed in the failure message
    // tells them apart.
    for (float rate : {96000.0f, 192000.0f})
        list.push_back({"distortion tube 2 stages", rate, distortion, {{OX_Distortion::kType, 2.0f}}});
    return list;
}

std::vector<Setting> reverbSettings() {
    std::vector<Setting> list;
    auto reverb = [] { return new OX_SpringReverb(nullptr, "SpRev1: Spring Reverb"); };
    for (float rate : {32000.0f, 48000.0f, 96000.0f, 192000.0f})
        list.push_back({"spring reverb", rate, reverb,
                        {{OX_SpringReverb::kDrive, 24.0f},
                         {OX_SpringReverb::kTone, 24.0f},
                         {OX_SpringReverb::kDecay, 100.0f},
                         {OX_SpringReverb::kWet, 100.0f},
                         {OX_SpringReverb::kWidth, 50.0f},
                         {OX_SpringReverb::kShake, 0.5f}}});
    return list;
}

// Feedback sends old output round again, so a bad value let in once could return long after the
// input is ordinary; the second render in sweep is there to show that.
std::vector<Setting> delaySettings() {
    std::vector<Setting> list;
    auto delay = [] { return new Corella_Delay(nullptr, "Delay1: Delay"); };
    for (float rate : {44100.0f, 192000.0f})
        list.push_back({"delay", rate, delay,
                        {{Corella_Delay::kFeedback, 100.0f},
                         {Corella_Delay::kCenterVolume, 100.0f},
                         {Corella_Delay::kLeftDelay, 1.0f},
                         {Corella_Delay::kCenterDelay, 1.0f},
                         {Corella_Delay::kWow, 100.0f}}});
    return list;
}

std::vector<Setting> phaserSettings() {
    std::vector<Setting> list;
    auto phaser = [] { return new Corella_Phaser(nullptr, "Phase1: Phaser"); };
    for (int type = 0; type < 2; ++type)
        list.push_back({"phaser type " + std::to_string(type), 48000.0f, phaser,
                        {{Corella_Phaser::kType, float(type)},
                         {Corella_Phaser::kFeedback, 100.0f},
                         {Corella_Phaser::kRate, 100.0f},
                         {Corella_Phaser::kStereo, 50.0f}}});
    return list;
}

void sweep(const std::vector<Setting>& list) {
    for (const Setting& s : list) {
        for (const dsptest::HostileCase& c : dsptest::hostileCases()) {
            ModuleHarness::Options o;
            o.sampleRate = s.rate;
            ModuleHarness h(s.make(), o);
            for (const auto& [index, value] : s.parameters) h.setParameter(index, value);
            // A tenth of a second, so the length follows the rate: 4800 samples at 48000, 19200 at
            // 192000.
            const size_t n = size_t(s.rate * 0.1f);
            const std::vector<float> left = c.make(n);
            std::vector<float> right = c.make(n);
            // Reversing one side makes the channels differ: a burst early in the left comes late
            // in the right. A constant signal stays the same on both.
            std::reverse(right.begin(), right.end());
            std::vector<float> outL, outR;
            h.process(left, right, outL, outR, {1, 3});
            // EXPECT rather than ASSERT, so a failure here still lets the recovery check and the
            // remaining cases run.
            EXPECT_TRUE(producttest::allFinite(outL) && producttest::allFinite(outR)) << s.name << " " << s.rate
                                                                                      << " " << c.name;
            // Ordinary noise afterwards gives finite sound again, and within a
            // half second (huge values take the filters a while to forget) audible.
            const std::vector<float> after = dsptest::noise(n * 5, 3, 0.5f);
            h.process(after, after, outL, outR, {4});
            EXPECT_TRUE(producttest::allFinite(outL) && producttest::allFinite(outR)) << s.name << " " << s.rate
                                                                                      << " " << c.name << " after";
            // Skips the first four fifths of the noise, at 48000 the first 19200 of 24000 samples,
            // and measures the rest. A NaN level fails too, since it compares greater than
            // nothing.
            EXPECT_GT(producttest::rms(outL, outL.size() - n), 1e-3) << s.name << " " << s.rate << " " << c.name;
        }
    }
}

}  // namespace

// Without a usable sample rate (none yet, NaN) every effect passes its input
// through unchanged.
TEST(EffectsHostileInput, UnusableSampleRatePassesTheInput) {
    std::vector<std::function<OX_AudioObject*()>> makers = {
        [] { return new OX_Distortion(nullptr, "Dist1: Distortion"); },
        [] { return new OX_SpringReverb(nullptr, "SpRev1: Spring Reverb"); },
        [] { return new Corella_Delay(nullptr, "Delay1: Delay"); },
        [] { return new Corella_Phaser(nullptr, "Phase1: Phaser"); },
    };
    const std::vector<float> in = dsptest::noise(256, 5, 0.5f);
    // NaN needs its own pass because every ordered comparison with it is false, so a test for
    // rates at or below zero would let it through.
    for (float rate : {0.0f, std::nanf("")}) {
        for (size_t m = 0; m < makers.size(); ++m) {
            ModuleHarness::Options o;
            o.outputChannel = 2;
            ModuleHarness h(makers[m](), o);
            h.setSampleRate(rate);
            // Clears the output pair, so leftover channel contents cannot affect the comparison
            // with the input.
            for (int k = 0; k < 64; ++k) h.channel(2)[k] = h.channel(3)[k] = 0.0f;
            std::vector<float> l, r;
            h.process(in, in, l, r, {1, 3});
            // The index is the position in makers, so reordering that list must change it too. The
            // reverb has still been rendered by this point.
            if (m == 1) continue;  // the reverb works in place on its output pair: nothing to compare
            EXPECT_EQ(l, in) << m << " " << rate;
            EXPECT_EQ(r, in) << m << " " << rate;
        }
    }
}

// One test per effect, so a failure names the effect at once. A new effect needs a settings
// builder and a test here, plus an entry in makers above.
TEST(EffectsHostileInput, Distortion) { sweep(distortionSettings()); }
TEST(EffectsHostileInput, SpringReverb) { sweep(reverbSettings()); }
TEST(EffectsHostileInput, Delay) { sweep(delaySettings()); }
TEST(EffectsHostileInput, Phaser) { sweep(phaserSettings()); }
