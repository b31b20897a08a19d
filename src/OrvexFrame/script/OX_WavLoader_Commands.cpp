// The wave script commands that rearrange and measure frames and build
// curves: Move, Normalize, Scriptify and FitCurve.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "OrvexFrame/dsp/OX_math.h"
#include "OrvexFrame/script/OX_WavLoader.h"
#include "OrvexFrame/std/OX_STD.h"
#include "spline/UnoSpline_CurveFitter.h"
#include "spline/UnoSpline_CurveText.h"

namespace {

using OX_Blend::fourCC;

// Carries out four script commands on the loader's tables, with arguments from the loader's fields
// and frame numbers clamped to the frames in use, so at least one frame must be in use. Two of
// them change samples: one blends a run of frames into another place, the other measures blocks
// and scales them to a level. The other two only read a frame and print script text for it, one by
// way of a spectrum in the loader's shared rows, the other by way of a spline fit whose result
// also stays in curves.
inline int32_t clampCommandInt(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

constexpr double kCommandsDecibelToLn = 0.11512925464970228;  // ln(10) / 20

// The measure of a block of samples, or -1 for a metric code nobody knows.
float measureBlock(const float* p, int32_t n, uint32_t metric) {
    switch (metric) {
        case fourCC(' ', 'r', 'm', 's'): {
            float sum = 0.0f;
            for (int32_t i = 0; i < n; ++i) sum += p[i] * p[i];
            return std::sqrt(sum / float(n));
        }
        case fourCC('p', 'e', 'a', 'k'): {
            float peak = 0.0f;
            for (int32_t i = 0; i < n; ++i) peak = std::max(peak, std::fabs(p[i]));
            return peak;
        }
        case fourCC('a', 'v', 'r', 'g'): {
            float sum = 0.0f;
            for (int32_t i = 0; i < n; ++i) sum += std::fabs(p[i]);
            return sum / float(n);
        }
        case fourCC(' ', 'p', 't', 'p'): {
            // Peak to peak: the highest sample minus the lowest.
            float hi = p[0], lo = p[0];
            // Starting from p[0] instead of 0 gives a block lying between 0.3 and 0.5 the measure
            // 0.2, not 0.5; n must be at least 1.
            for (int32_t i = 1; i < n; ++i) {
                hi = std::max(hi, p[i]);
                lo = std::min(lo, p[i]);
            }
            return hi - lo;
        }
        default:
            return -1.0f;
    }
}

void scaleBlock(float* p, int32_t n, uint32_t metric, float level) {
    const float m = measureBlock(p, n, metric);
    // The negated test also stops on a NaN measure, which would otherwise spread to every sample
    // through the factor.
    if (!(m > 0.0f)) return;  // silent, or a metric nobody knows
    const float factor = level / m;
    for (int32_t i = 0; i < n; ++i) p[i] *= factor;
}

}  // namespace

void OX_WavLoader::moveFrames() {
    OX_STD::print("------------------------\nMOVE\n");
    const int32_t last = frameCount - 1;
    const int32_t from = clampCommandInt(startFrame, 0, last);
    const int32_t to = clampCommandInt(toFrame, 0, last);
    // Holds the number of frames minus one, and the loop below includes both ends. Only the
    // distance between Start and End counts: Start=60 End=50 gives 10, and with 64 frames in use
    // the later limit cuts that to 3, because the source is read upward from Start.
    const int32_t span = std::abs(clampCommandInt(endFrame, 0, last) - from);
    // Cuts the run where the target would pass the last frame: with 64 frames, Start=0 End=3 To=62
    // leaves n = 1, so only frames 0 and 1 move.
    int32_t n = span + to < frameCount ? span : last - to;
    // The source span stays within the frames in use as well.
    n = std::min(n, last - from);
    // Moving up within one table, the runs may overlap, so the highest frame goes first; otherwise
    // 0..3 to 2 would overwrite frames 2 and 3 before they were read.
    const bool backward = to > from;
    const int32_t firstJ = backward ? n : 0;
    OX_STD::print("frameSpan %d", n);
    OX_STD::print("currentFrom %d", from + firstJ);
    OX_STD::print("currentTo %d", to + firstJ);
    for (int32_t k = 0; k <= n; ++k) {
        const int32_t j = backward ? n - k : k;
        blendWave(frameOf(targetTable, to + j), frameOf(sourceTable, from + j), kSamplesPerFrame, blendMode);
    }
}

void OX_WavLoader::normalizeFrames() {
    const int32_t last = frameCount - 1;
    const int32_t a = clampCommandInt(startFrame, 0, last);
    const int32_t b = clampCommandInt(endFrame, 0, last);
    const int32_t lo = std::min(a, b);
    const int32_t hi = std::max(a, b);
    const float level = static_cast<float>(std::exp(normalizeLevel * kCommandsDecibelToLn));
    if (normalizeBase == fourCC(' ', 'a', 'l', 'l')) {
        // One measure and one factor for the whole run, whose frames lie end to end in the table,
        // so the level differences between frames survive.
        scaleBlock(frameOf(targetTable, lo), (hi - lo + 1) * kSamplesPerFrame, normalizeMetric, level);
        return;
    }
    for (int32_t f = lo; f <= hi; ++f) scaleBlock(frameOf(targetTable, f), kSamplesPerFrame, normalizeMetric, level);
}

void OX_WavLoader::scriptifyFrame() {
    const int32_t frame = clampCommandInt(startFrame, 0, frameCount - 1);
    fft.FFT(11, frameOf(sourceTable, frame), spectrumRow_);
    // Magnitudes and phases share the work row, 1024 values each, so this command overwrites
    // whatever the row held.
    float* magnitude = workRow_;
    float* phase = workRow_ + 1024;
    OX_math::magnitudePhaseSpectrum(magnitude, phase, spectrumRow_, kSamplesPerFrame);

    // Harmonics 1..1022 by magnitude, strongest first (equal ones by number).
    int32_t candidates[1022];
    for (int32_t h = 1; h <= 1022; ++h) candidates[h - 1] = h;
    std::stable_sort(candidates, candidates + 1022,
                     [magnitude](int32_t x, int32_t y) { return magnitude[x] > magnitude[y]; });
    const int32_t count = clampCommandInt(maxHarmonics, 1, 1022);
    // Back to harmonic order after the strongest were picked, so the line printed at i == 0
    // belongs to the lowest harmonic kept, not the loudest.
    std::sort(candidates, candidates + count);

    const float threshold = static_cast<float>(std::exp(scriptifyThreshold * kCommandsDecibelToLn));
    for (int32_t i = 0; i < count; ++i) {
        const int32_t h = candidates[i];
        const float m = magnitude[h];
        // The first line is exempt from the threshold because it alone lacks blend=add: the later
        // lines add onto the frame it writes.
        if (i > 0 && m < threshold) continue;
        // Floored like lin_db so a silent harmonic still gives a runnable line.
        const double level = m > 3.162277660168381e-8f ? std::log(m) * 8.685889638065037 : -150.0;
        // Radians to cycles, as the printed formula multiplies by 2*pi again: a phase of pi/2
        // prints as 0.25.
        const double offset = phase[h] / 6.2831855f;
        if (i == 0)
            OX_STD::print("Wave end=0 \"db_lin(%f)*sin(2*pi*(%d*phase + %f))\" // Bin %d", level, h, offset, h);
        else
            OX_STD::print("Wave end=0 blend=add \"db_lin(%f)*sin(2*pi*(%d*phase + %f))\" // Bin %d", level, h,
                          offset, h);
    }
}

void OX_WavLoader::fitCurve() {
    OX_STD::print("------------------------\nCurveFit\n");
    const uint32_t id = uint32_t(curveId);
    UnoSpline::Array* curve = nullptr;
    // Searched from the newest, so among curves with the same id the latest is refitted.
    for (auto it = curves.rbegin(); it != curves.rend(); ++it) {
        if ((*it)->curveId == id) {
            curve = it->get();
            break;
        }
    }
    if (!curve) curve = appendCurve(id);
    if (!curve) return;
    curve->numPoints = 0;

    const float* frame = frameOf(sourceTable, clampCommandInt(startFrame, 0, frameCount - 1));
    std::vector<UnoSpline::Float2> points(2040);
    // x spans 0 to 1 inclusive over the first 2040 samples: sample 0 sits at 0 and sample 2039 at
    // 1.
    for (int32_t i = 0; i < 2040; ++i) points[size_t(i)] = {float(i) / 2039.0f, frame[i]};

    auto fitter = std::make_unique<UnoSpline::CurveFitter>();
    // A script sets the search effort; keep it within what an editor fit uses.
    fitter->maxIterations = clampCommandInt(fitMaxRounds, 0, kMaxFitRounds);
    fitter->maxSubset = fitSimplifyTo;
    fitter->simplifyPath(points);
    fitter->fitSpline(fitMaxPoints < 0 ? 2 : std::min(fitMaxPoints, UnoSpline::Array::kCapacity), fitMaxError);

    *curve = fitter->result;
    // The assignment above replaced the whole curve, its id included, so the id has to be set
    // again for later lookups.
    curve->curveId = id;
    std::string text;
    UnoSpline::writeCurveText(text, *curve, false, id);
    OX_STD::print("%s", text.c_str());
}
