#pragma once
// The styles the curve controllers draw a curve view with, and the painting
// operations of the curve view, one layer each: loop band with its markers,
// grid, curve, points. A controller calls them in that order. A null colour
// switches its part off. Nothing is drawn for a view without zoom width or
// a curve without x extent (the screen mapping divides by both).
#include <cstdint>

class Abstract_UNO_Grid;
class OX_Colour;
class OX_Context;
class OX_Graphic;
struct UNO_EditArea;

struct UNO_DrawStyle {
    OX_Colour* lineColour = nullptr;
    OX_Colour* selectedLineColour = nullptr;
    OX_Colour* highlightedLineColour = nullptr;
    OX_Colour* backgroundColour = nullptr;
    float lineWidth = 1.0f;
    OX_Colour* dotColour = nullptr;
    OX_Colour* secondDotColour = nullptr;
    OX_Colour* selectedDotColour = nullptr;
    OX_Colour* handleColour = nullptr;
    OX_Colour* gridColour = nullptr;
    OX_Colour* thickGridColour = nullptr;
    OX_Colour* gridBandColour = nullptr;
    OX_Colour* gridLabelColour = nullptr;
    OX_Colour* regionBackgroundColour = nullptr;
    OX_Colour* regionSelectedColour = nullptr;
    OX_Colour* regionLineColour = nullptr;
    OX_Graphic* loopHandleL = nullptr;
    OX_Graphic* loopHandleR = nullptr;
    float dotRadius = 2.0f;
    bool showPoints = false;
    bool showSelection = false;
    bool showHandles = false;
    float gridLabelSize = 0, gridLabelX = 0, gridLabelY = 0;
    int32_t gridLabelAlignment = 0;
    float gridLineOverflow = 0, gridBandTop = 0, gridBandBottom = 0;
    // The loop band: marker height, marker lift above the band, marker width
    // and how far each marker stands outside its loop end.
    float regionSize = 12, regionOffset = 0, regionHandleWidth = 12, regionHandleSpread = 6;
};

// The loop band above the area and its two markers; envelope curves only.
// The band is filled only when both marker graphics are set and the loop
// has a length; dragging a marker shows it in the region selection colour.
void drawLoopRegion(const UNO_DrawStyle& style, OX_Context* context, const UNO_EditArea& view);
// One marker: its loop line across the area and, above the area, the marker
// graphic or (without one) a square of the fill colour, shifted by `offset`.
void drawLoopMarker(const UNO_DrawStyle& style, OX_Context* context, const UNO_EditArea& view, float curveWidth,
                    OX_Colour* lineColour, OX_Colour* fillColour, OX_Graphic* marker, float loopX, float offset);
// The curve, clipped at the area's sides. With showSelection the segment
// between the points whose indexUnsorted are the two given values is in the
// highlight colour (-1, -1: none) and segments between selected points in
// the selected-line colour; each run of one colour is one stroked path.
void drawCurveStroke(const UNO_DrawStyle& style, OX_Context* context, const UNO_EditArea& view, int32_t highlightStart,
                     int32_t highlightEnd);
// Bands above and below the area, the vertical lines (after lines closer
// than 5 pixels only major ones, labels at least 30 pixels apart) and the
// horizontal lines. Logs "no Grid Colour set" and draws nothing without a
// grid colour.
void drawGrid(const UNO_DrawStyle& style, OX_Context* context, const UNO_EditArea& view, Abstract_UNO_Grid* grid);
// Points inside the area's x range: dots, loop marks as a diamond (start and
// end) or arrows, and with showHandles the handles of selected points, the
// handle under the pointer (hover kind 2 in, 3 out) as a filled knot.
void drawCurvePoints(const UNO_DrawStyle& style, OX_Context* context, const UNO_EditArea& view, int32_t hoverIndex,
                     int32_t hoverKind);
