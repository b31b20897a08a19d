// The voice renderers: the same scene rendered with MultiCore off, on with
// the renderer workers, and on a host pool that runs or refuses its jobs
// gives the same output bit for bit; destroying the engine joins every
// worker; concurrent draws of the shared random generator lose no step.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "OrvexFrame/voice/OX_FastRandom.h"
#include "VoiceTestKit.h"

using voicetest::RigOptions;
using voicetest::VoiceRig;

namespace {

struct Rendered {
    std::vector<float> left;
    std::vector<float> right;
    int32_t jobRequests = 0;
};

// Sixteen voices with glides, bends, steals and releases at odd offsets.
Rendered renderScene(const RigOptions& options, bool multiCore, int32_t voicing, int32_t spinTime = 100) {
    VoiceRig rig(options);
    rig.vcc->setRendererSpinTime(spinTime);
    rig.setSetting(OX_VoiceCircuit::kMultiCore, multiCore ? 1.0f : 0.0f);
    rig.setSetting(OX_VoiceCircuit::kVoices, 7);
    rig.setSetting(OX_VoiceCircuit::kVoicing, static_cast<float>(voicing));
    rig.setSetting(OX_VoiceCircuit::kGlide, 20.0f);
    rig.setSetting(OX_VoiceCircuit::kVoiceDetune1 + 1, 0.1f);
    rig.mix1->getParameters()->pan = 30.0f;
    rig.span();
    for (int32_t k = 0; k < 16; ++k) rig.noteOn(40 + 3 * k, 60 + k, (k * 7) % 64, k % 4);
    rig.spans(6);
    rig.event(OXET_PitchBend, 1, 17, 0.0f, 0.4f);
    rig.event(OXET_ModWheel, 2, 3, 0.0f, 0.8f);
    rig.event(OXET_NoteExpression_Pan, 3, 0, 49.0f, 0.2f);
    for (int32_t k = 0; k < 16; k += 3) rig.noteOff(40 + 3 * k, (k * 11) % 64, k % 4);
    rig.spans(5);
    for (int32_t k = 0; k < 6; ++k) rig.noteOn(90 + k, 100, (k * 13) % 64, k % 2);
    rig.spans(30);
    Rendered out;
    out.left = rig.left;
    out.right = rig.right;
    out.jobRequests = rig.jobRequests;
    return out;
}

// The process's threads named as voice renderers.
int32_t rendererThreads() {
    int32_t n = 0;
    if (DIR* dir = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            char path[300];
            std::snprintf(path, sizeof path, "/proc/self/task/%s/comm", entry->d_name);
            if (FILE* file = std::fopen(path, "r")) {
                char name[32] = {};
                if (std::fgets(name, sizeof name, file) && std::strncmp(name, "vlr-voice-", 10) == 0) ++n;
                std::fclose(file);
            }
        }
        closedir(dir);
    }
    return n;
}

// The renderers name themselves once they run, which may take long on a busy
// machine: wait for the names without a deadline (the test's own timeout
// ends a wait that never succeeds).
int32_t waitForRendererThreads(int32_t expected) {
    while (rendererThreads() != expected) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return rendererThreads();
}

}  // namespace

TEST(VoiceWorkers, ThreadedAndUnthreadedOutputIsBitIdentical) {
    for (int32_t voicing : {1, 3}) {
        SCOPED_TRACE(voicing);
        const Rendered reference = renderScene(RigOptions(), false, voicing);
        float loudest = 0.0f;
        for (float x : reference.left) loudest = std::max(loudest, std::fabs(x));
        ASSERT_GT(loudest, 0.1f);

        const Rendered workers = renderScene(RigOptions(), true, voicing);
        // Workers that sleep between every two passes, woken by each.
        const Rendered sleepers = renderScene(RigOptions(), true, voicing, 0);
        RigOptions pool;
        pool.hostPool = true;
        const Rendered hostJobs = renderScene(pool, true, voicing);
        pool.refuseJobs = true;
        const Rendered refused = renderScene(pool, true, voicing);
        EXPECT_GT(hostJobs.jobRequests, 0);
        EXPECT_GT(refused.jobRequests, 0);
        for (const Rendered* other : {&workers, &sleepers, &hostJobs, &refused}) {
            ASSERT_EQ(other->left.size(), reference.left.size());
            EXPECT_EQ(0, std::memcmp(other->left.data(), reference.left.data(), sizeof(float) * reference.left.size()));
            EXPECT_EQ(0, std::memcmp(other->right.data(), reference.right.data(), sizeof(float) * reference.right.size()));
        }
    }
}

TEST(VoiceWorkers, DestroyingTheEngineJoinsEveryWorker) {
    ASSERT_EQ(rendererThreads(), 0);
    {
        VoiceRig rig;
        EXPECT_TRUE(rig.vcc->hasRendererThreads());
        // One worker per core besides the audio thread's, at least one.
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
        const int32_t expected = std::clamp(CPU_COUNT(&allowed) - 1, 1, 15);
        EXPECT_EQ(rig.vcc->getRendererThreadCount(), expected);
        EXPECT_EQ(waitForRendererThreads(expected), expected);
        rig.setSetting(OX_VoiceCircuit::kMultiCore, 1.0f);
        rig.span();
        for (int32_t k = 0; k < 16; ++k) rig.noteOn(50 + k);
        rig.spans(3);
        for (int32_t v = 0; v < 16; ++v) EXPECT_EQ(rig.vcc->getWorkerState(v), VoiceAsyncData::kIdle);
    }
    EXPECT_EQ(rendererThreads(), 0);
    RigOptions pool;
    pool.hostPool = true;
    {
        VoiceRig rig(pool);
        EXPECT_FALSE(rig.vcc->hasRendererThreads());
        EXPECT_EQ(rendererThreads(), 0);
    }
}

TEST(VoiceWorkers, ConcurrentRandomDrawsLoseNoStep) {
    constexpr int32_t kThreads = 4;
    constexpr int32_t kDraws = 5000;
    uint64_t expected = fastRandomState();
    std::vector<std::thread> threads;
    for (int32_t t = 0; t < kThreads; ++t)
        threads.emplace_back([] {
            for (int32_t i = 0; i < kDraws; ++i) {
                const float value = fastRandom();
                ASSERT_GE(value, 0.0f);
                ASSERT_LT(value, 1.0f);
            }
        });
    for (std::thread& thread : threads) thread.join();
    for (int32_t i = 0; i < kThreads * kDraws; ++i) fastRandomValueAfter(expected, &expected);
    EXPECT_EQ(fastRandomState(), expected);
}
