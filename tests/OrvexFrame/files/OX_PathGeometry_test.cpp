/*
 * Pins the numeric results of the path helpers: distances, simplification, outlines and nearest
 * segments. A path is a flat run of points in which one reserved coordinate pair divides the
 * sub-paths, so a single vector can hold several shapes. The vector functions work in place from a
 * start index, while the array functions report how many points or segments they produced, by
 * return value or through a parameter. Small shapes worked out by hand give the expected points,
 * and where a helper complains about its input the captured message is checked too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "OrvexFrame/files/OX_PathGeometry.h"
#include "OrvexFrame/std/LogCapture.h"

namespace {

const vec2 S = kPathSeparator;

// The size assert leaves only this helper, not the test that called it; it keeps the loop from
// indexing past the shorter vector.
void expectPath(const std::vector<vec2>& got, const std::vector<vec2>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_FLOAT_EQ(got[i].x, want[i].x) << i;
        EXPECT_FLOAT_EQ(got[i].y, want[i].y) << i;
    }
}

}  // namespace

TEST(PathGeometry, SeparatorIsRecognisedOnlyExactly) {
    EXPECT_TRUE(isPathSeparator(vec2{-10000.0f, -10000.0f}));
    EXPECT_EQ(std::bit_cast<uint32_t>(S.x), 0xC61C4000u);
    EXPECT_FALSE(isPathSeparator(vec2{-10000.0f, 5.0f}));
    // The neighbouring float towards zero already fails, so the match has no tolerance and a point
    // close to the mark stays an ordinary point.
    EXPECT_FALSE(isPathSeparator(vec2{std::nextafter(-10000.0f, 0.0f), -10000.0f}));
}

TEST(PathGeometry, SegmentDistancesAndRotation) {
    vec2 offset;
    // The foot of (5, 3) on the segment is (5, 0), so point minus foot is (0, 3); its y is
    // expected both in the return value and in the out parameter.
    const vec2 r = pathPointSegmentOffset({5, 3}, {0, 0}, {10, 0}, &offset);
    EXPECT_FLOAT_EQ(r.x, 0);
    EXPECT_FLOAT_EQ(r.y, 3);
    EXPECT_FLOAT_EQ(offset.y, 3);
    // Outside the ends the nearest end point counts: (-3, 4) to (0, 0) and (13, 4) to (10, 0) both
    // have sides 3 and 4, hence 5. The distance to the infinite line would be 4.
    EXPECT_FLOAT_EQ(pathDistanceToSegment({-3, 4}, {0, 0}, {10, 0}), 5);   // before the start
    EXPECT_FLOAT_EQ(pathDistanceToSegment({13, 4}, {0, 0}, {10, 0}), 5);   // beyond the end
    EXPECT_FLOAT_EQ(pathDistanceToSegment({3, 4}, {0, 0}, {0, 0}), 5);     // degenerate segment

    vec3 foot;
    // The infinite line, also beyond its ends.
    EXPECT_FLOAT_EQ(pointLineDistance3D({20, 0, 3}, &foot, {0, 0}, 0, {10, 0}, 0), 3);
    EXPECT_FLOAT_EQ(foot.x, 20);
    EXPECT_FLOAT_EQ(foot.z, 0);

    vec2 first, second;
    rotationVectors(&first, &second, 90);
    const vec2 v{1, 0};
    // The y row pairs crosswise: first goes with v.y and second with v.x. For v = (1, 0) the v.y
    // terms vanish, which leaves first.x near 0 and second.y near 1.
    const vec2 rotated{first.x * v.x + second.x * v.y, first.y * v.y + second.y * v.x};
    EXPECT_NEAR(rotated.x, 0, 1e-6);
    EXPECT_NEAR(rotated.y, 1, 1e-6);
}

TEST(PathGeometry, SimplifyPolyline) {
    std::vector<vec2> collinear = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}};
    simplifyPolyline(collinear, 0, 0.1f);
    expectPath(collinear, {{0, 0}, {4, 4}});

    // (10, 0) lies about 7.07 from the chord (0, 0)-(10, 10) and stays; (5, 0.05) lies only 0.05
    // from (0, 0)-(10, 0), under the tolerance of 0.1, and goes.
    std::vector<vec2> corner = {{0, 0}, {5, 0.05f}, {10, 0}, {10, 10}};
    simplifyPolyline(corner, 0, 0.1f);
    expectPath(corner, {{0, 0}, {10, 0}, {10, 10}});

    // Ends that coincide give no distance: every point stays.
    std::vector<vec2> loop = {{0, 0}, {1, 0}, {1, 1}, {0, 0}};
    simplifyPolyline(loop, 0, 0.5f);
    EXPECT_EQ(loop.size(), 4u);

    std::vector<vec2> empty;
    simplifyPolyline(empty, 0, 0.1f);
    EXPECT_TRUE(empty.empty());
    std::vector<vec2> single = {{1, 1}};
    simplifyPolyline(single, 0, 0.1f);
    EXPECT_EQ(single.size(), 1u);

    // A tolerance of 0 or less would split forever: the path stays as it is.
    for (float tolerance : {0.0f, -1.0f, -5.0f}) {
        std::vector<vec2> path = {{0, 0}, {1, 1}, {2, 2}};
        simplifyPolyline(path, 0, tolerance);
        EXPECT_EQ(path.size(), 3u) << tolerance;
        simplifyPolygons(path, 0, tolerance);
        EXPECT_EQ(path.size(), 3u) << tolerance;
    }
}

TEST(PathGeometry, RemoveClosePoints) {
    // A two-point sub-path goes, its separator stays: two separators in a row.
    std::vector<vec2> path = {{0, 0}, {10, 0}, {10, 10}, S, {50, 50}, {60, 50}, S, {0, 20}, {10, 20}, {5, 30}};
    removeClosePoints(path, 0, 3, 0.5f);
    expectPath(path, {{0, 0}, {10, 0}, {10, 10}, S, S, {0, 20}, {10, 20}, {5, 30}});

    // Distances are measured to the last kept point.
    std::vector<vec2> dense = {{0, 0}, {0.3f, 0}, {0.6f, 0}, {0.9f, 0}, {5, 5}};
    // 0.3 is too near to 0 and goes, 0.6 is far enough and stays, and 0.9 is then only 0.3 from
    // 0.6 and goes.
    removeClosePoints(dense, 0, 1, 0.5f);
    expectPath(dense, {{0, 0}, {0.6f, 0}, {5, 5}});

    std::vector<vec2> shortTail = {{0, 0}, {10, 0}, {10, 10}, S, {1, 1}};
    removeClosePoints(shortTail, 0, 3, 0.1f);
    expectPath(shortTail, {{0, 0}, {10, 0}, {10, 10}, S});
}

TEST(PathGeometry, SimplifyPolygonsRepairsOrReports) {
    std::vector<vec2> untouched = {S, {0, 0}, {1, 0}, {1, 1}};
    simplifyPolygons(untouched, 0, 0.0f);
    EXPECT_EQ(untouched.size(), 4u);

    // Leading separators are dropped together with (5, 0), which lies on the edge from (0, 0) to
    // (10, 0).
    std::vector<vec2> square = {S, S, {0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}};
    simplifyPolygons(square, 0, 0.125f);
    expectPath(square, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});

    // Nothing can go from two triangles: 3 points and a separator each make 8, the trailing
    // separator included.
    std::vector<vec2> twoShapes = {{0, 0}, {10, 0}, {0, 10}, S, {20, 0}, {30, 0}, {20, 10}, S};
    simplifyPolygons(twoShapes, 0, 0.125f);
    EXPECT_EQ(twoShapes.size(), 8u);

    // Too little left to fill: emptied.
    std::vector<vec2> tiny = {{0, 0}, {0.01f, 0}, {0, 0.01f}, {0.02f, 0.02f}};
    simplifyPolygons(tiny, 0, 0.125f);
    EXPECT_TRUE(tiny.empty());
}

// Thousands of sub-paths of three points all through one point (the fill of
// lines drawn through a centre) take the simplification quadratic time;
// past its work bound the points left are kept as they came. Nothing is
// lost either way: every sub-path stays, with its points in order, and a
// path of few points is simplified as it always was.
TEST(PathGeometry, SimplificationPastItsWorkBoundKeepsThePointsLeft) {
    std::vector<vec2> star;
    // The angle covers half a turn only, since each line reaches through the centre to the
    // mirrored point; a full turn would draw the lines twice.
    for (int i = 0; i < 5000; ++i) {
        const float a = 3.14159265f * static_cast<float>(i) / 5000.0f;
        const vec2 p{50.0f + 50.0f * std::cos(a), 50.0f + 50.0f * std::sin(a)};
        star.insert(star.end(), {p, vec2{100.0f, 100.0f} - p, p, S});
    }
    for (const bool polygons : {true, false}) {
        SCOPED_TRACE(polygons ? "polygons" : "polyline");
        std::vector<vec2> path = star;
        if (polygons)
            simplifyPolygons(path, 0, 0.125f);
        else
            simplifyPolyline(path, 0, 0.125f);
        EXPECT_EQ(std::count_if(path.begin(), path.end(), [](vec2 p) { return isPathSeparator(p); }), 5000);
        // What is kept comes in the order it came.
        size_t at = 0;
        // The index never moves back, so a kept point that occurs only earlier in the star drives
        // it to the end and the assert stops the test.
        for (const vec2& p : path) {
            while (at < star.size() && !(star[at] == p)) ++at;
            ASSERT_LT(at, star.size()) << "a point that was not in the path, or out of order";
        }
    }
    // Run after the large paths, this also shows that work spent in earlier calls does not count
    // against a later one.
    std::vector<vec2> square = {{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}};
    simplifyPolygons(square, 0, 0.125f);
    expectPath(square, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
}

TEST(PathGeometry, OptimizePath) {
    vec2 equal[] = {{1, 1}, {1, 1}};
    EXPECT_EQ(optimizePath(equal, 2, 0.5f, 0.1f), 1);
    vec2 pair[] = {{1, 1}, {2, 1}};
    EXPECT_EQ(optimizePath(pair, 2, 0.5f, 0.1f), 2);

    // Coinciding ends collapse to one point here, although (5, 5) is about 7.07 away;
    // simplifyPolyline keeps such a loop whole.
    vec2 backAndForth[] = {{0, 0}, {5, 5}, {0, 0}};
    EXPECT_EQ(optimizePath(backAndForth, 3, 0.5f, 0.1f), 1);

    // The last point survives even closer than the spacing to the last kept one.
    vec2 closeEnd[] = {{0, 0}, {10, 0}, {10.2f, 0.1f}};
    // The end is about 0.22 from (10, 0), under the spacing of 0.5. (10, 0) itself is about 0.1
    // off the chord, above the tolerance of 0.01, so three points remain.
    ASSERT_EQ(optimizePath(closeEnd, 3, 0.5f, 0.01f), 3);
    EXPECT_FLOAT_EQ(closeEnd[2].x, 10.2f);

    vec2 chord[] = {{0, 0}, {5, 0.01f}, {10, 0}, {10, 10}};
    ASSERT_EQ(optimizePath(chord, 4, 0.5f, 0.1f), 3);
    EXPECT_FLOAT_EQ(chord[1].x, 10);

    velorin::test::StderrPieces log;
    vec2 withNaN[] = {{0, 0}, {std::nanf(""), 1}, {10, 0}, {20, 0}};
    optimizePath(withNaN, 4, 0.5f, 0.1f);
    EXPECT_NE(log.text().find("optimizePath 1 is NaN"), std::string::npos);
}

TEST(PathGeometry, OutlinePolyline) {
    const vec2 line[] = {{0, 0}, {10, 0}};
    vec2 out[10];
    // The count goes in as the room in the output and comes back as the points written. A refused
    // call leaves 0 there, so it must be set again before the next call.
    int32_t count = 9;  // 2n + 5: too small
    {
        velorin::test::StderrPieces log;
        outlinePolyline(line, 2, out, count, 1.0f);
        EXPECT_EQ(count, 0);
        EXPECT_NE(log.text().find("too many points in outline path!"), std::string::npos);
    }
    count = 10;
    outlinePolyline(line, 2, out, count, 1.0f);
    ASSERT_EQ(count, 10);
    const float d = 1.0f / std::sqrt(2.0f);
    // The order runs from the tip of the start cap along the +y side, round the end cap and back
    // along the -y side. Three points per cap and two per path point give 2n + 6, here 10.
    const vec2 want[] = {{-1, 0}, {-d, d}, {0, 1}, {10, 1}, {10 + d, d}, {11, 0}, {10 + d, -d}, {10, -1}, {0, -1},
                         {-d, -d}};
    for (int i = 0; i < 10; ++i) {
        EXPECT_NEAR(out[i].x, want[i].x, 1e-5f) << i;
        EXPECT_NEAR(out[i].y, want[i].y, 1e-5f) << i;
    }
    // Inner points are offset along the normal of their neighbours' chord.
    const vec2 bend[] = {{0, 0}, {10, 0}, {20, 0}};
    vec2 out3[12];
    count = 12;
    outlinePolyline(bend, 3, out3, count, 2.0f);
    EXPECT_EQ(count, 12);
    // With n = 3 the indices 3 and 9 are the two sides of the middle point (10, 0), each offset by
    // the full 2.
    EXPECT_NEAR(out3[3].y, 2, 1e-6f);
    EXPECT_NEAR(out3[9].y, -2, 1e-6f);
}

TEST(PathGeometry, FindNearestPathSegments) {
    const vec2 p[] = {{0, 0}, {10, 0}, {20, 0}};
    // Room for two segments of two points, the most that these queries return.
    vec2 s[4];
    int32_t n = -1;
    findNearestPathSegments({-1, 1}, p, 3, s, n);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(s[0], p[0]);
    EXPECT_EQ(s[1], p[1]);
    findNearestPathSegments({21, 1}, p, 3, s, n);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(s[0], p[2]);
    EXPECT_EQ(s[1], p[1]);
    // The nearest point (10, 0) is an inner one, so both segments that meet there are reported,
    // each with the shared point second.
    findNearestPathSegments({9, 3}, p, 3, s, n);
    ASSERT_EQ(n, 2);
    EXPECT_EQ(s[0], p[0]);
    EXPECT_EQ(s[1], p[1]);
    EXPECT_EQ(s[2], p[2]);
    EXPECT_EQ(s[3], p[1]);

    velorin::test::StderrPieces log;
    // n still holds 2 from the query before, so the zero shows that a refused call writes the
    // count.
    findNearestPathSegments({0, 0}, nullptr, 3, s, n);
    EXPECT_EQ(n, 0);
    findNearestPathSegments({0, 0}, p, 0, s, n);
    EXPECT_EQ(n, 0);
    findNearestPathSegments({0, 0}, p, 1, s, n);
    EXPECT_EQ(n, 0);
    const std::string text = log.text();
    EXPECT_NE(text.find("NULL? Why would you do that?!"), std::string::npos);
    EXPECT_NE(text.find("numberOfPointsInPath = 0? Why would you do that?!"), std::string::npos);
    EXPECT_NE(text.find("no points in path found!"), std::string::npos);
}
