#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "OX_View/graphics/OX_PathClipping.h"
#include "OrvexFrame/std/LogCapture.h"

namespace {

// The square (0, 0) - (100, 100), counter-clockwise on screen: edge 0 runs
// from (100, 0) to (0, 0) (top), edge 1 down the left side, edge 2 along the
// bottom, edge 3 up the right side.
const std::vector<vec2> kSquare = {{0, 0}, {0, 100}, {100, 100}, {100, 0}};

bool contains(const std::vector<vec2>& path, vec2 p) {
    for (const vec2& q : path)
        if (std::fabs(q.x - p.x) < 1e-3f && std::fabs(q.y - p.y) < 1e-3f) return true;
    return false;
}

}  // namespace

TEST(PathClipping, ClassifyPoints) {
    int32_t e = 0;
    EXPECT_EQ(classifyPointInPolygon({50, 50}, kSquare, e, false), 1);
    EXPECT_EQ(classifyPointInPolygon({0, 50}, kSquare, e, false), 0);
    EXPECT_EQ(classifyPointInPolygon({100, 100}, kSquare, e, false), 0);
    e = 0;
    EXPECT_EQ(classifyPointInPolygon({50, -10}, kSquare, e, false), -1);
    EXPECT_EQ(e, 0);
    // Outside two edges: find best names the one whose middle it faces most.
    e = 0;
    EXPECT_EQ(classifyPointInPolygon({-30, -5}, kSquare, e, true), -1);
    EXPECT_EQ(e, 1);  // the left side, faced at t = -0.05 (the top at t = 1.3)
    e = 0;
    EXPECT_EQ(classifyPointInPolygon({-30, -5}, kSquare, e, false), -1);
    EXPECT_EQ(e, 0);  // the first such edge from the start index
}

TEST(PathClipping, WalkPolygonIndices) {
    struct Case {
        std::vector<int32_t> start;
        int32_t target;
        std::vector<int32_t> result;
    } cases[] = {
        {{}, 3, {3}},
        {{1}, 3, {1, 2, 3}},
        {{1}, 4, {1, 0, 5, 4}},  // three steps either way: downward
        {{1, 2, 3}, 2, {1, 2}},  // stepping back
        {{1, 2, 3}, 3, {1, 2, 3}},
        {{1, 2, 3}, 0, {1, 2, 3, 4, 5, 0}},  // three steps either way: upward here
        {{1, 2, 3}, 1, {1}},                 // turning back unwinds
        {{1, 2, 3}, 5, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        std::vector<int32_t> w = c.start;
        walkPolygonIndices(w, c.target, 6);
        EXPECT_EQ(w, c.result) << c.target;
    }
    // On an octagon: turning back unwinds to the start, then walks the other way.
    std::vector<int32_t> w = {2, 3, 4};
    walkPolygonIndices(w, 1, 8);
    EXPECT_EQ(w, (std::vector<int32_t>{2, 1}));
}

TEST(PathClipping, PathsInsideOutsideAndAcrossCorners) {
    std::vector<vec2> out;
    const std::vector<vec2> inside = {{10, 10}, {90, 10}, {50, 90}};
    ASSERT_TRUE(clipPathToPolygon(inside, kSquare, out));
    EXPECT_EQ(out, inside);

    // Around the polygon without entering it: nothing.
    out.clear();
    const std::vector<vec2> around = {{-50, -50}, {150, -50}, {150, 150}, {-50, 150}};
    velorin::test::StderrPieces quiet;
    ASSERT_TRUE(clipPathToPolygon(around, kSquare, out));
    EXPECT_TRUE(out.empty() || !contains(out, {-50, -50}));

    // Out through the right side and back in through the bottom: the shared
    // corner (100, 100) is inserted, once.
    out.clear();
    const std::vector<vec2> corner = {{50, 50}, {150, 50}, {150, 150}, {50, 150}, {50, 60}};
    ASSERT_TRUE(clipPathToPolygon(corner, kSquare, out));
    const std::vector<vec2> want = {{50, 50}, {100, 50}, {100, 100}, {50, 100}, {50, 60}};
    ASSERT_EQ(out.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(out[i].x, want[i].x, 1e-3) << i;
        EXPECT_NEAR(out[i].y, want[i].y, 1e-3) << i;
    }

    // A segment passing through from outside to outside gives both crossings,
    // the nearer to its start first.
    std::vector<int32_t> corners;
    int32_t entry = -1, exit = -1;
    out.clear();
    ASSERT_TRUE(resolveShootThrough({-10, 50}, {110, 50}, kSquare, out, corners, entry, exit));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_NEAR(out[0].x, 0, 1e-4);
    EXPECT_NEAR(out[1].x, 100, 1e-4);
    EXPECT_EQ(entry, 1);
    EXPECT_EQ(exit, 3);
    EXPECT_FALSE(resolveShootThrough({-10, -10}, {-20, 50}, kSquare, out, corners, entry, exit));
}

TEST(PathClipping, ShootThroughRecordsAtMostEightCrossings) {
    // A star-shaped (not convex) polygon crossed many times by one segment.
    std::vector<vec2> zigzag;
    for (int i = 0; i <= 12; ++i) zigzag.push_back({float(i * 10), i % 2 ? 20.0f : 80.0f});
    zigzag.push_back({120, 200});
    zigzag.push_back({0, 200});
    std::vector<vec2> out;
    std::vector<int32_t> corners;
    int32_t entry = -1, exit = -1;
    velorin::test::StderrPieces log;
    EXPECT_FALSE(resolveShootThrough({-5, 50}, {125, 50}, zigzag, out, corners, entry, exit));
    EXPECT_NE(log.text().find("ALERT resolveShootThrough numCrossingsFound != 0"), std::string::npos);
    EXPECT_TRUE(out.empty());
}

TEST(PathClipping, CrossingsAtTheOriginAndSuspiciousPoints) {
    // The polygon's corner sits at (0, 0): leaving through it is a real
    // crossing, not "none found".
    std::vector<vec2> out;
    const std::vector<vec2> path = {{20, 20}, {-20, -20}, {-20, 20}, {10, 30}};
    velorin::test::StderrFile log;
    ASSERT_TRUE(clipPathToPolygon(path, kSquare, out));
    EXPECT_TRUE(contains(out, {0, 0}));
    EXPECT_EQ(out.front(), (vec2{20, 20}));

    std::vector<vec2> jumps;
    appendClipPoint({0, 0}, jumps);
    appendClipPoint({2000, 0}, jumps);
    EXPECT_EQ(jumps.size(), 2u);
    const std::string text = log.text();
    EXPECT_NE(text.find("ZeroVector"), std::string::npos);
    EXPECT_NE(text.find("Large Jump 2000.00 0.00 - 0.00 0.00"), std::string::npos);

    velorin::test::StderrPieces small;
    EXPECT_FALSE(clipPathToPolygon({{1, 1}}, kSquare, out));
    EXPECT_FALSE(clipPathToPolygon(path, {{1, 1}}, out));
    const std::string smallText = small.text();
    EXPECT_NE(smallText.find("Path to small to clip"), std::string::npos);
    EXPECT_NE(smallText.find("Path to small to be clipping path"), std::string::npos);
}
