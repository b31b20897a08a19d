// The effects' render path allocates nothing: every procedure runs with the
// shared allocation counter armed on the calling thread, across resets,
// patch-load clears, type switches and parameter changes; the tagged
// allocator's own counters cover the framework's raw blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "AllocationCounter.h"
#include "ModSourceRack.h"
#include "ModuleHarness.h"
#include "OscRig.h"
#include "OrvexFrame/std/OX_Memory.h"
#include "product/Corella_Delay.h"
#include "product/Corella_Phaser.h"
#include "product/KAV_Ramp.h"
#include "ObjectLibrary/OX_Lfo.h"
#include "ObjectLibrary/OX_ModMapper.h"
#include "product/OX_Oscilloscope.h"
#include "product/OX_Distortion.h"
#include "product/OX_SpringReverb.h"
#include "product/Velorin_ADSR.h"
#include "ObjectLibrary/OX_ModuleKit.h"

namespace {

// The shared probe counts the calling thread's allocations; the tagged
// allocator's own counter adds the framework's raw blocks.
struct FrameworkProbe {
    FrameworkProbe() : framework(OX_STD::memoryStats().allocations) {}
    long count() { return probe.count() + (OX_STD::memoryStats().allocations - framework); }
    int32_t framework;
    velorin::test::AllocationProbe probe;
};

}  // namespace

using producttest::ModuleHarness;

TEST(EffectsRenderAllocation, ProceduresAllocateNothing) {
    std::unique_ptr<ModuleHarness> harnesses[] = {
        std::make_unique<ModuleHarness>(new OX_Distortion(nullptr, "Dist1: Distortion")),
        std::make_unique<ModuleHarness>(new OX_SpringReverb(nullptr, "SpRev1: Spring Reverb")),
        std::make_unique<ModuleHarness>(new Corella_Delay(nullptr, "Delay1: Delay")),
        std::make_unique<ModuleHarness>(new Corella_Phaser(nullptr, "Phase1: Phaser")),
    };
    for (auto& h : harnesses) {
        h->setParameter(0, 1.0f);
        for (int i = 0; i < 128; ++i) h->channel(0)[i] = float(i % 7) * 0.1f - 0.3f;
    }
    long allocations = 0;
    {
        FrameworkProbe probe;
        for (int round = 0; round < 200; ++round) {
            for (auto& h : harnesses) {
                if (round == 50) h->reset();
                if (round == 80) h->sendMessage(OX_ModuleKit::kMsgPatchLoad, 16518);
                if (round == 120) h->setParameter(0, 0.0f);
                h->call(0, 1);
                h->call(1, 3);
            }
        }
        allocations = probe.count();
    }
    EXPECT_EQ(allocations, 0);
}

// The oscillator block's voice: notes, sequencer gates, quality and rate
// changes (which rebuild the voice's tuning curve inside the call) and split
// calls, all without an allocation.
TEST(EffectsRenderAllocation, OscillatorBlockVoiceAllocatesNothing) {
    producttest::OscRig rig(48000.0f, 1);
    rig.holdKey(60.0f);
    rig.osc->messages.reserve(4096);
    rig.P->seqTime = 2;
    rig.P->seqDivide = 16.0f;
    for (int32_t i = 0; i < 16; ++i) rig.osc->sequencer().stepValues[i] = (i % 2) ? 50.0f : -50.0f;
    rig.P->filterInput[0] = Velorin_Osc::kOsc1;
    rig.P->resonance[0] = 80.0f;
    rig.P->outSource1 = Velorin_Osc::kLowpass1;
    long allocations = 0;
    {
        FrameworkProbe probe;
        for (int round = 0; round < 400; ++round) {
            if (round == 100) rig.osc->noteStarted(0, 1);
            if (round == 150) rig.P->quality = 0;
            if (round == 250) rig.harness->setSampleRate(96000.0f);
            if (round == 300) rig.P->map[0] = 1;  // no map table: the cosine
            rig.harness->call(0, 1);
            rig.harness->call(1, 3);
        }
        allocations = probe.count();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_FALSE(rig.osc->messages.empty());
}

// The modulation sources and the scope: procedures, gates, trigger
// messages, edge reports and reads of the published tap maps allocate
// nothing (the tap maps are built off the audio thread).
TEST(EffectsRenderAllocation, ModulationSourcesAllocateNothing) {
    producttest::ModSourceRack::Options o;
    o.voices = 2;
    producttest::ModSourceRack rack(o);
    auto* env = rack.add(new Velorin_ADSR(nullptr, "ENV1: Env1"));
    auto* lfo = new OX_Lfo(nullptr, "LFO1: LFO1", true, true);
    lfo->setFadeCurve(1);
    rack.add(lfo);
    auto* wave = rack.add(new OX_Lfo(nullptr, "LFO2: LFO2", true, false));
    auto* ramp = rack.add(new KAV_Ramp(nullptr, "Ramp1: Ramp1"));
    auto* mapper = new OX_ModMapper(nullptr, "MMap1: MMap1");
    mapper->allocateTapMaps();
    rack.add(mapper);
    auto* scope = rack.add(new OX_Oscilloscope(nullptr, "Scope1: Scope1"));
    env->setTriggerSource(lfo, Velorin_ADSR::kObjectTrigger, 0);
    rack.set(lfo, OX_Lfo::kSync, 0.0f);
    rack.set(scope, OX_Oscilloscope::kPitchCrossings, 2.0f);
    for (int i = 0; i < 128; ++i) rack.globals()->channelWorkBuffers[i] = float(i % 7) * 0.1f - 0.3f;
    const producttest::ChunkPattern whole{4}, split{1, 3};
    rack.recorder.messages.reserve(4096);
    long allocations = 0;
    float sum = 0.0f;
    {
        FrameworkProbe probe;
        for (int round = 0; round < 400; ++round) {
            if (round % 50 == 0) rack.gateAll(round % 100 == 0 ? 0 : 1, OX_ModuleKit::kGateOn);
            if (round % 50 == 25) rack.gateAll(0, OX_ModuleKit::kGateOff);
            if (round == 200) {
                rack.set(wave, OX_Lfo::kShape, 6.0f);
                rack.set(ramp, KAV_Ramp::kClock, 1.0f);
            }
            rack.span(round % 2 ? split : whole);
            OX_TapMapSlot::Reader reader(mapper->getTapMaps());
            sum += reader.data()[round];
        }
        allocations = probe.count();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_TRUE(std::isfinite(sum));
    EXPECT_GT(rack.recorder.count(81), 0);
}
