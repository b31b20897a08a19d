/*
 * Converts favourite marks between their number and the texts used for them: a name, a bare number
 * and an icon name. A mark of -1 means none and 0 means junk. Both parsers also return -1 for text
 * they do not accept, so callers cannot tell the two cases apart.
 */
#include "presets/OX_FavouriteMarks.h"

#include <algorithm>

std::string favouriteMarkName(int mark) {
    if (mark == -1) return "None";
    if (mark == 0) return "Junk";
    if (mark >= 1 && mark <= 98) return "Favourite " + std::to_string(mark);
    return "?";
}

int parseFavouriteMark(std::string_view name) {
    if (name == "Junk") return 0;
    constexpr std::string_view kPrefix = "Favourite";
    // At least one digit must follow the prefix and its separator; this also keeps the substr
    // below within the text.
    if (name.substr(0, kPrefix.size()) != kPrefix || name.size() <= kPrefix.size() + 1) return -1;
    const std::string_view digits = name.substr(kPrefix.size() + 1);
    if (digits.size() > 2) return -1;
    int n = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n >= 1 && n <= 99 ? n : -1;
}

std::string favouriteMarkNumberText(int mark) {
    if (mark == 0 || mark == -1) return {};
    if (mark >= 1 && mark <= 98) return std::to_string(mark);
    return "?";
}

int parseFavouriteMarkName(std::string_view name) {
    if (name == "Junk") return 0;
    constexpr std::string_view kPrefix = "Favourite";
    if (name.size() < 11 || name.substr(0, kPrefix.size()) != kPrefix) return -1;
    int n = 0;
    // Saturates past 99, so a long run of digits cannot overflow.
    for (size_t i = 10; i < name.size(); ++i) {
        const char c = name[i];
        // Text after the digits is ignored here, so "Favourite 12 Bass" gives 12, while
        // parseFavouriteMark rejects it.
        if (c < '0' || c > '9') break;
        n = std::min(n * 10 + (c - '0'), 1000);
    }
    return n >= 1 && n <= 99 ? n : -1;
}

std::string favouriteMarkIconName(int mark) {
    if (mark == -1) return "FavIcon-None";
    if (mark == 0) return "JunkIcon";
    if (mark >= 1 && mark <= 98) return "FavIcon-" + std::to_string(mark);
    return {};
}
