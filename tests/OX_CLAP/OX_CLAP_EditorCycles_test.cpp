// A host that opens and closes the editor again and again (every click on
// the plug-in's button in a mixer) must not see the heap grow: the product
// editor opened, painted and closed a hundred times in one process leaves
// the heap where it stood once the first few opens filled the process-wide
// caches (fonts, images, glyphs). A face per font per open once grew it by
// about 120 kB per cycle.
//
// The heap is counted exactly by the sanitizer's allocator where there is
// one (a quarter of the cycles tell enough there, each costs more), else by
// the C library's count of bytes in use, which also holds freed chunks
// kept for reuse: the bound leaves room for that, far below any leak.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstddef>
#include <cstdio>

#include "ClapTestKit.h"
#include "OX_CLAP/OX_CLAP_TestEditor.h"

extern "C" __attribute__((weak)) size_t __sanitizer_get_current_allocated_bytes();

namespace {

bool exactCount() { return __sanitizer_get_current_allocated_bytes != nullptr; }

size_t heapInUse() {
    return exactCount() ? __sanitizer_get_current_allocated_bytes() : mallinfo2().uordblks;
}

TEST(ClapEditorCycles, OpeningAndClosingTheEditorLeavesTheHeapAsItWas) {
    clap_test::MachineFolder machine;
    clap_test::FreshUser user;
    clap_test::Rig rig;
    ASSERT_NE(rig.plugin, nullptr);
    const auto* editor = rig.ext<velorin_test_editor_t>(VELORIN_EXT_TEST_EDITOR);
    const auto* gui = rig.ext<clap_plugin_gui_t>(CLAP_EXT_GUI);
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(gui, nullptr);
    const clap_plugin_t* p = rig.host->plugin();

    const int cycles = exactCount() ? 25 : 100;
    constexpr int kWarmUp = 5;
    // Per cycle on average after the warm-up: the caches settle far below it.
    constexpr size_t kBytesPerCycle = 2048;
    size_t settled = 0;
    for (int i = 0; i < cycles; ++i) {
        ASSERT_TRUE(editor->open(p, 1.0, nullptr, nullptr)) << "cycle " << i;
        // The first tick paints the whole editor, text and all.
        editor->advance(p, 0.32);
        gui->destroy(p);
        if (i + 1 == kWarmUp) settled = heapInUse();
    }
    const size_t after = heapInUse();
    const size_t bound = kBytesPerCycle * static_cast<size_t>(cycles - kWarmUp);
    EXPECT_LE(after, settled + bound) << "the heap grew by " << (after - settled) << " bytes over "
                                      << cycles - kWarmUp << " editor cycles";
    EXPECT_TRUE(rig.host->violations().empty()) << rig.host->violations().front();
}

}  // namespace
