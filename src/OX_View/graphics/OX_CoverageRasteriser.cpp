/*
 * Fills paths with anti-aliased edges: edges leave signed coverage changes in per-row cell lists,
 * and painting a row sorts its cells and sums them from left to right. A fill starts with
 * coverageFillBegin or coverageFillBeginPath, which choose colour and shading mode;
 * coverageFillPath then builds the cells and hands the rows to a painter for row colours,
 * gradients or a shader. They share one OX_CoverageRasteriser, whose clip and pixel surface must
 * be set before coverageFillPath runs. Painting a row empties its cells, which leaves the lists
 * ready for the next path.
 */
#include "OX_View/graphics/OX_CoverageRasteriser.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "OrvexFrame/files/OX_PathGeometry.h"
#include "OrvexFrame/std/OX_STD.h"

PathShader::~PathShader() = default;

namespace {

// Coverage sums below this are empty (rounding residue of cancelling edges).
constexpr float kEmptyCoverage = 0.00001f;

bool finite(vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// A cell's value changes the coverage of its own column and of everything to its right, so a cell
// at or beyond clipX1 has no visible effect and is dropped. The first cell of a used row sits at
// clipX0 and collects whatever lies at or left of it. The row lists must already be sized, which
// coverageFillPath does.
void addCoverageCell(OX_CoverageRasteriser& r, int32_t x, int32_t row, float value) {
    if (value == 0.0f || x >= r.clipX1 || row >= r.clipY1 || row < r.clipY0) return;
    std::vector<CoverageCell>& cells = r.rows[static_cast<size_t>(row - r.clipY0)];
    const size_t held = cells.size();
    if (held == 0) cells.push_back(CoverageCell{r.clipX0, 0.0f});
    if (x <= r.clipX0) {
        cells[0].cover += value;
        return;
    }
    // Merging with the last two cells saves space, since one edge often touches the same columns
    // again; missed duplicates are harmless because walkRow adds them up. With at least three
    // cells held, neither of the two is the row's first cell.
    if (held >= 3) {
        if (cells[held - 1].x == x) {
            cells[held - 1].cover += value;
            return;
        }
        if (cells[held - 2].x == x) {
            cells[held - 2].cover += value;
            return;
        }
    }
    cells.push_back(CoverageCell{x, value});
}

// Deposits the part of an edge inside one pixel row: x runs from xs to xe
// while the edge descends h (direction +1 down, -1 up).
void depositRowPiece(OX_CoverageRasteriser& r, int32_t row, float xs, float xe, float h, float direction) {
    // Only a nearly horizontal edge can overflow here; its height in the row
    // is then too small to matter.
    if (!std::isfinite(xs) || !std::isfinite(xe)) return;
    float xl = std::min(xs, xe);
    const float xr = std::max(xs, xe);
    const float left = static_cast<float>(r.clipX0);
    const float right = static_cast<float>(r.clipX1);
    if (xl >= right) return;  // every cell would lie right of the clip
    // Everything left of the clip changes the coverage of the whole row alike,
    // so it goes to the row's first cell.
    if (xr <= left) {
        addCoverageCell(r, r.clipX0, row, h * direction);
        return;
    }
    if (xl < left) {
        // The height is split in proportion to x: with left 0, an edge from -1 to 3 and h 0.8, 0.2
        // goes to the first cell and 0.6 stays for the visible part. The divisor is not zero,
        // because xl < left < xr here.
        const float leftPart = h * ((left - xl) / (xr - xl));
        addCoverageCell(r, r.clipX0, row, leftPart * direction);
        h -= leftPart;
        xl = left;
    }
    const float column = std::floor(xl);
    if (xr <= column + 1.0f) {
        const int32_t d = static_cast<int32_t>(column);
        // The area is the part of column d to the right of the edge, and the next column gets the
        // rest, so the running sum reaches h from there on. An edge from x 2.0 to 2.5 with h 1 has
        // area 0.75: column 2 gets 0.75 and column 3 another 0.25.
        const float area = h * (column + 1.0f - (xl + xr) * 0.5f);
        addCoverageCell(r, d, row, area * direction);
        addCoverageCell(r, d + 1, row, (h - area) * direction);
        return;
    }
    // Several columns: each takes the height in proportion to its x extent.
    const float heightPerX = h / (xr - xl);
    // An edge from x 1 to 3 with h 1 gives two pieces of 0.5, each with area 0.25. Columns 1, 2
    // and 3 receive 0.25, 0.5 and 0.25, so the running coverage is 0.25, 0.75 and 1.
    float x = xl;
    float remaining = h;
    for (int32_t c = static_cast<int32_t>(column); c < r.clipX1 && x < xr; ++c) {
        const float next = std::min(static_cast<float>(c) + 1.0f, xr);
        // The last piece takes what is left instead of a fresh product, so rounding cannot make
        // the pieces miss the full height.
        const float piece = next >= xr ? remaining : (next - x) * heightPerX;
        const float area = piece * (static_cast<float>(c) + 1.0f - (x + next) * 0.5f);
        addCoverageCell(r, c, row, area * direction);
        addCoverageCell(r, c + 1, row, (piece - area) * direction);
        remaining -= piece;
        x = next;
    }
}

// Far beyond any surface; keeps the slope arithmetic finite.
constexpr float kCoordinateLimit = 1.0e9f;

float limitCoordinate(float v) { return std::fmax(-kCoordinateLimit, std::fmin(kCoordinateLimit, v)); }

// Turns the edge so that it runs downwards, remembers its original sense in direction, cuts it to
// the clip rows and deposits one piece per pixel row.
void rasteriseEdge(OX_CoverageRasteriser& r, vec2 a, vec2 b) {
    a = vec2{limitCoordinate(a.x), limitCoordinate(a.y)};
    b = vec2{limitCoordinate(b.x), limitCoordinate(b.y)};
    // A horizontal edge has no height and so no coverage; it would also make the slope below
    // divide by zero.
    if (a.y == b.y) return;
    if (std::fabs(a.x - b.x) < 0.01f) a.x = b.x = (a.x + b.x) * 0.5f;
    vec2 top = a, bottom = b;
    float direction = 1.0f;
    if (b.y < a.y) {
        top = b;
        bottom = a;
        direction = -1.0f;
    }
    float d = (bottom.x - top.x) / (bottom.y - top.y);
    // A nearly vertical edge becomes exactly vertical at its mean x, so its pieces have xs equal
    // to xe and stay within a single column.
    if (std::fabs(d) < 0.001f) {
        top.x = bottom.x = (top.x + bottom.x) * 0.5f;
        d = 0.0f;
    }
    const float y0 = static_cast<float>(r.clipY0);
    const float y1 = static_cast<float>(r.clipY1);
    // The end point slides along the edge to the clip: a top at (10, -4) with slope 0.5 and y0 0
    // moves to (12, 0).
    if (top.y < y0) {
        top.x += (y0 - top.y) * d;
        top.y = y0;
    }
    if (bottom.y > y1) {
        bottom.x -= (bottom.y - y1) * d;
        bottom.y = y1;
    }
    const float firstRow = std::floor(top.y);
    const float endRow = std::ceil(bottom.y);
    if (firstRow >= endRow) return;
    for (int32_t row = static_cast<int32_t>(firstRow); row < static_cast<int32_t>(endRow); ++row) {
        const float rowTop = static_cast<float>(row);
        const float ys = std::max(top.y, rowTop);
        const float ye = std::min(bottom.y, rowTop + 1.0f);
        const float h = ye - ys;
        if (!(h > 0.0f)) continue;
        const float xs = ys == top.y ? top.x : top.x + (ys - top.y) * d;
        const float xe = ye == bottom.y ? bottom.x : top.x + (ye - top.y) * d;
        depositRowPiece(r, row, xs, xe, h, direction);
    }
}

// Drops edges wholly above, below or right of the clip. Edges to the left must stay, because they
// change the coverage of the whole row. The order of from and to carries the winding sense.
void addCoverageEdge(OX_CoverageRasteriser& r, const vec2* P, int32_t from, int32_t to) {
    const vec2 a = P[from], b = P[to];
    if (a.y == b.y) return;
    const float y0 = static_cast<float>(r.clipY0), y1 = static_cast<float>(r.clipY1);
    const float x1 = static_cast<float>(r.clipX1);
    if (a.y < y0 && b.y < y0) return;
    if (a.y >= y1 && b.y >= y1) return;
    if (a.x >= x1 && b.x >= x1) return;
    r.edges.push_back(CoverageEdge{a.x + b.x, from, to});
}

// Returns the smallest and largest y of the path's points in `minY`, `maxY`
// (the box's own y + h may round below the largest y).
void buildCoverageEdges(OX_CoverageRasteriser& r, const std::vector<vec2>& path, float& minY, float& maxY) {
    const vec2* P = path.data();
    const int32_t n = static_cast<int32_t>(path.size());
    bool boxStarted = false;
    // This empty range, with maxY below minY, remains when the path has no finite point and tells
    // coverageFillPath to stop.
    minY = 0.0f;
    maxY = -1.0f;
    for (const vec2& p : path) {
        if (isPathSeparator(p) || !finite(p)) continue;
        minY = boxStarted ? std::min(minY, p.y) : p.y;
        maxY = boxStarted ? std::max(maxY, p.y) : p.y;
        if (!boxStarted) {
            r.boundingBox.fromPoints(p, p);
            boxStarted = true;
        } else {
            r.boundingBox.includePoint(p);
        }
    }
    if (!boxStarted) r.boundingBox = OX_Rect{};
    r.edges.clear();
    int32_t i = 0;
    while (i < n) {
        if (isPathSeparator(P[i])) {
            ++i;
            continue;
        }
        int32_t end = i;
        bool allFinite = true;
        for (; end < n && !isPathSeparator(P[end]); ++end) allFinite = allFinite && finite(P[end]);
        // Sub-paths of one or two points enclose nothing; one with a point that
        // is not a number has no outline (dropping only its bad edges would
        // leave it open and flood the rows to its right).
        if (end - i >= 3 && allFinite) {
            for (int32_t k = i + 1; k < end; ++k) addCoverageEdge(r, P, k - 1, k);
            // Joins the last point to the first, so an open sub-path is filled as a closed one. If
            // it was already closed, both points have the same y and the extra edge is dropped.
            addCoverageEdge(r, P, end - 1, i);
        }
        i = end;
    }
    // Sorting by the sum of the end points' x brings neighbouring edges together, which helps the
    // merging in addCoverageCell. Coverage does not rely on this order, since walkRow sorts the
    // cells again.
    std::sort(r.edges.begin(), r.edges.end(),
              [](const CoverageEdge& a, const CoverageEdge& b) { return a.sortKey < b.sortKey; });
    for (const CoverageEdge& e : r.edges) rasteriseEdge(r, P[e.from], P[e.to]);
    r.edges.clear();
}

uint8_t channelByte(float v) { return colourChannelByte(v); }

OX_PackedColour straightBytes(const OX_Colour& c) {
    return OX_PackedColour{channelByte(c.red), channelByte(c.green), channelByte(c.blue), channelByte(c.alpha)};
}

// Expects a colour not yet multiplied by its alpha and adds it to premultiplied pixels. The
// weights a and keep sum to 255: coverage 0.5 with alpha 255 gives 127.5, cut to 127, and keep is
// 128.
inline void blendOne(uint8_t* px, float coverage, OX_PackedColour s) {
    float scaled = coverage * static_cast<float>(s.a);
    const uint32_t a = scaled >= 255.0f ? 255u : static_cast<uint32_t>(scaled);
    const uint32_t keep = 255u - a;
    px[0] = static_cast<uint8_t>(div255(s.r * a) + div255(px[0] * keep));
    px[1] = static_cast<uint8_t>(div255(s.g * a) + div255(px[1] * keep));
    px[2] = static_cast<uint8_t>(div255(s.b * a) + div255(px[2] * keep));
    px[3] = static_cast<uint8_t>(div255(255u * a) + div255(px[3] * keep));
}

// Runs `paintSpan(x, end, coverage)` for every covered span of the row and
// empties the row.
template <class PaintSpan>
void walkRow(OX_CoverageRasteriser& r, std::vector<CoverageCell>& cells, PaintSpan&& paintSpan) {
    std::sort(cells.begin(), cells.end(), [](const CoverageCell& a, const CoverageCell& b) { return a.x < b.x; });
    float sum = 0.0f;
    const size_t n = cells.size();
    for (size_t i = 0; i < n; ++i) {
        sum += cells[i].cover;
        const int32_t x = cells[i].x;
        // A span reaches to the next cell, the last one to clipX1. Cells with equal x give empty
        // spans and just add to the sum.
        const int32_t end = i + 1 < n ? cells[i + 1].x : r.clipX1;
        // The sign is ignored, so either winding fills. Two overlapping shapes of the same sense
        // sum to 2, limited to 1; an inner shape of the opposite sense brings the sum to 0 and
        // leaves a hole.
        const float magnitude = std::fabs(sum);
        if (end > x && magnitude > kEmptyCoverage) paintSpan(x, end, magnitude < 1.0f ? magnitude : 1.0f);
    }
    cells.clear();
}

// Here y is a surface row and stride is in bytes, whereas the cell lists are indexed from clipY0.
uint8_t* rowPixels(OX_CoverageRasteriser& r, int32_t y) {
    return r.pixels + static_cast<ptrdiff_t>(y) * r.stride;
}

// The gradient position at pixel (x, y) along the line P0 -> P1.
double linePosition(const OX_CoverageRasteriser& r, double x, double y) {
    // Projects the point onto the line, giving 0 at P0 and 1 at P1: for a line from (0, 0) to (0,
    // 100), y 25 gives 0.25. The two points must differ.
    const double dx = static_cast<double>(r.lineX1) - r.lineX0;
    const double dy = static_cast<double>(r.lineY1) - r.lineY0;
    const double l2 = dx * dx + dy * dy;
    return ((x - r.lineX0) * dx + (y - r.lineY0) * dy) / l2;
}

}  // namespace

// A negative x ends the batch early. Painted entries are set to -1, so the batch is empty
// afterwards and can be filled again.
void blendPixelBatch(uint8_t* row, CoverageBatchEntry batch[4]) {
    for (int i = 0; i < 4 && batch[i].x >= 0; ++i) {
        blendOne(row + 4 * batch[i].x, batch[i].coverage, batch[i].colour);
        batch[i].x = -1;
    }
}

// Samples one colour per row, which suits plain colours and gradients whose line is vertical,
// because t then does not depend on x.
void paintRowsWithRowColour(OX_CoverageRasteriser& r, int32_t firstRow, int32_t lastRow) {
    OX_Colour* fill = r.colour;
    float t = 0.0f, dt = 0.0f;
    if (firstRow < lastRow && fill->isGradient()) {
        t = static_cast<float>(linePosition(r, 0.0, firstRow));
        dt = static_cast<float>(linePosition(r, 0.0, firstRow + 1.0) - static_cast<double>(t));
    }
    for (int32_t y = firstRow; y <= lastRow; ++y, t += dt) {
        std::vector<CoverageCell>& cells = r.rows[static_cast<size_t>(y - r.clipY0)];
        if (cells.empty()) continue;
        r.scratchColour.sampleGradient(fill, t, 1.0f);
        const OX_PackedColour c = straightBytes(r.scratchColour);
        uint8_t* line = rowPixels(r, y);
        walkRow(r, cells, [&](int32_t x, int32_t end, float coverage) {
            // At alpha 255 the straight and premultiplied bytes are equal, so the colour can be
            // stored as it is. Coverage just under 1 counts as full here, while blendOne would
            // turn 0.9995 into alpha 254.
            if (c.a == 255 && end - x >= 5 && coverage > 0.999f) {
                // Opaque and fully covered: straight stores.
                uint32_t word;
                std::memcpy(&word, &c, 4);
                uint32_t* out = reinterpret_cast<uint32_t*>(line + 4 * x);
                std::fill(out, out + (end - x), word);
            } else {
                for (int32_t px = x; px < end; ++px) blendOne(line + 4 * px, coverage, c);
            }
            r.paintedPixels += end - x;
        });
    }
}

void paintRowsWithGradient(OX_CoverageRasteriser& r, int32_t firstRow, int32_t lastRow) {
    OX_Colour* fill = r.colour;
    for (int32_t y = firstRow; y <= lastRow; ++y) {
        std::vector<CoverageCell>& cells = r.rows[static_cast<size_t>(y - r.clipY0)];
        if (cells.empty()) continue;
        const double t0 = linePosition(r, 0.0, y);
        const double dt = linePosition(r, 1.0, y) - t0;
        const float step = static_cast<float>(dt);
        uint8_t* line = rowPixels(r, y);
        walkRow(r, cells, [&](int32_t x, int32_t end, float coverage) {
            // Computing t anew at the start of a span keeps the rounding error of the repeated
            // float steps from carrying over from span to span.
            float t = static_cast<float>(x * dt + t0);
            for (int32_t px = x; px < end; ++px, t += step) {
                r.scratchColour.sampleGradient(fill, t, 1.0f);
                blendOne(line + 4 * px, coverage, straightBytes(r.scratchColour));
            }
            r.paintedPixels += end - x;
        });
    }
}

void paintRowsWithShader(OX_CoverageRasteriser& r, int32_t firstRow, int32_t lastRow) {
    for (int32_t y = firstRow; y <= lastRow; ++y) {
        std::vector<CoverageCell>& cells = r.rows[static_cast<size_t>(y - r.clipY0)];
        if (cells.empty()) continue;
        uint8_t* line = rowPixels(r, y);
        walkRow(r, cells, [&](int32_t x, int32_t end, float coverage) {
            // The shader gets the pixel's whole-number position plus the offset, without moving to
            // the pixel centre.
            vec2 position{static_cast<float>(x) + r.shaderOffsetX, static_cast<float>(y) + r.shaderOffsetY};
            for (int32_t px = x; px < end; ++px, position.x += 1.0f) {
                // Every pixel starts from the fill colour, whatever the shader left.
                r.scratchColour.copyFrom(r.colour, false);
                r.shader->shade(position, r.scratchColour);
                blendOne(line + 4 * px, coverage, straightBytes(r.scratchColour));
            }
            r.paintedPixels += end - x;
        });
    }
}

// Stores the colour as a pointer, so it must outlive the following coverageFillPath calls. A
// gradient starts with a line from the top to the bottom of the path's box, given as fractions of
// that box while gradientInPixels is 0.
void coverageFillBegin(OX_CoverageRasteriser& r, OX_Colour* colour) {
    r.colour = colour;
    r.shader = nullptr;
    if (colour && colour->isGradient()) {
        r.gradientInPixels = 0;
        r.gradientX0 = 0.0f;
        r.gradientY0 = 0.0f;
        r.gradientX1 = 0.0f;
        r.gradientY1 = 1.0f;
        r.shadingMode = OX_CoverageRasteriser::kGradient;
    } else {
        r.shadingMode = OX_CoverageRasteriser::kPlainColour;
    }
}

void coverageFillBeginPath(OX_CoverageRasteriser& r, OX_Colour* colour, PathShader* shader, float offsetX,
                           float offsetY) {
    // This must come first, because it clears the shader and picks a colour mode, both of which
    // are replaced below.
    coverageFillBegin(r, colour);
    r.shader = shader;
    r.shaderOffsetX = offsetX;
    r.shaderOffsetY = offsetY;
    r.shadingMode = OX_CoverageRasteriser::kShader;
}

void coverageFillPath(OX_CoverageRasteriser& r, const std::vector<vec2>& path) {
    if (path.size() < 3 || !r.pixels || !r.colour) return;
    if (r.clipX1 <= r.clipX0 || r.clipY1 <= r.clipY0) return;
    if (r.shadingMode == OX_CoverageRasteriser::kShader && !r.shader) return;
    // The lists grow when needed and are not shrunk, so their storage is reused by later paths.
    const size_t rowCount = static_cast<size_t>(r.clipY1 - r.clipY0) + 1;
    if (r.rows.size() < rowCount) r.rows.resize(rowCount);
    float minY = 0.0f, maxY = 0.0f;
    buildCoverageEdges(r, path, minY, maxY);
    if (maxY < minY) return;

    const OX_Rect& box = r.boundingBox;
    const double top = std::trunc(static_cast<double>(minY));
    const double bottom = std::trunc(static_cast<double>(maxY));
    // Limiting before the cast keeps far-off values within int32_t. With clip rows 0 to 100, y
    // from 12.7 to 340 paints rows 12 to 99; a path wholly above the clip gives lastRow -1, so no
    // row is painted.
    const int32_t firstRow = top > r.clipY0 ? static_cast<int32_t>(std::min<double>(top, r.clipY1)) : r.clipY0;
    const int32_t lastRow =
        bottom < r.clipY1 - 1 ? static_cast<int32_t>(std::max<double>(bottom, r.clipY0 - 1)) : r.clipY1 - 1;

    if (r.shadingMode == OX_CoverageRasteriser::kShader) {
        paintRowsWithShader(r, firstRow, lastRow);
    } else {
        r.lineX0 = r.gradientX0;
        r.lineY0 = r.gradientY0;
        r.lineX1 = r.gradientX1;
        r.lineY1 = r.gradientY1;
        // Converts box fractions to pixels: with the default line, a box at y 20 with height 80
        // gives a line from y 20 to y 100.
        if (r.gradientInPixels == 0) {
            r.lineX0 = box.x + r.gradientX0 * box.w;
            r.lineY0 = box.y + r.gradientY0 * box.h;
            r.lineX1 = box.x + r.gradientX1 * box.w;
            r.lineY1 = box.y + r.gradientY1 * box.h;
        }
        // Equal x values mean a vertical gradient line, so one colour per row is enough even in
        // gradient mode.
        if (r.shadingMode == OX_CoverageRasteriser::kPlainColour || r.lineX0 == r.lineX1)
            paintRowsWithRowColour(r, firstRow, lastRow);
        else if (r.shadingMode == OX_CoverageRasteriser::kGradient)
            paintRowsWithGradient(r, firstRow, lastRow);
        else
            OX_STD::print("Shading #%d not implemented", r.shadingMode);
    }
    // Every cell lies within the painted rows (edges lie within the box), so
    // painting has emptied the rows again.
}
