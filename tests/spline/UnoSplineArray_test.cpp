/*
 * Pins down the behaviour of the curve block itself: the byte layout of a fresh Array, sorted
 * insertion and removal, evaluation, Bezier solving, handle smoothing and nearest point search.
 * The layout test reads raw bytes at fixed offsets, so moving or resizing a field fails it even
 * when the code using that field still works. The other tests build curves through insertPoint and
 * check the points or values that come out.
 */
#include "spline/UnoSpline_Array.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "CurveKit.h"

namespace {

using UnoSpline::Array;
using UnoSpline::Float2;
using UnoSpline::Point;

using curvekit::at;

// Copies the bytes out, which avoids the alignment and aliasing trouble of reading through a cast
// pointer. The offset plus the size of T must stay within the Array.
template <typename T>
T readAt(const Array& a, size_t offset) {
    T v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(&a) + offset, sizeof v);
    return v;
}

TEST(CurveBlock, FreshBlockHasTheStoredLayout) {
    Array a;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&a);
    EXPECT_EQ(bytes[0], 0x41);
    EXPECT_EQ(bytes[1], 0x3A);
    EXPECT_EQ(bytes[2], 0x3A);
    EXPECT_EQ(bytes[3], 0x55);
    EXPECT_EQ(readAt<uint32_t>(a, 4), 1u);
    EXPECT_EQ(readAt<uint32_t>(a, 8), 9328u);
    EXPECT_EQ(readAt<uint32_t>(a, 16), 36u);
    EXPECT_EQ(readAt<uint32_t>(a, 24), 0u);  // the curve id word
    EXPECT_EQ(readAt<int32_t>(a, 28), 0);
    EXPECT_EQ(readAt<uint32_t>(a, 32), 256u);
    EXPECT_EQ(readAt<uint32_t>(a, 9284), 4u);
    EXPECT_EQ(readAt<int32_t>(a, 9324), -1);
    // Points take 36 bytes each from offset 36, so slot 255 starts at 9216 and ends at 9252.
    // Checking the first and last slot of an empty curve shows that unused points carry the
    // default handles too.
    for (int32_t i : {0, 255}) {
        const size_t p = 36 + size_t(i) * 36;
        EXPECT_EQ(readAt<uint32_t>(a, p + 8), UnoSpline::kTwoThirdsBits);
        EXPECT_EQ(readAt<uint32_t>(a, p + 20), UnoSpline::kOneThirdBits);
        EXPECT_EQ(readAt<float>(a, p + 24), 0.0f);
    }
}

TEST(CurveBlock, InsertKeepsPointsSortedByX) {
    Array a;
    EXPECT_EQ(a.insertPoint(at(0.5f, 0.1f), -1), 0);
    EXPECT_NE(a.points[0].flags & UnoSpline::PF_FIRST, 0);
    EXPECT_EQ(a.insertPoint(at(1.0f, 0.2f), -1), 1);
    EXPECT_NE(a.points[1].flags & UnoSpline::PF_LAST, 0);
    EXPECT_EQ(a.insertPoint(at(0.0f, 0.3f), -1), 0);
    EXPECT_EQ(a.insertPoint(at(0.5f, 0.9f), -1), 2);  // after every point of equal x
    EXPECT_EQ(a.points[1].XY.y, 0.1f);
    EXPECT_EQ(a.points[2].XY.y, 0.9f);
    for (int32_t i = 0; i < a.numPoints; ++i) EXPECT_EQ(a.points[i].indexUnsorted, i);

    // Stale numbers after a removal do not mislead the next insertion.
    a.removePoint(1);
    // The curve now has x 0, 0.5 and 1, with indexUnsorted still counting the removed point. The
    // new point must land by its x, at index 1.
    EXPECT_EQ(a.insertPoint(at(0.25f, 0.4f), -1), 1);
    EXPECT_EQ(a.points[1].XY.y, 0.4f);

    // Direct insertion after an index copies without sorting.
    EXPECT_EQ(a.insertPoint(at(7.0f, 0.0f), 0), 1);
    EXPECT_EQ(a.points[1].XY.x, 7.0f);

    Array full;
    for (int i = 0; i < 256; ++i) ASSERT_GE(full.insertPoint(at(float(i), 0), -1), 0);
    // With all 256 slots taken, insertion reports -1 and leaves the count alone, so callers have
    // to check the result before using it as an index.
    EXPECT_EQ(full.insertPoint(at(0.5f, 0), -1), -1);
    EXPECT_EQ(full.numPoints, 256);
}

TEST(CurveBlock, EvaluatesSegmentsAndJumps) {
    Array a;
    a.insertPoint(at(0, 0.2f), -1);
    a.insertPoint(at(1, 0.8f), -1);
    EXPECT_NEAR(a.evaluate(true, 0.5f), 0.5f, 1e-6);
    EXPECT_NEAR(a.evaluate(true, 0.25f), 0.35f, 1e-6);
    EXPECT_EQ(a.evaluate(true, 0.0f), 0.2f);
    EXPECT_EQ(a.evaluate(true, 1.0f), 0.8f);
    // Beyond the last point the curve has no value of its own: the result is 0 when the first
    // argument is true and 1 when it is false.
    EXPECT_EQ(a.evaluate(true, 1.5f), 0.0f);
    EXPECT_EQ(a.evaluate(false, 1.5f), 1.0f);

    Array jump;
    jump.insertPoint(at(0, 0.0f), -1);
    jump.insertPoint(at(0.5f, 0.2f), -1);
    jump.insertPoint(at(0.5f, 0.9f), -1);
    jump.insertPoint(at(1, 1.0f), -1);
    // Two points share x 0.5. True reads the later one (0.9), false the earlier one (0.2).
    EXPECT_EQ(jump.evaluate(true, 0.5f), 0.9f);
    EXPECT_EQ(jump.evaluate(false, 0.5f), 0.2f);

    Array single;
    single.insertPoint(at(0.5f, 0.5f), -1);
    // One point makes no segment, so even its own x yields the outside value rather than 0.5.
    EXPECT_EQ(single.evaluate(true, 0.5f), 0.0f);
}

TEST(CurveBlock, BezierValueAtFindsThePointAtX) {
    // Control points at exact thirds make x and y both equal to t, so the expected y is simply x.
    const UnoSpline::BezierSegment line{{0, 0}, {1.0f / 3, 1.0f / 3}, {2.0f / 3, 2.0f / 3}, {1, 1}};
    for (float x : {0.1f, 0.37f, 0.5f, 0.93f}) {
        const Float2 p = UnoSpline::bezierValueAt(line, x);
        EXPECT_NEAR(p.x, x, 1e-6);
        EXPECT_NEAR(p.y, x, 1e-6);
    }
    const UnoSpline::BezierSegment curve{{0.2f, 0.3f}, {0.3f, 0.9f}, {0.5f, 0.1f}, {0.8f, 0.6f}};
    Float2 p = UnoSpline::bezierValueAt(curve, 0.2f);
    EXPECT_EQ(p.x, 0.2f);
    EXPECT_EQ(p.y, 0.3f);
    p = UnoSpline::bezierValueAt(curve, 0.8f);
    EXPECT_EQ(p.x, 0.8f);
    EXPECT_EQ(p.y, 0.6f);
    p = UnoSpline::bezierValueAt(curve, 0.45f);
    EXPECT_NEAR(p.x, 0.45f, 1e-5);

    // No x extent, and x outside the segment: a finite point, no endless search.
    const UnoSpline::BezierSegment vertical{{0.5f, 0}, {0.5f, 0.3f}, {0.5f, 0.6f}, {0.5f, 1}};
    p = UnoSpline::bezierValueAt(vertical, 0.7f);
    EXPECT_TRUE(std::isfinite(p.y));
    p = UnoSpline::bezierValueAt(curve, 3.0f);
    EXPECT_TRUE(std::isfinite(p.y));

    // The target x of 0.45 lies between the end points at 0.2 and 0.8, so t must fall strictly
    // inside 0..1, and the step count shows that the search is bounded.
    int32_t steps = 0;
    const double t = UnoSpline::solveBezierT(curve, nullptr, &steps, 0.45, -1, 1e-10);
    EXPECT_GT(t, 0.0);
    EXPECT_LT(t, 1.0);
    EXPECT_LT(steps, 101);
}

TEST(CurveBlock, SmoothingAndNearestPoint) {
    Array a;
    a.insertPoint(at(0, 0), -1);
    a.insertPoint(at(0.5f, 1), -1);
    a.insertPoint(at(1, 0), -1);
    a.smoothPointHandles(1, 0.5f);  // a maximum: both handles horizontal
    // Handles are fractions of their segment's box. The outgoing box starts at the peak, so y 0 is
    // the peak's height; the incoming box ends there, so the same height is y 1.
    EXPECT_EQ(a.points[1].OV.x, 0.5f);
    EXPECT_EQ(a.points[1].OV.y, 0.0f);
    EXPECT_EQ(a.points[1].IV.x, 0.5f);
    EXPECT_EQ(a.points[1].IV.y, 1.0f);

    Array rising;
    rising.insertPoint(at(0, 0), -1);
    rising.insertPoint(at(0.5f, 0.5f), -1);
    rising.insertPoint(at(1, 1), -1);
    rising.points[1].flags |= UnoSpline::PF_SELECTED;
    rising.smoothSelectedHandles(0.5f);
    // On a straight rise the handles lie along the line, at length 0.5.
    EXPECT_NEAR(rising.points[1].OV.x, rising.points[1].OV.y, 1e-6);
    // The length is measured in those fractions, so x and y are each 0.5 / sqrt(2), about 0.354.
    EXPECT_NEAR(std::hypot(rising.points[1].OV.x, rising.points[1].OV.y), 0.5f, 1e-6);

    const UnoSpline::BezierSegment line{{0, 0}, {1.0f / 3, 0}, {2.0f / 3, 0}, {1, 0}};
    // Starts at a value no distance can have, so an output that is never written fails the check
    // below.
    float d = -1;
    const float t = UnoSpline::nearestPointOnSegment(line, &d, {0.25f, 0.5f});
    EXPECT_NEAR(t, 0.25f, 1e-3);
    EXPECT_NEAR(d, 0.5f, 1e-4);
}

}  // namespace
