// Overlay panes: the panes a skin hides at start and opens over its panels.
// One is open at a time; Escape, a press outside it or its close box closes
// it. The panes say what they are (OX_PaneRole::isOverlayPane, answered by
// the pane control) and report their opening here; the key and mouse
// dispatch ask to close them.
//
// Threads: GUI thread only.
#include <algorithm>

#include "OX_View/OX_ControlRoles.h"
#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewManImpl.h"

namespace {

bool isWithin(OX_ViewControl* control, OX_ViewControl* ancestor) {
    for (OX_ViewControl* c = control; c; c = c->getParentControl())
        if (c == ancestor) return true;
    return false;
}

bool isOpenOverlay(OX_ViewControl* control) {
    auto* pane = dynamic_cast<OX_PaneRole*>(control);
    return pane && pane->isOverlayPane() && control->isShown(true);
}

void collectOpenOverlays(OX_ViewControl* control, std::vector<OX_ViewControl*>& out) {
    for (OX_ViewControl* c = control; c; c = c->getNextControl()) {
        if (!c->isShown(false)) continue;
        if (isOpenOverlay(c)) out.push_back(c);
        collectOpenOverlays(c->getFirstChildControl(), out);
    }
}

// A control that opens or closes a pane itself (an overlay or a cover such
// as the MIDI learn pane): a button with a client pane.
bool opensPane(OX_ViewControl* hit) {
    for (OX_ViewControl* c = hit; c; c = c->getParentControl())
        if (auto* button = dynamic_cast<OX_PaneOpenerRole*>(c)) return button->getClientPane() != nullptr;
    return false;
}

// `pane` is a pane control (OX_PaneRole).
void closePane(OX_ViewControl* pane) {
    pane->redraw();
    dynamic_cast<OX_PaneRole*>(pane)->setShownByButton(false, OX_ViewControl::kAllLayers);
}

// The buttons that open `pane`, anywhere below `control`.
void collectOpeners(OX_ViewControl* control, const OX_ViewControl* pane, std::vector<OX_ViewControl*>& out) {
    for (OX_ViewControl* c = control; c; c = c->getNextControl()) {
        if (auto* button = dynamic_cast<OX_PaneOpenerRole*>(c); button && button->getClientPane() == pane)
            out.push_back(c);
        collectOpeners(c->getFirstChildControl(), pane, out);
    }
}

// A control that sets a value (a knob, a switch, a value menu, a toggle):
// its first port carries a number.
bool setsValue(OX_ViewControl* control) {
    const OX_parameter* p = control && control->getNumPorts() > 0 ? control->getParamInfo(0) : nullptr;
    if (!p) return false;
    const int32_t kind = p->baseKind();
    return kind == ParamInfo::kInteger || kind == ParamInfo::kContinuous;
}

}  // namespace

void OX_ViewMan::overlayPaneShown(OX_ViewControl* pane) {
    if (!pane || !rootControl) return;
    std::vector<int32_t>& order = impl->overlayPanes;
    const int32_t id = pane->getInstanceId();
    order.erase(std::remove(order.begin(), order.end(), id), order.end());
    order.push_back(id);
    // A pane given back while others close (a table that hid the preset
    // browser returns it as it closes) is closed again below: the pane that
    // opened now wins.
    if (impl->closingOverlayPanes) return;
    impl->closingOverlayPanes = true;
    // An overlay opened over learn mode ends it: the overlay is for using,
    // not for choosing learn targets under a cover.
    endMidiLearnMode();
    for (int round = 0; round < 8; ++round) {
        std::vector<OX_ViewControl*> open;
        collectOpenOverlays(rootControl, open);
        bool closed = false;
        for (OX_ViewControl* other : open) {
            // Nested overlays stay: a pane inside another, or around it.
            if (other == pane || isWithin(other, pane) || isWithin(pane, other)) continue;
            closePane(other);
            closed = true;
        }
        if (!closed) break;
    }
    impl->closingOverlayPanes = false;
}

OX_ViewControl* OX_ViewMan::getOpenOverlayPane() {
    std::vector<int32_t>& order = impl->overlayPanes;
    for (size_t i = order.size(); i-- > 0;) {
        OX_ViewControl* c = findControlByInstanceId(order[i]);
        if (isOpenOverlay(c)) return c;
        if (!c) order.erase(order.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Opened some other way than by showing (a script that starts with it
    // open): the last one in the tree.
    std::vector<OX_ViewControl*> open;
    if (rootControl) collectOpenOverlays(rootControl, open);
    return open.empty() ? nullptr : open.back();
}

bool OX_ViewMan::closeOpenOverlayPane() {
    OX_ViewControl* pane = getOpenOverlayPane();
    if (!pane) return false;
    closePane(pane);
    return true;
}

bool OX_ViewMan::closeOverlayPanesOutside(OX_ViewControl* hit, bool* passOn) {
    if (passOn) *passOn = true;
    if (!rootControl || (hit && hit->isInEditMode())) return false;
    std::vector<OX_ViewControl*> open;
    collectOpenOverlays(rootControl, open);
    if (open.empty() || opensPane(hit)) return false;
    bool closed = false, beside = false;
    for (OX_ViewControl* pane : open) {
        if (hit && isWithin(hit, pane)) continue;
        // The command buttons beside the overlay's own button (the header's
        // SAVE, the preset steps) still work while it closes.
        std::vector<OX_ViewControl*> openers;
        collectOpeners(rootControl, pane, openers);
        for (OX_ViewControl* opener : openers)
            if (OX_ViewControl* bar = opener->getParentControl(); bar && hit && isWithin(hit, bar)) beside = true;
        closePane(pane);
        closed = true;
    }
    if (passOn) *passOn = !closed || (beside && !setsValue(hit));
    return closed;
}

OX_ViewControl* OX_ViewMan::findMidiLearnPane() {
    OX_GuiObject* hit = rootControl ? OX_GuiObject::findSiblingByName(rootControl, "MidiLearnPane") : nullptr;
    auto* control =
        hit && (hit->getFlags() & OX_ViewControl::kControlMask) ? dynamic_cast<OX_ViewControl*>(hit) : nullptr;
    return dynamic_cast<OX_PaneRole*>(control) ? control : nullptr;
}

bool OX_ViewMan::endMidiLearnMode() {
    OX_ViewControl* pane = findMidiLearnPane();
    if (!pane || !pane->isShown(true)) return false;
    closePane(pane);
    return true;
}
