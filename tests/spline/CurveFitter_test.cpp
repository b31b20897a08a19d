/*
 * Feeds samples to a fitter through simplifyPath, turns them into a curve with fitSpline or
 * resampleEvenly, and checks the curve left in the fitter's result. A fitter keeps its settings
 * and samples between calls, as the repeated resampling of one wave shows, so a case that needs
 * others makes its own. The last test leaves fitting aside and compares curve text with exact
 * strings, where a changed digit or space counts as a failure.
 */
#include "spline/UnoSpline_CurveFitter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "OrvexFrame/std/LogCapture.h"
#include "spline/UnoSpline_CurveText.h"

#include "CurveKit.h"

namespace {

using UnoSpline::CurveFitter;
using UnoSpline::Float2;
using curvekit::xs;

// Spaces n samples evenly over 0 to 1 with both ends included: for n = 101, i = 50 gives x = 0.5.
// n must be at least 2, because the step divides by n - 1.
std::vector<Float2> sampled(int n, float (*f)(float)) {
    std::vector<Float2> v;
    for (int i = 0; i < n; ++i) {
        const float x = float(i) / float(n - 1);
        v.push_back({x, f(x)});
    }
    return v;
}

TEST(CurveFitter, StraightSamplesNeedOnlyTheTwoEnds) {
    CurveFitter fit;
    fit.simplifyPath(sampled(101, [](float x) { return 0.2f + 0.5f * x; }));
    // Ten points are allowed, but the two ends already meet the tolerance: at x = 0.5 the line
    // gives 0.2 + 0.25 = 0.45.
    fit.fitSpline(10, 0.0001f);
    ASSERT_EQ(fit.result.numPoints, 2);
    EXPECT_NEAR(fit.result.evaluate(true, 0.5f), 0.45f, 1e-5);
}

TEST(CurveFitter, FitsACurveWithinItsPointBudget) {
    CurveFitter fit;
    fit.maxIterations = 30;
    const auto samples = sampled(400, [](float x) { return 0.5f + 0.4f * std::sin(6.2831853f * x); });
    fit.simplifyPath(samples);
    // A tolerance of 0 leaves the budget as the limit, so all 7 points are expected to be spent.
    fit.fitSpline(7, 0.0f);
    EXPECT_EQ(fit.result.numPoints, 7);
    for (size_t i = 0; i < samples.size(); i += 9)
        EXPECT_NEAR(fit.result.evaluate(true, samples[i].x), samples[i].y, 0.03) << samples[i].x;
    for (int i = 1; i < fit.result.numPoints; ++i) EXPECT_LT(fit.result.points[i - 1].XY.x, fit.result.points[i].XY.x);

    // A point target above the curve's capacity stops at 256 points.
    CurveFitter many;
    many.maxIterations = 1;
    // This sawtooth climbs and drops 37 times over the range, which gives the fit a reason to keep
    // adding points up to the capacity.
    many.simplifyPath(sampled(1000, [](float x) { return std::fmod(x * 37.0f, 1.0f); }));
    many.fitSpline(1000, 0.0f);
    EXPECT_LE(many.result.numPoints, 256);
    // The lower bound keeps a nearly empty curve from passing the check above.
    EXPECT_GT(many.result.numPoints, 100);

    CurveFitter empty;
    empty.fitSpline(5, 0.1f);
    EXPECT_EQ(empty.result.numPoints, 0);
}

TEST(CurveFitter, SampleSubsetsAndSparseSegments) {
    CurveFitter fit;
    fit.simplifyPath({{0, 0}, {0.1f, 0}, {0.2f, 0}, {0.3f, 0.9f}, {0.4f, 0}, {0.5f, 0}, {0.6f, 0}, {0.7f, 0},
                      {0.8f, 0}, {0.9f, 0}});
    // All ten samples lie in the range but only 3 may stay: both ends and the spike at 0.3, which
    // stands 0.9 above a chord running along y = 0.
    const auto subset = fit.getSampleSubset(3, 0.0f, 0.9f);
    ASSERT_EQ(subset.size(), 3u);
    EXPECT_EQ(subset[1].x, 0.3f);  // the sample farthest from the chord of the ends
    EXPECT_EQ(fit.getSampleSubset(100, 0.25f, 0.45f).size(), 3u);  // 0.2 .. 0.4
    // A range that starts on a sample takes none from its left, unlike 0.25 above, which brings in
    // 0.2.
    EXPECT_EQ(fit.getSampleSubset(100, 0.3f, 0.31f).size(), 1u);

    // A segment with only two samples gets its handles from its neighbours.
    CurveFitter sparse;
    sparse.simplifyPath({{0, 0}, {1, 1}});
    sparse.fitSpline(2, 0.0f);
    // The capture has to exist before the call whose message it is to hold.
    velorin::test::StderrFile capture;
    EXPECT_EQ(sparse.runApproximate(0, 0.0f), 0.0f);
    EXPECT_NE(capture.text().find("runApproximate 0 has only 2 subsamples"), std::string::npos);

    CurveFitter none;
    none.maxIterations = 0;
    none.simplifyPath(sampled(50, [](float x) { return x * x; }));
    // The two end points are set by hand because fitSpline is not run here. With no iterations
    // allowed, runApproximate reports -1 instead of an error size.
    none.result.numPoints = 2;
    none.result.points[0].XY = {0, 0};
    none.result.points[1].XY = {1, 1};
    EXPECT_EQ(none.runApproximate(0, 0.0f), -1.0f);
}

TEST(CurveFitter, ResampleEvenly) {
    CurveFitter line;
    line.simplifyPath(sampled(100, [](float x) { return 0.1f + 0.3f * x; }));
    line.resampleEvenly(10, 0.001f);
    ASSERT_EQ(line.result.numPoints, 2);
    // Handles are fractions of the box between two points, measured from its left point, so a
    // straight segment has its outgoing handle at one third and its incoming one at two thirds.
    EXPECT_EQ(line.result.points[1].IV.x, UnoSpline::twoThirds());
    EXPECT_EQ(line.result.points[0].OV.x, UnoSpline::oneThird());

    // Reduced until the count fits, whatever the tolerance and count asked.
    CurveFitter wave;
    wave.simplifyPath(sampled(300, [](float x) { return 0.5f + 0.4f * std::sin(25.0f * x); }));
    for (const auto& [count, tolerance] : std::vector<std::pair<int32_t, float>>{{12, 0.0f}, {0, -1.0f}, {1, 0.01f}}) {
        wave.resampleEvenly(count, tolerance);
        EXPECT_GE(wave.result.numPoints, 2);
        // For counts 0 and 1 both bounds meet at 2, so the curve must consist of exactly its two
        // ends.
        EXPECT_LE(wave.result.numPoints, std::max(count, 2));
    }
    // Never more points than the curve holds.
    wave.resampleEvenly(1000, 0.0f);
    EXPECT_EQ(wave.result.numPoints, 256);

    CurveFitter arc;
    arc.resampleByArcLength = true;
    // On a flat line arc length equals distance in x, so three points land at 0, 0.5 and 1.
    arc.simplifyPath(sampled(11, [](float) { return 0.5f; }));
    arc.resampleEvenly(3, 0.0f);
    EXPECT_EQ(xs(arc.result), (std::vector<float>{0, 0.5f, 1}));
    EXPECT_EQ(arc.result.points[1].IV.x, 0.0f);
    // Counts below 2 divide nothing by zero.
    for (int32_t count : {1, 0, -5}) {
        arc.resampleEvenly(count, 0.0f);
        EXPECT_EQ(xs(arc.result), (std::vector<float>{0, 1}));
    }
    arc.resampleAndSmooth(5, 0.0f);
    ASSERT_EQ(arc.result.numPoints, 5);
    EXPECT_EQ(arc.result.points[2].OV.x, 0.5f);  // flat: horizontal handles of tension 0.5
    EXPECT_EQ(arc.result.points[2].OV.y, 0.0f);

    CurveFitter empty;
    empty.resampleEvenly(5, 0.1f);
    EXPECT_EQ(empty.result.numPoints, 0);
}

TEST(CurveText, WritesHeaderAndPointLines) {
    UnoSpline::Array a;
    std::string text;
    EXPECT_EQ(UnoSpline::writeCurveText(text, a, false, 3), 0u);
    EXPECT_EQ(text, "// z-ka Bezier Curve\n// Version 1.0\nCurve ID = 3\n");

    UnoSpline::Point p = UnoSpline::Point::makeDefault();
    p.XY = {0.5f, 1.0f};
    a.insertPoint(p, -1);
    // Values are written as the hex bits of the float: 0.5 is 3F000000, and negative zero keeps
    // its sign as 80000000.
    p.XY = {1.0f, -0.0f};
    p.MV = {0.5f, 0.0f};
    p.flags = UnoSpline::PF_MORPH_VECTOR;
    a.insertPoint(p, -1);
    // This ID is above the signed 32-bit maximum of 2147483647, so it must be printed as unsigned.
    // In the text below the first point has no IV, the last no OV, and MV appears only with its
    // flag.
    UnoSpline::writeCurveText(text, a, false, 3000000000u);
    EXPECT_EQ(text,
              "// z-ka Bezier Curve\n// Version 1.0\nCurve ID = 3000000000\n"
              "PX XY = '3F000000/3F800000' OV = '3EAAAAAB/3EAAAAAB' \n"
              "PX XY = '3F800000/80000000' IV = '3F2AAAAB/3F2AAAAB' MV = '3F000000/0' \n");

    // Only the selected points, when some are selected and asked for.
    EXPECT_EQ(UnoSpline::writeCurveText(text, a, true, 1), 0u);
    a.points[1].flags |= UnoSpline::PF_SELECTED;
    EXPECT_EQ(UnoSpline::writeCurveText(text, a, true, 1), 1u);
    EXPECT_EQ(text.find("PX XY = '3F000000"), std::string::npos);
    EXPECT_NE(text.find("PX XY = '3F800000"), std::string::npos);
}

}  // namespace
