// The oscillator block under extreme modulation: every engine signal at full
// scale (with bursts of huge, infinite and NaN values), every input patched
// to loud or self-feeding bus signals, all depths and resonances at their
// ends, for 60 seconds of audio at each quality. Only finite values come out.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "OscRig.h"
#include "TestEnv.h"

using producttest::OscRig;
using Osc = Velorin_Osc;
using ModOsc = Velorin_ModOsc;
using Multi = Velorin_Multiple<Velorin_OscParams>;
using Filter = Velorin_Filter<Velorin_OscParams>;

namespace {

// Sets every parameter of a view to one of its ends or a random bus signal.
void patchWildly(OscRig& rig, std::mt19937& rng) {
    std::uniform_int_distribution<int> source(0, 74);
    std::uniform_int_distribution<int> coin(0, 1);
    auto extreme = [&](OX_AudioObject* m, int32_t i) {
        const ParamInfo* info = m->getParameterInfo(i);
        if (!info || (info->baseKind() != ParamInfo::kInteger && info->baseKind() != ParamInfo::kContinuous)) return;
        float v = coin(rng) ? info->maxValue : info->minValue;
        if (info->maxValue == 74.0f) v = float(source(rng));  // a source selector
        OscRig::set(m, i, v);
    };
    for (OX_AudioObject* m = rig.osc->getFirstChildObject(); m; m = m->getNextObject())
        for (int32_t i = 0; i < m->getNumParameters(); ++i) extreme(m, i);
    for (int32_t i : {Osc::kQuantiserSource, Osc::kOutSource1, Osc::kOutSource2, Osc::kOutSource1B, Osc::kOutSource2B,
                      Osc::kCVSource1, Osc::kInverterSource1, Osc::kRectifierSource2, Osc::kSHSource, Osc::kSHTrigger,
                      Osc::kFilterLink, Osc::kFilterHighPass, Osc::kQuantiserSteps, Osc::kVibratoDepth})
        extreme(rig.osc, i);
    // Full resonance everywhere, modulated from the loudest signals.
    for (auto* f : rig.filters) {
        OscRig::set(f, Filter::kResonance, 100.0f);
        OscRig::set(f, Filter::kResonanceDepth, 100.0f);
        OscRig::set(f, Filter::kResonanceSource, float(Osc::kMultiple1 + coin(rng)));
        OscRig::set(f, Filter::kInputGain, 48.0f);
    }
    rig.P->seqTime = 2;
    rig.P->seqDivide = 16.0f;
    rig.P->snapshotModSource = source(rng);
    rig.P->snapshotModDepth = 8.0f;
    for (float& v : rig.osc->sequencer().stepValues) v = coin(rng) ? 100.0f : -100.0f;
}

class VelorinOscExtreme : public ::testing::TestWithParam<int32_t> {};

}  // namespace

TEST_P(VelorinOscExtreme, SixtySecondsOfFullScaleModulationStayFinite) {
    OscRig rig(48000.0f, GetParam());
    rig.holdKey(127.0f);
    std::mt19937 rng(uint32_t(11 + GetParam()));
    std::uniform_real_distribution<float> fullScale(-1.0f, 1.0f);
    const float hostile[] = {1e30f, -1e30f, std::numeric_limits<float>::infinity(), std::nanf(""), 1e-40f};
    // Sixty seconds in the optimised tree; the sanitizer trees play the
    // first four patches.
    const int32_t spans = (velorin::test::kSanitizerTree ? 20 : 60) * 48000 / 64;
    float worst = 0.0f;
    for (int32_t span = 0; span < spans; ++span) {
        if (span % 3750 == 0) {  // every 5 s: a new wild patch and a new note
            patchWildly(rig, rng);
            rig.osc->noteStarted(0, 1);
        }
        const bool burst = span % 1000 < 3;
        for (int32_t lane = 1; lane < OscRig::kCvLane; ++lane)
            for (int32_t i = 0; i < 16; ++i)
                rig.lane(lane)[i] = burst ? hostile[(lane + i) % 5] : (fullScale(rng) > 0.0f ? 1.0f : -1.0f);
        rig.harness->call(0, span % 2 ? 4 : 1);
        if (span % 2 == 0) rig.harness->call(1, 3);
        for (int32_t c = 0; c < 2; ++c)
            for (int32_t i = 0; i < 64; ++i) {
                const float v = rig.harness->channel(c)[i];
                ASSERT_TRUE(std::isfinite(v)) << "span " << span;
                worst = std::max(worst, std::fabs(v));
            }
        for (int32_t i = 0; i < 16; ++i) ASSERT_TRUE(std::isfinite(rig.lane(OscRig::kCvLane)[i])) << "span " << span;
        rig.globals()->chunkCounter += 4;
    }
    for (float v : rig.voice()->bus) EXPECT_TRUE(std::isfinite(v));
    EXPECT_GT(worst, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Qualities, VelorinOscExtreme, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int32_t>& info) {
                             return std::string(info.param == 1 ? "High" : "Good");
                         });
