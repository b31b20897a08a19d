// A host that stops calling process without deactivating the instance or
// stopping its processing (a track switched off, a plug-in bypassed by
// leaving it out): the editor's edits made meanwhile reach the engine and
// the saved state, and the notes whose note-offs fell in the gap end when
// the host resumes, whether the gap shows in the host's steady time, in its
// transport or only in the time no block came.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ClapTestKit.h"
#include "OX_CLAP/OX_CLAP_Plugin.h"
#include "TestEnv.h"

// Named: the test program compiles its files in batches.
namespace clap_host_stops {

using clap_test::MemoryIn;
using clap_test::MemoryOut;
using clap_test::Rig;

constexpr uint32_t kBlock = 256;

double gStopsNow = 100.0;
double stopsClock() { return gStopsNow; }

std::string save(const Rig& rig) {
    MemoryOut out;
    EXPECT_TRUE(rig.ext<clap_plugin_state_t>(CLAP_EXT_STATE)->save(rig.host->plugin(), &out.stream));
    return out.data;
}

float peakOf(const Rig& rig) {
    float peak = 0.0f;
    for (uint32_t c = 0; c < 2; ++c)
        for (uint32_t i = 0; i < kBlock; ++i) peak = std::max(peak, std::fabs(rig.host->output(c)[i]));
    return peak;
}

// An active instance on a fake clock that the host has been processing.
struct Running {
    Rig rig;
    claphost::EventList none;
    explicit Running(claphost::HostOptions options = {})
        : rig(std::move(options), [](OX_CLAP_Plugin& p) { p.setClock(&stopsClock); }) {
        gStopsNow = 100.0;
        clap_test::activate(rig);
        for (int b = 0; b < 8; ++b) rig.host->process(kBlock, none);
    }
    int32_t cutoff() { return rig.engine().findParameterIndex("Filt1", "Cutoff"); }
    void edit(int32_t index, float value) {
        rig.plugin->queueGuiParameterEvent(
            {static_cast<uint32_t>(index), value, true, 0, static_cast<uint16_t>(CLAP_EVENT_PARAM_VALUE)});
    }
    // The host serves its main loop (timers and descriptors: the instance's
    // idle ticks) for a while; the instance's clock has moved `seconds` on by
    // its end. Each pump outlasts a resting instance's beat.
    void idle(double seconds) {
        const double beat = OX_CLAP_Plugin::kRestPeriodMs / 1000.0 + 0.1;
        rig.host->pump(beat);
        gStopsNow += seconds;
        rig.host->pump(beat);
    }
};

// Qtractor's "Activate" off: no process, no deactivate. An edit made then is
// in the state saved at once, and in the engine when the host comes back.
TEST(ClapHostStops, AnEditMadeWhileNoBlockComesIsInTheStateSavedAtOnce) {
    Running r;
    ASSERT_NE(r.rig.engine().getParameterValue(r.cutoff(), false), 94.0f);
    r.edit(r.cutoff(), 94.0f);
    const std::string state = save(r.rig);
    EXPECT_EQ(r.rig.engine().getParameterValue(r.cutoff(), false), 94.0f);
    Rig reopened;
    MemoryIn in;
    in.data = state;
    ASSERT_TRUE(reopened.ext<clap_plugin_state_t>(CLAP_EXT_STATE)->load(reopened.host->plugin(), &in.stream));
    EXPECT_EQ(reopened.engine().getParameterValue(r.cutoff(), false), 94.0f) << "kept at save";

    // The host re-reads the values it was not told of.
    const int32_t rescans = r.rig.host->rescanValues.load();
    r.idle(0.1);
    EXPECT_GT(r.rig.host->rescanValues.load(), rescans);
    // The host resumes: its block finds the engine free and the edit in it.
    EXPECT_EQ(r.rig.host->process(kBlock, r.none), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(r.rig.engine().getParameterValue(r.cutoff(), false), 94.0f);
    EXPECT_TRUE(r.rig.host->violations().empty()) << r.rig.host->violations().front();
}

// Nobody saves: once the host has sent no block for a while and left the
// edit unflushed as long, the idle tick takes it and tells the host, which
// marks its project changed.
TEST(ClapHostStops, TheIdleTickTakesTheEditOnceTheHostHasStopped) {
    Running r;
    r.edit(r.cutoff(), 94.0f);
    r.idle(0.2);
    EXPECT_NE(r.rig.engine().getParameterValue(r.cutoff(), false), 94.0f) << "a host that processes takes it itself";
    EXPECT_FALSE(r.rig.plugin->getBlockWatch().isStalled());
    const int32_t dirty = r.rig.host->markDirty.load();
    r.idle(1.5);
    EXPECT_TRUE(r.rig.plugin->getBlockWatch().isStalled());
    EXPECT_NE(r.rig.engine().getParameterValue(r.cutoff(), false), 94.0f) << "the host may flush it yet";
    r.idle(1.5);
    EXPECT_EQ(r.rig.engine().getParameterValue(r.cutoff(), false), 94.0f);
    EXPECT_GT(r.rig.host->markDirty.load(), dirty);
    EXPECT_GT(r.rig.host->rescanValues.load(), 0);
}

// A held chord whose note-offs fell in a gap ends when the host resumes; a
// host that left no gap hears it go on.
TEST(ClapHostStops, AChordWhoseNoteOffsFellInAGapIsSilentAfterIt) {
    enum class Gap { kNone, kSteadyTime, kTransport, kNoBlocks, kLoopBack };
    struct Case {
        const char* what;
        Gap gap;
        bool steadyTime;
        bool transport;
    };
    const Case cases[] = {
        {"no gap", Gap::kNone, true, true},
        {"the steady time runs on", Gap::kSteadyTime, true, false},
        {"the playing transport runs on (no steady time)", Gap::kTransport, false, true},
        {"no block for seconds (no steady time, no transport)", Gap::kNoBlocks, false, false},
        {"a loop jumps back (no gap)", Gap::kLoopBack, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        claphost::HostOptions options;
        options.steadyTime = c.steadyTime;
        Running r(options);
        clap_event_transport_t transport{};
        transport.header = {sizeof transport, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_TRANSPORT, 0};
        transport.flags = CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_BEATS_TIMELINE | CLAP_TRANSPORT_IS_PLAYING;
        transport.tempo = 120.0;
        const auto beats = [](double frames) {
            return static_cast<clap_beattime>(frames / 48000.0 * 2.0 * CLAP_BEATTIME_FACTOR);
        };
        const auto block = [&](const claphost::EventList& events) {
            if (c.transport) r.rig.host->setTransport(&transport);
            r.rig.host->process(kBlock, events);
            transport.song_pos_beats += beats(kBlock);
        };
        claphost::EventList chord;
        for (int16_t key : {48, 55, 64}) chord.addNote(CLAP_EVENT_NOTE_ON, 0, 0, key, 0.9);
        block(chord);
        float before = 0.0f;
        for (int b = 0; b < 20; ++b) {
            block(r.none);
            before = std::max(before, peakOf(r.rig));
        }
        ASSERT_GT(before, 1e-3f) << "the chord is heard";

        // Two seconds the host leaves the instance out: the chord's note-offs
        // fall in them and never arrive.
        const uint32_t gap = 2 * 48000;
        if (c.gap != Gap::kNone && c.gap != Gap::kLoopBack) {
            r.rig.host->leaveOut(gap);
            transport.song_pos_beats += beats(gap);
            if (c.gap == Gap::kNoBlocks) r.idle(2.0);
        }
        if (c.gap == Gap::kLoopBack) transport.song_pos_beats = 0;
        float after = 0.0f;
        for (int b = 0; b < 4; ++b) {
            block(r.none);
            after = std::max(after, peakOf(r.rig));
        }
        if (c.gap == Gap::kNone || c.gap == Gap::kLoopBack)
            EXPECT_GT(after, 1e-3f) << "the chord goes on";
        else
            EXPECT_LT(after, 1e-6f) << "the chord ended with the gap";
    }
}

}  // namespace clap_host_stops
