#pragma once
// A whole host state (a "#pgm=" line and this product's patch text) cut
// short or damaged in the ways a host, a disk or a transfer leave it: at a
// few thousand bytes, in the middle, at the binary section's marker, inside
// the section, at its check line, and with one character of the section
// changed. Every
// format refuses each of them and keeps the sound it has.
#include <algorithm>
#include <string>
#include <vector>

namespace velorin::test {

struct StateCut {
    std::string what;
    std::string bytes;
};

inline std::vector<StateCut> stateCuts(const std::string& whole) {
    std::vector<StateCut> cuts;
    // The text ends at its first zero byte (a writer may pad after it).
    const size_t end = std::min(whole.size(), whole.find('\0'));
    const size_t marker = whole.rfind("$$$$", end);
    if (marker == std::string::npos || end < 4000) return cuts;  // the caller asserts there are some
    const auto cut = [&](const std::string& what, size_t at) { cuts.push_back({what, whole.substr(0, at)}); };
    cut("2,000 bytes", 2000);
    cut("half", end / 2);
    cut("at the binary section's marker", marker);
    cut("inside the binary section", marker + (end - marker) / 2);
    cut("52 bytes short", end - 52);
    // Without only its final line break nothing is missing: the check line's
    // digits are all there, and the state loads whole.
    cut("two bytes short (the check line's last digit)", end - 2);
    std::string changed = whole;
    const size_t middle = marker + (end - marker) / 2;
    changed[middle] = changed[middle] == 'q' ? 'r' : 'q';
    cuts.push_back({"a character of the binary section changed", changed});
    return cuts;
}

}  // namespace velorin::test
