/*
 * Advances two shared words with wrapping unsigned arithmetic and builds each float from the
 * second, so a reset replays the same sequence.
 */
#include "OX_View/Controls/common/OX_GuiRandom.h"

#include <cstring>

namespace {
uint32_t stateA = 0;
uint32_t stateB = 0;
}  // namespace

float OX_GuiRandom::next() {
    stateA += 0x3336A4C3u;
    stateB = (stateB ^ 0x8C52Fu) + stateA;
    // A float in [1, 2) from 23 random mantissa bits.
    const uint32_t bits = 0x3F800000u | (stateB & 0x7FFFFFu);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f - 1.0f;
}

void OX_GuiRandom::reset() { stateA = stateB = 0; }
