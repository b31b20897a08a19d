// Trigger messages for every voice (voice -1) arrive on the thread that
// renders their sender while other threads render the envelope's voices:
// they go through the voices' mailboxes, never into the voice records.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "ModSourceRack.h"
#include "product/Velorin_ADSR.h"

namespace {

// Render globals of one renderer thread: its own lanes and activity words.
struct RendererGlobals {
    explicit RendererGlobals(const OX_Globals* shared)
        : block(sizeof(OX_Globals)),
          lanes(sizeof(float) * 16 * producttest::ModSourceRack::kLanes),
          activity(sizeof(int32_t) * producttest::ModSourceRack::kLanes) {
        g = reinterpret_cast<OX_Globals*>(block.data());
        std::memcpy(static_cast<void*>(g), shared, sizeof(OX_Globals));
        g->secondOutputBuffers = reinterpret_cast<float*>(lanes.data());
        g->secondOutputValues = reinterpret_cast<int32_t*>(activity.data());
    }
    producttest::AlignedBytes block, lanes, activity;
    OX_Globals* g;
};

}  // namespace

TEST(Velorin_ADSRThreads, TriggersForAllVoicesReachEveryVoiceWithoutRaces) {
    producttest::ModSourceRack::Options o;
    o.voices = 4;
    producttest::ModSourceRack rack(o);
    auto* env = rack.add(new Velorin_ADSR(nullptr, "ENV1: Env1"));
    // The sender: any object will do; it only has to be the trigger source.
    struct Sender : OX_AudioObject {
        Sender() : OX_AudioObject(nullptr, "LFO1: LFO1") {}
        int32_t getStaticStateSize() override { return 0; }
        int32_t getInstanceStateSize() override { return 0; }
    } lfo;
    env->setTriggerSource(&lfo, Velorin_ADSR::kObjectTrigger, 0);
    rack.set(env, Velorin_ADSR::kAttack, 30.0f);
    for (int v = 0; v < 4; ++v) rack.gate(env, v, OX_ModuleKit::kGateOn);

    std::atomic<bool> stop{false};
    // Edges each voice went through, counted by the renderer that owns it:
    // into the attack (a rise taken) and out of the held stages (a fall).
    std::atomic<int> attacks[4] = {0, 0, 0, 0}, releases[4] = {0, 0, 0, 0};
    std::atomic<int64_t> passes[2] = {0, 0};  // whole passes of each renderer
    auto renderer = [&](int32_t firstVoice) {
        RendererGlobals own(rack.globals());
        OX_ModuleEntry entries[2];
        int32_t previous[2] = {Velorin_ADSR::kIdle, Velorin_ADSR::kIdle};
        for (int i = 0; i < 2; ++i) {
            entries[i] = OX_ModuleEntry{};
            entries[i].staticRecord = OX_ModSourceKit::recordOfVoice(env, firstVoice + i);
            entries[i].parameters = env->getInstanceState();
            entries[i].module = env;
            entries[i].modulationTag = uint8_t(firstVoice + i);
            entries[i].processFunction = env->getProcessFunction(own.g);
        }
        while (!stop.load(std::memory_order_relaxed)) {
            for (int i = 0; i < 2; ++i) {
                int32_t first = 0, count = 4;
                entries[i].processFunction(&first, &count, &entries[i], own.g);
                const int32_t stage = static_cast<Velorin_ADSR::Voice*>(entries[i].staticRecord)->stage;
                if (stage == Velorin_ADSR::kAttackStage && previous[i] != Velorin_ADSR::kAttackStage)
                    attacks[firstVoice + i].fetch_add(1, std::memory_order_release);
                if (stage >= Velorin_ADSR::kReleaseStage && previous[i] < Velorin_ADSR::kReleaseStage)
                    releases[firstVoice + i].fetch_add(1, std::memory_order_release);
                previous[i] = stage;
            }
            passes[firstVoice / 2].fetch_add(1, std::memory_order_release);
        }
    };
    // Waits until every voice has gone through `expected` edges of `edges`:
    // a latch on what the voices did, not on how often the renderers ran.
    // A message is lost when both renderers then ran many whole passes
    // without the edge (one pass that starts after the post takes it).
    auto waitForEveryVoice = [&](std::atomic<int>* edges, int expected) {
        const int64_t a = passes[0].load(std::memory_order_acquire), b = passes[1].load(std::memory_order_acquire);
        for (;;) {
            bool all = true;
            for (int v = 0; v < 4; ++v) all = all && edges[v].load(std::memory_order_acquire) >= expected;
            if (all) return true;
            if (passes[0].load(std::memory_order_acquire) > a + 10000 &&
                passes[1].load(std::memory_order_acquire) > b + 10000)
                return false;
            std::this_thread::yield();
        }
    };
    std::thread a(renderer, 0), b(renderer, 2);
    // The sender's thread: rises and falls for every voice.
    constexpr int kTriggers = 300;
    for (int n = 0; n < kTriggers; ++n) {
        env->receive(&lfo, OX_ModuleKit::kMsgTriggerOn, -1, nullptr);
        if (!waitForEveryVoice(attacks, n + 1)) {
            ADD_FAILURE() << "trigger on " << n << " did not reach every voice";
            break;
        }
        env->receive(&lfo, OX_ModuleKit::kMsgTriggerOff, -1, nullptr);
        if (!waitForEveryVoice(releases, n + 1)) {
            ADD_FAILURE() << "trigger off " << n << " did not reach every voice";
            break;
        }
    }
    stop = true;
    a.join();
    b.join();
    for (int v = 0; v < 4; ++v) EXPECT_EQ(releases[v].load(), kTriggers) << v;
    for (int v = 0; v < 4; ++v) EXPECT_EQ(attacks[v].load(), kTriggers) << v;
}
