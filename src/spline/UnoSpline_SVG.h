#pragma once
// The SVG form of a curve. Writing: a small document with the unselected
// segments in group "Curve", the selected ones in "Segments" and, on
// request, the points as circles in "Points" and "Selected"; a curve point
// (x, y) lands at (margin + x W, margin + W - y W), W = size - 2 margin.
// Reading: fromSVGShapes turns the shapes of a parsed SVG picture into a
// curve; spline/io/UnoSpline_SVGRead.h parses the text into those shapes.
//
// Threads: the caller's; nothing is shared.
#include <string>
#include <vector>

#include "spline/UnoSpline_Array.h"

namespace UnoSpline {

// Writes the document. Recomputes PF_SEGMENT_SELECTED in the curve. With
// skipEmpty, a group that would hold every segment's other part is left out.
void toSVG(std::string& out, Array& curve, bool skipEmpty, bool withPoints, float size, float margin);

// Path data of the segments whose PF_SEGMENT_SELECTED equals `selected`.
std::string writeSVGPathData(const Array& curve, bool selected, float size, float margin);

// One circle per point whose PF_SELECTED equals `selected`.
std::string writeSVGCircles(const Array& curve, bool selected, const char* colour, float size, float margin);

// Inserts the points of one path (a start point, then two control points
// and an end point per cubic segment; (-10000, -10000) breaks the path) by
// x into the curve.
void addSVGPath(Array& curve, const std::vector<Float2>& points);

// One shape of a parsed SVG picture, in document order: its id (or
// "SVG Shape %d") and its paths in the form addSVGPath takes, in pixels.
struct SVGShape {
    std::string name;
    std::vector<std::vector<Float2>> paths;
};

// A fresh curve from the shapes. A picture written by toSVG (first shape
// "Curve" or "Segments") gives the paths of those two groups, where a
// selection splits the curve into several sub-paths; any other picture gives
// every path of every shape. Coordinates are divided by the image height and
// y is flipped; the points are then sorted and coincident ones merged.
Array fromSVGShapes(const std::vector<SVGShape>& shapes, float imageHeight);

}  // namespace UnoSpline
