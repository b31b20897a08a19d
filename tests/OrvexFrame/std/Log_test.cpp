/*
 * Checks the log behind OX_STD::print, from the cutting of a text into write calls to the choice
 * of where it goes. The tests on the Log fixture run in this process and catch standard error as
 * pieces, one per write. Destination, call limit and hosted log depend on state that a process
 * sets up once, so those tests run in child processes with their own environment and folders.
 * There the differences are gathered in an Outcome, and the exit code carries the verdict to the
 * parent.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <errno.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "OrvexFrame/std/OX_Desktop.h"
#include "OrvexFrame/std/OX_HostedLog.h"
#include "OrvexFrame/std/OX_STD.h"
#include "OrvexFrame/std/OX_String.h"
#include "TestEnv.h"

namespace {

using velorin::test::readFile;
using velorin::test::StderrPieces;
using velorin::test::writeFile;

class Log : public testing::Test {
protected:
    // The first call of a process looks up the destination and reports that
    // on standard error; get it done before anything is captured.
    static void SetUpTestSuite() { OX_STD::print("log tests: started"); }
};

using Pieces = std::vector<std::string>;

template <class F>
Pieces piecesOf(F&& logSomething) {
    // The socket keeps write calls apart, so the vector shows where the log cut its output as well
    // as what it wrote. take() puts standard error back before returning, so later failure
    // messages are not swallowed.
    StderrPieces capture;
    logSomething();
    return capture.take();
}

// For tests that care about the text but not about where it was cut.
std::string joined(const Pieces& pieces) {
    std::string all;
    for (const std::string& p : pieces) all += p;
    return all;
}

}  // namespace

TEST_F(Log, LinesEndWithOneLineBreak) {
    alignas(16) const float four[4] = {1.0f, 2.5f, -3.0f, 0.0f};
    OX_String wide("w\xC3\xBC");
    struct Case {
        // The captures run one after another while the table is being built, so no comparison
        // prints anything while standard error is redirected.
        Pieces got;
        Pieces want;
    };
    // A carriage return or line feed ends a piece, also when it comes from a %s argument: "x\ny"
    // splits the line in two. A line feed is added only if the text does not already end in one of
    // the two, and an empty text writes nothing.
    const Case cases[] = {
        {piecesOf([] { OX_STD::print("abc"); }), {"abc\n"}},
        {piecesOf([] { OX_STD::print("abc\n"); }), {"abc\n"}},
        {piecesOf([] { OX_STD::print(""); }), {}},
        {piecesOf([] { OX_STD::print("abc\r"); }), {"abc\r"}},
        {piecesOf([] { OX_STD::print("ab\ncd"); }), {"ab\n", "cd\n"}},
        {piecesOf([] { OX_STD::print("a\rb"); }), {"a\r", "b\n"}},
        {piecesOf([] { OX_STD::print("%s|%s", "x\ny", static_cast<const char*>(nullptr)); }), {"x\n", "y|NULL\n"}},
        {piecesOf([&] { OX_STD::print("%v", four); }), {"1.00 2.50 -3.00 0.00\n"}},
        {piecesOf([&] { OX_STD::print("[%S]", &wide); }), {"[w\xC3\xBC]\n"}},
        {piecesOf([] { OX_STD::print("%d%% of %M", 50, 61); }), {"50% of C#5\n"}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST_F(Log, LongTextIsWrittenInPiecesOf251) {
    const std::string text600(600, 'p');
    const Pieces literal = piecesOf([&] { OX_STD::print(text600.c_str()); });
    // 600 characters split into 251 + 251 + 98, and just the last piece gets the line break.
    ASSERT_EQ(literal.size(), 3u);
    EXPECT_EQ(literal[0], std::string(251, 'p'));
    EXPECT_EQ(literal[1], std::string(251, 'p'));
    EXPECT_EQ(literal[2], std::string(98, 'p') + "\n");

    // "%s" is checked character by character like the format's own text.
    const std::string arg(300, 's');
    const Pieces viaString = piecesOf([&] { OX_STD::print("x%s", arg.c_str()); });
    ASSERT_EQ(viaString.size(), 2u);
    // The format's own "x" counts toward the mark, so 250 characters of the argument fit in the
    // first piece and 50 are left for the second.
    EXPECT_EQ(viaString[0], "x" + std::string(250, 's'));
    EXPECT_EQ(viaString[1], std::string(50, 's') + "\n");

    // A text that ends exactly at the mark still gets its line break.
    const std::string text502(502, 'q');
    const Pieces exact = piecesOf([&] { OX_STD::print(text502.c_str()); });
    EXPECT_EQ(exact, (Pieces{std::string(251, 'q'), std::string(251, 'q'), "\n"}));
}

TEST_F(Log, ConversionThatWouldOverflowThePieceIsWrittenAfterIt) {
    const std::string format = std::string(250, 'a') + "%.19f";
    const Pieces pieces = piecesOf([&] { OX_STD::print(format.c_str(), 1.0); });
    // The 250 letters stay one below the mark, so they are still waiting when the number comes.
    // Its 21 characters would make 271, more than the 256 a piece may hold, so the letters are
    // written first.
    EXPECT_EQ(pieces, (Pieces{std::string(250, 'a'), "1.0000000000000000000\n"}));
    for (const std::string& p : pieces) EXPECT_LE(p.size(), 256u);

    // Conversions do not check the mark: a piece may run past 251.
    const std::string format2 = std::string(249, 'b') + "%d" + "c";
    const Pieces pieces2 = piecesOf([&] { OX_STD::print(format2.c_str(), 123456); });
    // 249 letters and six digits make 255 characters without a cut. The "c" is plain text and is
    // checked: it brings the piece to 256, the piece is written, and the line break is left to go
    // out alone.
    EXPECT_EQ(pieces2, (Pieces{std::string(249, 'b') + "123456c", "\n"}));
}

TEST_F(Log, FloatChecksAreLoggedBeforeTheLine) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double value;
        Pieces want;
    };
    // A check logs a line of its own while the outer line is still being built, which is why it
    // arrives first. The value is judged as a float: 1e300 becomes infinite and 1e-40 denormal,
    // though both are ordinary doubles. Infinity prints as "inf" without its sign here, unlike the
    // "beyond" of sprintv.
    const Case cases[] = {
        {1e6, {"test_Float BIGZAHL at 1000000.000000 - printfdouble\n", "v=1000000.00\n"}},
        {3e9, {"test_Float BIGZAHL at 3000000000.000000 - printfdouble\n", "v=beyond\n"}},
        {std::nan(""), {"test_Float NaN at check printfdouble\n", "v=NaN\n"}},
        {-inf, {"test_Float infinity at check printfdouble\n", "v=inf\n"}},
        {1e300, {"test_Float infinity at check printfdouble\n", "v=inf\n"}},  // too large for a float
        {1e-40, {"test_Float denormal at check printfdouble\n", "v=0.00\n"}},
        {-99999.5, {"v=-99999.50\n"}},
    };
    for (const Case& c : cases) EXPECT_EQ(piecesOf([&] { OX_STD::print("v=%f", c.value); }), c.want) << c.value;

    alignas(16) const float four[4] = {1.0f, std::nanf(""), 0.0f, 2e5f};
    // The four components are checked one by one in order, and both messages precede the line.
    // They end in "logging" where %f has "printfdouble", and a plain zero is not reported as
    // denormal.
    EXPECT_EQ(piecesOf([&] { OX_STD::print("%v", four); }),
              (Pieces{"test_Float NaN at check logging\n", "test_Float BIGZAHL at 200000.000000 - logging\n",
                      "1.00 NaN 0.00 200000.00\n"}));
}

TEST_F(Log, NestedChecksCountAgainstTheCallLimit) {
    // The counter belongs to the whole process and earlier tests have raised it, so only the
    // difference means anything.
    const int32_t before = OX_STD::logCallCount();
    piecesOf([] { OX_STD::print("%f %f", 1e6, 2.0); });
    // One call is the print itself and the other the check that reports 1e6; the harmless 2.0 adds
    // none.
    EXPECT_EQ(OX_STD::logCallCount() - before, 2);
}

TEST_F(Log, MutedPrintEvaluatesNothing) {
    const int32_t before = OX_STD::logCallCount();
    OX_STD::logMuted = 1;
    // Mismatched arguments would throw; muted, the format is never read.
    const Pieces pieces = piecesOf([] { OX_STD::print("%d %s %f"); });
    // The switch is shared by the whole process; left on, it would silence the tests that follow.
    OX_STD::logMuted = 0;
    EXPECT_TRUE(pieces.empty());
    EXPECT_EQ(OX_STD::logCallCount(), before);
}

TEST_F(Log, ExhaustedArgumentsThrowAndDropTheLine) {
    OX_STD::ArgList list;
    list.count = 1;
    // One slot serves %d, and %s then finds the list empty. The "n=3 s=" formatted by then must
    // not reach the output, since the exception leaves before anything is written.
    list.slots[0] = 3;
    const Pieces pieces = piecesOf([&] {
        try {
            OX_STD::logv("n=%d s=%s", list);
            ADD_FAILURE() << "no throw";
        } catch (const char* error) {
            EXPECT_STREQ(error, "Error in getNextPtr");
        }
    });
    EXPECT_TRUE(pieces.empty());
}

TEST_F(Log, AssertionInThrowModeLogsAndThrowsTheLine) {
    OX_STD::setTrapOnAssert(false);
    // The offset must lead to the line of the OX_ASSERT below, because the macro reports its own
    // line. Adding or removing a line between the two breaks the expected text.
    const int line = __LINE__ + 4;
    std::string thrown;
    const Pieces pieces = piecesOf([&] {
        try {
            OX_ASSERT(1 + 1 == 3, "arithmetic holds");
        } catch (const char* text) {
            thrown = text;
        }
    });
    // Trapping is the default that the death test below expects, so the mode is put back before
    // anything else runs.
    OX_STD::setTrapOnAssert(true);
    const std::string want = "Assert failed at " __FILE__ " line " + std::to_string(line) + ": \"arithmetic holds\"";
    EXPECT_EQ(thrown, want);
    // The thrown text has no line break; the logged one gets it from the log. The pieces are
    // joined because a long source path can push the line over the piece limit.
    EXPECT_EQ(joined(pieces), want + "\n");
    EXPECT_NO_THROW(OX_ASSERT(2 > 1, "never fails"));
}

TEST(LogDeath, AssertionTrapsByDefault) {
    EXPECT_TRUE(OX_STD::trapOnAssert());
    // The trap ends only the child process that runs this statement. The pattern leaves the folder
    // and the line number open, so it does not depend on where the source lies.
    EXPECT_DEATH(OX_ASSERT(false, "boom"), "Assert failed at .*Log_test.cpp line [0-9]+: \"boom\"");
}

TEST_F(Log, BacktraceLogsOneLinePerFrame) {
    // Joined before splitting, because a long frame description may arrive in several pieces and
    // would otherwise count as several lines.
    const std::string text = joined(piecesOf([] { OX_STD::printBacktrace(); }));
    const auto lines = velorin::test::splitLines(text);
    EXPECT_GE(lines.size(), 3u);
    for (const std::string& l : lines) EXPECT_FALSE(l.empty());
}

// The destination is decided by the first call of a process, so each case
// runs in a fresh child process (a re-executed death test) with its own
// temporary home; the child checks the outcome and reports it by exit code.
namespace {

// A failed expectation inside a child process does not reach the parent's test result. The child
// therefore notes differences as text and turns them into its exit code.
struct Outcome {
    std::string stderrText;
    std::string why;  // empty when all expectations held
};

void expectText(Outcome& o, const std::string& what, const std::string& got, const std::string& want) {
    // Adds to the text instead of stopping, so a single run shows all differences of a case.
    if (got != want) o.why += what + ": got '" + got + "' want '" + want + "'\n";
}

[[noreturn]] void finishChild(const Outcome& o) {
    // The reasons go to standard error, where the test framework picks them up for its failure
    // message. The capture must have been ended by then, which the callers do by calling text()
    // first; std::exit does not run the destructors of their local objects.
    if (!o.why.empty()) std::fputs(o.why.c_str(), stderr);
    std::exit(o.why.empty() ? 0 : 1);
}

}  // namespace

TEST(LogDestination, FirstCallChoosesTheDestination) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        // Prepares the desktop; returns false to skip the case.
        bool (*prepare)(const std::string& desktop);
        const char* logFile;  // relative to the desktop, or "" for standard error
        // Expected standard error with "D" standing for the desktop folder.
        const char* stderrWant;
    };
    // Velorin.log on the desktop is tried first, then the z-ka-log folder, and standard error is
    // what remains. An existing desktop file is emptied: after the run it holds the two new lines
    // and not the older text. A plain file named z-ka-log produces the same messages as the
    // folder, but the lines stay on standard error.
    const Case cases[] = {
        {"desktop file",
         [](const std::string& d) { return writeFile(d + "/Velorin.log", "from an older process\n"); },
         "Velorin.log",
         "log path:'D/Velorin.log'\nchecking deskTopFile at: D/Velorin.log\ndeskTopFile found at: D/Velorin.log\n"},
        {"z-ka-log folder", [](const std::string& d) { return fs::create_directory(d + "/z-ka-log"); },
         "z-ka-log/Velorin.log",
         "log path:'D/Velorin.log'\nchecking deskTopFile at: D/Velorin.log\n"
         "log path:'D/z-ka-log/Velorin.log'\nno deskTopFile found\n"},
        {"z-ka-log file", [](const std::string& d) { return writeFile(d + "/z-ka-log", "x"); }, "",
         "log path:'D/Velorin.log'\nchecking deskTopFile at: D/Velorin.log\n"
         "log path:'D/z-ka-log/Velorin.log'\nno deskTopFile found\n"},
        {"no marker", [](const std::string&) { return true; }, "",
         "log path:'D/Velorin.log'\nchecking deskTopFile at: D/Velorin.log\n"},
        {"write-protected file",
         [](const std::string& d) {
             // Root may write anyway; the case means nothing then.
             return ::geteuid() != 0 && writeFile(d + "/Velorin.log", "") &&
                    ::chmod((d + "/Velorin.log").c_str(), 0444) == 0;
         },
         "",
         "log path:'D/Velorin.log'\nchecking deskTopFile at: D/Velorin.log\ndeskTopFile found at: "
         "D/Velorin.log\ndeskTopFile write protected\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Environment changes stay inside the child. A case whose preparation returns false exits
        // with 0 and so counts as passed, and the empty pattern leaves the verdict to the exit
        // code alone.
        EXPECT_EXIT(
            {
                const std::string desktop = velorin::test::makeTempDir("desk");
                ::setenv("XDG_DESKTOP_DIR", desktop.c_str(), 1);
                if (!c.prepare(desktop)) std::exit(0);
                Outcome o;
                {
                    velorin::test::StderrFile err;
                    OX_STD::print("line %d", 1);
                    OX_STD::print("line %d", 2);
                    o.stderrText = err.text();
                }
                std::string want = c.stderrWant;
                // Resume after each replacement: the temporary folder's name may itself
                // contain "D/".
                for (size_t at = 0; (at = want.find("D/", at)) != std::string::npos; at += desktop.size())
                    want.replace(at, 1, desktop);
                const std::string lines = "line 1\nline 2\n";
                if (*c.logFile) {
                    // Once a file is chosen, standard error holds the messages of the search and
                    // none of the logged lines.
                    expectText(o, "stderr", o.stderrText, want);
                    expectText(o, "log file", readFile(desktop + "/" + c.logFile), lines);
                } else {
                    // The search is finished before the first line is written, so its messages
                    // come first.
                    expectText(o, "stderr", o.stderrText, want + lines);
                }
                finishChild(o);
            },
            testing::ExitedWithCode(0), "");
    }
}

TEST(LogDestination, NoDesktopKeepsStandardError) {
    // With neither variable set there is no desktop to search, so the usual search messages are
    // missing too and the line stands alone.
    EXPECT_EXIT(
        {
            ::unsetenv("XDG_DESKTOP_DIR");
            ::unsetenv("HOME");
            Outcome o;
            velorin::test::StderrFile err;
            OX_STD::print("plain");
            expectText(o, "stderr", err.text(), "plain\n");
            finishChild(o);
        },
        testing::ExitedWithCode(0), "");
}

TEST(LogDestination, LookupHappensOnceAndNeverAgain) {
    // The file is created between two print calls. Both lines must still appear on standard error
    // and the file must stay empty, which shows that the second call did not search again.
    EXPECT_EXIT(
        {
            const std::string desktop = velorin::test::makeTempDir("desk");
            ::setenv("XDG_DESKTOP_DIR", desktop.c_str(), 1);
            Outcome o;
            velorin::test::StderrFile err;
            OX_STD::print("before");
            // Created after the first call: ignored until the next process.
            writeFile(desktop + "/Velorin.log", "");
            OX_STD::print("after");
            const std::string text = err.text();
            expectText(o, "lines", text.substr(text.find("before")), "before\nafter\n");
            expectText(o, "log file", readFile(desktop + "/Velorin.log"), "");
            finishChild(o);
        },
        testing::ExitedWithCode(0), "");
}

TEST(LogDestination, AtMost100001CallsAreWritten) {
    // Each accepted call writes "x" and a line feed, so 100001 calls give 200002 bytes. The two
    // calls after that change neither the file size nor the counter, which stops at the limit
    // instead of counting on.
    EXPECT_EXIT(
        {
            const std::string desktop = velorin::test::makeTempDir("desk");
            ::setenv("XDG_DESKTOP_DIR", desktop.c_str(), 1);
            writeFile(desktop + "/Velorin.log", "");
            Outcome o;
            for (int i = 0; i < OX_STD::kLogCallLimit; ++i) OX_STD::print("x");
            const std::string path = desktop + "/Velorin.log";
            expectText(o, "size", std::to_string(readFile(path).size()), std::to_string(2 * 100001));
            OX_STD::print("dropped");
            OX_STD::print("dropped");
            expectText(o, "size after", std::to_string(readFile(path).size()), std::to_string(2 * 100001));
            expectText(o, "count", std::to_string(OX_STD::logCallCount()), "100001");
            finishChild(o);
        },
        testing::ExitedWithCode(0), "");
}

// A plug-in in a host keeps the host's streams clean: its log goes to a file
// of its own in the state folder, one per process, the previous process's
// file kept as the older one; VELORIN_LOG chooses the console or a file; with
// nowhere to write, the log is dropped rather than printed.
TEST(HostedLog, DestinationsOfAPlugInInAHost) {
    struct Case {
        const char* name;
        // "/named" is only a marker; the child replaces it with a path inside its own temporary
        // folder. Other values are handed over as they are.
        const char* setting;  // VELORIN_LOG, or null
        bool stateFolder;     // a writable state folder
        bool previousRun;     // a file left by an earlier process of the same name
    };
    const Case cases[] = {
        {"own file", nullptr, true, false},
        {"own file after an earlier run", nullptr, true, true},
        {"console", "stderr", true, false},
        {"named file", "/named", true, false},
        {"nowhere to write", nullptr, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The environment and any earlier file are prepared before useHostedLog, and that call
        // comes before the first print, as in a plug-in whose entry runs before it logs.
        EXPECT_EXIT(
            {
                const std::string root = velorin::test::makeTempDir("hosted");
                const std::string state = root + "/state";
                if (c.stateFolder) {
                    ::setenv("XDG_STATE_HOME", state.c_str(), 1);
                } else {
                    // A plain file in the folder's place keeps subfolders from being created for
                    // any user. Taking away write permission would not stop root.
                    velorin::test::writeFile(root + "/file", "");
                    ::setenv("XDG_STATE_HOME", (root + "/file").c_str(), 1);  // not a folder
                }
                const std::string named = root + "/named.log";
                if (c.setting)
                    ::setenv("VELORIN_LOG", std::string(c.setting) == "/named" ? named.c_str() : c.setting, 1);
                const std::string own = state + "/velorin/Velorin-" + program_invocation_short_name + ".log";
                if (c.previousRun) velorin::test::writeFile(own, "an earlier process\n");
                Outcome o;
                {
                    velorin::test::StderrFile err;
                    OX_STD::useHostedLog();
                    OX_STD::print("line %d", 1);
                    OX_STD::print("line %d", 2);
                    o.stderrText = err.text();
                }
                const std::string lines = "line 1\nline 2\n";
                if (c.setting && std::string(c.setting) == "stderr") {
                    // Text before the first line is cut off, so this case does not depend on what
                    // is announced on the console beforehand.
                    expectText(o, "stderr", o.stderrText.substr(o.stderrText.find("line 1")), lines);
                } else {
                    // In a file case, and also when there is nowhere to write, the host's standard
                    // error must stay empty.
                    expectText(o, "stderr", o.stderrText, "");
                    if (std::string(c.name) == "named file") expectText(o, "named", readFile(named), lines);
                    if (c.stateFolder && !c.setting) {
                        // The file must hold only this process's lines, even after an earlier run,
                        // whose text is then expected in the file ending in ".1".
                        expectText(o, "own file", readFile(own), lines);
                        expectText(o, "path", OX_STD::hostedLogPath(), own);
                    }
                    if (c.previousRun) expectText(o, "older file", readFile(own + ".1"), "an earlier process\n");
                }
                finishChild(o);
            },
            testing::ExitedWithCode(0), "");
    }
}

// Something logged before the plug-in's entry ran (to the console) moves to
// the own file once the entry has run; a full file is rotated, never grows
// past its cap, and keeps every line in one of the two files.
TEST(HostedLog, LateSwitchAndTheSizeCap) {
    // The line printed before the switch stays on standard error and is not copied, so the older
    // file begins with "after the entry". The 7700 numbered lines have 203 to 206 bytes each,
    // about 1.5 MiB together: more than one file's cap of 1 MiB, but less than two. One rotation
    // is therefore enough and nothing is discarded, so both files together hold 1 + 7700 + 1 =
    // 7702 lines. The size check allows 4096 bytes above the cap.
    EXPECT_EXIT(
        {
            const std::string state = velorin::test::makeTempDir("hosted-cap");
            ::setenv("XDG_STATE_HOME", state.c_str(), 1);
            Outcome o;
            {
                velorin::test::StderrFile err;
                OX_STD::print("before the entry");
                OX_STD::useHostedLog();
                OX_STD::print("after the entry");
                // 1.5 MiB of lines: one rotation.
                const std::string text(200, 'x');
                for (int i = 0; i < 7700; ++i) OX_STD::print("%d %s", i, text.c_str());
                OX_STD::print("last");
                o.stderrText = err.text();
            }
            expectText(o, "stderr", o.stderrText.substr(o.stderrText.find("before")), "before the entry\n");
            const std::string own = OX_STD::hostedLogPath();
            const std::string now = readFile(own);
            const std::string older = readFile(own + ".1");
            if (now.size() > (1u << 20) + 4096 || older.size() > (1u << 20) + 4096) o.why += "a file outgrew the cap\n";
            if (older.rfind("after the entry\n", 0) != 0) o.why += "the older file does not begin with the first line\n";
            if (now.size() < 5 || now.substr(now.size() - 5) != "last\n") o.why += "the newer file lacks the last line\n";
            if (std::count(older.begin(), older.end(), '\n') + std::count(now.begin(), now.end(), '\n') != 7702)
                o.why += "lines lost\n";
            finishChild(o);
        },
        testing::ExitedWithCode(0), "");
}
