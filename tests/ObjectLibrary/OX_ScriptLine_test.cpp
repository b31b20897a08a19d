// The GUI-script statement tokenizer: words, quoting, comments, limits.
#include "ObjectLibrary/OX_ScriptLine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Owns copies of the words, because the pointers in an OX_ScriptLine may not outlive the record
// that tokenize() keeps on its stack.
struct Tokenized {
    std::vector<std::string> words;
    int32_t position;
};

// Runs one statement from start. The size passed is one more than the text's length, so the
// closing zero counts as input; that is why a finished text reports a position of size + 1.
Tokenized tokenize(const std::string& text, int32_t start = 0) {
    OX_ScriptLine line;
    int32_t position = start;
    tokenizeScriptLine(&position, text.c_str(), static_cast<int32_t>(text.size()) + 1, &line);
    Tokenized t{{}, position};
    for (int32_t i = 0; i < line.wordCount; ++i) t.words.emplace_back(line.words[i]);
    return t;
}

using Words = std::vector<std::string>;

}  // namespace

TEST(ScriptLine, WordsQuotingAndComments) {
    struct Case {
        const char* text;
        Words words;
    };
    const Case cases[] = {
        {"V_PROPERTY name='Preference' id='3' value='a:b:c'",
         {"V_PROPERTY", "name", "Preference", "id", "3", "value", "a:b:c"}},
        {"  \t==a  = b\t", {"a", "b"}},
        {"x='two words'", {"x", "two words"}},
        {"x='a=b\tc'", {"x", "a b c"}},
        {"x=''", {"x", ""}},
        {"x='' y", {"x", "", "y"}},
        {"ab'c d'e", {"abc de"}},
        {"x='keep // cut' y", {"x", "keep "}},
        {"a /* gone */ b", {"a", "b"}},
        {"a/*x*/b", {"ab"}},
        {"x='in /* quoted */ text'", {"x", "in  text"}},
        {"a /* never closed", {"a"}},
        {"", {}},
        {"   ", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(tokenize(c.text).words, c.words) << c.text;
}

TEST(ScriptLine, StatementEndsAtLineBreaksAndPositionMovesPast) {
    // The breaks sit at 3, 4 and 9 of 12 characters. "\r\n" counts as two breaks, so an empty
    // statement lies between them. The break at 9 also ends the open quote: the next call starts
    // at 10 outside quotes, reads e, and the last quote mark adds no word.
    const std::string text = "a b\r\nc='d\ne'";
    Tokenized first = tokenize(text);
    EXPECT_EQ(first.words, (Words{"a", "b"}));
    EXPECT_EQ(first.position, 4);
    Tokenized empty = tokenize(text, first.position);
    EXPECT_TRUE(empty.words.empty());
    EXPECT_EQ(empty.position, 5);
    Tokenized second = tokenize(text, empty.position);
    EXPECT_EQ(second.words, (Words{"c", "d"}));
    Tokenized third = tokenize(text, second.position);
    EXPECT_EQ(third.words, (Words{"e"}));
    EXPECT_EQ(third.position, static_cast<int32_t>(text.size()) + 1);
}

TEST(ScriptLine, LongStatementsKeepTheirLimits) {
    // 2000 characters of one word and 100 words: the record never overflows.
    const std::string longWord(2000, 'w');
    Tokenized t = tokenize("a " + longWord + " b");
    ASSERT_EQ(t.words.size(), 2u);  // no room is left for "b"
    EXPECT_EQ(t.words[0], "a");
    // The three missing bytes are "a", its zero and the long word's own zero.
    EXPECT_EQ(t.words[1], longWord.substr(0, OX_ScriptLine::kTextBytes - 3));

    std::string many;
    for (int i = 0; i < 100; ++i) many += "w" + std::to_string(i) + " ";
    t = tokenize(many);
    ASSERT_EQ(t.words.size(), static_cast<size_t>(OX_ScriptLine::kMaxWords));
    // The words count from w0, so "w63" is the 64th; the 36 after it are dropped and do not
    // overwrite earlier ones.
    EXPECT_EQ(t.words.back(), "w63");
}

TEST(ScriptLine, AttributesFindTheWordAfterTheFirstKey) {
    OX_ScriptLine line;
    const std::string text = "V_PROPERTY name='Preference' id='12 -4 x 7' value='v'";
    int32_t position = 0;
    tokenizeScriptLine(&position, text.c_str(), static_cast<int32_t>(text.size()) + 1, &line);
    // Starts at a value no lookup returns, so the 0 expected below must have been written by the
    // call.
    int32_t count = -1;
    EXPECT_STREQ(findScriptAttribute(&line, OX_ScriptAttr::Name, &count), "Preference");
    EXPECT_EQ(count, 0);
    // The number scan skips the "x" and goes on to 7; the returned text stays whole.
    EXPECT_STREQ(findScriptAttribute(&line, OX_ScriptAttr::Id, &count), "12 -4 x 7");
    ASSERT_EQ(count, 3);
    EXPECT_EQ(line.ints[0], 12);
    EXPECT_EQ(line.ints[1], -4);
    EXPECT_EQ(line.ints[2], 7);
    EXPECT_STREQ(findScriptAttribute(&line, OX_ScriptAttr::Value, nullptr), "v");
    EXPECT_EQ(findScriptAttribute(&line, 3, &count), nullptr);  // no key at that index
    EXPECT_EQ(count, 0);

    const std::string noNumber = "V_PROPERTY id='abc' name";
    position = 0;
    // Reuses the same record: the lookups below must see the new words and none of the first
    // statement's.
    tokenizeScriptLine(&position, noNumber.c_str(), static_cast<int32_t>(noNumber.size()) + 1, &line);
    EXPECT_STREQ(findScriptAttribute(&line, OX_ScriptAttr::Id, &count), "abc");
    EXPECT_EQ(count, 0);
    EXPECT_EQ(findScriptAttribute(&line, OX_ScriptAttr::Name, &count), nullptr);  // the last word has no follower
}
