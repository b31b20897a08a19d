// The rack: stacking units, scrolling, gliding into place, bringing a unit
// into view, its menus and messages, and the cap of 32 units.
#include <gtest/gtest.h>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/value/OX_View_LayerSelector.h"
#include "OX_View/Controls/containers/OX_View_Pane.h"
#include "OX_View/Controls/containers/OX_View_Rack.h"

using namespace controltest;

namespace {

// A rack 300 high with units of 100, 150 and 80, settled.
struct RackBench : Bench {
    // The units add up to 100 + 150 + 80 = 330 in a rack 300 high, so the content overflows by 30.
    // The scroll limits and drag distances expected below follow from these heights.
    RackBench() : Bench(220, 320) {
        rack = add<OX_View_Rack>(OX_Rect{10, 10, 200, 300}, "Rack");
        for (float h : {100.0f, 150.0f, 80.0f}) {
            auto* unit = new viewtest::TestControl(&vm, OX_Rect{10, 10, 180, h});
            rack->addSubControl(unit, OX_ViewControl::kAllLayers, false);
            unit->setEditMode(false);
            units.push_back(unit);
        }
        // The glide test moves units through tick() alone, so the timer chain is rebuilt once the
        // rack and its units are in the tree.
        vm.rebuildTimerChain();
        settle();
    }
    void settle() {
        // A glide takes several steps, so one call need not finish it. Forty calls are ample for
        // distances of this size, and the tests start with nothing moving.
        for (int i = 0; i < 40; ++i) rack->arrangeUnits();
    }
    // The index is the order of creation. It keeps naming the same unit after the rack has
    // reordered its children.
    float y(int i) { return units[static_cast<size_t>(i)]->getRect()->y; }
    OX_ViewMan::MenuEntry entry(int32_t kind, int32_t argument) {
        OX_ViewMan::MenuEntry e;
        // The kind sits in the low 16 bits and the argument above them: kind 5 with argument 2
        // gives 0x20005.
        e.id = kind | (argument << 16);
        return e;
    }
    bool choose(int32_t tag, int32_t kind, int32_t argument) {
        OX_ViewMan::MenuEntry e = entry(kind, argument);
        return rack->handleMenuItem(nullptr, tag, 1, &e);
    }
    OX_View_Rack* rack = nullptr;
    std::vector<viewtest::TestControl*> units;
};

// Counts the rack's highlight broadcasts.
class Listener : public viewtest::TestControl {
public:
    using TestControl::TestControl;
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override {
        // Stores the flag and the unit's name as one string, such as "1 RackUnit 3". Copying the
        // text means the list does not depend on the sender's buffer lasting, and one comparison
        // checks both content and order.
        if (message == 79) heard.push_back(std::to_string(argument) + " " + static_cast<const char*>(data));
        return TestControl::receive(sender, message, argument, data);
    }
    std::vector<std::string> heard;
};

}  // namespace

TEST(Rack, StacksScrollsAndGlides) {
    Quiet quiet;
    RackBench b;
    EXPECT_EQ(b.rack->getNumItems(), 3);
    EXPECT_STREQ(b.rack->getItemName(2), "RackUnit 3");
    EXPECT_FLOAT_EQ(b.rack->getContentHeight(), 330.0f);
    EXPECT_FALSE(b.rack->getFits());
    // Overflowing: units at the left edge (6 in while they fitted).
    EXPECT_FLOAT_EQ(b.units[0]->getRect()->x, 10.0f);
    EXPECT_FLOAT_EQ(b.y(1), 110.0f);
    EXPECT_FLOAT_EQ(b.y(2), 260.0f);

    b.rack->mouseWheel(-1, 0);
    // The lowest offset is rack height minus content height, 300 - 330 = -30. One wheel step
    // already reaches it, so the second step changes nothing.
    EXPECT_FLOAT_EQ(b.rack->getScrollOffset(), -30.0f);
    b.rack->mouseWheel(-1, 0);
    EXPECT_FLOAT_EQ(b.rack->getScrollOffset(), -30.0f) << "stops at height - content";
    b.rack->mouseWheel(1, 0);
    EXPECT_FLOAT_EQ(b.rack->getScrollOffset(), 0.0f);

    // The middle unit goes: hidden at once, the last glides up on the
    // view timer by 75 % of the way while more than 10 pixels remain.
    b.rack->unitCommand("RackUnit 2", 0);
    std::vector<float> steps;
    for (int i = 0; i < 3; ++i) {
        const float before = b.y(2);
        b.tick();
        steps.push_back(before - b.y(2));
        if (i == 0) {
            EXPECT_FALSE(b.units[1]->isShown(false));
        }
    }
    // The last unit moves from 260 to 110, a distance of 150. 75 % of 150 is 112.5, cut to 112,
    // leaving 38; 75 % of 38 is 28.5, cut to 28, leaving 10. As 10 is not more than 10, the third
    // tick covers the rest.
    EXPECT_EQ(steps, (std::vector<float>{112, 28, 10}));
    // Only the shown units count: 100 + 80 = 180 is less than 300.
    EXPECT_TRUE(b.rack->getFits());
    EXPECT_FLOAT_EQ(b.units[2]->getRect()->x, 16.0f) << "6 in again";
    EXPECT_FLOAT_EQ(b.rack->getScrollOffset(), 0.0f);
    b.rack->mouseWheel(-1, 0);
    EXPECT_FLOAT_EQ(b.rack->getScrollOffset(), 0.0f) << "no scrolling while it fits";
}

TEST(Rack, BringsSelectedUnitsIntoView) {
    Quiet quiet;
    RackBench b;
    auto* listener = b.add<Listener>(OX_Rect{0, 0, 1, 1});
    // Auto scroll: the last unit lies partly below; it comes to the middle
    // as far as the content allows.
    b.rack->unitCommand("RackUnit 3", 2);
    // The unit covers 250 to 330 of the content, so its middle is at 290. Bringing that to the
    // rack's middle at 150 would need an offset of -140, which is limited to -30.
    EXPECT_FLOAT_EQ(b.rack->getScrollOffset(), -30.0f);
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"1 RackUnit 3"}));
    b.rack->unitCommand("RackUnit 3", 2);
    EXPECT_EQ(listener->heard.size(), 1u) << "already selected: no second highlight";
    b.rack->unitCommand("RackUnit 1", 2);
    // The old unit's highlight goes off before the new one comes on, so listeners do not see two
    // highlighted units in between.
    EXPECT_EQ(listener->heard, (std::vector<std::string>{"1 RackUnit 3", "0 RackUnit 3", "1 RackUnit 1"}));

    // "selected on top": the unit becomes the first and the offset 0.
    EXPECT_TRUE(b.choose(0, 5, 2));
    EXPECT_EQ(b.rack->getArrangeMode(), OX_View_Rack::kSelectedOnTop);
    // Moves the content away from the top first, so that the offset of 0 checked below has to come
    // from the selection.
    b.rack->mouseWheel(-1, 0);
    b.rack->unitCommand("RackUnit 3", 2);
    EXPECT_EQ(b.rack->getFirstChildControl(), b.units[2]);
    EXPECT_FLOAT_EQ(b.rack->getScrollOffset(), 0.0f);
    // Choosing the current mode again switches arranging off.
    b.choose(0, 5, 2);
    EXPECT_EQ(b.rack->getArrangeMode(), OX_View_Rack::kArrangeNone);
    // The same switch with the mode under argument 1: starting from none, the first choice turns
    // it on and the second turns it off.
    b.choose(0, 5, 1);
    b.choose(0, 5, 1);
    EXPECT_EQ(b.rack->getArrangeMode(), OX_View_Rack::kArrangeNone);
    // Unknown names change nothing.
    b.rack->unitCommand("Nope", 0);
    // Still all ones: command 0 with a known name would have cleared that unit's bit.
    EXPECT_EQ(b.rack->getUnitMask(), 0xffffffffu);
}

TEST(Rack, ScrollBarDragAndMenu) {
    Quiet quiet;
    RackBench b;
    // A press within 12 pixels of the right edge drags the content.
    vec2 p{205, 100};
    // The rack spans x 10 to 210, so 205 is on the bar and 50 is well outside it.
    EXPECT_TRUE(b.rack->mouseDown(&p, 0));
    vec2 q{205, 110};
    b.rack->mouseDrag(&q);
    EXPECT_FLOAT_EQ(b.rack->getScrollOffset(), -11.0f);  // 330 / 300 x 10, truncated
    vec2 elsewhere{50, 100};
    EXPECT_FALSE(b.rack->mouseDown(&elsewhere, 0));
    // The arrange menu through the presenter.
    b.menus.choose("selected on top");
    b.rack->mouseDown(&elsewhere, 2);
    EXPECT_NE(b.menus.lastMenuText().find("auto scroll [x]"), std::string::npos);
    EXPECT_EQ(b.rack->getArrangeMode(), OX_View_Rack::kSelectedOnTop);
}

TEST(Rack, MessagesAndScript) {
    Quiet quiet;
    RackBench b;
    b.rack->receive(nullptr, OX_View_Rack::kMsgUnitCommand, 0, const_cast<char*>("RackUnit 1"));
    // Argument 0 hides the unit and clears its bit. The first unit has bit 0, so 0xffffffff
    // becomes 0xfffffffe.
    EXPECT_EQ(b.rack->getUnitMask(), 0xfffffffeu);
    b.rack->receive(nullptr, OX_View_Rack::kMsgUnitCommand, 1, const_cast<char*>("RackUnit 1"));
    // Message 100 gives the sender the mask of the named unit.
    auto* member = b.add<viewtest::TestControl>(OX_Rect{0, 0, 10, 10});
    b.rack->receive(member, OX_View_Rack::kMsgUnitMask, 0, const_cast<char*>("RackUnit 3"));
    EXPECT_EQ(member->getLayerMask(), 1 << 2);
    // Embedding: a control joins; the rack itself, or an ancestor of the
    // rack, never does.
    b.rack->receive(member, OX_View_Rack::kMsgEmbedToLayer, 1 << 1, nullptr);
    EXPECT_EQ(member->getParentControl(), b.rack);
    // Taking in its own ancestor would close a loop in the control tree, so the root must stay the
    // rack's parent.
    b.rack->receive(b.root, OX_View_Rack::kMsgEmbedToLayer, 1, nullptr);
    EXPECT_EQ(b.rack->getParentControl(), b.root);

    b.rack->setProperty("layer", 1, "Filter");
    b.rack->setProperty("allowSwapping", 0, "NO");
    const std::string text = b.writePanel();
    EXPECT_NE(text.find("name='layer' id='1' value='Filter'"), std::string::npos);
    EXPECT_NE(text.find("name='allowSwapping' id='0' value='NO'"), std::string::npos);
    // A property this test has not set is left out of the written panel.
    EXPECT_EQ(text.find("name='movable'"), std::string::npos);
}

TEST(Rack, AtMostThirtyTwoUnits) {
    Quiet quiet;
    Bench b;
    auto* rack = b.add<OX_View_Rack>(OX_Rect{0, 0, 100, 100});
    for (int i = 0; i < 33; ++i) {
        auto* unit = new viewtest::TestControl(&b.vm, OX_Rect{0, 0, 10, 1});
        rack->addSubControl(unit, OX_ViewControl::kAllLayers, false);
        if (i == 32) {
            // The 33rd control is not refused: it shares the last unit's layer, bit 31, while the
            // count stays at 32. The shift is done unsigned because 1 << 31 does not fit a signed
            // int.
            EXPECT_EQ(unit->getLayerMask(), static_cast<int32_t>(1u << 31));
        }
    }
    EXPECT_EQ(rack->getNumItems(), 32);
    EXPECT_NE(Quiet::take().find("has 32 units already"), std::string::npos);
}

TEST(Rack, RackAndSelectorGolden) {
    for (float scale : {1.0f, 1.5f}) {
        Quiet quiet;
        Bench b(140, 140);
        b.root->setColour(b.vm.findColour("black"), 0);
        auto* rack = b.add<OX_View_Rack>(OX_Rect{10, 30, 120, 100}, "Rack");
        const char* colours[] = {"grey", "white", "grey", "orange"};
        for (int32_t i = 0; i < 4; ++i) rack->setColour(b.vm.findColour(colours[i]), i);
        // Empties slot 0 again after the loop, leaving the rack with colours 1 to 3 only.
        rack->setColour(nullptr, 0);
        const char* unitColours[] = {"orange", "yellow", "white"};
        for (int32_t i = 0; i < 3; ++i) {
            auto* unit = static_cast<OX_View_Pane*>(OX_View_Pane::create(&b.vm, OX_Rect{10, 30, 100, 45}));
            unit->setColour(b.vm.findColour(unitColours[i]), 0);
            unit->setColour(b.vm.findColour("black"), 1);
            rack->addSubControl(unit, OX_ViewControl::kAllLayers, false);
            unit->setEditMode(false);
        }
        // Three units of 45 make 135 in a rack 100 high, so there is something to scroll. Settling
        // before and after the wheel keeps half-finished glides out of the picture.
        for (int i = 0; i < 40; ++i) rack->arrangeUnits();
        rack->mouseWheel(-1, 0);
        for (int i = 0; i < 40; ++i) rack->arrangeUnits();

        auto* pages = static_cast<OX_View_Pane*>(OX_View_Pane::create(&b.vm, OX_Rect{0, 0, 1, 1}));
        b.root->addSubControl(pages, OX_ViewControl::kAllLayers, false);
        pages->setEditMode(false);  // an unseen page holder
        pages->setShown(false, OX_ViewControl::kAllLayers, false);
        const char* pageNames[] = {"Osc", "Flt", "Env", "LFO"};
        for (int32_t i = 0; i < 4; ++i) pages->setProperty("layer", i, pageNames[i]);
        auto* selector = b.add<OX_View_LayerSelector>(OX_Rect{10, 8, 120, 16}, "Pages");
        selector->setColour(b.vm.findColour("grey"), 0);
        selector->setColour(b.vm.findColour("white"), 1);
        selector->setColour(b.vm.findColour("white"), 2);
        selector->setColour(b.vm.findColour("orange"), 3);
        selector->setColour(b.vm.findColour("black"), 4);
        selector->attachPane(pages, 0);
        pages->selectItem(2);
        // The scale is set last, after everything is laid out in unscaled units, so both pictures
        // show the same arrangement.
        b.vm.setScale(scale);
        EXPECT_TRUE(b.golden(scale == 1.0f ? "rack_selector_100.png" : "rack_selector_150.png"));
    }
}
