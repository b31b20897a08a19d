#pragma once
// OX_View_PresetSelector ("PresetSelector"): the rows of one module's preset
// list in one or more columns. A click loads a preset, Command-click and
// Shift-click mark several, the arrow keys step through the presets, and
// the context menu, the clipboard keys and drag and drop work on the marked
// presets (OX_View_PresetSelectorCommands.cpp).
//
// Two layouts: the vertical one runs the rows down the columns and scrolls
// by rows (a scroll bar on the right); the horizontal one fills a column,
// then the next, and scrolls by whole columns (a scroll bar at the bottom).
// "ScrollType" picks one, or "auto" picks by the column count.
//
// The control owns neither its list nor the rows: it finds the list by its
// module name through the view interface and re-reads the rows on every
// draw and event. Row pointers never outlive the event that found them;
// the row whose menu is open is remembered by its file path.
//
// Threads: [main thread] only.
#include <cstdint>
#include <string>
#include <vector>

#include "OX_View/OX_Layout.h"
#include "OX_View/Controls/buttons/OX_PresetSaverList.h"
#include "OX_View/OX_PresetListOperations.h"
#include "OX_View/OX_ViewControl.h"
#include "clipboard/OX_Clipboard.h"
#include "clipboard/OX_DragDrop.h"

class ModulePresetList;
class PresetListItem;
class OX_Graphic;

class OX_View_PresetSelector : public OX_ViewControl,
                               public OX_Layout::ResizeSetable,
                               public OX_Clipboard::Initiator,
                               public OX_DragDrop::Receiver,
                               public OX_PresetModuleControl,
                               public OX_PresetListTarget {
public:
    static const char kTypeName[];
    enum : int32_t { kVertical = 0, kHorizontal = 1, kAuto = 2 };
    enum Colour : int32_t {
        kBackground = 0,
        kText,
        kHiliteBack,
        kHiliteText,
        kScrollBorder,
        kScrollBar,
        kFavText,
        kFavHiliteText,
        kFavBack,
        kFavHiliteBack,
        kJunkText,
        kJunkHiliteText,
        kJunkBack,
        kJunkHiliteBack,
        kNumColours
    };
    // The menu id of the skin-edit menu and its item kinds.
    static constexpr int32_t kEditMenuId = kEditMenuTag;  // the edit menu's tag, by its older name
    static constexpr int32_t kItemKindColumns = 5;
    static constexpr int32_t kItemKindSelectModule = 7;
    // The width the vertical layout keeps free for its scroll bar.
    static constexpr float kScrollReserve = 16;

    OX_View_PresetSelector(OX_ViewMan* viewMan, const OX_Rect& bounds);
    ~OX_View_PresetSelector() override;
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    // ---- OX_ViewControl ------------------------------------------------------
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return kTypeName; }
    void connectParameterPort(int32_t port, const OX_parameter* parameter) override;
    void doubleClick(const vec2* point, uint32_t modifiers) override;
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override;
    void mouseWheel(int32_t amount, uint32_t modifiers) override;
    bool handleKeyEvent(int32_t charCode, uint32_t modifiers) override;
    void timer() override {}
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    void draw(OX_Context* context) override;
    bool acceptsKeyValueControl() override { return true; }
    OX_ViewControl* clone(uint32_t flags, OX_ViewControl* parent, float dx, float dy) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    void getPreferenceDescriptors(std::vector<OX_PreferenceDescriptor*>& out) override;
    bool performEditMenu(const vec2* point, bool begin) override;

    // ---- OX_Clipboard::Initiator -----------------------------------------------
    void writeItems(OX_Clipboard::Clipboard& clipboard) override;
    int dragOperations() override { return 55; }
    std::string getDragLabel() override;
    OX_Clipboard::DragPreview getDragPreview(const OX_Clipboard::Item& item, float x, float y) override;
    void dragFinished(bool) {}

    // ---- OX_DragDrop::Receiver -------------------------------------------------
    void dragEntered(OX_DragDrop::Session& session) override { session.resetStatus(); }
    OX_DragDrop::DropStatus validateDrop(OX_DragDrop::Session& session) override;
    void dragExited(OX_DragDrop::Session&) override { redraw(); }
    bool performDrop(OX_DragDrop::Session& session) override;

    // ---- OX_PresetModuleControl (key "p" finds the "Presets" selector) --------
    const char* getPresetModuleName() override { return moduleName.c_str(); }

    // ---- The selector's own operations ---------------------------------------------
    // Re-targets the control to another module's list; the saver (may be
    // null) is told the names of presets loaded here.
    void setListName(const std::string& moduleName, OX_PresetNameTarget* ownerSaver);
    // A module saver points the selector at its list and becomes the one
    // told about clicked presets.
    void setTargetPresetList(const std::string& listName, OX_ViewControl* saver) override;
    OX_ViewControl* getTargetOwnerSaver() const override;
    // The browser's column span; "auto" switches the layout with it.
    void setColumns(int32_t count);
    void makeCurrentPresetVisible();
    void makePresetFileVisible(const std::string& fileName);
    bool isAnyPresetFileVisible(const std::vector<std::string>& fileNames);
    // The row under a point (view coordinates), or null.
    const PresetListItem* presetAtPoint(vec2 point);
    // The context menu of a row (null: empty space); the popup's result.
    bool optionsMenu(vec2 point, uint32_t modifiers, const PresetListItem* row);
    void showCurrentPresetInBrowser();
    void handleMenuRename(const PresetListItem* row);
    // The packing promise of a Shift+Command drag: the files into a new
    // "Presets.zip" (or the next free numbered name) in the folder.
    static std::optional<std::string> packPresets(const std::vector<std::string>& paths,
                                                  const std::string& folder);

    // ---- State, for the browser and tests --------------------------------------------
    ModulePresetList* getList();
    const std::string& getModuleName() const { return moduleName; }
    bool isHorizontalLayout() const { return horizontalLayout; }
    int32_t getScrollOffset() const { return scrollOffset; }
    void setScrollOffset(int32_t offset) { scrollOffset = offset; }
    int32_t getColumns() const { return columns; }
    // The columns the rows are laid out in: in the column-by-column layout,
    // only as many as `n` rows fill, when they all fit.
    int32_t shownColumns(int32_t n) const;
    int32_t getRowsPerColumn() const { return rowsPerColumn; }
    int32_t getLines() const { return lines; }
    int32_t getScrollType() const { return scrollType; }
    float getLineHeight() const { return lineHeight; }
    // The column width the last layout used.
    float getColumnWidth() const { return columnWidth; }
    const OX_Rect& getTrackRect() const { return trackRect; }
    const OX_Rect& getThumbRect() const { return thumbRect; }
    float getScrollStep() const { return scrollStep; }
    const std::string& getMenuRowPath() const { return menuRowPath; }

private:
    // Re-derives the layout flag from the scroll type and column count;
    // true when it changed.
    bool applyLayoutRule();
    // The list, when it is there and its database is usable (or it has none).
    ModulePresetList* usableList();
    // Horizontal rule 1: rows per column from the height (kept when the
    // height holds no row).
    void updateRowsPerColumn(ModulePresetList& list);
    // The vertical layout's numbers for a list of n presets.
    void updateVerticalLines(int32_t n);
    // Brings the offset back into range for the list's length, as a draw would.
    void clampScrollOffset();
    void scrollToIndex(int32_t index);
    // Scrolls to the row at the index and redraws; a missing row (-1) is logged.
    void scrollToRow(int32_t index, int32_t line);
    void drawRows(OX_Context* context, ModulePresetList& list);
    void drawRow(OX_Context* context, ModulePresetList& list, const PresetListItem& row, const OX_Rect& cell,
                 const OX_Rect& text, const OX_Rect& icon);
    void clearScrollBar();
    void buildMarkIcons();
    void notifySaver(const std::string& name);
    void copyMarked();
    void pasteIntoSelectedFolder();
    bool isListReadyOrWithoutDatabase(ModulePresetList& list);

    std::string moduleName = "Presets";
    ModulePresetList* list = nullptr;
    OX_PresetNameTarget* ownerSaver = nullptr;
    // The same saver as a control, taken while it is whole: a deleted
    // saver announces itself only after its name-target part is gone.
    OX_ViewControl* ownerControl = nullptr;

    // Properties.
    int32_t columns = 1;
    int32_t scrollType = kVertical;
    float lineHeight = 16;
    float fontSize = 11;
    float textOffset = -2;
    int32_t labelAlignment = 0;
    int32_t labelVAlignment = 1;

    bool horizontalLayout = false;
    int32_t scrollOffset = 0;
    int32_t lines = 0;
    int32_t rowsPerColumn = 0;
    int32_t visibleRows = 0;
    float columnWidth = 0;

    OX_Rect trackRect{};
    OX_Rect thumbRect{};
    float scrollStep = 0;
    int32_t thumbDrag = -1;  // -1 idle, 0 pressed elsewhere, 1 dragging the thumb
    vec2 grabPoint{};

    std::string menuRowPath;
    uint32_t dragModifiers = 0;
    std::vector<OX_Graphic*> markIcons;
};
