#pragma once
// OX_View_Grid ("Grid"): the module grid. Up to 16 rows by 4 lanes of module
// cells with their input and output pins and the cords from each input to the
// module that feeds it; with "Is Effect" an effect grid whose lanes start at
// audio inputs at the top. Clicks select modules, drags move them, double
// clicks switch them, empty cells open the module selector or the install
// menu, control-clicks the slot menu with the lane routing.
//
// The arrangement is the grid blob (GridStructure) of the parameter bound to
// port 0. The grid edits its own copy and writes the whole blob back through
// ParameterValueSet: the view interface hands it to the engine, which takes
// it off the audio thread. Every release writes the blob once; the press's
// undo step (taken by the control base) restores the blob before it.
//
// Attached views (a module rack or stacked rack, a pane, a modulation stacked
// rack, the module selector, the groups bar) are found by name from script
// properties or chosen in the edit menu; they are not owned and are forgotten
// when they announce their deletion.
//
// Sources: OX_View_Grid.cpp (blob, layout, drawing), OX_View_GridMouse.cpp
// (mouse, selection, drops, delegates), OX_View_GridMenus.cpp (menus, attached
// views, script properties).
//
// Threads: [main thread] only.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "OX_View/Controls/grid/OX_GridModel.h"
#include "OX_View/Controls/grid/OX_View_Groups.h"
#include "OX_View/Controls/grid/OX_View_ModuleSelector.h"
#include "OX_View/OX_FontControl.h"
#include "clipboard/OX_DragDrop.h"

class OX_GridModuleRack;
class OX_GridStackedRack;
namespace OX_Menu {
class Menu;
}

class OX_View_Grid : public OX_FontControl,
                     public OX_View_ModuleSelector::Delegate,
                     public OX_DragDrop::Receiver,
                     public OX_View_Groups::Delegate {
public:
    static const char kTypeName[];
    enum : int32_t {
        kMsgPaneShown = 46,
        kMsgPresetDisplay = 71,
        kMsgViewInitialized = 75,
        kMsgSelectByName = 79,
        kMsgModulatorsActivity = 204,
    };
    static constexpr uint32_t kSelectionMask = 2048;
    enum Colour : int32_t {
        kBackground, kBorder, kDot, kLine, kText, kModuleback, kModuleborder, kModuleshade, kModuleSelect,
        kTextSelect, kTextOff, kModulebackOff, kSideChainLine, kLineOff, kNumber, kNumberSelected, kNumberOff,
        kLineCh1, kNumColours = kLineCh1 + 4
    };
    enum Graphic : int32_t {
        kGraphicBackground, kModule, kModuleSelected, kModuleOff, kModuleOffSelected, kModuleEmpty,
        kModuleEmptySelected, kPinInput, kPinOutput, kModuleGroup1, kNumGraphics = kModuleGroup1 + 4
    };
    enum DrawKind : int32_t { kInPlace = 0, kDragOrigin = 1, kDragged = 2 };

    OX_View_Grid(OX_ViewMan* viewMan, const OX_Rect& bounds);
    ~OX_View_Grid() override;
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    const char* getTypeName() override { return kTypeName; }
    void setParameterValue(int32_t port, const void* value) override;
    void doubleClick(const vec2* point, uint32_t modifiers) override;
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2* point) override;
    bool handleMenuItem(const vec2* point, int32_t tag, int32_t index, void* entry) override;
    void draw(OX_Context* context) override;
    void outputProperties(FILE* file) override;
    void setProperty(const char* name, int32_t id, const char* value) override;
    bool performEditMenu(const vec2* point, bool topLevel) override;
    void addEditMenuItems(OX_Menu::Menu* menu, const vec2* point, uint32_t modifiers) override;

    // OX_View_ModuleSelector::Delegate
    void moduleSelectorDelegate_selectModule(int32_t moduleId) override;
    // OX_DragDrop::Receiver
    void dragEntered(OX_DragDrop::Session&) override {}
    OX_DragDrop::DropStatus validateDrop(OX_DragDrop::Session& session) override;
    void dragExited(OX_DragDrop::Session& session) override;
    bool performDrop(OX_DragDrop::Session& session) override;
    // OX_View_Groups::Delegate
    void groupsDelegate_groupsChanged() override { redraw(); }
    const std::vector<std::string>& groupsDelegate_getSelectedModules() override { return selection; }
    void groupsDelegate_highlightGroup(int32_t group) override { highlightGroup(group, true); }
    void groupsDelegate_clearHighlight() override { highlightGroup(0, false); }
    std::pair<int32_t, bool> groupsDelegate_getHighlightedGroup() override { return {highlightedGroup, highlightValid}; }

    // ---- Model (the blob) ----------------------------------------------------
    // A cell of the blob, or a terminal cell for rows -1 and the row count.
    GridObject& cellAt(const GridStructure::ModuleCoord& at);
    std::optional<OX_GridModel::Source> findSource(const GridStructure::ModuleCoord& cell, int32_t lane);
    void dumpRouting(const GridObject& cell);
    void toggleActive(const GridStructure::ModuleCoord& at, bool additive);
    void removeModule(const GridStructure::ModuleCoord& at);
    void installModule(const GridStructure::ModuleCoord& target, int32_t fromCell);
    // Writes the whole blob to port 0.
    void writeBack();
    const GridStructure& getGrid() const { return grid; }
    int32_t getLanes() const { return lanes; }
    int32_t getRows() const { return rows; }

    // ---- Layout and drawing ----------------------------------------------------
    void updateLayout();
    OX_Rect cellRect(const GridStructure::ModuleCoord& at);
    vec2 pinPosition(const GridStructure::ModuleCoord& at, int32_t pin, bool bottom, int32_t pins);
    void drawCell(OX_Context* context, const OX_Rect& rect, const GridStructure::ModuleCoord& at, int32_t kind);
    void drawCellLabel(OX_Context* context, const OX_Rect& rect, const GridObject& cell, bool selected);
    void drawWires(OX_Context* context);
    // The points of a cord from `input` (P0) to `source` (P1) with bend `b`.
    static std::vector<vec2> curvePoints(vec2 input, vec2 source, float bend);

    // ---- Mouse and selection ----------------------------------------------------
    GridStructure::ModuleCoord hitTest(const vec2& point);
    GridStructure::ModuleCoord hitTestDoubleClick(const vec2& point);
    void selectModule(const char* name, bool additive);
    void deselectModule(const char* name);
    void toggleSelection(const GridStructure::ModuleCoord& at);
    void selectRange(const GridStructure::ModuleCoord& at);
    void highlightGroup(int32_t group, bool valid);
    const std::vector<std::string>& getSelection() const { return selection; }
    GridStructure::ModuleCoord getInstallTarget() const { return installTarget; }
    GridStructure::ModuleCoord getDragOrigin() const { return dragOrigin; }

    // ---- Menus and attached views --------------------------------------------------
    bool showSlotMenu(const GridStructure::ModuleCoord& at, const vec2* point, uint32_t modifiers);
    void addChannelMenu(OX_Menu::Menu& menu, int32_t lanes, int32_t input, int32_t ownLane,
                        const std::array<std::string, 4>& titles, const GridStructure::ModuleCoord& at);
    bool showInstallModuleMenu(const GridStructure::ModuleCoord& at, const vec2* point, uint32_t modifiers);
    void updateClients(int32_t lane);
    void collectModulators(int32_t moduleId, std::vector<std::string>& list, std::optional<int32_t> lane);
    std::vector<std::string> orderModulators(const std::vector<std::string>& list);

    OX_ViewControl* getModuleRack() const { return moduleRack; }
    OX_ViewControl* getModuleStackedRack() const { return moduleStackedRack; }
    OX_ViewControl* getPane() const { return pane; }
    OX_ViewControl* getModulationRack() const { return modulationRack; }
    OX_View_ModuleSelector* getModuleSelector() const { return moduleSelector; }
    OX_View_Groups::Control* getGroupsView() const { return groupsView; }
    // The attachments the edit menu makes (no delegate registration).
    void attachModuleSelector(OX_View_ModuleSelector* s) { moduleSelector = s; }
    void attachGroupsView(OX_View_Groups::Control* g) { groupsView = g; }
    int32_t getCurrentLane() const { return currentLane; }
    const std::vector<std::string>& getViewOrder() const { return viewOrder; }

    // Properties (script names in the descriptors).
    float moduleWidth = -1;
    float moduleHeight = -1;
    float distanceH = 8;
    float distanceV = 6;
    float marginH = 0;
    float marginV = 0;
    float pinHeight = 0;
    float pinWidth = 0;
    float pinDistance = 0;
    float textFontSize = 0;
    int32_t textAlign = 1;
    float numberWidth = 0;
    float numberFontSize = 0;
    float textInsetH = 2;
    float textInsetV = 2;
    uint8_t isEffect = 0;
    uint8_t displayNames = 0;  // cells show their modules' display names
    float targetFrameSize = 1;
    uint8_t multiselection = 0;
    int32_t showMode = 0;
    int32_t modulatorOrder = 2;

private:
    void applyVisibility();
    void refreshAfterPress(const GridStructure::ModuleCoord& at);
    void clearDrag();
    OX_GridModuleRack* rackInterface() const;
    OX_GridStackedRack* stackedInterface(OX_ViewControl* control) const;
    void forgetAttachment(OX_Object* sender);
    OX_Colour* laneColour(int32_t lane);
    void drawCurve(OX_Context* context, vec2 input, vec2 source, float bend, OX_Colour* colour);
    OX_ViewControl* findControlNamed(const char* controlName);
    const OX_ModuleTableEntry* findModule(const GridObject& cell);
    struct DroppedFile;
    std::optional<DroppedFile> findDroppedFile(OX_DragDrop::Session& session);

    OX_ViewControl* moduleRack = nullptr;         // a rack (OX_GridModuleRack)
    OX_ViewControl* moduleStackedRack = nullptr;  // or a stacked rack (OX_GridStackedRack)
    OX_ViewControl* pane = nullptr;
    OX_ViewControl* modulationRack = nullptr;
    OX_View_ModuleSelector* moduleSelector = nullptr;
    OX_View_Groups::Control* groupsView = nullptr;
    int32_t currentLane = -1;
    vec2 lastPoint{};
    std::vector<std::string> selection;
    int32_t highlightedGroup = 0;
    bool highlightValid = false;
    GridStructure grid{};
    int32_t lanes = 4;
    int32_t rows = 16;
    GridStructure::ModuleCoord dragOrigin;
    GridStructure::ModuleCoord anchor;
    GridStructure::ModuleCoord hover;
    GridStructure::ModuleCoord installTarget;
    bool moved = false;
    vec2 grabOffset{};
    std::vector<std::string> viewOrder;
    GridObject terminal{};
};
