// Shape mode: the built-in library, its flips, the palette answers and the
// three grid tools driven through the controller as the editor drives them.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "EditorKit.h"
#include "OX_View/OX_ViewMan.h"
#include "OrvexFrame/std/LogCapture.h"
#include "spline/editor/UNO_ShapesController.h"

namespace {

using editorkit::curveOf;
using UnoSpline::Array;

// Compares floats by representation: 0.0f == -0.0f is true, so only the bit pattern shows that a
// sign of zero survived.
uint32_t bits(float v) { return std::bit_cast<uint32_t>(v); }

// A shape controller over a 400 x 100 area and a 4 x 4 grid; positions in
// the tests are curve positions, pressed without magnetic snapping.
struct ShapesRig {
    // Declaration order matters. The controller's constructor takes shared.get(), so shared must
    // be built first, and destruction in reverse order lets the controller go before the tools it
    // was given.
    std::unique_ptr<UNO_SharedTools> shared = std::make_unique<UNO_SharedTools>();
    std::unique_ptr<UNO_Shapes_EditController> ctl = std::make_unique<UNO_Shapes_EditController>(shared.get());
    std::unique_ptr<OX_ViewMan> vm = std::make_unique<OX_ViewMan>();
    std::unique_ptr<Array> curve;

    explicit ShapesRig(std::initializer_list<float> ys) : curve(curveOf(ys)) {
        vm->registerControls();
        shared->normalizedGrid.setDivisionsX(4);
        shared->normalizedGrid.setDivisionsY(4);
        ctl->setGrid(&shared->normalizedGrid);
        ctl->snapX = ctl->snapY = false;
        ctl->setupColours(vm.get(), nullptr);
        // The 400 and 100 here must match the factors in screen(), or the gestures land on other
        // cells than the tests expect.
        ctl->setLayout(OX_Rect{0, 0, 400, 100}, curve.get(), nullptr, 0, 1);
    }
    // Curve y grows upwards and screen y downwards, hence 1 - y: curve {0.3, 0.7} becomes pixel
    // {120, 30}.
    static vec2 screen(vec2 c) { return {c.x * 400.0f, (1.0f - c.y) * 100.0f}; }
    // Plays one whole gesture: choose the tool, press, drag through each position in turn, release
    // at the last one. An empty list gives a plain click, released where it was pressed.
    void drag(int32_t code, vec2 from, std::initializer_list<vec2> to) {
        ctl->handleToolCode(code, 1);
        const vec2 press = screen(from);
        ctl->mouseDown(press, false, false, false);
        vec2 last = press;
        for (vec2 c : to) {
            last = screen(c);
            ctl->mouseDrag(last, 0, 0);
        }
        // The flag tells the controller whether any drag step came between press and release, so a
        // click passes false.
        ctl->mouseUp(last, to.size() != 0);
    }
    // Copies only the first numPoints entries, the ones in use, so a test can compare the curve's
    // whole outline at once.
    std::vector<vec2> points() const {
        std::vector<vec2> out;
        for (int32_t i = 0; i < curve->numPoints; ++i) out.push_back(curve->points[i].XY);
        return out;
    }
};

// The size check comes first because the loop indexes want by got's size. A failed ASSERT leaves
// only this helper; the calling test goes on.
void expectPoints(const std::vector<vec2>& got, const std::vector<vec2>& want, const char* name) {
    ASSERT_EQ(got.size(), want.size()) << name;
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, 1e-5f) << name << " point " << i;
        EXPECT_NEAR(got[i].y, want[i].y, 1e-5f) << name << " point " << i;
    }
}

TEST(ShapesController, LibraryAfterTheFirstDraw) {
    ShapesRig rig({0.5f, 0.5f});
    const auto& lib = rig.ctl->shapes();
    ASSERT_EQ(lib.size(), 12u);
    EXPECT_EQ(rig.ctl->getCurrentToolCode(), ToolCode::Shape01);
    // Compares addresses: the place tool refers to the library entry itself, not to a copy, so a
    // flip of the library also reaches the chosen shape.
    EXPECT_EQ(rig.ctl->getPlaceTool().shape, &lib[0]);
    // Ends of every shape, and the bit patterns the texts carry.
    for (size_t i = 0; i < lib.size(); ++i) {
        const Array& s = lib[i];
        ASSERT_GE(s.numPoints, 2) << i;
        EXPECT_EQ(s.points[0].XY.x, 0.0f) << i;
        EXPECT_EQ(s.points[s.numPoints - 1].XY.x, 1.0f) << i;
        // The first eight shapes fall from 1 to 0; the last four start and end at 0.
        EXPECT_EQ(s.points[0].XY.y, i < 8 ? 1.0f : 0.0f) << i;
        EXPECT_EQ(s.points[s.numPoints - 1].XY.y, 0.0f) << i;
    }
    EXPECT_EQ(bits(lib[0].points[0].OV.x), 0x3EAAAAABu);
    EXPECT_EQ(bits(lib[1].points[0].OV.y), 0x80000000u);  // negative zero
    EXPECT_EQ(bits(lib[2].points[1].IV.x), 0x3F22F983u);
    EXPECT_EQ(lib[3].numPoints, 4);
    EXPECT_EQ(lib[11].numPoints, 5);
    EXPECT_EQ(lib[11].points[1].XY.x, 0.25f);
    EXPECT_EQ(bits(lib[10].points[2].IV.y), 0x3F5C3F2Du);
}

TEST(ShapesController, FlipsChangeTheLibraryAndComeBackBitExactly) {
    ShapesRig rig({0.5f, 0.5f});
    // A copy by value, since shapes() returns a reference and the flips below change what it
    // refers to.
    const std::vector<Array> before = rig.ctl->shapes();
    // Drops any change reported while the rig was set up, so that the check below answers for the
    // flips.
    rig.ctl->takeLibraryChanged();
    rig.ctl->handleToolCode(ToolCode::ShapeFlipY, 1);
    rig.ctl->handleToolCode(ToolCode::ShapeFlipY, 1);  // on twice: flipped once
    EXPECT_TRUE(rig.ctl->takeLibraryChanged());
    // Shape 1 starts at y 1, so the flip puts its first point at 1 - 1 = 0. Had the second
    // switch-on flipped again, it would be back at 1.
    EXPECT_EQ(rig.ctl->shapes()[0].points[0].XY.y, 0.0f);
    EXPECT_EQ(rig.ctl->shapes()[8].points[1].XY.y, 0.0f);
    rig.ctl->handleToolCode(ToolCode::ShapeFlipY, 0);
    // The byte comparison is stricter than comparing values: it also catches a changed sign of
    // zero or a changed flag anywhere in the Array.
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(std::memcmp(&before[i], &rig.ctl->shapes()[i], sizeof(Array)), 0) << "shape " << i + 1;
    // A horizontal mirror keeps the shape; handle fractions come back to
    // within rounding.
    rig.ctl->handleToolCode(ToolCode::ShapeFlipX, 1);
    // Mirroring reverses the point order to keep x ascending, so the old last point, at y 0, now
    // comes first.
    EXPECT_EQ(rig.ctl->shapes()[0].points[0].XY.y, 0.0f);
    // Of five points, index 1 at x 0.25 becomes index 3 at 1 - 0.25 = 0.75.
    EXPECT_EQ(rig.ctl->shapes()[11].points[3].XY.x, 0.75f);
    rig.ctl->handleToolCode(ToolCode::ShapeFlipX, 0);
    for (size_t i = 0; i < before.size(); ++i)
        for (int32_t k = 0; k < before[i].numPoints; ++k) {
            // Positions must come back exactly; only the handles below get a tolerance.
            EXPECT_EQ(before[i].points[k].XY, rig.ctl->shapes()[i].points[k].XY) << i << " " << k;
            EXPECT_NEAR(before[i].points[k].OV.x, rig.ctl->shapes()[i].points[k].OV.x, 1e-6f) << i << " " << k;
            EXPECT_NEAR(before[i].points[k].IV.y, rig.ctl->shapes()[i].points[k].IV.y, 1e-6f) << i << " " << k;
        }
}

TEST(ShapesController, PaletteAndMenu) {
    ShapesRig rig({0.5f, 0.5f});
    std::vector<PaletteItem> entries(6);
    const int32_t codes[] = {ToolCode::Copy, ToolCode::GridStep, ToolCode::ShapeAutoFlip, ToolCode::ShapeFlipY,
                             ToolCode::GX, ToolCode::MoveXY};
    // Only the ids are filled in; the update has to set visible, enabled and on from them.
    for (size_t i = 0; i < entries.size(); ++i) entries[i].id = codes[i];
    rig.ctl->updateToolCodeStates(entries);
    EXPECT_TRUE(!entries[0].visible && entries[0].enabled && !entries[0].on);  // a command
    EXPECT_TRUE(entries[1].visible && entries[1].enabled && !entries[1].on);
    EXPECT_TRUE(entries[2].visible && entries[2].on);  // auto-flip starts on
    EXPECT_TRUE(entries[3].visible && !entries[3].on);
    EXPECT_TRUE(entries[4].visible && entries[4].enabled);
    EXPECT_FALSE(entries[5].visible);  // not a shape-mode tool
    rig.ctl->handleToolCode(ToolCode::GridStep, 1);
    // The entries are a snapshot, so they must be updated again before the new tool shows as on.
    rig.ctl->updateToolCodeStates(entries);
    EXPECT_TRUE(entries[1].on);

    // The menu clears the selection and always offers the same six entries.
    rig.curve->points[0].flags |= UnoSpline::PF_SELECTED;
    std::vector<int32_t> menu;
    std::map<int32_t, std::string> titles;
    EXPECT_TRUE(rig.ctl->getContextMenuCodes({200, 50}, menu, titles));
    EXPECT_EQ(menu, (std::vector<int32_t>{ToolCode::Copy, ToolCode::CopySVG, ToolCode::Paste, ToolCode::Spacer,
                                          ToolCode::FlipX, ToolCode::FlipY}));
    EXPECT_TRUE(titles.empty());
    EXPECT_FALSE(rig.curve->points[0].flags & UnoSpline::PF_SELECTED);
}

TEST(ShapesController, ShapeCodeBeyondTheLibraryKeepsTheSelection) {
    UNO_SharedTools shared;
    // Built without the rig, whose setup would fill the library with twelve shapes.
    UNO_Shapes_EditController ctl(&shared);  // not set up: empty library
    velorin::test::StderrPieces log;
    ctl.handleToolCode(ToolCode::Shape05, 1);
    const auto lines = log.take();
    bool found = false;
    // The message counts from zero, so Shape05 is number 4. Any captured piece may hold it, as
    // other output can be logged too.
    for (const auto& l : lines) found |= l.find("No Shape No 4") != std::string::npos;
    EXPECT_TRUE(found);
    EXPECT_EQ(ctl.getPlaceTool().shape, nullptr);
}

TEST(GridTools, PlaceFollowsTheDragDirection) {
    struct Case {
        const char* name;
        vec2 from, to;
        bool autoFlip;
        float yAtLeft, yAtRight;  // the placed shape at the cell's edges
    };
    // Shape01 falls from top left to bottom right. Cells 0.25..0.75 both ways.
    const Case cases[] = {
        {"down right: as stored", {0.3f, 0.7f}, {0.7f, 0.3f}, true, 0.75f, 0.25f},
        {"up right: flipped", {0.3f, 0.3f}, {0.7f, 0.7f}, true, 0.25f, 0.75f},
        {"down left: mirrored, not inverted", {0.7f, 0.7f}, {0.3f, 0.3f}, true, 0.25f, 0.75f},
        {"up left: mirrored and flipped", {0.7f, 0.3f}, {0.3f, 0.7f}, true, 0.75f, 0.25f},
        {"no auto-flip: as stored", {0.3f, 0.3f}, {0.7f, 0.7f}, false, 0.75f, 0.25f},
    };
    // Each case gets a fresh rig, because placing a shape rewrites the curve and the auto-flip
    // setting would carry over.
    for (const Case& c : cases) {
        ShapesRig rig({0.5f, 0.5f, 0.5f, 0.5f, 0.5f});
        rig.ctl->handleToolCode(ToolCode::ShapeAutoFlip, c.autoFlip ? 1 : 0);
        rig.drag(ToolCode::Shape01, c.from, {c.to});
        // The shape's ends sit on the cell edges, the curve outside is kept.
        EXPECT_NEAR(rig.curve->evaluate(false, 0.2f), 0.5f, 1e-5f) << c.name;
        EXPECT_NEAR(rig.curve->evaluate(false, 0.8f), 0.5f, 1e-5f) << c.name;
        // Sampled just inside the cell edges. At 0.25 and 0.75 themselves the curve may jump, and
        // two values share one x. The 0.01 tolerance covers the small step inwards.
        EXPECT_NEAR(rig.curve->evaluate(false, 0.2501f), c.yAtLeft, 0.01f) << c.name;
        EXPECT_NEAR(rig.curve->evaluate(false, 0.7499f), c.yAtRight, 0.01f) << c.name;
    }
}

TEST(GridTools, ClickPlacesIntoOneCellAndALineStartCoversTheLeftCell) {
    {
        ShapesRig rig({0.5f, 0.5f});
        // No drag positions, so this is a click. There is no direction to follow, yet the falling
        // shape is placed flipped: 0.5 at the left edge, 0.75 at the right.
        rig.drag(ToolCode::Shape01, {0.6f, 0.6f}, {});
        // One cell, 0.5..0.75 by 0.5..0.75; before any drag: rising.
        EXPECT_NEAR(rig.curve->evaluate(false, 0.5001f), 0.5f, 0.01f);
        EXPECT_NEAR(rig.curve->evaluate(false, 0.7499f), 0.75f, 0.01f);
        EXPECT_NEAR(rig.curve->evaluate(false, 0.9f), 0.5f, 1e-5f);
    }
    {
        // A start on the line x 0.5 belongs to the cell left of it too.
        ShapesRig rig({0.5f, 0.5f});
        // Driven without the controller, so positions are curve units rather than pixels and the
        // test must supply curve and grid itself.
        UNO_Place_A_Shape_Tool tool;
        tool.curve = rig.curve.get();
        tool.setGrid(&rig.shared->normalizedGrid);
        tool.mouseDown({0.5f, 0.3f});
        OX_Rect cell;
        // The cell rectangle exists only while the button is held; after mouseUp the same call
        // returns false.
        ASSERT_TRUE(tool.getSelectionRect(&cell));
        EXPECT_EQ(cell.x, 0.25f);
        EXPECT_EQ(cell.w, 0.25f);
        EXPECT_EQ(cell.y, 0.25f);
        EXPECT_EQ(cell.h, 0.25f);
        tool.mouseUp({0.5f, 0.3f});
        EXPECT_FALSE(tool.getSelectionRect(&cell));
    }
}

// A grid whose lines never pass a position.
class StuckGrid : public UNO_Grid_NormalizedAdjustable {
public:
    float value;
    explicit StuckGrid(float v) : value(v) {}
    // The line number is ignored, so a search that steps from line to line until one passes the
    // position would never end by itself.
    float xOfLine(int32_t) override { return value; }
    float yOfLine(int32_t) override { return value; }
};

TEST(GridTools, CellsStayInsideTheCurveAndStuckGridsEnd) {
    ShapesRig rig({0.5f, 0.5f});
    UNO_Grid_Move_Y_Tool tool;
    tool.curve = rig.curve.get();
    tool.setGrid(&rig.shared->normalizedGrid);
    tool.mouseDown({0.9f, 0.5f});
    // Both corners reach outside the curve. x 0.9 to 1.7 is cut to the last column, 0.75 to 1, and
    // y -0.5 to 1.5 to the full height.
    const OX_Rect cell = tool.findCell({0.9f, -0.5f}, {1.7f, 1.5f});
    EXPECT_EQ(cell.x, 0.75f);
    EXPECT_EQ(cell.x + cell.w, 1.0f);  // not past the curve's end
    EXPECT_EQ(cell.y, 0.0f);
    EXPECT_EQ(cell.h, 1.0f);
    // None of these values lies beyond 0.2. With NaN every ordered comparison is false, so a loop
    // waiting for one to turn true would hang the test.
    for (const float stuck : {0.0f, -std::numeric_limits<float>::infinity(), std::nanf("")}) {
        StuckGrid grid(stuck);
        tool.setGrid(&grid);
        const OX_Rect r = tool.findCell({0.2f, 0.2f}, {0.6f, 0.6f});
        // A NaN width or height fails here as well, since NaN >= 0 is false.
        EXPECT_TRUE(r.w >= 0 && r.h >= 0 && r.h <= 1) << stuck;
    }
}

TEST(GridTools, ColumnMove) {
    {
        // Inner columns: the outside stays, joined by jumps at both seams.
        ShapesRig rig({0.5f, 0.5f, 0.5f, 0.5f, 0.5f});
        // Two steps show that the offset counts from the press: 0.7 - 0.5 = 0.2 lifts the columns
        // to 0.7. Adding up the steps, 0.1 and then 0.2, would give 0.8.
        rig.drag(ToolCode::GridMoveY, {0.3f, 0.5f}, {{0.6f, 0.6f}, {0.6f, 0.7f}});
        expectPoints(rig.points(),
                     {{0, 0.5f}, {0.25f, 0.5f}, {0.25f, 0.7f}, {0.5f, 0.7f}, {0.75f, 0.7f}, {0.75f, 0.5f}, {1, 0.5f}},
                     "inner");
    }
    {
        // From the first point on: it moves too, no jump at the left.
        ShapesRig rig({0.5f, 0.5f, 0.5f, 0.5f, 0.5f});
        // Both positions lie in the first column, 0 to 0.25, and the offset is 0.4 - 0.5 = -0.1.
        // Only the right seam gets a second point, so five points become six.
        rig.drag(ToolCode::GridMoveY, {0.1f, 0.5f}, {{0.2f, 0.4f}});
        expectPoints(rig.points(), {{0, 0.4f}, {0.25f, 0.4f}, {0.25f, 0.5f}, {0.5f, 0.5f}, {0.75f, 0.5f}, {1, 0.5f}},
                     "first");
    }
    {
        // Pushed past the top: the column stops at 1.
        ShapesRig rig({0.5f, 0.5f, 0.5f});
        // The offset of 1 would carry the column from 0.5 to 1.5.
        rig.drag(ToolCode::GridMoveY, {0.6f, 0.5f}, {{0.6f, 1.5f}});
        for (const vec2 p : rig.points()) EXPECT_LE(p.y, 1.0f);
    }
}

TEST(GridTools, StepAtAGridLevel) {
    {
        // At the level the curve already has at both edges: the inner point
        // goes, nothing is added.
        ShapesRig rig({0.5f, 0.5f, 0.5f, 0.5f, 0.5f});
        // 0.52 is nearest the grid line at 0.5, so the step over 0.25 to 0.75 meets the curve
        // without a jump.
        rig.drag(ToolCode::GridStep, {0.3f, 0.5f}, {{0.6f, 0.52f}});
        expectPoints(rig.points(), {{0, 0.5f}, {0.25f, 0.5f}, {0.75f, 0.5f}, {1, 0.5f}}, "same level");
    }
    {
        // Nearer the row's upper line: a step up with jumps at both edges.
        ShapesRig rig({0.5f, 0.5f, 0.5f, 0.5f, 0.5f});
        // 0.8 is 0.05 away from the line at 0.75 and 0.2 away from the one at 1, so the level is
        // 0.75. Each edge then holds two points, the old level and the new.
        rig.drag(ToolCode::GridStep, {0.3f, 0.5f}, {{0.6f, 0.8f}});
        expectPoints(rig.points(),
                     {{0, 0.5f}, {0.25f, 0.5f}, {0.25f, 0.75f}, {0.75f, 0.75f}, {0.75f, 0.5f}, {1, 0.5f}}, "up");
    }
}

TEST(GridTools, CursorsAndHelp) {
    UNO_Place_A_Shape_Tool place;
    UNO_Grid_Move_Y_Tool move;
    UNO_Grid_Step_Tool step;
    struct Row {
        // Called through the base class, so the test covers each tool's own override.
        Abstract_UNO_Edit* tool;
        const char* cursor;
        const char* help;
    };
    const Row rows[] = {
        {&place, "System.PointingHand", "Click & drag: Place selected Shape into Grid Cells."},
        {&move, "UnoSplineWave.GridMoveY", "Click & drag: Move everything inside Grid Column up or down"},
        {&step, "UnoSplineWave.GridStep", "Click & drag: Draw horizontal Lines on Grid"},
    };
    for (const Row& r : rows) {
        std::string cursor;
        EXPECT_STREQ(r.tool->getCursorAndHelp(kHelpBackground, cursor), r.help);
        EXPECT_EQ(cursor, r.cursor);
        // The same string is reused on purpose: over a point there is no help text, and the tool's
        // cursor from the call above must be replaced by the arrow.
        EXPECT_EQ(r.tool->getCursorAndHelp(kHelpPoint, cursor), nullptr);
        EXPECT_EQ(cursor, "System.Arrow");
    }
}

}  // namespace
