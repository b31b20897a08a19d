/*
 * Keeps curves as cubic segments packed into one fixed array and lets the user see, select, drag
 * and delete their points. Curves are found by scanning end marks in the segment flags, and an
 * inner point is held by two neighbouring segments, so edits must keep both copies and the marks
 * in step. Drawing, hit testing and dragging convert between curve and view positions through
 * toScreen and toCurve. A press runs hitTest, updates the selection and snapshots the container;
 * the drag calls that follow work from the mode, segment and snapshot it left.
 */
#include "spline/editor/OX_SplineWaveEditor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "guihost/OX_Menu.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_View_ControlsRegistrar.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

const int32_t kSplineKinds[] = {4};
const int32_t kZoomKinds[] = {0};
const OX_PortType kPorts[] = {{0, "Spline", 1, kSplineKinds}, {1, "ZoomX", 1, kZoomKinds}};
const OX_String32 kColourNames[] = {"Background", "Border", "Grid", "Loop", "Line", "Dot", "LineSelect", "DotSelect"};
const OX_String32 kGraphicNames[] = {"GSwitchBackground"};
// Values are positions in kColourNames (4 is "Line", 7 is "DotSelect"), so reordering the names
// means changing these too.
enum Colour : int32_t { kBackground = 0, kBorder = 1, kLine = 4, kDot = 5, kDotSelect = 7 };

// kInset is the margin that toScreen and toCurve both take off each side; kHitReach is measured in
// view units, not curve units.
constexpr float kInset = 10.0f, kHitReach = 10.0f;
constexpr int32_t kMaxPolyline = 2048;

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
float distance(vec2 a, vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

}  // namespace

// --- segments ---

vec2 SplineSegment::pointAt(float t) const {
    // The four weights sum to 1, so the point stays within the hull of P0..P3. At t = 0.5 they are
    // 1/8, 3/8, 3/8 and 1/8.
    const float u = 1 - t;
    const float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    return {a * P0.x + b * P1.x + c * P2.x + d * P3.x, a * P0.y + b * P1.y + c * P2.y + d * P3.y};
}

void SplineSegment::attachAt(float x, float y) {
    // dx is taken before P0 changes, and the same shift on all four points keeps the width. A
    // segment from (0, 0) to (1, 0) with P1.y = 1, attached at (2, 0.5), runs from x 2 to 3; P1.y
    // becomes 1.5 and normalise brings it back to 1.
    const float dx = x - P0.x;
    P0.x += dx;
    P1.x += dx;
    P2.x += dx;
    P3.x += dx;
    if (P0.y != y) {
        P1.y += y - P0.y;
        P0.y = y;
    }
    normalise();
}

void SplineSegment::normalise() {
    // Clamping comes first because the straight and joined cases derive their handles from these y
    // values.
    for (vec2* p : {&P0, &P1, &P2, &P3}) p->y = clamp01(p->y);
    switch (kind()) {
        case Straight:
            // Handles at exactly one and two thirds make x and y linear in t.
            P1 = {P0.x + (P3.x - P0.x) / 3, P0.y + (P3.y - P0.y) / 3};
            P2 = {P3.x - (P3.x - P0.x) / 3, P3.y - (P3.y - P0.y) / 3};
            break;
        case JoinedHandles: {
            const vec2 mid{(P1.x + P2.x) / 2, (P1.y + P2.y) / 2};
            P1 = P2 = mid;
            break;
        }
        default:
            // With both handles inside the segment's x range, x(t) never runs backwards, so each x
            // has one height to draw and solveT has a curve it can follow. The inner max keeps the
            // upper bound from dropping below the lower one, which std::clamp does not allow.
            P1.x = std::clamp(P1.x, P0.x, std::max(P0.x, P3.x));
            P2.x = std::clamp(P2.x, P0.x, std::max(P0.x, P3.x));
            break;
    }
}

float SplineSegment::solveT(float x, float guess) const {
    // The ends are answered exactly, without iterating. A zero-width segment asked for its own x
    // returns 0 here.
    if (x == P0.x) return 0.0f;
    if (x == P3.x) return 1.0f;
    const float width = P3.x - P0.x;
    float t = guess > 0 ? guess : (width != 0 ? (x - P0.x) / width : 0.0f);
    for (int32_t i = 0; i < 20; ++i) {
        // A Newton step can leave the segment where the curve is flat. With x(t) = t^3 and x =
        // 0.125, the linear guess 0.125 steps to 2.75, is clamped to 1, then goes to about 0.71
        // and on towards 0.5.
        t = std::clamp(t, 0.0f, 1.0f);
        const float u = 1 - t;
        const float xt = u * u * u * P0.x + 3 * u * u * t * P1.x + 3 * u * t * t * P2.x + t * t * t * P3.x;
        if (std::fabs(xt - x) < 0.001f) break;
        const float dxdt = 3 * u * u * (P1.x - P0.x) + 6 * u * t * (P2.x - P1.x) + 3 * t * t * (P3.x - P2.x);
        // A flat spot gives no usable step, so the t reached so far is returned instead of
        // dividing by zero.
        if (dxdt == 0 || !std::isfinite(dxdt)) break;
        t -= (xt - x) / dxdt;
    }
    return std::clamp(t, 0.0f, 1.0f);
}

// --- container ---

SplineContainer::SplineContainer() { segments[0].flags = SplineSegment::kEndOfList; }

int32_t SplineContainer::segmentsUsed() const {
    // The index of the first end-of-list mark is also the number of segments in use; slots after
    // it are ignored.
    for (int32_t i = 0; i < maxSegments; ++i)
        if (segments[i].flags & SplineSegment::kEndOfList) return i;
    return maxSegments;
}

int32_t SplineContainer::getCurve(int32_t curve) const {
    const int32_t used = segmentsUsed();
    int32_t first = 0;
    // Skips one end-of-curve mark per curve. With curves of 4 and 3 segments, curve 1 starts at
    // index 4, while curve 2 runs into the end of the list and is reported as not found.
    for (int32_t k = 0; k < curve && first < used; ++first)
        if (segments[first].isEndOfCurve()) ++k;
    if (curve < 0 || first >= used) {
        OX_STD::print("SplineContainer::getCurve( %d ) called, but wasn't found!", curve);
        OX_STD::printBacktrace();
        return -1;
    }
    return first;
}

int32_t SplineContainer::getNumSegments(int32_t curve) const {
    const int32_t first = getCurve(curve);
    if (first < 0) return 0;
    for (int32_t i = first; i < maxSegments; ++i)
        if (segments[i].isEndOfCurve()) return i - first + 1;
    // Reached only if no segment from the curve's start onwards carries an end mark; the rest of
    // the array is then counted as the curve.
    OX_STD::print("SplineContainer::getNumSegments( %d ) called, found no end!", curve);
    OX_STD::printBacktrace();
    return maxSegments - first;
}

float SplineContainer::getCurveLength(int32_t curve) const {
    const int32_t first = getCurve(curve);
    const int32_t n = getNumSegments(curve);
    // Curves start at x 0, so the x of the last end point is the length. An unknown curve gives 0,
    // which toScreen guards against before dividing.
    return first < 0 || n < 1 ? 0.0f : segments[first + n - 1].P3.x;
}

bool SplineContainer::makeRoom(int32_t at, int32_t count, const char* what) {
    const int32_t used = segmentsUsed();
    // One slot beyond the used ones keeps the end-of-list mark.
    if (count < 1 || used + count >= maxSegments) {
        OX_STD::print("%s: (inNumSegments + segmentsUsed()) > maxSegments", what);
        return false;
    }
    // Copies from the top down because the ranges overlap, and starts at the end-of-list slot so
    // that the mark moves along. The opened slots still hold old data, which the caller must
    // overwrite.
    for (int32_t i = used; i >= at; --i) segments[i + count] = segments[i];
    return true;
}

bool SplineContainer::insertCurve(int32_t curve, const SplineSegment* in, int32_t count) {
    // Zero or less means the front and skips the lookup, which would log and fail on an empty
    // container. A number past the last curve makes getCurve return -1, and the new curve is
    // appended.
    int32_t at = curve <= 0 ? 0 : getCurve(curve);
    if (at < 0) at = segmentsUsed();
    if (!makeRoom(at, count, "insertCurve")) return false;
    for (int32_t i = 0; i < count; ++i) {
        segments[at + i] = in[i];
        // Marks carried by the input are dropped, since one in the middle would split the curve or
        // cut off the list. The last new segment gets its end mark below.
        segments[at + i].flags &= uint8_t(~(SplineSegment::kEndOfCurve | SplineSegment::kEndOfList));
    }
    segments[at + count - 1].flags |= SplineSegment::kEndOfCurve;
    // The input segments may all start at x 0; chaining lays them end to end. Four segments of
    // width 1 become a curve of length 4.
    rechain();
    return true;
}

bool SplineContainer::insertSegments(int32_t curve, int32_t position, const SplineSegment* in, int32_t count) {
    const int32_t first = getCurve(curve);
    if (first < 0) return false;
    const int32_t n = getNumSegments(curve);
    position = std::clamp(position, 0, n);
    const int32_t at = first + position;
    if (!makeRoom(at, count, "insertSegments")) return false;
    for (int32_t i = 0; i < count; ++i) {
        segments[at + i] = in[i];
        segments[at + i].flags &= uint8_t(~(SplineSegment::kEndOfCurve | SplineSegment::kEndOfList));
    }
    // When appending, the old last segment still carries the end mark, so it passes to the last
    // new one. For an earlier position the old last segment has shifted up together with its mark.
    if (position == n) {
        segments[at - 1].flags &= uint8_t(~SplineSegment::kEndOfCurve);
        segments[at + count - 1].flags |= SplineSegment::kEndOfCurve;
    }
    rechain();
    return true;
}

void SplineContainer::rechain() {
    const int32_t used = segmentsUsed();
    for (int32_t i = 0; i < used; ++i) {
        // Runs front to back because each segment reads the end of the one before, which must
        // already be in place. Testing i == 0 first avoids reading before the array.
        const bool first = i == 0 || segments[i - 1].isEndOfCurve();
        if (first)
            segments[i].attachAt(0.0f, segments[i].P0.y);
        else
            segments[i].attachAt(segments[i - 1].P3.x, segments[i - 1].P3.y);
    }
}

bool SplineContainer::isPointSelected(int32_t curve, int32_t point) const {
    const int32_t first = getCurve(curve);
    if (first < 0 || point < 0 || point > getNumSegments(curve)) return false;
    // A curve of n segments has points 0..n. Point 0 is the start of the first segment, and point
    // p is the end of the curve's segment p - 1.
    return point == 0 ? (segments[first].selection & SplineSegment::kStartSelected) != 0
                      : (segments[first + point - 1].selection & SplineSegment::kEndSelected) != 0;
}

void SplineContainer::setPointSelected(int32_t curve, int32_t point, bool selected) {
    const int32_t first = getCurve(curve);
    const int32_t n = getNumSegments(curve);
    if (first < 0 || point < 0 || point > n) return;
    auto mark = [selected](uint8_t& bits, uint8_t bit) { bits = selected ? uint8_t(bits | bit) : uint8_t(bits & ~bit); };
    // An inner point is stored twice: as the end of one segment and the start of the next.
    if (point > 0) mark(segments[first + point - 1].selection, SplineSegment::kEndSelected);
    // The last point has no following segment in this curve; marking one would select the start of
    // the next curve.
    if (point < n) mark(segments[first + point].selection, SplineSegment::kStartSelected);
}

int32_t SplineContainer::countSelectedPoints(int32_t curve) const {
    int32_t count = 0;
    const int32_t n = getNumSegments(curve);
    // An unknown curve has n = 0, and its point 0 reports as unselected, so the count is 0.
    for (int32_t p = 0; p <= n; ++p) count += isPointSelected(curve, p);
    return count;
}

void SplineContainer::clearSelection() {
    for (SplineSegment& s : segments) s.selection = 0;
}

void SplineContainer::removeSegment(int32_t index) {
    // Closes the gap, moving the end-of-list mark down as well. Flags of the removed segment go
    // with it, so a caller that removes a curve's last segment has to mark the new last one.
    for (int32_t i = index; i < maxSegments - 1; ++i) segments[i] = segments[i + 1];
    segments[maxSegments - 1] = SplineSegment();
    segments[maxSegments - 1].flags = SplineSegment::kEndOfList;
}

bool SplineContainer::removePoint(int32_t curve, int32_t point) {
    const int32_t first = getCurve(curve);
    const int32_t n = getNumSegments(curve);
    if (first < 0 || point < 0 || point > n) return false;
    if (point == 0) {
        if (n == 1) {
            OX_STD::print("Trying to remove start point from very last segment");
            return false;
        }
        // The first point can go only if its segment has no width; the next segment then already
        // starts at the same x and nothing needs shifting.
        if (segments[first].P0.x != segments[first].P3.x) {
            OX_STD::print("Trying to remove Point 0 of curve");
            return false;
        }
        removeSegment(first);
        return true;
    }
    if (point == n) {
        OX_STD::print("Trying to remove last point...");
        if (n == 1) {
            OX_STD::print("Trying to remove end point from very last segment");
            return false;
        }
        const SplineSegment& last = segments[first + n - 1];
        if (last.P0.x != last.P3.x) {
            OX_STD::print("Trying to remove last Point of curve with fixed length");
            return false;
        }
        removeSegment(first + n - 1);
        // The removed segment took the end mark with it; without a new one this curve would run on
        // into the next.
        segments[first + n - 2].flags |= SplineSegment::kEndOfCurve;
        OX_STD::print("Done trying to remove last point...");
        return true;
    }
    SplineSegment& a = segments[first + point - 1];
    const SplineSegment& b = segments[first + point];
    // Merges the two segments around the point into the first: it keeps its start and P1 and takes
    // P2 and the end from the second. Segments 0..1 and 1..2 become one from 0 to 2, so the
    // curve's length holds and no rechain is needed.
    a.P2 = b.P2;
    a.P3 = b.P3;
    // Brings over the end mark if b was the last segment, and also b's kind.
    a.flags = b.flags;
    // Keeps the bits of the two outer points and drops those of the removed one, so a selected
    // neighbour stays selected for deleteSelectedPoints.
    a.selection = uint8_t((a.selection & SplineSegment::kStartSelected) | (b.selection & SplineSegment::kEndSelected));
    removeSegment(first + point);
    return true;
}

// --- control ---

const char OX_SplineWaveEditor::kTypeName[] = "SplineWave";

OX_SplineWaveEditor::OX_SplineWaveEditor(OX_ViewMan* owner, const OX_Rect& rect) : OX_ViewControl(owner, rect) {
    // With P1 and P2 both at (0, 1), the default segment rises steeply, passing (0.125, 0.75) at t
    // = 0.5, and falls to 0 at its end.
    templateSegment.P0 = {0, 0};
    templateSegment.P1 = {0, 1};
    templateSegment.P2 = {0, 1};
    templateSegment.P3 = {1, 0};
    templateSegment.flags = SplineSegment::FreeHandles;
    makeDefaultName(kTypeName);
    factory = &OX_SplineWaveEditor::create;
    initControl(0, 2, kPorts, 0, nullptr, 8, kColourNames, 1, kGraphicNames, false);
    const SplineSegment four[4] = {templateSegment, templateSegment, templateSegment, templateSegment};
    splines.insertCurve(0, four, 4);
}

OX_ViewControl* OX_SplineWaveEditor::create(OX_ViewMan* owner, const OX_Rect& rect) {
    return new OX_SplineWaveEditor(owner, rect);
}

bool OX_SplineWaveEditor::registerType(OX_View_ControlsRegistrar& registrar) {
    return registrar.registerControlType(kTypeName, 256, 64, &OX_SplineWaveEditor::create, sizeof(OX_SplineWaveEditor));
}

vec2 OX_SplineWaveEditor::toScreen(vec2 p) const {
    const OX_Rect& r = *const_cast<OX_SplineWaveEditor*>(this)->getRect();
    const float length = splines.getCurveLength(currentCurve);
    const float span = xEnd - xStart;
    // x becomes a fraction of the curve's length, and the window xStart..xEnd is stretched over
    // the inset width. In a 256 by 64 view at the origin with default settings and length 4, (2,
    // 0.5) lands at (128, 22). Height 1 is at the top, and bottomMargin stays free below.
    const float x = length > 0 && span > 0 ? (p.x / length - xStart) * (r.w - 2 * kInset) / span : 0.0f;
    return {r.x + kInset + x, r.y + kInset + (1 - p.y) * (r.h - 2 * kInset - bottomMargin)};
}

vec2 OX_SplineWaveEditor::toCurve(vec2 m) const {
    const OX_Rect& r = *const_cast<OX_SplineWaveEditor*>(this)->getRect();
    const float length = splines.getCurveLength(currentCurve);
    const float w = r.w - 2 * kInset, h = r.h - 2 * kInset - bottomMargin;
    // Inverse of toScreen, so (128, 22) in that example gives (2, 0.5). Positions outside the plot
    // are not clamped here; the drag code limits them.
    const float x = w > 0 ? ((m.x - (r.x + kInset)) / w * (xEnd - xStart) + xStart) * length : 0.0f;
    const float y = h > 0 ? 1 - (m.y - (r.y + kInset)) / h : 0.0f;
    return {x, y};
}

int32_t OX_SplineWaveEditor::hitTest(vec2 m) {
    const OX_Rect& r = *getRect();
    if (m.x < r.x + 5 || m.y < r.y + 5 || m.x > r.x + r.w - 5 || m.y > r.y + r.h - bottomMargin - 5) return kNone;
    const int32_t first = splines.getCurve(currentCurve);
    if (first < 0) return kNone;
    const int32_t n = splines.getNumSegments(currentCurve);
    float best = kHitReach;
    int32_t mode = kNone, hit = -1;
    for (int32_t i = first; i < first + n; ++i) {
        const SplineSegment& s = splines.segment(i);
        auto consider = [&](vec2 p, int32_t candidate, bool orEqual) {
            const float d = distance(toScreen(p), m);
            // End points need a strictly smaller distance, but handles also win ties. A handle
            // lying exactly on its end point can therefore still be grabbed.
            if (d < best || (orEqual && d <= best)) {
                best = d;
                mode = candidate;
                hit = i;
            }
        };
        consider(s.P0, kFirstPoint, false);
        consider(s.P3, kEndPoint, false);
        if (s.kind() == SplineSegment::FreeHandles) {
            consider(s.P1, kStartHandle, true);
            consider(s.P2, kEndHandle, true);
        }
    }
    if (hit >= 0) {
        // A start point after the curve's first is the end of the segment before it.
        if (mode == kFirstPoint && hit > first) {
            --hit;
            mode = kEndPoint;
        }
        // Set only on a hit; after a miss the old index remains, so it has meaning only together
        // with the returned mode.
        lastSegment = hit;
        OX_STD::print("nextDraggingMode %d", mode);
    }
    return mode;
}

bool OX_SplineWaveEditor::mouseDown(const vec2* point, uint32_t modifiers) {
    if (modifiers & kModControl) return performContextMenu(*point, modifiers);
    const bool shift = (modifiers & kModShift) != 0;
    dragging = hitTest(*point);
    const int32_t first = splines.getCurve(currentCurve);
    if ((dragging == kFirstPoint || dragging == kEndPoint) && first >= 0) {
        // Turns an array index into a point number: with first = 4 and lastSegment = 5, the hit is
        // point 2 of the curve.
        const int32_t p = dragging == kFirstPoint ? 0 : lastSegment - first + 1;
        const bool selected = splines.isPointSelected(currentCurve, p);
        // A plain click on an unselected point replaces the selection, and shift adds to it or
        // takes a selected point out. A plain click on a selected point changes nothing, so a
        // group can be dragged by any of its members.
        if (!selected) {
            if (!shift) splines.clearSelection();
            splines.setPointSelected(currentCurve, p, true);
        } else if (shift) {
            splines.setPointSelected(currentCurve, p, false);
        }
    } else if (!shift) {
        splines.clearSelection();
    }
    dragStartPoint = toCurve(*point);
    // Must follow the selection changes, because a drag copies this snapshot back whole, selection
    // bits included.
    dragStart = splines;
    redraw();
    return true;
}

void OX_SplineWaveEditor::mouseDrag(const vec2* point) {
    const vec2 p = toCurve(*point);
    const int32_t first = splines.getCurve(currentCurve);
    if (first < 0) return;
    switch (dragging) {
        case kStartHandle:
        case kEndHandle: {
            if (lastSegment < 0) break;
            SplineSegment& s = splines.segment(lastSegment);
            vec2& h = dragging == kStartHandle ? s.P1 : s.P2;
            h = {std::clamp(p.x, s.P0.x, std::max(s.P0.x, s.P3.x)), clamp01(p.y)};
            break;
        }
        case kEndPoint:
            // Each drag call starts again from the snapshot and applies the total offset since the
            // press, so clamping does not build up and moving back restores the old shape.
            splines = dragStart;
            if (p.x != dragStartPoint.x || p.y != dragStartPoint.y)
                moveSelectedPoints(p.x - dragStartPoint.x, p.y - dragStartPoint.y);
            break;
        case kFirstPoint: {
            SplineSegment work = dragStart.segment(first);
            if (work.P0.x != 0.0f) OX_STD::print("dragStartPoint work.x != 0.f");
            // The height comes straight from the pointer, not from an offset, and x stays 0. Only
            // the curve's first segment changes, whatever else is selected.
            work.attachAt(0.0f, clamp01(p.y));
            splines.segment(first) = work;
            OX_STD::print("inCurve.y %f", double(work.P0.y));
            break;
        }
        default: break;
    }
    redraw();
}

void OX_SplineWaveEditor::moveSelectedPoints(float dx, float dy) {
    const int32_t first = splines.getCurve(currentCurve);
    if (first < 0) return;
    const int32_t n = splines.getNumSegments(currentCurve);
    const float length = splines.getCurveLength(currentCurve);
    if (splines.isPointSelected(currentCurve, 0)) {
        SplineSegment& s = splines.segment(first);
        s.attachAt(0.0f, clamp01(s.P0.y + dy));
    }
    // Inner points move between their neighbours, so the curve keeps its
    // order by x and its length; the last point moves only vertically.
    for (int32_t p = 1; p < n; ++p) {
        if (!splines.isPointSelected(currentCurve, p)) continue;
        SplineSegment& a = splines.segment(first + p - 1);
        SplineSegment& b = splines.segment(first + p);
        // Points are handled left to right, so the left limit is already moved and the right one
        // is not. With points at 0..4, 1 and 2 selected and dx = 1.5, point 1 stops at 2 and point
        // 2 at 3.
        const float x = std::clamp(a.P3.x + dx, a.P0.x, b.P3.x);
        const float y = clamp01(a.P3.y + dy);
        // The handles beside the point follow the distance it really moved after clamping, not the
        // requested one.
        const float mx = x - a.P3.x, my = y - a.P3.y;
        a.P2 = {a.P2.x + mx, a.P2.y + my};
        a.P3 = {x, y};
        b.P0 = {x, y};
        b.P1 = {b.P1.x + mx, b.P1.y + my};
        // Both neighbours have changed width, so their handles are derived again or pulled back
        // into range.
        a.normalise();
        b.normalise();
    }
    if (n > 0 && splines.isPointSelected(currentCurve, n)) {
        SplineSegment& last = splines.segment(first + n - 1);
        last.P3.y = clamp01(last.P3.y + dy);
        last.P2.y = clamp01(last.P2.y + dy);
        last.P3.x = length;
    }
}

bool OX_SplineWaveEditor::performContextMenu(vec2 point, uint32_t modifiers) {
    OX_ViewMan* vm = getViewMan();
    if (!vm) return false;
    OX_Menu::Menu menu(vm, 0);
    // The entry is offered only when the current curve has a selected point; otherwise the menu
    // opens without it.
    if (splines.countSelectedPoints(currentCurve) != 0)
        menu.addSimpleAction("delete selected", [this] { deleteSelectedPoints(); });
    vm->popupMenu(point, int32_t(modifiers), &menu);
    return true;
}

void OX_SplineWaveEditor::deleteSelectedPoints() {
    const int32_t n = splines.getNumSegments(currentCurve);
    int32_t cursor = 0;
    // A removal renumbers the points after it, so the search resumes at cursor, which moves only
    // past refused points. With 1 and 2 selected, removing 1 turns 2 into 1, and the next pass
    // finds it. Each pass removes or skips a point, so n + 1 passes are enough.
    for (int32_t pass = 0; pass <= n; ++pass) {
        const int32_t points = splines.getNumSegments(currentCurve) + 1;
        int32_t p = cursor;
        while (p < points && !splines.isPointSelected(currentCurve, p)) ++p;
        if (p >= points) break;
        if (!splines.removePoint(currentCurve, p)) cursor = p + 1;
    }
    redraw();
}

bool OX_SplineWaveEditor::performEditMenu(const vec2* point, bool show) {
    OX_ViewMan* vm = getViewMan();
    if (!vm || !show) return OX_ViewControl::performEditMenu(point, false);
    beginEditMenu(point);
    OX_ViewControl::performEditMenu(point, false);
    return vm->popupItemMenu() != 0;
}

void OX_SplineWaveEditor::draw(OX_Context* context) {
    const OX_Rect& b = *getRect();
    if (OX_Graphic* g = getGraphic(0)) g->drawScaled(context, b, 1.0f);
    if (OX_Colour* c = getColour(kBackground)) {
        context->setColour(c);
        context->fillRect(b);
    }
    if (OX_Colour* c = getColour(kBorder)) {
        context->setColour(c);
        // The half-unit offset centres the one-unit stroke inside the edge rather than across it.
        context->strokeRect(OX_Rect{b.x + 0.5f, b.y + 0.5f, b.w - 1, b.h - 1}, 1.0f);
    }
    // drawCurve sets no colour itself, so one is chosen here even when the line colour is missing;
    // otherwise the border's would carry over.
    if (OX_Colour* c = getColour(kLine))
        context->setColour(c);
    else
        context->setColourComponents(0x000000FFu);
    drawCurve(context);
    drawPoints(context);
}

void OX_SplineWaveEditor::drawCurve(OX_Context* context) {
    const OX_Rect& b = *getRect();
    const float left = b.x + kInset, right = b.x + b.w - kInset;
    const int32_t first = splines.getCurve(currentCurve);
    if (first < 0) return;
    const int32_t n = splines.getNumSegments(currentCurve);
    std::vector<vec2> line;
    for (int32_t i = first; i < first + n; ++i) {
        const SplineSegment& s = splines.segment(i);
        const vec2 a = toScreen(s.P0), z = toScreen(s.P3);
        if (z.x < left || a.x > right) continue;
        line.clear();
        // Too narrow to sample, and this also draws zero-width segments, which are vertical steps.
        if (z.x - a.x < 2) {
            line = {a, z};
        } else {
            if (a.x >= left) line.push_back(a);
            // Takes one sample per unit of screen width between the end points, limited to the
            // visible range. A segment from 69 to 128 is sampled at 70..127, which with its two
            // ends makes 60 points.
            for (float px = std::max(std::floor(a.x) + 1, left); px < std::min(z.x, right); px += 1) {
                // Leaves room for the end point added after the loop.
                if (int32_t(line.size()) >= kMaxPolyline - 1) break;
                const float x = toCurve({px, 0}).x;
                line.push_back(toScreen(s.pointAt(s.solveT(x, 0))));
            }
            if (z.x <= right) line.push_back(z);
        }
        if (line.size() < 2) continue;
        context->strokePath(line.data(), int32_t(line.size()), false, lineWidth);
    }
}

void OX_SplineWaveEditor::drawPoints(OX_Context* context) {
    OX_ViewMan* vm = getViewMan();
    OX_Colour* dot = getColour(kDot);
    OX_Colour* selected = getColour(kDotSelect);
    if (!dot && vm) dot = vm->findColour("green");
    if (!selected && vm) selected = vm->findColour("orange");
    const OX_Rect& b = *getRect();
    const int32_t first = splines.getCurve(currentCurve);
    if (first < 0) return;
    const int32_t n = splines.getNumSegments(currentCurve);
    auto disc = [&](vec2 p, OX_Colour* c) {
        // If the view manager supplies no fallback either, the disc is drawn in whatever colour
        // the context already has.
        if (c) context->setColour(c);
        context->fillCircle(p, dotRadius);
    };
    for (int32_t i = first; i < first + n; ++i) {
        const SplineSegment& s = splines.segment(i);
        const vec2 a = toScreen(s.P0), z = toScreen(s.P3);
        if (z.x < b.x + kInset || a.x > b.x + b.w - kInset) continue;
        if (s.kind() == SplineSegment::FreeHandles) {
            if (dot) context->setColour(dot);
            const vec2 h1 = toScreen(s.P1), h2 = toScreen(s.P2);
            // The stems go first so that the discs cover their ends.
            context->drawLine(a, h1, lineWidth / 2);
            context->drawLine(h2, z, lineWidth / 2);
            disc(h1, dot);
            disc(h2, dot);
        }
        disc(a, (s.selection & SplineSegment::kStartSelected) ? selected : dot);
        // Other end points are drawn as the start of the following segment; the curve's last one
        // has no such segment.
        if (s.isEndOfCurve()) disc(z, (s.selection & SplineSegment::kEndSelected) ? selected : dot);
    }
}
