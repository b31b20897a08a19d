// Module objects from one region: made in order while a scope is open, from
// the heap otherwise, aligned as their type asks, and the region kept until
// its last object is gone; an engaged engine's modules in its region.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "EngagedEngineKit.h"
#include "OrvexFrame/engine/OX_ObjectRegion.h"
#include "OrvexFrame/engine/OX_StopWatch.h"

using enginetest::EngagedEngine;
using enginetest::RecordingModule;
using enginetest::TestModule;

namespace {

// A module of some extra bytes, to vary the sizes the region hands out.
template <size_t kBytes>
struct Sized : TestModule {
    Sized() : TestModule(nullptr, "Sized: Sized", {}) {}
    char payload[kBytes] = {};
};

struct alignas(64) Wide : TestModule {
    Wide() : TestModule(nullptr, "Wide: Wide", {}) {}
    float lanes[16] = {};
};

uintptr_t at(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// A region its test retires at the end, whatever objects are left.
struct Retiring {
    OX_ObjectRegion* region = new OX_ObjectRegion();
    ~Retiring() { OX_ObjectRegion::retire(region); }
};

}  // namespace

TEST(ObjectRegion, ObjectsMadeInAScopeFollowOneAnotherThereAndOthersComeFromTheHeap) {
    Retiring r;
    std::vector<std::unique_ptr<TestModule>> inside;
    std::unique_ptr<TestModule> between, after;
    {
        OX_ObjectRegion::Scope scope(r.region);
        EXPECT_EQ(OX_ObjectRegion::current(), r.region);
        inside.emplace_back(new Sized<8>());
        inside.emplace_back(new Sized<3000>());
        {
            // A scope without a region: the heap, until it closes.
            OX_ObjectRegion::Scope heap(nullptr);
            between.reset(new Sized<8>());
        }
        inside.emplace_back(new Sized<100>());
        inside.emplace_back(new Wide());
    }
    after.reset(new Sized<8>());
    EXPECT_EQ(OX_ObjectRegion::current(), nullptr);

    for (size_t i = 0; i < inside.size(); ++i) {
        EXPECT_EQ(OX_ObjectRegion::of(inside[i].get()), r.region) << i;
        EXPECT_TRUE(r.region->holds(inside[i].get())) << i;
        if (i > 0) {
            // Each right after the one before: its size and a word of room.
            EXPECT_GT(at(inside[i].get()), at(inside[i - 1].get())) << i;
            EXPECT_LE(at(inside[i].get()), at(inside[i - 1].get()) + sizeof(Sized<3000>) + 128) << i;
        }
    }
    // The first object starts the region's first page.
    EXPECT_LT(at(inside[0].get()) % 4096, 64u);
    for (TestModule* heap : {between.get(), after.get()}) {
        EXPECT_EQ(OX_ObjectRegion::of(heap), nullptr);
        EXPECT_FALSE(r.region->holds(heap));
    }
    EXPECT_EQ(r.region->liveBlocks(), 4u);
    inside.pop_back();
    EXPECT_EQ(r.region->liveBlocks(), 3u);
}

TEST(ObjectRegion, ObjectsKeepTheAlignmentTheirTypeAsks) {
    Retiring r;
    std::vector<std::unique_ptr<TestModule>> objects;
    // Blocks of sizes 16 bytes apart before each wide one, so that no wide
    // one finds a 64-byte boundary where the one before ended.
    TestModule* (*const makers[])() = {[]() -> TestModule* { return new Sized<8>(); },
                                        []() -> TestModule* { return new Sized<24>(); },
                                        []() -> TestModule* { return new Sized<40>(); },
                                        []() -> TestModule* { return new Sized<56>(); }};
    for (const bool inRegion : {false, true}) {
        OX_ObjectRegion::Scope scope(inRegion ? r.region : nullptr);
        for (auto make : makers) {
            objects.emplace_back(make());
            EXPECT_EQ(at(objects.back().get()) % 16, 0u) << inRegion;
            objects.emplace_back(new Wide());
            EXPECT_EQ(at(objects.back().get()) % 64, 0u) << inRegion;
            EXPECT_EQ(OX_ObjectRegion::of(objects.back().get()), inRegion ? r.region : nullptr);
        }
    }
    // One larger than a chunk takes a chunk of its own.
    OX_ObjectRegion::Scope scope(r.region);
    auto* large = new Sized<OX_ObjectRegion::kChunkBytes + 1000>();
    EXPECT_TRUE(r.region->holds(large));
    EXPECT_TRUE(r.region->holds(&large->payload[sizeof large->payload - 1]));
    auto* next = new Sized<8>();
    EXPECT_TRUE(r.region->holds(next));
    delete next;
    delete large;
}

TEST(ObjectRegion, ARetiredRegionLastsUntilItsLastObjectIsGone) {
    auto* region = new OX_ObjectRegion();
    TestModule* first = nullptr;
    TestModule* second = nullptr;
    {
        OX_ObjectRegion::Scope scope(region);
        first = new Sized<64>();
        second = new Sized<64>();
    }
    delete first;
    OX_ObjectRegion::retire(region);
    // The region's memory still holds the object left: it stays usable.
    EXPECT_STREQ(second->getName(), "Sized: Sized");
    EXPECT_EQ(region->liveBlocks(), 1u);
    delete second;  // and takes the region with it (the sanitizer trees see a leak or a double free)
}

TEST(ObjectRegion, AnEngagedEnginesModulesComeFromItsRegionInTheOrderMade) {
    RecordingModule* module = nullptr;
    EngagedEngine engine([&](EngagedEngine& e) { module = e.add(new RecordingModule(&e, "Mod: Module", {})); });
    engine.engage();
    ASSERT_EQ(engine.getEngageState(), 2);
    const OX_ObjectRegion* region = OX_ObjectRegion::of(engine.getRootCircuit());
    ASSERT_NE(region, nullptr);
    // The parameter core, the main circuit, the test's module, the stopwatch:
    // the heads a resting block reads, in one stretch.
    const std::vector<const void*> order = {engine.core(), engine.getRootCircuit(), module, engine.getStopWatch()};
    for (size_t i = 0; i < order.size(); ++i) {
        ASSERT_NE(order[i], nullptr) << i;
        EXPECT_EQ(OX_ObjectRegion::of(order[i]), region) << i;
        if (i > 0) EXPECT_GT(at(order[i]), at(order[i - 1])) << i;
    }
    // A module made later, away from the engagement, comes from the heap.
    std::unique_ptr<RecordingModule> late(new RecordingModule(&engine, "Late: Late", {}));
    EXPECT_EQ(OX_ObjectRegion::of(late.get()), nullptr);
}
