// The display: menu or drag by range, normed drags, iterate clicks and
// painting, the wheel with value lists and the allowed-value mask, the value
// menu, drops, pane following and its script lines.
#include <gtest/gtest.h>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/displays/OX_View_Display.h"

using namespace controltest;

namespace {

// Displays 40 x 12 in a row from (10, 10).
struct DisplayBench : Bench {
    // The height matters: normed drags are measured against the 400 pixels of the editor.
    DisplayBench() : Bench(200, 400) {}
    // The engine value is set before the port is bound, so the display starts with it. The x and
    // name arguments let a test place several displays side by side and tell them apart.
    OX_View_Display* display(int32_t id, float engineValue, float x = 10, const char* controlName = "D") {
        vi.values[static_cast<size_t>(id)] = engineValue;
        auto* d = add<OX_View_Display>(OX_Rect{x, 10, 40, 12}, controlName);
        bind(d, 0, id);
        return d;
    }
};

}  // namespace

TEST(Display, NarrowRangesOpenTheMenuWiderOnesDrag) {
    Quiet quiet;
    // The two maxima sit on either side of the limit: up to 49 a press opens the value menu, from
    // 50 on it starts a drag.
    for (float maximum : {49.0f, 50.0f}) {
        DisplayBench b;
        b.vi.param(b.vi.lists[41])->maxValue = maximum;
        OX_View_Display* d = b.display(b.vi.lists[41], 3);
        b.menus.choose("");
        b.press(20, 15);
        b.drag(20, 5);
        b.release(20, 5);
        const bool menu = !b.menus.lastMenuText().empty();
        EXPECT_EQ(menu, maximum == 49.0f) << maximum;
        // The drag goes up from y 15 to 5, which is 10 pixels and so 10 steps: 3 becomes 13. With
        // the menu the movement has no effect and 3 stays.
        EXPECT_FLOAT_EQ(d->getValue(), maximum == 49.0f ? 3.0f : 13.0f) << "one step per pixel";
        if (maximum == 50.0f) {
            // The whole drag makes one undo step, not one for each movement.
            EXPECT_EQ(b.undoNames(), (std::vector<std::string>{"Change Parameter"}));
        }
    }
}

TEST(Display, NormedTravelSweepsTheRangeOverItsShareOfTheEditor) {
    Quiet quiet;
    DisplayBench b;
    b.vi.param(b.vi.lists[41])->maxValue = 100;
    OX_View_Display* d = b.display(b.vi.lists[41], 0);
    // 50 means that half the editor's height, 200 pixels, covers the whole range of 0 to 100. The
    // 100 pixels of the first drag therefore give 50, and 200 pixels in all give 100.
    d->setProperty("normedMouseTravel", 0, "50");
    b.press(20, 15);
    b.drag(20, -85);  // 100 pixels up: a quarter of the 400-pixel editor
    EXPECT_FLOAT_EQ(d->getValue(), 50.0f);
    b.drag(20, -185);
    EXPECT_FLOAT_EQ(d->getValue(), 100.0f);
    b.release(20, -185);
    // Written twice, read back alike.
    const std::string text = b.writePanel();
    const size_t first = text.find("name='normedMouseTravel' id='0' value='50'");
    ASSERT_NE(first, std::string::npos) << text;
    // The search starts one character past the first match, so it can only succeed on a second
    // copy of the line.
    EXPECT_NE(text.find("name='normedMouseTravel' id='0' value='50'", first + 1), std::string::npos);
}

TEST(Display, IterateWrapsAndPaintsSameRangeSiblings) {
    Quiet quiet;
    DisplayBench b;
    b.vi.param(b.vi.lists[40])->maxValue = 3;  // same range, short name also from "L"
    // It starts at its maximum of 3, so the first click has to wrap to 0 and the second gives 1,
    // the value that is then painted.
    OX_View_Display* first = b.display(b.vi.lists[4], 3, 10, "A");
    first->setProperty("iterate", 0, "no");  // any value switches it on
    OX_View_Display* same = b.display(b.vi.lists[40], 0, 50, "B");
    OX_View_Display* other = b.display(b.vi.lists[41], 0, 90, "C");
    b.press(20, 15);
    EXPECT_FLOAT_EQ(first->getValue(), 0.0f) << "wraps at the maximum";
    b.release(20, 15);
    b.press(20, 15);
    EXPECT_FLOAT_EQ(first->getValue(), 1.0f);
    // With the button held, the pointer crosses B, which spans x 50 to 90, and then C from 90 on.
    // B has the same range as A and takes its 1; C has another range and keeps 0.
    b.drag(60, 15);
    b.drag(100, 15);
    b.release(100, 15);
    EXPECT_FLOAT_EQ(same->getValue(), 1.0f) << "painted";
    EXPECT_FLOAT_EQ(other->getValue(), 0.0f) << "another range is left alone";
}

TEST(Display, WheelWalksTheAllowedValues) {
    Quiet quiet;
    DisplayBench b;
    ParamInfo* p = b.vi.param(b.vi.lists[40]);
    OX_View_Display* d = b.display(b.vi.lists[40], 5);
    b.wheel(20, 15, 1);
    EXPECT_FLOAT_EQ(d->getValue(), 6.0f);
    // Only 2 and 9 allowed.
    p->sourceMaskSet = 1;
    // Bit n of the first word allows value n. From 6, one wheel step up therefore passes over 7
    // and 8 and lands on 9.
    p->sourceMask[0] = (1u << 2) | (1u << 9);
    p->sourceMask[1] = p->sourceMask[2] = p->sourceMask[3] = 0;
    // Ends the wheel edit under way, so that the next turn starts a new one with the mask in
    // place.
    b.vm.setWheelEditControl(nullptr);
    b.wheel(20, 15, 1);
    EXPECT_FLOAT_EQ(d->getValue(), 9.0f);
    b.wheel(20, 15, 1);
    EXPECT_FLOAT_EQ(d->getValue(), 9.0f) << "no allowed value above: nothing changes, no endless walk";
    // Going down from 9, the walk passes over 8 to 3 and stops at 2.
    b.wheel(20, 15, -1);
    EXPECT_FLOAT_EQ(d->getValue(), 2.0f);
    // Command parameters are not stepped.
    p->flags |= 0x80000000u;
    b.wheel(20, 15, 1);
    EXPECT_FLOAT_EQ(d->getValue(), 2.0f);
}

TEST(Display, ValueMenuHidesHiddenNamesAndResendsCommands) {
    Quiet quiet;
    DisplayBench b;
    OX_View_Display* d = b.display(b.vi.select, 3);
    // A leading "#" keeps a name out of the menu, as the list below shows, but the display still
    // draws it when its value is the current one.
    EXPECT_EQ(d->valueText(), "#hidden") << "drawn when current";
    b.menus.choose("LFO1");
    b.press(20, 15);
    EXPECT_EQ(b.menus.lastMenuText(), "none\nLFO1\nLFO2\n");
    EXPECT_FLOAT_EQ(b.value(b.vi.select), 1.0f);

    b.vi.param(b.vi.select)->flags |= 0x80000000u;
    d->setProperty("Value Menu upside down", 0, "YES");
    // The value is already 1, so choosing LFO1 changes nothing that could be compared. Counting
    // the engine's sets shows that a command is sent all the same.
    const int32_t sets = b.vi.engineSets;
    b.menus.choose("LFO1");
    b.press(20, 15);
    EXPECT_EQ(b.menus.lastMenuText(), "LFO2\nLFO1\nnone\n") << "no item checked, listed from the top";
    EXPECT_GT(b.vi.engineSets, sets) << "the current value is sent again";

    // A value outside the names draws its number.
    const float outside = 9;
    // The names cover 0 to 3, so 9 has none.
    d->setParameterValue(0, &outside);
    EXPECT_EQ(d->valueText(), "9");
}

TEST(Display, DroppedValueNamesSetTheValue) {
    Quiet quiet;
    DisplayBench b;
    OX_View_Display* d = b.display(b.vi.lists[4], 0);
    // The dropped text is matched against the value names: "v2" stands for 2. A text that matches
    // none gives kNoDropValue.
    EXPECT_TRUE(d->canAcceptSourceDrop(0, "v2", nullptr));
    d->applySourceDrop(0, "v2", nullptr);
    EXPECT_FLOAT_EQ(b.value(b.vi.lists[4]), 2.0f);
    EXPECT_EQ(d->findDropValue(0, "nothing", nullptr), OX_View_Display::kNoDropValue);
}

TEST(Display, AttachedPaneFollowsAndIsForgottenWhenDeleted) {
    Quiet quiet;
    DisplayBench b;
    // A pane of four items that simply remembers which one was selected. It starts at item 0, so
    // any other number must have come from the display.
    struct Paged : viewtest::TestControl {
        using TestControl::TestControl;
        int32_t getNumItems() override { return 4; }
        int32_t getCurrentItem() override { return current; }
        void selectItem(int32_t item) override { current = item; }
        int32_t current = 0;
    };
    auto* pane = new Paged(&b.vm, OX_Rect{0, 50, 100, 100});
    // The pane needs its name and its place under the root before "clientpane" is set, because the
    // display finds it by that name.
    pane->setName("Pages");
    b.root->addSubControl(pane, OX_ViewControl::kAllLayers, false);
    OX_View_Display* d = b.display(b.vi.lists[4], 1);
    d->setProperty("clientpane", 1, "Pages");
    // Attaching selects the item for the display's present value at once, without waiting for a
    // change.
    EXPECT_EQ(pane->current, 1);
    b.menus.choose("v3");
    b.press(20, 15);
    EXPECT_EQ(pane->current, 3);
    EXPECT_NE(b.writePanel().find("name='clientpane' id='1' value='Pages'"), std::string::npos);
    pane->destroyControl();
    // The display keeps a pointer to a pane it does not own, so the pointer has to be cleared when
    // the pane is destroyed.
    EXPECT_EQ(d->getClientPane(), nullptr);
    d->setProperty("clientpane", 1, "Missing");
    // A name that matches no pane is reported in the log with the display's own name, D.
    EXPECT_NE(Quiet::take().find("WOOOPS... D wants clientpane Missing"), std::string::npos);
}
