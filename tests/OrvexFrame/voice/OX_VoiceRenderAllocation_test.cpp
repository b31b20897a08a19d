// The voice circuit's render path allocates nothing: events, steals, fades,
// voice-setting changes and renders on the audio thread, on the renderer
// workers and on a host pool run while the shared allocation counter counts
// every allocation of the process.
#include <gtest/gtest.h>

#include "AllocationCounter.h"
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
