#include "presets/OX_FavouriteMarks.h"

std::string favouriteMarkName(int mark) {
    if (mark == -1) return "None";
    if (mark == 0) return "Junk";
    if (mark >= 1 && mark <= 98) return "Favourite " + std::to_string(mark);
    return "?";
}

int parseFavouriteMark(std::string_view name) {
    if (name == "Junk") return 0;
    constexpr std::string_view kPrefix = "Favourite";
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
