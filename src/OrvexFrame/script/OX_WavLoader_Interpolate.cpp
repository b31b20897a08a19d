// Interpolate: intermediate frames between two key frames of a table.
//
// Switch and Crossfade mix samples; Spectrum mixes magnitudes and turns the
// phases the shorter way round; ZeroPhase mixes magnitudes with every phase
// at zero; Morph1 and Morph2 split both spectra into peaks (partials with the
// shape of their region) and a residual, pair the peaks of the two frames,
// glide each pair in frequency on a log scale while crossfading, and mix the
// residuals. Morph1 pairs peaks in order of frequency (highest first), Morph2
// in order of strength.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>

#include "OrvexFrame/dsp/OX_math.h"
#include "OrvexFrame/script/OX_WavLoader.h"
#include "OrvexFrame/std/OX_STD.h"

namespace {

using OX_Blend::fourCC;
using Peak = OX_WavLoader::Peak;

constexpr int32_t N = OX_WavLoader::kSamplesPerFrame;
constexpr int32_t H = N / 2;  // harmonics
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
constexpr float kHalfPi = 1.5707964f;
constexpr double kDecibelToLn = 0.11512925464970228;  // ln(10) / 20

constexpr uint32_t kInterpolationSpectrum = fourCC('s', 'p', 'e', 'c');
constexpr uint32_t kZeroPhase = fourCC('z', 'e', 'r', 'o');
constexpr uint32_t kMorph1 = fourCC('f', 'm', 'n', 't');
constexpr uint32_t kMorph2 = fourCC('p', 'e', 'a', 'k');

// A distance weight is infinite when two pitches sit exactly one octave
// apart; held finite so the shares of a peak stay numbers.
constexpr float kMaxWeight = 1.0e6f;

// The phase a fraction f of the way from pa to pb, the shorter way round.
float turnPhase(float pa, float pb, float f) {
    float d = pb - pa;
    if (std::fabs(d) > kPi) d = d >= 0.0f ? d - kTwoPi : d + kTwoPi;
    float p = pa + f * d;
    if (p < -kPi) p += kTwoPi;
    if (p > kPi) p -= kTwoPi;
    return p;
}

// The peaks and the residual of one end frame.
struct PeakFrame {
    float row[H];    // magnitudes (harmonic 0 cleared); after extraction the residual
    float store[N];  // the extracted shapes, one after another
    Peak peaks[OX_WavLoader::kMaxPeaks];
    int32_t found = 0;
    int32_t kept = 0;
    float dc = 0.0f;  // twice the mean, signed
};

struct Work {
    alignas(16) float spectrum[N];
    float magA[H], phaseA[H], magB[H], phaseB[H];
    PeakFrame a, b;
    float layer[N];
    float outMag[H], outPhase[H];
};

// Peaks of a magnitude row (m[0] is 0; harmonics from 1023 on read as 0).
// Runs of non-zero harmonics form groups; within a group neighbouring peaks
// share the harmonics between them with tapers that add up to 1.
int32_t detectPeaks(const float* m, Peak* peaks, int32_t capacity) {
    float prev = 0.0f;
    bool rising = true;
    float candidate = 1.0f;
    bool groupOpen = true;  // no peak since the last zero
    int32_t lastZero = 0;
    int32_t n = 0;
    for (int32_t e = 1; e <= H - 1; ++e) {
        const float v = e <= H - 2 ? m[e] : 0.0f;
        if (rising && prev > v) {
            if (n == capacity) break;
            Peak& p = peaks[n];
            p = Peak{};
            p.bin = int32_t(candidate);
            p.pitch = float(std::log(double(candidate)) / 0.6931471805599453);
            p.magnitude = m[p.bin];
            p.rightStep = 0.0f;
            p.regionEnd = e;
            if (groupOpen) {
                p.leftStep = 0.0f;
                p.regionStart = lastZero + 1;
                groupOpen = false;
            } else {
                Peak& q = peaks[n - 1];
                const int32_t d = std::max(1, p.bin - q.bin);
                q.rightStep = 1.0f / float(d);
                q.regionEnd = p.bin - 1;
                p.leftStep = 1.0f / float(d);
                p.regionStart = q.bin + 1;
            }
            ++n;
            rising = false;
        }
        if (v == 0.0f) {
            if (groupOpen) {
                lastZero = e;
                continue;
            }
            peaks[n - 1].regionEnd = e - 1;
            lastZero = e;
            rising = true;
            groupOpen = true;
        }
        if (v > prev) {
            candidate = float(e);
            rising = true;
        } else if (v == prev && rising) {
            candidate += 0.5f;  // a flat top centres the peak
        }
        prev = v;
    }
    return n;
}

// Detects, selects and extracts the peaks of one frame; leaves the residual
// in the row.
void analysePeaks(PeakFrame& pf, const float* magnitudes, float dc, bool byBin, float threshold, int32_t snippets) {
    std::memcpy(pf.row, magnitudes, sizeof pf.row);
    pf.row[0] = 0.0f;
    pf.dc = dc;
    pf.found = detectPeaks(pf.row, pf.peaks, OX_WavLoader::kMaxPeaks);

    std::stable_sort(pf.peaks, pf.peaks + pf.found,
                     [](const Peak& x, const Peak& y) { return x.magnitude > y.magnitude; });
    const int32_t limit = std::clamp(snippets, 0, pf.found);
    pf.kept = 0;
    while (pf.kept < limit && !(pf.peaks[pf.kept].magnitude < threshold)) ++pf.kept;
    if (byBin)
        std::stable_sort(pf.peaks, pf.peaks + pf.kept, [](const Peak& x, const Peak& y) { return x.bin > y.bin; });

    // Every shape is cut from the untouched row before any is subtracted:
    // neighbouring regions overlap, their tapers sharing the harmonics.
    std::memset(pf.store, 0, sizeof pf.store);
    int32_t place = 1;
    for (int32_t k = 0; k < pf.kept; ++k) {
        Peak& p = pf.peaks[k];
        const int32_t length = p.regionEnd - p.regionStart;
        OX_WavLoader::addPeakShape(pf.store + place, pf.row, float(p.bin - p.regionStart), p, 1.0f, p.regionEnd + 1);
        p.sourceStart = p.regionStart;
        p.bin = place + (p.bin - p.regionStart);
        p.regionStart = place;
        p.regionEnd = place + length;
        p.leftStep = p.rightStep = 0.0f;
        place += length + 2;  // one empty value between shapes
    }
    for (int32_t k = 0; k < pf.kept; ++k) {
        const Peak& p = pf.peaks[k];
        for (int32_t j = 0; j <= p.regionEnd - p.regionStart; ++j) pf.row[p.sourceStart + j] -= pf.store[p.regionStart + j];
    }
}

float weightOf(const Peak& p, const Peak& q, int32_t weighting) {
    auto distance = [&] { return std::min(std::fabs(1.0f / (p.pitch + 1.0f - q.pitch)), kMaxWeight); };
    switch (weighting) {
        case 1: return p.magnitude;
        case 2: return distance();
        case 3: return distance() * p.magnitude;
        default: return 1.0f;
    }
}

float shareOf(float w, float sum) { return sum > 0.0f && std::isfinite(sum) ? w / sum : 0.0f; }

float glidePosition(const Peak& a, const Peak& b, float f) { return std::exp2(a.pitch + f * (b.pitch - a.pitch)); }

// The peaks of `many` glide towards peaks of `few` (matched in list order,
// spread evenly); a peak of `few` matched by several is shared among them in
// proportion to their weights, while each peak of `many` fades with its own
// gain. Positions always run from A's peak to B's.
void renderShared(Work& w, PeakFrame& many, PeakFrame& few, bool manyIsA, float f, int32_t weighting) {
    const int32_t nMany = many.kept, nFew = few.kept;
    const float step = nFew == 1 ? 0.0f : float(nFew - 1) / float(nMany - 1);
    const float gainMany = manyIsA ? 1.0f - f : f;
    const float gainFew = manyIsA ? f : 1.0f - f;
    for (int pass = 0; pass < 2; ++pass) {
        float position = 0.0f;
        for (int32_t k = 0; k < nMany; ++k) {
            int32_t j = int32_t(position + 0.5f);
            position += step;
            if (j >= nFew) {
                if (!manyIsA && pass == 0) OX_STD::print("going past peaksInA %d vs %d", j, nFew);
                j = nFew - 1;
            }
            Peak& p = many.peaks[k];
            Peak& q = few.peaks[j];
            const float weight = weightOf(p, q, weighting);
            if (pass == 0) {
                ++q.matchCount;
                q.weightSum += weight;
                continue;
            }
            const float x = manyIsA ? glidePosition(p, q, f) : glidePosition(q, p, f);
            OX_WavLoader::addPeakShape(w.layer, many.store, x, p, gainMany, N);
            OX_WavLoader::addPeakShape(w.layer, few.store, x, q, gainFew * shareOf(weight, q.weightSum), N);
        }
    }
}

// Renders the peaks of both frames into the layer for the fraction f.
void renderPeaks(Work& w, float f, int32_t weighting) {
    PeakFrame& A = w.a;
    PeakFrame& B = w.b;
    const int32_t nA = A.kept, nB = B.kept;
    for (PeakFrame* pf : {&A, &B}) {
        for (int32_t k = 0; k < pf->kept; ++k) {
            pf->peaks[k].matchCount = 0;
            pf->peaks[k].weightSum = 0.0f;
        }
    }
    float* layer = w.layer;
    auto add = [layer](const PeakFrame& from, const Peak& p, float position, float gain) {
        OX_WavLoader::addPeakShape(layer, from.store, position, p, gain, N);
    };

    if (nA == 0 || nB == 0) {
        // Peaks without a partner fade out (or in) where they stand.
        for (int32_t k = 0; k < nA; ++k) add(A, A.peaks[k], glidePosition(A.peaks[k], A.peaks[k], f), 1.0f - f);
        for (int32_t k = 0; k < nB; ++k) add(B, B.peaks[k], glidePosition(B.peaks[k], B.peaks[k], f), f);
        return;
    }
    if (nA == nB) {
        for (int32_t k = 0; k < nA; ++k) {
            const float x = glidePosition(A.peaks[k], B.peaks[k], f);
            add(A, A.peaks[k], x, 1.0f - f);
            add(B, B.peaks[k], x, f);
        }
        return;
    }
    if (nB < nA) renderShared(w, A, B, true, f, weighting);
    else renderShared(w, B, A, false, f, weighting);
}

}  // namespace

void OX_WavLoader::addPeakShape(float* out, const float* s, float x0, const Peak& r, float g, int32_t limit) {
    auto addAt = [out, limit](float x, float y) {
        const int32_t t = int32_t(x);
        const float frac = x - float(t);
        if (t >= 0 && t < limit) out[t] += (1.0f - frac) * y;
        if (t + 1 >= 0 && t + 1 < limit) out[t + 1] += frac * y;
    };
    if (r.bin >= r.regionStart) {
        float x = x0, taper = 1.0f;
        for (int32_t j = r.bin;;) {
            addAt(x, g * taper * s[j]);
            if (j == 0) break;
            x -= 1.0f;
            if (x < 0.0f) break;
            --j;
            taper -= r.leftStep;
            if (j < r.regionStart) break;
        }
    }
    if (r.bin < r.regionEnd) {
        float x = x0 + 1.0f, taper = 1.0f - r.rightStep;
        for (int32_t i = r.bin;;) {
            addAt(x, g * taper * s[i + 1]);
            if (i + 2 >= limit) break;
            x += 1.0f;
            if (x > float(limit)) break;
            ++i;
            taper -= r.rightStep;
            if (i >= r.regionEnd) break;
        }
    }
}

void OX_WavLoader::interpolateFrames() {
    const int32_t n = std::abs(endFrame - startFrame);
    if (n < 2) return;
    const int32_t direction = endFrame > startFrame ? 1 : -1;
    const float* frameA = frameOf(targetTable, startFrame);
    const float* frameB = frameOf(targetTable, endFrame);

    auto work = std::make_unique<Work>();
    Work& w = *work;
    fft.FFT(11, frameA, w.spectrum);
    const float dcA = w.spectrum[0];
    OX_math::magnitudePhaseSpectrum(w.magA, w.phaseA, w.spectrum, N);
    fft.FFT(11, frameB, w.spectrum);
    const float dcB = w.spectrum[0];
    OX_math::magnitudePhaseSpectrum(w.magB, w.phaseB, w.spectrum, N);

    const uint32_t type = interpolationType;
    const bool morph = type == kMorph1 || type == kMorph2;
    if (morph) {
        // The analysis does not depend on the fraction: made once for all frames.
        const float threshold = float(std::exp(double(interpolationThreshold) * kDecibelToLn));
        analysePeaks(w.a, w.magA, dcA, type == kMorph1, threshold, snippets);
        analysePeaks(w.b, w.magB, dcB, type == kMorph1, threshold, snippets);
    }

    // Fractions step by 1 / (n + 1): frame k of the span gets about k / (n + 1).
    const float increment = 1.0f / float(n + 1);
    float f = 0.0f;
    for (int32_t k = 1; k < n; ++k) {
        f += increment;
        float* out = frameOf(targetTable, startFrame + k * direction);
        if (type == kInterpolationSpectrum || type == kZeroPhase) {
            for (int32_t h = 0; h < H; ++h) {
                w.outMag[h] = w.magA[h] + f * (w.magB[h] - w.magA[h]);
                w.outPhase[h] = type == kInterpolationSpectrum ? turnPhase(w.phaseA[h], w.phaseB[h], f) : 0.0f;
            }
            if (type == kZeroPhase) w.outMag[0] = 0.0f;
        } else if (morph) {
            for (int32_t h = 1; h < H; ++h) w.outMag[h] = w.a.row[h] + f * (w.b.row[h] - w.a.row[h]);
            std::memset(w.layer, 0, sizeof w.layer);
            renderPeaks(w, f, weighting);
            for (int32_t h = 1; h < H; ++h) {
                w.outMag[h] += w.layer[h];
                w.outPhase[h] = turnPhase(w.phaseA[h], w.phaseB[h], f);
            }
            // The mean keeps its sign (the spectra's DC magnitudes alone
            // would turn a negative offset positive).
            const float dc = dcA + f * (dcB - dcA);
            w.outMag[0] = std::fabs(dc);
            w.outPhase[0] = dc >= 0.0f ? kHalfPi : -kHalfPi;
        } else {
            // Switch, Crossfade and any other type.
            for (int32_t i = 0; i < N; ++i) out[i] = frameA[i] + f * (frameB[i] - frameA[i]);
            continue;
        }
        OX_math::polarToSpectrum(w.spectrum, w.outMag, w.outPhase, N);
        w.spectrum[H] = 0.0f;
        fft.inverseFFT(11, w.spectrum, out);
    }
}
