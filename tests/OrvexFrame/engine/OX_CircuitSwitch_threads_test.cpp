// A module switched on one thread while the render crossfades it on another:
// the switch only posts its value, the render takes it at its next chunk and
// is the one writer of the entry's crossfade fields, so the two threads share
// no plain memory; once the posts stop, the entry settles on the last value.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <random>
#include <thread>
#include <vector>

#include "EngineTestKit.h"

using enginetest::TestEngine;
using enginetest::TestModule;

namespace {

struct SwitchRig {
    TestEngine engine;
    OX_MainLoopCircuit* root = nullptr;
    TestModule* module = nullptr;
    OX_Globals* globals = nullptr;
    OX_ModuleEntry entry{};
    uintptr_t generation = 1;

    SwitchRig() {
        engine.buildMainCircuit(nullptr);
        root = engine.getRootCircuit();
        TestModule::Options o;
        o.flags = OX_AudioObject::switchable;
        o.constantOutput = 1.0f;
        module = new TestModule(&engine, "Fx: Effect", o);
        engine.buildMainCircuit(module);
        engine.layoutObjectTree();
        globals = engine.getGlobals();
        enginetest::setSampleRate(globals, 48000.0f);
        root->prepareTree();
        entry = enginetest::mainEntry(root, globals);
        root->buildRunList(&entry, ++generation);
    }
    // [setting thread]
    void setSwitch(float value) {
        int32_t index = OX_MainLoopCircuit::kOwnParameters + root->getRoutingCount();
        root->parameterChanged(&index, &value, nullptr);
    }
    // One chunk as the render's block start and loop run it; answers the
    // first sample of the module's channel. [render thread]
    float chunk() {
        if (engine.takeSwitchPickup()) root->takePendingSwitches(true);
        root->buildRunList(&entry, ++generation);
        float* channel = globals->channelWorkBuffers;
        for (int i = 0; i < 16; ++i) channel[i] = 0.0f;
        int32_t first = 0, count = 1;
        entry.processFunction(&first, &count, &entry, globals);
        globals->advanceChunkCounter(1);
        return channel[0];
    }
};

}  // namespace

TEST(CircuitSwitchThreads, SwitchesPostedWhileTheRenderCrossfades) {
    SwitchRig rig;
    std::atomic<bool> done{false};
    std::latch rendering(1);
    float last = 1.0f;
    std::thread editor([&] {
        rendering.wait();
        std::mt19937 random(11);
        for (int32_t round = 0; round < 2000; ++round) {
            last = static_cast<float>(random() % 2);
            rig.setSwitch(last);
            if (round % 16 == 0) std::this_thread::yield();
        }
        done.store(true);
    });
    int32_t chunks = 0;
    while (chunks == 0 || !done.load()) {
        const float sample = rig.chunk();
        // A blend of the module's 1 and the input's 0.
        ASSERT_GE(sample, 0.0f);
        ASSERT_LE(sample, 1.0f);
        if (chunks++ == 0) rendering.count_down();
    }
    editor.join();

    // The last post wins; the fade it starts ends within 0.2 s.
    for (int i = 0; i < 700; ++i) rig.chunk();
    const OX_ModuleEntry* entry = rig.root->findEntry(rig.module);
    ASSERT_NE(entry, nullptr);
    EXPECT_FALSE(rig.root->hasPendingSwitches());
    EXPECT_EQ(entry->state & OX_ModuleEntry::kRun, last != 0.0f ? OX_ModuleEntry::kRun : 0);
    EXPECT_EQ(entry->crossfading, 0);
    EXPECT_EQ(rig.chunk(), last);
}
