#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewStatusInfo.h"
#include "OrvexFrame/std/LogCapture.h"
#include "ShapeTestKit.h"
#include "skin/OX_ShapeStar.h"
#include "skin/OX_StrokeTestShapes.h"

TEST(OX_ShapeStar, PointCountsFollowCornersAndBow) {
    OX_ViewMan vm;
    OX_ShapeStar star(&vm, 0);
    EXPECT_EQ(std::string(star.getName()).rfind("Star Shape ", 0), 0u);
    vec2 p[OX_ShapeStar::kMaxStarPoints];
    const OX_Rect bounds{0, 0, 100, 100};
    struct Case {
        float corner, bow;
        int32_t count;
    } cases[] = {{0, 0, 5}, {0, 80, 5}, {20, 0, 50}, {20, 50, 100}, {2, 0, 5}, {1000, 100, 100}};
    for (const Case& k : cases) {
        star.cornerRadius = k.corner;
        star.edgeBow = k.bow;
        EXPECT_EQ(star.getOutline(p, bounds, OX_ShapeStar::kMaxStarPoints, 0, 0), k.count) << k.corner << " " << k.bow;
    }
    // With no rounding: the regular polygon, the first vertex at three o'clock.
    star.cornerRadius = 0;
    star.getOutline(p, bounds, 10, 0, 0);
    EXPECT_NEAR(p[0].x, 100.0f, 1e-4f);
    EXPECT_NEAR(p[0].y, 50.0f, 1e-4f);
    // The bowed star has more points than 40: its 5 plain vertices instead;
    // maxPoints below numEdges: nothing.
    star.cornerRadius = 20;
    star.edgeBow = 50;
    star.minAngle = star.maxAngle = 90;
    ASSERT_EQ(star.getOutline(p, bounds, 40, 0, 0), 5);
    EXPECT_NEAR(p[0].x, 50.0f, 1e-4f);
    EXPECT_NEAR(p[0].y, 100.0f, 1e-4f);
    EXPECT_EQ(star.getOutline(p, bounds, 4, 0, 0), 0);
    // The bowed edges bend towards the centre: every edge point lies inside
    // the plain pentagon's circumcircle.
    ASSERT_EQ(star.getOutline(p, bounds, OX_ShapeStar::kMaxStarPoints, 0, 0), 100);
    for (int i = 0; i < 100; ++i) EXPECT_LE(std::hypot(p[i].x - 50, p[i].y - 50), 50.001f) << i;
    EXPECT_LT(std::hypot(p[15].x - 50, p[15].y - 50), 45.0f);
}

TEST(OX_ShapeStar, EditingScriptLinesAndHostileEdgeCounts) {
    OX_ViewMan vm;
    OX_ShapeStar star(&vm, 0);
    star.setName("star");
    EXPECT_EQ(star.parameterCount(), 6);
    EXPECT_STREQ(star.parameterName(5), "outline");
    EXPECT_STREQ(star.parameterName(6), "huh?");
    star.editParameter(2, 100);
    EXPECT_EQ(star.numEdges, 23.0f);
    EXPECT_EQ(vm.getStatusInfo(1)->getText(), "numEdges: 23.00");
    star.editParameter(0, -1000);
    EXPECT_EQ(star.minAngle, -360.0f);

    star.outlineWidth = 2.5f;
    const std::string text = writtenBlock(star);
    EXPECT_NE(text.find("\nGR_PROPERTY graphic='star' name='minAngle' id='0' value='-360.00'\nGR_PROPERTY "
                        "graphic='star' name='maxAngle' id='0' value='0.00'\nGR_PROPERTY graphic='star' "
                        "name='numEdges' id='0' value='23.00'"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("name='outlineWidth' id='0' value='2.50'"), std::string::npos);
    EXPECT_EQ(text.find("Exposure"), std::string::npos);

    // A thousand edges from a script: kept at 23, drawn without overrun.
    star.setProperty("numEdges", 0, "1000");
    EXPECT_EQ(star.numEdges, 23.0f);
    star.setProperty("edgeBow", 0, "100");
    star.setProperty("cornerRadius", 0, "50");
    OX_Colour fill(nullptr, "f", 0xFFD040FFu), line(nullptr, "l", 0x000000FFu);
    star.setColour(0, &fill);
    star.setColour(1, &line);
    star.numEdges = 1000;  // as if set past the reader
    ShapeRecorder c;
    star.drawShape(&c, OX_Rect{0, 0, 100, 100}, nullptr, nullptr, 0.5f, 0, 0.5f);
    ASSERT_EQ(c.of("fillPolygon").size(), 1u);
    EXPECT_EQ(c.of("fillPolygon")[0].points.size(), 460u);
    EXPECT_EQ(c.of("fillPolygon")[0].rgba & 0xFF, 0x7Fu);  // the fill is faded
    ASSERT_EQ(c.of("strokePath").size(), 1u);
    EXPECT_EQ(c.of("strokePath")[0].rgba, 0x000000FFu);  // the outline is not
    EXPECT_EQ(c.of("strokePath")[0].width, 2.5f);
    star.setProperty("numEdges", 0, "nan");
    EXPECT_EQ(star.numEdges, 3.0f);
}

TEST(OX_CellShape, StepsEverySixthDrawAndRestarts) {
    OX_ViewMan vm;
    OX_CellShape cells(&vm, 0);
    EXPECT_STREQ(cells.getTypeName(), "Cell Shape");
    EXPECT_EQ(cells.parameterCount(), 6);
    cells.radius1 = 1;
    cells.radius2 = 1;
    // The grid starts random in [0, 1); the first draw restarts it (restart
    // 1 differs from the reset value 0) and steps.
    OX_SoftwareContext c;
    c.setSurfaceSize(16, 16);
    cells.drawScaled(&c, OX_Rect{0, 0, 16, 16}, 0);
    EXPECT_EQ(cells.restart, 0.0f);
    for (int i = 0; i < 256; i += 17)
        for (int j = 0; j < 256; j += 31) {
            const float v = cells.cell(i, j);
            EXPECT_TRUE(v == 0.0f || v == 1.0f) << v;  // a step moves each cell by 1 within 0..1
        }
    // A lone 1 among zeros. Span 2 takes the offsets -2..1 with
    // k^2 + l^2 <= 4: weight 1 within radius 1, -1 beyond. The mean is just
    // below 0, so every cell whose total is 0 rises; those that see the 1
    // at weight -1 fall.
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j) cells.setCell(i, j, 0.0f);
    cells.setCell(100, 100, 1.0f);
    for (int draw = 0; draw < 5; ++draw) cells.drawScaled(&c, OX_Rect{0, 0, 16, 16}, 0);
    EXPECT_EQ(cells.cell(0, 0), 0.0f);  // five draws without a step
    cells.drawScaled(&c, OX_Rect{0, 0, 16, 16}, 0);  // the sixth steps
    struct Expect {
        int row, column;
        float value;
    } expected[] = {{100, 100, 1}, {100, 101, 1}, {101, 101, 0}, {102, 100, 0}, {98, 100, 1}, {0, 0, 1}};
    for (const Expect& e : expected) EXPECT_EQ(cells.cell(e.row, e.column), e.value) << e.row << "," << e.column;
    // Rows and columns wrap around: the 1 at (0, 0) is a diagonal neighbour
    // of (255, 255).
    for (int i = 0; i < 256; ++i)
        for (int j = 0; j < 256; ++j) cells.setCell(i, j, 0.0f);
    cells.setCell(0, 0, 1.0f);
    cells.step();
    EXPECT_EQ(cells.cell(255, 255), 0.0f);
    EXPECT_EQ(cells.cell(254, 254), 1.0f);

    // Unbounded radii from a script are kept within 1..50.
    cells.setProperty("radius1", 0, "1000000000");
    cells.setProperty("radius2", 0, "-4");
    EXPECT_EQ(cells.radius1, 50.0f);
    EXPECT_EQ(cells.radius2, 1.0f);
    // Restart: any other value re-randomises on the next draw.
    cells.setProperty("restart", 0, "2.5");
    cells.radius1 = cells.radius2 = 1;
    cells.drawScaled(&c, OX_Rect{0, 0, 16, 16}, 0);
    EXPECT_EQ(cells.restart, 0.0f);
}

TEST(StrokeTestShapes, MiterOutlineAndRing) {
    OX_ViewMan vm;
    OX_MiterTest miter(&vm, 0);
    OX_RingTest ring(&vm, 0);
    EXPECT_EQ(miter.parameterCount(), 11);
    EXPECT_EQ(ring.parameterCount(), 12);
    EXPECT_STREQ(miter.parameterName(1), "y1");
    EXPECT_STREQ(ring.parameterName(11), "Radius");
    EXPECT_EQ(ring.findParameter("Line Width"), 10);
    EXPECT_EQ(ring.findParameter("line width"), -1);

    OX_Colour blue(nullptr, "b", 0x3060C0FFu);
    miter.setColour(0, &blue);
    ring.setColour(0, &blue);
    OX_Shape::setDrawLogging(true);
    velorin::test::StderrFile log;
    ShapeRecorder c;
    miter.drawScaled(&c, OX_Rect{0, 0, 100, 100}, 0);
    ring.x[2] = ring.y[2] = 50;
    ring.radius = 20;
    ring.drawScaled(&c, OX_Rect{0, 0, 100, 100}, 0);
    const std::string text = log.text();
    OX_Shape::setDrawLogging(false);
    EXPECT_NE(text.find("painting Miter Test"), std::string::npos);
    EXPECT_NE(text.find("painting Ring Test"), std::string::npos);
    // The stroke along the diagonal: its middle is blue, the orange outline
    // runs along its edges.
    const OX_PackedColour mid = c.getPixels()[50 * 100 + 50];
    EXPECT_GT(mid.b, 150);
    bool orange = false;
    for (int x = 0; x < 100 && !orange; ++x) {
        const OX_PackedColour p = c.getPixels()[30 * 100 + x];
        orange = p.r > 200 && p.g > 80 && p.g < 180 && p.b < 60;
    }
    EXPECT_TRUE(orange);
    // The ring around the centre at radius 20.
    EXPECT_GT(c.getPixels()[50 * 100 + 70].a, 0);
    EXPECT_EQ(c.getPixels()[50 * 100 + 60].a, 0);

    miter.lineWidth = 4;
    miter.setName("mt");
    EXPECT_NE(writtenBlock(miter).find("name='Line Width' id='0' value='4.00'"), std::string::npos);
    EXPECT_EQ(writtenBlock(miter).find("name='x1'"), std::string::npos);
}
