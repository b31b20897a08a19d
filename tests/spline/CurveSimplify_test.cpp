#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "CurveKit.h"
#include "OrvexFrame/std/LogCapture.h"
#include "spline/UnoSpline_Array.h"

namespace {

using UnoSpline::Array;
using namespace curvekit;
using UnoSpline::PF_SELECTED;

void selectAll(Array& a) {
    for (int32_t i = 0; i < a.numPoints; ++i) a.points[i].flags |= PF_SELECTED;
}

TEST(CurveSimplify, NothingSelectedChangesNothing) {
    Array a = curveOf({{0, 0}, {0.25f, 0.25f}, {0.5f, 0.5f}, {0.505f, 0.5f}, {1, 1}});
    velorin::test::StderrFile log;
    UnoSpline::simplifyCurve(a);
    const std::string text = log.text();
    EXPECT_NE(text.find("simplifyCurve!"), std::string::npos);
    EXPECT_NE(text.find("Pass 1 : 0 points removed"), std::string::npos);
    EXPECT_NE(text.find("Pass 2 : 0 single points removed"), std::string::npos);
    EXPECT_NE(text.find("Pass 3 : 0 points removed from selected segments"), std::string::npos);
    EXPECT_EQ(a.numPoints, 5);
}

TEST(CurveSimplify, RefitRemovesWhatOneSegmentCarries) {
    // Three selected points on a line: not a lone point, so pass 2 keeps the
    // middle one; pass 3 removes it at its first tolerance.
    Array line = curveOf({{0, 0.1f}, {0.5f, 0.5f}, {1, 0.9f}});
    selectAll(line);
    {
        velorin::test::StderrFile log;
        UnoSpline::simplifyCurve(line);
        const std::string text = log.text();
        EXPECT_NE(text.find("Pass 2 : 0 single points removed"), std::string::npos);
        EXPECT_NE(text.find("Pass 3 : 1 points removed from selected segments"), std::string::npos);
    }
    ASSERT_EQ(line.numPoints, 2);
    EXPECT_NEAR(line.evaluate(true, 0.5f), 0.5f, 0.01f);

    // A selected peak standing 0.4 above both unselected neighbours stays.
    Array peak = curveOf({{0, 0.1f}, {0.5f, 0.55f}, {1, 0.1f}});
    peak.points[1].flags |= PF_SELECTED;
    EXPECT_EQ(peak.removePointsByRefit(1, 0.4f), 0);
    EXPECT_EQ(peak.numPoints, 3);

    // A lone selected point on a smooth arc goes, and its neighbours take
    // the fitted handles.
    Array arc;
    for (int i = 0; i <= 4; ++i) {
        const float x = float(i) / 4.0f;
        arc.insertPoint(at(x, 0.2f + 0.6f * std::sin(x * 3.14159265f)), -1);
    }
    arc.smoothSelectedHandles(0.5f);  // nothing selected: a no-op
    for (int32_t i = 0; i < arc.numPoints; ++i) arc.smoothPointHandles(i, 0.3f);
    arc.points[1].flags |= PF_SELECTED;
    const UnoSpline::Float2 before = arc.points[0].OV;
    EXPECT_EQ(arc.removePointsByRefit(1, 0.1f), 1);
    EXPECT_EQ(arc.numPoints, 4);
    EXPECT_NE(arc.points[0].OV, before);
    EXPECT_NEAR(arc.evaluate(true, 0.25f), 0.2f + 0.6f * std::sin(0.25f * 3.14159265f), 0.02f);
}

TEST(CurveSimplify, CloseSelectedPointsMerge) {
    Array a = curveOf({{0, 0}, {0.4f, 0.2f}, {0.405f, 0.205f}, {1, 1}});
    selectAll(a);
    EXPECT_EQ(a.mergeClosePoints(0.01f), 1);
    ASSERT_EQ(a.numPoints, 3);
    EXPECT_NEAR(a.points[1].XY.x, 0.4025f, 1e-6);
    EXPECT_NEAR(a.points[1].XY.y, 0.2025f, 1e-6);

    // Into the first point only y moves.
    Array b = curveOf({{0, 0}, {0.005f, 0.002f}, {1, 1}});
    selectAll(b);
    EXPECT_EQ(b.mergeClosePoints(0.01f), 1);
    EXPECT_EQ(b.points[0].XY.x, 0.0f);
    EXPECT_NEAR(b.points[0].XY.y, 0.001f, 1e-7);

    // A two-point curve keeps both ends however close they are.
    Array ends = curveOf({{0, 0}, {0.001f, 0}});
    selectAll(ends);
    EXPECT_EQ(ends.mergeClosePoints(0.01f), 0);
    EXPECT_EQ(ends.numPoints, 2);

    // Unselected points never merge.
    Array loose = curveOf({{0, 0}, {0.4f, 0.2f}, {0.405f, 0.205f}, {1, 1}});
    EXPECT_EQ(loose.mergeClosePoints(0.01f), 0);
}

}  // namespace
