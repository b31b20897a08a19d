#pragma once
// The eight operations that combine the edited curve (the source) with the
// other curve of guide mode (the target: the guide while the main curve is
// edited, the main curve while the guide is). The target changes, the
// source keeps its points.
//
// Threads: the GUI thread.
#include <cstdint>

#include "spline/UnoSpline_Array.h"

namespace UNO_CurveCommands {

// True for MaxTo, MinTo, ScaleBelow, ScaleAbove, CutAbove, CutBelow,
// PrintTo and AddFitting.
bool isGuideOperation(int32_t code);

// Runs one operation with the fewer-than-two fallback on the source:
//   MaxTo / MinTo: target y limited from above / below by the source;
//   ScaleBelow: y x source; ScaleAbove: 1 - (1 - y)(1 - source);
//   PrintTo: each selected run of the source replaces the target over its x;
//   CutAbove / CutBelow: the target takes the source's shape where it lies
//   above / below it, with points at the crossings;
//   AddFitting: y + (source - 0.5), then shifted or scaled back into 0..1.
// The first four and PrintTo use a copy of the source stretched onto the
// target's x span. Each target point is changed once, whatever number of
// source segments meet at its x.
void applyGuideOperation(int32_t code, UnoSpline::Array& source, UnoSpline::Array& target);

// The menu label, by which curve is being edited; "" for other codes.
const char* guideOperationLabel(int32_t code, bool editingGuide);

}  // namespace UNO_CurveCommands
