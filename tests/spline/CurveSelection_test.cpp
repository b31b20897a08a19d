/*
 * Tests what depends on point flags: finding selected ranges, moving, evaluating and changing a
 * selection, and keeping loop marks in order. Cases build a small curve, set the flags directly,
 * call one operation and compare the flags or coordinates it leaves behind. A selected segment is
 * marked on its left point, separately from the points themselves, so both kinds of flag have to
 * be kept in step. Tables of cases rebuild the curve for each row, because the operations change
 * it in place.
 */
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
using UnoSpline::PF_LOOP_END;
using UnoSpline::PF_LOOP_START;
using UnoSpline::PF_SEGMENT_SELECTED;
using UnoSpline::PF_SELECTED;

Array tenPoints() {
    Array a;
    for (int i = 0; i < 10; ++i) a.insertPoint(at(float(i) / 9.0f, 0.5f), -1);
    return a;
}

void selectOnly(Array& a, std::vector<int> indices) {
    // Segment flags are cleared too, since getSelectedRanges sets them and old ones would carry
    // over into the next case.
    for (int32_t i = 0; i < a.numPoints; ++i) a.points[i].flags &= ~(PF_SELECTED | PF_SEGMENT_SELECTED);
    for (int i : indices) a.points[i].flags |= PF_SELECTED;
}

std::vector<int> selected(const Array& a) {
    std::vector<int> v;
    for (int32_t i = 0; i < a.numPoints; ++i)
        if (a.points[i].flags & PF_SELECTED) v.push_back(i);
    return v;
}

TEST(CurveSelection, SelectedRanges) {
    Array a = tenPoints();
    selectOnly(a, {2, 3, 4, 7});
    std::vector<int32_t> ranges;
    // A range is a first and a last index and needs two neighbours. Points 2 to 4 form one, while
    // point 7 stands alone and is not reported. False means that a real range was found.
    EXPECT_FALSE(a.getSelectedRanges(ranges));
    EXPECT_EQ(ranges, (std::vector<int32_t>{2, 4}));
    EXPECT_NE(a.points[2].flags & PF_SEGMENT_SELECTED, 0);
    EXPECT_NE(a.points[3].flags & PF_SEGMENT_SELECTED, 0);
    // Point 4 ends the range, so the segment to its right is not selected.
    EXPECT_EQ(a.points[4].flags & PF_SEGMENT_SELECTED, 0);

    for (const std::vector<int>& sel : {std::vector<int>{}, std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
                                        std::vector<int>{1, 5}}) {
        selectOnly(a, sel);
        ranges.clear();
        // Without two selected neighbours the whole curve is returned, and the result is true.
        // Selecting every point gives the same answer.
        EXPECT_TRUE(a.getSelectedRanges(ranges));
        EXPECT_EQ(ranges, (std::vector<int32_t>{0, 9}));
    }

    Array one = curveOf({{0, 0}});
    ranges.clear();
    // One point has no segment, so even the whole curve gives no range.
    EXPECT_TRUE(one.getSelectedRanges(ranges));
    EXPECT_TRUE(ranges.empty());
}

TEST(CurveSelection, MoveModes) {
    struct Case {
        const char* name;
        // Mode 0 stops at the neighbours: 0.4 + 0.5 ends at 0.6. Mode 1 stops at the box instead,
        // so 0.4 + 0.8 ends at 1. Mode 2 has neither limit in x, and mode 3 shifts the points to
        // the right along with the selection.
        int32_t mode;
        // Without OPT_ENVELOPE the end points move only in y; with it the last one can go from 1
        // to 1.5.
        uint32_t options;
        std::vector<int> selection;
        // The delta asked for, which a limit may shorten for the whole selection. With 0.3 in y
        // and a point at 0.9, just 0.1 is left below the top, so the other point also moves from
        // 0.5 to 0.6.
        UnoSpline::Float2 delta;
        // Expected positions in curve order after the move. A point that passes another changes
        // its index: in the box case the height 0.9 goes from index 2 to index 3.
        std::vector<float> x, y;
    };
    // x 0, 0.2, 0.4, 0.6, 1 at y 0.5, 0.5, 0.9, 0.5, 0.5
    const std::vector<Case> cases = {
        {"neighbour limit", 0, 0, {2}, {0.5f, 0}, {0, 0.2f, 0.6f, 0.6f, 1}, {0.5f, 0.5f, 0.9f, 0.5f, 0.5f}},
        {"box limit, re-sorted", 1, 0, {2}, {0.8f, 0}, {0, 0.2f, 0.6f, 1, 1}, {0.5f, 0.5f, 0.5f, 0.9f, 0.5f}},
        {"y overshoot shrinks everything", 1, 0, {1, 2}, {0, 0.3f}, {0, 0.2f, 0.4f, 0.6f, 1},
         {0.5f, 0.6f, 1.0f, 0.5f, 0.5f}},
        {"no limits, clamped", 2, 0, {2}, {0, 0.3f}, {0, 0.2f, 0.4f, 0.6f, 1}, {0.5f, 0.5f, 1.0f, 0.5f, 0.5f}},
        {"ends keep their x", 2, 0, {0, 4}, {0.3f, -0.2f}, {0, 0.2f, 0.4f, 0.6f, 1}, {0.3f, 0.5f, 0.9f, 0.5f, 0.3f}},
        {"envelope end moves in x", 2, UnoSpline::OPT_ENVELOPE, {4}, {0.5f, 0}, {0, 0.2f, 0.4f, 0.6f, 1.5f},
         {0.5f, 0.5f, 0.9f, 0.5f, 0.5f}},
        {"ripple", 3, UnoSpline::OPT_ENVELOPE, {2}, {0.1f, 0}, {0, 0.2f, 0.5f, 0.7f, 1.1f},
         {0.5f, 0.5f, 0.9f, 0.5f, 0.5f}},
        {"ripple left stops at the neighbour", 3, UnoSpline::OPT_ENVELOPE, {2}, {-0.5f, 0}, {0, 0.2f, 0.2f, 0.4f, 0.8f},
         {0.5f, 0.5f, 0.9f, 0.5f, 0.5f}},
    };
    for (const Case& c : cases) {
        Array a = curveOf({{0, 0.5f}, {0.2f, 0.5f}, {0.4f, 0.9f}, {0.6f, 0.5f}, {1, 0.5f}});
        a.options = c.options;
        selectOnly(a, c.selection);
        a.moveSelectedPoints(c.mode, c.delta);
        // Points may end up at the same x without being merged.
        ASSERT_EQ(a.numPoints, 5) << c.name;
        for (int i = 0; i < 5; ++i) {
            EXPECT_NEAR(a.points[i].XY.x, c.x[size_t(i)], 1e-6) << c.name << " x" << i;
            EXPECT_NEAR(a.points[i].XY.y, c.y[size_t(i)], 1e-6) << c.name << " y" << i;
        }
    }
}

TEST(CurveSelection, EvaluateSelection) {
    Array a = curveOf({{0, 0}, {0.5f, 0.5f}, {1, 0}});
    float y = -1;
    EXPECT_TRUE(a.evaluateSelection(&y, 0.3f));
    // With nothing selected the call succeeds and gives 0, not the curve's own height near 0.3.
    // Starting y at -1 proves that it was written.
    EXPECT_EQ(y, 0.0f);
    selectOnly(a, {0, 1});
    EXPECT_TRUE(a.evaluateSelection(&y, 0.25f));
    EXPECT_NEAR(y, 0.25f, 1e-6);
    // The range from point 0 to point 1 includes its right end at x = 0.5; 0.75 lies outside it.
    EXPECT_TRUE(a.evaluateSelection(&y, 0.5f));
    EXPECT_EQ(y, 0.5f);
    EXPECT_FALSE(a.evaluateSelection(&y, 0.75f));
    EXPECT_FALSE(a.evaluateSelection(nullptr, 2.0f));
}

TEST(CurveSelection, ModifySelectionTable) {
    struct Case {
        const char* name;
        // Options come before the mode here, the reverse of the table for moves, so rows cannot be
        // copied between the two.
        uint32_t options;
        int32_t mode;
        // In a closed shape the first and last point count as one: going left from 1 or right from
        // 3 selects both 0 and 4. In an open one a step past either end wraps round, but expanding
        // right from the last point adds nothing.
        std::vector<int> before, after;
    };
    const uint32_t closed = UnoSpline::OPT_CLOSE_SHAPE_RIGHT;
    const std::vector<Case> cases = {
        {"left", 0, 0, {2, 3}, {1, 2}},
        {"left from the first point wraps to the last", 0, 0, {0}, {4}},
        {"left in a closed shape", closed, 0, {0, 4}, {3}},
        {"left from point 1 in a closed shape", closed, 0, {1}, {0, 4}},
        {"right", 0, 1, {1, 2}, {2, 3}},
        {"right off the end selects the first point", 0, 1, {4}, {0}},
        {"right in a closed shape", closed, 1, {3}, {0, 4}},
        {"expand left", 0, 2, {2, 3}, {1, 2, 3}},
        {"expand left in a closed shape", closed, 2, {1}, {0, 1, 4}},
        {"expand left with nothing selected", 0, 2, {}, {4}},
        {"expand right", 0, 3, {1}, {1, 2}},
        {"expand right from the last point", 0, 3, {4}, {4}},
        {"expand right with nothing selected", closed, 3, {}, {0, 4}},
        {"unknown mode", 0, 9, {2}, {2}},
    };
    for (const Case& c : cases) {
        Array a = curveOf({{0, 0.5f}, {0.25f, 0.2f}, {0.5f, 0.8f}, {0.75f, 0.1f}, {1, 0.5f}});
        a.options = c.options;
        selectOnly(a, c.before);
        a.modifySelection(c.mode);
        EXPECT_EQ(selected(a), c.after) << c.name;
    }
    Array empty;
    empty.modifySelection(0);
    EXPECT_EQ(empty.numPoints, 0);
}

TEST(CurveSelection, SelectSimilar) {
    // Three equal bumps and one higher one.
    Array a;
    const float heights[4] = {0.5f, 0.5f, 0.9f, 0.5f};
    for (int b = 0; b < 4; ++b) {
        const float x = float(b) * 0.25f;
        // Each bump takes three indices starting at 3b: bump 1 holds points 3, 4 and 5 at x =
        // 0.25, 0.35 and 0.45.
        a.insertPoint(at(x, 0.1f), -1);
        a.insertPoint(at(x + 0.1f, heights[b]), -1);
        a.insertPoint(at(x + 0.2f, 0.1f), -1);
    }
    a.insertPoint(at(1, 0.1f), -1);
    selectOnly(a, {3, 4, 5});  // the second bump
    // The segments are marked by hand because selectOnly sets just point flags. Points 3 and 4
    // carry the two segments of the bump.
    a.points[3].flags |= PF_SEGMENT_SELECTED;
    a.points[4].flags |= PF_SEGMENT_SELECTED;
    velorin::test::StderrFile log;
    a.modifySelection(4);
    const std::string text = log.text();
    EXPECT_NE(text.find("found similar shape"), std::string::npos);
    // Points 6 to 8 stay out because their peak is 0.9 instead of 0.5.
    EXPECT_EQ(selected(a), (std::vector<int>{0, 1, 2, 3, 4, 5, 9, 10, 11}));

    // A single point: points whose handles and directions agree.
    Array zig = curveOf({{0, 0}, {0.2f, 1}, {0.4f, 0}, {0.6f, 1}, {0.8f, 0.5f}, {1, 0}});
    selectOnly(zig, {1});
    zig.modifySelection(4);
    // Points 1 and 3 are both peaks, although the curve falls by 1 after the first and by 0.5
    // after the second. Point 2 is a valley and point 4 lies on a descent.
    EXPECT_EQ(selected(zig), (std::vector<int>{1, 3}));
}

TEST(CurveSelection, LoopMarks) {
    Array a = curveOf({{0, 0}, {0.3f, 1}, {0.5f, 0.5f}, {0.8f, 0.5f}, {1, 0}});
    a.options = UnoSpline::OPT_ENVELOPE;
    a.setLoopStartPoint(1);
    a.setLoopEndPoint(2);
    EXPECT_EQ(a.loopStartX, 0.3f);
    EXPECT_EQ(a.loopEndX, 0.5f);
    // A start right of the end takes the end with it: a loop of zero length.
    a.setLoopStartPoint(3);
    EXPECT_EQ(a.points[3].flags & (PF_LOOP_START | PF_LOOP_END), PF_LOOP_START | PF_LOOP_END);
    EXPECT_EQ(a.points[2].flags & PF_LOOP_END, 0);
    EXPECT_EQ(a.loopStartX, 0.8f);
    EXPECT_EQ(a.loopEndX, 0.8f);

    // Marks in the wrong order swap.
    Array b = curveOf({{0, 0}, {0.3f, 1}, {0.5f, 0.5f}, {0.8f, 0.5f}, {1, 0}});
    b.points[3].flags |= PF_LOOP_START;
    b.points[1].flags |= PF_LOOP_END;
    // The flags above were set directly, past the setters, so this call has to restore the order
    // and take loopStartX and loopEndX from the marked points.
    b.updateLoopMarks();
    EXPECT_NE(b.points[1].flags & PF_LOOP_START, 0);
    EXPECT_NE(b.points[3].flags & PF_LOOP_END, 0);
    EXPECT_EQ(b.loopStartX, 0.3f);
    EXPECT_EQ(b.loopEndX, 0.8f);

    // By x: the end mark left of a new start moves onto it.
    b.setLoopStart(0.5f);
    EXPECT_NE(b.points[2].flags & PF_LOOP_START, 0);
    EXPECT_EQ(b.points[1].flags & PF_LOOP_START, 0);
    EXPECT_EQ(b.loopStartX, 0.5f);
    // The start now stands at 0.5, right of the new end at 0.3, so point 1 receives both marks.
    b.setLoopEnd(0.3f);
    EXPECT_NE(b.points[1].flags & PF_LOOP_END, 0);
    EXPECT_NE(b.points[1].flags & PF_LOOP_START, 0);  // the start right of it came along
    EXPECT_EQ(b.points[2].flags & PF_LOOP_START, 0);

    // Marks whose x never settle stop after a bounded number of rounds.
    Array nan = curveOf({{0, 0}, {0.5f, 1}, {1, 0}});
    // NaN compares false with every number, so no swap can bring these marks into order. It is
    // written after insertion, which places points by x.
    nan.points[1].XY.x = NAN;
    nan.points[1].flags |= PF_LOOP_END;
    nan.points[2].flags |= PF_LOOP_START;
    velorin::test::StderrFile log;
    nan.updateLoopMarks();
    EXPECT_NE(log.text().find("loop marks still inconsistent"), std::string::npos);
}

}  // namespace
