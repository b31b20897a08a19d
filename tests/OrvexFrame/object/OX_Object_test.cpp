/*
 * Exercises objects that register with a host, the broadcasts the host delivers, and trees built
 * from such objects. Setting an object's host enters it in the host's table together with its
 * message mask; setting null takes it out again. Recorders keep what reaches them so that a test
 * can compare it with what was sent, and named tree nodes let a sibling order be read as a string
 * such as "BCDA". Hosts are declared before the objects that use them, so that the objects go
 * first, except where the host's own destruction is under test.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "OrvexFrame/object/OX_Object.h"

using ::testing::HasSubstr;

namespace {

// Records what reaches it.
struct Recorder : OX_Object {
    // The mask must be in place before setHost, because the table takes its copy at registration;
    // the other way round the entry would hold 0.
    explicit Recorder(OX_ObjectHost* h = nullptr, uint32_t mask = 0) : OX_Object() {
        messageMask = mask;
        setHost(h);
    }
    struct Call {
        OX_Object* sender;
        int32_t message;
        int32_t argument;
        void* data;
    };
    std::vector<Call> calls;
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override {
        // Recorded before the base handler runs, so the call is kept whatever that handler does,
        // such as forgetting the host on message 0.
        calls.push_back({sender, message, argument, data});
        // A distinctive answer for one message, which lets a test tell this recorder's return
        // value from the base handler's.
        if (message == 77) return 4242;
        return OX_Object::receive(sender, message, argument, data);
    }
};

// Leaves the host on every object from the front of the table: each removal
// then finds its object at once, so even huge tables empty in linear time.
void emptyHost(OX_ObjectHost& host) {
    while (host.getCount() > 0) host.remove(host.entryAt(0).object);
}

}  // namespace

TEST(ObjectHost, GrowsByTheStepOfItsSizeAndKeepsEveryEntry) {
    struct Case {
        int32_t capacity;
        int32_t objects;
        int32_t capacityAfter;
        std::string printed;  // standard output of the last add
    };
    // The growth step is the largest power of ten not above the capacity, but at least 10: 256
    // grows by 100 to 356, 9999 by 1000 to 10999, and 5 by 10 to 15. Growth comes with the add
    // that fills the last slot, so 255 objects in a table of 256 leave it alone and the 256th
    // enlarges it.
    const Case cases[] = {
        {256, 255, 256, ""},
        {256, 256, 356, "Number of Objects exceeded 256. Please increase initial size in OX_Host!\n"},
        {100, 100, 200, "Number of Objects exceeded 100. Please increase initial size in OX_Host!\n"},
        {1000, 1000, 2000, "Number of Objects exceeded 1000. Please increase initial size in OX_Host!\n"},
        {5, 5, 15, "Number of Objects exceeded 5. Please increase initial size in OX_Host!\n"},
        {0, 1, 10, "Number of Objects exceeded 0. Please increase initial size in OX_Host!\n"},
        {9999, 9999, 10999, "Number of Objects exceeded 9999. Please increase initial size in OX_Host!\n"},
        {10000, 10000, 20000, "Number of Objects exceeded 10000. Please increase initial size in OX_Host!\n"},
        {99999, 99999, 109999, "Number of Objects exceeded 99999. Please increase initial size in OX_Host!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        OX_ObjectHost host(c.capacity);
        std::unique_ptr<OX_Object[]> objects(new OX_Object[static_cast<size_t>(c.objects)]);
        // Registers all objects but the last, so that the capture below holds only what the
        // deciding add prints.
        for (int32_t i = 0; i + 1 < c.objects; ++i) objects[i].setHost(&host);
        ::testing::internal::CaptureStdout();
        objects[c.objects - 1].setHost(&host);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_EQ(host.getCapacity(), c.capacityAfter);
        ASSERT_EQ(host.getCount(), c.objects);
        for (int32_t i = 0; i < c.objects; ++i) {
            ASSERT_EQ(host.entryAt(i).object, &objects[i]);
            ASSERT_EQ(objects[i].getHost(), &host);
        }
        // Array elements are destroyed from the last to the first, which would make each one
        // search almost the whole table; emptying from the front avoids that.
        emptyHost(host);
    }
}

TEST(ObjectHost, RefusesObjectsOnceATableBeyondTheLastGrowthIsFull) {
    struct Case {
        int32_t capacity;
        int32_t fits;
    };
    // 99,999 grows once more, to 109,999; 100,000 never grows.
    for (const Case& c : {Case{100000, 100000}, Case{99999, 109999}}) {
        SCOPED_TRACE(c.capacity);
        OX_ObjectHost host(c.capacity);
        // Two spare objects beyond the table's limit, to show that a second refusal behaves like
        // the first.
        std::unique_ptr<OX_Object[]> objects(new OX_Object[static_cast<size_t>(c.fits) + 2]);
        ::testing::internal::CaptureStdout();
        for (int32_t i = 0; i < c.fits; ++i) objects[i].setHost(&host);
        EXPECT_EQ(host.getCount(), c.fits);
        EXPECT_EQ(host.getCapacity(), c.fits);

        objects[c.fits].setHost(&host);
        objects[c.fits + 1].setHost(&host);
        ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(host.getCount(), c.fits);
        // A refused object ends up without a host, so its link never claims a registration that
        // the table does not hold.
        EXPECT_EQ(objects[c.fits].getHost(), nullptr);
        EXPECT_EQ(objects[c.fits + 1].getHost(), nullptr);
        EXPECT_FALSE(host.contains(&objects[c.fits]));
        EXPECT_EQ(host.entryAt(c.fits - 1).object, &objects[c.fits - 1]);

        // Room made by a removal is usable again.
        objects[0].setHost(nullptr);
        objects[c.fits].setHost(&host);
        EXPECT_EQ(objects[c.fits].getHost(), &host);
        emptyHost(host);
    }
}

TEST(ObjectHost, BroadcastReachesRegisteredMasksButNotTheSender) {
    OX_ObjectHost host(16);
    // The sender's mask matches some of the broadcasts below, so its silence can only come from
    // being the sender.
    Recorder sender(&host, 4);
    Recorder all(&host, 0);
    Recorder four(&host, 4);
    Recorder fiveBits(&host, 5);
    Recorder two(&host, 2);
    Recorder late(&host, 0);
    late.messageMask = 4;  // not registered until the next registration

    struct Case {
        uint32_t mask;
        std::vector<Recorder*> reached;
    };
    // A broadcast mask of 0 reaches everyone but the sender; any other needs a bit in common with
    // the registered mask. Mask 4 meets 5 because 5 & 4 is 4, while the receiver registered with 0
    // shares no bit and misses every masked broadcast. The late one counts as 0 here, since its
    // changed field has not reached the table.
    const Case cases[] = {
        {0, {&all, &four, &fiveBits, &two, &late}},
        {4, {&four, &fiveBits}},
        {2, {&two}},
        {6, {&four, &fiveBits, &two}},
        {8, {}},
    };
    std::vector<Recorder*> everyone = {&sender, &all, &four, &fiveBits, &two, &late};
    int data = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        for (Recorder* r : everyone) r->calls.clear();
        sender.send(c.mask, 55, -3, &data);
        for (Recorder* r : everyone) {
            const bool expected = std::find(c.reached.begin(), c.reached.end(), r) != c.reached.end();
            ASSERT_EQ(r->calls.size(), expected ? 1u : 0u);
            if (expected) {
                EXPECT_EQ(r->calls[0].sender, &sender);
                EXPECT_EQ(r->calls[0].message, 55);
                EXPECT_EQ(r->calls[0].argument, -3);
                EXPECT_EQ(r->calls[0].data, &data);
            }
        }
    }

    // Registering again (even with the same host) takes the new mask.
    late.setHost(&host);
    late.calls.clear();
    sender.send(4, 1000, 0, nullptr);
    EXPECT_EQ(late.calls.size(), 1u);
    // Registering again updates the existing entry; a duplicate would make this 7 and deliver
    // messages twice.
    EXPECT_EQ(host.getCount(), 6);
}

// A masked broadcast picks its receivers by the masks alone: they must
// follow every registration, the table's growth and the last entry moving
// into a removed one's slot.
TEST(ObjectHost, MaskedBroadcastsFollowGrowthAndRemovals) {
    OX_ObjectHost host(4);
    Recorder sender(&host, 1);
    std::vector<std::unique_ptr<Recorder>> recorders;
    ::testing::internal::CaptureStdout();
    // Every third recorder gets mask 2, the others 1. With the sender there are 31 entries, so a
    // table that starts at 4 has to grow several times.
    for (int32_t i = 0; i < 30; ++i) recorders.push_back(std::make_unique<Recorder>(&host, i % 3 == 0 ? 2u : 1u));
    ::testing::internal::GetCapturedStdout();
    ASSERT_GT(host.getCapacity(), 4);
    // Indices 0, 9 and 27 are multiples of three, 4 and 13 are not, so both kinds of mask lose
    // entries and have gaps refilled. Of the ten recorders with mask 2, seven remain.
    for (int32_t i : {0, 4, 9, 13, 27}) recorders[static_cast<size_t>(i)]->setHost(nullptr);

    sender.send(2, 5, 0, nullptr);
    for (size_t i = 0; i < recorders.size(); ++i) {
        const bool registered = recorders[i]->getHost() == &host;
        EXPECT_EQ(recorders[i]->calls.size(), registered && i % 3 == 0 ? 1u : 0u) << i;
    }
    emptyHost(host);
}

TEST(ObjectHost, ReceiversMayRegisterAndUnregisterDuringABroadcast) {
    OX_ObjectHost host(16);
    Recorder sender(&host);
    Recorder newcomer;  // registered by a receiver during the pass

    struct Joiner : Recorder {
        using Recorder::Recorder;
        Recorder* toAdd = nullptr;
        intptr_t receive(OX_Object* s, int32_t m, int32_t a, void* d) override {
            // The check for a missing host lets the newcomer join only once, even if this handler
            // runs again.
            if (toAdd && !toAdd->getHost()) toAdd->setHost(getHost());
            return Recorder::receive(s, m, a, d);
        }
    };
    struct Leaver : Recorder {
        using Recorder::Recorder;
        intptr_t receive(OX_Object* s, int32_t m, int32_t a, void* d) override {
            // The base call comes first, while the object still has its host; only then does it
            // leave, in the middle of the host's pass over the table.
            Recorder::receive(s, m, a, d);
            setHost(nullptr);
            return 0;
        }
    };
    Joiner joiner(&host);
    joiner.toAdd = &newcomer;
    Leaver leaver(&host);
    Recorder skipped(&host);  // the last entry moves into the leaver's slot

    // The 4 is not the number of deliveries: only joiner, leaver and skipped get the message. The
    // table has four entries both before and after the pass, as one object joins and one leaves.
    EXPECT_EQ(host.broadcast(&sender, 0, 9, 0, nullptr), 4);
    EXPECT_EQ(joiner.calls.size(), 1u);
    EXPECT_EQ(leaver.calls.size(), 1u);
    EXPECT_EQ(leaver.getHost(), nullptr);
    // Table after the joiner: sender, joiner, leaver, skipped, newcomer. The
    // leaver's removal moves the newcomer into its slot, which the pass has
    // passed, so the newcomer is skipped; "skipped" is still reached.
    EXPECT_EQ(skipped.calls.size(), 1u);
    EXPECT_EQ(newcomer.calls.size(), 0u);
    EXPECT_EQ(newcomer.getHost(), &host);
}

TEST(ObjectHost, UnregistrationMovesTheLastEntryIntoTheGap) {
    OX_ObjectHost host(8);
    Recorder a(&host), b(&host), c(&host), d(&host);
    b.setHost(nullptr);
    ASSERT_EQ(host.getCount(), 3);
    // The table was a, b, c, d. Removing b puts d into slot 1 and leaves c in slot 2, so after a
    // removal the entries no longer follow the order of registration.
    EXPECT_EQ(host.entryAt(0).object, &a);
    EXPECT_EQ(host.entryAt(1).object, &d);
    EXPECT_EQ(host.entryAt(2).object, &c);

    // Removing an object that is not registered only clears its link.
    Recorder stranger;
    host.remove(&stranger);
    EXPECT_EQ(host.getCount(), 3);
    EXPECT_EQ(stranger.getHost(), nullptr);
}

TEST(ObjectHost, DestructionTellsSurvivorsAndLeavesThemWithoutHost) {
    // Declared outside the block so that both outlive the host and can be examined afterwards.
    Recorder first, second;
    {
        OX_ObjectHost host(4);
        EXPECT_STREQ(host.getName(), "ObjectHost");
        first.setHost(&host);
        second.setHost(&host);
    }
    for (Recorder* r : {&first, &second}) {
        EXPECT_EQ(r->getHost(), nullptr);
        ASSERT_EQ(r->calls.size(), 1u);
        // The farewell has no sender because it comes from the host, which is not an object and
        // passes itself as data. The recorder hands message 0 to the base handler, which clears
        // the link.
        EXPECT_EQ(r->calls[0].sender, nullptr);
        EXPECT_EQ(r->calls[0].message, 0);
        EXPECT_EQ(r->calls[0].argument, 0);
        EXPECT_NE(r->calls[0].data, nullptr);  // the host
    }
}

TEST(Object, ConstructionCopyAndHostHandOver) {
    OX_ObjectHost host(8), other(8);
    OX_Object plain;
    EXPECT_EQ(plain.getHost(), nullptr);
    EXPECT_EQ(plain.messageMask, 0u);
    EXPECT_STREQ(plain.getName(), "Object");

    OX_Object withHost(&host);
    EXPECT_EQ(withHost.getHost(), &host);
    EXPECT_EQ(host.getCount(), 1);

    // Changes only the field: the entry made above keeps its old mask until the object registers
    // again.
    withHost.messageMask = 0x30;
    // Copying registers the new object with the source's host at once, using the copied mask, so
    // entry 1 holds 0x30.
    OX_Object copy(withHost);
    EXPECT_EQ(copy.getHost(), &host);
    EXPECT_EQ(host.entryAt(1).object, &copy);
    EXPECT_EQ(host.entryAt(1).mask, 0x30u);

    OX_Object mover(&other);
    // The mover leaves its own host before joining the copy's, which takes the counts to 0 and 3,
    // and returns itself.
    EXPECT_EQ(mover.takeHostOf(&copy), &mover);
    EXPECT_EQ(mover.getHost(), &host);
    EXPECT_EQ(other.getCount(), 0);
    EXPECT_EQ(host.getCount(), 3);
    {
        OX_Object shortLived(&host);
        EXPECT_EQ(host.getCount(), 4);
    }
    EXPECT_EQ(host.getCount(), 3);
}

TEST(Object, BaseHandlerAnswersReflectAndUserValue) {
    OX_ObjectHost host(4);
    Recorder asker(&host);
    OX_Object reflector;
    int data = 0;
    // Message 34 with argument 7: the reflector calls back with message 7,
    // argument 34 and the same data, and returns the asker's answer.
    EXPECT_EQ(reflector.receive(&asker, 34, 77, &data), 4242);
    // The argument 77 comes back as the message and 34 as the argument. The recorder answers 77
    // with 4242, so that result shows its return value travelling back through the reflector.
    ASSERT_EQ(asker.calls.size(), 1u);
    EXPECT_EQ(asker.calls[0].sender, &reflector);
    EXPECT_EQ(asker.calls[0].message, 77);
    EXPECT_EQ(asker.calls[0].argument, 34);
    EXPECT_EQ(asker.calls[0].data, &data);
    // Without a sender there is nobody to call back, and the answer is 0.
    EXPECT_EQ(reflector.receive(nullptr, 34, 7, nullptr), 0);

    // Too large for 32 bits, so a value cut short on its way in or out would show. The answer is
    // written through the data pointer; with a null pointer nothing is written.
    reflector.setUserValue(-123456789012345);
    int64_t answer = 0;
    reflector.receive(nullptr, 1, 0, &answer);
    EXPECT_EQ(answer, -123456789012345);
    EXPECT_EQ(reflector.receive(nullptr, 1, 0, nullptr), 0);

    // Message 0 forgets the host without touching it.
    EXPECT_EQ(asker.getHost(), &host);
    asker.receive(nullptr, 0, 0, &host);
    EXPECT_EQ(asker.getHost(), nullptr);
    EXPECT_EQ(host.getCount(), 1);
    // The link is already null, so the removal has to go through the host. Left in the table, the
    // entry would outlast the asker, which is destroyed before the host, and the host's farewell
    // would reach a dead object.
    host.remove(&asker);
}

// ---------------------------------------------------------------------------
// Trees

namespace {

// Shared by all tests in this program, so a test that reads it must set it to 0 first.
int gNodesDestroyed = 0;

struct Node : OX_Tree {
    explicit Node(std::string n = "") : name(std::move(n)) {}
    ~Node() override { ++gNodesDestroyed; }
    // The pointer refers to the node's own string and is good only until the name changes or the
    // node dies.
    const char* getName() override { return name.c_str(); }
    std::string name;
};

// A parent named "P" with children named after the letters of `names`.
struct Family {
    explicit Family(const std::string& names, OX_ObjectHost* host = nullptr) : parent(new Node("P")) {
        // The parent gets its host before the children are added, so each child picks it up on
        // joining and the table lists the parent first, then the children in order.
        if (host) parent->setHost(host);
        for (char ch : names) {
            Node* n = new Node(std::string(1, ch));
            kids.push_back(n);
            parent->addChild(n);
        }
    }
    // Takes along every node still linked below the parent. A node that a test has unlinked is no
    // longer reached from here and must be deleted by that test.
    ~Family() { delete parent; }
    // The child names in list order; checks every back link on the way.
    std::string order() const {
        std::string out;
        OX_Tree* prev = nullptr;
        for (OX_Tree* c = parent->getFirstChild(); c; c = c->getNext()) {
            EXPECT_EQ(c->getPrevious(), prev);
            EXPECT_EQ(c->getParent(), parent);
            out += c->getName();
            prev = c;
        }
        return out;
    }
    // Looks up by letter, not by list position, so it still finds a node after moves. The names
    // must therefore start at 'A' and run without gaps. The pointer stays here even after the node
    // is deleted.
    Node* kid(char ch) const { return kids[static_cast<size_t>(ch - 'A')]; }
    Node* parent;
    std::vector<Node*> kids;
};

}  // namespace

TEST(Tree, MovesReorderTheListAndKeepEveryLink) {
    struct Case {
        const char* what;
        char node;
        char other;  // 0 for moves without a second node
        std::string expected;
    };
    // Moving A after D turns ABCD into BCDA, and moving A before D gives BCAD. Rows that expect
    // "ABCD" are moves to where the node already stands.
    const Case cases[] = {
        {"moveToFirst", 'C', 0, "CABD"},
        {"moveToFirst", 'A', 0, "ABCD"},
        {"moveToFirst", 'D', 0, "DABC"},
        {"moveToLast", 'B', 0, "ACDB"},
        {"moveToLast", 'A', 0, "BCDA"},
        {"moveToLast", 'D', 0, "ABCD"},
        {"moveAfter", 'A', 'D', "BCDA"},
        {"moveAfter", 'D', 'A', "ADBC"},
        {"moveAfter", 'B', 'C', "ACBD"},
        {"moveBefore", 'D', 'A', "DABC"},
        {"moveBefore", 'A', 'D', "BCAD"},
        {"moveBefore", 'C', 'B', "ACBD"},
        {"unlink", 'A', 0, "BCD"},
        {"unlink", 'C', 0, "ABD"},
        {"unlink", 'D', 0, "ABC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + " " + c.node + " " + (c.other ? c.other : ' '));
        Family f("ABCD");
        Node* n = f.kid(c.node);
        const std::string what = c.what;
        // Taken after the family is built, because adding children changes the shape as well.
        const uint64_t before = OX_Tree::shapeStamp();
        if (what == "moveToFirst") n->moveToFirst();
        if (what == "moveToLast") n->moveToLast();
        if (what == "moveAfter") n->moveAfter(f.kid(c.other));
        if (what == "moveBefore") n->moveBefore(f.kid(c.other));
        if (what == "unlink") {
            n->unlink();
            EXPECT_EQ(n->getParent(), nullptr);
            EXPECT_EQ(n->getPrevious(), nullptr);
            EXPECT_EQ(n->getNext(), nullptr);
            // Unlinking has cut the node off from the family, whose destructor will not reach it.
            delete n;
        }
        // Answers cached against the stamp must see every change of shape
        // (a move to where the node already is changes nothing).
        EXPECT_EQ(OX_Tree::shapeStamp() > before, c.expected != "ABCD");
        EXPECT_EQ(f.order(), c.expected);
    }

    Family only("A");
    // With a single child, unlinking must also clear the parent's pointer to its first child.
    only.kid('A')->unlink();
    EXPECT_EQ(only.parent->getFirstChild(), nullptr);
    EXPECT_EQ(only.parent->countChildren(), 0);
    delete only.kids[0];
}

// A cache key of zero stands for "never made": no stamp may equal it, the
// first one included (run alone, this test sees the count untouched).
TEST(Tree, ShapeStampIsNeverZeroAndEachNoteAdvancesItByOne) {
    const uint64_t first = OX_Tree::shapeStamp();
    EXPECT_NE(first, 0u);
    OX_Tree::noteShapeEdit();
    EXPECT_EQ(OX_Tree::shapeStamp(), first + 1);
}

TEST(Tree, AppendedNodesJoinTheEndWithTheListsParentAndHost) {
    OX_ObjectHost host(16);
    Family f("ABC", &host);
    EXPECT_EQ(host.getCount(), 4);
    EXPECT_EQ(f.parent->countChildren(), 3);

    Node* d = new Node("D");
    // Set before the append, since joining the list registers the node and copies its mask.
    d->messageMask = 0x40;
    // Called on B, in the middle, yet D lands behind C: the node joins the end of the list, not
    // the place after the node called.
    f.kid('B')->appendSibling(d);
    EXPECT_EQ(f.order(), "ABCD");
    EXPECT_EQ(d->getHost(), &host);
    // Slot 0 holds the parent and slots 1 to 3 hold A, B and C, so D is entry 4.
    EXPECT_EQ(host.entryAt(4).mask, 0x40u);

    // A chain appended at once keeps its order and every node joins.
    Node* e = new Node("E");
    Node* g = new Node("G");
    // At this point neither node has a parent or host; both get them when the head of the chain is
    // appended.
    e->appendSibling(g);
    f.kid('A')->appendSibling(e);
    EXPECT_EQ(f.order(), "ABCDEG");
    EXPECT_EQ(g->getHost(), &host);
    EXPECT_EQ(f.parent->countChildren(), 6);
    EXPECT_EQ(g->getRoot(), f.parent);

    // A child's own subtree comes along and takes the host too.
    Node* h = new Node("H");
    Node* hChild = new Node("h1");
    h->addChild(hChild);
    f.parent->addChild(h);
    EXPECT_EQ(hChild->getHost(), &host);
    EXPECT_EQ(hChild->getRoot(), f.parent);
    // Nine entries: the parent, A, B, C, D, E, G, h and its child h1.
    EXPECT_EQ(host.getCount(), 9);
}

TEST(Tree, SearchIsPreOrderOverSubtreeAndFollowingSiblings) {
    // root ─ osc2 ─ (child) osc
    //      └ lfo ─ (child) env
    Node* root = new Node("root");
    Node* osc2 = new Node("osc2");
    Node* osc = new Node("osc");
    Node* lfo = new Node("lfo");
    Node* env = new Node("env");
    root->addChild(osc2);
    osc2->addChild(osc);
    root->addChild(lfo);
    lfo->addChild(env);

    struct Case {
        const char* text;
        int32_t length;  // -1: a whole-name search
        OX_Tree* expected;
    };
    // A whole-name search for "osc" passes over osc2 and finds its child. As a prefix of length 0
    // the whole text counts, and osc2 comes first in pre-order. Length 4 takes in the end of the
    // string, which rules out osc2; length 3 cuts "oscX" to "osc". "os" with length 3 matches
    // nothing, because its end is compared with the 'c'.
    const Case cases[] = {
        {"osc", -1, osc},     {"osc", 0, osc2},   {"osc2", 0, osc2},  {"osc", 4, osc},
        {"env", -1, env},     {"lf", 0, lfo},     {"lfo", -1, lfo},   {"root", -1, root},
        {"nothing", -1, nullptr}, {"oscX", 3, osc2}, {"os", 3, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.length));
        OX_Tree* hit = c.length < 0 ? root->findByName(c.text) : root->findByNamePrefix(c.text, c.length);
        EXPECT_EQ(hit, c.expected);
    }
    // Starting at a node's first child searches only below it.
    EXPECT_EQ(osc2->getFirstChild()->findByName("lfo"), nullptr);
    EXPECT_EQ(env->getRoot(), root);
    OX_Tree plain;
    EXPECT_STREQ(plain.getName(), "Tree Object");
    delete root;
}

TEST(Tree, SetHostMovesSubtreeAndFollowingSiblingsUntilOneAlreadyHasIt) {
    OX_ObjectHost first(16), second(16);
    Family f("ABCDE");
    Node* bChild = new Node("b1");
    f.kid('B')->addChild(bChild);

    // Reaches B, its child and the siblings after it, but neither A before it nor the parent
    // above: five objects in all.
    f.kid('B')->setHost(&first);
    for (Node* n : {f.kid('B'), bChild, f.kid('C'), f.kid('D'), f.kid('E')})
        EXPECT_EQ(n->getHost(), &first);
    EXPECT_EQ(f.kid('A')->getHost(), nullptr);
    EXPECT_EQ(f.parent->getHost(), nullptr);
    EXPECT_EQ(first.getCount(), 5);

    // D already has `second`, so the walk from B stops there and E, which is
    // elsewhere, stays where it is.
    f.kid('D')->setHost(&second);
    // Setting D has carried E along as a following sibling, so E is put back to be on the other
    // host when the walk from B begins.
    f.kid('E')->setHost(&first);
    f.kid('B')->setHost(&second);
    for (Node* n : {f.kid('B'), bChild, f.kid('C'), f.kid('D')}) EXPECT_EQ(n->getHost(), &second);
    EXPECT_EQ(f.kid('E')->getHost(), &first);
    EXPECT_EQ(first.getCount(), 1);
    EXPECT_EQ(second.getCount(), 4);

    f.kid('A')->setHost(nullptr);  // A has no host already: nothing moves
    EXPECT_EQ(second.getCount(), 4);
    // A joins, then B, b1, C and D come over from the other host; E is already here, which makes
    // six.
    f.kid('A')->setHost(&first);
    EXPECT_EQ(first.getCount(), 6);
    f.kid('A')->setHost(nullptr);
    EXPECT_EQ(first.getCount(), 0);
    EXPECT_EQ(second.getCount(), 0);
}

TEST(Tree, DestroyingANodeDestroysItsSubtreeAndTheSiblingsAfterIt) {
    gNodesDestroyed = 0;
    OX_ObjectHost host(16);
    {
        Family f("ABCD", &host);
        f.kid('B')->addChild(new Node("b1"));
        f.kid('B')->getFirstChild()->appendSibling(new Node("b2"));
        // B is destroyed without being unlinked: C and D go with it.
        Node* b = f.kid('B');
        f.kid('A')->moveAfter(f.kid('D'));  // list: B C D A
        EXPECT_EQ(f.order(), "BCDA");
        // Unlinking first limits the deletion to A itself, whatever stands next to it.
        f.kid('A')->unlink();
        delete f.kid('A');
        EXPECT_EQ(gNodesDestroyed, 1);
        f.parent->addChild(nullptr);  // ignored
        EXPECT_EQ(f.parent->getFirstChild(), b);
        // Still registered are the parent, B, C, D, b1 and b2. Deleting A removed its entry.
        EXPECT_EQ(host.getCount(), 6);
    }
    // A was counted earlier; the other six nodes go when the family leaves the block.
    EXPECT_EQ(gNodesDestroyed, 7);
    EXPECT_EQ(host.getCount(), 0);
}

TEST(Tree, LongSiblingChainsAreWalkedAndDestroyedWithoutDeepRecursion) {
    constexpr int32_t kSiblings = 200000;
    gNodesDestroyed = 0;
    // A table this large never grows, so it must have room for all nodes from the start: the
    // siblings and their parent.
    OX_ObjectHost host(kSiblings + 10);
    Node* parent = new Node("parent");
    Node* first = new Node("n0");
    Node* last = first;
    for (int32_t i = 1; i < kSiblings; ++i) {
        Node* n = new Node();
        // Appending at the current tail keeps the way to the end short; starting from the first
        // node each time would make building the chain quadratic.
        last->appendSibling(n);
        last = n;
    }
    last->name = "tail";
    // Adding the head brings the whole chain along, so every sibling gets this parent.
    parent->addChild(first);
    EXPECT_EQ(parent->countChildren(), kSiblings);
    EXPECT_EQ(parent->findByName("tail"), last);
    // A miss has to pass all the nodes, which makes it the longest walk for the search.
    EXPECT_EQ(first->findByNamePrefix("missing", 0), nullptr);
    EXPECT_EQ(last->getRoot(), parent);

    parent->setHost(&host);
    EXPECT_EQ(host.getCount(), kSiblings + 1);
    EXPECT_EQ(last->getHost(), &host);
    // Empties the table from the front before the nodes die, so their destruction needs no search
    // through 200,001 entries.
    emptyHost(host);

    delete parent;
    EXPECT_EQ(gNodesDestroyed, kSiblings + 1);
}

TEST(Tree, CopiesTakeTheHostButNoLinks) {
    OX_ObjectHost host(8);
    Node source("s");
    source.messageMask = 8;
    source.setHost(&host);
    source.addChild(new Node("c"));
    // The casts choose between copying from a plain object and copying from a tree; without them
    // both lines would take the tree version.
    OX_Tree fromObject(static_cast<const OX_Object&>(source));
    OX_Tree fromTree(static_cast<const OX_Tree&>(source));
    for (OX_Tree* t : {&fromObject, &fromTree}) {
        EXPECT_EQ(t->getHost(), &host);
        EXPECT_EQ(t->messageMask, 8u);
        EXPECT_EQ(t->getFirstChild(), nullptr);
        EXPECT_EQ(t->getNext(), nullptr);
    }
    // The source, its child, which took the host on being added, and the two copies.
    EXPECT_EQ(host.getCount(), 4);
}
