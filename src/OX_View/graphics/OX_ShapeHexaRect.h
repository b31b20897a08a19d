#pragma once
// Outlines of rectangles whose left and right ends are pointed like a
// hexagon, for views that clip their drawing to them; and the plain
// rectangle outline that stands in when the amount is 0. Both append closed
// outlines (no separator) for the path model.
//
// Threads: stateless; any thread.
#include <cstdint>
#include <vector>

#include "OrvexFrame/files/OX_Geometry.h"

class OX_ShapeHexaRect {
public:
    // Appends the 6 (hexagon) or 8 (octagon) points of the outline inside
    // `rect` (one unit in from its edges), its ends inset by `percentage` of
    // the inner width; returns their number, 0 (nothing appended) when the
    // percentage is not above 0.
    static int32_t buildPath(std::vector<vec2>& points, const OX_Rect& rect, float percentage);
};

// Appends (x, y + h), (x + w, y + h), (x + w, y), (x, y).
void appendRectPath(std::vector<vec2>& points, const OX_Rect& rect);
