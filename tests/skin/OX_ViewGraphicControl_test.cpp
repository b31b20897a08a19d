#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/skinedit/OX_View_NodeView.h"
#include "OrvexFrame/std/LogCapture.h"
#include "ShapeTestKit.h"
#include "skin/OX_RoundRect.h"
#include "skin/OX_SkinControls.h"
#include "skin/OX_View_StackGraphic.h"
#include "skin/OX_ViewGraphicControl.h"

namespace {

using controltest::BenchOf;

// A graphic control 200 x 160 at (20, 20) with a stack made from its menu.
struct Workbench {
    explicit Workbench(float w = 200) : b(w + 60, 220) {
        gc = b.add<OX_ViewGraphicControl>(OX_Rect{20, 20, w, 160}, "gc");
    }
    // A context click in the middle of the control.
    void menu(const std::string& choice) {
        b.menus.choose(choice);
        b.press(120, 100, 2);
    }
    OX_View_StackImage* image(const char* name, float w, float h, uint32_t rgba) {
        OX_RoundRect* r = solidRect(b.vm, name, rgba, w, h);
        r->setPathIndex(1);
        menu(std::string("Add Graphic/") + OX_ViewMan::getPathName(1) + "/" + name);
        auto* selected = dynamic_cast<OX_View_StackImage*>(gc->getStack()->getSelectedElement());
        EXPECT_NE(selected, nullptr);
        return selected;
    }
    BenchOf<> b;
    OX_ViewGraphicControl* gc = nullptr;
};

}  // namespace

TEST(OX_ViewGraphicControl, ContextMenuMakesAndChoosesStacks) {
    Workbench w;
    w.b.menus.dismiss();
    w.b.press(120, 100, 2);
    // Without a stack: "New Stack" and the stacks only.
    EXPECT_EQ(w.b.menus.lastMenuText(), "New Stack\n");
    w.menu("New Stack");
    w.menu("New Stack");
    ASSERT_NE(w.gc->getStack(), nullptr);
    EXPECT_STREQ(w.gc->getStack()->getName(), "Stack 2");
    w.b.menus.dismiss();
    w.b.press(120, 100, 2);
    const std::string m = w.b.menus.lastMenuText();
    EXPECT_NE(m.find("New Stack\nStack 1\nStack 2 [x]\n"), std::string::npos) << m;
    // Only the stages that exist are offered.
    EXPECT_NE(m.find("Add New...\n  blur\n  hsv\nNew Folder\n"), std::string::npos) << m;
    EXPECT_EQ(m.find("noise"), std::string::npos);
    w.menu("Stack 1");
    EXPECT_STREQ(w.gc->getStack()->getName(), "Stack 1");

    // A new folder goes directly above the selected image and takes the
    // selection.
    w.menu("Add New.../blur");
    OX_View_StackElement* blurImage = w.gc->getStack()->getSelectedElement();
    ASSERT_NE(blurImage, nullptr);
    w.menu("New Folder");
    OX_View_StackElement* folder = w.gc->getStack()->getSelectedElement();
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(folder->isFolder());
    EXPECT_EQ(folder->getNext(), blurImage);
    EXPECT_FALSE(blurImage->isSelected());

    // A stage comes as a new image showing it, selected.
    w.menu("Add New.../hsv");
    auto* stage = dynamic_cast<OX_View_StackImage*>(w.gc->getStack()->getSelectedElement());
    ASSERT_NE(stage, nullptr);
    EXPECT_STREQ(stage->getGraphic()->getTypeName(), "hsv");
}

TEST(OX_ViewGraphicControl, AltDragResizesAboutTheCentre) {
    Workbench w;
    w.menu("New Stack");
    OX_View_StackImage* img = w.image("sq", 20, 20, 0xff0000ffu);
    const OX_Rect before = img->bounds;
    // Centred in the control at the graphic's size.
    EXPECT_TRUE(before.x == 90 && before.y == 70 && before.w == 20 && before.h == 20);
    w.b.press(120, 100, 4);  // Alt: resize about the centre
    EXPECT_EQ(w.gc->getDragMode(), OX_ViewGraphicControl::kDragResize);
    w.b.drag(120, 96);
    EXPECT_EQ(img->bounds.w, 20);
    EXPECT_EQ(img->bounds.h, 24);
    EXPECT_EQ(img->bounds.y, before.y - 2);
    EXPECT_EQ(img->bounds.x, before.x);
    w.b.release(120, 96);
    // A plain drag moves.
    w.b.press(120, 100);
    w.b.drag(125, 103);
    EXPECT_EQ(img->bounds.x, before.x + 5);
    w.b.release(125, 103);
}

TEST(OX_ViewGraphicControl, ShrinkingStopsAtTheFloorAndStripCellsEdit) {
    Workbench w;
    w.menu("New Stack");
    OX_View_StackImage* a = w.image("narrow", 12, 40, 0x00ff00ffu);
    OX_View_StackImage* c = w.image("wide", 30, 40, 0x0000ffffu);
    a->selected = true;  // both selected
    w.gc->refreshControlProperties();
    EXPECT_EQ(w.gc->getSelectionBounds().w, 30);
    // The "w" cell (third of five across 200): dragging down by 5 shrinks.
    w.b.press(110, 30);
    EXPECT_EQ(w.gc->getDragMode(), OX_ViewGraphicControl::kDragControl);
    w.b.drag(110, 35);
    EXPECT_EQ(a->bounds.w, 10);
    EXPECT_EQ(c->bounds.w, 28);
    w.b.release(110, 35);
    // The wheel over "value" raises it within 0..100.
    w.b.wheel(200, 30, 3);
    EXPECT_EQ(w.gc->getValue(), 3);
    w.b.wheel(200, 30, 500);
    EXPECT_EQ(w.gc->getValue(), 100);
}

TEST(OX_ViewGraphicControl, ElementTableFollowsEveryStackChange) {
    Workbench w;
    w.menu("New Stack");
    OX_View_StackImage* img = w.image("first", 20, 20, 0xff0000ffu);
    const int32_t plain = w.gc->getElementDescriptorCount();
    ASSERT_GT(plain, 0);
    // The same element, now showing a stage: its list grows though the
    // selected element's address is unchanged.
    auto* blur = new OX_View_StackBlur(&w.b.vm, 0);
    w.b.vm.addGraphic(blur);
    img->setGraphic(blur, nullptr);
    w.gc->StackHasChanged();
    EXPECT_GT(w.gc->getElementDescriptorCount(), plain);
    // The wheel over an element cell edits that descriptor.
    const float before = img->opacity;
    w.b.wheel(25, 170, -10);
    EXPECT_NE(img->opacity, before);
}

TEST(OX_ViewGraphicControl, ScriptPropertiesAndAttachedNodeView) {
    Workbench w;
    auto* nodes = w.b.add<OX_View_NodeView>(OX_Rect{0, 190, 100, 20}, "tree");
    w.menu("New Stack");
    OX_ViewGraphicControl& gc = *w.gc;
    // blendMode 0 is not written, so it reads back as the default 1.
    gc.setProperty("blendMode", 0, "selected");
    EXPECT_EQ(gc.getBlendMode(), 0);
    EXPECT_EQ(w.b.writePanel().find("blendMode"), std::string::npos);
    OX_ViewGraphicControl fresh(&w.b.vm, OX_Rect{0, 0, 10, 10});
    EXPECT_EQ(fresh.getBlendMode(), 1);
    struct Case {
        const char* value;
        int32_t expected;
    };
    for (const Case& c : {Case{"multiply", 2}, Case{"7", 7}, Case{"13", 7}, Case{"-1", 7}, Case{"none", 7}}) {
        gc.setProperty("blendMode", 0, c.value);
        EXPECT_EQ(gc.getBlendMode(), c.expected) << c.value;
    }
    EXPECT_NE(w.b.writePanel().find("name='blendMode' id='0' value='colourdodge'"), std::string::npos);

    // The edit menu lists the node views; choosing one attaches it.
    w.b.menus.choose("Attach NodeView/tree");
    const vec2 at{120, 100};
    gc.performEditMenu(&at, true);
    EXPECT_EQ(gc.getClientNodeView(), nodes);
    EXPECT_EQ(nodes->getRoot(), gc.getStack()->getRoot());
    EXPECT_NE(w.b.writePanel().find("PROPERTY control='gc' name='clientNodeView' id='1' value='tree'"),
              std::string::npos);

    // A name no control has: logged, and no client.
    std::string log;
    {
        velorin::test::StderrFile capture;
        gc.setProperty("clientNodeView", 1, "missing");
        log = capture.text();
    }
    EXPECT_NE(log.find("WOOOPS... gc wants clientNodeView missing"), std::string::npos);
    EXPECT_EQ(gc.getClientNodeView(), nullptr);
}

TEST(OX_ViewGraphicControl, DeletedControlLeavesNoControllerBehind) {
    Workbench w;
    w.menu("New Stack");
    OX_View_StackImage* img = w.image("kept", 20, 20, 0xff0000ffu);
    OX_View_StackGraphic* stack = w.gc->getStack();
    w.gc->unlink();
    delete w.gc;
    EXPECT_EQ(img->controller, nullptr);
    img->setSelected(false);  // tells nobody
    stack->getRoot()->setSelected(true);
}

TEST(OX_ViewGraphicControl, DrawsStackAndStrips) {
    registerSkinControlClasses();
    Workbench w(560);  // room for the element cells' texts
    auto* bg = new OX_Colour(&w.b.vm, "bg", 0x202830ffu);
    w.b.vm.addColour(bg);
    w.b.root->setColour(bg, 0);
    OX_Rect r{0, 0, 50, 50};
    std::unique_ptr<OX_ViewControl> made(w.b.vm.createControl("GraphicControl", &r));
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->getTypeName(), "GraphicControl");

    auto* back = new OX_Colour(&w.b.vm, "gcBack", 0x405060ffu);
    w.b.vm.addColour(back);
    w.gc->setColour(back, 0);
    controltest::TextContext text;
    text.setSurfaceSize(620, 220);
    w.gc->draw(&text);
    std::string drawn;
    for (const auto& d : text.drawn) drawn += d.text + "|";
    EXPECT_EQ(drawn.rfind("x|0.000000|y|0.000000|w|0.000000|h|0.000000|value|0.000000|", 0), 0u) << drawn;
    EXPECT_EQ(text.drawn.size(), 10u);  // no stack: the top strip only

    w.menu("New Stack");
    OX_View_StackImage* img = w.image("red", 60, 40, 0xe04040ffu);
    img->opacity = 80;
    EXPECT_TRUE(w.b.golden("graphiccontrol_strips.png"));
}
