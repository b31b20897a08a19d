/*
 * Pins down the text helpers with tables of inputs and exact results: escaping, trimming,
 * splitting, searching, shortening, code page conversion, Unicode normalisation and the removal of
 * control characters. Where a helper comes in several forms, one table drives them all so that
 * they can't drift apart. Many rows sit on a limit or hold malformed bytes, since that is where
 * the functions differ. Non-ASCII text is written as byte escapes, which makes the expected
 * lengths countable.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <utf8cpp/utf8.h>

#include <cstring>
#include <string>
#include <vector>

#include "OrvexFrame/std/OX_StringUtils.h"

using Strings = std::vector<std::string>;

// Bytes outside the escaped set pass through unchanged, including the two bytes of a UTF-8
// character.
TEST(StringUtils, EscapeWritesTwoCharacterEscapes) {
    EXPECT_EQ(OX_STD::escapeString("a\tb\r\nc\"d'e\\f"), "a\\tb\\r\\nc\\\"d\\'e\\\\f");
    EXPECT_EQ(OX_STD::escapeString(""), "");
    EXPECT_EQ(OX_STD::escapeString("plain \xc3\xa9"), "plain \xc3\xa9");
}

// A line break escape yields a carriage return, and an adjacent escape of the other letter is
// absorbed into it. In \r\r\n the second \r has the same letter, so it starts a new break, and the
// \n then joins that one: two carriage returns in all.
TEST(StringUtils, UnescapeBothFormsAgree) {
    struct Case {
        const char* text;
        const char* expected;
    } const cases[] = {
        {"\\r\\n", "\r"},  // an escaped CR-LF is one carriage return
        {"\\n\\r", "\r"},
        {"\\n\\n", "\r\r"},
        {"\\r\\r", "\r\r"},
        {"\\r\\n\\r\\n", "\r\r"},  // a pair closes; the next escape opens a new one
        {"\\r\\r\\n", "\r\r"},
        {"\\r\\t\\n", "\r\t\r"},  // only directly adjacent escapes pair
        {"\\r x\\n", "\r x\r"},
        {"\\r\\q\\n", "\r\\q\r"},
        {"say \\\"hi\\\"", "say \"hi\""},
        {"it\\'s", "it's"},
        {"back\\\\slash", "back\\slash"},
        {"\\\\n", "\\n"},
        {"tab\\t", "tab\t"},
        {"\\x41", "\\x41"},  // unknown escape: backslash and letter both stay
        {"end\\", "end\\"},  // a trailing backslash stays
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OX_STD::unescapeToString(c.text, std::strlen(c.text)), c.expected) << c.text;
        // The in-place form writes over its argument, so it needs a writable copy. The result fits
        // because unescaping doesn't lengthen the text.
        std::string buffer(c.text);
        EXPECT_STREQ(OX_STD::unescapeInPlace(buffer.data()), c.expected) << c.text;
        EXPECT_EQ(OX_STD::unescapeString(c.text), c.expected) << c.text;
    }
    EXPECT_EQ(OX_STD::unescapeToString("ab\\ncd", 4), "ab\r");  // stops at the length
    EXPECT_EQ(OX_STD::unescapeToString("ab\\", 3), "ab\\");     // the escape's letter is beyond it
    // The literal holds 'a', a zero, a backslash and 't', so the given length covers all four
    // bytes and it is the zero that ends the text.
    EXPECT_EQ(OX_STD::unescapeToString("a\0\\t", 4), "a");       // or at a zero byte
    EXPECT_EQ(OX_STD::unescapeToString(nullptr, 4), "");
    EXPECT_EQ(OX_STD::unescapeInPlace(nullptr), nullptr);
}

// The round trip is deliberately not exact: the CR-LF is escaped as two adjacent escapes, which
// unescape to a single carriage return.
TEST(StringUtils, EscapeThenUnescapeKeepsLineBreaksAsCarriageReturns) {
    const std::string text = "He said \"hi\"\r\nand left\\";
    EXPECT_EQ(OX_STD::unescapeString(OX_STD::escapeString(text)), "He said \"hi\"\rand left\\");
}

TEST(StringUtils, Trim) {
    EXPECT_EQ(OX_STD::trim("\t x \r\n", true), "x");
    // Leading white space goes in either case; the flag decides about the end of the text.
    EXPECT_EQ(OX_STD::trim("\t x \r\n", false), "x \r\n");
    EXPECT_EQ(OX_STD::trim("  a b  ", false), "a b");
    EXPECT_EQ(OX_STD::trim(" \t ", true), "");
    EXPECT_EQ(OX_STD::trim("", true), "");
    // The length is given explicitly because a string_view built from the bare literal would stop
    // at the zero.
    EXPECT_EQ(OX_STD::trim(std::string_view(" \0x", 3), true), "");  // a zero in the leading run
    // With both flags on, entries that become empty are dropped and ends are trimmed; with both
    // off, the empty entry and the trailing newline stay.
    EXPECT_EQ(OX_STD::trimStrings({" a ", "  ", "b\n"}, true, true), (Strings{"a", "b"}));
    EXPECT_EQ(OX_STD::trimStrings({" a ", "  ", "b\n"}, false, false), (Strings{"a", "", "b\n"}));
}

// Whether a separator cuts depends on the number of escape characters right before it: none or two
// let it cut, one or three protect it. The pieces keep their backslashes, so a caller still has to
// unescape them.
TEST(StringUtils, SplitEscaped) {
    struct Case {
        const char* text;
        bool skipEmpty;
        Strings pieces;
    } const cases[] = {
        {"a\\,b,c", true, {"a\\,b", "c"}},         // an escaped separator stays, backslash kept
        {"a\\\\,b,c", true, {"a\\\\", "b", "c"}},  // two escapes: the separator cuts
        {"a\\\\\\,b", true, {"a\\\\\\,b"}},
        {",a,,b,", true, {"a", "b"}},
        {",a,,b,", false, {"", "a", "", "b", ""}},
        {"", false, {""}},
        {"", true, {}},
        {"abc", true, {"abc"}},
        {"a\\", true, {"a\\"}},
    };
    for (const Case& c : cases) EXPECT_EQ(OX_STD::splitEscaped(c.text, ',', '\\', c.skipEmpty), c.pieces) << c.text;
    EXPECT_EQ(OX_STD::splitEscaped("k:v\\:w", ':', '\\', true), (Strings{"k", "v\\:w"}));
}

TEST(StringUtils, SearchAndAbbreviationMatch) {
    // The text to look for comes first, the text searched second. The result is a zero-based
    // position, so a match at the start gives 0 and failure is -1.
    EXPECT_EQ(OX_STD::findString("lo", "hello"), 3);
    EXPECT_EQ(OX_STD::findString("he", "hello"), 0);
    EXPECT_EQ(OX_STD::findString("", "hello"), -1);
    EXPECT_EQ(OX_STD::findString("hellos", "hello"), -1);
    EXPECT_EQ(OX_STD::findString("L", "hello"), -1);  // case-sensitive
    EXPECT_EQ(OX_STD::findString(nullptr, "hello"), -1);

    struct Case {
        const char* text;
        const char* abbreviation;
        // 0 means no match. In these rows a match gives the position of the last matched letter,
        // raised to 1 if that is 0: "hlo" in "hello" ends at index 4, while "h" alone gives 1. The
        // first letters must agree, later ones may skip ahead, and case is ignored.
        int result;
    } const cases[] = {
        {"hello", "h", 1},   {"hello", "hlo", 4}, {"Hello", "hLO", 4}, {"hello", "he", 1},
        {"hello", "e", 0},   {"h", "hx", 0},      {"h", "h", 1},       {"hello", "hz", 0},
        {"hello", "hol", 0}, {"hello", "", 0},    {"", "h", 0},        {"envelope", "env", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OX_STD::matchAbbreviation(c.text, c.abbreviation), c.result) << c.text << " / " << c.abbreviation;

    EXPECT_EQ(OX_STD::toUpperAscii('a'), 'A');
    EXPECT_EQ(OX_STD::toUpperAscii('z'), 'Z');
    EXPECT_EQ(OX_STD::toUpperAscii('A'), 'A');
    EXPECT_EQ(OX_STD::toUpperAscii('{'), '{');
    EXPECT_TRUE(OX_STD::isBlank(""));
    EXPECT_TRUE(OX_STD::isBlank("   "));
    // Only the space character counts as blank here, so a tab makes the text non-blank.
    EXPECT_FALSE(OX_STD::isBlank(" \t "));
    EXPECT_FALSE(OX_STD::isBlank(" x"));
}

// From a maximum of 8 up, half of it goes to the head, 3 to the dots and the rest to the tail: 10
// gives 5 + 3 + 2, and 9 gives 4 + 3 + 2. The maximum doesn't include the terminator, so the
// buffer needs one byte more.
TEST(StringUtils, AbbreviateMiddle) {
    const char* twenty = "ABCDEFGHIJKLMNOPQRST";
    struct Case {
        const char* source;
        int max;
        const char* expected;
        int result;
    } const cases[] = {
        {twenty, 10, "ABCDE...ST", 10},
        {twenty, 9, "ABCD...ST", 9},
        {twenty, 8, "ABCD...T", 8},
        {twenty, 7, "ABCDEFG", 7},  // short maxima just cut
        {twenty, 1, "A", 1},
        {twenty, 20, twenty, 20},
        {"abc", 10, "abc", 3},
        {"", 5, "", 0},
        {twenty, 0, "", 0},  // no room: an empty text
        {twenty, -4, "", 0},
    };
    for (const Case& c : cases) {
        char buffer[32];
        // The filling shows whether a terminator is written even when the maximum is zero or
        // negative.
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(OX_STD::abbreviateMiddle(buffer, c.source, c.max), c.result) << c.max;
        EXPECT_STREQ(buffer, c.expected) << c.max;
    }
}

// Kinds 1 and 2 map the same byte to different characters, while 0 and 7 copy it as it is, so
// their output need not be valid UTF-8.
TEST(StringUtils, CodePages) {
    struct Case {
        const char* bytes;
        int kind;
        const char* utf8;
    } const cases[] = {
        {"\x80", 1, "\xc3\x84"},         // A with diaeresis
        {"\x80", 2, "\xe2\x82\xac"},     // euro sign
        {"\x80", 0, "\x80"},             // copied
        {"\x80", 7, "\x80"},
        {"\xa5", 1, "\xe2\x80\xa2"},     // bullet
        {"\xdb", 1, "\xe2\x82\xac"},
        {"\xf0", 1, "\xef\xa3\xbf"},     // U+F8FF
        {"\xff", 1, "\xcb\x87"},         // caron
        {"\x9f", 2, "\xc5\xb8"},         // Y with diaeresis
        {"\xa0", 2, "\xc2\xa0"},
        {"\xe9", 2, "\xc3\xa9"},
        {"\xff", 2, "\xc3\xbf"},
        {"a\x81z", 2, "a z"},            // unassigned bytes become a blank ...
        {"\x8f\x90\x9d", 2, "   "},
        {"a\x8dz", 2, "az"},             // ... except 0x8D, which is dropped
        {"plain ASCII", 1, "plain ASCII"},
        {"", 1, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OX_STD::codepageToUtf8(c.bytes, std::strlen(c.bytes), c.kind), c.utf8) << c.bytes;
        EXPECT_EQ(OX_STD::codepageToUtf8(c.bytes, c.kind), c.utf8) << c.bytes;
    }
    // Every byte of both code pages gives valid UTF-8.
    std::string all;
    // Starts at 1, which leaves the zero byte out of this check.
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    EXPECT_TRUE(utf8::is_valid(OX_STD::codepageToUtf8(all.data(), all.size(), 1)));
    EXPECT_TRUE(utf8::is_valid(OX_STD::codepageToUtf8(all.data(), all.size(), 2)));
    EXPECT_EQ(OX_STD::codepageToUtf8(nullptr, 1), "");
}

// Limits are in bytes and exclusive, and the cut falls between grapheme clusters. The composed
// letter plus "x" takes 3 + 1 = 4 bytes after NFD, so limit 4 keeps only the letter and 5 keeps
// both. truncateUtf8 normalises first and returns an empty string for invalid input;
// truncateGraphemes leaves the form alone and throws.
TEST(StringUtils, NormalisationAndGraphemeTruncation) {
    const std::string composed = "\xc3\xa9";     // e acute, one code point
    const std::string decomposed = "e\xcc\x81";  // e and a combining acute: 3 bytes
    EXPECT_EQ(OX_STD::normalizeNFD(composed), decomposed);
    EXPECT_EQ(OX_STD::normalizeNFC(decomposed), composed);
    EXPECT_EQ(OX_STD::normalizeNFC("abc"), "abc");
    EXPECT_EQ(OX_STD::normalizeNFD("\xff"), "");  // invalid UTF-8

    struct Case {
        std::string text;
        size_t limit;
        std::string expected;
    } const cases[] = {
        {composed + "x", 3, ""},  // the first cluster alone needs 3 bytes after NFD
        {composed + "x", 4, decomposed},
        {composed + "x", 5, decomposed + "x"},
        {"abc", 3, "ab"},  // always below the limit
        {"abc", 1, ""},
        {"abc", 0, ""},
        {"", 5, ""},
        {"\xff", 10, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OX_STD::truncateUtf8(c.text, c.limit), c.expected) << c.text << " " << c.limit;
        EXPECT_EQ(OX_STD::truncateUtf8String(c.text, c.limit), c.expected);
    }

    const std::string flag = "\xf0\x9f\x87\xa9\xf0\x9f\x87\xaa";  // two regional indicators: one cluster
    // The flag is 8 bytes long, which is not below 8. It is dropped whole, not split into one
    // indicator.
    EXPECT_EQ(OX_STD::truncateGraphemes(flag, 8), "");
    EXPECT_EQ(OX_STD::truncateGraphemes(flag + "a", 9), flag);
    EXPECT_EQ(OX_STD::truncateGraphemes(composed + "x", 3), composed);  // not normalised
    EXPECT_EQ(OX_STD::truncateGraphemes("wavetable-name-longer-than-23", 23), "wavetable-name-longer-");
    EXPECT_THROW(OX_STD::truncateGraphemes("ab\xff", 10), utf8::invalid_utf8);
    EXPECT_THROW(OX_STD::truncateGraphemes("ab\xc3", 10), utf8::not_enough_room);
    // Caught by the library's base exception class, so the exact error kind is left open.
    EXPECT_THROW(OX_STD::truncateGraphemes("\xed\xa0\x80", 10), utf8::exception);  // a surrogate
}

// In each row the check is true exactly when stripping changes nothing. The split literal "a\xff"
// "b" is needed because a hex escape takes in every hex digit that follows, and 'b' is one.
TEST(StringUtils, PrintableCheckAndControlStripping) {
    struct Case {
        std::string text;
        bool printable;
        std::string stripped;
    } const cases[] = {
        {"abc \xc3\xa9", true, "abc \xc3\xa9"},
        {"", true, ""},
        {"a\tb", false, "ab"},
        {"x\r\ny", false, "xy"},
        {"a\xe2\x80\xa8z", false, "az"},  // line separator
        {"a\xe2\x80\x8bz", false, "az"},  // zero-width space (format)
        {"a\xee\x80\x80z", false, "az"},  // private use
        {"\xcd\xb8", true, "\xcd\xb8"},   // unassigned passes
        {"a\xff" "b", false, "ab"},        // not UTF-8: rejected and dropped
        {"a\xe2\x82", false, "a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OX_STD::isPrintableUtf8(c.text.data(), c.text.size()), c.printable) << c.text;
        // Stripping works in place, so the table's text is copied first.
        std::string s = c.text;
        stripControlCharacters(s);
        EXPECT_EQ(s, c.stripped) << c.text;
    }
}

// Names read from outside lose control characters and nothing else.
TEST(StringUtils, PrintableNamesLoseControlCharactersOnly) {
    // Unlike the stripping above, this keeps most bytes that aren't valid UTF-8. In the cut
    // sequence 0xE2 stays, while 0x82 falls within 0x80..0x9F and goes. Of the colour sequence
    // only the escape byte is removed, so "[31m" remains as text.
    const struct {
        std::string name, printable;
    } cases[] = {
        {"Warm Pad 2", "Warm Pad 2"},
        {"\x1b[31mRed\x07\t\r\x7f", "[31mRed"},
        {"Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb9", "Caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb9"},  // UTF-8 stays
        {"a\xc2\x9b" "b\xc2\x85" "c\xc2\xa0", "abc\xc2\xa0"},  // C1 controls in UTF-8 go, U+00A0 stays
        {"Andr\xe9 \x9b" "x", "Andr\xe9 x"},  // single 8-bit bytes: 0x80..0x9F go
        {"cut \xe2\x82", "cut \xe2"},           // a cut sequence: its bytes judged alone
    };
    for (const auto& c : cases) EXPECT_EQ(OX_STD::printableName(c.name), c.printable) << c.name;
}

TEST(StringUtils, ProcessHelpers) {
    const uint64_t a = OX_STD::machTime();
    const uint64_t b = OX_STD::machTime();
    EXPECT_GT(a, 0u);
    // Equality is allowed because two calls in a row can read the same tick.
    EXPECT_GE(b, a);
    EXPECT_EQ(OX_STD::processId(), static_cast<int>(getpid()));
}
