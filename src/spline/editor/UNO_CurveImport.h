#pragma once
// Waves turned into curves for the spline editor: a short wave (a single
// cycle) becomes one curve fitted through its samples; a long one is cut by
// the wave analysis into characteristic periods, each fitted into a curve
// that carries where in the wave its period starts.
//
// Threads: the caller's (the GUI thread for the editor's imports).
#include <cstdint>
#include <string>
#include <vector>

#include "spline/UnoSpline_Array.h"

namespace UNO_CurveImport {

// Waves of more samples than this go through the analysis.
constexpr int64_t kSingleFitLimit = 10000;

// The import settings the palette sets.
struct Settings {
    int32_t tolerance = 4;    // step 0..10 into the tolerance table
    int32_t maxPoints = 50;   // largest number of points of a fit
    int32_t reticulator = 1;  // 0 match, 1 smooth, 2 linear
    bool optimizeEnds = false;
    bool optimizePhase = false;
    int32_t maxFrames = 10;  // curves of a multi-frame import, used as 2..16
    int32_t precision = 2;   // analysis frame size 256 << precision (0..3)
    int32_t dissimilarity = 0;
    bool pitchOrAll = false;
};

// The fit tolerance of a step (held to 0..10).
float toleranceAt(int32_t step);

// Scales the samples to a peak of 1 (a silent wave stays). False, with
// nothing changed, when a sample is not a finite number.
bool normalise(float* samples, int64_t count);

// The points a fit goes through: x evenly over 0..1, y = 0.5 s + 0.5; a
// cycle is closed by a point at x 1 with the first y unless the phase is
// kept or the nearly equal ends are levelled (which brings the last y onto
// the first).
std::vector<UnoSpline::Float2> pointList(const float* samples, int64_t count, const Settings& settings);

// Fits the points by the settings' method; false (out unchanged) when the
// fit gives fewer than two points.
bool fit(const std::vector<UnoSpline::Float2>& points, const Settings& settings, UnoSpline::Array& out);

struct CurveSet {
    std::vector<UnoSpline::Array> curves;  // by ascending morphPosition
    bool fitFailed = false;                // a period was skipped
    std::string error;                     // the analysis refused the wave
};

// The periods the analysis picks, fitted; sampleRate below 1 means 44100.
CurveSet waveToCurveSet(const float* samples, int64_t count, int32_t sampleRate, const Settings& settings);

}  // namespace UNO_CurveImport
