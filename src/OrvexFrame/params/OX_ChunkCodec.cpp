/*
 * Turns bytes into printable text and back. The encoder ranks repeated four-byte words and byte
 * values, writes both tables after "?", then the body as symbols with optional decimal repeat
 * counts, and finally "=" and a checksum. The decoder compares that sum first, rebuilds the
 * tables, then expands the body into a buffer bounded by byteCount. The text is the only link
 * between the two, so symbol ranges, table sizes and the meaning of a repeat count must change on
 * both sides together.
 */
#include "OrvexFrame/params/OX_ChunkCodec.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "OrvexFrame/std/OX_STD.h"

namespace {

// The codec's messages go to standard output (muted with the log).
void codecSay(const char* format, ...) {
    if (OX_STD::logMuted) return;
    va_list ap;
    va_start(ap, format);
    std::vprintf(format, ap);
    va_end(ap);
    std::fflush(stdout);
}

// Copies instead of casting, because the encoder also reads words at unaligned offsets. The value
// is in native byte order.
uint32_t loadWord(const uint8_t* at) {
    uint32_t w;
    std::memcpy(&w, at, 4);
    return w;
}

// Writes characters with a line feed after every 64 and sums the checksum
// until it is closed.
struct TextWriter {
    char* out;
    int32_t count = 0;
    int32_t sinceBreak = 0;
    uint64_t checksum = 0;
    bool summing = true;

    // There is no bound check, so the buffer must be large enough beforehand. Line feeds bypass
    // the checksum but do count towards the length.
    void put(char c) {
        out[count++] = c;
        if (summing && static_cast<uint8_t>(c) > 32) checksum += static_cast<uint8_t>(c);
        if (++sinceBreak == OX_ChunkCodec::kLineLength) {
            out[count++] = '\n';
            sinceBreak = 0;
        }
    }
    // High half first, each as a letter from "a" to "p": 0x2F becomes "cp".
    void nibbles(uint8_t byte) {
        put(static_cast<char>('a' + (byte >> 4)));
        put(static_cast<char>('a' + (byte & 0xF)));
    }
    // Digits come out lowest first and are then written in reverse; 24 places hold the 20 digits
    // of the largest value. A line feed may fall inside a number, which the decoder tolerates.
    void number(uint64_t value) {
        char digits[24];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value > 0);
        while (n > 0) put(digits[--n]);
    }
};

// Sorts word indexes by (word, index): a total order, so the result is the
// same whatever the sort. The indexes live in the caller's scratch space.
void sortIndexes(uint32_t* indexes, int32_t n, const uint8_t* in) {
    std::sort(indexes, indexes + n, [in](uint32_t x, uint32_t y) {
        const uint32_t wx = loadWord(in + 4 * static_cast<size_t>(x));
        const uint32_t wy = loadWord(in + 4 * static_cast<size_t>(y));
        return wx < wy || (wx == wy && x < y);
    });
}

struct LongEntry {
    uint32_t word;
    int32_t count;
    int32_t first;  // word index of its first appearance
};

// Keeps the ten most frequent words, ties by first appearance: the same list
// as admitting candidates one by one in order of appearance, each entering
// when a place is free or its count beats the smallest.
void offerLong(LongEntry* list, int32_t& size, const LongEntry& candidate) {
    int32_t position = 0;
    while (position < size && (list[position].count > candidate.count ||
                               (list[position].count == candidate.count && list[position].first < candidate.first)))
        ++position;
    if (position >= OX_ChunkCodec::kLongTableSize) return;
    // While the list has room this is the new end slot; once it is full, it is the last entry,
    // which the shift overwrites.
    const int32_t last = size < OX_ChunkCodec::kLongTableSize ? size : OX_ChunkCodec::kLongTableSize - 1;
    for (int32_t k = last; k > position; --k) list[k] = list[k - 1];
    list[position] = candidate;
    if (size < OX_ChunkCodec::kLongTableSize) ++size;
}

// The encoder does not offer such words to the table, since a byte run already expresses them
// briefly.
bool allBytesEqual(uint32_t w) {
    const uint8_t b = static_cast<uint8_t>(w);
    return static_cast<uint8_t>(w >> 8) == b && static_cast<uint8_t>(w >> 16) == b && static_cast<uint8_t>(w >> 24) == b;
}

}  // namespace

namespace OX_ChunkCodec {

// For 4 bytes this gives 169 + 8 + 21 = 198 characters and 198 / 64 + 1 = 4 more, so 202. The
// 64-bit arithmetic keeps the doubling from overflowing for any 32-bit length.
int64_t maxEncodedSize(int64_t byteCount) {
    if (byteCount < 0) byteCount = 0;
    // Tables 169, two characters per byte at most, "=" and up to 20 digits,
    // one line feed per 64 characters.
    const int64_t characters = 169 + 2 * byteCount + 21;
    return characters + characters / kLineLength + 1;
}

// The caller provides maxEncodedSize(byteCount) characters at `out`. The result is the number
// written, line feeds included, or 0 for bad arguments. No terminating zero is added.
int32_t encode(char* out, const uint8_t* in, int32_t byteCount) {
    if (!out || byteCount < 0 || (!in && byteCount > 0)) return 0;

    // 1.-2. The reference longs.
    LongEntry longs[kLongTableSize] = {};
    int32_t longCount = 0;
    // One to three trailing bytes belong to no word: 10 bytes give 2 words.
    const int32_t words = byteCount >= 4 ? byteCount / 4 : 0;
    if (words > 0) {
        // The output area, aligned for the index array: it holds at least
        // 2 * byteCount characters, so the few bytes of alignment fit.
        const uintptr_t misalign = reinterpret_cast<uintptr_t>(out) % alignof(uint32_t);
        // Borrowed only until the header is written over it. `in` is still read after that, so the
        // two buffers must not overlap.
        uint32_t* indexes =
            reinterpret_cast<uint32_t*>(out + (misalign ? alignof(uint32_t) - misalign : 0));
        for (int32_t i = 0; i < words; ++i) indexes[i] = static_cast<uint32_t>(i);
        sortIndexes(indexes, words, in);
        // Equal words are now neighbours, lowest index first, so each group yields its count and
        // first appearance. Words X, Y, X with X below Y sort to indexes 0, 2, 1, giving X a count
        // of 2 from index 0.
        for (int32_t k = 0; k < words;) {
            const uint32_t first = indexes[k];
            const uint32_t w = loadWord(in + 4 * static_cast<size_t>(first));
            int32_t j = k + 1;
            while (j < words && loadWord(in + 4 * static_cast<size_t>(indexes[j])) == w) ++j;
            if (!allBytesEqual(w)) offerLong(longs, longCount, LongEntry{w, j - k, static_cast<int32_t>(first)});
            k = j;
        }
    }
    // Unused slots stay zero and are still written and searched. With three entries found, four
    // zero bytes therefore match slot 3 and become "t"; with a full table they are coded as a byte
    // run.
    uint32_t longWords[kLongTableSize] = {};
    for (int32_t k = 0; k < longCount; ++k) longWords[k] = longs[k].word;

    // 3. Runs per byte value, less what the longs will carry.
    int32_t histogram[256] = {};
    for (int32_t p = 0; p < byteCount; ++p)
        if (p == 0 || in[p] != in[p - 1]) ++histogram[in[p]];
    for (int32_t k = 0; k < longCount; ++k) {
        uint8_t bytes[4];
        std::memcpy(bytes, &longWords[k], 4);
        // The first byte is always deducted, even where it continued a run, so a count can go
        // below zero. For 01 02 03 01 01 02 03 01, byte 01 starts 3 runs and loses 4, leaving -1.
        histogram[bytes[0]] -= longs[k].count;
        for (int32_t b = 1; b < 4; ++b)
            if (bytes[b] != bytes[b - 1]) histogram[bytes[b]] -= longs[k].count;
    }

    // 4. The reference bytes: a stable sort by unsigned count, highest first.
    uint8_t order[256];
    for (int32_t v = 0; v < 256; ++v) order[v] = static_cast<uint8_t>(v);
    for (int32_t i = 1; i < 256; ++i) {
        const uint8_t value = order[i];
        // A count of -1 becomes 4294967295 here and ranks first. The ranking affects only which
        // bytes get short symbols, as the header carries the chosen table.
        const uint32_t count = static_cast<uint32_t>(histogram[value]);
        int32_t j = i;
        // The strict comparison keeps equal counts in ascending byte order, so empty input yields
        // the table 0 to 25.
        while (j > 0 && static_cast<uint32_t>(histogram[order[j - 1]]) < count) {
            order[j] = order[j - 1];
            --j;
        }
        order[j] = value;
    }
    int32_t byteLetter[256];
    for (int32_t& letter : byteLetter) letter = -1;
    for (int32_t k = kByteTableSize - 1; k >= 0; --k) byteLetter[order[k]] = k;

    // 5. Header.
    TextWriter w{out};
    w.put('?');
    for (uint32_t word : longWords) {
        uint8_t bytes[4];
        std::memcpy(bytes, &word, 4);
        for (uint8_t b : bytes) w.nibbles(b);
        w.put(':');
    }
    for (int32_t k = 0; k < kByteTableSize; ++k) {
        w.nibbles(order[k]);
        w.put(k == kByteTableSize - 1 ? '!' : ':');
    }

    // A table byte costs one character, "A" to "Z"; another costs two, "a" to "p". Words use "q"
    // to "z", so the decoder can tell the kinds apart by the first character.
    auto byteSymbol = [&](uint8_t b) {
        if (byteLetter[b] >= 0)
            w.put(static_cast<char>('A' + byteLetter[b]));
        else
            w.nibbles(b);
    };

    // Lengths that are not a multiple of four never use word symbols, though the header still
    // lists the words found.
    if (byteCount % 4 != 0 || byteCount < 4) {
        // 6. Byte runs only.
        for (int32_t p = 0; p < byteCount;) {
            const uint8_t b = in[p];
            int32_t run = 1;
            while (p + run < byteCount && in[p + run] == b) ++run;
            byteSymbol(b);
            // The number counts extra occurrences: five equal bytes become the symbol and "4", a
            // single one just the symbol.
            if (run > 1) w.number(static_cast<uint64_t>(run - 1));
            p += run;
        }
    } else {
        // 7. Longs wherever four bytes match an entry, byte runs elsewhere.
        bool open = false;
        uint8_t runByte = 0;
        int64_t runLength = 0;
        // Must run before another symbol is written, because a number belongs to the symbol
        // directly before it.
        auto closeRun = [&]() {
            if (open && runLength > 1) w.number(static_cast<uint64_t>(runLength - 1));
            open = false;
        };
        for (int32_t p = 0; p < byteCount;) {
            if (byteCount - p >= 4) {
                // Tried at every offset reached, not just multiples of four, although the table
                // was counted on aligned words only.
                const uint32_t word = loadWord(in + p);
                int32_t match = -1;
                for (int32_t k = 0; k < kLongTableSize && match < 0; ++k)
                    if (longWords[k] == word) match = k;
                if (match >= 0) {
                    closeRun();
                    w.put(static_cast<char>('q' + match));
                    int32_t q = p + 4;
                    if (byteCount - p >= 8) {
                        uint64_t repeats = 0;
                        while (byteCount - q >= 4 && loadWord(in + q) == word) {
                            ++repeats;
                            q += 4;
                        }
                        if (repeats > 0) w.number(repeats);
                    }
                    p = q;
                    continue;
                }
            }
            const uint8_t b = in[p];
            if (open && b == runByte) {
                ++runLength;
            } else {
                closeRun();
                open = true;
                runByte = b;
                runLength = 1;
                byteSymbol(b);
            }
            ++p;
        }
        closeRun();
    }

    // 9. Checksum.
    const uint64_t checksum = w.checksum;
    // The decoder sums only up to "=", so the sign and the digits after it must stay out of the
    // sum.
    w.summing = false;
    w.put('=');
    w.number(checksum);
    return w.count;
}

namespace {

// A bounded cursor over the encoded text.
struct TextReader {
    const char* text;
    int32_t length;  // the first zero byte or the given bound
    int32_t pos = 0;

    // The next character above 32 from `from` on; -1 at the end.
    int32_t nextSignificant(int32_t from) const {
        for (int32_t i = from; i < length; ++i)
            if (static_cast<uint8_t>(text[i]) > 32) return i;
        return -1;
    }
};

}  // namespace

// On failure `out` may already hold the part expanded so far, and decodedBytes tells how much once
// the body has begun. A null `out` is accepted only when byteCount is 0.
bool decode(uint8_t* out, const char* text, int32_t textLength, int32_t byteCount, int32_t* decodedBytes) {
    if (decodedBytes) *decodedBytes = 0;
    if (!text || textLength <= 0 || byteCount < 0 || (!out && byteCount > 0)) return false;
    const int32_t length = static_cast<int32_t>(strnlen(text, static_cast<size_t>(textLength)));
    TextReader r{text, length};

    // 1. The first "?".
    int32_t start = 0;
    while (start < length && text[start] != '?') ++start;
    if (start >= length) return false;

    // 2. Checksum.
    uint64_t sum = 0;
    int32_t equals = start;
    while (equals < length && text[equals] != '=') {
        if (static_cast<uint8_t>(text[equals]) > 32) sum += static_cast<uint8_t>(text[equals]);
        ++equals;
    }
    if (equals >= length) return false;
    {
        char digits[24];
        const int n = std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(sum));
        int32_t at = equals + 1;
        for (int k = 0; k < n; ++k) {
            // Compared digit by digit, so that line feeds within the number can be skipped.
            at = r.nextSignificant(at);
            if (at < 0) return false;
            if (text[at] != digits[k]) {
                codecSay("Checksum mismatch: %llu\n", static_cast<unsigned long long>(sum));
                return false;
            }
            ++at;
        }
    }

    // 3. Header.
    uint8_t refBytes[kByteTableSize] = {};
    uint32_t refLongs[kLongTableSize] = {};
    int32_t numBytes = 0;
    int32_t numLongs = 0;
    uint8_t nibbles[15];
    int32_t numNibbles = 0;
    int32_t pos = start + 1;
    for (;;) {
        pos = r.nextSignificant(pos);
        if (pos < 0) {
            codecSay("reached EOF too early!\n");
            return false;
        }
        const char c = text[pos++];
        // Letters gather until a lower character closes the group. Two form a reference byte,
        // eight a reference word; groups of other sizes are dropped. "cf:" gives 2 * 16 + 5 =
        // 0x25.
        if (c >= 'a') {
            if (numNibbles == 15) return false;
            nibbles[numNibbles++] = static_cast<uint8_t>(c - 'a');
            continue;
        }
        if (numNibbles == 2) {
            if (numBytes >= kByteTableSize) {
                codecSay("more than 26 reference bytes!\n");
                return false;
            }
            refBytes[numBytes++] = static_cast<uint8_t>((nibbles[0] << 4) + nibbles[1]);
        } else if (numNibbles == 8) {
            if (numLongs >= kLongTableSize) {
                codecSay("more than 10 reference longs!\n");
                return false;
            }
            uint8_t bytes[4];
            for (int32_t b = 0; b < 4; ++b) bytes[b] = static_cast<uint8_t>((nibbles[2 * b] << 4) + nibbles[2 * b + 1]);
            // The bytes return in memory order, as the encoder wrote them, so the text does not
            // depend on the machine's byte order.
            std::memcpy(&refLongs[numLongs++], bytes, 4);
        }
        numNibbles = 0;
        if (c == '!') break;
    }

    // 4. Body.
    int32_t produced = 0;
    auto fail = [&]() {
        if (decodedBytes) *decodedBytes = produced;
        return false;
    };
    while (produced < byteCount) {
        pos = r.nextSignificant(pos);
        if (pos < 0) {
            codecSay("reached EOF too early!\n");
            return fail();
        }
        const char c = text[pos++];
        // A text that ends early still succeeds. Only decodedBytes then shows that fewer than
        // byteCount bytes were written; the rest of `out` is left untouched.
        if (c == '=') {
            codecSay("EEEK! - We've read '?' at %d of %d/n", pos - 1, pos);
            if (decodedBytes) *decodedBytes = produced;
            return true;
        }
        if (c < 'A') {
            codecSay("BUG! - Number identifier omitted by previous action/n");
            return fail();
        }
        uint8_t value[4];
        int32_t size = 0;
        if (c >= 'A' && c <= 'Z') {
            value[0] = refBytes[c - 'A'];
            size = 1;
        } else if (c >= 'q' && c <= 'z') {
            std::memcpy(value, &refLongs[c - 'q'], 4);
            size = 4;
        } else if (c >= 'a' && c <= 'p') {
            // A line feed may separate the two halves of a byte, so the second is searched for,
            // not taken from the next position.
            const int32_t low = r.nextSignificant(pos);
            if (low < 0 || text[low] < 'a' || text[low] > 'p') {
                codecSay("BUG! - incomplete byte at %d of %d/n", pos - 1, length);
                return fail();
            }
            value[0] = static_cast<uint8_t>(((c - 'a') << 4) + (text[low] - 'a'));
            size = 1;
            pos = low + 1;
        } else {
            continue;  // "[" to "`", "{" and above
        }
        // The repeat count, accumulated in 64 bits and refused on overflow.
        uint64_t repeats = 0;
        bool overflow = false;
        for (;;) {
            const int32_t at = r.nextSignificant(pos);
            if (at < 0 || text[at] < '0' || text[at] > '9') break;
            const uint64_t digit = static_cast<uint64_t>(text[at] - '0');
            // Tests before multiplying whether repeats * 10 + digit would exceed 64 bits. Later
            // digits are still consumed.
            if (repeats > (UINT64_MAX - digit) / 10) overflow = true;
            if (!overflow) repeats = repeats * 10 + digit;
            pos = at + 1;
        }
        const uint64_t remaining = static_cast<uint64_t>(byteCount - produced);
        // Checking repeats against the remaining space first keeps the product small enough not to
        // wrap. With 8 bytes left, "q1" needs (1 + 1) * 4 = 8 and fits; "q2" needs 12 and is
        // refused before any of it is written.
        if (overflow || repeats >= remaining || (repeats + 1) * static_cast<uint64_t>(size) > remaining) {
            const uint64_t wanted = overflow ? UINT64_MAX : (repeats + 1) * static_cast<uint64_t>(size);
            codecSay("BUG! - bytesExpanded > maxBytes %llu : %d at %d of %d/n",
                static_cast<unsigned long long>(wanted + static_cast<uint64_t>(produced)), byteCount, pos, length);
            return fail();
        }
        for (uint64_t k = 0; k <= repeats; ++k) {
            std::memcpy(out + produced, value, static_cast<size_t>(size));
            produced += size;
        }
    }

    // 5. Only blanks and line breaks may follow the last symbol.
    if (decodedBytes) *decodedBytes = produced;
    for (; pos < length; ++pos) {
        const char c = text[pos];
        if (c == '=') return true;
        if (static_cast<uint8_t>(c) > 32) {
            codecSay("BUG! - bytesExpanded > maxBytes %d : %d at %d of %d/n", produced + 1, byteCount, pos, length);
            return false;
        }
    }
    return true;
}

// Needs zero-terminated text and does not report the decoded length, so a text that ends early
// looks the same as a full one.
bool decode(uint8_t* out, const char* text, int32_t byteCount) {
    if (!text) return false;
    const size_t length = std::strlen(text);
    return decode(out, text, length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length), byteCount);
}

}  // namespace OX_ChunkCodec
