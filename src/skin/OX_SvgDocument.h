#pragma once
// SVG text read into plain records: the picture's size and its shapes in
// document order, each with its paint, opacity, stroke width, fill rule and
// paths as cubic Bezier point lists with every transform applied. The
// parser (libsvgpp over libxml2) lives in one source file; nothing of it
// shows here.
//
// What is read: path data (every command, arcs and quadratics as cubics,
// lines as cubics with controls at a third and two thirds), rect (with rx,
// ry), circle, ellipse, line, polyline and polygon; transforms; fill, stroke,
// stroke-width, opacity and fill-rule from attributes and `style`; linear and
// radial gradients referenced by url(#id), with their stops and xlink:href
// inheritance. Shapes inside defs are not drawn. The size is in pixels at 96
// per inch (width and height, else the viewBox); a viewBox maps onto the size.
//
// Arcs follow the SVG rules: a zero radius draws a straight line, radii too
// small for the end points grow, equal end points draw nothing; each arc
// gives one cubic more than the quarter turns it spans (at most five).
//
// Input is treated as hostile: no network, no external DTD, no entity
// substitution, bounded size, segment count and drawing cost; bad XML, bad path data or a
// number that is not finite (or beyond the float range) in a path, a
// transform or a length gives no picture.
//
// Threads: any thread; no shared state.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "OrvexFrame/files/OX_Geometry.h"

namespace OX_Svg {

struct Paint {
    enum Kind : int32_t { None = 0, Colour = 1, LinearGradient = 2, RadialGradient = 3 };
    struct Stop {
        float offset;
        uint32_t rgb;  // 0xRRGGBB
    };
    Kind kind = None;
    uint32_t rgb = 0;         // 0xRRGGBB (the paint's opacity is not kept)
    std::vector<Stop> stops;  // gradients only, at least one
};

struct Path {
    std::vector<vec2> points;  // a start point, then three points per cubic segment
    bool closed = false;
};

struct Shape {
    std::string id;  // the element's id, else that of the nearest group with one
    Paint fill;
    Paint stroke;
    float opacity = 1.0f;
    float strokeWidth = 1.0f;  // scaled by the transform
    bool evenOdd = false;
    std::vector<Path> paths;
};

struct Image {
    float width = 0.0f;
    float height = 0.0f;
    std::vector<Shape> shapes;
};

// Larger texts are refused.
constexpr size_t kMaxSvgBytes = 16u * 1024 * 1024;
// A picture with more cubic segments (lines, curves and arc pieces together)
// is refused: far beyond any skin graphic, and a bound on memory. Every
// segment is at least one piece (below), so no picture with more could pass
// the pieces bound: the reader stops at the first segment over it, before
// the rest of the path is read.
constexpr size_t kMaxSvgSegments = 40000;

// What drawing a picture at its own size costs a rasteriser, in three parts.
// `reach`: for each segment, the pixels its box reaches across (the larger
// of its width and height, plus one), once for the fill and once more for
// the stroke, widened by the stroke's width: a rasteriser meets a segment on
// every row it spans. `crossings`: the pairs of segments whose boxes
// overlap, each weighted by the pieces the two are drawn in: where segments
// cross, Cairo's stroker works for each pair. `pieces`: the straight pieces
// of all segments (one for a line, more for a curve the further it reaches,
// as the square root of its reach), which the software surface simplifies
// in more than linear time. Segments that each cross the whole picture cost
// their count times its height in the first and the square of their count
// in the second; as many short ones, as a detailed drawing has, cost little
// in both. The segment cap alone would let a picture take a minute.
struct DrawCost {
    double reach = 0.0;
    double crossings = 0.0;
    double pieces = 0.0;
    // The cost drawn at `scale` times the picture's size (at least 1).
    DrawCost scaled(double scale) const;
    bool within(double scale = 1.0) const;
};
DrawCost drawCost(const Image& image);
// Pictures above any bound are refused: the largest ones accepted draw in
// about a quarter of a second at their own size (half a second at twice
// it) on the software surface and through Cairo, also on a loaded machine
// (figures in bench/skin_bench.cpp), far beyond what a detailed skin graphic
// needs. The software surface's simplification of a path is bounded apart
// (linear in its points), so these three cover it as they cover Cairo.
constexpr double kMaxSvgReach = 5.0e5;
constexpr double kMaxSvgCrossings = 8.0e6;
constexpr double kMaxSvgPieces = 40000.0;

// Parses SVG text. On bad input returns false, leaves `image` empty, says why
// in `error` and logs it, naming `source` (the file's path) when given.
bool parseSvg(const char* text, size_t length, Image& image, std::string* error = nullptr,
              const char* source = nullptr);

}  // namespace OX_Svg
