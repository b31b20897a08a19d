#pragma once
// fastRandom: the process-wide pseudo-random generator that engine and editor
// code share. Two unsigned 32-bit seeds a and b, both 0 at load; each draw
// sets a = b + (a XOR 0x8c52f) + 0x3336a4c3 and b = b + 0x3336a4c3 and
// answers the float made of the exponent of 1.0 and the low 23 bits of a,
// minus 1.0: a value in [0, 1).
//
// Every instance's audio thread draws from the one sequence, so the two seeds
// live in one atomic word updated by compare-and-swap: concurrent draws never
// lose or repeat a step and no lock is taken.
#include <cstdint>

// [any thread; lock-free]
float fastRandom();

// The seeds as they are now (a in the low word, b in the high word), and the
// value a draw from that state gives; for tests and diagnostics.
uint64_t fastRandomState();
// Sets the seeds (a in the low word, b in the high word): tests that render
// the same notes in several engines give each the same draws.
void setFastRandomState(uint64_t state);
float fastRandomValueAfter(uint64_t state, uint64_t* nextState);
