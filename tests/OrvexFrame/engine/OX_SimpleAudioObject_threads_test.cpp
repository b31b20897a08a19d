// Parameter changes queued on one thread while the render drains them on
// another: no change is lost, none is delivered twice in one hand-over, and
// the hand-over is race-free.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "OrvexFrame/engine/OX_SimpleAudioObject.h"

namespace {

// Runs one effect's parameter queue from two threads. The writer queues changes for every
// parameter round after round, while the test thread keeps calling process and then opens a gate,
// so the hand-over happens under contention. The voice tallies what reaches it, and its tallies
// are read only after the writer has joined and two last renders have drained the queue. Values
// are 0 throughout, so deliveries are counted, not values.
constexpr int32_t kParameters = 16;

class CountingEffect : public OX_SimpleAudioObject {
public:
    class CountingVoice : public Voice {
    public:
        void process(int32_t, int32_t) override { ++calls; }
        void parameterChanged(int32_t index) override {
            ++delivered[index];
            // Tests the old count, then raises it: the first delivery since beginCall passes, and
            // each further one of the same index adds a duplicate.
            if (seenThisCall[index]++) ++duplicates;
        }
        void gate(int32_t, float, float) override { ++gates; }
        void beginCall() { std::memset(seenThisCall, 0, sizeof seenThisCall); }
        int32_t delivered[kParameters] = {};
        int32_t seenThisCall[kParameters] = {};
        int32_t duplicates = 0;
        int32_t calls = 0;
        int32_t gates = 0;
    };

    CountingEffect() : OX_SimpleAudioObject(nullptr, "Cnt: Counter") { setLayout(0, kParameters, 2, 0, 0); }
    Voice* createVoice(void* place) override { return new (place) CountingVoice; }
    int32_t getVoiceSize() override { return sizeof(CountingVoice); }
    int32_t getInstanceStateSize() override { return 4 * kParameters; }
};

}  // namespace

TEST(SimpleAudioObjectThreads, ChangesFromAnotherThreadAllArrive) {
    auto* effect = new CountingEffect;
    const int32_t bytes = OX_AudioObject::staticTreeSize(effect);
    OX_AudioObject::instanceTreeSize(effect);
    auto* storage = static_cast<uint8_t*>(std::aligned_alloc(16, static_cast<size_t>(bytes + 256)));
    std::memset(storage, 0, static_cast<size_t>(bytes + 256));
    uint8_t* staticCursor = storage;
    // One block holds both kinds of record: the static ones fill the first bytes, the instance
    // ones start right behind them.
    uint8_t* instanceCursor = storage + bytes;
    effect->assignStateMemory(&staticCursor, &instanceCursor, nullptr);
    effect->prepare();
    auto* voice = static_cast<CountingEffect::CountingVoice*>(effect->getVoice(0));

    constexpr int32_t kRounds = 2000;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int32_t round = 0; round < kRounds; ++round) {
            for (int32_t i = 0; i < kParameters; ++i) {
                // 7 and 16 share no factor, so each round touches all 16 indexes once, in an order
                // shifted by the round: round 0 goes 0, 7, 14, 5, round 1 starts at 1.
                int32_t index = (i * 7 + round) % kParameters;
                float value = 0.0f, time = 0.0f;
                effect->parameterChanged(&index, &value, &time);
            }
            if (round % 64 == 0) effect->stateReady();
        }
        done.store(true);
    });

    OX_ModuleEntry entry{};
    entry.staticRecord = effect->getVoiceHeader(0);
    entry.module = effect;
    auto render = [&] {
        // Without this reset, a parameter changed again between two renders would count as a
        // duplicate.
        voice->beginCall();
        int32_t first = 0, count = 4;
        effect->process(&first, &count, &entry, nullptr);
        int32_t voiceIndex = 0, type = 1;
        float velocity = 1.0f, pitch = 60.0f;
        effect->receiveGateFields(&voiceIndex, &type, &velocity, &pitch, nullptr);
    };
    while (!done.load()) render();
    writer.join();
    render();  // what the last changes queued
    render();

    EXPECT_EQ(voice->duplicates, 0);
    for (int32_t i = 0; i < kParameters; ++i) EXPECT_GT(voice->delivered[i], 0) << i;
    EXPECT_EQ(effect->getVoiceHeader(0)->pendingCount, 0);
    EXPECT_GT(voice->gates, 0);
    delete effect;
    std::free(storage);
}
