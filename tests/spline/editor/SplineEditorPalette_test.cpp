// The spline editor as a palette and range-slider client: the entry list it
// builds, the guide and shape icons its timer keeps in step, the skin's
// shape graphics that replace built-in shapes, the selection keys that go
// through the palette, and the zoom shared with a range slider.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "CurveModuleKit.h"
#include "EditorKit.h"
#include "OX_View/Controls/skinedit/OX_View_Palette.h"
#include "OX_View/Controls/value/OX_View_RangeSlider.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_RoundRect.h"
#include "OrvexFrame/std/LogCapture.h"
#include "skin/OX_View_SVG.h"
#include "spline/io/UnoSpline_CurveRead.h"
#include "spline/editor/OX_UnorderedSplineEditor.h"

namespace {

using PaletteEditor = OX_UnorderedSplineEditor;
using UnoSpline::Array;

class PaletteRoot : public OX_ViewControl {
public:
    explicit PaletteRoot(OX_ViewMan* vm) : OX_ViewControl(vm, OX_Rect{0, 0, 800, 400}) {
        initControl(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
    }
    const char* getTypeName() override { return "Root"; }
};

// An unbound editor in a view manager; graphics are added before the
// first tick, which reads the skin's shapes.
struct PaletteRig {
    curvekit::ModuleInterface vi;
    std::unique_ptr<OX_ViewMan> vm;
    PaletteRoot* root = nullptr;
    PaletteEditor* editor = nullptr;

    int32_t guide2 = vi.add("Gd2", 0x204, sizeof(Array));

    PaletteRig() {
        vm = std::make_unique<OX_ViewMan>(&vi);
        vm->registerControls();
        root = new PaletteRoot(vm.get());
        vm->addControl(root, nullptr);
        root->setShown(true, OX_ViewControl::kAllLayers, false);
        root->setEditMode(false);
        editor = new PaletteEditor(vm.get(), OX_Rect{0, 0, 420, 120});
        root->addSubControl(editor, OX_ViewControl::kAllLayers, false);
        editor->setEditMode(false);
        editor->connectParameterPort(PaletteEditor::SplinePort_Guide2, vi.param(guide2));
    }
    void addSVG(const char* name, const char* text) {
        auto* svg = new OX_View_SVG(text);
        svg->setName(name);
        vm->addGraphic(svg);
    }
    const PaletteItem& entry(int32_t code) {
        const PaletteItem* e = editor->findPaletteEntry(code);
        EXPECT_NE(e, nullptr) << code;
        return *e;
    }
};

Array builtInShape(int32_t index) {
    std::string message;
    return UnoSpline::readCurveText(UNO_Shapes_EditController::builtInShapeText(index), message);
}

TEST(SplineEditorPalette, EntriesComeInPaletteOrderWithTheirLabelsRangesAndStacks) {
    PaletteRig rig;
    const std::vector<std::string> groups = {"Global",  "Import",  "Main",      "GridConstraints", "Guides",
                                             "Shapes",  "Options", "Tools",     "Actions",         "Copy",
                                             "Selection", "Transition", "Properties"};
    EXPECT_EQ(*rig.editor->getPaletteEntryNames(), groups);
    const std::vector<PaletteItem>& entries = rig.editor->paletteEntries();
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front().id, ToolCode::Listen);
    EXPECT_EQ(entries.back().id, ToolCode::Nothing);
    // Every code appears at most once, so lookups by code are unambiguous.
    for (size_t i = 0; i < entries.size(); ++i)
        for (size_t j = i + 1; j < entries.size(); ++j) EXPECT_NE(entries[i].id, entries[j].id) << i << " " << j;

    struct Row {
        int32_t code;
        const char* label;
        int32_t kind, group, minimum, maximum, value;
    };
    const Row rows[] = {
        {ToolCode::Spacer, "----", 8, 0, 0, 0, 0},
        {ToolCode::ImportTolerance, "Tolerance", 7, 1, 0, 10, 4},  // the setting's start value
        {ToolCode::ImportMaxNumFrames, "Max Frames", 7, 1, 2, 16, 0},
        {ToolCode::GX, "Grid X", 7, 3, 4, 32, 16},
        {ToolCode::GY, "Grid Y", 7, 3, 2, 24, 4},
        {ToolCode::MorphEaseIn, "Ease In", 7, 11, 0, 100, 0},
        {ToolCode::Dissimilarity, "Dissimilarity", 5, 1, 0, 4, 0},
        {ToolCode::MorphType, "MorphType", 5, 11, 0, 4, 0},
        {ToolCode::SqueezeTrimStop, "SqueezeTrimStop", 5, 3, 0, 3, 1},  // "Keep Shape" is drag mode 1
        {ToolCode::Shape12, "Shape12", 4, 5, 0, 0, 0},
        {ToolCode::CurveToGuide, "CurveToGuide", 2, 8, 0, 0, 0},
        {ToolCode::ExportWav, "ExportWav", 6, 8, 0, 0, 0},
        {ToolCode::CloseShapeRight, "CloseShapeRight", 3, 12, 0, 0, 0},
        {ToolCode::HarmonicGrid, "HarmonicGrid", 3, 3, 0, 0, 0},
    };
    for (const Row& r : rows) {
        const PaletteItem& e = rig.entry(r.code);
        EXPECT_STREQ(e.name, r.label) << r.code;
        EXPECT_EQ(e.type, r.kind) << r.code;
        EXPECT_EQ(e.group, r.group) << r.code;
        EXPECT_EQ(e.minValue, r.minimum) << r.code;
        EXPECT_EQ(e.maxValue, r.maximum) << r.code;
        EXPECT_EQ(e.value, r.value) << r.code;
        EXPECT_EQ(e.hoverPhase, 1.0f) << r.code;
    }
    EXPECT_STREQ(rig.entry(ToolCode::MorphType).valueNames[4], "Peaks & Valleys");
    EXPECT_EQ(rig.entry(ToolCode::MorphType).valueNames[5][0], '\0');
    // Codes the palette does not offer have no entry.
    EXPECT_EQ(rig.editor->findPaletteEntry(ToolCode::Mold), nullptr);
    EXPECT_EQ(rig.editor->findPaletteEntry(ToolCode::Settings), nullptr);

    struct Stack {
        int32_t first, count, shown;
    };
    for (const Stack& s : {Stack{ToolCode::GridSnapXY, 3, ToolCode::GridSnapXY}, Stack{ToolCode::MoveXY, 3, ToolCode::MoveXY},
                           Stack{ToolCode::Select, 2, ToolCode::HSelect},
                           Stack{ToolCode::WarpLinear, 3, ToolCode::WarpLinear}}) {
        const PaletteItem* e = rig.editor->findPaletteEntry(s.first);
        ASSERT_NE(e, nullptr);
        for (int32_t k = 0; k < s.count; ++k) {
            EXPECT_EQ(e[k].stackStart, k == 0) << s.first << "+" << k;
            EXPECT_EQ(e[k].stacked, k != 0) << s.first << "+" << k;
            EXPECT_EQ(e[k].stackShown, e[k].id == s.shown) << s.first << "+" << k;
        }
        EXPECT_FALSE(e[s.count].isStackMember()) << "the stack ends after " << s.count;
    }
    // Scale and Multiply sit before the warp stack and are not in it.
    EXPECT_FALSE(rig.entry(ToolCode::Multiply).isStackMember());
}

TEST(SplineEditorPalette, CurvesDifferInWhatIsSeenOrHeardOnly) {
    const auto base = [] {
        Array a = *editorkit::curveOf({0.2f, 0.8f, 0.4f});
        a.morphType = 1;
        return a;
    };
    struct Row {
        const char* what;
        void (*change)(Array&);
        bool differs;
    };
    const Row rows[] = {
        {"nothing", [](Array&) {}, false},
        {"selection flags", [](Array& a) { a.points[1].flags |= UnoSpline::PF_SELECTED | UnoSpline::PF_SEGMENT_SELECTED; },
         false},
        {"morph position", [](Array& a) { a.morphPosition = 40; }, false},
        {"a y", [](Array& a) { a.points[2].XY.y = 0.41f; }, true},
        {"an out-handle", [](Array& a) { a.points[0].OV.x = 0.5f; }, true},
        {"a morph vector", [](Array& a) { a.points[1].MV.y = 0.1f; }, true},
        {"a NaN", [](Array& a) { a.points[1].IV.x = std::nanf(""); }, true},
        {"the point count", [](Array& a) { a.numPoints = 2; }, true},
        {"the morph type", [](Array& a) { a.morphType = 2; }, true},
        {"the ease in", [](Array& a) { a.morphEaseIn = 0.3f; }, true},
        {"the loop of a waveform", [](Array& a) { a.loopStartX = 0.25f; }, false},
    };
    for (const Row& r : rows) {
        const Array a = base();
        Array b = a;
        r.change(b);
        EXPECT_EQ(PaletteEditor::curvesDiffer(a, b), r.differs) << r.what;
    }
    // The loop counts when the first curve is an envelope.
    Array env = base();
    env.options |= UnoSpline::OPT_ENVELOPE;
    Array moved = env;
    moved.loopEndX = 0.75f;
    EXPECT_TRUE(PaletteEditor::curvesDiffer(env, moved));
}

TEST(SplineEditorPalette, FirstTickMakesShapeAndGuideIconsAndLaterTicksOnlyFollowChanges) {
    PaletteRig rig;
    rig.editor->timer();
    // Twelve shapes and three guides, each with an icon the editor owns.
    EXPECT_EQ(rig.editor->iconCount(), 15u);
    for (int32_t code : {int32_t(ToolCode::Shape01), int32_t(ToolCode::Shape12), int32_t(ToolCode::Guide3)})
        EXPECT_NE(dynamic_cast<OX_View_SVG*>(rig.entry(code).icon), nullptr) << code;
    // The guides went to the engine.
    EXPECT_FALSE(PaletteEditor::curvesDiffer(rig.vi.curveAt(rig.guide2), rig.editor->getGuideCurve(1)));

    const auto tickUntilRefresh = [&rig] {
        for (int i = 0; i < 11; ++i) rig.editor->timer();
    };
    OX_Graphic* guideIcon = rig.entry(ToolCode::Guide1).icon;
    {
        // Selecting points of a guide changes no icon.
        rig.editor->getGuideCurve(0).points[0].flags |= UnoSpline::PF_SELECTED;
        velorin::test::StderrFile log;
        tickUntilRefresh();
        EXPECT_EQ(log.text().find("making Icon"), std::string::npos);
    }
    {
        // Moving a point remakes the guide's icon in place.
        rig.editor->getGuideCurve(0).points[0].XY.y = 0.9f;
        velorin::test::StderrFile log;
        tickUntilRefresh();
        const std::string text = log.text();
        EXPECT_NE(text.find("making Icon for Guide1"), std::string::npos);
        EXPECT_EQ(text.find("making Icon for Guide2"), std::string::npos);
        EXPECT_EQ(text.find("making Icon for Shape"), std::string::npos);
    }
    EXPECT_EQ(rig.entry(ToolCode::Guide1).icon, guideIcon);
    EXPECT_EQ(rig.editor->iconCount(), 15u);
    // Flipping the shape library remakes every shape icon.
    rig.editor->handleToolCode(ToolCode::Shapes, 1);
    rig.editor->handleToolCode(ToolCode::ShapeFlipY, 1);
    {
        velorin::test::StderrFile log;
        tickUntilRefresh();
        const std::string text = log.text();
        EXPECT_NE(text.find("making Icon for Shape01"), std::string::npos);
        EXPECT_NE(text.find("making Icon for Shape12"), std::string::npos);
    }
    EXPECT_EQ(rig.editor->iconCount(), 15u);
}

TEST(SplineEditorPalette, SkinShapeGraphicsReplaceBuiltInShapesOnce) {
    PaletteRig rig;
    // A rising and a falling line for shapes 1 and 2; shape 3's name is
    // taken by a graphic that is no SVG picture; shape 4 has none.
    rig.addSVG("Curve_Shape1.svg",
               "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='100'>"
               "<path id='a' d='M 0 100 L 100 0' stroke='black' fill='none'/></svg>");
    rig.addSVG("Curve_Shape2.svg",
               "<svg xmlns='http://www.w3.org/2000/svg' width='50' height='50'>"
               "<path id='b' d='M 10 10 L 20 25 L 30 40' stroke='black' fill='none'/></svg>");
    auto* notSVG = new OX_RoundRect(rig.vm.get(), 0);
    notSVG->setName("Curve_Shape3.svg");
    rig.vm->addGraphic(notSVG);
    {
        velorin::test::StderrFile log;
        rig.editor->timer();
        const std::string text = log.text();
        EXPECT_NE(text.find("internal Shape 1 overwritten by Curve_Shape1.svg"), std::string::npos);
        EXPECT_NE(text.find("internal Shape 2 overwritten by Curve_Shape2.svg"), std::string::npos);
        EXPECT_EQ(text.find("internal Shape 3"), std::string::npos);
        EXPECT_NE(text.find("Before Fit"), std::string::npos);
        EXPECT_NE(text.find("After Fit"), std::string::npos);
    }
    const std::vector<Array>& shapes = rig.editor->getShapesController().shapes();
    ASSERT_EQ(shapes.size(), 12u);
    const auto ends = [](const Array& a) {
        const int32_t n = a.pointsInUse();
        return std::vector<float>{a.points[0].XY.x, a.points[0].XY.y, a.points[n - 1].XY.x, a.points[n - 1].XY.y};
    };
    // Each fitted into the unit square: the rising line from corner to
    // corner, the falling one stretched from its 20 x 30 pixel box.
    EXPECT_EQ(ends(shapes[0]), (std::vector<float>{0, 0, 1, 1}));
    EXPECT_EQ(ends(shapes[1]), (std::vector<float>{0, 1, 1, 0}));
    for (int32_t i : {2, 3, 11}) EXPECT_FALSE(PaletteEditor::curvesDiffer(shapes[size_t(i)], builtInShape(i))) << i;
    // Graphics added later are not read: the lookup happens once.
    rig.addSVG("Curve_Shape4.svg",
               "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><path d='M 0 0 L 10 10'/></svg>");
    for (int i = 0; i < 11; ++i) rig.editor->timer();
    EXPECT_FALSE(PaletteEditor::curvesDiffer(shapes[3], builtInShape(3)));
}

TEST(SplineEditorPalette, ThroughAPaletteControlTheSelectionKeysChooseTheirEntries) {
    PaletteRig rig;
    auto* palette = new OX_View_Palette(rig.vm.get(), OX_Rect{500, 0, 200, 300});
    rig.root->addSubControl(palette, OX_ViewControl::kAllLayers, false);
    palette->connectClient(rig.editor, true);
    EXPECT_EQ(rig.editor->getPaletteControl(), palette);
    palette->layoutEntries();
    // The palette lists group heads and then every entry of the editor.
    EXPECT_EQ(palette->getItems().size(), rig.editor->paletteEntries().size() + 13);

    struct Key {
        int32_t key;
        int32_t shown, hidden;
        int32_t mode;
    };
    for (const Key& k : {Key{'m', ToolCode::Select, ToolCode::HSelect, 0}, Key{'h', ToolCode::HSelect, ToolCode::Select, 1}}) {
        EXPECT_TRUE(rig.editor->handleKeyEvent(k.key, 0x2)) << char(k.key);
        EXPECT_TRUE(rig.entry(k.shown).stackShown) << char(k.key);
        EXPECT_FALSE(rig.entry(k.hidden).stackShown) << char(k.key);
        EXPECT_EQ(rig.editor->getSharedTools().selectionRectangle.selectionMode, k.mode) << char(k.key);
    }
    // A choice made in the palette reaches the editor: snapping to x only.
    palette->chooseStackMember(rig.editor->findPaletteEntry(ToolCode::GridSnapX), true);
    EXPECT_TRUE(rig.entry(ToolCode::GridSnapX).on);
    EXPECT_FALSE(rig.entry(ToolCode::GridSnapXY).on);
    EXPECT_TRUE(rig.entry(ToolCode::GridSnapX).stackShown);
    // Keys the palette passes on are the editor's keys.
    EXPECT_TRUE(rig.editor->handlePaletteKeyEvent('m', 0));
    EXPECT_TRUE(rig.entry(ToolCode::Select).stackShown);

    // The editor goes first: the palette lets go of its entries and icons.
    rig.editor->timer();
    rig.editor->destroyControl();
    rig.editor = nullptr;
    EXPECT_EQ(palette->getClient(0), nullptr);
    EXPECT_TRUE(palette->getItems().empty());
}

TEST(SplineEditorPalette, ARangeSliderShowsAndSetsTheZoom) {
    PaletteRig rig;
    auto* slider = new OX_View_RangeSlider(rig.vm.get(), OX_Rect{0, 130, 420, 16});
    rig.root->addSubControl(slider, OX_ViewControl::kAllLayers, false);
    slider->connectClient(rig.editor, true);
    EXPECT_EQ(rig.editor->getRangeSlider(), slider);
    float limits[4];
    slider->getLimits(limits);
    EXPECT_FLOAT_EQ(limits[0], 0.0f);
    EXPECT_FLOAT_EQ(limits[3], 1.0f);
    // The slider moves the zoom.
    slider->SetMinMax(nullptr, 0.2f, 0.6f);
    EXPECT_FLOAT_EQ(rig.editor->getZoomStart(), 0.2f);
    EXPECT_FLOAT_EQ(rig.editor->getZoomEnd(), 0.6f);
    // The wheel zoom moves the slider: one step in at the middle takes an
    // eighth of the span off each end.
    vec2 middle{210, 60};
    rig.vm->handleMouseWheel(&middle, 0, 1.0f);
    EXPECT_NEAR(slider->getLower(), 0.25f, 1e-5f);
    EXPECT_NEAR(slider->getUpper(), 0.55f, 1e-5f);
    EXPECT_NEAR(rig.editor->getZoomStart(), 0.25f, 1e-5f);
    // Either side going first leaves the other without a dangling pointer.
    rig.editor->destroyControl();
    rig.editor = nullptr;
    EXPECT_EQ(slider->getClient(0), nullptr);
}

}  // namespace
