// Cutting the signal into period-long segments: the pitch is followed from
// window to window, each new pair of segments is shifted to where it
// correlates best with the previous one, and every segment's ends are then
// moved until the samples at its two ends nearly match.
#include <Eigen/Dense>

#include <algorithm>
#include <cmath>

#include "spline/analysis/WaveAnalysis.h"

using WaveAnalysisKit::detectPitch;
using WaveAnalysisKit::fourierResample;
using WaveAnalysisKit::RealArray;

namespace {

// Halves away from zero.
inline int64_t nearest(double v) { return int64_t(std::round(v)); }

// The end is exclusive, and both positions must lie within the signal: nothing is checked here.
RealArray slice(const RealArray& s, uint64_t start, uint64_t end) {
    return RealArray(s.begin() + std::ptrdiff_t(start), s.begin() + std::ptrdiff_t(end));
}

// Zero mean and unit Euclidean norm (a constant stays zero).
void centreAndNormalise(Eigen::Map<Eigen::ArrayXd> v) {
    if (v.size() == 0) return;
    v -= v.mean();
    const double norm = std::sqrt((v * v).sum());
    if (norm > 0.0) v /= norm;
}

}  // namespace

// A period of 441 at fraction 0.04 gives 17.64, so 18 samples. A period of 20 gives only 0.8, and
// the search widens to 19, almost a whole period. Periods below 1 give -1, which alignLastPair
// takes as nothing to search.
int64_t WaveAnalysis::maxAlignShift(double period, double fraction) {
    const double h = period * fraction;
    return h > 1.0 ? int64_t(std::ceil(h)) : int64_t(std::floor(period)) - 1;
}

// Appends to segments and pitched in step, so index i means the same segment in both; it clears
// neither, so both must be empty beforehand.
void WaveAnalysis::segmentPeriods() {
    const uint64_t N = signal.size();
    // Starts from a 25 Hz period (1764 samples at 44100 Hz) or a quarter of a shorter signal,
    // whose first window of 3.5 periods then covers 0.875 N.
    const double Z0 = std::min(0.25 * double(N), double(Fs_) / 25.0);
    double P = Z0;
    double fEst = double(Fs_) / Z0;
    uint64_t pos = 0;
    const auto append = [&](uint64_t start, uint64_t end, bool isPitched) {
        segments.push_back({start, end});
        pitched.push_back(isPitched);
    };

    while (double(N) > double(pos) + std::ceil(3.5 * P)) {
        monitor(Monitor::Segmenting, double(pos) / double(N));
        const uint64_t W = uint64_t(std::ceil(3.5 * P));
        // The lowest pitch allowed is 0.55 of the last estimate, so the period may grow to about
        // 1.8 times its former length: from 100 Hz the search reaches down to 55 Hz.
        auto [period, pitch] = detectPitch(slice(signal, pos, pos + W), Fs_, 0.55 * fEst);
        bool isPitched;
        if (period != 0.0) {
            fEst = pitch;
            P = period;
            isPitched = true;
        } else {
            // Second try without relying on the estimate: a window of 3.5 periods of 25 Hz, cut
            // off at the signal's end.
            const uint64_t W2 = std::min<uint64_t>(uint64_t(std::trunc(3.5 * double(Fs_) / 25.0)), N - pos);
            std::tie(period, pitch) = detectPitch(slice(signal, pos, pos + W2), Fs_, 25.0);
            if (period != 0.0) {
                P = period;
                isPitched = true;
            } else {
                isPitched = false;
                // Without a pitch the cutting goes on at the last segment's length, or at 2048
                // samples when there is none yet.
                if (!segments.empty()) {
                    P = double(segments.back().end - segments.back().start);
                } else {
                    P = 2048.0;
                    fEst = double(Fs_) / 2048.0;
                }
            }
        }
        const uint64_t e1 = pos + uint64_t(std::max<int64_t>(1, nearest(P)));
        if (e1 >= N) break;
        // Rounded from 2P rather than from twice the rounded P, so the error does not add up: P =
        // 100.4 gives ends at 100 and 201.
        const uint64_t e2 = pos + uint64_t(std::max<int64_t>(2, nearest(2.0 * P)));
        if (e2 >= N) {
            append(pos, e1, isPitched);
            pos = e1;
            break;
        }
        append(pos, e1, isPitched);
        append(e1, e2, isPitched);
        // The first pair has no earlier segment to be matched with. Aligning keeps the lengths, so
        // P becomes the whole length of the last segment.
        if (alignFraction > 0.0 && segments.size() >= 4) {
            alignLastPair(P);
            P = double(segments.back().end - segments.back().start);
        }
        // Read after the alignment, so the next pair starts at the shifted end.
        pos = segments.back().end;
    }

    // The loop stops with up to about 3.5 periods left; up to three more segments of the last
    // period fill them, unaligned and with the last segment's pitched flag.
    const int64_t L = std::max<int64_t>(1, nearest(P));
    for (int k = 0; k < 3 && pos + uint64_t(L) < N; ++k) {
        append(pos, pos + uint64_t(L), pitched.empty() ? false : bool(pitched.back()));
        pos += uint64_t(L);
    }
}

void WaveAnalysis::alignLastPair(double P) {
    const size_t n = segments.size();
    if (n < 3) return;
    Segment& A = segments[n - 2];
    Segment& B = segments[n - 1];
    const Segment& R = segments[n - 3];
    const uint64_t N = signal.size();

    RealArray X = slice(signal, R.start, R.end);
    // The reference is stretched to a longer period but not shrunk to a shorter one; each
    // candidate is then resampled to its length, so the two can be multiplied sample by sample.
    if (P > double(X.size())) X = fourierResample(X, size_t(std::max<int64_t>(1, nearest(P))));
    centreAndNormalise(Eigen::Map<Eigen::ArrayXd>(X.data(), Eigen::Index(X.size())));
    const Eigen::Map<const Eigen::ArrayXd> x(X.data(), Eigen::Index(X.size()));

    const int64_t maxShift = maxAlignShift(P, alignFraction);
    if (maxShift < 0) return;
    const uint64_t length = B.end - B.start;
    // Only a strictly larger value wins, so a constant stretch, which correlates to 0, leaves the
    // pair in place.
    double best = 0.0;
    int64_t bestShift = 0;
    // No shift moves the pair's start below the signal's first sample.
    const int64_t firstShift = std::max(-maxShift, -int64_t(A.start));
    for (int64_t s = firstShift; s <= maxShift; ++s) {
        // Larger shifts would only reach further past the end.
        if (int64_t(B.end) + s > int64_t(N)) break;
        const uint64_t from = uint64_t(int64_t(B.start) + s);
        RealArray Y = fourierResample(slice(signal, from, from + length), X.size());
        centreAndNormalise(Eigen::Map<Eigen::ArrayXd>(Y.data(), Eigen::Index(Y.size())));
        // The absolute value lets a match of inverted polarity count as much as an upright one.
        const double c = std::fabs((x * Eigen::Map<const Eigen::ArrayXd>(Y.data(), Eigen::Index(Y.size()))).sum());
        if (c > best) {
            best = c;
            bestShift = s;
        }
    }
    // One shift for both keeps A's end on B's start.
    A.start = uint64_t(int64_t(A.start) + bestShift);
    A.end = uint64_t(int64_t(A.end) + bestShift);
    B.start = uint64_t(int64_t(B.start) + bestShift);
    B.end = uint64_t(int64_t(B.end) + bestShift);
}

void WaveAnalysis::refineBoundaries() {
    const uint64_t N = signal.size();
    if (N == 0) return;
    double m = 0.0;
    for (double v : signal) m = std::max(m, std::fabs(v));
    // Ends may lie one past the last sample: they are read at the last one.
    const auto at = [&](uint64_t i) { return signal[std::min(i, N - 1)]; };
    for (Segment& seg : segments) {
        uint64_t s = std::min(seg.start, N - 1), e = seg.end;
        bool moved = false;
        // Ends may differ by 0.1 % of the signal's peak. Each step must strictly shrink the
        // difference, so the loop ends; it only widens the segment, and neighbours may come to
        // overlap.
        while (std::fabs(at(s) - at(e)) > 0.001 * m) {
            bool changed = false;
            if (e < N - 1 && std::fabs(at(e) - at(s)) > std::fabs(at(e + 1) - at(s))) {
                ++e;
                moved = true;
                changed = true;
            }
            if (s > 0 && std::fabs(at(e) - at(s)) > std::fabs(at(e) - at(s - 1))) {
                --s;
                changed = true;
            }
            if (!changed) break;
        }
        seg.start = s;
        // A moved end is stored two past the sample it stopped at, within the signal: stopping at
        // 503 gives 505.
        seg.end = std::min(moved ? e + 2 : e, N);
    }
}
