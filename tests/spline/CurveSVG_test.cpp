/*
 * Checks both directions between curves and SVG: toSVG is compared with expected text, addSVGPath
 * and fromSVGShapes with expected points. The round trip joins them through shapesOf, a small
 * reader that turns the written document into the shapes fromSVGShapes takes. Curve y grows
 * upwards and SVG y downwards, so a flip is part of every expected coordinate. The same size has
 * to be passed for writing and reading, or the points come back scaled.
 */
#include "spline/UnoSpline_SVG.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "CurveKit.h"

namespace {

using UnoSpline::Array;
using namespace curvekit;

// The viewBox is fixed at 100, so this head matches only documents written with size 100; the size
// 20 case searches for its own viewBox.
const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    " <!-- Generator: z-ka SVG support in Velorin -->\n"
    "<svg version=\"1.2\" baseProfile=\"tiny\" xmlns=\"http://www.w3.org/2000/svg\" "
    "xmlns:xlink=\"http://www.w3.org/1999/xlink\" x=\"0px\" y=\"0px\" viewBox=\"0 0 100 100\" overflow=\"visible\" "
    "xml:space=\"preserve\">\n";

// Gives the exact text of a group with a single path, so attribute order and line breaks are
// compared too. An empty d is still a valid group here.
std::string group(const char* id, const char* stroke, const std::string& d) {
    return std::string("<g id=\"") + id + "\">\n\t<path fill=\"none\" stroke=\"" + stroke +
           "\" stroke-width=\"0.50\" stroke-miterlimit=\"1\" d=\"" + d + "\"/>\n</g>\n";
}

TEST(CurveSVG, WritesTheDocument) {
    Array ramp = curveOf({{0, 0}, {1, 1}});
    std::string svg;
    // The ramp is straight and comes out as an L command. Its start at y = 0 lands at 100, the
    // bottom of the picture. With the first flag off, the empty Segments group is written as well.
    UnoSpline::toSVG(svg, ramp, false, false, 100, 0);
    EXPECT_EQ(svg, kHead + group("Curve", "#00FF00", "M0.00000,100.00000L100.00000,0.00000") +
                       group("Segments", "#FF8800", "") + "</svg>\n");

    // Curved segments, a selection, points and a margin.
    Array a = curveOf({{0, 0}, {0.5f, 1}, {1, 0.5f}});
    a.points[1].OV = {0.25f, 0.5f};
    a.points[1].flags |= UnoSpline::PF_SELECTED;
    a.points[2].flags |= UnoSpline::PF_SELECTED;
    // A margin of 2 leaves 16 of the 20 units for the curve: x becomes 2 + 16x and y becomes 18 -
    // 16y, so point (0.5, 1) lands at (10, 2).
    UnoSpline::toSVG(svg, a, false, true, 20, 2);
    // Writing also changes the curve: toSVG marks the segment between the two selected points on
    // the curve itself.
    EXPECT_NE(a.points[1].flags & UnoSpline::PF_SEGMENT_SELECTED, 0);
    EXPECT_NE(svg.find("viewBox=\"0 0 20 20\""), std::string::npos);
    // The green path ends at the second point, since the segment after it is selected and belongs
    // to the other group.
    EXPECT_NE(svg.find(group("Curve", "#00FF00", "M2.00000,18.00000L10.00000,2.00000")), std::string::npos);
    // Control points at (0.5 + 0.25 * 0.5, 1 - 0.5 * 0.5) and (0.5 + 2/3 * 0.5, 1 - 2/3 * 0.5).
    EXPECT_NE(svg.find("d=\"M10.00000,2.00000C12.00000,6.00000 15.33333,7.33333 18.00000,10.00000\""),
              std::string::npos)
        << svg;
    EXPECT_NE(svg.find("<g id=\"Points\">\n\t<circle cx=\"2.00000\" cy=\"18.00000\" r=\"0.5\" stroke=\"none\" "
                       "fill=\"#00FF00\" />\n</g>\n"),
              std::string::npos);
    EXPECT_NE(svg.find("<g id=\"Selected\">\n\t<circle cx=\"10.00000\""), std::string::npos);

    // Everything selected, empty groups skipped.
    for (int32_t i = 0; i < a.numPoints; ++i) a.points[i].flags |= UnoSpline::PF_SELECTED;
    // With the first flag on, groups left without content are dropped: no segment or point is
    // unselected any more, so Curve and Points disappear.
    UnoSpline::toSVG(svg, a, true, true, 100, 0);
    EXPECT_EQ(svg.find("id=\"Curve\""), std::string::npos);
    EXPECT_EQ(svg.find("id=\"Points\""), std::string::npos);
    EXPECT_NE(svg.find("id=\"Segments\""), std::string::npos);
    EXPECT_NE(svg.find("id=\"Selected\""), std::string::npos);

    Array empty;
    UnoSpline::toSVG(svg, empty, false, true, 100, 0);
    // The text must hold at least 7 characters, or the unsigned subtraction wraps round and substr
    // throws.
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
}

TEST(CurveSVG, AddsPathPoints) {
    // A line drawn as a cubic with controls at the thirds, then a curve.
    Array a;
    // A path is a start point followed by groups of three: two controls and an end. Seven entries
    // thus make two cubics and three curve points.
    UnoSpline::addSVGPath(a, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 3}, {5, 5}, {6, 3}});
    ASSERT_EQ(a.numPoints, 3);
    EXPECT_EQ(xs(a), (std::vector<float>{0, 3, 6}));
    EXPECT_FLOAT_EQ(a.points[0].OV.x, 1.0f / 3);
    EXPECT_FLOAT_EQ(a.points[1].IV.y, 2.0f / 3);
    // No segment arrives at the first point and none leaves the last, yet their spare handles have
    // fixed values: one half here, one third below.
    EXPECT_EQ(a.points[0].IV, (UnoSpline::Float2{0.5f, 0.5f}));
    EXPECT_FLOAT_EQ(a.points[1].OV.x, 1.0f / 3);
    // This segment runs from (3, 3) to (6, 3), so its box has no height to divide by and the y
    // fraction becomes one half.
    EXPECT_FLOAT_EQ(a.points[1].OV.y, 0.5f);  // a zero box side
    EXPECT_EQ(a.points[2].OV.x, UnoSpline::oneThird());

    // Break points are skipped; short and empty paths.
    Array b;
    // The break value sits where the first cubic would end and the second begin, so neither adds a
    // point.
    UnoSpline::addSVGPath(b, {{0, 0}, {1, 1}, {2, 2}, {-10000, -10000}, {4, 4}, {5, 5}, {6, 6}});
    EXPECT_EQ(b.numPoints, 1);
    Array c;
    // One control without an end makes no cubic, so just the start point is added.
    UnoSpline::addSVGPath(c, {{7, 8}, {9, 9}});
    EXPECT_EQ(xs(c), (std::vector<float>{7}));
    UnoSpline::addSVGPath(c, {});
    EXPECT_EQ(c.numPoints, 1);
}

// The shapes an SVG parser hands over for a document written by toSVG: one
// per group, one path per "M", lines as cubics with controls at the thirds.
std::vector<UnoSpline::SVGShape> shapesOf(const std::string& svg) {
    std::vector<UnoSpline::SVGShape> shapes;
    for (size_t at = svg.find("<g id=\""); at != std::string::npos; at = svg.find("<g id=\"", at + 1)) {
        UnoSpline::SVGShape shape;
        // The 7 is the length of the searched text, which puts the start of the name right behind
        // the opening quote.
        shape.name = svg.substr(at + 7, svg.find('"', at + 7) - at - 7);
        const size_t d = svg.find(" d=\"", at);
        const size_t close = svg.find("</g>", at);
        // A group may have no path, as with circles. Without the check against its closing tag,
        // the path of a later group would be read as its own.
        if (d != std::string::npos && d < close) {
            const char* c = svg.c_str() + d + 4;
            UnoSpline::Float2 pen{};
            while (*c && *c != '"') {
                const char command = *c++;
                // Reads one number and steps over one comma or space after it. A command letter or
                // the closing quote is left in place for the outer loop.
                const auto number = [&c] {
                    char* end = nullptr;
                    const float v = std::strtof(c, &end);
                    c = end + ((*end == ',' || *end == ' ') ? 1 : 0);
                    return v;
                };
                if (command == 'M') {
                    // Braces evaluate from left to right, so x is read before y; arguments in a
                    // function call would not promise that order.
                    pen = {number(), number()};
                    // L and C append to the path opened here, so an M has to come first.
                    shape.paths.push_back({pen});
                } else if (command == 'L') {
                    const UnoSpline::Float2 end{number(), number()};
                    // For a line from (0, 100) to (100, 0) the controls are about (33.3, 66.7) and
                    // (66.7, 33.3).
                    shape.paths.back().push_back({pen.x + (end.x - pen.x) / 3, pen.y + (end.y - pen.y) / 3});
                    shape.paths.back().push_back({pen.x + (end.x - pen.x) * 2 / 3, pen.y + (end.y - pen.y) * 2 / 3});
                    shape.paths.back().push_back(pen = end);
                } else if (command == 'C') {
                    // The pen is left on the third point, the end of the cubic, where the next
                    // command starts.
                    for (int k = 0; k < 3; ++k) shape.paths.back().push_back(pen = {number(), number()});
                }
            }
        }
        shapes.push_back(std::move(shape));
    }
    return shapes;
}

TEST(CurveSVG, ReadsBackWhatItWrites) {
    Array ramp = curveOf({{0, 0}, {1, 1}});
    std::string svg;
    UnoSpline::toSVG(svg, ramp, false, false, 100, 0);
    Array back = UnoSpline::fromSVGShapes(shapesOf(svg), 100);
    EXPECT_EQ(xs(back), (std::vector<float>{0, 1}));
    EXPECT_EQ(ys(back), (std::vector<float>{0, 1}));

    // Ten shaped points, 4 and 5 selected: the curve group comes as two
    // sub-paths and the selected segment as a third; all join up again.
    Array a;
    for (int i = 0; i < 10; ++i) {
        // The heights follow a scrambled pattern of 0.1, 0.5, 0.9, 0.3, 0.7 and the handles vary
        // with i, so that points or handles swapped on the way back would show.
        UnoSpline::Point p = at(float(i) / 9, 0.5f + 0.4f * float((i * 7) % 5 - 2) / 2);
        p.OV = {0.3f, 0.1f * float(i % 4)};
        p.IV = {0.7f, 0.9f - 0.05f * float(i)};
        a.insertPoint(p, -1);
    }
    a.points[4].flags |= UnoSpline::PF_SELECTED;
    a.points[5].flags |= UnoSpline::PF_SELECTED;
    UnoSpline::toSVG(svg, a, false, false, 100, 0);
    const std::vector<UnoSpline::SVGShape> shapes = shapesOf(svg);
    ASSERT_EQ(shapes.size(), 2u);
    // The selected segment from 4 to 5 is cut out, which leaves points 0 to 4 and 5 to 9 as
    // separate paths.
    EXPECT_EQ(shapes[0].paths.size(), 2u);
    back = UnoSpline::fromSVGShapes(shapes, 100);
    ASSERT_EQ(back.numPoints, 10);
    for (int32_t i = 0; i < 10; ++i) {
        EXPECT_NEAR(back.points[i].XY.x, a.points[i].XY.x, 1e-5) << i;
        EXPECT_NEAR(back.points[i].XY.y, a.points[i].XY.y, 1e-5) << i;
    }
    // Handles survive, the joints' too (a straight segment's come back at
    // the thirds).
    for (float x : {0.05f, 0.4f, 0.5f, 0.52f, 0.6f, 0.93f})
        EXPECT_NEAR(back.evaluate(true, x), a.evaluate(true, x), 1e-3) << x;

    // Other pictures: every path of every shape; no shapes, no points.
    const std::vector<UnoSpline::SVGShape> other = {
        {"SVG Shape 0", {{{0, 10}, {1, 10}, {2, 10}, {3, 10}}, {{5, 0}, {6, 0}, {7, 0}, {8, 0}}}},
        {"Frame", {{{10, 5}}}}};
    // Dividing by 10 and flipping y turns (3, 10) into (0.3, 0) and (10, 5) into (1, 0.5). The
    // path with a single point still contributes that point.
    back = UnoSpline::fromSVGShapes(other, 10);
    EXPECT_EQ(xs(back), (std::vector<float>{0, 0.3f, 0.5f, 0.8f, 1}));
    EXPECT_EQ(ys(back), (std::vector<float>{0, 0, 1, 1, 0.5f}));
    EXPECT_EQ(UnoSpline::fromSVGShapes({}, 10).numPoints, 0);
}

}  // namespace
