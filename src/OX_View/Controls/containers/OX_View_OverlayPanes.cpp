/*
 * Hides three named panes while another pane is shown and later brings back only those it hid
 * itself. The caller must pass the same memory to both calls.
 */
#include "OX_View/Controls/containers/OX_View_OverlayPanes.h"

#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewMan.h"

void hideOverlayPanesTemporarily(OX_OverlayMemory& memory, bool shown, OX_ViewMan* viewMan) {
    OX_ViewControl* root = viewMan ? viewMan->getRootControl() : nullptr;
    if (!root) return;
    static const struct {
        const char* name;
        int entry;
    } kPanes[] = {{"PresetBrowserOVL", 1}, {"TagPane", 2}, {"GeneralLinkOVL", 0}};
    for (const auto& pane : kPanes) {
        OX_GuiObject* found = OX_GuiObject::findSiblingByName(root, pane.name);
        // The search returns a general object, so the flag is checked before the cast to a
        // control.
        if (!found || !(found->getFlags() & OX_ViewControl::kControlMask)) continue;
        auto* control = static_cast<OX_ViewControl*>(found);
        bool& remembered = memory.hidden[pane.entry];
        if (shown && control->isShown(true)) {
            control->setShown(false, OX_ViewControl::kAllLayers, false);
            // A pane that was already hidden is not marked and therefore stays hidden later.
            remembered = true;
        } else if (!shown && !control->isShown(true) && remembered) {
            control->setShown(true, OX_ViewControl::kAllLayers, false);
            remembered = false;
        }
    }
}
