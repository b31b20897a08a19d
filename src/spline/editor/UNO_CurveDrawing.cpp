/*
 * Paints the layers of a curve view into a graphics context: the loop region with its markers, the
 * grid, the curve stroke and the points. Each layer is a separate call that checks the view, maps
 * curve coordinates through Mapping::toScreen and drops what lies outside the area's left and
 * right edges. The caller's order decides what ends up on top. Stroke and points work on a heap
 * copy of the curve, so the edited one is not changed. Unset colours in the style switch parts off
 * or fall back to a plainer colour.
 */
#include "spline/editor/UNO_CurveDrawing.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OX_View/graphics/OX_SplineArray.h"
#include "OrvexFrame/std/OX_STD.h"
#include "spline/editor/UNO_EditController.h"

namespace {

using Mapping = UNO_Curve_BaseController;

// Lines closer than this are crowded: only major lines are drawn after them.
constexpr float kCrowdedLines = 5.0f;
// A label is drawn only this far from the last drawn one.
constexpr float kLabelSpacing = 30.0f;
constexpr float kLabelBoxW = 50.0f, kLabelBoxH = 12.0f;

// The screen mapping divides by the zoom width and by the curve's x extent:
// a view without either has nothing to draw.
bool hasZoom(const UNO_EditArea& view) { return view.curve && view.zoomEnd != view.zoomStart && view.area.w > 0; }
// hasZoom has to come first, because it checks the curve pointer that curveSpan's argument
// dereferences.
bool hasWidth(const UNO_EditArea& view) { return hasZoom(view) && curveSpan(*view.curve) > 0.0f; }

bool dragged(const UnoSpline::Array& c, uint32_t flag) { return (c.options & flag) != 0; }

// The de Casteljau halves of a cubic at t.
void splitAt(const UnoSpline::BezierSegment& s, float t, UnoSpline::BezierSegment& left,
             UnoSpline::BezierSegment& right) {
    const auto lerp = [t](vec2 a, vec2 b) { return vec2{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; };
    const vec2 a = lerp(s.P0, s.P1), b = lerp(s.P1, s.P2), c = lerp(s.P2, s.P3);
    // m is the curve point at t and belongs to both halves, so they join without a gap. For x
    // values 0, 1, 2, 3 and t = 0.5, a, b, c are 0.5, 1.5, 2.5, d and e are 1 and 2, and m is 1.5.
    const vec2 d = lerp(a, b), e = lerp(b, c), m = lerp(d, e);
    left = {s.P0, a, d, m};
    right = {m, e, c, s.P3};
}

// The part of the segment right of x (keepRight) or left of it.
UnoSpline::BezierSegment clipAtX(const UnoSpline::BezierSegment& s, float x, bool keepRight) {
    // x must lie within the segment's x range for the solver to have a parameter to find;
    // drawCurveStroke makes sure of that before calling.
    const float t = float(UnoSpline::solveBezierT(s, nullptr, nullptr, x, -1.0, 1e-10));
    UnoSpline::BezierSegment left, right;
    splitAt(s, t, left, right);
    return keepRight ? right : left;
}

// Strokes in whatever colour the context has now, so it must be called before the next colour is
// set. Clearing the run lets the caller go on collecting in the same vector.
void strokeRun(OX_Context* context, std::vector<BezierSegment>& run, float width) {
    if (run.empty()) return;
    context->strokeOutline(run, false, width);
    run.clear();
}

// The loop marks of a point: a diamond for start and end, arrows for one.
void fillLoopShape(OX_Context* context, vec2 p, uint16_t flags, float s) {
    std::vector<vec2> shape;
    // The caller passes at least one of the two flags, so the last branch means end alone. With s
    // = 6 a start arrow reaches from 3 left of the point to 12 right of it, and an end arrow is
    // its mirror image.
    const bool start = flags & UnoSpline::PF_LOOP_START, end = flags & UnoSpline::PF_LOOP_END;
    if (start && end)
        shape = {{p.x - s, p.y}, {p.x, p.y + s}, {p.x + s, p.y}, {p.x, p.y - s}};
    else if (start)
        shape = {{p.x - s / 2, p.y}, {p.x, p.y + s}, {p.x + 2 * s, p.y}, {p.x, p.y - s}};
    else
        shape = {{p.x - 2 * s, p.y}, {p.x, p.y + s}, {p.x + s / 2, p.y}, {p.x, p.y - s}};
    context->fillPath(shape);
}

}  // namespace

void drawLoopRegion(const UNO_DrawStyle& style, OX_Context* context, const UNO_EditArea& view) {
    if (!context || !hasWidth(view)) return;
    const UnoSpline::Array& c = *view.curve;
    if (!(c.options & UnoSpline::OPT_ENVELOPE)) return;
    const float s = c.loopStartX, e = c.loopEndX;
    const float span = curveSpan(c);
    const bool anyDrag = dragged(c, UnoSpline::OPT_LOOP_START_ACTIVE) || dragged(c, UnoSpline::OPT_LOOP_END_ACTIVE);
    // The band needs both handle graphics and a loop of some length. Without them the two markers
    // below are still drawn.
    if (style.loopHandleL && style.loopHandleR && s != e) {
        OX_Colour* band = anyDrag ? style.regionSelectedColour : style.regionBackgroundColour;
        if (band) {
            const float xs = Mapping::toScreen(view, {s, 0}).x, xe = Mapping::toScreen(view, {e, 0}).x;
            context->setColour(band);
            // The band lies above the area, in the same strip as the marker boxes: with area.y 40,
            // offset 2 and size 8 it covers y from 30 to 38.
            context->fillRect(OX_Rect{xs, view.area.y - style.regionOffset - style.regionSize, xe - xs,
                                      style.regionSize});
        }
    }
    // The markers come after the band so that they lie on top of it. The start box is shifted by
    // minus the spread and the end box by plus the spread, so a positive spread keeps them apart
    // even when both loop ends share an x.
    drawLoopMarker(style, context, view, span, style.regionLineColour,
                   dragged(c, UnoSpline::OPT_LOOP_START_ACTIVE) ? style.regionSelectedColour
                                                                : style.regionBackgroundColour,
                   style.loopHandleL, s, -style.regionHandleSpread);
    drawLoopMarker(style, context, view, span, style.regionLineColour,
                   dragged(c, UnoSpline::OPT_LOOP_END_ACTIVE) ? style.regionSelectedColour
                                                              : style.regionBackgroundColour,
                   style.loopHandleR, e, style.regionHandleSpread);
}

void drawLoopMarker(const UNO_DrawStyle& style, OX_Context* context, const UNO_EditArea& view, float,
                    OX_Colour* lineColour, OX_Colour* fillColour, OX_Graphic* marker, float loopX, float offset) {
    if (!context || !hasWidth(view)) return;
    const OX_Rect& a = view.area;
    const float x = Mapping::toScreen(view, {loopX, 0}).x;
    // Tested on the loop position without the offset, so line and box appear and vanish together.
    if (x < a.x || x > a.x + a.w) return;
    if (lineColour) {
        context->setColour(lineColour);
        context->drawLine({x, a.y}, {x, a.y + a.h}, 1.0f);
    }
    const float w = style.regionHandleWidth;
    // Only the box is moved by `offset`; the line above stays at the exact loop position.
    const OX_Rect box{x - w / 2 + offset, a.y - style.regionOffset - style.regionSize, w, style.regionSize};
    if (w <= 0) return;
    // The graphic takes precedence, and the fill colour is used only when there is none.
    if (marker) {
        marker->drawScaled(context, box, 1.0f);
    } else if (fillColour) {
        context->setColour(fillColour);
        context->fillRect(box);
    }
}

void drawGrid(const UNO_DrawStyle& style, OX_Context* context, const UNO_EditArea& view, Abstract_UNO_Grid* grid) {
    if (!style.gridColour) {
        OX_STD::print("no Grid Colour set");
        return;
    }
    if (!context || !grid || !hasWidth(view)) return;
    const OX_Rect& a = view.area;
    const int32_t lines = grid->getNumLinesX(curveSpan(*view.curve));
    if (style.gridBandColour) {
        context->setColour(style.gridBandColour);
        if (style.gridBandTop > 0)
            context->fillRect(OX_Rect{a.x - 0.5f, a.y - style.gridBandTop, a.w + 1.0f, style.gridBandTop});
        if (style.gridBandBottom > 0) context->fillRect(OX_Rect{a.x - 0.5f, a.y + a.h, a.w + 1.0f, style.gridBandBottom});
    }
    float top = a.y, bottom = a.y + a.h;
    // The sign picks the side: -4 lengthens the lines by 4 above the area, +4 by 4 below it.
    if (style.gridLineOverflow < 0) top += style.gridLineOverflow;
    if (style.gridLineOverflow > 0) bottom += style.gridLineOverflow;

    bool crowded = false;
    float previousX = 0.0f, drawnX = 0.0f;
    char pending[32] = {};
    bool labelPending = false;
    for (int32_t i = 0; i < lines; ++i) {
        const float x = Mapping::toScreen(view, {grid->xOfLine(i), 0}).x;
        const bool major = grid->isMajorLineX(i);
        // Once set, this holds until the next major line. At a spacing of 4 pixels every minor
        // line is dropped and the major ones remain. The state is updated before the visibility
        // test below, so lines left of the area count too.
        if (i > 0 && std::fabs(x - previousX) < kCrowdedLines) crowded = true;
        if (major) crowded = false;
        previousX = x;
        // With lines at x = 100, 120 and 140, the label of 100 is drawn when 140 is reached, since
        // 40 exceeds 30, and 140 can then store its own. This runs ahead of the visibility test,
        // so a line beyond the right edge can still release the last label.
        if (x - drawnX > kLabelSpacing && labelPending) {
            if (style.gridLabelColour) {
                context->setColour(style.gridLabelColour);
                context->setFontSize(style.gridLabelSize);
                context->drawText(pending, OX_Rect{drawnX + style.gridLabelX, a.y + style.gridLabelY, kLabelBoxW, kLabelBoxH},
                                  style.gridLabelAlignment, 1);
            }
            labelPending = false;
        }
        if (x < a.x || x > a.x + a.w) continue;
        if (major || !crowded) {
            // Set again for each line, because drawing a label changes the context's colour. Major
            // lines use the normal grid colour when no thick one is given.
            context->setColour(major ? style.thickGridColour ? style.thickGridColour : style.gridColour
                                     : style.gridColour);
            context->drawLine({x, top}, {x, bottom}, 1.0f);
            // A label waits until a line far enough on makes room for it;
            // the lines in between bring none of their own.
            if (!labelPending) {
                grid->getLabelX(i, pending, sizeof pending);
                pending[sizeof pending - 1] = 0;
                labelPending = true;
                drawnX = x;
            }
        }
    }
    // The loop above may have left the label or the thick colour in the context.
    context->setColour(style.gridColour);
    for (int32_t j = 0, n = grid->getNumLinesY(); j < n; ++j) {
        // Grid y runs upwards and screen y downwards: with the area at y = 10 and 200 high, a line
        // at 0.25 lands at 160.
        const float y = (1.0f - grid->yOfLine(j)) * a.h + a.y;
        if (y < a.y || y > a.y + a.h) continue;
        context->drawLine({a.x, y}, {a.x + a.w, y}, 1.0f);
    }
}

void drawCurveStroke(const UNO_DrawStyle& style, OX_Context* context, const UNO_EditArea& view, int32_t highlightStart,
                     int32_t highlightEnd) {
    if (!context || !hasWidth(view) || !style.lineColour) return;
    // Sorting would reorder the edited curve and upset indexes held elsewhere, so it is done on a
    // copy.
    auto c = std::make_unique<UnoSpline::Array>(*view.curve);
    c->sortByX(3);
    const int32_t n = c->pointsInUse();
    if (n < 2) return;
    const float left = view.area.x, right = view.area.x + view.area.w;
    std::vector<BezierSegment> run;
    OX_Colour* runColour = style.lineColour;
    context->setColour(runColour);
    for (int32_t k = 0; k + 1 < n; ++k) {
        const UnoSpline::BezierSegment curveSegment = c->segment(k);
        UnoSpline::BezierSegment s{Mapping::toScreen(view, curveSegment.P0), Mapping::toScreen(view, curveSegment.P1),
                                   Mapping::toScreen(view, curveSegment.P2), Mapping::toScreen(view, curveSegment.P3)};
        // Segments reaching past an edge go on to the clipping. This test also ensures that the
        // edge lies between the ends of a segment that is cut, as clipAtX requires.
        if (s.P3.x < left || s.P0.x > right) continue;
        // Vertical jumps have nothing to clip; the rest is cut at the edges.
        if (s.P0.x < left && s.P3.x > s.P0.x) s = clipAtX(s, left, true);
        if (s.P3.x > right && s.P3.x > s.P0.x) s = clipAtX(s, right, false);

        OX_Colour* colour = style.lineColour;
        if (style.showSelection) {
            const UnoSpline::Point& a = c->points[k];
            const UnoSpline::Point& b = c->points[k + 1];
            // After sorting, k is no longer the curve's own index, so the highlight is matched
            // through indexUnsorted. It wins over the selection colour, but without a highlight
            // colour the segment can still be shown as selected.
            if (a.indexUnsorted == highlightStart && b.indexUnsorted == highlightEnd && style.highlightedLineColour)
                colour = style.highlightedLineColour;
            else if ((a.flags & UnoSpline::PF_SELECTED) && (b.flags & UnoSpline::PF_SELECTED) &&
                     style.selectedLineColour)
                colour = style.selectedLineColour;
        }
        // Neighbouring segments of one colour are collected and stroked as a single outline. The
        // old run must be stroked before the new colour is set, or it would be painted in the
        // wrong one.
        if (colour != runColour) {
            strokeRun(context, run, style.lineWidth);
            runColour = colour;
            context->setColour(colour);
        }
        run.push_back(BezierSegment{s.P0, s.P1, s.P2, s.P3});
    }
    // The last run has no colour change after it to trigger its stroke.
    strokeRun(context, run, style.lineWidth);
}

void drawCurvePoints(const UNO_DrawStyle& style, OX_Context* context, const UNO_EditArea& view, int32_t hoverIndex,
                     int32_t hoverKind) {
    if (!context || !hasZoom(view) || !style.showPoints) return;
    // Unlike in drawCurveStroke the copy is not sorted, so i remains the curve's own index and can
    // be compared with hoverIndex.
    auto copy = std::make_unique<UnoSpline::Array>(*view.curve);
    const UnoSpline::Array& c = *copy;
    const int32_t n = c.pointsInUse();
    const OX_Rect& a = view.area;
    const float s = 1.4f * style.dotRadius;
    // A knot at a handle's end: a ring, or a filled dot while the pointer is on it.
    const auto drawHandle = [&](vec2 from, vec2 knot, bool hovered) {
        const vec2 line[2] = {from, knot};
        context->setColour(style.handleColour);
        context->strokePath(line, 2, false, style.lineWidth * 0.5f);
        if (hovered)
            context->fillCircle(knot, style.dotRadius + 1.0f);
        else
            context->strokeCircle(knot, style.dotRadius, 1.0f);
    };
    // A segment whose ends share an x or a y has a box without width or height, in which a handle
    // cannot move freely, so no handle is drawn for it.
    const auto degenerate = [](vec2 p, vec2 q) { return p.x == q.x || p.y == q.y; };
    for (int32_t i = 0; i < n; ++i) {
        const UnoSpline::Point& p = c.points[i];
        const vec2 at = Mapping::toScreen(view, p.XY);
        // A point outside the left or right edge takes its handles with it, even where they would
        // reach into the area.
        if (at.x < a.x || at.x > a.x + a.w) continue;
        const bool selected = p.flags & UnoSpline::PF_SELECTED;
        if (style.handleColour && style.showHandles && selected) {
            // Neighbours are looked up by x, since the copy is in stored order. Kind 2 is the
            // hover on the incoming handle (IV), kind 3 on the outgoing one (OV).
            const int32_t l = c.findLeftNeighbourX(i);
            if (i > 0 && l >= 0 && l < n && !degenerate(c.points[l].XY, p.XY))
                drawHandle(at, Mapping::toScreen(view, UnoSpline::handleToAbsolute(c.points[l].XY, p.XY, p.IV)),
                           hoverKind == 2 && hoverIndex == i);
            const int32_t r = c.findRightNeighbourX(i);
            if (i + 1 < n && r >= 0 && r < n && !degenerate(p.XY, c.points[r].XY))
                drawHandle(at, Mapping::toScreen(view, UnoSpline::handleToAbsolute(p.XY, c.points[r].XY, p.OV)),
                           hoverKind == 3 && hoverIndex == i);
        }
        // Chosen after the handles, because drawHandle leaves its own colour in the context.
        OX_Colour* colour = style.showSelection && selected && style.selectedDotColour ? style.selectedDotColour
                                                                                      : style.dotColour;
        if (colour) context->setColour(colour);
        if (p.flags & (UnoSpline::PF_LOOP_START | UnoSpline::PF_LOOP_END))
            fillLoopShape(context, at, p.flags, s);
        else
            context->fillCircle(at, style.dotRadius);
    }
}
