/*
 * Checks the two editor grids through their line positions, labels, snapping and unit conversion.
 * The regular grid repeats its divisions past x 1, while the harmonic one places harmonic n at
 * log2(n) / 10 and has to be prepared before its lines are read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "OrvexFrame/std/LogCapture.h"
#include "spline/editor/UNO_Grid.h"

namespace {

TEST(EditorGrid, RegularLinesLabelsAndUnits) {
    UNO_Grid_NormalizedAdjustable g;
    EXPECT_EQ(g.getNumLinesX(1), 5);
    EXPECT_EQ(g.xOfLine(3), 0.75f);
    char buffer[16];
    EXPECT_STREQ(g.getLabelX(5, buffer, sizeof buffer), "2.2");
    g.plainLabels = true;
    EXPECT_STREQ(g.getLabelX(5, buffer, sizeof buffer), "6");
    g.plainLabels = false;
    EXPECT_TRUE(g.isMajorLineX(8));
    EXPECT_FALSE(g.isMajorLineX(9));
    EXPECT_EQ(g.getNumLinesY(), 5);
    EXPECT_STREQ(g.getLabelY(1, buffer, sizeof buffer), "0.75");

    struct Snap {
        float x, y, sx, sy;
    };
    // X is held at 0 on the left but goes on past 1, while y is held at both ends.
    const Snap snaps[] = {
        {0.3f, 0.9f, 0.25f, 1.0f},
        {0.4f, 0.1f, 0.5f, 0.0f},
        {0.375f, 1.2f, 0.25f, 1.0f},  // a tie takes the lower line
        {-0.2f, -0.3f, 0.0f, 0.0f},
        {2.3f, 0.5f, 2.25f, 0.5f},
    };
    for (const Snap& s : snaps) {
        const vec2 r = g.snap(true, true, {s.x, s.y});
        EXPECT_FLOAT_EQ(r.x, s.sx) << s.x;
        EXPECT_FLOAT_EQ(r.y, s.sy) << s.y;
    }
    EXPECT_EQ(g.snap(true, false, {0.3f, 0.9f}).y, 0.9f);

    int32_t unit = 0;
    // 2.3 * 4 = 9.2 lines: two full groups and 1.2 lines, so group 3, position 2.2. Plain labels
    // give 9.2 + 1 = 10.2 and no group.
    vec2 u = g.toGridUnits(&unit, {2.3f, 0.5f});
    EXPECT_EQ(unit, 3);
    EXPECT_NEAR(u.x, 2.2f, 1e-5);
    EXPECT_FLOAT_EQ(u.y, 2.0f);
    g.plainLabels = true;
    unit = 0;
    u = g.toGridUnits(&unit, {2.3f, 0.5f});
    EXPECT_EQ(unit, 0);
    EXPECT_NEAR(u.x, 10.2f, 1e-5);

    // No divisions: kept at one, nothing divides by zero.
    g.setDivisionsX(0);
    g.setDivisionsY(-3);
    EXPECT_EQ(g.getDivisionsX(), 1);
    EXPECT_TRUE(std::isfinite(g.xOfLine(2)) && std::isfinite(g.yOfLine(1)));
    // With one division, each line begins a group.
    EXPECT_TRUE(g.isMajorLineX(3));
}

TEST(EditorGrid, HarmonicLines) {
    UNO_Grid_LogarithmicX g;
    // The closest lines, harmonics 1023 and 1024, are about 0.00014 apart, more than 0.0001, so
    // none is dropped.
    g.prepare(0.0001f, 1.0f);
    const auto& lines = g.lines();
    ASSERT_EQ(lines.size(), 1024u);  // every harmonic 1 .. 1024
    EXPECT_EQ(lines[0], 0.0f);
    EXPECT_FLOAT_EQ(lines[1], 0.1f);
    EXPECT_FLOAT_EQ(lines[2], float(std::log2(3.0) / 10));
    EXPECT_EQ(lines.back(), 1.0f);
    char buffer[16];
    EXPECT_STREQ(g.getLabelX(1, buffer, sizeof buffer), "2");
    EXPECT_STREQ(g.getLabelX(1023, buffer, sizeof buffer), "1024");
    EXPECT_STREQ(g.getLabelX(1024, buffer, sizeof buffer), "n/a");
    EXPECT_STREQ(g.getLabelX(-1, buffer, sizeof buffer), "n/a");
    // Indices outside the table give positions far off the curve instead of reading past its ends.
    EXPECT_EQ(g.xOfLine(-1), -1.0f);
    EXPECT_EQ(g.xOfLine(1024), 1000.0f);
    EXPECT_TRUE(g.isMajorLineX(1));
    EXPECT_TRUE(g.isMajorLineX(3));  // harmonic 4
    EXPECT_FALSE(g.isMajorLineX(2));
    EXPECT_FALSE(g.isMajorLineX(5000));
    EXPECT_EQ(g.getNumLinesX(7), 1024);

    // Snapping: the nearest line; at or left of 0, line 0.
    EXPECT_FLOAT_EQ(g.snap(true, false, {0.098f, 0.3f}).x, 0.1f);
    EXPECT_EQ(g.snap(true, false, {-0.5f, 0.3f}).x, 0.0f);
    int32_t unit = 7;
    const vec2 u = g.toGridUnits(&unit, {0.1f, 0.25f});
    // The inverse of the line formula: 2 ^ (0.1 * 10) = 2. This grid has no groups, so unit keeps
    // its 7.
    EXPECT_FLOAT_EQ(u.x, 2.0f);
    EXPECT_EQ(unit, 7);

    // Crowded lines thin out by octaves; another width is logged, same table.
    g.prepare(0.01f, 1.0f);
    const size_t thinned = g.lines().size();
    EXPECT_LT(thinned, 1024u);
    EXPECT_EQ(g.lines().back(), 1.0f);
    // Has to exist before the call that logs.
    velorin::test::StderrFile log;
    g.prepare(0.01f, 2.0f);
    // The message is matched letter by letter, so correcting its spelling means changing both
    // places.
    EXPECT_NE(log.text().find("UNO_Grid_LogarithmicX expects noramlized Curvewoidth of 1.0"), std::string::npos);
    EXPECT_EQ(g.lines().size(), thinned);
}

}  // namespace
