#pragma once
// Pasting a curve from the clipboard. The first entry that applies decides:
// a wave file (only with a handler), a curve script, an SVG image, then a
// plain text recognised by its markers as SVG, curve text or a curve-fitting
// snippet. The pasted curve is laid into the target's selection (the whole
// curve when nothing is selected); every refusal leaves the target as it was.
//
// Threads: the editor's main thread.
#include <string>

#include "clipboard/OX_Clipboard.h"
#include "spline/UnoSpline_Array.h"

namespace UnoSpline {

// What the spline editor adds to a paste: its own script runner and the
// wave import. Without a handler, scripts run here and waves are ignored.
class UNO_Edit_ZKM_Handler {
public:
    virtual ~UNO_Edit_ZKM_Handler() = default;
    virtual bool pasteScript(const std::string& script, Array& target) = 0;
    virtual bool pasteWave(const std::string& path, Array& target) = 0;
};

// The text kinds told apart by their markers, which may stand anywhere.
bool looksLikeSVG(const std::string& text);
bool looksLikeCurveText(const std::string& text);
bool looksLikeFitSnippet(const std::string& text);

// True when something was pasted into the target.
bool pasteFromClipboard(const OX_Clipboard::Clipboard& clipboard, Array& target, UNO_Edit_ZKM_Handler* handler);

// A script or curve text: through the handler when there is one, else run
// here (without file writing) and its last curve laid into the target.
bool pasteZKM(Array& target, UNO_Edit_ZKM_Handler* handler, const std::string& text);

// An SVG text laid into the target; refused (false) when it yields fewer
// than two points.
bool pasteSVG(Array& target, const std::string& text);

}  // namespace UnoSpline
