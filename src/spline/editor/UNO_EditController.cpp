/*
 * Turns mouse positions into hits on the curve and drives the editing tool that fits. A press
 * looks up the view and its tool set, runs the hit tests, and starts the first tool in a fixed
 * priority; drags and the release then go to that current tool through the remembered view.
 * Hovering, help texts and double clicks repeat the hit test with a similar priority. Menu
 * commands work from the hit stored when the context menu was opened and from the last press
 * position, so both must be recorded before a command runs.
 */
#include "spline/editor/UNO_EditController.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewMan.h"
#include "OrvexFrame/std/OX_STD.h"
#include "spline/editor/UNO_CurveCommands.h"
#include "spline/editor/UNO_CurveDrawing.h"

using UnoSpline::PF_FIRST;
using UnoSpline::PF_LAST;
using UnoSpline::PF_MORPH_VECTOR;
using UnoSpline::PF_SELECTED;

namespace {

float pointDistance(vec2 a, vec2 b) { return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y)); }

// The span the mapping divides by: a curve of span 0 maps as span 1.
float mappingSpan(const UnoSpline::Array& curve) {
    const float span = curveSpan(curve);
    return span == 0.0f ? 1.0f : span;
}

// The cubic Bernstein form: the weights add up to 1, and at t = 0.5 they are 1/8, 3/8, 3/8 and
// 1/8.
vec2 bezierAt(const vec2 c[4], float t) {
    const float u = 1.0f - t;
    const float b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
    return {b0 * c[0].x + b1 * c[1].x + b2 * c[2].x + b3 * c[3].x, b0 * c[0].y + b1 * c[1].y + b2 * c[2].y + b3 * c[3].y};
}

bool inside(vec2 p, float x0, float x1, float y0, float y1) { return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1; }

}  // namespace

// A missing tool, or one without a text for the region, adds no entry, so callers need not test
// for either.
void appendToolHelp(std::vector<UNO_ToolHelp>& list, Abstract_UNO_Edit* tool, int32_t region, int32_t code) {
    if (!tool) return;
    std::string cursor;
    if (const char* text = tool->getCursorAndHelp(region, cursor)) list.push_back({text, code, cursor});
}

UNO_Curve_BaseController::UNO_Curve_BaseController(UNO_SharedTools* shared)
    : sharedTools(shared), segmentCopy_(std::make_unique<UnoSpline::Array>()) {}

// --- mapping ---

vec2 UNO_Curve_BaseController::toScreen(const UNO_EditArea& view, vec2 c) {
    // x is first normalised by the span, then by the zoom window, which must not be empty. With
    // span 4, zoom 0 to 0.5 and an area at x 100 of width 200, curve x 1 gives 100 + 0.25 * 200 /
    // 0.5 = 200. y is flipped because screen y grows downwards.
    const float span = view.curve ? mappingSpan(*view.curve) : 1.0f;
    const float zoom = view.zoomEnd - view.zoomStart;
    return {view.area.x + (c.x / span - view.zoomStart) * view.area.w / zoom, view.area.y + (1.0f - c.y) * view.area.h};
}

// The exact reverse of toScreen, so a change to one needs the matching change to the other. The
// area's width and height are divisors and must not be zero. The result is not clamped: a position
// outside the area gives values outside the span or 0..1.
vec2 UNO_Curve_BaseController::toCurve(const UNO_EditArea& view, vec2 s) {
    const float span = view.curve ? mappingSpan(*view.curve) : 1.0f;
    const float zoom = view.zoomEnd - view.zoomStart;
    return {((s.x - view.area.x) / view.area.w * zoom + view.zoomStart) * span, 1.0f - (s.y - view.area.y) / view.area.h};
}

// --- hit test ---

float UNO_Curve_BaseController::solveSegmentT(const vec2 c[4], float target, float tStart, float tolerance,
                                              int32_t maxSteps, float* derivative, int32_t* steps) {
    // Newton's method on the x of the cubic. A start of -1 asks for a first guess on the straight
    // line between the end points: with ends at 100 and 300 and target 150 it begins at t = 0.25.
    float t = tStart;
    if (t == -1.0f) {
        // Ends that share one x would make the guess divide by zero, so the side of the target
        // picks one end instead.
        if (c[3].x == c[0].x)
            t = target < c[0].x ? 0.0f : 1.0f;
        else
            t = (target - c[0].x) / (c[3].x - c[0].x);
    }
    const int32_t limit = std::max(maxSteps, 1);
    float d = 0.0f;
    int32_t k = 0;
    for (; k < limit; ++k) {
        const float u = 1.0f - t;
        const float x = u * u * u * c[0].x + 3 * u * u * t * c[1].x + 3 * u * t * t * c[2].x + t * t * t * c[3].x;
        const float f = x - target;
        if (std::fabs(f) < tolerance) break;
        d = 3 * u * u * (c[1].x - c[0].x) + 6 * u * t * (c[2].x - c[1].x) + 3 * t * t * (c[3].x - c[2].x);
        // With a flat x there is no Newton step to take; the current t is returned as the best
        // available answer.
        if (d == 0.0f) break;
        t -= f / d;
        // A step that leaves the segment restarts just inside the end, not on it: where a handle
        // coincides with its end point the derivative at that end is zero, and the iteration would
        // stop there.
        if (t < 0.0f) t = 0.001f;
        if (t > 1.0f) t = 0.999f;
    }
    // The derivative belongs to the last step that computed one, and stays 0 when the first guess
    // was already within tolerance. The step count equals the limit when the tolerance was not
    // reached.
    if (derivative) *derivative = d;
    if (steps) *steps = k;
    return t;
}

void UNO_Curve_BaseController::hitTestHandles(const UNO_EditArea& view, vec2 p, MouseParameters& m) {
    const UnoSpline::Array& c = *view.curve;
    const int32_t n = c.pointsInUse();
    if (n < 2) return;
    // Both loops share this distance, so the nearest handle wins across in-handles and
    // out-handles. The comparison is strict: on a tie the earlier candidate stays, and a handle
    // exactly at the reach is no hit.
    float best = kPointReach;
    const auto consider = [&](vec2 handle, int32_t index, int32_t side) {
        const vec2 s = toScreen(view, handle);
        const float d = pointDistance(s, p);
        if (d < best) {
            best = d;
            m.handlePoint = index;
            m.handleSide = side;
            m.hitPosition = s;
        }
    };
    // Only handles of selected points can be hit. The first point is left out here and the last
    // one in the next loop, as the curve has no segment on those sides.
    for (int32_t i = 1; i < n; ++i) {
        if (!(c.points[i].flags & PF_SELECTED)) continue;
        // A handle is stored relative to its segment, so its absolute position needs the point at
        // the other end. An index outside the points in use means there is no such segment.
        const int32_t a = c.findLeftNeighbourX(i);
        if (a < 0 || a >= n) continue;
        consider(UnoSpline::handleToAbsolute(c.points[a].XY, c.points[i].XY, c.points[i].IV), i, 2);
    }
    for (int32_t k = 0; k + 1 < n; ++k) {
        if (!(c.points[k].flags & PF_SELECTED)) continue;
        const int32_t b = c.findRightNeighbourX(k);
        if (b < 0 || b >= n) continue;
        consider(UnoSpline::handleToAbsolute(c.points[k].XY, c.points[b].XY, c.points[k].OV), k, 3);
    }
}

void UNO_Curve_BaseController::hitTestSegments(const UNO_EditArea& view, vec2 p, MouseParameters& m) {
    const OX_Rect& a = view.area;
    if (!inside(p, a.x, a.x + a.w, a.y, a.y + a.h)) return;
    // The segments must be walked in x order, and sorting the view's own curve during a mere hover
    // would change it, hence the copy. It is a member, so no new array is allocated on every mouse
    // move.
    UnoSpline::Array& copy = *segmentCopy_;
    copy = *view.curve;
    const int32_t n = copy.pointsInUse();
    std::sort(copy.points, copy.points + n,
              [](const UnoSpline::Point& l, const UnoSpline::Point& r) { return l.XY.x < r.XY.x; });
    float best = kSegmentReach;
    const auto consider = [&](const vec2 c[4], float t, int32_t u) {
        const float d = pointDistance(bezierAt(c, t), p);
        if (d < best) {
            best = d;
            // Reports the points' indexUnsorted values, since the positions u and u + 1 mean
            // something only inside the sorted copy.
            m.segmentStart = copy.points[u].indexUnsorted;
            m.segmentEnd = copy.points[u + 1].indexUnsorted;
            m.segmentT = t;
        }
    };
    for (int32_t u = 0; u + 1 < n; ++u) {
        const UnoSpline::BezierSegment s = copy.segment(u);
        const vec2 c[4] = {toScreen(view, s.P0), toScreen(view, s.P1), toScreen(view, s.P2), toScreen(view, s.P3)};
        const float x0 = std::min(c[0].x, c[3].x), x1 = std::max(c[0].x, c[3].x);
        // Without the extra 5 on each side a horizontal segment would have a box of no height, and
        // the mouse could hardly ever be inside it.
        const float y0 = std::min(c[0].y, c[3].y) - 5.0f, y1 = std::max(c[0].y, c[3].y) + 5.0f;
        // The first candidate is the curve point straight above or below the mouse. It works well
        // on flat parts, but on steep ones a small sideways offset gives a large vertical
        // distance, which the second candidate below covers.
        if (inside(p, x0, x1, y0, y1)) consider(c, solveSegmentT(c, p.x, -1.0f, 0.001f, 20), u);
        // Halving needs a direction to search in, so segments whose ends share one y are left to
        // the first candidate. The 3 units on each side let a nearly vertical segment be caught
        // from beside it.
        if (c[0].y != c[3].y && inside(p, x0 - 3.0f, x1 + 3.0f, y0, y1)) {
            // Steep parts: solve for y by halving, from the end where y is low.
            float lo = 0.0f, hi = 1.0f;
            // The direction comes from the end points in screen y. With ends at y 100 and 200 and
            // the mouse at 150, t = 0.5 giving y 130 is too small, so the lower bound moves up to
            // 0.5.
            const bool growing = bezierAt(c, 1.0f).y > bezierAt(c, 0.0f).y;
            float t = 0.5f;
            // Fifty halvings go beyond what a float can resolve between 0 and 1, so the loop ends
            // as close as it can get even when no exact match occurs.
            for (int32_t k = 0; k < 50; ++k) {
                t = (lo + hi) / 2.0f;
                const float y = bezierAt(c, t).y;
                if (y == p.y) break;
                if ((y < p.y) == growing)
                    lo = t;
                else
                    hi = t;
            }
            consider(c, t, u);
        }
    }
    // The distance drops below the reach only when a candidate was accepted, so the flag is set
    // exactly when the segment's ends and t were written.
    m.segmentHit = best < kSegmentReach;
}

void UNO_Curve_BaseController::hitTestMorphVectors(const UNO_EditArea& view, vec2 p, MouseParameters& m) {
    const UnoSpline::Array& c = *view.curve;
    float best = kPointReach;
    for (int32_t i = 0; i < c.pointsInUse(); ++i) {
        // Unlike the handles, morph vectors can be hit whether or not their point is selected.
        if (!(c.points[i].flags & PF_MORPH_VECTOR)) continue;
        const vec2 s = toScreen(view, c.points[i].MV);
        const float d = pointDistance(s, p);
        if (d < best) {
            best = d;
            m.morphVectorIndex = i;
            m.hitPosition = s;
        }
    }
}

int32_t UNO_Curve_BaseController::hitTestRegion(const UNO_EditArea& view, vec2 p) {
    const OX_Rect& a = view.area;
    const UnoSpline::Array& c = *view.curve;
    const float halfHandle = view.regionHandleWidth / 2.0f;
    // Only envelopes have a loop region to hit. The tested strip lies above the curve area, ending
    // regionOffset over its top edge and regionSize high.
    if (!(c.options & UnoSpline::OPT_ENVELOPE)) return 0;
    // The loop handles are drawn outwards by the spread, so at the ends of the curve they stick
    // out of the area and the strip has to be wider by that much.
    if (!(p.x >= a.x - (halfHandle + view.regionHandleSpread) &&
          p.x <= a.x + a.w + view.regionHandleSpread + halfHandle))
        return 0;
    if (!(p.y >= a.y - view.regionOffset - view.regionSize && p.y <= a.y - view.regionOffset)) return 0;
    const float xs = toScreen(view, {c.loopStartX, 0}).x - view.regionHandleSpread;
    const float xe = toScreen(view, {c.loopEndX, 0}).x + view.regionHandleSpread;
    // The reach covers a handle's half width and its full height. With a half width of 3 and a
    // size of 3.5 it is sqrt(9 + 16) = 5.
    const float r = std::sqrt(halfHandle * halfHandle + (view.regionSize + 0.5f) * (view.regionSize + 0.5f));
    const float dS = std::fabs(p.x - xs), dE = std::fabs(p.x - xe);
    // When the handles lie close together the nearer one is taken, and at equal distance the end
    // handle. Both are tested before the inside of the loop, so a short loop can still be resized.
    if (dS < r && dS < dE) return MouseParameters::kLoopStartHandle;
    if (dE < r) return MouseParameters::kLoopEndHandle;
    if (xs < p.x && p.x < xe) return MouseParameters::kInsideLoop;
    return 0;
}

MouseParameters UNO_Curve_BaseController::computeMouseParameters(const UNO_EditArea& view, vec2 p) {
    MouseParameters m;
    m.valid = true;
    // Without a curve, or on one whose points share one x, nothing is hit.
    if (!view.curve || curveSpan(*view.curve) == 0.0f) return m;
    const UnoSpline::Array& c = *view.curve;
    // Each test fills its own fields, so one position may hit a point, a segment and a handle at
    // once; choosing between them is left to the callers.
    float best = kPointReach;
    for (int32_t i = 0; i < c.pointsInUse(); ++i) {
        const vec2 s = toScreen(view, c.points[i].XY);
        const float d = pointDistance(s, p);
        if (d < best) {
            best = d;
            m.pointIndex = i;
            m.hitPosition = s;
        }
    }
    // The handle and morph vector tests write the same hitPosition as the point loop, so this
    // order matters: a later hit replaces the position of an earlier one.
    hitTestHandles(view, p, m);
    hitTestSegments(view, p, m);
    hitTestMorphVectors(view, p, m);
    m.hitRegion = hitTestRegion(view, p);
    m.pointHit = m.pointIndex >= 0;
    m.handleHit = m.handlePoint >= 0;
    m.morphVectorHit = m.morphVectorIndex >= 0;
    m.regionHit = m.hitRegion != 0;
    return m;
}

// --- status ---

void UNO_Curve_BaseController::clearStatus() {
    statusLabel.clear();
    statusValue.clear();
}

void UNO_Curve_BaseController::showPosition(vec2 v) {
    // Limits y to 0..1 but x only from below, as the curve's end is not known here. The change
    // touches only this copy, not the point being shown.
    v.y = std::min(std::max(v.y, 0.0f), 1.0f);
    if (v.x < 0.0f) v.x = 0.0f;
    // Large values printed with %f can exceed the buffer; snprintf then cuts the text instead of
    // writing past it.
    char text[64];
    if (grid) {
        int32_t unit = 0;
        const vec2 d = grid->toGridUnits(&unit, v);
        if (unit != 0)
            std::snprintf(text, sizeof text, "%d.%f|%f", unit, double(d.x), double(d.y));
        else
            std::snprintf(text, sizeof text, "%f|%f", double(d.x), double(d.y));
    } else {
        std::snprintf(text, sizeof text, "%f|%f", double(v.x), double(v.y));
    }
    statusLabel = "Point";
    statusValue = text;
}

bool UNO_Curve_BaseController::getInfoText(std::string& label, std::string& value) {
    // An empty label stands for no status, and both outputs keep their old contents in that case.
    if (statusLabel.empty()) return false;
    label = statusLabel;
    value = statusValue;
    return true;
}

// --- gestures ---

vec2 UNO_Curve_BaseController::snappedPosition(const UNO_EditArea& view, vec2 screen, vec2& raw) {
    // The unsnapped position is filled in before any early return, because callers hand it to
    // tools that do not snap.
    raw = toCurve(view, screen);
    if (!(snapX || snapY) || !grid) return raw;
    const vec2 s = grid->snap(snapX, snapY, raw);
    // The distance to the grid is measured on the screen, so the snap reach stays the same at
    // every zoom. Each axis decides for itself: when only x is out of reach, the result has the
    // raw x and the snapped y.
    const vec2 sScreen = toScreen(view, s), cScreen = toScreen(view, raw);
    vec2 result = s;
    if (snapX && std::fabs(sScreen.x - cScreen.x) > kSnapReach) result.x = raw.x;
    if (snapY && std::fabs(sScreen.y - cScreen.y) > kSnapReach) result.y = raw.y;
    return result;
}

// Runs the steps of a press in the order tools depend on: curve first, then target, then
// mouseDown. The backup is taken before the tool can edit, so the restore in mouseDrag also undoes
// what mouseDown changed, while selection changes the controller made earlier are kept. The tool
// must not be null.
template <typename Target>
void UNO_Curve_BaseController::startTool(Abstract_UNO_Edit* tool, UnoSpline::Array* curve, bool shift, bool option,
                                         vec2 raw, vec2 snapped, Target target) {
    setCurrentTool(tool);
    tool->curve = curve;
    if (tool->restoresCurveOnDrag()) backupCurve = *curve;
    tool->setModifiers(shift, option);
    target(tool);
    tool->mouseDown(tool->snapsOnMouseDown() ? snapped : raw);
}

bool UNO_Curve_BaseController::setRegionFlags(int32_t hitRegion) {
    // Reads sharedTools without a test, so callers check it first. The flags tell the region tool
    // which ends to move; inside the loop both are set and the region keeps its length.
    UNO_Region_Tool& r = sharedTools->regionTool;
    switch (hitRegion) {
        case MouseParameters::kLoopStartHandle:
            r.moveStart = true;
            r.moveEnd = false;
            return true;
        case MouseParameters::kLoopEndHandle:
            r.moveStart = false;
            r.moveEnd = true;
            return true;
        case MouseParameters::kInsideLoop:
            r.moveStart = r.moveEnd = true;
            return true;
        default:
            OX_STD::print("unknown tool for region thing");
            return false;
    }
}

bool UNO_Curve_BaseController::mouseDown(vec2 p, bool shift, bool control, bool option) {
    clearStatus();
    hoverKind = 0;
    mouseDownPosition = p;
    segmentDrag = false;
    UNO_ToolSet chain;
    UNO_EditArea* view = getViewAt(p, chain);
    // The view is remembered even when the press is refused, because drags and menu commands
    // convert their positions through it.
    currentView = view;
    if (!view || !view->curve) {
        setCurrentTool(nullptr);
        return false;
    }
    hit = computeMouseParameters(*view, p);
    // Sorting and segment marks have to be in order before a tool looks at neighbours or selected
    // segments.
    prepareCurve(view->curve);
    UnoSpline::Array& curve = *view->curve;
    const OX_Rect& a = view->area;
    // The margin lets points on the very edge be grabbed from outside. It also limits the loop
    // strip above the area: a region hit farther out than the margin is not reached.
    if (!inside(p, a.x - kPressMargin, a.x + a.w + kPressMargin, a.y - kPressMargin, a.y + a.h + kPressMargin)) {
        setCurrentTool(nullptr);
        return false;
    }
    vec2 c;
    const vec2 s = snappedPosition(*view, p, c);
    const int32_t n = curve.pointsInUse();

    if (chain.handleTool && hit.handleHit) {
        // The raw position is passed twice, so a handle is never moved to the grid by the press
        // itself.
        startTool(chain.handleTool, &curve, shift, option, c, c,
                  [&](Abstract_UNO_Edit* t) { t->setHandle(hit.handlePoint, hit.handleSide); });
        return true;
    }
    if (chain.morphVectorTool && !control) {
        // A point can stand in for its morph vector, so the drag may begin on either. Holding
        // control skips this tool and leaves the press to the ones below.
        const int32_t index = hit.morphVectorHit ? hit.morphVectorIndex : hit.pointIndex;
        if (index >= 0) {
            if (index < n && (curve.points[index].flags & (PF_FIRST | PF_LAST))) {
                // Not handled: no tool of an earlier gesture may take the drags.
                setCurrentTool(nullptr);
                return false;
            }
            startTool(chain.morphVectorTool, &curve, shift, option, c, c,
                      [&](Abstract_UNO_Edit* t) { t->setHandle(index, 4); });
            return true;
        }
    }
    // Tested before points and segments, so a loop handle overlapping one of them wins. Without
    // shared tools the press carries on to the remaining tests.
    if (hit.regionHit) {
        OX_STD::print("MouseParameters.hitRegion!!!");
        if (sharedTools) {
            setRegionFlags(hit.hitRegion);
            startTool(&sharedTools->regionTool, &curve, shift, option, c, s, [](Abstract_UNO_Edit*) {});
            return true;
        }
        OX_STD::print("sharedTools == nullptr");
    }
    if (chain.pointTool && hit.pointHit && hit.pointIndex < n) {
        const int32_t i = hit.pointIndex;
        const bool closed = isClosedShape(curve);
        // The ends of a closed shape must keep the same selection. With five points, pressing
        // point 4 also changes point 0.
        const auto both = [&](auto&& apply) {
            apply(curve.points[i]);
            if (closed && i == 0) apply(curve.points[n - 1]);
            if (closed && i == n - 1) apply(curve.points[0]);
        };
        // Shift on a selected point only takes it out of the selection. No tool is left active, so
        // the drags that follow move nothing.
        if ((curve.points[i].flags & PF_SELECTED) && shift) {
            both([](UnoSpline::Point& q) { deselectPoint(q); });
            setCurrentTool(nullptr);
            return false;
        }
        // Pressing a point that is already selected keeps the whole selection, so that a group can
        // be dragged by any of its members.
        if (!shift && !(curve.points[i].flags & PF_SELECTED))
            for (int32_t k = 0; k < n; ++k) deselectPoint(curve.points[k]);
        both([](UnoSpline::Point& q) { q.flags |= PF_SELECTED; });
        startTool(chain.pointTool, &curve, shift, option, c, s, [i](Abstract_UNO_Edit* t) { t->setPointIndex(i); });
        // The tool's mouseDown has already run and may have changed the number of points, so the
        // index is limited to the present last one instead of trusting n.
        showPosition(curve.points[std::min(i, curve.pointsInUse() - 1)].XY);
        return true;
    }
    if (chain.segmentTool && hit.segmentHit) {
        startTool(chain.segmentTool, &curve, shift, option, c, s,
                  [&](Abstract_UNO_Edit* t) { t->setSegment(hit.segmentStart, hit.segmentEnd, hit.segmentT); });
        segmentDrag = true;
        return true;
    }
    if (chain.backgroundTool) {
        // With shift the old selection stays, so a selection tool can add to it.
        if (!shift)
            for (int32_t k = 0; k < n; ++k) deselectPoint(curve.points[k]);
        startTool(chain.backgroundTool, &curve, shift, option, c, s, [](Abstract_UNO_Edit*) {});
        return true;
    }
    setCurrentTool(nullptr);
    return false;
}

void UNO_Curve_BaseController::mouseDrag(vec2 p, float travelX, float travelY) {
    clearStatus();
    Abstract_UNO_Edit* tool = currentTool;
    if (!tool || !tool->curve || !currentView) return;
    // The constraint holds the mouse at the press position and clears the matching travel, so
    // mouseDrag and dragTravel agree on the direction. It is applied before the conversion to
    // curve units, where one axis cannot affect the other.
    if (tool->allowsAxisConstraint()) {
        if (!moveX) {
            p.x = mouseDownPosition.x;
            travelX = 0.0f;
        } else if (!moveY) {
            p.y = mouseDownPosition.y;
            travelY = 0.0f;
        }
    }
    // Must come before the tool's step: it also brings back points that the previous step's merge
    // removed, so dragging across a neighbour and back loses nothing.
    if (tool->restoresCurveOnDrag()) *tool->curve = backupCurve;
    vec2 c;
    const vec2 s = snappedPosition(*currentView, p, c);
    const vec2 given = (tool->snapsOnMouseDown() || tool->snapsWhileDragging()) ? s : c;
    tool->mouseDrag(given);
    tool->dragTravel(travelX, travelY);
    tool->curve->mergeCoincidentPoints();
    showPosition(given);
}

void UNO_Curve_BaseController::mouseUp(vec2 p, bool dragged) {
    Abstract_UNO_Edit* tool = currentTool;
    if (tool && tool->curve) {
        // A click the tool has handled ends the gesture here: mouseUp is not sent, and the hit
        // record is kept.
        if (!dragged && tool->click()) {
            tool->curve->mergeCoincidentPoints();
            return;
        }
        if (tool->allowsAxisConstraint()) {
            if (!moveX)
                p.x = mouseDownPosition.x;
            else if (!moveY)
                p.y = mouseDownPosition.y;
        }
        // The release position is converted without snapping, unlike the drag steps, so a tool
        // should not take its final value from it expecting a grid position.
        if (currentView) tool->mouseUp(toCurve(*currentView, p));
        tool->curve->mergeCoincidentPoints();
    }
    hit = MouseParameters();
}

void UNO_Curve_BaseController::prepareCurve(UnoSpline::Array* curve) {
    if (!curve) return;
    // Sorting comes first, as the segment marks compare points that are next to each other by
    // index.
    curve->sortByX(1);
    markSelectedSegments(*curve);
}

void UNO_Curve_BaseController::doubleClick(vec2 p) {
    clearStatus();
    UNO_ToolSet chain;
    UNO_EditArea* view = getViewAt(p, chain);
    if (!view || !view->curve) return;
    hit = computeMouseParameters(*view, p);
    UnoSpline::Array& curve = *view->curve;
    vec2 m = toCurve(*view, p);
    // Keeps the new point inside the curve: with a span of 4, a double click at x 5.2 and y 1.1
    // becomes x 4 and y 1.
    m.y = std::min(std::max(m.y, 0.0f), 1.0f);
    m.x = std::min(std::max(m.x, 0.0f), curveSpan(curve));
    const auto tidy = [&] {
        curve.sortByX(1);
        markSelectedSegments(curve);
        curve.mergeCoincidentPoints();
    };
    if (chain.handleTool && hit.handleHit) {
        OX_STD::print("TODO: implement double click for handles");
    } else if (chain.morphVectorTool && hit.morphVectorHit) {
        OX_STD::print("TODO: implement double click for MorphVector");
    } else if (chain.pointTool && hit.pointHit) {
        const int32_t i = hit.pointIndex;
        // The first and last points hold the span of the curve, so they are never removed.
        if (i > 0 && i < curve.pointsInUse() && !(curve.points[i].flags & PF_LAST)) {
            curve.removePoint(i);
            tidy();
        }
    } else if (chain.segmentTool && hit.segmentHit) {
        OX_STD::print("TODO: implement double click for Segment");
    } else if (chain.backgroundTool && hit.valid) {
        // The point is inserted by x alone and then moved to the mouse's y. It is found again by
        // comparing x exactly, so the value searched for must be the very one passed to the
        // insertion.
        if (curve.insertPointAtX(m.x)) {
            for (int32_t i = 0; i < curve.pointsInUse(); ++i) {
                if (curve.points[i].XY.x == m.x) {
                    curve.points[i].XY.y = m.y;
                    break;
                }
            }
        }
        tidy();
    }
}

bool UNO_Curve_BaseController::mouseMoved(vec2 p, vec2& hoverPoint) {
    clearStatus();
    UNO_ToolSet chain;
    UNO_EditArea* view = getViewAt(p, chain);
    currentView = view;
    // Without a hit the hover point is simply the mouse; a hit on a handle, morph vector or point
    // moves it to the exact position on the screen.
    hoverPoint = p;
    if (!view || !view->curve) return false;
    hit = computeMouseParameters(*view, p);
    // Moving to another curve counts as a change even when the same index and kind are hovered
    // there.
    bool changed = view->curve != hoverCurve;
    hoverCurve = view->curve;
    if (chain.handleTool && hit.handleHit) {
        hoverPoint = hit.hitPosition;
        hoverIndex = hit.handlePoint;
        hoverKind = hit.handleSide;
        return true;
    }
    if (chain.morphVectorTool && hit.morphVectorHit) {
        hoverPoint = hit.hitPosition;
        // hoverIndex is shared by points, handles and morph vectors, so the kind has to match too
        // before the hover counts as unchanged.
        if (!(hoverIndex == hit.morphVectorIndex && hoverKind == 4)) {
            hoverIndex = hit.morphVectorIndex;
            hoverKind = 4;
            changed = true;
        }
        return changed;
    }
    if (hit.regionHit) {
        if (sharedTools) {
            setRegionFlags(hit.hitRegion);
            hoverIndex = -1;
            hoverKind = hit.hitRegion;
            return true;
        }
        OX_STD::print("sharedTools == nullptr");
    }
    if (chain.pointTool && hit.pointHit) {
        hoverPoint = hit.hitPosition;
        if (!(hoverIndex == hit.pointIndex && hoverKind == 1)) {
            hoverSegmentStart = hoverSegmentEnd = -1;
            hoverIndex = hit.pointIndex;
            hoverKind = 1;
            showPosition(view->curve->points[hit.pointIndex].XY);
            changed = true;
        }
        return changed;
    }
    if (chain.segmentTool && hit.segmentHit) {
        // A segment is identified by both of its ends, and hoverIndex is cleared so that no point
        // stays highlighted along with it.
        if (!(hoverSegmentStart == hit.segmentStart && hoverSegmentEnd == hit.segmentEnd && hoverKind == 5)) {
            hoverIndex = -1;
            hoverSegmentStart = hit.segmentStart;
            hoverSegmentEnd = hit.segmentEnd;
            hoverKind = 5;
            changed = true;
        }
        return changed;
    }
    hoverIndex = -1;
    hoverSegmentStart = hoverSegmentEnd = -1;
    hoverKind = 0;
    return changed;
}

void UNO_Curve_BaseController::updateHoverTexts(vec2 p) {
    hoverTexts.clear();
    UNO_ToolSet chain;
    UNO_EditArea* view = getViewAt(p, chain);
    if (!view || !view->curve) return;
    // Kept in a local record, so asking for help leaves the hit of the current gesture or hover as
    // it is.
    const MouseParameters m = computeMouseParameters(*view, p);
    if (chain.handleTool && m.handleHit)
        appendToolHelp(hoverTexts, chain.handleTool, kHelpHandle, 10);
    else if (chain.morphVectorTool && m.morphVectorHit)
        appendToolHelp(hoverTexts, chain.morphVectorTool, kHelpMorphVector, 11);
    else if (chain.regionTool && m.regionHit)
        appendToolHelp(hoverTexts, chain.regionTool, kHelpLoopRegion, 15);
    else if (chain.pointTool && m.pointHit)
        appendToolHelp(hoverTexts, chain.pointTool, kHelpPoint, 8);
    else if (chain.segmentTool && m.segmentHit)
        appendToolHelp(hoverTexts, chain.segmentTool, kHelpSegment, 9);
    else if (chain.backgroundTool && m.valid)
        appendToolHelp(hoverTexts, chain.backgroundTool, kHelpBackground, 14);
}

UnoSpline::Array* UNO_Curve_BaseController::getCurveAt(vec2 p) {
    UNO_ToolSet chain;
    UNO_EditArea* view = getViewAt(p, chain);
    return view ? view->curve : nullptr;
}

bool UNO_Curve_BaseController::getContextMenuCodes(vec2 p, std::vector<int32_t>&, std::map<int32_t, std::string>&) {
    UNO_ToolSet chain;
    UNO_EditArea* view = getViewAt(p, chain);
    // Stored for prepareCommand, which runs later, when the mouse is already over the menu. Away
    // from a curve it is reset, so a command cannot act on the hit of an earlier menu.
    contextHit = view && view->curve ? computeMouseParameters(*view, p) : MouseParameters();
    return false;
}

// --- tool codes and palette ---

UNO_Function_Tool* UNO_Curve_BaseController::prepareCommand(int32_t code) {
    // Returns null unless the code is a command, a view with a curve was used last, and there is a
    // curve to edit. Callers rely on that and use currentView without testing it again.
    const auto it = commandTools.find(code);
    if (it == commandTools.end() || !currentView || !currentView->curve) return nullptr;
    UnoSpline::Array* curve = getCurrentEditCurve();
    if (!curve) return nullptr;
    UNO_Function_Tool* tool = it->second.get();
    tool->curve = curve;
    tool->setPointIndex(contextHit.pointIndex);
    // A point lies on its segments too: the segment would replace the point
    // the menu was opened on, so it counts only where no point was hit.
    if (contextHit.segmentHit && !contextHit.pointHit)
        tool->setSegment(contextHit.segmentStart, contextHit.segmentEnd, contextHit.segmentT);
    // A morph vector takes precedence over a handle, and at most one setHandle call is made, so
    // the second cannot overwrite the first.
    if (contextHit.morphVectorHit)
        tool->setHandle(contextHit.morphVectorIndex, 4);
    else if (contextHit.handleHit)
        tool->setHandle(contextHit.handlePoint, contextHit.handleSide);
    return tool;
}

bool UNO_Curve_BaseController::handleToolCode(int32_t code, int32_t value) {
    if (code >= ToolCode::kCount) return true;
    // Tool chains are looked up before commands, so a code present in both acts as a chain. Codes
    // other than the three move modes leave the axis constraint as it was.
    if (toolChains.count(code)) {
        if (value != 0) currentCode = code;
        if (code == ToolCode::MoveXY) moveX = moveY = true;
        if (code == ToolCode::MoveX) {
            moveX = true;
            moveY = false;
        }
        if (code == ToolCode::MoveY) {
            moveX = false;
            moveY = true;
        }
        return true;
    }
    if (commandTools.count(code) && value != 0) {
        UNO_Function_Tool* tool = prepareCommand(code);
        if (!tool) return false;
        // Runs the command at the last press, not at the mouse's present position, which is on the
        // menu or palette by now.
        tool->mouseDown(toCurve(*currentView, mouseDownPosition));
        return true;
    }
    return true;
}

void UNO_Curve_BaseController::updateToolCodeStates(std::vector<PaletteItem>& entries) {
    for (PaletteItem& e : entries) {
        if (e.id < 0 || e.id >= ToolCode::kCount) continue;
        if (toolChains.count(e.id)) {
            e.visible = e.enabled = 1;
            e.on = e.id == currentCode ? 1 : 0;
        } else if (commandTools.count(e.id)) {
            // Commands are hidden from the palette but stay enabled; entries that are neither
            // chain nor command are left untouched.
            e.visible = 0;
            e.enabled = 1;
            e.on = 0;
        }
    }
}

bool UNO_Curve_BaseController::activateToolCode(int32_t code, int32_t value) {
    if (code >= ToolCode::kCount || toolChains.count(code)) return handleToolCode(code, value);
    // For a command this only asks whether it applies at the last press position; running it is
    // the job of handleToolCode. The tool is prepared all the same, because its answer may depend
    // on the curve and the hit.
    if (commandTools.count(code) && value != 0) {
        // Before any view there is no position to ask about.
        UNO_Function_Tool* tool = prepareCommand(code);
        return tool && tool->isApplicableAt(toCurve(*currentView, mouseDownPosition));
    }
    return true;
}

UNO_Function_Tool::Command UNO_Curve_BaseController::makeCommand(int32_t code) {
    namespace cmd = UNO_CurveCommands;
    using UnoSpline::Array;
    // The clipboard commands read the view manager when they run: it is set
    // with the colours, after the tools are made.
    const auto copyCommand = [this](Array& a) {
        if (viewMan) cmd::copyToClipboard(*viewMan, cmd::copyText(a));
    };
    const auto copySVGCommand = [this](Array& a) {
        if (viewMan) cmd::copyToClipboard(*viewMan, cmd::copySVGText(a));
    };
    const auto pasteCommand = [this](Array& a) {
        if (viewMan) cmd::paste(*viewMan, a);
    };
    // The returned functions may capture this. The tools holding them are owned by commandTools, a
    // member, so they must not be handed to anything that outlives the controller.
    switch (code) {
        case ToolCode::FlipY: return cmd::flipYCommand;
        case ToolCode::FlipX: return cmd::flipXCommand;
        case ToolCode::Copy: return copyCommand;
        case ToolCode::CopySVG: return copySVGCommand;
        case ToolCode::Paste: return pasteCommand;
        default:
            // Captures the code by value, since the parameter is gone when the command runs. The
            // curve stays unchanged.
            return [code](Array&) { OX_STD::print("command %d %s is not available yet", code, ToolCode::name(code)); };
    }
}

UNO_Function_Tool::Availability UNO_Curve_BaseController::makeAvailability(int32_t code) {
    const auto pasteAvailable = [this](UnoSpline::Array&) { return viewMan && UNO_CurveCommands::canPaste(*viewMan); };
    // Paste depends on the clipboard, so its test is evaluated whenever it is asked, not once when
    // the tool is made.
    if (code == ToolCode::Paste) return pasteAvailable;
    return nullptr;
}

void UNO_Curve_BaseController::addCommand(int32_t code, int32_t runMode, int32_t key, int32_t modifiers) {
    // Adding a code a second time destroys the earlier tool, so pointers to it must not be kept
    // across this call.
    commandTools[code] =
        std::make_unique<UNO_Function_Tool>(runMode, makeCommand(code), makeAvailability(code), key, modifiers);
}

OX_Colour* UNO_Curve_BaseController::editorColour(OX_ViewMan* manager, OX_ViewControl* editor, const char* slot,
                                                  const char* fallback) {
    // The editor's own colour goes first; a slot that has the right name but no colour is passed
    // over. The manager is asked only after that, and the result can be null, which callers have
    // to expect.
    if (editor) {
        for (int32_t i = 0; i < editor->getNumColours(); ++i) {
            const char* name = editor->getColourName(i);
            if (name && std::strcmp(name, slot) == 0 && editor->getColour(i)) return editor->getColour(i);
        }
    }
    return manager && fallback ? manager->findColour(fallback) : nullptr;
}

void UNO_Curve_BaseController::copyGridAndLoopMetrics(UNO_DrawStyle& style) const {
    style.gridLabelSize = settings.gridXLabelSize;
    style.gridLabelX = settings.gridXLabelX;
    style.gridLabelY = settings.gridXLabelY;
    style.gridLabelAlignment = settings.gridXLabelAlignment;
    style.gridLineOverflow = settings.gridXLineOverflow;
    style.gridBandTop = settings.gridBandTop;
    style.gridBandBottom = settings.gridBandBottom;
    // hitTestRegion reads values of the same names from the view. Both sides need equal numbers,
    // or the loop handles would be hit away from where they are drawn.
    style.regionSize = settings.regionSize;
    style.regionOffset = settings.regionOffset;
    style.regionHandleWidth = settings.regionHandleWidth;
    style.regionHandleSpread = settings.regionHandleSpread;
}

void UNO_Curve_BaseController::setupToolChains() {
    // Registers commands only and leaves toolChains alone, so this setup by itself provides no
    // tool for mouse gestures. Copy and Paste also get a key with the command modifier.
    addCommand(ToolCode::Copy, 0, 'c', kModCommand);
    addCommand(ToolCode::CopySVG, 0);
    addCommand(ToolCode::Paste, 0, 'v', kModCommand);
    addCommand(ToolCode::FlipX, 2);
    addCommand(ToolCode::FlipY, 1);
}
