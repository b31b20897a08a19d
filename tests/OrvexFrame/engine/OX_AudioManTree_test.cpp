// The engine's object tree: numbering, the state block with the render
// globals, the object and module tables and the event chains.
#include <gtest/gtest.h>

#include <cstring>

#include "EngineTestKit.h"

using enginetest::TestEngine;
using enginetest::TestModule;
using enginetest::TestParamCore;

namespace {
// Each test builds a small tree of circuits and modules, has layoutObjectTree number the objects
// and lay out the state block, and then checks the results against hand-counted sums. The module
// table, the modulation sources, the event chains and the parameter lookups all depend on the
// order in which objects were added. Where parameters are looked up, the core's build call follows
// the layout. The helper checks an address for 16-byte alignment.
bool treeAligned16(const void* p) { return reinterpret_cast<uintptr_t>(p) % 16 == 0; }
}  // namespace

TEST(EngineTree, AnEngineWithoutModules) {
    TestEngine engine(2, 0);
    auto* core = new TestParamCore(&engine);
    engine.setParameterCore(core);
    EXPECT_EQ(engine.getParameterCore(), core);
    // The core also serves as the parameter interface as long as no other one is set.
    EXPECT_EQ(engine.getParameterInterface(), core);
    engine.layoutObjectTree();
    OX_Globals* g = engine.getGlobals();
    ASSERT_NE(g, nullptr);
    // The main circuit alone accounts for five modulation sources, so the first module added to a
    // tree starts at index 5.
    EXPECT_EQ(g->numSecondOutputs, 5);
    EXPECT_EQ(g->numModSources, 5);
    EXPECT_EQ(engine.getNumModSources(), 5);
    // The main circuit is object 0 and the parameter core object 1; only the first of them counts
    // as a circuit.
    EXPECT_EQ(g->numObjects, 2);
    EXPECT_EQ(engine.getNumModules(), 2);
    EXPECT_EQ(g->numCircuits, 1);
    EXPECT_EQ(g->circuitObjectIds[0], 0);
    EXPECT_EQ(g->renderOption, 2);
    EXPECT_EQ(g->tempo, 120.0);
    EXPECT_EQ(g->quartersPerBar, 4.0f);
    EXPECT_EQ(g->numChannelWorkBuffers, 4);
    EXPECT_EQ(g->numBusBuffers, 8);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(g->outputs[i], nullptr);
    EXPECT_GE(g->simdLevel, 5);

    const OX_ModuleTableEntry* main = engine.getModuleTableEntry(0);
    ASSERT_NE(main, nullptr);
    EXPECT_STREQ(main->shortId, "main");
    EXPECT_STREQ(main->longName, "Main Output");
    EXPECT_EQ(main->hasParameters, 1);
    const OX_ModuleTableEntry* pcore = engine.getModuleTableEntry(1);
    EXPECT_STREQ(pcore->shortId, "PCore");
    EXPECT_STREQ(pcore->longName, "Core");
    // Two objects make index 2 the first one past the end. It gives null, as does a negative
    // index.
    EXPECT_EQ(engine.getModuleTableEntry(2), nullptr);
    EXPECT_EQ(engine.getModuleTableEntry(-1), nullptr);
    EXPECT_EQ(engine.findModuleIndex("PCore"), 1);
    // The whole short id has to match; a leading part of it finds nothing.
    EXPECT_EQ(engine.findModuleIndex("PCor"), -1);
    EXPECT_EQ(engine.findModuleInfo("main"), main);
    EXPECT_EQ(engine.getModuleObject(1), core);
    EXPECT_EQ(engine.getModuleObject(2), nullptr);
    EXPECT_EQ(g->objectTable[0], engine.getRootCircuit());
    // The cast selects the chain base of the circuit, whose address may differ from that of the
    // object itself.
    EXPECT_EQ(g->midiChainHead, static_cast<OX_MidiEventChain*>(engine.getRootCircuit()));
    EXPECT_EQ(g->gateChainHead, nullptr);

    // Laid out once only.
    engine.layoutObjectTree();
    EXPECT_EQ(engine.getGlobals(), g);
}

TEST(EngineTree, BlockAreasAndRecords) {
    TestEngine engine(10, 3);
    auto* core = new TestParamCore(&engine);
    engine.setParameterCore(core);
    auto* nested = new OX_CircuitObject(&engine, "Sub: Sub", 2, 0);
    engine.buildMainCircuit(nested);
    TestModule::Options midi;
    // Both modules join both chains, so the tests below can tell the modules' order from the
    // circuits' part in each chain.
    midi.flags = OX_AudioObject::takesMidiEvents | OX_AudioObject::takesGateEvents;
    midi.parameters = 2;
    midi.modOutputs = 3;
    auto* inner = new TestModule(&engine, "In: Inner", midi);
    nested->add(inner);
    // Added after the nested circuit, so it comes behind the inner module in the numbering of
    // sources and parameters and in the chains.
    auto* last = new TestModule(&engine, "Last: Last", midi);
    engine.buildMainCircuit(last);
    engine.layoutObjectTree();
    core->build();
    OX_Globals* g = engine.getGlobals();

    const void* areas[] = {g, g->secondOutputBuffers, g->channelWorkBuffers, g->busBuffers,
                           g->controlEntryBuffers, inner->getStaticState(), inner->getInstanceState(),
                           nested->getInstanceState()};
    for (const void* area : areas) EXPECT_TRUE(treeAligned16(area));
    EXPECT_EQ(g->numCircuits, 2);
    EXPECT_EQ(g->circuitObjectIds[1], nested->getObjectId());
    // Circuit indexes count circuits only: the root has 0 and the nested one 1. circuitObjectIds
    // leads from such an index back to the object id.
    EXPECT_EQ(nested->getCircuitIndex(), 1);
    // Five sources of the main circuit and three for each module make 11. The inner module starts
    // at 5 and the last one at 5 + 3 = 8.
    EXPECT_EQ(g->numSecondOutputs, 1 + 4 + 3 + 3);
    EXPECT_EQ(inner->getFirstModSource(), 5);
    EXPECT_EQ(last->getFirstModSource(), 8);
    EXPECT_EQ(g->numControlEntries, 3);

    // The chains follow the tree: main, the inner module, the last module.
    EXPECT_EQ(g->midiChainHead, static_cast<OX_MidiEventChain*>(engine.getRootCircuit()));
    // The nested circuit is a MIDI member itself and stands ahead of the module inside it.
    EXPECT_EQ(engine.getRootCircuit()->getNextMidiMember(), static_cast<OX_MidiEventChain*>(nested));
    EXPECT_EQ(nested->getNextMidiMember(), static_cast<OX_MidiEventChain*>(inner));
    EXPECT_EQ(inner->getNextMidiMember(), static_cast<OX_MidiEventChain*>(last));
    EXPECT_EQ(last->getNextMidiMember(), nullptr);
    // Circuits do not appear in the gate chain, so it starts at the inner module and goes straight
    // on to the last one.
    EXPECT_EQ(g->gateChainHead, static_cast<OX_GateEventChain*>(inner));
    EXPECT_EQ(inner->getNextGateMember(), static_cast<OX_GateEventChain*>(last));

    // Each object's records lie inside the block, apart from the others.
    OX_ModSourceName names[16]{};
    engine.send(0, OX_AudioObject::kMsgModSourceNames, 1, names);
    EXPECT_STREQ(names[1].name, "ModWhl");
    EXPECT_STREQ(names[5].name, "Inner 0");
    EXPECT_STREQ(names[10].name, "Last 2");

    // Parameters: the main circuit's 3 first, then the modules'.
    EXPECT_EQ(engine.getNumParameters(false), 3 + 2 + 2);
    EXPECT_EQ(inner->getParameterOffset(), 3);
    // The last module's parameters start at 3 + 2 = 5, so its parameter 1 has the overall index 6.
    // Asking for its parameter 2 gives -1, because it has only 0 and 1.
    EXPECT_EQ(engine.findParameterByOwner(last->getObjectId(), 1), 6);
    EXPECT_EQ(engine.findParameterByOwner(last->getObjectId(), 2), -1);
    const ParamInfo* found = engine.findParameter("Last", "P1");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->ParamID, 6);
    EXPECT_EQ(engine.findParameter("Last", "P9"), nullptr);
    EXPECT_EQ(engine.findParameter("Nobody", "P1"), nullptr);
    EXPECT_EQ(engine.getParamInfo(-1, false), nullptr);
    // Seven parameters end at index 6, so 7 is the first invalid one.
    EXPECT_EQ(engine.getParamInfo(7, false), nullptr);
    // Returns the address of the entry in the core's own table, not of a copy.
    EXPECT_EQ(engine.getParamInfo(6, true), &core->table[6]);
}

TEST(EngineTree, AliasListsInTheModuleTable) {
    struct Aliased : TestModule {
        Aliased(OX_AudioMan* engine) : TestModule(engine, "Al: Aliased", {}) {}
        intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override {
            // The base class fills the entry first; done the other way round, it could write over
            // the names set here.
            const intptr_t result = TestModule::receive(sender, message, argument, data);
            if (message == kMsgModuleTable) {
                // The message carries the start of the whole table, so each object has to pick its
                // own entry by object id.
                OX_ModuleTableEntry& entry = static_cast<OX_ModuleTableEntry*>(data)[objectId];
                // Three names packed one behind the other, each with its terminator: 3 + 6 + 6 =
                // 15 bytes.
                std::memcpy(entry.shortId, "Al\0Alias\0Other\0", 15);
                // Marks the short id as a list of names, so that lookups go on past the first
                // terminator.
                entry.aliasNames = 1;
            }
            return result;
        }
    };
    TestEngine engine;
    auto* aliased = new Aliased(&engine);
    engine.buildMainCircuit(aliased);
    engine.layoutObjectTree();
    const OX_ModuleTableEntry* entry = engine.getModuleTableEntry(aliased->getObjectId());
    EXPECT_EQ(engine.findModuleInfo("Alias"), entry);
    EXPECT_EQ(engine.findModuleInfo("Other"), entry);
    EXPECT_EQ(engine.findModuleInfo("Al"), entry);
    // Aliases must match in full too, so the beginning of "Other" is not enough.
    EXPECT_EQ(engine.findModuleInfo("Oth"), nullptr);
}

// The target-menu word and the module-selector section of each entry: a
// module is offered in target menus when one of its parameters is a
// continuous modulation target those menus list; the page and the section
// are the module's own.
TEST(EngineTree, TargetMenuFlagsAndDisplayGroups) {
    // Gives a module two parameters of the same kind and flags, so its menu word depends on that
    // one combination.
    auto module = [](TestEngine* engine, const char* name, int32_t kind, uint32_t flags) {
        TestModule::Options o;
        o.parameters = 2;
        o.parameterKind = kind;
        o.parameterFlags = flags;
        return new TestModule(engine, name, o);
    };
    TestEngine engine;
    TestModule* target = module(&engine, "Tgt: Target", ParamInfo::kContinuous, 0xF);
    TestModule* paged = module(&engine, "Pg: Paged", ParamInfo::kContinuous, 0x8);
    paged->setTargetMenuPage(3);
    paged->setDisplayGroup(2);
    // Has the menu bit 0x8 but the wrong kind, whereas the next module has the right kind and,
    // with 0x7, lacks the bit. Both must stay out of the menus.
    TestModule* integer = module(&engine, "Int: Integer", ParamInfo::kInteger, 0x8);
    TestModule* plain = module(&engine, "Pl: Plain", ParamInfo::kContinuous, 0x7);
    // Kind and menu bit are right here; the preset-only flag alone keeps the module out.
    TestModule* kept = module(&engine, "Kpt: Kept Out", ParamInfo::kContinuous, 0x8 | ParamInfo::kFlagPresetOnly);
    for (TestModule* m : {target, paged, integer, plain, kept}) engine.buildMainCircuit(m);
    engine.layoutObjectTree();

    // An offered module has 0x100 set, with its page in the low bits: page 3 gives 0x103, and no
    // page leaves 0x100. A display group that was never set reads -1.
    const struct {
        TestModule* module;
        uint16_t menuFlags;
        int8_t displayGroup;
    } cases[] = {
        {target, 0x100, -1}, {paged, 0x103, 2}, {integer, 0, -1}, {plain, 0, -1}, {kept, 0, -1},
    };
    for (const auto& c : cases) {
        const OX_ModuleTableEntry* entry = engine.getModuleTableEntry(c.module->getObjectId());
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->menuFlags, c.menuFlags) << entry->shortId;
        EXPECT_EQ(entry->displayGroup, c.displayGroup) << entry->shortId;
    }
    // The main circuit's own parameters are no targets.
    EXPECT_EQ(engine.getModuleTableEntry(0)->menuFlags, 0);
}
