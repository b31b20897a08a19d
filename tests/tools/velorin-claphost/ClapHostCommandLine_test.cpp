// velorin-claphost's command line follows the tools' conventions: --help on
// standard output, a bad argument named with what it must be (exit 2), an
// output that cannot be written refused before the plug-in loads (exit 1).
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "Commands.h"
#include "TestEnv.h"

namespace {

// What one call returned and printed; the code starts at -1, a value no check below expects.
struct Outcome {
    int code = -1;
    std::string out, err;
};

// Calls the command line inside the test process with string streams in place of the real ones, so
// standard output and error are captured apart. The arguments leave out the program name: an empty
// list means no command was given.
Outcome run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    Outcome r;
    r.code = claphost::runCommandLine(args, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

TEST(ClapHostCommandLine, HelpAndBadArgumentsAreAnswered) {
    // The first element spells out its type because the list's element type cannot be deduced from
    // bare braces.
    for (const std::vector<std::string>& help : {std::vector<std::string>{"--help"}, {"render", "--help"}}) {
        const Outcome r = run(help);
        EXPECT_EQ(r.code, 0);
        // Searching backwards from position 0 can match only at the very start, so any text before
        // the usage line fails.
        EXPECT_EQ(r.out.rfind("usage: velorin-claphost", 0), 0u) << r.out;
        EXPECT_TRUE(r.err.empty());
    }
    const std::string plugin = "/nowhere/Velorin.clap";  // never loaded: the arguments fail first
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"render", plugin, "--rate", "7000"}, "--rate 7000: the rate must be 8000..384000"},
        {{"render", plugin, "--block", "0"}, "--block 0: the block size must be 1..8192"},
        {{"render", plugin, "--held", "65"}, "--held 65: the number of held notes must be 1..64"},
        {{"render", plugin, "--tempo", "fast"}, "--tempo fast: the tempo must be 20..999"},
        {{"render", plugin, "--frobnicate"}, "unknown option --frobnicate"},
        {{"render", plugin, "--held", "2", "--midi", "x.mid"}, "--held and --midi exclude each other"},
        {{"render"}, "render needs the plug-in file"},
        {{"play", plugin}, "unknown command 'play'"},
        {{}, "no command"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        const Outcome r = run(c.args);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        // Exactly one newline: the complaint is a single line, with no usage text after it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    const std::string dir = velorin::test::makeTempDir("claphost-cli");
    // Neither the plug-in nor in.state exists either, so getting the folder message shows that the
    // output is checked before both inputs.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"render", plugin, "--out", dir + "/missing/out.wav"},
          {"state-save", plugin, dir + "/missing/out.state"},
          {"state-load", plugin, dir + "/in.state", "--out", dir + "/missing/out.state"}}) {
        const Outcome out = run(args);
        EXPECT_EQ(out.code, 1) << args[0];
        EXPECT_NE(out.err.find("the folder " + dir + "/missing does not exist"), std::string::npos) << out.err;
    }
}

}  // namespace
