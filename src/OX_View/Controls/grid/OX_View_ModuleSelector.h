#pragma once
// OX_View_ModuleSelector ("ModuleSelector"): a panel that slides in beside the
// module grid and lists the modules by section, so that the user can put one
// into the grid. In install mode a click on a module installs it into the
// cell the grid opened the panel for; in drag mode a module is dragged onto
// the grid. Only modules the grid does not show can be picked.
//
// Port 0 takes the grid blob (the same the grid edits), port 1 a text of
// comma-separated section names; part k of the text names the section of the
// modules whose module-table display group is k, a last section "Other"
// takes the modules without one. Items are keyed by module short name: one
// button per short name, whose state every cell holding that name updates.
//
// The content (a stack of headers, each with a line flow of item buttons) is
// built once, in the first drawing pass on the platform drawing context;
// later values only change the item states.
//
// Threads: [main thread] only.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "OX_View/Controls/containers/OX_SectionListControl.h"
#include "OX_View/Controls/buttons/OX_StateButton.h"
#include "OX_View/Controls/displays/OX_View_Delegates.h"
#include "OrvexFrame/engine/GridStructure.h"
#include "clipboard/OX_Clipboard.h"

class OX_View_Header;
struct OX_ModuleTableEntry;
namespace OX_Layout {
class Stack;
}

class OX_View_ModuleSelector : public OX_SectionListControl,
                               public OX_View_MouseDelegate,
                               public OX_Clipboard::Initiator {
public:
    static const char kTypeName[];
    enum Mode : int32_t { kHidden = 0, kInstall = 1, kDrag = 2 };
    enum : int32_t {
        kMsgVisibility = 46,
        kMsgPresetDisplay = 71,
        kMsgViewInitialized = 75,
        kMsgPresetList = 127,
    };
    enum ItemState : int32_t { kItemInGrid = 0, kItemAvailable = 1, kItemDuringDrag = 2 };
    static constexpr float kItemWidth = 56;

    // What the selector tells the grid.
    class Delegate {
    public:
        // The chosen module's object id, or -1 when the panel was dismissed.
        virtual void moduleSelectorDelegate_selectModule(int32_t moduleId) = 0;

    protected:
        ~Delegate() = default;
    };

    struct Section {
        std::string name;
        OX_View_Header* header = nullptr;
        std::vector<const OX_ModuleTableEntry*> modules;
    };

    OX_View_ModuleSelector(OX_ViewMan* viewMan, const OX_Rect& bounds);
    ~OX_View_ModuleSelector() override;
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);

    intptr_t receive(OX_Object* sender, int32_t message, int32_t argument, void* data) override;
    const char* getTypeName() override { return kTypeName; }
    void setParameterValue(int32_t port, const void* value) override;
    void doubleClick(const vec2* point, uint32_t modifiers) override { mouseDown(point, modifiers); }
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2*) override {}
    void mouseUp(const vec2*) override {}
    void clearMouseState() override { pressedItem = nullptr; }
    // The drag of a module is over: no module is dragged any more.
    void dragSourceEnded(int32_t, vec2) override {
        pressedItem = nullptr;
        dragStarted = false;
    }
    void mouseWheel(int32_t amount, uint32_t modifiers) override;
    void draw(OX_Context* context) override;
    void setShown(bool shown, int32_t layerMask, bool withSiblings) override;
    void collectVisibleControls(std::vector<OX_ViewControl*>&, int32_t) override {}

    // OX_LayoutClient: the view manager's call at the start of each drawing pass.
    void updateLayout() override;
    // OX_EnflateListener: a section header opened or closed.
    void enflateStateChanged(OX_View_Header* header) override;
    // OX_View_MouseDelegate: the item buttons' presses.
    void mouseDelegate_doubleClick(OX_ViewControl*, const vec2&, uint32_t) override {}
    bool mouseDelegate_mouseDown(OX_ViewControl* item, const vec2& point, uint32_t modifiers) override;
    void mouseDelegate_mouseDrag(OX_ViewControl*, const vec2&) override {}
    void mouseDelegate_mouseUp(OX_ViewControl* item, const vec2& point) override;
    void mouseDelegate_mouseWheel(OX_ViewControl* item, const vec2& point, float amount, uint32_t modifiers) override;
    // OX_Clipboard::Initiator: the dragged module.
    void writeItems(OX_Clipboard::Clipboard& clipboard) override;
    int32_t dragOperations() override { return 5; }
    std::string getDragLabel() override;

    // Slides the panel in from the right of its parent / out again; the end
    // of the hide hides the parent and sets the mode to hidden.
    void showAnimated();
    void hideAnimated();
    // Item states from the grid copy: available when the module is hidden or
    // outside the used area.
    void updateItemStates();
    // Builds the stack, headers and items (once).
    void buildContent();

    void setDelegate(Delegate* d) { delegate = d; }
    Delegate* getDelegate() const { return delegate; }
    int32_t getMode() const { return mode; }
    void setMode(int32_t m) { mode = m; }
    const std::vector<Section>& getSections() const { return sections; }
    OX_StateButton::Control* findItem(const std::string& shortName) const;
    const std::map<std::string, OX_StateButton::Control*>& getItems() const { return items; }
    bool getNeedsRebuild() const { return needsRebuild; }
    const GridStructure& getGridCopy() const { return grid; }
    // Whether a press on an item asked for a drag (drag mode); the drag
    // machinery takes the items from writeItems.
    bool dragRequested() const { return dragStarted; }

private:
    void readSections();
    OX_Layout::Stack* getStack();
    void layoutStack(OX_Context* context);
    void rebuildNow();
    const OX_ModuleTableEntry* pressedModule();

    bool needsRebuild = false;
    bool gridChanged = false;
    bool lastShown = false;
    int32_t mode = kHidden;
    GridStructure grid{};
    std::vector<Section> sections;
    std::map<std::string, OX_StateButton::Control*> items;
    OX_StateButton::Control* pressedItem = nullptr;
    vec2 pressPosition{};
    Delegate* delegate = nullptr;
    bool dragStarted = false;
};
