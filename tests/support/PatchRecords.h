#pragma once
// The parts of a patch text (what a saved state or a .vxp file holds): its
// lines before the encoded binary section, and that section decoded into
// its records (texts, tables and other data blocks of the parameters).
// Header-only, for the tests that compare states.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace velorin::test {

struct PatchParts {
    bool ok = false;  // the binary section decoded to the size it announces
    std::vector<std::string> lines;
    std::vector<std::string> records;  // each with its 16-byte head
};

inline PatchParts patchParts(const std::string& text) {
    PatchParts parts;
    const size_t marker = text.find("$$$$");
    for (size_t at = 0; at < std::min(marker, text.size());) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos || end > marker) end = std::min(marker, text.size());
        parts.lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    if (marker == std::string::npos) {
        parts.ok = true;
        return parts;
    }
    const size_t newline = text.find('\n', marker);
    const size_t q = text.find('?', newline);
    const size_t eq = text.find('=', q);
    if (newline == std::string::npos || q == std::string::npos || eq == std::string::npos) return parts;
    const int64_t count = std::atoll(text.c_str() + marker + 4);
    std::string body;
    for (size_t i = q + 1; i < eq; ++i)
        if (static_cast<unsigned char>(text[i]) > 32) body += text[i];
    // Ten reference words and 26 reference bytes, in nibbles 'a'..'p'.
    size_t i = 0;
    std::vector<uint8_t> bytes;
    std::vector<std::string> words;
    std::vector<int> nibbles;
    while (i < body.size()) {
        const char c = body[i++];
        if (c >= 'a') {
            nibbles.push_back(c - 'a');
            continue;
        }
        if (nibbles.size() == 2) bytes.push_back(static_cast<uint8_t>(nibbles[0] * 16 + nibbles[1]));
        if (nibbles.size() == 8) {
            std::string w;
            for (int k = 0; k < 4; ++k) w += static_cast<char>(nibbles[2 * k] * 16 + nibbles[2 * k + 1]);
            words.push_back(w);
        }
        nibbles.clear();
        if (c == '!') break;
    }
    // The runs: a reference byte, a reference word or a byte in nibbles,
    // each followed by its repeat count.
    std::string data;
    while (i < body.size()) {
        const char c = body[i++];
        std::string value;
        if (c >= 'A' && c <= 'Z' && size_t(c - 'A') < bytes.size())
            value = std::string(1, static_cast<char>(bytes[size_t(c - 'A')]));
        else if (c >= 'q' && c <= 'z' && size_t(c - 'q') < words.size())
            value = words[size_t(c - 'q')];
        else if (c >= 'a' && c <= 'p' && i < body.size())
            value = std::string(1, static_cast<char>((c - 'a') * 16 + body[i++] - 'a'));
        else
            continue;
        size_t repeats = 0;
        while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i])))
            repeats = repeats * 10 + size_t(body[i++] - '0');
        for (size_t k = 0; k <= repeats; ++k) data += value;
    }
    if (static_cast<int64_t>(data.size()) != count) return parts;
    for (size_t at = 0; at + 16 <= data.size();) {
        uint32_t length;
        std::memcpy(&length, data.data() + at + 4, 4);
        if (at + 16 + length > data.size()) return parts;
        parts.records.push_back(data.substr(at, 16 + length));
        at += 16 + length;
    }
    parts.ok = true;
    return parts;
}

// A saved state as it is whatever name it was saved under: the program name
// line ("#pgm=..."), the empty lines (the writer pads the text before its
// binary section to whole words, so their count follows the name's length)
// and the core's file-name record ("PFile") left out, the rest as lines and
// decoded records.
inline std::string withoutPresetName(const std::string& state) {
    std::string text = state;
    if (text.rfind("#pgm=", 0) == 0) text = text.substr(std::min(text.find('\n'), text.size() - 1) + 1);
    const PatchParts parts = patchParts(text);
    if (!parts.ok) return "(not a patch)";
    std::string out;
    std::string module;
    size_t nameRecord = parts.records.size();
    for (const std::string& line : parts.lines) {
        if (line.rfind("#cm=", 0) == 0) module = line.substr(4);
        if (module == "PCore" && line.rfind("PFile=", 0) == 0) nameRecord = size_t(std::atoi(line.c_str() + 6));
        if (!line.empty()) out += line + "\n";
    }
    for (size_t r = 0; r < parts.records.size(); ++r)
        if (r != nameRecord) out += parts.records[r];
    return out;
}

}  // namespace velorin::test
