#pragma once
// OX_View_AbstractTableControl: the base of the editor's list-like controls.
// One control draws a grid of rows and columns with a row-number column at
// the left, a title line, a vertical scroll bar, an optional toolbar under
// the rows and "next Page" / "previous Page" button actions. A concrete
// table gives its row count, type name and row rebuild, and hands the base
// its columns and toolbar buttons (OX_View_TableColumns.h), which the base
// owns; layout, paging, selection, scrolling, drawing and dispatching the
// mouse to the columns' interactions live here.
//
// Tables of one type can be chained: a master followed by continuation
// tables that together show one row list page after page. Only the root
// (the table without master) has a page and scrolls. A chain never loops:
// a master whose chain already holds this table is refused. Every table
// drops its links to a control that announces its deletion.
//
// Threads: [main thread] only.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "OX_View/Controls/tables/OX_View_TableColumns.h"
#include "OX_View/OX_FontControl.h"
#include "OX_View/OX_ViewButtonAction.h"

class OX_View_AbstractTableControl : public OX_FontControl, public View_AbstractButtonActionProvider {
public:
    static constexpr int32_t kMaxNameChars = 30;
    // Item kinds of the edit menu.
    static constexpr int32_t kItemMasterTable = 5;
    static constexpr int32_t kItemAttachPane = 16;

    // Takes ownership of the columns and buttons.
    OX_View_AbstractTableControl(OX_ViewMan* viewMan, const OX_Rect& bounds,
                                 const std::vector<AbstractTableColumn*>& columns,
                                 const std::vector<TableToolbarButton*>& buttons);
    ~OX_View_AbstractTableControl() override;

    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    // Renaming also renames the ids of the table's button actions.
    using OX_FontControl::setName;
    void setName(const char* text) override;
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    View_AbstractButtonActionProvider* getButtonActionProvider() override { return this; }
    std::string getProviderName() override { return getName(); }
    std::string getProviderTypeName() override { return getTypeName(); }
    void doubleClick(const vec2* point, uint32_t modifiers) override;
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override;
    void mouseWheel(int32_t amount, uint32_t modifiers) override;
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    void draw(OX_Context* context) override;
    void outputProperties(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    bool performEditMenu(const vec2* point, bool begin) override;

    virtual bool handleMouseDrag(const vec2* point);
    virtual std::string getTableName() { return getName(); }
    virtual std::string getTableTypeName() { return getTypeName(); }
    virtual void createPageActions();
    virtual OX_ViewControl* getDeleteAllPane() { return deleteAllPane; }
    // Called on the master with the table that continues it; false (logged)
    // when linking would close a loop.
    virtual bool attachContinuationTable(OX_View_AbstractTableControl* table);
    virtual void setContinuationTable(OX_View_AbstractTableControl* table) { continuation = table; }
    virtual void refreshRows(bool extraRow);
    virtual void selectRow(int32_t rowOnPage, bool clearMasters, bool clearContinuations);
    virtual void setPage(int32_t page);
    virtual int32_t getPage();
    virtual bool hasExtraRow() { return extraRow; }
    virtual void drawRows(OX_Context* context);
    virtual void drawRow(OX_Context* context, int32_t dataIndex, int32_t state, float y);
    virtual int32_t getNumRows() = 0;
    virtual int32_t dataIndexOfRow(int32_t rowOnPage);
    virtual int32_t getNumRowsShown();
    virtual void rebuildRows() = 0;
    virtual void notifyContinuationTable();
    virtual void notifyMasterTable();

    bool isExtraRowIndex(int32_t dataIndex) { return dataIndex == getNumRows(); }
    int32_t getEndDataIndex();
    int32_t getLastPage();
    void updateLayout();
    // The common text cell: frame, optional background, text. x and y are
    // relative to the control.
    void drawCellText(OX_Context* context, const char* text, OX_Colour* border, OX_Colour* textColour,
                      OX_Colour* background, float x, float y, float width, int32_t alignment);
    // One checkable item per name from `first` to `last`; the one at
    // `current` is checked. Item id (kind << 16) | 5, user data the name.
    void addValueMenuItems(int32_t kind, int32_t first, int32_t last, int32_t current, const OX_String32* names,
                           int32_t count);
    float getCurrentScrolHandleOffsetY();

    // Chain and state queries.
    OX_View_AbstractTableControl* getMasterTable() const { return master; }
    OX_View_AbstractTableControl* getContinuationTable() const { return continuation; }
    OX_View_AbstractTableControl* getRootTable();
    int32_t getRowsBefore();
    int32_t getFirstRow() const { return firstRow; }
    int32_t getSelectedRow() const { return selectedRow; }
    int32_t getSelectedDataIndex() const { return selectedDataIndex; }
    int32_t getMaxDisplayedRows() const { return maxDisplayedRows; }
    float getRowHeight() { return fontSize * rowHeightFactor; }
    float getRowPitch() const { return rowPitch; }
    float getRowsHeight() const { return rowsHeight; }
    // Where the rows (and the toolbar below them) begin under the table's
    // top: the script's "headerOffsetY", but never over the column titles.
    float getHeaderOffsetY() { return rowsTop(); }
    float rowsTop();
    float getScrollbarX() const { return calculatedOffsetXScrollbar; }
    float getScrollbarWidth() const { return widthScrollbar; }
    const std::vector<AbstractTableColumn*>& getColumns() const { return columns; }
    const std::vector<TableToolbarButton*>& getButtons() const { return buttons; }
    // The resolved colours (null until drawn once).
    OX_Colour* getBorderColour() const { return border; }
    OX_Colour* getTextColour() const { return textColour; }
    OX_Colour* getBackgroundColour() const { return background; }
    OX_Colour* getInactiveBorderColour() const { return inactiveBorder; }
    OX_Colour* getInactiveTextColour() const { return inactiveText; }
    OX_Colour* getInactiveBackgroundColour() const { return inactiveBackground; }
    OX_Colour* getHighlightTextColour() const { return highlightText; }
    OX_Colour* getColourAt(int32_t index) { return index >= 0 ? getColour(index) : nullptr; }
    OX_Graphic* getGraphicAt(int32_t index) { return index >= 0 ? getGraphic(index) : nullptr; }
    bool isDeleteAllPaneShown() const { return deleteAllPaneShown; }
    void clearDeleteAllPaneShown() { deleteAllPaneShown = false; }
    bool isScrollDragActive() const { return scrollDragActive; }

protected:
    void resolveColours();
    void drawColumnTitles(OX_Context* context);
    void drawScrollbar(OX_Context* context, float x0, float y0);
    void applyFirstRowLimit();
    void addMasterTableItems(int32_t submenu, OX_ViewControl* node);
    // The hit on a row: the column kind under local x (-3 none), and
    // whether local x lies on the scroll bar.
    int32_t hitKind(float localX, bool* onScrollbar);
    AbstractTableColumn* columnOfKind(int32_t kind);
    // Every property descriptor, however many the elements add.
    std::vector<OX_PropertyDescriptor> collectDescriptors();

    std::vector<AbstractTableColumn*> columns;
    std::vector<TableToolbarButton*> buttons;
    std::vector<OX_ViewControl_Element*> elements;
    std::vector<std::array<char, 32>> colourNameTable;
    std::vector<std::array<char, 32>> graphicNameTable;

    bool extraRow = false;
    OX_Colour* border = nullptr;
    OX_Colour* inactiveBorder = nullptr;
    OX_Colour* background = nullptr;
    OX_Colour* inactiveBackground = nullptr;
    OX_Colour* textColour = nullptr;
    OX_Colour* inactiveText = nullptr;
    OX_Colour* highlightText = nullptr;
    OX_Colour* headerText = nullptr;
    OX_Colour* currentRowBackground = nullptr;
    OX_Colour* currentRowText = nullptr;
    OX_Colour* inactiveToolbarBackground = nullptr;
    int32_t firstRow = 0;

    float headerFontSize = 10;
    int32_t maxDisplayedRows = 15;
    float gapYRow = 10;
    float gapXColumn = 10;
    float rowHeightFactor = 1.2f;
    float headerOffsetY = 10;
    float offsetYToolbar = 20;
    float offsetXRowIndex = 10;
    float widthScrollbar = 10;
    float offsetXScrollbar = 0;
    float displayTextSize = 10;

    float upZoneEnd = 0, downZoneStart = 0, handleTop = 0, trackHeight = 0, handleHeight = 0, grabOffset = 0,
          rowStep = 0;
    float rowsHeight = 0, rowPitch = 0, calculatedOffsetXScrollbar = 0;
    bool scrollDragActive = false;
    vec2 lastMousePoint{};
    bool coloursResolved = false;
    OX_ViewControl* deleteAllPane = nullptr;
    bool deleteAllPaneShown = false;
    OX_View_AbstractTableControl* master = nullptr;
    OX_View_AbstractTableControl* continuation = nullptr;
    int32_t page = 0;
    int32_t selectedRow = -1;
    int32_t selectedDataIndex = -1;
};

class OX_View_AbstractTable_NextPageAction : public View_ButtonAction {
public:
    explicit OX_View_AbstractTable_NextPageAction(OX_View_AbstractTableControl* t)
        : View_ButtonAction(t, "next Page", false), table(t) {}
    void executeAction(View_ButtonActionClient*) override { table->setPage(table->getPage() + 1); }

private:
    OX_View_AbstractTableControl* table;
};

class OX_View_AbstractTable_PreviousPageAction : public View_ButtonAction {
public:
    explicit OX_View_AbstractTable_PreviousPageAction(OX_View_AbstractTableControl* t)
        : View_ButtonAction(t, "previous Page", false), table(t) {}
    void executeAction(View_ButtonActionClient*) override { table->setPage(table->getPage() - 1); }

private:
    OX_View_AbstractTableControl* table;
};
