// Import and Export of the wave scripts: tables between scripts and files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <boost/filesystem.hpp>

#include "OrvexFrame/script/OX_WavFile.h"
#include "OrvexFrame/script/OX_WavLoader.h"
#include "OrvexFrame/std/LogCapture.h"
#include "TestEnv.h"
#include "WaveFileBytes.h"

namespace {

// Runs wave scripts that import and export tables, with their files in temporary folders, and
// compares the resulting frames sample by sample. FolderRun gives a loader its script path and
// name and runs the script at once, so a test writes its source files first and builds the run
// afterwards. The loader stays alive inside it, so frames, message and result can be read later.
// writeSteps makes sources whose samples carry the cycle number, and frameIs checks for that
// number, which shows which cycle landed in which frame.
constexpr int kImportFrameSamples = OX_WavLoader::kSamplesPerFrame;

// Runs a script as if it were read from <folder>/<name>.
struct FolderRun {
    // The path goes in before the run because file names in the script are resolved from its
    // folder. Both texts are cut at the size of their arrays.
    FolderRun(const std::string& folder, const std::string& script, int capacity = 16, const std::string& name = "s.zkm")
        : loader(std::make_unique<OX_WavLoader>()) {
        std::snprintf(loader->scriptPath, sizeof loader->scriptPath, "%s/%s", folder.c_str(), name.c_str());
        std::snprintf(loader->scriptName, sizeof loader->scriptName, "%s", name.c_str());
        result = loader->runWaveScript(capacity, kImportFrameSamples, script.c_str(), nullptr);
    }
    const float* frame(int f, uint32_t table = OX_WavLoader::kTableMain) const { return loader->frameOf(table, f); }
    std::unique_ptr<OX_WavLoader> loader;
    int32_t result = -1;
};

// A WAV file whose cycle c holds (c + 1) / 64 everywhere.
void writeSteps(const std::string& path, int cycles, int cycleLength) {
    std::vector<float> s(size_t(cycles) * cycleLength);
    // Whole-number division gives the cycle: with 512 samples per cycle, sample 511 holds 1/64 and
    // sample 512 holds 2/64. These fractions are exact in a float, so they can be compared with
    // ==, and as no cycle holds 0, silence cannot pass for the first one.
    for (size_t i = 0; i < s.size(); ++i) s[i] = float(i / cycleLength + 1) / 64.0f;
    ASSERT_TRUE(velorin::test::writeFile(path, wavebytes::floatFile(s)));
}

bool frameIs(const float* frame, float value) {
    for (int i = 0; i < kImportFrameSamples; ++i)
        if (frame[i] != value) return false;
    return true;
}

TEST(WaveImport, EachCycleIsStretchedToAFrame) {
    const std::string dir = velorin::test::makeTempDir("import");
    std::vector<float> source(2048);
    for (size_t i = 0; i < source.size(); ++i) source[i] = float(i) - 1000.0f;
    ASSERT_TRUE(velorin::test::writeFile(dir + "/pad-WT256.wav", wavebytes::floatFile(source)));

    FolderRun run(dir, "Import Start=0 End=7 From=0 \"pad-WT256.wav\"", 8);
    ASSERT_EQ(run.result, 0) << run.loader->message;
    // A cycle of 256 samples fills 2048 by holding each one 8 times: sample 15 of frame 1 comes
    // from source index 256 + 15 / 8 = 257.
    for (int f = 0; f < 8; ++f)
        for (int j = 0; j < kImportFrameSamples; ++j) ASSERT_EQ(run.frame(f)[j], source[size_t(f * 256 + j / 8)]) << f << " " << j;

    // Cycles of other lengths take the nearest lower sample.
    source.resize(1000);
    for (size_t i = 0; i < source.size(); ++i) source[i] = float(i);
    ASSERT_TRUE(velorin::test::writeFile(dir + "/odd.wav", wavebytes::floatFile(source)));
    FolderRun odd(dir, "Import \"odd.wav\" End=0", 4);
    ASSERT_EQ(odd.result, 0);
    // Index 2 gives 2000 / 2048 = 0, index 3 gives 1, and index 2047 gives 999, so the read ends
    // on the last of the 1000 samples.
    for (int j : {0, 1, 2, 3, 1024, 2047}) EXPECT_EQ(odd.frame(0)[j], float(j * 1000 / 2048)) << j;
}

TEST(WaveImport, IntegerAndFloatFilesImportAtTheSameLevel) {
    const std::string dir = velorin::test::makeTempDir("levels");
    std::vector<double> cycle(64);
    // Multiples of 1/16 fit even the 8-bit codes exactly (v * 128 is a multiple of 8), so the
    // formats can be compared for equality; the one exception is the +1 at the start.
    for (size_t i = 0; i < cycle.size(); ++i) cycle[i] = i < 32 ? 1.0 - double(i) / 16.0 : -0.5;  // 1 down to -0.9375, then -0.5
    struct Layout {
        const char* file;
        int16_t tag;
        uint16_t bits;
    };
    const Layout layouts[] = {{"f32.wav", 3, 32}, {"i16.wav", 1, 16}, {"i24.wav", 1, 24}, {"u8.wav", 1, 8}};
    std::string script;
    int frame = 0;
    for (const Layout& l : layouts) {
        ASSERT_TRUE(velorin::test::writeFile(dir + "/" + l.file, wavebytes::waveFile(l.tag, l.bits, 1,
                                                                                       wavebytes::encode(cycle, l.tag, l.bits))));
        script += "Import Start=" + std::to_string(frame) + " End=" + std::to_string(frame) + " \"" + l.file + "\"\n";
        ++frame;
    }
    FolderRun run(dir, script, 4);
    ASSERT_EQ(run.result, 0) << run.loader->message;
    EXPECT_EQ(run.frame(0)[0], 1.0f);  // full scale stays full scale...
    EXPECT_EQ(run.frame(0)[2047], -0.5f);
    for (int f = 1; f < 4; ++f) {
        // ...except where an integer format cannot hold +1: its largest code.
        EXPECT_NEAR(run.frame(f)[0], 1.0f, 1.0f / 128) << layouts[f].file;
        // Starts at 32 because a 64-sample cycle holds each source sample for 2048 / 64 = 32 frame
        // samples, and the first 32 carry the clipped +1.
        for (int i = 32; i < kImportFrameSamples; ++i) ASSERT_EQ(run.frame(f)[i], run.frame(0)[i]) << layouts[f].file << " " << i;
    }
}

TEST(WaveImport, RangesFromFramesAndShortSources) {
    const std::string dir = velorin::test::makeTempDir("ranges");
    writeSteps(dir + "/four-WT512.wav", 4, 512);
    writeSteps(dir + "/sixteen-WT128.wav", 16, 128);
    struct Case {
        const char* line;
        int32_t result;
        std::vector<float> frames;  // the first frames afterwards, as (c + 1) steps; 0 for silence
    };
    // From=3 leaves one of the four cycles, so frame 0 gets it and the rest of the span stays
    // silent. From=4 leaves none and still succeeds, while From=5 is an error. The last row
    // differs from an existing file just in the case of its extension and must fail like a missing
    // one.
    const Case cases[] = {
        // Start above End imports into End..Start; the source's 4 cycles end the span early.
        {"Import Start=10 End=5 \"four-WT512.wav\"", 0, {0, 0, 0, 0, 0, 1, 2, 3, 4, 0, 0}},
        {"Import Start=0 End=3 From=3 \"four-WT512.wav\"", 0, {4, 0, 0, 0}},
        {"Import Start=0 End=0 From=4 \"four-WT512.wav\"", 0, {0, 0}},
        {"Import Start=0 End=0 From=5 \"four-WT512.wav\"", 6, {0, 0}},
        // The fit test counts from the target's first frame: From may lie
        // beyond the frames of this table.
        {"Import Start=0 End=3 From=13 \"sixteen-WT128.wav\"", 0, {14, 15, 16, 0}},
        {"Import \"missing.wav\"", 12, {0}},
        {"Import \"four-WT512.Wav\"", 12, {0}},
    };
    for (const Case& c : cases) {
        // Made before the run, as the script executes inside the FolderRun constructor and its log
        // lines would otherwise be missed.
        velorin::test::StderrFile log;
        FolderRun run(dir, c.line);
        EXPECT_EQ(run.result, c.result) << c.line;
        for (size_t f = 0; f < c.frames.size(); ++f)
            EXPECT_TRUE(frameIs(run.frame(int(f)), c.frames[f] / 64.0f)) << c.line << " frame " << f;
        const std::string text = log.text();
        if (c.result != 0) {
            EXPECT_STREQ(run.loader->message, "Error in Line 1: Import error (s.zkm)") << c.line;
        }
        if (c.result == 6) {
            EXPECT_NE(text.find("Wave has fewer frames than From"), std::string::npos);
        }
        if (c.result == 12) {
            EXPECT_NE(text.find("Wave Import error: "), std::string::npos) << c.line;
        }
    }
}

TEST(WaveImport, BlendModesAndTargetTables) {
    const std::string dir = velorin::test::makeTempDir("blend");
    writeSteps(dir + "/two-WT1024.wav", 2, 1024);
    // The first line fills all four main frames, so frames 2 and 3 show a sum and frame 0 shows
    // that the blend stays inside its span. From=1 skips the first cycle, so Aux1 receives 2/64 in
    // frame 0.
    FolderRun run(dir,
            "Wave \"0.25\"\n"
            "Import Start=2 End=3 Blend=Add \"two-WT1024.wav\"\n"
            "Import Start=0 End=0 From=1 Target=Aux1 \"two-WT1024.wav\"\n",
            4);
    ASSERT_EQ(run.result, 0) << run.loader->message;
    EXPECT_TRUE(frameIs(run.frame(0), 0.25f));
    EXPECT_TRUE(frameIs(run.frame(2), 0.25f + 1 / 64.0f));
    EXPECT_TRUE(frameIs(run.frame(3), 0.25f + 2 / 64.0f));
    EXPECT_TRUE(frameIs(run.frame(0, OX_WavLoader::kTableAux1), 2 / 64.0f));
    EXPECT_TRUE(frameIs(run.frame(1, OX_WavLoader::kTableAux1), 0.0f));
}

TEST(WaveImport, ScriptsImportScriptsSixLevelsDeep) {
    const std::string dir = velorin::test::makeTempDir("nested");
    // Script k imports script k + 1, and the last one makes two frames of different constants. A
    // longer chain overwrites the shorter: with 7 levels l6 no longer ends the chain but imports
    // l7.
    auto writeChain = [&](int levels) {
        for (int k = 1; k <= levels; ++k) {
            const std::string body = k < levels ? "NumFrames=2\nImport End=1 \"l" + std::to_string(k + 1) + ".zkm\"\n"
                                                : "NumFrames=2\nWave \"0.5\"\nWave Start=1 \"0.75\"\n";
            ASSERT_TRUE(velorin::test::writeFile(dir + "/l" + std::to_string(k) + ".zkm", body));
        }
    };
    writeChain(6);  // the top script imports l1; l6 runs at depth 6
    FolderRun six(dir, "Import End=1 \"l1.zkm\"", 4, "top.zkm");
    ASSERT_EQ(six.result, 0) << six.loader->message;
    EXPECT_TRUE(frameIs(six.frame(0), 0.5f));
    EXPECT_TRUE(frameIs(six.frame(1), 0.75f));

    writeChain(7);  // one level more: the import inside l6 is refused
    velorin::test::StderrFile log;
    FolderRun seven(dir, "Import End=1 \"l1.zkm\"", 4, "top.zkm");
    EXPECT_EQ(seven.result, 12);
    EXPECT_STREQ(seven.loader->message, "Error in Line 1: Import error (top.zkm)");
    EXPECT_NE(log.text().find("zkm_parseError message: Error in Line 2: Import error (l6.zkm)"), std::string::npos);
    EXPECT_TRUE(frameIs(seven.frame(0), 0.0f));

    // A script that imports itself ends at the same depth.
    ASSERT_TRUE(velorin::test::writeFile(dir + "/self.zkm", "Import \"self.zkm\"\n"));
    FolderRun self(dir, "Import \"self.zkm\"", 2, "top.zkm");
    EXPECT_EQ(self.result, 12);

    // The refusal itself: a script running at depth 6 may not import.
    auto deep = std::make_unique<OX_WavLoader>();
    // Set by hand so that the refusal is the direct result, 13, where an outer script would turn
    // it into its own 12.
    deep->importDepth = 6;
    std::snprintf(deep->scriptName, sizeof deep->scriptName, "deep.zkm");
    EXPECT_EQ(deep->runWaveScript(2, kImportFrameSamples, "Import \"l6.zkm\"", nullptr), 13);
    EXPECT_STREQ(deep->message, "Error in Line 1: Import error (deep.zkm)");
}

TEST(WaveImport, ExportWritesTheTableInUse) {
    const std::string dir = velorin::test::makeTempDir("export");
    // The table has room for 256 frames but the script uses 64, so each export must hold 64 * 2048
    // = 131072 samples.
    FolderRun run(dir,
            "NumFrames=64\nInfo \"Sixty-four\"\n"
            "Wave \"sin(2*pi*phase) * (1 + table)\"\nWave Target=Aux1 \"0.5\"\n"
            "Export \"main.wav\"\nExport \"/aux.wav\" Source=Aux1\n",
            256);
    ASSERT_EQ(run.result, 0) << run.loader->message;
    EXPECT_STREQ(run.loader->message, "Sixty-four");

    OX_WavData wav;
    ASSERT_TRUE(readWavFile(wav, (dir + "/main.wav").c_str()));
    EXPECT_STREQ(wav.name, "Sixty-four");
    EXPECT_EQ(wav.samples.getNumChannels(), 1);
    EXPECT_EQ(wav.samples.getSampleRate(), 44100);
    ASSERT_EQ(wav.samples.getNumFrames(), 64u * kImportFrameSamples);
    EXPECT_EQ(std::memcmp(wav.samples.getChannel(0), run.loader->mainTable, 64 * kImportFrameSamples * sizeof(float)), 0);
    const std::string bytes = velorin::test::readFile(dir + "/main.wav");
    // The 8 skipped bytes are the chunk's id and size; the three words after them are 0, the frame
    // count and the samples per frame, in the order zkwtBody writes them.
    EXPECT_EQ(bytes.substr(bytes.find("zkWT") + 8, 12), wavebytes::le32(0) + wavebytes::le32(64) + wavebytes::le32(2048));

    // A leading separator still counts from the script's folder.
    ASSERT_TRUE(readWavFile(wav, (dir + "/aux.wav").c_str()));
    ASSERT_EQ(wav.samples.getNumFrames(), 64u * kImportFrameSamples);
    EXPECT_EQ(wav.samples.getChannel(0)[12345], 0.5f);

    // The exported table imports back as it was (a marker-less file of 2048-sample cycles).
    FolderRun back(dir, "NumFrames=64\nImport End=63 \"main.wav\"", 256);
    ASSERT_EQ(back.result, 0);
    // Cycles of 2048 samples already match a frame, so nothing is stretched and the tables can be
    // compared as bytes.
    EXPECT_EQ(std::memcmp(back.loader->mainTable, run.loader->mainTable, 64 * kImportFrameSamples * sizeof(float)), 0);
}

TEST(WaveImport, ExportStaysInTheScriptsFolderAndReportsFailures) {
    const std::string root = velorin::test::makeTempDir("confined");
    const std::string dir = root + "/scripts";
    boost::filesystem::create_directories(dir);
    struct Case {
        const char* line;
        const char* refused;  // a file that must not appear
    };
    // The second row goes down one folder and up two, which ends above the scripts folder although
    // it starts inside. The third stays inside but names a folder that does not exist.
    const Case cases[] = {
        {"Export \"../escaped.wav\"", "/escaped.wav"},
        {"Export \"sub/../../escaped.wav\"", "/escaped.wav"},
        {"Export \"missing/folder/x.wav\"", "/scripts/missing/folder/x.wav"},
    };
    for (const Case& c : cases) {
        velorin::test::StderrFile log;
        FolderRun run(dir, std::string(c.line) + "\nWave \"1\"", 2);
        EXPECT_EQ(run.result, 0) << c.line;
        EXPECT_STREQ(run.loader->message, "Error in Line 1: Export error (s.zkm)") << c.line;
        EXPECT_EQ(run.frame(0)[0], 1.0f);  // the run went on
        EXPECT_FALSE(boost::filesystem::exists(root + c.refused)) << c.line;
        EXPECT_NE(log.text().find("ERROR: "), std::string::npos) << c.line;
    }

    // Without a script folder an absolute path is refused as well.
    auto loose = std::make_unique<OX_WavLoader>();
    // The folder exists, so the file's absence comes from the refusal and not from a missing path.
    const std::string target = root + "/absolute.wav";
    EXPECT_EQ(loose->runWaveScript(1, kImportFrameSamples, ("Export \"" + target + "\"").c_str(), nullptr), 0);
    EXPECT_FALSE(boost::filesystem::exists(target));
    EXPECT_NE(std::string(loose->message).find("Export error"), std::string::npos);
}

}  // namespace
