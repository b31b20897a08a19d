#pragma once
// A set of curves at positions 0..100 turned into a wavetable of 101 frames
// of 2048 samples: each curve gives the frame at its position, the frames
// between two curves are the morph the earlier curve carries, eased, and
// the frames before the first and after the last curve repeat those curves.
//
// Threads: the caller's (the GUI thread for the editor's export).
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "spline/UnoSpline_Array.h"

namespace UNO_WavetableExport {

constexpr int32_t kFrames = 101;
constexpr int32_t kSamplesPerFrame = 2048;

struct Curve {
    const UnoSpline::Array* curve;
    float position;  // 0..100; the frame is the position truncated
};

// Sample k is 2 y - 1 with y the curve's upper value at k / 2047; not clamped.
void renderFrame(const UnoSpline::Array& curve, float* out);

// Fills kFrames x kSamplesPerFrame samples from the curves (in position
// order, at least one). Frame numbers are held to 0..100; two curves on one
// frame leave the later curve there; a morph type the logics do not know
// fills the pair's frames with the earlier curve.
void buildFrames(const std::vector<Curve>& curves, float* frames);

// "CurveWavetable 24-12-2023 18-05-09.wav" for that local time.
std::string fileName(std::time_t when);

}  // namespace UNO_WavetableExport
