// The software renderer's fill rate in megapixels per second: opaque spans,
// many small anti-aliased triangles, a vertical gradient, a per-pixel shader,
// long strokes, many small circles and a long spline outline; the surface
// transfer and the heavier surface filters.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "OX_View/OX_ViewMan.h"
#include "OX_View/graphics/OX_Context.h"
#include "OX_View/graphics/OX_CoverageRasteriser.h"
#include "OX_View/graphics/OX_SplineArray.h"

namespace {

// Paints fixed scenes on in-memory surfaces and turns the pixels of one iteration into a rate.
// Each benchmark builds its surface and shapes before the timed loop, and ClobberMemory makes the
// compiler treat the pixels as read. Where the shapes cover a known rectangle, the pixel count is
// a constant; otherwise the context's raster statistic supplies it. That statistic must be reset
// in every iteration, because this function multiplies by the iteration count itself: 1,000,000
// pixels over 500 iterations give 500 megapixels, which kIsRate then divides by the measured time.
void reportPixels(benchmark::State& state, int64_t pixelsPerIteration) {
    state.counters["Mpx/s"] = benchmark::Counter(static_cast<double>(pixelsPerIteration) * state.iterations() / 1e6,
                                                 benchmark::Counter::kIsRate);
}

void BM_OpaqueFill1000(benchmark::State& state) {
    OX_SoftwareContext c;
    c.setSurfaceSize(1000, 1000);
    c.setColourComponents(0x3060A0FFu);
    for (auto _ : state) {
        c.fillRect(OX_Rect{0, 0, 1000, 1000});
        benchmark::ClobberMemory();
    }
    reportPixels(state, 1000 * 1000);
}
BENCHMARK(BM_OpaqueFill1000)->Unit(benchmark::kMillisecond);

void BM_AntialiasedTriangles(benchmark::State& state) {
    OX_SoftwareContext c;
    c.setSurfaceSize(1000, 1000);
    c.setColourComponents(0xE08020C0u);
    // The fixed seed gives the same triangles on every run, so results stay comparable. Centres
    // keep 10 pixels from the edges, more than the corner distance of 5.55, so no triangle is
    // clipped.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> where(10.0f, 990.0f), angle(0.0f, 6.2831853f);
    std::vector<vec2> triangles;
    for (int i = 0; i < 10000; ++i) {
        // About 40 pixels: an equilateral triangle of side 9.6.
        const vec2 centre{where(random), where(random)};
        const float a = angle(random);
        for (int k = 0; k < 3; ++k) {
            // The corners lie a third of a turn apart on a circle of radius 5.55, and the side is
            // that radius times the square root of 3, about 9.6.
            const float t = a + static_cast<float>(k) * 2.0943951f;
            triangles.push_back({centre.x + 5.55f * std::cos(t), centre.y + 5.55f * std::sin(t)});
        }
    }
    for (auto _ : state) {
        // Leaves only the last iteration's pixels in the statistic read after the loop. Without
        // the reset the sum over all iterations would be multiplied by their number again.
        c.resetRasterStat();
        // Every three points in a row form one triangle; the setup adds them in threes, so the
        // last step never reads past the end.
        for (size_t i = 0; i < triangles.size(); i += 3) c.fillPolygon(&triangles[i], 3, nullptr);
        benchmark::ClobberMemory();
    }
    reportPixels(state, c.getRasterStat());
}
BENCHMARK(BM_AntialiasedTriangles)->Unit(benchmark::kMillisecond);

void BM_VerticalGradientFill(benchmark::State& state) {
    OX_ViewMan vm;
    auto* g = new OX_Colour(&vm, "g", 0x101828FFu);
    auto* e = new OX_Colour(&vm, "e", 0xF0E0C0FFu);
    // The child becomes an element at location 1.0 before it joins its parent, and the parent is
    // complete before the context receives it.
    e->setElement(true);
    e->setLocation(1.0f);
    g->addChild(e);
    vm.addColour(g);
    OX_SoftwareContext c;
    c.setSurfaceSize(1000, 1000);
    c.setColour(g);
    for (auto _ : state) {
        c.fillRect(OX_Rect{0, 0, 1000, 1000});
        benchmark::ClobberMemory();
    }
    reportPixels(state, 1000 * 1000);
}
BENCHMARK(BM_VerticalGradientFill)->Unit(benchmark::kMillisecond);

// Colours a pixel by its distance from (250, 250), the middle of the 500 by 500 surface. A corner
// is about 353.6 away, which gives d = 0.98, so all components stay between 0 and 1 without
// clamping.
class RadialShader : public PathShader {
public:
    void shade(vec2 p, OX_Colour& c) override {
        const float dx = p.x - 250.0f, dy = p.y - 250.0f;
        const float d = std::sqrt(dx * dx + dy * dy) / 360.0f;
        c.red = 1.0f - d;
        c.green = 0.5f * d;
        c.blue = d;
        c.alpha = 1.0f;
    }
};

void BM_PathShaderFill(benchmark::State& state) {
    OX_SoftwareContext c;
    c.setSurfaceSize(500, 500);
    RadialShader shader;
    // The square covers the whole surface, which is why the rate can use the constant 500 * 500.
    const vec2 square[] = {{0, 0}, {500, 0}, {500, 500}, {0, 500}};
    for (auto _ : state) {
        c.fillPolygon(square, 4, &shader);
        benchmark::ClobberMemory();
    }
    reportPixels(state, 500 * 500);
}
BENCHMARK(BM_PathShaderFill)->Unit(benchmark::kMillisecond);

void BM_StrokeLongPolyline(benchmark::State& state) {
    OX_SoftwareContext c;
    c.setSurfaceSize(1000, 500);
    c.setColourComponents(0xF0F0F0FFu);
    std::vector<vec2> line;
    for (int i = 0; i < 10000; ++i) {
        const float x = static_cast<float>(i) * 0.1f;
        // The points lie 0.1 apart from x = 0 to 999.9, so about ten of them fall in each pixel
        // column. The height stays between 50 and 450, which keeps the stroke of width 2 inside
        // the 500 rows.
        line.push_back({x, 250.0f + 200.0f * std::sin(x * 0.05f) * std::cos(x * 0.013f)});
    }
    for (auto _ : state) {
        c.resetRasterStat();
        c.strokePath(line.data(), static_cast<int32_t>(line.size()), false, 2.0f);
        benchmark::ClobberMemory();
    }
    reportPixels(state, c.getRasterStat());
}
BENCHMARK(BM_StrokeLongPolyline)->Unit(benchmark::kMillisecond);

void BM_ThousandCircles(benchmark::State& state) {
    OX_SoftwareContext c;
    c.setSurfaceSize(1000, 1000);
    c.setColourComponents(0x40A0E0C0u);
    std::mt19937 random(11);
    // The margin of 20 exceeds the radius of 12, so every circle lies wholly on the surface.
    std::uniform_real_distribution<float> where(20.0f, 980.0f);
    std::vector<vec2> centres;
    for (int i = 0; i < 1000; ++i) centres.push_back({where(random), where(random)});
    for (auto _ : state) {
        c.resetRasterStat();
        for (const vec2& centre : centres) c.fillCircle(centre, 12.0f);
        benchmark::ClobberMemory();
    }
    reportPixels(state, c.getRasterStat());
}
BENCHMARK(BM_ThousandCircles)->Unit(benchmark::kMillisecond);

void BM_FillLongSplineOutline(benchmark::State& state) {
    OX_SoftwareContext c;
    c.setSurfaceSize(1000, 1000);
    c.setColourComponents(0xE0C060FFu);
    // A closed star-like curve of 1,000 segments.
    std::vector<BezierSegment> shape;
    // 1,000 steps make one turn, while the radius swings between 150 and 450 about eight times.
    // All end points therefore lie between 50 and 950 on both axes.
    const auto at = [](int i) {
        const float a = static_cast<float>(i) * 0.0062831853f;
        const float r = 300.0f + 150.0f * std::sin(static_cast<float>(i) * 0.05f);
        return vec2{500.0f + r * std::cos(a), 500.0f + r * std::sin(a)};
    };
    for (int i = 0; i < 1000; ++i) {
        const vec2 a = at(i), b = at(i + 1);
        // The bulge is perpendicular to the chord and 0.3 of its length. For a chord from (0, 0)
        // to (10, 0) it is (0, -3), so the inner control points are about (3.3, -3) and (6.7, -3).
        // Both move to the same side, which makes each segment a true curve and not a straight
        // line.
        const vec2 bulge{(b.y - a.y) * 0.3f, (a.x - b.x) * 0.3f};
        shape.push_back(BezierSegment{a, a + (b - a) / 3.0f + bulge, b - (b - a) / 3.0f + bulge, b});
    }
    shape.push_back(separatorRecord());
    for (auto _ : state) {
        c.resetRasterStat();
        c.fillOutline(shape);
        benchmark::ClobberMemory();
    }
    reportPixels(state, c.getRasterStat());
}
BENCHMARK(BM_FillLongSplineOutline)->Unit(benchmark::kMillisecond);

// Fills the surface with a repeatable pattern of varied alpha. The remainder by a + 1 keeps each
// colour value at or below the alpha, as premultiplied colour demands. For i = 100 the alpha is
// 128 + 700 % 128 = 188, and the first two values are 300 % 189 = 111 and 100.
void fillPattern(OX_Context& c) {
    OX_PackedColour* p = c.getPixels();
    // Counts by row length, not width, so any padding at the end of a row is filled too.
    for (int32_t i = 0; i < c.getRowLength() * c.getHeight(); ++i) {
        const uint8_t a = static_cast<uint8_t>(128 + (i * 7) % 128);
        p[i] = OX_PackedColour{static_cast<uint8_t>((i * 3) % (a + 1)), static_cast<uint8_t>(i % (a + 1)), 0, a};
    }
}

// The editor's size: copied at the same place, and drawn at twice the size.
void BM_BlitCopy(benchmark::State& state) {
    OX_SoftwareContext source, target;
    source.setSurfaceSize(1220, 720);
    target.setSurfaceSize(1220, 720);
    fillPattern(source);
    for (auto _ : state) {
        source.drawContext(&target, OX_Rect{0, 0, 1220, 720}, 1);
        benchmark::ClobberMemory();
    }
    reportPixels(state, 1220 * 720);
}
BENCHMARK(BM_BlitCopy)->Unit(benchmark::kMillisecond);

void BM_BlitBilinearDouble(benchmark::State& state) {
    OX_SoftwareContext source, target;
    source.setSurfaceSize(610, 360);
    target.setSurfaceSize(1220, 720);
    fillPattern(source);
    for (auto _ : state) {
        source.drawContext(&target, OX_Rect{0, 0, 1220, 720}, 1);
        benchmark::ClobberMemory();
    }
    // Counts the 878,400 pixels written, not the 219,600 read, so the rate compares directly with
    // BM_BlitCopy.
    reportPixels(state, 1220 * 720);
}
BENCHMARK(BM_BlitBilinearDouble)->Unit(benchmark::kMillisecond);

void BM_GaussianBlur10(benchmark::State& state) {
    OX_SoftwareContext c;
    c.setSurfaceSize(512, 512);
    for (auto _ : state) {
        // The blur replaces the surface's own content, so the pattern is restored before each run;
        // otherwise later iterations would blur an already smooth image. Pausing the timer keeps
        // the refill out of the result.
        state.PauseTiming();
        fillPattern(c);
        state.ResumeTiming();
        c.gaussianBlur(10.0f);
        benchmark::ClobberMemory();
    }
    reportPixels(state, 512 * 512);
}
BENCHMARK(BM_GaussianBlur10)->Unit(benchmark::kMillisecond);

void BM_GammaMegapixel(benchmark::State& state) {
    OX_SoftwareContext c;
    c.setSurfaceSize(1000, 1000);
    fillPattern(c);
    for (auto _ : state) {
        c.applyGamma(1.15f);
        benchmark::ClobberMemory();
    }
    reportPixels(state, 1000 * 1000);
}
BENCHMARK(BM_GammaMegapixel)->Unit(benchmark::kMillisecond);

void BM_NoiseMegapixel(benchmark::State& state) {
    OX_SoftwareContext c;
    c.setSurfaceSize(1000, 1000);
    fillPattern(c);
    for (auto _ : state) {
        c.addNoise(0.3f, 5.0f);
        benchmark::ClobberMemory();
    }
    reportPixels(state, 1000 * 1000);
}
BENCHMARK(BM_NoiseMegapixel)->Unit(benchmark::kMillisecond);

}  // namespace
