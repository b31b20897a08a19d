#pragma once
// Spline arrays: outlines as lists of cubic Bezier segments, split into
// sub-paths by separator records (a record whose start is the separator
// point). This module makes an array continuous, closes its sub-paths,
// flattens it into a path, builds circular arcs and cuts an array to a convex
// polygon.
//
// A convex clip polygon is read as closed; for its edge from P[k] to P[k+1]
// a point Q lies outside when cross(P[k+1] - P[k], Q - P[k]) > 0 (with y
// growing downwards the vertices run counter-clockwise on screen).
//
// Threads: free functions without state; any thread, on data it owns.
#include <cstdint>
#include <vector>

#include "OrvexFrame/files/OX_PathGeometry.h"

// Start p0, controls c1 and c2, end p3:
// B(t) = p0 (1-t)^3 + 3 c1 (1-t)^2 t + 3 c2 (1-t) t^2 + p3 t^3.
struct BezierSegment {
    vec2 p0, c1, c2, p3;
};

inline bool isSeparatorRecord(const BezierSegment& s) { return isPathSeparator(s.p0); }
inline BezierSegment separatorRecord() { return BezierSegment{kPathSeparator, kPathSeparator, kPathSeparator, kPathSeparator}; }
// The segment from a to b with its controls at the thirds of the chord.
BezierSegment straightSegment(vec2 a, vec2 b);
vec2 bezierPoint(const BezierSegment& s, float t);

// Appends the flattened points of one segment: nothing when it starts where
// it ends; its start unless the path already ends within 0.1 of it; only its
// end for a straight segment; else 5 to 256 steps by the chord's length.
void appendBezierPoints(std::vector<vec2>& path, const BezierSegment& segment);
// Appends the whole array, separator records as separator points.
void flattenSplineArray(std::vector<vec2>& path, const std::vector<BezierSegment>& splines, bool closed = false);
// Inserts straight segments where a sub-path is not continuous.
void closeHolesInSplineArray(std::vector<BezierSegment>& splines);
// Closes holes and, with `closed`, joins every sub-path's end to its start.
void closeSplineSubPaths(std::vector<BezierSegment>& splines, bool closed);
// Appends a circular arc around `centre` from `start`, in pieces of at most
// 90 degrees; positive sweeps turn from +x towards +y (clockwise on screen).
void appendArcSegments(std::vector<BezierSegment>& splines, vec2 centre, vec2 start, float sweepDegrees);
// Keeps only the parts of the curves on the inner side of every polygon edge.
// Separator records stay.
void clipSplineArrayToPolygon(std::vector<BezierSegment>& splines, const std::vector<vec2>& polygon);
// The real roots of a t^3 + b t^2 + c t + d = 0 (0 to 3) in `roots`.
int32_t solveCubic(float roots[3], float a, float b, float c, float d);
