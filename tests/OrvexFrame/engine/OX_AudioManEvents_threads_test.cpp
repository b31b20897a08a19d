// Host threads queue events while the render thread swaps, sorts and
// dispatches: nothing is lost or handed out twice, and with an adapter's
// queue installed no event is dispatched on a host thread.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "EngineTestKit.h"

using enginetest::TestEngine;
using enginetest::TestModule;

namespace {

// Records the thread every event reaches it on.
class ThreadListener : public TestModule {
public:
    // The base class needs its options in the initializer list, so a lambda that is called on the
    // spot builds them. The flag marks the listener as one that takes MIDI events.
    explicit ThreadListener(OX_AudioMan* engine) : TestModule(engine, "Lst: Listener", [] {
        TestModule::Options o;
        o.flags = OX_AudioObject::takesMidiEvents;
        return o;
    }()) {}
    bool receiveEvent(OX_MidiEvent*, int32_t) override {
        threads.push_back(std::this_thread::get_id());
        return true;
    }
    // There is no lock around this list. It relies on all events being dispatched on one thread,
    // which is what the adapter test checks.
    std::vector<std::thread::id> threads;
};

struct ThreadRig {
    TestEngine engine{2, 0};
    ThreadListener* listener = nullptr;
    // The order matters: the listener needs the engine, the main circuit is built around the
    // listener, and the tree can be laid out only after that.
    ThreadRig() {
        listener = new ThreadListener(&engine);
        engine.buildMainCircuit(listener);
        engine.layoutObjectTree();
        engine.setPreference(6, 1);  // stamps as given
    }
};

constexpr int kProducers = 4;

}  // namespace

TEST(EventThreads, EveryQueuedEventReachesExactlyOneBlock) {
    ThreadRig rig;
    constexpr int kPerProducer = 3000;
    // Starts at the full count instead of being raised by the threads, so the loop below cannot
    // read 0 before they have begun.
    std::atomic<int> running{kProducers};
    std::atomic<int> accepted{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        // p is captured by value because the loop changes it. The rest is taken by reference and
        // outlives the threads, which are joined below.
        producers.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i) {
                const float bend = static_cast<float>(i % 100) / 100.0f;
                // Counts only what the queue took. Refused events must turn up in the overflow
                // count instead.
                if (rig.engine.queueEvent(OXET_PitchBend, p, i % 512, 0.0f, bend)) accepted.fetch_add(1);
            }
            running.fetch_sub(1);
        });
    }
    int64_t delivered = 0;
    bool sorted = true;
    for (;;) {
        // Read before the buffers are swapped: if no producer is left at this point, the coming
        // swap takes the last events. Read afterwards, it could end the loop with events still
        // queued.
        const bool last = running.load() == 0;
        rig.engine.prepareBlockEvents();
        const OX_MidiEventBuffers& buffers = rig.engine.getEventBuffers();
        for (const OX_MidiEvent* e = buffers.begin(); e < buffers.end(); ++e) {
            ++delivered;
            // The first event has no predecessor to compare with. Equal stamps are allowed, and
            // the comparison is unsigned, so a negative stamp would count as a very late one.
            if (e > buffers.begin() && static_cast<uint32_t>(e[-1].timestamp) > static_cast<uint32_t>(e->timestamp))
                sorted = false;
        }
        rig.engine.finishBlockEvents();
        if (last) break;
    }
    for (std::thread& t : producers) t.join();
    const int64_t dropped = rig.engine.getEventBuffers().getOverflowCount();
    // All 4 * 3000 = 12000 attempts are either accepted or counted as overflow. In the next check,
    // a smaller delivered count would mean a lost event and a larger one an event handed out
    // twice.
    EXPECT_EQ(accepted.load() + dropped, kProducers * kPerProducer);
    EXPECT_EQ(delivered, accepted.load());
    EXPECT_TRUE(sorted);
}

TEST(EventThreads, WithAnAdapterQueueHostThreadEventsWaitForTheRender) {
    struct Queue : iOX_ExternalEventQueue {
        OX_AudioMan* engine = nullptr;
        int delivered = 0;
        void deliverEvents(int32_t start, int32_t end) override {
            // A call with an end of 0 has no frames to fill and is not counted.
            if (end == 0) return;
            ++delivered;
            engine->queueEvent(OXET_ModWheel, 0, start + 1, 1, 0.5f);  // inside the sub-block
        }
    } queue;
    ThreadRig rig;
    queue.engine = &rig.engine;
    rig.engine.setExternalEventQueue(&queue);

    constexpr int kEvents = 2000;
    // Set by the host thread after its last event and read at the top of each pass, so the pass
    // that sees it still runs a full block.
    std::atomic<bool> stop{false};
    std::atomic<int> accepted{0};
    std::thread host([&] {
        for (int i = 0; i < kEvents; ++i)
            if (rig.engine.queueEvent(OXET_ModWheel, 1, i % 64, 1, 0.25f)) accepted.fetch_add(1);
        stop.store(true);
    });
    int blocks = 0;
    for (;;) {
        const bool last = stop.load();
        rig.engine.prepareBlockEvents();
        rig.engine.getGlobals()->chunksInStep = 4;
        rig.engine.dispatchEventsInRange(0, 64);
        // Events that arrived while the block was being dispatched are kept for the next one,
        // where finishing the block is left to the extra round below.
        rig.engine.carryOverEvents(64);
        ++blocks;
        if (last) break;
    }
    host.join();
    // One more block takes what the last one carried over.
    rig.engine.prepareBlockEvents();
    rig.engine.getGlobals()->chunksInStep = 4;
    rig.engine.dispatchEventsInRange(0, 64);
    rig.engine.finishBlockEvents();
    rig.engine.setExternalEventQueue(nullptr);

    const std::thread::id render = std::this_thread::get_id();
    for (const std::thread::id& id : rig.listener->threads) ASSERT_EQ(id, render);
    // The listener must have seen the accepted host events plus those the adapter queued itself,
    // so nothing was dropped on the way.
    EXPECT_EQ(static_cast<int>(rig.listener->threads.size()), accepted.load() + queue.delivered);
    // The adapter delivers once per block: once for each pass of the loop and once for the extra
    // block.
    EXPECT_EQ(queue.delivered, blocks + 1);
}
