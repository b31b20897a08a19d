#pragma once
// The command bodies every curve controller registers (flips, copy, copy as
// SVG, paste) and the pieces the edit controller's menu needs of them: the
// selection fallbacks, the clipboard classification and the menu labels.
//
// Threads: the GUI thread.
#include <cstdint>
#include <functional>
#include <string>

#include "spline/UnoSpline_Array.h"

class OX_ViewMan;
namespace OX_Clipboard {
class Clipboard;
}

namespace UnoSpline {
class UNO_Edit_ZKM_Handler;
}

namespace UNO_CurveCommands {

// PF_SEGMENT_SELECTED on point i exactly when points i and i + 1 are selected.
void recomputeSegmentMarks(UnoSpline::Array& curve);
int32_t countSelected(const UnoSpline::Array& curve);

// Runs `command` with every point selected when fewer than `minimum` points
// are (1: the none-selected fallback, 2: the fewer-than-two fallback), and
// deselects every point afterwards; a large enough selection is used as is.
void withSelectionFallback(UnoSpline::Array& curve, int32_t minimum,
                           const std::function<void(UnoSpline::Array&)>& command);

// y = 1 - y on the selected points of the active range, or on every point
// of it when none is selected. Handles are fractions of their segment's
// box and stay as they are.
void flipYCommand(UnoSpline::Array& curve);
// The curve mirrored left to right.
void flipXCommand(UnoSpline::Array& curve);

// --- the edit controller's commands on the curve alone ---

// Every point gains PF_SELECTED (the segment marks stay as they are).
void selectAllCommand(UnoSpline::Array& curve);
// In the active range: selected points lose their selection and segment
// mark, the others become selected.
void invertSelectionCommand(UnoSpline::Array& curve);
// Removes the selected points of the active range, except first and last
// marks (PF_FIRST, PF_LAST), which always stay.
void deleteCommand(UnoSpline::Array& curve);
// The selection changes of the array: similar points joined, the selection
// grown by one point to the left or to the right.
void selectSimilarCommand(UnoSpline::Array& curve);
void expandSelectionLeftCommand(UnoSpline::Array& curve);
void expandSelectionRightCommand(UnoSpline::Array& curve);
// Shapes the selection into sine-like segments, the whole curve when fewer
// than two points are selected.
void sinOMaticCommand(UnoSpline::Array& curve);
// Envelope curves only (OPT_ENVELOPE). Envelope x ends at kMaxEnvelopeX:
// Add clamps the last point there and Double refuses to pass it.
constexpr float kMaxEnvelopeX = 128.0f;
void addToLastX(UnoSpline::Array& curve, float amount);
void add1Command(UnoSpline::Array& curve);
void add4Command(UnoSpline::Array& curve);
void doubleCommand(UnoSpline::Array& curve);
// Only when the span (largest x minus the first point's x) exceeds 2.
void halfCommand(UnoSpline::Array& curve);
// Envelope curves only: the loop from the lowest to the highest selected point.
void setLoopToSelectionCommand(UnoSpline::Array& curve);
// Removes inner points on straight segments in line with their neighbours,
// and inner points level with both neighbours. Three points at least.
void cleanUpCommand(UnoSpline::Array& curve);
// Selected points between the first and the last selected one move onto
// the line through those two (fewer than two selected: all points).
void lineUpCommand(UnoSpline::Array& curve);
// Selected points spread evenly in x between the first and the last
// selected one; points sharing an x move together.
void distributeXCommand(UnoSpline::Array& curve);
// Smooth handles (tension 0.5) on the selection, or on every point.
void beautifyCommand(UnoSpline::Array& curve);
void simplifyCommand(UnoSpline::Array& curve);

// The text Copy puts on the clipboard: the single selected point's y x 100
// ("%.5f") when exactly one is selected inside the active range, else the
// curve text (selected points only when there are any) under curve ID 1.
std::string copyText(const UnoSpline::Array& curve);
// The whole curve as SVG text, drawing size 100, margin 0.
std::string copySVGText(UnoSpline::Array& curve);

// Puts one Text item holding `text` on the clipboard through a copy session.
void copyToClipboard(OX_ViewMan& viewMan, const std::string& text);
// Items holding a script, an SVG image, a wave file or a text.
size_t countPasteItemsOnClipboard(const OX_Clipboard::Clipboard& clipboard);
// Whether a paste session finds something pasteable.
bool canPaste(OX_ViewMan& viewMan);
// The editor's paste: a short text that reads as a number sets y = number x
// 0.01 (clamped to 0..1) on the selected points of the active range; every
// other content goes through the curve paste, with the handler when given
// (without one, waves are ignored).
bool pasteFromClipboard(const OX_Clipboard::Clipboard& clipboard, UnoSpline::Array& curve,
                        UnoSpline::UNO_Edit_ZKM_Handler* handler = nullptr);
bool paste(OX_ViewMan& viewMan, UnoSpline::Array& curve);

// The clipboard's content for the menu: 0 nothing pasteable, 1 a script or
// curve text, 2 a value, 3 a wave file, 4 SVG. The first that applies wins,
// in the order value, wave, script, SVG image, then text by its markers.
int32_t classifyPasteContent(const OX_Clipboard::Clipboard& clipboard);

// The menu labels by the number of selected points ("" : no entry).
const char* copyLabel(int32_t selected);
const char* copySVGLabel(int32_t selected);
const char* pasteLabel(int32_t kind, int32_t selected);

}  // namespace UNO_CurveCommands
