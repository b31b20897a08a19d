#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "EditorKit.h"
#include "spline/editor/UNO_CurveEditController.h"

namespace {

using editorkit::at;
using UnoSpline::Array;
using UnoSpline::PF_SELECTED;

std::unique_ptr<Array> curveAt(std::initializer_list<std::pair<float, float>> xy) {
    auto a = std::make_unique<Array>();
    for (const auto& [x, y] : xy) a->insertPoint(at(x, y), -1);
    return a;
}

std::vector<float> selectedXs(const Array& a) {
    std::vector<float> v;
    for (int32_t i = 0; i < a.numPoints; ++i)
        if (a.points[i].flags & PF_SELECTED) v.push_back(a.points[i].XY.x);
    return v;
}

void select(Array& a, std::initializer_list<int32_t> indices) {
    for (int32_t i : indices) a.points[i].flags |= PF_SELECTED;
    markSelectedSegments(a);
}

// The edit controller on a 400 x 100 view; gestures in curve units.
struct ShapingRig {
    std::unique_ptr<UNO_SharedTools> shared = std::make_unique<UNO_SharedTools>();
    std::unique_ptr<UNO_Curve_EditController> ctl = std::make_unique<UNO_Curve_EditController>(shared.get());
    std::unique_ptr<Array> curve;

    explicit ShapingRig(std::unique_ptr<Array> c) : curve(std::move(c)) {
        ctl->setupColours(nullptr, nullptr);
        ctl->setLayout(OX_Rect{0, 0, 400, 100}, curve.get(), nullptr, 0, 1);
    }
    static vec2 screen(vec2 c) { return {c.x * 400.0f, (1.0f - c.y) * 100.0f}; }
    void gesture(int32_t code, vec2 press, vec2 to) {
        ctl->handleToolCode(code, 1);
        const vec2 a = screen(press), b = screen(to);
        ctl->mouseDown(a, false, false, false);
        ctl->mouseDrag(b, (b.x - a.x) / 100.0f, (a.y - b.y) / 100.0f);
        ctl->mouseUp(b, true);
    }
};

TEST(ShapingTools, PressOnAnEndIsInert) {
    for (int32_t code : {ToolCode::Scale, ToolCode::WarpLinear, ToolCode::WarpCubic, ToolCode::WarpExpo,
                         ToolCode::Multiply, ToolCode::Rotate}) {
        ShapingRig rig(curveAt({{0, 0.2f}, {0.3f, 0.8f}, {0.6f, 0.4f}, {1, 0.6f}}));
        const Array before = *rig.curve;
        rig.gesture(code, {0, 0.2f}, {0.5f, 0.9f});
        rig.gesture(code, {1, 0.6f}, {0.5f, 0.1f});
        for (int32_t i = 0; i < before.numPoints; ++i) EXPECT_EQ(rig.curve->points[i].XY, before.points[i].XY) << code;
    }
}

TEST(ShapingTools, MultiplyClonesWholeWidths) {
    ShapingRig rig(curveAt({{0, 0.5f}, {0.1f, 0.9f}, {0.2f, 0.1f}, {0.6f, 0.5f}, {1, 0.5f}}));
    select(*rig.curve, {1, 2});
    // Less than a width: nothing.
    rig.gesture(ToolCode::Multiply, {0.1f, 0.9f}, {0.18f, 0.9f});
    EXPECT_EQ(rig.curve->numPoints, 5);
    // 2.5 widths: two copies, the second selected.
    rig.gesture(ToolCode::Multiply, {0.1f, 0.9f}, {0.35f, 0.9f});
    EXPECT_EQ(selectedXs(*rig.curve), (std::vector<float>{0.3f, 0.4f}));
    EXPECT_NEAR(rig.curve->evaluate(true, 0.2f + 1e-4f), 0.9f, 1e-2);
    EXPECT_NEAR(rig.curve->evaluate(true, 0.3f), 0.9f, 1e-5);
}

TEST(ShapingTools, RotateShiftsTheRange) {
    auto make = [] { return curveAt({{0, 0.5f}, {0.2f, 0.1f}, {0.4f, 0.9f}, {0.6f, 0.3f}, {0.8f, 0.1f}, {1, 0.5f}}); };
    ShapingRig rig(make());
    const Array before = *rig.curve;
    select(*rig.curve, {1, 2, 3, 4});
    // 1.25 widths right: the content moves by a quarter width (0.15), what
    // leaves at the right re-enters at the left.
    rig.gesture(ToolCode::Rotate, {0.2f, 0.1f}, {0.2f + 0.75f, 0.1f});
    for (float x : {0.4f, 0.5f, 0.62f, 0.75f}) EXPECT_NEAR(rig.curve->evaluate(true, x), before.evaluate(true, x - 0.15f), 2e-3) << x;
    for (float x : {0.25f, 0.3f}) EXPECT_NEAR(rig.curve->evaluate(true, x), before.evaluate(true, x + 0.45f), 2e-3) << x;
    EXPECT_EQ(rig.curve->points[0].XY, before.points[0].XY);
    EXPECT_EQ(rig.curve->points[rig.curve->numPoints - 1].XY, before.points[before.numPoints - 1].XY);

    // A whole width changes nothing; a range of no width returns at once.
    ShapingRig whole(make());
    select(*whole.curve, {1, 2, 3, 4});
    const Array w0 = *whole.curve;
    whole.gesture(ToolCode::Rotate, {0.2f, 0.1f}, {0.8f, 0.1f});
    for (int32_t i = 0; i < w0.numPoints; ++i) EXPECT_EQ(whole.curve->points[i].XY, w0.points[i].XY);
    UNO_RotateTool rotate;
    auto flat = curveAt({{0, 0}, {0.5f, 0.2f}, {0.5f, 0.8f}, {1, 1}});
    select(*flat, {1, 2});
    const Array f0 = *flat;
    rotate.curve = flat.get();
    rotate.setPointIndex(1);
    rotate.mouseDown({0, 0});
    rotate.mouseDrag({0.9f, 0.2f});
    EXPECT_EQ(std::memcmp(&f0, flat.get(), sizeof(Array)), 0);
}

TEST(ShapingTools, WarpsAndScale) {
    // The warps move the pressed point to the pointer (inside the range).
    for (int32_t code : {ToolCode::WarpLinear, ToolCode::WarpCubic, ToolCode::WarpExpo}) {
        ShapingRig rig(curveAt({{0, 0.5f}, {0.25f, 0.2f}, {0.5f, 0.4f}, {0.75f, 0.8f}, {1, 0.5f}}));
        rig.gesture(code, {0.5f, 0.4f}, {0.6f, 0.7f});
        EXPECT_NEAR(rig.curve->points[2].XY.x, 0.6f, 1e-3) << code;
        EXPECT_NEAR(rig.curve->points[2].XY.y, 0.7f, 1e-3) << code;
        EXPECT_EQ(rig.curve->points[0].XY.x, 0.0f);
        EXPECT_EQ(rig.curve->points[4].XY.x, 1.0f);
    }
    // Scale: the highest point dragged below the lowest flattens the range.
    ShapingRig rig(curveAt({{0, 0.5f}, {0.25f, 0.2f}, {0.5f, 0.9f}, {0.75f, 0.4f}, {1, 0.5f}}));
    select(*rig.curve, {1, 2, 3});
    rig.gesture(ToolCode::Scale, {0.5f, 0.9f}, {0.5f, 0.05f});
    for (int32_t i = 1; i <= 3; ++i) EXPECT_NEAR(rig.curve->points[i].XY.y, 0.2f, 1e-6) << i;
    // Nothing selected but the pressed point: the ends of the whole curve are
    // not selected, so Scale changes nothing.
    ShapingRig lone(curveAt({{0, 0.5f}, {0.25f, 0.2f}, {0.5f, 0.9f}, {1, 0.5f}}));
    const Array l0 = *lone.curve;
    lone.gesture(ToolCode::Scale, {0.5f, 0.9f}, {0.5f, 0.3f});
    for (int32_t i = 0; i < l0.numPoints; ++i) EXPECT_EQ(lone.curve->points[i].XY, l0.points[i].XY);
    // The bias curve: identity at 0.5, the search hits its target.
    EXPECT_DOUBLE_EQ(UNO_WarpTool::bias(0.5, 0.3), 0.3);
    EXPECT_NEAR(UNO_WarpTool::bias(UNO_WarpTool::searchBias(0.3, 0.7), 0.3), 0.7, 1e-6);
}

TEST(ShapingTools, PinchKeepsTheExtremes) {
    auto c = curveAt({{0, 0.5f}, {0.2f, 0.9f}, {0.4f, 0.5f}, {0.6f, 0.1f}, {0.8f, 0.7f}, {1, 0.5f}});
    select(*c, {1, 2, 3, 4});
    UNO_PinchTool pinch;
    pinch.curve = c.get();
    pinch.setPointIndex(2);
    pinch.mouseDown({0, 0});
    pinch.dragTravel(0, 0.5f);
    EXPECT_EQ(c->points[1].XY.y, 0.9f);  // the range's left end
    EXPECT_EQ(c->points[4].XY.y, 0.7f);  // its right end
    EXPECT_EQ(c->points[2].XY.y, 0.5f);  // the pressed point
    EXPECT_GT(c->points[3].XY.y, 0.1f);  // pulled towards 0.5
    EXPECT_LT(c->points[3].XY.y, 0.5f);
}

TEST(ShapingTools, PointSplit) {
    auto c = curveAt({{0, 0.5f}, {0.5f, 0.9f}, {1, 0.5f}});
    select(*c, {1});
    const Array before = *c;
    UNO_pointSplitTool split;
    split.curve = c.get();
    split.dragTravel(0, -1.0f);
    EXPECT_EQ(std::memcmp(&before, c.get(), sizeof(Array)), 0);
    split.dragTravel(0, 0.5f);
    ASSERT_EQ(c->numPoints, 4);
    EXPECT_NEAR(c->points[2].XY.x - c->points[1].XY.x, 0.1f, 1e-6);
    EXPECT_EQ(c->points[1].XY.y, 0.9f);
    EXPECT_EQ(c->points[2].XY.y, 0.9f);
}

TEST(ShapingTools, Paint) {
    // Painting over 0.2 .. 0.6 replaces the points strictly inside.
    auto c = std::make_unique<Array>();
    for (int i = 0; i <= 10; ++i) c->insertPoint(at(float(i) / 10, float(i) / 10), -1);
    const Array press = *c;
    UNO_Paint_Tool paint;
    paint.curve = c.get();
    paint.mouseDown({0.2f, 0.9f});
    std::vector<vec2> stroke;
    for (int k = 1; k < 30; ++k) stroke.push_back({0.2f + 0.4f * float(k) / 29, 0.7f + 0.2f * std::sin(float(k) * 0.4f)});
    for (vec2 p : stroke) {
        *c = press;
        paint.mouseDrag(p);
    }
    ASSERT_EQ(paint.stroke.size(), 30u);
    for (int32_t i = 0; i < c->numPoints; ++i) {
        const float x = c->points[i].XY.x;
        if (x > 0.2f && x < 0.6f) {
            EXPECT_GT(c->points[i].XY.y, 0.45f) << x;  // a stroke point, not the ramp
            EXPECT_NE(c->points[i].flags & PF_SELECTED, 0) << x;
        }
    }
    paint.mouseUp({0.6f, 0.9f});
    int32_t inside = 0;
    for (int32_t i = 0; i < c->numPoints; ++i) inside += (c->points[i].XY.x > 0.2f && c->points[i].XY.x < 0.6f) ? 1 : 0;
    EXPECT_LE(inside, 10);
    EXPECT_NEAR(c->evaluate(true, 0.9f), 0.9f, 1e-6);  // outside the stroke: untouched

    // Clicks: off the curve adds a point at the pointer; near it, on it.
    struct Click {
        vec2 at;
        float y;
    };
    for (const Click& k : {Click{{0.5f, 0.3f}, 0.3f}, Click{{0.5f, 0.45f}, 0.5f}}) {
        auto ramp = curveAt({{0, 0}, {1, 1}});
        paint.curve = ramp.get();
        paint.mouseDown(k.at);
        paint.mouseUp(k.at);
        ASSERT_EQ(ramp->numPoints, 3);
        EXPECT_EQ(ramp->points[1].XY, (vec2{0.5f, k.y}));
    }
    // A curve without points: nothing.
    Array empty;
    paint.curve = &empty;
    paint.mouseDown({0.5f, 0.5f});
    paint.mouseDrag({0.7f, 0.5f});
    paint.mouseUp({0.7f, 0.5f});
    EXPECT_EQ(empty.numPoints, 0);
}

TEST(ShapingTools, ExpoForm) {
    // A run whose ends share a y becomes flat.
    ShapingRig flat(curveAt({{0, 0.5f}, {0.25f, 0.3f}, {0.5f, 0.9f}, {0.75f, 0.3f}, {1, 0.5f}}));
    flat.gesture(ToolCode::ExpoForm, {0.5f, 0.9f}, {0.5f, 0.6f});
    EXPECT_NEAR(flat.curve->evaluate(true, 0.5f), 0.3f, 1e-5);

    // A pointer on the run's diagonal forms a straight run.
    auto c = curveAt({{0, 0.5f}, {0.25f, 0.2f}, {0.5f, 0.9f}, {0.75f, 0.8f}, {1, 0.5f}});
    UNO_ExpoFormTool expo;
    expo.curve = c.get();
    c->points[2].flags |= PF_SELECTED;
    expo.setPointIndex(2);
    expo.mouseDown({0.5f, 0.9f});
    EXPECT_EQ(expo.firstIndex, 1);
    EXPECT_EQ(expo.lastIndex, 3);
    expo.mouseUp({0.25f + 0.5f * 0.3f, 0.2f + 0.6f * 0.3f});
    for (float x : {0.3f, 0.45f, 0.5f, 0.6f, 0.7f}) EXPECT_NEAR(c->evaluate(true, x), 0.2f + (x - 0.25f) * 1.2f, 2e-3) << x;
    EXPECT_EQ(c->points[1].XY, (vec2{0.25f, 0.2f}));
    EXPECT_EQ(c->points[3].XY, (vec2{0.75f, 0.8f}));
    // Towards a corner the run bends but keeps its ends and point count.
    expo.mouseUp({0.7f, 0.25f});
    EXPECT_EQ(c->numPoints, 5);
    EXPECT_LT(c->evaluate(true, 0.5f), 0.2f + 0.25f * 1.2f - 0.05f);
    EXPECT_EQ(c->points[3].XY, (vec2{0.75f, 0.8f}));
}

}  // namespace
