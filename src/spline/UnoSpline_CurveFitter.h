#pragma once
// Fits a curve of cubic Bezier segments to a sequence of sample points: a
// greedy placement of curve points at the samples the curve misses most,
// with a pattern search over the two handles of each segment beside them.
//
// Each user owns its instance (on the stack for one fit, or as a member).
// Samples must be in non-decreasing x.
#include <atomic>
#include <cstdint>
#include <vector>

#include "spline/UnoSpline_Array.h"

namespace UnoSpline {

class CurveFitter {
public:
    std::vector<Float2> samples;  // the points to fit; set by simplifyPath
    Array result;                 // the curve the fit writes; users copy it out
    BezierSegment segment{};      // the result segment last looked up (cache)
    int32_t segmentLeft = 0;
    int32_t segmentRight = 0;
    int32_t maxIterations = 100;  // iterations of the handle search per segment
    bool useNearestDistance = false;
    bool resampleByArcLength = false;
    bool nearestMode = false;  // working flag of one fitSpline
    int32_t maxSubset = 2048;  // samples the handle search of one segment uses
    // Set from another thread, it ends a fit early with what it has (null:
    // the fit runs to its end). A fit of a whole wave may take seconds.
    const std::atomic<bool>* stop = nullptr;

    bool stopped() const { return stop && stop->load(std::memory_order_relaxed); }

    // Takes a copy of the points as the samples; logs "simplifyPath %d -> %d".
    void simplifyPath(const std::vector<Float2>& points);

    void clearResult() { result.numPoints = 0; }

    // Fits `result` to the samples until it holds targetPoints points (0: the
    // larger of 2 and a third of the samples; never more than the curve's
    // 256) or no sample misses it by more than the tolerance. An empty sample
    // list leaves an empty result.
    void fitSpline(int32_t targetPoints, float tolerance);

    // Replaces the result by a reduction of the samples to at most pointCount
    // points (at least 2): Ramer-Douglas-Peucker from the tolerance (at least
    // 1e-7) up in steps of 1.5, or, with resampleByArcLength, points at equal
    // arc length. The points get default handles.
    void resampleEvenly(int32_t pointCount, float tolerance);
    // resampleEvenly, then smooth handles (tension 0.5) on every point.
    void resampleAndSmooth(int32_t pointCount, float tolerance);

    // Searches OV of point i and IV of point i + 1; returns the error reached,
    // 0 for a segment with fewer than 3 samples, -1 when maxIterations <= 0.
    float runApproximate(int32_t i, float tolerance);

    // The samples of the x range x0..x1, thinned to at most `limit`.
    std::vector<Float2> getSampleSubset(int32_t limit, float x0, float x1) const;

    bool findSegmentAt(float x);
    float sampleError(Float2 s);
    void smoothSparseSegments(int32_t threshold);
    void initialHandles(int32_t i);
    float optimizeKnots(int32_t left, int32_t right, const std::vector<Float2>& subset, float step,
                        float previousError);
};

}  // namespace UnoSpline
