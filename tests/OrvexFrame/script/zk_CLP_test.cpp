/*
 * Declares commands whose arguments are bound to variables, parses lines against them and checks
 * what arrives in those variables. Declaration comes first: its order decides which command takes
 * a line, and the variables' values at that time become defaults. parseLine then gives a result
 * code, the command's id and an error text. In these tests 0 is success, 1 an unknown argument, 2
 * a line without arguments, 3 an unknown value, 4 an unknown command and 5 a missing required
 * value. The variables outlive a line, so what they keep from one line to the next is tested too.
 */
#include "OrvexFrame/script/zk_CLP.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "OrvexFrame/std/LogCapture.h"

namespace {

// The number of the matching row is stored, not its index: "ADD" gives 0x20616464, as case does
// not matter. 0 is the default, since blend starts at 0.
const zk_CLP::ListEntry kBlend[] = {{"Replace", 0}, {"Add", 0x20616464}, {"Sub", 0x20737562}};

// A command set shaped like the runner's: single-argument commands, a
// command with optional, required, list and defaulted arguments, and a
// command of two plain integers.
struct Fixture {
    // The members have their starting values before this body runs, so the add calls find the
    // defaults in place, such as 0.5 for Level. The commands hold the addresses of these members,
    // so a Fixture must stay where it was built.
    Fixture() : set(std::make_unique<zk_CLP::commandSet>()) {
        set->addCommand("Info", 1)->addString("value", &info, true);
        set->addCommand("NumFrames", 2)->addInt("value", &frames, true);
        auto wave = set->addCommand("Wave", 3);
        wave->addInt("Start", &start, false);
        // The extra pointer makes frames the source of End's default: it is read again at the
        // start of each line, so a Wave line without End follows the current frame count.
        wave->addInt("End", &end, false, &frames);
        wave->addString("Value", &value, true);
        wave->addList("Blend", kBlend, 3, &blend, false);
        wave->addFloat("Level", &level, false);
        auto pair = set->addCommand("Pair", 4);
        pair->addInt("A", &a, false);
        pair->addInt("B", &b, false);
        set->addCommand("Bare", 5);
    }
    // Clears the outputs so that nothing left by an earlier line passes for a result. value is
    // cleared by hand because the parser leaves a required argument alone when it is absent.
    int32_t parse(const char* line) {
        error[0] = 0;
        id = 0;
        value = nullptr;
        return set->parseLine(line, &id, error, sizeof error);
    }

    const char* info = nullptr;
    int32_t frames = 8;
    int32_t start = 0, end = 255, blend = 0, a = -1, b = -1;
    const char* value = nullptr;
    float level = 0.5f;
    std::unique_ptr<zk_CLP::commandSet> set;
    int32_t id = 0;
    char error[1024];
};

TEST(ArgumentParser, ParsesLinesIntoTheDeclaredVariables) {
    struct Case {
        const char* line;
        int32_t result;
        int32_t id;
        const char* error;
    };
    const Case cases[] = {
        {"NumFrames=64", 0, 2, ""},
        {"NumFrames Count=64", 0, 2, ""},  // a single argument takes any name
        {"numframes = 64", 0, 2, ""},      // case and blanks around '='
        {"NumFrames", 2, 2, ""},           // no named value
        {"NumFrames=", 1, 2, "ERROR: Unidentified argument 'value' with value ''"},
        {"Foo 1", 4, 0, "ERROR: Unknown command: Foo"},
        {"Foo\tbar baz", 4, 0, "ERROR: Unknown command: Foo\tbar"},  // a tab does not end the word
        {"WaveX=1", 1, 3, "ERROR: Unidentified argument 'X' with value '1'"},  // prefix match
        {"Wave Start=2", 5, 3, ""},  // the required value is missing
        {"Wave Blend=bogus 'x'", 3, 3, "ERROR: Unidentified value 'bogus' for argument 'Blend'"},
        {"Pair A B=2", 3, 4, "ERROR: Unidentified value '' for argument 'A'"},
        {"Pair B=2 A", 0, 4, ""},    // a last name the line ends right after is not counted
        {"Pair B=2 A ", 3, 4, ""},   // but counted, empty, when blanks follow it
        {"Bare x=1", 1, 5, "ERROR: Unidentified argument 'x' with value '1'"},
        {"Bare", 2, 5, ""},
    };
    for (const Case& c : cases) {
        Fixture f;
        EXPECT_EQ(f.parse(c.line), c.result) << c.line;
        EXPECT_EQ(f.id, c.id) << c.line;
        // An empty text in the table means that the error is not compared, not that it must be
        // empty.
        if (c.error[0]) {
            EXPECT_STREQ(f.error, c.error) << c.line;
        }
    }
}

TEST(ArgumentParser, ConvertsValuesAndResetsOptionalArgumentsEveryLine) {
    Fixture f;
    // The quoted text has no name and still reaches Value, wherever the named arguments stand.
    ASSERT_EQ(f.parse("Wave Start=3 End=5 Blend=ADD Level=-1.5 \"sin(x)\""), 0);
    EXPECT_EQ(f.start, 3);
    EXPECT_EQ(f.end, 5);
    EXPECT_EQ(f.blend, 0x20616464);
    EXPECT_FLOAT_EQ(f.level, -1.5f);
    EXPECT_STREQ(f.value, "sin(x)");

    // Optional arguments fall back to their declared defaults; End reads its
    // default source when the line starts.
    f.frames = 12;
    ASSERT_EQ(f.parse("wave 'x'"), 0);
    EXPECT_EQ(f.start, 0);
    // 12 is what frames holds now; without that source it would be the 255 that end held when it
    // was declared.
    EXPECT_EQ(f.end, 12);
    EXPECT_EQ(f.blend, 0);
    EXPECT_FLOAT_EQ(f.level, 0.5f);

    // A name given twice: the later value wins.
    ASSERT_EQ(f.parse("Wave Start=1 Start=7 x"), 5);
    // Start is written although the line fails with 5, so a failed line can still change
    // variables. The bare x counts as a name and not as the required value, unlike the quoted 'x'
    // above.
    EXPECT_EQ(f.start, 7);

    // Required arguments keep their value when absent.
    ASSERT_EQ(f.parse("NumFrames=64"), 0);
    ASSERT_EQ(f.parse("NumFrames"), 2);
    EXPECT_EQ(f.frames, 64);
}

TEST(ArgumentParser, ReadsQuotedValues) {
    struct Case {
        const char* line;
        const char* value;
    };
    const Case cases[] = {
        {R"(Info "a\"b\\c\n")", "a\"b\\c\n"},
        {R"(Info 'x y')", "x y"},
        {R"(Info "x y")", "x y"},
        {R"(Info "")", ""},
        {R"(Info "a\ b\t")", "a b\t"},
        {"Info \"abc Start=3", "abc Start=3"},  // an unclosed quote takes the rest of the line
        {"Info \"tail\\", "tail\\"},           // a backslash at the end stays
        {"Info=bare\x01value", "bare\x01value"},
    };
    for (const Case& c : cases) {
        Fixture f;
        ASSERT_EQ(f.parse(c.line), 0) << c.line;
        EXPECT_STREQ(f.info, c.value) << c.line;
    }
    Fixture f;
    ASSERT_EQ(f.parse("Wave \"unclosed Start=9"), 0);
    // Start=9 lies inside the open quote and is plain text, so start gets its default.
    EXPECT_EQ(f.start, 0);
    EXPECT_STREQ(f.value, "unclosed Start=9");
}

TEST(ArgumentParser, FirstDeclaredPrefixWins) {
    int32_t x = 0;
    const char* v = nullptr;
    zk_CLP::commandSet shortFirst;
    shortFirst.addCommand("Wa", 1)->addInt("value", &x, true);
    shortFirst.addCommand("Wave", 2)->addString("value", &v, true);
    int32_t id = 0;
    // Only the id matters here, so the result is not looked at. A null error buffer of size 0 is
    // accepted.
    shortFirst.parseLine("Wave=3", &id, nullptr, 0);
    EXPECT_EQ(id, 1);  // the shorter name takes the longer one's lines

    // With the longer name first both commands can be reached: "Wa=3" does not begin with "Wave"
    // and falls through to the second.
    zk_CLP::commandSet longFirst;
    longFirst.addCommand("Wave", 2)->addString("value", &v, true);
    longFirst.addCommand("Wa", 1)->addInt("value", &x, true);
    EXPECT_EQ(longFirst.parseLine("Wave=3", &id, nullptr, 0), 0);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(longFirst.parseLine("Wa=3", &id, nullptr, 0), 0);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(x, 3);
}

TEST(ArgumentParser, KeepsOnlyTwentyPairs) {
    int32_t values[25] = {};
    static const char* const names[25] = {"a0",  "a1",  "a2",  "a3",  "a4",  "a5",  "a6",  "a7",  "a8",
                                          "a9",  "a10", "a11", "a12", "a13", "a14", "a15", "a16", "a17",
                                          "a18", "a19", "a20", "a21", "a22", "a23", "a24"};
    zk_CLP::commandSet set;
    auto p = set.addCommand("Many", 1);
    for (int i = 0; i < 25; ++i) p->addInt(names[i], &values[i], false);
    std::string line = "Many";
    // Argument number i is given i + 1, so a 0 left in values means that nothing was written.
    for (int i = 0; i < 25; ++i) line += " a" + std::to_string(i) + "=" + std::to_string(i + 1);
    int32_t id = 0;
    ASSERT_EQ(set.parseLine(line.c_str(), &id, nullptr, 0), 0);
    // a19 is the twentieth pair and arrives as 20. a20 is dropped and keeps 0, while the line as a
    // whole still succeeds.
    EXPECT_EQ(values[19], 20);
    EXPECT_EQ(values[20], 0);
}

TEST(ArgumentParser, ErrorTextsAreCutToTheBuffer) {
    Fixture f;
    // Name and value together come to 2000 characters, more than the 1024 bytes of the error
    // buffer.
    const std::string name(1000, 'n');
    const std::string line = "Wave " + name + "=" + std::string(1000, 'v');
    ASSERT_EQ(f.parse(line.c_str()), 1);
    EXPECT_EQ(std::strlen(f.error), sizeof f.error - 1);
    EXPECT_EQ(std::string(f.error).substr(sizeof f.error - 4), "...");

    char small[16];
    int32_t id = 0;
    EXPECT_EQ(f.set->parseLine("Unknowncommandname x", &id, small, sizeof small), 4);
    // 16 bytes hold 15 characters and the closing zero: 12 of the message, then the three dots.
    EXPECT_STREQ(small, "ERROR: Unkno...");

    // The unknown word is at most 99 characters.
    const std::string longWord(300, 'Q');
    EXPECT_EQ(f.parse(longWord.c_str()), 4);
    EXPECT_EQ(std::string(f.error), "ERROR: Unknown command: " + longWord.substr(0, 99));

    char formatted[8];
    // The return value is the length stored, 4 letters and 3 dots, and not the 10 that snprintf
    // would report for the uncut text.
    EXPECT_EQ(zk_CLP::formatCut(formatted, sizeof formatted, "%s", "abcdefghij"), 7);
    EXPECT_STREQ(formatted, "abcd...");
    EXPECT_EQ(zk_CLP::formatCut(formatted, sizeof formatted, "%d", 42), 2);
    EXPECT_STREQ(formatted, "42");
}

TEST(ArgumentParser, LogsMessagesAndUsage) {
    Fixture f;
    velorin::test::StderrFile capture;
    f.parse("Foo 1 2");
    f.parse("Wave Blend=bogus 'x'");
    // The commands stand in declaration order, so index 2 is Wave.
    f.set->commands[2]->printUsage();
    const std::string log = capture.text();
    // The log carries the whole line, while the error text names only its first word.
    EXPECT_NE(log.find("unknown parser command: Foo 1 2"), std::string::npos);
    EXPECT_NE(log.find("ERROR: Unidentified value 'bogus' for argument 'Blend'"), std::string::npos);
    EXPECT_NE(log.find("\n---------------------------------------------------\n> Wave\n\n\tint Start"),
              std::string::npos);
    EXPECT_NE(log.find("\tint Start [optional, default=0]\n"), std::string::npos);
    // Usage prints the 255 taken at declaration, although a parsed line would use frames, which is
    // 8 here.
    EXPECT_NE(log.find("\tint End [optional, default=255]\n"), std::string::npos);  // the stored default
    EXPECT_NE(log.find("\tstring Value [required]\n"), std::string::npos);
    EXPECT_NE(log.find("\tlist Blend [optional]\n\t\tReplace (default)\n\t\tAdd \n"), std::string::npos);
    EXPECT_NE(log.find("\tfloat Level [optional, default=0.50]\n"), std::string::npos);
}

}  // namespace
