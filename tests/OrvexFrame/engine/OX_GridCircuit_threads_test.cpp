// The grid rearranged on one thread while the render runs it on another:
// every arrangement reaches the render whole (no module runs twice in a
// chunk, none runs while its cell is off for good), the render never waits,
// and the hand-over is free of data races.
#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <random>
#include <set>
#include <string>
#include <thread>

#include "GridTestKit.h"
#include "OrvexFrame/std/LogCapture.h"

using Rig = gridtest::GridRig<enginetest::TestParamCore>;

TEST(GridCircuitThreads, RearrangementsReachTheRenderWhole) {
    Rig rig;
    std::atomic<bool> done{false};
    std::atomic<int32_t> applied{0};
    velorin::test::StderrFile quiet;  // refused values log
    // The editor starts once the render runs, so its edits always meet spans.
    std::latch rendering(1);
    std::thread editor([&] {
        rendering.wait();
        std::mt19937 random(7);
        int32_t local = rig.gridParameter(0) - rig.grid->getParameterOffset();
        for (int32_t round = 0; round < 1500; ++round) {
            switch (random() % 5) {
                case 0: rig.grid->clearCells(); break;
                case 1: rig.grid->setCellOn(static_cast<int32_t>(random() % 4), 0, random() % 2 == 0); break;
                case 2:
                    rig.grid->setCell(0, static_cast<int32_t>(random() % 5), rig.indexOf(static_cast<int32_t>(random() % 4)),
                                      0, 0, 1);
                    break;
                case 3: {
                    GridStructure s = rig.grid->getStructure();
                    for (GridCell& cell : s.cells) cell.flags ^= random() % 2 ? GridStructure::kOn : 0u;
                    if (random() % 4 == 0) s.GridRows = 99;  // refused
                    rig.grid->setParameterComplex(&local, &s, sizeof s);
                    break;
                }
                default: rig.grid->applyStructure(); break;
            }
            applied.fetch_add(1, std::memory_order_relaxed);
        }
        done.store(true);
    });
    int32_t spans = 0;
    while (spans == 0 || !done.load() || rig.grid->hasPendingArrangement()) {
        const std::vector<gridtest::GridRun> runs = rig.render(1.0f);
        std::set<std::string> ran;
        for (const gridtest::GridRun& r : runs) {
            ASSERT_TRUE(ran.insert(r.module).second) << "a module runs once per chunk";
            ASSERT_EQ(r.input, 0);
            ASSERT_EQ(r.output, 0);
        }
        if (spans++ == 0) rendering.count_down();
    }
    editor.join();
    quiet.text();
    EXPECT_EQ(applied.load(), 1500);
    EXPECT_GT(spans, 0);

    // Once all is taken, the render runs exactly the cells that are on.
    const GridStructure s = rig.grid->getStructure();
    std::set<std::string> on;
    for (const GridCell& cell : s.cells)
        if (!cell.isEmpty() && (cell.flags & GridStructure::kOn)) on.insert(cell.name);
    std::set<std::string> ran;
    for (const gridtest::GridRun& r : rig.render()) ran.insert(r.module);
    EXPECT_EQ(ran, on);
}
