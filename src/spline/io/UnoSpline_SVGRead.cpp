#include "spline/io/UnoSpline_SVGRead.h"

#include "OrvexFrame/std/OX_STD.h"
#include "spline/UnoSpline_SVG.h"

namespace UnoSpline {

// The SVG graphic that parses the text is not part of this build yet: every
// SVG text reads as a picture without shapes.
Array fromSVGText(const std::string& text) {
    OX_STD::print("SVG curves cannot be read yet (%zu bytes ignored)", text.size());
    return fromSVGShapes({}, 0.0f);
}

}  // namespace UnoSpline
