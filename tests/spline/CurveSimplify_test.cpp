/*
 * Checks curve simplification as a whole and through two of its steps, merging close points and
 * removing points by refitting. The passes work on selected points and change the curve in place,
 * so tests mark points first and keep copies where they need the original. Captured log text tells
 * which pass removed what. Further down, results are compared bit by bit with a stored fixture,
 * and a watch object follows the progress and can end the run early.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CurveKit.h"
#include "OrvexFrame/std/LogCapture.h"
#include "TestEnv.h"
#include "spline/UnoSpline_Array.h"

namespace {

using UnoSpline::Array;
using namespace curvekit;
using UnoSpline::PF_SELECTED;

void selectAll(Array& a) {
    for (int32_t i = 0; i < a.numPoints; ++i) a.points[i].flags |= PF_SELECTED;
}

TEST(CurveSimplify, NothingSelectedChangesNothing) {
    // The curve has candidates for removal, two points 0.005 apart and others on a line, so the
    // zero counts come from the missing selection.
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
    // Without the peak both ends stand at 0.1, so the curve at x = 0.5 would miss 0.55 by 0.45,
    // more than the 0.4 passed in.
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
    // Goes through the points by index, since smoothing by selection has nothing to work on yet.
    for (int32_t i = 0; i < arc.numPoints; ++i) arc.smoothPointHandles(i, 0.3f);
    arc.points[1].flags |= PF_SELECTED;
    // Copied first, because the refit overwrites this handle in place.
    const UnoSpline::Float2 before = arc.points[0].OV;
    EXPECT_EQ(arc.removePointsByRefit(1, 0.1f), 1);
    EXPECT_EQ(arc.numPoints, 4);
    EXPECT_NE(arc.points[0].OV, before);
    // The removed point stood at about 0.624; the refitted segment must still pass within 0.02 of
    // it.
    EXPECT_NEAR(arc.evaluate(true, 0.25f), 0.2f + 0.6f * std::sin(0.25f * 3.14159265f), 0.02f);
}

TEST(CurveSimplify, CloseSelectedPointsMerge) {
    Array a = curveOf({{0, 0}, {0.4f, 0.2f}, {0.405f, 0.205f}, {1, 1}});
    selectAll(a);
    // The two middle points are about 0.0071 apart, under the limit of 0.01, and merge at their
    // mean: x = (0.4 + 0.405) / 2 = 0.4025.
    EXPECT_EQ(a.mergeClosePoints(0.01f), 1);
    ASSERT_EQ(a.numPoints, 3);
    EXPECT_NEAR(a.points[1].XY.x, 0.4025f, 1e-6);
    EXPECT_NEAR(a.points[1].XY.y, 0.2025f, 1e-6);

    // Into the first point only y moves.
    Array b = curveOf({{0, 0}, {0.005f, 0.002f}, {1, 1}});
    selectAll(b);
    EXPECT_EQ(b.mergeClosePoints(0.01f), 1);
    // The mean would be 0.0025 in x, but the start of the curve must not move sideways; y does
    // become (0 + 0.002) / 2 = 0.001.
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

// Curves of every kind the passes treat differently: a smooth arc, lone
// selected points, noise, an envelope with a repeated x and steps with
// vertical segments.
struct Case { const char* name; UnoSpline::Array curve; };
UnoSpline::Point pointAt(float x, float y, bool selected) {
    UnoSpline::Point p = UnoSpline::Point::makeDefault();
    p.XY = {x, y};
    if (selected) p.flags = UnoSpline::PF_SELECTED;
    return p;
}
std::vector<Case> cases() {
    std::vector<Case> out;
    // Builds a curve from two functions of the index, one for the position and one for the
    // selection. The smooth flag decides whether handles are shaped or stay at their defaults.
    const auto make = [&](const char* name, int n, auto xy, auto selected, bool smooth) {
        UnoSpline::Array a;
        for (int i = 0; i < n; ++i) {
            const auto [x, y] = xy(i);
            a.insertPoint(pointAt(x, y, selected(i)), -1);
        }
        // Smoothing waits until all points are in, because a point's handles depend on its
        // neighbours.
        if (smooth) for (int32_t i = 0; i < a.numPoints; ++i) a.smoothPointHandles(i, 0.5f);
        a.sortByX(1);
        out.push_back({name, a});
    };
    const auto all = [](int) { return true; };
    make("arc", 12, [](int i) { const float x = float(i) / 11.0f; return std::pair<float, float>{x, 0.2f + 0.6f * std::sin(x * 3.0f)}; }, all, true);
    // Only odd points are selected, so no two neighbours are and there is no selected segment.
    make("lone", 11, [](int i) { const float x = float(i) / 10.0f; return std::pair<float, float>{x, 0.5f + 0.3f * std::sin(x * 5.0f)}; }, [](int i) { return i % 2 == 1; }, true);
    // Fixed numbers keep the input the same on each run, which a comparison by bits needs.
    static const float kNoise[] = {0.31f, 0.77f, 0.12f, 0.54f, 0.92f, 0.05f, 0.66f, 0.43f, 0.88f, 0.21f};
    make("noisy", 10, [](int i) { return std::pair<float, float>{float(i) / 9.0f, kNoise[i]}; }, all, false);
    // Points 3 and 4 share x = 6 at different heights, and x runs up to 16, well beyond the unit
    // box.
    make("envelope", 9, [](int i) { const float x = i == 4 ? 6.0f : float(i) * 2.0f; return std::pair<float, float>{x, i < 3 ? float(i) / 2.0f : 1.0f - float(i) / 9.0f}; }, all, true);
    // Integer division makes pairs: points 2 and 3 sit at x = 0.25 and 0.251, both at height 0.8.
    // Point 3 alone is unselected, which splits the selected run.
    make("steps", 10, [](int i) { return std::pair<float, float>{float(i / 2) / 4.0f + (i % 2 ? 0.001f : 0.0f), (i / 2) % 2 ? 0.8f : 0.2f}; }, [](int i) { return i != 3; }, false);
    return out;
}
// Copies the bytes because reading a float through an integer pointer is undefined. Bits also tell
// 0 from -0, which a comparison of values would not.
uint32_t bits(float f) { uint32_t u; std::memcpy(&u, &f, 4); return u; }
// One line per point: the bits of XY, IV, OV and the flags.
std::string describe(const Case& c, const UnoSpline::Array& a) {
    std::string s = std::string(c.name) + " " + std::to_string(a.numPoints) + "\n";
    char line[128];
    for (int32_t i = 0; i < a.numPoints; ++i) {
        const UnoSpline::Point& p = a.points[i];
        std::snprintf(line, sizeof line, "%08X %08X %08X %08X %08X %08X %04X\n", bits(p.XY.x), bits(p.XY.y), bits(p.IV.x),
                      bits(p.IV.y), bits(p.OV.x), bits(p.OV.y), unsigned(p.flags));
        s += line;
    }
    return s;
}

TEST(CurveSimplify, ResultsStayBitForBitWhatTheyWere) {
    // The fixture holds what the simplification gave before its search
    // learned to skip work that cannot change the result.
    std::string results;
    for (const Case& c : cases()) {
        // Simplified as a copy, since the call changes its argument.
        UnoSpline::Array a = c.curve;
        UnoSpline::simplifyCurve(a);
        results += describe(c, a);
    }
    // The fixture is one text for all curves in the order of cases(), so adding, renaming or
    // reordering a case changes what it must hold.
    EXPECT_EQ(results, velorin::test::readFile(velorin::test::fixturePath("spline/simplify_results.txt")));
}

// Stops after `allowed` reports.
class StopAfter : public UnoSpline::Watch {
public:
    explicit StopAfter(int allowed) : allowed(allowed) {}
    bool keepGoing(float done) override {
        // Progress may repeat a value but never go back, and it stays below 1 in every report.
        EXPECT_GE(done, last);
        EXPECT_LT(done, 1.0f);
        last = done;
        // Counts before comparing, so the report that is refused is counted as well: with 5
        // allowed, the sixth returns false and seen ends at 6.
        return ++seen <= allowed;
    }
    int allowed, seen = 0;
    float last = 0.0f;
};

TEST(CurveSimplify, AWatchFollowsItAndMayStopIt) {
    Array arc = curveOf({{0, 0.2f}, {0.2f, 0.5f}, {0.4f, 0.7f}, {0.6f, 0.75f}, {0.8f, 0.6f}, {1, 0.3f}});
    selectAll(arc);
    // All three start as copies of the same selected arc, so differences can come only from the
    // watch.
    Array whole = arc, watched = arc, stopped = arc;
    UnoSpline::simplifyCurve(whole);
    // The limit of about a billion reports is there so that this watch never stops the run.
    StopAfter patient(1 << 30);
    EXPECT_TRUE(UnoSpline::simplifyCurve(watched, &patient));
    EXPECT_GT(patient.seen, 20) << "every step of every search is seen";
    // Compares the bytes of the whole objects, including entries past numPoints, and not just the
    // visible points.
    EXPECT_EQ(std::memcmp(&watched, &whole, sizeof whole), 0) << "watching changes nothing";
    StopAfter impatient(5);
    EXPECT_FALSE(UnoSpline::simplifyCurve(stopped, &impatient));
    // Exactly one report beyond the allowed 5 shows that no further step was reported after the
    // refusal.
    EXPECT_EQ(impatient.seen, 6) << "it stops at once";
}

}  // namespace
