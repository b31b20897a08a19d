// Circuits: module entries, switch and routing parameters, run lists, the
// modulation matrix per chunk, modulated parameter copies and switch
// crossfades, on small real trees laid out by the engine.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "EngineTestKit.h"

using enginetest::AddingProcessor;
using enginetest::mainEntry;
using enginetest::setSampleRate;
using enginetest::TestEngine;
using enginetest::TestModule;

namespace {

// The defaults describe a mono module with one parameter, so a test names just the fields in which
// its module differs.
TestModule::Options options(uint32_t flags, int32_t parameters = 1, int32_t channels = 1) {
    TestModule::Options o;
    o.flags = flags;
    o.parameters = parameters;
    o.channels = channels;
    return o;
}

// An engine whose main circuit holds the modules a test adds, laid out and
// run chunk by chunk as the render runs it.
struct CircuitRig {
    TestEngine engine;
    OX_MainLoopCircuit* root = nullptr;
    OX_Globals* globals = nullptr;
    OX_ModuleEntry entry{};
    // Counts the run list builds; it is raised before use, so the first build passes 2.
    uintptr_t generation = 1;

    // The main circuit is built empty first, so that root is valid before a test adds its modules
    // and a test can address it from the start.
    explicit CircuitRig(int32_t channels = 2, int32_t controlEntries = 0) : engine(channels, controlEntries) {
        engine.buildMainCircuit(nullptr);
        root = engine.getRootCircuit();
    }
    template <typename T>
    T* add(T* module) {
        // The same engine call that built the empty circuit now receives the module; the caller
        // gets its own typed pointer back and can go on configuring it.
        engine.buildMainCircuit(module);
        return module;
    }
    // Call this after the modules are added and before chunk() or setSwitch(). The order matters:
    // the layout comes first, the globals are fetched from the laid-out engine, the sample rate
    // goes into them before the tree is prepared, and the entry and run list are built from the
    // prepared tree.
    void layout(float sampleRate = 48000.0f) {
        engine.layoutObjectTree();
        globals = engine.getGlobals();
        setSampleRate(globals, sampleRate);
        root->prepareTree();
        entry = mainEntry(root, globals);
        rebuildRunList();
    }
    // The render's block start: posted switch changes, then the run order.
    void takeSwitches() {
        // The engine's pickup answer gates the circuit's own pending switches: without it nothing
        // is taken, and a posted switch stays posted.
        if (engine.takeSwitchPickup()) root->takePendingSwitches(true);
    }
    void rebuildRunList() {
        takeSwitches();
        // The generation rises with every rebuild, so no two builds of one rig carry the same
        // number.
        root->buildRunList(&entry, ++generation);
    }
    // One chunk with `input` on channel 0; answers channel 0 afterwards.
    std::vector<float> chunk(float input) {
        // Switches come before the audio, as at a render's block start. A switch posted just
        // before this call is therefore taken while the chunk counter still has the value it had
        // at posting, which decides between a fade and a jump.
        takeSwitches();
        float* channel = globals->channelWorkBuffers;
        for (int i = 0; i < 16; ++i) channel[i] = input;
        // The process function takes its range by pointer: chunk 0, one chunk, which is the 16
        // samples filled above.
        int32_t first = 0, count = 1;
        entry.processFunction(&first, &count, &entry, globals);
        // Advanced after processing, so whatever is posted between two calls of chunk() belongs to
        // the coming chunk.
        globals->chunkCounter += 1;
        return std::vector<float>(channel, channel + 16);
    }
    void setSwitch(int32_t switchNumber, float value) {
        // The root's parameters are numbered with its own first, then the routings, then the
        // switches. With no routing parameters, switch 0 sits at kOwnParameters itself.
        int32_t index = OX_MainLoopCircuit::kOwnParameters + root->getRoutingCount() + switchNumber;
        root->parameterChanged(&index, &value, nullptr);
    }
};

}  // namespace

// A circuit of 2 channels takes a module of 2 but not one of 4. The entry count stays at 1 and the
// refused module gets no parent, so ownership remains with the caller, which is why the test
// deletes that one itself.
TEST(Circuit, RefusesModulesWithMoreChannels) {
    OX_CircuitObject circuit(nullptr, "C: Circuit", 2, 0);
    circuit.add(new TestModule(nullptr, "Two: Two", options(0, 0, 2)));
    EXPECT_EQ(circuit.getEntryCount(), 1);
    auto* wide = new TestModule(nullptr, "Four: Four", options(0, 0, 4));
    circuit.add(wide);
    EXPECT_EQ(circuit.getEntryCount(), 1);
    EXPECT_EQ(wide->getParentObject(), nullptr);
    delete wide;
}

// Two of the three nested modules are switchable, so the circuit has two parameters but three
// entries. The test follows both numberings through the names, the header and the state size.
TEST(Circuit, SwitchesAndStateSize) {
    CircuitRig rig;
    auto* nested = rig.add(new OX_CircuitObject(&rig.engine, "Sub: Sub Circuit", 2, 0));
    nested->add(new TestModule(&rig.engine, "Osc1: Oscillator", options(OX_AudioObject::switchable)));
    nested->add(new TestModule(&rig.engine, "Plain: Plain", options(0)));
    nested->add(new TestModule(&rig.engine, "Filter2: Filter", options(OX_AudioObject::switchable)));
    EXPECT_EQ(nested->countParameters(false), 2);
    // The sum of 500 is rounded up to 512, the next multiple of 16.
    EXPECT_EQ(nested->getInstanceStateSize(), 512);  // 232 + 84 x 3 + 8 x 2 = 500
    EXPECT_EQ(nested->getStaticStateSize(), 24);
    rig.layout();

    const ParamInfo* first = nested->getParameterInfo(0);
    ASSERT_NE(first, nullptr);
    EXPECT_STREQ(first->shortName, "#Osc1");
    EXPECT_STREQ(first->longName, "Active #Osc1");
    EXPECT_EQ(first->baseKind(), ParamInfo::kInteger);
    EXPECT_EQ(first->defaultValue, 1.0f);
    EXPECT_EQ(first->flags, 0x84u);
    // With the # in front, Filter2 would need eight characters; the short name keeps seven and
    // loses the digit, while #Osc1 fits whole.
    EXPECT_STREQ(nested->getParameterInfo(1)->shortName, "#Filter");
    EXPECT_EQ(nested->getParameterInfo(2), nullptr);
    const OX_String32* names = nullptr;
    EXPECT_EQ(nested->getValueNames(1, &names), 2);
    EXPECT_STREQ(names[0], "Off");
    EXPECT_STREQ(names[1], "On");

    OX_CircuitHeader* header = nested->getHeader();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->entryCount, 3);
    EXPECT_EQ(header->switchTotal, 2);
    // Switch numbers skip modules that cannot be switched: Plain is entry 1 and has no switch, so
    // switch 1 belongs to entry 2. Using a switch number as an entry index would hit the wrong
    // module.
    EXPECT_EQ(header->switches[1].entryIndex, 2);
    // The stored switch word reads 0 after the layout although the declared default is 1; the
    // entries below start in state 3 all the same.
    EXPECT_EQ(*static_cast<int32_t*>(nested->getParameterPointer(1)), 0);
    // The entries hold pointers, such as the process function and the parameter block, so they
    // need pointer alignment.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(header->entries) % 8, 0u);
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(header->entries[i].state, 3);
        EXPECT_EQ(header->entries[i].contextFlag, 1);
        EXPECT_FLOAT_EQ(header->entries[i].fadeTime, 0.1854f);
        EXPECT_EQ(header->runOrder[i], i);
    }
    // The extension begins right behind the instance state, at the size reported above; a change
    // to one must be matched in the other.
    EXPECT_EQ(static_cast<uint8_t*>(header->extension) - reinterpret_cast<uint8_t*>(header), 512);

    // A switch index without a switch changes nothing.
    int32_t beyond = 5;
    float on = 1.0f;
    nested->parameterChanged(&beyond, &on, nullptr);
}

// The arguments are the number of values, a name and the default value; the answer is the
// parameter's index. An empty or null name falls back to the standard one, numbered from the
// second routing on.
TEST(Circuit, RoutingParameters) {
    OX_CircuitObject circuit(nullptr, "C: Circuit", 2, 0);
    EXPECT_EQ(circuit.addRoutingParameter(3, "", 1), 0);
    EXPECT_EQ(circuit.addRoutingParameter(2, nullptr, 0), 1);
    EXPECT_EQ(circuit.addRoutingParameter(4, "Mode", 2), 2);
    const ParamInfo* first = circuit.getParameterInfo(0);
    EXPECT_STREQ(first->shortName, "CrcR");
    EXPECT_STREQ(first->longName, "Circuit Routing");
    // Three values run from 0 to 2, so the maximum is the count less one.
    EXPECT_EQ(first->maxValue, 2.0f);
    EXPECT_EQ(first->defaultValue, 1.0f);
    EXPECT_STREQ(circuit.getParameterInfo(1)->shortName, "CrcR2");
    EXPECT_STREQ(circuit.getParameterInfo(1)->longName, "Circuit Routing 2");
    EXPECT_STREQ(circuit.getParameterInfo(2)->longName, "Mode");
    static const OX_String32 modes[4] = {"a", "b", "c", "d"};
    circuit.setRoutingValueNames(2, modes);
    const OX_String32* names = nullptr;
    EXPECT_EQ(circuit.getValueNames(2, &names), 4);
    EXPECT_EQ(names, modes);
    EXPECT_EQ(circuit.getValueNames(0, &names), 2);
    // Three routings exist already, so these five take indices 3 to 7 and fill the header.
    for (int i = 3; i < 8; ++i) EXPECT_EQ(circuit.addRoutingParameter(2, "", 0), i);
    EXPECT_EQ(circuit.addRoutingParameter(2, "", 0), -1);  // the header holds 8
    EXPECT_EQ(circuit.countParameters(false), 8);
    // The extra slot is a parameter of its own behind the routings, here index 8, and does not
    // count against their limit of 8. Setting it again adds no second one.
    circuit.setHasExtraSlot(true);
    EXPECT_EQ(circuit.countParameters(false), 9);
    EXPECT_STREQ(circuit.getParameterInfo(8)->shortName, "CiTr");
    EXPECT_EQ(circuit.getValueNames(8, &names), 0);
    circuit.setHasExtraSlot(true);
    EXPECT_EQ(circuit.countParameters(false), 9);
}

// The run order says which modules may run and in what sequence; the run list is built from it and
// leaves out modules that are switched off. The test changes first the states, then the order.
TEST(Circuit, RunListsAndRunOrder) {
    CircuitRig rig;
    auto* nested = rig.add(new OX_CircuitObject(&rig.engine, "Sub: Sub", 2, 0));
    auto* a = new TestModule(&rig.engine, "A: A", options(OX_AudioObject::switchable));
    auto* b = new TestModule(&rig.engine, "B: B", options(0));
    nested->add(a);
    nested->add(b);
    auto* empty = rig.add(new OX_CircuitObject(&rig.engine, "Empty: Empty", 2, 0));
    rig.layout();

    OX_CircuitHeader* top = rig.root->getHeader();
    EXPECT_EQ(top->runList[0], 0);  // the nested circuit
    EXPECT_EQ(top->runList[1], 1);  // the empty one has a process function too
    EXPECT_EQ(top->runList[2], OX_CircuitHeader::kEndOfList);
    EXPECT_EQ(empty->getHeader()->runList[0], OX_CircuitHeader::kEndOfList);

    OX_CircuitHeader* header = nested->getHeader();
    EXPECT_EQ(header->runList[0], 0);
    EXPECT_EQ(header->runList[1], 1);
    EXPECT_EQ(header->runList[2], OX_CircuitHeader::kEndOfList);

    // Every module switched off: the run list is just the end mark.
    header->entries[0].state = 0;
    header->entries[1].state = 0;
    // The states were written straight into the entries, past the switch path, so the list has to
    // be rebuilt by hand to show them.
    rig.rebuildRunList();
    EXPECT_EQ(header->runList[0], OX_CircuitHeader::kEndOfList);
    EXPECT_FALSE(nested->isEnabled(a->getObjectId()));
    // Object id 0 answers enabled even while both modules are off; an unknown id such as 9999
    // below answers disabled.
    EXPECT_TRUE(nested->isEnabled(0));
    header->entries[0].state = 3;
    header->entries[1].state = 3;
    // No rebuild came before this, so the answer follows the entry's state and not the run list,
    // which still holds just the end mark.
    EXPECT_TRUE(nested->isEnabled(a->getObjectId()));
    EXPECT_FALSE(nested->isEnabled(9999));

    // Reorder: b only, on other channels.
    nested->setRunCount(0);
    // With the run count at 0 this becomes the first in the order: entry 1, on input channel 1.
    // The unknown name after it adds nothing, so the count stays at 1.
    nested->setModule("B: B", 1, 1);
    nested->setModule("missing", 0, 0);
    EXPECT_EQ(header->runCount, 1);
    EXPECT_EQ(header->runOrder[0], 1);
    EXPECT_EQ(header->entries[1].inputChannel, 1);
    // The last list built by hand was empty, yet b runs now: the new order reaches the chunk
    // without another rebuild here. Module a stays out although its state is back at 3.
    rig.chunk(0.0f);
    EXPECT_EQ(b->processCount, 1);
    EXPECT_EQ(a->processCount, 0);

    // Message 16 asks the modules for their process functions again.
    header->entries[1].processFunction = nullptr;
    // The message can be addressed by instance state: sent for a, it leaves b's cleared function
    // alone. With null, b's function is filled in again.
    nested->receive(nullptr, OX_AudioObject::kMsgRefreshProcess, 0, a->getInstanceState());
    EXPECT_EQ(header->entries[1].processFunction, nullptr);
    nested->receive(nullptr, OX_AudioObject::kMsgRefreshProcess, 0, nullptr);
    EXPECT_NE(header->entries[1].processFunction, nullptr);
}

// The slot adds depth times source to the target's parameter while the chunk runs and takes it
// back afterwards, so the module sees the modulated value and the stored parameter keeps its base.
TEST(Circuit, MatrixSlotWritesForOneChunk) {
    CircuitRig rig(2, 2);
    auto* source = rig.add(new TestModule(&rig.engine, "Src: Source", [] {
        TestModule::Options o;
        o.modOutputs = 1;
        return o;
    }()));
    auto* target = rig.add(new TestModule(&rig.engine, "Tgt: Target", options(0, 1)));
    rig.layout();
    float* value = static_cast<float*>(target->getParameterPointer(0));
    *value = 0.2f;
    source->modValue = 0.4f;
    const int32_t s = source->getFirstSecondOutput();
    // An output's lane is 16 floats long, so output s begins at 16 x s. It is preset to the
    // module's own modValue, so the source is 0.4 from the first chunk.
    for (int i = 0; i < 16; ++i) rig.globals->secondOutputBuffers[16 * s + i] = 0.4f;

    OX_ControlEntry& slot = rig.globals->controlEntryBuffers[1];
    slot.source = s;
    slot.depth = 0.5f;
    slot.viaSource = 0;
    slot.target = value;
    slot.scale = 1.0f;
    slot.minimum = 0.0f;
    slot.maximum = 10.0f;
    const int32_t circuit = rig.root->getCircuitIndex();
    ASSERT_EQ(circuit, 0);
    rig.globals->circuitValuesA[circuit] = 1;
    rig.globals->circuitEntryValuesA[circuit * 2] = 1;
    rig.globals->circuitValuesB[circuit] = 1;
    rig.globals->circuitEntryValuesB[circuit * 2] = 1;

    rig.chunk(0.0f);
    EXPECT_FLOAT_EQ(target->seenParameter, 0.4f);  // 0.2 + 0.5 x 0.4
    // The base value must return after the chunk; otherwise the next chunk would add to 0.4 and
    // the modulation would pile up to 0.6.
    EXPECT_FLOAT_EQ(*value, 0.2f);
    EXPECT_EQ(slot.writtenFlag, 0);

    // Clamped to the slot's range.
    slot.maximum = 0.3f;
    rig.chunk(0.0f);
    // The unclamped sum is 0.4 again, so the 0.3 seen here comes from the maximum; the stored 0.2
    // still returns.
    EXPECT_FLOAT_EQ(target->seenParameter, 0.3f);
    EXPECT_FLOAT_EQ(*value, 0.2f);

    // A via source weighs the source by its amount.
    const int32_t controller = rig.root->getFirstSecondOutput();  // the mod wheel, 0 now
    slot.maximum = 10.0f;
    slot.viaSource = controller;
    slot.viaAmount = 50.0f;
    rig.chunk(0.0f);
    // An amount of 50 with the controller at 0 leaves half of the source: 0.2 + 0.5 x 0.5 x 0.4 =
    // 0.3.
    EXPECT_FLOAT_EQ(target->seenParameter, 0.2f + 0.5f * 0.5f * 0.4f);

    // A module that writes the target itself keeps its value.
    slot.viaSource = 0;
    target->overwriteParameter = 0.9f;
    rig.chunk(0.0f);
    // The base is put back only if the parameter still holds what the slot wrote. Restoring
    // without that check would lose the module's own 0.9.
    EXPECT_FLOAT_EQ(*value, 0.9f);
}

// The processor adds 1.5 to the target's parameter. Normally that happens on a copy of the
// parameter block, and in place with a restore if the module does not allow a copy. Either way the
// module sees 2.0 + 1.5 = 3.5 and its own block ends at 2.0.
TEST(Circuit, ModulatedModulesRunOnACopy) {
    CircuitRig rig;
    auto* target = rig.add(new TestModule(&rig.engine, "Tgt: Target", options(0, 2)));
    auto* processor = rig.add(new AddingProcessor(&rig.engine, target, 1.5f));
    target->changeModulationCount(true);
    rig.layout();
    rig.root->receive(processor, OX_AudioObject::kMsgProcessorReady, 0, nullptr);
    EXPECT_EQ(rig.root->getFirstProcessor(), processor);
    float* own = static_cast<float*>(target->getParameterPointer(0));
    *own = 2.0f;

    OX_CircuitHeader* header = rig.root->getHeader();
    EXPECT_EQ(header->modulatedList[0], 1);
    rig.chunk(0.0f);
    EXPECT_EQ(processor->applied, 1);
    EXPECT_FLOAT_EQ(target->seenParameter, 3.5f);
    EXPECT_NE(target->seenBlock, own);
    EXPECT_FLOAT_EQ(*own, 2.0f);
    EXPECT_EQ(processor->restored, 0);  // the copy is simply dropped
    // The entry must point at the module's own block again after the chunk; a pointer left on the
    // dropped copy would be stale in the next one.
    EXPECT_EQ(rig.root->findEntry(target)->parameters, own);

    // A module that refuses the copy is modulated in place and restored.
    target->allowCopy = false;
    rig.chunk(0.0f);
    EXPECT_EQ(target->seenBlock, own);
    EXPECT_FLOAT_EQ(target->seenParameter, 3.5f);
    // Working in place changes the real parameter, so here the processor has to undo its addition;
    // skipped, the next chunk would start from 3.5.
    EXPECT_EQ(processor->restored, 1);
    EXPECT_FLOAT_EQ(*own, 2.0f);
}

TEST(Circuit, ParameterBlocksBeyondTheCopyRunUnmodulated) {
    CircuitRig rig;
    TestModule::Options o = options(0, 1);
    // Sixteen bytes more than the largest block the circuit copies.
    o.instanceBytes = OX_CircuitObject::kMaxModulatedBlock + 16;
    auto* big = rig.add(new TestModule(&rig.engine, "Big: Big", o));
    auto* processor = rig.add(new AddingProcessor(&rig.engine, big, 1.0f));
    big->changeModulationCount(true);
    rig.layout();
    *static_cast<float*>(big->getParameterPointer(0)) = 5.0f;
    for (int i = 0; i < 3; ++i) rig.chunk(0.0f);
    // The module still runs in all three chunks and sees its own 5.0, not 6.0; just the modulation
    // is left out.
    EXPECT_EQ(big->processCount, 3);
    EXPECT_EQ(processor->applied, 0);
    EXPECT_FLOAT_EQ(big->seenParameter, 5.0f);
}

// The fade lasts 0.1854 s, at 48000 Hz 8899.2 and so 8899 whole samples. The module puts out 1 and
// the input is 0, so the channel shows the fade's weight directly.
TEST(Circuit, SwitchOffCrossfadesOver8899Samples) {
    CircuitRig rig;
    TestModule::Options o = options(OX_AudioObject::switchable, 0);
    o.constantOutput = 1.0f;
    auto* module = rig.add(new TestModule(&rig.engine, "Fx: Effect", o));
    rig.layout(48000.0f);
    EXPECT_EQ(rig.chunk(0.0f)[0], 1.0f);  // running: its output

    rig.setSwitch(0, 0.0f);
    OX_ModuleEntry* entry = rig.root->findEntry(module);
    // Only posted: the entry changes when the render takes it.
    EXPECT_TRUE(rig.root->hasPendingSwitches());
    EXPECT_NE(entry->state & OX_ModuleEntry::kRun, 0);
    EXPECT_EQ(entry->crossfading, 0);
    std::vector<float> output;
    // 600 chunks of 16 are 9600 samples, enough to pass the end of the fade at 8899.
    for (int i = 0; i < 600; ++i) {
        const std::vector<float> block = rig.chunk(0.0f);
        output.insert(output.end(), block.begin(), block.end());
        if (i == 0) {
            EXPECT_FALSE(rig.root->hasPendingSwitches());
            EXPECT_EQ(entry->state & OX_ModuleEntry::kRun, 0);
            EXPECT_EQ(entry->crossfading, 1);
        }
    }
    // Sample n carries the output at weight 1 - n / 8899; from 8899 on the
    // input alone passes.
    EXPECT_EQ(output[0], 1.0f);
    EXPECT_NEAR(output[4449], 1.0f - 4449.0f / 8899.0f, 1e-4);
    EXPECT_GT(output[8898], 0.0f);
    EXPECT_EQ(output[8899], 0.0f);
    EXPECT_EQ(output.back(), 0.0f);
    EXPECT_EQ(entry->crossfading, 0);
    // The position stands at 1 when a fade is complete, also after switching off; it tells
    // progress, not whether the module runs.
    EXPECT_EQ(entry->fadePosition, 1.0f);
    // Kept to show that a module faded out fully is no longer processed at all, not merely muted.
    const int processed = module->processCount;

    // Off again while fully off: nothing changes.
    rig.setSwitch(0, 0.0f);
    EXPECT_EQ(entry->crossfading, 0);
    rig.rebuildRunList();
    rig.chunk(0.0f);
    EXPECT_EQ(module->processCount, processed);

    // Back on from fully off: reset first, then the fade towards the output.
    const int resets = module->stateReadyCount;
    rig.setSwitch(0, 1.0f);
    rig.rebuildRunList();
    const std::vector<float> first = rig.chunk(0.0f);
    EXPECT_EQ(module->stateReadyCount, resets + 1);
    // The fade back in begins at weight 0, so the first sample is still the input; within the same
    // chunk the output starts to rise.
    EXPECT_EQ(first[0], 0.0f);
    EXPECT_GT(first[15], 0.0f);
    // Together with the first chunk that makes 601 x 16 = 9616 samples, past the 8899 of the fade,
    // so the next chunk carries the full output.
    for (int i = 0; i < 600; ++i) rig.chunk(0.0f);
    EXPECT_EQ(rig.chunk(0.0f)[0], 1.0f);
    EXPECT_EQ(entry->crossfading, 0);
}

// A fade starts when the switch is taken in the chunk it was posted in. Here the counter has moved
// on by 5 in between, so the module goes off at once and crossfading stays 0, where the test above
// finds 1.
TEST(Circuit, ASwitchMadeInAnEarlierChunkJumps) {
    CircuitRig rig;
    auto* module = rig.add(new TestModule(&rig.engine, "Fx: Effect", options(OX_AudioObject::switchable, 0)));
    rig.layout();
    rig.setSwitch(0, 0.0f);
    rig.globals->chunkCounter += 5;  // the switch waited
    EXPECT_EQ(rig.chunk(0.0f)[0], 0.0f);
    EXPECT_EQ(rig.root->findEntry(module)->crossfading, 0);
}

TEST(Circuit, ModulationOutputsArePublished) {
    CircuitRig rig;
    auto* source = rig.add(new TestModule(&rig.engine, "Src: Source", [] {
        TestModule::Options o;
        o.modOutputs = 2;
        return o;
    }()));
    rig.layout();
    source->modValue = 0.25f;
    rig.chunk(0.0f);
    // A module's outputs occupy consecutive slots from its first mod source on; both carry the
    // same modValue here.
    EXPECT_EQ(rig.globals->modSourceValues[source->getFirstModSource()], 0.25f);
    EXPECT_EQ(rig.globals->modSourceValues[source->getFirstModSource() + 1], 0.25f);
    source->modValue = -5.0f;  // the mismatch mark is published as 0
    rig.chunk(0.0f);
    EXPECT_EQ(rig.globals->modSourceValues[source->getFirstModSource()], 0.0f);
}

// Zeros, denormals, infinities and NaN all become plus zero, while normal numbers pass unchanged.
// FLT_MIN and FLT_MAX mark the two ends of what is kept: 1e-40 lies below FLT_MIN and goes.
TEST(Circuit, FlushNonNormals) {
    const float inf = std::numeric_limits<float>::infinity();
    alignas(16) float values[12] = {0.0f, -0.0f, 1e-40f, inf, -inf, std::nanf(""), 1.5f, -2.0f, FLT_MIN, FLT_MAX, -1e-45f, 3.0f};
    const float expected[12] = {0, 0, 0, 0, 0, 0, 1.5f, -2.0f, FLT_MIN, FLT_MAX, 0, 3.0f};
    alignas(16) float copy[12];
    std::memcpy(copy, values, sizeof values);
    const int32_t count = 12;
    OX_CircuitObject::flushNonNormals(values, &count);
    // This variant counts groups of four floats, so 3 covers the same 12 values, and its array is
    // aligned to 16 bytes.
    OX_CircuitObject::flushNonNormals4(copy, 3);
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(values[i], expected[i]) << i;
        // Minus zero compares equal to zero, so the check above would miss a sign left behind.
        EXPECT_FALSE(std::signbit(values[i]) && values[i] == 0.0f) << i;
        // Both variants must agree bit for bit, which a float comparison could not show for zeros
        // of different sign.
        EXPECT_EQ(std::memcmp(&copy[i], &values[i], 4), 0) << i;
    }
}

namespace {

// A module that moves on through a rest: its rest writes `modValue` into
// its lane for the call's values, or, leaving its lane, writes nothing.
class MovingModule : public TestModule {
public:
    MovingModule(OX_AudioMan* engine, const char* name, bool leaves)
        : TestModule(engine, name,
                     [] {
                         TestModule::Options o;
                         o.modOutputs = 1;
                         return o;
                     }()),
          leavesLane(leaves) {}
    // The answer is the same in every state, so a circuit holding this module has to keep calling
    // rest().
    RestKind restKind(OX_ModuleEntry*, OX_Globals*) override { return kMoving; }
    void rest(int32_t firstChunk, int32_t chunkCount, OX_ModuleEntry*, OX_Globals* globals) override {
        // Counted before the early return, so a test can see that rest() is still called on a
        // module that writes nothing.
        ++restCount;
        if (leavesLane) return;
        float* lane = globals->secondOutputBuffers + 16 * firstSecondOutput;
        // A chunk has four values in the lane: three chunks from 0 fill values 0 to 11. The lane's
        // 16 values hold four chunks, so firstChunk + chunkCount must not exceed 4.
        for (int32_t i = 4 * firstChunk; i < 4 * (firstChunk + chunkCount); ++i) lane[i] = modValue;
    }
    // Tells the circuit that the lane keeps its old contents through a rest, so a published value
    // can change only with the position read.
    bool restLeavesOutputLanes() const override { return leavesLane; }

    bool leavesLane;
    int32_t restCount = 0;
};

}  // namespace

// At rest the circuit publishes what its moving modules write at each
// call's last value; a module that leaves its lane is published again only
// from another position, and a new answer publishes it afresh.
TEST(Circuit, ARestPublishesWhatMovesAndWhatALeftLaneHoldsAtEachPosition) {
    // One module writes its lane at each rest, the other leaves it. Both are checked after every
    // call, so a published value that went stale shows up at the call where it happens.
    CircuitRig rig;
    auto* writes = rig.add(new MovingModule(&rig.engine, "Wr: Writes", false));
    auto* leaves = rig.add(new MovingModule(&rig.engine, "Lv: Leaves", true));
    rig.layout();
    float* values = rig.globals->modSourceValues;
    float* left = rig.globals->secondOutputBuffers + 16 * leaves->getFirstModSource();
    // All 16 values differ, so the published value reveals which position was read: 1.375 at 7,
    // 1.875 at 11, 2.375 at 15.
    for (int i = 0; i < 16; ++i) left[i] = 0.5f + 0.125f * float(i);
    // The circuit is asked for its kind before the first rest; that answer also starts the
    // publishing afresh, as the end of the test relies on.
    ASSERT_EQ(rig.root->restKind(&rig.entry, rig.globals), OX_AudioObject::kMoving);
    struct Call {
        int32_t first, count;
    };
    // Blocks of 32, then of 100 (sub-blocks of 64 and 48), then 32 again.
    const Call calls[] = {{0, 2}, {0, 2}, {0, 2}, {0, 4}, {0, 3}, {0, 4}, {0, 3}, {0, 2}};
    float moving = 1.0f;
    for (const Call& c : calls) {
        writes->modValue = moving;
        rig.root->rest(c.first, c.count, &rig.entry, rig.globals);
        // The last value of the call: two chunks end at 7, three at 11 and four at 15. The list
        // repeats a position and also moves between them, covering both the skipped and the
        // renewed publishing.
        const int32_t position = 4 * (c.first + c.count) - 1;
        EXPECT_EQ(values[writes->getFirstModSource()], moving) << position;
        EXPECT_EQ(values[leaves->getFirstModSource()], left[position]) << position;
        moving += 1.0f;
    }
    EXPECT_EQ(writes->restCount, 8);
    // The count includes the calls that repeat a position: what may be skipped there is the
    // publishing, not the module's rest.
    EXPECT_EQ(leaves->restCount, 8);
    // Another answer: the left lane changed while the engine was awake.
    left[7] = -0.75f;
    // Needed before the next rest: the loop also ended at position 7, so without a new answer the
    // same position would count as published and the old 1.375 would stay.
    ASSERT_EQ(rig.root->restKind(&rig.entry, rig.globals), OX_AudioObject::kMoving);
    rig.root->rest(0, 2, &rig.entry, rig.globals);
    EXPECT_EQ(values[leaves->getFirstModSource()], -0.75f);
}
