// The data graph's analyser: the engine's packed transform output turned
// into magnitudes, the frequency range mapped logarithmically onto pixel
// columns (a cubic through neighbouring bins where a column is narrower than
// a bin, the loudest bin where it is wider), a per-column peak hold and the
// label columns. Transform size, sample rate and bin reads are bounded on
// the copy; the column and label tables never grow with the width.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#include "OX_View/Controls/graphs/OX_View_DataGraph.h"
#include "OrvexFrame/dsp/OX_math.h"
#include "OrvexFrame/object/OX_Types.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

constexpr int32_t kDefaultRate = 44100;
constexpr int32_t kDefaultSize = 2048;
constexpr int32_t kMinSize = 128;
constexpr int32_t kLabelSpacing = 23;
constexpr float kDbFactor = 6.0377364f;
// Process-wide counters, shared by the graph controls. Starting at 0 lets the first message of
// each kind through at once.
int32_t missingCountdown = 0, rateCountdown = 0, sizeCountdown = 0;

// True once in 101 calls for each countdown.
bool letThrough(int32_t& countdown) {
    const bool log = countdown < 1;
    // 101 drops to 100 below, so the next 100 calls stay silent.
    if (log) countdown = 101;
    --countdown;
    return log;
}

}  // namespace

// Powers of two come out nearly exact: for v = 1 the exponent term is -1 and the quadratic gives
// 1, so 0 dB; v = 0.5 gives about -6.04. The negated test sends NaN to -160 as well.
float OX_View_DataGraph::fastDb(float v) {
    if (!(v >= 1e-8f)) return -160.0f;
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const int32_t e = static_cast<int32_t>((bits >> 23) & 0xff);
    const float m = 1.0f + static_cast<float>(bits & 0x7fffff) / 8388608.0f;
    return (static_cast<float>(e - 128) + (-m / 3.0f + 2.0f) * m - 2.0f / 3.0f) * kDbFactor;
}

void OX_View_DataGraph::calculateSpectrumPath() {
    const OX_parameter* p = getParamInfo(kPortSpectrum);
    if (!p) {
        OX_STD::print("GraphType == GraphType_AnalyserSpectrum2048 but no parameter");
        return;
    }
    // maxValue is the parameter's size in bytes here; a smaller one cannot hold the block, so the
    // curve is emptied.
    if (p->maxValue < static_cast<float>(kSpectrumBytes)) {
        OX_STD::print("OX_View_DataGraph %s Param 3 / %s is wrong type", name, p->longName);
        pathCount[0] = 0;
        return;
    }
    // Columns and labels stop at their tables, whatever the width.
    const int32_t w = std::clamp(static_cast<int32_t>(std::max(bounds.w, 0.0f)), 0, kMaxColumns);
    // One slot stays free for the end marker: w = 230 gives 10 labels at columns 12, 35, 58 and so
    // on, while w = 1024 is held at 31.
    labelCount = std::min(w / kLabelSpacing, kLabelSlots - 1);
    if (labelCount > 0) {
        const float c = static_cast<float>(w) / static_cast<float>(labelCount);
        for (int32_t i = 0; i < labelCount; ++i)
            labelColumn[i] = static_cast<int32_t>(std::floor((static_cast<float>(i) + 0.5f) * c + 0.5f));
        // Lies beyond the widest column table, so a search for the next label column stops here.
        labelColumn[labelCount] = 100000;
    }
    std::array<float, kSpectrumValues> spectrum;
    int32_t rate = kDefaultRate, N = 8192;
    spectrumName[0] = 0;
    if (!copyBlock(kPortSpectrum, kSpectrumBytes, kSpectrumBytes)) {
        if (letThrough(missingCountdown)) {
            OX_STD::print("Spectrum = NULL");
            OX_STD::print("No spectrum available; drawing straight line in data graph.");
        }
        // Magnitude 1 is 0 dB in each bin, which puts a flat line at the middle height.
        spectrum.fill(1.0f);
    } else {
        const uint8_t* block = blockCopy.data();
        int32_t size;
        std::memcpy(&size, block, 4);
        std::memcpy(&rate, block + 4, 4);
        if (rate < 10000 || rate > 300000) {
            if (letThrough(rateCountdown))
                OX_STD::print("sample rate %d in spectrum out of bounds. Set to %f default.", rate,
                              static_cast<double>(kDefaultRate));
            rate = kDefaultRate;
        } else if (maxFrequency > static_cast<float>(rate) / 2) {
            // Half the rate is the last bin: E below then comes to N / 2 at most. At 44100 the
            // limit is 22050, so the default 21000 stays.
            maxFrequency = static_cast<float>(rate) / 2;
        }
        std::memcpy(spectrum.data(), block + 8, sizeof spectrum);
        N = size;
        if (N < kMinSize) {
            if (letThrough(sizeCountdown))
                OX_STD::print("numSamples %d in spectrum out of bounds. Set to 2048 default.", size);
            N = kDefaultSize;
        }
        // The block holds 8192 values and the conversion wants pairs.
        N = std::min(N, kSpectrumValues) & ~1;
        OX_math::magnitudeSpectrum(spectrum.data(), N);
        std::memcpy(spectrumName, block + kSpectrumNameOffset, sizeof spectrumName - 1);
        spectrumName[sizeof spectrumName - 1] = 0;
    }
    // Only the first N/2 entries are magnitudes.
    const int32_t bins = N / 2;
    // The clamp lets the cubic ask for a neighbour before the first or after the last bin and get
    // the edge bin.
    auto magnitude = [&](int32_t i) { return spectrum[static_cast<size_t>(std::clamp(i, 0, bins - 1))]; };
    // Width of a bin in Hz, which turns the frequency limits into fractional bin positions: 44100
    // / 2048 is 21.53 Hz, so 50 Hz lies at bin 2.32.
    const float f = static_cast<float>(rate) / static_cast<float>(N);
    const float S = minFrequency / f, E = maxFrequency / f;
    // The negated tests also catch NaN. This return leaves the path counts as they were.
    if (!(S > 0) || S > 500 || !(E >= S) || !std::isfinite(E)) {
        OX_STD::print("DataGraph Error: startBin %f, endBin %f", static_cast<double>(S), static_cast<double>(E));
        return;
    }
    if (w < 1) return;
    // Each column multiplies the bin position by g, so w columns lead from S to E. With S = 2.32,
    // E = 975 and w = 1000, g is about 1.006 and a column grows to a whole bin near bin 165.
    const float g = std::pow(E / S, 1.0f / static_cast<float>(w));
    int32_t j = 0;
    auto hold = [&](int32_t x, float level) {
        spectrumLevel[x] = level;
        // A louder level replaces the peak at once; otherwise the peak stays until its age reaches
        // the limit and then drops to the current level.
        if (level > spectrumPeak[x] || spectrumPeakAge[x] >= kPeakHoldCalculations) {
            spectrumPeak[x] = level;
            spectrumPeakAge[x] = 0;
        } else {
            ++spectrumPeakAge[x];
        }
    };
    // Interpolated columns, while a column is narrower than a bin.
    float b = S;
    int32_t x = 0;
    const int32_t s0 = static_cast<int32_t>(S);
    float y0 = fastDb(magnitude(s0 - 1)), y1 = fastDb(magnitude(s0)), y2 = fastDb(magnitude(s0 + 1)), y3 = 0;
    // Here s0 is 0, so bin 0 and its clamped neighbour take the level of bin 1 and the constant
    // part does not bend the start of the curve.
    if (S < 1) y0 = y1 = y2;
    float c0 = 0, c1 = 0, c2 = 0, c3 = 0;
    int32_t previousBin = -1;
    while (true) {
        const int32_t bin = static_cast<int32_t>(b);
        if (bin != previousBin) {
            y3 = fastDb(magnitude(std::min(bin, 1021) + 2));
            // Catmull-Rom cubic over four levels: t = 0 gives y1, the level of this bin, and t = 1
            // gives y2, the next one, so the pieces join without a step.
            c0 = y1;
            c1 = (y2 - y0) / 2;
            c2 = y0 - 2.5f * y1 + 2 * y2 - 0.5f * y3;
            c3 = -0.5f * y0 + 1.5f * y1 - 1.5f * y2 + 0.5f * y3;
            // Shifting by one place is enough because the loop goes on only while a step is
            // shorter than one bin, so no bin is skipped.
            y0 = y1;
            y1 = y2;
            y2 = y3;
            previousBin = bin;
        }
        const float t = b - static_cast<float>(bin);
        hold(x, c0 + t * c1 + t * t * c2 + t * t * t * c3);
        if (j < labelCount && x == labelColumn[j]) labelFrequency[j++] = f * b;
        const float next = g * b;
        const bool more = next - b < 1 && x + 1 < w;
        b = next;
        ++x;
        if (!more) break;
    }
    // Peak-picked columns, where a column spans a bin or more.
    for (; x < w; ++x) {
        const int32_t i0 = std::clamp(static_cast<int32_t>(b), 0, bins - 1);
        b = g * b;
        const int32_t i1 = std::clamp(static_cast<int32_t>(b), 0, bins);
        // Bin i0 is read even when the column ends inside it. From 400.2 to 402.6 bins 400 and 401
        // count, and 402 is left to the next column.
        float loudest = magnitude(i0);
        for (int32_t i = i0 + 1; i < i1; ++i) loudest = std::max(loudest, magnitude(i));
        hold(x, fastDb(loudest));
        // b has already moved on, so the label takes the frequency at the right edge of its
        // column.
        if (j < labelCount && labelColumn[j] <= x) labelFrequency[j++] = f * b;
    }
    const float range = rangeDb > 0 ? rangeDb : 48.0f;
    // Pixels per dB, with 9 pixels kept free at the bottom. Height 201 and range 48 give k = 4 and
    // middle 96, so +24 dB lies at y = 0 and -24 dB at 192. Louder levels are not clipped here.
    const float k = (bounds.h - 9) / range;
    const float middle = std::round(k * range / 2);
    for (int32_t i = 0; i < w; ++i) points[static_cast<size_t>(i)] = {static_cast<float>(i), middle - spectrumLevel[i] * k};
    pathStart[0] = 0;
    pathCount[0] = w;
    pathEnd = w;
    pathKind = kPolylines;
}
