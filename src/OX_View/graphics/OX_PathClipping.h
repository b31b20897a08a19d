#pragma once
// Clipping a closed path against a convex polygon: the path is walked once;
// stretches outside are replaced by the polygon's boundary between the point
// where the path leaves and the point where it comes back.
//
// The polygon must be convex and oriented as the spline clip's: for the edge
// from A to B a point Q lies outside when cross(B - A, Q - A) > 0. Edge i runs
// from vertex i - 1 to vertex i (edge 0 from the last vertex to vertex 0).
//
// Threads: free functions without state; any thread, on data it owns.
#include <cstdint>
#include <vector>

#include "OrvexFrame/files/OX_Geometry.h"

// Appends the clipped closed path to `out`; false (nothing appended) when the
// path or the polygon has fewer than 2 points.
bool clipPathToPolygon(const std::vector<vec2>& path, const std::vector<vec2>& polygon, std::vector<vec2>& out);
// 1 inside, 0 on the boundary, -1 outside. `edge` names the edge the point
// was found outside of (with `findBest` the one whose middle it faces most
// directly).
int32_t classifyPointInPolygon(vec2 point, const std::vector<vec2>& polygon, int32_t& edge, bool findBest);
// Extends the corner list the shorter way round to `target`, or steps back.
void walkPolygonIndices(std::vector<int32_t>& corners, int32_t target, int32_t vertexCount);
// For a segment from outside to outside: true when it crosses the polygon
// exactly twice, after appending the corners up to the entry edge and both
// crossings (the nearer to `start` first).
bool resolveShootThrough(vec2 start, vec2 end, const std::vector<vec2>& polygon, std::vector<vec2>& out,
                         std::vector<int32_t>& corners, int32_t& entryEdge, int32_t& exitEdge);
// Appends the point; logs a jump of more than 1500 from the last point or a
// point at exactly (0, 0) (with a backtrace at most once per clip).
void appendClipPoint(vec2 point, std::vector<vec2>& out);
