/*
 * Reshapes, straightens or splits a curve segment by rewriting the handles at its two ends.
 * Handles are fractions of the box between the end points, both measured from the start, so (0, 0)
 * is the start, (1, 1) the end, and the same numbers serve rising and falling segments.
 * setSegment() has to come before the press and the press before the drag, because the press
 * stores the value to which drags add their travel. The cut does all its work on the press.
 */
#include "spline/editor/UNO_SegmentTools.h"

#include <algorithm>
#include <cmath>

using UnoSpline::PF_SELECTED;

namespace {

constexpr uint32_t kSegmentRegion = 1u << kHelpSegment;

float clampSegmentParam(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }

// The pointy and sharp L families share their reading and range.
float readCornerParam(vec2 ov, vec2 iv) { return clampSegmentParam(((ov.x - ov.y) + (iv.x - iv.y)) / 2.0f, -1.0f, 1.0f); }

vec2 lerp(vec2 a, vec2 b, float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

}  // namespace

// --- the shared part of the curvature tools ---

void UNO_Segment_Standard_Tool::setSegment(int32_t start, int32_t end, float) {
    segmentStart = start;
    segmentEnd = end;
}

bool UNO_Segment_Standard_Tool::bothEndsSelected() const {
    return segmentValid() && (curve->points[segmentStart].flags & PF_SELECTED) &&
           (curve->points[segmentEnd].flags & PF_SELECTED);
}

void UNO_Segment_Standard_Tool::applySegmentHandles(vec2 ov, vec2 iv) {
    if (!segmentValid()) return;
    if (bothEndsSelected()) {
        for (int32_t i = 0; i + 1 < pointCount(); ++i) {
            if (!(curve->points[i].flags & PF_SELECTED)) continue;
            const int32_t j = curve->findRightNeighbourX(i);
            if (!validIndex(j) || !(curve->points[j].flags & PF_SELECTED)) continue;
            curve->points[i].OV = ov;
            curve->points[j].IV = iv;
        }
        return;
    }
    curve->points[segmentStart].OV = ov;
    curve->points[segmentEnd].IV = iv;
}

bool UNO_Segment_Standard_Tool::click() {
    if (!segmentValid()) return true;
    const vec2 straightOut{UnoSpline::oneThird(), UnoSpline::oneThird()};
    const vec2 straightIn{UnoSpline::twoThirds(), UnoSpline::twoThirds()};
    if (bothEndsSelected()) {
        // Neighbours here are adjacent indices, so the points have to lie in x order;
        // applySegmentHandles() asks findRightNeighbourX() instead.
        for (int32_t i = 0; i + 1 < pointCount(); ++i) {
            if ((curve->points[i].flags & PF_SELECTED) && (curve->points[i + 1].flags & PF_SELECTED)) {
                curve->points[i].OV = straightOut;
                curve->points[i + 1].IV = straightIn;
            }
        }
    } else {
        curve->points[segmentStart].OV = straightOut;
        curve->points[segmentEnd].IV = straightIn;
    }
    return true;
}

// travelY is positive upwards. In the L families a larger parameter pulls a rising segment down,
// so the sign turns there: 0.2 up takes 0.5 to 0.3. A level segment counts as falling. The caller
// must have checked the segment.
float UNO_Segment_Standard_Tool::dragDelta(float travelY) const {
    return curve->points[segmentStart].XY.y < curve->points[segmentEnd].XY.y ? -travelY : travelY;
}

void UNO_Segment_Standard_Tool::mouseDown(vec2) {
    if (!segmentValid()) return;
    // Handles from outside the family also give a parameter, so the press itself can already
    // change the segment's shape.
    shapeParam = readParam(curve->points[segmentStart].OV, curve->points[segmentEnd].IV);
    vec2 ov, iv;
    shapeFor(appliesUnlimitedAtPress() ? shapeParam : limit(shapeParam), ov, iv);
    applySegmentHandles(ov, iv);
}

void UNO_Segment_Standard_Tool::dragTravel(float, float travelY) {
    if (!segmentValid()) return;
    vec2 ov, iv;
    // shapeParam keeps its pressed value, so travelY must be the whole travel since the press.
    // Only the sum is limited: in the L family 0.5 + 0.9 gives 1, and the shape moves again once
    // the change falls below 0.5.
    shapeFor(limit(shapeParam + dragDelta(travelY)), ov, iv);
    applySegmentHandles(ov, iv);
}

// --- L ---

const char* UNO_Segment_L_Tool::getCursorAndHelp(int32_t region, std::string& cursorName) {
    return answerHelp(region, cursorName, kSegmentRegion, "UnoSplineWave.Curve_L",
                      "Click & drag: Change curvature in L-shape.");
}

// g = 0 puts both handles on the corner (0, 1) and g = 1 on (1, 0). g = 0.5 gives (0.293, 0.293)
// and (0.707, 0.707), a straight line.
void UNO_Segment_L_Tool::shapeFor(float g, vec2& ov, vec2& iv) const {
    // Each control point at distance 1 from the box corner opposite its end.
    const float h = 1.0f - g;
    const float L = 1.0f / std::sqrt(g * g + h * h);
    ov = {1.0f - h * L, 1.0f - g * L};
    iv = {g * L, h * L};
}

// Crosses the line from (0, 0) through IV with the line from (1, 1) through OV. k scales IV to the
// crossing point, whose x - y gives g. For g = 0.25 IV is (0.316, 0.949), c is 0.8 and k 0.79, so
// the result is (1 - 0.5) / 2 = 0.25 again.
float UNO_Segment_L_Tool::readParam(vec2 ov, vec2 iv) const {
    const vec2 a = {ov.x - 1.0f, ov.y - 1.0f}, b = iv;
    const float c = a.y * b.x - b.y * a.x;
    // Parallel lines have no crossing point. A straight segment ends here too, and 0.5 is the
    // family's straight member.
    if (std::fabs(c) < 0.00001f) return 0.5f;
    const float k = (a.y - a.x) / c;
    return (1.0f + k * (b.x - b.y)) / 2.0f;
}

float UNO_Segment_L_Tool::limit(float g) const { return clampSegmentParam(g, 0.0f, 1.0f); }

// --- pointy L, sharp L, sharp S ---

const char* UNO_Segment_Lpointy_Tool::getCursorAndHelp(int32_t region, std::string& cursorName) {
    return answerHelp(region, cursorName, kSegmentRegion, "UnoSplineWave.Curve_Lpointy",
                      "Click & drag: Change curvature in pointy L-shape.");
}

// The handles slide along the box edges and meet in (1, 0) at g = 1 and in (0, 1) at g = -1. At 0
// both branches give OV (1, 1) and IV (0, 0), so a drag passes through without a jump.
void UNO_Segment_Lpointy_Tool::shapeFor(float g, vec2& ov, vec2& iv) const {
    if (g > 0.0f) {
        ov = {1.0f, 1.0f - g};
        iv = {g, 0.0f};
    } else {
        ov = {1.0f + g, 1.0f};
        iv = {0.0f, -g};
    }
}

// Each handle's x - y is g: for 0.4, OV (1, 0.6) and IV (0.4, 0) give (0.4 + 0.4) / 2.
float UNO_Segment_Lpointy_Tool::readParam(vec2 ov, vec2 iv) const { return readCornerParam(ov, iv); }

float UNO_Segment_Lpointy_Tool::limit(float g) const { return clampSegmentParam(g, -1.0f, 1.0f); }

const char* UNO_Segment_Lsharp_Tool::getCursorAndHelp(int32_t region, std::string& cursorName) {
    return answerHelp(region, cursorName, kSegmentRegion, "UnoSplineWave.Curve_Lsharp",
                      "Click & drag: Change curvature in sharp L-shape.");
}

// Unlike in the pointy family, g = 0 leaves each handle on its own end point, which makes the
// segment straight.
void UNO_Segment_Lsharp_Tool::shapeFor(float g, vec2& ov, vec2& iv) const {
    if (g > 0.0f) {
        ov = {g, 0.0f};
        iv = {1.0f, 1.0f - g};
    } else {
        ov = {0.0f, -g};
        iv = {1.0f + g, 1.0f};
    }
}

float UNO_Segment_Lsharp_Tool::readParam(vec2 ov, vec2 iv) const { return readCornerParam(ov, iv); }
float UNO_Segment_Lsharp_Tool::limit(float g) const { return clampSegmentParam(g, -1.0f, 1.0f); }

const char* UNO_Segment_Ssharp_Tool::getCursorAndHelp(int32_t region, std::string& cursorName) {
    return answerHelp(region, cursorName, kSegmentRegion, "UnoSplineWave.Curve_Ssharp",
                      "Click & drag: Change curvature in sharp S-shape.");
}

// The handles move along opposite edges: g = 1 gives OV (1, 0) and IV (0, 1), g = -1 swaps the
// two, and 0 is straight.
void UNO_Segment_Ssharp_Tool::shapeFor(float g, vec2& ov, vec2& iv) const {
    if (g > 0.0f) {
        ov = {g, 0.0f};
        iv = {1.0f - g, 1.0f};
    } else {
        ov = {0.0f, -g};
        iv = {1.0f, 1.0f + g};
    }
}

float UNO_Segment_Ssharp_Tool::readParam(vec2 ov, vec2 iv) const {
    return limit(((ov.x - ov.y) + (iv.y - iv.x)) / 2.0f);
}
float UNO_Segment_Ssharp_Tool::limit(float g) const { return clampSegmentParam(g, -1.0f, 1.0f); }

// --- S ---

const char* UNO_Segment_S_Tool::getCursorAndHelp(int32_t region, std::string& cursorName) {
    return answerHelp(region, cursorName, kSegmentRegion, "UnoSplineWave.Curve_S",
                      "Click & drag: Change curvature in S-shape.");
}

// The handles mirror each other about the box centre. g = 0.5 puts both on it, a straight segment;
// 0 and 1 bend it in opposite ways.
void UNO_Segment_S_Tool::shapeFor(float g, vec2& ov, vec2& iv) const {
    ov = {g, 1.0f - g};
    iv = {1.0f - g, g};
}

float UNO_Segment_S_Tool::readParam(vec2 ov, vec2 iv) const { return (ov.x + iv.y) / 2.0f; }

float UNO_Segment_S_Tool::limit(float g) const { return clampSegmentParam(g, 0.0f, 1.0f); }

// --- Q ---

const char* UNO_Segment_Q_Tool::getCursorAndHelp(int32_t region, std::string& cursorName) {
    return answerHelp(region, cursorName, kSegmentRegion, "System.PointingHand",
                      "Click & drag: Change curvature in quadric shape.");
}

void UNO_Segment_Q_Tool::shapeFor(float, vec2& ov, vec2& iv) const { ov = iv = shapePair; }
float UNO_Segment_Q_Tool::readParam(vec2, vec2) const { return 0.0f; }
float UNO_Segment_Q_Tool::limit(float g) const { return clampSegmentParam(g, 0.0f, 1.0f); }

void UNO_Segment_Q_Tool::mouseDown(vec2) {
    if (!segmentValid()) return;
    const vec2 ov = curve->points[segmentStart].OV, iv = curve->points[segmentEnd].IV;
    // The two handles become their midpoint, (0.5, 0.5) for a straight segment. It is stored
    // unlimited; the drag limits each axis by itself.
    shapePair = {(ov.x + iv.x) / 2.0f, (ov.y + iv.y) / 2.0f};
    applySegmentHandles(shapePair, shapePair);
}

void UNO_Segment_Q_Tool::dragTravel(float travelX, float travelY) {
    if (!segmentValid()) return;
    const bool rising = curve->points[segmentEnd].XY.y > curve->points[segmentStart].XY.y;
    const vec2 g = {limit(shapePair.x + travelX), limit(rising ? shapePair.y + travelY : shapePair.y - travelY)};
    applySegmentHandles(g, g);
}

// --- cut ---

const char* UNO_Segment_Cut_Tool::getCursorAndHelp(int32_t region, std::string& cursorName) {
    return answerHelp(region, cursorName, kSegmentRegion, "UnoSplineWave.CutSegment",
                      "Click: Split segment with new point.");
}

void UNO_Segment_Cut_Tool::setSegment(int32_t start, int32_t end, float t) {
    segmentStart = start;
    segmentEnd = end;
    cutPosition = t;
}

void UNO_Segment_Cut_Tool::mouseDown(vec2) {
    // A stale or foreign segment, or a full curve (the new point could not
    // go in, so the halves' handles must not be written either).
    if (!validIndex(segmentStart) || !validIndex(segmentEnd) || pointCount() >= UnoSpline::Array::kCapacity) return;
    UnoSpline::Point& s = curve->points[segmentStart];
    UnoSpline::Point& e = curve->points[segmentEnd];
    const float t = cutPosition;
    const vec2 P0 = s.XY, P3 = e.XY;
    const vec2 d = {P3.x - P0.x, P3.y - P0.y};
    const vec2 P1 = {P0.x + s.OV.x * d.x, P0.y + s.OV.y * d.y};
    const vec2 P2 = {P0.x + e.IV.x * d.x, P0.y + e.IV.y * d.y};
    // Splits by repeated interpolation (de Casteljau), which leaves the shape as it was. For a
    // straight segment from (0, 0) to (1, 1) and t = 0.5, the Q points lie at 1/6, 1/2 and 5/6 on
    // both axes, the R points at 1/3 and 2/3, and S at 1/2.
    const vec2 Q0 = lerp(P0, P1, t), Q1 = lerp(P1, P2, t), Q2 = lerp(P2, P3, t);
    const vec2 R0 = lerp(Q0, Q1, t), R1 = lerp(Q1, Q2, t);
    const vec2 S = lerp(R0, R1, t);
    UnoSpline::BezierSegment left{P0, Q0, R0, S}, right{S, R1, Q2, P3};
    // P1 and P2 become fractions of each half's own box: 1/6 in a box of 1/2 turns into 1/3.
    UnoSpline::toRelativeHandles(left, true);
    UnoSpline::toRelativeHandles(right, true);
    // Written before the insert, since s and e name array slots that may hold other points
    // afterwards. s.IV and e.OV stay untouched, so the neighbouring segments keep their shape.
    s.OV = left.P1;
    e.IV = right.P2;
    UnoSpline::Point cut = UnoSpline::Point::makeDefault();
    cut.XY = S;
    cut.IV = left.P2;
    cut.OV = right.P1;
    curve->insertPoint(cut, segmentStart);
    curve->sortByX(1);
}
