// The instance core: start-up, the routing of engine callbacks to the main
// and audio threads through the rings, latency changes, the main-thread
// services that keep the engine's idle tick running, sample rate and
// render mode.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ClapTestKit.h"
#include "OrvexFrame/std/OX_STD.h"
#include "OrvexFrame/engine/OX_Globals.h"

namespace {

using clap_test::Rig;

void raise(OX_CLAP_Plugin* p, int32_t code, int32_t value = 0) { OX_CLAP_Plugin::audioManHostCallback(code, value, p); }

TEST(ClapPlugin, StartUpIdentifiesTheHostAndTheApi) {
    claphost::HostOptions options;
    options.name = "Clap-As-VST3-Wrapper";
    options.version = "0.11.0";
    testing::internal::CaptureStderr();
    Rig rig(options);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_NE(rig.plugin, nullptr);
    EXPECT_STREQ(rig.engine().getPluginAPI(), "VST3*");
    EXPECT_STREQ(rig.engine().getHostName(), "Clap-As-VST3-Wrapper");
    EXPECT_NE(log.find("Wrapper Version: 0.11.0"), std::string::npos);
    EXPECT_NE(log.find("CLAP host supports thread pool: yes"), std::string::npos);
    EXPECT_NE(log.find("OX_CLAP_Plugin::init with latency of"), std::string::npos);
    EXPECT_EQ(rig.engine().getRenderMode(), 0);
    EXPECT_EQ(rig.plugin->getCurrentConfig().id, 1u) << "stereo by default";
    EXPECT_TRUE(rig.engine().hasHostPool());

    Rig plain;
    EXPECT_STREQ(plain.engine().getPluginAPI(), "CLAP");
}

// Warnings and errors of the log also reach the host's log, each kind of
// message once; ordinary lines stay in the plug-in's log, and a destroyed
// instance hands nothing on. Exits 0 when so, else 1 with what was heard.
[[noreturn]] void forwardCheck() {
    testing::internal::CaptureStderr();
    std::vector<std::string> heard;
    bool made = false;
    {
        Rig rig;
        made = rig.plugin != nullptr;
        const size_t before = made ? rig.host->logLines().size() : 0;
        for (int i = 1; i <= 3; ++i) OX_STD::print("ERROR: the forward test failed %d time(s)", i);
        OX_STD::print("Warning: the forward test %s", "warns");
        OX_STD::print("%s", "ALERT! the forward test alerts");
        OX_STD::print("the forward test says %s", "something ordinary");
        if (made) {
            const std::vector<std::string> lines = rig.host->logLines();
            heard.assign(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end());
        }
    }
    OX_STD::print("ERROR: the forward test after the instance is gone");
    testing::internal::GetCapturedStderr();
    const std::vector<std::string> want{std::to_string(CLAP_LOG_ERROR) + " ERROR: the forward test failed 1 time(s)",
                                        std::to_string(CLAP_LOG_WARNING) + " Warning: the forward test warns",
                                        std::to_string(CLAP_LOG_ERROR) + " ALERT! the forward test alerts"};
    if (made && heard == want) std::exit(0);
    std::fprintf(stderr, "instance made: %d; the host heard %zu line(s):\n", made ? 1 : 0, heard.size());
    for (const std::string& line : heard) std::fprintf(stderr, "  %s\n", line.c_str());
    std::exit(1);
}

// Each kind is heard once per process, at most 64 kinds: the check runs in a
// process of its own, whose budget no earlier test of this program has spent.
TEST(ClapPlugin, WarningsAndErrorsReachTheHostsLogOncePerKind) {
    EXPECT_EXIT(forwardCheck(), testing::ExitedWithCode(0), "");
}

TEST(ClapPlugin, HostTimerRunsTheIdleTickUntilDestroy) {
    Rig rig;
    EXPECT_TRUE(rig.plugin->isTimerRegistered());
    EXPECT_EQ(rig.host->timerCount(), 1);
    EXPECT_EQ(rig.host->fdCount(), 3) << "the run loop's wake-up descriptor, the resting beat and its lookout";
    // The engine's idle tick reports the voice count to the host.
    ASSERT_TRUE(rig.host->pumpUntil([&] { return rig.host->voiceInfoChanged.load() > 0; }, 20.0));
    ASSERT_TRUE(rig.host->activate(48000, 16, 512));
    rig.host->deactivate();
    EXPECT_EQ(rig.host->timerCount(), 1) << "deactivation keeps the timer";
    rig.host->destroy();
    EXPECT_EQ(rig.host->timerCount(), 0);
    EXPECT_EQ(rig.host->fdCount(), 0);
    EXPECT_TRUE(rig.host->violations().empty()) << rig.host->violations().front();
}

TEST(ClapPlugin, WithoutTimerSupportTheHostCallsBack) {
    claphost::HostOptions options;
    options.offers = claphost::kOfferAll & ~(claphost::kOfferTimerSupport | claphost::kOfferPosixFd);
    Rig rig(options);
    EXPECT_FALSE(rig.plugin->isTimerRegistered());
    EXPECT_GE(rig.host->requestCallback.load(), 1);
    rig.host->pumpOnce();  // on_main_thread runs the loop
    ASSERT_TRUE(rig.host->activate(48000, 16, 512));
    claphost::EventList none;
    rig.host->setBuffers(2, 0, 512);
    const int32_t before = rig.host->requestCallback.load();
    for (int i = 0; i < 8; ++i) rig.host->process(512, none);
    EXPECT_GT(rig.host->requestCallback.load(), before) << "processing keeps asking for the main thread";
    EXPECT_TRUE(rig.host->violations().empty());
}

// --- rest: an instance with its editor closed and nothing to do ---------------------------

// The instances' clock, moved by hand past the awake second.
double gRestNow = 1000.0;
double restClock() { return gRestNow; }

struct RestRig : Rig {
    explicit RestRig(claphost::HostOptions options = {})
        : Rig(std::move(options), [](OX_CLAP_Plugin& p) { p.setClock(&restClock); }) {}
    // Lets the awake second pass and pumps until the instance looks every
    // `periodMs` (0: never) and its host timer is as a rest leaves it.
    bool restsAt(uint32_t periodMs) {
        gRestNow += 2.0 * OX_CLAP_Plugin::kAwakeSeconds;
        return host->pumpUntil(
            [&] {
                return plugin->isResting() && plugin->getLookPeriodMs() == periodMs &&
                       host->timerCount() == (plugin->hasRestBeat() || periodMs == 0 ? 0 : 1);
            },
            10.0);
    }
    void activate() {
        host->setBuffers(2, 0, 512);
        ASSERT_TRUE(host->activate(48000, 16, 512));
    }
    void blocks(int count, const claphost::EventList& events) {
        for (int i = 0; i < count; ++i) host->process(512, events);
    }
};

// Ordinary ticks for a second after start-up, then none while inactive and
// while active the lookout's looks on its own thread, with the slow beat
// (a descriptor of the instance's own, with no host timer left) calling the
// host's main thread about once a second; the blocks of a silent engine
// ask for nothing.
TEST(ClapRest, AClosedEditorIdleInstanceRests) {
    RestRig rig;
    EXPECT_EQ(rig.plugin->getTimerPeriodMs(), OX_CLAP_Plugin::kTimerPeriodMs);
    rig.host->pump(0.2);
    EXPECT_FALSE(rig.plugin->isResting()) << "within the awake second";
    ASSERT_TRUE(rig.restsAt(0));
    EXPECT_EQ(rig.host->timerCount(), 0);
    EXPECT_TRUE(rig.plugin->hasRestBeat());
    EXPECT_EQ(rig.host->fdCount(), 3) << "the run loop's wake-up descriptor, the (disarmed) beat and the lookout's stay";
    EXPECT_FALSE(rig.plugin->isLookoutArmed());
    const int32_t fdFires = rig.host->fdFires.load();
    rig.host->pump(0.7);
    EXPECT_EQ(rig.host->fdFires.load(), fdFires) << "nothing wakes an idle inactive instance";

    rig.activate();
    EXPECT_EQ(rig.plugin->getTimerPeriodMs(), OX_CLAP_Plugin::kTimerPeriodMs) << "activation wakes it";
    claphost::EventList none;
    rig.blocks(8, none);
    ASSERT_TRUE(rig.restsAt(OX_CLAP_Plugin::kRestPeriodMs));
    EXPECT_EQ(rig.host->timerCount(), 0);
    EXPECT_TRUE(rig.plugin->isLookoutArmed());
    // Blocks that stop bring the lookout's calls until the host counts as
    // stalled; a host that processes hears from it only at the beat.
    const auto looked = [&](double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            rig.blocks(1, none);
            rig.host->pump(0.01);
        }
    };
    looked(0.3);
    const int32_t fires = rig.host->fdFires.load();
    const int64_t looks = rig.plugin->getLookoutLooks();
    const int64_t asks = rig.plugin->getLookoutAsks();
    looked(2.2);
    EXPECT_GE(rig.host->fdFires.load(), fires + 1) << "the beat looks in on an active instance";
    // A beat a second, with room for the run loop's own wake-ups; far from
    // the lookout's five a second.
    constexpr int32_t kBeatMs = OX_CLAP_Plugin::kRestPeriodMs * OX_CLAP_Plugin::kBeatsPerFullLook;
    EXPECT_LE(rig.host->fdFires.load(), fires + 2200 / kBeatMs + 3);
    EXPECT_GE(rig.plugin->getLookoutLooks(), looks + 2200 / OX_CLAP_Plugin::kRestPeriodMs - 4);
    EXPECT_EQ(rig.plugin->getLookoutAsks(), asks) << "nothing for the main thread";
    const int32_t asked = rig.host->requestCallback.load();
    rig.blocks(40, none);
    EXPECT_EQ(rig.host->requestCallback.load(), asked);
    EXPECT_FALSE(rig.plugin->hasMainThreadWork());
    EXPECT_EQ(rig.host->timerChangesInOnTimer.load(), 0) << "a host may be iterating its timers";
    EXPECT_TRUE(rig.host->violations().empty()) << rig.host->violations().front();
}

// At rest the lookout looks every kRestPeriodMs on its own thread, and the
// beat, once in kBeatsPerFullLook of those periods, brings the full look
// (the run loop with the engine's idle tick) alone. A host that never
// answers the instance's requests for the main thread still has what the
// audio thread left (here a new voice count) taken at the lookout's next
// look, and blocks that stop are found stalled at its pace: neither waits
// for the next beat.
TEST(ClapRest, TheLookoutTakesStallsAndWorkBetweenBeats) {
    claphost::HostOptions options;
    options.answerCallbacks = false;
    RestRig rig(options);
    rig.activate();
    claphost::EventList none;
    rig.blocks(4, none);
    ASSERT_TRUE(rig.restsAt(OX_CLAP_Plugin::kRestPeriodMs));
    ASSERT_TRUE(rig.plugin->isLookoutArmed());

    const int64_t beats0 = rig.plugin->getBeats();
    const int64_t full0 = rig.plugin->getFullLooks();
    ASSERT_TRUE(rig.host->pumpUntil([&] { return rig.plugin->getBeats() >= beats0 + 2; }, 20.0));
    EXPECT_EQ(rig.plugin->getFullLooks() - full0, rig.plugin->getBeats() - beats0) << "every beat is a full look";
    EXPECT_TRUE(rig.plugin->isResting());
    EXPECT_FALSE(rig.plugin->getBlockWatch().isStalled()) << "the instance's clock stands still";

    // Right after a beat the next is a second away. The blocks stopped
    // long ago by the instance's clock: the lookout's next look has the
    // main thread find the host stalled.
    const int64_t beats1 = rig.plugin->getBeats() + 1;
    ASSERT_TRUE(rig.host->pumpUntil([&] { return rig.plugin->getBeats() >= beats1; }, 20.0));
    gRestNow += 2.0 * OX_HostBlockWatch::kStallSeconds;
    EXPECT_TRUE(rig.host->pumpUntil([&] { return rig.plugin->getBlockWatch().isStalled(); }, 0.8));
    EXPECT_EQ(rig.plugin->getBeats(), beats1) << "found before the next beat";
    // A host found stalled hears from the lookout no more.
    const int64_t asks = rig.plugin->getLookoutAsks();
    rig.host->pump(0.7);
    EXPECT_LE(rig.plugin->getLookoutAsks(), asks + 1);

    const int64_t beats2 = rig.plugin->getBeats() + 1;
    ASSERT_TRUE(rig.host->pumpUntil([&] { return rig.plugin->getBeats() >= beats2; }, 20.0));
    const ParamInfo* voices = rig.engine().findParameter("VCC", "Voices");
    ASSERT_NE(voices, nullptr);
    const int32_t voiceInfo = rig.host->voiceInfoChanged.load();
    const int32_t asked = rig.host->requestCallback.load();
    claphost::EventList change;
    change.addParamValue(0, static_cast<clap_id>(voices->automationIndex), 1.0);
    rig.blocks(1, change);
    EXPECT_GT(rig.host->requestCallback.load(), asked) << "asked, and never answered";
    ASSERT_TRUE(rig.host->pumpUntil([&] { return rig.host->voiceInfoChanged.load() > voiceInfo; }, 20.0));
    EXPECT_EQ(rig.plugin->getBeats(), beats2) << "taken at the lookout's next look, before the next beat";
    EXPECT_TRUE(rig.host->violations().empty()) << rig.host->violations().front();
}

// What other threads leave for the main thread reaches the host through a
// callback the instance asks for, with no timer running: a parameter the
// host changes on the audio thread that changes the voices (the host hears
// the new voice count), and a preset change a worker reports (the host
// re-reads the values and marks the session changed).
TEST(ClapRest, WorkLeftByOtherThreadsReachesTheHostWithoutATimer) {
    RestRig rig;
    rig.activate();
    claphost::EventList none;
    rig.blocks(4, none);
    ASSERT_TRUE(rig.restsAt(OX_CLAP_Plugin::kRestPeriodMs));

    const ParamInfo* voices = rig.engine().findParameter("VCC", "Voices");
    ASSERT_NE(voices, nullptr);
    const int32_t voiceInfo = rig.host->voiceInfoChanged.load();
    int32_t asked = rig.host->requestCallback.load();
    claphost::EventList change;
    change.addParamValue(0, static_cast<clap_id>(voices->automationIndex), 1.0);
    rig.blocks(1, change);
    EXPECT_GT(rig.host->requestCallback.load(), asked) << "the audio thread asks for the main thread";
    rig.host->pumpOnce();
    EXPECT_GT(rig.host->voiceInfoChanged.load(), voiceInfo);

    // The instance is awake again: back to rest, and inactive.
    rig.host->deactivate();
    ASSERT_TRUE(rig.restsAt(0));
    asked = rig.host->requestCallback.load();
    const int32_t dirty = rig.host->markDirty.load();
    const int32_t rescans = rig.host->rescanValues.load();
    std::thread worker([&] { raise(rig.plugin, OX_CLAP_Plugin::kPresetChanged); });
    worker.join();
    EXPECT_GT(rig.host->requestCallback.load(), asked) << "the worker asks for the main thread";
    EXPECT_EQ(rig.host->timerCount(), 0);
    rig.host->pumpOnce();
    EXPECT_GT(rig.host->markDirty.load(), dirty);
    EXPECT_GT(rig.host->rescanValues.load(), rescans);
    EXPECT_EQ(rig.plugin->getMainRingSize(), 0u);
    EXPECT_TRUE(rig.host->violations().empty()) << rig.host->violations().front();
}

// The host's own main-thread calls that leave work for the ticks wake a
// resting instance.
TEST(ClapRest, HostCallsThatLeaveWorkWakeIt) {
    RestRig rig;
    const std::string state = [&] {
        clap_test::MemoryOut out;
        EXPECT_TRUE(rig.ext<clap_plugin_state_t>(CLAP_EXT_STATE)->save(rig.host->plugin(), &out.stream));
        return out.data;
    }();
    const ParamInfo* cutoff = rig.engine().findParameter("Filt1", "Cutoff");
    ASSERT_NE(cutoff, nullptr);
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"activate", [&] { rig.activate(); }},
        {"deactivate", [&] { rig.host->deactivate(); }},
        {"state load",
         [&] {
             clap_test::MemoryIn in;
             in.data = state;
             EXPECT_TRUE(rig.ext<clap_plugin_state_t>(CLAP_EXT_STATE)->load(rig.host->plugin(), &in.stream));
         }},
        {"flush",
         [&] {
             claphost::EventList events;
             events.addParamValue(0, static_cast<clap_id>(cutoff->automationIndex), 60.0);
             rig.host->flushParams(events);
         }},
    };
    for (const auto& [what, call] : calls) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(rig.restsAt(rig.host->isActive() ? OX_CLAP_Plugin::kRestPeriodMs : 0));
        call();
        EXPECT_FALSE(rig.plugin->isResting());
        EXPECT_EQ(rig.plugin->getTimerPeriodMs(), OX_CLAP_Plugin::kTimerPeriodMs);
        EXPECT_EQ(rig.plugin->getLookPeriodMs(), OX_CLAP_Plugin::kTimerPeriodMs) << "the beat is off";
    }
    EXPECT_TRUE(rig.host->violations().empty()) << rig.host->violations().front();
}

TEST(ClapPlugin, FullAudioRingDropsWithALogLine) {
    Rig rig;
    // Raised on the main thread while nothing processes: all wait for the
    // audio thread.
    for (int i = 0; i < 1023; ++i) raise(rig.plugin, OX_CLAP_Plugin::kMidiAssignments);
    EXPECT_EQ(rig.plugin->getAudioRingSize(), 1023u);
    testing::internal::CaptureStderr();
    raise(rig.plugin, OX_CLAP_Plugin::kMidiAssignments);
    rig.plugin->drainDeferredLog();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rig.plugin->getAudioRingSize(), 1023u);
    EXPECT_NE(log.find("CLAP: Host Callback couldn't be enqueued and will be dropped!"), std::string::npos);

    // The next process call empties it.
    ASSERT_TRUE(rig.host->activate(48000, 16, 256));
    rig.host->setBuffers(2, 0, 256);
    claphost::EventList none;
    rig.host->process(256, none);
    EXPECT_EQ(rig.plugin->getAudioRingSize(), 0u);
}

TEST(ClapPlugin, PresetChangeOnTheAudioThreadReachesTheHostOnTheMainThread) {
    Rig rig;
    // The host records any of its functions called on the wrong thread.
    rig.host->runOnAudioThread([&] { raise(rig.plugin, OX_CLAP_Plugin::kPresetChanged); });
    ASSERT_TRUE(rig.host->pumpUntil([&] { return rig.host->markDirty.load() > 0; }, 20.0));
    EXPECT_EQ(rig.host->rescanValues.load(), 1);
    EXPECT_EQ(rig.host->markDirty.load(), 1);

    raise(rig.plugin, OX_CLAP_Plugin::kParameterTitles);  // on the main thread, inactive: a full rescan at once
    EXPECT_EQ(rig.host->rescanOther.load(), 1);
    EXPECT_EQ(rig.host->markDirty.load(), 2);
    EXPECT_TRUE(rig.host->violations().empty()) << rig.host->violations().front();
}

// Ranges may be re-read only while inactive: an active instance refreshes its
// texts, asks for one restart however often the ranges change, and rescans
// everything once the host has deactivated it (next idle tick, or before the
// next activation).
TEST(ClapPlugin, RangeChangeWhileActiveRescansFullyAtDeactivation) {
    Rig rig;
    ASSERT_TRUE(rig.host->activate(48000, 16, 256));
    raise(rig.plugin, OX_CLAP_Plugin::kParameterTitles);
    raise(rig.plugin, OX_CLAP_Plugin::kParameterTitles);
    EXPECT_EQ(rig.host->rescanText.load(), 2);
    EXPECT_EQ(rig.host->rescanOther.load(), 0);
    EXPECT_EQ(rig.host->requestRestart.load(), 1);
    rig.host->deactivate();
    ASSERT_TRUE(rig.host->activate(48000, 16, 256));  // restarted before an idle tick
    EXPECT_EQ(rig.host->rescanOther.load(), 1);
    raise(rig.plugin, OX_CLAP_Plugin::kParameterTitles);
    rig.host->deactivate();
    ASSERT_TRUE(rig.host->pumpUntil([&] { return rig.host->rescanOther.load() == 2; }, 20.0));
    ASSERT_TRUE(rig.host->activate(48000, 16, 256));
    rig.host->deactivate();
    EXPECT_EQ(rig.host->rescanOther.load(), 2);  // nothing pending any more
    EXPECT_TRUE(rig.host->violations().empty()) << rig.host->violations().front();
}

TEST(ClapPlugin, WithoutThreadCheckCallbacksRouteByTheRecordedThreads) {
    claphost::HostOptions options;
    options.offers = claphost::kOfferAll & ~claphost::kOfferThreadCheck;
    testing::internal::CaptureStderr();
    Rig rig(options);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Cannot use thread checks!"), std::string::npos);
    rig.host->runOnAudioThread([&] { raise(rig.plugin, OX_CLAP_Plugin::kPresetChanged); });
    ASSERT_TRUE(rig.host->pumpUntil([&] { return rig.host->rescanValues.load() > 0; }, 20.0));
    raise(rig.plugin, OX_CLAP_Plugin::kPresetChanged);
    EXPECT_EQ(rig.host->rescanValues.load(), 2);
    EXPECT_TRUE(rig.host->violations().empty()) << rig.host->violations().front();
}

TEST(ClapPlugin, LatencyChangeWhileInactiveIsAnnouncedAtTheNextActivation) {
    Rig rig;
    testing::internal::CaptureStderr();
    raise(rig.plugin, OX_CLAP_Plugin::kLatencyChanged, 48);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("asks for restart in order to notify about latency change to 48 samples"), std::string::npos);
    EXPECT_EQ(rig.host->requestRestart.load(), 1);
    EXPECT_EQ(rig.host->latencyChanged.load(), 0);
    ASSERT_TRUE(rig.host->activate(48000, 16, 512));
    EXPECT_EQ(rig.host->latencyChanged.load(), 1);
    rig.host->deactivate();
    ASSERT_TRUE(rig.host->activate(48000, 16, 512));
    EXPECT_EQ(rig.host->latencyChanged.load(), 1) << "announced once";

    // While active the host restarts the instance, which announces it.
    raise(rig.plugin, OX_CLAP_Plugin::kLatencyChanged, 64);
    rig.host->pumpOnce();
    EXPECT_EQ(rig.host->latencyChanged.load(), 2);
    EXPECT_TRUE(rig.host->violations().empty()) << rig.host->violations().front();
}

TEST(ClapPlugin, ActivationSetsTheSampleRateAndTheRenderModeSwitches) {
    Rig rig;
    ASSERT_TRUE(rig.host->activate(44100, 32, 1024));
    const OX_Globals* g = rig.engine().getGlobals();
    EXPECT_EQ(g->sampleRate, 44100.0f);
    EXPECT_EQ(g->sampleRateInt, 44100);
    EXPECT_DOUBLE_EQ(g->sampleRateD, 44100.0);
    EXPECT_DOUBLE_EQ(g->samplePeriodD, 1.0 / 44100.0);
    EXPECT_FLOAT_EQ(g->frequencyBasePerSample, g->frequencyBase / 44100.0f);
    const auto* latency = rig.ext<clap_plugin_latency_t>(CLAP_EXT_LATENCY);
    EXPECT_EQ(latency->get(rig.host->plugin()), static_cast<uint32_t>(rig.engine().getProcessDescription()->latency));
    rig.host->deactivate();

    const auto* render = rig.ext<clap_plugin_render_t>(CLAP_EXT_RENDER);
    EXPECT_FALSE(render->has_hard_realtime_requirement(rig.host->plugin()));
    EXPECT_TRUE(render->set(rig.host->plugin(), CLAP_RENDER_OFFLINE));
    EXPECT_EQ(rig.engine().getRenderMode(), 1);
    EXPECT_TRUE(render->set(rig.host->plugin(), CLAP_RENDER_REALTIME));
    EXPECT_EQ(rig.engine().getRenderMode(), 0);
    EXPECT_FALSE(render->set(rig.host->plugin(), 7));
    EXPECT_EQ(rig.engine().getRenderMode(), 0);
    EXPECT_EQ(rig.ext<void>(CLAP_EXT_VOICE_INFO), nullptr) << "voice info is not offered";
    EXPECT_NE(rig.ext<void>("DISABLED"), nullptr);
}

TEST(ClapPlugin, VoiceCallbacksFillTheAudioThreadRecords) {
    Rig rig;
    // Raised off the audio thread (a voice worker): queued, taken at process.
    raise(rig.plugin, OX_CLAP_Plugin::kVoiceCounts, (24 << 16) | 5);
    EXPECT_EQ(rig.plugin->getVoiceCount(), 16);
    ASSERT_TRUE(rig.host->activate(48000, 16, 256));
    rig.host->setBuffers(2, 0, 256);
    claphost::EventList none;
    rig.host->process(0, none);  // takes the ring without rendering
    EXPECT_EQ(rig.plugin->getVoiceCount(), 5);
    EXPECT_EQ(rig.plugin->getVoiceCapacity(), 24);
}

TEST(ClapPlugin, UnknownCodesAreDroppedWithALogLine) {
    Rig rig;
    testing::internal::CaptureStderr();
    for (int32_t code : {0, 4, 6, 13, 99}) raise(rig.plugin, code);
    raise(rig.plugin, OX_CLAP_Plugin::kKeyStates);
    raise(rig.plugin, OX_CLAP_Plugin::kIdleFlush);
    rig.plugin->drainDeferredLog();
    const std::string log = testing::internal::GetCapturedStderr();
    size_t count = 0;
    for (size_t at = 0; (at = log.find("Detecting thread for hostcallback message failed!", at)) != std::string::npos;
         ++at)
        ++count;
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(rig.plugin->getAudioRingSize() + rig.plugin->getMainRingSize(), 0u);
}

}  // namespace
