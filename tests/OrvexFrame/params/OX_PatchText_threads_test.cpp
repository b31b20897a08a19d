// Two instances writing and loading patches (with script blocks) on two
// threads share nothing.
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "PatchRig.h"

using namespace params_test;

TEST(PatchTextThreads, InstancesLoadAndSaveIndependently) {
    // The loop adds 0.125 three times to a start of 0.125, so v ends at 0.5 and Tune at 0.5 * 8 =
    // 4.
    const std::string script =
        "#OX=Velorin\n#cm=Osc1\nVol=0.5\n<? float v = 0.125; int i; for (i = 0; i < 3; i++) v = v + 0.125; "
        "Osc1.Tune = v * 8; ?>\n#cm=Dat\nName='threads'\n";
    auto work = [&script](float volume, float* tune, float* vol) {
        PatchRig r;
        for (int32_t round = 0; round < 40; ++round) {
            r.load(script, 0);
            r.set(r.osc1, kVol, volume);
            // Loading the script puts Vol back to 0.5, so the thread's own volume has to be set
            // afterwards and survive the save and reload.
            r.load(r.save(), 1);
        }
        *tune = r.get(r.osc1, kTune);
        *vol = r.get(r.osc1, kVol);
    };
    // Each thread writes its own elements, and both are joined before the reads, so no lock is
    // needed.
    float tunes[2] = {}, vols[2] = {};
    std::thread a(work, 0.25f, &tunes[0], &vols[0]);
    std::thread b(work, 0.75f, &tunes[1], &vols[1]);
    a.join();
    b.join();
    EXPECT_FLOAT_EQ(tunes[0], 4.0f);
    EXPECT_FLOAT_EQ(tunes[1], 4.0f);
    EXPECT_FLOAT_EQ(vols[0], 0.25f);
    EXPECT_FLOAT_EQ(vols[1], 0.75f);
}
