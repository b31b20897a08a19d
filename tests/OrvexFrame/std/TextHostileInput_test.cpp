// Seeded random inputs over the readers of outside text. Every text lives in
// an exactly sized heap block, so any read or write beyond it is a sanitizer
// failure; the checks below are properties that hold for every input.
#include <gtest/gtest.h>
#include <utf8cpp/utf8.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "OrvexFrame/std/OX_LineReader.h"
#include "OrvexFrame/std/OX_Scan.h"
#include "OrvexFrame/std/OX_StringUtils.h"

namespace {

// A fixed seed repeats the same inputs on each run with the same standard library, so a failing
// case can be reproduced.
class Random {
public:
    explicit Random(uint32_t seed) : engine_(seed) {}
    // Gives 0 to n - 1, so n must be at least 1.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(engine_); }
    // A text of up to maxLength characters drawn from `alphabet` (with the
    // occasional arbitrary byte, never zero).
    std::string text(const std::string& alphabet, int maxLength) {
        // The length is drawn first and may be 0, so empty texts are among the inputs.
        std::string s(static_cast<size_t>(below(maxLength + 1)), ' ');
        for (char& c : s)
            c = below(16) == 0 ? static_cast<char>(1 + below(255)) : alphabet[static_cast<size_t>(below(static_cast<int>(alphabet.size())))];
        return s;
    }

private:
    std::mt19937 engine_;
};

// A zero-terminated copy in a block of exactly size + 1 bytes.
std::unique_ptr<char[]> exactCopy(const std::string& s) {
    // The extra byte takes the terminator that c_str() supplies. Nothing lies beyond it, so a
    // reader that steps over the zero leaves the block.
    auto p = std::make_unique<char[]>(s.size() + 1);
    std::memcpy(p.get(), s.c_str(), s.size() + 1);
    return p;
}

// Silences the log (the "%S" line) while the cases run.
struct MutedLog {
    // Tied to scope because a failing ASSERT returns from the test early, and the destructor still
    // unmutes the log then.
    MutedLog() { OX_STD::logMuted = 1; }
    ~MutedLog() { OX_STD::logMuted = 0; }
};

constexpr int kCases = 3000;

}  // namespace

TEST(TextHostileInput, ScannerStaysInBounds) {
    MutedLog muted;
    Random random(0x5CA11);
    constexpr size_t kCapacity = 16;
    constexpr int kTargets = 12;
    for (int i = 0; i < kCases; ++i) {
        // The repeated % makes conversions frequent. Up to 20 characters are drawn, so a format
        // can ask for more than the 12 targets.
        const std::string format = random.text("%%%%dusxXfcSmM.-2 ,:'=|a", 20);
        const std::string text = random.text("0123456789-.,eE xXaf'=:|\t%", 40);
        auto f = exactCopy(format);
        auto t = exactCopy(text);
        std::vector<std::unique_ptr<char[]>> targets;
        // Each target is a separate block of exactly the capacity given to the scanner, so a field
        // written past 16 bytes leaves its block.
        for (int k = 0; k < kTargets; ++k) targets.push_back(std::make_unique<char[]>(kCapacity));
        int percents = 0;
        // Each conversion needs a %, so this count is an upper bound on conversions, not their
        // exact number.
        for (char c : format) percents += c == '%';
        try {
            const int count = OX_STD::SScanfBounded(
                t.get(), kCapacity, f.get(), targets[0].get(), targets[1].get(), targets[2].get(), targets[3].get(),
                targets[4].get(), targets[5].get(), targets[6].get(), targets[7].get(), targets[8].get(),
                targets[9].get(), targets[10].get(), targets[11].get());
            ASSERT_GE(count, 0);
            ASSERT_LE(count, percents) << text << " / " << format;
        } catch (const char* error) {
            // Only a format with more conversions than targets may throw.
            ASSERT_STREQ(error, "Error in getNextPtr");
            // Running out of pointers takes at least 13 conversions, so an error at 12 or fewer %
            // signs means the scanner took a pointer too many.
            ASSERT_GT(percents, kTargets) << format;
        }
    }
}

TEST(TextHostileInput, ParseNumberAgreesWithTheLibraryOnPlainNumbers) {
    Random random(0xF10A7);
    for (int i = 0; i < kCases; ++i) {
        // Arbitrary text: never consumes more than it has.
        const std::string junk = random.text("0123456789-.,eE", 24);
        auto j = exactCopy(junk);
        float value = 0;
        const int consumed = OX_STD::parseNumber(j.get(), &value, random.below(2) == 0);
        ASSERT_GE(consumed, 0);
        ASSERT_LE(static_cast<size_t>(consumed), junk.size());

        // A plain decimal reads as the C library reads it.
        std::string plain = random.below(2) ? "-" : "";
        // One to seven digits, up to six decimals and an exponent from -19 to 19 keep the value
        // below about 1e26, well inside the range of a float.
        for (int d = 1 + random.below(7); d > 0; --d) plain += static_cast<char>('0' + random.below(10));
        if (random.below(2)) {
            plain += '.';
            for (int d = 1 + random.below(6); d > 0; --d) plain += static_cast<char>('0' + random.below(10));
        }
        if (plain.size() >= 2 && random.below(3) == 0) plain += "e" + std::string(random.below(2) ? "-" : "") +
                                                               std::to_string(random.below(20));
        // The whole text must be consumed, so a parser that stopped before the exponent fails here
        // even if the value happened to match.
        ASSERT_EQ(OX_STD::parseNumber(plain.c_str(), &value, false), static_cast<int>(plain.size())) << plain;
        const float expected = std::strtof(plain.c_str(), nullptr);
        // The tolerance is relative, for example about 0.1 at 100000. The small constant keeps it
        // above zero when the expected value is 0.
        ASSERT_NEAR(value, expected, std::fabs(expected) * 1e-6f + 1e-30f) << plain;
    }
}

TEST(TextHostileInput, LineReaderStaysInBounds) {
    Random random(0x11AE5);
    for (int i = 0; i < kCases; ++i) {
        const std::string text = random.text("ab /*\n\r\t", 60);
        // Half the time without a terminating zero, read through its length.
        const bool terminated = random.below(2) == 0;
        // Without the terminator the block ends at the last character, so the reader has to stop
        // by the length alone.
        auto bytes = std::make_unique<char[]>(text.size() + (terminated ? 1 : 0));
        std::memcpy(bytes.get(), text.data(), text.size());
        if (terminated) bytes[text.size()] = 0;
        OX_LineReader reader;
        if (terminated) reader.init(bytes.get(), random.below(2) == 0);
        else reader.init(bytes.get(), text.size(), random.below(2) == 0);

        const int maxChars = random.below(9);
        // maxChars runs from 0 to 8 and does not count the terminator, hence the extra byte.
        auto buffer = std::make_unique<char[]>(static_cast<size_t>(maxChars) + 1);
        int lines = 0;
        // readLine returns the stored length plus one: "ab" gives 3 and an empty line gives 1,
        // which leaves 0 free to mean the end of the text.
        for (int n; (n = reader.readLine(buffer.get(), maxChars)) != 0; ++lines) {
            ASSERT_GE(n, 1);
            ASSERT_LE(n, maxChars + 1);
            ASSERT_EQ(std::strlen(buffer.get()), static_cast<size_t>(n - 1));
            // Stops a reader that returns lines without advancing, which would otherwise loop
            // forever, notably when maxChars is 0.
            ASSERT_LE(lines, static_cast<int>(text.size())) << "no progress";
        }
        ASSERT_LE(reader.position, static_cast<int32_t>(text.size()));
        ASSERT_LE(reader.currentLine, reader.lineCount + static_cast<int32_t>(text.size()));
    }
}

TEST(TextHostileInput, UnescapeFormsAgreeAndRoundTrip) {
    Random random(0xE5CA9E);
    for (int i = 0; i < kCases; ++i) {
        // Three of the thirteen characters are backslashes, so escapes, runs of backslashes and a
        // lone one at the end all come up often.
        const std::string text = random.text("\\\\\\nrtx\"' a\r\n", 40);
        auto inPlace = exactCopy(text);
        const std::string copied = OX_STD::unescapeToString(text.data(), text.size());
        OX_STD::unescapeInPlace(inPlace.get());
        ASSERT_EQ(copied, std::string(inPlace.get())) << text;
        // Unescaping must not lengthen the text, because the in-place form has no room to grow.
        ASSERT_LE(copied.size(), text.size());

        // Without line feeds an escaped text reads back exactly.
        std::string noLineFeeds = text;
        // A backslash before a line feed becomes a backslash before an n. Escaping must keep those
        // as two characters and not read them back as a line feed.
        for (char& c : noLineFeeds)
            if (c == '\n') c = 'n';
        const std::string escaped = OX_STD::escapeString(noLineFeeds);
        auto e = exactCopy(escaped);
        ASSERT_EQ(OX_STD::unescapeToString(e.get(), escaped.size()), noLineFeeds) << noLineFeeds;
    }
}

TEST(TextHostileInput, SplitPiecesJoinBackToTheText) {
    Random random(0x5B117);
    for (int i = 0; i < kCases; ++i) {
        const std::string text = random.text(",\\\\ab", 30);
        const std::vector<std::string> all = OX_STD::splitEscaped(text, ',', '\\', false);
        const std::vector<std::string> nonEmpty = OX_STD::splitEscaped(text, ',', '\\', true);
        std::string joined;
        std::vector<std::string> expectedNonEmpty;
        for (size_t k = 0; k < all.size(); ++k) {
            const std::string& piece = all[k];
            // Pieces keep their escape characters, so putting back just the separators must
            // restore the text exactly.
            if (k) joined += ',';
            joined += piece;
            if (!piece.empty()) expectedNonEmpty.push_back(piece);
            // Inside a piece every separator is escaped; a piece that was cut
            // by a separator does not end in an odd run of escapes.
            size_t run = 0;
            for (char c : piece) {
                if (c == ',') {
                    ASSERT_EQ(run % 2, 1u) << text;
                }
                run = c == '\\' ? run + 1 : 0;
            }
            // The last piece is exempt: it ends with the text, which may itself end in a single
            // backslash.
            if (k + 1 < all.size()) {
                ASSERT_EQ(run % 2, 0u) << text;
            }
        }
        ASSERT_EQ(joined, text);
        ASSERT_EQ(nonEmpty, expectedNonEmpty) << text;
    }
}

TEST(TextHostileInput, UnicodeHelpersOnArbitraryBytes) {
    Random random(0x07F8);
    for (int i = 0; i < kCases; ++i) {
        // Bytes are drawn one at a time from these sequences, so whole characters, cut ones and
        // stray continuation bytes all occur.
        const std::string text = random.text("a\xcc\x81\xc3\xa9\t\xe2\x80\xa8\xf0\x9f\x87\xa9", 24);
        const size_t limit = static_cast<size_t>(random.below(12));

        const std::string truncated = OX_STD::truncateUtf8(text, limit);
        // The limit is exclusive: 5 allows at most 4 bytes. The empty case is needed for a limit
        // of 0.
        ASSERT_TRUE(truncated.empty() || truncated.size() < limit);
        ASSERT_TRUE(utf8::is_valid(truncated.begin(), truncated.end()));
        try {
            const std::string cut = OX_STD::truncateGraphemes(text, limit);
            ASSERT_TRUE(cut.empty() || cut.size() < limit);
            ASSERT_EQ(text.compare(0, cut.size(), cut), 0);
        } catch (const utf8::exception&) {
            // Throwing is accepted only for malformed text; on valid input it is a failure.
            ASSERT_FALSE(utf8::is_valid(text.begin(), text.end()));
        }

        std::string stripped = text;
        stripControlCharacters(stripped);
        ASSERT_TRUE(OX_STD::isPrintableUtf8(stripped.data(), stripped.size())) << text;

        auto source = exactCopy(text);
        // Runs from -1 to 10, so negative and zero lengths are covered. Both must write nothing
        // but the terminator, for which the target always has one byte.
        const int maxLength = random.below(12) - 1;
        auto target = std::make_unique<char[]>(static_cast<size_t>(maxLength > 0 ? maxLength : 0) + 1);
        const int written = OX_STD::abbreviateMiddle(target.get(), source.get(), maxLength);
        // A text that fits is copied whole, and a longer one fills the limit exactly: 20 bytes
        // with a limit of 5 give 5.
        ASSERT_EQ(written, maxLength <= 0 ? 0 : std::min(maxLength, static_cast<int>(text.size())));
        ASSERT_EQ(std::strlen(target.get()), static_cast<size_t>(written));

        ASSERT_TRUE(utf8::is_valid(OX_STD::codepageToUtf8(text.data(), text.size(), 1 + random.below(2))));
    }
}
