#pragma once
// Small text functions of the string kit: escaping for the patch text,
// trimming, splitting, searching, shortening for display, 8-bit code pages
// to UTF-8, Unicode normalisation and checks, and two process helpers.
// Texts are UTF-8 bytes unless a function says otherwise. Every function
// returns a new string and leaves its input alone, except the in-place ones.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace OX_STD {

// Tab, line feed, carriage return, both quotes and the backslash become a
// backslash and "t", "n", "r", the quote or a second backslash.
std::string escapeString(std::string_view text);

// Undo escapeString. "\n" and "\r" both give a carriage return (stored texts
// keep line breaks as CR); an escaped CR-LF or LF-CR pair gives one. An
// unknown escape keeps its backslash and the character after it; a trailing
// backslash stays. The in-place form stops at the terminating zero and
// returns `text`; the string form stops at `length` or at a zero byte.
char* unescapeInPlace(char* text);
std::string unescapeToString(const char* text, size_t length);
inline std::string unescapeString(std::string_view text) { return unescapeToString(text.data(), text.size()); }

// Strips blanks and tabs (and, with allWhitespace, CR and LF) from both ends.
std::string trim(std::string_view text, bool allWhitespace);
std::vector<std::string> trimStrings(const std::vector<std::string>& strings, bool allWhitespace,
                                     bool skipEmpty);

// Cuts at every separator not preceded by an odd number of escape
// characters. Escape characters stay in the pieces.
std::vector<std::string> splitEscaped(std::string_view text, char separator, char escape, bool skipEmpty);

// Index of the first occurrence of `needle` in `text`; -1 when absent or the
// needle is empty.
int findString(const char* needle, const char* text);

// The text must start with the abbreviation's first character and hold its
// other characters in order (ASCII case ignored). Returns the text index of
// the character matching the abbreviation's last one (1 for a one-character
// abbreviation), or 0 for no match.
int matchAbbreviation(const char* text, const char* abbreviation);

inline char toUpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
inline char toLowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
// The text with A..Z as a..z (other bytes as they are): file extensions
// compare so, as the desktop's choosers match them.
std::string lowerAscii(std::string_view text);
bool equalsIgnoringAsciiCase(std::string_view a, std::string_view b);

// True for an empty text or one made only of blanks (a tab is not blank).
bool isBlank(std::string_view text);

// Writes `source` shortened to at most maxLength characters, its middle
// replaced by "..." (maxLength up to 7 just cuts), and a terminating zero:
// `destination` holds maxLength + 1 bytes. With no room (maxLength 0 or less)
// it writes an empty text. Returns the length written.
int abbreviateMiddle(char* destination, const char* source, int maxLength);

// 8-bit text to UTF-8. Bytes below 128 are copied; above, kind 1 reads
// Mac OS Roman and kind 2 Windows-1252 (its unassigned 0x81, 0x8F, 0x90 and
// 0x9D become a blank, 0x8D is dropped). Any other kind copies the bytes.
enum CodePage : int { kCodePageCopy = 0, kCodePageMacRoman = 1, kCodePageWindows1252 = 2 };
std::string codepageToUtf8(const char* text, size_t length, int kind);
std::string codepageToUtf8(const char* text, int kind);
// The Mac OS Roman byte of a Unicode code point; -1 when it has none.
int macRomanByte(uint32_t codePoint);

// Unicode normal forms D and C (stable); empty when the text is not valid.
std::string normalizeNFD(std::string_view text);
std::string normalizeNFC(std::string_view text);

// NFD-normalises the text and keeps the whole grapheme clusters that fit in
// fewer than `byteLimit` bytes. Empty when the text is not valid UTF-8.
std::string truncateUtf8(std::string_view text, size_t byteLimit);
inline std::string truncateUtf8String(const std::string& text, size_t byteLimit) {
    return truncateUtf8(text, byteLimit);
}

// The same cut without normalising. Invalid UTF-8 within the part it walks
// (up to the cut) throws the decoder's exception (utf8::invalid_utf8, utf8::not_enough_room,
// utf8::invalid_code_point; all derive from utf8::exception).
std::string truncateGraphemes(std::string_view text, size_t byteLimit);

// False when a code point is a line or paragraph separator, a control, a
// format, surrogate, private-use or noncharacter (U+FFFE, U+FDD0...), or the
// text is not valid UTF-8.
bool isPrintableUtf8(const char* text, size_t length);

// A name read from outside (a program name of a host state) as it may be
// shown and stored: control characters (below 0x20, 0x7F, and U+0080..U+009F
// whether encoded as UTF-8 or as single bytes) are removed; everything else,
// bytes of an 8-bit code page included, stays as it is.
std::string printableName(std::string_view name);

// A monotonic tick in nanoseconds.
uint64_t machTime();
int processId();

}  // namespace OX_STD

// Removes the code points isPrintableUtf8 rejects (tab, LF and CR included)
// and any byte that is not part of valid UTF-8.
void stripControlCharacters(std::string& text);
