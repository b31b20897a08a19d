// The SVG graphic: reading a small picture and drawing it. The skin shapes:
// each drawn a thousand times at 128 x 128; one step of the cell texture.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <string>

#include "OX_View/graphics/OX_Context.h"
#include "OrvexFrame/std/OX_STD.h"
#include "OX_View/graphics/OX_Colour.h"
#include "OX_View/graphics/OX_Shape.h"
#include "skin/OX_ShapeStar.h"
#include "skin/OX_SvgDocument.h"
#include "../tests/skin/HostileSvg.h"
#include "skin/OX_View_SVG.h"
#include "platform/cairo/OX_CairoContext.h"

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

// Pictures at the reader's segment cap (200,000): 199,999 segments that
// each cross the whole 512 x 512 picture (lines or curves) and the same
// number of short segments; then the largest pictures the reader's
// drawing-cost bounds accept: short segments (a detailed drawing, bound by
// its pieces) and crossing lines or curves at several sizes (a small picture
// is bound by its crossings, a large one by its reach). Each is read, then drawn once on the software surface and once
// through Cairo (the editor's window); the counters give each draw's time.
// Before the bounds, 199,999 crossing lines took over a minute to draw. The
// budget: any picture the reader accepts draws in under half a second, also
// on a loaded machine; one it refuses is refused in well under 150 ms.
enum HugeKind : int { kLines, kCurves, kShort };

std::string hugePicture(int kind, size_t segments, int size) {
    std::string d;
    d.reserve(segments * 24);
    d += "M0 0";
    const auto n = [](unsigned v) { return std::to_string(v); };
    const unsigned w = static_cast<unsigned>(size);
    for (size_t i = 0; i < segments; ++i) {
        const unsigned a = static_cast<unsigned>((i * 7919) % w), b = static_cast<unsigned>((i * 104729) % w);
        if (kind == kShort)
            d += " L" + n(static_cast<unsigned>(i % 500 + (i & 1) * 3)) + " " + n(static_cast<unsigned>((i / 500) % 500 + (i & 2)));
        else if (kind == kCurves)
            d += " C0 " + n(a) + " " + n(w) + " " + n(b) + " " + n(i & 1 ? 0 : w) + " " + n((a + b) % w);
        else
            d += " L" + n(i & 1 ? 0 : w) + " " + n(a);
    }
    return "<svg xmlns='http://www.w3.org/2000/svg' width='" + n(w) + "' height='" + n(w) + "'><path d='" + d +
           "' fill='#808080' stroke='#202020' stroke-width='1'/></svg>";
}

bool accepted(int kind, size_t segments, int size) {
    const std::string text = hugePicture(kind, segments, size);
    OX_Svg::Image image;
    return OX_Svg::parseSvg(text.c_str(), text.size(), image);
}

// The most segments of that kind and size the reader accepts.
size_t largestAccepted(int kind, int size) {
    size_t low = 1, high = OX_Svg::kMaxSvgSegments;
    while (low + 1 < high) {
        const size_t mid = (low + high) / 2;
        (accepted(kind, mid, size) ? low : high) = mid;
    }
    return low;
}

cairo_t* benchCairo(OX_CairoContext*, void* data, void*) { return cairo_create(static_cast<cairo_surface_t*>(data)); }
void benchCairoEnd(cairo_t* c, void*, void*) { cairo_destroy(c); }

// Draws the picture on the software surface, then through Cairo, and gives
// each one's time in milliseconds.
void drawOnBoth(OX_View_SVG& svg, OX_SoftwareContext& software, OX_CairoContext& cairo, const OX_Rect& bounds,
                double* softwareMs, double* cairoMs) {
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    const auto t0 = Clock::now();
    svg.draw(&software, bounds, 0, 0, 0.0f, 0.0f, 1.0f);
    const auto t1 = Clock::now();
    cairo.beginDraw(nullptr);
    svg.draw(&cairo, bounds, 0, 0, 0.0f, 0.0f, 1.0f);
    cairo.endDraw(nullptr);
    const auto t2 = Clock::now();
    *softwareMs = ms(t1 - t0);
    *cairoMs = ms(t2 - t1);
}

struct HugeCase {
    const char* name;
    int kind;
    int size;
    bool largest;  // the largest accepted, else 199,999 segments
};
constexpr HugeCase kHugeCases[] = {
    {"199,999 crossing lines", kLines, 512, false},
    {"199,999 crossing curves", kCurves, 512, false},
    {"199,999 short segments", kShort, 512, false},
    {"largest accepted short segments", kShort, 512, true},
    {"largest accepted crossing lines, 512 px", kLines, 512, true},
    {"largest accepted crossing curves, 512 px", kCurves, 512, true},
    {"largest accepted crossing lines, 32 px", kLines, 32, true},
    {"largest accepted crossing curves, 32 px", kCurves, 32, true},
    {"largest accepted crossing curves, 2048 px", kCurves, 2048, true},
};

void BM_SvgHugePicture(benchmark::State& state) {
    OX_STD::logMuted = 1;
    const HugeCase& c = kHugeCases[state.range(0)];
    const size_t segments = c.largest ? largestAccepted(c.kind, c.size) : 199999;
    const std::string text = hugePicture(c.kind, segments, c.size);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, c.size, c.size);
    OX_CairoContext cairo(benchCairo, benchCairoEnd, surface);
    OX_SoftwareContext software;
    software.setSurfaceSize(c.size, c.size);
    const OX_Rect bounds{0, 0, static_cast<float>(c.size), static_cast<float>(c.size)};
    bool drawn = false;
    double softwareMs = 0, cairoMs = 0;
    for (auto _ : state) {
        OX_View_SVG svg(text);
        drawn = !svg.getLayers().empty();
        drawOnBoth(svg, software, cairo, bounds, &softwareMs, &cairoMs);
        benchmark::ClobberMemory();
    }
    cairo_surface_destroy(surface);
    state.SetLabel(std::string(c.name) + (drawn ? ", drawn" : ", refused by the reader"));
    state.counters["segments"] = static_cast<double>(segments);
    state.counters["software_ms"] = softwareMs;
    state.counters["cairo_ms"] = cairoMs;
}
BENCHMARK(BM_SvgHugePicture)->DenseRange(0, 8)->Unit(benchmark::kMillisecond)->Iterations(1);

// Pictures that once drew for seconds on one surface or the other though the
// reader took them: 5,000 lines through one point, 39,000 thin strokes each
// a shape of its own, a tiny viewBox, and the reader's refusal of 199,999
// crossing lines. Each is read (the counter `read_ms`), then drawn once on
// the software surface and once through Cairo; a refused one draws nothing.
// The budget: read or refused, and drawn, each in under half a second.
struct HostileCase {
    const char* name;
    std::string (*make)();
    int size;
};
const HostileCase kHostileCases[] = {
    {"5,000 lines through one point", [] { return velorin::test::svg::starLines(); }, 100},
    {"1,000 lines through one point", [] { return velorin::test::svg::starLines(1000); }, 100},
    {"39,000 thin strokes", [] { return velorin::test::svg::thinStrokes(); }, 512},
    {"tiny viewBox", [] { return velorin::test::svg::tinyViewBox(); }, 512},
    {"199,999 crossing lines", [] { return velorin::test::svg::capLines(); }, 512},
};

void BM_SvgHostilePicture(benchmark::State& state) {
    OX_STD::logMuted = 1;
    const HostileCase& c = kHostileCases[state.range(0)];
    const std::string text = c.make();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, c.size, c.size);
    OX_CairoContext cairo(benchCairo, benchCairoEnd, surface);
    OX_SoftwareContext software;
    software.setSurfaceSize(c.size, c.size);
    const OX_Rect bounds{0, 0, static_cast<float>(c.size), static_cast<float>(c.size)};
    bool drawn = false;
    double readMs = 0, softwareMs = 0, cairoMs = 0;
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    for (auto _ : state) {
        const auto t0 = Clock::now();
        OX_View_SVG svg(text);
        const auto t1 = Clock::now();
        drawn = !svg.getLayers().empty();
        readMs = ms(t1 - t0);
        drawOnBoth(svg, software, cairo, bounds, &softwareMs, &cairoMs);
        benchmark::ClobberMemory();
    }
    cairo_surface_destroy(surface);
    state.SetLabel(std::string(c.name) + (drawn ? ", drawn" : ", refused by the reader"));
    state.counters["bytes"] = static_cast<double>(text.size());
    state.counters["read_ms"] = readMs;
    state.counters["software_ms"] = softwareMs;
    state.counters["cairo_ms"] = cairoMs;
}
BENCHMARK(BM_SvgHostilePicture)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
