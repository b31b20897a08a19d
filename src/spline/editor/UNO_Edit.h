#pragma once
// The editing tools of the spline editor. Every mouse gesture in the curve
// area is carried out by one tool: the controller (UNO_EditController.h)
// picks it from the current tool chain and what the press hit, sets its
// curve and drives it through
//   press:  setModifiers, the role's target call (setHandle, setPointIndex or
//           setSegment), mouseDown (snapped when snapsOnMouseDown);
//   drags:  the press-time curve restored when restoresCurveOnDrag, then
//           mouseDrag (snapped when either snap query answers true),
//           dragTravel with the total travel, the curve's tidy-up;
//   release: click when nothing was dragged (true ends the gesture), else
//           mouseUp; then the tidy-up.
// Tools that restore the curve compute each step from the press state and
// the total displacement, never by adding to the previous step.
//
// Positions are curve positions: x along the span, y 0 (bottom) to 1 (top).
// A tool keeps no pointer into a curve beyond one gesture; tools own nothing
// but their own members. Selecting or deselecting the first or last point of
// a closed shape does the same to its twin at the other end.
//
// Threads: the GUI thread.
#include <cstdint>
#include <string>

#include "OrvexFrame/files/OX_Geometry.h"
#include "spline/UnoSpline_Array.h"

// The classes whose queries answer constants, one row each in the table of
// UNO_Edit.cpp.
enum class UNO_ToolClass : int32_t {
    Base,
    Point,
    SelectionRectangle,
    P2PSelector,
    Region,
    Paint,
    PointHandle,
    HandleRotate,
    Curvature,
    SegmentCut,
    PointAdd,
    ScaleWarp,      // scale and the three warps
    CloneRotate,    // multiply, rotate, pinch
    ExpoForm,
    PointSplit,
    Function,
    GridBased,
    MorphVector,
};

// Help regions: the kind of place the controller asks about.
enum UNO_HelpRegion : int32_t {
    kHelpPoint = 0,
    kHelpSegment = 1,
    kHelpHandle = 2,
    kHelpMorphVector = 3,
    kHelpBackground = 4,
    kHelpLoopRegion = 5,
};

class Abstract_UNO_Edit {
public:
    Abstract_UNO_Edit(const Abstract_UNO_Edit&) = delete;
    Abstract_UNO_Edit& operator=(const Abstract_UNO_Edit&) = delete;
    virtual ~Abstract_UNO_Edit() = default;

    // For a region the tool answers: sets the cursor name and returns the
    // help text. Otherwise the default cursor name and null.
    virtual const char* getCursorAndHelp(int32_t region, std::string& cursorName);

    virtual bool isPointTool();
    virtual bool isSegmentTool();
    virtual bool isHandleTool();
    virtual bool isMorphVectorTool();
    virtual bool isMultiPointTool();
    virtual bool reservedQuery1();
    virtual bool isSelectionTool();
    virtual bool reservedQuery2();
    virtual bool reservedQuery3();
    virtual bool reservedQuery4();
    // The controller's MoveX / MoveY constraint applies to drags.
    virtual bool allowsAxisConstraint();
    // The controller backs up the curve at the press and restores it before
    // every drag step.
    virtual bool restoresCurveOnDrag();

    virtual void setModifiers(bool shift, bool option);
    virtual void mouseDown(vec2 position);
    virtual void mouseDrag(vec2 position);
    virtual void mouseUp(vec2 position);
    // Total travel since the press (x right, y up), after mouseDrag.
    virtual void dragTravel(float travelX, float travelY);
    // A release without drag; true when the tool handled it.
    virtual bool click();
    virtual bool isApplicableAt(vec2 position);
    virtual void setPointIndex(int32_t index);
    virtual void setSegment(int32_t segmentStart, int32_t segmentEnd, float t);
    // side 2 the in-handle, 3 the out-handle, 4 a morph vector.
    virtual void setHandle(int32_t index, int32_t side);
    // The rubber band to draw, in curve units; false (out untouched) when none.
    virtual bool getSelectionRect(OX_Rect* out);
    virtual bool snapsOnMouseDown();
    virtual bool snapsWhileDragging();

    UnoSpline::Array* curve = nullptr;
    bool shiftDown = false;
    bool optionDown = false;

protected:
    explicit Abstract_UNO_Edit(UNO_ToolClass toolClass) : toolClass_(toolClass) {}

    // The answer of getCursorAndHelp for a tool that answers the regions in
    // `regions` (bit per region) with one cursor name and help text.
    static const char* answerHelp(int32_t region, std::string& cursorName, uint32_t regions, const char* cursor,
                                  const char* help);
    // The curve's point count when a curve is set, else 0.
    int32_t pointCount() const { return curve ? curve->pointsInUse() : 0; }
    bool validIndex(int32_t index) const { return index >= 0 && index < pointCount(); }
    // Selects (or deselects) a point, and its twin on a closed shape.
    void selectWithTwin(int32_t index);
    void deselectWithTwin(int32_t index);
    void deselectAll();

private:
    UNO_ToolClass toolClass_;
};

// The span of a curve: its largest x minus the first point's x; 0 without points.
float curveSpan(const UnoSpline::Array& curve);
// Clears PF_SELECTED and PF_SEGMENT_SELECTED.
void deselectPoint(UnoSpline::Point& point);
bool isClosedShape(const UnoSpline::Array& curve);
// Sets PF_SEGMENT_SELECTED on points 0 .. n-2 exactly where a point and the
// next one are both selected; the last point's mark stays.
void markSelectedSegments(UnoSpline::Array& curve);
