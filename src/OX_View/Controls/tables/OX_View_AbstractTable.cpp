// The table control: state, chains and pages, properties, layout, menus,
// drawing and mouse input.
#include "OX_View/Controls/tables/OX_View_AbstractTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "OX_View/OX_PropertyRows.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/std/OX_STD.h"
#include "OrvexFrame/std/OX_Scan.h"

namespace {

// drawScrollbar fetches these as graphics 0 and 1, so their order is fixed; graphics declared by
// columns and buttons follow from index 2.
const char* const kOwnGraphics[] = {"ScrollUp", "ScrollDown"};
const char* const kOwnColours[] = {"Background",   "Border",           "Text",          "BackgroundInactive",
                                   "BorderInactive", "TextInactive",   "TextHighLight", "ScrollbarBG",
                                   "ScrollbarHandle", "HeaderTextColour", "currentRowBG", "currentRowText",
                                   "toolbarInactiveBG"};
// Indexes into kOwnColours, so both lists must change together. kOwnColourCount is 13, which is
// also the index of the first colour declared by a column or button.
enum : int32_t {
    kBackground = 0,
    kBorder,
    kText,
    kBackgroundInactive,
    kBorderInactive,
    kTextInactive,
    kTextHighLight,
    kScrollbarBG,
    kScrollbarHandle,
    kHeaderText,
    kCurrentRowBG,
    kCurrentRowText,
    kToolbarInactiveBG,
    kOwnColourCount
};
constexpr int32_t kSeparator = 0x80000;
constexpr int32_t kCheckable = 0x20000;
constexpr int32_t kChecked = 0x40000;

// Packs a name into a zero-filled 32-character entry, the layout the constructor hands to
// initControl as OX_String32. Null becomes an empty entry and a name longer than kMaxNameChars is
// cut.
std::array<char, 32> tableName(const char* text) {
    std::array<char, 32> entry{};
    const char* name = text ? text : "";
    std::memcpy(entry.data(), name, strnlen(name, OX_View_AbstractTableControl::kMaxNameChars));
    return entry;
}

OX_ViewControl* findControlNamed(OX_ViewMan* viewMan, const char* name) {
    OX_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
    OX_GuiObject* found = root && name ? OX_GuiObject::findSiblingByName(root, name) : nullptr;
    // The search yields any GUI object, so the flag test has to come before the static_cast: it
    // rejects objects that are not controls.
    if (!found || !(found->getFlags() & OX_ViewControl::kControlMask)) return nullptr;
    return static_cast<OX_ViewControl*>(found);
}

}  // namespace

// ---------------------------------------------------------------------------
// Construction

OX_View_AbstractTableControl::OX_View_AbstractTableControl(OX_ViewMan* vm, const OX_Rect& rect,
                                                           const std::vector<AbstractTableColumn*>& tableColumns,
                                                           const std::vector<TableToolbarButton*>& tableButtons)
    : OX_FontControl(vm, rect), columns(tableColumns), buttons(tableButtons) {
    // Columns first, then buttons. This order decides the positions of their colours, graphics and
    // property rows; the list shares the pointers, while the destructor deletes through columns
    // and buttons.
    elements.assign(columns.begin(), columns.end());
    elements.insert(elements.end(), buttons.begin(), buttons.end());

    // The joined tables hold the control's own names first and then those of each element in turn.
    // Afterwards each position past the own ones is offered to every element by name, so an
    // element learns where its colour or graphic ended up without knowing which other elements the
    // table has.
    for (const char* n : kOwnGraphics) graphicNameTable.push_back(tableName(n));
    for (OX_ViewControl_Element* e : elements)
        for (int32_t i = 0; i < e->getNumGraphics(); ++i) graphicNameTable.push_back(tableName(e->getGraphicInfo(i)->name));
    for (const char* n : kOwnColours) colourNameTable.push_back(tableName(n));
    for (OX_ViewControl_Element* e : elements)
        for (int32_t i = 0; i < e->getNumColours(); ++i) colourNameTable.push_back(tableName(e->getColourInfo(i)->name));
    // Elements that declare the same name share its last position.
    for (size_t p = std::size(kOwnGraphics); p < graphicNameTable.size(); ++p)
        for (OX_ViewControl_Element* e : elements) e->setGraphicIndex(graphicNameTable[p].data(), static_cast<int32_t>(p));
    for (size_t p = kOwnColourCount; p < colourNameTable.size(); ++p)
        for (OX_ViewControl_Element* e : elements) e->setColourIndex(colourNameTable[p].data(), static_cast<int32_t>(p));

    for (AbstractTableColumn* c : columns) c->attachToTable(this);
    for (TableToolbarButton* b : buttons) b->attachToTable(this);

    // Both name tables have to be complete here, because their sizes and data pointers are passed
    // on together.
    initControl(0, 0, nullptr, 0, nullptr, static_cast<int32_t>(colourNameTable.size()),
                reinterpret_cast<const OX_String32*>(colourNameTable.data()),
                static_cast<int32_t>(graphicNameTable.size()),
                reinterpret_cast<const OX_String32*>(graphicNameTable.data()), false);

    // Writes each property's default through the value pointer of its row, so the defaults in
    // collectDescriptors are the starting values of these fields, those of the font control and
    // the elements included. It runs after the elements are attached and listed. A row that is
    // neither integer nor float gets a message and keeps its value.
    for (const OX_PropertyDescriptor& d : collectDescriptors()) {
        if (d.type == OX_PropertyDescriptor::kInteger)
            *static_cast<int32_t*>(d.value) = static_cast<int32_t>(d.defaultValue);
        else if (d.type == OX_PropertyDescriptor::kFloat)
            *static_cast<float*>(d.value) = d.defaultValue;
        else
            OX_STD::print("OX_View_AbstractTableControl::OX_View_AbstractTableControl Error missing value type");
    }
}

OX_View_AbstractTableControl::~OX_View_AbstractTableControl() {
    // Neighbours in a chain must not keep pointing here.
    if (master && master->continuation == this) master->continuation = nullptr;
    // Deleting the middle of three tables leaves two separate chains: the first loses its
    // continuation and the third becomes a root of its own.
    if (continuation && continuation->master == this) continuation->master = nullptr;
    for (AbstractTableColumn* c : columns) delete c;
    for (TableToolbarButton* b : buttons) delete b;
    for (View_ButtonAction* a : actions) delete a;
    actions.clear();
}

std::vector<OX_PropertyDescriptor> OX_View_AbstractTableControl::collectDescriptors() {
    // The base class writes into a plain array, so the vector starts at full size and is then cut
    // to the number of rows written. The table's own rows are appended behind those.
    std::vector<OX_PropertyDescriptor> out(kMaxDescriptors);
    int32_t n = OX_FontControl::getPropertyDescriptors(out.data());
    out.resize(static_cast<size_t>(n));
    using namespace OX_PropertyRows;
    out.push_back(floatRow("headerFontSize", &headerFontSize, 0, 50, 10, 1));
    out.push_back(intRow("maxDisplayedRows", &maxDisplayedRows, nullptr, 1, 70, 15, 1));
    out.push_back(floatRow("gapYRow", &gapYRow, 1, 50, 10, 1));
    out.push_back(floatRow("gapXColumn", &gapXColumn, 1, 50, 10, 1));
    out.push_back(floatRow("rowHeightFactor", &rowHeightFactor, 1, 10, 1.2f, 0.1f));
    out.push_back(floatRow("headerOffsetY", &headerOffsetY, 0, 200, 10, 1));
    out.push_back(floatRow("offsetYToolbar", &offsetYToolbar, 0, 200, 20, 1));
    out.push_back(floatRow("offsetXRowIndex", &offsetXRowIndex, 1, 200, 10, 1));
    out.push_back(floatRow("widthScrollbar", &widthScrollbar, 1, 200, 10, 1));
    out.push_back(floatRow("offsetXScrollbar", &offsetXScrollbar, 0, 200, 0, 1));
    // Scratch space reused for each element, which may therefore write at most eight rows per
    // call.
    OX_PropertyDescriptor element[8];
    for (OX_ViewControl_Element* e : elements) {
        const int32_t k = e->getPropertyDescriptors(element);
        out.insert(out.end(), element, element + k);
    }
    return out;
}

int32_t OX_View_AbstractTableControl::getPropertyDescriptors(OX_PropertyDescriptor* out) {
    const std::vector<OX_PropertyDescriptor> all = collectDescriptors();
    // Callers hold room for kMaxDescriptors records.
    if (all.size() > static_cast<size_t>(kMaxDescriptors)) OX_STD::print("ERROR: wow?! many properties?");
    // Rows past the limit are dropped from the end, so the last elements lose theirs first and the
    // caller's array is not overrun.
    const size_t n = std::min(all.size(), static_cast<size_t>(kMaxDescriptors));
    std::copy(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(n), out);
    return static_cast<int32_t>(n);
}

void OX_View_AbstractTableControl::setName(const char* text) {
    OX_FontControl::setName(text);
    for (View_ButtonAction* a : actions) a->setActionName(a->getActionName());
}

void OX_View_AbstractTableControl::createPageActions() {
    addAction(new OX_View_AbstractTable_NextPageAction(this));
    addAction(new OX_View_AbstractTable_PreviousPageAction(this));
}

intptr_t OX_View_AbstractTableControl::receive(OX_Object* sender, int32_t message, int32_t argument, void* data) {
    // These pointers are not owned, so they are cleared when their control reports its deletion.
    // The sender is known to be non-null here, so a null pointer cannot match it.
    if (message == kMsgControlDeleted && sender && sender != static_cast<OX_Object*>(this)) {
        if (static_cast<OX_Object*>(deleteAllPane) == sender) {
            deleteAllPane = nullptr;
            deleteAllPaneShown = false;
        }
        if (static_cast<OX_Object*>(master) == sender) master = nullptr;
        if (static_cast<OX_Object*>(continuation) == sender) continuation = nullptr;
    }
    return OX_FontControl::receive(sender, message, argument, data);
}

// ---------------------------------------------------------------------------
// Chains, rows and pages

OX_View_AbstractTableControl* OX_View_AbstractTableControl::getRootTable() {
    // Ends only because the chain has no loop, which attachContinuationTable checks before it
    // links.
    OX_View_AbstractTableControl* t = this;
    while (t->master) t = t->master;
    return t;
}

// Counts the data rows that lie ahead of a chained table: the root's block once for each page up
// to the current one, plus the blocks of the tables in between. With three tables of 15 rows, the
// third starts at 15 + 15 = 30 on page 0 and at 45 on page 1. The root returns 0, as its own page
// is held in firstRow.
int32_t OX_View_AbstractTableControl::getRowsBefore() {
    if (!master) return 0;
    OX_View_AbstractTableControl* root = getRootTable();
    int32_t rows = root->maxDisplayedRows * (root->page + 1);
    for (OX_View_AbstractTableControl* t = master; t && t != root; t = t->master) rows += t->maxDisplayedRows;
    return rows;
}

int32_t OX_View_AbstractTableControl::dataIndexOfRow(int32_t rowOnPage) {
    // A root on page 1 with 15 rows has firstRow = 15, so its row 3 is data row 18. In a
    // continuation the page comes in through getRowsBefore instead.
    return rowOnPage + getRowsBefore() + firstRow;
}

int32_t OX_View_AbstractTableControl::getNumRowsShown() {
    // firstRow is left out of the sum: applyFirstRowLimit has pulled it back so far that a full
    // page remains below it whenever there are enough rows. With 40 rows and 15 displayed the
    // result is 15 at any scroll position; with 4 rows it is 4.
    const int32_t n = getNumRows() + (extraRow ? 1 : 0) - getRowsBefore();
    return std::clamp(n, 0, maxDisplayedRows);
}

int32_t OX_View_AbstractTableControl::getPage() { return getRootTable()->page; }

// One past the last data index this table has room for: 15 for a root of 15 rows on page 0, 30 for
// its continuation of 15. It is not limited to the number of rows that exist.
int32_t OX_View_AbstractTableControl::getEndDataIndex() {
    if (!master) return maxDisplayedRows * (page + 1);
    return getRowsBefore() + maxDisplayedRows;
}

// Takes the rows that fit nowhere on page 0 and divides them, rounded up, by the block of the last
// table. With 50 rows and two tables of 15, 20 remain, and (20 + 14) / 15 gives page 2 as the
// last. The tables above are rebuilt first so that the root's row count is current, and the extra
// row counts if the last table carries it.
int32_t OX_View_AbstractTableControl::getLastPage() {
    for (OX_View_AbstractTableControl* t = master; t; t = t->master) t->rebuildRows();
    OX_View_AbstractTableControl* root = getRootTable();
    int32_t c = root->getNumRows() - root->maxDisplayedRows;
    OX_View_AbstractTableControl* last = root;
    for (OX_View_AbstractTableControl* t = root->continuation; t; t = t->continuation) {
        c -= t->maxDisplayedRows;
        last = t;
    }
    c += last->extraRow ? 1 : 0;
    if (c <= 0) return 0;
    const int32_t block = std::max(1, last->maxDisplayedRows);
    return (c + block - 1) / block;
}

// Keeps a full page below the first row where possible: 40 rows with 15 displayed give a limit of
// 25, or 26 with the extra row. Fewer rows than a page give 0. A negative firstRow also lands on
// the limit and not on 0, so the scrolling code tests firstRow > 0 before it decrements.
void OX_View_AbstractTableControl::applyFirstRowLimit() {
    const int32_t limit = getNumRows() + (extraRow ? 1 : 0) - getRowsBefore() - maxDisplayedRows;
    if (firstRow < 0 || firstRow > limit) firstRow = std::max(limit, 0);
}

void OX_View_AbstractTableControl::setPage(int32_t p) {
    if (master) {
        // The page belongs to the root, so a call on any table of the chain climbs there first.
        master->setPage(p);
        return;
    }
    const int32_t old = page;
    page = std::clamp(p, 0, getLastPage());
    // Set before the selection is moved, because the new data indexes below are worked out from it
    // and from the new page.
    firstRow = maxDisplayedRows * page;
    if (page != old && continuation) {
        // Keep the same data row selected: it now shows in a neighbour.
        for (OX_View_AbstractTableControl* t = this; t; t = t->continuation) {
            if (t->selectedRow < 0) continue;
            // Paging back shifts the data toward the continuation, paging on shifts it toward the
            // master. With two tables of 15, data row 18 is row 3 of the second on page 0; on page
            // 1 it is row 3 of the root, where 3 + 0 + 15 is again 18. Without a neighbour on that
            // side the selection is dropped.
            OX_View_AbstractTableControl* neighbour = page < old ? t->continuation : t->master;
            const int32_t r = t->selectedRow;
            t->selectedRow = -1;
            t->selectedDataIndex = -1;
            if (neighbour) {
                neighbour->selectedRow = r;
                neighbour->selectedDataIndex = r + neighbour->getRowsBefore() + neighbour->firstRow;
            }
            // Stops after one table, since the loop would otherwise find the row just handed to
            // the continuation and push it on again.
            break;
        }
        continuation->notifyContinuationTable();
    }
    redraw();
}

// Passes the call down the chain to the table where the data ends and puts the extra row there,
// then shows the end of the list. With two tables of 15 and exactly 15 rows, the first is full, so
// the extra row opens the second.
void OX_View_AbstractTableControl::refreshRows(bool withExtraRow) {
    if (continuation && getNumRows() - getRowsBefore() >= maxDisplayedRows) {
        continuation->refreshRows(withExtraRow);
        return;
    }
    extraRow = withExtraRow;
    if (master) {
        // The tables above count their rows afresh before the last page is taken from the root.
        for (OX_View_AbstractTableControl* t = master; t; t = t->master) t->rebuildRows();
        setPage(getRootTable()->getLastPage());
    } else {
        // Starts high and lets the limit pull it back to the last page: 40 rows with 15 displayed
        // and no extra row end at 25.
        firstRow = getNumRows() > 0 ? 2000 : 0;
        applyFirstRowLimit();
    }
    redraw();
}

// Keeps one selection per chain. Each neighbour is cleared with -1 and passes the call on only in
// its own direction, so it does not come back here. -1 stands for no selection in both fields and
// must not be turned into a data index.
void OX_View_AbstractTableControl::selectRow(int32_t r, bool clearMasters, bool clearContinuations) {
    selectedRow = r;
    selectedDataIndex = r == -1 ? -1 : r + getRowsBefore() + firstRow;
    if (clearMasters && master) master->selectRow(-1, true, false);
    if (clearContinuations && continuation) continuation->selectRow(-1, false, true);
    redraw();
}

// Runs to the far end of the chain first, then redraws and rebuilds each table on the way back. It
// does not touch the tables above.
void OX_View_AbstractTableControl::notifyContinuationTable() {
    if (continuation) continuation->notifyContinuationTable();
    redraw();
    rebuildRows();
}

// The counterpart toward the root, which is rebuilt first.
void OX_View_AbstractTableControl::notifyMasterTable() {
    if (master) master->notifyMasterTable();
    redraw();
    rebuildRows();
}

// Links two tables both ways after loosening their former partners, so that master and
// continuation keep pointing at each other. The newcomer keeps its own continuation, so a whole
// chain can be attached at once. On null or a loop nothing is changed and the result is false; the
// loop check starts at this table, so it cannot continue itself.
bool OX_View_AbstractTableControl::attachContinuationTable(OX_View_AbstractTableControl* table) {
    if (!table) return false;
    // A chain that already holds the newcomer above this table would loop.
    for (OX_View_AbstractTableControl* t = this; t; t = t->master)
        if (t == table) {
            OX_STD::print("ERROR: %s cannot continue %s: the tables would form a loop", table->getName(), getName());
            return false;
        }
    if (table->master && table->master != this && table->master->continuation == table)
        table->master->continuation = nullptr;
    // When A is continued by B and C is attached to A, B loses its master and becomes a root
    // again.
    if (continuation && continuation != table && continuation->master == this) continuation->master = nullptr;
    table->master = this;
    continuation = table;
    return true;
}

// ---------------------------------------------------------------------------
// Properties

void OX_View_AbstractTableControl::setProperty(const char* propertyName, int32_t id, const char* value) {
    // The base class sees each property first, also the ones handled here.
    OX_FontControl::setProperty(propertyName, id, value);
    if (!propertyName || !value) return;
    if (std::strcmp(propertyName, "deleteAllPane") == 0) {
        deleteAllPane = findControlNamed(viewMan, value);
        if (!deleteAllPane)
            std::printf("WOOOPS... %s wants deleteAllPane %s, but it doesn't exist...\n", getName(), value);
    } else if (std::strcmp(propertyName, "masterTable") == 0) {
        // dynamic_cast gives null both for a name that was not found and for a control that is not
        // a table, so one test covers both. The named table has to exist by the time this property
        // is set.
        auto* found = dynamic_cast<OX_View_AbstractTableControl*>(findControlNamed(viewMan, value));
        if (!found) {
            std::printf("WOOOPS... %s wants masterTable %s, but it doesn't exist...\n", getName(), value);
            return;
        }
        found->attachContinuationTable(this);
    } else if (std::strcmp(propertyName, "displayTextAlignment") == 0) {
        OX_STD::SScanf(value, "%d", &alignment);
    } else if (std::strcmp(propertyName, "displayTextVAlignment") == 0) {
        OX_STD::SScanf(value, "%d", &vAlignment);
    } else if (std::strcmp(propertyName, "displayTextSize") == 0) {
        OX_STD::SScanf(value, "%f", &displayTextSize);
    } else if (std::strcmp(propertyName, "displayTextVOffset") == 0) {
        OX_STD::SScanf(value, "%f", &vOffset);
    } else if (std::strcmp(propertyName, "calculatedOffsetXScrollbar") == 0) {
        OX_STD::SScanf(value, "%f", &calculatedOffsetXScrollbar);
    }
    // Properties set by the base class can change sizes too, so the layout is worked out again
    // even for names not handled above.
    updateLayout();
    redraw();
}

// Writes the links under the names setProperty reads back. The chain is stored from the
// continuation's side alone, as masterTable, and attaching restores both directions.
void OX_View_AbstractTableControl::outputProperties(FILE* file) {
    OX_FontControl::outputProperties(file);
    if (!file) return;
    if (deleteAllPane)
        std::fprintf(file, "\nPROPERTY control='%s' name='deleteAllPane' id='1' value='%s'", getName(),
                     deleteAllPane->getName());
    if (master)
        std::fprintf(file, "\nPROPERTY control='%s' name='masterTable' id='1' value='%s'", getName(), master->getName());
}

// ---------------------------------------------------------------------------
// Layout

float OX_View_AbstractTableControl::rowsTop() {
    // A header size of 0 turns the titles off, so the rows start right at the offset.
    if (headerFontSize <= 0) return headerOffsetY;
    // The column titles stand in a row of their own from one point below
    // the top; the rows begin under them, whatever the script's offset.
    const float titles = 1.0f + std::max(getRowHeight(), 1.2f * headerFontSize) + 2.0f;
    // With a row height of 14.4 and a header size of 10 the titles need 1 + 14.4 + 2 = 17.4,
    // rounded up to 18. An offset of 10 is raised to 18, one of 20 stays.
    return std::max(headerOffsetY, std::ceil(titles));
}

// Works out the columns, the scrollbar, the row block, the control's size and the toolbar, in that
// order, because each uses the results before it. Drawing and hit testing read these fields, so it
// has to run after a change of font, gaps, columns or chain.
void OX_View_AbstractTableControl::updateLayout() {
    const float rh = getRowHeight();
    float x = offsetXRowIndex;
    for (AbstractTableColumn* c : columns) {
        // Square columns take the row height as their width before it is added to x, or the
        // columns after them would be misplaced.
        if (c->isSquare()) c->setWidth(rh);
        c->setOffsetX(x);
        x += gapXColumn + c->getWidth();
    }
    const float columnsEnd = columns.empty() ? offsetXRowIndex : columns.back()->getOffsetX() + columns.back()->getWidth();
    calculatedOffsetXScrollbar = columnsEnd + gapXColumn + offsetXScrollbar;
    const int32_t n = std::max(maxDisplayedRows, 1);
    // The last row has no gap below it: 15 rows of 12 with gaps of 10 make 180 + 140 = 320, while
    // the pitch from row to row is 22.
    rowsHeight = static_cast<float>(n) * rh + static_cast<float>(n - 1) * gapYRow;
    rowPitch = rh + gapYRow;
    // Tables in a chain have no scrollbar, so their width ends shortly after the last column.
    bounds.w = master || continuation ? columnsEnd + 10 : std::trunc(calculatedOffsetXScrollbar + widthScrollbar + 5);
    bounds.h = std::trunc(rowsTop() + rowsHeight + 5);
    if (!buttons.empty() && !master) {
        // Button positions count from the top of the rows, not from the top of the control;
        // mouseDown tests them against the same origin. That is why rowsTop is added to get the
        // full height.
        const float y = rowsHeight + offsetYToolbar;
        float bx = offsetXRowIndex;
        for (TableToolbarButton* b : buttons) {
            b->setX(bx + b->getOffsetX());
            b->setY(y);
            b->setHeight(rh);
            bx += b->getOffsetX() + b->getWidth();
        }
        // With a toolbar the width includes the scrollbar's place even when a chained root shows
        // none.
        bounds.w = std::trunc(calculatedOffsetXScrollbar + widthScrollbar + 5);
        bounds.h = std::trunc(buttons.back()->getY() + buttons.back()->getHeight() + rowsTop() + 5);
    }
}

// ---------------------------------------------------------------------------
// Menus

void OX_View_AbstractTableControl::addValueMenuItems(int32_t kind, int32_t first, int32_t last, int32_t current,
                                                     const OX_String32* names, int32_t count) {
    if (!viewMan || !names) return;
    // The range is cut to the names that exist: first = -1, last = 20 and count = 8 list items 0
    // to 7. The kind travels in the upper half of the item id, and the item's user data points at
    // the name itself.
    for (int32_t i = std::max(first, 0); i <= last && i < count; ++i)
        viewMan->addMenuItem(0, (kind << 16) | 5, names[i], nullptr, kCheckable | (i == current ? kChecked : 0),
                             const_cast<char*>(names[i]));
}

// Walks the siblings and, through recursion, their children, so a call with the root control
// covers the whole tree. Tables of the same type are offered, except this one. The cast to
// OX_ViewControl matters: the user data is a void pointer that handleMenuItem turns back into
// exactly that type.
void OX_View_AbstractTableControl::addMasterTableItems(int32_t submenu, OX_ViewControl* node) {
    for (OX_ViewControl* c = node; c; c = c->getNextControl()) {
        auto* table = dynamic_cast<OX_View_AbstractTableControl*>(c);
        if (table && table != this && std::strcmp(table->getTypeName(), getTypeName()) == 0)
            viewMan->addMenuItem(submenu, kItemMasterTable, table->getName(), nullptr,
                                 table == master ? kCheckable | kChecked : 0, static_cast<OX_ViewControl*>(table));
        addMasterTableItems(submenu, c->getFirstChildControl());
    }
}

bool OX_View_AbstractTableControl::performEditMenu(const vec2* point, bool begin) {
    if (!viewMan) return false;
    if (begin) {
        beginEditMenu(point);
    }
    // The base class is called with begin false so that it adds its items without opening the
    // menu; the popup must wait until the table's own items are in.
    OX_FontControl::performEditMenu(point, false);
    viewMan->addMenuItem(0, 0, "-", nullptr, kSeparator, nullptr);
    const int32_t attach = viewMan->addSubMenu(0, "Attach Pane", nullptr, false);
    // Hands the submenu's id and the current pane to the controls that receive the message, so
    // that they can add their entries to it.
    send(kControlMask, kMsgListContainers, attach, deleteAllPane);
    viewMan->addMenuItem(0, 0, "-", nullptr, kSeparator, nullptr);
    const int32_t masters = viewMan->addSubMenu(0, "Master Table", nullptr, false);
    addMasterTableItems(masters, viewMan->getRootControl());
    viewMan->addMenuItem(0, 0, "-", nullptr, kSeparator, nullptr);
    if (begin) return viewMan->popupItemMenu() != 0;
    return true;
}

bool OX_View_AbstractTableControl::handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entryData) {
    if (index == 0) return true;
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    // The item id has to be compared before the control pointer is used: items from
    // addValueMenuItems carry a name as their user data, not a control. Those pass through to the
    // base class.
    if (tag == kEditMenuTag && entry && entry->userData) {
        auto* control = static_cast<OX_ViewControl*>(entry->userData);
        if (entry->id == kItemMasterTable) {
            if (auto* chosen = dynamic_cast<OX_View_AbstractTableControl*>(control)) {
                // A choice that would form a loop is refused there and leaves the chain as it was.
                chosen->attachContinuationTable(this);
                updateLayout();
                redraw();
            }
            return true;
        }
        if (entry->id == kItemAttachPane) {
            deleteAllPane = control;
            return true;
        }
    }
    const bool handled = OX_FontControl::handleMenuItem(point, tag, index, entryData);
    // Menu items handled by the base class may change sizes, so an edited table is laid out again.
    if (isInEditMode()) {
        updateLayout();
        redraw();
    }
    return handled;
}

// ---------------------------------------------------------------------------
// Drawing

void OX_View_AbstractTableControl::resolveColours() {
    auto named = [this](const char* n) { return viewMan ? viewMan->findColour(n) : nullptr; };
    // A slot set on the control wins over the fallback. The order below counts: the header text
    // falls back to the border, the current row's text and fill to the normal ones, so those have
    // to be picked first. Results can be null, for instance without a viewMan, and the drawing
    // code tests for it.
    auto pick = [this](int32_t slot, OX_Colour* fallback) {
        OX_Colour* c = getColour(slot);
        return c ? c : fallback;
    };
    border = pick(kBorder, named("black"));
    textColour = pick(kText, named("white"));
    // The fills have no named fallback: a null background means the cell is left unfilled.
    background = getColour(kBackground);
    inactiveBorder = pick(kBorderInactive, named("black"));
    inactiveText = pick(kTextInactive, named("white"));
    inactiveBackground = getColour(kBackgroundInactive);
    highlightText = pick(kTextHighLight, named("red"));
    headerText = pick(kHeaderText, border);
    currentRowBackground = pick(kCurrentRowBG, background ? background : named("blue"));
    currentRowText = pick(kCurrentRowText, textColour);
    inactiveToolbarBackground = pick(kToolbarInactiveBG, inactiveBackground);
    // The picks are kept for later draws; in edit mode draw repeats them each time, so colour
    // changes show at once.
    coloursResolved = true;
}

void OX_View_AbstractTableControl::drawCellText(OX_Context* context, const char* text, OX_Colour* frame,
                                                OX_Colour* ink, OX_Colour* fill, float x, float y, float width,
                                                int32_t textAlignment) {
    const float rh = getRowHeight();
    // The half-point inset puts a one-point line on whole points: x = 10 and width = 50 give a
    // stroke covering 10 to 60. The fill then runs from 11 to 59, inside the frame.
    const OX_Rect cell{bounds.x + x + 0.5f, bounds.y + y + 0.5f, width - 1, rh - 1};
    if (fill) {
        context->setColour(fill);
        context->fillRect(OX_Rect{cell.x + 0.5f, cell.y + 0.5f, cell.w - 1, cell.h - 1});
    }
    if (frame) {
        context->setColour(frame);
        context->strokeRect(cell, 1);
    }
    // Left-aligned text is moved in by half the font size to keep clear of the frame; the other
    // alignments use the full width.
    OX_Rect textRect{bounds.x + x, bounds.y + y + vOffset, width, 1.1f * fontSize};
    if (textAlignment == kAlignLeft) textRect.x += 0.5f * fontSize;
    if (ink && text) {
        context->setColour(ink);
        context->drawText(text, textRect, textAlignment, vAlignment);
    }
}

void OX_View_AbstractTableControl::drawColumnTitles(OX_Context* context) {
    // The state is saved because the titles change the colour and font size that the rows are
    // drawn with.
    context->saveState();
    if (headerText) context->setColour(headerText);
    context->setFontSize(headerFontSize);
    const float rh = getRowHeight();
    for (AbstractTableColumn* c : columns) {
        const std::string title = c->getHeaderTitle();
        context->drawText(title.c_str(), OX_Rect{bounds.x + c->getOffsetX(), bounds.y + 1, c->getWidth(), rh},
                          c->getTextAlignment(), kAlignMiddle);
    }
    context->setFontSize(fontSize);
    context->restoreState();
}

void OX_View_AbstractTableControl::draw(OX_Context* context) {
    if (!context) return;
    if (!coloursResolved || isInEditMode()) resolveColours();
    // Once the pane has been seen on screen this stays set; hiding the pane does not clear it, its
    // deletion does.
    if (deleteAllPane && deleteAllPane->isShown(true)) deleteAllPaneShown = true;
    if (font) context->setFont(font);
    context->setFontSize(fontSize);
    if (isInEditMode()) updateLayout();
    if (headerFontSize > 0) drawColumnTitles(context);
    if (getNumRows() == 0) firstRow = 0;
    // Rows may have gone since the last draw, so the first row is limited before drawRows and the
    // scrollbar use it.
    applyFirstRowLimit();
    drawRows(context);
    // A continuation draws its rows and nothing more: the toolbar belongs to the root, and the
    // scrollbar to a table without a chain.
    if (master) return;
    if (!continuation) drawScrollbar(context, calculatedOffsetXScrollbar, rowsTop());
    for (TableToolbarButton* b : buttons) b->draw(context, 0, 1, getRowHeight());
}

void OX_View_AbstractTableControl::drawRows(OX_Context* context) {
    const int32_t n = getNumRowsShown();
    context->setFontSize(fontSize);
    const int32_t before = getRowsBefore();
    for (int32_t i = 0; i < n; ++i) {
        // The selection is compared by data index, so the highlight follows its row while the list
        // scrolls.
        const int32_t d = firstRow + before + i;
        int32_t state = d == selectedDataIndex ? 1 : 0;
        // The extra row has the index just past the data, 40 when there are 40 rows, and its look
        // wins over the selected one.
        if (d == getNumRows() && extraRow) state = 2;
        drawRow(context, d, state, static_cast<float>(i) * rowPitch + rowsTop());
    }
}

void OX_View_AbstractTableControl::drawRow(OX_Context* context, int32_t dataIndex, int32_t state, float y) {
    OX_Colour* frame = state == 2 ? inactiveBorder : border;
    OX_Colour* ink = state == 2 ? inactiveText : state == 1 ? currentRowText : textColour;
    OX_Colour* fill = state == 2 ? inactiveBackground : state == 1 ? currentRowBackground : background;
    const float rh = getRowHeight();
    char number[16];
    // Data indexes count from 0, the printed numbers from 1.
    std::snprintf(number, sizeof number, "%d", dataIndex + 1);
    if (headerText) {
        context->setColour(headerText);
        context->drawText(number, OX_Rect{bounds.x, bounds.y + y, 4 * fontSize, rh}, kAlignRight, kAlignMiddle);
    }
    for (AbstractTableColumn* c : columns) c->drawCell(context, dataIndex, frame, ink, fill, y, rh);
}

// Also sets handleHeight and rowStep, so callers have to call it before they read either. With 40
// rows, 15 displayed and 291 points of inner track, the handle is 15 * 291 / 40 = 109.1 high and
// each row moves it by (291 - 109.1) / 25 = 7.28. At firstRow = 25 it then touches the lower end.
float OX_View_AbstractTableControl::getCurrentScrolHandleOffsetY() {
    // The geometry drawScrollbar uses, relative to the rows' origin; the
    // result is absolute.
    const float w = widthScrollbar;
    const float trackTop = bounds.y + rowsTop() + 1.2f * w + 1;
    const float trackH = rowsHeight - 2.4f * w - 2;
    const int32_t n = getNumRows() + (extraRow ? 1 : 0);
    const float s = 0.15f * w;
    const float inner = trackH - 2 * s;
    float handle = inner;
    // The handle is at least twice the bar's width so it can still be grabbed in a long list, but
    // never longer than its track.
    if (n > 0) handle = std::min(std::max(static_cast<float>(maxDisplayedRows) * inner / static_cast<float>(n), 2 * w), inner);
    handleHeight = std::max(handle, 0.0f);
    // Rows beyond one page each move the handle by one step.
    rowStep = n > maxDisplayedRows ? (inner - handleHeight) / static_cast<float>(n - maxDisplayedRows) : 0.0f;
    float top = trackTop + s;
    if (n > maxDisplayedRows) top += rowStep * static_cast<float>(firstRow + getRowsBefore());
    return top;
}

void OX_View_AbstractTableControl::drawScrollbar(OX_Context* context, float x0, float y0) {
    const float w = widthScrollbar;
    const float r = rowsHeight;
    const float ax = bounds.x + x0;
    const float ay = bounds.y + y0;
    if (border) context->setColour(border);
    const OX_Rect up{ax + 0.5f, ay + 0.5f, w - 1, w - 1};
    context->strokeRect(up, 1);
    if (OX_Graphic* g = getGraphic(0)) g->draw(context, up, 0, 0, 0, 0, 0);
    // The zones stored while drawing serve the mouse code, and their origins differ: upZoneEnd
    // counts from the top of the control, as handleMouseDrag does, whereas downZoneStart counts
    // from the top of the rows, as mouseDown does.
    upZoneEnd = y0 + 1.2f * w;
    trackHeight = r - 2.4f * w;
    const OX_Rect track{ax + 1, bounds.y + upZoneEnd + 1, w - 2, trackHeight - 2};
    if (OX_Colour* bg = getColour(kScrollbarBG)) {
        context->setColour(bg);
        context->fillRect(track);
    }
    if (border) context->setColour(border);
    context->strokeRect(track, 1);
    // Has to come before the handle is filled, since this call also sets the handleHeight used
    // there.
    handleTop = getCurrentScrolHandleOffsetY();
    const float s = 0.15f * w;
    OX_Colour* handleColour = getColour(kScrollbarHandle);
    if (handleColour || border) {
        context->setColour(handleColour ? handleColour : border);
        context->fillRect(OX_Rect{track.x + s + 0.5f, handleTop + 0.5f, track.w - 2 * s - 1, handleHeight - 1});
    }
    const OX_Rect down{ax + 0.5f, ay + r - w + 0.5f, w - 1, w - 1};
    if (border) context->setColour(border);
    context->strokeRect(down, 1);
    if (OX_Graphic* g = getGraphic(1)) g->draw(context, down, 0, 0, 0, 0, 0);
    downZoneStart = r - w;
}

// ---------------------------------------------------------------------------
// Mouse

int32_t OX_View_AbstractTableControl::hitKind(float localX, bool* onScrollbar) {
    // -3 means no column at this x. Where columns overlap, the last one wins. A column of kind -2
    // acts as scrollbar, as does the strip beside the columns.
    int32_t kind = -3;
    for (AbstractTableColumn* c : columns)
        if (localX >= c->getOffsetX() && localX <= c->getOffsetX() + c->getWidth()) kind = c->getKind();
    *onScrollbar = kind == -2 || (kind == -3 && localX >= calculatedOffsetXScrollbar &&
                                  localX <= calculatedOffsetXScrollbar + widthScrollbar);
    return kind;
}

AbstractTableColumn* OX_View_AbstractTableControl::columnOfKind(int32_t kind) {
    for (AbstractTableColumn* c : columns)
        if (c->getKind() == kind) return c;
    return nullptr;
}

bool OX_View_AbstractTableControl::mouseDown(const vec2* point, uint32_t modifiers) {
    if (!point) return false;
    redraw();
    lastMousePoint = *point;
    const float fromTop = point->y - bounds.y;
    // Presses on the titles do nothing. Below this line ly counts from the top of the rows.
    if (fromTop < rowsTop()) return false;
    const float lx = point->x - bounds.x;
    const float ly = fromTop - rowsTop();
    // Below the rows lies the toolbar. Its buttons are given the selected row on the page, or -1,
    // whereas a column's interaction further down gets a data index.
    if (ly > rowsHeight + 3) {
        for (TableToolbarButton* b : buttons)
            if (lx >= b->getX() && lx < b->getX() + b->getWidth() && ly >= b->getY() &&
                ly < b->getY() + b->getHeight() && b->getInteraction())
                b->getInteraction()->begin(point, modifiers, selectedRow);
        return false;
    }
    // The gap below a row counts as part of it: with a pitch of 22, ly = 43 is still row 1.
    const int32_t row = rowPitch > 0 ? static_cast<int32_t>(ly / rowPitch) : 0;
    bool onScrollbar = false;
    const int32_t kind = hitKind(lx, &onScrollbar);
    if (kind == -1) return false;
    if (onScrollbar) {
        if (master || continuation) return false;
        if (ly <= 1.2f * widthScrollbar && firstRow > 0) {
            --firstRow;
            redraw();
            return false;
        }
        // The comparison allows one step past the plain data, which the extra row needs: with 40
        // rows and 15 displayed, firstRow may go from 25 to 26. Without an extra row
        // applyFirstRowLimit takes it back to 25.
        if (ly >= downZoneStart && firstRow <= std::max(0, getNumRows() - maxDisplayedRows)) {
            ++firstRow;
            applyFirstRowLimit();
            redraw();
            return false;
        }
        scrollDragActive = true;
        // Brings the absolute handle position to the rows' origin. Remembering where the handle
        // was gripped keeps it from jumping to the pointer: a press at 52 on a handle starting at
        // 40 keeps those 12 points during the drag.
        const float top = getCurrentScrolHandleOffsetY() - bounds.y - rowsTop();
        if (ly >= top && ly < top + handleHeight) grabOffset = ly - top;
        return true;
    }
    if (kind == -3 || row >= maxDisplayedRows) return false;
    const int32_t d = dataIndexOfRow(row);
    // The last row of the data may lie above the last place on the page; the extra row counts as a
    // valid one.
    if (d > getNumRows() + (extraRow ? 1 : 0) - 1) return false;
    // Selecting comes before the interaction begins and clears the selection in the other tables
    // of the chain.
    selectRow(row, true, true);
    if (viewMan) viewMan->timerTick();
    AbstractTableColumn* c = columnOfKind(kind);
    return c && c->getInteraction() ? c->getInteraction()->begin(point, modifiers, d) : false;
}

bool OX_View_AbstractTableControl::handleMouseDrag(const vec2* point) {
    // The distance since the last movement that was used, not since the last event: lastMousePoint
    // moves on only when something reacted, so small movements add up.
    const vec2 delta{point->x - lastMousePoint.x, point->y - lastMousePoint.y};
    if (scrollDragActive) {
        const float y = std::trunc(point->y - bounds.y);
        if (y < upZoneEnd || y > upZoneEnd + trackHeight) return false;
        // How far the pointer has moved from the spot on the handle where it was gripped; negative
        // is upward.
        float d = bounds.y + y - getCurrentScrolHandleOffsetY() - grabOffset;
        const int32_t before = firstRow;
        if (d < -1) {
            // Takes whole rows while the remaining distance exceeds one step: with a step of 7.28
            // a distance of 20 gives two rows and leaves 5.44. When the step is 0 the bound on
            // firstRow ends the loop, here and below.
            while (std::fabs(d) > rowStep && firstRow > 0) {
                --firstRow;
                d += rowStep;
                if (d >= -1) break;
            }
        } else if (d > 1) {
            while (std::fabs(d) > rowStep && firstRow <= getNumRows() - maxDisplayedRows) {
                ++firstRow;
                d -= rowStep;
                if (d <= 1) break;
            }
        }
        applyFirstRowLimit();
        if (firstRow == before) return false;
        lastMousePoint = *point;
        redraw();
        return true;
    }
    bool any = false;
    for (AbstractTableColumn* c : columns) {
        AbstractTableColumnInteraction* i = c->getInteraction();
        // Several columns can react to one movement; each active one gets the same delta, because
        // it was worked out before the loop.
        if (i && i->isActive() && i->onMouseDrag(point, delta)) {
            lastMousePoint = *point;
            any = true;
        }
    }
    if (any) redraw();
    return any;
}

void OX_View_AbstractTableControl::mouseDrag(const vec2* point) {
    if (!point) {
        OX_STD::print("Error, OX_View_AbstractTableControl::mouseDrag: why do i get a NULL pointer?!");
        return;
    }
    handleMouseDrag(point);
}

void OX_View_AbstractTableControl::mouseUp(const vec2* point) {
    // Ends the scrollbar drag and the columns' interactions wherever the button is released. The
    // neighbours on both sides are then rebuilt, since an interaction may have changed data they
    // show.
    scrollDragActive = false;
    for (AbstractTableColumn* c : columns)
        if (c->getInteraction()) c->getInteraction()->end(point);
    if (continuation) continuation->notifyContinuationTable();
    if (master) master->notifyMasterTable();
}

void OX_View_AbstractTableControl::doubleClick(const vec2* point, uint32_t modifiers) {
    // The second press acts as a normal one first: it selects the row, scrolls or begins an
    // interaction. The tests below then repeat its hit checks, as its result does not tell what
    // was hit.
    mouseDown(point, modifiers);
    if (!point) return;
    const float fromTop = point->y - bounds.y;
    if (fromTop < rowsTop()) return;
    const float lx = point->x - bounds.x;
    const float ly = fromTop - rowsTop();
    if (ly > rowsHeight + 3) return;
    const int32_t row = rowPitch > 0 ? static_cast<int32_t>(ly / rowPitch) : 0;
    bool onScrollbar = false;
    const int32_t kind = hitKind(lx, &onScrollbar);
    // Negative kinds are no column, the scrollbar or one that ignores presses, so none of them
    // takes a double click.
    if (kind < 0 || onScrollbar || row >= maxDisplayedRows) return;
    if (dataIndexOfRow(row) > getNumRows() + (extraRow ? 1 : 0) - 1) return;
    selectedRow = row;
    selectedDataIndex = row + getRowsBefore() + firstRow;
    redraw();
    if (viewMan) viewMan->timerTick();
    if (AbstractTableColumn* c = columnOfKind(kind); c && c->getInteraction())
        c->getInteraction()->doubleClick(point, modifiers);
}

void OX_View_AbstractTableControl::mouseWheel(int32_t amount, uint32_t) {
    // Chained tables move by whole pages through setPage; scrolling one alone would break the run
    // of rows across the chain.
    if (master || continuation) return;
    const int32_t before = firstRow;
    if (amount >= 2 && firstRow > 0)
        --firstRow;
    else if (amount <= -2 && firstRow <= getNumRows() - maxDisplayedRows)
        ++firstRow;
    // A step needs an amount of at least 2 either way and moves one row however large it is. Going
    // down may step one too far for the sake of the extra row, and this takes it back.
    applyFirstRowLimit();
    if (firstRow != before) redraw();
}
