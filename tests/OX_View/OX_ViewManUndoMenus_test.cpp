// Undo history, the flat menu table and the menu tree, in-place text input
// and the root view.
#include <gtest/gtest.h>

#include "GoldenImage.h"
#include "OX_View/OX_RootView.h"
#include "OX_View/Controls/skinedit/OX_View_EditMenus.h"
#include "OX_View/OX_EditValueField.h"
#include "guihost/OX_Menu.h"
#include "OX_View/OX_ViewStatusInfo.h"
#include "OX_View/OX_UndoObject.h"
#include "OX_View/OX_ViewMenu.h"
#include "OrvexFrame/engine/OX_EngineServices.h"
#include "ViewTestKit.h"

// Named, not anonymous: the test program is built in unity batches.
namespace view_man_undo_menus_test {

using namespace viewtest;

namespace {

// Swallows stderr until it is destroyed. The destructor fetches a running capture, so a test that
// reads the log in between must start a new capture straight afterwards.
struct Quiet {
    Quiet() { ::testing::internal::CaptureStderr(); }
    ~Quiet() { ::testing::internal::GetCapturedStderr(); }
};

// Records a value change of an int; reports a change when before and after differ.
class ValueRecord : public OX_UndoObject {
public:
    // The record keeps a pointer to the int and no copy of it, so the int must outlive the history
    // that holds the record.
    ValueRecord(OX_ViewMan* vm, int* target) : OX_UndoObject(vm, "value"), value(target) {}
    void captureBeforeState() override { before = *value; }
    // Returning false tells commitUndo that there is nothing to keep; the first undo test relies
    // on this to leave the history empty.
    bool captureAfterState() override {
        after = *value;
        return after != before;
    }
    void undo(bool) override { *value = before; }
    void redo(bool) override { *value = after; }
    int* value;
    int before = 0, after = 0;
};

// Makes one complete undo group. addUndo has to come before the assignment, because the record
// must read the old value, and commitUndo after it, when the new value can be read.
void change(OX_ViewMan& vm, int& value, int to) {
    vm.addUndo(new ValueRecord(&vm, &value));
    value = to;
    vm.commitUndo();
}

// Walks the history from its head. Where the tests use the result, each group holds a single
// record.
int countGroups(OX_ViewMan& vm) {
    int n = 0;
    for (OX_UndoObject* r = vm.getUndoHistory(); r; r = r->nextRecord()) ++n;
    return n;
}

// An edit panel's value field: remembers what it was bound to.
class FakeValueField : public TestControl, public OX_EditValueField {
public:
    using TestControl::TestControl;
    // A null label is stored as an empty string so that tests can compare it directly. The value
    // and names pointers are borrowed from the owner, and the counter tells a second binding from
    // the first.
    void bindValue(OX_ViewControl* boundOwner, const char* boundLabel, int32_t* boundValue,
                   const OX_String32* boundNames, int32_t min, int32_t max) override {
        owner = boundOwner;
        label = boundLabel ? boundLabel : "";
        value = boundValue;
        names = boundNames;
        minimum = min;
        maximum = max;
        ++bindings;
    }
    // A release by anyone but the current owner is ignored, so a field that has since been bound
    // elsewhere keeps its binding. The label and range stay as they were; a null value marks the
    // field as unbound.
    void releaseValue(const OX_ViewControl* boundOwner) override {
        if (boundOwner != owner) return;
        owner = nullptr;
        value = nullptr;
    }
    OX_ViewControl* owner = nullptr;
    std::string label;
    int32_t* value = nullptr;
    const OX_String32* names = nullptr;
    int32_t minimum = 0, maximum = 0, bindings = 0;
};

// The name matters: the root view finds its fields by it when it binds them.
FakeValueField* addField(OX_ViewControl* parent, const char* name) {
    auto* field = new FakeValueField(parent->getViewMan(), OX_Rect{0, 0, 10, 10});
    field->setName(name);
    parent->addSubControl(field, OX_ViewControl::kAllLayers, false);
    return field;
}

// A view manager with skin editing enabled (the edit keys work), in edit
// mode on a root view of its size.
struct SkinEditViewMan : TestViewMan {
    // The root starts at 0, 0 and covers the whole view, so points given to the view manager are
    // also the root view's own coordinates.
    SkinEditViewMan(int32_t w, int32_t h) : TestViewMan(nullptr, w, h) {
        OX_ProcessDescription d{};
        d.controlFlag0 = 1;
        setProcessDescription(&d);
        root = new OX_RootView(this, OX_Rect{0, 0, static_cast<float>(w), static_cast<float>(h)});
        addControl(root, nullptr);
        setEditRoot(root);
        setEditModeFlag(true);
    }
    OX_RootView* root;
};

}  // namespace

TEST(OX_ViewManUndo, GroupsCommitUndoRedoAndTheNewestThirtyStay) {
    Quiet quiet;
    TestViewMan vm;
    int value = 0;
    vm.addUndo(new ValueRecord(&vm, &value));
    vm.commitUndo();  // nothing changed: the history stays empty
    EXPECT_EQ(vm.getUndoHistory(), nullptr);

    // Each change sets value to i, so group i goes from i - 1 to i. With 30 groups kept, the one
    // from 0 to 1 is dropped.
    for (int i = 1; i <= 31; ++i) change(vm, value, i);
    EXPECT_EQ(countGroups(vm), 30);
    int undos = 0;
    // findLastDone gives null once no group is left to undo, which ends the loop at value 1 after
    // 30 rounds.
    while (OX_UndoObject::findLastDone(vm.getUndoHistory())) {
        vm.undo();
        ++undos;
    }
    EXPECT_EQ(undos, 30);
    EXPECT_EQ(value, 1);  // the first change went with the oldest group

    // Two steps forward from 1, to 2 and 3. That leaves two groups done and 28 undone.
    vm.redo();
    vm.redo();
    EXPECT_EQ(value, 3);
    change(vm, value, 99);  // a new change drops the undone groups
    // The two groups still done plus the new one; the 28 undone ones are gone, so the redo below
    // finds nothing and value stays 99.
    EXPECT_EQ(countGroups(vm), 3);
    vm.redo();
    EXPECT_EQ(value, 99);

    // An open keyboard group is committed first and undone as one step.
    int other = 0;
    // Two records are added without a commit in between, so they belong to the same group. The
    // undo then takes value from 100 to 99 and other from 5 to 0 together.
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
    // The view manager finds the two buttons by their names. They get their state through the
    // graphic in slot 0.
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
    // Nothing has been undone yet, so the redo button shows no graphic while the undo button is
    // highlighted.
    EXPECT_EQ(redoButton->getGraphic(0), nullptr);
    // Two undos, because the change made before the highlight graphics existed is in the history
    // as well. With nothing left to undo the button's graphic is cleared; the earlier one, other,
    // does not come back.
    vm.undo();
    vm.undo();
    EXPECT_EQ(undoButton->getGraphic(0), nullptr);
    EXPECT_EQ(redoButton->getGraphic(0), redoHighlight);
}

TEST(OX_ViewManMenus, TableRowsSeparatorsAndLimits) {
    Quiet quiet;
    TestViewMan vm;
    // The 7 ends up as the id of row 0, which stands for the menu itself. Items therefore start at
    // row 1, and a returned 0 can mean that no row was added.
    vm.beginMenu(nullptr, vec2{1, 2}, 7);
    EXPECT_EQ(vm.addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr), 0);  // first
    EXPECT_EQ(vm.addMenuItem(0, 1, "a", nullptr, 0, nullptr), 1);
    EXPECT_EQ(vm.addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr), 2);
    EXPECT_EQ(vm.addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr), 0);  // after a separator
    // Longer than a copied title may be: of the 80 characters 63 are kept.
    const std::string longTitle(80, 'x');
    const int32_t copied = vm.addMenuItem(0, 2, longTitle.c_str(), nullptr, 0x100000, nullptr);
    EXPECT_EQ(std::strlen(vm.getMenuEntry(copied)->title), 63u);
    EXPECT_EQ(vm.getMenuEntry(0)->id, 7);

    ::testing::internal::CaptureStdout();
    // Three rows exist at this point (a, the separator and the long title), so the loop adds 16380
    // more and stops at row 16383, the last of the table's 16384 rows.
    for (int32_t i = vm.getMenuItemCount(); i < OX_ViewMan::kMaxMenuRows - 1; ++i)
        vm.addMenuItem(0, 3, "row", nullptr, 0x100000, nullptr);
    EXPECT_EQ(vm.getMenuItemCount(), 16383);
    // With the table full, the call returns the last row's index instead of a new one, and the
    // item count does not grow.
    const int32_t beyond = vm.addMenuItem(0, 4, "beyond", nullptr, 0x100000, nullptr);
    int32_t subs = 0;
    // One submenu more than the numbers 1 to 255 can hold: the last call prints the warning and
    // returns 255 again.
    for (int32_t i = 0; i < 256; ++i) subs = vm.addSubMenu(0, "s", nullptr, false);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("WARNING: more than max MenuItems! (16384)"), std::string::npos);
    EXPECT_NE(out.find("WARNING: more than max SubMenus!"), std::string::npos);
    EXPECT_EQ(beyond, 16383);
    EXPECT_EQ(subs, 255);
    EXPECT_EQ(vm.getMenuItemCount(), 16383);
    vm.endMenu();  // frees the copied titles, never past the table
    EXPECT_FALSE(vm.isBuildingMenu());

    // The menu was begun without a target, so even a row inside the table has nobody to take the
    // choice.
    EXPECT_FALSE(vm.menuSelected(nullptr, vec2{}, 0, 1, vm.getMenuEntry(1)));
    EXPECT_FALSE(vm.menuSelected(nullptr, vec2{}, 0, 40000, nullptr));  // outside the table: no choice
}

TEST(OX_ViewManMenus, GraphicsMenuHasNinePathKinds) {
    Quiet quiet;
    TestViewMan vm;
    OX_ScriptedMenuPresenter presenter;
    vm.setMenuPresenter(&presenter);
    vm.beginMenu(nullptr, vec2{}, 0);
    // With no graphics loaded, the nine kinds still appear as headings.
    vm.addGraphicsMenu(0, 9);
    vm.popupItemMenu();
    EXPECT_EQ(presenter.lastMenuText(), "Shapes\nControls\nPanes\nAnimations\nIcons\nStickers\nOther\nStacks\nCursors\n");

    auto* b = new TestGraphic(&vm, "beta");
    auto* a = new TestGraphic(&vm, "Alpha");
    auto* icon = new TestGraphic(&vm, "icon");
    // Path kinds count from 1 in the order of the menu, so 5 puts this graphic under Icons, the
    // fifth heading.
    icon->setPathIndex(5);
    vm.addGraphic(b);
    vm.addGraphic(a);
    vm.addGraphic(icon);
    vm.beginMenu(nullptr, vec2{}, 0);
    vm.addGraphicsMenu(0, 9);
    vm.popupItemMenu();
    EXPECT_NE(presenter.lastMenuText().find("Icons\n  icon\n"), std::string::npos) << "[" << presenter.lastMenuText() << "]";
    // Graphics that were given no path kind follow the nine headings at the top level. They are
    // sorted without regard to case: Alpha comes before beta although it was added later.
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
    // The alternate is added through the outer menu, but it goes where its main action is: the
    // text below shows Alt right after Main inside More.
    menu.addAlternateAction(main, "Alt", [&] { ran.push_back("alt"); });
    menu.setSelectionObserver([&observed](bool handled) { observed = handled; });

    // The choice is scripted beforehand because popupMenu asks the presenter and runs the chosen
    // callback before it returns.
    presenter.choose("Toggle");
    vm.popupMenu(vec2{}, 0, &menu);
    EXPECT_EQ(ran, (std::vector<std::string>{"toggle"}));
    EXPECT_EQ(menu.getNumItems(), 0);  // the view manager took the items
    EXPECT_NE(presenter.lastMenuText().find("Toggle\n-\nMore\n  Main\n  Alt\n"), std::string::npos)
        << presenter.lastMenuText();

    // A new menu is needed here since popupMenu emptied the first. This one is built and answered
    // by hand, which leaves its items in place for several selections.
    OX_Menu::Menu second(&vm);
    OX_Menu::Action* check = second.addSimpleAction("Check", [&] { ran.push_back("check"); });
    check->setCheckable();
    second.setSelectionObserver([&observed](bool handled) { observed = handled; });
    int32_t counter = 0;
    // The third argument is the id of the first action, so Check gets 37 and can be selected by
    // that number.
    second.buildItems(nullptr, 0, 37, counter);
    EXPECT_EQ(check->nativeId, 37);
    // Each selection of a checkable action flips its mark: the first sets it, the second clears
    // it.
    EXPECT_TRUE(second.handleSelection(37));
    EXPECT_EQ(check->flags & (OX_Menu::Checkable | OX_Menu::Checked), OX_Menu::Checkable | OX_Menu::Checked);
    EXPECT_TRUE(second.handleSelection(37));
    EXPECT_EQ(check->flags & OX_Menu::Checked, 0u);
    // Id 0 matches no action. The observer is still told, with false.
    EXPECT_FALSE(second.handleSelection(0));  // dismissed
    EXPECT_FALSE(observed);

    OX_Menu::Menu sortable(OX_Menu::Menu::NoViewMan{});
    sortable.addSimpleAction("beta", nullptr);
    sortable.addSimpleAction("Alpha", nullptr);
    sortable.addSeparator();
    sortable.addSimpleAction("alpha", nullptr);
    // The sort runs across the separator instead of within the groups it divides. Its empty title
    // comes first, and Alpha and alpha, equal but for case, keep the order in which they were
    // added.
    sortable.sortItems(true);
    std::vector<std::string> titles;
    for (auto& item : sortable.items) titles.push_back(item->title);
    EXPECT_EQ(titles, (std::vector<std::string>{"", "Alpha", "alpha", "beta"}));
    OX_Menu::Menu empty(OX_Menu::Menu::NoViewMan{});
    // Merging an empty menu into position 1 must leave the four items as they are.
    sortable.mergeItems(empty, 1);
    EXPECT_EQ(sortable.getNumItems(), 4);
}

TEST(OX_ViewManTextInput, OkCancelLimitsAndDepth) {
    Quiet quiet;
    TestViewMan vm;
    OX_ScriptedDialogPresenter dialogs;
    vm.setDialogPresenter(&dialogs);
    // Stands in for the control being edited. Message 68 tells it that the input has ended; its
    // argument is 0 after OK and 1 after Cancel.
    struct Field : OX_Object {
        std::vector<int> finished;
        intptr_t receive(OX_Object* s, int32_t m, int32_t a, void* d) override {
            if (m == 68) finished.push_back(a);
            return OX_Object::receive(s, m, a, d);
        }
    } field;
    char buffer[8] = "old";

    // The answer has to be scripted before the start, since this presenter replies while
    // startTextInputInplace is still running.
    dialogs.answer("Cancel", {{"NameText", "typed"}});
    vm.startTextInputInplace(&field, 8, buffer, nullptr);
    EXPECT_EQ(dialogs.lastDialog(), "OX_View.TextInput");
    EXPECT_EQ(dialogs.lastValues().at("NameText"), "old");
    EXPECT_EQ(dialogs.lastValues().at("NameSize"), "8");
    // Cancel leaves the buffer alone although the dialog came back with the typed text.
    EXPECT_STREQ(buffer, "old");
    EXPECT_EQ(field.finished, (std::vector<int>{1}));

    dialogs.answer("OK", {{"NameText", "a much longer name"}});
    // Of the 8 bytes one is for the terminator, so 7 characters are copied: "a much " with its
    // trailing space.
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
    // Ends the input that is still waiting for its dialog, so the mode goes from 1 back to 0.
    vm.abortTextInput(true);
    EXPECT_EQ(vm.getTextInputMode(), 0);

    vm.setTextInputTarget(&field, 1, nullptr, 0);
    vm.setTextInputTarget(&field, 1, nullptr, 0);
    // One abort more than there were targets set: the depth must stop at 0 and not go to -1.
    for (int i = 0; i < 3; ++i) vm.abortTextInput(false);
    EXPECT_EQ(vm.getTextInputDepth(), 0);
}

namespace {
// A dialog that stays open until the test answers it.
class HeldDialogPresenter : public OX_DialogPresenter {
public:
    // Keeps the values and the handler and returns without calling it, which leaves the text input
    // pending until answer is called.
    bool show(const std::string&, const Values& values, Handler h) override {
        shown = values;
        handler = std::move(h);
        return true;
    }
    // Replies as the user would: the typed values replace those shown and the rest go back
    // unchanged. The handler is moved out and cleared before the call, so a dialog opened from
    // inside it can store its own, and a second answer does nothing.
    void answer(const std::string& action, const Values& typed) {
        Handler h = std::move(handler);
        handler = nullptr;
        Values result = shown;
        for (const auto& kv : typed) result[kv.first] = kv.second;
        if (h) h(action, result);
    }
    Values shown;
    Handler handler;
};

// A control in the tree that lends its own text to the input.
class NamedControl : public TestControl {
public:
    using TestControl::TestControl;
    // Records the end of the input like the Field above, but in a control that is part of the tree
    // and can be deleted.
    intptr_t receive(OX_Object* s, int32_t m, int32_t a, void* d) override {
        if (m == 68) finished.push_back(a);
        return TestControl::receive(s, m, a, d);
    }
    std::vector<int> finished;
    // The input writes straight into this array, which disappears together with the control.
    char text[16] = "old";
};
}  // namespace

TEST(OX_ViewManTextInput, AnAnswerForAControlIsDeliveredOnlyWhileItLives) {
    Quiet quiet;
    TestViewMan vm;
    TestControl* root = makeRoot(vm, 300, 200);
    HeldDialogPresenter dialogs;
    vm.setDialogPresenter(&dialogs);

    auto* kept = new NamedControl(&vm, OX_Rect{10, 10, 50, 20});
    root->addSubControl(kept, OX_ViewControl::kAllLayers, false);
    // While this dialog is open the control stays alive, so the later OK reaches both its text and
    // its message.
    vm.startTextInputInplace(kept, sizeof kept->text, kept->text, nullptr);
    dialogs.answer("OK", {{"NameText", "new"}});
    EXPECT_STREQ(kept->text, "new");
    EXPECT_EQ(kept->finished, (std::vector<int>{0}));

    // The control (and the text it lent) goes while the dialog is open: the
    // answer ends the input and touches nothing.
    auto* gone = new NamedControl(&vm, OX_Rect{10, 40, 50, 20});
    root->addSubControl(gone, OX_ViewControl::kAllLayers, false);
    vm.startTextInputInplace(gone, sizeof gone->text, gone->text, nullptr);
    // Frees the control and the buffer the pending input was given. The dialog still holds its
    // handler, which is called next.
    gone->destroyControl();
    dialogs.answer("OK", {{"NameText", "late"}});
    EXPECT_EQ(vm.getTextInputMode(), 0);
    // The late text must not land in the earlier control either, nor may that control get a second
    // end message.
    EXPECT_STREQ(kept->text, "new");
    EXPECT_EQ(kept->finished, (std::vector<int>{0}));
}

namespace {
// Records the keys it is given instead of acting on them, so the strip's cells can be checked
// without opening any panel.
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
    // The width is chosen so that it does not divide evenly: ten cells of 100 leave 5 pixels at
    // the right that belong to no cell. With a height of 400 the band of 24 starts at y 376.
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
        // mouseDown returns false whether or not a cell was hit; the recorded key is what tells
        // the cases apart.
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
    // With the first child outside edit mode, the menu offers "back to edit" and no "save
    // changes".
    first->setEditMode(false);
    root->setShown(true, -1, false);
    vm.drawRegion(nullptr);

    // A path with a slash picks a row inside a submenu.
    presenter.choose("Grid Spacing/12px");
    root->performEditMenu(nullptr, true);
    EXPECT_EQ(root->getGridSpacing(), 12);
    const std::string firstMenu = presenter.lastMenuText();
    EXPECT_NE(firstMenu.find("back to edit"), std::string::npos);
    EXPECT_EQ(firstMenu.find("save changes"), std::string::npos);
    // The text was captured when the menu opened, before the choice took effect, so the mark is
    // still on the default of 20. The next menu read below has it on 12.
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
    // The capture was restarted just above, so the log read below holds just what this command
    // wrote.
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
    // The host becomes the main pane, and createRootView puts the new root into it and gives it
    // the host's size.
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
    // The pixel at 32, 20, the middle of the 64 x 40 view. Rows are stepped by the context's row
    // length, which need not equal its width.
    const OX_PackedColour centre = vm.context.getPixels()[20 * vm.context.getRowLength() + 32];
    EXPECT_EQ(centre, (OX_PackedColour{0xe0, 0xe0, 0xe0, 0xff}));
    // A second root view replaces the first.
    OX_ViewControl* again = vm.createRootView();
    EXPECT_EQ(vm.getEditRoot(), again);
    EXPECT_EQ(host->getFirstChildControl(), again);
    // No sibling is left, so the old root was removed from the host and not just pushed down the
    // list.
    EXPECT_EQ(again->getNextControl(), nullptr);
}

TEST(OX_MenuTree, ThePresenterHonoursOptionDisabledRowsAndOrphans) {
    Quiet quiet;
    TestViewMan vm;
    OX_ScriptedMenuPresenter presenter;
    vm.setMenuPresenter(&presenter);
    std::vector<std::string> ran;
    // The menu is built anew for each case because popupMenu takes its items away.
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
    // Main and Alt share a place in the menu: without the option key Main can be chosen, with it
    // Alt. Off is disabled and never runs.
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
    // No submenu was added to this table, so number 200 points nowhere.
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
    // Notes the index of every choice it is offered and refuses it, to show that the refusal does
    // not change what popupItemMenu returns.
    struct Target : TestControl {
        using TestControl::TestControl;
        std::vector<int32_t> indexes;
        bool handleMenuItem(const vec2*, int32_t, int32_t index, void*) override {
            indexes.push_back(index);
            return false;
        }
    } target(&vm, OX_Rect{0, 0, 10, 10});
    vm.beginMenu(&target, vec2{}, 7);
    EXPECT_EQ(vm.popupItemMenu(), 0);  // empty, shown anyway
    EXPECT_EQ(presenter.shownCount(), 1);
    EXPECT_EQ(presenter.lastMenuText(), "");
    EXPECT_FALSE(vm.isBuildingMenu());
    // The row chosen comes back, whether or not the target took it.
    vm.beginMenu(&target, vec2{}, 7);
    vm.addMenuItem(0, 5, "One", nullptr, 0, nullptr);
    vm.addMenuItem(0, 6, "Two", nullptr, 0, nullptr);
    presenter.choose("Two");
    // Two is the second item and row 0 is the menu's own, so the result is 2 although the target
    // returned false.
    EXPECT_EQ(vm.popupItemMenu(), 2);
    ::testing::internal::GetCapturedStderr();
    ::testing::internal::CaptureStderr();
    vm.beginMenu(&target, vec2{}, 7);
    vm.addMenuItem(0, 5, "One", nullptr, 0, nullptr);
    presenter.dismiss();
    EXPECT_EQ(vm.popupItemMenu(), 0);
    // The popup before this one ended the table. This call returns 0 as well but does not reach
    // the target, which is why three indexes are noted for four popups.
    EXPECT_EQ(vm.popupItemMenu(), 0);  // no table being built
    // A dismissal is no refusal: nothing is logged for it.
    EXPECT_EQ(::testing::internal::GetCapturedStderr().find("doesn't want"), std::string::npos);
    ::testing::internal::CaptureStderr();
    // In order: the empty table, the choice of Two and the dismissal.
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
        // Set after the action exists, because the callback has to look at the flags of its own
        // action.
        c->callback = [&, c] { checkedInCallback = (c->flags & OX_Menu::Checked) != 0; };
        // The observer is called while the table still exists, which makes it the place to read
        // the row ids.
        menu.setSelectionObserver([&](bool handled) {
            observed.push_back(handled);
            ids.clear();
            // Starts at 1 because row 0 is the menu's own. An action's id is 37 plus 65536 times
            // the number of actions before it: A has 37, B 65573 and C 131109. The Sub row holds
            // its submenu's number, 1, and does not count as an action.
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

    // The first menu's items are gone after its popup, so the choice is tested on a second one.
    // Its observer adds true behind the false of the dismissal.
    OX_Menu::Menu chosen(&vm);
    build(chosen);
    presenter.choose("C");
    vm.popupMenu(vec2{}, 0, &chosen);
    EXPECT_TRUE(checkedInCallback);  // toggled before the callback ran
    EXPECT_EQ(observed, (std::vector<bool>{false, true}));
}

TEST(OX_RootView, GridKeyStatusAndSnapping) {
    Quiet quiet;
    SkinEditViewMan vm(200, 100);
    OX_RootView* root = vm.root;
    vec2 offset{};
    // 47 would be within reach of the line at 40, so it is the hidden grid alone that keeps this
    // point from snapping.
    EXPECT_FALSE(vm.snapToGrid(vec2{47, 47}, offset));  // hidden grid: no offset
    EXPECT_EQ(offset.x, 0.0f);

    const char* labels[] = {"Grid ON", "Grid OFF"};
    for (const char* label : labels) {
        // The key toggles: the first press shows the grid and the second hides it. Both times
        // status slot 0 names the new state and the spacing.
        EXPECT_TRUE(vm.handleKeyEvent('g', 0));
        const OX_ViewStatusInfo* status = vm.getStatusInfo(0);
        ASSERT_NE(status, nullptr);
        EXPECT_EQ(status->getLabel(), label);
        EXPECT_EQ(status->getText(), "pix: 20");
        EXPECT_EQ(status->owner, root);
    }
    EXPECT_FALSE(root->isGridShown());
    // The message does the same as the key, here turning the grid on for the cases below.
    root->receive(nullptr, OX_RootView::kMsgToggleGrid, 0, nullptr);
    ASSERT_TRUE(root->isGridShown());

    // A point snaps back onto the line at or before it (towards zero) from
    // less than 8 past it; an unsnapped coordinate keeps its offset.
    struct Case {
        vec2 point;
        bool snapped;
        vec2 offset;
    } const cases[] = {
        {{47, 40}, true, {-7, 0}},   {{48, 48}, false, {9, 9}}, {{39, 59}, false, {9, 9}},
        {{48, -3}, true, {9, 3}},    {{43, 50}, true, {-3, 9}}, {{-45, 20}, true, {5, 0}},
    };
    // With spacing 20, x 47 is 7 past the line at 40 and moves by -7, while 48 is 8 past it and
    // stays. Below zero the line lies towards zero: -3 moves by 3 to 0 and -45 by 5 to -40. One
    // snapped coordinate is enough for the result to be true.
    for (const Case& c : cases) {
        // 9 is a value no snap can produce, so finding it afterwards proves that the coordinate
        // was left alone.
        offset = vec2{9, 9};
        EXPECT_EQ(vm.snapToGrid(c.point, offset), c.snapped) << c.point.x << "," << c.point.y;
        EXPECT_EQ(offset.x, c.offset.x) << c.point.x << "," << c.point.y;
        EXPECT_EQ(offset.y, c.offset.y) << c.point.x << "," << c.point.y;
    }
}

TEST(OX_RootView, GridLinesOverTheSkin) {
    Quiet quiet;
    // Gives the alpha of one pixel. Where nothing was drawn it is 0, so any other value means a
    // grid line.
    auto alphaAt = [](TestViewMan& vm, int32_t x, int32_t y) {
        return vm.context.getPixels()[y * vm.context.getRowLength() + x].a;
    };
    {
        TestViewMan vm(nullptr, 400, 60);
        auto* root = new OX_RootView(&vm, OX_Rect{0, 0, 400, 60});
        vm.addControl(root, nullptr);
        root->drawOverlays(&vm.context);
        EXPECT_EQ(alphaAt(vm, 20, 10), 0);  // hidden: nothing drawn
        root->setGridShown(true);
        root->drawOverlays(&vm.context);
        // Vertical lines at 20, 40, ... 380: every fourth one stronger.
        int32_t lines = 0;
        // Row 10 lies between the horizontal lines, so what is counted here are the vertical ones
        // alone: 380 / 20 = 19.
        for (int32_t x = 0; x < 400; ++x)
            if (alphaAt(vm, x, 10) != 0) ++lines;
        EXPECT_EQ(lines, 19);
        EXPECT_EQ(alphaAt(vm, 20, 10), 0x30);
        EXPECT_EQ(alphaAt(vm, 80, 10), 0x80);
        EXPECT_EQ(alphaAt(vm, 0, 10), 0);  // not on the root's own edge
        EXPECT_EQ(alphaAt(vm, 10, 40), 0x30);  // the one horizontal line, y 40
    }
    {
        // 39 is less than two spacings of 20. No vertical line appears, not even at x 20, which
        // lies inside the root.
        TestViewMan vm(nullptr, 39, 39);
        auto* root = new OX_RootView(&vm, OX_Rect{0, 0, 39, 39});
        vm.addControl(root, nullptr);
        root->setGridShown(true);
        root->drawOverlays(&vm.context);
        for (int32_t x = 0; x < 39; ++x) EXPECT_EQ(alphaAt(vm, x, 10), 0) << x;
    }
    // Over the edit background, as the designer sees it.
    TestViewMan vm(nullptr, 170, 90);
    TestControl* host = makeRoot(vm, 170, 90);
    vm.setMainPane(host);
    auto* root = static_cast<OX_RootView*>(vm.createRootView());
    // A spacing other than the default, so the image also depends on the setting being used.
    root->setGridSpacing(10);
    root->setGridShown(true);
    vm.drawRegion(host->getRect());
    EXPECT_TRUE(velorin::test::matchesGolden(
        {reinterpret_cast<const uint8_t*>(vm.context.getPixels()), vm.context.getWidth(), vm.context.getHeight(),
         vm.context.getRowLength()},
        "view/root_edit_grid.png"));
}

TEST(OX_RootView, BindsTheEditPanelsValueFields) {
    Quiet quiet;
    SkinEditViewMan vm(200, 100);
    OX_RootView* root = vm.root;
    FakeValueField* grid = addField(root, "*i*GridMenu");
    FakeValueField* gridSwitch = addField(root, "*i*GridSwitch");
    FakeValueField* width = addField(root, "*i*TF_w");
    FakeValueField* copies = addField(root, "*i*CloneArray");
    // The fields were added after the root view was made; this message makes it look them up and
    // bind them.
    root->receive(nullptr, OX_RootView::kMsgBindFields, 0, nullptr);
    struct Case {
        FakeValueField* field;
        const char* label;
        int32_t minimum, maximum;
    } const cases[] = {{grid, "Grid px", 8, 32}, {gridSwitch, "show Grid", 0, 1}, {width, "", 25, 400},
                       {copies, "", 2, 16}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.field->owner, root) << c.field->getName();
        EXPECT_EQ(c.field->label, c.label) << c.field->getName();
        EXPECT_EQ(c.field->minimum, c.minimum) << c.field->getName();
        EXPECT_EQ(c.field->maximum, c.maximum) << c.field->getName();
    }
    ASSERT_NE(gridSwitch->names, nullptr);
    EXPECT_STREQ(gridSwitch->names[1], "on");
    // The fields write the root view's own settings.
    *grid->value = 12;
    *width->value = 150;
    *copies->value = 3;
    *gridSwitch->value = 1;
    // The getters read the very ints the fields were bound to, so a write through the pointer
    // shows without any further call. Nothing clamps such a write: keeping to the range is up to
    // the field.
    EXPECT_EQ(root->getGridSpacing(), 12);
    EXPECT_EQ(root->getTransformWidth(), 150);
    EXPECT_EQ(root->getCloneArrayCount(), 3);
    EXPECT_TRUE(root->isGridShown());

    // Opening the transform tools binds them again, and the clone mode to the editor's.
    auto* tools = new TestControl(&vm, OX_Rect{0, 0, 50, 50});
    tools->setName("*i*XFormTools");
    root->addSubControl(tools, OX_ViewControl::kAllLayers, false);
    // Hidden first, because the x key toggles the panel and the test needs it to open.
    tools->setShown(false, OX_ViewControl::kAllLayers, true);
    // Added after the first binding, so this field has no value until the panel is opened.
    FakeValueField* mode = addField(tools, "*i*CloneMode");
    EXPECT_TRUE(vm.handleKeyEvent('x', 0));
    // The first binding came from the message, the second from opening the tools.
    EXPECT_EQ(width->bindings, 2);
    ASSERT_NE(mode->value, nullptr);
    // The modes run from 0 to 17, so the list of names must have 18 entries; the last is checked
    // below.
    EXPECT_EQ(mode->maximum, 17);
    EXPECT_STREQ(mode->names[17], "next Module");
    *mode->value = 5;
    EXPECT_EQ(vm.getCloningMode(), 5);
}

TEST(OX_RootView, SpacingAndCloningTables) {
    ASSERT_EQ(OX_RootView::gridSpacingCount(), 25);
    for (int32_t i = 0; i < 25; ++i) {
        // The table runs from 8 to 32, the same range the grid field is bound with.
        EXPECT_EQ(OX_RootView::gridSpacingValue(i), 8 + i);
        EXPECT_EQ(std::string(OX_RootView::gridSpacingLabel(i)), std::to_string(8 + i) + "px");
    }
    // An index one past the end gives null instead of reading beyond the table.
    EXPECT_EQ(OX_RootView::gridSpacingLabel(25), nullptr);
    const struct {
        int32_t index;
        const char* name;
    } modes[] = {{0, "empty instance"}, {1, "Param +1"}, {16, "Param +16"}, {17, "next Module"}, {18, nullptr}};
    for (const auto& m : modes) {
        if (m.name)
            EXPECT_STREQ(OX_RootView::cloningModeName(m.index), m.name);
        else
            EXPECT_EQ(OX_RootView::cloningModeName(m.index), nullptr);
    }
}

// The edit panels' real fields clamp what the designer enters to the ranges
// the root view binds, and let go of the root view's ints when a GUI load
// replaces it, so a panel that outlives it never writes into freed memory.
TEST(OX_RootView, RealFieldsClampAndAReplacedRootReleasesThem) {
    Quiet quiet;
    TestViewMan vm(nullptr, 200, 100);
    TestControl* host = makeRoot(vm, 200, 100);
    vm.setMainPane(host);
    auto* root = static_cast<OX_RootView*>(vm.createRootView());
    // Fields beside the root view, not below it: they outlive it.
    auto addRealField = [&](const char* name) {
        auto* field = new OX_View_EditMenus(&vm, OX_Rect{0, 0, 60, 12});
        field->setName(name);
        host->addSubControl(field, OX_ViewControl::kAllLayers, false);
        return field;
    };
    OX_View_EditMenus* width = addRealField("*i*TF_w");
    OX_View_EditMenus* copies = addRealField("*i*CloneArray");
    // A fake among the real fields, because it exposes the owner and value that it is bound to.
    FakeValueField* spacing = addField(host, "*i*GridMenu");
    root->receive(nullptr, OX_RootView::kMsgBindFields, 0, nullptr);
    ASSERT_EQ(spacing->owner, root);

    width->mouseWheel(400, 0);  // 100 + 400 = 500
    copies->mouseWheel(-7, 0);  // 8 - 7 = 1
    // The upper bound for the width is 400 and the lower bound for the copies is 2, so 500 and 1
    // end up there.
    EXPECT_EQ(root->getTransformWidth(), 400);
    EXPECT_EQ(root->getCloneArrayCount(), 2);

    // A field bound to another owner keeps its binding.
    int32_t other = 5;
    TestControl* stranger = addChildControl(host, OX_Rect{0, 0, 1, 1});
    width->bindValue(stranger, nullptr, &other, nullptr, 0, 10);
    // The width field now belongs to the stranger, so the root's release passes it by. The wheel
    // step still reaches other, 5 + 1 = 6.
    root->releaseValueFields();
    width->mouseWheel(1, 0);
    EXPECT_EQ(other, 6);
    // Binds the fields to the root again, the width included, so that they hold its ints when it
    // is replaced.
    root->receive(nullptr, OX_RootView::kMsgBindFields, 0, nullptr);

    vm.createRootView();  // the old root view is deleted
    // The old root let go of the field as it was deleted, and the new one has not bound it: that
    // takes a bind message, which is not sent here.
    EXPECT_EQ(spacing->value, nullptr);
    EXPECT_EQ(spacing->owner, nullptr);
    width->mouseWheel(-10, 0);  // writes nowhere (ASan would catch a stale pointer)
    copies->mouseWheel(3, 0);
    auto* fresh = static_cast<OX_RootView*>(vm.getEditRoot());
    ASSERT_NE(fresh, nullptr);
    // Had the two wheel steps reached the new root view, it would hold 90 and 11 instead of its
    // defaults of 100 and 8.
    EXPECT_EQ(fresh->getTransformWidth(), 100);
    EXPECT_EQ(fresh->getCloneArrayCount(), 8);
}

}  // namespace view_man_undo_menus_test
