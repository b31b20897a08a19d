#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "OrvexFrame/std/OX_Scan.h"

namespace {

constexpr int kUnset = -7;

struct IntCase {
    const char* text;
    const char* format;
    int count;
    int a, b;
};

}  // namespace

TEST(Scanner, IntegerConversions) {
    const IntCase cases[] = {
        {"12 34", "%d %d", 2, 12, 34},
        // The format's "," skips the text's "," and its blank skips "2".
        {"1,2", "%d, %d", 1, 1, kUnset},
        {"abc", "%d", 1, kUnset, kUnset},  // counted, nothing stored
        {"-17", "%d", 1, -17, kUnset},
        {"-", "%d", 1, 0, kUnset},  // a lone minus stores 0
        {"  \t42", "  %d", 1, 42, kUnset},
        {"4294967295", "%u", 1, -1, kUnset},
        {"-5", "%u", 1, kUnset, kUnset},
        {"4294967296", "%d", 1, 0, kUnset},  // digit runs wrap
        {"ff", "%X", 1, 255, kUnset},
        {"DeadBeef", "%x", 1, static_cast<int>(0xDEADBEEFu), kUnset},
        {"0x1F", "%x", 1, 0, kUnset},  // no prefix: stops at the "x"
        {"GateOn V:3|M:1", "GateOn V:%d|M:%d", 2, 3, 1},
        {"#page3", "#page%d", 1, 3, kUnset},
        {"X_12", "X_%d", 1, 12, kUnset},
        {"", "%d", 0, kUnset, kUnset},
        {"5", "", 0, kUnset, kUnset},
        {"5", "   ", 0, kUnset, kUnset},
        {"7 8", "%d", 1, 7, kUnset},
        {"7", "%d %d", 1, 7, kUnset},   // the text ends before the second conversion
        {"7  ", "%d %d", 2, 7, kUnset}, // reached at the end of the text: counted
        {"7", "%q%d", 1, 7, kUnset},    // unknown letter at the text's start: no step before it
        {"9", "%", 0, kUnset, kUnset},
    };
    for (const IntCase& c : cases) {
        int a = kUnset, b = kUnset;
        EXPECT_EQ(OX_STD::SScanf(c.text, c.format, &a, &b), c.count) << c.text << " / " << c.format;
        EXPECT_EQ(a, c.a) << c.text << " / " << c.format;
        EXPECT_EQ(b, c.b) << c.text << " / " << c.format;
    }
}

TEST(Scanner, FloatCharAndMixedConversions) {
    float f[4] = {-1, -1, -1, -1};
    EXPECT_EQ(OX_STD::SScanf("0.25 0.5 1 2", "%f %f %f %f", &f[0], &f[1], &f[2], &f[3]), 4);
    EXPECT_EQ(f[0], 0.25f);
    EXPECT_EQ(f[1], 0.5f);
    EXPECT_EQ(f[2], 1.0f);
    EXPECT_EQ(f[3], 2.0f);

    float g = -1;
    EXPECT_EQ(OX_STD::SScanf("3,25", "%f", &g), 1);  // the decimal comma is accepted
    EXPECT_EQ(g, 3.25f);
    EXPECT_EQ(OX_STD::SScanf("x", "%f", &g), 1);  // no number stores 0
    EXPECT_EQ(g, 0.0f);
    EXPECT_EQ(OX_STD::SScanf("1.5", "%.2f", &g), 1);  // the precision form reads a float too
    EXPECT_EQ(g, 1.5f);

    char c1 = '#', c2 = '#';
    EXPECT_EQ(OX_STD::SScanf("x yz", "%c%c", &c1, &c2), 2);
    EXPECT_EQ(c1, 'x');
    EXPECT_EQ(c2, 'y');  // blanks are skipped before every conversion

    int page = 0, v[4] = {};
    char name[32] = {};
    EXPECT_EQ(OX_STD::SScanf("Page3:Lead, 1, 2, 3, 4", "Page%d:%s, %d, %d, %d, %d", &page, name, &v[0], &v[1],
                             &v[2], &v[3]),
              6);
    EXPECT_EQ(page, 3);
    EXPECT_STREQ(name, "Lead");
    EXPECT_EQ(v[3], 4);

    // The global entry is the same scanner.
    int x = 0;
    EXPECT_EQ(SScanf("_rot12", "_rot%d", &x), 1);
    EXPECT_EQ(x, 12);
}

TEST(Scanner, StringFieldsEndAtTheFormatsNextCharacter) {
    struct Case {
        const char* text;
        const char* format;
        int count;
        const char* stored;
    } const cases[] = {
        {"THEME name='Dark Blue'", "THEME name='%s'", 1, "Dark Blue"},
        {"INCLUDE filename='a b.txt'", "INCLUDE filename='%s'", 1, "a b.txt"},
        {"word and rest", "%s", 1, "word and rest"},  // at the format's end: the rest of the text
        {"one two", "%s ", 1, "one"},
        {"THEME name=''", "THEME name='%s'", 1, ""},
    };
    for (const Case& c : cases) {
        char buffer[64];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(OX_STD::SScanf(c.text, c.format, buffer), c.count) << c.text;
        EXPECT_STREQ(buffer, c.stored) << c.text;
    }
}

TEST(Scanner, BoundedStringsCutTheFieldAndStayInStep) {
    // Exactly sized heap buffers, so an overrun is a sanitizer failure.
    const size_t capacity = 8;
    auto name = std::make_unique<char[]>(capacity);
    int id = 0;
    EXPECT_EQ(OX_STD::SScanfBounded("THEME name='A very long theme name' 42", capacity, "THEME name='%s' %d",
                                    name.get(), &id),
              2);
    EXPECT_STREQ(name.get(), "A very ");
    EXPECT_EQ(id, 42);

    EXPECT_EQ(OX_STD::SScanfBounded("short", capacity, "%s", name.get()), 1);
    EXPECT_STREQ(name.get(), "short");

    char untouched = '#';
    EXPECT_EQ(OX_STD::SScanfBounded("abc", 0, "%s", &untouched), 1);  // no room: nothing written
    EXPECT_EQ(untouched, '#');

    // The ArgList entry takes the same bound.
    char two[2];
    OX_STD::ArgList list;
    list.count = 1;
    list.slots[0] = reinterpret_cast<uintptr_t>(two);
    EXPECT_EQ(OX_STD::sscanvBounded("xyz", "%s", list, sizeof two), 1);
    EXPECT_STREQ(two, "x");
}

TEST(Scanner, SkippedAndUnsupportedConversions) {
    // A null destination reads nothing and counts nothing.
    int b = kUnset;
    EXPECT_EQ(OX_STD::SScanf("5 6", "%d %d", static_cast<int*>(nullptr), &b), 1);
    EXPECT_EQ(b, 6);

    // "%S" counts nothing and skips the text up to the format's next character.
    void* unused = nullptr;
    int i = kUnset;
    EXPECT_EQ(OX_STD::SScanf("ab:5", "%S:%d", &unused, &i), 1);
    EXPECT_EQ(i, 5);
    EXPECT_EQ(OX_STD::SScanf("abc", "%S;%d", &unused, &i), 0);

    // Letters the collector packs a pointer for but the scanner does not read
    // still take their slot, so later destinations line up.
    int note = kUnset, after = kUnset;
    EXPECT_EQ(OX_STD::SScanf("1 2", "%M %d", &note, &after), 1);
    EXPECT_EQ(note, kUnset);
    EXPECT_EQ(after, 2);
}

TEST(Scanner, MissingDestinationThrows) {
    OX_STD::ArgList list;
    list.count = 0;
    try {
        OX_STD::sscanv("1 2", "%d", list);
        FAIL() << "no exception";
    } catch (const char* text) {
        EXPECT_STREQ(text, "Error in getNextPtr");
    }
    int one = 0;
    list.count = 1;
    list.slots[0] = reinterpret_cast<uintptr_t>(&one);
    EXPECT_THROW(OX_STD::sscanv("1 2", "%d %d", list), const char*);
    EXPECT_EQ(one, 1);  // the first conversion was done before the throw
}

TEST(ParseNumber, ReadsSignFractionAndExponent) {
    struct Case {
        const char* text;
        bool comma;
        float value;
        int consumed;
    } const cases[] = {
        {"-1.5e3", false, -1500.0f, 6},
        {"12e2", false, 1200.0f, 4},
        {"5e3", false, 5.0f, 1},  // the exponent needs two characters before it
        {"-5e3", false, -5000.0f, 4},
        {"5.e3", false, 5000.0f, 4},
        {"3,25", true, 3.25f, 4},
        {"3,25", false, 3.0f, 1},
        {"1.0e3", false, 1000.0f, 5},  // an all-zero fraction does not hide the exponent
        {"2.000E2x", false, 200.0f, 7},
        {"10e-2", false, 0.1f, 5},
        {"25e", false, 25.0f, 3},   // a bare "e" is consumed
        {"25e-", false, 25.0f, 4},
        {".5", false, 0.5f, 2},
        {"1.", false, 1.0f, 2},
        {"-0.125", false, -0.125f, 6},
        {"0.000001", false, 1e-6f, 8},
        {"0.0000000000000000000000001", false, 1e-25f, 27},  // beyond the exact powers
        {"abc", false, 0.0f, 0},
        {"-", false, 0.0f, 0},
        {"-.", false, 0.0f, 0},
        {"", false, 0.0f, 0},
        {"00e999999999", false, 0.0f, 12},  // zero stays zero (not NaN)
    };
    for (const Case& c : cases) {
        float value = 99.0f;
        EXPECT_EQ(OX_STD::parseNumber(c.text, &value, c.comma), c.consumed) << c.text;
        EXPECT_FLOAT_EQ(value, c.value) << c.text;
    }
    float value = 0;
    EXPECT_EQ(OX_STD::parseNumber("10e99", &value, false), 5);
    EXPECT_TRUE(std::isinf(value) && value > 0);
    EXPECT_EQ(OX_STD::parseNumber("-10e99", &value, false), 6);
    EXPECT_TRUE(std::isinf(value) && value < 0);
    EXPECT_EQ(OX_STD::parseNumber("10e-99", &value, false), 6);
    EXPECT_EQ(value, 0.0f);
}
