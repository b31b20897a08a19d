// The older spline wave editor: its segment container (chaining, insertion,
// point removal and its refusals) and the control's point selection, drags
// and deletion.
#include <gtest/gtest.h>

#include <memory>

#include "GoldenImage.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "spline/editor/OX_SplineWaveEditor.h"

namespace {

struct Old {
    std::unique_ptr<OX_ViewMan> vm = std::make_unique<OX_ViewMan>();
    std::unique_ptr<OX_SplineWaveEditor> e;
    Old() {
        vm->registerControls();
        // 256 x 64: points k = 0..4 of the first curve at x 10 + 59 k, y 34.
        e = std::make_unique<OX_SplineWaveEditor>(vm.get(), OX_Rect{0, 0, 256, 64});
    }
    SplineContainer& c() { return e->container(); }
    bool press(float x, float y, uint32_t modifiers = 0) {
        vec2 p{x, y};
        return e->mouseDown(&p, modifiers);
    }
    void drag(float x, float y) {
        vec2 p{x, y};
        e->mouseDrag(&p);
    }
};

TEST(OldSplineEditor, ContainerChainsInsertsAndRemoves) {
    Old o;
    SplineContainer& c = o.c();
    EXPECT_EQ(c.segmentsUsed(), 4);
    EXPECT_EQ(c.getNumSegments(0), 4);
    EXPECT_FLOAT_EQ(c.getCurveLength(0), 4.0f);
    EXPECT_EQ(c.getCurve(1), -1);
    // Two segments after the last: the curve grows to 6 and ends at the last.
    SplineSegment extra;
    extra.P3 = {1, 0.5f};
    extra.flags = SplineSegment::Straight;
    const SplineSegment two[2] = {extra, extra};
    ASSERT_TRUE(c.insertSegments(0, 4, two, 2));
    EXPECT_EQ(c.getNumSegments(0), 6);
    EXPECT_FLOAT_EQ(c.getCurveLength(0), 6.0f);
    EXPECT_FALSE(c.segment(3).isEndOfCurve());
    EXPECT_TRUE(c.segment(5).isEndOfCurve());
    // A second curve before the first starts at x 0 again.
    ASSERT_TRUE(c.insertCurve(0, two, 2));
    EXPECT_FLOAT_EQ(c.getCurveLength(0), 2.0f);
    EXPECT_FLOAT_EQ(c.segment(c.getCurve(1)).P0.x, 0.0f);

    // Removal: ends of segments with a width are kept, inner points join.
    struct Row {
        int32_t point;
        bool removed;
        int32_t segmentsAfter;
    };
    const Row rows[] = {{0, false, 6}, {6, false, 6}, {3, true, 5}, {1, true, 4}};
    for (const Row& r : rows) {
        EXPECT_EQ(c.removePoint(1, r.point), r.removed) << r.point;
        EXPECT_EQ(c.getNumSegments(1), r.segmentsAfter) << r.point;
    }
    EXPECT_FLOAT_EQ(c.getCurveLength(1), 6.0f);
    // Beyond the capacity nothing is inserted.
    std::vector<SplineSegment> many(SplineContainer::maxSegments, extra);
    EXPECT_FALSE(c.insertSegments(0, 0, many.data(), int32_t(many.size())));
    EXPECT_EQ(c.segmentsUsed(), 6);
}

TEST(OldSplineEditor, ClicksSelectPointsInBothSegmentsThatHoldThem) {
    Old o;
    SplineContainer& c = o.c();
    EXPECT_TRUE(o.press(10 + 59 * 2, 34));
    EXPECT_EQ(o.e->dragMode(), OX_SplineWaveEditor::kEndPoint);
    EXPECT_TRUE(c.segment(1).selection & SplineSegment::kEndSelected);
    EXPECT_TRUE(c.segment(2).selection & SplineSegment::kStartSelected);
    // Shift adds point 3; a click on selected point 2 keeps both.
    o.press(10 + 59 * 3, 34, 0x1);
    o.press(10 + 59 * 2, 34);
    EXPECT_EQ(c.countSelectedPoints(0), 2);
    // Shift-click deselects point 2 in both places.
    o.press(10 + 59 * 2, 34, 0x1);
    EXPECT_FALSE(c.segment(1).selection & SplineSegment::kEndSelected);
    EXPECT_FALSE(c.segment(2).selection & SplineSegment::kStartSelected);
    // A handle without Shift clears the selection.
    o.press(10 + 59 * 1, 10);
    EXPECT_GE(o.e->dragMode(), OX_SplineWaveEditor::kStartHandle);
    EXPECT_EQ(c.countSelectedPoints(0), 0);
    // A handle as near as a point wins.
    c.segment(1).P1 = c.segment(1).P0;
    o.press(10 + 59 * 1, 34);
    EXPECT_EQ(o.e->dragMode(), OX_SplineWaveEditor::kStartHandle);
}

TEST(OldSplineEditor, DragsKeepTheCurveOrderedAndItsEnds) {
    Old o;
    SplineContainer& c = o.c();
    // The first point moves only up and down.
    o.press(10, 34);
    o.drag(40, 22);
    EXPECT_FLOAT_EQ(c.segment(0).P0.x, 0.0f);
    EXPECT_FLOAT_EQ(c.segment(0).P0.y, 0.5f);
    // The last point does not move right.
    o.press(10 + 59 * 4, 34);
    o.drag(10 + 59 * 4 + 30, 22);
    EXPECT_FLOAT_EQ(c.segment(3).P3.x, 4.0f);
    EXPECT_FLOAT_EQ(c.segment(3).P3.y, 0.5f);
    // An inner point stops at its neighbour; each step applies the whole
    // movement to the state at the press.
    o.press(10 + 59 * 2, 34);
    o.drag(10 + 59 * 2 + 30, 34);
    EXPECT_NEAR(c.segment(1).P3.x, 2.0f + 30.0f / 59.0f, 1e-4f);
    o.drag(10 + 59 * 2 + 200, 34);
    EXPECT_FLOAT_EQ(c.segment(1).P3.x, 3.0f);
    EXPECT_FLOAT_EQ(c.segment(2).P0.x, 3.0f);
}

TEST(OldSplineEditor, DeleteRemovesInnerPointsAndKeepsTheEnds) {
    Old o;
    SplineContainer& c = o.c();
    for (int32_t p = 0; p <= 4; ++p) c.setPointSelected(0, p, p != 2);
    o.e->deleteSelectedPoints();
    EXPECT_EQ(c.getNumSegments(0), 2);
    EXPECT_TRUE(c.isPointSelected(0, 0));
    EXPECT_TRUE(c.isPointSelected(0, 2));
    EXPECT_FLOAT_EQ(c.getCurveLength(0), 4.0f);
}


TEST(OldSplineEditor, DrawingMatchesItsGolden) {
    Old o;
    const std::pair<const char*, uint32_t> skin[] = {{"Background", 0x101317FFu}, {"Border", 0x2F3642FFu},
                                                     {"Line", 0xF0A850FFu},       {"Dot", 0xF2F2F2FFu},
                                                     {"DotSelect", 0xE8943AFFu}};
    for (const auto& [name, rgba] : skin) {
        auto* colour = new OX_Colour(o.vm.get(), name, rgba);
        o.vm->addColour(colour);
        o.e->setColourByName(colour, name);
    }
    // A bend in the line: point 2 pulled up and selected, its handles shown.
    o.press(10 + 59 * 2, 34);
    o.drag(10 + 59 * 2, 14);
    OX_SoftwareContext ctx;
    ctx.setSurfaceSize(256, 64);
    ctx.setClipRectRaw(OX_Rect{0, 0, 256, 64});
    o.e->draw(&ctx);
    EXPECT_TRUE(velorin::test::matchesGolden(
        velorin::test::SurfaceView{reinterpret_cast<const uint8_t*>(ctx.getPixels()), ctx.getWidth(), ctx.getHeight(),
                                   ctx.getRowLength()},
        "spline/old_spline_editor.png"));
}

}  // namespace
