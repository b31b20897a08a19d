// How well a typed text abbreviates a label (type-to-select in lists).
#include <cstdint>

#include "OrvexFrame/std/OX_Abbreviation.h"

namespace {
char foldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

int32_t OX_STD::abbreviationScore(const char* label, const char* typed) {
    if (!label || !typed) return 0;
    if (foldAscii(label[0]) != foldAscii(typed[0])) return 0;
    if (typed[0] == 0 || typed[1] == 0) return 1;
    // The rest of the typed text in order, each at the next equal label
    // character; the score is where the last one landed.
    int32_t position = 0;
    for (const char* t = typed + 1; *t; ++t) {
        do {
            ++position;
            if (label[position] == 0) return 0;
        } while (foldAscii(label[position]) != foldAscii(*t));
    }
    return position;
}
