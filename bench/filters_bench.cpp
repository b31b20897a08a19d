// The image filter controls on an editor-sized surface (1220 x 720): the
// standard filter with a wide blur and noise, and the shadow with all three
// effects; milliseconds per frame.
#include <benchmark/benchmark.h>

#include "OX_View/Controls/displays/OX_View_ImageFilter.h"
#include "OX_View/Controls/displays/OX_View_Shadow.h"
#include "OX_View/graphics/OX_Context.h"

namespace {

constexpr int32_t kW = 1220, kH = 720;

// A layer of scattered opaque and translucent shapes on transparency.
void paintLayer(OX_Context& c) {
    c.clearSurface();
    for (int i = 0; i < 40; ++i) {
        const float x = static_cast<float>((i * 157) % (kW - 120)), y = static_cast<float>((i * 89) % (kH - 90));
        c.setColourComponents(i % 3 ? 0x3a7bd5ffu : 0xe8b04a90u);
        c.fillRect(OX_Rect{x, y, 110, 80});
    }
}

void BM_StandardFilterGaussNoise(benchmark::State& state) {
    OX_SoftwareContext c;
    c.setSurfaceSize(kW, kH);
    OX_View_StandardFilter filter(nullptr, OX_Rect{0, 0, kW, kH});
    filter.gauss = 10;
    filter.noise = 0.2f;
    for (auto _ : state) {
        state.PauseTiming();
        paintLayer(c);
        state.ResumeTiming();
        filter.applyFilter(&c);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StandardFilterGaussNoise)->Unit(benchmark::kMillisecond);

void BM_ShadowAllEffects(benchmark::State& state) {
    OX_SoftwareContext c;
    c.setSurfaceSize(kW, kH);
    OX_View_Shadow shadow(nullptr, OX_Rect{0, 0, kW, kH});
    shadow.highLight = 1;
    shadow.shade = 1;
    shadow.depth = 0.5f;
    shadow.softness = 0.5f;
    for (auto _ : state) {
        state.PauseTiming();
        paintLayer(c);
        state.ResumeTiming();
        shadow.paintShadow(&c);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ShadowAllEffects)->Unit(benchmark::kMillisecond);

}  // namespace
