/*
 * Maps text input, keys and menu choices onto the font settings of a control. Each function
 * reports whether it recognised its input, so a caller can try other handlers after false. The
 * menu entries are built and recognised through the same alignmentItemId.
 */
#include "OX_View/Controls/displays/OX_TextControls.h"

#include <cstdlib>
#include <cstring>

#include "OX_View/OX_FontControl.h"
#include "OX_View/OX_ViewMan.h"

namespace OX_TextControls {

bool readFontAlias(OX_FontControl& control, const char* name, const char* value) {
    if (!name || !value) return false;
    const auto is = [name](const char* n) { return std::strcmp(name, n) == 0; };
    // Label and display names share one setting, so the last one read wins. atoi turns text
    // without a number into 0.
    if (is("labelTextAlignment") || is("displayTextAlignment"))
        control.setFontAlignment(std::atoi(value));
    else if (is("labelTextVAlignment") || is("displayTextVAlignment"))
        control.setFontVAlignment(std::atoi(value));
    else if (is("displayTextSize"))
        control.setFontSize(std::strtof(value, nullptr));
    else if (is("displayTextVOffset"))
        control.setFontVOffset(std::strtof(value, nullptr));
    else
        return false;
    return true;
}

bool fontSizeKey(OX_FontControl& control, int32_t key) {
    const float size = control.getFontSize();
    if (key == '-') {
        // A size of 3.5 still drops to 2.5, while 3 stays.
        if (size > 3.0f) control.setFontSize(size - 1.0f);
    } else if (key == '+') {
        control.setFontSize(size + 1.0f);
    } else {
        return false;
    }
    control.redraw();
    return true;
}

void addAlignmentItems(OX_ViewMan* viewMan, int32_t alignment) {
    if (!viewMan) return;
    const char* const titles[3] = {"align left", "align center", "align right"};
    for (int32_t a = 0; a < 3; ++a)
        viewMan->addMenuItem(0, alignmentItemId(a), titles[a], nullptr, alignment == a ? 0x60000 : 0x20000, nullptr);
}

bool applyAlignmentItem(OX_FontControl& control, int32_t itemId) {
    for (int32_t a = 0; a < 3; ++a) {
        // For a = 1 the id is (1 + 3) * 65536 + 5 = 262149, which selects centre.
        if (itemId != alignmentItemId(a)) continue;
        control.setFontAlignment(a);
        control.redraw();
        return true;
    }
    return false;
}

}  // namespace OX_TextControls
