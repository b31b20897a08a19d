#pragma once
// The curve block: one fixed-size record of 9328 bytes (a header, 256 point
// slots and a trailer, no pointers) that is copied whole between the engine,
// the editor, the wave scripts and the clipboard. Its byte layout is a stored
// format: do not reorder or resize anything here.
//
// A curve is a chain of cubic Bezier segments through its points, ordered by
// x. Segment i joins point i to point i+1 with the control points
//   P1 = P0 + OV(i) * (P3 - P0),   P2 = P0 + IV(i+1) * (P3 - P0)
// (component by component), so the handles are fractions of the segment's
// box measured from its left point; 1/3 and 2/3 give a straight segment.
//
// Threads: none inside. A block belongs to one owner at a time.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "OrvexFrame/files/OX_Geometry.h"

namespace UnoSpline {

// Positions, handles and morph vectors: the framework's float pair, so curve
// points go straight into rectangles and path geometry.
using Float2 = vec2;

// Four absolute control points: start, first control, second control, end.
struct BezierSegment {
    Float2 P0, P1, P2, P3;
};

// Point flags. Bits without a name here are preserved by every operation.
enum PointFlags : uint16_t {
    PF_FIRST = 0x0001,
    PF_LAST = 0x0002,
    PF_MORPH_VECTOR = 0x0004,
    PF_LOOP_START = 0x0008,
    PF_LOOP_END = 0x0010,
    PF_SELECTED = 0x0020,
    PF_SEGMENT_SELECTED = 0x0040,
    PF_MARK = 0x0080,
};

// Option bits of the trailer.
enum OptionBits : uint32_t {
    OPT_CLOSE_SHAPE_LEFT = 0x02,
    OPT_CLOSE_SHAPE_RIGHT = 0x04,
    OPT_ENVELOPE = 0x08,
    OPT_LOOP_START_ACTIVE = 0x10,
    OPT_LOOP_END_ACTIVE = 0x20,
};

// Bit patterns of the default handle fractions (the floats nearest 2/3, 1/3).
constexpr uint32_t kTwoThirdsBits = 0x3F2AAAABu;
constexpr uint32_t kOneThirdBits = 0x3EAAAAABu;
float twoThirds();
float oneThird();

struct Point {
    Float2 XY;               // position
    Float2 IV;               // in-handle, fraction of the segment ending here
    Float2 OV;               // out-handle, fraction of the segment starting here
    Float2 MV;               // morph vector (with PF_MORPH_VECTOR)
    uint16_t flags;          // PointFlags
    uint16_t indexUnsorted;  // index before the last sort

    // x = y = 0, IV (2/3, 2/3), OV (1/3, 1/3), MV (0, 0), flags 0.
    static Point makeDefault();
};

struct Array {
    static constexpr uint32_t kTag = 0x553A3A41u;  // 'U::A'
    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kByteSize = 9328;
    static constexpr uint32_t kPointStride = 36;
    static constexpr int32_t kCapacity = 256;

    // Header (36 bytes, one point slot).
    uint32_t tag;
    uint32_t version;
    uint32_t byteSize;
    uint32_t reserved12;
    uint32_t pointStride;
    uint32_t reserved20;
    uint32_t curveId;  // 0 in a fresh block; the wave scripts keep a curve id here
    int32_t numPoints;
    uint32_t capacity;

    Point points[kCapacity];

    // Trailer (76 bytes).
    uint8_t reserved9252[32];
    uint32_t morphType;  // morph logic 0..4 (4 peaks and valleys)
    float morphEaseOut;
    float morphEaseIn;
    float loopStartX;
    float loopEndX;
    uint8_t reserved9304[8];
    int32_t morphPosition;  // percent 0..100 in a set of curves
    uint32_t options;       // OptionBits
    int32_t rangeFirst;     // active range: first index
    int32_t rangeLast;      // last index; negative: up to the last point

    // A fresh, empty curve with every slot holding the default point.
    Array();
    void reset();

    // numPoints limited to 0..256: the number of slots any loop may read.
    int32_t pointsInUse() const { return numPoints < 0 ? 0 : (numPoints > kCapacity ? kCapacity : numPoints); }

    // Inserts a copy of `point`. With after == -1, or when the point at
    // `after` carries PF_LAST, the point goes in by x (after every point of
    // equal x) and PF_FIRST/PF_LAST are kept up to date at the ends;
    // otherwise it is copied unchanged to after + 1. Returns the new index,
    // or -1 (nothing changed) when 256 points are in use.
    int32_t insertPoint(const Point& point, int32_t after);

    // Removes the point at `index` (callers check 0 <= index < numPoints).
    void removePoint(int32_t index);

    // Stable sort by x. Mode 0 renumbers indexUnsorted first, mode 1 sorts and
    // then renumbers (and returns numPoints), mode 3 checks the numbering
    // first; any other mode only sorts. Modes other than 1 return 0.
    int32_t sortByX(int32_t mode);

    // The curve's y at x. At a point's x (a vertical jump) the largest y found
    // there (at least 0) with `upper`, else the smallest (at most 1); outside
    // the curve or with fewer than two points, 0 with `upper` and 1 without.
    float evaluate(bool upper, float x) const;

    // The segment from point i to point i + 1 in absolute coordinates.
    BezierSegment segment(int32_t i) const;
    // y of segment i at an x strictly inside it (what evaluate answers there).
    float segmentValueAt(int32_t i, float x) const;

    // The active range as [first, end), kept inside 0..numPoints however
    // stale rangeFirst and rangeLast are.
    void activeRange(int32_t& first, int32_t& end) const;

    // Nearest points in x to the point at `index` (with fewer than 3 points,
    // the first or the last point). An earlier point at the same x wins on
    // the left, a later one on the right.
    int32_t findLeftNeighbourX(int32_t index) const;
    int32_t findRightNeighbourX(int32_t index) const;

    // Splits the segment that holds x strictly inside it, keeping the shape.
    // False (nothing changed) with fewer than 2 or 256 points, at a point's
    // x, or outside the curve.
    bool insertPointAtX(float x);

    // Crops the curve to [a, b]: points on the curve at both ends, nothing
    // outside, then the tidy-up.
    void splitAtRange(float a, float b);

    // The tidy-up after edits: merges leading and trailing jumps, coincident
    // neighbours and vertical runs, closes shapes and ends envelopes as the
    // options ask, and re-marks PF_FIRST / PF_LAST. Never exceeds 256 points.
    void mergeCoincidentPoints();

    // Bounding rectangle of point 0 and the active range.
    void getBoundsInto(OX_Rect& rect) const;

    // Maps the active range's bounds onto `target`; a zero extent collapses
    // that coordinate onto the target's origin.
    void fitToRect(const OX_Rect& target);

    // Smooth handles for one point, and for every selected point (the editor
    // passes tension 0.5).
    void smoothPointHandles(int32_t index, float tension);
    void smoothSelectedHandles(float tension);

    // --- selection, point moves and loop marks ---

    // Moves the selected points by delta. Modes: 0 within the box limits and
    // never past an unselected neighbour, 1 within the box limits, 2 without
    // limits (also any other mode), 3 ripple: unselected points after the
    // first selected one follow in x. The first point never changes x; the
    // last only under OPT_ENVELOPE. Sorts by x afterwards (no renumbering).
    void moveSelectedPoints(int32_t mode, Float2 delta);

    // Recomputes PF_SEGMENT_SELECTED and appends (first, last) pairs of
    // indexUnsorted values of the selected runs of two or more points in the
    // active range. True, with the pair of the whole curve, when nothing or
    // everything is selected.
    bool getSelectedRanges(std::vector<int32_t>& ranges);

    // The curve's y at x when x lies on the selected part (0 and true when
    // nothing is selected); false elsewhere.
    bool evaluateSelection(float* yOut, float x) const;

    // 0 move the selection left, 1 right, 2 expand it left, 3 right,
    // 4 select similar; other modes do nothing. Closed shapes treat their
    // first and last point as one.
    void modifySelection(int32_t mode);
    // The two halves of select similar, given indexUnsorted values.
    void selectSimilarShapes(const std::vector<int32_t>& indices);
    void selectSimilarPoints(const std::vector<int32_t>& indices);

    void setLoopStartPoint(int32_t index);
    void setLoopEndPoint(int32_t index);
    void setLoopStart(float x);
    void setLoopEnd(float x);
    // Keeps the loop marks and loopStartX/loopEndX consistent: the start
    // never after the end.
    void updateLoopMarks();
    // Logs the mark counts when there is more than one start or end mark.
    void logLoopMarks(const char* label) const;

    // --- transforms ---

    // Maps the x of points first..last linearly onto newStartX..newEndX.
    void rescaleRangeX(int32_t first, int32_t last, float newStartX, float newEndX);
    // Scales the x of points first..last about x(first) + offset.
    void scaleFromPivot(int32_t first, int32_t last, float offset, float growth);
    // Lays a copy of `source` into the selected runs, or over the whole curve
    // when no run of two or more points is selected.
    void pasteIntoSelection(const Array& source, bool removeInside);
    // Mode 0 keeps the point-wise minimum of this curve and the guide, mode 1
    // the maximum.
    void combineWithGuide(const Array& guide, int32_t mode);
    // Stretches this curve horizontally onto the reference's x span.
    void matchSpanX(const Array& reference);
    void invertY();
    void mirrorX();

    // --- merge ---

    // Puts the source's points into this curve over the source's x range,
    // replacing this curve's points there (all with removeInside, the points
    // inside otherwise); the inserted points end up selected, and so do all
    // of the source's. The result stays inside this curve's x range.
    void mergeCurve(Array& source, bool removeInside);
    // Leaves exactly one point at a and one at b and nothing between them.
    void cutOutRange(float a, float b);

    // --- simplification ---

    // Merges selected points closer than the tolerance; the number removed.
    int32_t mergeClosePoints(float tolerance);
    // Removes selected inner points where one refitted segment between the
    // neighbours stays within the tolerance: mode 1 lone selected points,
    // mode 0 points inside selected runs. The number removed.
    int32_t removePointsByRefit(int32_t mode, float tolerance);
};

static_assert(sizeof(Point) == 36, "point record is a stored format");
static_assert(sizeof(Array) == Array::kByteSize, "curve block is a stored format");
static_assert(offsetof(Array, curveId) == 24);
static_assert(offsetof(Array, numPoints) == 28);
static_assert(offsetof(Array, points) == 36);
static_assert(offsetof(Array, morphType) == 9284);
static_assert(offsetof(Array, morphPosition) == 9312);
static_assert(offsetof(Array, rangeLast) == 9324);

// The parameter t at which the segment's x(t) equals x, by Newton steps in
// double precision (at most 100). tStart <= 0 starts from the linear guess.
// derivative and steps may be null; steps is 101 when the limit was reached.
double solveBezierT(const BezierSegment& segment, double* derivative, int32_t* steps, double x,
                    double tStart, double tolerance);

// The point of a segment (monotonic in x) at a given x: t from Newton steps
// (at most 100, t kept inside 0.1..0.9 when a step leaves 0..1), then the
// Bernstein sum in single precision. A segment with no x extent gives its
// point at t = 0.5 for any x other than its start.
Float2 bezierValueAt(const BezierSegment& segment, float x);

// Converts absolute control points into handle fractions in place (P1 from
// the start, P2 from the start); a zero box side gives 0.5. With clamp, the
// four fractions are limited to 0..1.
void toRelativeHandles(BezierSegment& segment, bool clamp);

// Parameter t of the segment point nearest to `point`; the distance (never
// above 1000) goes to `distance` when given.
float nearestPointOnSegment(const BezierSegment& segment, float* distance, Float2 point);

// Checks a block that comes from outside (engine ports, the clipboard,
// scripts, files) before anything reads it. A wrong tag, version, size,
// stride or capacity refuses the block (false, logged): the caller keeps its
// previous curve. Otherwise numPoints is clamped to 0..256, non-finite
// numbers are replaced (positions and morph vectors by 0, handles by their
// defaults, trailer values by theirs) and the active range is brought
// inside the points; the reserved words stay as they are.
bool sanitize(Array& curve);

// The x positions at which curves a and b cross, refined by bisection.
std::vector<float> findCrossings(const Array& a, const Array& b, bool upper);

// Thins out the selected points of a curve in three passes (close points,
// lone points, points inside selected runs) within growing tolerances.
void simplifyCurve(Array& curve);

// Hears how far a long curve operation has got and may stop it.
class Watch {
public:
    virtual ~Watch() = default;
    // [the operation's thread] `done` is the share done, 0..1. False stops
    // the operation and leaves the curve part done: callers that may stop
    // one work on a copy.
    virtual bool keepGoing(float done) = 0;
};

// simplifyCurve under a watch (null: none); false when the watch stopped it.
// A simplification of a few hundred selected points takes a good part of a
// second: every point is refitted by a search of 1,620 candidate segments.
bool simplifyCurve(Array& curve, Watch* watch);

// Appends 510 samples of the segment from `left` to `right` (and `left`
// itself first when the list is empty).
void sampleSegment(std::vector<Float2>& samples, const Point& left, const Point& right);

// Handle fractions and absolute control points. The segment from `from` to
// `to` has the control points from + OV(from) * box and from + IV(to) * box,
// box = to - from (component by component). A zero box side converts any
// absolute value into 0.5.
Float2 handleToAbsolute(Float2 from, Float2 to, Float2 fraction);
Float2 absoluteToHandle(Float2 from, Float2 to, Float2 control);

// For the blocks first .. last (not included): each block's lowest y into
// lows and highest y into highs (both cleared first).
void collectYRanges(const Array* first, const Array* last, std::vector<float>& lows, std::vector<float>& highs);

}  // namespace UnoSpline
