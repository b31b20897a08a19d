// Tuning files: the table of key pitches read from ".tun" texts, the clamp the
// loader applies, and hostile texts that must never crash the reader.
#include "OrvexFrame/voice/OX_TuningFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "OrvexFrame/std/LogCapture.h"
#include "TestEnv.h"

namespace {

// One expected departure from the default table. The pitch is in semitones while the text holds
// hundredths of one, so "note 61 = 250" is expected as 2.5.
struct KeyValue {
    int32_t key;
    float pitch;
};

struct TuningCase {
    const char* name;
    std::string text;
    std::vector<KeyValue> expected;  // every other key keeps its own number
};

// Fills the table with -999 before parsing, so an entry the parser leaves unwritten cannot pass
// for a default. The parser gets a bare pointer, so the vector must already hold kKeys floats.
std::vector<float> parse(const std::string& text) {
    std::vector<float> table(OX_TuningFile::kKeys, -999.0f);
    OX_TuningFile::parseTuningFile(table.data(), "x.tun", text.c_str());
    return table;
}

}  // namespace

TEST(TuningFile, TableOfCases) {
    // Only the first 511 characters of a line count: the key after them is lost.
    const std::string longLine = "note 5=250" + std::string(600, ' ') + "note 9=900";
    // Each case isolates one reading rule. In "exact wins over tuning", key 9 stays 9.01 although
    // the [Tuning] section comes later with 900, while key 8, found only in [Tuning], still gets
    // 8.0. In the long line, 10 characters and 600 spaces put "note 9=900" at offset 610, past the
    // cut, and the line after it must still be read.
    const TuningCase cases[] = {
        {"exact section only", "[Exact Tuning]\nnote 60=6000\nnote 61 = 250\n", {{60, 60.0f}, {61, 2.5f}}},
        {"decimal point", "[Exact Tuning]\nnote 60=6000.5\n", {{60, 60.005f}}},
        {"decimal comma", "[Exact Tuning]\nnote 60=6000,5\n", {{60, 60.005f}}},
        {"keys out of range ignored", "[Exact Tuning]\nnote 128=1\nnote -1=1\nnote 99999999999=1\n", {}},
        {"any five characters", "[Tuning]\nNOTE 3=700\nxxxx\t4 = 800\n", {{3, 7.0f}, {4, 8.0f}}},
        {"comment line", "[Tuning]\n; note 3=700\n  ;note 4=1\n", {}},
        {"header inside a comment", "; [Tuning]\nnote 2=50\n", {{2, 0.5f}}},
        {"bracket ends the section", "[Tuning]\nnote 1=10\n  [Other]\nnote 2=20\n", {{1, 0.1f}}},
        {"exact wins over tuning",
         "[Exact Tuning]\nnote 9=901\n[Tuning]\nnote 9=900\nnote 8=800\n",
         {{9, 9.01f}, {8, 8.0f}}},
        {"letters read as zero", "[Tuning]\nnote 7=abc\n", {{7, 0.0f}}},
        {"missing value is a bad line", "[Tuning]\nnote 7=   \nnote 8=\n", {}},
        {"line without equals sign", "[Tuning]\nnote 7\nnote 8 800\n", {}},
        {"minus sign alone is key 0", "[Tuning]\nnote -=300\n", {{0, 3.0f}}},
        {"base frequency line ignored", "[Tuning]\nBasefreq = 8.1757989\n", {}},
        {"negative cents", "[Tuning]\nnote 0=-100\n", {{0, -1.0f}}},
        {"CR and CRLF line ends", "[Tuning]\r\nnote 1=10\rnote 2=20\r\n", {{1, 0.1f}, {2, 0.2f}}},
        {"no header reads nothing", "note 1=10\n", {}},
        {"long line cut at 511 characters", "[Tuning]\n" + longLine + "\nnote 6=60\n", {{5, 2.5f}, {6, 0.6f}}},
        {"empty text", "", {}},
    };
    for (const TuningCase& c : cases) {
        // Bad lines are logged, so stderr is captured and its text dropped; here the table alone
        // decides.
        velorin::test::StderrFile quiet;
        const std::vector<float> table = parse(c.text);
        quiet.text();
        std::vector<float> expected(OX_TuningFile::kKeys);
        // The expectation starts as key n at pitch n and takes the overrides on top. Comparing all
        // keys also catches a line that writes to the wrong entry.
        for (int32_t n = 0; n < OX_TuningFile::kKeys; ++n) expected[n] = static_cast<float>(n);
        for (const KeyValue& kv : c.expected) expected[kv.key] = kv.pitch;
        for (int32_t n = 0; n < OX_TuningFile::kKeys; ++n)
            EXPECT_NEAR(table[n], expected[n], 1e-4f) << c.name << ", key " << n;
    }
}

// Both counts must turn up in the log, but the test does not tie either count to a particular
// line.
TEST(TuningFile, MissingValuesAreReportedAsBadLines) {
    velorin::test::StderrFile log;
    parse("[Tuning]\nnote 7=\nnote 8\n");
    const std::string text = log.text();
    EXPECT_NE(text.find("bad line! found vars: 0"), std::string::npos) << text;
    EXPECT_NE(text.find("bad line! found vars: 1"), std::string::npos) << text;
}

TEST(TuningFile, ClampAndLoader) {
    // 15001 is 150.01 semitones and is cut to 150, while 15000 lies exactly on the limit and
    // passes unchanged.
    std::vector<float> table = parse("[Exact Tuning]\nnote 1=15001\nnote 2=-20000\nnote 3=15000\n");
    EXPECT_FLOAT_EQ(OX_TuningFile::getClampedTuning(table.data(), 1), 150.0f);
    EXPECT_FLOAT_EQ(OX_TuningFile::getClampedTuning(table.data(), 2), -200.0f);  // no lower limit
    EXPECT_FLOAT_EQ(OX_TuningFile::getClampedTuning(table.data(), 3), 150.0f);

    const std::string dir = velorin::test::makeTempDir("tun");
    const std::string path = dir + "/scale.tun";
    ASSERT_TRUE(velorin::test::writeFile(path, "[Exact Tuning]\nnote 60=6000,5\nnote 127=99999\n"));
    // Left unset on purpose of the check below: key 100 is not in the file, so the loader itself
    // must give it the default 100.
    float out[OX_TuningFile::kKeys];
    ASSERT_TRUE(OX_TuningFile::loadTuningFile(path.c_str(), out));
    EXPECT_NEAR(out[60], 60.005f, 1e-4f);
    // 99999 would be 999.99 semitones, so the loader has applied the upper limit before handing
    // the table over.
    EXPECT_FLOAT_EQ(out[127], 150.0f);
    EXPECT_FLOAT_EQ(out[100], 100.0f);

    // A marker that differs from key 0's default, so a failed load that reset the table would be
    // noticed.
    out[0] = -7.0f;
    EXPECT_FALSE(OX_TuningFile::loadTuningFile((dir + "/missing.tun").c_str(), out));
    EXPECT_FLOAT_EQ(out[0], -7.0f);  // untouched on failure
    ASSERT_TRUE(velorin::test::writeFile(dir + "/empty.tun", ""));
    // An empty file, unlike a missing one, loads successfully and restores the defaults: the
    // marker -7 becomes 0.
    ASSERT_TRUE(OX_TuningFile::loadTuningFile((dir + "/empty.tun").c_str(), out));
    EXPECT_FLOAT_EQ(out[0], 0.0f);
}

// Random bytes and mangled key lines: the parser keeps to its table and its
// text (the sanitizers watch), and every entry stays a number or a parsed
// value.
TEST(TuningFile, SeededGarbageNeverCrashes) {
    // The fixed seed repeats the same texts on each run, so the round number printed by a failure
    // is enough to find its text again.
    std::mt19937 rng(1234);
    // Headers and key fragments are mixed in because text without a section header is not read at
    // all; pure noise would seldom get as far as the number parsing.
    const std::string pieces[] = {"[Tuning]", "[Exact Tuning]", "note ", "=", ";", "[", "\n", "\r", " ", "\t",
                                  "-",        ",",              ".",     "e", "127", "128", "6000"};
    velorin::test::StderrFile quiet;
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int parts = static_cast<int>(rng() % 40);
        for (int i = 0; i < parts; ++i) {
            if (rng() % 3 == 0) {
                // The raw byte may be 0, which ends the text early for the parser while the rest
                // stays in the buffer.
                text += static_cast<char>(rng() % 256);
            } else {
                text += pieces[rng() % (sizeof pieces / sizeof pieces[0])];
            }
        }
        // The parser reads a zero-terminated text; hand it an exact-size copy
        // so a read past the terminator shows up.
        std::vector<char> exact(text.begin(), text.end());
        exact.push_back(0);
        float table[OX_TuningFile::kKeys];
        OX_TuningFile::parseTuningText(table, nullptr, exact.data());
        for (int32_t n = 0; n < OX_TuningFile::kKeys; ++n) ASSERT_FALSE(std::isnan(table[n])) << round;
    }
    quiet.text();
}
