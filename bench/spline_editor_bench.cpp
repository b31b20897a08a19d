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
