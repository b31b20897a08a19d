// Patch cords: path geometry, the drag gestures, the boss's registry and
// layout texts (stacking, colours, orphans), clicks that change nothing, the
// cord preferences, the looks and the cord-image worker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/grid/OX_View_WireCache.h"
#include "OX_View/Controls/grid/OX_View_Wires.h"
#include "OrvexFrame/object/OX_KeyValueList.h"

using namespace controltest;

namespace {

// The patching module "Cordx" with the two layout texts and four inputs
// choosing among "none", "LFO1", "Env1", "Noise".
class WireInterface : public ControlInterface {
public:
    WireInterface() {
        const int32_t cordx = addModule("Cordx", "Cords");
        sequence = addParameter(cordx, "WSeq", "WireSequence", 1540, 0, 2048, 0);
        colours = addParameter(cordx, "Cmap", "WireColorMap", 1540, 0, 2048, 0);
        texts[sequence] = "";
        texts[colours] = "";
        for (int i = 0; i < 5; ++i) {
            const std::string n = "In" + std::to_string(i + 1);
            inputs[i] = addParameter(cordx, n.c_str(), n.c_str(), ParamInfo::kInteger, 0, 3, 0);
            names[inputs[i]] = {"none", "LFO1", "Env1", "Noise"};
        }
        offset = addParameter(cordx, "InOff", "InOff", ParamInfo::kInteger, 2, 4, 2);
        names[offset] = {"LFO1", "Env1", "Noise"};
    }
    std::vector<int32_t> sent;  // parameter ids in the order they reached the engine
    int32_t sequence = 0, colours = 0;
    int32_t inputs[5] = {};  // the fifth for sockets a test adds
    int32_t offset = 0;      // an input whose values start at 2

protected:
    void sendToEngine(int32_t id, const void* value) override {
        sent.push_back(id);
        ControlInterface::sendToEngine(id, value);
    }
};

// Sources at the left, inputs at the right; input 0 is the boss.
struct WireBench : BenchOf<WireInterface> {
    explicit WireBench(bool withBoss = true) : BenchOf<WireInterface>(240, 160) {
        OX_Wires::resetProcessState();
        OX_Wires::setConstructionSeed(1);
        outs[0] = add<OX_View_WireOut>(OX_Rect{10, 10, 24, 24}, "Wire@LFO1");
        outs[1] = add<OX_View_WireOut>(OX_Rect{10, 60, 24, 24}, "Wire@Env1");
        outs[2] = add<OX_View_WireOut>(OX_Rect{10, 110, 24, 24}, "Wire@Noise");
        const OX_Rect at[4] = {{200, 10, 24, 24}, {200, 60, 24, 24}, {200, 110, 24, 24}, {120, 110, 24, 24}};
        for (int i = 0; i < 4; ++i) {
            ins[i] = add<OX_View_WireIn>(at[i], ("In" + std::to_string(i + 1)).c_str());
            bind(ins[i], 0, vi.inputs[i]);
        }
        if (!withBoss) return;
        bind(ins[0], 1, vi.sequence);
        bind(ins[0], 2, vi.colours);
    }
    // The GUI is built: every socket gets message 75, then the boss ticks.
    void open() {
        for (OX_ViewControl* c = root->getFirstChildControl(); c; c = c->getNextControl())
            if (auto* in = dynamic_cast<OX_View_WireIn*>(c))
                in->receive(&vm, OX_ViewControl::kMsgPreferencesReloaded, 0, nullptr);
        tick();
    }
    static vec2 centre(OX_ViewControl* c) { return vec2{c->getRect()->x + 12, c->getRect()->y + 12}; }
    void dragFromTo(OX_ViewControl* from, OX_ViewControl* to, uint32_t modifiers = 0) {
        press(centre(from).x, centre(from).y, modifiers);
        drag(100, 80);
        release(to ? centre(to).x : 110, to ? centre(to).y : 40);
        vm.commitUndo();
    }
    float input(int i) { return value(vi.inputs[i]); }
    const std::string& sequenceText() { return vi.texts[vi.sequence]; }
    const std::string& colourText() { return vi.texts[vi.colours]; }

    OX_View_WireOut* outs[3] = {};
    OX_View_WireIn* ins[4] = {};
};

}  // namespace

TEST(WireGeometry, PathCountsSagAndBounds) {
    vec2 p[64];
    struct Case {
        vec2 a, b;
        int32_t points;
    } cases[] = {
        {{0, 0}, {20, 0}, 16}, {{0, 0}, {1000, 0}, 64}, {{0, 0}, {0, 300}, 30}, {{0, 0}, {300, 400}, 50},
    };
    for (const Case& c : cases) EXPECT_EQ(OX_Wires::buildCordPath(c.a, c.b, p), c.points) << c.b.x << "," << c.b.y;

    // Same x: a straight line from the upper end, whichever end is the source.
    const int32_t n = OX_Wires::buildCordPath(vec2{5, 300}, vec2{5, 0}, p);
    EXPECT_FLOAT_EQ(p[0].y, 0);
    EXPECT_FLOAT_EQ(p[n - 1].y, 300);
    for (int32_t i = 0; i < n; ++i) EXPECT_FLOAT_EQ(p[i].x, 5);

    // Side by side 30 pixels apart: the control point is 30 below, the middle sags 15.
    const int32_t m = OX_Wires::buildCordPath(vec2{0, 100}, vec2{30, 100}, p);
    float lowest = 0;
    for (int32_t i = 0; i < m; ++i) lowest = std::max(lowest, p[i].y);
    EXPECT_NEAR(lowest, 115, 0.3);
    // Far apart the control point is 60 below the lower end.
    const int32_t f = OX_Wires::buildCordPath(vec2{0, 0}, vec2{400, 100}, p);
    float deepest = 0;
    for (int32_t i = 0; i < f; ++i) deepest = std::max(deepest, p[i].y);
    EXPECT_GT(deepest, 100);
    EXPECT_LT(deepest, 160);

    // Thinning keeps the ends; the padded box is floor/ceil plus 8.
    const int32_t kept = OX_Wires::makeCordPath(vec2{0.5f, 0.5f}, vec2{0.5f, 100.5f}, p);
    EXPECT_LT(kept, 30);
    const OX_Rect box = OX_Wires::paddedPathBounds(p, kept, OX_Rect{});
    EXPECT_FLOAT_EQ(box.x, -8);
    EXPECT_FLOAT_EQ(box.y, -8);
    EXPECT_FLOAT_EQ(box.w, 17);
    EXPECT_FLOAT_EQ(box.h, 117);

    // Only segments near the dirty area are drawn, with one neighbour each side.
    const int32_t s = OX_Wires::buildCordPath(vec2{0, 0}, vec2{0, 630}, p);
    int32_t first = 0, last = 0;
    ASSERT_TRUE(OX_Wires::visibleRange(p, s, OX_Rect{-5, 300, 10, 10}, first, last));
    EXPECT_GT(first, 0);
    EXPECT_LT(last, s - 1);
    EXPECT_FALSE(OX_Wires::visibleRange(p, s, OX_Rect{500, 0, 10, 10}, first, last));
    EXPECT_FALSE(OX_Wires::visibleRange(p, 1, OX_Rect{-5, -5, 10, 10}, first, last));
}

TEST(WireBoss, SequenceTextParsesIntoStackings) {
    using S = std::vector<std::pair<std::string, std::string>>;
    struct Case {
        std::string text;
        S pairs;
    } cases[] = {
        {"A>B:", {{"A", "B"}}},
        {"A>B>C:", {{"A", "B"}, {"A", "C"}}},
        {"A>B:C>D:", {{"A", "B"}, {"C", "D"}}},
        {"A>B", {}},  // text after the last separator is ignored
        {"A:B>C:", {{"B", "C"}}},
        {">B:", {{"", "B"}}},
        {"", {}},
    };
    std::vector<OX_Wires::Stacking> out;
    for (const Case& c : cases) {
        ASSERT_TRUE(OX_Wires::parseWireSequence(c.text, out)) << c.text;
        S got;
        for (const auto& s : out) got.emplace_back(s.cord, s.onto);
        EXPECT_EQ(got, c.pairs) << c.text;
    }
    EXPECT_TRUE(OX_Wires::parseWireSequence(std::string(10000, ':'), out));
    EXPECT_FALSE(OX_Wires::parseWireSequence(std::string(10001, ':'), out));
    EXPECT_TRUE(out.empty());
}

TEST(WireBoss, CordIdsAreBase62HashesAndUniquePerRegistry) {
    char id[4];
    OX_View_WireIn::makeCordId(OX_View_WireIn::hashText(0, "AB"), id);
    EXPECT_STREQ(id, "RD0");
    OX_View_WireIn::makeCordId(61 + 62 * 10 + 3844 * 36, id);
    EXPECT_STREQ(id, "ZaA");

    Quiet quiet;
    WireBench b;
    // A second socket on the first socket's parameter takes the hash + 1.
    auto* twin = b.add<OX_View_WireIn>(OX_Rect{120, 10, 24, 24}, "Twin");
    b.bind(twin, 0, b.vi.inputs[0]);
    b.open();
    uint32_t h = OX_View_WireIn::hashText(OX_View_WireIn::hashText(0, "In1"), "Cordx");
    OX_View_WireIn::makeCordId(h, id);
    EXPECT_STREQ(b.ins[0]->getCordId(), id);
    OX_View_WireIn::makeCordId(h + 1, id);
    EXPECT_STREQ(twin->getCordId(), id);
    EXPECT_EQ(b.ins[0]->getRegistry().size(), 5u);
    for (OX_View_WireIn* in : b.ins) {
        EXPECT_EQ(in->getBoss(), b.ins[0]);
        EXPECT_TRUE(in->isRegistered());
        EXPECT_EQ(b.ins[0]->findWireById(in->getCordId()), in);
    }
    EXPECT_EQ(b.ins[0]->findWireById("zzz"), nullptr);
}

TEST(WireGestures, DragFromSourceConnectsWithOneUndoStepAndTextsInOrder) {
    Quiet quiet;
    WireBench b;
    b.open();
    // Released over empty space: nothing reaches the engine.
    b.vi.sent.clear();
    b.dragFromTo(b.outs[1], nullptr);
    EXPECT_TRUE(b.vi.sent.empty());
    EXPECT_EQ(b.input(1), 0);

    b.vi.sent.clear();
    const size_t undoBefore = b.undoNames().size();
    b.dragFromTo(b.outs[1], b.ins[1]);
    EXPECT_EQ(b.input(1), 2);  // "Env1"
    EXPECT_EQ(b.ins[1]->getSource(), b.outs[1]);
    // The connection, then the colour map with the cord's colour; the
    // stacking text has not changed and is not sent.
    const std::vector<int32_t> expected{b.vi.inputs[1], b.vi.colours};
    EXPECT_EQ(b.vi.sent, expected);
    ASSERT_EQ(b.undoNames().size(), undoBefore + 1);
    EXPECT_EQ(b.undoNames().back(), "Change Parameter");
    // The cord has the colour of the drag, stored under its id.
    EXPECT_EQ(b.ins[1]->getColourIndex(), b.outs[1]->getColourIndex());
    OX_KeyValueList map(128);
    map.fromString(b.colourText());
    EXPECT_EQ(map.get(b.ins[1]->getCordId()), std::to_string(b.ins[1]->getColourIndex()));
    b.vm.undo();
    EXPECT_EQ(b.input(1), 0);
    EXPECT_EQ(b.ins[1]->getSource(), nullptr);
}

TEST(WireGestures, ControlDragMovesEveryCordAndDropOnNothingDisconnectsUndoably) {
    Quiet quiet;
    WireBench b;
    b.open();
    b.dragFromTo(b.outs[0], b.ins[0]);
    b.dragFromTo(b.outs[0], b.ins[1]);
    b.dragFromTo(b.outs[1], b.ins[2]);
    ASSERT_EQ(b.input(0), 1);
    ASSERT_EQ(b.input(1), 1);

    b.dragFromTo(b.outs[0], b.outs[2], 2);
    EXPECT_EQ(b.input(0), 3);
    EXPECT_EQ(b.input(1), 3);
    EXPECT_EQ(b.input(2), 2);  // another source's cord stays
    EXPECT_EQ(b.ins[0]->getSource(), b.outs[2]);

    b.dragFromTo(b.outs[2], nullptr, 2);
    EXPECT_EQ(b.input(0), 0);
    EXPECT_EQ(b.input(1), 0);
    EXPECT_EQ(b.input(2), 2);
    EXPECT_EQ(b.undoNames().back(), "Change Parameter");
    b.vm.undo();
    EXPECT_EQ(b.input(0), 3);
    EXPECT_EQ(b.input(1), 3);
}

TEST(WireBoss, SequenceTextsStackCordsAndRefuseLoops) {
    Quiet quiet;
    WireBench b;
    for (int i = 0; i < 4; ++i) b.vi.values[static_cast<size_t>(b.vi.inputs[i])] = 1;
    b.open();
    for (int i = 0; i < 4; ++i) b.bind(b.ins[i], 0, b.vi.inputs[i]);
    OX_View_WireIn* boss = b.ins[0];
    auto id = [&](int i) { return std::string(b.ins[i]->getCordId()); };
    auto apply = [&](const std::string& text) {
        boss->setParameterValue(1, text.c_str());
        b.tick();
    };
    // "A>B>C:" stacks A on B and then on C.
    apply(id(1) + ">" + id(2) + ">" + id(3) + ":");
    EXPECT_EQ(b.ins[1]->getStackedOn(), b.ins[3]);
    apply(id(1) + ">" + id(2) + ":" + id(2) + ">" + id(3) + ":");
    EXPECT_EQ(b.ins[1]->getStackedOn(), b.ins[2]);
    EXPECT_EQ(b.ins[2]->getStackedOn(), b.ins[3]);

    // Loops and self-stacking are refused; unknown ids are skipped.
    struct Case {
        std::string text;
        OX_View_WireIn* stacked1;
        OX_View_WireIn* stacked2;
    } cases[] = {
        {id(1) + ">" + id(2) + ":" + id(2) + ">" + id(1) + ":", b.ins[2], nullptr},
        {id(1) + ">" + id(1) + ":", nullptr, nullptr},
        {"zzz>" + id(1) + ":" + id(2) + ">qqq:", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        apply(c.text);
        EXPECT_EQ(b.ins[1]->getStackedOn(), c.stacked1) << c.text;
        EXPECT_EQ(b.ins[2]->getStackedOn(), c.stacked2) << c.text;
    }
    // Sockets on different sources are not stacked.
    b.vi.values[static_cast<size_t>(b.vi.inputs[2])] = 2;
    b.bind(b.ins[2], 0, b.vi.inputs[2]);
    apply(id(1) + ">" + id(2) + ":");
    EXPECT_EQ(b.ins[1]->getStackedOn(), nullptr);
}

TEST(WireBoss, ColourMapTextRoundTripsAndColoursSockets) {
    Quiet quiet;
    WireBench b;
    b.open();
    OX_View_WireIn* boss = b.ins[0];
    boss->setParameterValue(2, "a1B>3:zz9>0");
    EXPECT_STREQ(boss->getColourMapText(), "a1B>3:zz9>0");
    // A removal of an absent id leaves the map as it was: nothing is sent.
    b.vi.sent.clear();
    boss->notifyBossAboutWireColourRemoval(b.ins[3]);
    EXPECT_TRUE(b.vi.sent.empty());
    EXPECT_STREQ(boss->getColourMapText(), "a1B>3:zz9>0");

    // Stored colours are applied to the registered sockets at the next tick.
    const std::string text = std::string(b.ins[2]->getCordId()) + ">4";
    boss->setParameterValue(2, text.c_str());
    b.tick();
    EXPECT_EQ(b.ins[2]->getColourIndex(), 4);
    EXPECT_EQ(b.ins[2]->getColour(3), b.vm.findColour("WireC5"));
    // The others have no colour in the patch: each shows its registry place's.
    const std::vector<OX_View_WireIn::RegistryEntry>& registry = boss->getRegistry();
    for (size_t i = 0; i < registry.size(); ++i) {
        if (registry[i].socket && registry[i].socket != b.ins[2]) {
            EXPECT_EQ(registry[i].socket->getColourIndex(), static_cast<int32_t>(i % 6)) << "place " << i;
        }
    }
    // A negative colour names no colour: the slot empties.
    b.ins[3]->setProperty("WireColor", 0, "-1");
    EXPECT_EQ(b.ins[3]->getColourIndex(), -1);
    EXPECT_EQ(b.ins[3]->getColour(3), nullptr);
}

TEST(WireBoss, LayoutSurvivesSaveAndReopen) {
    Quiet quiet;
    std::map<int32_t, std::string> texts;
    std::vector<float> values;
    std::vector<std::string> ids;
    std::vector<int32_t> colours;
    {
        WireBench b;
        b.open();
        b.dragFromTo(b.outs[0], b.ins[0]);
        b.dragFromTo(b.outs[0], b.ins[1]);
        // A cord drawn out of an empty input onto a connected one stacks on it.
        b.dragFromTo(b.ins[2], b.ins[1]);
        b.tick();
        ASSERT_EQ(b.ins[2]->getStackedOn(), b.ins[1]);
        ASSERT_EQ(b.input(2), 1);
        texts = b.vi.texts;
        values = b.vi.values;
        for (OX_View_WireIn* in : b.ins) {
            ids.push_back(in->getCordId());
            colours.push_back(in->getColourIndex());
        }
    }
    WireBench b;
    b.vi.texts = texts;
    b.vi.values = values;
    for (int i = 0; i < 4; ++i) b.bind(b.ins[i], 0, b.vi.inputs[i]);
    b.bind(b.ins[0], 1, b.vi.sequence);
    b.bind(b.ins[0], 2, b.vi.colours);
    b.open();
    EXPECT_EQ(b.ins[2]->getStackedOn(), b.ins[1]);
    EXPECT_EQ(b.ins[2]->getSource(), b.outs[0]);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(b.ins[i]->getCordId(), ids[static_cast<size_t>(i)]);
        if (b.ins[i]->getSource()) {
            EXPECT_EQ(b.ins[i]->getColourIndex(), colours[static_cast<size_t>(i)]) << i;
        }
    }
}

TEST(WireGestures, DroppingAChainRootDisconnectsTheChainInOneStep) {
    Quiet quiet;
    WireBench b;
    b.open();
    b.dragFromTo(b.outs[1], b.ins[0]);
    b.dragFromTo(b.ins[1], b.ins[0]);
    b.dragFromTo(b.ins[2], b.ins[1]);
    b.tick();
    ASSERT_EQ(b.ins[1]->getStackedOn(), b.ins[0]);
    ASSERT_EQ(b.ins[2]->getStackedOn(), b.ins[1]);
    const size_t before = b.undoNames().size();
    // The root's plug dropped on nothing.
    b.dragFromTo(b.ins[0], nullptr);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(b.input(i), 0) << i;
        EXPECT_EQ(b.ins[i]->getSource(), nullptr) << i;
    }
    EXPECT_EQ(b.undoNames().size(), before + 1);
    b.vm.undo();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(b.input(i), 2) << i;
}

TEST(WireGestures, PlugOntoSameSourceIsCircularAndOntoASourceRemoves) {
    WireBench b;
    b.open();
    b.dragFromTo(b.outs[0], b.ins[0]);
    b.dragFromTo(b.outs[0], b.ins[1]);
    ::testing::internal::CaptureStderr();
    b.dragFromTo(b.ins[1], b.ins[0]);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("circular, eh?"), std::string::npos);
    EXPECT_EQ(b.input(1), 0);
    EXPECT_EQ(b.input(0), 1);
    // Only a cord out of an empty input connects by a drop on a source.
    b.dragFromTo(b.ins[0], b.outs[2]);
    EXPECT_EQ(b.input(0), 0);
    b.dragFromTo(b.ins[3], b.outs[2]);
    EXPECT_EQ(b.input(3), 3);
    // A double click removes the cord.
    b.doubleClick(WireBench::centre(b.ins[3]).x, WireBench::centre(b.ins[3]).y);
    EXPECT_EQ(b.input(3), 0);
}

TEST(WireGestures, SourcesAreFoundByTheValuesOffsetFromTheMinimum) {
    Quiet quiet;
    WireBench b;
    auto* in = b.add<OX_View_WireIn>(OX_Rect{120, 60, 24, 24}, "Offset");
    b.bind(in, 0, b.vi.offset);
    b.open();
    struct Case {
        float value;
        OX_View_WireOut* source;
        bool pending;
    } cases[] = {{3, b.outs[1], false}, {4, b.outs[2], false}, {9, nullptr, true}, {-5, nullptr, true}};
    for (const Case& c : cases) {
        in->setParameterValue(0, &c.value);
        EXPECT_EQ(in->getSource(), c.source) << c.value;
        EXPECT_EQ(in->isSourcePending(), c.pending) << c.value;
    }
    // "WireUp!" writes the minimum plus the name's place.
    in->setProperty("WireUp!", 0, "Wire@LFO1");
    EXPECT_EQ(b.value(b.vi.offset), 2);
    EXPECT_EQ(in->getSource(), b.outs[0]);
}

// A click on a socket (a patched input, an empty one, an output) or a drop
// of a cord back where it was sends the engine nothing and leaves no undo
// step; the cord keeps its colour.
TEST(WireGestures, AClickOnASocketChangesNothing) {
    Quiet quiet;
    WireBench b;
    b.open();
    b.dragFromTo(b.outs[0], b.ins[1]);
    const struct {
        const char* what;
        OX_ViewControl* from;
        OX_ViewControl* to;
    } cases[] = {
        {"a patched input", b.ins[1], b.ins[1]},
        {"an empty input", b.ins[2], b.ins[2]},
        {"an output", b.outs[0], b.outs[0]},
        {"the source dropped on its own input", b.outs[0], b.ins[1]},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        b.vm.commitUndo();
        const size_t undoBefore = b.undoNames().size();
        const int32_t colour = b.ins[1]->getColourIndex();
        b.vi.sent.clear();
        const vec2 from = WireBench::centre(c.from), to = WireBench::centre(c.to);
        b.press(from.x, from.y);
        b.drag(to.x, to.y);
        b.release(to.x, to.y);
        b.vm.commitUndo();
        EXPECT_TRUE(b.vi.sent.empty()) << b.vi.sent.size() << " values sent";
        EXPECT_EQ(b.undoNames().size(), undoBefore);
        EXPECT_EQ(b.input(1), 1);
        EXPECT_EQ(b.ins[1]->getSource(), b.outs[0]);
        EXPECT_EQ(b.ins[1]->getColourIndex(), colour);
    }
}

TEST(WireMenus, SocketMenuChoosesSourcesAndLooks) {
    Quiet quiet;
    WireBench b;
    b.open();
    const vec2 c = WireBench::centre(b.ins[1]);
    b.menus.choose("Noise");
    b.press(c.x, c.y, 2);
    EXPECT_EQ(b.input(1), 3);
    EXPECT_EQ(OX_Wires::lastMenuOwner, b.ins[1]);
    const std::string menu = b.menus.lastMenuText();
    for (const char* item : {"none", "LFO1", "thick", "natural", "solid", "ghosted"})
        EXPECT_NE(menu.find(item), std::string::npos) << item;

    b.menus.choose("hair");
    b.press(c.x, c.y, 2);
    EXPECT_EQ(OX_Wires::wireWeight, OX_Wires::kHair);
    ASSERT_NE(b.vm.getPreferenceValue("Wire In", "WireWeight", 0), nullptr);
    EXPECT_STREQ(b.vm.getPreferenceValue("Wire In", "WireWeight", 0), "hair");
    // Message 102 makes every socket re-read the stored choices.
    OX_Wires::wireWeight = OX_Wires::kThick;
    b.ins[2]->receive(b.ins[1], OX_Wires::kMsgLookChanged, 53, nullptr);
    EXPECT_EQ(OX_Wires::wireWeight, OX_Wires::kHair);

    // The menu owner is forgotten with its socket.
    b.ins[1]->destroyControl();
    EXPECT_EQ(OX_Wires::lastMenuOwner, nullptr);
}

TEST(WireBoss, OverlongSequenceStopsAtTheLastWholeEntry) {
    WireBench b(false);
    // A boss whose sequence buffer holds two entries (8 characters each).
    auto* boss = b.add<OX_View_WireIn>(OX_Rect{0, 140, 4, 4}, "Small");
    b.vi.param(b.vi.text16)->maxValue = 20;
    b.bind(boss, 1, b.vi.text16);
    b.bind(boss, 2, b.vi.colours);
    b.open();
    b.dragFromTo(b.outs[0], b.ins[0]);
    b.dragFromTo(b.ins[1], b.ins[0]);
    b.dragFromTo(b.ins[2], b.ins[0]);
    ASSERT_EQ(b.vi.texts[b.vi.text16].size(), 16u);
    ::testing::internal::CaptureStderr();
    b.dragFromTo(b.ins[3], b.ins[0]);
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(b.ins[3]->getStackedOn(), b.ins[0]);
    const std::string& text = b.vi.texts[b.vi.text16];
    EXPECT_EQ(text.size(), 16u);
    EXPECT_EQ(text.back(), ':');
    EXPECT_NE(log.find("does not fit"), std::string::npos);
}

TEST(WireMenus, EditMenusCloneMissingSourcesAndRenameSources) {
    Quiet quiet;
    WireBench b;
    b.open();
    b.dragFromTo(b.outs[0], b.ins[0]);
    b.outs[2]->destroyControl();
    const vec2 at = WireBench::centre(b.ins[0]);
    b.menus.choose("Create WireSource clones");
    b.ins[0]->performEditMenu(&at, true);
    // Every missing source but the parameter's last value.
    EXPECT_NE(b.named("Wire@none"), nullptr);
    EXPECT_NE(b.named("Wire@Env1"), nullptr);
    EXPECT_EQ(b.named("Wire@Noise"), nullptr);

    // A source socket offers the names no socket has yet, from the input
    // whose menu was built last.
    b.named("Wire@none")->destroyControl();
    b.menus.dismiss();
    b.press(at.x, at.y, 2);
    ASSERT_EQ(OX_Wires::lastMenuOwner, b.ins[0]);
    b.menus.choose("Noise");
    b.outs[1]->performEditMenu(&at, true);
    EXPECT_STREQ(b.outs[1]->getName(), "Wire@Noise");
    const std::string menu = b.menus.lastMenuText();
    EXPECT_EQ(menu.find("LFO1"), std::string::npos);
    EXPECT_NE(menu.find("none"), std::string::npos);
}

TEST(WireDrawing, ACordPlacedNearAnotherCordsPathIsDrawnBelowIt) {
    Quiet quiet;
    WireBench b;
    b.open();
    b.dragFromTo(b.outs[0], b.ins[2]);
    int32_t n = 0;
    const vec2* path = b.ins[2]->getCordPath(&n);
    ASSERT_GE(n, 4);
    // A socket right on the first cord's path.
    const vec2 on = path[n / 2];
    auto* near = b.add<OX_View_WireIn>(OX_Rect{on.x - 12, on.y - 12, 24, 24}, "Near");
    b.bind(near, 0, b.vi.inputs[4]);
    b.dragFromTo(b.outs[2], near);
    ASSERT_EQ(near->getSource(), b.outs[2]);
    EXPECT_GT(b.vm.findOverlay(b.ins[2]), b.vm.findOverlay(near));
    // A cord far from every other keeps its place.
    const int32_t before = b.vm.findOverlay(b.ins[2]);
    b.dragFromTo(b.outs[1], b.ins[0]);
    EXPECT_EQ(b.vm.findOverlay(b.ins[2]), before);
}

// ---------------------------------------------------------------------------
// Looks

namespace {
void drawWeights(OX_SoftwareContext& context, int32_t transparency) {
    context.setSurfaceSize(200, 150);
    context.setColourComponents(0x303840ffu);
    context.fillRect(OX_Rect{0, 0, 200, 150});
    OX_Colour orange(OX_PackedColour{0xff, 0x88, 0x00, 0xff});
    OX_Colour blue(OX_PackedColour{0x80, 0x80, 0xff, 0xff});
    vec2 points[64];
    for (int32_t w = 0; w < 5; ++w) {
        const float x = 12 + 38 * static_cast<float>(w);
        const int32_t n = OX_Wires::makeCordPath(vec2{x, 12}, vec2{x + 24, 90}, points);
        OX_Wires::drawCord(&context, OX_Rect{0, 0, 200, 150}, points, n, w % 2 ? &blue : &orange, w, transparency);
    }
}
::testing::AssertionResult matches(OX_SoftwareContext& c, const std::string& file) {
    const velorin::test::SurfaceView s{reinterpret_cast<const uint8_t*>(c.getPixels()), c.getWidth(), c.getHeight(),
                                       c.getRowLength()};
    return velorin::test::matchesGolden(s, "view/controls/" + file);
}
}  // namespace

TEST(WireLooks, EveryWeightSolidAndSeeThru) {
    Quiet quiet;
    OX_SoftwareContext solid, seeThru;
    drawWeights(solid, OX_Wires::kSolid);
    drawWeights(seeThru, OX_Wires::kSeeThru);
    EXPECT_TRUE(matches(solid, "cords_weights_solid.png"));
    EXPECT_TRUE(matches(seeThru, "cords_weights_see_thru.png"));
}

TEST(WireLooks, HairAlphaAndNaturalFallbackColour) {
    class Recorder : public OX_SoftwareContext {
    public:
        void setColourRGBA(float r, float g, float b, float a) override {
            alphas.push_back(a);
            reds.push_back(r);
            OX_SoftwareContext::setColourRGBA(r, g, b, a);
        }
        std::vector<float> alphas, reds;
    };
    vec2 points[64];
    const int32_t n = OX_Wires::makeCordPath(vec2{0, 0}, vec2{40, 40}, points);
    OX_Colour white(OX_PackedColour{0xff, 0xff, 0xff, 0xff});
    Recorder hair;
    hair.setSurfaceSize(60, 60);
    OX_Wires::drawCord(&hair, OX_Rect{0, 0, 60, 60}, points, n, &white, OX_Wires::kHair, OX_Wires::kSeeThru);
    ASSERT_FALSE(hair.alphas.empty());
    EXPECT_NEAR(hair.alphas.back(), std::sqrt(0.5f), 1e-5);

    ::testing::internal::CaptureStderr();
    Recorder one;
    OX_Wires::paintWireUsingFillPath(&one, points, 1, white, false, 3, 1, OX_WireLighting{});
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("paintWireUsingFillPath with just 1 points"),
              std::string::npos);
    EXPECT_TRUE(one.alphas.empty());

    Quiet quiet;
    // A socket with no "Wire" colour draws the lit look in "WireC1".
    WireBench b;
    b.open();
    b.dragFromTo(b.outs[0], b.ins[1]);
    b.ins[1]->setProperty("WireColor", 0, "-1");
    OX_Wires::wireWeight = OX_Wires::kNatural;
    Recorder r;
    r.setSurfaceSize(240, 160);
    b.ins[0]->setParameterValue(1, "");  // nothing registered draws from a picture
    b.ins[1]->drawTopLayer(&r, OX_Rect{0, 0, 240, 160});
    ASSERT_GE(r.reds.size(), 2u);
    EXPECT_NEAR(r.reds[0], 1.0f, 1e-5);  // the red of WireC1 (0xff8800)
    EXPECT_NEAR(r.reds[1], 0.4f, 1e-5);  // its dark outer layer
    OX_WireCache::stop();
}

TEST(WireLooks, ConnectedSocketsDrawTheirCord) {
    Quiet quiet;
    WireBench b;
    b.open();
    for (OX_ViewControl* c : {static_cast<OX_ViewControl*>(b.outs[0]), static_cast<OX_ViewControl*>(b.outs[1]),
                              static_cast<OX_ViewControl*>(b.outs[2]), static_cast<OX_ViewControl*>(b.ins[0]),
                              static_cast<OX_ViewControl*>(b.ins[1]), static_cast<OX_ViewControl*>(b.ins[2]),
                              static_cast<OX_ViewControl*>(b.ins[3])}) {
        c->setProperty("colours", 0, "grey40");
        c->setProperty("colours", 1, "greyC0");
    }
    b.dragFromTo(b.outs[0], b.ins[0]);
    b.dragFromTo(b.outs[1], b.ins[2]);
    b.dragFromTo(b.ins[1], b.ins[2]);
    b.tick();
    EXPECT_TRUE(b.golden("cords_sockets.png"));
}

// ---------------------------------------------------------------------------
// The cord-image worker

TEST(WireCache, OneJobPerSocketDirectThenBlitAndStopJoins) {
    Quiet quiet;
    WireBench b;
    b.open();
    b.dragFromTo(b.outs[0], b.ins[1]);
    b.tick();
    ASSERT_TRUE(b.ins[1]->isRegistered());
    OX_Wires::wireWeight = OX_Wires::kNatural;
    OX_WireCache::setPaused(true);
    for (int i = 0; i < 10; ++i) b.ins[1]->requestCordImage();
    EXPECT_EQ(OX_WireCache::getSizeOfPaintWireJobQueue(), 1);
    EXPECT_TRUE(OX_WireCache::isRunning());
    EXPECT_TRUE(b.ins[1]->isImageBusy());

    // While the job waits, the cord is drawn directly (and asked for again).
    OX_SoftwareContext target;
    target.setSurfaceSize(240, 160);
    b.ins[1]->drawTopLayer(&target, OX_Rect{0, 0, 240, 160});
    EXPECT_FALSE(b.ins[1]->cordImageData().isDecoded());
    EXPECT_EQ(OX_WireCache::getSizeOfPaintWireJobQueue(), 1);

    OX_WireCache::setPaused(false);
    OX_WireCache::waitUntilIdle();
    EXPECT_EQ(OX_WireCache::getSizeOfPaintWireJobQueue(), 0);
    EXPECT_FALSE(b.ins[1]->isImageBusy());
    EXPECT_TRUE(b.ins[1]->cordImageData().isEncoded());
    EXPECT_FALSE(b.ins[1]->cordImageData().getRuns().empty());
    // The boss's tick invalidates the fresh picture; the next paint copies it.
    b.tick();
    b.ins[1]->drawTopLayer(&target, OX_Rect{0, 0, 240, 160});
    EXPECT_TRUE(b.ins[1]->cordImageData().isDecoded());

    b.ins[2]->receive(&b.vm, OX_Wires::kMsgViewDetach, 0, nullptr);
    EXPECT_FALSE(OX_WireCache::isRunning());
    // A later request starts a new worker.
    b.ins[1]->requestCordImage();
    EXPECT_TRUE(OX_WireCache::isRunning());
    OX_WireCache::waitUntilIdle();
    OX_WireCache::stop();
    OX_WireCache::releaseBlitContext();
}

// The lighting rows of the skin inspector are every cord's: a change of one
// renders each natural cord again, not only the socket it was made on; a
// change of another property renders none.
TEST(WireCache, ALightingEditRendersEveryCordAgain) {
    Quiet quiet;
    WireBench b;
    b.open();
    b.dragFromTo(b.outs[0], b.ins[1]);
    b.dragFromTo(b.outs[1], b.ins[2]);
    b.tick();
    ASSERT_TRUE(b.ins[1]->isRegistered());
    ASSERT_TRUE(b.ins[2]->isRegistered());
    OX_Wires::wireWeight = OX_Wires::kNatural;
    for (OX_View_WireIn* socket : {b.ins[1], b.ins[2]}) socket->requestCordImage();
    OX_WireCache::waitUntilIdle();
    OX_WireCache::setPaused(true);
    ASSERT_EQ(OX_WireCache::getSizeOfPaintWireJobQueue(), 0);

    b.ins[0]->propertyChanged("colours");
    EXPECT_EQ(OX_WireCache::getSizeOfPaintWireJobQueue(), 0);

    const OX_WireLighting before = OX_Wires::lighting;
    OX_Wires::lighting.highLight = 0.6f;
    b.ins[0]->propertyChanged("HighLight");
    EXPECT_EQ(OX_WireCache::getSizeOfPaintWireJobQueue(), 2);
    EXPECT_TRUE(b.ins[1]->isImageBusy());
    EXPECT_TRUE(b.ins[2]->isImageBusy());
    OX_Wires::lighting = before;
    OX_WireCache::setPaused(false);
    OX_WireCache::waitUntilIdle();
    OX_WireCache::stop();
    OX_WireCache::releaseBlitContext();
}

TEST(WireCache, DestroyedSocketLeavesNoJobBehind) {
    Quiet quiet;
    WireBench b;
    b.open();
    b.dragFromTo(b.outs[0], b.ins[1]);
    b.dragFromTo(b.outs[1], b.ins[2]);
    OX_WireCache::setPaused(true);
    b.ins[1]->requestCordImage();
    b.ins[2]->requestCordImage();
    ASSERT_EQ(OX_WireCache::getSizeOfPaintWireJobQueue(), 2);
    b.ins[1]->destroyControl();
    EXPECT_EQ(OX_WireCache::getSizeOfPaintWireJobQueue(), 1);
    EXPECT_FALSE(OX_WireCache::isRunning());
    // A colour map from the engine drops the waiting jobs of registered cords.
    b.tick();
    ASSERT_TRUE(b.ins[2]->isRegistered());
    b.ins[0]->setParameterValue(2, "abc>1");
    EXPECT_EQ(OX_WireCache::getSizeOfPaintWireJobQueue(), 0);
    OX_WireCache::setPaused(false);
    b.ins[2]->destroyControl();
    EXPECT_EQ(OX_WireCache::getSizeOfPaintWireJobQueue(), 0);
}
