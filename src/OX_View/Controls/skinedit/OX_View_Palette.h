#pragma once
// OX_View_Palette ("Palette"): a grid of small cells (icons, labels,
// switches, choice and integer fields) grouped under headings. The palette
// owns no content: a client (iPaletteClient, OX_PaletteClient.h) supplies the
// entries and hears every choice. Up to eight clients can be connected; only
// the one in the first slot supplies entries and receives calls, the others
// are listed in the edit menu and written to the GUI script.
//
// Entry pointers: the palette keeps pointers into its first client's entry
// vector. A client builds its whole vector before it connects and then only
// changes fields of existing entries. Whenever the first slot changes (a
// client connects or leaves, a client control is deleted) the palette drops
// every pointer into the old entries (list, hover, active and pressed entry)
// and rebuilds from the new first client, so it never touches entries of a
// client that is gone.
//
// Satellites show one group of this palette in a second, empty palette and
// forward choices made there to this palette's first client.
//
// Threads: [main thread] only.
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "OX_View/Controls/skinedit/OX_PaletteClient.h"
#include "OX_View/OX_ViewControl.h"

// The cell occupancy of one group, row by row.
struct GroupGrid {
    explicit GroupGrid(int32_t columnCount) : columns(columnCount < 1 ? 1 : columnCount) {}
    // Places a spanX x spanY block (Algorithms of the layout) and marks it.
    // Returns the column and row.
    std::pair<int32_t, int32_t> place(int32_t spanX, int32_t spanY, int32_t defaultRowSpan);
    // Grows the cells (cleared) so that index exists.
    void ensureCell(int32_t index);
    bool occupied(int32_t c, int32_t r) const;
    int32_t leadingRows() const;
    int32_t leadingColumns() const;
    // The rows and columns any cell uses (the group's extent).
    int32_t usedRows() const;
    int32_t usedColumns() const;

    std::vector<int32_t> cells;
    int32_t columns;
    int32_t lastColumn = 0, lastRow = 0, lastSpanX = 1, lastSpanY = 1;

private:
    bool blockFree(int32_t c, int32_t r, int32_t spanX, int32_t spanY) const;
};

// One group of a home palette shown in another palette.
class PaletteSatellite : public iPaletteClient {
public:
    PaletteSatellite() = default;
    bool isSavedClient() override { return false; }
    void updatePaletteEntries() override;
    void onPaletteEntryChosen(int32_t entryId, int32_t value, uint32_t modifiers) override;
    virtual void attach(OX_View_Palette* homePalette, int32_t homeGroup, const std::string& name,
                        OX_View_Palette* satellitePalette);

    OX_View_Palette* home = nullptr;  // not owned
    int32_t group = -1;
    char groupName[32] = {};
};

class OX_View_Palette : public OX_ViewControl {
public:
    static const char kTypeName[];
    static constexpr int32_t kClientSlots = 8;
    // Edit-menu commands: (sub << 16) | kCommandItem, and kCommandClient.
    enum : int32_t { kCommandItem = 5, kCommandClient = 16 };
    enum : int32_t { kSubGroup = 1, kSubLabel, kSubAlign, kSubColumns, kSubRows, kSubSatellite };
    enum Colour : int32_t {
        kBackground, kBorder, kHeaderBack, kCellBack, kCellBackSelect, kHeaderText, kCellText, kCellTextSelect
    };
    enum GraphicSlot : int32_t { kPaletteBackground = 0, kArrowDown = 10 };

    OX_View_Palette(OX_ViewMan* viewMan, const OX_Rect& bounds);
    ~OX_View_Palette() override;
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    // ---- Clients and entries ------------------------------------------------
    void connectClient(iPaletteClient* client, bool connect);
    iPaletteClient* getClient(int32_t slot) const { return slot >= 0 && slot < kClientSlots ? clients[slot] : nullptr; }
    bool holdsClient(const iPaletteClient* client) const;
    void setupItems();
    void createGroupHeads();
    void layoutEntries();
    const std::vector<PaletteItem*>& getItems() const { return items; }
    // The index of the first placed, visible entry containing the point; -1.
    int32_t hitTest(vec2 point) const;

    // ---- Stacks and menus ---------------------------------------------------
    std::vector<int32_t> stackMembers(int32_t index) const;
    void chooseStackMember(PaletteItem* entry, bool value);
    bool openStackPopUp(int32_t index, const vec2* point, uint32_t modifiers, bool value);
    bool openItemMenu(int32_t index, const vec2* point, uint32_t modifiers);

    // ---- Satellites -----------------------------------------------------------
    void addSatellite(int32_t group, OX_View_Palette* satellitePalette);
    const std::list<PaletteSatellite>& getSatellites() const { return satellites; }

    // ---- Control operations ---------------------------------------------------
    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return kTypeName; }
    bool acceptsDoubleClick(const vec2*, uint32_t) override { return false; }
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override;
    void mouseWheel(int32_t amount, uint32_t modifiers) override;
    bool wantsMouseMoved() override { return true; }
    void mouseMoved(const vec2* previous, const vec2* current) override;
    void mouseExited() override { hoverItem = nullptr; }
    bool handleKeyEvent(int32_t charCode, uint32_t modifiers) override;
    void timer() override;
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    void draw(OX_Context* context) override;
    void drawTopLayer(OX_Context* context, const OX_Rect& rect) override;
    int32_t getHitPriority() override { return 101; }
    void getBoundsCopy(OX_Rect* out) override;
    void outputProperties(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    bool performEditMenu(const vec2* point, bool show) override;

    // ---- Properties (the script's descriptors) -------------------------------
    uint8_t vertical = 1;
    uint8_t showHeadings = 1;
    float headingHeight = 20, headingFontSize = 12, menuFontSize = 10, labelFontSize = 8;
    float labelInsetX = 4, labelInsetY = 4, integerFontSize = 12, integerLabelOffset = 10;
    int32_t defaultSpanX = 1, defaultSpanY = 1;
    float cellWidth = 20, cellHeight = 20, arrowSize = 10, marginX = 2, marginY = 1;
    float unselectedIconAlpha = 50;
    char graphicsPrefix[32] = "Palette_";

    // ---- Interaction state ----------------------------------------------------
    PaletteItem* hoverItem = nullptr;
    int32_t activeIndex = -1;
    vec2 mouseDownPoint{0, 0};
    bool handlerDrag = false, internalDrag = false, topLayerShown = false;
    int32_t pressedId = -1;
    OX_Rect dragRect{0, 0, 0, 0};
    uint32_t shownGroups = 0xffffffffu;
    int32_t satelliteGroup = -1;
    std::vector<PaletteItem> customisations;
    bool customisationPending = false;
    bool layoutValid = false;

private:
    // Empties a slot (with the log lines); true when it was the first.
    void removeFromSlots(iPaletteClient* client);
    // Drops every pointer into the first client's entries.
    void forgetEntries();
    PaletteItem* findCustomisation(int32_t id, bool create);
    void applyCustomisations();
    std::vector<int32_t> countGroupEntries();
    void internalDragStep(vec2 point, bool release);
    iInternalPaletteDrag* dropTargetAt(vec2 point);
    void drawEntry(OX_Context* context, PaletteItem& item);
    void drawLabels(OX_Context* context, PaletteItem& item);
    void drawStackMark(OX_Context* context, PaletteItem& item, const OX_Rect& corner);
    // Fills with the colour at the fade (the colour itself at 1).
    void setFadedColour(OX_Context* context, OX_Colour* colour, float fade);
    // Every palette in the control tree, depth first from the root.
    void collectControls(OX_ViewControl* first, std::vector<OX_ViewControl*>& out);

    iPaletteClient* clients[kClientSlots] = {};
    std::list<PaletteSatellite> satellites;  // stable addresses
    std::vector<PaletteItem*> items;
    std::vector<PaletteItem> groupHeads;
    OX_Rect layoutBounds{0, 0, 0, 0};
};
