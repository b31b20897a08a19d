/*
 * Checks how OX_LineReader cuts a text into lines and, when the flag is set, drops blanks and
 * comments. Most tests drain a reader through readAll and compare the lines; the public lineCount
 * and currentLine are checked against the line feeds of the source.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "OrvexFrame/std/OX_LineReader.h"

namespace {

struct ReadResult {
    std::vector<std::string> lines;
    std::vector<int> results;
};

ReadResult readAll(OX_LineReader& reader, int maxChars) {
    ReadResult r;
    std::vector<char> buffer(static_cast<size_t>(maxChars) + 1);
    // The bound ends the loop even if the reader never reports the end with 0.
    for (int guard = 0; guard < 1000; ++guard) {
        const int n = reader.readLine(buffer.data(), maxChars);
        if (n == 0) break;
        r.lines.emplace_back(buffer.data());
        r.results.push_back(n);
    }
    return r;
}

}  // namespace

TEST(LineReader, SkipsBlanksAndComments) {
    OX_LineReader reader("a\n// c\n  b /* x\ny */ z\n", true);
    EXPECT_EQ(reader.lineCount, 5);
    const ReadResult r = readAll(reader, 255);
    EXPECT_EQ(r.lines, (std::vector<std::string>{"a", "", "b ", "z"}));
    // The result is the line's length plus one, so an empty line gives 1 and stays distinct from
    // 0, the end of the text.
    EXPECT_EQ(r.results, (std::vector<int>{2, 1, 3, 2}));
    EXPECT_EQ(reader.currentLine, 5);
}

TEST(LineReader, LineTable) {
    struct Case {
        const char* text;
        bool skip;
        int max;
        std::vector<std::string> lines;
    } const cases[] = {
        {"x/**/y\nz", true, 255, {"x", "y", "z"}},      // the shortest comment closes
        {"p /*/ q */r", true, 255, {"p ", "r"}},        // "/*/" does not close
        {"a /* never closed\nb\n", true, 255, {"a "}},  // the rest of the text goes
        {"a /*", true, 255, {"a "}},
        {"a/*", true, 255, {"a"}},
        {"a/", true, 255, {"a/"}},  // a single slash is text
        {"a / b", true, 255, {"a / b"}},
        {"  // x", false, 255, {"  // x"}},  // without the flag nothing is skipped
        {"a\r\nb", false, 255, {"a", "", "b"}},
        {"a\rb\n", false, 255, {"a", "b"}},
        {"abcdef\ngh", false, 3, {"abc", "gh"}},  // the rest of a long line is dropped
        {"abc", false, 0, {""}},
        {"", false, 255, {}},
        {"   ", true, 255, {}},
        {"\n\n", false, 255, {"", ""}},
    };
    for (const Case& c : cases) {
        OX_LineReader reader(c.text, c.skip);
        EXPECT_EQ(readAll(reader, c.max).lines, c.lines) << c.text;
    }
}

TEST(LineReader, CountsLineFeedsInsideBlockComments) {
    OX_LineReader reader("a /*\n\n\n*/\nb", true);
    // Four line feeds make five lines, though just two are returned.
    EXPECT_EQ(reader.lineCount, 5);
    const ReadResult r = readAll(reader, 255);
    EXPECT_EQ(r.lines, (std::vector<std::string>{"a ", "b"}));
    EXPECT_EQ(reader.currentLine, 5);
}

TEST(LineReader, TextWithLengthNeedsNoTerminator) {
    const std::string source = "ab\ncd /* open";
    // The block has exactly the text's size, so a memory checker can notice a read one byte beyond
    // it.
    auto bytes = std::make_unique<char[]>(source.size());  // no terminating zero
    std::memcpy(bytes.get(), source.data(), source.size());
    OX_LineReader reader(bytes.get(), source.size(), true);
    EXPECT_EQ(reader.lineCount, 2);
    EXPECT_EQ(readAll(reader, 255).lines, (std::vector<std::string>{"ab", "cd "}));

    OX_LineReader cut(bytes.get(), 4, false);  // "ab\nc"
    EXPECT_EQ(readAll(cut, 255).lines, (std::vector<std::string>{"ab", "c"}));

    const char withZero[] = {'a', '\n', 0, 'b', '\n'};
    OX_LineReader zero(withZero, sizeof withZero, false);  // a zero byte ends the text
    // Only the line feed before the zero byte counts, hence 1 + 1.
    EXPECT_EQ(zero.lineCount, 2);
    EXPECT_EQ(readAll(zero, 255).lines, (std::vector<std::string>{"a"}));
}
