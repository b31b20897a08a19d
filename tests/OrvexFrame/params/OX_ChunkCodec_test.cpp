// The binary section codec: the documented encodings, the checksum and line
// breaks, every decode failure with its message, and random round trips.
#include "OrvexFrame/params/OX_ChunkCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Gives the encoder a buffer of the promised maximum size and checks that the returned length
// stays within it. The text is then cut to that length, so the '#' filler, which is not a
// character of the encoding, would show up in a comparison if the encoder counted more than it
// wrote.
std::string encodeBytes(const std::vector<uint8_t>& in) {
    const int64_t room = std::max<int64_t>(static_cast<int64_t>(in.size()), OX_ChunkCodec::maxEncodedSize(static_cast<int64_t>(in.size())));
    std::string out(static_cast<size_t>(room), '#');
    const int32_t n = OX_ChunkCodec::encode(out.data(), in.data(), static_cast<int32_t>(in.size()));
    EXPECT_LE(n, room);
    out.resize(static_cast<size_t>(n));
    return out;
}

// The text reads '?', long table, byte table ending in '!', body, '=' and the checksum in decimal.
// Keeping the parts separate lets a test compare one table's prefix without spelling out the
// other.
struct Parts {
    std::string longs;  // the long table with its separators
    std::string bytes;  // the byte table with its separators and "!"
    std::string body;
    std::string checksum;
};

// Splits an encoded text (line breaks removed) into its parts.
Parts split(const std::string& encoded) {
    std::string flat;
    for (char c : encoded)
        if (c != '\n') flat += c;
    Parts p;
    EXPECT_EQ(flat[0], '?');
    // The long table has a fixed width: ten entries of eight letters and a ':' make 90 characters,
    // so the byte table starts at 91. Its length varies, hence the search for '!'.
    p.longs = flat.substr(1, 90);
    const size_t bang = flat.find('!');
    p.bytes = flat.substr(91, bang + 1 - 91);
    const size_t equals = flat.find('=');
    p.body = flat.substr(bang + 1, equals - bang - 1);
    p.checksum = flat.substr(equals + 1);
    return p;
}

// Closes a handwritten text with a valid sum, so that a decode failure comes from the flaw under
// test and not from the checksum. The sum starts at '?' and leaves out characters up to 32: "?!A"
// is 63 + 33 + 65 and becomes "?!A=161". The text must contain a '?', or substr throws.
std::string checksummed(const std::string& upToEquals) {
    uint64_t sum = 0;
    for (char c : upToEquals.substr(upToEquals.find('?')))
        if (static_cast<uint8_t>(c) > 32) sum += static_cast<uint8_t>(c);
    return upToEquals + "=" + std::to_string(sum);
}

// Two letters hold one byte, high half first, with 'a' for 0: 15 is "ap", 16 is "ba" and 25 is
// "bj". The last entry ends in '!' instead of ':', which also closes the header.
std::string byteTable0To25() {
    std::string t;
    for (int v = 0; v < 26; ++v) {
        t += static_cast<char>('a' + (v >> 4));
        t += static_cast<char>('a' + (v & 15));
        t += v == 25 ? '!' : ':';
    }
    return t;
}

std::string repeat(const std::string& s, int n) {
    std::string r;
    for (int i = 0; i < n; ++i) r += s;
    return r;
}

struct DecodeResult {
    bool ok;
    int32_t decoded;
    std::string output;  // what went to standard output
};

// The buffer is one byte longer than announced, and that byte must still be 0xEE afterwards. Since
// decoded starts at -1, an expected 0 proves that the decoder wrote its count even when it failed.
// Messages go to standard output, so that is captured around the call.
DecodeResult decodeText(const std::string& text, int32_t count, std::vector<uint8_t>* out = nullptr) {
    std::vector<uint8_t> buffer(static_cast<size_t>(count) + 1, 0xEE);
    testing::internal::CaptureStdout();
    int32_t decoded = -1;
    const bool ok = OX_ChunkCodec::decode(buffer.data(), text.data(), static_cast<int32_t>(text.size()), count, &decoded);
    DecodeResult r{ok, decoded, testing::internal::GetCapturedStdout()};
    EXPECT_EQ(buffer[static_cast<size_t>(count)], 0xEE) << "nothing written past the announced count";
    if (out) *out = std::vector<uint8_t>(buffer.begin(), buffer.begin() + count);
    return r;
}

}  // namespace

// In the body, letters from 'q' pick a long-table entry, capitals pick a byte-table entry, and a
// number after a symbol repeats it that many more times: "q3" is four words, "A300" is 301 bytes.
// The five bytes 1 to 5 show the byte table at work: it begins 5, 0, 1, 2, 3, 4, so 1 is 'C', 2 is
// 'D' and 5 is 'A', giving "CDEFA". Long entries list their bytes in memory order, so 78 56 34 12
// reads "hifgdebc".
TEST(ChunkCodec, DocumentedEncodings) {
    std::vector<uint8_t> counting;
    for (int v = 1; v <= 16; ++v) counting.push_back(static_cast<uint8_t>(v));
    std::vector<uint8_t> word1200;
    for (int i = 0; i < 1200; ++i)
        for (uint8_t b : {0x78, 0x56, 0x34, 0x12}) word1200.push_back(b);

    struct Case {
        const char* what;
        std::vector<uint8_t> in;
        std::string longsPrefix;
        std::string bytesPrefix;
        std::string body;
    };
    const Case cases[] = {
        {"sixteen counting bytes", counting,
         "abacadae:afagahai:ajakalam:anaoapba:" + repeat("aaaaaaaa:", 6), byteTable0To25(), "qrst"},
        {"sixteen zeros", std::vector<uint8_t>(16, 0), repeat("aaaaaaaa:", 10), byteTable0To25(), "q3"},
        {"eight ones: no candidate words", std::vector<uint8_t>(8, 1), repeat("aaaaaaaa:", 10), "ab:aa:ac:ad", "A7"},
        {"301 bytes: bytewise", std::vector<uint8_t>(301, 0x55), repeat("aaaaaaaa:", 10), "ff:aa:ab", "A300"},
        {"1200 equal words", word1200, "hifgdebc:" + repeat("aaaaaaaa:", 9), "", "q1199"},
        {"five bytes: bytewise despite the long", {1, 2, 3, 4, 5}, "abacadae:", "af:aa:ab:ac:ad:ae:ag", "CDEFA"},
        {"nothing", {}, repeat("aaaaaaaa:", 10), byteTable0To25(), ""},
    };
    for (const Case& c : cases) {
        const Parts p = split(encodeBytes(c.in));
        EXPECT_EQ(p.longs.substr(0, c.longsPrefix.size()), c.longsPrefix) << c.what;
        EXPECT_EQ(p.bytes.substr(0, c.bytesPrefix.size()), c.bytesPrefix) << c.what;
        EXPECT_EQ(p.body, c.body) << c.what;
    }
}

// Twelve different words compete for ten places, so two have to drop out. The test looks at who is
// missing and not at the order of the entries, so it does not depend on how the library shuffles.
TEST(ChunkCodec, LongTableKeepsTheTenMostFrequentWordsByFirstAppearance) {
    // Twelve distinct words: word k appears k+1 times, except that words 0
    // and 1 tie with 11 and 10 appearances; ties keep the earlier word.
    std::vector<uint32_t> words;
    const int counts[12] = {11, 10, 3, 4, 5, 6, 7, 8, 9, 10, 11, 2};
    for (int k = 0; k < 12; ++k)
        for (int n = 0; n < counts[k]; ++n) words.push_back(0x01020300u + static_cast<uint32_t>(k));
    std::mt19937 rng(7);
    std::shuffle(words.begin() + 1, words.end(), rng);  // word 0 stays the first to appear
    std::vector<uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    const Parts p = split(encodeBytes(bytes));
    // Decoding the table: every entry is a word of the input; the two
    // rarest (counts 2 and 3) are left out.
    for (int e = 0; e < 10; ++e) {
        const std::string entry = p.longs.substr(static_cast<size_t>(e) * 9, 8);
        // The first letter pair is the word's first byte in memory, which on a little-endian
        // machine is its lowest. The words differ just there, by k, so this value names the word.
        const int low = (entry[0] - 'a') * 16 + (entry[1] - 'a');
        EXPECT_NE(low, 11) << "the word seen twice is not kept";
        EXPECT_NE(low, 2) << "the word seen three times is not kept";
    }
    std::vector<uint8_t> back(bytes.size());
    // This form takes no text length and relies on the terminating zero. The temporary string
    // lives until the call has returned.
    EXPECT_TRUE(OX_ChunkCodec::decode(back.data(), encodeBytes(bytes).c_str(), static_cast<int32_t>(back.size())));
    EXPECT_EQ(back, bytes);
}

TEST(ChunkCodec, ChecksumAndLineBreaks) {
    std::vector<uint8_t> data;
    for (int i = 0; i < 700; ++i) data.push_back(static_cast<uint8_t>(i * 37 + (i >> 3)));
    const std::string encoded = encodeBytes(data);
    size_t lineStart = 0;
    uint64_t sum = 0;
    bool summing = true;
    for (size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] == '\n') {
            EXPECT_EQ(i - lineStart, 64u) << "a line feed after every 64 characters";
            lineStart = i + 1;
            // Skipping here keeps line feeds out of both the sum and the 64-character count. The
            // sum also stops at '=', since the digits cannot be part of the number they state.
            continue;
        }
        if (encoded[i] == '=') summing = false;
        if (summing) sum += static_cast<uint8_t>(encoded[i]);
    }
    EXPECT_LE(encoded.size() - lineStart, 64u);
    EXPECT_EQ(split(encoded).checksum, std::to_string(sum));
    for (char c : encoded) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || std::strchr(":!?=\n", c)) << c;
}

// "?!" has two empty tables, whose entries then count as zero, so 'A' is one zero byte and 'q' is
// four. Data that ends early still succeeds: "q" for 8 bytes returns true with 4 decoded, so a
// caller must compare the count. Too much data fails, but the count may be above zero: "AA" for
// one byte reports 1. Lowercase letters up to 'p' are literal halves, so "pp2" is one byte and two
// repeats.
TEST(ChunkCodec, DecodeOutcomesAndMessages) {
    const std::string zeroTables = "?!";
    struct Case {
        const char* what;
        std::string text;
        int32_t count;
        bool ok;
        int32_t decoded;
        std::string message;  // the start of what is printed
    };
    std::string changed = encodeBytes(std::vector<uint8_t>(40, 9));
    // Replaces the first body symbol and leaves the digits behind '=' alone, so the stated sum no
    // longer fits. The expected count of 0 shows that the mismatch is found before any data is
    // counted.
    changed[changed.find('!') + 1] = 'B';
    const Case cases[] = {
        {"a long too many", checksummed(zeroTables + "q3"), 8, false, 0, "BUG! - bytesExpanded > maxBytes"},
        {"data ends early", checksummed(zeroTables + "q"), 8, true, 4, "EEEK! - We've read '?' at "},
        {"a changed letter", changed, 40, false, 0, "Checksum mismatch: "},
        {"a count without a symbol", checksummed(zeroTables + "3A"), 4, false, 0,
         "BUG! - Number identifier omitted by previous action/n"},
        {"27 reference bytes", checksummed("?" + repeat("ab:", 27) + "!A"), 1, false, 0, "more than 26 reference bytes!"},
        {"11 reference longs", checksummed("?" + repeat("abababab:", 11) + "!q"), 4, false, 0,
         "more than 10 reference longs!"},
        {"no end of the header", checksummed("?abab") + "ab", 1, false, 0, "reached EOF too early!"},
        {"a repeat count past 64 bits", checksummed(zeroTables + "A99999999999999999999999"), 8, false, 0,
         "BUG! - bytesExpanded > maxBytes"},
        {"symbols after the last byte", checksummed(zeroTables + "AA"), 1, false, 1, "BUG! - bytesExpanded > maxBytes"},
        {"a sixteenth nibble", checksummed("?" + repeat("a", 16) + "!A"), 1, false, 0, ""},
        {"no question mark", "abc=12", 1, false, 0, ""},
        {"no equals sign", "?!AAAA", 1, false, 0, ""},
        {"checksum digits cut off", checksummed(zeroTables + "A").substr(0, 5), 1, false, 0, ""},
        {"skipped characters", checksummed(zeroTables + "A[`{A"), 2, true, 2, ""},
        {"anything before the question mark", "123\n" + checksummed(zeroTables + "A1"), 2, true, 2, ""},
        {"literal byte", checksummed(zeroTables + "pp2"), 3, true, 3, ""},
        {"half a literal byte", checksummed(zeroTables + "pA"), 1, false, 0, "BUG! - incomplete byte"},
    };
    for (const Case& c : cases) {
        const DecodeResult r = decodeText(c.text, c.count);
        EXPECT_EQ(r.ok, c.ok) << c.what;
        EXPECT_EQ(r.decoded, c.decoded) << c.what;
        // An empty expected message compares an empty prefix, which matches whatever was printed.
        // For those cases just the result and the count are tested.
        EXPECT_EQ(r.output.substr(0, c.message.size()), c.message) << c.what << ": " << r.output;
    }
}

// Blanks follow each character, including the digits of the checksum, so the decoder must skip
// them there as well. Line feed, space and tab all lie at or below 32 and stay out of the sum.
TEST(ChunkCodec, WhitespaceAnywhereIsSkipped) {
    const std::vector<uint8_t> data = {1, 2, 3, 4, 1, 2, 3, 4, 9, 9, 9, 200};
    std::string encoded = encodeBytes(data);
    std::string spread;
    for (char c : encoded) {
        spread += c;
        spread += "\n \t";  // an added line break does not change the checksum
    }
    std::vector<uint8_t> back;
    const DecodeResult r = decodeText(spread, static_cast<int32_t>(data.size()), &back);
    EXPECT_TRUE(r.ok) << r.output;
    EXPECT_EQ(back, data);
}

// The four styles vary how much the tables can help: plain noise, mostly zeros, five words taking
// turns, and small bytes with a zero in each fourth place. Rounding by thirds and styles by
// fourths do not run in step, so each style meets rounded sizes. The fixed seed repeats the same
// buffers on each run, so a reported size and style can be reproduced.
TEST(ChunkCodec, RandomBuffersRoundTrip) {
    std::mt19937 rng(20240605);
    for (int round = 0; round < 600; ++round) {
        int32_t size = static_cast<int32_t>(rng() % 5001);
        // Clearing the two low bits rounds down to a multiple of 4, for example 4999 to 4996.
        // Chance alone would give such sizes in about a quarter of the rounds.
        if (round % 3 == 0) size &= ~3;  // multiples of 4 too
        std::vector<uint8_t> data(static_cast<size_t>(size));
        const int style = round % 4;
        for (int32_t i = 0; i < size; ++i) {
            switch (style) {
                case 0: data[static_cast<size_t>(i)] = static_cast<uint8_t>(rng()); break;
                case 1: data[static_cast<size_t>(i)] = static_cast<uint8_t>(rng() % 3 == 0 ? rng() : 0); break;
                case 2: data[static_cast<size_t>(i)] = static_cast<uint8_t>((i / 4) % 5); break;
                default: data[static_cast<size_t>(i)] = static_cast<uint8_t>(i % 4 == 3 ? 0 : rng() % 4); break;
            }
        }
        const std::string encoded = encodeBytes(data);
        std::vector<uint8_t> back(data.size() + 1, 0xEE);
        ASSERT_TRUE(OX_ChunkCodec::decode(back.data(), encoded.data(), static_cast<int32_t>(encoded.size()), size))
            << "size " << size << " style " << style;
        EXPECT_EQ(back.back(), 0xEE);
        back.pop_back();
        ASSERT_EQ(back, data) << "size " << size << " style " << style;
        // The promised maximum has to cover the tables, line feeds and checksum too, since callers
        // size their buffer by it.
        EXPECT_LE(static_cast<int64_t>(encoded.size()), OX_ChunkCodec::maxEncodedSize(size));
    }
}
