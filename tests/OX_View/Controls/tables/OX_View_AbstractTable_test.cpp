// The table framework over a small table of float rows: rows, pages and
// chains, layout and properties, the edit menu, drawing and mouse input.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "OX_View/Controls/common/ControlTestKit.h"
#include "OX_View/Controls/tables/OX_View_AbstractTable.h"
#include "OX_View/Controls/containers/OX_View_Pane.h"
#include "OX_View/graphics/OX_Colour.h"

using controltest::Bench;
using controltest::TextContext;
using viewtest::Quiet;

namespace {

// One table row as plain data: the drag limits and the double-click default sit beside the value,
// so each test can give a row its own range. The order of the fields matters, because the tests
// fill rows with brace lists such as {0, -1, 1, 0, 0}.
struct Row {
    float value, minimum, maximum, def;
    int32_t pick;
};

// Indexed by Row::pick, so its three entries must match the 0 to 2 range that RowsPick allows and
// the count of 3 passed to the Enum column.
const OX_String32 kPickNames[] = {"zero", "one", "two"};

// Connects a float column to the shared row list. An index equal to the row count is legal here:
// it is the extra row, which has no data behind it, so reads give zeros, writes are dropped and
// hasNoValue answers true.
class RowsFloat : public DragFloatValueInteraction {
public:
    RowsFloat(std::vector<Row>* r, int32_t dir) : DragFloatValueInteraction(dir), rows(r) {}
    // Refuses the extra row before any limits are loaded. For a data row, loadLimits has to run
    // before the drag starts, since minimum, maximum and default differ from row to row.
    bool onMouseDown(const vec2*, uint32_t modifiers, int32_t r) override {
        if (r >= static_cast<int32_t>(rows->size())) return false;
        loadLimits(r, modifiers);
        return true;
    }
    float getValue(int32_t r) override { return at(r).value; }
    void setValue(int32_t r, float v) override {
        if (r < static_cast<int32_t>(rows->size())) (*rows)[static_cast<size_t>(r)].value = v;
    }
    float getMinimum(int32_t r) override { return at(r).minimum; }
    float getMaximum(int32_t r) override { return at(r).maximum; }
    float getDefault(int32_t r) override { return at(r).def; }
    bool hasNoValue(int32_t r) override { return r >= static_cast<int32_t>(rows->size()); }
    // Returns a copy, and a zeroed Row for an index outside the list, so the getters need no
    // checks of their own. Changes to the result are lost; writing goes through setValue.
    Row at(int32_t r) { return r >= 0 && r < static_cast<int32_t>(rows->size()) ? (*rows)[static_cast<size_t>(r)] : Row{}; }
    std::vector<Row>* rows;
};

// Same idea for the enum column, but with one fixed range for all rows: factor 0.1 and limits 0 to
// 2 go to the base class. The display index is the value itself, so pick 2 shows "two".
class RowsPick : public DragIntValueInteraction {
public:
    explicit RowsPick(std::vector<Row>* r) : DragIntValueInteraction(0.1f, 0, 2), rows(r) {}
    int32_t getValue(int32_t r) override {
        return r >= 0 && r < static_cast<int32_t>(rows->size()) ? (*rows)[static_cast<size_t>(r)].pick : 0;
    }
    void setValue(int32_t r, int32_t v) override { (*rows)[static_cast<size_t>(r)].pick = v; }
    int32_t getDisplayIndex(int32_t r) override { return getValue(r); }
    std::vector<Row>* rows;
};

// Logs the data index of each click and returns false. It does no range check on purpose of the
// log: a click on the extra row of a four-row table must arrive as 4.
class CountingTrigger : public AbstractTriggerColumnInteraction {
public:
    explicit CountingTrigger(std::vector<int32_t>* h) : hits(h) {}
    bool onMouseDown(const vec2*, uint32_t, int32_t r) override {
        hits->push_back(r);
        return false;
    }
    std::vector<int32_t>* hits;
};

// Rows live in the test; every table of a chain shows the same list.
class TestTable : public OX_View_AbstractTableControl {
public:
    // The base class is built first, from columns and a button made on the spot. updateLayout
    // waits for the constructor body, where rows is set and virtual calls such as getNumRows reach
    // this class.
    TestTable(OX_ViewMan* vm, const OX_Rect& r, std::vector<Row>* data, std::vector<int32_t>* hits)
        : OX_View_AbstractTableControl(vm, r, makeColumns(data, hits), {new TableToolbarAddRowButton("Add", new TableAddRowInteraction, 0)}),
          rows(data) {
        updateLayout();
    }
    // Static because it runs while the base class is still being constructed, before rows exists.
    // Each call makes new columns and interactions, so tables share only the row data. The tests
    // address columns by their place here: 0 Pick, 1 Amount, 2 Value, 3 the trigger.
    static std::vector<AbstractTableColumn*> makeColumns(std::vector<Row>* data, std::vector<int32_t>* hits) {
        return {new GenericTableColumn_Enum("Pick", 1, 0, new RowsPick(data), kPickNames, 3),
                new GenericTableColumn_FloatValueSlider("Amount", 1, 1, new RowsFloat(data, 1)),
                new GenericTableColumn_FloatValueDisplay("Value", 1, 2, new RowsFloat(data, 0)),
                new GenericTableColumn_NoHeaderTrigger("", 1, 3, new CountingTrigger(hits), "deleteRow")};
    }
    const char* getTypeName() override { return "TestTable"; }
    int32_t getNumRows() override { return static_cast<int32_t>(rows->size()); }
    void rebuildRows() override { ++rebuilds; }
    std::vector<Row>* rows;
    int32_t rebuilds = 0;
};

// A window with one to three tables over one row list. The tables hold the addresses of rows and
// hits, so a bench must stay where it was built and not be copied.
struct TableBench {
    explicit TableBench(int32_t count, int tables = 1, float w = 420, float h = 420) : b(w, h) {
        // Values cycle through 0, 0.25, 0.5, 0.75 and 1, picks through 0, 1 and 2. Row 1 thus
        // starts at value 0.25 and pick 1, which the mouse test counts on.
        for (int32_t i = 0; i < count; ++i) rows.push_back({0.25f * static_cast<float>(i % 5), 0, 1, 0.5f, i % 3});
        for (int i = 0; i < tables; ++i) {
            // Tables stand 200 pixels apart, at y 10, 210 and 410, and are named T1, T2 and T3,
            // the names used for master tables, menu entries and action ids.
            auto* t = new TestTable(&b.vm, OX_Rect{10, 10 + 200.0f * static_cast<float>(i), 300, 100}, &rows, &hits);
            t->setName(("T" + std::to_string(i + 1)).c_str());
            b.root->addSubControl(t, OX_ViewControl::kAllLayers, false);
            t->setEditMode(false);
            t->setShown(true, OX_ViewControl::kAllLayers, false);
            t->createPageActions();
            list.push_back(t);
        }
    }
    // Translates each visible row to its data index, so paging, scrolling and the extra row can
    // all be checked as one list.
    std::vector<int32_t> shownIndexes(OX_View_AbstractTableControl* t) {
        std::vector<int32_t> out;
        for (int32_t r = 0; r < t->getNumRowsShown(); ++r) out.push_back(t->dataIndexOfRow(r));
        return out;
    }
    // Row-number texts drawn by the table.
    std::vector<std::string> drawnNumbers(OX_View_AbstractTableControl* t) {
        TextContext c;
        t->draw(&c);
        std::vector<std::string> out;
        // A row number starts with a digit and has no decimal point. That drops values such as
        // "0.25", pick names and headers. The cast matters because isdigit is undefined for
        // negative char values.
        for (const auto& d : c.drawn)
            if (!d.text.empty() && std::isdigit(static_cast<unsigned char>(d.text[0])) &&
                d.text.find('.') == std::string::npos)
                out.push_back(d.text);
        return out;
    }
    // Both ends are included: range(0, 14) has 15 entries, one full table.
    std::vector<int32_t> range(int32_t from, int32_t to) {
        std::vector<int32_t> out;
        for (int32_t i = from; i <= to; ++i) out.push_back(i);
        return out;
    }
    Quiet quiet;
    Bench b;
    std::vector<Row> rows;
    std::vector<int32_t> hits;
    std::vector<TestTable*> list;
};

}  // namespace

TEST(AbstractTable, ExtraRowOnAStandAloneTableShowsTheLastRowsAndOneMore) {
    // A table shows 15 rows. The extra row makes 41, so the last page starts at 41 - 15 = 26 and
    // ends at index 40, one past the last data row.
    TableBench t(40);
    TestTable* table = t.list[0];
    table->refreshRows(true);
    EXPECT_EQ(table->getFirstRow(), 26);
    EXPECT_EQ(t.shownIndexes(table), t.range(26, 40));
    std::vector<std::string> expected;
    // Drawn numbers count from 1, so indexes 26 to 40 appear as 27 to 41.
    for (int32_t n = 27; n <= 41; ++n) expected.push_back(std::to_string(n));
    EXPECT_EQ(t.drawnNumbers(table), expected);
    // Without the extra row the last page ends at the last data row.
    table->refreshRows(false);
    // 40 - 15 = 25.
    EXPECT_EQ(table->getFirstRow(), 25);
}

TEST(AbstractTable, ThreeChainedTablesPageThroughFiftyRows) {
    // Three tables of 15 show 45 of the 50 rows, which leaves five for a second page.
    TableBench t(50, 3);
    t.list[1]->setProperty("masterTable", 0, "T1");
    t.list[2]->setProperty("masterTable", 0, "T2");
    ASSERT_EQ(t.list[2]->getRootTable(), t.list[0]);
    EXPECT_EQ(t.list[2]->getLastPage(), 1);
    EXPECT_EQ(t.shownIndexes(t.list[0]), t.range(0, 14));
    EXPECT_EQ(t.shownIndexes(t.list[2]), t.range(30, 44));

    // A data row selected in the second table stays selected across pages.
    t.list[1]->selectRow(3, true, true);
    // The second table starts at data row 15, so its row 3 is 15 + 3 = 18.
    EXPECT_EQ(t.list[1]->getSelectedDataIndex(), 18);

    // The page action pages the whole chain; paging past the end stops.
    View_ButtonAction* next = t.list[0]->findAction("T1:next Page");
    ASSERT_NE(next, nullptr);
    next->executeAction(nullptr);
    EXPECT_EQ(t.list[0]->getPage(), 1);
    // Page 1 starts at 15, not at 45: the first two tables repeat rows 15 to 44, and the third
    // shows the remaining five.
    EXPECT_EQ(t.shownIndexes(t.list[0]), t.range(15, 29));
    EXPECT_EQ(t.shownIndexes(t.list[1]), t.range(30, 44));
    EXPECT_EQ(t.shownIndexes(t.list[2]), t.range(45, 49));
    // Data row 18 now lies in the first table, so the selection has moved there and the second
    // table reports -1. Selection follows the data, not the place on screen.
    EXPECT_EQ(t.list[0]->getSelectedDataIndex(), 18);
    EXPECT_EQ(t.list[1]->getSelectedRow(), -1);
    next->executeAction(nullptr);
    EXPECT_EQ(t.list[0]->getPage(), 1);

    // setPage on a continuation pages the root; the selection follows back.
    t.list[2]->setPage(0);
    EXPECT_EQ(t.list[0]->getPage(), 0);
    EXPECT_EQ(t.list[1]->getSelectedDataIndex(), 18);
    t.list[0]->findAction("T1:previous Page")->executeAction(nullptr);
    EXPECT_EQ(t.list[0]->getPage(), 0);
    // A renamed table renames its actions' ids.
    t.list[0]->setName("First");
    EXPECT_NE(t.list[0]->findAction("First:next Page"), nullptr);
}

TEST(AbstractTable, ChainsNeverLoopAndDropDeletedNeighbours) {
    TableBench t(5, 3);
    TestTable *a = t.list[0], *b = t.list[1], *c = t.list[2];
    // The table called on becomes the master and the argument its continuation. The result tells
    // whether the link was made.
    EXPECT_TRUE(a->attachContinuationTable(b));
    // B -> A would make A its own master through B.
    EXPECT_FALSE(b->attachContinuationTable(a));
    EXPECT_EQ(a->getMasterTable(), nullptr);
    EXPECT_FALSE(a->attachContinuationTable(a));
    // A new master unlinks the old one.
    EXPECT_TRUE(c->attachContinuationTable(b));
    EXPECT_EQ(a->getContinuationTable(), nullptr);
    EXPECT_EQ(b->getMasterTable(), c);
    // With c as its only predecessor, b starts after as many rows as c can display.
    EXPECT_EQ(b->getRowsBefore(), c->getMaxDisplayedRows());
    c->destroyControl();
    EXPECT_EQ(b->getMasterTable(), nullptr);
    // An unknown name leaves the table without a master.
    b->setProperty("masterTable", 0, "Missing");
    EXPECT_EQ(b->getMasterTable(), nullptr);
}

TEST(AbstractTable, PropertiesLayoutAndScriptLines) {
    TableBench t(3, 2);
    TestTable* table = t.list[0];
    OX_PropertyDescriptor d[OX_ViewControl::kMaxDescriptors];
    const int32_t n = table->getPropertyDescriptors(d);
    std::vector<std::string> names;
    // Skips the first four descriptors and checks the names after them. The vectors are compared
    // entry by entry, so the order is fixed as well.
    for (int32_t i = 4; i < n; ++i) names.emplace_back(d[i].name);
    // Columns and buttons build names from their own titles: "Pick" gives widthPick, "Add" gives
    // widthAdd and offsetXAdd. The trigger column has an empty title, hence the bare "width".
    const std::vector<std::string> expected{
        "headerFontSize", "maxDisplayedRows", "gapYRow", "gapXColumn", "rowHeightFactor", "headerOffsetY",
        "offsetYToolbar", "offsetXRowIndex", "widthScrollbar", "offsetXScrollbar", "widthPick", "widthAmount",
        "valueBarHeightShrink", "valueBarHeightYOffset", "widthValue", "width", "widthAdd", "offsetXAdd"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(table->getMaxDisplayedRows(), 15);
    EXPECT_FLOAT_EQ(table->getRowHeight(), 9 * 1.2f);

    // Layout: columns side by side, the trigger square, scroll bar after them.
    table->setProperty("gapXColumn", 0, "4");
    const auto& cols = table->getColumns();
    EXPECT_FLOAT_EQ(cols[0]->getOffsetX(), 10);
    // 10 + 100 + 4: the first column's offset, its width and the gap just set.
    EXPECT_FLOAT_EQ(cols[1]->getOffsetX(), 114);
    EXPECT_FLOAT_EQ(cols[3]->getWidth(), table->getRowHeight());
    EXPECT_FLOAT_EQ(table->getScrollbarX(), cols[3]->getOffsetX() + cols[3]->getWidth() + 4);
    EXPECT_FLOAT_EQ(table->getRect()->w, std::trunc(table->getScrollbarX() + 10 + 5));

    // The old text names, and the lines that name other controls.
    table->setProperty("displayTextAlignment", 0, "2");
    EXPECT_EQ(table->getFontAlignment(), 2);
    t.list[1]->setProperty("masterTable", 0, "T1");
    t.list[1]->setProperty("deleteAllPane", 0, "T1");
    const std::string script = t.b.writePanel();
    // The closing quote is left out of the search, so the value may be written as 4 or with
    // decimals.
    EXPECT_NE(script.find("name='gapXColumn' id='0' value='4"), std::string::npos);
    EXPECT_NE(script.find("\nPROPERTY control='T2' name='deleteAllPane' id='1' value='T1'"), std::string::npos);
    EXPECT_NE(script.find("\nPROPERTY control='T2' name='masterTable' id='1' value='T1'"), std::string::npos);
    // headerFontSize was not changed in this test, and such a property gets no line in the script.
    EXPECT_EQ(script.find("name='headerFontSize'"), std::string::npos);
}

TEST(AbstractTable, EditMenuOffersTablesOfTheSameTypeAsMaster) {
    TableBench t(3, 3);
    t.list[1]->attachContinuationTable(t.list[2]);
    // The answer must be queued before performEditMenu opens the menu. Taking T1 as master also
    // has to release T3 from T2, which is checked below.
    t.b.menus.choose("Master Table/T1");
    t.list[2]->performEditMenu(nullptr, true);
    const std::string& menu = t.b.menus.lastMenuText();
    EXPECT_NE(menu.find("Attach Pane"), std::string::npos);
    EXPECT_NE(menu.find("T2"), std::string::npos);
    EXPECT_EQ(t.list[2]->getMasterTable(), t.list[0]);
    EXPECT_EQ(t.list[1]->getContinuationTable(), nullptr);

    // Containers answer the "Attach Pane" list.
    auto* pane = t.b.add<OX_View_Pane>(OX_Rect{0, 0, 20, 20}, "Confirm");
    t.b.menus.choose("Attach Pane/Confirm");
    t.list[0]->performEditMenu(nullptr, true);
    EXPECT_EQ(t.list[0]->getDeleteAllPane(), pane);
    pane->destroyControl();
    EXPECT_EQ(t.list[0]->getDeleteAllPane(), nullptr);
}

TEST(AbstractTable, MouseStartsTheColumnInteractions) {
    TableBench t(4);
    TestTable* table = t.list[0];
    // Two pixels inside row 1, measured from the table's top at y 10.
    const float rowY = 10 + table->getHeaderOffsetY() + table->getRowPitch() * 1 + 2;  // row 1
    const auto& cols = table->getColumns();
    auto colX = [&](int c) { return 10 + cols[static_cast<size_t>(c)]->getOffsetX() + 3; };

    // The float slider: right raises, a quarter of the range per 100 pixels.
    t.b.press(colX(1), rowY);
    EXPECT_EQ(table->getSelectedDataIndex(), 1);
    t.b.drag(colX(1) + 40, rowY);
    // 40 pixels at a quarter of the range per 100 give 0.25 x 40 / 100 = 0.1 for the range 0 to 1.
    EXPECT_FLOAT_EQ(t.rows[1].value, 0.25f + 0.1f);
    t.b.drag(colX(1) + 40.1f, rowY);  // below 0.2 pixels: nothing
    EXPECT_FLOAT_EQ(t.rows[1].value, 0.35f);
    t.b.drag(colX(1) + 1000, rowY);
    // The long drag would run far past the range, so the value stops at the row's maximum.
    EXPECT_FLOAT_EQ(t.rows[1].value, 1.0f);
    t.b.release(colX(1) + 1000, rowY);

    // The int drag: 10 pixels per step at factor 0.1, up raises.
    t.b.press(colX(0), rowY);
    t.b.drag(colX(0), rowY - 9);
    EXPECT_EQ(t.rows[1].pick, 1);
    t.b.drag(colX(0), rowY - 10);
    EXPECT_EQ(t.rows[1].pick, 2);
    t.b.release(colX(0), rowY - 10);

    // Double click resets to the default; the trigger gets the data index.
    t.b.doubleClick(colX(2), rowY);
    t.b.release(colX(2), rowY);
    EXPECT_FLOAT_EQ(t.rows[1].value, 0.5f);
    t.b.press(colX(3), rowY);
    t.b.release(colX(3), rowY);
    EXPECT_EQ(t.hits, std::vector<int32_t>{1});
    // Below the last row, above the header: nothing.
    t.b.press(colX(3), 10 + table->getHeaderOffsetY() + table->getRowPitch() * 6);
    t.b.press(colX(3), 12);
    EXPECT_EQ(t.hits, std::vector<int32_t>{1});

    // The "Add" button shows the extra row, whose click carries index 4.
    TableToolbarButton* add = table->getButtons()[0];
    t.b.press(10 + add->getX() + 2, 10 + table->getHeaderOffsetY() + add->getY() + 2);
    EXPECT_TRUE(table->hasExtraRow());
    t.b.press(colX(3), 10 + table->getHeaderOffsetY() + table->getRowPitch() * 4 + 2);
    EXPECT_EQ(t.hits, (std::vector<int32_t>{1, 4}));
}

TEST(AbstractTable, WheelAndScrollBarMoveTheFirstRow) {
    TableBench t(20);
    TestTable* table = t.list[0];
    TextContext c;
    table->draw(&c);
    for (float steps : {1.0f, -1.0f, 0.0f}) {
        // Up is blocked at the top, and a single step down is too little: it takes two steps to
        // move one row.
        table->mouseWheel(static_cast<int32_t>(steps), 0);
        EXPECT_EQ(table->getFirstRow(), 0);
    }
    table->mouseWheel(-2, 0);
    EXPECT_EQ(table->getFirstRow(), 1);
    table->mouseWheel(2, 0);
    EXPECT_EQ(table->getFirstRow(), 0);

    const float sx = 10 + table->getScrollbarX() + 2;
    const float rowsTop = 10 + table->getHeaderOffsetY();
    t.b.press(sx, rowsTop + table->getRowsHeight() - 2);  // down arrow
    t.b.release(sx, rowsTop + table->getRowsHeight() - 2);
    EXPECT_EQ(table->getFirstRow(), 1);
    t.b.press(sx, rowsTop + 2);  // up arrow
    t.b.release(sx, rowsTop + 2);
    EXPECT_EQ(table->getFirstRow(), 0);
    for (int i = 0; i < 9; ++i) table->mouseWheel(-2, 0);
    // Nine moves are asked for, but 20 rows with 15 shown leave 20 - 15 = 5 as the last first row.
    EXPECT_EQ(table->getFirstRow(), 5);

    // Above the track nothing moves; 40 pixels up are three handle steps
    // ((273 - 204.75) / 5 pixels per row).
    const float top = table->getCurrentScrolHandleOffsetY();
    t.b.press(sx, top + 2);
    EXPECT_TRUE(table->isScrollDragActive());
    t.b.drag(sx, top - 200);
    EXPECT_EQ(table->getFirstRow(), 5);
    t.b.drag(sx, top - 40);
    // The handle is 273 x 15 / 20 = 204.75 high, and the 68.25 pixels left over five positions
    // make 13.65 per row. The drag is worth about three rows, so 5 - 3 = 2.
    EXPECT_EQ(table->getFirstRow(), 2);
    t.b.release(sx, top);
    EXPECT_FALSE(table->isScrollDragActive());
}

// With no rows there is nothing to divide the track by and nowhere to scroll, so neither a 55
// pixel drag nor the wheel may move the first row.
TEST(AbstractTable, EmptyTableKeepsItsFirstRowAndAFullHandle) {
    TableBench t(0);
    TestTable* table = t.list[0];
    TextContext c;
    table->draw(&c);
    EXPECT_EQ(table->getNumRowsShown(), 0);
    const float top = table->getCurrentScrolHandleOffsetY();
    const float sx = 10 + table->getScrollbarX() + 2;
    t.b.press(sx, top + 5);
    t.b.drag(sx, top + 60);
    EXPECT_EQ(table->getFirstRow(), 0);
    t.b.release(sx, top + 60);
    table->mouseWheel(-2, 0);
    EXPECT_EQ(table->getFirstRow(), 0);
}

TEST(AbstractTable, SliderBarPosition) {
    // Zero in -1..0 lands at 0.5, although it is the maximum and a plain linear scale would give
    // 1: with a negative minimum, zero keeps the centre.
    struct Case {
        float value, minimum, maximum, position;
    } cases[] = {
        {0, -1, 1, 0.5f}, {-1, -1, 1, 0.0f}, {1, 0, 1, 1.0f}, {5, 0, 10, 0.5f},
        // Empty ranges draw no bar instead of dividing by zero.
        {3, 3, 3, 0.0f}, {0, -1, 0, 0.5f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(GenericTableColumn_FloatValueSlider::barPosition(c.value, c.minimum, c.maximum), c.position)
            << c.value << " in " << c.minimum << ".." << c.maximum;
}

TEST(AbstractTable, DrawsRowsSlidersAndScrollBar) {
    TableBench t(6, 1, 330, 200);
    TestTable* table = t.list[0];
    t.rows[0] = {0, -1, 1, 0, 0};    // bipolar at the centre: no bar
    t.rows[1] = {-1, -1, 1, 0, 1};   // left half
    t.rows[2] = {1, 0, 1, 0.5f, 2};  // full
    t.rows[3] = {0.5f, 0, 1, 0.5f, 1};
    // Six rows in room for five, so the scroll bar has one row to scroll and its handle does not
    // fill the track.
    table->setProperty("maxDisplayedRows", 0, "5");
    table->setProperty("gapYRow", 0, "4");
    table->setProperty("widthAmount", 0, "90");
    table->setProperty("widthValue", 0, "70");
    table->setProperty("widthPick", 0, "50");
    table->setProperty("FontSize", 0, "11");
    table->setProperty("headerOffsetY", 0, "18");
    table->setProperty("offsetXRowIndex", 0, "48");
    table->setProperty("gapXColumn", 0, "8");
    table->setProperty("valueBarHeightShrink", 0, "1.5");
    auto* bg = new OX_Colour(&t.b.vm, "TblBg", 0x202428ff);
    auto* frame = new OX_Colour(&t.b.vm, "TblFrame", 0x8090a0ff);
    auto* meter = new OX_Colour(&t.b.vm, "TblMeter", 0x40a0e0ff);
    auto* handle = new OX_Colour(&t.b.vm, "TblHandle", 0xe0c040ff);
    auto* neutral = new OX_Colour(&t.b.vm, "TblNeutral", 0x60e060ff);
    auto* current = new OX_Colour(&t.b.vm, "TblCurrent", 0x30506cff);
    for (OX_Colour* c : {bg, frame, meter, handle, neutral, current}) t.b.vm.addColour(c);
    table->setColourByName(bg, "Background");
    table->setColourByName(frame, "Border");
    table->setColourByName(current, "currentRowBG");
    table->setColourByName(frame, "ScrollbarHandle");
    table->setColourByName(meter, "ValueMeter");
    table->setColourByName(handle, "SliderHandle");
    table->setColourByName(neutral, "SliderHandleNeutral");
    // Selects the row with the full bar, so the picture also covers currentRowBG behind a slider.
    table->selectRow(2, true, true);
    t.b.root->setColour(t.b.vm.findColour("grey20"), 0);
    EXPECT_TRUE(t.b.golden("table_rows.png"));
}
