// The effects' render path allocates nothing: every procedure runs with the
// shared allocation counter armed on the calling thread, across resets,
// patch-load clears, type switches and parameter changes; the tagged
// allocator's own counters cover the framework's raw blocks.
#include <gtest/gtest.h>

#include <memory>

#include "AllocationCounter.h"
#include "ModuleHarness.h"
#include "OrvexFrame/std/OX_Memory.h"
#include "product/Corella_Delay.h"
#include "product/Corella_Phaser.h"
#include "product/OX_Distortion.h"
#include "product/OX_SpringReverb.h"
#include "product/Velorin_Module.h"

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
                if (round == 80) h->sendMessage(Velorin_Module::kMsgPatchLoad, 16518);
                if (round == 120) h->setParameter(0, 0.0f);
                h->call(0, 1);
                h->call(1, 3);
            }
        }
        allocations = probe.count();
    }
    EXPECT_EQ(allocations, 0);
}
