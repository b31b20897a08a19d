#pragma once
// Waves turned into curves for the spline editor: a short wave (a single
// cycle) becomes one curve fitted through its samples; a long one is cut by
// the wave analysis into characteristic periods, each fitted into a curve
// that carries where in the wave its period starts.
//
// An import reads the file, analyses and fits for up to many seconds, so the
// editor runs it as an ImportJob on a worker; the functions below work on
// what they are given and may run on any thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "spline/UnoSpline_Array.h"
#include "spline/editor/UNO_CurveJobs.h"

namespace UNO_CurveImport {

// Waves of more samples than this go through the analysis.
constexpr int64_t kSingleFitLimit = 10000;
// The longest wave an import takes. The analysis compares every period
// with every other, so its time grows with the square of the length: a
// minute of a low voice takes tens of seconds.
constexpr double kMaxSeconds = 60.0;
// The most periods the analysis takes (about 30 seconds of a 200 Hz tone):
// beyond it a high voice would take minutes and hundreds of megabytes.
constexpr size_t kMaxPeriods = 6000;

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
// fit gives fewer than two points or `stop` (may be null) was set.
bool fit(const std::vector<UnoSpline::Float2>& points, const Settings& settings, UnoSpline::Array& out,
         const std::atomic<bool>* stop = nullptr);

struct CurveSet {
    std::vector<UnoSpline::Array> curves;  // by ascending morphPosition
    bool fitFailed = false;                // a period was skipped
    std::string error;                     // the analysis refused the wave
};

// The periods the analysis picks, fitted; sampleRate below 1 means 44100.
// With a job, its progress follows the analysis and the fits, and a cancel
// stops them (Cancelled is thrown).
CurveSet waveToCurveSet(const float* samples, int64_t count, int32_t sampleRate, const Settings& settings,
                        UNO_CurveJobs::Job* job = nullptr);

// A wave as an import keeps it: the first channel of its file, scaled to a
// peak of 1.
struct Wave {
    std::vector<float> samples;
    int32_t sampleRate = 0;  // 0 when the file named none
};

// Reading a file into a Wave; false with the reason for the user.
bool readWave(const std::string& path, Wave& wave, std::string& problem);

// One import of a wave on a worker: read (from a file) or taken as read
// before, checked, then fitted into one curve or cut into a set of curves.
class ImportJob : public UNO_CurveJobs::Job {
public:
    // Reads the file first.
    ImportJob(std::string path, const Settings& settings);
    // A wave read before ("ImportDo" with other settings).
    ImportJob(std::shared_ptr<const Wave> wave, const Settings& settings);
    void run() override;

    // The result, for the finish step on the main thread.
    std::shared_ptr<const Wave> wave;  // null when the file could not be read
    std::string problem;               // why nothing was imported (for the user); empty: none
    bool unusable = false;             // the wave itself is refused (re-importing cannot help)
    bool multiFrame = false;           // the wave went through the analysis
    bool fitFailed = false;            // a fit gave no curve
    std::vector<UnoSpline::Array> curves;  // one for a short wave, else the set by position

private:
    std::string path_;
    Settings settings_;
};

}  // namespace UNO_CurveImport
