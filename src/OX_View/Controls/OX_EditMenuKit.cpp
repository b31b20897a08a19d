/*
 * Opens a control's edit menu under its name when asked, then appends the base class's entries;
 * the qualified call bypasses the control's own override.
 */
#include "OX_View/Controls/OX_EditMenuKit.h"

#include "OX_View/OX_ViewMan.h"

namespace OX_EditMenuKit {

void begin(OX_ViewControl* control, const vec2* point, bool show) {
    OX_ViewMan* vm = control ? control->getViewMan() : nullptr;
    if (!vm) return;
    if (show) {
        vm->beginMenu(control, point ? *point : vec2{}, kEditTag);
        vm->addMenuItem(0, 0, control->getName(), nullptr, 0, nullptr);
    }
    control->OX_ViewControl::performEditMenu(point, false);
}

}  // namespace OX_EditMenuKit
