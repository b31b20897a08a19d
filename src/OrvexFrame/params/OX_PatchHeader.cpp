/*
 * Judges a patch text by its opening lines and cleans names taken from outside. findPatchHeader
 * moves one offset past the optional leading parts, then goes line by line until a product line,
 * the first module section or the end decides. Both functions only view their input and return
 * copies, so a result outlives the text it came from.
 */
#include "OrvexFrame/params/OX_PatchHeader.h"

#include <cstdint>

namespace OX_PatchText {

namespace {

// `at` must not exceed text.size(), or the unsigned subtraction would wrap.
bool startsWith(std::string_view text, size_t at, std::string_view prefix) {
    return text.size() - at >= prefix.size() && text.compare(at, prefix.size(), prefix) == 0;
}

}  // namespace

PatchHeader findPatchHeader(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    size_t at = startsWith(text, 0, "\xEF\xBB\xBF") ? 3 : 0;  // a byte-order mark of an edited file
    if (startsWith(text, at, "#pgm=")) {
        const size_t end = text.find('\n', at);
        if (end == std::string_view::npos) return {};
        at = end + 1;
    }
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n')) ++at;
    // The meta block's quoted texts may hold lines of any kind.
    if (startsWith(text, at, "/*@Meta") || startsWith(text, at, "/*@meta")) {
        const size_t close = text.find("*/", at + 7);
        if (close == std::string_view::npos) return {};
        at = close + 2;
    }
    for (size_t line = at; line < text.size();) {
        size_t end = text.find_first_of("\r\n", line);
        if (end == std::string_view::npos) end = text.size();
        if (startsWith(text, line, "#cm=")) break;  // module sections follow the header
        // The length of the matched prefix, 0 for other lines: "#OX=Abc " gives 4 and, once
        // trimmed, the value "Abc".
        const size_t key = startsWith(text, line, "#OX=") ? 4 : startsWith(text, line, "M=") ? 2 : 0;
        if (key != 0) {
            std::string_view value = text.substr(line + key, end - line - key);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
            // A product line with an empty value does not count, and the search goes on.
            if (!value.empty()) return {true, std::string(value)};
        }
        // In a CR LF pair this leaves an empty line, which matches nothing.
        line = end + 1;
    }
    return {};
}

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
        // A lead byte too near the end or without its continuation bytes fails here and is judged
        // alone: E9 before a space stays as a single byte.
        bool sequence = length != 0 && i + length <= name.size();
        for (size_t k = 1; sequence && k < length; ++k) sequence = (byte(i + k) & 0xC0) == 0x80;
        if (sequence) {
            if (!(c == 0xC2 && byte(i + 1) <= 0x9F)) out.append(name.substr(i, length));
            i += length;
            continue;
        }
        // A single byte of an 8-bit code page: 0x80..0x9F are its controls.
        if (c > 0x9F) out += static_cast<char>(c);
        ++i;
    }
    return out;
}

}  // namespace OX_PatchText
