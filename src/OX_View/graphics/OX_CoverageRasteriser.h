#pragma once
// The coverage rasteriser behind every software fill: an anti-aliased
// scan-line filler that deposits, for every pixel an edge crosses, the exact
// covered area as signed changes in sparse per-row cells, then paints the
// covered spans into a surface of premultiplied R,G,B,A pixels. Paint comes
// from a plain colour, a gradient (sampled per row or per pixel) or a
// PathShader. Fill rule: a pixel's coverage is min(1, |accumulated signed
// coverage|), so overlapping sub-paths of the same orientation do not
// over-paint and opposite ones cut holes.
//
// Threads: one rasteriser per drawing context, used by the thread drawing
// with that context; no locks, no global state. Once its vectors are warm a
// fill allocates nothing.
#include <cstdint>
#include <vector>

#include "OX_View/graphics/OX_Colour.h"
#include "OrvexFrame/files/OX_Geometry.h"

// A per-pixel colour source of a fill (the patch-cord shader is one).
class PathShader {
public:
    virtual ~PathShader();
    // Called for every painted pixel with its position (pixel plus the shader
    // offset) and a colour holding a copy of the fill colour; sets that
    // colour's red, green, blue and alpha for the pixel.
    virtual void shade(vec2 position, OX_Colour& colour) = 0;
};

// One edge of the path as the indices of its end points; sortKey is the sum
// of their x, so edges at similar x deposit neighbouring cells in sequence.
struct CoverageEdge {
    float sortKey;
    int32_t from;
    int32_t to;
};

// A signed coverage change: along a row, the running sum of the covers at or
// left of a pixel is that pixel's signed coverage.
struct CoverageCell {
    int32_t x;
    float cover;
};

struct OX_CoverageRasteriser {
    enum ShadingMode : int32_t { kPlainColour = 0, kGradient = 1, kShader = 3 };

    uint8_t* pixels = nullptr;  // pixel (x, y) at pixels + y * stride + 4x
    int32_t stride = 0;         // bytes per row
    int32_t clipX0 = 0, clipY0 = 0, clipX1 = 0, clipY1 = 0;  // x1, y1 exclusive
    int32_t shadingMode = kPlainColour;
    OX_Colour* colour = nullptr;  // not owned
    // 0: the gradient line is in fractions of the path's bounding box.
    int32_t gradientInPixels = 0;
    float gradientX0 = 0, gradientY0 = 0, gradientX1 = 0, gradientY1 = 0;
    PathShader* shader = nullptr;  // not owned
    float shaderOffsetX = 0, shaderOffsetY = 0;
    int32_t paintedPixels = 0;
    std::vector<CoverageEdge> edges;
    std::vector<std::vector<CoverageCell>> rows;  // row r is pixel row clipY0 + r
    OX_Rect boundingBox;
    float lineX0 = 0, lineY0 = 0, lineX1 = 0, lineY1 = 0;  // gradient line in pixels
    OX_Colour scratchColour;  // the per-row or per-pixel colour
};

// Paint = colour; a gradient runs from the top to the bottom of the path's
// bounding box. The caller sets pixels, stride and clip first.
void coverageFillBegin(OX_CoverageRasteriser& r, OX_Colour* colour);
// Paint from the shader, handed a copy of the colour for every pixel.
void coverageFillBeginPath(OX_CoverageRasteriser& r, OX_Colour* colour, PathShader* shader, float offsetX,
                           float offsetY);
// Fills the path (surface pixels, sub-paths split by the separator point)
// with the paint of the last begin call.
void coverageFillPath(OX_CoverageRasteriser& r, const std::vector<vec2>& path);

// The painting stages, exposed for tests. Rows from `firstRow` to `lastRow`
// inclusive; each painted row's cells are removed.
void paintRowsWithRowColour(OX_CoverageRasteriser& r, int32_t firstRow, int32_t lastRow);
void paintRowsWithGradient(OX_CoverageRasteriser& r, int32_t firstRow, int32_t lastRow);
void paintRowsWithShader(OX_CoverageRasteriser& r, int32_t firstRow, int32_t lastRow);

// One pixel of a batch: x (negative marks an unused entry), coverage and the
// straight colour bytes.
struct CoverageBatchEntry {
    int32_t x;
    float coverage;
    OX_PackedColour colour;
};
// Blends the used entries into `row` (premultiplied source-over, divided by
// 255 with div255) and marks them unused.
void blendPixelBatch(uint8_t* row, CoverageBatchEntry batch[4]);
// v / 255 for v in 0 .. 255 * 255, exact for every multiple of 255 (so an
// opaque byte at full coverage stays 255).
inline uint32_t div255(uint32_t v) { return (v + 1 + (v >> 8)) >> 8; }
