// The render path allocates nothing: the block's event handling and the
// main circuit's chunks (with a matrix slot, a modulated copy and a switch
// crossfade) run with the shared allocation counter armed on the calling
// thread.
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "EngineTestKit.h"
#include "OrvexFrame/engine/OX_ModulationProcessor.h"

using velorin::test::AllocationProbe;
using enginetest::mainEntry;
using enginetest::setSampleRate;
using enginetest::TestEngine;
using enginetest::TestModule;

namespace {

class Offset : public TestModule, public OX_ModulationProcessor {
public:
    Offset(OX_AudioMan* engine, OX_AudioObject* target) : TestModule(engine, "Off: Offset", {}), target(target) {
        link.owner = this;
    }
    OX_ModulationProcessor* getModulationProcessor() override { return this; }
    void connectTargets(uintptr_t generation) override {
        if (OX_ModulationLink* previous = target->registerModulation(&link, generation)) previous->nextLink = &link;
    }
    bool applyModulation(OX_ModulationLink*, int32_t, int32_t, OX_Globals*, void* block) override {
        static_cast<float*>(block)[0] += 0.5f;
        return true;
    }
    void restoreValues(OX_AudioObject*) override {}
    OX_ModulationProcessor* getPreviousProcessor() override { return nullptr; }
    OX_AudioObject* target;
    OX_ModulationLink link;
};

}  // namespace

TEST(RenderAllocation, ChunksAndEventsAllocateNothing) {
    TestEngine engine(2, 1);
    TestModule::Options midi;
    midi.flags = OX_AudioObject::takesMidiEvents;
    midi.parameters = 2;
    midi.modOutputs = 1;
    auto* listener = new TestModule(&engine, "Lst: Listener", midi);
    listener->received.reserve(64);
    listener->receivedTimes.reserve(64);
    listener->fieldTypes.reserve(64);
    engine.buildMainCircuit(listener);
    TestModule::Options fx;
    fx.parameters = 1;
    auto* effect = new TestModule(&engine, "Fx: Effect", fx);
    engine.buildMainCircuit(effect);
    TestModule::Options switched;
    switched.flags = OX_AudioObject::switchable;
    auto* fading = new TestModule(&engine, "Sw: Switched", switched);
    engine.buildMainCircuit(fading);
    auto* offset = new Offset(&engine, effect);
    engine.buildMainCircuit(offset);
    effect->changeModulationCount(true);
    engine.layoutObjectTree();
    OX_Globals* globals = engine.getGlobals();
    setSampleRate(globals, 48000.0f);
    OX_MainLoopCircuit* root = engine.getRootCircuit();
    root->prepareTree();
    OX_ModuleEntry entry = mainEntry(root, globals);
    OX_ControlEntry& slot = globals->controlEntryBuffers[0];
    slot.source = listener->getFirstModSource();
    slot.depth = 1.0f;
    slot.scale = 1.0f;
    slot.maximum = 10.0f;
    slot.target = static_cast<float*>(listener->getParameterPointer(1));
    globals->circuitValuesA[0] = 1;
    globals->circuitValuesB[0] = 1;
    int32_t switchIndex = OX_MainLoopCircuit::kOwnParameters;
    float off = 0.0f;
    root->parameterChanged(&switchIndex, &off, nullptr);
    for (int i = 0; i < 16; ++i) engine.queueEvent(OXET_Note, 0, i * 3, 60.0f + i, 100.0f);
    engine.queueEvent(OXET_ModWheel, 0, 5, 1, 0.5f);

    long allocations = 0;
    {
        AllocationProbe probe;
        engine.prepareBlockEvents();
        root->buildRunList(&entry, 7);
        globals->chunksInStep = 4;
        engine.dispatchEventsInRange(0, 64);
        for (int block = 0; block < 4; ++block) {
            int32_t first = 0, count = 4;
            entry.processFunction(&first, &count, &entry, globals);
            globals->chunkCounter += 4;
        }
        engine.carryOverEvents(64);
        allocations = probe.count();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(listener->received.size(), 17u);
    EXPECT_GT(fading->processCount, 0);  // inside its crossfade
    EXPECT_EQ(root->findEntry(fading)->crossfading, 1);
    EXPECT_GT(effect->processCount, 0);
    EXPECT_FLOAT_EQ(effect->seenParameter, 0.5f);
}
