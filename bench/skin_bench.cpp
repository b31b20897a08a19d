// The SVG graphic: reading a small picture and drawing it. The skin shapes:
// each drawn a thousand times at 128 x 128; one step of the cell texture.
#include <benchmark/benchmark.h>

#include <string>

#include "OX_View/graphics/OX_Context.h"
#include "OrvexFrame/std/OX_STD.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Shape.h"
#include "skin/OX_ShapeStar.h"
#include "skin/OX_View_SVG.h"

namespace {

// A knob-like picture: gradients, groups, a transform, arcs and a stroke.
const std::string kPicture =
    "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' width='96' height='96'>"
    "<defs><radialGradient id='face'><stop offset='0' stop-color='#f0f0f0'/><stop offset='1' stop-color='#505050'/>"
    "</radialGradient></defs>"
    "<g id='Knob' transform='translate(48,48)'><circle r='40' fill='url(#face)' stroke='#202020' stroke-width='3'/>"
    "<path d='M0 -36 A 36 36 0 1 1 -25 26' fill='none' stroke='#e08020' stroke-width='4'/>"
    "<rect x='-2' y='-38' width='4' height='16' rx='2' fill='#ffffff' transform='rotate(35)'/></g></svg>";

void BM_SvgParse(benchmark::State& state) {
    OX_STD::logMuted = 1;
    for (auto _ : state) {
        OX_View_SVG svg(kPicture);
        benchmark::DoNotOptimize(svg.getLayers().data());
    }
}
BENCHMARK(BM_SvgParse)->Unit(benchmark::kMicrosecond);

void BM_SvgDraw(benchmark::State& state) {
    OX_STD::logMuted = 1;
    OX_View_SVG svg(kPicture);
    OX_SoftwareContext c;
    c.setSurfaceSize(96, 96);
    for (auto _ : state) {
        c.clearSurface();
        svg.draw(&c, OX_Rect{0, 0, 96, 96}, 0, 0, 0.5f, 0.0f, 1.0f);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SvgDraw)->Unit(benchmark::kMicrosecond);

// The factory's types with two colours (a gradient for the tick ring) and
// their initial parameters; the cell texture is measured on its own.
constexpr const char* kShapeTypes[] = {"circ",       "rotate tri", "rounded rect", "captioned rect",
                                       "star shape", "tick ring",  "miter test",   "ring test",
                                       "hexarect",   "colour swatch"};

void BM_ShapeThousandDraws(benchmark::State& state) {
    OX_STD::logMuted = 1;
    OX_Shape* shape = OX_Shape::createFromType(kShapeTypes[state.range(0)], nullptr, 0);
    OX_Colour first(nullptr, "a", 0x30A0A0FFu), second(nullptr, "b", 0xF0A030C0u);
    auto* end = new OX_Colour(nullptr, "c", 0xE04040FFu);
    end->setElement(true);
    end->setLocation(1.0f);
    first.addChild(end);
    for (int32_t i = 0; i < shape->colourCount(); ++i) shape->setColour(i, i % 2 ? &second : &first);
    OX_SoftwareContext c;
    c.setSurfaceSize(128, 128);
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) shape->draw(&c, OX_Rect{0, 0, 128, 128}, 0, 0, (i % 11) * 0.1f, 0.0f, 1.0f);
        benchmark::ClobberMemory();
    }
    state.SetLabel(kShapeTypes[state.range(0)]);
    delete shape;
}
BENCHMARK(BM_ShapeThousandDraws)->DenseRange(0, 9)->Unit(benchmark::kMillisecond);

void BM_CellStep(benchmark::State& state) {
    OX_STD::logMuted = 1;
    OX_CellShape cells(nullptr, 0);  // the initial radii 10 and 20
    for (auto _ : state) {
        cells.step();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CellStep)->Unit(benchmark::kMillisecond);

}  // namespace
