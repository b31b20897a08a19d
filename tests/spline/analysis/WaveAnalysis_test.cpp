#include "spline/analysis/WaveAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "OrvexFrame/std/LogCapture.h"

namespace {

using namespace WaveAnalysisKit;

RealArray sine(size_t length, double period, double amplitude = 0.8) {
    RealArray s(length);
    for (size_t i = 0; i < length; ++i) s[i] = amplitude * std::sin(2 * M_PI * double(i) / period + 0.3);
    return s;
}

std::string messageOf(const RealArray& signal, uint32_t rate, uint32_t fft) {
    try {
        WaveAnalysis a(signal, 32, rate, fft, 0.04);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

TEST(WaveAnalysis, RefusesUnusableSignals) {
    const std::string silence = "Your Signal is digital silence, which is not particularily useful as wavetable";
    const std::string nan = "Your Signal contains NaNs or inf values, which is generally considered a bad move";
    const std::string rate = "Your Fs_ or FFTLen are below 1, which is illegal";
    EXPECT_EQ(messageOf(RealArray(100, 0.0), 44100, 1024), silence);
    EXPECT_EQ(messageOf({}, 44100, 1024), silence);
    RealArray spike(100, 0.0);
    spike[40] = 0.5;
    EXPECT_EQ(messageOf(spike, 44100, 1024), silence);  // trimmed to nothing
    RealArray withNaN(100, 0.0);
    withNaN[2] = NAN;
    withNaN[50] = 1.0;
    EXPECT_EQ(messageOf(withNaN, 44100, 1024), nan);
    withNaN[2] = INFINITY;
    EXPECT_EQ(messageOf(withNaN, 44100, 1024), nan);
    EXPECT_EQ(messageOf(withNaN, 0, 1024), rate);  // before the samples are looked at
    EXPECT_EQ(messageOf(sine(1000, 100), 44100, 0), rate);
}

TEST(WaveAnalysis, NormalisesAndTrims) {
    RealArray s{0, 0, 0, 0.5};
    s.insert(s.end(), 10, 0.1);
    s.insert(s.end(), {0.25, 0, 0});
    WaveAnalysis a(s, 32, 44100, 64, 0.04);
    ASSERT_EQ(a.signal.size(), 11u);
    EXPECT_DOUBLE_EQ(a.signal[0], 1.0);
    for (size_t i = 1; i < 11; ++i) EXPECT_DOUBLE_EQ(a.signal[i], 0.2);
}

TEST(WaveAnalysis, SegmentsASteadySine) {
    WaveAnalysis a(sine(44100 * 5, 100), 32, 44100, 1024, 0.04);
    ASSERT_GT(a.segments.size(), 2000u);
    EXPECT_EQ(a.segments.front().start, 0u);
    size_t hundred = 0;
    for (size_t i = 0; i < a.segments.size(); ++i) {
        EXPECT_TRUE(a.pitched[i]) << i;
        hundred += a.segments[i].end - a.segments[i].start == 100 ? 1 : 0;
        EXPECT_LE(a.segments[i].end, a.signal.size());
    }
    EXPECT_GE(hundred, a.segments.size() - 4);  // all but the boundary-refined ends
    EXPECT_EQ(WaveAnalysis::maxAlignShift(100, 0.04), 4);
    EXPECT_EQ(WaveAnalysis::maxAlignShift(25, 0.04), 24);
    EXPECT_EQ(WaveAnalysis::maxAlignShift(26, 0.04), 2);

    // Seven samples: no main loop, the tail cuts three unpitched segments
    // (before the boundary refinement moves their ends).
    WaveAnalysis tiny({0.1, 0.5, -0.3, 0.9, -0.2, 0.4, 0.7, 0.2}, 32, 44100, 64, 0.04);
    ASSERT_EQ(tiny.signal.size(), 7u);
    tiny.segments.clear();
    tiny.pitched.clear();
    tiny.segmentPeriods();
    ASSERT_EQ(tiny.segments.size(), 3u);
    for (uint64_t i = 0; i < 3; ++i) {
        EXPECT_FALSE(tiny.pitched[i]);
        EXPECT_EQ(tiny.segments[i].start, 2 * i);
        EXPECT_EQ(tiny.segments[i].end, 2 * i + 2);
    }
}

TEST(WaveAnalysis, BoundaryRefinementAndAlignmentStayInside) {
    WaveAnalysis a(sine(4000, 50), 32, 44100, 64, 0.04);
    const uint64_t N = a.signal.size();
    // Ends at and beyond the last sample are read there and kept inside.
    a.segments = {{0, 37}, {N - 30, N}, {N - 10, N}};
    a.refineBoundaries();
    for (const auto& s : a.segments) {
        EXPECT_LE(s.end, N);
        EXPECT_LE(s.start, s.end);
    }
    // A pair starting at 0 is never shifted below it.
    a.segments = {{0, 50}, {0, 50}, {50, 100}};
    a.alignLastPair(50);
    EXPECT_EQ(a.segments[1].start, 0u);
}

TEST(WaveAnalysis, SpectraAndWeights) {
    const RealArray w = aWeightingPerBin(1024, 44100);
    ASSERT_EQ(w.size(), 1024u);
    EXPECT_NEAR(w[0], std::pow(10.0, -85.4 / 10), 1e-18);  // the 6.3 Hz band's only bin
    // The bins of one band share its weight: 1 kHz, 0 dB, spans 891..1122 Hz.
    double band1000 = 0;
    for (size_t k = 0; k < 1024; ++k) {
        const double f = double(k) * 44100.0 / 2048.0;
        if (f > 800 * 1.1220184543019633 && f <= 1000 * 1.1220184543019633) band1000 += w[k];
    }
    EXPECT_NEAR(band1000, 1.0, 1e-12);

    WaveAnalysis a(sine(8000, 80), 32, 44100, 256, 0.04);
    ASSERT_EQ(a.spectrogram.rows, 256u);
    ASSERT_EQ(a.spectrogram.cols, a.segments.size());
    for (size_t c = 0; c < a.spectrogram.cols; ++c) {
        double largest = 0;
        for (uint32_t k = 0; k < 256; ++k) {
            EXPECT_GE(a.spectrogram.column(c)[k], 1e-7);
            largest = std::max(largest, a.spectrogram.column(c)[k]);
        }
        EXPECT_DOUBLE_EQ(largest, 1.0);
    }
    const RealArray w256 = aWeightingPerBin(256, 44100);
    const double sum = std::accumulate(w256.begin(), w256.end(), 0.0);
    EXPECT_NEAR(spectralDissimilarity(a.spectrogram.column(1), a.spectrogram.column(1), w256), sum, 1e-9);

    // A silent segment and one-sample segments: finite columns at the floor.
    a.signal.assign(a.signal.size(), 0.0);
    a.segments.push_back({10, 11});
    a.pitched.push_back(false);
    a.computeSpectrogram(64);
    for (double v : a.spectrogram.values) {
        EXPECT_TRUE(std::isfinite(v));
        EXPECT_GE(v, 1e-7);
    }
    velorin::test::StderrPieces log;
    EXPECT_TRUE(a.get_TotalDissVector(5).empty());
    EXPECT_NE(log.text().find("get_TotalDissVector: missing case!"), std::string::npos);
}

// Columns of m candidates where candidate k's spectrum is k-shaped.
ColumnMatrix columnsOf(const std::vector<double>& heights) {
    ColumnMatrix c;
    c.rows = 4;
    c.cols = heights.size();
    for (double h : heights) c.values.insert(c.values.end(), {1.0, h, 1e-7 + h * h, 0.5});
    return c;
}

TEST(WaveAnalysis, SelectionModes) {
    const RealArray w{1, 1, 1, 1};
    // Identical candidates: every argmax falls on the first member, which
    // shows the block starts 0, 4, 7.
    const ColumnMatrix same = columnsOf(std::vector<double>(10, 0.5));
    EXPECT_EQ(selectBlockwise(same, w, 3), (IndexArray{0, 4, 7}));
    EXPECT_EQ(selectSequential(same, w, 3), (IndexArray{0, 4, 7}));
    EXPECT_EQ(selectBlockwise(columnsOf(std::vector<double>(6, 0.5)), w, 6), (IndexArray{0, 1, 2, 3, 4, 5}));
    EXPECT_THROW(selectBlockwise(columnsOf({0.1, 0.2}), w, 3), std::invalid_argument);
    EXPECT_THROW(selectSequential(columnsOf({0.1, 0.2}), w, 3), std::invalid_argument);

    // Recursive on five: the first pick splits into pairs, one-member
    // ranges are never queued, so fewer picks come back, in pick order.
    const ColumnMatrix five = columnsOf({0.1, 0.2, 0.9, 0.3, 0.15});
    const IndexArray recursive = selectRecursive(five, w, 5);
    EXPECT_LT(recursive.size(), 5u);
    EXPECT_EQ(recursive.front(), 2u);
    // MiddlePoint: ends first; a reduction returns ascending candidates.
    const IndexArray middle = selectMiddlePoint(columnsOf({0.1, 0.9, 0.2}), w, 3);
    EXPECT_EQ(middle, (IndexArray{0, 2, 1}));
    const IndexArray reduced = selectMiddlePoint(columnsOf({0.1, 0.9, 0.2}), w, 2);
    ASSERT_EQ(reduced.size(), 2u);
    EXPECT_LT(reduced[0], reduced[1]);
    EXPECT_EQ(selectMiddlePoint(columnsOf({0.1, 0.9}), w, 4), (IndexArray{0, 1}));
    for (auto mode : {selectBlockwise, selectSequential, selectRecursive, selectMiddlePoint})
        EXPECT_TRUE(mode(ColumnMatrix{4, 0, {}}, w, 3, nullptr).empty());
    EXPECT_EQ(argsortStable({0.5, 0.1, 0.5, 0.1}), (IndexArray{1, 3, 0, 2}));
}

TEST(WaveAnalysis, SelectionOverPitchedSegments) {
    WaveAnalysis a(sine(20000, 100), 32, 44100, 64, 0.04);
    // Eight segments of which 1, 4 and 6 are pitched.
    a.segments.resize(8);
    for (uint64_t i = 0; i < 8; ++i) a.segments[i] = {i * 100, i * 100 + 100};
    a.pitched = {false, true, false, false, true, false, true, false};
    a.computeSpectrogram(64);
    EXPECT_EQ(a.runSelectionMode(selectBlockwise, 3, 0), (IndexArray{1, 4, 6}));
    EXPECT_THROW(a.runSelectionMode(selectBlockwise, 4, 0), std::invalid_argument);
    // "Total" asked for more than there are candidates returns them all.
    IndexArray total = a.selectTotal(5, 0, 64);
    std::sort(total.begin(), total.end());
    EXPECT_EQ(total, (IndexArray{1, 4, 6}));
    EXPECT_EQ(a.selectTotal(8, 1, 64).size(), 8u);
}

TEST(WaveAnalysis, AnalysesAndExtractsCycles) {
    // A saw gliding in pitch, then a silent stretch, then a sine.
    RealArray s;
    double phase = 0;
    for (size_t i = 0; i < 9000; ++i) {
        phase += (110.0 + 200.0 * double(i) / 9000.0) / 44100.0;
        s.push_back(0.7 * (2 * (phase - std::floor(phase)) - 1));
    }
    s.insert(s.end(), 3000, 0.0);
    const RealArray tail = sine(5000, 120);
    s.insert(s.end(), tail.begin(), tail.end());
    WaveAnalysis a(s, 32, 44100, 512, 0.04);
    EXPECT_GT(a.segments.size(), 40u);
    EXPECT_TRUE(std::count(a.pitched.begin(), a.pitched.end(), false) > 0);  // the silent stretch
    for (uint32_t mode : {0u, 1u, 2u, 3u, 4u, 9u}) {
        for (int pitchOrAll : {0, 1}) {
            const IndexArray first = a.analyseWave(8, 512, pitchOrAll, mode);
            EXPECT_LE(first.size(), 8u);
            EXPECT_EQ(a.analyseWave(8, 512, pitchOrAll, mode), first) << mode;
            for (uint64_t i : first) EXPECT_LT(i, a.segments.size());
        }
    }
    // Another frame size recomputes the spectrogram first.
    a.analyseWave(4, 256, 1, 1);
    EXPECT_EQ(a.spectrogram.rows, 256u);
    // Never more frames than segments or maxFrames.
    WaveAnalysis small(sine(2000, 200), 3, 44100, 64, 0.04);
    EXPECT_LE(small.analyseWave(16, 64, 1, 0).size(), std::min<size_t>(3, small.segments.size()));

    const IndexArray picks = a.analyseWave(6, 512, 1, 0);
    const std::vector<RealArray> cycles = a.extractCycles(picks, 0);
    const std::vector<float> positions = a.cyclePositions(picks);
    ASSERT_EQ(cycles.size(), picks.size());
    ASSERT_EQ(positions.size(), picks.size());
    for (size_t k = 0; k < picks.size(); ++k) {
        const auto& seg = a.segments[size_t(picks[k])];
        ASSERT_EQ(cycles[k].size(), seg.end - seg.start);
        double mean = 0, peak = 0;
        for (double v : cycles[k]) {
            mean += v / double(cycles[k].size());
            peak = std::max(peak, std::fabs(v));
        }
        EXPECT_NEAR(mean, 0.0, 1e-12);
        EXPECT_NEAR(peak, 1.0, 1e-12);
        EXPECT_EQ(positions[k], float(seg.start) / float(a.signal.size()));
    }
    EXPECT_EQ(a.extractCycles(picks, 64)[0].size(), 64u);
    EXPECT_EQ(a.cyclePositions({0})[0], 0.0f);

    // A constant cycle stays unscaled (all zeros after the mean).
    a.signal.assign(a.signal.size(), 0.25);
    const std::vector<RealArray> flat = a.extractCycles({0}, 0);
    for (double v : flat[0]) EXPECT_EQ(v, 0.0);
}

TEST(WaveAnalysis, AMonitorHearsEveryStageAndMayStopIt) {
    using Stage = WaveAnalysis::Monitor::Stage;
    const RealArray signal = sine(20000, 100);
    // Every stage in order, each from its start towards its end, in every mode.
    for (uint32_t mode = 0; mode <= 4; ++mode) {
        std::vector<std::pair<Stage, double>> heard;
        WaveAnalysis::Monitor monitor;
        monitor.report = [&heard](Stage stage, double done) { heard.emplace_back(stage, done); };
        WaveAnalysis a(signal, 32, 44100, 64, 0.04, monitor);
        a.analyseWave(4, 64, 1, mode);
        ASSERT_FALSE(heard.empty()) << mode;
        EXPECT_EQ(heard.front().first, Stage::Segmenting) << mode;
        EXPECT_EQ(heard.back().first, Stage::Comparing) << mode;
        for (size_t i = 1; i < heard.size(); ++i) {
            EXPECT_GE(heard[i].first, heard[i - 1].first) << mode;
            if (heard[i].first == heard[i - 1].first) {
                EXPECT_GE(heard[i].second, heard[i - 1].second) << mode;
            }
            EXPECT_GE(heard[i].second, 0.0) << mode;
            EXPECT_LE(heard[i].second, 1.0) << mode;
        }
    }
    // A monitor that throws stops the analysis with its exception.
    struct Stop {};
    WaveAnalysis::Monitor stopping;
    stopping.report = [](Stage stage, double) {
        if (stage == Stage::Spectra) throw Stop{};
    };
    EXPECT_THROW(WaveAnalysis(signal, 32, 44100, 64, 0.04, stopping), Stop);
    // More segments than the limit: refused before any spectrum is made.
    WaveAnalysis::Monitor limited;
    bool spectra = false;
    limited.report = [&spectra](Stage stage, double) { spectra = spectra || stage == Stage::Spectra; };
    limited.maxSegments = 10;
    try {
        WaveAnalysis a(signal, 32, 44100, 64, 0.04, limited);
        FAIL() << "not refused";
    } catch (const WaveAnalysisKit::TooManySegments& e) {
        EXPECT_EQ(e.limit, 10u);
        EXPECT_GT(e.found, 10u);
    }
    EXPECT_FALSE(spectra);
}

}  // namespace
