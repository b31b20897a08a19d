// Cost of the curve operations that run on user commands over whole curves:
// the crossings of two envelope curves spanning 128 units (a guide command
// on an envelope; 64 and 48 points, and 256 and 192) and the simplification
// of 256 selected points (which the editor runs on a worker).
#include <benchmark/benchmark.h>

#include <cmath>

#include "OrvexFrame/std/OX_STD.h"
#include "spline/UnoSpline_Array.h"

namespace {

UnoSpline::Array wave(int32_t points, float span, float phase) {
    UnoSpline::Array a;
    for (int32_t i = 0; i < points; ++i) {
        UnoSpline::Point p = UnoSpline::Point::makeDefault();
        const float x = span * float(i) / float(points - 1);
        p.XY = {x, 0.5f + 0.4f * std::sin(x * 0.7f + phase)};
        p.flags = UnoSpline::PF_SELECTED;
        a.insertPoint(p, -1);
    }
    for (int32_t i = 0; i < a.numPoints; ++i) a.smoothPointHandles(i, 0.5f);
    return a;
}

void BM_FindCrossingsEnvelopeSpan128(benchmark::State& state) {
    OX_STD::logMuted = 1;
    const int32_t points = int32_t(state.range(0));
    const UnoSpline::Array a = wave(points, 128.0f, 0.0f), b = wave(points * 3 / 4, 128.0f, 1.0f);
    for (auto _ : state) benchmark::DoNotOptimize(UnoSpline::findCrossings(a, b, true).size());
    OX_STD::logMuted = 0;
}
BENCHMARK(BM_FindCrossingsEnvelopeSpan128)->Arg(64)->Arg(256)->ArgName("points")->Unit(benchmark::kMillisecond);

void BM_Simplify256SelectedPoints(benchmark::State& state) {
    OX_STD::logMuted = 1;
    const UnoSpline::Array source = wave(256, 1.0f, 0.0f);
    for (auto _ : state) {
        UnoSpline::Array a = source;
        UnoSpline::simplifyCurve(a);
        benchmark::DoNotOptimize(a.numPoints);
    }
    OX_STD::logMuted = 0;
}
BENCHMARK(BM_Simplify256SelectedPoints)->Unit(benchmark::kMillisecond);

}  // namespace
