// The spline editor control bound to a curve module through a view
// interface: binding from the descriptor, edit curve selection from the
// positions table, drags sent to the engine with one undo step, the wheel
// zoom and the descriptor's limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CurveModuleKit.h"
#include "EditorKit.h"
#include "GoldenImage.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_ViewMenu.h"
#include "OX_View/OX_View_ControlsRegistrar.h"
#include "OX_View/OX_View_Interface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/script/OX_WavFile.h"
#include "OrvexFrame/std/LogCapture.h"
#include "OX_View/OX_UndoObject.h"
#include "TestEnv.h"
#include "clipboard/OX_DragDrop.h"
#include "spline/editor/OX_UnorderedSplineEditor.h"
#include "spline/editor/UNO_EditorControls.h"

namespace {

namespace sel = UNO_CurveSelect;
using UnoEditor = OX_UnorderedSplineEditor;
using UnoSpline::CP_PRESENT;
using UnoSpline::CP_SELECTED;
using UnoSpline::CurvePosition;

// Module "TCrv": the descriptor "CurveMD", four curves "Crv1".."Crv4",
// positions "Pos", pre-listen curve and switch, three guides.
class EditorCurveModule : public curvekit::ModuleInterface {
public:
    // Sets how many curve parameters are created, the length of the positions table and the
    // default count written to the descriptor.
    static constexpr int32_t kCurves = 4;
    // Curves and guides are added one after another, so the curve of slot i has the id
    // firstCurveId + i and guide g has firstGuideId + g. Adding another parameter inside either
    // loop would break this.
    int32_t descriptorId, positionsId, firstCurveId, preListenId, switchId, firstGuideId;

    // The argument changes only the count stored in the descriptor. Four curve parameters exist
    // whatever it says, so passing 40 gives a descriptor that claims more curves than the module
    // has.
    explicit EditorCurveModule(float descriptorCurves = kCurves) {
        descriptorId = add("CurveMD", 4, sel::kDescriptorSize);
        firstCurveId = int32_t(params.size());
        for (int32_t i = 0; i < kCurves; ++i) {
            const int32_t id = add(("Crv" + std::to_string(i + 1)).c_str(), 0x204, sizeof(UnoSpline::Array));
            // Every slot gets its own end points so a test can tell which curve arrived: slot 0
            // runs from 0 to 1, slot 1 from 0.125 to 0.875, slot 3 from 0.375 to 0.625.
            put(id, *editorkit::curveOf({float(i) / 8.0f, 1.0f - float(i) / 8.0f}));
        }
        // Eight bytes for each slot, read back as CurvePosition records through positions().
        positionsId = add("Pos", 0xA04, kCurves * 8);
        preListenId = add("PreL", 0x204, sizeof(UnoSpline::Array));
        switchId = add("PreSw", 0, 4);
        firstGuideId = int32_t(params.size());
        for (int32_t g = 0; g < 3; ++g) add(("Gd" + std::to_string(g + 1)).c_str(), 0x204, sizeof(UnoSpline::Array));
        auto flat = editorkit::curveOf({0.5f, 0.5f});
        for (int32_t id : {preListenId, firstGuideId, firstGuideId + 1, firstGuideId + 2}) put(id, *flat);
        uint8_t d[sel::kDescriptorSize];
        // The defaults go in first. The count and the names below overwrite parts of them, so this
        // call has to stay ahead of those writes.
        sel::initialDescriptor(d);
        const int32_t n = int32_t(descriptorCurves);
        // The curve count is a 32-bit integer at byte 8, which is why the float argument is
        // converted before its bytes are copied.
        std::memcpy(d + 8, &n, 4);
        // Copies the terminating null as well, so a short name ends where it should even if the
        // defaults left longer text in that field.
        auto text = [&d](size_t offset, const char* value) { std::memcpy(d + offset, value, std::strlen(value) + 1); };
        text(12, "TCrv");
        text(20, "PreSw");
        text(28, "TCrv");
        // A pattern rather than a name: the number put in is one more than the slot, so slot 0 is
        // found as "Crv1" and slot 3 as "Crv4".
        text(36, "Crv%d");
        text(68, "Pos");
        text(76, "PreL");
        text(140, "TCrv");
        text(148, "Gd1");
        text(156, "Gd2");
        text(164, "Gd3");
        std::memcpy(blocks[size_t(descriptorId)].data(), d, sizeof d);
        // Slot order and position order differ on purpose. By position the curves run 0 (at 0), 2
        // (at 50), 1 (at 100), so code that steps by slot where it should step by position fails
        // the tests. Slot 1 carries the selection mark.
        CurvePosition* r = positions();
        r[0] = {0, CP_PRESENT};
        r[1] = {100, CP_PRESENT | CP_SELECTED};
        r[2] = {50, CP_PRESENT};
    }

    // Gives the live table inside the module's block. A write through it changes the module's data
    // at once, and a test that wants the editor to take the change hands the table over itself.
    CurvePosition* positions() { return positionsAt(positionsId); }
    // The reference follows later edits, so tests that compare before and after must store a copy
    // of the array.
    const UnoSpline::Array& curve(int32_t slot) { return curveAt(firstCurveId + slot); }
};

// A bare container that gives the editor a parent. It is larger than the editor, so the editor's
// own bounds and not the root's limit the plot.
class EditorRoot : public OX_ViewControl {
public:
    explicit EditorRoot(OX_ViewMan* vm) : OX_ViewControl(vm, OX_Rect{0, 0, 600, 200}) {
        initControl(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
    }
    const char* getTypeName() override { return "Root"; }
};

// A view manager whose preset system is ready unless a test says otherwise.
class TestViewMan : public OX_ViewMan {
public:
    using OX_ViewMan::OX_ViewMan;
    bool isPresetListUnavailable() override { return !presetsReady; }
    // Read at each query, so a test can change it after the editor is bound.
    bool presetsReady = true;
};

// An editor of 420 x 120 at the origin: its plot is 10..410 by 10..110.
struct BoundUnoEditor {
    // Declared before the view manager, which is given its address. Members are destroyed in
    // reverse order, so the module outlives the manager.
    EditorCurveModule vi;
    std::unique_ptr<TestViewMan> vm;
    UnoEditor* editor = nullptr;

    // With bind set to false the editor is placed in the control tree but no port is connected,
    // which suits tests of the zoom and of binding through the menu.
    explicit BoundUnoEditor(float descriptorCurves = EditorCurveModule::kCurves, bool bind = true) : vi(descriptorCurves) {
        vm = std::make_unique<TestViewMan>(&vi);
        vm->registerControls();
        auto* root = new EditorRoot(vm.get());
        vm->addControl(root, nullptr);
        root->setShown(true, OX_ViewControl::kAllLayers, false);
        root->setEditMode(false);
        editor = new UnoEditor(vm.get(), OX_Rect{0, 0, 420, 120});
        root->addSubControl(editor, OX_ViewControl::kAllLayers, false);
        editor->setEditMode(false);
        if (!bind) return;
        // Only the descriptor port is connected by hand. The other ports are found from the names
        // in the descriptor, and the tick then takes the edit curve from the mark in the positions
        // table, so the three calls must keep this order.
        editor->connectParameterPort(UnoEditor::SplinePort_ModuleDescriptor, vi.param(vi.descriptorId));
        editor->bindPorts();
        editor->timer();
    }
    // Returns the parameter the port holds right now. Tests compare the pointer itself, so an
    // equal looking parameter of another id does not pass.
    const ParamInfo* bound(int32_t port) { return editor->getPort(port)->parameter; }
};

// Turns curve coordinates into view coordinates for the full zoom range. Curve y grows upwards and
// screen y downwards, hence the 1 - y: {1, 1} becomes {410, 10} and {1, 0.5} becomes {410, 60}.
vec2 screenOf(vec2 curve) { return vec2{10 + curve.x * 400, 10 + (1 - curve.y) * 100}; }

TEST(SplineEditor, DescriptorBindsEveryPortAndTheTickSelectsTheMarkedCurve) {
    BoundUnoEditor b;
    // Curve 2 (at 100) is marked; it is the last by position, so it has no
    // morph target and port 4 stays on the curve bound before it.
    EXPECT_EQ(b.editor->curvesInUse(), 4);
    // Indices count from 0, so index 1 is the parameter "Crv2".
    EXPECT_EQ(b.editor->getEditCurveIndex(), 1);
    EXPECT_EQ(b.editor->getMorphTargetIndex(), -1);
    EXPECT_EQ(b.bound(UnoEditor::SplinePort_Positions), b.vi.param(b.vi.positionsId));
    EXPECT_EQ(b.bound(UnoEditor::SplinePort_EditCurve), b.vi.param(b.vi.firstCurveId + 1));
    EXPECT_EQ(b.bound(UnoEditor::SplinePort_PreListenCurve), b.vi.param(b.vi.preListenId));
    EXPECT_EQ(b.bound(UnoEditor::SplinePort_PreListenSwitch), b.vi.param(b.vi.switchId));
    for (int32_t g = 0; g < 3; ++g)
        EXPECT_EQ(b.bound(UnoEditor::SplinePort_Guide1 + g), b.vi.param(b.vi.firstGuideId + g));
    // The edit curve arrived through port 3: curve 2 rises from 1/8 to 7/8.
    EXPECT_FLOAT_EQ(b.editor->getEditCurve().points[0].XY.y, 1.0f / 8.0f);

    // Selecting curve 0 (at 0): its successor by position is curve 2 (at 50).
    b.editor->selectEditCurve(0, true);
    EXPECT_EQ(b.editor->getMorphTargetIndex(), 2);
    EXPECT_EQ(b.bound(UnoEditor::SplinePort_MorphTarget), b.vi.param(b.vi.firstCurveId + 2));
    // The selection is written back to the module's table: the mark moves from slot 1 to slot 0
    // instead of being added to it.
    EXPECT_TRUE(b.vi.positions()[0].flags & CP_SELECTED);
    EXPECT_FALSE(b.vi.positions()[1].flags & CP_SELECTED);
    // A direct connect of ports 3 and 4 is ignored: they follow the selection.
    b.editor->connectParameterPort(UnoEditor::SplinePort_EditCurve, b.vi.param(b.vi.firstCurveId + 3));
    // Still the curve of slot 0, not the one of slot 3 that was just offered.
    EXPECT_EQ(b.bound(UnoEditor::SplinePort_EditCurve), b.vi.param(b.vi.firstCurveId));
}

TEST(SplineEditor, DragSendsTheCurveEachStepAndOneUndoRestoresIt) {
    BoundUnoEditor b;
    b.editor->selectEditCurve(0, false);
    // A copy, because curve() refers to the block that the drag is about to change.
    const UnoSpline::Array before = b.vi.curve(0);
    ASSERT_FLOAT_EQ(before.points[1].XY.y, 1.0f);
    const int32_t crv1 = b.vi.firstCurveId;
    // The last point of curve 0 lies at {1, 1}, so the press lands on it at {410, 10}.
    vec2 p = screenOf({1, 1});
    ASSERT_TRUE(b.vm->handleMouseDown(&p, 0));
    b.vi.engineSets.clear();
    for (float y : {0.8f, 0.6f, 0.5f}) {
        // Remembers where the list of sends ended, so the count below covers this drag step alone.
        const size_t sets = b.vi.engineSets.size();
        vec2 q = screenOf({1, y});
        b.vm->handleMouseDrag(&q);
        int32_t curveSets = 0;
        // A step may send other parameters too, so only entries with the id of the edited curve
        // are counted. One is required: zero would leave the engine behind the pointer, two would
        // send the same block twice.
        for (size_t i = sets; i < b.vi.engineSets.size(); ++i) curveSets += b.vi.engineSets[i] == crv1;
        EXPECT_EQ(curveSets, 1) << "step to y " << y;
    }
    vec2 q = screenOf({1, 0.5f});
    b.vm->handleMouseUp(&q);
    // The value has been through view coordinates and back, so it is compared with a small
    // tolerance.
    EXPECT_NEAR(b.vi.curve(0).points[1].XY.y, 0.5f, 1e-4f);
    // Closes the step before undoing it. The three drag moves must come back with this single
    // undo.
    b.vm->commitUndo();
    b.vm->undo();
    // Compares the whole block, so flags and unused points must return too, not just the y value
    // that was dragged.
    EXPECT_EQ(std::memcmp(&b.vi.curve(0), &before, sizeof before), 0);
    // The editor keeps its own curve beside the module's block, and the undo has to bring both
    // back.
    EXPECT_FLOAT_EQ(b.editor->getEditCurve().points[1].XY.y, 1.0f);
}

TEST(SplineEditor, KeyEditsPushOneUndoStepForTheCurvePorts) {
    BoundUnoEditor b;
    b.editor->selectEditCurve(0, false);
    const UnoSpline::Array before = b.vi.curve(0);
    // Marks the point directly in the editor's curve, since the key acts on selected points. The
    // module's block is not touched by this line.
    b.editor->getEditCurve().points[1].flags |= UnoSpline::PF_SELECTED;
    // '-' lowers the selected point; a second key joins the same step.
    EXPECT_TRUE(b.editor->handleKeyEvent('-', 0));
    EXPECT_TRUE(b.editor->handleKeyEvent('-', 0));
    EXPECT_LT(b.vi.curve(0).points[1].XY.y, 1.0f);
    // The group stays open after a key so that further keys can join it. The test closes it by
    // hand on the next line, before the commit.
    EXPECT_TRUE(b.vm->isUndoGroupOpen());
    b.vm->setUndoGroupOpen(false);
    b.vm->commitUndo();
    b.vm->undo();
    // The saved copy was taken before the point was marked as selected, so the undone block must
    // match it in its flags as well.
    EXPECT_EQ(std::memcmp(&b.vi.curve(0), &before, sizeof before), 0);
    // 'h' and 'm' choose palette entries, which need the palette control.
    EXPECT_FALSE(b.editor->handleKeyEvent('h', 0));
    EXPECT_FALSE(b.editor->handleKeyEvent('m', 0x2));
}

TEST(SplineEditor, WheelZoomKeepsThePointUnderThePointer) {
    struct Row {
        float anchorX;  // in plot fractions
        int32_t amount;
        // The zoom range before and after the wheel step, as fractions of the whole curve width.
        float startBefore, endBefore, start, end;
    };
    // One step in keeps three quarters of the span. At the middle, 0..1 becomes 0.5 - 0.375 to 0.5
    // + 0.375, which is 0.125..0.875. In the edge rows the span of 0.4 becomes 0.3, taken wholly
    // from the far side.
    const Row rows[] = {
        {0.5f, 1, 0, 1, 0.125f, 0.875f},  // one step in at the middle
        {0.5f, -1, 0, 1, 0, 1},           // out from the full range stays
        {0.005f, 1, 0.2f, 0.6f, 0.2f, 0.5f},  // left edge keeps the start
        {0.995f, 1, 0.2f, 0.6f, 0.3f, 0.6f},  // right edge keeps the end
    };
    for (const Row& r : rows) {
        // A new editor for each row, so no zoom carries over. No module is bound, as the zoom
        // works without one.
        BoundUnoEditor b(EditorCurveModule::kCurves, false);
        b.editor->setZoomRange(r.startBefore, r.endBefore);
        // The plot starts at 10 and is 400 wide, so the fraction 0.005 is x = 12, two units inside
        // the left edge.
        vec2 p{10 + r.anchorX * 400, 60};
        b.vm->handleMouseWheel(&p, 0, float(r.amount));
        // The tolerance is tight enough to show the snap at the edges. Holding the exact point at
        // 0.005 would move the start from 0.2 to 0.2005, and the test wants 0.2.
        EXPECT_NEAR(b.editor->getZoomStart(), r.start, 1e-5f) << r.anchorX << " " << r.amount;
        EXPECT_NEAR(b.editor->getZoomEnd(), r.end, 1e-5f) << r.anchorX << " " << r.amount;
    }
    // Many steps in never close the range below the smallest span.
    BoundUnoEditor b(EditorCurveModule::kCurves, false);
    // With a quarter lost at each step the span would fall below 0.01 at the 17th, so 40 steps go
    // well past the limit.
    for (int i = 0; i < 40; ++i) {
        vec2 p{210, 60};
        b.vm->handleMouseWheel(&p, 0, 1);
    }
    // The small allowance covers float rounding in the difference of the two ends.
    EXPECT_GE(b.editor->getZoomEnd() - b.editor->getZoomStart(), 0.01f - 1e-6f);
}

TEST(SplineEditor, SecondEditSelectedIsLoggedOnceAndTheFirstWins) {
    BoundUnoEditor b;
    b.vi.positions()[2].flags |= CP_SELECTED;  // 1 and 2 marked
    // Capturing starts after the binding, so only the output from the call below is counted.
    velorin::test::StderrPieces log;
    b.editor->setParameterValue(UnoEditor::SplinePort_Positions, b.vi.positions());
    const std::string text = log.text();
    size_t count = 0;
    // Counts every occurrence in the text, as one find would not notice a message logged twice.
    for (size_t at = text.find("EditSelected != -1"); at != std::string::npos;
         at = text.find("EditSelected != -1", at + 1))
        ++count;
    EXPECT_EQ(count, 1u);
    b.editor->timer();
    // First means first by slot. Slot 2 lies at 50, ahead of slot 1 at 100, yet slot 1 is kept.
    EXPECT_EQ(b.editor->getEditCurveIndex(), 1);
    // The extra mark is removed from the editor's table, so one curve is left marked.
    EXPECT_FALSE(b.editor->getPositions()[2].flags & CP_SELECTED);
}

TEST(SplineEditor, DescriptorLimitsAndRejectedBlocks) {
    // A descriptor counting 40 curves is held to 32; a wrong tag is refused
    // and leaves the grid as it was.
    BoundUnoEditor wide(40.0f);
    EXPECT_EQ(wide.editor->getEditCurveIndex(), 1);
    // All bytes are zero, so the block has no valid tag.
    uint8_t bad[sel::kDescriptorSize] = {};
    const int32_t gx = wide.editor->getSharedTools().normalizedGrid.getDivisionsX();
    wide.editor->setParameterValue(UnoEditor::SplinePort_ModuleDescriptor, bad);
    EXPECT_EQ(wide.editor->getSharedTools().normalizedGrid.getDivisionsX(), gx);
    // Grid X from the descriptor is clamped to 4..32.
    uint8_t d[sel::kDescriptorSize];
    // Starts from the module's valid block, so the tag is right and the grid field changed below
    // is the only difference.
    std::memcpy(d, wide.vi.getParameterValue(wide.vi.descriptorId), sizeof d);
    const uint32_t huge = 1000;
    std::memcpy(d + 180, &huge, 4);
    // The changed copy goes straight to the port, and the module's own block keeps its old value.
    wide.editor->setParameterValue(UnoEditor::SplinePort_ModuleDescriptor, d);
    EXPECT_EQ(wide.editor->getSharedTools().normalizedGrid.getDivisionsX(), 32);
    // A curve block without the tag leaves the edit curve alone.
    const UnoSpline::Array kept = wide.editor->getEditCurve();
    // The block has the full size of a curve, so it can be read without running past its end and
    // is refused for its content.
    std::vector<uint8_t> junk(sizeof(UnoSpline::Array), 0x7F);
    wide.editor->setParameterValue(UnoEditor::SplinePort_EditCurve, junk.data());
    EXPECT_EQ(std::memcmp(&wide.editor->getEditCurve(), &kept, sizeof kept), 0);
}

TEST(SplineEditor, LoadCurveSetSpacesCurvesEvenlyAndClearsTheRest) {
    BoundUnoEditor b;
    // The three curves start at 0, 1 and 0.5, so the first point alone tells which one landed in a
    // slot.
    auto a = editorkit::curveOf({0, 1});
    auto c = editorkit::curveOf({1, 0});
    auto m = editorkit::curveOf({0.5f, 0.5f});
    // Three curves spread over 0..100 lie 100 / (3 - 1) = 50 apart. The list order decides the
    // slots: a, m, c go to 0, 1, 2.
    b.editor->loadCurveSet({a.get(), m.get(), c.get()}, true);
    const CurvePosition* r = b.vi.positions();
    EXPECT_FLOAT_EQ(r[0].position, 0);
    EXPECT_FLOAT_EQ(r[1].position, 50);
    EXPECT_FLOAT_EQ(r[2].position, 100);
    // The set has three curves, so the fourth slot must not count as present.
    EXPECT_FALSE(r[3].flags & CP_PRESENT);
    EXPECT_FLOAT_EQ(b.vi.curve(1).points[0].XY.y, 0.5f);
    EXPECT_FLOAT_EQ(b.vi.curve(2).points[0].XY.y, 1.0f);
    // The edit curve was slot 1 after binding. Loading a set moves it to the first curve of that
    // set.
    EXPECT_EQ(b.editor->getEditCurveIndex(), 0);
}

TEST(SplineEditor, RegistersThroughTheEditorControlsEntry) {
    OX_ViewMan vm;
    vm.registerControls();
    UNO_EditorControls::registerTypes(*vm.getRegistrar());
    const OX_ControlTypeInfo* info = vm.getRegistrar()->findControlType("UnoSplineWave");
    // Stops the test here, since the next lines read through the pointer.
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->defaultWidth, 256);
    EXPECT_EQ(info->defaultHeight, 64);
    EXPECT_NE(vm.getRegistrar()->findControlType("UnoSplineSelect"), nullptr);
    EXPECT_NE(vm.getRegistrar()->findControlType("SplineWave"), nullptr);
    UnoEditor e(&vm, OX_Rect{0, 0, 256, 64});
    // The call is given no array length, so there must be room for all the rows it writes. It
    // fills 19 of the 32.
    OX_PropertyDescriptor rows[32];
    EXPECT_EQ(e.getPropertyDescriptors(rows), 19);
    // These counts pin the editor's public tables. Adding or removing a cursor, colour or graphic
    // means changing the number here too.
    EXPECT_EQ(e.getCursorNames().size(), 26u);
    EXPECT_EQ(e.getNumColours(), 26);
    EXPECT_EQ(e.getNumGraphics(), 5);
}

// Answers a menu with the first row whose title is the wanted one.
class PickByTitle : public OX_MenuPresenter {
public:
    explicit PickByTitle(std::string title) : wanted(std::move(title)) {}
    // Takes the place of showing a menu: it returns the tag of the chosen row at once, without any
    // user input.
    int32_t present(platform::x11::NativeMenu& root, platform::x11::MenuDelegate&,
                    platform::x11::NativeMenuItem*, float, float) override {
        return find(root);
    }
    // Searches depth first in menu order. The result 0 means not found, so a row whose own tag is
    // 0 cannot be told from a miss.
    int32_t find(const platform::x11::NativeMenu& menu) {
        for (const auto& item : menu.items) {
            if (item.submenu) {
                if (int32_t tag = find(*item.submenu)) return tag;
                // A row that opens a submenu is neither recorded nor matched by its own title;
                // only the rows inside it are.
                continue;
            }
            if (item.separator) continue;
            titles.push_back(item.title);
            if (item.title == wanted) return item.tag;
        }
        return 0;
    }
    std::string wanted;
    // Titles seen up to the match. The search stops there, so later rows are absent.
    std::vector<std::string> titles;
};

TEST(SplineEditor, EditMenuListsTheCurveModulesAndAssignsTheChosenOne) {
    BoundUnoEditor b(EditorCurveModule::kCurves, false);
    PickByTitle picker("Test Curves");
    b.vm->setMenuPresenter(&picker);
    const vec2 at{20, 20};
    b.editor->performEditMenu(&at, true);
    // The presenter is a local declared after the fixture, so it is destroyed first. Clearing it
    // keeps the manager from holding a dangling pointer.
    b.vm->setMenuPresenter(nullptr);
    EXPECT_NE(std::find(picker.titles.begin(), picker.titles.end(), "Test Curves"), picker.titles.end());
    // The count is checked before the ports, so the bindings below can only come from the one
    // module offered.
    ASSERT_EQ(b.editor->getCompatibleModules().size(), 1u);
    EXPECT_EQ(b.bound(UnoEditor::SplinePort_ModuleDescriptor), b.vi.param(b.vi.descriptorId));
    // The test runs no tick after the choice. The port is on slot 0 here, not yet on slot 1, which
    // carries the mark.
    EXPECT_EQ(b.bound(UnoEditor::SplinePort_EditCurve), b.vi.param(b.vi.firstCurveId));
    EXPECT_EQ(b.bound(UnoEditor::SplinePort_Positions), b.vi.param(b.vi.positionsId));
}

TEST(SplineEditor, PaletteCommandsStepThroughTheCurvesAndShowTheirState) {
    BoundUnoEditor b;
    b.editor->selectEditCurve(0, true);  // order by position: 0 (0), 2 (50), 1 (100)
    // Looks the entry up afresh and returns a copy, so each check sees the state after the last
    // command. The code must exist in the palette, as the result is dereferenced.
    auto entry = [&b](int32_t code) { return *b.editor->findPaletteEntry(code); };
    EXPECT_FALSE(entry(ToolCode::PreviousCurve).enabled);
    EXPECT_TRUE(entry(ToolCode::NextCurve).enabled);
    b.editor->handleToolCode(ToolCode::NextCurve, 1);
    // Next goes by position: from slot 0 at 0 to slot 2 at 50, not to slot 1.
    EXPECT_EQ(b.editor->getEditCurveIndex(), 2);
    EXPECT_EQ(b.editor->getMorphTargetIndex(), 1);
    // Morph mode: the next curve needs one after it, so curve 1 is not taken.
    b.editor->handleToolCode(ToolCode::Morph, 1);
    EXPECT_EQ(b.editor->getCurrentController(), &b.editor->getMorphController());
    EXPECT_TRUE(entry(ToolCode::Morph).on);
    b.editor->handleToolCode(ToolCode::NextCurve, 1);
    // The only curve after slot 2 is slot 1 at 100, which has no successor to morph to, so the
    // command changes nothing.
    EXPECT_EQ(b.editor->getEditCurveIndex(), 2);
    // Selecting the last curve leaves morph mode.
    b.editor->selectEditCurve(1, true);
    EXPECT_EQ(b.editor->getCurrentController(), &b.editor->getEditController());
    // Import settings show only while the import panel is open; the
    // tolerance is held to its table.
    EXPECT_FALSE(entry(ToolCode::ImportTolerance).visible);
    b.editor->handleToolCode(ToolCode::ImportToggle, 1);
    b.editor->handleToolCode(ToolCode::ImportTolerance, 99);
    EXPECT_TRUE(entry(ToolCode::ImportTolerance).visible);
    EXPECT_EQ(entry(ToolCode::ImportTolerance).value, 10);
    // Opening the import panel does not bring up the analysis setting.
    EXPECT_FALSE(entry(ToolCode::AnalysisPrecision).visible);
    // Grid Y is held to 2..24.
    b.editor->handleToolCode(ToolCode::GY, 0);
    EXPECT_EQ(b.editor->getSharedTools().normalizedGrid.getDivisionsY(), 2);
}


TEST(SplineEditor, DrawingMatchesGoldensInEditModeWithHelpAndInMorphMode) {
    // The skin's colours by slot name; the rest stay empty.
    const std::pair<const char*, uint32_t> skin[] = {
        {"Border", 0x2F3642FFu},     {"Background", 0x101317FFu}, {"Grid", 0x2A313CFFu},  {"GridThick", 0x353D49FFu},
        {"GridLabel", 0x98A2AFFFu},  {"Dot", 0xF2F2F2FFu},        {"DotSelect", 0xE8943AFFu}, {"Line", 0xF0A850FFu},
        {"LineSelect", 0xE8943AFFu}, {"LineHilite", 0xDFE3E8FFu}, {"Knots", 0xDFE3E8FFu},  {"MorphVectors", 0x4F6F9FFFu},
        {"ToolTipText", 0xDFE3E8FFu}, {"GuideCurve1", 0x5FB4E8FFu}};
    struct Case {
        const char* golden;
        bool morph;
    };
    for (const Case& c : {Case{"spline/spline_editor_edit.png", false}, Case{"spline/spline_editor_morph.png", true}}) {
        // Each picture starts from a new editor, so help and morph mode do not carry over from one
        // case to the next.
        BoundUnoEditor b;
        for (const auto& [name, rgba] : skin) {
            auto* colour = new OX_Colour(b.vm.get(), name, rgba);
            b.vm->addColour(colour);
            // The names in the table serve twice: as the name of the colour and as the slot of the
            // editor it fills.
            b.editor->setColourByName(colour, name);
        }
        // Marks one point as selected before either mode is entered, so both pictures are drawn
        // from the same curve state.
        b.editor->getEditCurve().points[1].flags |= UnoSpline::PF_SELECTED;
        if (c.morph) {
            b.editor->handleToolCode(ToolCode::Morph, 1);
        } else {
            // Help shows what a press on the hovered point would do.
            b.editor->handleToolCode(ToolCode::Help, 1);
            const vec2 over{410, 10};
            b.editor->mouseMoved(&over, &over);
        }
        OX_SoftwareContext ctx;
        // The surface is as large as the editor, which sits at the origin, so editor coordinates
        // are pixel coordinates.
        ctx.setSurfaceSize(420, 120);
        ctx.setClipRectRaw(OX_Rect{0, 0, 420, 120});
        // Draws the editor directly instead of through the manager, so nothing from the root gets
        // into the picture.
        b.editor->draw(&ctx);
        // The view only points at the context's pixels, so the context has to live until the
        // comparison is done. Row length is passed apart from width, as a row in memory may be
        // longer than the visible part.
        EXPECT_TRUE(velorin::test::matchesGolden(
            velorin::test::SurfaceView{reinterpret_cast<const uint8_t*>(ctx.getPixels()), ctx.getWidth(),
                                       ctx.getHeight(), ctx.getRowLength()},
            c.golden))
            << c.golden;
    }
}

// A sine of `count` samples written to a wave file.
std::string sineFile(int64_t count) {
    std::vector<float> s(static_cast<size_t>(count));
    // One full period whatever the count: with 2000 samples the peak of 0.8 falls on sample 500.
    for (int64_t i = 0; i < count; ++i) s[size_t(i)] = 0.8f * float(std::sin(2 * M_PI * double(i) / double(count)));
    const std::string path = velorin::test::makeTempDir("drop") + "/sine.wav";
    // An ASSERT cannot be used here, because it returns without a value and this function returns
    // the path.
    EXPECT_TRUE(writeAudioWavFile(path.c_str(), s.data(), uint64_t(count), 1, 44100));
    return path;
}

// A curve script of one curve per y pair (start, end).
std::string curveScript(std::initializer_list<std::pair<const char*, const char*>> curves) {
    // The y texts are pasted in as they stand, so callers must pass them in the notation of the
    // script. IDs count up from 1, and every curve gets the same two x values.
    std::string script = "NumFrames=1\n";
    int id = 1;
    for (auto [from, to] : curves)
        script += "Curve ID=" + std::to_string(id++) + "\nPX XY='0/" + from + "'\nPX XY='3F800000/" + to + "'\n";
    return script;
}

// Walks the whole history, so a step that has been undone but can still be redone is counted too.
int32_t editorUndoSteps(OX_ViewMan& vm) {
    int32_t n = 0;
    for (OX_UndoObject* u = vm.getUndoHistory(); u; u = u->nextRecord()) ++n;
    return n;
}

// A drag over the editor's plot carrying the given items.
struct Drop {
    OX_DragDrop::SessionCore core;
    // Holds the address of core, which therefore has to be declared first. A copied Drop would
    // still point at the core of the original, so the helpers return references.
    OX_DragDrop::Session session{&core};
    explicit Drop(int operations) {
        core.clipboard.setDragOperations(operations);
        // The middle of the plot. The location must lie over the editor for the manager to pass
        // the drag on to it.
        core.setLocation({210, 60});
    }
    Drop& text(const std::string& t, OX_Clipboard::Type type) {
        OX_Clipboard::Item item;
        item.addText(t, type);
        core.clipboard.addItem(std::move(item));
        return *this;
    }
    Drop& file(const std::string& path, OX_Clipboard::Type type) {
        OX_Clipboard::Item item;
        item.addFile(path, type);
        core.clipboard.addItem(std::move(item));
        return *this;
    }
};

TEST(SplineEditor, DropsAnswerTheOperationAndCountWhatCanBeLoaded) {
    const std::string wave = sineFile(2000);
    const std::string one = curveScript({{"0", "3F800000"}});
    const struct Row {
        const char* what;
        // The operations the source allows. The copy row carries the same script that is accepted
        // with 0xff, so its refusal comes from this mask and not from the content.
        int operations;
        std::vector<std::pair<std::string, OX_Clipboard::Type>> texts, files;
        int operation, count;
        const char* text;
    } rows[] = {
        {"a wave file", 0xff, {}, {{wave, OX_Clipboard::WavAudio}}, 1, 1, "Load Curve"},
        {"two curves", 0xff, {{one, OX_Clipboard::ZKMScript}, {one, OX_Clipboard::ZKMScript}}, {}, 1, 2,
         "Load Curve"},
        {"a curve the source only lets copy", OX_DragDrop::Copy, {{one, OX_Clipboard::ZKMScript}}, {}, 0, 0,
         "Not Allowed"},
        {"a folder", 0xff, {}, {{"/tmp", OX_Clipboard::Folder}}, 0, 0, "Not Allowed"},
    };
    for (const Row& r : rows) {
        BoundUnoEditor b;
        Drop d(r.operations);
        for (const auto& [t, type] : r.texts) d.text(t, type);
        for (const auto& [f, type] : r.files) d.file(f, type);
        // This call has to come first: it makes the editor judge the items and set the count and
        // the text checked below.
        EXPECT_EQ(b.vm->dragUpdated(d.session), r.operation) << r.what;
        // Counts every item that could be loaded. The two-curve row gives 2, although a drop of
        // two single curves puts just the first into the edit curve, as the next test shows.
        EXPECT_EQ(d.core.status().validItemCount, r.count) << r.what;
        EXPECT_EQ(d.core.displayText(), r.text) << r.what;
    }
}

TEST(SplineEditor, ADropImportsIntoTheCurvesAndOneUndoTakesItBack) {
    const std::string wave = sineFile(2000);
    const struct Row {
        const char* what;
        bool isWave;
        std::string script;
        // A single curve goes to the edit curve, which is slot 1 after binding. A script of three
        // fills slots 0 to 2 and also changes the positions table.
        std::vector<int32_t> changed;  // curve slots the drop changes
        bool positionsChange;
    } rows[] = {
        {"a wave file", true, "", {1}, false},
        {"two curves: the first", false, curveScript({{"0", "3F800000"}}), {1}, false},
        {"a script of three curves", false, curveScript({{"0", "3F800000"}, {"3F800000", "0"}, {"3F000000", "0"}}),
         {0, 1, 2}, true},
    };
    for (const Row& r : rows) {
        BoundUnoEditor b;
        // Copies of all four curves, because the blocks are about to change in place.
        std::vector<UnoSpline::Array> before;
        for (int32_t i = 0; i < EditorCurveModule::kCurves; ++i) before.push_back(b.vi.curve(i));
        const std::vector<CurvePosition> positions(b.vi.positions(), b.vi.positions() + EditorCurveModule::kCurves);
        Drop d(0xff);
        // Every script row gets a flat second curve as a further item. The expected slots show
        // that this item is left out.
        if (r.isWave)
            d.file(wave, OX_Clipboard::WavAudio);
        else
            d.text(r.script, OX_Clipboard::ZKMScript).text(curveScript({{"3F000000", "3F000000"}}),
                                                           OX_Clipboard::ZKMScript);
        ASSERT_EQ(b.vm->dragUpdated(d.session), 1) << r.what;
        ASSERT_TRUE(b.vm->performDrop(d.session)) << r.what;
        // A wave is read and fitted on a worker; its result comes in at a tick.
        b.editor->curveJobs().waitAndPoll();
        for (int32_t i = 0; i < EditorCurveModule::kCurves; ++i) {
            const bool changed = std::find(r.changed.begin(), r.changed.end(), i) != r.changed.end();
            // Compares in both directions: the listed slots must differ and all the others must be
            // byte for byte the same.
            EXPECT_EQ(std::memcmp(&b.vi.curve(i), &before[size_t(i)], sizeof(UnoSpline::Array)) != 0, changed)
                << r.what << " slot " << i;
        }
        EXPECT_EQ(std::memcmp(b.vi.positions(), positions.data(), positions.size() * sizeof(CurvePosition)) != 0,
                  r.positionsChange)
            << r.what;
        // A wave opens the import panel, so its settings can be adjusted. A script has nothing to
        // fit and leaves the panel closed.
        EXPECT_EQ(b.editor->isImportShown(), r.isWave) << r.what;

        EXPECT_TRUE(b.vm->handleKeyEvent('z', 8)) << r.what;  // Command-Z
        // The undone step is still in the history for redo, so the count is 1. A larger number
        // would mean that the drop was split into several steps.
        EXPECT_EQ(editorUndoSteps(*b.vm), 1) << r.what;
        for (int32_t i = 0; i < EditorCurveModule::kCurves; ++i)
            EXPECT_EQ(std::memcmp(&b.vi.curve(i), &before[size_t(i)], sizeof(UnoSpline::Array)), 0)
                << r.what << " slot " << i;
        EXPECT_EQ(std::memcmp(b.vi.positions(), positions.data(), positions.size() * sizeof(CurvePosition)), 0)
            << r.what;
    }

    // While the preset system is busy a drop is refused and changes nothing.
    BoundUnoEditor b;
    // Changed after the fixture has been built, so the binding itself ran with the presets ready.
    b.vm->presetsReady = false;
    const UnoSpline::Array before = b.vi.curve(1);
    Drop d(0xff);
    d.text(curveScript({{"0", "3F800000"}}), OX_Clipboard::ZKMScript);
    EXPECT_FALSE(b.vm->performDrop(d.session));
    EXPECT_EQ(std::memcmp(&b.vi.curve(1), &before, sizeof before), 0);
    // Commits whatever may be pending, so a count of 0 shows that the refused drop recorded
    // nothing.
    b.vm->commitUndo();
    EXPECT_EQ(editorUndoSteps(*b.vm), 0);
}

TEST(SplineEditor, AScriptParameterLineOnPortZeroBindsEveryPort) {
    // Declared before the manager that keeps its address, so it is destroyed after it.
    EditorCurveModule vi;
    OX_ViewMan vm(&vi);
    vm.registerControls();
    UNO_EditorControls::registerTypes(*vm.getRegistrar());
    auto* root = new EditorRoot(&vm);
    vm.addControl(root, nullptr);
    // The second line finds the control by the name given in the first. It names port 0 alone; the
    // other ports must follow from the descriptor.
    const std::string script =
        "CONTROL type='UnoSplineWave' name='Curves' bounds='0 0 420 120'\n"
        "PARAMETER control='Curves' port='Module Descriptor' module='TCrv' parameter='CurveMD'\n";
    vm.readScript(script.c_str(), int32_t(script.size()), false);
    // The cast gives null if the control is missing or has another type, and the assert below
    // covers both cases.
    auto* editor = dynamic_cast<UnoEditor*>(OX_GuiObject::findSiblingByName(vm.getRootControl(), "Curves"));
    ASSERT_NE(editor, nullptr);
    // The tick moves the edit curve to the marked slot. No bindPorts call is made here, so reading
    // the script has to bind the ports.
    editor->timer();
    // The marked slot 1 is last by position and has no morph target. Port 4 therefore keeps slot
    // 2, the successor of slot 0, which was the edit curve before the tick.
    const struct {
        int32_t port, id;
    } bound[] = {
        {UnoEditor::SplinePort_Positions, vi.positionsId},
        {UnoEditor::SplinePort_PreListenCurve, vi.preListenId},
        {UnoEditor::SplinePort_EditCurve, vi.firstCurveId + 1},  // the marked curve
        {UnoEditor::SplinePort_MorphTarget, vi.firstCurveId + 2},
        {UnoEditor::SplinePort_Guide1, vi.firstGuideId},
        {UnoEditor::SplinePort_Guide2, vi.firstGuideId + 1},
        {UnoEditor::SplinePort_Guide3, vi.firstGuideId + 2},
        {UnoEditor::SplinePort_PreListenSwitch, vi.switchId},
    };
    for (const auto& p : bound) EXPECT_EQ(editor->getPort(p.port)->parameter, vi.param(p.id)) << p.port;
    EXPECT_EQ(editor->getEditCurveIndex(), 1);
    EXPECT_FLOAT_EQ(editor->getEditCurve().points[0].XY.y, 1.0f / 8.0f);
}

TEST(SplineEditor, AnEditUndoneAfterChoosingAnotherCurveRestoresTheEditedOne) {
    // The edit curve port follows the selection: the step must restore the
    // curve that was edited and leave the one chosen since alone.
    const struct Row {
        const char* what;
        bool key;
    } rows[] = {{"a key", true}, {"a drag", false}};
    for (const Row& r : rows) {
        BoundUnoEditor b;
        b.editor->selectEditCurve(0, false);
        // Despite its name, edited holds slot 0 as it was before the edit. Both are copies, since
        // the blocks change later.
        const UnoSpline::Array edited = b.vi.curve(0), chosen = b.vi.curve(2);
        if (r.key) {
            b.editor->getEditCurve().points[1].flags |= UnoSpline::PF_SELECTED;
            EXPECT_TRUE(b.editor->handleKeyEvent('-', 0));
            // Commits the key edit while slot 0 is still the edit curve, before another one is
            // chosen.
            b.vm->commitUndo();
        } else {
            // Pulls the last point of curve 0 from {410, 10} down to {410, 60}, which is y = 0.5.
            vec2 p = screenOf({1, 1}), q = screenOf({1, 0.5f});
            ASSERT_TRUE(b.vm->handleMouseDown(&p, 0));
            b.vm->handleMouseDrag(&q);
            b.vm->handleMouseUp(&q);
        }
        // Without a real change the comparison after the undo would pass for no reason, so the
        // test stops here if the edit did nothing.
        ASSERT_NE(std::memcmp(&b.vi.curve(0), &edited, sizeof edited), 0) << r.what;
        // Port 3 now points at slot 2. An undo that wrote through the port would overwrite this
        // curve instead of slot 0.
        b.editor->selectEditCurve(2, true);
        // One undo must reach the edit even though the selection has changed since.
        EXPECT_TRUE(b.vm->handleKeyEvent('z', 8)) << r.what;
        EXPECT_EQ(std::memcmp(&b.vi.curve(0), &edited, sizeof edited), 0) << r.what;
        EXPECT_EQ(std::memcmp(&b.vi.curve(2), &chosen, sizeof chosen), 0) << r.what;
        // Redo writes the edit back into the same curve.
        EXPECT_TRUE(b.vm->handleKeyEvent('z', 8 | 1)) << r.what;
        // The block must differ from its state before the edit again, and the check below shows
        // that the redo did not go to the chosen curve.
        EXPECT_NE(std::memcmp(&b.vi.curve(0), &edited, sizeof edited), 0) << r.what;
        EXPECT_EQ(std::memcmp(&b.vi.curve(2), &chosen, sizeof chosen), 0) << r.what;
    }
}

}  // namespace
