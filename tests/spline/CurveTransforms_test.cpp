/*
 * Exercises the editing operations of UnoSpline::Array and the free functions around them:
 * cutting, merging, pasting, guide combination, rescaling, mirroring and handle conversion. A test
 * builds a small curve from x,y pairs, edits it in place, then reads it back either point by point
 * through xs and ys or as a shape through evaluate. Exact equality is used where the points are
 * carried over or moved by exact fractions, and a tolerance where the result is interpolated. The
 * last test instead compares findCrossings with a plain reference search written here, which
 * samples both curves and bisects each change of side.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "CurveKit.h"
#include "spline/UnoSpline_Array.h"

namespace {

using UnoSpline::Array;
using UnoSpline::Float2;
using namespace curvekit;
using UnoSpline::PF_SELECTED;

// Only adds the flag, so points that were already selected stay selected. The indices are not
// checked and must be below numPoints.
void selectIndices(Array& a, std::vector<int> indices) {
    for (int i : indices) a.points[i].flags |= PF_SELECTED;
}

// At a cut that falls on a jump the outer point survives: of the pair at 0.25 the first (y 0.1)
// stays, of the pair at 0.75 the second (y 0.5). The two inner points and the one at 0.5 go.
TEST(CurveMerge, CutOutRange) {
    Array a = curveOf({{0, 0}, {0.25f, 0.1f}, {0.25f, 0.2f}, {0.5f, 0.3f}, {0.75f, 0.4f}, {0.75f, 0.5f}, {1, 0.6f}});
    a.cutOutRange(0.25f, 0.75f);
    EXPECT_EQ(xs(a), (std::vector<float>{0, 0.25f, 0.75f, 1}));
    EXPECT_EQ(ys(a), (std::vector<float>{0, 0.1f, 0.5f, 0.6f}));

    // Ends inside segments get points on the curve.
    Array ramp = curveOf({{0, 0}, {1, 1}});
    // Neither bound has a point of its own, so both are made by evaluating the ramp first: 0.2 and
    // 0.6 become points, with y equal to x on this line.
    ramp.cutOutRange(0.2f, 0.6f);
    EXPECT_EQ(xs(ramp), (std::vector<float>{0, 0.2f, 0.6f, 1}));
    EXPECT_NEAR(ramp.points[2].XY.y, 0.6f, 1e-6);

    // An empty curve has no segment to interpolate, so the cut must not create boundary points.
    Array empty;
    empty.cutOutRange(0.2f, 0.6f);
    EXPECT_EQ(empty.numPoints, 0);
}

TEST(CurveMerge, MergeCurveTable) {
    // The target: a flat line at 0.2 over 0..1 with five points.
    const Array target = curveOf({{0, 0.2f}, {0.25f, 0.2f}, {0.5f, 0.2f}, {0.75f, 0.2f}, {1, 0.2f}});

    // The bump covers 0.3 to 0.6, so the target loses its point at 0.5 and takes the three new
    // ones. Each bound appears once in the result, although a cut on its own would also leave
    // points at 0.3 and 0.6.
    Array a = target;
    Array bump = curveOf({{0.3f, 0.2f}, {0.4f, 0.9f}, {0.6f, 0.2f}});
    a.mergeCurve(bump, true);
    EXPECT_EQ(xs(a), (std::vector<float>{0, 0.25f, 0.3f, 0.4f, 0.6f, 0.75f, 1}));
    EXPECT_EQ(a.points[3].XY.y, 0.9f);
    EXPECT_NE(a.points[3].flags & PF_SELECTED, 0);
    // mergeCurve writes to its source as well: the points are marked selected there too, so a
    // caller must not expect the source back unchanged.
    for (int32_t i = 0; i < bump.numPoints; ++i) EXPECT_NE(bump.points[i].flags & PF_SELECTED, 0);

    // Reaching left of the target: cropped at the target's start.
    Array b = target;
    // The source starts at -0.5, but the merged curve must still begin at 0, while the peak at 0.1
    // lies inside the target and keeps its height of 0.7.
    Array early = curveOf({{-0.5f, 0.2f}, {0.1f, 0.7f}, {0.2f, 0.2f}});
    b.mergeCurve(early, true);
    EXPECT_EQ(b.points[0].XY.x, 0.0f);
    EXPECT_NEAR(b.evaluate(true, 0.1f), 0.7f, 1e-6);

    // Wholly right of it: only the source's flags change.
    Array c = target;
    Array late = curveOf({{2, 0}, {3, 1}});
    c.mergeCurve(late, true);
    EXPECT_EQ(xs(c), xs(target));
    EXPECT_NE(late.points[0].flags & PF_SELECTED, 0);

    // Without removeInside only the points inside the source's range go.
    Array d = target;
    // The source spans 0.45 to 0.55, so only the target's point at 0.5 is replaced; its neighbours
    // at 0.25 and 0.75 stay.
    Array inner = curveOf({{0.45f, 0.2f}, {0.55f, 0.8f}});
    d.mergeCurve(inner, false);
    EXPECT_EQ(xs(d), (std::vector<float>{0, 0.25f, 0.45f, 0.55f, 0.75f, 1}));

    // An empty source changes nothing; an empty target takes the source.
    Array e = target;
    Array none;
    e.mergeCurve(none, true);
    EXPECT_EQ(xs(e), xs(target));
    Array f;
    // A nonzero option set beforehand shows that the empty target takes over the points but keeps
    // its own options.
    f.options = UnoSpline::OPT_ENVELOPE;
    Array two = curveOf({{0, 0.5f}, {1, 0.5f}});
    f.mergeCurve(two, true);
    EXPECT_EQ(xs(f), (std::vector<float>{0, 1}));
    EXPECT_EQ(f.options, uint32_t(UnoSpline::OPT_ENVELOPE));
}

// Merging into a curve that already holds 256 points must respect that capacity. The other fields
// are given distinct values first, so a write running past the last point, or a wholesale copy of
// the source, would show up as a changed field.
TEST(CurveMerge, FullTargetStaysInsideTheBlock) {
    Array full;
    // Spreads the points evenly from 0.1 (i = 0) to 0.9 (i = 255), about 0.003 apart, leaving room
    // on the left for a source that starts at 0.
    for (int i = 0; i < 256; ++i) full.insertPoint(at(0.1f + 0.8f * float(i) / 255.0f, 0.5f), -1);
    full.morphType = 2;
    full.options = UnoSpline::OPT_CLOSE_SHAPE_LEFT;
    full.rangeFirst = 3;
    full.rangeLast = 40;
    full.reserved9252[5] = 0x5A;
    for (bool removeInside : {true, false}) {
        Array a = full;
        Array source = curveOf({{0, 0.1f}, {0.05f, 0.9f}, {0.5f, 0.9f}, {0.6f, 0.1f}});
        a.mergeCurve(source, removeInside);
        EXPECT_LE(a.numPoints, 256);
        EXPECT_EQ(a.morphType, 2u);
        EXPECT_EQ(a.options, uint32_t(UnoSpline::OPT_CLOSE_SHAPE_LEFT));
        EXPECT_EQ(a.rangeFirst, 3);
        EXPECT_EQ(a.rangeLast, 40);
        EXPECT_EQ(a.reserved9252[5], 0x5A);
        EXPECT_EQ(a.points[0].XY.x, 0.1f);  // the merge stays inside the target's span
        // The source is flat at 0.9 between 0.05 and 0.5, so 0.3 reads 0.9 only if the merged part
        // really replaced the target's 0.5.
        EXPECT_NEAR(a.evaluate(true, 0.3f), 0.9f, 1e-6);
    }
}

TEST(CurveTransforms, PasteIntoSelection) {
    // The whole curve: the source squeezed into the target's span, with the
    // source's settings.
    Array target = curveOf({{0, 0}, {0.5f, 1}});
    Array source = curveOf({{0, 0.2f}, {0.5f, 0.8f}, {1, 0.2f}});
    source.options = UnoSpline::OPT_CLOSE_SHAPE_RIGHT;
    source.morphType = 1;
    // Nothing is selected, so the source's 0..1 is scaled onto 0..0.5 and its middle point lands
    // at 0.25.
    target.pasteIntoSelection(source, true);
    EXPECT_EQ(xs(target), (std::vector<float>{0, 0.25f, 0.5f}));
    EXPECT_EQ(target.morphType, 1u);
    EXPECT_EQ(target.options, uint32_t(UnoSpline::OPT_CLOSE_SHAPE_RIGHT));

    // Two selected runs each get the source at the range they had.
    Array flat;
    for (int i = 0; i <= 10; ++i) flat.insertPoint(at(float(i) / 10.0f, 0.1f), -1);
    // The runs cover 0.1 to 0.3 and 0.6 to 0.8. The peak at the source's middle must therefore
    // show at 0.2 and 0.7, while 0.5 and 0.95 lie outside both runs and stay at 0.1.
    selectIndices(flat, {1, 2, 3, 6, 7, 8});
    Array bump = curveOf({{0, 0.1f}, {0.5f, 0.9f}, {1, 0.1f}});
    flat.pasteIntoSelection(bump, true);
    EXPECT_NEAR(flat.evaluate(true, 0.2f), 0.9f, 1e-6);
    EXPECT_NEAR(flat.evaluate(true, 0.7f), 0.9f, 1e-6);
    EXPECT_NEAR(flat.evaluate(true, 0.5f), 0.1f, 1e-6);
    EXPECT_NEAR(flat.evaluate(true, 0.95f), 0.1f, 1e-6);
}

TEST(CurveTransforms, CrossingsAndGuides) {
    const Array rising = curveOf({{0, 0}, {1, 1}});
    const Array falling = curveOf({{0, 1}, {1, 0}});
    // The lines y = x and y = 1 - x meet at 0.5; the result holds the x of each crossing.
    std::vector<float> c = UnoSpline::findCrossings(rising, falling, true);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_NEAR(c[0], 0.5f, 1e-6);
    EXPECT_TRUE(UnoSpline::findCrossings(rising, curveOf({{0, 2}, {1, 2}}), true).empty());

    // The curve is flat at 0.5; the guide rises through it at 0.5.
    const Array flat = curveOf({{0, 0.5f}, {1, 0.5f}});
    const Array guide = curveOf({{0, 0.2f}, {1, 0.8f}});
    Array maxed = flat;
    // Mode 1 keeps the higher curve and mode 0 the lower. The guide is 0.2 + 0.6x, so it reads
    // 0.35 at 0.25 and 0.65 at 0.75; the maximum is 0.5 then 0.65, the minimum 0.35 then 0.5.
    maxed.combineWithGuide(guide, 1);
    EXPECT_NEAR(maxed.evaluate(true, 0.25f), 0.5f, 1e-5);
    EXPECT_NEAR(maxed.evaluate(true, 0.75f), 0.65f, 1e-5);
    Array minned = flat;
    minned.combineWithGuide(guide, 0);
    EXPECT_NEAR(minned.evaluate(true, 0.25f), 0.35f, 1e-5);
    EXPECT_NEAR(minned.evaluate(true, 0.75f), 0.5f, 1e-5);
    // A guide on another span is laid over the curve's first.
    Array wide = flat;
    // Squeezed onto 0..1, this guide reads 0.65 at 0.75. Left on its own span it would read about
    // 0.31 there and the maximum would stay at 0.5.
    wide.combineWithGuide(curveOf({{0, 0.2f}, {4, 0.8f}}), 1);
    EXPECT_NEAR(wide.evaluate(true, 0.75f), 0.65f, 1e-5);

    // The guide lies above the whole curve, so the minimum is the curve itself and no points may
    // be added or moved.
    Array untouched = flat;
    untouched.combineWithGuide(curveOf({{0, 0.9f}, {1, 0.9f}}), 0);
    EXPECT_EQ(xs(untouched), xs(flat));
    EXPECT_EQ(ys(untouched), ys(flat));
}

TEST(CurveTransforms, RescaleMirrorInvert) {
    Array a = curveOf({{0, 0.2f}, {0.25f, 0.5f}, {0.5f, 0.1f}, {1, 0.9f}});
    // Maps points 1 to 3 from 0.25..1 onto 0.5..0.75. Point 2 was a third of the way along, at
    // 0.5, so it goes to 0.5 + 0.25 / 3, about 0.583.
    a.rescaleRangeX(1, 3, 0.5f, 0.75f);
    EXPECT_EQ(a.points[1].XY.x, 0.5f);
    EXPECT_NEAR(a.points[2].XY.x, 0.5f + 0.25f * 0.25f / 0.75f, 1e-7);
    EXPECT_EQ(a.points[3].XY.x, 0.75f);
    const Array before = a;
    a.rescaleRangeX(2, 1, 0, 1);  // last before first
    a.rescaleRangeX(1, 1, 0, 1);  // no span
    a.rescaleRangeX(0, 99, 0, 1);  // outside the points
    EXPECT_EQ(xs(a), xs(before));

    Array p = curveOf({{0, 0}, {0.5f, 0.5f}, {1, 1}});
    p.scaleFromPivot(0, 2, 0.5f, 0.5f);  // pivot 0.5, factor (1 - 0.5 + 0.5) / 1
    EXPECT_EQ(xs(p), (std::vector<float>{0, 0.5f, 1}));
    p.scaleFromPivot(0, 2, 0, 1);  // pivot 0, factor 2
    EXPECT_EQ(xs(p), (std::vector<float>{0, 1, 2}));

    // The points are unevenly spaced and the handles all differ, so a mirror that forgot to swap
    // the incoming and outgoing handles would change the shape and fail the comparison by
    // evaluate.
    Array m = curveOf({{0, 0.25f}, {0.25f, 0.75f}, {1, 0.5f}});
    m.points[0].OV = {0.125f, 0.875f};
    m.points[1].IV = {0.5f, 0.25f};
    m.points[1].OV = {0.375f, 0.0625f};
    m.points[2].IV = {0.75f, 0.5f};
    m.points[1].MV = {0.5f, 0.5f};
    m.points[1].flags |= UnoSpline::PF_MORPH_VECTOR;
    m.points[0].flags |= PF_SELECTED;
    const Array original = m;
    m.mirrorX();
    EXPECT_EQ(xs(m), (std::vector<float>{0, 0.75f, 1}));
    EXPECT_EQ(ys(m), (std::vector<float>{0.5f, 0.75f, 0.25f}));
    EXPECT_NE(m.points[0].flags & PF_SELECTED, 0);  // flags stay with the slot
    EXPECT_NE(m.points[1].flags & UnoSpline::PF_MORPH_VECTOR, 0);
    // The mirrored curve is the original read backwards.
    for (float x : {0.1f, 0.3f, 0.6f, 0.9f}) EXPECT_NEAR(m.evaluate(true, x), original.evaluate(true, 1 - x), 1e-5);
    m.mirrorX();
    // Twice is the identity, up to the rounding of 1 - h.
    const auto near = [](Float2 a, Float2 b) { return std::fabs(a.x - b.x) <= 1e-7f && std::fabs(a.y - b.y) <= 1e-7f; };
    for (int32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(m.points[i].XY, original.points[i].XY);
        EXPECT_TRUE(near(m.points[i].IV, original.points[i].IV)) << i;
        EXPECT_TRUE(near(m.points[i].OV, original.points[i].OV)) << i;
        EXPECT_EQ(m.points[i].MV, original.points[i].MV);
        EXPECT_EQ(m.points[i].flags, original.points[i].flags);
    }

    Array inv = curveOf({{0, 0.2f}, {0.3f, 0.9f}, {1, 0.4f}});
    const Array up = inv;
    // Each height becomes 1 - y, so 0.2 turns into 0.8. The samples between the points show that
    // the handles follow along.
    inv.invertY();
    EXPECT_NEAR(inv.points[0].XY.y, 0.8f, 1e-7);
    for (float x : {0.1f, 0.5f, 0.8f}) EXPECT_NEAR(inv.evaluate(true, x), 1 - up.evaluate(true, x), 1e-5);

    Array span = curveOf({{0, 0.2f}, {0.5f, 0.7f}, {1, 0.3f}});
    // Only the x extent of the other curve matters: 0..1 is mapped onto 2..6, so 0.5 becomes 2 + 4
    // * 0.5 = 4, and the heights are kept.
    span.matchSpanX(curveOf({{2, 0}, {6, 0}}));
    EXPECT_EQ(xs(span), (std::vector<float>{2, 4, 6}));
    EXPECT_EQ(ys(span), (std::vector<float>{0.2f, 0.7f, 0.3f}));
}

TEST(CurveTransforms, HandleFractions) {
    const Float2 from{1, 2}, to{3, 6};
    // A handle is stored as a fraction of the box between its two points. The box here is 2 wide
    // and 4 high, giving x = 1 + 0.25 * 2 = 1.5 and y = 2 + 0.75 * 4 = 5.
    const Float2 control = UnoSpline::handleToAbsolute(from, to, {0.25f, 0.75f});
    EXPECT_EQ(control, (Float2{1.5f, 5}));
    EXPECT_EQ(UnoSpline::absoluteToHandle(from, to, control), (Float2{0.25f, 0.75f}));
    // A zero box side gives 0.5 for that side, whatever the control point.
    EXPECT_EQ(UnoSpline::absoluteToHandle({1, 2}, {1, 4}, {7, 3}), (Float2{0.5f, 0.5f}));
}

}  // namespace

namespace {

// The crossings as the plain loop finds them: every sample evaluated.
std::vector<float> crossingsSampleBySample(const UnoSpline::Array& a, const UnoSpline::Array& b, bool upper) {
    // Both curves need at least one point, since the first and last are read without a check.
    const int32_t na = a.pointsInUse(), nb = b.pointsInUse();
    const double start = std::fmax(a.points[0].XY.x, b.points[0].XY.x);
    const double end = std::fmax(a.points[na - 1].XY.x, b.points[nb - 1].XY.x);
    const int64_t n = int64_t(std::trunc((end - start) * 1000000.0));
    const auto d = [&](double x) { return a.evaluate(upper, float(x)) - b.evaluate(upper, float(x)); };
    std::vector<float> out;
    // Curves that start out equal count as not above, so rising from there records a crossing near
    // the start while falling from there records none.
    bool above = d(start) > 0.0f;
    double lastAbove = start, lastBelow = start;
    // Bisects between a sample on the old side (lo) and one on the new side (hi). The midpoint
    // replaces whichever end shares its side, so the crossing stays bracketed. The search stops at
    // an exact zero or once no double lies between the ends.
    const auto refine = [&](double lo, double hi, bool rising) {
        double mid = lo;
        for (int k = 0; k < 100; ++k) {
            mid = (lo + hi) * 0.5;
            const float dm = d(mid);
            if (dm == 0.0f || mid == lo || mid == hi) break;
            ((dm < 0.0f) == rising ? lo : hi) = mid;
        }
        out.push_back(float(mid));
    };
    for (int64_t k = 1; k < n; ++k) {
        const double x = start + double(k) * (end - start) / double(n);
        const float v = d(x);
        // Differences from -1e-9 to 1e-10 belong to neither side. Curves that merely touch or run
        // together cause no crossing, and when one does follow, the bracket reaches back to the
        // last sample clearly on the other side.
        if (v > 1e-10f) {
            if (!above) refine(lastBelow, x, true), above = true;
            lastAbove = x;
        } else if (v < -1e-9f) {
            if (above) refine(lastAbove, x, false), above = false;
            lastBelow = x;
        }
    }
    return out;
}

TEST(CurveTransforms, CrossingsMatchTheSampleBySampleSearch) {
    // Wavy curves with shaped handles, jumps and different spans.
    UnoSpline::Array a, b;
    for (int i = 0; i <= 12; ++i) {
        UnoSpline::Point p = curvekit::at(0.25f * float(i) / 12.0f, 0.5f + 0.4f * std::sin(float(i) * 1.3f));
        p.OV = {0.2f + 0.05f * float(i % 3), 0.9f};
        p.IV = {0.7f, 0.1f * float(i % 4)};
        a.insertPoint(p, -1);
    }
    // The loop put a point at exactly 0.125 for i = 6; this one goes in after it, so the two share
    // an x and upper decides which height is read there.
    a.insertPoint(curvekit::at(0.125f, 0.95f), -1);  // a jump
    for (int i = 0; i <= 7; ++i) b.insertPoint(curvekit::at(0.02f + 0.3f * float(i) / 7.0f, 0.5f + 0.3f * std::cos(float(i) * 2.1f)), -1);
    for (bool upper : {true, false}) {
        const std::vector<float> expected = crossingsSampleBySample(a, b, upper);
        // Guards against a comparison that passes only because both searches found next to
        // nothing.
        EXPECT_GE(expected.size(), 3u);
        EXPECT_EQ(UnoSpline::findCrossings(a, b, upper), expected);
    }
}

}  // namespace
