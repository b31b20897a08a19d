#pragma once
// Curves from SVG text: the text is parsed into shapes by the SVG graphic,
// and fromSVGShapes (spline/UnoSpline_SVG.h) turns them into a curve.
//
// Threads: the caller's (GUI thread).
#include <string>

#include "spline/UnoSpline_Array.h"

namespace UnoSpline {

// A fresh curve from the SVG text; an empty curve when it holds no shapes.
Array fromSVGText(const std::string& text);

}  // namespace UnoSpline
