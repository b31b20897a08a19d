// The SVG graphic: reading a small picture and drawing it.
#include <benchmark/benchmark.h>

#include <string>

#include "OX_View/graphics/OX_Context.h"
#include "OrvexFrame/std/OX_STD.h"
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

}  // namespace
