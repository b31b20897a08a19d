// Control-entry routing: each entry's target decides the circuit that
// applies it (list A) and the one that undoes it (list B); entries without a
// continuous target stay out; the render rebuilds the routing when asked.
#include <gtest/gtest.h>

#include "EngineTestKit.h"

using enginetest::TestEngine;
using enginetest::TestModule;
using enginetest::TestParamCore;

namespace {

// main > (PCore, Sub > (Inner), After, Ints): four control entries.
struct RoutingRig {
    RoutingRig() {
        core = new TestParamCore(&engine);
        engine.setParameterCore(core);
        nested = new OX_CircuitObject(&engine, "Sub: Sub", 2, 0);
        engine.buildMainCircuit(nested);
        TestModule::Options floats;
        floats.parameters = 2;
        inner = new TestModule(&engine, "In: Inner", floats);
        nested->add(inner);
        after = new TestModule(&engine, "Aft: After", floats);
        engine.buildMainCircuit(after);
        TestModule::Options integers;
        integers.parameters = 1;
        integers.parameterKind = ParamInfo::kInteger;
        ints = new TestModule(&engine, "Int: Integers", integers);
        engine.buildMainCircuit(ints);
        engine.layoutObjectTree();
        core->build();
        g = engine.getGlobals();
    }
    // The internal index of a module's local parameter.
    int32_t index(OX_AudioObject* module, int32_t local) {
        for (size_t i = 0; i < core->table.size(); ++i)
            if (core->table[i].moduleId == module->getObjectId() && core->table[i].localIndex == local)
                return static_cast<int32_t>(i);
        return -1;
    }
    std::vector<int32_t> listA(int32_t k) const {
        return {g->circuitEntryValuesA + k * g->numControlEntries,
                g->circuitEntryValuesA + k * g->numControlEntries + g->circuitValuesA[k]};
    }
    std::vector<int32_t> listB(int32_t k) const {
        return {g->circuitEntryValuesB + k * g->numControlEntries,
                g->circuitEntryValuesB + k * g->numControlEntries + g->circuitValuesB[k]};
    }

    TestEngine engine{2, 4};
    TestParamCore* core = nullptr;
    OX_CircuitObject* nested = nullptr;
    TestModule* inner = nullptr;
    TestModule* after = nullptr;
    TestModule* ints = nullptr;
    OX_Globals* g = nullptr;
};

}  // namespace

TEST(ControlEntries, EntriesReachTheCircuitsOfTheirTargets) {
    RoutingRig rig;
    OX_Globals* g = rig.g;
    ASSERT_EQ(g->numCircuits, 2);
    ASSERT_EQ(g->circuitObjectIds[0], rig.engine.getRootCircuit()->getObjectId());
    ASSERT_EQ(g->circuitObjectIds[1], rig.nested->getObjectId());
    OX_ControlEntry* entries = g->controlEntryBuffers;
    entries[0].targetIndex = rig.index(rig.inner, 1);
    entries[1].targetIndex = rig.index(rig.after, 0);
    entries[2].targetIndex = -1;
    entries[3].targetIndex = rig.index(rig.ints, 0);
    ASSERT_GE(entries[0].targetIndex, 0);
    ASSERT_GE(entries[1].targetIndex, 0);
    ASSERT_GE(entries[3].targetIndex, 0);
    g->circuitValuesA[0] = 7;  // stale counts
    rig.engine.setRefreshCountdown(500);

    rig.engine.requestControlEntryUpdate();
    EXPECT_EQ(rig.engine.getBlockRenderState().controlEntriesDirty.load(), 1);
    rig.engine.updateControlEntries();
    EXPECT_EQ(rig.engine.getBlockRenderState().controlEntriesDirty.load(), 0);
    EXPECT_EQ(rig.engine.getRefreshCountdown(), 0);

    // The inner module: applied and undone by the nested circuit. The module
    // after the nested circuit: applied by it (the last circuit id not above
    // its own), undone by the main circuit that holds it.
    EXPECT_EQ(rig.listA(0), std::vector<int32_t>{});
    EXPECT_EQ(rig.listA(1), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(rig.listB(0), std::vector<int32_t>{1});
    EXPECT_EQ(rig.listB(1), std::vector<int32_t>{0});

    EXPECT_EQ(entries[0].target, rig.inner->getParameterPointer(1));
    EXPECT_EQ(entries[1].target, rig.after->getParameterPointer(0));
    EXPECT_FLOAT_EQ(entries[0].minimum, 0.0f);
    EXPECT_FLOAT_EQ(entries[0].maximum, 10.0f);
    EXPECT_FLOAT_EQ(entries[0].scale, 0.1f);
    EXPECT_EQ(entries[2].target, nullptr);  // no target
    EXPECT_EQ(entries[3].target, nullptr);  // an integer target

    // A target outside the table is skipped, not read.
    entries[1].targetIndex = 1 << 20;
    rig.engine.updateControlEntries();
    EXPECT_EQ(rig.listA(1), std::vector<int32_t>{0});
    EXPECT_EQ(rig.listB(0), std::vector<int32_t>{});
}

TEST(ControlEntries, TheRenderRoutesWhenAsked) {
    RoutingRig rig;
    rig.engine.getRootCircuit()->prepareTree();
    enginetest::setSampleRate(rig.g, 48000.0f);
    rig.g->controlEntryBuffers[0].targetIndex = rig.index(rig.inner, 0);
    rig.g->blockLength = 64;
    rig.engine.render();
    EXPECT_EQ(rig.g->circuitValuesA[1], 0);  // not asked yet
    rig.engine.requestControlEntryUpdate();
    rig.engine.render();
    EXPECT_EQ(rig.g->circuitValuesA[1], 1);
    EXPECT_EQ(rig.g->circuitValuesB[1], 1);
    EXPECT_EQ(rig.g->controlEntryBuffers[0].target, rig.inner->getParameterPointer(0));
}

TEST(ControlEntries, WithoutEntriesOnlyTheCountsAreCleared) {
    TestEngine engine(2, 0);
    engine.setParameterCore(new TestParamCore(&engine));
    engine.layoutObjectTree();
    OX_Globals* g = engine.getGlobals();
    g->circuitValuesA[0] = 3;
    g->circuitValuesB[0] = 4;
    engine.requestControlEntryUpdate();
    engine.updateControlEntries();
    EXPECT_EQ(g->circuitValuesA[0], 0);
    EXPECT_EQ(g->circuitValuesB[0], 0);
    EXPECT_EQ(engine.getBlockRenderState().controlEntriesDirty.load(), 0);
}
