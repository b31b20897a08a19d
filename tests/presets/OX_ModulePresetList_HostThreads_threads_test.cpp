// The host hands the current preset's name over from its own thread while
// the editor's timer applies hand-overs: the last one given wins.
#include <gtest/gtest.h>

#include <thread>

#include "PresetListTestKit.h"

TEST(ModulePresetListThreads, HostHandOversFromAnotherThread) {
    velorin::test::FakeListHost host;
    ModulePresetList list(&host, "Velo", "Presets", "main", 0);
    list.createRootFolder();
    std::atomic<bool> done{false};
    std::thread hostThread([&] {
        for (int i = 0; i < 500; ++i) list.setPendingPresetFromHost("P" + std::to_string(i), ".vxp");
        done.store(true);
    });
    while (!done.load()) list.timerCallback();
    hostThread.join();
    list.timerCallback();
    EXPECT_EQ(list.getCurrentPresetName(), "P499");
    EXPECT_FALSE(list.hasPendingPreset());
}
