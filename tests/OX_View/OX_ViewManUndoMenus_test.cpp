// Undo history, the flat menu table and the menu tree, in-place text input
// and the root view.
#include <gtest/gtest.h>

#include "GoldenImage.h"
#include "OX_View/Controls/OX_RootView.h"
#include "OX_View/OX_Menu.h"
#include "OX_View/OX_UndoObject.h"
#include "OX_View/OX_ViewMenu.h"
#include "ViewTestKit.h"

using namespace viewtest;

namespace {

struct Quiet {
    Quiet() { ::testing::internal::CaptureStderr(); }
    ~Quiet() { ::testing::internal::GetCapturedStderr(); }
};

// Records a value change of an int; reports a change when before and after differ.
class ValueRecord : public OX_UndoObject {
public:
    ValueRecord(OX_ViewMan* vm, int* target) : OX_UndoObject(vm, "value"), value(target) {}
    void captureBeforeState() override { before = *value; }
    bool captureAfterState() override {
        after = *value;
        return after != before;
    }
    void undo(bool) override { *value = before; }
    void redo(bool) override { *value = after; }
    int* value;
    int before = 0, after = 0;
};

void change(OX_ViewMan& vm, int& value, int to) {
    vm.addUndo(new ValueRecord(&vm, &value));
    value = to;
    vm.commitUndo();
}

int countGroups(OX_ViewMan& vm) {
    int n = 0;
    for (OX_UndoObject* r = vm.getUndoHistory(); r; r = r->nextRecord()) ++n;
    return n;
}

}  // namespace

TEST(OX_ViewManUndo, GroupsCommitUndoRedoAndTheNewestThirtyStay) {
    Quiet quiet;
    TestViewMan vm;
    int value = 0;
    vm.addUndo(new ValueRecord(&vm, &value));
    vm.commitUndo();  // nothing changed: the history stays empty
    EXPECT_EQ(vm.getUndoHistory(), nullptr);

    for (int i = 1; i <= 31; ++i) change(vm, value, i);
    EXPECT_EQ(countGroups(vm), 30);
    int undos = 0;
    while (OX_UndoObject::findLastDone(vm.getUndoHistory())) {
        vm.undo();
        ++undos;
    }
    EXPECT_EQ(undos, 30);
    EXPECT_EQ(value, 1);  // the first change went with the oldest group

    vm.redo();
    vm.redo();
    EXPECT_EQ(value, 3);
    change(vm, value, 99);  // a new change drops the undone groups
    EXPECT_EQ(countGroups(vm), 3);
    vm.redo();
    EXPECT_EQ(value, 99);

    // An open keyboard group is committed first and undone as one step.
    int other = 0;
    vm.addUndo(new ValueRecord(&vm, &value));
    value = 100;
    vm.addUndo(new ValueRecord(&vm, &other));
    other = 5;
    vm.setUndoGroupOpen(true);
    vm.undo();
    EXPECT_EQ(value, 99);
    EXPECT_EQ(other, 0);
    vm.flushUndoHistory();
    EXPECT_EQ(vm.getUndoHistory(), nullptr);
}

TEST(OX_ViewManUndo, ButtonsShowTheHighlightGraphics) {
    Quiet quiet;
    TestViewMan vm;
    TestControl* root = makeRoot(vm);
    TestControl* undoButton = addChildControl(root, OX_Rect{0, 0, 10, 10});
    undoButton->setName("UndoButton");
    TestControl* redoButton = addChildControl(root, OX_Rect{20, 0, 10, 10});
    redoButton->setName("RedoButton");
    auto* other = new TestGraphic(&vm, "other");
    vm.addGraphic(other);
    undoButton->setGraphic(other, 0);
    int value = 0;
    change(vm, value, 1);  // no "UndoHighlight": the button keeps its graphic
    EXPECT_EQ(undoButton->getGraphic(0), other);
    auto* undoHighlight = new TestGraphic(&vm, "UndoHighlight");
    auto* redoHighlight = new TestGraphic(&vm, "RedoHighlight");
    vm.addGraphic(undoHighlight);
    vm.addGraphic(redoHighlight);
    change(vm, value, 2);
    EXPECT_EQ(undoButton->getGraphic(0), undoHighlight);
    EXPECT_EQ(redoButton->getGraphic(0), nullptr);
    vm.undo();
    vm.undo();
    EXPECT_EQ(undoButton->getGraphic(0), nullptr);
    EXPECT_EQ(redoButton->getGraphic(0), redoHighlight);
}

TEST(OX_ViewManMenus, TableRowsSeparatorsAndLimits) {
    Quiet quiet;
    TestViewMan vm;
    vm.beginMenu(nullptr, vec2{1, 2}, 7);
    EXPECT_EQ(vm.addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr), 0);  // first
    EXPECT_EQ(vm.addMenuItem(0, 1, "a", nullptr, 0, nullptr), 1);
    EXPECT_EQ(vm.addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr), 2);
    EXPECT_EQ(vm.addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr), 0);  // after a separator
    const std::string longTitle(80, 'x');
    const int32_t copied = vm.addMenuItem(0, 2, longTitle.c_str(), nullptr, 0x100000, nullptr);
    EXPECT_EQ(std::strlen(vm.getMenuEntry(copied)->title), 63u);
    EXPECT_EQ(vm.getMenuEntry(0)->id, 7);

    ::testing::internal::CaptureStdout();
    for (int32_t i = vm.getMenuItemCount(); i < OX_ViewMan::kMaxMenuRows - 1; ++i)
        vm.addMenuItem(0, 3, "row", nullptr, 0x100000, nullptr);
    EXPECT_EQ(vm.getMenuItemCount(), 16383);
    const int32_t beyond = vm.addMenuItem(0, 4, "beyond", nullptr, 0x100000, nullptr);
    int32_t subs = 0;
    for (int32_t i = 0; i < 256; ++i) subs = vm.addSubMenu(0, "s", nullptr, false);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("WARNING: more than max MenuItems! (16384)"), std::string::npos);
    EXPECT_NE(out.find("WARNING: more than max SubMenus!"), std::string::npos);
    EXPECT_EQ(beyond, 16383);
    EXPECT_EQ(subs, 255);
    EXPECT_EQ(vm.getMenuItemCount(), 16383);
    vm.endMenu();  // frees the copied titles, never past the table
    EXPECT_FALSE(vm.isBuildingMenu());

    EXPECT_FALSE(vm.menuSelected(nullptr, vec2{}, 0, 1, vm.getMenuEntry(1)));
    EXPECT_FALSE(vm.menuSelected(nullptr, vec2{}, 0, 40000, nullptr));  // outside the table: no choice
}

TEST(OX_ViewManMenus, GraphicsMenuHasNinePathKinds) {
    Quiet quiet;
    TestViewMan vm;
    OX_ScriptedMenuPresenter presenter;
    vm.setMenuPresenter(&presenter);
    vm.beginMenu(nullptr, vec2{}, 0);
    vm.addGraphicsMenu(0, 9);
    vm.popupItemMenu();
    EXPECT_EQ(presenter.lastMenuText(), "Shapes\nControls\nPanes\nAnimations\nIcons\nStickers\nOther\nStacks\nCursors\n");

    auto* b = new TestGraphic(&vm, "beta");
    auto* a = new TestGraphic(&vm, "Alpha");
    auto* icon = new TestGraphic(&vm, "icon");
    icon->setPathIndex(5);
    vm.addGraphic(b);
    vm.addGraphic(a);
    vm.addGraphic(icon);
    vm.beginMenu(nullptr, vec2{}, 0);
    vm.addGraphicsMenu(0, 9);
    vm.popupItemMenu();
    EXPECT_NE(presenter.lastMenuText().find("Icons\n  icon\n"), std::string::npos) << "[" << presenter.lastMenuText() << "]";
    EXPECT_NE(presenter.lastMenuText().find("Cursors\nAlpha\nbeta\n"), std::string::npos) << presenter.lastMenuText();
}

TEST(OX_MenuTree, IdsChecksAlternatesSortingAndMerging) {
    Quiet quiet;
    TestViewMan vm;
    OX_ScriptedMenuPresenter presenter;
    vm.setMenuPresenter(&presenter);
    std::vector<std::string> ran;
    bool observed = true;
    OX_Menu::Menu menu(&vm);
    OX_Menu::Action* toggle = menu.addSimpleAction("Toggle", [&] { ran.push_back("toggle"); });
    toggle->setCheckable();
    menu.addSeparator();
    OX_Menu::Menu* sub = menu.addSubMenu("More", false, nullptr);
    OX_Menu::Action* main = sub->addSimpleAction("Main", [&] { ran.push_back("main"); });
    menu.addAlternateAction(main, "Alt", [&] { ran.push_back("alt"); });
    menu.setSelectionObserver([&observed](bool handled) { observed = handled; });

    presenter.choose("Toggle");
    vm.popupMenu(vec2{}, 0, &menu);
    EXPECT_EQ(ran, (std::vector<std::string>{"toggle"}));
    EXPECT_EQ(menu.getNumItems(), 0);  // the view manager took the items
    EXPECT_NE(presenter.lastMenuText().find("Toggle\n-\nMore\n  Main\n  Alt\n"), std::string::npos)
        << presenter.lastMenuText();

    OX_Menu::Menu second(&vm);
    OX_Menu::Action* check = second.addSimpleAction("Check", [&] { ran.push_back("check"); });
    check->setCheckable();
    second.setSelectionObserver([&observed](bool handled) { observed = handled; });
    int32_t counter = 0;
    second.buildItems(nullptr, 0, 37, counter);
    EXPECT_EQ(check->nativeId, 37);
    EXPECT_TRUE(second.handleSelection(37));
    EXPECT_EQ(check->flags & (OX_Menu::Checkable | OX_Menu::Checked), OX_Menu::Checkable | OX_Menu::Checked);
    EXPECT_TRUE(second.handleSelection(37));
    EXPECT_EQ(check->flags & OX_Menu::Checked, 0u);
    EXPECT_FALSE(second.handleSelection(0));  // dismissed
    EXPECT_FALSE(observed);

    OX_Menu::Menu sortable(OX_Menu::Menu::NoViewMan{});
    sortable.addSimpleAction("beta", nullptr);
    sortable.addSimpleAction("Alpha", nullptr);
    sortable.addSeparator();
    sortable.addSimpleAction("alpha", nullptr);
    sortable.sortItems(true);
    std::vector<std::string> titles;
    for (auto& item : sortable.items) titles.push_back(item->title);
    EXPECT_EQ(titles, (std::vector<std::string>{"", "Alpha", "alpha", "beta"}));
    OX_Menu::Menu empty(OX_Menu::Menu::NoViewMan{});
    sortable.mergeItems(empty, 1);
    EXPECT_EQ(sortable.getNumItems(), 4);
}

TEST(OX_ViewManTextInput, OkCancelLimitsAndDepth) {
    Quiet quiet;
    TestViewMan vm;
    OX_ScriptedDialogPresenter dialogs;
    vm.setDialogPresenter(&dialogs);
    struct Field : OX_Object {
        std::vector<int> finished;
        intptr_t receive(OX_Object* s, int32_t m, int32_t a, void* d) override {
            if (m == 68) finished.push_back(a);
            return OX_Object::receive(s, m, a, d);
        }
    } field;
    char buffer[8] = "old";

    dialogs.answer("Cancel", {{"NameText", "typed"}});
    vm.startTextInputInplace(&field, 8, buffer, nullptr);
    EXPECT_EQ(dialogs.lastDialog(), "OX_View.TextInput");
    EXPECT_EQ(dialogs.lastValues().at("NameText"), "old");
    EXPECT_EQ(dialogs.lastValues().at("NameSize"), "8");
    EXPECT_STREQ(buffer, "old");
    EXPECT_EQ(field.finished, (std::vector<int>{1}));

    dialogs.answer("OK", {{"NameText", "a much longer name"}});
    vm.startTextInputInplace(&field, 8, buffer, nullptr);
    EXPECT_STREQ(buffer, "a much ");  // at most maxSize - 1
    EXPECT_EQ(field.finished.back(), 0);

    dialogs.answer("OK", {{"NameText", "zero"}});
    vm.startTextInputInplace(&field, 0, buffer, nullptr);  // copies nothing, still reports
    EXPECT_STREQ(buffer, "a much ");
    EXPECT_EQ(field.finished.size(), 3u);

    // A dialog that never answers keeps the input running; a second start is ignored.
    vm.startTextInputInplace(&field, 8, buffer, nullptr);
    EXPECT_EQ(vm.getTextInputMode(), 1);
    dialogs.answer("OK", {{"NameText", "ignored"}});
    vm.startTextInputInplace(&field, 8, buffer, nullptr);
    EXPECT_STREQ(buffer, "a much ");
    vm.abortTextInput(true);
    EXPECT_EQ(vm.getTextInputMode(), 0);

    vm.setTextInputTarget(&field, 1, nullptr, 0);
    vm.setTextInputTarget(&field, 1, nullptr, 0);
    for (int i = 0; i < 3; ++i) vm.abortTextInput(false);
    EXPECT_EQ(vm.getTextInputDepth(), 0);
}

namespace {
class KeyViewMan : public TestViewMan {
public:
    using TestViewMan::TestViewMan;
    bool handleKeyEvent(int32_t key, uint32_t) override {
        keys.push_back(key);
        return true;
    }
    std::vector<int32_t> keys;
};
}  // namespace

TEST(OX_RootView, PanelStripCells) {
    Quiet quiet;
    KeyViewMan vm;
    auto* root = new OX_RootView(&vm, OX_Rect{0, 0, 1005, 400});
    vm.addControl(root, nullptr);
    struct Case {
        float x, y;
        int32_t key;  // 0: no cell
    };
    const Case cases[] = {
        {50, 390, 27},     // cell 0
        {1003, 390, 0},    // past the last cell
        {250, 376, 99},    // exactly on y + h - 24
        {250, 375, 0},     // one pixel above
        {400, 390, 115},   // the border of cells 3 and 4: cell 3
        {999, 400, 112},   // the last cell, bottom edge
    };
    for (const Case& c : cases) {
        vm.keys.clear();
        const vec2 p{c.x, c.y};
        EXPECT_FALSE(root->mouseDown(&p, 0));
        if (c.key)
            EXPECT_EQ(vm.keys, (std::vector<int32_t>{c.key})) << c.x << "," << c.y;
        else
            EXPECT_TRUE(vm.keys.empty()) << c.x << "," << c.y;
    }
    EXPECT_STREQ(root->getName(), "root");
    EXPECT_EQ(root->getTypeName(), nullptr);
}

TEST(OX_RootView, MainMenuCommands) {
    Quiet quiet;
    TestViewMan vm;
    OX_ScriptedMenuPresenter presenter;
    vm.setMenuPresenter(&presenter);
    auto* root = new OX_RootView(&vm, OX_Rect{0, 0, 200, 100});
    vm.addControl(root, nullptr);
    vm.setEditRoot(root);
    // Edit mode switches through the edit root's first child.
    auto* first = new TestControl(&vm, OX_Rect{10, 10, 20, 10});
    root->addSubControl(first, OX_ViewControl::kAllLayers, false);
    first->setEditMode(false);
    root->setShown(true, -1, false);
    vm.drawRegion(nullptr);

    presenter.choose("Grid Spacing/12px");
    root->performEditMenu(nullptr, true);
    EXPECT_EQ(root->getGridSpacing(), 12);
    const std::string firstMenu = presenter.lastMenuText();
    EXPECT_NE(firstMenu.find("back to edit"), std::string::npos);
    EXPECT_EQ(firstMenu.find("save changes"), std::string::npos);
    EXPECT_NE(firstMenu.find("20px [x]"), std::string::npos);

    presenter.choose("back to edit");
    root->performEditMenu(nullptr, true);
    EXPECT_TRUE(vm.isEditMode());
    presenter.choose("Cloning/Param +3");
    root->performEditMenu(nullptr, true);
    EXPECT_EQ(vm.getCloningMode(), 3);
    const std::string editMenu = presenter.lastMenuText();
    EXPECT_NE(editMenu.find("save changes\n-\ncheck out"), std::string::npos) << editMenu;
    EXPECT_NE(editMenu.find("12px [x]"), std::string::npos);

    ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    presenter.choose("Inspector");
    root->performEditMenu(nullptr, true);
    const std::string log = ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    EXPECT_NE(log.find("fake inspector i pressed"), std::string::npos);
    presenter.choose("show Grid");
    root->performEditMenu(nullptr, true);
    EXPECT_TRUE(root->isGridShown());
    presenter.choose("check out");
    root->performEditMenu(nullptr, true);
    EXPECT_FALSE(vm.isEditMode());
}

TEST(OX_RootView, EditBackgroundAndCreation) {
    Quiet quiet;
    TestViewMan vm(nullptr, 64, 40);
    TestControl* host = makeRoot(vm, 64, 40);
    vm.setMainPane(host);
    OX_ViewControl* root = vm.createRootView();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(vm.getEditRoot(), root);
    EXPECT_EQ(host->getFirstChildControl(), root);
    EXPECT_EQ(root->getRect()->w, 64.0f);
    vm.drawRegion(host->getRect());
    EXPECT_TRUE(velorin::test::matchesGolden(
        {reinterpret_cast<const uint8_t*>(vm.context.getPixels()), vm.context.getWidth(), vm.context.getHeight(),
         vm.context.getRowLength()},
        "view/root_edit_background.png"));
    const OX_PackedColour centre = vm.context.getPixels()[20 * vm.context.getRowLength() + 32];
    EXPECT_EQ(centre, (OX_PackedColour{0xe0, 0xe0, 0xe0, 0xff}));
    // A second root view replaces the first.
    OX_ViewControl* again = vm.createRootView();
    EXPECT_EQ(vm.getEditRoot(), again);
    EXPECT_EQ(host->getFirstChildControl(), again);
    EXPECT_EQ(again->getNextControl(), nullptr);
}

TEST(OX_MenuTree, ThePresenterHonoursOptionDisabledRowsAndOrphans) {
    Quiet quiet;
    TestViewMan vm;
    OX_ScriptedMenuPresenter presenter;
    vm.setMenuPresenter(&presenter);
    std::vector<std::string> ran;
    auto build = [&ran](OX_Menu::Menu& menu) {
        OX_Menu::Action* main = menu.addSimpleAction("Main", [&ran] { ran.push_back("main"); });
        menu.addAlternateAction(main, "Alt", [&ran] { ran.push_back("alt"); });
        OX_Menu::Action* off = menu.addSimpleAction("Off", [&ran] { ran.push_back("off"); });
        off->setEnabled(false);
    };
    struct Case {
        const char* path;
        bool option;
        const char* expected;  // empty: nothing ran
    };
    const Case cases[] = {
        {"Main", false, "main"}, {"Alt", false, ""}, {"Alt", true, "alt"}, {"Main", true, ""}, {"Off", false, ""},
    };
    for (const Case& c : cases) {
        ran.clear();
        OX_Menu::Menu menu(&vm);
        build(menu);
        if (c.option)
            presenter.chooseWithOption(c.path);
        else
            presenter.choose(c.path);
        vm.popupMenu(vec2{}, 0, &menu);
        EXPECT_EQ(ran.empty() ? std::string() : ran.front(), c.expected) << c.path << " " << c.option;
    }

    // A row of a submenu that does not exist is shown, and chosen, at the top.
    vm.beginMenu(nullptr, vec2{}, 0);
    vm.addMenuItem(0, 0, "top", nullptr, 0, nullptr);
    vm.addMenuItem(200, 5, "stray", nullptr, 0, nullptr);
    presenter.choose("stray");
    ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    vm.popupItemMenu();
    const std::string log = ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    EXPECT_NE(log.find("names the missing submenu 200"), std::string::npos);
    EXPECT_EQ(presenter.lastMenuText(), "top\nstray\n");
}

TEST(OX_MenuTree, AnEmptyOrDismissedTableStillReachesTheTargetWithIndexZero) {
    Quiet quiet;
    TestViewMan vm;
    OX_ScriptedMenuPresenter presenter;
    vm.setMenuPresenter(&presenter);
    struct Target : TestControl {
        using TestControl::TestControl;
        std::vector<int32_t> indexes;
        bool handleMenuItem(const vec2*, int32_t, int32_t index, void*) override {
            indexes.push_back(index);
            return false;
        }
    } target(&vm, OX_Rect{0, 0, 10, 10});
    vm.beginMenu(&target, vec2{}, 7);
    vm.popupItemMenu();  // empty, shown anyway
    EXPECT_EQ(presenter.shownCount(), 1);
    EXPECT_EQ(presenter.lastMenuText(), "");
    EXPECT_FALSE(vm.isBuildingMenu());
    vm.beginMenu(&target, vec2{}, 7);
    vm.addMenuItem(0, 5, "One", nullptr, 0, nullptr);
    vm.addMenuItem(0, 6, "Two", nullptr, 0, nullptr);
    presenter.choose("Two");
    vm.popupItemMenu();
    ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    vm.beginMenu(&target, vec2{}, 7);
    vm.addMenuItem(0, 5, "One", nullptr, 0, nullptr);
    presenter.dismiss();
    vm.popupItemMenu();
    // A dismissal is no refusal: nothing is logged for it.
    EXPECT_EQ(::testing::internal::GetCapturedStderr().find("doesn't want"), std::string::npos);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(target.indexes, (std::vector<int32_t>{0, 2, 0}));
}

TEST(OX_MenuTree, ShownActionsGetTheirIdsAndOnlyAChoiceRunsACallback) {
    Quiet quiet;
    TestViewMan vm;
    OX_ScriptedMenuPresenter presenter;
    vm.setMenuPresenter(&presenter);
    std::vector<std::string> ran;
    std::vector<bool> observed;
    std::vector<int32_t> ids;  // of the table's rows, read while the menu is shown
    bool checkedInCallback = false;
    auto build = [&](OX_Menu::Menu& menu) {
        menu.addSimpleAction("A", [&] { ran.push_back("a"); });
        menu.addSubMenu("Sub", false, nullptr)->addSimpleAction("B", [&] { ran.push_back("b"); });
        OX_Menu::Action* c = menu.addSimpleAction("C", nullptr);
        c->setCheckable();
        c->callback = [&, c] { checkedInCallback = (c->flags & OX_Menu::Checked) != 0; };
        menu.setSelectionObserver([&](bool handled) {
            observed.push_back(handled);
            ids.clear();
            for (int32_t row = 1; row <= vm.getMenuItemCount(); ++row) ids.push_back(vm.getMenuEntry(row)->id);
        });
    };
    OX_Menu::Menu dismissed(&vm);
    build(dismissed);
    presenter.dismiss();
    vm.popupMenu(vec2{}, 0, &dismissed);
    // Depth first: A, B (in the submenu, row 2 opens submenu 1), C.
    EXPECT_EQ(ids, (std::vector<int32_t>{37, 1, 65573, 131109}));
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(observed, (std::vector<bool>{false}));

    OX_Menu::Menu chosen(&vm);
    build(chosen);
    presenter.choose("C");
    vm.popupMenu(vec2{}, 0, &chosen);
    EXPECT_TRUE(checkedInCallback);  // toggled before the callback ran
    EXPECT_EQ(observed, (std::vector<bool>{false, true}));
}
