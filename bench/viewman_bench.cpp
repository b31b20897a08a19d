// The editor's paint path: frames per second of a full paint of the dirty
// regions after 500 invalidations at 1220 x 720, and milliseconds per frame
// of drawTree over 200 controls; and milliseconds to open an editor on the
// test fixture GUI (initialize, from construction to the fitted editor).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include <boost/filesystem.hpp>

#include "BenchHome.h"
#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_View_ControlsRegistrar.h"
#include "OX_View/registry/ViewControlClasses.h"
#include "OrvexFrame/manager/OX_AudioMan.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

// Measures painting and opening an editor without a window: both view managers return a software
// context of their own from getContext, so drawing ends in memory. The first two benchmarks share
// a view manager that holds 200 small controls under one root. One goes through invalidateRect and
// drawRegion, the other calls drawTree on the root directly. The last builds and deletes a view
// manager in each iteration, with the fixture's control type registered and its paths set before
// initialize.
constexpr int32_t kWidth = 1220;
constexpr int32_t kHeight = 720;
// The control passes this list with a count of 1, so index 0 is the only colour that draw may ask
// for.
const OX_String32 kColourNames[] = {"Background"};

// A control that fills its bounds with its colour and outlines them.
class BenchControl : public OX_ViewControl {
public:
    BenchControl(OX_ViewMan* vm, const OX_Rect& r) : OX_ViewControl(vm, r) {
        initControl(0, 0, nullptr, 0, nullptr, 1, kColourNames, 0, nullptr, false);
    }
    const char* getTypeName() override { return "Bench"; }
    void draw(OX_Context* c) override {
        // When no colour is found, the fill uses whatever colour the context already has.
        if (OX_Colour* colour = getColour(0)) c->setColour(colour);
        c->fillRect(bounds);
        // The outline follows the fill, which would otherwise cover its inner half.
        c->setColourComponents(0x20242aff);
        c->strokeRect(bounds, 1.0f);
    }
};

class BenchViewMan : public OX_ViewMan {
public:
    BenchViewMan() {
        context.setSurfaceSize(kWidth, kHeight);
        auto* colour = new OX_Colour(this, "defaultBackground", 0x3b4250ffu);
        addColour(colour);
        root = new BenchControl(this, OX_Rect{0, 0, kWidth, kHeight});
        addControl(root, nullptr);
        std::mt19937 random(7);
        for (int i = 0; i < 200; ++i) {
            // Subtracting the control's size keeps it inside the root: x is at most 1159, so the
            // right edge is at most 1219 of 1220.
            const float x = static_cast<float>(random() % (kWidth - 60));
            const float y = static_cast<float>(random() % (kHeight - 40));
            root->addSubControl(new BenchControl(this, OX_Rect{x, y, 60, 40}), -1, false);
        }
        root->setEditMode(false);
        root->setShown(true, -1, false);
    }
    // Must be called here and not left to the base destructor: at this point the context member
    // still exists and getContext still resolves to this class. Both are gone once the base
    // destructor runs.
    ~BenchViewMan() override { beforeDelete(); }
    OX_Context* getContext() override { return &context; }
    OX_SoftwareContext context;
    BenchControl* root;
};

void BM_DrawRegionAfter500Invalidations(benchmark::State& state) {
    OX_STD::logMuted = 1;
    BenchViewMan vm;
    std::mt19937 random(11);
    std::vector<OX_Rect> rects;
    // Corners may fall anywhere on the surface and sizes run from 4 to 63 by 4 to 43, so some
    // rectangles reach past the right or bottom edge.
    for (int i = 0; i < 500; ++i)
        rects.push_back(OX_Rect{static_cast<float>(random() % kWidth), static_cast<float>(random() % kHeight),
                                static_cast<float>(4 + random() % 60), static_cast<float>(4 + random() % 40)});
    for (auto _ : state) {
        // The invalidations are repeated inside the timed loop, so a frame's time includes
        // recording the 500 rectangles as well as painting them.
        for (const OX_Rect& r : rects) vm.invalidateRect(&r);
        vm.drawRegion(nullptr);
        benchmark::ClobberMemory();
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DrawRegionAfter500Invalidations)->Unit(benchmark::kMillisecond);

void BM_DrawTree200Controls(benchmark::State& state) {
    OX_STD::logMuted = 1;
    BenchViewMan vm;
    const OX_Rect all{0, 0, kWidth, kHeight};
    for (auto _ : state) {
        // Calling drawTree directly skips drawRegion, so the benchmark has to open and close the
        // drawing itself.
        vm.context.beginDraw(nullptr);
        vm.root->drawTree(&vm.context, all, true, true, true);
        vm.context.endDraw(nullptr);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawTree200Controls)->Unit(benchmark::kMillisecond);

// An editor without controls, ready to initialise.
class EmptyViewMan : public OX_ViewMan {
public:
    ~EmptyViewMan() override { beforeDelete(); }
    OX_Context* getContext() override { return &context; }
    OX_SoftwareContext context;
};

// The fixture GUI's control type "TestControl".
OX_ViewControl* makeFixtureControl(OX_ViewMan* vm, const OX_Rect& r) { return new BenchControl(vm, r); }

// Preference files go to a temporary home, never the user's.
void useTemporaryHome() {
    // The static local runs the lambda on the first call only. The library may enter a benchmark
    // function several times to settle its iteration count, and all those entries then share one
    // directory.
    static const std::string home = [] {
        const boost::filesystem::path dir =
            boost::filesystem::temp_directory_path() / boost::filesystem::unique_path("velorin-bench-%%%%%%");
        boost::filesystem::create_directories(dir / "data");
        return dir.string();
    }();
    benchhome::pointHomeAt(home);
}

void BM_InitializeFixtureGui(benchmark::State& state) {
    OX_STD::logMuted = 1;
    // Has to come before the first initialize, so that no preference file is looked up in the real
    // home.
    useTemporaryHome();
    const std::string fixtures = VELORIN_FIXTURES;
    // The built-in controls, as the plug-in registers them before its first editor.
    ViewControlClasses::registerControlClasses();
    for (auto _ : state) {
        // Construction, setup, initialize and the final delete all lie in the timed loop, so the
        // result covers a full open and close.
        auto* vm = new EmptyViewMan();
        OX_ProcessDescription d{};
        std::strcpy(d.productName, "Velorin");
        std::strcpy(d.makerName, "z-ka");
        vm->setProcessDescription(&d);
        OX_ControlTypeInfo type;
        OX_STD::Strcpy32(type.name, "TestControl");
        type.defaultWidth = type.defaultHeight = 20;
        type.factory = &makeFixtureControl;
        // The type must be known before initialize, because the fixture GUI names it.
        OX_View_ControlsRegistrar::instance()->registerControlType(type);
        vm->setPath(3, fixtures + "/gui/Scripts");
        vm->setPath(4, fixtures + "/gui/Images");
        // Made anew in each iteration, because initialize receives its address and may change it;
        // a fitted size must not carry over into the next run.
        OX_Rect rect{0, 0, kWidth, kHeight};
        vm->initialize(&rect);
        benchmark::DoNotOptimize(rect);
        delete vm;
    }
}
BENCHMARK(BM_InitializeFixtureGui)->Unit(benchmark::kMillisecond);

}  // namespace
