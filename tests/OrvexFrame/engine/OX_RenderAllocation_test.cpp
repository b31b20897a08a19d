// The render path allocates nothing: the block's event handling, the main
// circuit's chunks (with a matrix slot, a modulated copy and a switch
// crossfade) and whole render calls of every block size run with the shared
// allocation counter armed on the calling thread.
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <vector>

#include "AllocationCounter.h"
#include "EngineTestKit.h"
#include "GridTestKit.h"
#include "ObjectLibrary/OX_MIDIAssign.h"
#include "OrvexFrame/engine/OX_ModulationProcessor.h"
#include "OrvexFrame/std/LogCapture.h"
#include "ProgramTestKit.h"
#include "RenderTestKit.h"

using velorin::test::AllocationProbe;
using velorin::test::StderrFile;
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

// The grid takes new arrangements at the start of its chunk and runs them
// without allocating; editing happens off the render.
TEST(RenderAllocation, TheGridTakesArrangementsWithoutAllocating) {
    gridtest::GridRig<enginetest::TestParamCore> rig;
    rig.runs.reserve(256);
    long allocations = 0;
    for (int32_t round = 0; round < 6; ++round) {
        if (round % 2 == 0)
            rig.grid->clearCells();
        else
            for (int32_t r = 0; r < 4; ++r) rig.grid->setCellOn(r, 0, true);
        AllocationProbe probe;
        int32_t first = 0, count = 4;
        rig.entry.processFunction(&first, &count, &rig.entry, rig.globals);
        allocations += probe.count();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_FALSE(rig.grid->hasPendingArrangement());
    EXPECT_EQ(rig.runs.size(), 12u);
}

TEST(AllocationCounter, CountsTheArmedThreadOrAllThreads) {
    // The counter itself: what is allocated is seen, on the right threads.
    auto allocate = [] {
        auto* block = new std::vector<int>(100);
        delete block;
        void* raw = std::malloc(64);
        std::free(raw);
    };
    {
        AllocationProbe probe;
        allocate();
        EXPECT_GE(probe.count(), 2);
    }
    {
        // Starting a thread allocates a little here; the thread's own many
        // allocations are not counted.
        AllocationProbe probe;
        std::thread other([&allocate] {
            for (int i = 0; i < 100; ++i) allocate();
        });
        other.join();
        EXPECT_LT(probe.count(), 10);
    }
    {
        AllocationProbe probe(AllocationProbe::AllThreads);
        std::thread other(allocate);
        other.join();
        EXPECT_GE(probe.count(), 2);
    }
    {
        // Blocking locks count, try-locks do not.
        std::mutex mutex;
        std::shared_mutex shared;
        AllocationProbe probe;
        { std::lock_guard<std::mutex> lock(mutex); }
        { std::shared_lock<std::shared_mutex> lock(shared); }
        if (mutex.try_lock()) mutex.unlock();
        EXPECT_EQ(probe.locks(), 2);
    }
}

namespace {

// One engaged engine rendering host blocks with the allocation counter armed
// on the calling thread around each render call only.
struct CountedRender {
    CountedRender() : rig() {
        in.assign(4, std::vector<float>(4096, 0.25f));
        out.assign(4, std::vector<float>(4096, 0.0f));
        rig.tone->dc = 0.1f;
        rig.recorder->seen.reserve(4096);
    }
    long render(int32_t n, int32_t blocks) {
        long allocations = 0;
        for (int32_t b = 0; b < blocks; ++b) {
            for (int32_t e = 0; e < 8; ++e) rig.engine->queueEvent(OXET_Note, 0, e * 13 % (n + 1), 60.0f + e, 90.0f);
            OX_Globals* g = rig.globals;
            g->inputs[0] = in[0].data();
            g->inputs[1] = in[1].data();
            g->outputs[0] = out[0].data();
            g->outputs[1] = out[1].data();
            g->blockLength = n;
            AllocationProbe probe;
            rig.engine->render();
            allocations += probe.count();
        }
        return allocations;
    }
    rendertest::RenderRig rig;
    std::vector<std::vector<float>> in, out;
};

}  // namespace

TEST(RenderAllocation, EveryBlockSizeRendersWithoutAllocating) {
    // Whole-chunk sizes render directly; the others switch to the base
    // latency buffer on the render thread, which allocates nothing either.
    for (int32_t n : {16, 64, 100, 512, 4096, 1, 8, 0}) {
        CountedRender counted;
        EXPECT_EQ(counted.render(n, 12), 0) << "block size " << n;
        EXPECT_EQ(counted.rig.engine->isBaseLatencyOn(), n % 16 != 0) << "block size " << n;
    }
}

TEST(RenderAllocation, BypassFadeAndResetAllocateNothing) {
    CountedRender counted;
    EXPECT_EQ(counted.render(64, 4), 0);
    // A state load between blocks: the fade's stages and its reset run on
    // the render thread.
    velorin::test::StderrFile quiet;
    counted.rig.engine->setStateInfo("\n", 1, 0);
    quiet.text();
    EXPECT_EQ(counted.render(64, 40), 0);
    EXPECT_EQ(counted.rig.engine->getPresetFadeStage(), 4);
    counted.rig.engine->setBypass(true);
    EXPECT_EQ(counted.render(100, 3), 0);
    counted.rig.engine->setBypass(false);
    counted.rig.engine->reset();  // done at the next block's start
    counted.rig.engine->requestUpdate();
    EXPECT_EQ(counted.render(64, 3), 0);
}

// Raw MIDI handed over on the audio thread before each render: control
// changes learn an assignment, detect a 14-bit pair, drive the learned
// parameter and select a bank, program changes find no program; neither the
// MIDI nor the render allocates, and the assignment file waits for the idle
// tick.
TEST(RenderAllocation, MidiLearnAndControllersBesideTheRender) {
    CountedRender counted;
    enginetest::EngagedEngine* engine = counted.rig.engine.get();
    MidiAssignMap map;
    engine->useMidiAssignMap(&map);
    engine->hostCalls.reserve(4096);
    const int32_t level = engine->index("main", "CcOp");
    ASSERT_GE(level, 0);
    engine->setParameterValue(engine->index("PCore", "MidiL"), false, 1.0f);
    engine->setParameterValue(engine->index("PCore", "MidiT"), false, 2.0f);
    engine->setMidiLearnTarget(level);
    EXPECT_EQ(counted.render(64, 2), 0);

    long allocations = 0;
    for (int32_t block = 0; block < 8; ++block) {
        const uint8_t bytes[][3] = {{0xB0, 7, static_cast<uint8_t>(10 * block)},
                                    {0xB0, 39, 64},
                                    {0xB0, 0, 1},
                                    {0xC0, static_cast<uint8_t>(block), 0}};
        AllocationProbe probe;
        for (const auto& message : bytes) engine->processMidiBytes(message, 0);
        allocations += probe.count();
        allocations += counted.render(64, 1);
    }
    EXPECT_EQ(allocations, 0);
    std::lock_guard<std::mutex> lock(map.getMutex());
    ASSERT_EQ(map.getNumberOfMIDIassigns(), 1);
    EXPECT_EQ(map.getAssignments()[0].type, 3);
    EXPECT_EQ(engine->getMidiBankSelect(), 1);
    EXPECT_NEAR(engine->getParameterValue(level, false),
                engine->getParamInfo(level, false)->minValue +
                    (engine->getParamInfo(level, false)->maxValue - engine->getParamInfo(level, false)->minValue) *
                        (70 * 128 + 64) / 16128.0f,
                0.01f);
    engine->useMidiAssignMap(nullptr);
}

namespace {

// Hands MIDI bytes to the engine from inside the render, on the render
// thread, as an adapter's queue does with the host's events of a block.
struct InBlockMidi : iOX_ExternalEventQueue {
    OX_AudioMan* engine = nullptr;
    std::vector<std::vector<uint8_t>> messages;
    void deliverEvents(int32_t start, int32_t end) override {
        if (start != 0 || end == 0) return;  // once, in the first sub-block
        for (const auto& m : messages) engine->processMidiBytes(m.data(), static_cast<int32_t>(m.size()), 0);
        messages.clear();
    }
};

}  // namespace

// Program changes inside a block only leave a request: the block allocates
// nothing, takes no lock and logs nothing; the next idle tick applies the
// program (the latest of a block wins) and the blocks after it sound with
// its values. The program number reads back at once.
TEST(RenderAllocation, ProgramChangesInsideABlockWaitForTheIdleTick) {
    programtest::ProgramRig rig("PLrb", "ProgramsInBlocks");
    const std::string folder = rig.programsFolder();
    for (int32_t p = 0; p < 3; ++p)
        velorin::test::writeFile(folder + "/P" + std::to_string(p) + ".vxp", rig.patch(float(p + 1), float(p)));
    velorin::test::writeFile(folder + "/Pads/Q.vxp", rig.patch(-7.0f, 5.0f));
    {
        StderrFile quiet;
        rig.engine->createMidiPrograms();
    }
    rig.engine->setParameterValue(rig.tune, false, 0.5f);
    InBlockMidi queue;
    queue.engine = rig.engine.get();
    rig.engine->setExternalEventQueue(&queue);
    rig.engine->hostCalls.reserve(64);
    rig.render(64);

    struct Step {
        const char* what;
        std::vector<std::vector<uint8_t>> block;
        float tune;  // after the tick
        float wave;
        int32_t program;
        int32_t reports;  // program changes that found their program
    };
    const Step steps[] = {
        {"bank 0, program 2, all notes off", {{0xB0, 0, 0}, {0xC0, 2}, {0xB0, 123, 0}}, 3.0f, 2.0f, 2, 1},
        {"bank 1, program 0", {{0xB0, 0, 1}, {0xC0, 0}}, -7.0f, 5.0f, 0, 1},
        {"the latest of a block wins", {{0xB0, 0, 0}, {0xC0, 2}, {0xC0, 0}, {0xC0, 1}}, 2.0f, 1.0f, 1, 3},
        {"a missing program leaves all as it is", {{0xC0, 9}}, 2.0f, 1.0f, 1, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const float tuneBefore = rig.tuneValue();
        const int32_t programReports = rig.engine->countHost(2);
        queue.messages = step.block;
        long allocations = 0, locks = 0;
        std::string logged;
        {
            StderrFile log;
            AllocationProbe probe;
            rig.render(64);
            allocations = probe.count();
            locks = probe.locks();
            logged = log.text();
        }
        EXPECT_EQ(allocations, 0);
        EXPECT_EQ(locks, 0);
        EXPECT_EQ(logged, "");
        EXPECT_EQ(rig.engine->getCurrentMidiProgram(), step.program);
        EXPECT_FLOAT_EQ(rig.tuneValue(), tuneBefore) << "not before the idle tick";
        EXPECT_EQ(rig.engine->countHost(2), programReports + step.reports);
        EXPECT_EQ(rig.engine->hasPendingMidiProgram(), step.reports > 0);

        {
            StderrFile quiet;
            rig.engine->processIdleTick();
        }
        EXPECT_FALSE(rig.engine->hasPendingMidiProgram());
        EXPECT_FLOAT_EQ(rig.tuneValue(), step.tune);
        EXPECT_FLOAT_EQ(rig.waveValue(), step.wave);
        // The blocks after a load hold their events until the fade-in.
        long fadeAllocations = 0;
        for (int32_t block = 0; block < 200 && rig.engine->getPresetFadeStage() != 4; ++block) {
            AllocationProbe probe;
            rig.render(64);
            fadeAllocations += probe.count();
        }
        EXPECT_EQ(fadeAllocations, 0);
        ASSERT_EQ(rig.engine->getPresetFadeStage(), 4);
    }
    rig.engine->setExternalEventQueue(nullptr);
}
