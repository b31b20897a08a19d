// The whole engine with the voices on worker threads (under ThreadSanitizer
// in the threads tree): the same bits as on the render thread alone, also
// when an LFO in single mode makes the voices share one state and so render
// one after the other, and when every note starts its oscillators at random
// phases.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "RenderHost.h"
#include "product/Velorin_DefaultPatch.h"

namespace {

constexpr int32_t kRate = 48000;

velorin_render::Result renderWith(const std::string& patch, int32_t multiCore) {
    velorin_render::Settings s;
    s.sampleRate = kRate;
    s.blockSize = 256;
    s.patchText = patch;
    s.multiCore = multiCore;
    return velorin_render::render(s, velorin_render::heldNotesPhrase(kRate, 4, 0.8));
}

TEST(WholeEngineThreads, WorkerThreadsRenderTheSameBits) {
    const std::string defaultPatch(Velorin_DefaultPatch::text(), static_cast<size_t>(Velorin_DefaultPatch::length()));
    std::string singleLfo = defaultPatch;
    const std::string restart = "#cm=LFO1\nSync=2\nTrig=1\n";
    const size_t at = singleLfo.find(restart);
    ASSERT_NE(at, std::string::npos);
    singleLfo.replace(at, restart.size(), "#cm=LFO1\nSync=2\nTrig=2\n");  // "single"

    // Every oscillator starts each note at a random phase: each voice draws
    // the same phases whichever thread renders it, in whatever order.
    std::string randomPhases = defaultPatch;
    for (size_t reset = randomPhases.find("\nReset=1\n"); reset != std::string::npos;
         reset = randomPhases.find("\nReset=1\n", reset))
        randomPhases.replace(reset, 9, "\nReset=0\n");
    ASSERT_NE(randomPhases, defaultPatch);

    for (const std::string* patch : {&defaultPatch, static_cast<const std::string*>(&singleLfo),
                                     static_cast<const std::string*>(&randomPhases)}) {
        const velorin_render::Result alone = renderWith(*patch, 0);
        const velorin_render::Result workers = renderWith(*patch, 1);
        ASSERT_TRUE(alone.ok && workers.ok);
        ASSERT_EQ(alone.frames(), workers.frames());
        EXPECT_GT(velorin_render::measure(alone, kRate / 2).rms, 0.004);  // the releases ring
        EXPECT_EQ(std::memcmp(alone.left.data(), workers.left.data(), alone.left.size() * sizeof(float)), 0)
            << (patch == &singleLfo ? "single LFO" : patch == &randomPhases ? "random phases" : "default patch");
    }
}

}  // namespace
