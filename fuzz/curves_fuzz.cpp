// Curve blocks and curve texts from outside: an input starting with 'R' is a
// whole block, one starting with 'P' the block from its point count on (the
// header kept valid); both go through sanitize and, when accepted, through
// the curve operations that read every point. 'S' inputs are float lists
// read as parsed SVG paths (NaN splitting the paths) into a curve, and
// inputs starting with '<' as SVG text. Any other input is read as
// curve text (a wave script) and its result written and read back. Seeds:
// tests/fixtures/fuzz/curves.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzText.h"
#include "OrvexFrame/std/OX_STD.h"
#include "spline/UnoSpline_Array.h"
#include "spline/UnoSpline_CurveText.h"
#include "spline/UnoSpline_SVG.h"
#include "spline/io/UnoSpline_CurveRead.h"
#include "spline/io/UnoSpline_SVGRead.h"

namespace {
void exercise(UnoSpline::Array& a) {
    if (a.numPoints < 0 || a.numPoints > 256) std::abort();
    for (float x : {-1.0f, 0.0f, 0.3f, 0.5f, 1.0f, 100.0f}) {
        const float y = a.evaluate(true, x);
        (void)y;
    }
    std::vector<int32_t> ranges;
    UnoSpline::Array b = a;
    b.getSelectedRanges(ranges);
    b.modifySelection(4);
    b.mirrorX();
    b.mergeCoincidentPoints();
    b.mergeClosePoints(0.01f);
    b.moveSelectedPoints(3, {0.1f, -0.1f});
    OX_Rect bounds;
    b.getBoundsInto(bounds);
    b.fitToRect(OX_Rect{0, 0, 1, 1});
    if (b.numPoints < 0 || b.numPoints > 256) std::abort();
    std::string text;
    UnoSpline::writeCurveText(text, a, false, 1);
    std::string message;
    const UnoSpline::Array back = UnoSpline::readCurveText(text.c_str(), message);
    if (back.numPoints > a.numPoints) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    OX_STD::logMuted = 1;
    if (size > 0 && (data[0] == 'R' || data[0] == 'P')) {
        UnoSpline::Array a;
        const size_t offset = data[0] == 'R' ? 0 : 28;
        std::memcpy(reinterpret_cast<uint8_t*>(&a) + offset, data + 1, std::min(size - 1, sizeof a - offset));
        if (UnoSpline::sanitize(a)) exercise(a);
        return 0;
    }
    if (size > 0 && data[0] == 'S') {
        std::vector<UnoSpline::SVGShape> shapes(2);
        shapes[0].name = (size % 2) ? "Curve" : "Shape";
        shapes[1].name = "Segments";
        shapes[0].paths.emplace_back();
        float height = 100.0f;
        for (size_t at = 1; at + 8 <= size; at += 8) {
            UnoSpline::Float2 p;
            std::memcpy(&p, data + at, 8);
            if (std::isnan(p.x)) {
                shapes[at % 3 == 0 ? 1 : 0].paths.emplace_back();
                height = p.y;
                continue;
            }
            (shapes[1].paths.empty() ? shapes[0] : shapes[1]).paths.back().push_back(p);
        }
        UnoSpline::Array a = UnoSpline::fromSVGShapes(shapes, height);
        if (a.numPoints < 0 || a.numPoints > 256) std::abort();
        exercise(a);
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (size > 0 && data[0] == '<') {
        UnoSpline::Array a = UnoSpline::fromSVGText(text);
        exercise(a);
        return 0;
    }
    // Curve fitting searches for seconds by design; the wave-script target
    // covers the interpreter's other commands.
    if (fuzztext::mentions(text, "fit")) return 0;
    std::string message;
    UnoSpline::Array a = UnoSpline::readCurveText(text.c_str(), message);
    if (message == "SUCCESS") exercise(a);
    else if (a.numPoints != 0) std::abort();
    return 0;
}
