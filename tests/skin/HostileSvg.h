#pragma once
// SVG pictures that cost a drawing surface far more than their size
// suggests, made on the spot (small, and the same every time): lines all
// through one point, tens of thousands of thin strokes each a shape of its
// own, a picture whose tiny viewBox blows its coordinates up, and one at the
// reader's segment cap. The skin tests check the reader's decision on each;
// the skin benchmarks time reading and drawing them on both surfaces.
#include <cmath>
#include <cstdio>
#include <string>

namespace velorin::test::svg {

inline std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", v);
    return text;
}

inline std::string square(int size, const std::string& body, const std::string& box = "") {
    return "<svg xmlns='http://www.w3.org/2000/svg' width='" + std::to_string(size) + "' height='" +
           std::to_string(size) + "'" + box + ">" + body + "</svg>";
}

// `count` lines through the centre of a `size`-pixel square: one path of
// as many two-point sub-paths, stroked and (by default) filled.
inline std::string starLines(int count = 5000, int size = 100) {
    const double c = size / 2.0;
    std::string d;
    for (int i = 0; i < count; ++i) {
        const double a = M_PI * i / count, x = c * std::cos(a), y = c * std::sin(a);
        d += "M" + number(c + x) + " " + number(c + y) + "L" + number(c - x) + " " + number(c - y);
    }
    return square(size, "<path d='" + d + "' stroke='#000'/>");
}

// `count` short strokes a tenth of a pixel wide over a `size`-pixel square,
// the sub-paths of one path (filled by default, as each is).
inline std::string thinStrokes(int count = 39000, int size = 512) {
    std::string d;
    for (int i = 0; i < count; ++i)
        d += "M" + std::to_string((i * 7919L) % size) + " " + std::to_string((i * 104729L) % size) + "l3 1";
    return square(size, "<path d='" + d + "' stroke='#000' stroke-width='0.1'/>");
}

// A `size`-pixel picture of a viewBox `box` units wide: its few segments
// and its stroke (one unit wide) are drawn `size / box` times larger.
inline std::string tinyViewBox(int count = 8, int size = 512, double box = 0.01) {
    std::string d = "M0 0";
    for (int i = 1; i <= count; ++i)
        d += "L" + number(box * ((i * 37) % 101) / 100.0) + " " + number(box * ((i * 53) % 103) / 103.0);
    return square(size, "<path d='" + d + "' stroke='#000' fill='#888'/>",
                  " viewBox='0 0 " + number(box) + " " + number(box) + "'");
}

// 199,999 lines that each cross a 512-pixel square (the reader's cap is
// 200,000 segments).
inline std::string capLines(int count = 199999, int size = 512) {
    std::string d = "M0 0";
    for (int i = 0; i < count; ++i)
        d += " L" + std::to_string(i & 1 ? 0 : size) + " " + std::to_string((i * 7919L) % size);
    return square(size, "<path d='" + d + "' fill='#808080' stroke='#202020' stroke-width='1'/>");
}

}  // namespace velorin::test::svg
