// The module base: names, messages, tree-wide parameter numbering,
// modulation registration, usage, latency and randomisation.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "EngineTestKit.h"
#include "OrvexFrame/engine/OX_ModulationProcessor.h"

using enginetest::TestEngine;
using enginetest::TestModule;
using enginetest::TestParamCore;

namespace {

// Builds small trees of test modules by hand and checks what the module base does with them.
// Messages sent with receive() pass a counter or a table: a claim takes the next numbers and moves
// the counter on, and later messages write into tables at the claimed numbers, so claims come
// first. Parameter numbers, modulation answers and latency follow from the shape of the tree.
// Tests that set parameter values need an engine prepared in a fixed order: parameter core, main
// circuit, layout, then core->build(). A module made with new is left to the tree it is added to.
TestModule* module(OX_AudioMan* engine, const char* name, int32_t parameters = 0, uint32_t flags = 0,
                   int32_t modOutputs = 0) {
    TestModule::Options o;
    o.parameters = parameters;
    o.flags = flags;
    o.modOutputs = modOutputs;
    return new TestModule(engine, name, o);
}

// Makes assertions throw for the length of a test.
struct ThrowingAsserts {
    // The old setting is read in the member initialiser, which runs before the constructor body
    // changes it, so the destructor can restore it even when a test leaves early.
    bool saved = OX_STD::trapOnAssert();
    ThrowingAsserts() { OX_STD::setTrapOnAssert(false); }
    ~ThrowingAsserts() { OX_STD::setTrapOnAssert(saved); }
};

}  // namespace

TEST(AudioObjectNames, ShortIdsAndDisplayNames) {
    struct Case {
        const char* name;
        const char* fullName;
        const char* shortId;
        const char* display;
    };
    // The short ID is the text before the colon, without trailing spaces and cut to 7 characters;
    // the display name is the text after it, without leading spaces. With no colon both come from
    // the whole name, and with nothing after the colon, as in a:, the display name falls back to
    // the full name. A name of 40 characters is kept to 31.
    const Case cases[] = {
        {nullptr, "untitled", "untitle", "untitled"},
        {"LFO1: LFO1", "LFO1: LFO1", "LFO1", "LFO1"},
        {"ABCDEFGHIJ", "ABCDEFGHIJ", "ABCDEFG", "ABCDEFGHIJ"},
        {":lonely", ":lonely", "", "lonely"},
        {"ab  : spaced", "ab  : spaced", "ab", "spaced"},
        {"main: Main Output", "main: Main Output", "main", "Main Output"},
        {"main:Main Output", "main:Main Output", "main", "Main Output"},
        {"StdAlne: StandAloneParams", "StdAlne: StandAloneParams", "StdAlne", "StandAloneParams"},
        {"a:", "a:", "a", "a:"},
        {"0123456789012345678901234567890123456789", "0123456789012345678901234567890", "0123456",
         "0123456789012345678901234567890"},
    };
    for (const Case& c : cases) {
        TestModule m(nullptr, c.name, {});
        EXPECT_STREQ(m.getName(), c.fullName);
        EXPECT_STREQ(m.getShortId(), c.shortId) << c.fullName;
        EXPECT_STREQ(m.getDisplayName(), c.display) << c.fullName;
    }
}

TEST(AudioObjectNames, ModulationSourceNames) {
    OX_ModSourceName record{};
    // With two outputs the output index is appended to the display name; a module with a single
    // output uses the name alone.
    TestModule two(nullptr, "LFO1: LFO 1", [] {
        TestModule::Options o;
        o.modOutputs = 2;
        return o;
    }());
    two.getModSourceName(0, &record);
    EXPECT_STREQ(record.name, "LFO 1 0");
    EXPECT_EQ(record.flags, 0x000A0000);
    EXPECT_EQ(record.outputCount, 1);
    two.getModSourceName(1, &record);
    EXPECT_STREQ(record.name, "LFO 1 1");
    TestModule one(nullptr, "LFO1: LFO 1", [] {
        TestModule::Options o;
        o.modOutputs = 1;
        return o;
    }());
    one.getModSourceName(0, &record);
    EXPECT_STREQ(record.name, "LFO 1");
    TestModule longName(nullptr, "X: A display name of thirty chars", [] {
        TestModule::Options o;
        o.modOutputs = 1;
        return o;
    }());
    longName.getModSourceName(0, &record);
    EXPECT_EQ(std::string(record.name).size(), 23u);
}

TEST(AudioObjectMessages, ClaimsAndUsageBits) {
    TestModule m(nullptr, "Env1: Env", [] {
        TestModule::Options o;
        o.modOutputs = 2;
        return o;
    }());
    // Two outputs claim sources 23 and 24 and leave the counter at 25 for the next module.
    int32_t counter = 23;
    m.receive(nullptr, OX_AudioObject::kMsgClaimModSources, 0, &counter);
    EXPECT_EQ(m.getFirstModSource(), 23);
    EXPECT_EQ(counter, 25);
    // Each usage word holds 23 sources in its low bits, counted from 1: source n uses bit (n - 1)
    // mod 23. Source 23 is therefore bit 22 of the first word, and source 24 is bit 0 of the
    // second.
    EXPECT_EQ(m.getModUsageBits(0), 1u << 22);
    EXPECT_EQ(m.getModUsageBits(1), 1u);

    int32_t outputs = 5;
    m.receive(nullptr, OX_AudioObject::kMsgClaimSecondOutputs, 0, &outputs);
    EXPECT_EQ(m.getFirstSecondOutput(), 5);
    EXPECT_EQ(outputs, 7);

    OX_ModSourceName names[30]{};
    m.receive(nullptr, OX_AudioObject::kMsgModSourceNames, 1, names);
    EXPECT_STREQ(names[23].name, "Env 0");
    EXPECT_STREQ(names[24].name, "Env 1");

    // The ID claimed here is the index that the object table and the module table use below, so
    // both need at least 5 entries.
    int32_t ids = 4;
    m.receive(nullptr, OX_AudioObject::kMsgClaimObjectId, 0, &ids);
    EXPECT_EQ(m.getObjectId(), 4);
    OX_AudioObject* table[5] = {};
    m.receive(nullptr, OX_AudioObject::kMsgObjectTable, 0, table);
    EXPECT_EQ(table[4], &m);

    // Not a circuit: no circuit index, and message 27 writes nothing.
    int32_t circuits = 0;
    m.receive(nullptr, OX_AudioObject::kMsgClaimCircuitIndex, 0, &circuits);
    EXPECT_EQ(m.getCircuitIndex(), -1);
    EXPECT_EQ(circuits, 0);
    int32_t circuitIds[2] = {-7, -7};
    m.receive(nullptr, OX_AudioObject::kMsgCircuitIds, 0, circuitIds);
    EXPECT_EQ(circuitIds[0], -7);

    OX_ModuleTableEntry entries[5]{};
    m.receive(nullptr, OX_AudioObject::kMsgModuleTable, 0, entries);
    EXPECT_STREQ(entries[4].shortId, "Env1");
    EXPECT_STREQ(entries[4].longName, "Env");
    EXPECT_EQ(entries[4].objectId, 4);
    EXPECT_EQ(entries[4].inheritedId, -1);
    EXPECT_EQ(entries[4].extraId, -1);
    EXPECT_EQ(entries[4].hasParameters, 0);
}

TEST(AudioObjectMessages, SourcesBeyond46FailTheAssertion) {
    ThrowingAsserts throwing;
    TestModule m(nullptr, "Too: Many", [] {
        TestModule::Options o;
        o.modOutputs = 2;
        return o;
    }());
    // The two outputs would take sources 46 and 47. Two usage words of 23 bits end at 46, so the
    // claim has to fail rather than give out a number that has no bit.
    int32_t counter = 46;
    EXPECT_ANY_THROW(m.receive(nullptr, OX_AudioObject::kMsgClaimModSources, 0, &counter));
}

TEST(AudioObjectTree, AddFindAndInheritedIds) {
    TestEngine engine;
    TestModule* root = module(&engine, "Root: Root");
    TestModule* a = module(&engine, "A: First");
    TestModule* b = module(&engine, "B: Second");
    TestModule* a1 = module(&engine, "A1: Inner");
    // Set before the adds, so that 7 can reach the others only through add(): a takes it from
    // root, and a1 then takes it from a.
    root->setInheritedId(7, false, false);
    root->add(a);
    root->add(b);
    a->add(a1);
    EXPECT_EQ(a->getInheritedId(), 7);
    EXPECT_EQ(a1->getInheritedId(), 7);
    // A conflicting short id is logged and added all the same.
    TestModule* twin = module(&engine, "A: Twin");
    b->add(twin);
    EXPECT_EQ(twin->getParentObject(), b);

    EXPECT_EQ(root->findObjectByName("A1: Inner"), a1);
    EXPECT_EQ(root->findObjectByShortId("A"), a);  // depth first finds the first
    EXPECT_EQ(b->findObjectByShortId("A"), twin);
    EXPECT_EQ(root->findObjectByName("nothing"), nullptr);
    // The IDs are claimed in depth-first order: root 0, a 1, a1 2, b 3, twin 4.
    int32_t id = 0;
    for (TestModule* m : {root, a, a1, b, twin}) m->receive(nullptr, OX_AudioObject::kMsgClaimObjectId, 0, &id);
    EXPECT_EQ(root->findObjectById(2), a1);
    EXPECT_EQ(root->findObjectById(99), nullptr);

    // With the second argument true the ID goes down through the existing tree, here two levels to
    // twin.
    root->setInheritedId(3, true, false);
    EXPECT_EQ(twin->getInheritedId(), 3);
    delete root;
}

TEST(AudioObjectTree, ParametersAreNumberedDepthFirst) {
    ThrowingAsserts throwing;
    TestEngine engine;
    TestModule* root = module(&engine, "R: Root", 1);
    TestModule* a = module(&engine, "A: A", 2);
    TestModule* a1 = module(&engine, "A1: A1", 1);
    TestModule* b = module(&engine, "B: B", 3);
    root->add(a);
    a->add(a1);
    root->add(b);
    int32_t id = 0;
    for (TestModule* m : {root, a, a1, b}) m->receive(nullptr, OX_AudioObject::kMsgClaimObjectId, 0, &id);
    EXPECT_EQ(root->countParameters(true), 7);
    EXPECT_EQ(a->countParameters(false), 2);
    EXPECT_EQ(a->countParameters(true), 6);  // a, its child and the sibling b

    struct Expected {
        int32_t owner;
        int32_t local;
    };
    // Tree-wide number to owner and local index: number 3 lands on a1, because root takes 0 and a
    // takes 1 and 2; b, a sibling of a, follows only after the child of a.
    const Expected expected[] = {{0, 0}, {1, 0}, {1, 1}, {2, 0}, {3, 0}, {3, 1}, {3, 2}};
    for (int32_t i = 0; i < 7; ++i) {
        ParamInfo info;
        root->copyParameterInfo(i, &info);
        EXPECT_EQ(info.moduleId, expected[i].owner) << i;
        EXPECT_EQ(info.localIndex, expected[i].local) << i;
        EXPECT_NE(root->findParameterInfo(i), nullptr);
    }
    EXPECT_EQ(root->findParameterInfo(7), nullptr);
    EXPECT_EQ(root->findParameterPointer(-1), nullptr);
    EXPECT_EQ(root->findParameterPointer(3), nullptr);  // no state yet

    // A declared parameter without a description fails the assertion.
    a1->infos.clear();
    EXPECT_ANY_THROW(root->findParameterInfo(3));
    delete root;
}

TEST(AudioObjectModulation, RegistrationKeysAndUsage) {
    TestModule parent(nullptr, "P: Parent", {});
    // The flag parametersInParent sends the child's registrations to the parent's list, which is
    // why three shows up there as the last link.
    TestModule* child = module(nullptr, "C: Child", 0, OX_AudioObject::parametersInParent);
    parent.add(child);
    OX_ModulationLink one, two, three;
    EXPECT_EQ(parent.registerModulation(&one, 5), nullptr);  // a new key starts a list
    EXPECT_EQ(parent.registerModulation(&two, 5), &one);
    EXPECT_EQ(child->registerModulation(&three, 5), &two);  // kept in the parent
    EXPECT_EQ(parent.getFirstModulation(), &one);
    EXPECT_EQ(parent.getLastModulation(), &three);
    // A key different from the current one starts the list over: two becomes the first link
    // although it stood in the middle of the list for key 5.
    EXPECT_EQ(parent.registerModulation(&two, 6), nullptr);
    EXPECT_EQ(parent.getFirstModulation(), &two);

    EXPECT_FALSE(parent.isModulated());
    child->changeModulationCount(true);
    EXPECT_TRUE(parent.isModulated());  // a module asks its children
    child->changeModulationCount(false);
    EXPECT_FALSE(parent.isModulated());

    OX_CircuitObject circuit(nullptr, "Cir: Circuit", 2, 0);
    TestModule* inner = module(nullptr, "I: Inner");
    circuit.add(inner);
    inner->changeModulationCount(true);
    EXPECT_FALSE(circuit.isModulated());  // a circuit does not
}

// A module remembers its answer between renders: every edit of the tree or
// of a modulation count below it must show in the next answer, also when
// the answer was asked for just before the edit.
TEST(AudioObjectModulation, TheAnswerFollowsEveryEditBelowTheModule) {
    // Both trees are checked after each edit, since a move has to update the answer in the tree
    // left behind as well as in the one joined.
    TestModule top(nullptr, "P: Parent", {});
    TestModule other(nullptr, "Q: Other", {});
    TestModule* a = module(nullptr, "A: First");
    TestModule* b = module(nullptr, "B: Second");
    TestModule* g = module(nullptr, "G: Grandchild");
    top.addChild(a);
    top.addChild(b);
    b->addChild(g);
    struct Step {
        const char* edit;
        std::function<void()> apply;
        bool top, other;
    };
    // The steps share the same modules and build on each other, so a step can't be moved or
    // dropped alone. When b follows another list, appendSibling() puts it beside g under other,
    // and its modulation then counts for other and no longer for top.
    const Step steps[] = {
        {"nothing modulated", [] {}, false, false},
        {"a grandchild gains a modulation", [&] { g->changeModulationCount(true); }, true, false},
        {"it leaves its parent", [&] { g->unlink(); }, false, false},
        {"it joins another child", [&] { a->addChild(g); }, true, false},
        {"it moves after the second child", [&] { g->moveAfter(b); }, true, false},
        {"it moves before the first child", [&] { g->moveBefore(a); }, true, false},
        {"it moves to another tree", [&] { g->unlink(); other.addChild(g); }, false, true},
        {"it loses the modulation", [&] { g->changeModulationCount(false); }, false, false},
        {"a child gains one", [&] { b->changeModulationCount(true); }, true, false},
        {"that child follows another list", [&] { b->unlink(); g->appendSibling(b); }, false, true},
        {"and is deleted", [&] { b->unlink(); delete b; }, false, false},
    };
    for (const Step& step : steps) {
        // Asked before the edit, so that a remembered answer exists.
        (void)top.isModulated();
        (void)other.isModulated();
        step.apply();
        EXPECT_EQ(top.isModulated(), step.top) << step.edit;
        EXPECT_EQ(other.isModulated(), step.other) << step.edit;
        EXPECT_EQ(top.isModulated(), step.top) << step.edit << " (asked again)";
    }
}

TEST(AudioObjectModulation, OutputInUseFollowsTheMatrixUsage) {
    OX_Globals globals{};
    TestModule lfo(nullptr, "LFO1: LFO", [] {
        TestModule::Options o;
        o.flags = OX_AudioObject::modulationSourceOnly;
        o.modOutputs = 2;
        return o;
    }());
    int32_t counter = 23;
    // The source numbers must be claimed first: 23 and 24 are what the module looks for in the
    // usage mask.
    lfo.receive(nullptr, OX_AudioObject::kMsgClaimModSources, 0, &counter);
    // The set bits of 0x3F800000 are bits 23 to 29, above the 23 source bits, so they never read
    // as a source in use.
    globals.modUsageMask.words[0] = 0x3F800000u;  // the float 1.0: no source used
    globals.modUsageMask.words[1] = 0x3F800000u;
    EXPECT_FALSE(lfo.isOutputInUse(&globals));
    globals.modUsageMask.words[1] |= 1u;  // source 24
    EXPECT_TRUE(lfo.isOutputInUse(&globals));
    globals.modUsageMask.words[1] = 0x3F800000u;
    lfo.setAlwaysActive(true);
    EXPECT_TRUE(lfo.isOutputInUse(&globals));
    EXPECT_TRUE(lfo.isEnabled(0));
    lfo.setAlwaysActive(false);
    // A module with neither that flag nor modulation outputs counts as in use although the mask
    // shows no source.
    TestModule plain(nullptr, "Osc: Osc", {});
    EXPECT_TRUE(plain.isOutputInUse(&globals));
}

TEST(AudioObjectTree, TotalLatency) {
    TestModule root(nullptr, "R: Root", {});
    OX_CircuitObject* circuit = new OX_CircuitObject(nullptr, "C: Circuit", 2, 0);
    struct Late : TestModule {
        Late(const char* name, int32_t samples) : TestModule(nullptr, name, {}) { latency = samples; }
    };
    root.add(circuit);
    circuit->add(new Late("L1: One", 5));
    circuit->add(new Late("L2: Two", 7));
    EXPECT_EQ(circuit->getTotalLatency(), 12);
    // Asked of L1, the answer is 5 + 7 again: the sum takes in the sibling after the module, not
    // just its own subtree.
    EXPECT_EQ(root.getFirstChildObject()->getFirstChildObject()->getTotalLatency(), 12);
}

TEST(AudioObjectMemory, SharedMemoryRecords) {
    auto* owner = new TestModule(nullptr, "O: Owner", {});
    EXPECT_EQ(owner->allocateSharedMemory(0), nullptr);
    auto* block = static_cast<uint8_t*>(owner->allocateSharedMemory(64));
    ASSERT_NE(block, nullptr);
    // Leaves a mark in the old contents: the zero check on the grown block fails if they are
    // carried over.
    block[0] = 42;
    EXPECT_EQ(owner->allocateSharedMemory(32), block);  // smaller: the same memory
    auto* grown = static_cast<uint8_t*>(owner->allocateSharedMemory(128));
    ASSERT_NE(grown, nullptr);
    for (int i = 0; i < 128; ++i) ASSERT_EQ(grown[i], 0);
    sharedMemoryRec* record = owner->getSharedMemory();
    EXPECT_EQ(record->size, 128);
    EXPECT_EQ(record->refCount, 1);

    // The count follows the modules that hold the record: 1 with owner, 2 with user, and back to 1
    // when owner is deleted.
    auto* user = new TestModule(nullptr, "U: User", {});
    user->shareMemoryWith(record);
    EXPECT_EQ(record->refCount, 2);
    auto* other = new TestModule(nullptr, "X: Other", {});
    // With 16 bytes of its own, other already holds a record, so shareMemoryWith() leaves both its
    // memory and the count of the offered record as they were.
    other->allocateSharedMemory(16);
    other->shareMemoryWith(record);  // refused: it has one already
    EXPECT_EQ(record->refCount, 2);
    EXPECT_NE(other->getSharedMemory(), record);

    delete owner;  // the user keeps the record alive
    EXPECT_EQ(record->refCount, 1);
    EXPECT_EQ(user->getSharedMemory()->size, 128);
    delete user;
    delete other;
}

TEST(AudioObjectParameters, RandomizeWithAmountZeroResetsIntegersOnHighDraws) {
    TestEngine engine;
    auto* core = new TestParamCore(&engine);
    engine.setParameterCore(core);
    TestModule::Options o;
    o.parameters = 12;
    o.parameterKind = ParamInfo::kInteger;
    auto* ints = new TestModule(&engine, "Int: Ints", o);
    // The order matters: the parameter offset is read only after the layout, and values are set
    // only after core->build().
    engine.buildMainCircuit(ints);
    engine.layoutObjectTree();
    core->build();
    for (int32_t i = 0; i < 12; ++i) engine.setParameterValue(ints->getParameterOffset() + i, false, 5.0f);

    // A twin engine draws the same sequence.
    TestEngine twin;
    std::vector<float> expected;
    // Amount 0 takes one draw from 0 to 150 per parameter. Above 100 the integer goes back to its
    // default 1, otherwise it keeps 5: a draw of 120 gives 1 and one of 80 gives 5. The tested
    // engine must not have drawn before, or the two sequences would be out of step.
    for (int32_t i = 0; i < 12; ++i) expected.push_back(twin.randomInRange(0.0f, 150.0f) > 100.0f ? 1.0f : 5.0f);
    ints->randomizeParameters(0.0f);
    int defaults = 0;
    for (int32_t i = 0; i < 12; ++i) {
        EXPECT_EQ(engine.getParameterValue(ints->getParameterOffset() + i, false), expected[static_cast<size_t>(i)]) << i;
        if (expected[static_cast<size_t>(i)] == 1.0f) ++defaults;
    }
    EXPECT_GT(defaults, 0);
    EXPECT_LT(defaults, 12);
}

TEST(AudioObjectParameters, RandomizeSkipsProtectedParametersAndStaysInRange) {
    TestEngine engine;
    auto* core = new TestParamCore(&engine);
    engine.setParameterCore(core);
    TestModule::Options o;
    o.parameters = 4;
    auto* floats = new TestModule(&engine, "Flt: Floats", o);
    floats->infos[3] = floats->infos[3].withFlags(0x800);  // locked
    engine.buildMainCircuit(floats);
    engine.layoutObjectTree();
    core->build();
    const int32_t base = floats->getParameterOffset();
    // Puts a known value in the locked parameter, which randomising at amount 100 must leave
    // alone.
    engine.setParameterValue(base + 3, false, 2.0f);
    floats->randomizeParameters(100.0f);
    for (int32_t i = 0; i < 3; ++i) {
        const float v = engine.getParameterValue(base + i, false);
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 10.0f);
    }
    EXPECT_EQ(engine.getParameterValue(base + 3, false), 2.0f);
}

TEST(AudioObjectParameters, OwnParametersGoThroughTheEngine) {
    TestEngine engine;
    auto* core = new TestParamCore(&engine);
    engine.setParameterCore(core);
    TestModule::Options o;
    o.parameters = 2;
    auto* m = new TestModule(&engine, "Own: Own", o);
    engine.buildMainCircuit(m);
    engine.layoutObjectTree();
    core->build();
    // Index 1 is local to the module; the engine knows the parameter as the module's offset + 1.
    // The three reads below take different ways to the same value.
    m->setOwnParameter(1, false, 4.5f);
    EXPECT_EQ(m->getOwnParameter(1), 4.5f);
    EXPECT_EQ(m->getParameterValue(1), 4.5f);
    EXPECT_EQ(*static_cast<float*>(m->getParameterPointer(1)), 4.5f);
    // Clamped to the range; NaN refused.
    m->setOwnParameter(0, false, 99.0f);
    EXPECT_EQ(m->getOwnParameter(0), 10.0f);
    // NaN compares false with both ends of the range, so a clamp by comparison need not stop it;
    // it is refused and the 10 stays.
    m->setOwnParameter(0, false, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(m->getOwnParameter(0), 10.0f);
    // A value equal to the current one does not reach the core.
    const int32_t calls = core->setCalls;
    m->setOwnParameter(0, false, 10.0f);
    EXPECT_EQ(core->setCalls, calls);
    EXPECT_EQ(engine.lastSet(), m->getParameterOffset());
}

TEST(AudioObjectMessages, InterComDeliveryReachesTheObject) {
    // The sender is passed to receive() as an OX_Object, while the subject and payload come from
    // its second base. A sender without that base, like plain below, delivers nothing.
    struct Sender : OX_Object, OX_InterComMessageSource {
        const char* getSubject() override { return "lock Parameter"; }
        const char* getPayload() override { return "12"; }
    } sender;
    struct Receiver : TestModule {
        Receiver() : TestModule(nullptr, "Rcv: Receiver", {}) {}
        void receiveInterComMessage(const char* subject, const char* payload) override {
            seen = std::string(subject) + "|" + payload;
        }
        std::string seen;
    } receiver;
    receiver.receive(&sender, OX_AudioObject::kMsgInterCom, 0, nullptr);
    EXPECT_EQ(receiver.seen, "lock Parameter|12");
    OX_Object plain;
    // Cleared so that text from the first delivery can't pass for a second one.
    receiver.seen.clear();
    receiver.receive(&plain, OX_AudioObject::kMsgInterCom, 0, nullptr);
    EXPECT_TRUE(receiver.seen.empty());
}
