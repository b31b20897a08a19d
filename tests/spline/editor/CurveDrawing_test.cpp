// The curve view's painting: loop band and markers, grid with bands,
// thinning and labels, the curve in colour runs, points, handles and loop
// marks. Pictures are compared with goldens under spline/; the rules that
// pictures show poorly (label spacing, one path per colour run, clipping)
// are checked on the recorded calls.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EditorKit.h"
#include "GoldenImage.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OX_View/graphics/OX_SplineArray.h"
#include "spline/editor/UNO_CurveDrawing.h"
#include "spline/editor/UNO_Grid.h"

namespace {

using editorkit::at;
using editorkit::curveOf;
using UnoSpline::Array;

// A style with every colour set, in the base metrics.
struct Palette {
    OX_ViewMan vm;
    UNO_DrawStyle style;

    OX_Colour* colour(const char* name, uint32_t rgba) {
        auto* c = new OX_Colour(&vm, name, rgba);
        vm.addColour(c);
        return c;
    }

    Palette() {
        style.lineColour = colour("Line", 0xE0E0E0FFu);
        style.selectedLineColour = colour("LineSelect", 0xF0A030FFu);
        style.highlightedLineColour = colour("LineHilite", 0xFFFFFFFFu);
        style.dotColour = colour("Dot", 0x50C060FFu);
        style.selectedDotColour = colour("DotSelect", 0xF0A030FFu);
        style.handleColour = colour("Knots", 0xC0C0FFFFu);
        style.gridColour = colour("Grid", 0x505860FFu);
        style.thickGridColour = colour("GridThick", 0x8890A0FFu);
        style.gridBandColour = colour("GridBand", 0x303840FFu);
        style.gridLabelColour = colour("GridLabel", 0xA0A0A0FFu);
        style.regionBackgroundColour = colour("RegionBack", 0x607080FFu);
        style.regionSelectedColour = colour("RegionSelect", 0xE0C040FFu);
        style.regionLineColour = colour("RegionLine", 0x9098A0FFu);
        style.lineWidth = 2.0f;
        style.dotRadius = 3.0f;
        style.showPoints = style.showSelection = true;
    }
};

// Rectangles compare as their four numbers.
std::vector<float> box(const OX_Rect& r) { return {r.x, r.y, r.w, r.h}; }

UNO_EditArea viewOf(Array* curve, OX_Rect area, float zoomStart = 0, float zoomEnd = 1) {
    UNO_EditArea v;
    v.area = area;
    v.curve = curve;
    v.zoomStart = zoomStart;
    v.zoomEnd = zoomEnd;
    return v;
}

// A dark surface of the given size, the area's background a shade lighter.
std::unique_ptr<OX_SoftwareContext> surface(int w, int h, OX_Rect area) {
    auto c = std::make_unique<OX_SoftwareContext>();
    c->setSurfaceSize(w, h);
    c->setClipRectRaw(OX_Rect{0, 0, float(w), float(h)});
    c->setColourComponents(0x181C22FFu);
    c->fillRect(OX_Rect{0, 0, float(w), float(h)});
    c->setColourComponents(0x20262EFFu);
    c->fillRect(area);
    return c;
}

::testing::AssertionResult looksLike(OX_Context& c, const std::string& name) {
    return velorin::test::matchesGolden(velorin::test::SurfaceView{reinterpret_cast<const uint8_t*>(c.getPixels()),
                                                                   c.getWidth(), c.getHeight(), c.getRowLength()},
                                        "spline/" + name + ".png");
}

// Records what is drawn, with the places that matter to the rules.
class Recorder : public OX_SoftwareContext {
public:
    struct Text {
        std::string text;
        OX_Rect box;
    };
    std::vector<Text> texts;
    std::vector<float> verticalLines;
    std::vector<std::vector<BezierSegment>> strokes;
    std::vector<OX_Colour*> strokeColours;
    std::vector<OX_Rect> rects;
    std::vector<OX_Colour*> rectColours;
    OX_Colour* current = nullptr;

    void setColour(OX_Colour* c) override { current = c; }
    void drawText(const char* text, const OX_Rect& box, int32_t, int32_t) override { texts.push_back({text, box}); }
    void drawLine(vec2 a, vec2 b, float) override {
        if (a.x == b.x) verticalLines.push_back(a.x);
    }
    void strokeOutline(std::vector<BezierSegment>& s, bool, float) override {
        strokes.push_back(s);
        strokeColours.push_back(current);
    }
    void fillRect(const OX_Rect& r) override {
        rects.push_back(r);
        rectColours.push_back(current);
    }
};

// A marker graphic that shows where it was asked to draw.
class MarkerGraphic : public OX_Graphic {
public:
    explicit MarkerGraphic(OX_ViewMan* vm) : OX_Graphic(vm, 0) {}
    void draw(OX_Context*, OX_Rect rect, int32_t, int32_t, float, float, float) override { boxes.push_back(rect); }
    std::vector<OX_Rect> boxes;
};

// Envelope of five points, loop from point 1 to point 3.
std::unique_ptr<Array> envelope() {
    auto c = curveOf({0.1f, 0.8f, 0.6f, 0.6f, 0.0f});
    c->options |= UnoSpline::OPT_ENVELOPE;
    c->setLoopStartPoint(1);
    c->setLoopEndPoint(3);
    return c;
}

TEST(CurveDrawing, LoopBandMarkersAndLoopMarksMatchGolden) {
    Palette p;
    const OX_Rect area{20, 30, 240, 80};
    auto curve = envelope();
    // Start marker dragged: its square in the selection colour. Point 4
    // carries both marks and shows as a diamond.
    curve->options |= UnoSpline::OPT_LOOP_START_ACTIVE;
    curve->points[4].flags |= UnoSpline::PF_LOOP_START | UnoSpline::PF_LOOP_END;
    const UNO_EditArea v = viewOf(curve.get(), area);
    auto c = surface(280, 120, area);
    drawLoopRegion(p.style, c.get(), v);
    drawCurveStroke(p.style, c.get(), v, -1, -1);
    drawCurvePoints(p.style, c.get(), v, -1, 0);
    EXPECT_TRUE(looksLike(*c, "curve_loop_band"));
}

TEST(CurveDrawing, LoopBandRules) {
    Palette p;
    const OX_Rect area{20, 30, 240, 80};
    auto curve = envelope();
    const UNO_EditArea v = viewOf(curve.get(), area);
    {
        // Without marker graphics: no band, two 12 x 12 squares in the
        // background colour, the start left of its line, the end right.
        Recorder r;
        drawLoopRegion(p.style, &r, v);
        ASSERT_EQ(r.rects.size(), 2u);
        EXPECT_EQ(r.verticalLines, (std::vector<float>{80, 200}));
        EXPECT_EQ(box(r.rects[0]), (std::vector<float>{80 - 6 - 6, 18, 12, 12}));
        EXPECT_EQ(box(r.rects[1]), (std::vector<float>{200 - 6 + 6, 18, 12, 12}));
        EXPECT_EQ(r.rectColours[0], p.style.regionBackgroundColour);
    }
    MarkerGraphic left(&p.vm), right(&p.vm);
    p.style.loopHandleL = &left;
    p.style.loopHandleR = &right;
    {
        // With graphics: the band from loop start to end, then the graphics.
        Recorder r;
        curve->options |= UnoSpline::OPT_LOOP_END_ACTIVE;
        drawLoopRegion(p.style, &r, v);
        ASSERT_EQ(r.rects.size(), 1u);
        EXPECT_EQ(box(r.rects[0]), (std::vector<float>{80, 18, 120, 12}));
        EXPECT_EQ(r.rectColours[0], p.style.regionSelectedColour);
        ASSERT_EQ(left.boxes.size(), 1u);
        EXPECT_EQ(box(right.boxes.back()), (std::vector<float>{200, 18, 12, 12}));
        curve->options &= ~uint32_t(UnoSpline::OPT_LOOP_END_ACTIVE);
    }
    {
        // Loop start at loop end: markers, no band.
        Recorder r;
        curve->setLoopEndPoint(1);
        drawLoopRegion(p.style, &r, v);
        EXPECT_TRUE(r.rects.empty());
        EXPECT_EQ(left.boxes.size(), 2u);
        curve->setLoopEndPoint(3);
    }
    {
        // A waveform curve has no loop band.
        Recorder r;
        curve->options &= ~uint32_t(UnoSpline::OPT_ENVELOPE);
        drawLoopRegion(p.style, &r, v);
        EXPECT_TRUE(r.rects.empty() && r.verticalLines.empty());
    }
}

TEST(CurveDrawing, GridMatchesGoldenWithBandsAndThinning) {
    Palette p;
    p.style.gridBandTop = 6;
    p.style.gridBandBottom = 4;
    p.style.gridLineOverflow = 4;
    const OX_Rect area{10, 14, 260, 60};
    auto curve = curveOf({0.2f, 0.8f});
    UNO_Grid_NormalizedAdjustable grid;
    grid.setDivisionsY(4);
    auto c = surface(280, 90, area);
    // Left half: 8 lines per unit, wide apart. Right half: 64 per unit,
    // about 2 pixels apart, so only the majors (every 64th) remain after the
    // first crowded pair.
    grid.setDivisionsX(8);
    drawGrid(p.style, c.get(), viewOf(curve.get(), OX_Rect{10, 14, 130, 60}), &grid);
    grid.setDivisionsX(64);
    drawGrid(p.style, c.get(), viewOf(curve.get(), OX_Rect{140, 14, 130, 60}), &grid);
    EXPECT_TRUE(looksLike(*c, "curve_grid"));
}

TEST(CurveDrawing, GridLinesThinAndLabelsKeepTheirDistance) {
    Palette p;
    p.style.gridLabelX = 2;
    p.style.gridLabelY = -12;
    auto curve = curveOf({0.2f, 0.8f});
    UNO_Grid_NormalizedAdjustable grid;
    struct Row {
        int32_t divisions;
        float width;
        size_t lines;  // vertical lines drawn
    };
    // 400 px wide: 4 divisions 100 px apart, 16 are 25 px, 128 are 3.125 px
    // (the second line is already crowded: only the majors at 0 and 1 remain).
    for (const Row& row : {Row{4, 400, 5}, Row{16, 400, 17}, Row{128, 400, 2}}) {
        grid.setDivisionsX(row.divisions);
        Recorder r;
        drawGrid(p.style, &r, viewOf(curve.get(), OX_Rect{0, 20, row.width, 100}), &grid);
        ASSERT_EQ(r.verticalLines.size(), row.lines) << row.divisions;
        // Each label belongs to a drawn line and lies more than 30 px before
        // the line that let it be drawn.
        for (size_t i = 1; i < r.texts.size(); ++i)
            EXPECT_GT(r.texts[i].box.x - r.texts[i - 1].box.x, 30.0f) << row.divisions;
        if (!r.texts.empty()) {
            EXPECT_EQ(box(r.texts[0].box), (std::vector<float>{2, 8, 50, 12})) << row.divisions;
        }
    }
    {
        // 25 px apart: every other label is left out; "1.1" first.
        grid.setDivisionsX(16);
        Recorder r;
        drawGrid(p.style, &r, viewOf(curve.get(), OX_Rect{0, 20, 400, 100}), &grid);
        ASSERT_GE(r.texts.size(), 3u);
        EXPECT_EQ(r.texts[0].text, "1.1");
        EXPECT_EQ(r.texts[1].text, "1.3");
    }
    // No grid colour: nothing.
    p.style.gridColour = nullptr;
    Recorder none;
    drawGrid(p.style, &none, viewOf(curve.get(), OX_Rect{0, 20, 400, 100}), &grid);
    EXPECT_TRUE(none.verticalLines.empty() && none.rects.empty());
}

// Seven points; points 2..4 selected.
std::unique_ptr<Array> selectedRun() {
    auto c = curveOf({0.2f, 0.7f, 0.4f, 0.9f, 0.5f, 0.1f, 0.6f});
    for (int i = 2; i <= 4; ++i) c->points[i].flags |= UnoSpline::PF_SELECTED;
    return c;
}

TEST(CurveDrawing, SelectedRunHandlesAndHoverMatchGolden) {
    Palette p;
    p.style.showHandles = true;
    const OX_Rect area{10, 10, 300, 100};
    auto curve = selectedRun();
    // Handles of the selected points stand off their points.
    for (int i = 2; i <= 4; ++i) {
        curve->points[i].IV = {0.6f, 0.0f};
        curve->points[i].OV = {0.4f, 1.0f};
    }
    // Zoomed in a little so the first segment is cut at the left edge; the
    // out-handle of point 3 is under the pointer.
    const UNO_EditArea v = viewOf(curve.get(), area, 0.05f, 1.0f);
    auto c = surface(320, 120, area);
    drawCurveStroke(p.style, c.get(), v, -1, -1);
    drawCurvePoints(p.style, c.get(), v, 3, 3);
    EXPECT_TRUE(looksLike(*c, "curve_selected_run"));
}

TEST(CurveDrawing, OnePathPerColourRun) {
    Palette p;
    auto curve = selectedRun();
    const UNO_EditArea v = viewOf(curve.get(), OX_Rect{0, 0, 600, 100});
    struct Row {
        bool bySelection;
        int32_t highlightA, highlightB;
        std::vector<size_t> runs;  // segments per stroked path
        std::vector<OX_Colour*> colours;
    };
    const Row rows[] = {
        {false, -1, -1, {6}, {p.style.lineColour}},
        {true, -1, -1, {2, 2, 2}, {p.style.lineColour, p.style.selectedLineColour, p.style.lineColour}},
        {true, 5, 6, {2, 2, 1, 1},
         {p.style.lineColour, p.style.selectedLineColour, p.style.lineColour, p.style.highlightedLineColour}},
    };
    for (const Row& row : rows) {
        p.style.showSelection = row.bySelection;
        Recorder r;
        drawCurveStroke(p.style, &r, v, row.highlightA, row.highlightB);
        std::vector<size_t> runs;
        for (const auto& s : r.strokes) runs.push_back(s.size());
        EXPECT_EQ(runs, row.runs);
        EXPECT_EQ(r.strokeColours, row.colours);
    }
}

TEST(CurveDrawing, SegmentsAreClippedAtTheAreaEdges) {
    Palette p;
    auto curve = curveOf({0.0f, 1.0f, 0.0f, 1.0f, 0.0f});
    // Zoom 0.1..0.9 of 400 px: x 0.1 at the left edge, x 0.9 at the right.
    const UNO_EditArea v = viewOf(curve.get(), OX_Rect{0, 0, 400, 100}, 0.1f, 0.9f);
    Recorder r;
    drawCurveStroke(p.style, &r, v, -1, -1);
    ASSERT_EQ(r.strokes.size(), 1u);
    const auto& s = r.strokes[0];
    ASSERT_EQ(s.size(), 4u);
    EXPECT_NEAR(s.front().p0.x, 0.0f, 1e-3f);
    EXPECT_NEAR(s.back().p3.x, 400.0f, 1e-3f);
    // The cut keeps the curve's own shape: the cut start lies on the line.
    EXPECT_NEAR(s.front().p0.y, 60.0f, 0.5f);
}

TEST(CurveDrawing, UnsortedAndZeroWidthBlocksDrawSafely) {
    Palette p;
    // An unsorted block (as a patch may bring): drawn in x order.
    auto curve = curveOf({0.0f, 0.5f, 1.0f});
    std::swap(curve->points[1], curve->points[2]);
    Recorder sorted;
    drawCurveStroke(p.style, &sorted, viewOf(curve.get(), OX_Rect{0, 0, 100, 100}), -1, -1);
    ASSERT_EQ(sorted.strokes.size(), 1u);
    ASSERT_EQ(sorted.strokes[0].size(), 2u);
    EXPECT_EQ(sorted.strokes[0][0].p3.x, 50.0f);
    EXPECT_EQ(sorted.strokes[0][1].p3.x, 100.0f);
    // Every point at one x: no stroke, no grid, no loop band; nothing hangs.
    for (int32_t i = 0; i < curve->numPoints; ++i) curve->points[i].XY.x = 0.5f;
    curve->options |= UnoSpline::OPT_ENVELOPE;
    UNO_Grid_NormalizedAdjustable grid;
    Recorder flat;
    const UNO_EditArea v = viewOf(curve.get(), OX_Rect{0, 0, 100, 100});
    drawLoopRegion(p.style, &flat, v);
    drawGrid(p.style, &flat, v, &grid);
    drawCurveStroke(p.style, &flat, v, -1, -1);
    EXPECT_TRUE(flat.strokes.empty() && flat.verticalLines.empty() && flat.rects.empty());
}

}  // namespace
