/*
 * Turns byte strings into new byte strings, with a few checks and two process helpers beside them.
 * The functions hold no state between calls; what they share is two constant code page tables and
 * some internal helpers. Both unescape forms run one loop that can write over its own input. The
 * Unicode part rests on utf8proc: one helper maps to a normal form, one walks grapheme clusters to
 * find a cut, and one decides which code points are refused. That last decision serves both the
 * printable check and the stripping at the end, so the two agree on what may stay.
 */
#include "OrvexFrame/std/OX_StringUtils.h"

#include <unistd.h>
#include <utf8cpp/utf8.h>
#include <utf8proc.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <iterator>

namespace OX_STD {

// ---- escaping ---------------------------------------------------------------

std::string escapeString(std::string_view text) {
    std::string out;
    // The extra eighth is only a guess at how many characters need a backslash; the string still
    // grows when there are more.
    out.reserve(text.size() + text.size() / 8 + 2);
    for (char c : text) {
        char letter = 0;
        switch (c) {
            case '\t': letter = 't'; break;
            case '\n': letter = 'n'; break;
            case '\r': letter = 'r'; break;
            case '"': case '\'': case '\\': letter = c; break;
            default: break;
        }
        // A zero letter means the character needs no escape. A zero byte inside the text also
        // lands here and is copied as it is.
        if (letter) {
            out += '\\';
            out += letter;
        } else {
            out += c;
        }
    }
    return out;
}

namespace {

// Writes the unescaped form of source[0, length) - ending early at a zero
// byte - to `out`, which may be `source` itself: every step writes at most as
// many bytes as it reads, so the output never overtakes the input.
size_t unescapeInto(const char* source, size_t length, char* out) {
    // Both forms of unescaping rely on written never exceeding read: a plain byte moves both by
    // one, a known escape reads two and writes one or none.
    size_t read = 0, written = 0;
    char pairOpen = 0;  // 'r' or 'n' right after that escape; a following opposite escape closes the pair
    while (read < length && source[read]) {
        const char c = source[read];
        // A backslash counts as an escape only when a non-zero character follows it within the
        // length; otherwise it is copied as plain text, which keeps a trailing backslash.
        const bool escape = c == '\\' && read + 1 < length && source[read + 1];
        if (!escape) {
            out[written++] = c;
            ++read;
            pairOpen = 0;
            continue;
        }
        const char letter = source[read + 1];
        read += 2;
        switch (letter) {
            case '"': case '\'': case '\\':
                out[written++] = letter;
                pairOpen = 0;
                break;
            case 't':
                out[written++] = '\t';
                pairOpen = 0;
                break;
            case 'n': case 'r':
                // Stored texts keep line breaks as carriage returns; an
                // escaped CR-LF (or LF-CR) pair is one break.
                if (pairOpen && pairOpen != letter) {
                    // The second half of a pair writes nothing and closes it, so a third escape
                    // starts a new break: the escapes r, n, n give two carriage returns, one for
                    // the pair and one for the last n.
                    pairOpen = 0;
                } else {
                    out[written++] = '\r';
                    pairOpen = letter;
                }
                break;
            default:
                // Unknown escape: keep the backslash, read the letter as text.
                out[written++] = '\\';
                // Only the backslash is consumed here. Stepping back lets the next round copy the
                // letter as an ordinary character, so an unknown escape gives both of its bytes
                // and the output still does not overtake the input.
                --read;
                pairOpen = 0;
                break;
        }
    }
    return written;
}

}  // namespace

char* unescapeInPlace(char* text) {
    if (!text) return text;
    // SIZE_MAX lifts the length limit, so the terminating zero alone ends the loop. The result is
    // at most as long as the text was, so the new zero lands inside the old one's storage.
    text[unescapeInto(text, SIZE_MAX, text)] = 0;
    return text;
}

std::string unescapeToString(const char* text, size_t length) {
    if (!text) return {};
    // Cutting at the first zero byte sizes the buffer by what will really be read, and that is
    // also the most the unescaping can write.
    length = strnlen(text, length);
    std::string out(length, '\0');
    // The unescaping runs first, as the argument, into the full-sized buffer; resize then cuts the
    // unused tail.
    out.resize(unescapeInto(text, length, out.data()));
    return out;
}

// ---- trimming and splitting ---------------------------------------------------

std::string trim(std::string_view text, bool allWhitespace) {
    auto isSpace = [allWhitespace](char c) {
        return c == ' ' || c == '\t' || (allWhitespace && (c == '\r' || c == '\n'));
    };
    size_t begin = 0;
    while (begin < text.size() && isSpace(text[begin])) ++begin;
    // A text of nothing but strippable characters ends here, and so does one whose first other
    // character is a zero byte. Past this point text[begin] is not strippable, so the backward
    // loop stops there at the latest.
    if (begin == text.size() || text[begin] == 0) return {};
    size_t end = text.size();
    while (end > begin && isSpace(text[end - 1])) --end;
    return std::string(text.substr(begin, end - begin));
}

std::vector<std::string> trimStrings(const std::vector<std::string>& strings, bool allWhitespace,
                                     bool skipEmpty) {
    std::vector<std::string> out;
    out.reserve(strings.size());
    for (const std::string& s : strings) {
        std::string t = trim(s, allWhitespace);
        // Emptiness is tested after trimming, so with skipEmpty a string made only of blanks is
        // dropped too; without it the result has as many strings as the input.
        if (!skipEmpty || !t.empty()) out.push_back(std::move(t));
    }
    return out;
}

std::vector<std::string> splitEscaped(std::string_view text, char separator, char escape, bool skipEmpty) {
    std::vector<std::string> pieces;
    size_t pieceStart = 0;
    size_t escapeRun = 0;  // escape characters directly before the current one
    auto add = [&](size_t end) {
        if (!skipEmpty || end > pieceStart) pieces.emplace_back(text.substr(pieceStart, end - pieceStart));
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // An even run of escape characters escapes only itself. With a backslash as escape and a
        // semicolon as separator, one backslash before the semicolon keeps the piece whole, while
        // two let it cut. Since this test comes before the run is counted, a separator equal to
        // the escape character cuts every time.
        if (c == separator && escapeRun % 2 == 0) {
            add(i);
            pieceStart = i + 1;
            escapeRun = 0;
            continue;
        }
        escapeRun = c == escape ? escapeRun + 1 : 0;
    }
    // The rest after the last separator is a piece as well: "a;" gives "a" and an empty piece, and
    // an empty text gives one empty piece, unless skipEmpty is set.
    add(text.size());
    return pieces;
}

// ---- searching ---------------------------------------------------------------

int findString(const char* needle, const char* text) {
    // strstr finds an empty needle at index 0, so it has to be refused before the search to give
    // -1.
    if (!needle || !text || !*needle) return -1;
    const char* found = std::strstr(text, needle);
    return found ? static_cast<int>(found - text) : -1;
}

namespace {
inline char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

// Takes the earliest place for each character, which leaves the most text for those that follow,
// so no backtracking is needed. "fct" in "Filter Cutoff" matches F at 0, C at 7 and t at 9, and
// the answer is 9.
int matchAbbreviation(const char* text, const char* abbreviation) {
    if (!text || !abbreviation || !*text || !*abbreviation) return 0;
    if (lowerAscii(text[0]) != lowerAscii(abbreviation[0])) return 0;
    // The match sits at index 0, but 0 means no match, so a one-character abbreviation answers 1.
    if (!abbreviation[1]) return 1;
    int at = 1;
    int lastMatch = 0;
    for (const char* a = abbreviation + 1; *a; ++a) {
        while (text[at] && lowerAscii(text[at]) != lowerAscii(*a)) ++at;
        if (!text[at]) return 0;
        // The next search starts one past this match, so a doubled letter in the abbreviation
        // needs two letters in the text.
        lastMatch = at++;
    }
    return lastMatch;
}

bool isBlank(std::string_view text) {
    for (char c : text)
        if (c != ' ') return false;
    return true;
}

// ---- shortening ----------------------------------------------------------------

int abbreviateMiddle(char* destination, const char* source, int maxLength) {
    if (!destination) return 0;
    if (maxLength <= 0 || !source) {
        destination[0] = 0;
        return 0;
    }
    const size_t n = std::strlen(source);
    const size_t m = static_cast<size_t>(maxLength);
    if (n <= m) {
        // The text fits as it is; n + 1 takes the terminating zero along.
        std::memcpy(destination, source, n + 1);
        return static_cast<int>(n);
    }
    // Head, dots and tail add up to exactly m bytes: m = 10 gives 5 + 3 + 2, and m = 11 gives 5 +
    // 3 + 3. The smallest case, m = 8, still keeps one byte of tail.
    if (m > 7) {
        const size_t head = m / 2;
        const size_t tail = m % 2 == 0 ? m / 2 - 3 : (m - 1) / 2 - 2;
        std::memcpy(destination, source, head);
        std::memcpy(destination + head, "...", 3);
        std::memcpy(destination + head + 3, source + n - tail, tail);
    } else {
        std::memcpy(destination, source, m);
    }
    destination[m] = 0;
    return maxLength;
}

// ---- code pages ----------------------------------------------------------------

namespace {

// Code points of the bytes 0x80..0xFF.
constexpr uint16_t kMacRoman[128] = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1,
    0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5, 0x00E7, 0x00E9, 0x00E8,
    0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3,
    0x00F2, 0x00F4, 0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC,
    0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6, 0x00DF,
    0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8,
    0x221E, 0x00B1, 0x2264, 0x2265, 0x00A5, 0x00B5, 0x2202, 0x2211,
    0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8,
    0x00BF, 0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB,
    0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5, 0x0152, 0x0153,
    0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA,
    0x00FF, 0x0178, 0x2044, 0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02,
    0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4,
    0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9, 0x0131, 0x02C6, 0x02DC,
    0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// Code points of the bytes 0x80..0x9F; from 0xA0 up the code page equals
// Latin-1. The unassigned bytes read as a blank, except 0x8D (0 = dropped).
constexpr uint16_t kWindows1252[32] = {
    0x20AC, 0x0020, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x0000, 0x017D, 0x0020,
    0x0020, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x0020, 0x017E, 0x0178,
};

}  // namespace

std::string codepageToUtf8(const char* text, size_t length, int kind) {
    if (!text || !length) return {};
    if (kind != kCodePageMacRoman && kind != kCodePageWindows1252) return std::string(text, length);
    std::string out;
    out.reserve(length + length / 4);
    // The inserter refers to the string itself and not to a position in it, so it stays usable
    // while the loop also appends directly.
    auto sink = std::back_inserter(out);
    for (size_t i = 0; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            out += static_cast<char>(byte);
            continue;
        }
        // The Windows table has only 32 entries, so the range test must come before the index:
        // byte 0x93 reads entry 0x13, while 0xE9 is its own code point. The Mac table covers the
        // whole upper half.
        uint32_t codePoint = kind == kCodePageMacRoman ? kMacRoman[byte - 0x80]
                             : byte < 0xA0             ? kWindows1252[byte - 0x80]
                                                       : byte;
        // A zero in the table stands for a dropped byte. A zero byte in the text does not get
        // here, as it was copied with the ones below 0x80.
        if (codePoint) utf8::append(codePoint, sink);
    }
    return out;
}

// The reverse of the Mac OS Roman branch above, by a linear search of its table: the index found
// plus 0x80 is the byte.
int macRomanByte(uint32_t codePoint) {
    if (codePoint < 0x80) return static_cast<int>(codePoint);
    for (int i = 0; i < 128; ++i)
        if (kMacRoman[i] == codePoint) return 0x80 + i;
    return -1;
}

std::string codepageToUtf8(const char* text, int kind) {
    return text ? codepageToUtf8(text, std::strlen(text), kind) : std::string();
}

// ---- Unicode -------------------------------------------------------------------

namespace {

// utf8proc_map allocates its result with malloc and reports failure as a negative length. Failure
// gives an empty string, which a caller cannot tell from the result for an empty text.
std::string normalize(std::string_view text, int options) {
    utf8proc_uint8_t* mapped = nullptr;
    const utf8proc_ssize_t n = utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                                            static_cast<utf8proc_ssize_t>(text.size()), &mapped,
                                            static_cast<utf8proc_option_t>(options));
    std::string out;
    if (n >= 0 && mapped) out.assign(reinterpret_cast<const char*>(mapped), static_cast<size_t>(n));
    std::free(mapped);
    return out;
}

// Keeps the longest run of whole grapheme clusters shorter than byteLimit.
// Decodes strictly, so invalid UTF-8 it reaches throws.
std::string cutAtGraphemes(std::string_view text, size_t byteLimit) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* it = begin;
    // The byte length of the clusters known to be complete and to fit; the cut is made only here,
    // so a cluster is not split.
    size_t accepted = 0;
    utf8proc_int32_t state = 0;
    utf8proc_int32_t previous = -1;
    while (it != end) {
        // Measured before the decoder moves on: if a break lies in front of the code point read
        // next, the previous cluster ends at this offset.
        const size_t clusterEnd = static_cast<size_t>(it - begin);
        const auto codePoint = static_cast<utf8proc_int32_t>(utf8::next(it, end));
        // The state carries what the break rules must remember beyond two neighbours, such as flag
        // pairs, so each pair has to be passed in order.
        if (previous >= 0 && utf8proc_grapheme_break_stateful(previous, codePoint, &state)) {
            // The limit itself is excluded: "abc" with a limit of 3 gives "ab". A first cluster
            // that is already too long gives an empty string, and what follows the cut is not
            // decoded.
            if (clusterEnd >= byteLimit) return std::string(begin, accepted);
            accepted = clusterEnd;
        }
        previous = codePoint;
    }
    // No break follows the last cluster, so the loop does not accept it; it counts when the whole
    // text is below the limit.
    if (text.size() < byteLimit) accepted = text.size();
    return std::string(begin, accepted);
}

// The mask ignores the plane and the lowest bit, so U+FFFE, U+FFFF and U+1FFFF all match. Other
// unassigned code points fall through to the default and pass.
bool rejectedCategory(utf8proc_int32_t codePoint) {
    // The noncharacters (U+FDD0..U+FDEF and the last two of every plane,
    // U+FFFE among them) are for a program's own use, never for a text it
    // hands on.
    if ((codePoint & 0xFFFE) == 0xFFFE || (codePoint >= 0xFDD0 && codePoint <= 0xFDEF)) return true;
    switch (utf8proc_category(codePoint)) {
        case UTF8PROC_CATEGORY_ZL: case UTF8PROC_CATEGORY_ZP: case UTF8PROC_CATEGORY_CC:
        case UTF8PROC_CATEGORY_CF: case UTF8PROC_CATEGORY_CS: case UTF8PROC_CATEGORY_CO:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::string normalizeNFD(std::string_view text) { return normalize(text, UTF8PROC_STABLE | UTF8PROC_DECOMPOSE); }

std::string normalizeNFC(std::string_view text) { return normalize(text, UTF8PROC_STABLE | UTF8PROC_COMPOSE); }

// The limit applies to the decomposed text, which can be longer than the input: a precomposed e
// with acute takes 2 bytes but 3 once decomposed, so it needs a limit of at least 4.
std::string truncateUtf8(std::string_view text, size_t byteLimit) {
    // The normalised text is valid UTF-8, so the strict walk cannot throw.
    return cutAtGraphemes(normalizeNFD(text), byteLimit);
}

std::string truncateGraphemes(std::string_view text, size_t byteLimit) { return cutAtGraphemes(text, byteLimit); }

// A null pointer or an empty text counts as printable.
bool isPrintableUtf8(const char* text, size_t length) {
    if (!text) return true;
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text);
    while (length > 0) {
        utf8proc_int32_t codePoint;
        const utf8proc_ssize_t n = utf8proc_iterate(p, static_cast<utf8proc_ssize_t>(length), &codePoint);
        // The length is tested first, because the code point means something only when decoding
        // succeeded.
        if (n <= 0 || rejectedCategory(codePoint)) return false;
        p += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// The monotonic clock does not follow changes of the wall clock, so ticks are for measuring
// differences and not for dates. 2 seconds and 5 nanoseconds give 2000000005.
uint64_t machTime() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

int processId() { return static_cast<int>(getpid()); }

std::string printableName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(name[i]); };
    for (size_t i = 0; i < name.size();) {
        const uint8_t c = byte(i);
        if (c < 0x20 || c == 0x7F) {
            ++i;
            continue;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
            ++i;
            continue;
        }
        // A whole UTF-8 sequence stays, unless it encodes a C1 control.
        const size_t length = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
        // Length 0 marks a byte that cannot start a sequence, and a sequence cut off by the end of
        // the name does not count either. Both are then treated as single 8-bit bytes.
        bool sequence = length != 0 && i + length <= name.size();
        for (size_t k = 1; sequence && k < length; ++k) sequence = (byte(i + k) & 0xC0) == 0x80;
        if (sequence) {
            // The lead byte 0xC2 followed by 0x80 to 0x9F encodes U+0080 to U+009F. Both bytes are
            // skipped together; 0xC2 0xA0 stays.
            if (!(c == 0xC2 && byte(i + 1) <= 0x9F)) out.append(name.substr(i, length));
            i += length;
            continue;
        }
        // A single byte of an 8-bit code page: 0x80..0x9F are its controls.
        if (c > 0x9F) out += static_cast<char>(c);
        // Only the one byte is passed over, so those after it are judged afresh: 0xE9 followed by
        // "ab" keeps all three.
        ++i;
    }
    return out;
}

std::string lowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = toLowerAscii(c);
    return out;
}

// Bytes above 127 must be identical, so accented letters that differ only in case do not match.
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (toLowerAscii(a[i]) != toLowerAscii(b[i])) return false;
    return true;
}

}  // namespace OX_STD

void stripControlCharacters(std::string& text) {
    // A text with nothing to remove, an empty one included, returns here without allocating.
    if (OX_STD::isPrintableUtf8(text.data(), text.size())) return;
    std::string kept;
    kept.reserve(text.size());
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
    size_t left = text.size();
    while (left > 0) {
        utf8proc_int32_t codePoint;
        utf8proc_ssize_t n = utf8proc_iterate(p, static_cast<utf8proc_ssize_t>(left), &codePoint);
        // A failed decode leaves no usable code point, so this test comes first, and moving on by
        // one byte makes sure the loop ends. The bytes 0x41 0xFF 0x09 0x42 become "AB": 0xFF is
        // not UTF-8 and 0x09 is a control.
        if (n <= 0) {
            n = 1;  // not UTF-8: drop the byte
        } else if (!OX_STD::rejectedCategory(codePoint)) {
            kept.append(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // The text is replaced only now, since p has been reading from its buffer until here.
    text.swap(kept);
}
