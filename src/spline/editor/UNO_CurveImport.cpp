#include "spline/editor/UNO_CurveImport.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>

#include "OrvexFrame/std/OX_STD.h"
#include "spline/UnoSpline_CurveFitter.h"
#include "spline/analysis/WaveAnalysis.h"

namespace UNO_CurveImport {

namespace {

const float kTolerances[11] = {0.000001f, 0.000003f, 0.000009f, 0.000081f, 0.000243f, 0.000729f,
                               0.0021f,   0.0063f,   0.018f,    0.06f,     0.24f};

// Limits of the fitter's handle search raised for whole waves.
constexpr int32_t kFitIterations = 1000;
constexpr int32_t kFitSubset = 1000;

}  // namespace

float toleranceAt(int32_t step) { return kTolerances[std::clamp(step, 0, 10)]; }

bool normalise(float* samples, int64_t count) {
    float peak = 0.0f;
    for (int64_t i = 0; i < count; ++i) {
        if (!std::isfinite(samples[i])) return false;
        peak = std::max(peak, std::fabs(samples[i]));
    }
    if (peak > 0.0f && peak != 1.0f)
        for (int64_t i = 0; i < count; ++i) samples[i] *= 1.0f / peak;
    return true;
}

std::vector<UnoSpline::Float2> pointList(const float* s, int64_t n, const Settings& settings) {
    std::vector<UnoSpline::Float2> points;
    if (n < 2) return points;
    const float d = s[n - 1] - s[0];
    const bool level = settings.optimizeEnds && std::fabs(d) < 0.01f;
    const bool close = !settings.optimizePhase && !level;
    const float step = close ? 1.0f / float(n) : 1.0f / float(n - 1);
    points.reserve(size_t(n) + 1);
    for (int64_t k = 0; k < n; ++k) {
        float y = 0.5f * s[k] + 0.5f;
        // Tilts the wave so its last y lands on its first.
        if (level) y -= 0.5f * d * float(k) / float(n - 1);
        points.push_back({float(k) * step, y});
    }
    if (close) points.push_back({1.0f, points.front().y});
    const size_t m = points.size();
    if (m >= 3)
        OX_STD::print("%.7f %.7f  -  %.7f %.7f %.7f", double(points[0].y), double(points[1].y),
                      double(points[m - 3].y), double(points[m - 2].y), double(points[m - 1].y));
    OX_STD::print("%.7f %.7f", double(points[1].y - points[0].y), double(points[m - 1].y - points[m - 2].y));
    OX_STD::print("Vertikaler Versatz: %.12f", double(points[0].y - points[m - 1].y));
    return points;
}

bool fit(const std::vector<UnoSpline::Float2>& points, const Settings& settings, UnoSpline::Array& out) {
    auto fitter = std::make_unique<UnoSpline::CurveFitter>();
    fitter->simplifyPath(points);
    fitter->result = UnoSpline::Array();
    fitter->maxIterations = kFitIterations;
    fitter->maxSubset = kFitSubset;
    const float tolerance = toleranceAt(settings.tolerance);
    switch (settings.reticulator) {
        case 1: fitter->resampleAndSmooth(settings.maxPoints, tolerance); break;
        case 2: fitter->resampleEvenly(settings.maxPoints, tolerance); break;
        default: fitter->fitSpline(settings.maxPoints, tolerance); break;
    }
    if (fitter->result.numPoints < 2) return false;
    out = fitter->result;
    return true;
}

CurveSet waveToCurveSet(const float* samples, int64_t count, int32_t sampleRate, const Settings& settings) {
    CurveSet set;
    const int32_t rate = sampleRate < 1 ? 44100 : sampleRate;
    OX_STD::print("wavefile_2_multiple %d %d", int(count), rate);
    std::vector<std::vector<double>> cycles;
    std::vector<float> positions;
    try {
        const WaveAnalysis::RealArray signal(samples, samples + count);
        WaveAnalysis analysis(signal, 32, uint32_t(rate), 1024, 0.04);
        const uint64_t frames = uint64_t(std::clamp(settings.maxFrames, 2, 16));
        const uint32_t frameSize = uint32_t(256) << std::clamp(settings.precision, 0, 3);
        const uint32_t mode =
            settings.dissimilarity >= 1 && settings.dissimilarity <= 4 ? uint32_t(settings.dissimilarity) : 0u;
        const WaveAnalysis::IndexArray picks =
            analysis.analyseWave(frames, frameSize, settings.pitchOrAll ? 1 : 0, mode);
        cycles = analysis.extractCycles(picks, 0);
        positions = analysis.cyclePositions(picks);
    } catch (const std::exception& e) {
        set.error = e.what();
        return set;
    }
    std::vector<float> cycle;
    for (const auto& c : cycles) {
        cycle.assign(c.begin(), c.end());
        set.curves.emplace_back();
        if (!fit(pointList(cycle.data(), int64_t(cycle.size()), settings), settings, set.curves.back())) {
            set.curves.pop_back();
            set.fitFailed = true;
        }
    }
    if (positions.size() == set.curves.size()) {
        for (size_t i = 0; i < set.curves.size(); ++i) {
            const float p = positions[i] * 100.0f;
            OX_STD::print("Positions[ %d ] = %f", int(i), double(p));
            set.curves[i].morphPosition = std::isfinite(p) ? std::clamp(int32_t(std::trunc(p)), 0, 100) : 0;
        }
        std::stable_sort(set.curves.begin(), set.curves.end(),
                         [](const UnoSpline::Array& a, const UnoSpline::Array& b) {
                             return a.morphPosition < b.morphPosition;
                         });
    }
    return set;
}

}  // namespace UNO_CurveImport
