/*
 * Exercises the upkeep of a curve's point list: finding neighbours, inserting and cropping,
 * merging, measuring, fitting, and repairing a block's raw fields. Cases build small curves with
 * curveOf, often overwrite handles, flags or range fields directly, run one operation and then
 * check the points by index. The operations edit the curve in place, so cases that need the
 * earlier state copy the Array first. Expected indices depend on the order of points, including
 * points that share an x.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "CurveKit.h"
#include "spline/UnoSpline_Array.h"

namespace {

using UnoSpline::Array;
using UnoSpline::Point;

using curvekit::at;
using curvekit::curveOf;
using curvekit::xs;

// Neighbours are chosen by index order as well as by x, so points stacked at one x are stepped
// through one at a time.
TEST(CurveBlockTidy, NeighboursInX) {
    Array two = curveOf({{0, 0}, {1, 1}});
    EXPECT_EQ(two.findLeftNeighbourX(1), 0);
    EXPECT_EQ(two.findRightNeighbourX(0), 1);

    // x: 0, 0.3, 0.5, 0.5, 0.5, 0.8, 1
    Array a = curveOf({{0, 0}, {0.3f, 0}, {0.5f, 0.1f}, {0.5f, 0.2f}, {0.5f, 0.3f}, {0.8f, 0}, {1, 0}});
    EXPECT_EQ(a.findLeftNeighbourX(3), 2);   // an earlier point at the same x
    EXPECT_EQ(a.findLeftNeighbourX(2), 1);   // nothing earlier at 0.5: the nearest left
    EXPECT_EQ(a.findRightNeighbourX(3), 4);  // a later point at the same x
    EXPECT_EQ(a.findRightNeighbourX(4), 5);
    EXPECT_EQ(a.findLeftNeighbourX(1), 0);
    EXPECT_EQ(a.findRightNeighbourX(5), 6);
    // An index outside the curve reads nothing.
    EXPECT_EQ(a.findLeftNeighbourX(99), 0);
    // Out-of-range indices still return usable ones: the left search falls back to the first
    // point, the right search to the last, index 6 of seven points.
    EXPECT_EQ(a.findRightNeighbourX(-1), 6);
}

TEST(CurveBlockTidy, InsertPointAtXKeepsTheShape) {
    Array a = curveOf({{0, 0.1f}, {0.4f, 0.9f}, {1, 0.3f}});
    a.points[0].OV = {0.2f, 0.7f};
    a.points[1].IV = {0.9f, 0.6f};
    a.points[1].OV = {0.1f, 0.4f};
    a.points[2].IV = {0.5f, 0.95f};
    // This copy is the reference for the shape check below, because insertion also has to adjust
    // the handles of the points on either side.
    const Array before = a;
    std::vector<float> probe;
    for (int i = 1; i < 100; ++i) probe.push_back(float(i) / 100.0f);

    // 0, 0.4 and 1 already have a point, while 1.5 and -0.2 lie outside the curve. Both kinds must
    // be refused without changing the count.
    for (float x : {0.0f, 0.4f, 1.0f, 1.5f, -0.2f}) {
        EXPECT_FALSE(a.insertPointAtX(x)) << x;
        EXPECT_EQ(a.numPoints, 3);
    }
    ASSERT_TRUE(a.insertPointAtX(0.13f));
    ASSERT_TRUE(a.insertPointAtX(0.77f));
    ASSERT_EQ(a.numPoints, 5);
    EXPECT_EQ(a.points[1].XY.x, 0.13f);
    // The new points land in x order: 0, 0.13, 0.4, 0.77, 1, hence indices 1 and 3.
    EXPECT_EQ(a.points[3].XY.x, 0.77f);
    for (float x : probe) EXPECT_NEAR(a.evaluate(true, x), before.evaluate(true, x), 2e-5) << x;

    // A level segment gets even handles.
    Array flat = curveOf({{0, 0.5f}, {1, 0.5f}});
    // Both ends are at 0.5, so the segment has no height from which to derive a handle's y. The
    // expected handles are the plain one-third and two-thirds values.
    ASSERT_TRUE(flat.insertPointAtX(0.3f));
    EXPECT_EQ(flat.points[1].XY.y, 0.5f);
    EXPECT_EQ(flat.points[0].OV.x, UnoSpline::oneThird());
    EXPECT_EQ(flat.points[1].IV.y, UnoSpline::twoThirds());

    // The points sit at x 0 to 255, so 0.5 falls in a free gap and only the full capacity of 256
    // can cause the refusal.
    Array full;
    for (int i = 0; i < 256; ++i) full.insertPoint(at(float(i), 0), -1);
    EXPECT_FALSE(full.insertPointAtX(0.5f));
    EXPECT_EQ(full.numPoints, 256);
}

TEST(CurveBlockTidy, SplitAtRangeCropsToTheRange) {
    Array ramp = curveOf({{0, 0}, {1, 1}});
    // Neither 0.25 nor 0.75 has a point yet, so the crop has to create both. The old ends at 0 and
    // 1 disappear and the new ends must carry the first and last flags.
    ramp.splitAtRange(0.25f, 0.75f);
    ASSERT_EQ(ramp.numPoints, 2);
    EXPECT_EQ(ramp.points[0].XY.x, 0.25f);
    EXPECT_NEAR(ramp.points[0].XY.y, 0.25f, 1e-6);
    EXPECT_EQ(ramp.points[1].XY.x, 0.75f);
    EXPECT_NEAR(ramp.points[1].XY.y, 0.75f, 1e-6);
    EXPECT_NE(ramp.points[0].flags & UnoSpline::PF_FIRST, 0);
    EXPECT_NE(ramp.points[1].flags & UnoSpline::PF_LAST, 0);

    // A range reaching beyond the curve clamps nothing away.
    Array wide = curveOf({{0.2f, 0}, {0.5f, 1}, {0.8f, 0}});
    // No points are made up at 0 and 1, where the curve has none.
    wide.splitAtRange(0, 1);
    EXPECT_EQ(xs(wide), (std::vector<float>{0.2f, 0.5f, 0.8f}));
    // An empty range leaves an empty curve, not a broken one.
    wide.splitAtRange(0.9f, 0.1f);
    EXPECT_EQ(wide.numPoints, 0);
}

TEST(CurveBlockTidy, MergeCoincidentPointsTable) {
    // Jumps at both ends: the second point at 0 and the first at 1 stay.
    Array ends = curveOf({{0, 0.1f}, {0, 0.2f}, {0.5f, 0.5f}, {1, 0.7f}, {1, 0.8f}});
    ends.mergeCoincidentPoints();
    // Five points become three: the outermost of each end pair goes, leaving y 0.2, 0.5 and 0.7.
    ASSERT_EQ(ends.numPoints, 3);
    EXPECT_EQ(ends.points[0].XY.y, 0.2f);
    EXPECT_EQ(ends.points[2].XY.y, 0.7f);

    // Equal neighbours merge, the survivor taking the later out-handle.
    Array twins = curveOf({{0, 0}, {0.5f, 0.5f}, {0.5f, 0.5f}, {1, 1}});
    twins.points[2].OV = {0.25f, 0.75f};
    twins.mergeCoincidentPoints();
    ASSERT_EQ(twins.numPoints, 3);
    EXPECT_EQ(twins.points[1].OV.x, 0.25f);
    EXPECT_EQ(twins.points[1].OV.y, 0.75f);

    // A vertical run keeps its two ends.
    Array run = curveOf({{0, 0}, {0.5f, 0.1f}, {0.5f, 0.5f}, {0.5f, 0.9f}, {1, 1}});
    run.mergeCoincidentPoints();
    ASSERT_EQ(run.numPoints, 4);
    EXPECT_EQ(run.points[1].XY.y, 0.1f);
    EXPECT_EQ(run.points[2].XY.y, 0.9f);

    // Flags and the last out-handle are re-marked.
    Array marks = curveOf({{0, 0}, {0.5f, 1}, {1, 0}});
    // Plants a stray last flag on a middle point and removes the first flag from point 0.
    // Re-marking must correct both yet leave the user-facing selected flag alone.
    marks.points[1].flags |= UnoSpline::PF_LAST | UnoSpline::PF_SELECTED;
    marks.points[0].flags &= ~UnoSpline::PF_FIRST;
    marks.points[2].OV = {0.9f, 0.9f};
    marks.mergeCoincidentPoints();
    EXPECT_EQ(marks.points[0].flags, UnoSpline::PF_FIRST);
    EXPECT_EQ(marks.points[1].flags, UnoSpline::PF_SELECTED);
    EXPECT_EQ(marks.points[2].flags, UnoSpline::PF_LAST);
    EXPECT_EQ(marks.points[2].OV.x, UnoSpline::oneThird());

    Array empty;
    empty.mergeCoincidentPoints();
    EXPECT_EQ(empty.numPoints, 0);
}

// Closing adds a point at the far edge with the opposite end's y, which makes a vertical edge
// there. That added point must survive the rule that thins out jumps at the ends.
TEST(CurveBlockTidy, MergeCoincidentPointsClosesAndEnds) {
    Array right = curveOf({{0, 0.3f}, {0.5f, 0.9f}, {1, 0.7f}});
    right.options = UnoSpline::OPT_CLOSE_SHAPE_RIGHT;
    right.mergeCoincidentPoints();
    ASSERT_EQ(right.numPoints, 4);
    EXPECT_EQ(right.points[3].XY.x, 1.0f);
    EXPECT_EQ(right.points[3].XY.y, 0.3f);

    Array left = curveOf({{0, 0.3f}, {0.5f, 0.9f}, {1, 0.7f}});
    left.options = UnoSpline::OPT_CLOSE_SHAPE_LEFT;
    left.mergeCoincidentPoints();
    ASSERT_EQ(left.numPoints, 4);
    EXPECT_EQ(left.points[0].XY.x, 0.0f);
    // The new first point takes the last point's y, 0.7, and the former first point moves to index
    // 1.
    EXPECT_EQ(left.points[0].XY.y, 0.7f);
    EXPECT_EQ(left.points[1].XY.y, 0.3f);

    Array env = curveOf({{0, 0}, {0.4f, 1}, {0.8f, 0.5f}});
    env.options = UnoSpline::OPT_ENVELOPE;
    // These flags sit on the old last point, so the check on point 3 proves that the added end
    // point at (1, 0) inherits neither of them.
    env.points[2].flags |= UnoSpline::PF_SELECTED | UnoSpline::PF_LOOP_END;
    env.loopStartX = -1;
    env.loopEndX = 3;
    env.mergeCoincidentPoints();
    ASSERT_EQ(env.numPoints, 4);
    EXPECT_EQ(env.points[2].XY.x, 0.8f);
    EXPECT_EQ(env.points[2].XY.y, 0.5f);
    EXPECT_EQ(env.points[3].XY.x, 1.0f);
    EXPECT_EQ(env.points[3].XY.y, 0.0f);
    EXPECT_EQ(env.points[3].flags, UnoSpline::PF_LAST);
    // Loop positions are clamped to 0..1: -1 becomes 0 and 3 becomes 1.
    EXPECT_EQ(env.loopStartX, 0.0f);
    EXPECT_EQ(env.loopEndX, 1.0f);

    // A full curve gets no closing or end point.
    Array full;
    // First and last y differ and the curve ends above 0, so both options have a reason to add a
    // point; only the capacity stops them.
    for (int i = 0; i < 256; ++i) full.insertPoint(at(float(i) / 255.0f, i == 0 ? 0.3f : 0.7f), -1);
    full.options = UnoSpline::OPT_CLOSE_SHAPE_RIGHT | UnoSpline::OPT_ENVELOPE;
    full.mergeCoincidentPoints();
    EXPECT_LE(full.numPoints, 256);
}

TEST(CurveBlockTidy, BoundsAndFitting) {
    Array a = curveOf({{0, 0.5f}, {0.2f, 0.1f}, {0.6f, 0.9f}, {1, 0.4f}});
    OX_Rect r;
    a.getBoundsInto(r);
    EXPECT_FLOAT_EQ(r.x, 0);
    EXPECT_FLOAT_EQ(r.y, 0.1f);
    EXPECT_FLOAT_EQ(r.w, 1);
    // The height is highest minus lowest y: 0.9 - 0.1 = 0.8.
    EXPECT_FLOAT_EQ(r.h, 0.8f);

    // Point 0 is in the bounds even when the active range starts later.
    a.rangeFirst = 2;
    a.rangeLast = 2;
    a.getBoundsInto(r);
    EXPECT_FLOAT_EQ(r.x, 0);
    // Only points 0 and 2 count: x runs from 0 to 0.6 and y from 0.5 to 0.9. Including point 1
    // would make the height 0.8.
    EXPECT_FLOAT_EQ(r.w, 0.6f);
    EXPECT_FLOAT_EQ(r.h, 0.4f);

    Array flat = curveOf({{0, 0.4f}, {0.5f, 0.4f}, {2, 0.4f}});
    // Width 2 stretches to 100, a factor of 50, so x 0.5 maps to 10 + 25 = 35. The curve has no
    // height to scale, and its points go to the rectangle's y, 20.
    flat.fitToRect(OX_Rect{10, 20, 100, 50});
    for (int32_t i = 0; i < flat.numPoints; ++i) EXPECT_EQ(flat.points[i].XY.y, 20.0f);
    EXPECT_EQ(flat.points[0].XY.x, 10.0f);
    EXPECT_EQ(flat.points[1].XY.x, 35.0f);
    EXPECT_EQ(flat.points[2].XY.x, 110.0f);

    // Range fields left stale by a caller never reach past the points.
    Array stale = curveOf({{0, 0}, {1, 1}});
    stale.rangeFirst = 300;
    stale.rangeLast = 400;
    stale.fitToRect(OX_Rect{0, 0, 2, 2});
    EXPECT_EQ(stale.points[1].XY.x, 1.0f);

    const Array blocks[3] = {curveOf({{0, 0.2f}, {1, 0.6f}}), curveOf({{0, 0.9f}, {1, 0.1f}}),
                             curveOf({{0, 0.5f}})};
    // The leftover 7 shows that the output vectors are replaced, not appended to. A block with a
    // single point reports the same low and high.
    std::vector<float> lows{7}, highs;
    UnoSpline::collectYRanges(blocks, blocks + 3, lows, highs);
    EXPECT_EQ(lows, (std::vector<float>{0.2f, 0.1f, 0.5f}));
    ASSERT_EQ(highs.size(), 3u);
    EXPECT_FLOAT_EQ(highs[0], 0.6f);
    EXPECT_FLOAT_EQ(highs[1], 0.9f);
    EXPECT_FLOAT_EQ(highs[2], 0.5f);
}

}  // namespace

namespace {

TEST(CurveSanitize, RefusesForeignBlocksAndRepairsNumbers) {
    using UnoSpline::Array;
    const auto corrupt = [](void (*edit)(Array&)) {
        Array a = curvekit::curveOf({{0, 0}, {1, 1}});
        edit(a);
        return a;
    };
    // The unary plus turns each lambda into a plain function pointer, giving the list one common
    // element type. Each edit spoils a single header field, so each field must be enough for
    // refusal by itself.
    for (auto edit : {+[](Array& a) { a.tag = 0x41413A55; }, +[](Array& a) { a.version = 2; },
                      +[](Array& a) { a.byteSize = 9000; }, +[](Array& a) { a.pointStride = 40; },
                      +[](Array& a) { a.capacity = 512; }}) {
        Array a = corrupt(edit);
        const Array before = a;
        EXPECT_FALSE(UnoSpline::sanitize(a));
        // Comparing all bytes proves that a refused block is not partly repaired.
        EXPECT_EQ(std::memcmp(&a, &before, sizeof a), 0);
    }

    Array a = curvekit::curveOf({{0, 0}, {0.5f, 0.5f}, {1, 1}});
    a.curveId = 77;
    a.numPoints = 300;
    a.points[1].XY.y = NAN;
    a.points[1].IV.x = INFINITY;
    a.points[2].OV.y = -INFINITY;
    a.points[0].MV.x = NAN;
    a.loopEndX = NAN;
    a.rangeFirst = -4;
    a.rangeLast = 999;
    ASSERT_TRUE(UnoSpline::sanitize(a));
    // The count is cut to capacity, and the range is then held to that count, so 999 becomes 255.
    // Non-finite positions become 0, while handles return to their one-third or two-thirds
    // defaults.
    EXPECT_EQ(a.numPoints, 256);
    EXPECT_EQ(a.points[1].XY.y, 0.0f);
    EXPECT_EQ(a.points[1].IV.x, UnoSpline::twoThirds());
    EXPECT_EQ(a.points[2].OV.y, UnoSpline::oneThird());
    EXPECT_EQ(a.points[0].MV.x, 0.0f);
    EXPECT_EQ(a.loopEndX, 0.0f);
    EXPECT_EQ(a.rangeFirst, 0);
    EXPECT_EQ(a.rangeLast, 255);
    EXPECT_EQ(a.curveId, 77u);  // the reserved words are the writers' own

    Array b;
    b.numPoints = -3;
    b.rangeLast = -7;
    ASSERT_TRUE(UnoSpline::sanitize(b));
    EXPECT_EQ(b.numPoints, 0);
    // An empty curve has its range end at -1, one below the first index, so a loop from first to
    // last runs zero times.
    EXPECT_EQ(b.rangeLast, -1);
}

}  // namespace
