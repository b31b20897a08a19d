#pragma once
// OX_ShapeHexaRect: a rectangle whose left and right ends are pointed like a
// hexagon. As a shape ("hexarect") it fills its bevelled outline with slot 0,
// the top and bottom corners inset by hexOut percent of the width. Its static
// buildPath serves views that clip their drawing to such an outline (one unit
// in from their edges); appendRectPath is the plain rectangle that stands in
// when the amount is 0. Both append closed outlines (no separator).
//
// Threads: the shape on the GUI thread; buildPath and appendRectPath are
// stateless.
#include <cstdint>
#include <vector>

#include "OX_View/graphics/OX_Shape.h"
#include "OrvexFrame/files/OX_Geometry.h"

class OX_ShapeHexaRect : public OX_Shape {
public:
    OX_ShapeHexaRect(OX_ViewMan* viewMan, int32_t scriptIndex);

    const char* getTypeName() override { return "hexarect"; }
    int32_t colourCount() override { return 1; }
    int32_t getPropertyDescriptors(OX_PropertyDescriptor* out) override;
    // The 6 (bevelled) or 8 (clipped to the sides) outline points, and the
    // first point once more after them (not counted) when there is room.
    int32_t getOutline(vec2* points, const OX_Rect& bounds, int32_t maxPoints, float value, float extra) override;
    void drawShape(OX_Context* context, const OX_Rect& bounds, OX_Colour* colour0, OX_Colour* colour1, float value,
                   float extra, float alpha) override;

    // Appends the 6 (hexagon) or 8 (octagon) points of the outline inside
    // `rect` (one unit in from its edges), its ends inset by `percentage` of
    // the inner width; returns their number, 0 (nothing appended) when the
    // percentage is not above 0.
    static int32_t buildPath(std::vector<vec2>& points, const OX_Rect& rect, float percentage);
    // Where the line through p with direction d meets the line through q with
    // direction e. Parallel lines log `failureText` and give the middle of p
    // and p + d when they coincide, else (0, 0).
    static vec2 vec2RayIntersect(vec2 p, vec2 d, vec2 q, vec2 e, const char* failureText);

    float hexOut = 0.0f;
};

// Appends (x, y + h), (x + w, y + h), (x + w, y), (x, y).
void appendRectPath(std::vector<vec2>& points, const OX_Rect& rect);
