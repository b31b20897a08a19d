/*
 * Holds one layer index and the array of panes it is applied to. setFromFraction turns the host's
 * position into the index and applyLayer hands it to the panes, while attaching or detaching
 * limits it to what the pane with the fewest items offers. Both menus and the "clientpane" script
 * lines end in attachPane, where the position decides between storing directly and toggling. The
 * pane pointers are borrowed, so forget must run before a pane goes away.
 */
#include "OX_View/Controls/value/OX_View_LayerSelectionExtension.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "guihost/OX_Menu.h"
#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"

namespace {
constexpr int32_t kLayerSelectionExtensionAttachKind = 16;
}  // namespace

OX_ViewControl* LayerSelectionExtension::getPane(int32_t position) const {
    return position >= 0 && position < kMaxPanes ? panes[position] : nullptr;
}

// An explicit position of 1 to 7 is stored directly and returns false, but only once slot 0 is
// filled. Otherwise the call toggles: a pane already attached is removed, a new one takes the
// first empty slot, whatever position was given. When all eight slots are taken, a new pane is
// refused with false.
bool LayerSelectionExtension::attachPane(OX_ViewControl* control, int32_t position) {
    if (position >= 1 && position < kMaxPanes && panes[0]) {
        // Script lines after id 0 land directly; the range follows later.
        panes[position] = control;
        return false;
    }
    if (!control) {
        std::fill(std::begin(panes), std::end(panes), nullptr);
    } else if (auto* at = std::find(std::begin(panes), std::end(panes), control); at != std::end(panes)) {
        *at = nullptr;
    } else {
        auto* empty = std::find(std::begin(panes), std::end(panes), nullptr);
        if (empty == std::end(panes)) return false;
        *empty = control;
    }
    updateLayerRange(true);
    return true;
}

// Only the slots are cleared; the range and the current index stay as they are until
// updateLayerRange runs again.
void LayerSelectionExtension::forget(OX_ViewControl* control) {
    if (!control) return;
    for (OX_ViewControl*& p : panes)
        if (p == control) p = nullptr;
}

// The shared range ends at the shortest pane: with 5 and 3 items, limit is 3 and maximumIndex 2,
// and a current index of 4 drops to 2. Panes are switched only if the index had to drop and
// `apply` is set.
void LayerSelectionExtension::updateLayerRange(bool apply) {
    int32_t limit = kMaxLayers;
    bool any = false;
    for (OX_ViewControl* p : panes)
        if (p) {
            limit = std::min(limit, p->getNumItems());
            any = true;
        }
    maximumIndex = any ? limit - 1 : 0;
    if (currentIndex > maximumIndex) {
        currentIndex = maximumIndex;
        if (apply) applyLayer();
    }
}

void LayerSelectionExtension::setFromFraction(float fraction) {
    // The fraction isn't clamped, so the caller must keep it within 0 to 1. With maximumIndex 4, a
    // fraction of 0.6 gives 2.4 and layer 2, while 0.625 gives 2.5 and layer 3.
    const float product = static_cast<float>(maximumIndex) * fraction;
    // Half away from zero, with the float just below one half.
    currentIndex = static_cast<int32_t>(product + std::copysign(0.49999997f, product));
    applyLayer();
}

void LayerSelectionExtension::applyLayer() {
    for (OX_ViewControl* p : panes) {
        if (!p) continue;
        // Checked for each pane because one stored directly by attachPane hasn't yet been counted
        // in the range and may have fewer layers.
        if (currentIndex < p->getNumItems())
            p->selectItem(currentIndex);
        else
            OX_STD::print("LayerSelectionExtension layer > numLayers,... check your code!");
    }
}

void LayerSelectionExtension::addMenuItems(OX_ViewMan* viewMan, int32_t flags) {
    if (!viewMan) return;
    if (flags & 2) viewMan->addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
    const int32_t sub = viewMan->addSubMenu(0, "Attach Pane", nullptr, false);
    viewMan->send(OX_ViewControl::kControlMask, OX_ViewControl::kMsgListPagedContainers, sub, panes);
    if (flags & 1) viewMan->addMenuItem(0, 0, "-", nullptr, 0x80000, nullptr);
}

void LayerSelectionExtension::addMenuItems(OX_Menu::Menu* menu, OX_ViewMan* viewMan, int32_t hostId) {
    if (!menu || !viewMan) return;
    OX_Menu::Menu* attach = menu->addSubMenu("Attach Pane", true, nullptr);
    OX_ObjectHost* host = viewMan->getHost();
    if (!attach || !host) return;
    for (int32_t i = 0; i < host->getCount(); ++i) {
        auto* pane = dynamic_cast<OX_ViewControl*>(host->entryAt(i).object);
        // Leaves out the host itself, controls that aren't containers, containers with fewer than
        // two items, and those flagged for disposal.
        if (!pane || pane->getInstanceId() == hostId || !pane->isContainer() || pane->getNumItems() < 2 ||
            (pane->getEditFlags() & OX_ViewControl::kEditDispose))
            continue;
        const int32_t paneId = pane->getInstanceId();
        OX_Menu::Action* a = attach->addAction(pane->getName(), true, nullptr, [viewMan, hostId, paneId] {
            OX_ViewControl* c = viewMan->findControlByInstanceId(hostId);
            OX_ViewControl* chosen = viewMan->findControlByInstanceId(paneId);
            if (!c || !chosen) return;
            // Builds an entry of the form handleMenuItem accepts and sends it through the host, so
            // both menus attach in the same way. The index is 1 because 0 is rejected there.
            OX_ViewMan::MenuEntry entry;
            entry.id = kLayerSelectionExtensionAttachKind;
            entry.userData = chosen;
            c->handleMenuItem(nullptr, OX_ViewControl::kEditMenuTag, 1, &entry);
        });
        a->setCheckable();
        a->setChecked(std::find(std::begin(panes), std::end(panes), pane) != std::end(panes));
    }
}

bool LayerSelectionExtension::handleMenuItem(int32_t menuId, int32_t index, void* entryData) {
    const auto* entry = static_cast<const OX_ViewMan::MenuEntry*>(entryData);
    // The "None" formatter item shares the code; only items carrying a pane attach.
    if (index == 0 || menuId != OX_ViewControl::kEditMenuTag || !entry || entry->id != kLayerSelectionExtensionAttachKind || !entry->userData) return false;
    // Position -1 always takes the toggling path, so choosing a checked pane detaches it.
    return attachPane(static_cast<OX_ViewControl*>(entry->userData), -1);
}

void LayerSelectionExtension::writeClientPanes(FILE* file, const char* controlName) {
    if (!file) return;
    // Slot 0 is written first, so that on reading it is filled before the higher ids arrive and
    // they can go straight to their slots.
    for (int32_t k = 0; k < kMaxPanes; ++k)
        if (panes[k])
            std::fprintf(file, "\nPROPERTY control='%s' name='clientpane' id='%d' value='%s'", controlName, k,
                         panes[k]->getName());
}

bool LayerSelectionExtension::setProperty(const char* name, int32_t id, const char* value, OX_ViewMan* viewMan) {
    if (!name || !value || std::strcmp(name, "clientpane") != 0 || id < 0 || id >= kMaxPanes) return false;
    OX_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
    // The pane is looked up by name right away, so it has to exist before its script line is read.
    // The flag test comes before the cast because the search can return objects that aren't
    // controls.
    OX_GuiObject* found = root ? OX_GuiObject::findSiblingByName(root, value) : nullptr;
    if (!found || !(found->getFlags() & OX_ViewControl::kControlMask)) return false;
    return attachPane(static_cast<OX_ViewControl*>(found), id);
}
