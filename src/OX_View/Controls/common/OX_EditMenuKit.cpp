/*
 * Starts a control's edit menu through a qualified base call, so an override that calls this does
 * not recurse.
 */
#include "OX_View/Controls/common/OX_EditMenuKit.h"

namespace OX_EditMenuKit {

void begin(OX_ViewControl* control, const vec2* point, bool show) {
    if (!control || !control->getViewMan()) return;
    if (show) control->beginEditMenu(point);
    control->OX_ViewControl::performEditMenu(point, false);
}

}  // namespace OX_EditMenuKit
