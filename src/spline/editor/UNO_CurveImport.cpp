/*
 * Turns recorded samples into spline curves. ImportJob::run reads and scales a wave through
 * readWave unless it was handed one, then chooses by length: up to kSingleFitLimit samples go
 * through pointList and fit into one curve, longer waves through waveToCurveSet, which sends each
 * cycle the analysis extracts through the same two functions. Failures come back as a text or a
 * flag, while a cancel travels as the thrown Cancelled and unwinds run.
 */
#include "spline/editor/UNO_CurveImport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>

#include "OrvexFrame/script/OX_WavFile.h"
#include "OrvexFrame/std/OX_STD.h"
#include "spline/UnoSpline_CurveFitter.h"
#include "spline/analysis/WaveAnalysis.h"

namespace UNO_CurveImport {

namespace {

// toleranceAt indexes this with the step held to 0..10, so the table must keep eleven entries.
// They ascend: a higher step allows a looser fit, and the default step 4 gives 0.000243.
const float kTolerances[11] = {0.000001f, 0.000003f, 0.000009f, 0.000081f, 0.000243f, 0.000729f,
                               0.0021f,   0.0063f,   0.018f,    0.06f,     0.24f};

// Limits of the fitter's handle search raised for whole waves.
constexpr int32_t kFitIterations = 1000;
constexpr int32_t kFitSubset = 1000;

// Where the steps of an import take the progress (percent): reading, then the
// analysis' segmentation, spectra and comparison, then the fits. Measured on
// 30 seconds of a voice in the default mode: a third finding the periods,
// little for the spectra, most comparing them.
constexpr float kRead = 5.0f, kSegments = 35.0f, kSpectra = 40.0f, kCompared = 90.0f;

// Both arguments are passed on even when the pattern uses one, and each conversion in the pattern
// must take a double. Text beyond 255 characters is cut.
std::string format(const char* pattern, double a, double b = 0.0) {
    char text[256];
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

}  // namespace

float toleranceAt(int32_t step) { return kTolerances[std::clamp(step, 0, 10)]; }

// The finite check and the peak search finish before the first sample is written, which is what
// keeps the buffer untouched on a false return.
bool normalise(float* samples, int64_t count) {
    float peak = 0.0f;
    for (int64_t i = 0; i < count; ++i) {
        if (!std::isfinite(samples[i])) return false;
        peak = std::max(peak, std::fabs(samples[i]));
    }
    // A silent wave has peak 0 and must skip the division. With a peak of 0.5 each sample is
    // doubled, so -0.25 becomes -0.5.
    if (peak > 0.0f && peak != 1.0f)
        for (int64_t i = 0; i < count; ++i) samples[i] *= 1.0f / peak;
    return true;
}

std::vector<UnoSpline::Float2> pointList(const float* s, int64_t n, const Settings& settings) {
    std::vector<UnoSpline::Float2> points;
    if (n < 2) return points;
    const float d = s[n - 1] - s[0];
    const bool level = settings.optimizeEnds && std::fabs(d) < 0.01f;
    // A closed cycle leaves room for the extra point at x 1: four samples lie at 0, 0.25, 0.5 and
    // 0.75. Without closing, the same four spread over 0, 1/3, 2/3 and 1, the last sample itself
    // being the end.
    const bool close = !settings.optimizePhase && !level;
    const float step = close ? 1.0f / float(n) : 1.0f / float(n - 1);
    points.reserve(size_t(n) + 1);
    for (int64_t k = 0; k < n; ++k) {
        // Brings -1..1 to 0..1. This halves the end difference too, hence the 0.5 * d in the tilt,
        // which grows from nothing at the first sample to the full amount at the last.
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
    // At least two samples got this far, so points[1] and points[m - 2] exist even where the
    // longer print above is skipped.
    OX_STD::print("%.7f %.7f", double(points[1].y - points[0].y), double(points[m - 1].y - points[m - 2].y));
    OX_STD::print("Vertikaler Versatz: %.12f", double(points[0].y - points[m - 1].y));
    return points;
}

bool fit(const std::vector<UnoSpline::Float2>& points, const Settings& settings, UnoSpline::Array& out,
         const std::atomic<bool>* stop) {
    auto fitter = std::make_unique<UnoSpline::CurveFitter>();
    fitter->stop = stop;
    fitter->simplifyPath(points);
    fitter->result = UnoSpline::Array();
    fitter->maxIterations = kFitIterations;
    fitter->maxSubset = kFitSubset;
    const float tolerance = toleranceAt(settings.tolerance);
    // Any value but 1 and 2 falls to fitSpline, so an unknown setting still gives a fit.
    switch (settings.reticulator) {
        case 1: fitter->resampleAndSmooth(settings.maxPoints, tolerance); break;
        case 2: fitter->resampleEvenly(settings.maxPoints, tolerance); break;
        default: fitter->fitSpline(settings.maxPoints, tolerance); break;
    }
    // A stopped fit is refused even if it already holds points, and out is assigned only after
    // this test, so the caller keeps its old curve on failure.
    if (fitter->result.numPoints < 2 || fitter->stopped()) return false;
    out = fitter->result;
    return true;
}

CurveSet waveToCurveSet(const float* samples, int64_t count, int32_t sampleRate, const Settings& settings,
                        UNO_CurveJobs::Job* job) {
    CurveSet set;
    const int32_t rate = sampleRate < 1 ? 44100 : sampleRate;
    OX_STD::print("wavefile_2_multiple %d %d", int(count), rate);
    std::vector<std::vector<double>> cycles;
    std::vector<float> positions;
    WaveAnalysis::Monitor monitor;
    monitor.maxSegments = kMaxPeriods;
    if (job) {
        // Maps the share done of a stage onto that stage's stretch of the progress bar: comparing
        // half done gives 40 + 0.5 * 50 = 65 percent. The stage serves as index into all three
        // tables, so their order must follow the enum. The job's report also checks for a cancel,
        // which makes this callback the way a cancel gets out of the analysis.
        monitor.report = [job](WaveAnalysis::Monitor::Stage stage, double done) {
            static const char* const kTexts[] = {"Finding the periods", "Measuring their spectra",
                                                 "Comparing the periods"};
            static const float kFrom[] = {kRead, kSegments, kSpectra};
            static const float kTo[] = {kSegments, kSpectra, kCompared};
            job->report(kTexts[stage], kFrom[stage] + float(done) * (kTo[stage] - kFrom[stage]));
        };
    }
    // Cancelled does not derive from std::exception, so it passes both handlers below and reaches
    // the job's execute instead of becoming an error text.
    try {
        const WaveAnalysis::RealArray signal(samples, samples + count);
        WaveAnalysis analysis(signal, 32, uint32_t(rate), 1024, 0.04, monitor);
        const uint64_t frames = uint64_t(std::clamp(settings.maxFrames, 2, 16));
        const uint32_t frameSize = uint32_t(256) << std::clamp(settings.precision, 0, 3);
        // Anything outside 1..4 means mode 0.
        const uint32_t mode =
            settings.dissimilarity >= 1 && settings.dissimilarity <= 4 ? uint32_t(settings.dissimilarity) : 0u;
        const WaveAnalysis::IndexArray picks =
            analysis.analyseWave(frames, frameSize, settings.pitchOrAll ? 1 : 0, mode);
        cycles = analysis.extractCycles(picks, 0);
        positions = analysis.cyclePositions(picks);
    } catch (const WaveAnalysisKit::TooManySegments& e) {
        set.error = format("The wave holds %.0f periods, more than the %.0f the analysis takes (about 30 seconds "
                           "of a tone at 200 Hz). Import a shorter part of it.",
                           double(e.found), double(e.limit));
        return set;
    } catch (const std::exception& e) {
        set.error = e.what();
        return set;
    }
    std::vector<float> cycle;
    for (size_t i = 0; i < cycles.size(); ++i) {
        // The fits share the last 10 percent: before the third of four cycles this reports 95.
        if (job) job->report("Fitting the curves", kCompared + (100.0f - kCompared) * float(i) / float(cycles.size()));
        const auto& c = cycles[i];
        cycle.assign(c.begin(), c.end());
        set.curves.emplace_back();
        // The curve is fitted straight into the new last element, which is taken out again on
        // failure.
        if (!fit(pointList(cycle.data(), int64_t(cycle.size()), settings), settings, set.curves.back(),
                 job ? &job->cancelFlag() : nullptr)) {
            set.curves.pop_back();
            // A fit also fails when the cancel flag stopped it. Checking first throws in that
            // case, so fitFailed stands for a real failure.
            if (job) job->check();
            set.fitFailed = true;
        }
    }
    // Positions and curves are paired by index, which holds only while no period was skipped.
    // Otherwise the curves stay in the order they were fitted.
    if (positions.size() == set.curves.size()) {
        for (size_t i = 0; i < set.curves.size(); ++i) {
            const float p = positions[i] * 100.0f;
            OX_STD::print("Positions[ %d ] = %f", int(i), double(p));
            // The fraction becomes a whole percent by cutting: 0.379 gives 37. A position that is
            // not finite counts as 0, as converting it to an integer would be undefined.
            set.curves[i].morphPosition = std::isfinite(p) ? std::clamp(int32_t(std::trunc(p)), 0, 100) : 0;
        }
        // Stable, so curves cut to the same percent keep the order of the picks.
        std::stable_sort(set.curves.begin(), set.curves.end(),
                         [](const UnoSpline::Array& a, const UnoSpline::Array& b) {
                             return a.morphPosition < b.morphPosition;
                         });
    }
    return set;
}

bool readWave(const std::string& path, Wave& wave, std::string& problem) {
    auto file = std::make_unique<OX_WavData>();
    if (!readWavFile(*file, path.c_str()) || file->samples.getNumFrames() < 1 || !file->samples.getChannel(0)) {
        OX_STD::print("Can't load wavefile");
        problem = "The file could not be read as a wave.";
        return false;
    }
    const int64_t n = file->samples.getNumFrames();
    const int32_t rate = file->samples.getSampleRate();
    // A missing rate counts as 44100 for the length check only; wave.sampleRate keeps the value
    // from the file, and waveToCurveSet applies the same fallback itself. The check comes before
    // the samples are copied.
    const double seconds = double(n) / double(rate < 1 ? 44100 : rate);
    if (seconds > kMaxSeconds) {
        OX_STD::print("importWave: %d samples at %d Hz are too long", int(n), rate);
        problem = format("The wave is %.1f seconds long; waves of up to %.0f seconds can be imported. Import a "
                         "shorter part of it.",
                         seconds, kMaxSeconds);
        return false;
    }
    const float* first = file->samples.getChannel(0);
    wave.samples.assign(first, first + n);
    wave.sampleRate = rate;
    if (!normalise(wave.samples.data(), n)) {
        OX_STD::print("importWave: the wave holds samples that are not numbers");
        problem = "The wave holds samples that are not numbers.";
        wave.samples.clear();
        return false;
    }
    return true;
}

ImportJob::ImportJob(std::string path, const Settings& settings)
    : Job("Importing the wave"), path_(std::move(path)), settings_(settings) {}

// With wave already set, run skips the reading and path_ stays empty.
ImportJob::ImportJob(std::shared_ptr<const Wave> read, const Settings& settings)
    : Job("Importing the wave"), wave(std::move(read)), settings_(settings) {}

void ImportJob::run() {
    if (!wave) {
        report("Reading the wave", 0.0f);
        auto read = std::make_shared<Wave>();
        if (!readWave(path_, *read, problem)) return;
        // Published only after a successful read, so a non-null wave is complete and can be given
        // to a further ImportJob.
        wave = std::move(read);
    }
    check();
    const std::vector<float>& s = wave->samples;
    const int64_t n = int64_t(s.size());
    if (n < 2) return;
    if (n > kSingleFitLimit) {
        multiFrame = true;
        CurveSet set = waveToCurveSet(s.data(), n, wave->sampleRate, settings_, this);
        if (!set.error.empty()) {
            problem = set.error;
            return;
        }
        fitFailed = set.fitFailed;
        curves = std::move(set.curves);
        return;
    }
    report("Fitting the curve", kRead);
    auto fitted = std::make_unique<UnoSpline::Array>();
    const bool fittedWell = fit(pointList(s.data(), n, settings_), settings_, *fitted, &cancelFlag());
    // Must come before the result is judged: a cancelled fit returns false as well and would
    // otherwise be recorded as fitFailed.
    check();
    if (fittedWell)
        curves.push_back(*fitted);
    else
        fitFailed = true;
}

}  // namespace UNO_CurveImport
