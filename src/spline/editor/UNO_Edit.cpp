/*
 * Supplies the default behaviour of the editing tools and the small curve helpers they share. A
 * tool's class value selects a row of constant answers, and the query methods read that row, so a
 * subclass overrides a query only when its answer varies. The mouse and target calls default to
 * doing nothing, which lets a tool implement just the part of a gesture it needs. Selection
 * changes go through point flags, and on a closed shape the helpers keep the first and last point
 * in step.
 */
#include "spline/editor/UNO_Edit.h"

#include <algorithm>

#include "OX_View/OX_Cursor.h"

namespace {

// The constant answers of the tool queries, one row per class.
struct ToolTraits {
    // The rows of kTraits fill these fields by position, so a field inserted or moved here needs
    // the same change in every row; all are bool, and the compiler would accept a swapped column.
    bool isPointTool, isSegmentTool, isHandleTool, isMorphVectorTool, isMultiPointTool, isSelectionTool,
        reservedQuery4, allowsAxisConstraint, restoresCurveOnDrag, snapsOnMouseDown, snapsWhileDragging;
};

constexpr bool T = true, F = false;

// clang-format off
constexpr ToolTraits kTraits[] = {
    //  point seg handle morph multi select rq4 axis restore snapDown snapDrag
    {F, F, F, F, F, F, F, T, T, F, F},  // Base
    {T, F, F, F, T, F, T, T, T, F, T},  // Point
    {F, F, F, F, F, T, T, F, T, F, F},  // SelectionRectangle
    {F, F, F, F, F, T, T, F, T, F, F},  // P2PSelector
    {F, F, F, F, F, F, T, T, T, F, T},  // Region
    {F, F, F, F, F, F, T, F, T, F, F},  // Paint
    {F, F, T, F, F, F, T, T, F, F, F},  // PointHandle
    {T, F, F, F, T, F, T, T, T, F, T},  // HandleRotate
    {F, T, F, F, F, F, T, F, T, F, F},  // Curvature
    {F, T, F, F, F, F, F, F, F, T, F},  // SegmentCut
    {F, F, F, F, F, T, T, T, T, F, T},  // PointAdd
    {F, F, F, F, F, T, T, T, T, F, T},  // ScaleWarp
    {F, F, F, F, F, T, T, F, T, F, T},  // CloneRotate
    {F, T, F, F, F, T, T, F, T, F, T},  // ExpoForm
    {F, F, F, F, F, F, F, F, T, F, F},  // PointSplit
    {F, F, F, F, F, F, F, T, T, F, F},  // Function
    {F, F, F, F, F, F, T, T, T, F, F},  // GridBased
    {F, F, F, T, F, F, T, T, F, F, F},  // MorphVector
};
// clang-format on
static_assert(sizeof kTraits / sizeof kTraits[0] == size_t(UNO_ToolClass::MorphVector) + 1);

// The index is not checked. The assertion above ties only the number of rows to the enum, so
// reordering the enum without the table would give tools each other's answers.
const ToolTraits& traitsOf(UNO_ToolClass c) { return kTraits[size_t(c)]; }

}  // namespace

// Works on unsorted points, because it scans for the largest x, but it measures from the point at
// index 0, not from the smallest x. Points at x 2, 10 and 6 give 10 - 2 = 8.
float curveSpan(const UnoSpline::Array& curve) {
    const int32_t n = curve.pointsInUse();
    if (n == 0) return 0.0f;
    float largest = curve.points[0].XY.x;
    for (int32_t i = 1; i < n; ++i) largest = std::max(largest, curve.points[i].XY.x);
    return largest - curve.points[0].XY.x;
}

void deselectPoint(UnoSpline::Point& point) {
    point.flags &= static_cast<uint16_t>(~(UnoSpline::PF_SELECTED | UnoSpline::PF_SEGMENT_SELECTED));
}

bool isClosedShape(const UnoSpline::Array& curve) {
    return (curve.options & (UnoSpline::OPT_CLOSE_SHAPE_LEFT | UnoSpline::OPT_CLOSE_SHAPE_RIGHT)) != 0;
}

// Neighbours are taken by index, so the points must already be in x order. With points 0, 1 and 3
// of four selected, only point 0 gets the segment mark.
void markSelectedSegments(UnoSpline::Array& curve) {
    const int32_t n = curve.pointsInUse();
    for (int32_t i = 0; i + 1 < n; ++i) {
        UnoSpline::Point& p = curve.points[i];
        if ((p.flags & UnoSpline::PF_SELECTED) && (curve.points[i + 1].flags & UnoSpline::PF_SELECTED))
            p.flags |= UnoSpline::PF_SEGMENT_SELECTED;
        else
            p.flags &= static_cast<uint16_t>(~UnoSpline::PF_SEGMENT_SELECTED);
    }
}

const char* Abstract_UNO_Edit::answerHelp(int32_t region, std::string& cursorName, uint32_t regions,
                                          const char* cursor, const char* help) {
    // The range test has to come first, since shifting a 32-bit value by a negative count or by 32
    // or more is undefined. A mask of 5 answers regions 0 and 2.
    if (region >= 0 && region < 32 && (regions >> region) & 1u) {
        cursorName = cursor;
        return help;
    }
    cursorName = OX_Cursor::defaultCursorName();
    return nullptr;
}

const char* Abstract_UNO_Edit::getCursorAndHelp(int32_t region, std::string& cursorName) {
    // The empty mask matches no region, so the null cursor is never assigned to the string.
    return answerHelp(region, cursorName, 0, nullptr, nullptr);
}

bool Abstract_UNO_Edit::isPointTool() { return traitsOf(toolClass_).isPointTool; }
bool Abstract_UNO_Edit::isSegmentTool() { return traitsOf(toolClass_).isSegmentTool; }
bool Abstract_UNO_Edit::isHandleTool() { return traitsOf(toolClass_).isHandleTool; }
bool Abstract_UNO_Edit::isMorphVectorTool() { return traitsOf(toolClass_).isMorphVectorTool; }
bool Abstract_UNO_Edit::isMultiPointTool() { return traitsOf(toolClass_).isMultiPointTool; }
bool Abstract_UNO_Edit::reservedQuery1() { return false; }
bool Abstract_UNO_Edit::isSelectionTool() { return traitsOf(toolClass_).isSelectionTool; }
bool Abstract_UNO_Edit::reservedQuery2() { return false; }
bool Abstract_UNO_Edit::reservedQuery3() { return false; }
bool Abstract_UNO_Edit::reservedQuery4() { return traitsOf(toolClass_).reservedQuery4; }
bool Abstract_UNO_Edit::allowsAxisConstraint() { return traitsOf(toolClass_).allowsAxisConstraint; }
bool Abstract_UNO_Edit::restoresCurveOnDrag() { return traitsOf(toolClass_).restoresCurveOnDrag; }
bool Abstract_UNO_Edit::snapsOnMouseDown() { return traitsOf(toolClass_).snapsOnMouseDown; }
bool Abstract_UNO_Edit::snapsWhileDragging() { return traitsOf(toolClass_).snapsWhileDragging; }

void Abstract_UNO_Edit::setModifiers(bool shift, bool option) {
    shiftDown = shift;
    optionDown = option;
}
void Abstract_UNO_Edit::mouseDown(vec2) {}
void Abstract_UNO_Edit::mouseDrag(vec2) {}
void Abstract_UNO_Edit::mouseUp(vec2) {}
void Abstract_UNO_Edit::dragTravel(float, float) {}
bool Abstract_UNO_Edit::click() { return false; }
bool Abstract_UNO_Edit::isApplicableAt(vec2) { return true; }
void Abstract_UNO_Edit::setPointIndex(int32_t) {}
void Abstract_UNO_Edit::setSegment(int32_t, int32_t, float) {}
void Abstract_UNO_Edit::setHandle(int32_t, int32_t) {}
bool Abstract_UNO_Edit::getSelectionRect(OX_Rect*) { return false; }

void Abstract_UNO_Edit::selectWithTwin(int32_t index) {
    const int32_t n = pointCount();
    if (index < 0 || index >= n) return;
    curve->points[index].flags |= UnoSpline::PF_SELECTED;
    // On an open curve the two ends are independent points and only the given one changes.
    if (!isClosedShape(*curve)) return;
    if (index == 0) curve->points[n - 1].flags |= UnoSpline::PF_SELECTED;
    if (index == n - 1) curve->points[0].flags |= UnoSpline::PF_SELECTED;
}

void Abstract_UNO_Edit::deselectWithTwin(int32_t index) {
    const int32_t n = pointCount();
    if (index < 0 || index >= n) return;
    // Clears the segment mark along with the selection, so no segment starting here stays marked.
    deselectPoint(curve->points[index]);
    if (!isClosedShape(*curve)) return;
    if (index == 0) deselectPoint(curve->points[n - 1]);
    if (index == n - 1) deselectPoint(curve->points[0]);
}

void Abstract_UNO_Edit::deselectAll() {
    for (int32_t i = 0; i < pointCount(); ++i) deselectPoint(curve->points[i]);
}
