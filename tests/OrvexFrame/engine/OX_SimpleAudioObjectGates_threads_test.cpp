// Gates stored for an effect voice on one thread while another renders it
// (the voice circuit's renderers drain what the event pass stored): every
// gate arrives whole, the newest one wins, and the hand-over is race-free.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "OrvexFrame/engine/OX_SimpleAudioObject.h"

namespace {

class GateEffect : public OX_SimpleAudioObject {
public:
    // Tests each gate against the rule the sending thread follows: state is value1 modulo 4 and
    // value2 is value1 plus 0.5. A gate with value1 6 must carry state 2 and value2 6.5, so fields
    // mixed from two gates count as torn.
    class GateVoice : public Voice {
    public:
        void process(int32_t, int32_t) override {}
        void gate(int32_t state, float value1, float value2) override {
            ++count;
            if (value2 != value1 + 0.5f || state != static_cast<int32_t>(value1) % 4) ++torn;
            // Only a smaller value counts; gaps are fine, because a newer gate may replace one not
            // yet rendered.
            if (value1 < last) ++backwards;
            last = value1;
        }
        int32_t count = 0;
        int32_t torn = 0;
        int32_t backwards = 0;
        float last = -1.0f;
    };

    GateEffect() : OX_SimpleAudioObject(nullptr, "Gate: Gate") { setLayout(takesGateEvents, 2, 2, 0, 0); }
    Voice* createVoice(void* place) override { return new (place) GateVoice; }
    int32_t getVoiceSize() override { return sizeof(GateVoice); }
    int32_t getInstanceStateSize() override { return 8; }
};

}  // namespace

TEST(SimpleAudioObjectGatesThreads, GatesFromAnotherThreadArriveWhole) {
    auto* effect = new GateEffect;
    const int32_t stride = OX_AudioObject::staticTreeSize(effect);
    OX_AudioObject::instanceTreeSize(effect);
    constexpr int32_t kVoices = 2;
    const size_t bytes = static_cast<size_t>(stride * kVoices + 256);
    // aligned_alloc wants a size that is a multiple of the alignment, so the byte count is rounded
    // up to the next 16. The voice records come first, the instance state after them.
    auto* storage = static_cast<uint8_t*>(std::aligned_alloc(16, (bytes + 15) & ~static_cast<size_t>(15)));
    std::memset(storage, 0, bytes);
    uint8_t* staticCursor = storage;
    uint8_t* instanceCursor = storage + stride * kVoices;
    effect->assignStateMemory(&staticCursor, &instanceCursor, nullptr);
    effect->replicateStaticState(kVoices, stride);
    effect->prepare();
    ASSERT_EQ(effect->getCreatedVoices(), kVoices);

    constexpr int32_t kGates = 20000;
    std::atomic<bool> done{false};
    std::thread events([&] {
        for (int32_t n = 0; n < kGates; ++n) {
            // Gates alternate between the voices, and each voice gets value1 0, 1, 2 and so on: n
            // = 13 goes to voice 1 with state 2, 6.0 and 6.5.
            int32_t voice = n % kVoices;
            int32_t state = (n / kVoices) % 4;
            float value1 = static_cast<float>(n / kVoices);
            float value2 = value1 + 0.5f;
            effect->receiveGateFields(&voice, &state, &value1, &value2, nullptr);
        }
        done.store(true);
    });
    std::vector<OX_ModuleEntry> entries(kVoices);
    for (int32_t v = 0; v < kVoices; ++v) {
        entries[static_cast<size_t>(v)].staticRecord = effect->getVoiceHeader(v);
        entries[static_cast<size_t>(v)].module = effect;
    }
    auto render = [&] {
        for (OX_ModuleEntry& entry : entries) {
            int32_t first = 0;
            int32_t count = 4;
            effect->process(&first, &count, &entry, nullptr);
        }
    };
    while (!done.load()) render();
    events.join();
    // The last gates may be stored after the loop's final pass over their voice, so one more
    // render after the join drains them; without it the check for the newest value could fail.
    render();

    for (int32_t v = 0; v < kVoices; ++v) {
        auto* voice = static_cast<GateEffect::GateVoice*>(effect->getVoice(v));
        EXPECT_GT(voice->count, 0);
        EXPECT_EQ(voice->torn, 0);
        EXPECT_EQ(voice->backwards, 0);
        EXPECT_EQ(voice->last, static_cast<float>(kGates / kVoices - 1)) << "the newest gate wins";
        // -1 marks that no gate is waiting.
        EXPECT_EQ(effect->getVoiceHeader(v)->gateState, -1);
    }
    // The voices were built inside storage, so the effect goes first.
    delete effect;
    std::free(storage);
}
