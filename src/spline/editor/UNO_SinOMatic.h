#pragma once
// The sine shaper: every stretch of selected points over which the curve
// rises (or falls) without turning becomes one cubic arc shaped like a
// quarter of a sine period, leaving and reaching turning points
// horizontally and joining a neighbouring slope smoothly where a stretch
// starts or stops in the middle of it. Inner points of a stretch move onto
// the arc at equal x steps. A repeating curve (everything selected, equal
// non-zero y at both ends, fewer than 128 points) is shaped as a loop, so a
// stretch may run across the seam.
//
// Threads: the GUI thread.
#include "spline/UnoSpline_Array.h"

namespace UNO_CurveCommands {

// The default arc controls as handle fractions: (1 - 2/pi, 0) and (2/pi, 1).
extern const UnoSpline::Float2 kSineFirstControl;
extern const UnoSpline::Float2 kSineSecondControl;

// Shapes the marked segments of the curve (the caller selects). Sorts the
// curve by x first; fewer than two points or no marked segment leave the
// points as they are.
void applySinOMatic(UnoSpline::Array& curve);

}  // namespace UNO_CurveCommands
