// The pane: layers from the script and from a parameter or a polled meter,
// collapsing, moving, click-through and its script lines.
#include <gtest/gtest.h>

#include <cstdio>

#include "OX_View/Controls/containers/OX_View_Pane.h"
#include "ViewTestKit.h"

// Named, not anonymous: the test program is built in unity batches.
namespace view_pane_test {

using namespace viewtest;

namespace {

// Drives a pane through direct calls on a real view manager and reads back its current layer,
// rectangles, hit results or written script text. Each test builds its own view manager and a 400
// by 400 root; all but the script test then attach the pane with addPane. The Quiet object
// swallows stderr for the length of a test. It is declared first, so it is destroyed last and also
// covers what the view manager logs while going away; googletest allows one stderr capture at a
// time, so two must not overlap.
struct Quiet {
    Quiet() { ::testing::internal::CaptureStderr(); }
    ~Quiet() { ::testing::internal::GetCapturedStderr(); }
};

// Mask -1 has all bits set, which puts the pane on all layers of its parent. The false argument
// keeps rect in the parent's own coordinate space instead of offsetting it by the parent's origin.
OX_View_Pane* addPane(OX_ViewControl* parent, OX_Rect rect, bool collapsible = false) {
    OX_ViewMan* vm = parent->getViewMan();
    auto* pane = static_cast<OX_View_Pane*>(collapsible ? OX_View_Pane::createCollapsible(vm, rect)
                                                        : OX_View_Pane::create(vm, rect));
    parent->addSubControl(pane, -1, false);
    pane->setEditMode(false);
    return pane;
}

std::string written(OX_ViewControl* c) {
    char* buffer = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&buffer, &size);
    c->writeControl(f);
    c->outputProperties(f);
    // Closing comes before reading: open_memstream guarantees buffer and size only after a flush
    // or close. The buffer is malloc memory owned by the caller, hence the free after the copy.
    std::fclose(f);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

}  // namespace

TEST(OX_View_Pane, LayersFromPropertiesAndOutOfRangeSelection) {
    Quiet quiet;
    TestViewMan vm;
    TestControl* root = makeRoot(vm, 400, 400);
    OX_View_Pane* pane = addPane(root, OX_Rect{0, 0, 200, 200});
    EXPECT_EQ(pane->getNumItems(), 1);
    EXPECT_STREQ(pane->getItemName(0), "Layer 1");
    // Ids count from 0 and default names from 1. Setting id 3 on a one-layer pane also creates the
    // layers between, so index 1 becomes "Layer 2".
    pane->setProperty("layer", 3, "Fourth");
    EXPECT_EQ(pane->getNumItems(), 4);
    EXPECT_STREQ(pane->getItemName(1), "Layer 2");
    EXPECT_STREQ(pane->getItemName(3), "Fourth");
    pane->setProperty("layer", 40, "Nope");  // no such layer: refused
    EXPECT_EQ(pane->getNumItems(), 4);

    OX_ViewControl* onTwo = new TestControl(&vm, OX_Rect{10, 10, 10, 10});
    // The mask is a bit per layer index: 1 << 2 is 4, so the child shows on index 2 alone.
    pane->addSubControl(onTwo, 1 << 2, false);
    pane->selectItem(2);
    EXPECT_EQ(pane->getCurrentItem(), 2);
    EXPECT_TRUE(onTwo->isShown(false));
    // Valid indexes are 0 to 3 here; a value beyond them falls back to 0 and is not clamped to 3.
    const float five = 5.0f;
    pane->setParameterValue(0, &five);  // layer 5 of 4: layer 0
    EXPECT_EQ(pane->getCurrentItem(), 0);
    EXPECT_FALSE(onTwo->isShown(false));
    // A child asking to be visible switches to its layer.
    onTwo->ensureVisible();
    EXPECT_EQ(pane->getCurrentItem(), 2);
}

TEST(OX_View_Pane, MeterSwitchesLayersOnTheTimer) {
    Quiet quiet;
    TestViewInterface vi;
    const int32_t meter = vi.addParameter(1, "Mtr", "Meter", 3, 0, 4, 1.4f);
    TestViewMan vm(&vi);
    TestControl* root = makeRoot(vm, 400, 400);
    OX_View_Pane* pane = addPane(root, OX_Rect{0, 0, 200, 200});
    // With the initial layer this makes three, so index 2 below is a real layer.
    for (int i = 1; i < 3; ++i) pane->addItem();
    pane->connectParameterPort(0, vi.getParamInfo(meter, false));
    EXPECT_TRUE(pane->wantsTimer());
    vm.rebuildTimerChain();
    vm.timerTick();
    EXPECT_EQ(pane->getCurrentItem(), 1);
    // Writing the table directly sends no notification, so only polling on the next tick can find
    // the change. The value is rounded: 1.4 gave layer 1 and 1.6 gives 2, where truncation would
    // stay at 1.
    vi.values[static_cast<size_t>(meter)] = 1.6f;
    vm.timerTick();
    EXPECT_EQ(pane->getCurrentItem(), 2);
}

TEST(OX_View_Pane, CollapsingShrinksTheParentOnce) {
    Quiet quiet;
    TestViewMan vm;
    TestControl* root = makeRoot(vm, 400, 400);
    TestControl* holder = addChildControl(root, OX_Rect{0, 0, 100, 100});
    // The pane's 40 units end at the holder's lower edge, so collapsing takes the holder from 100
    // to 60.
    OX_View_Pane* pane = addPane(holder, OX_Rect{0, 60, 100, 40}, true);
    EXPECT_STREQ(pane->getTypeName(), "CollPane");
    pane->setProperty("layer", 0, "-");
    EXPECT_TRUE(pane->isCollapsed());
    EXPECT_EQ(holder->getRect()->h, 60.0f);
    // Repeating the collapsed state must not subtract the height again, which would leave 20.
    pane->setProperty("layer", 0, "-");
    EXPECT_EQ(holder->getRect()->h, 60.0f);
    pane->setProperty("layer", 0, "open");
    EXPECT_FALSE(pane->isCollapsed());
    EXPECT_EQ(holder->getRect()->h, 100.0f);
}

TEST(OX_View_Pane, MovableStopsAtTheParentClickThroughIsNeverHitAndEditModeRenames) {
    Quiet quiet;
    TestViewMan vm;
    TestControl* root = makeRoot(vm, 400, 400);
    TestControl* holder = addChildControl(root, OX_Rect{0, 0, 200, 200});
    OX_View_Pane* pane = addPane(holder, OX_Rect{10, 10, 50, 50});
    pane->setProperty("movable", 0, "YES");
    const vec2 press{20, 20};
    EXPECT_TRUE(pane->mouseDown(&press, 0));
    // The pointer travels 480 by 10 from the press. Unlimited, x would become 490; the holder's
    // width stops it at 200 - 50 = 150, while y moves freely from 10 to 20.
    const vec2 far{500, 30};
    pane->mouseDrag(&far);
    EXPECT_EQ(pane->getRect()->x + pane->getRect()->w, 200.0f);
    EXPECT_EQ(pane->getRect()->y, 20.0f);

    OX_View_Pane* glass = addPane(root, OX_Rect{300, 300, 50, 50});
    TestControl* inside = new TestControl(&vm, OX_Rect{310, 310, 10, 10});
    glass->addSubControl(inside, -1, false);
    glass->setProperty("clickThrough", 0, "YES");
    // Both points lie in the glass pane, but only the second falls within the child's 310 to 320
    // square.
    const vec2 onGlass{340, 340}, onChild{315, 315};
    EXPECT_NE(root->getControlInPoint(&onGlass, false, nullptr), glass);
    EXPECT_EQ(root->getControlInPoint(&onChild, false, nullptr), inside);
    // Edit mode overrides clickThrough, so the pane itself can be hit again.
    glass->setEditMode(true);
    EXPECT_EQ(glass->getControlInPoint(&onGlass, false, nullptr), glass);

    // A double click renames the pane, in edit mode only.
    pane->doubleClick(&press, 0);
    EXPECT_EQ(vm.getTextInputDepth(), 0);
    glass->doubleClick(&onGlass, 0);
    EXPECT_EQ(vm.getTextInputDepth(), 1);
}

TEST(OX_View_Pane, AFreshPaneWritesItsDescriptorLines) {
    Quiet quiet;
    TestViewMan vm;
    TestControl* root = makeRoot(vm, 400, 400);
    OX_View_Pane* pane = addPane(root, OX_Rect{0, 0, 200, 200});
    // The name is set before writing because each PROPERTY line refers to its control by name.
    pane->setName("P");
    pane->setProperty("hideOnInit", 0, "YES");
    const std::string text = written(pane);
    EXPECT_NE(text.find("CONTROL type='Pane' name='P'"), std::string::npos) << text;
    EXPECT_NE(text.find("\nPROPERTY control='P' name='layer' id='0' value='Layer 1'"), std::string::npos);
    EXPECT_NE(text.find("\nPROPERTY control='P' name='hideOnInit' id='0' value='YES'"), std::string::npos);
    EXPECT_NE(text.find("\nPROPERTY control='P' name='BlendMode' id='0' value='normal'"), std::string::npos);
    EXPECT_NE(text.find("\nPROPERTY control='P' name='Radius' id='0' value='12.00'"), std::string::npos);
    EXPECT_NE(text.find("\nPROPERTY control='P' name='isAboveOverlays' id='0' value='NO'"), std::string::npos);
    // An unset movable is left out altogether, unlike isAboveOverlays, which is written even as
    // NO.
    EXPECT_EQ(text.find("name='movable'"), std::string::npos);
}

TEST(OX_View_Pane, ReadFromAScript) {
    Quiet quiet;
    TestViewMan vm;
    // Types are registered before the script is read, since its CONTROL lines name them as text.
    vm.registerControls();
    registerTestTypes();
    makeRoot(vm, 400, 400);
    const std::string script =
        "CONTROL type='Pane' name='P' bounds='10 10 200 200'\n"
        "PROPERTY control='P' name='layer' id='0' value='One'\n"
        "PROPERTY control='P' name='layer' id='1' value='Two'\n"
        "CONTROL type='TestControl' name='OnTwo' bounds='5 5 10 10' parent='P' layerMask='2'\n";
    vm.readScript(script.c_str(), static_cast<int32_t>(script.size()), false);
    auto* pane = static_cast<OX_View_Pane*>(OX_GuiObject::findSiblingByName(vm.getRootControl(), "P"));
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->getNumItems(), 2);
    auto* child = static_cast<OX_ViewControl*>(OX_GuiObject::findSiblingByName(vm.getRootControl(), "OnTwo"));
    ASSERT_NE(child, nullptr);
    // Script bounds are relative to the parent: 10 + 5 = 15. The layerMask of 2 is bit 1, so the
    // child stays hidden until index 1 is selected.
    EXPECT_EQ(child->getRect()->x, 15.0f);
    EXPECT_FALSE(child->isShown(false));
    pane->selectItem(1);
    EXPECT_TRUE(child->isShown(false));
}

}  // namespace view_pane_test
