/*
 * Cuts a signal into periods and picks some of them as wavetable cycles. The constructor does the
 * shared work in a fixed order: it checks, trims and normalizes the input, finds and refines the
 * segments, then computes the spectrogram. analyseWave returns indices into those segments, which
 * extractCycles turns into centred, peak-normalized cycles and cyclePositions into relative start
 * positions. Segment bounds refer to the trimmed signal, not to the input.
 */
#include "spline/analysis/WaveAnalysis.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

using namespace WaveAnalysisKit;

WaveAnalysisKit::TooManySegments::TooManySegments(size_t count, size_t most)
    : std::length_error("the signal has " + std::to_string(count) + " periods, more than the " +
                        std::to_string(most) + " an analysis takes"),
      found(count),
      limit(most) {}

WaveAnalysis::WaveAnalysis(const RealArray& input, uint32_t frames, uint32_t sampleRate, uint32_t fftLength,
                           double fraction, Monitor watch)
    : Fs_(sampleRate), alignFraction(fraction), maxFrames(frames), monitor(std::move(watch)) {
    // This must come first: it rejects empty and all-zero input, so the size() - 1 below cannot
    // wrap, both trimming loops stop at a non-zero sample, and largest is above 0.
    validateSignal(input, fftLength);
    double largest = 0.0;
    for (double v : input) largest = std::max(largest, std::fabs(v));
    size_t first = 0, last = input.size() - 1;
    while (input[first] == 0.0) ++first;
    while (input[last] == 0.0) --last;
    // The last non-zero sample is left out with the trailing silence.
    if (last <= first) throw std::runtime_error("Your Signal is digital silence, which is not particularily useful as wavetable");
    // The end is exclusive: {0, 3, -6, 2, 0} gives first 1 and last 3, keeps 3 and -6, and scales
    // them to 0.5 and -1.
    signal.assign(input.begin() + std::ptrdiff_t(first), input.begin() + std::ptrdiff_t(last));
    for (double& v : signal) v /= largest;
    segmentPeriods();
    refineBoundaries();
    // A maxSegments of 0 means no limit. The test precedes the spectrogram, so a refused signal
    // does not pay for it.
    if (monitor.maxSegments > 0 && segments.size() > monitor.maxSegments)
        throw TooManySegments(segments.size(), monitor.maxSegments);
    computeSpectrogram(fftLength);
    dissFrameSize = 0;
}

void WaveAnalysis::validateSignal(const RealArray& input, uint32_t fftLength) const {
    if (Fs_ < 1 || fftLength < 1) throw std::runtime_error("Your Fs_ or FFTLen are below 1, which is illegal");
    for (double v : input)
        if (!std::isfinite(v))
            throw std::runtime_error("Your Signal contains NaNs or inf values, which is generally considered a bad move");
    // Empty input also ends here, since none_of is true for an empty range.
    if (std::none_of(input.begin(), input.end(), [](double v) { return v != 0.0; }))
        throw std::runtime_error("Your Signal is digital silence, which is not particularily useful as wavetable");
}

WaveAnalysis::IndexArray WaveAnalysis::analyseWave(uint64_t frameCount, uint32_t frameSize, int pitchOrAll,
                                                   uint32_t mode) {
    if (frameSize != spectrogram.rows) computeSpectrogram(frameSize);
    // The smallest limit wins: 256 frames asked of 100 segments with maxFrames 64 gives 64.
    const uint64_t n = std::min<uint64_t>({frameCount, segments.size(), maxFrames});
    switch (mode) {
        case 0: return selectTotal(n, pitchOrAll, frameSize);
        case 1: return runSelectionMode(selectBlockwise, n, pitchOrAll);
        case 2: return runSelectionMode(selectSequential, n, pitchOrAll);
        case 3: return runSelectionMode(selectRecursive, n, pitchOrAll);
        default: return runSelectionMode(selectMiddlePoint, n, pitchOrAll);
    }
}

std::vector<RealArray> WaveAnalysis::extractCycles(const IndexArray& indices, uint32_t targetLength) const {
    std::vector<RealArray> cycles;
    for (uint64_t index : indices) {
        if (index >= segments.size()) {
            // An empty cycle holds the place of an index out of range, so results still line up
            // with indices.
            cycles.emplace_back();
            continue;
        }
        const Segment& seg = segments[size_t(index)];
        RealArray cycle(signal.begin() + std::ptrdiff_t(seg.start), signal.begin() + std::ptrdiff_t(seg.end));
        if (targetLength != 0) cycle = fourierResample(cycle, targetLength);
        // The map works directly on cycle's storage, so the changes below need no copying back.
        Eigen::Map<Eigen::ArrayXd> c(cycle.data(), Eigen::Index(cycle.size()));
        if (c.size() > 0) {
            // The mean goes before the peak is taken: {2, 6} becomes {-2, 2} and then {-1, 1}.
            c -= c.mean();
            // A constant cycle is all zeros now: it stays as it is.
            const double peak = c.abs().maxCoeff();
            if (peak > 0.0) c /= peak;
        }
        cycles.push_back(std::move(cycle));
    }
    return cycles;
}

// Gives one position per index, as a fraction of the trimmed signal's length; an index out of
// range gives 0, the same as a segment at the very start.
std::vector<float> WaveAnalysis::cyclePositions(const IndexArray& indices) const {
    std::vector<float> positions;
    const float N = float(signal.size());
    for (uint64_t index : indices)
        positions.push_back(index < segments.size() ? float(segments[size_t(index)].start) / N : 0.0f);
    return positions;
}
