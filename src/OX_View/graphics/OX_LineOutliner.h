#pragma once
// Turns a polyline of a given width into a fillable outline: one polygon for
// an open line (out along the left side, back along the right side), two
// loops of opposite direction for a closed one. Caps: 0 butt, 1 square,
// 2 round; joins: 0 miter (cut beyond the miter limit), 1 bevel, 2 round.
// Sub-paths split by the separator point are outlined one by one, their
// outlines split by the separator point again.
//
// Threads: an outliner is used by one thread at a time; it keeps its working
// lists between calls so strokes stop allocating once warm.
#include <cstdint>
#include <vector>

#include "OrvexFrame/files/OX_Geometry.h"

class OX_LineOutliner {
public:
    enum Cap : int32_t { kButtCap = 0, kSquareCap = 1, kRoundCap = 2 };
    enum Join : int32_t { kMiterJoin = 0, kBevelJoin = 1, kRoundJoin = 2 };

    OX_LineOutliner() = default;
    OX_LineOutliner(int32_t capStyle, int32_t joinStyle, float limit) : cap(capStyle), join(joinStyle), miterLimit(limit) {}

    // Clears `out` and writes the outline of every sub-path into it.
    void outlinePath(const vec2* points, int32_t count, std::vector<vec2>& out, bool closed, float width);
    // The indices of all separator points, then `count` when the last point
    // is not one.
    static void findSubPathEnds(const vec2* points, int32_t count, std::vector<int32_t>& ends);
    // Appends the outline of one polyline.
    void outlineSubPath(const vec2* points, int32_t count, std::vector<vec2>& out, bool closed, float width);
    // Appends the cap points at a line end (`extend`: the square extension of
    // a reversal; `endSide`: the cap at the line's end).
    void addCap(std::vector<vec2>& list, bool extend, bool endSide, vec2 point, vec2 normal);
    // Appends an arc around `centre` from `from` to `to`.
    void addRoundJoin(std::vector<vec2>& list, bool flip, vec2 centre, vec2 from, vec2 to);

    int32_t cap = kButtCap;
    int32_t join = kMiterJoin;
    float miterLimit = 3.0f;
    float halfWidthX = 0;
    float halfWidthY = 0;
    float miterDistance = 0;

private:
    vec2 offset(vec2 normal) const { return vec2{halfWidthX * normal.x, halfWidthY * normal.y}; }
    void addCorner(vec2 p0, vec2 p1, vec2 v, vec2 nIn, vec2 nOut);

    std::vector<vec2> left;
    std::vector<vec2> right;
    std::vector<int32_t> ends;
};
