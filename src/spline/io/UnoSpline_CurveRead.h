#pragma once
// Reads curve text, or any wave script that builds curves: the text runs as
// a script of one 2048-sample frame, and its last curve is the result. The
// script may not write files.
//
// Threads: the caller's (GUI or a worker); nothing is shared.
#include <string>

#include "spline/UnoSpline_Array.h"

namespace UnoSpline {

// The last curve the script built, checked by sanitize, and the message
// "SUCCESS"; otherwise an empty curve with the interpreter's error text or
// "No Curve to deZkmify".
Array readCurveText(const char* text, std::string& message);

}  // namespace UnoSpline
