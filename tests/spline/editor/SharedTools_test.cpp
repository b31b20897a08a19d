#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "EditorKit.h"
#include "spline/editor/UNO_SharedTools.h"

namespace {

using editorkit::at;
using editorkit::curveOf;
using UnoSpline::Array;
using UnoSpline::PF_SELECTED;

std::vector<int32_t> selection(const Array& a) {
    std::vector<int32_t> v;
    for (int32_t i = 0; i < a.numPoints; ++i)
        if (a.points[i].flags & PF_SELECTED) v.push_back(i);
    return v;
}

// An envelope with points at 0, 0.25, 0.5 (loop start), 0.75 (loop end), 1.
std::unique_ptr<Array> loopedEnvelope() {
    auto a = curveOf({0, 0.5f, 1, 0.5f, 0});
    a->options |= UnoSpline::OPT_ENVELOPE;
    a->setLoopStartPoint(2);
    a->setLoopEndPoint(3);
    return a;
}

TEST(SharedTools, LoopRegionMoves) {
    struct Case {
        bool start, end;
        float dx;
        float loopStart, loopEnd;
        float pointBefore;  // x of the point that was at 0.25
    };
    const Case cases[] = {
        {true, true, 0.25f, 0.75f, 1.0f, 0.375f},
        {true, true, -0.25f, 0.25f, 0.5f, 0.125f},
        {true, true, 1000.0f, 127.75f, 128.0f, 63.875f},
        {true, true, -1000.0f, 0.0f, 0.25f, 0.0f},
    };
    UNO_Region_Tool tool;
    for (const Case& k : cases) {
        auto a = loopedEnvelope();
        const Array press = *a;
        tool.curve = a.get();
        tool.moveStart = k.start;
        tool.moveEnd = k.end;
        tool.setModifiers(false, false);
        tool.mouseDown({0.6f, 0});
        tool.mouseDrag({0.6f + k.dx, 0});
        *a = press;  // every step starts again from the press
        tool.mouseDrag({0.6f + k.dx, 0});
        tool.mouseUp({0.6f + k.dx, 0});
        EXPECT_NEAR(a->loopStartX, k.loopStart, 1e-5) << k.dx;
        EXPECT_NEAR(a->loopEndX, k.loopEnd, 1e-5) << k.dx;
        EXPECT_NEAR(a->points[1].XY.x, k.pointBefore, 1e-5) << k.dx;
        EXPECT_EQ(a->options & (UnoSpline::OPT_LOOP_START_ACTIVE | UnoSpline::OPT_LOOP_END_ACTIVE), 0u);
    }
}

TEST(SharedTools, LoopMarksAndEnds) {
    UNO_Region_Tool tool;
    // Start dragged onto the end: the points inside the loop go.
    auto a = curveOf({0, 0.5f, 1, 0.8f, 0.5f, 0});
    a->options |= UnoSpline::OPT_ENVELOPE;
    a->setLoopStartPoint(1);
    a->setLoopEndPoint(4);
    tool.curve = a.get();
    tool.moveStart = true;
    tool.moveEnd = false;
    tool.mouseDown({0.2f, 0});
    tool.mouseDrag({0.8f + 0.1f, 0});
    EXPECT_EQ(a->numPoints, 4);
    EXPECT_NEAR(a->loopStartX, 0.9f, 1e-5);
    EXPECT_GE(a->loopEndX, a->loopStartX);

    // Option: the marks alone move, the points stay; past the end the last
    // point follows, never beyond x 128.
    auto b = loopedEnvelope();
    tool.curve = b.get();
    tool.moveStart = false;
    tool.moveEnd = true;
    tool.setModifiers(false, true);
    tool.mouseDown({0.75f, 0});
    EXPECT_FALSE(tool.movePoints);
    tool.mouseDrag({0.9f, 0});
    EXPECT_NEAR(b->loopEndX, 0.9f, 1e-6);
    EXPECT_EQ(b->points[3].XY.x, 0.75f);
    tool.mouseDrag({5000.0f, 0});
    EXPECT_EQ(b->points[4].XY.x, UNO_Region_Tool::kMaxX);

    // A loop starting at point 0 at x 0 moves only its end.
    auto c = curveOf({0, 1, 0.5f, 0});
    c->options |= UnoSpline::OPT_ENVELOPE;
    c->setLoopStartPoint(0);
    c->setLoopEndPoint(2);
    tool.curve = c.get();
    tool.moveStart = tool.moveEnd = true;
    tool.setModifiers(false, false);
    tool.mouseDown({0.3f, 0});
    EXPECT_FALSE(tool.moveStart);
    // The end follows the pointer; the loop's interior is squeezed onto it.
    tool.mouseDrag({0.5f, 0});
    EXPECT_EQ(c->loopStartX, 0.0f);
    EXPECT_NEAR(c->loopEndX, 0.5f, 1e-5);
    EXPECT_NEAR(c->points[1].XY.x, 0.25f, 1e-5);
    EXPECT_NEAR(c->points[3].XY.x, 1.0f - 1.0f / 6.0f, 1e-5);
}

TEST(SharedTools, PointToPointAndRectangle) {
    auto a = curveOf({0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f});
    const Array press = [&] {
        Array p = *a;
        p.points[2].flags |= PF_SELECTED;  // the controller selects the pressed point
        return p;
    }();
    *a = press;
    UNO_P2PSelector p2p;
    p2p.curve = a.get();
    p2p.setPointIndex(2);
    p2p.mouseDown(a->points[2].XY);
    p2p.mouseDrag(a->points[6].XY);
    EXPECT_EQ(selection(*a), (std::vector<int32_t>{2, 3, 4, 5, 6}));
    OX_Rect r;
    EXPECT_TRUE(p2p.getSelectionRect(&r));
    *a = press;
    p2p.mouseDrag(a->points[4].XY);
    EXPECT_EQ(selection(*a), (std::vector<int32_t>{2, 3, 4}));
    p2p.mouseUp({0, 0});
    EXPECT_FALSE(p2p.getSelectionRect(&r));

    // Rectangle: inside only; band: all y between the two x.
    UNO_SelectionRectangle rect;
    rect.curve = a.get();
    rect.selectionMode = 0;
    *a = Array(*curveOf({0, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f}));
    rect.mouseDown({0.3f, 0.0f});
    rect.mouseDrag({0.6f, 0.45f});
    EXPECT_EQ(selection(*a), (std::vector<int32_t>{3, 4}));
    rect.mouseDrag({0.9f, 0.0f});  // no height: nothing more
    rect.selectionMode = 1;
    rect.mouseDown({0.3f, 0.9f});
    rect.mouseDrag({0.6f, 0.9f});
    EXPECT_EQ(selection(*a), (std::vector<int32_t>{3, 4, 5}));
    // Option: a point on the curve at x 0.5, moved to y 0.3.
    auto ramp = curveOf({0, 1});
    rect.curve = ramp.get();
    rect.setModifiers(false, true);
    rect.mouseDown({0.5f, 0.3f});
    ASSERT_EQ(ramp->numPoints, 3);
    EXPECT_EQ(ramp->points[1].XY, (vec2{0.5f, 0.3f}));
    rect.mouseDown({1.5f, 0.3f});
    EXPECT_EQ(ramp->numPoints, 3);
}

TEST(SharedTools, PointDragModes) {
    // A selected point dragged past its unselected neighbour: squish removes
    // the neighbour once it lies inside the selected run, keep order stops.
    for (int32_t mode : {0, 2}) {
        auto a = curveOf({0, 0.5f, 0.5f, 0.5f, 0});
        a->points[1].flags |= PF_SELECTED;
        a->points[2].flags |= PF_SELECTED;
        UNO_Point_Tool tool;
        tool.dragMode = mode;
        tool.curve = a.get();
        markSelectedSegments(*a);
        tool.setPointIndex(2);
        tool.mouseDown({0, 0});
        tool.mouseDrag({0.9f, 0.5f});
        if (mode == 0) {
            EXPECT_EQ(a->numPoints, 5);
        } else {
            EXPECT_EQ(a->numPoints, 4);
        }
        tool.mouseUp({0, 0});
        EXPECT_EQ(tool.pointIndex, -1);
    }
}

}  // namespace
