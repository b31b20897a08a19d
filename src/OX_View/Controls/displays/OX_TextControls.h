#pragma once
// What the text controls (label, header, text input, value display, display)
// share in the skin editor: the alternative script names of the font
// properties, the font-size keys and the alignment entries of the edit menu.
//
// Threads: [main thread].
#include <cstdint>

class OX_FontControl;
class OX_ViewMan;

namespace OX_TextControls {

// The item ids of the alignment entries: (n << 16) + 5 with n = 3, 4, 5 for
// left, centre, right.
constexpr int32_t alignmentItemId(int32_t alignment) { return (alignment + 3) * 65536 + 5; }

// Reads "labelTextAlignment"/"displayTextAlignment", "labelTextVAlignment"/
// "displayTextVAlignment", "displayTextSize" and "displayTextVOffset" into the
// font settings (they are read, never written); true when the name was one.
bool readFontAlias(OX_FontControl& control, const char* name, const char* value);
// "-" lowers the font size by 1 while it is above 3, "+" raises it; both
// redraw and are taken (also when the size stays); other keys are not.
bool fontSizeKey(OX_FontControl& control, int32_t key);
// Appends "align left", "align center", "align right" to the native menu
// being built, the current alignment ticked.
void addAlignmentItems(OX_ViewMan* viewMan, int32_t alignment);
// Applies an alignment entry; true when the id was one.
bool applyAlignmentItem(OX_FontControl& control, int32_t itemId);

}  // namespace OX_TextControls
