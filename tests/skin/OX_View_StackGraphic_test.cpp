#include <gtest/gtest.h>

#include <string>

#include "OX_View/OX_ViewMan.h"
#include "OrvexFrame/std/LogCapture.h"
#include "ShapeTestKit.h"
#include "OX_View/graphics/OX_RoundRect.h"
#include "skin/OX_ShapeFactory.h"
#include "skin/OX_View_StackGraphic.h"

namespace {

// A plain rectangle graphic of one colour.
OX_RoundRect* solid(OX_ViewMan& vm, const char* name, uint32_t rgba) {
    return solidRect(vm, name, rgba, 256, 256);
}

OX_View_StackImage* image(OX_Graphic* g, const OX_Rect& bounds) {
    auto* i = new OX_View_StackImage;
    i->setGraphic(g, nullptr);
    i->bounds = bounds;
    return i;
}

struct Surface : OX_SoftwareContext {
    explicit Surface(int32_t w = 40, int32_t h = 40) { setSurfaceSize(w, h); }
    OX_PackedColour at(int32_t x, int32_t y) { return getPixels()[y * getRowLength() + x]; }
};

struct Counter : iView_StackController {
    int changes = 0;
    void StackHasChanged() override { ++changes; }
};

}  // namespace

TEST(OX_View_StackGraphic, LayersPaintBottomUp) {
    OX_ViewMan vm;
    OX_View_StackGraphic stack(&vm, 0);
    EXPECT_STREQ(stack.getName(), "Stack 1");
    EXPECT_EQ(stack.getGraphicKind(), OX_Graphic::kKindStack);
    EXPECT_EQ(stack.getPathIndex(), 8);
    {
        velorin::test::StderrFile log;
        Surface s;
        stack.drawStack(&s, OX_Rect{0, 0, 40, 40}, 0);
        EXPECT_NE(log.text().find("trying to paint an empty paintWorkbench"), std::string::npos);
    }
    auto* root = new OX_View_StackFolder;
    stack.setRoot(root);
    stack.setBounds(OX_Rect{5, 5, 40, 40});
    EXPECT_EQ(stack.getFrame().x, 0.0f);
    Surface s;
    stack.drawStack(&s, OX_Rect{0, 0, 40, 40}, 0);
    for (int32_t i = 0; i < 40 * 40; ++i) ASSERT_EQ(s.getPixels()[i].a, 0);  // empty: transparent

    OX_Graphic* red = solid(vm, "red", 0xFF0000FFu);
    OX_Graphic* green = solid(vm, "green", 0x00FF00FFu);
    OX_Graphic* blue = solid(vm, "blue", 0x0000FFFFu);
    root->addChild(image(red, OX_Rect{0, 0, 20, 20}));   // A, on top
    root->addChild(image(green, OX_Rect{10, 0, 20, 20}));  // B
    root->addChild(image(blue, OX_Rect{0, 10, 40, 20}));  // C, at the bottom
    stack.drawStack(&s, OX_Rect{0, 0, 40, 40}, 0);
    EXPECT_EQ(s.at(15, 15).r, 255);  // A over B and C
    EXPECT_EQ(s.at(25, 15).g, 255);  // B over C
    EXPECT_EQ(s.at(35, 25).b, 255);
    EXPECT_EQ(s.at(35, 35).a, 0);

    // A hidden image leaves a gap for itself only.
    auto* a = static_cast<OX_View_StackElement*>(root->getFirstChild());
    a->setHidden(true);
    s.clearSurface();
    stack.drawStack(&s, OX_Rect{0, 0, 40, 40}, 0);
    EXPECT_EQ(s.at(15, 15).g, 255);
    EXPECT_EQ(s.at(5, 15).b, 255);
    a->setHidden(false);

    // The picture goes where the rectangle says, also off the origin.
    Surface wide(80, 40);
    stack.drawStack(&wide, OX_Rect{40, 0, 40, 40}, 0);
    EXPECT_EQ(wide.at(5, 5).a, 0);
    EXPECT_EQ(wide.at(45, 5).r, 255);

    // A nested folder: opacity 0 gives nothing, 100 is not faded; hidden
    // hides its children; moving it moves its children, not itself.
    auto* folder = new OX_View_StackFolder;
    folder->addChild(image(red, OX_Rect{0, 30, 10, 10}));
    root->addChild(folder);
    stack.setBounds(OX_Rect{0, 0, 40, 40});
    s.clearSurface();
    stack.drawStack(&s, OX_Rect{0, 0, 40, 40}, 0);
    EXPECT_EQ(s.at(5, 35).r, 255);
    folder->opacity = 0;
    s.clearSurface();
    stack.drawStack(&s, OX_Rect{0, 0, 40, 40}, 0);
    EXPECT_EQ(s.at(5, 35).a, 0);
    folder->opacity = 100;
    folder->setHidden(true);
    s.clearSurface();
    stack.drawStack(&s, OX_Rect{0, 0, 40, 40}, 0);
    EXPECT_EQ(s.at(5, 35).a, 0);
    folder->setHidden(false);
    folder->moveBy(20, 0);
    EXPECT_EQ(folder->bounds.x, 0.0f);
    EXPECT_EQ(static_cast<OX_View_StackElement*>(folder->getFirstChild())->bounds.x, 20.0f);
    folder->resizeBy(-500, -500);
    EXPECT_EQ(static_cast<OX_View_StackElement*>(folder->getFirstChild())->bounds.w, 1.0f);
    EXPECT_EQ(folder->bounds.w, 40.0f);

    stack.setNumFrames();
    stack.bake();
    EXPECT_EQ(root->countChildren(), 4);
}

TEST(OX_View_StackGraphic, AFilterStageWorksOnTheLayersBelowIt) {
    OX_ViewMan vm;
    OX_View_StackGraphic stack(&vm, 0);
    auto* root = new OX_View_StackFolder;
    stack.setRoot(root);
    OX_View_StackBlur blur(&vm, 0);
    EXPECT_STREQ(blur.getName(), "Blur");
    blur.amount = 60;
    // Above the blur: a red square on the left; below it: a blue one on the
    // right. Only the blue square's edge is smeared.
    root->addChild(image(solid(vm, "top", 0xFF0000FFu), OX_Rect{0, 10, 15, 20}));
    root->addChild(image(&blur, OX_Rect{}));
    root->addChild(image(solid(vm, "bottom", 0x0000FFFFu), OX_Rect{25, 10, 15, 20}));
    stack.setBounds(OX_Rect{0, 0, 40, 40});
    Surface s;
    stack.drawStack(&s, OX_Rect{0, 0, 40, 40}, 0);
    EXPECT_EQ(s.at(15, 20).a, 0);        // right of the sharp red edge
    EXPECT_EQ(s.at(14, 20).r, 255);
    EXPECT_GT(s.at(24, 20).b, 0);        // blue bleeds left of its edge
    EXPECT_LT(s.at(25, 20).b, 255);
    EXPECT_GT(s.at(30, 32).a, 0);        // and below it

    OX_View_StackHSV hsv(&vm, 0);
    OX_PropertyDescriptor d[iView_PropertyInterface::kMaxDescriptors];
    EXPECT_EQ(hsv.getPropertyDescriptors(d), 8);
    EXPECT_STREQ(d[5].name, "Hue");
    hsv.setProperty("Hue", 0, "30");  // the base's "Hue" comes first
    EXPECT_EQ(hsv.hue, 0.0f);
    EXPECT_EQ(hsv.getAdjustment(OX_Graphic::kHue), 30.0f);
    hsv.setProperty("Value", 0, "-50");
    EXPECT_EQ(hsv.value, -50.0f);
}

TEST(OX_View_StackGraphic, SelectionAndInsertion) {
    OX_ViewMan vm;
    OX_View_StackGraphic stack(&vm, 0);
    auto* root = new OX_View_StackFolder;
    stack.setRoot(root);
    auto* folder = new OX_View_StackFolder;
    auto* child = new OX_View_StackImage;
    auto* grandchild = new OX_View_StackImage;
    auto* other = new OX_View_StackImage;
    root->addChild(folder);
    root->addChild(other);
    folder->addChild(child);
    child->addChild(grandchild);
    Counter counter;
    for (OX_View_StackElement* e : {static_cast<OX_View_StackElement*>(folder), static_cast<OX_View_StackElement*>(child)})
        e->setController(&counter);

    child->setSelected(true);
    grandchild->setSelected(true);  // deselects its ancestor
    EXPECT_FALSE(child->isSelected());
    child->setSelected(true);  // deselects its descendant
    EXPECT_FALSE(grandchild->isSelected());
    folder->setSelected(true);
    EXPECT_FALSE(child->isSelected());
    EXPECT_GT(counter.changes, 0);
    EXPECT_EQ(stack.getSelectedElement(), folder);

    // A new element lies directly above the selected one.
    auto* first = new OX_View_StackImage;
    stack.insertElement(first);
    EXPECT_EQ(first->getNext(), folder);
    EXPECT_EQ(first->getParent(), root);
    // Two selected: none is "the" selection; insert above the root's first child.
    other->setSelected(true);
    EXPECT_EQ(stack.getSelectedElement(), nullptr);
    auto* second = new OX_View_StackImage;
    stack.insertElement(second);
    EXPECT_EQ(root->getFirstChild(), second);
    // The root selected: the new element becomes its top layer, inside the tree.
    folder->setSelected(false);
    other->setSelected(false);
    root->setSelected(true);
    auto* third = new OX_View_StackImage;
    stack.insertElement(third);
    EXPECT_EQ(root->getFirstChild(), third);
    EXPECT_EQ(root->getNext(), nullptr);

    std::string name(40, 'n');
    third->setName(name.c_str());
    EXPECT_EQ(std::string(third->getName()).size(), 31u);
    EXPECT_TRUE(folder->isRenamable());
    EXPECT_FALSE(third->isRenamable());
}

TEST(OX_View_StackGraphic, ImagesRefuseStacksThatShowThemselves) {
    OX_ViewMan vm;
    auto* outer = new OX_View_StackGraphic(&vm, 0);
    vm.addGraphic(outer);
    auto* inner = new OX_View_StackGraphic(&vm, 0);
    vm.addGraphic(inner);
    EXPECT_STREQ(inner->getName(), "Stack 2");
    auto* innerRoot = new OX_View_StackFolder;
    inner->setRoot(innerRoot);
    outer->setProperty("Folder", 1, "Element 1");
    outer->setProperty("Image", 2, "Stack 2");  // outer shows inner
    outer->setProperty("Parent", 2, "Element 1");
    auto* shown = dynamic_cast<OX_View_StackImage*>(outer->getRoot()->getFirstChild());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->getGraphic(), inner);
    EXPECT_FALSE(inner->canShow(outer));  // would close a loop
    EXPECT_FALSE(outer->canShow(outer));
    EXPECT_TRUE(inner->canShow(solid(vm, "plain", 0xFFFFFFFFu)));

    {
        velorin::test::StderrFile log;
        inner->setProperty("Image", 5, "Stack 1");
        EXPECT_NE(log.text().find("it would show itself"), std::string::npos);
    }
    // Built around the check (as an editor bug might): drawing stops at a
    // bounded depth instead of recursing without end.
    auto* loop = new OX_View_StackImage;
    loop->setGraphic(outer, nullptr);
    innerRoot->addChild(loop);
    outer->setBounds(OX_Rect{0, 0, 8, 8});
    inner->setBounds(OX_Rect{0, 0, 8, 8});
    Surface s(8, 8);
    velorin::test::StderrFile log;
    outer->drawStack(&s, OX_Rect{0, 0, 8, 8}, 0);
    EXPECT_NE(log.text().find("stacks nest deeper than"), std::string::npos);
}

TEST(OX_View_StackGraphic, ScriptLinesReadBackWithTheirDiagnostics) {
    OX_ViewMan vm;
    solid(vm, "knob", 0x808080FFu)->setWidth(64);
    OX_View_StackGraphic stack(&vm, 0);
    const struct {
        const char* name;
        int32_t id;
        const char* value;
    } lines[] = {
        {"width", 0, "120"},
        {"Bounds", 1, "1 2 3 4"},  // before any creation line
        {"Folder", 1, "Element 1"},
        {"Bounds", 1, "0.00 0.00 120.00 80.00"},
        {"Name", 1, "Element 1"},
        {"Image", 2, "knob"},
        {"Parent", 2, "Element 1"},
        {"Bounds", 2, "28.00 8.00 64.00 64.00"},
        {"Opacity", 2, "50.00"},
        {"Blendmode", 2, "screen"},
        {"Name", 2, "knob"},
        {"Folder", 3, "Sub"},  // no Parent line: kept under the root
        {"Image", 4, "missing graphic"},
        {"Parent", 4, "Nobody"},  // unknown: kept under the root
        {"Bounds", 4, "5 6"},     // two numbers: x and y only
        {"Opacity", 3, "10"},     // not the element being read
        {"Folder", 5, "Deep"},
        {"Parent", 5, "Sub"},
    };
    velorin::test::StderrFile log;
    for (const auto& l : lines) stack.setProperty(l.name, l.id, l.value);
    const std::string text = log.text();
    EXPECT_NE(text.find("ALERT, starting properties without object created"), std::string::npos);
    EXPECT_NE(text.find("ALERT! Stack Element Sub has no Parent"), std::string::npos);
    EXPECT_NE(text.find("ALERT! Stack Element Element "), std::string::npos);
    EXPECT_NE(text.find("Parent Nobody without Stack"), std::string::npos);
    EXPECT_NE(text.find("creating->createID 4 != inID 3"), std::string::npos);
    EXPECT_EQ(stack.getWidth(), 120.0f);

    OX_View_StackElement* root = stack.getRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->bounds.w, 120.0f);
    auto* knob = static_cast<OX_View_StackElement*>(root->getFirstChild());
    ASSERT_NE(knob, nullptr);
    EXPECT_STREQ(knob->getName(), "knob");
    EXPECT_EQ(knob->opacity, 50.0f);
    EXPECT_EQ(knob->blendMode, 3);
    EXPECT_EQ(knob->bounds.x, 28.0f);
    auto* sub = static_cast<OX_View_StackElement*>(knob->getNext());
    ASSERT_NE(sub, nullptr);
    EXPECT_STREQ(sub->getName(), "Sub");
    EXPECT_EQ(sub->opacity, 100.0f);
    auto* orphan = static_cast<OX_View_StackElement*>(sub->getNext());
    ASSERT_NE(orphan, nullptr);
    EXPECT_EQ(orphan->bounds.x, 5.0f);
    EXPECT_EQ(orphan->bounds.w, 100.0f);
    EXPECT_EQ(static_cast<OX_View_StackImage*>(orphan)->getGraphic(), nullptr);
    ASSERT_NE(sub->getFirstChild(), nullptr);  // lines after the gaps still build
    EXPECT_STREQ(sub->getFirstChild()->getName(), "Deep");

    // Written in pre-order with ids from 1; every parent before its children.
    const std::string block = writtenBlock(stack);
    const size_t at = block.find("\nGR_PROPERTY graphic='Stack 1' name='Folder' id='1' value='Element 1'"
                                 "\nGR_PROPERTY graphic='Stack 1' name='Bounds' id='1' value='0.00 0.00 120.00 80.00'"
                                 "\nGR_PROPERTY graphic='Stack 1' name='Name' id='1' value='Element 1'"
                                 "\nGR_PROPERTY graphic='Stack 1' name='Image' id='2' value='knob'"
                                 "\nGR_PROPERTY graphic='Stack 1' name='Parent' id='2' value='Element 1'"
                                 "\nGR_PROPERTY graphic='Stack 1' name='Bounds' id='2' value='28.00 8.00 64.00 64.00'"
                                 "\nGR_PROPERTY graphic='Stack 1' name='Opacity' id='2' value='50.00'"
                                 "\nGR_PROPERTY graphic='Stack 1' name='Blendmode' id='2' value='screen'"
                                 "\nGR_PROPERTY graphic='Stack 1' name='Name' id='2' value='knob'");
    EXPECT_NE(at, std::string::npos) << block;
    EXPECT_NE(block.find("name='Folder' id='3' value='Sub'"), std::string::npos);
    EXPECT_NE(block.find("name='Folder' id='4' value='Deep'\nGR_PROPERTY graphic='Stack 1' name='Parent' id='4' "
                         "value='Sub'"),
              std::string::npos)
        << block;

    // An Image line before any Folder line: the image is the root and the
    // stack draws nothing.
    OX_View_StackGraphic imageFirst(&vm, 0);
    imageFirst.setProperty("Image", 1, "knob");
    ASSERT_NE(imageFirst.getRoot(), nullptr);
    EXPECT_TRUE(imageFirst.getRoot()->isImage());
    imageFirst.setBounds(OX_Rect{0, 0, 8, 8});
    Surface s(8, 8);
    imageFirst.drawStack(&s, OX_Rect{0, 0, 8, 8}, 0);
    EXPECT_EQ(s.at(4, 4).a, 0);
}

TEST(OX_View_StackGraphic, FolderSurfacesFollowTheInterfaceScale) {
    OX_ViewMan vm;
    vm.setScale(2.0f);
    OX_View_StackGraphic stack(&vm, 0);
    auto* root = new OX_View_StackFolder;
    stack.setRoot(root);
    root->addChild(image(solid(vm, "red", 0xFF0000FFu), OX_Rect{10, 10, 10, 10}));
    stack.setBounds(OX_Rect{0, 0, 40, 40});
    ASSERT_NE(root->getSurface(), nullptr);
    EXPECT_EQ(root->getSurface()->getWidth(), 80);
    EXPECT_EQ(root->getSurface()->getScale(), 2.0f);
    // Drawn into a context of the same scale pixel for pixel: the square
    // covers 20..39 in surface pixels.
    Surface s(80, 80);
    s.setScale(2.0f);
    stack.drawStack(&s, OX_Rect{0, 0, 40, 40}, 0);
    EXPECT_EQ(s.at(19, 25).a, 0);
    EXPECT_EQ(s.at(20, 25).r, 255);
    EXPECT_EQ(s.at(39, 39).r, 255);
    EXPECT_EQ(s.at(40, 39).a, 0);
    // A smaller later frame shrinks the surfaces with it.
    stack.setBounds(OX_Rect{0, 0, 20, 30});
    EXPECT_EQ(root->getSurface()->getWidth(), 40);
    EXPECT_EQ(root->getSurface()->getHeight(), 60);
}
