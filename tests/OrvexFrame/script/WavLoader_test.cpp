/*
 * Runs short wave scripts through OX_WavLoader and checks what they leave behind: the result code,
 * the message, the samples of the three tables and the curves. A test builds a ScriptRun, whose
 * constructor runs the whole script, and then reads the loader's state through it. Scripts run
 * line by line, so later lines work on what earlier ones wrote, and several tests use aux1 or aux2
 * as a reference copy. Tests of logged text hold a stderr capture open around the run and fetch
 * its text before the capture ends.
 */
#include "OrvexFrame/script/OX_WavLoader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "OrvexFrame/std/LogCapture.h"
#include "TestEnv.h"
#include "FrameHarmonics.h"

namespace {

constexpr int N = OX_WavLoader::kSamplesPerFrame;
constexpr uint32_t kMain = OX_WavLoader::kTableMain;
constexpr uint32_t kAux1 = OX_WavLoader::kTableAux1;

// Result of one script run. The loader stays alive with this object, so pointers from frame() are
// valid only as long as the ScriptRun is. A result of -1 would mean that the runner never returned
// a code.
struct ScriptRun {
    // The capacity is the number of frames offered to the runner; without a NumFrames line all of
    // them are in use.
    explicit ScriptRun(const std::string& script, int capacity = 8, const char* name = "")
        : loader(std::make_unique<OX_WavLoader>()) {
        // The name must be in place before the run because messages end with it in parentheses.
        // strcpy checks no size, so the name has to fit scriptName with its terminator.
        std::strcpy(loader->scriptName, name);
        result = loader->runWaveScript(capacity, N, script.c_str(), &progress);
    }
    // f may lie beyond frameCount as long as it is inside the capacity; tests use this to check
    // that unused frames stay silent.
    const float* frame(int f, uint32_t table = kMain) const { return loader->frameOf(table, f); }
    std::string message() const { return loader->message; }

    std::unique_ptr<OX_WavLoader> loader;
    int32_t result = -1;
    float progress = 0;
};

using frameharmonics::Spectrum;
using frameharmonics::spectrumOf;

// Compares bits, not values: 0.0 and -0.0 count as different, so this suits only frames made by
// the same calculation or left untouched.
bool framesEqual(const float* a, const float* b) { return std::memcmp(a, b, N * sizeof(float)) == 0; }

// ---- the runner ---------------------------------------------------------------

TEST(WaveScript, WaveThenSpectrumBuildsTheRequestedPartials) {
    // The sine fills harmonic 1 and leaves harmonic 3 at zero, so adding 0.5 there must give a
    // magnitude of exactly that size without disturbing the fundamental.
    ScriptRun run("NumFrames=4\nWave \"sin(2*pi*phase)\"\nSpectrum Lowest=3 Highest=3 Blend=add \"0.5\"\n", 256);
    ASSERT_EQ(run.result, 0);
    EXPECT_EQ(run.loader->frameCount, 4);
    for (int f = 0; f < 4; ++f) {
        const Spectrum s = spectrumOf(run.frame(f));
        EXPECT_NEAR(s.magnitude[1], 1.0f, 1e-4) << f;
        EXPECT_NEAR(s.magnitude[3], 0.5f, 1e-4) << f;
        for (int h : {0, 2, 4, 5, 100, 1000}) EXPECT_NEAR(s.magnitude[h], 0.0f, 1e-4) << f << " " << h;
    }
    const Spectrum untouched = spectrumOf(run.frame(4));
    EXPECT_EQ(untouched.magnitude[1], 0.0f);  // frames beyond NumFrames stay silent
    EXPECT_FLOAT_EQ(run.progress, 3.0f / 4.0f * 0.6f + 0.2f);  // line 3 of 4 (the last is empty)
}

TEST(WaveScript, EmptyScriptAndFrameCountClamps) {
    // With no NumFrames line the frame count equals the capacity, here 16. The loop below treats
    // each table as one contiguous run of 16 * N samples.
    ScriptRun empty("", 16);
    EXPECT_EQ(empty.result, 0);
    EXPECT_EQ(empty.loader->frameCount, 16);
    for (uint32_t t : {kMain, kAux1, OX_WavLoader::kTableAux2})
        for (int i = 0; i < 16 * N; ++i) ASSERT_EQ(empty.loader->tableFor(t)[i], 0.0f);

    EXPECT_EQ(ScriptRun("NumFrames=0", 16).loader->frameCount, 1);
    EXPECT_EQ(ScriptRun("NumFrames=999", 16).loader->frameCount, 16);
    EXPECT_EQ(ScriptRun("", 0).loader->frameCapacity, 1);  // a capacity outside 1..256 is clamped
    // A refused line that assigned the frame count first still leaves it within the tables.
    ScriptRun refused("NumFrames=300 x=", 16);
    // The line is refused for its second argument, yet NumFrames=300 has already been stored, so
    // the clamp to 16 must also happen on the error path.
    EXPECT_EQ(refused.result, 8);
    EXPECT_EQ(refused.loader->frameCount, 16);

    // Start and End are clamped to the frames in use before the command runs.
    ScriptRun clamped("NumFrames=4\nWave Start=-5 End=99 \"1\"", 8);
    ASSERT_EQ(clamped.result, 0);
    EXPECT_EQ(clamped.frame(0)[0], 1.0f);
    EXPECT_EQ(clamped.frame(3)[N - 1], 1.0f);
    // End=99 was reduced to 3, the last frame in use, and not to 7, the last frame of the
    // capacity.
    EXPECT_EQ(clamped.frame(4)[0], 0.0f);
}

TEST(WaveScript, ErrorsStopTheRunWithTheirMessageAndCode) {
    struct Case {
        const char* script;
        int32_t result;
        const char* message;
    };
    // Code 8 stands for command and argument errors, 9 for a formula or harmonic range that is
    // refused, 10 for a NaN result, 11 for an infinite one and 12 for a failed import. The cases
    // also fix the line count: comments and blank lines count, CRLF is one line end, and a newline
    // inside a block comment moves the number on.
    const Case cases[] = {
        {"Wave \"1\"\n// comment\nFoo bar\nWave \"2\"", 8, "Error in Line 3: ERROR: Unknown command: Foo (test.zkm)"},
        {"Move Start=1", 8, "Error in Line 1:  (test.zkm)"},  // a missing required argument has no text
        {"Wave \"sin(\"", 9, "Error in Line 1: Parse error (test.zkm)"},
        {"Spectrum Lowest=10 Highest=5 \"1\"", 9, "Error in Line 1: Parse error (test.zkm)"},
        {"\n\nWave \"0/0\"", 10, "Error in Line 3: Parse error (test.zkm)"},
        {"Wave \"1/0\"", 11, "Error in Line 1: Parse error (test.zkm)"},
        {"Import \"other.wav\"", 12, "Error in Line 1: Import error (test.zkm)"},
        {"Wave \"1\"\r\nFoo\r\n", 8, "Error in Line 2: ERROR: Unknown command: Foo (test.zkm)"},
        {"/* a\nblock */ Foo", 8, "Error in Line 2: ERROR: Unknown command: Foo (test.zkm)"},
    };
    for (const Case& c : cases) {
        ScriptRun run(c.script, 8, "test.zkm");
        EXPECT_EQ(run.result, c.result) << c.script;
        EXPECT_EQ(run.message(), c.message) << c.script;
    }
    // Lines before the failing one keep their effect; the lines after it never run.
    ScriptRun partial("Wave \"1\"\nFoo\nWave \"2\"", 8, "test.zkm");
    // A value of 1 proves both halves: the first Wave was kept, and the third line did not replace
    // it with 2.
    EXPECT_EQ(partial.frame(0)[0], 1.0f);
}

TEST(WaveScript, WarningsGoIntoTheMessageAndTheRunGoesOn) {
    // 254 characters is the longest Info text taken whole; one more, as in the next run, stores a
    // warning instead of the text.
    const std::string text254(254, 'i');
    ScriptRun info("Info \"" + text254 + "\"");
    EXPECT_EQ(info.result, 0);
    EXPECT_EQ(info.message(), text254);

    // A warning uses the same wording as an error but keeps the result at 0, and the Wave on the
    // next line still runs.
    ScriptRun tooLong("Info \"" + std::string(255, 'i') + "\"\nWave \"1\"", 8, "s.zkm");
    EXPECT_EQ(tooLong.result, 0);
    EXPECT_EQ(tooLong.message(), "Error in Line 1: Text too long for info field (s.zkm)");
    EXPECT_EQ(tooLong.frame(0)[0], 1.0f);

    // Frames 0 and 1 have no frame between them, which gives a warning; Start=0 End=5 further down
    // is accepted.
    ScriptRun interpolate("Interpolate Start=0 End=1\nWave \"1\"", 8, "s.zkm");
    EXPECT_EQ(interpolate.result, 0);
    EXPECT_EQ(interpolate.message(), "Error in Line 1: Interpolate error (s.zkm)");

    // A successful Export and a valid Interpolate leave no warning.
    const std::string folder = velorin::test::makeTempDir("export");
    // Uses the loader directly because scriptPath has to be set before the run, which ScriptRun
    // does not offer. The null progress pointer below shows that progress is optional.
    OX_WavLoader exported;
    std::strcpy(exported.scriptPath, (folder + "/s.zkm").c_str());
    EXPECT_EQ(exported.runWaveScript(8, N, "Export \"out.wav\"\nInterpolate Start=0 End=5\nInfo \"done\"", nullptr), 0);
    EXPECT_STREQ(exported.message, "done");
}

TEST(WaveScript, LongErrorTextsAreCutWithAnEllipsis) {
    // 1006 characters in all, so the quoted argument alone overflows the message.
    const std::string line = "Wave " + std::string(500, 'n') + "=" + std::string(500, 'v');
    ScriptRun run(line, 8, "name.zkm");
    EXPECT_EQ(run.result, 8);
    const std::string m = run.message();
    // 252 characters of text plus three dots. The file name, which would come last, is lost in the
    // cut.
    EXPECT_EQ(m.size(), 255u);
    EXPECT_EQ(m.substr(0, 48), "Error in Line 1: ERROR: Unidentified argument 'n");
    EXPECT_EQ(m.substr(252), "...");
}

TEST(WaveScript, QuestionMarkLogsTheUsageOfEveryCommand) {
    // Must be constructed before the run, since the usage text is written to stderr while the
    // script executes.
    velorin::test::StderrFile capture;
    ScriptRun run("?\n");
    const std::string log = capture.text();
    EXPECT_EQ(run.result, 0);
    int commands = 0;
    // rfind with position 0 can match only at the start of the line, so this is a prefix test; the
    // comparison adds 0 or 1.
    for (const std::string& l : velorin::test::splitLines(log)) commands += l.rfind("> ", 0) == 0;
    // Has to change whenever a command is added or removed.
    EXPECT_EQ(commands, 16);
    EXPECT_NE(log.find("> FitCurve"), std::string::npos);
    EXPECT_NE(log.find("\t\tpeaks and valleys (default)"), std::string::npos);
}

// ---- random values -----------------------------------------------------------------

TEST(WaveScript, RandomValuesAreRepeatable) {
    // Neither script has a Seed line, so both must start from the same default state. Frames 0 and
    // 1 must still differ, or the sequence would be restarting for each frame.
    ScriptRun first("NumFrames=2\nWave \"rand + randf + rands\"");
    ScriptRun second("NumFrames=2\nWave \"rand + randf + rands\"");
    ASSERT_EQ(first.result, 0);
    EXPECT_TRUE(framesEqual(first.frame(0), second.frame(0)));
    EXPECT_TRUE(framesEqual(first.frame(1), second.frame(1)));
    EXPECT_FALSE(framesEqual(first.frame(0), first.frame(1)));

    // Pins the actual numbers of the default sequence: a different generator or starting state
    // would change the sound of existing scripts. The third entry is filled although only two
    // frames are in use.
    const float* fr = first.loader->frameRandom;
    EXPECT_FLOAT_EQ(fr[0], 0.21941459f);
    EXPECT_FLOAT_EQ(fr[1], 0.66493404f);
    EXPECT_FLOAT_EQ(fr[2], 0.66241574f);

    // Seed restarts the sequence; the same seed twice gives the same values.
    ScriptRun seeded("Seed=5\nWave \"rand\"\nSeed=5\nWave Target=aux1 \"rand\"\nSeed=6\nWave Target=aux2 \"rand\"");
    EXPECT_TRUE(framesEqual(seeded.frame(0), seeded.frame(0, kAux1)));
    // Guards against rand ignoring the seed, which would also pass the equality check above.
    EXPECT_FALSE(framesEqual(seeded.frame(0), seeded.frame(0, OX_WavLoader::kTableAux2)));
}

// ---- Wave, Spectrum, Phase -------------------------------------------------------------

TEST(WaveScript, WaveVariablesAndClamps) {
    ScriptRun run("NumFrames=4\nWave \"table\"\nWave Target=aux1 Direction=Backward \"phase\"\n"
            "Wave Target=aux2 Start=0 End=0 \"value + 1\"\nWave Start=1 End=1 \"20\"\nWave Start=2 End=2 \"-20\"",
            4);
    ASSERT_EQ(run.result, 0);
    EXPECT_EQ(run.frame(0)[7], 0.0f);
    // table is the frame number divided by the frame count: 3 / 4 = 0.75.
    EXPECT_EQ(run.frame(3)[7], 0.75f);  // table never reaches 1
    // Results are limited to -16..16, so 20 and -20 end at the limits.
    EXPECT_EQ(run.frame(1)[0], 16.0f);
    EXPECT_EQ(run.frame(2)[N - 1], -16.0f);
    EXPECT_EQ(run.frame(0, kAux1)[N - 1], 0.0f);  // backward: the last sample sees phase 0
    // Backward runs the phase down from its highest value, (N - 1) / N, at the first sample.
    EXPECT_EQ(run.frame(0, kAux1)[0], float(N - 1) / N);
    // The warm-up pass has already counted value up to 2048; the output stays at the clamp.
    EXPECT_EQ(run.frame(0, OX_WavLoader::kTableAux2)[0], 16.0f);

    // index, frame, input and x, and the blend of the result into the frame.
    ScriptRun vars("NumFrames=2\nWave \"index/2048 + frame\"\nWave Blend=Sub \"input - x + 1\"", 2);
    // The first Wave leaves 1 + 5/2048 here. In the second, input and x both hold that value, so
    // the formula gives 1, and Sub takes it away from the frame.
    EXPECT_EQ(vars.frame(1)[5], 5.0f / 2048);

    // y is the previous result and yz the one before it.
    ScriptRun history("Spectrum Lowest=1 Highest=4 \"index*0.1 + yz\"\n"
                "Spectrum Target=aux1 Lowest=1 Highest=3 \"y + 0.25\"",
                1);
    // The history starts at 0 on the lowest harmonic: 0.1, 0.2, then 0.3 + 0.1 = 0.4 and 0.4 + 0.2
    // = 0.6. On aux1, y + 0.25 climbs through 0.25 and 0.5 to 0.75.
    const Spectrum main = spectrumOf(history.frame(0));
    EXPECT_NEAR(main.magnitude[3], 0.4f, 1e-5);
    EXPECT_NEAR(main.magnitude[4], 0.6f, 1e-5);
    EXPECT_NEAR(spectrumOf(history.frame(0, kAux1)).magnitude[3], 0.75f, 1e-5);
}

TEST(WaveScript, NaNAndInfinityLeaveTheInterruptedFrameAsItWas) {
    // Wave: the frames before the failing one keep their new contents.
    ScriptRun wave("NumFrames=3\nWave \"1\"\nWave \"select((frame < 1), 2, 0/0)\"", 3);
    EXPECT_EQ(wave.result, 10);
    EXPECT_EQ(wave.frame(0)[0], 2.0f);
    EXPECT_EQ(wave.frame(1)[0], 1.0f);

    // Spectrum and Phase transform into a work row: a failure writes nothing back.
    for (const char* line : {"Spectrum Highest=5 \"select((index < 3), 0.5, 0/0)\"",
                             "Phase Highest=5 \"select((index < 3), 1, 1/0)\""}) {
        // aux1 receives the same sine before the failing line and serves as the untouched
        // reference.
        ScriptRun sine(std::string("NumFrames=2\nWave \"sin(2*pi*phase)\"\nWave Target=aux1 \"sin(2*pi*phase)\"\n") + line,
                 2);
        // Accepts both codes, as one line fails on NaN and the other on infinity.
        EXPECT_GE(sine.result, 10) << line;
        EXPECT_TRUE(framesEqual(sine.frame(0), sine.frame(0, kAux1))) << line;
    }
}

TEST(WaveScript, SpectrumAndPhaseWorkOnHarmonics) {
    // Adding pi/2 turns sin into cos. Lowest=0 and Highest=0 reach the fundamental here, whereas
    // in Spectrum the fundamental is index 1.
    ScriptRun phase("NumFrames=1\nWave \"sin(2*pi*phase)\"\nPhase Lowest=0 Highest=0 \"pi/2\"", 1);
    ASSERT_EQ(phase.result, 0);
    const float* f = phase.frame(0);
    EXPECT_NEAR(f[0], 1.0f, 1e-4);  // now a cosine
    EXPECT_NEAR(f[N / 4], 0.0f, 1e-4);

    ScriptRun clamp("NumFrames=1\nPhase Highest=1023 \"0\"", 1);
    EXPECT_EQ(clamp.result, 0);
    // Highest=1023 is lowered to the last usable bin and the run goes on without an error.
    EXPECT_EQ(clamp.loader->highestBin, 1022);

    // Spectrum reads the magnitudes as input; index is the harmonic.
    ScriptRun magnitudes("NumFrames=1\nSpectrum Lowest=1 Highest=4 \"1/index\"\nSpectrum Lowest=2 Highest=2 Blend=Multiply "
             "\"input*4\"",
             1);
    ASSERT_EQ(magnitudes.result, 0);
    const Spectrum s = spectrumOf(magnitudes.frame(0));
    EXPECT_NEAR(s.magnitude[1], 1.0f, 1e-4);
    EXPECT_NEAR(s.magnitude[2], 1.0f, 1e-4);  // 0.5 multiplied by its own value times four
    EXPECT_NEAR(s.magnitude[4], 0.25f, 1e-4);
}

TEST(WaveScript, FiltersEnvelopesLookupsAndCurves) {
    // Seventeen filter calls in one formula: the seventeenth gives 0.
    std::string sixteen;
    // Each of these calls takes up a filter and adds 0, so the sum depends only on the seventeenth
    // call.
    for (int i = 0; i < 16; ++i) sixteen += "lowpass(0, 1, 0) + ";
    ScriptRun filters("NumFrames=2\nWave \"" + sixteen + "lowpass(1, 1, 0)\"\nWave Start=1 \"lowpass(1, 0.5, 0)\"", 2);
    ASSERT_EQ(filters.result, 0);
    // A working lowpass(1, 1, 0) would give 1 here. Frame 1 then shows that the limit counts per
    // formula, since its single filter in the next Wave line works again.
    EXPECT_EQ(filters.frame(0)[100], 0.0f);
    EXPECT_NEAR(filters.frame(1)[N - 1], 1.0f, 1e-3);  // a settled lowpass passes DC
    // A highpass fed with a constant settles to 0, and a bandpass fed with silence stays at 0.
    ScriptRun high("NumFrames=1\nWave \"highpass(1, 0.5, 0.3) + bandpass(0, 0.5, 0.3)\"", 1);
    EXPECT_NEAR(high.frame(0)[N - 1], 0.0f, 1e-3);

    struct EnvCase {
        const char* curve;
        double u, expected;
    };
    // Expected levels half way from 0 to 1: quadric gives 1 - 0.5 * 0.5 = 0.75, logarithmic 2^0.5
    // - 1, about 0.414, and exponential about 0.620.
    const EnvCase envCases[] = {
        {"linear", 0.5, 0.5},
        {"quadric", 0.5, 0.75},
        {"logarithmic", 0.5, std::sqrt(2.0) - 1},
        {"exponential", 0.5, std::log((std::exp(2.0) - std::exp(1.0)) * 0.5 + std::exp(1.0)) - 1},
    };
    for (const EnvCase& c : envCases) {
        // The envelope rises to 1 at time 1, jumps to 7 through the zero-length second segment and
        // holds 7 until time 2, where it ends. phase*4 - 1 sweeps times from -1 to just under 3,
        // covering both sides of it.
        ScriptRun env(std::string("Envelope Curve=") + c.curve +
                    " L0=0 L1=1 T1=1 T2=0 L2=7 T3=1 L3=7 T4=0 T5=0 T6=0 T7=0 T8=0\n"
                    "Wave \"env(phase)\"\nWave Target=aux1 \"env(phase*4 - 1)\"",
                1);
        ASSERT_EQ(env.result, 0) << c.curve;
        EXPECT_NEAR(env.frame(0)[N / 2], c.expected, 1e-6) << c.curve;
        EXPECT_EQ(env.frame(0, kAux1)[0], 0.0f);       // before the start: L0
        EXPECT_EQ(env.frame(0, kAux1)[N - 1], 0.0f);   // past the last segment: L8
        // Time here is 5/8 * 4 - 1 = 1.5, inside the third segment, which must start from L2
        // although its own segment took no time.
        EXPECT_EQ(env.frame(0, kAux1)[N * 5 / 8], 7.0f);  // a skipped segment of time 0
    }

    ScriptRun lookups("NumFrames=2\nWave Target=aux1 \"index/2048 + frame\"\nWave \"aux1_fi(frame, index)\"\n"
                "Wave Target=aux2 \"aux1_fp(1, 1.5) + main_fi(300, 0) + aux1_fi(0, 2048) + aux1 - aux1\"",
                2);
    ASSERT_EQ(lookups.result, 0);
    EXPECT_TRUE(framesEqual(lookups.frame(1), lookups.frame(1, kAux1)));
    // Position 1.5 is interpolated between samples 1 and 2 of frame 1. The lookups at frame 300
    // and at sample 2048 must add 0, and aux1 - aux1 cancels.
    EXPECT_FLOAT_EQ(lookups.frame(0, OX_WavLoader::kTableAux2)[0], 1.0f + 1.5f / 2048);

    // Two points, (0, 0) and (1, 1), make a straight line, so a quarter of the way along gives
    // 0.25.
    ScriptRun curve("NumFrames=1\nCurve ID=1\nPX XY='0/0'\nPX XY='3F800000/3F800000'\nWave \"curve(0, phase)\"", 1);
    ASSERT_EQ(curve.result, 0);
    EXPECT_NEAR(curve.frame(0)[N / 4], 0.25f, 1e-5);
    // With no curve defined, curve() gives 0 and the formula still runs.
    ScriptRun noCurve("NumFrames=1\nWave \"1 + curve(0, 0.5)\"", 1);
    EXPECT_EQ(noCurve.frame(0)[0], 1.0f);
    // The second curve has no points; curve(0, 0.5) then gives 0, not the 0.5 of the first curve.
    ScriptRun twoCurves("NumFrames=1\nCurve ID=1\nPX XY='0/0'\nPX XY='3F800000/3F800000'\nCurve ID=2\n"
                  "Wave \"1 + curve(0, 0.5)\"",
                  1);
    EXPECT_EQ(twoCurves.frame(0)[0], 1.0f);
}

// ---- Move, Normalize, Scriptify -----------------------------------------------------------

TEST(WaveScript, MoveCopiesSpansWithoutReadingPastTheFramesInUse) {
    // Fills each frame with its own number, so the values after a Move tell which frame each one
    // came from.
    const std::string tag = "Wave \"frame\"\n";
    auto frameValues = [](const ScriptRun& r, int count) {
        std::vector<float> v;
        for (int f = 0; f < count; ++f) v.push_back(r.frame(f)[0]);
        return v;
    };
    struct Case {
        const char* move;
        std::vector<float> expected;
    };
    // The copied span is |End - Start| + 1 frames, running forward from Start even when End is
    // smaller: 5 to 2 copies 5, 6, 7, 8. It is cut where the source or the destination runs out,
    // so 14 to 0 copies two frames only. Overlapping spans read the old contents: 2..5 moved to 4
    // must give 2, 3, 4, 5, not 2, 3, 2, 3. With Add, frame 1 moved onto itself becomes 2.
    const Case cases[] = {
        {"Move Start=0 End=3 To=10", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1, 2, 3, 14, 15}},
        {"Move Start=0 End=3 To=14", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 0, 1}},
        {"Move Start=2 End=5 To=4", {0, 1, 2, 3, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15}},
        {"Move Start=5 End=2 To=0", {5, 6, 7, 8, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {"Move Start=14 End=0 To=0", {14, 15, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {"Move Start=0 End=0 To=1 Blend=Add", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {"Move Start=1 End=1 To=1 Blend=Add", {0, 2, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    };
    for (const Case& c : cases) {
        ScriptRun run(tag + c.move, 16);  // all sixteen frames in use: the table ends at the last one
        ASSERT_EQ(run.result, 0) << c.move;
        EXPECT_EQ(frameValues(run, 16), c.expected) << c.move;
    }
    ScriptRun across("Wave Target=aux1 \"frame + 10\"\nMove Start=1 End=2 To=0 Source=Aux1", 4);
    EXPECT_EQ(across.frame(0)[9], 11.0f);
    EXPECT_EQ(across.frame(1)[9], 12.0f);
}

TEST(WaveScript, NormalizeBringsFramesToALevel) {
    // Frame 0 has peak 0.4 and range 0.8. Frame 1 is lifted to run from 0 to 0.25, so its peak
    // equals its range, which separates the metrics. Frame 2 stays silent.
    const std::string frames = "NumFrames=3\nWave Start=0 End=0 \"0.4*sin(2*pi*phase)\"\n"
                               "Wave Start=1 End=1 \"0.125*sin(2*pi*phase) + 0.125\"\n";
    auto peak = [](const float* f) {
        float m = 0;
        for (int i = 0; i < N; ++i) m = std::max(m, std::fabs(f[i]));
        return m;
    };
    auto range = [](const float* f) {
        float lo = f[0], hi = f[0];
        for (int i = 0; i < N; ++i) lo = std::min(lo, f[i]), hi = std::max(hi, f[i]);
        return hi - lo;
    };
    ScriptRun each(frames + "Normalize Metric=peak", 3);
    EXPECT_NEAR(peak(each.frame(0)), 1.0f, 1e-5);
    EXPECT_NEAR(peak(each.frame(1)), 1.0f, 1e-5);
    // A level of zero gives no usable gain, so the frame must be left alone instead of being
    // divided by zero.
    EXPECT_EQ(peak(each.frame(2)), 0.0f);  // silent stays silent

    // One gain for all frames, set by the loudest: 1 / 0.4 = 2.5, and 0.25 * 2.5 = 0.625.
    ScriptRun all(frames + "Normalize Metric=peak Base=All", 3);
    EXPECT_NEAR(peak(all.frame(0)), 1.0f, 1e-5);  // the loudest frame reaches the level
    EXPECT_NEAR(peak(all.frame(1)), 0.625f, 1e-5);  // the others keep their ratio

    // -6.0206 dB is a factor of 0.5.
    ScriptRun quieter(frames + "Normalize Metric=peak dB=-6.0206", 3);
    EXPECT_NEAR(peak(quieter.frame(0)), 0.5f, 1e-4);

    ScriptRun ptp(frames + "Normalize Metric=ptp", 3);
    EXPECT_NEAR(range(ptp.frame(0)), 1.0f, 1e-5);  // peak to peak: max - min
    EXPECT_NEAR(range(ptp.frame(1)), 1.0f, 1e-5);

    // The rms of a sine is its peak divided by the square root of 2, so an rms of 1 means a peak
    // of about 1.414.
    ScriptRun rms(frames + "Normalize Metric=rms Start=0 End=0", 3);
    EXPECT_NEAR(peak(rms.frame(0)), std::sqrt(2.0f), 1e-4);
    EXPECT_NEAR(peak(rms.frame(1)), 0.25f, 1e-5);  // outside the range

    ScriptRun average(frames + "Normalize Metric=average End=0", 3);
    // The average is taken over absolute values, as the plain mean of a sine is 0. It is 2/pi of
    // the peak, so bringing it to 1 gives a peak of pi/2.
    EXPECT_NEAR(peak(average.frame(0)), float(M_PI / 2), 1e-3);
}

TEST(WaveScript, ScriptifyLogsAScriptThatRebuildsTheFrame) {
    std::string log;
    {
        velorin::test::StderrFile capture;
        ScriptRun one("NumFrames=1\nWave \"0.5*sin(2*pi*3*phase)\"\nScriptify MaxHarmonics=1", 1);
        log = capture.text();
        EXPECT_EQ(one.result, 0);
    }
    std::vector<std::string> lines;
    // The log may hold other text, so only the generated Wave lines are picked out.
    for (const std::string& l : velorin::test::splitLines(log))
        if (l.rfind("Wave end=0", 0) == 0) lines.push_back(l);
    ASSERT_EQ(lines.size(), 1u);
    // An amplitude of 0.5 is written in decibels with two decimals, -6.02. The phase term is left
    // open in the comparison.
    EXPECT_EQ(lines[0].rfind("Wave end=0 \"db_lin(-6.02)*sin(2*pi*(3*phase + ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[0].substr(lines[0].size() - 9), " // Bin 3");

    // The phase offset and the cosine make the rebuild fail if Scriptify gets only the amplitudes
    // right. The weakest partial, 0.25, is about -12 dB and well above the threshold of -40.
    const char* source = "sin(2*pi*phase) + 0.5*sin(2*pi*2*phase + 1) + 0.25*cos(2*pi*5*phase)";
    {
        velorin::test::StderrFile capture;
        ScriptRun three(std::string("NumFrames=1\nWave \"") + source + "\"\nScriptify MaxHarmonics=3 Threshold=-40", 1);
        log = capture.text();
    }
    std::string script = "NumFrames=1\n";
    for (const std::string& l : velorin::test::splitLines(log))
        if (l.rfind("Wave end=0", 0) == 0) script += l + "\n";
    ScriptRun rebuilt(script, 1);
    ASSERT_EQ(rebuilt.result, 0) << script;
    ScriptRun original(std::string("Wave \"") + source + "\"", 1);
    // The tolerance leaves room for the rounded numbers in the logged text.
    for (int i = 0; i < N; i += 7) ASSERT_NEAR(rebuilt.frame(0)[i], original.frame(0)[i], 0.03) << i;

    // Harmonic counts outside 1..1022 are clamped.
    EXPECT_EQ(ScriptRun("Wave \"rand\"\nScriptify MaxHarmonics=5000 Threshold=-400\nScriptify MaxHarmonics=-3", 1).result,
              0);
}

// ---- curves ----------------------------------------------------------------------

TEST(WaveScript, CurveAndPXBuildCurves) {
    // Coordinates are the hexadecimal bits of 32-bit floats: 3F000000 is 0.5 and 3E800000 is 0.25.
    // The points are given out of order, and the curve must hold them sorted by x.
    ScriptRun run("Curve ID=2 MorphPosition=0.5 MorphType=\"point by point\"\nPX XY='3F000000/3E800000'\n"
            "PX XY='0/0' OV='3E800000/0'\nPX XY='3F800000/3F800000' MV='3F800000/0'\nCurve ID=100",
            1);
    ASSERT_EQ(run.result, 0);
    ASSERT_EQ(run.loader->curves.size(), 2u);
    const UnoSpline::Array& c = *run.loader->curves[0];
    EXPECT_EQ(c.curveId, 2u);
    EXPECT_EQ(c.morphType, 1u);
    ASSERT_EQ(c.numPoints, 3);
    EXPECT_EQ(c.points[0].XY.x, 0.0f);
    EXPECT_EQ(c.points[0].OV.x, 0.25f);
    EXPECT_EQ(c.points[1].XY.x, 0.5f);
    EXPECT_EQ(c.points[1].XY.y, 0.25f);
    EXPECT_EQ(c.points[1].IV.x, UnoSpline::twoThirds());  // untouched pairs keep the default
    EXPECT_EQ(c.points[2].MV.x, 1.0f);
    // Indexed by curve ID, not by place in the list: this curve has ID 2 but sits at index 0.
    EXPECT_EQ(run.loader->morphPositions[2], 0.5f);
    EXPECT_EQ(run.loader->curves[1]->curveId, 100u);
    EXPECT_EQ(run.loader->curves[1]->morphType, 4u);  // peaks and valleys by default

    // PX adds to the curve the last Curve line selected, not to the newest one.
    ScriptRun selected("Curve ID=1\nCurve ID=2\nCurve ID=1\nPX XY='0/0'\nPX XY='zz/zz'", 1);
    EXPECT_EQ(selected.loader->curves[0]->numPoints, 2);
    EXPECT_EQ(selected.loader->curves[1]->numPoints, 0);
    EXPECT_EQ(selected.loader->curves[0]->points[1].XY.x, 0.0f);  // unreadable text: (0, 0)

    // A PX line with no curve selected must not create one.
    ScriptRun before("PX XY='0/0'", 1);
    EXPECT_TRUE(before.loader->curves.empty());

    std::string many;
    // Curves beyond the limit are dropped without an error. The last Curve line is one of them, so
    // the PX after it must not land on a curve selected earlier.
    for (int i = 0; i < 300; ++i) many += "Curve ID=" + std::to_string(i) + "\n";
    many += "PX XY='0/0'\n";
    ScriptRun capped(many, 1);
    EXPECT_EQ(capped.result, 0);
    EXPECT_EQ(int(capped.loader->curves.size()), OX_WavLoader::kMaxCurves);
    for (const auto& curve : capped.loader->curves) EXPECT_EQ(curve->numPoints, 0);
}

TEST(WaveScript, FitCurveTurnsAFrameIntoACurveAndItsTextReadsBack) {
    std::string log;
    // Held by pointer so that the run outlives the capture block and its curve can be compared
    // later.
    std::unique_ptr<ScriptRun> fit;
    {
        velorin::test::StderrFile capture;
        fit = std::make_unique<ScriptRun>(
            "Wave \"0.4*sin(2*pi*phase) + 0.5\"\nFitCurve ID=7 MaxPoints=6 MaxRounds=25 MaxError=0.001", 1);
        log = capture.text();
    }
    ASSERT_EQ(fit->result, 0);
    ASSERT_EQ(fit->loader->curves.size(), 1u);
    const UnoSpline::Array& c = *fit->loader->curves[0];
    EXPECT_EQ(c.curveId, 7u);
    EXPECT_GE(c.numPoints, 3);
    EXPECT_LE(c.numPoints, 6);
    // Takes sample 2039 as x = 1, so i has to be divided by 2039 to meet the fitted curve at the
    // right place.
    for (int i = 0; i < 2040; i += 17) {
        const float x = float(i) / 2039.0f;
        EXPECT_NEAR(c.evaluate(true, x), fit->frame(0)[i], 0.03) << i;
    }
    // The logged curve text is a script of Curve and PX lines.
    const size_t start = log.find("// z-ka Bezier Curve");
    ASSERT_NE(start, std::string::npos);
    EXPECT_NE(log.find("Curve ID = 7\nPX XY = '0/"), std::string::npos);
    // Cuts the log from the curve heading to the first blank line and runs that text as a script,
    // heading comment included.
    ScriptRun back(log.substr(start, log.find("\n\n", start) - start), 1);
    ASSERT_EQ(back.result, 0);
    ASSERT_EQ(back.loader->curves.size(), 1u);
    const UnoSpline::Array& r = *back.loader->curves[0];
    ASSERT_EQ(r.numPoints, c.numPoints);
    for (int i = 0; i < c.numPoints; ++i) {
        // Compares both coordinates, two floats of 4 bytes, bit for bit. This can hold because the
        // text carries float bits and not rounded decimals.
        EXPECT_EQ(std::memcmp(&r.points[i].XY, &c.points[i].XY, 8), 0) << i;
        if (i > 0) {
            EXPECT_EQ(std::memcmp(&r.points[i].IV, &c.points[i].IV, 8), 0) << i;
        }
    }

    // A second FitCurve with the same id refits that curve in place.
    ScriptRun twice("Wave \"phase\"\nFitCurve MaxPoints=3 MaxRounds=5\nWave \"1 - phase\"\nFitCurve MaxPoints=3 MaxRounds=5", 1);
    ASSERT_EQ(twice.loader->curves.size(), 1u);
    EXPECT_NEAR(twice.loader->curves[0]->evaluate(true, 0.25f), 0.75f, 0.01);
}

}  // namespace
