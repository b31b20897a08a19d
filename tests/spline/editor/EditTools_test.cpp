/*
 * Drives the editor's tools directly, with no controller or view in between. A test points a
 * tool's curve at an Array it owns, picks a segment or handle where the tool needs one, then
 * presses, drags or clicks and reads the points, handles and flags back from the same Array.
 * Handles are stored relative to the box of their segment, (0, 0) being its left point and (1, 1)
 * its right one, and handleToAbsolute turns them into curve positions. The tools hold a plain
 * pointer, so the Array has to outlive the calls made on it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "EditorKit.h"
#include "spline/editor/UNO_HandleTools.h"
#include "spline/editor/UNO_SegmentTools.h"
#include "spline/editor/UNO_SharedTools.h"
#include "spline/editor/UNO_ToolCode.h"

namespace {

using editorkit::at;
using editorkit::curveOf;
using UnoSpline::Array;
using UnoSpline::PF_SELECTED;

// One tool and the single region it answers. The tool is borrowed from the test's stack; cursor
// and text are null where region is -1, as the loop never compares them there.
struct HelpRow {
    const char* name;
    Abstract_UNO_Edit* tool;
    int32_t region;  // -1: answers no region
    const char* cursor;
    const char* text;
};

TEST(EditTools, CursorsAndHelpTexts) {
    UNO_Point_Tool point;
    UNO_SelectionRectangle rect0, rect1, rect2;
    // rect1 keeps its default mode, for which the table expects the horizontal band. Mode 0 gives
    // the free rectangle and mode 2 answers no region.
    rect0.selectionMode = 0;
    rect2.selectionMode = 2;
    UNO_P2PSelector p2p;
    UNO_Region_Tool both, start, end, neither;
    both.moveStart = both.moveEnd = true;
    start.moveStart = true;
    end.moveEnd = true;
    UNO_PointHandle_Tool handle;
    UNO_HandleRotate_Tool rotate;
    UNO_Segment_L_Tool l;
    UNO_Segment_Lpointy_Tool lp;
    UNO_Segment_Lsharp_Tool ls;
    UNO_Segment_Ssharp_Tool ss;
    UNO_Segment_S_Tool s;
    UNO_Segment_Q_Tool q;
    UNO_Segment_Cut_Tool cut;
    UNO_PointAdd_Tool add;
    // Null arguments are enough here, because the command is never run, only asked for its cursor
    // and text.
    UNO_Function_Tool command(0, nullptr, nullptr);
    const HelpRow rows[] = {
        {"point", &point, 0, "UnoSplineWave.Arrow", "Click & drag: Move points (multiple if selected)."},
        {"rectangle", &rect0, 4, "UnoSplineWave.ArrowSelect",
         "Click & drag: Select points in rectangle. With Shift: Add more points. Click only: Deselect all."},
        {"band", &rect1, 4, "UnoSplineWave.ArrowHSelect",
         "Click & drag: Select points horizontally. With Shift: Add more points. Click only: Deselect all."},
        {"rectangle kind 2", &rect2, -1, nullptr, nullptr},
        {"p2p", &p2p, 4, "System.PointingHand",
         "Click & drag: Select from point to point. With Shift: Add more points. Click only: Deselect all."},
        {"region", &both, 5, "System.OpenHand", "Click & drag: Move Loop Region."},
        {"loop start", &start, 5, "UnoSplineWave.MoveRegionLeft", "Click & drag: Move Loop Start."},
        {"loop end", &end, 5, "UnoSplineWave.MoveRegionRight", "Click & drag: Move Loop End."},
        {"region without flags", &neither, -1, nullptr, nullptr},
        {"handle", &handle, 0, "System.PointingHand", "Click & drag: Move bezier handle to change curvature."},
        {"rotate", &rotate, 0, "UnoSplineWave.HandleRotate", "Click & drag: Rotate point handles (multiple if selected)."},
        {"L", &l, 1, "UnoSplineWave.Curve_L", "Click & drag: Change curvature in L-shape."},
        {"pointy L", &lp, 1, "UnoSplineWave.Curve_Lpointy", "Click & drag: Change curvature in pointy L-shape."},
        {"sharp L", &ls, 1, "UnoSplineWave.Curve_Lsharp", "Click & drag: Change curvature in sharp L-shape."},
        {"sharp S", &ss, 1, "UnoSplineWave.Curve_Ssharp", "Click & drag: Change curvature in sharp S-shape."},
        {"S", &s, 1, "UnoSplineWave.Curve_S", "Click & drag: Change curvature in S-shape."},
        {"Q", &q, 1, "System.PointingHand", "Click & drag: Change curvature in quadric shape."},
        {"cut", &cut, 1, "UnoSplineWave.CutSegment", "Click: Split segment with new point."},
        {"add", &add, 4, "UnoSplineWave.AddPoints", "Click & drag: Add new points."},
        {"command", &command, -1, nullptr, nullptr},
    };
    for (const HelpRow& row : rows) {
        // Asking for all six regions proves both the one answer and the refusals around it. A row
        // with -1 matches no pass, so its tool has to refuse every time.
        for (int32_t region = 0; region <= 5; ++region) {
            // The marker shows that a refusing tool still writes the cursor: it must come back as
            // the plain arrow, not be left alone.
            std::string cursor = "untouched";
            const char* text = row.tool->getCursorAndHelp(region, cursor);
            if (region == row.region) {
                EXPECT_EQ(cursor, row.cursor) << row.name;
                ASSERT_NE(text, nullptr) << row.name;
                EXPECT_STREQ(text, row.text) << row.name;
            } else {
                EXPECT_EQ(cursor, "System.Arrow") << row.name << " region " << region;
                EXPECT_EQ(text, nullptr) << row.name << " region " << region;
            }
        }
    }
}

TEST(EditTools, ToolCodeNames) {
    // The numbers themselves are pinned, so inserting a code in the middle of the list fails here.
    // 127 is the highest code with a name in this table; 128 and -1 must give an empty string, not
    // null.
    const std::pair<int32_t, const char*> names[] = {
        {0, "Nothing"}, {29, "AddPoints"}, {76, "Shape01"}, {87, "Shape12"}, {98, "ArrowTool"},
        {105, "HandleRotate"}, {127, "ExportWav"}, {128, ""}, {-1, ""},
    };
    for (const auto& [code, name] : names) EXPECT_STREQ(ToolCode::name(code), name) << code;
    EXPECT_EQ(ToolCode::HarmonicGrid, 119);
}

TEST(EditTools, ConstantAnswers) {
    UNO_Point_Tool point;
    UNO_Segment_Cut_Tool cut;
    UNO_PointHandle_Tool handle;
    UNO_SelectionRectangle rect;
    UNO_Function_Tool command(0, nullptr, nullptr);
    // point, segment, handle, multi, selection, rq4, axis, restore, snapDown, snapDrag
    struct Row {
        Abstract_UNO_Edit* tool;
        bool answers[10];
    };
    const Row rows[] = {
        {&point, {true, false, false, true, false, true, true, true, false, true}},
        {&cut, {false, true, false, false, false, false, false, false, true, false}},
        {&handle, {false, false, true, false, false, true, true, false, false, false}},
        {&rect, {false, false, false, false, true, true, false, true, false, false}},
        {&command, {false, false, false, false, false, false, true, true, false, false}},
    };
    for (const Row& r : rows) {
        Abstract_UNO_Edit& t = *r.tool;
        // The calls must stay in the column order of the table, since answers are matched by
        // position only.
        const bool got[10] = {t.isPointTool(),       t.isSegmentTool(),        t.isHandleTool(),
                              t.isMultiPointTool(),  t.isSelectionTool(),      t.reservedQuery4(),
                              t.allowsAxisConstraint(), t.restoresCurveOnDrag(), t.snapsOnMouseDown(),
                              t.snapsWhileDragging()};
        for (int k = 0; k < 10; ++k) EXPECT_EQ(got[k], r.answers[k]) << k;
        // These four are false for all five tools, so they get no column of their own.
        EXPECT_FALSE(t.reservedQuery1() || t.reservedQuery2() || t.reservedQuery3() || t.isMorphVectorTool());
    }
}

TEST(EditTools, SegmentCurvature) {
    // On both axes the symmetric L has its out-handle at 1 - r = 0.293 and its in-handle at r =
    // 0.707.
    const float r = 1.0f / std::sqrt(2.0f);
    // L on a straight rising segment: the symmetric member, then drag up.
    auto c = curveOf({0, 1});
    UNO_Segment_L_Tool l;
    l.curve = c.get();
    l.setSegment(0, 1, 0.5f);
    // The press alone already rewrites the handles. A straight segment starts in the middle of the
    // L range, at parameter 0.5.
    l.mouseDown({0, 0});
    EXPECT_NEAR(c->points[0].OV.x, 1 - r, 1e-6);
    EXPECT_NEAR(c->points[0].OV.y, 1 - r, 1e-6);
    EXPECT_NEAR(c->points[1].IV.x, r, 1e-6);
    EXPECT_NEAR(c->points[1].IV.y, r, 1e-6);
    // Dragging up lowers the parameter on a rising segment: 0.5 - 0.5 = 0, the end of the range,
    // where both handles meet in the top left corner (0, 1).
    l.dragTravel(0, 0.5f);
    EXPECT_NEAR(c->points[0].OV.x, 0, 1e-6);
    EXPECT_NEAR(c->points[0].OV.y, 1, 1e-6);
    EXPECT_NEAR(c->points[1].IV.x, 0, 1e-6);
    EXPECT_NEAR(c->points[1].IV.y, 1, 1e-6);
    // Pressing an L-shaped segment reads back its own parameter.
    l.dragTravel(0, 0.2f);
    // Travel counts from the press, not from the previous drag: 0.5 - 0.2 = 0.3, although the drag
    // before had already reached 0. The copy is taken because the next press writes the handles
    // again and must not make them jump.
    const UnoSpline::Point before = c->points[0];
    l.mouseDown({0, 0});
    EXPECT_NEAR(l.shapeParam, 0.3f, 1e-5);
    EXPECT_NEAR(c->points[0].OV.x, before.OV.x, 1e-5);
    // Far drags stay inside the range.
    l.dragTravel(0, -100.0f);
    // Starting from 0.3, the drag down runs to the opposite end of the range, with the out-handle
    // in the bottom right corner.
    EXPECT_NEAR(c->points[0].OV.x, 1, 1e-6);
    EXPECT_NEAR(c->points[0].OV.y, 0, 1e-6);

    // Sharp L at +-0.25; Q from its two handles and a drag.
    UNO_Segment_Lsharp_Tool ls;
    ls.curve = c.get();
    ls.setSegment(0, 1, 0);
    // A sharp L set by hand: the out-handle lies 0.25 along the bottom edge, the in-handle 0.25
    // below the top of the right edge.
    c->points[0].OV = {0.25f, 0.0f};
    c->points[1].IV = {1.0f, 0.75f};
    ls.mouseDown({0, 0});
    EXPECT_NEAR(ls.shapeParam, 0.25f, 1e-6);
    ls.dragTravel(0, 0.5f);  // rising: -0.5
    // 0.25 - 0.5 = -0.25. The size of the bend is the same, but the negative sign puts the handles
    // on the left and top edges instead of the bottom and right ones.
    EXPECT_EQ(c->points[0].OV, (vec2{0, 0.25f}));
    EXPECT_EQ(c->points[1].IV, (vec2{0.75f, 1}));
    UNO_Segment_Q_Tool q;
    q.curve = c.get();
    q.setSegment(0, 1, 0);
    // The Q shape has one shared handle, so the press replaces both with their mean: ((0.2 + 0.6)
    // / 2, (0.4 + 0.8) / 2) = (0.4, 0.6).
    c->points[0].OV = {0.2f, 0.4f};
    c->points[1].IV = {0.6f, 0.8f};
    q.mouseDown({0, 0});
    EXPECT_NEAR(c->points[0].OV.x, 0.4f, 1e-6);
    EXPECT_NEAR(c->points[1].IV.y, 0.6f, 1e-6);
    // Unlike the L drags above, this one uses both axes, and the handle follows the travel
    // directly: (0.4 + 0.2, 0.6 + 0.1) = (0.6, 0.7).
    q.dragTravel(0.2f, 0.1f);
    EXPECT_NEAR(c->points[0].OV.x, 0.6f, 1e-6);
    EXPECT_NEAR(c->points[0].OV.y, 0.7f, 1e-6);

    // A click straightens; with both ends selected, every selected segment.
    auto w = curveOf({0, 1, 0, 1});
    for (int32_t i = 0; i < 4; ++i) {
        w->points[i].OV = {0.1f, 0.9f};
        w->points[i].IV = {0.9f, 0.1f};
    }
    // With points 1 to 3 selected, segments 1-2 and 2-3 have both ends selected, while 0-1 has
    // only one.
    w->points[1].flags |= PF_SELECTED;
    w->points[2].flags |= PF_SELECTED;
    w->points[3].flags |= PF_SELECTED;
    UNO_Segment_S_Tool s;
    s.curve = w.get();
    s.setSegment(1, 2, 0);
    EXPECT_TRUE(s.click());
    EXPECT_EQ(w->points[1].OV.x, UnoSpline::oneThird());
    // Segment 2-3 was not the one clicked; it is straightened because both its ends are selected.
    EXPECT_EQ(w->points[3].IV.x, UnoSpline::twoThirds());
    // Point 0 is not selected, so the segment it starts keeps its handles.
    EXPECT_EQ(w->points[0].OV, (vec2{0.1f, 0.9f}));

    // Stale or foreign indices write nothing.
    const Array snapshot = *w;
    for (Abstract_UNO_Edit* tool : std::initializer_list<Abstract_UNO_Edit*>{&l, &ls, &q, &s}) {
        tool->curve = w.get();
        // The curve has four points, so both -1 and 7 are out of range. Press, drag and click each
        // have to check this for themselves.
        tool->setSegment(-1, 7, 0.5f);
        tool->mouseDown({0, 0});
        tool->dragTravel(0.3f, 0.3f);
        tool->click();
    }
    // Comparing the whole Array byte by byte also catches stray writes to flags or to points
    // outside the segment.
    EXPECT_EQ(std::memcmp(&snapshot, w.get(), sizeof(Array)), 0);
}

TEST(EditTools, SegmentCut) {
    // A curved segment cut at t 0.5 keeps its shape.
    auto c = curveOf({0.1f, 0.9f});
    c->points[0].OV = {0.2f, 0.6f};
    c->points[1].IV = {0.7f, 0.95f};
    // The cut changes the curve in place, so the reference shape has to be copied first.
    const Array original = *c;
    UNO_Segment_Cut_Tool cut;
    cut.curve = c.get();
    // The last argument is the curve parameter t of the cut, not an x position; with these uneven
    // handles the two differ.
    cut.setSegment(0, 1, 0.5f);
    cut.mouseDown({0, 0});
    ASSERT_EQ(c->numPoints, 3);
    for (int k = 1; k < 1000; ++k) {
        const float x = float(k) / 1000.0f;
        EXPECT_NEAR(c->evaluate(true, x), original.evaluate(true, x), 1e-6) << x;
    }
    // A straight one gets its middle point.
    auto s = curveOf({0, 1});
    cut.curve = s.get();
    cut.setSegment(0, 1, 0.5f);
    cut.mouseDown({0, 0});
    // For a straight segment t and x agree, so t 0.5 lands exactly halfway on both axes.
    EXPECT_EQ(s->points[1].XY, (vec2{0.5f, 0.5f}));
    // A full curve, or a stale segment, stays as it was.
    Array full;
    for (int i = 0; i < 256; ++i) full.insertPoint(at(float(i) / 255, float(i % 2)), -1);
    const Array fullBefore = full;
    cut.curve = &full;
    // Segment 3-4 is valid here, so only the lack of room for a 257th point can stop the cut.
    cut.setSegment(3, 4, 0.5f);
    cut.mouseDown({0, 0});
    cut.setSegment(-1, 300, 0.5f);
    cut.mouseDown({0, 0});
    EXPECT_EQ(std::memcmp(&fullBefore, &full, sizeof(Array)), 0);
}

TEST(EditTools, HandlesAndRotation) {
    // The out-handle dragged far right and below stays on its box.
    auto c = curveOf({0, 1, 0});
    UNO_PointHandle_Tool handle;
    handle.curve = c.get();
    // The second argument picks the side: 3 is the out-handle, 2 the in-handle.
    handle.setHandle(0, 3);
    handle.mouseDrag({5.0f, -3.0f});
    // The box runs from (0, 0) to (0.5, 1), so x 5 is held at its right edge and y -3 at its
    // bottom, giving (1, 0) in box units.
    EXPECT_EQ(c->points[0].OV, (vec2{1, 0}));
    handle.setHandle(2, 2);
    handle.mouseDrag({0.75f, 0.25f});
    // The segment starts at x 0.5 and is 0.5 wide: (0.75 - 0.5) / 0.5 = 0.5.
    EXPECT_NEAR(c->points[2].IV.x, 0.5f, 1e-6);
    EXPECT_NEAR(c->points[2].IV.y, 0.75f, 1e-6);  // from (0.5, 1) to (1, 0): y offset -0.75 of -1
    handle.setHandle(9, 3);
    handle.mouseDrag({0.5f, 0.5f});  // a stale index: nothing

    // Rotation by +-3 units stops at straight up / straight down.
    // Point 1 of a diagonal with horizontal handles.
    auto r = curveOf({0, 0.5f, 1});
    // In curve positions the handles are (0.7, 0.5) and (0.3, 0.5), level with the point at (0.5,
    // 0.5) on either side.
    r->points[1].OV = {0.4f, 0};
    r->points[1].IV = {0.6f, 1};
    r->points[1].flags |= PF_SELECTED;
    // Both rotations have to start from level handles, so this copy is put back between them.
    const Array flat = *r;
    UNO_HandleRotate_Tool rotate;
    rotate.curve = r.get();
    rotate.setModifiers(false, false);
    rotate.dragTravel(0, 3.0f);
    const vec2 P = r->points[1].XY;
    vec2 out = UnoSpline::handleToAbsolute(P, r->points[2].XY, r->points[1].OV);
    vec2 in = UnoSpline::handleToAbsolute(r->points[0].XY, P, r->points[1].IV);
    // The handle started level, so a quarter turn brings it above the point; the rest of the 3
    // units must not carry it past the vertical.
    EXPECT_NEAR(out.x, P.x, 1e-5);  // up: 180
    EXPECT_GT(out.y, P.y);
    EXPECT_NEAR(in.x, P.x, 1e-5);  // the in-handle ends straight down
    EXPECT_LT(in.y, P.y);
    *r = flat;
    rotate.dragTravel(0, -3.0f);
    out = UnoSpline::handleToAbsolute(P, r->points[2].XY, r->points[1].OV);
    EXPECT_NEAR(out.x, P.x, 1e-5);
    EXPECT_LT(out.y, P.y);

    // No out-handle passes the next point's x after a rotation.
    auto wave = curveOf({0.2f, 0.9f, 0.1f, 0.8f, 0.3f});
    for (int32_t i = 0; i < 5; ++i) {
        wave->points[i].flags |= PF_SELECTED;
        // Long handles reaching 0.9 of the way across their segments would easily leave them when
        // turned.
        wave->points[i].OV = {0.9f, 0.5f};
        wave->points[i].IV = {0.1f, 0.5f};
    }
    rotate.curve = wave.get();
    rotate.dragTravel(0, 1.3f);
    // Four segments join the five points. The outer handles of the first and last point belong to
    // no segment and are not checked.
    for (int32_t i = 0; i + 1 < 5; ++i) {
        EXPECT_LE(UnoSpline::handleToAbsolute(wave->points[i].XY, wave->points[i + 1].XY, wave->points[i].OV).x,
                  wave->points[i + 1].XY.x + 1e-6);
        EXPECT_GE(UnoSpline::handleToAbsolute(wave->points[i].XY, wave->points[i + 1].XY, wave->points[i + 1].IV).x,
                  wave->points[i].XY.x - 1e-6);
    }

    // The click lines the handles of a peak up horizontally.
    auto peak = curveOf({0, 1, 0});
    peak->points[1].flags |= PF_SELECTED;
    // Neither handle is level with the peak at the start: the in-handle is a little below it, the
    // out-handle further down.
    peak->points[1].IV = {0.5f, 0.9f};
    peak->points[1].OV = {0.4f, 0.2f};
    rotate.curve = peak.get();
    EXPECT_TRUE(rotate.click());
    // Both results mean the peak's own height. It is the right end of the first segment, hence 1,
    // and the left end of the second, hence 0.
    EXPECT_NEAR(peak->points[1].IV.y, 1.0f, 1e-5);
    EXPECT_NEAR(peak->points[1].OV.y, 0.0f, 1e-5);
    // With the second modifier set, the click declines and returns false.
    rotate.setModifiers(false, true);
    EXPECT_FALSE(rotate.click());
}

TEST(EditTools, PointAdd) {
    struct Case {
        vec2 p;
        int32_t points;
        vec2 added;
    };
    // A press 0.2 above or below the box is pulled to its edge, while one 0.6 above or to the left
    // adds nothing. Two points afterwards mean a refusal, and the added position is then not read.
    const Case cases[] = {
        {{0.3f, 1.2f}, 3, {0.3f, 1.0f}},
        {{0.3f, 1.6f}, 2, {}},
        {{-0.6f, 0.5f}, 2, {}},
        {{0.3f, -0.2f}, 3, {0.3f, 0.0f}},
    };
    UNO_PointAdd_Tool add;
    for (const Case& k : cases) {
        // Each case needs a fresh curve, because a successful press leaves its point behind.
        auto c = curveOf({0, 1});
        add.curve = c.get();
        add.mouseDown(k.p);
        // An assertion that ends the test, since points[1] would otherwise be the old end point
        // and the checks below would mislead.
        ASSERT_EQ(c->numPoints, k.points) << k.p.x << "," << k.p.y;
        if (k.points == 3) {
            EXPECT_EQ(c->points[1].XY, k.added);
            EXPECT_NE(c->points[1].flags & PF_SELECTED, 0);
            // Only the new point may be selected.
            EXPECT_EQ(c->points[0].flags & PF_SELECTED, 0);
        }
    }
    // Right of the curve: just before the last point, selection untouched.
    auto c = curveOf({0, 1});
    c->points[0].flags |= PF_SELECTED;
    // The tool still points at the last case's curve, which was freed with the loop, so this has
    // to be set before the next press.
    add.curve = c.get();
    add.mouseDown({1.3f, 0.5f});
    ASSERT_EQ(c->numPoints, 3);
    // x 1.3 is pulled back to 1, which gives two points at the same x. Their order matters: the
    // old end point has to stay last.
    EXPECT_EQ(c->points[1].XY, (vec2{1.0f, 0.5f}));
    EXPECT_EQ(c->points[2].XY, (vec2{1.0f, 1.0f}));
    EXPECT_NE(c->points[0].flags & PF_SELECTED, 0);
    // 200 points: inserted after the last one and selected.
    Array many;
    for (int i = 0; i < 200; ++i) many.insertPoint(at(float(i) / 199, 0), -1);
    add.curve = &many;
    add.mouseDown({1.3f, 0.5f});
    ASSERT_EQ(many.numPoints, 201);
    // The same press on this longer curve puts the new point behind the old end instead, so index
    // 200 is the new one.
    EXPECT_EQ(many.points[200].XY, (vec2{1.0f, 0.5f}));
    EXPECT_NE(many.points[200].flags & PF_SELECTED, 0);
    // An empty curve takes the point as its first.
    Array empty;
    add.curve = &empty;
    add.mouseDown({0.2f, 0.4f});
    ASSERT_EQ(empty.numPoints, 1);
    // Only y is taken from the press; x 0.2 becomes 0, so the curve starts at its left edge.
    EXPECT_EQ(empty.points[0].XY, (vec2{0.0f, 0.4f}));
}

}  // namespace
