// MIDI learn against a map another thread holds: the thread delivering MIDI
// does not wait, and the idle tick makes the learn.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "ControllerTestKit.h"

using controllertest::LearnRig;

// While another thread holds the map, the MIDI thread does not wait: the
// learn is kept and made by the next idle tick.
TEST(MidiLearn, ABusyMapDefersTheLearnToTheIdleTick) {
    LearnRig rig;
    rig.learnMode(1, 2);
    rig.engine->setMidiLearnTarget(rig.big);
    std::mutex gate;
    std::condition_variable cv;
    bool held = false, release = false;
    std::thread holder([&] {
        std::lock_guard<std::mutex> map(rig.map.getMutex());
        std::unique_lock<std::mutex> lock(gate);
        held = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
    });
    {
        std::unique_lock<std::mutex> lock(gate);
        cv.wait(lock, [&] { return held; });
    }
    rig.cc(20, 64);
    EXPECT_EQ(rig.engine->getMidiLearnTargetCount(), 0);
    {
        std::lock_guard<std::mutex> lock(gate);
        release = true;
    }
    cv.notify_all();
    holder.join();
    EXPECT_TRUE(rig.rows().empty());
    rig.drainLog();
    ASSERT_EQ(rig.rows().size(), 1u);
    EXPECT_EQ(rig.rows()[0].parameter, rig.big);
    // The next controller reads the new row.
    rig.cc(20, 127);
    EXPECT_FLOAT_EQ(rig.value(rig.big), 127.0f);
}
