// The value controls' paint cost: frames per second of a full repaint of a
// panel of 32 knobs (background, foreground and pointer graphics, matrix
// spot and modulation ring) at the editor scales 1.0 and 2.0.
#include <benchmark/benchmark.h>

#include <cstring>

#include "OX_View/Controls/value/OX_View_Knob.h"
#include "OX_View/OX_ViewControl.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/OX_View_TableInterface.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_Graphic.h"
#include "OrvexFrame/engine/OX_AudioObject.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

// Measures how fast a tree of knobs repaints in software. A parameter table supplies the values, a
// view manager builds the panel and its knobs from that table and holds the drawing context, and
// the benchmark repeats begin, draw tree and end on this context. All setup comes before the timed
// loop, so painting alone is measured. The parts are tied by parameter index: knob i shows
// parameter i and takes its modulation depth from parameter i + 32.
constexpr int32_t kColumns = 8;
constexpr int32_t kRows = 4;
constexpr float kPitch = 60.0f;
constexpr float kSide = 48.0f;
const OX_String32 kColourNames[] = {"Background"};

// A knob face or pointer: a filled disc (what a knob's filmstrip frame
// costs in fill, without an image file).
class DiscGraphic : public OX_Graphic {
public:
    DiscGraphic(OX_ViewMan* vm, const char* graphicName, uint32_t rgba) : OX_Graphic(vm, 0), colour(rgba) {
        setName(graphicName);
    }
    // The unnamed arguments are ignored, so the disc looks the same at every knob value. The
    // radius comes from the width alone: a 48 by 48 rectangle gives a radius of 24 around its
    // centre.
    void draw(OX_Context* context, OX_Rect r, int32_t, int32_t, float, float, float) override {
        context->setColourComponents(colour);
        context->fillCircle(vec2{r.x + r.w / 2, r.y + r.h / 2}, r.w / 2);
    }
    uint32_t colour;
};

class Panel : public OX_ViewControl {
public:
    Panel(OX_ViewMan* vm, const OX_Rect& r) : OX_ViewControl(vm, r) {
        initControl(0, 0, nullptr, 0, nullptr, 1, kColourNames, 0, nullptr, false);
        container = true;
    }
    const char* getTypeName() override { return "Panel"; }
    void draw(OX_Context* c) override {
        c->setColourComponents(0x23272eff);
        c->fillRect(bounds);
    }
};

// Parameters 0..31 for the knobs, 32..63 for their modulation depths.
class BenchInterface : public OX_View_TableInterface {
public:
    BenchInterface() {
        addModule("Bench");
        for (int32_t i = 0; i < 2 * kColumns * kRows; ++i) {
            const bool depth = i >= kColumns * kRows;
            ParamInfo p(depth ? "Depth" : "Value", depth ? "Depth" : "Value", ParamInfo::kContinuous, 0,
                        depth ? -100.0f : 0.0f, 100.0f, 0);
            p.curvation = 0.5f;
            const int32_t id = addParameter(p);
            // Spreads the knobs over different positions, all inside the declared ranges. Values
            // run from 0 to 93 (i = 31), depths from 25 down to -35; i = 33 gives 25 - 5 * 10 =
            // -25.
            setParameterValue(id, false, depth ? 25.0f - static_cast<float>(i % 7) * 10.0f : static_cast<float>(i * 3 % 100));
        }
    }
};

class BenchViewMan : public OX_ViewMan {
public:
    BenchViewMan(OX_View_Interface* vi, float scale) : OX_ViewMan(vi) {
        // The extra 12 matches the offset of the first knob, so the margins are equal: 8 * 60 + 12
        // = 492 by 4 * 60 + 12 = 252 points, or 984 by 504 pixels at scale 2.
        const float w = kColumns * kPitch + 12, h = kRows * kPitch + 12;
        context.setScale(scale);
        context.setSurfaceSize(static_cast<int32_t>(w * scale), static_cast<int32_t>(h * scale));
        addColour(new OX_Colour(this, "orange", 0xff8800ffu));
        auto* face = new DiscGraphic(this, "Face", 0x505860ffu);
        auto* dot = new DiscGraphic(this, "Dot", 0xf0f0f0ffu);
        addGraphic(face);
        addGraphic(dot);
        root = new Panel(this, OX_Rect{0, 0, w, h});
        addControl(root, nullptr);
        for (int32_t i = 0; i < kColumns * kRows; ++i) {
            // Fills row by row: i = 9 is column 1, row 1, at (72, 72).
            auto* knob = new OX_View_Knob(
                this, OX_Rect{12 + kPitch * static_cast<float>(i % kColumns), 12 + kPitch * static_cast<float>(i / kColumns),
                              kSide, kSide});
            root->addSubControl(knob, -1, false);
            knob->setGraphic(face, 0);
            knob->setGraphic(dot, 2);
            knob->connectParameterPort(0, vi->getParamInfo(i, false));
            knob->receive(nullptr, OX_View_ModClient::kMsgModAttach, i,
                          const_cast<ParamInfo*>(vi->getParamInfo(i + kColumns * kRows, false)));
        }
        root->setEditMode(false);
        root->setShown(true, -1, true);
    }
    // Runs in this destructor's body because the context member and the getContext override still
    // exist here; both are gone once the base destructor starts.
    ~BenchViewMan() override { beforeDelete(); }
    OX_Context* getContext() override { return &context; }
    OX_SoftwareContext context;
    Panel* root;
};

void BM_RepaintKnobPanel(benchmark::State& state) {
    OX_STD::logMuted = 1;
    // Declared before the view manager, which keeps using it, so that it is destroyed after it.
    BenchInterface vi;
    // Benchmark arguments are integers, so the scale arrives in tenths: 10 means 1.0 and 20 means
    // 2.0.
    BenchViewMan vm(&vi, static_cast<float>(state.range(0)) / 10.0f);
    const OX_Rect all = *vm.root->getRect();
    for (auto _ : state) {
        vm.context.beginDraw(nullptr);
        vm.root->drawTree(&vm.context, all, true, true, true);
        vm.context.endDraw(nullptr);
        benchmark::ClobberMemory();
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RepaintKnobPanel)->Arg(10)->Arg(20)->ArgName("scale x10")->Unit(benchmark::kMillisecond);

}  // namespace
