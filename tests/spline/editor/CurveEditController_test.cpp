/*
 * Feeds tool codes, key presses and mouse events to the curve edit controller, then checks which
 * tool or command answered, what happened to the selection flags and the guides, and what was
 * drawn. Most tests build a fresh rig whose controller works on a five-point curve handed over
 * through setLayout, so a curve that is replaced has to be handed over again before the next
 * event. Commands are swapped for recorders that note the code, selection and range of a run but
 * leave the curve alone. Drawing is checked the same way, through a context that turns each
 * overridden call into a word.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "EditorKit.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_Context.h"
#include "OrvexFrame/std/LogCapture.h"
#include "spline/editor/UNO_CurveEditController.h"

namespace {

using editorkit::curveOf;
using UnoSpline::Array;
using UnoSpline::PF_SELECTED;

// Commands record their code and the selection they ran on.
class RecordingController : public UNO_Curve_EditController {
public:
    using UNO_Curve_EditController::UNO_Curve_EditController;
    // Each run of a command adds one entry to ran, selections and ranges, so equal indices
    // describe the same run. That holds only while all three are cleared together; the tests clear
    // just the ones they go on to compare.
    std::vector<int32_t> ran;
    std::vector<std::vector<int32_t>> selections;
    std::vector<std::pair<int32_t, int32_t>> ranges;

protected:
    // Takes the place of the real edit, so Delete removes nothing and SelectAll selects nothing
    // here. The returned function keeps a raw pointer to this controller and must not be run after
    // the controller is gone.
    UNO_Function_Tool::Command makeCommand(int32_t code) override {
        return [this, code](Array& a) {
            ran.push_back(code);
            // The selection is copied during the run, in rising index order, because the
            // controller may put the flags back as soon as the command returns.
            std::vector<int32_t> s;
            for (int32_t i = 0; i < a.numPoints; ++i)
                if (a.points[i].flags & PF_SELECTED) s.push_back(i);
            selections.push_back(s);
            ranges.push_back({a.rangeFirst, a.rangeLast});
        };
    }
};

// Member order matters: the controller is built from the shared tools, so they are declared before
// it and, as members are destroyed in reverse, outlive it.
struct CurveEditRig {
    std::unique_ptr<UNO_SharedTools> shared = std::make_unique<UNO_SharedTools>();
    std::unique_ptr<RecordingController> ctl = std::make_unique<RecordingController>(shared.get());
    std::unique_ptr<OX_ViewMan> vm = std::make_unique<OX_ViewMan>();
    std::unique_ptr<Array> curve = curveOf({0, 0.5f, 1, 0.5f, 0});

    CurveEditRig() {
        vm->registerControls();
        ctl->setupColours(vm.get(), nullptr);
        // With zoom 0 to 1 over 400 px, point i lies at x = 100 * i. Value 1 is at the top edge,
        // so the points are at (0, 100), (100, 50), (200, 0), (300, 50) and (400, 100).
        ctl->setLayout(OX_Rect{0, 0, 400, 100}, curve.get(), nullptr, 0, 1);
    }
};

TEST(CurveEditController, ToolChains) {
    CurveEditRig rig;
    RecordingController& c = *rig.ctl;
    EXPECT_EQ(c.getCurrentToolCode(), ToolCode::ArrowTool);
    UNO_SharedTools& s = *rig.shared;
    struct Row {
        int32_t code;
        // The tool expected to become current after a press on a point, on a segment or on empty
        // space. A null segment means the chain has no segment tool and the press falls through to
        // the background tool.
        Abstract_UNO_Edit *point, *segment, *background;
    };
    // Row order matters at the end: the last row leaves HandleRotate as the current code, and the
    // Pinch and Q check below expects to find it still there.
    const Row rows[] = {
        {ToolCode::Select, &s.p2pSelector, nullptr, &s.selectionRectangle},
        {ToolCode::HSelect, &s.p2pSelector, nullptr, &s.selectionRectangle},
        {ToolCode::MoveXY, &s.pointTool, nullptr, &s.selectionRectangle},
        {ToolCode::MoveX, &s.pointTool, nullptr, &s.selectionRectangle},
        {ToolCode::MoveY, &s.pointTool, nullptr, &s.selectionRectangle},
        {ToolCode::AddPoints, &s.pointTool, &c.segmentCutTool, &c.pointAddTool},
        {ToolCode::L, &s.pointTool, &c.segmentLTool, &s.selectionRectangle},
        {ToolCode::S, &s.pointTool, &c.segmentSTool, &s.selectionRectangle},
        {ToolCode::Scale, &c.scaleTool, nullptr, &s.selectionRectangle},
        {ToolCode::Multiply, &c.multiplyTool, &c.multiplyTool, &s.selectionRectangle},
        {ToolCode::WarpLinear, &c.linWarpTool, &c.linWarpTool, &s.selectionRectangle},
        {ToolCode::WarpExpo, &c.expLogWarpTool, &c.expLogWarpTool, &s.selectionRectangle},
        {ToolCode::WarpCubic, &c.warpTool, &c.warpTool, &s.selectionRectangle},
        {ToolCode::Rotate, &c.rotateTool, &c.rotateTool, &s.selectionRectangle},
        {ToolCode::Paint, &c.paintTool, nullptr, &c.paintTool},
        {ToolCode::PointSplit, &c.pointSplitTool, nullptr, &s.selectionRectangle},
        {ToolCode::ExpoForm, &c.expoFormTool, &c.expoFormTool, &s.selectionRectangle},
        {ToolCode::Lsharp, &s.pointTool, &c.segmentLsharpTool, &s.selectionRectangle},
        {ToolCode::Lpointy, &s.pointTool, &c.segmentLpointyTool, &s.selectionRectangle},
        {ToolCode::Ssharp, &s.pointTool, &c.segmentSsharpTool, &s.selectionRectangle},
        {ToolCode::ArrowTool, &s.pointTool, &c.segmentLTool, &s.selectionRectangle},
        {ToolCode::HandleRotate, &c.handleRotateTool, &c.handleRotateTool, &s.selectionRectangle},
    };
    for (const Row& r : rows) {
        ASSERT_TRUE(c.handleToolCode(r.code, 1)) << r.code;
        EXPECT_EQ(c.getCurrentToolCode(), r.code);
        // A press on point 1 (100, 50), on segment 1 near (150, 25) and on
        // empty space, each on a fresh curve.
        const struct {
            // (150, 25) is halfway between point 1 at (100, 50) and point 2 at (200, 0). (300, 95)
            // is 45 px below point 3, clear of points and segments.
            vec2 at;
            Abstract_UNO_Edit* expected;
        } presses[] = {{{100, 50}, r.point}, {{150, 25}, r.segment ? r.segment : r.background}, {{300, 95}, r.background}};
        for (const auto& press : presses) {
            // The assignment frees the curve the controller was last given, so setLayout has to
            // follow before any event reaches the controller.
            rig.curve = curveOf({0, 0.5f, 1, 0.5f, 0});
            c.setLayout(OX_Rect{0, 0, 400, 100}, rig.curve.get(), nullptr, 0, 1);
            // Without this reset, a tool left over from the previous press could satisfy the check
            // even if this press picked nothing.
            c.setCurrentTool(nullptr);
            c.mouseDown(press.at, false, false, false);
            EXPECT_EQ(c.getCurrentTool(), press.expected) << ToolCode::name(r.code) << " " << press.at.x;
            // Ends the gesture before the next round replaces the curve under it.
            c.mouseUp(press.at, false);
        }
    }
    // Pinch and Q: no chain, no command; the current code stays.
    for (int32_t code : {ToolCode::Pinch, ToolCode::Q}) {
        EXPECT_EQ(c.findChain(code), nullptr);
        EXPECT_EQ(c.findCommand(code), nullptr);
        c.handleToolCode(code, 1);
        EXPECT_EQ(c.getCurrentToolCode(), ToolCode::HandleRotate);
    }
    // CurvatureSelect rewires the ArrowTool chain's segment tool.
    c.handleToolCode(ToolCode::CurvatureSelect, 4);
    // The ArrowTool row above showed segmentLTool in this place, so value 4 really changed the
    // chain.
    EXPECT_EQ(c.findChain(ToolCode::ArrowTool)->segmentTool, &c.segmentSsharpTool);
    // Value 9 matches no segment tool; the chain must keep the one set by 4 rather than lose it.
    c.handleToolCode(ToolCode::CurvatureSelect, 9);
    EXPECT_EQ(c.findChain(ToolCode::ArrowTool)->segmentTool, &c.segmentSsharpTool);
}

TEST(CurveEditController, CommandTools) {
    CurveEditRig rig;
    struct Row {
        // A key of 0 means the command has no shortcut.
        int32_t code, runMode, key, modifiers;
    };
    // The codes are plain numbers on purpose of the check: a command that moves to a code not
    // listed here makes the test fail.
    const Row rows[] = {
        {45, 0, 0, 0},  {48, 0, 'c', 8}, {49, 0, 0, 0},  {50, 0, 'v', 8}, {51, 2, 0, 0},   {52, 1, 0, 0},
        {53, 1, 8, 0},  {54, 0, 0, 0},   {55, 0, 27, 1}, {56, 0, 0, 0},   {57, 0, 28, 1},  {58, 0, 29, 1},
        {59, 0, 28, 4}, {60, 0, 29, 4},  {61, 0, 0, 0},  {62, 0, 'l', 0}, {63, 0, 'x', 0}, {65, 0, 0, 0},
        {66, 0, 0, 0},  {67, 0, 0, 0},   {68, 0, 0, 0},  {69, 0, 0, 0},   {70, 0, 0, 0},   {71, 0, 0, 0},
        {72, 0, 0, 0},  {75, 0, 0, 0},   {97, 0, 0, 0},  {120, 0, 0, 0},  {121, 0, 0, 0},  {122, 0, 0, 0},
        {123, 0, 0, 0}, {124, 0, 0, 0},  {125, 0, 0, 0}, {126, 2, 0, 0},
    };
    int32_t commands = 0;
    // Sweeps the whole code range, so a command missing from the table is noticed too. The count
    // of 34 equals the number of rows, and the loop below confirms each row, which together fix
    // the exact set.
    for (int32_t code = 0; code < ToolCode::kCount; ++code) commands += rig.ctl->findCommand(code) ? 1 : 0;
    EXPECT_EQ(commands, 34);
    for (const Row& r : rows) {
        const UNO_Function_Tool* t = rig.ctl->findCommand(r.code);
        ASSERT_NE(t, nullptr) << r.code;
        EXPECT_EQ(t->runMode, r.runMode) << r.code;
        EXPECT_EQ(t->shortcutKey, r.key) << r.code;
        EXPECT_EQ(t->shortcutModifiers, r.modifiers) << r.code;
        // A listed code must not also have a tool chain, or it would be both a command and a mode
        // to switch to.
        EXPECT_EQ(rig.ctl->findChain(r.code), nullptr) << r.code;
    }
}

TEST(CurveEditController, KeysRunTheirCommandsOnly) {
    struct Key {
        int32_t key, modifiers, code;
    };
    const Key keys[] = {
        {'c', 8, ToolCode::Copy},           {'v', 8, ToolCode::Paste},           {8, 0, ToolCode::Delete},
        {27, 1, ToolCode::SelectAll},       {28, 1, ToolCode::ExpandSelectionL}, {29, 1, ToolCode::ExpandSelectionR},
        {28, 4, ToolCode::MoveSelectionL},  {29, 4, ToolCode::MoveSelectionR},   {'l', 0, ToolCode::LineUp},
        {'x', 0, ToolCode::DistributeX},
    };
    CurveEditRig rig;
    RecordingController& c = *rig.ctl;
    for (const Key& k : keys) {
        c.ran.clear();
        EXPECT_TRUE(c.handleKeyEvent(k.key, k.modifiers)) << k.code;
        // Comparing the whole vector also proves that the command ran exactly once, not just that
        // it ran.
        EXPECT_EQ(c.ran, (std::vector<int32_t>{k.code}));
        // Any other modifiers: not this command.
        c.ran.clear();
        // XOR with 2 sets a bit that no row uses, so 8 becomes 10 and 0 becomes 2. Modifiers must
        // therefore match exactly, not just contain the wanted bits. The return value is ignored,
        // since only the recorded runs count here.
        c.handleKeyEvent(k.key, k.modifiers ^ 2);
        EXPECT_TRUE(c.ran.empty()) << k.code;
    }
    c.ran.clear();
    // Many commands store 0 as their shortcut, so a plain comparison would let key 0 start one of
    // them.
    EXPECT_FALSE(c.handleKeyEvent(0, 0));
    EXPECT_TRUE(c.ran.empty());
    // Escape deselects all.
    rig.curve->points[1].flags |= PF_SELECTED;
    rig.curve->points[2].flags |= PF_SELECTED;
    // Key 27 with modifier 1 is SelectAll in the table above. Without the modifier it changes the
    // real flags, so the curve is checked and not the recorder.
    EXPECT_TRUE(c.handleKeyEvent(27, 0));
    for (int32_t i = 0; i < rig.curve->numPoints; ++i) EXPECT_EQ(rig.curve->points[i].flags & PF_SELECTED, 0);
}

TEST(CurveEditController, RunModes) {
    CurveEditRig rig;
    RecordingController& c = *rig.ctl;
    // Mode 1 from a menu over an unselected point: just that point, then
    // the selection as it was.
    rig.curve->points[3].flags |= PF_SELECTED;
    std::vector<int32_t> codes;
    std::map<int32_t, std::string> titles;
    vec2 hover;
    // Point 1 is at (100, 50). The pointer move and the menu request come before the command
    // because handleToolCode takes no position of its own.
    c.mouseMoved({100, 50}, hover);
    c.getContextMenuCodes({100, 50}, codes, titles);
    ASSERT_TRUE(c.handleToolCode(ToolCode::Delete, 1));
    ASSERT_EQ(c.ran, (std::vector<int32_t>{ToolCode::Delete}));
    // Point 1 joins the selection for the run while point 3 stays selected, and only the range {1,
    // 1} narrows the work to point 1. A command that looked at the flags alone would also act on
    // point 3.
    EXPECT_EQ(c.selections[0], (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(c.ranges[0], (std::pair<int32_t, int32_t>{1, 1}));
    EXPECT_EQ(rig.curve->points[1].flags & PF_SELECTED, 0);
    EXPECT_NE(rig.curve->points[3].flags & PF_SELECTED, 0);
    // The range is back to having no last point after the run, so the next command is not still
    // confined to point 1.
    EXPECT_EQ(rig.curve->rangeLast, -1);

    // Mode 2: once per selected run; once for the whole curve without one.
    c.ran.clear();
    // selections is not cleared, so from here on its indices no longer match those of ran and
    // ranges.
    c.ranges.clear();
    // Point 2 is left out as the gap, which splits the selection into the runs 0 to 1 and 3 to 4.
    for (int32_t i : {0, 1, 3, 4}) rig.curve->points[i].flags |= PF_SELECTED;
    c.handleToolCode(ToolCode::FlipX, 1);
    EXPECT_EQ(c.ranges, (std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {3, 4}}));
    c.ranges.clear();
    for (int32_t i = 0; i < 5; ++i) deselectPoint(rig.curve->points[i]);
    c.handleToolCode(ToolCode::FlipX, 1);
    // Only the number of runs is fixed here, not the range values used for a whole curve.
    EXPECT_EQ(c.ranges.size(), 1u);
}

TEST(CurveEditController, NudgeKeys) {
    struct Case {
        bool grid;
        int32_t modifiers;
        float step;
    };
    // Modifier 1 cuts the grid step to a tenth. In the first row the point goes from 0.5 to 0.525
    // with '+' and back to 0.5 with '-'.
    const Case cases[] = {{true, 0, 0.025f}, {true, 1, 0.0025f}, {false, 0, 0.1f}};
    for (const Case& k : cases) {
        // A new rig for each case keeps the grid of one case from reaching the next; the last case
        // depends on having none.
        CurveEditRig rig;
        if (k.grid) rig.ctl->setGrid(&rig.shared->normalizedGrid);
        rig.curve->points[1].flags |= PF_SELECTED;
        EXPECT_TRUE(rig.ctl->handleKeyEvent('+', k.modifiers));
        EXPECT_NEAR(rig.curve->points[1].XY.y, 0.5f + k.step, 1e-6);
        EXPECT_TRUE(rig.ctl->handleKeyEvent('-', k.modifiers));
        EXPECT_NEAR(rig.curve->points[1].XY.y, 0.5f, 1e-6);
        std::string label, value;
        EXPECT_TRUE(rig.ctl->getInfoText(label, value));
    }
}

TEST(CurveEditController, Guides) {
    CurveEditRig rig;
    RecordingController& c = *rig.ctl;
    auto g0 = curveOf({0.2f, 0.2f}), g1 = curveOf({0.4f, 0.4f}), g2 = curveOf({0.6f, 0.6f});
    c.guides = {g0.get()};
    // Guide2 with one guide: no guide mode.
    c.handleToolCode(ToolCode::Guide2, 1);
    EXPECT_FALSE(c.isGuideActive());
    EXPECT_EQ(c.getGuideIndex(), -1);

    c.guides = {g0.get(), g1.get(), g2.get()};
    EXPECT_TRUE(c.handleKeyEvent('g', 0));
    EXPECT_TRUE(c.isEditingGuide());
    EXPECT_EQ(c.getCurrentEditCurve(), g0.get());
    // Editing a guide redirects the edits only; the audible curve remains the main one.
    EXPECT_EQ(c.getCurrentAudibleCurve(), rig.curve.get());
    // Created after the first 'g', so the "Setting Guide 0 1" line looked for below comes from the
    // wrap from index 2 back to 0, not from entering guide mode.
    velorin::test::StderrFile log;
    c.handleKeyEvent('g', 0);
    c.handleKeyEvent('g', 0);
    EXPECT_EQ(c.getGuideIndex(), 2);
    c.handleKeyEvent('g', 0);
    EXPECT_EQ(c.getGuideIndex(), 0);
    const std::string text = log.text();
    EXPECT_NE(text.find("Setting Guide 1 1"), std::string::npos);
    EXPECT_NE(text.find("Setting Guide 0 1"), std::string::npos);
    // 'G' stops editing (guide shown), 'g' then ends guide mode.
    c.handleKeyEvent('G', 1);
    EXPECT_FALSE(c.isEditingGuide());
    EXPECT_TRUE(c.isGuideActive());
    EXPECT_EQ(c.getCurrentEditCurve(), rig.curve.get());
    c.handleKeyEvent('g', 0);
    EXPECT_FALSE(c.isGuideActive());
    // Escape acts on the guide while it is edited.
    c.handleToolCode(ToolCode::Guide3, 1);
    g2->points[0].flags |= PF_SELECTED;
    // Both curves get a selected point, so an Escape that reached the wrong curve, or both, would
    // show.
    rig.curve->points[0].flags |= PF_SELECTED;
    c.handleKeyEvent(27, 0);
    EXPECT_EQ(g2->points[0].flags & PF_SELECTED, 0);
    EXPECT_NE(rig.curve->points[0].flags & PF_SELECTED, 0);
}

TEST(CurveEditController, PaletteEntries) {
    CurveEditRig rig;
    RecordingController& c = *rig.ctl;
    std::vector<PaletteItem> entries;
    // The checks below address the entries by position in this list: 0 is ArrowTool, 4 is
    // CloseShapeLeft and 7 is MoveSelectionL. A new code belongs at the end.
    for (int32_t code : {ToolCode::ArrowTool, ToolCode::Copy, ToolCode::GridSnapXY, ToolCode::Handles,
                         ToolCode::CloseShapeLeft, ToolCode::Add1, ToolCode::Half, ToolCode::MoveSelectionL}) {
        PaletteItem e;
        e.id = code;
        entries.push_back(e);
    }
    c.handleToolCode(ToolCode::Handles, 1);
    c.handleToolCode(ToolCode::CloseShapeLeft, 1);
    c.updateToolCodeStates(entries);
    EXPECT_TRUE(entries[0].visible && entries[0].on);
    // Visible and enabled are separate states: Copy is hidden here but still usable.
    EXPECT_TRUE(!entries[1].visible && entries[1].enabled);
    EXPECT_TRUE(entries[2].on);
    EXPECT_TRUE(entries[3].on);
    EXPECT_TRUE(entries[4].visible && entries[4].on);
    EXPECT_EQ(rig.curve->options & UnoSpline::OPT_CLOSE_SHAPE_LEFT, uint32_t(UnoSpline::OPT_CLOSE_SHAPE_LEFT));
    EXPECT_FALSE(entries[5].visible);
    EXPECT_TRUE(entries[7].enabled);
    // Plain assignment replaces all options, so the close-shape bit set above goes away as the
    // curve becomes an envelope.
    rig.curve->options = UnoSpline::OPT_ENVELOPE;
    c.updateToolCodeStates(entries);
    EXPECT_FALSE(entries[4].visible);
    EXPECT_TRUE(entries[5].visible);
    // The curve runs from x 0 to 1, a span of 1.
    EXPECT_FALSE(entries[6].enabled);  // span below 2
}

// Records the drawing calls in order.
class RecordingContext : public OX_SoftwareContext {
public:
    std::vector<std::string> calls;
    // The word depends on the colour set last, so a selection fill is told from other fills only
    // if its colour is set directly before it.
    void fillRect(const OX_Rect&) override { calls.push_back(selectionFill ? "selection" : "fillRect"); }
    void strokePath(const vec2*, int32_t, bool, float) override { calls.push_back("strokePath"); }
    void drawLine(vec2, vec2, float) override { calls.push_back("drawLine"); }
    void fillCircle(vec2, float) override { calls.push_back("dot"); }
    void fillPath(const std::vector<vec2>&) override { calls.push_back("dot"); }
    void strokeOutline(std::vector<BezierSegment>&, bool, float) override { calls.push_back("strokePath"); }
    // Must equal the colour the selection rectangle is filled with. If that colour changes, the
    // rectangle is recorded as "fillRect" and DrawOrder fails.
    void setColourComponents(uint32_t rgba) override { selectionFill = rgba == 0xFFFFFF20u; }
    void setColour(OX_Colour*) override { selectionFill = false; }
    bool selectionFill = false;
};

// Runs of grid lines and of dots (circles and loop marks) count once.
std::vector<std::string> collapsed(const std::vector<std::string>& calls) {
    // Rectangles and strokes are kept one by one because their number matters to the order check.
    // For example drawLine, drawLine, fillRect, fillRect, dot, dot becomes drawLine, fillRect,
    // fillRect, dot.
    std::vector<std::string> out;
    for (const std::string& c : calls)
        if (out.empty() || out.back() != c || c == "fillRect" || c == "strokePath") out.push_back(c);
    return out;
}

TEST(CurveEditController, DrawOrder) {
    CurveEditRig rig;
    RecordingController& c = *rig.ctl;
    // The loop is drawn for envelopes only, so without this option the markers would be missing
    // from the expected calls.
    rig.curve->options |= UnoSpline::OPT_ENVELOPE;
    rig.curve->setLoopStartPoint(1);
    rig.curve->setLoopEndPoint(3);
    c.settings.regionSize = 10;
    c.settings.regionOffset = 2;
    // Run again after the settings change, so that the colours and sizes used for drawing are set
    // up with the new region values.
    c.setupColours(rig.vm.get(), nullptr);
    c.setLayout(OX_Rect{0, 20, 400, 100}, rig.curve.get(), nullptr, 0, 1);
    auto guide = curveOf({0.3f, 0.3f});
    c.guides = {guide.get()};
    c.handleKeyEvent('g', 0);
    c.handleKeyEvent('G', 0);  // guide shown, edit curve edited
    c.setGrid(&rig.shared->normalizedGrid);
    c.handleToolCode(ToolCode::Select, 1);
    rig.shared->selectionRectangle.selectionMode = 0;
    // With the area starting at y 20, point 3 is at (300, 70), so this press hits empty space and
    // starts the selection rectangle. No mouseUp follows, because the rectangle has to be still in
    // progress when draw runs.
    c.mouseDown({300, 110}, false, false, false);
    c.mouseDrag({350, 60}, 0.5f, 0.5f);
    RecordingContext context;
    c.draw(&context);
    // Background; the two loop markers (line and square, no marker graphics
    // so no band); guide; grid; curve; points; selection rectangle.
    EXPECT_EQ(collapsed(context.calls),
              (std::vector<std::string>{"fillRect", "drawLine", "fillRect", "drawLine", "fillRect", "strokePath",
                                        "drawLine", "strokePath", "dot", "selection"}));
}

TEST(CurveEditController, ViewsWithoutWidthDrawNoCurve) {
    CurveEditRig rig;
    RecordingController& c = *rig.ctl;
    // A zoom of no width: nothing that needs the mapping is drawn.
    c.setLayout(OX_Rect{0, 0, 400, 100}, rig.curve.get(), nullptr, 0.5f, 0.5f);
    RecordingContext zoomless;
    c.draw(&zoomless);
    for (const std::string& call : collapsed(zoomless.calls)) {
        EXPECT_NE(call, "strokePath");
        EXPECT_NE(call, "dot");
    }
    // All points at one x: no stroke (the points may still show).
    for (int32_t i = 0; i < rig.curve->numPoints; ++i) rig.curve->points[i].XY.x = 0.5f;
    // Restores the full zoom. With the empty zoom from above still in force, the stroke would be
    // missing for that reason and the flat curve would go untested.
    c.setLayout(OX_Rect{0, 0, 400, 100}, rig.curve.get(), nullptr, 0, 1);
    RecordingContext flat;
    c.draw(&flat);
    for (const std::string& call : collapsed(flat.calls)) EXPECT_NE(call, "strokePath");
}

}  // namespace
