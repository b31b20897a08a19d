// The tap maps under concurrency: a render thread reads the published maps
// while another thread keeps changing the table. Every read sees one whole
// build (never a buffer being written) and the reader never waits.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "../product/ModSourceRack.h"
#include "ObjectLibrary/OX_ModMapper.h"

TEST(OX_ModMapperThreads, ReadersSeeWholeBuildsWhileTheTableChanges) {
    producttest::ModSourceRack rack;
    auto* mapper = new OX_ModMapper(nullptr, "MMap1: MMap1");
    mapper->allocateTapMaps();
    rack.add(mapper);
    OX_TapMapSlot* slot = mapper->getTapMaps();
    std::vector<float> steps(128);
    auto setTable = [&](float value) {
        for (float& s : steps) s = value;
        std::memcpy(mapper->params()->steps, steps.data(), sizeof(float) * 128);
        int32_t index = OX_ModMapper::kSteps;
        float v = 0.0f, context = 0.0f;
        mapper->parameterChanged(&index, &v, &context);
    };
    setTable(0.0f);  // the random table of engagement is no constant

    std::atomic<bool> stop{false};
    std::atomic<long> reads{0}, torn{0};
    std::thread render([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            OX_TapMapSlot::Reader reader(slot);
            const float* maps = reader.data();
            // A constant table: level 0 is that constant everywhere (guard
            // values included), the band-limited levels are silent.
            const float v = maps[0];
            for (int32_t e = 1; e < OX_TapMapSlot::kLevelStride; ++e)
                if (maps[e] != v) {
                    torn.fetch_add(1);
                    break;
                }
            for (int32_t j = 1; j < OX_TapMapSlot::kLevels; ++j)
                if (maps[j * OX_TapMapSlot::kLevelStride + 100] != 0.0f) torn.fetch_add(1);
            reads.fetch_add(1);
        }
    });

    const uint32_t generation = slot->getGeneration();
    for (int t = 1; t <= 200; ++t) setTable(float(t % 17) / 17.0f - 0.5f);
    // Let the reader see the last table a few times.
    const long seen = reads.load();
    while (reads.load() < seen + 10) std::this_thread::yield();
    stop = true;
    render.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(reads.load(), 10);
    EXPECT_GE(slot->getGeneration(), generation + 180);  // tables that repeat are no change
    OX_TapMapSlot::Reader last(slot);
    EXPECT_EQ(last.data()[5], float(200 % 17) / 17.0f - 0.5f);
}
