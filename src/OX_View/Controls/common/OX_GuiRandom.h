#pragma once
// OX_GuiRandom: the editor's shared uniform generator. Two 32-bit state words
// shared by the whole process, zero at load, so a fresh process draws the same
// sequence every time (editors without bound data show the same random rows).
//
// Threads: [main thread] only; the state is not locked.
#include <cstdint>

namespace OX_GuiRandom {
// The next value in [0, 1).
float next();
// Puts both state words back to their load-time values.
void reset();
}  // namespace OX_GuiRandom
