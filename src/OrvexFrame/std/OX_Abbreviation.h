#pragma once
// How well a typed text abbreviates a label, for type-to-select in lists.
#include <cstdint>

namespace OX_STD {

// 0 when the first characters differ (ASCII letters compared without case);
// 1 for a typed text of at most one character (an empty one only against an
// empty label); otherwise the position in the label of the character the
// last typed character matched, the rest of the typed text taken in order
// from the label's second character on (0 when the label ends first).
int32_t abbreviationScore(const char* label, const char* typed);

}  // namespace OX_STD
