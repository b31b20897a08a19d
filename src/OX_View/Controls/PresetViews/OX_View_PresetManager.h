#pragma once
// OX_View_PresetManager ("PresetManager"): the folder tree of one module's
// preset list as scrolling rows (indent, expansion triangle, icon, name with
// count). A click selects a folder (the list then shows its presets); the
// view also drags folders out, takes drops onto folders, copies and pastes
// presets with the keys, scrolls while a drag is held at an edge, refreshes
// the folder counts in small time-boxed steps from its timer and reports a
// failed database refresh. Its context menu and the folder dialogs are in
// OX_View_PresetManagerMenu.cpp.
//
// The view owns no folder. Folders it must remember across events (the
// dragged one, the drop target, the one whose menu is open) are kept as
// database paths and found again, since the tree may be rebuilt at any time.
//
// Threads: [main thread] only.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "OX_View/Controls/buttons/OX_PresetSaverList.h"
#include "OX_View/OX_Layout.h"
#include "OX_View/OX_ViewControl.h"
#include "clipboard/OX_Clipboard.h"
#include "clipboard/OX_DragDrop.h"

class ModulePresetList;
class OX_Graphic;
class PresetFolder;
class PresetFileFolder;

class OX_View_PresetManager : public OX_ViewControl,
                              public OX_Layout::ResizeSetable,
                              public OX_Clipboard::Initiator,
                              public OX_DragDrop::Receiver,
                              public OX_Clipboard::Promiser,
                              public OX_PresetListTarget {
public:
    static const char kTypeName[];
    enum Colour : int32_t { kBackground = 0, kText, kHiliteBack, kHiliteText, kScrollBorder, kScrollBar, kNumColours };
    // How close to the top or bottom edge a held drag scrolls, and how often.
    static constexpr float kAutoScrollZone = 5.28f;
    static constexpr double kAutoScrollSeconds = 0.1;
    // How long a paint may count stale folders before it draws them: a
    // quarter of a frame, beside the tree's own drawing.
    static constexpr double kDrawCountBudgetSeconds = 0.004;

    OX_View_PresetManager(OX_ViewMan* viewMan, const OX_Rect& bounds);
    ~OX_View_PresetManager() override;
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
    void timer() override;
    void draw(OX_Context* context) override;
    void redraw() override;
    bool acceptsKeyValueControl() override { return true; }
    void setShown(bool shown, int32_t layerMask, bool withSiblings) override;
    OX_ViewControl* clone(uint32_t flags, OX_ViewControl* parent, float dx, float dy) override;
    bool performEditMenu(const vec2* point, bool begin) override;

    // ---- OX_Clipboard::Initiator and Promiser ----------------------------------
    void writeItems(OX_Clipboard::Clipboard& clipboard) override;
    int dragOperations() override;
    std::string getDragLabel() override;
    OX_Clipboard::DragPreview getDragPreview(const OX_Clipboard::Item& item, float x, float y) override;
    std::optional<std::string> promise(const OX_Clipboard::Item& item, OX_Clipboard::Type type,
                                       const std::string& folder) override;
    std::optional<OX_Clipboard::Bytes> promiseData(const OX_Clipboard::Item&, OX_Clipboard::Type) override {
        return std::nullopt;
    }
    std::optional<std::string> promiseText(const OX_Clipboard::Item&, OX_Clipboard::Type) override {
        return std::nullopt;
    }

    // ---- OX_DragDrop::Receiver -------------------------------------------------
    void dragEntered(OX_DragDrop::Session& session) override { session.resetStatus(); }
    OX_DragDrop::DropStatus validateDrop(OX_DragDrop::Session& session) override;
    void dragExited(OX_DragDrop::Session& session) override;
    bool performDrop(OX_DragDrop::Session& session) override;

    // ---- The view's own operations -------------------------------------------------
    void setPresetListName(const std::string& name);
    // A module saver shows its list's folders here.
    void setTargetPresetList(const std::string& listName, OX_ViewControl*) override { setPresetListName(listName); }
    OX_ViewControl* getTargetOwnerSaver() const override { return nullptr; }
    void scrollToSelection();
    // Right of the tree: the track and thumb of the last draw.
    void drawScrollBar(OX_Context* context, float treeWidth);
    bool mouseDownInTree(vec2 point, uint32_t modifiers);
    // The context menu of a folder (null: below the rows or in the scroll bar).
    bool performContextMenu(vec2 point, uint32_t modifiers, PresetFolder* folder);
    void createFolder(PresetFileFolder* parent);
    void renameFolder(PresetFolder* folder);
    void setDoubleClickSetsRoot(bool on) { doubleClickSetsRoot = on; }
    // The clock of auto-scrolling, in seconds (tests step it).
    void setClock(std::function<double()> c) { clock = std::move(c); }

    // ---- State, for the browser and tests ---------------------------------------------
    ModulePresetList* getList() const { return list; }
    int32_t getFirstRow() const { return first; }
    void setFirstRow(int32_t row) { first = row; }
    int32_t getRowCount() const { return rowCount; }
    int32_t getVisibleRows() const { return visibleRows; }
    const OX_Rect& getTrackRect() const { return trackRect; }
    const OX_Rect& getThumbRect() const { return thumbRect; }
    int32_t getAutoScroll() const { return autoScroll; }
    bool isMouseBusy() const { return mouseBusy; }
    const std::string& getMenuFolderPath() const { return menuFolderPath; }
    const std::string& getDropTargetPath() const { return dropTargetPath; }

private:
    struct Row {
        int32_t depth;
        PresetFolder* folder;
    };
    std::vector<Row> displayedRows();
    // What a shown row looked like at the last paint that drew it.
    struct DrawnRow {
        PresetFolder* folder = nullptr;
        OX_Graphic* icon = nullptr;
        std::string text;
        int32_t depth = 0;
        uint8_t look = 0;  // expanded, has children, selected, menu folder, drop target
        bool operator==(const DrawnRow& o) const {
            return folder == o.folder && icon == o.icon && depth == o.depth && look == o.look && text == o.text;
        }
    };
    DrawnRow describeRow(const Row& row, const PresetFolder* selected, const PresetFolder* menuFolder,
                         const PresetFolder* dropTarget, OX_Graphic* icon) const;
    // After a change of the presets or the folders: the rows that look
    // different from their last paint are painted again, or the whole tree
    // when the rows moved, came or went.
    void redrawChangedRows();
    // Marks part of the tree for painting, as redraw() marks all of it.
    void redrawPart(const OX_Rect& part);
    // The area a row at that place (0 the first shown) may draw into.
    OX_Rect rowBand(int32_t place) const;
    // The folder of a stored path ("" none).
    PresetFolder* folderAt(const std::string& path) const;
    float treeWidth() const;
    // Row index under a point's y (may lie outside the rows).
    int32_t rowIndexAt(float y) const;
    void fetchList(const std::string& name);
    bool databaseUsable() const;
    // A click in the triangle zone: expand or collapse.
    void toggleExpansion(PresetFolder* folder);
    void selectFolder(PresetFolder* folder);

    std::string listName;
    ModulePresetList* list = nullptr;
    bool pendingDatabaseNotice = false;

    // Properties.
    float lineHeight = 16;
    float textSize = 11;
    float textYCorrection = 3;
    float scrollbarWidth = 16;
    float indent = 16;
    float iconDistance = 12;
    int32_t textAlignment = 0;
    int32_t textVAlignment = 1;
    float textOffset = -2;

    int32_t rowCount = 0;
    int32_t first = 0;
    int32_t visibleRows = 0;
    bool thumbDrag = false;
    vec2 anchor{};
    OX_Rect trackRect{};
    OX_Rect thumbRect{};
    float pixelsPerRow = 0;
    bool doubleClickSetsRoot = false;

    std::string dropTargetPath;
    std::string draggedPath;
    std::string menuFolderPath;
    bool mouseBusy = false;
    // A paint of the tree was asked for since the last timer pass, and the
    // timer pass counted folders: a tick counts in one place only (the
    // paint takes the counts of the rows it shows first), so that counting
    // and painting together stay within a frame.
    bool paintAsked = false;
    bool countedInTimer = false;
    // A change of the presets was announced: the next timer pass leaves the
    // counts alone, so that the change's own repaint (the preset rows, the
    // name, the inspector) and the counts take a tick each.
    bool countsAfterChange = false;
    bool countsHeld = false;  // this tick's timer pass left them for the next
    // The shown rows of the last paint (drawnCount < 0: none to compare
    // with, the tree is painted whole).
    std::vector<DrawnRow> drawnRows;
    int32_t drawnFirst = 0;
    int32_t drawnCount = -1;
    int32_t drawnVisible = 0;
    OX_Rect drawnBounds{};
    double dragClock = 0;
    int32_t autoScroll = 0;  // 0 none, 1 up, 2 down
    int32_t dragMode = 0;    // 0 plain, 1 Shift, 2 Shift and Command
    std::string promisedPath;
    std::function<double()> clock;
};
