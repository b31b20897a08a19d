/*
 * Plays presses, drags, hovers and tool codes through a curve controller and checks the curve
 * block, the tool that took the gesture and the texts shown. Each test builds its own rig, assigns
 * a chain of tools to a tool code where it needs one, and points the controller's view at a curve
 * the test owns; the view holds a plain pointer, so that curve must live as long as events are
 * sent. Positions are in pixels of a 400 by 100 view with y downwards, while curve values run from
 * 0 to 1 with y upwards. A press picks the tool by what lies under it, and the drags and the
 * release that follow go to that tool.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EditorKit.h"
#include "spline/editor/UNO_HandleTools.h"
#include "spline/editor/UNO_SegmentTools.h"

namespace {

using editorkit::at;
using editorkit::curveOf;
using editorkit::TestController;
using UnoSpline::Array;
using UnoSpline::PF_SELECTED;

bool selected(const Array& a, int32_t i) { return (a.points[i].flags & PF_SELECTED) != 0; }

// The indices come out in ascending order, so comparing with a literal list also proves that no
// other point is selected.
std::vector<int32_t> selectedIndices(const Array& a) {
    std::vector<int32_t> v;
    for (int32_t i = 0; i < a.numPoints; ++i)
        if (selected(a, i)) v.push_back(i);
    return v;
}

// The order of the members matters: the controller's initializer takes shared.get(), so the shared
// tools must be built first, and they are also destroyed after the controller.
struct EditControllerRig {
    std::unique_ptr<UNO_SharedTools> shared = std::make_unique<UNO_SharedTools>();
    std::unique_ptr<TestController> controller = std::make_unique<TestController>(shared.get());
    UNO_PointHandle_Tool handleTool;

    // Returns a set of plain pointers to tools the rig owns, so a chain must not be used after its
    // rig. No segment tool is assigned here.
    UNO_ToolSet arrowChain() {
        UNO_ToolSet c;
        c.pointTool = &shared->pointTool;
        c.backgroundTool = &shared->selectionRectangle;
        c.handleTool = &handleTool;
        c.regionTool = &shared->regionTool;
        return c;
    }
};

TEST(EditController, MappingAndSpanZero) {
    EditControllerRig rig;
    auto c = curveOf({0, 1, 0});
    rig.controller->view.curve = c.get();
    // x is 0.25 * 400 = 100; y is flipped, (1 - 0.75) * 100 = 25.
    EXPECT_EQ(rig.controller->screen({0.25f, 0.75f}), (vec2{100, 25}));
    EXPECT_EQ(UNO_Curve_BaseController::toCurve(rig.controller->view, {100, 25}), (vec2{0.25f, 0.75f}));
    rig.controller->view.zoomStart = 0.5f;
    // The right half now fills the whole width: (0.75 - 0.5) / 0.5 * 400 = 200.
    EXPECT_EQ(rig.controller->screen({0.75f, 0}), (vec2{200, 100}));
    rig.controller->view.zoomStart = 0.0f;

    // All points at one x: finite mapping, nothing hit.
    Array stack;
    // Both points at x 0 make the curve's span zero, so a mapping that divided by it would give an
    // infinity or NaN.
    stack.insertPoint(at(0, 0), -1);
    stack.insertPoint(at(0, 1), -1);
    rig.controller->view.curve = &stack;
    const vec2 s = rig.controller->screen({0, 1});
    EXPECT_TRUE(std::isfinite(s.x));
    const MouseParameters m = rig.controller->computeMouseParameters(rig.controller->view, s);
    EXPECT_TRUE(m.valid);
    EXPECT_FALSE(m.pointHit || m.segmentHit || m.handleHit);
    rig.controller->chooseChain(ToolCode::ArrowTool, rig.arrowChain());
    rig.controller->mouseDown(s, false, false, false);
    EXPECT_NE(rig.controller->getCurrentTool(), &rig.shared->pointTool);
}

TEST(EditController, PressRouting) {
    EditControllerRig rig;
    TestController& ctl = *rig.controller;
    ctl.chooseChain(ToolCode::ArrowTool, rig.arrowChain());
    auto c = curveOf({0, 1, 0});
    c->points[1].OV = {0.02f, 0.0f};  // a short out-handle beside point 1
    ctl.view.curve = c.get();

    // Far outside: not handled, no tool.
    ctl.setCurrentTool(&rig.shared->pointTool);
    // The point tool set just before makes the null check below meaningful: the refused press
    // itself has to clear the current tool.
    EXPECT_FALSE(ctl.mouseDown({-25, 50}, false, false, false));
    EXPECT_EQ(ctl.getCurrentTool(), nullptr);
    // Near the border: the end point is still hit.
    EXPECT_TRUE(ctl.mouseDown({-8, 100}, false, false, false));
    EXPECT_EQ(ctl.getCurrentTool(), &rig.shared->pointTool);
    ctl.mouseUp({-8, 100}, false);

    // An unselected point's handle is never hit: the point tool starts and
    // selects the point alone.
    c->points[0].flags |= PF_SELECTED;
    // The press is 3 px right of and 1 px below point 1 at (200, 0), near enough for both the
    // point and its handle. Point 0 was selected beforehand to show that a plain press drops the
    // rest of the selection.
    EXPECT_TRUE(ctl.mouseDown({203, 1}, false, false, false));
    EXPECT_EQ(ctl.getCurrentTool(), &rig.shared->pointTool);
    EXPECT_EQ(selectedIndices(*c), (std::vector<int32_t>{1}));
    ctl.mouseUp({203, 1}, false);
    // Now selected: its handle wins over the point.
    EXPECT_TRUE(ctl.mouseDown({203, 1}, false, false, false));
    // Same position as before, other result: the previous press left point 1 selected, which is
    // what makes its handle eligible.
    EXPECT_EQ(ctl.getCurrentTool(), &rig.handleTool);
    EXPECT_EQ(rig.handleTool.pointIndex, 1);
    EXPECT_EQ(rig.handleTool.handleSide, 3);
    ctl.mouseUp({203, 1}, false);

    // Shift adds an unselected point; Shift on a selected one deselects it
    // (and its twin on a closed shape) and starts nothing.
    EXPECT_TRUE(ctl.mouseDown({0, 100}, true, false, false));
    EXPECT_EQ(selectedIndices(*c), (std::vector<int32_t>{0, 1}));
    ctl.mouseUp({0, 100}, false);
    // Closing the shape makes the first and last points twins. Both are selected when point 0 is
    // pressed with Shift, so only point 1 may remain.
    c->options |= UnoSpline::OPT_CLOSE_SHAPE_LEFT;
    c->points[2].flags |= PF_SELECTED;
    EXPECT_FALSE(ctl.mouseDown({0, 100}, true, false, false));
    EXPECT_EQ(selectedIndices(*c), (std::vector<int32_t>{1}));
    EXPECT_EQ(ctl.getCurrentTool(), nullptr);
    // A drag after that unhandled press moves nothing.
    const Array before = *c;
    // The snapshot is compared as a whole block, so a change to a flag would show as well as a
    // moved point.
    ctl.mouseDrag({50, 50}, 0.5f, 0.5f);
    EXPECT_EQ(std::memcmp(&before, c.get(), sizeof(Array)), 0);
    // Back to an open curve, so the twin rule plays no part in the presses below.
    c->options = 0;

    // Empty space: the selection is cleared unless Shift is held.
    EXPECT_TRUE(ctl.mouseDown({300, 10}, true, false, false));
    EXPECT_EQ(selectedIndices(*c), (std::vector<int32_t>{1}));
    EXPECT_EQ(ctl.getCurrentTool(), &rig.shared->selectionRectangle);
    ctl.mouseUp({300, 10}, false);
    EXPECT_TRUE(ctl.mouseDown({300, 10}, false, false, false));
    EXPECT_TRUE(selectedIndices(*c).empty());
    ctl.mouseUp({300, 10}, false);
}

TEST(EditController, DoubleClicks) {
    EditControllerRig rig;
    TestController& ctl = *rig.controller;
    ctl.chooseChain(ToolCode::ArrowTool, rig.arrowChain());
    auto c = curveOf({0, 1, 0});
    ctl.view.curve = c.get();
    // The first and last points survive a double click; the inner one at (200, 0) is removed by
    // it.
    ctl.doubleClick({0, 100});
    ctl.doubleClick({400, 100});
    EXPECT_EQ(c->numPoints, 3);
    ctl.doubleClick({200, 0});
    EXPECT_EQ(c->numPoints, 2);
    // Empty space: a point at the pointer's x, moved to its y.
    ctl.doubleClick({100, 80});
    // The new point lands between the two that are left, hence index 1: x is 100 / 400 = 0.25 and
    // y is 1 - 80 / 100 = 0.2.
    ASSERT_EQ(c->numPoints, 3);
    EXPECT_NEAR(c->points[1].XY.x, 0.25f, 1e-6);
    EXPECT_NEAR(c->points[1].XY.y, 0.2f, 1e-6);
}

TEST(EditController, MagneticSnapping) {
    EditControllerRig rig;
    TestController& ctl = *rig.controller;
    ctl.chooseChain(ToolCode::ArrowTool, rig.arrowChain());
    ctl.setGrid(&rig.shared->normalizedGrid);
    struct Case {
        vec2 to;
        bool snapX, snapY;
        vec2 expected;
    };
    // Grid lines lie a quarter apart, so x 0.25 is at pixel 100: 4 px away snaps, 6 px away stays
    // at 106 / 400 = 0.265. A y of 0.4 is 10 px from its nearest line, 0.5, and is left alone.
    const Case cases[] = {
        {{104, 60}, true, true, {0.25f, 0.4f}},
        {{106, 60}, true, true, {0.265f, 0.4f}},
        {{104, 26}, true, true, {0.25f, 0.75f}},   // y 0.74: 1 px from the line
        {{104, 26}, true, false, {0.25f, 0.74f}},  // snapX only: y stays
        {{104, 26}, false, false, {0.26f, 0.74f}},
    };
    for (const Case& k : cases) {
        // A fresh curve for each case, since the drag moves the point; at value 0.5 point 1 sits
        // exactly at the press, (200, 50).
        auto c = curveOf({0, 0.5f, 0});
        ctl.view.curve = c.get();
        ctl.snapX = k.snapX;
        ctl.snapY = k.snapY;
        ctl.gesture({200, 50}, {k.to});
        EXPECT_NEAR(c->points[1].XY.x, k.expected.x, 1e-5) << k.to.x << "," << k.to.y;
        EXPECT_NEAR(c->points[1].XY.y, k.expected.y, 1e-5) << k.to.x << "," << k.to.y;
    }
    // The status shows the position in grid units: unit 1, division 2.
    auto c = curveOf({0, 0.5f, 0});
    // The last case's curve went with its loop pass, so the view needs the new one before the next
    // press.
    ctl.view.curve = c.get();
    ctl.snapX = ctl.snapY = true;
    ctl.mouseDown({200, 50}, false, false, false);
    ctl.mouseDrag({104, 60}, 0, 0);
    std::string label, value;
    // Read before the release, while the point tool still has the drag.
    EXPECT_TRUE(ctl.getInfoText(label, value));
    EXPECT_EQ(label, "Point");
    // x snapped to 0.25, one whole quarter from the start, which reads as the second division with
    // nothing over; y is 0.4 / 0.25 = 1.6 quarters.
    EXPECT_EQ(value, "1.2.000000|1.600000");
    ctl.mouseUp({104, 60}, true);
}

TEST(EditController, AxisConstraint) {
    EditControllerRig rig;
    TestController& ctl = *rig.controller;
    ctl.chooseChain(ToolCode::ArrowTool, rig.arrowChain());
    // Both codes get the same tools, so the locked y comes from the code and not from a different
    // tool.
    ctl.chooseChain(ToolCode::MoveX, rig.arrowChain());
    EXPECT_TRUE(ctl.handleToolCode(ToolCode::MoveX, 1));
    auto c = curveOf({0, 0.5f, 0});
    ctl.view.curve = c.get();
    ctl.gesture({200, 50}, {{250, 80}, {260, 10}});
    // Only the last position counts, measured from the press: 60 px / 400 = 0.15 is added to x
    // 0.5, and the 40 px upwards are ignored.
    EXPECT_EQ(c->points[1].XY, (vec2{0.65f, 0.5f}));
}

// Every tool that restores the curve gives the same block for a drag straight
// to a position as for one that wandered first.
TEST(EditController, DragStepsStartFromThePress) {
    EditControllerRig rig;
    TestController& ctl = *rig.controller;
    UNO_Segment_L_Tool l;
    UNO_Segment_Q_Tool q;
    UNO_HandleRotate_Tool rotate;
    UNO_PointAdd_Tool add;
    struct Case {
        const char* name;
        UNO_ToolSet chain;
        vec2 press;
        int32_t modifiers;
    };
    // Each chain fills a single slot, so a press can start no tool but the one under test.
    UNO_ToolSet point, rect, p2p, segL, segQ, rot, adder;
    point.pointTool = &rig.shared->pointTool;
    rect.backgroundTool = &rig.shared->selectionRectangle;
    p2p.pointTool = &rig.shared->p2pSelector;
    segL.segmentTool = &l;
    segQ.segmentTool = &q;
    rot.pointTool = &rotate;
    adder.backgroundTool = &add;
    // The curve's points are at (0, 90), (100, 65), (200, 30), (300, 80) and (400, 10). The
    // presses therefore hit point 2 or point 1, the first segment close to its middle, or empty
    // space.
    const Case cases[] = {
        {"point", point, {200, 30}, 0},       {"rectangle", rect, {120, 95}, 0}, {"p2p", p2p, {100, 65}, 0},
        {"L", segL, {50, 82}, 0},             {"Q", segQ, {50, 82}, 0},          {"rotate", rot, {100, 65}, 0},
        {"rotate smooth", rot, {100, 65}, 4}, {"add", adder, {330, 5}, 0},
    };
    for (const Case& k : cases) {
        ctl.chooseChain(1000, k.chain);
        auto a = curveOf({0.1f, 0.35f, 0.7f, 0.2f, 0.9f});
        // Copied before the first gesture, so both runs start from identical bytes.
        auto b = std::make_unique<Array>(*a);
        ctl.view.curve = a.get();
        ctl.gesture(k.press, {{260, 40}}, k.modifiers);
        ctl.view.curve = b.get();
        // Wanders far to both sides but ends where the first gesture did; a tool that added each
        // step to the last one's result would end with a different block.
        ctl.gesture(k.press, {{30, 90}, {390, 2}, {260, 40}}, k.modifiers);
        EXPECT_EQ(std::memcmp(a.get(), b.get(), sizeof(Array)), 0) << k.name;
        // Guards against an empty pass: a tool that did nothing would also leave the two blocks
        // equal.
        EXPECT_NE(std::memcmp(a.get(), curveOf({0.1f, 0.35f, 0.7f, 0.2f, 0.9f}).get(), sizeof(Array)), 0) << k.name;
    }
}

TEST(EditController, HoverTextsAndPalette) {
    EditControllerRig rig;
    TestController& ctl = *rig.controller;
    ctl.chooseChain(ToolCode::ArrowTool, rig.arrowChain());
    auto c = curveOf({0, 1, 0});
    ctl.view.curve = c.get();
    ctl.updateHoverTexts({200, 2});
    ASSERT_EQ(ctl.getHoverTexts().size(), 1u);
    EXPECT_EQ(ctl.getHoverTexts()[0].code, 8);
    EXPECT_EQ(ctl.getHoverTexts()[0].cursorName, "UnoSplineWave.Arrow");
    ctl.updateHoverTexts({300, 10});
    ASSERT_EQ(ctl.getHoverTexts().size(), 1u);
    EXPECT_EQ(ctl.getHoverTexts()[0].code, 14);
    EXPECT_EQ(ctl.getHoverTexts()[0].cursorName, "UnoSplineWave.ArrowHSelect");

    // Hovering a point shows it; moving off clears the hover.
    vec2 hover;
    // The result tells whether the hover changed, and the position given back is the point's own,
    // not the pointer's. The next move stays on the same point and so returns false.
    EXPECT_TRUE(ctl.mouseMoved({201, 1}, hover));
    EXPECT_EQ(hover, (vec2{200, 0}));
    EXPECT_EQ(ctl.getHoverKind(), 1);
    EXPECT_FALSE(ctl.mouseMoved({202, 1}, hover));
    ctl.mouseMoved({300, 10}, hover);
    EXPECT_EQ(ctl.getHoverKind(), 0);

    // Loop region strip of an envelope: the region tool's help.
    auto env = curveOf({0, 1, 0.5f, 0});
    env->options |= UnoSpline::OPT_ENVELOPE;
    env->setLoopStartPoint(1);
    env->setLoopEndPoint(2);
    ctl.view.curve = env.get();
    ctl.view.regionOffset = 2;
    ctl.view.regionSize = 10;
    ctl.view.regionHandleWidth = 6;
    ctl.view.regionHandleSpread = 3;
    // Halfway between the loop points at x 133 and 267, and 7 px above the curve area, the middle
    // of a strip that starts 2 px out and is 10 px high.
    ctl.mouseMoved({200, -7}, hover);
    EXPECT_EQ(ctl.getHoverKind(), MouseParameters::kInsideLoop);
    ctl.updateHoverTexts({200, -7});
    ASSERT_EQ(ctl.getHoverTexts().size(), 1u);
    EXPECT_EQ(ctl.getHoverTexts()[0].code, 15);
    EXPECT_STREQ(ctl.getHoverTexts()[0].text, "Click & drag: Move Loop Region.");

    // Palette: chains visible and the current one selected; command tools
    // hidden; a command runs on the command curve.
    int runs = 0;
    // The second function decides whether the command is enabled: the envelope has four points and
    // passes, the three-point curve used at the end does not.
    ctl.addCommand(ToolCode::FlipX, std::make_unique<UNO_Function_Tool>(
                                        0, [&runs](Array&) { ++runs; }, [](Array& a) { return a.numPoints > 3; }));
    std::vector<PaletteItem> entries(3);
    entries[0].id = ToolCode::ArrowTool;
    entries[1].id = ToolCode::FlipX;
    entries[2].id = ToolCode::Paint;
    ctl.updateToolCodeStates(entries);
    EXPECT_TRUE(entries[0].visible && entries[0].enabled && entries[0].on);
    EXPECT_TRUE(!entries[1].visible && entries[1].enabled && !entries[1].on);
    // Paint was given neither a chain nor a command in this rig, so its entry is hidden.
    EXPECT_FALSE(entries[2].visible);
    EXPECT_TRUE(ctl.handleToolCode(ToolCode::FlipX, 1));
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(ctl.activateToolCode(ToolCode::FlipX, 1));
    ctl.view.curve = c.get();
    // The same code is now refused, because the view's curve has only three points.
    EXPECT_FALSE(ctl.activateToolCode(ToolCode::FlipX, 1));
    EXPECT_TRUE(ctl.handleToolCode(200, 1));
}

}  // namespace
