// The voice circuit's render path allocates nothing: events, steals, fades,
// voice-setting changes and renders on the audio thread, on the renderer
// workers and on a host pool run while the shared allocation counter counts
// every allocation of the process.
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "ExpressionTestKit.h"
#include "VoiceTestKit.h"

using velorin::test::AllocationProbe;
using voicetest::RigOptions;
using voicetest::VoiceRig;

namespace {

// Events are queued by the host's threads, outside the render; the spans
// themselves are counted.
long countedSpans(VoiceRig& rig, int32_t count) {
    AllocationProbe probe(AllocationProbe::AllThreads);
    rig.spans(count);
    return probe.count();
}

long playAScene(VoiceRig& rig) {
    long total = 0;
    rig.callbacks.reserve(256);
    rig.left.reserve(64 * 100);
    rig.right.reserve(64 * 100);
    total += countedSpans(rig, 1);
    for (int32_t key = 48; key < 72; key += 2) rig.noteOn(key, 90, (key * 5) % 64);
    total += countedSpans(rig, 2);
    rig.event(OXET_Sustain, 0, 0, 0.0f, 127.0f);
    rig.event(OXET_PitchBend, 0, 3, 0.0f, 0.5f);
    rig.event(OXET_NoteExpression_Volume, 0, 5, 50.0f, 0.7f, 3);
    for (int32_t key = 48; key < 60; key += 2) rig.noteOff(key, 9);
    total += countedSpans(rig, 3);
    rig.setSetting(OX_VoiceCircuit::kVoicing, 3);
    rig.event(OXET_Sustain, 0, 0, 0.0f, 0.0f);
    for (int32_t key = 70; key < 90; key += 3) rig.noteOn(key, 100, key % 64, 1, key);
    total += countedSpans(rig, 20);
    rig.event(OXET_AllNotesOff, 1, 0, 0.0f, 0.0f);
    total += countedSpans(rig, 40);
    return total;
}

}  // namespace

TEST(VoiceRenderAllocation, TheRenderPathAllocatesNothing) {
    struct Case {
        const char* name;
        bool multiCore;
        bool hostPool;
    };
    const Case cases[] = {{"audio thread", false, false}, {"workers", true, false}, {"host pool", true, true}};
    for (const Case& c : cases) {
        RigOptions options;
        options.hostPool = c.hostPool;
        VoiceRig rig(options);
        rig.setSetting(OX_VoiceCircuit::kMultiCore, c.multiCore ? 1.0f : 0.0f);
        EXPECT_EQ(playAScene(rig), 0) << c.name;
        EXPECT_GT(rig.countCallbacks(OX_VoiceCircuit::kHostNoteEnded), 0) << c.name;
        if (c.hostPool) {
            EXPECT_GT(rig.jobRequests, 0);
        }
    }
}

// The MPE and RPN links and the expression helper: a status switch carried
// out by the render, member-channel events turned into per-note values and
// added to the voices' sources, on the audio thread and on the workers.
TEST(VoiceRenderAllocation, ExpressionsAllocateNothing) {
    for (bool multiCore : {false, true}) {
        voicetest::ExpressionRig rig(multiCore);
        rig.base.left.reserve(64 * 64);
        rig.base.right.reserve(64 * 64);
        rig.base.callbacks.reserve(256);
        for (int32_t k = 0; k < 8; ++k) rig.noteOn(50 + k, 1 + k % 3, k == 0 ? 77 : -1);
        rig.setMpe(true);
        rig.event(OXET_Controller, 2, 101, 0.0f);
        rig.event(OXET_Controller, 2, 100, 0.0f);
        rig.event(OXET_Controller, 2, 6, 12.0f / 127.0f);
        rig.event(OXET_PitchBend, 1, 0, 0.5f);
        rig.event(OXET_Pressure, 2, -1, 0.4f);
        rig.event(OXET_ControlA, 3, 0, 0.2f);
        rig.event(OXET_NoteExpression_Tuning, 1, 50, 1.0f, 77);
        rig.event(OXET_Sustain, 0, 0, 127.0f);
        AllocationProbe probe(AllocationProbe::AllThreads);
        rig.spans(12);
        EXPECT_EQ(probe.count(), 0) << multiCore;
        EXPECT_TRUE(rig.mpe->isConverting());
    }
}
