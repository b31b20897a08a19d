/*
 * Writes wave files and scripts into a temporary folder and loads them back through loadWaveSource
 * and runWaveScriptFile. Most cases pass a path to load() and compare the result code, the
 * OX_WaveRef and the data left in the source. Wave files are tested for how their samples are cut
 * into cycles, scripts for how their frames or their error text reach the caller. The results met
 * here are 0 for success, 1 for a path that cannot be reached, 2 for a refused file, 5 for too few
 * samples and 9 for a failed script.
 */
#include "OrvexFrame/script/OX_WaveSource.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "OrvexFrame/std/LogCapture.h"
#include "TestEnv.h"
#include "WaveFileBytes.h"

namespace {

using namespace wavebytes;

// Sample i is i / n, so neighbours differ and a single sample tells whether the data landed at the
// right index.
std::vector<float> ramp(size_t n) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = float(i) / float(n);
    return v;
}

// result starts at -1, which no case expects, so a load that never ran cannot pass for one. The
// source is on the heap, so returning or assigning a Loaded moves the pointer and the source keeps
// its address.
struct Loaded {
    std::unique_ptr<OX_WaveSource> source = std::make_unique<OX_WaveSource>();
    OX_WaveRef ref;
    int32_t result = -1;
};

Loaded load(const std::string& path) {
    Loaded l;
    l.result = loadWaveSource(*l.source, l.ref, path.c_str());
    return l;
}

TEST(WaveSource, WaveFilesSplitIntoCyclesByTheirNameMarker) {
    const std::string dir = velorin::test::makeTempDir("source");
    struct Case {
        std::string name;
        size_t samples;
        int32_t result;
        uint32_t cycleLength, cycles;
    };
    // cycles is samples / cycleLength rounded down: 3000 / 1024 gives 2 and leaves 952 over.
    // Without a marker the length is 2048, or the sample count where that is smaller.
    const Case cases[] = {
        {"pad-WT256.wav", 2048, 0, 256, 8},
        {"pad-wt64.wav", 256, 0, 64, 4},  // the name is upper-cased before the search
        {"Lead-WT128-WT64.wav", 512, 0, 64, 8},  // markers are tried in table order
        {"bell-WT1024.WAV", 3000, 0, 1024, 2},  // a partial last cycle is dropped
        {"plain.wav", 1000, 0, 1000, 1},  // no longer than one cycle: one cycle of its own length
        {"plain3000.wav", 3000, 0, 2048, 1},
        {"thirtytwo.wav", 32, 0, 32, 1},
        {"tiny.wav", 20, 5, 0, 0},
        {"pads-WT64/plain.wav", 4096, 0, 2048, 2},  // a folder's marker says nothing
    };
    for (const Case& c : cases) {
        const std::string path = dir + "/" + c.name;
        ASSERT_TRUE(velorin::test::writeFile(path, floatFile(ramp(c.samples))));
        Loaded l = load(path);
        ASSERT_EQ(l.result, c.result) << c.name;
        if (c.result != 0) continue;
        EXPECT_EQ(l.ref.samplesPerCycle, c.cycleLength) << c.name;
        EXPECT_EQ(l.ref.cycleCount, c.cycles) << c.name;
        // The count includes a dropped partial cycle: 3000 for bell-WT1024.WAV, although its two
        // cycles cover 2048.
        EXPECT_EQ(l.ref.totalSamples, c.samples) << c.name;
        EXPECT_EQ(l.source->samples[c.samples - 1], float(c.samples - 1) / float(c.samples)) << c.name;
        EXPECT_EQ(l.source->path, path);
    }
}

TEST(WaveSource, StereoFilesGiveTheirFirstChannelAndTheirName) {
    const std::string dir = velorin::test::makeTempDir("stereo");
    // Four values over two channels make two samples per channel.
    const std::vector<double> interleaved = {0.5, -0.5, 0.25, -0.25};
    ASSERT_TRUE(velorin::test::writeFile(dir + "/st.wav", waveFile(3, 32, 2, encode(interleaved, 3, 32), "Twin")));
    Loaded l = load(dir + "/st.wav");
    ASSERT_EQ(l.result, 5);  // two samples are too short for a cycle...
    ASSERT_TRUE(velorin::test::writeFile(dir + "/long.wav",
                                         waveFile(3, 32, 2, encode(std::vector<double>(128, 0.5), 3, 32), "Twin")));
    l = load(dir + "/long.wav");  // ...64 are enough
    ASSERT_EQ(l.result, 0);
    EXPECT_EQ(l.ref.cycleCount, 1u);
    EXPECT_EQ(l.ref.samplesPerCycle, 64u);
    EXPECT_STREQ(l.source->displayName, "Twin");
}

TEST(WaveSource, RefusedAndMissingPaths) {
    const std::string dir = velorin::test::makeTempDir("refused");
    const std::string wave = floatFile(ramp(64));
    // All of these hold valid wave data, so a refusal can come only from the extension: .wav and
    // .WAV load above, mixed case does not.
    for (const char* name : {"x.Wav", "x.wAV", "x.Zkm", "noext", "x.aiff", "x."})
        ASSERT_TRUE(velorin::test::writeFile(dir + "/" + name, wave));
    ASSERT_TRUE(velorin::test::writeFile(dir + "/broken.wav", "RIFF....WAVEjunk"));
    boost::filesystem::create_directories(dir + "/folder.wav");
    boost::filesystem::create_symlink("loop.wav", dir + "/loop.wav");
    // The slash, the letters and ".wav" bring the path to 1 + 511 + 4 = 516 characters. The file
    // is never created, yet the result is 2 and not the 1 of a missing path, so the length is
    // judged first.
    const std::string longPath = dir + "/" + std::string(511 - dir.size(), 'p') + ".wav";

    struct Case {
        std::string path;
        int32_t result;
    };
    const Case cases[] = {
        {dir + "/x.Wav", 2}, {dir + "/x.wAV", 2}, {dir + "/x.Zkm", 2},   {dir + "/noext", 2},
        {dir + "/x.aiff", 2}, {dir + "/x.", 2},    {dir + "/broken.wav", 2}, {dir + "/folder.wav", 2},
        {dir + "/missing.wav", 1}, {dir + "/loop.wav", 1}, {longPath, 2}, {"", 1},
    };
    for (const Case& c : cases) {
        // A capture per case keeps the messages of one path from satisfying the check of the next.
        velorin::test::StderrFile log;
        Loaded l = load(c.path);
        EXPECT_EQ(l.result, c.result) << c.path;
        EXPECT_STREQ(l.source->displayName, "") << c.path;
        EXPECT_EQ(l.ref.cycleCount, 0u) << c.path;
        const std::string text = log.text();
        if (c.path.find("loop.wav") != std::string::npos) {
            EXPECT_NE(text.find("ERROR: cannot reach"), std::string::npos) << text;
        }
        if (c.path == longPath) {
            EXPECT_NE(text.find("longer than 511 characters"), std::string::npos);
        }
    }
}

TEST(WaveSource, ScriptsRunOneLevelDeeper) {
    const std::string dir = velorin::test::makeTempDir("scripts");
    ASSERT_TRUE(velorin::test::writeFile(dir + "/good.zkm", "Info \"Three saws\"\nNumFrames=3\nWave \"2*phase-1\"\n"));
    ASSERT_TRUE(velorin::test::writeFile(dir + "/bad.ZKM", "NumFrames=2\nFoo\n"));

    // load() does not fit here, because importDepth has to be set before the call.
    Loaded good;
    good.source->importDepth = 4;
    good.result = loadWaveSource(*good.source, good.ref, (dir + "/good.zkm").c_str());
    ASSERT_EQ(good.result, 0);
    EXPECT_EQ(good.ref.samplesPerCycle, 2048u);
    EXPECT_EQ(good.ref.cycleCount, 3u);
    EXPECT_EQ(good.ref.totalSamples, 3u * 2048);
    // samples is the loader's table itself, not a copy, so a change to that table shows in the
    // samples.
    EXPECT_EQ(good.source->samples, good.source->loader.mainTable);
    // The middle of the second frame: phase is 0.5 there, and 2 * 0.5 - 1 is 0.
    EXPECT_EQ(good.source->samples[2048 + 1024], 0.0f);
    EXPECT_EQ(good.source->loader.importDepth, 4);
    EXPECT_STREQ(good.source->loader.scriptName, "good.zkm");
    EXPECT_EQ(std::string(good.source->loader.scriptPath), dir + "/good.zkm");
    EXPECT_STREQ(good.source->displayName, "Three saws");

    Loaded bad = load(dir + "/bad.ZKM");
    EXPECT_EQ(bad.result, 9);
    // A failed script leaves its message where a good one leaves its name.
    EXPECT_STREQ(bad.source->displayName, "Error in Line 2: ERROR: Unknown command: Foo (bad.ZKM)");
    EXPECT_EQ(bad.ref.cycleCount, 0u);
}

TEST(WaveSource, OversizedScriptsAreRefused) {
    const std::string dir = velorin::test::makeTempDir("bigscript");
    // Padding with line feeds changes the size but not the meaning, so the frame count stays 2.
    std::string text = "NumFrames=2\n";
    text.resize(OX_WaveSource::kMaxScriptBytes - 1, '\n');  // the largest that fits with its terminator
    ASSERT_TRUE(velorin::test::writeFile(dir + "/fits.zkm", text));
    text += '\n';
    ASSERT_TRUE(velorin::test::writeFile(dir + "/big.zkm", text));

    OX_WavLoader fits;
    EXPECT_TRUE(runWaveScriptFile(fits, 4, 2048, (dir + "/fits.zkm").c_str(), nullptr));
    EXPECT_EQ(fits.frameCount, 2);

    // The capture begins after the fitting script has run, so the text found below belongs to the
    // big one.
    velorin::test::StderrFile log;
    OX_WavLoader big;
    EXPECT_FALSE(runWaveScriptFile(big, 4, 2048, (dir + "/big.zkm").c_str(), nullptr));
    EXPECT_NE(log.text().find("is too large"), std::string::npos);
    EXPECT_EQ(big.mainTable, nullptr);  // never ran
    EXPECT_FALSE(runWaveScriptFile(big, 4, 2048, (dir + "/none.zkm").c_str(), nullptr));
}

}  // namespace
