#pragma once
// What the controls' own native edit menus share.
//
// Threads: GUI thread.
#include "OX_View/OX_ViewControl.h"

namespace OX_EditMenuKit {

// How a control's own edit menu starts: with `show` a new menu titled with
// the control's name, then the control base's items.
void begin(OX_ViewControl* control, const vec2* point, bool show);

}  // namespace OX_EditMenuKit
