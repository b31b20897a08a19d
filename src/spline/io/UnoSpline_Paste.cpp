/*
 * Turns clipboard content into a curve and lays it into a target curve. The paths handled here
 * build a separate Array first and call pasteIntoSelection only once it holds two points or more,
 * so a refusal comes before the target is touched. With a handler, scripts go to it instead and
 * its answer is returned as it is.
 */
#include "spline/io/UnoSpline_Paste.h"

#include <memory>

#include "OrvexFrame/std/OX_STD.h"
#include "spline/io/UnoSpline_CurveRead.h"
#include "spline/io/UnoSpline_SVGRead.h"

namespace UnoSpline {

namespace {

bool contains(const std::string& text, const char* marker) { return text.find(marker) != std::string::npos; }

}  // namespace

bool looksLikeSVG(const std::string& text) { return contains(text, "xml version") && contains(text, "svg version"); }

// Matching is exact and by substring: "// Version 1.05" passes, "// Version 1.1" does not.
bool looksLikeCurveText(const std::string& text) {
    return contains(text, "// z-ka Bezier Curve") && contains(text, "// Version 1.0");
}

bool looksLikeFitSnippet(const std::string& text) { return contains(text, "FitCurve ") && contains(text, "MaxPoints"); }

bool pasteSVG(Array& target, const std::string& text) {
    // About 9 KB: kept off the stack like every block here.
    auto read = std::make_unique<Array>(fromSVGText(text));
    // An empty picture would wipe the target: refused like a one-point text.
    if (read->numPoints < 2) {
        OX_STD::print("too few points");
        return false;
    }
    target.pasteIntoSelection(*read, true);
    return true;
}

bool pasteZKM(Array& target, UNO_Edit_ZKM_Handler* handler, const std::string& text) {
    // The message check and the two-point minimum below don't apply to the handler's result.
    if (handler) return handler->pasteScript(text, target);
    std::string message;
    auto read = std::make_unique<Array>(readCurveText(text.c_str(), message));
    // Only the message tells a failed script from one that ran but built a one-point curve, which
    // is refused further down.
    if (message != "SUCCESS") {
        OX_STD::print("pasteZKM not successful...");
        OX_STD::print("%s", message.c_str());
        return false;
    }
    if (read->numPoints > 1) {
        OX_STD::print("pasteZKM SUCCESSFUL");
        target.pasteIntoSelection(*read, true);
        return true;
    }
    OX_STD::print("too few points");
    return false;
}

bool pasteFromClipboard(const OX_Clipboard::Clipboard& clipboard, Array& target, UNO_Edit_ZKM_Handler* handler) {
    using OX_Clipboard::Type;
    if (handler) {
        if (const std::optional<std::string> path = clipboard.getPath(Type::WavAudio)) {
            OX_STD::print("Paste .wav into curve with %d points", target.numPoints);
            return handler->pasteWave(*path, target);
        }
    }
    // From here the first type present decides: a script that fails is not retried as SVG or text.
    if (const std::optional<std::string> script = clipboard.getText(Type::ZKMScript))
        return pasteZKM(target, handler, *script);
    if (const std::optional<std::string> svg = clipboard.getText(Type::SVGImage))
        return looksLikeSVG(*svg) && pasteSVG(target, *svg);
    if (const std::optional<std::string> text = clipboard.getText(Type::Text)) {
        // SVG is tested first, so text carrying both kinds of markers is read as a picture.
        if (looksLikeSVG(*text)) return pasteSVG(target, *text);
        if (looksLikeCurveText(*text) || looksLikeFitSnippet(*text)) return pasteZKM(target, handler, *text);
        OX_STD::print("Pasted Text looks like neither .svg nor .zkm");
        return false;
    }
    return false;
}

}  // namespace UnoSpline
