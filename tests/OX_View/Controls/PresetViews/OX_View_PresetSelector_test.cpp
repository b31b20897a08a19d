// The preset selector over real preset lists: layout numbers and hit tests
// of both layouts, loading and marking with the mouse, the arrow keys,
// scrolling, messages, the context menu, the clipboard keys, the items of a
// drag out (with the zip promise) and the drop checks, and the pictures.
#include <boost/filesystem.hpp>

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "OX_View/Controls/PresetViews/OX_View_PresetManager.h"
#include "OX_View/Controls/PresetViews/OX_View_PresetSelector.h"
#include "OX_View/Controls/PresetViews/PresetViewControls.h"
#include "OX_View/OX_View_ControlsRegistrar.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OrvexFrame/files/OX_FileArchive.h"
#include "PresetViewTestKit.h"
#include "clipboard/OX_ClipboardTypes.h"
#include "clipboard/OX_CopyPaste.h"
#include "platform/os/Workspace.h"

namespace fs = boost::filesystem;
using presetviewtest::PresetBench;

namespace {

// Expected texts sit in the "presetselector/" folder of the kit's golden files, so a test passes
// just the file name, such as "menu_row.txt".
std::string selectorGolden(const std::string& name) { return presetviewtest::goldenText("presetselector/" + name); }

// Shared bench for the selector tests. A test calls make() to get a list with files on disk and a
// drawn selector, sends input through `b`, then compares names read back from the list or from hit
// tests. The recording menus and scripted dialogs stand in for the real ones, so a menu or dialog
// is answered by what the test queued beforehand.
struct Selector : ::testing::Test {
    PresetBench b{240, 200};
    presetviewtest::DumpingMenus menus;
    OX_ScriptedDialogPresenter dialogs;

    Selector() {
        b.vm.setMenuPresenter(&menus);
        b.vm.setDialogPresenter(&dialogs);
    }
    // A selector of the "Presets" list at `rect` with `n` presets in "Local".
    OX_View_PresetSelector* make(OX_Rect rect, int n, int columns = 1, const char* scrollType = "vertical",
                                 const std::string& module = "Presets") {
        // The files are added before the selector exists, so its first layout already sees them.
        // Presets are named by index with two digits, P00, P01 and so on, which lets a test read
        // the row number straight from the name.
        ModulePresetList& l = b.makeList(module, {"Local", "User"});
        b.addPresets(l, "Local", n);
        list = &l;
        auto* s = b.add<OX_View_PresetSelector>(rect);
        // "Presets" needs no setListName() call because the selector finds that list by default. A
        // test that wants a second selector with its own rows passes another module name.
        if (module != "Presets") s->setListName(module, nullptr);
        s->setProperty("Columns", 0, std::to_string(columns).c_str());
        s->setProperty("ScrollType", 0, scrollType);
        s->receive(nullptr, 75, 0, nullptr);
        draw();
        return s;
    }
    // Draws the whole view tree on a cleared surface. Tests that change rows, columns or the
    // scroll offset call this before they hit-test, so that the layout numbers belong to the new
    // settings.
    void draw() {
        b.vm.context.clearSurface();
        b.vm.drawRegion(b.root->getRect());
    }
    // Returns "-" where the point hits no row, so empty space and the scroll bar strip can be
    // compared as plainly as a name.
    std::string nameAt(OX_View_PresetSelector* s, float x, float y) {
        const PresetListItem* row = s->presetAtPoint(vec2{x, y});
        return row ? row->getName() : "-";
    }
    // Marked presets as file stems in the order they were marked, newest last. Several tests rely
    // on that order, not just on which names are present.
    std::vector<std::string> markedNames() {
        std::vector<std::string> names;
        for (const std::string& p : list->getMarkedPaths()) names.push_back(fs::path(p).stem().string());
        return names;
    }
    // Looks a row up by its displayed name, or gives nullptr. The pointer leads into the list's
    // own items, so look the row up again after the list was rebuilt instead of keeping it.
    const PresetListItem* rowNamed(const std::string& name) {
        for (const PresetListItem& r : list->getItems())
            if (r.getName() == name) return &r;
        return nullptr;
    }

    // The list made by the last make() call. It stays null in tests that build their lists
    // directly, and a second make() in the same test moves it to the newer list.
    ModulePresetList* list = nullptr;
};

}  // namespace

// ---------------------------------------------------------------------------
// Layout and hit test

TEST(PresetSelectorType, ScriptsCreateItByTypeName) {
    // The registry lookup below depends on this call: the type is found by its name only after the
    // control classes have been registered.
    PresetViewControls::registerControlClasses();
    PresetBench fresh;
    OX_ControlTypeInfo* type = OX_View_ControlsRegistrar::instance()->findControlType("PresetSelector");
    ASSERT_NE(type, nullptr);
    ASSERT_NE(type->factory, nullptr);
    // The factory only builds the control. It is never added to a view here, so the test owns it
    // and deletes it at the end.
    OX_ViewControl* made = type->factory(&fresh.vm, OX_Rect{0, 0, 100, 50});
    EXPECT_STREQ(made->getTypeName(), "PresetSelector");
    EXPECT_EQ(made->getNumColours(), 14);
    EXPECT_STREQ(made->getColourName(13), "JunkHiliteBack");
    EXPECT_NE(made->getColour(OX_View_PresetSelector::kText), nullptr) << "black text by default";
    // The call fills this array and returns how many entries it wrote, 11 here, so the array must
    // have room for them.
    OX_PropertyDescriptor rows[16];
    EXPECT_EQ(made->getPropertyDescriptors(rows), 7 + 4);
    EXPECT_STREQ(rows[2].name, "Line Height");
    delete made;
}

// Vertical layout fills column 1 from top to bottom, then column 2. Of the 216 px width, 16 go to
// the scroll bar, which leaves 200 / 2 = 100 per column. 25 presets in 2 columns need 13 lines, of
// which 160 / 16 = 10 show.
TEST_F(Selector, VerticalLayoutPlacesRowsDownTheColumns) {
    OX_View_PresetSelector* s = make(OX_Rect{0, 0, 216, 160}, 25, 2);
    EXPECT_FALSE(s->isHorizontalLayout());
    EXPECT_EQ(s->getColumnWidth(), 100);
    EXPECT_EQ(s->getLines(), 13);
    // Column 1 counted from 0, and row 35 / 16 = 2, give index 1 x 13 + 2 = 15.
    EXPECT_EQ(nameAt(s, 120, 35), "P15");
    EXPECT_EQ(nameAt(s, 10, 5), "P00");
    EXPECT_EQ(nameAt(s, 205, 35), "-") << "the scroll bar's strip holds no rows";
    // Track (200 + 2.5, 2.5, 11, 155); thumb 154 x 10 / 13.
    EXPECT_FLOAT_EQ(s->getTrackRect().x, 202.5f);
    EXPECT_FLOAT_EQ(s->getTrackRect().h, 155);
    EXPECT_NEAR(s->getThumbRect().h, 154.0f * 10 / 13, 1e-3);

    // Three rows down, every column moves with them.
    s->setScrollOffset(3);
    draw();
    EXPECT_EQ(nameAt(s, 120, 35), "P18");
    EXPECT_EQ(nameAt(s, 10, 5), "P03");
}

TEST_F(Selector, VerticalLayoutStepsRowsByTheLineHeight) {
    OX_View_PresetSelector* s = make(OX_Rect{0, 0, 216, 160}, 25, 1);
    s->setProperty("Line Height", 0, "20");
    draw();
    EXPECT_EQ(nameAt(s, 10, 45), "P02") << "rows 20 high";
    // 30 is past the end on purpose. The next draw brings it back to 25 - 8 = 17, and y 150 falls
    // in visible row 7, so the hit is 17 + 7 = 24.
    s->setScrollOffset(30);
    draw();
    EXPECT_EQ(s->getScrollOffset(), 25 - 8) << "eight rows of 20 fit: the last line ends at the bottom";
    EXPECT_EQ(nameAt(s, 10, 150), "P24");
}

// With 4 presets in 2 columns, 2 lines would do, but the line count never drops below the 10
// visible rows. The presets therefore stay together in the first column, and an offset of 5 has
// nowhere to go and returns to 0.
TEST_F(Selector, FewPresetsFillTheVisibleLinesWithoutScrollBar) {
    OX_View_PresetSelector* s = make(OX_Rect{0, 0, 216, 160}, 4, 2);
    s->setScrollOffset(5);
    draw();
    EXPECT_EQ(s->getLines(), 10) << "lines are at least the visible rows";
    EXPECT_EQ(s->getScrollOffset(), 0);
    EXPECT_EQ(s->getScrollStep(), 0) << "no scroll bar";
    EXPECT_EQ(nameAt(s, 130, 5), "-") << "column 2 starts at line 10, past the 4 presets";
    // Without the strip each column is 216 / 2 = 108 wide, so x 100 still belongs to the first
    // one. With a 100 px column it would be in the second and hit nothing.
    EXPECT_EQ(nameAt(s, 100, 20), "P01") << "without scroll bar the columns share the whole width";
    // A click on empty space clears the marks and loads nothing.
    list->markPreset(rowNamed("P01"), false);
    b.press(130, 5);
    EXPECT_TRUE(list->getMarkedPaths().empty());
    EXPECT_EQ(list->getCurrentPresetName(), "...");
}

// Horizontal layout also fills each column from the top, but scrolls by whole columns. 100 / 16
// gives 6 rows, and one goes to the scroll bar, so 5 remain.
TEST_F(Selector, HorizontalAutoLayoutGivesUpARowForTheScrollBar) {
    OX_View_PresetSelector* s = make(OX_Rect{0, 0, 200, 100}, 23, 2, "auto");
    EXPECT_TRUE(s->isHorizontalLayout());
    EXPECT_EQ(s->getRowsPerColumn(), 5);
    // Column 1 and row 40 / 16 = 2 give index 1 x 5 + 2 = 7.
    EXPECT_EQ(nameAt(s, 150, 40), "P07");
    // 23 presets in 5 rows: 5 columns, 2 shown; the bar is at the bottom.
    EXPECT_FLOAT_EQ(s->getTrackRect().y, 88.5f);
    EXPECT_FLOAT_EQ(s->getScrollStep(), 198.0f / 5);
    // Five columns with two shown allow an offset of at most 3, so 9 is cut to 3. The first
    // visible preset is then 3 x 5 = 15.
    s->setScrollOffset(9);
    draw();
    EXPECT_EQ(s->getScrollOffset(), 3) << "the last two columns";
    EXPECT_EQ(nameAt(s, 10, 5), "P15");
}

// Walks the choice of rows per column. At height 100 there are 6 rows, so two columns hold 12
// presets and the 13th costs a row. At height 16 there is a single row, and taking it away would
// leave none.
TEST_F(Selector, HorizontalLayoutRules) {
    struct Case {
        const char* scrollType;
        int columns;
        float height;
        int presets;
        int rows;
        const char* why;
    } cases[] = {
        {"horizontal", 2, 100, 12, 6, "all fit: no row given up"},
        {"horizontal", 2, 100, 13, 5, "too many: a row for the scroll bar"},
        {"auto", 2, 100, 3, 5, "auto always gives one up"},
        {"auto", 2, 16, 30, 1, "one line high: one row stays (no row would divide by zero)"},
        {"horizontal", 3, 16, 30, 1, "one line high and too many"},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each case uses its own module name, since make() creates a new list for every call and
        // the preset counts must not mix.
        OX_View_PresetSelector* s = make(OX_Rect{0, 0, 200, c.height}, c.presets, c.columns, c.scrollType,
                                         "List" + std::to_string(i++));
        EXPECT_EQ(s->getRowsPerColumn(), c.rows);
        EXPECT_EQ(nameAt(s, 5, 5), "P00");
        s->setProperty("Columns", 0, "1");
        s->setProperty("ScrollType", 0, c.scrollType);
        // With one column "auto" turns vertical, while "horizontal" stays horizontal whatever the
        // column count.
        EXPECT_EQ(s->isHorizontalLayout(), std::string(c.scrollType) == "horizontal") << "auto with one column";
        // The next case puts its selector at the same place, so this one is hidden first.
        s->setShown(false, OX_ViewControl::kAllLayers, false);
    }
}

// Presets that all fit in fewer columns than the selector has share its
// width among the columns they fill: a marked row's bar spans the list.
TEST_F(Selector, RowsThatFitInOneColumnSpanTheWholeWidth) {
    // Three presets fit in the 5 rows of one column, so only one of the two columns is shown and
    // it takes the full 200 px.
    OX_View_PresetSelector* s = make(OX_Rect{0, 0, 200, 100}, 3, 2, "auto");
    ASSERT_TRUE(s->isHorizontalLayout());
    EXPECT_EQ(s->shownColumns(3), 1);
    EXPECT_EQ(s->getColumnWidth(), 200);
    EXPECT_EQ(nameAt(s, 150, 20), "P01") << "the right half is the same row";
    // Once they no longer fit, every column is there again.
    OX_View_PresetSelector* full = make(OX_Rect{0, 0, 200, 100}, 8, 2, "auto", "Other");
    EXPECT_EQ(full->shownColumns(8), 2);
    EXPECT_EQ(full->getColumnWidth(), 100);
    // 8 presets need a second column again. The point is in column 1, row 20 / 16 = 1, so the
    // index is 5 + 1 = 6.
    EXPECT_EQ(nameAt(full, 150, 20), "P06");
}

// Changing the column count also changes what the scroll offset means, lines before and columns
// after, so setColumns() has to place the view anew. P30 sits in column 30 / 5 = 6, and with 8
// columns and 2 shown, 6 is also the last valid offset.
TEST_F(Selector, SetColumnsSwitchesAutoLayoutAndShowsTheCurrentPreset) {
    OX_View_PresetSelector* s = make(OX_Rect{0, 0, 200, 100}, 40, 1, "auto");
    list->loadPreset(rowNamed("P30"));
    EXPECT_FALSE(s->isHorizontalLayout());
    s->setColumns(2);
    EXPECT_TRUE(s->isHorizontalLayout());
    draw();
    EXPECT_EQ(nameAt(s, 10, 5), "P30") << "the current preset's column comes first";
}

// ---------------------------------------------------------------------------
// Mouse and keys

TEST_F(Selector, ClickLoadsThePresetInOneUndoStep) {
    OX_View_PresetSelector* s = make(OX_Rect{0, 0, 216, 160}, 25, 2);
    (void)s;
    // Column 1, row 2 of 13 lines: the same point as in the vertical layout test, so this loads
    // P15.
    b.press(120, 35);
    b.release(120, 35);
    // Part of a load may wait in the task queue, so the tasks are run before the engine's texts
    // and the undo steps are compared.
    b.vm.runQueuedTasks();
    EXPECT_EQ(list->getCurrentPresetName(), "P15");
    EXPECT_EQ(b.vi.text("PFile"), "P15.vxp");
    EXPECT_EQ(b.vi.text("PFold"), "/Local");
    EXPECT_EQ(b.undoNames(), (std::vector<std::string>{"preset"}));
    EXPECT_EQ(markedNames(), (std::vector<std::string>{"P15"}));
}

// A load reads the engine's whole state once (the state before it); undo
// brings back that state and the name, redo the loaded ones.
TEST_F(Selector, ALoadReadsTheStateOnceAndUndoRedoCrossIt) {
    make(OX_Rect{0, 0, 216, 160}, 25, 1);
    list->loadPreset(rowNamed("P03"));
    b.vm.runQueuedTasks();
    const std::vector<uint8_t> first = b.vi.state;
    // The count is taken after the first load, so that the difference further down belongs to the
    // second load alone.
    const int reads = b.vi.stateReads;
    // Rows are 16 high and 5 px lands inside a row, so 5 + 16 x n clicks row n of an unscrolled
    // one-column list. The other mouse tests use the same formula.
    b.press(10, 5 + 16 * 7);
    b.release(10, 5 + 16 * 7);
    b.vm.runQueuedTasks();
    ASSERT_EQ(list->getCurrentPresetName(), "P07");
    EXPECT_EQ(b.vi.stateReads - reads, 1) << "one read of the whole state per load";
    const std::vector<uint8_t> loaded = b.vi.state;
    ASSERT_NE(loaded, first);
    EXPECT_EQ(b.undoNames(), (std::vector<std::string>{"preset", "preset"}));

    b.vm.undo();
    b.vm.runQueuedTasks();
    // The list is given its timer tick by hand after each undo and redo, before its name is
    // compared. No real timer is relied on in the test.
    list->timerCallback();
    EXPECT_EQ(b.vi.state, first);
    EXPECT_EQ(list->getCurrentPresetName(), "P03");
    b.vm.redo();
    list->timerCallback();
    EXPECT_EQ(b.vi.state, loaded);
    EXPECT_EQ(list->getCurrentPresetName(), "P07");
    b.vm.undo();
    list->timerCallback();
    EXPECT_EQ(b.vi.state, first) << "a second undo of the same step";
    EXPECT_EQ(list->getCurrentPresetName(), "P03");
}

// Third argument of press(): 8 is Command and 1 is Shift. The expected vectors check the order of
// the marks as well, because Shift ranges and the dropping of newer marks depend on it.
TEST_F(Selector, CommandAndShiftClicksMark) {
    make(OX_Rect{0, 0, 216, 160}, 25, 1);
    b.press(10, 5 + 16 * 2);  // P02 loads
    b.press(10, 5 + 16 * 4, 8);
    b.press(10, 5 + 16 * 6, 8);
    EXPECT_EQ(markedNames(), (std::vector<std::string>{"P02", "P04", "P06"}));
    b.press(10, 5 + 16 * 4, 8);
    EXPECT_EQ(markedNames(), (std::vector<std::string>{"P02", "P06"})) << "Command-click unmarks";

    // A plain click inside a multi-selection keeps it and loads nothing.
    b.press(10, 5 + 16 * 6);
    EXPECT_EQ(list->getCurrentPresetName(), "P02");
    EXPECT_EQ(markedNames().size(), 2u);

    // Shift below the current preset: top-down; above: bottom-up, so the
    // clicked row is the newest mark either way.
    b.press(10, 5 + 16 * 5, 1);
    EXPECT_EQ(markedNames(), (std::vector<std::string>{"P06", "P02", "P03", "P04", "P05"}));
    b.press(10, 5 + 16 * 0, 1);
    EXPECT_EQ(markedNames().back(), "P00");
    // The upward range adds P02, P01, P00 in that order, which puts P02 third from the end.
    EXPECT_EQ(markedNames()[markedNames().size() - 3], "P02") << "from the current row upwards";
    // Shift on a marked row drops the newer marks.
    b.press(10, 5 + 16 * 4, 1);
    EXPECT_EQ(markedNames().back(), "P04");

}

// Key codes used here: 28 Left, 29 Right, 30 Up, 31 Down. 100 px height in "auto" gives 5 rows per
// column, so Left and Right move by 5 presets and Up and Down by 1.
TEST_F(Selector, ArrowKeysStepThroughThePresets) {
    OX_View_PresetSelector* s = make(OX_Rect{0, 0, 200, 100}, 23, 2, "auto");
    EXPECT_FALSE(list->isCurrentPresetListed());
    EXPECT_TRUE(s->handleKeyEvent(30, 0)) << "Up with nothing listed: nothing to do";
    EXPECT_EQ(list->getCurrentPresetName(), "...");
    EXPECT_TRUE(s->handleKeyEvent(31, 0));
    EXPECT_EQ(list->getCurrentPresetName(), "P00") << "Down with nothing listed loads the first row";
    EXPECT_TRUE(s->handleKeyEvent(31, 0));
    EXPECT_EQ(list->getCurrentPresetName(), "P01");
    EXPECT_TRUE(s->handleKeyEvent(29, 0));
    EXPECT_EQ(list->getCurrentPresetName(), "P06") << "Right: one column (5 rows) on";
    // P06 goes to P11 and then P16, which is in column 3. Two columns are shown, so the view must
    // start at column 2 to include it.
    EXPECT_TRUE(s->handleKeyEvent(29, 0));
    EXPECT_TRUE(s->handleKeyEvent(29, 0));
    EXPECT_EQ(list->getCurrentPresetName(), "P16");
    EXPECT_EQ(s->getScrollOffset(), 2) << "the view follows by columns";
    list->loadPreset(rowNamed("P02"));
    // 2 - 5 would be before the first preset. The key still counts as handled, whereas a key the
    // selector has no use for returns false, as 'x' does below.
    EXPECT_TRUE(s->handleKeyEvent(28, 0));
    EXPECT_EQ(list->getCurrentPresetName(), "P02") << "Left in the first column stays";
    EXPECT_FALSE(s->handleKeyEvent('x', 0));
}

TEST_F(Selector, ScrollBarWheelAndThumb) {
    OX_View_PresetSelector* s = make(OX_Rect{0, 0, 216, 160}, 60, 2);  // 30 lines, 10 shown
    // In the vertical layout a negative wheel step moves down the list. Offsets run from 0 to 30 -
    // 10 = 20.
    s->mouseWheel(-3, 0);
    EXPECT_EQ(s->getScrollOffset(), 3);
    s->mouseWheel(10, 0);
    EXPECT_EQ(s->getScrollOffset(), 0) << "not above the top";
    draw();
    // Below the thumb: a page on.
    b.press(208, 150);
    EXPECT_EQ(s->getScrollOffset(), 9) << "page = thumb height / step";
    draw();
    // Grab the thumb and drag it down by three steps, then far past the end.
    const OX_Rect thumb = s->getThumbRect();
    b.press(thumb.x + 2, thumb.y + 2);
    // The extra half pixel keeps the result from resting exactly on the border between two lines.
    // The drag counts from the offset at the press: 9 + 3 = 12.
    b.drag(thumb.x + 2, thumb.y + 2 + 3 * s->getScrollStep() + 0.5f);
    EXPECT_EQ(s->getScrollOffset(), 12);
    b.drag(thumb.x + 2, thumb.y + 500);
    EXPECT_EQ(s->getScrollOffset(), 20) << "the last page";
    b.release(thumb.x + 2, thumb.y + 500);
}

// Here a positive wheel step goes to later columns, the reverse of the vertical sign. The
// preference is set for the group "All" and turns the direction round, so one more step of the
// same sign goes back from 2 to 1.
TEST_F(Selector, HorizontalWheelFollowsTheSharedDirection) {
    OX_View_PresetSelector* s = make(OX_Rect{0, 0, 200, 100}, 40, 2, "horizontal");
    s->mouseWheel(2, 0);
    EXPECT_EQ(s->getScrollOffset(), 2);
    std::vector<OX_PreferenceDescriptor*> prefs;
    s->getPreferenceDescriptors(prefs);
    ASSERT_EQ(prefs.size(), 1u);
    EXPECT_STREQ(prefs[0]->name, "Scroll Horizontal");
    b.vm.setPreference("All", "Scroll Horizontal", "inverted", 0, 1, true);
    s->mouseWheel(1, 0);
    EXPECT_EQ(s->getScrollOffset(), 1);
}

// A list named "Presets" does exist, so this shows that the selector does not fall back to it when
// its own name finds nothing. Mouse and keys return false, which leaves the event unhandled.
TEST_F(Selector, WithoutAListItDrawsAndDoesNothing) {
    b.makeList("Presets", {"Local"});
    auto* s = b.add<OX_View_PresetSelector>(OX_Rect{0, 0, 100, 100});
    s->setListName("Nobody", nullptr);
    draw();
    EXPECT_EQ(s->getList(), nullptr);
    const vec2 p{10, 10};
    EXPECT_FALSE(s->mouseDown(&p, 0));
    EXPECT_FALSE(s->handleKeyEvent(31, 0));
    EXPECT_EQ(s->presetAtPoint(vec2{10, 10}), nullptr);
}

// ---------------------------------------------------------------------------
// Messages and saver

TEST_F(Selector, MessagesKeepTheViewInRange) {
    OX_View_PresetSelector* s = make(OX_Rect{0, 0, 216, 160}, 60, 2);
    s->setScrollOffset(20);
    // Fewer presets: the offset comes back into range without a draw.
    for (int i = 20; i < 60; ++i) fs::remove(b.dir(*list, "Local") + "/P" + std::to_string(i) + ".vxp");
    list->rebuildPresetList(true);  // message 72 with the module name
    EXPECT_EQ(s->getScrollOffset(), 0);

    // One marked row (message 127) scrolls to the current preset.
    b.addPresets(*list, "Local", 60);
    list->loadPreset(rowNamed("P45"));
    // Puts the view back to the top, so that the scrolling checked next comes from the message and
    // not from the load.
    s->setScrollOffset(0);
    list->sendPresetListViewUpdate();
    EXPECT_EQ(s->getScrollOffset(), 15 - 10 + 1) << "line 15 of column 2 at the bottom";
}

TEST_F(Selector, ASaverHearsTheNameOfEachLoadedPreset) {
    // Writes down port and name of each call, so the test sees both how often the saver was told
    // and with what.
    struct Saver : OX_PresetNameTarget {
        bool setPresetName(int32_t port, const std::string& name) override {
            names.push_back(std::to_string(port) + ":" + name);
            return true;
        }
        std::vector<std::string> names;
    } saver;
    ModulePresetList& l = b.makeList("Osc1", {"Local"}, 2);
    l.setMaxNameLength(6);
    // "A" and "B" take one byte each and the euro sign three, which is exactly the 5 allowed. The
    // cut falls after it, and "CD" is lost. A limit inside the euro sign would have to drop the
    // whole character.
    velorin::test::writeFile(b.dir(l, "Local") + "/AB€CD.vxp", "#OX=Velorin\nstate");
    velorin::test::writeFile(b.dir(l, "Local") + "/Zz.vxp", "#OX=Velorin\nstate");
    l.rebuildPresetList(false);
    auto* s = b.add<OX_View_PresetSelector>(OX_Rect{0, 0, 200, 100});
    s->setListName("Osc1", &saver);
    draw();
    b.press(20, 5);
    s->handleKeyEvent(31, 0);
    EXPECT_EQ(saver.names, (std::vector<std::string>{"0:AB€", "0:Zz"}))
        << "cut to 5 bytes on a character boundary; the keys pass the list's name on";
}

// A module saver points the selector at its list through the list-target
// interface; once the saver is deleted the selector tells nobody.
TEST_F(Selector, ASaverControlTargetsTheSelectorUntilItIsDeleted) {
    // A saver that is a view control as well, so it can be destroyed through the view while the
    // selector still points to it.
    struct SaverControl : viewtest::TestControl, OX_PresetNameTarget {
        using viewtest::TestControl::TestControl;
        bool setPresetName(int32_t, const std::string& name) override {
            names.push_back(name);
            return true;
        }
        std::vector<std::string> names;
    };
    ModulePresetList& l = b.makeList("Osc1", {"Local"}, 2);
    b.addPresets(l, "Local", 3);
    auto* s = b.add<OX_View_PresetSelector>(OX_Rect{0, 0, 200, 100});
    auto* saver = b.add<SaverControl>(OX_Rect{0, 150, 20, 20});
    // Used through the interface, which is the way a saver reaches the selector without knowing
    // its class.
    OX_PresetListTarget* target = s;
    target->setTargetPresetList("Osc1", saver);
    EXPECT_EQ(target->getTargetOwnerSaver(), saver);
    draw();
    b.press(20, 5);
    EXPECT_EQ(saver->names, (std::vector<std::string>{"P00"}));

    saver->destroyControl();
    EXPECT_EQ(target->getTargetOwnerSaver(), nullptr);
    b.press(20, 5 + 16);  // loads, and tells no deleted saver
    EXPECT_EQ(l.getCurrentPresetName(), "P01");
}

// ---------------------------------------------------------------------------
// Context menu

TEST_F(Selector, ContextMenuOfAListWithoutDatabase) {
    // Flag 2 in press() opens the context menu. The presenter keeps the shown menu as text in
    // `dump`, and each new menu replaces it, so the dump is compared before the next press.
    OX_View_PresetSelector* s = make(OX_Rect{0, 0, 216, 160}, 5, 1);
    b.press(10, 5 + 16 * 1, 2);
    EXPECT_EQ(menus.dump, selectorGolden("menu_row.txt"));
    EXPECT_TRUE(s->getMenuRowPath().empty()) << "the frame goes when the menu closes";

    // y 150 is in row 9, past the five presets, so this is the menu for empty space.
    b.press(10, 150, 2);
    EXPECT_EQ(menus.dump, selectorGolden("menu_empty.txt"));

    list->setMarkedPresetsFromList(false);
    b.press(10, 5 + 16 * 1, 2);
    EXPECT_EQ(menus.dump, selectorGolden("menu_multi.txt"));
}

TEST_F(Selector, MenuActionsWorkOnTheTargets) {
    make(OX_Rect{0, 0, 216, 160}, 5, 1);
    list->markPreset(rowNamed("P01"), false);
    list->markPreset(rowNamed("P03"), false);
    // The choice is queued first, because the press opens the menu and the presenter answers it
    // during that call.
    menus.choose("Copy to User Folder");
    // The click is on P03, which is marked, so the action takes both marked presets. That makes
    // the two files counted in "User".
    b.press(10, 5 + 16 * 3, 2);
    // "Always Save Into User Folder": the copies go to "User".
    EXPECT_EQ(std::distance(fs::directory_iterator(b.dir(*list, "User")), fs::directory_iterator()), 2);

    // On an unmarked row only that row.
    list->clearMarkedPresets(false);
    menus.choose("Select All");
    b.press(10, 5, 2);
    // Compared with the item count rather than 5, since the copies made above may have changed
    // what the list holds.
    EXPECT_EQ(list->getMarkedPaths().size(), list->getItems().size());
    menus.choose("Deselect");
    b.press(10, 5, 2);
    EXPECT_TRUE(list->getMarkedPaths().empty());

    // Show in File Manager reveals the row's folder.
    std::vector<std::string> launched;
    // Replaces the real launcher, so no file manager is started. The hook holds a reference to
    // `launched` and is taken out again below, while that vector still exists.
    platform::os::setLauncherForTesting([&](const std::vector<std::string>& argv) {
        launched.push_back(argv.back());
        return true;
    });
    menus.choose("Show in File Manager");
    b.press(10, 5, 2);
    platform::os::setLauncherForTesting({});
    // Without a desktop session nothing is launched at all.
    if (!launched.empty()) {
        EXPECT_EQ(launched, (std::vector<std::string>{b.dir(*list, "Local")}));
    }
}

TEST_F(Selector, RenameFindsTheRowAgainByPath) {
    make(OX_Rect{0, 0, 216, 160}, 3, 1);
    // The answer names the button and the text to fill in. Like the menu choice, it must be queued
    // before the press that leads to the dialog.
    dialogs.answer("Rename", {{"NameText", "Lead"}});
    menus.choose("Rename...");
    b.press(10, 5 + 16, 2);
    EXPECT_EQ(dialogs.lastDialog(), "OX_View_PresetSelector.rename");
    EXPECT_EQ(dialogs.lastValues().at("NameText"), "P01");
    EXPECT_EQ(dialogs.lastValues().at("NameSize"), "32");
    EXPECT_TRUE(fs::exists(b.dir(*list, "Local") + "/Lead.vxp"));

    // Blank or unchanged names do nothing; a row gone meanwhile neither.
    for (const char* typed : {"  ", "Lead"}) {
        dialogs.answer("Rename", {{"NameText", typed}});
        menus.choose("Rename...");
        b.press(10, 5, 2);
    }
    EXPECT_TRUE(fs::exists(b.dir(*list, "Local") + "/Lead.vxp"));
    EXPECT_EQ(list->getItems().size(), 3u);
}

TEST_F(Selector, EditMenuChoosesTheColumns) {
    OX_View_PresetSelector* s = make(OX_Rect{0, 0, 200, 100}, 23, 1, "auto");
    OX_ViewMan::MenuEntry entry{};
    // The entry id carries two values: the column count in the upper 16 bits and the kind of item
    // in the lower ones. With 3 columns "auto" becomes horizontal.
    entry.id = (3 << 16) | OX_View_PresetSelector::kItemKindColumns;
    vec2 p{5, 5};
    s->handleMenuItem(&p, OX_View_PresetSelector::kEditMenuId, 3, &entry);
    EXPECT_EQ(s->getColumns(), 3);
    EXPECT_TRUE(s->isHorizontalLayout());
    entry.id = (7 << 16) | OX_View_PresetSelector::kItemKindColumns;
    // An id with 7 columns is still reported as handled, though the column count does not change.
    EXPECT_TRUE(s->handleMenuItem(&p, OX_View_PresetSelector::kEditMenuId, 3, &entry));
    EXPECT_EQ(s->getColumns(), 3) << "other counts only ask for a module";
}

// ---------------------------------------------------------------------------
// Clipboard and drag and drop

TEST_F(Selector, CopyAndPasteKeysCopyTheFiles) {
    // Flag 8 is Command. With nothing marked the copy key is still taken but leaves the clipboard
    // empty. 'c' and 'C' work alike, and Shift added to paste makes the key unhandled.
    OX_View_PresetSelector* s = make(OX_Rect{0, 0, 216, 160}, 3, 1);
    EXPECT_TRUE(s->handleKeyEvent('c', 8));
    EXPECT_TRUE(b.vm.getClipboard().items().empty()) << "nothing marked";
    list->markPreset(rowNamed("P00"), false);
    list->markPreset(rowNamed("P02"), false);
    EXPECT_TRUE(s->handleKeyEvent('C', 8));
    ASSERT_EQ(b.vm.getClipboard().items().size(), 2u);
    EXPECT_EQ(b.vm.getClipboard().items()[1].getPath(std::nullopt), b.dir(*list, "Local") + "/P02.vxp");

    // Paste writes into the selected folder, so "User" is selected first. Pasting a second time
    // meets its own files there, which is what leads to "P02 2.vxp".
    list->setSelectedFolder(list->findFolderByDBPath("/User"), false);
    EXPECT_TRUE(s->handleKeyEvent('v', 8));
    EXPECT_TRUE(fs::exists(b.dir(*list, "User") + "/P00.vxp"));
    EXPECT_TRUE(s->handleKeyEvent('v', 8));
    EXPECT_TRUE(fs::exists(b.dir(*list, "User") + "/P02 2.vxp")) << "a taken name is numbered";
    EXPECT_FALSE(s->handleKeyEvent('v', 8 | 1));
}

TEST_F(Selector, DragItemsOnePerPresetOrOnePromisedZip) {
    OX_View_PresetSelector* s = make(OX_Rect{0, 0, 200, 100}, 12, 2, "horizontal");
    // P07 is marked before P01 on purpose: the drag items follow the order of marking, not the
    // order of rows.
    list->markPreset(rowNamed("P07"), false);
    list->markPreset(rowNamed("P01"), false);
    OX_Clipboard::Clipboard plain;
    s->writeItems(plain);
    ASSERT_EQ(plain.items().size(), 2u);
    EXPECT_EQ(plain.items()[0].getPath(std::nullopt), b.dir(*list, "Local") + "/P07.vxp");
    EXPECT_EQ(*plain.items()[0].findUserData<int>(OX_Clipboard::kDropSource), 2);
    const auto* where = plain.items()[0].findUserData<vecT<float>>(OX_Clipboard::kPathItemPosition);
    ASSERT_NE(where, nullptr);
    // 12 presets fill 2 columns of 6 rows exactly, so no row goes to a scroll bar. P07 is at
    // column 1 (x 100) and row 1 (y 16), and the position lies 8 px inside the row on both axes.
    EXPECT_FLOAT_EQ(where->x, 100 + 8) << "P07: column 1, row 1 of 6";
    EXPECT_FLOAT_EQ(where->y, 16 + 8);

    // Shift+Command: one promised archive of the files as marked at the press.
    fs::create_directories(b.dir(*list, "Other"));
    velorin::test::writeFile(b.dir(*list, "Other") + "/P07.vxp", "other folder");
    // The first item, P00, is marked as the third preset. The press with Shift and Command on that
    // row then makes writeItems() offer one archive instead of single files.
    list->markPreset(list->getItems().data(), false);
    b.press(10, 5, 1 | 8);
    OX_Clipboard::Clipboard packed;
    s->writeItems(packed);
    ASSERT_EQ(packed.items().size(), 1u);
    EXPECT_EQ(packed.items()[0].getUserData<std::string>(OX_Clipboard::kDropName), "Presets.zip");
    // The marks go away before the promise is fulfilled. The archive must still hold the three
    // presets, so the promise has to carry its own list of paths.
    list->clearMarkedPresets(false);
    const std::string out = velorin::test::makeTempDir("drop");
    const auto first = packed.items()[0].fulfilPromise(out, std::nullopt);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, out + "/Presets.zip");
    // A promise can be fulfilled more than once. The first archive is still in the folder, so the
    // second gets a number instead of overwriting it.
    EXPECT_EQ(packed.items()[0].fulfilPromise(out, std::nullopt).value_or(""), out + "/Presets 2.zip");
    std::unique_ptr<OX_FileArchive::Reader> zip = OX_FileArchive::Reader::create(*first);
    ASSERT_TRUE(zip && zip->load(*first, OX_FileArchive::Reader::RootPathType::Contents));
    // Compared as a set, so the order of the entries in the archive does not matter.
    std::set<std::string> names;
    for (const auto& e : zip->entries()) names.insert(e.path);
    EXPECT_EQ(names, (std::set<std::string>{"P07.vxp", "P01.vxp", "P00.vxp"}));

    // Same names from two folders are numbered.
    const auto twice = OX_View_PresetSelector::packPresets(
        {b.dir(*list, "Local") + "/P07.vxp", b.dir(*list, "Other") + "/P07.vxp"}, out);
    ASSERT_TRUE(twice);
    zip = OX_FileArchive::Reader::create(*twice);
    ASSERT_TRUE(zip && zip->load(*twice, OX_FileArchive::Reader::RootPathType::Contents));
    names.clear();
    for (const auto& e : zip->entries()) names.insert(e.path);
    EXPECT_EQ(names, (std::set<std::string>{"P07.vxp", "P07 2.vxp"}));
    // An empty result stands for failure: here the target folder does not exist, and in the next
    // check the one source file does not.
    EXPECT_FALSE(OX_View_PresetSelector::packPresets({b.dir(*list, "Local") + "/P01.vxp"}, out + "/missing/folder"));
    EXPECT_FALSE(OX_View_PresetSelector::packPresets({out + "/gone.vxp"}, out)) << "nothing to pack: no file";
}

// A file folder that takes every drop and copies the dragged file in.
struct SelectorTakingFolder : PresetFSFolder {
    using PresetFSFolder::PresetFSFolder;
    OX_DragDrop::DropStatus checkDrop(OX_DragDrop::Session*) override { return {1, "Copy To {folder}", "", "", 4}; }
    std::vector<std::string> handleDrop(OX_DragDrop::Session* session) override {
        const std::string from = session->clipboard().items().at(0).getPath(std::nullopt).value();
        const std::string to = (getDirectory() / "Dropped.vxp").string();
        fs::copy_file(from, to);
        return {to};
    }
};

// Checks the order of the drop rules: first a file the list can take, then where the drag comes
// from, then the selected folder. The clipboard is changed one step at a time, so each answer has
// a single cause.
TEST_F(Selector, DropsAreCheckedInOrderThenTheFolderDecides) {
    OX_View_PresetSelector* s = make(OX_Rect{0, 0, 216, 160}, 30, 1);
    // This folder points at the directory of "Local" on disk, so a file dropped into it lands
    // beside the presets that are already there.
    list->getRoot()->addChild(std::make_unique<SelectorTakingFolder>("Taking", b.dir(*list, "Local")));
    list->getRoot()->addChild(std::make_unique<PresetVirtualFolder>("Virtual"));
    list->setSelectedFolder(list->findFolderByDBPath("/Taking"), false);
    OX_View_PresetSelector* other = b.add<OX_View_PresetSelector>(OX_Rect{0, 170, 100, 20});
    b.makeList("Osc1", {"Local"}, 2);
    other->setListName("Osc1", nullptr);

    OX_DragDrop::SessionCore core;
    OX_DragDrop::Session session(&core);
    // Asks afresh each time. The session works on `core`, so changes to its clipboard count at the
    // next call.
    const auto answer = [&] { return s->validateDrop(session).text; };
    EXPECT_EQ(answer(), "Not Allowed") << "no file the list takes";
    OX_Clipboard::Item item;
    item.addFile(b.dir(*list, "Local") + "/P00.vxp", OX_Clipboard::typeForPath("a.vxp", OX_Clipboard::Patch).value());
    core.clipboard.addItem(std::move(item));
    // The initiator is the control the drag started from. `other` shows the list of "Osc1", so its
    // presets are refused although the file type fits.
    core.clipboard.setInitiator(other);
    EXPECT_EQ(answer(), "Not Allowed") << "from another module's selector";
    core.clipboard.setInitiator(nullptr);
    EXPECT_EQ(answer(), "Copy To {folder}") << "from outside: the selected folder decides";
    core.clipboard.setInitiator(s);
    EXPECT_EQ(answer(), "Copy To {folder}");
    // The folder tree of this list labels its drags with the preset type.
    auto* tree = b.add<OX_View_PresetManager>(OX_Rect{0, 200, 100, 50});
    tree->setPresetListName(list->getModuleName());
    // Makes sure the next check means something: the tree's label differs from the selector's, so
    // the drop cannot be accepted just because the labels are equal.
    ASSERT_NE(tree->getDragLabel(), s->getDragLabel());
    core.clipboard.setInitiator(tree);
    EXPECT_EQ(answer(), "Copy To {folder}") << "from this list's folder tree";
    core.clipboard.setInitiator(s);

    // The dropped file is brought into view.
    EXPECT_TRUE(s->performDrop(session));
    // The copied file is new on disk, so the list is read again before the selector can show it as
    // a row.
    list->rebuildPresetList(true);
    draw();
    EXPECT_TRUE(s->isAnyPresetFileVisible({"Dropped.vxp"}) || s->getScrollOffset() > 0);

    // Same file and same source as the accepted drop. Only the folder changed, so the refusal is
    // the virtual folder's doing, and performDrop() refuses as well.
    list->setSelectedFolder(list->findFolderByDBPath("/Virtual"), false);
    EXPECT_EQ(answer(), "Not Allowed") << "the selected folder holds no files";
    EXPECT_FALSE(s->performDrop(session));
}

// ---------------------------------------------------------------------------
// Pictures

TEST_F(Selector, Goldens) {
    // Makes a named colour from an RGBA value with alpha in the lowest byte, so "ff" at the end
    // means opaque.
    auto colour = [&](const char* name, uint32_t rgba) {
        auto* c = new OX_Colour(&b.vm, name, rgba);
        b.vm.addColour(c);  // owned by the view manager
        return c;
    };
    OX_View_PresetSelector* s = make(OX_Rect{4, 4, 216, 160}, 25, 2);
    s->setColour(colour("bg", 0x20242aff), OX_View_PresetSelector::kBackground);
    s->setColour(colour("fg", 0xd8dce0ff), OX_View_PresetSelector::kText);
    s->setColour(colour("hb", 0x3d6fb0ff), OX_View_PresetSelector::kHiliteBack);
    s->setColour(colour("ht", 0xffffffff), OX_View_PresetSelector::kHiliteText);
    s->setColour(colour("sb", 0x5a6068ff), OX_View_PresetSelector::kScrollBorder);
    s->setColour(colour("sc", 0x8a9098ff), OX_View_PresetSelector::kScrollBar);
    // P03 is loaded and P14 only marked, so the picture shows a highlighted row in each of the two
    // columns.
    list->loadPreset(rowNamed("P03"));
    list->markPreset(rowNamed("P14"), false);
    draw();
    EXPECT_TRUE(b.golden("presetselector/vertical.png"));

    s->setProperty("ScrollType", 0, "horizontal");
    // 25 presets exceed 2 columns of 10 rows, so 9 rows remain beside the scroll bar and there are
    // 3 columns. Offset 1 is the furthest and starts at P09: P14 stays in the picture, P03 is out
    // of it.
    s->setScrollOffset(1);
    draw();
    EXPECT_TRUE(b.golden("presetselector/horizontal.png"));

    // Builds the names with the same two-digit padding as the files have. The list is then rebuilt
    // and drawn with no presets at all.
    for (int i = 0; i < 25; ++i) fs::remove(b.dir(*list, "Local") + "/P" + (i < 10 ? "0" : "") + std::to_string(i) + ".vxp");
    list->rebuildPresetList(true);
    draw();
    EXPECT_TRUE(b.golden("presetselector/empty.png"));
}
