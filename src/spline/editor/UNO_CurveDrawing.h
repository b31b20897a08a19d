#pragma once
// The styles the edit controller draws a curve view with, and the painting
// operations of the curve view. The painting here is plain (filled strip,
// straight grid lines, the curve as a sampled polyline, points as dots);
// the skin-quality painting replaces these bodies without changing callers.
#include <cstdint>

class Abstract_UNO_Grid;
class OX_Colour;
class OX_Context;
class OX_Graphic;
struct UNO_CurveView;

struct UNO_CurveStyle {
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
    float regionSize = 0, regionOffset = 0, regionHandleWidth = 0, regionHandleSpread = 0;
};

// The loop region strip above the area; only for envelope curves.
void drawLoopRegion(const UNO_CurveStyle& style, OX_Context* context, const UNO_CurveView& view);
// The curve; the segment between the points whose indexUnsorted are the two
// given values is highlighted (-1, -1: none).
void drawCurveStroke(const UNO_CurveStyle& style, OX_Context* context, const UNO_CurveView& view,
                     int32_t highlightStart, int32_t highlightEnd);
// Logs "no Grid Colour set" and draws nothing without a grid colour.
void drawGrid(const UNO_CurveStyle& style, OX_Context* context, const UNO_CurveView& view, Abstract_UNO_Grid* grid);
void drawCurvePoints(const UNO_CurveStyle& style, OX_Context* context, const UNO_CurveView& view,
                     int32_t hoverIndex, int32_t hoverKind);
