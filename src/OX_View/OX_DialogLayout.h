#pragma once
// The layout of a described dialog: measures every control through the
// delegate, adds padding, sums sizes up the stack tree, sizes the dialog,
// hands free room to the controls that stretch (by weight: unit floor(E/W),
// the rest one point at a time), aligns the others and centres the dialog
// over the host view. Results are written into the description's records.
// Problems are logged ("ERROR(dialog): ...") and the layout goes on.
//
// Threads: the main thread only.
#include "OX_View/OX_DialogDelegate.h"
#include "OX_View/OX_DialogDescription.h"

namespace OX_Dialog {

// Lays the dialog out; answers the dialog's position in the host view.
vec2 layoutDialog(DialogDescription& dialog, Delegate& delegate);
// Post-order passes: every leaf, then every stack (inner before outer).
void measureLeaves(ControlDescription& control, Delegate& delegate);
void measureStacks(ControlDescription& control, Delegate& delegate);
OX_Rect measureControl(ControlDescription& control, Delegate& delegate);
void layoutControl(ControlDescription& control, Delegate& delegate, const OX_Rect& available);
void layoutHStack(ControlDescription& stack, Delegate& delegate, const OX_Rect& rect);
void layoutVStack(ControlDescription& stack, Delegate& delegate, const OX_Rect& rect);
void layoutFixed(ControlDescription& container, Delegate& delegate, const OX_Rect& rect);
void placeInRect(ControlDescription& control, const OX_Rect& available, Alignment h, Alignment v);
bool expandsHorizontally(const ControlDescription& control);
bool expandsVertically(const ControlDescription& control);
// The control's rectangle inset by its applied padding: where the native
// control goes.
OX_Rect contentRect(const ControlDescription& control);

}  // namespace OX_Dialog
