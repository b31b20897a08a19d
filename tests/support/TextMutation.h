#pragma once
// Seeded mutations of a seed text for the hostile-input tests: a few edits
// that replace, insert or delete bytes (from `special` or random), or repeat
// a stretch of the text.
#include <random>
#include <string>
#include <string_view>

namespace velorin::test {

inline std::string mutateText(const std::string& seed, std::mt19937& random, std::string_view special,
                              size_t maxRepeat) {
    std::string text = seed;
    const int edits = 1 + static_cast<int>(random() % 8);
    for (int e = 0; e < edits && !text.empty(); ++e) {
        const size_t at = random() % text.size();
        switch (random() % 5) {
            case 0: text[at] = special[random() % special.size()]; break;
            case 1: text.insert(at, 1, special[random() % special.size()]); break;
            case 2: text.erase(at, 1 + random() % 8); break;
            case 3: text.insert(at, text.substr(at, random() % maxRepeat)); break;
            default: text[at] = static_cast<char>(random()); break;
        }
    }
    return text;
}

}  // namespace velorin::test
