// The adapter across threads: the callback rings with several writers, and
// instances created, activated, processed and destroyed over and over while
// the host's threads run.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "ClapTestKit.h"
#include "OX_CLAP/OX_CLAP_Ring.h"

namespace {

TEST(ClapRing, SeveralWritersOneReaderLoseNothingThatFits) {
    struct Record {
        int32_t writer = 0;
        int32_t sequence = 0;
    };
    OX_CLAP_Ring<Record, 1024> ring;
    constexpr int kWriters = 4;
    constexpr int kPerWriter = 20000;
    std::atomic<int> refused{0};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            for (int i = 0; i < kPerWriter; ++i)
                while (!ring.push({w, i})) refused.fetch_add(1, std::memory_order_relaxed);
        });
    // Each writer's records arrive complete and in its own order.
    std::vector<int> next(kWriters, 0);
    for (int taken = 0; taken < kWriters * kPerWriter;) {
        Record r;
        if (!ring.pop(&r)) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_GE(r.writer, 0);
        ASSERT_LT(r.writer, kWriters);
        ASSERT_EQ(r.sequence, next[r.writer]);
        ++next[r.writer];
        ++taken;
    }
    for (std::thread& t : writers) t.join();
    Record r;
    EXPECT_FALSE(ring.pop(&r));
    EXPECT_EQ(ring.size(), 0u);
    // Full at capacity: one slot always stays free.
    for (uint32_t i = 0; i < ring.capacity(); ++i) ASSERT_TRUE(ring.push({0, 0}));
    EXPECT_FALSE(ring.push({0, 0}));
}

TEST(ClapLifecycle, HundredCreateActivateDestroyCycles) {
    claphost::Library library;
    ASSERT_TRUE(library.attach(&OX_CLAP_Entry::entry(), clap_test::kBundlePath));
    // The engine's idle tick reads circuit run states its render writes,
    // without synchronisation (an engine matter); here the main loop and the
    // audio thread take turns, so the adapter's own threads are what is
    // checked.
    claphost::HostOptions options;
    options.serveWhileProcessing = false;
    for (int cycle = 0; cycle < 100; ++cycle) {
        claphost::Host host(library, options);
        ASSERT_TRUE(host.create(clap_test::kPluginId));
        ASSERT_TRUE(host.init());
        ASSERT_TRUE(host.activate(48000, 16, 128));
        if (cycle % 10 == 0) {
            // Engine callbacks from a worker thread while the audio thread
            // processes: they wait in the rings.
            auto* plugin = dynamic_cast<OX_CLAP_Plugin*>(ClapPluginBase::from(host.plugin()));
            std::thread worker([plugin] {
                for (int i = 0; i < 50; ++i) {
                    OX_CLAP_Plugin::audioManHostCallback(OX_CLAP_Plugin::kVoiceEnded, (1 << 16) | 60, plugin);
                    OX_CLAP_Plugin::audioManHostCallback(OX_CLAP_Plugin::kPresetChanged, 0, plugin);
                }
            });
            host.setBuffers(2, 0, 128);
            claphost::EventList events;
            events.addNote(CLAP_EVENT_NOTE_ON, 3, 0, 60, 0.8);
            for (int block = 0; block < 4; ++block) host.process(128, events);
            worker.join();
            host.pumpOnce();
        }
        host.destroy();
        ASSERT_TRUE(host.violations().empty()) << host.violations().front();
    }
}

double gStallNow = 100.0;
double stallClock() { return gStallNow; }

// A host that had stopped sending blocks resumes on its audio thread while
// the main thread goes on saving with fresh edits queued: the main thread's
// hold on the engine and the blocks never touch the engine at once, and
// every edit ends in the engine. The blocks carry no frames: a state saved
// while the engine renders reads data the render writes (an engine matter),
// and what is checked here is the editor's traffic on both sides.
TEST(ClapHostStops, SavesWhileTheHostResumesNeverRaceItsBlocks) {
    gStallNow = 100.0;
    claphost::HostOptions options;
    options.serveWhileProcessing = false;  // see HundredCreateActivateDestroyCycles
    clap_test::Rig rig(options, [](OX_CLAP_Plugin& p) { p.setClock(&stallClock); });
    clap_test::activate(rig);
    claphost::EventList none;
    rig.host->process(256, none);
    rig.host->pump(0.12);
    gStallNow += 2.0;
    rig.host->pump(0.12);
    ASSERT_TRUE(rig.plugin->getBlockWatch().isStalled());

    // The host comes back on a thread of its own; the main loop is not run
    // meanwhile, so the main thread still takes the host for stopped.
    const clap_plugin_t* plugin = rig.host->plugin();
    std::vector<float> left(256), right(256);
    float* channels[2] = {left.data(), right.data()};
    clap_audio_buffer_t output{};
    output.data32 = channels;
    output.channel_count = 2;
    claphost::OutputEvents events;
    std::atomic<bool> done{false};
    // The blocks go on until the main thread has saved a number of times:
    // on a busy machine 3,000 empty blocks can pass before its first save.
    std::atomic<int32_t> saves{0};
    std::thread audio([&] {
        clap_process_t p{};
        p.steady_time = -1;
        p.frames_count = 0;
        p.audio_outputs = &output;
        p.audio_outputs_count = 1;
        p.in_events = none.input();
        p.out_events = events.output();
        for (int block = 0; block < 3000 || saves.load() < 50; ++block) {
            events.clear();
            plugin->process(plugin, &p);
        }
        done = true;
    });
    const int32_t cutoff = rig.engine().findParameterIndex("Filt1", "Cutoff");
    const auto* state = rig.ext<clap_plugin_state_t>(CLAP_EXT_STATE);
    float last = 0.0f;
    while (!done.load()) {
        last = static_cast<float>(20 + saves % 100);
        rig.plugin->queueGuiParameterEvent(
            {static_cast<uint32_t>(cutoff), last, true, 0, static_cast<uint16_t>(CLAP_EVENT_PARAM_VALUE)});
        clap_test::MemoryOut out;
        EXPECT_TRUE(state->save(plugin, &out.stream));
        ++saves;
    }
    audio.join();
    rig.host->process(256, none);
    EXPECT_GT(saves, 0);
    EXPECT_EQ(rig.engine().getParameterValue(cutoff, false), last);
}

TEST(ClapThreadPool, VoicesRenderedAsHostJobsPlayTheSameBits) {
    // Output of 40 blocks of four held notes, the voices rendered on the
    // audio thread or as jobs of the host's thread pool.
    auto play = [](bool pool, int32_t* requests) {
        claphost::HostOptions options;
        options.serveWhileProcessing = false;  // see HundredCreateActivateDestroyCycles
        clap_test::Rig rig(options);
        rig.engine().setParameterValue(rig.engine().findParameterIndex("VCC", "MuCore"), false, pool ? 1.0f : 0.0f);
        rig.host->activate(48000, 1, 256);
        rig.host->setBuffers(2, 0, 256);
        claphost::EventList none, notes;
        for (int16_t key : {48, 52, 55, 60}) notes.addNote(CLAP_EVENT_NOTE_ON, 0, 0, key, 0.8);
        // Past the patch's fade-in.
        for (int i = 0; i < 100; ++i) rig.host->process(256, none);
        rig.host->process(256, notes);
        std::vector<float> out;
        for (int i = 0; i < 40; ++i) {
            rig.host->process(256, none);
            out.insert(out.end(), rig.host->output(0), rig.host->output(0) + 256);
            out.insert(out.end(), rig.host->output(1), rig.host->output(1) + 256);
        }
        *requests = rig.host->poolRequests.load();
        EXPECT_TRUE(rig.host->violations().empty()) << rig.host->violations().front();
        return out;
    };
    int32_t singleRequests = -1, poolRequests = -1;
    const std::vector<float> single = play(false, &singleRequests);
    const std::vector<float> jobs = play(true, &poolRequests);
    EXPECT_EQ(singleRequests, 0);
    EXPECT_GT(poolRequests, 0);
    ASSERT_EQ(single.size(), jobs.size());
    EXPECT_TRUE(std::memcmp(single.data(), jobs.data(), single.size() * sizeof(float)) == 0);
    float peak = 0.0f;
    for (float v : jobs) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.01f);
}

}  // namespace
