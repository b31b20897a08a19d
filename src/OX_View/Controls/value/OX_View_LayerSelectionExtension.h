#pragma once
// LayerSelectionExtension: lets a value control switch the layers of up to
// eight attached panes. The host's range maps onto the layers the panes
// share, so moving the control from its minimum to its maximum steps through
// them from first to last. The host owns one and forwards its value, its
// edit menu, menu choices and script lines to it.
//
// Lifetime: the panes are not owned; the host calls `forget` when a control
// announces its deletion, so no pointer outlives its pane.
//
// Threads: [main thread] only.
#include <cstdint>
#include <cstdio>

class OX_ViewControl;
class OX_ViewMan;
namespace OX_Menu {
class Menu;
}

class LayerSelectionExtension {
public:
    static constexpr int32_t kMaxPanes = 8;
    static constexpr int32_t kMaxLayers = 32;

    // fraction = (value - minimum) / (maximum - minimum) of the host.
    void setFromFraction(float fraction);
    // Native edit menu: flags 2 puts a separator before, 1 after the
    // "Attach Pane" submenu.
    void addMenuItems(OX_ViewMan* viewMan, int32_t flags);
    // The tree form of the same submenu; choices reach the host by instance id.
    void addMenuItems(OX_Menu::Menu* menu, OX_ViewMan* viewMan, int32_t hostId);
    // True when the chosen item was an "Attach Pane" item (and was applied).
    bool handleMenuItem(int32_t menuId, int32_t index, void* entry);
    void writeClientPanes(FILE* file, const char* controlName);
    // "clientpane" with id 0..7: attaches the named control; else false.
    bool setProperty(const char* name, int32_t id, const char* value, OX_ViewMan* viewMan);
    // Attaches (or, when attached already, detaches) a pane; null clears all.
    bool attachPane(OX_ViewControl* control, int32_t position);
    // The control is going away: drop it wherever it is attached.
    void forget(OX_ViewControl* control);

    void updateLayerRange(bool apply);
    void applyLayer();

    OX_ViewControl* getPane(int32_t position) const;
    int32_t getMaximumIndex() const { return maximumIndex; }
    int32_t getCurrentIndex() const { return currentIndex; }

private:
    OX_ViewControl* panes[kMaxPanes] = {};
    int32_t maximumIndex = 0;
    int32_t currentIndex = 0;
};
