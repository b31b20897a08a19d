// The editor bridge's value cells read from another thread while the main
// thread edits and ticks: every read is a value someone set, and the pending
// values are only touched under their lock (ThreadSanitizer checks). One
// reader: a cell is valid for 999 further calls, which concurrent readers
// could outrun.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <thread>
#include <vector>

#include "ClapTestKit.h"
#include "OX_CLAP/OX_CLAP_View_Interface.h"
#include "OX_View/OX_ViewMan.h"

namespace {

TEST(ClapViewInterfaceThreads, ValueCellsAreReadSafelyWhileTheEditorEdits) {
    clap_test::Rig rig;
    auto bridge = std::make_unique<OX_CLAP_View_Interface>(rig.plugin);
    auto vm = std::make_unique<OX_ViewMan>(bridge.get());
    const int32_t cutoff = rig.engine().findParameterIndex("Filt1", "Cutoff");
    const float start = rig.engine().getParameterValue(cutoff, false);
    constexpr int kReaders = 1;
    constexpr int kEdits = 400;
    std::atomic<bool> done{false};
    std::atomic<int> bad{0};
    std::latch started(kReaders + 1);
    std::vector<std::thread> readers;
    for (int r = 0; r < kReaders; ++r)
        readers.emplace_back([&] {
            started.arrive_and_wait();
            while (!done.load()) {
                const float v = *static_cast<const float*>(bridge->getParameterValue(cutoff));
                // The start value or one of the edits (whole numbers 1..kEdits).
                if (v != start && !(v >= 1.0f && v <= kEdits && v == static_cast<float>(static_cast<int>(v)))) ++bad;
            }
        });
    started.arrive_and_wait();
    claphost::EventList none;
    for (int i = 1; i <= kEdits; ++i) {
        const float value = static_cast<float>(i);
        bridge->view_setParameter(cutoff, &value);
        if (i % 10 == 0) {
            bridge->onViewTimer();
            rig.host->flushParams(none);
        }
    }
    done.store(true);
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(bad.load(), 0);
    vm->beforeDelete();
    vm.reset();
    bridge.reset();
}

}  // namespace
