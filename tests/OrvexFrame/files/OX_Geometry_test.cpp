/*
 * Checks the rectangle arithmetic with small numbers that can be followed by hand: conversions and
 * unions, alignment to a reference, and finding the resize handle under a point. Rectangles are x,
 * y, width and height, with y growing downwards, except where corners are stored in the same four
 * fields.
 */
#include <gtest/gtest.h>

#include "OrvexFrame/files/OX_Geometry.h"

namespace {

void expectRect(const OX_Rect& r, float x, float y, float w, float h) {
    EXPECT_FLOAT_EQ(r.x, x);
    EXPECT_FLOAT_EQ(r.y, y);
    EXPECT_FLOAT_EQ(r.w, w);
    EXPECT_FLOAT_EQ(r.h, h);
}

}  // namespace

TEST(OX_Rect, CornerAndPointOperations) {
    OX_Rect r;
    // The points may come in any order: the smaller coordinates become the origin, and the sizes
    // are 5 - 2 and 7 - 1.
    r.fromPoints({5, 1}, {2, 7});
    expectRect(r, 2, 1, 3, 6);

    OX_Rect corners;
    // In corner form w and h hold the right and bottom edges: 2 + 3 and 1 + 6.
    corners.toCorners(OX_Rect{2, 1, 3, 6});
    expectRect(corners, 2, 1, 5, 7);
    OX_Rect back;
    back.fromCorners(corners);
    expectRect(back, 2, 1, 3, 6);

    OX_Rect rounded;
    rounded.roundOut(OX_Rect{0.5f, 0.5f, 1.0f, 1.0f});
    expectRect(rounded, 0, 0, 2, 2);
    // Edges are rounded, not sizes: left -0.5 goes to -1 and right 2.5 to 3, so the width is 4.
    rounded.roundOut(OX_Rect{-0.5f, 2.25f, 3.0f, 0.5f});
    expectRect(rounded, -1, 2, 4, 1);

    OX_Rect u{0, 0, 10, 10};
    u.unite(OX_Rect{5, -5, 20, 5});
    expectRect(u, 0, -5, 25, 15);
    u.includePoint({-3, 40});
    expectRect(u, -3, -5, 28, 45);
}

TEST(OX_Rect, AlignToReference) {
    const OX_Rect reference{100, 100, 50, 20};
    // Per axis, digit 1 ends at the near edge, 2 aligns near edges, 3 centres, 4 aligns far edges,
    // 5 starts at the far edge. For 4, x is 100 + 50 - 20 = 130.
    struct Case {
        int code;
        float x, y;
    } cases[] = {
        {21, 115, 105},      // 3 * 6 + 3: centred both ways
        {7, 80, 90},         // 1 * 6 + 1: left of it and above it
        {2 * 6 + 2, 100, 100},
        {4 * 6 + 4, 130, 110},
        {5 * 6 + 5, 150, 120},
        {0, 7, 8},           // nothing moves
        {-7, 7, 8},          // negative codes leave both
    };
    for (const Case& c : cases) {
        OX_Rect r{7, 8, 20, 10};
        r.alignTo(reference, c.code);
        EXPECT_FLOAT_EQ(r.x, c.x) << c.code;
        EXPECT_FLOAT_EQ(r.y, c.y) << c.code;
        EXPECT_FLOAT_EQ(r.w, 20) << c.code;
        EXPECT_FLOAT_EQ(r.h, 10) << c.code;
    }
}

// Handles count clockwise from the top left, 0 to 7; -1 means none.
TEST(OX_Rect, HitTestHandleFindsTheEightHandles) {
    const OX_Rect small{0, 0, 10, 10};  // handles of size 5
    struct Case {
        float x, y;
        int handle;
    } smallCases[] = {{0, 0, 0}, {5, 5, -1}, {9, 5, 3}, {5, 9, 5}, {5, 0, 1}, {0, 5, 7},
                      {10, 0, 2}, {10, 10, 4}, {0, 10, 6}, {11, 5, -1}, {-1, 0, -1}};
    for (const Case& c : smallCases) EXPECT_EQ(small.hitTestHandle({c.x, c.y}), c.handle) << c.x << "," << c.y;

    const OX_Rect large{0, 0, 20, 20};  // handles of size 7, edge handles from 7 (10 - 3)
    EXPECT_EQ(large.hitTestHandle({6, 6}), 0);
    EXPECT_EQ(large.hitTestHandle({8, 8}), -1);  // inside the inner rect
    EXPECT_EQ(large.hitTestHandle({14, 1}), 1);
    EXPECT_EQ(large.hitTestHandle({19, 19}), 4);
    EXPECT_EQ(large.hitTestHandle({6.5f, 15}), 6);
    // The left handle spans y 7 to 14 and the corner starts at 13, so both contain this point.
    EXPECT_EQ(large.hitTestHandle({6.5f, 13}), 7);  // the left handle wins over the corner
    EXPECT_EQ(large.hitTestHandle({1, 14}), 7);
}
