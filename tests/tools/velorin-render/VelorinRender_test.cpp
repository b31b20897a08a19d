// velorin-render as a user runs it: what it refuses, how it says so and how
// it ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "TestEnv.h"
#include "ToolRun.h"

namespace {

using tooltest::runTool;
using tooltest::ToolRun;

bool exists(const std::string& path) { return std::filesystem::exists(path); }

// A malformed MIDI file ends the run with exit 1 and one line that names
// the file, before anything is rendered; never with a signal.
TEST(VelorinRender, MalformedMidiFilesEndWithOneMessage) {
    const std::string dir = velorin::test::makeTempDir("cli-midi");
    const std::string out = dir + "/out.wav";
    std::vector<std::string> files;
    for (const char* name : {"no-end-of-track.mid", "huge-deltas.mid"})
        files.push_back(velorin::test::fixturePath(std::string("fuzz/midifile/") + name));
    const std::string valid =
        velorin::test::readFile(velorin::test::fixturePath("midi/format-1-tempo-running-status.mid"));
    ASSERT_GT(valid.size(), 100u);
    // Each file is one run of the tool, which costs several times more under
    // the sanitizers: there every ninth cut runs (the parser reads every cut
    // of this file in-process, MidiFile.EveryCutOfAValidFileIsRefused), the
    // optimised tree runs them all.
    const size_t stride = velorin::test::kSanitizerTree ? 9 : 1;
    for (size_t cut = 0; cut < valid.size(); cut += stride) {
        files.push_back(dir + "/cut" + std::to_string(cut) + ".mid");
        ASSERT_TRUE(velorin::test::writeFile(files.back(), valid.substr(0, cut)));
    }
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const ToolRun run = runTool(VELORIN_RENDER, {"--midi", file, "--out", out});
        EXPECT_EQ(run.signal, 0);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.errLines(), 1) << run.err;
        EXPECT_NE(run.err.find(file), std::string::npos) << run.err;
        EXPECT_TRUE(velorin::test::readFile(out).empty()) << "nothing rendered";
    }
}

}  // namespace

// Bad arguments are caught before anything runs: exit 2 and one line that
// names the argument and what it must be.
TEST(VelorinRender, BadArgumentsSayWhatIsWrong) {
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--block", "0"}, "--block 0: the block size must be 1..8192"},
        {{"--rate", "7000"}, "--rate 7000: the rate must be 8000..384000"},
        {{"--quality", "best"}, "--quality best: the quality must be good or high"},
        {{"--held", "65"}, "--held 65: the number of held notes must be 1..64"},
        {{"--held", "two"}, "--held two: the number of held notes must be 1..64"},
        {{"--seconds", "-1"}, "--seconds -1: the length must be 0.001..3600"},
        {{"--tail", "nan"}, "--tail nan: the tail must be 0..600"},
        {{"--notes", "48,,55"}, "--notes 48,,55: the notes must be MIDI keys 0..127"},
        {{"--base-latency", "maybe"}, "--base-latency maybe: the base latency must be off or on"},
        {{"--velocity", "0", "--held", "2"}, "--velocity 0: the velocity must be 1..127"},
        {{"--frobnicate"}, "unknown option --frobnicate"},
        {{"--rate"}, "--rate needs a value"},
        {{"stray"}, "unexpected argument 'stray'"},
        {{"--held", "2", "--notes", "60"}, "--held and --notes exclude each other"},
        {{"--notes", "60", "--midi", "x.mid"}, "--notes and --midi exclude each other"},
        {{"--velocity", "90"}, "--velocity applies to held notes only"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        const ToolRun run = runTool(VELORIN_RENDER, c.args);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.errLines(), 1) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_TRUE(run.out.empty()) << run.out;
    }
    const ToolRun help = runTool(VELORIN_RENDER, {"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.err.empty());
    for (const char* option : {"--patch FILE", "--midi FILE", "--notes K,K,...", "--tail S", "--verbose", "--help"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    // Held notes, listed or counted, come with a bend and the wheel: the
    // help says so for both.
    const size_t notes = help.out.find("--notes K,K,...");
    const size_t next = help.out.find("\n  --", notes + 1);
    ASSERT_NE(notes, std::string::npos);
    const std::string notesHelp = help.out.substr(notes, next - notes);
    EXPECT_NE(notesHelp.find("pitch bend"), std::string::npos) << notesHelp;
    EXPECT_NE(notesHelp.find("mod-wheel sweep"), std::string::npos) << notesHelp;
}

// An output that cannot be written is refused before the engine starts: the
// log is not even opened.
TEST(VelorinRender, AnOutputThatCannotBeWrittenStopsTheRunFirst) {
    const std::string dir = velorin::test::makeTempDir("cli-out");
    const std::string log = dir + "/render.log";
    for (const auto& [args, says] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--out", dir + "/missing/out.wav"}, "the folder " + dir + "/missing does not exist"},
             {{"--out", dir}, "it is a folder"},
             {{"--save-patch", dir + "/no/such/patch.vxp"}, "does not exist"},
         }) {
        SCOPED_TRACE(says);
        std::vector<std::string> all = args;
        all.insert(all.end(), {"--log", log});
        const ToolRun run = runTool(VELORIN_RENDER, all);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.errLines(), 1) << run.err;
        EXPECT_NE(run.err.find(says), std::string::npos) << run.err;
        EXPECT_FALSE(exists(log)) << "nothing started";
    }
}

// Patches: a text that holds none is refused, a misspelt key is named and
// skipped, and the engine's log stays in its file unless asked for.
TEST(VelorinRender, PatchFilesAreReportedOnAndTheLogStaysInItsFile) {
    const std::string dir = velorin::test::makeTempDir("cli-patch");
    const std::string log = dir + "/render.log", out = dir + "/out.wav";
    const std::vector<std::string> quick = {"--held", "1", "--seconds", "0.05", "--tail", "0", "--out", out, "--log", log};
    auto with = [&](std::vector<std::string> args) {
        args.insert(args.end(), quick.begin(), quick.end());
        return args;
    };

    const std::string notAPatch = dir + "/hello.vxp";
    ASSERT_TRUE(velorin::test::writeFile(notAPatch, "hello world\n"));
    const ToolRun refused = runTool(VELORIN_RENDER, with({"--patch", notAPatch}));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.errLines(), 1) << refused.err;
    EXPECT_NE(refused.err.find(notAPatch + " is not a patch"), std::string::npos) << refused.err;
    EXPECT_FALSE(exists(out)) << "nothing rendered";

    std::string patch = velorin::test::readFile(velorin::test::dataPath("Default.vxp"));
    const size_t cutoff = patch.find("Cutoff=35.00");
    ASSERT_NE(cutoff, std::string::npos);
    patch.replace(cutoff, 6, "Cutof");
    const std::string misspelt = dir + "/misspelt.vxp";
    ASSERT_TRUE(velorin::test::writeFile(misspelt, patch));
    const ToolRun warned = runTool(VELORIN_RENDER, with({"--patch", misspelt}));
    EXPECT_EQ(warned.exitCode, 0) << warned.err;
    EXPECT_EQ(warned.errLines(), 1) << warned.err;
    EXPECT_NE(warned.err.find("[Filt1] no parameter is named \"Cutof\""), std::string::npos) << warned.err;
    EXPECT_NE(warned.out.find("wrote " + out), std::string::npos) << warned.out;
    // The engine's diagnostics went to the log only.
    const std::string logged = velorin::test::readFile(log);
    EXPECT_NE(logged.find("CPU Vendor"), std::string::npos);
    EXPECT_EQ(warned.err.find("CPU Vendor"), std::string::npos);
    EXPECT_EQ(warned.out.find("CPU Vendor"), std::string::npos);

    const ToolRun verbose = runTool(VELORIN_RENDER, with({"--verbose"}));
    EXPECT_EQ(verbose.exitCode, 0);
    EXPECT_NE(verbose.err.find("CPU Vendor"), std::string::npos);
    EXPECT_NE(velorin::test::readFile(log).find("CPU Vendor"), std::string::npos) << "mirrored, not moved";
    EXPECT_EQ(verbose.out.find("CPU Vendor"), std::string::npos);

    // A patch cut short plays what it holds, with a warning; one that names
    // another product in its header is refused.
    const std::string whole = velorin::test::readFile(velorin::test::dataPath("Default.vxp"));
    const std::string cut = dir + "/cut.vxp";
    ASSERT_TRUE(velorin::test::writeFile(cut, whole.substr(0, whole.size() * 2 / 3)));
    const ToolRun cutRun = runTool(VELORIN_RENDER, with({"--patch", cut}));
    EXPECT_EQ(cutRun.exitCode, 0) << cutRun.err;
    EXPECT_NE(cutRun.err.find("warning: " + cut + ": the patch is cut short"), std::string::npos) << cutRun.err;
    EXPECT_TRUE(exists(out));
    std::string other = whole;
    other.replace(other.find("#OX=Velorin"), 11, "#OX=Strion2");
    const std::string foreign = dir + "/foreign.vxp";
    ASSERT_TRUE(velorin::test::writeFile(foreign, other));
    ASSERT_TRUE(std::filesystem::remove(out));
    const ToolRun foreignRun = runTool(VELORIN_RENDER, with({"--patch", foreign}));
    EXPECT_EQ(foreignRun.exitCode, 1);
    EXPECT_NE(foreignRun.err.find(foreign + " is a patch of \"Strion2\", not of Velorin"), std::string::npos)
        << foreignRun.err;
    EXPECT_FALSE(exists(out)) << "nothing rendered";

    // The patch as loaded, to start one's own from: the default patch's
    // text, written without rendering anything.
    const std::string saved = dir + "/saved.vxp";
    const ToolRun save = runTool(VELORIN_RENDER, {"--save-patch", saved, "--log", log});
    EXPECT_EQ(save.exitCode, 0) << save.err;
    EXPECT_EQ(velorin::test::readFile(saved),
              velorin::test::readFile(velorin::test::dataPath("Default.vxp")));
    EXPECT_FALSE(exists(out));
}
