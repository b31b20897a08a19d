// The five ways of picking frames: the most typical segments ("Total"), one
// per block ("Blockwise", "Sequential"), or breadth-first splitting of
// ranges at the most dissimilar segment ("Recursive", "MiddlePoint"),
// thinned out to the frames asked for.
#include <Eigen/Dense>

#include <algorithm>
#include <deque>
#include <numeric>
#include <stdexcept>

#include "spline/analysis/WaveAnalysis.h"

namespace WaveAnalysisKit {

namespace {

struct Range {
    uint64_t lo, hi;  // inclusive
};

double dissimilarity(const ColumnMatrix& columns, const RealArray& w, uint64_t i, uint64_t j) {
    return spectralDissimilarity(columns.column(size_t(i)), columns.column(size_t(j)), w);
}

// The lowest-numbered candidate with the largest value in lo..hi.
uint64_t argmax(const RealArray& D, uint64_t lo, uint64_t hi) {
    uint64_t best = lo;
    for (uint64_t k = lo + 1; k <= hi; ++k)
        if (D[k] > D[best]) best = k;
    return best;
}

// The splitting modes may pick a few more than n before they reduce: the
// share stays at 1.
void report(const Monitor* monitor, double done) {
    if (monitor) (*monitor)(Monitor::Comparing, std::min(done, 1.0));
}

// D[k] for every member: the sum of its dissimilarities to the others.
// `share` is the part of the whole comparison this range stands for, from
// `before` on (for the monitor).
void pairSums(const ColumnMatrix& columns, const RealArray& w, RealArray& D, uint64_t lo, uint64_t hi,
              const Monitor* monitor = nullptr, double before = 0.0, double share = 0.0) {
    for (uint64_t k = lo; k <= hi; ++k) D[k] = 0.0;
    const double size = double(hi - lo + 1);
    forEachPair(
        columns, w, lo, hi,
        [&D](uint64_t i, uint64_t j, double d) {
            D[i] += d;
            D[j] += d;
        },
        [&](uint64_t i) {
            const double left = double(hi + 1 - i) / size;
            report(monitor, before + share * (1.0 - left * left));
        });
}

// Block g of m candidates in n blocks: the first m % n blocks one longer.
Range block(uint64_t m, uint64_t n, uint64_t g) {
    const uint64_t b = m / n, r = m % n;
    return {g * b + std::min(g, r), (g + 1) * b + std::min(g + 1, r) - 1};
}

void requireBlocks(uint64_t m, uint64_t n) {
    if (m < n) throw std::invalid_argument("The Signal is too short for this mode");
}

// Thins the picks of the splitting modes out to n: the picks most unlike
// their neighbours stay, in ascending order. At most n picks stay as made.
IndexArray reduce(const ColumnMatrix& columns, const RealArray& w, IndexArray chosen, uint64_t n) {
    const size_t K = chosen.size();
    if (K <= n) return chosen;
    if (n == 0) return {};
    std::sort(chosen.begin(), chosen.end());
    RealArray S(K, 0.0);
    S[0] = 2.0 * dissimilarity(columns, w, chosen[0], chosen[1]);
    S[K - 1] = 2.0 * dissimilarity(columns, w, chosen[K - 1], chosen[K - 2]);
    for (size_t j = 1; j + 1 < K; ++j)
        S[j] = dissimilarity(columns, w, chosen[j - 1], chosen[j]) + dissimilarity(columns, w, chosen[j], chosen[j + 1]);
    const IndexArray order = argsortStable(S);
    IndexArray keep(order.end() - std::ptrdiff_t(n), order.end());
    std::sort(keep.begin(), keep.end());
    IndexArray result;
    for (uint64_t position : keep) result.push_back(chosen[size_t(position)]);
    return result;
}

// Breadth-first splitting: each range gives one pick; its two sides are
// queued (when they have two members or more) until more than n picks exist.
template <class Pick>
void splitRanges(std::deque<Range>& queue, IndexArray& chosen, uint64_t n, Pick pick) {
    while (!queue.empty()) {
        const Range r = queue.front();
        queue.pop_front();
        const uint64_t p = pick(r);
        chosen.push_back(p);
        if (chosen.size() > n) continue;
        if (p >= r.lo + 2) queue.push_back({r.lo, p - 1});
        if (r.hi >= p + 2) queue.push_back({p + 1, r.hi});
    }
}

}  // namespace

IndexArray argsortStable(const RealArray& values) {
    IndexArray order(values.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](uint64_t a, uint64_t b) { return values[a] < values[b]; });
    return order;
}

IndexArray selectBlockwise(const ColumnMatrix& columns, const RealArray& w, uint64_t n, const Monitor* monitor) {
    const uint64_t m = columns.cols;
    if (m == 0 || n == 0) return {};
    requireBlocks(m, n);
    RealArray D(m, 0.0);
    IndexArray picks;
    for (uint64_t g = 0; g < n; ++g) {
        const Range b = block(m, n, g);
        pairSums(columns, w, D, b.lo, b.hi, monitor, double(g) / double(n), 1.0 / double(n));
        picks.push_back(argmax(D, b.lo, b.hi));
    }
    return picks;
}

IndexArray selectSequential(const ColumnMatrix& columns, const RealArray& w, uint64_t n, const Monitor* monitor) {
    const uint64_t m = columns.cols;
    if (m == 0 || n == 0) return {};
    requireBlocks(m, n);
    RealArray D(m, 0.0);
    IndexArray picks;
    const Range first = block(m, n, 0);
    // The first block's pairs are most of the work.
    pairSums(columns, w, D, first.lo, first.hi, monitor, 0.0, 0.5);
    picks.push_back(argmax(D, first.lo, first.hi));
    for (uint64_t g = 1; g < n; ++g) {
        report(monitor, 0.5 + 0.5 * double(g) / double(n));
        const Range b = block(m, n, g);
        for (uint64_t h = b.lo; h <= b.hi; ++h) D[h] = dissimilarity(columns, w, picks.back(), h);
        picks.push_back(argmax(D, b.lo, b.hi));
    }
    return picks;
}

IndexArray selectRecursive(const ColumnMatrix& columns, const RealArray& w, uint64_t n, const Monitor* monitor) {
    const uint64_t m = columns.cols;
    if (m == 0 || n == 0) return {};
    RealArray D(m, 0.0);
    IndexArray chosen;
    std::deque<Range> queue{{0, m - 1}};
    // The whole range comes first and costs as much as all the later ones
    // together, about.
    bool first = true;
    splitRanges(queue, chosen, n, [&](const Range& r) {
        const double later = 0.5 + 0.5 * double(chosen.size()) / double(n + 1);
        pairSums(columns, w, D, r.lo, r.hi, monitor, first ? 0.0 : later, first ? 0.5 : 0.0);
        first = false;
        return argmax(D, r.lo, r.hi);
    });
    return reduce(columns, w, chosen, n);
}

IndexArray selectMiddlePoint(const ColumnMatrix& columns, const RealArray& w, uint64_t n, const Monitor* monitor) {
    const uint64_t m = columns.cols;
    if (m == 0 || n == 0) return {};
    if (m < 3) {
        // No inner range to split: the candidates as they are.
        IndexArray all(std::min(m, n));
        std::iota(all.begin(), all.end(), 0);
        return all;
    }
    RealArray D(m, 0.0);
    IndexArray chosen{0, m - 1};
    std::deque<Range> queue{{1, m - 2}};
    splitRanges(queue, chosen, n, [&](const Range& r) {
        report(monitor, double(chosen.size()) / double(n + 1));
        for (uint64_t k = r.lo; k <= r.hi; ++k)
            D[k] = dissimilarity(columns, w, r.lo - 1, k) + dissimilarity(columns, w, r.hi + 1, k);
        return argmax(D, r.lo, r.hi);
    });
    return reduce(columns, w, chosen, n);
}

}  // namespace WaveAnalysisKit

using namespace WaveAnalysisKit;

WaveAnalysis::IndexArray WaveAnalysis::pitchedSegments() const {
    IndexArray list;
    for (size_t i = 0; i < pitched.size(); ++i)
        if (pitched[i]) list.push_back(i);
    return list;
}

WaveAnalysis::IndexArray WaveAnalysis::selectTotal(uint64_t n, int pitchOrAll, uint32_t frameSize) {
    if (dissFrameSize != frameSize) {
        computeTotalDissVectors(aWeightingPerBin(frameSize, Fs_));
        dissFrameSize = frameSize;
    }
    const RealArray v = get_TotalDissVector(pitchOrAll);
    const IndexArray order = argsortStable(v);
    n = std::min<uint64_t>(n, order.size());
    IndexArray result(order.end() - std::ptrdiff_t(n), order.end());
    if (pitchOrAll == 0) {
        const IndexArray list = pitchedSegments();
        for (uint64_t& r : result) r = list[size_t(r)];
    }
    return result;
}

WaveAnalysis::IndexArray WaveAnalysis::runSelectionMode(ModeFunction mode, uint64_t n, int pitchOrAll) {
    const RealArray w = aWeightingPerBin(spectrogram.rows, Fs_);
    if (pitchOrAll == 1) return mode(spectrogram, w, n, &monitor);
    const IndexArray list = pitchedSegments();
    ColumnMatrix candidates;
    candidates.rows = spectrogram.rows;
    candidates.cols = list.size();
    for (uint64_t segment : list)
        candidates.values.insert(candidates.values.end(), spectrogram.column(size_t(segment)),
                                 spectrogram.column(size_t(segment)) + spectrogram.rows);
    IndexArray picks = mode(candidates, w, n, &monitor);
    for (uint64_t& p : picks) p = list[size_t(p)];
    return picks;
}
