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
// substitution, bounded size and segment count; bad XML, bad path data or a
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
// is refused: far beyond any skin graphic, and a bound on memory and drawing.
constexpr size_t kMaxSvgSegments = 200000;

// Parses SVG text. On bad input returns false, leaves `image` empty, says why
// in `error` and logs it, naming `source` (the file's path) when given.
bool parseSvg(const char* text, size_t length, Image& image, std::string* error = nullptr,
              const char* source = nullptr);

}  // namespace OX_Svg
