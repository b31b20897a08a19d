/*
 * Drives a composite view, which shows one skin graphic at a time, through simulated input and
 * checks what it selects, samples and draws. Each test builds a fresh bench with the view at (20,
 * 10), adds coloured squares, and then sends slot values, keys, mouse events or menu choices.
 * Slots 0 and 1 step through the graphics, while slots 4 and 7 carry exposure and hue. A menu
 * choice has to be queued before the press that opens the menu.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/value/OX_View_Slider.h"
#include "ShapeTestKit.h"
#include "clipboard/OX_Clipboard.h"
#include "skin/OX_CompositeView.h"
#include "skin/OX_RoundRect.h"
#include "skin/OX_SkinControls.h"

namespace {

using controltest::BenchOf;

// Owns the bench and keeps a plain pointer to the view added to it.
struct Inspector {
    Inspector() : b(200, 160) { view = b.add<OX_CompositeView>(OX_Rect{20, 10, 128, 128}); }
    // A filled square graphic of that colour and side.
    OX_RoundRect* square(const char* name, uint32_t rgba, float side = 40) {
        // Callers may ignore the returned pointer: the graphic goes to the bench's view manager,
        // where stepping finds it.
        return solidRect(b.vm, name, rgba, side, side);
    }
    // Draws the view into a recording context and returns the strings in drawing order; the zoom
    // percentage comes first.
    std::vector<std::string> texts() {
        controltest::TextContext text;
        text.setSurfaceSize(200, 160);
        view->draw(&text);
        std::vector<std::string> out;
        for (const auto& d : text.drawn) out.push_back(d.text);
        return out;
    }
    // Slot 1 goes forward and slot 0 back. The value travels as a pointer, so its type must suit
    // the slot: an int32_t here, a float for the adjustments.
    void step(int32_t slot) {
        const int32_t one = 1;
        view->listenerValueChanged(slot, &one);
    }
    // Gives "-" when nothing is shown, so a failed selection ends in a readable mismatch and not a
    // null dereference.
    std::string shown() {
        OX_Graphic* g = view->getGraphic();
        return g ? g->getName() : "-";
    }
    BenchOf<> b;
    OX_CompositeView* view = nullptr;
};

}  // namespace

// The squares are added out of order to prove the sorting by name. Four steps forward skip the
// hidden one and wrap from "c" to "A"; one step back wraps the other way, and key 29 moves forward
// again.
TEST(OX_CompositeView, StepsThroughGraphicsByName) {
    Inspector t;
    t.square("b", 0xff0000ffu);
    t.square("A", 0x00ff00ffu);
    t.square("c", 0x0000ffffu);
    t.square("hidden", 0xffffffffu)->setStateBits(false, false, false);
    std::vector<std::string> seen;
    for (int i = 0; i < 4; ++i) {
        t.step(1);
        seen.push_back(t.shown());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"A", "b", "c", "A"}));
    t.step(0);
    EXPECT_EQ(t.shown(), "c");
    EXPECT_TRUE(t.view->handleKeyEvent(29, 0));
    EXPECT_EQ(t.shown(), "A");
    EXPECT_STREQ(t.b.vm.getLastChosenGraphic()->getName(), "A");
    // The graphics list of the menu chooses any graphic.
    t.b.menus.choose("b");
    t.b.press(40, 40, 2);
    EXPECT_EQ(t.shown(), "b");
}

TEST(OX_CompositeView, WheelZoomAndDoubleClickReset) {
    Inspector t;
    t.square("g", 0xff0000ffu);
    t.step(1);
    for (int i = 0; i < 6; ++i) t.b.wheel(80, 80, 1, 1);  // Shift: tenths
    EXPECT_NEAR(t.view->getZoomSteps(), 0.6f, 1e-5f);
    t.b.wheel(80, 80, 1, 4);  // Option: hundredths
    t.b.wheel(80, 80, 1, 8);  // Command: thousandths
    // 0.6 + 0.01 + 0.001: the three modifiers add to the same zoom value.
    EXPECT_NEAR(t.view->getZoomSteps(), 0.611f, 1e-5f);
    for (int i = 0; i < 50; ++i) t.b.wheel(80, 80, 1);
    EXPECT_EQ(t.view->getZoomSteps(), 10.0f);
    // The limit of 10 steps agrees with a doubling every four steps: 2^(10/4) = 5.657, or 566 %.
    EXPECT_EQ(t.texts().front(), "566 %");
    t.b.press(80, 80);
    t.b.drag(90, 85);
    t.b.release(90, 85);
    // The drag from 80 to 90 pans by 10 even at this zoom, so pan counts view units and not
    // picture units.
    EXPECT_EQ(t.view->getPan().x, 10);
    t.view->handleKeyEvent('+', 0);
    const vec2 at{80, 80};
    t.view->doubleClick(&at, 0);
    EXPECT_EQ(t.view->getPan().x, 0);
    EXPECT_EQ(t.view->getDrawOnePath(), -1);
    EXPECT_EQ(t.texts().front(), "100 %");
}

TEST(OX_CompositeView, SamplingDiscAndInterfaceScale) {
    Inspector t;
    t.b.vm.setScale(2);
    t.square("red", 0xff0000ffu);
    t.step(1);
    OX_SoftwareContext window;
    window.setSurfaceSize(400, 320);
    window.setScale(2);
    t.view->draw(&window);
    // 128 view units at scale 2 make 256 pixels.
    ASSERT_EQ(t.view->getOffscreen()->getWidth(), 256);
    // The square covers view units 44..84 of the view at (20, 10); (80, 80)
    // is inside it, and at scale 2 its pixel lies at 160 of the surface.
    const vec2 inside{20 + 80, 10 + 80};
    // The 40-unit square is centred in the 128-unit view: (128 - 40) / 2 = 44 is its left edge and
    // 84 its right.
    t.view->mouseMoved(&inside, &inside);
    EXPECT_EQ(t.view->getSampleText(), "FF0000FF");
    EXPECT_EQ(t.view->getLastSampleCount(), 1);
    t.b.menus.choose("Sample Hex");
    t.b.press(inside.x, inside.y, 2);
    EXPECT_EQ(t.b.vm.getClipboard().getText(OX_Clipboard::Text).value_or(""), "FF0000FF");

    // The disc: 5 pixels for size 3, 13 for size 5.
    t.b.menus.choose("Sample Size/3 Pixels");
    t.b.press(inside.x, inside.y, 2);
    t.view->mouseMoved(&inside, &inside);
    EXPECT_EQ(t.view->getLastSampleCount(), 5);
    t.b.menus.choose("Sample Size/5 Pixels");
    t.b.press(inside.x, inside.y, 2);
    t.view->mouseMoved(&inside, &inside);
    // Size 5 reaches two pixels from the centre; the offsets with dx² + dy² <= 4 number 13. Size 3
    // reaches one, which leaves the centre and its four neighbours.
    EXPECT_EQ(t.view->getLastSampleCount(), 13);

    // Half of a 3-pixel disc on the square's edge: the straight colour stays
    // red while the alpha halves (premultiplied sums divided once).
    t.b.menus.choose("Sample Size/3 Pixels");
    t.b.press(inside.x, inside.y, 2);
    const vec2 edge{20 + 84, 10 + 60};  // column 84: left half red, right half clear
    t.view->mouseMoved(&edge, &edge);
    // Only the six colour digits are compared; the alpha digits stay unchecked.
    EXPECT_EQ(t.view->getSampleText().substr(0, 6), "FF0000") << t.view->getSampleText();

    // Over the background only: nothing sampled, nothing copied.
    const vec2 outside{25, 15};
    // (25, 15) is (5, 5) within the view, well short of the square's edge at 44.
    t.view->mouseMoved(&outside, &outside);
    EXPECT_EQ(t.view->getSampleText(), "");
    t.view->mouseMoved(&inside, &inside);
    // Sampling inside first gives the exit a text to clear.
    t.view->mouseExited();
    EXPECT_EQ(t.view->getSampleText(), "");
}

TEST(OX_CompositeView, AdjustmentsCopyPasteResetAndSliders) {
    Inspector t;
    OX_RoundRect* parent = t.square("parent", 0x808080ffu);
    auto* child = new OX_RoundRect(&t.b.vm, 0);
    child->setName("child");
    parent->addChild(child);
    OX_RoundRect* other = t.square("other", 0x404040ffu);
    parent->setAdjustment(OX_Graphic::kExposure, 2);

    auto* slider = t.b.add<OX_View_Slider>(OX_Rect{160, 10, 20, 100}, "exposure");
    t.b.bind(slider, 0, t.b.vi.wide);
    t.view->connectListener(4, slider->getPort(0));

    t.view->showGraphic(child);
    EXPECT_EQ(child->getAdjustment(OX_Graphic::kExposure), 0);  // the slider's echo is no edit
    EXPECT_EQ(slider->getRangeMin(), -12);
    EXPECT_EQ(slider->getRangeMax(), 12);
    EXPECT_FLOAT_EQ(slider->getValueStep(), 0.01f);
    t.b.menus.choose("Copy Adjustments");
    t.b.press(60, 60, 2);
    ASSERT_TRUE(OX_CompositeView::haveCopiedAdjustments());
    // The child's own exposure is 0 but its parent's is 2, so the copy holds the inherited effect
    // and not just the graphic's own setting.
    EXPECT_EQ(OX_CompositeView::getCopiedAdjustment(OX_Graphic::kExposure), 2);

    t.view->showGraphic(other);
    t.b.menus.choose("Paste Adjustments");
    t.b.press(60, 60, 2);
    // Pasting writes the copied value into the graphic's own adjustment, and the copy survives the
    // change of shown graphic.
    EXPECT_EQ(other->getAdjustment(OX_Graphic::kExposure), 2);
    t.b.menus.choose("Reset Adjustments");
    t.b.press(60, 60, 2);
    EXPECT_EQ(other->getAdjustment(OX_Graphic::kExposure), 0);

    // A slider value reaches the shown graphic's own adjustment.
    const float hue = 90;
    t.view->listenerValueChanged(7, &hue);
    EXPECT_EQ(other->getAdjustment(OX_Graphic::kHue), 90);
    // Without a graphic the value is dropped.
    t.view->showGraphic(nullptr);
    t.view->listenerValueChanged(7, &hue);
    // Drops the queued choice, so the next press only opens the menu and its text can be searched.
    t.b.menus.dismiss();
    t.b.press(60, 60, 2);
    EXPECT_EQ(t.b.menus.lastMenuText().find("Sample Hex"), std::string::npos);
}

TEST(OX_CompositeView, RegisteredAndDrawn) {
    // Registration must come first, since the control is created by its class name. The created
    // control is declared after the bench and so is destroyed before the view manager.
    registerSkinControlClasses();
    Inspector t;
    OX_Rect r{0, 0, 64, 64};
    std::unique_ptr<OX_ViewControl> made(t.b.vm.createControl("CompositeView", &r));
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->getName(), "CompositeView");
    t.square("gold", 0xe0b040ffu, 60);
    t.step(1);
    const float grey = 0.3f;
    t.view->listenerValueChanged(2, &grey);
    EXPECT_TRUE(t.b.golden("compositeview_square.png"));
}
