#pragma once
// OX_SplineWaveEditor ("SplineWave"): the older, self-contained curve
// editor. Its curves are chains of cubic segments in a SplineContainer, each
// segment starting where the one before it ends and every curve starting at
// x 0. Points are selected by clicking, dragged with their handles, and
// deleted from the context menu. It declares two ports but reads neither:
// its curves live only in the control.
//
// Threads: the GUI thread.
#include <cstdint>

#include "OX_View/OX_ViewControl.h"

class OX_View_ControlsRegistrar;

struct SplineSegment {
    enum Flags : uint8_t { kKindMask = 0x07, kEndOfCurve = 0x40, kEndOfList = 0x80 };
    enum Kind : uint8_t { Straight = 0, JoinedHandles = 1, FreeHandles = 2 };
    enum Selection : uint8_t { kStartSelected = 0x1, kEndSelected = 0x2 };

    vec2 P0{0, 0}, P1{0, 0}, P2{0, 0}, P3{0, 0};
    uint8_t flags = 0;
    uint8_t selection = 0;

    int32_t kind() const { return flags & kKindMask; }
    bool isEndOfCurve() const { return (flags & kEndOfCurve) != 0; }
    // Moves the segment to start at (x, y): x shifts all four points, y only
    // the start and its handle; then normalised.
    void attachAt(float x, float y);
    // y values into 0..1; handles on the line (kind 0), joined at their
    // midpoint (kind 1) or held within the segment's x range.
    void normalise();
    // t at which x(t) == x: Newton from the guess (<= 0: the linear guess),
    // at most 20 steps, to within 0.001.
    float solveT(float x, float guess) const;
    vec2 pointAt(float t) const;
};

class SplineContainer {
public:
    static constexpr int32_t maxSegments = 1024;

    SplineContainer();
    int32_t segmentsUsed() const;
    // First segment of the curve; -1 (logged) when there is none.
    int32_t getCurve(int32_t curve) const;
    int32_t getNumSegments(int32_t curve) const;
    float getCurveLength(int32_t curve) const;
    // Inserts `count` template segments as a new curve before `curve`, or
    // into the curve at `position`; refused (logged, false) beyond the
    // capacity. The container is re-chained after.
    bool insertCurve(int32_t curve, const SplineSegment* segments, int32_t count);
    bool insertSegments(int32_t curve, int32_t position, const SplineSegment* segments, int32_t count);
    bool isPointSelected(int32_t curve, int32_t point) const;
    void setPointSelected(int32_t curve, int32_t point, bool selected);
    int32_t countSelectedPoints(int32_t curve) const;
    void clearSelection();
    // False (logged) for the start or end point of a curve that keeps them.
    bool removePoint(int32_t curve, int32_t point);
    // Attaches every segment to the end of the one before it; curves at x 0.
    void rechain();

    SplineSegment& segment(int32_t i) { return segments[i]; }
    const SplineSegment& segment(int32_t i) const { return segments[i]; }

private:
    void removeSegment(int32_t index);
    bool makeRoom(int32_t at, int32_t count, const char* what);

    int32_t capacity = maxSegments;
    SplineSegment segments[maxSegments];
};

class OX_SplineWaveEditor : public OX_ViewControl {
public:
    static const char kTypeName[];
    enum DragMode : int32_t { kNone = 0, kFirstPoint = 1, kEndPoint = 2, kStartHandle = 3, kEndHandle = 4 };

    OX_SplineWaveEditor(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static OX_ViewControl* create(OX_ViewMan* viewMan, const OX_Rect& bounds);
    static bool registerType(OX_View_ControlsRegistrar& registrar);

    const char* getTypeName() override { return kTypeName; }
    void doubleClick(const vec2*, uint32_t) override {}
    bool mouseDown(const vec2* point, uint32_t modifiers) override;
    void mouseDrag(const vec2* point) override;
    void mouseUp(const vec2*) override {}
    void mouseWheel(int32_t, uint32_t) override {}
    void timer() override {}
    void draw(OX_Context* context) override;
    bool performEditMenu(const vec2* point, bool show) override;

    int32_t hitTest(vec2 point);
    void moveSelectedPoints(float dx, float dy);
    bool performContextMenu(vec2 point, uint32_t modifiers);
    void deleteSelectedPoints();

    SplineContainer& container() { return splines; }
    int32_t dragMode() const { return dragging; }
    int32_t hitSegment() const { return lastSegment; }
    vec2 toScreen(vec2 curvePoint) const;
    vec2 toCurve(vec2 screenPoint) const;

    float lineWidth = 3.0f, dotRadius = 4.0f, bottomMargin = 20.0f;
    float xStart = 0.0f, xEnd = 1.0f;
    int32_t currentCurve = 0;

private:
    void drawCurve(OX_Context* context);
    void drawPoints(OX_Context* context);

    SplineSegment templateSegment;
    SplineContainer splines;
    SplineContainer dragStart;
    vec2 dragStartPoint{0, 0};
    int32_t dragging = kNone;
    int32_t lastSegment = -1;
};
