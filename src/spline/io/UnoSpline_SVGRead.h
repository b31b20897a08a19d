#pragma once
// Curves from SVG: the shapes of a parsed SVG graphic (or of SVG text,
// parsed on the way) turned into a curve by fromSVGShapes
// (spline/UnoSpline_SVG.h).
//
// Threads: the caller's (GUI thread).
#include <string>

#include "spline/UnoSpline_Array.h"

class OX_View_SVG;

namespace UnoSpline {

// A fresh curve from the graphic's layers; empty when it has none.
Array fromSVGShape(const OX_View_SVG& svg);

// A fresh curve from the SVG text; an empty curve when it holds no shapes.
Array fromSVGText(const std::string& text);

}  // namespace UnoSpline
