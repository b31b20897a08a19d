// Shaded primitives: megapixels per second of a 256 x 256 surface holding a
// sphere, a cylinder and a bevelled box, rendered one after the other with
// one or two lights (hard or soft shadows: each lit point casts a shadow
// ray against the other two shapes).
#include <benchmark/benchmark.h>

#include "OX_View/Controls/displays/OX_ViewLight.h"
#include "OX_View/Controls/displays/OX_ViewPrimitive.h"
#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Context.h"

namespace {

constexpr int32_t kSide = 256;

class BenchViewMan : public OX_ViewMan {
public:
    BenchViewMan() : OX_ViewMan(nullptr) { addColour(new OX_Colour(this, "white", 0xffffffffu)); }
    ~BenchViewMan() override { beforeDelete(); }
};

// Range 0: lights (1 or 2); range 1: light size (1 hard, 10 soft).
void BM_RenderPrimitives(benchmark::State& state) {
    BenchViewMan vm;
    OX_Colour tint(&vm, "tint", 0x6688ccffu);
    OX_ViewPrimitive sphere(&vm, OX_Rect{16, 16, 120, 120});
    sphere.baseShape = OX_ViewPrimitive::kSphere;
    sphere.radius = 0.45f;
    sphere.extrusion = 40;
    OX_ViewPrimitive cylinder(&vm, OX_Rect{120, 120, 120, 120});
    cylinder.extrusion = 20;
    OX_ViewPrimitive box(&vm, OX_Rect{130, 10, 110, 100});
    box.baseShape = OX_ViewPrimitive::kBox;
    box.bevel = 0.4f;
    for (OX_ViewPrimitive* p : {&sphere, &cylinder, &box}) p->setColour(&tint, 0);
    OX_ViewLight first(&vm, OX_Rect{0, 0, 64, 64}), second(&vm, OX_Rect{192, 192, 64, 64});
    for (OX_ViewLight* l : {&first, &second}) {
        l->z = 12;
        l->size = static_cast<float>(state.range(1));
    }
    OX_SoftwareContext context;
    context.setSurfaceSize(kSide, kSide);
    context.addOverlay(&first);
    if (state.range(0) > 1) context.addOverlay(&second);
    for (OX_ViewPrimitive* p : {&sphere, &cylinder, &box}) context.addObserver(p);
    for (auto _ : state) {
        context.clearSurface();
        for (OX_ViewPrimitive* p : {&sphere, &cylinder, &box}) p->render(&context);
        benchmark::DoNotOptimize(context.getPixels());
    }
    // Surface pixels per second, counted once per shape rendered.
    state.counters["MPixels/s"] =
        benchmark::Counter(3.0 * kSide * kSide * static_cast<double>(state.iterations()) / 1.0e6,
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RenderPrimitives)->Args({1, 1})->Args({2, 1})->Args({1, 10})->Unit(benchmark::kMillisecond);

}  // namespace

