// The preset browser composite over a real preset list: the column spans
// and their layout, the path and view menus, directory and search modes with
// the searches they store, the revert point, the database indicator, and
// children that are missing, of another type or deleted.
#include <boost/filesystem.hpp>

#include <gtest/gtest.h>

#include "OX_View/Controls/buttons/OX_StateButton.h"
#include "OX_View/Controls/buttons/OX_View_Button.h"
#include "OX_View/Controls/displays/OX_View_Label.h"
#include "OX_View/Controls/displays/OX_View_TextInput.h"
#include "OX_View/Controls/PresetViews/OX_View_PresetBrowser.h"
#include "OX_View/Controls/PresetViews/OX_View_PresetManager.h"
#include "OX_View/Controls/PresetViews/OX_View_PresetSelector.h"
#include "OX_View/Controls/PresetViews/OX_View_TagFilter.h"
#include "OX_View/OX_LayoutStack.h"
#include "PresetViewTestKit.h"
#include "presets/OX_PresetDatabase.h"
#include "presets/OX_PresetManager.h"
#include "presets/OX_PresetSearchFolders.h"
#include "presets/OX_SearchLists.h"
#include "presets/PresetDatabaseTestKit.h"

namespace fs = boost::filesystem;
using OX_Layout::Stack;
using presetviewtest::PresetBench;

namespace {

// Every control pointer stays null until make() fills it in, and db stays null until
// attachDatabase() runs, so a test calls make() first and attachDatabase() after it, because that
// step works on the list. The test with missing and mistyped children skips make() and sets just
// list and browser, which leaves the other pointers null there.
struct Browser : ::testing::Test {
    PresetBench b{640, 400};
    presetviewtest::DumpingMenus menus;
    ModulePresetList* list = nullptr;
    OX_View_PresetBrowser* browser = nullptr;
    Stack* managerStack = nullptr;
    Stack* selectorStack = nullptr;
    Stack* inspectorStack = nullptr;
    Stack* managerFrame = nullptr;
    Stack* tagFrame = nullptr;
    OX_View_PresetSelector* selector = nullptr;
    OX_View_Label* pathLabel = nullptr;
    OX_View_Label* restoreLabel = nullptr;
    OX_View_TextInput* search = nullptr;
    OX_View_Button* viewMenuPS = nullptr;
    OX_View_Button* viewMenuPI = nullptr;
    OX_StateButton::Control* indicator = nullptr;
    std::shared_ptr<OX_Presets::Database> db;
    velorin::test::PresetLibrary lib;

    Browser() { b.vm.setMenuPresenter(&menus); }
    // Members are destroyed in reverse order of declaration, so lib and db go before the bench b
    // that made the list. Taking the database off the list here keeps the list from holding it
    // after lib is gone. list is still null if the test never built one.
    ~Browser() override {
        if (list) list->setDatabase(nullptr);
    }

    // Creates a control of type T, which needs a constructor taking the view manager and a rect,
    // and adds it below parent. The name matters: the browser looks its children up by it when
    // message 75 arrives. Edit mode is switched off so that presses act on the control.
    template <class T>
    T* child(OX_ViewControl* parent, const char* name, OX_Rect rect) {
        auto* c = new T(&b.vm, rect);
        c->setName(name);
        parent->addSubControl(c, OX_ViewControl::kAllLayers, false);
        c->setEditMode(false);
        c->setShown(true, OX_ViewControl::kAllLayers, false);
        return c;
    }

    // A browser with the children the layout and the modes need; the
    // script-loaded message finds them.
    void make(int columns, OX_Rect rect = OX_Rect{0, 0, 640, 257}) {
        list = &b.makeList("Presets", {"Local", "User"});
        browser = b.add<OX_View_PresetBrowser>(rect, "PresetBrowser");
        browser->setColumns(columns);
        managerStack = child<Stack>(browser, "_PresetManagerStack", {0, 20, 100, 200});
        managerFrame = child<Stack>(managerStack, "_PresetManagerFrameStack", {0, 20, 100, 200});
        child<OX_View_PresetManager>(managerFrame, "_PresetManagerView", {0, 20, 100, 200});
        tagFrame = child<Stack>(managerStack, "_TagFilterFrameStack", {0, 20, 100, 200});
        selectorStack = child<Stack>(browser, "_PresetSelectorStack", {100, 20, 100, 200});
        selector = child<OX_View_PresetSelector>(selectorStack, "_PresetSelectorView", {100, 20, 100, 200});
        inspectorStack = child<Stack>(browser, "_PresetInspectorStack", {200, 20, 100, 200});
        // The controls of the top row have separate x ranges, so a press at (10, 8) lands on the
        // path label and one at (305, 8) on the first view menu button, which covers x 300 to 316.
        pathLabel = child<OX_View_Label>(browser, "_DisplayPathLabel", {0, 0, 100, 16});
        restoreLabel = child<OX_View_Label>(browser, "_RestoreLabel", {100, 0, 100, 16});
        search = child<OX_View_TextInput>(browser, "_SearchTextInput", {200, 0, 100, 16});
        viewMenuPS = child<OX_View_Button>(browser, "_ViewMenuButtonPS", {300, 0, 16, 16});
        viewMenuPI = child<OX_View_Button>(browser, "_ViewMenuButtonPI", {316, 0, 16, 16});
        child<OX_View_Button>(browser, "_DirectoryButton", {340, 0, 60, 16});
        child<OX_View_Button>(browser, "_SearchButton", {400, 0, 60, 16});
        child<OX_View_Button>(browser, "_RestoreButton", {460, 0, 60, 16});
        indicator = child<OX_StateButton::Control>(browser, "_DatabaseUpdateIndicator", {520, 0, 40, 16});
        // The preference outlives the test's list: start without the inspector.
        if (list->isPresetInspectorShown()) list->togglePresetInspector();
        // Sent last, since a child added later is unknown to the browser until the message comes
        // again. Tests that add the root row or the tag filter after make() therefore repeat it.
        browser->receive(nullptr, 75, 0, nullptr);
    }
    // The library's database, scanned, as the "Presets" list's, with the
    // fixed folders (search history among them).
    void attachDatabase() {
        db = lib.make();
        // A failing ASSERT leaves this helper but not the test that called it, so the test would
        // run on with a list that has no database.
        ASSERT_TRUE(lib.open(*db));
        db->waitForScan();
        db->timerCallback();
        list->setDatabase(db);
        OX_PresetManagerImpl::appendFixedFolders(*list, *db);
        ASSERT_NE(list->getDatabase(0), nullptr);
    }
    // Gives the spans in the order manager, selector, inspector when all three stacks exist. A
    // stack that was not found has no entry, so the indexes hold only after make().
    std::vector<int32_t> spans() {
        std::vector<int32_t> out;
        for (const auto& c : browser->getColumnList()) out.push_back(c.span);
        return out;
    }
    // Reads through db, so it may be called only after attachDatabase().
    size_t historySize() { return db->getSearchHistory()->items().size(); }
    // A missing selection gives "-", so a comparison fails with a readable text instead of
    // following a null folder.
    std::string selectedPath() {
        PresetFolder* f = list->getSelectedFolder();
        return f ? f->getDBPath() : "-";
    }
};

}  // namespace

// The manager has span 1, the inspector 1 when shown, and the selector gets the rest, cut off at
// 0. With 4 columns and the inspector that is 4 - 1 - 1 = 2. With 1 column and the inspector the
// rest is 1 - 1 - 1 = -1, which becomes 0, so the spans then add up to more than the column count.
TEST_F(Browser, ColumnSpansFollowTheInspectorAndNeverGoNegative) {
    struct Case {
        int columns;
        bool inspector;
        std::vector<int32_t> spans;
    };
    // "columns" below 3 with the inspector shown leaves the selector span 0
    // (hidden) rather than negative.
    const Case cases[] = {
        {4, false, {1, 3, 0}}, {4, true, {1, 2, 1}}, {2, true, {1, 0, 1}},
        {2, false, {1, 1, 0}}, {1, true, {1, 0, 1}}, {0, false, {1, 0, 0}},
    };
    make(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "columns " << c.columns << " inspector " << c.inspector);
        // The list offers a toggle and no setter, and its state carries over from one case to the
        // next, so it is flipped only where it differs from what the case wants.
        if (list->isPresetInspectorShown() != c.inspector) list->togglePresetInspector();
        browser->setColumns(c.columns);
        browser->updateColumns();
        EXPECT_EQ(spans(), c.spans);
        EXPECT_EQ(selector->getColumns(), c.spans[1]) << "the selector is told its span";
        // updateColumns() works out the spans, while the visibility of the stacks is checked after
        // layoutColumns() has applied them.
        browser->layoutColumns();
        EXPECT_EQ(inspectorStack->isLayoutVisible(), c.inspector);
        EXPECT_EQ(selectorStack->isLayoutVisible(), c.spans[1] > 0);
        // The two view menu buttons take turns: the PI button is shown with the inspector column
        // and the PS button without it.
        EXPECT_EQ(viewMenuPI->isShown(false), c.inspector);
        EXPECT_EQ(viewMenuPS->isShown(false), !c.inspector);
    }
}

// Going by the results below, setMargins() takes the gap between columns (4), the left and right
// margin (8) and the top and bottom margin (5). The browser starts at (10, 30), so the first
// column begins at x 10 + 8 = 18 and y 30 + 5 = 35.
TEST_F(Browser, ColumnsSpanWholeRowsInsideTheMargins) {
    make(4, OX_Rect{10, 30, 640, 250});
    browser->setMargins(4, 8, 5);
    // Both heights must give the same rows: (250 - 10) / 16 is 15 exactly, and (257 - 10) / 16 is
    // 15.44, which rounds to 15. Either way the columns are 15 x 16 = 240 high.
    for (float height : {250.0f, 257.0f}) {
        SCOPED_TRACE(height);
        // The height is written straight into the rect, so the test calls updateColumns() itself
        // to have the columns worked out again for it.
        browser->getRect()->h = height;
        browser->updateColumns();
        browser->layoutColumns();
        // round((h - 10) / 16) x 16 + 10 = 250: the columns are 240 high
        // below a 5-pixel margin, whatever the leftover pixels.
        const OX_Rect m = *managerStack->getRect();
        const OX_Rect s = *selectorStack->getRect();
        EXPECT_FLOAT_EQ(m.y, 35);
        EXPECT_FLOAT_EQ(m.h, 240);
        EXPECT_FLOAT_EQ(s.h, 240);
        // unit = (640 - (3 x 4 + 16)) / 4 = 153; spans 1 and 3.
        EXPECT_FLOAT_EQ(m.x, 18);
        EXPECT_FLOAT_EQ(m.w, 153);
        // The selector starts one gap after the manager, at 175. Its three units take in the two
        // gaps between them, 3 x 153 + 2 x 4 = 467, so it ends at 642, which is the browser's
        // right edge 650 less the margin of 8.
        EXPECT_FLOAT_EQ(s.x, 18 + 153 + 4);
        EXPECT_FLOAT_EQ(s.w, 467);
        EXPECT_FALSE(browser->isLayoutDirty());
    }
}

// The menu starts with the displayed root and climbs through its parents to "/". Choosing an entry
// makes that folder the displayed root, so the menu gets one entry shorter with each choice made
// here.
TEST_F(Browser, PathMenuListsTheDisplayedRootUpToTheTreeRoot) {
    make(4);
    fs::create_directories(b.dir(*list, "User") + "/Pads");
    // Without a database only "Local" is read again by a rebuild.
    dynamic_cast<PresetFileFolder*>(list->findFolderByDBPath("/User"))->scanSubfolders();
    ASSERT_NE(list->findFolderByDBPath("/User/Pads"), nullptr);
    list->setDisplayRootFolderByPath("/User/Pads", true);
    EXPECT_STREQ(pathLabel->getText(), "/User/Pads");

    // The answer has to be set before the press, because the press itself opens the menu. The dump
    // shows the entries as they were before the choice took effect, which is why "Pads" is still
    // listed while the display root is already "/User".
    menus.choose("User");
    b.press(10, 8, 2);  // context click on the path label
    EXPECT_EQ(menus.dump, "Pads\nUser\n/\n");
    EXPECT_EQ(list->getDisplayRootPath(), "/User");
    EXPECT_STREQ(pathLabel->getText(), "/User");

    menus.choose("/");
    b.press(10, 8, 2);
    EXPECT_EQ(menus.dump, "User\n/\n");
    EXPECT_EQ(list->getDisplayRootPath(), "/");
    // Dismissing chooses nothing, so the displayed root stays "/". It has no parent, which leaves
    // it as the single entry.
    menus.dismiss();
    b.press(10, 8, 2);
    EXPECT_EQ(menus.dump, "/\n");

    // A plain click on the label selects the displayed root.
    list->setSelectedFolder(list->findFolderByDBPath("/Local"), true);
    b.press(10, 8);
    EXPECT_EQ(selectedPath(), "/");
}

TEST_F(Browser, ViewMenuShowsTheInspectorColumn) {
    make(4);
    ASSERT_FALSE(list->isPresetInspectorShown());
    menus.choose("Show Preset Info");
    // This press lands on the PS button, the one shown while the inspector is hidden. The test
    // does not call updateColumns() afterwards: the browser has to follow the list's switch by
    // itself.
    b.press(305, 8);
    EXPECT_EQ(menus.dump, "Show Preset Info\n");
    EXPECT_TRUE(list->isPresetInspectorShown());
    EXPECT_EQ(spans(), (std::vector<int32_t>{1, 2, 1}));
    EXPECT_TRUE(viewMenuPI->isShown(false));
    EXPECT_FALSE(viewMenuPS->isShown(false));
}

TEST_F(Browser, SearchModeStartsAScopedSearchAndDirectoryModeKeepsIt) {
    make(4);
    attachDatabase();
    // The displayed root sets the scope of a new search: with "/User" displayed the search is
    // named "/User*", while with the tree root displayed it gets no name.
    list->setDisplayRootFolderByPath("/User", true);
    const size_t before = historySize();

    // The command "pbSS" switches to search mode and "pbSD", further down, back to directory mode.
    // Entering search mode without a current search starts one, which adds one entry to the
    // history and selects its folder.
    b.vm.executeCommand(OX_ViewMan::commandCode("pbSS"), nullptr);
    ASSERT_TRUE(browser->isSearchMode());
    EXPECT_FALSE(browser->isDirectoryMode());
    ASSERT_TRUE(browser->getCurrentSearch());
    EXPECT_EQ(browser->getCurrentSearch()->name, "/User*");
    EXPECT_EQ(historySize(), before + 1);
    auto* folder = dynamic_cast<PresetSearchItemFolder*>(list->getSelectedFolder());
    ASSERT_NE(folder, nullptr) << "the new search's folder is selected";
    EXPECT_EQ(folder->getItem(), browser->getCurrentSearch());
    // The two frames in the manager column exclude each other: search mode shows the tag filter's
    // frame, directory mode the preset manager's.
    EXPECT_TRUE(tagFrame->isShown(false));
    EXPECT_FALSE(managerFrame->isShown(false));

    // Committing text changes the current search in place.
    browser->textInputEnded(search, "bass", false);
    EXPECT_EQ(historySize(), before + 1);
    EXPECT_EQ(browser->getCurrentSearch()->criteria.searchString, "bass");
    EXPECT_STREQ(search->getText(), "bass");

    // Changing the mode alone does not end a search. It is the selection of a file folder, checked
    // at the end, that drops it.
    b.vm.executeCommand(OX_ViewMan::commandCode("pbSD"), nullptr);
    EXPECT_TRUE(browser->isDirectoryMode());
    EXPECT_TRUE(browser->getCurrentSearch()) << "leaving search mode keeps the search";
    EXPECT_TRUE(managerFrame->isShown(false));
    EXPECT_FALSE(tagFrame->isShown(false));

    // Selecting a file folder drops the search and empties the text.
    list->setSelectedFolder(list->findFolderByDBPath("/Local"), true);
    EXPECT_FALSE(browser->getCurrentSearch());
    EXPECT_STREQ(search->getText(), "");
}

TEST_F(Browser, ASelectedStoredSearchIsCopiedOnTheFirstEdit) {
    make(4);
    attachDatabase();
    // Committed text is enough to start a search, since no mode command was sent before. The last
    // argument tells whether the entry was cancelled.
    browser->textInputEnded(search, "lead", false);
    ASSERT_TRUE(browser->getCurrentSearch());
    EXPECT_FALSE(browser->getCurrentSearch()->name.size()) << "no name with the tree root displayed";
    // Kept for two later comparisons: that selecting the folder adopts this very search, and that
    // editing afterwards leaves its text at "lead".
    const auto stored = browser->getCurrentSearch();
    PresetFolder* folder = list->getSelectedFolder();
    ASSERT_NE(dynamic_cast<PresetSearchItemFolder*>(folder), nullptr);

    // Selecting the stored search again adopts it; the next commit makes a
    // second history entry, the one after that changes it in place.
    list->setSelectedFolder(list->findFolderByDBPath("/Local"), true);
    list->setSelectedFolder(list->findFolderByDBPath(folder->getDBPath()), true);
    EXPECT_EQ(browser->getCurrentSearch(), stored);
    // The pending flag marks an adopted search that must not be edited directly. The next commit
    // copies it and clears the flag, so "lead pad" adds one entry, and "pad" after it adds none
    // because the copy is now the current search.
    EXPECT_TRUE(browser->isPendingNewSearch());
    EXPECT_STREQ(search->getText(), "lead");
    const size_t before = historySize();
    browser->textInputEnded(search, "lead pad", false);
    EXPECT_EQ(historySize(), before + 1);
    EXPECT_NE(browser->getCurrentSearch(), stored);
    EXPECT_FALSE(browser->isPendingNewSearch());
    browser->textInputEnded(search, "pad", false);
    EXPECT_EQ(historySize(), before + 1);
    EXPECT_EQ(browser->getCurrentSearch()->criteria.searchString, "pad");
    EXPECT_EQ(stored->criteria.searchString, "lead") << "the stored search is untouched";
}

TEST_F(Browser, CancelledEntryWithoutASearchStartsNothing) {
    make(4);
    attachDatabase();
    const size_t before = historySize();
    // The last argument, true, marks the entry as cancelled: the text "bass" is discarded, so
    // there is neither a current search nor a new history entry.
    browser->textInputEnded(search, "bass", true);
    EXPECT_FALSE(browser->getCurrentSearch());
    EXPECT_EQ(historySize(), before);
    // Other inputs are not the browser's business.
    auto* other = child<OX_View_TextInput>(browser, "Other", {0, 300, 50, 16});
    browser->textInputEnded(other, "bass", false);
    EXPECT_FALSE(browser->getCurrentSearch());
}

TEST_F(Browser, IndicatorShowsTheDatabaseState) {
    struct Case {
        int32_t message, argument;
        const char* text;
        int32_t state;
        bool inputEnabled;
    };
    // Message 122 stands for work in progress, with the argument choosing the text: 0 and 1 give
    // "scan", 2 gives "wait". Message 121 sits between two of them, so the search input has to be
    // enabled again after a scan and then disabled once more.
    const Case cases[] = {
        {122, 0, "scan", 1, false}, {122, 1, "scan", 1, false},  {121, 0, "ready", 0, true},
        {122, 2, "wait", 1, false}, {123, 0, "refresh", 1, false},
    };
    make(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The name of the list travels with the message. The array is writable because send()
        // takes a pointer to non-const data.
        static char kPresets[] = "Presets";
        b.root->send(0, c.message, c.argument, kPresets);
        EXPECT_EQ(indicator->text, c.text);
        EXPECT_EQ(indicator->getState(), c.state);
        EXPECT_EQ(search->isMouseInputEnabled(), c.inputEnabled);
    }
    // No database: the bar is full (1), redrawn only when its width changes.
    EXPECT_FLOAT_EQ(browser->progressDelegate_getProgress(indicator), 1.0f);
    browser->timer();
    // The indicator was made 40 wide, so a progress of 1 gives a bar of 40 x 1 = 40.
    EXPECT_FLOAT_EQ(browser->getLastProgressWidth(), 40);
}

TEST_F(Browser, RestoreReturnsToThePresetOfTheRevertPoint) {
    make(4);
    b.addPresets(*list, "Local", 2);
    const auto& rows = list->getItems();
    ASSERT_EQ(rows.size(), 2u);
    // P00 is loaded before the browser is hidden and shown again, because showing it takes the
    // revert point from the state of that moment. A copy of the engine state is kept to compare
    // with later.
    ASSERT_TRUE(list->loadPreset(&rows[0]));
    const std::vector<uint8_t> first = b.vi.state;

    // make() has already shown the browser, so it must be hidden first: that drops any earlier
    // revert point, and the next showing takes a new one with P00 loaded.
    browser->setShown(false, OX_ViewControl::kAllLayers, false);
    EXPECT_FALSE(list->hasStateSnapshot());
    browser->setShown(true, OX_ViewControl::kAllLayers, false);
    ASSERT_TRUE(list->hasStateSnapshot());
    EXPECT_STREQ(restoreLabel->getText(), "P00");

    ASSERT_TRUE(list->loadPreset(&list->getItems()[1]));
    EXPECT_NE(b.vi.state, first);
    // The command "resP" has to bring back both the engine state and the current preset's name,
    // since P01 replaced the two of them.
    b.vm.executeCommand(OX_ViewMan::commandCode("resP"), nullptr);
    EXPECT_EQ(b.vi.state, first);
    EXPECT_EQ(list->getCurrentPresetName(), "P00");

    browser->setShown(false, OX_ViewControl::kAllLayers, false);
    EXPECT_FALSE(list->hasStateSnapshot()) << "hiding drops the revert point";
}

TEST_F(Browser, MissingMistypedAndDeletedChildrenAreSkipped) {
    list = &b.makeList("Presets", {"Local", "User"});
    browser = b.add<OX_View_PresetBrowser>(OX_Rect{0, 0, 640, 257}, "PresetBrowser");
    // A label where a stack belongs counts as missing.
    child<OX_View_Label>(browser, "_PresetManagerStack", {0, 0, 10, 10});
    // The only child with both the right name and the right type, so it is the one entry in the
    // column list later.
    auto* selectorColumn = child<Stack>(browser, "_PresetSelectorStack", {0, 0, 10, 10});
    browser->setColumns(3);
    // Message 75 comes first so that the lookup has run. The others then arrive with no labels,
    // buttons, search input or indicator present, so their handlers must cope with null children.
    for (int32_t message : {75, 46, 71, 72, 73, 114, 115, 116, 117, 119, 121, 122, 123, 124, 125, 126, 196})
        b.root->send(0, message, 0, const_cast<char*>("Presets"));
    ASSERT_EQ(browser->getColumnList().size(), 1u);
    EXPECT_EQ(browser->getColumnList()[0].stack, selectorColumn);
    // A deleted column is forgotten before the next layout.
    selectorColumn->destroyControl();
    EXPECT_TRUE(browser->getColumnList().empty());
    // Drawing and updating with an empty column list would touch the deleted stack if the browser
    // still held a pointer to it.
    b.vm.context.clearSurface();
    b.vm.drawRegion(b.root->getRect());
    browser->updateColumns();
}

TEST_F(Browser, ShowingTheBrowserKeepsTheModeDependentChildrenHidden) {
    make(4);
    // Added after make(), so the browser learns of it through the second message 75 and then hides
    // it, as the displayed root is the tree root.
    auto* rootRow = child<Stack>(managerStack, "_DisplayRootStack", {0, 0, 100, 20});
    browser->receive(nullptr, 75, 0, nullptr);
    ASSERT_FALSE(rootRow->isShown(false)) << "the tree root is displayed";
    // Showing a subtree shows every control in it; the browser puts its
    // directory-mode state back.
    browser->setShown(false, OX_ViewControl::kAllLayers, false);
    browser->setShown(true, OX_ViewControl::kAllLayers, false);
    EXPECT_TRUE(managerFrame->isShown(false));
    EXPECT_FALSE(tagFrame->isShown(false));
    EXPECT_FALSE(viewMenuPI->isShown(false));
    EXPECT_TRUE(viewMenuPS->isShown(false));
    EXPECT_FALSE(rootRow->isShown(false));
}

TEST_F(Browser, TagSelectionsBecomeSearchesAndComeBackWithThem) {
    make(4);
    auto* filter = child<OX_View_TagFilter>(tagFrame, "_TagFilterView", {0, 20, 100, 200});
    attachDatabase();
    // Both the filter and the database came after make(), so the children are looked up a second
    // time.
    browser->receive(nullptr, 75, 0, nullptr);
    ASSERT_EQ(browser->getTagFilter(), filter);
    // A sub-category tag of the library's tag list.
    int64_t tag = -1;
    // Takes the first tag of the first non-empty group that has a parent. The loop runs on, but
    // the test for tag < 0 keeps later groups from replacing it, and without a match tag stays -1
    // and the assertion stops the test.
    for (const auto& g : list->getTagDescription()->groups)
        if (g->hasParent() && !g->tags.empty() && tag < 0) tag = g->tags.front().tagID;
    ASSERT_GE(tag, 10000);

    // The filter's first change starts a search of that tag and selects it.
    const size_t before = historySize();
    // The selection is put into the filter as well as reported to the browser. If the filter were
    // left empty here, the later check that it is emptied with the search would prove nothing.
    filter->setSelection({tag}, {});
    browser->tagFilterDelegate_selectionChanged({tag}, {});
    ASSERT_TRUE(browser->getCurrentSearch());
    EXPECT_EQ(browser->getCurrentSearch()->criteria.tagsIncluded, std::vector<int64_t>{tag});
    EXPECT_EQ(historySize(), before + 1);
    // The path is kept rather than the folder pointer, because the folder is looked up again by it
    // after another one was selected.
    const std::string searchFolder = selectedPath();
    ASSERT_NE(dynamic_cast<PresetSearchItemFolder*>(list->getSelectedFolder()), nullptr);

    // Another folder drops the search and the filter's selection ...
    list->setSelectedFolder(list->findFolderByDBPath("/Local"), true);
    EXPECT_FALSE(browser->getCurrentSearch());
    EXPECT_TRUE(filter->getIncludedTags().empty());
    // ... and the search's folder brings both back.
    list->setSelectedFolder(list->findFolderByDBPath(searchFolder), true);
    ASSERT_TRUE(browser->getCurrentSearch());
    EXPECT_EQ(filter->getIncludedTags(), std::vector<int64_t>{tag});
    EXPECT_TRUE(browser->isPendingNewSearch());
}

// Columns laid out again at a paint that covers the whole browser are drawn
// there at their new places: nothing is left for another pass (opening the
// browser painted it all twice).
TEST_F(Browser, APaintOfTheWholeBrowserAfterAColumnChangeLeavesNothingToPaint) {
    make(4);
    // A null region paints everything. This first paint clears what make() left dirty, so whatever
    // remains at the end comes from the column change alone.
    b.vm.drawRegion(nullptr);
    browser->updateColumns();
    ASSERT_TRUE(browser->isLayoutDirty());
    b.vm.drawRegion(nullptr);
    EXPECT_FALSE(browser->isLayoutDirty());
    // All region slots are examined, and an area below one pixel counts as empty.
    for (int32_t i = 0; i < OX_ViewMan::kDirtyRegions; ++i) {
        const OX_Rect& r = b.vm.getDirtyRegion(i);
        EXPECT_LT(r.w * r.h, 1.0f) << "region " << i;
    }
}
