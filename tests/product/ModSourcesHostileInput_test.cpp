// The hostile-input sweep over the modulation sources and the scope: their
// input lanes and audio full of zeros, noise, huge values or NaN, their
// parameters at both ends of their ranges or holding what no parameter
// manager would store (NaN, huge values, extreme integers), odd render
// globals, gates of every kind and split calls. Whatever comes in, every
// value they write is finite. And whatever state they are in, a rest reads
// its entry and leaves it as it found it (the circuits hand each call of a
// rest the same entry).
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "../OrvexFrame/dsp/DspTestSupport.h"
#include "ModSourceRack.h"
#include "product/KAV_Ramp.h"
#include "ObjectLibrary/OX_Lfo.h"
#include "ObjectLibrary/OX_ModMapper.h"
#include "product/OX_Oscilloscope.h"
#include "product/Velorin_ADSR.h"

using producttest::ModSourceRack;

namespace {

// One case of the sweep. `make` builds a fresh module on each call, so no state carries over from
// one combination to the next; `configure` runs once the module is in a rack, because it sets
// parameters through that rack. `name` tells the cases apart in failure messages.
struct Maker {
    std::string name;
    std::function<OX_AudioObject*()> make;
    std::function<void(OX_AudioObject*, ModSourceRack&)> configure;
};

// Builds the table both tests walk through. The entries hold factories rather than modules, so
// nothing is constructed until a test calls `make`. A new module kind added here is covered by
// both tests.
std::vector<Maker> makers() {
    std::vector<Maker> list;
    auto none = [](OX_AudioObject*, ModSourceRack&) {};
    list.push_back({"envelope", [] { return new Velorin_ADSR(nullptr, "ENV1: Env1"); }, none});
    list.push_back({"envelope loop",
                    [] {
                        auto* e = new Velorin_ADSR(nullptr, "ENV1: Env1");
                        e->setTriggerNames(Velorin_ADSR::productTriggerNames(), Velorin_ADSR::kProductTriggerNames);
                        return e;
                    },
                    [](OX_AudioObject* m, ModSourceRack& r) { r.set(m, Velorin_ADSR::kTrigger, 1.0f); }});
    // The envelope is handed itself as its trigger source, which needs the finished object and so
    // happens in `configure` instead of in the factory.
    list.push_back({"envelope triggered", [] { return new Velorin_ADSR(nullptr, "ENV1: Env1"); },
                    [](OX_AudioObject* m, ModSourceRack&) {
                        static_cast<Velorin_ADSR*>(m)->setTriggerSource(m, Velorin_ADSR::kObjectTrigger, 0);
                    }});
    for (bool extended : {true, false})
        for (int variant : {0, 1, 2})
            for (bool symmetry : {true, false}) {
                // Symmetry is paired with variant 0 alone, which leaves four combinations for each
                // value of `extended` and eight in total. The name spells out extended, symmetry
                // and variant in that order, so "lfo 102" is extended, without symmetry, variant
                // 2.
                if (symmetry && variant != 0) continue;
                list.push_back({"lfo " + std::to_string(extended) + std::to_string(symmetry) + std::to_string(variant),
                                [=] {
                                    // The factory runs long after these loops have ended, so the
                                    // loop values must be captured by copy; references would
                                    // dangle.
                                    auto* l = new OX_Lfo(nullptr, "LFO1: LFO1", extended, symmetry);
                                    l->setProcessVariant(variant);
                                    l->setFadeCurve(1);
                                    l->setDelayTimeScale(2.5f);
                                    l->setDelayHoldScale(0.5f);
                                    return l;
                                },
                                none});
            }
    list.push_back({"lfo free/gate", [] { return new OX_Lfo(nullptr, "LFO1: LFO1", true, true, true); }, none});
    list.push_back({"ramp", [] { return new KAV_Ramp(nullptr, "Ramp1: Ramp1"); }, none});
    list.push_back({"ramp synced", [] { return new KAV_Ramp(nullptr, "Ramp1: Ramp1"); },
                    [](OX_AudioObject* m, ModSourceRack& r) { r.set(m, KAV_Ramp::kClock, 3.0f); }});
    for (int mode = 0; mode < 4; ++mode)
        list.push_back({"mapper " + std::to_string(mode),
                        [] {
                            auto* m = new OX_ModMapper(nullptr, "MMap1: MMap1", false);
                            m->allocateTapMaps();
                            return m;
                        },
                        [mode](OX_AudioObject* m, ModSourceRack& r) { r.set(m, OX_ModMapper::kMode, float(mode)); }});
    list.push_back({"mapper triggered",
                    [] {
                        auto* m = new OX_ModMapper(nullptr, "MMap1: MMap1", true);
                        m->allocateTapMaps();
                        return m;
                    },
                    [](OX_AudioObject* m, ModSourceRack& r) { r.set(m, OX_ModMapper::kMode, 3.0f); }});
    for (int input = 0; input < 4; ++input)
        list.push_back({"scope " + std::to_string(input), [] { return new OX_Oscilloscope(nullptr, "Scope1: Scope1"); },
                        [input](OX_AudioObject* m, ModSourceRack& r) {
                            r.set(m, OX_Oscilloscope::kInput, float(input));
                            r.set(m, OX_Oscilloscope::kPitchCrossings, 2.0f);
                        }});
    return list;
}

// Parameter settings: every value at its minimum, at its maximum, or a
// stored value no parameter manager would write.
enum class ModSourceSetting { Minimum, Maximum, NaN, Huge };

// Puts one setting on the module's integer and continuous parameters and passes over other kinds,
// such as meters. The two range ends go through the rack, while the NaN and huge cases write to
// the parameter's memory directly, so no range handling comes between the test and the stored
// value.
void apply(OX_AudioObject* m, ModSourceRack& rack, ModSourceSetting setting) {
    for (int32_t i = 0; i < m->getNumParameters(); ++i) {
        const ParamInfo* info = m->getParameterInfo(i);
        void* address = m->getParameterPointer(i);
        if (!info || !address) continue;
        const int32_t kind = info->baseKind();
        if (kind != ParamInfo::kInteger && kind != ParamInfo::kContinuous) continue;
        // Selectors are handled before the switch, so their own range ends are not used: Huge
        // stores INT_MAX and the other three settings store 3.
        if (info->hasFlag(ParamInfo::kFlagModSource)) {  // source selectors: a hostile lane, or none at all
            *static_cast<int32_t*>(address) = setting == ModSourceSetting::Huge ? INT_MAX : 3;
            continue;
        }
        switch (setting) {
            case ModSourceSetting::Minimum: rack.set(m, i, info->minValue); break;
            case ModSourceSetting::Maximum: rack.set(m, i, info->maxValue); break;
            case ModSourceSetting::NaN:
            case ModSourceSetting::Huge:
                // An integer cannot hold NaN, so that setting uses INT_MIN instead. Huge floats
                // alternate in sign by index: parameter 4 gets -1e30 and parameter 5 gets 1e30, so
                // neighbouring parameters pull in opposite directions.
                if (kind == ParamInfo::kInteger)
                    *static_cast<int32_t*>(address) = setting == ModSourceSetting::NaN ? INT_MIN : INT_MAX;
                else
                    *static_cast<float*>(address) =
                        setting == ModSourceSetting::NaN ? std::numeric_limits<float>::quiet_NaN() : (i % 2 ? 1e30f : -1e30f);
                break;
        }
    }
    // The choice of process procedure can depend on parameter values, and the direct writes above
    // notify nobody, so it is refreshed once after the last value is stored.
    rack.refreshProcess(m);
}

}  // namespace

TEST(ModSourcesHostileInput, OnlyFiniteValuesComeOut) {
    const ModSourceSetting settings[] = {ModSourceSetting::Minimum, ModSourceSetting::Maximum, ModSourceSetting::NaN, ModSourceSetting::Huge};
    const float rates[] = {48000.0f, 1000.0f};
    for (const Maker& maker : makers()) {
        for (const dsptest::HostileCase& hostile : dsptest::hostileCases()) {
            for (ModSourceSetting setting : settings) {
                // Each combination of module, input, setting and rate gets its own rack, so a
                // value that went bad in one run cannot leak into the next.
                for (float rate : rates) {
                    ModSourceRack::Options o;
                    o.voices = 2;
                    o.sampleRate = rate;
                    ModSourceRack rack(o);
                    OX_AudioObject* m = rack.add(maker.make());
                    maker.configure(m, rack);
                    apply(m, rack, setting);
                    const std::vector<float> input = hostile.make(4096);
                    OX_Globals* g = rack.globals();
                    // The globals turn hostile along with the parameters; Minimum and Maximum
                    // leave them as the rack set them up. A tempo of 1e30 still fits in a float,
                    // whereas -1e300 is beyond float range and tests any narrowing of the song
                    // position.
                    if (setting == ModSourceSetting::Huge) {
                        g->tempo = 1e30;
                        g->swingTempo = std::numeric_limits<double>::quiet_NaN();
                        g->currentQuarter = -1e300;
                    } else if (setting == ModSourceSetting::NaN) {
                        g->tempo = std::numeric_limits<double>::quiet_NaN();
                        g->currentQuarter = std::numeric_limits<double>::quiet_NaN();
                    }
                    const int32_t first = m->getFirstModSource();
                    // Running read position in the hostile signal. It is not reset between spans,
                    // and wraps at 4096, so lanes, audio and gate values keep getting different
                    // stretches of it.
                    size_t k = 0;
                    for (int32_t span = 0; span < 160; ++span) {
                        // Together these two lines change the gates every 20 spans. The first two
                        // arguments are 0, 1 at spans 0 and 80; 0, 3 at 20 and 100; 1, 1 at 40 and
                        // 120; and 0, 0 at 60 and 140.
                        if (span % 40 == 0) rack.gateAll(span % 80 == 0 ? 0 : 1, 1, input[k % 4096], input[(k + 7) % 4096]);
                        if (span % 40 == 20) rack.gateAll(0, span % 80 == 20 ? 3 : 0, input[k % 4096]);
                        // The flag is up for exactly one span, and it coincides with the gate
                        // change at span 100.
                        if (span == 100) g->barRestarted = 1;
                        if (span == 101) g->barRestarted = 0;
                        // Refills the lanes below the modules' own before each span. Lane 0 is
                        // left alone, and the module's output lanes are not overwritten.
                        for (int32_t lane = 1; lane < ModSourceRack::kFirstModuleLane; ++lane)
                            for (int32_t i = 0; i < 16; ++i) rack.lane(lane)[i] = input[k++ % 4096];
                        // Two channels of 64 samples, laid end to end.
                        for (int32_t i = 0; i < 64 * 2; ++i) g->channelWorkBuffers[i] = input[k++ % 4096];
                        // Even spans run as one call of four chunks, odd spans as one chunk and
                        // then three. Both add up to 4 chunks of 16 samples, a whole span.
                        rack.span(span % 2 ? producttest::ChunkPattern{1, 3} : producttest::ChunkPattern{4});
                        // Checked after every span, so a failure names the first span that went
                        // bad, even if the output would have recovered later.
                        for (int32_t j = 0; j < m->getNumModOutputs(); ++j)
                            for (int32_t i = 0; i < 16; ++i)
                                ASSERT_TRUE(std::isfinite(rack.lane(first + j)[i]))
                                    << maker.name << " " << hostile.name << " setting " << int(setting) << " rate "
                                    << rate << " span " << span << " output " << j;
                    }
                    // What the editor reads stays finite as well.
                    for (int32_t i = 0; i < m->getNumParameters(); ++i) {
                        const ParamInfo* info = m->getParameterInfo(i);
                        if (info && info->baseKind() == ParamInfo::kMeter) {
                            ASSERT_TRUE(std::isfinite(m->getParameterValue(i))) << maker.name << " meter " << i;
                        }
                    }
                }
            }
        }
    }
}

TEST(ModSourcesRest, ARestLeavesItsEntryAsItFoundIt) {
    struct Range {
        int32_t first, count;
    };
    // Chunk ranges within a span of four: the whole span, all but the first chunk, the first chunk
    // alone and the last chunk alone.
    const Range ranges[] = {{0, 4}, {1, 3}, {0, 1}, {3, 1}};
    for (const Maker& maker : makers()) {
        // The expectation's own message leaves out the module, so the trace supplies its name.
        SCOPED_TRACE(maker.name);
        ModSourceRack::Options o;
        o.voices = 2;
        ModSourceRack rack(o);
        OX_AudioObject* m = rack.add(maker.make());
        maker.configure(m, rack);
        // A gate and eight spans come first, so the rests meet entries that have already been
        // processed rather than fresh ones.
        rack.gateAll(0, 1);
        for (int32_t span = 0; span < 8; ++span) rack.span();
        for (int32_t voice = 0; voice < 2; ++voice)
            for (const bool lastValues : {false, true})
                for (const Range& r : ranges) {
                    OX_ModuleEntry* e = rack.entry(m, voice);
                    ASSERT_NE(e, nullptr);
                    // The flag is set and never cleared here, so the pass without it has to come
                    // first for each voice.
                    if (lastValues) e->state |= OX_ModuleEntry::kRestLastValues;
                    OX_ModuleEntry before;
                    // The snapshot is taken after the flag is set, so that the test's own change
                    // does not count as a difference. Copying raw bytes carries padding along,
                    // which the later memcmp also compares. Only the entry itself is covered, not
                    // the memory its pointers lead to.
                    std::memcpy(&before, e, sizeof before);
                    m->rest(r.first, r.count, e, rack.globals());
                    // An expectation rather than an assertion, so the remaining ranges, voices and
                    // modules still run after a mismatch.
                    EXPECT_EQ(std::memcmp(&before, e, sizeof before), 0)
                        << "voice " << voice << ", last values " << lastValues << ", chunks " << r.first << "+"
                        << r.count;
                }
    }
}
