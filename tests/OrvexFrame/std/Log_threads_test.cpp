/*
 * Runs the logger from eight threads at once and checks that lines come out whole, once each, and
 * are counted. One helper does the logging; another parses the resulting text and returns an empty
 * string on success or a reason on failure. The first test captures stderr in the running process.
 * The second is about a logger's first calls, so it runs in a child process and checks both the
 * lookup messages and the log file.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "LogCapture.h"
#include "OrvexFrame/std/OX_STD.h"
#include "TestEnv.h"

namespace {

constexpr int kThreads = 8;
constexpr int kLines = 200;

// Starts kThreads threads at once, each logging kLines numbered lines.
void logFromThreads() {
    // A start gate: each thread adds one and spins until the count is 8, so that their first
    // prints overlap.
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &ready] {
            ready.fetch_add(1);
            while (ready.load() < kThreads) {
            }
            for (int i = 0; i < kLines; ++i) OX_STD::print("thread %d line %d value %.3f", t, i, i * 0.5);
        });
    }
    for (std::thread& th : threads) th.join();
}

// Every line whole and every (thread, line) pair exactly once.
std::string checkLines(const std::string& text) {
    static const std::regex pattern("thread ([0-9]+) line ([0-9]+) value [0-9]+\\.[0-9]{3}");
    std::set<std::pair<int, int>> seen;
    for (const std::string& line : velorin::test::splitLines(text)) {
        std::smatch m;
        if (!std::regex_match(line, m, pattern)) continue;
        if (!seen.emplace(std::stoi(m[1]), std::stoi(m[2])).second) return "twice: " + line;
    }
    // A torn line fails the pattern and is skipped, so it shows up here as a count below 8 * 200 =
    // 1600.
    if (seen.size() != static_cast<size_t>(kThreads * kLines)) return "lines seen: " + std::to_string(seen.size());
    return {};
}

}  // namespace

TEST(LogThreads, ConcurrentCallsWriteWholeLinesAndCountEach) {
    // Gets the first-call lookup done before the baseline is taken and the capture starts.
    OX_STD::print("log thread test: started");
    const int32_t before = OX_STD::logCallCount();
    velorin::test::StderrFile err;
    logFromThreads();
    EXPECT_EQ(checkLines(err.text()), "");
    EXPECT_EQ(OX_STD::logCallCount() - before, kThreads * kLines);
}

TEST(LogThreads, ConcurrentFirstCallsLookUpTheDestinationOnce) {
    // The variable and folder must exist before the threads print, since the first print picks the
    // destination. A second lookup by a racing thread would repeat the path lines and break the
    // exact comparison.
    EXPECT_EXIT(
        {
            const std::string desktop = velorin::test::makeTempDir("desk");
            ::setenv("XDG_DESKTOP_DIR", desktop.c_str(), 1);
            std::filesystem::create_directory(desktop + "/z-ka-log");
            std::string why;
            std::string diagnostics;
            {
                velorin::test::StderrFile err;
                logFromThreads();
                diagnostics = err.text();
            }
            const std::string expected = "log path:'" + desktop + "/Velorin.log'\nchecking deskTopFile at: " +
                                         desktop + "/Velorin.log\nlog path:'" + desktop +
                                         "/z-ka-log/Velorin.log'\nno deskTopFile found\n";
            if (diagnostics != expected) why += "diagnostics: " + diagnostics + "\n";
            why += checkLines(velorin::test::readFile(desktop + "/z-ka-log/Velorin.log"));
            if (!why.empty()) std::fputs(why.c_str(), stderr);
            std::exit(why.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
