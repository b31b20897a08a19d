// An instance with its editor closed and nothing to do rests on the host's
// main thread: no run-loop timer, a slow beat of its own while active (the
// looks in between on the lookout thread), nothing while inactive; what other threads and the host's calls leave
// brings the ordinary ticks back.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "TestEnv.h"
#include "guihost/ModalFiber.h"
#include "platform/runloop/RunLoop.h"
#include "Vst3TestKit.h"

namespace {

using namespace vst3test;

// The instance's steady clock, moved by hand past the awake second.
double gRestNow = 1000.0;
double restClock() { return gRestNow; }

struct RestRig : Rig {
    RestRig() : Rig("Velorin Test Host", true, false) {
        processor->setSteadyClock(&restClock);
        initialize();
    }
    // Lets the awake second pass and pumps until the instance rests,
    // looking in every `periodMs` (0: never) with no run-loop timer left.
    bool restsAt(uint32_t periodMs) {
        gRestNow += 2.0 * OX_VST3_Processor::kAwakeSeconds;
        for (int i = 0; i < 400; ++i) {
            app.pumpFor(0.005);
            if (processor->isResting() && processor->getLookPeriodMs() == periodMs && app.timerCount() == 0)
                return true;
        }
        return false;
    }
    bool awake() const {
        return !processor->isResting() && app.timerCount() == 1 &&
               processor->getLookPeriodMs() == OX_VST3_Processor::kTimerPeriodMs;
    }
    void blocks(int count, ParameterChanges* in = nullptr) {
        for (int i = 0; i < count; ++i) instance->process(512, in);
    }
    // Pumps until `done` or about two seconds.
    bool pumpUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 400 && !done(); ++i) app.pumpFor(0.005);
        return done();
    }
};

// Ordinary ticks for a second after start-up, then nothing while inactive
// and the slow beat while active; the blocks of a silent engine leave
// nothing that wakes it, and the run-loop timer never comes or goes inside
// its own call.
TEST(Vst3Rest, AClosedEditorIdleInstanceRests) {
    RestRig rig;
    ASSERT_TRUE(rig.initialized);
    EXPECT_TRUE(rig.awake());
    EXPECT_TRUE(rig.processor->hasRestBeat());
    EXPECT_EQ(rig.app.handlerCount(), 3u) << "the run loop's wake-up descriptor, the beat and its lookout";
    rig.app.pumpFor(0.1);
    EXPECT_FALSE(rig.processor->isResting()) << "within the awake second";

    ASSERT_TRUE(rig.restsAt(0));
    const int32_t quiet = rig.app.fdCalls;
    rig.app.pumpFor(0.7);
    EXPECT_EQ(rig.app.fdCalls, quiet) << "nothing wakes an idle inactive instance";

    ASSERT_EQ(rig.instance->activate(48000, 512), kResultOk);
    EXPECT_TRUE(rig.awake()) << "activation wakes it";
    rig.blocks(8);
    ASSERT_TRUE(rig.restsAt(OX_VST3_Processor::kRestPeriodMs));
    ASSERT_TRUE(rig.processor->isLookoutArmed());
    const int32_t beats = rig.app.fdCalls;
    const int64_t looks = rig.processor->getLookoutLooks();
    rig.app.pumpFor(1.2);
    EXPECT_GE(rig.processor->getLookoutLooks(), looks + 4) << "the lookout looks in on an active instance";
    EXPECT_GE(rig.app.fdCalls, beats + 1) << "and the beat once a second";
    // At most a call per look, with room for the run loop's own wake-ups;
    // far from the ordinary ticks' thirty-odd.
    EXPECT_LE(rig.app.fdCalls, beats + int32_t(1200 / OX_VST3_Processor::kRestPeriodMs) + 4);
    rig.blocks(40);
    rig.app.pumpFor(0.3);
    EXPECT_TRUE(rig.processor->isResting());
    EXPECT_EQ(rig.app.timerCount(), 0u);
    EXPECT_FALSE(rig.processor->hasMainThreadWork());
    EXPECT_EQ(rig.app.timerChangesInOnTimer, 0) << "a host may be walking its timers";
}

// What the audio thread leaves waits for the beat, with no run-loop timer:
// a program change the host sends in a block loads its preset and the host
// re-reads the values. What another thread leaves for an inactive instance
// comes through the run loop's descriptor.
TEST(Vst3Rest, WorkLeftByOtherThreadsReachesTheMainThread) {
    RestRig rig;
    ASSERT_EQ(rig.instance->activate(48000, 512), kResultOk);
    rig.blocks(4);
    ASSERT_TRUE(rig.restsAt(OX_VST3_Processor::kRestPeriodMs));

    const size_t restarts = rig.instance->handler.restarts.size();
    ParameterChanges program;
    program.add(OX_VST3_Processor::kProgramId, 3.0 / 127.0);
    rig.blocks(1, &program);
    EXPECT_TRUE(rig.pumpUntil([&] { return rig.instance->handler.restarts.size() > restarts; }))
        << "the beat takes the program change";
    EXPECT_EQ(rig.processor->getCurrentProgram(), 3);

    rig.instance->deactivate();
    ASSERT_TRUE(rig.restsAt(0));
    const size_t before = rig.instance->handler.restarts.size();
    std::thread worker(
        [&] { OX_VST3_Processor::audioManHostCallback(OX_VST3_Processor::kPresetChanged, 0, rig.processor); });
    worker.join();
    EXPECT_TRUE(rig.pumpUntil([&] { return rig.instance->handler.restarts.size() > before; }));
    EXPECT_EQ(rig.instance->handler.restarts.back() & kParamValuesChanged, kParamValuesChanged);
    EXPECT_EQ(rig.processor->getRestartFlags(), 0);
    EXPECT_EQ(rig.app.timerChangesInOnTimer, 0);
}

// At rest every beat, once a second, is a full look; the process's lookout
// thread looks in between and wakes the host's loop only for what it finds.
// What the audio thread leaves (a program change) is taken before the next
// beat.
TEST(Vst3Rest, TheLookoutTakesWorkBetweenBeats) {
    RestRig rig;
    ASSERT_EQ(rig.instance->activate(48000, 512), kResultOk);
    rig.blocks(4);
    ASSERT_TRUE(rig.restsAt(OX_VST3_Processor::kRestPeriodMs));
    ASSERT_TRUE(rig.processor->isLookoutArmed());
    // Pumps until `done` or about ten seconds.
    auto pumpLong = [&](const std::function<bool()>& done) {
        for (int i = 0; i < 2000 && !done(); ++i) rig.app.pumpFor(0.005);
        return done();
    };

    const int64_t beats0 = rig.processor->getBeats();
    const int64_t full0 = rig.processor->getFullLooks();
    const int64_t looks0 = rig.processor->getLookoutLooks();
    ASSERT_TRUE(pumpLong([&] { return rig.processor->getBeats() >= beats0 + 2; }));
    EXPECT_GE(rig.processor->getFullLooks() - full0, rig.processor->getBeats() - beats0) << "every beat is a full look";
    EXPECT_GE(rig.processor->getLookoutLooks() - looks0, 4) << "the lookout looks in between";
    EXPECT_TRUE(rig.processor->isResting());

    // Right after a beat the next is a second away.
    const int64_t beats1 = rig.processor->getBeats() + 1;
    ASSERT_TRUE(pumpLong([&] { return rig.processor->getBeats() >= beats1; }));
    const size_t restarts = rig.instance->handler.restarts.size();
    ParameterChanges program;
    program.add(OX_VST3_Processor::kProgramId, 3.0 / 127.0);
    rig.blocks(1, &program);
    // Blocks keep coming meanwhile, as a host sends them: the lookout asks
    // for the work, not for blocks that stopped.
    ASSERT_TRUE(pumpLong([&] {
        rig.blocks(1);
        return rig.instance->handler.restarts.size() > restarts;
    }));
    EXPECT_EQ(rig.processor->getBeats(), beats1) << "taken at the lookout's next look, before the next beat";
    EXPECT_GE(rig.processor->getLookoutAsks(), 1);
    EXPECT_EQ(rig.processor->getCurrentProgram(), 3);

    // Blocks that stop long ago by the instance's clock: the lookout's next
    // look has the main thread find the host stalled, before the next beat.
    const int64_t beats2 = rig.processor->getBeats() + 1;
    ASSERT_TRUE(pumpLong([&] { return rig.processor->getBeats() >= beats2; }));
    gRestNow += 2.0 * OX_HostBlockWatch::kStallSeconds;
    EXPECT_TRUE(rig.pumpUntil([&] { return rig.processor->getBlockWatch().isStalled(); }));
    EXPECT_EQ(rig.processor->getBeats(), beats2) << "found before the next beat";
}

// The host's own main-thread calls that leave work wake a resting instance.
TEST(Vst3Rest, HostCallsThatLeaveWorkWakeIt) {
    RestRig rig;
    const std::string saved = rig.instance->saveState();
    const std::pair<const char*, std::function<void()>> calls[] = {
        {"activate", [&] { rig.instance->activate(48000, 512); }},
        {"deactivate", [&] { rig.instance->deactivate(); }},
        {"state load",
         [&] {
             MemoryStream stream(saved);
             EXPECT_EQ(rig.instance->loadState(stream), kResultOk);
         }},
        {"program", [&] { rig.controller().setParamNormalized(OX_VST3_Processor::kProgramId, 5.0 / 127.0); }},
        {"component handler",
         [&] {
             rig.controller().setComponentHandler(nullptr);
             rig.controller().setComponentHandler(&rig.instance->handler);
         }},
    };
    bool active = false;
    for (const auto& [what, call] : calls) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(rig.restsAt(active ? OX_VST3_Processor::kRestPeriodMs : 0));
        call();
        EXPECT_TRUE(rig.awake());
        active = std::string(what) == "activate" || (active && std::string(what) != "deactivate");
    }
    EXPECT_EQ(rig.app.timerChangesInOnTimer, 0);
}

// Two instances in one process: the first's work waits for a popup, the
// second rests inactive. What a worker thread leaves for the resting one
// reaches it through the run loop's wake-up even when the host calls the
// waiting instance's handler first: the parked call reads only its own
// descriptor, never the other's.
TEST(Vst3Rest, WorkLeftForARestingInstanceReachesItWhileAnotherWaitsForAPopup) {
    namespace modal = platform::x11::modal;
    struct Popup : modal::Waiter {
        void serve() override {}
        void dismiss() override {}
    } popup;
    RestRig waiting, resting;
    {
        platform::runloop::OwnerScope owner(waiting.processor);
        platform::runloop::RunLoop::main()->perform([&popup] { modal::park(popup); });
    }
    ASSERT_TRUE(waiting.pumpUntil([&] { return modal::isParked(waiting.processor); }));
    ASSERT_TRUE(resting.restsAt(0));

    const size_t before = resting.instance->handler.restarts.size();
    std::thread worker(
        [&] { OX_VST3_Processor::audioManHostCallback(OX_VST3_Processor::kPresetChanged, 0, resting.processor); });
    worker.join();
    waiting.app.pump();
    EXPECT_TRUE(resting.pumpUntil([&] { return resting.instance->handler.restarts.size() > before; }))
        << "the preset change waits for the other instance's popup";
    EXPECT_TRUE(modal::isParked(waiting.processor));
    modal::dismissAndResume(popup);
    EXPECT_FALSE(modal::isParked());
}

}  // namespace
