#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "OX_View/graphics/OX_SplineArray.h"
#include "OrvexFrame/std/LogCapture.h"

namespace {

const vec2 kSplineBreak = kPathSeparator;

std::vector<BezierSegment> arc(float sweep) {
    std::vector<BezierSegment> a;
    velorin::test::StderrPieces quiet;  // every piece logs two lines
    appendArcSegments(a, {0, 0}, {10, 0}, sweep);
    return a;
}

}  // namespace

TEST(SplineArray, FlatteningSegments) {
    std::vector<vec2> path;
    // Starting where it ends: nothing, whatever the controls.
    appendBezierPoints(path, BezierSegment{{1, 1}, {50, 0}, {0, 50}, {1, 1}});
    EXPECT_TRUE(path.empty());

    // A straight diagonal: its start and its end only.
    appendBezierPoints(path, straightSegment({0, 0}, {30, 60}));
    ASSERT_EQ(path.size(), 2u);
    EXPECT_EQ(path[1], (vec2{30, 60}));
    appendBezierPoints(path, straightSegment({30.05f, 60}, {60, 30}));  // starts within 0.1
    EXPECT_EQ(path.size(), 3u);

    // A straight horizontal segment is sampled; its points stay on the line.
    std::vector<vec2> horizontal;
    appendBezierPoints(horizontal, straightSegment({0, 5}, {10, 5}));
    EXPECT_EQ(horizontal.size(), 5u);  // the start and 4 points (5 steps)
    for (const vec2& p : horizontal) EXPECT_FLOAT_EQ(p.y, 5);

    std::vector<vec2> curve;
    appendBezierPoints(curve, BezierSegment{{0, 0}, {300, 500}, {700, -500}, {1000, 0}});
    EXPECT_EQ(curve.size(), 256u);  // the start and 255 points
    EXPECT_NEAR(curve.back().x, 1000, 1e-2);  // the last sample lies close to t = 1

    std::vector<BezierSegment> splines = {straightSegment({0, 0}, {10, 10}), separatorRecord(),
                                          straightSegment({20, 0}, {30, 10}), separatorRecord()};
    std::vector<vec2> flat;
    flattenSplineArray(flat, splines);
    // The straight test compares the control ratios exactly, so a translated
    // straight segment may be sampled; its points still lie on the line.
    ASSERT_GE(flat.size(), 6u);
    EXPECT_TRUE(isPathSeparator(flat[2]));
    EXPECT_TRUE(isPathSeparator(flat.back()));
    for (size_t i = 3; i + 1 < flat.size(); ++i) EXPECT_NEAR(flat[i].y, flat[i].x - 20, 1e-4) << i;
}

TEST(SplineArray, ClosingHolesAndSubPaths) {
    std::vector<BezierSegment> a = {straightSegment({0, 0}, {10, 0}), straightSegment({20, 0}, {30, 0}),
                                    separatorRecord(), straightSegment({50, 50}, {60, 50})};
    closeHolesInSplineArray(a);
    ASSERT_EQ(a.size(), 5u);
    EXPECT_EQ(a[1].p0, (vec2{10, 0}));
    EXPECT_FLOAT_EQ(a[1].c1.x, 10 + 10.0f / 3.0f);
    EXPECT_FLOAT_EQ(a[1].c2.x, 20 - 10.0f / 3.0f);
    EXPECT_EQ(a[1].p3, (vec2{20, 0}));
    EXPECT_TRUE(isSeparatorRecord(a[3]));  // never joined across a separator
    EXPECT_EQ(a[4].p0, (vec2{50, 50}));

    // Closing: a triangle missing its last side gets it before its separator;
    // a closed square gets nothing.
    std::vector<BezierSegment> shapes = {straightSegment({0, 0}, {10, 0}), straightSegment({10, 0}, {0, 10}),
                                         separatorRecord(),
                                         straightSegment({20, 20}, {30, 20}), straightSegment({30, 20}, {30, 30}),
                                         straightSegment({30, 30}, {20, 20}), separatorRecord()};
    closeSplineSubPaths(shapes, true);
    ASSERT_EQ(shapes.size(), 8u);
    EXPECT_EQ(shapes[2].p0, (vec2{0, 10}));
    EXPECT_EQ(shapes[2].p3, (vec2{0, 0}));
    EXPECT_TRUE(isSeparatorRecord(shapes[3]));
    EXPECT_TRUE(isSeparatorRecord(shapes[7]));

    std::vector<BezierSegment> open = shapes;
    closeSplineSubPaths(open, false);
    EXPECT_EQ(open.size(), shapes.size());
}

TEST(SplineArray, ArcsComeInPiecesOfAtMostNinetyDegrees) {
    EXPECT_EQ(arc(0).size(), 0u);
    EXPECT_EQ(arc(360).size(), 4u);
    EXPECT_EQ(arc(100).size(), 2u);
    EXPECT_EQ(arc(-200).size(), 3u);

    const std::vector<BezierSegment> quarter = arc(90);
    ASSERT_EQ(quarter.size(), 1u);
    const BezierSegment& q = quarter[0];
    EXPECT_EQ(q.p0, (vec2{10, 0}));
    EXPECT_NEAR(q.p3.x, 0, 1e-5);
    EXPECT_NEAR(q.p3.y, 10, 1e-5);  // positive sweeps turn towards +y
    EXPECT_NEAR(q.c1.x, 10, 1e-5);
    EXPECT_NEAR(q.c1.y, 5.5228f, 1e-3);
    EXPECT_NEAR(q.c2.x, 5.5228f, 1e-3);
    EXPECT_NEAR(q.c2.y, 10, 1e-5);
    // The pieces join exactly and stay on the circle.
    const std::vector<BezierSegment> full = arc(360);
    for (size_t i = 1; i < full.size(); ++i) EXPECT_EQ(full[i].p0, full[i - 1].p3);
    for (const BezierSegment& s : full) {
        const vec2 mid = bezierPoint(s, 0.5f);
        EXPECT_NEAR(std::sqrt(mid.x * mid.x + mid.y * mid.y), 10, 0.01);
    }
    velorin::test::StderrPieces log;
    std::vector<BezierSegment> a;
    appendArcSegments(a, {0, 0}, {10, 0}, 45);
    const std::string text = log.text();
    EXPECT_NE(text.find("end "), std::string::npos);
    EXPECT_NE(text.find("rotate"), std::string::npos);
}

TEST(SplineArray, SolveCubic) {
    struct Case {
        float a, b, c, d;
        std::vector<float> roots;
    } cases[] = {
        {0, 0, 0, 1, {}},
        {0, 0, 2, -1, {0.5f}},
        {0, 1, 0, -1, {1.0f, -1.0f}},
        {0, 1, 0, 1, {}},
        {1, -6, 11, -6, {3.0f, 1.0f, 2.0f}},
        {1, 0, 0, -8, {2.0f}},
    };
    for (const Case& k : cases) {
        float roots[3];
        const int32_t n = solveCubic(roots, k.a, k.b, k.c, k.d);
        ASSERT_EQ(n, static_cast<int32_t>(k.roots.size())) << k.a << " " << k.b << " " << k.c << " " << k.d;
        for (int32_t i = 0; i < n; ++i) EXPECT_NEAR(roots[i], k.roots[i], 1e-3f) << i;
    }
}

TEST(SplineArray, ClipToAConvexPolygon) {
    // The square (0, 0) - (100, 100), counter-clockwise on screen.
    const std::vector<vec2> square = {{0, 0}, {0, 100}, {100, 100}, {100, 0}};
    std::vector<BezierSegment> inside = {straightSegment({10, 10}, {90, 50})};
    const BezierSegment before = inside[0];
    clipSplineArrayToPolygon(inside, square);
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(inside[0].p3, before.p3);

    std::vector<BezierSegment> outside = {straightSegment({150, 10}, {190, 50}), separatorRecord()};
    clipSplineArrayToPolygon(outside, square);
    ASSERT_EQ(outside.size(), 1u);
    EXPECT_TRUE(isSeparatorRecord(outside[0]));

    std::vector<BezierSegment> leaving = {straightSegment({50, 50}, {150, 50})};
    clipSplineArrayToPolygon(leaving, square);
    ASSERT_EQ(leaving.size(), 1u);
    EXPECT_NEAR(leaving[0].p3.x, 100, 0.01);
    EXPECT_NEAR(leaving[0].p3.y, 50, 0.01);

    // A curve that leaves and comes back keeps its two inside parts.
    std::vector<BezierSegment> arch = {BezierSegment{{20, 80}, {20, -60}, {80, -60}, {80, 80}}};
    clipSplineArrayToPolygon(arch, square);
    ASSERT_EQ(arch.size(), 2u);
    EXPECT_EQ(arch[0].p0, (vec2{20, 80}));
    EXPECT_NEAR(arch[0].p3.y, 0, 0.05);
    EXPECT_NEAR(arch[1].p0.y, 0, 0.05);
    EXPECT_EQ(arch[1].p3, (vec2{80, 80}));
    EXPECT_LT(arch[0].p3.x, arch[1].p0.x);
}
