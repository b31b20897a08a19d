#pragma once
// The analysis that turns a mono signal into a few representative single
// cycles for a wavetable. Construction validates, normalises and trims the
// signal, cuts it into period-long segments following the pitch, and gives
// every segment a magnitude spectrum; analyseWave then picks segments by one
// of five selection modes, and extractCycles hands them back as zero-mean,
// peak-normalised cycles.
//
//   WaveAnalysis a(samples, 32, 44100, 1024, 0.04);  // throws on bad input
//   auto picks = a.analyseWave(8, 1024, 1, 0);
//   auto cycles = a.extractCycles(picks, 0);
//   auto positions = a.cyclePositions(picks);
//
// Invalid input throws std::runtime_error with a fixed English message; the
// modes "Blockwise" and "Sequential" throw std::invalid_argument when there
// are fewer candidates than frames.
//
// A long analysis (tens of seconds of sound) takes seconds: a Monitor given
// to the constructor hears how far it has got and may stop it by throwing.
//
// Threads: everything runs on the calling thread and nothing is global but
// the FFT planner lock, so an analysis may run on a worker. One object is
// not for two threads at once (analyseWave may rebuild its members).
#include <complex>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace WaveAnalysisKit {

// Watches an analysis from the thread that runs it.
struct Monitor {
    enum Stage : int { Segmenting = 0, Spectra = 1, Comparing = 2 };
    // Called now and then (every few milliseconds at most) with the stage
    // and the share of it done, 0..1. It may throw to stop the analysis: the
    // exception leaves the constructor or analyseWave as thrown.
    std::function<void(Stage, double)> report;
    // A signal cut into more segments than this (0: any number) ends the
    // construction with TooManySegments before any spectrum is made: the
    // spectra and the comparison of every pair grow with their number.
    size_t maxSegments = 0;

    void operator()(Stage stage, double done) const {
        if (report) report(stage, done);
    }
};

// Thrown by the construction when the monitor's segment limit is exceeded.
struct TooManySegments : std::length_error {
    TooManySegments(size_t found, size_t limit);
    size_t found, limit;
};

using RealArray = std::vector<double>;
using ComplexArray = std::vector<std::complex<double>>;
using IndexArray = std::vector<uint64_t>;

// A dense matrix of doubles stored column after column.
struct ColumnMatrix {
    uint32_t rows = 0;
    size_t cols = 0;
    std::vector<double> values;

    double* column(size_t c) { return values.data() + c * rows; }
    const double* column(size_t c) const { return values.data() + c * rows; }
};

// --- FFT routines ---
// Normalisation codes: 'f' puts 1/n on the forward transform, 'b' on the
// backward one, anything else 1/sqrt(n) on each; n is the real length.

// n/2 + 1 bins of the real signal (one zero bin for an empty one).
ComplexArray rfftNorm(const RealArray& x, char norm);
// 2m - 2 samples of the Hermitian spectrum whose first m bins are given.
RealArray irfftNorm(const ComplexArray& X, char norm);
// The signal resampled to `length` samples by editing its spectrum; a
// sinusoid keeps its amplitude.
RealArray fourierResample(const RealArray& x, size_t length);

// --- pitch ---
// (period in samples, pitch in Hz) of a window, or (0, 0): a difference
// function normalised by its running mean, the first dip under a ladder of
// thresholds, refined by a parabola.
std::pair<double, double> detectPitch(const RealArray& window, uint32_t sampleRate, double fmin);

// --- spectra ---
// One weight per bin of a 2a-point transform: the A-weighting power of the
// third-octave band the bin falls in, shared among the band's bins.
RealArray aWeightingPerBin(uint32_t bins, uint32_t sampleRate);
// Sum over bins of w * max(u, v) / min(u, v).
double spectralDissimilarity(const double* u, const double* v, const RealArray& w);
// Calls visit(i, j, d) with the dissimilarity d of columns i and j for every
// pair lo <= i < j <= hi, in the order of i, then j. The values are computed
// a few rows at a time, every later column passing those rows once while
// they stay in cache, rather than once for every row: with thousands of
// columns the comparison is bound by memory otherwise. `row` (may be empty)
// hears each i before its pairs are visited.
void forEachPair(const ColumnMatrix& columns, const RealArray& w, uint64_t lo, uint64_t hi,
                 const std::function<void(uint64_t i, uint64_t j, double d)>& visit,
                 const std::function<void(uint64_t i)>& row = {});

// --- selection ---
// Indices ordered by ascending value, ties by ascending index.
IndexArray argsortStable(const RealArray& values);
// Mode functions: candidate numbers picked from the candidate columns. The
// monitor (may be null) hears the comparison's progress.
IndexArray selectBlockwise(const ColumnMatrix& columns, const RealArray& w, uint64_t n, const Monitor* monitor = nullptr);
IndexArray selectSequential(const ColumnMatrix& columns, const RealArray& w, uint64_t n,
                            const Monitor* monitor = nullptr);
IndexArray selectRecursive(const ColumnMatrix& columns, const RealArray& w, uint64_t n, const Monitor* monitor = nullptr);
IndexArray selectMiddlePoint(const ColumnMatrix& columns, const RealArray& w, uint64_t n,
                             const Monitor* monitor = nullptr);

}  // namespace WaveAnalysisKit

class WaveAnalysis {
public:
    using RealArray = WaveAnalysisKit::RealArray;
    using IndexArray = WaveAnalysisKit::IndexArray;
    using ModeFunction = IndexArray (*)(const WaveAnalysisKit::ColumnMatrix&, const RealArray&, uint64_t,
                                        const WaveAnalysisKit::Monitor*);
    using Monitor = WaveAnalysisKit::Monitor;

    struct Segment {
        uint64_t start;  // first sample
        uint64_t end;    // one past the last sample
    };

    WaveAnalysis(const RealArray& signal, uint32_t maxFrames, uint32_t sampleRate, uint32_t fftLength,
                 double alignFraction, Monitor monitor = {});

    // Picks at most min(frameCount, segments, maxFrames) segments: mode 0
    // "Total", 1 "Blockwise", 2 "Sequential", 3 "Recursive", 4 and above
    // "MiddlePoint". pitchOrAll 1 takes every segment as a candidate, 0 the
    // pitched ones.
    IndexArray analyseWave(uint64_t frameCount, uint32_t frameSize, int pitchOrAll, uint32_t mode);
    // The segments' samples (resampled when targetLength is not 0), zero
    // mean and peak 1 (a constant cycle stays unscaled).
    std::vector<RealArray> extractCycles(const IndexArray& indices, uint32_t targetLength) const;
    // Each segment's start as a fraction of the signal.
    std::vector<float> cyclePositions(const IndexArray& indices) const;

    // The largest alignment shift searched for a period (shifts -s .. s).
    static int64_t maxAlignShift(double period, double alignFraction);

    // --- steps, public for their callers and tests ---
    void validateSignal(const RealArray& input, uint32_t fftLength) const;
    void segmentPeriods();
    void alignLastPair(double period);
    void refineBoundaries();
    void computeSpectrogram(uint32_t frameSize);
    void computeTotalDissVectors(const RealArray& w);
    // selector 1: all segments, 0: the pitched ones; anything else is logged
    // and gives an empty vector.
    RealArray get_TotalDissVector(int selector);
    IndexArray selectTotal(uint64_t n, int pitchOrAll, uint32_t frameSize);
    IndexArray runSelectionMode(ModeFunction mode, uint64_t n, int pitchOrAll);

    std::vector<Segment> segments;
    RealArray totalDissAll;
    RealArray totalDissPitched;
    uint32_t dissFrameSize = 0;
    std::vector<bool> pitched;
    RealArray signal;
    uint32_t Fs_ = 0;
    double alignFraction = 0.0;
    WaveAnalysisKit::ColumnMatrix spectrogram;
    uint32_t maxFrames = 0;
    Monitor monitor;

private:
    IndexArray pitchedSegments() const;
};
