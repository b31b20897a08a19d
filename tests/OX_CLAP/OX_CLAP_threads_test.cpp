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
#include "OrvexFrame/engine/GridStructure.h"
#include "OrvexFrame/std/OX_Sanitizers.h"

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
    // The address checker's tree plays thirty cycles (three with the worker):
    // what its checks find, the first cycles show. The thread checker's
    // tree, where repetitions hunt races, and the optimised tree play all
    // hundred.
#if VELORIN_ASAN
    constexpr int cycles = 30;
#else
    constexpr int cycles = 100;
#endif
    for (int cycle = 0; cycle < cycles; ++cycle) {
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
// every edit ends in the engine, while the blocks render.
TEST(ClapHostStops, SavesWhileTheHostResumesNeverRaceItsBlocks) {
    gStallNow = 100.0;
    claphost::HostOptions options;
    options.serveWhileProcessing = false;  // see HundredCreateActivateDestroyCycles
    clap_test::Rig rig(options, [](OX_CLAP_Plugin& p) { p.setClock(&stallClock); });
    clap_test::activate(rig);
    claphost::EventList none;
    rig.host->process(256, none);
    // Each pump outlasts a resting instance's beat, which runs the stall check.
    const double beat = OX_CLAP_Plugin::kRestPeriodMs / 1000.0 + 0.1;
    rig.host->pump(beat);
    gStallNow += 2.0;
    rig.host->pump(beat);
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
    // on a busy machine 3,000 blocks can pass before its first save.
    std::atomic<int32_t> saves{0};
    std::thread audio([&] {
        clap_process_t p{};
        p.steady_time = -1;
        p.frames_count = 256;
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

// A host that saves while it plays (an autosave, a project saved during
// playback): the audio thread renders held and released chords while its
// automation moves parameters, and the main thread saves again and again
// while the player switches an effect on and off. Every state saved loads
// back to values the automation really set and to one of the two effect
// arrangements, whole.
TEST(ClapStateSave, SavesDuringPlaybackHoldValuesThatWereSet) {
    claphost::HostOptions options;
    options.serveWhileProcessing = false;  // see HundredCreateActivateDestroyCycles
    clap_test::Rig rig(options);
    clap_test::activate(rig);
    const clap_plugin_t* plugin = rig.host->plugin();
    const int32_t cutoff = rig.engine().findParameterIndex("Filt1", "Cutoff");
    const int32_t tune = rig.engine().findParameterIndex("Osc1", "Tune");
    const int32_t link = rig.engine().findParameterIndex("Cordx", "FiltLk");
    ASSERT_GE(cutoff, 0);
    ASSERT_GE(tune, 0);
    ASSERT_GE(link, 0);
    const auto id = [&](int32_t index) {
        return static_cast<clap_id>(rig.engine().getParamInfo(index, false)->automationIndex);
    };
    // The values the automation sets, in turn; none is the default.
    auto cutoffAt = [](int block) { return 30.0 + (block % 64) * 0.75; };
    auto tuneAt = [](int block) { return -12.0 + (block % 48) * 0.5; };
    auto linkAt = [](int block) { return static_cast<double>((block / 8) % 3); };
    constexpr int kBlocks = 240;

    // The effect arrangements the player switches between: the first
    // effect on and off, each as the grid keeps it once applied.
    const int32_t grid = rig.engine().findParameterIndex("FXGrid", "Grid");
    ASSERT_GE(grid, 0);
    auto inForce = [&] {
        GridStructure s{};
        EXPECT_TRUE(rig.engine().readParameterData(grid, &s, sizeof s));
        return s;
    };
    auto arrange = [&](const GridStructure& s) { rig.engine().setParameterValueComplex(grid, &s, sizeof s); };
    GridStructure arrangements[2] = {inForce(), inForce()};
    GridCell* first = std::find_if(std::begin(arrangements[1].cells), std::end(arrangements[1].cells),
                                   [](const GridCell& c) { return !c.isEmpty(); });
    ASSERT_NE(first, std::end(arrangements[1].cells));
    first->flags ^= GridStructure::kOn;
    for (GridStructure& s : arrangements) {
        arrange(s);
        s = inForce();
    }
    ASSERT_NE(std::memcmp(&arrangements[0], &arrangements[1], sizeof(GridStructure)), 0);

    std::vector<float> left(256), right(256);
    float* channels[2] = {left.data(), right.data()};
    clap_audio_buffer_t output{};
    output.data32 = channels;
    output.channel_count = 2;
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        claphost::EventList events;
        claphost::OutputEvents out;
        clap_process_t p{};
        p.frames_count = 256;
        p.audio_outputs = &output;
        p.audio_outputs_count = 1;
        p.out_events = out.output();
        for (int block = 0; block < kBlocks; ++block) {
            events.clear();
            events.addParamValue(0, id(cutoff), cutoffAt(block));
            events.addParamValue(128, id(tune), tuneAt(block));
            events.addParamValue(200, id(link), linkAt(block));
            if (block % 40 == 0)
                for (int16_t key : {48, 55, 60, 64}) events.addNote(CLAP_EVENT_NOTE_ON, 0, 0, key, 0.8);
            if (block % 40 == 30)
                for (int16_t key : {48, 55, 60, 64}) events.addNote(CLAP_EVENT_NOTE_OFF, 0, 0, key, 0.0);
            out.clear();
            p.steady_time = int64_t{block} * 256;
            p.in_events = events.input();
            plugin->process(plugin, &p);
            blocks.store(block + 1);
        }
    });
    const auto* state = rig.ext<clap_plugin_state_t>(CLAP_EXT_STATE);
    std::vector<std::string> saved;
    // From the first block on, the automation has set every value saved.
    while (blocks.load() == 0) std::this_thread::yield();
    for (int seen = blocks.load(); seen < kBlocks; seen = blocks.load()) {
        arrange(arrangements[saved.size() % 2]);
        clap_test::MemoryOut out;
        EXPECT_TRUE(state->save(plugin, &out.stream));
        saved.push_back(std::move(out.data));
        // A few blocks between saves (each save overlaps blocks).
        while (blocks.load() < std::min(seen + 4, kBlocks)) std::this_thread::yield();
    }
    audio.join();
    ASSERT_GT(saved.size(), 1u);

    // Each state, loaded, holds one value of each automation's turns.
    auto among = [](double value, auto at, int turns) {
        for (int k = 0; k < turns; ++k)
            if (static_cast<float>(at(k)) == static_cast<float>(value)) return true;
        return false;
    };
    for (const std::string& text : saved) {
        clap_test::MemoryIn in;
        in.data = text;
        ASSERT_TRUE(state->load(plugin, &in.stream));
        EXPECT_TRUE(among(rig.engine().getParameterValue(cutoff, false), cutoffAt, 64))
            << rig.engine().getParameterValue(cutoff, false);
        EXPECT_TRUE(among(rig.engine().getParameterValue(tune, false), tuneAt, 48))
            << rig.engine().getParameterValue(tune, false);
        EXPECT_TRUE(among(rig.engine().getParameterValue(link, false), linkAt, 24))
            << rig.engine().getParameterValue(link, false);
        const GridStructure loaded = inForce();
        EXPECT_TRUE(std::memcmp(&loaded, &arrangements[0], sizeof loaded) == 0 ||
                    std::memcmp(&loaded, &arrangements[1], sizeof loaded) == 0);
    }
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
