#pragma once
// The path model and the plain geometry on it.
//
// A path is a vector of vec2 points holding one or more sub-paths; between
// two sub-paths stands the separator point (-10000, -10000), recognised only
// by exact equality of both coordinates. Fills read every sub-path as closed,
// strokes as open. removeClosePoints, simplifyPolygons, the software fills and
// the rasteriser honour separators; every other routine here treats a
// separator as an ordinary point, so callers pass single sub-paths.
//
// Threads: free functions without state; any thread, on data it owns.
#include <cstdint>
#include <vector>

#include "OrvexFrame/files/OX_Geometry.h"

constexpr float kPathSeparatorValue = -10000.0f;
constexpr vec2 kPathSeparator{kPathSeparatorValue, kPathSeparatorValue};

inline bool isPathSeparator(vec2 p) { return p.x == kPathSeparatorValue && p.y == kPathSeparatorValue; }

struct vec3 {
    float x, y, z;
};

// The vector from the point of segment ab nearest to p, to p; also in `out`.
vec2 pathPointSegmentOffset(vec2 p, vec2 a, vec2 b, vec2* out);
// The distance from p to segment ab.
float pathDistanceToSegment(vec2 p, vec2 a, vec2 b);
// The distance from p to the infinite line through (a, za) and (b, zb); the
// foot of the perpendicular goes to `foot` when given. The line points differ.
float pointLineDistance3D(const vec3& p, vec3* foot, vec2 a, float za, vec2 b, float zb);
// first = (cos, cos), second = (-sin, sin) of the angle in degrees, so that
// first * v + second * (v.y, v.x) rotates v.
void rotationVectors(vec2* first, vec2* second, float degrees);

// Ramer-Douglas-Peucker over the points from `start` on, with distances to the
// chord line; the path is cut to the kept points. A tolerance of 0 or less
// leaves the path unchanged. The work is bounded (both here and in
// simplifyPolygons): past a multiple of the point count, the points left
// are kept unsimplified, so no path takes quadratic time. `bounded` false
// lifts the bound for a caller off the drawing path whose passes must keep
// fewer points as the tolerance grows (the curve fitter's rounds).
void simplifyPolyline(std::vector<vec2>& path, int32_t start, float tolerance, bool bounded = true);
// `budget` (null: none) is lowered by the points measured; below 0 the
// range is kept as it is.
void simplifyPolylineRecursive(std::vector<vec2>& path, int32_t first, int32_t last, int32_t& write, float tolerance,
                               int64_t* budget = nullptr);

// The pre-pass of every software fill: spacing, simplification over the whole
// path and repair of sub-paths of one or two points. A tolerance of 0 or less
// leaves the path unchanged.
void simplifyPolygons(std::vector<vec2>& path, int32_t start, float tolerance);
void simplifyPolygonsRecursive(std::vector<vec2>& path, int32_t first, int32_t last, int32_t& write,
                               float tolerance, int64_t* budget = nullptr);

// Drops points closer than `minDistance` to the last kept point and
// sub-paths left with fewer than `minPoints` points (their separator stays).
void removeClosePoints(std::vector<vec2>& path, int32_t start, int32_t minPoints, float minDistance);

// Compacts the array in place (spikes, close points, points on the chord);
// returns the new count.
int32_t optimizePath(vec2* points, int32_t count, float minSpacing, float chordTolerance);

// Writes the closed outline polygon of the polyline (2 * count + 6 points,
// five-point caps at both ends) into `out`; `outCount` holds its capacity on
// entry and the count written on return (0 when it does not fit).
void outlinePolyline(const vec2* points, int32_t count, vec2* out, int32_t& outCount, float halfWidth);

// The one or two segments meeting at the point nearest to `position`, as
// point pairs in `segments`: (P0, P1) or (Pn-1, Pn-2) at the ends, else
// (Pk-1, Pk) and (Pk+1, Pk). Fewer than two points give no segment.
void findNearestPathSegments(vec2 position, const vec2* points, int32_t count, vec2 segments[4],
                             int32_t& segmentCount);

// Whether a run of one or two points stands between separators (or before
// the first or after the last one).
bool hasMalformedSubPath(const std::vector<vec2>& path);
