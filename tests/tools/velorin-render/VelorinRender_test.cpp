// velorin-render as a user runs it: what it refuses, how it says so and how
// it ends.
#include <gtest/gtest.h>

#include <string>

#include "TestEnv.h"
#include "ToolRun.h"

namespace {

using tooltest::runTool;
using tooltest::ToolRun;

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
    for (size_t cut = 0; cut < valid.size(); ++cut) {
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
