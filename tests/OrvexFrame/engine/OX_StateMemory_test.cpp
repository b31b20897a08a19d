// Module state memory: footprints, the order records are handed out in,
// voice copies and per-instance slices.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "EngineTestKit.h"

using enginetest::TestModule;

namespace {

// Checks how a module tree's state sizes become addresses. The helper builds modules with given
// byte sizes, and Layout measures a tree, takes one zeroed block and lets assignStateMemory move
// two cursors through it, instance records first and static ones behind. The tests then compare
// record offsets, the order of initState calls and the cursors' end positions with sums worked out
// by hand.
TestModule* sized(const char* name, int32_t staticBytes, int32_t instanceBytes) {
    TestModule::Options o;
    o.staticBytes = staticBytes;
    o.instanceBytes = instanceBytes;
    return new TestModule(nullptr, name, o);
}

// Lays out a tree the way engagement does and keeps the block.
struct Layout {
    // Owns the memory the modules' state pointers lead into, so those records are usable only
    // while the Layout lives.
    std::vector<uint8_t> storage;
    uint8_t* start = nullptr;
    int32_t instanceBytes = 0;
    int32_t staticBytes = 0;
    uint8_t* staticStart = nullptr;
    // Where the cursors stopped. Their distance from the starts must equal the measured sizes, or
    // measuring and handing out disagree.
    uint8_t* staticEnd = nullptr;
    uint8_t* instanceEnd = nullptr;

    explicit Layout(OX_AudioObject* root) {
        instanceBytes = OX_AudioObject::instanceTreeSize(root);
        staticBytes = OX_AudioObject::staticTreeSize(root);
        // The 64 spare bytes leave room for the alignment shift below, which is at most 15.
        storage.assign(static_cast<size_t>(instanceBytes + staticBytes + 64), 0);
        // Moves up to the next multiple of 16: an address ending in 8 gives (16 - 8) % 16 = 8. The
        // outer remainder turns 16 into 0 for a block that is already aligned.
        start = storage.data() + ((16 - reinterpret_cast<uintptr_t>(storage.data()) % 16) % 16);
        uint8_t* instanceCursor = start;
        uint8_t* staticCursor = start + (instanceBytes & ~3);
        staticStart = staticCursor;
        root->assignStateMemory(&staticCursor, &instanceCursor, nullptr);
        staticEnd = staticCursor;
        instanceEnd = instanceCursor;
    }
    ptrdiff_t staticOffset(OX_AudioObject* o) const { return static_cast<uint8_t*>(o->getStaticState()) - staticStart; }
};

}  // namespace

TEST(StateMemory, FootprintsRoundTo16Bytes) {
    struct Case {
        int32_t staticBytes, instanceBytes, staticWords, instanceWords;
    };
    // Words are 4 bytes: 20 bytes round up to 32, which is 8 words, and 33 to 48, which is 12. A
    // size of 0 stays 0, while a single byte already takes 4 words.
    const Case cases[] = {{20, 48, 8, 12}, {0, 0, 0, 0}, {16, 1, 4, 4}, {33, 47, 12, 12}};
    for (const Case& c : cases) {
        TestModule* m = sized("M: M", c.staticBytes, c.instanceBytes);
        EXPECT_EQ(OX_AudioObject::staticTreeSize(m), c.staticWords * 4);
        EXPECT_EQ(OX_AudioObject::instanceTreeSize(m), c.instanceWords * 4);
        EXPECT_EQ(m->getStaticWords(), c.staticWords);
        EXPECT_EQ(m->getInstanceWords(), c.instanceWords);
        delete m;
    }
}

TEST(StateMemory, RecordsFollowTheTreeInPreOrder) {
    TestModule* root = sized("R: Root", 20, 48);
    TestModule* a = sized("A: A", 0, 0);
    TestModule* b = sized("B: B", 40, 16);
    TestModule* b1 = sized("B1: B1", 16, 32);
    TestModule* c = sized("C: C", 16, 16);
    root->add(a);
    root->add(b);
    b->add(b1);
    root->add(c);
    TestModule::nextInitStamp() = 0;
    Layout layout(root);
    EXPECT_EQ(layout.instanceBytes, 48 + 0 + 16 + 32 + 16);
    EXPECT_EQ(layout.staticBytes, 32 + 0 + 48 + 16 + 16);
    EXPECT_EQ(layout.staticOffset(root), 0);
    EXPECT_EQ(layout.staticOffset(a), 32);  // size 0: the same record as the next object's
    EXPECT_EQ(layout.staticOffset(b), 32);
    // b starts at 32 and its 40 bytes round up to 48, so its child lands at 80, ahead of the
    // sibling c at 96.
    EXPECT_EQ(layout.staticOffset(b1), 80);
    EXPECT_EQ(layout.staticOffset(c), 96);
    // Instance records before this one: 48 of root, none of a, 16 of b.
    EXPECT_EQ(static_cast<uint8_t*>(b1->getInstanceState()) - layout.start, 48 + 16);
    EXPECT_EQ(layout.staticEnd - layout.staticStart, layout.staticBytes);
    EXPECT_EQ(layout.instanceEnd - layout.start, layout.instanceBytes);
    for (TestModule* m : {root, a, b, b1, c}) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(m->getStaticState()) % 16, 0u);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(m->getInstanceState()) % 16, 0u);
        // The module without state is initialised once too, like the others.
        EXPECT_EQ(m->initCount, 1);
    }
    // initState runs after the children's and the following siblings'.
    EXPECT_LT(b1->initOrder, b->initOrder);
    EXPECT_LT(c->initOrder, b->initOrder);
    EXPECT_LT(b->initOrder, a->initOrder);
    EXPECT_LT(a->initOrder, root->initOrder);
    delete root;
}

TEST(StateMemory, VoiceCopiesFollowTheVoiceZeroRecords) {
    // Children of a parent with 4 voices: a 96-byte static area per voice.
    struct Stamping : TestModule {
        // The options must exist before the base class is constructed, so a lambda called on the
        // spot fills them inside the initialiser list.
        Stamping(const char* name, int32_t bytes, uint32_t stamp) : TestModule(nullptr, name, [bytes] {
              TestModule::Options o;
              o.staticBytes = bytes;
              return o;
          }()), stamp(stamp) {}
        void initState(OX_Globals* g) override {
            TestModule::initState(g);
            // Zero on entry; the copies start from what this writes.
            EXPECT_EQ(*static_cast<uint32_t*>(getStaticState()), 0u);
            *static_cast<uint32_t*>(getStaticState()) = stamp;
        }
        uint32_t stamp;
    };
    TestModule* parent = sized("P: Parent", 16, 16);
    parent->setChildVoices(4);
    auto* x = new Stamping("X: X", 64, 0xAAAA);
    auto* y = new Stamping("Y: Y", 20, 0xBBBB);
    parent->add(x);
    parent->add(y);
    TestModule* after = sized("Z: After", 16, 16);
    parent->appendSibling(after);
    Layout layout(parent);
    // 64 bytes of x and 20 rounded up to 32 of y make 96 per voice. The parent and the sibling
    // after it stay single: 16 + 384 + 16 = 416.
    EXPECT_EQ(layout.staticBytes, 16 + 4 * 96 + 16);
    uint8_t* area = static_cast<uint8_t*>(x->getStaticState());
    EXPECT_EQ(layout.staticOffset(x), 16);
    for (int32_t v = 1; v < 4; ++v) {
        // Only voice 0 runs initState, which expects a zeroed record, so finding the stamp at each
        // stride shows that its finished state was copied.
        EXPECT_EQ(*reinterpret_cast<uint32_t*>(area + 96 * v), 0xAAAAu) << v;
        EXPECT_EQ(*reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(y->getStaticState()) + 96 * v), 0xBBBBu) << v;
    }
    // The static cursor ends 384 bytes after the start of the children's area.
    EXPECT_EQ(layout.staticOffset(after), 16 + 384);
    EXPECT_EQ(x->getVoiceCount(), 4);
    EXPECT_EQ(x->getVoiceStride(), 96);
    // The voice count set on the parent applies to its children; its own record is not multiplied.
    EXPECT_EQ(parent->getVoiceCount(), 1);
    delete parent;
}

TEST(StateMemory, InstanceSlicesOfPerChannelModules) {
    TestModule::Options o;
    o.staticBytes = 40;
    o.flags = OX_AudioObject::perChannelInstances;
    TestModule m(nullptr, "Fx: Effect", o);
    // Set before the layout is built, since the measured size depends on it: 40 bytes round up to
    // 48 for each of 4 instances, 192 in all.
    m.setInstanceCount(4);
    Layout layout(&m);
    EXPECT_EQ(layout.staticBytes, 4 * 48);
    // Slices lie one rounded record apart, so instance 2 starts at 2 * 48 = 96, and instance 0 is
    // the static record itself.
    EXPECT_EQ(static_cast<uint8_t*>(m.getStateRecordFor(2)) - static_cast<uint8_t*>(m.getStaticState()), 96);
    EXPECT_EQ(m.getStateRecordFor(0), m.getStaticState());
}
