/*
 * Turns presses, drags and releases into edits of a curve: moving points, building a selection,
 * and shifting loop marks together with the points around them. A press records where the gesture
 * starts, a drag compares the pointer with that, and a release resets the passing state. The
 * selection tools show their rubber band through a rectangle that counts as hidden once it has no
 * area. PF_MARK serves as a scratch flag: cleared, set on points to drop, then used for the
 * removal. The loop code borrows the selection flags so that moveSelectedPoints carries the right
 * part of the envelope.
 */
#include "spline/editor/UNO_SharedTools.h"

#include <algorithm>
#include <cmath>

#include "OrvexFrame/std/OX_STD.h"

using UnoSpline::PF_LOOP_END;
using UnoSpline::PF_LOOP_START;
using UnoSpline::PF_MARK;
using UnoSpline::PF_SEGMENT_SELECTED;
using UnoSpline::PF_SELECTED;

namespace {

// The region must lie in 0 .. 31; a shift outside that range is undefined.
constexpr uint32_t bit(int32_t region) { return 1u << region; }

void removeMarked(UnoSpline::Array& curve) {
    // Walks from the end, so a removal does not shift the points still to be visited.
    for (int32_t i = curve.pointsInUse() - 1; i >= 0; --i)
        if (curve.points[i].flags & PF_MARK) curve.removePoint(i);
}

// Has to run before new marks are set, or points marked by an earlier step would be removed as
// well.
void clearMarks(UnoSpline::Array& curve) {
    for (int32_t i = 0; i < curve.pointsInUse(); ++i) curve.points[i].flags &= static_cast<uint16_t>(~PF_MARK);
}

// The rubber band of the two selection tools: shown only with an area.
bool reportRect(const OX_Rect& r, OX_Rect* out) {
    // Written as a negated test so that a NaN size also counts as no area.
    if (!(r.w > 0.0f && r.h > 0.0f)) return false;
    if (out) *out = r;
    return true;
}

// Keeps the corner and drops the size, which is enough for reportRect to answer false.
void collapse(OX_Rect& r) {
    r.w = 0.0f;
    r.h = 0.0f;
}

}  // namespace

// --- point tool ---

const char* UNO_Point_Tool::getCursorAndHelp(int32_t region, std::string& cursorName) {
    return answerHelp(region, cursorName, bit(kHelpPoint), "UnoSplineWave.Arrow",
                      "Click & drag: Move points (multiple if selected).");
}

// Measures from the pressed point itself rather than the pointer, so a press slightly off the
// point does not leave a lasting offset. Without a valid index the pointer position is used.
void UNO_Point_Tool::mouseDown(vec2 position) {
    startPosition = validIndex(pointIndex) ? curve->points[pointIndex].XY : position;
}

void UNO_Point_Tool::mouseDrag(vec2 position) {
    if (!curve) return;
    // The offset is taken from startPosition, which this method leaves as it was at the press.
    const vec2 d = {position.x - startPosition.x, position.y - startPosition.y};
    // Without any offset neither the move nor the removal of overrun points runs.
    if (std::sqrt(d.x * d.x + d.y * d.y) == 0.0f) return;
    curve->moveSelectedPoints(dragMode, d);
    removeOverrunPoints();
}

void UNO_Point_Tool::mouseUp(vec2) { pointIndex = -1; }

// A selected run opens at a point with PF_SEGMENT_SELECTED and closes at a selected point without
// it; unselected points in between are dropped. With A (segment selected), X (unselected), B
// (selected only), X goes. The loop stops before the last point, so that one is kept.
void UNO_Point_Tool::removeOverrunPoints() {
    clearMarks(*curve);
    bool inside = false;
    for (int32_t i = 0; i + 1 < pointCount(); ++i) {
        UnoSpline::Point& p = curve->points[i];
        if (p.flags & PF_SEGMENT_SELECTED)
            inside = true;
        else if (p.flags & PF_SELECTED)
            inside = false;
        else if (inside)
            p.flags |= PF_MARK;
    }
    removeMarked(*curve);
    // Removals leave gaps in the numbering, so indexUnsorted is set back to each point's present
    // position.
    for (int32_t i = 0; i < pointCount(); ++i) curve->points[i].indexUnsorted = static_cast<uint16_t>(i);
}

// --- selection rectangle ---

const char* UNO_SelectionRectangle::getCursorAndHelp(int32_t region, std::string& cursorName) {
    if (selectionMode == 0)
        return answerHelp(region, cursorName, bit(kHelpBackground), "UnoSplineWave.ArrowSelect",
                          "Click & drag: Select points in rectangle. With Shift: Add more points. Click only: "
                          "Deselect all.");
    if (selectionMode == 1)
        return answerHelp(region, cursorName, bit(kHelpBackground), "UnoSplineWave.ArrowHSelect",
                          "Click & drag: Select points horizontally. With Shift: Add more points. Click only: "
                          "Deselect all.");
    return answerHelp(region, cursorName, 0, nullptr, nullptr);
}

void UNO_SelectionRectangle::mouseDown(vec2 p) {
    if (!curve) return;
    if (!optionDown) {
        // In horizontal mode the band starts at height 0 and mouseDrag ends it at height 1,
        // whatever the pointer's y.
        startPosition = selectionMode == 1 ? vec2{p.x, 0.0f} : p;
        selectionRect.fromPoints(startPosition, startPosition);
        return;
    }
    // Option: a point on the curve at p, moved to p's height.
    if (p.x < 0.0f || p.x > curveSpan(*curve) || p.y < 0.0f || p.y > 1.0f) return;
    if (!curve->insertPointAtX(p.x)) return;
    // Finds the point by exact comparison with the x just inserted; if several points share that
    // x, the first one is moved to the pointer's height.
    for (int32_t i = 0; i < pointCount(); ++i) {
        if (curve->points[i].XY.x == p.x) {
            curve->points[i].XY.y = p.y;
            break;
        }
    }
    curve->sortByX(1);
    markSelectedSegments(*curve);
    curve->mergeCoincidentPoints();
}

void UNO_SelectionRectangle::mouseDrag(vec2 p) {
    if (!curve) return;
    if (selectionMode == 1) p.y = 1.0f;
    selectionRect.fromPoints(startPosition, p);
    const OX_Rect& r = selectionRect;
    // A drag without width or height selects nothing.
    if (!reportRect(r, nullptr)) return;
    // The edges count as inside. Points are added at each step and not taken back here when the
    // rectangle shrinks again.
    for (int32_t i = 0; i < pointCount(); ++i) {
        const vec2 q = curve->points[i].XY;
        if (q.x >= r.x && q.x <= r.x + r.w && q.y >= r.y && q.y <= r.y + r.h) selectWithTwin(i);
    }
}

void UNO_SelectionRectangle::mouseUp(vec2) { collapse(selectionRect); }

bool UNO_SelectionRectangle::getSelectionRect(OX_Rect* out) { return reportRect(selectionRect, out); }

// --- point-to-point selector ---

const char* UNO_P2PSelector::getCursorAndHelp(int32_t region, std::string& cursorName) {
    return answerHelp(region, cursorName, bit(kHelpBackground), "System.PointingHand",
                      "Click & drag: Select from point to point. With Shift: Add more points. Click only: Deselect "
                      "all.");
}

// The rectangle starts empty; the anchor of the run is lastPointIndex, handed in through
// setPointIndex.
void UNO_P2PSelector::mouseDown(vec2 p) { selectionRect.fromPoints(p, p); }

void UNO_P2PSelector::mouseDrag(vec2 p) {
    OX_STD::print("inCurveCoordinates %f %f", double(p.x), double(p.y));
    // The band is rebuilt at each step from the points of the run, so it surrounds those points
    // and not the pointer's path.
    collapse(selectionRect);
    if (!curve) return;
    // Nearest point, x weighing three times.
    int32_t nearest = -1;
    // Also the search limit: if no point is nearer than 100, nearest stays -1 and nothing is
    // selected. Because of the weight, a point 0.1 to the side counts as 0.3 away and loses to one
    // 0.25 above.
    float best = 100.0f;
    for (int32_t i = 0; i < pointCount(); ++i) {
        const float dx = 3.0f * (curve->points[i].XY.x - p.x), dy = curve->points[i].XY.y - p.y;
        const float d = std::sqrt(dx * dx + dy * dy);
        if (d < best) {
            best = d;
            nearest = i;
        }
    }
    if (nearest < 0 || nearest == lastPointIndex) return;
    // Selects the run in either direction. lastPointIndex is not advanced, so each step spans from
    // the same anchor; the index check skips an anchor that is no point of the curve.
    for (int32_t j = std::min(lastPointIndex, nearest); j <= std::max(lastPointIndex, nearest); ++j) {
        if (!validIndex(j)) continue;
        selectWithTwin(j);
        selectionRect.includePoint(curve->points[j].XY);
    }
}

void UNO_P2PSelector::mouseUp(vec2) { collapse(selectionRect); }

bool UNO_P2PSelector::getSelectionRect(OX_Rect* out) { return reportRect(selectionRect, out); }

// --- loop region tool ---

const char* UNO_Region_Tool::getCursorAndHelp(int32_t region, std::string& cursorName) {
    if (moveStart && moveEnd)
        return answerHelp(region, cursorName, bit(kHelpLoopRegion), "System.OpenHand",
                          "Click & drag: Move Loop Region.");
    if (moveStart)
        return answerHelp(region, cursorName, bit(kHelpLoopRegion), "UnoSplineWave.MoveRegionLeft",
                          "Click & drag: Move Loop Start.");
    if (moveEnd)
        return answerHelp(region, cursorName, bit(kHelpLoopRegion), "UnoSplineWave.MoveRegionRight",
                          "Click & drag: Move Loop End.");
    return answerHelp(region, cursorName, 0, nullptr, nullptr);
}

// Mirrors moveStart and moveEnd into the curve's options, leaving the other bits alone. The caller
// must have checked that curve is set.
void UNO_Region_Tool::setOptionBits() {
    uint32_t& o = curve->options;
    o = moveStart ? (o | UnoSpline::OPT_LOOP_START_ACTIVE) : (o & ~uint32_t(UnoSpline::OPT_LOOP_START_ACTIVE));
    o = moveEnd ? (o | UnoSpline::OPT_LOOP_END_ACTIVE) : (o & ~uint32_t(UnoSpline::OPT_LOOP_END_ACTIVE));
}

void UNO_Region_Tool::mouseDown(vec2 p) {
    if (!curve) return;
    setOptionBits();
    startPosition = p;
    // Forgets the points of the previous press, since the curve may carry no loop flags this time.
    loopStartPoint = loopEndPoint = -1;
    int32_t first = 0, end = 0;
    curve->activeRange(first, end);
    for (int32_t i = first; i < end; ++i) {
        if (curve->points[i].flags & PF_LOOP_START) loopStartPoint = i;
        if (curve->points[i].flags & PF_LOOP_END) loopEndPoint = i;
    }
    // With Option the marks move alone. The same holds when one point carries both flags, or when
    // neither was found and both indexes are still -1.
    movePoints = !optionDown && loopStartPoint != loopEndPoint;
    if (moveStart && curve->loopStartX == 0.0f && pointCount() > 0 && (curve->points[0].flags & PF_LOOP_START)) {
        // A loop that starts at the curve's first point is not moved as a
        // whole: only its end follows.
        if (moveEnd && movePoints) {
            moveStart = false;
            curve->options &= ~uint32_t(UnoSpline::OPT_LOOP_START_ACTIVE);
        } else if (!moveEnd) {
            // With the start alone grabbed, the drag falls through to the branch of mouseDrag that
            // sets the marks.
            movePoints = false;
        }
    }
}

void UNO_Region_Tool::mouseDrag(vec2 p) {
    if (!curve) return;
    setOptionBits();
    // Both marks are read before anything changes. A whole region moves by the offset from the
    // press, while a single end takes its offset from its own mark, so it lands at the pointer: a
    // + (p.x - a) = p.x.
    const float a = curve->loopStartX, b = curve->loopEndX;
    if (moveStart && moveEnd) {
        moveRegion(p.x - startPosition.x, a, b);
    } else if (moveEnd && movePoints && loopEndPoint >= 0) {
        dragLoopEnd(p.x - b, a, b);
        OX_STD::print("width: %f", double(curveSpan(*curve)));
    } else if (moveStart && movePoints && loopStartPoint >= 0) {
        dragLoopStart(p.x - a, a, b);
    } else {
        // The marks alone; a mark past the end drags the last point along,
        // never beyond the region's limit.
        const float x = std::min(std::max(0.0f, p.x), kMaxX);
        const int32_t n = pointCount();
        if (n > 0 && x > curveSpan(*curve)) curve->points[n - 1].XY.x = x;
        // The mark being dragged pushes the other one along, which keeps start <= end: a start
        // dragged to 0.8 past an end at 0.5 puts both at 0.8.
        if (moveStart) {
            curve->setLoopStart(x);
            if (x > curve->loopEndX) curve->setLoopEnd(x);
        }
        if (moveEnd) {
            curve->setLoopEnd(x);
            if (curve->loopStartX > x) curve->setLoopStart(x);
        }
    }
}

void UNO_Region_Tool::mouseUp(vec2) {
    // The active bits last only for the drag; moveStart and moveEnd keep their values.
    if (curve) curve->options &= ~uint32_t(UnoSpline::OPT_LOOP_START_ACTIVE | UnoSpline::OPT_LOOP_END_ACTIVE);
}

void UNO_Region_Tool::moveRegion(float dx, float a, float b) {
    // Limits the shift so that the region keeps its width at the borders: with a = 2, a dx of -3
    // becomes -2.
    dx = std::max(dx, -a);
    dx = std::min(dx, kMaxX - b);
    if (movePoints && loopStartPoint >= 0) {
        // Points before the loop are scaled by (a + dx) / a, which has no value for a start at 0.
        if (a <= 0.0f) return;
        const float f = a + dx > 0.0f ? (a + dx) / a : 0.0f;
        int32_t first = 0, end = 0;
        curve->activeRange(first, end);
        bool inLoop = false;
        for (int32_t i = first; i < end; ++i) {
            UnoSpline::Point& q = curve->points[i];
            // From the loop start onward the points are selected and shifted by dx, those after
            // the loop included. Earlier ones are stretched to fill the room: with a = 2 and dx =
            // 1, f is 1.5 and a point at 1 goes to 1.5.
            inLoop = inLoop || (q.flags & PF_LOOP_START);
            if (inLoop) {
                q.flags |= PF_SELECTED;
            } else {
                q.XY.x *= f;
                deselectPoint(q);
            }
        }
        curve->moveSelectedPoints(3, {dx, 0.0f});
        return;
    }
    if (movePoints && loopStartPoint < 0 && loopEndPoint < 0) return;
    curve->setLoopStart(a + dx);
    curve->setLoopEnd(curve->loopEndX + dx);
    deselectAll();
}

void UNO_Region_Tool::removeInside(float a, float b) {
    clearMarks(*curve);
    int32_t first = 0, end = 0;
    curve->activeRange(first, end);
    for (int32_t i = first; i < end; ++i) {
        const float x = curve->points[i].XY.x;
        // The strict bounds spare the points lying exactly on a or b, so those at the loop marks
        // survive.
        if (a < x && x < b) curve->points[i].flags |= PF_MARK;
    }
    removeMarked(*curve);
}

void UNO_Region_Tool::dragLoopStart(float dx, float a, float b) {
    if (a + dx < 0.0f) dx = -a;
    const float x = a + dx;
    // Once the start reaches the end, there is no width left for the points between them, so they
    // are removed first.
    if (x >= b) removeInside(a, b);
    deselectAll();
    clearMarks(*curve);
    curve->sortByX(1);
    deselectAll();
    const float f = x > 0.0f && a > 0.0f ? x / a : 0.0f;
    // Fetched after the removal and the sort, as both can change which index a point has.
    int32_t first = 0, end = 0;
    curve->activeRange(first, end);
    if (x > b) {
        // The start pushed past the end: the end and the rest follow.
        for (int32_t i = first; i < end; ++i)
            if (curve->points[i].XY.x >= b) curve->points[i].flags |= PF_SELECTED;
        // The selection above had to come first: points now set to x lie beyond b too and would
        // otherwise be shifted a second time. With a = 1, b = 2, x = 3, the start goes to 3 and
        // the end follows by 1, also to 3.
        for (int32_t i = first; i < end; ++i) {
            float& xi = curve->points[i].XY.x;
            if (a <= xi && xi < b)
                xi = x;
            else if (xi < a)
                xi *= f;
        }
        curve->moveSelectedPoints(3, {x - b, 0.0f});
        deselectAll();
        return;
    }
    // Squeezes or stretches the loop's inside towards its fixed end. With a = 1, b = 3, x = 2, a
    // point at 2 goes to 2.5 and one at 0.5, before the loop, to 1. The strict test also ensures b
    // - a is not zero.
    for (int32_t i = first; i < end; ++i) {
        float& xi = curve->points[i].XY.x;
        if (a < xi && xi < b)
            xi = b - (b - xi) * (b - x) / (b - a);
        else if (xi < a)
            xi *= f;
        else if (xi == a)
            xi = x;
    }
    curve->setLoopStart(x);
    deselectAll();
}

void UNO_Region_Tool::dragLoopEnd(float dx, float a, float b) {
    if (b + dx < 0.0f) dx = -b;
    const float y = b + dx;
    if (a >= y) removeInside(a, b);
    deselectAll();
    clearMarks(*curve);
    int32_t first = 0, end = 0;
    curve->activeRange(first, end);
    // Selects the end and all that follows while the old positions still hold; the move near the
    // end of the method shifts them by dx.
    for (int32_t i = first; i < end; ++i)
        if (curve->points[i].XY.x >= b) curve->points[i].flags |= PF_SELECTED;
    curve->logLoopMarks("drag Right 1");
    if (a > y) {
        // The end pulled before the start: the part before it is squeezed
        // onto [0, y] and the old loop collapses.
        const float g = a > 0.0f ? y / a : 0.0f;
        for (int32_t i = first; i < end; ++i) curve->points[i].flags &= static_cast<uint16_t>(~PF_LOOP_START);
        curve->logLoopMarks("drag Right 2");
        // Keeps x from running backwards along the walk. With a = 2, b = 3, y = 1, g is 0.5: a
        // point at 1 goes to 0.5 and the old start at 2 goes to 1.
        float previous = 0.0f;
        for (int32_t i = first; i < end; ++i) {
            UnoSpline::Point& q = curve->points[i];
            float nx = q.XY.x;
            if (nx <= a) {
                nx = std::min(nx * g, y);
            } else if (nx < b) {
                nx = y;
                q.flags |= PF_MARK;
            }
            if (nx < previous) {
                OX_STD::print("A.point.x < previous");
                nx = previous;
            }
            q.XY.x = nx;
            previous = nx;
        }
        curve->logLoopMarks("drag Right 3");
        removeMarked(*curve);
        curve->activeRange(first, end);
    } else if (dx < 0.0f) {
        // Pulling the end left squeezes the inside towards the fixed start: with a = 1, b = 3, y =
        // 2, a point at 2 goes to 1.5. When the end moves right, the inner points stay and the
        // tail alone shifts.
        for (int32_t i = first; i < end; ++i) {
            float& xi = curve->points[i].XY.x;
            if (a < xi && xi < b) xi = a + (xi - a) * (y - a) / (b - a);
        }
    }
    curve->logLoopMarks("drag Right 4");
    curve->moveSelectedPoints(3, {dx, 0.0f});
    deselectAll();
    curve->sortByX(1);
    curve->logLoopMarks("drag Right 5");
}
