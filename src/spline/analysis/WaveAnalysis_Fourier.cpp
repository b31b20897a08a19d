// Spectral frames of the segments, the A-weighting of their bins and the
// weighted dissimilarity of two frames, with the per-segment totals that
// the "Total" selection ranks.
#include <Eigen/Dense>

#include <algorithm>
#include <cmath>

#include "OrvexFrame/std/OX_STD.h"
#include "spline/analysis/WaveAnalysis.h"

namespace WaveAnalysisKit {

namespace {

// Third-octave centre frequencies (Hz) and A-weights (dB), used as listed.
struct Band {
    double centre, dB;
};
// Centres must ascend, because aWeightingPerBin walks the table once without stepping back. The
// last entry takes the bins above the 20 kHz band.
constexpr Band kAWeighting[] = {
    {6.3, -85.4},   {8, -77.6},    {10, -70.4},   {12.5, -63.6}, {16, -56.4},   {20, -50.5},   {25, -44.7},
    {31.5, -39.4},  {40, -34.6},   {50, -30.2},   {63, -26.2},   {80, -22.5},   {100, -19.1},  {125, -16.1},
    {160, -13.4},   {200, -10.9},  {250, -8.6},   {315, -6.6},   {400, -4.8},   {500, -3.2},   {630, -1.9},
    {800, -0.8},    {1000, 0.0},   {1250, 0.6},   {1600, 1.0},   {2000, 1.2},   {2500, 1.3},   {3150, 1.2},
    {4000, 1.0},    {5000, 0.5},   {6300, -0.1},  {8000, -1.1},  {10000, -2.5}, {12500, -4.3}, {16000, -6.6},
    {20000, -9.3},  {96000, -90.0},
};
constexpr size_t kBands = sizeof kAWeighting / sizeof kAWeighting[0];
// The upper edge of a band: its centre times 10^(1/20).
constexpr double kEdgeFactor = 1.1220184543019633;

// sin(pi i / (L - 1))^2; a one-point window is 1.
double hann(size_t i, size_t L) {
    if (L < 2) return 1.0;
    const double s = std::sin(M_PI * double(i) / double(L - 1));
    return s * s;
}

}  // namespace

// Bins and bands both rise in frequency, so one index into the table serves the whole walk. With
// 1024 bins at 44100 Hz the spacing is 21.53 Hz: bin 1 falls in the 20 Hz band (upper edge 22.44)
// and bin 2, at 43.07 Hz, in the 40 Hz band; the bands between them get no bin.
RealArray aWeightingPerBin(uint32_t bins, uint32_t sampleRate) {
    static_assert(kBands == 37, "the A-weighting table has 37 bands");
    RealArray w(bins, 0.0);
    std::vector<int64_t> band(bins, -1);
    std::vector<uint32_t> members(kBands, 0);
    size_t b = 0;
    for (uint32_t k = 0; k < bins; ++k) {
        const double f = double(k) * double(sampleRate) / (2.0 * double(bins));
        while (b < kBands && kAWeighting[b].centre * kEdgeFactor < f) ++b;
        if (b == kBands) break;  // above the last band (sample rates over 215 kHz): no weight
        band[k] = int64_t(b);
        ++members[b];
    }
    // A second pass, since a band's power can be shared out only once all its bins are counted.
    for (uint32_t k = 0; k < bins; ++k) {
        if (band[k] < 0) continue;
        const Band& B = kAWeighting[size_t(band[k])];
        w[k] = std::pow(10.0, B.dB / 10.0) / double(members[size_t(band[k])]);
    }
    return w;
}

// Symmetric in u and v. Equal columns give the sum of w, the minimum, not 0. Both columns need
// w.size() values above zero, which the floor in computeSpectrogram provides.
double spectralDissimilarity(const double* u, const double* v, const RealArray& w) {
    const Eigen::Index n = Eigen::Index(w.size());
    const Eigen::Map<const Eigen::ArrayXd> U(u, n), V(v, n), W(w.data(), n);
    return (W * U.max(V) / U.min(V)).sum();
}

void forEachPair(const ColumnMatrix& columns, const RealArray& w, uint64_t lo, uint64_t hi,
                 const std::function<void(uint64_t, uint64_t, double)>& visit,
                 const std::function<void(uint64_t)>& row) {
    // A range of one column has no pairs, but its row is still announced.
    if (hi <= lo || hi >= columns.cols) {
        if (row && hi == lo) row(lo);
        return;
    }
    // Rows per tile: their columns (8 KB each at 1024 bins) stay in cache.
    constexpr uint64_t kTile = 32;
    const uint64_t width = hi - lo + 1;
    // One line of `width` values per row of the tile, reused by each tile, so memory grows with
    // the columns and not with their square.
    std::vector<double> d(size_t(kTile * width));
    for (uint64_t first = lo; first <= hi; first += kTile) {
        const uint64_t last = std::min(first + kTile - 1, hi);
        // Column j is the outer loop so that it meets all rows of the tile while it is loaded; i <
        // j leaves out the lower triangle inside the tile.
        for (uint64_t j = first + 1; j <= hi; ++j)
            for (uint64_t i = first; i <= last && i < j; ++i)
                d[size_t((i - first) * width + (j - lo))] =
                    spectralDissimilarity(columns.column(size_t(i)), columns.column(size_t(j)), w);
        for (uint64_t i = first; i <= last; ++i) {
            if (row) row(i);
            for (uint64_t j = i + 1; j <= hi; ++j) visit(i, j, d[size_t((i - first) * width + (j - lo))]);
        }
    }
}

}  // namespace WaveAnalysisKit

using namespace WaveAnalysisKit;

// Keeps bins 0 to a - 1 of a 2a-point transform, leaving out the Nyquist bin, so rows line up with
// aWeightingPerBin(a).
void WaveAnalysis::computeSpectrogram(uint32_t a) {
    spectrogram.rows = a;
    spectrogram.cols = segments.size();
    spectrogram.values.assign(size_t(a) * segments.size(), 0.0);
    const size_t length = 2 * size_t(a);
    for (size_t c = 0; c < segments.size(); ++c) {
        if (c % 16 == 0) monitor(Monitor::Spectra, double(c) / double(segments.size()));
        const Segment& seg = segments[c];
        const size_t L = size_t(seg.end - seg.start);
        RealArray y(signal.begin() + std::ptrdiff_t(seg.start), signal.begin() + std::ptrdiff_t(seg.end));
        // With a = 1024, a segment of 3000 samples is resampled to 2048, while one of 441 keeps
        // its samples and gets 1607 zeros behind it. The window spans only the real samples, so
        // the padding starts where the signal has already faded to zero.
        if (L > length) {
            y = fourierResample(y, length);
            for (size_t i = 0; i < length; ++i) y[i] *= hann(i, length);
        } else {
            for (size_t i = 0; i < L; ++i) y[i] *= hann(i, L);
        }
        y.resize(length, 0.0);
        const ComplexArray X = rfftNorm(y, 's');
        double* column = spectrogram.column(c);
        double largest = 0.0;
        for (size_t k = 0; k < a; ++k) largest = std::max(largest, column[k] = std::abs(X[k]));
        // A silent segment has no shape: it becomes the floor everywhere.
        for (size_t k = 0; k < a; ++k) column[k] = largest > 0.0 ? column[k] / largest : 1e-7;
    }
    // The floor keeps the division in spectralDissimilarity finite: with peaks at 1, no bin's
    // ratio exceeds 1e7.
    for (double& v : spectrogram.values) v = std::max(v, 1e-7);
}

void WaveAnalysis::computeTotalDissVectors(const RealArray& w) {
    const size_t n = segments.size();
    totalDissAll.assign(n, 0.0);
    RealArray pitchedTotals(n, 0.0);
    if (n > 1)
        forEachPair(
            spectrogram, w, 0, n - 1,
            [&](uint64_t c, uint64_t i, double D) {
                // Each pair is visited once, so its value counts for both members.
                totalDissAll[c] += D;
                totalDissAll[i] += D;
                // Pitched totals leave out pairs with an unpitched member, so unpitched segments
                // cannot sway the ranking among the pitched.
                if (pitched[c] && pitched[i]) {
                    pitchedTotals[c] += D;
                    pitchedTotals[i] += D;
                }
            },
            [&](uint64_t c) {
                // Row c holds n - c - 1 of the n (n - 1) / 2 pairs.
                const double left = double(n - c) / double(n);
                // For 1000 segments, row 500 reports 1 - 0.5 * 0.5 = 0.75: the early rows are the
                // long ones.
                monitor(Monitor::Comparing, 1.0 - left * left);
            });
    // Entry k belongs to the k-th pitched segment, not to segment k; selectTotal maps it back
    // through pitchedSegments.
    totalDissPitched.clear();
    for (size_t c = 0; c < n; ++c)
        if (pitched[c]) totalDissPitched.push_back(pitchedTotals[c]);
    for (RealArray* v : {&totalDissAll, &totalDissPitched}) {
        if (v->empty()) continue;
        const double M = *std::max_element(v->begin(), v->end());
        // Turns the order round so that the most typical segment scores highest: totals 10, 6, 8
        // become 0.1, 4.1, 2.1. selectTotal takes its picks from the top end.
        for (double& x : *v) x = 1.01 * M - x;
    }
}

RealArray WaveAnalysis::get_TotalDissVector(int selector) {
    // Filled totals are returned as they are, even after the spectrogram was rebuilt;
    // dissFrameSize records the frame size they belong to.
    if (totalDissAll.empty()) {
        computeTotalDissVectors(aWeightingPerBin(spectrogram.rows, Fs_));
        dissFrameSize = spectrogram.rows;
    }
    switch (selector) {
        case 1: return totalDissAll;
        case 0: return totalDissPitched;
        default:
            OX_STD::print("get_TotalDissVector: missing case!");
            return {};
    }
}
