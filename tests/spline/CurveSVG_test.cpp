#include "spline/UnoSpline_SVG.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CurveKit.h"

namespace {

using UnoSpline::Array;
using namespace curvekit;

const std::string kHead =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    " <!-- Generator: z-ka SVG support in Velorin -->\n"
    "<svg version=\"1.2\" baseProfile=\"tiny\" xmlns=\"http://www.w3.org/2000/svg\" "
    "xmlns:xlink=\"http://www.w3.org/1999/xlink\" x=\"0px\" y=\"0px\" viewBox=\"0 0 100 100\" overflow=\"visible\" "
    "xml:space=\"preserve\">\n";

std::string group(const char* id, const char* stroke, const std::string& d) {
    return std::string("<g id=\"") + id + "\">\n\t<path fill=\"none\" stroke=\"" + stroke +
           "\" stroke-width=\"0.50\" stroke-miterlimit=\"1\" d=\"" + d + "\"/>\n</g>\n";
}

TEST(CurveSVG, WritesTheDocument) {
    Array ramp = curveOf({{0, 0}, {1, 1}});
    std::string svg;
    UnoSpline::toSVG(svg, ramp, false, false, 100, 0);
    EXPECT_EQ(svg, kHead + group("Curve", "#00FF00", "M0.00000,100.00000L100.00000,0.00000") +
                       group("Segments", "#FF8800", "") + "</svg>\n");

    // Curved segments, a selection, points and a margin.
    Array a = curveOf({{0, 0}, {0.5f, 1}, {1, 0.5f}});
    a.points[1].OV = {0.25f, 0.5f};
    a.points[1].flags |= UnoSpline::PF_SELECTED;
    a.points[2].flags |= UnoSpline::PF_SELECTED;
    UnoSpline::toSVG(svg, a, false, true, 20, 2);
    EXPECT_NE(a.points[1].flags & UnoSpline::PF_SEGMENT_SELECTED, 0);
    EXPECT_NE(svg.find("viewBox=\"0 0 20 20\""), std::string::npos);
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
    UnoSpline::toSVG(svg, a, true, true, 100, 0);
    EXPECT_EQ(svg.find("id=\"Curve\""), std::string::npos);
    EXPECT_EQ(svg.find("id=\"Points\""), std::string::npos);
    EXPECT_NE(svg.find("id=\"Segments\""), std::string::npos);
    EXPECT_NE(svg.find("id=\"Selected\""), std::string::npos);

    Array empty;
    UnoSpline::toSVG(svg, empty, false, true, 100, 0);
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
}

TEST(CurveSVG, AddsPathPoints) {
    // A line drawn as a cubic with controls at the thirds, then a curve.
    Array a;
    UnoSpline::addSVGPath(a, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 3}, {5, 5}, {6, 3}});
    ASSERT_EQ(a.numPoints, 3);
    EXPECT_EQ(xs(a), (std::vector<float>{0, 3, 6}));
    EXPECT_FLOAT_EQ(a.points[0].OV.x, 1.0f / 3);
    EXPECT_FLOAT_EQ(a.points[1].IV.y, 2.0f / 3);
    EXPECT_EQ(a.points[0].IV, (UnoSpline::Float2{0.5f, 0.5f}));
    EXPECT_FLOAT_EQ(a.points[1].OV.x, 1.0f / 3);
    EXPECT_FLOAT_EQ(a.points[1].OV.y, 0.5f);  // a zero box side
    EXPECT_EQ(a.points[2].OV.x, UnoSpline::oneThird());

    // Break points are skipped; short and empty paths.
    Array b;
    UnoSpline::addSVGPath(b, {{0, 0}, {1, 1}, {2, 2}, {-10000, -10000}, {4, 4}, {5, 5}, {6, 6}});
    EXPECT_EQ(b.numPoints, 1);
    Array c;
    UnoSpline::addSVGPath(c, {{7, 8}, {9, 9}});
    EXPECT_EQ(xs(c), (std::vector<float>{7}));
    UnoSpline::addSVGPath(c, {});
    EXPECT_EQ(c.numPoints, 1);
}

}  // namespace
