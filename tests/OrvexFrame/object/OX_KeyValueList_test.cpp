/*
 * Checks the text form of a key-value list, in which '>' parts a key from its value, ':' parts the
 * entries and a backslash escapes either mark. The round-trip tests fill a list with set, write it
 * out with toString, read that text into a second list with fromString and compare the pairs
 * gathered in key order. A table of malformed texts fixes what the parser drops, keeps and reports
 * on standard error. The remaining tests cover the entry limit, lookups in both directions and
 * seeded random input.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "OrvexFrame/object/OX_KeyValueList.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace {
using Pairs = std::vector<std::pair<std::string, std::string>>;

Pairs contents(const OX_KeyValueList& list) {
    Pairs out;
    // The pairs follow the order of keys(), and comparing vectors is order-sensitive, so expected
    // tables must be sorted by key: ":b" stands before "a" because ':' is 0x3A and 'a' is 0x61.
    for (const std::string& k : list.keys()) out.emplace_back(k, list.get(k));
    return out;
}
}  // namespace

TEST(KeyValueList, TextFormRoundTrips) {
    struct Case {
        Pairs entries;
        std::string text;
    };
    // A lone backslash is written as it is, since it escapes only a '>' or ':' right after it. In
    // the last case the byte 0xC3 sorts after 'z' (0x7A), so bytes compare as unsigned.
    const Case cases[] = {
        {{}, ""},
        {{{"a", "1"}, {"b", "2"}}, "a>1:b>2"},
        {{{"b", "2"}, {"a", "1"}}, "a>1:b>2"},
        {{{"cord:1>2", "7"}}, "cord\\:1\\>2>7"},
        {{{"k", "a>b:c"}}, "k>a\\>b\\:c"},
        {{{">", ":"}}, "\\>>\\:"},
        {{{"x\\y", "back\\slash"}}, "x\\y>back\\slash"},
        {{{"ab", "2"}, {"a", "1"}, {"\xC3\xA9", "3"}, {"z", "4"}}, "a>1:ab>2:z>4:\xC3\xA9>3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        OX_KeyValueList list(16);
        for (const auto& [k, v] : c.entries) list.set(k, v);
        EXPECT_EQ(list.toString(), c.text);

        OX_KeyValueList back(16);
        // Proves that parsing replaces the old entries instead of adding to them; a surviving
        // "stale" would break the comparison.
        back.set("stale", "gone");
        back.fromString(list.toString());
        Pairs expected = c.entries;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(contents(back), expected);
    }
}

TEST(KeyValueList, ParsingSkipsBadItemsAndKeepsTheRest) {
    struct Case {
        std::string text;
        Pairs parsed;
        std::string logged;  // "" when nothing is reported
    };
    // In "a>1::b>2" the first ':' ends an item and the second, now leading, belongs to the next
    // key. "k>>v" splits at its first '>' only.
    const Case cases[] = {
        {"a>1:b>2:", {{"a", "1"}, {"b", "2"}}, ""},
        {"a>1:oops:b>2", {{"a", "1"}, {"b", "2"}}, "parser error: can't find '>' in string"},
        {"a>1:k>:b>2", {{"a", "1"}, {"b", "2"}}, "error: key or value is empty!"},
        {">v", {}, "parser error: can't find '>' in string"},
        {":a>1", {{":a", "1"}}, ""},  // a leading ":" never splits
        {"a>1::b>2", {{":b", "2"}, {"a", "1"}}, ""},
        {"k>1:k>2", {{"k", "2"}}, ""},  // the last value wins
        {"k>>v", {{"k", ">v"}}, ""},
        {"k\\>x>v\\", {{"k>x", "v\\"}}, ""},
        {"", {}, ""},
        {":", {}, "parser error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        OX_KeyValueList list(8);
        ::testing::internal::CaptureStderr();
        list.fromString(c.text);
        const std::string log = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(contents(list), c.parsed);
        // An item without complaint must print nothing at all; otherwise a fragment of the message
        // is enough.
        if (c.logged.empty())
            EXPECT_EQ(log, "");
        else
            EXPECT_THAT(log, HasSubstr(c.logged));
    }
}

TEST(KeyValueList, TrailingBackslashDoesNotSurviveTheTextForm) {
    OX_KeyValueList list(4);
    list.set("key\\", "value");
    list.set("z", "end\\");
    list.set("zz", "x");
    OX_KeyValueList back(4);
    // The text is key\>value:z>end\:zz>x. The first item has no unescaped '>' left and is dropped,
    // and z swallows the next entry as "end:zz>x".
    back.fromString(list.toString());
    EXPECT_NE(contents(back), contents(list));
    EXPECT_FALSE(back.contains("key\\"));
}

TEST(KeyValueList, FullListRefusesNewKeysButReplacesValues) {
    OX_KeyValueList list(2);
    list.set("a", "1");
    list.set("b", "2");
    ::testing::internal::CaptureStderr();
    list.set("c", "3");
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                HasSubstr("can't add new entry. max size of "));
    EXPECT_FALSE(list.contains("c"));
    list.set("a", "9");
    EXPECT_EQ(list.get("a"), "9");
    EXPECT_EQ(list.size(), 2);

    // The maximum also bounds what a text form can fill in.
    ::testing::internal::CaptureStderr();
    // Room for x and y exists only because a and b are dropped first; z, the third entry, finds
    // the list full.
    list.fromString("x>1:y>2:z>3");
    ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(list.keys(), ElementsAre("x", "y"));
}

TEST(KeyValueList, LookupsByKeyAndValue) {
    OX_KeyValueList list(8);
    list.set("m", "red");
    list.set("c", "red");
    list.set("x", "blue");
    // Both "m" and "c" hold "red"; the smaller key wins, although "m" was set first.
    EXPECT_EQ(list.findKeyOf("red"), "c");
    EXPECT_EQ(list.findKeyOf("green"), "");
    EXPECT_TRUE(list.containsValue("blue"));
    EXPECT_FALSE(list.containsValue("blu"));
    EXPECT_TRUE(list.contains("m"));
    EXPECT_EQ(list.get("nope"), "");
    list.remove("c");
    list.remove("nope");
    EXPECT_EQ(list.findKeyOf("red"), "m");
    list.clear();
    EXPECT_EQ(list.size(), 0);
    EXPECT_EQ(list.toString(), "");
}

TEST(KeyValueList, SeededRandomTexts) {
    // The fixed seed repeats the same texts on every run, so a failure can be reproduced.
    std::mt19937 rng(20240611);
    const std::string alphabet = "ab>:\\\x80";
    auto randomText = [&](size_t maxLen) {
        std::string s(rng() % (maxLen + 1), ' ');
        for (char& ch : s) ch = alphabet[rng() % alphabet.size()];
        return s;
    };
    // Hostile texts: bounded, never more entries than the maximum.
    for (int i = 0; i < 3000; ++i) {
        OX_KeyValueList list(5);
        ::testing::internal::CaptureStderr();
        list.fromString(randomText(64));
        ::testing::internal::GetCapturedStderr();
        ASSERT_LE(list.size(), 5);
    }
    // Keys and values without a backslash survive the text form exactly.
    const std::string plain = "ab>:\x80";
    for (int i = 0; i < 1000; ++i) {
        OX_KeyValueList list(6);
        for (int n = 0; n < 6; ++n) {
            // Lengths run from 1 to 6, never 0, because the parser drops entries with an empty key
            // or value.
            std::string k(1 + rng() % 6, ' '), v(1 + rng() % 6, ' ');
            for (char& ch : k) ch = plain[rng() % plain.size()];
            for (char& ch : v) ch = plain[rng() % plain.size()];
            list.set(k, v);
        }
        OX_KeyValueList back(6);
        back.fromString(list.toString());
        ASSERT_EQ(contents(back), contents(list)) << list.toString();
    }
}
