/*
 * Checks the coverage rasteriser pixel by pixel: partly covered edges, overlap rules, clipping,
 * shader and gradient colours, memory use and very long paths. Most tests fill through a small
 * Surface helper, while two also start a fill with beginRasterFill and then hand the path to
 * coverageFillPath themselves, in that order. Expected bytes are worked out by hand, with
 * fractions cut off rather than rounded. getRasterStat serves as the count of pixels painted so
 * far on a surface.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "AllocationCounter.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_CoverageRasteriser.h"
#include "OrvexFrame/files/OX_PathGeometry.h"
#include "OrvexFrame/std/OX_Memory.h"
#include "RenderTestKit.h"

using velorin::test::Pixel;
using velorin::test::pixelAt;

namespace {

// Put between points, this value ends one sub-path and starts the next.
const vec2 S = kPathSeparator;

// With y growing downwards, the default order runs right along the top and then down. The other
// order gives the same shape, and the difference only matters where shapes overlap.
std::vector<vec2> rect(float x0, float y0, float x1, float y1, bool clockwise = true) {
    if (clockwise) return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
}

// A context with a surface of its own, so tests cannot see each other's pixels. fill passes no
// shader, so the context's current colour is used.
struct Surface {
    OX_SoftwareContext c;
    explicit Surface(int w = 32, int h = 32) { c.setSurfaceSize(w, h); }
    void fill(const std::vector<vec2>& path) { c.fillPolygon(path.data(), static_cast<int32_t>(path.size()), nullptr); }
};

// Colours a pixel from its position: red grows with x, blue with y.
class PositionShader : public PathShader {
public:
    // The divisor matches a 32-pixel surface, which keeps the channels between 0 and 1. At x =
    // 31.5 red is 0.984, stored as 251.
    void shade(vec2 p, OX_Colour& c) override {
        c.red = p.x / 32.0f;
        c.green = 0.0f;
        c.blue = p.y / 32.0f;
        c.alpha = 1.0f;
    }
};

}  // namespace

TEST(CoverageRasteriser, HalfCoveredColumnsAndExactSquares) {
    Surface s;
    s.c.setColourComponents(0xFF0000FFu);
    s.fill(rect(10.5f, 10, 20.5f, 20));
    // Half of 255 is 127.5, cut to 127. Red is scaled along with alpha, so both bytes are equal.
    EXPECT_EQ(pixelAt(s.c, 10, 12), (Pixel{127, 0, 0, 127}));
    EXPECT_EQ(pixelAt(s.c, 20, 12), (Pixel{127, 0, 0, 127}));
    for (int x = 11; x <= 19; ++x) EXPECT_EQ(pixelAt(s.c, x, 12), (Pixel{255, 0, 0, 255})) << x;
    EXPECT_EQ(pixelAt(s.c, 21, 12), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(pixelAt(s.c, 9, 12), (Pixel{0, 0, 0, 0}));

    Surface exact;
    exact.c.setColourComponents(0x00FF00FFu);
    exact.fill(rect(10, 10, 20, 20));
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            // Edges on whole coordinates leave no partly covered pixels: 10 * 10 = 100 are painted
            // and their neighbours stay untouched.
            const bool inside = x >= 10 && x <= 19 && y >= 10 && y <= 19;
            EXPECT_EQ(pixelAt(exact.c, x, y), inside ? (Pixel{0, 255, 0, 255}) : (Pixel{0, 0, 0, 0})) << x << "," << y;
        }
    EXPECT_EQ(exact.c.getRasterStat(), 100);
}

TEST(CoverageRasteriser, OverlapsFillByDirection) {
    Surface same, opposite;
    for (Surface* s : {&same, &opposite}) s->c.setColourComponents(0x0000FFFFu);
    // The squares share the area from 12 to 20. Run in the same direction, their turns add up to 2
    // there and it is filled; in opposite directions they give 1 - 1 = 0 and it stays empty.
    // Outside the overlap either direction fills, as the pixel at 25 shows.
    std::vector<vec2> sameDir = rect(4, 4, 20, 20);
    sameDir.push_back(S);
    for (const vec2& p : rect(12, 12, 28, 28)) sameDir.push_back(p);
    same.fill(sameDir);
    std::vector<vec2> oppositeDir = rect(4, 4, 20, 20);
    oppositeDir.push_back(S);
    for (const vec2& p : rect(12, 12, 28, 28, false)) oppositeDir.push_back(p);
    opposite.fill(oppositeDir);
    EXPECT_EQ(pixelAt(same.c, 15, 15), (Pixel{0, 0, 255, 255}));      // overlap painted once
    EXPECT_EQ(pixelAt(opposite.c, 15, 15), (Pixel{0, 0, 0, 0}));       // a hole
    EXPECT_EQ(pixelAt(opposite.c, 6, 6), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(pixelAt(opposite.c, 25, 25), (Pixel{0, 0, 255, 255}));
}

TEST(CoverageRasteriser, OpaqueSpansOfFourAndFivePixelsGiveTheSameBytes) {
    Surface s;
    s.c.setColourComponents(0x336699FFu);
    s.fill(rect(2, 2, 6, 3));   // 4 pixels: blended
    s.fill(rect(2, 5, 7, 6));   // 5 pixels: stored directly
    for (int x = 2; x < 6; ++x) EXPECT_EQ(pixelAt(s.c, x, 2), (Pixel{0x33, 0x66, 0x99, 255}));
    for (int x = 2; x < 7; ++x) EXPECT_EQ(pixelAt(s.c, x, 5), (Pixel{0x33, 0x66, 0x99, 255}));
    EXPECT_EQ(s.c.getRasterStat(), 9);
}

TEST(CoverageRasteriser, DegenerateInputPaintsNothing) {
    Surface s;
    s.c.setColourComponents(0xFFFFFFFFu);
    s.fill({{1, 1}, {20, 20}});
    s.fill({{1, 5}, {10, 5}, {20, 5}});   // one horizontal line
    // One NaN coordinate is enough to drop the shape, although its other two points are valid.
    s.fill({{NAN, 1}, {20, 20}, {3, 30}});
    // The count says 5, but a null pointer must not be read.
    s.c.fillPolygon(nullptr, 5, nullptr);
    EXPECT_EQ(s.c.getRasterStat(), 0);

    // A lone point after the last separator, leading and doubled separators
    // change nothing.
    Surface a, b;
    a.c.setColourComponents(0xFFFFFFFFu);
    b.c.setColourComponents(0xFFFFFFFFu);
    a.fill({{3, 3}, {20, 5}, {8, 25}});
    b.fill({S, S, {3, 3}, {20, 5}, {8, 25}, S, S, {30, 30}});
    // Compares all 32 * 32 pixels at four bytes each, so even one different edge pixel would fail.
    EXPECT_EQ(0, std::memcmp(a.c.getPixels(), b.c.getPixels(), 32 * 32 * 4));
}

TEST(CoverageRasteriser, ShapesPastTheClipArePaintedFromItsEdge) {
    Surface s;
    s.c.setColourComponents(0xFFFFFFFFu);
    s.c.setClipRect(OX_Rect{8, 8, 16, 16});
    // The shape starts far left of and above the clip, and that part must still count as cover at
    // the clip's edge, so pixel (8, 8) is full. The edges at 12.5 and 10.5 leave column 12 and row
    // 10 half covered.
    s.fill(rect(-1000, -50.5f, 12.5f, 10.5f));
    EXPECT_EQ(pixelAt(s.c, 8, 8), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(pixelAt(s.c, 12, 9), (Pixel{127, 127, 127, 127}));
    EXPECT_EQ(pixelAt(s.c, 10, 10), (Pixel{127, 127, 127, 127}));
    EXPECT_EQ(pixelAt(s.c, 7, 8), (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(pixelAt(s.c, 8, 7), (Pixel{0, 0, 0, 0}));
    // Huge coordinates are handled without overflow.
    s.fill({{-3e30f, 9}, {3e30f, 9}, {3e30f, 22}, {-3e30f, 22}});
    EXPECT_EQ(pixelAt(s.c, 23, 21), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(pixelAt(s.c, 24, 21), (Pixel{0, 0, 0, 0}));
}

TEST(CoverageRasteriser, PerPixelColoursAtFullCoverageKeepTheirBytes) {
    // An opaque shader colour of 255 stays 255 (exact division by 255).
    Surface s;
    class White : public PathShader {
        void shade(vec2, OX_Colour& c) override { c.setRGBA(1, 1, 1, 1); }
    } white;
    // The context's colour is black, so white pixels prove that the shader's colour was used
    // instead.
    s.c.setColourComponents(0x000000FFu);
    const std::vector<vec2> r = rect(4, 4, 12, 12);
    s.c.fillPolygon(r.data(), 4, &white);
    EXPECT_EQ(pixelAt(s.c, 6, 6), (Pixel{255, 255, 255, 255}));
    EXPECT_EQ(s.c.getRasterStat(), 64);

    // The shader sees pixel + 0.5 - origin.
    Surface p;
    PositionShader position;
    // With the origin at zero, pixel 0 is shaded at 0.5 and pixel 31 at 31.5.
    p.c.setOrigin(0, 0);
    const std::vector<vec2> whole = rect(0, 0, 32, 32);
    p.c.fillPolygon(whole.data(), 4, &position);
    EXPECT_EQ(pixelAt(p.c, 0, 0), (Pixel{3, 0, 3, 255}));      // 0.5/32 * 255
    EXPECT_EQ(pixelAt(p.c, 31, 15), (Pixel{251, 0, 123, 255}));

    // An entry holds a column, its coverage and a colour, and column -1 marks it unused. Full
    // cover stores 255 and half cover of red stores 127 in red and alpha. The last entry sits
    // behind the unused one, so it is never reached.
    CoverageBatchEntry batch[4] = {{0, 1.0f, {255, 255, 255, 255}}, {1, 0.5f, {255, 0, 0, 255}}, {-1, 0, {}}, {3, 1, {}}};
    uint8_t row[16] = {};
    blendPixelBatch(row, batch);
    EXPECT_EQ(row[0], 255);
    EXPECT_EQ(row[4], 127);
    EXPECT_EQ(row[7], 127);
    EXPECT_EQ(row[12 + 3], 0);  // stops at the first unused entry
    // Entries that were painted are marked unused again, which leaves the batch ready for
    // refilling. The one behind the stop keeps its column.
    EXPECT_EQ(batch[0].x, -1);
    EXPECT_EQ(batch[3].x, 3);
}

TEST(CoverageRasteriser, GradientsFollowTheBoundingBox) {
    OX_ViewMan vm;
    auto* g = new OX_Colour(&vm, "g", 0x000000FFu);
    OX_Colour* white = velorin::test::addGradientElement(g, "w", 0xFFFFFFFFu, 1.0f);
    vm.addColour(g);

    Surface s(16, 16);
    s.c.setColour(g);
    s.fill(rect(0, 0, 16, 16));
    // Row y samples at y / 16 (top of the box 0, its bottom edge 1).
    for (int y = 0; y < 16; ++y) {
        // The gradient runs from black to white, so row 8 gives 8 / 16 * 255 = 127.5, cut to 127.
        const int v = static_cast<int>(y / 16.0f * 255.0f);
        EXPECT_EQ(pixelAt(s.c, 3, y), (Pixel{v, v, v, 255})) << y;
        EXPECT_EQ(pixelAt(s.c, 12, y), pixelAt(s.c, 3, y));
    }
    // A later change of the colour paints without a new setColour.
    white->setRGBAHex(0xFF0000FFu);
    s.fill(rect(0, 0, 16, 16));
    EXPECT_EQ(pixelAt(s.c, 3, 8), (Pixel{127, 0, 0, 255}));
    // A single row uses the gradient's start colour.
    Surface one(16, 16);
    one.c.setColour(g);
    one.fill(rect(0, 4, 16, 5));
    EXPECT_EQ(pixelAt(one.c, 3, 4), (Pixel{0, 0, 0, 255}));

    // A horizontal line samples per pixel.
    OX_CoverageRasteriser& r = *s.c.getRasteriser();
    s.c.clearSurface();
    s.c.beginRasterFill(nullptr);
    // Set by hand after the fill has begun and before the path is handed over. The line runs from
    // x 0 to 16 at a constant y, so column 8 samples the middle and a column looks the same in
    // every row.
    r.gradientInPixels = 1;
    r.gradientX0 = 0;
    r.gradientY0 = 0;
    r.gradientX1 = 16;
    r.gradientY1 = 0;
    coverageFillPath(r, rect(0, 0, 16, 16));
    EXPECT_EQ(pixelAt(s.c, 0, 5), (Pixel{0, 0, 0, 255}));
    EXPECT_EQ(pixelAt(s.c, 8, 5), (Pixel{127, 0, 0, 255}));
    EXPECT_EQ(pixelAt(s.c, 15, 9), pixelAt(s.c, 15, 2));
}

TEST(CoverageRasteriser, WarmFillsAllocateNothing) {
    Surface s(200, 200);
    s.c.setColourComponents(0x80FF40C0u);
    std::vector<vec2> star;
    for (int i = 0; i < 10; ++i) {
        const float a = static_cast<float>(i) * 2.513274f;  // 144 degrees: a pentagram
        star.push_back({100 + 90 * std::sin(a), 100 - 90 * std::cos(a)});
    }
    // The first fill may allocate its working storage. The repeats must manage with what it left
    // behind.
    s.fill(star);
    const OX_STD::MemoryStats before = OX_STD::memoryStats();
    long allocations = 0;
    {
        velorin::test::AllocationProbe probe;
        for (int i = 0; i < 20; ++i) s.fill(star);
        // Read while the probe still exists, and before the checks, so that only the twenty fills
        // are counted.
        allocations = probe.count();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(OX_STD::memoryStats().live, before.live);
}

TEST(CoverageRasteriser, PathsOfMoreThan32767PointsFill) {
    // Each edge of a square split into 10,000 pieces: 40,000 points.
    std::vector<vec2> dense;
    // The first corner is repeated at the end so that the fourth edge can read corners[e + 1].
    const vec2 corners[] = {{4, 4}, {28, 4}, {28, 28}, {4, 28}, {4, 4}};
    for (int e = 0; e < 4; ++e)
        for (int k = 0; k < 10000; ++k) {
            // t stops at 0.9999, so a corner is added only by the edge that starts there. The
            // total of 40,000 is more than a signed 16-bit index can hold.
            const float t = static_cast<float>(k) / 10000.0f;
            dense.push_back(corners[e] + (corners[e + 1] - corners[e]) * t);
        }
    Surface a, b;
    // Both surfaces get the same colour and the same start, so the path is the only difference.
    for (Surface* s : {&a, &b}) {
        s->c.setColourComponents(0x40C080FFu);
        s->c.beginRasterFill(nullptr);
    }
    coverageFillPath(*a.c.getRasteriser(), dense);
    coverageFillPath(*b.c.getRasteriser(), rect(4, 4, 28, 28));
    EXPECT_EQ(pixelAt(a.c, 16, 16), (Pixel{0x40, 0xC0, 0x80, 255}));
    // Splitting straight edges must not change a single byte, border pixels included.
    EXPECT_EQ(0, std::memcmp(a.c.getPixels(), b.c.getPixels(), 32 * 32 * 4));
}
