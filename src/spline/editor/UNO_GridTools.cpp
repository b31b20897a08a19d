/*
 * Turns a drag into a block of whole grid cells and edits the curve inside it. The base class
 * records the press position, takes the clip range from the curve and recomputes the cell on each
 * step before calling the derived tool's apply. Since apply works from the press position and not
 * from the previous step, the curve must be back in its state before the press each time. A cell
 * with no width or height means there is nothing to cover, and the release sets that state to end
 * the selection display.
 */
#include "spline/editor/UNO_GridTools.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t kBackgroundOnly = 1u << kHelpBackground;

// The first line index from 1 up whose line does not lie below `v`
// (`strict`: that lies at or beyond v), bounded by the line cap.
template <typename LineOf>
int32_t firstLineAtOrAbove(LineOf lineOf, float v, bool strict) {
    // Starting at 1 lets the caller subtract one for the line before without going below index 0.
    int32_t k = 1;
    while (k < UNO_Grid_Based_Tool::kMaxGridLines && (strict ? v > lineOf(k) : lineOf(k) < v)) ++k;
    return k;
}

}  // namespace

OX_Rect UNO_Grid_Based_Tool::findCell(vec2 a, vec2 b) const {
    OX_Rect r;
    if (!grid) return r;
    const vec2 lo{std::min(a.x, b.x), std::min(a.y, b.y)}, hi{std::max(a.x, b.x), std::max(a.y, b.y)};
    const auto xOf = [this](int32_t k) { return grid->xOfLine(k); };
    const auto yOf = [this](int32_t k) { return grid->yOfLine(k); };
    const int32_t i0 = firstLineAtOrAbove(xOf, lo.x, true) - 1;
    const int32_t j0 = firstLineAtOrAbove(yOf, lo.y, true) - 1;
    const int32_t i1 = firstLineAtOrAbove(xOf, hi.x, false);
    const int32_t j1 = firstLineAtOrAbove(yOf, hi.y, false);
    r.fromPoints({xOf(i0), yOf(j0)}, {xOf(i1), yOf(j1)});

    const OX_Rect& c = clip;
    // Cells that merely touch the clip rect pass this test and come out with no width or height.
    if (r.y + r.h >= c.y && r.x + r.w >= c.x && c.x + c.w >= r.x && c.y + c.h >= r.y) {
        const float right = std::min(c.x + c.w, r.x + r.w), top = std::min(c.y + c.h, r.y + r.h);
        r.x = std::max(r.x, c.x);
        r.y = std::max(r.y, c.y);
        r.w = right - r.x;
        r.h = top - r.y;
    } else {
        r.w = r.h = 0;
    }
    r.y = std::clamp(r.y, 0.0f, 1.0f);
    if (r.y + r.h > 1.0f) r.h = 1.0f - r.y;
    // Written as a negation so that a NaN height becomes 0 too.
    if (!(r.h > 0)) r.h = 0;
    // Lines at inf or NaN leave no usable cell.
    if (!std::isfinite(r.x) || !std::isfinite(r.w) || !std::isfinite(r.y)) r.w = r.h = 0;
    return r;
}

void UNO_Grid_Based_Tool::mouseDown(vec2 position) {
    start = position;
    if (curve) {
        curve->getBoundsInto(clip);
        // Only the x range is taken from the curve; a flat curve would otherwise clip away the
        // rows above and below it.
        clip.y = 0;
        clip.h = 1;
    }
    // Without a grid this square stays the cell for the whole gesture.
    cell.fromPoints(start, {start.x + 30.0f, start.y + 30.0f});
    if (grid) cell = findCell(start, start);
    apply(position);
}

void UNO_Grid_Based_Tool::mouseDrag(vec2 position) {
    dragDown = start.y > position.y;
    dragLeft = start.x > position.x;
    if (grid) cell = findCell(start, position);
    apply(position);
}

void UNO_Grid_Based_Tool::mouseUp(vec2) { cell.w = 0; }

bool UNO_Grid_Based_Tool::getSelectionRect(OX_Rect* out) {
    if (!(cell.w > 0 && cell.h > 0)) return false;
    if (out) *out = cell;
    return true;
}

// --- place a shape ---

const char* UNO_Place_A_Shape_Tool::getCursorAndHelp(int32_t region, std::string& cursorName) {
    return answerHelp(region, cursorName, kBackgroundOnly, "System.PointingHand",
                      "Click & drag: Place selected Shape into Grid Cells.");
}

void UNO_Place_A_Shape_Tool::apply(vec2) {
    if (!curve || !shape || !(cell.w * cell.h > 0)) return;
    // The library shape belongs to the controller, so flipping and fitting work on a copy.
    UnoSpline::Array copy = *shape;
    if (autoFlip && copy.pointsInUse() > 0) {
        const float firstY = copy.points[0].XY.y;
        // Makes the shape's first point lie at the end where the drag began. A ramp from 0 to 1
        // dragged down has firstY 0 and is inverted to run from 1 to 0; a drag to the left then
        // puts its start on the right.
        if ((dragDown && firstY < 0.5f) || (!dragDown && firstY > 0.5f)) copy.invertY();
        if (dragLeft) copy.mirrorX();
    }
    copy.fitToRect(cell);
    curve->mergeCurve(copy, true);
}

// --- move a column ---

const char* UNO_Grid_Move_Y_Tool::getCursorAndHelp(int32_t region, std::string& cursorName) {
    return answerHelp(region, cursorName, kBackgroundOnly, "UnoSplineWave.GridMoveY",
                      "Click & drag: Move everything inside Grid Column up or down");
}

void UNO_Grid_Move_Y_Tool::apply(vec2 position) {
    // The whole column moves, whichever rows the drag covers.
    cell.y = 0;
    cell.h = 1;
    const float dy = position.y - start.y;
    if (dy == 0.0f || !curve || curve->pointsInUse() < 1) return;
    UnoSpline::Array& c = *curve;
    const float x0 = cell.x, x1 = cell.x + cell.w;
    bool leftNew = false, rightNew = false;
    // Where the curve goes on beyond the column, a point is needed exactly on the edge so that the
    // outside can stay in place.
    if (x0 > c.points[0].XY.x) {
        c.insertPointAtX(x0);
        leftNew = true;
    }
    if (c.points[c.pointsInUse() - 1].XY.x > x1) {
        c.insertPointAtX(x1);
        rightNew = true;
    }
    c.sortByX(1);

    // The seam points as they are before the move: the outside keeps them.
    UnoSpline::Point leftSeam = UnoSpline::Point::makeDefault(), rightSeam = UnoSpline::Point::makeDefault();
    int32_t L = 0, R = 0;
    bool leftFound = false, rightFound = false;
    int32_t first, end;
    c.activeRange(first, end);
    for (int32_t i = first; i < end; ++i) {
        const float x = c.points[i].XY.x;
        if (x == x0) {
            // A second point at the edge means the curve already has a jump there. The outer point
            // stays behind, so no copy has to be put back. L ends on the last point at x0 and R on
            // the first at x1, the innermost of each.
            if (leftFound && L != 0) leftNew = false;
            leftSeam = c.points[i];
            L = i;
            leftFound = true;
        }
        if (x == x1) {
            if (rightFound)
                rightNew = false;
            else {
                rightSeam = c.points[i];
                R = i;
                rightFound = true;
            }
        }
    }
    // Replaces the user's selection, because the move acts on selected points.
    for (int32_t i = first; i < end; ++i) {
        if (i >= L && i <= R)
            c.points[i].flags |= UnoSpline::PF_SELECTED;
        else
            deselectPoint(c.points[i]);
    }
    // Inside the box: a column pushed past the top or bottom stops there.
    c.moveSelectedPoints(1, {0.0f, dy});
    // Puts the unmoved edge points back, which leaves a vertical jump at the column's sides. The
    // right one goes in first so that index L still holds for the left.
    if (rightNew) c.insertPoint(rightSeam, R);
    if (leftNew && L > 0) c.insertPoint(leftSeam, L - 1);
}

// --- draw a step ---

const char* UNO_Grid_Step_Tool::getCursorAndHelp(int32_t region, std::string& cursorName) {
    return answerHelp(region, cursorName, kBackgroundOnly, "UnoSplineWave.GridStep",
                      "Click & drag: Draw horizontal Lines on Grid");
}

void UNO_Grid_Step_Tool::apply(vec2 position) {
    if (!curve || !grid) return;
    // Takes the columns from the whole drag but the row from the pointer alone, so the line
    // follows the pointer up and down.
    cell = findCell({start.x, position.y}, position);
    if (!(cell.w > 0)) return;
    const float lower = cell.y, upper = cell.y + cell.h;
    // In the row 0.25..0.5, y = 0.3 gives level 0.25; the exact middle goes to the upper line.
    const float level = std::fabs(position.y - lower) < std::fabs(upper - position.y) ? lower : upper;
    const float x0 = cell.x, x1 = cell.x + cell.w;
    UnoSpline::Array& c = *curve;
    c.cutOutRange(x0, x1);
    int32_t L = -1, first, end;
    c.activeRange(first, end);
    for (int32_t i = first; i < end; ++i)
        if (c.points[i].XY.x == x0) L = i;
    UnoSpline::Point p = UnoSpline::Point::makeDefault();
    // The right end goes in before the left because both are inserted at L, which leaves the left
    // one ahead of it. An end is left out where the neighbouring point is already at the level.
    if (L + 1 < c.pointsInUse() && c.points[L + 1].XY.y != level) {
        p.XY = {x1, level};
        c.insertPoint(p, L);
    }
    if (L >= 0 && c.points[L].XY.y != level) {
        p.XY = {x0, level};
        c.insertPoint(p, L);
    }
    c.sortByX(1);
}
