// Cost of one drag step of the editing tools that recompute a whole run on
// every step (the controller restores the press-time curve first): painting
// a 30-point stroke, a cubic warp and an expo form of a 256-point curve.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "OrvexFrame/std/OX_STD.h"
#include "spline/editor/UNO_ExpoFormTool.h"
#include "spline/editor/UNO_PaintTool.h"
#include "spline/editor/UNO_TransformTools.h"

namespace {

std::unique_ptr<UnoSpline::Array> wave256(bool selectMiddle) {
    auto a = std::make_unique<UnoSpline::Array>();
    for (int32_t i = 0; i < 256; ++i) {
        UnoSpline::Point p = UnoSpline::Point::makeDefault();
        p.XY = {float(i) / 255.0f, 0.5f + 0.4f * std::sin(float(i) * 0.3f)};
        if (selectMiddle && i >= 64 && i <= 192) p.flags = UnoSpline::PF_SELECTED;
        a->insertPoint(p, -1);
    }
    return a;
}

void BM_PaintDragStep(benchmark::State& state) {
    OX_STD::logMuted = 1;
    auto curve = wave256(false);
    const UnoSpline::Array press = *curve;
    auto tool = std::make_unique<UNO_Paint_Tool>();
    tool->curve = curve.get();
    tool->mouseDown({0.2f, 0.9f});
    for (int k = 1; k < 30; ++k) {
        *curve = press;
        tool->mouseDrag({0.2f + 0.4f * float(k) / 29, 0.7f + 0.2f * std::sin(float(k) * 0.4f)});
    }
    for (auto _ : state) {
        *curve = press;
        tool->mouseDrag({0.6f, 0.8f});
        benchmark::DoNotOptimize(curve->numPoints);
    }
    OX_STD::logMuted = 0;
}
BENCHMARK(BM_PaintDragStep)->Unit(benchmark::kMicrosecond);

void BM_WarpDragStep(benchmark::State& state) {
    OX_STD::logMuted = 1;
    auto curve = wave256(true);
    const UnoSpline::Array press = *curve;
    auto tool = std::make_unique<UNO_WarpTool>();
    tool->curve = curve.get();
    tool->setPointIndex(128);
    tool->mouseDown({0, 0});
    for (auto _ : state) {
        *curve = press;
        tool->mouseDrag({0.55f, 0.8f});
        benchmark::DoNotOptimize(curve->points[128].XY.x);
    }
    OX_STD::logMuted = 0;
}
BENCHMARK(BM_WarpDragStep)->Unit(benchmark::kMicrosecond);

void BM_ExpoFormDragStep(benchmark::State& state) {
    OX_STD::logMuted = 1;
    auto curve = wave256(true);
    const UnoSpline::Array press = *curve;
    auto tool = std::make_unique<UNO_ExpoFormTool>();
    tool->curve = curve.get();
    tool->setPointIndex(128);
    tool->mouseDown({0.5f, 0.5f});  // forms once: the power curve's extremes are measured here
    for (auto _ : state) {
        *curve = press;
        tool->mouseDrag({0.6f, 0.3f});
        benchmark::DoNotOptimize(curve->points[100].XY.y);
    }
    OX_STD::logMuted = 0;
}
BENCHMARK(BM_ExpoFormDragStep)->Unit(benchmark::kMicrosecond);

}  // namespace

// Every palette command of the editor's three controllers, chosen once on a
// curve of 256 points (half of them selected; the morph target has 256 as
// well): what a click on a palette entry or a menu item costs the main
// thread. Commands that leave the editor (copy, paste, export, import) are
// measured elsewhere; Simplify only starts its job here.
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_View_TableInterface.h"
#include "OX_View/registry/ViewControlClasses.h"
#include "spline/editor/OX_UnorderedSplineEditor.h"
#include "spline/editor/UNO_ToolCode.h"

namespace {

class BenchRoot : public OX_ViewControl {
public:
    explicit BenchRoot(OX_ViewMan* vm) : OX_ViewControl(vm, OX_Rect{0, 0, 800, 500}) {
        initControl(0, 0, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, false);
    }
    const char* getTypeName() override { return "Root"; }
};

struct EditorRig {
    OX_View_TableInterface vi;
    std::unique_ptr<OX_ViewMan> vm;
    OX_UnorderedSplineEditor* editor = nullptr;
    UnoSpline::Array edit, target;

    EditorRig() {
        ViewControlClasses::registerControlClasses();
        vm = std::make_unique<OX_ViewMan>(&vi);
        vm->registerControls();
        auto* root = new BenchRoot(vm.get());
        vm->addControl(root, nullptr);
        editor = new OX_UnorderedSplineEditor(vm.get(), OX_Rect{0, 0, 520, 452});
        root->addSubControl(editor, OX_ViewControl::kAllLayers, false);
        editor->timer();
        edit = *wave256(true);
        target = *wave256(false);
        for (int32_t i = 0; i < target.numPoints; ++i) target.points[i].XY.y = 1.0f - target.points[i].XY.y;
    }
    void reset() {
        editor->getEditCurve() = edit;
        editor->getMorphTarget() = target;
    }
};

bool leavesTheEditor(int32_t code) {
    switch (code) {
        case ToolCode::Copy:
        case ToolCode::CopySVG:
        case ToolCode::Paste:
        case ToolCode::ExportWav:
        case ToolCode::ImportDo:
        case ToolCode::Help:
        case ToolCode::Settings:
        case ToolCode::Listen: return true;
        default: return false;
    }
}

void BM_PaletteCommand(benchmark::State& state, int32_t controller, int32_t code) {
    OX_STD::logMuted = 1;
    EditorRig rig;
    rig.editor->handleToolCode(controller, 1);
    // The commands work on the curve under the pointer: it rests on the edit
    // curve's view (the upper one when the morph target shows beside it).
    const OX_Rect plot = rig.editor->plotRect();
    const vec2 over{plot.x + plot.w * 0.3f, plot.y + plot.h * 0.2f};
    rig.editor->mouseMoved(&over, &over);
    for (auto _ : state) {
        state.PauseTiming();
        rig.reset();
        state.ResumeTiming();
        benchmark::DoNotOptimize(rig.editor->handleToolCode(code, 1));
        state.PauseTiming();
        // A job started here is not part of the click.
        rig.editor->cancelCurveWork();
        while (rig.editor->curveJobs().waitAndPoll()) {
        }
        state.ResumeTiming();
    }
    OX_STD::logMuted = 0;
}

// One benchmark per command entry of each controller's palette. The editor
// is made only once the program runs: its view manager needs the statics
// of the view library, which a registration at load time would race.
void registerPaletteCommands() {
    OX_STD::logMuted = 1;
    EditorRig rig;
    for (int32_t controller : {int32_t(ToolCode::Edit), int32_t(ToolCode::Shapes), int32_t(ToolCode::Morph)}) {
        rig.editor->handleToolCode(controller, 1);
        for (const PaletteItem& e : rig.editor->paletteEntries()) {
            if (e.type != PaletteItem::Momentary || leavesTheEditor(e.id)) continue;
            const std::string name = std::string("BM_PaletteCommand/") + ToolCode::name(controller) + "/" +
                                     ToolCode::name(e.id);
            benchmark::RegisterBenchmark(name.c_str(), BM_PaletteCommand, controller, e.id)
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.05);
        }
    }
    OX_STD::logMuted = 0;
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    registerPaletteCommands();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
