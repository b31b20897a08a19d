// The pane's menus and messages: interface sizes, themes, antialiasing,
// the edit-mode commands (rename, enumerate, integerize, blend mode, rack
// member reassignment), embedding and layer highlight.
#include <gtest/gtest.h>

#include <sstream>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/value/OX_View_Knob.h"
#include "OX_View/Controls/displays/OX_View_Label.h"
#include "OX_View/Controls/containers/OX_View_Pane.h"
#include "OX_View/Controls/containers/OX_View_Rack.h"

// Named, not anonymous: the test program is built in unity batches.
namespace view_pane_menus_test {

using namespace controltest;
using controltest::Quiet;

namespace {

// The largest int32_t, passed to choose() as the tag for edit-menu commands. Size and gamma
// choices use tag 0, so kind 5 means a size under one tag and an edit command under the other.
constexpr int32_t kEditMenu = 2147483647;

// Rectangles use the same coordinates as the parent's, not offsets from it: the rack member below
// sits at y 210 inside a rack that is itself at y 210. The control is attached before edit mode is
// switched off and it is shown.
OX_View_Pane* addPane(Bench& b, OX_ViewControl* parent, OX_Rect r, const char* paneName) {
    auto* p = static_cast<OX_View_Pane*>(OX_View_Pane::create(&b.vm, r));
    p->setName(paneName);
    parent->addSubControl(p, OX_ViewControl::kAllLayers, false);
    p->setEditMode(false);
    p->setShown(true, OX_ViewControl::kAllLayers, false);
    return p;
}

// T must be constructible from a view manager and a rectangle. Unlike addPane, this gives the
// control no name, which leaves naming to the enumerate command.
template <class T>
T* addChild(Bench& b, OX_ViewControl* parent, OX_Rect r) {
    auto* c = new T(&b.vm, r);
    parent->addSubControl(c, OX_ViewControl::kAllLayers, false);
    c->setEditMode(false);
    return c;
}

// Calls the handler directly, without opening a menu. The kind goes in the low 16 bits and the
// argument above them: kind 5 with argument 9 gives 5 + 9 x 65536 = 589829. A kind of 65536 or
// more would spill into the argument.
bool choose(OX_ViewControl* c, int32_t tag, int32_t kind, int32_t argument) {
    OX_ViewMan::MenuEntry e;
    e.id = kind | (argument << 16);
    return c->handleMenuItem(nullptr, tag, 1, &e);
}

// The size lines of the last menu.
std::vector<std::string> sizeLines(const std::string& menu) {
    // Keeps menu order and any trailing " [x]", so an index into the result is the position among
    // the sizes. Separator lines hold just "-" and do not match "% - ".
    std::vector<std::string> out;
    std::istringstream in(menu);
    for (std::string line; std::getline(in, line);)
        if (line.find("% - ") != std::string::npos) out.push_back(line);
    return out;
}

}  // namespace

TEST(PaneMenus, InterfaceSizes) {
    Quiet quiet;
    Bench b(600, 400);
    OX_View_Pane* pane = addPane(b, b.root, OX_Rect{0, 0, 100, 100}, "Panel");
    const vec2 at{10, 10};
    // The answer is queued before the press, because the menu opens and takes its choice inside
    // mouseDown.
    b.menus.choose("150% - 900 x 600");
    EXPECT_FALSE(pane->mouseDown(&at, 2));
    const std::vector<std::string> sizes = sizeLines(b.menus.lastMenuText());
    // Stops the test on a wrong count, since the lines below index up to 10. Sixteen entries in
    // steps of 10 % run from 50 % at index 0 through 100 % at 5 to 200 % at 15.
    ASSERT_EQ(sizes.size(), 16u);
    EXPECT_EQ(sizes[0].find("50% - 300 x 200"), 0u);
    EXPECT_NE(sizes[5].find("100% - 600 x 400 [x]"), std::string::npos);
    EXPECT_EQ(sizes[10].find("150% - 900 x 600"), 0u);
    EXPECT_EQ(b.menus.lastMenuText().find("make default"), std::string::npos) << "no themes";
    // In "50% - " the dash is at offset 4. If the first dash of the whole menu is that one, no
    // separator line precedes the sizes.
    EXPECT_EQ(b.menus.lastMenuText().find("-"), b.menus.lastMenuText().find("50% - ") + 4)
        << "no separator before the sizes";
    // The parameter gets 5 for 150 %, though its line is at index 10: it is five entries past 100
    // %.
    EXPECT_EQ(b.value(b.vi.gScale), 5);
    EXPECT_EQ(b.value(b.vi.gScSet), 1);
    EXPECT_FLOAT_EQ(b.vm.getScale(), 1.5f);
    // Two parameters changed, yet the choice leaves a single undo entry.
    EXPECT_EQ(b.undoNames().size(), 1u);

    // 105 % falls between the 100 % and 110 % entries, so no line may carry the mark.
    b.vm.setScale(1.05f);
    b.menus.dismiss();
    pane->mouseDown(&at, 2);
    for (const std::string& line : sizeLines(b.menus.lastMenuText()))
        EXPECT_EQ(line.find("[x]"), std::string::npos) << line;
    // Out-of-range sizes are not handled; the menu can be switched off.
    EXPECT_FALSE(choose(pane, 0, 5, 17));
    pane->setProperty("disableStandardMenu", 0, "YES");
    // Compares the count because lastMenuText() would still hold the previous menu if none was
    // opened.
    const int32_t shown = b.menus.shownCount();
    pane->mouseDown(&at, 2);
    EXPECT_EQ(b.menus.shownCount(), shown);
}

TEST(PaneMenus, ThemesAntialiasingAndGamma) {
    Quiet quiet;
    Bench b(600, 400);
    OX_View_Pane* pane = addPane(b, b.root, OX_Rect{0, 0, 100, 100}, "Panel");
    b.vm.addTheme("/themes/a/Setup.txt", "Dark", 1, 0);
    b.vm.addTheme("/themes/b/Setup.txt", "Light", 2, 0);
    const vec2 at{10, 10};
    b.menus.choose("Text Antialiasing");
    pane->mouseDown(&at, 2);
    const std::string menu = b.menus.lastMenuText();
    EXPECT_EQ(menu.find("Dark"), 0u);
    // One search string fixes the order as well as the presence: themes, separator, "make
    // default", separator, sizes.
    EXPECT_NE(menu.find("Light\n-\nmake default\n-\n50% - "), std::string::npos) << menu;
    EXPECT_NE(menu.find("Gamma"), std::string::npos);
    // Unset reads as "YES": the first choice turns it off.
    EXPECT_STREQ(b.vm.getPreferenceValue("AllViews", "Text Antialiasing", 0), "NO");
    EXPECT_TRUE(choose(pane, 0, 36, 4));
    EXPECT_EQ(b.vm.getGraphicsGamma(), 4);
}

TEST(PaneMenus, EnumerateAndIntegerize) {
    Quiet quiet;
    Bench b(300, 300);
    OX_View_Pane* osc = addPane(b, b.root, OX_Rect{0, 0, 200, 200}, "Osc");
    auto* knob = addChild<OX_View_Knob>(b, osc, OX_Rect{10.7f, 20.2f, 30.9f, 30.1f});
    auto* label = addChild<OX_View_Label>(b, osc, OX_Rect{5.5f, 5.5f, 40.6f, 20.2f});
    OX_View_Pane* inner = addPane(b, osc, OX_Rect{50.5f, 60.25f, 80, 80}, "In");
    auto* deep = addChild<OX_View_Label>(b, inner, OX_Rect{60.25f, 70.5f, 15.2f, 16.9f});
    // Names are built from the pane's name, two letters of the type and a running number. The
    // count goes on into nested panes rather than restarting, so the label inside "In" gets 3
    // after its parent's level used 0 to 2.
    EXPECT_TRUE(choose(osc, kEditMenu, 5, 9));
    // Siblings first, then the children of each.
    EXPECT_STREQ(knob->getName(), "OscKn0");
    EXPECT_STREQ(label->getName(), "OscLa1");
    EXPECT_STREQ(inner->getName(), "OscPa2");
    EXPECT_STREQ(deep->getName(), "OscLa3");
    // A name that would reach 32 characters puts the pane's name last.
    osc->setName("ABCDEFGHIJKLMNOPQRSTUVWXYZabc");  // 29 characters
    choose(osc, kEditMenu, 5, 9);
    // 29 + 3 characters would make 32, so "Kn0" goes first and the pane's name is cut to 28,
    // giving 31 in all. The number survives the cut, which keeps the names distinct.
    EXPECT_STREQ(knob->getName(), "Kn0ABCDEFGHIJKLMNOPQRSTUVWXYZab");

    EXPECT_TRUE(choose(osc, kEditMenu, 5, 11));
    // Copies taken after the command, so they hold the adjusted rectangles.
    const OX_Rect k = *knob->getRect(), l = *label->getRect(), d = *deep->getRect();
    // Fractions are dropped, not rounded: 10.7 becomes 10 and the width 30.9 becomes 30.
    EXPECT_EQ(k.x, 10);
    EXPECT_EQ(k.y, 20);
    EXPECT_EQ(k.w, 30);  // 30 x 30: within 1, made square
    EXPECT_EQ(k.h, 30);
    EXPECT_EQ(l.x, 5);
    // 40 x 20 differs by more than 1, so the label is not made square.
    EXPECT_EQ(l.w, 40);
    EXPECT_EQ(l.h, 20);
    EXPECT_EQ(inner->getRect()->x, 50);
    EXPECT_EQ(d.x, 60);
    EXPECT_EQ(d.y, 70);
    EXPECT_EQ(d.w, 16);  // 15 x 16 becomes 16 x 16
    EXPECT_EQ(d.h, 16);
}

TEST(PaneMenus, EditMenuRenameBlendModeAndFlags) {
    Quiet quiet;
    Bench b(300, 300);
    OX_ScriptedDialogPresenter dialogs;
    b.vm.setDialogPresenter(&dialogs);
    OX_View_Pane* pane = addPane(b, b.root, OX_Rect{0, 0, 200, 200}, "Osc");
    b.menus.choose("Blendmode/multiply");
    const vec2 at{10, 10};
    pane->performEditMenu(&at, true);
    // The text shows the state as the menu opened: "normal" is still marked, although choosing
    // multiply has already set the blend mode index to 2.
    const std::string menu = b.menus.lastMenuText();
    for (const char* entry : {"rename Layer 1", "keepOffscreenCached [x]", "filtersOnBackground [x]", "un-cache",
                              "inject file", "  normal [x]"})
        EXPECT_NE(menu.find(entry), std::string::npos) << entry;
    EXPECT_EQ(pane->getBlendModeIndex(), 2);

    dialogs.answer("OK", {{"NameText", "Main"}});
    b.menus.choose("rename Layer 1");
    pane->performEditMenu(&at, true);
    EXPECT_STREQ(pane->getItemName(0), "Main");

    // Command 6 is a toggle: the first call turns the pane into a "CollPane" and the second turns
    // it back.
    EXPECT_TRUE(choose(pane, kEditMenu, 5, 6));
    EXPECT_STREQ(pane->getTypeName(), "CollPane");
    choose(pane, kEditMenu, 5, 6);
    EXPECT_STREQ(pane->getTypeName(), "Pane");
    // Empties the captured output, so that the search below sees only what command 13 prints.
    Quiet::take();
    choose(pane, kEditMenu, 5, 13);
    EXPECT_NE(Quiet::take().find("getOffScreenContext() == NULL"), std::string::npos);
}

TEST(PaneMenus, EmbeddingHighlightAndRackMembers) {
    Quiet quiet;
    Bench b(300, 300);
    OX_View_Pane* outer = addPane(b, b.root, OX_Rect{0, 0, 200, 200}, "Outer");
    OX_View_Pane* inner = addPane(b, outer, OX_Rect{10, 10, 100, 100}, "Inner");
    // Never into one of the control's own descendants.
    inner->receive(outer, 60, 1, nullptr);
    EXPECT_EQ(outer->getParentControl(), b.root);
    // A control sent to itself is refused too, and the parent stays as it was.
    inner->receive(inner, 60, 1, nullptr);
    EXPECT_EQ(inner->getParentControl(), outer);
    auto* loose = b.add<viewtest::TestControl>(OX_Rect{220, 10, 20, 20});
    // Names the second layer before anything is placed on it. The message's third argument is a
    // layer mask, so 1 << 1 puts the control on layer index 1, and its own mask becomes 2.
    inner->setProperty("layer", 1, "Second");
    inner->receive(loose, 60, 1 << 1, nullptr);
    EXPECT_EQ(loose->getParentControl(), inner);
    EXPECT_EQ(loose->getLayerMask(), 1 << 1);

    // Highlight by name without the highlight colour selects the layer.
    inner->receive(nullptr, 79, 1, const_cast<char*>("Second"));
    EXPECT_EQ(inner->getCurrentItem(), 1);
    // With a colour in slot 2, message 79 switches the highlight on with 1 and off with 0. Without
    // one, as just above, it changed the current layer instead.
    inner->setColour(b.vm.findColour("orange"), 2);
    inner->receive(nullptr, 79, 1, const_cast<char*>("Layer 1"));
    EXPECT_TRUE(inner->isHighlighted());
    inner->receive(nullptr, 79, 0, const_cast<char*>("Layer 1"));
    EXPECT_FALSE(inner->isHighlighted());

    // A rack member takes the name and the unit of the module chosen for it.
    auto* rack = b.add<OX_View_Rack>(OX_Rect{0, 210, 200, 80});
    // Index 4 differs from the menu argument 1 chosen below, so the resulting mask 1 << 4 must
    // come from the module's place in the rack and not from the argument.
    rack->setProperty("layer", 4, "Osc1");
    OX_View_Pane* member = addPane(b, rack, OX_Rect{0, 210, 200, 40}, "Member");
    member->setProperty("RackMember", 0, "YES");
    choose(member, kEditMenu, 26, 1);
    EXPECT_STREQ(member->getItemName(0), "Osc1");
    EXPECT_EQ(member->getLayerMask(), 1 << 4);
}

TEST(PaneMenus, SizesBeyondTheScreenAreDisabledUnlessShiftIsHeld) {
    Quiet quiet;
    // A screen of 1000 x 700: from 170 % (1020 x 680) on the sizes do not fit.
    struct SmallScreen : viewtest::TestViewMan {
        using TestViewMan::TestViewMan;
        // Returning true reports a limit, with the width and height passed back through the
        // references.
        bool getMaxEditorSize(int32_t& w, int32_t& h) override {
            w = 1000;
            h = 700;
            return true;
        }
    };
    // Built by hand instead of with Bench, because the view manager has to be a SmallScreen for
    // its override to apply.
    ControlInterface vi;
    SmallScreen vm(&vi, 600, 400);
    OX_ScriptedMenuPresenter menus;
    vm.setMenuPresenter(&menus);
    vm.registerControls();
    viewtest::TestControl* root = viewtest::makeRoot(vm, 600, 400);
    auto* pane = static_cast<OX_View_Pane*>(OX_View_Pane::create(&vm, OX_Rect{0, 0, 100, 100}));
    root->addSubControl(pane, OX_ViewControl::kAllLayers, false);
    pane->setEditMode(false);
    pane->setShown(true, OX_ViewControl::kAllLayers, false);
    const vec2 at{10, 10};

    menus.choose("170% - 1020 x 680");
    // 1020 exceeds the width of 1000 although 680 fits the height of 700; exceeding one dimension
    // is enough to disable the entry.
    pane->mouseDown(&at, 2);
    EXPECT_FLOAT_EQ(vm.getScale(), 1.0f) << "a disabled size cannot be chosen";
    menus.choose("160% - 960 x 640");
    pane->mouseDown(&at, 2);
    EXPECT_FLOAT_EQ(vm.getScale(), 1.6f);
    // Shift lifts the limit.
    menus.choose("170% - 1020 x 680");
    // Bit 1 is Shift, added to the value 2 that opens the menu. The entry still reads 1020 x 680
    // at a scale of 1.6, since sizes are computed from the unscaled 600 x 400.
    pane->mouseDown(&at, 2 | 1);
    EXPECT_FLOAT_EQ(vm.getScale(), 1.7f);
}

}  // namespace view_pane_menus_test
