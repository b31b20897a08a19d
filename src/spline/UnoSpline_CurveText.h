#pragma once
// The text form of a curve: a small wave script of two comment lines, a
// "Curve" line and one "PX" line per point, every float written as the
// upper-case hexadecimal of its bits so the curve survives the round trip
// bit for bit. Reading runs the text as a wave script (UnoSpline_CurveRead.h).
#include <cstdint>
#include <string>

#include "spline/UnoSpline_Array.h"

namespace UnoSpline {

// One "PX" line with its line feed: XY always, IV unless PF_FIRST, OV unless
// PF_LAST, MV only with PF_MORPH_VECTOR.
std::string writePointText(const Point& point);

// Replaces `out` with the curve's text under the given id. With
// selectedOnly and at least one selected point, only the selected points are
// written and their number is returned; otherwise every point is written and
// the result is 0.
uint32_t writeCurveText(std::string& out, const Array& curve, bool selectedOnly, uint32_t id);

// Logs the curve as source-code lines, one per point, then its point count.
void logCurveAsCode(const Array& curve, const char* name);

}  // namespace UnoSpline
