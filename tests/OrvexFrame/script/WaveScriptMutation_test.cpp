// Seeded mutations of the wave script fixtures, run through the script runner
// and the expression evaluator: nothing may crash, and every run must end
// with a known result and a bounded, terminated message.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "OrvexFrame/script/OX_Expr.h"
#include "OrvexFrame/script/OX_WavLoader.h"
#include "OrvexFrame/std/OX_STD.h"
#include "TestEnv.h"

namespace {

// Damages script and formula fixtures at random and checks limits that must hold for whatever
// comes out: result codes, message length, frame and curve counts, error positions.
// mutateWaveScript applies one to four edits, drawing on these tokens, on random bytes and on the
// other seeds; its generators start from fixed numbers, so a failing run can be repeated. Each
// mutated script gets a new loader, which needs placeInTempFolder before the run. SeedsRunCleanly
// runs the script fixtures unchanged, to show that they work before they are damaged.
const char* const kMutationTokens[] = {
    "=",          "\"",         "'",        "\\",        "\n",       "\r\n",       " ",         "\t",
    "(",          ")",          ",",        "^",         "-",        "0/0",        "1/0",       "1e39",
    "-1e39",      "Start=",     "End=-1",   "To=9999",   "NumFrames=", "Wave ",    "Spectrum ", "Phase ",
    "Move ",      "Normalize ", "Curve ID=", "PX XY=",   "Seed=",    "Envelope ", "lowpass(",  "main_fi(",
    "aux2_fp(",   "curve(",     "env(",     "?",         "/*",       "*/",         "//",        "Lowest=",
    "Highest=",   "Blend=Min ", "Target=aux2 ", "MaxHarmonics=", "Scriptify ", "Interpolate ", "Import ",
    "Info ",      "2147483647", "-2147483648", "nan",     "Direction=bw ",
};

std::string mutateWaveScript(const std::string& input, const std::vector<std::string>& seeds, std::mt19937& rng) {
    std::string s = input;
    const int steps = 1 + int(rng() % 4);
    for (int k = 0; k < steps; ++k) {
        // May equal the length, so an insertion can also append; an empty script is left with 0.
        const size_t pos = s.empty() ? 0 : rng() % (s.size() + 1);
        switch (rng() % 6) {
            case 0:
                // Any byte value may result, also 0, which ends the script early because it is
                // passed on as a C string.
                if (!s.empty()) s[rng() % s.size()] = char(rng() % 256);
                break;
            case 1:
                s.insert(pos, kMutationTokens[rng() % (sizeof kMutationTokens / sizeof kMutationTokens[0])]);
                break;
            case 2:
                // A position past the last character is moved onto it, so that the erase takes out
                // at least one.
                if (!s.empty()) s.erase(pos < s.size() ? pos : s.size() - 1, 1 + rng() % 16);
                break;
            case 3: {
                if (s.empty()) break;
                const size_t from = rng() % s.size();
                s.insert(pos, s.substr(from, 1 + rng() % 40));
                break;
            }
            case 4: {
                const std::string& other = seeds[rng() % seeds.size()];
                // The extra 1 lets the tail be empty, which simply cuts the script off at pos.
                s = s.substr(0, pos) + other.substr(rng() % (other.size() + 1));
                break;
            }
            default:
                s.insert(pos, std::string(1 + rng() % 1500, char('a' + rng() % 26)));
                break;
        }
    }
    return s;
}

// Curve fitting is covered by its own tests; its search effort would only
// slow the mutations down.
bool mentionsFit(const std::string& s) {
    // Written as i + 2 so that strings shorter than three characters skip the loop; size() - 2
    // would wrap around.
    for (size_t i = 0; i + 2 < s.size(); ++i)
        if (std::tolower(s[i]) == 'f' && std::tolower(s[i + 1]) == 'i' && std::tolower(s[i + 2]) == 't') return true;
    return false;
}

// The fixture folder as this test program was built with it.
std::string fixture(const std::string& name) {
    return velorin::test::readFile(std::string(VELORIN_FIXTURES) + "/wavescript/" + name);
}

// Export and Import resolve their files from the script's folder: a
// temporary one, so no mutated script writes beside the tests.
void placeInTempFolder(OX_WavLoader& loader) {
    // Static, so one folder serves the whole program run, and a file exported by one script is
    // still there for a later one.
    static const std::string folder = velorin::test::makeTempDir("mutated");
    std::snprintf(loader.scriptPath, sizeof loader.scriptPath, "%s/script.zkm", folder.c_str());
}

struct MutationMutedLog {
    MutationMutedLog() { OX_STD::logMuted = 1; }
    // Unmuting in the destructor also covers a test that returns early at an ASSERT. It sets 0 and
    // not the former value, so these objects must not be nested.
    ~MutationMutedLog() { OX_STD::logMuted = 0; }
};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) out.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

TEST(WaveScriptMutation, SeedsRunCleanly) {
    for (const char* name : {"frames.zkm", "curves.zkm"}) {
        const std::string script = fixture(name);
        ASSERT_FALSE(script.empty()) << name;
        MutationMutedLog mute;
        OX_WavLoader loader;
        placeInTempFolder(loader);
        EXPECT_EQ(loader.runWaveScript(4, 2048, script.c_str(), nullptr), 0) << name << ": " << loader.message;
    }
}

TEST(WaveScriptMutation, RunnerSurvivesMutatedScripts) {
    const std::vector<std::string> seeds = {
        fixture("frames.zkm"),
        fixture("curves.zkm"),
    };
    ASSERT_FALSE(seeds[0].empty());
    std::mt19937 rng(20240611);
    MutationMutedLog mute;
    int ran = 0;
    for (int iteration = 0; iteration < 400; ++iteration) {
        const std::string script = mutateWaveScript(seeds[iteration % seeds.size()], seeds, rng);
        if (mentionsFit(script)) continue;
        auto loader = std::make_unique<OX_WavLoader>();
        placeInTempFolder(*loader);
        // Cycles through 1, 2 and 3 while the seeds alternate, so six iterations pair each fixture
        // with each capacity.
        const int capacity = 1 + iteration % 3;
        const int32_t result = loader->runWaveScript(capacity, 2048, script.c_str(), nullptr);
        ++ran;
        EXPECT_TRUE(result == 0 || (result >= 6 && result <= 13)) << result << "\n" << script;
        // A length below the array size means the terminator lies inside it.
        EXPECT_LT(std::strlen(loader->message), sizeof loader->message);
        EXPECT_GE(loader->frameCount, 1);
        EXPECT_LE(loader->frameCount, capacity);
        EXPECT_LE(int(loader->curves.size()), OX_WavLoader::kMaxCurves);
    }
    // Guards against a pass that comes from mentionsFit skipping too many of the 400 scripts.
    EXPECT_GT(ran, 300);
}

double twice(void*, double a) { return a * 2; }
double pair(void*, double a, double b) { return a - b; }
double half(double a) { return a / 2; }

TEST(WaveScriptMutation, EvaluatorSurvivesMutatedFormulas) {
    const std::vector<std::string> seeds = lines(fixture("expressions.txt"));
    ASSERT_FALSE(seeds.empty());
    double x = 0.3, y = -0.7, phase = 0.25;
    // The number added to kClosure0 or kFunction0 is the count of double parameters: pair takes
    // two. The variables are bound by address, so they must outlive the evaluation of the trees.
    const OX_Expr::Binding bindings[] = {
        {"x", &x, OX_Expr::kVariable, nullptr},
        {"y", &y, OX_Expr::kVariable, nullptr},
        {"phase", &phase, OX_Expr::kVariable, nullptr},
        {"g", OX_Expr::functionAddress(twice), OX_Expr::kClosure0 + 1, nullptr},
        {"f", OX_Expr::functionAddress(pair), OX_Expr::kClosure0 + 2, nullptr},
        {"h", OX_Expr::functionAddress(half), OX_Expr::kFunction0 + 1, nullptr},
    };
    std::mt19937 rng(77);
    int compiled = 0;
    for (int iteration = 0; iteration < 5000; ++iteration) {
        const std::string text = mutateWaveScript(seeds[iteration % seeds.size()], seeds, rng);
        // Starts at -1, a value neither branch accepts, so compile has to set it in both cases.
        int32_t error = -1;
        OX_Expr::Node* tree = OX_Expr::compile(text.c_str(), bindings, 6, &error);
        if (tree) {
            ++compiled;
            EXPECT_EQ(error, 0);
            OX_Expr::evaluate(tree);
            OX_Expr::release(tree);
        } else {
            // Positions count from 1, and one past the end is allowed: for a text of 2 characters,
            // 3 is still valid.
            EXPECT_GE(error, 1) << text;
            EXPECT_LE(size_t(error), text.size() + 1) << text;
        }
    }
    EXPECT_GT(compiled, 100);
}

}  // namespace
